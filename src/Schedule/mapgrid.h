// The planner's object grid: the map in cells of 16 x 16 strategic units, each holding per team
// its units (parts) and its buildings begun, plus the resources and mini buildings of the map and
// a per-team flag byte. Nothing in the game fills it yet; base building asks it for resources.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kMapgridCell = 16;  // strategic units
constexpr int kMapgridTeams = 8;
constexpr int kMapgridShowLimit = 257;

struct MapgridEntry {
    uint32_t id = 0;
    int32_t type = 0;          // building type, or the resource's kind
    int32_t x = 0, z = 0;      // strategic units
    int32_t width = 0, depth = 0;  // footprint of a building (strategic units)
    int32_t firstList = 0, secondList = 0;  // a resource's kind values
};

// Sized for a map of width x height strategic units (any old grid is freed).
void Mapgrid_Create(int32_t width, int32_t height);
void Mapgrid_Destroy();
int32_t Mapgrid_Columns();
int32_t Mapgrid_Rows();

// Each answers false (and logs) for a coordinate outside the map.
bool Mapgrid_PutPart(int team, uint32_t id, int32_t x, int32_t z);
bool Mapgrid_RemovePart(int team, uint32_t id, int32_t x, int32_t z);
// Re-files the part only when its cell changes.
bool Mapgrid_MovePart(int team, uint32_t id, int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ);
bool Mapgrid_PutMiniBuilding(uint32_t id, int32_t x, int32_t z);
bool Mapgrid_RemoveMiniBuilding(uint32_t id, int32_t x, int32_t z);
bool Mapgrid_PutBuildingBegunConstruction(int team, const MapgridEntry& building);
bool Mapgrid_RemoveBuilding(int team, uint32_t id, int32_t type, int32_t x, int32_t z);
bool Mapgrid_PutResource(const MapgridEntry& resource);

// The parts of a team in the cell holding (x, z).
std::vector<uint32_t> Mapgrid_PartsAt(int team, int32_t x, int32_t z);
// Buildings (of a team, -1 all) and resources whose footprint meets the rectangle (strategic
// units, inclusive); the cells searched are widened by the largest footprint seen.
std::vector<MapgridEntry> Mapgrid_Buildings(int team, int32_t x1, int32_t z1, int32_t x2, int32_t z2);
std::vector<MapgridEntry> Mapgrid_Resources(int32_t x1, int32_t z1, int32_t x2, int32_t z2);

// The team's flag on the cell holding (x, z); the search walks the cells round from where the
// last one ended and answers the next flagged cell's corner.
void Mapgrid_SetFlag(int team, int32_t x, int32_t z, bool on);
bool Mapgrid_FindFlag(int team, int32_t* x, int32_t* z);

// Every cell's unit lists, checked against their counts (through the planner log, trace
// category); the lines are returned too.
std::vector<std::string> Mapgrid_Show();
