#include "game_frames.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <time.h>

#include <chrono>

// Under callgrind the counts cover the timed frames only: zeroed when they start, dumped when
// they end (one part for each run; `callgrind_annotate` reads each part on its own). Started with
// `--instr-atstart=no`, callgrind also leaves the rest uninstrumented and runs it several times
// faster (its simulated caches then start the timed frames cold). Outside valgrind the requests
// do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define GV_TIMED_FRAMES_START()        \
    do {                                \
        CALLGRIND_START_INSTRUMENTATION; \
        CALLGRIND_ZERO_STATS;           \
    } while (0)
#define GV_TIMED_FRAMES_END()                     \
    do {                                          \
        CALLGRIND_DUMP_STATS_AT("timed frames");  \
        CALLGRIND_STOP_INSTRUMENTATION;           \
    } while (0)
#else
#define GV_TIMED_FRAMES_START() ((void)0)
#define GV_TIMED_FRAMES_END() ((void)0)
#endif

#include "conductor/app.h"
#include "conductor/game.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "render/graphicdriver.h"
#include "startup/startup.h"

namespace {

struct Run {
    BenchFrames frames;
    BenchFrameHooks hooks;
    FrameObserver kept;  // the observer in place before the timing
    std::chrono::steady_clock::time_point start;
    double cpuStart = 0.0;
    rusage usageStart{};
};
Run g_run;

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// With GV_BENCH_PHASES set, the timed frames' start and end on the monotonic clock go to the
// standard error, so a profile recorded with `perf record -k CLOCK_MONOTONIC` can be cut to them
// (`perf report --time START,END`).
void PrintPhase(const char* what) {
    if (!getenv("GV_BENCH_PHASES")) return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    fprintf(stderr, "timed frames %s %ld.%06ld\n", what, long(t.tv_sec), long(t.tv_nsec / 1000));
}

// The conductor's frame end: a stepped frame's last step.
void FrameEnd() {
    BenchFrames& f = g_run.frames;
    ++f.frames;
    if (g_run.hooks.frameEnd) g_run.hooks.frameEnd(f);
    if (f.frames == f.warm) {
        g_run.start = std::chrono::steady_clock::now();
        g_run.cpuStart = ThreadCpuSeconds();
        getrusage(RUSAGE_THREAD, &g_run.usageStart);
        PrintPhase("start");
        GV_TIMED_FRAMES_START();
    }
    if (f.frames == f.warm + f.timed) {
        GV_TIMED_FRAMES_END();
        PrintPhase("end");
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_run.start).count();
        f.cpuSeconds = ThreadCpuSeconds() - g_run.cpuStart;
        rusage end{};
        getrusage(RUSAGE_THREAD, &end);
        const rusage& s = g_run.usageStart;
        f.minorFaults = end.ru_minflt - s.ru_minflt;
        f.majorFaults = end.ru_majflt - s.ru_majflt;
        f.userSeconds = Seconds(end.ru_utime) - Seconds(s.ru_utime);
        f.systemSeconds = Seconds(end.ru_stime) - Seconds(s.ru_stime);
        f.width = g_graphicDriver.screen.width;
        f.height = g_graphicDriver.screen.height;
    }
    Plat_AdvanceVirtualClock(33);
}

}  // namespace

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

const BenchFrames& BenchFrames_Current() { return g_run.frames; }

double BenchFrames_Play(const std::string& dir, const char* commandLine, const char* seed, const char* events, int warm,
                        int timed, const BenchFrameHooks& hooks, BenchFrames* out) {
    Plat_SetProfileDir(dir);
    Plat_SetDataRoot(dir + "/data");
    const std::string frames = std::to_string(warm + timed + 2);
    setenv("GRAVENHOLT_HEADLESS_FRAMES", frames.c_str(), 1);
    setenv("GRAVENHOLT_SEED", seed, 1);
    Plat_Init(BackendKind::Headless);
    Plat_UseVirtualClock(1000);
    std::string error;
    if (events && !Plat_ParseEventScript(events, &error)) return 0.0;
    Startup_InstallAll();
    g_run = Run{};
    g_run.frames.warm = warm;
    g_run.frames.timed = timed;
    g_run.hooks = hooks;
    FrameObserver observer;
    observer.frameEnd = FrameEnd;
    g_run.kept = Game_SetFrameObserver(observer);
    if (hooks.install) hooks.install();
    App_Main(commandLine);
    if (hooks.restore) hooks.restore();
    Game_SetFrameObserver(g_run.kept);
    unsetenv("GRAVENHOLT_HEADLESS_FRAMES");
    unsetenv("GRAVENHOLT_SEED");
    Plat_UseRealClock();
    App_ReleaseResources();
    Plat_Shutdown();
    if (out) *out = g_run.frames;
    if (g_run.frames.seconds <= 0.0 || g_run.frames.width <= 0) return 0.0;
    return g_run.frames.seconds / timed;
}
