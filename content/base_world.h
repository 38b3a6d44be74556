// The sample base map "base": its terrain (2 x 2 zones), the models and classes of its
// buildings, and the mission "base.qmn" with both teams' bases.
#pragma once
#include <string>
#include <vector>

#include "archive_writer.h"
#include "terrain_writer.h"

namespace content {

// The base map: two flat base sites 1.5 km apart (team 1 west, team 2 east), a low ridge
// between them crossed by two passes, a few hills.
TerrainMapSpec BaseTerrain();
// Centres of the two base sites (metres) and the ridge line between them.
constexpr float kBaseWestX = 1850.0f, kBaseEastX = 3350.0f, kBaseZ = 2520.0f;
constexpr float kBaseRidgeX = 2600.0f;
constexpr float kBasePassZ[2] = {2200.0f, 2950.0f};

// The base buildings' models (".sdf" and their ".geo" meshes).
std::vector<ArchiveRecord> BaseModelRecords();
// The base buildings' class definitions and the map's settings ("base.odf").
bool BaseDefinitionRecords(std::vector<ArchiveRecord>* records, std::string* error);

// Builds the base mission's objects into a world whose map "base" is loaded.
bool BuildBaseWorld(std::string* error);
// "base.qmn" at out, written from the world directory's data.
bool WriteBaseMission(const std::string& dir, const std::string& out, std::string* error);

// The terrain into the world's pack directory (the models and classes go with the sample's).
bool WriteBaseWorld(const std::string& dir, std::string* error);

}  // namespace content
