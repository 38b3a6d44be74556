// BM_ShellMenuFrame: one idle 1/30 s frame of the real main menu, headless with the software
// surface: the animated strip's step, the redraw of what changed, the present, as the screen
// runner does it between two ticks. Beside it, in the same run, one plain present of a 640 x 480
// frame. Counters: "frame_share" is the menu frame's time as a share of the 1/30 s shell frame,
// "vs_present" its multiple of the plain present, and "idle_cpu_share" the process's CPU time
// over one second of the menu left alone on the real clock (a menu that spins would be near 1).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "content.h"
#include "conductor/app.h"
#include "conductor/game.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/paths.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/shelldriver.h"
#include "startup/startup.h"

namespace {

constexpr double kShellFrame = 1.0 / 30.0;
constexpr int kTimedFrames = 600;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct MenuTiming {
    double frame = 0.0;    // seconds per menu frame
    double present = 0.0;  // seconds per plain present
    double idleCpu = -1.0;
};
MenuTiming g_timing;

// One tick of the runner: the messages of the frame (the clip's notices, paints) handled as the
// runner handles them, up to the 1/30 s tick.
void OneMenuFrame() {
    Plat_AdvanceVirtualClock(33);
    PlatMsg msg;
    while (Plat_DialogWait(&msg)) {
        if (!Plat_IsDialogMessage(Shell_Running(Shell_RunningCount() - 1).dialog, &msg)) {
            Plat_TranslateMessage(&msg);
            Plat_DispatchMessage(&msg);
        }
    }
}

// Runs inside the main menu's first tick: times the menu, then ends the program.
void MeasureInMenu() {
    ShellDriver_Services().frame = [] {};
    for (int i = 0; i < 30; ++i) OneMenuFrame();  // the strip's clip under way
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTimedFrames; ++i) OneMenuFrame();
    g_timing.frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kTimedFrames;

    const WindowHandle window = App_Globals().mainWindow;
    std::vector<uint32_t> pixels(640 * 480);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTimedFrames; ++i) {
        pixels[size_t(i)] = uint32_t(i);
        Plat_SurfacePresent32(window, pixels.data(), 640, 480, 640);
    }
    g_timing.present = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kTimedFrames;

    // One second of the menu on the real clock, left alone.
    Plat_UseRealClock();
    const double cpu = ProcessCpuSeconds();
    start = std::chrono::steady_clock::now();
    PlatMsg msg;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        if (Plat_DialogWait(&msg)) {
            Plat_TranslateMessage(&msg);
            Plat_DispatchMessage(&msg);
        }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_timing.idleCpu = (ProcessCpuSeconds() - cpu) / wall;
    Game_SetState(10);
}

void BM_ShellMenuFrame(benchmark::State& state) {
    char pattern[] = "/tmp/gv-bench-shellmenu-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string error;
    if (!content::WriteWorld(dir + "/data", &error)) {
        state.SkipWithError("the sample world could not be written");
        return;
    }
    Plat_SetProfileDir(dir);
    Plat_SetDataRoot(dir + "/data");
    setenv("GRAVENHOLT_SEED", "1", 1);
    for (auto _ : state) {
        Plat_Init(BackendKind::Headless);
        Plat_UseVirtualClock(1000);
        Startup_InstallAll();
        g_timing = MenuTiming{};
        ShellDriver_Services().frame = MeasureInMenu;
        App_Main("-nointro");
        state.SetIterationTime(g_timing.frame);
    }
    if (g_timing.frame <= 0.0) {
        state.SkipWithError("the main menu did not run");
    } else {
        state.counters["frame_share"] = g_timing.frame / kShellFrame;
        state.counters["present_share"] = g_timing.present / kShellFrame;
        state.counters["vs_present"] = g_timing.frame / g_timing.present;
        state.counters["idle_cpu_share"] = g_timing.idleCpu;
    }
    unsetenv("GRAVENHOLT_SEED");
    Plat_UseRealClock();
    App_ReleaseResources();
    Plat_Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ShellMenuFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
