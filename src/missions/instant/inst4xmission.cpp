#include "missions/instant/inst4xmission.h"

#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/factory.h"
#include "core/filecache.h"
#include "core/filesys.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "fun3d/teamrecord.h"
#include "missions/scriptevents.h"
#include "platform/statereset.h"

namespace {

// The settings' keys.
constexpr uint32_t kStartSound = 0x3986dd43u;
constexpr uint32_t kObjective = 0x2de2fe6cu;
constexpr uint32_t kVictoryDebrief = 0x198af464u;
constexpr uint32_t kDefeatDebrief = 0xc79eb669u;
constexpr uint32_t kDefeatSwitch = 0x152e9876u;
constexpr uint32_t kVictorySwitch = 0x84d79505u;
constexpr uint32_t kTimeLimitMeaning = 0xb4ef8667u;
constexpr uint32_t kTeam1Pilots = 0x8af01d94u;
constexpr uint32_t kTeam2Pilots = 0xb2ce525cu;
constexpr uint32_t kTeam1Scrap = 0xa5739020u;
constexpr uint32_t kTeam2Scrap = 0xc4283588u;
constexpr uint32_t kTimeLimit = 0x1752b305u;

constexpr float kEndDelay = 5.0f;  // seconds from the decision to the end screen

InstantActionSettings g_settings;
// The definition file named after the map: the stem up to its first dot (at most 8 characters)
// and ".odf". A missing file leaves every default.
void OpenSettings(OdfFile* file) {
    const char* stem = Mission_MapName();
    if (!stem[0]) return;
    char name[16];
    std::snprintf(name, sizeof name, "%.8s.odf", stem);
    file->Open(name);
}

bool TeamHoldsAny(int32_t team, int32_t first, int32_t last) {
    const TeamRecord* record = TeamRecord::Get(team);
    return record && record->FindUsedSlot(first, last) >= 0;
}

// Raises the capacity to the amount when it is lower, then adds the amount.
void GiveResources(int32_t team, int32_t pilots, int32_t scrap) {
    TeamRecord* record = TeamRecord::Get(team);
    if (!record) return;
    if (record->GetMaxPilots() < pilots) record->AddMaxPilots(pilots - record->GetMaxPilots());
    record->AddPilots(pilots);
    if (record->GetMaxScrap() < scrap) record->AddMaxScrap(scrap - record->GetMaxScrap());
    record->AddScrap(scrap);
}

}  // namespace

void InstantAction_PostObjective(MissionColour colour) {
    ClearObjectives();
    if (g_settings.objective[0]) AddObjective(g_settings.objective, Mission_Services().colour(colour), 8.0f);
}

Inst4XMission::Inst4XMission() {
    UseArrays(flags, values, handles, {}, ints);
    Reset();
}

// The first frame is still to come and no time limit is set.
void Inst4XMission::Setup() {
    firstFrame = true;
    timeLimit = 0.0f;
}

const FactoryReg* Inst4XMission::GetFactory() const { return Factory_Find("Inst4XMission"); }

void Inst4XMission::Begin() {
    firstFrame = false;
    OdfFile file;
    OpenSettings(&file);
    int pilots1 = 0, pilots2 = 0, scrap1 = 0, scrap2 = 0;
    file.GetInt(kTeam1Pilots, &pilots1, 0);
    file.GetInt(kTeam2Pilots, &pilots2, 30);
    file.GetInt(kTeam1Scrap, &scrap1, 30);
    file.GetInt(kTeam2Scrap, &scrap2, 45);
    file.GetFloat(kTimeLimit, &timeLimit, timeLimit);
    GiveResources(1, pilots1, scrap1);
    GiveResources(2, pilots2, scrap2);
    // The map's own plan for the computer's team when the data holds one.
    char plan[16] = "misn14.aip";
    if (Mission_MapName()[0]) {
        char own[16];
        std::snprintf(own, sizeof own, "%.8s.aip", Mission_MapName());
        if (Cache_ItemExists(own)) std::snprintf(plan, sizeof plan, "%s", own);
    }
    SetAIP(plan);
    if (g_settings.startSound[0]) ScriptEvents_PlayVoice(g_settings.startSound);
    InstantAction_PostObjective(MissionColour::White);
    if (timeLimit >= 0.1f) {
        ScriptEvents_StartTimer(static_cast<int32_t>(timeLimit), 45, 15);
        timerStarted = true;
    }
}

void Inst4XMission::Victory() {
    ended = true;
    InstantAction_PostObjective(MissionColour::Green);
    SucceedMission(Clock_GetTime() + kEndDelay, g_settings.victoryDebrief[0] ? g_settings.victoryDebrief : nullptr);
}

void Inst4XMission::Defeat() {
    ended = true;
    InstantAction_PostObjective(MissionColour::Red);
    FailMission(Clock_GetTime() + kEndDelay, g_settings.defeatDebrief[0] ? g_settings.defeatDebrief : nullptr);
}

void Inst4XMission::ReadSettings() {
    g_settings = InstantActionSettings{};
    OdfFile file;
    OpenSettings(&file);
    file.GetString(kStartSound, g_settings.startSound, sizeof g_settings.startSound, "");
    file.GetString(kObjective, g_settings.objective, sizeof g_settings.objective, "");
    file.GetString(kVictoryDebrief, g_settings.victoryDebrief, sizeof g_settings.victoryDebrief, "");
    file.GetString(kDefeatDebrief, g_settings.defeatDebrief, sizeof g_settings.defeatDebrief, "");
    file.GetInt(kDefeatSwitch, &g_settings.defeatWhenNoBase, 0);
    file.GetInt(kVictorySwitch, &g_settings.victoryWhenNoBase, 0);
    file.GetInt(kTimeLimitMeaning, &g_settings.timeLimitMeansVictory, 0);
    settingsRead_ = true;
}

void Inst4XMission::Step() {
    // Each mission reads its own map's settings (a loaded game too): another map's switches must
    // not decide this one (a base map's "no recycler left" would win a map without one at once).
    if (!settingsRead_) ReadSettings();
    if (firstFrame) Begin();
    if (ended) return;
    if (!TeamHoldsAny(2, 1, 4) && !TeamHoldsAny(2, 5, 14) && !TeamHoldsAny(2, 15, 24)) {
        Victory();
    } else if (g_settings.victoryWhenNoBase == 1 && !TeamHoldsAny(2, 1, 4)) {
        Victory();
    } else if (g_settings.defeatWhenNoBase == 1 && !TeamHoldsAny(1, 1, 4)) {
        Defeat();
    } else if (timerStarted && Seam_Cockpit().missionTimerTime() < 1) {
        if (g_settings.timeLimitMeansVictory == 1) Victory();
        else Defeat();
    }
}

void Missions_InstallInstantAction() {
    Registration_SetCreate("Inst4XMission", []() -> sObject* { return new Inst4XMission; });
}

const InstantActionSettings& InstantAction_Settings() { return g_settings; }

void InstantAction_Reset() { g_settings = InstantActionSettings{}; }
GV_STATE_RESET(State, InstantAction_Reset);
