// The third campaign map: the user defends a base (its "Command Tower" and "Solar Array")
// against timed waves and builds turrets; when no enemy craft is left near the user a cut scene
// shows an enemy base, which is then cleared away; two transports must reach the "Launch Pad"
// under fire and the user must follow them; a closing cut scene, in which enemy tanks wreck the
// base, ends the mission won. No computer plan: the script builds every enemy.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn03Mission : public ScriptMission {
public:
    Misn03Mission();
    const FactoryReg* GetFactory() const override;
    // A turret takes the first free of the ten turret slots, a scavenger the first free of the
    // four scavenger slots; then the base.
    void AddObject(GameObject* object) override;

    // "b_array": the stages, each set once (the closing sequence's flag is cleared at the win).
    enum Flag : int {
        kFightersSent = 0,
        kWave1 = 1,
        kWave2 = 2,
        kWave3 = 3,
        kTurretsAway = 5,
        kReinforcements = 7,
        kReinforcementResent = 8,
        kTransportsAway = 10,
        kRescueStrike = 11,
        kStarted = 12,
        kClear = 14,           // no enemy tank or fighter within 500 m of the user
        kTransportsAtPad = 15,
        kUserAtPad = 16,
        kFighterLost = 18,
        kFollowUp = 19,
        kLostTower = 21,
        kLostArray = 22,
        kLostTransport = 23,
        kClosingCamera = 24,
        kWon = 25,
        kReinforcement1Stopped = 26,
        kReinforcement2Stopped = 27,
        kRecyclerStopped = 28,
        kOpeningVoice = 29,
        kFightersOnScavengers = 30,
        kWave3OnScavengers = 31,
        kLost = 32,
        kEnemyBaseBuilt = 33,
        kEnemyBaseCamera = 34,
        kEnemyBaseDone = 35,  // the scene ended and the transports were built
        kEnemyBaseRemoved = 36,
        kClosingTanksSent = 38,
        kInBaseCamera = 39,
        kTowerAttack = 40,
        kTowerDestroyed = 41,
        kTanksWithdrawn = 42,
        kHangarStep = 43,
        kGeyserTank = 44,
        kSuckerBuilt = 45,
        kLastAttack = 46,
        kClosing = 48,
        kTurretsStand = 49,  // more than three team-1 turrets near the tower
        kClosingVoice = 50,
        kReminder1 = 51,
        kReminder2 = 52,
        kFlagCount = 53
    };
    bool flags[kFlagCount] = {};

    // "f_array", absolute game seconds.
    enum Time : int {
        kRepair = 0,
        kWave1Time = 3,
        kRescueTime = 4,
        kFollowUpTime = 5,
        kCountTime = 6,
        kDepartTime = 7,
        kWave2Time = 8,
        kWave3Time = 9,
        kWithdrawTime = 11,
        kCameraEnd = 14,
        kReinforceTime = 15,
        kBaseCameraEnd = 16,
        kStrikeTime = 17,  // the enemy base's second strike, later the closing tanks' start
        kSwitchTime = 18,
        kTowerTime = 19,
        kStepTime = 20,
        kTurretCountTime = 21,
        kReminderTime = 23,
        kFloatCount = 24
    };
    float floats[kFloatCount] = {};

    // "h_array".
    enum Handle : int {
        kUser = 0,
        kRecycler = 1,
        kScav1 = 2,
        kScav2 = 3,
        kFighter1 = 4,
        kFighter2 = 5,
        kGeyser1 = 6,
        kUserScav = 7,  // 7 to 10
        kTower = 11,    // "solar1"
        kArray = 12,    // "solar2"
        kSolar3 = 13,
        kTransport1 = 14,
        kTransport2 = 15,
        kSolar4 = 16,
        kLaunchPad = 17,
        kEnemyTurret1 = 18,
        kEnemyTurret2 = 19,
        kWave1A = 20,
        kWave1B = 21,
        kEnemyTurret3 = 22,
        kWave2A = 23,
        kWave2B = 24,
        kEnemyTurret4 = 25,
        kWave3Apc = 26,
        kWave3Tank = 27,
        kBuild1 = 28,
        kWave3Fighter = 29,
        kBuild3 = 30,
        kBuild4 = 31,
        kRescueA = 32,  // 32 to 34
        kPadStrike = 35,  // 35 to 37
        kGeyserTankA = 38,
        kGeyserTankB = 39,
        kBuild5 = 40,
        kHangar = 41,
        kCamGeyser = 42,
        kShotGeyser = 43,
        kBox1 = 44,
        kCrate1 = 45,  // 45 to 47
        kReinforcement1 = 53,
        kReinforcement2 = 54,
        kBase = 61,  // 61 to 65: recycler, factory, two tanks, fighter; later the closing tanks
        kBaseFighterA = 68,  // later the geyser tank
        kBaseFighterB = 69,  // later a closing fighter
        kClosingFighter = 70,
        kSoldier = 71,  // 71 to 74
        kSucker = 76,
        kUserTurret = 77,  // 77 to 86
        kHandleCount = 87
    };
    uint32_t handles[kHandleCount] = {};

    // "i_array": the closing camera's height, the turret count (later the enemy tank count),
    // the enemy fighter count, the latest voice.
    int32_t ints[4] = {};
    int32_t& cameraHeight = ints[0];
    int32_t& turretCount = ints[1];
    int32_t& fighterCount = ints[2];
    int32_t& latestVoice = ints[3];

protected:
    void Setup() override;
    void Step() override;

private:
    void Begin();
    void Defence();
    void Waves();
    void Reinforcements();
    void EnemyBase();
    void TransportRun();
    void Closing();
    void Losses();
    // Plays the voice; it becomes the latest.
    void Voice(const char* name);

    float now_ = 0.0f;
};

// Registers the script's create function; start-up.
void Missions_InstallMisn03();
