// Second campaign, map 6, the strike through mined ground: enemy mine layers keep re-mining the
// three routes to a target building guarded by howitzers, turret tanks and two defenders; the
// target reached is the first objective, the target destroyed wins, the own recycler lost loses.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misns6Mission : public ScriptMission {
public:
    Misns6Mission();
    const FactoryReg* GetFactory() const override;
    // A team-2 "avmine" is sent along the route ("s1" to "s3") whose "m" path's second point
    // lies strictly nearest ("m1" to "m3" in that order, a tie keeping the earlier), takes that
    // route's slot and restarts the mine cycle there; without any of the three paths it is not
    // entered. Then the base, which gives the object its process: the order waits as the
    // pending command and the new process takes it on its first step.
    void AddObject(GameObject* object) override;

    bool b[15] = {};
    float f[6] = {};
    uint32_t h[16] = {};
    int32_t i[2] = {};

    // Flags.
    enum : int {
        kWinPending = 0,
        kLost = 1,
        kTargetReached = 2,
        kStarted = 3,
        kWinVoice = 4,
        kMineWarning = 5,
        kTurretWarning = 6,
        kLayerCounter = 7,  // the counter-attack on the first hit on a layer
        kSiloCounter = 8,
        kCounterGroup = 9,  // to 12: a group came from "counter2" .. "counter5"
        kPlanSet = 13,
        kSucceeded = 14,
    };
    // Timers (absolute game seconds).
    enum : int { kMineCycle = 0, kCounterCheck = 1 /* to 4 */, kPlanTime = 5 };
    // Handles.
    enum : int {
        kTarget = 0,
        kHowitzer3 = 1,
        kHowitzer4 = 2,
        kTurret0 = 3,
        kTurret1 = 4,
        kDefender1 = 5,
        kDefender2 = 6,
        kSilo = 7,
        kRecycler = 8,
        kLayer = 9,  // to 11, one slot per route
        kUser = 12,
    };
    // Ints: the mine cycle's index (0 to 5) and the win voice.
    enum : int { kCycleIndex = 0, kWinVoiceId = 1 };

protected:
    void Step() override;

private:
    void StartUp(float now);
    void MineCycle(float now);
    void CounterGroups(float now);
};

// The unit process of a mine layer is laying mines (a layer in that state gets no new order).
bool Misns6_LayerBusy(uint32_t handle);

// Registers the script's create function; start-up.
void Missions_InstallMisns6();
