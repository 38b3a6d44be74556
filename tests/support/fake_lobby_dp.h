// A scripted stand-in for the session library under the lobby's poll: each test says which
// sessions and players a search reports and what each call answers, and decides when the
// callbacks run (at once, or held until RunPending, as the library runs them from a later call).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lobby/connectscreen.h"
#include "platform/netlib/netlib.h"

namespace fakedp {

using Desc = std::array<uint8_t, kDpDescSize>;

// A session description: a lobby room (flag 0x10) or a game, with key, players and attribute.
Desc Room(uint16_t key, int current, int max, bool automatic, const char* name = "room");
Desc Game(uint16_t key, int current, int max, uint8_t flags = kDpJoinable, const char* mission = "misn01");

struct Script {
    std::vector<Desc> sessions;                                  // what every search reports
    std::map<uint16_t, std::vector<DpPlayerRecord>> players;     // by session key
    int enumSessionsResult = kDpOk, openResult = kDpOk, createPlayerResult = kDpOk, enumPlayersResult = kDpOk;
    bool openSucceeds = true;       // the open callback gets a session (else null)
    uint16_t createdPlayer = 44;    // the id the creation callback gives
    std::string givenName;          // the name that player gets (empty: the one asked for)
    bool haveSession = false;       // dpGetSessionDesc answers with `session`
    Desc session{};                 // dpSetSessionDesc writes it (the session layer's too)
    bool deferred = true;           // callbacks wait for RunPending (else they run inside the call)
    bool receiveRunsPending = false;  // a receive runs the held callbacks first, as the library does
    // The connection set-up's drivers: what dpEnumTransports reports (our library's two by
    // default), each port-using driver's ports by path, and what dpCreate answers per path
    // (kDpOk when not named).
    std::vector<ConnectTransport> transports{{"dll\\wlan.dll", "TCP/IP LAN", true, 0},
                                             {"dll\\winet.dll", "Internet", true, 0}};
    std::map<std::string, std::vector<DpPort>> ports;
    std::map<std::string, int> createResult;
    // What a ping of each player is answered with: the round trip and the loss in percent (a
    // player not named here never answers).
    std::map<uint16_t, std::pair<uint32_t, uint32_t>> pingAnswers;
};
// A driver of the kind the library can report on other systems: "Modem" (ports of its own list),
// "Null Modem" or "IPX".
ConnectTransport Driver(const char* name);

// Installs the fake at the library's door for what the lobby asks of it (searches, rooms,
// players and the created player's name, pings, messages, servers, the description, and closing
// the session: counted, a real
// handle's close and its wait for what it sends still reach the library) and for what the
// staging room asks of a fake handle's session (sending, loading, new players, the wait before
// the game, blobs and player data: logged; a real handle's still reach the library);
// LobbyClient_Reset and Net_ResetHandlers put the library back.
void Install();
// Also fakes the transports the connection set-up screen opens: its drivers and ports, and
// dpCreate, dpClose and dpDestroy (a resume of "freeze.dat" and a real handle still reach the
// library). The game's own session opens real handles without it.
void InstallTransports();
Script& Current();
// A handle of the fake's own, for a session that has no real one (the staging room's tests).
DpHandle* Handle();
void RunPending();  // runs every held callback, in the order they were made
int PendingCount();

struct Calls {
    int enumSessions = 0, open = 0, createPlayer = 0, enumPlayers = 0, close = 0, setSessionDesc = 0;
    std::vector<Desc> opened;  // the descriptions given to NetLib().open(zeros for none)
    std::vector<std::string> namesAsked;  // every NetLib().createPlayer's name, in order
    std::vector<std::pair<uint16_t, uint16_t>> pings;  // every NetLib().pingUser: player, sequence
    // The connection set-up's transports: every NetLib().create(its path and parameter bytes), the
    // handles closed and destroyed, and the calls that named a handle after its dpDestroy.
    struct Created {
        std::string path;
        std::array<uint8_t, kDpParamSize> params{};
        DpHandle* handle = nullptr;
    };
    std::vector<Created> created;
    std::vector<DpHandle*> closed, destroyed;
    int usedAfterDestroy = 0;
    // What the game asked of a fake handle's session as the staging room launches, starts and
    // leaves, in order: "loading N", "desc" (a description written), "send XY" (a message by its
    // first two bytes), "enable N" (new players), "freeze" (the wait for what it sent), "close".
    std::vector<std::string> log;
    std::vector<std::vector<uint8_t>> sent;           // every message sent, whole
    int stateAtFreeze = -1;                           // the game's state as the wait began
    std::map<uint16_t, std::vector<uint8_t>> blobs;   // each player's blob as last written
    std::map<uint16_t, std::vector<uint8_t>> data;    // player data written, by key
};
Calls& Made();

DpPlayerRecord Player(uint16_t id, const char* name);

}  // namespace fakedp
