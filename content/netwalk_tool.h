// gvtool netwalk DATA MAP WALKFILE [-keep DIR] [-game PATH]: a network walkthrough. The game
// processes of one network game start headless on loopback (real clock, nothing drawn), each in
// the data root DATA with a profile directory of its own holding the map's light cache (computed
// once, here); process 0 hosts the session "netwalkN" (N drawn by each run, so parallel
// runs never meet) and the others join it, the map named on each command line, player K named
// "pK". Two players start at once: a joiner that finds no game yet (exit 101) is started again
// until the host is in play, and the host starts play as soon as both are in
// (GRAVENHOLT_NET_EXPECT_PLAYERS). More join one at a time once the host is in play, each once
// the host counts the one before: process K holds the K-th lowest player id, and the team slot
// the host hands out with it. Each plays its own steps of the walk
// inside the game (GRAVENHOLT_WALKTHROUGH) and the runner prints every line each writes as
// "[K] LINE", its walk's result line among them; what it writes on standard error (a trace under
// GRAVENHOLT_TRACE, which repeats words of the log, or a sanitizer's report) as "[K stderr] LINE". Once every walk has its result the processes
// are ended (SIGTERM). A process whose walk reaches "crash" ends itself by SIGKILL: its line
// "F T crash" is its result, and that signal is the one it was asked for.
//
// WALKFILE: the walkthrough language (automation/walkthrough.h); its first line is "players N" (1 to
// 8), and its steps are grouped under lines "@K" (process K's) or "@all" (every process's). A
// walk's line numbers are the file's.
//
// A line "lobby lan" or "lobby internet" after "players N" starts every process at the main menu
// (no map, no -host or -join): each goes through the screens first (the walk's "lobby" step,
// which the runner writes on that line of each process's walk): a character "pK", the transport
// ("TCP/IP LAN", or "Internet" with the run's lobby server), NEXT; process 0 runs CREATE GAME
// and picks MAP in the staging room, the others JOIN GAME; all get ready and process 0 launches
// once all are in (its start-up wait ends as all are in its session). A header line "limit kills N" after it is the kill limit process 0 sets in the
// staging room (OFF, 10 to 100). With "lobby internet" the runner first starts "gvtool netserver"
// (this tool) on the port range, named after the
// session, points every process at it and stops it at the end. Process 0 starts first; the
// others once it shows its main menu (each waits in the lobby for its game on MAP). With more
// than two players they start one at a time, each once the one before stands in the staging
// room ("lobby ready"), so that process K holds the K-th player id as without the screens.
//
// A header line "addresses" binds process K to its own loopback address, 127.0.0.(K + 2)
// (GRAVENHOLT_NET_ADDRESS), and has every process search all of the run's addresses, so that the
// processes meet as machines of a LAN do, none reached through another's loopback. A header line
// "newcomer" (without the screens) holds the last process back until process 0 has crashed and
// process 1 says it was elected host: it then joins the game under its new host, once, with no
// second start. A header line "forger" (without the screens) has the runner itself join the
// game once every process is in, as a member that plays by no rule (content/net_forger.h): it
// forges others' words until the walks end, and the runner prints how much it sent. With
// "addresses" too it plays from a machine of its own, 127.0.0.(N + 2) for N processes ("netwalk:
// the forger plays from IP"). Once it is
// out of the game (a walk's host kicked it: "tell forger /kick"), a second forger from a new port
// of that machine asks in again, and the runner prints why it was refused ("netwalk: the
// forger's new copy was refused: ..."); the run fails when it gets in, or has no answer before
// the walks end.
//
// -keep DIR keeps the profile directories as DIR/0 .. DIR/N-1; -game names the game program (by
// default "gravenholt" beside this tool). The caller's environment passes to every process, its
// GRAVENHOLT_ variables (faults, checkpoints, trace) included, save those the runner sets itself
// or that would change how a process runs (profile, port base, walkthrough, headless settings,
// virtual clock, scripted input). The port base is the caller's GRAVENHOLT_NET_PORT_BASE, else
// one of this process's own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace content {

constexpr int kNetWalkUsage = -1;  // the arguments are wrong: the caller prints the usage

// What the file's header says besides the players.
struct NetWalkHeader {
    int players = 0;
    std::string lobby;   // "", "lan" or "internet"
    int lobbyLine = 0;   // the lobby line's number (1-based), 0 without one
    int killLimit = -1;  // the staging room's kill limit, -1 when the header sets none
    bool addresses = false;  // "addresses": process K on 127.0.0.(K + 2), as machines of a LAN
    bool newcomer = false;   // "newcomer": the last process joins once the host crashed and another took over
    bool forger = false;     // "forger": the runner joins too and forges what is not its own (net_forger.h)
    // "latecomer TEXT": the last process joins once process 0 has shown a chat line holding TEXT
    // ("" without the line)
    std::string latecomer;
};

// The walk file split into each process's walk: the file's lines, the other processes' steps,
// the grouping lines and the header left blank. False with the first problem ("line N: ...").
bool NetWalk_Split(const std::string& text, std::vector<std::string>* walks, std::string* error,
                   NetWalkHeader* header = nullptr);

// Process k's "lobby" step for the header: its way through the screens into the session.
std::string NetWalk_LobbyStep(const NetWalkHeader& header, int k, const std::string& session, const std::string& map,
                              double stageSeconds);

struct NetWalkOptions {
    std::string program;   // the game
    std::string dataRoot;
    std::string map;
    std::string walk;      // the file's text
    std::string keepDir;   // empty: the profiles go with the run
    std::string tool;      // gvtool, which serves the lobby; empty: "gvtool" beside the game
    double stageSeconds = 120;  // the longest one stage of the screens may take
    uint16_t portBase = 0;  // 0: the caller's GRAVENHOLT_NET_PORT_BASE, else one of this process's
    int boundSeconds = 900;  // a process without a result after this long (real time) is stuck
    FILE* out = nullptr;     // each printed line as it comes, when given
};

struct NetWalkResult {
    // 0: every walk ran to a result; 1: a process stuck, died by a signal it was not sent, ended
    // without a result, could not start or (a joiner) found no game to join; 2: the walk file is
    // unusable.
    int exitCode = 1;
    std::vector<std::string> lines;     // what was printed: "[K] ...", "[K stderr] ...", the runner's "netwalk: ..."
    std::vector<std::string> results;   // each process's result line ("" when none came)
    std::vector<std::string> stages;    // with a lobby: each process's last stage ("" before any)
    std::vector<int> codes;             // each started process's exit code (128 + N: signal N)
    std::string error;                  // the first failure
};

NetWalkResult NetWalk_Run(const NetWalkOptions& options);

// The tool: exit code as NetWalkResult's.
int NetWalkTool(int argc, char** argv);

}  // namespace content
