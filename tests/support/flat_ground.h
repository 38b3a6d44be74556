// The flat test map the unit and object tests stand on: "flat", 1280 m square, its ground at one
// height, served from a scratch data root.
#pragma once
#include <vector>

#include "data_root_fixture.h"
#include "archive_writer.h"

// The map's archive records ("flat" and its zones), the ground at `ground` metres.
std::vector<content::ArchiveRecord> FlatGroundRecords(float ground);
// Loads "flat" from the installed records; a failure is a test failure (wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop there).
void LoadFlatGround();
// Opens the scratch data root, installs the map as "terrain.zfs" and loads it.
void OpenFlatGround(ScratchDataRoot& scratch, float ground);
