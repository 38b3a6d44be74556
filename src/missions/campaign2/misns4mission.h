// Second campaign, map 4, the hauler convoy: after a seven-minute count-down five haulers come
// one by one and drive along "escort" over the bridge to "goal"; four arrivals win, two losses
// fail. Team 2 takes its plan once the bridge guard falls, and rockets come while the third
// hauler lives.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misns4Mission : public ScriptMission {
public:
    Misns4Mission();
    const FactoryReg* GetFactory() const override;
    // A team-1 hauler joins the convoy and is sent along "escort" before its process exists:
    // the process takes the order on its first step.
    void AddObject(GameObject* object) override;

    // The script's whole state (the indices are the script's own names below).
    bool b[29] = {};
    float f[6] = {};
    uint32_t h[21] = {};
    int32_t i[4] = {};

    // Flags.
    enum : int {
        kRocketsSent = 0,
        kConvoyStarted = 1,
        kGuardVoice = 2,  // "misns405.wav", the bridge cleared
        kWarning = 3,
        kBridgeCleared = 4,
        kWon = 5,
        kStarted = 6,
        kBridgeReached = 7,
        kAlive1 = 8,     // to 12: the hauler still counted alive
        kArrived1 = 13,  // to 17
        kGuardBuilt = 18,
    };
    // Timers.
    enum : int { kWakeUpTime = 0, kNextHauler = 1, kEscortTime = 2, kGuardTime = 3, kRocketTime = 4 };
    // Handles.
    enum : int {
        kHauler1 = 0,  // to 4, in order of appearance
        kBridgePod = 5,
        kGuard1 = 6,   // to 8
        kRocket1 = 9,  // to 12
        kUser = 13,
    };
    // Ints.
    enum : int { kExpected = 0, kSpawned = 1, kLost = 2, kArrived = 3 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Haulers(float now);
    void Bridge(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisns4();
