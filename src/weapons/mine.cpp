/*
 * Mines are buildings seated flat on the floor under them, left out of collision, whose life timer
 * counts down each update until they flag themselves dead. Each kind's Update first asks
 * GoneWhenDead whether the mine should explode or be torn down. It then does its own work and ends
 * with Mine::Update, which ticks the shared timer. The flare fires ordnance in random directions
 * inside a cone after a start delay, and the magnet, once armed, accelerates nearby craft and live
 * shots. Mine_MakeObjectPrototype maps a class label to a new prototype of the matching kind.
 */
#include "weapons/mine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Objkr/entitysvc.h"
#include "collision/collision.h"
#include "core/fieldarchive.h"
#include "core/odf.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "core/shake.h"
#include "fun3d/craft.h"
#include "fun3d/objectslot.h"
#include "weapons/daywrecker.h"
#include "weapons/firedue.h"
#include "weapons/ordnance.h"
#include "weapons/proxmine.h"
#include "weapons/spraybomb.h"
#include "weapons/torpedo.h"

namespace {

constexpr uint32_t kLoopSoundFlags = 2049;
constexpr int kUserSoundHeader = 65;
constexpr int kOtherSoundHeader = 45;
constexpr int32_t kMineHitPoints = 150;
// Prototype lifetimes in seconds, counted down by Mine::Update; derived flare and magnet classes
// fall back to them when the file gives none.
constexpr float kFlareLifetime = 60.0f;
constexpr float kMagnetLifetime = 60.0f;
// Below this the pushing terms would divide by nothing.
constexpr float kMagnetSoftening = 0.0001f;

Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Scale(const Vector& v, float k) { return Vector{v.x * k, v.y * k, v.z * k}; }
// Narrows the matrix's double-precision position to a float vector.
Vector PositionOf(const Matrix& m) {
    return Vector{static_cast<float>(m.posit.x), static_cast<float>(m.posit.y), static_cast<float>(m.posit.z)};
}

// Starts a looping sound attached to the entity and returns its handle. It returns null without
// playing when the name is empty or there is no entity; the user's own entity gets a different
// header value from any other.
void* StartLoop(const char* name, Entity* entity) {
    if (!name[0] || !entity) return nullptr;
    const int header = (entity->flags & kEntityUser) ? kUserSoundHeader : kOtherSoundHeader;
    return Seam_Audio().soundPlay(name, entity, kLoopSoundFlags, header);
}

}  // namespace

// ---- the mine -------------------------------------------------------------------------------

MineClass::MineClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : BuildingClass(kindLabel, kindSignature, kindCategory) {
    health = kMineHitPoints;
}

// A derived class reads its lifetime from the file, falling back to the parent class's value.
MineClass::MineClass(MineClass* p, const char* name) : BuildingClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfMineLifetime, &lifetime, p->lifetime);
}

GameObject* MineClass::BuildObject(Entity* entity) { return GameObject_New<Mine>(entity, this); }
GameObjectClass* MineClass::Derive(const char* name) { return new MineClass(this, name); }

Mine::Mine(Entity* e, GameObjectClass* cls) : Building(e, cls) {
    // The timer starts full; a class that is not a MineClass gives 0, so that mine expires on its
    // first update.
    lifeTimer = ClassLifetime();
    // A mine is no obstacle: its shape leaves the collision lists.
    if (record) DeleteCollisionEntity(record);
    // Seats the mine on the floor and turns its up axis to the floor normal. The floor and normal
    // start as the mine's own height and straight up before the query fills them.
    Matrix& m = entity->local;
    float floor = static_cast<float>(m.posit.y);
    Vector normal{0.0f, 1.0f, 0.0f};
    Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &normal);
    const Vector right = Vec3_Cross(normal, m.front);
    // A near-zero cross product (squared length at most 1e-8) means the front lies along the
    // normal, so no frame can be built from the pair.
    if (Vec3_Dot(right, right) > 1e-8f) {
        // The position is saved because rebuilding the matrix replaces all of it.
        const DVector posit = m.posit;
        m = Matrix_FromFrontUp(normal, m.front);
        m.posit = posit;
    } else {
        // The front stands along the normal: the right axis is kept instead.
        m.up = Vec3_Normalize(normal);
        // Rebuilds front from the existing right axis and the new up, then recomputes right so the
        // three axes stay perpendicular.
        m.front = Vec3_Normalize(Vec3_Cross(m.right, m.up));
        m.right = Vec3_Cross(m.up, m.front);
    }
    m.posit.y = floor;
    // The bounding sphere is refreshed after the matrix and height change.
    UpdateSphere();
}

float Mine::ClassLifetime() const {
    const auto* cls = dynamic_cast<const MineClass*>(objClass);
    return cls ? cls->lifetime : 0.0f;
}

// Returns true when the caller must stop updating. A destroy request on the local copy makes the
// mine explode; a dead flag tears it down. A remote copy with only a destroy request goes on
// updating.
bool Mine::GoneWhenDead() {
    if ((entity->flags & kEntityDestroyRequested) && !IsRemote()) {
        Explode();
        return true;
    }
    if (!(entity->flags & kEntityDead)) return false;
    TearDown();
    return true;
}

void Mine::Update(float dt) {
    if (GoneWhenDead()) return;
    // Clamping keeps the timer from going below 0: for example, a timer of 0.3 with a frame of 0.5
    // leaves 0, not -0.2.
    lifeTimer -= std::min(dt, lifeTimer);
    if (!(lifeTimer <= 0.0f)) return;
    // In a network game the owning copy also registers the object with the network layer; every
    // copy then sets the dead flags on the whole entity tree.
    if (Seam_Net().isNetworkGame() && !IsRemote()) {
        Entity_SetFlagTree(entity, kMineDeadFlags);
        Seam_Net().registerObject(this);
    }
    Entity_SetFlagTree(entity, kMineDeadFlags);
}

bool Mine::Save(FILE* stream) {
    // The timer is written before the building's fields, and Load reads them in the same order.
    return Field_WriteFloat(stream, lifeTimer, "lifeTimer") && Building::Save(stream);
}

bool Mine::Load() {
    // Older saves have no timer: the mine starts its life again.
    if (Field_Version() >= kMineLifeTimerVersion) {
        if (!Field_ReadFloat("lifeTimer", &lifeTimer)) return false;
        // A timer that is not finite or is negative fails the whole load.
        if (!std::isfinite(lifeTimer) || lifeTimer < 0.0f) return false;
    } else {
        lifeTimer = ClassLifetime();
    }
    return Building::Load();
}

void Mine::Explode() { Building::Explode(); }

void Mine::TearDown() {
    // Sounds attached to the mine end with it.
    for (int i = 0; i < 8 && Seam_Audio().soundStopAttached(entity); ++i) {
    }
    // Freeing the entity's building record destroys the mine.
    Building::TearDown();
}

// ---- the flare ------------------------------------------------------------------------------

FlareClass::FlareClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : MineClass(kindLabel, kindSignature, kindCategory) {
    lifetime = kFlareLifetime;
}

FlareClass::FlareClass(FlareClass* p, const char* name) : MineClass(p, name) {
    OdfFile odf(fileName);
    // Unlike the fields after it, the ordnance class has no parent fallback.
    ordnanceClass = Odf_FindClass<OrdnanceClass>(odf, kOdfFlareOrdnance);
    odf.GetString(kOdfFlareSound, sound, sizeof sound, p->sound);
    odf.GetFloat(kOdfMineDelay, &startDelay, p->startDelay);
    odf.GetFloat(kOdfFlareReload, &reloadTime, p->reloadTime);
    odf.GetFloat(kOdfFlareCone, &cone, p->cone);
}

GameObject* FlareClass::BuildObject(Entity* entity) { return GameObject_New<Flare>(entity, this); }
GameObjectClass* FlareClass::Derive(const char* name) { return new FlareClass(this, name); }

Flare::Flare(Entity* e, GameObjectClass* cls) : Mine(e, cls) {
    const auto* flare = dynamic_cast<const FlareClass*>(cls);
    // The clock starts at minus the start delay, so with a delay of 2 the first shot is due once 2
    // seconds of updates bring it to 0.
    fireClock = flare ? -flare->startDelay : 0.0f;
}

Flare::~Flare() = default;

// Builds the rotation for one flare shot from two angles, placed 0.5 above the mine's origin. With
// a = b = 0 the front is straight up (0, 1, 0), right is (1, 0, 0) and up is (0, 0, -1); b tilts
// the front away from vertical and a turns the direction of that tilt.
Matrix Flare_LaunchFrame(float a, float b) {
    Matrix m = kIdentityMatrix;
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    m.right = Vector{ca, 0.0f, -sa};
    m.up = Vector{-sa * cb, sb, -ca * cb};
    m.front = Vector{sa * sb, cb, ca * sb};
    m.posit = DVector{0.0, 0.5, 0.0};
    return m;
}

void Flare::Update(float dt) {
    if (GoneWhenDead()) return;
    const auto* cls = dynamic_cast<const FlareClass*>(objClass);
    if (cls) {
        fireClock += dt;
        // The shared loop counts a clock down to its events; the flare's counts up, so it runs
        // on the negated clock. A clock exactly at 0 is due.
        float clock = -fireClock;
        const int fired = FireDue(
            clock, cls->reloadTime, kFlareMostShotsPerUpdate,
            [&] {
                // The loop sound starts with the first shot, not during the start delay, and only
                // once.
                if (cls->sound[0] && !soundLoop) soundLoop = StartLoop(cls->sound, entity);
                if (!cls->ordnanceClass) return;
                const float a = RandomTable_Next() * cls->cone;
                const float b = RandomTable_Next() * cls->cone;
                Matrix launch;
                // The local launch frame is carried into the world by the mine's placement.
                Matrix_Multiply(launch, Flare_LaunchFrame(a, b), entity->local);
                Ordnance* shot = cls->ordnanceClass->Build(launch, entity);
                if (!shot) return;
                // Marked as not sent: Ordnance_SendNew skips such shots, so flare rounds are not
                // sent as launch records.
                shot->netState = kOrdnanceNotSent;
                // A negative catch-up holds the shot back, because Ordnance_StepAll adds each
                // frame's time and steps the shot only once the sum rises above 0.
                shot->catchUp = -clock - dt;
            },
            FireDueAt::Zero);
        fireClock = -clock;
        // A backlog past the most shots of one update is dropped.
        if (fired == kFlareMostShotsPerUpdate && fireClock > 0.0f) fireClock = 0.0f;
    }
    // The base update runs last, so the lifetime ticks even on a frame that fired.
    Mine::Update(dt);
}

// ---- the magnet -----------------------------------------------------------------------------

MagnetClass::MagnetClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : MineClass(kindLabel, kindSignature, kindCategory) {
    lifetime = kMagnetLifetime;
}

MagnetClass::MagnetClass(MagnetClass* p, const char* name) : MineClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfMineDelay, &armDelay, p->armDelay);
    odf.GetFloat(kOdfMagnetRange, &range, p->range);
    odf.GetFloat(kOdfMagnetCentreForce, &craftCentreForce, p->craftCentreForce);
    // The edge force is kept as the linear term that takes the centre force to it at the range;
    // a range that is not above 0 has no edge, and the centre force holds throughout.
    const float prototypeEdge = p->craftCentreForce + p->craftEdgeTerm * p->range;
    float edge = prototypeEdge;
    odf.GetFloat(kOdfMagnetEdgeForce, &edge, prototypeEdge);
    craftEdgeTerm = range > 0.0f ? (edge - craftCentreForce) / range : 0.0f;
    odf.GetFloat(kOdfMagnetCraftDrag, &craftDrag, p->craftDrag);
    odf.GetFloat(kOdfMagnetShotForce, &shotForce, p->shotForce);
    odf.GetFloat(kOdfMagnetShotForceGain, &shotForceGain, p->shotForceGain);
    odf.GetFloat(kOdfMagnetShotDrag, &shotDrag, p->shotDrag);
}

GameObject* MagnetClass::BuildObject(Entity* entity) { return GameObject_New<Magnet>(entity, this); }
GameObjectClass* MagnetClass::Derive(const char* name) { return new MagnetClass(this, name); }

Magnet::Magnet(Entity* e, GameObjectClass* cls) : Mine(e, cls) {}
Magnet::~Magnet() = default;

void Magnet::Update(float dt) {
    if (GoneWhenDead()) return;
    const auto* cls = dynamic_cast<const MagnetClass*>(objClass);
    // The magnet arms once its elapsed life exceeds the arming delay: with a lifetime of 60 and a
    // delay of 5, it arms when the timer falls below 55.
    if (cls && cls->lifetime - lifeTimer > cls->armDelay) {
        if (cls->ambientSound[0] && !soundLoop) soundLoop = StartLoop(cls->ambientSound, entity);
        const Vector at = PositionOf(entity->local);
        const float range = cls->range;
        const float rangeSq = range * range;
        // A cube around the magnet rejects far craft through their collision records before any
        // distance is computed.
        const float box[6] = {at.x - range, at.y - range, at.z - range, at.x + range, at.y + range, at.z + range};
        // A push may destroy nothing, but copy the list anyway: craft code runs on the change.
        const std::vector<Craft*> craft = Craft_List();
        for (Craft* c : craft) {
            // Craft with no collision record, and dead craft, are skipped.
            if (!c || !c->record || (c->entity->flags & kEntityDead)) continue;
            if (!Collision_BoxesOverlap(box, c->record)) continue;
            const Vector d = Vec3_Sub(c->GetPosition(), at);
            const float dSq = Vec3_Dot(d, d);
            if (!(dSq < rangeSq)) continue;
            // k times the unnormalised offset d gives a magnitude of about centre force plus term
            // times distance, directed from the magnet toward the craft. At the edge of range this
            // equals the edge force: 10 + (-0.3)(20) = 4. A positive k pushes the craft away and a
            // negative one pulls it in.
            const float k = (1.0f / std::sqrt(dSq + kMagnetSoftening)) * cls->craftCentreForce + cls->craftEdgeTerm;
            const Vector& v = c->euler.velocity;
            // One explicit step: the velocity gains (k·d − drag·v)·dt.
            c->SetVelocity(Add(v, Scale(Vec3_Sub(Scale(d, k), Scale(v, cls->craftDrag)), dt)));
        }
        // Shots get no box test; their linear term is shotForceGain rather than one derived from
        // an edge force.
        for (Ordnance* shot : Ordnance_LiveList()) {
            if (shot->IsDead() || !shot->entity) continue;
            const Vector d = Vec3_Sub(PositionOf(shot->entity->local), at);
            const float dSq = Vec3_Dot(d, d);
            if (!(dSq < rangeSq)) continue;
            const float k = (1.0f / std::sqrt(dSq + kMagnetSoftening)) * cls->shotForce + cls->shotForceGain;
            EntityDynamics& motion = shot->motion;
            motion.velocity = Add(motion.velocity, Scale(Vec3_Sub(Scale(d, k), Scale(motion.velocity, cls->shotDrag)), dt));
            // Speed and inverse speed are recomputed to match the new velocity, with 1e30 standing
            // in for the inverse of a zero speed.
            motion.speed = std::sqrt(Vec3_Dot(motion.velocity, motion.velocity));
            motion.invSpeed = motion.speed > 0.0f ? 1.0f / motion.speed : 1e30f;
        }
    }
    Mine::Update(dt);
}

// ---- the kinds ------------------------------------------------------------------------------

GameObjectClass* Mine_MakeObjectPrototype(const char* label, uint32_t signature, int32_t category) {
    if (!label) return nullptr;
    if (Text_CompareNoCase(label, "mine") == 0) return new MineClass(label, signature, category);
    if (Text_CompareNoCase(label, "flare") == 0) return new FlareClass(label, signature, category);
    if (Text_CompareNoCase(label, "magnet") == 0) return new MagnetClass(label, signature, category);
    if (Text_CompareNoCase(label, "daywrecker") == 0) return new DayWreckerClass(label, signature, category);
    if (Text_CompareNoCase(label, "proximity") == 0) return new ProximityMineClass(label, signature, category);
    if (Text_CompareNoCase(label, "weaponmine") == 0) return new WeaponMineClass(label, signature, category);
    // The spray bomb module is asked before the torpedo label is tested; it returns null for
    // labels it does not know, and an unknown label here also gives null.
    if (GameObjectClass* sprayer = SprayBomb_MakeObjectPrototype(label, signature, category)) return sprayer;
    if (Text_CompareNoCase(label, "torpedo") == 0) return new TorpedoClass(label, signature, category);
    return nullptr;
}
