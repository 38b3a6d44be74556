/*
 * Builds the popper shell and the gun that fires it from definition files, choosing which one by
 * its label. The gun fires one popper each reload while its trigger is held. It tilts the popper
 * up from the muzzle and charges the owner's ammunition. The popper flies as its base classes make
 * it fly. Once its vertical speed turns negative, it searches each update for the nearest live,
 * non-allied object within its seek range. When it finds one, it aims and releases its payload,
 * builds its burst explosion and marks itself dead. Launch reserves two consecutive network
 * serials, so each machine keys the payload the same way, under the popper's serial plus one.
 */
#include "weapons/popper.h"

#include <cstring>

#include "Objkr/entity.h"
#include "core/odf.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"

namespace {

constexpr uint32_t kOdfSeekRange = 0x6a1b2cdd;
constexpr uint32_t kOdfBurstClass = 0x43506756;
constexpr uint32_t kOdfPayloadClass = 0x5eaf51ed;
constexpr uint32_t kOdfReloadTime = 0xd9356908;
constexpr uint32_t kOdfLaunchPitch = 0x1af4cf34;

constexpr uint32_t kFireSoundFlags = 2048;
constexpr int kUserSoundHeader = 65;
// The damage-record flags a payload takes over from its popper.
constexpr uint16_t kCarriedKinds = kDamageUserSide | kDamageExtraKind;

// Narrows the entity's position to a float Vector.
Vector PositionOf(const Entity* e) {
    return Vector{static_cast<float>(e->local.posit.x), static_cast<float>(e->local.posit.y),
                  static_cast<float>(e->local.posit.z)};
}

}  // namespace

// A null label is checked before the compare and yields null, as any other label does.
std::unique_ptr<OrdnanceClass> Popper_MakeOrdnancePrototype(const char* label, uint32_t signature) {
    if (label && std::strcmp(label, "popper") == 0) return std::make_unique<PopperClass>(label, signature);
    return nullptr;
}

std::unique_ptr<WeaponClass> Popper_MakeWeaponPrototype(const char* label, uint32_t signature) {
    if (label && std::strcmp(label, "poppergun") == 0) return std::make_unique<PopperGunClass>(label, signature);
    return nullptr;
}

// ---- the popper -------------------------------------------------------------------------------

PopperClass::PopperClass(PopperClass* from, const ClassName& name) : GrenadeClass(from, name) {
    // Each key falls back to the parent class's value, so a key the file leaves out is inherited.
    OdfFile odf(fileName);
    odf.GetFloat(kOdfSeekRange, &seekRange, from->seekRange);
    burstClass = Odf_FindClass(odf, kOdfBurstClass, from->burstClass, from->burstClass);
    payloadClass = Odf_FindClass(odf, kOdfPayloadClass, from->payloadClass, from->payloadClass);
}

OrdnanceClass* PopperClass::ReadOdf(const ClassName& name) { return new PopperClass(this, name); }
Ordnance* PopperClass::MakeObject(Entity* entity) { return new Popper(entity, this); }

void Popper::Launch(const Matrix& matrix, Entity* shooter) {
    Rocket::Launch(matrix, shooter);
    // A popper that came with a network serial keeps it; a locally fired one takes a fresh one.
    if (netPlayer == kNoPlayer) netSerial = Ordnance_NextSerial();
    // The payload is keyed under the serial after the popper's on every machine: no later shot
    // of this machine may take it.
    Ordnance_NextSerial();
}

GameObject* Popper::FindTarget() const {
    const Vector at = PositionOf(entity);
    // The team is read from the entity's flag bits by mask and shift.
    const int32_t team = static_cast<int32_t>((entity->flags & kEntityTeamMask) >> kEntityTeamShift);
    const TeamRecord* record = TeamRecord::Get(team);
    // Squared distances spare a square root: with seek range 100 the bound is 10000, so an object
    // 90 away (8100) qualifies and one 110 away (12100) does not.
    float best = Class().seekRange * Class().seekRange;
    GameObject* found = nullptr;
    for (GameObject* other : GameObject_List()) {
        if (!other || !other->entity || (other->entity->flags & kEntityDead)) continue;
        // With no team record for the team, no object counts as an ally, so every live object is a
        // candidate.
        if (record && record->IsAlly(other->perceivedTeam)) continue;
        const Vector offset = Vec3_Sub(other->GetPosition(), at);
        const float d2 = Vec3_Dot(offset, offset);
        // Written as a negation so that a NaN distance fails too.
        if (!(d2 <= best)) continue;
        // The first object at exactly the range bound is taken; after that only a strictly nearer
        // one replaces it, so a tie keeps the earlier object.
        if (found && !(d2 < best)) continue;
        best = d2;
        found = other;
    }
    return found;
}

void Popper::Update(float) {
    // Climbing: nothing until the top of the arc.
    if (!(motion.velocity.y < 0.0f)) return;
    // With nothing in range the popper keeps falling, and the search runs again on the next
    // falling update.
    if (GameObject* target = FindTarget()) Burst(target);
}

void Popper::Burst(GameObject* target) {
    const PopperClass& cls = Class();
    const Vector at = PositionOf(entity);
    if (OrdnanceClass* payloadClass = cls.payloadClass) {
        // The lead point comes from the popper's frame, the target and the payload class's
        // ordFloatParam.
        const Vector aim = Weapon_LeadPoint(entity->local, target, payloadClass->ordFloatParam);
        Vector direction = Vec3_Sub(aim, at);
        // A zero-length or NaN direction, as when the lead point sits on the popper, falls back to
        // the popper's own front so the launch matrix still has an axis.
        if (!(Vec3_Dot(direction, direction) > 0.0f)) direction = entity->local.front;
        const Matrix launch = Matrix_FromPositionDirection(entity->local.posit, direction);
        if (Ordnance* payload = payloadClass->Build(launch, owner)) {
            // Only the bits in kCarriedKinds come from the popper; the payload's other kind bits
            // stay as its class built them.
            payload->damageInfo.kind =
                static_cast<uint16_t>((payload->damageInfo.kind & ~kCarriedKinds) | (damageInfo.kind & kCarriedKinds));
            payload->damageInfo.playerId = damageInfo.playerId;
            // Every machine releases the same payload itself: only a popper that came from no
            // network player leaves its payload to be sent.
            payload->netState = netPlayer == kNoPlayer ? kOrdnanceNew : kOrdnanceNotSent;
            // The key is the serial Launch kept free; the uint16_t cast wraps, so a popper with
            // serial 65535 keys its payload as 0.
            Ordnance_Rekey(payload, netPlayer, static_cast<uint16_t>(netSerial + 1));
        }
    }
    // The payload and the burst are independent: either may be absent without stopping the other,
    // and the popper dies in every case.
    if (cls.burstClass) cls.burstClass->Build(entity->local, owner);
    entity->flags |= kEntityDead;
}

// ---- the popper gun ---------------------------------------------------------------------------

PopperGunClass::PopperGunClass(const char* classLabel, uint32_t classSignature) : WeaponClass(classLabel, classSignature) {
    std::strncpy(fireSound, "wcbl.wav", sizeof fireSound);
}

PopperGunClass::PopperGunClass(PopperGunClass* from, const ClassName& name) : WeaponClass(from, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfReloadTime, &reloadTime, from->reloadTime);
    odf.GetFloat(kOdfLaunchPitch, &launchPitch, from->launchPitch);
}

WeaponClass* PopperGunClass::ReadOdf(const ClassName& name) { return new PopperGunClass(this, name); }
Weapon* PopperGunClass::MakeObject(Entity* entity) { return new PopperGun(entity, this); }

PopperGun::PopperGun(Entity* e, PopperGunClass* cls) : Weapon(e, cls) {}

bool PopperGun::CanFire() {
    if (!ordnanceClass) return false;
    // The cost per shot is the ordnance class's ordIntParam; with no owner object the ammunition
    // counts as 0, so the gun fires then only if the cost is 0 or less.
    return (ownerObject ? ownerObject->curAmmo : 0) >= ordnanceClass->ordIntParam;
}

void PopperGun::PullTrigger() {
    // The trigger is a latch for one update: Update clears it at its end, so the trigger has to be
    // pulled again every frame to keep firing.
    trigger = 1;
    Weapon::PullTrigger();
}
void PopperGun::ReleaseTrigger() { trigger = 0; }
bool PopperGun::IsTriggerDown() { return trigger != 0; }

void PopperGun::UpdateMount(float frameTime) {
    Weapon::UpdateMount(frameTime);
    // The owner object is looked up once, on the first mount update that has a root entity, and
    // then kept.
    if (!ownerObject && root) ownerObject = GameObject_FromEntity(root);
}

void PopperGun::Update(float dt) {
    // Time builds up in shotClock and each shot subtracts reloadTime. With reload 1.0 and dt 0.3,
    // the clock reads 0.3 and fires, dropping to -0.7; it then reads -0.4, -0.1 and 0.2, fires
    // again and drops to -0.8.
    shotClock += dt;
    if (trigger) {
        if (shotClock > 0.0f && CanFire()) {
            const PopperGunClass& cls = Class();
            if (cls.fireSound[0]) {
                char name[17] = {};
                std::memcpy(name, cls.fireSound, sizeof cls.fireSound);
                // The header is 65 for a weapon rooted on the user's entity and 0 otherwise.
                const int header = root && (root->flags & kEntityUser) ? kUserSoundHeader : 0;
                Seam_Audio().soundPlay(name, entity, kFireSoundFlags, header);
            }
            if (ownerObject) ownerObject->AddAmmo(-ordnanceClass->ordIntParam);
            Matrix muzzle, launch;
            Matrix_Multiply(muzzle, entity->local, mountMatrix);
            // The pitch rotation sits on the left of the muzzle matrix, so it tilts the shot
            // within the muzzle's own frame.
            Matrix_Multiply(launch, Matrix_RotationX(-cls.launchPitch), muzzle);
            // catchUp gets the time the shot was due minus this frame: a clock of 0.2 with dt 0.3
            // gives -0.1.
            if (Ordnance* popper = ordnanceClass->Build(launch, root)) popper->catchUp = shotClock - dt;
            // Subtracting rather than resetting carries leftover time forward, so the average rate
            // stays at one shot per reloadTime.
            shotClock -= cls.reloadTime;
        } else if (shotClock > 0.0f) {
            // Held without the means to fire, the wait is no reload owed: the first shot that can
            // go is not aged by it.
            shotClock = 0.0f;
        }
    } else if (shotClock > 0.0f) {
        // A released trigger discards idle time that built up, but a negative clock (reload still
        // owed) keeps counting up toward zero.
        shotClock = 0.0f;
    }
    // Ends the one-update trigger latch.
    trigger = 0;
}
