// The lobby server in one process with its clients, on loopback and the virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "platform/clock.h"
#include "platform/netlib/dp.h"

namespace {

using nettest::Node;

struct Search {
    std::vector<DpServerInfo> servers;
    bool ended = false;
};
void OnServer(void* context, const DpServerInfo* server) {
    auto* s = static_cast<Search*>(context);
    if (server) s->servers.push_back(*server);
    else s->ended = true;
}

struct Roster {
    std::vector<std::string> names;
    bool ended = false;
};
void OnRosterPlayer(void* context, const DpPlayerRecord* player) {
    auto* r = static_cast<Roster*>(context);
    if (player->id == kDpNoPlayer) r->ended = true;
    else r->names.push_back(std::to_string(player->id) + " " + player->name);
}

class NetServer : public nettest::NetFixture {
protected:
    Node& Server(const char* name) {
        Node& s = Add("dll\\winet.dll");
        std::string error;
        EXPECT_TRUE(dpServe(s.handle, name, &error)) << error;
        return s;
    }
    // A full search from n; what it found.
    Search Look(Node& n) {
        Search search;
        EXPECT_EQ(dpEnumServersEx(n.handle, 0, ProcessClassValue(), OnServer, &search), kDpOk);
        EXPECT_FALSE(search.ended);  // answers come in a later call
        EXPECT_TRUE(RunUntil([&] { return search.ended; }));
        return search;
    }
    static uint16_t ProcessClassValue() { return nettest::ProcessClass(); }

    // Joins the server's room from a fresh "Internet" handle with a player of that name.
    Node& Client(const char* server, const char* name) {
        Node& c = Add("dll\\winet.dll");
        const Search found = Look(c);
        EXPECT_EQ(dpSetGameServerEx(c.handle, server, ProcessClassValue()), kDpOk);
        EXPECT_EQ(dpOpen(c.handle, nullptr, nettest::OnOpen, &c), kDpOk);
        EXPECT_TRUE(RunUntil([&] { return c.Heard("open ok") || c.Heard("open none"); }));
        EXPECT_TRUE(c.Heard("open ok"));
        EXPECT_EQ(dpCreatePlayer(c.handle, nettest::OnPlayer, &c, name), kDpOk);
        EXPECT_TRUE(RunUntil([&] { return c.id != kDpNoPlayer; }));
        return c;
    }
};

TEST_F(NetServer, ClientsFindTheServerMeetInItsRoomAndSeeEachOthersGames) {
    Node& server = Server("Alpha");
    Node& x = Client("Alpha", "X");
    Node& y = Client("Alpha", "Y");
    ASSERT_TRUE(RunUntil([&] { return x.Heard("d1 44 Y") && y.Heard("d1 40 X"); }));

    // The search lists the server with its player count; the ping is the searcher's round trip.
    Node& z = Add("dll\\winet.dll");
    const Search search = Look(z);
    ASSERT_EQ(search.servers.size(), 1u);
    EXPECT_STREQ(search.servers[0].name, "Alpha");
    EXPECT_EQ(search.servers[0].players, 2);
    EXPECT_GE(search.servers[0].ping, 0);
    EXPECT_LT(search.servers[0].ping, 100);
    EXPECT_NE(dpSetGameServerEx(z.handle, "Nobody", 0), kDpOk);

    // The room: class "_", flags 0x10 and 0x08, not automatic; no client is its master.
    uint8_t room[kDpDescSize];
    uint32_t size = sizeof room;
    ASSERT_EQ(dpGetSessionDesc(x.handle, room, &size), kDpOk);
    EXPECT_EQ(room[0], '_');
    EXPECT_EQ(room[kDpDescFlags] & (kDpLobbyRoom | kDpServerRoom), kDpLobbyRoom | kDpServerRoom);
    EXPECT_EQ(room[79] & 2, 0);
    EXPECT_EQ(room[kDpDescCurrent], 2);
    // Its limit is what the server holds, not 0 (which a room list shows as a maximum of 0).
    EXPECT_EQ(room[kDpDescLimit] | room[kDpDescLimit + 1] << 8, 30);
    DpCaps caps;
    ASSERT_EQ(dpGetCaps(x.handle, &caps, 0), kDpOk);
    EXPECT_EQ(caps.flags & 1, 0u);
    // Clients may neither rewrite nor lock the server's room, and none of them is its host.
    uint8_t changed[kDpDescSize];
    std::memcpy(changed, room, sizeof changed);
    changed[0] = 'x';
    changed[kDpDescFlags] = 0;
    dpSetSessionDesc(x.handle, changed, 0);
    dpEnableNewPlayers(x.handle, 0);
    dpDestroyPlayer(x.handle, 44);
    RunUntil([] { return false; }, 200);
    size = sizeof room;
    ASSERT_EQ(dpGetSessionDesc(server.handle, room, &size), kDpOk);
    EXPECT_EQ(room[0], '_');
    EXPECT_EQ(room[kDpDescFlags], kDpLobbyRoom | kDpServerRoom | kDpJoinable);
    EXPECT_FALSE(y.Heard("d2 44 Y"));
    EXPECT_EQ(dpNumPlayers(server.handle), 2);

    const char chat[] = "PChi";
    ASSERT_EQ(dpSend(x.handle, 40, 0, 1, chat, sizeof chat), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return y.Heard("msg 40 5"); }));

    // Y leaves the room and hosts a game; the server tells the searchers of it, and its players
    // can be listed from outside; the game's traffic goes between the players.
    ASSERT_EQ(dpClose(y.handle), kDpOk);
    Host(y, "skirmish", "Y");
    ASSERT_TRUE(RunUntil([&] { return x.Heard("d2 44 Y"); }));
    Plat_AdvanceVirtualClock(1100);  // the game is announced once a second
    const auto game = Find(z, "skirmish");
    ASSERT_FALSE(game.empty());
    bool roomListed = false;
    for (const auto& s : z.sessions) roomListed |= (s[kDpDescFlags] & kDpServerRoom) != 0;
    EXPECT_TRUE(roomListed);
    // A searcher whose own port range holds nobody hears of the game from the server alone.
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(testports::ClaimBlock()).c_str(), 1);
    Node& far = Add("dll\\winet.dll");
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(nettest::ProcessPortBase()).c_str(), 1);
    ASSERT_EQ(dpSetGameServer(far.handle, ("127.0.0.1:" + std::to_string(dpLocalPort(server.handle))).c_str()), kDpOk);
    ASSERT_FALSE(Find(far, "skirmish").empty());
    ASSERT_EQ(far.sessions.size(), 2u);  // the room and the game

    Roster roster;
    ASSERT_EQ(dpEnumPlayersEx(z.handle, game.data(), OnRosterPlayer, &roster, 0), kDpOk);
    EXPECT_FALSE(roster.ended);
    ASSERT_TRUE(RunUntil([&] { return roster.ended; }));
    EXPECT_EQ(roster.names, std::vector<std::string>{"40 Y"});
    ASSERT_EQ(dpOpen(z.handle, game.data(), nettest::OnOpen, &z), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return z.Heard("open ok"); }));
    ASSERT_EQ(dpCreatePlayer(z.handle, nettest::OnPlayer, &z, "Z"), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return y.Heard("d1 44 Z"); }));

    // The host locks its game and opens it again: the server's list says so within a few
    // milliseconds each time, not at the host's next renewal up to a second later.
    ASSERT_EQ(dpEnableNewPlayers(y.handle, 0), kDpOk);
    RunUntil([] { return false; }, 20);
    auto listed = Find(far, "skirmish");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[kDpDescFlags] & kDpJoinable, 0);
    EXPECT_EQ(listed[kDpDescCurrent], 2);
    ASSERT_EQ(dpEnableNewPlayers(y.handle, 1), kDpOk);
    RunUntil([] { return false; }, 20);
    listed = Find(far, "skirmish");
    ASSERT_FALSE(listed.empty());
    EXPECT_NE(listed[kDpDescFlags] & kDpJoinable, 0);

    // The server falls silent: its room's clients get 16 within the liveness time-out.
    server.silent = true;
    const uint32_t start = Plat_Milliseconds();
    ASSERT_TRUE(RunUntil([&] { return x.lastResult == kDpServerLost; }, kDpDefaultTimeoutMs + 5000, 50));
    EXPECT_LE(Plat_Milliseconds() - start, kDpDefaultTimeoutMs + 2000);
    EXPECT_FALSE(x.Heard("d7"));
    EXPECT_FALSE(x.Heard("d9"));
    // The game between players goes on without the server.
    EXPECT_FALSE(y.Heard("d9"));
    EXPECT_EQ(dpNumPlayers(y.handle), 2);
}

// A host that closes its listed game leaves no open row behind: the server lists it closed to
// newcomers at once, until the listing lapses.
TEST_F(NetServer, AClosedGameIsListedClosedAtOnce) {
    Node& server = Server("Delta");
    Node& y = Client("Delta", "Y");
    ASSERT_EQ(dpClose(y.handle), kDpOk);
    Host(y, "duel", "Y");
    Plat_AdvanceVirtualClock(1100);  // announced once a second
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(testports::ClaimBlock()).c_str(), 1);
    Node& far = Add("dll\\winet.dll");
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(nettest::ProcessPortBase()).c_str(), 1);
    ASSERT_EQ(dpSetGameServer(far.handle, ("127.0.0.1:" + std::to_string(dpLocalPort(server.handle))).c_str()), kDpOk);
    auto listed = Find(far, "duel");
    ASSERT_FALSE(listed.empty());
    EXPECT_NE(listed[kDpDescFlags] & kDpJoinable, 0);
    ASSERT_EQ(dpClose(y.handle), kDpOk);
    RunUntil([] { return false; }, 20);
    listed = Find(far, "duel");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[kDpDescFlags] & kDpJoinable, 0);
}

std::vector<std::string> g_serverTrace;
void KeepServerTrace(const char* line) { g_serverTrace.emplace_back(line); }
long TraceHolding(const std::string& fragment) {
    return std::count_if(g_serverTrace.begin(), g_serverTrace.end(),
                         [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

// The server lists one game of a name at a time: a second whose name reads the same (case,
// blanks of any kind, a trailing " (N)") from another address is refused, with one line there
// each time it asks, and its host is told once that it is not listed; a searcher sees the first
// game alone. Another name is listed beside it, and the name is free once the first game's
// listing lapses.
TEST_F(NetServer, OneGameOfANameIsListedAtATimeAndASecondsHostIsTold) {
    Node& server = Server("Gamma");
    auto hostOn = [&](const char* game, const char* player) -> Node& {
        Node& n = Add("dll\\winet.dll");
        Look(n);
        EXPECT_EQ(dpSetGameServerEx(n.handle, "Gamma", ProcessClassValue()), kDpOk);
        Host(n, game, player);
        return n;
    };
    // A searcher whose own port range holds nobody: it hears of games from the server alone.
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(testports::ClaimBlock()).c_str(), 1);
    Node& far = Add("dll\\winet.dll");
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(nettest::ProcessPortBase()).c_str(), 1);
    ASSERT_EQ(dpSetGameServer(far.handle, ("127.0.0.1:" + std::to_string(dpLocalPort(server.handle))).c_str()), kDpOk);
    auto listed = [&] {
        Find(far, "");
        std::vector<std::string> names;
        for (const auto& d : far.sessions)
            if (!(d[kDpDescFlags] & kDpServerRoom)) names.emplace_back(reinterpret_cast<const char*>(d.data() + kDpDescName));
        std::sort(names.begin(), names.end());
        return names;
    };
    Node& first = hostOn("g4", "A");
    Plat_AdvanceVirtualClock(1100);
    ASSERT_EQ(listed(), std::vector<std::string>{"g4"});
    dpSetTraceHook(KeepServerTrace);
    for (const char* alike : {"g4", "G4", "g 4", "g\xC2\xA0" "4", "g4 (2)"}) {
        SCOPED_TRACE(alike);
        g_serverTrace.clear();
        Node& second = hostOn(alike, "B");
        RunUntil([] { return false; }, 2500, 50);  // listings are renewed once a second
        EXPECT_GE(TraceHolding("dropped: a game of that name is listed from another address"), 2);
        EXPECT_EQ(TraceHolding("net: the lobby server does not list the game"), 1);
        EXPECT_EQ(listed(), std::vector<std::string>{"g4"});
        ASSERT_EQ(dpClose(second.handle), kDpOk);
    }
    dpSetTraceHook(nullptr);
    hostOn("g5", "C");
    Plat_AdvanceVirtualClock(1100);
    EXPECT_EQ(listed(), (std::vector<std::string>{"g4", "g5"}));
    ASSERT_EQ(dpClose(first.handle), kDpOk);
    RunUntil([] { return false; }, 4000, 50);
    hostOn("G4", "D");
    Plat_AdvanceVirtualClock(1100);
    EXPECT_EQ(listed(), (std::vector<std::string>{"G4", "g5"}));
}

TEST_F(NetServer, NamesWithBlanksOrTooLongAreRefusedAndASearchCanBeStopped) {
    Node& s = Add("dll\\winet.dll");
    std::string error;
    for (const std::string& bad : {std::string(""), std::string("two words"), std::string(128, 'n'), std::string("tab\tname")}) {
        EXPECT_FALSE(dpServe(s.handle, bad.c_str(), &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(dpServe(s.handle, std::string(127, 'n').c_str(), &error));

    Node& c = Add("dll\\winet.dll");
    Search search;
    ASSERT_EQ(dpEnumServersEx(c.handle, 2000, 0, OnServer, &search), kDpOk);
    dpPump(s.handle);
    dpPump(c.handle);
    ASSERT_EQ(dpEnumServers(c.handle, 0, nullptr, nullptr), kDpOk);
    RunUntil([] { return false; }, 3000, 50);
    EXPECT_TRUE(search.servers.empty());
    EXPECT_FALSE(search.ended);
}

}  // namespace
