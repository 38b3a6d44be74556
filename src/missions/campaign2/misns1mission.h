// The second campaign's first map, the convoy in the passes: the user, on the "sv" side, must
// stop an enemy recycler that tries one of three mountain passes, chosen at random, to reach a
// geyser or get away, and then destroy its outpost.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misns1Mission : public ScriptMission {
public:
    Misns1Mission();
    const FactoryReg* GetFactory() const override;

    static constexpr int kReinforcements = 11;

    bool b[64] = {};
    float f[27] = {};
    uint32_t h[45] = {};
    int32_t i[7] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kRefresh = 1,
        kAttacked = 2,
        kRetreat = 3,
        kDeployed = 4,
        kKilledEarly = 5,
        kHalfwayVoice = 6,
        kPassExit = 7,
        kWalkerVoice = 8,
        kWalkerCameraVoice = 9,
        kEscaped = 10,
        kOwnRecyclerLost = 11,
        kRecyclerDead = 12,
        kFactoryDead = 13,
        kSiloDead = 14,
        kOutpostDead = 15,
        kWon = 16,
        kVictoryVoice = 17,
        kEscortsHome = 18,
        kReinforced1 = 19,  // to 29
        kCavalryBuilt = 30,
        kCavalryRouted = 31,
        kCavalryRoute1 = 32,
        kCavalryRoute2 = 33,
        kCavalryVoice1 = 34,
        kCavalryVoice2 = 35,
        kConvoyStarted = 36,
        kEnded = 37,  // the end named (after its voices)
    };
    // Timers.
    enum : int {
        kConvoyStart = 0,
        kCavalryTime = 1,
        kReinforceTime1 = 2,  // to 12
    };
    // Handles.
    enum : int {
        kEnemyRecycler = 0,
        kEscort1 = 1,  // to 7
        kSilo = 8,
        kFactory = 9,
        kRecycler = 10,
        kGeyser = 11,
        kWalker = 12,
        kWalkCam = 13,
        kPodUpper = 14,  // to 16, the pass pods by route
        kHomePod = 17,
        kOutpost = 18,
        kRecyclerEnemy = 19,
        kCavalry1 = 20,  // to 22
        kScav1 = 23,     // to 24
        kWinVoice = 25,
        kEscapeVoice1 = 26,
        kEscapeVoice2 = 27,
        kLossVoice1 = 28,
        kLossVoice2 = 29,
    };
    // Ints.
    enum : int { kRoute = 0, kCavalryRoute = 1 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Objectives();
    void Convoy(float now);
    void Outpost(float now);
    void Ends(float now);
    void Cavalry(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisns1();
