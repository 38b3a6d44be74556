/*
 * Implements the spray bomb, a grenade that bounces until it settles on terrain and then builds a
 * device that spins, hovers and sprays payload shots. SprayBomb::Hit builds that device, looked up
 * by the bomb class's own name, and hands it the bomb owner's team, owner flags and net player.
 * Each update, the device eases its spin and height, then uses FireDue to fire every shot that
 * fell due since the last frame. Each shot is paid from the device's ammunition, and the device
 * marks itself dead when it cannot pay. Mine::Update runs last and handles the death.
 */
#include "weapons/spraybomb.h"

#include <cmath>
#include <cstring>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "core/clock.h"
#include "core/odf.h"
#include "core/shake.h"
#include "core/seams/audio.h"
#include "fun3d/objectslot.h"
#include "weapons/firedue.h"
#include "weapons/ordnance.h"

namespace {

// Keys of the files, given as numbers rather than text.
constexpr uint32_t kOdfBounceSound = 0x7E5A762Cu;
constexpr uint32_t kOdfPayloadClass = 0x19D3EBC6u;
constexpr uint32_t kOdfFireSound = 0xCFDE2FC0u;
constexpr uint32_t kOdfChargeTime = 0x682CD2B2u;
constexpr uint32_t kOdfReloadTime = 0xD9356908u;
constexpr uint32_t kOdfHoverHeight = 0x4F358485u;
constexpr uint32_t kOdfSpinRate = 0x73ACCD30u;
constexpr uint32_t kOdfSpread = 0x98902ADEu;

constexpr uint32_t kLoopSoundFlags = 2049;
constexpr int kUserSoundHeader = 65;
constexpr int kOtherSoundHeader = 45;
// The owner flags a device takes over from the bomb's owner.
constexpr uint32_t kOwnerUserFlag = 0x10;
// These two owner bits are copied into each shot's damage kind.
constexpr uint32_t kOwnerFlag20 = 0x20;
// A device never runs out of life: it lasts until its ammunition does.
constexpr float kDeviceLifetime = 1e30f;

}  // namespace

// The ordnance label is matched exactly, while the object prototype below is matched without
// regard to case.
std::unique_ptr<OrdnanceClass> SprayBomb_MakeOrdnancePrototype(const char* label, uint32_t signature) {
    if (label && std::strcmp(label, "spraybomb") == 0) return std::make_unique<SprayBombClass>(label, signature);
    return nullptr;
}

GameObjectClass* SprayBomb_MakeObjectPrototype(const char* label, uint32_t signature, int32_t category) {
    if (label && Text_CompareNoCase(label, "spraybomb") == 0) return new SprayBombDeviceClass(label, signature, category);
    return nullptr;
}

// ---- the bomb ---------------------------------------------------------------------------------

SprayBombClass::SprayBombClass(const char* classLabel, uint32_t classSignature) : GrenadeClass(classLabel, classSignature) {
    // strncpy pads the rest of the buffer with zeros after the default name.
    std::strncpy(bounceSound, "bounce.wav", sizeof bounceSound);
}

SprayBombClass::SprayBombClass(SprayBombClass* from, const ClassName& name) : GrenadeClass(from, name) {
    OdfFile odf(fileName);
    odf.GetString(kOdfBounceSound, bounceSound, sizeof bounceSound, from->bounceSound);
    char text[9] = {};
    ClassName_Text(name, text);
    // The device kind is looked up under the bomb class's own name. If the name is empty or not
    // found, no device is built, and the bomb simply dies when it settles.
    deviceClass = text[0] ? GameObjectClass::Find(text) : nullptr;
}

OrdnanceClass* SprayBombClass::ReadOdf(const ClassName& name) { return new SprayBombClass(this, name); }
Ordnance* SprayBombClass::MakeObject(Entity* entity) { return new SprayBomb(entity, this); }

// Hits are ignored during a bounce step. An object outside a kind group explodes the bomb as a
// grenade. Terrain (null hit) and kind-group objects make it bounce, and a bounce that leaves it
// slow ends it: on an object it explodes, on terrain it builds the device.
void SprayBomb::Hit(Entity* hit, const Vector& normal) {
    if (InBounceStep()) return;
    if (hit && !ObjectClass_IsKindGroup(hit->type)) {
        Grenade::Hit(hit, normal);
        return;
    }
    Bounce(normal);
    const SprayBombClass& cls = *static_cast<SprayBombClass*>(ordnanceClass);
    if (hit && motion.speed < kBounceRestObject) {
        Grenade::Hit(hit, normal);
        return;
    }
    if (!hit && motion.speed < kBounceRestTerrain) {
        // Settled: the device stands upright where the bomb lies, facing as the bomb did.
        if (cls.deviceClass) {
            Vector front{entity->local.front.x, 0.0f, entity->local.front.z};
            // A bomb facing straight up or down has no level front, so +z is used instead, which
            // gives the normalize a length to divide by.
            if (!(Vec3_Dot(front, front) > 1e-12f)) front = Vector{0.0f, 0.0f, 1.0f};
            Matrix m = Matrix_FromFrontUp(Vector{0.0f, 1.0f, 0.0f}, Vec3_Normalize(front));
            m.posit = entity->local.posit;
            // With no owner, team 0 and empty owner flags are used.
            const uint32_t ownerFlags = owner ? owner->flags : 0;
            const int32_t team = static_cast<int32_t>((ownerFlags & kEntityTeamMask) >> kEntityTeamShift);
            GameObject* device = GameObjectClass::Build(cls.deviceClass, m, team, false, 0, nullptr);
            if (device) {
                device->SetTeam(team);
                // Only a device of the spray kind takes the owner data; any other kind built under
                // the same name is left as built.
                if (auto* sprayer = dynamic_cast<SprayBombDevice*>(device)) sprayer->SetOwner(ownerFlags, netPlayer);
            }
        }
        // The bomb is marked dead whether or not a device was built.
        entity->flags |= kEntityDead;
        return;
    }
    PlayBounceSound(cls.bounceSound);
    SendBounce();
}

// ---- the device -------------------------------------------------------------------------------

SprayBombDeviceClass::SprayBombDeviceClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : MineClass(kindLabel, kindSignature, kindCategory) {
    lifetime = kDeviceLifetime;
}

SprayBombDeviceClass::SprayBombDeviceClass(SprayBombDeviceClass* p, const char* name) : MineClass(p, name) {
    lifetime = kDeviceLifetime;
    OdfFile odf(fileName);
    // The payload may be missing; the device then fires nothing, and each due shot costs 0.
    payloadClass = Odf_FindClass<OrdnanceClass>(odf, kOdfPayloadClass);
    odf.GetString(kOdfFireSound, fireSound, sizeof fireSound, p->fireSound);
    odf.GetFloat(kOdfChargeTime, &chargeTime, p->chargeTime);
    odf.GetFloat(kOdfReloadTime, &reloadTime, p->reloadTime);
    odf.GetFloat(kOdfHoverHeight, &hoverHeight, p->hoverHeight);
    odf.GetFloat(kOdfSpinRate, &spinRate, p->spinRate);
    odf.GetFloat(kOdfSpread, &spread, p->spread);
}

GameObject* SprayBombDeviceClass::BuildObject(Entity* entity) { return GameObject_New<SprayBombDevice>(entity, this); }
GameObjectClass* SprayBombDeviceClass::Derive(const char* name) { return new SprayBombDeviceClass(this, name); }

SprayBombDevice::SprayBombDevice(Entity* e, GameObjectClass* cls) : Mine(e, cls) {
    const auto* c = dynamic_cast<const SprayBombDeviceClass*>(cls);
    // The clock starts below zero by the charge time, so the first shot falls due once chargeTime
    // has passed. Without a class, the clock starts at 0.
    fireClock = c ? -c->chargeTime : 0.0f;
}

SprayBombDevice::~SprayBombDevice() = default;

void SprayBombDevice::SetOwner(uint32_t ownerFlags, uint16_t playerId) {
    // Only the two owner bits and the player id are kept, to be stamped on every shot.
    ownerIsUser = (ownerFlags & kOwnerUserFlag) != 0;
    ownerFlag20 = (ownerFlags & kOwnerFlag20) != 0;
    ownerId = playerId;
}

void SprayBombDevice::Update(float dt) {
    if (GoneWhenDead()) return;
    const auto* cls = dynamic_cast<const SprayBombDeviceClass*>(objClass);
    if (cls) {
        // Spin eases toward spinRate by dt of the gap each update, e.g. a tenth of the gap at dt
        // 0.1.
        spin += (cls->spinRate - spin) * dt;
        Matrix& m = entity->local;
        const DVector posit = m.posit;
        Matrix turned;
        // The Y turn is applied and the position restored, so turning never moves the device.
        Matrix_Multiply(turned, Matrix_RotationY(spin * dt), m);
        m = turned;
        m.posit = posit;
        const float ground = Terrain_GetHeight(m.posit.x, m.posit.z);
        // Height eases toward hoverHeight above the terrain at 2 a second: at dt 0.1 it closes a
        // fifth of the gap.
        m.posit.y += (ground + cls->hoverHeight - m.posit.y) * 2.0 * dt;
        UpdateSphere();

        fireClock += dt;
        // Each shot costs the payload's ordIntParam; without a payload, a shot costs 0.
        const int32_t cost = cls->payloadClass ? cls->payloadClass->ordIntParam : 0;
        // The shared loop counts a clock down to its events; the device's counts up.
        float clock = -fireClock;
        bool died = false;
        const int fired = FireDue(clock, cls->reloadTime, kSprayMostShotsPerUpdate, [&] {
            // After a death, later due shots in the same update do nothing.
            if (died) return;
            if (curAmmo < cost) {
                died = true;
                entity->flags |= kEntityDead;
                return;
            }
            // The fire sound starts with the first shot and loops; soundLoop keeps it from
            // starting again.
            if (cls->fireSound[0] && !soundLoop) {
                const int header = (entity->flags & kEntityUser) ? kUserSoundHeader : kOtherSoundHeader;
                soundLoop = Seam_Audio().soundPlay(cls->fireSound, entity, kLoopSoundFlags, header);
            }
            if (cls->payloadClass) {
                // Aimed as the device stood when the shot fell due, tilted up by the spread.
                const float ago = -clock;
                Matrix tilt, launch;
                Matrix_Multiply(tilt, Matrix_RotationX(cls->spread * RandomTable_Next()), Matrix_RotationY(-spin * ago));
                Matrix_Multiply(launch, tilt, entity->local);
                if (Ordnance* shot = cls->payloadClass->Build(launch, entity)) {
                    // A shot due 0.03 s ago in a 0.05 s frame gets a catchUp of -0.02.
                    shot->catchUp = ago - dt;
                    shot->netState = kOrdnanceNotSent;
                    // Clears bits 0x30 of the damage kind, then sets them from the owner bits
                    // saved by SetOwner.
                    shot->damageInfo.kind = static_cast<uint16_t>((shot->damageInfo.kind & ~0x30u) | (ownerIsUser ? 0x10u : 0u) |
                                                                  (ownerFlag20 ? 0x20u : 0u));
                    shot->damageInfo.playerId = ownerId;
                }
            }
            AddAmmo(-cost);
        });
        // A death zeroes the clock; otherwise the clock is turned back into time counted up.
        fireClock = died ? 0.0f : -clock;
        // A backlog past the most shots of one update is dropped.
        if (fired == kSprayMostShotsPerUpdate && fireClock > 0.0f) fireClock = 0.0f;
    }
    // A device that died goes here.
    Mine::Update(dt);
}
