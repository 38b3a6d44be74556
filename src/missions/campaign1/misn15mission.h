// Campaign map 15, the geyser reinforcements: with an allied escort on its way, the user reaches
// the north-west geyser that brings a scavenger, an APC and a turret, builds two silos and
// gathers 75 scrap while alien raiders come for the base (and, on the map with the strikes,
// alien strike pairs along two routes).
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Misn15Mission : public ScriptMission {
public:
    Misn15Mission();
    const FactoryReg* GetFactory() const override;
    // A team-1 "avscav" becomes the alien target, a team-1 "absilo" counts; then the base.
    void AddObject(GameObject* object) override;

    bool b[15] = {};
    float f[11] = {};
    uint32_t h[129] = {};
    int32_t i[2] = {};

    static constexpr int kMaxAliens = 50;

    // Flags.
    enum : int {
        kGeyserReached = 0,
        kWon = 2,
        kStarted = 3,
        kEscortArrived = 4,
        kScavengerSeen = 5,
        kObjective4Done = 6,  // set by no step before the win
        kLost = 7,
        kIntroCamera = 8,
        kRescueCamera = 9,
        kStrikeMap = 12,  // the map holds an object labelled "misn15b"
        kSilosBuilt = 13,
        kBuildingReached = 14,
    };
    // Timers.
    enum : int {
        kIntroEnd = 0,
        kSecondVoice = 1,
        kNextAlien = 2,
        kGeyserReminder = 3,
        kRescueCameraEnd = 4,
        kFirstStrike = 5,
        kSecondStrike = 6,
        kReorder = 7,
    };
    // Handles.
    enum : int {
        kBuilding = 0,
        kUser = 1,
        kScavenger = 2,
        kApc = 3,
        kRecycler = 4,
        kPod = 5,  // to 10, pods 0 to 5
        kWingman0 = 11,
        kWingman1 = 12,
        kAlienTarget = 13,
        kStrike = 14,  // and 15
        kAlien = 16,   // to 65, the spawned aliens
        kOpeningVoice = 66,  // the id of "misn1501.wav"
    };
    // Ints.
    enum : int { kAlienCount = 0, kSiloCount = 1 };

protected:
    void Step() override;

private:
    void StartUp(float now);
    void RefreshObjectives();
    void Aliens(float now);
};

// Registers the script's create function; start-up.
void Missions_InstallMisn15();
