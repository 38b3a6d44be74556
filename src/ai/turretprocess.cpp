/*
 * Drives two kinds of unit that fight from where they stand. A gun tower's CheckEnemy moves its
 * process between an unpowered idle state (kUStateUser2), an attack state running GunTowerAttack
 * and the state it was interrupted from. A turret tank's CheckEnemy picks an enemy in a fixed
 * order and interrupts into kUStateUser1 running TurretBlastAttack, while an ordered attack runs
 * TurretAttack, a group attack with a leader and followers. Entering a fighting state deploys the
 * craft and entering a moving state undeploys it. The tank's ranges come from its best weapon in
 * FillRanges, measured at attach and after load instead of being saved.
 */
#include "ai/turretprocess.h"

#include <algorithm>
#include <cmath>

#include "ai/combatprocess.h"
#include "ai/unitservices.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "core/shake.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/hardpoints.h"
#include "fun3d/turret.h"
#include "weapons/weapon.h"

namespace {

// Followers gather within this of a waiting leader (squared).
constexpr float kGatheredSq = 2500.0f;
// The target has moved this far from the point driven to: a new plan (squared).
constexpr float kReplanSq = 10000.0f;
// A computer-side tank fights back this long after a hit; a sniper's hit counts this long.
constexpr float kHitMemory = 15.0f;
// The best range of a tank without a weapon that measures.
constexpr float kDefaultBestRange = 150.0f;

float Now() { return Clock_GetTime(); }

Craft* AsCraft(GameObject* object) { return object ? Craft_FromEntity(object->entity) : nullptr; }

// present is the same mask OnAttach hands to weapon selection; zero means no hardpoint holds a
// weapon.
bool HasWeapons(const GameObject* object) { return object && object->hardpoints && object->hardpoints->present != 0; }

void WeaponOff(Weapon* weapon) {
    if (weapon && weapon->IsTriggerDown()) weapon->ReleaseTrigger();
}

// The task states TurretAttack::Exit treats as fighting when one is left.
bool IsFightState(int32_t state) {
    return state == kTaskAttack || state == kTaskStand || state == kTaskFlee || state == kTaskBlast;
}

// The next search 7 to 10 s away (the shared table holds values of about -1..1).
float NextSearch(float now) { return now + 7.0f + 3.0f * std::min(1.0f, std::fabs(RandomTable_Next())); }

}  // namespace

// ---- gun tower ------------------------------------------------------------------------------

GunTowerProcess::~GunTowerProcess() = default;

// A tower built with guns but none selected would never shoot.
void GunTowerProcess::OnAttach() { CombatProcess_ArmCraft(me); }

// Only a Turret with a non-zero powerPlant counts as powered; any other object counts as unpowered
// and idles.
bool GunTowerProcess::Powered() const {
    const auto* turret = dynamic_cast<const Turret*>(me);
    return turret && turret->powerPlant != 0;
}

// Returns true exactly when it called Resume or Interrupt. An interrupted process back in Wait
// resumes first; power comes before any attack, so an unpowered tower in Attack resumes its saved
// state and, once nothing is saved, interrupts into kUStateUser2, which it leaves only when
// powered again.
bool GunTowerProcess::CheckEnemy() {
    if (!me) return false;
    const float now = Now();
    if (curState == kUStateWait && saveState != kUStateNone) {
        Resume();
        return true;
    }
    const bool powered = Powered();
    if (curState == kUStateUser2) {
        if (!powered) return false;
        Resume();
        return true;
    }
    if (!powered) {
        if (saveState != kUStateNone) {
            Resume();
        } else {
            Interrupt(kUStateUser2);
        }
        return true;
    }
    if (curState == kUStateAttack) {
        GameObject* target = GameObject::FromHandle(whoHandle);
        // An attack holds while the target still resolves within kGunTowerRangeSq; otherwise the
        // tower returns to the state it left.
        if (target && UnitAi_Distance2(me, target) <= kGunTowerRangeSq) return false;
        Resume();
        return true;
    }
    // Searches are throttled by nextEnemyCheck. A found enemy interrupts into attack without
    // moving that time, so a new search can run as soon as the attack ends.
    if (now < nextEnemyCheck) return false;
    GameObject* found = AI_FindNearestEnemyCraftWithin(me, kGunTowerRangeSq);
    if (!found) {
        // Empty search: the next waits 7 to 10 s, e.g. a table value of -0.4 gives now + 8.2.
        nextEnemyCheck = NextSearch(now);
        return false;
    }
    Interrupt(kUStateAttack, found);
    return true;
}

// Attack deploys the craft and starts a GunTowerAttack on whoHandle's object; the idle state
// starts nothing.
void GunTowerProcess::StateEnter(int32_t state) {
    switch (state) {
        case kUStateAttack:
            if (Craft* craft = AsCraft(me)) craft->RequestDeploy();
            task = new GunTowerAttack(me, GameObject::FromHandle(whoHandle));
            return;
        case kUStateUser2:
            return;
        default:
            UnitProcess::StateEnter(state);
    }
}

// Leaving the attack drops its task; leaving the idle state has nothing to undo.
void GunTowerProcess::StateExit(int32_t state) {
    switch (state) {
        case kUStateAttack:
            DropTask();
            return;
        case kUStateUser2:
            return;
        default:
            UnitProcess::StateExit(state);
    }
}

void GunTowerProcess::StateExecute(int32_t state) {
    if (state == kUStateUser2) {
        // Idle: the head holds still.
        if (Craft* craft = AsCraft(me)) craft->controls.steering = 0.0f;
        return;
    }
    if (state == kUStateAttack) {
        UpdateTask();
        return;
    }
    UnitProcess::StateExecute(state);
}

GunTowerAttack::GunTowerAttack() : UnitTask(nullptr, nullptr) {}

// With a target, it starts in Attack and keeps the given target's handle in saveHandle.
GunTowerAttack::GunTowerAttack(GameObject* unit, GameObject* target) : UnitTask(unit, target) {
    if (!target) return;  // born finished
    curState = kTaskAttack;
    saveHandle = target->GetObjHandle();
}

const FactoryReg* GunTowerAttack::GetFactory() const { return UnitTask_FactoryEntry("GunTowerAttack"); }

// Ends when the target is gone or now an ally, or the tower has no hardpoints. In Attack it turns
// toward aimDir and nudges pitch by a fifth of aimDir.y over the target distance, clamped to
// -1..1: aimDir.y 10 at targetDistSq 400 gives length 20, rise 0.5 and +0.1 pitch.
void GunTowerAttack::Execute() {
    if (curState == kTaskDone || !me) return;
    GameObject* target = GameObject::FromHandle(himHandle);
    if (!target || me->IsAlly(target) || !me->hardpoints) {
        nextState = kTaskDone;
        return;
    }
    const bool clear = LineOfFireClear();
    lineOfFire = clear ? 1 : 0;
    if (curState == kTaskAttack) {
        TurnToward(aimDir, Vector{});
        DriveToward(Vector{});
        const float length = std::sqrt(std::max(targetDistSq, 0.0f));
        const float rise = length > 0.0f ? aimDir.y / length : 0.0f;
        pitch = std::clamp(pitch + 0.2f * rise, -1.0f, 1.0f);
        Controls().pitch = pitch;
    }
    // Fires only with a clear line and no ally in the way; the tower passes 0.3 where the blast
    // attack passes its fireConeX of 0.02.
    const bool ally = AI_AllyInLineOfFire(me, targetDistSq, 0.3f);
    FireAtTarget(clear && !ally);
}

// ---- turret tank ----------------------------------------------------------------------------

TurretTankProcess::~TurretTankProcess() = default;

void TurretTankProcess::Deploy() {
    if (Craft* craft = AsCraft(me)) craft->RequestDeploy();
}

void TurretTankProcess::Undeploy() {
    if (Craft* craft = AsCraft(me)) craft->RequestUndeploy();
}

// weaponMask gets one bit per hardpoint holding the chosen weapon. Reach 200 with lifetime 2 gives
// maxRangeSq 40000, rangeRatio 100 and rangeRatioInv 0.01; with no measurable weapon, minRangeSq
// is 0, maxRangeSq 22500 and the ratios 150 and 1/150.
void TurretTankProcess::FillRanges() {
    BestWeaponRange best;
    float minimum = 0.0f, range = kDefaultBestRange, factor = 1.0f;
    weaponMask = 0;
    if (me) AI_BestWeaponRange(me, &best);
    if (best.weapon) {
        // The best weapon's blast radius becomes the minimum range.
        minimum = best.blastRadius;
        range = best.reach;
        factor = best.lifetime;
        if (me->hardpoints)
            for (int i = 0; i < kHardpointCount; ++i)
                if (me->hardpoints->weapons[i] == best.weapon) weaponMask |= 1u << i;
    }
    minRangeSq = minimum * minimum;
    maxRangeSq = range * range;
    rangeFactor = factor;
    // Neither can be 0: the best reach is never under 9 m, and a shot's life only counts when
    // its reach (speed x life) beats 10 m.
    rangeRatio = range / factor;
    rangeRatioInv = factor / range;
}

void TurretTankProcess::OnAttach() {
    // The deployed tank fires every weapon it carries. The ranges come from the selected
    // weapons, so they are measured after the selection: measured before it, a new tank took
    // the 150 m default while the same tank after a load knew its gun's reach.
    if (me && me->hardpoints && me->hardpoints->selected == 0) UnitAi_WeaponMaskSelect(me, me->hardpoints->present);
    FillRanges();
}

// Saves only the deploy wait, the attack timer and the user flag before the base fields; ranges
// and weaponMask are rebuilt by FillRanges after load.
bool TurretTankProcess::Save(FILE* stream) {
    return Field_WriteBool(stream, waitDeploy, "waitDeploy") && Field_WriteFloat(stream, waitDeployTime, "waitDeployTime") &&
           Field_WriteFloat(stream, nextAttackTime, "nextAttackTime") && Field_WriteBool(stream, attackUser, "attackUser") &&
           UnitProcess::Save(stream);
}

// Reads the same four fields in Save's order before the base fields.
bool TurretTankProcess::Load() {
    return Field_ReadBool("waitDeploy", &waitDeploy) && Field_ReadFloat("waitDeployTime", &waitDeployTime) &&
           Field_ReadFloat("nextAttackTime", &nextAttackTime) && Field_ReadBool("attackUser", &attackUser) &&
           UnitProcess::Load();
}

// The base is restored first, then FillRanges measures the weapons as they stand after load; the
// base result is returned.
bool TurretTankProcess::PostLoad() {
    const bool ok = UnitProcess::PostLoad();
    FillRanges();
    return ok;
}

// Picks the enemy in a fixed order: an interrupted tank keeps its fought enemy, then a recent
// sniper, then the user if last fought and within maxRangeSq, else a throttled search within
// maxRangeSq. Returns true exactly when it called Resume or Interrupt.
bool TurretTankProcess::CheckEnemy() {
    if (!me) return false;
    const float now = Now();
    GameObject* sniper = UnitAi_RecentSniper(me);
    GameObject* user = GameObject_GetUser();
    const bool engaged = saveState != kUStateNone;
    enemy = nullptr;
    if (engaged) {
        enemy = FoughtEnemy(user, &attackUser);
    } else if (sniper) {
        enemy = sniper;
    } else if (attackUser && user && UnitAi_Distance2(me, user) <= maxRangeSq) {
        enemy = user;
    } else {
        // Reaching the search clears attackUser, so the user is chased again only after being
        // found or fought anew.
        attackUser = false;
        if (now < nextEnemyCheck) return false;
        enemy = AI_FindNearestEnemyCraftWithin(me, maxRangeSq);
        if (!enemy) {
            nextEnemyCheck = NextSearch(now);
            return false;
        }
    }
    // Checks use the state the tank was in before the interrupt, and defendObject is that state's
    // target when it was an attack or a follow.
    const int32_t examined = engaged ? saveState : curState;
    const uint32_t examinedWho = engaged ? saveWho : whoHandle;
    defendObject = (examined == kUStateAttack || examined == kUStateFollow) ? GameObject::FromHandle(examinedWho) : nullptr;
    bool engageable = false;
    if (enemy && HasWeapons(me)) {
        if (enemy == sniper) {
            engageable = true;
        } else if (independence != 0 || examined == kUStateWait) {
            Craft* craft = AsCraft(me);
            const bool deployed = craft && craft->IsDeployed();
            const bool inReach = UnitAi_Distance2(me, enemy) <= maxRangeSq;
            const bool userSide = me->team == GameObject_GetUserTeam();
            engageable = (deployed && inReach) || (!userSide && now - me->enemyShot < kHitMemory);
        }
    }
    // An interrupted tank keeps fighting while the enemy stays engageable and resumes its old
    // state once it is not.
    if (engaged) {
        if (engageable) return false;
        Resume();
        return true;
    }
    if (!engageable) return false;
    // attackUser records whether the user is the new enemy, so later checks can keep choosing the
    // user.
    Interrupt(kUStateUser1, enemy);
    attackUser = enemy == user;
    return true;
}

void TurretTankProcess::StateEnter(int32_t state) {
    GameObject* who = GameObject::FromHandle(whoHandle);
    switch (state) {
        case kUStateWait: {
            // A tank whose vertical speed exceeds 10 delays its deploy by 10 s, which
            // StateExecute's Wait case performs; otherwise it deploys at once.
            const float fall = me ? std::fabs(me->euler.velocity.y) : 0.0f;
            if (fall > 10.0f) {
                waitDeployTime = Now() + 10.0f;
            } else {
                waitDeployTime = Now();
                Deploy();
            }
            UnitProcess::StateEnter(state);
            return;
        }
        case kUStateGoto:
        case kUStateFollow:
        case kUStateRescue:
        case kUStateRecycle:
            // Moving states undeploy and zero steering first, then the base starts the move.
            Undeploy();
            ZeroSteering();
            UnitProcess::StateEnter(state);
            return;
        case kUStateAttack:
            Deploy();
            task = new TurretAttack(me, who);
            return;
        case kUStateUser1:
            Deploy();
            task = new TurretBlastAttack(me, who);
            nextAttackTime = Now() + 3.0f;
            return;
        default:
            UnitProcess::StateEnter(state);
    }
}

// Only the interrupt state's task is dropped here; every other state, the ordered attack included,
// leaves through the base.
void TurretTankProcess::StateExit(int32_t state) {
    if (state == kUStateUser1) {
        DropTask();
        return;
    }
    UnitProcess::StateExit(state);
}

void TurretTankProcess::StateExecute(int32_t state) {
    switch (state) {
        case kUStateWait: {
            Craft* craft = AsCraft(me);
            // Retries the deploy while waiting, only when still undeployed, with no deploy already
            // set in the controls and the delay from StateEnter passed.
            if (craft && craft->IsUndeployed() && !craft->controls.deploy && Now() > waitDeployTime) Deploy();
            UnitProcess::StateExecute(state);
            return;
        }
        case kUStateUser1:
            UpdateTask();
            return;
        default:
            UnitProcess::StateExecute(state);
    }
}

// ---- the ordered attack -----------------------------------------------------------------------

TurretAttack::TurretAttack() = default;

TurretAttack::TurretAttack(GameObject* unit, GameObject* target) : GroupAttack(unit, target) {
    // The range attack's standoff.
    blastDist = 40.0f;
}

TurretAttack::~TurretAttack() { Retire(); }

const FactoryReg* TurretAttack::GetFactory() const { return UnitTask_FactoryEntry("TurretAttack"); }

// Rejoin follows the base PostLoad, whose result is returned unchanged.
bool TurretAttack::PostLoad() {
    const bool ok = UnitTask::PostLoad();
    Rejoin();
    return ok;
}

void TurretAttack::Choose() { ChooseLeader(false); }

bool TurretAttack::LeaderEngaged() {
    // The tank goes for the target itself only once its leader attacks or stands.
    return LeaderEngagedBy([](int32_t state) { return state == kTaskAttack || state == kTaskStand; });
}

void TurretAttack::Enter() {
    if (EnterApproachOrForm()) return;
    switch (curState) {
        case kTaskStand:
        case kTaskBlast:
            attackStart = Now();
            break;
        case kTaskAttack:
            Countermeasures();
            break;
        default:
            break;
    }
}

void TurretAttack::Exit() { ExitState(IsFightState); }

// Works in two modes: when himHandle is the ordered target in saveHandle, the task ends once that
// target is gone, allied or the tank unarmed; otherwise himHandle is the unit this tank follows,
// and losing it restarts the task at Start. A state handled by StepApproach returns after
// FireControl.
void TurretAttack::Execute() {
    if (curState == kTaskDone || !me) return;
    GameObject* who = GameObject::FromHandle(himHandle);
    if (himHandle == saveHandle) {
        if (!who || me->IsAlly(who) || !HasWeapons(me)) {
            nextState = kTaskDone;
            return;
        }
    } else if (!who) {
        nextState = kTaskStart;
        return;
    }
    GameObject* target = GameObject::FromHandle(saveHandle);
    const Vector at = UnitPosition();
    // With the ordered target gone, plans use gotoPoint in its place.
    const Vector targetAt = target ? AI_PositionOf(target) : gotoPoint;
    obstacle = AI_FindNearestSolid(me, at);
    lineOfFire = 0;
    // The turret tank replans on the ordered target's place, not the leader's.
    if (StepApproach(at, targetAt, who)) {
        FireControl(false);
        return;
    }
    switch (curState) {
        case kTaskWait: {
            // The leader waits until every follower behind it is near.
            bool gathered = true;
            const uint32_t mine = me->GetObjHandle();
            if (record)
                for (const AttackRecord::Entry& e : record->entries) {
                    // Only listed attackers whose task follows this tank in Follow or Catch count;
                    // one farther than 50 m on the ground (2500 squared) keeps the leader braking.
                    if (!e.task || e.task == this || e.task->himHandle != mine) continue;
                    if (e.task->curState != kTaskFollow && e.task->curState != kTaskCatch) continue;
                    if (!UnitAi_IsListedObject(e.attacker)) continue;
                    if (Vec3_GroundDistSq(at, AI_PositionOf(e.attacker)) > kGatheredSq) gathered = false;
                }
            if (gathered) nextState = kTaskGoto;
            else Brake();
            break;
        }
        case kTaskStand:
            // Stand gives way to Flee once the tank is hit after the stand began; Enter set
            // attackStart.
            if (me->enemyShot > attackStart) nextState = kTaskFlee;
            else StandAttack();
            Sight();
            break;
        case kTaskBlast:
            Sight();
            RangeAttack();
            break;
        case kTaskLead:
            // Inside waitRangeSq of the plan point it waits; then it checks for being stuck; a
            // target more than 100 m (10000 squared) from the plan point asks for Lead again, the
            // replan case; otherwise it advances to the next plan point.
            if (Vec3_GroundDistSq(at, gotoPoint) < waitRangeSq) nextState = kTaskWait;
            else if (IsStuck()) nextState = kTaskStuck;
            else if (Vec3_GroundDistSq(targetAt, gotoPoint) > kReplanSq) nextState = kTaskLead;
            else AdvancePlanPoint();
            break;
        case kTaskCatch:
            // A follower does nothing more here once its leader attacks or stands. Within 50 m of
            // the leader it follows; while the leader stays within 100 m of the plan point and the
            // tank is over 15 m (225 squared) from it, it drives on; otherwise Catch is asked for
            // again.
            if (LeaderEngaged()) break;
            if (Vec3_GroundDistSq(at, AI_PositionOf(who)) < kGatheredSq) {
                nextState = kTaskFollow;
            } else if (Vec3_GroundDistSq(AI_PositionOf(who), gotoPoint) < kReplanSq &&
                       Vec3_GroundDistSq(at, gotoPoint) > 225.0f) {
                if (IsStuck()) nextState = kTaskStuck;
                else CatchUpDrive();
            } else {
                nextState = kTaskCatch;
            }
            break;
        default:
            break;
    }
    FireControl(false);
}


// ---- the stand-and-fire attack ----------------------------------------------------------------

TurretBlastAttack::TurretBlastAttack() : UnitTask(nullptr, nullptr) { fireConeX = 0.02f; }

// The cone values are set before the target check, so a task born finished has them too.
TurretBlastAttack::TurretBlastAttack(GameObject* unit, GameObject* target) : UnitTask(unit, target) {
    fireConeX = 0.02f;
    fireConeY = 0.0f;
    if (!target) return;  // born finished
    curState = kTaskAttack;
    saveHandle = target->GetObjHandle();
}

TurretBlastAttack::~TurretBlastAttack() { Retire(); }

const FactoryReg* TurretBlastAttack::GetFactory() const { return UnitTask_FactoryEntry("TurretBlastAttack"); }

void TurretBlastAttack::Enter() {
    // Counter-targeting on entering Attack needs a counter weapon and a target that still
    // resolves.
    if (curState == kTaskAttack && counterWeapon && GameObject::FromHandle(himHandle)) CounterTarget();
}

// Leaving Attack releases the weapon's trigger if it is down.
void TurretBlastAttack::Exit() {
    if (curState == kTaskAttack) WeaponOff(weapon);
}

// Ends on a lost or allied target or an unarmed tank. It fires only on a clear line, with the ally
// check using fireConeX, and CounterHit runs every frame whether the line is clear or not.
void TurretBlastAttack::Execute() {
    if (curState == kTaskDone || !me) return;
    GameObject* target = GameObject::FromHandle(himHandle);
    if (!target || me->IsAlly(target) || !HasWeapons(me)) {
        nextState = kTaskDone;
        return;
    }
    obstacle = AI_FindNearestSolid(me, UnitPosition());
    const bool clear = LineOfFireClear();
    lineOfFire = clear ? 1 : 0;
    if (curState == kTaskAttack) StandAttack();
    if (clear) FireAtTarget(!AI_AllyInLineOfFire(me, targetDistSq, fireConeX));
    CounterHit();
}

// ---- factory ----------------------------------------------------------------------------------

void Ai_InstallTurretProcesses() {
    // Friend and enemy names build the same class and differ only in the name passed in.
    Registration_SetCreate("GunTowerFriend", []() -> sObject* { return new GunTowerProcess("GunTowerFriend"); });
    Registration_SetCreate("GunTowerEnemy", []() -> sObject* { return new GunTowerProcess("GunTowerEnemy"); });
    Registration_SetCreate("GunTowerAttack", []() -> sObject* { return new GunTowerAttack; });
    Registration_SetCreate("TurretTankFriend", []() -> sObject* { return new TurretTankProcess("TurretTankFriend"); });
    Registration_SetCreate("TurretTankEnemy", []() -> sObject* { return new TurretTankProcess("TurretTankEnemy"); });
    Registration_SetCreate("TurretAttack", []() -> sObject* { return new TurretAttack; });
    Registration_SetCreate("TurretBlastAttack", []() -> sObject* { return new TurretBlastAttack; });
}
