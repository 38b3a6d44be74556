// The in-game multiplayer dialog's tick without its screen: the statistics text and its
// redraw, the win and elimination of a lives-scored game, the lost connection and the kick. The
// players' counters are real player data of a session of two on loopback (self 40 "A", peer 44
// "B"); what the tick asks of the library (the players' pump, closing the session, the final
// report) is watched at the library's door and passed on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/game.h"
#include "lobby/lobbycommands.h"
#include "lobby/netgame.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "lobby/netinstall.h"
#include "net/netscore.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"
#include "platform/paths.h"
#include "shell/shellservices.h"
#include "conductor/app.h"

namespace {

ScoreRow Row(int32_t id, int32_t lives) {
    ScoreRow r;
    r.id = id;
    r.lives = lives;
    return r;
}

// What the tick asked of the library, each with the game state it was asked in: "pump",
// "leave 2", "report 5".
std::vector<std::string> g_asked;
NetLibCalls g_library{};
int CountedEnumPlayersEx(DpHandle* handle, const uint8_t* desc, DpPlayerCallback callback, void* context,
                         uint32_t timeoutMs) {
    g_asked.push_back("pump");
    return g_library.enumPlayersEx(handle, desc, callback, context, timeoutMs);
}
int WatchedClose(DpHandle* handle) {
    g_asked.push_back("leave " + std::to_string(Game_GetState()));
    return g_library.close(handle);
}
int WatchedReport(DpHandle* handle, int flags) {
    g_asked.push_back("report " + std::to_string(Game_GetState()));
    return g_library.dax7(handle, flags);
}

class InGameMultiTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        Shell_State().Reset();
        // The final report goes to the profile's "netresult.log".
        profile_ = ::testing::TempDir() + "ingamemulti-" + std::to_string(getpid());
        ASSERT_TRUE(Plat_CreateDirectories(profile_));
        Plat_SetProfileDir(profile_);
        g_library = NetLib();
        ASSERT_NO_FATAL_FAILURE(Begin());
    }
    // A session of its own with the layer fresh, self with 2 lives and the peer with none, the
    // library watched; the game runs.
    void Begin() {
        NetLib() = g_library;
        Net_Reset();
        Net_InstallSeam();
        Shell_State().Reset();
        ASSERT_NO_FATAL_FAILURE(TwoMembers());
        NetLib().enumPlayersEx = CountedEnumPlayersEx;
        NetLib().close = WatchedClose;
        NetLib().dax7 = WatchedReport;
        g_asked.clear();
        messages_.clear();
        Net_Globals().livesLeft = 2;
        ASSERT_NO_FATAL_FAILURE(SetLives({Row(40, 2), Row(44, 0)}));
        model_.message = [this](const std::string& text) { messages_.push_back(text); };
        Game_SetState(kStateRun);
    }
    void TearDown() override {
        model_.Close();
        NetLib() = g_library;
        ScoreByLives = ScoreByTime = false;
        Mission_Reset();
        NetLayerFixture::TearDown();
    }
    // Each member publishes its lives as its player data; self waits until it reads the peer's.
    void SetLives(const std::vector<ScoreRow>& rows) {
        int32_t peerLives = 0;
        for (const ScoreRow& r : rows) {
            nettest::Node& node = r.id == self_->id ? *self_ : *peer_;
            std::vector<uint8_t> word(4);
            Bytes_SetU32(word.data(), uint32_t(r.lives));
            ASSERT_EQ(node.SetData(kKeyLives, word), kDpOk);
            if (&node == peer_) peerLives = r.lives;
        }
        ASSERT_TRUE(RunUntil([&] {
            uint8_t v[4] = {};
            uint32_t size = 4;
            return NetLib().getPlayerData(self_->handle, peer_->id, kKeyLives, v, &size, 0) == kDpOk &&
                   Bytes_I32(v) == peerLives;
        }));
    }
    // A mission runs, its scoreboard putting the local team on top or not.
    static void MissionWithLocalTeamLeading(bool leads) {
        AiMission* mission = AiMission_CreateByName("empty");
        ASSERT_NE(mission, nullptr);
        mission->localTeamLeads = leads;
    }
    // The players' pumps asked of the library so far.
    static int Pumps() { return int(std::count(g_asked.begin(), g_asked.end(), "pump")); }
    // The library's calls but the pumps.
    static std::vector<std::string> Asked() {
        std::vector<std::string> out;
        for (const std::string& a : g_asked)
            if (a != "pump") out.push_back(a);
        return out;
    }
    // A fresh dialog on a fresh session, for tests that run cases one after another.
    void Again() {
        model_.Close();
        model_ = NetGameModel{};
        // The last case's machines go: a new session of the same name is the only one found.
        for (auto& node : nodes_)
            if (node->handle) {
                g_library.destroy(node->handle, 0);
                node->handle = nullptr;
            }
        ASSERT_NO_FATAL_FAILURE(Begin());
    }
    // Each member publishes its kills, which self counted too (the board shows no more than it
    // counted); a member not among the rows leaves the session.
    void SetKills(const std::vector<ScoreRow>& rows) {
        bool peerStays = false;
        for (const ScoreRow& r : rows) {
            nettest::Node& node = r.id == self_->id ? *self_ : *peer_;
            if (&node == peer_) peerStays = true;
            for (int32_t i = 0; i < r.kills; ++i) NetStats_CountKill(self_->handle, node.id);
            std::vector<uint8_t> word(4);
            Bytes_SetU32(word.data(), uint32_t(r.kills));
            ASSERT_EQ(node.SetData(kKeyKills, word), kDpOk);
        }
        if (!peerStays) {
            g_library.close(peer_->handle);
            ASSERT_TRUE(RunUntil([&] { return self_->Heard("d2 44 B"); }));
            return;
        }
        const int32_t peerKills = rows[0].id == peer_->id ? rows[0].kills : rows[1].kills;
        ASSERT_TRUE(RunUntil([&] {
            uint8_t v[4] = {};
            uint32_t size = 4;
            return NetLib().getPlayerData(self_->handle, peer_->id, kKeyKills, v, &size, 0) == kDpOk &&
                   Bytes_I32(v) == peerKills;
        }));
    }

    NetGameModel model_;
    std::vector<std::string> messages_;
    std::string profile_;
};

TEST_F(InGameMultiTest, TheLastPlayerStandingWinsOnlyAfterASynchronousStart) {
    ScoreByLives = true;
    ASSERT_NO_FATAL_FAILURE(MissionWithLocalTeamLeading(true));
    model_.Open(false);
    Net_LaunchedSynchronous() = false;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(model_.Tick(), 10);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(model_.returnShown);

    Net_LaunchedSynchronous() = true;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(model_.Tick(), 10);
    EXPECT_EQ(messages_, std::vector<std::string>{"You win"});
    EXPECT_FALSE(model_.returnShown);
    EXPECT_FALSE(model_.closed);
}

TEST_F(InGameMultiTest, EliminationIsAnnouncedOnceAndOnlyInLivesGames) {
    Net_Globals().livesLeft = 0;
    ASSERT_NO_FATAL_FAILURE(SetLives({Row(40, 0), Row(44, 3)}));
    model_.Open(false);
    model_.Tick();
    EXPECT_TRUE(messages_.empty());  // not scored by lives
    ScoreByLives = true;
    for (int i = 0; i < 4; ++i) model_.Tick();
    EXPECT_EQ(messages_, std::vector<std::string>{"You have been eliminated!"});
    EXPECT_FALSE(model_.closed);

    // Closing the dialog forgets the outcome: the next one decides and announces again.
    model_.Close();
    NetGameModel again;
    again.message = model_.message;
    again.Open(false);
    again.Tick();
    again.Tick();
    EXPECT_EQ(messages_.size(), 2u);
    again.Close();
}

TEST_F(InGameMultiTest, TheRuleWantsEveryOtherPlayerOutAndTheLocalTeamLeading) {
    struct Case {
        const char* what;
        std::vector<ScoreRow> rows;
        bool leads, sync;
        int32_t livesLeft;
        int outcome;
    } cases[] = {
        {"last standing", {Row(40, 1), Row(44, 0), Row(48, 0)}, true, true, 1, 1},
        {"another still alive", {Row(40, 1), Row(44, 0), Row(48, 1)}, true, true, 1, 0},
        {"team not leading", {Row(40, 1), Row(44, 0)}, false, true, 1, 0},
        {"no synchronous start", {Row(40, 1), Row(44, 0)}, true, false, 1, 0},
        {"out of lives", {Row(40, 0), Row(44, 2)}, false, true, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetGame_DecideOutcome(c.rows, 40, c.leads, c.sync, c.livesLeft), c.outcome) << c.what;
}

TEST_F(InGameMultiTest, AnUnchangedTextIsNotRedrawn) {
    Conductor_InstallSeam();  // the game's frame and the start of its play are the conductor's
    // While a mission exists each tick runs the game's network frame: the game clock counts it.
    ASSERT_NO_FATAL_FAILURE(MissionWithLocalTeamLeading(false));
    const uint32_t framesBefore = Clock_GetFrameCount();
    std::vector<std::string> drawn;
    model_.redraw = [&](const std::string& text) { drawn.push_back(text); };
    model_.Open(false);
    for (int i = 0; i < 5; ++i) model_.Tick();
    ASSERT_EQ(drawn.size(), 1u);
    // The header, a blank line and both players' lines.
    EXPECT_EQ(drawn[0].substr(0, drawn[0].find("\n")), "Team\tPlayer\tDeaths\tKills\tPing\t%Loss");
    EXPECT_EQ(std::count(drawn[0].begin(), drawn[0].end(), '\n'), 4) << drawn[0];
    ScoreByTime = true;
    model_.Tick();
    model_.Tick();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].substr(0, drawn[1].find("\n")), "Team\tPlayer\tDeaths\tKills\tTimeInZone\tPing\t%Loss");
    EXPECT_EQ(Clock_GetFrameCount() - framesBefore, 7u);
}

TEST_F(InGameMultiTest, PlayersArePumpedEveryTwoSecondsAndAtOnceAfterTheClockWentBack) {
    Plat_UseVirtualClock(50000);
    model_.Open(false);
    model_.Tick();
    EXPECT_EQ(Pumps(), 1);
    Plat_AdvanceVirtualClock(1999);
    model_.Tick();
    EXPECT_EQ(Pumps(), 1);
    Plat_AdvanceVirtualClock(1);
    model_.Tick();
    EXPECT_EQ(Pumps(), 2);
    Plat_UseVirtualClock(42000);  // the clock went back
    model_.Tick();
    EXPECT_EQ(Pumps(), 3);
}

TEST_F(InGameMultiTest, ALostConnectionEndsTheGameEvenAtTheEndOfTheGame) {
    for (bool endOfGame : {false, true}) {
        SCOPED_TRACE(endOfGame ? "opened for the end" : "opened by Escape");
        ASSERT_NO_FATAL_FAILURE(Again());
        Net_Globals().gameOver = endOfGame;
        model_.Open(endOfGame);
        EXPECT_EQ(model_.returnShown, !endOfGame);
        EXPECT_EQ(model_.Tick(), 10);
        Net_Globals().sessionClosed = 1;
        EXPECT_EQ(model_.Tick(), 0);
        EXPECT_TRUE(model_.closed);
        EXPECT_EQ(model_.result, 1);
        EXPECT_EQ(Game_GetState(), kStateShell);
        EXPECT_EQ(messages_, std::vector<std::string>{"Lost connection to game"});
        EXPECT_EQ(Asked(), (std::vector<std::string>{"leave 2"})) << "the game ended before the session";
        EXPECT_TRUE(Shell_State().kickedOrEnded);
        EXPECT_EQ(Shell_State().nextScreen, 0u);
        model_.Close();
    }
}

TEST_F(InGameMultiTest, AKickNoticeClosesTheDialogWithItsText) {
    for (int kind : {1, 2}) {
        ASSERT_NO_FATAL_FAILURE(Again());
        model_.Open(false);
        EXPECT_TRUE(Shell_State().inGameDialogOpen);
        ASSERT_NE(Net_Handlers().lobbyKick, nullptr);
        (kind == 1 ? Net_Handlers().lobbyKick : Net_Handlers().lobbyAutoKick)();
        EXPECT_EQ(model_.Tick(), 0);
        EXPECT_EQ(messages_, std::vector<std::string>{kind == 1 ? "You have been kicked out"
                                                                : "You have been auto-kicked due to lag"});
        EXPECT_EQ(Asked(), (std::vector<std::string>{"leave 5"})) << "the session ended while the game ran";
        EXPECT_EQ(Game_GetState(), kStateShell);
        EXPECT_TRUE(Shell_State().kickedOrEnded);
        model_.Close();
        EXPECT_FALSE(Shell_State().inGameDialogOpen);
        EXPECT_EQ(Net_Handlers().lobbyKick, nullptr);
    }
}

// A kick that comes in play ends the game here and opens the dialog; then the session, which the
// host removed the player from, is lost too. The dialog says the kick, never that the game ended
// (nor that the player lost) or that the connection went.
TEST_F(InGameMultiTest, AKickInPlayOpensTheDialogWithTheKickNotTheGamesEnd) {
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        ASSERT_NO_FATAL_FAILURE(Again());
        Net_Globals().gameOver = 1;
        Net_Globals().endReason = kind;
        Net_Globals().sessionClosed = 1;
        std::vector<std::string> chat, ended;
        model_.chat = [&](const std::string& line) { chat.push_back(line); };
        model_.ended = [&](const std::string& text) { ended.push_back(text); };
        model_.Open(true);
        EXPECT_EQ(model_.Tick(), 0);
        EXPECT_EQ(messages_, std::vector<std::string>{kind == 1 ? "You have been kicked out"
                                                                : "You have been auto-kicked due to lag"});
        EXPECT_TRUE(ended.empty());
        EXPECT_TRUE(chat.empty());
        EXPECT_TRUE(model_.closed);
        EXPECT_TRUE(Shell_State().kickedOrEnded);
        model_.Close();
        model_.chat = nullptr;
        model_.ended = nullptr;
        Net_Globals().endReason = 0;
    }
}

TEST_F(InGameMultiTest, LeaveReportsTheStandingsAndReturnGoesBackToPlay) {
    std::remove((profile_ + "/netresult.log").c_str());
    model_.Open(false);
    model_.Leave();
    EXPECT_EQ(Asked(), (std::vector<std::string>{"report 5"})) << "reported while the game ran";
    EXPECT_EQ(Game_GetState(), kStateShell);
    // The standings of both players the session holds: four lines each between start and end.
    std::vector<std::string> report;
    std::ifstream in(profile_ + "/netresult.log");
    for (std::string line; std::getline(in, line);) report.push_back(line);
    ASSERT_EQ(report.size(), 10u);
    EXPECT_EQ(report.front(), "start");
    EXPECT_EQ(report.back(), "end");
    for (const char* rank : {"4355 1", "4355 2"})
        EXPECT_EQ(std::count_if(report.begin(), report.end(), [&](const std::string& l) { return l.find(rank) != std::string::npos; }), 1)
            << rank;
    EXPECT_TRUE(model_.closed);
    EXPECT_TRUE(Shell_State().kickedOrEnded);

    NetGameModel back;
    Shell_State().kickedOrEnded = false;
    back.Open(false);
    Game_SetState(kStateRun);
    back.Return();
    EXPECT_TRUE(back.closed);
    EXPECT_EQ(Game_GetState(), kStateRun);
    EXPECT_FALSE(Shell_State().kickedOrEnded);
    Game_SetState(kStateShell);
    EXPECT_EQ(back.Tick(), 0);  // a closed dialog ticks no more
}

// A game launched from the lobby ends for this player in the rooms and games lobby: leaving it,
// a kick or the game's lost session ask the shell for the lobby and the session's end to keep the
// transport. A lost modem has no transport to keep; a game from the command line goes back to
// the shell's menus as before.
TEST_F(InGameMultiTest, AGameFromTheLobbyEndsInTheLobby) {
    enum How { Leave, Kick, GameLost, ModemLost };
    const struct {
        How how;
        bool fromLobby, toLobby;
    } cases[] = {{Leave, true, true},     {Kick, true, true},       {GameLost, true, true},
                 {ModemLost, true, false}, {Leave, false, false},    {Kick, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "how " << int(c.how) << (c.fromLobby ? " from the lobby" : ""));
        ASSERT_NO_FATAL_FAILURE(Again());
        Lobby_Staging().modemSilent = false;
        Net_Globals().lobbyLaunched = c.fromLobby ? 1 : 0;
        Net_Globals().handleToLobby = false;
        model_.Open(false);
        switch (c.how) {
            case Leave: model_.Leave(); break;
            case Kick: Net_Handlers().lobbyKick(); EXPECT_EQ(model_.Tick(), 0); break;
            case GameLost: Net_Globals().sessionClosed = 1; EXPECT_EQ(model_.Tick(), 0); break;
            case ModemLost: Lobby_Staging().modemSilent = true; EXPECT_EQ(model_.Tick(), 0); break;
        }
        EXPECT_TRUE(model_.closed);
        EXPECT_EQ(Game_GetState(), kStateShell);
        EXPECT_EQ(Shell_State().toNetScreen, c.toLobby);
        EXPECT_EQ(Net_Globals().handleToLobby, c.toLobby);
        model_.Close();
    }
    Lobby_Staging().modemSilent = false;
}

ScoreRow Scored(int32_t id, int32_t kills) {
    ScoreRow r;
    r.id = id;
    r.kills = kills;
    return r;
}

// The game ends for this machine (the others left, a limit was reached) whether the dialog was
// open or opened for it: the dialog says so once, with the result, offers no return to a game
// that is over, and leaving (LEAVE GAME, Escape or a RETURN pressed before the tick hid it) goes
// on to the lobby with the standings reported. Before the end Escape returns to the game.
TEST_F(InGameMultiTest, TheGamesEndIsSaidOnceWithTheResultAndEveryWayOutGoesToTheLobby) {
    enum Out { LeaveButton, EscapeKey, LateReturn };
    const struct {
        const char* what;
        std::vector<ScoreRow> rows;
        bool openedForTheEnd;
        Out out;
        const char* said;
    } cases[] = {
        {"alone after the others left", {Scored(40, 0)}, false, EscapeKey, "The game has ended. You win"},
        {"first on the board", {Scored(44, 1), Scored(40, 3)}, true, LeaveButton, "The game has ended. You win"},
        {"behind another player", {Scored(40, 1), Scored(44, 3)}, false, LateReturn, "The game has ended. You lose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Again());
        Net_Globals().lobbyLaunched = 1;
        ASSERT_NO_FATAL_FAILURE(SetKills(c.rows));
        std::vector<std::string> chat, ended;
        model_.chat = [&](const std::string& line) { chat.push_back(line); };
        model_.ended = [&](const std::string& text) { ended.push_back(text); };
        Net_Globals().gameOver = c.openedForTheEnd;
        model_.Open(c.openedForTheEnd);
        if (!c.openedForTheEnd) {
            EXPECT_EQ(model_.Tick(), 10);
            EXPECT_TRUE(model_.returnShown);
            EXPECT_TRUE(ended.empty());
            Net_Globals().gameOver = 1;
            Game_SetState(kStateShell);  // the session's poll ends the mission's frames
        }
        for (int tick = 0; tick < 3; ++tick) EXPECT_GT(model_.Tick(), 0);
        EXPECT_FALSE(model_.closed);
        EXPECT_FALSE(model_.returnShown);
        EXPECT_EQ(ended, std::vector<std::string>{c.said});
        EXPECT_EQ(chat, std::vector<std::string>{std::string(c.said) + "\r\n"});
        EXPECT_TRUE(messages_.empty());  // no popup to close before the lobby
        switch (c.out) {
            case LeaveButton: model_.Leave(); break;
            case EscapeKey: model_.Escape(); break;
            case LateReturn: model_.Return(); break;
        }
        EXPECT_TRUE(model_.closed);
        EXPECT_EQ(Asked().size(), 1u);
        EXPECT_EQ(Asked().front().substr(0, 6), "report");
        EXPECT_EQ(Game_GetState(), kStateShell);
        EXPECT_TRUE(Shell_State().kickedOrEnded);
        EXPECT_TRUE(Shell_State().toNetScreen) << "the lobby, not the main menu";
        model_.Close();
    }
}

// The board leaves level rows in any order: whoever of the tied leaders it lists first, each
// of them is told he won, and a player behind them that he lost.
TEST_F(InGameMultiTest, TiedLeadersAllWinWhicheverTheBoardListsFirst) {
    const auto row = [](int32_t id, int32_t kills, int32_t deaths, int32_t lives) {
        ScoreRow r = Scored(id, kills);
        r.deaths = deaths;
        r.lives = lives;
        return r;
    };
    const struct {
        const char* what;
        bool byLives;
        std::vector<ScoreRow> rows;
        int32_t local;
        int result;
    } cases[] = {
        {"a 0-0 tie, listed second", false, {row(44, 0, 0, 0), row(40, 0, 0, 0)}, 40, 1},
        {"a 0-0 tie, listed first", false, {row(40, 0, 0, 0), row(44, 0, 0, 0)}, 44, 1},
        {"level on kills less deaths", false, {row(44, 5, 2, 0), row(48, 1, 0, 0), row(40, 4, 1, 0)}, 40, 1},
        {"behind the tied leaders", false, {row(44, 2, 0, 0), row(40, 2, 0, 0), row(48, 1, 0, 0)}, 48, -1},
        {"one kill short", false, {row(40, 2, 0, 0), row(44, 3, 0, 0)}, 40, -1},
        {"level on lives left", true, {row(44, 9, 0, 2), row(40, 0, 5, 2)}, 40, 1},
        {"a life short", true, {row(40, 9, 0, 1), row(44, 0, 5, 2)}, 40, -1},
    };
    for (const auto& c : cases) {
        ScoreByLives = c.byLives;
        EXPECT_EQ(NetGame_EndResult(c.rows, c.local), c.result) << c.what;
    }
    ScoreByLives = false;
}

TEST_F(InGameMultiTest, EscapeInPlayReturnsToTheGame) {
    model_.Open(false);
    model_.Escape();
    EXPECT_TRUE(model_.closed);
    EXPECT_EQ(Game_GetState(), kStateRun);
    EXPECT_FALSE(Shell_State().kickedOrEnded);
    EXPECT_TRUE(Asked().empty());
}

}  // namespace
