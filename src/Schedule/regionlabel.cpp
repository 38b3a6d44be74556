/*
 * Finds the 4-connected blobs of a source grid whose values lie in [lo..hi] and labels them,
 * keeping per-label statistics in one process-wide RegionState. RegionLabel first marks every
 * candidate cell, then scans in row-major order and floods each unlabelled candidate from an
 * explicit stack, gathering counts, extents and sums as cells are popped. RegionLabel_Stats and
 * RegionLabel_Count read what the latest run left, so their results hold only until the next run
 * overwrites them. With compactOnly, each finished blob is tested by RegionLabel_IsCompact; a
 * failing blob is zeroed and its label and statistics entry are reused by the next blob.
 */
#include "Schedule/regionlabel.h"
#include "platform/statereset.h"

#include <vector>

namespace {

// One above the largest label, so a cell still waiting to be filled can never be taken for a
// labelled one.
constexpr int16_t kCandidate = 2001;

// Shared by every run; stats is indexed by label - 1, and the vectors keep their capacity between
// runs.
struct RegionState {
    RegionStats stats[kRegionMaxLabels];
    int kept = 0;
    struct Cell {
        int r, c;
    };
    std::vector<Cell> stack;   // cells waiting to be filled, reused between runs
    std::vector<Cell> filled;  // cells of the region being filled (only when it may be erased)
};

RegionState& State() {
    static RegionState state;
    return state;
}

}  // namespace

bool RegionLabel_IsCompact(const RegionStats& s) {
    const int rowExtent = s.highRow - s.lowRow;
    const int colExtent = s.highCol - s.lowCol;
    // Extents are high minus low, so a blob spanning 21 rows has rowExtent 20 and still passes.
    return s.count >= 50 && s.count <= 150 && s.aspect >= 0.55f && s.aspect <= 1.7f && s.fill >= 0.65f &&
           s.fill <= 1.001f && rowExtent <= 20 && colExtent <= 20;
}

NrMatrix<int16_t> RegionLabel(const NrMatrix<int32_t>& source, int lo, int hi, bool compactOnly, int rows,
                              int columns) {
    // A null source, a non-positive size or a source smaller than the asked area gives an empty
    // matrix.
    if (!source || rows <= 0 || columns <= 0 || source.RowCount() < rows || source.ColCount() < columns) return {};
    NrMatrix<int16_t> labels = NR_Smatrix(0, rows - 1, 0, columns - 1);
    if (!labels) return labels;
    int16_t* const* out = labels.Rows();
    int32_t* const* in = source.Rows();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) out[r][c] = (in[r][c] >= lo && in[r][c] <= hi) ? kCandidate : 0;

    RegionState& st = State();
    st.kept = 0;
    int label = 1;
    // The first candidate met in row-major order seeds its blob, so blobs are numbered by their
    // topmost, then leftmost, cell.
    for (int r0 = 0; r0 < rows; ++r0) {
        for (int c0 = 0; c0 < columns; ++c0) {
            if (out[r0][c0] != kCandidate) continue;
            RegionStats& s = st.stats[label - 1];
            s = RegionStats{};
            st.stack.clear();
            st.filled.clear();
            out[r0][c0] = static_cast<int16_t>(label);
            st.stack.push_back({r0, c0});
            while (!st.stack.empty()) {
                const RegionState::Cell cell = st.stack.back();
                st.stack.pop_back();
                // Cells are remembered only when the blob may be erased later; otherwise filled
                // stays empty.
                if (compactOnly) st.filled.push_back(cell);
                const int r = cell.r;
                const int c = cell.c;
                ++s.count;
                if (r < s.lowRow) s.lowRow = r;
                if (r > s.highRow) s.highRow = r;
                if (c < s.lowCol) s.lowCol = c;
                if (c > s.highCol) s.highCol = c;
                s.rowSum += r;
                s.colSum += c;
                // Left, up, right, down; a cell is labelled as it is pushed, so it is pushed once.
                if (c > 0 && out[r][c - 1] == kCandidate) {
                    out[r][c - 1] = static_cast<int16_t>(label);
                    st.stack.push_back({r, c - 1});
                }
                if (r > 0 && out[r - 1][c] == kCandidate) {
                    out[r - 1][c] = static_cast<int16_t>(label);
                    st.stack.push_back({r - 1, c});
                }
                if (c + 1 < columns && out[r][c + 1] == kCandidate) {
                    out[r][c + 1] = static_cast<int16_t>(label);
                    st.stack.push_back({r, c + 1});
                }
                if (r + 1 < rows && out[r + 1][c] == kCandidate) {
                    out[r + 1][c] = static_cast<int16_t>(label);
                    st.stack.push_back({r + 1, c});
                }
            }
            const int rowSpan = s.highRow - s.lowRow + 1;
            const int colSpan = s.highCol - s.lowCol + 1;
            // For a blob 10 rows by 8 columns, aspect is 1.25; with 60 cells meanRow is rowSum /
            // 60 and fill 60 / 80 = 0.75.
            s.aspect = static_cast<float>(rowSpan) / static_cast<float>(colSpan);
            s.meanRow = static_cast<float>(s.rowSum) / static_cast<float>(s.count);
            s.meanCol = static_cast<float>(s.colSum) / static_cast<float>(s.count);
            // A single-cell blob keeps fill 0, so it never passes the compact test.
            if (rowSpan * colSpan > 1) s.fill = static_cast<float>(s.count) / static_cast<float>(rowSpan * colSpan);
            if (!compactOnly || RegionLabel_IsCompact(s)) {
                ++st.kept;
                // Past 2000 the labels start again at 1, and so does the statistics entry.
                label = label >= kRegionMaxLabels ? 1 : label + 1;
            } else {
                // The label is not advanced here, so the next blob takes the same label and
                // overwrites this statistics entry.
                for (const RegionState::Cell& cell : st.filled) out[cell.r][cell.c] = 0;
            }
        }
    }
    return labels;
}

const RegionStats* RegionLabel_Stats(int label) {
    if (label < 1 || label > kRegionMaxLabels) return nullptr;
    return &State().stats[label - 1];
}

// Counts every kept blob, including those whose labels were reused after wrapping, so it can
// exceed 2000.
int RegionLabel_Count() { return State().kept; }

void RegionLabel_Reset() {
    RegionState& st = State();
    for (RegionStats& s : st.stats) s = RegionStats{};
    st.kept = 0;
    st.stack.clear();
    st.filled.clear();
}
// Registers RegionLabel_Reset so a state reset clears the statistics and the reused buffers.
GV_STATE_RESET(State, RegionLabel_Reset);
