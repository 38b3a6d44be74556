// One update of the base map's deployed recycler while it builds (its intruder check, the build
// effect and the build step) against one update of the player's driven hover tank on the same map,
// measured in the same run: the counter vs_hover_update is the recycler's time over the tank's.
// The build never ends (its time left is kept far off) and the puffs are cleared between updates,
// so every update adds its effect into a buffer with room.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "collision/collision.h"
#include "content.h"
#include "core/debug.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/particlebuffer.h"
#include "fun3d/producer.h"
#include "mission_writer.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "producers.h"
#include "simulation.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;
constexpr int kWarmUp = 30;

struct Data {
    Data() {
        char pattern[] = "/tmp/gv-bench-producer-XXXXXX";
        dir = mkdtemp(pattern);
        std::string error;
        content::WriteWorld(dir, &error);
        Plat_Init(BackendKind::Headless);
        Plat_SetMessageBoxPolicy(nullptr);
        Debug_SetOutputMode(kDebugOutNone);
    }
    ~Data() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};

// Seconds of one update of the object, over n updates (the puffs cleared before each).
double SecondsPerUpdate(GameObject* object, int n) {
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        ParticleBuffer_Clear();
        const auto start = std::chrono::steady_clock::now();
        object->Update(kDt);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total / n;
}

void BM_ProducerUpdate(benchmark::State& state) {
    static Data data;
    content::HeadlessWorld world(data.dir, data.dir);
    content::Simulation_Prepare();
    if (!SaveGame_Load("base.qmn")) {
        state.SkipWithError("base.qmn does not load");
        return;
    }
    content::Simulation_Begin();
    content::CompleteLoadedDeploys();
    Producer* recycler = nullptr;
    for (GameObject* object : GameObject_List()) {
        auto* producer = dynamic_cast<Producer*>(object);
        if (producer && producer->team == 1 && producer->State() == kProducerDeployed) recycler = producer;
    }
    auto* tank = dynamic_cast<Craft*>(GameObject_GetUser());
    if (!recycler || !recycler->job || !tank) {
        state.SkipWithError("no building recycler or no player's tank on the base map");
        return;
    }
    content::Simulation_Drive(tank, 0.8f, 0.1f);
    for (int i = 0; i < kWarmUp; ++i) content::Simulation_Frame();
    recycler->buildRemaining = 1e9f;
    if (recycler->State() != kProducerDeployed || !recycler->IsBuilding() || recycler->effectState != 2) {
        state.SkipWithError("the recycler is not deployed and building with its effect running");
        return;
    }
    const double hover = SecondsPerUpdate(tank, 2000);
    double building = 0.0;
    int64_t updates = 0;
    for (auto _ : state) {
        ParticleBuffer_Clear();
        recycler->buildRemaining = 1e9f;
        const auto start = std::chrono::steady_clock::now();
        recycler->Update(kDt);
        building += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++updates;
    }
    state.counters["hover_update_us"] = hover * 1e6;
    state.counters["producer_update_us"] = updates > 0 ? building / double(updates) * 1e6 : 0.0;
    state.counters["vs_hover_update"] = updates > 0 && hover > 0.0 ? (building / double(updates)) / hover : 0.0;
    content::Simulation_End();
    world.Reset();
    Collision_Shutdown();
}
BENCHMARK(BM_ProducerUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
