// The respawn network maps' scripts. Every player drives an "avtank" from a spawn point and gets a
// new one at the same point after losing it; the host keeps power-ups at the numbered paths
// ("apammo" at odd, "aprepa" at even indices, team 2), each rebuilt 10 s after it is taken.
// Mult01Mission keeps path_0 to path_29, Mult03Mission path_0 to path_15. Neither scores by time
// or lives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "ai/aiprocess.h"

// The host's power-ups, one record a path. A path the map lacks builds nothing: its record stays
// empty and is tried again every 10 s. Only the process base is saved (network games are not).
class PowerUpEvent : public AiProcess {
public:
    static constexpr float kRebuildSeconds = 10.0f;
    struct Record {
        uint32_t handle = 0;
        float respawnTime = 0.0f;  // elapsed seconds
        std::string path;          // "path_N"
        bool waiting = false;
    };
    static constexpr int kLabelField = 16;  // the saved path label's bytes
    static constexpr int kMaxRecords = 30;
    PowerUpEvent() = default;
    PowerUpEvent(AiMission* mission, int paths);
    void Execute() override;
    // The started byte and every record (handle, respawn time, path label, waiting) after the
    // process's own fields; a count outside 0..30 fails the load.
    bool Load() override;
    bool PostLoad() override;
    bool Save(FILE* stream) override;

    bool started = false;
    std::vector<Record> records;

private:
    void Build(size_t index);
};

class Mult01Event : public PowerUpEvent {
public:
    Mult01Event() = default;
    explicit Mult01Event(AiMission* mission) : PowerUpEvent(mission, 30) {}
    const FactoryReg* GetFactory() const override;
};

class Mult03Event : public PowerUpEvent {
public:
    Mult03Event() = default;
    explicit Mult03Event(AiMission* mission) : PowerUpEvent(mission, 16) {}
    const FactoryReg* GetFactory() const override;
};

// What Mult01Mission and Mult03Mission share: the set-up of the local player and the respawn.
class RespawnMission : public AiMission {
public:
    int32_t TeamForPlayer(int32_t player) override { return player; }
    // Makes the event; deathmatch on; on the host a random spawn point becomes the session's
    // spawn position; the user's "avtank" is built there (a joiner's goes to its point once the
    // host hands it out).
    void StartNetworkPlayer() override;
    // A new "avtank" at the same spawn position, the user's: the player drives it.
    void RespawnUser() override;
    bool MayContinue() override { return true; }

protected:
    virtual void MakeEvent() = 0;
    // The user's craft at the session's spawn position; null when the class is missing.
    GameObject* BuildUserCraft();
};

class Mult01Mission : public RespawnMission {
public:
    const FactoryReg* GetFactory() const override;

protected:
    void MakeEvent() override { new Mult01Event(this); }
};

class Mult03Mission : public RespawnMission {
public:
    const FactoryReg* GetFactory() const override;

protected:
    void MakeEvent() override { new Mult03Event(this); }
};

// Registers the create functions; start-up.
void Missions_InstallMultiplayer();
