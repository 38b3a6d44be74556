// A small hand-built map for the path grid and the planner: w x d cells of 10 m from the origin,
// every vertex at one height and material unless a test changes it. The field is the terrain's
// own map, put in memory the way the loader lays one out: its height and material words fill the
// terrain's blocks round the origin and the map's bounds are the field's, so the grid and every
// other reader see it through the terrain. Vertices past the field's edge repeat the edge. The
// state reset points the terrain back at no map.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Terrain/terramap.h"
#include "Terrain/terrenv.h"

struct HandField {
    static inline int w = 0, d = 0;
    static inline std::vector<int> height;
    // The terrain blocks of cells -128..127 on each axis: the field and the vertices round it.
    static constexpr int kFirstBlock = -128;
    static inline std::vector<uint16_t> heightBlocks[4], materialBlocks[4];

    static int At(int x, int z) {
        x = std::clamp(x, 0, w);
        z = std::clamp(z, 0, d);
        return z * (w + 1) + x;
    }
    // A vertex's raw height, or (M) the material of the 2 x 2 vertices from the even vertex
    // at or below it, as the map stores materials. Assigning one writes the map.
    struct Height {
        int x, z;
        Height& operator=(int v) {
            height[At(x, z)] = v;
            Write();
            return *this;
        }
    };
    struct Material {
        int x, z;
        Material& operator=(int v) {
            uint16_t* word = Terrain_GetMaterialWord(x, z);
            *word = static_cast<uint16_t>((*word & 0x0FFF) | (v << 12));
            return *this;
        }
    };
    static Height H(int x, int z) { return {x, z}; }
    static Material M(int x, int z) { return {x, z}; }
    // The map's lava material (-1: none), as its settings give it.
    static void SetLava(int material) { Terrain_Environment().lava = material; }

    // Loads a field of flat ground at the given raw height, no lava, every material 0.
    static void Install(int width, int depth, int ground = 1000) {
        w = width;
        d = depth;
        height.assign(static_cast<size_t>((w + 1) * (d + 1)), ground);
        for (int i = 0; i < 4; ++i) {
            const int block = (kFirstBlock - kCellMin) / kZoneCells;
            const int entry = (block + i / 2) * kBlockTableSize + block + i % 2;
            heightBlocks[i].assign(kZoneCells * kZoneCells, 0);
            materialBlocks[i].assign(kZoneCells * kZoneCells / 4, 0);
            HeightBlockTable[entry] = heightBlocks[i].data();
            MaterialBlockTable[entry] = materialBlocks[i].data();
        }
        TerrainBounds = TerrainBoundsInfo{};
        TerrainBounds.maxX = w;
        TerrainBounds.maxZ = d;
        TerrainBounds.maxXm = 10.0f * static_cast<float>(w);
        TerrainBounds.maxZm = 10.0f * static_cast<float>(d);
        TerrainCellsPerMetre = 0.1f;
        SetLava(-1);
        Write();
    }
    // Raises the vertices of the cell rectangle [x0, x1] x [z0, z1] (inclusive) to the height.
    static void Raise(int x0, int z0, int x1, int z1, int to) {
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) height[At(x, z)] = to;
        Write();
    }

private:
    // Every vertex of the blocks takes the height of the field's vertex nearest it.
    static void Write() {
        for (int z = kFirstBlock; z < -kFirstBlock; ++z)
            for (int x = kFirstBlock; x < -kFirstBlock; ++x)
                *Terrain_GetCell(x, z) = static_cast<uint16_t>(height[At(x, z)] & kHeightMask);
    }
};
