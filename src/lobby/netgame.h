// The in-game multiplayer dialog's logic without its screen: the statistics text over the
// scoreboard with the win or elimination of a lives-scored game, and the timer tick (the game's
// network frame, the players' pump, the text redrawn only when it changed, the lost connection,
// the kick, the outcome announced once). The dialog (netgamedialog.cpp) draws it; tests drive it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/netscore.h"

// The outcome of a lives-scored game: 0 none, 1 win, -1 eliminated; decided once.
struct NetGameOutcome {
    int outcome = 0;
    bool decided = false;
};

// Whether the running game was launched with synchronous start (nobody can join later): only
// then can the last player standing have won.
bool& Net_LaunchedSynchronous();

// The rule: win when the local team leads, every other player has no lives left while the local
// one has, and the game started synchronously; else eliminated when no life is left here.
int NetGame_DecideOutcome(const std::vector<ScoreRow>& rows, int32_t localId, bool teamLeads, bool synchronous,
                          int32_t livesLeft);

// The result of a game that has ended for this machine: 1 won (the only player left, or level
// with the first on the sorted board: tied leaders all win), -1 lost.
int NetGame_EndResult(std::vector<ScoreRow> rows, int32_t localId);
// What the dialog says as the game ends: "The game has ended." and the result.
std::string NetGame_EndText(int result);

// Refreshes the scoreboard, decides the outcome (lives-scored games, while undecided) and gives
// the header line, a blank line, then every scoreboard line with its line break.
std::string NetStats_BuildText();

class NetGameModel {
public:
    // Installs the chat and kick sinks; endOfGame: opened because the game ended (no RETURN).
    void Open(bool endOfGame);
    // Removes the sinks and clears the outcome.
    void Close();
    ~NetGameModel();
    // One timer tick: the next period in milliseconds (10 in play, 50 otherwise), 0 when the
    // dialog closes.
    int Tick();
    // LEAVE GAME: the standings reported, back to the shell.
    void Leave();
    // RETURN TO GAME.
    void Return();
    // Escape: RETURN TO GAME while the dialog offers it, else LEAVE GAME (the game is over, the
    // connection lost or the player kicked: nothing is left to return to).
    void Escape();

    bool returnShown = true;
    bool closed = false;
    int32_t result = 0;
    std::string text;
    uint32_t textHash = 0;
    bool textShown = false;
    int redraws = 0;
    uint32_t nextPump = 0;
    bool installed = false;

    // The game's end, once it is shown: the result (1 won, -1 lost) and its text.
    bool endShown = false;
    int endResult = 0;
    std::string endText;

    std::function<void(const std::string& text)> message;  // the popup
    std::function<void(const std::string& text)> ended;    // the game's end, in the dialog itself
    std::function<void(const std::string& text)> redraw;   // the statistics panel
    std::function<void(const std::string& line)> chat;     // the chat box
    std::function<void()> refreshStats;                    // the "Pending" line

private:
    int Finish();
};

// The game's state back to program start.
void NetGame_Reset();
