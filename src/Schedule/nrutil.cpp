/*
 * Out-of-line parts of the index-range arrays: the two failure reports, typed makers that give
 * each allocation its own failure text, views over float memory that already exists, and a path
 * joiner. The makers pass straight through to the NrVector and NrMatrix constructors, which zero
 * the blocks and call NR_Error on failure. submatrix and convert_matrix build only a row table, so
 * the memory they point into must outlive them.
 */
#include "Schedule/nrutil.h"

#include <cstdio>
#include <vector>

#include "core/debug.h"
#include "core/exitcodes.h"
#include "platform/exit.h"

void NR_Error(const char* text) { Error_Warning("NR Util RunTime Error : [%s]", text ? text : ""); }

void NR_Fatal(const char* text, int number) {
    std::printf("%s\n", text ? text : "");
    std::printf("Error number  %d\n", number);
    // Standard output is flushed so both lines are written before Plat_Exit ends the program.
    std::fflush(stdout);
    Plat_Exit(kExitNumericFatal);
}

NrVector<float> NR_Vector(int lo, int hi) { return NrVector<float>(lo, hi, "allocation failure in NR_Vector()"); }
NrVector<int32_t> NR_Ivector(int lo, int hi) {
    return NrVector<int32_t>(lo, hi, "allocation failure in NR_Ivector()");
}
NrVector<double> NR_Dvector(int lo, int hi) {
    return NrVector<double>(lo, hi, "allocation failure in NR_Dvector()");
}

NrMatrix<float> NR_Matrix(int rlo, int rhi, int clo, int chi) {
    // The first text reports a failed row table, the second a failed row, as the NrMatrix
    // constructor uses them.
    return NrMatrix<float>(rlo, rhi, clo, chi, "allocation failure 1 in matrix()", "allocation failure 2 in NR_Matrix()");
}
NrMatrix<void*> NR_Ptr_Matrix(int rlo, int rhi, int clo, int chi) {
    return NrMatrix<void*>(rlo, rhi, clo, chi, "allocation failure 1 in matrix()",
                           "allocation failure 2 in NR_Ptr_Matrix()");
}
NrMatrix<int32_t> NR_Imatrix(int rlo, int rhi, int clo, int chi) {
    return NrMatrix<int32_t>(rlo, rhi, clo, chi, "allocation failure 1 in NR_Imatrix()",
                             "allocation failure 2 in NR_Imatrix()");
}
// The 2-byte matrix reports its failures under the byte matrix's name.
NrMatrix<int16_t> NR_Smatrix(int rlo, int rhi, int clo, int chi) {
    return NrMatrix<int16_t>(rlo, rhi, clo, chi, "allocation failure 1 in NR_Cmatrix()",
                             "allocation failure 2 in NR_Cmatrix()");
}

NrMatrix<float> submatrix(const NrMatrix<float>& a, int oldrl, int oldrh, int oldcl, int newrl, int newcl) {
    const int rows = oldrh - oldrl + 1;
    // The view ends where a's columns end.
    const int newch = newcl + (a.ColHi() - oldcl);
    // The rows asked for must lie inside a's rows, and the first column inside its columns. Any
    // failed check goes through NR_Error and gives an empty matrix.
    if (!a || rows <= 0 || oldrl < a.RowLo() || oldrh > a.RowHi() || oldcl < a.ColLo() || oldcl > a.ColHi()) {
        NR_Error("allocation failure in submatrix()");
        return {};
    }
    std::vector<float*> starts(static_cast<size_t>(rows));
    // Each handle points at column oldcl of its source row, so view[r][c] reaches old column oldcl
    // + (c - newcl).
    for (int r = 0; r < rows; ++r) starts[static_cast<size_t>(r)] = a.RowData(oldrl + r) + (oldcl - a.ColLo());
    // The view does not own its rows, so freeing it releases only its row table.
    return NrMatrix<float>::View(starts.data(), newrl, newrl + rows - 1, newcl, newch,
                                 "allocation failure in submatrix()");
}

NrMatrix<float> convert_matrix(float* a, int rlo, int rhi, int clo, int chi) {
    const long long rows = static_cast<long long>(rhi) - rlo + 1;
    const long long cols = static_cast<long long>(chi) - clo + 1;
    if (!a || rows <= 0 || cols <= 0) {
        NR_Error("allocation failure in convert_matrix()");
        return {};
    }
    std::vector<float*> starts(static_cast<size_t>(rows));
    // Row r starts r * cols floats in. With columns 1..3, the rows start at a, a + 3, a + 6 and so
    // on.
    for (long long r = 0; r < rows; ++r) starts[static_cast<size_t>(r)] = a + r * cols;
    return NrMatrix<float>::View(starts.data(), rlo, rhi, clo, chi, "allocation failure in convert_matrix()");
}

std::string Util_JoinPath(const char* start, const char* part1, const char* part2, const char* part3,
                          const char* suffix) {
    // For example, "C:", "dir", "", "f" and ".txt": ':' needs no backslash, so the result is
    // "C:dir". The empty part is skipped. Then a backslash and "f" give "C:dir\f", and the suffix
    // gives "C:dir\f.txt".
    std::string out = start ? start : "";
    for (const char* part : {part1, part2, part3}) {
        if (!part || !*part) continue;
        if (!out.empty() && out.back() != '\\' && out.back() != ':') out += '\\';
        out += part;
    }
    if (suffix) out += suffix;
    return out;
}
