/*
 * Loads bitmap fonts from a byte format of a header, a glyph offset table and per-glyph rows, and
 * draws their text into 8-bit or 16-bit pixel buffers, or onto a hardware screen through sprites.
 * Layout walks a string once, moving a pen through tab stops and newlines, and hands each other
 * character to a callback, so drawing and measuring agree on positions. In 8-bit buffers each
 * glyph pixel goes through the font's two 256-entry colour maps, with fast paths when the
 * background is kept and the ink is one colour. Double-byte text on the hardware screen uses a
 * glyph cache that renders glyphs on demand into cells of caller-supplied sprite pages. Until
 * Text_SetupGlyphCache has run, glyph sprite requests return the cache's first sprite index.
 * File-scope state (tab stops, lead table, cache, main font) is shared by all fonts and returned
 * to defaults by Font_Reset.
 */
#include "render/font.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/bytes.h"
#include "core/text.h"
#include "platform/paths.h"
#include "render/blit.h"
#include "render/graphicdriver.h"
#include "render/sprite.h"
#include "platform/statereset.h"

// Maps a lead byte to the glyph index where its double-byte row starts; 0 means the byte is a
// character on its own, indexed by its value.
uint16_t DbcsLeadTable[256] = {};
// Gates the glyph cache: while false, Text_GlyphSprite hands back the first cache sprite for any
// code.
bool TextJapanese = false;

namespace {

// The header holds the glyph count at byte 4 and the height at byte 8; the glyph offset table
// starts right after it.
constexpr int kHeaderSize = 16;
// Upper bounds that a file's height and glyph widths must keep; beyond them loading fails.
constexpr int32_t kMaxHeight = 4096;
constexpr int32_t kMaxWidth = 4096;
constexpr int kLayoutLimit = 1 << 28;  // a pen this far out has long left every buffer
constexpr int kDefaultTabs[kFontTabStops] = {32, 64, 96, 128, 160, 192, 224, 256};
constexpr uint8_t kGlyphCacheInk = 0;  // the cell pixels a glyph covers, before the page conversion

// Active tab stops in unscaled pixels from the text's start; a -1 entry ends the list and later
// entries are ignored.
int g_tabs[kFontTabStops] = {32, 64, 96, 128, 160, 192, 224, 256};
// Sprite index of the single-byte character sprites, looked up on first draw; code c uses this
// base plus its low byte.
int g_charSpriteBase = -1;
BitmapFont* g_mainFont = nullptr;

// first is the sprite index of cell 0, end is one past the last cell, and next is the next unused
// cell, equal to end once all are used; sprite minus first gives the cell.
struct GlyphCache {
    std::vector<uint16_t> map;  // glyph index -> sprite index, 0 when not cached
    std::vector<int> owner;     // cell -> glyph index it holds, -1 when none
    std::vector<uint8_t*> cellPixels;  // cell -> its first pixel in the page
    int first = 0, next = 0, end = 0;
    // Cells hold two bytes per pixel when set.
    bool sixteenBit = false;
    // The font the map is sized for; the cache does not own it.
    BitmapFont* font = nullptr;
};
GlyphCache g_cache;

bool DoubleByte(const BitmapFont* font) { return font->flags & kFontDoubleByte; }

// Bytes per glyph row: single-byte fonts keep one byte per pixel, double-byte fonts pack eight
// pixels per byte, so width 12 takes 2 bytes and width 5 takes 1.
size_t RowBytes(const BitmapFont* font, int32_t width) {
    if (!DoubleByte(font)) return static_cast<size_t>(width);
    return width <= 8 ? 1 : 2;
}

// The hardware screen marker stands for pixels not held in memory, so it is refused like a null
// pointer.
bool DrawableBuffer(const GraphicBuffer* b, int32_t format) {
    return b && Graphic_IsValid(b) && b->pixels && b->pixels != Graphic_HardwareScreenMarker() && b->format == format;
}

// The glyph's rectangle clipped to the buffer's clip rectangle; false when nothing is left.
bool GlyphRect(const BitmapFont* font, const GraphicBuffer* b, int x, int y, int width, ClipRect* rect) {
    // x and y are relative to the clip origin. With clipLeft 10, clipRight 50, x 35 and width 20
    // the span is 45..64, cut to 45..50.
    if (width <= 0 || font->height <= 0) return false;
    rect->left = x + b->clipLeft;
    rect->top = y + b->clipTop;
    rect->right = rect->left + width - 1;
    rect->bottom = rect->top + font->height - 1;
    rect->left = std::max(rect->left, b->clipLeft);
    rect->top = std::max(rect->top, b->clipTop);
    rect->right = std::min(rect->right, b->clipRight);
    rect->bottom = std::min(rect->bottom, b->clipBottom);
    return rect->left <= rect->right && rect->top <= rect->bottom;
}

// A glyph's pixels as 0/1 bytes, row stride = its width.
const uint8_t* GlyphMask(const BitmapFont* font, const FontGlyph& glyph, uint8_t (&scratch)[256]) {
    // Single-byte rows were turned into 0/1 bytes at load time and are used as they are.
    if (!DoubleByte(font)) return glyph.rows;
    std::memset(scratch, 0, sizeof scratch);
    const size_t row = RowBytes(font, glyph.width);
    // Loading caps double-byte glyphs at 16 by 16, so y * width + x stays below 256.
    for (int y = 0; y < font->height && y < 16; ++y)
        for (int x = 0; x < glyph.width; ++x) {
            const uint8_t byte = glyph.rows[static_cast<size_t>(y) * row + static_cast<size_t>(x / 8)];
            // Pixel x sits in byte x/8 at bit 7 - x%8, so the leftmost pixel is the high bit.
            scratch[y * glyph.width + x] = (byte >> (7 - (x & 7))) & 1;
        }
    return scratch;
}

// Walks the text: tabs and newlines move the pen, every other character calls draw(code, x, y)
// and advances by its glyph's width.
template <class Draw>
void Layout(const BitmapFont* font, const char* text, int startX, int startY, float tabScale, Draw draw) {
    int pen = startX, line = startY, stop = 0;
    bool stopsLeft = true;
    for (const char* p = text; p && *p;) {
        int length = 0;
        const uint32_t code = Text_NextChar(p, &length);
        // A character the cursor cannot advance over ends the text, as does a pen past the limit,
        // which keeps later additions from overflowing.
        if (length <= 0 || pen - startX > kLayoutLimit || line - startY > kLayoutLimit) break;
        p += length;
        // Skip stops at or left of the pen; with stops 32 and 64 and the pen 40 past the start,
        // stop settles on 64, where a tab then lands.
        while (stopsLeft && g_tabs[stop] != -1 && static_cast<float>(g_tabs[stop]) * tabScale <= pen - startX) {
            if (++stop >= kFontTabStops) break;
        }
        // Once the list is used up it stays so, and each tab advances a fixed 32 scaled pixels.
        if (stop >= kFontTabStops || g_tabs[stop] == -1) stopsLeft = false;
        if (code == '\t') {
            if (stopsLeft) pen = startX + static_cast<int>(static_cast<float>(g_tabs[stop]) * tabScale);
            else pen += static_cast<int>(32.0f * tabScale);
        } else if (code == '\n') {
            // Lines are spaced two pixels beyond the glyph height.
            line += font->height + 2;
            pen = startX;
        } else {
            draw(code, pen, line);
            // A character without a glyph advances by 0.
            pen += Font_GetGlyphWidth(font, code);
        }
    }
}

// What the two colour maps do, read once for a run of glyphs: most text keeps its background
// (the identity map) and paints its ink one colour, so most cells need no table at all.
struct GlyphInk {
    // Index 0 is the background map and 1 the ink map, so a 0/1 mask byte picks its map directly.
    const uint8_t* maps[2];
    bool keepBackground;  // the background map is the identity
    int solidInk;         // the colour every ink pixel becomes; -1 when the ink map varies
};

// The map a font's colour maps get when given a colour outside 0..255.
constexpr std::array<uint8_t, 256> kIdentityMap = [] {
    std::array<uint8_t, 256> map{};
    for (int i = 0; i < 256; ++i) map[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return map;
}();

GlyphInk ReadInk(const BitmapFont* font) {
    GlyphInk ink;
    ink.maps[0] = font->backgroundMap;
    ink.maps[1] = font->inkMap;
    ink.keepBackground = std::memcmp(font->backgroundMap, kIdentityMap.data(), 256) == 0;
    // Comparing the map with itself shifted by one is true only when each entry equals the next,
    // so all 256 entries hold the same colour.
    ink.solidInk = std::memcmp(font->inkMap, font->inkMap + 1, 255) == 0 ? font->inkMap[0] : -1;
    return ink;
}

// One row of a cell whose background stays: its ink pixels become the colour, eight at a time
// where the row is wide enough (the mask's 0/1 bytes times 255 select whole bytes).
void PaintRow(uint8_t* row, const uint8_t* m, int n, uint8_t colour) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    // The colour copied into all eight bytes, e.g. 0x2A becomes 0x2A2A2A2A2A2A2A2A.
    const uint64_t fill = kOnes * colour;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t bits, pixels;
        std::memcpy(&bits, m + i, 8);
        if (!bits) continue;
        std::memcpy(&pixels, row + i, 8);
        // Each mask byte is 0 or 1, so times 0xFF it becomes 0x00 or 0xFF with no carry into its
        // neighbour; mask bytes 01 00 01 select pixels 0 and 2.
        const uint64_t select = bits * 0xFF;
        pixels = (pixels & ~select) | (fill & select);
        std::memcpy(row + i, &pixels, 8);
    }
    // At most one four-byte step, then single bytes for the last zero to three pixels.
    if (i + 4 <= n) {
        uint32_t bits, pixels;
        std::memcpy(&bits, m + i, 4);
        if (bits) {
            std::memcpy(&pixels, row + i, 4);
            const uint32_t select = bits * 0xFFu;
            pixels = (pixels & ~select) | (static_cast<uint32_t>(fill) & select);
            std::memcpy(row + i, &pixels, 4);
        }
        i += 4;
    }
    for (; i < n; ++i)
        if (m[i]) row[i] = colour;
}

// An 8-bit glyph into a buffer already known to be drawable.
void DrawGlyph8(const BitmapFont* font, GraphicBuffer* buffer, int x, int y, uint32_t code, const GlyphInk& ink) {
    const FontGlyph* glyph = Font_GetGlyph(font, code);
    ClipRect rect;
    if (!glyph || !GlyphRect(font, buffer, x, y, glyph->width, &rect)) return;
    uint8_t scratch[256];
    const uint8_t* mask = GlyphMask(font, *glyph, scratch);
    // Origin of the unclipped glyph in buffer coordinates; the clipped rectangle's offset from it
    // is where reading the mask begins.
    const int originX = x + buffer->clipLeft, originY = y + buffer->clipTop;
    const size_t stride = static_cast<size_t>(buffer->width), maskStride = static_cast<size_t>(glyph->width);
    const int n = rect.right - rect.left + 1;
    uint8_t* row = buffer->pixels + static_cast<size_t>(rect.top) * stride + static_cast<size_t>(rect.left);
    const uint8_t* m = mask + static_cast<size_t>(rect.top - originY) * maskStride + static_cast<size_t>(rect.left - originX);
    const int rows = rect.bottom - rect.top + 1;
    // Kept background and one ink colour: only ink pixels change, eight or four at a time.
    if (ink.keepBackground && ink.solidInk >= 0) {
        for (int r = 0; r < rows; ++r, row += stride, m += maskStride) PaintRow(row, m, n, static_cast<uint8_t>(ink.solidInk));
    } else if (ink.keepBackground) {
        const uint8_t* inkMap = ink.maps[1];
        for (int r = 0; r < rows; ++r, row += stride, m += maskStride)
            for (int i = 0; i < n; ++i)
                if (m[i]) row[i] = inkMap[row[i]];
    } else {
        // Both maps apply: every pixel in the rectangle is rewritten through the map its mask byte
        // picks.
        for (int r = 0; r < rows; ++r, row += stride, m += maskStride)
            for (int i = 0; i < n; ++i) row[i] = ink.maps[m[i]][row[i]];
    }
}

void DrawTextAt(BitmapFont* font, GraphicBuffer* buffer, int x, int y, const char* text, float tabScale) {
    if (!font || !buffer) return;
    if (g_charSpriteBase < 0) g_charSpriteBase = Sprite_Find("char.0");
    GraphicBuffer* screen = &g_graphicDriver.screen;
    // Only the screen can be a hardware or 16-bit target; another buffer is drawn only if it is a
    // drawable 8-bit one, and otherwise the layout runs with nothing drawn.
    const bool hardware = buffer == screen && Sprite_HardwareTarget(screen);
    const bool sixteen = buffer == screen && buffer->format == kGraphicFormat16;
    // Drawing glyphs changes neither the buffer's validity nor the maps.
    const bool eightBit = !hardware && !sixteen && DrawableBuffer(buffer, kGraphicFormat8);
    // The maps are read once for the whole string rather than per glyph.
    const GlyphInk ink = eightBit ? ReadInk(font) : GlyphInk{};
    Layout(font, text, x, y, tabScale, [&](uint32_t code, int px, int py) {
        if (hardware) {
            // Double-byte codes take a cache sprite, rendered on first use; single-byte codes
            // offset from the char.0 sprite by their low byte.
            const int sprite = DoubleByte(font) ? Text_GlyphSprite(code) : g_charSpriteBase + static_cast<int>(code & 0xFF);
            Sprite_Draw(buffer, sprite, px, py, kSpriteClip | 5);
        } else if (sixteen) {
            Font_DrawChar16(font, buffer, px, py, code);
        } else if (eightBit) {
            DrawGlyph8(font, buffer, px, py, code, ink);
        }
    });
}

}  // namespace

// ---- Loading ---------------------------------------------------------------------------------

BitmapFont* Font_LoadBytes(const uint8_t* bytes, size_t size, int32_t flags) {
    if (!bytes || size < kHeaderSize) return nullptr;
    const int64_t count = Bytes_I32(bytes + 4), height = Bytes_I32(bytes + 8);
    // Count and height are read as signed 32-bit values, so negative values from the file are
    // rejected here.
    if (count < 0 || height < 0 || height > kMaxHeight) return nullptr;
    // Double-byte glyphs are drawn through a 16 x 16 mask.
    if ((flags & kFontDoubleByte) && height > 16) return nullptr;
    // The offset table must fit; 64-bit arithmetic keeps 4 * count from overflowing.
    if (kHeaderSize + 4 * static_cast<uint64_t>(count) > size) return nullptr;
    BitmapFont* font = new (std::nothrow) BitmapFont;
    if (!font) return nullptr;
    font->flags = flags;
    font->glyphCount = static_cast<int32_t>(count);
    font->height = static_cast<int32_t>(height);
    // Offsets into data are kept rather than pointers, because each insert can move the vector's
    // storage.
    std::vector<size_t> starts(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const uint64_t offset = Bytes_U32(bytes + kHeaderSize + 4 * i);
        // A glyph must start past the offset table and leave room for its width; with 2 glyphs the
        // table ends at byte 24, so offsets below 24 fail.
        if (offset < kHeaderSize + 4 * static_cast<uint64_t>(count) || offset + 4 > size) {
            delete font;
            return nullptr;
        }
        const int32_t width = Bytes_I32(bytes + offset);
        if (width < 0 || width > kMaxWidth || (DoubleByte(font) && width > 16)) {
            delete font;
            return nullptr;
        }
        const uint64_t rows = width ? static_cast<uint64_t>(RowBytes(font, width)) * static_cast<uint64_t>(height) : 0;
        // offset + 4 <= size was checked above, so this subtraction cannot wrap.
        if (rows > size - offset - 4) {
            delete font;
            return nullptr;
        }
        starts[static_cast<size_t>(i)] = font->data.size();
        // Glyph rows are copied, so the caller's bytes are not needed once this returns.
        font->data.insert(font->data.end(), bytes + offset + 4, bytes + offset + 4 + rows);
        font->glyphs.push_back(FontGlyph{width, nullptr});
    }
    // All inserts are done, so pointers into data stay valid from here on.
    for (int64_t i = 0; i < count; ++i) font->glyphs[static_cast<size_t>(i)].rows = font->data.data() + starts[static_cast<size_t>(i)];
    // Defaults: background map kept as identity, ink colour 15.
    Font_SetSourceRemap(font, -1);
    Font_SetColor(font, 15);
    if (!DoubleByte(font))
        for (uint8_t& b : font->data) b = b != 255 ? 1 : 0;
    return font;
}

BitmapFont* Font_Load(const FontDescriptor& descriptor) {
    if (!descriptor.name) return nullptr;
    // The whole file is read into memory and parsed by Font_LoadBytes.
    FILE* file = Plat_OpenFile(Plat_DataPath(descriptor.name), "rb");
    if (!file) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return Font_LoadBytes(bytes.data(), bytes.size(), descriptor.flags);
}

void Font_Free(BitmapFont* font) {
    if (!font) return;
    // Detach the font from the glyph cache first so its cached mappings are dropped with it.
    if (g_cache.font == font) Text_SetGlyphFont(nullptr);
    if (g_mainFont == font) g_mainFont = nullptr;
    delete font;
}

// ---- Glyphs and colours ----------------------------------------------------------------------

const FontGlyph* Font_GetGlyph(const BitmapFont* font, uint32_t code) {
    if (!font) return nullptr;
    uint32_t index;
    if (DoubleByte(font)) {
        const uint32_t row = DbcsLeadTable[code & 0xFF];
        // The lead byte's table entry plus the trail byte gives the glyph: entry 300 with trail
        // 0x10 gives glyph 316. With no entry, only the lead byte counts.
        index = row ? row + ((code >> 8) & 0xFF) : code & 0xFF;
    } else {
        index = code & 0xFF;
        // Single-byte codes past the table fall back, and the fallback itself is bounds-checked
        // next.
        if (index >= static_cast<uint32_t>(font->glyphCount)) index = kFontFallbackGlyph;
    }
    if (index >= static_cast<uint32_t>(font->glyphCount)) return nullptr;
    return &font->glyphs[index];
}

int32_t Font_GetGlyphWidth(const BitmapFont* font, uint32_t code) {
    const FontGlyph* glyph = Font_GetGlyph(font, code);
    return glyph ? glyph->width : 0;
}

void Font_SetColor(BitmapFont* font, int colour) {
    // With GraphicD3DFlags set, the colour goes to TextColour and the font's maps are left alone.
    if (GraphicD3DFlags) {
        TextColour = colour & 0xFF;
        return;
    }
    if (!font) return;
    for (int i = 0; i < 256; ++i)
        font->inkMap[i] = static_cast<uint8_t>(static_cast<unsigned>(colour) >= 256 ? i : colour);
}

void Font_SetSourceRemap(BitmapFont* font, int colour) {
    if (GraphicD3DFlags || !font) return;
    for (int i = 0; i < 256; ++i)
        font->backgroundMap[i] = static_cast<uint8_t>(static_cast<unsigned>(colour) >= 256 ? i : colour);
}

void Font_SetTabStops(int count, const int* values) {
    // Entries past count become -1; a null values array clears every stop.
    for (int i = 0; i < kFontTabStops; ++i) g_tabs[i] = i < count && values ? values[i] : -1;
}

void Font_ResetTabStops() { std::memcpy(g_tabs, kDefaultTabs, sizeof g_tabs); }

// ---- Drawing ---------------------------------------------------------------------------------

void Font_DrawChar8(const BitmapFont* font, GraphicBuffer* buffer, int x, int y, uint32_t code) {
    if (!font || !DrawableBuffer(buffer, kGraphicFormat8)) return;
    DrawGlyph8(font, buffer, x, y, code, ReadInk(font));
}

void Font_DrawChar16(const BitmapFont* font, GraphicBuffer* buffer, int x, int y, uint32_t code) {
    if (!font || !DrawableBuffer(buffer, kGraphicFormat16)) return;
    const FontGlyph* glyph = Font_GetGlyph(font, code);
    ClipRect rect;
    if (!glyph || !GlyphRect(font, buffer, x, y, glyph->width, &rect)) return;
    uint8_t scratch[256];
    const uint8_t* mask = GlyphMask(font, *glyph, scratch);
    // Only the ink map's first entry is used, converted through the 16-bit palette; background
    // pixels are not touched.
    const uint16_t ink = PaletteColors16[font->inkMap[0]];
    const int originX = x + buffer->clipLeft, originY = y + buffer->clipTop;
    for (int py = rect.top; py <= rect.bottom; ++py) {
        uint16_t* row = reinterpret_cast<uint16_t*>(buffer->pixels) + static_cast<size_t>(py) * static_cast<size_t>(buffer->width);
        const uint8_t* m = mask + static_cast<size_t>(py - originY) * static_cast<size_t>(glyph->width);
        for (int px = rect.left; px <= rect.right; ++px)
            if (m[px - originX]) row[px] = ink;
    }
}

void Font_DrawText(BitmapFont* font, GraphicBuffer* buffer, int x, int y, const char* text) {
    DrawTextAt(font, buffer, x, y, text, 1.0f);
}

void Font_DrawTextScaled(BitmapFont* font, GraphicBuffer* buffer, int x, int y, const char* text) {
    const GraphicBuffer& screen = g_graphicDriver.screen;
    // Positions and tab stops are scaled from a 640 by 480 layout to the screen's clip size, tabs
    // by the horizontal factor only; glyphs keep their size. A 1280-wide clip gives sx 2, so x 100
    // draws at 200.
    const float sx = static_cast<float>(screen.clipRight - screen.clipLeft + 1) / 640.0f;
    const float sy = static_cast<float>(screen.clipBottom - screen.clipTop + 1) / 480.0f;
    DrawTextAt(font, buffer, static_cast<int>(static_cast<float>(x) * sx), static_cast<int>(static_cast<float>(y) * sy),
               text, sx);
}

void Font_MeasureText(const BitmapFont* font, const char* text, int* width, int* height) {
    // Width is the rightmost glyph edge and height the bottom of the lowest line with a glyph: at
    // height 10, "ab\nc" gives 12 + 10 = 22. A trailing newline adds nothing; a null font or text
    // gives 0 by 0.
    int w = 0, h = 0;
    if (font)
        Layout(font, text, 0, 0, 1.0f, [&](uint32_t code, int pen, int line) {
            const int right = pen + Font_GetGlyphWidth(font, code);
            if (right > w) w = right;
            if (line + font->height > h) h = line + font->height;
        });
    if (width) *width = w;
    if (height) *height = h;
}

int Font_TextWidth(const BitmapFont* font, const char* text) {
    int w = 0;
    Font_MeasureText(font, text, &w, nullptr);
    return w;
}

int Font_TextHeight(const BitmapFont* font, const char* text) {
    int h = 0;
    Font_MeasureText(font, text, nullptr, &h);
    return h;
}

uint32_t Text_NextChar(const char* text, int* length) {
    // The text services' cursor decides whether a lead byte and its trail make one character.
    const char* cursor = text;
    // The cursor overload advances past one character; the distance moved is its byte length.
    Text_NextChar(&cursor);
    *length = static_cast<int>(cursor - text);
    const uint32_t lead = static_cast<uint8_t>(text[0]);
    // A two-byte character packs the lead in the low byte and the trail in the next, the form
    // Font_GetGlyph and Text_GlyphSprite split.
    if (*length == 2) return lead | (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8);
    return *length ? lead : 0;
}

// ---- The glyph cache -------------------------------------------------------------------------

bool Text_SetupGlyphCache(uint8_t* const pages[kGlyphCachePages], bool sixteenBit) {
    constexpr int kCells = kGlyphCachePages * kGlyphCacheCellsPerPage;
    // Every cell becomes a sprite, so the whole set must fit under the sprite limit, or the call
    // fails with nothing changed.
    if (SpriteCount + kCells > kSpriteLimit) return false;
    g_cache.sixteenBit = sixteenBit;
    g_cache.owner.assign(kCells, -1);
    g_cache.cellPixels.clear();
    const int pitch = kGlyphCachePageSize << (sixteenBit ? 1 : 0);
    for (int p = 0; p < kGlyphCachePages; ++p) {
        uint8_t* page = pages[p];
        // Each page starts with two 32-bit words, its row pitch in bytes with bit 16 set for
        // 16-bit pixels, then its size; pixels follow.
        Bytes_SetU32(page, static_cast<uint32_t>(pitch) | (sixteenBit ? 0x10000u : 0u));
        Bytes_SetU32(page + 4, kGlyphCachePageSize);
        uint8_t* pixels = page + 8;
        // Pages start blank, in the same values later written for pixels that are not ink.
        for (int i = 0; i < kGlyphCachePageSize * kGlyphCachePageSize; ++i) {
            if (sixteenBit) {
                pixels[2 * i] = 0xFF;
                pixels[2 * i + 1] = 0x0F;
            } else {
                pixels[i] = 255;
            }
        }
        for (int c = 0; c < kGlyphCacheCellsPerPage; ++c) {
            // Cells are laid out five to a row.
            const int cx = (c % 5) * kGlyphCacheCell, cy = (c / 5) * kGlyphCacheCell;
            const int index = Sprite_Append(page, cx, cy, kGlyphCacheCell, kGlyphCacheCell);
            if (p == 0 && c == 0) g_cache.first = index;
            g_cache.cellPixels.push_back(pixels + static_cast<size_t>(cy) * static_cast<size_t>(pitch) +
                                         static_cast<size_t>(cx << (sixteenBit ? 1 : 0)));
        }
    }
    g_cache.next = g_cache.first;
    // end is first + kCells, so the appended sprites are taken to have consecutive indices.
    g_cache.end = g_cache.first + kCells;
    // An attached font gets an empty map, since every cell was just emptied.
    if (g_cache.font) g_cache.map.assign(static_cast<size_t>(g_cache.font->glyphCount), 0);
    return true;
}

void Text_SetGlyphFont(BitmapFont* font) {
    g_cache.font = font;
    // Changing font forgets every cached glyph and restarts from the first cell; old pixels are
    // overwritten as cells are reused.
    g_cache.map.assign(font ? static_cast<size_t>(font->glyphCount) : 0, 0);
    g_cache.owner.assign(g_cache.owner.size(), -1);
    g_cache.next = g_cache.first;
}

int Text_GlyphSprite(uint32_t code) {
    if (!TextJapanese || !g_cache.font || g_cache.end == 0) return g_cache.first;
    BitmapFont* font = g_cache.font;
    const uint32_t row = DbcsLeadTable[code & 0xFF];
    const uint32_t g = row ? row + ((code >> 8) & 0xFF) : code & 0xFF;
    if (g >= g_cache.map.size()) return g_cache.first;
    // A nonzero entry is the glyph's cached sprite index.
    if (g_cache.map[g]) return g_cache.map[g];
    int sprite = g_cache.next;
    if (sprite == g_cache.end) sprite = g_cache.end - 1;  // full: the last cell again
    else ++g_cache.next;
    const int cell = sprite - g_cache.first;
    // The cell's previous character must not keep pointing at a glyph that is no longer there.
    if (g_cache.owner[static_cast<size_t>(cell)] >= 0) g_cache.map[static_cast<size_t>(g_cache.owner[static_cast<size_t>(cell)])] = 0;
    uint8_t pixels[16 * 16];
    std::memset(pixels, 255, sizeof pixels);
    GraphicBuffer scratch;
    Graphic_InitBuffer(&scratch, 16, 16, pixels, kGraphicFormat8);
    uint8_t savedInk[256];
    std::memcpy(savedInk, font->inkMap, sizeof savedInk);
    // With an ink map of all kGlyphCacheInk, the glyph's ink lands as that value on the 255-filled
    // scratch whatever the font's colour; the map is restored right after drawing.
    std::memset(font->inkMap, kGlyphCacheInk, sizeof font->inkMap);
    Font_DrawChar8(font, &scratch, 0, 0, code);
    std::memcpy(font->inkMap, savedInk, sizeof savedInk);
    uint8_t* target = g_cache.cellPixels[static_cast<size_t>(cell)];
    const size_t pitch = kGlyphCachePageSize << (g_cache.sixteenBit ? 1 : 0);
    for (int y = 0; y < kGlyphCacheCell; ++y)
        for (int x = 0; x < kGlyphCacheCell; ++x) {
            const bool ink = pixels[y * 16 + x] == kGlyphCacheInk;
            uint8_t* p = target + static_cast<size_t>(y) * pitch;
            if (g_cache.sixteenBit) {
                const uint16_t value = ink ? 0xFFFF : 0x0FFF;
                p[2 * x] = static_cast<uint8_t>(value & 0xFF);
                p[2 * x + 1] = static_cast<uint8_t>(value >> 8);
            } else {
                p[x] = ink ? kGlyphCacheInk : 255;
            }
        }
    // With GraphicD3DFlags set, a texture reload is requested so the changed page is picked up.
    if (GraphicD3DFlags) Graphic_SetTextureReload(true);
    // Map and owner are set together, so a cell and its glyph's map entry point at each other
    // until the cell is reused.
    g_cache.map[g] = static_cast<uint16_t>(sprite);
    g_cache.owner[static_cast<size_t>(cell)] = static_cast<int>(g);
    return sprite;
}

int Text_GlyphCacheOwner(int cell) {
    return cell >= 0 && static_cast<size_t>(cell) < g_cache.owner.size() ? g_cache.owner[static_cast<size_t>(cell)] : -1;
}

BitmapFont* Text_GlyphFont() { return g_cache.font; }

// Drops the font pointer without freeing the font.
void Text_ReleaseGlyphCache() { g_cache = GlyphCache{}; }

// ---- The main font ---------------------------------------------------------------------------

BitmapFont* Font_Main() { return g_mainFont; }

void Font_LoadMain() {
    // Loads only once; the main font stays until Font_FreeMain or Font_Reset.
    if (!g_mainFont) g_mainFont = Font_Load(FontDescriptor{"kolta.fnt", 2});
}

void Font_FreeMain() {
    BitmapFont* font = g_mainFont;
    // Cleared before freeing so nothing sees the main font pointer after the font is gone.
    g_mainFont = nullptr;
    Font_Free(font);
}

void Font_Reset() {
    Font_ResetTabStops();
    g_charSpriteBase = -1;
    std::memset(DbcsLeadTable, 0, sizeof DbcsLeadTable);
    TextJapanese = false;
    // The cache is cleared before the main font is deleted, so it cannot keep a pointer to it.
    g_cache = GlyphCache{};
    delete g_mainFont;
    g_mainFont = nullptr;
}
GV_STATE_RESET(State, Font_Reset);
