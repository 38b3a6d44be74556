/*
 * Holds the one GameSettings value, which GameSettings_Reset returns to its defaults.
 */
#include "core/gamesettings.h"
#include "platform/statereset.h"

namespace {
GameSettings g_settings;
}  // namespace

GameSettings& Game_Settings() { return g_settings; }
void GameSettings_Reset() { g_settings = GameSettings{}; }
GV_STATE_RESET(State, GameSettings_Reset);
