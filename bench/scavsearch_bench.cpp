// The gathering task's scrap search (LOOKING_FOR_SCRAP) on the sample map: 300 pieces the team
// has seen, of which the 20 nearest lie where no route reaches, so that one search plans to
// each of them, marks it tried and searches again until the 21st plans. The plans are the grid
// planner's own (the unit task's route from the scavenger to the piece); the unreachable pieces
// each lie in a cell walled round by buildings' footprints. Counter vs_plans: the search's time
// over the time of the same 21 plans made alone, in the same order, in this run (the goal is at
// most 1.25).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "ai/aipath.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"
#include "ai/scavprocess.h"
#include "ai/unittask.h"
#include "core/registration.h"
#include "fun3d/building.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/scavenger.h"
#include "fun3d/scrap.h"
#include "fun3d/teamrecord.h"
#include "sample_world_dir.h"
#include "terrain_writer.h"

namespace {

constexpr int kPieces = 300;
constexpr int kUnreachable = 20;

// Walls the cell under the point round with a building's footprint over each of the eight cells
// about it.
void WallIn(float x, float z) {
    const float mpc = PathGrid_MetresPerCell();
    const float cx = std::floor(x / mpc) * mpc, cz = std::floor(z / mpc) * mpc;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dz == 0) continue;
            const float x0 = cx + dx * mpc + 1.0f, z0 = cz + dz * mpc + 1.0f, x1 = x0 + mpc - 2.0f, z1 = z0 + mpc - 2.0f;
            const Vector corners[4] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
            PathGrid_SetAreaPolygon(corners, 4);
            PathGrid_MarkArea(x0, z0, x1, z1, true);
        }
}

struct SearchWorld {
    SearchWorld() {
        Terrain_LoadMap("sample.bzn", 0);
        PathPlanner_Init();
        Entities_Reset();
        GameObject_PoolInit();
        GameObject_List().clear();
        TeamRecord_CreateAll();
        GameObject_InstallClassFunctions();
        scrapClass = Scrap_MakePrototype("scrap", Signature("SCRP"), kCategoryScrap);
        scavClass = new ScavengerClass("scavenger", Signature("SCAV"), kCategoryCraft);
        const float x0 = PathGrid_XMin() * 10.0f, x1 = PathGrid_XMax() * 10.0f;
        const float z0 = PathGrid_ZMin() * 10.0f, z1 = PathGrid_ZMax() * 10.0f;
        // West of the sample map's wall; the nearest 21 pieces lie just east of it, so that the
        // straight way is blocked and each plan is a search round the wall's north end. The
        // other 279 lie farther out, anywhere on open ground.
        const float cx = static_cast<float>(content::kSampleWallX) * 10.0f - 100.0f, cz = 2000.0f;
        me = Place(scavClass, cx, cz, false);
        me->team = 1;
        std::mt19937 random(20261211u);
        std::uniform_real_distribution<float> nearX(cx + 120.0f, cx + 350.0f), nearZ(cz - 200.0f, cz + 200.0f);
        std::uniform_real_distribution<float> ux(x0 + 10.0f, x1 - 10.0f), uz(z0 + 10.0f, z1 - 10.0f);
        std::vector<std::pair<float, Vector>> placed;
        auto open = [](float x, float z) { return PathGrid_CellAllowed(x, z, 0) && !PathMap_IsImpassableAt(x, z); };
        // The walled-in pieces lie at least four cells apart, so that no wall stands on another's cell.
        auto apart = [&placed](float x, float z) {
            for (const auto& [d2, p] : placed)
                if (std::fabs(p.x - x) < 40.0f && std::fabs(p.z - z) < 40.0f) return false;
            return true;
        };
        int tries = 0;
        while (static_cast<int>(placed.size()) <= kUnreachable && ++tries < 100000) {
            const float x = std::floor(nearX(random)) + 0.5f, z = std::floor(nearZ(random)) + 0.5f;
            if (!open(x, z) || PathMap_IsPathClear(cx, cz, x, z, 1) || !apart(x, z)) continue;
            placed.push_back({(x - cx) * (x - cx) + (z - cz) * (z - cz), Vector{x, 0.0f, z}});
        }
        while (static_cast<int>(placed.size()) < kPieces && ++tries < 200000) {
            const float x = std::floor(ux(random)) + 0.5f, z = std::floor(uz(random)) + 0.5f;
            const float d2 = (x - cx) * (x - cx) + (z - cz) * (z - cz);
            if (!open(x, z) || d2 < 500.0f * 500.0f) continue;
            placed.push_back({d2, Vector{x, 0.0f, z}});
        }
        std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (int i = 0; i < kPieces; ++i) {
            const Vector& p = placed[static_cast<size_t>(i)].second;
            GameObject* piece = Place(scrapClass, p.x, p.z, true);
            piece->seen = 1u << 1;
            if (i < kUnreachable) WallIn(p.x, p.z);
            if (i <= kUnreachable) order.push_back(p);
        }
        task = new RecycleTask(me);
    }
    ~SearchWorld() {
        delete task;
        GameObject_RemoveAll();
        TeamRecord_DestroyAll();
        delete scrapClass;
        delete scavClass;
        PathSystem_Shutdown();
        Terrain_FreeAll();
    }
    GameObject* Place(GameObjectClass* cls, float x, float z, bool scrap) {
        Entity* e = Entity_New(nullptr);
        e->type = kTypeBuilding7;
        e->classData = Building_NewEntityRecord();
        e->local.posit = DVector{x, 0.0, z};
        Entities_Add(e, 0, nullptr, nullptr);
        if (scrap) return GameObject_New<Scrap>(e, cls);
        return GameObject_New<GameObject>(e, cls);
    }
    // One search; the claim it makes is taken back for the next.
    void Search() {
        task->SearchScrap();
        if (auto* piece = dynamic_cast<Scrap*>(GameObject::FromHandle(task->scrapHandle))) piece->claimMask = 0;
    }
    void PlansAlone() {
        for (const Vector& goal : order) AiPath_DeleteUnnamed(UnitTask_PlanRoute(me, goal));
    }

    std::vector<Vector> order;  // the 21 pieces the search plans to, nearest first
    GameObject* me = nullptr;
    GameObjectClass* scrapClass = nullptr;
    ScavengerClass* scavClass = nullptr;
    RecycleTask* task = nullptr;
    SampleWorldDir scratch{"/tmp/gv-bench-scav-XXXXXX"};
};

template <class F>
double SecondsOf(F pass, int runs) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void BM_ScavengerScrapSearch(benchmark::State& state) {
    SearchWorld world;
    for (auto _ : state) world.Search();
    const int runs = 50;
    // Interleaved halves, so that a change in the machine's load falls on both sides.
    double search = 0.0, plans = 0.0;
    for (int half = 0; half < 2; ++half) {
        search += SecondsOf([&world] { world.Search(); }, runs);
        plans += SecondsOf([&world] { world.PlansAlone(); }, runs);
    }
    state.counters["vs_plans"] = plans > 0.0 ? search / plans : 0.0;
    world.Search();
    // Every piece the search planned to in vain is marked tried; the last plan found its piece.
    int searched = world.task->nextState == kRecycleGotoScrap ? 1 : 0;
    for (const Scrap* piece : ScrapList()) searched += piece->tried ? 1 : 0;
    state.counters["plans"] = static_cast<double>(searched);
    state.counters["found"] = world.task->nextState == kRecycleGotoScrap ? 1.0 : 0.0;
    state.counters["pieces"] = static_cast<double>(ScrapList().size());
}
BENCHMARK(BM_ScavengerScrapSearch)->Unit(benchmark::kMillisecond);

}  // namespace
