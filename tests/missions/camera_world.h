// The sample world for the script camera's tests and the scripts that use it: the scripts'
// create functions registered, the frame clock on a fixed step, and a camera stack of eight
// levels that records what the script camera asks of it (saves, restores, the frozen view and
// every placement handed to the view).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/mathlib.h"
#include "missions/demo/demomission.h"
#include "missions/instructional/inst01mission.h"
#include "missions/scriptevents.h"
#include "missions/services.h"
#include "platform/clock.h"
#include "script_world.h"

struct CameraStackRecord {
    int depth = 0;  // levels saved
    int saves = 0, restores = 0, failedRestores = 0, takes = 0;
    std::vector<Matrix> placements;
};

inline CameraStackRecord& CameraStack() {
    static CameraStackRecord record;
    return record;
}

class CameraWorldTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        OpenWorld();
        if (HasFatalFailure()) return;
        Missions_InstallInstructional();
        Missions_InstallDemo();
        CameraStack() = CameraStackRecord{};
        MissionServices& s = Mission_Services();
        s.cameraSave = [] {
            if (CameraStack().depth >= 8) return 0;
            ++CameraStack().depth, ++CameraStack().saves;
            return 1;
        };
        s.cameraRestore = [] {
            if (CameraStack().depth == 0) return ++CameraStack().failedRestores, 0;
            --CameraStack().depth, ++CameraStack().restores;
            return 1;
        };
        s.cameraHasSaved = [] { return CameraStack().depth > 0; };
        s.cameraTake = [] { ++CameraStack().takes; };
        s.cameraSetMatrix = [](const Matrix& m) { CameraStack().placements.push_back(m); };
        listener_ = ScriptEvents_Listen([this](const ScriptEvent& e) {
            if (e.kind == ScriptEventKind::Camera) cameraEvents_.push_back(e.on ? "on" : "off");
        });
    }
    void TearDown() override {
        ScriptEvents_Unlisten(listener_);
        CloseWorld();
    }

    // Ticks the clock at the step until its smoothed frame time has settled on it (a loaded
    // game's clock starts paused).
    static void SettleStep(uint32_t ms) {
        Clock_Resume();
        for (int i = 0; i < 40; ++i) Tick(ms);
    }
    static void Tick(uint32_t ms) {
        Plat_AdvanceVirtualClock(ms);
        Clock_Tick();
    }
    static const Matrix& LastPlacement() { return CameraStack().placements.back(); }

    std::vector<std::string> cameraEvents_;
    int listener_ = 0;
};
