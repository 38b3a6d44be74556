// gvtool netwalk DATA MAP WALKFILE [-keep DIR] [-game PATH]: a network walkthrough. The game
// processes of one network game start headless on loopback (real clock, nothing drawn), each in
// the data root DATA with a profile directory of its own holding the map's light cache (computed
// once, here); process 0 hosts the session "netwalkN" (N drawn by each run, so parallel
// runs never meet) and the others join it, the map named on each command line, player K named
// "pK". All start at once; a joiner that finds no game yet (exit 101) is started again until the
// host is in play, and the host starts play as soon as every player is in
// (GRAVENHOLT_NET_EXPECT_PLAYERS). Each plays its own steps of the walk
// inside the game (GRAVENHOLT_WALKTHROUGH) and the runner prints every line each writes as
// "[K] LINE", its walk's result line among them. Once every walk has its result the processes
// are ended (SIGTERM).
//
// WALKFILE: the walkthrough language (tools/walkthrough.h); its first line is "players N" (1 to
// 8), and its steps are grouped under lines "@K" (process K's) or "@all" (every process's). A
// walk's line numbers are the file's.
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

// The walk file split into each process's walk: the file's lines, the other processes' steps and
// the grouping lines left blank. False with the first problem ("line N: ...").
bool NetWalk_Split(const std::string& text, std::vector<std::string>* walks, std::string* error);

struct NetWalkOptions {
    std::string program;   // the game
    std::string dataRoot;
    std::string map;
    std::string walk;      // the file's text
    std::string keepDir;   // empty: the profiles go with the run
    uint16_t portBase = 0;  // 0: the caller's GRAVENHOLT_NET_PORT_BASE, else one of this process's
    int boundSeconds = 900;  // a process without a result after this long (real time) is stuck
    FILE* out = nullptr;     // each printed line as it comes, when given
};

struct NetWalkResult {
    // 0: every walk ran to a result; 1: a process stuck, died by a signal it was not sent, ended
    // without a result, could not start or (a joiner) found no game to join; 2: the walk file is
    // unusable.
    int exitCode = 1;
    std::vector<std::string> lines;     // what was printed, "[K] ..." and the runner's "netwalk: ..."
    std::vector<std::string> results;   // each process's result line ("" when none came)
    std::string error;                  // the first failure
};

NetWalkResult NetWalk_Run(const NetWalkOptions& options);

// The tool: exit code as NetWalkResult's.
int NetWalkTool(int argc, char** argv);

}  // namespace content
