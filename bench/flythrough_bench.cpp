// Whole frames of the benchmark flythrough ("demo01.qmn") through the real game loop, headless,
// on one core: the scripted battle of the first run under the script camera, with every object's
// simulation, the AI, rounds, blasts and effects, and the software driver's drawing at
// 640 x 480. Seconds 0 to 5 of the run warm up (drawn: the camera's views are the frame) and
// seconds 5 to 15 are timed. Beside it, in the same run, the frame of the sample mission (the
// first-light frame, timed as in firstlight_bench). "fps" is flythrough frames per second of this
// machine's time, "firstlight_fps" the sample mission's, "vs_firstlight" a flythrough frame's
// time over a first-light frame's (goal: at most 2.5), "objects", "rounds" and "blasts" the live
// objects, rounds and explosions per timed frame. Run it on one core (taskset -c 0).
//
// Each iteration plays both missions in a child process forked for it: a mission played in this
// process leaves state behind (the second flythrough in one process took other decisions from
// its 7th second on and fought another battle), so every repetition starts from the same state
// and times the same frames.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <type_traits>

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

// What a child sends back: plain values only.
struct Results {
    double flythrough = 0.0, light = 0.0;
    BenchFrames played, lit;
    Counts counts;
};
static_assert(std::is_trivially_copyable_v<Results>);

// Plays the flythrough and the first-light frames in a forked child and reads its results back
// through a pipe; false when the child could not be started or sent nothing whole.
bool PlayInChild(const std::string& dir, Results* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        Results r;
        g_counts = Counts{};
        const BenchFrameHooks hooks{nullptr, FlythroughFrameEnd, nullptr};
        r.flythrough = BenchFrames_Play(dir, "-nointro -SW demo01.qmn", "1", nullptr, kWarmFrames, kTimedFrames,
                                        hooks, &r.played);
        r.light = BenchFrames_Play(dir, "-nointro -SW sample.qmn", "1", nullptr, 30, 150, {}, &r.lit);
        r.counts = g_counts;
        const char* p = reinterpret_cast<const char*>(&r);
        size_t left = sizeof r;
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) _exit(1);
            p += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    Results r;
    char* p = reinterpret_cast<char*>(&r);
    size_t got = 0;
    while (got < sizeof r) {
        const ssize_t n = read(fds[0], p + got, sizeof r - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof r || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    *out = r;
    return true;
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
        Results r;
        if (!PlayInChild(dir, &r)) {
            state.SkipWithError("the child playing the missions failed");
            break;
        }
        flythrough = r.flythrough;
        light = r.light;
        played = r.played;
        lit = r.lit;
        g_counts = r.counts;
        state.SetIterationTime(flythrough > 0.0 ? flythrough : 1e-9);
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
