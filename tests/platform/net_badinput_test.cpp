// Bad input to the session library: the faulty wire's garbage (random bytes and mutated copies of
// real datagrams), and truncated, oversized or mutated datagrams and session messages at every
// reader. Each is dropped with one trace line and changes nothing; the next good one is handled.
// Then a hostile peer: a stranger or a member sending what no honest copy sends (a join without
// the password, forged connects, a member's forged requests, another wire version, attacks on a
// lobby server's list): each is refused, traced and harmless.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/netlib/dp.h"
#include "platform/netlib/internal.h"
#include "platform/netlib/wire.h"
#include "support/net_fixture.h"

namespace {

using nettest::Node;

std::vector<std::string> g_trace;
void CollectTrace(const char* line) { g_trace.emplace_back(line); }

// ---- the faulty wire's garbage -------------------------------------------------------------

struct Capture {
    std::vector<std::vector<uint8_t>> out;
};
void Collect(void* context, const netinternal::Addr&, const uint8_t* data, size_t size) {
    static_cast<Capture*>(context)->out.emplace_back(data, data + size);
}

std::vector<uint8_t> RealDatagram(uint32_t i) {
    std::vector<uint8_t> d{'G', 'V', netwire::kVersion, 1};
    for (uint32_t k = 0; k < 60; ++k) d.push_back(static_cast<uint8_t>(i * 7 + k));
    return d;
}

// What a wire of that seed sends for 300 real datagrams at 40 % garbage.
std::vector<std::vector<uint8_t>> WireOutput(uint32_t seed, DpCounters& counters) {
    netinternal::FaultWire wire;
    DpFaults faults;
    faults.garbage = 40;
    faults.seed = seed;
    Capture capture;
    wire.Configure(nullptr, faults, 47000);
    wire.SetSink(Collect, &capture);
    for (uint32_t i = 0; i < 300; ++i) wire.Send(netinternal::Addr{}, RealDatagram(i), 0, counters);
    return capture.out;
}

TEST(NetGarbage, GarbageHoldsMutatedCopiesOfRealDatagramsTheSameForTheSameSeed) {
    DpCounters counters;
    const auto out = WireOutput(5, counters);
    // Every real datagram goes out once, after the garbage the wire put before it.
    int changed = 0, truncated = 0, extended = 0, random = 0, kindChanged = 0;
    size_t at = 0;
    for (uint32_t i = 0; i < 300; ++i) {
        const auto real = RealDatagram(i);
        for (; at < out.size() && out[at] != real; ++at) {
            const auto& g = out[at];
            if (g.size() == real.size()) {
                size_t differ = 0;
                for (size_t k = 0; k < g.size(); ++k) differ += g[k] != real[k];
                if (differ >= 1 && differ <= 4) {
                    ++changed;
                    kindChanged += g[3] != real[3];
                    continue;
                }
            } else if (g.size() < real.size() && std::equal(g.begin(), g.end(), real.begin())) {
                ++truncated;
                continue;
            } else if (g.size() > real.size() && std::equal(real.begin(), real.end(), g.begin())) {
                ++extended;
                continue;
            }
            ++random;
        }
        ASSERT_LT(at, out.size()) << "real datagram " << i << " was not sent";
        ++at;
    }
    EXPECT_EQ(at, out.size());
    EXPECT_GT(changed, 0);
    EXPECT_GT(kindChanged, 0) << "some changes fall on the kind byte";
    EXPECT_GT(truncated, 0);
    EXPECT_GT(extended, 0);
    EXPECT_GT(random, 0);
    EXPECT_EQ(counters.faultsGarbage, static_cast<uint32_t>(changed + truncated + extended + random));
    EXPECT_EQ(counters.faultsMutated, static_cast<uint32_t>(changed + truncated + extended));

    DpCounters again;
    EXPECT_EQ(WireOutput(5, again), out) << "the same seed gives the same garbage";
    DpCounters other;
    EXPECT_NE(WireOutput(6, other), out);
}

// ---- every reader of the library ------------------------------------------------------------

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> Sample(const char* name) {
    for (const DpSample& s : dpSamples())
        if (std::strcmp(s.name, name) == 0) return Bytes(s.bytes);
    ADD_FAILURE() << "no sample " << name;
    return {};
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t less) {
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(std::min(less, bytes.size())), bytes.end());
    return bytes;
}
std::vector<uint8_t> Grown(std::vector<uint8_t> bytes, size_t more) {
    bytes.resize(bytes.size() + more, 0x5A);
    return bytes;
}
std::vector<uint8_t> Set(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}
// A datagram of our own kinds without its checksum, to change; and with it again, as a sender
// would seal what it means to send.
std::vector<uint8_t> Body(const std::vector<uint8_t>& sealed) { return Cut(sealed, netwire::kTrailerSize); }
std::vector<uint8_t> Sealed(std::vector<uint8_t> body) {
    netwire::WireSeal(&body);
    return body;
}
constexpr uint8_t kWire = netwire::kVersion;

// A UDP socket on loopback that stands for a machine sending datagrams to a handle.
class Outsider {
public:
    // port 0: any free one; ip: another loopback address stands for another machine.
    explicit Outsider(uint16_t port = 0, uint32_t ip = INADDR_LOOPBACK) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(ip);
        sa.sin_port = htons(port);
        bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t length = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length);
        port_ = ntohs(sa.sin_port);
    }
    ~Outsider() { close(fd_); }
    uint16_t Port() const { return port_; }
    void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) const {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(port);
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    // Datagrams waiting for it, read without waiting.
    std::vector<std::vector<uint8_t>> Take() const {
        std::vector<std::vector<uint8_t>> got;
        uint8_t buffer[8192];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0) break;
            got.emplace_back(buffer, buffer + n);
        }
        return got;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

class NetBadInput : public nettest::NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        g_trace.clear();
        dpSetTraceHook(CollectTrace);
    }
    void TearDown() override {
        dpSetTraceHook(nullptr);
        NetFixture::TearDown();
    }
    // The round number of the first search query the outsider hears within half a second; 0 when
    // none came.
    uint32_t QueryRound(Outsider& port) {
        uint32_t round = 0;
        RunUntil([&] {
            for (const auto& d : port.Take())
                if (d.size() == netwire::kQueryDatagram && d[3] == 2) round = d[4] | d[5] << 8 | d[6] << 16 | uint32_t(d[7]) << 24;
            return round != 0;
        }, 500);
        return round;
    }
    static std::vector<uint8_t> Desc(DpHandle* h) {
        std::vector<uint8_t> d(kDpDescSize);
        uint32_t size = kDpDescSize;
        dpGetSessionDesc(h, d.data(), &size);
        return d;
    }
    // Sends a registration (sealed, its cookie zero) from the outsider and waits for the cookie
    // the server answers it with; empty when none came.
    std::vector<uint8_t> RegistrationCookie(const Outsider& from, uint16_t port, const std::vector<uint8_t>& registration) {
        from.SendTo(port, registration);
        std::vector<uint8_t> cookie;
        RunUntil([&] {
            for (const auto& d : from.Take())
                if (d.size() >= 8 + netwire::kCookieSize && d[3] == netwire::kWireCookie)
                    cookie.assign(d.begin() + 8, d.begin() + 8 + netwire::kCookieSize);
            return !cookie.empty();
        }, 200);
        return cookie;
    }
    // The registration again with the cookie put in.
    static std::vector<uint8_t> WithCookie(const std::vector<uint8_t>& registration, const std::vector<uint8_t>& cookie) {
        auto body = Body(registration);
        std::copy(cookie.begin(), cookie.end(), body.begin() + netwire::kHeaderSize + kDpDescSize);
        return Sealed(body);
    }
    // What an outsider's query to the handle is answered with: the answer's kinds, in order.
    std::vector<uint8_t> AnswersToQuery(Node& n, const Outsider& out) {
        out.SendTo(static_cast<uint16_t>(dpLocalPort(n.handle)), Sample("query"));
        std::vector<uint8_t> kinds;
        RunUntil([&] {
            for (const auto& d : out.Take())
                if (d.size() >= 4) kinds.push_back(d[3]);
            return !kinds.empty();
        }, 500);
        return kinds;
    }
};

struct BadInput {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* trace;  // what its one trace line says
};

// Peers that run ENet's own sum must read ours alike, however a datagram is cut into pieces; and
// the sum a datagram just verified is taken again only for those very bytes with the same id in
// the checksum's place.
TEST(NetChecksum, OurSumIsENetsForEveryLengthAndCutAndAVerifiedSumServesOnlyItsOwnBytes) {
    std::vector<uint8_t> bytes(1500);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 3) * 7 + 1);
    const struct {
        size_t length;
        std::vector<size_t> cuts;  // where the datagram is split into buffers
    } cases[] = {
        {0, {}}, {1, {}}, {7, {}}, {8, {}}, {9, {}}, {15, {}}, {16, {}}, {17, {}}, {1400, {}}, {1500, {}},
        {1400, {2, 6}}, {1400, {4, 8}}, {33, {1, 2, 3, 11}}, {1500, {0, 700, 700, 1499}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes in " << c.cuts.size() + 1 << " pieces");
        std::vector<ENetBuffer> pieces;
        size_t from = 0;
        std::vector<size_t> ends = c.cuts;
        ends.push_back(c.length);
        for (size_t end : ends) {
            ENetBuffer b;
            b.data = bytes.data() + from;
            b.dataLength = end - from;
            pieces.push_back(b);
            from = end;
        }
        EXPECT_EQ(netinternal::EnetCrc32(pieces.data(), pieces.size()), enet_crc32(pieces.data(), pieces.size()));
    }
}

TEST_F(NetBadInput, DatagramsThatFailTheirChecksAreDroppedWithATraceLineAndTheNextIsAnswered) {
    Node& host = Add();
    Node& b = Add();
    Host(host, "wire", "A");
    ASSERT_EQ(Join(b, "wire", "B"), "open ok");
    const auto answer = Body(Sample("answer"));
    const auto unstamped = Set(answer, 4 + 4 + kDpDescOwnTail + 2, 0);
    const auto query = Body(Sample("query"));
    // Sealed as sent, each reaches the reader of its kind; changed on the way, the checksum stops it.
    const BadInput cases[] = {
        {"an empty datagram", {}, "dropped: not ours"},
        {"a header cut short", {'G', 'V', kWire}, "dropped: not ours"},
        {"another magic", Set(Sample("query"), 0, 'g'), "dropped: not ours"},
        {"another version", Set(Sample("query"), 2, kWire + 1), "dropped: wire version 4, this copy speaks 3"},
        {"a byte changed on the way", Set(Sample("query"), 5, 0x77), "dropped: checksum failed"},
        {"a game's mission checksum changed on the way", Set(Sample("answer"), 4 + 4 + 79, 0x77),
         "dropped: checksum failed"},
        {"a byte added on the way", Grown(Sample("answer"), 1), "dropped: checksum failed"},
        {"a header and no checksum", {'G', 'V', kWire, 2, 0, 0}, "dropped: checksum failed"},
        {"an unknown kind", Sealed(Set(query, 3, 99)), "kind 99 failed its checks"},
        {"a query cut short", Sealed(Cut(query, 1)), "kind 2 failed its checks"},
        {"a query grown", Sealed(Grown(query, 1)), "kind 2 failed its checks"},
        {"an answer cut short", Sealed(Cut(answer, 1)), "kind 3 failed its checks"},
        {"an answer grown", Sealed(Grown(answer, 3)), "kind 3 failed its checks"},
        {"an answer without a master's stamp", Sealed(unstamped), "kind 3 failed its checks"},
        {"a relayed game without a master's stamp", Sealed(Set(Body(Sample("relayed")), 4 + 10 + kDpDescOwnTail + 2, 7)),
         "kind 7 failed its checks"},
        {"a server answer cut in its name", Sealed(Cut(Body(Sample("server-answer")), 2)), "kind 5 failed its checks"},
        {"a roster answer cut in a record", Sealed(Cut(Body(Sample("roster-answer")), 1)), "kind 9 failed its checks"},
        {"an ENet datagram too short to be one", {'G', 'V', kWire, 1, 0, 0}, "kind 1 failed its checks"},
        {"a datagram larger than any ENet sends", Grown(Sample("query"), 5000), "5048 bytes from port"},
    };
    Outsider out;
    ASSERT_EQ(AnswersToQuery(host, out), std::vector<uint8_t>{3}) << "a good query is answered";
    const auto descBefore = Desc(b.handle);
    const size_t sessionsBefore = b.Lines("session").size();
    for (Node* n : {&host, &b}) {
        for (const BadInput& c : cases) {
            SCOPED_TRACE(c.what);
            DpCounters before, after;
            dpGetCounters(n->handle, &before);
            g_trace.clear();
            out.SendTo(static_cast<uint16_t>(dpLocalPort(n->handle)), c.bytes);
            RunUntil([&] {
                dpGetCounters(n->handle, &after);
                return after.datagramsIn > before.datagramsIn;
            }, 200);
            EXPECT_EQ(after.droppedDatagrams, before.droppedDatagrams + 1);
            ASSERT_EQ(g_trace.size(), 1u);
            EXPECT_NE(g_trace[0].find(c.trace), std::string::npos) << g_trace[0];
            EXPECT_NE(g_trace[0].find("port " + std::to_string(out.Port())), std::string::npos) << g_trace[0];
        }
    }
    // Nothing changed: the session, its players and its description; no game was reported.
    EXPECT_EQ(dpNumPlayers(host.handle), 2);
    EXPECT_EQ(dpNumPlayers(b.handle), 2);
    EXPECT_EQ(Desc(b.handle), descBefore);
    EXPECT_EQ(b.Lines("session").size(), sessionsBefore);
    EXPECT_FALSE(b.Heard("d9"));
    // The next good query is answered (after the notices of this copy's version, which the
    // datagram of another version got), and the session still carries messages.
    for (const auto& d : out.Take()) EXPECT_EQ(d, Sealed({'G', 'V', kWire, netwire::kWireVersion}));
    EXPECT_EQ(AnswersToQuery(host, out), std::vector<uint8_t>{3});
    ASSERT_EQ(dpSend(b.handle, 44, 40, 1, "PCok", 4), kDpOk);
    EXPECT_TRUE(RunUntil([&] { return host.Heard("msg 44 4"); }));
}

TEST_F(NetBadInput, ENetAnswersARealConnectAndEveryDatagramItWouldDropGetsATraceLine) {
    Node& host = Add();
    Host(host, "enet", "A");
    const auto connect = Sample("enet-connect");
    const uint16_t port = static_cast<uint16_t>(dpLocalPort(host.handle));
    auto answered = [&](const Outsider& out) {
        bool any = false;
        RunUntil([&] {
            for (const auto& d : out.Take()) any |= d.size() > 4 && d[3] == 1;
            return any;
        }, 300);
        return any;
    };
    // Sent as a datagram ENet's own checks stop: counted, one trace line naming the sender's
    // port, never answered. `first`, when given, is sent before from the same outsider (so a link is
    // open and ENet holds a peer for it).
    auto droppedOnce = [&](const std::vector<uint8_t>& bytes, const char* why, const std::vector<uint8_t>& first) {
        Outsider out;
        if (!first.empty()) {
            out.SendTo(port, first);
            EXPECT_TRUE(answered(out));
        }
        DpCounters before, after;
        dpGetCounters(host.handle, &before);
        g_trace.clear();
        out.SendTo(port, bytes);
        RunUntil([&] {
            dpGetCounters(host.handle, &after);
            return after.droppedDatagrams > before.droppedDatagrams;
        }, 300);
        EXPECT_EQ(after.droppedDatagrams, before.droppedDatagrams + 1);
        ASSERT_EQ(g_trace.size(), 1u);
        EXPECT_NE(g_trace[0].find(why), std::string::npos) << g_trace[0];
        EXPECT_NE(g_trace[0].find("port " + std::to_string(out.Port())), std::string::npos) << g_trace[0];
        EXPECT_FALSE(answered(out));
    };
    const size_t peerAt = 4;  // ENet's peer word after our header
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* why;
        bool afterConnect;
    } cases[] = {
        {"its checksum changed", Set(connect, 9, connect[9] ^ 0x10), "ENet checksum failed", false},
        {"a command byte changed", Set(connect, connect.size() - 3, connect[connect.size() - 3] ^ 0x10),
         "ENet checksum failed", false},
        {"cut short", Cut(connect, 4), "ENet checksum failed", false},
        {"marked compressed", Set(connect, peerAt, connect[peerAt] | 0x40), "ENet datagram compressed", false},
        {"too short for its checksum", {'G', 'V', kWire, 1, 0x8F, 0xFF, 0x12, 0x34, 0, 0}, "too short for its header",
         false},
        {"for a peer slot beyond the host's", Set(Set(connect, peerAt, 0x8F), peerAt + 1, 0xFE),
         "ENet datagram for no peer", true},
        {"for a peer slot nobody holds", Set(Set(connect, peerAt, 0x80), peerAt + 1, 0x05), "ENet datagram for no peer",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        droppedOnce(c.bytes, c.why, c.afterConnect ? connect : std::vector<uint8_t>{});
    }
    Outsider out;
    g_trace.clear();
    out.SendTo(port, connect);
    EXPECT_TRUE(answered(out)) << "ENet verifies the connect of the sample";
    EXPECT_EQ(g_trace, std::vector<std::string>{});
}

TEST_F(NetBadInput, ENetTrafficFromManyStrangersOpensNoLinksAndAJoinerStillGetsIn) {
    Node& host = Add();
    Host(host, "crowd", "A");
    DpCounters before;
    dpGetCounters(host.handle, &before);
    g_trace.clear();
    // More strangers than the link table holds, each with ENet traffic for peer 1 (no connect).
    std::vector<std::unique_ptr<Outsider>> strangers;
    for (int i = 0; i < 40; ++i) {
        strangers.push_back(std::make_unique<Outsider>());
        strangers.back()->SendTo(static_cast<uint16_t>(dpLocalPort(host.handle)),
                                 {'G', 'V', kWire, 1, 0x80, 0x01, 0x12, 0x34, 0, 0, 0, 0, 0x86, 0, 0, 1});
    }
    DpCounters after;
    RunUntil([&] {
        dpGetCounters(host.handle, &after);
        return after.droppedDatagrams >= before.droppedDatagrams + 40;
    }, 500);
    EXPECT_EQ(after.droppedDatagrams, before.droppedDatagrams + 40);
    EXPECT_EQ(after.relayLinks, before.relayLinks);
    ASSERT_EQ(g_trace.size(), 40u);
    EXPECT_NE(g_trace[0].find("ENet traffic from an address with no link"), std::string::npos) << g_trace[0];
    Node& b = Add();
    EXPECT_EQ(Join(b, "crowd", "B"), "open ok");
    EXPECT_TRUE(RunUntil([&] { return host.Heard("d1 44 B"); }));
}

// Connects that never complete cannot fill the link table: a forged 16-byte "connect" opens no
// link at all, and whole connects from more strangers than the table holds give way, the oldest
// first, to the next one; a real joiner gets in behind both floods.
TEST_F(NetBadInput, ForgedConnectsFromManyStrangersShutNoJoinerOut) {
    Node& host = Add();
    Host(host, "flood", "A");
    const uint16_t port = static_cast<uint16_t>(dpLocalPort(host.handle));
    DpCounters before;
    dpGetCounters(host.handle, &before);
    std::vector<std::unique_ptr<Outsider>> strangers;
    for (int i = 0; i < 40; ++i) {
        strangers.push_back(std::make_unique<Outsider>());
        strangers.back()->SendTo(port, {'G', 'V', kWire, 1, 0x8F, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x82, 0, 0, 1, 0, 0});
    }
    DpCounters after;
    RunUntil([&] {
        dpGetCounters(host.handle, &after);
        return after.droppedDatagrams >= before.droppedDatagrams + 40;
    }, 500);
    EXPECT_EQ(after.droppedDatagrams, before.droppedDatagrams + 40);
    EXPECT_EQ(after.relayLinks, before.relayLinks);

    // Whole connects: one address holds a few half-open links, its oldest giving way to its
    // newest; more addresses than the table holds give way the oldest first.
    const auto connect = Sample("enet-connect");
    const size_t perAddress = netinternal::kMaxHalfOpenPerAddress;
    g_trace.clear();
    for (int i = 0; i < 40; ++i) {
        strangers.push_back(std::make_unique<Outsider>(0, INADDR_LOOPBACK + 1));
        strangers.back()->SendTo(port, connect);
        dpPump(host.handle);
    }
    RunUntil([&] {
        dpGetCounters(host.handle, &after);
        return after.relayLinks >= before.relayLinks + perAddress;
    }, 500);
    EXPECT_EQ(after.relayLinks, before.relayLinks + perAddress);
    EXPECT_NE(g_trace.back().find("closed: its address holds " + std::to_string(perAddress)), std::string::npos)
        << g_trace.back();
    for (uint32_t machine = 2; machine < 12; ++machine)
        for (size_t i = 0; i < perAddress; ++i) {
            strangers.push_back(std::make_unique<Outsider>(0, INADDR_LOOPBACK + machine));
            strangers.back()->SendTo(port, connect);
            dpPump(host.handle);
        }
    RunUntil([&] {
        dpGetCounters(host.handle, &after);
        return after.relayLinks >= static_cast<uint32_t>(netinternal::kMaxLinks);
    }, 500);
    EXPECT_EQ(after.relayLinks, static_cast<uint32_t>(netinternal::kMaxLinks));
    Node& b = Add();
    EXPECT_EQ(Join(b, "flood", "B"), "open ok");
    EXPECT_TRUE(RunUntil([&] { return host.Heard("d1 44 B"); }));
}

// A link's second of datagrams on a clock that wraps around in the middle of it: the limit-th
// passes and the next is dropped up to the window's last millisecond; the window ends a whole
// second after its first datagram and gives back what it brought and dropped once. A window that
// opens less than a second after one that brought more than the limit passes the flooding share
// alone, again and again while the link keeps bringing that much; one after a window that brought
// no more than the limit (even one squeezed to the share that dropped some), or after a quiet
// second, passes the whole limit.
TEST(NetLinkBudget, AWindowPassesItsLimitDropsTheRestAndAFloodingLinkGetsLessUntilItStops) {
    using netinternal::DatagramBudget;
    const uint32_t start = 0xFFFFFF00u;  // 256 ms before the millisecond clock wraps
    const uint32_t limit = 3, flooding = 2;
    const struct Step {
        uint32_t at;      // ms after start
        bool passes;
        uint32_t endedArrived, endedDropped, endedLimit;  // the window this datagram ended (0 0 0: none)
    } steps[] = {
        {0, true, 0, 0, 0},     {0, true, 0, 0, 0},   {500, true, 0, 0, 0},   // the limit, 3
        {500, false, 0, 0, 0},  {999, false, 0, 0, 0},                        // its last millisecond
        {1000, true, 5, 2, 3},  {1001, true, 0, 0, 0}, {1002, false, 0, 0, 0},  // straight after: 2
        {1003, false, 0, 0, 0},                                               // 4 came, past the 3
        {2500, true, 4, 2, 2},  {2501, true, 0, 0, 0}, {2502, false, 0, 0, 0},  // half a second later: 2
        {3500, true, 3, 1, 2},  {3501, true, 0, 0, 0}, {3502, true, 0, 0, 0}, // 3 came: the whole 3
        {3503, false, 0, 0, 0},
        {5500, true, 4, 1, 3},  {5501, true, 0, 0, 0}, {5502, true, 0, 0, 0}, // a second after its end
        {5503, false, 0, 0, 0},
    };
    DatagramBudget budget;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        DatagramBudget::Window ended;
        EXPECT_EQ(budget.Take(start + s.at, limit, flooding, &ended), s.passes);
        EXPECT_EQ(ended.arrived, s.endedArrived);
        EXPECT_EQ(ended.dropped, s.endedDropped);
        EXPECT_EQ(ended.limit, s.endedLimit);
    }
    // A window ends by the clock alone too, once.
    DatagramBudget::Window ended;
    EXPECT_FALSE(budget.End(start + 6499, &ended));
    EXPECT_TRUE(budget.End(start + 6500, &ended));
    EXPECT_EQ(ended.arrived, 4u);
    EXPECT_EQ(ended.dropped, 1u);
    EXPECT_FALSE(budget.End(start + 9000, &ended));
}

// A machine flooding one link gets the link's budget of a second through to ENet and no more;
// the rest are dropped before the relay hop, counted, and said in one trace line for the second
// once it has ended. Another machine's link is counted apart. The flooding link's next second
// passes the flooding share alone (said with that figure); once a second brought no more than the
// budget, the next has the whole budget again.
TEST_F(NetBadInput, ALinkPastItsDatagramsOfASecondIsDroppedAndSaidOnceAndAnotherLinkIsCountedApart) {
    Node& host = Add();
    Host(host, "budget", "A");
    const auto connect = Sample("enet-connect");
    const uint32_t limit = netinternal::kLinkDatagramsPerSecond;
    // Two machines' ports (bound, so that what the host answers reaches no one else).
    const Outsider first, second;
    const uint16_t a = first.Port(), b = second.Port();
    auto dropped = [&] { return host.handle->budgetDropped; };
    auto send = [&](uint16_t from, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) dpInjectDatagram(host.handle, from, connect.data(), connect.size());
    };
    auto budgetLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : g_trace)
            if (line.find("a second one link may bring") != std::string::npos) lines.push_back(line);
        return lines;
    };
    DpCounters before;
    dpGetCounters(host.handle, &before);
    g_trace.clear();
    send(a, limit);
    EXPECT_EQ(dropped(), 0u) << "the limit-th datagram of a second passes";
    send(a, 1);
    EXPECT_EQ(dropped(), 1u) << "the next is dropped";
    send(b, limit);
    EXPECT_EQ(dropped(), 1u) << "another machine's link has its own budget";
    send(b, 1);
    EXPECT_EQ(dropped(), 2u);
    Plat_AdvanceVirtualClock(999);
    send(a, 1);
    EXPECT_EQ(dropped(), 3u) << "the second's last millisecond is still in it";
    EXPECT_EQ(budgetLines(), std::vector<std::string>{}) << "nothing is said while the second lasts";
    Plat_AdvanceVirtualClock(1);
    dpPump(host.handle);
    const std::vector<std::string> said = {
        "net: datagrams from port " + std::to_string(a) + " dropped in a second: 2 past the " + std::to_string(limit) +
            " a second one link may bring\n",
        "net: datagrams from port " + std::to_string(b) + " dropped in a second: 1 past the " + std::to_string(limit) +
            " a second one link may bring\n"};
    EXPECT_EQ(budgetLines(), said) << "one line a link for the second that ended";
    // A's second straight after one it dropped in passes the flooding share alone.
    const uint32_t flooding = netinternal::kLinkDatagramsPerSecondFlooding;
    static_assert(netinternal::kLinkDatagramsPerSecondFlooding < netinternal::kLinkDatagramsPerSecond);
    send(a, flooding);
    EXPECT_EQ(dropped(), 3u) << "the flooding share of the next second passes";
    send(a, 1);
    EXPECT_EQ(dropped(), 4u);
    EXPECT_EQ(host.handle->linkPeak, limit + 2) << "the most one link brought in an ended second";
    g_trace.clear();
    Plat_AdvanceVirtualClock(1000);
    dpPump(host.handle);
    EXPECT_EQ(budgetLines(), std::vector<std::string>{"net: datagrams from port " + std::to_string(a) +
                                                      " dropped in a second: 1 past the " + std::to_string(flooding) +
                                                      " a second one link may bring\n"});
    // That second brought no more than the budget (it dropped past the share alone): the link has
    // the whole budget again straight after it.
    send(a, limit);
    EXPECT_EQ(dropped(), 4u) << "a link that stopped flooding gets the whole budget back";
    send(a, 1);
    EXPECT_EQ(dropped(), 5u);
    DpCounters after;
    dpGetCounters(host.handle, &after);
    EXPECT_EQ(after.droppedDatagrams, before.droppedDatagrams) << "none of them counts as a bad datagram";
}

TEST_F(NetBadInput, ALobbyServerDropsAGameRegisteredWithoutAMastersStampAndKeepsAGoodOne) {
    Node& server = Add("dll\\winet.dll");
    std::string error;
    ASSERT_TRUE(dpServe(server.handle, "Beta", &error)) << error;
    Outsider out;
    const auto good = Sample("register");
    g_trace.clear();
    out.SendTo(static_cast<uint16_t>(dpLocalPort(server.handle)), Sealed(Set(Body(good), 4 + kDpDescOwnTail + 2, 0)));
    RunUntil([] { return !g_trace.empty(); }, 200);
    ASSERT_EQ(g_trace.size(), 1u);
    EXPECT_NE(g_trace[0].find("kind 6 failed its checks"), std::string::npos) << g_trace[0];
    // The server tells a searcher of its room alone, then of the good game too (once the
    // searcher sent back the cookie that proves its address).
    EXPECT_EQ(AnswersToQuery(server, out), std::vector<uint8_t>{3});
    const uint16_t port = static_cast<uint16_t>(dpLocalPort(server.handle));
    out.SendTo(port, WithCookie(good, RegistrationCookie(out, port, good)));
    auto ask = [&](const std::vector<uint8_t>& query) {
        std::vector<std::vector<uint8_t>> got;
        out.SendTo(static_cast<uint16_t>(dpLocalPort(server.handle)), query);
        RunUntil([&] {
            for (auto& d : out.Take())
                if (d.size() >= 4) got.push_back(d);
            return got.size() >= 2;
        }, 500);
        return got;
    };
    const auto first = ask(Sample("query"));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1][3], netwire::kWireCookie);
    auto query = Body(Sample("query"));
    std::copy(first[1].begin() + 8, first[1].begin() + 8 + netwire::kCookieSize, query.begin() + 8);
    const auto second = ask(Sealed(query));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0][3], 3);
    EXPECT_EQ(second[1][3], netwire::kWireRelayed);
}

// A machine in the searched port range answering a search with answers no master sends, sealed
// as sent (a checksum shields only from what changes on the way): each impossible field must be
// caught by the reader; the searcher then takes the good answer for the same game.
TEST_F(NetBadInput, ASearchDropsImpossibleAnswersAndTakesTheGoodOneForTheSameGame) {
    Node& searcher = Add();
    Outsider master(static_cast<uint16_t>(nettest::ProcessPortBase() + 15));
    const auto filter = GameDesc("");
    ASSERT_EQ(dpEnumSessions(searcher.handle, filter.data(), 0, 0, nettest::OnSession, &searcher), kDpOk);
    const uint32_t round = QueryRound(master);
    ASSERT_NE(round, 0u) << "the search never queried the port";

    const uint16_t key = 0x2345;
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
        b.at(at) = static_cast<uint8_t>(v & 0xFF);
        b.at(at + 1) = static_cast<uint8_t>(v >> 8);
    };
    auto desc = [&](uint16_t limit, uint16_t current, uint16_t port) {
        auto d = GameDesc("Mutant", limit);
        put16(d, kDpDescKey, key);
        put16(d, kDpDescCurrent, current);
        put16(d, kDpDescOwnTail, port);
        d[kDpDescOwnTail + 2] = kWire;
        return d;
    };
    auto datagram = [&](uint8_t kind) {
        std::vector<uint8_t> b{'G', 'V', kWire, kind};
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(round >> (8 * i)));
        return b;
    };
    auto answer = [&](const std::vector<uint8_t>& d) {
        auto b = datagram(3);
        b.insert(b.end(), d.begin(), d.end());
        return b;
    };
    auto relayed = [&](uint32_t ip, const std::vector<uint8_t>& d) {
        auto b = datagram(7);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(ip >> (8 * i)));
        b.push_back(0x10);
        b.push_back(0x27);
        b.insert(b.end(), d.begin(), d.end());
        return b;
    };
    auto serverAnswer = [&](uint16_t players) {
        auto b = datagram(5);
        b.insert(b.end(), {0, 0, 0, 0});
        b.push_back(static_cast<uint8_t>(players & 0xFF));
        b.push_back(static_cast<uint8_t>(players >> 8));
        b.insert(b.end(), {0x21, 0x43, 4, 'R', 'o', 'o', 'm'});
        return b;
    };
    auto roster = [&](const std::vector<uint16_t>& ids) {
        auto b = datagram(9);
        b.push_back(static_cast<uint8_t>(key & 0xFF));
        b.push_back(static_cast<uint8_t>(key >> 8));
        b.push_back(static_cast<uint8_t>(ids.size()));
        for (uint16_t id : ids) {
            b.push_back(static_cast<uint8_t>(id & 0xFF));
            b.push_back(static_cast<uint8_t>(id >> 8));
            b.insert(b.end(), kDpBlobSize, 0);
            b.insert(b.end(), {1, 'P'});
        }
        return b;
    };
    const uint16_t port = master.Port();
    const BadInput cases[] = {
        {"a corrupted player count", answer(desc(8, 10241, port)), "kind 3 failed its checks"},
        {"a limit above the library's", answer(desc(10241, 2, port)), "kind 3 failed its checks"},
        {"a negative limit", answer(desc(0xFFF8, 2, port)), "kind 3 failed its checks"},
        {"no limit and more players than the library holds", answer(desc(0, 65, port)), "kind 3 failed its checks"},
        {"no master's port", answer(desc(8, 2, 0)), "kind 3 failed its checks"},
        {"a relayed game over its limit", relayed(0x0100007F, desc(8, 10241, 10000)), "kind 7 failed its checks"},
        {"a relayed game at no address", relayed(0, desc(8, 2, 10000)), "kind 7 failed its checks"},
        {"a lobby server with more players than it holds", serverAnswer(10241), "kind 5 failed its checks"},
        {"a player list with the list's end mark", roster({40, kDpNoPlayer, 48}), "kind 9 failed its checks"},
        {"a player list with a player twice", roster({40, 44, 40}), "kind 9 failed its checks"},
        {"a player list with player 0", roster({0, 44}), "kind 9 failed its checks"},
        {"a player list longer than a master sends", roster(std::vector<uint16_t>(41, 40)), "kind 9 failed its checks"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        DpCounters before, after;
        dpGetCounters(searcher.handle, &before);
        g_trace.clear();
        master.SendTo(static_cast<uint16_t>(dpLocalPort(searcher.handle)), Sealed(c.bytes));
        RunUntil([&] {
            dpGetCounters(searcher.handle, &after);
            return after.droppedDatagrams > before.droppedDatagrams;
        }, 200);
        EXPECT_EQ(after.droppedDatagrams, before.droppedDatagrams + 1);
        ASSERT_EQ(g_trace.size(), 1u);
        EXPECT_NE(g_trace[0].find(c.trace), std::string::npos) << g_trace[0];
    }
    EXPECT_TRUE(searcher.Lines("session").empty()) << searcher.Lines("session")[0];
    // The game's good answer is still taken in the same search, at its own player count.
    g_trace.clear();
    master.SendTo(static_cast<uint16_t>(dpLocalPort(searcher.handle)), Sealed(answer(desc(8, 8, port))));
    ASSERT_TRUE(RunUntil([&] { return !searcher.Lines("session").empty(); }, 200));
    EXPECT_EQ(searcher.Lines("session"), std::vector<std::string>{"session " + std::to_string(key) + " 8"});
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(NetBadInput, SessionMessagesThatFailTheirChecksAreDroppedWithATraceLineAndChangeNothing) {
    Node& host = Add();
    Node& b = Add();
    Host(host, "msgs", "A");
    ASSERT_EQ(Join(b, "msgs", "B"), "open ok");
    const std::vector<uint8_t> bigData = [] {
        std::vector<uint8_t> m{12, 44, 0, 40, 0};  // data from 44 to 40
        m.resize(5 + kDpMaxMessage + 1, 'x');
        return m;
    }();
    // To the master, as from b's link (member 0).
    const BadInput toMaster[] = {
        {"an empty message", {}, "type 0 and 0 bytes dropped: empty"},
        {"a join cut short", {1, 0x34}, "type 1 and 2 bytes"},
        {"a player's name longer than it says", {4, 5, 'B'}, "type 4 and 3 bytes"},
        {"a description cut short", Cut(Sample("set-desc"), 1), "type 9 and"},
        {"data from another player", {12, 40, 0, 0, 0, 'P', 'C'}, "type 12 and 7 bytes"},
        {"data over the largest message", bigData, "type 12 and 1030 bytes"},
        {"a ping grown", {19, 44, 0, 40, 0, 1, 2, 3, 4, 0, 9}, "type 19 and 11 bytes"},
        {"a kick cut short", {18, 40}, "type 18 and 2 bytes"},
        {"an unknown type", {200, 1, 2}, "type 200 and 3 bytes"},
        {"a loading notice grown", {22, 1, 0}, "type 22 and 3 bytes"},
    };
    // To the member b, as from its master.
    std::vector<uint8_t> bigPlayerData{17, 40, 0, 0x00, 0x04, 1, 0, 0, 0, 0};
    bigPlayerData.resize(bigPlayerData.size() + kDpMaxData + 1, 'y');
    const BadInput toMember[] = {
        {"a description cut short", Cut(Sample("desc"), 1), "type 8 and"},
        {"a player added cut short", Cut(Sample("player-added"), 1), "type 6 and"},
        {"a player removed grown", {7, 40, 0, 0}, "type 7 and 4 bytes"},
        {"a blob cut short", {11, 40, 0, 1, 2}, "type 11 and 5 bytes"},
        {"data from the library itself", {12, 0, 0, 44, 0, 'x'}, "type 12 and 6 bytes"},
        {"player data over the largest value", bigPlayerData, "player data 40/1024"},
        {"a keep-alive grown", {15, 0}, "type 15 and 2 bytes"},
        {"a loading notice cut short", {22}, "type 22 and 1 bytes"},
        {"a loading notice neither on nor off", {22, 2}, "type 22 and 2 bytes"},
    };
    const auto descBefore = Desc(b.handle);
    // From a machine the rules do not let speak: one linked but not yet joined, at the master,
    // and one that is not the master, at a member.
    const BadInput toMasterUnjoined[] = {
        {"a loading notice from a machine that has not joined", {22, 1}, "type 22 and 2 bytes from player"},
    };
    const BadInput toMemberNotMaster[] = {
        {"a loading notice from a machine that is not the master", {22, 1}, "type 22 and 2 bytes dropped: not from the master"},
    };
    auto feed = [&](Node& n, const BadInput* cases, size_t count, int from = 0) {
        for (size_t i = 0; i < count; ++i) {
            const BadInput& c = cases[i];
            SCOPED_TRACE(c.what);
            DpCounters before, after;
            dpGetCounters(n.handle, &before);
            g_trace.clear();
            dpInjectMessage(n.handle, from, 0, c.bytes.data(), c.bytes.size());
            dpGetCounters(n.handle, &after);
            EXPECT_EQ(after.droppedMessages + after.droppedData, before.droppedMessages + before.droppedData + 1);
            ASSERT_EQ(g_trace.size(), 1u);
            EXPECT_NE(g_trace[0].find(c.trace), std::string::npos) << g_trace[0];
        }
    };
    feed(host, toMaster, std::size(toMaster));
    feed(b, toMember, std::size(toMember));
    feed(host, toMasterUnjoined, std::size(toMasterUnjoined), -1);
    feed(b, toMemberNotMaster, std::size(toMemberNotMaster), -1);
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(dpNumPlayers(host.handle), 2);
    EXPECT_EQ(dpNumPlayers(b.handle), 2);
    EXPECT_EQ(Desc(b.handle), descBefore);
    EXPECT_FALSE(b.Heard("d9") || b.Heard("d2 40 A") || host.Heard("d2 44 B"));
    EXPECT_TRUE(host.Lines("msg").empty());
    // The next good message is handled both ways.
    ASSERT_EQ(dpSend(b.handle, 44, 40, 1, "PCup", 4), kDpOk);
    ASSERT_EQ(dpSend(host.handle, 40, 44, 1, "PCdown", 6), kDpOk);
    EXPECT_TRUE(RunUntil([&] { return host.Heard("msg 44 4") && b.Heard("msg 40 6"); }));
}

// ---- the lobby server and a game under the faults of a bad network ---------------------------

class MultiplayerUnderGarbage : public NetBadInput {
protected:
    void SetUp() override {
        NetBadInput::SetUp();
        setenv("GRAVENHOLT_NET_FAULTS", "loss=10,dup=10,reorder=10,garbage=10,seed=9", 1);
    }
    void TearDown() override {
        unsetenv("GRAVENHOLT_NET_FAULTS");
        NetBadInput::TearDown();
    }
    // Sprays n mutated copies of good datagrams and session messages at the handle.
    static void Spray(Node& n, uint32_t seed, int count) {
        const auto samples = dpSamples();
        uint32_t state = seed;
        auto next = [&] {
            state = state * 1103515245u + 12345u;
            return state >> 8;
        };
        for (int i = 0; i < count; ++i) {
            const DpSample& s = samples[next() % samples.size()];
            std::vector<uint8_t> bytes = Bytes(s.bytes);
            switch (next() % 3) {
            case 0:
                if (!bytes.empty()) bytes[next() % bytes.size()] ^= static_cast<uint8_t>(1 + next() % 255);
                break;
            case 1: bytes.resize(next() % (bytes.size() + 1)); break;
            default: bytes.resize(bytes.size() + 1 + next() % 8, static_cast<uint8_t>(next())); break;
            }
            if (s.datagram) dpInjectDatagram(n.handle, static_cast<uint16_t>(40000 + next() % 4), bytes.data(), bytes.size());
        }
    }
};

TEST_F(MultiplayerUnderGarbage, TheLobbyServerKeepsAnsweringAndItsClientsLogInListAndChat) {
    Node& server = Add("dll\\winet.dll");
    std::string error;
    ASSERT_TRUE(dpServe(server.handle, "Gamma", &error)) << error;
    auto login = [&](const char* name) -> Node& {
        Node& c = Add("dll\\winet.dll");
        EXPECT_EQ(dpSetGameServerEx(c.handle, "Gamma", nettest::ProcessClass()), kDpOk);
        EXPECT_EQ(dpOpen(c.handle, nullptr, nettest::OnOpen, &c), kDpOk);
        EXPECT_TRUE(RunUntil([&] { return c.Heard("open ok") || c.Heard("open none"); }));
        EXPECT_EQ(dpCreatePlayer(c.handle, nettest::OnPlayer, &c, name), kDpOk);
        EXPECT_TRUE(RunUntil([&] { return c.id != kDpNoPlayer; }));
        return c;
    };
    Node& x = login("X");
    Spray(server, 1, 300);
    Node& y = login("Y");
    ASSERT_TRUE(RunUntil([&] { return x.Heard("d1 44 Y") && y.Heard("d1 40 X"); }));
    Spray(server, 2, 300);
    // Chat both ways through the server's room.
    ASSERT_EQ(dpSend(x.handle, 40, 0, 1, "PChi", 4), kDpOk);
    ASSERT_EQ(dpSend(y.handle, 44, 0, 1, "PCyo", 4), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return y.Heard("msg 40 4") && x.Heard("msg 44 4"); }));
    // Y hosts a game; a searcher still lists the room and the game.
    ASSERT_EQ(dpClose(y.handle), kDpOk);
    Host(y, "rough", "Y");
    Spray(server, 3, 300);
    Plat_AdvanceVirtualClock(1100);
    Node& z = Add("dll\\winet.dll");
    ASSERT_EQ(dpSetGameServer(z.handle, ("127.0.0.1:" + std::to_string(dpLocalPort(server.handle))).c_str()), kDpOk);
    EXPECT_FALSE(Find(z, "rough").empty());
    for (const auto& s : z.sessions) EXPECT_EQ(s[kDpDescOwnTail + 2], kWire) << "a listed game carries a master's stamp";
    EXPECT_EQ(dpNumPlayers(server.handle), 1);  // X is still in the room
    DpCounters counters;
    dpGetCounters(server.handle, &counters);
    // Mutated copies were in the air: counted over every machine's sends, since how many the
    // server alone sends (and so whether one of its own was mutated) depends on the timing.
    uint32_t mutated = 0;
    for (Node* n : {&server, &x, &y, &z}) {
        DpCounters own;
        dpGetCounters(n->handle, &own);
        mutated += own.faultsMutated;
    }
    EXPECT_GT(mutated, 0u);
    EXPECT_GT(counters.droppedDatagrams, 100u);  // many sprayed copies still pass as good ones
    EXPECT_GE(g_trace.size(), counters.droppedDatagrams) << "each drop writes a trace line";
}

TEST_F(MultiplayerUnderGarbage, AGameOfTwoJoinsAndCarriesEveryReliableMessageInOrder) {
    Node& host = Add();
    Node& b = Add();
    Host(host, "pair", "A");
    ASSERT_EQ(Join(b, "pair", "B"), "open ok");
    for (uint32_t i = 0; i < 200; ++i) {
        std::vector<uint8_t> m{'P', 'N', static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        ASSERT_EQ(dpSend(host.handle, 40, 44, 1, m.data(), static_cast<uint32_t>(m.size())), kDpOk);
        if (i % 20 == 19) {
            Spray(b, i, 30);
            RunUntil([] { return false; }, 10);
        }
    }
    ASSERT_TRUE(RunUntil([&] { return b.Received("PN").size() >= 200; }));
    const auto got = b.Received("PN");
    for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(got[i][2] | (got[i][3] << 8), static_cast<int>(i));
    EXPECT_EQ(dpNumPlayers(b.handle), 2);
    EXPECT_FALSE(b.Heard("d9"));
    DpCounters counters;
    dpGetCounters(host.handle, &counters);
    EXPECT_GT(counters.faultsMutated, 0u);
}

// ---- a hostile peer: a stranger or a member that sends what no honest copy sends --------------

std::vector<uint8_t> Slice(const std::vector<uint8_t>& d, size_t at, size_t size) {
    return std::vector<uint8_t>(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + size));
}

// The host keeps its password's check text: search answers and members see only that there is
// one; a joiner must prove it holds the text (which never travels), and is refused without it.
TEST_F(NetBadInput, TheHostChecksThePasswordAndNoSearchAnswerCarriesIt) {
    Node& host = Add();
    auto d = GameDesc("private");
    std::memcpy(d.data() + kDpDescPassword, "5ec2e7", 6);
    ASSERT_EQ(dpOpen(host.handle, d.data(), nettest::OnOpen, &host), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return host.Heard("open ok"); }));
    ASSERT_EQ(dpCreatePlayer(host.handle, nettest::OnPlayer, &host, "A"), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return host.id != kDpNoPlayer; }));
    Node& b = Add();
    const auto found = Find(b, "private");
    ASSERT_FALSE(found.empty());
    std::vector<uint8_t> hidden(kDpDescPasswordSize, 0);
    hidden[0] = kDpHiddenPassword;
    EXPECT_EQ(Slice(found, kDpDescPassword, kDpDescPasswordSize), hidden);
    EXPECT_EQ(Slice(Desc(host.handle), kDpDescPassword, kDpDescPasswordSize), hidden);

    struct Case {
        const char* what;
        const char* text;  // the check text the joiner gives; null: the answer as found
        const char* open;
        int failure;
    };
    const Case cases[] = {
        {"no password (the answer as found)", nullptr, "open none", kDpBadPassword},
        {"an empty one", "", "open none", kDpBadPassword},
        {"a wrong one", "5ec2e8", "open none", kDpBadPassword},
        {"the right one", "5ec2e7", "open ok", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto joining = found;
        if (c.text) {
            std::memset(joining.data() + kDpDescPassword, 0, kDpDescPasswordSize);
            std::memcpy(joining.data() + kDpDescPassword, c.text, std::strlen(c.text));
        }
        g_trace.clear();
        const size_t opens = b.Lines("open").size();
        ASSERT_EQ(dpOpen(b.handle, joining.data(), nettest::OnOpen, &b), kDpOk);
        ASSERT_TRUE(RunUntil([&] { return b.Lines("open").size() > opens; }, 2000));
        EXPECT_EQ(b.Lines("open").back(), c.open);
        EXPECT_EQ(NetLib().openFailure(b.handle), c.failure);
        const bool traced = std::any_of(g_trace.begin(), g_trace.end(), [](const std::string& l) {
            return l.find("refused: its password is wrong") != std::string::npos && l.find("from port") != std::string::npos;
        });
        EXPECT_EQ(traced, c.failure != 0);
        EXPECT_EQ(dpNumPlayers(host.handle), 1);
    }
    // Admitted: a member too sees the password only as hidden, and plays.
    EXPECT_EQ(Slice(Desc(b.handle), kDpDescPassword, kDpDescPasswordSize), hidden);
    ASSERT_EQ(dpCreatePlayer(b.handle, nettest::OnPlayer, &b, "B"), kDpOk);
    EXPECT_TRUE(RunUntil([&] { return host.Heard("d1 44 B"); }));
    // The host's own rewrite of its description (as the game does with what it read back) keeps
    // the password.
    auto rewritten = Desc(host.handle);
    rewritten[23] = 'P';
    ASSERT_EQ(dpSetSessionDesc(host.handle, rewritten.data(), 0), kDpOk);
    Node& c = Add();
    auto again = Find(c, "Private");
    ASSERT_FALSE(again.empty());
    ASSERT_EQ(dpOpen(c.handle, again.data(), nettest::OnOpen, &c), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return !c.Lines("open").empty(); }, 2000));
    EXPECT_EQ(c.Lines("open").back(), "open none");
    EXPECT_EQ(NetLib().openFailure(c.handle), kDpBadPassword);
}

// A second "Ann" in a session becomes "Ann (2)", whatever its case and blanks (of any kind), so
// that no player passes for another in chat or lists; nor may a player take such a number
// itself; a name's control characters become blanks; a blank name is numbered like a taken one.
TEST_F(NetBadInput, NamesAreUniqueInASessionAndLoseTheirControlCharacters) {
    Node& host = Add();
    Host(host, "names", "Ann", 24);
    const std::string longName(kDpMaxName, 'Z');
    const struct {
        std::string asked, given;
    } cases[] = {
        {"Ann", "Ann (2)"},
        {"ann", "ann (3)"},
        {"Bo\r\n<Ann> hi", "Bo  <Ann> hi"},
        {longName, longName},
        {longName, std::string(kDpMaxName - 4, 'Z') + " (2)"},
        // Blanks are no difference either.
        {"A nn", "A nn (4)"},
        // A name of nothing but blanks (or what shows as blanks) is no name: it gets a number
        // as a taken one does, whatever its length.
        {"   ", "    (2)"},
        {"\t\r\n", "    (3)"},
        {" ", "  (4)"},
        // Blanks of any kind (a no-break space, an ideographic one: more in printable_test).
        {"Ann\xC2\xA0", "Ann\xC2\xA0 (5)"},
        {"\xE3\x80\x80" "Ann", "\xE3\x80\x80" "Ann (6)"},
        // The numbers are the session's: asked with one, a name is asked without it.
        {"Ann (2)", "Ann (7)"},
        {"Bob (2)", "Bob"},
        {"bob(3)", "bob (2)"},
        // A name of nothing but a number keeps it: one that reads as the blank name's above.
        {"(2)", "(2) (2)"},
    };
    uint16_t id = 44;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        Node& n = Add();
        ASSERT_EQ(Join(n, "names", c.asked.c_str()), "open ok");
        ASSERT_EQ(n.id, id);
        char name[kDpMaxName + 1] = {};
        ASSERT_EQ(dpGetPlayerName(n.handle, id, name, sizeof name), kDpOk);
        EXPECT_EQ(name, c.given) << "the joiner's own record";
        EXPECT_TRUE(RunUntil([&] { return host.Heard("d1 " + std::to_string(id) + " " + c.given); }));
        id = static_cast<uint16_t>(id + 4);
    }
}

// What a joined member's copy could send that no honest copy does, over loopback: each is refused
// with one trace line naming the sender and why; the session, its description and the others'
// data are as they were, and the next joiner still gets in.
TEST_F(NetBadInput, AMembersForgedRequestsAreRefusedTracedAndHarmless) {
    Node& host = Add();
    Node& b = Add();
    Host(host, "forged", "A");
    ASSERT_EQ(host.SetData(1, {'h', 'o', 's', 't'}), kDpOk);
    ASSERT_EQ(Join(b, "forged", "B"), "open ok");
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d1 40 A"); }));
    auto rewritten = Desc(b.handle);
    std::memcpy(rewritten.data() + 55, "..\\x", 4);
    std::memcpy(rewritten.data() + kDpDescPassword, "1", 1);
    std::vector<uint8_t> setDesc{9};
    setDesc.insert(setDesc.end(), rewritten.begin(), rewritten.end());
    const BadInput cases[] = {
        {"a lock", {13, 0}, "from player 44 at port"},
        {"a description rewrite", setDesc, "from player 44 at port"},
        {"the host's player data", {16, 40, 0, 1, 0, 'm', 'i', 'n', 'e'}, "player data 40/1 of 4 bytes from player 44"},
        {"the host's removal", {18, 40, 0}, "only the host removes another player"},
        {"a message as from the host", {12, 40, 0, 0, 0, 'K', 'K'}, "from player 44 at port"},
    };
    const auto descBefore = Desc(host.handle);
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        g_trace.clear();
        netwire::Writer w;
        w.Bytes(c.bytes.data(), c.bytes.size());
        netinternal::SendMsg(b.handle, b.handle->master, w);
        ASSERT_TRUE(RunUntil([&] { return !g_trace.empty(); }, 1000));
        ASSERT_EQ(g_trace.size(), 1u);
        EXPECT_NE(g_trace[0].find(c.trace), std::string::npos) << g_trace[0];
    }
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(Desc(host.handle), descBefore);
    EXPECT_EQ(Desc(b.handle), descBefore);
    uint8_t data[8] = {};
    uint32_t size = sizeof data;
    ASSERT_EQ(dpGetPlayerData(b.handle, 40, 1, data, &size, 0), kDpOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "host");
    EXPECT_EQ(dpNumPlayers(host.handle), 2);
    EXPECT_TRUE(host.Lines("msg").empty());
    Node& c = Add();
    EXPECT_EQ(Join(c, "forged", "C"), "open ok");
    EXPECT_TRUE(RunUntil([&] { return host.Heard("d1 48 C") && b.Heard("d1 48 C"); }));
}

// After the host dies, a stranger that knows only what a search answer tells (the session's key)
// and the ids handed out in order asks the new master to take it back as C. It is refused with a
// trace line, for it lacks the secret only C's machine was given; the real C then rejoins and plays.
TEST_F(NetBadInput, AStrangersRejoinAsAnotherPlayerIsRefusedAndTheRealPlayerRejoins) {
    Node& a = Add();
    Node& b = Add();
    Node& c = Add();
    Host(a, "succession", "A");
    ASSERT_EQ(Join(b, "succession", "B"), "open ok");
    ASSERT_EQ(Join(c, "succession", "C"), "open ok");
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d1 48 C") && c.Heard("d1 44 B"); }));
    const auto key = Desc(a.handle);

    // The stranger: a copy of its own, set up as a machine that lost its master would be.
    Node& stranger = Add();
    Host(stranger, "decoy", "S");
    DpHandle* sh = stranger.handle;
    std::memcpy(sh->desc + kDpDescKey, key.data() + kDpDescKey, 2);
    netinternal::Player elected, impersonated;
    elected.id = 44;
    elected.addr.ip = htonl(INADDR_LOOPBACK);
    elected.addr.port = static_cast<uint16_t>(dpLocalPort(b.handle));
    impersonated.id = 48;
    sh->players = {elected, impersonated};
    sh->localPlayer = 48;

    c.silent = true;  // C is still busy when the host dies; the stranger is quicker
    a.silent = true;  // the host's machine stops
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d2 40 A"); }, 40000, 50));
    g_trace.clear();
    netinternal::Elect(sh);
    const std::string refused = "net: a rejoin as player 48 from port ";
    ASSERT_TRUE(RunUntil([&] {
        return std::any_of(g_trace.begin(), g_trace.end(), [&](const std::string& l) {
            return l.compare(0, refused.size(), refused) == 0 && l.find("refused: it does not hold") != std::string::npos;
        });
    }, 2000));
    EXPECT_FALSE(b.Heard("d7")) << "no one is back yet";

    c.silent = false;
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d7") && c.Heard("d2 40 A") && dpNumPlayers(c.handle) == 2; }, 40000, 20));
    EXPECT_FALSE(b.Heard("d2 48 C"));
    EXPECT_FALSE(c.Heard("d9"));
    ASSERT_EQ(dpSend(c.handle, 48, 0, 1, "PChi", 4), kDpOk);
    EXPECT_TRUE(RunUntil([&] { return b.Heard("msg 48 4"); }));
}

// A copy of another wire version: a datagram from it gets this copy's version back (once a
// second, never larger than what came), and a join of its game fails at once and says why.
TEST_F(NetBadInput, CopiesOfAnotherWireVersionAreToldAndAJoinOfTheirGameSaysWhy) {
    Node& host = Add();
    Host(host, "versions", "A");
    Outsider old;
    const auto oldQuery = Set(Sample("query"), 2, kWire - 1);
    const auto notice = Sealed({'G', 'V', kWire, netwire::kWireVersion});
    old.SendTo(static_cast<uint16_t>(dpLocalPort(host.handle)), oldQuery);
    std::vector<std::vector<uint8_t>> got;
    ASSERT_TRUE(RunUntil([&] {
        for (auto& d : old.Take()) got.push_back(d);
        return !got.empty();
    }, 500));
    EXPECT_EQ(got, std::vector<std::vector<uint8_t>>{notice});
    old.SendTo(static_cast<uint16_t>(dpLocalPort(host.handle)), oldQuery);
    RunUntil([] { return false; }, 100);
    EXPECT_TRUE(old.Take().empty()) << "told once a second at most";

    // A newer copy's game, found by its answer; the join's connect meets its notice.
    Node& b = Add();
    Outsider newer(static_cast<uint16_t>(nettest::ProcessPortBase() + 15));
    const auto filter = GameDesc("");
    ASSERT_EQ(dpEnumSessions(b.handle, filter.data(), 0, 0, nettest::OnSession, &b), kDpOk);
    const uint32_t round = QueryRound(newer);
    ASSERT_NE(round, 0u) << "the search never queried the port";
    auto desc = GameDesc("Newer");
    desc[kDpDescKey] = 0x45;
    desc[kDpDescKey + 1] = 0x23;
    desc[kDpDescCurrent] = 1;
    desc[kDpDescOwnTail] = static_cast<uint8_t>(newer.Port() & 0xFF);
    desc[kDpDescOwnTail + 1] = static_cast<uint8_t>(newer.Port() >> 8);
    desc[kDpDescOwnTail + 2] = kWire;
    std::vector<uint8_t> answer{'G', 'V', kWire, 3};
    for (int i = 0; i < 4; ++i) answer.push_back(static_cast<uint8_t>(round >> (8 * i)));
    answer.insert(answer.end(), desc.begin(), desc.end());
    newer.SendTo(static_cast<uint16_t>(dpLocalPort(b.handle)), Sealed(answer));
    ASSERT_TRUE(RunUntil([&] { return b.enumerated; }, 3000));
    ASSERT_EQ(b.sessions.size(), 2u);
    g_trace.clear();
    ASSERT_EQ(dpOpen(b.handle, desc.data(), nettest::OnOpen, &b), kDpOk);
    bool connected = false;
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& d : newer.Take())
            if (d.size() > 4 && d[3] == netwire::kWireEnet) connected = true;
        return connected;
    }, 1000));
    newer.SendTo(static_cast<uint16_t>(dpLocalPort(b.handle)), Sealed({'G', 'V', kWire + 1, netwire::kWireVersion}));
    ASSERT_TRUE(RunUntil([&] { return b.Heard("open none"); }, 1000)) << "failed at once, not at the join's time-out";
    EXPECT_EQ(NetLib().openFailure(b.handle), kDpOtherVersion);
    EXPECT_TRUE(std::any_of(g_trace.begin(), g_trace.end(), [](const std::string& l) {
        return l.find("the session's master speaks wire version 4, this copy 3") != std::string::npos;
    }));
}

// ---- a hostile peer at the lobby server ------------------------------------------------------

// A registration of the game of that key and name, as a master's copy sends it.
std::vector<uint8_t> Registration(uint16_t key, const char* name) {
    auto body = Body(Sample("register"));
    body.at(4 + kDpDescKey) = static_cast<uint8_t>(key & 0xFF);
    body.at(4 + kDpDescKey + 1) = static_cast<uint8_t>(key >> 8);
    std::memset(body.data() + 4 + 23, 0, 32);
    std::memcpy(body.data() + 4 + 23, name, std::strlen(name));
    return Sealed(body);
}

// What a lobby server answers a query: each datagram, and the games it lists (key and name).
struct Answered {
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<std::string> games;  // "KEY NAME"
    std::vector<uint8_t> cookie;     // the cookie it gave, if any
};

class LobbyServerUnderAttack : public NetBadInput {
protected:
    void SetUp() override {
        NetBadInput::SetUp();
        server_ = &Add("dll\\winet.dll");
        std::string error;
        ASSERT_TRUE(dpServe(server_->handle, "Beta", &error)) << error;
    }
    uint16_t ServerPort() const { return static_cast<uint16_t>(dpLocalPort(server_->handle)); }
    // A registration as a master's copy makes it: the cookie's round trip first.
    void Register(const Outsider& from, uint16_t key, const char* name) {
        const auto registration = Registration(key, name);
        const auto cookie = RegistrationCookie(from, ServerPort(), registration);
        ASSERT_EQ(cookie.size(), netwire::kCookieSize);
        DpCounters before, after;
        dpGetCounters(server_->handle, &before);
        from.SendTo(ServerPort(), WithCookie(registration, cookie));
        RunUntil([&] {
            dpGetCounters(server_->handle, &after);
            return after.datagramsIn > before.datagramsIn;
        }, 200);
    }
    // A query with the cookie given (empty: none), and what came back.
    Answered Ask(const Outsider& asker, const std::vector<uint8_t>& cookie = {}) {
        std::vector<uint8_t> query = Body(Sample("query"));
        for (size_t i = 0; i < cookie.size(); ++i) query.at(8 + i) = cookie[i];
        asker.SendTo(ServerPort(), Sealed(query));
        Answered a;
        RunUntil([&] {
            for (auto& d : asker.Take()) a.datagrams.push_back(d);
            return false;
        }, 60);
        for (const auto& d : a.datagrams) {
            if (d.size() < 8) continue;
            if (d[3] == netwire::kWireCookie) a.cookie = Slice(d, 8, netwire::kCookieSize);
            if (d[3] == netwire::kWireRelayed) {
                const uint8_t* desc = d.data() + 4 + 10;
                a.games.push_back(std::to_string(desc[kDpDescKey] | desc[kDpDescKey + 1] << 8) + " " +
                                  reinterpret_cast<const char*>(desc + 23));
            }
        }
        return a;
    }
    // The games listed, after the cookie's round trip.
    std::vector<std::string> Listed(const Outsider& asker) {
        const Answered first = Ask(asker);
        if (first.cookie.empty()) return first.games;
        return Ask(asker, first.cookie).games;
    }
    Node* server_ = nullptr;
};

TEST_F(LobbyServerUnderAttack, AListingIsChangedOnlyByItsRegistrant) {
    Outsider owner, stranger, asker;
    Register(owner, 0x1234, "g1");
    ASSERT_EQ(Listed(asker), std::vector<std::string>{"4660 g1"});
    g_trace.clear();
    Register(stranger, 0x1234, "takeover");
    ASSERT_EQ(g_trace.size(), 1u);
    EXPECT_NE(g_trace[0].find("from port " + std::to_string(stranger.Port()) +
                              " dropped: a game listed from another address has that key"),
              std::string::npos)
        << g_trace[0];
    EXPECT_EQ(Listed(asker), std::vector<std::string>{"4660 g1"});
    // Its registrant still changes it.
    Register(owner, 0x1234, "g1 renamed");
    EXPECT_EQ(Listed(asker), std::vector<std::string>{"4660 g1 renamed"});
}

TEST_F(LobbyServerUnderAttack, OneMachineListsAFewGamesAndTheOthersStillGetListed) {
    // One machine (127.0.0.2) registers from 70 ports.
    std::vector<std::unique_ptr<Outsider>> ports;
    g_trace.clear();
    for (uint16_t i = 0; i < 70; ++i) {
        ports.push_back(std::make_unique<Outsider>(0, INADDR_LOOPBACK + 1));
        // Each its own name: the server lists one game of a name at a time.
        Register(*ports.back(), static_cast<uint16_t>(0x2000 + i), ("filler" + std::to_string(i)).c_str());
    }
    const size_t perAddress = netinternal::kMaxRegisteredPerAddress;
    EXPECT_EQ(g_trace.size(), 70 - perAddress);
    EXPECT_NE(g_trace.back().find("its address lists as many games as it may"), std::string::npos) << g_trace.back();
    Outsider real, asker;
    Register(real, 0x1234, "real");
    const auto listed = Listed(asker);
    EXPECT_EQ(listed.size(), perAddress + 1);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "4660 real"), listed.end());
}

// A forged query (a stranger's address as its sender) gets no more than a few times its size
// back: the games listed go only to an asker that returned its cookie. The server's own answer
// and its answer to a server search stay small; a session's player list needs the cookie too.
TEST_F(LobbyServerUnderAttack, AQueryFromAnAddressNotYetProvedGetsNoMoreThanAFewTimesItsSize) {
    for (uint32_t machine = 1; machine <= 3; ++machine) {
        for (uint16_t i = 0; i < netinternal::kMaxRegisteredPerAddress; ++i) {
            Outsider game(0, INADDR_LOOPBACK + machine);
            Register(game, static_cast<uint16_t>(0x3000 + machine * 16 + i), ("listed" + std::to_string(machine * 16 + i)).c_str());
        }
    }
    Outsider asker;
    auto total = [](const Answered& a) {
        size_t bytes = 0;
        for (const auto& d : a.datagrams) bytes += d.size();
        return bytes;
    };
    const Answered first = Ask(asker);
    EXPECT_TRUE(first.games.empty());
    EXPECT_EQ(first.cookie.size(), netwire::kCookieSize);
    EXPECT_LE(total(first), 3 * netwire::kQueryDatagram);
    // Another address's cookie, or a made-up one, proves nothing.
    Outsider other;
    EXPECT_TRUE(Ask(other, first.cookie).games.empty());
    EXPECT_TRUE(Ask(asker, std::vector<uint8_t>(netwire::kCookieSize, 0x5A)).games.empty());
    const Answered proved = Ask(asker, first.cookie);
    EXPECT_EQ(proved.games.size(), 3 * netinternal::kMaxRegisteredPerAddress);
    EXPECT_GT(total(proved), 10 * netwire::kQueryDatagram) << "a proved asker gets the whole list";

    asker.SendTo(ServerPort(), Sample("server-query"));
    std::vector<std::vector<uint8_t>> got;
    RunUntil([&] {
        for (auto& d : asker.Take()) got.push_back(d);
        return !got.empty();
    }, 500);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LE(got[0].size(), 3 * netwire::kQueryDatagram);

    // A game's player list: its host answers a stranger's roster query with a cookie alone.
    Node& host = Add();
    Host(host, "roster", "A");
    auto roster = Body(Sample("roster"));
    const uint16_t key = Desc(host.handle)[kDpDescKey] | Desc(host.handle)[kDpDescKey + 1] << 8;
    roster.at(8) = static_cast<uint8_t>(key & 0xFF);
    roster.at(9) = static_cast<uint8_t>(key >> 8);
    // Sends the roster request and waits for the host's one answer.
    const auto ask = [&] {
        asker.SendTo(static_cast<uint16_t>(dpLocalPort(host.handle)), Sealed(roster));
        got.clear();
        RunUntil([&] {
            for (auto& d : asker.Take()) got.push_back(d);
            return !got.empty();
        }, 500);
    };
    ask();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][3], netwire::kWireCookie);
    for (size_t i = 0; i < netwire::kCookieSize; ++i) roster.at(10 + i) = got[0][8 + i];
    ask();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][3], netwire::kWireRosterAnswer);
}

// A registration from an address that has not sent back its cookie lists nothing (a forged
// sender could fill the list from many addresses) and gets back less than it sent; the list is
// bounded in all as well as per address, and a listing its registrant stops renewing goes.
TEST_F(LobbyServerUnderAttack, AListingNeedsTheCookiesRoundTripIsBoundedInAllAndExpires) {
    Outsider forger, other, asker;
    const auto registration = Registration(0x1234, "forged");
    const auto cookie = RegistrationCookie(forger, ServerPort(), registration);
    ASSERT_EQ(cookie.size(), netwire::kCookieSize);
    EXPECT_TRUE(Listed(asker).empty());
    // Another address's cookie, or a made-up one, proves nothing; a flood of them writes no log.
    g_trace.clear();
    other.SendTo(ServerPort(), WithCookie(registration, cookie));
    forger.SendTo(ServerPort(), WithCookie(registration, std::vector<uint8_t>(netwire::kCookieSize, 0x5A)));
    RunUntil([] { return false; }, 50);
    EXPECT_TRUE(Listed(asker).empty());
    EXPECT_TRUE(g_trace.empty());
    for (const auto& d : other.Take()) EXPECT_LT(d.size(), registration.size());
    forger.SendTo(ServerPort(), WithCookie(registration, cookie));
    ASSERT_TRUE(RunUntil([&] { return Listed(asker) == std::vector<std::string>{"4660 forged"}; }, 500));

    // In all: the list fills from as many machines as it takes (a game each), and the next
    // machine is refused.
    std::vector<std::unique_ptr<Outsider>> games;
    uint16_t key = 0x4000;
    for (uint32_t machine = 1; machine <= netinternal::kMaxRegistered; ++machine) {
        games.push_back(std::make_unique<Outsider>(0, INADDR_LOOPBACK + machine));
        Register(*games.back(), key, ("filler" + std::to_string(key)).c_str());
        ++key;
    }
    EXPECT_EQ(Listed(asker).size(), netinternal::kMaxRegistered);
    EXPECT_TRUE(std::any_of(g_trace.begin(), g_trace.end(),
                            [](const std::string& l) { return l.find("the list of games is full") != std::string::npos; }));
    // Nobody renews: every listing goes after its time, and the list takes games again.
    RunUntil([] { return false; }, netinternal::kRegisteredExpireMs + 100, 50);
    EXPECT_TRUE(Listed(asker).empty());
    Outsider late;
    Register(late, 0x2222, "late");
    EXPECT_EQ(Listed(asker), std::vector<std::string>{"8738 late"});
}

// A few machines that list as many games as each may still leave room: eight machines of eight
// games each take half the list and their first games, and machines with a game of their own
// are listed after them until the list is full.
TEST_F(LobbyServerUnderAttack, AFewMachinesCannotFillTheListForTheOthers) {
    const size_t perAddress = netinternal::kMaxRegisteredPerAddress;
    const size_t machines = netinternal::kMaxRegistered / perAddress;
    std::vector<std::unique_ptr<Outsider>> games;
    uint16_t key = 0x5000;
    g_trace.clear();
    for (uint32_t machine = 1; machine <= machines; ++machine)
        for (size_t i = 0; i < perAddress; ++i) {
            games.push_back(std::make_unique<Outsider>(0, INADDR_LOOPBACK + machine));
            Register(*games.back(), key, ("filler" + std::to_string(key)).c_str());
            ++key;
        }
    Outsider asker;
    const size_t filled = Listed(asker).size();
    // The shared half, and each machine's first game beyond it.
    const size_t shared = netinternal::kMaxRegistered - netinternal::kRegisteredKeptForFirst;
    EXPECT_LE(filled, shared + machines);
    EXPECT_EQ(g_trace.size(), machines * perAddress - filled);
    EXPECT_NE(g_trace.back().find("the rest of the list is kept for others"), std::string::npos) << g_trace.back();
    // Machines with one game each are all listed, up to the list's size; the next is refused.
    std::vector<std::string> late;
    for (uint32_t machine = machines + 1; late.size() + filled < netinternal::kMaxRegistered; ++machine) {
        games.push_back(std::make_unique<Outsider>(0, INADDR_LOOPBACK + machine));
        late.push_back(std::to_string(key) + " own" + std::to_string(key));
        Register(*games.back(), key, ("own" + std::to_string(key)).c_str());
        ++key;
    }
    const auto listed = Listed(asker);
    EXPECT_EQ(listed.size(), netinternal::kMaxRegistered);
    for (const std::string& game : late) EXPECT_NE(std::find(listed.begin(), listed.end(), game), listed.end()) << game;
    g_trace.clear();
    Outsider refused(0, INADDR_LOOPBACK + 200);
    Register(refused, key, "refused");
    ASSERT_EQ(g_trace.size(), 1u);
    EXPECT_NE(g_trace[0].find("the list of games is full"), std::string::npos) << g_trace[0];
}

// A game's key is its first registrant's while it renews the listing: another address's
// registration of it is refused, and once the registrant stops, its key lapses with the listing
// and the next registrant holds it.
TEST_F(LobbyServerUnderAttack, AKeyIsItsRegistrantsOnlyWhileItRenews) {
    Outsider first, second, asker;
    Register(first, 0x1234, "first");
    // The first registrant renews for longer than a listing lasts; the other is refused all along.
    for (uint32_t t = 0; t <= netinternal::kRegisteredExpireMs + 1000; t += netinternal::kServerRegisterMs) {
        Register(second, 0x1234, "second");
        Register(first, 0x1234, "first");
        RunUntil([] { return false; }, netinternal::kServerRegisterMs, 50);
    }
    EXPECT_EQ(Listed(asker), std::vector<std::string>{"4660 first"});
    // It stops: once its listing lapsed, the key is the next registrant's.
    RunUntil([] { return false; }, netinternal::kRegisteredExpireMs + 100, 50);
    Register(second, 0x1234, "second");
    EXPECT_EQ(Listed(asker), std::vector<std::string>{"4660 second"});
}

}  // namespace
