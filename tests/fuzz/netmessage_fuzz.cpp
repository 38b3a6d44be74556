// Messages from other machines and the library's notices, of any length and any bytes, go
// through the dispatch of a session of two stub players (40 "A" and the local 44 "B"), in play.
// The first byte picks the sender (0 the library, 1 player 40, 2 the local player, 3 a sender
// without a record); the rest is the message, in a block of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_scratch.h"
#include "platform/paths.h"
#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/game.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netplayers.h"
#include "lobby/netinstall.h"
#include "net/netprotocol.h"
#include "platform/system.h"
#include "weapons/weaponsinstall.h"

namespace {

bool Ready() {
    static bool ready = false;
    if (ready) return true;
    Plat_Init(BackendKind::Headless);
    // What the game writes on the way (the file cache's log of missing names) goes to a scratch
    // folder under $TMPDIR, not into the working folder.
    Plat_SetProfileDir(FuzzScratchDir("netmessage"));
    Debug_SetOutputMode(kDebugOutNone);
    GameObject_PoolInit();
    TeamRecord_CreateAll();
    TerrainBounds.minXm = TerrainBounds.minZm = -1000.0f;
    TerrainBounds.maxXm = TerrainBounds.maxZm = 1000.0f;
    GameObject_CreateGrid();
    Weapons_InstallSeam();
    Clock_SetTime(1.0f);
    ready = true;
    return true;
}

// A fresh session of two for each input: records, flags and the game-over state as at the start.
void FreshSession() {
    Net_Reset();
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    Net_Handlers().runInGameMenu = [] { return 5; };
    Net_SetLocalPlayerId(44);
    Game_Globals().missionRunning = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096 || !Ready()) return 0;
    FreshSession();
    static const uint16_t kSenders[4] = {0, 40, 44, 52};
    const uint16_t sender = kSenders[data[0] & 3];
    const size_t length = size - 1;
    auto block = std::make_unique<uint8_t[]>(length ? length : 1);
    if (length) std::memcpy(block.get(), data + 1, length);
    const NetDispatchResult result = Net_Dispatch(sender, block.get(), static_cast<int>(length));
    if (result != kNetGoOn && result != kNetPollReturn0 && result != kNetPollReturn1) __builtin_trap();
    // Only the library's notices change who is known here.
    if (sender != 0 && !Net_FindPlayer(44)) __builtin_trap();
    return 0;
}
