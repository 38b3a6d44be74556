/*
 * Turns hits into damage records and hands them to the target's damage handler. An ordnance or
 * explosion hitter supplies its own record; any other hitter, or none, gives an impact record.
 * Impact damage comes from mass and closing speed along the contact normal. Damage_OwnedRecord
 * builds the record an ordnance or explosion carries from its four damage figures.
 */
#include "weapons/damage.h"

#include <cmath>

#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "core/odf.h"
#include "core/shake.h"
#include "fun3d/gameobject.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"

namespace {

constexpr uint32_t kOdfDamage[4] = {0x5be2a777, 0x7c8a1300, 0x52fd4a53, 0x38720d72};
constexpr float kShakeThreshold = 20.0f;

bool IsMoving(int32_t type) { return type == 1 || type == 3 || type == 4 || type == 6; }
bool IsCraftKind(int32_t type) { return type == 1 || type == 6; }
// The team is the three bits at kEntityTeamShift of the flags.
uint32_t TeamOf(const Entity* e) { return (e->flags >> kEntityTeamShift) & 7; }

// The record a hitting entity carries, by its type code.
void RecordOfHitter(Entity* hitter, DamageInfo* out) {
    // If the type's own getter fails, the record falls back to naming the hitter as its source.
    if (hitter->type == kTypeOrdnance && Ordnance_GetDamageInfo(hitter, out)) return;
    if (hitter->type == kTypeExplosion && Explosion_GetDamageInfo(hitter, out)) return;
    out->SetSourceEntity(hitter);
}

}  // namespace

float Damage_CollisionAmount(const Vector* v, const Vector* n, Entity* target, Entity* hitter) {
    Entity* body = target;
    double factor = 0.375;
    if (hitter && IsMoving(hitter->type)) {
        if (target && TeamOf(target) == TeamOf(hitter) && IsCraftKind(hitter->type) && IsCraftKind(target->type))
            return 0.0f;
        body = hitter;
        factor = 0.25;
    }
    EntityDynamics dynamics;
    Classfnc_GetDynamics(&dynamics, body);
    const float s = n->x * v->x + n->y * v->y + n->z * v->z;
    // For example, mass 1000 and s = -20 give 1000 * 400 * 0.375 * 0.0001 = 15, then trunc rounds
    // toward zero.
    const double amount = static_cast<double>(dynamics.mass * s * s) * factor * 0.0001;
    return static_cast<float>(std::trunc(amount));
}

void DamageInfo_FromSource(Entity* source, DamageInfo* out) {
    if (source) {
        RecordOfHitter(source, out);
        return;
    }
    // Only the low three kind bits are replaced by impact; the caller's other bits stay.
    out->kind = static_cast<uint16_t>((out->kind & ~0x7u) | kDamageImpact);
    out->playerId = kNoPlayer;
}

int Damage_Deliver(Entity* target, Entity* hitter, const Vector* normal, const Vector* relativeVelocity,
                   Entity* extra) {
    DamageInfo info{};
    if (hitter) {
        RecordOfHitter(hitter, &info);
    } else {
        info.kind = kDamageImpact;
        info.playerId = kNoPlayer;
    }
    if (info.kind & kDamageImpact) {
        info.amount = Damage_CollisionAmount(relativeVelocity, normal, target, hitter);
        // A hard hit on the user, above 20, shakes the view by half the amount.
        if (target && (target->flags & kEntityUser) && info.amount > kShakeThreshold) Shake_Start(info.amount * 0.5f);
    }
    return Classfnc_Damage(target, &info, extra);
}

int Damage_DeliverInfo(Entity* target, DamageInfo info, Entity* extra) { return Classfnc_Damage(target, &info, extra); }

void Damage_ReadOdf(const OdfFile& odf, int32_t damage[4], const int32_t from[4]) {
    for (int i = 0; i < 4; ++i) odf.GetInt(kOdfDamage[i], &damage[i], from[i]);
}

DamageInfo Damage_OwnedRecord(Entity* owner, Entity* carrier, const int32_t damage[4]) {
    DamageInfo info{};
    info.source = owner;
    info.carrier = carrier;
    info.playerId = kNoPlayer;
    uint16_t kind = 0;
    if (owner) {
        if (owner->flags & (kEntityUser | 0x20)) kind |= kDamageUserSide;
        if (const GameObject* object = GameObject_FromEntity(owner)) {
            info.playerId = object->GetPlayerId();
            if (object->IsRemote()) kind |= kDamageExtraKind;
        }
    }
    float amount = 0.0f;
    for (int i = 0; i < 4; ++i) {
        // For example, damage {5, 0, 3, 0} sets kind bits 0 and 2 and gives an amount of 8.
        if (damage[i] != 0) kind |= static_cast<uint16_t>(1u << i);
        amount += static_cast<float>(damage[i]);
    }
    info.kind = kind;
    info.amount = amount;
    return info;
}
