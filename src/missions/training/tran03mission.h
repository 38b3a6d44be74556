// The third training map: the recycler. The user selects the marked recycler, drives it to the
// marked geyser and deploys it there, builds a scavenger and gathers scrap while a wingman of
// team 2 comes for the scavenger. Won once the wingman is down and team 1 holds 2 scrap or more;
// lost with the recycler, or with the scavenger once it was attacked.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Tran03Mission : public ScriptMission {
public:
    Tran03Mission();
    const FactoryReg* GetFactory() const override;
    // A team-1 scavenger becomes the user's scavenger; then the base's own look.
    void AddObject(GameObject* object) override;

    // "b_array", 24 bytes (12 used).
    bool flags[24] = {};
    bool& hasScavenger = flags[0];
    bool& startupDone = flags[1];
    bool& recyclerSelected = flags[2];
    bool& undeployedSeen = flags[3];
    bool& nearGeyser = flags[4];
    bool& selectedNearGeyser = flags[5];
    bool& deployed = flags[6];
    bool& selectedAfterDeploy = flags[7];
    bool& attackStarted = flags[8];
    bool& wingmanDown = flags[9];
    bool& won = flags[10];
    bool& lost = flags[11];
    // "f_array": 5 s after the attack started (kept only).
    float floats[1] = {};
    // "h_array": the user's scavenger, the wingman, the geyser, the recycler.
    uint32_t handles[4] = {};
    uint32_t& scavenger = handles[0];
    uint32_t& wingman = handles[1];
    uint32_t& geyser = handles[2];
    uint32_t& recycler = handles[3];
    AiPath* paths[4] = {};
    int32_t ints[1] = {};

protected:
    void Step() override;
};

void Missions_InstallTran03();
