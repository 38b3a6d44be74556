/*
 * Implements the on-foot pilot. Its class reads three movement profiles and its sound names from
 * the ODF, and each value falls back to the parent class's. Each Person copies those profiles so
 * that SetPerformance can rescale them by health. Update first removes a dead person. Otherwise it
 * runs a stance and walk animation machine with footstep sounds, integrates gravity, drive and
 * upright torques, and then stands the person on the terrain. Touching an empty craft boards it
 * and hands the person's process or user control to that craft. PackNetState and UnpackNetState
 * exchange the state in one fixed byte layout, and free functions let entity-level code steer a
 * person.
 */
#include "fun3d/person.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Objkr/animobj.h"
#include "Objkr/bspcache.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/cmdline.h"
#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "core/odf.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "core/seams/shell.h"
#include "core/seams/weapons.h"
#include "fun3d/craftkit.h"
#include "fun3d/netpack.h"
#include "fun3d/craftservices.h"
#include "fun3d/hovercraft.h"
#include "fun3d/objectslot.h"
#include "platform/random.h"
#include "platform/statereset.h"

// ODF keys for every profile float, one row per profile, in field order from angularDamping on.
// PersonProfile_ReadAll reads them in that order.
const uint32_t kPersonProfileKeys[kPersonProfileCount][kPersonProfileFloats] = {
    {0xED315E04u, 0xD2A79EF5u, 0xA1D381E8u, 0xD76B553Au, 0x88F5BC00u, 0xAF7B8B02u, 0x5D02411Fu, 0x3CF570D4u,
     0xBBE6098Cu, 0x86E9F09Bu, 0xF5A0CE6Au, 0xA9363C6Bu, 0x3CCA2705u},
    {0x8B38B03Eu, 0xE8A5238Bu, 0xD4AE3872u, 0x81506BD0u, 0x15ADD84Au, 0x111CD7D8u, 0xE4C48139u, 0xCE60418Eu,
     0x2D7AE386u, 0x67A2FE05u, 0x571C8880u, 0x85F92215u, 0xDCF0A9DBu},
    {0x1C690706u, 0xD60BD973u, 0x69AB3D1Au, 0x8F715B4Cu, 0xAAD1EC62u, 0x3FB64E04u, 0x1268530Du, 0xA445B4B6u,
     0xBE842ADEu, 0xF6A7C509u, 0xE81986DCu, 0x57D66D39u, 0x481C47A3u},
};

namespace {

using namespace craftkit;

// Downward acceleration that ApplyForces adds every step.
constexpr float kGravity = 9.8f;
// PostUpdate adds trail samples only inside this distance from the camera, and compares it
// squared.
constexpr double kTrailRange = 150.0;
// Minimum number of seconds between two hurt sounds from the same person.
constexpr float kScreamPause = 0.5f;
// OnContact ignores every contact while this entity flag is set.
constexpr uint32_t kEntityIgnoresContacts = 0x20;
// Set on the person's entity once it has boarded a craft.
constexpr uint32_t kEntityVanished = 0x201;
// Set on a remote person's entity when a received record reports the hull gone.
constexpr uint32_t kEntityDyingRemote = 0x1000080;
// Settings bit that PackNetState sends as kNetLevels, and only for the user's person.
constexpr uint32_t kSettingsLevelFlight = 0x10;

// Built-in profiles, one per profile index, in PersonProfile's field order. The base PersonClass
// copies them, and a Person with no PersonClass uses them directly.
constexpr PersonProfile kDefaultProfiles[kPersonProfileCount] = {
    {5, 10, 0.2f, 0.1f, 0.1f, 0, 0, 0, 20, 0.5f, 0.5f, 5, 0},
    {8, 15, 0.25f, 0.1f, 0.1f, 4, 3, 3, 20, 3, 2, 5, 5},
    {2, 5, 0.35f, 0.15f, 0.15f, 15, 10, 10, 5, 2, 1.5f, 2, 0},
};
// Numbered sound keys: the seed's hash continued over the digit.
constexpr uint32_t kOdfPainSeed = 0x258B0684u;
constexpr uint32_t kOdfBurnSeed = 0xA1E21157u;
constexpr uint32_t kOdfDeathSeed = 0x42D28DE8u;
// Plain ODF keys for the single sound names and for the walk animation rate.
constexpr uint32_t kOdfSquish = 0x998B67ABu;
constexpr uint32_t kOdfJump = 0x580DC4ECu;
constexpr uint32_t kOdfLand = 0xAD3E89E3u;
constexpr uint32_t kOdfStep = 0xBFBB2816u;
constexpr uint32_t kOdfWalkAnimRate = 0x91936A92u;

// The step sound's start flag and its volume for the user's person and for others.
constexpr uint32_t kStepSoundFlags = 0x2000;
constexpr int kStepVolumeUser = 65;
constexpr int kStepVolumeOther = 45;

bool NetworkGame() { return Seam_Net().isNetworkGame(); }

// A weapon counts as a sniper weapon only when its class signature is SNIP. A null weapon, or one
// with no class, is not one.
bool IsSniperWeapon(const Weapon* weapon) {
    if (!weapon) return false;
    WeaponsSeam& w = Seam_Weapons();
    const WeaponClass* cls = w.weaponClassOf(weapon);
    return cls && w.weaponClassSignature(cls) == Signature("SNIP");
}

// The network record's stance bits: standing, kneeling, sniping, getting up as 1, 2, 0, 3.
constexpr uint8_t kStanceToBits[4] = {1, 2, 0, 3};
// Inverse of kStanceToBits, indexed by the two low bits of the received byte 19.
constexpr int32_t kBitsToStance[4] = {kStanceSniping, kStanceStanding, kStanceKneeling, kStanceGettingUp};

// Bits of byte 18 of the network record.
constexpr uint8_t kNetJump = 0x1, kNetBoost = 0x2, kNetEject = 0x4, kNetOnGround = 0x8, kNetAirborne = 0x10,
                  kNetObjective = 0x20, kNetLevels = 0x40, kNetHullGone = 0x80;
// Bits of byte 19 that sit above the two stance bits.
constexpr uint8_t kNetNoProcess = 0x4, kNetSniperArmed = 0x8;

// ---- the animation objects ------------------------------------------------------------------

int AnimStart(Entity* entity, int32_t key) {
    // Returns the started slot, or -1 when AnimObj_Start fails, so the result can go straight back
    // into the other helpers.
    int slot = -1;
    return AnimObj_Start(entity, key, &slot) == 0 ? slot : -1;
}
void AnimStop(Entity* entity, int slot) {
    AnimObjSlot* s = nullptr;
    // Stops only an active slot whose block still belongs to this entity. A slot number that
    // another entity's animation has since reused is left alone.
    if (slot < 0 || AnimObj_GetActive(slot, &s) != 0 || !s->block || s->block->owner != entity) return;
    AnimObj_Stop(slot);
}
bool AnimEnded(int slot) {
    AnimObjSlot* s = nullptr;
    // A negative, inactive or stopped slot counts as ended. This lets ChooseAnimation move on
    // through the stances even when no animation started.
    return slot < 0 || AnimObj_GetActive(slot, &s) != 0 || s->state != kAnimPlaying;
}
void AnimSetRate(int slot, float rate) {
    if (slot >= 0) AnimObj_SetSpeed(slot, rate);
}
bool AnimLoopFrame(int slot, float* position, float* span) {
    AnimObjSlot* s = nullptr;
    // Gives the frame relative to the loop's first frame and the loop's length. For example, first
    // 10, last 30 and current 25 give position 15 and span 20. It fails once no loops remain.
    if (slot < 0 || AnimObj_GetActive(slot, &s) != 0 || s->state != kAnimPlaying || s->loopsLeft == 0) return false;
    *position = s->current - static_cast<float>(s->first);
    *span = static_cast<float>(s->last - s->first);
    return true;
}

// Builds the default hook table. Person_ResetServices puts it back on each table reset, which
// replaces any hooks filled in since.
PersonServices MakeServices() {
    PersonServices s{};
    s.animStart = AnimStart;
    s.animStop = AnimStop;
    s.animEnded = AnimEnded;
    s.animSetRate = AnimSetRate;
    s.animLoopFrame = AnimLoopFrame;
    // The rendering layer's trail drawer fills it at start-up.
    s.trailAddSample = [](const Matrix&, float) {};
    // The network layer fills both at start-up (its vehicle name is the command line's).
    s.playerVehicleName = [] { return CmdLine_Globals().vehicleName.c_str(); };
    s.setPendingVehicle = [](uint32_t) {};
    return s;
}
PersonServices g_services = MakeServices();

}  // namespace

PersonServices& Person_Services() { return g_services; }
void Person_ResetServices() { g_services = MakeServices(); }
GV_STATE_RESET(Tables, Person_ResetServices);

// Copies base and multiplies only the ten listed fields by f, leaving the rest as they are. With f
// 0.5, a topForward of 10 becomes 5.
PersonProfile PersonProfile_Scaled(const PersonProfile& base, float f) {
    PersonProfile p = base;
    for (float PersonProfile::*field :
         {&PersonProfile::angularDamping, &PersonProfile::uprightStiffness, &PersonProfile::topForward,
          &PersonProfile::topReverse, &PersonProfile::topStrafe, &PersonProfile::accelLimit, &PersonProfile::turnRest,
          &PersonProfile::turnSpeed, &PersonProfile::yawGain, &PersonProfile::jumpSpeed})
        p.*field = base.*field * f;
    return p;
}

// ---- class ----------------------------------------------------------------------------------

PersonClass::PersonClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : CraftClass(kindLabel, kindSignature, kindCategory) {
    // A person costs one pilot and is worth no scrap.
    pilotCost = 1;
    scrapCost = 0;
    scrapValue = 0;
    for (int i = 0; i < kPersonProfileCount; ++i) profiles[i] = kDefaultProfiles[i];
    // Each list is numbered from 1 in one digit, so every name fits its field.
    static_assert(kPersonPainSounds <= 9 && kPersonBurnSounds <= 9 && kPersonDeathSounds <= 9);
    for (int i = 0; i < kPersonPainSounds; ++i) std::snprintf(painSounds[i], kCraftTextSize, "pain%c.wav", char('1' + i));
    for (int i = 0; i < kPersonBurnSounds; ++i) std::snprintf(burnSounds[i], kCraftTextSize, "lburn%c.wav", char('1' + i));
    for (int i = 0; i < kPersonDeathSounds; ++i)
        std::snprintf(deathSounds[i], kCraftTextSize, "death%c.wav", char('1' + i));
    std::strncpy(squishSound, "squish.wav", kCraftTextSize - 1);
    std::strncpy(jumpSound, "jump.wav", kCraftTextSize - 1);
    std::strncpy(landSound, "land.wav", kCraftTextSize - 1);
    std::strncpy(stepSound, "step.wav", kCraftTextSize - 1);
}

// Treats each profile, from angularDamping on, as an array of kPersonProfileFloats floats. This
// requires those fields to be contiguous floats in key order. A missing key takes the default at
// the same index.
void PersonProfile_ReadAll(OdfFile& odf, PersonProfile (&out)[kPersonProfileCount],
                           const PersonProfile (&defaults)[kPersonProfileCount]) {
    for (int i = 0; i < kPersonProfileCount; ++i) {
        float* fields = &out[i].angularDamping;
        const float* from = &defaults[i].angularDamping;
        for (int k = 0; k < kPersonProfileFloats; ++k) odf.GetFloat(kPersonProfileKeys[i][k], &fields[k], from[k]);
    }
}

// A derived class keeps the parent's value for every field its own ODF lacks, so settings carry
// down a chain of derivations.
PersonClass::PersonClass(PersonClass* p, const char* name) : CraftClass(p, name) {
    OdfFile odf(fileName);
    PersonProfile_ReadAll(odf, profiles, p->profiles);
    // Reads count keys numbered from 1. Each key falls back to the parent's name at the same
    // index.
    auto numbered = [&](uint32_t seed, int count, char (*out)[kCraftTextSize], const char (*defaults)[kCraftTextSize]) {
        for (int i = 0; i < count; ++i)
            odf.GetString(Text_HashNumbered(seed, i + 1), out[i], kCraftTextSize, defaults[i]);
    };
    numbered(kOdfPainSeed, kPersonPainSounds, painSounds, p->painSounds);
    numbered(kOdfBurnSeed, kPersonBurnSounds, burnSounds, p->burnSounds);
    numbered(kOdfDeathSeed, kPersonDeathSounds, deathSounds, p->deathSounds);
    odf.GetString(kOdfSquish, squishSound, kCraftTextSize, p->squishSound);
    odf.GetString(kOdfJump, jumpSound, kCraftTextSize, p->jumpSound);
    odf.GetString(kOdfLand, landSound, kCraftTextSize, p->landSound);
    odf.GetString(kOdfStep, stepSound, kCraftTextSize, p->stepSound);
    odf.GetFloat(kOdfWalkAnimRate, &walkAnimRate, p->walkAnimRate);
}

// The object is built in a pool slot, and the result is null when the pool is exhausted.
GameObject* PersonClass::BuildObject(Entity* e) { return GameObject_New<Person>(e, this); }
// The new class reads its own ODF, with this class as its parent.
GameObjectClass* PersonClass::Derive(const char* name) { return new PersonClass(this, name); }

// ---- the entity's record --------------------------------------------------------------------

void* Person_NewRecord() { return PhysBody_New(); }
// Always reports success.
int Person_FreeRecord(void* data) {
    PhysBody_Free(static_cast<PhysBody*>(data));
    return 0;
}

// ---- construction ---------------------------------------------------------------------------

Person::Person(Entity* e, GameObjectClass* cls) : Craft(e, cls) {
    // The person copies its class's profiles, so later scaling changes only this object. Without a
    // PersonClass it uses the built-in defaults.
    if (PersonClass* own = Class())
        for (int i = 0; i < kPersonProfileCount; ++i) profiles[i] = own->profiles[i];
    else
        for (int i = 0; i < kPersonProfileCount; ++i) profiles[i] = kDefaultProfiles[i];
    // A person is its own pilot class, and Board passes objClass on to the craft it boards.
    pilotClass = cls;
    moveKind = kMoveKindPerson;
}

Person::~Person() {
    // Stops any animation this person still owns. AnimStop ignores -1 and slots owned by another
    // entity.
    Person_Services().animStop(entity, animSlot);
    animSlot = -1;
}

// Null when objClass is not a PersonClass. Callers then fall back to the default profiles or sound
// names.
PersonClass* Person::Class() const { return dynamic_cast<PersonClass*>(objClass); }

// With armedOnly, a sniper weapon counts only if its hardpoint's enabled bit is set. Without it,
// any mounted sniper weapon counts.
bool Person::HoldsSniperWeapon(bool armedOnly) const {
    if (!hardpoints) return false;
    for (int i = 0; i < kHardpointCount; ++i) {
        if (!IsSniperWeapon(hardpoints->weapons[i])) continue;
        if (!armedOnly || (hardpoints->enabled & (1u << i))) return true;
    }
    return false;
}

// Checks the selected bits, not the enabled ones. This is the test that makes ChooseAnimation
// kneel.
bool Person::AimsSniperWeapon() const {
    if (!hardpoints) return false;
    for (int i = 0; i < kHardpointCount; ++i)
        if ((hardpoints->selected & (1u << i)) && IsSniperWeapon(hardpoints->weapons[i])) return true;
    return false;
}

// ---- steering -------------------------------------------------------------------------------

void Person::SetSpeed(float v) {
    // Turns a speed into throttle against the walking profile. With a top of 5, a speed of 2.5
    // gives 0.5 and a speed of 10 clamps to 1. A negative speed is divided by topReverse and stays
    // negative.
    const PersonProfile& walk = profiles[kProfileWalking];
    const float top = v > 0.0f ? walk.topForward : walk.topReverse;
    // A profile that cannot move asks for no throttle.
    controls.throttle = top > 0.0f ? std::clamp(v / top, -1.0f, 1.0f) : 0.0f;
}

// The heading arrives as its sine and cosine in the x-z plane.
void Person::SetHeading(float s, float c) {
    const float length = std::sqrt(s * s + c * c);
    // A zero or NaN length stops the person instead of dividing by zero.
    if (!(length > 0.0f)) {
        controls.steering = 0.0f;
        controls.throttle = 0.0f;
        return;
    }
    s /= length;
    c /= length;
    const Matrix& m = entity->local;
    // Both controls come from the heading's projection on the right and front axes, multiplied by
    // 5 and clamped. For an upright person, a heading about 11.5 degrees off front already gives
    // full steering.
    controls.steering = std::clamp(-5.0f * (m.right.x * s + m.right.z * c), -1.0f, 1.0f);
    controls.throttle = std::clamp(5.0f * (m.front.x * s + m.front.z * c), -1.0f, 1.0f);
}

// Rebuilds only the stance and walking profiles from the class's unscaled ones, so repeated calls
// do not compound. The air profile keeps its copy.
void Person::SetPerformance(float factor) {
    PersonClass* own = Class();
    for (int i : {kProfileStance, kProfileWalking}) {
        const PersonProfile& base = own ? own->profiles[i] : kDefaultProfiles[i];
        profiles[i] = PersonProfile_Scaled(base, factor);
    }
}

void Person::UpdateWeaponAim(float) {
    // Without hardpoints, aimPitch keeps its last value.
    if (hardpoints) aimPitch = Craft_AimWeaponsByPitch(*this);
}

// ---- the update -----------------------------------------------------------------------------

void Person::ChooseAnimation(bool sniper, bool onGround) {
    PersonServices& svc = Person_Services();
    int32_t choice = animIndex;
    float walkRate = -1.0f;  // set while a walk is chosen
    const bool ended = svc.animEnded(animSlot);
    // Without a process the person is dying, and the dying animation plays until it ends.
    if (!aiProcess) {
        choice = kAnimDying;
    } else if (onGround) {
        // Stance machine. Standing turns to kneeling when a sniper weapon is selected. Kneeling
        // turns to sniping when the kneel animation ends. Sniping turns to getting up when the
        // weapon is deselected. Getting up turns to standing when that animation ends.
        switch (deployState) {
            case kStanceKneeling:
                if (ended) {
                    deployState = kStanceSniping;
                    choice = kAnimSnipe;
                } else {
                    choice = kAnimKneel;
                }
                break;
            case kStanceSniping:
                if (sniper) {
                    choice = kAnimSnipe;
                } else {
                    deployState = kStanceGettingUp;
                    choice = kAnimGetUp;
                }
                break;
            case kStanceGettingUp:
                if (ended) {
                    deployState = kStanceStanding;
                    choice = kAnimStand;
                } else {
                    choice = kAnimGetUp;
                }
                break;
            default:
                if (sniper) {
                    deployState = kStanceKneeling;
                    choice = kAnimKneel;
                } else if (euler.speed > 0.1f) {
                    const Matrix& m = entity->local;
                    const float forward = Vec3_Dot(euler.velocity, m.front);
                    const float sideways = Vec3_Dot(euler.velocity, m.right);
                    float speed;
                    // Above 0.1 the larger of the sideways and forward parts picks the walk. Its
                    // size times walkAnimRate sets the rate: 4 sideways with a rate of 0.5 plays
                    // at 2.
                    if (std::fabs(sideways) >= std::fabs(forward)) {
                        choice = sideways > 0.0f ? kAnimSideRight : kAnimSideLeft;
                        speed = std::fabs(sideways);
                    } else {
                        choice = forward > 0.0f ? kAnimWalkForward : kAnimWalkBack;
                        speed = std::fabs(forward);
                    }
                    const PersonClass* own = Class();
                    walkRate = (own ? own->walkAnimRate : 1.0f) * speed;
                } else {
                    choice = kAnimStand;
                }
                break;
        }
    }
    // An animation that has run out (any, once dead) stops; the end of dying is death.
    const bool dead = (entity->flags & kEntityDead) != 0;
    // An ended animation, or any animation once the person is dead, is stopped and its slot
    // forgotten. The end of the dying animation marks the entity dead, but only on a person that
    // is not remote.
    if (animIndex >= 0 && (ended || dead)) {
        svc.animStop(entity, animSlot);
        animSlot = -1;
        if (animIndex == kAnimDying && !IsRemote()) entity->flags |= kEntityDead;
    }
    // A new animation starts only when the choice differs from the current index and the entity is
    // not dead. An ended animation whose choice is unchanged stays stopped.
    if (choice != animIndex && !(entity->flags & kEntityDead)) {
        svc.animStop(entity, animSlot);
        animIndex = choice;
        animSlot = svc.animStart(entity, choice);
    }
    // A walk rate is applied even to a slot that has just started. AnimSetRate ignores slot -1.
    if (walkRate >= 0.0f) svc.animSetRate(animSlot, walkRate);
}

void Person::PlaySteps() {
    float position = 0.0f, span = 0.0f;
    if (!Person_Services().animLoopFrame(animSlot, &position, &span)) return;
    // A step sounds twice per loop: once when the frame passes the loop's middle and once when it
    // wraps back below it.
    const bool toggle = position > span / 2.0f;
    if (toggle == stepToggle) return;
    stepToggle = toggle;
    const PersonClass* own = Class();
    const int volume = this == GameObject_GetUser() ? kStepVolumeUser : kStepVolumeOther;
    Seam_Audio().soundPlay(own ? own->stepSound : "step.wav", entity, kStepSoundFlags, volume);
}

void Person::ApplyForces(float dt, bool onGround, bool jump) {
    Vector force{0.0f, -kGravity, 0.0f};
    Vector torque{0.0f, 0.0f, 0.0f};
    const Matrix& m = entity->local;
    // The air profile applies off the ground. The stance profile applies while kneeling, sniping
    // or getting up, and the walking profile otherwise.
    const PersonProfile& k = !onGround                       ? profiles[kProfileAir]
                             : deployState != kStanceStanding ? profiles[kProfileStance]
                                                              : profiles[kProfileWalking];
    const float steering = controls.steering, pitch = controls.pitch, strafe = controls.strafe;
    // Boost replaces throttle with 2, which asks for twice the top forward speed.
    const float throttle = controls.boost ? 2.0f : controls.throttle;
    const Vector& w = euler.angularVelocity;
    const Vector& v = euler.velocity;
    auto yaw = [&] {
        // Effort grows with the stick, so strafe 0.6 and throttle 0.8 give 1 and use turnSpeed. At
        // rest, turnRest applies.
        const float effort = std::min(1.0f, strafe * strafe + throttle * throttle);
        const float turnRate = k.turnRest + (k.turnSpeed - k.turnRest) * effort;
        // A turn rate of 0 (a profile that cannot turn) would divide by zero: the rate term goes.
        const float rateTerm = turnRate > 0.0f ? w.y / turnRate : 0.0f;
        // Steering minus the scaled spin drives the spin toward steering times turnRate, where the
        // torque falls to zero.
        return std::clamp(steering - rateTerm, -1.0f, 1.0f) * k.yawGain;
    };
    auto uprightAndControls = [&](const Vector& u) {
        // Damps spin about x and z and springs against the lean of the up reference u along front
        // and right. The pitch input and the roll from strafe are then added.
        torque.x = -k.angularDamping * w.x - k.uprightStiffness * Vec3_Dot(u, m.front);
        torque.z = -k.angularDamping * w.z + k.uprightStiffness * Vec3_Dot(u, m.right);
        torque.x += k.pitchFromPitch * pitch - k.pitchFromThrottle * throttle;
        torque.z += k.rollFromStrafe * strafe;
        torque.y = yaw();
    };
    auto drive = [&](const Vector* normal) {
        const float top = throttle > 0.0f ? k.topForward : k.topReverse;
        // The target velocity comes from the inputs. On the ground its part along the normal is
        // removed. In the air only horizontal parts are compared, so the drive never fights
        // gravity.
        Vector desired = Add(Scale(m.front, throttle * top), Scale(m.right, strafe * k.topStrafe));
        Vector current = v;
        if (normal) {
            desired = Vec3_Sub(desired, Scale(*normal, Vec3_Dot(desired, *normal)));
        } else {
            desired.y = 0.0f;
            current.y = 0.0f;
        }
        // Asks for the target within one step, capped at accelLimit. Going from 0 to 4 in a dt of
        // 0.1 asks for 40, which is then cut to the limit.
        Vector accel = Scale(Vec3_Sub(desired, current), 1.0f / dt);
        const float length = Length(accel);
        if (length > k.accelLimit && length > 0.0f) accel = Scale(accel, k.accelLimit / length);
        force = Add(force, accel);
    };
    if (onGround) {
        Vector n{0.0f, 1.0f, 0.0f};
        Terrain_GetNormal(n, m.posit.x, m.posit.z);
        // The up reference is the terrain normal plus twice world up, normalized, so it leans
        // toward a slope but is straight up on flat ground.
        uprightAndControls(Vec3_Normalize(Add(n, Vector{0.0f, 2.0f, 0.0f})));
        drive(&n);
        // The jump force is jumpSpeed/dt for one step. Across the two half steps it adds exactly
        // jumpSpeed along that leaning up.
        if (jump && k.jumpSpeed > 0.0f) {
            const PersonClass* own = Class();
            Seam_Audio().soundPlayOnObject(own ? own->jumpSound : "jump.wav", entity);
            force = Add(force, Scale(Vec3_Normalize(Add(n, Vector{0.0f, 2.0f, 0.0f})), k.jumpSpeed / dt));
        }
    } else if (physFlags & kPersonAirborne) {
        uprightAndControls(Vector{0.0f, 1.0f, 0.0f});
        drive(nullptr);
        if (v.y < 0.0f) force.y += 0.1f * v.y * v.y;
    } else {
        // Just off the ground and not yet airborne, only yaw acts. The person becomes airborne
        // once it starts to fall.
        torque.y = yaw();
        if (v.y < 0.0f) physFlags |= kPersonAirborne;
    }
    // Integration in halves: the turn and the move use the velocities after the first half.
    euler.angularVelocity = Add(euler.angularVelocity, Scale(torque, dt / 2.0f));
    euler.velocity = Add(euler.velocity, Scale(force, dt / 2.0f));
    Move(dt);
    euler.angularVelocity = Add(euler.angularVelocity, Scale(torque, dt / 2.0f));
    euler.velocity = Add(euler.velocity, Scale(force, dt / 2.0f));
}

void Person::StandOnGround(float) {
    Matrix& m = entity->local;
    float ground = 0.0f;
    Vector n{0.0f, 1.0f, 0.0f};
    Terrain_GetHeightNormal(m.posit.x, m.posit.z, &ground, &n);
    // Above the ground, or with a NaN height, the person is only marked as off the ground.
    if (!(ground >= m.posit.y)) {
        physFlags &= ~kPersonOnGround;
        return;
    }
    // A fall: the velocity (with a margin along up) still points into the ground.
    if (Vec3_Dot(Add(euler.velocity, Scale(m.up, 5.0f)), n) < 0.0f)
        Craft_Services().damageDeliver(entity, nullptr, n, euler.velocity, nullptr);
    // The step that lands from the airborne state is the one point where BuildNetworkVehicle is
    // tried.
    if (!(physFlags & kPersonOnGround)) {
        if (physFlags & kPersonAirborne) {
            physFlags &= ~kPersonAirborne;
            BuildNetworkVehicle();
        }
        physFlags |= kPersonOnGround;
    }
    // Removes the velocity's part along the normal and snaps the height to the ground, so the
    // person slides along the slope.
    euler.velocity = Vec3_Sub(euler.velocity, Scale(n, Vec3_Dot(euler.velocity, n)));
    m.posit.y = ground;
}

void Person::BuildNetworkVehicle() {
    // Only the local user in a network game, and only while playerObject is set. It is cleared
    // before the build, so this runs at most once even if the build fails.
    if (this != GameObject_GetUser() || !NetworkGame() || !playerObject) return;
    if (!Seam_Ai().missionHasCurrent() || !Seam_Ai().missionMayContinue()) return;
    const char* name = Person_Services().playerVehicleName();
    // Vehicle names starting with asuser or ssuser get no vehicle.
    if (!name || std::strncmp(name, "asuser", 6) == 0 || std::strncmp(name, "ssuser", 6) == 0) return;
    playerObject = 0;
    char className[kClassNameSize + 1] = {};
    std::strncpy(className, name, kClassNameSize);
    GameObjectClass* cls = GameObjectClass::Find(className);
    if (!cls) return;
    float bounds[6];
    Terrain_GetBounds(bounds);
    const Matrix& here = entity->local;
    // The spot is offset by up to 30 times a random signed value on x and z from the person.
    const float rx = Rand_Signed(), rz = Rand_Signed();
    // Kept 15 inside the map; a map narrower than that takes its middle.
    auto keepInside = [](double value, float low, float high) {
        const double lo = low + 15.0, hi = high - 15.0;
        return lo <= hi ? std::clamp(value, lo, hi) : (double(low) + double(high)) / 2.0;
    };
    const double x = keepInside(here.posit.x + 30.0 * rx, bounds[0], bounds[3]);
    const double z = keepInside(here.posit.z + 30.0 * rz, bounds[2], bounds[5]);
    float top = Terrain_GetHeight(x, z);
    // The height is 10 above the highest of five terrain samples: the spot itself and four corners
    // 5 away.
    for (const double dx : {-5.0, 5.0})
        for (const double dz : {-5.0, 5.0}) top = std::max(top, Terrain_GetHeight(x + dx, z + dz));
    Matrix at = kIdentityMatrix;
    at.posit = DVector{x, double(top) + 10.0, z};
    GameObject* vehicle = GameObjectClass::Build(cls, at, 0, false, 0, nullptr);
    if (!vehicle) return;
    // The vehicle starts on team 0 with every hardpoint disabled. Its handle then goes to the
    // pending-vehicle hook and the vehicle is registered for sending.
    vehicle->SetTeam(0);
    if (vehicle->hardpoints) vehicle->hardpoints->SetEnabled(0);
    Person_Services().setPendingVehicle(vehicle->GetObjHandle());
    Craft_Services().netRegister(vehicle);
}

void Person::Update(float dt) {
    CraftServices& svc = Craft_Services();
    // 1. The dead go.
    if (!IsRemote() && (entity->flags & (kEntityDead | kEntityDestroyRequested))) {
        // Only a local copy comes here. A remote copy goes on updating, so its dying animation can
        // still play.
        DestroyWeapons();
        if (this == GameObject_GetUser() && NetworkGame()) {
            Person_Services().setPendingVehicle(0);
            svc.netStartRespawnTimer();
        }
        if (this == GameObject_GetUser()) {
            svc.cockpitReset();
            svc.cameraFollowWreck(this);
        }
        // A destroy request explodes into chunks, while a plain death only tears the person down.
        if (entity->flags & kEntityDestroyRequested)
            Explode();
        else
            TearDown();
        return;
    }
    // 2. Controls.
    bool jump = false;
    if (aiProcess) {
        jump = controls.jump > 0;
    } else {
        // Without a process every input is zeroed, so a dying person neither steers nor jumps.
        controls.steering = controls.pitch = controls.strafe = controls.throttle = 0.0f;
        controls.boost = controls.jump = 0;
    }
    const bool sniper = AimsSniperWeapon();
    const bool onGround = (physFlags & kPersonOnGround) != 0;
    // 3, 4. Animation and footsteps.
    ChooseAnimation(sniper, onGround);
    PlaySteps();
    // A zero step still animates but neither moves nor grounds the person.
    if (dt > 0.0f) {
        // 5, 6. Forces and the motion.
        ApplyForces(dt, onGround, jump);
        // 7. The ground.
        StandOnGround(dt);
    }
    // 8.
    SetSpeedOf(euler);
    // The body receives the dynamics only after every change made this frame.
    body->dynamics = euler;
    ApplyTerrainDamage(dt);
    UpdateSphere();
    UpdateWeaponAim(dt);
}

void Person::PostUpdate(float) {
    if (!(physFlags & kPersonAirborne)) return;
    Vector camera;
    if (!HoverCraft_CameraPosition(&camera)) return;
    // The offsets are taken in double and compared squared against the range, so no square root is
    // needed.
    const double dx = double(pos.x) - camera.x, dy = double(pos.y) - camera.y, dz = double(pos.z) - camera.z;
    if (dx * dx + dy * dy + dz * dz >= kTrailRange * kTrailRange) return;
    Person_Services().trailAddSample(entity->local, 0.1f);
}

// ---- damage ---------------------------------------------------------------------------------

bool Person::TakeDamage(DamageInfo* damage, const Vector*) {
    // Damage to a dead or dying person is ignored and returns false.
    if (!damage || (entity->flags & (kEntityDead | kEntityDestroyRequested))) return false;
    NoteHit(*damage);
    ScaleDamage(*damage);
    // A kind whose low four bits equal 8 does ten times the damage.
    if ((damage->kind & 0xF) == 8) damage->amount *= 10.0f;
    const float amount = damage->amount;
    CraftServices& svc = Craft_Services();
    const bool user = this == GameObject_GetUser();
    if (user) svc.viewShake(0.03f * amount);
    PersonClass* own = Class();
    AudioSeam& audio = Seam_Audio();
    if (!IsRemote()) {
        AddHealth(-amount);
        // Death needs health below zero. Exactly zero leaves the person alive, but the hurt sounds
        // below then stay silent.
        if (curHealth < 0.0f) {
            entity->flags |= kEntityDestroyRequested;
            // A dead pilot says nothing more: its radio lines go, and one playing is cut off.
            audio.radioVoiceRemoveSpeaker(entity);
            Matrix at = entity->local;
            at.posit = DVector{pos.x, pos.y, pos.z};
            svc.explosionBuild(objClass, kCraftExplosionDeath, at);
            // Bit 8 of kind plays the squish sound. Otherwise a random death sound plays, but only
            // with a process and a PersonClass.
            if (damage->kind & 8)
                audio.soundPlayOnObject(own ? own->squishSound : "squish.wav", entity);
            else if (aiProcess && own)
                audio.soundPlayOnObject(own->deathSounds[Random_Next() % kPersonDeathSounds], entity);
            // The kill-reported flag limits each entity to one report. Board clears it on a craft
            // it takes over.
            if (NetworkGame() && teamRecord && playerId != kNoPlayer && objClass->pilotCost > 0 &&
                !(entity->flags & kEntityKillReported)) {
                entity->flags |= kEntityKillReported;
                // Announced before it is credited, as a craft's kill (Craft::TakeDamage says why).
                svc.netSendKillMessage(damage->playerId, this, kKillKindPerson, user);
                ReportKill(damage->playerId);
            }
            // Returns true only for the hit that kills.
            return true;
        }
    }
    const float now = Clock_GetTime();
    // Hurt sounds need a live, processed person with a class, and at most one plays every
    // kScreamPause seconds.
    if (curHealth > 0.0f && aiProcess && own && now > nextScream) {
        if (damage->kind & 4) {
            audio.soundPlayOnObject(own->burnSounds[Random_Next() & 1], entity);
        } else if (amount > 0.0f) {
            // The share of what is left that the hit took picks the sound, give or take one.
            int level = static_cast<int>(std::trunc(6.0f * amount / curHealth));
            // For example, 20 damage with 60 health left gives level 2. One roll in four raises it
            // to 3 and one lowers it to 1, and the result is clamped to the list.
            const int bits = Random_Next() & 3;
            if (bits == 1) ++level;
            if (bits == 2) --level;
            level = std::clamp(level, 0, kPersonPainSounds - 1);
            audio.soundPlayOnObject(own->painSounds[level], entity);
        } else {
            // Damage of zero or less plays the landing sound.
            audio.soundPlayOnObject(own->landSound, entity);
        }
        nextScream = now + kScreamPause;
    }
    return false;
}

void Person::Explode() {
    CraftServices& svc = Craft_Services();
    // The whole entity tree is marked dead before any part is released.
    Entity_SetFlagTree(entity, kEntityDead);
    svc.releaseEffects(entity);
    // The weapons go before the parts they hang under fly off and free them with their entities.
    DestroyWeapons();
    svc.chunkSpawnFromEntityList(entity, euler.velocity);
    if (record) Entity_ResetCache(record);
    // Ten extra chunks fly from the person's position, after those from the entity's parts.
    for (int i = 0; i < 10; ++i) svc.chunkSpawn(pos, euler.velocity);
    TearDown();
}

// ---- contacts and boarding ------------------------------------------------------------------

bool Person::OnContact(Entity* other, CollisionBody* contact, void*) {
    // Remote, processless, dead or dying persons return false, as do those whose entity ignores
    // contacts.
    if (!contact || IsRemote() || !aiProcess ||
        (entity->flags & (kEntityIgnoresContacts | kEntityDead | kEntityDestroyRequested)))
        return false;
    Craft* craft = other ? Craft_FromEntity(other) : nullptr;
    // A live craft entity with no process and a positive pilot cost counts as empty, and touching
    // it boards it.
    if (craft && craft != this && craft->entity->type == kTypeCraft && !(craft->entity->flags & kEntityDead) &&
        !craft->aiProcess && craft->objClass->pilotCost > 0) {
        Board(craft);
        return false;
    }
    Vector relative{};
    if (other) relative = Vec3_Sub(ToVector(other->local.posit), pos);
    Craft_Services().damageDeliver(entity, other, contact->normal, contact->velocity, &relative);
    // Removes 1.5 times the normal part of the velocity, so moving at 4 into the surface leaves 2
    // away from it.
    euler.velocity = Vec3_Sub(euler.velocity, Scale(contact->normal, 1.5f * Vec3_Dot(euler.velocity, contact->normal)));
    SetSpeedOf(euler);
    return true;
}

void Person::Board(Craft* craft) {
    CraftServices& svc = Craft_Services();
    if (NetworkGame()) {
        // In a network game the craft's objective is cleared and the craft is registered for
        // sending.
        craft->SetObjective(0);
        svc.netRegister(craft);
    }
    // An enemy craft drops its current command.
    if (IsEnemy(craft)) craft->ClearCommand();
    const int32_t before = craft->team;
    // It leaves its old team, freeing the slot it held there, and takes a slot on the person's:
    // a slot left behind would go on counting the craft (and, once it is gone, its pool slot's
    // next object) for the team it had.
    craft->ChangeTeam(team);
    // Others still take it for its old side.
    craft->SetPerceivedTeam(before);
    craft->pilotClass = objClass;
    // The person's process goes first: its destructor takes it out of the mission's list.
    const bool user = this == GameObject_GetUser();
    delete aiProcess;
    aiProcess = nullptr;
    if (user)
        craft->MakeUser();
    else
        craft->SetAiProcess(Seam_Ai().createObjectProcess(craft));
    // Clears the flag so that the craft's own later death can be reported.
    craft->entity->flags &= ~kEntityKillReported;
    entity->flags |= kEntityVanished;
}

// ---- network state --------------------------------------------------------------------------

void Person::PackNetState(uint8_t* buffer, int32_t& length) {
    // Writes at buffer plus length and advances length by kPersonNetStateSize. The caller must
    // leave that much room.
    uint8_t* p = buffer + length;
    const float health = std::min(healthRatio, 1.0f);
    // Health rounds up, so any living sliver sends at least 1: a ratio of 0.001 gives 1. Zero or
    // less sends 0.
    p[0] = health > 0.0f ? static_cast<uint8_t>(std::ceil(255.0f * health)) : 0;
    // Ammo truncates and is capped at 255.
    p[1] = ammoRatio > 0.0f ? static_cast<uint8_t>(std::min(255.0f, 255.0f * ammoRatio)) : 0;
    // Bytes 2 to 7 hold the position and bytes 8 to 13 the velocity. Bytes 14 to 17 hold the four
    // controls, one byte each.
    NetPack_EncodeFixed8Vec(ToVector(entity->local.posit), p + 2);
    NetPack_EncodeFixed8Vec(euler.velocity, p + 8);
    const float values[4] = {controls.steering, controls.pitch, controls.strafe, controls.throttle};
    for (int i = 0; i < 4; ++i) p[14 + i] = NetPack_EncodeUnit8(values[i]);
    uint8_t flags = 0;
    if (controls.jump) flags |= kNetJump;
    if (controls.boost) flags |= kNetBoost;
    if (controls.eject) flags |= kNetEject;
    if (physFlags & kPersonOnGround) flags |= kNetOnGround;
    if (physFlags & kPersonAirborne) flags |= kNetAirborne;
    if (isObjective) flags |= kNetObjective;
    if (this == GameObject_GetUser() && (SettingsFlags() & kSettingsLevelFlight)) flags |= kNetLevels;
    if (curHealth < 0.0f) flags |= kNetHullGone;
    p[18] = flags;
    // Byte 19 holds the stance in its two low bits, plus the process bit and the armed-sniper bit.
    uint8_t last = kStanceToBits[deployState & 3];
    if (!aiProcess) last |= kNetNoProcess;
    if (HoldsSniperWeapon(true)) last |= kNetSniperArmed;
    p[19] = last;
    length += kPersonNetStateSize;
}

void Person::UnpackNetState(const uint8_t* data, int32_t length) {
    // A record too short for the person's state changes nothing.
    if (!data || length < kPersonNetStateSize) return;
    healthRatio = data[0] / 255.0f;
    // Health is rebuilt from the ratio. Byte 128 with a maxHealth of 500 gives 250.98, which
    // truncates to 250.
    curHealth = std::trunc(healthRatio * maxHealth);
    ammoRatio = data[1] / 255.0f;
    curAmmo = static_cast<int32_t>(ammoRatio * static_cast<float>(maxAmmo));
    // Performance follows the received health and rescales the stance and walking profiles.
    SetPerformance(Craft_GetPerformanceFactor(healthRatio));
    // The position field (8.8, clamped to 127 m) stays in the layout but is not read: the
    // record's transform has already placed the pilot exactly.
    euler.velocity = NetPack_DecodeFixed8Vec(data + 8);
    SetSpeedOf(euler);
    controls.steering = NetPack_DecodeUnit8(data[14]);
    controls.pitch = NetPack_DecodeUnit8(data[15]);
    controls.strafe = NetPack_DecodeUnit8(data[16]);
    controls.throttle = NetPack_DecodeUnit8(data[17]);
    const uint8_t flags = data[18];
    controls.jump = (flags & kNetJump) ? 1 : 0;
    controls.boost = (flags & kNetBoost) ? 1 : 0;
    controls.eject = (flags & kNetEject) ? 1 : 0;
    // Replaces only the ground, airborne and level bits and keeps all other physics flags.
    physFlags = (physFlags & ~(kPersonOnGround | kPersonAirborne | kCraftLevelsToWorld)) |
                ((flags & kNetOnGround) ? kPersonOnGround : 0u) | ((flags & kNetAirborne) ? kPersonAirborne : 0u) |
                ((flags & kNetLevels) ? kCraftLevelsToWorld : 0u);
    isObjective = (flags & kNetObjective) ? 1 : 0;
    const uint8_t last = data[19];
    deployState = kBitsToStance[last & 3];
    // A sender with no process deletes this copy's process as well. Nothing here creates it again.
    if (last & kNetNoProcess) {
        delete aiProcess;
        aiProcess = nullptr;
    }
    // Sniper hardpoints follow the armed bit, and all other hardpoints are left as they are.
    if (hardpoints) {
        for (int i = 0; i < kHardpointCount; ++i) {
            if (!IsSniperWeapon(hardpoints->weapons[i])) continue;
            if (last & kNetSniperArmed)
                hardpoints->enabled |= 1u << i;
            else
                hardpoints->enabled &= ~(1u << i);
        }
    }
    body->dynamics = euler;
    // A lost hull forces health below zero, resets a player's mission state, marks the entity as
    // dying remotely and registers it.
    if (flags & kNetHullGone) {
        curHealth = -1.0f;
        if (playerObject) Seam_Ai().missionRemotePlayerReset(GetObjHandle());
        entity->flags |= kEntityDyingRemote;
        Craft_Services().netRegister(this);
    }
}

float Person::GetNetPriority(float time, float distance) {
    // A last send time later than now is pulled back to now.
    if (lastSendTime > time) lastSendTime = time;
    // Nearer and staler objects rank higher. At distance 50 with 2 s since the last send, the
    // priority is 200·0.02 + 2 = 6. From 250 out, the distance term is zero or negative.
    float p = (250.0f - distance) * 0.004f * 5.0f + (time - lastSendTime);
    // Adds 1 for a health change within 250, 10 when dying or dead, and 2 for each changed sniper
    // weapon.
    if (GetHealthRatio() != lastSentHealthRatio && distance < 250.0f) p += 1.0f;
    if (healthRatio < 0.0f || (entity->flags & (kEntityDead | kEntityDestroyRequested))) p += 10.0f;
    if (hardpoints)
        for (Weapon* weapon : hardpoints->weapons)
            if (IsSniperWeapon(weapon) && Seam_Weapons().weaponChanged(weapon)) p += 2.0f;
    return p;
}

// ---- saving ---------------------------------------------------------------------------------

bool Person::Save(FILE* stream) { return Field_WriteFloat(stream, nextScream, "nextScream") && Craft::Save(stream); }

// Reads nextScream before the craft's fields, in the same order that Save writes them.
bool Person::Load() { return Field_ReadFloat("nextScream", &nextScream) && Craft::Load(); }

// ---- entity-side wrappers -----------------------------------------------------------------------

namespace {
Person* PersonOf(Entity* entity) {
    // The type check comes first, and the dynamic_cast still gives null for any other object.
    if (!entity || entity->type != kTypePerson) return nullptr;
    return dynamic_cast<Person*>(Craft_FromEntity(entity));
}
}  // namespace

void Person_SetTargetSpeed(Entity* entity, float speed) {
    if (Person* person = PersonOf(entity)) person->SetSpeed(speed);
}

void Person_SetHeading(Entity* entity, float angle) {
    // The angle is in radians, and its sine and cosine form the heading.
    if (Person* person = PersonOf(entity)) person->SetHeading(std::sin(angle), std::cos(angle));
}

float Person_GetAimAngle(Entity* entity) {
    Person* person = PersonOf(entity);
    return person ? person->GetAimAngle() : 0.0f;
}

// An entity that already has an owner is refused.
Person* Person_BuildFromNet(Entity* entity, const char name[8], uint32_t teamBits) {
    if (!entity || !name || entity->owner) return nullptr;
    char text[kClassNameSize + 1] = {};
    // The name is copied into a zeroed buffer one byte longer than kClassNameSize, so the lookup
    // always sees a terminated name.
    std::memcpy(text, name, kClassNameSize);
    auto* cls = dynamic_cast<PersonClass*>(GameObjectClass::Find(text));
    if (!cls) return nullptr;
    auto* person = dynamic_cast<Person*>(cls->BuildObject(entity));
    if (!person) return nullptr;
    // Only the low three bits choose the team, from 0 to 7.
    person->SetTeam(static_cast<int32_t>(teamBits & 7u));
    return person;
}
