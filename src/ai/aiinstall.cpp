/*
 * Registers the two mission classes and the base mission selector, installs each task and process
 * family, then fills the AI seam (Seam_Ai()) with the path-grid, team, mission and path functions
 * that other modules call through it. The mission entries reach the mission through
 * AiMission::GetCurrent() when they are called, not when they are installed.
 */
#include "ai/aiinstall.h"

#include <cstring>

#include "ai/aimission.h"
#include "ai/combatprocess.h"
#include "ai/aipath.h"
#include "ai/aiprocess.h"
#include "ai/aoi.h"
#include "ai/avoidance.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"
#include "ai/patrolprocess.h"
#include "ai/personprocess.h"
#include "ai/producerprocess.h"
#include "ai/rigprocess.h"
#include "ai/savprocess.h"
#include "ai/scavprocess.h"
#include "ai/supportprocess.h"
#include "ai/tugprocess.h"
#include "ai/turretprocess.h"
#include "ai/unittask.h"
#include "ai/worldqueries.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/missions.h"
#include "fun3d/teamrecord.h"

void Ai_InstallSeam() {
    // Each name gets a create function that makes a fresh mission of that class.
    Registration_SetCreate("AiMission", []() -> sObject* { return new AiMission; });
    Registration_SetCreate("EmptyMission", []() -> sObject* { return new EmptyMission; });
    // The base "empty" selector goes into the selector list only if it is not there already, so
    // calling this install twice adds no second entry.
    Mission_InstallBaseSelector();
    Ai_InstallTasks();
    Ai_InstallCombatProcesses();
    Ai_InstallPersonProcesses();
    Ai_InstallTugProcesses();
    Ai_InstallSavProcesses();
    Ai_InstallPatrolAndGuided();
    Ai_InstallTurretProcesses();
    Ai_InstallSupportProcesses();
    Ai_InstallProducerProcesses();
    Ai_InstallScavengerProcesses();
    Ai_InstallRigProcesses();

    AiSeam& s = Seam_Ai();
    s.pathGridMarkCircle = PathGrid_MarkCircle;
    s.pathGridUpdateFootprint = PathGrid_UpdateFootprint;
    s.pathGridMarkRect = PathGrid_MarkRect;
    s.pathGridBoxFree = PathGrid_BoxFree;
    // The team number is turned into its TeamRecord before the object check.
    s.teamCanUseObject = [](int32_t team, GameObject* object) { return Team_CanUseObject(TeamRecord::Get(team), object); };
    s.allyInLineOfFire = [](GameObject* unit, float range2, float cone) { return AI_AllyInLineOfFire(unit, range2, cone); };
    s.findDropOff = AiUtil_FindDropOff;
    s.missionTick = Mission_Tick;
    s.missionHasCurrent = [] { return AiMission::GetCurrent() != nullptr; };
    // An object that is not an AiProcess is skipped without a step.
    s.processStep = [](sObject* object) {
        if (auto* process = dynamic_cast<AiProcess*>(object)) process->Execute();
    };
    s.createObjectProcess = [](GameObject* object) -> sObject* {
        return AiMission::CreateObjectProcess(AiMission::GetCurrent(), object);
    };
    // With no current mission, the object gets neither a process nor a pilot class.
    s.missionAddObject = [](GameObject* object) {
        if (AiMission* mission = AiMission::GetCurrent()) mission->AddObject(object);
    };
    s.missionSaveCurrent = Mission_SaveCurrent;
    // False when no mission is current.
    s.missionMayContinue = [] {
        AiMission* mission = AiMission::GetCurrent();
        return mission && mission->MayContinue();
    };
    s.missionRemotePlayerReset = [](uint32_t handle) {
        if (AiMission* mission = AiMission::GetCurrent()) mission->RemotePlayerReset(handle);
    };
    s.pathNew = AiPath_NewStraight;
    s.pathFree = AiPath_DeleteUnnamed;
    // False for a null path or one with no points; out is left as it was.
    s.pathFirstPoint = [](const AiPath* path, Vector2D* out) {
        if (!path || path->points.empty()) return false;
        *out = path->points.front();
        return true;
    };
    s.pathPlannerInit = PathPlanner_Init;

}
