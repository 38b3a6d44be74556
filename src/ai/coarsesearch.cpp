/*
 * Plans a rough route on a grid of 10 m cells between the two points a PathResult carries, and
 * replaces them with the cells along the cheapest path. The grid covers only the rectangle spanned
 * by start and goal. Each move goes only toward the goal, along x, along z or diagonally, so every
 * route is monotonic. Cells are made lazily, and an A* search picks them from a multimap keyed by
 * cost so far plus straight-line distance to the goal, with terrain rise weighting each step.
 */
#include "ai/coarsesearch.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Terrain/terrheight.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"

namespace {

struct CoarseCell;
using OpenSet = std::multimap<float, CoarseCell*>;  // equal keys go after the ones present

// A search cell: g is the cost from the start once seen, next links back toward the start, and
// entry is valid only while inOpen.
struct CoarseCell {
    float x, z;
    int column, row;
    bool seen = false, inOpen = false;
    float g = -1.0f;
    CoarseCell* next = nullptr;
    float stepCost = 1.0f;
    float h = 0.0f;
    OpenSet::iterator entry;
};

float Distance(float ax, float az, float bx, float bz) { return std::hypot(bx - ax, bz - az); }

}  // namespace

// Weights a step by the height rise from the current cell: below 3 costs 1, 3 up to 7 costs 2, 7
// to 20 costs 5, and above 20 costs 1000, which the search treats as impassable. A drop is a
// negative rise and always costs 1.
float CoarseSearch_StepCost(float rise) {
    if (rise < 3.0f) return 1.0f;
    if (rise > 20.0f) return 1000.0f;
    if (rise < 7.0f) return 2.0f;
    return 5.0f;
}

void CoarseSearch_Run(PathResult* result) {
    if (!result || result->points.size() < 2) return;
    const PathPoint start = result->points[0], goal = result->points[1];
    // When start and goal share an axis value the product is zero, so such pairs always pass; a
    // larger area leaves the result untouched.
    if (std::fabs(goal.x - start.x) * std::fabs(goal.z - start.z) > kCoarseMaxArea) return;
    result->status = kPathCoarse;

    const float minX = std::fmin(start.x, goal.x), maxX = std::fmax(start.x, goal.x);
    const float minZ = std::fmin(start.z, goal.z), maxZ = std::fmax(start.z, goal.z);
    // The origin snaps to a multiple of 10 just below the smaller coordinate, and the size rounds
    // up past the larger: minX 23 and maxX 57 give origin 20 and width 4, with the points in
    // columns 0 and 3.
    const float originX = std::floor((minX - 0.01f) * 0.1f) * 10.0f;
    const float originZ = std::floor((minZ - 0.01f) * 0.1f) * 10.0f;
    const int width = static_cast<int>(std::ceil((maxX + 0.01f - originX) * 0.1f));
    const int height = static_cast<int>(std::ceil((maxZ + 0.01f - originZ) * 0.1f));
    const int stepX = start.x > goal.x ? -1 : 1, stepZ = start.z > goal.z ? -1 : 1;
    std::vector<std::unique_ptr<CoarseCell>> table(static_cast<size_t>(width) * static_cast<size_t>(height));
    auto cell = [&](int column, int row) {
        auto& slot = table[static_cast<size_t>(column + row * width)];
        if (!slot) {
            slot = std::make_unique<CoarseCell>();
            slot->column = column;
            slot->row = row;
            slot->x = originX + 10.0f * column + 5.0f;
            slot->z = originZ + 10.0f * row + 5.0f;
        }
        return slot.get();
    };
    auto columnOf = [&](float x) { return static_cast<int>(std::floor((x - originX) * 0.1f)); };
    auto rowOf = [&](float z) { return static_cast<int>(std::floor((z - originZ) * 0.1f)); };

    CoarseCell* first = cell(columnOf(start.x), rowOf(start.z));
    CoarseCell* last = cell(columnOf(goal.x), rowOf(goal.z));
    auto finish = [&](std::deque<PathPoint> points) {
        result->points = std::move(points);
        result->status = 0;
        result->lastX = result->points.back().x;
        result->lastZ = result->points.back().z;
    };
    // Start and goal in one cell need no search, so the result is the straight pair.
    if (first == last) {
        finish({start, goal});
        return;
    }
    // The end cells take the real points instead of their centres, so heights, step lengths and
    // the returned route use them.
    first->x = start.x;
    first->z = start.z;
    last->x = goal.x;
    last->z = goal.z;

    OpenSet open;
    auto enter = [&](CoarseCell* c, float g, float h) {
        c->h = h;
        c->entry = open.emplace(g + h, c);
        c->inOpen = true;
    };
    first->g = 0.0f;
    first->seen = true;
    enter(first, 0.0f, Distance(start.x, start.z, goal.x, goal.z));
    bool reached = false;
    while (!open.empty()) {
        CoarseCell* current = open.begin()->second;
        open.erase(open.begin());
        current->inOpen = false;
        if (current == last) {
            reached = true;
            break;
        }
        const int moves[3][2] = {{stepX, 0}, {0, stepZ}, {stepX, stepZ}};
        for (const auto& m : moves) {
            const int column = current->column + m[0], row = current->row + m[1];
            if (column < 0 || row < 0 || column >= width || row >= height) continue;
            CoarseCell* n = cell(column, row);
            // Cost is recomputed for each move tried, and a rise over 20 (cost 1000) drops that
            // neighbour.
            n->stepCost =
                CoarseSearch_StepCost(Terrain_GetHeight(n->x, n->z) - Terrain_GetHeight(current->x, current->z));
            if (n->stepCost > 100.0f) continue;
            const float t = current->g + Distance(current->x, current->z, n->x, n->z) * n->stepCost;
            const float h = Distance(n->x, n->z, goal.x, goal.z);
            // A cell reached more cheaply is re-keyed: one still open is moved to its new key, and
            // one already taken from the set is opened again.
            if (n->seen) {
                if (!(t < n->g)) continue;
                n->g = t;
                n->next = current;
                if (n->inOpen) {
                    open.erase(n->entry);
                    enter(n, t, n->h);
                } else {
                    enter(n, t, h);
                }
            } else {
                n->seen = true;
                n->g = t;
                n->next = current;
                enter(n, t, h);
            }
        }
    }
    // Failure comes only when the open set empties before the goal is popped; otherwise finish
    // replaces the kPathCoarse status with 0.
    if (!reached) {
        result->status = kPathFailed;
        return;
    }
    std::deque<PathPoint> points;
    for (CoarseCell* c = last; c; c = c->next) points.push_front(PathPoint{c->x, c->z, nullptr, 0});
    points.front().x = start.x;
    points.front().z = start.z;
    finish(std::move(points));
}
