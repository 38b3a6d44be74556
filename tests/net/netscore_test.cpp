// The scoreboard: rows read from the session library's player data over two real handles on
// loopback (self 40 "A", peer 44 "B"), their order, headers, colours and fields, the 32-line cap,
// the toggle key and the final report in "netresult.log".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "core/bytes.h"
#include "core/registration.h"
#include "fun3d/teamrecord.h"
#include "interface/gamekeys.h"
#include "lobby/netgame.h"
#include "missions/multiplayer/multdmmission.h"
#include "missions/selectors.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netscore.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "platform/paths.h"
#include "platform/netlib/netlib.h"

namespace {

std::vector<uint8_t> Word(int32_t value) {
    std::vector<uint8_t> v(4);
    Bytes_SetU32(v.data(), static_cast<uint32_t>(value));
    return v;
}

class ScoreboardTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        if (!TeamRecord::Get(1)) TeamRecord_CreateAll();
        ScoreByTime = ScoreByLives = false;
        Scoreboard_LoadTexts();
    }
    void TearDown() override {
        Mission_Reset();  // the deathmatch's, where a test made one
        ScoreByTime = ScoreByLives = false;
        Net_ResetPlayers();
        TeamRecord_DestroyAll();
        NetLayerFixture::TearDown();
    }
    // Each member writes its own counters and team slot; self waits until it sees the peer's. The
    // kills are ones this copy counted too (the board shows no more than it counted).
    void Publish(nettest::Node& node, int team, int32_t kills, int32_t deaths, int32_t lives) {
        for (int32_t i = 0; i < std::min(kills, 1000); ++i) NetStats_CountKill(self_->handle, node.id);
        uint8_t blob[kDpBlobSize] = {static_cast<uint8_t>(team)};
        ASSERT_EQ(NetLib().setPlayerBlob(node.handle, node.id, blob, sizeof blob), kDpOk);
        ASSERT_EQ(node.SetData(kKeyKills, Word(kills)), kDpOk);
        ASSERT_EQ(node.SetData(kKeyDeaths, Word(deaths)), kDpOk);
        ASSERT_EQ(node.SetData(kKeyLives, Word(lives)), kDpOk);
    }
    void WaitForPeerData(int team, int32_t lives) {
        ASSERT_TRUE(RunUntil([&] {
            uint8_t blob[kDpBlobSize] = {};
            uint32_t size = sizeof blob;
            uint8_t v[4] = {};
            uint32_t vs = 4;
            return NetLib().getPlayerBlob(self_->handle, peer_->id, blob, &size) == kDpOk && blob[0] == team &&
                   NetLib().getPlayerData(self_->handle, peer_->id, kKeyLives, v, &vs, 0) == kDpOk && Bytes_I32(v) == lives;
        }));
    }
    static std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const ScoreLine& l : Scoreboard_Lines()) out.push_back(l.text);
        return out;
    }
};

}  // namespace

TEST_F(ScoreboardTest, RowsComeFromTheLibraryInScoreOrderUnderTheRightHeader) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_SetTeamSlot(1);
    // Self on team 1: 3 kills, 1 death, 2 lives; the peer on team 2 with a kill count past 99999.
    ASSERT_NO_FATAL_FAILURE(Publish(*self_, 1, 3, 1, 2));
    ASSERT_NO_FATAL_FAILURE(Publish(*peer_, 2, 100000, 2, 5));
    ASSERT_NO_FATAL_FAILURE(WaitForPeerData(2, 5));

    Scoreboard_Refresh();
    EXPECT_EQ(Scoreboard_Header(), "Team\tPlayer\tDied\tKill");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1\tA\t1\t3", "2\tB\t2\t0"}));
    ASSERT_EQ(Scoreboard_Lines().size(), 2u);
    EXPECT_EQ(Scoreboard_Lines()[0].colour, kScoreColourLocal);
    EXPECT_EQ(Scoreboard_Lines()[1].colour, kScoreColourOther);
    EXPECT_EQ(Scoreboard_GetTopKills(), 3);

    // An ally's line turns blue; once a remote player's ping is known the ping columns show, on
    // the header too, although the local line has none.
    TeamRecord::Get(1)->AddAlly(2);
    NetPlayer* b = Net_AddPlayer(44, "B");
    b->averagePing = 120;
    b->lossPercent = 7;
    Scoreboard_Refresh();
    EXPECT_EQ(Scoreboard_Header(), "Team\tPlayer\tDied\tKill\tPing\t%Loss");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1\tA\t1\t3", "2\tB\t2\t0\t120\t7"}));
    EXPECT_EQ(Scoreboard_Lines()[1].colour, kScoreColourAlly);
    // The in-game dialog's statistics name every column its lines fill: the loss has a caption
    // after the ping, as on the board, and no number stands alone past the header's end.
    EXPECT_EQ(NetStats_BuildText(), "Team\tPlayer\tDeaths\tKills\tPing\t%Loss\n\n1\tA\t1\t3\n2\tB\t2\t0\t120\t7\n");

    // Lives scoring orders by lives left; time scoring wins over it.
    ScoreByLives = true;
    Scoreboard_Refresh();
    EXPECT_EQ(Scoreboard_Header(), "Team\tPlayer\tDied\tKill\tLife\tPing\t%Loss");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"2\tB\t2\t0\t5\t120\t7", "1\tA\t1\t3\t2"}));
    ScoreByTime = true;
    Scoreboard_Refresh();
    EXPECT_EQ(Scoreboard_Header(), "Team\tPlayer\tDied\tKill\tTime\tPing\t%Loss");
    EXPECT_EQ(Scoreboard_Lines()[1].text, "2\tB\t2\t0\t00:00\t120\t7");

    // The scoreboard key refreshes and flips the board.
    ScoreByTime = ScoreByLives = false;
    ASSERT_TRUE(Scoreboard_IsVisible());
    GameKey_Actions().scoreToggle();
    EXPECT_FALSE(Scoreboard_IsVisible());
    EXPECT_EQ(Scoreboard_Header(), "Team\tPlayer\tDied\tKill\tPing\t%Loss");
    GameKey_Actions().scoreToggle();
    EXPECT_TRUE(Scoreboard_IsVisible());
}

// The deathmatch shows every other player as team 2. Its player on slot 2 still sees the others'
// rows as his enemies', as their chat lines are: by their own slots, not the team shown.
TEST_F(ScoreboardTest, InTheDeathmatchEveryOtherRowIsAnEnemysWhateverTheViewersSlot) {
    ASSERT_TRUE(Registration_Init());
    Missions_InstallMultDM();
    Missions_InstallSelectors();
    AiMission* mission = AiMission_CreateByName("multDM01");
    ASSERT_NE(mission, nullptr);
    ASSERT_EQ(mission->TeamForPlayer(1), 2) << "the deathmatch's mission";
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    const struct {
        int selfSlot, peerSlot;
        bool allied;
        uint32_t peerColour;
    } cases[] = {
        {2, 1, false, kScoreColourOther},  // everyone showed in his own colour here
        {1, 2, false, kScoreColourOther},
        {2, 3, false, kScoreColourOther},
        {2, 1, true, kScoreColourAlly},  // an alliance he made still shows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.selfSlot) + " sees " + std::to_string(c.peerSlot));
        Net_SetTeamSlot(c.selfSlot);
        TeamRecord_DestroyAll();
        TeamRecord_CreateAll();
        if (c.allied) TeamRecord::Get(c.selfSlot)->AddAlly(c.peerSlot);
        ASSERT_NO_FATAL_FAILURE(Publish(*self_, c.selfSlot, 0, 0, 3));
        ASSERT_NO_FATAL_FAILURE(Publish(*peer_, c.peerSlot, 0, 0, 3));
        ASSERT_NO_FATAL_FAILURE(WaitForPeerData(c.peerSlot, 3));
        Scoreboard_Refresh();
        ASSERT_EQ(Texts(), (std::vector<std::string>{"1\tA\t0\t0", "2\tB\t0\t0"})) << "the teams shown stay";
        EXPECT_EQ(Scoreboard_Lines()[0].colour, kScoreColourLocal);
        EXPECT_EQ(Scoreboard_Lines()[1].colour, c.peerColour);
    }
}

TEST_F(ScoreboardTest, TheReportRanksEveryRowAndMarksAWinnerOnlyForTheLocalTeamInALivesGame) {
    const std::string dir = ::testing::TempDir() + "scoreboard-" + std::to_string(getpid());
    ASSERT_TRUE(Plat_CreateDirectories(dir));
    Plat_SetProfileDir(dir);
    const std::string log = dir + "/netresult.log";
    auto report = [&] {
        std::remove(log.c_str());
        Scoreboard_ReportResults();
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    Net_SetTeamSlot(1);
    ASSERT_NO_FATAL_FAILURE(Publish(*self_, 1, 4, 1, 3));
    ASSERT_NO_FATAL_FAILURE(Publish(*peer_, 2, 1, 6, 1));
    ASSERT_NO_FATAL_FAILURE(WaitForPeerData(2, 1));

    const std::vector<std::string> rows = {"40 4355 1", "40 4356 4", "40 4357 1", "44 4358 0",
                                           "44 4355 2", "44 4356 1", "44 4357 6", "end"};
    auto expected = [&](int winner) {
        std::vector<std::string> out = {"start", "40 4358 " + std::to_string(winner)};
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    };
    // Kills minus deaths: self leads, but only a lives game has a winner.
    EXPECT_EQ(report(), expected(0));
    ScoreByLives = true;
    EXPECT_EQ(report(), expected(1));
    // The leader not on the local team: no winner.
    Net_SetTeamSlot(2);
    EXPECT_EQ(report()[1], "40 4358 0");
    Plat_SetProfileDir("");
}

TEST_F(ScoreboardTest, TheBoardHoldsThirtyTwoLinesAndPrintsScoringTimeAsMinutesAndSeconds) {
    Net_SetTeamSlot(-1);  // no local team: every line grey
    std::vector<ScoreRow> rows;
    for (int i = 0; i < 40; ++i) {
        ScoreRow r;
        r.id = 1000 + i;
        r.teamText = "?";
        r.name = "P" + std::to_string(i);
        r.scoreTime = static_cast<float>(i) * 10.0f + 5.7f;
        r.kills = i == 0 ? 77 : 1;  // the most kills on the row that sorts last
        rows.push_back(r);
    }
    ScoreByTime = true;
    Scoreboard_Sort(rows);
    Scoreboard_BuildLines(rows);
    ASSERT_EQ(Scoreboard_Lines().size(), 32u);
    EXPECT_EQ(Scoreboard_Lines()[0].text, "?\tP39\t0\t1\t06:35");  // 395.7 s
    EXPECT_EQ(Scoreboard_Lines()[0].colour, kScoreColourNoTeam);
    EXPECT_EQ(Scoreboard_Lines()[31].text, "?\tP8\t0\t1\t01:25");
    EXPECT_EQ(Scoreboard_GetTopKills(), 77);
}
