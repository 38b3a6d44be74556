#include "Schedule/plannercore.h"

#include "Schedule/schedglue.h"

AiMap* AI_map = nullptr;

namespace {

PlannerCore MakeDefault() {
    PlannerCore c{};
    // Until the team processing lands, the start makes the map of the grid's size and the close
    // frees it; nothing else happens.
    c.aiInit = [] {
        delete AI_map;
        AI_map = new AiMap;
        AI_map->gridColumns = (ScheduleGlue_MapWidth() + 7) / 8;
        AI_map->gridRows = (ScheduleGlue_MapHeight() + 7) / 8;
    };
    c.aiProcess = [] {};
    c.aiClose = [] {
        delete AI_map;
        AI_map = nullptr;
    };
    c.teamSwitchOn = [](int) { return 0; };
    c.unitAdd = [](UnitRecord*) {};
    c.unitRemove = [](UnitRecord*) {};
    c.unitFinished = [](UnitRecord*) {};
    c.creditAdd = [](int, int32_t) {};
    c.aipSwitch = [](int, AIP*) {};
    c.specialForcesInit = [] {};
    c.specialForcesClose = [] {};
    c.underConstruction = [](int, uint16_t) { return int32_t{0}; };
    c.underConstructionUp = [](int, uint16_t) {};
    c.escortGoalCreate = [](AiProcess*, int, GameObject*) { return static_cast<void*>(nullptr); };
    c.escortGoalAdd = [](int, void*) {};
    c.escortGoalRemove = [](int, void*) {};
    return c;
}

PlannerCore g_core = MakeDefault();

}  // namespace

PlannerCore& Planner_Core() { return g_core; }
void Planner_ResetCore() { g_core = MakeDefault(); }
