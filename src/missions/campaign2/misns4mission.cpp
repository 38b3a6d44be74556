#include "missions/campaign2/misns4mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/cockpit.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/scriptstate.h"
#include "missions/services.h"
#include "missions/scriptevents.h"

using namespace campaign;

Misns4Mission::Misns4Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misns4Mission::GetFactory() const { return Factory_Find("Misns4Mission"); }

// A fresh start: five haulers expected, each counted alive until seen dead.
void Misns4Mission::Setup() {
    i[kExpected] = 5;
    for (int k = 0; k < 5; ++k) b[kAlive1 + k] = true;
}

void Misns4Mission::AddObject(GameObject* object) {
    const uint32_t handle = object ? object->GetObjHandle() : 0;
    // A hauler past the fifth (one the user's factory makes) is no part of the convoy.
    if (handle && object->team == 1 && IsOdf(handle, "svhaul") && i[kSpawned] >= 0 && i[kSpawned] < 5) {
        h[kHauler1 + i[kSpawned]] = handle;
        ++i[kSpawned];
        Goto(handle, "escort", 1);
    }
    ScriptMission::AddObject(object);
}

void Misns4Mission::StartUp(float now) {
    f[kNextHauler] = now + 420.0f;
    f[kWakeUpTime] = now + 30.0f;
    BuildObject("avartl", 2, "spawn2");
    h[kBridgePod] = BuildObject("spcamr", 1, "camerapt");
    SetLabelSprite(h[kBridgePod], "Bridge");
    f[kEscortTime] = now + 30.0f;
    f[kGuardTime] = now + 100.0f;
    AddScrap(1, 50);
    SetPilot(1, 30);
    SetPilot(2, 30);
    RefreshObjectives({{"misns4.otf", MissionColour::White}});
    PlayVoice("misns401.wav");
    PlayVoice("misns410.wav");
    ScriptEvents_StartTimer(420, 300, 0);
    BuildObject("abtowe", 2, "tower1");
    BuildObject("abtowe", 2, "tower2");
    BuildObject("ablpow", 2, "power1");
    BuildObject("ablpow", 2, "power2");
    BuildObject("svcnst", 1, "svcnst");
    b[kStarted] = true;
}

void Misns4Mission::Haulers(float now) {
    if (!(now > f[kNextHauler])) return;
    if (!b[kConvoyStarted]) {
        PlayVoice("misns402.wav");
        ScriptEvents_StopTimer();
        ScriptEvents_HideTimer();
        b[kConvoyStarted] = true;
    }
    SetObjectiveOn(BuildObject("svhaul", 1, "spawn1"));
    f[kNextHauler] = i[kSpawned] < i[kExpected] ? now + 45.0f : kScriptNotArmed;
}

void Misns4Mission::Bridge(float now) {
    if (!b[kGuardBuilt] && now > f[kGuardTime]) {
        h[kGuard1] = BuildObject("avtank", 2, "sbridge");
        h[kGuard1 + 1] = BuildObject("avtank", 2, "sbridge");
        h[kGuard1 + 2] = BuildObject("avhraz", 2, "sbridge");
        f[kGuardTime] = kScriptNotArmed;
        b[kGuardBuilt] = true;
    }
    if (!b[kBridgeReached] && GetDistanceToPath(h[kUser], "sbridge", 0) < 200.0f) {
        for (const char* cls : {"avltnk", "avturr", "avscav", "avrecy"}) BuildObject(cls, 2, "spawn3");
        b[kBridgeReached] = true;
    }
    // Cleared only once the guard has come: a bridge reached early is not yet cleared.
    if (!b[kBridgeCleared] && b[kBridgeReached] && b[kGuardBuilt] && !IsAlive(h[kGuard1]) &&
        !IsAlive(h[kGuard1 + 1]) && !IsAlive(h[kGuard1 + 2])) {
        PlayVoice("misns405.wav");
        b[kGuardVoice] = true;
        SetAIP("misns4.aip");
        f[kRocketTime] = now + 150.0f;
        b[kBridgeCleared] = true;
    }
}

void Misns4Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);

    // 1. The wake-up fighter.
    if (now > f[kWakeUpTime]) {
        Goto(BuildObject("avfigh", 2, "spawn4"), "wakeup", 1);
        f[kWakeUpTime] = kScriptNotArmed;
    }
    // 2. The haulers.
    Haulers(now);
    // 3. The escort fighters.
    if (now > f[kEscortTime]) {
        BuildObject("avfigh", 2, "spawn4");
        BuildObject("avfigh", 2, "spawn4");
        f[kEscortTime] = kScriptNotArmed;
    }
    // 4. to 6. The bridge.
    Bridge(now);
    // 7. The warning.
    if (!b[kWarning] && GetDistanceToPath(h[kUser], "warn1", 0) < 200.0f) {
        PlayVoice("misns409.wav");
        b[kWarning] = true;
    }
    // 8. The rockets, only while the third hauler lives.
    if (!b[kRocketsSent] && IsAlive(h[kHauler1 + 2]) &&
        (now > f[kRocketTime] || GetDistanceToPath(h[kHauler1 + 2], "warn1", 0) < 200.0f)) {
        for (int k = 0; k < 4; ++k) {
            h[kRocket1 + k] = BuildObject("avrckt", 2, "counter");
            Goto(h[kRocket1 + k], "sbridge", 1);
        }
        b[kRocketsSent] = true;
    }
    // 9. The hauler watch.
    for (int k = 0; k < i[kExpected] && k < 5 && k < i[kSpawned]; ++k) {
        if (b[kAlive1 + k] && !IsAlive(h[kHauler1 + k])) {
            b[kAlive1 + k] = false;
            PlayVoice("misns403.wav");
            ++i[kLost];
            // More than a third lost (two of five): each further loss names the end again.
            if (3 * i[kLost] > i[kExpected]) FailMission(now + 15.0f, "misns4l1.des");
        }
        if (!b[kArrived1 + k] && IsAlive(h[kHauler1 + k]) && GetDistanceToPath(h[kHauler1 + k], "goal", 0) < 100.0f) {
            b[kArrived1 + k] = true;
            ++i[kArrived];
        }
    }
    // 10. The win: four of five, even when two arrive in one frame and take the count past it.
    if (!b[kWon] && i[kArrived] >= i[kExpected] - 1) {
        SucceedMission(now + 10.0f, "misns4w1.des");
        b[kWon] = true;
    }
}

void Missions_InstallMisns4() {
    Registration_SetCreate("Misns4Mission", []() -> sObject* { return new Misns4Mission; });
}
