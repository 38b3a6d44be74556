// Campaign map 18, the fallen transport: while the ground shakes, the user finds an alien
// transport within ten minutes, destroys the four buildings round it (which brings the transport
// down) and gets back to the recycler before a three-minute count-down runs out.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn18Mission : public ScriptMission {
public:
    Misn18Mission();
    const FactoryReg* GetFactory() const override;

    bool b[42] = {};
    float f[13] = {};
    uint32_t h[64] = {};
    int32_t i[5] = {};

    // Flags.
    enum : int {
        kIntroBegun = 0,
        kOpenCam3 = 1,
        kOpenCam1 = 2,
        kOpenCam2 = 3,
        kGroup1Sent = 4,  // to 6
        kStarted = 7,
        kFallen = 8,
        kFound = 9,
        kReturnStrike = 10,
        kWon = 11,
        kRaider7 = 12,  // to 14
        kRefresh = 15,
        kDontGoWarned = 16,
        kAmbush1 = 17,  // to 19
        kLostDeadline = 20,
        kEscapeLost = 21,  // also set on winning
        kEscapeCamera = 22,
        kBuildingCounted1 = 23,  // to 26
        kLostRecycler = 27,
        kIntroFinished = 28,
        kTransportDestroyed = 29,
        kVoice13 = 30,  // to 32: "misn1813.wav" to "misn1815.wav"
        kWavesStarted = 33,
    };
    // Timers.
    enum : int {
        kRaider7Time = 0,  // to 2
        kFindDeadline = 3,
        kVoiceTime1 = 4,  // to 7
        kWaveTime = 8,
        kHealTick = 9,
        kScanTime = 10,
    };
    // Handles.
    enum : int {
        kTransport = 0,
        kRecycler = 1,
        kUser = 2,
        kTransportEnemy = 3,
        kBuilding1 = 4,  // to 7
        kGroupCraft1 = 8,  // to 13, two a group
        kIntroVoice = 14,
        kBaseNav = 15,
        kRaider1 = 16,  // to 18
        kAmbushCraft1 = 19,  // to 24, two an ambush
        kWave1 = 25,  // to 28
        kReturnCraft = 29,
        kScrapCam = 30,
        kScrapCam2 = 31,
    };
    // Ints.
    enum : int { kIntroHeight = 0, kEscapeHeight = 1, kBuildingsDown = 2, kQuakeMagnitude = 3 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Objectives();
    void Intro();
    void EndIntro();
    void SendGroup(int group);
    void Found(float now);
    void Waves(float now);
    void Ending(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn18();
