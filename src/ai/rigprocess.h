// The construction rig's brain, "RigFriend" and "RigEnemy" (they differ only in name). A drop-off
// order builds the class last ordered at the commanded point (state USTATE2, task BuildGoto); a
// recycle order aimed at a building takes it apart (state 17, task UnBuild), aimed at the rig
// itself recycles the rig.
#pragma once
#include <cstdint>

#include "ai/unitprocess.h"

constexpr int32_t kRigStateBuild = kUStateUser2;
constexpr int32_t kRigStateUnbuild = kUStateFree;

class RigProcess : public NamedBrain<UnitProcess> {
public:
    explicit RigProcess(const char* name = "RigFriend") : NamedBrain(name) {}
    ~RigProcess() override;
    bool ProcessCommand(int32_t code) override;
    void UpdateFromCommand() override;
    void StateEnter(int32_t state) override;
    void StateExit(int32_t state) override;
    void StateExecute(int32_t state) override;
};

// The create functions of the rig's brains and tasks in the factory table.
void Ai_InstallRigProcesses();
