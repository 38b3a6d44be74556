#include "missions/scriptevents.h"

#include <cstdio>
#include <array>
#include <utility>
#include <vector>

#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/planner.h"
#include "core/seams/render.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "missions/services.h"

namespace {

struct Listener {
    int id;
    ScriptEventListener listen;
};
std::vector<Listener> g_listeners;
int g_nextId = 1;

// The owners' entries the watch forwards to.
struct Watched {
    void (*objectiveAdd)(const char*, int32_t, float) = nullptr;
    void (*missionTimerStart)(int32_t, int32_t, int32_t) = nullptr;
    int (*audioMessagePlay)(const char*) = nullptr;
    AIP* (*loadPlan)(const char*) = nullptr;
    void (*setTeamPlan)(int, AIP*) = nullptr;
    void (*timerStartUp)(int32_t, int32_t, int32_t) = nullptr;
    void (*timerStop)() = nullptr;
    void (*timerShow)() = nullptr;
    void (*timerHide)() = nullptr;
};
Watched g_watched;
// The names the last plans were loaded by: the planner keeps its plans for the mission, so a
// plan's address names one file while the mission runs. A fixed ring: mission after mission
// holds no more than the first.
struct PlanName {
    const AIP* plan = nullptr;
    char name[64] = {};
};
std::array<PlanName, 8> g_planNames;
size_t g_nextPlanName = 0;

void RememberPlan(const AIP* plan, const char* name) {
    PlanName* slot = nullptr;
    for (PlanName& p : g_planNames)
        if (p.plan == plan) slot = &p;
    if (!slot) {
        slot = &g_planNames[g_nextPlanName];
        g_nextPlanName = (g_nextPlanName + 1) % g_planNames.size();
    }
    slot->plan = plan;
    std::snprintf(slot->name, sizeof slot->name, "%s", name ? name : "");
}

const char* PlanNameOf(const AIP* plan) {
    for (const PlanName& p : g_planNames)
        if (p.plan == plan) return p.name;
    return "?";
}

std::string Text(const char* text) { return text ? text : ""; }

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
    if (Mission_Services().colour)
        for (const Named& c : kColours)
            if (Mission_Services().colour(c.colour) == index) return c.name;
    if (Seam_Render().paletteFindNearest)
        for (const Named& c : kColours)
            if (Seam_Render().paletteFindNearest(c.r, c.g, c.b) == index) return c.name;
    return std::to_string(index);
}

std::string ObjectLabel(uint32_t handle) {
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

void WatchedObjectiveAdd(const char* name, int32_t colour, float time) {
    ScriptEvents_Objective(name, colour);
    if (g_watched.objectiveAdd) g_watched.objectiveAdd(name, colour, time);
}

void WatchedTimerStart(int32_t seconds, int32_t warn, int32_t alert) {
    ScriptEvents_Timer(ScriptTimerAction::Start, static_cast<float>(seconds));
    if (g_watched.missionTimerStart) g_watched.missionTimerStart(seconds, warn, alert);
}

int WatchedAudioMessagePlay(const char* name) {
    ScriptEvents_Voice(name);
    return g_watched.audioMessagePlay ? g_watched.audioMessagePlay(name) : 0;
}

void WatchedTimerStartUp(int32_t seconds, int32_t warn, int32_t alert) {
    ScriptEvents_Timer(ScriptTimerAction::Start, static_cast<float>(seconds));
    if (g_watched.timerStartUp) g_watched.timerStartUp(seconds, warn, alert);
}

void WatchedTimerStop() {
    ScriptEvents_Timer(ScriptTimerAction::Stop);
    if (g_watched.timerStop) g_watched.timerStop();
}

void WatchedTimerShow() {
    ScriptEvents_Timer(ScriptTimerAction::Show);
    if (g_watched.timerShow) g_watched.timerShow();
}

void WatchedTimerHide() {
    ScriptEvents_Timer(ScriptTimerAction::Hide);
    if (g_watched.timerHide) g_watched.timerHide();
}

AIP* WatchedLoadPlan(const char* name) {
    AIP* plan = g_watched.loadPlan ? g_watched.loadPlan(name) : nullptr;
    if (plan) RememberPlan(plan, name);
    return plan;
}

void WatchedSetTeamPlan(int team, AIP* plan) {
    if (team == 2 && plan) ScriptEvents_Plan(PlanNameOf(plan));
    if (g_watched.setTeamPlan) g_watched.setTeamPlan(team, plan);
}

// Puts the watch in front of the entry, unless it is there already.
template <typename Fn>
void Watch(Fn& entry, Fn& owner, Fn watch) {
    if (entry == watch) return;
    owner = entry;
    entry = watch;
}

}  // namespace

std::string ScriptEvent_Text(const ScriptEvent& e) {
    switch (e.kind) {
        case ScriptEventKind::Voice:
            return "voice " + e.name;
        case ScriptEventKind::Objective:
            return "objective " + e.name + " " + e.colour;
        case ScriptEventKind::Mark:
            return "mark " + e.objectLabel + (e.on ? " on" : " off") + (e.name.empty() ? "" : " " + e.name);
        case ScriptEventKind::Camera:
            return e.on ? "camera on" : "camera off";
        case ScriptEventKind::Timer: {
            static const char* const kActions[] = {"start", "stop", "show", "hide"};
            std::string text = std::string("timer ") + kActions[static_cast<int>(e.timer)];
            if (e.hasSeconds) text += " " + Seconds(e.seconds);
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

void ScriptEvents_WatchSeams() {
    CockpitSeam& cockpit = Seam_Cockpit();
    Watch(cockpit.objectiveAdd, g_watched.objectiveAdd, &WatchedObjectiveAdd);
    Watch(cockpit.missionTimerStart, g_watched.missionTimerStart, &WatchedTimerStart);
    AudioSeam& audio = Seam_Audio();
    Watch(audio.audioMessagePlay, g_watched.audioMessagePlay, &WatchedAudioMessagePlay);
    PlannerSeam& planner = Seam_Planner();
    Watch(planner.loadPlan, g_watched.loadPlan, &WatchedLoadPlan);
    Watch(planner.setTeamPlan, g_watched.setTeamPlan, &WatchedSetTeamPlan);
    MissionServices& services = Mission_Services();
    Watch(services.timerStartUp, g_watched.timerStartUp, &WatchedTimerStartUp);
    Watch(services.timerStop, g_watched.timerStop, &WatchedTimerStop);
    Watch(services.timerShow, g_watched.timerShow, &WatchedTimerShow);
    Watch(services.timerHide, g_watched.timerHide, &WatchedTimerHide);
}

void ScriptEvents_Reset() {
    g_listeners.clear();
    g_planNames = {};
    g_nextPlanName = 0;
}
