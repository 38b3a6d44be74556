/*
 * Holds one speed setting for the process and doubles motion deltas past its thresholds.
 */
#include "platform/mousespeed.h"

#include <cstdlib>

namespace {
PlatMouseSpeed g_speed;
}

PlatMouseSpeed Plat_GetMouseSpeed() { return g_speed; }
void Plat_SetMouseSpeed(const PlatMouseSpeed& speed) { g_speed = speed; }

// Example: thresholds 6 and 10, acceleration 2: delta -12 doubles to -24, then -48.
int Plat_AccelerateMouse(int delta) {
    const int size = std::abs(delta);
    if (g_speed.acceleration >= 1 && size > g_speed.threshold1) {
        delta *= 2;
        if (g_speed.acceleration >= 2 && size > g_speed.threshold2) delta *= 2;
    }
    return delta;
}

void Plat_ResetMouseSpeed() { g_speed = PlatMouseSpeed{}; }
