// The session library's shared state and survival: player data, kicks, a new master when the
// old one goes, liveness, full send queues, pings, statistics, resuming and the final standings.
// Handles in one process on loopback, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "platform/clock.h"
#include "platform/netlib/dp.h"
#include "platform/paths.h"

namespace {

using nettest::Node;

class NetLibShared : public nettest::NetFixture {
protected:
    DpFaults Faulty(uint32_t seed) {
        DpFaults f;
        f.loss = 10;
        f.dup = 10;
        f.reorder = 10;
        f.seed = seed;
        return f;
    }

    // A host and joiners with the given names; ids 40, 44, 48, ...
    std::vector<Node*> Session(const char* game, std::initializer_list<const char*> names, bool faults = false) {
        std::vector<Node*> out;
        uint32_t seed = 7;
        for (const char* name : names) {
            Node& n = Add();
            if (faults) dpSetFaults(n.handle, Faulty(seed++));
            if (out.empty()) Host(n, game, name);
            else EXPECT_EQ(Join(n, game, name), "open ok") << name;
            out.push_back(&n);
        }
        return out;
    }

    static std::string Get(Node& n, uint16_t id, uint16_t key) {
        char buffer[kDpMaxData];
        uint32_t size = sizeof buffer;
        if (dpGetPlayerData(n.handle, id, key, buffer, &size, 0) != kDpOk) return "<none>";
        return std::string(buffer, size);
    }
    static int Set(Node& n, uint16_t id, uint16_t key, const std::string& value) {
        return dpSetPlayerData(n.handle, id, key, value.data(), static_cast<uint32_t>(value.size()), 0);
    }
    static size_t IndexOf(const Node& n, const std::string& line) {
        for (size_t i = 0; i < n.log.size(); ++i)
            if (n.log[i] == line) return i;
        return n.log.size();
    }
};

TEST_F(NetLibShared, PlayerDataIsReadBackAtOnceReachesTheOthersAsD8AndALateJoinerHasItAll) {
    auto s = Session("data", {"A", "B", "C"}, true);
    Node &a = *s[0], &b = *s[1], &c = *s[2];

    // The writer reads its own write at once; the others hear "d8" with size, player, key, data.
    const std::string bitmap(256, '\x5A');
    ASSERT_EQ(Set(b, 44, 13, bitmap), kDpOk);
    EXPECT_EQ(Get(b, 44, 13), bitmap);
    ASSERT_TRUE(RunUntil([&] { return a.Heard("d8 44 13") && c.Heard("d8 44 13"); }));
    for (Node* n : {&a, &c}) {
        ASSERT_EQ(n->notices8.size(), 1u);
        EXPECT_EQ(n->notices8[0].size, 256u);
        EXPECT_EQ(std::string(n->notices8[0].data.begin(), n->notices8[0].data.end()), bitmap);
        EXPECT_EQ(Get(*n, 44, 13), bitmap);
    }
    EXPECT_FALSE(b.Heard("d8 44 13"));

    // Quick rewrites of one key end the same everywhere, and the writer never reads an older one.
    for (const char* v : {"one", "two", "three"}) {
        ASSERT_EQ(Set(b, 44, 15, v), kDpOk);
        EXPECT_EQ(Get(b, 44, 15), v);
    }
    ASSERT_EQ(Set(a, 40, 12, std::string(20, '\x01')), kDpOk);
    ASSERT_EQ(Set(c, 48, 19, std::string("\x02\0\0\0", 4)), kDpOk);
    ASSERT_TRUE(RunUntil([&] {
        EXPECT_EQ(Get(b, 44, 15), "three");
        return Get(a, 44, 15) == "three" && Get(c, 44, 15) == "three" && Get(b, 48, 19).size() == 4 &&
               Get(b, 40, 12).size() == 20 && Get(c, 40, 12).size() == 20 && Get(a, 48, 19).size() == 4;
    }));

    // A late joiner gets the whole store before it hears of the players.
    Node& d = Add();
    dpSetFaults(d.handle, Faulty(99));
    ASSERT_EQ(Join(d, "data", "D"), "open ok");
    ASSERT_TRUE(RunUntil([&] { return d.Heard("d1 48 C"); }));
    EXPECT_EQ(Get(d, 44, 13), bitmap);
    EXPECT_EQ(Get(d, 44, 15), "three");
    EXPECT_EQ(Get(d, 40, 12), std::string(20, '\x01'));
    EXPECT_EQ(Get(d, 48, 19), std::string("\x02\0\0\0", 4));
    EXPECT_LT(IndexOf(d, "d8 44 13"), IndexOf(d, "d1 40 A"));

    // Bad writes and reads: too big, an unknown player, a buffer too small (which learns the size).
    EXPECT_EQ(Set(a, 40, 20, std::string(kDpMaxData + 1, 'x')), kDpMessageTooBig);
    EXPECT_EQ(Set(a, 40, 20, std::string(kDpMaxData, 'x')), kDpOk);
    EXPECT_EQ(Set(a, 77, 20, "x"), kDpFailed);
    // Nobody writes another player's data: the call fails, and a member's raw write is refused by
    // the master (member 0 is B, 44, here writing C's lives).
    EXPECT_EQ(Set(b, 48, 19, "gone"), kDpFailed);
    EXPECT_EQ(Set(a, 44, 19, "gone"), kDpFailed);
    DpCounters before, after;
    dpGetCounters(a.handle, &before);
    const uint8_t foreign[] = {16, 48, 0, 19, 0, 0, 0, 0, 0};
    dpInjectMessage(a.handle, 0, 0, foreign, sizeof foreign);
    dpGetCounters(a.handle, &after);
    EXPECT_EQ(after.droppedData, before.droppedData + 1);
    EXPECT_EQ(Get(a, 48, 19), std::string("\x02\0\0\0", 4));
    char small[8];
    uint32_t size = sizeof small;
    EXPECT_EQ(dpGetPlayerData(a.handle, 44, 13, small, &size, 0), kDpFailed);
    EXPECT_EQ(size, 256u);
    size = sizeof small;
    EXPECT_EQ(dpGetPlayerData(a.handle, 44, 999, small, &size, 0), kDpFailed);

    // A leaver's data goes with it.
    ASSERT_EQ(dpClose(c.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return a.Heard("d2 48 C") && d.Heard("d2 48 C") && b.Heard("d2 48 C"); }));
    for (Node* n : {&a, &b, &d}) EXPECT_EQ(Get(*n, 48, 19), "<none>");
}

TEST_F(NetLibShared, AKickedMemberHearsD2ForItselfAndOnlyTheHostKicks) {
    auto s = Session("kick", {"A", "B", "C"}, true);
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    EXPECT_EQ(dpDestroyPlayer(b.handle, 48), kDpFailed);  // not the host
    EXPECT_EQ(dpDestroyPlayer(a.handle, 77), kDpFailed);  // no such player
    ASSERT_EQ(dpDestroyPlayer(a.handle, 48), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return a.Heard("d2 48 C") && b.Heard("d2 48 C") && c.Heard("d2 48 C"); }));
    ASSERT_TRUE(RunUntil([&] { return c.lastResult == kDpSessionLost; }));
    EXPECT_FALSE(c.Heard("d9"));
    EXPECT_EQ(dpNumPlayers(a.handle), 2);
    EXPECT_EQ(dpNumPlayers(c.handle), 0);
    // The kicked handle stays usable: it finds the session again (one fewer in it).
    const auto found = Find(c, "kick");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[kDpDescCurrent], 2);

    // The master itself refuses joiners of a locked session and of a full one.
    // Only the host locks: a member's call fails, and its raw request is refused by the master.
    EXPECT_EQ(dpEnableNewPlayers(b.handle, 0), kDpFailed);
    const uint8_t lock[] = {13, 0};  // the enable request with 0
    DpCounters refused;
    dpGetCounters(a.handle, &refused);
    dpInjectMessage(a.handle, 0, 0, lock, sizeof lock);
    DpCounters after;
    dpGetCounters(a.handle, &after);
    EXPECT_EQ(after.droppedMessages, refused.droppedMessages + 1);
    EXPECT_EQ(Find(c, "kick")[kDpDescFlags] & kDpJoinable, kDpJoinable);
    ASSERT_EQ(dpEnableNewPlayers(a.handle, 0), kDpOk);
    ASSERT_TRUE(RunUntil([&] {
        uint8_t desc[kDpDescSize];
        uint32_t size = sizeof desc;
        return dpGetSessionDesc(a.handle, desc, &size) == kDpOk && !(desc[kDpDescFlags] & kDpJoinable);
    }));
    EXPECT_EQ(dpOpen(c.handle, found.data(), nettest::OnOpen, &c), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return c.Heard("open none"); }));
    ASSERT_EQ(dpEnableNewPlayers(a.handle, 1), kDpOk);
    uint8_t desc[kDpDescSize];
    uint32_t size = sizeof desc;
    ASSERT_EQ(dpGetSessionDesc(a.handle, desc, &size), kDpOk);
    desc[kDpDescLimit] = 2;
    ASSERT_EQ(dpSetSessionDesc(a.handle, desc, 0), kDpOk);
    const size_t refusals = c.Lines("open none").size();
    const size_t opened = c.Lines("open ok").size();
    EXPECT_EQ(dpOpen(c.handle, found.data(), nettest::OnOpen, &c), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return c.Lines("open none").size() > refusals; }));
    EXPECT_EQ(c.Lines("open ok").size(), opened);
    EXPECT_EQ(dpNumPlayers(a.handle), 2);
}

TEST_F(NetLibShared, WhenTheMasterClosesTheLowestIdTakesOverAndGoesOnCountingIds) {
    auto s = Session("succession", {"A", "B", "C"}, true);
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    ASSERT_EQ(Set(c, 48, 19, "life"), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return Get(b, 48, 19) == "life"; }));
    // C is busy while A leaves; B takes over and writes before C is back, and C gets that write
    // (and only that one) as "d8" when it rejoins.
    c.silent = true;
    ASSERT_EQ(dpClose(a.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 40 A"); }));
    EXPECT_FALSE(b.Heard("d7"));  // not before someone is back
    ASSERT_EQ(Set(b, 44, 30, "new"), kDpOk);
    c.silent = false;
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d7") && c.Heard("d2 40 A") && c.Heard("d8 44 30"); }));
    EXPECT_EQ(Get(c, 44, 30), "new");
    EXPECT_EQ(Get(c, 48, 19), "life");
    EXPECT_EQ(c.Lines("d8").size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return dpNumPlayers(c.handle) == 2 && b.log.size() > 0; }));
    EXPECT_FALSE(c.Heard("d7"));
    EXPECT_FALSE(b.Heard("d9"));
    EXPECT_FALSE(c.Heard("d9"));
    DpCaps caps;
    ASSERT_EQ(dpGetCaps(b.handle, &caps, 0), kDpOk);
    EXPECT_EQ(caps.flags & 1, 1u);

    // The session goes on: messages, data, and a new joiner with the next id.
    Node& d = Add();
    ASSERT_EQ(Join(d, "succession", "D"), "open ok");
    EXPECT_EQ(d.id, 52);
    ASSERT_TRUE(RunUntil([&] { return d.Heard("d1 48 C") && c.Heard("d1 52 D"); }));
    EXPECT_EQ(Get(d, 48, 19), "life");
    const char hello[] = "hi";
    ASSERT_EQ(dpSend(c.handle, 48, 0, 1, hello, 2), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("msg 48 2") && d.Heard("msg 48 2"); }));
    // The handle that closed is free to enumerate and open again.
    EXPECT_FALSE(Find(a, "succession").empty());
}

std::vector<std::string> g_trace;
void KeepTrace(const char* line) { g_trace.emplace_back(line); }

// Four machines of a LAN, each copy bound to an address of its own (127.0.0.2 .. 127.0.0.5) and
// searching the others': the host crashes, every survivor finds the new master at that machine's
// own address (none through the loopback of another), the game goes on and a newcomer joins it.
// A kicked machine is kept out for the rest of the game: each join it asks is refused with one
// line (and it hears why), by the host that kicked it and, once that host has gone, by the member
// that masters the game after it; any other machine still joins.
TEST_F(NetLibShared, AKickedMachineIsRefusedForTheRestOfTheGameByEveryMasterItHas) {
    auto s = Session("kickout", {"A", "B", "C"});
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    g_trace.clear();
    dpSetTraceHook(KeepTrace);
    ASSERT_EQ(dpDestroyPlayer(a.handle, 48), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return c.lastResult == kDpSessionLost && b.Heard("d2 48 C"); }));
    // The member keeps the kicked machine's address, with one line (its joins go to the master).
    const std::string kept = ":" + std::to_string(dpLocalPort(c.handle)) +
                             " was kicked out of this game: its joins are refused here too, should this machine master it\n";
    ASSERT_EQ(std::count_if(g_trace.begin(), g_trace.end(), [&](const std::string& l) { return l.find(kept) != std::string::npos; }), 1)
        << ::testing::PrintToString(g_trace);
    g_trace.clear();
    const std::string line = "refused: that machine was kicked out of this game";
    auto refusals = [&] {
        return std::count_if(g_trace.begin(), g_trace.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; });
    };
    EXPECT_EQ(Join(c, "kickout", "C"), "open none");
    EXPECT_EQ(NetLib().openFailure(c.handle), kDpKickedOut);
    EXPECT_EQ(refusals(), 1);
    // Under another name, a second later: the same.
    Plat_AdvanceVirtualClock(1000);
    EXPECT_EQ(Join(c, "kickout", "Z"), "open none");
    EXPECT_EQ(refusals(), 2);
    Node& d = Add();
    EXPECT_EQ(Join(d, "kickout", "D"), "open ok");
    // The host goes; B masters the game now, and keeps the kicked machine out too.
    ASSERT_EQ(dpClose(a.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d7") && d.Heard("d2 40 A"); }, 40000, 50));
    EXPECT_EQ(Join(c, "kickout", "C"), "open none");
    EXPECT_EQ(NetLib().openFailure(c.handle), kDpKickedOut);
    EXPECT_EQ(refusals(), 3);
    dpSetTraceHook(nullptr);
    EXPECT_EQ(dpNumPlayers(b.handle), 2);
    // Another game takes the kicked machine in.
    Node& e = Add();
    Host(e, "kickout2", "E");
    EXPECT_EQ(Join(c, "kickout2", "C"), "open ok");
}

TEST_F(NetLibShared, OnDistinctMachinesTheNewMasterIsReachedAtItsOwnAddressAndANewcomerJoinsIt) {
    setenv("GRAVENHOLT_NET_PEERS", "127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5", 1);
    std::vector<Node*> s;
    for (int k = 0; k < 3; ++k) {
        setenv("GRAVENHOLT_NET_ADDRESS", ("127.0.0." + std::to_string(2 + k)).c_str(), 1);
        Node& n = Add();
        if (k == 0) Host(n, "lan", "A");
        else ASSERT_EQ(Join(n, "lan", k == 1 ? "B" : "C"), "open ok");
        s.push_back(&n);
    }
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d1 48 C") && c.Heard("d1 44 B"); }));
    const int portB = dpLocalPort(b.handle);
    g_trace.clear();
    dpSetTraceHook(KeepTrace);
    a.silent = true;  // the host's machine stops: no leave, no answer
    const bool elected = RunUntil([&] { return b.Heard("d7") && c.Heard("d2 40 A"); }, 40000, 50);
    dpSetTraceHook(nullptr);
    ASSERT_TRUE(elected);
    const std::string rejoin = "net: rejoining player 44, the new master, at 127.0.0.3:" + std::to_string(portB) + "\n";
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), rejoin), g_trace.end()) << rejoin;
    for (const std::string& line : g_trace) EXPECT_EQ(line.find("at 127.0.0.1:"), std::string::npos) << line;
    EXPECT_FALSE(c.Heard("d9"));
    ASSERT_TRUE(RunUntil([&] { return dpNumPlayers(c.handle) == 2; }));

    setenv("GRAVENHOLT_NET_ADDRESS", "127.0.0.5", 1);
    Node& d = Add();
    ASSERT_EQ(Join(d, "lan", "D"), "open ok");
    EXPECT_EQ(d.id, 52);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d1 52 D") && c.Heard("d1 52 D") && d.Heard("d1 48 C"); }));
    ASSERT_EQ(dpSend(c.handle, 48, 52, 1, "PChello", 7), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return d.Heard("msg 48 7"); }));
}

// On machines of their own, a kicked machine stays out whole: a copy it starts again, from a new
// port of the same address, is refused with one line, by the host that kicked it and by the
// member that masters the game after it; a machine at another address still joins.
TEST_F(NetLibShared, AKickedMachineOfItsOwnStaysOutFromEveryPort) {
    setenv("GRAVENHOLT_NET_PEERS", "127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5", 1);
    auto at = [&](const char* address) -> Node& {
        setenv("GRAVENHOLT_NET_ADDRESS", address, 1);
        return Add();
    };
    Node& a = at("127.0.0.2");
    Host(a, "lankick", "A");
    Node& b = at("127.0.0.3");
    ASSERT_EQ(Join(b, "lankick", "B"), "open ok");
    Node& c = at("127.0.0.4");
    ASSERT_EQ(Join(c, "lankick", "C"), "open ok");
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d1 48 C"); }));
    g_trace.clear();
    dpSetTraceHook(KeepTrace);
    ASSERT_EQ(dpDestroyPlayer(a.handle, 48), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return c.lastResult == kDpSessionLost && b.Heard("d2 48 C"); }));
    const std::string kept = "net: 127.0.0.4 (every port) was kicked out of this game";
    auto count = [&](const std::string& fragment) {
        return std::count_if(g_trace.begin(), g_trace.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
    };
    EXPECT_EQ(count(kept), 1) << ::testing::PrintToString(g_trace);
    const std::string line = "refused: that machine was kicked out of this game";
    // The kicked machine starts a new copy: another port, the same address.
    Node& again = at("127.0.0.4");
    ASSERT_NE(dpLocalPort(again.handle), dpLocalPort(c.handle));
    EXPECT_EQ(Join(again, "lankick", "C2"), "open none");
    EXPECT_EQ(NetLib().openFailure(again.handle), kDpKickedOut);
    EXPECT_EQ(count(line), 1);
    Node& d = at("127.0.0.5");
    EXPECT_EQ(Join(d, "lankick", "D"), "open ok");
    // The host goes; B masters the game and keeps the machine out too.
    ASSERT_EQ(dpClose(a.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d7") && d.Heard("d2 40 A"); }, 40000, 50));
    Node& third = at("127.0.0.4");
    EXPECT_EQ(Join(third, "lankick", "C3"), "open none");
    EXPECT_EQ(NetLib().openFailure(third.handle), kDpKickedOut);
    EXPECT_EQ(count(line), 2);
    dpSetTraceHook(nullptr);
    EXPECT_EQ(dpNumPlayers(b.handle), 2);
    unsetenv("GRAVENHOLT_NET_ADDRESS");
    unsetenv("GRAVENHOLT_NET_PEERS");
}

TEST_F(NetLibShared, WhatTheNewMasterSendsBeforeAMemberIsBackReachesItWhenItRejoins) {
    auto s = Session("held", {"A", "B", "C"});
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    c.silent = true;  // still finding the new master while B speaks
    ASSERT_EQ(dpClose(a.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 40 A"); }));
    // Reliable messages to everyone and to C alone wait for C, in order; unreliable ones do not.
    ASSERT_EQ(dpSend(b.handle, 44, 0, 1, "PC1", 3), kDpOk);
    ASSERT_EQ(dpSend(b.handle, 44, 48, 1, "PC22", 4), kDpOk);
    ASSERT_EQ(dpSend(b.handle, 44, 0, 0, "PC333", 5), kDpOk);
    ASSERT_EQ(dpSend(b.handle, 44, 0, 1, "PC4444", 6), kDpOk);
    c.silent = false;
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d7") && c.Lines("msg 44").size() >= 3; }));
    ASSERT_EQ(dpSend(b.handle, 44, 48, 1, "PC55555", 7), kDpOk);  // once back, straight through
    ASSERT_TRUE(RunUntil([&] { return c.Heard("msg 44 7"); }));
    std::vector<std::string> got;
    for (const auto& m : c.Received("PC")) got.emplace_back(m.begin(), m.end());
    EXPECT_EQ(got, (std::vector<std::string>{"PC1", "PC22", "PC4444", "PC55555"}));
}

TEST_F(NetLibShared, MessagesHeldForAMemberThatNeverComesBackAreDroppedWithIt) {
    auto s = Session("heldgone", {"A", "B", "C", "D"});
    Node &a = *s[0], &b = *s[1], &c = *s[2], &d = *s[3];
    c.silent = true;
    d.silent = true;
    ASSERT_EQ(dpClose(a.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 40 A"); }));
    ASSERT_EQ(dpSend(b.handle, 44, 0, 1, "PCfor both", 10), kDpOk);
    ASSERT_EQ(dpSend(b.handle, 44, 52, 1, "PCfor D", 7), kDpOk);
    d.silent = false;  // D comes back; C never does
    ASSERT_TRUE(RunUntil([&] { return d.Heard("msg 44 10") && d.Heard("msg 44 7"); }));
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 48 C") && d.Heard("d2 48 C"); }, 30000, 50));
    // Sending to C now fails: it is gone, and nothing held for it is left to be sent.
    EXPECT_EQ(dpSend(b.handle, 44, 48, 1, "PCtoo late", 10), kDpFailed);
    ASSERT_EQ(dpSend(b.handle, 44, 0, 1, "PCafter", 7), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return d.Lines("msg 44 7").size() == 2; }));
    EXPECT_EQ(d.Received("PC").size(), 3u);
}

TEST_F(NetLibShared, ASilentMasterIsReplacedAfterTheLivenessTimeOut) {
    auto s = Session("silence", {"A", "B", "C"});
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    const uint32_t start = Plat_Milliseconds();
    a.silent = true;  // hangs: no leave, no answers
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 40 A") && c.Heard("d2 40 A"); }, 30000, 50));
    EXPECT_GE(Plat_Milliseconds() - start, kDpDefaultTimeoutMs);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d7"); }, 5000, 20));
    EXPECT_FALSE(c.Heard("d7"));
    EXPECT_FALSE(c.Heard("d9"));
    Node& d = Add();
    ASSERT_EQ(Join(d, "silence", "D"), "open ok");
    EXPECT_EQ(d.id, 52);
    ASSERT_TRUE(RunUntil([&] { return c.Heard("d1 52 D"); }));
}

// The master hangs while the others still play: a chat line to everyone, a kill's credit ("PK")
// to one player, a line of the next master's own and the credited player's own count written
// then would have gone down with it. Once the lowest survivor is master, each reaches every
// survivor it was meant for exactly once (what arrived before the silence is not repeated), and
// the count written stands.
TEST_F(NetLibShared, WhatIsSentWhileTheMasterIsSilentReachesEverySurvivorOnceThroughTheNextOne) {
    auto s = Session("fall", {"A", "B", "C", "D"});
    Node &a = *s[0], &b = *s[1], &c = *s[2], &d = *s[3];
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d1 52 D") && c.Heard("d1 52 D"); }));
    ASSERT_EQ(dpSend(c.handle, 48, 0, 1, "PCbefore", 8), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("msg 48 8") && d.Heard("msg 48 8"); }));
    a.silent = true;  // the host's machine stops: no leave, no answers
    ASSERT_EQ(dpSend(c.handle, 48, 0, 1, "PChello all", 11), kDpOk);
    ASSERT_EQ(dpSend(d.handle, 52, 48, 1, "PK0\0", 4), kDpOk);
    ASSERT_EQ(dpSend(b.handle, 44, 52, 1, "PCfrom B", 8), kDpOk);
    ASSERT_EQ(Set(c, 48, 15, "1"), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d7") && c.Heard("d2 40 A") && d.Heard("d2 40 A"); }, 40000, 50));
    // A line sent after, as a marker: what was sent again came before it.
    ASSERT_TRUE(RunUntil([&] { return dpNumPlayers(c.handle) == 3 && dpNumPlayers(d.handle) == 3; }));
    ASSERT_EQ(dpSend(c.handle, 48, 0, 1, "PCafter", 7), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("msg 48 7") && d.Heard("msg 48 7"); }));
    const auto texts = [](Node& n, const char* prefix) {
        std::vector<std::string> out;
        for (const auto& m : n.Received(prefix)) out.emplace_back(m.begin(), m.end());
        return out;
    };
    const std::vector<std::string> fromC{"PCbefore", "PChello all", "PCafter"};
    std::vector<std::string> atB, atD;
    for (const std::string& t : texts(b, "PC")) atB.push_back(t);
    for (const std::string& t : texts(d, "PC"))
        if (t != "PCfrom B") atD.push_back(t);
    EXPECT_EQ(atB, fromC);
    EXPECT_EQ(atD, fromC);
    const std::vector<std::string> allAtD = texts(d, "PC");
    EXPECT_EQ(std::count(allAtD.begin(), allAtD.end(), "PCfrom B"), 1);
    EXPECT_EQ(c.Received("PK").size(), 1u) << "the kill is credited once";
    EXPECT_EQ(Get(b, 48, 15), "1");
    EXPECT_EQ(Get(d, 48, 15), "1");
}

TEST_F(NetLibShared, WhenTheMasterLeavesAndTheOthersHangTheNewMasterPlaysOnAlone) {
    auto s = Session("alone", {"A", "B", "C"});
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    c.silent = true;
    ASSERT_EQ(dpClose(a.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 40 A"); }));
    EXPECT_FALSE(b.Heard("d7"));
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 48 C"); }, 30000, 50));
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d7"); }));
    EXPECT_FALSE(b.Heard("d9"));
    EXPECT_EQ(dpNumPlayers(b.handle), 1);
}

// The master leaves and a second machine leaves too at a moment its goodbye has no link to go
// by: the elected one while the last is still coming back to it, the last one on its way back to
// the elected, the elected one before the last has read the master's goodbye, or the one to be
// elected before the master's goodbye has reached it. Either way the one that stays was not cut
// off (both said goodbye): it keeps the session alone, at once rather than at the time-out.
TEST_F(NetLibShared, WhenTheMasterAndAnotherLeaveTogetherTheLastOneKeepsTheSessionAtOnce) {
    const struct {
        const char* what;
        const char* game;
        int busy;    // not pumped until the second goodbye: it reads the master's late (0: none)
        int deaf;    // hears nothing once the master leaves (0: none)
        int hears;   // reads the master's goodbye before the second one leaves
        int second;  // leaves second
        int stays;
    } cases[] = {
        {"the elected one leaves as the last comes back", "race-1", 1, 0, 2, 1, 2},
        {"the last one leaves on its way back", "race-2", 2, 0, 1, 2, 1},
        {"the elected one leaves before the last read the master's goodbye", "race-3", 2, 0, 1, 1, 2},
        {"the one to be elected leaves before the master's goodbye reached it", "race-4", 0, 1, 2, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = Session(c.game, {"A", "B", "C"});
        Node &a = *s[0], &hears = *s[size_t(c.hears)], &second = *s[size_t(c.second)], &stays = *s[size_t(c.stays)];
        if (c.busy) s[size_t(c.busy)]->silent = true;
        if (c.deaf) {
            DpFaults deaf;
            deaf.lossIn = 100;
            dpSetFaults(s[size_t(c.deaf)]->handle, deaf);
        }
        ASSERT_EQ(dpClose(a.handle), kDpOk);
        ASSERT_TRUE(RunUntil([&] { return hears.Heard("d2 40 A"); }));
        const uint32_t start = Plat_Milliseconds();
        const std::string gone = "d2 " + std::to_string(second.id) + (c.second == 1 ? " B" : " C");
        ASSERT_EQ(dpClose(second.handle), kDpOk);
        if (c.busy) s[size_t(c.busy)]->silent = false;
        ASSERT_TRUE(RunUntil([&] { return stays.Heard(gone) && stays.Heard("d7"); }, 30000, 50));
        EXPECT_LT(Plat_Milliseconds() - start, kDpDefaultTimeoutMs / 4) << "not at the time-out";
        EXPECT_FALSE(stays.Heard("d9"));
        EXPECT_EQ(dpNumPlayers(stays.handle), 1);
        EXPECT_TRUE(stays.Heard("d2 40 A"));
        ASSERT_EQ(dpClose(stays.handle), kDpOk);  // the next case's session is on its own
    }
}

// Rooms merging as many copies arrive: the master leaves, and a member leaves too while still on
// its way back to the one elected (no link to it yet, so its goodbye goes nowhere), then joins the
// session again. The new master knows it by its address: its old player goes at once, so it is
// listed once, under its own name, instead of beside its old self until the time-out.
TEST_F(NetLibShared, AMemberThatLeftOnItsWayBackAndJoinsAgainIsListedOnceUnderItsName) {
    auto s = Session("return", {"A", "B", "C"});
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    c.silent = true;  // busy: A's goodbye waits unread
    ASSERT_EQ(dpClose(a.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 40 A"); }));
    EXPECT_FALSE(b.Heard("d7"));  // C is expected back
    // C reads the goodbye, starts its way back to B, and closes before a link to B is up.
    ASSERT_EQ(dpClose(c.handle), kDpOk);
    c.silent = false;
    c.id = kDpNoPlayer;
    const uint32_t start = Plat_Milliseconds();
    ASSERT_EQ(Join(c, "return", "C"), "open ok");
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 48 C") && b.Heard("d1 52 C") && c.Heard("d1 44 B"); }));
    EXPECT_LT(Plat_Milliseconds() - start, kDpDefaultTimeoutMs / 2) << "not at the time-out";
    EXPECT_TRUE(b.Heard("d7")) << "B keeps the session";
    EXPECT_EQ(dpNumPlayers(b.handle), 2);
    EXPECT_EQ(dpNumPlayers(c.handle), 2);
    char name[kDpMaxName + 1] = {};
    ASSERT_EQ(dpGetPlayerName(b.handle, 52, name, sizeof name), kDpOk);
    EXPECT_STREQ(name, "C");
    EXPECT_FALSE(c.Heard("d9"));
    EXPECT_FALSE(b.Heard("d9"));
}

TEST_F(NetLibShared, AMemberCutOffFromEveryoneGetsD9Then12) {
    auto s = Session("cut", {"A", "B", "C"});
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    DpFaults cut;
    cut.loss = 100;
    cut.lossIn = 100;
    dpSetFaults(c.handle, cut);
    ASSERT_TRUE(RunUntil([&] { return a.Heard("d2 48 C") && b.Heard("d2 48 C"); }, 30000, 50));
    // From the moment C knows its master gone, nothing it sends is reported sent: not while it
    // looks for a new master, nor once it is cut off.
    int sentAfterLoss = 0, tries = 0;
    ASSERT_TRUE(RunUntil([&] {
        if (c.Heard("d2 40 A")) {
            ++tries;
            if (dpSend(c.handle, 48, 0, 1, "PCx", 3) == kDpOk) ++sentAfterLoss;
        }
        return c.Heard("d9");
    }, 60000, 50));
    EXPECT_GT(tries, 0);
    EXPECT_EQ(sentAfterLoss, 0);
    EXPECT_NE(dpSend(c.handle, 48, 0, 1, "PCx", 3), kDpOk);
    EXPECT_TRUE(c.Heard("d2 40 A"));
    EXPECT_FALSE(c.Heard("d7"));
    EXPECT_EQ(c.results, std::vector<int>{kDpSessionLost});
    EXPECT_FALSE(a.Heard("d7"));
    EXPECT_FALSE(b.Heard("d7"));
}

int g_pingSequence = -1, g_pingMs = -1, g_pingLoss = -1, g_pings = 0;
void OnPing(uint16_t sequence, uint32_t ms, uint32_t loss) {
    g_pingSequence = sequence;
    g_pingMs = static_cast<int>(ms);
    g_pingLoss = static_cast<int>(loss);
    ++g_pings;
}

TEST_F(NetLibShared, ASilentPeerFillsTheQueueHoldsTheFreezeAndLosesItsPings) {
    auto s = Session("queue", {"A", "B"});
    Node &a = *s[0], &b = *s[1];
    g_pings = 0;
    ASSERT_EQ(dpPingUser(b.handle, 40, 1, OnPing), kDpOk);
    EXPECT_EQ(g_pings, 0);  // answered in a later call
    ASSERT_TRUE(RunUntil([&] { return g_pings == 1; }));
    EXPECT_EQ(g_pingSequence, 1);
    EXPECT_LT(g_pingMs, 100);
    EXPECT_EQ(g_pingLoss, 0);
    EXPECT_EQ(dpReadyToFreeze(b.handle), kDpOk);

    uint32_t stats[kDpStatsWords];
    auto sentTotal = [&] {
        EXPECT_EQ(dpGetStats(b.handle, 5, stats, sizeof stats), kDpOk);
        return stats[4];
    };
    a.silent = true;
    const std::string block(1000, 'q');
    uint32_t last = sentTotal();
    int result = kDpOk, sent = 0;
    while (result == kDpOk && sent < 100) {
        result = dpSend(b.handle, 44, 40, 1, block.data(), 1000);
        if (result == kDpOk) ++sent;
        const uint32_t now = sentTotal();
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_EQ(result, kDpQueueFull);
    EXPECT_GE(sent, 32);
    EXPECT_LE(sent, 40);
    EXPECT_EQ(sentTotal(), last);  // the refused send counts nothing
    EXPECT_EQ(stats[3], static_cast<uint32_t>(sent));  // kind 5 word 3: reliable messages waiting
    EXPECT_EQ(dpReadyToFreeze(b.handle), kDpNotReady);

    // A ping of the silent peer is lost after 2 s.
    ASSERT_EQ(dpPingUser(b.handle, 40, 2, OnPing), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return g_pings == 2; }, 5000, 20));
    EXPECT_EQ(g_pingSequence, 2);
    EXPECT_EQ(g_pingMs, static_cast<int>(kDpPingLostMs));
    EXPECT_EQ(g_pingLoss, 50);

    // The peer wakes up: the queue drains, every message arrives once, the freeze may go on.
    a.silent = false;
    ASSERT_TRUE(RunUntil([&] { return dpReadyToFreeze(b.handle) == kDpOk; }));
    ASSERT_TRUE(RunUntil([&] { return a.Lines("msg 44").size() == static_cast<size_t>(sent); }));
    EXPECT_EQ(dpSend(b.handle, 44, 40, 1, block.data(), 1000), kDpOk);
    EXPECT_GE(sentTotal(), last + 1000);
    ASSERT_EQ(dpGetStats(a.handle, 1, stats, sizeof stats), kDpOk);  // received reliable
    EXPECT_EQ(stats[0], 1000u * sent);
    EXPECT_EQ(dpGetStats(a.handle, 8, stats, sizeof stats), kDpFailed);
}

TEST_F(NetLibShared, AMarkWaitsForTheOutputQueuedBeforeItOnlyLinkByLink) {
    auto s = Session("mark", {"A", "B", "C"});
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    ASSERT_TRUE(RunUntil([&] { return dpReadyToFreeze(a.handle) == kDpOk; }));
    const std::vector<uint8_t> launch = {'S', 'L'};

    // The master's word to all, marked: it holds while one member has not acknowledged it.
    c.silent = true;
    ASSERT_EQ(a.Send(0, launch), kDpOk);
    DpOutputMark mark;
    ASSERT_EQ(dpMarkOutput(a.handle, &mark), kDpOk);
    EXPECT_EQ(dpReadyToFreezeSince(a.handle, mark), kDpNotReady);
    EXPECT_FALSE(RunUntil([&] { return dpReadyToFreezeSince(a.handle, mark) == kDpOk; }, 1000));
    ASSERT_FALSE(b.Received("SL").empty());

    // The member answers once and goes quiet; what the master forwards to it from then on waits,
    // but not for the mark.
    c.silent = false;
    ASSERT_TRUE(RunUntil([&] { return !c.Received("SL").empty(); }));
    c.silent = true;
    ASSERT_EQ(b.Send(0, {'N', 'L'}), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return !a.Received("NL").empty(); }));
    EXPECT_TRUE(RunUntil([&] { return dpReadyToFreezeSince(a.handle, mark) == kDpOk; }));
    EXPECT_EQ(dpReadyToFreeze(a.handle), kDpNotReady);

    // A new mark takes the forwarded message in; a member gone no longer holds it.
    ASSERT_EQ(dpMarkOutput(a.handle, &mark), kDpOk);
    EXPECT_FALSE(RunUntil([&] { return dpReadyToFreezeSince(a.handle, mark) == kDpOk; }, 1000));
    ASSERT_EQ(dpClose(c.handle), kDpOk);
    c.silent = false;
    EXPECT_TRUE(RunUntil([&] { return dpReadyToFreezeSince(a.handle, mark) == kDpOk; }));

    EXPECT_EQ(dpMarkOutput(nullptr, &mark), kDpFailed);
    EXPECT_EQ(dpReadyToFreezeSince(nullptr, mark), kDpFailed);
}

TEST_F(NetLibShared, FreezeDatResumesTheLiveSessionOfThisProcessOnly) {
    DpHandle* resumed = nullptr;
    EXPECT_NE(dpCreate(&resumed, nullptr, nullptr, "freeze.dat"), kDpOk);
    EXPECT_EQ(resumed, nullptr);
    auto s = Session("frozen", {"A", "B"});
    EXPECT_NE(dpCreate(&resumed, nullptr, nullptr, "other.dat"), kDpOk);
    ASSERT_EQ(dpCreate(&resumed, nullptr, nullptr, "FREEZE.DAT"), kDpOk);
    EXPECT_EQ(dpLocalPlayer(resumed), 44);  // the newest handle in a session
    // The resumed holder lets go; the lobby's handle is untouched and still in the session.
    EXPECT_EQ(dpDestroy(resumed, 0), kDpOk);
    EXPECT_EQ(dpNumPlayers(s[1]->handle), 2);
    const char text[] = "still";
    EXPECT_EQ(dpSend(s[1]->handle, 44, 40, 1, text, 5), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return s[0]->Heard("msg 44 5"); }));
}

TEST_F(NetLibShared, FinalStandingsAreAppendedToTheResultLog) {
    const std::string dir = ::testing::TempDir() + "netresult-" + std::to_string(getpid());
    ASSERT_TRUE(Plat_CreateDirectories(dir));
    Plat_SetProfileDir(dir);
    std::remove((dir + "/netresult.log").c_str());
    Node& a = Add();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(_dax7(a.handle, 0), kDpOk);
        EXPECT_EQ(_dax8(a.handle, 40, 4358, 1), kDpOk);
        EXPECT_EQ(_dax8(a.handle, 44, 4355, -3), kDpOk);
        EXPECT_NE(_dax8(a.handle, 44, 4359, 0), kDpOk);
        EXPECT_EQ(_dax9(a.handle), kDpOk);
    }
    EXPECT_EQ(_daoot(a.handle), kDpOk);
    Plat_SetProfileDir("");
    std::ifstream in(dir + "/netresult.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "start\n40 4358 1\n44 4355 -3\nend\nstart\n40 4358 1\n44 4355 -3\nend\n");
}

}  // namespace

// A machine that said it leaves acknowledges nothing once its own output is out (its program
// ends): what is still unacknowledged for it does not hold up this machine's wait for its output
// (a closing game waits for its output for up to seconds, and every game of a run ends at once).
TEST_F(NetLibShared, OutputForAMachineThatSaidItLeavesIsNotWaitedFor) {
    auto s = Session("leaving", {"A", "B", "C"});
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    // What the host sends B and C next never arrives (it is sent again later).
    DpFaults lost;
    lost.loss = 100;
    ASSERT_EQ(dpSetFaults(a.handle, lost), kDpOk);
    ASSERT_EQ(dpSend(a.handle, 40, 44, 1, "PLate", 5), kDpOk);
    ASSERT_EQ(dpSend(a.handle, 40, 48, 1, "PLate", 5), kDpOk);
    ASSERT_EQ(dpSetFaults(a.handle, DpFaults{}), kDpOk);
    DpOutputMark mark;
    ASSERT_EQ(dpMarkOutput(a.handle, &mark), kDpOk);
    EXPECT_EQ(dpReadyToFreeze(a.handle), kDpNotReady);
    // B leaves and its program ends: it answers nothing more. C stays silent without leaving.
    ASSERT_EQ(dpClose(b.handle), kDpOk);
    b.silent = true;
    c.silent = true;
    ASSERT_TRUE(RunUntil([&] { return a.Heard("d2 44 B"); }));
    EXPECT_EQ(dpReadyToFreeze(a.handle), kDpNotReady) << "C is still in: its message is waited for";
    EXPECT_EQ(dpReadyToFreezeSince(a.handle, mark), kDpNotReady) << "C is still in: its message is waited for";
    // Once C has its message, nothing waits, whole output or since the mark: B's does not count.
    c.silent = false;
    EXPECT_TRUE(RunUntil([&] { return dpReadyToFreeze(a.handle) == kDpOk; }, 3000)) << "still waiting for B";
    EXPECT_EQ(dpReadyToFreezeSince(a.handle, mark), kDpOk) << "still waiting for B since the mark";
}

TEST_F(NetLibShared, CopiesLoadingTheLaunchedMissionAreWaitedForUntilEachSaysItIsDone) {
    setenv("GRAVENHOLT_NET_TIMEOUT_MS", "2000", 1);  // read as each handle is made
    auto s = Session("loading", {"A", "B", "C"});
    unsetenv("GRAVENHOLT_NET_TIMEOUT_MS");
    Node &a = *s[0], &b = *s[1], &c = *s[2];
    const uint32_t longerThanTheTimeOut = 2000 + 3000;
    auto anyoneGone = [&] { return !a.Lines("d2").empty() || !b.Lines("d2").empty() || !c.Lines("d2").empty(); };
    // The host launches (its notice out before it goes to its load, as the launch waits for its
    // reliable sends); every copy loads. B's load holds it at once, before its own notice is out;
    // so does the host's. C is done quickly and plays on.
    ASSERT_EQ(dpSetLoading(a.handle, 1), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return dpReadyToFreeze(a.handle) == kDpOk; }));
    ASSERT_EQ(dpSetLoading(b.handle, 1), kDpOk);
    ASSERT_EQ(dpSetLoading(c.handle, 1), kDpOk);
    a.silent = true;
    b.silent = true;
    ASSERT_EQ(dpSetLoading(c.handle, 0), kDpOk);
    EXPECT_FALSE(RunUntil(anyoneGone, longerThanTheTimeOut, 50)) << c.Transcript();
    // The host's load goes on answering, then ends: B, still loading as far as it knows, stays.
    a.silent = false;
    EXPECT_FALSE(RunUntil(anyoneGone, 500, 50)) << a.Transcript();
    ASSERT_EQ(dpSetLoading(a.handle, 0), kDpOk);
    EXPECT_FALSE(RunUntil(anyoneGone, longerThanTheTimeOut, 50)) << a.Transcript();
    // B's load ends; from then on its silence counts as usual, and it is gone within the time-out.
    b.silent = false;
    ASSERT_EQ(dpSetLoading(b.handle, 0), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return dpReadyToFreeze(b.handle) == kDpOk; }));
    EXPECT_FALSE(anyoneGone());
    b.silent = true;
    const uint32_t silentFrom = Plat_Milliseconds();
    EXPECT_TRUE(RunUntil([&] { return a.Heard("d2 44 B") && c.Heard("d2 44 B"); }, longerThanTheTimeOut, 50))
        << a.Transcript();
    EXPECT_LT(Plat_Milliseconds() - silentFrom, longerThanTheTimeOut);
    EXPECT_TRUE(c.Lines("d2 40").empty());  // the host stayed
}
