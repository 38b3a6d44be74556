/*
 * Holds the game globals in a function-local static, reads the single-player pause, and derives
 * map ids from file names.
 */
#include "core/game.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/playerdef.h"
#include "core/seams/net.h"
#include "platform/statereset.h"

GameGlobals& Game_Globals() {
    static GameGlobals globals;
    return globals;
}

bool Game_IsPaused() {
    // A network game never counts as paused, whatever the flag says.
    if (Seam_Net().isNetworkGame()) return false;
    return (Bytes_U32(PlayerDef_Record() + kPlayerDefFlags) & 1u) != 0;
}

void Game_MapIdOf(const char* fileName, char* out) {
    std::memset(out, 0, 9);
    const std::string name = fileName ? fileName : "";
    // With no '.', find gives npos and min makes the whole name the stem: "island.map" gives
    // "island", and a 9-character stem gives an empty id.
    const size_t stem = std::min(name.find('.'), name.size());
    if (stem <= 8) std::memcpy(out, name.data(), stem);
}

void Game_GetMapId(char* out) { Game_MapIdOf(CmdLine_Globals().mapName.c_str(), out); }

namespace {
// The frame-rate key turns the counter on for the rest of the process.
void FpsCounterStart() { Game_Globals().fps = FpsCounter{}; }
}  // namespace
GV_STATE_RESET(State, FpsCounterStart);
