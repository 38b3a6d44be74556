// A network walk's way from the main menu into a network game, played on the running game as a
// player goes: MULTI PLAYER; on the connection screen a character of the walk's name (New and the
// name typed, unless the list holds one), the transport (and, on the Internet, the lobby server
// of the walk's name from the server list), NEXT; in the lobby's room the host runs CREATE GAME
// with the game's name typed, a joiner waits for that game in the games list, on the walk's map (a game just created
// names its map once its host's staging room picked one), chooses it, waits for its turn (the
// players before it in the game's players list) and runs JOIN GAME;
// in the staging room the host picks the map and the kill limit and waits for every player, a
// joiner presses LAUNCH (ready) once the room shows the host's kill limit, and the host presses
// LAUNCH once all the others are ready.
//
// Each screen is looked at in the shell runner's frames and answered with mouse clicks and keys
// through the event script; a list row is chosen as its selection message does it. A click the
// screen did not take (a busy dialog) is repeated. Every stage is logged as it is reached
// ("lobby STAGE", the names in LobbyWalk_StageName); a stage that does not end within the plan's
// limit (real time), or an error popup on the way, ends the walk with the stage named.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct SessionEntry;
class LobbyPlayerList;

struct LobbyWalkPlan {
    bool host = false;
    std::string character;  // the player's name, lower case letters and digits
    bool internet = false;  // the "Internet" transport through a lobby server, else "TCP/IP LAN"
    std::string server;     // the lobby server's name (Internet)
    std::string game;       // the game's name, lower case letters and digits
    std::string map;        // the mission the host picks ("multDM01"), without ".qmn"
    int players = 2;        // the host launches once this many are in the staging room
    int killLimit = -1;     // the host's kill limit in the staging room (-1: left as it is)
    // A joiner's place: it presses JOIN GAME only once the game shows this many players (the
    // host and the joiners meant to come before it), so that players started together still get
    // their ids, and with them their team slots, in a known order (0: as soon as it may).
    int after = 0;
    double stageSeconds = 120.0;  // the longest one stage may take
};

// The plan's words (the walk's "lobby" step after its first word):
//   host|join NAME lan|internet GAME MAP PLAYERS [server NAME] [kills N] [after N] [max S]
// false with the problem.
bool LobbyWalk_Parse(const std::string& words, LobbyWalkPlan* plan, std::string* error);

enum class LobbyStage {
    MainMenu,     // "main menu"
    Connection,   // "connection"
    Room,         // "room": the lobby, until this player is in its room
    CreateGame,   // "create game"
    JoinGame,     // "join game": until the host's game is listed and joined
    Staging,      // "staging room": the host's map and limits, until every player is in
    Ready,        // "ready": until this player is ready (host: every other player)
    Launch,       // "launch": until the game leaves the shell
    Leave,        // "leave": the walk's leave step, until the lobby shows again
    Back,         // "back in the lobby": until the game has left its games list
    Done,
};
const char* LobbyWalk_StageName(LobbyStage stage);

// Whether a joiner that comes after `after` players may press JOIN GAME on the game: Join once
// the game's players list shows exactly that many, each seen by the list's last pass (a row of a
// game listed before goes only after passes without it; ids go by the making of players, which a
// session's own count runs ahead of). Fail when the game's row counts more in its session: a
// player meant to come later is in first (the row's count may lag behind, never run ahead).
enum class LobbyJoinTurn { Wait, Join, Fail };
LobbyJoinTurn LobbyWalk_JoinTurn(const SessionEntry& game, const LobbyPlayerList& players, int after, std::string* why);

// Starts the plan on the running game's shell frames. log gets each "lobby STAGE" line; fail
// gets "the lobby stage \"STAGE\": WHY" once, and the walk stops there.
void LobbyWalk_Start(const LobbyWalkPlan& plan, std::function<void(const std::string&)> log,
                     std::function<void(const std::string&)> fail);
// The stage reached (Done once the game has left the shell after the launch).
LobbyStage LobbyWalk_Stage();
// The mission began: the launch is logged if the room had not shown it yet, and the kill limit
// the game plays with ("lobby kill limit N").
void LobbyWalk_Began();
// The way back after the game, the walk's "leave" step: Escape (queued by the caller when the
// game still runs) opens the in-game dialog; its caption and whether it offers RETURN TO GAME are
// logged as they change ("lobby dialog CAPTION; RETURN TO GAME" or "...; no RETURN TO GAME"). A
// game that is over waits for the dialog to say so and keeps it open holdSeconds (real time,
// for the others to see the ended game listed) before LEAVE GAME; a running one leaves at once.
// Back in the lobby the game's row in the games list is logged as it changes ("lobby game NAME
// N of M open|locked", then "lobby game NAME gone" once a listed row went); the way ends (done)
// once this player is in a room showing roomPlayers players and the game is listed locked or not
// at all. The game
// is the one the lobby step joined or created. Each stage has the plan's limit, as on the way in.
void LobbyWalk_Leave(double holdSeconds, int roomPlayers, std::function<void(const std::string&)> log,
                     std::function<void()> done, std::function<void(const std::string&)> fail);
// Whether the way back has reached the in-game dialog (the walk's Escape was taken).
bool LobbyWalk_LeaveInDialog();
// The stage's limit looked at from a game frame (no shell frame comes while the game runs).
void LobbyWalk_LeaveTick();
// Unhooks the walk from the shell's frames (idempotent).
void LobbyWalk_Stop();
