// Real game processes in one network game on this machine, for the tests that need another
// machine for real: a copy of the build's sample world as the one data root, a profile directory
// for each game with the light caches of the maps already in it (computed once per test process),
// and each game started headless, drawing nothing (GRAVENHOLT_HEADLESS_DRAW=0), with the trace
// on (GRAVENHOLT_TRACE=1: "net: state N", "net: player ID NAME", "net: spawn X Y Z") and the
// intro skipped, through the runner of several game processes (content/game_processes.h), on a
// port range of the test process's own. The processes run on the real clock: their network
// timers must agree.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "game_processes.h"

class NetGames {
public:
    // program: the game's executable.
    explicit NetGames(std::string program);
    // The processes are ended and the scratch directory goes.
    ~NetGames();
    NetGames(const NetGames&) = delete;
    NetGames& operator=(const NetGames&) = delete;

    // The world copy and the light caches of the terrains named; false with the reason.
    bool Prepare(const std::vector<std::string>& terrains, std::string* error);
    // Starts the game `name` (profile directory ProfileDir(name), made with the light caches)
    // with its command line; more environment after the runner's (a name the runner sets takes
    // the caller's value). The process's index, or -1.
    int Start(const std::string& name, const std::vector<std::string>& args, std::string* error,
              const std::vector<std::pair<std::string, std::string>>& env = {});
    content::GameProcesses& Processes() { return *processes_; }
    const std::string& DataRoot() const { return dataRoot_; }
    std::string ProfileDir(const std::string& name) const { return scratch_ + "/profile-" + name; }

private:
    std::string program_, scratch_, dataRoot_;
    std::vector<std::string> lightCaches_;  // file paths to copy into each profile's "Addon"
    content::GameProcesses* processes_ = nullptr;
};
