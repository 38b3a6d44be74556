#include "ai/attacktask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/aipath.h"
#include "ai/avoidance.h"
#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/hardpoints.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "platform/random.h"
#include "weapons/weapon.h"
#include "platform/statereset.h"

namespace {

constexpr float kTwoPi = 6.28318530717958f;

RosterRegistry<AttackRecord, &AttackRecord::targetHandle>& Records() {
    static RosterRegistry<AttackRecord, &AttackRecord::targetHandle> records;
    return records;
}

float Now() { return Clock_GetTime(); }

Vector PositionOf(const GameObject* object) {
    if (object && object->entity) {
        const DVector& p = object->entity->local.posit;
        return Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    }
    return object ? object->pos : Vector{};
}

bool IsKindGroup(const GameObject* object) { return object && ObjectClass_IsKindGroup(object->objClass); }

bool IsFightState(int32_t state) {
    return state == kTaskAttack || state == kTaskSlide || state == kTaskStand || state == kTaskFlee ||
           state == kTaskBlast;
}

}  // namespace

// ---- the registry ----------------------------------------------------------------------------

void AttackRecord::Add(GameObject* attacker, UnitTask* task) {
    entries.push_back(Entry{attacker, task});
    // The side of the target the attack opened from: the first attacker's bearing, kept for the
    // record's life whoever joins or leaves after it.
    if (entries.size() != 1) return;
    GameObject* target = GameObject::FromHandleRaw(targetHandle);
    if (!attacker || !target) {
        baseBearing = 0.0f;
        return;
    }
    const Vector d{PositionOf(attacker).x - PositionOf(target).x, 0.0f, PositionOf(attacker).z - PositionOf(target).z};
    baseBearing = std::atan2(d.x, d.z);
}

bool AttackRecord::Remove(GameObject* attacker) {
    Erase(attacker);
    return Records().DropIfEmpty(this);
}

const AttackRecord::Entry* AttackRecord::Previous(const GameObject* attacker) const {
    const int32_t k = IndexOf(attacker);
    if (k == 0 || k >= Count()) return nullptr;
    return &entries[static_cast<size_t>(k - 1)];
}

AttackRecord* AttackRegistry_Get(GameObject* target) { return Records().Get(target); }

AttackRecord* AttackRegistry_Join(GameObject* target, GameObject* attacker, UnitTask* task) {
    AttackRecord* record = AttackRegistry_Get(target);
    record->Add(attacker, task);
    return record;
}

const std::vector<AttackRecord*>& AttackRegistry() { return Records().List(); }

void AttackRegistry_Reset() { Records().Reset(); }
GV_STATE_RESET(State, AttackRegistry_Reset);

// ---- AttackTask ------------------------------------------------------------------------------

// ---- GroupAttack -----------------------------------------------------------------------------

GroupAttack::GroupAttack() : UnitTask(nullptr, nullptr) {}

GroupAttack::GroupAttack(GameObject* unit, GameObject* target) : UnitTask(unit, target) {
    if (!target) return;  // born finished
    attackTarget = target->GetObjHandle();
    record = AttackRegistry_Join(target, unit, this);
    saveHandle = target->GetObjHandle();
    Begin();
}

GroupAttack::~GroupAttack() {
    if (record) record->Remove(me);
    record = nullptr;
}

bool GroupAttack::Save(FILE* stream) {
    return Field_WriteFloat(stream, attackRangeSq, "attackRangeSq") &&
           Field_WriteFloat(stream, waitRangeSq, "waitRangeSq") && SaveOwn(stream) && UnitTask::Save(stream);
}

bool GroupAttack::Load() {
    return Field_ReadFloat("attackRangeSq", &attackRangeSq) && Field_ReadFloat("waitRangeSq", &waitRangeSq) &&
           LoadOwn() && UnitTask::Load();
}

void GroupAttack::TakeFormationSlot() {
    if (!GameObject::FromHandle(himHandle) || !record) {
        followDx = 3.0f;
        followDz = -30.0f;
        return;
    }
    record->FormationSlot(himHandle, this, &followDx, &followDz);
}

bool GroupAttack::EnterApproachOrForm() {
    if (EnterApproach()) return true;
    switch (curState) {
        case kTaskStart:
            Choose();
            return true;
        case kTaskFollow:
            TakeFormationSlot();
            return true;
        default:
            return false;
    }
}

void GroupAttack::ExitState(bool (*fights)(int32_t state)) {
    if (!ExitApproach() && fights(curState) && !fights(nextState) && weapon && weapon->IsTriggerDown())
        weapon->ReleaseTrigger();
    desired = Vector{};
}

void GroupAttack::Countermeasures() {
    if (counterWeapon && GameObject::FromHandle(himHandle)) CounterTarget();
}

void GroupAttack::Rejoin() {
    if (record || !me) return;
    if (GameObject* target = GameObject::FromHandle(attackTarget)) record = AttackRegistry_Join(target, me, this);
}

void GroupAttack::ChooseLeader(bool eager) {
    GameObject* target = GameObject::FromHandle(saveHandle);
    if (!target) {
        nextState = kTaskDone;
        return;
    }
    const Vector at = UnitPosition();
    // Near the target (320 m), waiting for others would only give it time: straight in.
    if (Vec3_GroundDistSq(at, AI_PositionOf(target)) < attackRangeSq) {
        himHandle = saveHandle;
        nextState = kTaskGoto;
        return;
    }
    GameObject* leader = nullptr;
    // A leader is only worth following within 150 m: farther, catching it up takes as long as
    // driving to the target alone, and the group would arrive strung out all the same.
    float best = 22500.0f;
    if (record)
        for (const AttackRecord::Entry& e : record->entries) {
            if (e.attacker == me || !e.task || !UnitAi_IsListedObject(e.attacker)) continue;
            // A task that chose to lead this very frame has not entered LEAD yet; counting it keeps
            // two attackers starting together from both taking the lead.
            const bool leading = e.task->curState == kTaskLead || (eager && e.task->nextState == kTaskLead);
            if (!leading) continue;
            const float d = Vec3_GroundDistSq(at, AI_PositionOf(e.attacker));
            if (eager ? d <= best : d < best) {
                best = d;
                leader = e.attacker;
            }
        }
    if (leader) {
        himHandle = leader->GetObjHandle();
        nextState = kTaskFollow;
    } else {
        himHandle = saveHandle;
        nextState = kTaskLead;
    }
}

bool GroupAttack::LeaderEngagedBy(bool (*fights)(int32_t state)) {
    GameObject* leader = GameObject::FromHandle(himHandle);
    auto* process = leader ? dynamic_cast<UnitProcess*>(leader->aiProcess) : nullptr;
    UnitTask* task = process ? AiTasks_FindUnitTask(process->task) : nullptr;
    // A leader that lost its task (killed, or given another order) leaves nobody to follow: choose
    // again from the start.
    if (!task) {
        nextState = kTaskStart;
        return true;
    }
    // The leader fighting means the group has arrived: each follower goes for the target itself.
    if (!fights(task->curState)) return false;
    himHandle = saveHandle;
    nextState = kTaskGoto;
    return true;
}

bool GroupAttack::StepApproach(const Vector& at, const Vector& targetAt, GameObject* leader) {
    switch (curState) {
        case kTaskGoto:
            GotoStep(Sight(), at, targetAt);
            return true;
        case kTaskStuck:
            StuckRecover();
            return true;
        case kTaskFollow:
            if (!LeaderEngaged()) KeepUp(at, leader);
            return true;
        case kTaskAttack:
            if (Sight()) RangeAttack();
            else nextState = kTaskGoto;
            return true;
        default:
            return false;
    }
}

bool GroupAttack::Sight() {
    lineOfFire = LineOfFireClear() ? 1 : 0;
    return lineOfFire != 0;
}

void GroupAttack::GotoStep(bool inSight, const Vector& at, const Vector& targetAt) {
    // Plan again when the target has moved more than 100 m from where the plan leads, or when the
    // unit stands at the plan's end and still has no line of fire.
    if (inSight) nextState = kTaskBlast;
    else if (IsStuck()) nextState = kTaskStuck;
    else if (Vec3_GroundDistSq(targetAt, gotoPoint) > 10000.0f || Vec3_GroundDistSq(at, gotoPoint) < 100.0f)
        nextState = kTaskGoto;
    else AdvancePlanPoint();
}

void GroupAttack::KeepUp(const Vector& at, GameObject* leader) {
    // Over 100 m behind, the follow step's straight steering would lose the leader round the first
    // obstacle: a planned route catches it up.
    if (Vec3_GroundDistSq(at, AI_PositionOf(leader)) > 10000.0f) {
        gotoPoint = AI_PositionOf(leader);
        nextState = kTaskCatch;
    } else if (IsStuck()) {
        nextState = kTaskStuck;
    } else {
        FollowStep();
    }
}

void GroupAttack::CatchUpDrive() {
    AdvancePlanPoint();
    CraftControls& c = Controls();
    // Already driving flat out and still behind: the boost is what is left.
    c.boost = c.throttle == 1.0f ? 1 : 0;
}

void GroupAttack::FireControl(bool buildUp) {
    if (lineOfFire) {
        CraftControls& c = Controls();
        const bool ally = AI_AllyInLineOfFire(me, targetDistSq, 0.3f);
        // Crowding the attacker ahead: slide clear at full strafe, before any friend in the line of
        // fire is weighed.
        if (AheadTooClose()) c.strafe = 1.0f;
        // Slide aside while a friend stands in the way, holding the shot.
        else if (buildUp) c.strafe = ally ? std::min(c.strafe + 0.25f, 1.0f) : c.strafe;
        else c.strafe = ally ? 0.25f : 0.0f;
        FireAtTarget(!ally);
    }
    CounterHit();
}

// Only the attacker that joined just before counts: of two that close on each other, the later one
// gives way and the earlier keeps its line, so they do not both veer the same way.
bool GroupAttack::AheadTooClose() {
    const AttackRecord::Entry* ahead = record ? record->Previous(me) : nullptr;
    return ahead && UnitAi_IsListedObject(ahead->attacker) &&
           Vec3_GroundDistSq(UnitPosition(), AI_PositionOf(ahead->attacker)) < 25.0f;
}

// ---- AttackTask ------------------------------------------------------------------------------

AttackTask::AttackTask() = default;

AttackTask::AttackTask(GameObject* unit, GameObject* target) : GroupAttack(unit, target) {
    if (!target) return;  // born finished
    blastDist = 40.0f;
    fireConeX = 0.02f;
    fireConeY = 0.0f;
}

AttackTask::~AttackTask() { Retire(); }

const FactoryReg* AttackTask::GetFactory() const { return UnitTask_FactoryEntry("AttackTask"); }

bool AttackTask::SaveOwn(FILE* stream) { return Field_WriteInt(stream, static_cast<int32_t>(fleeFrom), "fleeFrom"); }

bool AttackTask::LoadOwn() {
    int32_t flee = 0;
    // The handle is the saved one until PostLoad maps it to the live object.
    const bool ok = Field_ReadInt("fleeFrom", &flee);
    fleeFrom = static_cast<uint32_t>(flee);
    return ok;
}

bool AttackTask::PostLoad() {
    fleeFrom = Field_ResolveHandle(fleeFrom);
    return UnitTask::PostLoad();  // joins the record again
}

void AttackTask_Relink(UnitTask* task) {
    if (auto* attack = dynamic_cast<AttackTask*>(task)) attack->Rejoin();
}

void AttackTask::Enter() {
    if (EnterApproachOrForm()) return;
    switch (curState) {
        // The fight's clock starts again here: a stand lasts 8 s and a flee 3 s from it, a slide
        // that follows at most 10 s, and a hit taken since counts as being shot at while standing
        // or blasting.
        case kTaskStand:
        case kTaskFlee:
        case kTaskBlast:
            attackStart = Now();
            Countermeasures();
            break;
        case kTaskAttack:
        case kTaskSlide:
            Countermeasures();
            break;
        default:
            break;
    }
}

// The object fled from is only of use while fleeing; a later FLEE names its own.
void AttackTask::Exit() {
    if (curState == kTaskFlee) fleeFrom = 0;
    ExitState(IsFightState);
}

void AttackTask::Choose() { ChooseLeader(true); }

void AttackRecord::FormationSlot(uint32_t leaderHandle, const UnitTask* task, float* side, float* along) const {
    int32_t n = 0, k = -1;
    // Only the units still behind this leader take a place: the formation closes up as followers
    // break off to fight.
    for (const Entry& e : entries) {
        if (!e.task || e.task->himHandle != leaderHandle) continue;
        const int32_t s = e.task->curState;
        if (s != kTaskStuck && s != kTaskFollow && s != kTaskCatch) continue;
        if (e.task == task) k = n;
        ++n;
    }
    if (k < 0) k = n++;  // not counted yet: the last place
    Formation_Place(n, k, side, along);
}

bool AttackTask::LeaderEngaged() { return LeaderEngagedBy(IsFightState); }

bool AttackTask::FollowerCatching() {
    const uint32_t mine = me ? me->GetObjHandle() : 0;
    // A follower still catching up would arrive to find the leader gone: the leader holds until
    // none is left behind, then leads the attack itself.
    if (record)
        for (const AttackRecord::Entry& e : record->entries)
            if (e.task && e.task != this && e.task->curState == kTaskCatch && e.task->himHandle == mine) return true;
    nextState = kTaskGoto;
    return false;
}

void AttackTask::Execute() {
    if (curState == kTaskDone) return;
    GameObject* target = GameObject::FromHandle(himHandle);
    if (himHandle == saveHandle) {
        // A target that has come over to the unit's side is let go, unless the player ordered this
        // very attack; a unit with no weapons has nothing to attack with.
        const bool ordered = me->curCmd.what == kCmdCodeAttack && me->curCmd.priority != 0;
        if (!target || !me->hardpoints || (me->IsAlly(target) && !ordered)) {
            nextState = kTaskDone;
            return;
        }
    } else if (!target) {
        nextState = kTaskStart;
        return;
    }
    const Vector at = UnitPosition();
    obstacle = AI_FindNearestSolid(me, at);
    lineOfFire = 0;
    const float since = Now() - attackStart;
    const bool hitSinceStart = me->enemyShot > attackStart;
    if (StepApproach(at, PositionOf(target), target)) {
        FireControl(true);
        return;
    }
    switch (curState) {
        case kTaskWait:
            if (FollowerCatching()) Brake();
            break;
        // SLIDE works round the target to a line of fire, for at most 10 s after the attack began.
        // A building cannot turn to face the unit, so there is nothing to slide for: straight to
        // the blast. A target close abeam is taken standing; anywhere else the unit blasts from
        // range.
        case kTaskSlide: {
            const bool clear = Sight();
            const bool inRange = Vec3_GroundDistSq(at, PositionOf(target)) <= reachSq;
            if (inRange && IsKindGroup(target)) {
                nextState = kTaskBlast;
            } else if (inRange && since <= 10.0f) {
                if (IsStuck()) {
                    nextState = kTaskStuck;
                } else if (!clear) {
                    FormationStep();
                    // Under 5 m left to slide: the circle has nothing more to give, so shoot from
                    // here.
                    if (desired.x * desired.x + desired.y * desired.y + desired.z * desired.z < 25.0f)
                        nextState = kTaskBlast;
                } else {
                    nextState = Relation_SideOn(me, target) ? kTaskStand : kTaskBlast;
                }
            } else {
                // Out of reach, or the slide took too long: close in again.
                nextState = kTaskGoto;
            }
            break;
        }
        // A unit standing still is an easy mark: once hit it flees from the shooter, and it stands
        // 8 s at most before it moves off the target on its own.
        case kTaskStand: {
            const bool clear = Sight();
            if (hitSinceStart) {
                fleeFrom = me->lastShooter;
                nextState = kTaskFlee;
            } else if (clear) {
                if (since > 8.0f) {
                    fleeFrom = target->GetObjHandle();
                    nextState = kTaskFlee;
                } else {
                    StandAttack();
                }
            } else {
                nextState = kTaskSlide;
            }
            break;
        }
        case kTaskFlee: {
            Sight();
            GameObject* from = GameObject::FromHandle(fleeFrom);
            // 75 m off the one it fled from is far enough to turn back and work round to it again;
            // a flee of more than 3 s ends in a blast, and so does a stuck one, which cannot get
            // away and fights where it stands.
            if (!from || Vec3_GroundDistSq(at, PositionOf(from)) > 5625.0f) {
                nextState = kTaskSlide;
            } else if (IsStuck()) {
                nextState = kTaskBlast;
            } else {
                AttackManeuver();
                if (since > 3.0f) nextState = kTaskBlast;
            }
            break;
        }
        // Blasting a building that is out of sight, the unit drives back into sight; anything else
        // may still be found by sliding round it.
        case kTaskBlast: {
            const bool clear = Sight();
            if (hitSinceStart) {
                fleeFrom = me->lastShooter;
                nextState = kTaskFlee;
            } else if (clear) {
                RangeAttack();
            } else {
                nextState = IsKindGroup(target) ? kTaskGoto : kTaskSlide;
            }
            break;
        }
        // The leader stops 370 m short of the target, just outside the 320 m at which the attack
        // goes in at once, and waits there for its followers.
        case kTaskLead:
            if (Vec3_GroundDistSq(at, gotoPoint) < waitRangeSq) nextState = kTaskWait;
            else if (IsStuck()) nextState = kTaskStuck;
            else if (Vec3_GroundDistSq(PositionOf(target), gotoPoint) > 10000.0f) nextState = kTaskLead;
            else AdvancePlanPoint();
            break;
        case kTaskCatch:
            // Unlike the turret tank's, this catch-up replans first and checks stuck on its own.
            if (LeaderEngaged()) break;
            // Within 50 m of the leader it can keep station by steering alone. The plan led to
            // where the leader was: once it has moved on over 100 m from there, or the unit is
            // within 15 m of the plan's end, plan again to where the leader is now.
            if (Vec3_GroundDistSq(at, PositionOf(target)) < 2500.0f) {
                nextState = kTaskFollow;
            } else if (Vec3_GroundDistSq(PositionOf(target), gotoPoint) > 10000.0f) {
                nextState = kTaskCatch;
            } else if (IsStuck()) {
                nextState = kTaskStuck;
            } else if (Vec3_GroundDistSq(at, gotoPoint) >= 225.0f) {
                CatchUpDrive();
            } else {
                nextState = kTaskCatch;
            }
            break;
        default:
            break;
    }
    FireControl(true);
}


// ---- HuntTask --------------------------------------------------------------------------------

HuntTask::HuntTask() = default;

HuntTask::HuntTask(GameObject* unit, AiPath* route) : GotoTask(unit, route, true), my_craft(unit) { NewLeg(); }

HuntTask::HuntTask(GameObject* unit, const Vector& point) : GotoTask(unit, point), my_craft(unit) { NewLeg(); }

const FactoryReg* HuntTask::GetFactory() const { return UnitTask_FactoryEntry("HuntTask"); }

bool HuntTask::Save(FILE* stream) { return Field_WritePointer(stream, my_craft, "my_craft") && GotoTask::Save(stream); }

bool HuntTask::Load() { return Field_ReadPointerFixup("my_craft", &my_craft, FixupKind::Object, "HuntTask my_craft") && GotoTask::Load(); }

bool HuntTask::PostLoad() {
    const bool ok = GotoTask::PostLoad();
    // A file may name anything as the hunter: the task's own unit is the one that hunts.
    if (!UnitAi_IsListedObject(my_craft)) my_craft = me;
    return ok;
}

// A straight-line plan means the planner found no way to the hunt point: driving that line would
// end against whatever blocks it.
bool HuntTask::IsDone() { return curState == kTaskDone || (plan && plan->pathType == kPathTypeStraight); }

bool HuntTask::NewLeg() {
    const float now = Now();
    if (huntCount < 5) {
        huntTimes[huntCount++] = now;
    } else {
        std::copy(huntTimes + 1, huntTimes + 5, huntTimes);
        huntTimes[4] = now;
    }
    ReleaseRoute();
    Vector point{};
    if (!my_craft || !PickPoint(&point)) return false;
    // The last leg's plan goes with it (a failed one would end the new leg at once).
    if (UnitAi_IsListedObject(me)) Exit();
    FreePlan();
    NewRouteTo(point);
    destPoint = point;
    Begin();
    return true;
}

bool HuntTask::PickPoint(Vector* point) {
    const float now = Now();
    // Five legs begun within 5 s means each ends at once (the enemy picked cannot be reached): the
    // hunt stops picking enemies and roams to a random point instead.
    if (huntCount < 5 || now - huntTimes[0] > 5.0f) {
        const Vector at = PositionOf(my_craft);
        GameObject* kept[5] = {};
        float keptDist[5] = {};
        const uint32_t seenBit = my_craft->team >= 0 && my_craft->team < 32 ? 1u << my_craft->team : 0u;
        for (int32_t t = 0; t < kTeamCount; ++t) {
            if (t == my_craft->team || my_craft->IsAllyTeam(t)) continue;
            TeamRecord* team = TeamRecord::Get(t);
            if (!team) continue;
            for (GameObject* object : team->slots) {
                if (!UnitAi_IsListedObject(object) || !(object->isVisible & seenBit)) continue;
                const float d = Vec3_GroundDistSq(at, PositionOf(object));
                // A building within 150 m is no hunt point: the leg would end where the hunter
                // already is.
                if (d < 22500.0f && IsKindGroup(object)) continue;
                // The five nearest, kept in order; an equal distance does not push out a kept one.
                for (int i = 0; i < 5; ++i) {
                    if (kept[i] && !(d < keptDist[i])) continue;
                    for (int j = 4; j > i; --j) {
                        kept[j] = kept[j - 1];
                        keptDist[j] = keptDist[j - 1];
                    }
                    kept[i] = object;
                    keptDist[i] = d;
                    break;
                }
            }
        }
        int n = 0;
        while (n < 5 && kept[n]) ++n;
        if (n > 0) {
            // One of the five nearest at random, so that hunters sent out together spread over the
            // enemies rather than all going for the same one.
            const Vector p = PositionOf(kept[Random_Next() % n]);
            *point = Vector{p.x, 0.0f, p.z};
            return true;
        }
    }
    for (int tries = 0; tries < 8; ++tries)
        if (RandomPoint(point)) return true;
    return false;
}

bool HuntTask::RandomPoint(Vector* point) {
    std::vector<GameObject*> scrap, live;
    for (GameObject* object : GameObject_List()) {
        if (!object || (object->entity && (object->entity->flags & kEntityDead))) continue;
        live.push_back(object);
        if (object->objClass && object->objClass->category == kCategoryScrap) scrap.push_back(object);
    }
    // Scrap draws the other side's gatherers: a random scrap piece is the likeliest place to meet
    // an enemy when none is in sight.
    const std::vector<GameObject*>& from = scrap.empty() ? live : scrap;
    if (from.empty()) return false;
    GameObject* pick = from[static_cast<size_t>(Random_Next()) % from.size()];
    if (!pick) return false;
    *point = PositionOf(pick);
    return true;
}

// ---- DefendTask ------------------------------------------------------------------------------

DefendTask::DefendTask() : UnitTask(nullptr, nullptr) {}

DefendTask::DefendTask(GameObject* unit, GameObject* protectedObject) : UnitTask(unit, protectedObject) {
    Begin();
}

DefendTask::~DefendTask() { Retire(); }

const FactoryReg* DefendTask::GetFactory() const { return UnitTask_FactoryEntry("DefendTask"); }

void DefendTask::Enter() {
    EnterMoveState();  // GOTO and STUCK; the states below are the others
    switch (curState) {
        case kTaskStart:
            nextState = kTaskWait;
            break;
        case kTaskWait:
            // A new guard point every 10 s, 10 m clear of the object's hull on a random side: the
            // unit moves round what it guards rather than sitting on one side of it, an easy mark.
            timeOut = Now() + 10.0f;
            if (GameObject* object = GameObject::FromHandle(himHandle)) {
                const float r = me->radius + object->radius + 10.0f;
                const float angle = static_cast<float>(Random_Next()) * kTwoPi / 32768.0f;
                const Vector c = PositionOf(object);
                gotoPoint = Vector{c.x + r * std::sin(angle), c.y, c.z + r * std::cos(angle)};
            } else {
                gotoPoint = UnitPosition();
            }
            break;
        default:
            break;
    }
}

void DefendTask::Exit() { ExitMoveState(); }

void DefendTask::Execute() {
    if (curState == kTaskDone) return;
    GameObject* object = GameObject::FromHandle(himHandle);
    if (!object) {
        himHandle = 0;
        nextState = kTaskDone;
        return;
    }
    // More than 20 m from the object's hull, the unit goes back to it; within 10 m it is near
    // enough to resume its guard. The gap between the two keeps it from turning back and forth.
    const float c = me->radius + object->radius + 20.0f;
    avoidSkip = 0;
    obstacle = AI_FindNearestObstacle(me, nullptr);
    const Vector at = UnitPosition();
    switch (curState) {
        case kTaskGoto:
            if (Vec3_GroundDistSq(at, gotoPoint) < (c - 10.0f) * (c - 10.0f)) nextState = kTaskWait;
            else if (IsStuck()) nextState = kTaskStuck;
            else AdvancePlanPoint();
            break;
        case kTaskStuck:
            StuckRecover();
            break;
        case kTaskWait:
            KeepStation();
            if (Vec3_GroundDistSq(at, PositionOf(object)) > c * c) {
                gotoPoint = PositionOf(object);
                nextState = kTaskGoto;
            } else if (Now() > timeOut) {
                nextState = kTaskWait;  // a new guard point
            }
            break;
        default:
            break;
    }
}

void DefendTask::KeepStation() {
    const Vector at = UnitPosition();
    const Vector v{gotoPoint.x - at.x, gotoPoint.y - at.y, gotoPoint.z - at.z};
    const float len2 = v.x * v.x + v.y * v.y + v.z * v.z;
    Vector facing = me->entity ? me->entity->local.front : Vector{0.0f, 0.0f, 1.0f};
    // Within 5 m of the guard point the bearing to it swings wildly with every small move: the unit
    // keeps the heading it has.
    if (len2 >= 25.0f) {
        const float len = std::sqrt(len2);
        facing = Vector{v.x / len, v.y / len, v.z / len};
    }
    Vector force = v;
    Avoidance_Steer(me, nullptr, 40.0f, gotoPoint, &force);
    Avoidance_CliffRepulsion(me, gotoPoint, 40.0f, &force);
    TurnToWorld(facing);
    DriveToward(force);
    CraftControls& controls = Controls();
    controls.boost = controls.throttle == 1.0f ? 1 : 0;
}

// ---- factory ---------------------------------------------------------------------------------

void Ai_InstallAttackTasks() {
    Registration_SetCreate("AttackTask", []() -> sObject* { return new AttackTask; });
    Registration_SetCreate("HuntTask", []() -> sObject* { return new HuntTask; });
    Registration_SetCreate("DefendTask", []() -> sObject* { return new DefendTask; });
}
