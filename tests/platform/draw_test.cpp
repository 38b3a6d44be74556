#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/tiny_font.h"

namespace {

constexpr PlatColour kInk = 0xFFFFFF;

// A memory context over a fresh black colour bitmap.
struct Canvas {
    PlatDC dc = 0;
    PlatGdiObj bitmap = 0;
    int width = 0, height = 0;
    Canvas(int w, int h, int bitCount = 32) : width(w), height(h) {
        dc = Plat_CreateCompatibleDC(0);
        bitmap = bitCount == 1 ? Plat_CreateBitmap(w, h, 1, 1, nullptr) : Plat_CreateCompatibleBitmap(dc, w, h);
        Plat_SelectObject(dc, bitmap);
    }
    // '#' where the pixel is the colour, '.' elsewhere, rows joined by '|'.
    std::string Picture(PlatColour colour = kInk) const {
        std::string out;
        for (int y = 0; y < height; ++y) {
            if (y) out += '|';
            for (int x = 0; x < width; ++x) out += Plat_GetPixel(dc, x, y) == colour ? '#' : '.';
        }
        return out;
    }
};

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Plat_DrawReset();
        ASSERT_TRUE(Plat_RegisterFont(TinyFont()));
    }
    void TearDown() override { Plat_DrawReset(); }
};

struct TextCase {
    const char* name;
    const char* text;
    PlatRect rect;
    uint32_t format;
    int tabLength;  // 0: no parameters
    int width, height;
    const char* picture;
};

TEST_F(DrawTest, DrawTextLaysOutAsAskedByExactPixels) {
    const TextCase cases[] = {
        {"centred and vertically centred", "ab", {0, 0, 10, 7}, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0, 10, 7,
         "..........|..........|...#.#....|...#.#....|...#.#....|..........|.........."},
        {"right-aligned", "ab", {0, 0, 10, 3}, DT_RIGHT | DT_SINGLELINE, 0, 10, 3,
         "......#.#.|......#.#.|......#.#."},
        {"word break at the width", "ab cd ef", {0, 0, 10, 6}, DT_WORDBREAK, 0, 10, 6,
         "#.#...#.#.|#.#...#.#.|#.#...#.#.|#.#.......|#.#.......|#.#......."},
        {"a long word overflows without the edit-control style", "abcdefg h", {0, 0, 6, 6}, DT_WORDBREAK | DT_NOCLIP, 0, 8, 6,
         "#.#.#.#.|#.#.#.#.|#.#.#.#.|#.......|#.......|#......."},
        {"the edit-control style cuts a long word", "abcdefg", {0, 0, 6, 9}, DT_WORDBREAK | DT_EDITCONTROL, 0, 8, 9,
         "#.#.#...|#.#.#...|#.#.#...|#.#.#...|#.#.#...|#.#.#...|#.......|#.......|#......."},
        {"tabs with a tab length of 25", "a\tb\tc", {0, 0, 104, 3}, DT_EXPANDTABS | DT_TABSTOP, 25, 104, 3, nullptr},
        {"right-aligned and wider than its rectangle is clipped", "abcdef", {4, 0, 10, 3}, DT_RIGHT | DT_SINGLELINE, 0,
         12, 3, "....#.#.#...|....#.#.#...|....#.#.#..."},
        {"the same without clipping shows every glyph that fits the buffer", "abcdef", {4, 0, 10, 3},
         DT_RIGHT | DT_SINGLELINE | DT_NOCLIP, 0, 12, 3, "#.#.#.#.#...|#.#.#.#.#...|#.#.#.#.#..."},
        {"glyph widths add up", "iWx", {0, 0, 8, 3}, DT_SINGLELINE, 0, 8, 3, "##..#...|##..#...|##..#..."},
    };
    // The tab case's picture: stops every 25 average widths (50 pixels).
    const std::string tabRow = std::string("#") + std::string(49, '.') + "#" + std::string(49, '.') + "#...";
    const std::string tabPicture = tabRow + "|" + tabRow + "|" + tabRow;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(c.width, c.height);
        Plat_SetTextColor(canvas.dc, kInk);
        Plat_SetBkMode(canvas.dc, TRANSPARENT);
        PlatRect rect = c.rect;
        PlatDrawTextParams params;
        params.tabLength = c.tabLength;
        Plat_DrawTextEx(canvas.dc, c.text, -1, &rect, c.format, c.tabLength ? &params : nullptr);
        const std::string expected = c.picture ? c.picture : tabPicture;
        EXPECT_EQ(canvas.Picture(), expected);
    }
}

// Stops of a table's own come first (in average widths, 2 pixels here), then the tab length goes
// on from the last; a list that steps back ends there. Measured and drawn alike.
TEST_F(DrawTest, TabStopsOfTheirOwnComeFirstAndTheTabLengthGoesOnFromTheLast) {
    const struct {
        const char* name;
        std::vector<int> stops;
        int width;               // of "a\tb\tc\td"
        std::vector<int> inked;  // the columns the four letters start at
    } cases[] = {
        {"two stops, then every 4", {3, 5}, 20, {0, 6, 10, 18}},
        {"a stop that steps back ends the list", {5, 3}, 28, {0, 10, 18, 26}},
        {"no stops: every 4", {}, 26, {0, 8, 16, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatDrawTextParams params;
        params.tabLength = 4;
        params.tabStops = c.stops.data();
        params.tabStopCount = int(c.stops.size());
        Canvas canvas(32, 3);
        PlatRect measured{0, 0, 32, 3};
        Plat_DrawTextEx(canvas.dc, "a\tb\tc\td", -1, &measured, DT_EXPANDTABS | DT_CALCRECT, &params);
        EXPECT_EQ(measured.right, c.width);
        Plat_SetTextColor(canvas.dc, kInk);
        Plat_SetBkMode(canvas.dc, TRANSPARENT);
        PlatRect rect{0, 0, 32, 3};
        Plat_DrawTextEx(canvas.dc, "a\tb\tc\td", -1, &rect, DT_EXPANDTABS, &params);
        std::string row(32, '.');
        for (int x : c.inked) row[size_t(x)] = '#';
        EXPECT_EQ(canvas.Picture(), row + "|" + row + "|" + row);
    }
}

TEST_F(DrawTest, CalculatingTheRectangleMeasuresWithoutDrawing) {
    Canvas canvas(12, 12);
    Plat_SetTextColor(canvas.dc, kInk);
    PlatRect rect{1, 2, 11, 2};
    const int height = Plat_DrawText(canvas.dc, "ab cd ef gh ij", -1, &rect, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 9) << "three lines of 3 pixels: \"ab cd\", \"ef gh\", \"ij\"";
    EXPECT_EQ(rect.bottom, 11);
    EXPECT_EQ(rect.right, 11) << "the widest line is the full 10 pixels";
    EXPECT_EQ(canvas.Picture().find('#'), std::string::npos) << "nothing drawn";

    PlatRect single{0, 0, 100, 50};
    EXPECT_EQ(Plat_DrawText(canvas.dc, "abc", -1, &single, DT_SINGLELINE | DT_CALCRECT), 3);
    EXPECT_EQ(single.right, 6) << "a single line bounds its last character";
    PlatRect centred{0, 0, 10, 9};
    EXPECT_EQ(Plat_DrawText(canvas.dc, "ab", -1, &centred, DT_SINGLELINE | DT_VCENTER), 6)
        << "a centred line reports where its bottom lies";
}

TEST_F(DrawTest, OpaqueTextFillsItsCellsWithTheBackgroundColour) {
    Canvas canvas(6, 3);
    Plat_SetTextColor(canvas.dc, kInk);
    Plat_SetBkColor(canvas.dc, 0x0000FF);
    Plat_SetBkMode(canvas.dc, OPAQUE);
    Plat_TextOut(canvas.dc, 0, 0, "ab", 2);
    EXPECT_EQ(canvas.Picture(), "#.#...|#.#...|#.#...");
    EXPECT_EQ(canvas.Picture(0x0000FF), ".#.#..|.#.#..|.#.#..") << "only the glyph cells get the background";
}

TEST_F(DrawTest, FontsAreListedAndChosenByFaceIgnoringCase) {
    ASSERT_TRUE(Plat_RegisterFont(TinyFont("Shell", 14)));
    ASSERT_TRUE(Plat_RegisterFont(TinyFont("Shell", 12)));
    ASSERT_TRUE(Plat_RegisterFont(TinyFont("System", 16)));
    EXPECT_EQ(Plat_ListFonts().size(), 4u);
    ASSERT_EQ(Plat_ListFonts("SHELL").size(), 2u);
    EXPECT_EQ(Plat_ListFonts("shell")[1].height, 12);
    EXPECT_EQ(Plat_ListFonts("shell")[0].averageWidth, 2);
    PlatFontInfo info;
    ASSERT_TRUE(Plat_GetFontInfo(Plat_CreateFont("shell", 13), &info));
    EXPECT_EQ(info.height, 14) << "the nearest height of the face, the first of equals";
    ASSERT_TRUE(Plat_GetFontInfo(Plat_CreateFont("Shell", 12), &info));
    EXPECT_EQ(info.height, 12);
    EXPECT_EQ(Plat_CreateFont("Arial", 12), 0u) << "an unknown face is no font";
    // A default context writes in "System".
    Canvas canvas(4, 4);
    int width = 0, height = 0;
    Plat_GetTextExtent(canvas.dc, "ab", 2, &width, &height);
    EXPECT_EQ(height, 16);
    // Malformed fonts are refused.
    PlatFontDesc bad = TinyFont();
    bad.glyphs['a'].mask.pop_back();
    EXPECT_FALSE(Plat_RegisterFont(bad));
    bad = TinyFont();
    bad.height = 0;
    EXPECT_FALSE(Plat_RegisterFont(bad));
}

struct RopCase {
    const char* name;
    uint32_t rop;
    PlatColour expected;
};

TEST_F(DrawTest, RasterOperationsCombineSourceAndDestination) {
    const PlatColour dest = 0x00F0F00F, source = 0x003355AA;
    const RopCase cases[] = {
        {"copy", SRCCOPY, source},
        {"and", SRCAND, dest & source},
        {"or", SRCPAINT, dest | source},
        {"invert (xor)", SRCINVERT, dest ^ source},
        {"not source", NOTSRCCOPY, ~source & 0xFFFFFF},
        {"erase", SRCERASE, source & ~dest & 0xFFFFFF},
        {"not dest", DSTINVERT, ~dest & 0xFFFFFF},
        {"blackness", BLACKNESS, 0},
        {"whiteness", WHITENESS, 0xFFFFFF},
    };
    for (const RopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas dst(2, 1), src(2, 1);
        Plat_SetPixel(dst.dc, 1, 0, dest);
        Plat_SetPixel(src.dc, 0, 0, source);
        ASSERT_TRUE(Plat_BitBlt(dst.dc, 1, 0, 1, 1, src.dc, 0, 0, c.rop));
        EXPECT_EQ(Plat_GetPixel(dst.dc, 1, 0), c.expected);
        EXPECT_EQ(Plat_GetPixel(dst.dc, 0, 0), 0u) << "outside the copy nothing changes";
    }
    Canvas dst(1, 1), src(1, 1);
    EXPECT_FALSE(Plat_BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 0x00123456)) << "an unknown operation is refused";
}

TEST_F(DrawTest, AKeyColourMaskMadeByTheBackgroundColourComposesATransparentBlit) {
    // Source: black (the key) at 0 and 2, red at 1, blue at 3. Backdrop: green everywhere.
    const PlatColour red = 0x0000FF, blue = 0xFF0000, green = 0x00FF00;
    Canvas source(4, 1), backdrop(4, 1), mask(4, 1, 1), inverse(4, 1, 1), result(4, 1);
    Plat_SetPixel(source.dc, 1, 0, red);
    Plat_SetPixel(source.dc, 3, 0, blue);
    for (int x = 0; x < 4; ++x) Plat_SetPixel(backdrop.dc, x, 0, green);

    // Colour to monochrome: the source's background colour becomes white (1).
    Plat_SetBkColor(source.dc, 0);
    Plat_BitBlt(mask.dc, 0, 0, 4, 1, source.dc, 0, 0, SRCCOPY);
    Plat_SetBkColor(source.dc, 0xFFFFFF);  // back to white, as the source widens masks below
    EXPECT_EQ(mask.Picture(0xFFFFFF), "#.#.");
    Plat_BitBlt(inverse.dc, 0, 0, 4, 1, mask.dc, 0, 0, NOTSRCCOPY);
    EXPECT_EQ(inverse.Picture(0xFFFFFF), ".#.#");

    // Monochrome to colour: white becomes the target's background colour, black its text colour.
    Canvas widened(4, 1);
    Plat_SetBkColor(widened.dc, 0x123456);
    Plat_SetTextColor(widened.dc, 0x654321);
    Plat_BitBlt(widened.dc, 0, 0, 4, 1, mask.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(widened.Picture(0x123456), "#.#.");
    EXPECT_EQ(widened.Picture(0x654321), ".#.#");

    // The composition: result = backdrop AND mask, source AND inverse mask, result OR source,
    // with the default colours (black text, white background) widening the masks.
    Plat_BitBlt(result.dc, 0, 0, 4, 1, backdrop.dc, 0, 0, SRCCOPY);
    Plat_BitBlt(result.dc, 0, 0, 4, 1, mask.dc, 0, 0, SRCAND);
    Plat_BitBlt(source.dc, 0, 0, 4, 1, inverse.dc, 0, 0, SRCAND);
    Plat_BitBlt(result.dc, 0, 0, 4, 1, source.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(Plat_GetPixel(result.dc, 0, 0), green);
    EXPECT_EQ(Plat_GetPixel(result.dc, 1, 0), red);
    EXPECT_EQ(Plat_GetPixel(result.dc, 2, 0), green);
    EXPECT_EQ(Plat_GetPixel(result.dc, 3, 0), blue);
}

TEST_F(DrawTest, MemoryContextsTakeBackTheirFirstBitmapSoThatTheirOwnCanBeDeleted) {
    // Two memory contexts at once, each with a bitmap of its own selected in and out again, as a
    // transparent blit does for every button it draws: the bitmaps must be deletable after.
    const PlatDC screen = Plat_CreateCompatibleDC(0);
    const PlatDC a = Plat_CreateCompatibleDC(screen), b = Plat_CreateCompatibleDC(screen);
    const PlatGdiObj first = Plat_CreateCompatibleBitmap(screen, 8, 8);
    const PlatGdiObj second = Plat_CreateBitmap(8, 8, 1, 1, nullptr);
    const PlatGdiObj oldA = Plat_SelectObject(a, first);
    const PlatGdiObj oldB = Plat_SelectObject(b, second);
    ASSERT_NE(oldA, 0u);
    EXPECT_EQ(Plat_SelectObject(b, first), 0u) << "a bitmap of its own is held by one context at a time";
    EXPECT_EQ(Plat_SelectObject(a, oldA), first);
    EXPECT_EQ(Plat_SelectObject(b, oldB), second);
    EXPECT_TRUE(Plat_DeleteObject(first));
    EXPECT_TRUE(Plat_DeleteObject(second));
    for (PlatDC dc : {a, b, screen}) EXPECT_TRUE(Plat_DeleteDC(dc));
}

TEST_F(DrawTest, StretchingPicksSourcePixelsAndCopiesWithinABitmapReadTheOldPixels) {
    Canvas canvas(4, 2);
    Plat_SetPixel(canvas.dc, 0, 0, 0x0000FF);
    Plat_SetPixel(canvas.dc, 1, 0, 0x00FF00);
    Canvas big(4, 2);
    Plat_StretchBlt(big.dc, 0, 0, 4, 2, canvas.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(big.Picture(0x0000FF), "##..|##..");
    EXPECT_EQ(big.Picture(0x00FF00), "..##|..##");
    // An overlapping copy within one bitmap.
    Plat_BitBlt(canvas.dc, 1, 0, 2, 1, canvas.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(Plat_GetPixel(canvas.dc, 1, 0), 0x0000FFu);
    EXPECT_EQ(Plat_GetPixel(canvas.dc, 2, 0), 0x00FF00u);
}

TEST_F(DrawTest, PensBrushesRectanglesAndLines) {
    Canvas canvas(8, 8);
    PlatGdiObj pen = Plat_CreatePen(PS_SOLID, 1, kInk);
    PlatGdiObj brush = Plat_CreateSolidBrush(0x0000FF);
    Plat_SelectObject(canvas.dc, pen);
    Plat_SelectObject(canvas.dc, brush);
    Plat_Rectangle(canvas.dc, 1, 1, 5, 4);
    EXPECT_EQ(canvas.Picture(), "........|.####...|.#..#...|.####...|........|........|........|........");
    EXPECT_EQ(canvas.Picture(0x0000FF), "........|........|..##....|........|........|........|........|........");
    EXPECT_FALSE(Plat_DeleteObject(pen)) << "a selected pen stays";
    Plat_SelectObject(canvas.dc, Plat_GetStockObject(BLACK_PEN));
    EXPECT_TRUE(Plat_DeleteObject(pen));
    EXPECT_FALSE(Plat_DeleteObject(Plat_GetStockObject(BLACK_PEN))) << "stock objects stay";

    // A line stops short of its end point; a wide pen is as thick as its width.
    Canvas lines(10, 10);
    PlatGdiObj wide = Plat_CreatePen(PS_SOLID, 4, kInk);
    Plat_SelectObject(lines.dc, wide);
    Plat_MoveTo(lines.dc, 4, 5);
    Plat_LineTo(lines.dc, 8, 5);
    std::string picture = lines.Picture();
    EXPECT_EQ(picture, "..........|..........|..........|..#######.|..#######.|..#######.|..#######.|..........|..........|..........");
    Canvas thin(6, 1);
    Plat_SelectObject(thin.dc, Plat_GetStockObject(WHITE_PEN));
    Plat_MoveTo(thin.dc, 1, 0);
    Plat_LineTo(thin.dc, 4, 0);
    EXPECT_EQ(thin.Picture(), ".###..");
    // A hollow brush fills nothing; FillRect stops before right and bottom.
    Canvas fill(4, 3);
    Plat_FillRect(fill.dc, PlatRect{1, 0, 3, 2}, Plat_GetStockObject(WHITE_BRUSH));
    Plat_FillRect(fill.dc, PlatRect{0, 0, 4, 3}, Plat_GetStockObject(NULL_BRUSH));
    EXPECT_EQ(fill.Picture(), ".##.|.##.|....");
}

// The usual way with temporary bitmaps (the shell's transparent blit makes four per widget
// painted): several memory contexts each take one, each gets its first bitmap back, and the
// temporaries are deleted. Every context can take back the 1 x 1 bitmap it started with, so every
// delete lets go of its bitmap's storage.
TEST_F(DrawTest, BitmapsSelectedOutOfSeveralContextsCanAllBeDeleted) {
    std::vector<PlatDC> contexts;
    std::vector<PlatGdiObj> bitmaps, first;
    for (int i = 0; i < 3; ++i) {
        contexts.push_back(Plat_CreateCompatibleDC(0));
        bitmaps.push_back(i == 0 ? Plat_CreateBitmap(64, 64, 1, 1, nullptr) : Plat_CreateCompatibleBitmap(0, 64, 64));
        first.push_back(Plat_SelectObject(contexts.back(), bitmaps.back()));
        ASSERT_NE(first.back(), 0u);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Plat_DeleteObject(bitmaps[size_t(i)])) << "a selected bitmap stays";
        EXPECT_EQ(Plat_SelectObject(contexts[size_t(i)], first[size_t(i)]), bitmaps[size_t(i)]) << "context " << i;
        EXPECT_TRUE(Plat_DeleteObject(bitmaps[size_t(i)])) << "context " << i;
        EXPECT_FALSE(Plat_GetBitmapSize(bitmaps[size_t(i)], nullptr, nullptr, nullptr)) << "context " << i;
    }
    // The first bitmap is the stock one: it outlives every delete, and a colour bitmap still goes
    // to one context only.
    EXPECT_FALSE(Plat_DeleteObject(first[0]));
    const PlatGdiObj shared = Plat_CreateCompatibleBitmap(0, 4, 4);
    EXPECT_NE(Plat_SelectObject(contexts[0], shared), 0u);
    EXPECT_EQ(Plat_SelectObject(contexts[1], shared), 0u);
    for (PlatDC dc : contexts) EXPECT_TRUE(Plat_DeleteDC(dc));
    EXPECT_TRUE(Plat_DeleteObject(shared));
}

TEST_F(DrawTest, DeviceIndependentPicturesDrawAsRgbOrThroughThePalette) {
    // 2 x 2, 8 bits, bottom-up: the stored first row is the picture's bottom row.
    const uint8_t bits[] = {0, 1, 0, 0, 2, 3, 0, 0};
    const uint8_t rgbTable[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};  // red green blue white
    PlatDib dib;
    dib.width = 2;
    dib.height = 2;
    dib.bitCount = 8;
    dib.colourTable = rgbTable;
    dib.colourCount = 4;
    dib.bits = bits;
    dib.bitsSize = sizeof bits;
    Canvas canvas(2, 2);
    EXPECT_EQ(Plat_SetDIBitsToDevice(canvas.dc, 0, 0, dib, DIB_RGB_COLORS), 2);
    EXPECT_EQ(Plat_GetPixel(canvas.dc, 0, 1), Plat_RGB(255, 0, 0));
    EXPECT_EQ(Plat_GetPixel(canvas.dc, 1, 1), Plat_RGB(0, 255, 0));
    EXPECT_EQ(Plat_GetPixel(canvas.dc, 0, 0), Plat_RGB(0, 0, 255));
    EXPECT_EQ(Plat_GetPixel(canvas.dc, 1, 0), Plat_RGB(255, 255, 255));

    // Palette-relative: the table holds indices into the context's palette.
    const PlatColour entries[] = {Plat_RGB(1, 2, 3), Plat_RGB(4, 5, 6), Plat_RGB(7, 8, 9), Plat_RGB(10, 11, 12)};
    PlatGdiObj palette = Plat_CreatePalette(entries, 4);
    Plat_SelectPalette(canvas.dc, palette);
    const uint8_t indexTable[] = {3, 0, 2, 0, 1, 0, 0, 0};
    dib.colourTable = indexTable;
    Plat_SetDIBitsToDevice(canvas.dc, 0, 0, dib, DIB_PAL_COLORS);
    EXPECT_EQ(Plat_GetPixel(canvas.dc, 0, 1), Plat_RGB(10, 11, 12));
    EXPECT_EQ(Plat_GetPixel(canvas.dc, 1, 0), Plat_RGB(1, 2, 3));

    // 24 bits top-down (negative height), blue-green-red bytes, rows padded to 4 bytes.
    const uint8_t rgb24[] = {10, 20, 30, 0, 40, 50, 60, 0};
    PlatDib deep;
    deep.width = 1;
    deep.height = -2;
    deep.bitCount = 24;
    deep.bits = rgb24;
    deep.bitsSize = 4;  // the second row is missing
    Canvas column(1, 2);
    EXPECT_EQ(Plat_SetDIBitsToDevice(column.dc, 0, 0, deep, DIB_RGB_COLORS), 1) << "rows past the data are not read";
    EXPECT_EQ(Plat_GetPixel(column.dc, 0, 0), Plat_RGB(30, 20, 10));
    EXPECT_EQ(Plat_GetPixel(column.dc, 0, 1), 0u);
    deep.bitCount = 16;
    EXPECT_EQ(Plat_SetDIBitsToDevice(column.dc, 0, 0, deep, DIB_RGB_COLORS), 0) << "unsupported depth";
}

TEST_F(DrawTest, MonochromeBitmapsTakeWordAlignedRows) {
    // 3 x 2: rows of one 16-bit word, leftmost pixel in the top bit.
    const uint8_t bits[] = {0xA0, 0x00, 0x40, 0x00};
    PlatGdiObj bitmap = Plat_CreateBitmap(3, 2, 1, 1, bits);
    int w = 0, h = 0, depth = 0;
    ASSERT_TRUE(Plat_GetBitmapSize(bitmap, &w, &h, &depth));
    EXPECT_EQ(depth, 1);
    PlatDC dc = Plat_CreateCompatibleDC(0);
    Plat_SelectObject(dc, bitmap);
    std::string picture;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) picture += Plat_GetPixel(dc, x, y) ? '#' : '.';
    EXPECT_EQ(picture, "#.#.#.");
    EXPECT_EQ(Plat_GetPixel(dc, 3, 0), 0xFFFFFFFFu) << "outside the bitmap";
}

}  // namespace
