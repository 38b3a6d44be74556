// The session library: handles on loopback in one process, on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "platform/netlib/dp.h"

namespace {

using nettest::Node;
using nettest::OnOpen;
using nettest::OnPlayer;

class NetLib : public nettest::NetFixture {};
class NetTransport : public nettest::NetFixture {};

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::vector<std::string> Notices(const Node& n) {
    std::vector<std::string> out;
    for (const auto& l : n.log)
        if (l.rfind("d", 0) == 0 || l.rfind("id ", 0) == 0) out.push_back(l);
    return out;
}

TEST_F(NetLib, HostAndTwoJoinersGetIdsAndHearOfEachOtherInOrder) {
    Node& host = Add();
    Node& b = Add();
    Node& c = Add();

    // The open's answer never comes inside the call that asked for it.
    const auto desc = GameDesc("g1");
    ASSERT_EQ(dpOpen(host.handle, desc.data(), OnOpen, &host), kDpOk);
    EXPECT_TRUE(host.log.empty());
    Drain(host);
    EXPECT_EQ(host.log, std::vector<std::string>{"open ok"});
    EXPECT_NE(Word(host.desc + kDpDescKey), 0);
    EXPECT_TRUE(host.desc[kDpDescFlags] & kDpJoinable);
    ASSERT_EQ(dpCreatePlayer(host.handle, OnPlayer, &host, "A"), kDpOk);
    EXPECT_EQ(host.id, kDpNoPlayer);
    Drain(host);
    EXPECT_EQ(host.id, 40);

    // Enumeration lists the session with its current players.
    const auto seen = Find(b, "g1");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(Word(seen.data() + kDpDescCurrent), 1);
    EXPECT_EQ(Word(seen.data() + kDpDescKey), Word(host.desc + kDpDescKey));
    ASSERT_EQ(Join(b, "g1", "B"), "open ok");
    EXPECT_EQ(b.id, 44);
    EXPECT_EQ(Word(Find(c, "g1").data() + kDpDescCurrent), 2);
    ASSERT_EQ(Join(c, "g1", "C"), "open ok");
    EXPECT_EQ(c.id, 48);
    ASSERT_TRUE(RunUntil([&] { return host.Heard("d1 48 C") && b.Heard("d1 48 C"); }));

    // Each joiner hears its id, then of everyone present, then of later joiners.
    EXPECT_EQ(Notices(b), (std::vector<std::string>{"id 44", "d1 40 A", "d1 48 C"}));
    EXPECT_EQ(Notices(c), (std::vector<std::string>{"id 48", "d1 40 A", "d1 44 B"}));
    EXPECT_EQ(Notices(host), (std::vector<std::string>{"id 40", "d1 44 B", "d1 48 C"}));

    // Enumerating players inside the call: every player, own flag, then the end record.
    std::vector<std::pair<int, uint32_t>> players;
    auto collect = [](void* context, const DpPlayerRecord* p) {
        static_cast<std::vector<std::pair<int, uint32_t>>*>(context)->emplace_back(p->id, p->flags);
    };
    ASSERT_EQ(dpEnumPlayers(c.handle, nullptr, collect, &players, 1750), kDpOk);
    EXPECT_EQ(players, (std::vector<std::pair<int, uint32_t>>{{40, 0}, {44, 0}, {48, 1}, {kDpNoPlayer, 0}}));
    EXPECT_EQ(dpNumPlayers(b.handle), 3);
    char name[32];
    ASSERT_EQ(dpGetPlayerName(c.handle, 44, name, sizeof name), kDpOk);
    EXPECT_STREQ(name, "B");

    DpCaps caps;
    ASSERT_EQ(dpGetCaps(host.handle, &caps, 0), kDpOk);
    EXPECT_EQ(caps.flags & 1, 1u);
    EXPECT_EQ(caps.maxMessage, 1024u);
    ASSERT_EQ(dpGetCaps(b.handle, &caps, 0), kDpOk);
    EXPECT_EQ(caps.flags & 1, 0u);

    // A member leaving is "d2" for everyone else; when the master leaves, the one left goes on
    // as the master of the session.
    ASSERT_EQ(dpClose(c.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return host.Heard("d2 48 C") && b.Heard("d2 48 C"); }));
    EXPECT_EQ(dpNumPlayers(host.handle), 2);
    ASSERT_EQ(dpClose(host.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d7"); }));
    EXPECT_TRUE(b.Heard("d2 40 A"));
    EXPECT_FALSE(b.Heard("d9"));
    ASSERT_EQ(dpGetCaps(b.handle, &caps, 0), kDpOk);
    EXPECT_EQ(caps.flags & 1, 1u);
}

TEST_F(NetLib, LockedAndFullSessionsGiveTheNullOpenCallback) {
    Node& host = Add();
    Node& b = Add();
    Node& c = Add();
    Host(host, "small", "A", 2);
    ASSERT_EQ(Join(b, "small", "B"), "open ok");

    // Full: two of two.
    EXPECT_EQ(Join(c, "small", "C"), "open none");
    EXPECT_EQ(c.id, kDpNoPlayer);

    // Room again, but locked: the enumeration shows it, the open is refused.
    auto desc = GameDesc("small", 8);
    ASSERT_EQ(dpSetSessionDesc(host.handle, desc.data(), 0), kDpOk);
    ASSERT_EQ(dpEnableNewPlayers(host.handle, 0), kDpOk);
    const auto locked = Find(c, "small");
    ASSERT_FALSE(locked.empty());
    EXPECT_FALSE(locked[kDpDescFlags] & kDpJoinable);
    EXPECT_EQ(Join(c, "small", "C"), "open none");

    // A member may not unlock it; the host does, and the joiner gets in.
    EXPECT_EQ(dpEnableNewPlayers(b.handle, 1), kDpFailed);
    EXPECT_EQ(Join(c, "small", "C"), "open none");
    ASSERT_EQ(dpEnableNewPlayers(host.handle, 1), kDpOk);
    ASSERT_TRUE(RunUntil([&] {
        uint8_t d[kDpDescSize];
        uint32_t size = sizeof d;
        return dpGetSessionDesc(host.handle, d, &size) == kDpOk && (d[kDpDescFlags] & kDpJoinable);
    }));
    EXPECT_EQ(Join(c, "small", "C"), "open ok");
    EXPECT_EQ(c.id, 48);
}

TEST_F(NetLib, CallsOnAHandleOutsideASessionAnswerThroughTheirCallbacks) {
    Node& n = Add();
    // A player before any session: 64001, in the next receive.
    ASSERT_EQ(dpCreatePlayer(n.handle, OnPlayer, &n, "X"), kDpOk);
    EXPECT_TRUE(n.log.empty());
    Drain(n);
    EXPECT_EQ(n.log, std::vector<std::string>{"id 64001"});
    EXPECT_EQ(dpSend(n.handle, 40, 0, 1, "hi", 2), kDpFailed);
    EXPECT_EQ(dpNumPlayers(n.handle), 0);

    Host(n, "again", "X");
    EXPECT_EQ(n.id, 40);
    // A second open of an open handle fails through its callback.
    const auto desc = GameDesc("other");
    ASSERT_EQ(dpOpen(n.handle, desc.data(), OnOpen, &n), kDpOk);
    Drain(n);
    EXPECT_EQ(n.log.back(), "open none");

    // Closed, it refuses players but opens again.
    ASSERT_EQ(dpClose(n.handle), kDpOk);
    n.id = kDpNoPlayer;
    ASSERT_EQ(dpCreatePlayer(n.handle, OnPlayer, &n, "X"), kDpOk);
    Drain(n);
    EXPECT_EQ(n.log.back(), "id 64001");
    Host(n, "again", "X");
    EXPECT_EQ(n.id, 40);
}

TEST_F(NetLib, MessagesGoWhereTheySayAndLongOnesAreCutForSmallBuffers) {
    Node& host = Add();
    Node& b = Add();
    Node& c = Add();
    Host(host, "talk", "A");
    ASSERT_EQ(Join(b, "talk", "B"), "open ok");
    ASSERT_EQ(Join(c, "talk", "C"), "open ok");
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d1 48 C"); }));
    host.messages.clear();
    b.messages.clear();
    c.messages.clear();

    // To everyone but the sender; to one player; refused when too long or from someone else.
    ASSERT_EQ(dpSend(b.handle, 44, 0, 1, "PCall", 5), kDpOk);
    ASSERT_EQ(dpSend(b.handle, 44, 48, 1, "PCone", 5), kDpOk);
    std::vector<uint8_t> big(1025, 'x');
    EXPECT_EQ(dpSend(b.handle, 44, 0, 1, big.data(), 1025), kDpMessageTooBig);
    EXPECT_EQ(dpSend(b.handle, 40, 0, 1, "PCfake", 6), kDpFailed);
    EXPECT_EQ(dpSend(b.handle, 44, 52, 1, "PCnobody", 8), kDpFailed);
    ASSERT_TRUE(RunUntil([&] { return c.messages.size() == 2 && host.messages.size() == 1; }));
    EXPECT_EQ(std::string(c.messages[0].second.begin(), c.messages[0].second.end()), "PCall");
    EXPECT_EQ(std::string(c.messages[1].second.begin(), c.messages[1].second.end()), "PCone");
    EXPECT_EQ(c.messages[0].first, 44);
    EXPECT_EQ(std::string(host.messages[0].second.begin(), host.messages[0].second.end()), "PCall");
    EXPECT_TRUE(b.messages.empty());

    // A 300-byte buffer gets the first 300 bytes of a 1000-byte message; the next read is the
    // next message.
    std::vector<uint8_t> thousand(1000);
    for (size_t i = 0; i < thousand.size(); ++i) thousand[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(dpSend(host.handle, 40, 44, 1, thousand.data(), 1000), kDpOk);
    ASSERT_EQ(dpSend(host.handle, 40, 44, 1, "PCnext", 6), kDpOk);
    b.receiveSize = 300;
    ASSERT_TRUE(RunUntil([&] { return b.messages.size() == 2; }));
    EXPECT_EQ(b.messages[0].second, std::vector<uint8_t>(thousand.begin(), thousand.begin() + 300));
    EXPECT_EQ(std::string(b.messages[1].second.begin(), b.messages[1].second.end()), "PCnext");

    // Unreliable messages not read pile up only so far: the oldest go.
    b.messages.clear();
    for (uint16_t i = 0; i < 300; ++i) {
        uint8_t m[2] = {static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)};
        ASSERT_EQ(dpSend(host.handle, 40, 44, 0, m, 2), kDpOk);
        if (i % 10 == 9)
            for (int k = 0; k < 3; ++k) {
                dpPump(host.handle);
                dpPump(b.handle);
            }
    }
    Drain(b);
    ASSERT_EQ(b.messages.size(), 256u);
    EXPECT_EQ(Word(b.messages.front().second.data()), 300 - 256);
    EXPECT_EQ(Word(b.messages.back().second.data()), 299);
    DpCounters counters;
    dpGetCounters(b.handle, &counters);
    EXPECT_EQ(counters.unreliableOverflow, 44u);
}

// A frame asks a quiet library many questions within one millisecond; whatever another handle
// sends in that millisecond is still seen by the very next question, along every hop.
TEST_F(NetLib, QuestionsWithinOneMillisecondSeeWhatTheOthersSentInIt) {
    Node& host = Add();
    Node& b = Add();
    Node& c = Add();
    Host(host, "quick", "A");
    ASSERT_EQ(Join(b, "quick", "B"), "open ok");
    ASSERT_EQ(Join(c, "quick", "C"), "open ok");
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d1 48 C") && host.Heard("d1 48 C"); }));
    RunUntil([] { return false; }, 200);  // acknowledgements and keep-alives settle
    // From here the clock stands still. Every handle asks until it has nothing new.
    for (Node* n : {&host, &b, &c}) {
        Drain(*n);
        EXPECT_EQ(dpNumPlayers(n->handle), 3);
        Drain(*n);
    }
    host.messages.clear();
    c.messages.clear();

    // A member's message to the master: read by the master's next question.
    ASSERT_EQ(b.Send(host.id, {'x', '1'}, false), kDpOk);
    Drain(host);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].second, (std::vector<uint8_t>{'x', '1'}));

    // A member's message to another member crosses the master: the master's question routes it
    // and the other member's next question reads it, both within the millisecond.
    ASSERT_EQ(b.Send(c.id, {'x', '2'}), kDpOk);
    Drain(c);
    EXPECT_TRUE(c.messages.empty()) << "the master has not been asked anything yet";
    EXPECT_EQ(dpNumPlayers(host.handle), 3);
    Drain(c);
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_EQ(c.messages[0].second, (std::vector<uint8_t>{'x', '2'}));

    // Player data written by a member: the master's store and then the third machine's.
    ASSERT_EQ(b.SetData(600, {7, 8, 9}), kDpOk);
    Drain(b);  // the write leaves with the writer's next call
    uint8_t value[8] = {};
    uint32_t size = sizeof value;
    ASSERT_EQ(dpGetPlayerData(host.handle, b.id, 600, value, &size, 0), kDpOk);
    EXPECT_EQ(size, 3u);
    size = sizeof value;
    ASSERT_EQ(dpGetPlayerData(c.handle, b.id, 600, value, &size, 0), kDpOk);
    EXPECT_EQ(std::vector<uint8_t>(value, value + size), (std::vector<uint8_t>{7, 8, 9}));

    // A member that leaves: the master's count and the last member's drop at once.
    ASSERT_EQ(dpClose(b.handle), kDpOk);
    EXPECT_EQ(dpNumPlayers(host.handle), 2);
    EXPECT_EQ(dpNumPlayers(c.handle), 2);
}

TEST_F(NetLib, DescriptionAndBlobsGoThroughTheMaster) {
    Node& host = Add();
    Node& b = Add();
    Node& c = Add();
    Host(host, "desc", "A");
    ASSERT_EQ(Join(b, "desc", "B"), "open ok");
    ASSERT_EQ(Join(c, "desc", "C"), "open ok");

    // The game's bytes are rewritten; the library's own bytes stay the master's.
    uint8_t d[kDpDescSize];
    uint32_t size = sizeof d;
    ASSERT_EQ(dpGetSessionDesc(b.handle, d, &size), kDpOk);
    const uint16_t key = Word(d + kDpDescKey);
    std::strcpy(reinterpret_cast<char*>(d + 23), "renamed");
    d[kDpDescKey] ^= 0xFF;
    d[kDpDescCurrent] = 7;
    d[kDpDescFlags] &= static_cast<uint8_t>(~kDpJoinable);
    auto nameOf = [](Node& n) {
        uint8_t got[kDpDescSize];
        uint32_t n2 = sizeof got;
        if (dpGetSessionDesc(n.handle, got, &n2) != kDpOk) return std::string();
        return std::string(reinterpret_cast<char*>(got + 23));
    };
    // A member's rewrite is refused: only the master changes the description.
    EXPECT_EQ(dpSetSessionDesc(b.handle, d, 0), kDpFailed);
    EXPECT_EQ(nameOf(b), "desc");
    ASSERT_EQ(dpSetSessionDesc(host.handle, d, 0), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return nameOf(b) == "renamed" && nameOf(c) == "renamed"; }));
    ASSERT_EQ(dpGetSessionDesc(c.handle, d, &size), kDpOk);
    EXPECT_EQ(Word(d + kDpDescKey), key);
    EXPECT_EQ(Word(d + kDpDescCurrent), 3);
    EXPECT_TRUE(d[kDpDescFlags] & kDpJoinable);
    size = 10;
    EXPECT_EQ(dpGetSessionDesc(c.handle, d, &size), kDpFailed);
    EXPECT_EQ(size, uint32_t(kDpDescSize));

    // Only one's own blob can be set; it reaches everyone.
    const uint8_t blob[kDpBlobSize] = {3, 1, 4, 1, 5, 9, 2, 6};
    EXPECT_EQ(dpSetPlayerBlob(b.handle, 48, blob, kDpBlobSize), kDpFailed);
    ASSERT_EQ(dpSetPlayerBlob(b.handle, 44, blob, kDpBlobSize), kDpOk);
    auto blobOf = [](Node& n, uint16_t id) {
        uint8_t got[kDpBlobSize] = {};
        uint32_t n2 = sizeof got;
        dpGetPlayerBlob(n.handle, id, got, &n2);
        return std::vector<uint8_t>(got, got + kDpBlobSize);
    };
    const std::vector<uint8_t> want(blob, blob + kDpBlobSize);
    EXPECT_EQ(blobOf(b, 44), want);
    ASSERT_TRUE(RunUntil([&] { return blobOf(host, 44) == want && blobOf(c, 44) == want; }));
}

TEST_F(NetTransport, RelaySocketsOfGoneHandlesClose) {
    Node& host = Add();
    Node& b = Add();
    Host(host, "links", "A");
    ASSERT_EQ(Join(b, "links", "B"), "open ok");
    auto links = [](Node& n) {
        DpCounters c;
        dpGetCounters(n.handle, &c);
        return c.relayLinks;
    };
    EXPECT_EQ(links(host), 1u);
    ASSERT_EQ(dpClose(b.handle), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return host.Heard("d2 44 B"); }));
    // Kept while the last words may still come, closed once idle.
    EXPECT_EQ(links(host), 1u);
    EXPECT_TRUE(RunUntil([&] { return links(host) == 0 && links(b) == 0; }, 150000, 500));
}

TEST_F(NetTransport, DriversAndPortsAreTheTwoUdpTransports) {
    std::vector<std::pair<std::string, std::string>> drivers;
    dpEnumTransports("dll", [](void* context, const char* path, const char* description, bool usable,
                               uint16_t capabilities) {
        // Usable, and over UDP: no time stamp, port or fixed speed.
        EXPECT_TRUE(usable);
        EXPECT_EQ(capabilities, 0);
        static_cast<std::vector<std::pair<std::string, std::string>>*>(context)->emplace_back(path, description);
    }, &drivers);
    EXPECT_EQ(drivers, (std::vector<std::pair<std::string, std::string>>{{"dll\\wlan.dll", "TCP/IP LAN"},
                                                                          {"dll\\winet.dll", "Internet"}}));
    DpPort ports[10];
    int count = -1;
    EXPECT_EQ(dpEnumPorts("dll\\wlan.dll", ports, 10, &count), kDpOk);
    EXPECT_EQ(count, 0);

    const struct {
        const char* path;
        int result;
        const char* description;
    } cases[] = {
        {"dll\\wlan.dll", kDpOk, "TCP/IP LAN"},   {"DLL/WINET.DLL", kDpOk, "Internet"},
        {"dll\\wipxd.dll", kDpOk, "TCP/IP LAN"},  {"dll\\wmodem.dll", kDpBadTransport, nullptr},
        {"wlan.dll", kDpBadTransport, nullptr},    {"", kDpBadTransport, nullptr},
        {nullptr, kDpBadTransport, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        DpHandle* h = nullptr;
        ASSERT_EQ(dpCreate(&h, c.path, nullptr, nullptr), c.result);
        if (!h) continue;
        char file[64], description[32];
        ASSERT_EQ(dpGetCurrentTransportInfo(h, file, sizeof file, description, sizeof description), kDpOk);
        EXPECT_STREQ(file, c.path);
        EXPECT_STREQ(description, c.description);
        EXPECT_GE(dpLocalPort(h), nettest::ProcessPortBase());
        EXPECT_LT(dpLocalPort(h), nettest::ProcessPortBase() + 16);
        dpDestroy(h, 0);
    }

    // The parameter block's port, when set, is the handle's.
    uint8_t params[kDpParamSize] = {};
    const uint16_t port = static_cast<uint16_t>(nettest::ProcessPortBase() + 9);
    params[8] = static_cast<uint8_t>(port & 0xFF);
    params[9] = static_cast<uint8_t>(port >> 8);
    DpHandle* h = nullptr;
    ASSERT_EQ(dpCreate(&h, "dll\\wlan.dll", params, nullptr), kDpOk);
    EXPECT_EQ(dpLocalPort(h), port);
    DpHandle* clash = nullptr;
    EXPECT_EQ(dpCreate(&clash, "dll\\wlan.dll", params, nullptr), kDpFailed);
    dpDestroy(h, 0);
}

TEST_F(NetTransport, EnumerationEndsWhenQuietOrAtItsTimeOutAndKeepsToItsFilter) {
    Node& host = Add();
    Node& n = Add();
    Host(host, "filtered", "A");

    // Quiet network: about 750 ms after the last news.
    auto filter = GameDesc("");
    const uint32_t start = Plat_Milliseconds();
    ASSERT_EQ(dpEnumSessions(n.handle, filter.data(), 0, 0, nettest::OnSession, &n), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return n.enumerated; }));
    EXPECT_GE(Plat_Milliseconds() - start, 700u);
    EXPECT_LE(Plat_Milliseconds() - start, 900u);
    EXPECT_EQ(n.Lines("session").size(), 1u);

    // Its own time-out first.
    n.enumerated = false;
    const uint32_t start2 = Plat_Milliseconds();
    ASSERT_EQ(dpEnumSessions(n.handle, filter.data(), 0, 200, nettest::OnSession, &n), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return n.enumerated; }));
    EXPECT_LE(Plat_Milliseconds() - start2, 250u);

    // Another game type: not listed. The master lists its own session.
    filter[13] ^= 0x55;
    n.log.clear();
    n.enumerated = false;
    ASSERT_EQ(dpEnumSessions(n.handle, filter.data(), 0, 0, nettest::OnSession, &n), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return n.enumerated; }));
    EXPECT_TRUE(n.Lines("session").empty());
    host.sessions.clear();
    host.enumerated = false;
    const auto own = GameDesc("");
    ASSERT_EQ(dpEnumSessions(host.handle, own.data(), 0, 0, nettest::OnSession, &host), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return host.enumerated; }));
    EXPECT_EQ(host.sessions.size(), 1u);
}

// A game that is there is found by every single search pass, one after another, on a clean wire
// and on the faulty one the session tests run on (a pass asks again every 100 ms until it has
// heard nothing new for its quiet time): no caller needs to search twice.
TEST_F(NetTransport, EverySearchPassFindsAGameThatIsThere) {
    Node& host = Add();
    Node& clean = Add();
    Node& faulty = Add();
    DpFaults f;
    f.loss = 10;
    f.dup = 10;
    f.reorder = 10;
    f.seed = 5;
    ASSERT_EQ(dpSetFaults(faulty.handle, f), kDpOk);
    Host(host, "always", "A");
    for (Node* n : {&clean, &faulty}) {
        int missed = 0;
        for (int pass = 0; pass < 10; ++pass)
            if (Find(*n, "always").empty()) ++missed;
        EXPECT_EQ(missed, 0) << (n == &clean ? "clean" : "faulty");
    }
}

// A run of many copies on loopback shortens every search pass (read as each handle is made); a
// value out of its range leaves the usual wait.
TEST_F(NetTransport, TheSearchsQuietTimeComesFromTheEnvironment) {
    Node& host = Add();
    Host(host, "quiet", "A");
    const auto filter = GameDesc("");
    struct Case {
        const char* value;
        uint32_t atLeast, atMost;
    } cases[] = {{"200", 190, 260}, {"20", 700, 900}, {"200x", 700, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("GRAVENHOLT_NET_SEARCH_MS", c.value, 1);
        Node& n = Add();
        unsetenv("GRAVENHOLT_NET_SEARCH_MS");
        const uint32_t start = Plat_Milliseconds();
        ASSERT_EQ(dpEnumSessions(n.handle, filter.data(), 0, 0, nettest::OnSession, &n), kDpOk);
        ASSERT_TRUE(RunUntil([&] { return n.enumerated; }));
        EXPECT_GE(Plat_Milliseconds() - start, c.atLeast);
        EXPECT_LE(Plat_Milliseconds() - start, c.atMost);
        EXPECT_EQ(n.Lines("session").size(), 1u) << "the game is found all the same";
        dpDestroy(n.handle, 0);
        n.handle = nullptr;
    }
}

// The fuzz seeds' samples are what the readers take: each kind meant for a master is accepted by
// a master, each kind meant for a member by a member (in the samples' order, so that the player
// the removal names was added first), and each datagram passes the header check.
TEST_F(NetTransport, SampleDatagramsAndMessagesAreReadWhole) {
    Node& master = Add();
    Node& member = Add();
    Host(master, "samples", "A");
    const std::map<std::string, int> toMaster = {{"create-player", 1}, {"set-desc", 1}, {"set-blob", 1},
                                                 {"data", 1},          {"enable", 1},   {"set-data", 1},
                                                 {"destroy", 1},       {"ping", 1},     {"leave", 1},
                                                 {"keep-alive", 1},    {"loading", 1},  {"data-serial", 1}};
    const std::map<std::string, int> toMember = {{"player-added", 1}, {"player-data", 1}, {"player-removed", 1},
                                                 {"desc", 1},         {"data", 1},        {"leave", 1},
                                                 {"keep-alive", 1},   {"loading", 1},     {"data-serial", 1}};
    const std::set<std::string> variable = {"data", "data-serial", "set-data", "player-data"};
    auto dropped = [](Node& n) {
        DpCounters c;
        dpGetCounters(n.handle, &c);
        return std::make_pair(c.droppedDatagrams, c.droppedMessages);
    };
    int datagrams = 0;
    for (const DpSample& sample : dpSamples()) {
        SCOPED_TRACE(sample.name);
        const auto* bytes = reinterpret_cast<const uint8_t*>(sample.bytes.data());
        if (sample.datagram) {
            const auto before = dropped(master);
            dpInjectDatagram(master.handle, 40000, bytes, sample.bytes.size());
            if (std::string(sample.name) == "enet") {
                // It passes our readers to ENet, whose own checks stop it (no valid checksum):
                // that drop is counted too.
                EXPECT_TRUE(RunUntil([&] { return dropped(master).first == before.first + 1; }));
            }
            EXPECT_EQ(dropped(master).first, before.first + (std::string(sample.name) == "enet" ? 1 : 0));
            ++datagrams;
            continue;
        }
        if (toMaster.count(sample.name)) {
            // A member may not change the description, lock the session nor remove another
            // player (the sample's member, 44, names 48): those are refused.
            const bool refused = std::string(sample.name) == "set-desc" || std::string(sample.name) == "enable" ||
                                 std::string(sample.name) == "destroy";
            const auto before = dropped(master).second;
            dpInjectMessage(master.handle, 0, 0, bytes, sample.bytes.size());
            EXPECT_EQ(dropped(master).second, before + (refused ? 1 : 0));
        }
        if (toMember.count(sample.name)) {
            const auto before = dropped(member).second;
            dpInjectMessage(member.handle, 0, 0, bytes, sample.bytes.size());
            EXPECT_EQ(dropped(member).second, before);
        }
        // Cut short by one byte, every message of a fixed layout is refused.
        if (sample.bytes.size() > 1 && !variable.count(sample.name)) {
            const auto before = dropped(master).second + dropped(member).second;
            dpInjectMessage(master.handle, 0, 0, bytes, sample.bytes.size() - 1);
            dpInjectMessage(member.handle, 0, 0, bytes, sample.bytes.size() - 1);
            EXPECT_EQ(dropped(master).second + dropped(member).second, before + 2);
        }
    }
    EXPECT_EQ(datagrams, 12);
    Drain(master);
    Drain(member);
    EXPECT_TRUE(master.Heard("d1 44 Bea"));
    EXPECT_TRUE(member.Heard("d1 48 Cato"));
    EXPECT_TRUE(member.Heard("d8 48 19"));
}

TEST(NetTransportFaults, ParseTheFaultVariable) {
    DpFaults f;
    std::string error;
    ASSERT_TRUE(dpParseFaults("loss=30,dup=5,reorder=10,delay=40,garbage=2,seed=7", &f, &error)) << error;
    EXPECT_EQ(f.loss, 30);
    EXPECT_EQ(f.dup, 5);
    EXPECT_EQ(f.reorder, 10);
    EXPECT_EQ(f.delayMs, 40u);
    EXPECT_EQ(f.garbage, 2);
    EXPECT_EQ(f.seed, 7u);
    EXPECT_TRUE(dpParseFaults("", &f, &error));
    EXPECT_FALSE(f.Any());
    for (const char* bad : {"loss=101", "loss", "loss=-1", "speed=3", "loss=3x", "delay=99999999"}) {
        error.clear();
        EXPECT_FALSE(dpParseFaults(bad, &f, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
