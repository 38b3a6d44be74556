// The scavenger escort, the first map of the campaign list. Two opening shots show a landing and
// a decoy craft driving off; then the user's scavenger gathers scrap while enemy fighters come
// as it nears the scrap fields. Once hit it falls back to the communications building, and a
// second scavenger must be escorted there. Won when the second scavenger arrives; lost when the
// user, a scavenger, the building or the recycler is destroyed. The computer team plays the plan
// "misn02.aip".
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Tran05Mission : public ScriptMission {
public:
    Tran05Mission();
    const FactoryReg* GetFactory() const override;
    // The first team-1 scavenger becomes the user's; each team-2 fighter gets its orders (the
    // first patrols and is marked). Then the base.
    void AddObject(GameObject* object) override;

    // "b_array".
    enum Flag : int {
        kFirstShot = 0,
        kDrivePending = 1,  // the decoy is to drive off as the second shot starts
        kSecondShot = 2,
        kHaveScavenger = 3,
        kFirstFighter = 4,  // the first enemy fighter appeared
        kStarted = 5,
        kFirstScrap = 6,
        kFirstAttack = 7,  // the scavenger was hit (or lost)
        kFellBack = 8,
        kRescue = 9,
        kSecondFieldWatched = 10,
        kSecondScrap = 11,
        kWinVoice = 12,
        kLossVoice = 13,
        kEnded = 14,
        kFlagCount = 25
    };
    bool flags[kFlagCount] = {};
    // "f_array": the camera time, the next fighter, the next health top-up, the fighter against
    // the second scavenger (absolute seconds).
    float floats[7] = {};
    float& cameraTime = floats[0];
    float& fighterTime = floats[1];
    float& topUpTime = floats[2];
    float& hunterTime = floats[3];
    // "h_array".
    enum Handle : int {
        kRecycler = 0,
        kScrap1 = 1,
        kScrap2 = 2,
        kBuilding = 3,
        kScavenger = 4,
        kSecondScavenger = 5,
        kUser = 6,
        kCameraPod = 7,
        kFirstEnemy = 8,
        kWingman = 9,
        kDecoy = 10,
        kHandleCount = 17
    };
    uint32_t handles[kHandleCount] = {};
    // "p_array": kept for the saved games' layout; this script follows no path of its own.
    AiPath* paths[4] = {};
    // "i_array": the third holds the id of the voice being waited for.
    int32_t ints[3] = {};
    int32_t& voice = ints[2];

protected:
    void Step() override;

private:
    void Begin();
    void OpeningShots();
    void Fighters();
    void FallBack();
    void Rescue();
    void Ending();

    float now_ = 0.0f;
};

// Registers the script's create function; start-up.
void Missions_InstallTran05();
