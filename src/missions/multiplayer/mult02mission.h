// The base-building network maps' scripts. Every player starts with an "avtank" at a spawn point
// and a recycler with 20 scrap beside it, and builds a base from there. There is no respawn:
// losing the last of the player's objects ends that player's game with the lost-mission screen,
// and the pilot may not leave the craft. Mult02Mission starts the player as the session sets it
// up; Mult04Mission is made ready to start as it is made, and also keeps the host's power-ups at
// path_0 to path_15 as Mult03Mission does (Mult04Event). Neither scores by time or lives.
#pragma once
#include <cstdint>

#include "ai/aimission.h"
#include "missions/multiplayer/mult01mission.h"

class GameObject;

class Mult04Event : public PowerUpEvent {
public:
    Mult04Event() = default;
    explicit Mult04Event(AiMission* mission) : PowerUpEvent(mission, 16) {}
    const FactoryReg* GetFactory() const override;
};

// What Mult02Mission and Mult04Mission share: the start of the local player and the end of its
// game.
class BaseBuildMission : public AiMission {
public:
    static constexpr float kRecyclerOffset = 50.0f;  // further in x and in z from the spawn
    static constexpr int32_t kStartScrap = 20;

    int32_t TeamForPlayer(int32_t player) override { return player; }
    // The respawn delay ran out after the player lost its last object: the lost-mission screen,
    // for this machine alone.
    void RespawnUser() override;
    // The pilot stays in the craft, and a landed pilot is given no vehicle.
    bool MayContinue() override { return false; }
    // The base step, then the player's start once it is due and the session knows where.
    void Execute() override;

    // Whether the player's craft and recycler have been built.
    bool Started() const { return started_; }

protected:
    // The start is due: it runs now if this is the current mission and the session knows the
    // local team and the spawn position, else at the first step where both hold.
    void RequestStart();

private:
    // Deathmatch off, no time or lives scoring; on the host a random spawn point becomes the
    // session's spawn position; the user's "avtank" there; the recycler 50 m further in x and z
    // on the ground with 20 scrap for its team (as far as the team has room).
    void Start();
    GameObject* BuildRecycler(const char* craftClass, int32_t team);

    bool pending_ = false;
    bool started_ = false;
};

class Mult02Mission : public BaseBuildMission {
public:
    const FactoryReg* GetFactory() const override;
    void StartNetworkPlayer() override { RequestStart(); }
};

class Mult04Mission : public BaseBuildMission {
public:
    // Makes the power-up event and asks for the start. The framework makes the mission while the
    // map loads, before the mission is current and before the map's objects are known to the
    // network, so the craft and the recycler come at the first step (see RequestStart).
    Mult04Mission();
    const FactoryReg* GetFactory() const override;
    // A saved game brings its own event with the power-ups' state: the one the constructor made
    // goes. A file without one keeps it.
    bool Load() override;
    // The start is the constructor's: the session's set-up call adds nothing.
    void StartNetworkPlayer() override {}

private:
    Mult04Event* made_ = nullptr;  // the constructor's event, until a load replaces it
};

// Registers the create functions; start-up.
void Missions_InstallMultiplayerBase();
