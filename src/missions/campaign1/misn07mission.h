// Campaign map 7, the radar outpost raid: the user meets two waiting allied tanks, scouts an
// enemy outpost whose patrol pairs send runners to raise the alarm, marks and brings down its
// radar array, and then, with the recycler and factory that arrive, destroys the enemy recycler.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class AiPath;

class Misn07Mission : public ScriptMission {
public:
    Misn07Mission();
    const FactoryReg* GetFactory() const override;

    // The script's whole state (the indices are the script's own names below).
    bool b[298] = {};
    float f[29] = {};
    uint32_t h[200] = {};
    AiPath* p[112] = {};
    int32_t i[5] = {};

    // Flags.
    enum : int {
        kRecyclerDeployed = 1,
        kStarted = 2,
        kGeyserMarked = 3,  // the user came near the camera geyser before the radar objective
        kRadarObjective = 4,
        kHutTimer = 5,
        kRendezvous = 13,
        kVolcanoScene = 17,
        kVolcanoFighter = 18,
        kRunner1Out = 22,
        kRunner3Out = 24,
        kRadarDestroyed = 27,
        kRecyclerDestroyed = 28,
        kRadarDefence = 29,
        kReinforced = 30,
        kRunnerWarned = 34,
        kRunner1a = 35,
        kRunner1b = 36,
        kRunner3a = 39,
        kRunner3b = 40,
        kAlarm = 41,
        kAlarmVoice = 42,
        kPair2Out = 43,
        kHutSpawned = 44,
        kUserInSoviet = 45,
        kBaseDamaged = 46,
        kAlerted = 47,
        // Latches of orders given once after the hut spawn (no entry of the table names them).
        kParked1Ordered = 50,
        kParked2Ordered = 51,
        kParked3Ordered = 52,
        kTurret1Ordered = 53,
        kRadarLatch = 270,
        kVolcanoLast = 271,
        kRadarRecall = 272,
        kEnded = 285,
        kBeaconReached = 293,
        kFighterMet = 294,
        kOpening = 295,
    };
    // Timers.
    enum : int {
        kHutTime = 0,
        kVolcanoCheck = 1,
        kRunnerVoice = 4,
        kPair2Release = 5,
        kVolcanoStep = 6,
        kRadarLatchTime = 8,
        kRadio = 9,
        kTurretPoll = 10,
        kVolcanoPoll = 11,
        kReinforceTime = 25,
        kBeaconPoll = 28,
    };
    // Handles.
    enum : int {
        kUser = 0,
        kRecycler = 1,
        kFactory = 2,
        kVolcanoFighterH = 3,
        kVolcanoBeacon = 4,
        kVolcanoGeyser1 = 5,
        kVolcanoGeyser2 = 6,
        kHutFirst = 8,  // 8 to 12
        kTower1 = 13,
        kTower2 = 14,
        kRadar = 15,
        kPower1 = 16,
        kHut1 = 22,
        kHut2 = 23,
        kOutpostBeacon = 24,
        kCam3 = 26,
        kUtahBeacon = 29,
        kBaseBeacon = 30,
        kAvfigh1 = 35,
        kAvtank1 = 37,
        kAvtank2 = 38,
        kAvtank3 = 39,
        kAvturret1 = 40,
        kAvturret2 = 41,
        kAvslf = 42,
        kParkedApc = 43,
        kEnemyRecycler = 155,
        kEnemyFactory = 156,
        kBasePower1 = 158,
        kBasePower2 = 159,
        kEnemyTower = 160,
        kSvfigh1 = 166,
        kSvfigh2 = 167,
        kPair1a = 169,
        kPair1b = 170,
        kPair2a = 172,
        kPair2b = 173,
        kPair3a = 175,
        kPair3b = 176,
        kPair4a = 178,
        kPair4b = 179,
        kSvturret1 = 180,
        kSvturret2 = 181,
        kMannedTurret1 = 182,
        kMannedTurret2 = 183,
        kParked1 = 184,  // to 186
        kPturret1 = 187,
        kPturret2 = 188,
        kRecycleGeyser = 189,
        kRadarGeyser = 195,
        kCameraGeyser = 196,
        kShowGeyser = 197,
        kAlly1 = 198,
        kAlly2 = 199,
    };
    // Ints.
    enum : int { kFightersNearUser = 3, kVoiceId = 4 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Rendezvous(float now);
    void Volcano(float now);
    void RadarPhase(float now);
    void RadarMarking();
    void Runners(float now);
    void Patrols();
    void Reinforcements(float now);
    bool AllyTankAlive();
};

// Registers the script's create function; start-up.
void Missions_InstallMisn07();
