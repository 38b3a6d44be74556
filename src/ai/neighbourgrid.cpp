/*
 * Builds, at each fill, a snapshot of every listed object with its position, sorted into 50 m
 * cells as one flat array that a per-cell offset table indexes. Fill also records the placement
 * count and the place each object holds in the avoidance and object grids. Open and Close bracket
 * the span in which searches may read it, and Usable grants each search only while the placement
 * count is unchanged. Reset empties everything and is registered with the state reset.
 */
#include "ai/neighbourgrid.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Objkr/bucketgrid.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/placementcount.h"
#include "platform/statereset.h"

namespace {

// The one grid the header's templates reach through NeighbourGrid_Data.
NeighbourGridData g_data;

// More cells than this and the cells grow: objects strewn over a huge area are few per cell.
constexpr int64_t kMaxCells = 1 << 16;

}  // namespace

NeighbourGridData& NeighbourGrid_Data() { return g_data; }

void NeighbourGrid_Fill(const BucketGrid* avoidance, const BucketGrid* objects) {
    NeighbourGridData& g = g_data;
    g.filled = true;
    g.finite = true;
    g.placementsAtFill = GameObject_PlacementCount();
    g.maxRadius = 0.0f;
    // The object grid's cell of each handle it holds, by the handle's slot.
    static uint32_t handleOfSlot[kObjectPoolSize];
    static int32_t cellOfSlot[kObjectPoolSize];
    // Only handleOfSlot is cleared: cellOfSlot is read only where the stored handle matches, so a
    // cell left from an earlier fill is never used.
    std::fill(std::begin(handleOfSlot), std::end(handleOfSlot), 0u);
    // Width 1 only keeps the division below defined; with no object grid no slot matches, so the
    // object cells stay -1.
    const int32_t objectWidth = objects ? objects->Width() : 1;
    if (objects) {
        const BucketGridEntry* held = objects->Entries();
        for (int i = 0; i < objects->EntryCount(); ++i) {
            const uint32_t slot = held[i].value >> kHandleSlotShift;
            if (slot >= uint32_t(kObjectPoolSize)) continue;
            handleOfSlot[slot] = held[i].value;
            cellOfSlot[slot] = objects->EntryCell(i);
        }
    }
    const std::vector<GameObject*>& list = GameObject_List();
    std::vector<NeighbourEntry> loose;
    loose.reserve(list.size());
    int32_t inserted = 0;
    const int32_t capacity = avoidance ? avoidance->Capacity() : 0;
    int32_t avoidWidth = avoidance ? avoidance->Width() : 0;
    for (size_t i = 0; i < list.size(); ++i) {
        GameObject* object = list[i];
        if (!object) continue;
        NeighbourEntry e;
        e.object = object;
        const Vector p = AI_PositionOf(object);
        e.x = p.x;
        e.y = p.y;
        e.z = p.z;
        e.listIndex = static_cast<int32_t>(i);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) g.finite = false;
        const float radius = std::fabs(AI_BoundingRadius(object));
        // A radius that is not finite makes maxRadius 1e30 rather than letting the comparison skip
        // it.
        if (radius > g.maxRadius || !std::isfinite(radius)) g.maxRadius = std::isfinite(radius) ? radius : 1e30f;
        if (const uint32_t handle = object->GetObjHandle()) {
            const uint32_t slot = handle >> kHandleSlotShift;
            if (slot < uint32_t(kObjectPoolSize) && handleOfSlot[slot] == handle) {
                // The object grid's cell index splits into column and row; with width 8, cell 19
                // gives column 3, row 2.
                e.objectColumn = cellOfSlot[slot] % objectWidth;
                e.objectRow = cellOfSlot[slot] / objectWidth;
            }
        }
        // The avoidance grid holds the objects with a handle, in list order, up to its capacity;
        // a query hands out its cells row by row and a cell's entries newest first.
        if (avoidance && object->GetObjHandle() != 0 && inserted < capacity) {
            avoidance->CellOf(p.x, p.z, &e.avoidColumn, &e.avoidRow);
            const int64_t cell = int64_t(e.avoidRow) * avoidWidth + e.avoidColumn;
            // Cells sort row-major and, within a cell, later insertions sort first; with width 4,
            // the cell at column 1, row 2 (cell 9), third inserted, gives 9 * 65536 + 65533.
            e.avoidOrder = cell * 65536 + (65535 - inserted);
            ++inserted;
        }
        loose.push_back(e);
    }
    g.entries.clear();
    g.cellStart.clear();
    g.width = g.height = 0;
    // Width stays 0 here, so ForEachNear hands out nothing until the next fill.
    if (!g.finite || loose.empty()) return;
    float minX = loose[0].x, maxX = loose[0].x, minZ = loose[0].z, maxZ = loose[0].z;
    for (const NeighbourEntry& e : loose) {
        minX = std::min(minX, e.x);
        maxX = std::max(maxX, e.x);
        minZ = std::min(minZ, e.z);
        maxZ = std::max(maxZ, e.z);
    }
    // A span of 120 m gives 120 / 50 = 2 cells by truncation, plus one for the far edge, so 3.
    const int64_t w = static_cast<int64_t>((maxX - minX) / kNeighbourCellSize) + 1;
    const int64_t h = static_cast<int64_t>((maxZ - minZ) / kNeighbourCellSize) + 1;
    if (w * h > kMaxCells) {
        // Too spread out for the grid: the searches take their full road this frame.
        g.finite = false;
        return;
    }
    g.minX = minX;
    g.minZ = minZ;
    g.width = static_cast<int32_t>(w);
    g.height = static_cast<int32_t>(h);
    const float inv = 1.0f / kNeighbourCellSize;
    auto cellOf = [&](const NeighbourEntry& e) {
        int32_t c = static_cast<int32_t>((e.x - g.minX) * inv), r = static_cast<int32_t>((e.z - g.minZ) * inv);
        // The clamps guard against float rounding putting the extreme positions one cell past the
        // grid.
        c = std::clamp(c, 0, g.width - 1);
        r = std::clamp(r, 0, g.height - 1);
        return r * g.width + c;
    };
    g.cellStart.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height) + 1, 0);
    // A counting sort: each cell's count goes one slot ahead, the running sum then turns counts
    // into start offsets, and the scatter keeps list order within each cell.
    for (const NeighbourEntry& e : loose) ++g.cellStart[static_cast<size_t>(cellOf(e)) + 1];
    for (size_t i = 1; i < g.cellStart.size(); ++i) g.cellStart[i] += g.cellStart[i - 1];
    g.entries.resize(loose.size());
    std::vector<int32_t> next(g.cellStart.begin(), g.cellStart.end() - 1);
    for (const NeighbourEntry& e : loose) g.entries[static_cast<size_t>(next[static_cast<size_t>(cellOf(e))]++)] = e;
}

// Opening before any fill leaves the grid closed.
void NeighbourGrid_Open() { g_data.open = g_data.filled; }

void NeighbourGrid_Close() {
    g_data.open = false;
    g_data.filled = false;
}

void NeighbourGrid_Reset() {
    NeighbourGrid_Close();
    g_data.entries.clear();
    g_data.cellStart.clear();
    g_data.width = g_data.height = 0;
    g_data.byGrid = g_data.byRoad = 0;
}
GV_STATE_RESET(State, NeighbourGrid_Reset);

bool NeighbourGrid_Usable() {
    NeighbourGridData& g = g_data;
    // Any object made, destroyed or placed since the fill changes the placement count and sends
    // the search down the full road.
    const bool usable = g.open && g.filled && g.finite && g.placementsAtFill == GameObject_PlacementCount();
    ++(usable ? g.byGrid : g.byRoad);
    return usable;
}

void NeighbourGrid_Counts(uint64_t* byGrid, uint64_t* byRoad) {
    *byGrid = g_data.byGrid;
    *byRoad = g_data.byRoad;
}
