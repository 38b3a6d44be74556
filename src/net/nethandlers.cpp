#include "net/nethandlers.h"

#include "net/netplayers.h"
#include "platform/netlib/netlib.h"

namespace {

// The lobby and the shell sit above the network: their entries are stand-ins for a game without
// them (no staging room, no shell) until the network's installer fills them.
NetHandlers MakeHandlers() {
    NetHandlers h{};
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
