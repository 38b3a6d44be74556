// A computer-led team: its units, its plan, its step through the planning cycle, and its
// construction state (credits split over the plan's accounts, build requests, reserved areas).
#pragma once
#include <cstdint>
#include <vector>

#include "Schedule/aibuild.h"
#include "core/linklist.h"

struct AIP;
struct UnitRecord;
struct PlannerBuildingRecord;
struct Squad;
struct TeamGrid;
class Scheduler;

constexpr int kAiBuildMaxRequests = 40;
constexpr int kAiBuildReservedAreas = 32;
constexpr int32_t kAiBuildSearchCooldown = 300;  // planner ticks
constexpr int32_t kAiBuildNoCost = 1000000000;
constexpr int kAiTeamCount = 8;

struct AiBuildRequest {
    int32_t amount = 0;  // left
    uint16_t item = 0;
    int32_t account = 0;
    int32_t kind = 0;                // the build type that asked
    int32_t* counter = nullptr;      // the node's counter (build types 1 and 2)
};

struct AiReservedArea {
    int16_t x = 0, z = 0, width = 0, depth = 0;
    bool inUse = false;
};

// A team's construction and credit state.
struct AiBuildState {
    AiBuildProgram* constructionProgram = nullptr;
    int32_t prespentCredits = 0;
    int32_t credit[kAiBuildMaxAccounts] = {};  // [0] the spendable total, 1..31 the balances
    int32_t budget[kAiBuildMaxAccounts] = {};
    float totalBudget = 0.0f;
    int32_t maxReserve[kAiBuildMaxAccounts] = {};
    int32_t budgetValid = 0;
    int32_t baseX = 0, baseZ = 0;  // strategic units
    Linklist unassignedCrews;  // UnitRecord*, the crews without a job (the glue's records)
    int32_t nextAccount = 1;
    int32_t requestCount = 0;
    bool orderPlaced = false;
    AiBuildRequest requests[kAiBuildMaxRequests];
    int32_t cooldownMineB = 0, cooldownMineA = 0, cooldownNormal = 0;
};

struct AI_Team {
    AI_Team() = default;
    ~AI_Team();  // frees the lists' cells (not what they hold)
    AI_Team(const AI_Team&) = delete;
    AI_Team& operator=(const AI_Team&) = delete;

    int32_t teamId = 0;
    int32_t strategyActive = 1;
    // The team's lists hold what others own: unit records (the glue's) and squads (freed with
    // Squad_Delete).
    Linklist units;  // UnitRecord*, the combat units
    Linklist squads;  // Squad*
    Linklist attackSquads;  // Squad*, freed with the team; nothing fills it
    int32_t nextSquadNumber = 1000;
    int32_t unitCounters[4] = {};
    int32_t enemyUnitsSeen = 0;
    AIP* aip = nullptr;
    int32_t highestThreat = 0;
    int32_t mostEnemiesInACell = 0;
    float highestOwnBuilding = 0.0f;
    int32_t gridColumns = 0, gridRows = 0;
    bool squadsUpdated = false;
    bool mapComputed = false;
    bool goalsRegistered = false;
    AiBuildState aibuild;
    float multipliedStrength[100] = {};  // by unit-type index
    TeamGrid* grid = nullptr;         // the cells, matrices and cell squads
    Scheduler* scheduler = nullptr;   // goals and the allocation passes
};
