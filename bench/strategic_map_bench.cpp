// The strategic map step of a computer team on a 64 x 64 cell grid: 2000 units of four teams and
// 200 producers at seeded places, three relaxation cycles. Beside it, measured in the same run, a
// textbook computation of the same cell values: objects binned into cells by direct index, each
// relaxation cycle a plain 8-neighbour stencil, the two distance fields by multi-source
// breadth-first search. The results are compared once and must be equal.
//
// BM_StrategicMap counters: cells_per_s (cells of the map step a second) and vs_reference (map
// step time over reference time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "Schedule/aip.h"
#include "Schedule/aiteam.h"
#include "Schedule/grassfire.h"
#include "Schedule/stratmap.h"

namespace {

// Each cell spans 8 position units: kUnitsPerSide = 64 * 8 = 512, so places fall in 0..511 and x /
// 8 gives a column in 0..63.
constexpr int kSide = 64;  // cells
constexpr int kCells = kSide * kSide;
constexpr int kUnitsPerSide = kSide * 8;
// The team whose map is built: its units and buildings scout and count as own, and the others
// count as enemy unless they appear as this team.
constexpr int kTeam = 2;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

MapInputs Inputs() {
    MapInputs in;
    // A fixed seed gives the same 2000 units and 200 buildings on every call, so the map step and
    // the reference always see identical input.
    std::mt19937 random(6105u);
    auto place = [&](int32_t* x, int32_t* z) {
        *x = static_cast<int32_t>(random() % kUnitsPerSide);
        *z = static_cast<int32_t>(random() % kUnitsPerSide);
    };
    for (int i = 0; i < 2000; ++i) {
        MapUnitInput u;
        u.team = 1 + static_cast<int32_t>(random() % 4);
        u.perceivedTeam = random() % 10 == 0 ? kTeam : u.team;  // a few disguised
        place(&u.x, &u.z);
        u.sight = static_cast<int32_t>(random() % 12);
        u.strength = 1 + static_cast<int32_t>(random() % 50);
        // Kinds are only 2 or 3, never 0, so every counted enemy unit adds its strength to the
        // ground sum in Compute.
        u.kind = random() % 8 == 0 ? 2 : 3;
        u.handle = static_cast<uint32_t>(i + 1);
        in.units.push_back(u);
    }
    for (int i = 0; i < 200; ++i) {
        MapBuildingInput b;
        b.team = 1 + static_cast<int32_t>(random() % 4);
        b.perceivedTeam = b.team;
        place(&b.x, &b.z);
        b.sight = static_cast<int32_t>(random() % 8);
        b.buildingIndex = static_cast<int32_t>(random() % 6);
        in.buildings.push_back(b);
    }
    return in;
}

AIP Plan() {
    AIP p;
    p.groundUnitThreat = 10;
    p.relaxationCycles = 3;
    p.relaxationCoefficient = 0.5f;
    // Slot i gets 1 + 0.5 * (i % 6), so building indices 0..5 weigh 1.0 up to 3.5; every weight is
    // positive, so any own building makes its cell a base seed in Compute.
    for (int i = 0; i < kAipBuildingSlots; ++i) p.buildingMultipliers[i] = 1.0f + 0.5f * static_cast<float>(i % 6);
    return p;
}

struct Reference {
    // Buffers reused from run to run; scouted is set once by the caller and never cleared by
    // Compute, so it accumulates over every call.
    std::vector<int32_t> scouted, own, enemy, ground, threat, work, baseDistance, exploreDistance, queue;
    std::vector<float> ownBuilding, enemyBuilding;
};

void Scout(Reference& r, int32_t x, int32_t z, int32_t radius) {
    // Marks the square of cells within radius units of the point, clamped to the grid; for
    // example, z = 100 and radius 11 give rows 89/8 = 11 to 111/8 = 13.
    const int32_t r0 = std::max(0, (z - radius) / 8), r1 = std::min(kSide - 1, (z + radius) / 8);
    const int32_t c0 = std::max(0, (x - radius) / 8), c1 = std::min(kSide - 1, (x + radius) / 8);
    for (int32_t row = r0; row <= r1; ++row)
        for (int32_t col = c0; col <= c1; ++col) r.scouted[static_cast<size_t>(row * kSide + col)] = 1;
}

// Chessboard distances from every seed by a queue; every cell at kSide without a seed.
void Distances(Reference& r, const std::vector<uint8_t>& seed, std::vector<int32_t>& dist) {
    dist.assign(kCells, -1);
    r.queue.clear();
    for (int i = 0; i < kCells; ++i)
        if (seed[static_cast<size_t>(i)]) {
            dist[static_cast<size_t>(i)] = 0;
            r.queue.push_back(i);
        }
    // With no seed at all (no own building, or nothing scouted), every cell gets kSide, one past
    // the largest reachable distance of 63.
    if (r.queue.empty()) {
        std::fill(dist.begin(), dist.end(), kSide);
        return;
    }
    // Breadth-first over the growing queue: a cell is written only while it is still -1, so it
    // keeps its first and smallest distance; eight neighbours at cost 1 give the chessboard
    // distance.
    for (size_t head = 0; head < r.queue.size(); ++head) {
        const int cell = r.queue[head], row = cell / kSide, col = cell % kSide;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int nr = row + dr, nc = col + dc;
                if (nr < 0 || nc < 0 || nr >= kSide || nc >= kSide) continue;
                int32_t& d = dist[static_cast<size_t>(nr * kSide + nc)];
                if (d >= 0) continue;
                d = dist[static_cast<size_t>(cell)] + 1;
                r.queue.push_back(nr * kSide + nc);
            }
    }
}

// The same cell values the map step computes, from the scouted cells already known.
void Compute(Reference& r, const MapInputs& in, const AIP& plan) {
    // The per-cell sums restart at zero on each call but scouted does not, so an enemy unit counts
    // if its cell was seen by an earlier own unit in this loop or in any earlier call.
    for (auto* v : {&r.own, &r.enemy, &r.ground, &r.threat}) v->assign(kCells, 0);
    r.ownBuilding.assign(kCells, 0.0f);
    r.enemyBuilding.assign(kCells, 0.0f);
    auto index = [](int32_t x, int32_t z) { return static_cast<size_t>((z / 8) * kSide + x / 8); };
    for (const MapUnitInput& u : in.units) {
        const size_t i = index(u.x, u.z);
        if (u.team == kTeam) {
            Scout(r, u.x, u.z, u.sight);
            ++r.own[i];
        } else if (u.perceivedTeam != kTeam && r.scouted[i]) {
            ++r.enemy[i];
            if (u.kind != 0) r.ground[i] += u.strength;
        }
    }
    for (const MapBuildingInput& b : in.buildings) {
        const size_t i = index(b.x, b.z);
        const float w = plan.buildingMultipliers[b.buildingIndex];
        if (b.team == kTeam) {
            Scout(r, b.x, b.z, b.sight);
            r.ownBuilding[i] += w;
        } else if (b.perceivedTeam != kTeam) {
            r.enemyBuilding[i] += w;
        }
    }
    for (int i = 0; i < kCells; ++i) r.threat[static_cast<size_t>(i)] = plan.groundUnitThreat * r.enemy[static_cast<size_t>(i)];
    // Each cycle reads only the previous cycle's threat and writes into work, then swaps, so a
    // cell's new value never feeds its neighbours within the same cycle.
    for (int cycle = 0; cycle < plan.relaxationCycles; ++cycle) {
        r.work = r.threat;
        for (int row = 0; row < kSide; ++row)
            for (int col = 0; col < kSide; ++col) {
                int32_t sum = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int nr = row + dr, nc = col + dc;
                        if ((dr == 0 && dc == 0) || nr < 0 || nc < 0 || nr >= kSide || nc >= kSide) continue;
                        // Diagonal terms are divided by 1.41, and each term truncates to an
                        // integer: a neighbour threat of 10 with coefficient 0.5 adds 5
                        // orthogonally and int(3.55) = 3 diagonally.
                        const double d = dr != 0 && dc != 0 ? 1.41 : 1.0;
                        sum += static_cast<int32_t>(r.threat[static_cast<size_t>(nr * kSide + nc)] *
                                                    static_cast<double>(plan.relaxationCoefficient) / d);
                    }
                r.work[static_cast<size_t>(row * kSide + col)] += sum;
            }
        r.threat.swap(r.work);
    }
    std::vector<uint8_t> base(kCells), seen(kCells);
    for (int i = 0; i < kCells; ++i) {
        base[static_cast<size_t>(i)] = r.ownBuilding[static_cast<size_t>(i)] > 0.0f;
        seen[static_cast<size_t>(i)] = r.scouted[static_cast<size_t>(i)] != 0;
    }
    Distances(r, base, r.baseDistance);
    Distances(r, seen, r.exploreDistance);
}

bool Equal(const AI_Team& team, const Reference& r) {
    const TeamGrid& g = *team.grid;
    for (int i = 0; i < kCells; ++i) {
        const MapCell* c = g.cells[static_cast<size_t>(i)];
        const size_t k = static_cast<size_t>(i);
        // Every field is compared exactly, floats included, and the first differing cell returns
        // false.
        if (c->ownUnits != r.own[k] || c->enemyUnits != r.enemy[k] || c->groundStrength != r.ground[k] ||
            c->threat != r.threat[k] || c->ownBuilding != r.ownBuilding[k] || c->enemyBuilding != r.enemyBuilding[k] ||
            g.scouted[k] != r.scouted[k] || g.baseDistance[k] != r.baseDistance[k] || g.exploreDistance[k] != r.exploreDistance[k])
            return false;
    }
    return true;
}

void BM_StrategicMap(benchmark::State& state) {
    const MapInputs in = Inputs();
    AIP plan = Plan();
    AI_Team team;
    team.teamId = kTeam;
    team.gridRows = team.gridColumns = kSide;
    team.aip = &plan;
    // The grid and the grassfire state are set up once outside the timed loop and released after
    // it.
    StratMap_CreateGrid(&team);
    Grassfire_Init(kSide, kSide);
    Reference ref;
    ref.scouted.assign(kCells, 0);
    // One untimed call of each side, then a single comparison; this also fills ref.scouted before
    // timing starts.
    StratMap_Compute(&team, in);
    Compute(ref, in, plan);
    const bool same = Equal(team, ref);
    if (!same) state.SkipWithError("the map step and the reference differ");
    double step = 0.0, reference = 0.0;
    int64_t runs = 0;
    for (auto _ : state) {
        // On a mismatch the loop ends at once, runs stays 0, and both counters come out 0.
        if (!same) break;
        const auto a = std::chrono::steady_clock::now();
        // Each run times the map step and the reference back to back on the same input and sums
        // them separately; DoNotOptimize keeps each result in use.
        StratMap_Compute(&team, in);
        benchmark::DoNotOptimize(team.highestThreat);
        const auto b = std::chrono::steady_clock::now();
        Compute(ref, in, plan);
        benchmark::DoNotOptimize(ref.threat.data());
        const auto c = std::chrono::steady_clock::now();
        step += Seconds(a, b);
        reference += Seconds(b, c);
        ++runs;
    }
    StratMap_DeleteGrid(&team);
    Grassfire_Close();
    // For example, 100 runs taking 0.01 s in total give 100 * 4096 / 0.01 = 40,960,000 cells a
    // second; a vs_reference above 1 means the map step is slower than the reference.
    state.counters["cells_per_s"] = step > 0.0 ? static_cast<double>(runs) * kCells / step : 0.0;
    state.counters["vs_reference"] = reference > 0.0 ? step / reference : 0.0;
}
BENCHMARK(BM_StrategicMap)->Unit(benchmark::kMicrosecond);

}  // namespace
