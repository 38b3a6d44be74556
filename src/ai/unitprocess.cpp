#include "ai/unitprocess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/attacktask.h"
#include "ai/followtask.h"
#include "ai/gototask.h"
#include "ai/patrolprocess.h"
#include "ai/rescuetask.h"
#include "ai/taskholders.h"
#include "ai/unitservices.h"
#include "ai/unittask.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "core/seams/audio.h"
#include "core/shake.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/hovercraft.h"
#include "fun3d/listedobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "platform/statereset.h"

namespace {

const char* const kCommandNames[kCmdCodeCount] = {
    "NONE",       "SELECT",     "STOP",      "GO",         "ATTACK",   "FOLLOW",  "FORMATION",
    "PICKUP",     "DROPOFF",    "NO_DROPOFF", "GET_REPAIR", "GET_RELOAD", "GET_WEAPON", "GET_CAMERA",
    "GET_BOMB",   "DEFEND",     "GO_TO_GEYSER", "RESCUE",   "RECYCLE",  "SCAVENGE", "HUNT",
    "BUILD",      "PATROL",     "STAGE",     "SEND",       "GET_IN",   "LAY_MINES"};

const char* const kStateNames[kUStateFree] = {"NO_STATE", "START",  "DONE",    "WAIT",   "GOTO",      "PATROL",
                                              "STAGE",    "ATTACK", "FOLLOW",  "DEFEND", "REPAIR",    "RELOAD",
                                              "RESCUE",   "RECYCLE", "SUBATTACK", "USTATE1", "USTATE2"};

// Team slots of repair pads and supply pads, and of the team's repairer.
constexpr int32_t kRepairPadFirst = 60, kRepairPadLast = 64;
constexpr int32_t kSupplyPadFirst = 65, kSupplyPadLast = 69;
constexpr int32_t kRepairerSlot = 3;
// Pick-ups (class kind 3) are fetched, not driven to, except camera pods.
constexpr int32_t kCategoryPickUp = kCategoryPowerUp;

UnitAiServices& Svc() { return UnitAi_Services(); }

Craft* AsCraft(GameObject* object) { return object ? Craft_FromEntity(object->entity) : nullptr; }

bool Alive(uint32_t handle) { return GameObject::FromHandle(handle) != nullptr; }

// Whether the team's repairer can pay for a repair kit now (reload: a supply kit).
bool CanAffordKit(GameObject* repairer, bool reload) {
    return reload ? HoverCraft::CanAffordBuildAlt(repairer) : HoverCraft::CanAffordBuild(repairer);
}

// A number or a name for the debug dumps, never read past the tables.
const char* StateText(int32_t state, char* buffer, size_t size) {
    if (const char* name = UnitState_Name(state)) return name;
    std::snprintf(buffer, size, "%d", state);
    return buffer;
}

const char* OnOff(int32_t value) { return value ? "on" : "off"; }

const char* DeployText(GameObject* object) {
    static const char* const kNames[] = {"undeployed", "deploying", "deployed", "undeploying"};
    Craft* craft = AsCraft(object);
    const int32_t state = craft ? craft->deployState : 0;
    return state >= 0 && state < 4 ? kNames[state] : "undeployed";
}

const char* ObjectName(uint32_t handle, char* buffer, size_t size) {
    GameObject* object = GameObject::FromHandle(handle);
    if (!object) return "none";
    char name[kClassNameSize + 1];
    object->objClass->GetDefName(name);
    std::snprintf(buffer, size, "%s", name);
    return buffer;
}

// The last voice reply said, for the repeat rules.
int32_t g_lastSaid = -1;
float g_lastSaidTime = -1e30f;

// The class's voice file for a reply, or null when it has none.
const char* VoiceFile(const GameObjectClass* cls, int32_t index) {
    const auto* craft = dynamic_cast<const CraftClass*>(cls);
    if (!craft) return nullptr;
    const char* text = nullptr;
    if (index < 10)
        text = craft->textsA[index];
    else if (index < 22)
        text = craft->textsB[index - 10];
    else if (index < 26)
        text = craft->textsD[index - 22];
    return text && text[0] ? text : nullptr;
}

}  // namespace

const char* UnitCommand_Name(int32_t code) { return code >= 0 && code < kCmdCodeCount ? kCommandNames[code] : nullptr; }
const char* UnitState_Name(int32_t state) { return state >= 0 && state < kUStateFree ? kStateNames[state] : nullptr; }

bool UnitAi_IsListedObject(const GameObject* object) { return GameObject_IsListed(object); }

float UnitAi_Distance2(const GameObject* a, const GameObject* b) {
    const float dx = a->pos.x - b->pos.x, dz = a->pos.z - b->pos.z;
    return dx * dx + dz * dz;
}

// ---- voice replies -------------------------------------------------------------------------

void UnitProcess_ResetSay() {
    g_lastSaid = -1;
    g_lastSaidTime = -1e30f;
}
GV_STATE_RESET(State, UnitProcess_ResetSay);

void UnitProcess_Say(GameObject* object, int32_t index) {
    if (!object || index < 0 || index >= kSayMessageCount) return;
    GameObject* user = GameObject_GetUser();
    // Replies are for the player's own units only, and a unit about to take a new order keeps
    // quiet: its answer to that order follows at once.
    if (!user || user->team != object->team) return;
    if (object->nextCmd.what != kCmdCodeNone && object->nextCmd.priority != 0) return;
    const float now = Clock_GetTime();
    // The same reply twice in a row is dropped: a report of what the unit is doing (0-9) always, an
    // answer to an order within a second (a group given one order answers once).
    if (index == g_lastSaid && (index <= 9 || now - g_lastSaidTime < 1.0f)) return;
    // Just after a load every deployed unit ends its transition at once: no chorus of reports.
    if ((index == kSayDeployed || index == kSayUndeployed) && now - Game_LoadFinishedTime() < 5.0f) return;
    const char* file = VoiceFile(object->objClass, index);
    if (!file) return;
    // A mission message or a scripted scene has the player's ear: a reply would talk over it.
    if (Seam_Audio().audioMessagePlaying() || Svc().scriptedCameraActive()) return;
    char wave[kCraftTextSize + 1] = {};
    std::strncpy(wave, file, kCraftTextSize);
    // Replies are ordinary queued lines: they wait their turn behind the one playing.
    UnitAi_RadioVoice(wave, user, 4);
    g_lastSaid = index;
    g_lastSaidTime = now;
}

// ---- UnitProcess ---------------------------------------------------------------------------

UnitProcess::UnitProcess(AiMission* mission, GameObject* owner) : AiProcess(mission, owner) { me = owner; }

UnitProcess::UnitProcess() = default;

UnitProcess::~UnitProcess() {
    StateExit(curState);
    curState = kUStateNone;
    DropTask();
    if (release && where) AiPath_DeleteUnnamed(where);
    where = nullptr;
}

void UnitProcess::Attach(AiMission* mission, GameObject* owner) {
    AiProcess::Attach(mission, owner);
    me = owner;
    // The object's own word (a mission file keeps it): a unit of independence 0 acts on orders
    // only.
    if (owner) independence = owner->independence;
    OnAttach();
}

void UnitProcess::DropTask() { UnitAi_EndTask(task); }

bool UnitProcess::TaskDone() { return task && task->IsDone(); }

void UnitProcess::UpdateTask() {
    if (task && !task->IsDone()) task->Update();
}

void UnitProcess::ZeroSteering() {
    if (Craft* craft = AsCraft(me)) {
        craft->controls.steering = 0.0f;
        craft->controls.pitch = 0.0f;
    }
}

void UnitProcess::Finish(int32_t state, int32_t code, int32_t code2) {
    if ((state == kUStateGoto || state == kUStatePatrol || state == kUStateStage) && release && where) {
        AiPath_DeleteUnnamed(where);
        where = nullptr;
        release = false;
    }
    if (me && me->curCmd.what != kCmdCodeNone && (me->curCmd.what == code || me->curCmd.what == code2)) {
        // The command's route goes with it: the state must not keep pointing at it.
        if (where == me->curCmd.where) where = nullptr;
        me->ClearCommand();
    }
    nextState = kUStateWait;
}

void UnitProcess::Execute() {
    if (!me) return;
    if (nextState != kUStateNone) {
        StateExit(curState);
        curState = nextState;
        nextState = kUStateNone;
        StateEnter(curState);
    }
    // A new order comes before the enemy check: an order given while the unit fights takes it out
    // of the fight at once.
    if (ProcessCommand(me->nextCmd.what)) {
        StateExit(curState);
        // Accepting frees the old command's route; a state that borrowed it lets go first.
        if (!release && where == me->curCmd.where) where = nullptr;
        me->AcceptCommand();
        UpdateFromCommand();
        curState = nextState;
        nextState = kUStateNone;
        StateEnter(curState);
        if (nextState != kUStateNone) return;
    }
    if (CheckEnemy()) return;
    Craft* craft = AsCraft(me);
    // A deploy or undeploy takes a while: the unit reports when it is over, not when it is ordered.
    isInTransition = craft && !craft->IsDeployed() && !craft->IsUndeployed();
    if (wasInTransition && !isInTransition) UnitProcess_Say(me, craft && craft->IsDeployed() ? kSayDeployed : kSayUndeployed);
    StateExecute(curState);
    wasInTransition = isInTransition;
}

bool UnitProcess::ProcessCommand(int32_t code) {
    GameObject* user = GameObject_GetUser();
    const uint32_t pendingWho = me ? me->nextCmd.who : 0;
    int32_t state = kUStateWait;
    int32_t say = -1;
    switch (code) {
        case kCmdCodeNone:
            return false;
        case kCmdCodeSelect: {
            Craft* craft = AsCraft(me);
            // Selected, the unit says what it is doing; the order in hand is not replaced.
            if (craft && craft->deployState == 1) say = 6;
            else if (curState == kUStateWait) say = 0;
            else if (curState == kUStateGoto) say = 1;
            else if (curState == kUStateFollow) say = 2;
            else if (curState == kUStateAttack || curState == kUStateUser1) say = 3;
            else say = 9;
            UnitProcess_Say(me, say);
            me->AcceptCommand();  // consumed: the current command stays
            return false;
        }
        case kCmdCodeStop: say = 21; break;
        case kCmdCodeGo:
            state = kUStateGoto;
            say = pendingWho ? 11 : 10;
            break;
        case kCmdCodeAttack: state = kUStateAttack; say = 14; break;
        case kCmdCodeFollow:
            state = kUStateFollow;
            say = user && pendingWho == user->GetObjHandle() ? 13 : 12;
            break;
        case kCmdCodePickup: state = kUStateSubAttack; say = 21; break;
        case kCmdCodeGetRepair: state = kUStateRepair; say = 15; break;
        case kCmdCodeGetReload: state = kUStateReload; say = 16; break;
        case kCmdCodeDefend: state = kUStateDefend; say = 12; break;
        case kCmdCodeRescue: state = kUStateRescue; say = 17; break;
        case kCmdCodeRecycle: state = kUStateRecycle; say = 18; break;
        case kCmdCodePatrol: state = kUStatePatrol; say = 10; break;
        case kCmdCodeStage: state = kUStateStage; say = 10; break;
        default: break;  // every other code, known or not: WAIT without a reply
    }
    if (say >= 0) UnitProcess_Say(me, say);
    nextState = state;
    return true;
}

void UnitProcess::UpdateFromCommand() {
    const AiCmdInfo& cmd = me->curCmd;
    switch (nextState) {
        case kUStateGoto:
            where = cmd.where;
            whoHandle = cmd.who;
            exact = cmd.param < 2;
            // The route belongs to the command; the process only borrows it.
            release = false;
            break;
        case kUStatePatrol:
            where = cmd.where;
            release = false;
            break;
        case kUStateStage:
            where = cmd.where;
            whoHandle = cmd.who;
            release = false;
            break;
        case kUStateAttack:
        case kUStateFollow:
        case kUStateDefend:
        case kUStateRescue:
            whoHandle = cmd.who;
            break;
        default:
            break;
    }
    // A new order forgets the fight that interrupted the old one: there is nothing to go back to.
    saveState = kUStateNone;
    saveWho = 0;
}

void UnitProcess::Interrupt(int32_t fightState, GameObject* target) {
    saveState = curState;
    saveWho = whoHandle;
    nextState = fightState;
    if (target) whoHandle = target->GetObjHandle();
}

void UnitProcess::Resume() {
    nextState = saveState;
    whoHandle = saveWho;
    saveState = kUStateNone;
}

GameObject* UnitProcess::FoughtEnemy(GameObject* user, bool* attackUser) {
    GameObject* fought = GameObject::FromHandle(whoHandle);
    if (*attackUser && fought != user) {
        // The user left the craft it was attacked in: the craft is no longer the fight, and the
        // user on foot is seen as what it is again.
        if (fought) {
            fought = nullptr;
        } else {
            bool back;
            if (!user || !user->entity) back = true;
            else if (user->entity->type == kTypePerson) back = false;
            else back = !(user->entity->flags & kEntityDead);
            *attackUser = back;
            if (back && user) user->SetPerceivedTeam(user->team);
        }
    }
    // An enemy that now looks friendly (a pilot who took a craft of this side) is no longer shot
    // at.
    if (fought && me->IsAllyTeam(fought->perceivedTeam)) fought = nullptr;
    return fought;
}

void UnitProcess::StateEnter(int32_t state) {
    GameObject* who = GameObject::FromHandle(whoHandle);
    switch (state) {
        case kUStateWait:
            if (me->curCmd.what == kCmdCodeStop) {
                if (where == me->curCmd.where) where = nullptr;
                me->ClearCommand();
            }
            waitStart = Clock_GetTime();
            // A craft thrown upward (a blast, a jump) cannot hold still in the air: it coasts until
            // it is down, then sits.
            if (me->euler.velocity.y > 10.0f) task = new CoastTask(me);
            else task = new SitTask(me);
            break;
        case kUStateGoto:
            ZeroSteering();
            if (whoHandle && who) {
                const bool fetch = who->objClass->category == kCategoryPickUp && who->objClass->signature != Signature("CPOD");
                task = fetch ? new GoGet(me, who) : new GotoTask(me, who);
            } else {
                // Toward an object the arrival can never be exact: the object has a body to stop
                // short of.
                task = new GotoTask(me, where, whoHandle ? false : exact);
            }
            break;
        case kUStatePatrol:
            ZeroSteering();
            task = new PatrolTask(me, where, 6);
            break;
        case kUStateStage:
            ZeroSteering();
            // A staging point is where the group gathers: every unit goes all the way to it.
            task = new GotoTask(me, where, true);
            break;
        case kUStateAttack:
            task = new AttackTask(me, who);
            break;
        case kUStateFollow:
            ZeroSteering();
            task = new FollowTask(me, who);
            break;
        case kUStateDefend:
            if (whoHandle) task = new DefendTask(me, who);
            else task = new SitTask(me);
            break;
        case kUStateRepair:
            RepairEnter(false);
            break;
        case kUStateReload:
            // Told to reload at itself, the unit has nowhere to go: it waits.
            if (me->curCmd.who != me->GetObjHandle()) RepairEnter(true);
            break;
        case kUStateRescue:
            task = new RescueTask(me, who);
            break;
        case kUStateRecycle:
            if (GameObject* dropOff = AiUtil_FindDropOff(me)) task = new GotoTask(me, dropOff);
            break;
        case kUStateSubAttack:
            // To be picked up the unit must be undeployed: it packs up and waits for the tug.
            if (Craft* craft = AsCraft(me)) craft->RequestUndeploy();
            break;
        default:
            break;  // USTATE1, USTATE2, 17 and states without handlers
    }
}

void UnitProcess::StateExit(int32_t state) {
    switch (state) {
        case kUStateWait:
        case kUStateGoto:
        case kUStatePatrol:
        case kUStateStage:
        case kUStateAttack:
        case kUStateFollow:
        case kUStateDefend:
        case kUStateRepair:
        case kUStateReload:
        case kUStateRescue:
            DropTask();
            break;
        case kUStateRecycle:
            DropTask();
            if (release && where) {
                AiPath_DeleteUnnamed(where);
                where = nullptr;
                release = false;
            }
            break;
        default:
            break;
    }
}

void UnitProcess::StateExecute(int32_t state) {
    switch (state) {
        case kUStateWait:
            if (!task) task = new SitTask(me);
            task->Update();
            break;
        case kUStateGoto:
            if (TaskDone()) Finish(state, kCmdCodeGo);
            else UpdateTask();
            break;
        case kUStatePatrol:
            if (TaskDone() && !UnitAi_PatrolNextLeg(task)) Finish(state, kCmdCodeGo);
            else UpdateTask();
            break;
        case kUStateStage:
            // The group gathers until the staging time runs out, then goes for the target together.
            if (Clock_GetTime() < me->curCmd.value) {
                UpdateTask();
            } else {
                const uint32_t target = whoHandle;
                Finish(state, kCmdCodeGo);
                if (GameObject* who = GameObject::FromHandle(target)) me->SetCommandObject(kCmdCodeAttack, who);
            }
            break;
        case kUStateAttack:
            if (TaskDone()) {
                UnitProcess_Say(me, kSayAttackDone);
                Finish(state, kCmdCodeAttack);
            } else {
                UpdateTask();
            }
            break;
        case kUStateFollow:
            if (TaskDone()) Finish(state, kCmdCodeFollow, kCmdCodeFormation);
            else UpdateTask();
            break;
        case kUStateDefend:
            if (TaskDone()) Finish(state, kCmdCodeDefend);
            else UpdateTask();
            break;
        case kUStateRepair:
            RepairExecute(false);
            break;
        case kUStateReload:
            RepairExecute(true);
            break;
        case kUStateRescue:
            if (!Alive(whoHandle)) nextState = kUStateWait;
            else if (TaskDone()) Finish(state, kCmdCodeRescue);
            else UpdateTask();
            break;
        case kUStateRecycle:
            RecycleExecute();
            break;
        case kUStateSubAttack: {
            Craft* craft = AsCraft(me);
            if (craft && craft->IsUndeployed() && me->curCmd.what == kCmdCodePickup) {
                if (where == me->curCmd.where) where = nullptr;
                me->ClearCommand();
            }
            // Waiting for the tug the craft holds its heading, so that the tug finds it as it
            // stands.
            const Vector front = me->entity ? me->entity->local.front : Vector{0.0f, 0.0f, 1.0f};
            UnitAi_AimAlong(me, front.x, front.z, 0.0f);
            break;
        }
        default:
            break;
    }
}

GameObject* UnitProcess_NearestPadByRoute(GameObject* unit, int32_t first, int32_t last) {
    TeamRecord* team = unit ? TeamRecord::Get(unit->team) : nullptr;
    if (!team) return nullptr;
    GameObject* found = nullptr;
    float best = 0.0f;
    for (int32_t slot = first; slot <= last; ++slot) {
        GameObject* pad = team->GetSlot(slot);
        if (!pad || !GameObject::FromHandle(pad->GetObjHandle())) continue;
        const float length = UnitAi_PlannedPathLength(unit, pad);
        if (!found || length < best) {
            found = pad;
            best = length;
        }
    }
    return found;
}

void UnitProcess::RepairEnter(bool reload) {
    TeamRecord* team = TeamRecord::Get(me->team);
    const int32_t first = reload ? kSupplyPadFirst : kRepairPadFirst;
    const int32_t last = reload ? kSupplyPadLast : kRepairPadLast;
    GameObject* repairer = nullptr;
    // The team's repairer (the unit that builds kits) serves when it can pay for a kit or is busy
    // building one. A deployed unit then stays where it is and the kit comes to it; an undeployed
    // one, or one with no repairer, drives to what the order names, else to the pad nearest by
    // road.
    if (team && me->curCmd.param <= 0) {
        GameObject* candidate = team->GetSlot(kRepairerSlot);
        if (candidate && (CanAffordKit(candidate, reload) || UnitAi_IsProducing(candidate))) repairer = candidate;
    }
    Craft* craft = AsCraft(me);
    const bool undeployed = !craft || craft->IsUndeployed();
    GameObject* target = GameObject::FromHandle(me->curCmd.who);
    if (!target && !(repairer && !undeployed) && team) target = UnitProcess_NearestPadByRoute(me, first, last);
    if (target) {
        if (craft && !craft->IsUndeployed()) craft->RequestUndeploy();
        whoHandle = target->GetObjHandle();
        nextState = kUStateDefend;
    } else if (repairer) {
        task = new SitSpinTask(me);
        whoHandle = repairer->GetObjHandle();
    } else {
        nextState = kUStateWait;
    }
}

void UnitProcess::RepairExecute(bool reload) {
    if (!task) {
        nextState = kUStateWait;
        return;
    }
    TeamRecord* team = TeamRecord::Get(me->team);
    const int32_t first = reload ? kSupplyPadFirst : kRepairPadFirst;
    const int32_t last = reload ? kSupplyPadLast : kRepairPadLast;
    if (whoHandle) {
        GameObject* who = GameObject::FromHandle(whoHandle);
        if (!who) {
            nextState = kUStateWait;
            return;
        }
        bool inRange = false;
        for (int32_t slot = first; team && slot <= last; ++slot) inRange = inRange || team->GetSlot(slot) == who;
        if (inRange) {
            const float ratio = reload ? me->GetAmmoRatio() : me->GetHealthRatio();
            // At a pad the unit waits there until it is whole (or full).
            if (ratio >= 1.0f) {
                nextState = kUStateWait;
                return;
            }
        } else if (team && team->GetSlot(kRepairerSlot) == who) {
            if (CanAffordKit(who, reload)) {
                // The repairer is sent to this unit with a kit once it is free to take the order.
                if (who->nextCmd.what == kCmdCodeNone) {
                    who->SetCommandObject(reload ? kCmdCodeGetReload : kCmdCodeGetRepair, me);
                    whoHandle = 0;
                }
            } else if (!UnitAi_IsProducing(who)) {
                nextState = kUStateWait;
                return;
            }
        } else if (TaskDone()) {
            nextState = kUStateWait;
            return;
        }
    } else {
        // A kit put down near the unit (by the repairer) is fetched.
        GameObject* kit = AI_FindNearestOfClass(me, Signature(reload ? "AMMO" : "RKIT"), -1, 30.0f);
        if (kit) {
            whoHandle = kit->GetObjHandle();
            DropTask();
            task = new GoGet(me, kit);
        }
    }
    UpdateTask();
}

void UnitProcess::RecycleExecute() {
    if (task && !task->IsDone()) {
        task->Update();
        return;
    }
    GameObject* target = task ? GameObject::FromHandle(task->himHandle) : nullptr;
    if (target && GameObject::FromHandle(target->GetObjHandle())) {
        const float r = std::max(target->radius, target->objClass->sphereRadius);
        // Near enough to be taken in: within 10 m of the drop-off's hull, and at least 40 m either
        // way, so that a unit held off by others round a small drop-off still counts as there.
        const float d = std::max(r + me->radius + 10.0f, 40.0f);
        if (std::fabs(target->pos.x - me->pos.x) < d && std::fabs(target->pos.z - me->pos.z) < d) me->RequestRecycle();
    }
    if (me->curCmd.what == kCmdCodeRecycle) {
        if (where == me->curCmd.where) where = nullptr;
        me->ClearCommand();
    }
    nextState = kUStateWait;
}

void UnitProcess::DebugDump() {
    char a[32], b[32];
    char name[kClassNameSize + 1] = {};
    if (me) me->objClass->GetDefName(name);
    UnitAi_DebugPrint("UnitProcess");
    UnitAi_DebugPrint("id(%s) seqno(%d)", name, me ? static_cast<int>(me->seqNo) : 0);
    UnitAi_DebugPrint("time(%.2f)", static_cast<double>(Clock_GetTime()));
    UnitAi_DebugPrint("state(%s)", StateText(curState, a, sizeof a));
    UnitAi_DebugPrint("saveState(%s)", StateText(saveState, b, sizeof b));
    UnitAi_DebugPrint("priority(%d)", me ? me->curCmd.priority : 0);
    UnitAi_DebugPrint("%s", DeployText(me));
    Craft* craft = AsCraft(me);
    const CraftControls c = craft ? craft->controls : CraftControls{};
    UnitAi_DebugPrint("steer(%+.2f) braccel(%+.2f)", static_cast<double>(c.steering), static_cast<double>(c.throttle));
    UnitAi_DebugPrint("pitch(%+.2f) strafe(%+.2f)", static_cast<double>(c.pitch), static_cast<double>(c.strafe));
    UnitAi_DebugPrint("turbo(%s) jump(%s)", OnOff(c.boost), OnOff(c.jump));
    UnitAi_DebugPrint("team(%d) perceivedTeam(%d)", me ? me->team : 0, me ? me->perceivedTeam : 0);
    char who[32], saved[32];
    UnitAi_DebugPrint("who(%s)", ObjectName(whoHandle, who, sizeof who));
    if (GameObject* target = GameObject::FromHandle(whoHandle); target && me) Svc().debugLine(me->pos, target->pos, 0xffffff);
    UnitAi_DebugPrint("saveWho(%s)", ObjectName(saveWho, saved, sizeof saved));
    if (GameObject* target = GameObject::FromHandle(saveWho); target && me) Svc().debugLine(me->pos, target->pos, 0xffff00);
    if (task) UnitAi_TaskDebugDraw(task);
}

// ---- saving --------------------------------------------------------------------------------

bool UnitProcess::Save(FILE* stream) {
    char className[kClassNameSize] = {};
    if (whatClass) std::memcpy(className, whatClass->defName, kClassNameSize);
    return Field_WriteInt(stream, independence, "independence") && Field_WriteInt(stream, curState, "curState") &&
           Field_WriteInt(stream, nextState, "nextState") && Field_WriteInt(stream, saveState, "saveState") &&
           Field_WriteHex(stream, &saveWho, 4, "saveWho") && Field_WriteFloat(stream, nextEnemyCheck, "nextEnemyCheck") &&
           Field_WritePointer(stream, me, "me") && Field_WritePointer(stream, task, "task") &&
           Field_WriteHex(stream, &whoHandle, 4, "whoHandle") && Field_WritePointer(stream, where, "where") &&
           Field_WriteBool(stream, release, "release") && Field_WriteBool(stream, exact, "exact") &&
           Field_WriteId(stream, className, kClassNameSize, "whatClass") &&
           Field_WriteBool(stream, isInTransition, "isInTransition") &&
           Field_WriteBool(stream, wasInTransition, "wasInTransition") && Field_WriteFloat(stream, waitStart, "waitStart") &&
           Field_WriteBool(stream, waitDeploy, "waitDeploy") && Field_WriteFloat(stream, waitDeployTime, "waitDeployTime") &&
           Field_WriteFloat(stream, timeOut, "timeOut") && AiProcess::Save(stream);
}

bool UnitProcess::Load() {
    char className[kClassNameSize + 1] = {};
    if (!(Field_ReadInt("independence", &independence) && Field_ReadInt("curState", &curState) &&
          Field_ReadInt("nextState", &nextState) && Field_ReadInt("saveState", &saveState) &&
          Field_ReadHex("saveWho", &saveWho, 4) && Field_ReadFloat("nextEnemyCheck", &nextEnemyCheck) &&
          Field_ReadPointerFixup("me", &me, FixupKind::Object, "UnitProcess me") && Field_ReadPointerFixup("task", &task, FixupKind::UnitTask, "UnitProcess task") &&
          Field_ReadHex("whoHandle", &whoHandle, 4) && Field_ReadPointerFixup("where", &where, FixupKind::Path, "UnitProcess where") &&
          Field_ReadBool("release", &release)))
        return false;
    if (release) Field_ClaimOwnership(&where);
    if (Field_Version() > 1035 && !Field_ReadBool("exact", &exact)) return false;
    // A loaded unit never asks for an exact arrival.
    exact = false;
    if (!(Field_ReadId("whatClass", className, kClassNameSize) && Field_ReadBool("isInTransition", &isInTransition) &&
          Field_ReadBool("wasInTransition", &wasInTransition) && Field_ReadFloat("waitStart", &waitStart) &&
          Field_ReadBool("waitDeploy", &waitDeploy) && Field_ReadFloat("waitDeployTime", &waitDeployTime) &&
          Field_ReadFloat("timeOut", &timeOut)))
        return false;
    whatClass = className[0] ? GameObjectClass::Find(className) : nullptr;
    return AiProcess::Load();
}

bool UnitProcess::PostLoad() {
    // A damaged file may name something else as the unit: such a process drives nothing.
    if (!UnitAi_IsListedObject(me)) me = nullptr;
    if (!UnitAi_IsListedObject(fOwner)) fOwner = nullptr;
    // The state's task is a listed unit task that no earlier process of the mission, of any kind,
    // holds.
    task = AiTasks_FindUnitTask(task);
    if (AiProcess_TaskHeldBefore(this, task)) task = nullptr;
    saveWho = Field_ResolveHandle(saveWho);
    whoHandle = Field_ResolveHandle(whoHandle);
    if (me) me->independence = independence;
    return AiProcess::PostLoad();
}

// ---- CraftProcess --------------------------------------------------------------------------

CraftProcess::CraftProcess(AiMission* mission, GameObject* owner) : UnitProcess(mission, owner) { nextEnemyCheck = 0.0f; }

CraftProcess::CraftProcess() { nextEnemyCheck = 0.0f; }

bool CraftProcess::Save(FILE* stream) {
    return Field_WriteBool(stream, isFriend, "isFriend") && Field_WriteFloat(stream, engageRange, "engageRange") &&
           Field_WriteFloat(stream, followRange, "followRange") && Field_WriteFloat(stream, weaponRange, "weaponRange") &&
           Field_WriteFloat(stream, madTime, "madTime") && Field_WriteBool(stream, attackUser, "attackUser") &&
           UnitProcess::Save(stream);
}

bool CraftProcess::Load() {
    return Field_ReadBool("isFriend", &isFriend) && Field_ReadFloat("engageRange", &engageRange) &&
           Field_ReadFloat("followRange", &followRange) && Field_ReadFloat("weaponRange", &weaponRange) &&
           Field_ReadFloat("madTime", &madTime) && Field_ReadBool("attackUser", &attackUser) && UnitProcess::Load();
}

bool CraftProcess::ProcessCommand(int32_t code) {
    if (code == kCmdCodeNone) return false;
    // Following, the unit breaks off for an enemy only within 125 m of the one it follows.
    if (code == kCmdCodeFollow) followRange = 15625.0f;
    if (code == kCmdCodeFormation) {
        // Formation: a follow that never breaks off for enemies.
        followRange = 0.0f;
        UnitProcess_Say(me, 12);
        nextState = kUStateFollow;
        return true;
    }
    return UnitProcess::ProcessCommand(code);
}

void CraftProcess::StateEnter(int32_t state) {
    if (state == kUStateWait) {
        // A unit on the player's side obeys a go order without stopping for enemies; the computer's
        // own units fight what they meet on the way.
        if (GameObject* user = GameObject_GetUser()) isFriend = me->IsAlly(user);
    } else if (state == kUStateUser1) {
        task = new AttackTask(me, GameObject::FromHandle(whoHandle));
        return;
    }
    UnitProcess::StateEnter(state);
}

void CraftProcess::StateExit(int32_t state) {
    if (state == kUStateUser1) {
        DropTask();
        return;
    }
    UnitProcess::StateExit(state);
}

void CraftProcess::StateExecute(int32_t state) {
    if (state == kUStateUser1) {
        if (TaskDone()) nextState = kUStateWait;
        else UpdateTask();
        return;
    }
    UnitProcess::StateExecute(state);
}

GameObject* CraftProcess::FindEnemy(float range2) { return AI_FindNearestEnemyCraftWithin(me, range2); }

bool CraftProcess::KeepTarget(int32_t state) {
    if (!enemy) return false;
    const bool inEngage = UnitAi_Distance2(me, enemy) < engageRange;
    switch (state) {
        case kUStateWait:
        case kUStateDefend:
            return inEngage;
        case kUStateGoto:
            return !isFriend && inEngage;
        // On its way to an ordered target, the unit turns on another enemy only while it is being
        // shot (within madTime of the last hit) and its target is still out of weapon range.
        case kUStateAttack:
            return commandTarget && commandTarget != enemy && UnitAi_Distance2(me, commandTarget) > weaponRange &&
                   Clock_GetTime() - me->enemyShot < madTime;
        case kUStateFollow:
            return commandTarget && UnitAi_Distance2(me, commandTarget) < followRange && inEngage;
        default:
            return false;
    }
}

bool CraftProcess::CheckEnemy() {
    // A unit of independence 0 acts on orders only: it never picks a fight itself.
    if (independence == 0) return false;
    const float now = Clock_GetTime();
    GameObject* forced = UnitAi_RecentSniper(me);
    GameObject* user = GameObject_GetUser();
    int32_t examined;
    uint32_t target;
    enemy = nullptr;
    // In a fight that interrupted another state, the question is whether to go on with it; the
    // state it interrupted is what keeps the target or lets it go.
    if (saveState != kUStateNone) {
        examined = saveState;
        target = saveWho;
        if (curState == kUStateUser1) enemy = FoughtEnemy(user, &attackUser);
    } else {
        examined = curState;
        target = whoHandle;
        bool search = true;
        // A sniper who hit the unit within the last 3 s is answered at once, before any search. A
        // user who attacked it is fought while within engage range, and let go once out of it.
        if (forced) {
            enemy = forced;
            search = false;
        } else if (attackUser && user) {
            enemy = user;
            attackUser = UnitAi_Distance2(me, user) < engageRange;
            search = !attackUser;
            if (!attackUser) enemy = nullptr;
        }
        if (search) {
            if (now < nextEnemyCheck) return false;
            enemy = FindEnemy(engageRange);
            if (!enemy) {
                // The shared table holds values of about -1..1: its size keeps the next search
                // 7 to 10 s away.
                nextEnemyCheck = now + 7.0f + 3.0f * std::fabs(RandomTable_Next());
                return false;
            }
        }
    }
    commandTarget = (examined == kUStateAttack || examined == kUStateFollow) ? GameObject::FromHandle(target) : nullptr;
    const bool armed = me->hardpoints && me->hardpoints->present != 0;
    const bool engage = enemy && armed && (forced ? enemy == forced : KeepTarget(examined));
    if (saveState != kUStateNone) {
        if (engage) return false;
        Resume();
        return true;
    }
    if (!engage) return false;
    Interrupt(kUStateUser1, enemy);
    attackUser = enemy == user;
    return true;
}

void CraftProcess::DebugDump() {
    UnitProcess::DebugDump();
    if (!me) return;
    UnitAi_Services().debugCircle(me->pos, std::sqrt(engageRange), 0xffff00);
    if (curState == kUStateFollow || curState == kUStateAttack) {
        if (commandTarget) UnitAi_Services().debugLine(me->pos, commandTarget->pos, 0xffffff);
        if (enemy) UnitAi_Services().debugLine(me->pos, enemy->pos, 0xffff00);
    }
}
