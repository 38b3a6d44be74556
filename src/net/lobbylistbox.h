// What the lobby's lists draw into: in the game the platform's owner-drawn list boxes, in tests a
// recording one. A list model pushes its rows (text and item data) and its selection here; no
// list logic lives behind it.
#pragma once
#include <cstdint>
#include <string>

class LobbyListBox {
public:
    virtual ~LobbyListBox() = default;
    virtual void Clear() = 0;
    virtual void Add(const std::string& text, uint32_t data) = 0;  // a row at the end
    virtual void Select(int row) = 0;                                // -1: none
};
