// Campaign map 8, the base under the walkers: the user builds a base while two enemy walkers
// roam the geysers, sees the allied base destroyed by a scripted strike, and then destroys the
// enemy recycler and factory and reaches a relic site, in either order.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn08Mission : public ScriptMission {
public:
    Misn08Mission();
    const FactoryReg* GetFactory() const override;
    // The first "avmu8" becomes the factory while there is none, each "svapc" the current enemy
    // APC, an "abtowe" the first empty tower; then the base.
    void AddObject(GameObject* object) override;

    bool b[44] = {};
    float f[33] = {};
    uint32_t h[41] = {};
    int32_t i[2] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kWalkerSeen = 1,
        kSeenWalker1 = 2,
        kSeenWalker2 = 3,
        kBaseDestroyed = 4,  // the enemy recycler and factory
        kGeyserScene = 7,
        kWalker2AtGeyser2 = 8,
        kWalker1AtGeyser3 = 9,
        kFirstBeacon = 10,
        kStrike = 11,
        kBeaconRemoved = 12,
        kVoice07 = 13,
        kStrikeVoice1 = 14,
        kStrikeVoice2 = 15,
        kColoradoDamaged = 16,
        kSecondBeacon = 17,
        kMetOther = 18,
        kVoice16 = 19,
        kOffensiveVoice = 20,
        kMetOtherLate = 22,
        kOffensive = 23,
        kWalkersSent = 24,
        kPatrol2Sent = 26,
        kWalker1Attacks = 29,
        kWalker2Attacks = 30,
        kWalker1Weak = 32,
        kWalker2Weak = 33,
        kStrikeWalkerWeak = 34,
        kFightersSent = 35,
        kVoice17 = 36,
        kApcTargeted = 37,
        kFactoryDeployed = 38,
        kLost = 39,
        kRelicReached = 40,
        kRelicVoice = 41,
        kStrikeVoicesDone = 42,
        kVoice10 = 43,
    };
    // Timers (absolute game seconds).
    enum : int {
        kWalkerPaths = 0,
        kStrikeCheck = 1,
        kGeyserPoll = 2,
        kFighters = 3,
        kWalkerPoll = 4,
        kPatrol2Release = 5,
        kFactoryPoll = 6,
        kReinforceVoice = 7,
        kPatrolPoll = 8,
        kRelicPoll = 9,
        kStrikeVoice = 10,
        kStrikeStep = 11,
        kPlanTime = 12,
        kMeetPoll = 13,
        kBeaconPoll = 14,
        kWalker1AttackPoll = 15,
        kWalker2AttackPoll = 16,
        kBeaconTime = 17,
        kSecondBeaconPoll = 18,
        kDamageVoice = 19,
        kWalkerVoice = 20,
    };
    // Handles.
    enum : int {
        kUser = 0,
        kCam1 = 4,
        kNavAlpha1 = 5,
        kNavAlpha2 = 6,
        kCam2 = 7,
        kCam5 = 8,
        kWalker1 = 9,
        kWalker2 = 10,
        kStrikeWalker = 11,
        kColorado = 12,
        kEnemyRecycler = 14,
        kEnemyFactory = 15,
        kGeyser2 = 17,
        kGeyser3 = 18,
        kRecycler = 19,
        kFactory = 20,
        kStopGeyser2 = 24,
        kStopGeyser3 = 25,
        kPatrol1 = 26,  // to 28
        kPatrol2 = 29,  // to 31
        kFighter = 32,  // to 34
        kApc = 35,
        kTower1 = 36,
        kTower2 = 37,
        kRelic = 40,
    };
    // Ints: team 1's fighters and tanks at the last plan choice.
    enum : int { kFighterCount = 0, kTankCount = 1 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Strike(float now);
    void Walkers(float now);
    void Geysers(float now);
    void Ending(float now);
    void NavAlpha(int which);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn08();
