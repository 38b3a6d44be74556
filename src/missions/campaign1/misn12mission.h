// Campaign map 12, the infiltration against the clock: the user takes over an enemy shuttle
// fighter and, disguised in it, inspects three enemy sites in a fixed order, stays at the enemy
// comm tower while its data is downloaded and escapes to the drop zone before the countdown runs
// out. Wrong moves raise warnings and then blow the cover; any alarm before the disguise fails.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn12Mission : public ScriptMission {
public:
    Misn12Mission();
    const FactoryReg* GetFactory() const override;

    bool b[92] = {};
    float f[27] = {};
    uint32_t h[57] = {};
    int32_t i[1] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kNearA = 2,  // 2 to 5: near A, B, C, T
        kNearB = 3,
        kNearC = 4,
        kNearT = 5,
        kScannedA = 7,
        kScannedB = 8,
        kScannedC = 9,
        kDownloading = 16,
        kDownloaded = 18,
        kRangeWarned = 19,
        kWarned = 24,      // the cover will be blown at the blow time
        kOutOfOrder = 25,  // a site was visited out of order
        kAAfterOutOfOrder = 26,
        kBlown = 27,
        kTowerWarned1 = 29,
        kTowerWarned2 = 30,
        kGarrison = 31,
        kTowerVoice = 32,
        kTourStarted = 33,
        kTourDone = 34,
        kShot1 = 35,  // to 37
        kIntroDone = 38,
        kDisguised = 40,
        kShuttleWaits = 42,
        kShuttleReturns = 43,
        kAlarm = 45,
        kFinalWarned = 46,
        kSlowStarted = 47,
        kReaction = 48,
        kScanCamA = 49,     // 49 to 51: a scan camera running for A, B, C
        kScanCamAEnd = 52,  // 52 to 54: its end
        kFirstCraftLost = 55,
        kPatrolOut = 56,
        kPatrolBack = 60,
        kPatrolSplit = 61,
        kPatrolStage2 = 62,
        kPatrolStage3 = 64,
        kPatrolStage4 = 66,
        kPatrolStage5 = 67,
        kAlternate = 76,  // 76 to 82, one per patrol craft tested every 10 s
        kWon = 83,
        kLost = 84,
        kUplinkCenter = 85,
        kUplinkCheck = 86,
        kUplinkReverted = 87,
        kUnmasked = 88,
        kUplinkVoice = 89,
        kUnmaskedLine = 90,
        kUnmaskedCooling = 91,
        // Latch of the comm-tower tanks' current order (no entry of the table names it).
        kTanksOrdered = 20,
        kTanksFollow = 21,
    };
    // Timers.
    enum : int {
        kHealTime = 0,
        kIntroEnd = 1,
        kWaveTime = 2,
        kShuttleWait = 3,
        kShuttleCheck = 4,
        kTourTime = 5,
        kShotTime = 6,
        kScanEnd = 7,
        kBlowTime = 8,
        kSlowTime = 9,
        kFinalTime = 10,
        kDownloadEnd = 11,
        kDownloadVoice = 12,
        kRangeVoice = 13,
        kCheckTime = 14,   // the escape's tests
        kUplinkTime = 15,  // the uplink's switch-back tests
        kUnmaskedTime = 16,
        kPatrolTime = 17,
    };
    // Handles.
    enum : int {
        kUser = 0,
        kFirstCraft = 1,
        kCenter = 2,
        kPodCenter = 3,  // 3 to 7: center, start, check2, check3, check4
        kPodStart = 4,
        kPodGoal = 8,
        kDropZone = 9,
        kShuttle = 10,
        kSpawnGeyser = 11,
        kChokeGeyser = 12,
        kCheck2Geyser = 13,
        kCenterGeyser = 14,
        kCheckTower = 15,
        kSiteA = 16,
        kSiteB = 17,
        kSiteC = 18,
        kSiteT = 19,
        kSilo2 = 21,  // to 23
        kBlownTank = 24,  // 24 to 27
        kSpawnGeyser1 = 28,
        kSpawnGeyser2 = 29,
        kPfighter2 = 30,
        kPfighter1 = 31,
        kPtank1 = 32,
        kPtank2 = 33,
        kTurret6 = 34,
        kTurret1 = 35,  // to 38: turret1 to turret4
        kTurret5 = 39,
        kTurret6b = 40,
        kPatrol = 41,  // 41 to 48: svfigh1_1, 1_2, 2_1, 2_2, 3_1, 3_2, 4_1, 4_2
        kGtank1 = 49,
        kGtank2 = 50,
        kWave = 51,  // to 54
        kReactionFighter = 55,
        kFactory = 56,
    };
    // Ints.
    enum : int { kCameraVoice = 0 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Alarm(float now);
    void Patrols(float now);
    void Shuttle(float now);
    void Tour(float now);
    void Rules(float now);
    void ScanCamera(float now);
    void Blown(float now);
    void CommTower(float now);
    void Uplink(float now);
    void StartScan(int site, float seconds, float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn12();
