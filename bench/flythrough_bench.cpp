// Whole frames of the benchmark flythrough ("demo01.qmn") through the real game loop, headless,
// on one core: the scripted battle of the first run under the script camera, with every object's
// simulation, the AI, rounds, blasts and effects, and the software driver's drawing at
// 640 x 480. Seconds 0 to 5 of the run warm up (drawn: the camera's views are the frame) and
// seconds 5 to 15 are timed. Beside it, in the same run, the frame of the sample mission (the
// first-light frame, timed as in firstlight_bench). "fps" is flythrough frames per second of this
// machine's time, "firstlight_fps" the sample mission's, "vs_firstlight" a flythrough frame's
// time over a first-light frame's (goal: at most 2.5), "objects", "rounds" and "blasts" the live
// objects, rounds and explosions per timed frame. Run it on one core (taskset -c 0).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "content.h"
#include "fun3d/objectpool.h"
#include "game_frames.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"

namespace {

constexpr int kWarmFrames = 5 * 30;    // the first 5 s of the first run at 30 frames a second
constexpr int kTimedFrames = 10 * 30;  // seconds 5 to 15

struct Counts {
    long objects = 0, rounds = 0, blasts = 0;
};
Counts g_counts;

void FlythroughFrameEnd(const BenchFrames& f) {
    if (f.frames <= f.warm || f.frames > f.warm + f.timed) return;
    g_counts.objects += static_cast<long>(GameObject_List().size());
    g_counts.rounds += static_cast<long>(Ordnance_LiveList().size());
    g_counts.blasts += static_cast<long>(Explosion_LiveList().size());
}

void BM_FlythroughFrame(benchmark::State& state) {
    char pattern[] = "/tmp/gv-bench-flythrough-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string error;
    if (!content::WriteWorld(dir + "/data", &error)) {
        state.SkipWithError("the sample world could not be written");
        return;
    }
    double flythrough = 0.0, light = 0.0;
    BenchFrames played, lit;
    for (auto _ : state) {
        g_counts = Counts{};
        const BenchFrameHooks hooks{nullptr, FlythroughFrameEnd, nullptr};
        flythrough = BenchFrames_Play(dir, "-nointro -SW demo01.qmn", "1", nullptr, kWarmFrames, kTimedFrames, hooks,
                                      &played);
        light = BenchFrames_Play(dir, "-nointro -SW sample.qmn", "1", nullptr, 30, 150, {}, &lit);
        state.SetIterationTime(flythrough);
    }
    if (flythrough <= 0.0 || light <= 0.0) {
        state.SkipWithError("a mission did not run its frames");
    } else {
        state.counters["fps"] = 1.0 / flythrough;
        state.counters["firstlight_fps"] = 1.0 / light;
        state.counters["vs_firstlight"] = flythrough / light;
        state.counters["cpu_vs_firstlight"] = (played.cpuSeconds / played.timed) / (lit.cpuSeconds / lit.timed);
        state.counters["objects"] = double(g_counts.objects) / played.timed;
        state.counters["rounds"] = double(g_counts.rounds) / played.timed;
        state.counters["blasts"] = double(g_counts.blasts) / played.timed;
        state.counters["width"] = played.width;
        state.counters["height"] = played.height;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_FlythroughFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
