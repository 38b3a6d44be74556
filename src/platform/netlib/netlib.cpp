// The door's table, filled with the library's own calls.
#include "platform/netlib/netlib.h"

#include "platform/netlib/dp.h"

namespace {

// Builds a fresh table by value: c{} starts every entry null, so an entry added to NetLibCalls but
// not assigned here stays null and crashes its first caller.
NetLibCalls LibraryCalls() {
    NetLibCalls c{};
    c.enumTransports = dpEnumTransports;
    c.enumPorts = dpEnumPorts;
    c.create = dpCreate;
    c.destroy = dpDestroy;
    c.getCurrentTransportInfo = dpGetCurrentTransportInfo;
    c.enumSessions = dpEnumSessions;
    c.open = dpOpen;
    c.getCaps = dpGetCaps;
    c.getSessionDesc = dpGetSessionDesc;
    c.setSessionDesc = dpSetSessionDesc;
    c.enableNewPlayers = dpEnableNewPlayers;
    c.close = dpClose;
    c.openFailure = dpOpenFailure;
    c.createPlayer = dpCreatePlayer;
    c.enumPlayers = dpEnumPlayers;
    c.enumPlayersEx = dpEnumPlayersEx;
    c.numPlayers = dpNumPlayers;
    c.getPlayerName = dpGetPlayerName;
    c.getPlayerBlob = dpGetPlayerBlob;
    c.setPlayerBlob = dpSetPlayerBlob;
    c.getPlayerData = dpGetPlayerData;
    c.setPlayerData = dpSetPlayerData;
    c.destroyPlayer = dpDestroyPlayer;
    c.pingUser = dpPingUser;
    c.send = dpSend;
    c.receive = dpReceive;
    c.readyToFreeze = dpReadyToFreeze;
    c.markOutput = dpMarkOutput;
    c.readyToFreezeSince = dpReadyToFreezeSince;
    c.setLoading = dpSetLoading;
    c.livenessMs = dpLivenessMs;
    c.playerLoading = dpPlayerLoading;
    c.getStats = dpGetStats;
    c.setGameServer = dpSetGameServer;
    c.setGameServerEx = dpSetGameServerEx;
    c.enumServersEx = dpEnumServersEx;
    c.enumServers = dpEnumServers;
    c.serve = dpServe;
    c.validServerName = dpValidServerName;
    c.dax7 = _dax7;
    c.dax8 = _dax8;
    c.dax9 = _dax9;
    c.daoot = _daoot;
    c.parseFaults = dpParseFaults;
    c.setFaults = dpSetFaults;
    c.getCounters = dpGetCounters;
    c.localPort = dpLocalPort;
    c.localPlayer = dpLocalPlayer;
    c.setTraceHook = dpSetTraceHook;
    c.setRelayJudge = dpSetRelayJudge;
    c.pump = dpPump;
    c.injectDatagram = dpInjectDatagram;
    c.injectMessage = dpInjectMessage;
    return c;
}

}  // namespace

NetLibCalls& NetLib() {
    // A function-local static is built on the first call, so the table is filled before any use
    // whatever the order of static initialisation, and its initialisation is thread-safe since
    // C++11.
    static NetLibCalls calls = LibraryCalls();
    // Handing out a reference lets a test's assignment to one entry reach every later caller until
    // NetLib_Restore.
    return calls;
}

// Copies a whole freshly built table over the shared one, so every entry a test replaced goes back
// at once, not only some of them.
void NetLib_Restore() { NetLib() = LibraryCalls(); }
