// Campaign map 9, the relic convoy: the user meets a convoy led by a factory, silences six enemy
// howitzers (a camera scene shows the last), sets the factory up at the convoy geyser, and later
// wins back an alien relic that an enemy hauler tries to carry to a launch pad.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn09Mission : public ScriptMission {
public:
    Misn09Mission();
    const FactoryReg* GetFactory() const override;
    // The first four "svturr", the "svfigh", the "svhaul" and the first team-1 "absilo" each fill
    // the first empty handle of their kind; then the base.
    void AddObject(GameObject* object) override;

    bool b[54] = {};
    float f[28] = {};
    uint32_t h[54] = {};
    int32_t i[5] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kChase = 1,  // the hauler holds the relic: the chase has begun
        kArtilleryCamera = 2,
        kArtilleryDestroyed = 6,
        kVoice700 = 7,
        kVoice1000 = 8,
        kRelicWave = 9,
        kConvoyMet = 11,
        kTurretSent = 13,  // to 16
        kTugHolds = 24,
        kHaulerHolds = 25,
        kRelicFree = 26,
        kPickupOrdered = 27,
        kDeliverOrdered = 28,
        kEnded = 29,
        kIntroDone = 31,
        kArtilleryCameraDone = 38,
        kChaseCamera = 39,
        kChaseCameraDone = 40,
        kFactoryDeployed = 41,
        kScavengersReleased = 42,
        kBuildingReached = 43,
        kRelicBeacon = 44,
        kFirstVoice = 46,
        kConvoyHome = 47,
        kVoice13 = 48,
        kVoice14 = 49,
        kSetUp = 50,
        kBaseDestroyed = 51,
        kIntro = 52,
        kAllDead = 53,
    };
    // Timers (absolute game seconds).
    enum : int {
        kFirstVoiceTime = 0,
        kConvoyPoll = 1,
        kVoice700Time = 2,
        kVoice1000Time = 3,
        kRelicWaveTime = 4,
        kEnemyCount = 5,
        kArtilleryGuard = 6,
        kFactoryPoll = 7,
        kBuildingPoll = 8,
        kIntroEnd = 9,
        kArtilleryCameraTime = 10,
        kArtilleryCameraEnd = 11,
        kVoiceTime = 12,
        kFighterPoll = 13,
        kTurretGuard = 14,  // to 17
        kWinPoll = 18,
        kChaseCameraTime = 19,
        kChaseCameraEnd = 20,
        kSetUpPoll = 21,
    };
    // Handles.
    enum : int {
        kUser = 0,
        kRelic = 1,
        kCam1 = 2,
        kBuilding = 3,
        kSilo = 4,
        kKeyScrap = 5,
        kHauler = 6,
        kGeyser = 8,
        kArtillery = 10,  // to 15
        kEnemyRecycler = 16,
        kEnemyFactory = 17,
        kLaunchPad = 19,
        kTurret = 20,  // to 23
        kFighter = 24,  // and 25
        kFactory = 34,
        kScavenger = 35,  // to 37
        kArmory = 40,
        kRig = 41,
        kCarrier = 42,
        kEscort = 43,  // to 52
        kBeacon = 53,
    };
    // Ints.
    enum : int { kEnemyUnits = 0, kArtilleryHeight = 1, kChaseHeight = 2, kScrapSeen = 3, kFirstVoiceId = 4 };
    static constexpr int kEscorts = 10;

protected:
    void Setup() override;
    void Step() override;

private:
    void Carrier();
    void StartUp(float now);
    void Convoy(float now, bool cancelled);
    void ArtilleryCamera(float now);
    void Turrets(float now);
    void RelicWave(float now);
    void Chase(float now, bool cancelled);
    void Building(float now);
    void Ends(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn09();
