/*
 * Runs the map-6 script: StartUp once, then warnings and counter-attacks triggered by where the
 * player is, the mine-layer cycle, the four counter groups and the end tests. Mine layers enter
 * through AddObject, which ties each one to the route slot of its nearest mine path. MineCycle
 * then hands idle layers paths from one shared rotating index. Once the target falls, each step
 * waits for the win voice and returns before the recycler loss test, so a win in progress cannot
 * turn into a loss.
 */
#include "missions/campaign2/misns6mission.h"

#include <algorithm>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

namespace {

const char* const kRoutes[3] = {"s1", "s2", "s3"};
const char* const kMinePaths[3] = {"m1", "m2", "m3"};
// The paths the cycle lays along, by its index.
const char* const kCyclePaths[6] = {"s1", "s2", "s3", "m1", "m2", "m3"};
const char* const kCounterSites[4] = {"counter2", "counter3", "counter4", "counter5"};
// The reach for each counter site, in the same order as kCounterSites: 400 m for the first two,
// 200 m for the last two.
const float kCounterReach[4] = {400.0f, 400.0f, 200.0f, 200.0f};

// A shot has struck the object (a shot's hit times stay "never", below 0, until one does).
bool Struck(uint32_t handle) {
    const GameObject* object = GameObject::FromHandle(handle);
    // A hit from either side counts, friendly fire included. A handle with no object counts as not
    // struck.
    return object && std::max(object->enemyShot, object->friendShot) > 0.0f;
}

}  // namespace

bool Misns6_LayerBusy(uint32_t handle) {
    const GameObject* object = GameObject::FromHandle(handle);
    // An object with no process, or with a process that is not a UnitProcess, is never busy.
    const auto* process = object ? dynamic_cast<const UnitProcess*>(object->aiProcess) : nullptr;
    return process && process->curState == kUStateUser2;
}

Misns6Mission::Misns6Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misns6Mission::GetFactory() const { return Factory_Find("Misns6Mission"); }

void Misns6Mission::AddObject(GameObject* object) {
    if (object) {
        uint32_t handle = object->GetObjHandle();
        if (GetTeamNum(handle) == 2 && IsOdf(handle, "avmine")) {
            // route stays -1 until some path is found; paths that are absent are skipped.
            int route = -1;
            float nearest = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const AiPath* path = AiPath_Find(kMinePaths[k]);
                if (!path) continue;
                const float d = GetDistanceToPathRecord(handle, path, 1);
                if (route < 0 || d < nearest) {
                    route = k;
                    nearest = d;
                }
            }
            if (route >= 0) {
                Goto(handle, kRoutes[route], 1);
                h[kLayer + route] = handle;
                // Example: a layer nearest "m2" gets route 1, goes along "s2", fills h[kLayer +
                // 1], and the shared cycle index restarts at 1 ("s2").
                i[kCycleIndex] = route;
            }
        }
    }
    ScriptMission::AddObject(object);
}

void Misns6Mission::StartUp(float now) {
    // Reset to 0 before the three layers below are built. Each BuildObject passes through
    // AddObject, which overwrites the index with that layer's route, so the index ends at the last
    // layer's route.
    i[kCycleIndex] = 0;
    f[kPlanTime] = now + 120.0f;
    for (const char* path : kMinePaths) BuildObject("avmine", 2, path);
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kTarget, "abcafe8_m4qbuilding"}, {kHowitzer3, "avartl3_howitzer"}, {kHowitzer4, "avartl4_howitzer"},
        {kTurret0, "avturr0_turrettank"}, {kTurret1, "avturr1_turrettank"}, {kDefender1, "defender1"},
        {kDefender2, "defender2"}, {kSilo, "absilo0_scrapsilo"}, {kRecycler, "svrecy0_recycler"},
    };
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    // Only the garrison found by label is ordered to defend; the layers get their orders in
    // AddObject and MineCycle.
    for (int slot : {kHowitzer3, kHowitzer4, kDefender1, kDefender2, kTurret0, kTurret1}) Defend(h[slot], 1);
    SetScrap(1, 20);
    f[kMineCycle] = now + 10.0f;
    // The counter groups' checks begin at the mine cycle's rhythm.
    for (int k = 0; k < 4; ++k) f[kCounterCheck + k] = now + 3.0f;
    PlayVoice("misns601.wav");
    RefreshObjectives({{"misns601.otf", MissionColour::White}, {"misns602.otf", MissionColour::White}});
    b[kStarted] = true;
}

void Misns6Mission::MineCycle(float now) {
    if (now <= f[kMineCycle]) return;
    // Checked every 3 s. The layer-hit counter-attack therefore reacts up to 3 s late.
    f[kMineCycle] = now + 3.0f;
    for (int k = 0; k < 3; ++k) {
        uint32_t& layer = h[kLayer + k];
        if (!IsAlive(layer)) continue;
        // One flag covers all three layers: the first hit on any of them brings two "bvraz"
        // against the player, and only once.
        if (!b[kLayerCounter] && Struck(layer)) {
            for (const char* site : {"counter1", "counter2"}) Attack(BuildObject("bvraz", 2, site), h[kUser], 1);
            b[kLayerCounter] = true;
        }
        // A layer that still has an order, or is laying mines, is skipped. Because the index is
        // shared, two idle layers in the same tick get consecutive paths; for example, index 5
        // gives "m3", then wraps to 0 for "s1".
        if (GetCurrentCommand(layer) != 0 || Misns6_LayerBusy(layer)) continue;
        Mine(layer, kCyclePaths[i[kCycleIndex]], 1);
        i[kCycleIndex] = (i[kCycleIndex] + 1) % 6;
    }
}

void Misns6Mission::CounterGroups(float now) {
    for (int k = 0; k < 4; ++k) {
        if (now <= f[kCounterCheck + k]) continue;
        f[kCounterCheck + k] = now + 3.0f;
        // Example: "counter4" fires only while the player is within 200 m of that path, "counter2"
        // within 400 m.
        if (GetDistanceToPath(h[kUser], kCounterSites[k], 0) >= kCounterReach[k]) continue;
        BuildObject("bvtank", 2, kCounterSites[k]);
        BuildObject("bvtank", 2, kCounterSites[k]);
        BuildObject("bvturr", 2, kCounterSites[k]);
        b[kCounterGroup + k] = true;
        // After a group spawns, the site is re-checked 300 s later. A player still in reach then
        // gets another group, because kCounterGroup records the spawn but does not block it.
        f[kCounterCheck + k] = now + 300.0f;
    }
}

void Misns6Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);
    if (!b[kMineWarning]) {
        for (const char* path : kMinePaths) {
            // A distance of 250 m to any point past the first of any mine path triggers the
            // warning, at most once.
            if (GetDistanceToPath(h[kUser], path, 1) >= 250.0f) continue;
            PlayVoice("misns602.wav");
            b[kMineWarning] = true;
            break;
        }
    }
    if (!b[kPlanSet] && now > f[kPlanTime]) {
        SetAIP("misns6.aip");
        b[kPlanSet] = true;
    }
    MineCycle(now);
    if (!b[kTurretWarning] &&
        (GetDistance(h[kUser], h[kHowitzer3]) < 200.0f || GetDistance(h[kUser], h[kHowitzer4]) < 200.0f)) {
        PlayVoice("misns605.wav");
        b[kTurretWarning] = true;
    }
    if (!b[kSiloCounter] && GetDistance(h[kSilo], h[kUser]) < 400.0f) {
        // The five silo counter-attackers are sent down the path directly, not at the player.
        for (const char* cls : {"bvltnk", "bvltnk", "bvtank", "bvtank", "bvrckt"})
            Goto(BuildObject(cls, 2, "counter_attack"), "counter_attack_path", 1);
        PlayVoice("misns603.wav");
        b[kSiloCounter] = true;
    }
    if (!b[kTargetReached] && GetDistance(h[kUser], h[kTarget]) < 300.0f) {
        RefreshObjectives({{"misns601.otf", MissionColour::Green}, {"misns602.otf", MissionColour::White}});
        SetObjectiveOn(h[kTarget]);
        b[kTargetReached] = true;
    }
    CounterGroups(now);
    // The win waits for its voice; meanwhile no loss is tested. A mission already lost is not
    // won afterwards.
    if (!b[kWinVoice] && !b[kLost] && !IsAlive(h[kTarget])) {
        // The voice id is kept so the success can wait for its end.
        i[kWinVoiceId] = PlayVoice("misns609.wav");
        b[kWinVoice] = b[kWinPending] = true;
    }
    if (b[kWinPending]) {
        // SucceedMission fires with no delay, the moment the voice finishes.
        if (!b[kSucceeded] && Seam_Audio().audioMessageIsDone(i[kWinVoiceId])) {
            SucceedMission(now, "misns6w1.des");
            b[kSucceeded] = true;
        }
        // While a win is pending, the loss test below is skipped for the rest of the mission.
        return;
    }
    if (!b[kLost] && !IsAlive(h[kRecycler])) {
        // The loss takes effect 2 s after the recycler is found dead.
        FailMission(now + 2.0f, "misns6l1.des");
        b[kLost] = true;
    }
}

void Missions_InstallMisns6() {
    Registration_SetCreate("Misns6Mission", []() -> sObject* { return new Misns6Mission; });
}
