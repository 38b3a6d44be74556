/*
 * Holds the one table of planner entry points that the glue calls. MakeDefault fills it with the
 * team processing, base building and scheduler functions, and Planner_Core returns it by reference
 * so a test can overwrite single entries. Planner_ResetCore rebuilds the whole table, which undoes
 * any such change.
 */
#include "Schedule/plannercore.h"

#include "Schedule/aiteamproc.h"
#include "Schedule/basebuild.h"
#include "Schedule/scheduler.h"

// Starts null; nothing in this file sets it.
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
    c.escortGoalCreate = [](AiProcess* process, int team, GameObject* craft) -> void* {
        // Every escort goal is made with the same fixed arguments. Only the brain, the craft and
        // the team vary.
        return new EscortGoal(process, craft, 1, 1, 15000.0f, team);
    };
    c.escortGoalAdd = [](int team, void* goal) {
        AI_Team* t = AI_TeamOf(team);
        // With no scheduler to own it, the goal is deleted here so that it is not lost.
        if (t && t->scheduler) t->scheduler->AddGoal(static_cast<Goal*>(goal));
        else delete static_cast<Goal*>(goal);
    };
    c.escortGoalRemove = [](int team, void* goal) {
        // Only a goal the team's scheduler still holds is touched: a closed planner freed it.
        AI_Team* t = AI_TeamOf(team);
        if (!t || !t->scheduler || !t->scheduler->HasGoal(static_cast<Goal*>(goal))) return;
        auto* g = static_cast<Goal*>(goal);
        // The goal is marked dead before the scheduler lets go of it.
        g->dead = true;
        t->scheduler->RemoveGoal(g);
    };
    return c;
}

PlannerCore g_core = MakeDefault();

}  // namespace

PlannerCore& Planner_Core() { return g_core; }
void Planner_ResetCore() { g_core = MakeDefault(); }
