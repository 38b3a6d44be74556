#include "ai/producerprocess.h"

#include <cstring>

#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/followtask.h"
#include "ai/gototask.h"
#include "ai/taskholders.h"
#include "ai/tugprocess.h"
#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "ai/unittask.h"
#include "ai/worldqueries.h"
#include "Terrain/terrheight.h"
#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "core/fixup.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/producer.h"

namespace {

const char* const kRecyclerStateNames[kProducerStateCount] = {"START", "PICKUP", "DEPLOY",  "WAIT",       "GOTO",
                                                              "FOLLOW", "BUILD", "RECYCLE", "GOTO_GEYSER"};
const char* const kArmoryStateNames[kProducerStateCount] = {"START", "PICKUP", "DEPLOY",  "WAIT",       "GOTO",
                                                            "FOLLOW", "LAUNCH", "RECYCLE", "GOTO_GEYSER"};

constexpr uint32_t kSigGeyser = Signature("GEIZ");

// Voice replies by message index.
constexpr int32_t kSayReady = 0;
constexpr int32_t kSayMoving = 1;
constexpr int32_t kSayBuildOrder = 3;
constexpr int32_t kSayBusy = 7;
constexpr int32_t kSayNotReady = 8;
constexpr int32_t kSayGo = 10;
constexpr int32_t kSayFollow = 12;
constexpr int32_t kSayBuilding = 16;
constexpr int32_t kSayBuilt = 17;
constexpr int32_t kSayReloadPod = 16;
constexpr int32_t kSayWeaponPod = 17;
constexpr int32_t kSayRecycle = 18;
constexpr int32_t kSayCamera = 19;
constexpr int32_t kSayBomb = 20;
constexpr int32_t kSayStop = 21;
constexpr int32_t kSayRepairPod = 24;

UnitAiServices& Svc() { return UnitAi_Services(); }
Craft* AsCraft(GameObject* object) { return dynamic_cast<Craft*>(object); }

bool IsDeployed(GameObject* object) {
    Craft* craft = AsCraft(object);
    return craft && craft->IsDeployed();
}
bool IsUndeployed(GameObject* object) {
    Craft* craft = AsCraft(object);
    return craft && craft->IsUndeployed();
}
void Deploy(GameObject* object) {
    if (Craft* craft = AsCraft(object)) craft->RequestDeploy();
}
void Undeploy(GameObject* object) {
    if (Craft* craft = AsCraft(object)) craft->RequestUndeploy();
}
bool RisesFast(const GameObject* object) { return object->euler.velocity.y > kProducerCoastSpeed; }

// A drop-off within the recycle range of the craft on the ground.
bool NearDropOff(GameObject* craft) {
    GameObject* dropOff = AiUtil_FindDropOff(craft);
    return dropOff &&
           Vec3_GroundDistSq(AI_PositionOf(craft), AI_PositionOf(dropOff)) < kProducerRecycleRange * kProducerRecycleRange;
}

// A route read from a file is kept only when the path list still holds it.
AiPath* ListedPath(AiPath* path) {
    for (AiPath* listed : AiPaths())
        if (listed == path) return path;
    return nullptr;
}

// Leaving a state, the same for every producer brain: an owned GO route is deleted, the task
// dropped and the command cleared; a borrowed route went with the command.
template <class Process>
void LeaveProducerState(Process& p) {
    if (p.curState == kProducerGoto && p.release && p.where) {
        AiPath_DeleteUnnamed(p.where);
        p.where = nullptr;
    }
    p.DropTask();
    if (!p.craft) return;
    p.craft->ClearCommand();
    if (!p.release) p.where = nullptr;
}

// A loaded task is kept only when it is a listed unit task that no other process holds: an
// earlier one of any kind keeps it, and so does a later process of another kind (which gives it
// up only to earlier holders). Two holders would both delete it.
UnitTask* OwnTask(const AiProcess* self, UnitTask* task) {
    task = AiTasks_FindUnitTask(task);
    if (!task || !AiMission::IsLive(self->fMission)) return task;
    bool earlier = true;
    for (AiProcess* other : self->fMission->processes) {
        if (other == self) {
            earlier = false;
            continue;
        }
        if (!AiProcess_HoldsTask(other, task)) continue;
        const bool producerBrain =
            dynamic_cast<const RecyclerProcess*>(other) || dynamic_cast<const ArmoryProcess*>(other);
        if (earlier || !producerBrain) return nullptr;
    }
    return task;
}

int32_t ValidState(int32_t state) { return state >= 0 && state < kProducerStateCount ? state : kProducerWait; }

// The steps below are the same for every producer brain (the recycler's kinds and the armory's).

// The destructor's part: the task and an owned route are let go (the base clears a live owner's
// command).
template <class Process>
void LetGoProducer(Process& p) {
    p.DropTask();
    if (p.release && p.where) AiPath_DeleteUnnamed(p.where);
    p.where = nullptr;
}

// Deploys when a power source is in reach (next state DEPLOY); otherwise next state WAIT, false.
template <class Process>
bool ProducerTryDeploy(Process& p) {
    if (!UnitAi_TakePowerSource(p.craft)) {
        p.nextState = kProducerWait;
        return false;
    }
    Deploy(p.craft);
    p.nextState = kProducerDeploy;
    return true;
}

template <class Process>
void ProducerDropTask(Process& p) {
    UnitAi_EndTask(p.task);
}

template <class Process>
void ProducerSitStep(Process& p) {
    if (!p.task) p.task = new SitTask(p.craft);
    p.task->Update();
}

// An accepted order that moves the producer (pick-up, go to a geyser, go, follow) undeploys a
// deployed one first.
template <class Process>
void UndeployToMove(Process& p) {
    const int32_t next = p.nextState;
    const bool moves = next == kProducerPickup || next == kProducerGotoGeyser || next == kProducerGoto ||
                       next == kProducerFollow;
    if (moves && p.curState == kProducerDeploy) Undeploy(p.craft);
}

// The end of a deploy or undeploy is reported once: the craft's transition now, into *now.
template <class Process>
void ReportTransition(Process& p, bool* now) {
    const bool deployed = IsDeployed(p.craft);
    *now = !(deployed || IsUndeployed(p.craft));
    if (p.wasInTransition && !*now) UnitProcess_Say(p.craft, deployed ? kSayDeployed : kSayUndeployed);
}

// The entry of the moving states: GO (along the route, exact when asked, or to its target, a
// geyser as a geyser), FOLLOW, RECYCLE (to the drop-off) and GO_TO_GEYSER. False for others.
template <class Process>
bool EnterProducerMove(Process& p, bool exactRoute) {
    switch (p.curState) {
        case kProducerGoto: {
            GameObject* who = GameObject::FromHandle(p.whoHandle);
            if (!who) p.task = p.where ? new GotoTask(p.craft, p.where, exactRoute) : nullptr;
            // Sent to a geyser, a producer settles on it as on any geyser it looks for itself,
            // ready to deploy there.
            else if (who->objClass && who->objClass->signature == kSigGeyser) p.task = new GotoGeyser(p.craft, who);
            else p.task = new GotoTask(p.craft, who);
            return true;
        }
        case kProducerFollow:
            if (GameObject* who = GameObject::FromHandle(p.whoHandle)) p.task = new FollowTask(p.craft, who);
            return true;
        case kProducerRecycle:
            if (GameObject* dropOff = AiUtil_FindDropOff(p.craft)) p.task = new GotoTask(p.craft, dropOff);
            return true;
        case kProducerGotoGeyser:
            p.task = new GotoGeyser(p.craft);
            return true;
        default:
            return false;
    }
}

// The step of the moving states: their task runs to its end, then WAIT; at RECYCLE's end a
// craft near its drop-off asks to be recycled. False for other states.
template <class Process>
bool StepProducerMove(Process& p) {
    switch (p.curState) {
        case kProducerGoto:
        case kProducerFollow:
        case kProducerGotoGeyser:
            if (!p.task || p.task->IsDone()) p.nextState = kProducerWait;
            else p.task->Update();
            return true;
        case kProducerRecycle:
            if (p.task && !p.task->IsDone()) {
                p.task->Update();
                return true;
            }
            // Only a craft that got within reach of the drop-off is taken in; one that stopped
            // short stays as it is.
            if (NearDropOff(p.craft)) p.craft->RequestRecycle();
            if (p.craft->curCmd.what == kCmdCodeRecycle) p.craft->ClearCommand();
            p.nextState = kProducerWait;
            return true;
        default:
            return false;
    }
}

// After a load: a damaged file may name anything; only a listed object drives, only a listed
// route and an unshared listed task are kept.
template <class Process>
bool ProducerPostLoad(Process& p) {
    if (!UnitAi_IsListedObject(p.craft)) p.craft = nullptr;
    p.where = ListedPath(p.where);
    if (!p.where) p.release = false;
    p.task = OwnTask(&p, p.task);
    p.curState = ValidState(p.curState);
    p.nextState = ValidState(p.nextState);
    p.whoHandle = Field_ResolveHandle(p.whoHandle);
    return p.AiProcess::PostLoad();
}

void ClassName(const GameObjectClass* cls, char out[kClassNameSize]) {
    std::memset(out, 0, kClassNameSize);
    if (cls) std::memcpy(out, cls->defName, kClassNameSize);
}

GameObjectClass* ClassByName(const char name[kClassNameSize + 1]) {
    return name[0] ? GameObjectClass::Find(name) : nullptr;
}

void Print(const char* line) { Svc().debugPrint(line); }

// The control lines and the circle of the debug dump.
void DumpCraft(GameObject* object) {
    char line[160];
    auto* craft = AsCraft(object);
    if (!craft) return;
    const CraftControls& c = craft->controls;
    std::snprintf(line, sizeof line, "steer(%+.2f) braccel(%+.2f)", static_cast<double>(c.steering),
                  static_cast<double>(c.throttle));
    Print(line);
    std::snprintf(line, sizeof line, "pitch(%+.2f) strafe(%+.2f)", static_cast<double>(c.pitch),
                  static_cast<double>(c.strafe));
    Print(line);
    std::snprintf(line, sizeof line, "turbo(%s) jump(%s)", c.boost ? "on" : "off", c.jump ? "on" : "off");
    Print(line);
    Svc().debugCircle(AI_PositionOf(craft), craft->radius, 0xFFFFFFu);
}

void DumpHead(const char* title, GameObject* craft, const char* state) {
    char line[160];
    char name[kClassNameSize + 1] = {};
    if (craft && craft->objClass) craft->objClass->GetDefName(name);
    Print(title);
    std::snprintf(line, sizeof line, "id(%s) seqno(%d)", name, craft ? static_cast<int>(craft->seqNo) : 0);
    Print(line);
    std::snprintf(line, sizeof line, "state(%s)", state ? state : "?");
    Print(line);
}

}  // namespace

const char* RecyclerProcess_StateName(int32_t state) {
    return state >= 0 && state < kProducerStateCount ? kRecyclerStateNames[state] : nullptr;
}
const char* ArmoryProcess_StateName(int32_t state) {
    return state >= 0 && state < kProducerStateCount ? kArmoryStateNames[state] : nullptr;
}

// ---- RecyclerProcess -------------------------------------------------------------------------

RecyclerProcess::~RecyclerProcess() {
    // The owner may be going too: only the task and an owned route are let go here.
    LetGoProducer(*this);
}

void RecyclerProcess::Attach(AiMission* mission, GameObject* owner) {
    AiProcess::Attach(mission, owner);
    DropTask();
    curState = kProducerStart;
    nextState = kProducerWait;
    classToBuild = nullptr;
    craft = owner;
    OnAttach();
}

void RecyclerProcess::Execute() {
    if (craft) FrameKeepingNext();
}

bool RecyclerProcess::CheckCommand(int32_t code) {
    int32_t say = -1;
    switch (code) {
        case kCmdCodeNone:
            return false;
        case kCmdCodeSelect:
            if (UnitAi_IsProducing(craft)) say = kSayBusy;
            else if (curState == kProducerGoto) say = kSayMoving;
            else say = craft->IsReady() ? kSayReady : kSayNotReady;
            UnitProcess_Say(craft, say);
            craft->AcceptCommand();
            return false;
        case kCmdCodeStop:
            say = kSayStop;
            nextState = kProducerWait;
            // A build under way is refunded (an idle producer has nothing to give back).
            if (auto* producer = dynamic_cast<Producer*>(craft)) producer->CancelBuild();
            classToBuild = nullptr;
            break;
        case kCmdCodeGo: say = kSayGo; nextState = kProducerGoto; break;
        case kCmdCodeFollow: say = kSayFollow; nextState = kProducerFollow; break;
        case kCmdCodePickup: say = kSayGo; nextState = kProducerPickup; break;
        case kCmdCodeGoToGeyser: nextState = kProducerGotoGeyser; break;
        case kCmdCodeRecycle: say = kSayRecycle; nextState = kProducerRecycle; break;
        case kCmdCodeBuild:
            // The order names its class by stable id; it is taken here.
            classToBuild = GameObjectClass_FindById(craft->nextCmd.param);
            craft->AcceptCommand();
            nextState = kProducerBuild;
            break;
        default:
            break;  // left and entered again
    }
    if (say >= 0) UnitProcess_Say(craft, say);
    return true;
}

void RecyclerProcess::TakeCommand() {
    UndeployToMove(*this);
    // The recycler's kinds check what they take (a GO order's route, a FOLLOW target that still
    // lives); the armory takes the order's fields as given.
    switch (nextState) {
        case kProducerGoto:
            if (craft->curCmd.what == kCmdCodeGo) {
                where = craft->curCmd.where;
                release = false;
                whoHandle = craft->curCmd.who;
            }
            break;
        case kProducerFollow:
            whoHandle = GameObject::FromHandle(craft->curCmd.who) ? craft->curCmd.who : 0;
            break;
        default:
            break;
    }
}

void RecyclerProcess::Enter(int32_t) {
    // The recycler's kinds follow a GO route loosely, the armory exactly.
    if (EnterProducerMove(*this, false)) return;
    switch (curState) {
        case kProducerWait:
            OnWait();
            break;
        case kProducerBuild: {
            task = new SitTask(craft);
            auto* producer = dynamic_cast<Producer*>(craft);
            if (producer && producer->StartBuild(classToBuild)) UnitProcess_Say(craft, kSayBuilding);
            // A refused build (too dear, or the producer not set up) sends it back to sit ready in
            // DEPLOY.
            else nextState = kProducerDeploy;
            break;
        }
        case kProducerPickup:
        case kProducerDeploy:
            task = new SitTask(craft);
            break;
        default:
            break;
    }
}

void RecyclerProcess::Leave(int32_t) { LeaveProducerState(*this); }

void RecyclerProcess::Step(int32_t) {
    ReportTransition(*this, &inTransition);
    if (!StepProducerMove(*this)) StepOwn();
    wasInTransition = inTransition;
}

void RecyclerProcess::StepOwn() {
    switch (curState) {
        case kProducerBuild:
            // A refused build is already on its way to DEPLOY: it reports nothing.
            if (nextState != curState) break;
            if (!UnitAi_IsProducing(craft)) {
                UnitProcess_Say(craft, kSayBuilt);
                nextState = kProducerDeploy;
            } else {
                SitStep();
            }
            break;
        case kProducerStart:
        case kProducerPickup:
        case kProducerDeploy:
        case kProducerWait:
            SitStep();
            break;
        default:
            break;
    }
}

bool RecyclerProcess::TryDeploy() { return ProducerTryDeploy(*this); }

void RecyclerProcess::WaitEnter(bool enemy) {
    if (enemy) {
        SitOrCoast();
        // The computer's producer that has no geyser under it goes to find one: undeployed it
        // builds nothing. The player's waits where it stands for an order.
        if (!TryDeploy()) nextState = kProducerGotoGeyser;
        return;
    }
    TryDeploy();
    SitOrCoast();
}

void RecyclerProcess::SitOrCoast() {
    DropTask();
    // Still rising fast (dropped in, or thrown), it coasts until it is down, then sits.
    if (RisesFast(craft)) task = new CoastTask(craft);
    else task = new SitTask(craft);
}

void RecyclerProcess::DropTask() { ProducerDropTask(*this); }

void RecyclerProcess::SitStep() { ProducerSitStep(*this); }

void RecyclerProcess::DebugDump() {
    DumpHead("RecyclerProcess", craft, RecyclerProcess_StateName(curState));
    DumpCraft(craft);
    if (task) UnitAi_TaskDebugDraw(task);
}

bool RecyclerProcess::Save(FILE* stream) {
    char name[kClassNameSize];
    ClassName(classToBuild, name);
    return SaveExtra(stream) && Field_WriteInt(stream, curState, "curState") &&
           Field_WriteInt(stream, nextState, "nextState") && Field_WritePointer(stream, craft, "craft") &&
           Field_WriteBool(stream, release, "release") && Field_WritePointer(stream, where, "where") &&
           Field_WriteHex(stream, &whoHandle, 4, "whoHandle") && Field_WriteFloat(stream, lastHit, "lastHit") &&
           Field_WritePointer(stream, task, "task") && Field_WriteId(stream, name, kClassNameSize, "classtobuild") &&
           AiProcess::Save(stream);
}

bool RecyclerProcess::Load() {
    char name[kClassNameSize + 1] = {};
    if (!(LoadExtra() && Field_ReadInt("curState", &curState) && Field_ReadInt("nextState", &nextState) &&
          Field_ReadPointerFixup("craft", &craft, FixupKind::Object, "ProducerProcess craft") && Field_ReadBool("release", &release) &&
          Field_ReadPointerFixup("where", &where, FixupKind::Path, "ProducerProcess where") && Field_ReadHex("whoHandle", &whoHandle, 4) &&
          Field_ReadFloat("lastHit", &lastHit) && Field_ReadPointerFixup("task", &task, FixupKind::UnitTask, "ProducerProcess task") &&
          Field_ReadId("classtobuild", name, kClassNameSize)))
        return false;
    // A route the process made itself goes with it.
    if (release) Field_ClaimOwnership(&where);
    classToBuild = ClassByName(name);
    spare = 0;
    return AiProcess::Load();
}

bool RecyclerProcess::PostLoad() { return ProducerPostLoad(*this); }

// ---- the recycler's and the factory's kinds ----------------------------------------------------

const FactoryReg* RecyclerBrain::GetFactory() const {
    return Registration_FactoryEntry(enemy_ ? "RecyclerEnemy" : "RecyclerFriend");
}

void RecyclerBrain::OnWait() { WaitEnter(enemy_); }

bool RecyclerBrain::SaveExtra(FILE* stream) {
    // The pointer is never followed: it is written as none.
    return Field_WritePointerValue(stream, 0, kFieldUndefPtr) && Field_WriteBytes(stream, fWhat, sizeof fWhat, "fWhat") &&
           Field_WriteInt(stream, lastHitCount, "lastHit") && Field_WriteFloat(stream, attacked, "attacked") &&
           Field_WriteFloat(stream, waitToSetup, "waitToSetup");
}

bool RecyclerBrain::LoadExtra() {
    uint32_t ignored = 0;
    // Two fields carry the name "lastHit": this integer, then the base's float, read in file order.
    return Field_ReadPointer(kFieldUndefPtr, &ignored) && Field_ReadBytes("fWhat", fWhat, sizeof fWhat) &&
           Field_ReadInt("lastHit", &lastHitCount) && Field_ReadFloat("attacked", &attacked) &&
           Field_ReadFloat("waitToSetup", &waitToSetup);
}

const FactoryReg* FactoryProcess::GetFactory() const {
    return Registration_FactoryEntry(enemy_ ? "MUFEnemy" : "MUFFriend");
}

void FactoryProcess::OnWait() { WaitEnter(enemy_); }

// ---- ArmoryProcess ---------------------------------------------------------------------------

ArmoryProcess::~ArmoryProcess() { LetGoProducer(*this); }

const FactoryReg* ArmoryProcess::GetFactory() const {
    return Registration_FactoryEntry(enemy_ ? "SLFEnemy" : "SLFFriend");
}

void ArmoryProcess::Attach(AiMission* mission, GameObject* owner) {
    AiProcess::Attach(mission, owner);
    DropTask();
    if (release && where) AiPath_DeleteUnnamed(where);
    craft = owner;
    curState = kProducerStart;
    nextState = kProducerWait;
    release = false;
    where = nullptr;
    whoHandle = 0;
    buildCfg = nullptr;
    scratch = 0;
    pos = Vector{};
    isInTransition = false;
    wasInTransition = false;
}

void ArmoryProcess::Execute() {
    if (craft) FrameKeepingNext();
}

bool ArmoryProcess::CheckCommand(int32_t code) {
    auto* armory = dynamic_cast<Armory*>(craft);
    switch (code) {
        case kCmdCodeNone:
            return false;
        case kCmdCodeSelect:
            if (UnitAi_IsProducing(craft)) UnitProcess_Say(craft, kSayBusy);
            else if (curState == kProducerGoto) UnitProcess_Say(craft, kSayMoving);
            else UnitProcess_Say(craft, craft->IsReady() ? kSayReady : kSayNotReady);
            craft->AcceptCommand();
            return false;
        case kCmdCodeStop:
            UnitProcess_Say(craft, kSayStop);
            if (UnitAi_IsProducing(craft)) {
                buildCfg = nullptr;
                if (armory) armory->CancelBuild();
            }
            nextState = kProducerWait;
            return true;
        case kCmdCodeGo: UnitProcess_Say(craft, kSayGo); nextState = kProducerGoto; return true;
        case kCmdCodeFollow: UnitProcess_Say(craft, kSayFollow); nextState = kProducerFollow; return true;
        case kCmdCodePickup: UnitProcess_Say(craft, kSayGo); nextState = kProducerPickup; return true;
        case kCmdCodeGetRepair:
        case kCmdCodeGetReload:
            // A supply still being made keeps the order waiting.
            if (buildCfg && UnitAi_IsProducing(craft)) return false;
            UnitProcess_Say(craft, code == kCmdCodeGetRepair ? kSayRepairPod : kSayReloadPod);
            buildCfg = armory ? (code == kCmdCodeGetRepair ? armory->repairClass : armory->ammoClass) : nullptr;
            nextState = kArmoryLaunch;
            return true;
        case kCmdCodeGetWeapon: UnitProcess_Say(craft, kSayWeaponPod); nextState = kArmoryLaunch; return true;
        case kCmdCodeGetCamera: UnitProcess_Say(craft, kSayCamera); nextState = kArmoryLaunch; return true;
        case kCmdCodeGetBomb: UnitProcess_Say(craft, kSayBomb); nextState = kArmoryLaunch; return true;
        case kCmdCodeGoToGeyser: nextState = kProducerGotoGeyser; return true;
        case kCmdCodeRecycle: UnitProcess_Say(craft, kSayRecycle); nextState = kProducerRecycle; return true;
        case kCmdCodeBuild:
            UnitProcess_Say(craft, kSayBuildOrder);
            buildCfg = GameObjectClass_FindById(craft->nextCmd.param);
            craft->AcceptCommand();
            return false;
        default:
            return true;  // left and entered again
    }
}

void ArmoryProcess::TakeCommand() {
    UndeployToMove(*this);
    switch (nextState) {
        case kProducerGoto:
            where = craft->curCmd.where;
            release = false;
            whoHandle = craft->curCmd.who;
            break;
        case kProducerFollow:
            whoHandle = craft->curCmd.who;
            break;
        case kArmoryLaunch:
            where = craft->curCmd.where;
            release = false;
            break;
        default:
            break;
    }
}

void ArmoryProcess::Enter(int32_t) {
    if (EnterProducerMove(*this, true)) return;
    switch (curState) {
        case kProducerStart:
            nextState = IsUndeployed(craft) ? kProducerPickup : kProducerWait;
            DeployEnter();
            break;
        case kProducerWait:
            DeployEnter();
            break;
        case kArmoryLaunch: {
            // The pod goes to the route's second point on the ground; without a class or such a
            // point nothing is launched.
            AiPath* route = ListedPath(where);
            auto* armory = dynamic_cast<Armory*>(craft);
            if (route && route->points.size() >= 2 && buildCfg && armory) {
                // The order's route starts at the armory; its second point is where the pod is
                // wanted, set on the ground there.
                const Vector2D& at = route->points[1];
                pos = Vector{at.x, Terrain_GetHeight(at.x, at.z), at.z};
                armory->SendTo(buildCfg, &pos);
            }
            buildCfg = nullptr;
            nextState = kProducerDeploy;
            break;
        }
        case kProducerPickup:
        case kProducerDeploy:
            DropTask();
            task = new SitTask(craft);
            break;
        default:
            break;
    }
}

void ArmoryProcess::Leave(int32_t) { LeaveProducerState(*this); }

void ArmoryProcess::Step(int32_t) {
    ReportTransition(*this, &isInTransition);
    // The armory sits in PICKUP, DEPLOY and WAIT (START leaves at once).
    if (!StepProducerMove(*this) &&
        (curState == kProducerPickup || curState == kProducerDeploy || curState == kProducerWait))
        SitStep();
    wasInTransition = isInTransition;
}

void ArmoryProcess::DeployEnter() {
    const bool deployed = TryDeploy();
    DropTask();
    if (RisesFast(craft)) task = new CoastTask(craft);
    else task = new SitTask(craft);
    if (enemy_ && !deployed) nextState = kProducerGotoGeyser;
}

bool ArmoryProcess::TryDeploy() { return ProducerTryDeploy(*this); }

void ArmoryProcess::DropTask() { ProducerDropTask(*this); }

void ArmoryProcess::SitStep() { ProducerSitStep(*this); }

void ArmoryProcess::DebugDump() {
    Print("ArmoryProcess");
    char line[64];
    const char* state = ArmoryProcess_StateName(curState);
    std::snprintf(line, sizeof line, "state(%s)", state ? state : "?");
    Print(line);
    if (task && (curState == kProducerGoto || curState == kProducerFollow || curState == kProducerGotoGeyser))
        UnitAi_TaskDebugDraw(task);
}

bool ArmoryProcess::Save(FILE* stream) {
    char name[kClassNameSize];
    ClassName(buildCfg, name);
    return Field_WriteInt(stream, curState, "curState") && Field_WriteInt(stream, nextState, "nextState") &&
           Field_WritePointer(stream, craft, "craft") && Field_WriteBool(stream, release, "release") &&
           Field_WritePointer(stream, where, "where") && Field_WriteHex(stream, &whoHandle, 4, "whoHandle") &&
           Field_WritePointer(stream, task, "task") && Field_WriteId(stream, name, kClassNameSize, "buildCfg") &&
           Field_WriteVector(stream, &pos, sizeof pos, "pos") && Field_WriteBool(stream, isInTransition, "isInTransition") &&
           Field_WriteBool(stream, wasInTransition, "wasInTransition") && AiProcess::Save(stream);
}

bool ArmoryProcess::Load() {
    char name[kClassNameSize + 1] = {};
    if (!(Field_ReadInt("curState", &curState) && Field_ReadInt("nextState", &nextState) &&
          Field_ReadPointerFixup("craft", &craft, FixupKind::Object, "ProducerProcess craft") && Field_ReadBool("release", &release) &&
          Field_ReadPointerFixup("where", &where, FixupKind::Path, "ProducerProcess where") && Field_ReadHex("whoHandle", &whoHandle, 4) &&
          Field_ReadPointerFixup("task", &task, FixupKind::UnitTask, "ProducerProcess task") && Field_ReadId("buildCfg", name, kClassNameSize) &&
          Field_ReadVector("pos", &pos, sizeof pos) && Field_ReadBool("isInTransition", &isInTransition) &&
          Field_ReadBool("wasInTransition", &wasInTransition)))
        return false;
    if (release) Field_ClaimOwnership(&where);
    buildCfg = ClassByName(name);
    scratch = 0;
    return AiProcess::Load();
}

bool ArmoryProcess::PostLoad() { return ProducerPostLoad(*this); }

void Ai_InstallProducerProcesses() {
    Registration_SetCreate("RecyclerFriend", []() -> sObject* { return new RecyclerBrain(false); });
    Registration_SetCreate("RecyclerEnemy", []() -> sObject* { return new RecyclerBrain(true); });
    Registration_SetCreate("MUFFriend", []() -> sObject* { return new FactoryProcess(false); });
    Registration_SetCreate("MUFEnemy", []() -> sObject* { return new FactoryProcess(true); });
    Registration_SetCreate("SLFFriend", []() -> sObject* { return new ArmoryProcess(false); });
    Registration_SetCreate("SLFEnemy", []() -> sObject* { return new ArmoryProcess(true); });
}
