/*
 * Runs a tug as an order-driven state machine: CheckCommand maps each order code to a spoken reply
 * and a next state, TakeCommand copies what that state needs from the order, Enter starts one
 * UnitTask for the new state, Step watches that task and picks the next state, and Leave ends it.
 * The task pointer is the state these steps share; Enter creates it, Step polls and updates it,
 * and Leave, Attach and the destructor end it. A drop-off chains Dropoff, Park and Goto through
 * the where point. TugPickup is the approach task the Pickup state runs, and the file registers it
 * and both brain names in the factory table.
 */
#include "ai/tugprocess.h"

#include <cmath>
#include <cstdio>

#include "Objkr/entitysvc.h"
#include "ai/followtask.h"
#include "ai/orderbrain.h"
#include "ai/rescuetask.h"
#include "ai/taskholders.h"
#include "ai/scavsteps.h"
#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "ai/unittask.h"
#include "ai/worldqueries.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/tugsav.h"

namespace {

// Indexed by TugProcessState, so the order must match the enum from kTugStart to kTugRescue;
// TugProcess_StateName guards the index.
const char* const kStateNames[kTugStateCount] = {"START",  "WAIT",    "GOTO",    "FOLLOW",  "PICKUP",
                                                 "PARK",   "DROPOFF", "REPAIR",  "RECYCLE", "RESCUE"};

// Passed to GoNear as the near distance of every TugPickup.
constexpr float kPickupNear = 30.0f;
// Squared: 49 is 7 m, how close a tug comes to cargo another tug carries.
constexpr float kWaitBehindSq = 49.0f;
// Squared: 100 is 10 m, the ground radius around the tow point within which the tug deploys at the
// target.
constexpr float kHookReachSq = 100.0f;
// Metres the tug backs off against its own heading after parking cargo.
constexpr float kBackOff = 15.0f;

// Null when the object is not a Tug, so callers treat such a craft as carrying no cargo.
Tug* AsTug(GameObject* object) { return dynamic_cast<Tug*>(object); }

// Falls back to +z when the object or its entity is missing, so headings and offsets still get a
// unit direction.
Vector FrontOf(const GameObject* object) {
    return object && object->entity ? object->entity->local.front : Vector{0.0f, 0.0f, 1.0f};
}

void Print(const char* line) { UnitAi_Services().debugPrint(line); }

}  // namespace

// Returns null for kTugNoState (-1) and for any index past kTugRescue; DebugDump prints ? then.
const char* TugProcess_StateName(int32_t state) {
    return state >= 0 && state < kTugStateCount ? kStateNames[state] : nullptr;
}

// ---- TugProcess ------------------------------------------------------------------------------

TugProcess::~TugProcess() {
    // As every brain's task ends (UnitAi_EndTask), which deletes only a listed task: a load that
    // failed after reading the field leaves a saved id there.
    UnitAi_EndTask(task);
}

// Resets for a new owner: starts in Start with Wait queued, ends any leftover task and restores
// the 5 m drop-off distance.
void TugProcess::Attach(AiMission* mission, GameObject* owner) {
    AiProcess::Attach(mission, owner);
    curState = kTugStart;
    nextState = kTugWait;
    UnitAi_EndTask(task);
    craft = owner;
    dropoffPoint = 5.0f;
}

// A process whose craft is unset or was cleared by PostLoad does nothing.
void TugProcess::Execute() {
    if (!craft) return;
    Frame(kTugNoState);
}

// Returns false for no order and for selection. Other codes go to OrderBrain_Answer with a table
// of order code, reply number and the state that order leads to, together with the address of
// nextState.
bool TugProcess::CheckCommand(int32_t code) {
    switch (code) {
        case kCmdCodeNone:
            return false;
        case kCmdCodeSelect: {
            int32_t say = -1;
            Tug* tug = AsTug(craft);
            // Selection reply: 7 while carrying cargo, else 0 in Wait, 1 in Goto and 9 in every
            // other state.
            if (tug && tug->cargo) say = 7;
            else if (curState == kTugWait) say = 0;
            else if (curState == kTugGoto) say = 1;
            else say = 9;
            UnitProcess_Say(craft, say);
            craft->AcceptCommand();
            return false;
        }
        default:
            return OrderBrain_Answer(craft, code,
                                     {{kCmdCodeStop, 21, kTugWait},
                                      {kCmdCodeGo, 10, kTugGoto},
                                      {kCmdCodeFollow, 12, kTugFollow},
                                      {kCmdCodePickup, 19, kTugPickup},
                                      {kCmdCodeDropoff, 20, kTugDropoff},
                                      {kCmdCodeGetRepair, 15, kTugRepair},
                                      {kCmdCodeRescue, 17, kTugRescue},
                                      {kCmdCodeRecycle, 18, kTugRecycle}},
                                     curState, &nextState);
    }
}

// Copies what the queued state needs from the order: drives mark where.y with kTugUseCommandPath
// so StartDrive takes the order's own route, while follow, pickup and rescue keep the order's
// target handle for Enter.
void TugProcess::TakeCommand() {
    switch (nextState) {
        case kTugGoto:
        case kTugDropoff:
            where.y = kTugUseCommandPath;
            break;
        case kTugFollow:
        case kTugPickup:
        case kTugRescue:
            whoHandle = craft->curCmd.who;
            break;
        default:
            break;
    }
}

// The sentinel in where.y selects the order's destination; any real height, such as the back-off
// point Park leaves, drives to where itself.
void TugProcess::StartDrive() {
    if (where.y == kTugUseCommandPath) task = new GotoTask(craft, craft->curCmd.where, false);
    else task = new GotoTask(craft, where);
}

// The cached entity pointers are not saved, so they are rebuilt here from the handle and the
// craft; a missing target gives null.
void TugProcess::RefreshEntities() {
    GameObject* target = GameObject::FromHandle(whoHandle);
    targetEntity = target ? target->entity : nullptr;
    tugEntity = craft ? craft->entity : nullptr;
}

// Starts the task for the state. Follow, pickup and rescue need a target that whoHandle still
// resolves and leave task null without one, which Step then turns into Wait; a repair whose enter
// step fails queues Wait at once.
void TugProcess::Enter(int32_t state) {
    GameObject* who = GameObject::FromHandle(whoHandle);
    ScavStepFields fields{craft, &whoHandle, &task};
    switch (state) {
        case kTugGoto:
        case kTugDropoff:
            StartDrive();
            break;
        case kTugPark:
            task = new GotoTask(craft, where);
            break;
        case kTugFollow:
            if (who) task = new FollowTask(craft, who);
            break;
        case kTugPickup:
            RefreshEntities();
            if (who) task = new TugPickup(craft, who);
            break;
        case kTugRescue:
            if (who) task = new RescueTask(craft, who);
            break;
        case kTugRepair:
            if (!ScavSteps_RepairEnter(fields)) nextState = kTugWait;
            break;
        case kTugRecycle:
            ScavSteps_CashOutEnter(fields);
            break;
        default:
            break;
    }
}

// Every state change ends the running task and clears the craft's order, so the next Enter starts
// with no task.
void TugProcess::Leave(int32_t) {
    UnitAi_EndTask(task);
    if (craft) craft->ClearCommand();
}

// done is sampled once before the switch. After it, a task still running gets one Update; that
// covers Dropoff and Park before they finish and the four task-driven states while their task
// runs.
void TugProcess::Step(int32_t state) {
    auto* body = dynamic_cast<Craft*>(craft);
    const bool done = task && (task)->IsDone();
    ScavStepFields fields{craft, &whoHandle, &task};
    switch (state) {
        case kTugWait:
            // Holds its heading.
            if (body) {
                const Vector front = FrontOf(craft);
                body->controls.throttle = body->controls.strafe = 0.0f;
                body->SetHeading(front.x, front.z);
            }
            return;
        case kTugDropoff:
            if (done) {
                // Once the drive ends, the park point lies dropoffPoint metres along the front: at
                // (100, 0, 50) facing (0, 0, 1) with 5 m it is (100, 0, 55). The tug says reply 5
                // and parks there.
                const Vector at = AI_PositionOf(craft), front = FrontOf(craft);
                where = Vector{at.x + dropoffPoint * front.x, at.y + dropoffPoint * front.y,
                               at.z + dropoffPoint * front.z};
                UnitProcess_Say(craft, 5);
                nextState = kTugPark;
                return;
            }
            break;
        case kTugPark:
            if (done) {
                // Parked: undeploy is requested, the target entity is forgotten and a Goto is
                // queued 15 m behind, e.g. from (100, 0, 55) facing +z that is (100, 0, 40).
                // Because where.y now holds a real height, StartDrive drives to this point instead
                // of the order's route.
                if (body) body->RequestUndeploy();
                targetEntity = nullptr;
                const Vector at = AI_PositionOf(craft), front = FrontOf(craft);
                where = Vector{at.x - kBackOff * front.x, at.y - kBackOff * front.y, at.z - kBackOff * front.z};
                nextState = kTugGoto;
                return;
            }
            break;
        case kTugRepair:
            // Repair and recycle run their own steps and get no task update here; a false result
            // sends the tug to Wait.
            if (!ScavSteps_RepairStep(fields)) nextState = kTugWait;
            return;
        case kTugRecycle:
            if (!ScavSteps_CashOutStep(fields)) nextState = kTugWait;
            return;
        case kTugGoto:
        case kTugFollow:
        case kTugPickup:
        case kTugRescue:
            // A missing task, as when Enter found no target, or a finished one ends these states
            // in Wait.
            if (!task || done) {
                nextState = kTugWait;
                return;
            }
            break;
        default:
            return;
    }
    if (task && !(task)->IsDone()) (task)->Update();
}

// snprintf cuts each line to 160 characters; the cargo, control, position, velocity and force
// lines appear only when the craft is a Tug, with braccel showing the throttle.
void TugProcess::DebugDump() {
    char line[160];
    char name[kClassNameSize + 1] = {};
    if (craft) craft->objClass->GetDefName(name);
    Print("TugProcess");
    std::snprintf(line, sizeof line, "id(%s) seqno(%d)", name, craft ? static_cast<int>(craft->seqNo) : 0);
    Print(line);
    const char* state = TugProcess_StateName(curState);
    std::snprintf(line, sizeof line, "state(%s)", state ? state : "?");
    Print(line);
    if (Tug* tug = AsTug(craft)) {
        std::snprintf(line, sizeof line, "craft(0x%p)", static_cast<void*>(tug));
        Print(line);
        std::snprintf(line, sizeof line, "cargo(0x%p)", static_cast<void*>(tug->cargo));
        Print(line);
        if (tug->cargo && tug->cargo->objClass->label) {
            std::snprintf(line, sizeof line, "cargo(%s)", tug->cargo->objClass->label);
            Print(line);
        }
        const CraftControls& c = tug->controls;
        std::snprintf(line, sizeof line, "steer(%+.2f) braccel(%+.2f)", static_cast<double>(c.steering),
                      static_cast<double>(c.throttle));
        Print(line);
        const Vector at = AI_PositionOf(tug), v = tug->euler.velocity, a = tug->force;
        std::snprintf(line, sizeof line, "x(%.2f) y(%.2f) z(%.2f)", static_cast<double>(at.x), static_cast<double>(at.y),
                      static_cast<double>(at.z));
        Print(line);
        std::snprintf(line, sizeof line, "vx(%+.2f) vy(%+.2f) vz(%+.2f)", static_cast<double>(v.x),
                      static_cast<double>(v.y), static_cast<double>(v.z));
        Print(line);
        std::snprintf(line, sizeof line, "ax(%+.4f) ay(%+.4f) az(%+.4f)", static_cast<double>(a.x),
                      static_cast<double>(a.y), static_cast<double>(a.z));
        Print(line);
    }
    if (task) task->DebugDraw();
}

// Writes the fields in a fixed order that Load reads back one by one; the && chain stops at the
// first failed write. targetEntity and tugEntity are left out and rebuilt after load.
bool TugProcess::Save(FILE* stream) {
    return Field_WriteInt(stream, curState, "curState") && Field_WriteInt(stream, nextState, "nextState") &&
           Field_WritePointer(stream, craft, "craft") && Field_WriteVector(stream, &where, sizeof where, "where") &&
           Field_WriteHex(stream, &whoHandle, 4, "whoHandle") && Field_WritePointer(stream, task, "task") &&
           Field_WriteFloat(stream, dropoffPoint, "dropoffPoint") &&
           Field_WriteVector(stream, &tugLocation, sizeof tugLocation, "tugLocation") && AiProcess::Save(stream);
}

// Must list the same fields in the same order as Save; craft and task go through the fixup table
// and PostLoad checks what they became.
bool TugProcess::Load() {
    return Field_ReadInt("curState", &curState) && Field_ReadInt("nextState", &nextState) &&
           Field_ReadPointerFixup("craft", &craft, FixupKind::Object, "TugProcess craft") && Field_ReadVector("where", &where, sizeof where) &&
           Field_ReadHex("whoHandle", &whoHandle, 4) && Field_ReadPointerFixup("task", &task, FixupKind::UnitTask, "TugProcess task") &&
           Field_ReadFloat("dropoffPoint", &dropoffPoint) &&
           Field_ReadVector("tugLocation", &tugLocation, sizeof tugLocation) && AiProcess::Load();
}

bool TugProcess::PostLoad() {
    // A damaged file may name anything: only a listed object drives, only a listed task runs.
    if (!UnitAi_IsListedObject(craft)) craft = nullptr;
    // A task an earlier process of any kind holds stays with that one: both would delete it.
    task = AiTasks_FindUnitTask(task);
    if (AiProcess_TaskHeldBefore(this, task)) task = nullptr;
    // Out-of-range states from a file fall back to Wait; nextState keeps kTugNoState as a legal
    // value.
    if (curState < 0 || curState >= kTugStateCount) curState = kTugWait;
    if (nextState != kTugNoState && (nextState < 0 || nextState >= kTugStateCount)) nextState = kTugWait;
    // The saved handle is mapped to its object after load, and a pickup in progress rebuilds its
    // cached entities from it.
    whoHandle = Field_ResolveHandle(whoHandle);
    if (curState == kTugPickup) RefreshEntities();
    return AiProcess::PostLoad();
}

// ---- TugPickup -------------------------------------------------------------------------------

TugPickup::TugPickup(GameObject* tug, GameObject* target) : GoNear(tug, target, kPickupNear) {}

const FactoryReg* TugPickup::GetFactory() const { return UnitTask_FactoryEntry("TugPickup"); }

// Returns true only in case 1; on every other path it steers or brakes here itself and returns
// false, setting kTaskDone when the target has no entity or already hangs on this tug.
bool TugPickup::OnNear() {
    auto* tug = dynamic_cast<Tug*>(me);
    // Another holder counts only when it is not this tug, so the tug's own cargo never makes it
    // wait.
    const bool carriedByOther = him->carrier && him->carrier != me;
    // 1. Another tug has it: close to 7 m and wait there.
    if (carriedByOther && lastDistSq > kWaitBehindSq) return true;
    // 2.
    if (!him->entity) {
        nextState = kTaskDone;
        return false;
    }
    // 3. The target relative to the tow point.
    Matrix tow, target;
    // Offsets are measured from the tow node when the tug has one, else from its own entity, and
    // flattened to the ground: tow at (0, 0, 0) and target at (6, 2, 5) give (6, 0, 5), squared
    // 61, under 100, so the target is in reach.
    Entity_GetTransformTo(tow, tug && tug->towNode ? tug->towNode : me->entity, nullptr);
    Entity_GetTransformTo(target, him->entity, nullptr);
    const Vector offset{static_cast<float>(target.posit.x - tow.posit.x), 0.0f,
                        static_cast<float>(target.posit.z - tow.posit.z)};
    if (!carriedByOther && offset.x * offset.x + offset.z * offset.z < kHookReachSq) {
        // Cargo already on this tug ends the task; otherwise an undeployed tug in reach requests
        // deploy.
        if (tug && tug->cargo == him) {
            nextState = kTaskDone;
            return false;
        }
        if (tug && tug->IsUndeployed()) tug->RequestDeploy();
    }
    // 4. Toward the target by the offset; held still beside another's cargo.
    if (carriedByOther) {
        Brake();
    } else {
        // A zero offset leaves dir as the zero vector instead of dividing by zero.
        const float length = std::sqrt(offset.x * offset.x + offset.z * offset.z);
        const Vector dir = length > 0.0f ? Vector{offset.x / length, 0.0f, offset.z / length} : Vector{};
        TurnToWorld(dir);
        DriveToward(offset);
    }
    return false;
}

// Both brain names build the same TugProcess class and differ only in the name passed in.
void Ai_InstallTugProcesses() {
    Registration_SetCreate("TugFriend", []() -> sObject* { return new TugProcess("TugFriend"); });
    Registration_SetCreate("TugEnemy", []() -> sObject* { return new TugProcess("TugEnemy"); });
    Registration_SetCreate("TugPickup", []() -> sObject* { return new TugPickup; });
}
