/*
 * Loads the sprite table, draws its sprites and publishes a few of them to the render seam.
 * Sprite_LoadTable reads a table file of fixed-size records, each naming a rectangle on a pixel
 * page file that stays locked in the file cache until Sprite_ReleasePages or Sprite_FreeTable.
 * Entry 0 is always a built-in default frame, and any out-of-range index or bad record draws as
 * it. Drawing goes one of two ways: hardware quads through D3DRender when a driver flag is set and
 * the target is the screen, otherwise software copies or stretches from the page. OverlayDepth and
 * CurrentTint are shared globals, and each hardware draw puts the tint back to white afterwards.
 */
#include "render/sprite.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "core/bytes.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "core/seams/render.h"
#include "render/blit.h"
#include "render/clip.h"
#include "render/d3dpolygon.h"
#include "render/font.h"
#include "render/graphicdriver.h"
#include "render/raster.h"
#include "render/renderqueue.h"
#include "render/texcache.h"
#include "render/view.h"
#include "render/shellfonts.h"
#include "platform/statereset.h"

// Entries in use, the default included; 0 only after Sprite_FreeTable or before any load.
int32_t SpriteCount = 0;
// Hardware tint for each sprite, chosen by the low four bits of the sprite's table flags.
const uint32_t SpriteColors[16] = {0xFFFFFF, 0xEECCAA, 0x443322, 0x000000, 0x00FF00, 0xFFFF00, 0xFF0000, 0x007FFF,
                                   0x00FFFF, 0x999999, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
// Render modes chosen by the low three bits of the draw flags: this table serves the 2-D and
// scaled draws, the next one Sprite_DrawQuad3D.
const uint32_t SpriteDrawModes[8] = {0x4, 0x44, 0x84, 0xA4, 0xCC, 0x10A, 0x4, 0x4};
const uint32_t SpriteQuadModes[8] = {0x4, 0x44, 0x84, 0xA4, 0xC4, 0x10A, 0x4, 0x4};
// The hardware path's 2-D depth and the seam's depth bias; Sprite_ClampDepth keeps it within [0.1,
// 1640].
float OverlayDepth = 0.0f;
uint32_t CurrentTint = 0xFFFFFF;

namespace {

constexpr int kNameLength = 32;
// A page starts with a u16 row length, a u16 shift (0 or 1, which halves the width) and a u32 row
// count.
constexpr int kPageHeader = 8;
constexpr int kDefaultSide = 16;

// The built-in default sprite's page: a 16 x 16 frame in colour 15 around a keyed (255) middle.
struct DefaultPage {
    std::array<uint8_t, kPageHeader + kDefaultSide * kDefaultSide> bytes{};
    DefaultPage() {
        // The table clears it to zero first, so writing the row length as a u32 leaves the shift
        // word at 0.
        Bytes_SetU32(bytes.data(), kDefaultSide);  // row length 16, shift 0
        Bytes_SetU32(bytes.data() + 4, kDefaultSide);
        for (int y = 0; y < kDefaultSide; ++y)
            for (int x = 0; x < kDefaultSide; ++x) {
                bool edge = x == 0 || y == 0 || x == kDefaultSide - 1 || y == kDefaultSide - 1;
                bytes[kPageHeader + y * kDefaultSide + x] = edge ? 15 : 255;
            }
    }
};
// Built once at start-up and never written again, so entry 0 can point at it for the whole run.
const DefaultPage g_defaultPage;

std::array<Sprite, kSpriteLimit> g_sprites;
std::array<std::array<char, kNameLength>, kSpriteLimit> g_names;
// The full page file name each entry holds locked in the file cache; empty for none.
std::array<std::string, kSpriteLimit> g_pageNames;
// Set by the first Sprite_ResetTables or by Sprite_MarkStartupEnd; loading and freeing put it back
// to -1.
int32_t g_startupCount = -1;  // entries kept through mission resets; -1 until the first reset

// The hardware polygon path takes the page as its texture.
const TextureImage* PageTexture(const uint8_t* page) { return reinterpret_cast<const TextureImage*>(page); }

// A file of the table or a page, locked in the file cache; null when missing.
const uint8_t* UseFile(const char* name, size_t* size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(Cache_UseItem(name));
    *size = bytes ? Cache_GetItemSize(name) : 0;
    return bytes;
}

Sprite DefaultSprite() {
    Sprite s;
    s.width = kDefaultSide;
    s.height = kDefaultSide;
    s.page = g_defaultPage.bytes.data();
    return s;
}

// Any index outside [0, SpriteCount) falls back to entry 0, the default sprite, so callers never
// read past the table.
const Sprite& Entry(int index) { return g_sprites[index >= 0 && index < SpriteCount ? index : 0]; }

void ClearTable() {
    g_sprites.fill(Sprite{});
    for (auto& n : g_names) n.fill(0);
    for (auto& p : g_pageNames) p.clear();
    // Clearing ends by restoring the default in slot 0, which keeps Entry's fallback valid even
    // with an empty table.
    g_sprites[0] = DefaultSprite();
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares without regard to case and stops at the end of the searched name. Stored "Smoke"
// matches "smoke" but not "smok", because the stored 'e' meets the terminator; a stored name that
// fills all 32 bytes matches on its first 32 characters.
bool NameMatches(const std::array<char, kNameLength>& stored, const char* name) {
    for (int i = 0; i < kNameLength; ++i) {
        if (Lower(stored[i]) != Lower(name[i])) return false;
        if (!name[i]) return true;
    }
    return true;
}

float PageW(const uint8_t* page) { return static_cast<float>(Sprite_PageWidth(page)); }
float PageH(const uint8_t* page) { return static_cast<float>(Sprite_PageHeight(page)); }

// Centring moves by half the size rounded down, so a 15-wide sprite at x 100 starts at 93;
// centring wins over right or bottom alignment.
void Align(uint32_t flags, int w, int h, int* x, int* y) {
    if (flags & kSpriteCentreX) *x -= w / 2;
    else if (flags & kSpriteRight) *x -= w;
    if (flags & kSpriteCentreY) *y -= h / 2;
    else if (flags & kSpriteBottom) *y -= h;
}

RenderVertex Vertex(float x, float y, float rz, float u, float v) { return RenderVertex{x, y, rz, u, v, {1.0f}}; }

// A source buffer over the page's pixels with the inclusive source rectangle as clip rectangle.
GraphicBuffer PageBuffer(const uint8_t* page, int left, int top, int right, int bottom) {
    GraphicBuffer b;
    // The row length, not the shifted width, serves as the buffer width, so row addressing follows
    // the file's stride.
    Graphic_InitBuffer(&b, Bytes_U16(page), Sprite_PageHeight(page), const_cast<uint8_t*>(page + kPageHeader),
                       kGraphicFormat8);
    b.clipLeft = left;
    b.clipTop = top;
    b.clipRight = right;
    b.clipBottom = bottom;
    return b;
}

}  // namespace

bool Sprite_PageFits(const uint8_t* page, size_t size) {
    if (!page || size < kPageHeader) return false;
    uint32_t shift = Bytes_U16(page + 2);
    if (shift > 1) return false;
    uint64_t rows = Bytes_U32(page + 4);
    // Widened to 64 bits so a huge header cannot overflow the product. A 64-wide page of 32 rows
    // needs at least 8 + 2048 bytes.
    return static_cast<uint64_t>(Bytes_U16(page)) * rows <= size - kPageHeader;
}

// A shift of 1 halves the row length into the width: a row length of 128 gives 64.
int Sprite_PageWidth(const uint8_t* page) { return page ? Bytes_U16(page) >> (Bytes_U16(page + 2) & 1) : 0; }
int Sprite_PageHeight(const uint8_t* page) { return page ? static_cast<int>(Bytes_U32(page + 4) & 0x7FFFFFFF) : 0; }

float Sprite_ClampDepth() {
    // Written as a negated comparison so NaN also becomes 0.1.
    if (!(OverlayDepth >= 0.1f)) OverlayDepth = 0.1f;
    if (OverlayDepth > 1640.0f) OverlayDepth = 1640.0f;
    return OverlayDepth;
}

int Sprite_LoadTable() {
    OverlayDepth = 0.0f;
    // Resets the depth to 0, which the clamp then raises to 0.1.
    Sprite_ClampDepth();
    ClearTable();
    SpriteCount = 1;
    g_startupCount = -1;
    // Bit 4 of the driver flags picks the table file name; any nonzero flag also counts as
    // hardware below.
    const char* tableName = (GraphicD3DFlags & 4) ? "spritea.stb" : "sprite8.stb";
    size_t tableSize = 0;
    const uint8_t* table = UseFile(tableName, &tableSize);
    if (!table) {
        Error_Warning("Sprite table %s not found\n", tableName);
        // Even with no table the default entry stays usable, with SpriteCount at 1.
        return 0;
    }
    const size_t records = tableSize / kSpriteRecordSize;
    std::set<std::string> warned;
    const bool hardware = GraphicD3DFlags != 0;
    for (size_t r = 0; r < records; ++r) {
        // This trips once the table is full; the count stays at the limit and the remaining
        // records are skipped.
        if (SpriteCount > kSpriteLimit - 1) {
            SpriteCount = kSpriteLimit;
            Error_Warning("Sprite table overflow\n");
            break;
        }
        const uint8_t* rec = table + r * kSpriteRecordSize;
        const int index = SpriteCount++;
        // A record lays out its name at 0 (32 bytes), the page stem at 32 (8 bytes), x, y, width
        // and height as u16 at 40 to 46, and flags as i32 at 48.
        std::memcpy(g_names[index].data(), rec, kNameLength);
        char stem[9] = {};
        std::memcpy(stem, rec + 32, 8);
        const int32_t flags = Bytes_I32(rec + 48);
        char pageName[32];
        // In software mode a nonzero colour nibble picks a page variant: stem "tree" with flags 10
        // opens "tree_A.MAP".
        if (hardware || (flags & 15) == 0) std::snprintf(pageName, sizeof pageName, "%.8s.MAP", stem);
        else std::snprintf(pageName, sizeof pageName, "%.8s_%c.MAP", stem, "0123456789ABCDEF"[flags & 15]);
        size_t pageSize = 0;
        const uint8_t* page = UseFile(pageName, &pageSize);
        Sprite s;
        s.x = Bytes_U16(rec + 40);
        s.y = Bytes_U16(rec + 42);
        s.width = Bytes_U16(rec + 44);
        s.height = Bytes_U16(rec + 46);
        s.flags = flags;
        s.page = page;
        // A page that does not hold its rows, or a rectangle leaving it, draws as the default.
        // Each bad page is reported once, with what is wrong with it, not once per sprite.
        const bool pageFits = page && Sprite_PageFits(page, pageSize);
        bool good = pageFits && s.x + s.width <= Sprite_PageWidth(page) && s.y + s.height <= Sprite_PageHeight(page);
        if (!good) {
            // A rejected page is unlocked at once, so only accepted entries keep their page locked
            // and recorded in g_pageNames.
            if (page) Cache_UnlockItem(pageName);
            // The warned set lives for one load only, so a later load reports the same bad page
            // again.
            const bool first = warned.insert(pageName).second;
            if (first && !page)
                Error_Warning("Sprite texture file \"%s\" not found\n", pageName);
            else if (first && !pageFits)
                Error_Warning("Sprite texture file \"%s\" is damaged: its header does not match its %zu bytes\n",
                              pageName, pageSize);
            else if (first)
                Error_Warning("Sprite texture file \"%s\" does not hold sprite %.32s of %s\n", pageName,
                              g_names[index].data(), tableName);
            // The slot keeps the record's name, so Sprite_Find still returns it, but it draws as
            // the default.
            g_sprites[index] = g_sprites[0];
            continue;
        }
        g_sprites[index] = s;
        g_pageNames[index] = pageName;
    }
    Cache_UnlockItem(tableName);
    return 1;
}

void Sprite_ReleasePages() {
    // Starts at 1 because slot 0's page is the built-in one, never locked in the cache.
    for (int i = 1; i < kSpriteLimit; ++i)
        if (!g_pageNames[i].empty()) Cache_UnlockItem(g_pageNames[i].c_str());
}

void Sprite_FreeTable() {
    Sprite_ReleasePages();
    SpriteCount = 0;
    ClearTable();
    g_startupCount = -1;
}

int Sprite_Find(const char* name) {
    if (!name) return 0;
    // Searches backwards, so a later entry shadows an earlier one with the same name; 0, the
    // default, means not found.
    for (int i = SpriteCount - 1; i >= 1; --i)
        if (NameMatches(g_names[i], name)) return i;
    return 0;
}

void Sprite_Name(int index, char out[kNameLength + 1]) {
    // The output holds 33 bytes and is zeroed first, so it is always terminated and stays empty
    // for index 0 or out-of-range indices.
    std::memset(out, 0, kNameLength + 1);
    if (index < 1 || index >= SpriteCount) return;
    std::memcpy(out, g_names[index].data(), kNameLength);
}

const Sprite& Sprite_Get(int index) { return Entry(index); }

int Sprite_Append(const uint8_t* page, int x, int y, int width, int height) {
    // A freed table is cleared first so slot 0 holds the default again before anything is
    // appended.
    if (SpriteCount < 1) {  // an empty table still has its default entry
        ClearTable();
        SpriteCount = 1;
    }
    // Returns 0, the default's index, when the table is full. Appended pages are not locked in the
    // cache and are never unlocked here.
    if (SpriteCount >= kSpriteLimit) return 0;
    const int index = SpriteCount++;
    Sprite s;
    s.x = x;
    s.y = y;
    s.width = width;
    s.height = height;
    s.page = page;
    g_sprites[index] = s;
    g_names[index].fill(0);
    g_pageNames[index].clear();
    return index;
}

void Sprite_GetSize(int index, int* width, int* height) {
    const Sprite& s = Entry(index);
    if (width) *width = s.width;
    if (height) *height = s.height;
}

void Sprite_ResetTables() {
    // The first call only records the count loaded at start-up; each later call drops every entry
    // added since then.
    if (g_startupCount < 0) {
        g_startupCount = SpriteCount;
        return;
    }
    for (int i = g_startupCount; i < SpriteCount; ++i) {
        g_sprites[i] = Sprite{};
        g_names[i].fill(0);
    }
    if (SpriteCount > g_startupCount) SpriteCount = g_startupCount;
}

void Sprite_MarkStartupEnd() { g_startupCount = SpriteCount; }

// Coordinates come out as fractions of the page: x 32, width 16 on a 64-wide page give u0 0.5 and
// u1 0.75.
const uint8_t* Sprite_GetUV(int index, float* u0, float* v0, float* u1, float* v1) {
    const Sprite& s = Entry(index);
    const float pw = PageW(s.page), ph = PageH(s.page);
    if (u0) *u0 = static_cast<float>(s.x) / pw;
    if (v0) *v0 = static_cast<float>(s.y) / ph;
    if (u1) *u1 = static_cast<float>(s.x + s.width) / pw;
    if (v1) *v1 = static_cast<float>(s.y + s.height) / ph;
    return s.page;
}

int Sprite_ClipRect(int left, int top, int right, int bottom, int* x, int* y, int* width, int* height, float* u0,
                    float* v0, float* u1, float* v1) {
    // Rejects a rectangle lying wholly outside the bounds and leaves everything unchanged.
    if (*x > right || *x + *width <= left || *y > bottom || *y + *height <= top) return 0;
    // Trims texture coordinates in proportion to the pixels cut off. With x -4, width 16, left 0
    // and u from 0 to 1, u0 becomes 0.25, width 12 and x 0.
    if (*x < left) {
        *u0 += static_cast<float>(left - *x) / static_cast<float>(*width) * (*u1 - *u0);
        *width -= left - *x;
        *x = left;
    }
    // The clip bounds are inclusive: the right column and bottom row stay.
    if (*x + *width > right + 1) {
        *u1 = *u0 + static_cast<float>(right - *x + 1) / static_cast<float>(*width) * (*u1 - *u0);
        *width = right - *x + 1;
    }
    // The same trims for rows, using the v coordinates.
    if (*y < top) {
        *v0 += static_cast<float>(top - *y) / static_cast<float>(*height) * (*v1 - *v0);
        *height -= top - *y;
        *y = top;
    }
    if (*y + *height > bottom + 1) {
        *v1 = *v0 + static_cast<float>(bottom - *y + 1) / static_cast<float>(*height) * (*v1 - *v0);
        *height = bottom - *y + 1;
    }
    return 1;
}

// The hardware path serves only the driver's screen buffer; off-screen buffers always get the
// software copy.
bool Sprite_HardwareTarget(const GraphicBuffer* target) {
    return GraphicD3DFlags != 0 && target == &g_graphicDriver.screen;
}

int Sprite_Draw(GraphicBuffer* target, int index, int x, int y, uint32_t flags) {
    const Sprite& s = Entry(index);
    int w = s.width, h = s.height;
    Align(flags, w, h, &x, &y);
    if (!Sprite_HardwareTarget(target)) {
        // A sprite with no page draws nothing yet still counts as drawn.
        if (!s.page) return 1;
        GraphicBuffer source = PageBuffer(s.page, s.x, s.y, s.x + w - 1, s.y + h - 1);
        Graphic_Copy_Bitmap(target, &source, x, y, static_cast<int>(flags & 7));
        return 1;
    }
    // Screen coordinates from here on (the caller's are relative to the clip origin).
    x += target->clipLeft;
    y += target->clipTop;
    float u0, v0, u1, v1;
    Sprite_GetUV(index, &u0, &v0, &u1, &v1);
    if (flags & kSpriteClip) {
        if (!Sprite_ClipRect(target->clipLeft, target->clipTop, target->clipRight, target->clipBottom, &x, &y, &w, &h,
                             &u0, &v0, &u1, &v1))
            return 0;
    }
    // The tint is global state that the hardware path reads while drawing, so it is set just for
    // this quad and put back to white afterwards.
    CurrentTint = SpriteColors[s.flags & 15];
    const float rz = 1.0f / Sprite_ClampDepth();
    if (flags & kSpriteMirror) std::swap(u0, u1);
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    // The right and bottom edges sit one past the last pixel here, while Sprite_DrawScaled puts
    // them on the last pixel.
    const float r = static_cast<float>(x + w), b = static_cast<float>(y + h);
    const RenderVertex v[4] = {Vertex(l, t, rz, u0, v0), Vertex(r, t, rz, u1, v0), Vertex(r, b, rz, u1, v1),
                               Vertex(l, b, rz, u0, v1)};
    D3DRender_DrawDirect(nullptr, v, 4, PageTexture(s.page), 0, SpriteDrawModes[flags & 7]);
    CurrentTint = 0xFFFFFF;
    return 1;
}

int Sprite_DrawScaled(const RenderView* view, int index, int x, int y, int depth, int width, int height,
                      uint32_t flags) {
    // Unlike Sprite_Draw, alignment here adds one: width 10 centred moves x by 1 - 5 = -4.
    if (width <= 0 || height <= 0 || depth <= 0 || !view) return 0;
    const Sprite& s = Entry(index);
    if (flags & kSpriteCentreX) x += 1 - width / 2;
    else if (flags & kSpriteRight) x += 1 - width;
    if (flags & kSpriteCentreY) y += 1 - height / 2;
    else if (flags & kSpriteBottom) y += 1 - height;
    const int wl = static_cast<int>(view->windowLeft), wt = static_cast<int>(view->windowTop);
    const int wr = static_cast<int>(view->windowRight), wb = static_cast<int>(view->windowBottom);
    if (Sprite_HardwareTarget(view->buffer)) {
        float u0, v0, u1, v1;
        Sprite_GetUV(index, &u0, &v0, &u1, &v1);
        if (!Sprite_ClipRect(wl, wt, wr, wb, &x, &y, &width, &height, &u0, &v0, &u1, &v1)) return 0;
        CurrentTint = SpriteColors[s.flags & 15];
        // The caller's depth becomes the reciprocal depth directly; OverlayDepth plays no part
        // here.
        const float rz = 1.0f / static_cast<float>(depth);
        const float l = static_cast<float>(x), t = static_cast<float>(y);
        const float r = static_cast<float>(x + width - 1), b = static_cast<float>(y + height - 1);
        const RenderVertex v[4] = {Vertex(l, t, rz, u0, v0), Vertex(r, t, rz, u1, v0), Vertex(r, b, rz, u1, v1),
                                   Vertex(l, b, rz, u0, v1)};
        D3DRender_DrawDirect(nullptr, v, 4, PageTexture(s.page), 0, SpriteDrawModes[flags & 7]);
        CurrentTint = 0xFFFFFF;
        return 1;
    }
    if (!s.page || !view->buffer) return 0;
    // Source columns [u0, u1) and rows [v0, v1) in page pixels, cut in proportion with the target.
    float u0 = static_cast<float>(s.x), u1 = static_cast<float>(s.x + s.width);
    float v0 = static_cast<float>(s.y), v1 = static_cast<float>(s.y + s.height);
    if (!Sprite_ClipRect(wl, wt, wr, wb, &x, &y, &width, &height, &u0, &v0, &u1, &v1)) return 0;
    // The proportional cut can leave fractional source edges, which are widened to whole pixels
    // and kept at least one pixel wide before stretching.
    const int left = static_cast<int>(std::floor(u0)), top = static_cast<int>(std::floor(v0));
    int right = static_cast<int>(std::ceil(u1)) - 1, bottom = static_cast<int>(std::ceil(v1)) - 1;
    if (right < left) right = left;
    if (bottom < top) bottom = top;
    GraphicBuffer source = PageBuffer(s.page, left, top, right, bottom);
    Graphic_Stretch_Bitmap(view->buffer, &source, x, y, x + width - 1, y + height - 1, static_cast<int>(flags & 7));
    return 1;
}

int Sprite_DrawQuad3D(const RenderView* view, int index, const float corners[4][3], uint32_t mode) {
    const Sprite& s = Entry(index);
    float u0, v0, u1, v1;
    Sprite_GetUV(index, &u0, &v0, &u1, &v1);
    // Corners take (u0,v0), (u1,v0), (u1,v1), (u0,v1) in order, so they must go round the quad
    // starting at the sprite's top left.
    const float u[4] = {u0, u1, u1, u0}, v[4] = {v0, v0, v1, v1};
    RenderVertex vertices[4];
    for (int i = 0; i < 4; ++i) vertices[i] = RenderVertex{corners[i][0], corners[i][1], corners[i][2], u[i], v[i], {1.0f}};
    CurrentTint = SpriteColors[s.flags & 15];
    const uint32_t flags = SpriteQuadModes[mode & 7] | kPolyPerspective;
    // The hardware path draws even without a view; the software path needs one.
    if (GraphicD3DFlags) D3DRender_DrawPolygon(view, vertices, 4, PageTexture(s.page), 0, flags);
    else if (view) Render_DrawPolygon(view, vertices, 4, PageTexture(s.page), 0, flags);
    CurrentTint = 0xFFFFFF;
    return 1;
}

void Smoke_QueuePuff(const float position[3], float size) {
    // The puff fills the queue's current item, then queues it at its z; with no current item
    // nothing happens.
    RenderItem* item = RenderQueue_Current();
    if (!item) return;
    item->vertexCount = 0;
    // When the smoke sprite is missing, Sprite_Find returns 0 and the puff draws as the default
    // sprite.
    item->ref = static_cast<uint32_t>(Sprite_Find("lsmoke.12"));
    item->flags = 4;
    item->kind = kRenderSmokeSprite;
    item->depth = position[2];
    RenderSpritePayload payload{size, {position[0], position[1], position[2]}};
    RenderItem_SetPayload(item, payload);
    RenderQueue_Add(position[2]);
}

int Sprite_CentreTexel(int index) {
    const Sprite& s = Entry(index);
    // Reads only unshifted pages, where one byte is one texel; it returns -1 for shifted or
    // missing pages and for a centre outside the page.
    if (!s.page || Bytes_U16(s.page + 2) != 0) return -1;
    const int x = s.x + s.width / 2, y = s.y + s.height / 2;
    if (x >= Sprite_PageWidth(s.page) || y >= Sprite_PageHeight(s.page)) return -1;
    return s.page[kPageHeader + static_cast<size_t>(y) * Bytes_U16(s.page) + static_cast<size_t>(x)];
}


void Sprite_Reset() {
    Sprite_FreeTable();
    OverlayDepth = 0.0f;
    CurrentTint = 0xFFFFFF;
}
// Registers the reset with the shared state reset, so the table is freed and depth and tint start
// over.
GV_STATE_RESET(State, Sprite_Reset);

void Sprite_Draw3D(const RenderView* view, int index, float size, const float position[3], uint32_t flags) {
    if (!view || !(position[2] > kViewNear)) return;
    // Perspective projection onto the view. With size 2, scaleX 320 and z 64 the sprite spans 10
    // pixels at depth 64.
    const float x = view->centreX + view->scaleX * position[0] / position[2];
    const float y = view->centreY + view->scaleY * position[1] / position[2];
    const float pixels = size * view->scaleX / position[2];
    // Skips sprites under one pixel or 4096 pixels and above, and projections far off screen,
    // before any integer conversion.
    if (!(pixels >= 1.0f && pixels < 4096.0f) || !(std::fabs(x) < 1.0e6f && std::fabs(y) < 1.0e6f)) return;
    const int side = static_cast<int>(pixels);
    // Depth is truncated and kept at least 1, because Sprite_DrawScaled rejects a depth of zero.
    const int depth = position[2] < 1.0f ? 1 : static_cast<int>(position[2]);
    Sprite_DrawScaled(view, index, static_cast<int>(x), static_cast<int>(y), depth, side, side,
                      (flags & 7) | kSpriteCentreX | kSpriteCentreY);
}

void Sprite_InstallSeam() {
    RenderSeam& seam = Seam_Render();
    seam.fontHeight = [] { return Font_Main() ? Font_Main()->height : 0; };
    seam.textWidth = [](const char* text) { return Font_TextWidth(Font_Main(), text); };
    seam.drawText = [](int x, int y, const char* text, int colour) {
        Font_SetColor(Font_Main(), colour);
        Font_DrawText(Font_Main(), &g_graphicDriver.screen, x, y, text);
    };
    seam.spriteFind = Sprite_Find;
    seam.spriteName = Sprite_Name;
    // The depth bias of 3-D overlays and the depth of 2-D drawing on the hardware path are one.
    seam.getDepthBias = [] { return OverlayDepth; };
    seam.setDepthBias = [](float bias) { OverlayDepth = bias; };
}
