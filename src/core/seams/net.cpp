/*
 * Gives the multiplayer seam a table of defaults for a game on one machine: no network game, no
 * mode or weapon allowed, sends that go nowhere, no objects found and no player names. Seam_Net
 * hands out the table, and a registration under "NetSeam" lists it beside the other seams.
 */
#include "core/seams/net.h"

#include "core/debug.h"
#include "core/seams/core.h"
#include "core/game.h"
#include "core/seams/registry.h"

namespace {

bool NotNetworkGame() { return false; }

// The network layer fills the game's flags, the sends, the names and the respawn at start-up;
// until then (and in tests that install nothing) a game on one machine.
NetSeam MakeDefault() {
    NetSeam seam{};
    seam.isNetworkGame = NotNetworkGame;
    seam.isInternetGame = [] { return false; };
    seam.isDeathmatch = [] { return false; };
    seam.allowSniperWeapons = [] { return false; };
    seam.allowSplinterWeapon = [] { return false; };
    seam.allowBarracks = [] { return false; };
    seam.allowCommTowers = [] { return false; };
    seam.allowSplinterPowerups = [] { return false; };
    seam.signalGameStart = [] {};
    seam.publishState = [](NetObject*) {};
    seam.forgetRemote = [](NetObject*) {};
    seam.identityGone = [](NetObject*) {};
    seam.sendObjectStates = [](const NetSendEntry*, int) {};
    // 64001 is the id the header gives for no player, the same value reportKill takes for no
    // killer.
    seam.localPlayerId = [] { return uint16_t{64001}; };
    seam.sendReliable = [](uint16_t, uint32_t, const uint8_t*, int) {};
    seam.maxMessageSize = [] { return 512; };
    seam.debugFlag = [] { return false; };
    // Passing the text through "%s" keeps any percent sign in it from being read as a format
    // directive.
    seam.debugLog = [](const char* text) { Debug_Printf("%s", text); };
    seam.queueOrdnance = [](const uint8_t*, int) { return 0; };
    seam.clearQueuedOrdnance = [] {};
    seam.registerObject = [](NetObject*) {};
    seam.findObject = [](uint32_t) -> NetObject* { return nullptr; };
    seam.roomForOwnObject = [](const char*, bool) { return true; };
    // Null means every received round counts as its sender's to launch.
    seam.launchRefusal = [](uint16_t, uint32_t, const DVector&) -> const char* { return nullptr; };
    seam.playerObjectBeside = [](uint16_t, const DVector&, const DVector&, float) { return true; };
    // 3 is the session's "no session" error, so a caller sees the send fail rather than succeed.
    seam.sendMessage = [](uint16_t, const uint8_t*, int) { return 3; };
    seam.refreshByteRate = [] {};
    seam.playerName = [](uint16_t) -> const char* { return nullptr; };
    seam.reportKill = [](uint16_t, uint16_t) {};
    seam.sendSniped = [](NetObject*, NetObject*) {};
    seam.forceObjectUpdate = [] {};
    seam.sendRemoved = [](NetObject*) {};
    seam.nameTagsInvalidate = [] {};
    return seam;
}

}  // namespace

NetSeam& Seam_Net() { return SeamTableInstance<NetSeam, MakeDefault>(); }

namespace {
const SeamRegistration<NetSeam, MakeDefault> kRegistration("NetSeam");
}  // namespace
