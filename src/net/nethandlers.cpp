#include "net/nethandlers.h"

#include "core/game.h"
#include "net/nametags.h"
#include "net/netchat.h"
#include "net/netclock.h"
#include "net/netkills.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"

namespace {

NetHandlers MakeHandlers() {
    NetHandlers h{};
    h.sessionState = Net_GetSessionState;
    h.setSessionState = Net_SetSessionState;
    h.rewriteDescription = Net_RewriteDescription;
    h.missionRunning = [] { return Game_Globals().missionRunning; };

    h.hasPlayer = [](uint16_t id) { return Net_FindPlayer(id) != nullptr; };
    h.addPlayer = [](uint16_t id, const char* name) { Net_AddPlayer(id, name); };
    h.removePlayer = Net_RemovePlayer;
    h.playerName = Net_GetPlayerName;
    h.lowestPlayerId = Net_LowestPlayerId;
    h.playerPacket = [](uint16_t sender, const uint8_t*, int) { Net_OnPlayerPacket(sender); };
    h.spawnMessage = Net_SpawnMessage;

    h.objectUpdate = NetObject_OnMessage;
    h.objectRecord = NetObject_OnPlayerData;
    h.claimObjects = NetObject_ClaimPlayerObjects;
    h.setObjectSession = NetObject_SetSession;

    h.pingMessage = Net_PingMessage;
    h.bandwidthToMinimum = Net_BandwidthToMinimum;

    h.chatMessage = Chat_Message;
    h.chatLine = [](const char* text) { Chat_AddLine(0, text); };

    h.scoreMessage = NetStats_Message;
    // A joiner takes records only of the session's players: a leaver's would be dropped there.
    h.sendScoresTo = [](uint16_t player) {
        NetStats_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), player, 0, true);
    };
    h.recordKill = Net_RecordKill;
    h.countPK = Net_CountLocalKill;
    h.lifeUsed = Net_PublishLives;
    h.sendKillMessage = Net_SendKillMessage;

    // The lobby and the shell sit above this room: their entries are stand-ins for a game
    // without them (no staging room, no shell) until the network's installer fills them.
    h.lobbyMessage = [](uint16_t, const uint8_t*, int) {};
    h.lobbyValue = [] { return uint32_t{0}; };
    h.lobbyRoomActive = [] { return false; };
    h.isMuted = [](uint16_t) { return false; };
    h.mute = [](uint16_t) {};
    h.unmute = [](uint16_t) {};
    h.lobbyTakeKept = [](uint16_t*, uint16_t*, void*, uint32_t*) { return false; };
    h.lobbyForgetKept = [] {};
    h.lobbyKick = nullptr;
    h.lobbyAutoKick = nullptr;
    h.lobbyClose = nullptr;
    h.lobbyChat = nullptr;
    h.lobbyWhisper = nullptr;

    h.nameTagsInvalidate = NameTags_Invalidate;

    h.runInGameMenu = [] { return 0; };
    h.shellActive = [] { return false; };
    return h;
}

NetHandlers g_handlers = MakeHandlers();

}  // namespace

NetHandlers& Net_Handlers() { return g_handlers; }

void Net_ResetHandlers() {
    Net_ResetPlayers();
    g_handlers = MakeHandlers();
    NetLib_Restore();
}

