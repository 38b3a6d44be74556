// One map panel draw with a full object pool (512 live objects) on the category page with its links, into a 640 x 480
// software screen. The reference, timed in the same run over the same objects, is one radar
// update and draw, the element the map takes the place of: "vs_radar" is the map's time over the
// radar's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/factory.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/gamekeys.h"
#include "interface/hudcolors.h"
#include "interface/hudelement.h"
#include "interface/mappanel.h"
#include "platform/clock.h"
#include "render/graphicbuffer.h"
#include "rolling_map.h"

namespace {

// The object pool holds 512 objects: the player and 511 more, the most a map can show.
constexpr int kObjects = kObjectPoolSize - 1;

// A craft class: the radar's range is the user's craft's.
class BenchClass : public CraftClass {
public:
    BenchClass() : CraftClass("bench", 0, 0) {}
    GameObject* BuildObject(Entity*) override { return nullptr; }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

// A unit's own brain: the menu ties only units that have one to its rows.
class BenchBrain : public sObject {
public:
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }
};

struct MapScene {
    RollingMap map;  // the relief the radar reads
    BenchClass objectClass;
    std::vector<GameObject*> objects;
    GameObject* player = nullptr;
    GraphicBuffer screen{};
    RenderView& view = Camera_Current().view;  // the camera's main view

    MapScene() {
        EntityAlloc_Reset();
        GameObject_PoolInit();
        GameObject_List().clear();
        TeamRecord_CreateAll();
        HudColors_Init();
        Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
        View_Init(&view, &screen, 1.3962634f, 1.0f, 5000.0f, 1.0f);
        objectClass.category = kCategoryCraft;
        objectClass.radarRange = 1900.0f;
        // The command view at game time 100 s.
        Camera_Current().viewKind = 3;
        Plat_UseVirtualClock(0);
        Clock_Init();
        Clock_RestorePaused(100.0f);
        Clock_Resume();
        uint32_t s = 99;
        for (int i = 0; i <= kObjects; ++i) {
            Entity* e = Entity_New(nullptr);
            e->type = kTypeCraft;
            e->local = Matrix{};
            e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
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
            o->teamSlot = o->team == 1 ? 5 + i % 10 : -1;
            o->healthRatio = 0.75f;
            o->illumination = 1.0f;
            if (i != 0 && o->team == 1) o->SetAiProcess(new BenchBrain);
            objects.push_back(o);
        }
        player = objects.front();
        // The radar key pressed so that the map shows in the radar's place.
        GameKey_Dispatch(kGameKeyRadarToggle);
        Hud_Context().buffer = &screen;
        Radar_Instance().Init();
        Radar_Instance().Start();
        MapPanel_Instance().Start();
        CommandCursor_Instance().centre = Vector{kRollingMid, 0, kRollingMid};
        View_SetCameraMatrix(&view, CommandCursor_GetCameraMatrix());
        CommandMenu& menu = CommandMenu_Instance();
        menu.state = kMenuCategory;
        menu.openPage = 0;
        menu.highlight = 2;
        for (int i = 3; i < 60; i += 6) menu.AddToSelection(objects[size_t(i)]);
    }
    static MapScene& Get() {
        static MapScene scene;
        return scene;
    }
};

void BM_MapPanelDraw(benchmark::State& state) {
    MapScene& scene = MapScene::Get();
    MapPanel& map = MapPanel_Instance();
    Radar& radar = Radar_Instance();
    using Clock = std::chrono::steady_clock;
    Clock::duration mapTime{}, radarTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        map.Draw();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(scene.screen.pixels[0]);
        state.PauseTiming();
        // A second on between updates: every update refreshes.
        Plat_AdvanceVirtualClock(1000);
        const auto r0 = Clock::now();
        radar.Update(1.0f / 60.0f);
        Radar_DrawSweep();
        radar.Draw();
        const auto r1 = Clock::now();
        benchmark::DoNotOptimize(scene.screen.pixels[0]);
        state.ResumeTiming();
        mapTime += t1 - t0;
        radarTime += r1 - r0;
    }
    state.counters["objects"] = double(scene.objects.size());
    state.counters["vs_radar"] = radarTime.count() > 0 ? double(mapTime.count()) / double(radarTime.count()) : 0.0;
}
BENCHMARK(BM_MapPanelDraw);

}  // namespace
