// The free-for-all network script ("multDM" maps, and "mult01"/"mult03" names the case-sensitive
// rows above it leave over). Every player drives an "avtank" on team 1 and comes back at a spawn
// point after losing it; the host keeps power-ups where the map's paths say, an optional
// king-of-the-hill zone awards time to whoever stands in it, and a kill limit or a time limit
// (the host's game settings) ends the game for everyone. Kills and scores are the network
// layer's; the script sets the game up, keeps the power-ups and the zone, and ends the game.
// Without a network session it does nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "ai/aiprocess.h"
#include "core/mathlib.h"

// What the map's labelled paths make of the event, in path-list order:
// - "edge_path" and labels beginning with "path_" (any case) are no power-ups;
// - a label beginning with "king" makes the zone, its radius the number after "king" (0 or less
//   gives 1);
// - any other label is a power-up spawn of the form CLASS_DELAY_N: the class is the text before
//   the first underscore (at most 8 characters), the delay the number after it (0 or less gives
//   10 s). The whole label is kept: the power-up is built at the path of that very label.
class MultDMEvent : public AiProcess {
public:
    static constexpr int kMaxSpawns = 100;
    static constexpr float kDefaultDelay = 10.0f;
    static constexpr uint32_t kBroadcastMs = 10000;  // the time left goes out this often
    static constexpr int kTimeMessageSize = 10;      // "PT", the seconds, four zero bytes

    struct Spawn {
        uint32_t handle = 0;
        float respawnTime = 0.0f;  // elapsed seconds
        float delay = kDefaultDelay;
        std::string path;          // the whole label
        std::string cls;
        bool waiting = false;
    };

    MultDMEvent() = default;
    // Reads the map's paths; the scoring is by time exactly when the map has a zone.
    explicit MultDMEvent(AiMission* mission);
    const FactoryReg* GetFactory() const override;
    void Execute() override;

    // The message that tells the others the seconds left.
    static std::vector<uint8_t> TimeMessage(int32_t seconds);

    bool started = false;
    std::vector<Spawn> spawns;
    bool kingZone = false;
    float zoneX = 0.0f, zoneZ = 0.0f;
    int32_t zoneRadius2 = 0;
    float zoneTime = 0.0f;      // in the zone, accumulated
    float zoneReported = 0.0f;  // of which already published
    bool timerFirstStart = true;
    uint32_t lastBroadcast = 0;  // platform milliseconds
    int32_t lastElapsed = -1;    // the elapsed second last shown

private:
    void ShowElapsed();
    void ScoreLocalZoneTime(float dt);
    void ScorePlayersInZone(float dt);
    void KeepPowerUps();
    bool InZone(const DVector& at) const;
};

class MultDMMission : public AiMission {
public:
    // Remote players show as team 2, a player without a team as 0.
    int32_t TeamForPlayer(int32_t value) override { return value != 0 ? 2 : 0; }
    // Makes the event and, in a network game, the user's "avtank" at the session's spawn
    // position (on the host a random spawn point becomes it).
    void StartNetworkPlayer() override;
    // A new "avtank" at a spawn point chosen by room from enemies, the user's to drive.
    void RespawnUser() override;
    bool MayContinue() override { return true; }
    const FactoryReg* GetFactory() const override;
    // The network code notes an object: a new handle is kept with the object's position.
    void NoteObject(uint32_t handle);
    // A remote player's own craft went (its record's own-craft bit): noted.
    void RemotePlayerReset(uint32_t handle) override { NoteObject(handle); }

    uint32_t notedHandle = 0;
    bool noted = false;
    Vector notedPosition{};

private:
    // The user's craft on team 1 at the point; null when the class is missing.
    GameObject* BuildUserCraft(const Vector& at);
};

// Registers the create functions; start-up.
void Missions_InstallMultDM();
