// What the glue calls of the planner's core: the team processing, base building and the
// scheduler. Each entry is a stand-in until its part of the planner lands; tests replace entries
// to watch the calls (Planner_ResetCore puts the stand-ins back).
#pragma once
#include <cstdint>

class AiProcess;
class GameObject;
struct AIP;
struct UnitRecord;

// The strategic map: the grid of 256-metre cells the planner reasons over. It exists from the
// planner's start to its close.
struct AiMap {
    int32_t gridColumns = 0;
    int32_t gridRows = 0;
    int32_t cellSize = 8;  // strategic units
};
extern AiMap* AI_map;

struct PlannerCore {
    void (*aiInit)();                                // PENDING(6.101)
    void (*aiProcess)();                             // PENDING(6.101)
    void (*aiClose)();                               // PENDING(6.101)
    int (*teamSwitchOn)(int team);                   // PENDING(6.101)
    void (*unitAdd)(UnitRecord* unit);               // PENDING(6.101)
    void (*unitRemove)(UnitRecord* unit);            // PENDING(6.101)
    void (*unitFinished)(UnitRecord* unit);          // PENDING(6.101)
    void (*creditAdd)(int team, int32_t credits);    // PENDING(6.101)
    void (*aipSwitch)(int team, AIP* plan);          // PENDING(6.101)
    void (*specialForcesInit)();                     // PENDING(6.101)
    void (*specialForcesClose)();                    // PENDING(6.101)
    // The team's count of a part under construction, and one more of it.
    int32_t (*underConstruction)(int team, uint16_t item);  // PENDING(6.103)
    void (*underConstructionUp)(int team, uint16_t item);   // PENDING(6.103)
    // A scavenger's escort goal: made for (brain, team, craft), handed to the team's scheduler,
    // taken back.
    void* (*escortGoalCreate)(AiProcess* process, int team, GameObject* craft);  // PENDING(6.104)
    void (*escortGoalAdd)(int team, void* goal);                                 // PENDING(6.104)
    void (*escortGoalRemove)(int team, void* goal);                              // PENDING(6.104)
};

PlannerCore& Planner_Core();
void Planner_ResetCore();
