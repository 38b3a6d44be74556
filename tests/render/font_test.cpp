/*
 * Builds bitmap fonts from FontSpec descriptions, loads them through Font_LoadBytes and checks
 * what drawing and measuring produce. Each FontSpec is turned into file bytes by
 * content::FontFileBytes and loaded with flags that pick single-byte or double-byte glyphs. The
 * result is held in a FontPtr that releases it with Font_Free. Glyphs are drawn into SpriteTest
 * Target buffers and read back with At and FirstInk. The font's ink and background colour maps and
 * the buffer's clip rectangle decide which destination pixels change and to what. Double-byte text
 * goes through DbcsLeadTable, and the glyph cache hands out sprite cells.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/bytes.h"
#include "core/text.h"
#include "sprite_fixture.h"

using content::FontSpec;
using content::GlyphSpec;

namespace {

// A glyph of width w in a font of height h: ink where the pattern has '#', row by row.
GlyphSpec Glyph(int w, const std::string& pattern) {
    GlyphSpec g;
    g.width = w;
    // Each pattern character becomes one byte of rows, 9 for '#' and 255 otherwise, so a pattern
    // needs width times font height characters: 'A' at height 2 uses "####" for 2 x 2.
    for (char c : pattern) g.rows.push_back(static_cast<char>(c == '#' ? 9 : 255));
    return g;
}

// Lets unique_ptr hand fonts back to Font_Free instead of calling delete on them.
struct FontDeleter {
    void operator()(BitmapFont* f) const { Font_Free(f); }
};
using FontPtr = std::unique_ptr<BitmapFont, FontDeleter>;

// A FontPtr that tests as false means the loader rejected the bytes. Callers check this with
// ASSERT_TRUE before drawing.
FontPtr Make(const FontSpec& spec, int32_t flags = 2) {
    const std::string bytes = content::FontFileBytes(spec);
    return FontPtr(Font_LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), flags));
}

// 128 glyphs of height 2, empty except: 'A' 2 wide all ink, 'B' 6 wide all ink, code 1 of width 0,
// code 2 of width 205, and glyph 42 a 1-wide column.
FontSpec SmallSpec(int count = 128) {
    FontSpec spec;
    spec.height = 2;
    spec.glyphs.assign(static_cast<size_t>(count), GlyphSpec{});
    auto set = [&](int code, GlyphSpec g) {
        // Codes at or past count are dropped, so SmallSpec(42) has no glyph 42, and any count up
        // to 66 leaves out 'A' and 'B'.
        if (code < count) spec.glyphs[static_cast<size_t>(code)] = g;
    };
    set('A', Glyph(2, "####"));
    set('B', Glyph(6, "############"));
    set(2, Glyph(205, std::string(410, '.')));
    set(42, Glyph(1, "##"));
    return spec;
}

// Any nonzero pixel counts as drawn, so the result only means something on a buffer whose
// untouched pixels are 0; it returns -1 when the row holds nothing from `from` on.
int FirstInk(const GraphicBuffer* b, int row, int from = 0) {
    for (int x = from; x < b->width; ++x)
        if (b->pixels[row * b->width + x] != 0) return x;
    return -1;
}

}  // namespace

TEST_F(SpriteTest, TextLayoutOfTabsNewlinesAndEmptyGlyphs) {
    FontPtr font = Make(SmallSpec());
    ASSERT_TRUE(font);
    struct Case {
        const char* text;
        int firstB;  // column of the B after the start x of 3
    };
    // Eight explicit stops, the last at 400, so a pen at 410 has none left to its right.
    const int stops[8] = {50, 100, 150, 200, 250, 300, 350, 400};
    for (bool allStops : {false, true}) {
        if (allStops) Font_SetTabStops(8, stops);
        else Font_ResetTabStops();
        // With default stops the second B lands 32 right of the start; with the explicit stops it
        // lands at the first stop past 6, that is 50. The tab after 410 finds no stop and falls
        // back to a plain 32.
        const Case cases[] = {{"\x01" "B", 3},  // width 0: no advance
                              {"B\tB", allStops ? 3 + 50 : 3 + 32},  // the first stop right of 6
                              {"\x02\x02\tB", 3 + 442}};  // no stop right of 410: 32 more
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            GraphicBuffer* t = Target(500, 2);
            Font_SetColor(font.get(), 15);
            Font_DrawText(font.get(), t, 3, 0, c.text);
            // Texts starting with B skip that B's columns 3..8 by scanning from 10. The other
            // texts draw no ink before their B, so the first inked column is the B.
            const int last = c.text[0] == 'B' ? FirstInk(t, 0, 10) : FirstInk(t, 0);
            EXPECT_EQ(last, c.firstB);
        }
    }
    // With all eight stops passed a tab moves 32; with the defaults 410 lies past 256 as well.
    Font_SetTabStops(8, stops);
    // 410 for the two wide glyphs, 32 for the tab past the last stop, 6 for B: 448.
    EXPECT_EQ(Font_TextWidth(font.get(), "\x02\x02\tB"), 410 + 32 + 6);
    int w = -1, h = -1;
    // A trailing newline adds no line: "AB\n" measures 2 + 6 wide and one line of height 2.
    Font_MeasureText(font.get(), "AB\n", &w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 2);
    Font_MeasureText(font.get(), "\n", &w, &h);
    // Packs both results so one check covers a 0 x 0 size for a lone newline.
    EXPECT_EQ(w * 100 + h, 0);
    // Two lines of a height-2 font report 6, one font height more than the lines themselves,
    // unlike the 2 MeasureText gives for "AB\n".
    EXPECT_EQ(Font_TextHeight(font.get(), "A\nA"), 2 + 2 + 2);
}

TEST_F(SpriteTest, GlyphPixelsThroughTheColourMapsAndTheClipRectangle) {
    FontPtr font = Make(SmallSpec());
    // Fills 8 x 4 with 40. The clip is (2,1)-(6,3), and glyph coordinates count from that corner,
    // so x 3, y 0 becomes buffer column 5, row 1.
    GraphicBuffer* t = Target(8, 4, 40);
    Graphic_SetClipRect(t, 2, 1, 6, 3);
    Font_SetColor(font.get(), 15);
    Font_DrawChar8(font.get(), t, 3, 0, 'B');  // columns 5..10 of the buffer, clipped at 6
    EXPECT_EQ(At(t, 4, 1), 40);
    EXPECT_EQ(At(t, 5, 1), 15);
    EXPECT_EQ(At(t, 6, 2), 15);
    EXPECT_EQ(At(t, 7, 1), 40) << "outside the clip rectangle";
    EXPECT_EQ(At(t, 5, 3), 40) << "below the glyph";

    // Pixel 1 gets a different colour, so an identity ink map can be seen keeping each destination
    // colour rather than painting one.
    GraphicBuffer* u = Target(4, 2, 33);
    u->pixels[1] = 77;
    Font_SetColor(font.get(), 300);  // identity: ink keeps the destination's colour
    Font_SetSourceRemap(font.get(), 5);
    Font_DrawChar8(font.get(), u, 0, 0, 'A');
    // ' ' in SmallSpec is the default empty GlyphSpec, so column 2 keeps 33.
    Font_DrawChar8(font.get(), u, 2, 0, ' ');  // a background glyph of width 0 paints nothing
    EXPECT_EQ(At(u, 0, 0), 33);
    EXPECT_EQ(At(u, 1, 0), 77);
    EXPECT_EQ(At(u, 2, 0), 33);
    FontSpec spec = SmallSpec();
    spec.glyphs[' '] = Glyph(1, "..");
    FontPtr spaced = Make(spec);
    // The remap is set per font, so the new font needs its own call before its all-background
    // space shows the background map's 5.
    Font_SetSourceRemap(spaced.get(), 5);
    Font_DrawChar8(spaced.get(), u, 3, 0, ' ');
    EXPECT_EQ(At(u, 3, 1), 5) << "background pixels go through the background map";
}

TEST_F(SpriteTest, ScaledTextScalesTheStartAndTabsButNotGlyphs) {
    FontPtr font = Make(SmallSpec());
    GraphicBuffer& screen = g_graphicDriver.screen;
    // The global screen record gets a 1280 x 960 clip for the scaled draw and is put back right
    // after, so later tests see it unchanged.
    const GraphicBuffer saved = screen;
    screen.clipLeft = 0;
    screen.clipTop = 0;
    screen.clipRight = 1279;
    screen.clipBottom = 959;
    GraphicBuffer* t = Target(200, 12);
    Font_DrawTextScaled(font.get(), t, 10, 5, "B\tB");
    screen = saved;
    // A start of (10, 5) lands at column 20, row 10. The tab advances 64, twice the default 32,
    // while the first B still covers only columns 20..25.
    EXPECT_EQ(FirstInk(t, 10), 20);
    EXPECT_EQ(FirstInk(t, 10, 26), 20 + 64);
    EXPECT_EQ(At(t, 26, 10), 0) << "the first B stays 6 wide";
}

TEST_F(SpriteTest, SixteenBitGlyphsUseTheInkColourOfPaletteColors16) {
    FontPtr font = Make(SmallSpec());
    // PaletteColors16 is global, so entry 15 is saved here and restored at the end.
    const uint16_t saved = PaletteColors16[15];
    PaletteColors16[15] = 0xABCD;
    GraphicBuffer b;
    Graphic_InitBuffer(&b, 4, 2, nullptr, kGraphicFormat16);
    // 16 bytes cover all 8 pixels of the 4 x 2 16-bit buffer with 0x1111, so untouched pixels are
    // easy to tell apart.
    std::memset(b.pixels, 0x11, 16);
    Font_SetColor(font.get(), 15);
    // 'A' at x 1 covers pixels 1 and 2 of row 0 and pixels 5 and 6 of row 1; pixel 0 stays 0x1111.
    Font_DrawChar16(font.get(), &b, 1, 0, 'A');
    const uint16_t* p = reinterpret_cast<const uint16_t*>(b.pixels);
    EXPECT_EQ(p[0], 0x1111);
    EXPECT_EQ(p[1], 0xABCD);
    EXPECT_EQ(p[6], 0xABCD);
    Graphic_FreeBuffer(&b);
    PaletteColors16[15] = saved;
}

// Code 0xC8 is past both fonts. With 43 glyphs it draws glyph 42, a 1-wide ink column, at 0 and
// then at 1. With 42 glyphs that fallback is missing and nothing is drawn.
TEST_F(SpriteTest, CodesPastTheFontDrawGlyphFortyTwoWhenItExists) {
    for (int count : {43, 42}) {
        SCOPED_TRACE(count);
        FontPtr font = Make(SmallSpec(count));
        GraphicBuffer* t = Target(4, 2);
        Font_DrawText(font.get(), t, 0, 0, "\xC8\xC8");
        EXPECT_EQ(FirstInk(t, 0), count == 43 ? 0 : -1);
        EXPECT_EQ(FirstInk(t, 0, 1), count == 43 ? 1 : -1);
    }
}

namespace {
// A double-byte font of n glyphs, 9 wide (two bytes a row), 2 rows; glyph g has ink in column g % 9
// of its first row.
FontSpec DoubleSpec(int n) {
    FontSpec spec;
    spec.height = 2;
    spec.doubleByte = true;
    for (int g = 0; g < n; ++g) {
        GlyphSpec glyph;
        glyph.width = 9;
        // Bits run from the high bit of the first byte: glyph 7 sets 0x01 in byte 0, glyph 8 sets
        // 0x80 in byte 1. The second row is all zero.
        const int column = g % 9;
        uint8_t row[2] = {0, 0};
        row[column / 8] = static_cast<uint8_t>(0x80 >> (column % 8));
        glyph.rows.assign(reinterpret_cast<char*>(row), 2);
        glyph.rows.append(2, '\0');
        spec.glyphs.push_back(glyph);
    }
    return spec;
}
}  // namespace

TEST_F(SpriteTest, DoubleByteCharactersGoThroughTheLeadTable) {
    FontPtr font = Make(DoubleSpec(12), kFontDoubleByte);
    ASSERT_TRUE(font);
    // Lead byte 0x81 maps to base 5, and the trail byte adds to it: 0x81 0x02 is glyph 7, with ink
    // in column 7.
    DbcsLeadTable[0x81] = 5;
    Text_SetLanguage(true, nullptr);
    GraphicBuffer* t = Target(20, 2);
    Font_SetColor(font.get(), 15);
    Font_DrawText(font.get(), t, 0, 0, "\x81\x02" "\x03");  // glyph 7, then the single-byte glyph 3
    EXPECT_EQ(FirstInk(t, 0), 7);
    // The double-byte glyph advances 9, so the single-byte glyph 3 puts its ink at column 12.
    EXPECT_EQ(FirstInk(t, 0, 8), 9 + 3);
    GraphicBuffer* u = Target(20, 2);
    Font_DrawText(font.get(), u, 0, 0, "\x81\x09");  // glyph 14: past the font, nothing
    EXPECT_EQ(FirstInk(u, 0), -1);
    // Codes put the lead byte low and the trail byte high. 0x0981 is 5 + 9 = 14, past the 12
    // glyphs, so no glyph comes back.
    EXPECT_EQ(Font_GetGlyph(font.get(), 0x0981), nullptr);
}

TEST_F(SpriteTest, GlyphCacheReuseForgetsTheCellsPreviousCharacter) {
    FontPtr font = Make(DoubleSpec(520), kFontDoubleByte);
    DbcsLeadTable[0x81] = 1;
    // Two leads cover glyphs 1..256 and 257..512 of the 520-glyph font.
    DbcsLeadTable[0x82] = 257;
    // Each cache page is an 8-byte header followed by 64 x 64 pixels, as the address arithmetic
    // below reads it.
    std::vector<std::vector<uint8_t>> pages(kGlyphCachePages, std::vector<uint8_t>(8 + 64 * 64));
    uint8_t* pointers[kGlyphCachePages];
    for (int i = 0; i < kGlyphCachePages; ++i) pointers[i] = pages[static_cast<size_t>(i)].data();
    // With a sprite already in the table, the first cell's index is not 0, so the test cannot pass
    // by accident on zero indices.
    Sprite_Append(nullptr, 0, 0, 1, 1);  // something in the table before the cells
    ASSERT_TRUE(Text_SetupGlyphCache(pointers, false));
    Text_SetGlyphFont(font.get());
    TextJapanese = true;
    // Glyph 400 becomes lead 0x82 with trail 143, that is 0x8F82.
    auto code = [](int glyph) { return glyph <= 256 ? 0x81u | ((glyph - 1) << 8) : 0x82u | ((glyph - 257) << 8); };
    const int first = Text_GlyphSprite(code(1));
    for (int g = 2; g <= 400; ++g) Text_GlyphSprite(code(g));
    EXPECT_EQ(Text_GlyphSprite(code(1)), first) << "cached";
    // Cells are handed out in order, so 400 glyphs fill indices first..first+399 and the cache
    // holds no more.
    const int last = first + 399;
    EXPECT_EQ(Text_GlyphSprite(code(400)), last);
    EXPECT_EQ(Text_GlyphSprite(code(401)), last) << "full: the last cell again";
    EXPECT_EQ(Text_GlyphCacheOwner(399), 401);
    // Glyph 400 no longer owns the cell: asking again renders it there afresh.
    EXPECT_EQ(Text_GlyphSprite(code(400)), last);
    EXPECT_EQ(Text_GlyphCacheOwner(399), 400);
    // The cell holds glyph 400's ink (column 400 % 9 = 4) and keyed pixels elsewhere.
    const Sprite& cell = Sprite_Get(last);
    // The cell's pixels sit after the page's 8-byte header at row y of a 64-wide page.
    const uint8_t* px = cell.page + 8 + cell.y * 64 + cell.x;
    EXPECT_EQ(px[4], 0);
    EXPECT_EQ(px[3], 255);
    // With TextJapanese off, the test expects the double-byte code for glyph 5 to come back as the
    // first cell.
    TextJapanese = false;
    EXPECT_EQ(Text_GlyphSprite(code(5)), first);
}

TEST_F(SpriteTest, MalformedFontFilesLoadAsNull) {
    const std::string good = content::FontFileBytes(SmallSpec(4));
    // The unmodified file loads, so each rejection below comes from its single change.
    ASSERT_TRUE(Make(SmallSpec(4)));
    // Overwrites one 32-bit field of the good file. The cases use offset 4 as the glyph count, 8
    // as the height and 16 as a glyph offset.
    auto with = [&](size_t at, uint32_t value) {
        std::string b = good;
        Bytes_SetU32(reinterpret_cast<uint8_t*>(b.data()) + at, value);
        return b;
    };
    FontSpec wide;
    wide.height = 1;
    wide.doubleByte = true;
    // 17 columns need more than the two bytes a double-byte row holds.
    wide.glyphs.push_back(GlyphSpec{17, std::string(2, '\0')});
    const std::string wideBytes = content::FontFileBytes(wide);
    FontSpec tall;
    tall.height = 17;
    tall.doubleByte = true;
    tall.glyphs.push_back(GlyphSpec{8, std::string(17, '\x80')});
    const std::string tallBytes = content::FontFileBytes(tall);
    FontSpec flat;
    // Height is left at its default, so a 4097-wide glyph needs no row bytes, and only the width
    // can cause the rejection.
    flat.glyphs.push_back(GlyphSpec{4097, ""});
    const std::string flatBytes = content::FontFileBytes(flat);
    struct Case {
        const char* what;
        std::string bytes;
        int32_t flags;
    };
    const Case cases[] = {
        {"short header", good.substr(0, 12), 2},
        {"negative count", with(4, 0xFFFFFFFFu), 2},
        {"count past the file", with(4, 100000), 2},
        {"height out of range", with(8, 0x7FFFFFFF), 2},
        {"offset past the file", with(16, 100000), 2},
        {"offset inside the table", with(16, 4), 2},
        {"rows past the file", good.substr(0, good.size() - 1), 2},
        {"double-byte glyph wider than 16", wideBytes, kFontDoubleByte},
        {"double-byte font taller than 16", tallBytes, kFontDoubleByte},
        {"glyph wider than 4096 (no rows at height 0)", flatBytes, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Font_LoadBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.flags), nullptr);
    }
    EXPECT_EQ(Font_Load(FontDescriptor{"missing.fnt", 2}), nullptr);
}

namespace {
// Glyphs of height 4 with ink scattered so that every row and column holds both kinds of pixel:
// 'C' 5 wide, 'W' 10 wide, 'M' 15 wide.
constexpr char kNarrow[] = "#.##..#..##.#.#..#.#";
// 40 characters, 10 columns by 4 rows; kNarrow is 5 x 4 and kWidest is 15 x 4.
constexpr char kWide[] = "#.##.#..#..#..##.#.##.#.#.#..###..#..#.#";
constexpr char kWidest[] = "##.#.#..##.#..#" "..#.##.#..#.##." "#..#..##.#.#..#" ".#..#.#.##..#.#";

// The same patterns as a double-byte font's bits (glyph codes 'C' and 'W').
FontSpec ScatterSpec(bool doubleByte) {
    FontSpec spec;
    spec.height = 4;
    spec.doubleByte = doubleByte;
    spec.glyphs.assign(128, GlyphSpec{});
    auto set = [&](char code, int width, const char* pattern) {
        if (!doubleByte) {
            spec.glyphs[static_cast<size_t>(code)] = Glyph(width, pattern);
            return;
        }
        GlyphSpec g;
        g.width = width;
        // Double-byte rows take one byte up to 8 columns and two beyond, so 'W' and 'M' use two
        // bytes a row, packed from the high bit.
        const int bytes = width <= 8 ? 1 : 2;
        for (int y = 0; y < 4; ++y) {
            uint8_t row[2] = {0, 0};
            for (int x = 0; x < width; ++x)
                if (pattern[y * width + x] == '#') row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            g.rows.append(reinterpret_cast<char*>(row), static_cast<size_t>(bytes));
        }
        spec.glyphs[static_cast<size_t>(code)] = g;
    };
    set('C', 5, kNarrow);
    set('W', 10, kWide);
    set('M', 15, kWidest);
    return spec;
}
}  // namespace

// Each pixel of the glyph's cell inside the clip rectangle becomes the ink map's or the
// background map's entry for the colour under it; every other pixel is left alone. Checked
// against that rule pixel by pixel for cells hanging over each side of the clip rectangle, for
// each kind of map (identities, one colour, maps that vary in only some entries), drawn as single
// glyphs and as text.
TEST_F(SpriteTest, GlyphCellsFollowTheColourMapsPixelByPixelInsideTheClipRectangle) {
    using Maps = void (*)(BitmapFont*);
    struct Mode {
        const char* what;
        Maps set;
    };
    const Mode modes[] = {
        {"one ink colour over the background", [](BitmapFont* f) { Font_SetColor(f, 15); }},
        {"ink colour 0", [](BitmapFont* f) { Font_SetColor(f, 0); }},
        {"both identities", [](BitmapFont* f) { Font_SetColor(f, 256); }},
        {"ink map reversed",
         [](BitmapFont* f) {
             for (int i = 0; i < 256; ++i) f->inkMap[i] = static_cast<uint8_t>(255 - i);
         }},
        {"ink one colour but for odd entries",
         [](BitmapFont* f) {
             // Only odd entries differ, so any pixel read through the wrong map index shows up.
             for (int i = 0; i < 256; ++i) f->inkMap[i] = static_cast<uint8_t>(i % 2 ? 16 : 15);
         }},
        {"background one colour", [](BitmapFont* f) { Font_SetColor(f, 15), Font_SetSourceRemap(f, 5); }},
        {"background identity but for odd entries",
         [](BitmapFont* f) {
             Font_SetColor(f, 15);
             for (int i = 1; i < 255; i += 2) f->backgroundMap[i] = static_cast<uint8_t>(i + 1);
         }},
        {"both maps vary",
         [](BitmapFont* f) {
             for (int i = 0; i < 256; ++i) {
                 f->backgroundMap[i] = static_cast<uint8_t>(i ^ 0x33);
                 f->inkMap[i] = static_cast<uint8_t>(i * 7);
             }
         }},
    };
    struct Place {
        char code;
        int x, y;
    };
    // Places relative to the corner of the wide clip rectangle, (3, 2)-(20, 7) of a 24 x 10
    // buffer; each is drawn in the narrow one as well, (5, 2)-(12, 7), where the wider glyphs
    // hang over both sides.
    const Place places[] = {
        {'C', 1, 1},  {'C', -2, 1},  {'C', 15, 1}, {'C', 2, -2}, {'C', 2, 4},  {'C', -3, -3},
        {'C', 16, 4}, {'C', -6, 0},  {'C', 18, 0}, {'W', -1, 1}, {'W', 12, 2}, {'W', 2, 0},
        {'M', 1, 1},  {'M', -2, -1}, {'M', 5, 3},
    };
    struct Clip {
        int left, right;
    };
    constexpr int kW = 24, kH = 10, kTop = 2, kBottom = 7;
    for (bool doubleByte : {false, true}) {
        FontPtr font = Make(ScatterSpec(doubleByte), doubleByte ? kFontDoubleByte : 2);
        ASSERT_TRUE(font);
        for (const Mode& mode : modes) {
            // Each mode starts from colour 15 and source remap -1, so map entries a mode leaves
            // untouched do not carry over from the mode before.
            Font_SetColor(font.get(), 15);
            Font_SetSourceRemap(font.get(), -1);
            mode.set(font.get());
            for (const Place& place : places)
                for (const Clip clip : {Clip{3, 20}, Clip{5, 12}})
                for (bool asText : {false, true}) {
                    const int kLeft = clip.left, kRight = clip.right;
                    SCOPED_TRACE(testing::Message() << (doubleByte ? "double-byte, " : "") << mode.what << ", '"
                                                    << place.code << "' at " << place.x << "," << place.y << " clipped "
                                                    << kLeft << ".." << kRight << (asText ? ", as text" : ""));
                    GraphicBuffer* t = Target(kW, kH);
                    // 37 is odd, so i * 37 gives 256 different bytes for i below 256. All 240
                    // pixels start with different colours, and every map lookup is told apart.
                    for (int i = 0; i < kW * kH; ++i) t->pixels[i] = static_cast<uint8_t>(i * 37 + 11);
                    Graphic_SetClipRect(t, kLeft, kTop, kRight, kBottom);
                    std::vector<uint8_t> before(t->pixels, t->pixels + kW * kH);
                    const char text[2] = {place.code, 0};
                    if (asText) Font_DrawText(font.get(), t, place.x, place.y, text);
                    else Font_DrawChar8(font.get(), t, place.x, place.y, static_cast<uint8_t>(place.code));
                    const int width = place.code == 'C' ? 5 : place.code == 'W' ? 10 : 15;
                    const char* pattern = place.code == 'C' ? kNarrow : place.code == 'W' ? kWide : kWidest;
                    int wrong = 0;
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            const uint8_t old = before[static_cast<size_t>(y * kW + x)];
                            // Glyph coordinates count from the clip corner: with left 3 and x -2,
                            // glyph column 0 lands at buffer column 1, outside the clip.
                            const int gx = x - kLeft - place.x, gy = y - kTop - place.y;
                            uint8_t want = old;
                            // A pixel changes only if it is inside both the clip rectangle and the
                            // glyph cell. It then becomes the ink or background map entry for its
                            // old colour.
                            if (x >= kLeft && x <= kRight && y >= kTop && y <= kBottom && gx >= 0 && gx < width && gy >= 0 &&
                                gy < 4)
                                want = pattern[gy * width + gx] == '#' ? font->inkMap[old] : font->backgroundMap[old];
                            // Every mismatch is counted, but only the first three per case are
                            // reported.
                            if (At(t, x, y) != want && ++wrong <= 3)
                                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(At(t, x, y)) << " want " << int(want);
                        }
                    EXPECT_EQ(wrong, 0);
                }
        }
    }
}
