// The in-game multiplayer dialog's tick without its screen: the statistics text and its
// redraw, the win and elimination of a lives-scored game, the lost connection and the kick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/game.h"
#include "lobby/lobbycommands.h"
#include "lobby/netgame.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "lobby/netinstall.h"
#include "net/netscore.h"
#include "shell/shellservices.h"

namespace {

ScoreRow Row(int32_t id, int32_t lives) {
    ScoreRow r;
    r.id = id;
    r.lives = lives;
    return r;
}

class InGameMultiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Net_Reset();
        Shell_State().Reset();
        NetGameCalls& c = NetGame_Calls();
        c.backgroundFrame = [this] { ++frames_; };
        c.pumpPlayers = [this] { ++pumps_; };
        c.rows = [this] { return rows_; };
        c.localTeamLeads = [this] { return leads_; };
        c.leaveSession = [this] { log_.push_back("leave"); };
        c.setGameState = [this](int32_t state) {
            log_.push_back("state " + std::to_string(state));
            Game_SetState(state);
        };
        c.reportResults = [this] { log_.push_back("report"); };
        c.now = [this] { return now_; };
        Net_SetLocalPlayerId(40);
        Net_Globals().livesLeft = 2;
        rows_ = {Row(40, 2), Row(44, 0)};
        model_.message = [this](const std::string& text) { messages_.push_back(text); };
        Game_SetState(kStateRun);
    }
    void TearDown() override {
        model_.Close();
        Net_Reset();
    }

    NetGameModel model_;
    std::vector<ScoreRow> rows_;
    bool leads_ = true;
    std::vector<std::string> log_, messages_;
    int frames_ = 0, pumps_ = 0;
    uint32_t now_ = 10000;
};

TEST_F(InGameMultiTest, TheLastPlayerStandingWinsOnlyAfterASynchronousStart) {
    ScoreByLives = true;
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
    rows_ = {Row(40, 0), Row(44, 3)};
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
    std::vector<std::string> drawn;
    model_.redraw = [&](const std::string& text) { drawn.push_back(text); };
    model_.Open(false);
    for (int i = 0; i < 5; ++i) model_.Tick();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], "Team\tPlayer\tDeaths\tKills\tPing\t%Loss\n\n");
    ScoreByTime = true;
    model_.Tick();
    model_.Tick();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1], "Team\tPlayer\tDeaths\tKills\tTimeInZone\tPing\t%Loss\n\n");
    EXPECT_EQ(frames_, 7);
}

TEST_F(InGameMultiTest, PlayersArePumpedEveryTwoSecondsAndAtOnceAfterTheClockWentBack) {
    model_.Open(false);
    model_.Tick();
    EXPECT_EQ(pumps_, 1);
    now_ += 1999;
    model_.Tick();
    EXPECT_EQ(pumps_, 1);
    now_ += 1;
    model_.Tick();
    EXPECT_EQ(pumps_, 2);
    now_ -= 10000;  // the clock went back
    model_.Tick();
    EXPECT_EQ(pumps_, 3);
}

TEST_F(InGameMultiTest, ALostConnectionEndsTheGameEvenAtTheEndOfTheGame) {
    for (bool endOfGame : {false, true}) {
        SCOPED_TRACE(endOfGame ? "opened for the end" : "opened by Escape");
        SetUp();
        Net_Globals().gameOver = endOfGame;
        model_ = NetGameModel{};
        model_.message = [this](const std::string& text) { messages_.push_back(text); };
        model_.Open(endOfGame);
        EXPECT_EQ(model_.returnShown, !endOfGame);
        EXPECT_EQ(model_.Tick(), 10);
        Net_Globals().sessionClosed = 1;
        EXPECT_EQ(model_.Tick(), 0);
        EXPECT_TRUE(model_.closed);
        EXPECT_EQ(model_.result, 1);
        EXPECT_EQ(Game_GetState(), kStateShell);
        EXPECT_EQ(messages_, std::vector<std::string>{"Lost connection to game"});
        EXPECT_EQ(log_, (std::vector<std::string>{"state 2", "leave"}));
        EXPECT_TRUE(Shell_State().kickedOrEnded);
        EXPECT_EQ(Shell_State().nextScreen, 0u);
        model_.Close();
        messages_.clear();
        log_.clear();
    }
}

TEST_F(InGameMultiTest, AKickNoticeClosesTheDialogWithItsText) {
    for (int kind : {1, 2}) {
        SetUp();
        model_ = NetGameModel{};
        model_.message = [this](const std::string& text) { messages_.push_back(text); };
        model_.Open(false);
        EXPECT_TRUE(Shell_State().inGameDialogOpen);
        ASSERT_NE(Net_Handlers().lobbyKick, nullptr);
        (kind == 1 ? Net_Handlers().lobbyKick : Net_Handlers().lobbyAutoKick)();
        EXPECT_EQ(model_.Tick(), 0);
        EXPECT_EQ(messages_, std::vector<std::string>{kind == 1 ? "You have been kicked out"
                                                                : "You have been auto-kicked due to lag"});
        EXPECT_EQ(log_, (std::vector<std::string>{"leave", "state 2"}));
        EXPECT_TRUE(Shell_State().kickedOrEnded);
        model_.Close();
        EXPECT_FALSE(Shell_State().inGameDialogOpen);
        EXPECT_EQ(Net_Handlers().lobbyKick, nullptr);
        messages_.clear();
        log_.clear();
    }
}

TEST_F(InGameMultiTest, LeaveReportsTheStandingsAndReturnGoesBackToPlay) {
    model_.Open(false);
    model_.Leave();
    EXPECT_EQ(log_, (std::vector<std::string>{"report", "state 2"}));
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
        SetUp();
        Lobby_Staging().modemSilent = false;
        Net_Globals().lobbyLaunched = c.fromLobby ? 1 : 0;
        model_ = NetGameModel{};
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
        SetUp();
        Net_Globals().lobbyLaunched = 1;
        rows_ = c.rows;
        std::vector<std::string> chat, ended;
        model_ = NetGameModel{};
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
        EXPECT_EQ(log_, (std::vector<std::string>{"report", "state 2"}));
        EXPECT_TRUE(Shell_State().kickedOrEnded);
        EXPECT_TRUE(Shell_State().toNetScreen) << "the lobby, not the main menu";
        model_.Close();
        log_.clear();
    }
}

TEST_F(InGameMultiTest, EscapeInPlayReturnsToTheGame) {
    model_.Open(false);
    model_.Escape();
    EXPECT_TRUE(model_.closed);
    EXPECT_EQ(Game_GetState(), kStateRun);
    EXPECT_FALSE(Shell_State().kickedOrEnded);
    EXPECT_TRUE(log_.empty());
}

}  // namespace
