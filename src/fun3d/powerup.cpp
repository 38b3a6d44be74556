/*
 * Runs the power-ups: ammo packs, repair kits, weapon pick-ups and camera pods. Their class
 * records take amounts, sounds, the weapon carried and the camera's turn and sensor values from
 * ODF files, each falling back to the parent kind's value. Each object shares a PowerUpVehicle
 * record with its entity; the record's flags pick the motion in Update. A resting power-up is
 * sprung above the floor, while an in-flight one rises, then flies a guided descent until it
 * lands. OnContact bounces the object and hands it to a craft or building through ApplyTo. Other
 * code covers damage, explosion, network state and saving of the flags, and the weapon hooks live
 * in a replaceable services table.
 */
#include "fun3d/powerup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "collision/collision.h"
#include "collision/colshape.h"
#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "core/odf.h"
#include "core/savegame.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "core/seams/weapons.h"
#include "fun3d/craftservices.h"
#include "fun3d/netpack.h"
#include "fun3d/objectslot.h"
#include "fun3d/visibility.h"
#include "platform/statereset.h"

namespace {

// Used both as the downward pull and as the scale of the resting spring in Update.
constexpr float kGravity = 9.8f;
constexpr float kFlameSize = 0.2f;
// How hard the floor grips a resting power-up, as a share of its push: slopes up to 45 degrees
// hold it; on steeper ones it slides.
constexpr float kFloorGrip = 1.0f;
// The value the default weaponKind hook returns; PowerUp_ChooseWeaponSlot lets it match a
// hardpoint of any kind.
constexpr int32_t kWeaponKindAny = 70;
constexpr int kChunksMax = 10;
constexpr uint32_t kDeadOrDestroyed = kEntityDead | kEntityDestroyRequested;
// A resting power-up can still move (bumped, or sliding down a slope too steep to grip): once it
// is this far (in metres) from where the others last heard it was, it is sent again.
constexpr double kRestDrift = 0.5;

Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Scale(const Vector& v, float k) { return Vector{v.x * k, v.y * k, v.z * k}; }
float Length(const Vector& v) { return std::sqrt(Vec3_Dot(v, v)); }

// Zero velocity gives an inverse speed of 1e30 rather than dividing by zero.
void SetSpeedOf(EntityDynamics& d) {
    d.speed = Length(d.velocity);
    d.invSpeed = d.speed > 0.0f ? 1.0f / d.speed : 1e30f;
}

// The vector turned by the matrix's 3x3 part (rows right, up, front).
Vector Rotate(const Vector& v, const Matrix& m) {
    return Add(Add(Scale(m.right, v.x), Scale(m.up, v.y)), Scale(m.front, v.z));
}

// Adds by*k to the position in double precision; k = -1 undoes an earlier shift by the same
// vector.
void Translate(Matrix& m, const Vector& by, float k = 1.0f) {
    m.posit.x += static_cast<double>(by.x) * k;
    m.posit.y += static_cast<double>(by.y) * k;
    m.posit.z += static_cast<double>(by.z) * k;
}

// Little-endian: 0x11223344 is written as 44 33 22 11, and GetWord reads it back in that order.
void PutWord(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t GetWord(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

// Yields 0 when the handle names no object, and ObjectOfNetId turns 0 back into nullptr, so a
// missing object stays missing across the wire.
uint32_t NetIdOfHandle(uint32_t handle) {
    const GameObject* object = GameObject::FromHandleRaw(handle);
    return object ? object->GetNetId() : 0u;
}

GameObject* ObjectOfNetId(uint32_t netId) {
    if (netId == 0) return nullptr;
    // A network object that is not a GameObject comes back as nullptr from the cast.
    return dynamic_cast<GameObject*>(Seam_Net().findObject(netId));
}

bool IsCraftOrBuildingType(int32_t type) { return type == kTypeCraft || type == kTypeBuilding || type == kTypeCraft6; }

// Zero-fills the buffer and copies at most size-1 characters, so the result always ends in a zero;
// null text leaves it empty.
void CopySound(char (&out)[kPowerUpSoundSize], const char* text) {
    std::memset(out, 0, sizeof out);
    if (text) std::strncpy(out, text, sizeof out - 1);
}

void PlaySound(const char* name, Entity* at) {
    if (name && name[0] && at) Seam_Audio().soundPlayOnObject(name, at);
}

// The defaults let every weapon fit any hardpoint at priority 0, show sprite 0 and rebuild no
// weapon groups; callers replace them through PowerUp_Services.
PowerUpServices MakeServices() {
    PowerUpServices s{};
    s.weaponKind = [](const WeaponClass*) { return kWeaponKindAny; };
    s.weaponPriority = [](const WeaponClass*) { return 0; };
    s.weaponSprite = [](const WeaponClass*) { return 0; };
    s.rebuildWeaponGroups = [](GameObject*) {};
    return s;
}

PowerUpServices g_services = MakeServices();

}  // namespace

PowerUpServices& PowerUp_Services() { return g_services; }
void PowerUp_ResetServices() { g_services = MakeServices(); }
// The table goes back to the defaults whenever the Tables state is reset.
GV_STATE_RESET(Tables, PowerUp_ResetServices);

// ---- the vehicle record ---------------------------------------------------------------------

void* PowerUpVehicle_New() {
    // The record is returned untyped because it is kept as the entity's classData.
    auto* vehicle = new PowerUpVehicle{};
    CollisionBody_Init(vehicle->contact);
    return vehicle;
}

// Deleting the owner runs ~PowerUp, which sees the record is not its own and leaves freeing it to
// this function.
int PowerUpVehicle_Free(void* data) {
    auto* vehicle = static_cast<PowerUpVehicle*>(data);
    if (!vehicle) return 0;
    // The record goes with the entity: the power-up it belongs to goes with it.
    if (PowerUp* owner = vehicle->owner) {
        // The back-link is cleared first so that nothing reached through the record points at the
        // object being deleted.
        vehicle->owner = nullptr;
        delete owner;
    }
    delete vehicle;
    return 0;
}

// ---- classes --------------------------------------------------------------------------------

PowerUpClass::PowerUpClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory, const char* pickup) {
    label = kindLabel;
    signature = kindSignature;
    category = kindCategory;
    CopySound(pickupSound, pickup);
}

// Derived kinds inherit both sounds; the other constructors here read only their own ODF values,
// with the parent's values as defaults.
PowerUpClass::PowerUpClass(PowerUpClass* p, const char* name) : GameObjectClass(p, name) {
    std::memcpy(pickupSound, p->pickupSound, sizeof pickupSound);
    std::memcpy(refuseSound, p->refuseSound, sizeof refuseSound);
}

GameObject* PowerUpClass::BuildObject(Entity* entity) { return GameObject_New<PowerUp>(entity, this); }
GameObjectClass* PowerUpClass::Derive(const char* name) { return new PowerUpClass(this, name); }

AmmoPackClass::AmmoPackClass(AmmoPackClass* p, const char* name) : PowerUpClass(p, name) {
    OdfFile odf(fileName);
    odf.GetInt(kOdfAmmoPackAmount, &amount, p->amount);
}
GameObject* AmmoPackClass::BuildObject(Entity* entity) { return GameObject_New<AmmoPack>(entity, this); }
GameObjectClass* AmmoPackClass::Derive(const char* name) { return new AmmoPackClass(this, name); }

RepairKitClass::RepairKitClass(RepairKitClass* p, const char* name) : PowerUpClass(p, name) {
    OdfFile odf(fileName);
    odf.GetInt(kOdfRepairKitAmount, &amount, p->amount);
}
GameObject* RepairKitClass::BuildObject(Entity* entity) { return GameObject_New<RepairKit>(entity, this); }
GameObjectClass* RepairKitClass::Derive(const char* name) { return new RepairKitClass(this, name); }

WeaponPowerupClass::WeaponPowerupClass(WeaponPowerupClass* p, const char* name) : PowerUpClass(p, name) {
    OdfFile odf(fileName);
    char weaponName[kClassNameSize + 1];
    odf.GetNameText(kOdfWeaponPrefix, weaponName);
    // An empty weapon name leaves weaponClass null, and WeaponPowerup::ApplyTo then refuses every
    // receiver.
    weaponClass = weaponName[0] ? Seam_Weapons().weaponClassFind(weaponName) : nullptr;
    // The pick-up shows the weapon it carries.
    if (weaponClass) spriteIndex = PowerUp_Services().weaponSprite(weaponClass);
}
GameObject* WeaponPowerupClass::BuildObject(Entity* entity) { return GameObject_New<WeaponPowerup>(entity, this); }
GameObjectClass* WeaponPowerupClass::Derive(const char* name) { return new WeaponPowerupClass(this, name); }

CameraPodClass::CameraPodClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory, const char* pickupSound)
    : PowerUpClass(kindLabel, kindSignature, kindCategory, pickupSound) {
    teamSlotFirst = 35;
    teamSlotLast = 44;
}

// A key missing from this kind's ODF keeps the parent's value, so settings pass down the chain of
// derived kinds.
CameraPodClass::CameraPodClass(CameraPodClass* p, const char* name) : PowerUpClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfCameraTurn, &turn, p->turn);
    odf.GetFloat(kOdfSensorRange, &sensorRange, p->sensorRange);
    odf.GetFloat(kOdfSensorPeriod, &sensorPeriod, p->sensorPeriod);
}
GameObject* CameraPodClass::BuildObject(Entity* entity) { return GameObject_New<CameraPod>(entity, this); }
GameObjectClass* CameraPodClass::Derive(const char* name) { return new CameraPodClass(this, name); }

// ---- construction ---------------------------------------------------------------------------

PowerUp::PowerUp(Entity* e, GameObjectClass* cls) : GameObject(e, cls) {
    // A power-up entity already carrying a record shares it; any other entity gets a fresh record
    // that this object owns and frees.
    if (entity->type == kTypePowerUp && entity->classData) {
        vehicle = static_cast<PowerUpVehicle*>(entity->classData);
    } else {
        vehicle = static_cast<PowerUpVehicle*>(PowerUpVehicle_New());
        ownsVehicle_ = true;
    }
    vehicle->owner = this;
    SetCommand(0);
    GameObjectClass_BoxFaceCentres(cls, entity, probes);
    // The first drift is measured from the spawn point, so a fresh resting power-up is not sent
    // again until it moves.
    sentAt_ = entity->local.posit;
}

bool PowerUp::DriftedSinceSent() const {
    const DVector& at = entity->local.posit;
    const double dx = at.x - sentAt_.x, dy = at.y - sentAt_.y, dz = at.z - sentAt_.z;
    // Squared lengths avoid a square root: a move of 0.3 m on each axis gives 0.27, which exceeds
    // 0.25, so it counts as drifted.
    return dx * dx + dy * dy + dz * dz > kRestDrift * kRestDrift;
}

PowerUp::~PowerUp() {
    if (vehicle) {
        vehicle->owner = nullptr;
        if (ownsVehicle_) delete vehicle;
        vehicle = nullptr;
    }
}

CameraPod::CameraPod(Entity* e, GameObjectClass* cls) : PowerUp(e, cls) {
    const auto* pod = dynamic_cast<const CameraPodClass*>(cls);
    // The pod gets no sensor unless its range is positive.
    if (pod && pod->sensorRange > 0.0f) {
        sensor = new ObjectSensor(this);
        sensor->range = pod->sensorRange;
        sensor->period = pod->sensorPeriod;
    }
    bool hasEye = false;
    // The search stops at the first cockpit part, so an entity that already has an eyepoint gets
    // no second one.
    for (Entity* part = entity->child; part && !hasEye; part = part->next) hasEye = part->type == kTypeCockpitPart;
    if (!hasEye) {
        Entity* eye = Entity_New(entity);
        Entity_SetName(eye, "eyepoint");
        eye->type = kTypeCockpitPart;
        const Vector centre = record ? record->localCentre : entity->boundsCentre;
        const float r = record ? record->radius : entity->boundsRadius;
        // The eye sits 0.8 radii above the centre: a centre height of 1 and a radius of 2 put it
        // at 2.6.
        eye->local.posit = DVector{centre.x, centre.y + 0.8 * r, centre.z};
    }
}

void PowerUp_ActivateEntity(Entity* entity) {
    // An entity with an owner already has its game object, so it is not built twice.
    if (!entity || entity->owner) return;
    char name[kClassNameSize + 1] = {};
    // The name is copied into a buffer one byte longer so that it is terminated even when it fills
    // all kClassNameSize bytes.
    std::memcpy(name, entity->name, kClassNameSize);
    GameObjectClass* cls = GameObjectClass::Find(name);
    // An unknown name falls back to the plain "powerup" prototype; with neither, the entity stays
    // inert.
    if (!cls) cls = GameObjectClass_FindPrototype("powerup");
    if (!cls) return;
    GameObject* object = cls->BuildObject(entity);
    if (object) object->SetTeam(static_cast<int32_t>((entity->flags & kEntityTeamMask) >> kEntityTeamShift));
}

// ---- motion ---------------------------------------------------------------------------------

void PowerUp::Update(float dt) {
    // A true result means the object exploded or was torn down this step, so nothing below may
    // touch it.
    if (ExplodeOrTearDown()) return;
    Matrix& m = entity->local;
    Vector& v = euler.velocity;
    Vector& w = euler.angularVelocity;
    // Here c[0] turns, c[2] steers sideways and c[3] drives forward.
    const float* c = vehicle->controls;
    uint32_t& flags = vehicle->flags;

    Vector a{0.0f, -kGravity, 0.0f};
    Vector torque{0.0f, 0.0f, 0.0f};
    float floor = 0.0f;
    Vector n{0.0f, 1.0f, 0.0f};
    Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &n);

    if (!(flags & kPowerUpInFlight)) {
        // Stand the up axis along the floor normal pulled toward the vertical, damp the spin and
        // turn about the vertical by the turn control; a spring holds it 1 unit above the floor.
        const Vector u = Vec3_Normalize(Vector{n.x, n.y + 2.0f, n.z});
        // Each axis is spin damping (-10 w) plus a restoring term toward u; about the vertical,
        // the restoring term is replaced by the turn control at 20 per unit.
        torque = Vector{-10.0f * w.x - 25.0f * Vec3_Dot(u, m.front), -10.0f * w.y + 20.0f * c[0],
                        -10.0f * w.z + 25.0f * Vec3_Dot(u, m.right)};
        const float y = static_cast<float>(m.posit.y);
        // On flat ground, resting 1 above the floor gives exactly kGravity, cancelling gravity. At
        // 0.5 above the floor it doubles to 19.6. From 1.5 up there is no push, so the power-up
        // falls freely.
        const float spring = kGravity - 2.0f * kGravity * n.y * (y - 1.0f - floor);
        if (spring > 0.0f) {
            a = Add(a, Scale(n, spring));
            // The floor grips what it holds up: it takes the pull of gravity along the floor, as
            // far as the push allows. Without the grip the spring, which pushes only along the
            // normal, left that pull to the damping below, and a power-up on a slope crept down
            // it at a fifth of the pull (0.16 m/s on a 1 in 12 slope) for the rest of the game.
            const Vector along = Add(a, Scale(n, -Vec3_Dot(a, n)));
            const float pull = Length(along);
            const float grip = kFloorGrip * spring;
            // When the pull along the floor is within the grip it is removed entirely; when it
            // exceeds the grip, only grip/pull of it is removed.
            if (pull > 0.0f) a = Add(a, Scale(along, -std::min(1.0f, grip / pull)));
        }
        // Linear damping of 5 per second on the whole velocity.
        a = Add(a, Scale(v, -5.0f));
        // Half the kick before the move and half after; the acceleration is not recomputed between
        // the two halves.
        w = Add(w, Scale(torque, dt * 0.5f));
        Matrix_PreRotate(m, m, w, dt);
        w = Add(w, Scale(torque, dt * 0.5f));
        v = Add(v, Scale(a, dt * 0.5f));
        Translate(m, v, dt);
        v = Add(v, Scale(a, dt * 0.5f));
        SetSpeedOf(euler);
    } else {
        if (flags & kPowerUpGuided) {
            const float side = c[2];
            // A vehicle that is on flies forward at 2 whatever the forward control says.
            const float forward = vehicle->on ? 2.0f : c[3];
            const float mix = std::min(side * side + forward * forward, 1.0f);
            torque.x = -w.x - 5.0f * m.front.y - forward;
            // The yaw rate divisor widens from 2 to 2.5 as the stick mix reaches 1, and the torque
            // stays within -2..2.
            torque.y = 2.0f * std::clamp(c[0] - w.y / (2.0f + 0.5f * mix), -1.0f, 1.0f);
            torque.z = -w.z + 5.0f * m.right.y + side;
            const float k = forward > 0.0f ? 15.0f : 10.0f;
            const Vector wanted = Add(Scale(m.front, k * forward), Scale(m.right, 10.0f * side));
            Vector steer{0.0f, 0.0f, 0.0f};
            // Steer is the horizontal acceleration that would reach the wanted velocity in one
            // step; at dt 0 it stays zero. For example, a wanted x of 30 from rest over 0.1 s asks
            // for 300, which is cut to 5.
            if (dt > 0.0f) steer = Vector{(wanted.x - v.x) / dt, 0.0f, (wanted.z - v.z) / dt};
            const float length = Length(steer);
            if (length > 5.0f) steer = Scale(steer, 5.0f / length);
            a = Add(a, steer);
            // Upward drag of 0.1 v.y² when falling matches gravity at about 9.9 m/s, a terminal
            // descent speed.
            if (v.y < 0.0f) a.y += 0.1f * v.y * v.y;
        } else if ((flags & kPowerUpRising) && v.y < 0.0f) {
            // The rise is over: the guided descent begins.
            flags = (flags & ~kPowerUpRising) | kPowerUpGuided;
        }
        // Each probe's motion over the step against the terrain; a hit shortens the step.
        bool probeHit = false;
        for (const Vector& probe : probes) {
            const DVector at = Matrix_TransformPoint(probe, m);
            const Vector velocity = Collision_PointVelocity(probe, entity);
            Vector normal{};
            float t = dt;
            // Each probe casts over the remaining time; a hit cuts dt to the hit time, so later
            // probes and the move below use the shortened step.
            if (Terrain_RayCast(at.x, at.y, at.z, velocity.x, velocity.y, velocity.z, &t, &normal)) {
                probeHit = true;
                dt = std::max(t, 0.0f);
            }
        }
        // Landing happens on a stored contact, a probe hit or a drop below the floor; all three
        // clear the flight and guidance flags.
        if (vehicle->contact.hit || probeHit || static_cast<float>(m.posit.y) < floor) {
            if (flags & kPowerUpGuided) flags &= ~(kPowerUpGuided | kPowerUpRising);
            flags &= ~kPowerUpInFlight;
            // The contact that landed it is spent: a later launch must not land at once.
            vehicle->contact.hit = 0;
            // The landing is pushed out at once in a network game, rather than waiting on
            // GetNetPriority.
            if (Seam_Net().isNetworkGame()) Seam_Net().publishState(this);
        }
        // Turn about the centre, not the origin.
        const Vector centre = record ? record->localCentre : entity->boundsCentre;
        // The shift by the rotated centre before the rotation and back by the new rotated centre
        // after it makes the spin pivot about the centre.
        Translate(m, Rotate(centre, m));
        w = Add(w, Scale(torque, dt * 0.5f));
        Matrix_PreRotate(m, m, w, dt);
        w = Add(w, Scale(torque, dt * 0.5f));
        Translate(m, Rotate(centre, m), -1.0f);
        v = Add(v, Scale(a, dt * 0.5f));
        Translate(m, v, dt);
        v = Add(v, Scale(a, dt * 0.5f));
        SetSpeedOf(euler);
    }

    if (flags & kPowerUpGuided) {
        // The flame points downward.
        Matrix flame = m;
        // The flame's front is the object's down and its up is the object's front; its position
        // stays the object's.
        flame.right = m.right;
        flame.up = m.front;
        flame.front = Scale(m.up, -1.0f);
        Seam_Weapons().engineFlameAdd(0, flame, kFlameSize);
    }
    UpdateSphere();
}

void CameraPod::Update(float dt) {
    // Only a resting pod takes this turn; in flight the controls come from elsewhere.
    if (!(vehicle->flags & kPowerUpInFlight)) {
        const auto* pod = dynamic_cast<const CameraPodClass*>(objClass);
        float turn = pod ? 0.1f * pod->turn : 0.0f;
        // The user looking at an allied pod turns it toward where the user looks.
        GameObject* user = GameObject_GetUser();
        if (user && user != this && user->IsAlly(this) && user->target == GetObjHandle()) {
            const Vector userFront = user->entity->local.front;
            // Turns to bring its right axis square to the user's view: a dot of 0.1 gives -0.5,
            // and beyond ±0.2 the turn saturates at ±1.
            turn = std::clamp(-5.0f * Vec3_Dot(entity->local.right, userFront), -1.0f, 1.0f);
        }
        vehicle->controls[0] = turn;
    }
    PowerUp::Update(dt);
}

// ---- contact and pick-up --------------------------------------------------------------------

bool PowerUp::OnContact(Entity* other, CollisionBody* contact, void*) {
    GameObject* otherObject = GameObject_FromEntity(other);
    const uint32_t flags = vehicle->flags;
    // While rising, contact with the object recorded as lastAttacker is ignored.
    if ((flags & kPowerUpInFlight) && (flags & kPowerUpRising) && otherObject && lastAttacker != 0 &&
        GetObjHandle(otherObject) == lastAttacker)
        return false;
    if (flags & kPowerUpInFlight) {
        const auto* otherPowerUp = dynamic_cast<const PowerUp*>(otherObject);
        // Two in-flight power-ups pass through each other.
        if (otherPowerUp && otherPowerUp != this && (otherPowerUp->vehicle->flags & kPowerUpInFlight)) return false;
    }
    if (contact) {
        // Bounce off the contact: restitution 0.5, the spin damped.
        const Vector n = contact->normal;
        Vector& v = euler.velocity;
        // Removing 1.5 times the normal speed reverses it at half strength: (0,-4,0) against an
        // upward normal becomes (0,2,0).
        v = Add(v, Scale(n, -1.5f * Vec3_Dot(v, n)));
        euler.angularVelocity = Scale(euler.angularVelocity, 0.2f);
        SetSpeedOf(euler);
    }
    // The grant goes only to a live local craft or building, and ApplyTo has already given it when
    // this test passes.
    if (!(entity->flags & kDeadOrDestroyed) && other && IsCraftOrBuildingType(other->type) && otherObject &&
        !otherObject->IsRemote() && ApplyTo(otherObject)) {
        if (Seam_Net().isNetworkGame()) {
            if (!dynamic_cast<AmmoPack*>(this) && !dynamic_cast<RepairKit*>(this)) {
                // Ten bytes: the tag "RG", then the power-up's and the receiver's net ids,
                // little-endian, as PowerUp_ReceiveGrant reads them.
                uint8_t message[10] = {'R', 'G'};
                PutWord(message + 2, GetNetId());
                PutWord(message + 6, otherObject->GetNetId());
                Seam_Net().sendMessage(0, message, sizeof message);
            }
            // In a network game the granted power-up leaves the shared world here, and false is
            // returned without storing the contact.
            Seam_Net().identityGone(this);
            ownership = kNetUnowned;
            return false;
        }
    }
    // The copy is what Update's landing test reads as contact.hit.
    if (contact) vehicle->contact = *contact;
    return true;
}

// A plain power-up gives nothing and plays no refusal sound.
bool PowerUp::ApplyTo(GameObject*) { return false; }

void PowerUp::Granted(GameObject* receiver) {
    if (const auto* cls = dynamic_cast<const PowerUpClass*>(objClass)) PlaySound(cls->pickupSound, receiver->entity);
    // Marking the power-up dead stops it being granted again on a later contact.
    entity->flags |= kEntityDead;
}

void PowerUp::Refused() {
    if (const auto* cls = dynamic_cast<const PowerUpClass*>(objClass)) PlaySound(cls->refuseSound, entity);
}

bool AmmoPack::ApplyTo(GameObject* object) {
    // A full magazine or a receiver with no hardpoints refuses.
    if (!object || object->curAmmo >= object->maxAmmo || !object->hardpoints) {
        Refused();
        return false;
    }
    const auto* cls = dynamic_cast<const AmmoPackClass*>(objClass);
    object->AddAmmo(cls ? cls->amount : 0);
    Granted(object);
    return true;
}

bool RepairKit::ApplyTo(GameObject* object) {
    // Written as a negated less-than, so a NaN health also refuses.
    if (!object || !(object->curHealth < object->maxHealth)) {
        Refused();
        return false;
    }
    const auto* cls = dynamic_cast<const RepairKitClass*>(objClass);
    object->AddHealth(static_cast<float>(cls ? cls->amount : 0));
    Granted(object);
    return true;
}

// Empty slots win over occupied ones, and a slot holding the same weapon class is the last choice.
// Among slots holding other classes, the lowest priority is replaced, and ties keep the earlier
// slot. For example, with slot 0 holding the same class, slot 1 another class at priority 3 and
// slot 2 another at priority 1, slot 2 is chosen. The result is -1 when no hardpoint fits.
int PowerUp_ChooseWeaponSlot(const PowerUpSlot slots[kHardpointCount], int32_t weaponKind) {
    int best = -1;
    int bestRank = 0;
    int32_t bestPriority = 0;
    for (int i = 0; i < kHardpointCount; ++i) {
        const PowerUpSlot& s = slots[i];
        if (!s.hasHardpoint) continue;
        if (weaponKind != kWeaponKindAny && s.hardpointKind != weaponKind) continue;
        // Rank 0: empty; 1: another class (by priority); 2: the same class.
        const int rank = s.empty ? 0 : s.sameClass ? 2 : 1;
        const bool better = best < 0 || rank < bestRank || (rank == 1 && bestRank == 1 && s.priority < bestPriority);
        if (better) {
            best = i;
            bestRank = rank;
            bestPriority = s.priority;
        }
    }
    return best;
}

bool WeaponPowerup::ApplyTo(GameObject* object) {
    const auto* cls = dynamic_cast<const WeaponPowerupClass*>(objClass);
    WeaponClass* weaponClass = cls ? cls->weaponClass : nullptr;
    HardpointList* list = object ? object->hardpoints : nullptr;
    if (!weaponClass || !list) {
        Refused();
        return false;
    }
    PowerUpServices& svc = PowerUp_Services();
    PowerUpSlot slots[kHardpointCount];
    for (int i = 0; i < kHardpointCount; ++i) {
        PowerUpSlot& s = slots[i];
        s.hasHardpoint = list->hardpoints[i] != nullptr;
        if (!s.hasHardpoint) continue;
        s.hardpointKind = list->hardpoints[i]->type;
        Weapon* mounted = list->weapons[i];
        s.empty = mounted == nullptr;
        if (mounted) {
            const WeaponClass* mountedClass = Seam_Weapons().weaponClassOf(mounted);
            s.sameClass = mountedClass == weaponClass;
            s.priority = svc.weaponPriority(mountedClass);
        }
    }
    const int slot = PowerUp_ChooseWeaponSlot(slots, svc.weaponKind(weaponClass));
    if (slot < 0) {
        Refused();
        return false;
    }
    // The old weapon is destroyed and the slot cleared before the new one is built on the same
    // part.
    Entity* part = list->hardpoints[slot];
    if (list->weapons[slot]) Seam_Weapons().weaponDestroy(list->weapons[slot]);
    list->SetWeapon(slot, part, nullptr);
    Weapon* weapon = Seam_Weapons().weaponClassBuild(weaponClass, object->entity, part);
    list->SetWeapon(slot, part, weapon);
    // The slot's bit is switched on in both masks: slot 2 sets 0x4.
    list->SetEnabled(list->enabled | 1u << slot);
    object->weaponLinkMask |= 1u << slot;
    svc.rebuildWeaponGroups(object);
    Granted(object);
    return true;
}

bool PowerUp_ReceiveGrant(const uint8_t* data, int32_t size) {
    // Two 4-byte net ids are needed; the grant is replayed here only if both resolve and the first
    // is a power-up entity.
    if (!data || size < 8) return false;
    GameObject* first = ObjectOfNetId(GetWord(data));
    GameObject* second = ObjectOfNetId(GetWord(data + 4));
    if (!first || !second || !first->entity || first->entity->type != kTypePowerUp) return false;
    auto* powerUp = dynamic_cast<PowerUp*>(first);
    return powerUp && powerUp->ApplyTo(second);
}

// ---- damage and death -----------------------------------------------------------------------

bool PowerUp::TakeDamage(DamageInfo* damage, const Vector*) {
    // Null, zero or post-mortem damage is ignored.
    if (!damage || damage->amount == 0.0f || (entity->flags & kEntityDead)) return false;
    // The hit is recorded before the remote check, so remote copies still note it but leave health
    // to the owning machine.
    NoteHit(*damage);
    if (IsRemote()) return false;
    // The amount is truncated: 15.9 deals 15.
    const int32_t amount = static_cast<int32_t>(damage->amount);
    AddHealth(-static_cast<float>(amount));
    CraftServices& svc = Craft_Services();
    Entity* carrier = damage->carrier ? damage->carrier : damage->source;
    if (svc.effectsOn() && carrier && carrier->type == kTypeOrdnance) {
        // Hits below 16 throw nothing.
        const int chunks = std::clamp((amount - 16) / 32, 0, kChunksMax);
        Matrix world;
        Entity_GetTransformTo(world, carrier, nullptr);
        const Vector from{static_cast<float>(world.posit.x), static_cast<float>(world.posit.y),
                          static_cast<float>(world.posit.z)};
        const Vector toward = Vec3_Sub(pos, from);
        const float distance = Length(toward);
        // The chunks fly from the carrier toward the power-up; a carrier at the same spot throws
        // them straight up.
        const Vector direction = distance > 0.0f ? Scale(toward, 1.0f / distance) : Vector{0.0f, 1.0f, 0.0f};
        for (int i = 0; i < chunks; ++i) svc.chunkSpawn(from, Add(euler.velocity, Scale(direction, 5.0f)));
    }
    // A destroy request is made only once health has gone below zero, and true tells the caller
    // so.
    if (healthRatio < 0.0f) {
        entity->flags |= kEntityDestroyRequested;
        return true;
    }
    return false;
}

void PowerUp::Explode() {
    CraftServices& svc = Craft_Services();
    entity->flags |= kEntityDead;
    Matrix at = entity->local;
    at.posit = DVector{pos.x, pos.y, pos.z};
    // Power-ups wider than 3 get the main explosion, smaller ones the small death one.
    svc.explosionBuild(objClass, radius > 3.0f ? kCraftExplosionMain : kCraftExplosionDeathSmall, at);
    // Ten smoke puffs per unit of radius: a radius of 2 gives 20.
    const int particles = static_cast<int>(radius * 10.0f);
    const Vector still{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < particles; ++i) {
        const float rx = Rand_Signed(), ry = Rand_Signed(), rz = Rand_Signed();
        svc.particleEffectAdd(kCraftParticleSmoke, Add(pos, Vector{20.0f * rx, 15.0f * ry + 5.0f, 20.0f * rz}), still);
    }
    // Any weapon goes before the parts it hangs under fly off and free it with their entities.
    DestroyWeapons();
    svc.chunkSpawnFromEntityList(entity, euler.velocity);
    entity->cacheWord = -1;
    TearDown();
}

// ---- network state --------------------------------------------------------------------------

float PowerUp::GetNetPriority(float time, float) {
    // A send time in the future is pulled back to now, so the age below is never negative.
    if (lastSendTime > time) lastSendTime = time;
    float priority;
    // A resting power-up with unchanged health that has not drifted is not sent (-1).
    if (!(vehicle->flags & kPowerUpInFlight) && healthRatio == lastSentHealthRatio && !DriftedSinceSent())
        priority = -1.0f;
    else
        priority = time - lastSendTime + (healthRatio != lastSentHealthRatio ? 1.0f : 0.0f);
    // A dying power-up jumps the queue by 10.
    if (healthRatio < 0.0f || (entity->flags & kDeadOrDestroyed)) priority += 10.0f;
    return priority;
}

void PowerUp::PackNetState(uint8_t* buffer, int32_t& length) {
    uint8_t* out = buffer + length;
    // Record layout: bytes 0-5 velocity, 6-11 spin, 12-15 controls, 16 flag bits and 17 health.
    NetPack_EncodeFixed8Vec(euler.velocity, out);
    NetPack_EncodeFixed8Vec(euler.angularVelocity, out + 6);
    for (int i = 0; i < 4; ++i) out[12 + i] = NetPack_EncodeUnit8(vehicle->controls[i]);
    const uint32_t f = vehicle->flags;
    uint8_t bits = vehicle->on ? 0x01 : 0x00;
    if (f & kPowerUpFlag8000) bits |= 0x02;
    if (f & kPowerUpFlag20) bits |= 0x04;
    if (f & kPowerUpGuided) bits |= 0x08;
    if (f & kPowerUpInFlight) bits |= 0x10;
    if (f & kPowerUpRising) bits |= 0x20;
    if (curHealth < 0.0f) bits |= 0x80;
    out[16] = bits;
    const float ratio = std::min(healthRatio, 1.0f);
    // Rounding up keeps any living health from reading as zero: a ratio of 0.001 gives 0.255,
    // which is sent as 1.
    out[17] = ratio > 0.0f ? static_cast<uint8_t>(std::ceil(ratio * 255.0f)) : 0;
    length += kPowerUpStateSize;
    // Not counted as sent here: a packet over the frame's budget never goes out, and the sender
    // counts what it did send (OnStateSent).
}

// From here, DriftedSinceSent measures from the position the others last received.
void PowerUp::OnStateSent() { sentAt_ = entity->local.posit; }

void PowerUp::UnpackNetState(const uint8_t* data, int32_t length) {
    // A short record is not read past its end.
    if (!data || length < kPowerUpStateSize) return;
    SetVelocity(NetPack_DecodeFixed8Vec(data));
    euler.angularVelocity = NetPack_DecodeFixed8Vec(data + 6);
    for (int i = 0; i < 4; ++i) vehicle->controls[i] = NetPack_DecodeUnit8(data[12 + i]);
    const uint8_t bits = data[16];
    vehicle->on = bits & 0x01;
    uint32_t f = 0;
    if (bits & 0x02) f |= kPowerUpFlag8000;
    if (bits & 0x04) f |= kPowerUpFlag20;
    if (bits & 0x08) f |= kPowerUpGuided;
    if (bits & 0x10) f |= kPowerUpInFlight;
    if (bits & 0x20) f |= kPowerUpRising;
    // The vehicle flags are replaced outright, so any bit not carried in the record is cleared.
    vehicle->flags = f;
    healthRatio = static_cast<float>(data[17]) / 255.0f;
    // 128/255 of a 100 maximum gives 50.19, truncated to 50.
    curHealth = std::trunc(healthRatio * maxHealth);
    // The dying bit puts the destroy request on the whole entity tree.
    if (bits & 0x80) {
        Entity_SetFlagTree(entity, kEntityDestroyRequested | 0x80);
        Seam_Net().registerObject(this);
    }
}

void PowerUp::PackNetExtra(uint8_t* buffer, int32_t& length) {
    // Each handle with no object goes out as 0 and comes back as nullptr in UnpackNetExtra.
    PutWord(buffer + length, NetIdOfHandle(lastAttacker));
    PutWord(buffer + length + 4, NetIdOfHandle(target));
    length += kPowerUpExtraSize;
}

void PowerUp::UnpackNetExtra(const uint8_t* data, int32_t length) {
    if (!data || length < kPowerUpExtraSize) return;
    SetLastAttacker(ObjectOfNetId(GetWord(data)));
    SetTarget(ObjectOfNetId(GetWord(data + 4)));
}

// ---- saving ---------------------------------------------------------------------------------

bool PowerUp::Save(FILE* stream) {
    // The flags are kept only in save games, not mission files; Load must read them in the same
    // place, before the base record.
    if (!SaveGame_IsMissionFile() && !Field_WriteHex(stream, &vehicle->flags, 4, "vhclFlags")) return false;
    return GameObject::Save(stream);
}

bool PowerUp::Load() {
    if (!SaveGame_IsMissionFile() && !Field_ReadHex("vhclFlags", &vehicle->flags, 4)) return false;
    return GameObject::Load();
}
