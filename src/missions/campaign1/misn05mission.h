// Campaign map 5, the building among mine points: the user reaches and protects an alien
// building against a computer-led team (its own plan), while 23 mine points arm and disarm
// themselves as craft come and go; four enemy groups come at shuffled times, then a raid and
// follow-up attackers go for the building.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn05Mission : public ScriptMission {
public:
    static constexpr int kMines = 23;
    static constexpr int kGroups = 4;
    static constexpr int kFollowUps = 4;
    static constexpr int kFollowCraft = 6;  // 1, 1, 2 and 2 craft

    Misn05Mission();
    const FactoryReg* GetFactory() const override;

    // "b_array".
    enum Flag : int {
        kStarted = 0,
        kApproachVoice,  // "misn0502.wav" at 600 m: the shuffle starts
        kReached,        // the user within 230 m of the building
        kMarked,
        kInfoDone,  // the marking time armed (information panel or the info time)
        kWon,
        kLost,
        kRefresh,
        kMineArmed,                       // 23 flags, paths 1 to 23
        kGroupBuilt = kMineArmed + kMines,  // 4 flags, groups A to D
        kEscort = kGroupBuilt + kGroups,    // 4 flags, turrets 1 to 4
        kShuffled = kEscort + 4,
        kGroupsDead,
        kRaidAllowed,
        kRaidAttackGiven,
        kRaidNearVoice,
        kTrioBuilt,
        kFollowBuilt,                              // 4 flags
        kReattacked = kFollowBuilt + kFollowUps,  // 6 flags, one per follow-up craft
        kEnemyRecyclerDead = kReattacked + kFollowCraft,
        kDeadRecyclerOrders,  // the group craft sent at the building once
        kPairMayCome,
        kSucceeded,
        kFlagCount = 69
    };
    bool b[kFlagCount] = {};

    // "f_array": absolute game seconds.
    enum Time : int {
        kGroupTime = 0,  // 4, groups A to D
        kRaidWindowEnd = kGroupTime + kGroups,
        kMineTime,  // 23
        kRaidCheck = kMineTime + kMines,
        kFollowTime,  // 4
        kInfoTime = kFollowTime + kFollowUps,
        kMarkTime,
        kPairTime,
        kFloatCount = 39
    };
    float f[kFloatCount] = {};

    // "h_array".
    enum Handle : int {
        kBuilding = 0,
        kUser,
        kEnemyRecycler,
        kRecycler,
        kTrio,  // 3: a tank and two fighters
        // 16: four per group; A fighter 1, fighter 2, turret 1, turret 2; B tank 1, tank 2,
        // turret 3, turret 4; C and D two fighters each, their other two slots stay 0.
        kGroupCraft = kTrio + 3,
        kPair = kGroupCraft + 16,  // 2
        kMine = kPair + 2,          // 23
        kRaid = kMine + kMines,     // 3
        kFollowCraftFirst = kRaid + 3,  // 6: follow-up 1, 2, 3 (two), 4 (two)
        kCamera = kFollowCraftFirst + kFollowCraft,
        kHandleCount = 64
    };
    uint32_t h[kHandleCount] = {};

    // "i_array": the raid's path, 1 to 4 ("destroy1" to "destroy4"; 0 before the first raid).
    enum Int : int { kRaidPath = 0, kIntCount = 1 };
    int32_t i[kIntCount] = {};

    // The group craft slot of turret k (0 to 3) and of its escort.
    static int TurretSlot(int k) { return kGroupCraft + (k / 2) * 4 + 2 + k % 2; }
    static int EscortSlot(int k) { return kGroupCraft + (k / 2) * 4 + k % 2; }

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp();
    void PlanSettings();
    void Refresh();
    void FirstPair();
    void Mines();
    void Groups();
    void Approach();
    void Raid();
    void Ends();

    float now_ = 0.0f;
};

// Registers the script's create function; start-up.
void Missions_InstallMisn05();
