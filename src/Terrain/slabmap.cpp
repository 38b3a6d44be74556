#include <algorithm>
#include <cmath>

#include "Terrain/terramap.h"

void Terrain_DrawSlabMap(const float rect[4], const int colours[kSlabMapColours], SlabMapFill fill, void* context) {
    if (!fill || !colours) return;
    const float size = TerrainCellSize > 0.0f ? TerrainCellSize : 10.0f;
    const float perMetre = 1.0f / size;
    if (!(rect[2] >= rect[0] && rect[3] >= rect[1])) return;
    // The last vertex lines of the bounds close the map: its cells end one before them.
    const int x0 = std::max(TerrainBounds.minX, static_cast<int>(std::floor(rect[0] * perMetre)));
    const int x1 = std::min(TerrainBounds.maxX - 1, static_cast<int>(std::floor(rect[2] * perMetre)));
    const int z0 = std::max(TerrainBounds.minZ, static_cast<int>(std::floor(rect[1] * perMetre)));
    const int z1 = std::min(TerrainBounds.maxZ - 1, static_cast<int>(std::floor(rect[3] * perMetre)));
    for (int z = z0; z <= z1; ++z) {
        int runStart = x0, runColour = -1;
        for (int x = x0; x <= x1 + 1; ++x) {
            int colour = -1;
            if (x <= x1) {
                const int cls = *Terrain_GetCell(x, z) >> 12;
                colour = colours[std::min(cls, kSlabMapColours - 1)];
            }
            if (colour == runColour && x <= x1) continue;
            if (runColour >= 0 && x > runStart)
                fill(context, float(runStart) * size, float(z) * size, float(x) * size, float(z + 1) * size, runColour);
            runStart = x;
            runColour = colour;
        }
    }
}
