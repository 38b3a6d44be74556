// Whole frames of the base battle ("base.qmn") through the real game loop, headless, on one
// core: every object's simulation, every AI process, the strategic planner's tick, rounds in
// flight, blasts and effects, and the software driver's drawing at 640 x 480 with the command
// menu and the map panel (F12, pressed at the start). The player stands idle; the computer team
// plays by its plan (the seed of the computer team's run in tests/firstbase). The game is played
// to minute 4 once in the set-up, with nothing drawn, and the frames of minutes 4 to 5 are timed.
// Beside it, in the same run, the frame of the sample mission (the first-light frame, timed as in
// firstlight_bench). "fps" is base frames per second of this machine's time, "firstlight_fps"
// the sample mission's, "vs_firstlight" a base frame's time over a first-light frame's (goal: at
// most 3), "planner_ms" the longest planner step among the timed frames, "objects", "rounds" and
// "blasts" the live objects, rounds and explosions per timed frame. Run it on one core
// (taskset -c 0).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "ai/aistandins.h"
#include "content.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "game_frames.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "render/graphicdriver.h"

namespace {

constexpr int kSetUpFrames = 4 * 60 * 30;  // minute 4 at 30 frames per second
constexpr int kTimedFrames = 60 * 30;      // minute 4 to minute 5

using Clock = std::chrono::steady_clock;

struct Base {
    void (*plannerStep)() = nullptr;
    double plannerLongest = 0.0;
    long objects = 0, rounds = 0, blasts = 0;
};
Base g_base;

void PlannerStep() {
    if (!BenchFrames_Current().Timing()) {
        g_base.plannerStep();
        return;
    }
    const Clock::time_point start = Clock::now();
    g_base.plannerStep();
    g_base.plannerLongest = std::max(g_base.plannerLongest, std::chrono::duration<double>(Clock::now() - start).count());
}

// The set-up's frames are simulated only: nothing drawn, nothing presented.
void DrawWhenTiming() {
    Graphic_SetFramesDrawn(BenchFrames_Current().Timing());
    Graphic_SetPresents(BenchFrames_Current().Timing());
}

void Install() {
    g_base.plannerStep = Ai_StandIns().plannerStep;
    Ai_StandIns().plannerStep = PlannerStep;
    DrawWhenTiming();
}

void Restore() {
    Graphic_SetFramesDrawn(true);
    Graphic_SetPresents(true);
    Ai_StandIns().plannerStep = g_base.plannerStep;
}

void BaseFrameEnd(const BenchFrames& f) {
    DrawWhenTiming();
    if (f.frames <= f.warm || f.frames > f.warm + f.timed) return;
    g_base.objects += static_cast<long>(GameObject_List().size());
    g_base.rounds += static_cast<long>(Ordnance_LiveList().size());
    g_base.blasts += static_cast<long>(Explosion_LiveList().size());
}

void BM_FirstBaseFrame(benchmark::State& state) {
    char pattern[] = "/tmp/gv-bench-firstbase-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string error;
    if (!content::WriteWorld(dir + "/data", &error)) {
        state.SkipWithError("the sample world could not be written");
        return;
    }
    double base = 0.0, light = 0.0;
    BenchFrames played;
    for (auto _ : state) {
        g_base = Base{};
        const BenchFrameHooks hooks{Install, BaseFrameEnd, Restore};
        base = BenchFrames_Play(dir, "-nointro -SW base.qmn", "7", "30 keydown F12\n32 keyup F12\n", kSetUpFrames,
                                kTimedFrames, hooks, &played);
        light = BenchFrames_Play(dir, "-nointro -SW sample.qmn", "1", nullptr, 30, 150);
        state.SetIterationTime(base);
    }
    if (base <= 0.0 || light <= 0.0) {
        state.SkipWithError("a mission did not run its frames");
    } else {
        state.counters["fps"] = 1.0 / base;
        state.counters["firstlight_fps"] = 1.0 / light;
        state.counters["vs_firstlight"] = base / light;
        state.counters["planner_ms"] = g_base.plannerLongest * 1000.0;
        state.counters["objects"] = double(g_base.objects) / played.timed;
        state.counters["rounds"] = double(g_base.rounds) / played.timed;
        state.counters["blasts"] = double(g_base.blasts) / played.timed;
        state.counters["width"] = played.width;
        state.counters["height"] = played.height;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_FirstBaseFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
