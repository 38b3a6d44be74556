// Second campaign, map 3, the outpost raid: destroy the enemy recycler at the Black Dog outpost
// within ten minutes, past patrols, defenders and mine fields that appear as the user comes near,
// then get home while hunters come after the user.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misns3Mission : public ScriptMission {
public:
    Misns3Mission();
    const FactoryReg* GetFactory() const override;

    // The script's whole state (the indices are the script's own names below).
    bool b[26] = {};
    float f[4] = {};
    uint32_t h[36] = {};
    int32_t i[7] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kRedraw = 1,
        kRecyclerDestroyed = 2,
        kDefendersActive = 3,
        kHuntersSent = 4,
        kArmed1 = 5,     // to 8, one per hunter group
        kEscorted1 = 9,  // to 12
        kHome = 13,
        kDeadlineVoice = 14,
        kWarnedNear = 15,   // "misns305.wav"
        kWarnedInside = 16,  // "misns306.wav"
        kVoice307 = 17,     // to 19
        kPatrolSent = 20,
        kPatrolAlerted = 21,
        kPatrolEngaged = 22,
        kMineField1 = 23,  // to 25
    };
    // Timers (game seconds).
    enum : int { kDeadline = 0, kVoiceTime307 = 1 /* to 3 */ };
    // Handles.
    enum : int {
        kRecycler = 0,
        kUser = 1,
        kBomb1 = 2,  // to 5
        kBaseNav = 6,
        kOutpost = 7,
        kDefender1 = 8,   // to 12: three tanks, two fighters
        kHunter1 = 13,    // to 16
        kEscort1 = 17,    // to 24, two per hunter
        kPatrol1 = 25,    // and 26
        kPatrolEnemy = 27,  // and 28
    };
    // Ints: three timers in whole seconds, then the voice ids of the three endings.
    enum : int {
        kPatrolCheck = 0,
        kAlertCheck = 1,
        kDefenderOrder = 2,
        kHomeVoice = 3,
        kDeadlineVoiceId = 4,
        kWarnVoiceId = 5,
    };

protected:
    void Step() override;

private:
    void StartUp(float now);
    void Objectives();
    void BuildDefenders();
    void Patrols(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisns3();
