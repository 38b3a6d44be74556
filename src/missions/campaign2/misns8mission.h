// Second campaign, map 8, the starved base: a scripted base-builder drives team 2 (two
// constructors raise power plants, towers and silos as scrap allows, the factory packs up and
// drives a convoy to a new geyser); once the base is starved the recycler flees, and a hero
// tank of the user's side appears with six tanks that turn on him. The enemy recycler
// destroyed wins; the script names no loss.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misns8Mission : public ScriptMission {
public:
    Misns8Mission();
    const FactoryReg* GetFactory() const override;
    // A new object takes the first empty slot of its kind, in the order of kSlotKinds; only a
    // "bvwalk" takes the walker's slot.
    void AddObject(GameObject* object) override;

    bool b[113] = {};
    float f[30] = {};
    uint32_t h[80] = {};
    int32_t i[13] = {};

    // Handles: the labelled objects first, in their lookup order.
    enum : int {
        kFactory = 0,  // "avmuf", later a new "bvmuf"
        kRecycler = 1,
        kSvRecycle = 2,
        kSvMuf = 3,
        kCenterGeyser = 4,
        kFirstGeyser = 5,
        kLastGeyser = 6,
        kSvGeyser = 7,
        kAvGeyser = 8,
        kTempGeyser = 9,
        kTurretGeyser = 10,
        kDisGeyser1 = 11,
        kDisGeyser2 = 12,
        kAvmufGeyser = 13,
        kCam = 14,
        kBaseCam = 15,
        kPowerPlant1 = 16,
        kPowerPlant2 = 17,
        kBaseTower1 = 18,
        kBaseTower2 = 19,
        kUser = 20,
        // The slots new objects take.
        kTurret = 21,  // 2
        kRazor = 23,   // 2
        kConstructor = 25,  // 2: constructor 1 and 2
        kTavk = 27,    // 3
        kTower1 = 30, kTower2 = 31, kPower1 = 32, kPower2 = 33, kTower3 = 34, kTower4 = 35, kPower3 = 36,
        kPower4 = 37,
        kSilo = 38,  // 2
        kTower5 = 40,
        kPower5 = 41,
        kSovietPower = 42,  // 2
        kTurretB = 44,      // 2 more turrets
        kHeavy = 46,
        kApc = 47,
        kSavTank = 48,  // 6
        kWalker = 54,
        // The script's own.
        kScav = 55,  // 3
        kArtillery = 58,
        kChokeBeacon = 59,
        kHero = 60,
        kReplacement = 61,  // 6
        kPostTank = 67,     // 2
    };
    // Flags.
    enum : int {
        kStarted = 0,
        kBaseStage = 1,
        kBothBuilders = 2,
        kFirstDrop = 3,
        kFirstStand = 4,
        kSilosOrdered = 5,
        kCenterPlaced = 6,
        kFirstSilo = 7,
        kFieldPlaced = 8,
        kSecondStand = 9,
        kMaintain = 10,  // 2: constructor 1 and 2 maintaining
        kNearLast = 12,  // constructor 2 has come within 300 of "last_geyser"
        kPlaced = 13,    // 6: constructor 1's silo, power, tower, then constructor 2's
        kScavSent = 19,
        kConvoyStage = 20,
        kPackedUp = 21,
        kDeparted = 22,
        kChokeResolved = 23,
        kAtCenter = 24,
        kCenterPlan = 25,
        kFactoryLost = 26,
        kHandled = 27,  // 9: the six tanks (their follow given), then the heavy tank, the APC and the walker
        kFlight = 36,
        kHeroOut = 37,
        kHeroMet = 38,
        kHeroHit = 39,
        kHitByUser = 40,
        kHitByReplacement = 41,
        kHurtVoice = 42,
        kFollowUser = 43,
        kDying = 44,
        kDyingBlow = 45,
        kTurned = 46,
        kReplaced = 47,
        kFirstFollow = 54,
        kVoice805 = 55,
        kFled = 56,  // the recycler packed up
        kFleeing = 57,
        kAtLast = 58,
        kLastPlanA = 59,
        kLastPlanF = 60,
        kWon = 61,
        kMaintainStart = 62,  // 2: the first order of each maintainer given
    };
    // Timers (absolute game seconds).
    enum : int {
        kWeakness = 0,
        kHeal = 1,
        kFirstDropTime = 2,
        kSiloTime = 3,
        kCenterCheck = 4,
        kFieldCheck = 5,
        kMaintainTime = 6,  // 2
        kFollowCheck = 8,
        kPackCheck = 9,
        kDepartTime = 10,
        kChokeCheck = 11,
        kCenterPoll = 12,
        kFleeTime = 13,
        kLastCheck = 14,
        kMeetCheck = 15,
        kTurnCheck = 16,
        kHurtFrom = 17,
        kNearUserCheck = 18,
        kBlowTime = 19,
        kHeroHeal = 20,
    };
    // Ints: the building each constructor has started and not yet placed (0 none, 1 silo, 2 power
    // plant, 3 tower), the scrap and the counts of the last checks.
    enum : int { kPending = 0 /* 2 */, kScrapSeen = 2, kSilos = 3 /* 2 */, kPowers = 5 /* 2 */, kTowers = 7 /* 2 */ };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void BuildUp(float now);
    void Maintain(int c, float now);
    void Convoy(float now);
    void Flight(float now);
    void Hero(float now);
    void Win(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisns8();
