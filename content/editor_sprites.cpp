/*
 * Draws the terrain editor's icons into one page of palette indices and appends one sprite record
 * per icon, plus the page itself as "edterr.MAP". The page is kColumns x kRows cells of kCell
 * pixels. AppendTerrainEditorSprites turns its colours into indices once, through the caller's
 * nearest function. It then calls the sprite lambda for each icon: the lambda points the Page at
 * the next free cell, runs the icon's drawing and records that cell's rectangle under the icon's
 * name. Page's helpers draw in cell-local coordinates and clip to the cell, so the call order
 * alone decides which cell each icon gets.
 */
#include "editor_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace content {

namespace {

// The page holds 16 x 2 = 32 cells, of which 24 are drawn here. Cells 16 and on start the second
// row. A call beyond the 32nd would place its corner below the page, so kRows has to grow with the
// icon count.
constexpr int kCell = 16, kColumns = 16, kRows = 2, kW = kCell * kColumns, kH = kCell * kRows;
// The page starts filled with this index, and drawing it puts a pixel back to that background, as
// edit_rot.0 does.
constexpr uint8_t kKey = 255;

struct Page {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(kW) * kH, kKey);
    // The sprite lambda sets these before each drawing, and Put adds them to every cell-local
    // point.
    int ox = 0, oy = 0;  // the current cell's corner
    // Points outside 0..15 on either axis are dropped without a write, so a shape may run past its
    // cell's edge without touching a neighbour.
    void Put(int x, int y, uint8_t c) {
        if (x >= 0 && x < kCell && y >= 0 && y < kCell) px[size_t(oy + y) * kW + ox + x] = c;
    }
    void Line(int x0, int y0, int x1, int y1, uint8_t c) {
        // Takes n steps along the longer axis and truncates the other axis toward zero. For (1,8)
        // to (7,4), n is 6 and y goes 8, 8, 7, 6, 6, 5, 4. When both ends are the same point, n is
        // 0 and a single pixel is drawn.
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; ++i) Put(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
    }
    // Both corners are inclusive.
    void Box(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Put(x, y, c);
    }
    // Lights every pixel of the cell whose distance from (cx, cy) lies in (r - 1.2, r], which
    // gives a band about one pixel thick.
    void Ring(double cx, double cy, double r, uint8_t c) {
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                if (d <= r && d > r - 1.2) Put(x, y, c);
            }
    }
    // A bell from x 1 to 14 over the base line, peak height h.
    void Bell(int base, int h, uint8_t c) {
        // The first segment starts on the base line at x 1, so the curve rises out of the base.
        int lx = 1, ly = base;
        for (int x = 1; x <= 14; ++x) {
            // This is a Gaussian centred at x 7.5 with a spread of 2.5. With h 8, x 7 gives u =
            // -0.2 and lround(8 * 0.98) = 8, so y is base - 8. At x 1, u is -2.6, the term is
            // about 0.27 and it rounds to 0, so the ends sit on the base.
            const double u = (x - 7.5) / 2.5;
            const int y = base - static_cast<int>(std::lround(h * std::exp(-u * u / 2)));
            Line(lx, ly, x, y, c);
            lx = x, ly = y;
        }
    }
};

}  // namespace

// Every record names the "edterr" page and a 16 x 16 rectangle at its cell's corner.
void AppendTerrainEditorSprites(std::vector<SpriteRecordSpec>& records, std::vector<NamedFile>& files,
                                const std::function<uint8_t(int, int, int)>& nearest) {
    const uint8_t white = nearest(255, 255, 255), black = nearest(0, 0, 0), yellow = nearest(255, 255, 0);
    const uint8_t green = nearest(0, 200, 0), brown = nearest(150, 100, 40), blue = nearest(60, 120, 255);
    Page page;
    int cell = 0;
    // A cell index becomes a corner, for example cell 17 gives ox 16 and oy 16. The record is
    // pushed after draw() with that same corner, and only then does cell advance.
    auto sprite = [&](const std::string& name, auto draw) {
        page.ox = (cell % kColumns) * kCell;
        page.oy = (cell / kColumns) * kCell;
        draw();
        records.push_back({name, "edterr", page.ox, page.oy, kCell, kCell, 0});
        ++cell;
    };
    // Both arrows have a shaft from top to bottom, and each side of the head runs 3 pixels back
    // from the tip at (x, top) for up or (x, bottom) for down.
    auto upArrow = [&](int x, int top, int bottom, uint8_t c) {
        page.Line(x, top, x, bottom, c), page.Line(x - 3, top + 3, x, top, c), page.Line(x + 3, top + 3, x, top, c);
    };
    auto downArrow = [&](int x, int top, int bottom, uint8_t c) {
        page.Line(x, top, x, bottom, c), page.Line(x - 3, bottom - 3, x, bottom, c), page.Line(x + 3, bottom - 3, x, bottom, c);
    };
    sprite("edit_eye.0", [&] {  // the picker: an eye
        page.Line(1, 8, 7, 4, white), page.Line(7, 4, 14, 8, white);
        page.Line(1, 8, 7, 12, white), page.Line(7, 12, 14, 8, white);
        page.Box(6, 7, 9, 9, blue);
    });
    sprite("edit_rot.0", [&] {  // a turning arrow
        page.Ring(7.5, 7.5, 5.5, white);
        // Erases the ring's top-right corner back to the background, so the yellow arrowhead drawn
        // next sits in a gap in the circle.
        page.Box(11, 1, 14, 4, kKey);
        page.Line(10, 2, 13, 2, yellow), page.Line(13, 2, 13, 5, yellow);
    });
    sprite("edit_v.0", [&] {  // a flip top to bottom
        upArrow(7, 1, 7, white), downArrow(7, 8, 14, white), page.Line(2, 7, 13, 7, yellow);
    });
    sprite("edit_h.0", [&] {  // a flip left to right
        page.Line(1, 7, 14, 7, white), page.Line(1, 7, 4, 4, white), page.Line(1, 7, 4, 10, white);
        page.Line(14, 7, 11, 4, white), page.Line(14, 7, 11, 10, white), page.Line(7, 2, 7, 13, yellow);
    });
    sprite("edit_pnt.0", [&] {  // a brush
        page.Line(13, 1, 6, 8, brown), page.Line(14, 2, 7, 9, brown), page.Box(2, 9, 6, 13, yellow);
    });
    sprite("edit_mag.0", [&] {  // a magnifier
        page.Ring(6, 6, 4.5, white), page.Line(9, 9, 14, 14, white), page.Line(10, 9, 14, 13, white);
    });
    sprite("edit_sol.0", [&] { page.Box(2, 2, 13, 13, green); });
    sprite("edit_cap.0", [&] { page.Box(2, 2, 13, 7, green), page.Box(2, 8, 13, 13, brown); });
    sprite("edit_dia.0", [&] {
        for (int y = 2; y <= 13; ++y)
            for (int x = 2; x <= 13; ++x) page.Put(x, y, x > y ? green : brown);
    });
    sprite("edit_var.0", [&] {
        page.Box(2, 2, 6, 6, green), page.Box(9, 2, 13, 6, yellow), page.Box(2, 9, 6, 13, brown), page.Box(9, 9, 13, 13, blue);
    });
    sprite("edit_ady.0", [&] {  // raise or lower
        page.Box(1, 11, 14, 14, brown), upArrow(5, 1, 9, white), downArrow(10, 1, 9, white);
    });
    sprite("edit_flt.0", [&] {  // flatten
        page.Box(1, 11, 14, 14, brown), page.Line(1, 9, 14, 9, yellow), downArrow(7, 1, 7, white);
    });
    sprite("edit_pt.0", [&] {  // one cell
        page.Box(1, 11, 14, 14, brown), page.Box(6, 9, 9, 10, yellow), upArrow(7, 1, 7, white);
    });
    sprite("edit_x.0", [&] {  // brush width
        page.Line(1, 7, 14, 7, white), page.Line(1, 3, 1, 11, yellow), page.Line(14, 3, 14, 11, yellow);
    });
    sprite("edit_y.0", [&] {  // brush height
        page.Line(7, 1, 7, 14, white), page.Line(3, 1, 11, 1, yellow), page.Line(3, 14, 11, 14, yellow);
    });
    sprite("edit_inc.0", [&] {  // the increment
        page.Line(1, 4, 7, 4, white), page.Line(4, 1, 4, 7, white), page.Line(8, 11, 14, 11, white);
        page.Line(2, 14, 13, 1, yellow);
    });
    sprite("edit_adb.0", [&] { page.Bell(14, 8, white), upArrow(7, 0, 4, yellow); });
    sprite("edit_bel.0", [&] { page.Bell(14, 11, white), page.Line(1, 14, 14, 14, brown); });
    sprite("edit_drp.0", [&] {  // a drop
        page.Ring(7.5, 9.5, 4.5, blue), page.Line(7, 1, 4, 6, blue), page.Line(8, 1, 11, 6, blue);
    });
    sprite("edit_z.0", [&] {  // brush depth
        page.Line(2, 13, 13, 2, white), page.Line(13, 2, 9, 2, white), page.Line(13, 2, 13, 6, white);
        page.Line(2, 13, 6, 13, white), page.Line(2, 13, 2, 9, white);
    });
    sprite("edit_std.0", [&] {  // bell width
        page.Bell(14, 9, white), page.Line(3, 2, 12, 2, yellow), page.Line(3, 0, 3, 4, yellow), page.Line(12, 0, 12, 4, yellow);
    });
    sprite("edit_blr.0", [&] {  // smoothing: a jagged line over a smooth one
        page.Line(1, 6, 4, 2, white), page.Line(4, 2, 7, 7, white), page.Line(7, 7, 10, 2, white), page.Line(10, 2, 14, 6, white);
        page.Bell(14, 4, yellow);
    });
    // The tip is at the cell's origin (0,0), which is why this icon's lines start there instead of
    // 1 pixel in like most others.
    sprite("edit_arw", [&] {  // the pointer, tip at the top left
        page.Line(0, 0, 0, 11, white), page.Line(0, 0, 8, 8, white), page.Line(0, 11, 3, 8, white);
        page.Line(3, 8, 8, 8, white), page.Line(3, 9, 6, 14, white), page.Line(1, 2, 1, 9, black);
    });
    sprite("edit_but.0", [&] {  // the button frame
        page.Line(0, 0, 15, 0, white), page.Line(0, 0, 0, 15, white);
        page.Line(0, 15, 15, 15, black), page.Line(15, 0, 15, 15, black);
    });
    // Runs only after every cell is drawn, so the page bytes include all of the icons.
    files.push_back({"edterr.MAP", SpritePageBytes(kW, kH, page.px)});
}

}  // namespace content
