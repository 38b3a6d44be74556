// The benchmark flythrough: a scripted battle played five times in a row under the script
// camera while frames are counted; after the fifth run the average frame rate goes to the
// report "addon\qmbench.des" in the profile directory and the program ends with 666 (the shell
// sees 154).
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class AiPath;

class DemoMission : public ScriptMission {
public:
    DemoMission();
    const FactoryReg* GetFactory() const override;

    // "b_array": the run set up, phase one (approach), phase two (battle), the benchmark
    // started, the report written, spare bytes.
    bool flags[19] = {};
    bool& runSetUp = flags[0];
    bool& phaseOne = flags[1];
    bool& phaseTwo = flags[2];
    bool& benchmarkStarted = flags[3];
    bool& reportWritten = flags[4];
    // "f_array": the next camera switch, spare values, the benchmark's start.
    float floats[5] = {};
    float& nextSwitch = floats[0];
    float& benchmarkStart = floats[4];
    // "h_array" (the first 12 saved), then the other buildings, not saved.
    uint32_t handles[17] = {};
    uint32_t& demo = handles[1];
    uint32_t& foe = handles[3];
    uint32_t& lightTank1 = handles[4];
    uint32_t& lightTank2 = handles[5];
    uint32_t& rocketTank = handles[6];
    uint32_t& friendly = handles[7];
    uint32_t& artillery = handles[8];
    uint32_t& command = handles[9];
    uint32_t& powerStation = handles[10];
    uint32_t& hangar = handles[11];
    // "p_array": four spare pointers.
    AiPath* paths[4] = {};
    // "i_array": the run count, the frame count, the camera view, the frame count at the start, a
    // spare value.
    int32_t ints[5] = {};
    int32_t& runCount = ints[0];
    int32_t& frameCount = ints[1];
    int32_t& view = ints[2];
    int32_t& startFrames = ints[3];  // the frame count when the benchmark started
    // When the run began (not saved).
    float runStart = 0.0f;

protected:
    void Setup() override;
    void Step() override;

private:
    void SetUpRun();
    void PhaseOne();
    void PhaseTwo();
    void EndRun();
    void WriteReport();
};

// The report's place under the profile directory.
constexpr const char* kBenchmarkReport = "addon\\qmbench.des";
constexpr int kBenchmarkExitCode = 666;

// Registers the script's create function; start-up.
void Missions_InstallDemo();
