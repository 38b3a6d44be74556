// Second campaign, map 7, the prison break: the user's APC frees three prisoners from a jail and
// carries them as pilots to three abandoned installations (a recycler, a factory and a supply
// depot), each of which a delivered pilot makes the user's own; meanwhile team 2's construction
// rig builds up under four plans. The enemy recycler destroyed wins; all prisoners lost, or the
// APC lost before the recycler or the factory is taken, loses.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misns7Mission : public ScriptMission {
public:
    Misns7Mission();
    const FactoryReg* GetFactory() const override;
    // A new object takes the first empty slot of its kind (team 2's scavengers, raiders, tanks,
    // light tanks, walker, turrets, towers and power plants); a "svmuf" while the original one
    // stands is the user's own factory, a "bvmuf" the enemy factory when that slot is dead.
    void AddObject(GameObject* object) override;

    bool b[95] = {};
    float f[35] = {};
    uint32_t h[76] = {};
    int32_t i[4] = {};

    // Handles: the labelled objects first, in their lookup order.
    enum : int {
        kApc = 0,
        kAvRecycle = 1,
        kJail = 2,
        kSupply = 3,
        kGeyser1 = 4,
        kGeyser2 = 5,
        kGeyser3 = 6,
        kBoxes = 7,
        kGetumStarted = 8,
        kSvSilo = 9,
        kGunTower1 = 10,
        kGunTower2 = 11,
        kFieldGeyser1 = 12,
        kAvSilo = 13,
        kHanger = 14,
        kRig = 15,
        kConGeyser = 16,
        kBTurret1 = 17,
        kBTurret2 = 18,
        kSvRecycle = 19,  // the abandoned recycler, then the user's
        kSvMuf = 20,      // the abandoned factory, then the user's
        kPrisoner = 21,   // to 23
        kCourier = 24,
        kMarker = 25,
        kRaider = 26,  // to 28
        kAlarmTurret = 29,
        kConvoy = 30,  // to 38
        kScav = 39,    // to 40
        kRaz = 41,     // to 42
        kTank = 43,    // to 44
        kLightTank = 45,  // to 46
        kWalker = 47,
        kTurret = 48,  // to 49
        kTower = 50,   // to 52: "main_tower" first
        kPower = 53,   // to 55: "wind_power1" first
        kOwnFactory = 56,
        kEnemyFactory = 57,
        kBarracksRig = 58,
        kBarracksTurret = 59,
        kUser = 60,
    };
    // Flags.
    enum : int {
        kStarted = 0,
        kJailVoice = 1,
        kScavengersSent = 2,
        kAlarm = 3,
        kRaider1Sent = 4,
        kRaider2Sent = 5,
        kRaider3Sent = 6,
        kAlarmTurretSent = 7,
        kTowerChain = 8,
        kJailBroken = 9,
        kJailCamera = 10,
        kPrisonersBuilt = 11,
        kCameraDone = 12,
        kFarVoice = 13,
        kFactorySent = 14,
        kApcDamageVoice = 15,
        kFactoryDown = 16,
        kFactoryDownOnce = 17,
        kBoarding = 18,  // to 20
        kAboard = 21,    // to 23
        kLostPrisoner = 24,  // to 26
        kPrisonersAboard = 27,
        kDelivery = 28,
        kDeliveryVoices = 29,
        kDeliveryObjectives = 30,
        kRecyclerTaken = 31,
        kFactoryTaken = 32,
        kSupplyTaken = 33,
        kArrived = 34,  // to 36, by installation
        kCourierOut = 37,  // to 39
        kSupplyVoice = 40,
        kSiloResponse = 41,
        kWatchStopped = 42,
        kChainPowerOrdered = 43,
        kChainPowerDropped = 44,
        kChainTowerOrdered = 45,
        kChainTowerDropped = 46,
        kRigRemoved = 47,
        kBarracksRigBuilt = 48,
        kBarracksDropped = 49,
        kBarracksDefend = 50,
        kPowerRebuild = 51,
        kTowerRebuild = 52,
        kSvSiloVoice = 53,
        kEnded = 54,
        kConvoyBuilt = 55,
        kFactorySkipped = 56,
        kRaiderPlan = 57,
        kPostRaider1 = 58,
        kChainPowerScrap = 59,
        kPowerDropped = 60,
    };
    // Timers (absolute game seconds).
    enum : int {
        kScavengerTime = 0,
        kTurretRefresh = 1,
        kFactoryWatch = 2,
        kAlarmTime = 3,
        kRaider2Time = 4,
        kRaider3Time = 5,
        kSvSiloCheck = 6,
        kCameraEnd = 7,
        kPrisonerTime = 8,
        kFallStep = 9,
        kBoardTime = 10,  // to 12
        kApcCheck = 13,
        kDeliveryCheck = 14,  // to 16, by installation
        kDeliveryVoice = 17,
        kCourierTime = 18,
        kChainTime = 19,
        kBarracksTime = 20,
        kPowerDropTime = 21,
        kConvoyTime = 22,
        kObjectivesTime = 23,
        kRaider2Due = 24,
    };
    // Ints.
    enum : int { kNearApc = 0, kNearApc2 = 1, kNearFactory = 2, kPilots = 3 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Refresh();
    void Alarm(float now);
    void JailBroken(float now);
    void Prisoners(float now);
    void Deliveries(float now);
    void Converted(int which, float now);
    void EnemyReactions(float now);
    void TowerChain(float now);
    void Barracks(float now);
    void Ends(float now);
    // The installation becomes a new team-1 object of the class under the same handle.
    void Convert(int slot, const char* className);
    uint32_t Raider(int k);
};

// Registers the script's create function; start-up.
void Missions_InstallMisns7();
