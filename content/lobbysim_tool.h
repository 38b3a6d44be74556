// "gvtool lobbysim DATA -name NAME [-script FILE] [-transport lan|internet]": the rooms and games
// lobby's model with no screen, on the "TCP/IP LAN" transport (the default) or the "Internet"
// one, over the data root DATA (the profile directory is GRAVENHOLT_PROFILE's, as for the game).
// It polls the lobby every 50 ms of the real clock and sleeps between polls; it loads no world.
// Every line the lobby writes into its chat window is printed on standard output as it is
// written. On leaving it prints "room NAME" (the joined room, "room" alone for none) and one
// "player NAME" line for each player the room lists.
// On "internet" the lobby server list runs first, as the connection set-up screen runs it: the
// server stored in the profile's "network.def" is chosen once it answers, with none stored the
// fastest. Once one is chosen every listed server is printed ("server NAME ping MS players N"),
// then "connect NAME"; the lobby then opens on that server. A server that cannot be connected to
// ends the run (exit code 1).
// Test support: the lobby tests run several copies against each other.
//
// The script holds one action a line, run in order (blank lines and lines starting with '#' are
// skipped):
//   MS say TEXT        types TEXT into the chat entry and presses Enter, MS milliseconds after
//                      the start (at once when that time has passed)
//   MS quit            leaves
//   until players N    waits until the joined room lists N players, every one of them seen by
//                      the last listing, the local player among them
//   until line TEXT    waits until a chat-window line containing TEXT has been printed (since
//                      the start)
// A wait gives up after 30 s: the tool then leaves with exit code 1. Without a quit the tool
// runs until SIGINT or SIGTERM, which also leave (printing the room), or until the link is gone:
// it then says why on standard error ("lobbysim: the server was lost (16)", "... the session
// was lost (12)") and leaves with exit code 1. A room the library could not keep is what the
// lobby's dialog makes of it: the chat line "Lost connection to current room.", and the lobby
// seeks a room again.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace content {

struct LobbySimAction {
    enum Kind { Say, Quit, UntilPlayers, UntilLine } kind = Say;
    uint32_t atMs = 0;  // Say, Quit
    int players = 0;    // UntilPlayers
    std::string text;   // Say, UntilLine
};

struct LobbySimRequest {
    std::string data, name, script;
    bool internet = false;  // -transport internet: through a lobby server
};

constexpr uint32_t kLobbySimPollMs = 50;
constexpr uint32_t kLobbySimWaitMs = 30000;

// Parses the arguments after "lobbysim"; false (error set) on a missing or malformed one.
bool ParseLobbySimRequest(int argc, char** argv, LobbySimRequest* out, std::string* error);
// Parses a script's text; false with the line's number and what is wrong in error.
bool ParseLobbySimScript(const std::string& text, std::vector<LobbySimAction>* out, std::string* error);
// Runs the lobby until the script quits (0), a wait gives up or the room is lost (1), or a
// signal ends it (0); 2 when it cannot start.
int RunLobbySim(const LobbySimRequest& request, FILE* out);

}  // namespace content
