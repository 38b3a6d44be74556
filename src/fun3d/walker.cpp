/*
 * Walker craft: a class reads three handling profiles, sound names and an animation rate from an
 * ODF, with each missing key falling back to the parent class, and every Walker copies those
 * profiles when it is built. Each frame Update reads the floor, clears the controls of an empty or
 * dead walker, and lets ChooseLegs and PlaySteps drive the leg animation and step sounds. It then
 * picks a handling block from the ground flag and leg state, builds linear and spin accelerations,
 * and moves the walker in two half steps before StandOnFloor settles it. OnContact replaces the
 * velocity on a hit and adds a turn. The net-state methods pack and unpack the motion and controls
 * ahead of the craft's own bytes.
 */
#include "fun3d/walker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "collision/collision.h"
#include "collision/colshape.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/odf.h"
#include "core/seams/audio.h"
#include "core/seams/shell.h"
#include "core/seams/weapons.h"
#include "fun3d/craftkit.h"
#include "fun3d/netpack.h"
#include "fun3d/craftservices.h"
#include "fun3d/hardpoints.h"
#include "fun3d/hovercraft.h"
#include "fun3d/objectslot.h"

namespace {

using namespace craftkit;

constexpr float kGravity = 9.8f;
constexpr float kPi = 3.14159265f;
// How far above the floor the feet still count as standing on it.
constexpr float kFooting = 0.1f;
// A look direction shorter than this has no direction: the guns keep their pitch aim.
constexpr float kMinAimLength = 0.001f;
// A contact this close to the centre has no lever to turn the walker by.
constexpr float kMinLever = 0.0001f;

// ODF keys for the jump, land and step sound names and the animation rate, read by the derived
// class constructor.
constexpr uint32_t kOdfJump = 0x580DC4ECu;
constexpr uint32_t kOdfLand = 0xAD3E89E3u;
constexpr uint32_t kOdfStep = 0xBFBB2816u;
constexpr uint32_t kOdfAnimRate = 0x91936A92u;

constexpr WalkerHandling kDefaultHandling[kWalkerHandlingCount] = {
    {5.0f, 10.0f, 0.2f, 0.1f, 0.1f, 0.0f, 0.0f, 0.0f, 20.0f, 0.5f, 0.5f, 5.0f, 0.0f},
    {8.0f, 15.0f, 0.25f, 0.1f, 0.1f, 4.0f, 3.0f, 3.0f, 20.0f, 3.0f, 2.0f, 5.0f, 10.0f},
    {2.0f, 5.0f, 0.5f, 0.2f, 0.2f, 15.0f, 10.0f, 10.0f, 0.5f, 2.0f, 1.5f, 0.5f, 0.0f},
};

constexpr uint32_t kStepSoundFlags = 0x2000;
constexpr int kStepVolumeUser = 65;
constexpr int kStepVolumeOther = 45;
constexpr uint32_t kSettingsLevelFlight = 0x10;

// Bits of the flags byte at offset 16 of the packed state; on receipt kNetLevels sets or clears
// kCraftLevelsToWorld.
constexpr uint8_t kNetJump = 0x01, kNetBoost = 0x02, kNetEject = 0x04, kNetLevels = 0x40;

// Shortens v to the limit and keeps its direction; a vector within the limit, or of zero length,
// comes back unchanged. Example: (3,4,0) with limit 2.5 has length 5, is scaled by 0.5 and gives
// (1.5,2,0).
Vector LimitLength(const Vector& v, float limit) {
    const float length = Length(v);
    if (length > limit && length > 0.0f) return Scale(v, limit / length);
    return v;
}

// Whether the entity is a body of the moving collision list.
bool IsMovingBody(const Entity* entity) {
    if (!entity) return false;
    // A linear walk of the whole moving list, done once for each contact.
    for (CollisionNode* node = Collision_ListHead(kCollisionMoving); node; node = node->next)
        if (node->data && node->data->entity == entity) return true;
    return false;
}

}  // namespace

// A speed of 0.1 or less, or NaN, gives the stand animation with rate -1, which ChooseLegs reads
// as "leave the rate alone". Otherwise the larger component picks the stride, and a tie goes
// sideways. Example: forward 3, sideways -4 and factor 0.5 give the left stride at rate 2.
WalkerStride Walker_ChooseStride(float forward, float sideways, float speed, float rateFactor) {
    if (!(speed > 0.1f)) return WalkerStride{kWalkerAnimStand, -1.0f};
    if (std::fabs(sideways) >= std::fabs(forward))
        return WalkerStride{sideways < 0.0f ? kWalkerAnimLeft : kWalkerAnimRight, std::fabs(sideways) * rateFactor};
    return WalkerStride{forward > 0.0f ? kWalkerAnimForward : kWalkerAnimBack, std::fabs(forward) * rateFactor};
}

// ---- class ----------------------------------------------------------------------------------

WalkerClass::WalkerClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : CraftClass(kindLabel, kindSignature, kindCategory) {
    teamSlotFirst = 5;
    teamSlotLast = 14;
    for (int i = 0; i < kWalkerHandlingCount; ++i) handling[i] = kDefaultHandling[i];
    std::strncpy(jumpSound, "jump.wav", kCraftTextSize - 1);
    std::strncpy(landSound, "land.wav", kCraftTextSize - 1);
    std::strncpy(stepSound, "step.wav", kCraftTextSize - 1);
}

// Every value is read from this class's ODF, with the parent's value as the default, so keys left
// out are inherited.
WalkerClass::WalkerClass(WalkerClass* p, const char* name) : CraftClass(p, name) {
    OdfFile odf(fileName);
    // Ties the handling array's length to the number of profiles PersonProfile_ReadAll fills.
    static_assert(kWalkerHandlingCount == kPersonProfileCount);
    PersonProfile_ReadAll(odf, handling, p->handling);
    odf.GetString(kOdfJump, jumpSound, kCraftTextSize, p->jumpSound);
    odf.GetString(kOdfLand, landSound, kCraftTextSize, p->landSound);
    odf.GetString(kOdfStep, stepSound, kCraftTextSize, p->stepSound);
    odf.GetFloat(kOdfAnimRate, &animRate, p->animRate);
}

GameObject* WalkerClass::BuildObject(Entity* e) { return GameObject_New<Walker>(e, this); }
GameObjectClass* WalkerClass::Derive(const char* name) { return new WalkerClass(this, name); }

// ---- construction ---------------------------------------------------------------------------

Walker::Walker(Entity* e, GameObjectClass* cls) : Craft(e, cls) {
    // Class() is null when objClass is not a WalkerClass, so the built-in defaults stand in.
    const WalkerClass* own = Class();
    for (int i = 0; i < kWalkerHandlingCount; ++i) handling[i] = own ? own->handling[i] : kDefaultHandling[i];
    moveKind = kMoveKindWalker;
}

Walker::~Walker() {
    Person_Services().animStop(entity, animSlot);
    animSlot = -1;
}

WalkerClass* Walker::Class() const { return dynamic_cast<WalkerClass*>(objClass); }

const WalkerHandling& Walker::CurrentHandling() const {
    // Off the ground the air block is used whatever the legs do. On the ground, walking uses the
    // ground block, and crouching, crouched or rising use the transition block.
    if (!(physFlags & kWalkerOnGround)) return handling[kWalkerAir];
    return deployState == kLegsWalking ? handling[kWalkerGround] : handling[kWalkerTransition];
}

void Walker::SetPerformance(float factor) {
    const WalkerClass* own = Class();
    // Rescales from the class (or default) values rather than the current ones, so repeated calls
    // do not compound. The air block is never scaled.
    for (int i : {kWalkerTransition, kWalkerGround})
        handling[i] = PersonProfile_Scaled(own ? own->handling[i] : kDefaultHandling[i], factor);
}

// Any contact with a nonzero hit counts as ground; the float argument is ignored.
bool Walker::FindGroundContact(CollisionBody* contact, float) { return contact && contact->hit != 0; }

void Walker::BuildCommandList() { Craft_BuildUnitCommands(*this); }

// ---- legs and steps ---------------------------------------------------------------------------

void Walker::ChooseLegs(float forward, float sideways) {
    // A leg state machine. Crouching becomes Crouched when the crouch animation has let its slot
    // go. Crouched becomes Rising once a process drives the walker. Rising becomes Walking when
    // the rise ends. A walking walker on the ground with no process starts to crouch.
    PersonServices& svc = Person_Services();
    // A finished, dead or lost animation lets its slot go.
    if (animSlot >= 0 && ((entity->flags & kEntityDead) || svc.animEnded(animSlot))) {
        svc.animStop(entity, animSlot);
        animSlot = -1;
    }
    int32_t choice = animIndex;
    float rate = -1.0f;
    const bool onGround = (physFlags & kWalkerOnGround) != 0;
    switch (deployState) {
        case kLegsCrouching:
            if (animSlot < 0) {
                deployState = kLegsCrouched;
                choice = kWalkerAnimEmpty;
            } else {
                choice = kWalkerAnimCrouch;
            }
            break;
        case kLegsCrouched:
            if (!aiProcess) {
                choice = kWalkerAnimEmpty;
            } else {
                deployState = kLegsRising;
                choice = kWalkerAnimRise;
            }
            break;
        case kLegsRising:
            if (animSlot < 0) {
                deployState = kLegsWalking;
                choice = kWalkerAnimStand;
            } else {
                choice = kWalkerAnimRise;
            }
            break;
        default:
            if (!onGround) {
                // In the air the current animation is frozen at rate 0, not swapped.
                rate = 0.0f;
            } else if (!aiProcess) {
                deployState = kLegsCrouching;
                choice = kWalkerAnimCrouch;
            } else {
                const WalkerClass* own = Class();
                const WalkerStride stride = Walker_ChooseStride(forward, sideways, euler.speed, own ? own->animRate : 1.0f);
                choice = stride.animation;
                rate = stride.rate;
            }
            break;
    }
    // Only a changed choice restarts the animation, so a stride keeps playing across frames. A
    // negative choice leaves no slot.
    if (choice != animIndex) {
        svc.animStop(entity, animSlot);
        animIndex = choice;
        animSlot = choice >= 0 ? svc.animStart(entity, choice) : -1;
    }
    // A rate of -1, from standing or from a leg transition, leaves the running rate as it is.
    if (rate >= 0.0f) svc.animSetRate(animSlot, rate);
}

void Walker::PlaySteps() {
    float position = 0.0f, span = 0.0f;
    if (!Person_Services().animLoopFrame(animSlot, &position, &span)) return;
    // The sound plays each time the loop position crosses the middle of its span, so twice per
    // loop, and stepHalf remembers which half was last heard. Example: span 1.0 and position 0.6
    // give half 1, which plays once and not again until the position falls to 0.5 or below.
    const uint8_t half = position > span / 2.0f ? 1 : 0;
    if (half == stepHalf) return;
    stepHalf = half;
    const WalkerClass* own = Class();
    // The user's walker is heard at 65, others at 45.
    const int volume = (entity->flags & kEntityUser) ? kStepVolumeUser : kStepVolumeOther;
    Seam_Audio().soundPlay(own ? own->stepSound : "step.wav", entity, kStepSoundFlags, volume);
}

// ---- the update -------------------------------------------------------------------------------

void Walker::Update(float dt) {
    // inv turns a velocity difference into the acceleration that closes it in one frame. A dt of 0
    // gives 1e30 instead of a division by zero, and the motion step below is skipped.
    const float inv = dt > 0.0f ? 1.0f / dt : 1e30f;
    Matrix& m = entity->local;
    // 1. The floor and the direction the walker stands up along.
    float floor = 0.0f;
    Vector n{0.0f, 1.0f, 0.0f};
    Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &n);
    // A zero or NaN floor normal falls back to world up.
    if (!(Vec3_Dot(n, n) > 0.0f)) n = Vector{0.0f, 1.0f, 0.0f};
    // Blending the normal with twice world up makes the walker lean only partly into slopes.
    // Example: on a 45° slope, n = (0.707,0.707,0) gives (0.707,2.707,0), which normalises to
    // about (0.253,0.967,0).
    const Vector u = Vec3_Normalize(Add(n, Vector{0.0f, 2.0f, 0.0f}));
    // 2. The controls (an empty walker has none).
    if (!aiProcess || (entity->flags & kEntityDead)) {
        controls.steering = controls.pitch = controls.strafe = controls.throttle = 0.0f;
        controls.boost = controls.jump = 0;
    }
    const float s = controls.steering, p = controls.pitch, e = controls.strafe;
    // Boost overrides the throttle with 2, so the wanted forward speed is twice topForward.
    const float t = controls.boost >= 1 ? 2.0f : controls.throttle;
    const bool jump = controls.jump > 0;
    // Strafe and throttle squared, capped at 1, so any full input or boost counts as full effort.
    const float effort = std::min(1.0f, e * e + t * t);
    const Vector& v = euler.velocity;
    const Vector& w = euler.angularVelocity;
    const float forward = Vec3_Dot(v, m.front), sideways = Vec3_Dot(v, m.right);
    // 3, 4, 5. Legs and steps.
    ChooseLegs(forward, sideways);
    PlaySteps();
    // 6. The handling block.
    const bool onGround = (physFlags & kWalkerOnGround) != 0;
    const WalkerHandling& H = CurrentHandling();
    // 7. to 9. Accelerations.
    Vector a{0.0f, -kGravity, 0.0f};
    Vector spin{0.0f, 0.0f, 0.0f};
    auto yaw = [&] {
        // The turn bound b runs from turnRest at no effort to turnSpeed at full effort. spin.y
        // pushes w.y toward s·b, clamped, and b ≤ 0 gives no yaw. Example: turnRest 0.5, turnSpeed
        // 5 and effort 0.5 give b = 2.75; with s = 1, w.y = 2.75 leaves no yaw acceleration.
        const float b = H.turnRest + (H.turnSpeed - H.turnRest) * effort;
        if (b > 0.0f) spin.y = std::clamp(s - w.y / b, -1.0f, 1.0f) * H.yawGain;
    };
    auto lean = [&](float frontUp, float rightUp) {
        // Damping opposes the pitch and roll rates while stiffness pulls the front and right axes
        // square to the up direction passed in. Pitch input and throttle tilt the walker; strafe
        // rolls it.
        spin.x = -H.angularDamping * w.x - H.uprightStiffness * frontUp;
        spin.z = -H.angularDamping * w.z + H.uprightStiffness * rightUp;
        spin.x += H.uprightStiffness * (H.pitchFromPitch * p - H.pitchFromThrottle * t);
        spin.z += H.uprightStiffness * H.rollFromStrafe * e;
    };
    const Vector desiredRaw =
        Add(Scale(m.front, t * (t > 0.0f ? H.topForward : H.topReverse)), Scale(m.right, e * H.topStrafe));
    if (onGround) {
        lean(Vec3_Dot(m.front, u), Vec3_Dot(m.right, u));
        yaw();
        // The wanted velocity is projected onto the floor plane so the legs neither push into the
        // slope nor lift off it; the correction is capped at accelLimit.
        const Vector desired = Vec3_Sub(desiredRaw, Scale(n, Vec3_Dot(desiredRaw, n)));
        a = Add(a, LimitLength(Scale(Vec3_Sub(desired, v), inv), H.accelLimit));
        if (jump && H.jumpSpeed > 0.0f) {
            const WalkerClass* own = Class();
            Seam_Audio().soundPlayOnObject(own ? own->jumpSound : "jump.wav", entity);
            // One frame of this acceleration adds exactly jumpSpeed along u.
            a = Add(a, Scale(u, H.jumpSpeed * inv));
            // Off its feet from this frame: the jump key is held for several frames at a high
            // frame rate, and each of them would otherwise add the jump speed again.
            physFlags &= ~kWalkerOnGround;
        }
    } else if (physFlags & kWalkerAirborne) {
        // Airborne: the walker leans against world up, and the drive works only horizontally
        // because y is zeroed. k is positive only while moving against the up axis, so it brakes a
        // fall along up. Example: speed 10 and v·up = -10 give k = 10, about enough to cancel
        // gravity.
        lean(m.front.y, m.right.y);
        yaw();
        Vector correction = Scale(Vec3_Sub(desiredRaw, v), inv);
        correction.y = 0.0f;
        a = Add(a, LimitLength(correction, H.accelLimit));
        const float k = -0.1f * euler.speed * Vec3_Dot(v, m.up);
        if (k > 0.0f) a = Add(a, Scale(m.up, k));
    } else {
        // Neither standing nor airborne: eject marks the walker launched, and it becomes airborne
        // once it starts to fall. Meanwhile only yaw applies.
        if (controls.eject) {
            controls.eject = 0;
            physFlags |= kWalkerLaunched;
        }
        if ((physFlags & kWalkerLaunched) && v.y < 0.0f) physFlags = (physFlags & ~kWalkerLaunched) | kWalkerAirborne;
        yaw();
    }
    accel = a;
    spinAccel = spin;
    // 10. The craft's motion, in two half steps around the move.
    if (dt > 0.0f) {
        // Half the frame's velocity change goes in before Integrate. The second half is added only
        // when Integrate returns false.
        euler.velocity = Add(euler.velocity, Scale(a, dt / 2.0f));
        euler.angularVelocity = Add(euler.angularVelocity, Scale(spin, dt / 2.0f));
        if (!Integrate(dt)) {
            euler.velocity = Add(euler.velocity, Scale(a, dt / 2.0f));
            euler.angularVelocity = Add(euler.angularVelocity, Scale(spin, dt / 2.0f));
        }
        // The floor is settled after the move, and speed is refreshed from the changed velocity.
        StandOnFloor();
        SetSpeedOf(euler);
    }
    Craft::Update(dt);
}

void Walker::StandOnFloor() {
    Matrix& m = entity->local;
    float floor = 0.0f;
    Vector n{0.0f, 1.0f, 0.0f};
    Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &n);
    // More than kFooting above the floor, or a NaN height, takes the walker off its feet.
    if (!(m.posit.y <= double(floor) + kFooting)) {
        physFlags &= ~kWalkerOnGround;
        return;
    }
    // A walker in the air that still moves away from the floor has not landed, although its feet
    // are within reach of it (just after a jump).
    if (!(physFlags & kWalkerOnGround) && m.posit.y >= floor && Vec3_Dot(euler.velocity, n) > 0.0f) return;
    if (m.posit.y < floor) m.posit.y = floor;
    // The feet carry it: no velocity into the floor.
    const float into = Vec3_Dot(euler.velocity, n);
    // Only the inward part is removed. Example: v = (3,-2,0) on flat ground gives into = -2 and
    // leaves (3,0,0); outward motion is kept.
    if (into < 0.0f) euler.velocity = Vec3_Sub(euler.velocity, Scale(n, into));
    // Landing clears the airborne and launched states.
    if (!(physFlags & kWalkerOnGround)) physFlags &= ~(kWalkerAirborne | kWalkerLaunched);
    physFlags |= kWalkerOnGround;
}

// ---- weapons --------------------------------------------------------------------------------

void Walker::UpdateWeaponAim(float) {
    if (!hardpoints) return;
    // The pitch aim comes first. With a live target, each weapon's matrix is then also turned in
    // yaw toward a point straight ahead at the target's distance.
    aimPitch = Craft_AimWeaponsByPitch(*this);
    const GameObject* aimed = GameObject::FromHandle(target);
    if (!aimed || !aimed->entity) return;
    const Vector to = Vec3_Sub(aimed->pos, pos);
    const float distance = Length(to);
    for (int i = 0; i < kHardpointCount; ++i) {
        Weapon* weapon = hardpoints->weapons[i];
        if (!weapon) continue;
        Matrix* local = Craft_Services().weaponLocalMatrix(weapon);
        if (!local) continue;
        Vector mount = ToVector(local->posit);
        // The hardpoint entity's placement relative to the walker replaces the weapon matrix's own
        // position as the mount.
        if (Entity* part = hardpoints->hardpoints[i]) {
            Matrix placement;
            Entity_GetTransformTo(placement, part, entity);
            mount = ToVector(placement.posit);
        }
        // The mount's sideways offset is cancelled so the guns converge. Example: a mount at x =
        // 2, z = 1 with distance 21 gives d = (-2,0,20), about 5.7° inward.
        const Vector d{-mount.x, 0.0f, distance - mount.z};
        if (!(Length(d) > kMinAimLength)) continue;
        const Matrix look = Matrix_FromPositionDirection(DVector{0.0, 0.0, 0.0}, Vec3_Normalize(d));
        const DVector at = local->posit;
        Matrix turned;
        Matrix_Multiply(turned, look, *local);
        // The turn rotates the matrix but puts its position back, so the mount does not move.
        turned.posit = at;
        *local = turned;
    }
}

// ---- contacts ---------------------------------------------------------------------------------

bool Walker::OnContact(Entity* other, CollisionBody* contact, void*) {
    // Remote copies resolve no contacts, and cargo ignores its carrier.
    if (!contact || IsRemote()) return false;
    if (other && isCargo && carrier && GameObject_FromEntity(other) == carrier) return false;
    CraftServices& svc = Craft_Services();
    const Vector relative = Vec3_Sub(contact->dynamics.velocity, euler.velocity);
    svc.damageDeliver(entity, other, contact->normal, relative, &contact->point);
    // Damage is delivered before this test, so power-ups still receive it but cause no bounce.
    if (other && other->type == kTypePowerUp) return false;
    const Vector v = euler.velocity;
    const Vector n = contact->normal;
    const float speed = Length(v);
    Vector next;
    const float otherMass = contact->dynamics.mass;
    // A still or massless body: v is reflected about n, then damped by up to 90% for rising motion
    // and up to 75% along the normal. Example: v = (0,-10,0) on n = (0,1,0) reflects to (0,10,0),
    // and up = 1, along = -1 scale it by 0.1·0.25 to (0,0.25,0).
    if (!IsMovingBody(contact->entity) || otherMass < 0.0001f) {
        next = Vec3_Sub(v, Scale(n, 2.0f * Vec3_Dot(v, n)));
        if (speed > 0.0001f) {
            const float up = next.y / speed, along = Vec3_Dot(n, v) / speed;
            next = Scale(next, (1.0f - 0.9f * up * up) * (1.0f - 0.75f * along * along));
        }
        // A bounce still faster than 5 off a contact with no entity delivers a second damage call.
        if (Length(next) > 5.0f && !contact->entity)
            svc.damageDeliver(entity, nullptr, n, contact->velocity, &contact->point);
    } else {
        const float mass = euler.mass;
        const float total = mass + otherMass;
        // A moving body: c is the mass-weighted common velocity, or the other's velocity when both
        // masses are zero. r halves the tangential part of the difference and reverses and halves
        // its normal part.
        const Vector c = total > 0.0f ? Scale(Add(Scale(v, mass), Scale(contact->dynamics.velocity, otherMass)), 1.0f / total)
                                      : contact->dynamics.velocity;
        const Vector d = Vec3_Sub(v, c);
        Vector r = Vec3_Sub(Scale(d, 0.5f), Scale(n, Vec3_Dot(d, n)));
        // A separation shorter than 5 is replaced by 5 along the normal, direction included.
        if (Length(r) < 5.0f) r = Scale(n, 5.0f);
        next = Add(c, r);
    }
    // The push turns the walker about its centre by the lever of the contact point.
    const Vector lever = Vec3_Sub(contact->point, pos);
    const float leverLength = Length(lever);
    if (leverLength >= kMinLever && !(physFlags & kCraftNoAngularLimit)) {
        // The kick is lever × velocity change, scaled by 0.2 / lever². In body axes, each axis
        // over its limit (π/2, π, π/4) scales the whole vector, so its direction is kept.
        // Non-finite results are dropped.
        const Vector worldChange = Scale(Vec3_Cross(lever, Vec3_Sub(next, v)), 0.2f / (leverLength * leverLength));
        Vector change = Vec3_Unrotate(worldChange, entity->local);
        const float limits[3] = {kPi / 2.0f, kPi, kPi / 4.0f};
        float* axes[3] = {&change.x, &change.y, &change.z};
        for (int i = 0; i < 3; ++i) {
            const float size = std::fabs(*axes[i]);
            if (size > limits[i]) change = Scale(change, limits[i] / size);
        }
        if (std::isfinite(change.x) && std::isfinite(change.y) && std::isfinite(change.z))
            euler.angularVelocity = Add(euler.angularVelocity, change);
    }
    // The walker is then moved and turned by one frame of the new motion itself, and the body's
    // dynamics are synced to it.
    euler.velocity = next;
    SetSpeedOf(euler);
    const float step = Clock_GetFrameTime();
    Matrix& m = entity->local;
    m.posit.x += static_cast<double>(next.x) * step;
    m.posit.y += static_cast<double>(next.y) * step;
    m.posit.z += static_cast<double>(next.z) * step;
    Matrix_PreRotate(m, m, euler.angularVelocity, step);
    body->dynamics = euler;
    return true;
}

// ---- network state ----------------------------------------------------------------------------

float Walker::GetNetPriority(float time, float distance) {
    // A send time in the future is clamped to now. Priority grows with the time since the last
    // send, and a dead walker adds 10.
    if (lastSendTime > time) lastSendTime = time;
    float priority = time - lastSendTime;
    const float ratio = GetHealthRatio();
    if (ratio <= 0.0f) priority += 10.0f;
    // The distance term is 0.02·(250 - distance): 5 at 0, 3 at 100, 0 at 250, and negative beyond.
    priority += (250.0f - distance) * 0.004f * 5.0f;
    if (ratio != lastSentHealthRatio && distance < 250.0f) priority += 1.0f;
    if (!(entity->flags & kEntityUser)) priority += 0.2f;
    if (hardpoints)
        for (Weapon* weapon : hardpoints->weapons)
            if (weapon && Seam_Weapons().weaponChanged(weapon)) {
                priority += 0.1f;
                break;
            }
    // Each control that has moved more than 0.1 since the last pack, and each changed button word,
    // adds 0.1.
    const float values[4] = {controls.steering, controls.pitch, controls.strafe, controls.throttle};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(values[i] - sentControls[i]) > 0.1f) priority += 0.1f;
    const int32_t words[3] = {controls.boost, controls.jump, controls.eject};
    for (int i = 0; i < 3; ++i)
        if (words[i] != sentWords[i]) priority += 0.1f;
    return priority;
}

void Walker::PackNetState(uint8_t* buffer, int32_t& length) {
    // Writes at buffer + length, so length is the running offset. Bytes 0-5 hold the velocity,
    // 6-11 the angular velocity, 12-15 the controls, 16 the flags and 17 a pad. The craft appends
    // after.
    uint8_t* p = buffer + length;
    NetPack_EncodeFixed8Vec(euler.velocity, p);
    NetPack_EncodeFixed8Vec(euler.angularVelocity, p + 6);
    const float values[4] = {controls.steering, controls.pitch, controls.strafe, controls.throttle};
    for (int i = 0; i < 4; ++i) p[12 + i] = NetPack_EncodeUnit8(values[i]);
    uint8_t flags = 0;
    if (controls.jump) flags |= kNetJump;
    if (controls.boost) flags |= kNetBoost;
    if (controls.eject) flags |= kNetEject;
    if ((entity->flags & kEntityUser) && (SettingsFlags() & kSettingsLevelFlight)) flags |= kNetLevels;
    p[16] = flags;
    p[17] = 0;  // the layout's pad byte
    length += kWalkerNetStateSize;
    // The values just sent are recorded, so GetNetPriority measures change since this pack.
    for (int i = 0; i < 4; ++i) sentControls[i] = values[i];
    sentWords[0] = controls.boost;
    sentWords[1] = controls.jump;
    sentWords[2] = controls.eject;
    Craft::PackNetState(buffer, length);
}

void Walker::UnpackNetState(const uint8_t* data, int32_t length) {
    // A record too short for this part and the craft's three bytes changes nothing.
    if (!data || length < kWalkerNetStateSize + 3) return;
    euler.velocity = NetPack_DecodeFixed8Vec(data);
    SetSpeedOf(euler);
    euler.angularVelocity = NetPack_DecodeFixed8Vec(data + 6);
    controls.steering = NetPack_DecodeUnit8(data[12]);
    controls.pitch = NetPack_DecodeUnit8(data[13]);
    controls.strafe = NetPack_DecodeUnit8(data[14]);
    controls.throttle = NetPack_DecodeUnit8(data[15]);
    const uint8_t flags = data[16];
    controls.jump = (flags & kNetJump) ? 1 : 0;
    controls.boost = (flags & kNetBoost) ? 1 : 0;
    controls.eject = (flags & kNetEject) ? 1 : 0;
    if (flags & kNetLevels)
        physFlags |= kCraftLevelsToWorld;
    else
        physFlags &= ~kCraftLevelsToWorld;
    // The collision body takes the received motion.
    body->dynamics = euler;
    Craft::UnpackNetState(data + kWalkerNetStateSize, length - kWalkerNetStateSize);
}

// ---- saving -----------------------------------------------------------------------------------

bool Walker::Load() {
    const int32_t version = Field_Version();
    // Saves in this version range hold extra handling floats, which are read and dropped so later
    // fields line up; any failed read fails the load.
    if (version >= kWalkerOldHandlingFirst && version <= kWalkerOldHandlingLast) {
        for (int i = 0; i < kWalkerOldHandlingFloats; ++i) {
            float dropped = 0.0f;
            if (!Field_ReadFloat("", &dropped, sizeof dropped)) return false;
        }
    }
    return Craft::Load();
}
