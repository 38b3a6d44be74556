#include "missions/demo/demomission.h"

#include <cstdio>
#include <vector>

#include "Objkr/entity.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/render.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "platform/exit.h"
#include "platform/paths.h"

namespace {

constexpr int32_t kRuns = 5;
constexpr float kRunSeconds = 55.0f;
constexpr float kViewSeconds = 7.0f;
constexpr float kBattleRange = 200.0f;  // metres from the demo craft to the first foe
constexpr float kPowerDamage = 50.0f;   // a frame, to "sbspow"
constexpr int32_t kPriority = 1;
constexpr int32_t kRemovedTeam = 3;

// The approach's views: offsets from the demo craft in centimetres, in its own frame.
constexpr int32_t kApproachViews[3][3] = {{0, 800, -1500}, {-1500, 800, 0}, {0, 800, 1500}};

}  // namespace

DemoMission::DemoMission() {
    UseArrays(flags, floats, std::span<uint32_t>(handles, 12), paths, ints);
    Reset();
}

// A fresh mission switches the camera at its first frame, from a view past the last one.
void DemoMission::Setup() {
    nextSwitch = -99999.0f;
    view = 3;
}

const FactoryReg* DemoMission::GetFactory() const { return Factory_Find("DemoMission"); }

void DemoMission::SetUpRun() {
    const float now = Clock_GetTime();
    runStart = now;
    if (!benchmarkStarted) {
        benchmarkStarted = true;
        // From the clock's whole milliseconds: the game time in seconds drifts by a millisecond
        // or so over the five runs.
        benchmarkStart = float(Clock_GetTimeMs() * 0.001);
        startFrames = frameCount;
        CameraReady();
    }
    ScriptStub_FalseA();
    demo = BuildObject("avdemo", 1, "spawn_point");
    Goto(demo, "go_path", kPriority);
    foe = BuildObject("svhraz", 2, "foe1");
    lightTank1 = BuildObject("svltnk", 2, "foe2");
    lightTank2 = BuildObject("svltnk", 2, "foe2");
    rocketTank = BuildObject("svrckt", 2, "foe2");
    friendly = BuildObject("avhraz", 1, "friend1");
    artillery = BuildObject("avartl", 1, "art1");
    command = BuildObject("sbcomm", 2, "build1");
    powerStation = BuildObject("sbspow", 2, "build2");
    hangar = BuildObject("sbhang", 2, "build3");
    handles[12] = BuildObject("sblpow", 2, "build4");
    handles[13] = BuildObject("sbhqcp", 2, "build5");
    handles[14] = BuildObject("sbwpow", 2, "build6");
    handles[15] = BuildObject("sbwpow", 2, "build7");
    handles[16] = BuildObject("sbwpow", 2, "build8");
    for (uint32_t unit : {foe, lightTank1, lightTank2, rocketTank}) GotoObject(unit, command, kPriority);
    Follow(friendly, demo, kPriority);
    runSetUp = true;
    phaseOne = true;
}

void DemoMission::PhaseOne() {
    const float now = Clock_GetTime();
    if (now > nextSwitch) {
        nextSwitch = now + kViewSeconds;
        if (++view > 2) view = 0;
    }
    const int32_t* offset = kApproachViews[view];
    CameraObject(demo, offset[0], offset[1], offset[2], demo);
    if (GetDistance(foe, demo) < kBattleRange) {
        phaseOne = false;
        phaseTwo = true;
        Attack(artillery, foe, kPriority);
    }
}

void DemoMission::PhaseTwo() {
    const float now = Clock_GetTime();
    if (IsAlive(powerStation)) Damage(powerStation, kPowerDamage);
    if (now > nextSwitch) {
        nextSwitch = now + kViewSeconds;
        if (++view > 1) view = 0;
    }
    if (view == 0) {
        CameraPathObject("camera1", 1000, 0, demo);
    } else {
        const uint32_t target = IsAlive(foe) ? foe : lightTank1;
        CameraObject(demo, -600, 400, 0, target);
    }
}

void DemoMission::EndRun() {
    ++runCount;
    if (runCount < kRuns) {
        // Collected by handle first: tearing an object down changes the list being walked, and
        // may take other objects with it.
        GameObject* user = GameObject_GetUser();
        std::vector<uint32_t> cleared;
        for (GameObject* object : GameObject_List()) {
            if (object == user || object->GetTeam() == kRemovedTeam) continue;
            // Torn down already, its entity held a while longer by another: releasing it again
            // would free a record twice.
            if (!object->entity || object->entity->state == kEntityReleased) continue;
            const int32_t category = object->objClass ? object->objClass->category : kCategoryBase;
            if (category >= 5 && category <= 8) continue;
            cleared.push_back(object->GetObjHandle());
        }
        for (uint32_t handle : cleared)
            if (GameObject* object = GameObject::FromHandleRaw(handle)) object->ChangeTeam(kRemovedTeam);
        for (uint32_t handle : cleared)
            if (GameObject* object = GameObject::FromHandleRaw(handle))
                if (object->entity && object->entity->state != kEntityReleased) object->TearDown();
        runSetUp = false;
        phaseOne = false;
        phaseTwo = false;
        return;
    }
    if (!reportWritten) WriteReport();
}

void DemoMission::WriteReport() {
    reportWritten = true;
    const double seconds = Clock_GetTimeMs() * 0.001 - double(benchmarkStart);
    // The frames after the one that started the clock, over the seconds since.
    const int32_t frames = frameCount - startFrames;
    Plat_CreateDirectories(Plat_ProfilePath("addon"));
    if (FILE* report = Plat_OpenFile(Plat_ProfilePath(kBenchmarkReport), "w")) {
        std::fprintf(report, "Gravenholt Benchmark Test \n\n");
        std::fprintf(report, "Total time : %f \n", seconds);
        std::fprintf(report, "Average frame rate : %f \n\n", seconds > 0.0 ? frames / seconds : 0.0);
        std::fclose(report);
    } else {
        Debug_Trace("The benchmark report %s could not be written\n", kBenchmarkReport);
    }
    Seam_Render().saveGraphicOptions(true);
    App_CloseDisplay();
    Plat_Exit(kBenchmarkExitCode);
}

void DemoMission::Step() {
    ++frameCount;
    if (!runSetUp) SetUpRun();
    if (phaseOne) PhaseOne();
    else if (phaseTwo) PhaseTwo();
    if (!IsAlive(demo) || Clock_GetTime() - runStart >= kRunSeconds) EndRun();
}

void Missions_InstallDemo() {
    Registration_SetCreate("DemoMission", []() -> sObject* { return new DemoMission; });
}
