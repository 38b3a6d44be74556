// Clock offsets from ping replies, loss, the host's bandwidth step and "PB", and the budget test
// that ordnance and updates share: the game's handle against a scripted peer on loopback and
// the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/debug.h"
#include "net/net_layer_fixture.h"
#include "interface/gamekeys.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "support/trace_capture.h"

namespace {

class NetClockTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        TwoMembers();
        Net_AddPlayer(self_->id, "A");
        Net_AddPlayer(peer_->id, "B");
        Net_ResetClock();
    }
    // The peer's messages of one code, in order.
    std::vector<std::vector<uint8_t>> PeerGot(char a, char b) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : peer_->messages)
            if (m.second.size() >= 2 && m.second[0] == a && m.second[1] == b) out.push_back(m.second);
        return out;
    }
    static std::vector<uint8_t> PB(uint32_t budget, int size, uint32_t quarterInterval = 0) {
        std::vector<uint8_t> m(static_cast<size_t>(size), 0);
        m[0] = 'P';
        m[1] = 'B';
        Bytes_SetU32(m.data() + 2, budget);
        if (size >= 10) Bytes_SetU32(m.data() + 6, quarterInterval);
        return m;
    }
};

class BandwidthTest : public NetClockTest {};

TEST_F(NetClockTest, NetClockOffsetSignAndSpreadFromTheReplies) {
    struct Case {
        const char* what;
        uint16_t player;
        uint32_t t0, t1, t2;
        uint32_t offset, sign, spread;
    } cases[] = {
        // First sample: the midpoint and the round trip.
        {"peer behind", 100, 1000, 5000, 1100, 3950, 0, 100},
        // Tighter bounds combine: lower max(-4020, -4000), upper min(-3960, -3900).
        {"combined", 100, 2000, 6020, 2060, 3980, 0, 40},
        // The ring's best upper bound (-3960) lies below this sample's lower (-3900): the bounds
        // cross and the newest sample's bound holds.
        {"crossing", 100, 3000, 6900, 3010, 3900, 0, 0},
        {"peer ahead", 200, 1000, 500, 1040, 520, 1, 40},
        {"straddling zero", 300, 1000, 1010, 1040, 10, 1, 40},
        {"reply before the ping", 400, 1000, 900, 990, 90, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Net_OnPingReply(c.player, c.t0, c.t1, c.t2);
        const NetPingRecord& r = Net_PingRecord(c.player);
        EXPECT_EQ(r.offset.magnitude, c.offset);
        EXPECT_EQ(r.offset.sign, c.sign);
        EXPECT_EQ(r.spread, c.spread);
        EXPECT_EQ(r.measured, 1);
    }
    EXPECT_EQ(Net_PingRecord(100).count, 3);
    EXPECT_EQ(Net_PingRecord(100).AveragePing(), (100u + 60u + 10u) / 3u);
    EXPECT_EQ(Net_PingRecord(400).AveragePing(), 0u) << "a reply read before its ping counts 0";
}

TEST_F(NetClockTest, NetClockPingsCarryTheMeasuredOffsetAndLossFollowsTheReplies) {
    for (int i = 0; i < 10; ++i) Net_PingRound();
    ASSERT_TRUE(RunUntil([&] { return PeerGot('P', 'P').size() >= 10; }));
    const auto first = PeerGot('P', 'P').front();
    ASSERT_EQ(first.size(), 22u);
    EXPECT_EQ(Bytes_U32(first.data() + 6), 0u) << "not measured: no offset";
    EXPECT_EQ(Bytes_U32(first.data() + 10), 0u);
    EXPECT_EQ(Bytes_U32(first.data() + 18), 0u);
    EXPECT_EQ(Net_PingRecord(peer_->id).LossPercent(), 100u) << "ten pings unanswered";

    // A reply: only the newest bit; the next round shows loss again until its reply.
    const uint32_t now = Clock_GetNetTime();
    uint8_t reply[kMsgPRSize] = {'P', 'R'};
    Bytes_SetU32(reply + 2, now);
    Bytes_SetU32(reply + 6, now + 5000);
    Net_PingMessage(peer_->id, reply, kMsgPRSize);
    EXPECT_EQ(Net_PingRecord(peer_->id).LossPercent(), 90u);
    EXPECT_EQ(Net_FindPlayer(peer_->id)->lossPercent, 90u) << "the lag check reads it";
    Net_PingRound();
    EXPECT_GE(Net_PingRecord(peer_->id).LossPercent(), 10u);

    peer_->messages.clear();
    Net_PingRound();
    ASSERT_TRUE(RunUntil([&] { return !PeerGot('P', 'P').empty(); }));
    const auto measured = PeerGot('P', 'P').back();
    EXPECT_EQ(Bytes_U32(measured.data() + 6), Net_PingRecord(peer_->id).offset.magnitude);
    const NetPingRecord& r = Net_PingRecord(peer_->id);
    EXPECT_EQ(Bytes_U32(measured.data() + 18), r.offset.magnitude == 0 ? 1u : r.offset.sign);
}

TEST_F(NetClockTest, NetClockAPingIsAnsweredAndTheMastersCorrectionApplied) {
    // The peer (44) is not the lowest id: its correction is not applied, but it is answered.
    uint8_t ping[kMsgPPSize] = {'P', 'P'};
    Bytes_SetU32(ping + 2, 777);
    Bytes_SetU32(ping + 6, 5000);
    Bytes_SetU32(ping + 10, 123);
    Bytes_SetU32(ping + 18, 1);
    Clock_SetNetOffset(false, 0, 0);
    Net_SetHost(false);
    Net_PingMessage(peer_->id, ping, kMsgPPSize);
    ASSERT_TRUE(RunUntil([&] { return !PeerGot('P', 'R').empty(); }));
    EXPECT_EQ(Bytes_U32(PeerGot('P', 'R')[0].data() + 2), 777u) << "the ping's time echoed";
    const uint32_t before = Clock_GetNetTime();
    EXPECT_EQ(before, Plat_Milliseconds());

    // From the lowest id (the peer once the local record is gone) it is.
    Net_RemovePlayer(self_->id);
    Net_PingMessage(peer_->id, ping, kMsgPPSize);
    EXPECT_EQ(Clock_GetNetTime(), Plat_Milliseconds() + 5000);
    EXPECT_EQ(Clock_GetNetBase(), 123u);
    Clock_SetNetOffset(false, 0, 0);
}

TEST_F(BandwidthTest, HostStepFollowsTheWorstPing) {
    NetBandwidth& b = Net_Bandwidth();
    const uint32_t start = Plat_Milliseconds();
    // A worst average ping of exactly MaxPing (700) lowers the budget.
    Net_OnPingReply(peer_->id, 1000, 0, 1700);
    Net_BandwidthStep(start + 10);
    EXPECT_EQ(b.budget, 1499);
    EXPECT_EQ(b.sendInterval, 232u) << "700 / 3 = 233, rounded down to a multiple of 4";
    EXPECT_EQ(b.sendInterval % 4, 0u);

    // Clamped to [MinBandwidth, MaxBandwidth].
    b.budget = 900;
    Net_BandwidthStep(start + 20);
    EXPECT_EQ(b.budget, 1000);

    // "PB" at most every 2 s.
    peer_->messages.clear();
    for (uint32_t t = 100; t <= 6100; t += 100) Net_BandwidthStep(start + t);
    ASSERT_TRUE(RunUntil([&] { return PeerGot('P', 'B').size() >= 2; }, 2000));
    const auto reports = PeerGot('P', 'B');
    EXPECT_EQ(reports.size(), 2u) << "at 2.1 s and 4.2 s of the 6 s";
    EXPECT_EQ(Bytes_U32(reports[0].data() + 6), 232u / 4);

    // A low ping raises it by UpCount at every step more than a second after the last "PB" (the
    // session's start stands for one): not in the first second, each step of the second, and
    // again not in the second after the next "PB" (sent once 2 s have passed).
    Net_ResetClock();
    Net_OnPingReply(peer_->id, 1000, 0, 1100);
    const uint32_t now = Plat_Milliseconds();
    Net_BandwidthStep(now + 500);
    Net_BandwidthStep(now + 1000);
    EXPECT_EQ(b.budget, 1500);
    Net_BandwidthStep(now + 1001);
    Net_BandwidthStep(now + 1033);
    Net_BandwidthStep(now + 1500);
    EXPECT_EQ(b.budget, 1521);
    Net_BandwidthStep(now + 2001);
    EXPECT_EQ(b.budget, 1528) << "raised, then reported";
    Net_BandwidthStep(now + 2500);
    Net_BandwidthStep(now + 3001);
    EXPECT_EQ(b.budget, 1528);
    Net_BandwidthStep(now + 3002);
    EXPECT_EQ(b.budget, 1535);
    EXPECT_EQ(b.sendInterval, 48u) << "at least LimitLowNPPI (50), then a multiple of 4";

    // A full send queue (the peer stops reading, nothing is acknowledged) drops it to the minimum.
    b.budget = 3000;
    peer_->silent = true;
    std::vector<uint8_t> bulk(1000, 'x');
    int result = 0;
    for (int i = 0; i < 100 && result != 3; ++i)
        result = Net_Send(Net_GetSessionHandle(), self_->id, peer_->id, 1, bulk.data(), static_cast<int>(bulk.size()));
    ASSERT_EQ(result, 3);
    EXPECT_EQ(b.budget, 1000);
}

// With the network's debug display on, the host's budget is printed once a second, whether or
// not a "PB" goes out; off, never.
TEST_F(BandwidthTest, TheBudgetIsPrintedOnceASecondWhileTheDebugDisplayIsOn) {
    TraceCapture trace;
    Debug_SetOutputMode(kDebugOutDebugger);
    Net_OnPingReply(peer_->id, 1000, 0, 1100);
    const uint32_t start = Plat_Milliseconds();
    for (uint32_t t = 0; t <= 3050; t += 50) Net_BandwidthStep(start + t);
    EXPECT_EQ(trace.Count("Bandwidth = "), 0);
    Net_Globals().statsShown = true;  // the network's debug display
    for (uint32_t t = 4000; t <= 7050; t += 50) Net_BandwidthStep(start + t);
    EXPECT_EQ(trace.Count("Bandwidth = "), 4) << trace.All();
}

TEST_F(BandwidthTest, ReportSetsBudgetAndInterval) {
    NetBandwidth& b = Net_Bandwidth();
    struct Case {
        const char* what;
        int size;
        uint32_t quarter;
        uint32_t interval;
    } cases[] = {
        {"budget only", 6, 0, 50},
        {"too short for the word", 8, 99, 50},
        {"within the limits", 10, 25, 100},
        {"above LimitHiNPPI", 10, 1000, 333},
        {"below LimitLowNPPI", 10, 1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.sendInterval = 7;
        b.observedInterval = 0;
        const auto m = PB(2100, c.size, c.quarter);
        Net_Dispatch(peer_->id, m.data(), static_cast<int>(m.size()));
        EXPECT_EQ(b.budget, 2100);
        EXPECT_EQ(b.sendInterval, c.interval);
    }
    // A client that has seen long gaps accepts no interval below a third of them.
    b.observedInterval = 600;
    const auto m = PB(2100, 10, 25);
    Net_OnBandwidth(m.data(), 10);
    EXPECT_EQ(b.sendInterval, 200u);
}

TEST_F(BandwidthTest, QueueOrdnanceOnlyWithinTheBudget) {
    NetBandwidth& b = Net_Bandwidth();
    const uint8_t message[] = {'R', 'O', 1, 2, 3, 4, 5};
    b.budget = 1000000;
    EXPECT_EQ(Net_QueueOrdnance(message, sizeof message), 1);
    EXPECT_EQ(b.prefix, (std::vector<uint8_t>{1, 2, 3, 4, 5})) << "the body without its code";
    Net_ClearQueuedOrdnance();
    EXPECT_TRUE(b.prefix.empty());
    b.budget = 0;
    EXPECT_EQ(Net_QueueOrdnance(message, sizeof message), 0) << "over budget: the message waits";
    EXPECT_TRUE(b.prefix.empty());
    EXPECT_EQ(Net_CanSend(10), 0);
    b.budget = 1000000;
    EXPECT_EQ(Net_CanSend(10), 1);
}

TEST_F(NetClockTest, NetClockStatisticsOverlayHasElevenLines) {
    const std::vector<std::string> lines = Net_StatsLines(12.5f);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].rfind("Time: 12.5 | ", 0), 0u);
    EXPECT_EQ(lines[1], "BW: 1500 bytes | 12000 bits");
    EXPECT_EQ(lines[6].rfind("TX(U): total ", 0), 0u);
    EXPECT_NE(lines[7].find("| drop "), std::string::npos);
    EXPECT_EQ(lines[10], "DObj: pkts 0 | objs 0 | comp 0 | orig 0");
    // The toggle key reaches the overlay's switch.
    const bool shown = Net_Globals().statsShown;
    GameKey_Actions().netDebugToggle();
    EXPECT_NE(Net_Globals().statsShown, shown);
}

}  // namespace

namespace {

// A "d2" notice of the player with the id (its name left empty).
std::vector<uint8_t> Departed(uint16_t id) {
    std::vector<uint8_t> notice(kDpNoticeSize, 0);
    notice[0] = 'd';
    notice[1] = '2';
    notice[kNoticePlayerAt] = static_cast<uint8_t>(id & 0xFF);
    notice[kNoticePlayerAt + 1] = static_cast<uint8_t>(id >> 8);
    return notice;
}

}  // namespace

// Pings that went out while the master was silent went nowhere: once it is given up ("d2" of the
// lowest id) the others' loss starts again from none. Any other player's departure forgives
// nothing.
TEST_F(NetClockTest, TheFallenMastersSilenceIsNoLossOnTheWayToTheOthers) {
    const uint16_t master = static_cast<uint16_t>(self_->id - 4), other = static_cast<uint16_t>(peer_->id + 4);
    Net_AddPlayer(master, "M");
    Net_AddPlayer(other, "C");
    for (int i = 0; i < 7; ++i) Net_PingRound();
    ASSERT_EQ(Net_FindPlayer(peer_->id)->lossPercent, 70u);
    const std::vector<uint8_t> otherLeft = Departed(other);
    Net_Dispatch(0, otherLeft.data(), static_cast<int>(otherLeft.size()));
    EXPECT_EQ(Net_FindPlayer(peer_->id)->lossPercent, 70u) << "a member's departure";
    const std::vector<uint8_t> masterLeft = Departed(master);
    Net_Dispatch(0, masterLeft.data(), static_cast<int>(masterLeft.size()));
    EXPECT_EQ(Net_FindPlayer(peer_->id)->lossPercent, 0u);
    EXPECT_EQ(Net_PingRecord(peer_->id).LossPercent(), 0u);
    Net_PingRound();
    EXPECT_EQ(Net_PingRecord(peer_->id).LossPercent(), 10u) << "the count goes on from there";
}
