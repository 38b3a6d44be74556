#include "lobby/netgame.h"

#include <algorithm>

#include "ai/aimission.h"
#include "core/seams/core.h"
#include "core/app.h"
#include "core/game.h"
#include "interface/inputmap.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbysettings.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "lobby/staging.h"
#include "platform/clock.h"
#include "shell/shellservices.h"

namespace {

// The game's network frame, while a mission exists to run it.
void BackgroundFrame() {
    if (AiMission::GetCurrent()) Seam_Core().netBackgroundFrame();
}

// The scoreboard put the local team on top (a lives-scored game's mission decides it).
bool LocalTeamLeads() {
    const AiMission* mission = AiMission::GetCurrent();
    return mission && mission->localTeamLeads;
}

NetGameOutcome g_outcome;
bool g_synchronous = false;
int g_kickState = 0;

std::string Label(const char* section, const char* key, const char* english) {
    char text[kLabelMaxChars + 1];
    if (LabelMap_GetLabel(section, key, text)) return text;
    return english;
}

void OnKick() { g_kickState = 1; }
void OnAutoKick() { g_kickState = 2; }

}  // namespace

bool& Net_LaunchedSynchronous() { return g_synchronous; }

void NetGame_Reset() {
    g_outcome = NetGameOutcome{};
    g_synchronous = false;
    g_kickState = 0;
}

int NetGame_DecideOutcome(const std::vector<ScoreRow>& rows, int32_t localId, bool teamLeads, bool synchronous,
                          int32_t livesLeft) {
    bool lastStanding = false, othersOut = true;
    for (const ScoreRow& row : rows) {
        if (row.id == localId) lastStanding = row.lives > 0;
        else othersOut = othersOut && row.lives == 0;
    }
    if (teamLeads && lastStanding && othersOut && synchronous) return 1;
    if (livesLeft <= 0) return -1;
    return 0;
}

int NetGame_EndResult(std::vector<ScoreRow> rows, int32_t localId) {
    const bool others = std::any_of(rows.begin(), rows.end(), [localId](const ScoreRow& r) { return r.id != localId; });
    if (!others) return 1;  // everyone else left: the game is this player's
    Scoreboard_Sort(rows);
    // The board keeps level rows in no set order: every player level with the first shares the
    // lead, so a tie at the top (a 0-0 among them) is told the same to all who are in it.
    for (const ScoreRow& row : rows) {
        if (Scoreboard_Ahead(rows.front(), row)) break;
        if (row.id == localId) return 1;
    }
    return -1;
}

std::string NetGame_EndText(int result) {
    return Net_ErrorText("ended", "The game has ended.") + " " +
           (result > 0 ? Net_Text("you_win", "You win") : Net_Text("you_lost", "You lose"));
}

std::string NetStats_BuildText() {
    Scoreboard_Refresh();
    if (ScoreByLives && !g_outcome.decided) {
        const int outcome = NetGame_DecideOutcome(Scoreboard_CollectRows(), Net_GetLocalPlayerId(), LocalTeamLeads(),
                                                  g_synchronous, Net_Globals().livesLeft);
        if (outcome != 0) {
            g_outcome.outcome = outcome;
            g_outcome.decided = true;
        }
    }
    const std::string team = Label("multi_common", "team", "Team"), player = Label("multi_common", "player", "Player"),
                      deaths = Label("multi_common", "deaths", "Deaths"), kills = Label("multi_common", "kills", "Kills"),
                      ping = Label("escape", "ping_score", "Ping");
    std::string text = team + "\t" + player + "\t" + deaths + "\t" + kills + "\t";
    if (ScoreByTime) text += Label("multi_common", "time_in_zone", "TimeInZone") + "\t";
    else if (ScoreByLives) text += Label("multi_common", "lives", "Lives") + "\t";
    // The lines of players with a ping carry their loss after it: its column has a caption too,
    // the scoreboard's own.
    text += ping + "\t" + Label("multi_common", "loss", "%Loss") + "\n\n";
    for (const ScoreLine& line : Scoreboard_Lines()) text += line.text + "\n";
    return text;
}

void NetGameModel::Open(bool endOfGame) {
    returnShown = !endOfGame;
    // A kick that came in play opened the dialog: it says so, not that the game ended.
    g_kickState = Net_Globals().endReason == 1 || Net_Globals().endReason == 2 ? Net_Globals().endReason : 0;
    Shell_State().inGameDialogOpen = true;
    NetHandlers& h = Net_Handlers();
    h.lobbyKick = OnKick;
    h.lobbyAutoKick = OnAutoKick;
    Lobby_InstallGameChat([this](const std::string& line) {
        if (chat) chat(line);
        Chat_Remember(line);  // the game's chat while the dialog shows it
    });
    installed = true;
}

void NetGameModel::Close() {
    if (!installed) return;
    installed = false;
    NetHandlers& h = Net_Handlers();
    if (h.lobbyKick == OnKick) h.lobbyKick = nullptr;
    if (h.lobbyAutoKick == OnAutoKick) h.lobbyAutoKick = nullptr;
    Lobby_RemoveGameChat();
    g_outcome = NetGameOutcome{};
    Shell_State().inGameDialogOpen = false;
}

NetGameModel::~NetGameModel() { Close(); }

int NetGameModel::Finish() {
    Shell_State().kickedOrEnded = true;
    Shell_State().nextScreen = 0;
    closed = true;
    result = 1;
    return 0;
}

// A game launched from the lobby goes back there as it ends for this player: the next shell run
// opens the rooms and games lobby on the game's transport, which the session's end then keeps.
static void BackToLobby() {
    const NetGlobals& g = Net_Globals();
    if (!g.lobbyLaunched && !g.lobbyLaunchedToo) return;
    Shell_State().toNetScreen = true;
    Net_Globals().handleToLobby = true;
}

int NetGameModel::Tick() {
    if (closed) return 0;
    BackgroundFrame();
    const uint32_t now = Plat_Milliseconds();
    // A next-pump time far ahead means the clock went back: pump now.
    if (int32_t(nextPump - now) > 3000) nextPump = now;
    if (int32_t(now - nextPump) >= 0) {
        Staging_EnumeratePlayers();
        nextPump = now + 2000;
    }
    const std::string built = NetStats_BuildText();
    const uint32_t hash = Staging_Hash(built);
    if (!textShown || hash != textHash) {
        text = built;
        textHash = hash;
        textShown = true;
        ++redraws;
        if (redraw) redraw(text);
    }
    const bool modemLost = Lobby_Staging().modemSilent;
    const bool gameLost = Net_Globals().sessionClosed != 0;
    const bool kicked = g_kickState != 0;
    if (modemLost || gameLost || g_outcome.outcome != 0 || kicked) returnShown = false;
    // The session of a kicked copy ends as the host removes it: the kick is what it is told.
    if ((modemLost || gameLost) && !kicked) {
        if (!modemLost) BackToLobby();
        Game_SetState(kStateShell);
        if (message)
            message(modemLost ? Net_ErrorText("modem_lost", "Modem lost connection")
                              : Net_ErrorText("game_lost", "Lost connection to game"));
        Net_Close(false);
        return Finish();
    }
    // The game is over for this machine (the others left, a limit was reached): nothing to
    // return to; the result is said once, and LEAVE GAME goes back to the lobby.
    if (Net_Globals().gameOver != 0 && !kicked) {
        returnShown = false;
        if (!endShown) {
            endShown = true;
            endResult = NetGame_EndResult(Scoreboard_CollectRows(), Net_GetLocalPlayerId());
            endText = NetGame_EndText(endResult);
            if (chat) chat(endText + "\r\n");
            Chat_Remember(endText);
            if (ended) ended(endText);
        }
    }
    if (g_outcome.outcome != 0) {
        if (message)
            message(g_outcome.outcome < 0 ? Net_Text("you_lose", "You have been eliminated!")
                                          : Net_Text("you_win", "You win"));
        g_outcome.outcome = 0;
    }
    if (!kicked) {
        if (refreshStats) refreshStats();
        return Game_GetState() == kStateRun ? 10 : 50;
    }
    BackToLobby();
    Net_Close(false);
    Game_SetState(kStateShell);
    if (message)
        message(g_kickState == 2 ? Net_ErrorText("player_autokick", "You have been auto-kicked due to lag")
                                 : Net_ErrorText("player_kick", "You have been kicked out"));
    return Finish();
}

void NetGameModel::Leave() {
    BackToLobby();
    Scoreboard_ReportResults();
    Game_SetState(kStateShell);
    Shell_State().kickedOrEnded = true;
    closed = true;
    result = 1;
}

void NetGameModel::Escape() {
    if (returnShown) Return();
    else Leave();
}

void NetGameModel::Return() {
    // Pressed as the game ended, before the tick hid it: there is no game to go back to.
    if (Net_Globals().gameOver != 0) return Leave();
    Shell_State().nextScreen = 0;
    closed = true;
    result = 1;
}
