// The instant-action script: a map played without a script of its own, its settings read from
// the definition file named after the map, won when the enemy team has no units left and lost
// by the rules its settings switch on (or, as every single-player mission, when the user has no
// object any more).
#pragma once
#include <cstdint>
#include <cstdio>

#include "missions/scriptmission.h"
#include "missions/services.h"

// The settings of the map being played, read by each mission as its first step runs.
struct InstantActionSettings {
    char startSound[64] = {};
    char objective[64] = {};
    char victoryDebrief[kResultNameSize] = {};
    char defeatDebrief[kResultNameSize] = {};
    int32_t defeatWhenNoBase = 0;    // 1: lost when team 1 holds nothing in slots 1 to 4
    int32_t victoryWhenNoBase = 0;   // 1: won when team 2 holds nothing in slots 1 to 4
    int32_t timeLimitMeansVictory = 0;
};

class Inst4XMission : public ScriptMission {
public:
    Inst4XMission();
    const FactoryReg* GetFactory() const override;

    // "b_array": first frame to come, ended, timer started.
    bool flags[3] = {};
    bool& firstFrame = flags[0];
    bool& ended = flags[1];
    bool& timerStarted = flags[2];
    // "f_array": a spare value and the time limit in seconds.
    float values[2] = {};
    float& timeLimit = values[1];
    // "h_array" and "i_array": one unused handle and one unused int.
    uint32_t handles[1] = {};
    int32_t ints[1] = {};

protected:
    void Setup() override;
    void Step() override;

private:
    void ReadSettings();
    void Begin();
    bool settingsRead_ = false;  // not saved: a loaded game reads them again
    void Victory();
    void Defeat();
};

// The mission's objective: the panel cleared, then the settings' objective file in the colour
// (white at the start, green or red at the end) for 8 s, when the settings name one.
void InstantAction_PostObjective(MissionColour colour);

// Registers the script's create function; start-up.
void Missions_InstallInstantAction();
// The settings as the running mission read them (tests), and forgetting them.
const InstantActionSettings& InstantAction_Settings();
void InstantAction_Reset();
