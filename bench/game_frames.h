// Whole frames of a mission through the real game loop for the frame benchmarks: headless, the
// sample world written by the benchmark, a fixed seed, 1/30 s of game time per frame on the
// virtual clock, a warm-up and then the timed frames.
#pragma once
#include <string>

struct BenchFrames {
    int warm = 0, timed = 0;  // the frames before the timed ones, and the timed ones
    int frames = 0;           // the frames ended so far
    double seconds = 0.0;     // the timed frames' time on this machine
    double cpuSeconds = 0.0;  // the processor time this thread spent on them (without the time
                              // other processes of a loaded machine held the core)
    // This thread's page faults (minor: first touches of memory; major: read from disk) and its
    // user and system time over the timed frames.
    long minorFaults = 0, majorFaults = 0;
    double userSeconds = 0.0, systemSeconds = 0.0;
    int width = 0, height = 0;  // the screen of the last timed frame
    // The frame now running is one of the timed ones (or the warm-up's last, whose end starts the
    // clock).
    bool Timing() const { return frames >= warm && frames < warm + timed; }
};

// What a benchmark adds to the run: install runs after the start-up wiring (to put its own
// entries in front of the game's), frameEnd at the end of every frame (the count moved on, the
// clock not yet), and restore after the run (to put back what install replaced).
struct BenchFrameHooks {
    void (*install)() = nullptr;
    void (*frameEnd)(const BenchFrames& frames) = nullptr;
    void (*restore)() = nullptr;
};

// The processor time this thread has spent, in seconds.
double ThreadCpuSeconds();

// The run in progress (for hooks that act on timed frames only).
const BenchFrames& BenchFrames_Current();

// Plays the command line's mission (events: an event script, or null) and returns the seconds of
// one timed frame, 0 when the frames were not played; *out, when given, receives the run's record.
double BenchFrames_Play(const std::string& dir, const char* commandLine, const char* seed, const char* events, int warm,
                        int timed, const BenchFrameHooks& hooks = {}, BenchFrames* out = nullptr);

// The first fight's timed frames ("fight.qmn", seconds 20 to 30, the player's tank turned to the
// enemy and firing), as BM_FirstFightFrame plays them, for benchmarks that set a frame beside it.
double FirstFight_PlayFrames(const std::string& dir, BenchFrames* out = nullptr);
