// The lives network game: each player starts in an "avtank" with a recycler and 20 scrap beside
// it and builds a base; a player who loses the craft comes back as a pilot dropped from the sky
// near the spawn point while lives remain, and with none left the in-game shell takes over. The
// scoreboard counts lives. A short camera shot looks at a person the network code points the
// script to (a remote player's pilot that went down).
#pragma once
#include <cstdint>

#include "ai/aimission.h"
#include "core/mathlib.h"

class AiPath;
class GameObjectClass;
class GameObject;

class MultSTMission : public AiMission {
public:
    static constexpr const char* kCraftClass = "avtank";
    // The recycler stands this far further in x and in z than the spawn point, 2 m over the ground.
    static constexpr float kRecyclerOffset = 20.0f;
    static constexpr int32_t kStartScrap = 20;
    // The dropped pilot: up to 2 x this aside in x and z, this high over the spawn point.
    static constexpr float kDropSpread = 20.0f;
    static constexpr float kDropHeight = 50.0f;
    // The camera shot at a noted person.
    static constexpr uint32_t kShotMs = 2000;

    MultSTMission();
    ~MultSTMission() override;
    MultSTMission(const MultSTMission&) = delete;
    MultSTMission& operator=(const MultSTMission&) = delete;

    const FactoryReg* GetFactory() const override;
    void Execute() override;
    int32_t TeamForPlayer(int32_t player) override { return player; }
    // Lives left: a pilot of the craft's class dropped near the spawn point, the player's own
    // (steered by the player, the camera on it). None left: the in-game shell.
    void RespawnUser() override;
    // Not deathmatch, lives scored; on the host a random spawn point becomes the session's; the
    // user's "avtank" there and the recycler beside it.
    void StartNetworkPlayer() override;
    // A pilot stays in its craft, and a pilot on foot is given no vehicle.
    bool MayContinue() override { return false; }
    // A live person becomes the subject of the next camera shot; anything else, or the same
    // object again, is ignored.
    void RemotePlayerReset(uint32_t handle) override;

    uint32_t noted = 0;
    bool notedPending = false;
    bool shotRunning = false;
    AiPath* shotPath = nullptr;  // owned while the shot runs
    int32_t shotHeight = 10;     // centimetres
    int32_t shotSpeed = 10;      // centimetres per second
    Vector notedAt{};
    int32_t lastShownSecond = -1;
    uint32_t shotEndMs = 0;  // Plat_Milliseconds at which the shot ends

private:
    void ShowElapsed();
    void StartShot();
    void RunShot();
    // The user's object of the class at the point (the user's own, with its UserProcess, the one
    // before let go), known to the network and the mission; null when the pool is full.
    GameObject* BuildUsers(const char* className, GameObjectClass* cls, const Vector& at);
};

// Registers the create function; start-up.
void Missions_InstallMultST();
