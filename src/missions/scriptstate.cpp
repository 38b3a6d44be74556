/*
 * Holds the script layer's global state (plans loaded by name, the chosen plan, difficulty, camera
 * and earthquake values) and carries it through saved games together with the audio queue, mission
 * timer, objectives, unit groups and view that other seams own. ScriptState_Save and
 * ScriptState_Load walk the same sections in the same order, and Load commits its own fields only
 * after every read succeeds. ScriptState_PostLoad then finishes the restore: it unwinds the camera
 * stack, reloads the chosen plan by name and restarts any earthquake. A mission-file save writes
 * none of this, and loading one leaves only the defaults.
 */
#include "missions/scriptstate.h"

#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "core/debug.h"
#include "core/fieldarchive.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "core/playerdef.h"
#include "core/savegame.h"
#include "core/seams/cockpit.h"
#include "core/seams/missions.h"
#include "core/seams/planner.h"
#include "missions/services.h"
#include "weapons/sceneeffects.h"
#include "missions/scriptevents.h"
#include "platform/statereset.h"

namespace {

// A chosen index of -1 means no plan; ScriptState_Reset sets the same defaults.
ScriptState g_state = [] {
    ScriptState s{};
    s.chosen = -1;
    s.difficultySetting = 2;
    return s;
}();

// The first save version whose script state holds the audio messages, and "quakeMag".
constexpr int32_t kVersionAudioMessages = 1024;
// Load reads these fields only from these versions on, while Save always writes them.
constexpr int32_t kVersionQuake = 1037;
// The first whose script state ends with the player's view (camera, command view, HUD toggles).
constexpr int32_t kVersionKeptView = 1040;
constexpr int kCameraStackLevels = 8;

int32_t PlayerDifficulty() {
    return PlayerDef_ClampIntOf(PlayerDef_Record(), kPlayerDefDifficulty, 0, 2);
}

// The fields the chosen plan, the difficulty, the camera and the earthquake write.
bool SaveOwnFields(FILE* stream) {
    // The buffer is zero-filled and strncpy stops one byte short, so the written name always ends
    // in zero.
    char name[kScriptPlanNameField] = {};
    const ScriptState& s = g_state;
    // An out-of-range choice is saved as "null", which Load treats as no plan.
    if (s.chosen >= 0 && s.chosen < s.planCount)
        std::strncpy(name, s.plans[s.chosen].name, sizeof name - 1);
    else
        std::strcpy(name, "null");
    // The magnitude comes from the running effect, not from the quakeMag field.
    float quake = Quake_Effect().magnitude;
    return Field_WriteString(stream, name, sizeof name, "aip_name") &&
           Field_WriteInt(stream, &s.difficultySetting, 4, "difficultySetting") &&
           Field_WriteBool(stream, &s.cameraReady, 1, "cameraReady") &&
           Field_WriteInt(stream, &s.cameraCallCount, 4, "cameraCallCount") &&
           Field_WriteFloat(stream, &quake, 4, "quakeMag");
}

}  // namespace

ScriptState& Script_State() { return g_state; }

// A null name clears team 2's plan. A name longer than kScriptPlanNameMax changes nothing and
// returns null. A known name reuses its entry. A new name is loaded into a new entry, and it is
// chosen even when loadPlan returns null.
AIP* SetAIP(const char* name) {
    ScriptState& s = g_state;
    PlannerSeam& planner = Seam_Planner();
    if (!name) {
        s.chosen = -1;
        planner.setTeamPlan(2, nullptr);
        return nullptr;
    }
    if (std::strlen(name) > static_cast<size_t>(kScriptPlanNameMax)) {
        Debug_Trace("SetAIP: plan name '%s' is longer than %d characters\n", name, kScriptPlanNameMax);
        return nullptr;
    }
    int index = -1;
    for (int i = 0; i < s.planCount; ++i)
        if (std::strcmp(s.plans[i].name, name) == 0) index = i;
    if (index < 0) {
        // With the table full, the last entry is overwritten, so the plan it held is forgotten.
        if (s.planCount >= kScriptPlanMax) s.planCount = kScriptPlanMax - 1;
        index = s.planCount;
        ScriptPlanEntry& entry = s.plans[index];
        entry.plan = planner.loadPlan(name);
        std::memset(entry.name, 0, sizeof entry.name);
        std::strncpy(entry.name, name, sizeof entry.name - 1);
        ++s.planCount;
    }
    AIP* plan = s.plans[index].plan;
    if (plan) ScriptEvents_Plan(s.plans[index].name);
    planner.setTeamPlan(2, plan);
    s.chosen = index;
    return plan;
}

// The sections must stay in the order ScriptState_Load reads them.
bool ScriptState_Save(FILE* stream) {
    if (SaveGame_Globals().missionSave) return true;
    MissionServices& services = Mission_Services();
    CockpitSeam& cockpit = Seam_Cockpit();
    return services.audioQueueSave(stream) && SaveOwnFields(stream) && cockpit.missionTimerSave(stream) &&
           cockpit.objectivesSave(stream) && services.unitGroupsSave(stream) && cockpit.viewSave(stream);
}

// Defaults come first, so a mission-file load keeps them with the difficulty from the player's
// profile.
bool ScriptState_Load() {
    ScriptState& s = g_state;
    s.chosen = -1;
    s.planCount = 0;
    s.quakeMag = 0.0f;
    s.cameraReady = 0;
    s.cameraAbandoned = 0;
    s.difficultySetting = PlayerDifficulty();
    if (SaveGame_Globals().missionSave) return true;
    const int32_t version = Field_Version();
    if (version >= kVersionAudioMessages && !Mission_Services().audioQueueLoad()) return false;
    char name[kScriptPlanNameField + 1] = {};
    // Fields are read into a copy; a failed read returns false and leaves the state untouched.
    ScriptState loaded = s;
    if (!Field_ReadString("aip_name", name, kScriptPlanNameField) ||
        !Field_ReadInt("difficultySetting", &loaded.difficultySetting, 4) ||
        !Field_ReadBool("cameraReady", &loaded.cameraReady, 1) ||
        !Field_ReadInt("cameraCallCount", &loaded.cameraCallCount, 4))
        return false;
    // A magnitude that is no number would shake every object off the map.
    if (version >= kVersionQuake &&
        (!Field_ReadFloat("quakeMag", &loaded.quakeMag, 4) || !std::isfinite(loaded.quakeMag)))
        return false;
    CockpitSeam& cockpit = Seam_Cockpit();
    if (!cockpit.missionTimerLoad() || !cockpit.objectivesLoad() || !Mission_Services().unitGroupsLoad())
        return false;
    // An older game loads in the views a mission starts with.
    if (version >= kVersionKeptView && !cockpit.viewLoad()) return false;
    // Only the name comes back: the plan count stays 0, so that the plan is loaded again after
    // the load rather than handed to the planner as nothing.
    if (std::strcmp(name, "null") != 0 && name[0]) {
        std::memset(loaded.plans[0].name, 0, sizeof loaded.plans[0].name);
        std::strncpy(loaded.plans[0].name, name, sizeof loaded.plans[0].name - 1);
        loaded.plans[0].plan = nullptr;
        loaded.chosen = 0;
    }
    // A saved difficulty outside 0..2 falls back to the player's profile value.
    if (loaded.difficultySetting < 0 || loaded.difficultySetting > 2) loaded.difficultySetting = PlayerDifficulty();
    s = loaded;
    return true;
}

void ScriptState_PostLoad() {
    ScriptState& s = g_state;
    MissionServices& services = Mission_Services();
    // Back to the base camera: every level a scene left on the stack goes (the stack holds at
    // most 8).
    if (services.cameraRestore()) {
        // The first restore ran in the condition, so this loop runs at most 7 more, 8 in all.
        for (int level = 1; level < kCameraStackLevels && services.cameraRestore(); ++level)
            Debug_Trace("fsm_pop_camera called again\n");
    }
    s.cameraCancelTime = Clock_GetTime();
    if (SaveGame_Globals().missionSave) return;
    // The name is copied first because SetAIP clears and rewrites plans[0].name. With planCount 0,
    // SetAIP loads the plan into entry 0 again.
    if (s.chosen == 0 && s.planCount == 0 && s.plans[0].name[0]) {
        char name[sizeof s.plans[0].name];
        std::memcpy(name, s.plans[0].name, sizeof name);
        SetAIP(name);
    }
    // A camera scene that was running at save time is marked abandoned, and user control stays
    // off.
    if (s.cameraReady) {
        s.cameraAbandoned = 1;
        Input_DisableUserControl();
    }
    if (s.quakeMag != 0.0f) Quake_Effect().Start(s.quakeMag);
}

void ScriptState_InstallSeam() {
    MissionsSeam& seam = Seam_Missions();
    seam.difficulty = [] { return static_cast<int>(g_state.difficultySetting); };
}

void ScriptState_Reset() {
    g_state = ScriptState{};
    g_state.chosen = -1;
    g_state.difficultySetting = 2;
}
GV_STATE_RESET(State, ScriptState_Reset);
