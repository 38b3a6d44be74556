// Campaign map 6, the investigation under a count-down: after an opening flight over a friendly
// platoon the user finds and inspects a strange building, inspects three more, watches a
// simulation, reaches and inspects the launch pad while a count-down runs, and brings the
// recycler to a pick-up point. Neglecting any objective too long loses after a reminder series.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "missions/scriptmission.h"

class AiPath;

class Misn06Mission : public ScriptMission {
public:
    Misn06Mission();
    const FactoryReg* GetFactory() const override;

    bool b[98] = {};
    float f[34] = {};
    uint32_t h[119] = {};
    int32_t i[15] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kRefresh = 1,
        kOpening = 2,  // the opening scene runs
        kPatrols = 3,
        kReinforced1 = 4,  // to 6, one per patrol
        kRecyclerDead = 7,
        kApproach = 8,
        kMarked = 9,
        kReached = 10,
        kBuildingCam = 11,
        kInspected = 12,
        kBuildingBriefing = 13,  // "misn0605.wav" played
        kStarport = 14,
        kTurretWarned = 15,
        kNearStp33 = 16,
        kStp1 = 17,
        kStp8 = 18,
        kStp3 = 19,
        kThree = 20,
        kThreeRefreshed = 21,
        kWingTarget = 22,
        kWingScene = 23,
        kWingCam = 24,
        kWingmenDown = 25,
        kWave1 = 26,  // to 28
        kBriefing = 29,
        kCountdown = 30,
        kSimulation = 31,
        kSimCam = 32,
        kSimResent = 33,
        kRecyclerVisited = 34,
        kReminder1 = 35,  // to 37
        kPad = 38,
        kPadBriefed = 39,
        kPickup = 40,
        kWon = 41,
        kLost = 42,
        kEnded = 43,
        kCcaPlatoon = 44,
        kCcaRebuilt = 45,
        kLateFighter = 46,
        kNoPadFighter = 47,
        kBuildingNag = 48,  // the building-approach reminders have begun
        kOpeningDone = 49,
        kCcaFighterOut = 50,
    };
    // Times.
    enum : int {
        kPatrolCheck = 0,
        kWingSearch = 1,
        kOpeningEnd = 2,
        kApproachNag = 3,
        kReachNag = 4,
        kBriefingDue = 5,  // "misn0605.wav" 5 s after the inspection
        kBuildingsNag = 6,
        kScanNag = 7,
        kWave1Time = 8,  // to 10
        kPadBriefing = 11,
        kReminder1Time = 12,  // to 14
        kTimeout = 15,
        kSimTime = 16,
        kRecyclerCheck = 17,
        kPadDelay = 18,
        kLateFighterTime = 19,
    };
    // Handles (and, kept from the load fix-up, the voice ids waited for).
    enum : int {
        kUser = 0,
        kGeyser = 1,
        kBuilding = 2,
        kRecycler = 3,
        kEnemyRecycler = 4,
        kLaunchPad = 5,
        kWing1 = 6,
        kWing2 = 7,
        kTurret = 8,
        kStp25 = 9,
        kStp10 = 10,
        kStp33 = 11,
        kTurretTank = 12,
        kSvu1 = 13,  // to 16
        kPlatoon1 = 17,  // to 21: avtank13, avtank11, avtank12, avfigh7, avfigh10
        kStarportH = 22,
        kPatrol1 = 23,  // to 25
        kReinforcement1 = 26,  // to 28
        kWave1First = 29,  // three waves of three, to 37
        kSim1 = 38,  // to 47: five tanks, five fighters
        kDustOff = 48,
        kCcaFighter = 49,
        kCcaFirst = 50,  // to 57
        kWingTargetH = 58,
        kHowitzer = 59,
        kVoiceFirst = 80,
        kOpeningVoice = 80,
        kApproachVoice = 81,
        kReachVoice1 = 82,
        kReachVoice2 = 83,
        kBriefingVoice = 84,
        kThreeVoice1 = 85,  // to 87
        kWingVoice = 88,
        kPadVoice1 = 89,
        kPadVoice2 = 90,
        kSimVoice1 = 91,  // to 95
        kLostVoice = 96,
        kVoiceLast = 96,
    };
    // Ints.
    enum : int {
        kPatrolChoice1 = 0,  // to 2
        kPickupSite = 3,
        kApproachNags = 4,
        kReachNags = 5,
        kBuildingsNags = 6,
        kScanNags = 7,
        kCameraHeight = 8,
        kLostDebriefing = 9,  // 1 to 6
    };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Patrols(float now);
    void Opening(float now);
    void Refresh();
    void Building(float now);
    void Buildings(float now);
    void Wingmen(float now);
    void Briefing(float now);
    void Simulation(float now);
    void LaunchPad(float now);
    void Pickup(float now);
    void Platoon();
    void Lose(std::initializer_list<const char*> voices, int debriefing);
    uint32_t CcaFighter();
};

// Registers the script's create function; start-up.
void Missions_InstallMisn06();
