#include "missions/multiplayer/multgmission.h"

#include <cstdio>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "ai/aipath.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/missionbuild.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "missions/scriptevents.h"

namespace {

constexpr const char* kCraftClass = "avtank";
constexpr const char* kFlagClass = "abstor";
// Team 1's goals, then team 2's, in the order of the event's flags.
constexpr const char* kGoals[4] = {"goal1a", "goal1b", "goal2a", "goal2b"};
constexpr const char* kLost[4] = {"Team 1 has lost flag 1", "Team 1 has lost flag 2", "Team 2 has lost flag 1",
                                  "Team 2 has lost flag 2"};

MultGEvent* g_current = nullptr;
bool g_hookInstalled = false;

int32_t FlagTeam(int index) { return index < 2 ? 1 : 2; }

// A team with neither of its goal paths on the map has no flags to lose: its flags are not
// announced as lost and never end a round (else such a map would end one every frame). A team
// with one goal path keeps the other flag counted as gone.
bool TeamHasGoal(int32_t team) {
    const int first = team == 1 ? 0 : 2;
    return AiPath_Find(kGoals[first]) || AiPath_Find(kGoals[first + 1]);
}

// The user's "avtank" at the team's start; null without the class or the path.
GameObject* BuildUserCraft(int32_t team) {
    GameObjectClass* cls = GameObjectClass::Find(kCraftClass);
    Vector start{};
    if (!cls || !MultG_TeamStart(team, &start)) return nullptr;
    Matrix at = kIdentityMatrix;
    at.posit = DVector{start.x, start.y, start.z};
    return Mission_BuildUserCraft(cls, team, at);
}

}  // namespace

bool MultG_TeamStart(int32_t team, Vector* at) {
    char label[16];
    std::snprintf(label, sizeof label, "team%da", static_cast<int>(team));
    const AiPath* path = AiPath_Find(label);
    if (!path || path->points.empty()) return false;
    const Vector2D p = path->points.front();
    *at = Vector{p.x, Terrain_GetHeight(p.x, p.z), p.z};
    return true;
}

int32_t MultG_TeamForSlot(int32_t slot) { return slot >= 1 && slot % 2 == 0 ? 2 : 1; }

int MultG_MessageHook(const uint8_t* message, int size) {
    // Only the round end is the flag game's: the session's own "SS" (the start-up handshake, 4
    // bytes, answered with "KA") and anything shorter go on to the session.
    if (size != kRoundEndSize || message[0] != 'S' || message[1] != 'S' || message[2] != 'R') return 0;
    if (g_current) g_current->reset = true;
    return 1;
}

// ---- the event ------------------------------------------------------------------------------

MultGEvent::MultGEvent() {
    for (int i = 0; i < kPowerUps; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, i % 2 ? "ammo%d" : "repa%d", i / 2);
        powerUps[static_cast<size_t>(i)].path = label;
    }
    g_current = this;
}

MultGEvent::MultGEvent(AiMission* mission) : MultGEvent() { Attach(mission, nullptr); }

MultGEvent::~MultGEvent() {
    if (g_current != this) return;
    g_current = nullptr;
    if (g_hookInstalled) {
        Mission_Services().netSetMessageHook(nullptr);
        g_hookInstalled = false;
    }
}

MultGEvent* MultGEvent::Current() { return g_current; }

const FactoryReg* MultGEvent::GetFactory() const { return Factory_Find("MultGEvent"); }

void MultGEvent::BuildPowerUp(PowerUp& p) { p.handle = BuildObject(p.path[0] == 'a' ? "apammo" : "aprepa", 0, p.path.c_str()); }

void MultGEvent::BuildFlag(int index) {
    flags[static_cast<size_t>(index)] = BuildObject(kFlagClass, FlagTeam(index), kGoals[index]);
}

void MultGEvent::Start() {
    started = true;
    standing.fill(true);
    for (PowerUp& p : powerUps) {
        BuildPowerUp(p);
        p.waiting = false;
    }
    for (int i = 0; i < 4; ++i) BuildFlag(i);
}

void MultGEvent::RoundEnd(const char* text) {
    uint8_t message[kRoundEndSize] = {'S', 'S', 'R'};
    Seam_Net().sendMessage(0, message, kRoundEndSize);
    reset = true;
    Mission_Services().netAnnounce(text);
    standing.fill(true);
    for (int i = 0; i < 4; ++i)
        if (!IsAlive(flags[static_cast<size_t>(i)])) BuildFlag(i);
}

void MultGEvent::Execute() {
    MissionServices& services = Mission_Services();
    if (reset) {
        reset = false;
        restartTimer = true;
        // Back to the team's start on the ground, facing as it faced.
        GameObject* user = GameObject_GetUser();
        Vector start{};
        if (user && user->entity && user->objClass && user->objClass->category != kCategoryPerson &&
            MultG_TeamStart(user->GetTeam(), &start)) {
            Matrix m = user->entity->local;
            m.posit = DVector{start.x, start.y, start.z};
            user->SetMatrix(m);
            user->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
            // The jump home goes out first: the others' copies must follow it at once.
            user->SendSoon(Clock_GetTime());
        }
    }
    if (restartTimer) {
        restartTimer = false;
        ScriptEvents_StartTimer(kRoundSeconds, kRoundWarn, kRoundAlert);
    }
    if (!services.netIsHost()) return;
    if (!started) {
        Start();
        return;
    }
    const bool goals[3] = {false, TeamHasGoal(1), TeamHasGoal(2)};
    for (int i = 0; i < 4; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (standing[k] && goals[FlagTeam(i)] && !IsAlive(flags[k])) {
            standing[k] = false;
            services.netAnnounce(kLost[i]);
        }
    }
    // One round end can follow another in the same frame only if its flags are still gone:
    // the first rebuilds them.
    if (Seam_Cockpit().missionTimerTime() < 1) RoundEnd("Time Has Run Out");
    if (goals[2] && !IsAlive(flags[2]) && !IsAlive(flags[3])) RoundEnd("Team 2 has lost its flags, Score 1 for team 1");
    if (goals[1] && !IsAlive(flags[0]) && !IsAlive(flags[1])) RoundEnd("Team 1 has lost its flags, Score 1 for team 2");
    const float now = Clock_GetElapsed();
    for (PowerUp& p : powerUps) {
        if (p.waiting) {
            if (now >= p.respawnTime) {
                BuildPowerUp(p);
                p.waiting = false;
            }
        } else if (!IsAlive(p.handle)) {
            p.waiting = true;
            p.respawnTime = now + kPowerUpSeconds;
        }
    }
}

// ---- the mission ----------------------------------------------------------------------------

const FactoryReg* MultGMission::GetFactory() const { return Factory_Find("MultGMission"); }

void MultGMission::StartNetworkPlayer() {
    MissionServices& net = Mission_Services();
    if (!net.netHasSession()) return;
    net.netSetMessageHook(MultG_MessageHook);
    g_hookInstalled = true;
    new MultGEvent(this);
    net.netSetDeathmatch(1);
    net.netSetScoring(false, false);
    if (!Seam_Net().isNetworkGame()) return;
    if (!GameObjectClass::Find(kCraftClass)) return;
    net.netClearSpawnMark();
    const int32_t team = MultG_TeamForSlot(net.netLocalTeam());
    if (team != net.netLocalTeam()) net.netSetLocalTeam(team);
    BuildUserCraft(team);
}

void MultGMission::RespawnUser() {
    GameObject* craft = BuildUserCraft(Mission_Services().netLocalTeam() == 1 ? 1 : 2);
    if (!craft) return;
    MissionServices& services = Mission_Services();
    if (services.cameraHasSaved()) services.cameraRestore();
    services.cameraSetMode(craft, 1);
}

void Missions_InstallFlagGame() {
    Registration_SetCreate("MultGEvent", []() -> sObject* { return new MultGEvent; });
    Registration_SetCreate("MultGMission", []() -> sObject* { return new MultGMission; });
}
