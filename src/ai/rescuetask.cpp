/*
 * Drives a vehicle to a unit and picks it up. Far off, it chases a goto point; within 100 m it
 * keeps station on the unit; within 30 m it brakes, waits one second, then raises the pick-up
 * control and finishes. Execute looks the unit up by handle on every step, so a unit that is gone
 * ends the task. In every state that is not braking, boost follows full throttle.
 */
#include "ai/rescuetask.h"

#include <cmath>
#include <cstring>

#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"

namespace {

// The limits are squared ground distances, so they compare with Vec3_GroundDistSq without a root.
// GOTO hands back to FOLLOW at 50 m, but FOLLOW only sends to GOTO beyond 100 m, so the two do not
// flap around one distance.
constexpr float kNear2 = 2500.0f;     // within 50 m the plan gives way to keeping station
constexpr float kStop2 = 900.0f;      // within 30 m the vehicle stops
constexpr float kStation2 = 10000.0f; // within 100 m it keeps station on the unit
constexpr float kLeg2 = 225.0f;       // the plan is followed until 15 m from its end
constexpr float kPause = 1.0f;        // the stop before the pick-up

}  // namespace

RescueTask::RescueTask() : UnitTask(nullptr, nullptr) {}

RescueTask::RescueTask(GameObject* vehicle, GameObject* unit) : UnitTask(vehicle, unit) {
    if (!unit) return;  // born finished
    Begin();
}

RescueTask::~RescueTask() { Retire(); }

const FactoryReg* RescueTask::GetFactory() const { return UnitTask_FactoryEntry("RescueTask"); }

void RescueTask::Enter() {
    // A fresh task skips straight to FOLLOW, which switches to GOTO itself when the unit is beyond
    // 100 m.
    if (curState == kTaskStart) nextState = kTaskFollow;
    else EnterMoveState();
}

void RescueTask::Exit() { ExitMoveState(); }

void RescueTask::Execute() {
    GameObject* unit = GameObject::FromHandle(himHandle);
    if (!unit || !me) {
        nextState = kTaskDone;
        return;
    }
    obstacle = AI_FindNearestObstacle(me, unit);
    const Vector at = UnitPosition(), there = AI_PositionOf(unit);
    const float d2 = Vec3_GroundDistSq(at, there);
    bool braking = false;
    switch (curState) {
        case kTaskStart:
            Brake();
            braking = true;
            break;
        case kTaskGoto:
            if (d2 < kNear2) {
                nextState = kTaskFollow;
            } else {
                // The first flag tells whether the unit is still within 100 m of the goto point,
                // the second whether the vehicle is more than 15 m from it. At 40 m from the unit
                // (d2 1600) this line is not reached, since 1600 < 2500 switches to FOLLOW.
                ChaseStep(Vec3_GroundDistSq(there, gotoPoint) < kStation2, Vec3_GroundDistSq(at, gotoPoint) > kLeg2, there);
            }
            break;
        case kTaskStuck:
            StuckRecover();
            break;
        case kTaskFollow:
            if (d2 < kStop2) {
                Brake();
                braking = true;
                // timeOut is the absolute clock time at which WAIT picks up, one second after the
                // stop.
                timeOut = Clock_GetTime() + kPause;
                nextState = kTaskWait;
            } else if (d2 < kStation2) {
                // him is set only around FollowStep, so the other states step with no target.
                him = unit;
                FollowStep();
                him = nullptr;
                if (IsStuck()) nextState = kTaskStuck;
            } else {
                gotoPoint = there;
                nextState = kTaskGoto;
            }
            break;
        case kTaskWait:
            Brake();
            braking = true;
            if (Clock_GetTime() >= timeOut) {
                Controls().pickUp = 1;
                nextState = kTaskDone;
            }
            break;
        default:
            break;
    }
    if (!braking) {
        CraftControls& c = Controls();
        c.boost = c.throttle >= 1.0f ? 1 : 0;
    }
}

void RescueTask::DebugDraw() {
    UnitTask::DebugDraw();
    GameObject* unit = GameObject::FromHandle(himHandle);
    if (curState != kTaskGoto || !unit) return;
    const Vector there = AI_PositionOf(unit);
    const Vector& front = unit->entity ? unit->entity->local.front : Vector{0.0f, 0.0f, 1.0f};
    const Vector ahead{there.x + front.x * 20.0f, there.y + front.y * 20.0f, there.z + front.z * 20.0f};
    UnitAi_Services().debugCircle(ahead, 2.0f, 0x00ffffu);
}

void Ai_InstallRescueTask() {
    Registration_SetCreate("RescueTask", []() -> sObject* { return new RescueTask; });
}
