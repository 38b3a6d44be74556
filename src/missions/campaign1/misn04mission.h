// Campaign map 4, the relic at a random site: a relic lies at one of four sites drawn at the
// start; the user finds it, brings the recycler to it and holds off five timed waves from the
// enemy recycler, while an enemy tug is sent to steal the relic. No computer plan.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn04Mission : public ScriptMission {
public:
    Misn04Mission();
    const FactoryReg* GetFactory() const override;
    // A team-1 "avhaul" becomes the user's tug; then the base.
    void AddObject(GameObject* object) override;

    // "b_array".
    enum Flag : int {
        kStarted = 0,
        kRelicPlaced,
        kPatrolBuilt,
        kRelicKnown,   // guards or patrol built
        kRelicFound,   // the relic's camera pod built
        kUnitsReached,  // user units came within 400 m of the relic
        kCinematicEnded,
        kRecyclerReached,
        kThreatEnded,
        kThreatEndedByRetreat,
        kEnemyRecyclerDead,
        kVoice0418Given,
        kBaseDestroyed,
        kWonState,
        kLost,
        kUserHasTug,
        kUserTugLoaded,
        kEnemyTugBuilt,
        kEnemyTugLoaded,
        kStealStarted,
        kStealEnded,
        kNearWave1,  // 5 flags, waves 1 to 5
        kWaveDead1 = kNearWave1 + 5,  // 5 flags
        kPending1 = kWaveDead1 + 5,   // 4 flags: the voice after waves 1 to 4
        kTurret1 = kPending1 + 4,     // 4 flags
        kRefresh = kTurret1 + 4,
        k0403Shown,
        k0423Given,
        kPodLabelled,
        kNagFinal,  // "misn0694.wav" played
        kWaveBuilt1,  // 5 flags
        kSucceeded = kWaveBuilt1 + 5,
        kAfterWave5,
        kFlagCount = 68
    };
    bool b[kFlagCount] = {};

    // "f_array": absolute game seconds, and the voice ids the script waits for.
    enum Time : int {
        kWave1Time = 0,  // 5 times, waves 1 to 5
        kGuardTime = 5,
        kFoundTime = 6,
        kTurret1Time = 7,  // 4 times
        kFirstCheck = 11,
        kNagTime = 12,
        kEnemyTugTime = 13,
        kCinematicEnd = 14,
        kV0406 = 15,
        kV0408,
        kV0409,
        kV0415,
        kV0416,
        kV0420,
        kV0425,
        kV0431,  // 4 ids, "misn0431.wav" to "misn0434.wav"
        kV0694 = kV0431 + 4,
        kFloatCount = 30
    };
    float f[kFloatCount] = {};

    // "h_array".
    enum Handle : int {
        kUser = 0,
        kRecycler,
        kEnemyRecycler,
        kRelic,
        kRelicPod,
        kPod1,  // 4: "SW Geyser", "NW Geyser", "NE Geyser", "CCA Base"
        kPatrolCraft = kPod1 + 4,  // 4: the map's fighters
        kRelicPatrol = kPatrolCraft + 4,  // 6
        kGuard1 = kRelicPatrol + 6,  // 2
        kEnemyTug = kGuard1 + 2,
        kEscort1,  // 2
        kUserTug = kEscort1 + 2,
        kWaveCraft,  // 14: 2, 2, 3, 3, 4
        kEnemyTurret1 = kWaveCraft + 14,  // 4
        kHandleCount = 65
    };
    uint32_t h[kHandleCount] = {};

    // "i_array".
    enum Int : int { kSite = 0, kWaveStage, kNearCount, kNagCount, kIntCount = 5 };
    int32_t i[kIntCount] = {};

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp();
    void Relic();
    void Tugs();
    void Waves();
    void Endings();
    void Refresh();
    // The site's path name: PREFIX, site number 1 to 4, SUFFIX.
    const char* Site(const char* prefix, const char* suffix = "");

    float now_ = 0.0f;
    char siteName_[64] = {};
};

// Registers the script's create function; start-up.
void Missions_InstallMisn04();
