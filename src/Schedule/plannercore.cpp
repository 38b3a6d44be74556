#include "Schedule/plannercore.h"

#include "Schedule/aiteamproc.h"
#include "Schedule/basebuild.h"

AiMap* AI_map = nullptr;

namespace {

PlannerCore MakeDefault() {
    PlannerCore c{};
    c.aiInit = AI::AI_Init;
    c.aiProcess = AI::AI_Process;
    c.aiClose = AI::AI_Close;
    c.teamSwitchOn = AI_TeamSwitchOn;
    c.unitAdd = AI_UnitAdd;
    c.unitRemove = AI_UnitRemove;
    c.unitFinished = AI_UnitFinished;
    c.buildingCompleted = AI_BuildingCompleted;
    c.buildingRemove = AI_BuildingRemove;
    c.creditAdd = AI_ScrapGained;
    c.aipSwitch = AIPSwitch;
    c.specialForcesInit = AI_SpecialForcesInit;
    c.specialForcesClose = AI_SpecialForcesClose;
    c.underConstruction = AIBuild_UnderConstruction;
    c.underConstructionUp = AIBuild_CountUp;
    c.escortGoalCreate = [](AiProcess*, int, GameObject*) { return static_cast<void*>(nullptr); };
    c.escortGoalAdd = [](int, void*) {};
    c.escortGoalRemove = [](int, void*) {};
    return c;
}

PlannerCore g_core = MakeDefault();

}  // namespace

PlannerCore& Planner_Core() { return g_core; }
void Planner_ResetCore() { g_core = MakeDefault(); }
