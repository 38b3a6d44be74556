// The unit brains' neighbour grid: every listed object, resolved once a frame with its position,
// in square cells of 50 m (about a weapon's reach), so that the searches that run for many units
// every frame read a few cells of ready pointers instead of walking the whole object list or
// resolving every handle of the avoidance grid's 100 m cells.
//
// It is filled beside the avoidance grid at the head of the mission tick and used only during
// that tick, while nothing has been made, destroyed or placed since the fill (the game objects'
// placement count says so); otherwise every search takes its full road. The answers are the
// same either way: where the avoidance grid hands out objects in its own order (rows, columns,
// newest first in a cell) and the first of equals wins, each entry carries that order, and the
// nearest-solid search breaks ties by the object list's order as the list walk does.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Objkr/bucketgrid.h"
#include "ai/worldqueries.h"
#include "core/mathlib.h"
#include "fun3d/gameobject.h"

struct NeighbourEntry {
    GameObject* object = nullptr;
    float x = 0.0f, y = 0.0f, z = 0.0f;  // where it stood at the fill
    int32_t listIndex = 0;               // its place in the object list
    // Its place in the avoidance grid's query order (cell row-major, then newest first), and the
    // avoidance cell; -1 when the avoidance grid does not hold it.
    int64_t avoidOrder = -1;
    int32_t avoidColumn = -1, avoidRow = -1;
    // The object grid's cell that holds its handle (filled before the tick, 256 m cells); -1 when
    // that grid does not hold it.
    int32_t objectColumn = -1, objectRow = -1;
};

constexpr float kNeighbourCellSize = 50.0f;

// Fills the grid from the object list; the avoidance grid (just filled from the same list, or
// null) gives each entry its place in that grid's order, and the object grid (null for none)
// the cell that holds it there. A position that is not finite leaves the grid unusable until the
// next fill.
void NeighbourGrid_Fill(const BucketGrid* avoidance, const BucketGrid* objects);
// The mission tick's bounds: the grid answers only between these, and Close forgets the fill.
void NeighbourGrid_Open();
void NeighbourGrid_Close();
// Forgets the fill and closes (tests, mission end).
void NeighbourGrid_Reset();
// Open, filled, and no object made, destroyed or placed since the fill. Each call is counted as
// a search the grid answers or one that takes the full road.
bool NeighbourGrid_Usable();
// Those counts since the last reset (the battle benchmark reports how often the grid answered).
void NeighbourGrid_Counts(uint64_t* byGrid, uint64_t* byRoad);
// An entry's object stands where the fill saw it (searches check each object they read; one that
// moved without telling makes them take the full road).
inline bool NeighbourGrid_StillAt(const NeighbourEntry& e, const Vector& now) {
    return now.x == e.x && now.y == e.y && now.z == e.z;
}

// Calls fn(entry) for every entry whose cell meets the square of half-side radius (plus a metre)
// around (x, z), cell by cell; nothing when the grid is not usable.
template <class Fn>
void NeighbourGrid_ForEachNear(float x, float z, float radius, Fn&& fn);

// What a query of the avoidance grid (radius around (x, z)) would hand out among the objects
// within radius: fn(object, order, position) for each live one, order giving the avoidance
// grid's sequence. False (after some calls) when an object read has moved since the fill: the
// caller then forgets what it was told and asks the avoidance grid itself.
template <class Fn>
bool NeighbourGrid_ForEachAvoidanceNear(const BucketGrid& avoidance, float x, float z, float radius, Fn&& fn);

// As NeighbourGrid_ForEachAvoidanceNear, the same cells read ring by ring outward from the
// point's cell; after each ring, done(bound) says whether to stop, bound being (a little less
// than) the least ground distance from (x, z) to any cell not yet read: a search whose best
// answer is nearer than that cannot be changed by the rest.
template <class Fn, class Done>
bool NeighbourGrid_ForEachAvoidanceOutward(const BucketGrid& avoidance, float x, float z, float radius, Fn&& fn,
                                           Done&& done);

// Whether any live object that a query of the object grid (radius around (x, z)) would hand out,
// other than skip, passes test(object), given that none outside the square of half-side reach
// around (x, z) can: the cells within reach are read and each entry kept to those the object
// grid's query covers. *usable false when the grid cannot answer (not usable, or an object read
// has moved since the fill): the caller then asks the object grid itself.
template <class Test>
bool NeighbourGrid_AnyInObjectGridNear(const BucketGrid& objects, float x, float z, float radius, float reach,
                                       const GameObject* skip, Test&& test, bool* usable);

// The nearest object to point (3-D) that accept(object) allows, ties going to the earlier listed:
// the rings of cells around the point are searched outward until no unread cell can hold a
// nearer one. Null when none; *usable false (and null) when the grid cannot answer.
template <class Accept>
GameObject* NeighbourGrid_Nearest(const Vector& point, Accept&& accept, bool* usable);

// ---- the grid's storage, for the templates ------------------------------------------------------

struct NeighbourGridData {
    bool filled = false;
    bool open = false;
    bool finite = true;
    uint32_t placementsAtFill = 0;
    uint64_t byGrid = 0, byRoad = 0;
    float minX = 0.0f, minZ = 0.0f;
    int32_t width = 0, height = 0;
    float maxRadius = 0.0f;  // the largest bounding radius of the objects at the fill
    std::vector<NeighbourEntry> entries;  // by cell, each cell in list order
    std::vector<int32_t> cellStart;       // width * height + 1
};
NeighbourGridData& NeighbourGrid_Data();

// ---- templates ------------------------------------------------------------------------------------

template <class Fn>
void NeighbourGrid_ForEachNear(float x, float z, float radius, Fn&& fn) {
    const NeighbourGridData& g = NeighbourGrid_Data();
    if (g.width <= 0 || g.entries.empty()) return;
    const float r = (radius > 0.0f ? radius : 0.0f) + 1.0f;
    const float inv = 1.0f / kNeighbourCellSize;
    const float fx0 = (x - r - g.minX) * inv, fx1 = (x + r - g.minX) * inv;
    const float fz0 = (z - r - g.minZ) * inv, fz1 = (z + r - g.minZ) * inv;
    if (!(fx1 >= 0.0f) || !(fz1 >= 0.0f) || !(fx0 < float(g.width)) || !(fz0 < float(g.height))) return;
    const int32_t c0 = fx0 <= 0.0f ? 0 : static_cast<int32_t>(fx0);
    const int32_t r0 = fz0 <= 0.0f ? 0 : static_cast<int32_t>(fz0);
    const int32_t c1 = fx1 >= float(g.width - 1) ? g.width - 1 : static_cast<int32_t>(fx1);
    const int32_t r1 = fz1 >= float(g.height - 1) ? g.height - 1 : static_cast<int32_t>(fz1);
    for (int32_t row = r0; row <= r1; ++row) {
        const int32_t base = row * g.width;
        const int32_t begin = g.cellStart[static_cast<size_t>(base + c0)];
        const int32_t end = g.cellStart[static_cast<size_t>(base + c1 + 1)];
        for (int32_t i = begin; i < end; ++i) fn(g.entries[static_cast<size_t>(i)]);
    }
}

template <class Accept>
GameObject* NeighbourGrid_Nearest(const Vector& point, Accept&& accept, bool* usable) {
    *usable = NeighbourGrid_Usable();
    if (!*usable) return nullptr;
    const NeighbourGridData& g = NeighbourGrid_Data();
    if (g.entries.empty()) return nullptr;
    const float inv = 1.0f / kNeighbourCellSize;
    auto clampCell = [](float f, int32_t n) {
        if (!(f > 0.0f)) return 0;
        return f >= float(n - 1) ? n - 1 : static_cast<int32_t>(f);
    };
    const int32_t cx = clampCell((point.x - g.minX) * inv, g.width);
    const int32_t cz = clampCell((point.z - g.minZ) * inv, g.height);
    GameObject* found = nullptr;
    float best = 1e30f;
    int32_t bestIndex = 0;
    bool moved = false;
    auto visitCell = [&](int32_t column, int32_t row) {
        const int32_t cell = row * g.width + column;
        const int32_t end = g.cellStart[static_cast<size_t>(cell + 1)];
        for (int32_t i = g.cellStart[static_cast<size_t>(cell)]; i < end; ++i) {
            const NeighbourEntry& e = g.entries[static_cast<size_t>(i)];
            if (!accept(e.object)) continue;
            const Vector at = AI_PositionOf(e.object);
            if (!NeighbourGrid_StillAt(e, at)) moved = true;
            const float dx = point.x - at.x, dy = point.y - at.y, dz = point.z - at.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < best || (d2 == best && found && e.listIndex < bestIndex)) {
                best = d2;
                found = e.object;
                bestIndex = e.listIndex;
            }
        }
    };
    for (int32_t k = 0;; ++k) {
        const int32_t left = cx - k, right = cx + k, bottom = cz - k, top = cz + k;
        const int32_t rowLow = bottom < 0 ? 0 : bottom, rowHigh = top >= g.height ? g.height - 1 : top;
        for (int32_t row = rowLow; row <= rowHigh; ++row) {
            if (row == bottom || row == top) {
                for (int32_t column = left < 0 ? 0 : left; column <= right && column < g.width; ++column)
                    visitCell(column, row);
            } else {
                if (left >= 0) visitCell(left, row);
                if (right < g.width && right != left) visitCell(right, row);
            }
        }
        const bool moreLeft = left > 0, moreRight = right < g.width - 1;
        const bool moreBottom = bottom > 0, moreTop = top < g.height - 1;
        if (!moreLeft && !moreRight && !moreBottom && !moreTop) break;
        // The nearest ground distance from the point to a cell not yet read; a little is given
        // away for the rounding of the squared distances.
        float bound = 1e30f;
        if (moreLeft) bound = std::min(bound, point.x - (g.minX + float(left) * kNeighbourCellSize));
        if (moreRight) bound = std::min(bound, g.minX + float(right + 1) * kNeighbourCellSize - point.x);
        if (moreBottom) bound = std::min(bound, point.z - (g.minZ + float(bottom) * kNeighbourCellSize));
        if (moreTop) bound = std::min(bound, g.minZ + float(top + 1) * kNeighbourCellSize - point.z);
        bound -= 0.05f;
        if (found && bound > 0.0f && best < bound * bound) break;
    }
    if (moved) {
        *usable = false;
        return nullptr;
    }
    return found;
}

// Hands an entry to fn as the avoidance grid's query would hand out its object: only within the
// query's cells and alive; *still goes false (and stays) once an object read has moved.
template <class Fn>
void NeighbourGrid_AvoidanceEntry(const BucketGridQuery& query, const NeighbourEntry& e, bool* still, Fn& fn) {
    if (!*still || e.avoidOrder < 0) return;
    if (e.avoidColumn < query.firstColumn || e.avoidColumn > query.lastColumn || e.avoidRow < query.firstRow ||
        e.avoidRow > query.lastRow)
        return;
    // As a handle lookup does: a dead object is not handed out.
    if (e.object->entity->flags & kEntityDead) return;
    const Vector at = AI_PositionOf(e.object);
    if (!NeighbourGrid_StillAt(e, at)) {
        *still = false;
        return;
    }
    fn(e.object, e.avoidOrder, at);
}

template <class Fn>
bool NeighbourGrid_ForEachAvoidanceNear(const BucketGrid& avoidance, float x, float z, float radius, Fn&& fn) {
    BucketGridQuery query;
    avoidance.Query(x, z, radius, &query);
    if (query.empty) return true;
    bool still = true;
    NeighbourGrid_ForEachNear(x, z, radius,
                              [&](const NeighbourEntry& e) { NeighbourGrid_AvoidanceEntry(query, e, &still, fn); });
    return still;
}

template <class Fn, class Done>
bool NeighbourGrid_ForEachAvoidanceOutward(const BucketGrid& avoidance, float x, float z, float radius, Fn&& fn,
                                           Done&& done) {
    BucketGridQuery query;
    avoidance.Query(x, z, radius, &query);
    if (query.empty) return true;
    const NeighbourGridData& g = NeighbourGrid_Data();
    if (g.width <= 0 || g.entries.empty()) return true;
    // The square NeighbourGrid_ForEachNear reads.
    const float r = (radius > 0.0f ? radius : 0.0f) + 1.0f;
    const float inv = 1.0f / kNeighbourCellSize;
    const float fx0 = (x - r - g.minX) * inv, fx1 = (x + r - g.minX) * inv;
    const float fz0 = (z - r - g.minZ) * inv, fz1 = (z + r - g.minZ) * inv;
    if (!(fx1 >= 0.0f) || !(fz1 >= 0.0f) || !(fx0 < float(g.width)) || !(fz0 < float(g.height))) return true;
    const int32_t c0 = fx0 <= 0.0f ? 0 : static_cast<int32_t>(fx0);
    const int32_t r0 = fz0 <= 0.0f ? 0 : static_cast<int32_t>(fz0);
    const int32_t c1 = fx1 >= float(g.width - 1) ? g.width - 1 : static_cast<int32_t>(fx1);
    const int32_t r1 = fz1 >= float(g.height - 1) ? g.height - 1 : static_cast<int32_t>(fz1);
    // The point's own cell, kept within the square.
    const float fx = (x - g.minX) * inv, fz = (z - g.minZ) * inv;
    const int32_t cx = fx <= float(c0) ? c0 : (fx >= float(c1) ? c1 : static_cast<int32_t>(fx));
    const int32_t cz = fz <= float(r0) ? r0 : (fz >= float(r1) ? r1 : static_cast<int32_t>(fz));
    bool still = true;
    auto visitCell = [&](int32_t column, int32_t row) {
        const int32_t cell = row * g.width + column;
        const int32_t end = g.cellStart[static_cast<size_t>(cell + 1)];
        for (int32_t i = g.cellStart[static_cast<size_t>(cell)]; i < end && still; ++i)
            NeighbourGrid_AvoidanceEntry(query, g.entries[static_cast<size_t>(i)], &still, fn);
    };
    for (int32_t k = 0; still; ++k) {
        const int32_t left = cx - k, right = cx + k, bottom = cz - k, top = cz + k;
        for (int32_t row = std::max(bottom, r0); row <= std::min(top, r1); ++row) {
            if (row == bottom || row == top) {
                for (int32_t column = std::max(left, c0); column <= std::min(right, c1); ++column)
                    visitCell(column, row);
            } else {
                if (left >= c0) visitCell(left, row);
                if (right <= c1 && right != left) visitCell(right, row);
            }
        }
        const bool moreLeft = left > c0, moreRight = right < c1, moreBottom = bottom > r0, moreTop = top < r1;
        if (!moreLeft && !moreRight && !moreBottom && !moreTop) break;
        // The unread cells lie beyond the ring's outer edges; a little is given away for the
        // rounding of the squared distances.
        float bound = 1e30f;
        if (moreLeft) bound = std::min(bound, x - (g.minX + float(left) * kNeighbourCellSize));
        if (moreRight) bound = std::min(bound, g.minX + float(right + 1) * kNeighbourCellSize - x);
        if (moreBottom) bound = std::min(bound, z - (g.minZ + float(bottom) * kNeighbourCellSize));
        if (moreTop) bound = std::min(bound, g.minZ + float(top + 1) * kNeighbourCellSize - z);
        bound -= 0.05f;
        if (bound > 0.0f && done(bound)) break;
    }
    return still;
}

template <class Test>
bool NeighbourGrid_AnyInObjectGridNear(const BucketGrid& objects, float x, float z, float radius, float reach,
                                       const GameObject* skip, Test&& test, bool* usable) {
    *usable = NeighbourGrid_Usable();
    if (!*usable) return false;
    BucketGridQuery query;
    objects.Query(x, z, radius, &query);
    if (query.empty) return false;
    bool found = false, still = true;
    NeighbourGrid_ForEachNear(x, z, reach, [&](const NeighbourEntry& e) {
        if (found || !still || e.object == skip || e.objectColumn < query.firstColumn ||
            e.objectColumn > query.lastColumn || e.objectRow < query.firstRow || e.objectRow > query.lastRow)
            return;
        // As a handle lookup does: a dead object is not handed out.
        if (e.object->entity->flags & kEntityDead) return;
        if (!NeighbourGrid_StillAt(e, AI_PositionOf(e.object))) {
            still = false;
            return;
        }
        if (test(e.object)) found = true;
    });
    if (!still) {
        *usable = false;
        return false;
    }
    return found;
}
