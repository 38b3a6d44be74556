// Column heads of the shell's player lists as drawn: where a label's letters fall across its
// box, measured in the label's own font, and the checks that a head stands over its field.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "shell/shellwidgets.h"

// A head's text, where its letters are, its box.
struct ColumnHead {
    std::string text;
    int left = 0, right = 0;
    PlatRect rect;
};

inline ColumnHead DrawnColumnHead(PlatDC dc, const ShellText& label) {
    const PlatGdiObj old = Plat_SelectObject(dc, label.font);
    int width = 0;
    Plat_GetTextExtent(dc, label.text, -1, &width, nullptr);
    Plat_SelectObject(dc, old);
    const PlatRect& r = label.rect;
    const int left = (label.format & DT_RIGHT)    ? r.right - width
                     : (label.format & DT_CENTER) ? (r.left + r.right - width) / 2
                                                  : r.left;
    return {label.text, left, left + width, r};
}

// Head i over at least half of its field (or of itself, when narrower) and two pixels apart
// from the next head.
inline void ExpectHeadOverItsField(const std::vector<ColumnHead>& heads, size_t i, std::pair<int, int> field) {
    const ColumnHead& h = heads[i];
    EXPECT_GT(h.right - h.left, 0);
    const int overlap = std::min(h.right, field.second) - std::max(h.left, field.first);
    EXPECT_GE(overlap * 2, std::min(h.right - h.left, field.second - field.first)) << "over its field";
    if (i + 1 < heads.size()) {
        EXPECT_GE(heads[i + 1].left - h.right, 2) << "apart from " << heads[i + 1].text;
    }
}
