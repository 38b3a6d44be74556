// "gvtool dp -host GAME -name NAME [-seconds S] [-say TEXT]" and "gvtool dp -join GAME -name NAME
// [-seconds S] [-say TEXT]": one copy of the session library on this machine, for maintainers and
// checks. It hosts GAME (or finds and joins it) on the LAN transport, prints "id N" for its own
// player, "d1 ID NAME" and "d2 ID NAME" for notices, "msg FROM TEXT" for each message received,
// and "joined GAME" or "no session GAME" (exit code 1); -say sends TEXT reliably to all once
// joined; it ends after S seconds (10 by default).
#pragma once
#include <cstdio>
#include <string>

namespace content {

struct DpToolRequest {
    bool host = false;
    std::string game, name, say;
    double seconds = 10;
    bool sayGiven = false;
};

// Parses the arguments after "dp"; false (error set) on a missing or malformed one.
bool ParseDpToolRequest(int argc, char** argv, DpToolRequest* out, std::string* error);
// Runs the session; the process's exit code.
int RunDpTool(const DpToolRequest& request, FILE* out);

}  // namespace content
