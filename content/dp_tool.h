// "gvtool dp -host GAME -name NAME [-seconds S] [-say TEXT]" and "gvtool dp -join GAME -name NAME
// [-seconds S] [-say TEXT]": one copy of the session library on this machine, for maintainers and
// checks. It hosts GAME (or finds and joins it) on the LAN transport, prints "id N" for its own
// player, "d1 ID NAME" and "d2 ID NAME" for notices, "msg FROM TEXT" for each message received,
// and "joined GAME" or "no session GAME" (exit code 1); -say sends TEXT reliably to all once
// joined; it ends after S seconds (10 by default).
// -server NAME (in place of -host/-join) connects to that lobby server over the "Internet"
// transport and joins its room; -data KEY=TEXT sets the tool's own player data once joined;
// -kick ID removes that player once it is there (the host only). Also printed: "d7" (this copy
// became the master), "d8 ID KEY TEXT", "d9", and "lost 12" or "lost 16" when the session or
// the server is lost (exit code 1).
//
// "gvtool netserver [-name NAME] [-port P]": the lobby server, until it is ended.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace content {

struct DpToolRequest {
    bool host = false;
    bool server = false;  // game names the lobby server
    std::string game, name, say;
    double seconds = 10;
    bool sayGiven = false;
    bool dataGiven = false;
    uint16_t dataKey = 0;
    std::string dataText;
    uint16_t kick = 0;  // 0: none
    std::string password;  // a private game's: the host sets it, a joiner proves it
};

struct NetServerRequest {
    std::string name = "Gravenholt";
    int port = 0;  // 0: the first free port of the range
};

// Parses the arguments after "dp"; false (error set) on a missing or malformed one.
bool ParseDpToolRequest(int argc, char** argv, DpToolRequest* out, std::string* error);
// Runs the session; the process's exit code.
int RunDpTool(const DpToolRequest& request, FILE* out);
bool ParseNetServerRequest(int argc, char** argv, NetServerRequest* out, std::string* error);
// Serves until SIGINT or SIGTERM; the exit code.
int RunNetServer(const NetServerRequest& request, FILE* out);

}  // namespace content
