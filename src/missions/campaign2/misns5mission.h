// Second campaign, map 5, the base under pressure: the user's recycler and factory move to two
// geysers while enemy artillery shells the base's power plants; a walker, fighters, APCs and
// waves of tanks follow, and at the third wave the enemy brings its own recycler, whose fall
// wins. Losing the own recycler loses.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misns5Mission : public ScriptMission {
public:
    Misns5Mission();
    const FactoryReg* GetFactory() const override;
    // A team-2 "avwalk" becomes the walker; a team-2 "bvltnk", "bvhraz" or "avfigh" heads for
    // the user's recycler. Then the base, which gives the object its process: an order given
    // here waits as the pending command and the new process takes it on its first step.
    void AddObject(GameObject* object) override;

    bool b[13] = {};
    float f[5] = {};
    uint32_t h[15] = {};
    int32_t i[3] = {};

    // Flags.
    enum : int {
        kIntro = 0,  // the intro camera runs
        kStarted = 1,
        kSecondPhase = 2,  // the walker is out
        kWalkerDead = 3,
        kRecyclerPhase = 4,
        kArtillery1Retargeted = 5,
        kArtillery2Retargeted = 6,
        kWon = 7,
        kLost = 8,
        kIntroVoice2 = 9,
        kArtilleryDownVoice = 10,
        kApcVoice = 11,
        kApcGroup = 12,  // the enemy APC group has come
    };
    // Timers (absolute game seconds).
    enum : int { kWalkerTime = 0, kWaveTime = 1, kFighterTime = 2, kApcGroupTime = 3 };
    // Handles.
    enum : int {
        kArtillery1 = 0,
        kArtillery2 = 1,
        kPower2 = 2,
        kPower3 = 3,
        kPower4 = 4,
        kRepairDepot = 5,
        kApc1 = 6,
        kApc2 = 7,
        kGeyser11 = 8,
        kGeyser12 = 9,
        kRecycler = 10,
        kFactory = 11,
        kWalker = 12,
        kEnemyRecycler = 13,
        kUser = 14,
    };
    // Ints: the intro voice waited for, the waves so far.
    enum : int { kIntroVoice = 0, kWaveCount = 1 };

protected:
    void Step() override;

private:
    void StartUp(float now);
    void Intro(float now);
    void Waves(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisns5();
