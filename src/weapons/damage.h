// Damage delivery: a hit becomes one DamageInfo record and goes to the target's damage handler.
#pragma once
#include "core/mathlib.h"
#include "fun3d/damageinfo.h"

struct Entity;
class OdfFile;

// Collision damage: the hitter's record (an ordnance's or explosion's own, else one made from
// the hitting entity; impact from nobody without a hitter), impact damage computed from the
// contact when the record says impact, the view shaken by a hard hit on the user, then the
// target's damage handler. The handler's result, 0 when the target's type has none.
int Damage_Deliver(Entity* target, Entity* hitter, const Vector* normal, const Vector* relativeVelocity,
                   Entity* extra);
// The four damage figures of an explosion's or ordnance's definition, each defaulting to the
// prototype's.
void Damage_ReadOdf(const OdfFile& odf, int32_t damage[4], const int32_t from[4]);
// The record an ordnance or explosion carries: its owner as the source (the user-side bit from the
// owner's flags, the remote bit and the player from the owner's object), itself as the carrier,
// a kind bit for each of the four figures that is not zero and their sum as the amount.
DamageInfo Damage_OwnedRecord(Entity* owner, Entity* carrier, const int32_t damage[4]);
// The given record to the target's damage handler, unchanged.
int Damage_DeliverInfo(Entity* target, DamageInfo info, Entity* extra);
// The record of a hitting entity into a record the caller cleared; without one: impact, no player.
void DamageInfo_FromSource(Entity* source, DamageInfo* out);
// m s^2 factor 1e-4 truncated, s = n . v; the hitter's mass and 0.25 for a moving hitter (0 for
// two craft of one team), else the target's mass and 0.375.
float Damage_CollisionAmount(const Vector* relativeVelocity, const Vector* normal, Entity* target, Entity* hitter);
