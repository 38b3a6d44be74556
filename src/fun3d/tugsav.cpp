/*
 * Implements two hover craft. The SAV flies itself toward a target height above the terrain and
 * steps a ground/climb/cruise/descend machine. The tug lowers a hook, takes the nearest carriable
 * object in reach, and holds it at its tow node until it raises the hook and sets it down. The
 * SAV's Update runs its own flight model, state step and thrust sound, then Craft::Update rather
 * than HoverCraft::Update. The tug's Update steps its animation and deploy machine, then runs the
 * hover craft's update, then moves the cargo to the tow point. The cargo link is two-sided (the
 * tug's cargo and cargoEntity, the object's carrier and isCargo) and is kept in step by SetCargo
 * and the two Tug_ functions. Load holds the saved cargo pointer until PostLoad binds it.
 */
#include "fun3d/tugsav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Objkr/animobj.h"
#include "Objkr/bucketgrid.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "core/fixup.h"
#include "core/odf.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"

namespace {

// The mirrored band, h within (-1, 40), ends the descent.
constexpr float kSavClimbBand = 40.0f;   // h within (-40, 1) ends the climb
// The thrust loop plays only while the camera is closer than this.
constexpr float kSavSoundRange = 150.0f;

Vector ToVec(const DVector& d) { return Vector{static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)}; }

// At rest invSpeed is set to 1e30 instead of dividing by zero.
void SetSpeedOf(EntityDynamics& d) {
    d.speed = std::sqrt(Vec3_Dot(d.velocity, d.velocity));
    d.invSpeed = d.speed > 0.0f ? 1.0f / d.speed : 1e30f;
}

// Plays the class's sound number which on the object's entity. Nothing plays when the class is not
// a hover craft class or that sound's name has a zero first character.
void PlaySound(GameObject& object, int which) {
    auto* cls = dynamic_cast<HoverCraftClass*>(object.objClass);
    if (cls && cls->sounds[which][0]) Seam_Audio().soundPlayOnObject(cls->sounds[which], object.entity);
}

// The first node of the type in the tree, depth first, children before the next sibling.
Entity* FindNode(Entity* e, int32_t type) {
    // The root itself is never tested, unlike FindById.
    for (Entity* part = e ? e->child : nullptr; part; part = part->next) {
        if (part->type == type) return part;
        if (Entity* found = FindNode(part, type)) return found;
    }
    return nullptr;
}

Entity* FindById(Entity* e, uint32_t id) {
    // Tests the root first, then its subtree depth first.
    if (!e) return nullptr;
    if (e->id == id) return e;
    for (Entity* part = e->child; part; part = part->next)
        if (Entity* found = FindById(part, id)) return found;
    return nullptr;
}

bool IsListed(const GameObject* object) {
    // A linear search of the global object list; a pointer to an object no longer listed gives
    // false.
    if (!object) return false;
    const std::vector<GameObject*>& list = GameObject_List();
    return std::find(list.begin(), list.end(), object) != list.end();
}

}  // namespace

// ---- SAV ------------------------------------------------------------------------------------

SAVClass::SAVClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : HoverCraftClass(kindLabel, kindSignature, kindCategory) {
    // Zeroed in both constructors, so a derived class always has pilot cost 0, whatever its
    // prototype or base reading set.
    pilotCost = 0;
}

SAVClass::SAVClass(SAVClass* p, const char* name) : HoverCraftClass(p, name) {
    pilotCost = 0;
    OdfFile odf(fileName);
    // Defaults to the prototype's cruise altitude.
    odf.GetFloat(kOdfSavCruiseAltitude, &cruiseAltitude, p->cruiseAltitude);
}

GameObject* SAVClass::BuildObject(Entity* e) { return GameObject_New<SAV>(e, this); }
GameObjectClass* SAVClass::Derive(const char* name) { return new SAVClass(this, name); }

SAV::SAV(Entity* e, GameObjectClass* cls) : HoverCraft(e, cls) {
    deployState = kSavDescending;
    // The descending state's own target: a SAV made at start settles at its hover height.
    targetAltitude = base.hoverHeight;
}

void SAV::Fly(float dt) {
    const HoverHandling& k = handling;
    Matrix& m = entity->local;
    // 1. Controls.
    const float throttle = controls.boost ? 2.0f : controls.throttle;
    const float strafe = controls.strafe;
    const float steering = controls.steering;
    // 2. Yaw.
    Vector& spin = euler.angularVelocity;
    // The turn rate blends from turnRest toward turnSpeed with throttle squared, capped at 1. For
    // example, throttle 0.5 gives turnRest + 0.25·(turnSpeed − turnRest); boost or a full reverse
    // gives turnSpeed.
    const float turnRate = k.turnRest + std::min(1.0f, throttle * throttle) * (k.turnSpeed - k.turnRest);
    // Yaw spin moves toward steering·turnRate at a rate of yawGain, with the error clamped to ±1.
    // A turn rate of 0 or less leaves yaw spin untouched.
    if (turnRate > 0.0f) spin.y += dt * k.yawGain * std::clamp(steering - spin.y / turnRate, -1.0f, 1.0f);
    // 3. Levelling.
    spin.x -= dt * k.angularDamping * spin.x;
    spin.z -= dt * k.angularDamping * spin.z;
    spin.x -= dt * k.levelStiffness * m.front.y;
    spin.z += dt * k.levelStiffness * m.right.y;
    // 4. Drive in the craft's frame.
    float side = Vec3_Dot(euler.velocity, m.right);
    float vertical = Vec3_Dot(euler.velocity, m.up);
    float forward = Vec3_Dot(euler.velocity, m.front);
    const float accel = k.lateralGrip * dt;
    // Each axis gains lateralGrip·dt times the clamped gap between the control and the current
    // fraction of top speed. For example, with topForward 40, forward 20 and throttle 1, the gap
    // is 0.5.
    if (k.topStrafe > 0.0f) side += std::clamp(strafe - side / k.topStrafe, -1.0f, 1.0f) * accel;
    const float top = throttle >= 0.0f ? k.topForward : k.topReverse;
    if (top > 0.0f) forward += std::clamp(throttle - forward / top, -1.0f, 1.0f) * accel;
    vertical *= 1.0f - dt;
    // 5. Altitude.
    const float h = static_cast<float>(m.posit.y) - targetAltitude - Terrain_GetHeight(m.posit.x, m.posit.z);
    // The vertical part is set fresh from h: -0.025·h clamped to ±1, times liftBoost·dt. For
    // example, h = 20 gives -0.5·liftBoost·dt, and the push saturates beyond 40 either way, the
    // same width as the climb band.
    vertical = std::clamp(-0.025f * h, -1.0f, 1.0f) * k.liftBoost * dt;
    euler.velocity = Vector{m.right.x * side + m.up.x * vertical + m.front.x * forward,
                            m.right.y * side + m.up.y * vertical + m.front.y * forward,
                            m.right.z * side + m.up.z * vertical + m.front.z * forward};
    // 6. Move.
    Move(dt);
    SetSpeedOf(euler);
    UpdateSphere();
}

void SAV::StepState(float h) {
    auto* cls = dynamic_cast<SAVClass*>(objClass);
    // The cruise height is 150 when the class is not a SAVClass.
    const float cruise = cls ? cls->cruiseAltitude : 150.0f;
    auto descend = [&] {
        controls.deploy = 0;
        deployState = kSavDescending;
        targetAltitude = base.hoverHeight;
        // Descending clears kEntityNotDrawn, so a SAV hidden at cruise shows again.
        entity->flags &= ~kEntityNotDrawn;
    };
    auto climb = [&] {
        controls.deploy = 0;
        deployState = kSavClimbing;
        PlaySound(*this, kHoverSoundDeploy);
        // The new target only shapes h from the next frame on; this step's h was measured against
        // the old target.
        targetAltitude = cruise;
    };
    switch (deployState) {
        // On the ground, only a deploy request changes the state.
        case kSavGround:
            if (controls.deploy) climb();
            break;
        case kSavClimbing:
            // On reaching the cruise band the SAV stops being drawn. A deploy pending in the same
            // step still turns it straight round to descend and shows it again.
            if (h > -kSavClimbBand && h < 1.0f) {
                deployState = kSavCruising;
                entity->flags |= kEntityNotDrawn;
            }
            if (controls.deploy) descend();
            break;
        case kSavCruising:
            if (controls.deploy) descend();
            break;
        case kSavDescending:
            // Landing plays the undeploy sound; a deploy pending in the same step starts a new
            // climb at once.
            if (h > -1.0f && h < kSavClimbBand) {
                deployState = kSavGround;
                PlaySound(*this, kHoverSoundUndeploy);
            }
            if (controls.deploy) climb();
            break;
        default:
            break;
    }
}

void SAV::UpdateThrustSound() {
    if (entity->flags & kEntityDead) return;
    auto* cls = dynamic_cast<HoverCraftClass*>(objClass);
    Vector camera;
    bool near = false;
    // Without a camera position the SAV counts as far away, so a playing loop stops.
    if (HoverCraft_CameraPosition(&camera)) {
        const Vector d = Vec3_Sub(pos, camera);
        near = Vec3_Dot(d, d) < kSavSoundRange * kSavSoundRange;
    }
    AudioSeam& audio = Seam_Audio();
    if (near && cls) {
        // The volume is chosen only when the loop starts: 65 for the user's craft, 45 for others.
        const float volume = this == GameObject_GetUser() ? 65.0f : 45.0f;
        if (!soundLoops[0]) soundLoops[0] = audio.soundLoopStart(cls->sounds[kHoverSoundThrust], entity, volume);
    } else if (soundLoops[0]) {
        audio.soundLoopStop(soundLoops[0]);
        soundLoops[0] = nullptr;
    }
}

void SAV::Update(float dt) {
    // Flight runs only for a positive dt and a live SAV. The state step, the sound and
    // Craft::Update run every frame, with h measured after the move.
    if (dt > 0.0f && !(entity->flags & kEntityDead)) Fly(dt);
    const Matrix& m = entity->local;
    const float h = static_cast<float>(m.posit.y) - targetAltitude - Terrain_GetHeight(m.posit.x, m.posit.z);
    StepState(h);
    UpdateThrustSound();
    Craft::Update(dt);
}

// ---- Tug ------------------------------------------------------------------------------------

TugClass::TugClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : HoverCraftClass(kindLabel, kindSignature, kindCategory) {
    teamSlotFirst = 25;
    teamSlotLast = 34;
}

TugClass::TugClass(TugClass* p, const char* name) : HoverCraftClass(p, name) {
    // The slot range is set again after the base derivation, so every derived tug class uses slots
    // 25 to 34.
    teamSlotFirst = 25;
    teamSlotLast = 34;
    OdfFile odf(fileName);
    odf.GetFloat(kOdfTugFloat, &tugFloat, p->tugFloat);
    // Text B is the last of the B texts; three texts are read again under keys of their own.
    const char* textB = textsB[11];
    // The three reads below default to this zero-filled copy of text B, which holds at most
    // kCraftTextSize − 1 bytes and so stays terminated.
    char copy[kCraftTextSize] = {};
    std::memcpy(copy, textB, kCraftTextSize - 1);
    odf.GetString(kOdfTugTextA8, textsA[7], kCraftTextSize, copy);
    odf.GetString(kOdfTugTextB8, textsB[9], kCraftTextSize, copy);
    odf.GetString(kOdfTugTextB9, textsB[10], kCraftTextSize, copy);
}

GameObject* TugClass::BuildObject(Entity* e) { return GameObject_New<Tug>(e, this); }
GameObjectClass* TugClass::Derive(const char* name) { return new TugClass(this, name); }

Tug::Tug(Entity* e, GameObjectClass* cls) : HoverCraft(e, cls) {
    if (auto* tugClass = dynamic_cast<TugClass*>(cls)) tugFloat = tugClass->tugFloat;
    towNode = FindNode(entity, kEntityTypeTowNode);
    // Without a tow node part, the tug's root serves as the tow point.
    if (!towNode) towNode = entity;
}

Tug::~Tug() {
    // Releasing through SetCargo also drops the cargo to the terrain.
    if (cargo) SetCargo(nullptr);
    if (animSlot >= 0) {
        AnimObjSlot* s = nullptr;
        // The animation is stopped only if its slot is still active and owned by this tug's
        // entity, so a slot now used by another entity is left alone.
        if (AnimObj_GetActive(animSlot, &s) == 0 && s->block && s->block->owner == entity) AnimObj_Stop(animSlot);
    }
}

// Gives handle 0 when nothing is carried.
uint32_t Tug::GetCargo() const { return cargo ? cargo->GetObjHandle() : 0; }

bool Tug::MayCarry(const GameObject* object) const {
    // Refuses null, the tug itself, unlisted or dead objects, and objects another tug carries;
    // this tug's own cargo passes.
    if (!object || object == this || !IsListed(object)) return false;
    if (object->entity && (object->entity->flags & kEntityDead)) return false;
    if (object->carrier && object->carrier != this) return false;
    // Not a tug that carries this one, however far up the chain.
    int guard = 0;
    // The 1024-step guard ends the walk if the carrier chain loops.
    for (const GameObject* up = carrier; up && guard < 1024; up = up->carrier, ++guard)
        if (up == object) return false;
    return true;
}

void Tug::SetCargo(GameObject* object) {
    // Passing the current cargo again does nothing, so it is not dropped and taken again.
    if (object == cargo) return;
    if (GameObject* old = cargo) {
        old->isCargo = 0;
        old->carrier = nullptr;
        // The old cargo is set on the terrain straight below where it hung, keeping its x and z.
        const Vector at = ToVec(old->entity->local.posit);
        old->SetPosition(Vector{at.x, Terrain_GetHeight(at.x, at.z), at.z});
    }
    cargo = nullptr;
    cargoEntity = nullptr;
    if (object) {
        object->isCargo = 1;
        object->carrier = this;
        const int32_t ref = object->GetEntityRef();
        // cargoEntity is the part of the cargo whose id equals the cargo's entity ref, searched
        // from its root. With no match the root is used.
        cargoEntity = FindById(object->entity, static_cast<uint32_t>(ref));
        if (!cargoEntity) cargoEntity = object->entity;
        cargo = object;
    }
}

void Tug::PickUp() {
    BucketGrid* grid = GameObject_Grid();
    if (!grid) return;
    const Vector at = ToVec(entity->local.posit);
    BucketGridQuery query;
    // Queries the bucket grid around the tug's x and z within kTugPickupReach.
    grid->Query(at.x, at.z, kTugPickupReach, &query);
    GameObject* best = nullptr;
    // Distance is measured on the ground plane only, starting at reach squared. A grid entry
    // beyond the circle is never chosen, and on a tie the later entry wins.
    float bestDist = kTugPickupReach * kTugPickupReach;
    const BucketGridEntry* entry = nullptr;
    while (query.Next(&entry)) {
        GameObject* object = GameObject::FromHandle(entry->value);
        // Skips objects MayCarry refuses, objects already held as cargo, objects with an AI
        // process, and objects whose entity ref is 0.
        if (!object || !MayCarry(object) || object->isCargo || object->aiProcess) continue;
        if (object->GetEntityRef() == 0) continue;
        const Vector p = ToVec(object->entity->local.posit);
        const float dx = p.x - at.x, dz = p.z - at.z;
        const float d2 = dx * dx + dz * dz;
        if (d2 <= bestDist) {
            bestDist = d2;
            best = object;
        }
    }
    if (best) SetCargo(best);
}

void Tug::SetDown() {
    GameObject* object = cargo;
    if (!object) return;
    Matrix& m = object->entity->local;
    float ground = 0.0f;
    Vector normal{0.0f, 1.0f, 0.0f};
    Terrain_GetHeightNormal(m.posit.x, m.posit.z, &ground, &normal);
    Vector front = m.front;
    // When the front lies within about 8 degrees of the normal (|dot| > 0.99), the up axis is used
    // instead, so the two vectors are never nearly parallel.
    if (std::fabs(Vec3_Dot(front, normal)) > 0.99f) front = m.up;
    const DVector posit{m.posit.x, ground, m.posit.z};
    // The frame is rebuilt from the ground normal and the kept axis, with the position put back on
    // the ground.
    m = Matrix_FromFrontUp(normal, front);
    m.posit = posit;
    EntityDynamics& d = object->euler;
    // All motion is cleared, copied into a craft's body and zeroed in a hover craft's force and
    // torque, so the cargo rests where it was set.
    d.velocity = d.angularVelocity = d.acceleration = d.angularAcceleration = Vector{};
    d.speed = 0.0f;
    d.invSpeed = 1e30f;
    if (auto* craft = dynamic_cast<Craft*>(object); craft && craft->body) craft->body->dynamics = d;
    if (auto* hover = dynamic_cast<HoverCraft*>(object)) hover->force = hover->torque = Vector{};
    // SetCargo then sets the height to terrain again at the same x and z, which keeps the position
    // just set.
    SetCargo(nullptr);
}

void Tug::CarryCargo() {
    if (!cargo) return;
    Matrix tow;
    // The tow node's full transform, with no reference entity given.
    Entity_GetTransformTo(tow, towNode ? towNode : entity, nullptr);
    Matrix placed = tow;
    if (cargoEntity && cargoEntity != cargo->entity) {
        // The cargo's own offset from the part it is held by.
        Matrix partInRoot, offset;
        Entity_GetTransformTo(partInRoot, cargoEntity, cargo->entity);
        Matrix_Invert(offset, partInRoot);
        // placed = inverse(part in root) × tow, so the held part rather than the cargo's root
        // lands on the tow point.
        Matrix_Multiply(placed, offset, tow);
    }
    cargo->entity->local = placed;
    EntityDynamics& d = cargo->euler;
    // The cargo takes the tug's motion, and its acceleration fields take the tug's force and
    // torque, so its dynamics agree with where it is moved.
    d.velocity = euler.velocity;
    d.speed = euler.speed;
    d.invSpeed = euler.invSpeed;
    d.angularVelocity = euler.angularVelocity;
    d.acceleration = force;
    d.angularAcceleration = torque;
    if (auto* hover = dynamic_cast<HoverCraft*>(cargo)) {
        hover->force = force;
        hover->torque = torque;
    }
    cargo->UpdateSphere();
}

void Tug::StartAnim(int32_t key) {
    int slot = -1;
    // animSlot is -1 when the animation could not start.
    animSlot = AnimObj_Start(entity, key, &slot) == 0 ? slot : -1;
}

bool Tug::AnimEnded() const {
    AnimObjSlot* s = nullptr;
    // Also true with no animation, or when the slot is no longer this entity's, so the state
    // machine never waits on a lost animation.
    return animSlot < 0 || AnimObj_GetActive(animSlot, &s) != 0 || !s->block || s->block->owner != entity ||
           s->state != kAnimPlaying;
}

void Tug::Update(float dt) {
    // 1. A finished animation is stopped.
    if (animSlot >= 0 && AnimEnded()) {
        AnimObjSlot* s = nullptr;
        if (AnimObj_GetActive(animSlot, &s) == 0 && s->block && s->block->owner == entity) AnimObj_Stop(animSlot);
        animSlot = -1;
    }
    // A cargo that died or went is let go of.
    if (cargo && (!IsListed(cargo) || (cargo->entity->flags & kEntityDead))) SetCargo(nullptr);
    // 2. States.
    timer -= dt;
    switch (deployState) {
        case kTugRaised:
            if (controls.deploy) {
                controls.deploy = 0;
                deployState = kTugLowering;
                PlaySound(*this, kHoverSoundDeploy);
                StartAnim(0);
                timer = lowerTime;
            }
            break;
        case kTugLowering:
            // The hook waits for both its animation and its timer. A pick-up is then tried once,
            // and with nothing found, the empty hook waits kTugEmptyHookWait.
            if (AnimEnded() && timer <= 0.0f) {
                if (!cargo) PickUp();
                deployState = kTugHooked;
                if (!cargo) timer = kTugEmptyHookWait;
            }
            break;
        case kTugHooked:
            // An empty hook raises itself by posting a deploy request once that wait runs out.
            if (!cargo && timer <= 0.0f) controls.deploy = 1;
            if (controls.deploy) {
                controls.deploy = 0;
                deployState = kTugRaising;
                PlaySound(*this, kHoverSoundUndeploy);
                StartAnim(1);
                timer = raiseTime;
            }
            break;
        case kTugRaising:
            if (AnimEnded() && timer <= 0.0f) {
                // The cargo taken at the end of lowering is carried while hooked and raising, and
                // set down when raising ends.
                if (cargo) SetDown();
                deployState = kTugRaised;
            }
            break;
        default:
            break;
    }
    // 3.
    HoverCraft::Update(dt);
    // 4.
    if (!(entity->flags & kEntityDead) && cargo) CarryCargo();
}

bool Tug::HandleRequest(int32_t code) {
    // Menu code 4, offered on row 3 while carrying, becomes order 8 at the tug's own position.
    if (code == 4) {
        SetCommandPosition(8, ToVec(entity->local.posit), 0);
        return true;
    }
    return HoverCraft::HandleRequest(code);
}

int32_t Tug::GetCommandForTarget(GameObject* other) {
    if (!other || commands.Selected() != 1 || other == this) return 0;
    const uint32_t sig = other->objClass->signature;
    if (sig == Signature("SCRP") || sig == Signature("GEIZ")) return 0;
    const int32_t cat = other->objClass->category;
    // Buildings and spawn points give 7 only when the tug is empty and the object has a non-zero
    // entity ref. Power-ups give 3, craft and producers without an AI process give 7 when the tug
    // is empty, allies give 5 and anything else 0.
    if (cat == kCategoryBuilding || cat == kCategorySpawnPoint) return !cargo && other->GetEntityRef() != 0 ? 7 : 0;
    if (cat == kCategoryPowerUp) return 3;
    if (!cargo && (cat == kCategoryCraft || cat == kCategoryProducer) && !other->aiProcess) return 7;
    return IsAlly(other) ? 5 : 0;
}

bool Tug::OnContact(Entity* other, CollisionBody* contact, void* extra) {
    // Contact with its own cargo returns false without the hover craft's contact handling.
    if (other && cargo && GameObject_FromEntity(other) == cargo) return false;
    return HoverCraft::OnContact(other, contact, extra);
}

void Tug::BuildCommandList() {
    HoverCraft::BuildCommandList();
    // Row 3 with code 4 is enabled only while carrying.
    commands.Set(3, 4, cargo != nullptr);
}

void Tug::Explode() {
    // The cargo is released before the explosion, so it is not left linked to the tug.
    if (cargo) SetCargo(nullptr);
    HoverCraft::Explode();
}

bool Tug::Save(FILE* stream) {
    // Only the cargo pointer is written ahead of the hover craft's record; the timers and
    // animation are not saved.
    return Field_WritePointer(stream, cargo, kFieldUndefPtr) && HoverCraft::Save(stream);
}

bool Tug::Load() {
    // loadedCargo_ holds the loaded pointer until PostLoad binds it.
    loadedCargo_ = nullptr;
    // The field is taken by position: its saved name is not compared.
    return Field_ReadPointerFixup(kFieldUndefPtr, &loadedCargo_, FixupKind::Object, "Tug cargo") && HoverCraft::Load();
}

bool Tug::PostLoad() {
    GameObject* loaded = loadedCargo_;
    loadedCargo_ = nullptr;
    // A loaded cargo that MayCarry refuses is dropped and the tug stays empty.
    if (loaded && MayCarry(loaded)) {
        SetCargo(loaded);
        // The deploy state is not saved: a tug holding a cargo is hooked, so that it can set
        // the cargo down again.
        deployState = kTugHooked;
    }
    return HoverCraft::PostLoad();
}

void Tug::PackNetState(uint8_t* buffer, int32_t& length) {
    // The tug's part is 8 bytes: the cargo's net id (0 for none) and then deployState, each as 4
    // bytes with the least significant first.
    const uint32_t id = cargo ? cargo->GetNetId() : 0;
    const int32_t state = deployState;
    for (int i = 0; i < 4; ++i) buffer[length + i] = static_cast<uint8_t>(id >> (8 * i));
    for (int i = 0; i < 4; ++i) buffer[length + 4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(state) >> (8 * i));
    length += kTugNetStateSize;
    HoverCraft::PackNetState(buffer, length);
}

void Tug::UnpackNetState(const uint8_t* data, int32_t length) {
    // A record too short for the tug's part and the hover craft's changes nothing.
    if (!data || length < kTugNetStateSize + kHoverNetStateSize + 3) return;
    uint32_t id = 0, word = 0;
    for (int i = 0; i < 4; ++i) id |= static_cast<uint32_t>(data[i]) << (8 * i);
    for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(data[4 + i]) << (8 * i);
    const int32_t state = static_cast<int32_t>(word);
    // Words 1 and 2 request a deploy and 0 and 3 an undeploy; any other word requests neither.
    if (state == 1 || state == 2) RequestDeploy();
    else if (state == 0 || state == 3) RequestUndeploy();
    // Id 0 drops the cargo. A new id is looked up through the network seam, which may lack
    // findObject, and an unknown or refused id leaves the current cargo in place.
    if (id == 0) {
        SetCargo(nullptr);
    } else if (!cargo || cargo->GetNetId() != id) {
        NetObject* named = Seam_Net().findObject ? Seam_Net().findObject(id) : nullptr;
        auto* object = dynamic_cast<GameObject*>(named);
        // A peer cannot make a tug carry itself, a tug that carries it, or another's cargo.
        if (object && MayCarry(object)) SetCargo(object);
    }
    // The tug's 8 bytes are skipped before the hover craft reads the rest.
    HoverCraft::UnpackNetState(data + kTugNetStateSize, length - kTugNetStateSize);
}

void Tug_ForgetCargo(GameObject* tug, GameObject* cargo) {
    // Unlinks both sides without moving the cargo, unlike Tug_ReleaseCargo. The cargo's own link
    // is cleared even when the tug does not hold it.
    auto* carrier = dynamic_cast<Tug*>(tug);
    if (carrier && carrier->cargo == cargo) {
        carrier->cargo = nullptr;
        carrier->cargoEntity = nullptr;
    }
    if (cargo) {
        cargo->isCargo = 0;
        cargo->carrier = nullptr;
    }
}

void Tug_ReleaseCargo(GameObject* tug, GameObject* cargo) {
    auto* carrier = dynamic_cast<Tug*>(tug);
    // Nothing happens unless this tug holds exactly that cargo; when it does, SetCargo sets it on
    // the terrain.
    if (carrier && carrier->cargo == cargo) carrier->SetCargo(nullptr);
}
