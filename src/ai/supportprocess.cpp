#include "ai/supportprocess.h"

#include <algorithm>
#include <cmath>

#include "Terrain/terrheight.h"
#include "ai/aipath.h"
#include "ai/pathgrid.h"
#include "ai/unitservices.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/mathlib.h"
#include "core/registration.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/hardpoints.h"
#include "fun3d/supportcraft.h"
#include "fun3d/teamrecord.h"
#include "weapons/mortar.h"
#include "weapons/ordnance.h"
#include "weapons/popper.h"
#include "weapons/weapon.h"
#include "platform/statereset.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kFirstRingStep = 1.2566371f;  // a fifth of a turn

float Now() { return Clock_GetTime(); }
Craft* AsCraft(GameObject* object) { return object ? Craft_FromEntity(object->entity) : nullptr; }
bool IsApc(const GameObject* object) { return dynamic_cast<const APC*>(object) != nullptr; }

void HoldStill(CraftControls& c) { c.throttle = c.strafe = c.steering = c.pitch = 0.0f, c.boost = 0; }

void HoldStill(GameObject* object) {
    if (Craft* craft = AsCraft(object)) HoldStill(craft->controls);
}

// The world placement of a mounted weapon.
Matrix WeaponPlacement(const Weapon* weapon) {
    Matrix world;
    Matrix_Multiply(world, weapon->entity->local, weapon->mountMatrix);
    return world;
}

}  // namespace

// ---- weapon masks -----------------------------------------------------------------------------

void WeaponMask_Select(HardpointList* list, uint32_t mask) {
    if (!list) return;
    mask &= list->present;
    for (int i = 0; i < kHardpointCount; ++i) {
        const bool was = (list->selected >> i) & 1u, now = (mask >> i) & 1u;
        // Weapons have no select operation of their own: one that leaves the selection stops
        // firing.
        if (was && !now)
            if (Weapon* weapon = list->weapons[i]; weapon && weapon->IsTriggerDown()) weapon->ReleaseTrigger();
    }
    list->selected = mask;
}

void WeaponMask_Fire(HardpointList* list, uint32_t mask) {
    if (!list) return;
    for (int i = 0; i < kHardpointCount; ++i)
        if ((mask & list->enabled) >> i & 1u)
            if (Weapon* weapon = list->weapons[i]) weapon->PullTrigger();
}

// ---- APC --------------------------------------------------------------------------------------

APCProcess::~APCProcess() = default;

bool APCProcess::ProcessCommand(int32_t code) {
    if (code == kCmdCodeNone) {
        // Only an APC left waiting, or one just emptied in its attack, fetches soldiers by
        // itself: one going somewhere, following or off to be repaired on an order keeps that
        // order (waitStart is only set as WAIT begins, so in those states the second would long
        // be over and the order be thrown away at once, leaving an empty APC no order moves).
        const bool idle = curState == kUStateWait || curState == kUStateAttack;
        if (idle && IsApc(me) && APC_SoldierCount(me) == 0 && Now() - waitStart > kApcReloadDelay) {
            // The APC orders itself to fetch soldiers.
            me->SetCommand(kCmdCodeGetReload);
            nextState = kUStateReload;
            return true;
        }
        return false;
    }
    if (code == kCmdCodeSelect && curState == kUStateAttack) {
        UnitProcess_Say(me, task && task->curState == kTaskAttack ? 5 : 9);
        me->AcceptCommand();
        return false;
    }
    return UnitProcess::ProcessCommand(code);
}

void APCProcess::StateEnter(int32_t state) {
    switch (state) {
        case kUStateAttack:
            if (IsApc(me)) task = new APCAttack(me, GameObject::FromHandle(whoHandle));
            else nextState = kUStateWait;
            return;
        case kUStateReload: {
            if (!IsApc(me)) {
                nextState = kUStateWait;
                return;
            }
            TeamRecord* team = TeamRecord::Get(me->team);
            GameObject* winner = nullptr;
            float best = 0.0f;
            auto consider = [&](int32_t slot) {
                GameObject* supplier = team ? team->GetSlot(slot) : nullptr;
                if (!supplier || !GameObject::FromHandle(supplier->GetObjHandle())) return;
                const float length = UnitAi_PlannedPathLength(me, supplier);
                // A later supplier wins only with a strictly shorter route.
                if (!winner || length < best) winner = supplier, best = length;
            };
            // Soldiers come from the recycler (slot 1) or a barracks outpost (slots 75-79): the one
            // nearest by road, not as the crow flies.
            consider(1);
            for (int32_t slot = 75; slot <= 79; ++slot) consider(slot);
            HoldStill(me);
            // An APC left open takes nobody aboard: it closes up on its way.
            if (Craft* craft = AsCraft(me); craft && craft->IsDeployed()) craft->RequestUndeploy();
            if (!winner) {
                nextState = kUStateWait;
                return;
            }
            whoHandle = winner->GetObjHandle();
            const auto* apc = dynamic_cast<const APC*>(me);
            const float range = apc && apc->Class() ? apc->Class()->pickupRange : 50.0f;
            // It waits 5 m inside its pick-up range, so that soldiers coming out reach it for sure.
            task = new GoNearAndSit(me, winner, range - 5.0f);
            return;
        }
        default:
            UnitProcess::StateEnter(state);
    }
}

void APCProcess::StateExit(int32_t state) {
    if (state == kUStateAttack || state == kUStateReload) {
        DropTask();
        return;
    }
    UnitProcess::StateExit(state);
}

void APCProcess::StateExecute(int32_t state) {
    switch (state) {
        case kUStateAttack:
            if (task && task->curState != kTaskDone) {
                task->Update();
                return;
            }
            if (me->curCmd.what == kCmdCodeAttack) {
                if (where == me->curCmd.where) where = nullptr;
                me->ClearCommand();
            }
            nextState = kUStateWait;
            return;
        case kUStateReload:
            if (task && GameObject::FromHandle(whoHandle) && !APC_IsFull(me)) {
                task->Update();
                return;
            }
            if (me->curCmd.what == kCmdCodeGetReload) {
                if (where == me->curCmd.where) where = nullptr;
                me->ClearCommand();
            }
            nextState = kUStateWait;
            return;
        default:
            UnitProcess::StateExecute(state);
    }
}

APCAttack::APCAttack(GameObject* unit, GameObject* target) : UnitTask(unit, target) {
    curState = kTaskStart;
    if (target) {
        gotoPoint = AI_PositionOf(target);
        nextState = kTaskGoto;
    } else {
        nextState = kTaskDone;
    }
}

APCAttack::~APCAttack() {
    // Taken away while the soldiers go out (the process moved on, to its reload say): the APC is
    // still asked to close up, or an emptied APC would stay open and never take soldiers aboard.
    if (curState == kTaskAttack && UnitAi_IsListedObject(me))
        if (Craft* craft = AsCraft(me)) craft->RequestUndeploy();
}

const FactoryReg* APCAttack::GetFactory() const { return UnitTask_FactoryEntry("APCAttack"); }

void APCAttack::Enter() {
    HoldStill(Controls());
    switch (curState) {
        case kTaskStart: {
            GameObject* target = GameObject::FromHandle(himHandle);
            if (!target || APC_SoldierCount(me) == 0) {
                curState = kTaskDone;
                return;
            }
            curState = kTaskGoto;
            gotoPoint = AI_PositionOf(target);
            StartPlan();
            return;
        }
        case kTaskGoto: StartPlan(); return;
        case kTaskStuck: BeginStuck(); return;
        default: return;
    }
}

void APCAttack::Exit() {
    switch (curState) {
        case kTaskGoto: FreePlan(); return;
        case kTaskStuck: EndStuck(); return;
        case kTaskAttack:
            if (Craft* craft = AsCraft(me)) craft->RequestUndeploy();
            return;
        default: return;
    }
}

void APCAttack::Execute() {
    if (curState == kTaskDone) return;
    GameObject* target = GameObject::FromHandle(himHandle);
    if (!target) {
        nextState = kTaskDone;
        return;
    }
    obstacle = AI_FindNearestObstacle(me, nullptr);
    const Vector at = UnitPosition(), there = AI_PositionOf(target);
    switch (curState) {
        case kTaskGoto:
            if (APC_SoldierCount(me) == 0) {
                nextState = kTaskDone;
                return;
            }
            // 75 m short of the target the APC opens up and lets its soldiers out: near enough for
            // them to run in, far enough that the APC itself is not in the thick of it. On the way
            // it plans again when the target has moved over 100 m or the plan's end is reached.
            if (Vec3_GroundDistSq(at, there) <= kApcDropRangeSq) {
                if (Craft* craft = AsCraft(me)) craft->RequestDeploy();
                nextState = kTaskAttack;
            } else if (IsStuck()) {
                nextState = kTaskStuck;
            } else if (Vec3_GroundDistSq(there, gotoPoint) < 10000.0f && Vec3_GroundDistSq(at, gotoPoint) >= 100.0f) {
                AdvancePlanPoint();
            } else {
                gotoPoint = there;
                nextState = kTaskGoto;
            }
            return;
        case kTaskStuck: StuckRecover(); return;
        case kTaskAttack:
            // It holds still until the last soldier is out.
            if (APC_SoldierCount(me) > 0) HoldStill(Controls());
            else nextState = kTaskDone;
            return;
        default: return;
    }
}

// ---- artillery --------------------------------------------------------------------------------

ArtilleryProcess::~ArtilleryProcess() = default;

void ArtilleryProcess::Deploy() {
    if (Craft* craft = AsCraft(me)) craft->RequestDeploy();
}
void ArtilleryProcess::Undeploy() {
    if (Craft* craft = AsCraft(me)) craft->RequestUndeploy();
}

bool ArtilleryProcess::PostLoad() {
    if (curState == kUStateAttack || curState == kUStateUser1) attackUntil = Now() + kArtilleryAttackWindow;
    return CraftProcess::PostLoad();
}

bool ArtilleryProcess::KeepTarget(int32_t state) {
    Craft* craft = AsCraft(me);
    // Only a piece that can dig in picks its own fights, and never instead of an ordered attack.
    if (!craft || !craft->IsDeployable() || state == kUStateAttack || !enemy) return false;
    return UnitAi_Distance2(me, enemy) < engageRange;
}

void ArtilleryProcess::StateEnter(int32_t state) {
    const float now = Now();
    switch (state) {
        case kUStateWait:
            // A piece arriving fast is still sliding: it digs in once it has had time to come to
            // rest.
            if (waitDeploy || !(me->euler.speed >= kArtilleryFastArrival)) {
                Deploy();
                waitDeploy = false;
                waitDeployTime = now;
            } else {
                waitDeploy = true;
                waitDeployTime = now + kArtilleryDeployDelay;
            }
            CraftProcess::StateEnter(state);
            return;
        case kUStateGoto: {
            // Dug in, the piece cannot move: it packs up before it drives.
            Undeploy();
            if (Craft* craft = AsCraft(me)) craft->controls.steering = craft->controls.pitch = 0.0f;
            GameObject* target = GameObject::FromHandle(me->curCmd.who);
            if (target) {
                const bool pickUp = target->objClass && target->objClass->category == kCategoryPowerUp &&
                                    target->objClass->signature != Signature("CPOD");
                task = pickUp ? new GoGet(me, target) : new GotoTask(me, target);
            } else {
                task = new GotoTask(me, where, me->curCmd.who ? false : exact);
            }
            return;
        }
        case kUStateFollow:
        case kUStateRescue:
        case kUStateRecycle:
            Undeploy();
            if (Craft* craft = AsCraft(me)) craft->controls.steering = craft->controls.pitch = 0.0f;
            CraftProcess::StateEnter(state);
            return;
        case kUStateAttack:
            Deploy();
            attackUntil = now + kArtilleryAttackWindow;
            return;
        case kUStateUser1:
            attackUntil = now + kArtilleryAttackWindow;
            return;
        default:
            CraftProcess::StateEnter(state);
    }
}

void ArtilleryProcess::StateExit(int32_t state) {
    if (state == kUStateAttack || state == kUStateUser1) return;
    CraftProcess::StateExit(state);
}

void ArtilleryProcess::StateExecute(int32_t state) {
    switch (state) {
        case kUStateWait: {
            Craft* craft = AsCraft(me);
            if (!craft || !craft->IsDeployable()) {
                UnitProcess::StateExecute(state);
                return;
            }
            if (Now() >= waitDeployTime) {
                Deploy();
                waitDeploy = false;
            }
            HoldStill(craft->controls);
            craft->controls.jump = 0;
            return;
        }
        case kUStateAttack:
        case kUStateUser1:
            AttackStep();
            return;
        default:
            CraftProcess::StateExecute(state);
    }
}

void ArtilleryProcess::AttackStep() {
    Craft* craft = AsCraft(me);
    if (!craft) {
        nextState = kUStateWait;
        return;
    }
    const float now = Now();
    // 1. The head turns only by the steering set below.
    UnitAi_AimAlong(me, 0.0f, 0.0f, 0.0f);
    // 2. The target.
    GameObject* target = GameObject::FromHandle(whoHandle);
    if (!target) {
        UnitProcess_Say(me, kSayAttackDone);
        if (me->curCmd.what == kCmdCodeAttack) {
            if (where == me->curCmd.where) where = nullptr;
            me->ClearCommand();
        }
        nextState = kUStateWait;
        return;
    }
    if (!me->hardpoints || me->IsAlly(target)) {
        nextState = kUStateWait;
        return;
    }
    // 3. The attack lasts while hits are exchanged.
    const uint32_t targetHandle = target->GetObjHandle(), myHandle = me->GetObjHandle();
    const bool hitIt = me->lastHitTarget == targetHandle && now - me->lastHitTime < kArtilleryHitWindow;
    const bool hitBy = target->lastHitTarget == myHandle && now - target->lastHitTime < kArtilleryHitWindow;
    // The duel goes on while either side still lands hits; 30 s without one and the piece gives up.
    if (hitIt || hitBy) attackUntil = now + kArtilleryAttackWindow;
    if (now > attackUntil) {
        UnitProcess_Say(me, 19);
        nextState = kUStateWait;
        return;
    }
    // 4. The weapon and its aim point.
    Weapon* weapon = nullptr;
    for (int i = 0; i < kHardpointCount && !weapon; ++i) weapon = me->hardpoints->weapons[i];
    if (!weapon) {
        nextState = kUStateWait;
        return;
    }
    const int32_t type = target->entity ? target->entity->type : 0;
    bool lob = type == 1 || type == 3 || type == 4 || type == 6;
    if (type == 1 || type == 6) {
        Craft* targetCraft = AsCraft(target);
        lob = targetCraft && targetCraft->IsDeployable();
    }
    const uint32_t weaponSig = weapon->weaponClass ? weapon->weaponClass->signature : 0;
    const bool mortar = weaponSig == Signature("MORT");
    Vector aim{};
    if (mortar) {
        if (lob && AI_AllyInLineOfFire(me, engageRange, 0.3f, 1.0f)) lob = false;
        if (!Mortar_BallisticAim(weapon, &aim, target, lob)) {
            UnitProcess_Say(me, 19);
            nextState = kUStateWait;
            return;
        }
    } else {
        weapon->GetAimPoint(&aim, target);
    }
    // 5. Terrain between the gun and the aim point.
    const Matrix gun = WeaponPlacement(weapon);
    auto rayHits = [&](const Vector& point) {
        const Vector d{point.x - float(gun.posit.x), point.y - float(gun.posit.y), point.z - float(gun.posit.z)};
        float t = 1.0f;
        return Terrain_RayCast(gun.posit.x, gun.posit.y, gun.posit.z, d.x, d.y, d.z, &t, nullptr) != 0;
    };
    bool hit = rayHits(aim);
    // The high arc meets a hill: the flat shot is tried instead.
    if (mortar && lob && hit) {
        lob = false;
        if (!Mortar_BallisticAim(weapon, &aim, target, false)) {
            UnitProcess_Say(me, 19);
            nextState = kUStateWait;
            return;
        }
        hit = rayHits(aim);
    }
    // 6. Aim: the head by the steering, the guns by the pitch.
    Matrix inverse;
    Matrix_Invert(inverse, gun);
    const DVector local = Matrix_TransformPoint(aim, inverse);
    const float length = std::sqrt(float(local.x * local.x + local.y * local.y + local.z * local.z));
    const float x = length > 0.0f ? float(local.x) / length : 0.0f;
    const float y = length > 0.0f ? float(local.y) / length : 0.0f;
    const float dt = Clock_GetFrameTime();
    craft->controls.steering = std::clamp(-2.5f * x, -1.0f, 1.0f);
    craft->controls.pitch = craft->controls.pitch + 2.0f * dt * std::clamp(2.5f * y, -1.0f, 1.0f);
    // 7. Fire.
    const Vector targetPos = AI_PositionOf(target);
    const uint32_t shotSig = weapon->ordnanceClass ? weapon->ordnanceClass->signature : 0;
    bool fire = false;
    Vector shotPos{}, shotVel{};
    float blast = 0.0f;
    if (shotSig == Signature("POPR")) {
        const auto* popper = dynamic_cast<const PopperClass*>(weapon->ordnanceClass);
        const float range = popper ? popper->seekRange : 0.0f;
        const Vector d{targetPos.x - float(gun.posit.x), targetPos.y - float(gun.posit.y), targetPos.z - float(gun.posit.z)};
        // A popper finds its own way once the target is within its seeking range.
        fire = d.x * d.x + d.y * d.y + d.z * d.z <= range * range;
    } else if (weaponSig == Signature("RDET") && UnitTask_RemoteCharge(weapon, &shotPos, &shotVel, &blast)) {
        const Vector fromTarget = Vec3_Sub(shotPos, targetPos);
        const bool within = Vec3_Dot(fromTarget, fromTarget) < blast * blast;
        // Past the target along its flight: the target lies behind the charge.
        const bool passed = Vec3_Dot(fromTarget, shotVel) > 0.0f;
        fire = passed && !within;
    } else if (!hit) {
        if (lob) {
            const Vector d = Vec3_Sub(targetPos, Vector{float(gun.posit.x), float(gun.posit.y), float(gun.posit.z)});
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + 0.0001f);
            const float limit = target->radius / distance;
            fire = std::fabs(x) < limit && std::fabs(y) < limit;
        } else {
            fire = std::fabs(x) < 0.001f && std::fabs(y) < 0.001f;
        }
    }
    if (fire) weapon->PullTrigger();
    else if (weapon->IsTriggerDown()) weapon->ReleaseTrigger();
}

// ---- mine layer -------------------------------------------------------------------------------

MineLayerProcess::~MineLayerProcess() = default;

bool MineLayerProcess::ProcessCommand(int32_t code) {
    if (code == kCmdCodeNone) return false;
    if (code == kCmdCodeLayMines) {
        nextState = kUStateUser2;
        return true;
    }
    return UnitProcess::ProcessCommand(code);
}

void MineLayerProcess::StateEnter(int32_t state) {
    if (state == kUStateUser2) {
        task = new LayMinesTask(me);
        return;
    }
    UnitProcess::StateEnter(state);
}

void MineLayerProcess::StateExit(int32_t state) {
    if (state == kUStateUser2) {
        DropTask();
        return;
    }
    UnitProcess::StateExit(state);
}

void MineLayerProcess::StateExecute(int32_t state) {
    if (state != kUStateUser2) {
        UnitProcess::StateExecute(state);
        return;
    }
    if (task && task->curState != kTaskDone) {
        task->Update();
        return;
    }
    nextState = kUStateWait;
    if (me->curCmd.what == kCmdCodeLayMines) {
        if (where == me->curCmd.where) where = nullptr;
        me->ClearCommand();
    }
}

LayMinesTask::LayMinesTask(GameObject* unit) : GoPoints(unit) {
    if (unit) center = AI_PositionOf(unit);
}

LayMinesTask::~LayMinesTask() = default;

const FactoryReg* LayMinesTask::GetFactory() const { return UnitTask_FactoryEntry("LayMinesTask"); }

namespace {
bool GridAllows(float x, float z) { return PathGrid_AreaAllowed(x, z, 0); }
LayMinesAreaTest g_areaAllowed = GridAllows;
}  // namespace

LayMinesAreaTest& LayMines_AreaAllowed() { return g_areaAllowed; }
void LayMines_ResetAreaTest() { g_areaAllowed = GridAllows; }
GV_STATE_RESET(State, LayMines_ResetAreaTest);

bool LayMinesTask::NextPoint(Vector* point) {
    // The mine dropped at the last point is the only one: the trigger is let go.
    if (HardpointList* list = me ? me->hardpoints : nullptr)
        if (Weapon* weapon = list->weapons[0]; weapon && weapon->IsTriggerDown()) weapon->ReleaseTrigger();
    // Mines are laid on a widening spiral round where the order was given: a field, not a line.
    if (mine++ == mineCount) return false;
    for (int32_t tries = 0; tries < kLayMinesTries; ++tries) {
        const Vector p{center.x + radius * std::cos(angle), center.y, center.z + radius * std::sin(angle)};
        angle += angleInc;
        if (angle >= kTwoPi - angleInc / 2.0f) {
            angle -= kTwoPi;
            radius += radiusInc;
            // Each ring keeps about the first ring's spacing along it.
            angleInc = radiusInc / radius * kFirstRingStep;
        }
        // A mine goes only where units can drive, the ground round it included: elsewhere nobody
        // would ever run over it.
        if (g_areaAllowed(p.x, p.z)) {
            *point = p;
            return true;
        }
    }
    return false;
}

bool LayMinesTask::AtPoint() {
    HardpointList* list = me ? me->hardpoints : nullptr;
    if (!list) return true;
    // Asked again at a point whose mine is down (the go-to may hold the task at its point for
    // another frame): one mine a point.
    if (droppedFor == mine) return true;
    Weapon* weapon = list->weapons[0];
    if (!weapon) return false;
    if (!weapon->IsLoaded()) {
        // It has just dropped a mine (or is still reloading): the trigger must not stay down,
        // or a held trigger drops a second mine here once it has reloaded.
        if (weapon->IsTriggerDown()) weapon->ReleaseTrigger();
        return false;
    }
    UnitAi_WeaponMaskSelect(me, 1u);
    UnitAi_WeaponMaskFire(me, list->selected);
    droppedFor = mine;
    return true;
}

bool LayMinesTask::KeepPlan() {
    if (!plan || plan->pathType == 3 || plan->points.size() < 2) return plan && plan->pathType != 3;
    float length = 0.0f;
    for (size_t i = 1; i < plan->points.size(); ++i) {
        const float dx = plan->points[i].x - plan->points[i - 1].x, dz = plan->points[i].z - plan->points[i - 1].z;
        length += std::sqrt(dx * dx + dz * dz);
    }
    const float sx = plan->points.back().x - plan->points.front().x, sz = plan->points.back().z - plan->points.front().z;
    // A route more than twice the straight distance means the point lies behind something: the
    // layer skips to the next point rather than go the long way round.
    return length < 2.0f * std::sqrt(sx * sx + sz * sz);
}

bool LayMinesTask::Save(FILE* stream) {
    return Field_WriteInt(stream, &mineCount, 4, "mineCount") && Field_WriteFloat(stream, &radiusInc, 4, "radiusInc") &&
           Field_WriteFloat(stream, &angleDec, 4, "angleDec") && Field_WriteInt(stream, &mine, 4, "mine") &&
           Field_WriteFloat(stream, &radius, 4, "radius") && Field_WriteFloat(stream, &angle, 4, "angle") &&
           Field_WriteFloat(stream, &angleInc, 4, "angleInc") && Field_WriteFloat(stream, &center, 12, "center") &&
           GoPoints::Save(stream);
}

bool LayMinesTask::Load() {
    return Field_ReadInt("mineCount", &mineCount, 4) && Field_ReadFloat("radiusInc", &radiusInc, 4) &&
           Field_ReadFloat("angleDec", &angleDec, 4) && Field_ReadInt("mine", &mine, 4) &&
           Field_ReadFloat("radius", &radius, 4) && Field_ReadFloat("angle", &angle, 4) &&
           Field_ReadFloat("angleInc", &angleInc, 4) && Field_ReadFloat("center", &center, 12) && GoPoints::Load();
}

// ---- factory ----------------------------------------------------------------------------------

void Ai_InstallSupportProcesses() {
    Registration_SetCreate("APCFriend", []() -> sObject* { return new APCProcess("APCFriend"); });
    Registration_SetCreate("APCEnemy", []() -> sObject* { return new APCProcess("APCEnemy"); });
    Registration_SetCreate("APCAttack", []() -> sObject* { return new APCAttack; });
    Registration_SetCreate("ArtilleryFriend", []() -> sObject* { return new ArtilleryProcess("ArtilleryFriend"); });
    Registration_SetCreate("ArtilleryEnemy", []() -> sObject* { return new ArtilleryProcess("ArtilleryEnemy"); });
    Registration_SetCreate("MineLayerFriend", []() -> sObject* { return new MineLayerProcess("MineLayerFriend"); });
    Registration_SetCreate("MineLayerEnemy", []() -> sObject* { return new MineLayerProcess("MineLayerEnemy"); });
    Registration_SetCreate("LayMinesTask", []() -> sObject* { return new LayMinesTask; });
}
