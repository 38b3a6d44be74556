/*
 * A software version of a GDI-style drawing layer. Bitmaps, pens, brushes, fonts and palettes live
 * in one handle map. Contexts hold the handles they have selected, together with an origin and a
 * clip rectangle in bitmap pixels. Every drawing call finds its context's target bitmap, moves
 * logical coordinates by the origin, drops pixels outside the clip, and marks the top-level window
 * dirty when the context belongs to a window. Window contexts share one canvas bitmap per
 * top-level window. Plat_CanvasPresent converts that canvas and hands it to the surface. Selection
 * counts stop an object in use from being deleted.
 */
#include "platform/draw.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "platform/surface.h"
#include "platform/statereset.h"

namespace {

// Also used as the 24-bit colour mask: values are ANDed with it to drop the high byte.
constexpr uint32_t kWhite = 0xFFFFFF;

// pixels is row-major, width * height entries, so pixel (x, y) is at y * width + x.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitCount = 32;            // 32 or 1
    std::vector<uint32_t> pixels;  // 0x00BBGGRR; monochrome: 0 or 0xFFFFFF
};
struct Pen {
    int style = PS_SOLID;
    int width = 1;
    PlatColour colour = 0;
};
struct Brush {
    PlatColour colour = 0;
    bool hollow = false;
};
struct Font {
    int index = -1;  // into the registered fonts
};
struct Palette {
    std::vector<PlatColour> entries;
};

enum class Kind { Bitmap = 7, Pen = 1, Brush = 2, Font = 6, Palette = 5 };

// Only the member that matches kind has meaning. Stock objects, canvas objects and objects with a
// positive selection count all refuse Plat_DeleteObject.
struct Object {
    Kind kind = Kind::Bitmap;
    bool stock = false;
    bool canvas = false;  // a window's dialog canvas, owned by this module
    int selections = 0;   // contexts holding it
    Bitmap bitmap;
    Pen pen;
    Brush brush;
    Font font;
    Palette palette;
};

Object Make(Kind kind) {
    Object object;
    object.kind = kind;
    return object;
}

// For a window context, origin and clip place the window on its top-level canvas. A memory context
// has origin 0 and a clip that ResetClip leaves effectively unbounded.
struct Context {
    WindowHandle window = 0;  // a window context; 0 for a memory context
    PlatGdiObj bitmap = 0;
    PlatGdiObj pen = 0;
    PlatGdiObj brush = 0;
    PlatGdiObj font = 0;
    PlatGdiObj palette = 0;
    PlatColour text = 0;
    PlatColour background = kWhite;
    int bkMode = OPAQUE;
    int originX = 0, originY = 0;                   // logical (0,0) in bitmap pixels
    int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;  // bitmap pixels
    int curX = 0, curY = 0;
};

struct RegisteredFont {
    PlatFontDesc desc;
    int averageWidth = 1;
};

// Handles count up from 1 and are never reused before a reset, so 0 always means no object or no
// context. defaultBitmap also serves as the flag that the stock objects exist.
struct State {
    std::map<PlatGdiObj, Object> objects;
    std::map<PlatDC, Context> contexts;
    std::map<WindowHandle, PlatGdiObj> canvases;
    std::map<WindowHandle, bool> dirty;
    std::vector<RegisteredFont> fonts;
    PlatGdiObj nextObject = 1;
    PlatDC nextContext = 1;
    PlatGdiObj stock[16] = {};
    PlatGdiObj defaultBitmap = 0;
    // The frame a canvas present fills: the surface takes it and hands back the one it showed,
    // so that a screen presenting many times (a picture opening) allocates no frame each time.
    std::vector<uint32_t> presentFrame;
    // When false, a present only clears the dirty flag and hands nothing to the surface.
    bool presents = true;
};

State& S() {
    static State state;
    return state;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

PlatGdiObj AddObject(Object object) {
    PlatGdiObj handle = S().nextObject++;
    S().objects.emplace(handle, std::move(object));
    return handle;
}

// Every lookup goes through the map, so a stale or zero handle yields null instead of crashing.
Object* Find(PlatGdiObj handle) {
    auto found = S().objects.find(handle);
    return found == S().objects.end() ? nullptr : &found->second;
}

Object* FindKind(PlatGdiObj handle, Kind kind) {
    Object* object = Find(handle);
    return object && object->kind == kind ? object : nullptr;
}

Context* Dc(PlatDC dc) {
    auto found = S().contexts.find(dc);
    return found == S().contexts.end() ? nullptr : &found->second;
}

PlatGdiObj MakeStock(Object object) {
    object.stock = true;
    return AddObject(std::move(object));
}

// Runs once, the first time a stock object or a context is needed. The stock font keeps index -1,
// so FontOf resolves it by face at each use.
void EnsureStock() {
    State& s = S();
    if (s.defaultBitmap) return;
    auto brush = [](PlatColour c, bool hollow = false) {
        Object o = Make(Kind::Brush);
        o.brush = Brush{c, hollow};
        return o;
    };
    auto pen = [](int style, PlatColour c) {
        Object o = Make(Kind::Pen);
        o.pen = Pen{style, 1, c};
        return o;
    };
    s.stock[WHITE_BRUSH] = MakeStock(brush(kWhite));
    s.stock[LTGRAY_BRUSH] = MakeStock(brush(0xC0C0C0));
    s.stock[GRAY_BRUSH] = MakeStock(brush(0x808080));
    s.stock[DKGRAY_BRUSH] = MakeStock(brush(0x404040));
    s.stock[BLACK_BRUSH] = MakeStock(brush(0));
    s.stock[NULL_BRUSH] = MakeStock(brush(0, true));
    s.stock[WHITE_PEN] = MakeStock(pen(PS_SOLID, kWhite));
    s.stock[BLACK_PEN] = MakeStock(pen(PS_SOLID, 0));
    s.stock[NULL_PEN] = MakeStock(pen(PS_NULL, 0));
    Object font = Make(Kind::Font);
    s.stock[SYSTEM_FONT] = MakeStock(font);  // "System" when registered, else the first font
    Object palette = Make(Kind::Palette);
    palette.palette.entries = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                               0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                               0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    s.stock[DEFAULT_PALETTE] = MakeStock(palette);
    Object bitmap = Make(Kind::Bitmap);
    bitmap.bitmap = Bitmap{1, 1, 1, {0}};
    s.defaultBitmap = MakeStock(bitmap);
}

// An index of -1 or one out of range, such as after Plat_ClearFonts, falls back to "System" and
// then to the first font. The result is null only when no font is registered; callers then measure
// zero width and draw no text.
const RegisteredFont* FontOf(const Context& dc) {
    const Object* object = Find(dc.font);
    const auto& fonts = S().fonts;
    if (object && object->font.index >= 0 && object->font.index < int(fonts.size())) return &fonts[object->font.index];
    // The stock font: "System" when the game registered it, else the first font there is.
    for (const RegisteredFont& font : fonts)
        if (Lower(font.desc.face) == "system") return &font;
    return fonts.empty() ? nullptr : &fonts.front();
}

// The bitmap a context draws into, and where it may draw.
Bitmap* Target(Context& dc) {
    Object* object = FindKind(dc.bitmap, Kind::Bitmap);
    return object ? &object->bitmap : nullptr;
}

// Memory contexts never mark anything. For a window context the dirty flag is set on its top-level
// window, because that is the canvas it drew into.
void MarkDirty(const Context& dc) {
    if (dc.window) S().dirty[Plat_GetTopLevel(dc.window)] = true;
}

// A weighted sum in hundredths decides black or white. For example, 0x808080 gives 128 * (30 + 59
// + 11) = 12800, which reaches the threshold, so the result is white.
uint32_t ToMono(PlatColour colour) {
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return (r * 30 + g * 59 + b * 11) >= 128 * 100 ? kWhite : 0;
}

// A colour to store in the context's bitmap.
uint32_t ForTarget(const Bitmap& target, PlatColour colour) {
    return target.bitCount == 1 ? ToMono(colour) : (colour & 0xFFFFFF);
}

// px and py are already bitmap pixels; both the bitmap's bounds and the context's clip must hold.
bool InClip(const Context& dc, const Bitmap& target, int px, int py) {
    return px >= 0 && py >= 0 && px < target.width && py < target.height && px >= dc.clipLeft && px < dc.clipRight &&
           py >= dc.clipTop && py < dc.clipBottom;
}

void Plot(Context& dc, Bitmap& target, int x, int y, uint32_t value) {
    const int px = x + dc.originX, py = y + dc.originY;
    if (InClip(dc, target, px, py)) target.pixels[size_t(py) * size_t(target.width) + size_t(px)] = value;
}

// Right and bottom are exclusive. Each pixel still goes through Plot, so origin and clip apply.
void FillLogical(Context& dc, Bitmap& target, int left, int top, int right, int bottom, uint32_t value) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) Plot(dc, target, x, y, value);
}

// d is the destination, s the source and p the pattern (brush) value. An unknown code reports
// known = false and leaves d unchanged. The NOT forms set the high byte, which callers mask off
// with kWhite.
uint32_t ApplyRop(uint32_t rop, uint32_t d, uint32_t s, uint32_t p, bool* known) {
    *known = true;
    switch (rop) {
        case SRCCOPY: return s;
        case SRCPAINT: return d | s;
        case SRCAND: return d & s;
        case SRCINVERT: return d ^ s;
        case SRCERASE: return s & ~d;
        case NOTSRCCOPY: return ~s;
        case NOTSRCERASE: return ~(d | s);
        case MERGEPAINT: return ~s | d;
        case PATCOPY: return p;
        case PATINVERT: return p ^ d;
        case DSTINVERT: return ~d;
        case BLACKNESS: return 0;
        case WHITENESS: return kWhite;
        default: *known = false; return d;
    }
}

// Probes ApplyRop with zeros only to read the known flag.
bool RopKnown(uint32_t rop) {
    bool known = false;
    ApplyRop(rop, 0, 0, 0, &known);
    return known;
}

// These five codes read no source, so Plat_StretchBlt accepts them without a source context.
bool RopUsesSource(uint32_t rop) {
    return rop != PATCOPY && rop != PATINVERT && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS;
}

// The source pixel as the target's kind holds it.
uint32_t Convert(const Bitmap& source, const Context& sdc, const Bitmap& target, const Context& ddc, uint32_t pixel) {
    if (source.bitCount == target.bitCount) return pixel & kWhite;
    if (target.bitCount == 1) return (pixel & kWhite) == (sdc.background & kWhite) ? kWhite : 0;
    return pixel ? (ddc.background & kWhite) : (ddc.text & kWhite);
}

uint32_t BrushValue(const Context& dc, const Bitmap& target) {
    const Object* brush = FindKind(dc.brush, Kind::Brush);
    return brush ? ForTarget(target, brush->brush.colour) : 0;
}

// 1 << 30 stands for no limit; InClip still bounds every pixel by the bitmap's size.
void ResetClip(Context& dc) {
    dc.clipLeft = dc.clipTop = 0;
    dc.clipRight = dc.clipBottom = 1 << 30;
}

// ---- text layout --------------------------------------------------------------------------

int GlyphWidth(const RegisteredFont& font, unsigned char c) {
    // A character beyond the glyph table has width 0.
    return c < font.desc.glyphs.size() ? font.desc.glyphs[c].width : 0;
}

struct Line {
    std::string text;
    int width = 0;
};

// Where tabs go, in pixels from the line's start: the listed stops, then every `width` after the
// last of them.
struct TabStops {
    int width = 8;
    std::vector<int> stops;
    // Example: stops {40, 100} and width 32. From x = 10 the next stop is 40. From x = 150, past
    // the last stop, it is 100 + (50 / 32 + 1) * 32 = 164. With no stops and width 8, x = 0 goes
    // to 8.
    int Next(int x) const {
        for (int stop : stops)
            if (stop > x) return stop;
        const int last = stops.empty() ? 0 : stops.back();
        return last + ((x - last) / width + 1) * width;
    }
};

// Tab lengths are counted in average character widths. params->tabLength takes precedence over the
// count packed in bits 8 to 15 of a DT_TABSTOP format. For example, tabLength 4 with an average
// width of 6 gives tab stops every 24 pixels.
TabStops TabsOf(const RegisteredFont* font, uint32_t format, const PlatDrawTextParams* params) {
    int chars = 8;
    if (params) chars = params->tabLength;
    else if (format & DT_TABSTOP) chars = int((format >> 8) & 0xFF);
    if (chars <= 0) chars = 8;
    const int unit = font ? font->averageWidth : 1;
    TabStops tabs;
    tabs.width = std::max(1, chars * unit);
    if (params && params->tabStops)
        for (int i = 0; i < params->tabStopCount; ++i) {
            const int stop = params->tabStops[i] * unit;
            // Only stops further right count: a list out of order ends at its first step back.
            if (stop <= (tabs.stops.empty() ? 0 : tabs.stops.back())) break;
            tabs.stops.push_back(stop);
        }
    return tabs;
}

// The width of a run of text from the line's start.
int RunWidth(const RegisteredFont* font, const std::string& text, bool expandTabs, const TabStops& tabs) {
    int x = 0;
    for (unsigned char c : text) {
        if (c == '\t' && expandTabs) x = tabs.Next(x);
        else if (font) x += GlyphWidth(*font, c);
    }
    return x;
}

// Single-line text drops every CR and LF. Otherwise "\r\n", a lone "\r" or a lone "\n" each end a
// paragraph, so "a\n\nb" gives three lines including an empty one. With DT_WORDBREAK, paragraphs
// wrap at blanks to width. Blanks at a break are dropped, but leading blanks of a paragraph are
// kept.
std::vector<Line> LayOut(const RegisteredFont* font, const std::string& text, uint32_t format, int width,
                         const TabStops& tabs) {
    const bool expand = (format & DT_EXPANDTABS) != 0;
    std::vector<Line> lines;
    auto add = [&](const std::string& t) { lines.push_back(Line{t, RunWidth(font, t, expand, tabs)}); };
    if (format & DT_SINGLELINE) {
        std::string flat;
        for (char c : text)
            if (c != '\r' && c != '\n') flat += c;
        add(flat);
        return lines;
    }
    std::vector<std::string> paragraphs(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            paragraphs.emplace_back();
        } else if (text[i] == '\n') {
            paragraphs.emplace_back();
        } else {
            paragraphs.back() += text[i];
        }
    }
    const bool wrap = (format & DT_WORDBREAK) != 0;
    const bool breakWords = (format & DT_EDITCONTROL) != 0;
    for (const std::string& paragraph : paragraphs) {
        if (!wrap) {
            add(paragraph);
            continue;
        }
        std::string line;
        size_t i = 0;
        bool any = false;
        while (i < paragraph.size()) {
            // The next word with the blanks in front of it.
            size_t start = i;
            while (i < paragraph.size() && (paragraph[i] == ' ' || paragraph[i] == '\t')) ++i;
            size_t wordStart = i;
            while (i < paragraph.size() && paragraph[i] != ' ' && paragraph[i] != '\t') ++i;
            std::string blanks = paragraph.substr(start, wordStart - start);
            std::string word = paragraph.substr(wordStart, i - wordStart);
            std::string candidate = line + blanks + word;
            // A word that does not fit still starts an empty line whole unless DT_EDITCONTROL asks
            // for words to be cut, so an overlong word overflows instead of looping.
            if (RunWidth(font, candidate, expand, tabs) <= width || (line.empty() && !breakWords)) {
                line = candidate;
                continue;
            }
            if (!line.empty()) {
                add(line);
                any = true;
                line.clear();
            }
            // The word starts the next line; one wider than the line is cut by characters
            // when asked to, else it stands alone and overflows.
            if (breakWords) {
                // Each piece takes at least one character, so the loop ends even when a single
                // glyph is wider than the line. For example, with width 10 and glyphs 4 wide,
                // "abcdefg" yields "ab", "cd", "ef", and "g" stays to start the line.
                while (!word.empty() && RunWidth(font, word, expand, tabs) > width) {
                    size_t n = 0;
                    int w = 0;
                    while (n < word.size()) {
                        int g = font ? GlyphWidth(*font, static_cast<unsigned char>(word[n])) : 0;
                        if (w + g > width && n > 0) break;
                        w += g;
                        ++n;
                    }
                    add(word.substr(0, n));
                    any = true;
                    word.erase(0, n);
                }
            }
            line = word;
        }
        // An empty paragraph still yields one empty line, so blank lines keep their height.
        if (!line.empty() || !any) add(line);
    }
    return lines;
}

// clip, when given, is in logical coordinates and applies on top of the context's own clip. Tabs
// are measured from x0, where the run starts. In OPAQUE mode, gaps and glyph background are
// painted with the background colour; in TRANSPARENT mode only the ink is drawn.
void DrawRun(Context& dc, Bitmap& target, const RegisteredFont& font, const std::string& text, int x, int y,
             bool expand, const TabStops& tabs, const PlatRect* clip) {
    const int height = font.desc.height;
    const uint32_t ink = ForTarget(target, dc.text);
    const uint32_t paper = ForTarget(target, dc.background);
    const int x0 = x;
    auto inside = [&](int px, int py) {
        return !clip || (px >= clip->left && px < clip->right && py >= clip->top && py < clip->bottom);
    };
    for (unsigned char c : text) {
        if (c == '\t' && expand) {
            const int next = x0 + tabs.Next(x - x0);
            if (dc.bkMode == OPAQUE)
                for (int yy = 0; yy < height; ++yy)
                    for (int xx = x; xx < next; ++xx)
                        if (inside(xx, y + yy)) Plot(dc, target, xx, y + yy, paper);
            x = next;
            continue;
        }
        if (c >= font.desc.glyphs.size()) continue;
        const PlatFontGlyph& glyph = font.desc.glyphs[c];
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < glyph.width; ++xx) {
                if (!inside(x + xx, y + yy)) continue;
                if (glyph.mask[size_t(yy) * size_t(glyph.width) + size_t(xx)]) Plot(dc, target, x + xx, y + yy, ink);
                else if (dc.bkMode == OPAQUE) Plot(dc, target, x + xx, y + yy, paper);
            }
        x += glyph.width;
    }
}

}  // namespace

// ---- bitmaps --------------------------------------------------------------------------------

PlatGdiObj Plat_CreateCompatibleBitmap(PlatDC, int width, int height) {
    // The context argument is ignored. The bitmap is always 32-bit and starts black, and each side
    // is limited to 1..16384.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
    Object object = Make(Kind::Bitmap);
    object.bitmap = Bitmap{width, height, 32, std::vector<uint32_t>(size_t(width) * size_t(height), 0)};
    return AddObject(std::move(object));
}

// Monochrome bits are read most significant bit first, with rows padded to 16-bit words; a set bit
// becomes white. For example, width 20 gives a stride of 4 bytes.
PlatGdiObj Plat_CreateBitmap(int width, int height, int planes, int bitCount, const void* bits) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || planes != 1) return 0;
    if (bitCount == 32) return Plat_CreateCompatibleBitmap(0, width, height);
    if (bitCount != 1) return 0;
    Object object = Make(Kind::Bitmap);
    object.bitmap = Bitmap{width, height, 1, std::vector<uint32_t>(size_t(width) * size_t(height), 0)};
    if (bits) {
        const auto* bytes = static_cast<const uint8_t*>(bits);
        const size_t stride = size_t((width + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (bytes[size_t(y) * stride + size_t(x / 8)] & (0x80 >> (x % 8)))
                    object.bitmap.pixels[size_t(y) * size_t(width) + size_t(x)] = kWhite;
    }
    return AddObject(std::move(object));
}

bool Plat_GetBitmapSize(PlatGdiObj handle, int* width, int* height, int* bitCount) {
    Object* object = FindKind(handle, Kind::Bitmap);
    if (!object) return false;
    if (width) *width = object->bitmap.width;
    if (height) *height = object->bitmap.height;
    if (bitCount) *bitCount = object->bitmap.bitCount;
    return true;
}

// Scales by nearest neighbour from the source rectangle to w x h, applying rop pixel by pixel. DIB
// rows are padded to 32 bits; for example, width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
// bytes. The return value counts destination rows whose source row was inside the DIB and inside
// bitsSize.
int Plat_StretchDIBits(PlatDC handle, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const PlatDib& dib,
                       int usage, uint32_t rop) {
    Context* dc = Dc(handle);
    if (!dc || !dib.bits || dib.width <= 0 || dib.height == 0 || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return 0;
    if (dib.bitCount != 1 && dib.bitCount != 8 && dib.bitCount != 24) return 0;
    if (!RopKnown(rop)) return 0;
    Bitmap* target = Target(*dc);
    if (!target) return 0;
    const int rows = dib.height < 0 ? -dib.height : dib.height;
    // A positive height means the rows are stored bottom-up, so logical row 0 is the last row in
    // memory.
    const bool bottomUp = dib.height > 0;
    const size_t stride = size_t((dib.width * dib.bitCount + 31) / 32) * 4;
    const int tableSize = dib.bitCount == 24 ? 0 : (dib.colourCount > 0 ? dib.colourCount : 1 << dib.bitCount);
    // Sized 1 << bitCount, so every 8-bit or 1-bit index is in range even when colourCount is
    // smaller; entries the table does not give stay black.
    std::vector<PlatColour> colours(size_t(1) << (dib.bitCount == 24 ? 0 : dib.bitCount), 0);
    if (dib.bitCount != 24) {
        if (!dib.colourTable) return 0;
        const Object* palette = FindKind(dc->palette, Kind::Palette);
        for (int i = 0; i < tableSize && i < int(colours.size()); ++i) {
            // DIB_PAL_COLORS entries are 16-bit little-endian indices into the palette selected in
            // the context. An index past the palette gives black.
            if (usage == DIB_PAL_COLORS) {
                const int index = dib.colourTable[i * 2] | (dib.colourTable[i * 2 + 1] << 8);
                colours[size_t(i)] =
                    palette && index < int(palette->palette.entries.size()) ? palette->palette.entries[size_t(index)] : 0;
            } else {
                // RGB-quad entries store blue first, so q[2] is red.
                const uint8_t* q = dib.colourTable + i * 4;
                colours[size_t(i)] = Plat_RGB(q[2], q[1], q[0]);
            }
        }
    }
    // The brush is the context's for the whole call: looked up once, not for every pixel.
    const uint32_t pattern = BrushValue(*dc, *target);
    int drawn = 0;
    for (int dy = 0; dy < h; ++dy) {
        // For example, with h = 4 and sh = 2, destination rows 0 and 1 read source row sy, and
        // rows 2 and 3 read sy + 1.
        const int row = sy + int((int64_t(dy) * sh) / h);
        if (row < 0 || row >= rows) continue;
        const size_t storedRow = size_t(bottomUp ? rows - 1 - row : row);
        // Rows that would read past bitsSize are skipped instead of read.
        if ((storedRow + 1) * stride > dib.bitsSize) continue;
        const uint8_t* bits = dib.bits + storedRow * stride;
        ++drawn;
        for (int dx = 0; dx < w; ++dx) {
            const int col = sx + int((int64_t(dx) * sw) / w);
            if (col < 0 || col >= dib.width) continue;
            PlatColour colour = 0;
            if (dib.bitCount == 24) colour = Plat_RGB(bits[col * 3 + 2], bits[col * 3 + 1], bits[col * 3]);
            else if (dib.bitCount == 8) colour = colours[bits[col]];
            else colour = colours[(bits[col / 8] >> (7 - col % 8)) & 1];
            const int px = x + dx + dc->originX, py = y + dy + dc->originY;
            if (!InClip(*dc, *target, px, py)) continue;
            uint32_t& d = target->pixels[size_t(py) * size_t(target->width) + size_t(px)];
            bool known = false;
            d = ApplyRop(rop, d, ForTarget(*target, colour), pattern, &known) & kWhite;
        }
    }
    MarkDirty(*dc);
    return drawn;
}

// Copies the whole DIB 1:1 at (x, y) with SRCCOPY.
int Plat_SetDIBitsToDevice(PlatDC dc, int x, int y, const PlatDib& dib, int usage) {
    const int rows = dib.height < 0 ? -dib.height : dib.height;
    return Plat_StretchDIBits(dc, x, y, dib.width, rows, 0, 0, dib.width, rows, dib, usage, SRCCOPY);
}

// ---- palettes, pens, brushes ----------------------------------------------------------------

PlatGdiObj Plat_CreatePalette(const PlatColour* entries, int count) {
    // Accepts 1 to 256 entries, copied at creation.
    if (!entries || count <= 0 || count > 256) return 0;
    Object object = Make(Kind::Palette);
    object.palette.entries.assign(entries, entries + count);
    return AddObject(std::move(object));
}

// Moves one selection count from the old palette to the new one and returns the old palette for
// the caller to select back.
PlatGdiObj Plat_SelectPalette(PlatDC handle, PlatGdiObj palette) {
    Context* dc = Dc(handle);
    Object* object = FindKind(palette, Kind::Palette);
    if (!dc || !object) return 0;
    PlatGdiObj old = dc->palette;
    if (Object* previous = Find(old)) --previous->selections;
    ++object->selections;
    dc->palette = palette;
    return old;
}

// Only reports the number of entries in the selected palette; nothing is mapped.
int Plat_RealizePalette(PlatDC handle) {
    Context* dc = Dc(handle);
    const Object* palette = dc ? FindKind(dc->palette, Kind::Palette) : nullptr;
    return palette ? int(palette->palette.entries.size()) : 0;
}

PlatGdiObj Plat_CreateSolidBrush(PlatColour colour) {
    Object object = Make(Kind::Brush);
    object.brush = Brush{colour & kWhite, false};
    return AddObject(std::move(object));
}

// Only solid and null pens are made. A width below 1 becomes 1, and the colour loses its high
// byte.
PlatGdiObj Plat_CreatePen(int style, int width, PlatColour colour) {
    if (style != PS_SOLID && style != PS_NULL) return 0;
    Object object = Make(Kind::Pen);
    object.pen = Pen{style, std::max(1, width), colour & kWhite};
    return AddObject(std::move(object));
}

// Ids outside 0..15, or slots that hold no stock object, give 0.
PlatGdiObj Plat_GetStockObject(int which) {
    EnsureStock();
    return which >= 0 && which < 16 ? S().stock[which] : 0;
}

// To delete an object that a context holds, the caller must first select another object in its
// place or delete the context.
bool Plat_DeleteObject(PlatGdiObj handle) {
    Object* object = Find(handle);
    if (!object || object->stock || object->canvas || object->selections > 0) return false;
    S().objects.erase(handle);
    return true;
}

// ---- contexts ------------------------------------------------------------------------------

namespace {
// Every new context starts with a black pen, a white brush, the stock font and the default
// palette. Each of these, and the bitmap, gains one selection.
PlatDC NewContext(WindowHandle window, PlatGdiObj bitmap) {
    EnsureStock();
    Context dc;
    dc.window = window;
    dc.bitmap = bitmap;
    dc.pen = S().stock[BLACK_PEN];
    dc.brush = S().stock[WHITE_BRUSH];
    dc.font = S().stock[SYSTEM_FONT];
    dc.palette = S().stock[DEFAULT_PALETTE];
    ResetClip(dc);
    for (PlatGdiObj held : {dc.bitmap, dc.pen, dc.brush, dc.font, dc.palette})
        if (Object* object = Find(held)) ++object->selections;
    PlatDC handle = S().nextContext++;
    S().contexts.emplace(handle, dc);
    return handle;
}

// One canvas per top-level window, made again if its object was erased. A new canvas is marked
// dirty, so its first present shows it.
PlatGdiObj Canvas(WindowHandle topLevel) {
    auto found = S().canvases.find(topLevel);
    if (found != S().canvases.end() && Find(found->second)) return found->second;
    PlatGdiObj bitmap = Plat_CreateCompatibleBitmap(0, kPlatCanvasWidth, kPlatCanvasHeight);
    Find(bitmap)->canvas = true;
    S().canvases[topLevel] = bitmap;
    S().dirty[topLevel] = true;
    return bitmap;
}
}  // namespace

// The argument is ignored. The new context draws into the 1x1 monochrome stock bitmap until a
// bitmap is selected.
PlatDC Plat_CreateCompatibleDC(PlatDC) {
    EnsureStock();
    return NewContext(0, S().defaultBitmap);
}

// Releases every selection the context held, so those objects can be deleted again.
bool Plat_DeleteDC(PlatDC handle) {
    Context* dc = Dc(handle);
    if (!dc) return false;
    for (PlatGdiObj held : {dc->bitmap, dc->pen, dc->brush, dc->font, dc->palette})
        if (Object* object = Find(held)) --object->selections;
    S().contexts.erase(handle);
    return true;
}

// Sums each window's placement up the parent chain until Plat_GetChildPlacement fails at the top
// level. For example, a 50 x 20 control at (10, 20) in a dialog at (100, 50) gets origin (110, 70)
// and clip 110..160 x 70..90. A top-level window clips to the whole canvas.
PlatDC Plat_GetDC(WindowHandle window) {
    if (!Plat_IsWindow(window)) return 0;
    const WindowHandle top = Plat_GetTopLevel(window);
    PlatDC handle = NewContext(window, Canvas(top));
    Context& dc = *Dc(handle);
    // The window's place on the canvas: its offsets up the parent chain.
    int x = 0, y = 0;
    PlatRect place;
    WindowHandle w = window;
    int right = kPlatCanvasWidth, bottom = kPlatCanvasHeight;
    if (Plat_IsChildWindow(window)) {
        Plat_GetChildPlacement(window, &place);
        right = place.right - place.left;
        bottom = place.bottom - place.top;
    }
    while (Plat_GetChildPlacement(w, &place)) {
        x += place.left;
        y += place.top;
        w = Plat_GetParent(w);
    }
    dc.originX = x;
    dc.originY = y;
    dc.clipLeft = x;
    dc.clipTop = y;
    dc.clipRight = x + right;
    dc.clipBottom = y + bottom;
    return handle;
}

// The window argument is ignored; only the context matters.
int Plat_ReleaseDC(WindowHandle, PlatDC dc) { return Plat_DeleteDC(dc) ? 1 : 0; }

WindowHandle Plat_WindowFromDC(PlatDC handle) {
    Context* dc = Dc(handle);
    return dc ? dc->window : 0;
}

PlatGdiObj Plat_SelectObject(PlatDC handle, PlatGdiObj object) {
    Context* dc = Dc(handle);
    Object* selected = Find(object);
    if (!dc || !selected) return 0;
    PlatGdiObj* slot = nullptr;
    switch (selected->kind) {
        case Kind::Bitmap:
            // A window context keeps its canvas; a bitmap is held by one context at a time, except
            // the stock bitmap every memory context starts with (which each may take back, so
            // that the bitmap it held can be deleted).
            if (dc->window || (!selected->stock && selected->selections > 0 && dc->bitmap != object) ||
                selected->canvas)
                return 0;
            slot = &dc->bitmap;
            break;
        case Kind::Pen: slot = &dc->pen; break;
        case Kind::Brush: slot = &dc->brush; break;
        case Kind::Font: slot = &dc->font; break;
        case Kind::Palette: return Plat_SelectPalette(handle, object);
    }
    // The count moves from the old object to the new one. The old handle is returned so the caller
    // can select it back before deleting what it selected.
    PlatGdiObj old = *slot;
    if (Object* previous = Find(old)) --previous->selections;
    ++selected->selections;
    *slot = object;
    return old;
}

PlatColour Plat_SetTextColor(PlatDC handle, PlatColour colour) {
    Context* dc = Dc(handle);
    // 0xFFFFFFFF marks failure. It cannot be a stored colour, because stored colours are masked to
    // 24 bits.
    if (!dc) return 0xFFFFFFFF;
    PlatColour old = dc->text;
    dc->text = colour & kWhite;
    return old;
}

PlatColour Plat_SetBkColor(PlatDC handle, PlatColour colour) {
    Context* dc = Dc(handle);
    if (!dc) return 0xFFFFFFFF;
    PlatColour old = dc->background;
    dc->background = colour & kWhite;
    return old;
}

PlatColour Plat_GetBkColor(PlatDC handle) {
    Context* dc = Dc(handle);
    return dc ? dc->background : 0xFFFFFFFF;
}

PlatColour Plat_GetTextColor(PlatDC handle) {
    Context* dc = Dc(handle);
    return dc ? dc->text : 0xFFFFFFFF;
}

int Plat_SetBkMode(PlatDC handle, int mode) {
    Context* dc = Dc(handle);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

// Converts logical to bitmap coordinates through the origin and only narrows the clip. Nothing
// here widens it again.
void Plat_IntersectClipRect(PlatDC handle, int left, int top, int right, int bottom) {
    Context* dc = Dc(handle);
    if (!dc) return;
    dc->clipLeft = std::max(dc->clipLeft, left + dc->originX);
    dc->clipTop = std::max(dc->clipTop, top + dc->originY);
    dc->clipRight = std::min(dc->clipRight, right + dc->originX);
    dc->clipBottom = std::min(dc->clipBottom, bottom + dc->originY);
}

// ---- drawing --------------------------------------------------------------------------------

bool Plat_StretchBlt(PlatDC dstHandle, int x, int y, int w, int h, PlatDC srcHandle, int sx, int sy, int sw, int sh,
                     uint32_t rop) {
    Context* dst = Dc(dstHandle);
    if (!dst || w <= 0 || h <= 0 || !RopKnown(rop)) return false;
    Bitmap* target = Target(*dst);
    if (!target) return false;
    const bool usesSource = RopUsesSource(rop);
    Context* src = usesSource ? Dc(srcHandle) : nullptr;
    if (usesSource && (!src || sw <= 0 || sh <= 0)) return false;
    const Bitmap* source = src ? Target(*src) : nullptr;
    if (usesSource && !source) return false;
    // A copy within one bitmap reads what it was before the copy.
    Bitmap snapshot;
    if (source == target) {
        snapshot = *source;
        source = &snapshot;
    }
    const uint32_t pattern = BrushValue(*dst, *target);
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx) {
            const int px = x + dx + dst->originX, py = y + dy + dst->originY;
            if (!InClip(*dst, *target, px, py)) continue;
            uint32_t s = 0;
            if (source) {
                const int qx = sx + int((int64_t(dx) * sw) / w) + src->originX;
                const int qy = sy + int((int64_t(dy) * sh) / h) + src->originY;
                if (qx < 0 || qy < 0 || qx >= source->width || qy >= source->height) continue;
                s = Convert(*source, *src, *target, *dst, source->pixels[size_t(qy) * size_t(source->width) + size_t(qx)]);
            }
            uint32_t& d = target->pixels[size_t(py) * size_t(target->width) + size_t(px)];
            bool known = false;
            d = ApplyRop(rop, d, s, pattern, &known) & kWhite;
        }
    MarkDirty(*dst);
    return true;
}

bool Plat_BitBlt(PlatDC dst, int x, int y, int w, int h, PlatDC src, int sx, int sy, uint32_t rop) {
    return Plat_StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

// Fills with the brush passed in, not the selected one; right and bottom are exclusive. A hollow
// brush draws nothing but still returns 1 and marks the canvas dirty.
int Plat_FillRect(PlatDC handle, const PlatRect& rect, PlatGdiObj brushHandle) {
    Context* dc = Dc(handle);
    Object* brush = FindKind(brushHandle, Kind::Brush);
    if (!dc || !brush) return 0;
    Bitmap* target = Target(*dc);
    if (!target) return 0;
    if (!brush->brush.hollow)
        FillLogical(*dc, *target, rect.left, rect.top, rect.right, rect.bottom, ForTarget(*target, brush->brush.colour));
    MarkDirty(*dc);
    return 1;
}

namespace {
// A pen's dot at (x, y): a square of its width centred on the point.
void PenDot(Context& dc, Bitmap& target, const Pen& pen, int x, int y) {
    const uint32_t value = ForTarget(target, pen.colour);
    const int from = -(pen.width / 2), to = from + pen.width;
    for (int yy = from; yy < to; ++yy)
        for (int xx = from; xx < to; ++xx) Plot(dc, target, x + xx, y + yy, value);
}

// Steps from point to point with an integer error term (the Bresenham line method). Without
// lastPoint the end point is not drawn, so chained Plat_LineTo calls do not draw a shared point
// twice.
void PenLine(Context& dc, Bitmap& target, int x0, int y0, int x1, int y1, bool lastPoint) {
    const Object* object = FindKind(dc.pen, Kind::Pen);
    if (!object || object->pen.style == PS_NULL) return;
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    int x = x0, y = y0;
    while (true) {
        if (x == x1 && y == y1) {
            if (lastPoint) PenDot(dc, target, object->pen, x, y);
            break;
        }
        PenDot(dc, target, object->pen, x, y);
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += stepX;
        }
        if (e2 <= dx) {
            error += dx;
            y += stepY;
        }
    }
}
}  // namespace

// Corners are normalised first. The selected brush fills right- and bottom-exclusive, then the pen
// traces the fill's outer ring, so the outline stays within left..right-1 and top..bottom-1.
bool Plat_Rectangle(PlatDC handle, int left, int top, int right, int bottom) {
    Context* dc = Dc(handle);
    if (!dc) return false;
    Bitmap* target = Target(*dc);
    if (!target) return false;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const Object* brush = FindKind(dc->brush, Kind::Brush);
    if (brush && !brush->brush.hollow)
        FillLogical(*dc, *target, left, top, right, bottom, ForTarget(*target, brush->brush.colour));
    if (right - left >= 1 && bottom - top >= 1) {
        PenLine(*dc, *target, left, top, right - 1, top, true);
        PenLine(*dc, *target, right - 1, top, right - 1, bottom - 1, true);
        PenLine(*dc, *target, right - 1, bottom - 1, left, bottom - 1, true);
        PenLine(*dc, *target, left, bottom - 1, left, top, true);
    }
    MarkDirty(*dc);
    return true;
}

bool Plat_MoveTo(PlatDC handle, int x, int y) {
    Context* dc = Dc(handle);
    if (!dc) return false;
    dc->curX = x;
    dc->curY = y;
    return true;
}

bool Plat_LineTo(PlatDC handle, int x, int y) {
    Context* dc = Dc(handle);
    if (!dc) return false;
    Bitmap* target = Target(*dc);
    if (!target) return false;
    // Starts at the current position set by Plat_MoveTo or the previous Plat_LineTo, which then
    // moves to (x, y).
    PenLine(*dc, *target, dc->curX, dc->curY, x, y, false);
    dc->curX = x;
    dc->curY = y;
    MarkDirty(*dc);
    return true;
}

PlatColour Plat_SetPixel(PlatDC handle, int x, int y, PlatColour colour) {
    Context* dc = Dc(handle);
    Bitmap* target = dc ? Target(*dc) : nullptr;
    if (!target) return 0xFFFFFFFF;
    Plot(*dc, *target, x, y, ForTarget(*target, colour));
    MarkDirty(*dc);
    // Returns the requested colour masked, not the stored value, which differs on a monochrome
    // bitmap.
    return colour & kWhite;
}

PlatColour Plat_GetPixel(PlatDC handle, int x, int y) {
    Context* dc = Dc(handle);
    Bitmap* target = dc ? Target(*dc) : nullptr;
    if (!target) return 0xFFFFFFFF;
    const int px = x + dc->originX, py = y + dc->originY;
    // A point outside the clip or the bitmap gives 0xFFFFFFFF.
    if (!InClip(*dc, *target, px, py)) return 0xFFFFFFFF;
    return target->pixels[size_t(py) * size_t(target->width) + size_t(px)];
}

// ---- fonts and text -------------------------------------------------------------------------

bool Plat_RegisterFont(const PlatFontDesc& desc) {
    // Each glyph mask must hold exactly width * height bytes; a single bad glyph rejects the whole
    // font.
    if (desc.face.empty() || desc.height < 1 || desc.height > 255 || desc.glyphs.size() > 256) return false;
    for (const PlatFontGlyph& glyph : desc.glyphs)
        if (glyph.width < 0 || glyph.width > 255 || glyph.mask.size() != size_t(glyph.width) * size_t(desc.height))
            return false;
    RegisteredFont font{desc, 1};
    // The average width is that of "x" where the font has one, else the mean of its glyphs.
    if ('x' < desc.glyphs.size() && desc.glyphs['x'].width > 0) {
        // For example, an "x" 6 pixels wide gives an average width of 6. Without one, glyphs of
        // widths 4 and 7 give (4 + 7) / 2 = 5.
        font.averageWidth = desc.glyphs['x'].width;
    } else {
        int sum = 0, count = 0;
        for (const PlatFontGlyph& glyph : desc.glyphs)
            if (glyph.width > 0) sum += glyph.width, ++count;
        font.averageWidth = count ? std::max(1, sum / count) : 1;
    }
    // A font with the same face (case ignored) and height replaces the old entry in place. Font
    // objects hold indices, so they then draw with the new one.
    for (RegisteredFont& existing : S().fonts)
        if (Lower(existing.desc.face) == Lower(desc.face) && existing.desc.height == desc.height) {
            existing = std::move(font);
            return true;
        }
    S().fonts.push_back(std::move(font));
    return true;
}

void Plat_ClearFonts() {
    // Font objects keep their index; with the fonts gone they fall back to the stock font.
    for (auto& [handle, object] : S().objects)
        if (object.kind == Kind::Font) object.font.index = -1;
    S().fonts.clear();
}

std::vector<PlatFontInfo> Plat_ListFonts(const char* face) {
    std::vector<PlatFontInfo> out;
    for (const RegisteredFont& font : S().fonts)
        if (!face || Lower(face) == Lower(font.desc.face))
            out.push_back(PlatFontInfo{font.desc.face, font.desc.height, font.averageWidth});
    return out;
}

PlatGdiObj Plat_CreateFont(const char* face, int height) {
    if (!face) return 0;
    int best = -1;
    const auto& fonts = S().fonts;
    for (int i = 0; i < int(fonts.size()); ++i) {
        if (Lower(fonts[size_t(i)].desc.face) != Lower(face)) continue;
        // Picks the height nearest the request; the strict < keeps the earlier font on a tie. For
        // example, heights 10 and 14 asked for 12 give 10.
        if (best < 0 || std::abs(fonts[size_t(i)].desc.height - height) < std::abs(fonts[size_t(best)].desc.height - height))
            best = i;
    }
    if (best < 0) return 0;
    Object object = Make(Kind::Font);
    object.font.index = best;
    return AddObject(std::move(object));
}

bool Plat_GetFontInfo(PlatGdiObj handle, PlatFontInfo* info) {
    Object* object = FindKind(handle, Kind::Font);
    if (!object || !info) return false;
    // A scratch context lets the font resolve through the same fallback as drawing.
    Context probe;
    probe.font = handle;
    const RegisteredFont* font = FontOf(probe);
    if (!font) return false;
    *info = PlatFontInfo{font->desc.face, font->desc.height, font->averageWidth};
    return true;
}

bool Plat_GetTextExtent(PlatDC handle, const char* text, int length, int* width, int* height) {
    Context* dc = Dc(handle);
    if (!dc || !text) return false;
    const RegisteredFont* font = FontOf(*dc);
    std::string s = length < 0 ? std::string(text) : std::string(text, size_t(length));
    // Tabs are not expanded here, so a tab counts as its glyph's width.
    if (width) *width = RunWidth(font, s, false, TabStops{});
    if (height) *height = font ? font->desc.height : 0;
    return true;
}

int Plat_DrawTextEx(PlatDC handle, const char* text, int length, PlatRect* rect, uint32_t format,
                    PlatDrawTextParams* params) {
    Context* dc = Dc(handle);
    if (!dc || !text || !rect) return 0;
    const RegisteredFont* font = FontOf(*dc);
    const int lineHeight = font ? font->desc.height : 0;
    std::string s = length < 0 ? std::string(text) : std::string(text, size_t(std::max(0, length)));
    PlatRect area = *rect;
    // Margins shrink only the layout area; clipping below uses the full rect.
    if (params) {
        area.left += params->leftMargin;
        area.right -= params->rightMargin;
    }
    const TabStops tabs = TabsOf(font, format, params);
    const int width = area.right - area.left;
    std::vector<Line> lines = LayOut(font, s, format, width, tabs);
    if (params) params->lengthDrawn = int(s.size());
    const int textHeight = lineHeight * int(lines.size());
    int y = area.top;
    const bool single = (format & DT_SINGLELINE) != 0;
    if (single && (format & DT_VCENTER)) y = (area.top + area.bottom - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM)) y = area.bottom - lineHeight;
    // Single-line text centred or placed at the bottom reports its offset plus one line. For
    // example, area 0..20 with line height 10 and DT_VCENTER gives y = 5 and a result of 15.
    // Otherwise the result is lines times height.
    const int result = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? (y - area.top) + lineHeight : textHeight;
    // Measures without drawing: rect grows to the widest line plus both margins and to the height
    // of all lines.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines) widest = std::max(widest, line.width);
        rect->right = rect->left + widest + (params ? params->leftMargin + params->rightMargin : 0);
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }
    Bitmap* target = Target(*dc);
    // Without a target or a font nothing is drawn, but the measured height is still returned.
    if (!target || !font) return result;
    const bool clip = (format & DT_NOCLIP) == 0;
    const bool expand = (format & DT_EXPANDTABS) != 0;
    for (const Line& line : lines) {
        // An edit control shows no partly visible last line.
        if (clip && (format & DT_EDITCONTROL) && !single && y + lineHeight > area.bottom && y > area.top) break;
        int x = area.left;
        if (format & DT_CENTER) x = (area.left + area.right - line.width) / 2;
        else if (format & DT_RIGHT) x = area.right - line.width;
        DrawRun(*dc, *target, *font, line.text, x, y, expand, tabs, clip ? rect : nullptr);
        y += lineHeight;
    }
    MarkDirty(*dc);
    return result;
}

int Plat_DrawText(PlatDC dc, const char* text, int length, PlatRect* rect, uint32_t format) {
    return Plat_DrawTextEx(dc, text, length, rect, format, nullptr);
}

// Draws one run at (x, y) with no tab expansion, no wrapping and no clip beyond the context's own.
bool Plat_TextOut(PlatDC handle, int x, int y, const char* text, int length) {
    Context* dc = Dc(handle);
    if (!dc || !text) return false;
    const RegisteredFont* font = FontOf(*dc);
    Bitmap* target = Target(*dc);
    if (!font || !target) return false;
    std::string s = length < 0 ? std::string(text) : std::string(text, size_t(std::max(0, length)));
    DrawRun(*dc, *target, *font, s, x, y, false, TabStops{}, nullptr);
    MarkDirty(*dc);
    return true;
}

// ---- dialog canvases ------------------------------------------------------------------------

const uint32_t* Plat_CanvasPixels(WindowHandle topLevel) {
    auto found = S().canvases.find(topLevel);
    if (found == S().canvases.end()) return nullptr;
    Object* object = Find(found->second);
    return object ? object->bitmap.pixels.data() : nullptr;
}

bool Plat_CanvasDirty(WindowHandle topLevel) {
    auto found = S().dirty.find(topLevel);
    return found != S().dirty.end() && found->second;
}

// The canvas stores 0x00BBGGRR; red and blue are swapped into the frame passed to the surface. The
// dirty flag is cleared before the present, so a present that fails is not retried for unchanged
// content.
bool Plat_CanvasPresent(WindowHandle topLevel) {
    const uint32_t* pixels = Plat_CanvasPixels(topLevel);
    if (!pixels || !Plat_IsWindow(topLevel)) return false;
    if (!S().presents) {
        S().dirty[topLevel] = false;
        return true;
    }
    std::vector<uint32_t>& frame = S().presentFrame;
    frame.resize(size_t(kPlatCanvasWidth) * kPlatCanvasHeight);
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint32_t c = pixels[i];
        frame[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    S().dirty[topLevel] = false;
    return Plat_SurfacePresent32Swap(topLevel, frame, kPlatCanvasWidth, kPlatCanvasHeight);
}

void Plat_SetCanvasPresents(bool presents) { S().presents = presents; }

// Clearing the canvas flag and the selection count lets the object be erased. Contexts still on
// this window then find no bitmap and draw nothing.
void Plat_CanvasForget(WindowHandle topLevel) {
    auto found = S().canvases.find(topLevel);
    if (found == S().canvases.end()) return;
    if (Object* object = Find(found->second)) {
        object->canvas = false;
        object->selections = 0;
        S().objects.erase(found->second);
    }
    S().canvases.erase(found);
    S().dirty.erase(topLevel);
}

// Drops every object, context and canvas; handles start again at 1 and the stock objects are made
// again on next use.
void Plat_DrawReset() { S() = State{}; }
GV_STATE_RESET(State, Plat_DrawReset);
