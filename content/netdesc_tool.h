// "gvtool netdesc [-mission NAME] [-limit N] [-flags HEX] [-password TEXT]": writes a session
// description the way the host does (its new-session record, then the staging room's limit,
// flags and password check) and prints its game fields back as
// "mission=NAME limit=N flags=HEX check=TEXT". Flag bits: 1 synchronous start, 2 launched,
// 4 comm towers, 8 barracks, 0x10 splinter.
#pragma once
#include <cstdio>
#include <string>

namespace content {

struct NetDescRequest {
    std::string mission;
    int limit = 30;
    unsigned flags = 0;
    std::string password;
};

// Parses the arguments after "netdesc"; false (error set) on an unknown or malformed one.
bool ParseNetDescRequest(int argc, char** argv, NetDescRequest* out, std::string* error);
// Writes the description and prints its fields; the exit code.
int RunNetDesc(const NetDescRequest& request, FILE* out);

}  // namespace content
