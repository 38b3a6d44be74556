/*
 * A radar launcher that locks onto its owner's current target only while that target lies ahead of
 * the muzzle within lock range and inside its cone. The lock grows at the target class's radar
 * scale. Firing costs the pod class's ammo. In a network game, only the machine controlling the
 * owner fires. Firing builds a pod at the muzzle on the gun's team and gives it the owner's
 * velocity plus a launch speed along the muzzle. It aims the pod at the locked object and makes
 * the pod the owner's target.
 */
#include "weapons/radarlauncher.h"

#include <cstring>

#include "Objkr/entity.h"
#include "core/odf.h"
#include "core/seams/ai.h"
#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"

namespace {

constexpr uint32_t kOdfPodClass = 0xfab4528a;
// Objects squarely ahead: within this share of their radius of the axis always pass the cone.
constexpr float kSquareShare = 0.75f;
// The radar one of the class's three seeker signatures (image, radar, heat).
constexpr int kRadarSignature = 1;

}  // namespace

std::unique_ptr<WeaponClass> RadarLauncher_MakeWeaponPrototype(const char* label, uint32_t signature) {
    if (label && std::strcmp(label, "radarlauncher") == 0) return std::make_unique<RadarLauncherClass>(label, signature);
    return nullptr;
}

RadarLauncherClass::RadarLauncherClass(RadarLauncherClass* from, const ClassName& name) : LauncherClass(from, name) {
    OdfFile odf(fileName);
    podClass = Odf_FindClass(odf, kOdfPodClass, from->podClass, from->podClass);
    // A pod class sets the cost of each shot from its ammo value; without one the cost stays
    // inherited.
    if (podClass) shotCost = podClass->ammo;
}

WeaponClass* RadarLauncherClass::ReadOdf(const ClassName& name) { return new RadarLauncherClass(this, name); }
Weapon* RadarLauncherClass::MakeObject(Entity* entity) { return new RadarLauncher(entity, this); }

bool RadarLauncher::CanFire() {
    if (!Class().podClass) return false;
    return (ownerObject ? ownerObject->curAmmo : 0) >= Class().shotCost;
}

uint32_t RadarLauncher::FindTarget(float) {
    // Only the owner's current target is tested; 0 means no lock candidate.
    if (!ownerObject || !ownerObject->target) return 0;
    GameObject* object = GameObject::FromHandle(ownerObject->target);
    if (!object || !object->entity) return 0;
    const Matrix frame = Muzzle();
    const Vector p = object->GetPosition();
    const Vector d{static_cast<float>(p.x - frame.posit.x), static_cast<float>(p.y - frame.posit.y),
                   static_cast<float>(p.z - frame.posit.z)};
    const Vector local = Vec3_Unrotate(d, frame);
    // Objects behind the muzzle or beyond lockRange are rejected.
    if (local.z < 0.0f || local.z > Class().lockRange) return 0;
    const float lat2 = local.x * local.x + local.y * local.y;
    const float side = kSquareShare * object->radius;
    // Near the axis (within 0.75 of the radius) always passes. Otherwise lat2/(lat2+z²) is the
    // squared sine of the angle off axis, so a coneValue of 0.04 accepts up to a sine of 0.2,
    // about 11.5 degrees.
    if (lat2 > side * side && lat2 > coneValue * (lat2 + local.z * local.z)) return 0;
    return ownerObject->target;
}

void RadarLauncher::AddLock(uint32_t target, float dt) {
    const GameObject* object = GameObject::FromHandle(target);
    // Each call adds the class's radar scale times dt; an unknown handle adds nothing.
    if (object && object->objClass) lockProgress += object->objClass->scales[kRadarSignature] * dt;
}

void RadarLauncher::Launch(float) {
    // In a network game the machine that controls the owner builds; the others learn of it.
    const bool network = Seam_Net().isNetworkGame();
    if (network && ownerObject && ownerObject->IsRemote()) return;
    const RadarLauncherClass& cls = Class();
    const Matrix muzzle = Muzzle();
    const int32_t team = static_cast<int32_t>((entity->flags & kEntityTeamMask) >> kEntityTeamShift);
    GameObject* pod = GameObjectClass::Build(cls.podClass, muzzle, team, false, 0, nullptr);
    if (!pod) return;
    // The team is set again after the build, which already received it.
    pod->SetTeam(team);
    Vector v = ownerObject ? ownerObject->euler.velocity : Vector{};
    v.x += kRadarPodLaunchSpeed * static_cast<float>(muzzle.front.x);
    v.y += kRadarPodLaunchSpeed * static_cast<float>(muzzle.front.y);
    v.z += kRadarPodLaunchSpeed * static_cast<float>(muzzle.front.z);
    pod->SetVelocity(v);
    Seam_Ai().missionAddObject(pod);
    // The pod targets the locked handle, which may resolve to null.
    pod->SetTarget(GameObject::FromHandle(locked));
    if (ownerObject) {
        pod->SetLastAttacker(ownerObject);
        ownerObject->SetTarget(pod);
    }
    // A network game registers the new pod so the other machines learn of it.
    if (network) Seam_Net().registerObject(pod);
}
