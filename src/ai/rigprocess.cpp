/*
 * Gives the construction rig two jobs, each run by a task owned by RigProcess. BuildGoto drives to
 * the end of a commanded route, deploys, and waits for the rig's building job to empty. UnBuild
 * drives near a building, deploys and dismantles it. A build order only records the class; the
 * later drop-off order enters the build state, whose task starts the build in the rig when made
 * and cancels it when deleted. Leaving either state ends the task and folds the rig or stops the
 * dismantle, and a finished task sends the process back to WAIT.
 */
#include "ai/rigprocess.h"

#include <cmath>
#include <cstring>

#include "ai/aipath.h"
#include "ai/gototask.h"
#include "ai/unitservices.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "fun3d/constructionrig.h"
#include "fun3d/gameobject.h"

namespace {

// The rig's own tasks are stepped and asked directly: they are always real tasks.
bool OwnTaskDone(UnitTask* task) { return !task || task->IsDone(); }

// Null for an object that is not listed or is not a rig, so every caller treats null as no rig and
// ends its task.
ConstructionRig* AsRig(GameObject* object) {
    return UnitAi_IsListedObject(object) ? dynamic_cast<ConstructionRig*>(object) : nullptr;
}

// (bounding radius + 10) squared: how near a building's centre the rig works.
float WorkDistSq(GameObjectClass* cls) {
    if (!cls) return 0.0f;
    Vector centre{};
    float radius = 0.0f;
    GameObjectClass::GetBoundingSphere(cls, &centre, &radius);
    // A bounding radius of 20 gives a reach of 30 and a limit of 900.
    const float reach = radius + 10.0f;
    return reach * reach;
}

}  // namespace

// ---- BuildGoto ----------------------------------------------------------------------------------

BuildGoto::BuildGoto(GameObject* rig, AiPath* route, GameObjectClass* cls)
    : GotoTask(rig, route, true), buildCfg(cls), buildDistSq(WorkDistSq(cls)) {
    if (ConstructionRig* r = AsRig(rig)) r->StartBuild(cls);
}

BuildGoto::~BuildGoto() {
    // Taken away before the building stands: the team gets the cost back.
    if (ConstructionRig* rig = AsRig(me)) rig->CancelBuild();
}

const FactoryReg* BuildGoto::GetFactory() const { return UnitTask_FactoryEntry("BuildGoto"); }

bool BuildGoto::Refresh() {
    if (curState == kTaskDone) return false;
    him = nullptr;
    obstacle = nullptr;
    ConstructionRig* rig = AsRig(me);
    if (!rig) {
        nextState = kTaskDone;
        return false;
    }
    // The stages run 0 fold up, 1 drive, 2 deploy, 3 wait for the job. Only stage 1 returns true
    // and sets an obstacle; every other stage holds the rig with Brake.
    switch (buildStage) {
        case 0:
            if (rig->IsUndeployed()) {
                buildStage = 1;
            } else if (rig->IsDeployed()) {
                // Still standing from earlier work: it has to fold up before it can drive.
                rig->RequestUndeploy();
            }
            Brake();
            return false;
        case 1: {
            const int32_t count = path ? path->PointCount() : 0;
            // Without route points the rig's own position is the end, so the distance is 0 and the
            // rig deploys where it stands whenever the work distance is above zero.
            const Vector end = count > 0 ? RoutePoint(count - 1) : AI_PositionOf(me);
            if (Vec3_GroundDistSq(AI_PositionOf(me), end) < buildDistSq) {
                rig->RequestDeploy();
                buildStage = 2;
                return false;
            }
            obstacle = AI_FindNearestObstacle(me, nullptr);
            return true;
        }
        case 2:
            if (rig->IsDeployed()) buildStage = 3;
            return false;
        case 3:
        default:
            // The task ends only once the rig has no job left, and it folds the rig up itself.
            if (!rig->job) {
                rig->RequestUndeploy();
                nextState = kTaskDone;
            }
            Brake();
            return false;
    }
}

bool BuildGoto::Save(FILE* stream) {
    char name[kClassNameSize] = {};
    // The class is saved by name, so Load can look it up again with Find.
    if (buildCfg) std::memcpy(name, buildCfg->defName, kClassNameSize);
    return Field_WriteInt(stream, buildStage, "buildStage") && Field_WriteId(stream, name, kClassNameSize, "buildCfg") &&
           Field_WriteFloat(stream, buildDistSq, "buildDistSq") && GotoTask::Save(stream);
}

bool BuildGoto::Load() {
    char name[kClassNameSize] = {};
    if (!(Field_ReadInt("buildStage", &buildStage) && Field_ReadId("buildCfg", name, kClassNameSize) &&
          Field_ReadFloat("buildDistSq", &buildDistSq)))
        return false;
    if (buildStage < 0 || buildStage > 3 || !std::isfinite(buildDistSq)) return false;
    // The stored name may fill all kClassNameSize bytes, so it is copied into a buffer one byte
    // longer and terminated before Find.
    char text[kClassNameSize + 1];
    std::memcpy(text, name, kClassNameSize);
    text[kClassNameSize] = '\0';
    buildCfg = text[0] ? GameObjectClass::Find(text) : nullptr;
    return GotoTask::Load();
}

bool BuildGoto::PostLoad() {
    const bool ok = GotoTask::PostLoad();
    // Repeats the constructor's StartBuild so the loaded rig holds the class again, after the base
    // has done its own restoring.
    if (buildCfg)
        if (ConstructionRig* rig = AsRig(me)) rig->StartBuild(buildCfg);
    return ok;
}

// ---- UnBuild ------------------------------------------------------------------------------------

UnBuild::UnBuild(GameObject* rig, GameObject* building) : GoNear(rig, building, 100.0f) {
    // The 100 m reach is replaced by the building's work distance; without a building it stays at
    // 100.
    if (building) nearSq = WorkDistSq(building->objClass);
}

const FactoryReg* UnBuild::GetFactory() const { return UnitTask_FactoryEntry("UnBuild"); }

bool UnBuild::OnNear() {
    ConstructionRig* rig = AsRig(me);
    if (!rig) {
        nextState = kTaskDone;
        return false;
    }
    if (rig->IsUndeployed()) {
        rig->RequestDeploy();
        // Still near while it settles on the spot.
        nearSq *= 2.0f;
        return false;
    }
    if (!rig->IsDeployed()) return false;
    // This point is reached only while the rig is deployed. Stage 0 starts the dismantle once;
    // stage 1 advances it by the frame time until it stops, then folds up and ends the task.
    // OnNear always returns false.
    switch (stage) {
        case 0:
            rig->StartDismantle(him);
            stage = 1;
            break;
        case 1:
            rig->UpdateDismantle(Clock_GetFrameTime());
            if (!rig->IsDismantling()) {
                stage = 2;
                rig->RequestUndeploy();
                nextState = kTaskDone;
            }
            break;
        default:
            break;
    }
    return false;
}

// ---- RigProcess ---------------------------------------------------------------------------------

RigProcess::~RigProcess() {
    // The base leaves only the states it knows; the rig's own tasks go here.
    if (curState == kRigStateBuild || curState == kRigStateUnbuild) UnitAi_EndTask(task);
}

bool RigProcess::ProcessCommand(int32_t code) {
    switch (code) {
        case kCmdCodeNone:
            return false;
        case kCmdCodeSelect:
            // Outside the build state the base answers selection. Inside it, the reply is 7 while
            // the rig is deploying (stage 2) and 1 otherwise, and the state is kept.
            if (curState != kRigStateBuild) return UnitProcess::ProcessCommand(code);
            {
                auto* build = dynamic_cast<BuildGoto*>(task);
                UnitProcess_Say(me, build && build->buildStage == 2 ? 7 : 1);
            }
            me->AcceptCommand();
            return false;
        case kCmdCodeStop:
            UnitProcess_Say(me, 21);
            // Clearing the class means a later drop-off has nothing to build until a new build
            // order arrives.
            whatClass = nullptr;
            nextState = kUStateWait;
            return true;
        case kCmdCodeDropoff:
            nextState = kRigStateBuild;
            return true;
        case kCmdCodeNoDropoff:
            UnitProcess_Say(me, 8);
            me->AcceptCommand();
            return false;
        case kCmdCodeRecycle:
            // The recycle target decides: the rig itself goes to RECYCLE, and anything else is
            // taken apart in the unbuild state.
            if (me->nextCmd.who == me->GetObjHandle()) {
                UnitProcess_Say(me, 18);
                nextState = kUStateRecycle;
            } else {
                UnitProcess_Say(me, 21);
                nextState = kRigStateUnbuild;
            }
            return true;
        case kCmdCodeBuild:
            UnitProcess_Say(me, 21);
            me->AcceptCommand();
            // The class is only remembered here; no state changes until a drop-off order.
            whatClass = GameObjectClass_FindById(me->curCmd.param);
            return false;
        default:
            return UnitProcess::ProcessCommand(code);
    }
}

void RigProcess::UpdateFromCommand() {
    const AiCmdInfo& cmd = me->curCmd;
    switch (nextState) {
        case kRigStateBuild:
            where = cmd.where;
            release = false;
            return;
        case kRigStateUnbuild:
            whoHandle = cmd.who;
            return;
        default:
            UnitProcess::UpdateFromCommand();
    }
}

void RigProcess::StateEnter(int32_t state) {
    switch (state) {
        case kRigStateBuild:
            UnitProcess_Say(me, 19);
            task = new BuildGoto(me, where, whatClass);
            return;
        case kRigStateUnbuild:
            task = new UnBuild(me, GameObject::FromHandle(whoHandle));
            return;
        default:
            UnitProcess::StateEnter(state);
    }
}

void RigProcess::StateExit(int32_t state) {
    switch (state) {
        case kRigStateBuild:
            UnitAi_EndTask(task);
            // Ending the task cancels the build through the task's destructor; the rig is then
            // told to fold up.
            if (ConstructionRig* rig = AsRig(me)) rig->RequestUndeploy();
            return;
        case kRigStateUnbuild:
            // The dismantle is cancelled before its task goes.
            if (ConstructionRig* rig = AsRig(me)) rig->CancelDismantle();
            UnitAi_EndTask(task);
            return;
        default:
            UnitProcess::StateExit(state);
    }
}

void RigProcess::StateExecute(int32_t state) {
    switch (state) {
        case kRigStateBuild: {
            auto* build = dynamic_cast<BuildGoto*>(task);
            ConstructionRig* rig = AsRig(me);
            // The reply comes while the task sits at stage 3 with no job left, which is when
            // Refresh ends the task.
            if (build && build->buildStage == 3 && rig && !rig->job) UnitProcess_Say(me, 20);
            if (OwnTaskDone(task)) nextState = kUStateWait;
            else task->Update();
            return;
        }
        case kRigStateUnbuild:
            if (OwnTaskDone(task)) nextState = kUStateWait;
            else task->Update();
            return;
        default:
            UnitProcess::StateExecute(state);
    }
}

void Ai_InstallRigProcesses() {
    // The two brains differ only in the name they are registered and created with.
    Registration_SetCreate("RigFriend", []() -> sObject* { return new RigProcess("RigFriend"); });
    Registration_SetCreate("RigEnemy", []() -> sObject* { return new RigProcess("RigEnemy"); });
    Registration_SetCreate("BuildGoto", []() -> sObject* { return new BuildGoto; });
    Registration_SetCreate("UnBuild", []() -> sObject* { return new UnBuild; });
}
