// Campaign map 16, the assault on the alien base: allied reinforcement waves arrive every three
// minutes and are sent at once against the alien headquarters and hangar, while the hangar sends
// raiders and strike pairs and answers the loss of its defences with a counter-attack.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn16Mission : public ScriptMission {
public:
    Misn16Mission();
    const FactoryReg* GetFactory() const override;
    // A team-1 combat craft is sent to attack, a scavenger or hauler to go to, the headquarters
    // (even draw) or the hangar (odd); then the base creates its process, which takes that order
    // in its first step.
    void AddObject(GameObject* object) override;

    bool b[6] = {};
    float f[9] = {};
    uint32_t h[21] = {};
    int32_t i[2] = {};

    static constexpr int kMaxWaves = 9;

    // Flags.
    enum : int { kCounterAttack = 0, kStarted = 1, kWaveCamera = 2, kWon = 3, kLost = 4, kIntroCamera = 5 };
    // Timers.
    enum : int {
        kNextWave = 0,
        kWaveCameraEnd = 1,
        kWaveCameraCheck = 2,
        kNextRaider = 3,
        kFollowUp = 4,
        kRaiderInterval = 5,
        kIntroEnd = 6,
        kNextStrike = 7,
    };
    // Handles.
    enum : int {
        kHq = 0,
        kHangar = 1,
        kLatestUnit = 4,
        kRecycler = 5,
        kFactory = 6,
        kVoice1 = 7,  // the id of "misn1601.wav"
        kVoice2 = 8,  // the id of "misn1602.wav"
        kPod12 = 9,
        kPod15 = 10,
        kPod13 = 11,
        kPod11 = 12,
        kEscort = 14,  // to 16
        kTower = 17,   // to 20
    };
    // Ints.
    enum : int { kNextKind = 0, kWaves = 1 };

protected:
    void Setup() override;
    void Step() override;

private:
    void StartUp(float now);
    void Waves(float now);
    void Raiders(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn16();
