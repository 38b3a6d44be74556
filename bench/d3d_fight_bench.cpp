// Whole frames of the first fight ("fight.qmn") in a window through the real game loop, once with
// the hardware driver (-D3D, OpenGL on the display) and once with the software driver (-SW), in
// the same run: every object's simulation, the AI, the world's drawing, the HUD and the present,
// 1/30 s of game time per frame on the virtual clock, the player's tank turned to meet the enemy.
// The timed frames are 150 after 150 of warm-up, presented without waiting for the vertical
// retrace. Counters: "hardware_fps", "software_fps" and "vs_software" (the hardware rate over the
// software rate); "width" and "height" of the frames. Without a display it skips:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/gv_bench --benchmark_filter=BM_HardwareFightFrame
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Terrain/terrheight.h"
#include "content.h"
#include "conductor/app.h"
#include "conductor/game.h"
#include "fun3d/gameobject.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/graphicdriver.h"
#include "startup/startup.h"

namespace {

constexpr int kWarmFrames = 150;
constexpr int kTimedFrames = 150;

struct Timing {
    FrameObserver kept;  // the observer in place before the timing
    bool turned = false;
    int frames = 0;
    std::chrono::steady_clock::time_point start;
    double seconds = 0.0;
    int width = 0, height = 0;
};
Timing g_timing;

void TurnToTheEnemy(GameObject* user) {
    Matrix m{};
    m.up = Vector{0.0f, 1.0f, 0.0f};
    m.front = Vector{1.0f, 0.0f, 0.0f};
    m.right = Vector{0.0f, 0.0f, -1.0f};
    const double x = user->entity->local.posit.x, z = user->entity->local.posit.z;
    m.posit = DVector{x, Terrain_GetHeight(float(x), float(z)) + 1.0f, z};
    user->SetMatrix(m);
}

// Called once a frame (after the frame was drawn and presented): counts, times, and closes the
// window once the timed frames are done.
void FrameEnd() {
    Timing& t = g_timing;
    if (!t.turned) {
        if (GameObject* user = GameObject_GetUser(); user && user->entity) {
            TurnToTheEnemy(user);
            t.turned = true;
        }
    }
    ++t.frames;
    if (t.frames == kWarmFrames) t.start = std::chrono::steady_clock::now();
    if (t.frames == kWarmFrames + kTimedFrames) {
        t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t.start).count();
        t.width = g_graphicDriver.screen.width;
        t.height = g_graphicDriver.screen.height;
        Plat_PostMessage(g_graphicDriver.window, WM_CLOSE, 0, 0);
    }
    Plat_AdvanceVirtualClock(33);
}

// Plays the fight in a window with the driver's switch; the seconds of one timed frame (0 when
// the frames were not played).
double PlayFight(const std::string& dir, const char* driverSwitch) {
    Plat_SetProfileDir(dir);
    Plat_SetDataRoot(dir + "/data");
    setenv("GRAVENHOLT_SEED", "1", 1);
    if (!Plat_Init(BackendKind::Sdl)) return 0.0;
    Plat_UseVirtualClock(1000);
    Startup_InstallAll();
    g_timing = Timing{};
    FrameObserver observer;
    observer.frameEnd = FrameEnd;
    g_timing.kept = Game_SetFrameObserver(observer);
    const std::string commandLine = std::string("-nointro -win ") + driverSwitch + " fight.qmn";
    App_Main(commandLine.c_str());
    Game_SetFrameObserver(g_timing.kept);
    unsetenv("GRAVENHOLT_SEED");
    Plat_UseRealClock();
    App_ReleaseResources();
    Plat_Shutdown();
    if (g_timing.seconds <= 0.0 || g_timing.width <= 0) return 0.0;
    return g_timing.seconds / kTimedFrames;
}

void BM_HardwareFightFrame(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    char pattern[] = "/tmp/gv-bench-d3dfight-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string error;
    if (!content::WriteWorld(dir + "/data", &error)) {
        state.SkipWithError("the sample world could not be written");
        return;
    }
    // Frames go out as soon as they are drawn: the retrace would cap both drivers alike.
    if (FILE* cfg = std::fopen((dir + "/render.cfg").c_str(), "w")) {
        std::fputs("[D3D]\nVsync=0\n", cfg);
        std::fclose(cfg);
    }
    double hardware = 0.0, software = 0.0;
    int width = 0, height = 0;
    for (auto _ : state) {
        hardware = PlayFight(dir, "-D3D");
        width = g_timing.width, height = g_timing.height;
        software = PlayFight(dir, "-SW");
        state.SetIterationTime(hardware);
    }
    if (hardware <= 0.0 || software <= 0.0) {
        state.SkipWithError("a driver did not play its frames");
    } else {
        state.counters["hardware_fps"] = 1.0 / hardware;
        state.counters["software_fps"] = 1.0 / software;
        state.counters["vs_software"] = software / hardware;
        state.counters["width"] = width;
        state.counters["height"] = height;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_HardwareFightFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
