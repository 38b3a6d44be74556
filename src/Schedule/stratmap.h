// A computer-led team's picture of the world: its grid of strategic cells (256 m each, every one
// a goal of its scheduler), what it knows of each cell (scouted, enemies and their strength,
// buildings, scrap, scripted interest), the distances from its base and from the scouted area,
// the map step that refreshes all of it, the squads that gather the team's units by cell,
// perimeter defence claims, and the debug displays of the grid.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Schedule/scheduler.h"

class GameObject;
struct AI_Team;
struct UnitTypeRecord;

constexpr float kPerimeterExpirySeconds = 120.0f;
constexpr float kSiegeShortageSeconds = 180.0f;
// Perimeter directions (the back bit of each is the opposite direction).
constexpr int32_t kDirUpLeft = 1, kDirLeft = 2, kDirDownLeft = 4, kDirUp = 8, kDirDown = 16, kDirUpRight = 32,
                  kDirRight = 64, kDirDownRight = 128;

// A strategic cell and the grid goal it stands for.
class MapCell : public Goal {
public:
    MapCell(AI_Team* team, int32_t row, int32_t column);
    ~MapCell() override;
    bool NeedsTroops() override;
    void Update() override;
    const char* Name() const override;
    bool KeepSquad(int32_t* excess) override;
    double DistanceTo(const Squad* squad) override;
    void ComputeRequirement() override;
    double MatchScore(const Squad* squad) override;
    void ComputePriority() override;
    bool AcceptsUnit(UnitRecord* unit) override;
    void Send() override;

    // The values the map step resets.
    void ResetValues();
    int32_t Scouted() const;
    int32_t BaseDistance() const;
    int32_t ExploreDistance() const;
    // Scouted value 1, off the perimeter and with nothing in it that calls for troops.
    bool Quiet() const;

    int32_t row, column;
    AI_Team* team;
    int32_t threat = 0;
    int32_t relaxedThreat = 0;
    int32_t enemyUnits = 0;
    int32_t groundStrength = 0;
    int32_t ownUnits = 0;
    int32_t resources = 0;
    float enemyBuilding = 0.0f;
    float ownBuilding = 0.0f;
    int32_t scripted = 0;
    int32_t regionMin = 0, regionMax = 0;
    int32_t perimeterState = 0;  // 0 free, 1 claimed as centre, 2 claimed as neighbour
    int32_t perimeterBits = 0;
    float lastAttack = -1e9f;
    float siegeTimer = -1.0f;
    const UnitTypeRecord* lastEnemyType = nullptr;
    uint32_t lastEnemy = 0;  // handle of the last enemy unit seen
};

struct TeamGrid {
    int32_t rows = 0, columns = 0;
    std::vector<MapCell*> cells;            // row-major, owned
    std::vector<int32_t> inBase;            // 1 where the own-building value is above 0
    std::vector<int32_t> baseDistance;      // grassfire steps from the base
    std::vector<int32_t> scouted;           // 0 unexplored, 1 scouted, 2 recon
    std::vector<int32_t> exploreDistance;   // grassfire steps from the scouted area
    int32_t largestBaseDistance = 0;
    std::vector<Squad*> cellSquads;         // the squad gathering the team's units in each cell
    std::vector<int32_t> threatWork[2];     // the relaxation's work rows
    size_t Index(int32_t r, int32_t c) const { return static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c); }
    bool Inside(int32_t r, int32_t c) const { return r >= 0 && c >= 0 && r < rows && c < columns; }
};

void StratMap_CreateGrid(AI_Team* team);
void StratMap_DeleteGrid(AI_Team* team);
// The team's cell (null outside its grid or without one).
MapCell* StratMap_Cell(const AI_Team* team, int32_t row, int32_t column);
// Scouted = 1 in every cell from (x - r) / 8 to (x + r) / 8 (strategic units), clamped.
void StratMap_ScoutAround(AI_Team* team, int32_t x, int32_t z, int32_t radius);
// What the map step reads of the world, gathered for one team (positions in strategic units).
struct MapUnitInput {
    int32_t team = 0, perceivedTeam = 0;
    int32_t x = 0, z = 0;
    int32_t sight = 0;
    int32_t strength = 0;  // as the team rates it (for others' units)
    int32_t kind = 3;
    uint32_t handle = 0;
    const UnitTypeRecord* type = nullptr;
};
struct MapBuildingInput {
    int32_t team = 0, perceivedTeam = 0;
    int32_t x = 0, z = 0;
    int32_t sight = 0;
    int32_t buildingIndex = -1;
};
struct MapInputs {
    std::vector<MapUnitInput> units;          // in the world's order
    std::vector<MapBuildingInput> buildings;  // the producing buildings
    std::vector<std::pair<int32_t, int32_t>> scrap;         // scrap piles
    std::vector<std::pair<int32_t, int32_t>> scrapTargets;  // the team's scavengers' targets
};
MapInputs StratMap_Gather(AI_Team* team);
// The map step over gathered inputs (and the team's areas of interest).
void StratMap_Compute(AI_Team* team, const MapInputs& inputs);
void AI_Team_Compute_Mapgrid(AI_Team* team);
void AI_Team_Update_Squads(AI_Team* team);
// The squad forgotten by the cell squads (it is being deleted).
void StratMap_ForgetSquad(AI_Team* team, const Squad* squad);
// The lowest and highest cell priority (over priorities above -5e8), each copied to the second
// priority.
void StratMap_RecordPriorities(AI_Team* team, double* lowest, double* highest);
// The own-building value of the building's cell raises the team's highest.
void StratMap_NoteOwnBuilding(AI_Team* team, int32_t x, int32_t z);

// A building of the team at (x, z) was hit by the attacker (metres, or strategic units with the
// flag): its cell and its defended neighbours go after the attacker.
void StratMap_PerimeterClaim(int team, float x, float z, bool strategic, float attackerX, float attackerZ,
                             GameObject* attacker);
// Claims older than 120 s over cells without enemies are released.
void StratMap_PerimeterExpiry(AI_Team* team);

// Sets the scripted value of the cells covering the rectangle (strategic units).
void AI_RegionTweak(int team, int32_t value, int32_t x1, int32_t z1, int32_t x2, int32_t z2);

// Debug displays, written through the planner log (map-dump category); the lines are returned
// too.
std::vector<std::string> StratMap_CellDump(int team, int32_t row, int32_t column);
std::vector<std::string> StratMap_CellDump(const MapCell* cell);
// Modes 'b' base distance, 'g' goal letter, 'p' priority, 's' scripted sign, 't' threat.
std::vector<std::string> StratMap_MapDump(int team, char mode);
std::vector<std::string> StratMap_PlanParameters(int team);
// "CHANGING name value": one setting of the team's plan changed in place.
std::vector<std::string> StratMap_Change(int team, const char* name, int32_t value);
