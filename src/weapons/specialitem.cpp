/*
 * Implements the special items and the lookup of their prototypes. A class derived from a file
 * reads the drain rate, the sounds and the step count, and splits the file's total charge time
 * into equal steps. Each frame, UpdateMount switches the item off when the owner cannot cover one
 * frame's drain. Update then advances the charge through FireDue and, on the last step, calls the
 * kind's Activate and plays the fire and loop sounds. While the effect is active, Update takes
 * whole units of ammunition and calls Sustain; once the item is off, it resets the charge,
 * deactivates a local owner's effect and stops the sounds it started.
 */
#include "weapons/specialitem.h"

#include <cmath>
#include <cstring>

#include "Objkr/entity.h"
#include "core/playerdef.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/game.h"
#include "core/gamesettings.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "core/seams/shell.h"
#include "fun3d/gameobject.h"
#include "weapons/firedue.h"
#include "weapons/refraction.h"
#include "weapons/sniper.h"

namespace {

// Keys of the item's file, given as numbers rather than text.
constexpr uint32_t kOdfAmmoPerSecond = 0xe4af0ab6;
constexpr uint32_t kOdfChargeTime = 0x682cd2b2;
constexpr uint32_t kOdfLoopSound = 0xd46356b6;
constexpr uint32_t kOdfStopSound = 0x06a2f4e9;
constexpr uint32_t kOdfChargeSteps = 0x2c5533ae;

// The player settings' option that makes special items toggle instead of hold.
constexpr uint32_t kPlayerFlagToggleItems = 0x400;

// The loop sound's flags differ from the one-shot flags only by the lowest bit.
constexpr uint32_t kSoundFlags = 2048;
constexpr uint32_t kLoopSoundFlags = 2049;
// The header passed with sounds of the user's own craft; SoundHeader passes 0 for any other owner
// or for a null root.
constexpr int kUserSoundHeader = 65;

// A charge clock this close below the step counts as having reached it (rounding of summed
// frame times).
constexpr float kChargeReached = kFireDueTolerance;

int SoundHeader(const Entity* root) { return root && (root->flags & kEntityUser) ? kUserSoundHeader : 0; }

// The name is copied into a buffer one longer, so a name that fills all 16 chars still ends with a
// terminator; an empty name plays nothing.
void PlaySound(const char (&name)[16], Entity* entity, uint32_t flags, int header) {
    char text[17] = {};
    std::memcpy(text, name, sizeof name);
    if (text[0]) Seam_Audio().soundPlay(text, entity, flags, header);
}

// Reads the flags word of the player record; with no record no flag is set, so the toggle option
// then counts as off.
uint32_t PlayerFlags() {
    const uint8_t* def = PlayerDef_Record();
    return def ? Bytes_U32(def + kPlayerDefFlags) : 0;
}

}  // namespace

// ---- prototypes -------------------------------------------------------------------------------

class RadarDamperClass : public SpecialItemClass {
public:
    using SpecialItemClass::SpecialItemClass;
    RadarDamperClass(RadarDamperClass* from, const ClassName& name) : SpecialItemClass(from, name) {}
    // Derives a class by name from this one; the base constructor reads the file with this class's
    // values as defaults.
    WeaponClass* ReadOdf(const ClassName& name) override { return new RadarDamperClass(this, name); }
    Weapon* MakeObject(Entity* entity) override { return new RadarDamper(entity, this); }
};

class TerrainExposeClass : public SpecialItemClass {
public:
    using SpecialItemClass::SpecialItemClass;
    TerrainExposeClass(TerrainExposeClass* from, const ClassName& name) : SpecialItemClass(from, name) {}
    WeaponClass* ReadOdf(const ClassName& name) override { return new TerrainExposeClass(this, name); }
    Weapon* MakeObject(Entity* entity) override { return new TerrainExpose(entity, this); }
};

// Labels are matched exactly and case-sensitively against the three special kinds, then tried on
// the image refraction; the sniper gun's maker comes last and returns null for any other label.
std::unique_ptr<WeaponClass> Special_MakeWeaponPrototype(const char* label, uint32_t signature) {
    if (std::strcmp(label, "specialitem") == 0) return std::make_unique<SpecialItemClass>(label, signature);
    if (std::strcmp(label, "radardamper") == 0) return std::make_unique<RadarDamperClass>(label, signature);
    if (std::strcmp(label, "terrainexpose") == 0) return std::make_unique<TerrainExposeClass>(label, signature);
    if (auto refraction = ImageRefract_MakePrototype(label, signature)) return refraction;
    return SniperGun_MakePrototype(label, signature);
}

// ---- the class --------------------------------------------------------------------------------

SpecialItemClass::SpecialItemClass(const char* classLabel, uint32_t classSignature)
    : WeaponClass(classLabel, classSignature) {}

SpecialItemClass::SpecialItemClass(SpecialItemClass* from, const ClassName& name) : WeaponClass(from, name) {
    OdfFile odf(fileName);
    odf.GetInt(kOdfAmmoPerSecond, &ammoPerSecond, from->ammoPerSecond);
    float total = 0.0f;
    // The file gives the total charge time; the default rebuilds the parent's total from its
    // per-step time, e.g. a parent with chargeTime 0.5 and 3 steps defaults to 2 s.
    odf.GetFloat(kOdfChargeTime, &total, from->chargeTime * (static_cast<float>(from->chargeSteps) + 1.0f));
    odf.GetString(kOdfLoopSound, loopSound, sizeof loopSound, from->loopSound);
    odf.GetString(kOdfStopSound, stopSound, sizeof stopSound, from->stopSound);
    // The step count is read before the division below, so the total is split by this class's
    // count: 2 s with 3 steps gives 0.5 s a step.
    odf.GetInt(kOdfChargeSteps, &chargeSteps, from->chargeSteps);
    // Counted in floats: a step count near the integer limit cannot overflow, and a count of -1
    // (which never charges) divides by nothing.
    const float parts = static_cast<float>(chargeSteps) + 1.0f;
    // With -1 or fewer steps the parts are 0 or less, and the whole total is kept as the step
    // time.
    chargeTime = parts > 0.0f ? total / parts : total;
}

WeaponClass* SpecialItemClass::ReadOdf(const ClassName& name) { return new SpecialItemClass(this, name); }
Weapon* SpecialItemClass::MakeObject(Entity* entity) { return new SpecialItem(entity, this); }

// ---- the item ---------------------------------------------------------------------------------

SpecialItem::SpecialItem(Entity* e, SpecialItemClass* cls) : Weapon(e, cls) { baseSprite = sprite2; }

SpecialItem::~SpecialItem() = default;

bool SpecialItem::UsesUserTrigger() const {
    if (!root || !(root->flags & kEntityUser)) return false;
    if (Game_Settings().userState & kUserStateAiTriggers) return false;
    return !(PlayerFlags() & kPlayerFlagToggleItems);
}

// A missing owner counts as no ammunition; with 100 a second and a 0.02 s frame, 2 units are
// needed.
bool SpecialItem::CanFire() {
    const int32_t ammo = ownerObject ? ownerObject->curAmmo : 0;
    return static_cast<float>(ammo) >= Clock_GetFrameTime() * static_cast<float>(Class().ammoPerSecond);
}

// The user's hold trigger ignores pulls. Each pull resets pressGuard to 2, and Update counts it
// down once a frame, so a trigger pulled every frame flips the item only once; it flips again only
// after Updates without pulls have brought the guard to 0.
void SpecialItem::PullTrigger() {
    if (UsesUserTrigger()) return;
    Weapon::PullTrigger();
    if (pressGuard == 0) on = on ? 0 : 1;
    pressGuard = 2;
}

// Clearing the guard lets the next pull flip the item at once.
void SpecialItem::ReleaseTrigger() {
    on = 0;
    pressGuard = 0;
}

bool SpecialItem::IsTriggerDown() { return on != 0; }

void SpecialItem::UserTriggerDown() {
    if (UsesUserTrigger()) on = 1;
}

void SpecialItem::UserTriggerUp() {
    if (UsesUserTrigger()) on = 0;
}

void SpecialItem::UpdateMount(float dt) {
    Weapon::UpdateMount(dt);
    // The owner is found once from the root entity and kept for the item's later frames.
    if (!ownerObject && root) ownerObject = GameObject_FromEntity(root);
    const int32_t ammo = ownerObject ? ownerObject->curAmmo : 0;
    // With 100 a second and a 0.02 s frame, fewer than 2 units switch the item off, and the next
    // Update tears the effect down.
    if (static_cast<float>(ammo) < static_cast<float>(Class().ammoPerSecond) * dt) on = 0;
}

void SpecialItem::Update(float dt) {
    const SpecialItemClass& cls = Class();
    // The guard counts down every frame, whether the item is on or off.
    if (pressGuard > 0) --pressGuard;
    if (on) {
        if (chargeCount < cls.chargeSteps) {
            chargeClock += dt;
            // The time left to the next step runs down to the step; the shared loop fires while
            // it is below zero, so the step's own rounding is counted as reached.
            float clock = cls.chargeTime - chargeClock - 2.0f * kChargeReached;
            // The loop may take at most the steps that remain, and never more than the per-update
            // cap.
            const int32_t left = cls.chargeSteps - chargeCount;
            const int most = left < kMostChargeStepsPerUpdate ? static_cast<int>(left) : kMostChargeStepsPerUpdate;
            FireDue(clock, cls.chargeTime, most, [&] {
                ++chargeCount;
                // Checking IsActive keeps an effect that is already on from being started again
                // and from replaying its sounds.
                if (chargeCount == cls.chargeSteps && !IsActive()) {
                    Activate();
                    running_ = true;
                    PlaySound(cls.fireSound, entity, kSoundFlags, SoundHeader(root));
                    PlaySound(cls.loopSound, entity, kLoopSoundFlags, SoundHeader(root));
                }
            });
            // Inverts the clock line above, turning the loop's remaining time back into time
            // elapsed toward the next step: with no step due, chargeTime 0.5 and chargeClock 0.3
            // give 0.3 again.
            chargeClock = cls.chargeTime - 2.0f * kChargeReached - clock;
            // A backlog past the most steps of one update is dropped.
            if (chargeCount < cls.chargeSteps && chargeClock > cls.chargeTime) chargeClock = 0.0f;
            if (chargeClock < 0.0f) chargeClock = 0.0f;
        }
        // The icon moves one sprite per step taken, counted from the sprite saved at construction.
        sprite2 = baseSprite + chargeCount;
        if (IsActive()) {
            // Drain builds up in fractions: 100 a second over a 0.016 s frame adds 1.6, takes 1
            // unit and keeps 0.6 for the next frame.
            ammoRemainder += static_cast<float>(cls.ammoPerSecond) * dt;
            const float whole = std::floor(ammoRemainder);
            // Without an owner, the whole units are still removed from the remainder.
            if (ownerObject && whole != 0.0f) ownerObject->AddAmmo(-static_cast<int32_t>(whole));
            ammoRemainder -= whole;
            Sustain(dt);
        }
        return;
    }
    // While off, the icon, clock and step count are reset, so the next switch-on charges from the
    // first step.
    sprite2 = baseSprite;
    chargeClock = 0.0f;
    chargeCount = 0;
    if (IsActive() || running_) {
        // Only a local owner's effect is switched off here; a missing owner counts as local.
        if (IsActive() && !(ownerObject && ownerObject->IsRemote())) Deactivate();
        // The sounds belong to a switch-off that follows this item's own start: a remote owner's
        // effect, which stays until its machine ends it, does not replay them every frame.
        if (running_) {
            running_ = false;
            Seam_Audio().soundStopAttached(entity);
            PlaySound(cls.stopSound, entity, kSoundFlags, SoundHeader(root));
        }
    }
}

// The plain item has no effect: IsActive stays false, so reaching the last step calls the empty
// Activate and the item never drains while on.
bool SpecialItem::IsActive() { return false; }
void SpecialItem::Activate() {}
void SpecialItem::Sustain(float) {}
void SpecialItem::Deactivate() {}

// ---- radar damper -----------------------------------------------------------------------------

RadarDamper::~RadarDamper() {
    // Clearing the bit keeps a damper destroyed while on from leaving its root marked.
    if (root && (root->flags & kEntityRadarDamped)) root->flags &= ~kEntityRadarDamped;
}

// The state lives in the root entity's flags rather than in the item, so the item reads as on
// whenever that bit is set on the root.
bool RadarDamper::IsActive() { return root && (root->flags & kEntityRadarDamped); }

void RadarDamper::Activate() {
    if (root) root->flags |= kEntityRadarDamped;
}

void RadarDamper::Deactivate() {
    if (root) root->flags &= ~kEntityRadarDamped;
}

// ---- terrain exposure -------------------------------------------------------------------------

namespace {

bool FollowedByCamera(const GameObject* owner) {
    // False when the owner is unknown or the cockpit seam offers no camera-target query.
    return owner && Seam_Cockpit().cameraTarget && Seam_Cockpit().cameraTarget() == owner;
}

void WhiteFlash() { Seam_Cockpit().screenTintFlash(1.0f, 1.0f, 255, 255, 255); }

}  // namespace

TerrainExpose::~TerrainExpose() {
    // Deactivating on destruction still gives the closing flash when the camera follows the owner.
    if (active) Deactivate();
}

bool TerrainExpose::IsActive() { return active != 0; }

void TerrainExpose::Activate() {
    active = 1;
    if (FollowedByCamera(ownerObject)) WhiteFlash();
}

void TerrainExpose::Deactivate() {
    active = 0;
    if (FollowedByCamera(ownerObject)) WhiteFlash();
}
