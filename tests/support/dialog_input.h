// What a player does to a dialog, sent as its window messages: a click at a point, a row picked
// in a list; and what a list shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/window.h"

namespace dialogtest {

inline LParam Point(int x, int y) { return LParam(uint32_t(y) << 16 | uint32_t(x)); }

// The mouse moves there, presses and lets go.
inline void ClickAt(WindowHandle dialog, int x, int y) {
    Plat_SendMessage(dialog, WM_MOUSEMOVE, 0, Point(x, y));
    Plat_SendMessage(dialog, WM_LBUTTONDOWN, 1, Point(x, y));
    Plat_SendMessage(dialog, WM_LBUTTONUP, 0, Point(x, y));
}

// The player picks a row of a list: the selection, then the list's notice to the dialog.
inline void PickRow(WindowHandle dialog, int list, int row) {
    Plat_SendDlgItemMessage(dialog, list, LB_SETCURSEL, WParam(row), 0);
    Plat_SendMessage(dialog, WM_COMMAND, WParam(uint32_t(LBN_SELCHANGE) << 16 | uint32_t(list)),
                     LParam(Plat_GetDlgItem(dialog, list)));
}

// The rows' texts, top to bottom.
inline std::vector<std::string> Rows(WindowHandle dialog, int list) {
    std::vector<std::string> rows;
    const LResult count = Plat_SendDlgItemMessage(dialog, list, LB_GETCOUNT, 0, 0);
    for (LResult i = 0; i < count; ++i) {
        char text[256] = {};
        Plat_SendDlgItemMessage(dialog, list, LB_GETTEXT, WParam(i), reinterpret_cast<LParam>(text));
        rows.emplace_back(text);
    }
    return rows;
}

}  // namespace dialogtest
