// One simulation step of hover craft on the sample map, as the frame runs it: the collision
// pass, the class updates and post-updates, the object grid and the visibility pass. About half
// of the craft are driven; the camera rides with one of them. BM_HoverStep512 is the crowd of
// 512 on 1000 x 1000 m; BM_HoverStep/N grows the battle at the same density (the square's side
// grows with the square root of the count), with `per_craft` the step's time over the craft, to
// show whether a craft's cost stays flat. The object pool holds 512 objects, so 512 is the
// largest battle the game can hold. The crowd of 512's collision pass alone is measured beside
// it, for the ratio of the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "collision/collision.h"
#include "craft_crowd.h"
#include "simulation.h"

namespace {

std::unique_ptr<CraftCrowd> g_world;

// The crowd reaches statics of the game (the object list, the registries, the world) that its
// building and settling brought into being after this file's own statics: left to the static
// destructors it would go after them and touch what is gone. An exit handler registered once the
// crowd stands runs before any of those.
void DropWorld() { g_world.reset(); }

// About half of the craft driven, the camera riding with the first; the crowd settled first.
// One crowd at a time: asking for another count replaces it.
CraftCrowd& World(int count = 512) {
    std::unique_ptr<CraftCrowd>& world = g_world;
    static int built = 0;
    if (!world || built != count) {
        world.reset();
        world = std::make_unique<CraftCrowd>(CraftCrowdOptions{.pattern = "/tmp/gv-bench-hover-XXXXXX",
                                                               .count = count,
                                                               .seed = 11,
                                                               .driveEvery = 2,
                                                               .firstIsUser = true,
                                                               .settleFrames = 60,
                                                               .extent = 1000.0 * std::sqrt(count / 512.0)});
        built = count;
        std::atexit(DropWorld);
    }
    return *world;
}

void BM_HoverStep512(benchmark::State& state) {
    CraftCrowd& world = World();
    for (auto _ : state) content::Simulation_Frame();
    state.counters["craft"] = static_cast<double>(world.craft.size());
    state.counters["moving"] = Collision_MovingCount();
}
BENCHMARK(BM_HoverStep512)->Unit(benchmark::kMicrosecond);

void BM_HoverStep(benchmark::State& state) {
    CraftCrowd& world = World(static_cast<int>(state.range(0)));
    for (auto _ : state) content::Simulation_Frame();
    const double craft = static_cast<double>(world.craft.size());
    state.counters["craft"] = craft;
    state.counters["moving"] = Collision_MovingCount();
    // Seconds a craft per step.
    state.counters["per_craft"] =
        benchmark::Counter(craft, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HoverStep)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_HoverCollisionPass512(benchmark::State& state) {
    World();
    for (auto _ : state) Collision_ProcessFrame();
    state.counters["moving"] = Collision_MovingCount();
}
BENCHMARK(BM_HoverCollisionPass512)->Unit(benchmark::kMicrosecond);

void BM_HoverCollisionPassAllPairs512(benchmark::State& state) {
    World();
    Collision_SetBroadPhase(false);
    for (auto _ : state) Collision_ProcessFrame();
    Collision_SetBroadPhase(true);
}
BENCHMARK(BM_HoverCollisionPassAllPairs512)->Unit(benchmark::kMicrosecond);

}  // namespace
