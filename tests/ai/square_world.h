// The 1000 m square the unit AI's tests stand on, and a brain that only marks its object as
// piloted (shared by fixtures on different chains).
#pragma once
#include <cstdio>

#include "Terrain/terramap.h"
#include "ai/avoidance.h"
#include "core/factory.h"
#include "fun3d/framepasses.h"

class TestPilot : public sObject {
public:
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }
};

// Terrain bounds over the rectangle, with the object grid and the avoidance grid over them.
inline void SquareWorld_MakeOver(float minX, float minZ, float maxX, float maxZ) {
    TerrainBounds.minXm = minX;
    TerrainBounds.minZm = minZ;
    TerrainBounds.maxXm = maxX;
    TerrainBounds.maxZm = maxZ;
    GameObject_CreateGrid();
    Avoidance_CreateGridOver(minX, minZ, maxX, maxZ);
}
// Terrain bounds from (0, 0) to (1000, 1000).
inline void SquareWorld_Make() { SquareWorld_MakeOver(0.0f, 0.0f, 1000.0f, 1000.0f); }
// The grids as the mission's step leaves them, for the searches that read them.
inline void SquareWorld_Refill() {
    GameObject_UpdateGrid();
    Avoidance_RefillGrid();
}
