/*
 * Computes a chamfer distance map over an integer grid: each cell gets its step count to the
 * nearest seed cell (one equal to key, or unequal to it when inverted), capped at columns - 1.
 * Grassfire_Init must size the shared scratch state before Grassfire_Compute, which accepts only
 * that size, and Grassfire_Close frees it. Compute makes a forward pass into the scratch matrix
 * and a backward pass into the destination, each with two padded row buffers.
 */
#include "Schedule/grassfire.h"

#include <algorithm>
#include <vector>

#include "Schedule/nrutil.h"
#include "Schedule/plannerlog.h"
#include "core/drdebug.h"
#include "platform/statereset.h"

#define DR_SOURCE_NAME "Schedule/grassfire"

namespace {

struct GrassfireState {
    bool grassfire_initialised = false;
    int rows = 0;
    int columns = 0;
    NrMatrix<int32_t> work;
    // Index c + 1 holds column c; the spare ends hold the edge value, so the first and last
    // columns need no special case.
    std::vector<int32_t> lineA;  // columns + 2: one spare cell at each end
    std::vector<int32_t> lineB;
};

GrassfireState& State() {
    static GrassfireState state;
    return state;
}

void Release(GrassfireState& s) {
    s.work.Free();
    s.lineA.clear();
    s.lineB.clear();
    s.lineA.shrink_to_fit();
    s.lineB.shrink_to_fit();
}

}  // namespace

void Grassfire_Init(int rows, int columns) {
    GrassfireState& s = State();
    DR_Assert(!s.grassfire_initialised, __LINE__, DR_SOURCE_NAME, "!grassfire_initialised");
    if (s.grassfire_initialised) Release(s);
    s.rows = rows;
    s.columns = columns;
    s.grassfire_initialised = true;
    // With no rows or columns the state is open but has no buffers, so Compute answers 0 without
    // writing.
    if (rows <= 0 || columns <= 0) return;
    s.work = NR_Imatrix(0, rows - 1, 0, columns - 1);
    s.lineA.assign(static_cast<size_t>(columns) + 2, 0);
    s.lineB.assign(static_cast<size_t>(columns) + 2, 0);
}

int Grassfire_Compute(int32_t* const* source, int32_t* const* destination, int key, int invert, int border,
                      int connectivity, int rows, int columns) {
    GrassfireState& s = State();
    DR_Assert(s.grassfire_initialised, __LINE__, DR_SOURCE_NAME, "grassfire_initialised");
    if (!s.grassfire_initialised) return 0;
    if (rows != s.rows || columns != s.columns) {
        DR_ASSERT(1 == 0);
        return 0;
    }
    if (!s.work || !source || !destination) return 0;

    const int32_t limit = columns - 1;
    // edge is what cells beyond the grid count as. When invert and border are both zero or both
    // nonzero it is the cap, so the outside never shortens a distance; otherwise it is 0 and the
    // outside acts as a seed, e.g. every non-seed cell of the top row then gets 1.
    const int32_t edge = ((invert == 0) == (border == 0)) ? limit : 0;
    const bool eight = connectivity == 8;
    int32_t* const* work = s.work.Rows();
    int32_t* above = s.lineA.data();
    int32_t* line = s.lineB.data();

    // Forward: from the top-left, each cell from its left and upper neighbours.
    std::fill(s.lineA.begin(), s.lineA.end(), edge);
    line[0] = edge;
    line[columns + 1] = edge;
    for (int r = 0; r < rows; ++r) {
        const int32_t* in = source[r];
        int32_t* out = work[r];
        for (int c = 0; c < columns; ++c) {
            const bool seed = invert == 0 ? in[c] == key : in[c] != key;
            int32_t d = 0;
            if (!seed) {
                // line[c] is the left neighbour already done in this row and above[c + 1] the cell
                // above; with 8-connectivity above[c] and above[c + 2] add the diagonals.
                d = std::min(line[c], above[c + 1]);
                if (eight) d = std::min(d, std::min(above[c], above[c + 2]));
                d = std::min(d + 1, limit);
            }
            line[c + 1] = d;
            out[c] = d;
        }
        std::swap(above, line);
        line[0] = edge;
        line[columns + 1] = edge;
    }

    // Backward: from the bottom-right, each cell also from its right and lower neighbours.
    int32_t* below = above;
    std::fill(below, below + columns + 2, edge);
    line[0] = edge;
    line[columns + 1] = edge;
    for (int r = rows - 1; r >= 0; --r) {
        const int32_t* forward = work[r];
        int32_t* out = destination[r];
        for (int c = columns - 1; c >= 0; --c) {
            int32_t d = forward[c];
            if (d != 0) {
                int32_t n = std::min(line[c + 2], below[c + 1]);
                if (eight) n = std::min(n, std::min(below[c + 2], below[c]));
                // Seeds stay 0; other cells keep the smaller of the forward value and one more
                // than the right or lower neighbour. Example: one row of five, seed at column 0,
                // edge at the cap, gives 0,1,2,3,4.
                d = std::min(d, std::min(n + 1, limit));
            }
            line[c + 1] = d;
            out[c] = d;
        }
        std::swap(below, line);
        line[0] = edge;
        line[columns + 1] = edge;
    }
    return 0;
}

void Grassfire_Close() {
    GrassfireState& s = State();
    if (!s.grassfire_initialised) {
        PlannerLog_Printf(kPlannerLogErrors, "Grassfire Closed without matching open.");
        return;
    }
    s.grassfire_initialised = false;
    Release(s);
}

bool Grassfire_IsOpen() { return State().grassfire_initialised; }

namespace {
void GrassfireStart() {
    if (Grassfire_IsOpen()) Grassfire_Close();
}
}  // namespace
GV_STATE_RESET(State, GrassfireStart);
