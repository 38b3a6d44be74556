// Campaign map 14, the rescue under alien waves: the user's APC picks up three groups of pilots
// while alien craft attack in endless waves; after the third wave the enemy base gives up, and
// the APC then brings the people of the enemy barracks home to the user's recycler.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn14Mission : public ScriptMission {
public:
    Misn14Mission();
    const FactoryReg* GetFactory() const override;
    // A team-1 "avapc" becomes the APC; then the base.
    void AddObject(GameObject* object) override;
    // A saved game: a timer that reads 9999 is not armed (99999).
    bool Load() override;

    bool b[24] = {};
    float f[10] = {};
    uint32_t h[22] = {};
    int32_t i[1] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kIntro1 = 1,
        kIntro2 = 2,
        kWave4Camera = 3,
        kFirstWaveVoice = 4,
        kWaveCame = 5,
        kSurrendered = 6,
        kWave4 = 7,
        kWave5 = 8,
        kBarracksVoice = 9,  // "misn1408.wav"
        kNearSite1 = 10,     // "misn1415.wav"
        kHaveApc = 11,
        kBarracksReached = 12,
        kWon = 13,
        kLost = 14,
        kPickupCamera2 = 15,
        kPickupCamera1 = 18,
        kSite1Reached = 21,  // to 23
    };
    // Timers.
    enum : int {
        kCameraEnd = 0,
        kNextWave = 1,
        kBarracksVoiceTime = 2,
        kRescueTime = 3,   // to 5, one per site
        kBoardTime = 6,    // to 8, one per site
        kHealTime = 9,
    };
    // Handles.
    enum : int {
        kBeacon = 0,  // to 2, one per site
        kVoice = 3,   // the id of the voice a camera may cut short
        kUser = 4,
        kRecycler = 5,
        kPod = 6,  // to 9
        kEnemyRecycler = 10,
        kBarracks = 11,
        kApc = 12,
        kPilot = 13,  // to 15, the current site's
        kTower0 = 16,
        kTower1 = 17,
        kTower55 = 18,
        kTower56 = 19,
        kPower1 = 20,
        kPower55 = 21,
    };
    // Ints.
    enum : int { kWaves = 0 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Intro(float now);
    void SetUpSite(int site);
    void Rescues(float now);
    void PickupCamera(float now);
    void Waves(float now);
    void Surrender();
    void Ending(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn14();
