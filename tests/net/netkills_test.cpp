// Kill announcements and the local player's counters: the texts by kind, killer and own object,
// "MK" over two real library handles on loopback (self 40 "A", peer 44 "B"), and the counters
// in a player data store the test keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "net/netchat.h"
#include "net/netkills.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"

namespace {

std::vector<std::string> g_printed;
std::map<uint16_t, std::vector<uint8_t>> g_data;  // the local player's data by key

class KillTextTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        g_printed.clear();
        g_data.clear();
        KillText_Load();
        // The lines the chat window shows.
        savedHook_ = Chat_SetLineHook([](const char* text) { g_printed.emplace_back(text); });
    }
    void TearDown() override {
        Chat_SetLineHook(savedHook_);
        Net_ResetPlayers();
        NetLayerFixture::TearDown();
    }
    // The local player's data in the test's store (unreadable when a key was never written).
    static void FakeStore() {
        NetLibCalls& c = NetLib();
        c.getPlayerData = [](DpHandle*, uint16_t, uint16_t key, void* data, uint32_t* size, int) {
            const auto it = g_data.find(key);
            if (it == g_data.end() || *size < it->second.size()) return int{kDpFailed};
            std::memcpy(data, it->second.data(), it->second.size());
            *size = static_cast<uint32_t>(it->second.size());
            return int{kDpOk};
        };
        c.setPlayerData = [](DpHandle*, uint16_t, uint16_t key, const void* data, uint32_t size, int) {
            const auto* b = static_cast<const uint8_t*>(data);
            g_data[key].assign(b, b + size);
            return int{kDpOk};
        };
    }
    ChatLineHook savedHook_ = nullptr;
    static void Store(uint16_t key, int32_t value) {
        g_data[key].resize(4);
        Bytes_SetU32(g_data[key].data(), static_cast<uint32_t>(value));
    }
    static void StoreF(uint16_t key, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Store(key, static_cast<int32_t>(bits));
    }
    static int32_t Stored(uint16_t key) { return g_data.count(key) ? Bytes_I32(g_data[key].data()) : -12345; }
};

}  // namespace

TEST_F(KillTextTest, TheTextFollowsKindKillerKnownAndOwnObject) {
    const struct {
        int kind;
        bool known, own;
        const char* text;
    } cases[] = {
        {'P', false, false, "V's pilot killed"},
        {'P', false, true, "V killed"},
        {'P', true, false, "V's pilot killed_by K"},
        {'P', true, true, "V killed_by K"},
        {'S', false, false, "V's pilot sniped"},
        {'S', true, false, "V's pilot sniped by K"},
        {'S', true, true, "V sniped by K"},
        {'B', false, false, "V's building destroyed"},
        {'B', false, true, "V"},
        {'B', true, false, "V's building destroyed by K"},
        {'B', true, true, "V K"},
        {'E', false, false, "V ejected"},
        {'E', true, true, "V ejected"},
        {'C', false, false, "V's ship destroyed"},
        {'C', false, true, "V's ship destroyed"},  // the ship's text whatever the flag
        {'C', true, true, "V's ship destroyed by K"},
        {'?', true, false, "V's ship destroyed by K"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KillText_Compose("V", "K", c.kind, c.own, c.known), c.text)
            << char(c.kind) << " known " << c.known << " own " << c.own;
}

TEST_F(KillTextTest, CountersRestartOutsideTheirRangeAndShowOnlyZeroTo99999) {
    FakeStore();
    const struct {
        bool stored;
        int32_t before, after;
    } counts[] = {{false, 0, 1}, {true, 5, 6}, {true, 99998, 99999}, {true, 99999, 1}, {true, -99999, 1}, {true, -99998, -99997}};
    for (const auto& c : counts) {
        g_data.clear();
        if (c.stored) Store(kKeyKills, c.before), Store(kKeyDeaths, c.before);
        Net_CountLocalKill();
        Net_CountLocalDeath();
        EXPECT_EQ(Stored(kKeyKills), c.after) << c.before;
        EXPECT_EQ(Stored(kKeyDeaths), c.after) << c.before;
    }
    for (const auto& [value, shown] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {99999, 99999}, {100000, 0}, {-1, 0}})
        EXPECT_EQ(Net_ShownCount(value), shown) << value;

    // Scoring time: added to a stored value strictly inside 0..99999.9, else restarted.
    const struct {
        bool stored;
        float before, after;
    } times[] = {{false, 0, 2.5f}, {true, 10.0f, 12.5f}, {true, 0.0f, 2.5f}, {true, 99999.9f, 2.5f}, {true, -3.0f, 2.5f}};
    for (const auto& t : times) {
        g_data.clear();
        if (t.stored) StoreF(kKeyScoreTime, t.before);
        Net_AddLocalScoreTime(2.5f);
        EXPECT_EQ(Bytes_F32(g_data[kKeyScoreTime].data()), t.after) << t.before;
    }

    // A "PK" in play counts a kill; a life used publishes the lives left.
    Net_AddPlayer(44, "B")->status = 0;
    g_data.clear();
    const bool savedRunning = Game_Globals().missionRunning;
    Game_Globals().missionRunning = true;  // in play: the session (none here) is in its game
    const uint8_t pk[4] = {'P', 'K', 40, 0};
    Net_Dispatch(44, pk, 4);
    Game_Globals().missionRunning = savedRunning;
    EXPECT_EQ(Stored(kKeyKills), 1);
    Net_Globals().livesLeft = 3;
    Net_PublishLives();
    EXPECT_EQ(Stored(kKeyLives), 3);
}

TEST_F(KillTextTest, MKGoesToEveryoneWithNamesAndIsShownOnBothSides) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    // The peer's craft destroyed by self; an ejection names no killer.
    Net_SendKillMessage(44, 40, 'C', false);
    Net_SendKillMessage(40, kNetNoPlayer, 'E', true);
    std::vector<std::string> mk;
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& m : peer_->messages) mk.emplace_back(m.second.begin(), m.second.end());
        peer_->messages.clear();
        return mk.size() >= 2;
    }));
    ASSERT_EQ(mk.size(), 2u);
    for (const auto& m : mk) ASSERT_EQ(m.size(), 62u);
    const auto* a = reinterpret_cast<const uint8_t*>(mk[0].data());
    EXPECT_STREQ(reinterpret_cast<const char*>(a + 2), "B");
    EXPECT_STREQ(reinterpret_cast<const char*>(a + 27), "A");
    EXPECT_EQ(a[52], 'C');
    EXPECT_EQ(Bytes_U32(a + 54), 0u);
    EXPECT_EQ(Bytes_U32(a + 58), 1u);
    const auto* b = reinterpret_cast<const uint8_t*>(mk[1].data());
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 27), "");
    EXPECT_EQ(Bytes_U32(b + 54), 1u);
    EXPECT_EQ(Bytes_U32(b + 58), 0u);
    EXPECT_EQ(g_printed, (std::vector<std::string>{"B's ship destroyed by A", "A ejected"}));

    // Received: the names are cut at 24 characters whatever the sender wrote; short ones are dropped.
    // (A loss that names no killer: a line that credits a kill shows only for a kill counted.)
    g_printed.clear();
    std::vector<uint8_t> m(a, a + 62);
    std::memset(m.data() + 2, 'x', 50);
    Bytes_SetU32(m.data() + 58, 0);
    Net_Dispatch(44, m.data(), 62);
    Net_Dispatch(44, m.data(), 61);
    const std::string x24(24, 'x');
    EXPECT_EQ(g_printed, (std::vector<std::string>{x24 + "'s ship destroyed"}));
}
