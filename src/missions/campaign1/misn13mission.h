// Campaign map 13, the battle for the enemy factory: the user destroys the enemy factory while
// its artillery, turrets, tanks, APCs and howitzers attack. Every enemy silo lost caps the
// enemy's scrap, a gun tower or comm building of the user's draws a siege, and damage to the
// factory pulls its turrets back to it.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn13Mission : public ScriptMission {
public:
    Misn13Mission();
    const FactoryReg* GetFactory() const override;
    // The enemy's new APCs, howitzers and tanks and the user's comm building, factory, rig and
    // scavengers fill the first empty handle of their kind; each new gun tower is the tower.
    void AddObject(GameObject* object) override;

    bool b[59] = {};
    float f[11] = {};
    uint32_t h[76] = {};
    int32_t i[3] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kScrapZero = 1,
        kTurretsPlaced = 2,
        kFirstAttack = 3,
        kFighters = 4,
        kTurret1Sent = 5,
        kTurret2Sent = 6,
        kArtilleryOut = 7,
        kArtilleryInPlace = 8,
        kArtilleryTargets = 9,
        kCap150 = 23,
        kCap100 = 24,
        kCap50 = 25,
        kSiege = 27,
        kSiegeOrdered = 28,
        kSiegeRenewed = 29,
        kApc1Target = 31,
        kHowitzer2Target = 32,
        kHowitzer1Target = 33,
        kSiegePlan = 39,
        kTankFollow = 41,  // 41 to 44
        kSiloDamaged = 45,
        kSiloTurrets = 46,
        kFactoryDefence = 47,
        kFactoryDefenceOver = 48,
        kFactoryTurret = 49,  // 49 to 52: turrets 1, 2, 5, 6
        kEnded = 56,
        kSwapped = 57,
        kArtilleryVoice = 58,
    };
    // Timers.
    enum : int {
        kFirstAttackTime = 0,
        kFighterTime = 1,
        kTurretPoll = 2,  // every 3 s (no entry of the table names it)
        kArtilleryTime = 3,
        kTargetTime = 4,
        kPlanTime = 5,
        kArtilleryPoll = 6,  // every 5 s (no entry of the table names it)
        kTurretCheck = 7,
        kSiloAlarmTime = 8,
        kDefenceCheck = 9,
        kSwapTime = 10,
    };
    // Handles.
    enum : int {
        kUser = 0,
        kRecycler = 1,
        kUserFactory = 2,
        kCameraPod = 3,
        kGunTower = 4,
        kFactoryB = 6,
        kCommTower = 8,
        kSilo1 = 9,  // to 12
        kSpawnGeyser1 = 13,
        kSpawnGeyser2 = 14,
        kFactory = 18,
        kSlf = 19,
        kTurret1 = 21,  // 21 to 26: turret1 to turret6
        kArtil1 = 27,   // to 30
        kFighter1 = 31, // to 36
        kApc1 = 37,
        kApc2 = 38,
        kHowitzer1 = 39,
        kHowitzer2 = 40,
        kTank1 = 47,  // to 50
        kSiegeTank = 51,  // 51 to 54: the first four "svtk13"
        kKeyGeyser1 = 55,
        kKeyGeyser2 = 56,
        kSplitGeyser = 57,
        kCenterGeyser = 58,
        kTower = 60,
        kComm = 61,
        kCenter = 62,
        kScav = 63,     // 63 to 66: svscav1 to svscav4
        kNewScav = 67,  // 67 to 70
        kExtraTank = 71,
        kRig = 72,
        kUserScav = 73,  // 73 to 75
    };
    // Ints.
    enum : int { kUnitsNearFactory = 0, kSwapScrap = 1 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void ScrapCaps();
    void Turrets(float now);
    void Siege();
    void SiloAlarm(float now);
    void FactoryDefence(float now);
    void Artillery(float now);
    void Swap(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn13();
