/*
 * Keeps one shared AvoidanceSettings, returned by reference for changes and reset to defaults with
 * game state.
 */
#include "ai/avoidsettings.h"
#include "platform/statereset.h"

namespace {
AvoidanceSettings g_settings;
}  // namespace

AvoidanceSettings& Avoidance_Settings() { return g_settings; }
void Avoidance_ResetSettings() { g_settings = AvoidanceSettings{}; }
GV_STATE_RESET(State, Avoidance_ResetSettings);
