/*
 * Draws the command view's pointers into one 128 by 16 page of eight 16-pixel cells, one sprite
 * per cell, and records each cell's name and rectangle on the page "cmdcur". Colours come from the
 * caller's nearest-index function. Pixels left undrawn keep the key colour 255, so they show
 * through. Once every cell is drawn, the page goes through SpritePageBytes and is added to the
 * files.
 */
#include "command_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace content {

namespace {

// Eight cells of kCell fill kW exactly: 8 × 16 = 128.
constexpr int kCell = 16, kW = 128, kH = 16;
constexpr uint8_t kKey = 255;

struct Page {
    // Every pixel starts as the key, so only the drawn strokes show.
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(kW) * kH, kKey);
    int ox = 0;  // the current cell's left edge
    // Clips to the current cell, not to the page: a point outside 0..15 is dropped instead of
    // spilling into the neighbouring cell.
    void Put(int x, int y, uint8_t c) {
        if (x >= 0 && x < kCell && y >= 0 && y < kH) px[size_t(y) * kW + ox + x] = c;
    }
    // Steps n times along the longer axis using integer division. Line(3, 12, 7, 8) has n = 4 and
    // puts (3,12), (4,11), (5,10), (6,9) and (7,8). Equal ends give n = 0 and a single point.
    void Line(int x0, int y0, int x1, int y1, uint8_t c) {
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; ++i)
            Put(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
    }
    // Marks the pixels whose distance from the cell's centre (7.5, 7.5) lies in (r − 1.2, r], a
    // band about one pixel wide. With r = 7 the band runs from 5.8 to 7.
    void Ring(double r, uint8_t c) {
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const double d = std::hypot(x - 7.5, y - 7.5);
                if (d <= r && d > r - 1.2) Put(x, y, c);
            }
    }
};

}  // namespace

void AppendCommandSprites(std::vector<SpriteRecordSpec>& records, std::vector<NamedFile>& files,
                          const std::function<uint8_t(int, int, int)>& nearest) {
    const uint8_t white = nearest(255, 255, 255), green = nearest(0, 255, 0), red = nearest(255, 0, 0);
    const uint8_t yellow = nearest(255, 255, 0), cyan = nearest(0, 255, 255);
    Page page;
    int cell = 0;
    // Every pointer is centred on its cell: the display draws it centred on the mouse.
    auto sprite = [&](const std::string& name, auto draw) {
        // Setting the cell's origin before drawing lets each lambda draw in cell-local
        // coordinates.
        page.ox = cell * kCell;
        draw();
        // The record's rectangle is the cell just drawn: x = cell × 16, y = 0, 16 by 16.
        records.push_back({name, "cmdcur", cell * kCell, 0, kCell, kCell, 0});
        ++cell;
    };
    sprite("c_cross", [&] {
        page.Line(7, 2, 7, 5, white), page.Line(7, 10, 7, 13, white);
        page.Line(2, 7, 5, 7, white), page.Line(10, 7, 13, 7, white);
    });
    sprite("c_select", [&] {
        // Four corner brackets.
        for (int s : {0, 1}) {
            const int a = s ? 13 : 2, d = s ? -1 : 1;
            page.Line(2, a, 5, a, green), page.Line(10, a, 13, a, green);
            page.Line(2, a, 2, a + 3 * d, green), page.Line(13, a, 13, a + 3 * d, green);
        }
    });
    sprite("c_move", [&] {
        // Four arrowheads pointing in.
        page.Line(7, 1, 7, 5, green), page.Line(5, 3, 7, 5, green), page.Line(9, 3, 7, 5, green);
        page.Line(7, 10, 7, 14, green), page.Line(5, 12, 7, 10, green), page.Line(9, 12, 7, 10, green);
        page.Line(1, 7, 5, 7, green), page.Line(3, 5, 5, 7, green), page.Line(3, 9, 5, 7, green);
        page.Line(10, 7, 14, 7, green), page.Line(12, 5, 10, 7, green), page.Line(12, 9, 10, 7, green);
    });
    sprite("c_attack", [&] {
        page.Ring(7.0, red);
        page.Line(3, 3, 12, 12, red), page.Line(12, 3, 3, 12, red);
    });
    sprite("c_follow", [&] {
        // Two chevrons, one behind the other.
        for (int y : {3, 8}) page.Line(3, y + 4, 7, y, cyan), page.Line(7, y, 11, y + 4, cyan);
    });
    sprite("c_pickup", [&] {
        page.Line(7, 2, 7, 12, yellow), page.Line(4, 5, 7, 2, yellow), page.Line(10, 5, 7, 2, yellow);
        page.Line(3, 13, 11, 13, yellow);
    });
    sprite("c_dropof", [&] {
        page.Line(7, 2, 7, 11, yellow), page.Line(4, 8, 7, 11, yellow), page.Line(10, 8, 7, 11, yellow);
        page.Line(3, 13, 11, 13, yellow);
    });
    sprite("bignum_g..", [&] {
        // The map's pointer: a small green ring with a dot.
        page.Ring(4.0, green);
        page.Put(7, 7, green), page.Put(8, 8, green), page.Put(7, 8, green), page.Put(8, 7, green);
    });
    // Runs after all eight cells are drawn, so the page holds every pointer.
    files.push_back({"cmdcur.MAP", SpritePageBytes(kW, kH, page.px)});
}

}  // namespace content
