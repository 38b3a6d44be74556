/*
 * Keeps a unit in formation behind a leader and lets it shoot while it does so. Followers of one
 * leader share a FollowGroup from a registry keyed by the leader's handle. Any join or leave marks
 * every member changed, and each follower retakes its formation offset on its next entry to
 * FOLLOW. The task chases the leader in GOTO when it falls far behind and holds its slot in
 * FOLLOW. It also fires at the nearest enemy craft in reach without changing its leader target.
 */
#include "ai/followtask.h"

#include <algorithm>
#include <cstring>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "ai/worldqueries.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/hardpoints.h"
#include "weapons/weapon.h"
#include "platform/statereset.h"

namespace {

// Created on first call and reset with game state.
RosterRegistry<FollowGroup, &FollowGroup::leaderHandle>& Groups() {
    static RosterRegistry<FollowGroup, &FollowGroup::leaderHandle> groups;
    return groups;
}

}  // namespace

// ---- groups ----------------------------------------------------------------------------------

void FollowGroup::Add(GameObject* follower) {
    // A new member changes the count, so every slot is recomputed, the newcomer's included.
    for (Entry& e : entries) e.changed = true;
    entries.push_back(Entry{follower, true});
}

bool FollowGroup::Remove(GameObject* follower) {
    // Indices shift after a removal, so the remaining followers retake their slots.
    Erase(follower);
    for (Entry& e : entries) e.changed = true;
    return Groups().DropIfEmpty(this);
}

bool FollowGroup::IsChanged(const GameObject* follower) const {
    // A follower not in the group reads as unchanged.
    for (const Entry& e : entries)
        if (e.follower == follower) return e.changed;
    return false;
}

void FollowGroup::ClearChanged(const GameObject* follower) {
    for (Entry& e : entries)
        if (e.follower == follower) {
            e.changed = false;
            return;
        }
}

FollowGroup* FollowRegistry_Get(GameObject* leader) { return Groups().Get(leader); }

const std::vector<FollowGroup*>& FollowRegistry() { return Groups().List(); }

void FollowRegistry_Reset() { Groups().Reset(); }
GV_STATE_RESET(State, FollowRegistry_Reset);

// ---- the task --------------------------------------------------------------------------------

FollowTask::FollowTask() : UnitTask(nullptr, nullptr) {}

FollowTask::FollowTask(GameObject* unit, GameObject* leader) : UnitTask(unit, leader) {
    // Without a leader the task never begins and joins no group.
    if (!leader) return;  // born finished
    group = FollowRegistry_Get(leader);
    group->Add(unit);
    followTarget = leader->GetObjHandle();
    // The offset (0, -20) holds until the first entry to FOLLOW places the unit by its group
    // index.
    followDx = 0.0f;
    followDz = -20.0f;
    Begin();
}

FollowTask::~FollowTask() {
    Retire();
    if (group) group->Remove(me);
    group = nullptr;
}

const FactoryReg* FollowTask::GetFactory() const { return UnitTask_FactoryEntry("FollowTask"); }

void FollowTask::TakeFormationSlot() {
    if (!group) return;
    Formation_Place(group->Count(), group->IndexOf(me), &followDx, &followDz);
}

void FollowTask::Enter() {
    EnterMoveState();  // GOTO and STUCK; the states below are the others
    switch (curState) {
        case kTaskStart:
            nextState = kTaskFollow;
            break;
        case kTaskFollow:
            // Only a changed group moves the slot, and the flag is cleared for this follower
            // alone.
            if (group && group->IsChanged(me)) {
                TakeFormationSlot();
                group->ClearChanged(me);
            }
            break;
        default:
            break;
    }
}

void FollowTask::Exit() { ExitMoveState(); }

void FollowTask::Execute() {
    if (curState == kTaskDone) return;
    GameObject* leader = GameObject::FromHandle(himHandle);
    if (!leader) {
        nextState = kTaskDone;
        return;
    }
    obstacle = AI_FindNearestObstacle(me, nullptr);
    const Vector at = UnitPosition(), there = AI_PositionOf(leader);
    const float leader2 = Vec3_GroundDistSq(at, there);
    switch (curState) {
        case kTaskStart:
            Brake();
            break;
        case kTaskGoto: {
            // Within 50 m of the leader (2500 squared) the chase ends. ChaseStep is told whether
            // the leader is still within 100 m of the goto point and whether the unit is still 15
            // m or more from it.
            if (leader2 < 2500.0f) {
                nextState = kTaskFollow;
                break;
            }
            // The leader moved on, or the unit is where it was: after it again.
            ChaseStep(Vec3_GroundDistSq(there, gotoPoint) <= 10000.0f, Vec3_GroundDistSq(at, gotoPoint) >= 225.0f,
                      there);
            break;
        }
        case kTaskStuck:
            StuckRecover();
            break;
        case kTaskFollow:
            // Beyond 100 m the unit chases the leader's current position in GOTO.
            if (leader2 <= 10000.0f) {
                if (IsStuck()) nextState = kTaskStuck;
                else FollowStep();
            } else {
                gotoPoint = there;
                nextState = kTaskGoto;
            }
            break;
        default:
            break;
    }
    ShootInFormation();
}

void FollowTask::ShootInFormation() {
    // Shoots only in FOLLOW with a selected weapon that is actually mounted; DISP-class weapons
    // are skipped.
    if (curState != kTaskFollow || !me || !me->hardpoints || !(me->hardpoints->selected & me->hardpoints->present) ||
        !weapon)
        return;
    if (weapon->weaponClass && weapon->weaponClass->signature == Signature("DISP")) return;
    GameObject* target = AI_FindNearestEnemyCraftWithin(me, reachSq);
    if (!target) return;
    // him is swapped to the nearest enemy so the line-of-fire and firing calls use it, then
    // restored so the leader stays the task's target.
    GameObject* kept = him;
    him = target;
    const bool clear = LineOfFireClear();
    // Lead the target by its relative motion, more at a higher skill.
    const float lead = 0.5f * skill - 0.5f;
    // Skill 1 gives no lead, and skill 2 gives half the relative velocity.
    TurnToward(aimDir, Vector{targetVel.x * lead, targetVel.y * lead, targetVel.z * lead});
    FireAtTarget(clear && !AI_AllyInLineOfFire(me, reachSq, 0.3f));
    him = kept;
}

void FollowTask::DriveToPlan() {
    UnitTask::DriveToPlan();
    CraftControls& c = Controls();
    // Boost follows full throttle each frame and switches off as soon as throttle drops below 1.
    c.boost = c.throttle == 1.0f ? 1 : 0;
}

void FollowTask::DebugDraw() {
    UnitTask::DebugDraw();
    // In GOTO only, marks a point 20 m ahead of the leader along its facing, or along +z when it
    // has no entity.
    if (curState != kTaskGoto) return;
    if (GameObject* leader = GameObject::FromHandle(himHandle)) {
        const Vector at = AI_PositionOf(leader);
        const Vector front = leader->entity ? leader->entity->local.front : Vector{0.0f, 0.0f, 1.0f};
        UnitAi_Services().debugCircle(Vector{at.x + 20.0f * front.x, at.y + 20.0f * front.y, at.z + 20.0f * front.z},
                                      2.0f, 0x00FFFFu);
    }
}

void FollowTask_Relink(UnitTask* task) {
    auto* follow = dynamic_cast<FollowTask*>(task);
    // Only a follow task that has lost its group and still has a unit is relinked, so a second
    // call adds no duplicate.
    if (!follow || follow->group || !follow->me) return;
    // A leader that is gone leaves the task without a group; it finishes on its next frame.
    if (GameObject* leader = GameObject::FromHandle(follow->followTarget)) {
        follow->group = FollowRegistry_Get(leader);
        follow->group->Add(follow->me);
    }
}

void Ai_InstallFollowTasks() {
    Registration_SetCreate("FollowTask", []() -> sObject* { return new FollowTask; });
}
