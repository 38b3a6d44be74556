// The flag game: two teams in rounds. Each team defends two flags ("abstor"); a team that loses
// both gives the other a point, and a round also ends when its 9-minute timer runs out. At a
// round's end the host tells every machine ("SS" 'R', 10 bytes), every craft goes back to its
// team's start ("team1a" or "team2a") and the host rebuilds the lost flags. The host also keeps
// 30 power-ups at "repa0", "ammo0" .. "repa14", "ammo14", each back 10 s after it is taken. The
// points exist only as the announced texts. Neither time nor lives are scored.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "ai/aimission.h"
#include "ai/aiprocess.h"
#include "core/mathlib.h"

class GameObject;

// The round-end message: "SS", 'R', the rest zero. The session's own start-up handshake is an
// "SS" of 4 bytes, so only this exact size and third byte are the flag game's.
constexpr int kRoundEndSize = 10;

class MultGEvent : public AiProcess {
public:
    static constexpr int kPowerUps = 30;
    static constexpr float kPowerUpSeconds = 10.0f;
    // The round's timer: 9 minutes, yellow from 362 s, red from 180 s.
    static constexpr int32_t kRoundSeconds = 540, kRoundWarn = 362, kRoundAlert = 180;

    struct PowerUp {
        uint32_t handle = 0;
        float respawnTime = 0.0f;  // elapsed seconds
        std::string path;          // "repaN" (even records) or "ammoN" (odd)
        bool waiting = false;
    };

    MultGEvent();
    explicit MultGEvent(AiMission* mission);
    // The hook lets go of an event that is gone.
    ~MultGEvent() override;
    const FactoryReg* GetFactory() const override;
    void Execute() override;

    // The event the round-end message reaches, or null.
    static MultGEvent* Current();

    bool started = false;
    std::array<PowerUp, kPowerUps> powerUps;
    // Team 1's first and second flag, then team 2's.
    std::array<uint32_t, 4> flags{};
    bool restartTimer = true;
    std::array<bool, 4> standing{};
    bool reset = false;  // a round ended: the craft goes back to its start

private:
    void Start();
    void BuildPowerUp(PowerUp& p);
    void BuildFlag(int index);
    void RoundEnd(const char* text);
};

class MultGMission : public AiMission {
public:
    const FactoryReg* GetFactory() const override;
    int32_t TeamForPlayer(int32_t player) override { return player; }
    // The hook on the session, the event, deathmatch on; the local team made 1 or 2; the user's
    // "avtank" at its team's start.
    void StartNetworkPlayer() override;
    // A new "avtank" at the team's start, the user's; the view goes back to it.
    void RespawnUser() override;
    bool MayContinue() override { return true; }
};

// The session's message hook of the flag game: takes the round-end message (and sets the event's
// reset), passes every other message on.
int MultG_MessageHook(const uint8_t* message, int size);

// The flag game's team of a player's team slot: odd slots play team 1, even ones team 2, so the
// slots the host hands out in joining order (1, 2, 3, 4 ...) make two even sides rather than one
// player against all the others.
int32_t MultG_TeamForSlot(int32_t slot);

// The team's start: the first point of "team%da", at terrain height; false without the path.
bool MultG_TeamStart(int32_t team, Vector* at);

// Registers the create functions; start-up.
void Missions_InstallFlagGame();
