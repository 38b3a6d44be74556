// One simulation step of 512 hover craft on the sample map, as the frame runs it: the collision
// pass, the class updates and post-updates, the object grid and the visibility pass. About half
// of the craft are driven; the camera rides with one of them. The same crowd's collision pass
// alone is measured beside it, for the ratio of the two.
#include <benchmark/benchmark.h>

#include "collision/collision.h"
#include "craft_crowd.h"
#include "simulation.h"

namespace {

constexpr int kCraft = 512;

// About half of the craft driven, the camera riding with the first; the crowd settled first.
CraftCrowd& World() {
    static CraftCrowd world({.pattern = "/tmp/gv-bench-hover-XXXXXX",
                              .count = kCraft,
                              .seed = 11,
                              .driveEvery = 2,
                              .firstIsUser = true,
                              .settleFrames = 60});
    return world;
}

void BM_HoverStep512(benchmark::State& state) {
    CraftCrowd& world = World();
    for (auto _ : state) content::Simulation_Frame();
    state.counters["craft"] = static_cast<double>(world.craft.size());
    state.counters["moving"] = Collision_MovingCount();
}
BENCHMARK(BM_HoverStep512)->Unit(benchmark::kMicrosecond);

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
