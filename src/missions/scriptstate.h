// The script state that belongs to no one script: the computer team's chosen plan, the
// difficulty, the script camera's state and the earthquake, saved in a saved game together with
// the mission timer, the objectives panel, the command menu's unit groups and the audio message
// queue.
#pragma once
#include <cstdint>
#include <cstdio>

struct AIP;

constexpr int kScriptPlanMax = 5;
// "aip_name" holds 14 characters with its terminator: a longer name would not come back.
constexpr int kScriptPlanNameMax = 13;
constexpr int kScriptPlanNameField = 14;

struct ScriptPlanEntry {
    char name[16];
    AIP* plan;
};

struct ScriptState {
    ScriptPlanEntry plans[kScriptPlanMax];
    int32_t planCount;
    int32_t chosen;  // -1 none
    // 0 easiest .. 2 hardest, copied from the player's settings when a mission starts.
    int32_t difficultySetting;
    uint8_t cameraReady;      // the script camera holds the view
    uint8_t cameraAbandoned;  // a game saved during a camera scene came back
    int32_t cameraCallCount;  // camera calls since the scene began
    float cameraCancelTime;   // the space bar may cancel the scene after this time
    float quakeMag;           // the earthquake's magnitude when saved
};

ScriptState& Script_State();

// Chooses team 2's plan by file name (null: none); returns the planner's plan (null for none or
// a plan that does not load). A name longer than kScriptPlanNameMax changes nothing.
AIP* SetAIP(const char* name);

// The saved game's part: false at the first failed field. A mission file holds none: the load
// only resets (and copies the difficulty) and succeeds.
bool ScriptState_Save(FILE* stream);
bool ScriptState_Load();
// After every object is back: the camera stack to its base, the plan, the abandoned camera
// scene, the earthquake.
void ScriptState_PostLoad();

// Fills the missions seam's difficulty and script state entries.
void ScriptState_InstallSeam();
// Everything back to a fresh start (tests).
void ScriptState_Reset();
