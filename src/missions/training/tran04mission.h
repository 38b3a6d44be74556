// The fourth training map: building and commanding craft. The user selects and deploys the
// recycler, builds a fighter, targets a camera pod, commands the fighter and destroys two target
// turrets (the second marked "Drone 2" once the first is gone). Won with both drones down after
// the recycler step; lost when a drone goes too early or the fighter is missing when needed.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Tran04Mission : public ScriptMission {
public:
    Tran04Mission();
    const FactoryReg* GetFactory() const override;
    // A team-1 "avmuf" becomes the user's factory, an "avfigh" the user's fighter (the latest of
    // each); then the base's own look.
    void AddObject(GameObject* object) override;

    // "b_array", 22 bytes (18 used).
    bool flags[22] = {};
    bool& hasFactory = flags[0];
    bool& hasFighter = flags[1];
    bool& startupDone = flags[2];
    bool& recyclerSelected = flags[3];
    bool& recyclerDeployed = flags[4];
    bool& craftStep = flags[5];
    bool& recyclerDeselected = flags[6];
    bool& podTargeted = flags[7];
    bool& fighterAnnounced = flags[8];
    bool& fighterSelected = flags[9];
    bool& idleVoice = flags[10];
    bool& hitVoice = flags[11];
    bool& firstDroneDown = flags[12];
    bool& nearSecond = flags[13];
    bool& secondTargeted = flags[14];
    bool& fighterSelectedAgain = flags[15];
    bool& ended = flags[16];
    bool& noFighterLost = flags[17];
    // "f_array": the next voice time (and one spare).
    float floats[2] = {};
    float& voiceTime = floats[0];
    // "h_array": the user's craft, the two drones, the recycler, the factory, the camera pod, the
    // fighter (and one spare).
    uint32_t handles[8] = {};
    uint32_t& user = handles[0];
    uint32_t& drone1 = handles[1];
    uint32_t& drone2 = handles[2];
    uint32_t& recycler = handles[3];
    uint32_t& factory = handles[4];
    uint32_t& pod = handles[5];
    uint32_t& fighter = handles[6];
    AiPath* paths[4] = {};
    int32_t ints[2] = {};

protected:
    // Flags and handles 0 (the handles are looked up at the start).
    void Setup() override;
    void Step() override;
};

void Missions_InstallTran04();
