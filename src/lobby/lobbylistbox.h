// What the lobby's lists draw into: in the game the platform's owner-drawn list boxes, in tests a
// recording one. A list model pushes its rows (text and item data) and its selection here; no
// list logic lives behind it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "platform/window.h"

class LobbyListBox {
public:
    virtual ~LobbyListBox() = default;
    virtual void Clear() = 0;
    virtual void Add(const std::string& text, uint32_t data) = 0;  // a row at the end
    virtual void Select(int row) = 0;                                // -1: none
};

// The game's one: the rows of a platform list box (text, with the item data beside it).
class LobbyListBoxRows : public LobbyListBox {
public:
    explicit LobbyListBoxRows(WindowHandle list) : list_(list) {}
    // A model refills its rows whenever one of them changes (every listing pass, every ping
    // answer): the rows the player scrolled to stay in view through it.
    void Clear() override {
        keptTop_ = int(Plat_SendMessage(list_, LB_GETTOPINDEX, 0, 0));
        Plat_SendMessage(list_, LB_RESETCONTENT, 0, 0);
    }
    void Add(const std::string& text, uint32_t data) override {
        const LResult row = Plat_SendMessage(list_, LB_ADDSTRING, 0, reinterpret_cast<LParam>(text.c_str()));
        if (row >= 0) Plat_SendMessage(list_, LB_SETITEMDATA, WParam(row), LParam(data));
    }
    void Select(int row) override {
        Plat_SendMessage(list_, LB_SETCURSEL, WParam(row), 0);
        if (keptTop_ <= 0) return;
        const LResult count = Plat_SendMessage(list_, LB_GETCOUNT, 0, 0);
        if (count > 0) Plat_SendMessage(list_, LB_SETTOPINDEX, WParam(keptTop_ < count ? keptTop_ : count - 1), 0);
        keptTop_ = -1;
    }

private:
    WindowHandle list_;
    int keptTop_ = -1;
};
