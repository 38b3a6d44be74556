/*
 * Drives combat craft: per-kind brains map unit states to attack or hunt tasks, and three attack
 * tasks steer and fire each frame. A brain's StateEnter creates the task for its state,
 * StateExecute advances it and returns to WAIT when it ends, and StateExit drops it. Each attack
 * task's Execute chooses the next state from the target's distance and line of fire. It then hands
 * the ATTACK step and the firing to the virtual AttackStep and AfterStep, which the rocket tank
 * and walker override.
 */
#include "ai/combatprocess.h"

#include <algorithm>
#include <cstring>

#include "Terrain/terrheight.h"
#include "ai/aipath.h"
#include "ai/attacktask.h"
#include "ai/unitservices.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/hardpoints.h"
#include "weapons/weapon.h"

namespace {

constexpr int32_t kSayHunt = 19;

// Uses the entity's double-precision position when the object has an entity, otherwise its stored
// pos; a null object gives the zero vector.
Vector PositionOf(const GameObject* object) {
    if (object && object->entity) {
        const DVector& p = object->entity->local.posit;
        return Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    }
    return object ? object->pos : Vector{};
}

// Returns the task as AiTasks_FindUnitTask gives it back; callers treat a null result as no live
// task before they look inside it.
UnitTask* Listed(UnitTask* task) { return AiTasks_FindUnitTask(task); }

void WeaponOff(Weapon* weapon) {
    if (weapon && weapon->IsTriggerDown()) weapon->ReleaseTrigger();
}

}  // namespace

// ---- the attack tasks ------------------------------------------------------------------------

WingmanBlastAttack::WingmanBlastAttack() : UnitTask(nullptr, nullptr) {}

WingmanBlastAttack::WingmanBlastAttack(GameObject* unit, GameObject* target) : UnitTask(unit, target) {
    // A narrow horizontal cone and no vertical one; GechAttack widens both to 1 for a walker with
    // more than three mounts.
    fireConeX = 0.02f;
    fireConeY = 0.0f;
    Begin(kTaskAttack);
}

WingmanBlastAttack::~WingmanBlastAttack() { Retire(); }

const FactoryReg* WingmanBlastAttack::GetFactory() const { return UnitTask_FactoryEntry("WingmanBlastAttack"); }

// START moves on to ATTACK at once, and entering ATTACK calls CounterTarget.
void WingmanBlastAttack::Enter() {
    EnterMoveState();  // GOTO and STUCK; the states below are the others
    switch (curState) {
        case kTaskStart:
            nextState = kTaskAttack;
            break;
        case kTaskAttack:
            CounterTarget();
            break;
        default:
            break;
    }
}

void WingmanBlastAttack::Exit() {
    // Leaving ATTACK releases a held trigger so the weapon stops with the state; other states
    // leave through the shared move-state exit.
    if (curState == kTaskAttack) WeaponOff(weapon);
    else ExitMoveState();
}

void WingmanBlastAttack::Execute() {
    // The task ends when the target handle no longer resolves, when the target is an ally, or when
    // the unit has no hardpoints.
    if (curState == kTaskDone) return;
    GameObject* target = GameObject::FromHandle(himHandle);
    if (!target || me->IsAlly(target) || !me->hardpoints) {
        nextState = kTaskDone;
        return;
    }
    const Vector at = UnitPosition();
    obstacle = AI_FindNearestSolid(me, at);
    // lineOfFire is reset each frame and set only in GOTO on a clear line and in ATTACK, so
    // AfterStep gets false in STUCK.
    lineOfFire = 0;
    const float targetDist2 = Vec3_GroundDistSq(at, PositionOf(target));
    // The walker is detected by type so the shared GOTO step can keep re-aiming its goto point at
    // the target.
    const bool gech = dynamic_cast<GechAttack*>(this) != nullptr;
    switch (curState) {
        case kTaskGoto:
            // In GOTO a clear line is checked first, then being stuck. A target over 100 m (10000
            // squared) from the goto point resets that point. Coming within 10 m (100 squared) of
            // it restarts GOTO, and the walker takes the target's new position.
            if (LineOfFireClear()) {
                lineOfFire = 1;
                nextState = kTaskAttack;
            } else if (IsStuck()) {
                nextState = kTaskStuck;
            } else if (Vec3_GroundDistSq(PositionOf(target), gotoPoint) > 10000.0f) {
                gotoPoint = PositionOf(target);
                nextState = kTaskGoto;
            } else if (Vec3_GroundDistSq(at, gotoPoint) < 100.0f) {
                if (gech) gotoPoint = PositionOf(target);
                nextState = kTaskGoto;
            } else {
                AdvancePlanPoint();
            }
            break;
        case kTaskStuck:
            StuckRecover();
            break;
        case kTaskAttack: {
            const bool clear = LineOfFireClear();
            lineOfFire = clear ? 1 : 0;
            AttackStep(target, clear, targetDist2);
            break;
        }
        default:
            break;
    }
    AfterStep(lineOfFire != 0);
}

// Near enough to fight even when unseen: a hidden target at 90 m (8100) is still attacked, while
// one at 120 m (14400) sends the unit back to GOTO at its position.
void WingmanBlastAttack::AttackStep(GameObject* target, bool clear, float targetDist2) {
    if (clear || targetDist2 <= 10000.0f) {
        AttackManeuver();
    } else {
        gotoPoint = PositionOf(target);
        nextState = kTaskGoto;
    }
}

void WingmanBlastAttack::AfterStep(bool clear) {
    // targetDistSq is passed to the ally check, and the shot is held whenever a friend is in the
    // way; CounterHit runs every frame regardless.
    const bool ally = AI_AllyInLineOfFire(me, targetDistSq, 0.3f);
    FireAtTarget(clear && !ally);
    CounterHit();
}

RocketTankAttack::RocketTankAttack() { blastDist = 75.0f; }

RocketTankAttack::RocketTankAttack(GameObject* unit, GameObject* target) : WingmanBlastAttack(unit, target) {
    blastDist = 75.0f;
}

const FactoryReg* RocketTankAttack::GetFactory() const { return UnitTask_FactoryEntry("RocketTankAttack"); }

void RocketTankAttack::Enter() {
    // Each entry to ATTACK resets the stand-off distance, so the creep from an earlier engagement
    // starts over.
    if (curState == kTaskAttack) blastDist = 75.0f;
    WingmanBlastAttack::Enter();
}

void RocketTankAttack::AttackStep(GameObject* target, bool clear, float targetDist2) {
    if (clear || targetDist2 <= 10000.0f) {
        // Stuck is checked only within fighting range. While the target stays hidden, blastDist
        // shrinks by 5 per second of frame time, so 75 reaches the floor of 20 after 11 seconds.
        if (IsStuck()) {
            nextState = kTaskStuck;
        } else {
            RangeAttack();
            // Backs off no faster than this, so it never runs from its own fight.
            CraftControls& c = Controls();
            if (c.throttle < 0.0f) c.throttle = -0.3f;
        }
        // Unseen but near: closer in, a little at a time.
        if (!clear) blastDist = std::max(20.0f, blastDist - 5.0f * Clock_GetFrameTime());
    } else {
        gotoPoint = PositionOf(target);
        nextState = kTaskGoto;
    }
}

GechAttack::GechAttack() = default;

GechAttack::GechAttack(GameObject* unit, GameObject* target) : WingmanBlastAttack(unit, target) {}

GechAttack::~GechAttack() { Retire(); }

const FactoryReg* GechAttack::GetFactory() const { return UnitTask_FactoryEntry("GechAttack"); }

void GechAttack::Enter() {
    // Drive controls are zeroed on every entry; entering ATTACK skips the base Enter, so
    // CounterTarget is not called for the walker.
    ZeroDrive();
    if (curState == kTaskAttack) return;
    WingmanBlastAttack::Enter();
}

void GechAttack::Exit() {
    // Leaving ATTACK skips the base exit entirely; other states still go through it.
    if (curState == kTaskAttack) return;
    WingmanBlastAttack::Exit();
}

void GechAttack::Execute() {
    // With many mounts the walker sprays rather than aims.
    if (me && me->hardpoints && me->hardpoints->present > 3u) {
        fireConeX = 1.0f;
        fireConeY = 1.0f;
    }
    WingmanBlastAttack::Execute();
}

void GechAttack::AttackStep(GameObject* target, bool clear, float) {
    // Unlike the base step, distance does not matter here: any hidden target sends the walker back
    // to GOTO.
    if (clear) {
        AttackManeuver();
    } else {
        gotoPoint = PositionOf(target);
        nextState = kTaskGoto;
    }
}

void GechAttack::AfterStep(bool clear) {
    // The walker fires only in ATTACK and runs no countermeasures.
    if (curState != kTaskAttack) return;
    const bool ally = AI_AllyInLineOfFire(me, targetDistSq, 0.3f);
    FireAtTarget(clear && !ally);
}

// ---- WingmanProcess --------------------------------------------------------------------------

void CombatProcess_ArmCraft(GameObject* craft) {
    // Acts only when no weapon is selected, and then selects the enabled mask as it stands; a
    // craft with a selection keeps it.
    if (!craft || !craft->hardpoints || craft->hardpoints->selected != 0) return;
    UnitAi_WeaponMaskSelect(craft, craft->hardpoints->enabled);
}

void WingmanProcess::OnAttach() { CombatProcess_ArmCraft(me); }

WingmanProcess::WingmanProcess(WingmanKind k, const char* name) : NamedBrain(name), kind(k) {}

bool WingmanProcess::ProcessCommand(int32_t code) {
    // A hunt order switches to the hunt state and answers by voice; an empty code is refused, and
    // every other code goes to CraftProcess.
    if (code == kCmdCodeNone) return false;
    if (code == kCmdCodeHunt) {
        nextState = kUStateUser2;
        UnitProcess_Say(me, kSayHunt);
        return true;
    }
    return CraftProcess::ProcessCommand(code);
}

void WingmanProcess::UpdateFromCommand() {
    // For a hunt the route comes from the unit's current order instead of the base update; with no
    // unit there is no route.
    if (nextState == kUStateUser2) {
        where = me ? me->curCmd.where : nullptr;
        release = false;  // the command keeps its route
        return;
    }
    UnitProcess::UpdateFromCommand();
}

UnitTask* WingmanProcess::MakeAttack(GameObject* target) {
    // Only the rocket tank has its own attack; tanks, scouts and bombers all use AttackTask.
    if (kind == WingmanKind::kRocketTank) return new RocketTankAttack(me, target);
    return new AttackTask(me, target);
}

void WingmanProcess::StateEnter(int32_t state) {
    GameObject* who = GameObject::FromHandle(whoHandle);
    switch (state) {
        case kUStateAttack:
            task = MakeAttack(who);
            return;
        case kUStateUser1:
            // While following, a quick blast rather than gathering a group.
            task = saveState == kUStateFollow ? new WingmanBlastAttack(me, who) : MakeAttack(who);
            return;
        case kUStateUser2:
            // Steering is zeroed before the hunt takes over along the order's route.
            ZeroSteering();
            task = new HuntTask(me, where);
            return;
        default:
            CraftProcess::StateEnter(state);
    }
}

void WingmanProcess::StateExit(int32_t state) {
    if (state == kUStateAttack || state == kUStateUser1 || state == kUStateUser2) {
        DropTask();
        return;
    }
    CraftProcess::StateExit(state);
}

void WingmanProcess::StateExecute(int32_t state) {
    if (state == kUStateUser1) {
        if (TaskDone()) nextState = kUStateWait;
        else UpdateTask();
        return;
    }
    if (state == kUStateUser2) {
        // A hunt that is done and has no new leg ends the state. A route this process owns is
        // freed, a Go order still current is cleared, and the unit waits. The task is looked up
        // through Listed before it is read.
        auto* hunt = dynamic_cast<HuntTask*>(Listed(task));
        if (hunt && hunt->IsDone() && !hunt->NewLeg()) {
            if (release && where) AiPath_DeleteUnnamed(where);
            where = nullptr;
            release = false;
            if (me && me->curCmd.what == kCmdCodeGo) me->ClearCommand();
            nextState = kUStateWait;
            return;
        }
        UpdateTask();
        return;
    }
    CraftProcess::StateExecute(state);
}

GameObject* WingmanProcess::FindEnemy(float range2) {
    // Scouts also count mines as enemies; other kinds use the base search.
    if (kind == WingmanKind::kScout) return AI_FindNearestEnemyCraftOrMine(me, &range2);
    return CraftProcess::FindEnemy(range2);
}

bool WingmanProcess::KeepTarget(int32_t state) {
    UnitTask* current = Listed(task);
    switch (state) {
        case kUStateAttack:
            // While the attack task waits, the enemy is kept only if its squared distance is
            // inside engageRange and less than 15 seconds have passed since the unit's enemyShot
            // time.
            if (current && current->curState == kTaskWait)
                return enemy && UnitAi_Distance2(me, enemy) < engageRange && Clock_GetTime() - me->enemyShot < 15.0f;
            return CraftProcess::KeepTarget(state);
        case kUStateFollow:
            // Following keeps a target only when there is a saved state to return to or the task
            // is actually following.
            if (saveState != kUStateNone || (current && current->curState == kTaskFollow))
                return CraftProcess::KeepTarget(state);
            return false;
        case kUStateUser2:
            // Hunting judges the target as WAIT would.
            return CraftProcess::KeepTarget(kUStateWait);
        default:
            return CraftProcess::KeepTarget(state);
    }
}

// ---- GechProcess -----------------------------------------------------------------------------

GechProcess::GechProcess(const char* name) : NamedBrain(name) {}

void GechProcess::OnAttach() { CombatProcess_ArmCraft(me); }

void GechProcess::StateEnter(int32_t state) {
    if (state == kUStateAttack || state == kUStateUser1) {
        task = new GechAttack(me, GameObject::FromHandle(whoHandle));
        return;
    }
    CraftProcess::StateEnter(state);
}

void GechProcess::StateExit(int32_t state) {
    if (state == kUStateAttack || state == kUStateUser1) {
        DropTask();
        return;
    }
    CraftProcess::StateExit(state);
}

void GechProcess::StateExecute(int32_t state) {
    if (state == kUStateUser1) {
        if (TaskDone()) nextState = kUStateWait;
        else UpdateTask();
        return;
    }
    CraftProcess::StateExecute(state);
}

bool GechProcess::KeepTarget(int32_t state) {
    // A walker without an enemy keeps nothing, and outside WAIT and GOTO it never keeps one.
    if (!enemy) return false;
    switch (state) {
        case kUStateWait:
            return UnitAi_Distance2(me, enemy) < engageRange;
        case kUStateGoto: {
            // Only an enemy in plain sight turns a walker from its way.
            const Vector from = PositionOf(me), to = PositionOf(enemy);
            // The ray spans the whole offset from unit to enemy; the enemy is kept when the cast
            // reports no terrain hit.
            float t = 1.0f;
            return !Terrain_RayCast(from.x, from.y, from.z, to.x - from.x, to.y - from.y, to.z - from.z, &t, nullptr);
        }
        default:
            return false;
    }
}

// ---- factory ---------------------------------------------------------------------------------

void Ai_InstallCombatProcesses() {
    // Friend and enemy entries build the same brain and differ only in name.
    Registration_SetCreate("TankFriend", []() -> sObject* { return new WingmanProcess(WingmanKind::kTank, "TankFriend"); });
    Registration_SetCreate("TankEnemy", []() -> sObject* { return new WingmanProcess(WingmanKind::kTank, "TankEnemy"); });
    Registration_SetCreate("ScoutFriend", []() -> sObject* { return new WingmanProcess(WingmanKind::kScout, "ScoutFriend"); });
    Registration_SetCreate("ScoutEnemy", []() -> sObject* { return new WingmanProcess(WingmanKind::kScout, "ScoutEnemy"); });
    Registration_SetCreate("BomberFriend", []() -> sObject* { return new WingmanProcess(WingmanKind::kBomber, "BomberFriend"); });
    Registration_SetCreate("BomberEnemy", []() -> sObject* { return new WingmanProcess(WingmanKind::kBomber, "BomberEnemy"); });
    Registration_SetCreate("RocketTankFriend",
              []() -> sObject* { return new WingmanProcess(WingmanKind::kRocketTank, "RocketTankFriend"); });
    Registration_SetCreate("RocketTankEnemy",
              []() -> sObject* { return new WingmanProcess(WingmanKind::kRocketTank, "RocketTankEnemy"); });
    Registration_SetCreate("GechFriend", []() -> sObject* { return new GechProcess("GechFriend"); });
    Registration_SetCreate("GechEnemy", []() -> sObject* { return new GechProcess("GechEnemy"); });
}

void Ai_InstallCombatTasks() {
    // Default-constructed tasks with no unit or target, for creation by name.
    Registration_SetCreate("WingmanBlastAttack", []() -> sObject* { return new WingmanBlastAttack; });
    Registration_SetCreate("RocketTankAttack", []() -> sObject* { return new RocketTankAttack; });
    Registration_SetCreate("GechAttack", []() -> sObject* { return new GechAttack; });
}
