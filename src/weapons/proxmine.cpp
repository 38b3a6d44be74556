/*
 * Defines two stationary mines that mark a circle of their trigger range on the AI path grid for
 * their team while they are on it. The proximity mine searches once per searchPeriod. Any ally
 * within range holds it. Otherwise, an object in range whose velocity points away from the mine
 * sets it off: it throws debris, scorches the ground, builds its blast, dies and is registered
 * with the network. The weapon mine builds and mounts its weapon when it joins a team. On each
 * local update while the weapon can fire, it picks the nearest non-ally by a depth-weighted
 * distance, checking terrain line of sight when it has to. It then turns the weapon toward that
 * object and pulls the trigger. The search timer is saved ahead of the mine's fields. In files
 * that lack it, the timer is staggered after loading.
 */
#include "weapons/proxmine.h"

#include <cmath>
#include <cstring>

#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "core/fieldarchive.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/net.h"
#include "fun3d/hardpoints.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "platform/random.h"
#include "weapons/chunkeffect.h"
#include "weapons/explosion.h"
#include "weapons/weapon.h"

namespace {

constexpr int32_t kWeaponMineHitPoints = 1000;
// The stagger of loaded search timers in a network game: sixteen steps over the period.
constexpr uint32_t kSearchStaggerSteps = 16;
// The fire cone the weapon mine asks the line-of-fire test about.
constexpr float kWeaponMineFireCone = 0.3f;
// The one mount update a freshly mounted weapon gets.
constexpr float kFirstMountStep = 0.0001f;

Vector PositionOf(const Entity* e) {
    return Vector{static_cast<float>(e->local.posit.x), static_cast<float>(e->local.posit.y),
                  static_cast<float>(e->local.posit.z)};
}

// An object with no entity is placed by GetPosition.
Vector ObjectPosition(GameObject* object) {
    return object->entity ? PositionOf(object->entity) : object->GetPosition();
}

// The class named by the key (or the prototype's when the key is absent).
template <class Record>
Record* ClassByName(const OdfFile& odf, uint32_t key, Record* prototypeValue) {
    return Odf_FindClass(odf, key, prototypeValue);
}

// This does nothing for a mine with no entity or with a negative team. SetTeam adds the circle and
// LeaveTeam removes it, both with the class's trigger range, so the mark is undone with the same
// radius.
void MarkTriggerCircle(GameObject* mine, float radius, bool add) {
    if (!mine->entity || mine->team < 0) return;
    const Vector at = PositionOf(mine->entity);
    Seam_Ai().pathGridMarkCircle(at.x, at.z, radius, mine->team, add);
}

}  // namespace

// ---- the proximity mine ---------------------------------------------------------------------

ProximityMineClass::ProximityMineClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : MineClass(kindLabel, kindSignature, kindCategory) {
    // Mines of this kind start with the guard mine lifetime.
    lifetime = kGuardMineLifetime;
}

ProximityMineClass::ProximityMineClass(ProximityMineClass* p, const char* name) : MineClass(p, name) {
    OdfFile odf(fileName);
    // Each key falls back to the parent class's value.
    odf.GetFloat(kOdfMineTriggerRange, &triggerRange, p->triggerRange);
    odf.GetFloat(kOdfMineSearchPeriod, &searchPeriod, p->searchPeriod);
    blastClass = ClassByName<ExplosionClass>(odf, kOdfMineBlastClass, p->blastClass);
}

GameObject* ProximityMineClass::BuildObject(Entity* entity) { return GameObject_New<ProximityMine>(entity, this); }
GameObjectClass* ProximityMineClass::Derive(const char* name) { return new ProximityMineClass(this, name); }

ProximityMine::ProximityMine(Entity* e, GameObjectClass* cls) : Mine(e, cls) {
    const auto* own = dynamic_cast<const ProximityMineClass*>(cls);
    // A class of another kind leaves the timer at 0, so the first update searches at once.
    searchTimer = own ? own->searchPeriod : 0.0f;
}

void ProximityMine::SetTeam(int32_t t) {
    GameObject::SetTeam(t);
    // Marked after the base call, because MarkTriggerCircle reads the team that call has just set.
    if (const auto* cls = dynamic_cast<const ProximityMineClass*>(objClass)) MarkTriggerCircle(this, cls->triggerRange, true);
}

void ProximityMine::LeaveTeam() {
    // Cleared before the base call, while the mine still has the team the circle was marked for.
    if (const auto* cls = dynamic_cast<const ProximityMineClass*>(objClass)) MarkTriggerCircle(this, cls->triggerRange, false);
    GameObject::LeaveTeam();
}

bool ProximityMine::SearchTriggers() const {
    const auto* cls = dynamic_cast<const ProximityMineClass*>(objClass);
    if (!cls || !entity) return false;
    const Vector at = PositionOf(entity);
    const float rangeSq = cls->triggerRange * cls->triggerRange;
    bool trigger = false;
    for (GameObject* other : GameObject_List()) {
        // The mine itself lies at distance 0 and its own team is an ally: it would hold itself.
        if (!other || other == this) continue;
        const Vector offset = Vec3_Sub(ObjectPosition(other), at);
        // The negation also rejects a NaN distance.
        if (!(Vec3_Dot(offset, offset) <= rangeSq)) continue;
        // One ally in range holds the whole mine, even if a trigger was already seen earlier in
        // the list.
        if (IsAlly(other)) return false;
        // A positive dot means the object's velocity points away from the mine. With the mine at
        // the origin and an object at (5,0,0), moving +x gives 5 and triggers, moving -x gives -5
        // and does not, and a still object does not.
        if (Vec3_Dot(other->euler.velocity, offset) > 0.0f) trigger = true;
    }
    return trigger;
}

void ProximityMine::Trigger() {
    const auto* cls = dynamic_cast<const ProximityMineClass*>(objClass);
    const Vector at = PositionOf(entity);
    for (int i = 0; i < kProximityDebrisChunks; ++i)
        Chunk_Effect().Spawn(at, Vector{0.0f, kProximityDebrisRise, 0.0f}, false);
    Terrain_Scorch(at.x, at.z);
    // The mine is set on the terrain before the blast is built, so the blast is placed from the
    // ground height.
    entity->local.posit.y = Terrain_GetHeight(entity->local.posit.x, entity->local.posit.z);
    // A placed mine keeps no owner object: the blast is the mine's own.
    if (cls && cls->blastClass) cls->blastClass->Build(entity->local, entity);
    // The dead flags go onto the whole entity tree.
    Entity_SetFlagTree(entity, kMineDeadFlags);
    // In a network game the dead mine is registered so it is sent.
    if (Seam_Net().isNetworkGame()) Seam_Net().registerObject(this);
}

void ProximityMine::Update(float dt) {
    // A mine that GoneWhenDead reports as finished does no more.
    if (GoneWhenDead()) return;
    searchTimer -= dt;
    if (searchTimer < 0.0f && !(entity->flags & kEntityDead)) {
        const auto* cls = dynamic_cast<const ProximityMineClass*>(objClass);
        // Adding the period instead of resetting keeps the cadence: with period 0.5, a timer at
        // -0.1 becomes 0.4. A class of another kind adds 0, so the mine searches every update.
        searchTimer += cls ? cls->searchPeriod : 0.0f;
        if (SearchTriggers()) {
            // The mine is dead now and goes at its next update, as one whose life ran out: the
            // network still has to send it, so it may not go in this one.
            Trigger();
            return;
        }
    }
    // A mine that was not set off runs the base update as usual.
    Mine::Update(dt);
}

bool ProximityMine::Save(FILE* stream) {
    // The timer is written before the base fields, the order Load reads them in; a failed write
    // skips the base save.
    return Field_WriteFloat(stream, searchTimer, "searchTimer") && Mine::Save(stream);
}

float ProximityMine::StaggeredSearchTimer() const {
    const auto* cls = dynamic_cast<const ProximityMineClass*>(objClass);
    const float period = cls ? cls->searchPeriod : 0.0f;
    if (Seam_Net().isNetworkGame())
        return static_cast<float>(GetObjHandle() % kSearchStaggerSteps) * period / static_cast<float>(kSearchStaggerSteps - 1);
    // Outside a network game the timer is a random share of the period.
    return static_cast<float>(Random_Next()) / static_cast<float>(GV_RAND_MAX) * period;
}

bool ProximityMine::Load() {
    // Files older than kMineSearchTimerVersion carry no timer.
    const bool inFile = Field_Version() >= kMineSearchTimerVersion;
    if (inFile) {
        if (!Field_ReadFloat("searchTimer", &searchTimer)) return false;
        // A timer that is not finite fails the whole load.
        if (!std::isfinite(searchTimer)) return false;
    }
    if (!Mine::Load()) return false;
    // Staggered after the object's own fields: the handle is then the one it keeps.
    if (!inFile) searchTimer = StaggeredSearchTimer();
    return true;
}

// ---- the weapon mine ------------------------------------------------------------------------

WeaponMineClass::WeaponMineClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : MineClass(kindLabel, kindSignature, kindCategory) {
    lifetime = kGuardMineLifetime;
    // The weapon mine prototype gets a fixed hit-point value.
    health = kWeaponMineHitPoints;
}

WeaponMineClass::WeaponMineClass(WeaponMineClass* p, const char* name) : MineClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfMineTriggerRange, &triggerRange, p->triggerRange);
    odf.GetFloat(kOdfMineDepthWeight, &depthWeight, p->depthWeight);
    mineWeapon = ClassByName<WeaponClass>(odf, kOdfMineWeapon, p->mineWeapon);
    // Weapons that place or launch things need no clear line to the target.
    const bool placesThings =
        mineWeapon && (mineWeapon->signature == Signature("DISP") || mineWeapon->signature == Signature("RDRL"));
    // The default depends on the weapon's signature; the file may override it, and any nonzero
    // value means a clear shot is needed.
    int clearShot = placesThings ? 0 : 1;
    odf.GetInt(kOdfMineNeedClearShot, &clearShot, clearShot);
    needClearShot = clearShot != 0;
}

GameObject* WeaponMineClass::BuildObject(Entity* entity) { return GameObject_New<WeaponMine>(entity, this); }
GameObjectClass* WeaponMineClass::Derive(const char* name) { return new WeaponMineClass(this, name); }

WeaponMine::WeaponMine(Entity* e, GameObjectClass* cls) : Mine(e, cls) {}

float WeaponMine::WeightedDistanceSq(const Vector& d, float depthWeight) {
    // Only the z part is weighted: d = (3,0,4) with weight 0.25 gives 9 + 0.25·16 = 13 instead of
    // 25, and weight 1 gives the plain squared distance.
    return d.x * d.x + d.y * d.y + depthWeight * d.z * d.z;
}

void WeaponMine::SetTeam(int32_t t) {
    GameObject::SetTeam(t);
    const auto* cls = dynamic_cast<const WeaponMineClass*>(objClass);
    if (!cls) return;
    MarkTriggerCircle(this, cls->triggerRange, true);
    // The weapon is built once: joining a team again keeps the weapon already built.
    if (weapon || !cls->mineWeapon) return;
    weapon = cls->mineWeapon->Build(entity, entity);
    if (!weapon) return;
    if (!hardpoints) hardpoints = new HardpointList(this);
    hardpoints->SetWeapon(0, entity, weapon);
    // Hardpoint 0 is enabled only when its bit is present.
    hardpoints->enabled |= hardpoints->present & 1u;
    hardpoints->Select(1u);
    weapon->UpdateMount(kFirstMountStep);
}

void WeaponMine::LeaveTeam() {
    if (const auto* cls = dynamic_cast<const WeaponMineClass*>(objClass)) MarkTriggerCircle(this, cls->triggerRange, false);
    GameObject::LeaveTeam();
}

void WeaponMine::Update(float dt) {
    if (GoneWhenDead()) return;
    const auto* cls = dynamic_cast<const WeaponMineClass*>(objClass);
    // Remote mines neither aim nor fire; the machine that owns the mine does both.
    if (cls && !IsRemote() && weapon && weapon->CanFire()) {
        const Vector at = PositionOf(entity);
        float best = cls->triggerRange * cls->triggerRange;
        GameObject* winner = nullptr;
        Vector aimDirection{};
        for (GameObject* other : GameObject_List()) {
            if (!other || other == this || IsAlly(other)) continue;
            const float d2 = WeightedDistanceSq(Vec3_Sub(ObjectPosition(other), at), cls->depthWeight);
            // The comparison is strict, so an object exactly at the range bound is out, and a tie
            // keeps the earlier object.
            if (!(d2 < best)) continue;
            Vector aim{};
            weapon->GetAimPoint(&aim, other);
            const Vector direction = Vec3_Sub(aim, at);
            if (cls->needClearShot) {
                float t = 1.0f;
                // With t = 1 the cast covers the segment from the mine to the aim point. A terrain
                // hit skips this object, and a farther one with a clear line can still win.
                if (Terrain_RayCast(at.x, at.y, at.z, direction.x, direction.y, direction.z, &t, nullptr)) continue;
            }
            best = d2;
            winner = other;
            aimDirection = direction;
        }
        // The target is set every update, so an update that finds nothing clears the previous
        // target.
        SetTarget(winner);
        if (winner) {
            if (weapon->entity && Vec3_Dot(aimDirection, aimDirection) > 0.0f) {
                const DVector posit = weapon->entity->local.posit;
                // The weapon keeps its position and is turned to face the aim. The aim direction
                // is first brought into the mine's frame, because the weapon's matrix is relative
                // to the mine.
                weapon->entity->local = Matrix_FromPositionDirection(posit, Vec3_Unrotate(aimDirection, entity->local));
            }
            // The winner's weighted squared distance goes to the ally line-of-fire test.
            if (!cls->needClearShot || !Seam_Ai().allyInLineOfFire(this, best, kWeaponMineFireCone)) weapon->PullTrigger();
        }
    }
    Mine::Update(dt);
}

void WeaponMine::Explode() {
    // The weapon is taken off hardpoint 0 and deselected before its entity is deleted, undoing
    // what SetTeam did.
    if (hardpoints) {
        hardpoints->Select(0u);
        hardpoints->SetWeapon(0, nullptr, nullptr);
        hardpoints->enabled &= ~1u;
    }
    if (weapon) {
        Weapon::DeleteEntity(weapon);
        weapon = nullptr;
    }
    Mine::Explode();
}
