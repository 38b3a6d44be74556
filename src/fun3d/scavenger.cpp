/*
 * A scavenger hover craft that carries scrap up to its class capacity and moves it through a scoop
 * cycle kept in deployState. A deploy control lowers the scoop; when the lowering animation ends,
 * ScoopDown either takes one piece of scrap in reach or, when nothing is picked up and scrap is
 * held, hands the whole load to the team of a drop-off in reach. After a hold time the scoop rises
 * and the cycle returns to idle. The user's own craft searches the scrap grid for the nearest
 * piece, while other craft look only at their current command's target. Every change to the held
 * scrap, loading included, is clamped to 0..capacity.
 */
#include "fun3d/scavenger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Objkr/animobj.h"
#include "Objkr/bucketgrid.h"
#include "core/fieldarchive.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "fun3d/objectslot.h"
#include "fun3d/scrap.h"
#include "fun3d/teamrecord.h"

namespace {

constexpr int32_t kScoopLowerKey = 0;
constexpr int32_t kScoopRaiseKey = 1;

// Squared distance on the x-z plane only, so height differences are ignored; callers compare it
// with squared reach constants.
float GroundDistSq(const GameObject& a, const GameObject& b) {
    const double dx = a.entity->local.posit.x - b.entity->local.posit.x;
    const double dz = a.entity->local.posit.z - b.entity->local.posit.z;
    return static_cast<float>(dx * dx + dz * dz);
}

void PlayHoverSound(GameObject& object, int which) {
    auto* cls = dynamic_cast<HoverCraftClass*>(object.objClass);
    // Plays only when the object's class is a hover craft class and that sound name is not empty.
    if (cls && cls->sounds[which][0]) Seam_Audio().soundPlayOnObject(cls->sounds[which], object.entity);
}

bool IsDeployedRecycler(GameObject* object) {
    // Any drop-off other than a recycler accepts scrap; a recycler accepts only while deployed.
    if (object->objClass->signature != Signature("RCYC")) return true;
    auto* craft = dynamic_cast<Craft*>(object);
    return craft && craft->IsDeployed();
}

}  // namespace

// ---- class ------------------------------------------------------------------------------------

ScavengerClass::ScavengerClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : HoverCraftClass(kindLabel, kindSignature, kindCategory) {
    // Scavengers take team slots 25 through 34, set the same way in both constructors.
    teamSlotFirst = 25;
    teamSlotLast = 34;
}

ScavengerClass::ScavengerClass(ScavengerClass* p, const char* name) : HoverCraftClass(p, name) {
    teamSlotFirst = 25;
    teamSlotLast = 34;
    OdfFile odf(fileName);
    int capacity = 0;
    // Keys missing from the definition fall back to the prototype's capacity and pickup sound.
    odf.GetInt(kOdfScrapCapacity, &capacity, p->scrapCapacity);
    scrapCapacity = capacity;
    odf.GetString(kOdfPickupSound, pickupSound, sizeof pickupSound, p->pickupSound);
}

GameObject* ScavengerClass::BuildObject(Entity* e) { return GameObject_New<Scavenger>(e, this); }
GameObjectClass* ScavengerClass::Derive(const char* name) { return new ScavengerClass(this, name); }

// ---- object -----------------------------------------------------------------------------------

Scavenger::Scavenger(Entity* e, GameObjectClass* cls) : HoverCraft(e, cls) {
    if (auto* kind = dynamic_cast<ScavengerClass*>(cls)) scrapCapacity = kind->scrapCapacity;
}

Scavenger::~Scavenger() { StopScoop(); }

// The signature is checked before the cast; null, classless and other kinds of object give null.
Scavenger* Scavenger_From(GameObject* object) {
    if (!object || !object->objClass || object->objClass->signature != Signature("SCAV")) return nullptr;
    return dynamic_cast<Scavenger*>(object);
}

int32_t Scavenger::AddScrap(int32_t amount) {
    // The sum is formed in 64 bits so a large amount cannot overflow before the clamp; with 8 held
    // and capacity 10, adding 5 leaves 10. A negative capacity clamps everything to 0.
    const int64_t held = static_cast<int64_t>(scrapHeld) + amount;
    scrapHeld = static_cast<int32_t>(std::clamp<int64_t>(held, 0, std::max(scrapCapacity, 0)));
    return scrapHeld;
}

int32_t Scavenger::RemoveScrap(int32_t amount) {
    // Clamped as in AddScrap, so removing 5 from 3 leaves 0.
    const int64_t held = static_cast<int64_t>(scrapHeld) - amount;
    scrapHeld = static_cast<int32_t>(std::clamp<int64_t>(held, 0, std::max(scrapCapacity, 0)));
    return scrapHeld;
}

float Scavenger::GetLoadFraction() const {
    // Zero when the capacity is 0 or less, which avoids a division by zero.
    return scrapCapacity > 0 ? static_cast<float>(scrapHeld) / static_cast<float>(scrapCapacity) : 0.0f;
}

bool Scavenger::HandleCommand(int32_t code) {
    if (code == kScavengerMenuScavenge) {
        SetCommand(kScavengerOrderScavenge);
        return true;
    }
    return Craft::HandleRequest(code);
}

int32_t Scavenger::GetTargetAction(GameObject* other) {
    // Gives an action only while the selection count is 1; the codes returned are the command that
    // this target maps to.
    if (!other || other == this || commands.Selected() != 1) return 0;
    const uint32_t sig = other->objClass->signature;
    // Scrap maps to 7 only while there is room, so a full scavenger gets no action on scrap.
    if (sig == Signature("SCRP")) return scrapHeld < scrapCapacity ? 7 : 0;
    if (sig == Signature("GEIZ")) return 0;
    const int32_t cat = other->objClass->category;
    if (cat == kCategoryPowerUp) return 3;
    // A friendly object on a team or carried as cargo maps to 5; a spawn point only when it is
    // cargo.
    if ((other->team != 0 || other->isCargo) && !IsEnemy(other) && (cat != kCategorySpawnPoint || other->isCargo))
        return 5;
    return 0;
}

void Scavenger::FillCommandList() {
    Craft_BuildUnitCommands(*this);
    // The scavenge entry goes into menu slot 3, after the standard unit commands are filled.
    commands.Set(3, kScavengerMenuScavenge, true);
}

GameObject* Scavenger::FindScrapInReach() {
    if (this == GameObject_GetUser()) {
        BucketGrid* grid = Scrap_Grid();
        if (!grid) return nullptr;
        BucketGridQuery query;
        grid->Query(entity->local.posit.x, entity->local.posit.z, kScavengerGridReach, &query);
        GameObject* best = nullptr;
        // Starting the best distance at the squared reach means only pieces strictly inside reach
        // can be chosen.
        float bestDist = kScavengerScrapReach2;
        const BucketGridEntry* entry = nullptr;
        while (query.Next(&entry)) {
            GameObject* piece = GameObject::FromHandle(entry->value);
            if (!piece || piece->objClass->signature != Signature("SCRP")) continue;
            const float d2 = GroundDistSq(*this, *piece);
            if (d2 < bestDist) {
                bestDist = d2;
                best = piece;
            }
        }
        return best;
    }
    GameObject* target = GameObject::FromHandle(curCmd.who);
    if (!target || target == this || target->objClass->signature != Signature("SCRP")) return nullptr;
    return GroundDistSq(*this, *target) < kScavengerScrapReach2 ? target : nullptr;
}

GameObject* Scavenger::FindDropOffInReach() {
    GameObject* drop = Seam_Ai().findDropOff(this);
    if (!drop || !drop->entity) return nullptr;
    // The drop-off reach test is inclusive, unlike the strict test for scrap.
    return GroundDistSq(*this, *drop) <= kScavengerDropReach2 ? drop : nullptr;
}

void Scavenger::SetSpeed(float target) {
    if (entity->flags & kEntityDead) return;
    const float forward = Vec3_Dot(euler.velocity, entity->local.front);
    // Throttle is proportional to the speed error: a target of 20 at a forward speed of 10 gives
    // 0.9, and an error beyond about 11.1 saturates at plus or minus 1.
    controls.throttle = std::clamp((target - forward) * 0.09f, -1.0f, 1.0f);
    controls.strafe = 0.0f;
    if (telemetry) telemetry->targetSpeed = target;
}

void Scavenger::SetHeading(float s, float c) {
    const float fx = entity->local.front.x, fz = entity->local.front.z;
    // cross and dot compare the craft's ground-plane front with the wanted heading (s, c); within
    // 90 degrees the steering follows cross, damped by the yaw rate, otherwise it is full lock
    // toward the side given by the sign of cross.
    const float cross = c * fx - fz * s;
    const float dot = fz * c + fx * s;
    if (dot > 0.0f)
        controls.steering = std::clamp(3.0f * cross - 0.5f * euler.angularVelocity.y, -1.0f, 1.0f);
    else
        controls.steering = cross < 0.0f ? -1.0f : 1.0f;
}

void Scavenger::StartScoop(int32_t key) {
    StopScoop();
    int slot = -1;
    // A failed start leaves scoopSlot at -1, which ScoopEnded treats as ended.
    scoopSlot = AnimObj_Start(entity, key, &slot) == 0 ? slot : -1;
}

// A scoop animation the model lacks (no slot) counts as ended, so the cycle never stalls.
bool Scavenger::ScoopEnded() const {
    AnimObjSlot* s = nullptr;
    // Also ended when the slot lookup fails, the slot's block belongs to another entity, or the
    // slot is no longer playing.
    return scoopSlot < 0 || AnimObj_GetActive(scoopSlot, &s) != 0 || !s->block || s->block->owner != entity ||
           s->state != kAnimPlaying;
}

void Scavenger::StopScoop() {
    if (scoopSlot < 0) return;
    AnimObjSlot* s = nullptr;
    // The slot is stopped only while it still belongs to this entity; the index is cleared either
    // way.
    if (AnimObj_GetActive(scoopSlot, &s) == 0 && s->block && s->block->owner == entity) AnimObj_Stop(scoopSlot);
    scoopSlot = -1;
}

void Scavenger::ScoopDown() {
    const bool network = Seam_Net().isNetworkGame();
    GameObject* piece = FindScrapInReach();
    // Pickup is tried first; a delivery is considered only when no pickup happens, because the
    // craft is full or no scrap is in reach.
    if (scrapHeld < scrapCapacity && piece) {
        AddScrap(piece->objClass->scrapValue);
        auto* cls = dynamic_cast<ScavengerClass*>(objClass);
        if (cls && cls->pickupSound[0]) Seam_Audio().soundPlayOnObject(cls->pickupSound, entity);
        // A remote copy adds the scrap and plays the sound but leaves the piece alone.
        if (network && IsRemote()) return;
        if (network && piece->IsRemote()) {
            // Gone here at once (by handle), and withdrawn from its owner's machine.
            piece->entity->flags |= kEntityDead;
            Seam_Net().sendRemoved(piece);
        } else {
            piece->TearDown();
        }
        return;
    }
    if (scrapHeld <= 0) return;
    GameObject* drop = FindDropOffInReach();
    if (!drop || !IsDeployedRecycler(drop)) return;
    // The whole load goes at once, and a network game credits the team double: 10 held gives 20.
    const int32_t amount = scrapHeld;
    RemoveScrap(amount);
    if (TeamRecord* record = TeamRecord::Get(drop->team)) record->AddScrap(network ? 2 * amount : amount);
}

void Scavenger::Update(float dt) {
    // A finished scoop animation is released each frame, whatever the state.
    if (scoopSlot >= 0 && ScoopEnded()) StopScoop();
    switch (deployState) {
        case kScoopIdle:
            if (controls.deploy) {
                // The deploy control is consumed here, so one press starts one cycle.
                controls.deploy = 0;
                deployState = kScoopLowering;
                StartScoop(kScoopLowerKey);
                PlayHoverSound(*this, kHoverSoundDeploy);
            }
            break;
        case kScoopLowering:
            if (ScoopEnded()) {
                // Scrap moves at the bottom of the stroke; the scoop then holds for
                // kScavengerHoldTime seconds before rising.
                holdTimer = kScavengerHoldTime;
                deployState = kScoopHolding;
                ScoopDown();
            }
            break;
        case kScoopHolding:
            holdTimer -= dt;
            if (holdTimer <= 0.0f) {
                deployState = kScoopRaising;
                StartScoop(kScoopRaiseKey);
                PlayHoverSound(*this, kHoverSoundUndeploy);
            }
            break;
        case kScoopRaising:
            if (ScoopEnded()) deployState = kScoopIdle;
            break;
        default:
            // An unknown state value is reset to idle.
            deployState = kScoopIdle;
            break;
    }
    HoverCraft::Update(dt);
}

// scrapHeld is written before the hover craft's fields; Load reads it in the same order.
bool Scavenger::Save(FILE* stream) { return Field_WriteInt(stream, scrapHeld, "scrapHeld") && HoverCraft::Save(stream); }

bool Scavenger::Load() {
    // Saves from versions up to kScavengerLastVersionWithoutHold have no stored hold, so the
    // current value is kept.
    if (Field_Version() > kScavengerLastVersionWithoutHold) {
        int32_t held = 0;
        if (!Field_ReadInt("scrapHeld", &held)) return false;
        // A hold outside 0..capacity is cut, as every change to it is.
        scrapHeld = std::clamp(held, 0, std::max(scrapCapacity, 0));
    }
    return HoverCraft::Load();
}
