// Campaign map 11, the transport escort: three transports must reach a launch pad; the third is
// diverted and goes over to the enemy, enemy fighters strike twice, a blockade must be broken,
// and when the first launch pad is lost the convoy escapes to a second one.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn11Mission : public ScriptMission {
public:
    Misn11Mission();
    const FactoryReg* GetFactory() const override;

    bool b[17] = {};
    float f[5] = {};
    uint32_t h[16] = {};
    int32_t i[1] = {};

    // Flags.
    enum : int {
        kWon = 0,
        kLost = 1,
        kPadGone = 2,
        kEscape = 3,
        kFinalStrike = 4,
        kUserAtPad2 = 5,
        kTransport1AtPad2 = 6,
        kTransport2AtPad2 = 7,
        kStarted = 9,
        kDiverted = 10,
        kVoice06 = 11,
        kFirstStrike = 12,
        kWaypoint2 = 13,
        kCheckpoint = 14,
        kBlockadeBroken = 15,
        kPadAttack = 16,
    };
    // Timers (absolute game seconds).
    enum : int { kEscapeTime = 0, kFinalStrikeTime = 1, kDefectionTime = 3, kDepartureTime = 4 };
    // Handles.
    enum : int {
        kUser = 0,
        kWaypoint1Pod = 2,
        kWaypoint2Pod = 3,
        kLaunchPadPod = 4,
        kTransport1 = 6,
        kTransport2 = 7,
        kTurret2 = 8,
        kBlockade = 9,
        kTurret3 = 10,
        kTransport3 = 11,
        kLaunchPad = 12,
        kLaunchPad2 = 13,
        kPadTank = 14,  // and 15
    };

protected:
    void Step() override;

private:
    void StartUp(float now);
    void Strikes(float now);
    void LaunchPads(float now);
    void Ends(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn11();
