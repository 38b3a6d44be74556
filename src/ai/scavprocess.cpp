#include "ai/scavprocess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "ai/aipath.h"
#include "ai/aistandins.h"
#include "ai/followtask.h"
#include "ai/orderbrain.h"
#include "ai/pathgrid.h"
#include "ai/rescuetask.h"
#include "ai/scavsteps.h"
#include "ai/taskholders.h"
#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/helpers.h"
#include "core/phasehook.h"
#include "core/registration.h"
#include "core/seams/net.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/scavenger.h"
#include "fun3d/scrap.h"
#include "fun3d/teamrecord.h"
#include "platform/statereset.h"

namespace {

const char* const kProcessStateNames[] = {"START",   "WAIT",   "GOTO",    "FOLLOW",   "RECYCLE",
                                          "REPAIR",  "RESCUE", "RETREAT", "CASH_OUT", "NO_STATE"};
const char* const kTaskStateNames[] = {"START", "LOOKING_FOR_SCRAP", "GOTO_SCRAP", "GOTO_RECYCLER", "GOTO_REPAIR",
                                       "WAIT",  "DONE",              "STUCK",      "NO_STATE"};

// A piece within 6 m is in the scoop's reach. Within 50 m of it the fetch has 30 s left; a piece on
// ground the scavenger cannot enter is scooped from 15 m, the nearest it gets. The scoop takes 5 s.
// The drop-off is near at 40 m at least. On the way back from a drop-off the scavenger goes for
// repair only below half health, at a depot within 150 m, and stays until nearly whole. A scavenger
// with nothing to do looks again every 60 s.
constexpr float kScrapNear = 6.0f;
constexpr float kScrapArm2 = 2500.0f;      // 50 m
constexpr float kScrapForce2 = 225.0f;     // 15 m
constexpr float kScrapRunSeconds = 30.0f;
constexpr float kScoopSeconds = 5.0f;
constexpr float kDropMinimum = 40.0f;
constexpr float kRepairNear = 40.0f;
constexpr float kRepairReach2 = 22500.0f;  // 150 m
constexpr float kRepairNeeded = 0.5f;
constexpr float kRepairEnough = 0.95f;
constexpr float kRecycleWaitCheck = 60.0f;

// The sound flags, one byte per team.
// "No scrap" and "no drop-off" are said once, when the search first comes up empty, and not again
// until something has been found: the player hears the news, not every search.
uint8_t g_scrapFound[kTeamCount] = {1, 1, 1, 1, 1, 1, 1, 1};
uint8_t g_dropFound[kTeamCount] = {1, 1, 1, 1, 1, 1, 1, 1};

bool TeamOk(int32_t team) { return team >= 0 && team < kTeamCount; }

float Now() { return Clock_GetTime(); }

Vector PositionOf(const GameObject* object) { return AI_PositionOf(object); }

float GroundDist2(const GameObject* a, const GameObject* b) {
    return Vec3_GroundDistSq(PositionOf(a), PositionOf(b));
}

Craft* AsCraft(GameObject* object) { return dynamic_cast<Craft*>(object); }

// Deletes the listed task at the address (the gathering task, not a unit task: a unit's task ends
// through UnitAi_EndTask). A task pointer read from a file that failed to load still holds its
// saved id: it is only ever compared as an address, never converted or read.
void DeleteListedTask(const void* address) {
    if (!address) return;
    for (AiTask* listed : AiTasks())
        if (static_cast<const void*>(listed) == address) {
            delete listed;
            return;
        }
}

AiTask* FindListedTask(const void* address) {
    if (!address) return nullptr;
    for (AiTask* listed : AiTasks())
        if (static_cast<const void*>(listed) == address) return listed;
    return nullptr;
}

// The team's scrap store is full (no team record: nothing can be delivered either).
bool StoreFull(int32_t team) {
    const TeamRecord* record = TeamRecord::Get(team);
    return !record || record->GetScrap() >= record->GetMaxScrap();
}

void PlayForUserTeam(const char* sound, int32_t team) {
    if (team == GameObject_GetUserTeam()) UnitAi_PlaySound2D(sound);
}

void Print(const char* line) { UnitAi_Services().debugPrint(line); }

}  // namespace

const char* ScavengerProcess_StateName(int32_t state) {
    return state >= 0 && state <= kScavNoState ? kProcessStateNames[state] : nullptr;
}

const char* RecycleTask_StateName(int32_t state) {
    return state >= 0 && state <= kRecycleNoState ? kTaskStateNames[state] : nullptr;
}

bool Scavenge_ScrapFound(int32_t team) { return TeamOk(team) && g_scrapFound[team]; }
bool Scavenge_DropFound(int32_t team) { return TeamOk(team) && g_dropFound[team]; }

void Scavenge_SetAllFlags() {
    std::fill(std::begin(g_scrapFound), std::end(g_scrapFound), uint8_t{1});
    std::fill(std::begin(g_dropFound), std::end(g_dropFound), uint8_t{1});
}
GV_STATE_RESET(State, Scavenge_SetAllFlags);

namespace {
class RecycleScavengeTasks : public PhaseHook {
public:
    void Startup() override { Scavenge_SetAllFlags(); }
    void PostLoad() override { Scavenge_SetAllFlags(); }
};
}  // namespace

PhaseHook& RecycleScavengeTasks_Member() {
    static RecycleScavengeTasks member;
    return member;
}

void Scavenge_TakeScrap(GameObject* scavenger, GameObject* scrap) {
    // The scoop may have taken it first: a piece goes to the hold once.
    if (!scavenger || !scrap || !GameObject::FromHandle(scrap->GetObjHandle())) return;
    if (Scavenger* scav = Scavenger_From(scavenger)) scav->AddScrap(scrap->objClass->scrapValue);
    if (!Seam_Net().isNetworkGame()) {
        scrap->TearDown();
        return;
    }
    if (scavenger->IsRemote()) return;
    // A piece another machine owns is marked dead here and its owner told; that machine removes it.
    if (scrap->IsRemote()) {
        scrap->entity->flags |= kEntityDead;
        Seam_Net().sendRemoved(scrap);
    } else {
        scrap->TearDown();
    }
}

// ---- ScavengerProcess -------------------------------------------------------------------------

ScavengerProcess::~ScavengerProcess() {
    LeavePlanner();
    DeleteTasks();
    Linklist_Clear(&escorts);
}

void ScavengerProcess::DeleteTasks() {
    UnitAi_EndTask(task);
    DeleteListedTask(recycleTask);
    recycleTask = nullptr;
}

void ScavengerProcess::JoinPlanner() {
    // The strategic planner plays the computer's teams of a single-player game only.
    if (joined_ || Seam_Net().isNetworkGame()) return;
    Linklist_Clear(&escorts);
    joined_ = true;
    Ai_StandIns().plannerScavengerJoin(this, team, craft);
}

void ScavengerProcess::LeavePlanner() {
    if (!joined_) return;
    joined_ = false;
    Linklist_Clear(&escorts);
    Ai_StandIns().plannerScavengerLeave(this, team);
}

void ScavengerProcess::Attach(AiMission* mission, GameObject* owner) {
    AiProcess::Attach(mission, owner);
    curState = kScavStart;
    nextState = kScavStart;
    DeleteTasks();
    craft = owner;
    lastScrap.y = -1.0f;
    recycle = true;
    team = owner ? owner->team : 0;
    JoinPlanner();
}

void ScavengerProcess::RefreshEscorts() {
    // Escorts are the planner's, for the computer's scavengers; one that stopped following this
    // scavenger is no longer its escort.
    if (team == 1 || Seam_Net().isNetworkGame() || !craft) return;
    const uint32_t me = craft->GetObjHandle();
    for (LinklistCell* cell = escorts.head; cell;) {
        LinklistCell* next = cell->next;  // the cell may go
        GameObject* escort = GameObject::FromHandle(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell->data)));
        const bool current = escort && escort->curCmd.what == kCmdCodeFollow && escort->curCmd.who == me;
        const bool pending = escort && escort->nextCmd.what == kCmdCodeFollow && escort->nextCmd.who == me;
        if (!current && !pending) Linklist_RemoveCell(&escorts, cell);
        cell = next;
    }
    Ai_StandIns().plannerScavengerEscorts(this);
}

void ScavengerProcess::AddEscort(uint32_t handle) {
    Linklist_AddTail(&escorts, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
}

Vector ScavengerProcess::ScrapTarget() {
    auto* gathering = dynamic_cast<RecycleTask*>(recycleTask);
    if (curState == kScavRecycle && gathering) lastScrap = gathering->lastScrap;
    else lastScrap.y = -1.0f;
    return lastScrap;
}

void ScavengerProcess::Execute() {
    if (!craft) return;
    RefreshEscorts();
    Frame(kScavNoState);
}

bool ScavengerProcess::CheckCommand(int32_t code) {
    switch (code) {
        case kCmdCodeNone:
            return false;
        case kCmdCodeSelect: {
            int32_t say = -1;
            if (curState == kScavGoto) {
                say = 1;
            } else if (curState == kScavRecycle && recycleTask) {
                const int32_t at = static_cast<RecycleTask*>(recycleTask)->curState;
                say = at == kRecycleGotoScrap ? 4 : at == kRecycleGotoRecycler ? 5 : 9;
            } else {
                say = 9;
            }
            UnitProcess_Say(craft, say);
            craft->AcceptCommand();
            return false;
        }
        default:
            return OrderBrain_Answer(craft, code,
                                     {{kCmdCodeStop, 21, kScavWait},
                                      {kCmdCodeGo, 10, kScavGoto},
                                      {kCmdCodePickup, 10, kScavGoto},
                                      {kCmdCodeFollow, 12, kScavFollow},
                                      {kCmdCodeGetRepair, 15, kScavRepair},
                                      {kCmdCodeRescue, 17, kScavRescue},
                                      {kCmdCodeRecycle, 18, kScavCashOut},
                                      {kCmdCodeScavenge, 10, kScavRecycle}},
                                     curState, &nextState);
    }
}

void ScavengerProcess::TakeCommand() {
    switch (nextState) {
        case kScavGoto: {
            // The drive heads for the route's last point; an order without a route has nowhere
            // to go and the scavenger waits.
            const AiPath* route = craft->curCmd.where;
            bool listed = false;
            for (const AiPath* path : AiPaths()) listed = listed || path == route;
            if (!route || !listed || route->points.empty()) {
                nextState = kScavWait;
                recycle = false;
                break;
            }
            const Vector2D last = route->points.back();
            where = Vector{last.x, -1.0f, last.z};
            recycle = GameObject::FromHandle(craft->curCmd.who) != nullptr;
            break;
        }
        case kScavFollow:
        case kScavRescue:
            whoHandle = craft->curCmd.who;
            break;
        default:
            break;
    }
}

GameObject* ScavengerProcess::HomeObject() const {
    TeamRecord* record = craft ? TeamRecord::Get(craft->team) : nullptr;
    if (!record) return nullptr;
    // Home is where the team's guns are: a producer, else a turret tank (slots 15-24), else a
    // walker (slots 5-14).
    for (int32_t slot = 1; slot <= 3; ++slot)
        if (GameObject* home = record->GetSlot(slot)) return home;
    const int32_t first = record->FindUsedSlot(15, 24);
    if (first >= 0) return record->GetSlot(first);
    const int32_t second = record->FindUsedSlot(5, 14);
    return second >= 0 ? record->GetSlot(second) : nullptr;
}

void ScavengerProcess::Enter(int32_t state) {
    GameObject* who = GameObject::FromHandle(whoHandle);
    ScavStepFields fields{craft, &whoHandle, &task};
    switch (state) {
        case kScavStart:
            // A scavenger still falling (dropped in, or thrown) coasts down before it does
            // anything.
            if (craft->euler.velocity.y > kScavFallSpeed) {
                task = new CoastTask(craft);
                curState = kScavWait;
                waitTime = Now() + kScavWaitSeconds;
            } else {
                recycleTask = new RecycleTask(craft);
                curState = kScavRecycle;
                waitTime = Now() + kScavRecycleCalm;
            }
            break;
        case kScavWait:
            task = new SitTask(craft);
            // The end of a drive to a point without a target stays until ordered.
            if (waitTime < kScavStayUntilOrdered) waitTime = Now() + kScavWaitSeconds;
            break;
        case kScavGoto: {
            if (where.y == -1.0f) {
                const AiPath* route = craft->curCmd.where;
                bool listed = false;
                for (const AiPath* path : AiPaths()) listed = listed || path == route;
                if (listed) task = new GotoTask(craft, craft->curCmd.where, false);
            } else {
                task = new GotoTask(craft, where);
            }
            break;
        }
        case kScavFollow:
            if (who) task = new FollowTask(craft, who);
            break;
        case kScavRescue:
            if (who) task = new RescueTask(craft, who);
            break;
        case kScavRecycle:
            waitTime = Now() + kScavRecycleCalm;
            recycleTask = new RecycleTask(craft);
            break;
        case kScavRepair:
            if (!ScavSteps_RepairEnter(fields)) nextState = kScavWait;
            break;
        case kScavRetreat: {
            GameObject* home = HomeObject();
            if (!home) {
                nextState = kScavWait;
                break;
            }
            where = PositionOf(home);
            task = new GotoTask(craft, where);
            break;
        }
        case kScavCashOut:
            ScavSteps_CashOutEnter(fields);
            break;
        default:
            break;
    }
}

void ScavengerProcess::Leave(int32_t state) {
    DeleteTasks();
    // The stay-until-ordered deadline lasts only as long as the WAIT it was set for.
    if (state == kScavWait) waitTime = 0.0f;
    if (craft) craft->ClearCommand();
}

void ScavengerProcess::Step(int32_t state) {
    auto taskDone = [this] { return task && task->IsDone(); };
    ScavStepFields fields{craft, &whoHandle, &task};
    const float now = Now();
    switch (state) {
        case kScavWait:
            if (now > waitTime) nextState = kScavRecycle;
            break;
        case kScavGoto:
            if (!task || taskDone()) {
                // Sent toward a target (scrap), it starts gathering there; sent to a bare point, it
                // stays until ordered.
                if (recycle) {
                    nextState = kScavRecycle;
                } else {
                    nextState = kScavWait;
                    waitTime = kScavStayUntilOrdered;
                }
                recycle = false;
                return;
            }
            break;
        case kScavRecycle: {
            if (!recycleTask || recycleTask->IsDone()) {
                nextState = kScavWait;
                return;
            }
            // Past the first calm seconds of gathering, a scavenger hit within the last 5 s and far
            // from home runs home to the team's guns: it has none to answer with. The calm keeps
            // one just back from a retreat from fleeing again from the same hit.
            if (now > waitTime) {
                const float lastHit = std::max(craft->enemyShot, craft->friendShot);
                GameObject* home = HomeObject();
                if (now - lastHit < kScavHitRecent && home && GroundDist2(craft, home) > kScavHomeNear2) {
                    nextState = kScavRetreat;
                    return;
                }
            }
            static_cast<RecycleTask*>(recycleTask)->Update();
            return;
        }
        case kScavRetreat:
            if (!task || taskDone() || Vec3_GroundDistSq(PositionOf(craft), where) < kScavArrive2) {
                nextState = kScavWait;
                return;
            }
            break;
        case kScavCashOut:
            if (!ScavSteps_CashOutStep(fields)) nextState = kScavWait;
            return;
        case kScavRepair:
            if (!ScavSteps_RepairStep(fields)) nextState = kScavWait;
            return;
        case kScavFollow:
        case kScavRescue:
            if (!task || taskDone()) {
                nextState = kScavWait;
                return;
            }
            break;
        default:
            break;
    }
    if (task && !task->IsDone()) task->Update();
}

void ScavengerProcess::DebugDump() {
    char line[160];
    char name[kClassNameSize + 1] = {};
    if (craft) craft->objClass->GetDefName(name);
    Print("ScavengerProcess");
    std::snprintf(line, sizeof line, "id(%s) seqno(%d)", name, craft ? static_cast<int>(craft->seqNo) : 0);
    Print(line);
    const char* stateName = ScavengerProcess_StateName(curState);
    std::snprintf(line, sizeof line, "state(%s)", stateName ? stateName : "?");
    Print(line);
    if (Craft* body = AsCraft(craft)) {
        const CraftControls& c = body->controls;
        std::snprintf(line, sizeof line, "steer(%+.2f) braccel(%+.2f)", static_cast<double>(c.steering),
                      static_cast<double>(c.throttle));
        Print(line);
    }
    if (curState == kScavWait) {
        std::snprintf(line, sizeof line, "wait_time(%.2f) Get_Time(%.2f)", static_cast<double>(waitTime),
                      static_cast<double>(Now()));
        Print(line);
    }
    if (craft) UnitAi_Services().debugCircle(PositionOf(craft), craft->radius, 0xFFFFFFu);
    if (task) task->DebugDraw();
    if (auto* gathering = dynamic_cast<RecycleTask*>(recycleTask)) gathering->DebugDraw();
}

bool ScavengerProcess::Save(FILE* stream) {
    const uint8_t again = recycle ? 1 : 0;
    const void* current = task ? static_cast<const void*>(task) : static_cast<const void*>(recycleTask);
    return Field_WriteFloat(stream, oldHealth, "oldhealth") && Field_WriteInt(stream, curState, "curState") &&
           Field_WriteInt(stream, nextState, "nextState") && Field_WriteHex(stream, &whoHandle, 4, "whoHandle") &&
           Field_WritePointer(stream, craft, "craft") && Field_WriteVector(stream, &where, sizeof where, "where") &&
           Field_WriteVector(stream, &lastScrap, sizeof lastScrap, "lastScrap") &&
           Field_WriteFloat(stream, waitTime, "wait_time") && Field_WriteBool(stream, &again, 1, "recycle") &&
           Field_WriteInt(stream, team, "team") && Field_WritePointer(stream, current, "task") &&
           AiProcess::Save(stream);
}

bool ScavengerProcess::Load() {
    uint8_t again = 0;
    task = nullptr;
    recycleTask = nullptr;
    const bool ok = Field_ReadFloat("oldhealth", &oldHealth) && Field_ReadInt("curState", &curState) &&
                    Field_ReadInt("nextState", &nextState) && Field_ReadHex("whoHandle", &whoHandle, 4) &&
                    Field_ReadPointerFixup("craft", &craft, FixupKind::Object, "ScavengerProcess craft") &&
                    Field_ReadVector("where", &where, sizeof where) &&
                    Field_ReadVector("lastScrap", &lastScrap, sizeof lastScrap) &&
                    Field_ReadFloat("wait_time", &waitTime) && Field_ReadBool("recycle", &again, 1) &&
                    Field_ReadInt("team", &team) && Field_ReadPointerFixup("task", &recycleTask, FixupKind::Task, "ScavengerProcess task") &&
                    AiProcess::Load();
    recycle = again != 0;
    // The task is sorted out once every task exists (a unit task or the gathering task): until
    // then the gathering slot, which holds either kind, keeps it.
    return ok;
}

bool ScavengerProcess::PostLoad() {
    // A damaged file may name anything: only a listed object drives, only a listed task runs.
    if (!UnitAi_IsListedObject(craft)) craft = nullptr;
    void* saved = recycleTask;
    task = nullptr;
    recycleTask = nullptr;
    // A task an earlier process of any kind holds stays with that one: both would delete it.
    if (AiTask* listed = FindListedTask(saved); listed && !AiProcess_TaskHeldBefore(this, listed)) {
        if (auto* unit = dynamic_cast<UnitTask*>(listed)) task = unit;
        else if (auto* gathering = dynamic_cast<RecycleTask*>(listed); gathering && gathering->me == craft)
            recycleTask = gathering;
    }
    if (curState < 0 || curState >= kScavNoState) curState = kScavWait;
    if (nextState < 0 || nextState > kScavNoState) nextState = kScavWait;
    if (!std::isfinite(waitTime)) waitTime = 0.0f;
    whoHandle = Field_ResolveHandle(whoHandle);
    if (craft && TeamOk(craft->team)) team = craft->team;
    JoinPlanner();
    // Restored from a file, a gathering scavenger starts its calm again, as on entering the state.
    if (curState == kScavRecycle) waitTime = Now() + kScavRecycleCalm;
    return AiProcess::PostLoad();
}

// ---- RecycleTask -----------------------------------------------------------------------------

RecycleTask::RecycleTask(GameObject* scavenger) : AiTask(scavenger), me(scavenger) {
    ChooseSounds();
    nextStuck = Now() + 5.0f;
    if (me) lastStuck = PositionOf(me);
}

RecycleTask::~RecycleTask() {
    if (curState == kRecycleGotoScrap) ReleaseClaim();
    UnitAi_EndTask(subtask);
}

const FactoryReg* RecycleTask::GetFactory() const { return UnitTask_FactoryEntry("RecycleTask"); }

void RecycleTask::ChooseSounds() {
    const bool soviet = me && me->objClass && me->objClass->side == kSideSoviet;
    noScrapSound = soviet ? "svscavh.wav" : "avscavh.wav";
    noDropSound = soviet ? "svscavi.wav" : "avscavi.wav";
}

void RecycleTask::ReleaseClaim() {
    // A task torn down after a failed load may still hold its saved id for the scavenger.
    if (!UnitAi_IsListedObject(me) || !TeamOk(me->team)) return;
    if (auto* piece = dynamic_cast<Scrap*>(GameObject::FromHandleRaw(scrapHandle)))
        piece->claimMask = static_cast<uint8_t>(piece->claimMask & ~(1u << me->team));
}

void RecycleTask::Update() {
    if (!me) return;
    if (reclaim_) {
        reclaim_ = false;
        if (curState == kRecycleGotoScrap && TeamOk(me->team))
            if (auto* piece = dynamic_cast<Scrap*>(GameObject::FromHandle(scrapHandle)))
                piece->claimMask = static_cast<uint8_t>(piece->claimMask | (1u << me->team));
    }
    bool entered = false;
    if (nextState != kRecycleNoState) {
        Leave(curState);
        curState = nextState;
        nextState = kRecycleNoState;
        Enter(curState);
        entered = true;
    }
    if (entered && nextState != kRecycleNoState) return;
    Step(curState);
}

void RecycleTask::Enter(int32_t state) {
    Scavenger* scav = Scavenger_From(me);
    const int32_t held = scav ? scav->scrapHeld : 0;
    const int32_t capacity = scav ? scav->scrapCapacity : 0;
    switch (state) {
        case kRecycleStart:
            nextState = kRecycleLookingForScrap;
            break;
        case kRecycleLookingForScrap:
            nextStuck = Now() + 5.0f;
            lastStuck = PositionOf(me);
            if (held >= capacity) {
                nextState = kRecycleGotoRecycler;
                return;
            }
            // The team can store nothing more: gathering would fill a hold that cannot be emptied.
            if (held < 1 && StoreFull(me->team)) {
                nextState = kRecycleDone;
                return;
            }
            // No route leads from ground nobody may cross: it gets off it first.
            if (PathMap_IsImpassableAt(lastStuck.x, lastStuck.z)) {
                nextState = kRecycleStuck;
                return;
            }
            SearchScrap();
            break;
        case kRecycleGotoScrap: {
            GameObject* piece = GameObject::FromHandle(scrapHandle);
            if (!piece) {
                nextState = kRecycleLookingForScrap;
                return;
            }
            subtask = new ScavGotoScrap(me, piece);
            break;
        }
        case kRecycleGotoRecycler: {
            // The store is full: the load stays in the hold until there is room.
            if (StoreFull(me->team)) {
                nextState = kRecycleDone;
                return;
            }
            GameObject* drop = AiUtil_FindDropOff(me);
            if (drop) {
                if (TeamOk(me->team)) g_dropFound[me->team] = 1;
                dropHandle = drop->GetObjHandle();
                lastRecyclerPos = PositionOf(drop);
                subtask = new ScavGotoDrop(me, drop);
            } else {
                if (Scavenge_DropFound(me->team)) {
                    PlayForUserTeam(noDropSound, me->team);
                    g_dropFound[me->team] = 0;
                }
                nextState = kRecycleDone;
            }
            break;
        }
        case kRecycleGotoRepair: {
            if (me->healthRatio > kRepairNeeded) {
                nextState = kRecycleLookingForScrap;
                return;
            }
            GameObject* depot = AI_FindNearestOfClass(me, Signature("RDEP"), -1, kRepairReach2);
            if (depot && !me->IsEnemy(depot)) {
                where = PositionOf(depot);
                subtask = new ScavGotoRepair(me, depot);
            } else {
                nextState = kRecycleLookingForScrap;
            }
            break;
        }
        case kRecycleWait:
            nextCheck = Now() + kRecycleWaitCheck;
            break;
        case kRecycleStuck:
            stuckState = 0;
            break;
        default:
            break;
    }
}

void RecycleTask::Leave(int32_t state) {
    if (state == kRecycleGotoScrap) ReleaseClaim();
    if (state == kRecycleStuck) {
        nextStuck = Now() + 5.0f;
        lastStuck = PositionOf(me);
    }
    UnitAi_EndTask(subtask);
}

void RecycleTask::Step(int32_t state) {
    Scavenger* scav = Scavenger_From(me);
    const bool full = scav && scav->scrapHeld >= scav->scrapCapacity;
    switch (state) {
        case kRecycleGotoScrap:
            if (subtask && !subtask->IsDone()) subtask->Update();
            else nextState = full ? kRecycleGotoRecycler : kRecycleLookingForScrap;
            break;
        case kRecycleGotoRecycler:
            // The drop-off is gone: look for another. Unloaded, the scavenger passes by a repair
            // depot if it needs one before gathering again.
            if (!GameObject::FromHandle(dropHandle)) nextState = kRecycleGotoRecycler;
            else if (!subtask || subtask->IsDone()) nextState = kRecycleGotoRepair;
            else subtask->Update();
            break;
        case kRecycleGotoRepair:
            if (!subtask || subtask->IsDone()) nextState = kRecycleLookingForScrap;
            else subtask->Update();
            break;
        case kRecycleWait: {
            if (AiUtil_FindDropOff(me) && full) nextState = kRecycleGotoRecycler;
            else if (Now() > nextCheck) nextState = kRecycleLookingForScrap;
            if (Craft* body = AsCraft(me)) {
                body->controls.steering = body->controls.throttle = 0.0f;
                body->controls.boost = 0;
            }
            break;
        }
        case kRecycleStuck:
            Escape();
            break;
        default:
            break;
    }
}

void RecycleTask::SearchScrap() {
    const int32_t team = me->team;
    const uint32_t bit = TeamOk(team) ? 1u << team : 0u;
    const Vector at = PositionOf(me);
    // Each pass takes the nearest piece not yet tried; the tests that skip a piece do not change
    // during the search, so a heap of the candidates by distance yields every pass's choice in
    // turn, and the search costs one walk over the list besides its plans. Equally near pieces
    // go in list order, as a pass over the list would find them.
    struct Candidate {
        float distance;
        uint32_t order;
        Scrap* piece;
    };
    const auto farther = [](const Candidate& a, const Candidate& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.order > b.order;
    };
    std::vector<Candidate> heap;
    heap.reserve(ScrapList().size());
    uint32_t order = 0;
    for (Scrap* piece : ScrapList()) {
        piece->tried = 0;
        ++order;
        if (!piece->entity || (piece->entity->flags & kEntityDead)) continue;
        // Only pieces the team has seen, and none a team-mate has already claimed: two scavengers
        // never race for one piece.
        if (!(piece->seen & bit) || (piece->claimMask & bit)) continue;
        const DVector& p = piece->entity->local.posit;
        const float dx = static_cast<float>(p.x) - at.x, dy = static_cast<float>(p.y) - at.y,
                    dz = static_cast<float>(p.z) - at.z;
        heap.push_back({dx * dx + dy * dy + dz * dz, order, piece});
    }
    std::make_heap(heap.begin(), heap.end(), farther);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), farther);
        Scrap* best = heap.back().piece;
        heap.pop_back();
        const Vector goal = PositionOf(best);
        // Ground the scavenger may not enter is skipped without a plan.
        if (!PathGrid_CellAllowed(goal.x, goal.z, 0)) continue;
        AiPath* route = UnitTask_PlanRoute(me, goal);
        const bool failed = !route || route->pathType == kPathTypeStraight;
        AiPath_DeleteUnnamed(route);
        // A straight-line plan means no route reaches the piece.
        if (failed) {
            best->tried = 1;
            continue;
        }
        best->claimMask = static_cast<uint8_t>(best->claimMask | bit);
        if (TeamOk(team)) g_scrapFound[team] = 1;
        lastScrap = goal;
        scrapHandle = best->GetObjHandle();
        nextState = kRecycleGotoScrap;
        return;
    }
    if (Scavenge_ScrapFound(team)) {
        PlayForUserTeam(noScrapSound, team);
        g_scrapFound[team] = 0;
    }
    Scavenger* scav = Scavenger_From(me);
    // Nothing left to fetch: what is in the hold is still worth delivering.
    nextState = scav && scav->scrapHeld > 0 ? kRecycleGotoRecycler : kRecycleDone;
}

void RecycleTask::Escape() {
    Craft* body = AsCraft(me);
    if (!body) {
        nextState = kRecycleStart;
        return;
    }
    CraftControls& c = body->controls;
    const Vector at = PositionOf(me);
    const Vector normal = UnitTask_FloorNormal(at);
    const Matrix& m = me->entity->local;
    c.pitch = std::clamp(-Vec3_Dot(m.front, normal), -1.0f, 1.0f);
    const bool flat = normal.y > 0.7f;
    const bool impassable = PathMap_IsImpassableAt(at.x, at.z) != 0;
    switch (UnitTask_EscapeStep(c, me, m, at, flat, impassable, Now(), &stuckState, &nextStuck)) {
        case EscapeStep::kDone:
            nextState = kRecycleStart;
            break;
        case EscapeStep::kDownhill:
            // The scavenger's body takes the slope's heading at once.
            body->SetHeading(normal.x, normal.z);
            c.boost = 0;
            // Thrust only once it points down the slope, or it would drive across it.
            c.throttle = std::fabs(c.steering) < 0.25f ? 1.0f : 0.0f;
            break;
        case EscapeStep::kGoing:
            break;
    }
}

void RecycleTask::DebugDraw() {
    char line[128];
    const char* cur = RecycleTask_StateName(curState);
    const char* next = RecycleTask_StateName(nextState);
    std::snprintf(line, sizeof line, "RecycleTask: curState(%s)", cur ? cur : "?");
    Print(line);
    std::snprintf(line, sizeof line, "RecycleTask: nextState(%s)", next ? next : "?");
    Print(line);
    if (curState == kRecycleGotoScrap)
        if (GameObject* piece = GameObject::FromHandle(scrapHandle)) {
            std::snprintf(line, sizeof line, "scrap dist(%f)", static_cast<double>(std::sqrt(GroundDist2(me, piece))));
            Print(line);
        }
    if (subtask) subtask->DebugDraw();
}

bool RecycleTask::Save(FILE* stream) {
    return Field_WritePointer(stream, me, "me") && Field_WritePointer(stream, subtask, "subtask") &&
           Field_WriteVector(stream, &lastScrap, sizeof lastScrap, "lastScrap") &&
           Field_WriteHex(stream, &scrapHandle, 4, "scrapHandle") && Field_WriteHex(stream, &dropHandle, 4, "dropHandle") &&
           Field_WriteInt(stream, curState, "curState") && Field_WriteInt(stream, nextState, "nextState") &&
           Field_WriteVector(stream, &where, sizeof where, "where") && Field_WriteFloat(stream, nextCheck, "nextCheck") &&
           Field_WriteVector(stream, &lastRecyclerPos, sizeof lastRecyclerPos, "lastRecyclerPos") &&
           Field_WriteFloat(stream, nextStuck, "nextStuck") &&
           Field_WriteVector(stream, &lastStuck, sizeof lastStuck, "lastStuck") &&
           Field_WriteInt(stream, stuckState, "stuckState") && AiTask::Save(stream);
}

bool RecycleTask::Load() {
    me = nullptr;
    subtask = nullptr;
    const bool ok = Field_ReadPointerFixup("me", &me, FixupKind::Object, "RecycleTask me") && Field_ReadPointerFixup("subtask", &subtask, FixupKind::UnitTask, "RecycleTask subtask") &&
                    Field_ReadVector("lastScrap", &lastScrap, sizeof lastScrap) &&
                    Field_ReadHex("scrapHandle", &scrapHandle, 4) && Field_ReadHex("dropHandle", &dropHandle, 4) &&
                    Field_ReadInt("curState", &curState) && Field_ReadInt("nextState", &nextState) &&
                    Field_ReadVector("where", &where, sizeof where) && Field_ReadFloat("nextCheck", &nextCheck) &&
                    Field_ReadVector("lastRecyclerPos", &lastRecyclerPos, sizeof lastRecyclerPos) &&
                    Field_ReadFloat("nextStuck", &nextStuck) && Field_ReadVector("lastStuck", &lastStuck, sizeof lastStuck) &&
                    Field_ReadInt("stuckState", &stuckState) && AiTask::Load();
    if (!ok) return false;
    return curState >= kRecycleStart && curState < kRecycleNoState && nextState >= kRecycleStart &&
           nextState <= kRecycleNoState && stuckState >= 0 && stuckState <= 10;
}

bool RecycleTask::PostLoad() {
    if (!UnitAi_IsListedObject(me)) me = nullptr;
    owner = me;
    subtask = AiTasks_FindUnitTask(subtask);
    if (AiTask_HeldElsewhere(this, subtask)) subtask = nullptr;
    scrapHandle = Field_ResolveHandle(scrapHandle);
    dropHandle = Field_ResolveHandle(dropHandle);
    ChooseSounds();
    // The claims are not kept in the file: the fetcher claims its piece again.
    reclaim_ = curState == kRecycleGotoScrap;
    if (reclaim_ && me && TeamOk(me->team))
        if (auto* piece = dynamic_cast<Scrap*>(GameObject::FromHandle(scrapHandle)))
            piece->claimMask = static_cast<uint8_t>(piece->claimMask | (1u << me->team));
    return AiTask::PostLoad();
}

// ---- the go-near tasks -----------------------------------------------------------------------

ScavGotoScrap::ScavGotoScrap(GameObject* scavenger, GameObject* scrap) : GoNear(scavenger, scrap, kScrapNear) {
    switchDist = 5.0f;
    steerFactor = 1.0f;
}

const FactoryReg* ScavGotoScrap::GetFactory() const { return UnitTask_FactoryEntry("ScavGotoScrap"); }

bool ScavGotoScrap::Save(FILE* stream) {
    return Field_WriteBool(stream, armed, "armed") && Field_WriteFloat(stream, deadline, "deadline") &&
           GoNear::Save(stream);
}

bool ScavGotoScrap::Load() {
    return Field_ReadBool("armed", &armed) && Field_ReadFloat("deadline", &deadline) && GoNear::Load();
}

bool ScavGotoScrap::Refresh() {
    him = GameObject::FromHandle(himHandle);
    if (!him) {
        nextState = kTaskDone;
        return false;
    }
    const Vector piece = AI_PositionOf(him);
    const float d2 = Vec3_GroundDistSq(UnitPosition(), piece);
    const float now = Now();
    if (!armed && d2 < kScrapArm2) {
        armed = true;
        deadline = now + kScrapRunSeconds;
    }
    if (armed && ((d2 < kScrapForce2 && PathMap_IsImpassableAt(piece.x, piece.z)) || now > deadline)) {
        lastDistSq = d2;
        wasNear = true;
        nearTime = 0.0f;
        return OnNear();
    }
    return GoNear::Refresh();
}

bool ScavGotoScrap::OnNear() {
    // After the scoop's 5 s the piece is taken, whether or not the scoop got to it.
    if (Now() - nearTime > kScoopSeconds) {
        Scavenge_TakeScrap(me, him);
        nextState = kTaskDone;
        return false;
    }
    // The scoop takes its command target: the piece becomes it.
    me->SetTarget(him);
    me->curCmd.who = himHandle;
    // The scoop works deployed; the scavenger edges onto the piece while it unfolds.
    if (Craft* body = AsCraft(me); body && !body->IsDeployed()) body->RequestDeploy();
    const Vector at = UnitPosition(), there = AI_PositionOf(him);
    Vector dir{there.x - at.x, 0.0f, there.z - at.z};
    const float length = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    if (length > 0.0f) dir = Vector{dir.x / length, 0.0f, dir.z / length};
    TurnToWorld(dir);
    DriveToward(Vector{5.0f * dir.x, 0.0f, 5.0f * dir.z});
    return false;
}

namespace {
float DropNear(GameObject* scavenger, GameObject* drop) {
    if (!scavenger || !drop) return kDropMinimum;
    // Within 10 m of the drop-off's hull, and at least 40 m: a big drop-off is reached at its edge,
    // and a small one in a crowd still counts.
    return std::max({drop->radius, drop->objClass->sphereRadius + scavenger->radius + 10.0f, kDropMinimum});
}
}  // namespace

ScavGotoDrop::ScavGotoDrop(GameObject* scavenger, GameObject* drop)
    : GoNear(scavenger, drop, DropNear(scavenger, drop)) {}

const FactoryReg* ScavGotoDrop::GetFactory() const { return UnitTask_FactoryEntry("ScavGotoDrop"); }

bool ScavGotoDrop::OnNear() {
    nextState = kTaskDone;
    if (him->objClass->signature == Signature("RCYC")) {
        Craft* recycler = AsCraft(him);
        // A recycler on the move has no intake open: the load stays aboard.
        if (!recycler || !recycler->IsDeployed()) return false;
    }
    Scavenger* scav = Scavenger_From(me);
    TeamRecord* record = TeamRecord::Get(me->team);
    if (!scav || !record || record->GetScrap() >= record->GetMaxScrap()) return false;
    const int32_t amount = scav->scrapHeld;
    scav->RemoveScrap(amount);
    record->AddScrap(Seam_Net().isNetworkGame() ? 2 * amount : amount);
    return false;
}

ScavGotoRepair::ScavGotoRepair(GameObject* scavenger, GameObject* depot) : GoNear(scavenger, depot, kRepairNear) {}

const FactoryReg* ScavGotoRepair::GetFactory() const { return UnitTask_FactoryEntry("ScavGotoRepair"); }

bool ScavGotoRepair::OnNear() {
    // Near the depot the scavenger holds still while it is mended, until nearly whole.
    if (me->healthRatio >= kRepairEnough) {
        nextState = kTaskDone;
        return false;
    }
    Brake();
    return false;
}

void Ai_InstallScavengerProcesses() {
    Registration_SetCreate("ScavengerFriend", []() -> sObject* { return new ScavengerProcess("ScavengerFriend"); });
    Registration_SetCreate("ScavengerEnemy", []() -> sObject* { return new ScavengerProcess("ScavengerEnemy"); });
    Registration_SetCreate("RecycleTask", []() -> sObject* { return new RecycleTask; });
    Registration_SetCreate("ScavGotoScrap", []() -> sObject* { return new ScavGotoScrap; });
    Registration_SetCreate("ScavGotoDrop", []() -> sObject* { return new ScavGotoDrop; });
    Registration_SetCreate("ScavGotoRepair", []() -> sObject* { return new ScavGotoRepair; });
}
