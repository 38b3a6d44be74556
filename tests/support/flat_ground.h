// The flat test map the unit and object tests stand on: "flat", 1280 m square, its ground at one
// height, served from a scratch data root; and any hand-built map served the same way.
#pragma once
#include <string>
#include <vector>

#include "data_root_fixture.h"
#include "archive_writer.h"

namespace content {
struct TerrainMapSpec;
}

// The map's archive records ("flat" and its zones), the ground at `ground` metres.
std::vector<content::ArchiveRecord> FlatGroundRecords(float ground);
// Loads the named map from the installed records and runs the terrain's start-up; a failure is
// a test failure (wrap the call in ASSERT_NO_FATAL_FAILURE to stop there). The ground around the
// map's zones lies at the base height set before.
void LoadGround(const std::string& name);
// Loads "flat" from the installed records at base height 0.
void LoadFlatGround();
// Opens the scratch data root, installs the map as "terrain.zfs" and loads it.
void OpenFlatGround(ScratchDataRoot& scratch, float ground);
// The same for a hand-built map (the ground around it at the map's base height).
void OpenGround(ScratchDataRoot& scratch, const content::TerrainMapSpec& spec);
