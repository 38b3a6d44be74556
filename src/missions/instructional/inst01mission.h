// The instructional maps' scripts. Inst01Mission opens its map with a two-shot fly-over of the
// script camera (its event, Inst01Event) and otherwise leaves the map to its own objects;
// Inst02Mission adds nothing to the base mission. Both end only by the base rules: the
// single-player loss once the user has no craft.
#pragma once
#include <cstdint>

#include "ai/aimission.h"
#include "ai/aiprocess.h"

class AiPath;

// The fly-over: first along "camera1" at 35 m over the ground and 5 m/s looking at the user's
// craft "player-1_hover", then along "camera2" at 50 m/s looking at the geyser
// "eggeizr139_geyser"; then the player's camera comes back. The camera is taken without
// CameraReady: user control stays on. A map without the paths ends the fly-over at once.
// Only the process base is saved: after a load the event starts again from its first frame.
class Inst01Event : public AiProcess {
public:
    Inst01Event() = default;
    explicit Inst01Event(AiMission* mission) : AiProcess(mission, nullptr) {}
    const FactoryReg* GetFactory() const override;
    void Execute() override;

    AiPath* path = nullptr;  // the camera path in use
    uint32_t cameraPod1 = 0, cameraPod2 = 0;
    uint32_t user = 0;
    uint32_t geyser = 0;
    bool started = false;
    bool firstShot = false;
    bool secondShot = false;
};

class Inst01Mission : public AiMission {
public:
    // Makes the mission's one event.
    Inst01Mission();
    const FactoryReg* GetFactory() const override;
    // A saved game brings its own event back: the one the constructor made goes first.
    bool Load() override;
};

class Inst02Mission : public AiMission {
public:
    const FactoryReg* GetFactory() const override;
};

// Registers the three create functions; start-up.
void Missions_InstallInstructional();
