// The network layer's globals, the one send path, the close and the respawn timer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/game.h"
#include "core/seams/net.h"
#include "fun3d/craftservices.h"
#include "fun3d/person.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "net/netwire.h"
#include "platform/clock.h"

namespace {

using nettest::NetLayerFixture;

class NetGlobals : public NetLayerFixture {};

// Setting the vehicle name "avtank12" keeps only its first six characters, "avtank", and the
// pilot's services read that same stored value.
TEST_F(NetGlobals, AccessorsKeepTheCommandLinesValuesAndTheirLimits) {
    Net_SetVehicleName("avtank12");
    EXPECT_STREQ(Net_GetVehicleName(), "avtank");
    EXPECT_STREQ(Person_Services().playerVehicleName(), "avtank") << "the pilot asks the same value";

    // Net_SetDeathmatch reduces any nonzero value to 1, while Net_SetDeathmatchFlag stores 5 as
    // given.
    Net_SetDeathmatch(5);
    EXPECT_EQ(Net_GetDeathmatch(), 1);
    EXPECT_TRUE(Seam_Net().isDeathmatch());
    Net_SetDeathmatchFlag(5);
    EXPECT_EQ(Net_GetDeathmatch(), 5);
    Net_SetDeathmatch(0);
    EXPECT_FALSE(Seam_Net().isDeathmatch());

    // The command line's switches are the values the accessors read, not copies of them.
    ASSERT_EQ(CmdLine_Parse("-host g7 -name Zed -deathmatch abc.qmn", nullptr, 0), 1);
    // Each accessor below reflects what CmdLine_Parse just set, and each setter writes back into
    // CmdLine_Globals.
    EXPECT_TRUE(Net_IsNetworkGame());
    EXPECT_TRUE(Net_IsHost());
    EXPECT_STREQ(Net_GetGameName(), "g7");
    EXPECT_STREQ(Net_GetPlayerName(), "Zed");
    EXPECT_TRUE(Net_IsDeathmatch());
    EXPECT_STREQ(Net_GetMissionFile(), "abc.qmn");
    Net_SetHost(false);
    EXPECT_FALSE(CmdLine_Globals().host);
    Net_SetNetworkGame(false);
    EXPECT_FALSE(CmdLine_Globals().networkGame) << "one flag";

    // Before any id is assigned, the local player id reads kNetNoPlayer; the copy accessor follows
    // the same id.
    EXPECT_EQ(Net_IsRasDialupNeeded(), 0);
    EXPECT_EQ(Net_GetLocalPlayerId(), kNetNoPlayer);
    Net_SetLocalPlayerId(48);
    EXPECT_EQ(Net_GetLocalPlayerId(), 48);
    EXPECT_EQ(Net_GetLocalPlayerIdCopy(), 48);
}

TEST_F(NetGlobals, ChoosingASessionCopiesTheWholeRecordAndNoMore) {
    // Exactly 95 bytes on the heap: a read of a 96th would be caught.
    auto record = std::make_unique<uint8_t[]>(kDescSize);
    // Bytes run 1 to 95, none zero, so a short, shifted or zeroed copy fails the memcmp.
    for (int i = 0; i < kDescSize; ++i) record[i] = static_cast<uint8_t>(i + 1);
    Net_ChooseSession(record.get());
    EXPECT_TRUE(Net_Globals().sessionChosen);
    EXPECT_EQ(0, std::memcmp(Net_Globals().sessionDesc, record.get(), kDescSize));
}

TEST_F(NetGlobals, RespawnTimerUsesOneLifePerDeathAndWaitsLongerForTheLast) {
    const struct {
        const char* what;
        bool deathmatch;
        int livesBefore;
        bool pendingBefore;
        int livesAfter;
        float delay;
    } cases[] = {
        {"lives left: 2.0 s", false, 3, false, 2, 2.0f},
        {"the last life: 5.0 s", false, 1, false, 0, 5.0f},
        {"a death while a respawn is pending uses no second life", false, 2, true, 2, 2.0f},
        {"a deathmatch counts no lives", true, 0, false, 0, 5.0f},
    };
    // A life used is published to the others: this player's lives-left counter in the library.
    static std::vector<int32_t> s_published;
    // Only 4-byte writes under kKeyLives are recorded, so other player data the timer publishes is
    // ignored.
    NetLib().setPlayerData = [](DpHandle*, uint16_t, uint16_t key, const void* data, uint32_t size, int) {
        if (key == kKeyLives && size == 4) s_published.push_back(Bytes_I32(static_cast<const uint8_t*>(data)));
        return static_cast<int>(kDpOk);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_published.clear();
        Net_SetDeathmatch(c.deathmatch);
        Net_Globals().livesLeft = c.livesBefore;
        // netTimeLimitArmed is the pending-respawn flag: when it is set, a second death reuses the
        // pending respawn instead of taking a life.
        Game_Globals().netTimeLimitArmed = c.pendingBefore;
        const float now = Clock_GetElapsed();
        Craft_Services().netStartRespawnTimer();
        EXPECT_EQ(Net_Globals().livesLeft, c.livesAfter);
        // A life is published only when the count changed, e.g. 3 becomes 2 and {2} is sent; the
        // pending and deathmatch cases publish nothing.
        EXPECT_EQ(s_published, c.livesAfter != c.livesBefore ? std::vector<int32_t>{c.livesAfter} : std::vector<int32_t>{});
        EXPECT_TRUE(Net_RespawnPending());
        // The respawn time is the elapsed clock plus the delay, e.g. 5.0 s when the count reaches
        // 0 or in a deathmatch.
        EXPECT_FLOAT_EQ(Game_Globals().netTimeLimit, now + c.delay);
    }
}

TEST_F(NetGlobals, NoPlayerIsNeverSentAndTheObjectsDoorSendsReliably) {
    TwoMembers();
    const uint8_t hello[] = {'H', 'I'};
    // A kNetNoPlayer sender, receiver or both makes Net_Send refuse with 8 before anything reaches
    // the wire.
    EXPECT_EQ(Net_Send(self_->handle, kNetNoPlayer, 44, 1, hello, 2), 8);
    EXPECT_EQ(Net_Send(self_->handle, 40, kNetNoPlayer, 1, hello, 2), 8);
    EXPECT_EQ(Net_Send(self_->handle, kNetNoPlayer, kNetNoPlayer, 0, hello, 2), 8);
    const uint8_t end[] = {'E', 'N', 'D'};
    ASSERT_EQ(Seam_Net().sendMessage(44, end, 3), 0);
    // The peer's first message is the marker, which proves none of the three refused sends went
    // out.
    EXPECT_EQ(PeerReceivedUntil("END"), std::vector<std::string>{"END"}) << "nothing went before the marker";

    // To 0: every other player, counted in the send statistics.
    ASSERT_EQ(Seam_Net().sendMessage(0, end, 3), 0);
    ASSERT_EQ(Net_BroadcastText("gg %d", 7), 0);
    // Broadcast text gains a "PC" prefix and a trailing NUL, so "gg 7" travels as 7 bytes.
    EXPECT_EQ(PeerReceivedUntil(std::string("PCgg 7\0", 7)), (std::vector<std::string>{"END", std::string("PCgg 7\0", 7)}));
    // Two sends are counted, 3 bytes of "END" plus 7 of text, giving 10.
    EXPECT_EQ(Net_Globals().messagesSent, 2u);
    EXPECT_EQ(Net_Globals().bytesSent, 10u);

    // Without a local player nothing goes out either.
    Net_SetLocalPlayerId(kNetNoPlayer);
    // With no local player a broadcast is refused with 8, just as for a kNetNoPlayer sender.
    EXPECT_EQ(Net_Broadcast(end, 3), 8);
    Net_SetSessionHandle(nullptr);
    // A null session handle fails with a different result, 3.
    EXPECT_EQ(Seam_Net().sendMessage(0, end, 3), 3) << "no session";
}

TEST_F(NetGlobals, CloseDrainsAtMostThreeSecondsAndLingersThreeMore) {
    TwoMembers();
    Net_Globals().hostPlayer = 40;
    Net_Globals().departedMaster = 44;
    const struct {
        const char* what;
        int freeze;
        bool linger;
        uint32_t least, most;
    } cases[] = {
        {"output never drains: 3 s", 6, false, 3000, 3010},
        {"ready at once: no wait", 0, false, 0, 0},
        {"ready at once, lingering: 3 s", 0, true, 3000, 3010},
        {"never ready, lingering: 6 s", 6, true, 6000, 6020},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The lambda captures nothing, so each case's value reaches it through this static.
        static int s_freeze;
        s_freeze = c.freeze;
        // A nonzero readyToFreeze keeps output undrained, so close waits its full 3 s; 0 returns
        // at once unless lingering adds 3 s.
        NetLib().readyToFreeze = [](DpHandle*) { return s_freeze; };
        const uint32_t start = Plat_Milliseconds();
        Net_Close(c.linger);
        const uint32_t took = Plat_Milliseconds() - start;
        // The upper bounds leave 10 or 20 ms of slack over the timed waits.
        EXPECT_GE(took, c.least);
        EXPECT_LE(took, c.most);
        // Close resets the host and the departed master to kNetNoPlayer in every case.
        EXPECT_EQ(Net_Globals().hostPlayer, kNetNoPlayer);
        EXPECT_EQ(Net_Globals().departedMaster, kNetNoPlayer);
    }
}

}  // namespace
