/*
 * Explosion classes, live explosions and the phase hook that drives them. Each class is read from
 * its definition file on top of a parent class and keeps a pool entity whose children are spent
 * explosions that Build may reuse. Start plays the sound, deals damage once over the blast radius
 * and puts the explosion on a shared live list. The manager's Simulate updates each listed
 * explosion, which advances its animation and pushes nearby moving objects, and Remove returns a
 * dead one to its pool. At mission end owners are released, at cleanup every explosion is removed,
 * and a state reset forgets the list and the loaded classes.
 */
#include "weapons/explosion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "Objkr/bucketgrid.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "core/clock.h"
#include "core/gamesettings.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/seams/render.h"
#include "core/shake.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "weapons/areablast.h"
#include "weapons/damage.h"
#include "weapons/groundblast.h"
#include "platform/statereset.h"

namespace {

// Definition keys of the explosion base.
constexpr uint32_t kOdfFirstFrame = 0x9c646a05;
constexpr uint32_t kOdfFrameCount = 0xe67274d5;
constexpr uint32_t kOdfSecondsPerFrame = 0xc7dc5ce9;
constexpr uint32_t kOdfInnerRadius = 0x18c612d2;
constexpr uint32_t kOdfExplosionSound = 0xa38eb173;
constexpr uint32_t kOdfOuterRadius = 0xb68798a6;
constexpr uint32_t kOdfPushStrength = 0x63c6a1be;

constexpr uint32_t kExplosionSoundFlags = 0x1800;
constexpr int kExplosionSoundHeader = 50;

// Newest first. Each explosion keeps its own iterator into this list, which stays valid while
// other nodes are erased, so it can unlist itself in constant time.
std::list<Explosion*>& LiveList() {
    static std::list<Explosion*> list;
    return list;
}

// Only entities of these types receive the push in Update.
bool IsMoving(int32_t type) { return type == 1 || type == 3 || type == 4 || type == 6; }

// The bounds centre moved by the local matrix in double precision, then narrowed. Start zeroes the
// bounds centre, so this is the matrix position.
Vector CentreOf(const Entity* e) {
    const DVector p = Matrix_TransformPoint(e->boundsCentre, e->local);
    return Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Every live object whose handle the object grid holds within the square of half-side r and
// whose centre lies closer than sqrt(within2): fn(object, offset, d2). The dead flag is looked
// at only for objects in range (it lives on another record).
template <class Fn>
void ForEachObjectNear(const Vector& centre, float r, float within2, Fn&& fn) {
    BucketGrid* grid = GameObject_Grid();
    if (!grid) return;
    BucketGridQuery query;
    // The grid query covers a square in x and z only; the true 3-D distance is checked below.
    grid->Query(centre.x, centre.z, r, &query);
    const BucketGridEntry* entry = nullptr;
    while (query.Next(&entry)) {
        GameObject* object = GameObject::FromHandleRaw(entry->value);
        if (!object) continue;
        const Vector p = object->GetPosition();
        const Vector offset{p.x - centre.x, p.y - centre.y, p.z - centre.z};
        const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        // Written as a negated less-than so that a NaN distance is also skipped.
        if (!(d2 < within2) || (object->entity->flags & kEntityDead)) continue;
        fn(object, offset, d2);
    }
}

}  // namespace

// ---- explosion classes ----------------------------------------------------------------------

ExplosionClass::ExplosionClass(const char* classLabel, uint32_t classSignature) {
    InitPrototype(this, classLabel, classSignature);
    // This bit pattern is the smallest positive normal float. A derived class's default seconds
    // per frame, 1/frameRate, stays finite, and inverting it gives back a tiny positive rate.
    frameRate = std::bit_cast<float>(uint32_t{0x00800000});
}

ExplosionClass::ExplosionClass(ExplosionClass* from, const ClassName& name) {
    InitDerived(this, from, name);
    // The pool entity takes the 8 bytes of the class name. Spent explosions are parked under it.
    poolEntity = Entity_New(nullptr);
    std::memcpy(poolEntity->name, &odfName.words[0], 4);
    std::memcpy(poolEntity->name + 4, &odfName.words[1], 4);

    OdfFile odf(fileName);
    char spriteName[32];
    odf.GetString(kOdfFirstFrame, spriteName, sizeof spriteName, "");
    // An empty sprite name inherits the parent's first frame.
    firstFrame = spriteName[0] ? Seam_Render().spriteFind(spriteName) : from->firstFrame;
    odf.GetInt(kOdfFrameCount, &frameCount, from->frameCount);
    // At least one frame, so lastFrame is never below firstFrame and pushDrain never divides by
    // zero.
    if (frameCount < 1) frameCount = 1;
    float secondsPerFrame = 0.0f;
    odf.GetFloat(kOdfSecondsPerFrame, &secondsPerFrame, 1.0f / from->frameRate);
    // Zero or negative seconds per frame is kept as the rate. Update then ends the explosion after
    // one step.
    frameRate = secondsPerFrame > 0.0f ? 1.0f / secondsPerFrame : secondsPerFrame;
    odf.GetFloat(kOdfInnerRadius, &innerRadius, from->innerRadius);
    odf.GetString(kOdfExplosionSound, explosionSound, sizeof explosionSound, from->explosionSound);
    odf.GetFloat(kOdfOuterRadius, &outerRadius, from->outerRadius);
    Damage_ReadOdf(odf, damage, from->damage);
    odf.GetFloat(kOdfPushStrength, &pushStrength, from->pushStrength);
}

ExplosionClass::~ExplosionClass() {
    Unlist(this);
    // Releasing the pool releases the spent explosions under it, and their objects with them.
    if (poolEntity) Entity_Release(poolEntity);
    poolEntity = nullptr;
}

ExplosionClass* ExplosionClass::ReadOdf(const ClassName& name) { return new ExplosionClass(this, name); }

Explosion* ExplosionClass::MakeObject(Entity* entity) { return new Explosion(entity, this); }

Explosion* ExplosionClass::Build(const Matrix& matrix, Entity* owner) {
    // A spent explosion from this class's pool is reused if there is one; otherwise a new entity
    // and explosion are made.
    Explosion* explosion = ClassPool_TakeSpent<Explosion>(poolEntity);
    if (!explosion) {
        Entity* e = Entity_New(nullptr);
        std::memcpy(e->name, &odfName.words[0], 4);
        std::memcpy(e->name + 4, &odfName.words[1], 4);
        e->type = kTypeExplosion;
        explosion = MakeObject(e);
        // Explosion_GetDamageInfo and Explosion_DeleteObject find the explosion through the
        // entity's class data.
        e->classData = explosion;
    }
    explosion->Start(matrix, owner);
    return explosion;
}

std::unique_ptr<ExplosionClass> Explosion_MakePrototype(const char* label, uint32_t signature) {
    // Ground blast and area blast prototypes get the first chance at a label; any other label
    // becomes a plain explosion class.
    if (auto blast = GroundBlast_MakePrototype(label, signature)) return blast;
    if (auto area = AreaBlast_MakeExplosionPrototype(label, signature)) return area;
    return std::make_unique<ExplosionClass>(label, signature);
}

void ExplosionClass::MakePrototypes() {
    for (const ClassLabel& row : Registration_ExplosionClasses())
        AddPrototype(Explosion_MakePrototype(row.label, row.signature));
}

void ExplosionClass_FreeAll() { ExplosionClass::FreeAll(); }

// ---- explosions -----------------------------------------------------------------------------

Explosion::Explosion(Entity* e, ExplosionClass* cls) : explosionClass(cls), entity(e) {}

Explosion::~Explosion() {
    if (listed_) LiveList().erase(listPosition_);
    listed_ = false;
}

void Explosion::Start(const Matrix& matrix, Entity* ownerEntity) {
    const ExplosionClass& cls = *explosionClass;
    // Only the owner's team bits are copied. This also clears the dead flag left from the previous
    // use of a pooled explosion; otherwise Simulate would remove it straight away.
    entity->flags = ownerEntity ? ownerEntity->flags & kEntityTeamMask : 0;
    entity->local = matrix;
    entity->boundsCentre = Vector{0.0f, 0.0f, 0.0f};
    entity->boundsRadius = cls.innerRadius;

    frame = static_cast<float>(cls.firstFrame);
    // With first frame 40 and 8 frames, the last frame is 47.
    lastFrame = static_cast<float>(cls.firstFrame + cls.frameCount - 1);

    if (cls.explosionSound[0]) {
        // The zeroed buffer terminates the copied name even when it fills the field.
        char name[17] = {};
        std::memcpy(name, cls.explosionSound, sizeof cls.explosionSound);
        Seam_Audio().soundPlay(name, entity, kExplosionSoundFlags, kExplosionSoundHeader);
    }

    owner = ownerEntity;

    // Built once. Each hit below and Explosion_GetDamageInfo copy this record.
    damageInfo = Damage_OwnedRecord(ownerEntity, entity, cls.damage);

    pushLeft = cls.pushStrength;
    // The push runs out with the animation. An explosion whose frame rate is not positive ends
    // after its first update: its push must not grow meanwhile.
    pushDrain = cls.frameRate > 0.0f ? cls.pushStrength * cls.frameRate / static_cast<float>(cls.frameCount) : 0.0f;

    // Without an owner there is nothing to hold.
    if (ownerEntity) Entity_AddRefTree(ownerEntity);

    if (cls.outerRadius > 0.0f) {
        const Vector centre = CentreOf(entity);
        const float inner2 = cls.innerRadius * cls.innerRadius;
        const float outer2 = cls.outerRadius * cls.outerRadius;
        // Within the inner radius the full amount, even where it reaches past the outer one.
        ForEachObjectNear(centre, cls.outerRadius, std::max(inner2, outer2), [&](GameObject* object, Vector offset, float d2) {
            // Each object gets its own copy: damage handlers may scale the record they receive.
            DamageInfo hit = damageInfo;
            // Linear falloff between the radii. With inner 5, outer 10 and an object at distance
            // 8: (100 - 64) / (100 - 25) = 0.48 of the damage.
            if (!(d2 < inner2)) hit.amount = damageInfo.amount * (outer2 - d2) / (outer2 - inner2);
            object->TakeDamage(&hit, &offset);
        });
    }

    // Remove unlists, so a reused explosion is listed again here; the flag keeps a repeated Start
    // from inserting it twice.
    if (!listed_) {
        LiveList().push_front(this);
        listPosition_ = LiveList().begin();
        listed_ = true;
    }
}

void Explosion::ReleaseOwner() {
    if (owner) Entity_Unref(owner);
    owner = nullptr;
}

void Explosion::Remove() {
    // The explosion is moved under its class's pool entity, where Build can take it again and
    // where the class destructor releases it.
    Entity_Detach(entity);
    if (explosionClass->poolEntity) Entity_AttachChild(entity, explosionClass->poolEntity);
    ReleaseOwner();
    if (listed_) LiveList().erase(listPosition_);
    listed_ = false;
}

void Explosion::Update(float dt) {
    const ExplosionClass& cls = *explosionClass;
    frame += cls.frameRate * dt;
    // A frame rate of 0 or less would never reach the last frame: such an explosion ends after
    // its first update, as a one-frame explosion does.
    if (frame >= lastFrame || !(cls.frameRate > 0.0f)) entity->flags |= kEntityDead;

    // The drain below can take pushLeft under zero, which ends the pushing. The negated test also
    // stops on NaN.
    if (!(pushLeft > 0.0f)) return;
    const Vector centre = CentreOf(entity);
    const float inner2 = cls.innerRadius * cls.innerRadius;
    const float outer2 = cls.outerRadius * cls.outerRadius;
    // The noise depends on the time alone: worked out for the first object pushed, and shared by
    // every explosion of the frame.
    static float noiseTime = std::numeric_limits<float>::quiet_NaN();
    const float t = 2.0f * Clock_GetTime();
    static float noise[6] = {};
    // Only objects inside the outer radius are pushed. Unlike the damage, there is no
    // full-strength reach past it.
    ForEachObjectNear(centre, cls.outerRadius, outer2, [&](GameObject* object, Vector, float d2) {
        if (!IsMoving(object->entity->type)) return;
        // Function statics, recomputed only when the time changes, so every explosion updated in
        // the same frame shares one set of values.
        if (t != noiseTime) {
            noise[0] = Noise_Gradient1D(t + 8.53f);
            noise[1] = Noise_Gradient1D(t + 17.67f);
            noise[2] = Noise_Gradient1D(t + 5.19f);
            noise[3] = Noise_Gradient1D(t);
            noise[4] = Noise_Gradient1D(t + 2.27f);
            noise[5] = Noise_Gradient1D(t + 23.41f);
            noiseTime = t;
        }
        // Full strength inside the inner radius, linear falloff outside it, and scaled by the step
        // so the push depends on elapsed time rather than on frame count.
        const float strength =
            d2 < inner2 ? dt * pushLeft : dt * (outer2 - d2) * pushLeft / (outer2 - inner2);
        EntityDynamics& m = object->euler;
        m.angularVelocity.x += noise[0] * 2.0f * strength;
        m.angularVelocity.y += noise[1] * strength;
        m.angularVelocity.z += noise[2] * 2.0f * strength;
        Vector v = m.velocity;
        v.x += noise[3] * 5.0f * strength;
        v.y += noise[4] * 2.0f * strength;
        v.z += noise[5] * 5.0f * strength;
        object->SetVelocity(v);
    });
    pushLeft -= dt * pushDrain;
}

void Explosion::Render(RenderView* view) {
    const Vector c = CentreOf(entity);
    const float centre[3] = {c.x, c.y, c.z};
    // The frame is rounded down to a whole sprite index. The billboard's size is the inner radius.
    Seam_Render().queueBillboard(view, centre, explosionClass->innerRadius, static_cast<int>(std::floor(frame)));
}

const std::list<Explosion*>& Explosion_LiveList() { return LiveList(); }

bool Explosion_GetDamageInfo(const Entity* entity, DamageInfo* out) {
    // Fails for a null entity, for any non-explosion entity, and for an explosion entity with no
    // class data attached yet.
    if (!entity || entity->type != kTypeExplosion || !entity->classData) return false;
    *out = static_cast<const Explosion*>(entity->classData)->damageInfo;
    return true;
}

// No class data at creation: Build attaches the explosion after making its entity.
void* Explosion_CreateClassData() { return nullptr; }

int Explosion_DeleteObject(void* classData) {
    // The destructor unlists the explosion if it is still listed.
    delete static_cast<Explosion*>(classData);
    return 0;
}

// ---- the manager ----------------------------------------------------------------------------

void ExplosionManager::MissionSetup() {
    // Rich explosions choose the alternate classes and a ground-shock class. Otherwise there is no
    // ground shock, and the second car explosion is the same class as the first.
    if (Game_Settings().flags & kSettingsRichExplosions) {
        stdExplosionBld = ExplosionClass::Find("xbldxpla");
        stdExplosionCar = ExplosionClass::Find("xcarxpla");
        stdExplosionSec = ExplosionClass::Find("xsecxpla");
        stdExplosionCarB = ExplosionClass::Find("xcarxplb");
        stdExplosionGndShk = ExplosionClass::Find("xgndshk");
    } else {
        stdExplosionBld = ExplosionClass::Find("xbldxpl");
        stdExplosionCar = ExplosionClass::Find("xcarxpl");
        stdExplosionSec = ExplosionClass::Find("xsecxpl");
        stdExplosionCarB = ExplosionClass::Find("xcarxpl");
        stdExplosionGndShk = nullptr;
    }
}

void ExplosionManager::MissionEnd() {
    auto& list = LiveList();
    // Explosions stay listed and keep animating; only their owner references are dropped.
    for (auto it = list.begin(); it != list.end();) (*it++)->ReleaseOwner();
}

void ExplosionManager::MissionCleanup() {
    auto& list = LiveList();
    while (!list.empty()) list.front()->Remove();
}

void ExplosionManager::Simulate(float frameTime) {
    auto& list = LiveList();
    for (auto it = list.begin(); it != list.end();) {
        // The iterator moves on before Update and Remove, because Remove erases this explosion's
        // node.
        Explosion* e = *it++;
        e->Update(frameTime);
        if (e->entity->flags & kEntityDead) e->Remove();
    }
}

void ExplosionManager::Render(RenderView* view) {
    auto& list = LiveList();
    for (auto it = list.begin(); it != list.end();) (*it++)->Render(view);
}

ExplosionManager& Explosion_Manager() {
    static ExplosionManager manager;
    return manager;
}

PhaseHook& ExplosionManager_Member() { return Explosion_Manager(); }

void ExplosionManager_Reset() {
    ExplosionManager& m = Explosion_Manager();
    m.stdExplosionBld = m.stdExplosionCar = m.stdExplosionSec = m.stdExplosionCarB = m.stdExplosionGndShk = nullptr;
    // Each explosion forgets its listing before the list is emptied, because its destructor and
    // Remove erase through the stored position only while listed.
    for (Explosion* e : LiveList()) e->ForgetListing();
    LiveList().clear();
    ExplosionClass::Loaded().clear();
}
GV_STATE_RESET(State, ExplosionManager_Reset);
