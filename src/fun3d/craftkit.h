// Small steps the craft and person kinds share: vector arithmetic, the body's speed, the player's
// settings flags and the fixed-point packing of their network records.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Objkr/dynamics.h"
#include "core/playerdef.h"
#include "core/mathlib.h"
#include "core/seams/shell.h"
#include "fun3d/craft.h"

namespace craftkit {

inline Vector Scale(const Vector& v, float k) { return Vector{v.x * k, v.y * k, v.z * k}; }
inline Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline float Length(const Vector& v) { return std::sqrt(Vec3_Dot(v, v)); }
inline Vector ToVector(const DVector& d) {
    return Vector{static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
}
// The speed and its inverse from the velocity (a body at rest: 1e30).
inline void SetSpeedOf(EntityDynamics& d) {
    d.speed = Length(d.velocity);
    d.invSpeed = d.speed > 0.0f ? 1.0f / d.speed : 1e30f;
}

// The player's settings flags (bytes 88..91 of the player record; 0 without one).
inline uint32_t SettingsFlags() {
    const uint8_t* def = PlayerDef_Record();
    if (!def) return 0;
    return def[88] | uint32_t(def[89]) << 8 | uint32_t(def[90]) << 16 | uint32_t(def[91]) << 24;
}

// The network priority the controls add to p since the last record sent: 0.1 for each of
// steering, pitch, strafe and throttle that moved more than 0.1, then 0.1 for each of the jump
// (1), boost (2) and eject (4) bits that changed.
inline void AddControlsPriority(float& p, const CraftControls& c, const float sent[4], uint8_t sentFlags) {
    const float values[4] = {c.steering, c.pitch, c.strafe, c.throttle};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(values[i] - sent[i]) > 0.1f) p += 0.1f;
    const uint8_t flags = (c.jump ? 0x1 : 0) | (c.boost ? 0x2 : 0) | (c.eject ? 0x4 : 0);
    for (uint8_t bit : {uint8_t{0x1}, uint8_t{0x2}, uint8_t{0x4}})
        if ((flags ^ sentFlags) & bit) p += 0.1f;
}

// Whether the controls differ from those last sent as much as AddControlsPriority counts.
inline bool ControlsChanged(const CraftControls& c, const float sent[4], uint8_t sentFlags) {
    float p = 0.0f;
    AddControlsPriority(p, c, sent, sentFlags);
    return p > 0.0f;
}

}  // namespace craftkit
