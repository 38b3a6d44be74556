// One frame of the terrain editor's held bell raise (tool 16, 1 m) with a 63 x 63 brush on the
// sample map, its undo entries and the rebuild of the changed rectangle (grown by 2) included,
// against Terrain_RebuildRect of that same rectangle alone in the same run. Counters:
// frame_share (the edit's time over a 60 Hz frame), vs_rebuild (edit over rebuild alone) and
// rebuilt_cells.
#include <benchmark/benchmark.h>

#include <chrono>

#include "Terrain/terramap.h"
#include "sample_world_dir.h"
#include "tools/editterrain.h"

namespace {

// The rectangle the editor's last edit rebuilt.
int g_rect[4] = {0, 0, 0, 0};

struct EditWorld {
    EditWorld() { Terrain_LoadMap("sample.bzn", 0); }
    ~EditWorld() { Terrain_FreeAll(); }
    SampleWorldDir scratch{"/tmp/gv-bench-edit-XXXXXX"};
};

EditWorld& World() {
    static EditWorld world;
    return world;
}

void BM_EditTerrainBellFrame(benchmark::State& state) {
    World();
    EditTerrain& editor = EditTerrain_Instance();
    editor.SetHeightMode(true);
    editor.toolCode = kEditBellRaise;
    editor.brushWidth = editor.brushDepth = 63;
    editor.brushIncr = 1.0f;
    const int cx = (TerrainBounds.minX + TerrainBounds.maxX) / 2, cz = (TerrainBounds.minZ + TerrainBounds.maxZ) / 2;
    // The rectangle an edit rebuilds: the brush's cells grown by two.
    editor.BrushRect(cx, cz, &g_rect[0], &g_rect[1], &g_rect[2], &g_rect[3]);
    g_rect[0] -= 2, g_rect[1] -= 2, g_rect[2] += 2, g_rect[3] += 2;
    double editSeconds = 0, rebuildSeconds = 0;
    int d = 1, frames = 0;
    using Clock = std::chrono::steady_clock;
    editor.ApplyTool(cx, cz, d, true);
    for (auto _ : state) {
        // Up for a while, then down again, so the ground stays within its range.
        if (++frames % 200 == 0) {
            d = -d;
            editor.ApplyTool(cx, cz, d, true);
        }
        const auto a = Clock::now();
        editor.ApplyTool(cx, cz, d, false);
        const auto b = Clock::now();
        Terrain_RebuildRect(g_rect[0], g_rect[1], g_rect[2], g_rect[3]);  // the same rectangle alone
        const auto c = Clock::now();
        editSeconds += std::chrono::duration<double>(b - a).count();
        rebuildSeconds += std::chrono::duration<double>(c - b).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_share"] = editSeconds / n * 60.0;
    state.counters["vs_rebuild"] = rebuildSeconds > 0 ? editSeconds / rebuildSeconds : 0.0;
    editor.heightRing.Clear();
    state.counters["rebuilt_cells"] = double(g_rect[2] - g_rect[0] + 1) * (g_rect[3] - g_rect[1] + 1);
}
BENCHMARK(BM_EditTerrainBellFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
