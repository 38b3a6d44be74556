// The play script: a map played without a script of its own keeps power-ups and other objects
// coming back at its labelled paths. Each labelled path names a spawn: the class before its
// first underscore and the respawn delay after it ("apammo_20_1": an ammunition pack that comes
// back 20 s after it is taken). The spawns live in one event process beside the mission.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "ai/aiprocess.h"

constexpr int kPlaySpawnMax = 100;
constexpr size_t kPathField = 40;  // the characters of a spawn's path label kept and saved
// The delay of a label whose delay is 0 or less (or missing).
constexpr float kPlayDefaultDelay = 10.0f;

struct PlaySpawn {
    uint32_t handle = 0;       // the object built last (0: none yet)
    float respawnTime = 0.0f;  // game seconds at which a waiting spawn is built again
    float delay = 0.0f;        // seconds
    char path[kPathField + 1] = {};  // the path label
    char cls[9] = {};          // the class name: the label's text before its first underscore
    bool waiting = false;
};

// What a path label names: false for a path that is no spawn ("edge_path" and labels beginning
// "path_", in any case). The class part is cut at 8 characters; the delay is the number between
// the first and second underscores (up to the end without a second), read the same in every
// locale; 0 or less, or none, gives kPlayDefaultDelay.
bool PlayEvent_ParseLabel(const char* label, char cls[9], float* delay);

class PlayEvent : public AiProcess {
public:
    // The spawns of the labelled paths in list order, the first kPlaySpawnMax.
    PlayEvent();
    bool Load() override;
    bool PostLoad() override;
    bool Save(FILE* stream) override;
    const FactoryReg* GetFactory() const override;
    // First frame: every spawn built on team 0 at its path's first point on the ground. Then an
    // object gone waits its delay and is built again.
    void Execute() override;

    bool started = false;
    std::vector<PlaySpawn> spawns;

private:
    void Build(PlaySpawn& spawn);
};

class Inst03Mission : public AiMission {
public:
    const FactoryReg* GetFactory() const override;
    // The event is made in the first frame (or found again in a loaded game's processes), then
    // the base step runs.
    void Execute() override;
    // The play maps set up no network player of their own.
    void StartNetworkPlayer() override {}

    PlayEvent* event = nullptr;
};

// Registers the play script's and its event's create functions; start-up.
void Missions_InstallPlay();
