#include "net/nethandlers.h"

#include <map>
#include <string>

#include "core/game.h"
#include "net/netwire.h"
#include "platform/net.h"
#include "shell/shelldriver.h"

namespace {

// PENDING(12.106) the player records: a plain list of ids and names kept from "d1" and "d2".
std::map<uint16_t, std::string> g_players;

void Nothing() {}
void IgnoreMessage(uint16_t, const uint8_t*, int) {}

NetHandlers MakeHandlers() {
    NetHandlers h{};
    h.sessionState = [] { return 6; };             // PENDING(12.101)
    h.setSessionState = [](int) {};                // PENDING(12.101)
    h.rewriteDescription = Nothing;                // PENDING(12.101)
    h.missionRunning = [] { return Game_Globals().missionRunning; };

    h.hasPlayer = [](uint16_t id) { return g_players.count(id) != 0; };  // PENDING(12.106)
    h.addPlayer = [](uint16_t id, const char* name) { g_players[id] = name ? name : ""; };
    h.removePlayer = [](uint16_t id) { g_players.erase(id); };
    h.playerName = [](uint16_t id) -> const char* {
        const auto it = g_players.find(id);
        return it == g_players.end() ? nullptr : it->second.c_str();
    };
    h.lowestPlayerId = [] { return g_players.empty() ? kNetNoPlayer : g_players.begin()->first; };
    h.playerPacket = IgnoreMessage;                // PENDING(12.106)
    h.spawnMessage = IgnoreMessage;                // PENDING(12.106)

    h.objectUpdate = IgnoreMessage;                // PENDING(12.103)
    h.objectRecord = [](uint16_t, uint16_t, const uint8_t*, int) {};  // PENDING(12.103)
    h.claimObjects = [](uint16_t) {};              // PENDING(12.103)
    h.setObjectSession = [](DpHandle*) {};         // PENDING(12.103)

    h.pingMessage = IgnoreMessage;                 // PENDING(12.105)
    h.bandwidthToMinimum = Nothing;                // PENDING(12.105)

    h.chatMessage = IgnoreMessage;                 // PENDING(12.108)
    h.chatLine = [](const char*) {};               // PENDING(12.108)

    h.scoreMessage = IgnoreMessage;                // PENDING(12.120)
    h.sendScoresTo = [](uint16_t) {};              // PENDING(12.120)
    h.recordKill = [](uint16_t, uint16_t) {};      // PENDING(12.106)
    h.countPK = Nothing;                           // PENDING(12.120)
    h.lifeUsed = Nothing;                          // PENDING(12.120)
    h.sendKillMessage = [](uint16_t, uint16_t, int, bool) {};  // PENDING(12.120)

    h.lobbyMessage = IgnoreMessage;                // PENDING(12.140)
    h.lobbyValue = [] { return uint32_t{0}; };     // PENDING(12.140)
    h.lobbyKick = nullptr;
    h.lobbyAutoKick = nullptr;
    h.lobbyClose = nullptr;
    h.lobbyChat = nullptr;

    h.nameTagsInvalidate = Nothing;                // PENDING(9.145)

    h.runInGameMenu = Shell_RunInGameMenu;
    h.shellActive = [] { return Shell_RunningCount() > 0; };
    return h;
}

NetHandlers g_handlers = MakeHandlers();

// The session library's player data, kicks and freezing, behind one table that tests may fill
// with fakes (a null handle reaches the library as "no session").
NetLibCalls MakeLibCalls() {
    NetLibCalls c{};
    c.readyToFreeze = dpReadyToFreeze;
    c.destroyPlayer = dpDestroyPlayer;
    c.setPlayerData = [](DpHandle* h, uint16_t player, uint16_t key, const void* data, uint32_t size) {
        return dpSetPlayerData(h, player, key, data, size, 0);
    };
    c.getPlayerData = [](DpHandle* h, uint16_t player, uint16_t key, void* data, uint32_t* size) {
        return dpGetPlayerData(h, player, key, data, size, 0);
    };
    return c;
}

NetLibCalls g_libCalls = MakeLibCalls();

}  // namespace

NetHandlers& Net_Handlers() { return g_handlers; }

void Net_ResetHandlers() {
    g_players.clear();
    g_handlers = MakeHandlers();
    g_libCalls = MakeLibCalls();
}

NetLibCalls& Net_LibCalls() { return g_libCalls; }
