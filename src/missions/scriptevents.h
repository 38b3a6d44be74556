// What a mission script did that a player would notice: a voice queued, an objective posted, an
// objective mark, the script camera, the mission timer, the computer team's plan, an object the
// script built. The script helpers report each to this one sink; listeners (the walkthrough
// runner, tests) hear every report as it happens.
//
// The calls scripts make through the seams and the mission services that a player notices (a
// voice, an objective, the timer) go through the acting helpers below, which report and then
// hand the call to its owner's entry.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

enum class ScriptEventKind { Voice, Objective, Mark, Camera, Timer, Plan, Build };

enum class ScriptTimerAction { Start, Stop, Show, Hide };

struct ScriptEvent {
    ScriptEventKind kind = ScriptEventKind::Voice;
    // Voice, objective and plan: the file name; build: the class; mark: the display name ("" for
    // none).
    std::string name;
    // Objective: its colour ("white", "green", "red", "yellow", or the palette index).
    std::string colour;
    // Mark and camera: on or off.
    bool on = false;
    // Mark: the object and its label (as the map names it).
    uint32_t object = 0;
    std::string objectLabel;
    // Build: the team.
    int32_t team = 0;
    // Timer: what happened and, when it has one, its seconds.
    ScriptTimerAction timer = ScriptTimerAction::Start;
    bool hasSeconds = false;
    float seconds = 0.0f;
};

// The event as the walkthrough log writes it, without frame and time: "voice NAME",
// "objective NAME COLOUR", "mark OBJECT on|off [NAME]", "camera on|off",
// "timer start|stop|show|hide [SECONDS]", "plan NAME", "build CLASS TEAM".
std::string ScriptEvent_Text(const ScriptEvent& event);

// Listeners hear every event reported from now on, in the order they listen. The id unlistens.
using ScriptEventListener = std::function<void(const ScriptEvent&)>;
int ScriptEvents_Listen(ScriptEventListener listener);
void ScriptEvents_Unlisten(int id);

// Reports one event to every listener.
void ScriptEvents_Report(const ScriptEvent& event);

// The helpers' reports.
void ScriptEvents_Voice(const char* name);
// colour: a palette index, named when it is one of the display's four objective colours
// (Mission_Services().colour) or the palette's nearest entry to one of them.
void ScriptEvents_Objective(const char* name, int32_t colour);
void ScriptEvents_Mark(uint32_t handle, bool on, const char* displayName);
void ScriptEvents_Camera(bool on);
void ScriptEvents_Timer(ScriptTimerAction action);
void ScriptEvents_Timer(ScriptTimerAction action, float seconds);
void ScriptEvents_Plan(const char* name);
void ScriptEvents_Build(const char* className, int32_t team);

// The acting helpers: each reports its event, then calls its owner's entry.
// The audio seam's message: its id.
int ScriptEvents_PlayVoice(const char* name);
// The cockpit's objective list (colour a palette index).
void ScriptEvents_PostObjective(const char* name, int32_t colour, float seconds);
// The cockpit's mission timer counting down from seconds.
void ScriptEvents_StartTimer(int32_t seconds, int32_t warn, int32_t alert);
// The mission services' timer: counting up from seconds, stopped, shown, hidden.
void ScriptEvents_StartTimerUp(int32_t seconds, int32_t warn, int32_t alert);
void ScriptEvents_StopTimer();
void ScriptEvents_ShowTimer();
void ScriptEvents_HideTimer();

// Forgets every listener (tests).
void ScriptEvents_Reset();
