// Whole frames of the first fight ("fight.qmn") through the real game loop, headless, with the
// software driver at 640 x 480: every object's simulation, the computer craft's AI, rounds in
// flight, blasts and effects, the world's drawing and the HUD, 1/30 s of game time per frame on
// the virtual clock. The player's tank is turned to meet the enemy and fires from frame 150 on;
// the timed frames are those of seconds 20 to 30, when the craft have closed in. Beside it, in
// the same run, the frame of the sample mission (the first-light frame, timed as in
// firstlight_bench). "fps" is fight frames per second of this machine's time, "firstlight_fps"
// the sample mission's, "vs_firstlight" a fight frame's time over a first-light frame's;
// "rounds" and "blasts" are the live rounds and explosions per timed frame; "minflt" and
// "sys_share" (with "firstlight_" the same for first light) the thread's minor page faults per
// timed frame and the kernel's share of its processor time. Run it on one core
// (taskset -c 0).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Terrain/terrheight.h"
#include "content.h"
#include "fun3d/gameobject.h"
#include "game_frames.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"

namespace {

struct Fight {
    bool turned = false;
    long rounds = 0, blasts = 0;
};
Fight g_fight;

// Turns the player's tank east, toward the enemy, standing where the mission put it.
void TurnToTheEnemy(GameObject* user) {
    Matrix m{};
    m.up = Vector{0.0f, 1.0f, 0.0f};
    m.front = Vector{1.0f, 0.0f, 0.0f};
    m.right = Vector{0.0f, 0.0f, -1.0f};
    const double x = user->entity->local.posit.x, z = user->entity->local.posit.z;
    m.posit = DVector{x, Terrain_GetHeight(float(x), float(z)) + 1.0f, z};
    user->SetMatrix(m);
}

void FightFrameEnd(const BenchFrames& f) {
    if (!g_fight.turned) {
        if (GameObject* user = GameObject_GetUser(); user && user->entity) {
            TurnToTheEnemy(user);
            g_fight.turned = true;
        }
    }
    if (f.frames > f.warm && f.frames <= f.warm + f.timed) {
        g_fight.rounds += static_cast<long>(Ordnance_LiveList().size());
        g_fight.blasts += static_cast<long>(Explosion_LiveList().size());
    }
}

}  // namespace

double FirstFight_PlayFrames(const std::string& dir, BenchFrames* out) {
    g_fight = Fight{};
    BenchFrameHooks hooks;
    hooks.frameEnd = FightFrameEnd;
    return BenchFrames_Play(dir, "-nointro -SW fight.qmn", "1", "150 keydown Insert\n", 600, 300, hooks, out);
}

namespace {

void BM_FirstFightFrame(benchmark::State& state) {
    char pattern[] = "/tmp/gv-bench-firstfight-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string error;
    if (!content::WriteWorld(dir + "/data", &error)) {
        state.SkipWithError("the sample world could not be written");
        return;
    }
    double fight = 0.0, light = 0.0;
    BenchFrames fought, lit;
    for (auto _ : state) {
        fight = FirstFight_PlayFrames(dir, &fought);
        light = BenchFrames_Play(dir, "-nointro -SW sample.qmn", "1", nullptr, 30, 150, {}, &lit);
        state.SetIterationTime(fight);
    }
    if (fight <= 0.0 || light <= 0.0) {
        state.SkipWithError("a mission did not run its frames");
    } else {
        state.counters["fps"] = 1.0 / fight;
        state.counters["firstlight_fps"] = 1.0 / light;
        state.counters["vs_firstlight"] = fight / light;
        state.counters["cpu_vs_firstlight"] = (fought.cpuSeconds / fought.timed) / (lit.cpuSeconds / lit.timed);
        state.counters["firstlight_cpu_fps"] = lit.timed / lit.cpuSeconds;
        // Per timed frame: page faults and system time (first touches of memory and the kernel's
        // work) beside first light's, which the processor-time ratio counts and instructions not.
        state.counters["minflt"] = double(fought.minorFaults) / fought.timed;
        state.counters["firstlight_minflt"] = double(lit.minorFaults) / lit.timed;
        state.counters["sys_share"] = fought.systemSeconds / fought.cpuSeconds;
        state.counters["firstlight_sys_share"] = lit.systemSeconds / lit.cpuSeconds;
        state.counters["rounds"] = double(g_fight.rounds) / fought.timed;
        state.counters["blasts"] = double(g_fight.blasts) / fought.timed;
        state.counters["width"] = fought.width;
        state.counters["height"] = fought.height;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_FirstFightFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
