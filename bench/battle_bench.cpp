// A pitched battle of hover tanks with their brains on, headless and undrawn (content/battle.h):
// "fight.qmn" is loaded and BM_Battle/N builds N tanks on a square of the open middle of the map,
// team 1 on its west half facing east and team 2 on its east half facing west, each sent to
// attack the tank beside it, at the density of 512 craft on 1000 x 1000 m. After 3 s of closing in
// (90 frames), 10 s of battle (300 frames of 1/30 s) are timed on this thread's processor clock.
//
// Counters: `game_s_per_s`, game seconds played per second of processor time; `per_craft_us`,
// processor microseconds a frame per craft (flat when a craft's cost does not grow with the
// battle); `alive`, the tanks left at the end; `objects_max`, the most listed objects in any frame
// (the mission's eight, the tanks, and the pilots that ejected). The pool holds 512 objects, the
// mission's own among them, so the largest battle is 448 tanks: with the mission's eight that
// leaves 56 slots for the pilots of the tanks that fall within the 13 s, and `objects_max` shows
// the room that was left; `grid_share` the share of the brains' searches that the neighbour grid
// answered. BM_Battle/504 fills the pool (504 tanks and the mission's eight): a pilot that cannot
// eject for want of a slot is lost with its craft, as in the game. Run it on one core
// (taskset -c N).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Objkr/animobj.h"
#include "ai/neighbourgrid.h"
#include "battle.h"
#include "content.h"
#include "core/debug.h"
#include "fun3d/objectpool.h"
#include "game_frames.h"
#include "platform/msgbox.h"
#include "platform/system.h"

namespace {

constexpr int kWarmFrames = 90;
constexpr int kTimedFrames = 300;

struct BattleRun {
    double cpuSeconds = 0.0;
    int alive = 0;
    int objectsMax = 0;
    int built = 0;
    double gridShare = 0.0;
    bool ok = false;
};

// One battle of count tanks, played and torn down.
BattleRun PlayBattle(int count) {
    BattleRun run;
    char pattern[] = "/tmp/gv-bench-battle-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string error;
    if (!content::WriteWorld(dir, &error)) return run;
    Plat_Init(BackendKind::Headless);
    Plat_SetMessageBoxPolicy(nullptr);
    Debug_SetOutputMode(kDebugOutNone);
    {
        content::Battle battle(dir, dir, content::BattleOptions{.count = count});
        if (battle.Ready()) {
            double start = 0.0;
            uint64_t grid0 = 0, road0 = 0, grid1 = 0, road1 = 0;
            for (int i = 0; i < kWarmFrames + kTimedFrames; ++i) {
                if (i == kWarmFrames) {
                    NeighbourGrid_Counts(&grid0, &road0);
                    start = ThreadCpuSeconds();
                }
                battle.Frame();
                run.objectsMax = std::max(run.objectsMax, static_cast<int>(GameObject_List().size()));
            }
            run.cpuSeconds = ThreadCpuSeconds() - start;
            NeighbourGrid_Counts(&grid1, &road1);
            const double searches = double(grid1 - grid0) + double(road1 - road0);
            run.gridShare = searches > 0.0 ? double(grid1 - grid0) / searches : 0.0;
            run.alive = battle.Alive();
            run.built = static_cast<int>(battle.Tanks().size());
            run.ok = true;
        }
    }
    AnimObj_Reset();
    Plat_Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run;
}

void BM_Battle(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BattleRun run;
    for (auto _ : state) {
        run = PlayBattle(count);
        if (!run.ok) {
            state.SkipWithError("the battle could not be set up");
            return;
        }
        state.SetIterationTime(run.cpuSeconds);
    }
    const double gameSeconds = kTimedFrames / 30.0;
    state.counters["craft"] = run.built;
    state.counters["game_s_per_s"] = gameSeconds / run.cpuSeconds;
    state.counters["per_craft_us"] = run.cpuSeconds / kTimedFrames / run.built * 1e6;
    state.counters["alive"] = run.alive;
    state.counters["objects_max"] = run.objectsMax;
    // The share of the brains' searches the neighbour grid answered (the rest took the full road).
    state.counters["grid_share"] = run.gridShare;
}
BENCHMARK(BM_Battle)->Arg(128)->Arg(256)->Arg(448)->Arg(504)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
