// What the glue calls of the planner's core: the team processing, base building and the
// scheduler, through one table so that tests can watch the calls (Planner_ResetCore puts the
// planner's own entries back).
#pragma once
#include <cstdint>
#include <vector>

class AiProcess;
class GameObject;
struct AIP;
struct AI_Team;
struct UnitRecord;
struct PlannerBuildingRecord;

// The strategic map: the grid of 256-metre cells the planner reasons over and the teams it
// leads. It exists from the planner's start to its close.
struct AiMap {
    AI_Team* team[8] = {};
    std::vector<uint8_t> byteMaps[8];  // per team, rows x columns, cleared
    int32_t gridColumns = 0;
    int32_t gridRows = 0;
    int32_t cellSize = 8;  // strategic units
    int32_t flags[2] = {};  // the second makes every cell count as scouted
};
extern AiMap* AI_map;

struct PlannerCore {
    void (*aiInit)();
    void (*aiProcess)();
    void (*aiClose)();
    int (*teamSwitchOn)(int team);
    void (*unitAdd)(UnitRecord* unit);
    void (*unitRemove)(UnitRecord* unit);
    void (*unitFinished)(UnitRecord* unit);
    void (*buildingCompleted)(PlannerBuildingRecord* building);
    void (*buildingRemove)(PlannerBuildingRecord* building);
    void (*creditAdd)(int team, int32_t credits);
    void (*aipSwitch)(int team, AIP* plan);
    void (*specialForcesInit)();
    void (*specialForcesClose)();
    // The team's count of a part under construction, and one more of it.
    int32_t (*underConstruction)(int team, uint16_t item);
    void (*underConstructionUp)(int team, uint16_t item);
    // A scavenger's escort goal: made for (brain, team, craft), handed to the team's scheduler
    // (which then owns it; without one it is freed), taken back (dead, deleted at the next
    // clean-up).
    void* (*escortGoalCreate)(AiProcess* process, int team, GameObject* craft);
    void (*escortGoalAdd)(int team, void* goal);
    void (*escortGoalRemove)(int team, void* goal);
};

PlannerCore& Planner_Core();
void Planner_ResetCore();
