/*
 * Supplies three kinds of rocket-based ordnance, chosen by label: grenades, bounce bombs and
 * anchors, each with a class record and a shot object. Derived class records read their extra keys
 * from the ODF file and fall back to the values of the record they derive from. Grenades fall
 * under gravity and keep their nose along their path, and a hit near the ground also throws chunks
 * and scorches the terrain. Bounce bombs bounce off terrain and kind-group objects until they are
 * too slow, then sit on the floor until their life runs out and they blow up. Anchors latch onto
 * what they hit and brake its motion for their hold time.
 */
#include "weapons/grenade.h"

#include <cmath>
#include <cstring>

#include "Objkr/entity.h"
#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "collision/collision.h"
#include "core/clock.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/netpack.h"
#include "weapons/chunkeffect.h"
#include "weapons/explosion.h"

namespace {

// Hashed ODF keys read by the bounce bomb and anchor class records below.
constexpr uint32_t kOdfBounceSound = 0x7E5A762C;
constexpr uint32_t kOdfLinearBrake = 0x27BAC631;
constexpr uint32_t kOdfAngularBrake = 0xC0783809;
constexpr uint32_t kOdfHoldTime = 0x10D7BD55;

Vector PositionOf(const Entity* e) {
    return Vector{static_cast<float>(e->local.posit.x), static_cast<float>(e->local.posit.y),
                  static_cast<float>(e->local.posit.z)};
}
Vector Scale(const Vector& v, float k) { return Vector{v.x * k, v.y * k, v.z * k}; }
float Length(const Vector& v) { return std::sqrt(Vec3_Dot(v, v)); }

// A zero velocity gives an inverse speed of 1e30 rather than a division by zero, so scaling by it
// yields a zero vector.
void SetSpeed(EntityDynamics& motion) {
    motion.speed = Length(motion.velocity);
    motion.invSpeed = motion.speed > 0.0f ? 1.0f / motion.speed : 1e30f;
}

// The frame's axes with up along `up` and front as near the old front as up allows; a front
// along up keeps the old right axis instead.
void StandOn(Matrix& m, const Vector& up) {
    const Vector u = Vec3_Normalize(up);
    // A zero or non-finite up leaves the matrix untouched, and so does failing to find any usable
    // right axis.
    if (!(Vec3_Dot(u, u) > 0.0f)) return;
    Vector right = Vec3_Cross(u, m.front);
    if (!(Vec3_Dot(right, right) > 1e-12f)) right = Vec3_Sub(m.right, Scale(u, Vec3_Dot(m.right, u)));
    right = Vec3_Normalize(right);
    if (!(Vec3_Dot(right, right) > 0.0f)) return;
    m.up = u;
    m.right = right;
    // Front is rebuilt from right and up so that the three axes stay at right angles.
    m.front = Vec3_Cross(right, u);
}

}  // namespace

// Labels are matched exactly and case-sensitively; any other label yields null.
std::unique_ptr<OrdnanceClass> Grenade_MakeOrdnancePrototype(const char* label, uint32_t signature) {
    if (std::strcmp(label, "grenade") == 0) return std::make_unique<GrenadeClass>(label, signature);
    if (std::strcmp(label, "bouncebomb") == 0) return std::make_unique<BounceBombClass>(label, signature);
    if (std::strcmp(label, "anchor") == 0) return std::make_unique<AnchorClass>(label, signature);
    return nullptr;
}

// ---- grenades ---------------------------------------------------------------------------------

GrenadeClass::GrenadeClass(const char* classLabel, uint32_t classSignature) : RocketClass(classLabel, classSignature) {
    // A lifetime of 1e30 seconds is in effect no time limit.
    lifetime = 1e30f;
    ordFloatParam = 50.0f;
    ordIntParam = 10;
    damage[1] = 500;
    reportHits = true;
    // The trail's default spacing follows this kind's own muzzle speed.
    puffInterval = puffSize / ordFloatParam;
}

GrenadeClass::GrenadeClass(GrenadeClass* from, const ClassName& name) : RocketClass(from, name) {}

OrdnanceClass* GrenadeClass::ReadOdf(const ClassName& name) { return new GrenadeClass(this, name); }
Ordnance* GrenadeClass::MakeObject(Entity* entity) { return new Grenade(entity, this); }

// Gravity is applied in two halves around the base step, so the velocity the base step sees is the
// one halfway through this interval's change.
void Grenade::Step(float dt) {
    motion.velocity.y -= kHalfGravity * dt;
    Rocket::Step(dt);
    motion.velocity.y -= kHalfGravity * dt;
    SetSpeed(motion);
    // The nose along the path; a shot standing still, or one whose path runs along its up axis,
    // keeps its axes.
    Matrix& m = entity->local;
    // At rest invSpeed is 1e30, so front comes out zero and the guard below returns before it is
    // used.
    const Vector front = Scale(motion.velocity, motion.invSpeed);
    Vector right = Vec3_Cross(m.up, front);
    if (!(motion.speed > 0.0f) || !(Vec3_Dot(right, right) > 1e-12f)) return;
    right = Vec3_Normalize(right);
    m.front = front;
    m.right = right;
    m.up = Vec3_Cross(front, right);
}

void Grenade::Hit(Entity* hit, const Vector& normal) {
    Vector p = PositionOf(entity);
    const float ground = Terrain_GetHeight(p.x, p.z);
    // Only a hit within kGrenadeLandingHeight above the terrain counts as landing: the shot is
    // snapped to ground level, throws kGrenadeChunks chunks with no starting velocity and scorches
    // the spot. The base hit runs in every case.
    if (ground + kGrenadeLandingHeight > p.y) {
        p.y = ground;
        entity->local.posit.y = ground;
        ChunkEffect& chunks = Chunk_Effect();
        for (int i = 0; i < kGrenadeChunks; ++i) chunks.Spawn(p, Vector{0.0f, 0.0f, 0.0f}, true);
        Terrain_Scorch(p.x, p.z);
    }
    Bullet::Hit(hit, normal);
}

// ---- bounce bombs -----------------------------------------------------------------------------

BounceBombClass::BounceBombClass(const char* classLabel, uint32_t classSignature) : GrenadeClass(classLabel, classSignature) {
    // The default name fits well within the 16 bytes, so strncpy leaves it terminated.
    std::strncpy(bounceSound, "bounce.wav", sizeof bounceSound);
}

BounceBombClass::BounceBombClass(BounceBombClass* from, const ClassName& name) : GrenadeClass(from, name) {
    OdfFile odf(fileName);
    odf.GetString(kOdfBounceSound, bounceSound, sizeof bounceSound, from->bounceSound);
}

OrdnanceClass* BounceBombClass::ReadOdf(const ClassName& name) { return new BounceBombClass(this, name); }
Ordnance* BounceBombClass::MakeObject(Entity* entity) { return new BounceBomb(entity, this); }

void BounceBomb::Step(float dt) {
    // Flight is stepped no further than the life that is left.
    const float step = std::min(dt, lifeLeft);
    if (Flying()) {
        Grenade::Step(step);
    } else {
        // At rest the bomb has no motion. Each step it is set onto the collision floor at its
        // position and turned to stand on the floor's normal.
        motion.velocity = Vector{0.0f, 0.0f, 0.0f};
        motion.speed = 0.0f;
        motion.invSpeed = 1e30f;
        Matrix& m = entity->local;
        float floor = 0.0f;
        Vector up{0.0f, 1.0f, 0.0f};
        Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &up);
        m.posit.y = floor;
        StandOn(m, up);
    }
    // When life is up, the class's default blast, if there is one, is built at the bomb's matrix
    // for its owner, and the bomb is marked dead either way.
    if (lifeLeft <= 0.0f) {
        if (ExplosionClass* blast = ordnanceClass->explosionDefault) blast->Build(entity->local, owner);
        entity->flags |= kEntityDead;
    }
}

// Halves the whole velocity and then takes away its full part along the normal, so the part into
// the surface comes back at half strength and the part along it is halved. With v (0,-10,4) and
// normal (0,1,0), (0,-5,2) minus -10 times (0,1,0) gives (0,5,2), speed about 5.39. The result is
// an exact reflection only for a unit normal.
void Grenade::Bounce(const Vector& normal) {
    Vector& v = motion.velocity;
    v = Vec3_Sub(Scale(v, 0.5f), Scale(normal, Vec3_Dot(v, normal)));
    SetSpeed(motion);
}

void Grenade::PlayBounceSound(const char (&sound)[16]) {
    // Copying into a zeroed 17-byte buffer keeps a name that fills all 16 bytes terminated; an
    // empty name plays nothing.
    char name[17] = {};
    std::memcpy(name, sound, sizeof sound);
    if (name[0]) Seam_Audio().soundPlayOnObject(name, entity);
}

void Grenade::SendBounce() {
    NetSeam& net = Seam_Net();
    // Only the local player's own shot in a network game does this.
    if (!net.isNetworkGame() || netPlayer != net.localPlayerId()) return;
    const float speed = motion.speed;
    // Step(0) advances no time but lets the step's own orientation code run on the new velocity;
    // the flag makes BounceBomb::Hit ignore any hit that this zero step reports.
    inBounceStep_ = true;
    Step(0.0f);
    inBounceStep_ = false;
    // The matrix goes through the network packing so this machine keeps the rounded values.
    // Velocity is then rebuilt along the rounded front at the speed from before the step, and the
    // launch record restarts from here.
    entity->local = NetPack_RoundTripOrdnance(entity->local);
    motion.velocity = Scale(entity->local.front, speed);
    SetSpeed(motion);
    launchMatrix = entity->local;
    netState = kOrdnanceNew;
    launchTime = Clock_GetTime();
}

void BounceBomb::Hit(Entity* hit, const Vector& normal) {
    if (InBounceStep()) return;
    // Terrain hits (no entity) use the terrain rest speed; objects outside the kind group get a
    // plain grenade hit instead of a bounce.
    float rest = kBounceRestTerrain;
    if (hit) {
        if (!ObjectClass_IsKindGroup(hit->type)) {
            Grenade::Hit(hit, normal);
            return;
        }
        rest = kBounceRestObject;
    }
    Bounce(normal);
    // Too slow after the bounce, the bomb stops flying and Step holds it on the floor; faster, it
    // plays the class's bounce sound.
    if (motion.speed < rest) {
        entity->flags &= ~kRocketFlying;
    } else {
        PlayBounceSound(static_cast<BounceBombClass*>(ordnanceClass)->bounceSound);
    }
    SendBounce();
}

// ---- anchors ----------------------------------------------------------------------------------

AnchorClass::AnchorClass(const char* classLabel, uint32_t classSignature) : RocketClass(classLabel, classSignature) {}

AnchorClass::AnchorClass(AnchorClass* from, const ClassName& name) : RocketClass(from, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfLinearBrake, &linearBrake, from->linearBrake);
    odf.GetFloat(kOdfAngularBrake, &angularBrake, from->angularBrake);
    odf.GetFloat(kOdfHoldTime, &holdTime, from->holdTime);
}

OrdnanceClass* AnchorClass::ReadOdf(const ClassName& name) { return new AnchorClass(this, name); }
Ordnance* AnchorClass::MakeObject(Entity* entity) { return new Anchor(entity, this); }

void Anchor::Launch(const Matrix& matrix, Entity* shooter) {
    Rocket::Launch(matrix, shooter);
    // Each launch and each removal clears the hook, so no hook survives into the next flight.
    hooked = 0;
}

void Anchor::Remove() {
    hooked = 0;
    Rocket::Remove();
}

void Anchor::Hit(Entity* hit, const Vector& normal) {
    Bullet::Hit(hit, normal);
    // Hit hands the hold time, hooked and relative to Rocket_HoldOn; Step reads those two fields
    // afterwards.
    Rocket_HoldOn(*this, hit, Class().holdTime, hooked, relative);
}

void Anchor::Step(float dt) {
    // Unhooked, the anchor flies like a rocket.
    if (!hooked) {
        Rocket::Step(dt);
        return;
    }
    GameObject* object = GameObject::FromHandle(hooked);
    // A hooked object that no longer exists or has no entity ends the anchor.
    if (!object || !object->entity) {
        hooked = 0;
        entity->flags |= kEntityDead;
        return;
    }
    // The anchor rides along with the hooked object, its matrix composed from relative and the
    // object's matrix.
    Matrix_Multiply(entity->local, relative, object->entity->local);
    const AnchorClass& cls = Class();
    // Speed drops by linearBrake times dt each step and stops at zero rather than reversing. At
    // linearBrake 20 and dt 0.1, b is 2, so a speed of 10 becomes 8. A stationary object takes the
    // zero branch, which avoids a division by zero.
    const float b = cls.linearBrake * dt;
    const float speed = object->euler.speed;
    object->SetVelocity(b < speed ? Scale(object->euler.velocity, 1.0f - b / speed) : Vector{0.0f, 0.0f, 0.0f});
    // Spin is braked the same way, by angularBrake times dt, and written straight into the angular
    // velocity.
    const float a = cls.angularBrake * dt;
    Vector& spin = object->euler.angularVelocity;
    const float turn = Length(spin);
    spin = turn > a ? Scale(spin, 1.0f - a / turn) : Vector{0.0f, 0.0f, 0.0f};
    // lifeLeft counts down the hold. While it lasts, the dead flag is cleared each step,
    // overriding one set elsewhere.
    lifeLeft -= dt;
    if (lifeLeft > 0.0f)
        entity->flags &= ~kEntityDead;
    else
        entity->flags |= kEntityDead;
}
