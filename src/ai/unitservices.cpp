/*
 * Implements the unit AI's service table and the small helpers its processes share. The table
 * starts from MakeDefault, whose entries do nothing: no scripted camera, and no debug print, line
 * or circle. UnitAi_ResetServices copies those defaults back, and it runs on every state reset.
 * The helpers are thin wrappers that tie the AI to tasks, audio, weapons, producers and the path
 * planner.
 */
#include "ai/unitservices.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "ai/gototask.h"
#include "ai/pathplanner.h"
#include "ai/supportprocess.h"
#include "ai/patrolprocess.h"
#include "ai/unittask.h"
#include "core/clock.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/hardpoints.h"
#include "fun3d/hovercraft.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "weapons/weapon.h"
#include "platform/statereset.h"

namespace {

constexpr float kRecentSniperSeconds = 3.0f;

// Prefers the entity's world position, narrowed from double to float, and falls back to the
// object's stored pos when there is no entity.
Vector GroundPosition(const GameObject* object) {
    if (object->entity) {
        const DVector& p = object->entity->local.posit;
        return Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    }
    return object->pos;
}

UnitAiServices MakeDefault() {
    UnitAiServices s{};
    s.scriptedCameraActive = [] { return false; };  // the camera fills it at start-up
    // The developer tools fill the debug display at start-up.
    s.debugPrint = [](const char*) {};
    s.debugLine = [](const Vector&, const Vector&, uint32_t) {};
    s.debugCircle = [](const Vector&, float, uint32_t) {};
    return s;
}

UnitAiServices g_services = MakeDefault();

}  // namespace

UnitAiServices& UnitAi_Services() { return g_services; }

void UnitAi_EndTask(UnitTask*& task) {
    // Deletes the task only when the task index still lists its address; the holder is cleared in
    // every case.
    if (task) delete AiTasks_FindUnitTask(task);
    task = nullptr;
}
void UnitAi_ResetServices() { g_services = MakeDefault(); }

bool UnitAi_PatrolNextLeg(UnitTask* task) {
    auto* patrol = dynamic_cast<PatrolTask*>(task);
    return patrol && patrol->NextLeg();
}

void UnitAi_TaskDebugDraw(UnitTask* task) {
    if (task) task->DebugDraw();
}

// The last shot that hit the owner was a sniper shell, less than 3 s ago: its shooter.
GameObject* UnitAi_RecentSniper(GameObject* owner) {
    // The later of the enemy and friendly hit times is taken as the last hit. For example, at time
    // 10.0 with a shot at 8.5, 1.5 is under 3, so the shooter is returned.
    if (!owner || owner->lastHitOrdnanceSignature != Signature("SNIP")) return nullptr;
    const float shot = std::max(owner->enemyShot, owner->friendShot);
    if (!(Clock_GetTime() - shot < kRecentSniperSeconds)) return nullptr;
    return GameObject::FromHandle(owner->lastShooter);
}

void UnitAi_AimAlong(GameObject* owner, float x, float z, float rate) {
    auto* craft = dynamic_cast<Craft*>(owner);
    if (!craft) return;
    // A zero rate sets steering to 0; any other rate only sets the heading, and its value is not
    // used.
    if (rate == 0.0f)
        craft->controls.steering = 0.0f;
    else
        craft->SetHeading(x, z);
}

void UnitAi_RadioVoice(const char* wave, GameObject* speaker, int32_t type) {
    Seam_Audio().radioVoiceQueue(wave, speaker ? speaker->entity : nullptr, type);
}

void UnitAi_PlaySound2D(const char* name) { Seam_Audio().soundPlay(name, nullptr, 0, 0); }

void UnitAi_WeaponMaskSelect(GameObject* owner, uint32_t mask) {
    WeaponMask_Select(owner ? owner->hardpoints : nullptr, mask);
}

void UnitAi_WeaponMaskFire(GameObject* owner, uint32_t mask) {
    WeaponMask_Fire(owner ? owner->hardpoints : nullptr, mask);
}

float UnitAi_PlannedPathLength(GameObject* owner, GameObject* target) {
    const Vector from = GroundPosition(owner), to = GroundPosition(target);
    const PlannedRoute route = AiPath_Plan(from.x, from.z, to.x, to.z, 0, owner->team);
    float length = 0.0f;
    // Sums the ground lengths of the route's legs. Points (0,0), (3,4), (3,10) give 5 + 6 = 11; a
    // route of fewer than two points gives 0.
    for (size_t i = 1; i < route.points.size(); ++i) {
        const float dx = route.points[i].x - route.points[i - 1].x, dz = route.points[i].z - route.points[i - 1].z;
        length += std::sqrt(dx * dx + dz * dz);
    }
    return length;
}

bool UnitAi_IsProducing(GameObject* object) {
    auto* producer = dynamic_cast<Producer*>(object);
    return producer && producer->IsBuilding();
}

bool UnitAi_TakePowerSource(GameObject* object) {
    auto* producer = dynamic_cast<Producer*>(object);
    return producer && producer->FindPowerSource();
}

bool UnitAi_WeaponSameClass(const Weapon* a, const Weapon* b) {
    // Both weapons and a class are required, so two weapons without a class never match.
    return a && b && a->weaponClass && a->weaponClass == b->weaponClass;
}
GV_STATE_RESET(Tables, UnitAi_ResetServices);

void UnitAi_DebugPrint(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // Output longer than 255 characters is cut off, leaving room for the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_services.debugPrint(line);
}
