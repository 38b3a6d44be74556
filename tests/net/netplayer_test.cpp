// The session's player records over two real library handles on loopback (self hosts as 40 "A",
// peer joins as 44 "B"): slots, lookups, the spawn hand-out and handshake, the lag check with its
// automatic kick, and the player bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/game.h"
#include "fun3d/spawnlist.h"
#include "fun3d/teamrecord.h"
#include "net/net_layer_fixture.h"
#include "net_content.h"
#include "net/nametags.h"
#include "net/netglobals.h"
#include "net/netsession.h"
#include "core/seams/net.h"
#include "net/netclock.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "platform/netlib/netlib.h"

namespace {

class NetPlayerTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        SpawnList_Reset();
    }
    void TearDown() override {
        Net_ResetPlayers();
        SpawnList_Reset();
        NetLayerFixture::TearDown();
    }
    // The peer's messages from self until the one with that code, as strings.
    std::vector<std::string> PeerGot(const std::string& code) {
        std::vector<std::string> got;
        EXPECT_TRUE(RunUntil([&] {
            for (const auto& m : peer_->messages)
                if (m.second.size() >= 2 && std::string(m.second.begin(), m.second.begin() + 2) == code) return true;
            return false;
        })) << "waiting for " << code;
        for (const auto& m : peer_->messages) got.emplace_back(m.second.begin(), m.second.end());
        peer_->messages.clear();
        return got;
    }
    static bool HasCode(const std::vector<std::string>& got, const std::string& code) {
        for (const auto& m : got)
            if (m.compare(0, code.size(), code) == 0) return true;
        return false;
    }
};

}  // namespace

TEST_F(NetPlayerTest, SlotsNamesLookupsAndTheIterator) {
    // Thirty-one records from names take slots 1..31; the 32nd gets none and the mask stays full.
    for (uint16_t i = 0; i < 32; ++i) Net_AddPlayer(static_cast<uint16_t>(100 + i * 4), "p");
    EXPECT_EQ(Net_GetPlayerTeamSlot(100), 1);
    EXPECT_EQ(Net_GetPlayerTeamSlot(100 + 30 * 4), 31);
    EXPECT_EQ(Net_GetPlayerTeamSlot(100 + 31 * 4), 0);
    EXPECT_EQ(Net_TeamSlotMask(), 0x7FFFFFFFu);
    // A freed slot goes to the next record from a name; one with a slot leaves the mask alone.
    Net_RemovePlayer(108);
    EXPECT_EQ(Net_TeamSlotMask(), 0x7FFFFFFBu);
    Net_AddPlayerWithSlot(900, "blob", 5);
    EXPECT_EQ(Net_GetPlayerTeamSlot(900), 5);
    EXPECT_EQ(Net_TeamSlotMask(), 0x7FFFFFFBu);
    Net_AddPlayer(904, "next");
    EXPECT_EQ(Net_GetPlayerTeamSlot(904), 3);
    // A second add for a known id changes nothing.
    Net_AddPlayer(904, "other");
    EXPECT_STREQ(Net_GetPlayerName(904), "next");
    Net_RemoveAllPlayers();
    EXPECT_EQ(Net_TeamSlotMask(), 0u);

    // A 30-character name is kept as its first 24.
    Net_AddPlayer(40, "abcdefghijklmnopqrstuvwxyz1234");
    EXPECT_STREQ(Net_GetPlayerName(40), "abcdefghijklmnopqrstuvwx");
    Net_AddPlayer(48, "C");
    Net_AddPlayer(44, "B");
    EXPECT_EQ(Net_FindPlayer(kNetNoPlayer), nullptr);
    EXPECT_EQ(Net_FindPlayer(52), nullptr);
    EXPECT_EQ(Net_GetPlayerTeamSlot(52), 0);
    EXPECT_EQ(Net_GetPlayerIdByName("B"), 44);
    EXPECT_EQ(Net_GetPlayerIdByName("nobody"), 0);
    EXPECT_EQ(Net_LowestPlayerId(), 40);
    std::vector<uint16_t> order;
    const char* name = nullptr;
    for (uint16_t id = Net_FirstPlayer(&name, nullptr, nullptr, nullptr); id != kNetNoPlayer;
         id = Net_NextPlayer(&name, nullptr, nullptr, nullptr))
        order.push_back(id);
    EXPECT_EQ(order, (std::vector<uint16_t>{40, 44, 48}));
    EXPECT_EQ(Net_NextPlayer(nullptr, nullptr, nullptr, nullptr), kNetNoPlayer);

    Net_RecordKill(44, 40);
    Net_RecordKill(44, kNetNoPlayer);
    Net_RecordKill(52, 40);  // an unknown victim counts nothing
    int deaths = 0, kills = 0;
    Net_FirstPlayer(nullptr, &deaths, &kills, nullptr);
    EXPECT_EQ(kills, 1);
    Net_NextPlayer(nullptr, &deaths, &kills, nullptr);
    EXPECT_EQ(deaths, 2);
}

TEST_F(NetPlayerTest, RemovalInPlayLeavesTheTeamAlliedWithItselfAndFreesTheSpawnPoint) {
    TeamRecord_CreateAll();
    const int32_t savedState = Game_GetState();
    Game_SetState(kStateRun);
    NetPlayer* p = Net_AddPlayerWithSlot(44, "B", 3);
    TeamRecord::Get(3)->AddAlly(2);
    TeamRecord::Get(2)->AddAlly(3);
    TeamRecord::Get(3)->AddAlly(5);
    TeamRecord::Get(5)->AddAlly(3);
    SpawnListPoint point(1, 2, 3);
    point.SetClaimant(p);
    Net_RemovePlayer(44);
    EXPECT_EQ(point.claimant, nullptr);
    EXPECT_EQ(Net_FindPlayer(44), nullptr);
    EXPECT_TRUE(TeamRecord::Get(3)->IsAlly(3));
    for (int other : {1, 2, 4, 5, 6, 7}) {
        EXPECT_FALSE(TeamRecord::Get(3)->IsAlly(other)) << other;
        EXPECT_FALSE(TeamRecord::Get(other)->IsAlly(3)) << other;
    }
    SpawnList_Remove(&point);
    Game_SetState(savedState);
    TeamRecord_DestroyAll();
}

TEST_F(NetPlayerTest, HostHandsOutTheFarthestPointAndTheJoinerTakesIt) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_SetHost(true);
    Net_AddPlayer(40, "A")->status = 0;
    Net_AddPlayer(44, "B");
    // Without a free point nothing goes out.
    Net_HandOutSpawnPoints();
    SpawnListPoint a(10, 20, 30), b(400, 5, 600);
    SpawnClaimant other;
    a.SetClaimant(&other);
    Net_HandOutSpawnPoints();
    // The host's statistics records of the two new players ("CS") went out before it.
    auto got = PeerGot("PS");
    std::erase_if(got, [](const std::string& m) { return m.compare(0, 2, "CS") == 0; });
    ASSERT_EQ(got.size(), 1u);
    const auto* ps = reinterpret_cast<const uint8_t*>(got[0].data());
    ASSERT_EQ(got[0].size(), 18u);
    EXPECT_EQ(Bytes_F32(ps + 2), 400.0f);
    EXPECT_EQ(Bytes_F32(ps + 6), 5.0f);
    EXPECT_EQ(Bytes_F32(ps + 10), 600.0f);
    EXPECT_EQ(Bytes_I32(ps + 14), Net_GetPlayerTeamSlot(44));
    EXPECT_EQ(Net_FindPlayer(44)->spawnPoint, &b);

    // The joiner's side: waiting for its spawn (state 7) it takes position and slot and plays.
    // It is no host: a spawn is taken only from the host.
    Net_ResetPlayers();
    Net_SetHost(false);
    Net_SetLocalPlayerId(44);
    Net_SetTeamSlot(-1);
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    nettest::SessionInState session(kSessionWaitingForSpawn);
    ASSERT_EQ(Net_Dispatch(40, ps, 18), kNetGoOn);
    EXPECT_EQ(Net_GetSessionState(), kSessionInGame);
    EXPECT_TRUE(Net_SpawnState().received);
    EXPECT_EQ(Net_SpawnState().position.x, 400.0f);
    EXPECT_EQ(Net_GetTeamSlot(), Bytes_I32(ps + 14));
    EXPECT_EQ(Net_FindPlayer(44)->status, 0u);
    SpawnList_Remove(&a);
    SpawnList_Remove(&b);
}

TEST_F(NetPlayerTest, TheStartupHandshakeSendsSSUntilKAAndAnswersSS) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    Net_RestartHandshake();
    const uint32_t t = Plat_Milliseconds();
    EXPECT_TRUE(Net_StartupHandshake(t));
    auto got = PeerGot("SS");
    EXPECT_EQ(got.back().size(), 4u);
    EXPECT_TRUE(Net_StartupHandshake(t + 100));  // not yet time for the next
    EXPECT_TRUE(Net_StartupHandshake(t + 500));
    got = PeerGot("SS");
    EXPECT_EQ(got.size(), 1u);
    // The peer's "SS" is answered with "KA" and marks it started; its "KA" ends the handshake.
    EXPECT_FALSE(Net_AllPlayersStarted());
    const uint8_t ss[4] = {'S', 'S', 0, 0};
    Net_Dispatch(44, ss, 4);
    EXPECT_TRUE(HasCode(PeerGot("KA"), "KA"));
    EXPECT_TRUE(Net_AllPlayersStarted());
    const uint8_t ka[2] = {'K', 'A'};
    Net_Dispatch(44, ka, 2);
    EXPECT_FALSE(Net_StartupHandshake(t + 1000));
}

// A player who comes into a game already in play (one who left and joins again, with a new id)
// waits for the others' "SS": a machine whose own start-up handshake was over sends it anew.
TEST_F(NetPlayerTest, APlayerWhoComesIntoAGameInPlayGetsTheHandshake) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_AddPlayer(40, "A");
    Net_RestartHandshake();
    const uint32_t t = Plat_Milliseconds();
    EXPECT_FALSE(Net_StartupHandshake(t));  // alone: over at once
    EXPECT_FALSE(Net_StartupHandshake(t + 1000));
    EXPECT_FALSE(HasCode(Sent(), "SS"));
    Net_AddPlayer(44, "B");
    EXPECT_TRUE(Net_StartupHandshake(t + 2000));
    EXPECT_TRUE(HasCode(PeerGot("SS"), "SS"));
    const uint8_t ka[2] = {'K', 'A'};
    Net_Dispatch(44, ka, 2);
    EXPECT_FALSE(Net_StartupHandshake(t + 3000));
}

TEST_F(NetPlayerTest, APlayerHeardBeforeItsJoinNoticeGetsARecordFromItsNameAndBlob) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    uint8_t blob[kBlobSize] = {0x0B};  // slot in the low 3 bits: 3
    ASSERT_EQ(NetLib().setPlayerBlob(peer_->handle, peer_->id, blob, kBlobSize), 0);
    ASSERT_TRUE(RunUntil([&] {
        uint8_t seen[kBlobSize] = {};
        uint32_t size = kBlobSize;
        return NetLib().getPlayerBlob(self_->handle, 44, seen, &size) == 0 && seen[0] == 0x0B;
    }));
    SpawnListPoint point(0, 0, 0);
    const uint8_t update[8] = {'*', 0, 0, 0, 0, 0, 0, 0};
    Net_Dispatch(44, update, 8);
    NetPlayer* p = Net_FindPlayer(44);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "B");
    EXPECT_EQ(p->teamSlot, 3);
    EXPECT_EQ(p->status, 0u);
    EXPECT_EQ(p->inPlayTime, 0u);  // no spawn point held: not yet in play for the lag check
    point.SetClaimant(p);
    Clock_SetTime(12.5f);
    Net_OnPlayerPacket(44);
    EXPECT_EQ(p->inPlayTime, Clock_GetTimeMs());
    EXPECT_GT(p->inPlayTime, 12000u);
    EXPECT_EQ(p->spawnPoint, &point);  // kept outside a deathmatch
    Net_SetDeathmatch(1);
    Net_OnPlayerPacket(44);
    EXPECT_EQ(p->spawnPoint, nullptr);
    Net_SetDeathmatch(0);
    SpawnList_Remove(&point);
}

TEST_F(NetPlayerTest, LagIsWarnedAndTheHostAutoKicks) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_SetHost(true);
    Net_AddPlayer(40, "A");
    NetPlayer* p = Net_AddPlayer(44, "B");
    const struct {
        const char* what;
        uint32_t inPlay, ping, loss, now;
        bool lagging;
    } cases[] = {
        {"not in play", 0, 5000, 90, 50000, false},
        {"in play less than AutoKickStart", 1000, 5000, 90, 11000, false},
        {"loss exactly 50 %", 1000, 0, 50, 50000, false},
        {"ping exactly AutoKickPing", 1000, 1000, 0, 50000, false},
        {"loss over 50 %", 1000, 0, 51, 50000, true},
        {"ping over AutoKickPing", 1000, 1001, 0, 50000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p->inPlayTime = c.inPlay;
        p->averagePing = c.ping;
        p->lossPercent = c.loss;
        p->lagStart = 0;
        Net_CheckLag(c.now);
        EXPECT_EQ(p->lagStart, c.lagging ? c.now : 0u);
    }
    // Lagging since 50000: at 60000 not yet kicked, past 60000 "AK" to it and "AS" to all.
    peer_->messages.clear();
    Net_CheckLag(60000);
    EXPECT_EQ(p->lagStart, 50000u);
    Net_CheckLag(60001);
    EXPECT_EQ(p->lagStart, 0xFFFFFFFFu);
    auto got = PeerGot("AS");
    EXPECT_TRUE(HasCode(got, "AK"));
    EXPECT_EQ(got.back(), std::string("AS\x2C\x00", 4));
    // The kick removes the player: the host's session closes its link, and it hears itself gone.
    ASSERT_TRUE(RunUntil([&] { return self_->Heard("d2 44 B") && peer_->Heard("d2 44 B"); }));
    EXPECT_EQ(NetLib().numPlayers(self_->handle), 1);
    ASSERT_TRUE(RunUntil([&] { return peer_->lastResult == kDpSessionLost; }));
    // Recovered: the lag state clears.
    p->averagePing = 0;
    Net_CheckLag(66000);
    EXPECT_EQ(p->lagStart, 0u);
}

// A late joiner builds its world, then works through what came meanwhile: its pings come back
// seconds late and some not at all, while it loads (its first packet in play may come before its
// load is done) and for a few seconds after. That is no lag: its lag is judged only once its
// load is done (as the session tells) and it settled, "AutoKickStart" later, its ping statistics
// started afresh there; it is never warned nor kicked. The same spike after it settled is lag.
TEST_F(NetPlayerTest, AJoinersPingSpikeWhileItLoadsAndSettlesIsNoLag) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_SetHost(true);
    Net_AddPlayer(40, "A");
    NetPlayer* p = Net_AddPlayer(44, "B");
    // The spike as the ping rounds leave it: ten round trips of 2531 ms, three of ten lost.
    auto spike = [&] {
        NetPingRecord& r = Net_PingRecord(44);
        r.count = kPingSamples;
        for (NetPingSample& sample : r.ring) sample.roundTrip = 2531;
        r.replyBits = 0xFFFFFFFFu << 3;
        p->averagePing = r.AveragePing();
        p->lossPercent = r.LossPercent();
    };
    bool warned = false;
    // The lag checks every half second until `until`, the pings spiking until `spikeUntil`.
    uint32_t now = 20000;
    auto checks = [&](uint32_t until, uint32_t spikeUntil) {
        for (; now <= until; now += 500) {
            if (now <= spikeUntil) spike();
            Net_CheckLag(now);
            warned = warned || p->lagStart != 0;
        }
    };
    NetLib().setLoading(peer_->handle, 1);
    ASSERT_TRUE(RunUntil([&] { return NetLib().playerLoading(self_->handle, 44) == 1; }));
    p->inPlayTime = now;
    checks(50000, 50000);  // 30 s of loading, far past AutoKickStart after its first packet
    NetLib().setLoading(peer_->handle, 0);
    ASSERT_TRUE(RunUntil([&] { return NetLib().playerLoading(self_->handle, 44) == 0; }));
    checks(90000, 55000);  // a few seconds settling, then its pings come back in time
    EXPECT_FALSE(warned);
    EXPECT_EQ(p->averagePing, 0u);
    EXPECT_EQ(p->lossPercent, 0u);
    peer_->messages.clear();
    const uint8_t end[2] = {'E', 'N'};
    ASSERT_EQ(Seam_Net().sendMessage(44, end, 2), 0);
    EXPECT_FALSE(HasCode(PeerGot("EN"), "AK"));

    // Settled, the same spike is lag: warned at once, kicked "AutoKickTime" later.
    const uint32_t later = now + 10000;
    spike();
    Net_CheckLag(later);
    EXPECT_EQ(p->lagStart, later);
    Net_CheckLag(later + 10001);
    EXPECT_EQ(p->lagStart, 0xFFFFFFFFu);
    EXPECT_TRUE(HasCode(PeerGot("AK"), "AK"));
}

namespace {

// A one-bit picture of the size with its pixel bytes counting up from 1.
std::vector<uint8_t> OneBitPicture(int32_t width, int32_t height, uint16_t bits, size_t pixelBytes) {
    std::vector<uint8_t> file(62 + pixelBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    Bytes_SetU32(file.data() + 18, static_cast<uint32_t>(width));
    Bytes_SetU32(file.data() + 22, static_cast<uint32_t>(height));
    file[28] = static_cast<uint8_t>(bits);
    for (size_t i = 0; i < pixelBytes; ++i) file[62 + i] = static_cast<uint8_t>(i + 1);
    return file;
}

}  // namespace

TEST_F(NetPlayerTest, TheBitmapReaderNeverReadsPastTheFileOrTheBitmap) {
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        bool ok;
        size_t copied;
    } cases[] = {
        {"64 x 32", OneBitPicture(64, 32, 1, 256), true, 256},
        {"bottom-up height", OneBitPicture(64, -32, 1, 256), true, 256},
        {"wider than the bitmap", OneBitPicture(4096, 4096, 1, 300), true, 256},
        {"shorter than it says", OneBitPicture(64, 32, 1, 10), true, 10},
        {"eight bits a pixel", OneBitPicture(64, 32, 8, 256), false, 0},
        {"no pixels", OneBitPicture(64, 32, 1, 0), false, 0},
        {"zero width", OneBitPicture(0, 32, 1, 256), false, 0},
        {"53 bytes", std::vector<uint8_t>(53, 1), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t out[kPlayerBitmapSize];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(Net_ReadPlayerBitmap(c.file.data(), c.file.size(), out), c.ok);
        if (!c.ok) {
            EXPECT_EQ(out[0], 0xEE);
            continue;
        }
        for (size_t i = 0; i < kPlayerBitmapSize; ++i)
            ASSERT_EQ(out[i], i < c.copied ? static_cast<uint8_t>(i + 1) : 0) << i;
    }
}

TEST_F(NetPlayerTest, TheFlagIsPublishedUnderKey13AndReadsBack) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    const std::string path = ::testing::TempDir() + "netplayer_flag.bmp";
    // The content generator's flag: a 64 x 32 one-bit picture.
    const auto picture = content::FlagPictureBytes(3);
    ASSERT_EQ(picture.size(), 62u + 256u);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(picture.data(), 1, picture.size(), f);
    std::fclose(f);
    NameTags_Instance().dirty = 0;
    const std::string savedFlag = CmdLine_Globals().flagFile;
    CmdLine_Globals().flagFile = path;
    Net_PlayerBitmaps();
    CmdLine_Globals().flagFile = savedFlag;
    std::remove(path.c_str());
    // The peer reads it back under key 13 from the library.
    ASSERT_TRUE(RunUntil([&] {
        uint8_t value[kPlayerBitmapSize] = {};
        uint32_t size = kPlayerBitmapSize;
        return NetLib().getPlayerData(peer_->handle, 40, kKeyNameBitmap, value, &size, 0) == 0 && size == 256 &&
               std::memcmp(value, picture.data() + 62, 256) == 0;
    }));
    // Each round has the tags drawn again.
    EXPECT_EQ(NameTags_Instance().dirty, 1u);
    NameTags_Instance().dirty = 0;
    Net_PlayerBitmaps();  // published once: a second round only checks
    EXPECT_EQ(NameTags_Instance().dirty, 1u);
}

TEST_F(NetPlayerTest, AlliesEnemiesAndTheLastPlayerStanding) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    // Teams off: only oneself is an ally.
    EXPECT_TRUE(Net_IsAllyPlayer(40));
    EXPECT_FALSE(Net_IsEnemyPlayer(40));
    EXPECT_FALSE(Net_IsAllyPlayer(44));
    EXPECT_TRUE(Net_IsEnemyPlayer(44));
    // Lives (key 19): the last player standing is the only one with lives left.
    const auto lives = [&](nettest::Node& n, int32_t value) {
        uint8_t v[4];
        Bytes_SetU32(v, static_cast<uint32_t>(value));
        ASSERT_EQ(NetLib().setPlayerData(n.handle, n.id, kKeyLives, v, 4, 0), 0);
    };
    const auto seen = [&](uint16_t player, int32_t value) {
        return RunUntil([&] {
            uint8_t v[4] = {};
            uint32_t size = 4;
            return NetLib().getPlayerData(self_->handle, player, kKeyLives, v, &size, 0) == 0 && Bytes_I32(v) == value;
        });
    };
    lives(*self_, 2);
    lives(*peer_, 1);
    ASSERT_TRUE(seen(44, 1));
    EXPECT_FALSE(Net_IsLastPlayerStanding());
    lives(*peer_, 0);
    ASSERT_TRUE(seen(44, 0));
    EXPECT_TRUE(Net_IsLastPlayerStanding());
    lives(*self_, 0);
    ASSERT_TRUE(seen(40, 0));
    EXPECT_FALSE(Net_IsLastPlayerStanding());
}
