// "gvtool netcheck PROFILE...": compares the "netcheck.txt" files that network games write into
// their profile directories (GRAVENHOLT_NET_CHECKPOINT=S) and prints one line per desync, then
// "checkpoints N desyncs M". The exit code is 0 only when M is 0 and N is at least 1.
//
// A file is a run of blocks: a line "checkpoint T [W]" or "end T [W]" (T in seconds of the network
// clock, W the time of the frame that wrote the block, T when left out), then one line per network
// object "ID OWNER STATE CLASS TEAM HEALTH X Y Z SPEED" (state 1: owned
// by this process, 2: a copy of another's; SPEED in m/s, the fastest this process moved it over
// the 300 ms before the block, "-" when it has no velocity). Lines of older files end at Z: their
// speed is unknown. Only the owner's speed widens a copy's allowance.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace content {

struct NetCheckObject {
    unsigned owner = 0;
    int state = 0;
    std::string cls;
    int team = 0;
    double health = 0.0, x = 0.0, y = 0.0, z = 0.0;
    double speed = -1.0;  // m/s at the block's time; below 0 when unknown
    int shownTeam = -1;   // the team the object is on in that game (a copy's after the mission's mapping); -1 when not written
};

struct NetCheckBlock {
    double time = 0.0;
    double written = 0.0;  // the time of the frame that wrote it (its own time when not given)
    bool end = false;
    std::map<unsigned, NetCheckObject> objects;
};

struct NetCheckFile {
    std::string name;
    std::vector<NetCheckBlock> blocks;
    bool Ended() const { return !blocks.empty() && blocks.back().end; }
};

// Parses a file's text; false (error set) on a malformed line.
bool ParseNetCheck(const std::string& text, NetCheckFile* out, std::string* error);

struct NetCheckResult {
    int checkpoints = 0;
    std::vector<std::string> desyncs;
};
// timeoutSeconds: the liveness time-out after which a departed process's objects must have one
// owner again (plus 2 s).
NetCheckResult CompareNetCheck(const std::vector<NetCheckFile>& files, double timeoutSeconds);

// The whole command: reads PROFILE/netcheck.txt for each profile; prints; the exit code.
int RunNetCheck(const std::vector<std::string>& profiles, FILE* out);

}  // namespace content
