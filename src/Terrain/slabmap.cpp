#include <algorithm>
#include <cmath>

#include "Terrain/terramap.h"

namespace {
// The slabs from the lowest to the highest, as entries of the caller's colour table: water blue
// and cyan, the greens, sand and earth, then red, the greys and white on the heights. Entry 0
// (black) is left for what lies off the map.
constexpr int kSlabOrder[] = {4, 8, 5, 10, 6, 11, 12, 9, 7, 1, 2, 3};
constexpr int kSlabCount = sizeof kSlabOrder / sizeof kSlabOrder[0];
static_assert(kSlabCount < kSlabMapColours);

int RawHeight(int x, int z) { return *Terrain_GetCell(x, z) & 0x0FFF; }
}  // namespace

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
    if (x1 < x0 || z1 < z0) return;
    // The slabs divide the heights of the painted cells into equal bands, so that the relief of
    // any map reads from its lowest ground to its highest.
    int low = 4095, high = 0;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            const int h = RawHeight(x, z);
            low = std::min(low, h), high = std::max(high, h);
        }
    const int span = high - low + 1;
    for (int z = z0; z <= z1; ++z) {
        int runStart = x0, runColour = -1;
        for (int x = x0; x <= x1 + 1; ++x) {
            int colour = -1;
            if (x <= x1) {
                const int slab = std::min((RawHeight(x, z) - low) * kSlabCount / span, kSlabCount - 1);
                colour = colours[kSlabOrder[slab]];
            }
            if (colour == runColour && x <= x1) continue;
            if (runColour >= 0 && x > runStart)
                fill(context, float(runStart) * size, float(z) * size, float(x) * size, float(z + 1) * size, runColour);
            runStart = x;
            runColour = colour;
        }
    }
}
