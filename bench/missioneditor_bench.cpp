// One mission-editor frame over the whole sample map at the fit scale, with the Height layer and
// the Paths layer on (twelve named paths of 24 points across the map), into a 640 x 480
// software screen. "vs_fill" is the frame's time over a plain fill of the same screen buffer
// measured in the same run; "frame_share" is the frame's time as a share of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "Terrain/terramap.h"
#include "ai/aipath.h"
#include "core/inputsinks.h"
#include "fun3d/objectpool.h"
#include "interface/hudcolors.h"
#include "interface/hudelement.h"
#include "platform/clock.h"
#include "render/graphicbuffer.h"
#include "round_timer.h"
#include "sample_world_dir.h"
#include "tools/missioneditor.h"

namespace {

constexpr int kW = 640, kH = 480;

struct EditorWorld {
    EditorWorld() {
        Plat_UseVirtualClock(0);
        GameObject_List().clear();
        Terrain_LoadMap("sample.bzn", 2);
        HudColors_Init();
        Graphic_InitBuffer(&buffer, kW, kH, nullptr, kGraphicFormat8);
        Hud_Context().buffer = &buffer;
        InputSinks_Clear();
        InputSink.zoom_factor_reset = 1;  // the fit scale, every frame
        const float x0 = TerrainBounds.minXm, z0 = TerrainBounds.minZm;
        const float w = TerrainBounds.maxXm - x0, d = TerrainBounds.maxZm - z0;
        for (int p = 0; p < 12; ++p) {
            char name[16];
            std::snprintf(name, sizeof name, "bench_%d", p);
            auto* path = new AiPath(name, 0);
            for (int i = 0; i < 24; ++i)
                path->points.push_back(Vector2D{x0 + w * float(i) / 23.0f, z0 + d * (float(p) + 0.5f) / 12.0f +
                                                                              float(i % 2) * 20.0f});
            paths.push_back(path);
        }
        editor = new MissionEditor;
        editor->Start();
        editor->layers = kLayerHeight | kLayerPaths;
    }
    ~EditorWorld() {
        delete editor;
        for (AiPath* p : paths) delete p;
        Hud_Context().buffer = nullptr;
        Graphic_FreeBuffer(&buffer);
        Terrain_FreeAll();
    }
    GraphicBuffer buffer{};
    MissionEditor* editor = nullptr;
    std::vector<AiPath*> paths;
    SampleWorldDir scratch{"/tmp/gv-bench-editor-XXXXXX"};
};

void BM_MissionEditorFrame(benchmark::State& state) {
    static EditorWorld world;
    const double fillTime = SecondsPerRound([&] {
        Graphic_Clear(&world.buffer, 7);
        benchmark::ClobberMemory();
    });
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        world.editor->Draw();
        benchmark::ClobberMemory();
    }
    const double frameTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["scale"] = world.editor->scale;
    state.counters["vs_fill"] = frameTime / fillTime;
    state.counters["frame_share"] = frameTime * 60.0;
}
BENCHMARK(BM_MissionEditorFrame)->Unit(benchmark::kMillisecond);

}  // namespace
