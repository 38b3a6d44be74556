/*
 * Turns what a mission script does into ScriptEvent records and hands each one to every registered
 * listener. The acting helpers report first and then call the owner (the audio seam, the cockpit
 * seam or the mission services), so listeners hear the event before the action runs. Listeners
 * live in one list with increasing ids, and reporting walks a copy of that list. ScriptEvent_Text
 * writes an event as one log line. Objective colours and mark objects are turned into readable
 * names when the event is built.
 */
#include "missions/scriptevents.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "missions/services.h"
#include "platform/statereset.h"

namespace {

struct Listener {
    int id;
    ScriptEventListener listen;
};
std::vector<Listener> g_listeners;
// Ids start at 1 and only grow. ScriptEvents_Reset clears the list but not this counter, so an old
// id never matches a new listener.
int g_nextId = 1;

std::string Text(const char* text) { return text ? text : ""; }

// %g drops trailing zeros: 90 gives "90" and 1.5 gives "1.5".
std::string Seconds(float seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(seconds));
    return text;
}

// The objective colours by the display's own entries first, then by the palette's nearest
// entry to the pure colour (what scripts that pick their colour by value post).
std::string ColourName(int32_t index) {
    struct Named {
        const char* name;
        MissionColour colour;
        float r, g, b;
    };
    static const Named kColours[] = {{"white", MissionColour::White, 1.0f, 1.0f, 1.0f},
                                     {"green", MissionColour::Green, 0.0f, 1.0f, 0.0f},
                                     {"red", MissionColour::Red, 1.0f, 0.0f, 0.0f},
                                     {"yellow", MissionColour::Yellow, 1.0f, 1.0f, 0.0f}};
    // Each lookup runs only when its function is set. Within a lookup, the first of white, green,
    // red and yellow to match wins. An index matching none is written as its number, for example
    // "7".
    if (Mission_Services().colour)
        for (const Named& c : kColours)
            if (Mission_Services().colour(c.colour) == index) return c.name;
    if (Seam_Render().paletteFindNearest)
        for (const Named& c : kColours)
            if (Seam_Render().paletteFindNearest(c.r, c.g, c.b) == index) return c.name;
    return std::to_string(index);
}

std::string ObjectLabel(uint32_t handle) {
    // Handle 0 is not looked up. A labelled object gives its label; otherwise the result is the
    // class name and the handle in eight hex digits joined by a colon, or the hex alone when there
    // is no class.
    const GameObject* object = handle ? GameObject::FromHandleRaw(handle) : nullptr;
    if (object && object->label) return object->label;
    char text[40];
    if (object && object->objClass) {
        char cls[kClassNameSize + 1] = {};
        object->objClass->GetDefName(cls);
        std::snprintf(text, sizeof text, "%s:%08x", cls, static_cast<unsigned>(handle));
    } else {
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(handle));
    }
    return text;
}

}  // namespace

std::string ScriptEvent_Text(const ScriptEvent& e) {
    switch (e.kind) {
        case ScriptEventKind::Voice:
            return "voice " + e.name;
        case ScriptEventKind::Objective:
            return "objective " + e.name + " " + e.colour;
        case ScriptEventKind::Mark:
            // The display name is appended only when it is not empty.
            return "mark " + e.objectLabel + (e.on ? " on" : " off") + (e.name.empty() ? "" : " " + e.name);
        case ScriptEventKind::Camera:
            return e.on ? "camera on" : "camera off";
        case ScriptEventKind::Timer: {
            // Indexed by the ScriptTimerAction value, so this order must stay Start, Stop, Show,
            // Hide.
            static const char* const kActions[] = {"start", "stop", "show", "hide"};
            std::string text = std::string("timer ") + kActions[static_cast<int>(e.timer)];
            if (e.hasSeconds) {
                text += ' ';
                text += Seconds(e.seconds);
            }
            return text;
        }
        case ScriptEventKind::Plan:
            return "plan " + e.name;
        case ScriptEventKind::Build:
            return "build " + e.name + " " + std::to_string(e.team);
    }
    return {};
}

int ScriptEvents_Listen(ScriptEventListener listener) {
    const int id = g_nextId++;
    g_listeners.push_back(Listener{id, std::move(listener)});
    return id;
}

void ScriptEvents_Unlisten(int id) {
    // Removes the first listener with the id; an unknown id changes nothing.
    for (auto it = g_listeners.begin(); it != g_listeners.end(); ++it)
        if (it->id == id) {
            g_listeners.erase(it);
            return;
        }
}

void ScriptEvents_Report(const ScriptEvent& event) {
    // A listener may listen or unlisten while it hears: walk a copy.
    const std::vector<Listener> listeners = g_listeners;
    for (const Listener& l : listeners)
        if (l.listen) l.listen(event);
}

void ScriptEvents_Voice(const char* name) {
    ScriptEvent e;
    e.kind = ScriptEventKind::Voice;
    e.name = Text(name);
    ScriptEvents_Report(e);
}

void ScriptEvents_Objective(const char* name, int32_t colour) {
    ScriptEvent e;
    e.kind = ScriptEventKind::Objective;
    e.name = Text(name);
    e.colour = ColourName(colour);
    ScriptEvents_Report(e);
}

void ScriptEvents_Mark(uint32_t handle, bool on, const char* displayName) {
    ScriptEvent e;
    e.kind = ScriptEventKind::Mark;
    e.object = handle;
    e.objectLabel = ObjectLabel(handle);
    e.on = on;
    e.name = Text(displayName);
    ScriptEvents_Report(e);
}

void ScriptEvents_Camera(bool on) {
    ScriptEvent e;
    e.kind = ScriptEventKind::Camera;
    e.on = on;
    ScriptEvents_Report(e);
}

void ScriptEvents_Timer(ScriptTimerAction action) {
    ScriptEvent e;
    e.kind = ScriptEventKind::Timer;
    e.timer = action;
    ScriptEvents_Report(e);
}

void ScriptEvents_Timer(ScriptTimerAction action, float seconds) {
    ScriptEvent e;
    e.kind = ScriptEventKind::Timer;
    e.timer = action;
    e.hasSeconds = true;
    e.seconds = seconds;
    ScriptEvents_Report(e);
}

void ScriptEvents_Plan(const char* name) {
    ScriptEvent e;
    e.kind = ScriptEventKind::Plan;
    e.name = Text(name);
    ScriptEvents_Report(e);
}

void ScriptEvents_Build(const char* className, int32_t team) {
    ScriptEvent e;
    e.kind = ScriptEventKind::Build;
    e.name = Text(className);
    e.team = team;
    ScriptEvents_Report(e);
}

int ScriptEvents_PlayVoice(const char* name) {
    ScriptEvents_Voice(name);
    // The event is reported before the seam is asked, whatever the seam then returns.
    return Seam_Audio().audioMessagePlay(name);
}

void ScriptEvents_PostObjective(const char* name, int32_t colour, float seconds) {
    ScriptEvents_Objective(name, colour);
    Seam_Cockpit().objectiveAdd(name, colour, seconds);
}

// The countdown goes to the cockpit seam. ScriptEvents_StartTimerUp reports the same start event
// but hands the timer to the mission services.
void ScriptEvents_StartTimer(int32_t seconds, int32_t warn, int32_t alert) {
    ScriptEvents_Timer(ScriptTimerAction::Start, static_cast<float>(seconds));
    Seam_Cockpit().missionTimerStart(seconds, warn, alert);
}

void ScriptEvents_StartTimerUp(int32_t seconds, int32_t warn, int32_t alert) {
    ScriptEvents_Timer(ScriptTimerAction::Start, static_cast<float>(seconds));
    Mission_Services().timerStartUp(seconds, warn, alert);
}

void ScriptEvents_StopTimer() {
    // Stop, show and hide report without seconds, so their log lines have none.
    ScriptEvents_Timer(ScriptTimerAction::Stop);
    Mission_Services().timerStop();
}

void ScriptEvents_ShowTimer() {
    ScriptEvents_Timer(ScriptTimerAction::Show);
    Mission_Services().timerShow();
}

void ScriptEvents_HideTimer() {
    ScriptEvents_Timer(ScriptTimerAction::Hide);
    Mission_Services().timerHide();
}

void ScriptEvents_Reset() { g_listeners.clear(); }
GV_STATE_RESET(State, ScriptEvents_Reset);
