// The session library over the faulty wire: ENet's reliability is what these faults test.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "platform/netlib/dp.h"

namespace {

using nettest::Node;

class NetFault : public nettest::NetFixture {
protected:
    // Applies a fault setting to one node's handle; because it uses ASSERT_EQ inside a void
    // helper, a failure returns only from this helper, so the calling test keeps running unless it
    // checks for failure itself.
    void Faulty(Node& n, int loss, int dup, int reorder, uint32_t seed, int garbage = 0) {
        DpFaults f;
        f.loss = loss;
        f.dup = dup;
        f.reorder = reorder;
        f.garbage = garbage;
        f.seed = seed;
        ASSERT_EQ(dpSetFaults(n.handle, f), kDpOk);
    }
    // Reads bytes 2 to 5 as a little-endian number, so bytes 2A 01 00 00 give 298; byte 5 is
    // widened before the 24-bit shift. A message shorter than 6 bytes yields 0xFFFFFFFF, which
    // matches none of the sequence numbers these tests send.
    static uint32_t Number(const std::vector<uint8_t>& m) {
        return m.size() >= 6 ? (m[2] | (m[3] << 8) | (m[4] << 16) | (uint32_t(m[5]) << 24)) : 0xFFFFFFFFu;
    }
    // Writes the tag 'P','N' and then i in little-endian order, padding with zeros up to size;
    // size must be at least 6 or the writes run past the end.
    static std::vector<uint8_t> Numbered(uint32_t i, size_t size = 6) {
        std::vector<uint8_t> m(size, 0);
        m[0] = 'P';
        m[1] = 'N';
        for (int k = 0; k < 4; ++k) m[2 + k] = static_cast<uint8_t>(i >> (8 * k));
        return m;
    }
    // The numbers n received from `from`, in order.
    static std::vector<uint32_t> From(const Node& n, uint16_t from) {
        // Keeps the arrival order of n.messages, so duplicates and reorderings stay visible to the
        // exact comparisons.
        std::vector<uint32_t> out;
        for (const auto& m : n.messages)
            if (m.first == from) out.push_back(Number(m.second));
        return out;
    }
};

TEST_F(NetFault, ReliableMessagesArriveOnceInOrderUnderLossDuplicationAndReordering) {
    Node& host = Add();
    Node& b = Add();
    Node& c = Add();
    // Each node gets a different seed so that each one produces its own sequence of faults.
    Faulty(host, 30, 30, 30, 11);
    Faulty(b, 30, 30, 30, 12);
    Faulty(c, 30, 30, 30, 13);
    Host(host, "rough", "A");
    ASSERT_EQ(Join(b, "rough", "B"), "open ok");
    ASSERT_EQ(Join(c, "rough", "C"), "open ok");
    // Sending starts only after b has recorded the line naming C, so that both receivers are in
    // place first.
    ASSERT_TRUE(RunUntil([&] { return b.Heard("d1 48 C"); }));

    for (uint32_t i = 0; i < 1000; ++i) {
        const auto m = Numbered(i);
        // The fourth argument is 1 here and 0 in the unreliable test; From(..., 44) later picks
        // these messages out by the number 44.
        ASSERT_EQ(dpSend(b.handle, 44, 0, 1, m.data(), static_cast<uint32_t>(m.size())), kDpOk);
        // Every 50 sends the network is pumped for a short while, so the send queue is not filled
        // all at once.
        if (i % 50 == 49) RunUntil([] { return false; }, 10);
    }
    // The check uses >= because duplicates could push a count past 1000; the exact comparisons
    // below catch any extra or misplaced number.
    ASSERT_TRUE(RunUntil([&] { return From(host, 44).size() >= 1000 && From(c, 44).size() >= 1000; }, 60000, 10));
    std::vector<uint32_t> want(1000);
    for (uint32_t i = 0; i < 1000; ++i) want[i] = i;
    RunUntil([] { return false; }, 500, 10);  // late duplicates would show here
    EXPECT_EQ(From(host, 44), want);
    EXPECT_EQ(From(c, 44), want);
    DpCounters counters;
    dpGetCounters(b.handle, &counters);
    // These counters show that the faults actually fired, so the test cannot pass on a clean wire.
    EXPECT_GT(counters.faultsLost, 0u);
    EXPECT_GT(counters.faultsDuplicated, 0u);
    EXPECT_GT(counters.faultsReordered, 0u);
}

TEST_F(NetFault, UnreliableMessagesNeverArriveTwiceWithoutDuplication) {
    Node& host = Add();
    Node& b = Add();
    // Duplication is 0, so any repeat seen by b would come from the session library and not from
    // the fault layer.
    Faulty(host, 20, 0, 30, 21);
    Faulty(b, 20, 0, 30, 22);
    Host(host, "lossy", "A");
    ASSERT_EQ(Join(b, "lossy", "B"), "open ok");
    for (uint32_t i = 0; i < 300; ++i) {
        const auto m = Numbered(i);
        ASSERT_EQ(dpSend(host.handle, 40, 44, 0, m.data(), static_cast<uint32_t>(m.size())), kDpOk);
        RunUntil([] { return false; }, 5);
    }
    RunUntil([] { return false; }, 1000, 10);
    const auto got = From(b, 40);
    // With 20% loss on both sides, the two bounds show that some messages got through and some
    // were lost.
    EXPECT_GT(got.size(), 100u);
    EXPECT_LT(got.size(), 300u);
    std::vector<bool> seen(300, false);
    for (uint32_t n : got) {
        // This guards the index into seen; a short message would give 0xFFFFFFFF and stop the test
        // here.
        ASSERT_LT(n, 300u);
        EXPECT_FALSE(seen[n]) << "message " << n << " arrived twice";
        seen[n] = true;
    }
}

TEST_F(NetFault, AFloodOfGarbageLeavesTheSessionAndItsOrder) {
    Node& host = Add();
    Node& b = Add();
    Faulty(host, 0, 0, 0, 31, 50);  // the host also sprays garbage at the joiner's port
    Host(host, "flood", "A");
    ASSERT_EQ(Join(b, "flood", "B"), "open ok");

    // The fixed seed makes the junk and the message sizes the same on every run.
    std::mt19937 random(7);
    auto junk = [&](bool ours) {
        std::vector<uint8_t> bytes(random() % 700);
        for (uint8_t& x : bytes) x = static_cast<uint8_t>(random());
        // Only even k gets the header, so three of the five datagrams in each round carry it and
        // two are fully random.
        if (ours && bytes.size() >= 4) {
            // Our header in front of random bytes: a short, a carried ENet datagram or a query.
            bytes[0] = 'G';
            bytes[1] = 'V';
            bytes[2] = 2;  // the wire version
            bytes[3] = static_cast<uint8_t>(1 + random() % 3);
        }
        return bytes;
    };
    for (uint32_t i = 0; i < 400; ++i) {
        for (int k = 0; k < 5; ++k) {
            const auto bytes = junk(k % 2 == 0);
            // Source ports run from 40000 to 40003; each round injects 5 datagrams, 2000 in all.
            dpInjectDatagram(b.handle, static_cast<uint16_t>(40000 + random() % 4), bytes.data(), bytes.size());
        }
        // Sizes run from 6 to 205 bytes, so Number can always read the sequence number.
        const auto m = Numbered(i, 1 + 5 + random() % 200);
        ASSERT_EQ(dpSend(host.handle, 40, 44, 1, m.data(), static_cast<uint32_t>(m.size())), kDpOk);
        if (i % 20 == 19) RunUntil([] { return false; }, 10);
    }
    ASSERT_TRUE(RunUntil([&] { return From(b, 40).size() >= 400; }));
    std::vector<uint32_t> want(400);
    for (uint32_t i = 0; i < 400; ++i) want[i] = i;
    EXPECT_EQ(From(b, 40), want);
    // The garbage must not change the player count or produce the lines checked for on the next
    // two lines.
    EXPECT_EQ(dpNumPlayers(b.handle), 2);
    EXPECT_FALSE(b.Heard("d9"));
    EXPECT_FALSE(b.Heard("d2 40 A"));
    DpCounters counters;
    dpGetCounters(b.handle, &counters);
    EXPECT_GT(counters.droppedDatagrams, 500u);
    dpGetCounters(host.handle, &counters);
    EXPECT_GT(counters.faultsGarbage, 0u);
    // The session still carries messages both ways.
    ASSERT_EQ(dpSend(b.handle, 44, 40, 1, "PCstill", 7), kDpOk);
    EXPECT_TRUE(RunUntil([&] { return host.Heard("msg 44 7"); }));
}

TEST_F(NetFault, TheVariableSetsTheFaultsOfEveryNewHandle) {
    // The variable is read when a handle is created: host and b get full loss, while clean, added
    // after unsetenv, gets none.
    setenv("GRAVENHOLT_NET_FAULTS", "loss=100,seed=3", 1);
    Node& host = Add();
    Node& b = Add();
    unsetenv("GRAVENHOLT_NET_FAULTS");
    Node& clean = Add();
    Host(host, "cut", "A");
    EXPECT_TRUE(Find(b, "cut").empty());  // every query of b is lost
    EXPECT_TRUE(Find(clean, "cut").empty());  // every answer of the host is lost
    DpCounters counters;
    dpGetCounters(b.handle, &counters);
    EXPECT_GT(counters.faultsLost, 0u);
    // Under total loss b counts no datagrams as sent, so lost datagrams are not included in
    // datagramsOut.
    EXPECT_EQ(counters.datagramsOut, 0u);
    dpGetCounters(clean.handle, &counters);
    EXPECT_EQ(counters.faultsLost, 0u);
    EXPECT_GT(counters.datagramsOut, 0u);
    // A value that does not parse leaves a new handle without faults.
    setenv("GRAVENHOLT_NET_FAULTS", "loss=lots", 1);
    Node& plain = Add();
    unsetenv("GRAVENHOLT_NET_FAULTS");
    // Clearing the host's faults leaves only plain's own setting in the way, so finding the
    // session shows that "loss=lots" gave plain no faults.
    dpSetFaults(host.handle, DpFaults{});
    EXPECT_FALSE(Find(plain, "cut").empty());
}

}  // namespace
