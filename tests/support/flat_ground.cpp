/*
 * Builds map archive records with the terrain writer, installs them in a scratch data root, and
 * loads a map from them. Loading runs zone reading, zone loading and terrain start-up in that
 * order, after the base height is set.
 */
#include "flat_ground.h"

#include <gtest/gtest.h>

#include "Terrain/terramap.h"
#include "terrain_writer.h"

std::vector<content::ArchiveRecord> FlatGroundRecords(float ground) {
    content::TerrainMapSpec spec;
    spec.name = "flat";
    spec.width = 1280;
    spec.depth = 1280;
    // Every vertex gets the same word, ten times the ground truncated toward zero: a ground of
    // 2.57 m gives 25.
    const auto word = static_cast<uint16_t>(ground * 10.0f);
    spec.height = [word](int, int) { return word; };
    return content::TerrainRecords(spec);
}

void LoadGround(const std::string& name) {
    Terrain_SetFileName(name.c_str());
    ASSERT_EQ(Terrain_ReadZoneFiles(), 1);
    ASSERT_EQ(Terrain_LoadZone(nullptr), 1);
    Terrain_Init(0);
}

void LoadFlatGround() {
    Terrain_SetBaseHeight(0);
    LoadGround("flat");
}

void OpenFlatGround(ScratchDataRoot& scratch, float ground) {
    scratch.Open();
    scratch.Install(FlatGroundRecords(ground), "terrain.zfs");
    LoadFlatGround();
}

void OpenGround(ScratchDataRoot& scratch, const content::TerrainMapSpec& spec) {
    scratch.Open();
    scratch.Install(content::TerrainRecords(spec), "terrain.zfs");
    Terrain_SetBaseHeight(spec.baseHeight);
    LoadGround(spec.name);
}
