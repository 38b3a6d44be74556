// Second campaign, map 2, the APC escort: three APCs must reach the launch pad while team 2
// springs ambushes from spawn paths along the route, each as the APCs or the escort come near.
// Losing an APC fails the mission; all three at the pad win it.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "missions/scriptmission.h"

class AiPath;

class Misns2Mission : public ScriptMission {
public:
    Misns2Mission();
    const FactoryReg* GetFactory() const override;

    // The script's whole state (the indices are the script's own names below).
    bool b[37] = {};
    float f[9] = {};
    uint32_t h[104] = {};
    int32_t i[9] = {};

    // Flags.
    enum : int {
        kStarted = 0,
        kIntroDone = 1,
        kRedraw = 2,
        kArrived1 = 3,  // to 5, one per APC
        kAmbushA = 6,
        kAmbushB = 7,
        kAmbushC = 8,
        kAmbushD = 9,
        kAmbushE = 10,
        kMainStrike = 11,
        kNet4 = 12,
        kNetVoice = 13,
        kNetCameras = 14,
        kNetCameraLost = 15,
        kFighters = 16,
        kPlatoonVoice = 17,  // "misns203.wav" played
        kPlatoonShown = 18,
        kPlatoonDone = 19,
        kApcLost = 20,
        kWin = 21,
        kMinesMarked = 22,  // the artillery marked 15 s after the mined form of ambush C
        kFighterArrived = 23,
        kAmbushCMined = 24,
        kEndNamed = 25,
    };
    // Timers.
    enum : int { kAmbushATime = 0, kPlatoonWait = 1, kFighterTime = 2, kMineMarkTime = 3 };
    // Handles.
    enum : int {
        kApc1 = 0,  // to 2
        kPad = 3,
        kWingman = 4,
        kMarker = 5,
        kGroupA = 6,     // 2
        kGroupB = 8,     // 4
        kGroupC = 12,    // 3: two artillery, a tank
        kGroupD = 15,    // 3
        kStrike = 18,    // 7: the main strike, the base guard or the fighters' strike
        kGroupE = 25,    // 3
        kNet4Group = 28,  // 6
        kSecondD = 34,   // 3
        kNetPods = 37,   // 8
        kFighter1 = 45,  // and 46
        kPlatoon = 47,   // 11
        kMines = 58,     // 19
        kFound = 77,     // the craft the last trigger found
        kNearEnemy = 78,  // the net-4 tank's or the second fighter's nearest enemy
        kOtherWingmen = 79,  // 8 looked up: the other wingmen and the camera pod
    };
    // Ints: voice ids.
    enum : int { kIntroVoice = 0, kPlatoonVoice1 = 1, kPlatoonVoice2 = 2, kLostVoice = 3, kWinVoice1 = 4 };

protected:
    void Step() override;

private:
    void StartUp();
    void Objectives();
    bool AnyApcWithin(const char* path, float d);
    uint32_t Spawn(const char* cls, const char* path);
    void AttackApcs(int first, std::initializer_list<int> apcs, bool independent);
    void SendAmbushCMined(bool mines);
    void SendFighterStrike();
    void Platoon(float now);
    // The steps of a frame, in their order.
    void Intro();
    void AmbushA(float now);
    void AmbushB();
    void AmbushC(float now);
    void AmbushD();
    void MainStrike();
    void AmbushE();
    void BaseGuard();
    void Net4();
    void NetCameras(float now);
    void Fighters(float now);
    void Loss(float now);
    void Arrivals();
    void Win(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisns2();
