// Campaign map 17, the mine chain: seven alien towers stand on the geysers round an alien factory;
// bringing them all down sets off a chain of mines at the factory, and the factory's three parts
// must then fall. The user's artillery is hunted.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn17Mission : public ScriptMission {
public:
    Misn17Mission();
    const FactoryReg* GetFactory() const override;
    // An "avartl" of any team takes the first free artillery slot as it joins; then the base.
    void AddObject(GameObject* object) override;

    // While 300 or more scrap pieces exist, the one with the lowest sequence number goes.
    static void ThinScrap();

    static constexpr int kTowers = 7;
    static constexpr int kMines = 53;
    static constexpr int kArtillery = 5;

    bool b[64] = {};
    float f[34] = {};
    uint32_t h[141] = {};
    int32_t i[3] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kMinesPlaced = 1,
        kIntroBegun = 2,
        kIntroStep1 = 3,  // to 9, one running at a time
        kIntroFinished = 10,
        kRefresh = 11,
        kLost = 12,
        kWon = 13,
        kBaseDefence = 14,
        kMineCameraDone = 15,
        kDetonating = 16,
        kTowersDown = 17,
        kGuarded1 = 18,      // to 24, by tower
        kTowerGeyser1 = 25,  // to 31, by tower
        kMineCamera = 32,
        kPartGeyser1 = 33,   // to 35, by factory part
        kDemolished2 = 36,   // to 38, factory buildings 2 to 4
    };
    // Timers.
    enum : int {
        kBaseDefenceCheck = 0,
        kMineCheck = 1,
        kSpawn1 = 2,       // to 5, by factory building
        kGuardCheck1 = 6,  // to 12, by tower
        kDemolish2 = 13,   // to 15, factory buildings 2 to 4
    };
    // Handles.
    enum : int {
        kFactory1 = 0,  // to 3
        kGuard1 = 4,    // to 17: tower t's guards at 4 + 2t and 5 + 2t
        kGuardShooter1 = 18,  // to 31, by guard
        kFactoryNav = 32,
        kBaseNav = 33,
        kTower1 = 34,          // to 40
        kTowerEnemy1 = 41,     // to 47
        kPart1 = 48,           // to 50
        kMineEnemy = 51,
        kDefenceEnemy = 52,
        kRecycler = 53,
        kDefender1 = 54,  // to 57
        kMine1 = 58,      // to 110
        kVictoryGeyser = 111,
        kArtillery1 = 112,  // to 116
        kHunter1 = 117,     // to 121
        kIntroVoice = 122,
        kMineVoice = 123,
    };
    // Ints.
    enum : int { kNextMine = 0 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Intro();
    void EndIntro();
    void PlaceMines();
    void Guards(float now);
    void Objectives();
    void Spawns(float now);
    void BaseDefence(float now);
    void MineChain(float now);
    void Ending(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn17();
