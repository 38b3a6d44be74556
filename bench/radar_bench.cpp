// One radar update with a full relief (16384 points) and 200 blips, plus its draw into a
// 640 x 480 software screen. The counter "frame" is the share of a 60 Hz frame (16.67 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/hudelement.h"
#include "platform/clock.h"
#include "render/graphicbuffer.h"
#include "rolling_map.h"

namespace {

constexpr int kBlips = 200;

// A craft class: the radar's range is the user's craft's.
class BenchClass : public CraftClass {
public:
    BenchClass() : CraftClass("bench", 0, 0) {}
    GameObject* BuildObject(Entity*) override { return nullptr; }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

struct Scene {
    RollingMap map;  // the relief the radar reads
    BenchClass objectClass;
    std::vector<GameObject*> objects;
    GameObject* player = nullptr;
    GraphicBuffer screen{};
    RenderView& view = Camera_Current().view;  // the camera's main view

    Scene() {
        EntityAlloc_Reset();
        GameObject_PoolInit();
        GameObject_List().clear();
        Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
        View_Init(&view, &screen, 1.3962634f, 1.0f, 300.0f, 1.0f);
        // Wide enough that the relief fills to its cap.
        objectClass.radarRange = 1900.0f;
        Plat_UseVirtualClock(0);
        uint32_t s = 99;
        for (int i = 0; i <= kBlips; ++i) {
            Entity* e = Entity_New(nullptr);
            e->type = kTypeCraft;
            // The first is the player's craft, the user's object.
            if (i == 0) e->flags |= kEntityUser | 1u << kEntityTeamShift;
            GameObject* o = GameObject_New<GameObject>(e, &objectClass);
            s = s * 1103515245u + 12345u;
            const float x = kRollingMid + (i == 0 ? 0.0f : float((s >> 8) % 3000) - 1500.0f);
            s = s * 1103515245u + 12345u;
            const float z = kRollingMid + (i == 0 ? 0.0f : float((s >> 8) % 3000) - 1500.0f);
            o->SetPosition(Vector{x, 10.0f, z});
            o->pos = Vector{x, 10.0f, z};
            o->team = i % 3 == 0 ? 1 : 2;
            o->healthRatio = 0.75f;
            o->illumination = 1.0f;
            objects.push_back(o);
        }
        player = objects.front();
        Hud_Context().buffer = &screen;
        Radar_Instance().Init();
        Radar_Instance().Start();
    }
    static Scene& Get() {
        static Scene scene;
        return scene;
    }
};

void BM_RadarUpdateAndDraw(benchmark::State& state) {
    Scene& scene = Scene::Get();
    Radar& radar = Radar_Instance();
    for (auto _ : state) {
        // A second on between updates: every update refreshes.
        Plat_AdvanceVirtualClock(1000);
        radar.Update(1.0f / 60.0f);
        // The relief is worked out when it is first asked for (the sweep asks only in a view
        // that shows the radar): asked here so that every update pays for it, as a drawn one does.
        benchmark::DoNotOptimize(radar.Relief().size());
        Radar_DrawSweep();
        radar.Draw();
        benchmark::DoNotOptimize(scene.screen.pixels[0]);
    }
    state.counters["relief"] = double(radar.relief.size());
    state.counters["blips"] = double(radar.drawn.size());
    state.counters["frame"] =
        benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RadarUpdateAndDraw);

}  // namespace
