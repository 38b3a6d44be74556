// The overhead map panel and the map image files.
#include "interface/mappanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Objkr/entity.h"
#include "Terrain/terraintex.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/inputsinks.h"
#include "core/seams/cockpit.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/gamekeys.h"
#include "interface/hudcolors.h"
#include "platform/paths.h"
#include "render/draw2d.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/texcache.h"
#include "render/view.h"

namespace {

// RenderTerrain writes only the low byte of the width at byte 0 and of the height at byte 4; the
// other header bytes stay zero.
constexpr int kImageHeaderBytes = 8;  // 16-bit width, 16-bit 0, 32-bit height
constexpr uint32_t kSpriteDepthBit = 0x800;
constexpr uint32_t kIconPlacement = 0x250005;

// Entries 0..9 are the digits for menu rows 0..9, so row 0 shows "circ_1" and row 9 shows
// "circ_0". Entry 10 is the cursor used while the mouse is over the map.
const char* const kDigitNames[11] = {"circ_1", "circ_2", "circ_3", "circ_4", "circ_5", "circ_6",
                                     "circ_7", "circ_8", "circ_9", "circ_0", "bignum_g.."};
struct SlotRange {
    int first, last;
    const char* sprite;
};
// Slots 5..44 fall into four ranges of ten, and slots 1..4 each have their own row. Slot 0 and
// slots above 44 have no row.
const SlotRange kRanges[8] = {{5, 14, "circ_O"}, {15, 24, "circ_D"}, {25, 34, "circ_U"}, {35, 44, "circ_B"},
                              {1, 1, "circ_R"},  {2, 2, "circ_F"},   {3, 3, "circ_A"},   {4, 4, "circ_C"}};

// The playable bounds in metres (min x, min z, max x, max z) and in cells (the maxima are the
// last vertex lines).
void MetreBounds(float out[4]) {
    out[0] = TerrainBounds.minXm, out[1] = TerrainBounds.minZm;
    out[2] = TerrainBounds.maxXm, out[3] = TerrainBounds.maxZm;
}
void CellBounds(int out[4]) {
    out[0] = TerrainBounds.minX, out[1] = TerrainBounds.minZ;
    out[2] = TerrainBounds.maxX, out[3] = TerrainBounds.maxZ;
}
// Falls back to 10 metres when the terrain reports no positive cell size.
float CellSize() { return TerrainCellSize > 0 ? TerrainCellSize : 10.0f; }

// One of the 64 terrain colour entries, and the entry (0..63) of a cell.
void ColourEntry(int index, uint8_t out[3]) { Terrain_GetColorEntry(out, Terrain_MapColorEntry(index)); }
// Masked to 0..63, the range of the terrain colour entries and of the ramps.
int CellColour(int x, int z) { return Terrain_GetMapColor(x, z) & 63; }

// The texel (palette index) of the cell's texture tile at (u, v) in 0..1; -1 without a tile.
int CellTexel(int x, int z, float u, float v) {
    float us[4], vs[4];
    const TextureImage* tile = Terrain_GetCellTexCoords(x, z, us, vs);
    if (!tile) return -1;
    const int w = TextureImage_Width(tile), h = TextureImage_Height(tile);
    const uint8_t* texels = TextureImage_Texels(tile);
    // Only non-empty tiles with format 0, read as palette indices, are sampled; anything else
    // gives -1 and the flat colour is used.
    if (w <= 0 || h <= 0 || !texels || TextureImage_Format(tile) != 0) return -1;
    // Bilinear over the corner coordinates (x, z), (x+1, z), (x+1, z+1), (x, z+1).
    const float tu = (us[0] * (1 - u) + us[1] * u) * (1 - v) + (us[3] * (1 - u) + us[2] * u) * v;
    const float tv = (vs[0] * (1 - u) + vs[1] * u) * (1 - v) + (vs[3] * (1 - u) + vs[2] * u) * v;
    // Clamped so a coordinate of exactly 1.0 samples the last texel and does not run past the row.
    const int px = std::clamp(int(tu * float(w)), 0, w - 1), py = std::clamp(int(tv * float(h)), 0, h - 1);
    return texels[py * w + px];
}

MapPanel* g_panel = nullptr;

// The 32-step ramps of the 64 terrain colour entries.
void BuildRamps(uint8_t ramps[64][32]) {
    for (int e = 0; e < 64; ++e) {
        uint8_t rgb[3] = {};
        ColourEntry(e, rgb);
        // Each entry gets 32 shades, each one matched to the nearest entry of the 256-colour game
        // palette.
        MapPanel_BuildRamp(rgb, GamePalette, 256, ramps[e]);
    }
}

// Floors, so negative coordinates round down, then clamps to low..high-1 (just low when high <=
// low). For example, 25 m with 10 m cells gives cell 2.
int CellIndex(float world, float cellSize, int low, int high) {
    const int cell = int(std::floor(world / cellSize));
    return std::clamp(cell, low, std::max(low, high - 1));
}

}  // namespace

// ---- pure pieces ---------------------------------------------------------------------------------

void MapPanel_RectFor(int H, int out[4]) { out[0] = 10, out[1] = H - 139, out[2] = 137, out[3] = H - 10; }

// Pixels per metre, set so the longer side of the bounds fills the image; empty or inverted bounds
// give 0. A 2000 x 1000 m area uses 2000 m, so z fills only half the image.
float MapPanel_ScaleFor(const float b[4]) {
    const float extent = std::max(b[2] - b[0], b[3] - b[1]);
    return extent > 0 ? float(kMapImageSize) / extent : 0.0f;
}

// Map y runs opposite to world z, so larger z is higher on the map; both are rounded to the
// nearest pixel.
void MapPanel_WorldToMap(float x, float z, int* px, int* py) {
    const MapPanel& m = MapPanel_Instance();
    *px = int(std::lround(x * m.scale + float(m.originX)));
    *py = int(std::lround(float(m.originZ) - m.scale * z));
}

// The inverse of MapPanel_WorldToMap; with no scale yet, every pixel maps to world (0, 0).
void MapPanel_MapToWorld(int px, int py, float* x, float* z) {
    const MapPanel& m = MapPanel_Instance();
    if (m.scale <= 0) {
        *x = *z = 0;
        return;
    }
    *x = float(px - m.originX) / m.scale;
    *z = float(m.originZ - py) / m.scale;
}

// Squared RGB distance; the strict < keeps the first of equally near entries. A null palette or a
// count of 0 or less returns -1.
int MapPanel_FindNearestColour(const uint8_t* palette, int count, int r, int g, int b) {
    int best = -1;
    long bestDistance = 0;
    for (int i = 0; palette && i < count; ++i) {
        const long dr = palette[i * 3] - r, dg = palette[i * 3 + 1] - g, db = palette[i * 3 + 2] - b;
        const long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

void MapPanel_BuildRamp(const uint8_t rgb[3], const uint8_t* palette, int count, uint8_t out[32]) {
    for (int j = 0; j < 32; ++j) {
        // Step j scales each component by (9 + j) / 32, rounded, so step 23 is the entry's own
        // colour and the top steps are brighter. For example, a component of 200 at j = 31 gives
        // (200 * 40 + 8) / 32 = 250.
        const int r = (rgb[0] * (9 + j) + 8) / 32, g = (rgb[1] * (9 + j) + 8) / 32, b = (rgb[2] * (9 + j) + 8) / 32;
        const int index = MapPanel_FindNearestColour(palette, count, r, g, b);
        // An empty palette has no nearest entry; the pixel takes entry 0 rather than -1.
        out[j] = uint8_t(index < 0 ? 0 : index);
    }
}

// Returns the first matching row, or -1 for a slot in no range.
int MapPanel_RangeRow(int slot) {
    for (int i = 0; i < 8; ++i)
        if (slot >= kRanges[i].first && slot <= kRanges[i].last) return i;
    return -1;
}
const char* MapPanel_RangeSpriteName(int row) { return row >= 0 && row < 8 ? kRanges[row].sprite : nullptr; }
const char* MapPanel_DigitSpriteName(int row) { return row >= 0 && row < 10 ? kDigitNames[row] : nullptr; }

// Rate limit shared by all units: a hit earlier than nextGrowl is silent. For example, hits at
// 10.0 s and 10.5 s: the first growls and sets 11.0, so the second is silent.
bool MapPanel_GrowlDue(float hitTime, float* nextGrowl) {
    if (hitTime <= kNeverTime || hitTime < *nextGrowl) return false;
    *nextGrowl = hitTime + 1.0f;
    return true;
}

// ---- the element ---------------------------------------------------------------------------------

MapPanel::MapPanel() { PlaceLayers(); }

// Each layer is left before it is set again, so the call from MapPanel_Reset re-places the layers
// the constructor placed.
void MapPanel::PlaceLayers() {
    for (int layer : {0, 2, 1, 7, 3}) {
        LeaveLayer(layer);
        SetLayer(layer, 2);
    }
}

void MapPanel::Init() {
    // A name that is not found leaves 0, and Draw skips any sprite that is 0.
    for (int i = 0; i < 11; ++i) digitSprites[i] = Sprite_Find(kDigitNames[i]);
    for (int i = 0; i < 8; ++i) rangeSprites[i] = Sprite_Find(kRanges[i].sprite);
}

bool MapPanel::RenderTerrain() {
    float b[4];
    MetreBounds(b);
    // Needs the scale Start computes; with no playable extent there is no image.
    if (scale <= 0) return false;
    int cells[4];
    CellBounds(cells);
    const float cellSize = CellSize();
    uint8_t ramps[64][32];
    BuildRamps(ramps);
    // A square area centred on the bounds, its side the longer extent, so cells are not stretched.
    // top is the largest z because image rows run downwards.
    const float side = std::max(b[2] - b[0], b[3] - b[1]);
    const float step = side / float(kMapImageSize);
    const float left = (b[0] + b[2]) * 0.5f - side * 0.5f, top = (b[1] + b[3]) * 0.5f + side * 0.5f;
    // Header plus pixels, all zero before the header sizes and rows are written.
    image.assign(kImageHeaderBytes + kMapImageSize * kMapImageSize, 0);
    image[0] = uint8_t(kMapImageSize), image[1] = 0;
    image[4] = uint8_t(kMapImageSize);
    uint8_t* pixels = image.data() + kImageHeaderBytes;
    for (int row = 0; row < kMapImageSize; ++row) {
        const int cz = CellIndex(top - float(row) * step, cellSize, cells[1], cells[3]);
        for (int col = 0; col < kMapImageSize; ++col) {
            const int cx = CellIndex(left + float(col) * step, cellSize, cells[0], cells[2]);
            const int entry = CellColour(cx, cz);
            // Each 8 units of cell light raise the shade by one ramp step.
            pixels[row * kMapImageSize + col] = ramps[entry][Terrain_GetCellLight(cx, cz) / 8];
        }
    }
    return true;
}

void MapPanel::Start() {
    // Colour by link state, as LinkToMenu assigns them: 0 hurt, 1 highlighted row, 2 selected or
    // targeted, 3 available, 4 listed enemy, 5 busy or not commandable.
    const int colours[kMapStateCount] = {HudColors.red, HudColors.white, HudColors.yellow,
                                         HudColors.green, HudColors.red, HudColors.grey6};
    std::copy(std::begin(colours), std::end(colours), stateColours);
    float b[4];
    MetreBounds(b);
    scale = MapPanel_ScaleFor(b);
    imageSprite = 0;
    nextGrowl = kNeverTime;
    image.clear();
    // With the sprite table full, or no bounds, imageSprite stays 0 and Draw shows only the frame.
    if (SpriteCount >= kMapSpriteLimit) return;
    if (!RenderTerrain()) return;
    // The block is a sprite page of its own: its header, then the pixels.
    imageSprite = Sprite_Append(image.data(), 0, 0, kMapImageSize, kMapImageSize);
}

// Releases the image memory as well as clearing it, and drops the sprite index with it.
void MapPanel::End() {
    image.clear();
    image.shrink_to_fit();
    imageSprite = 0;
}

// Puts the centre of the bounds at (74, H - 74), the middle of mapRect. For example, H = 480 gives
// a rect of 10,341 to 137,470, centred near (74, 406).
void MapPanel::Layout(int H) {
    MapPanel_RectFor(H, mapRect);
    float b[4];
    MetreBounds(b);
    originX = int32_t((148.0f - (b[0] + b[2]) * scale) / 2.0f);
    originZ = int32_t(((b[1] + b[3]) * scale + 2.0f * float(H) - 148.0f) / 2.0f);
    const MenuRect& first = CommandMenu_Instance().rows[0];
    // The link column is 6 pixels right of the first menu row; the link row is 6 pixels above the
    // map.
    linkX = first.right + 6;
    linkY = mapRect[1] - 6;
}

namespace {

struct Painter {
    GraphicBuffer* buffer;
    void Line(int x0, int y0, int x1, int y1, int colour) const {
        Graphic_DrawLine(buffer, x0, y0, x1, y1, colour, 0);
    }
    void Fill(int l, int t, int r, int b, int colour) const { Graphic_FillRect(buffer, l, t, r, b, colour, 0); }
    void Diamond(int x, int y, int radius, int colour) const {
        Line(x, y - radius, x + radius, y, colour);
        Line(x + radius, y, x, y + radius, colour);
        Line(x, y + radius, x - radius, y, colour);
        Line(x - radius, y, x, y - radius, colour);
    }
};

// Edges count as inside.
bool Inside(int x, int y, const int r[4]) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; }

int IndexIn(const uint32_t* list, int count, uint32_t handle) {
    for (int i = 0; i < count; ++i)
        if (list[i] == handle) return i;
    return -1;
}

}  // namespace

namespace {

// How far the dots' links reached, by link state: the leftmost and rightmost dot and the highest
// menu row.
struct LinkReach {
    // 1 << 30 and -1 mean that no dot had this state; DrawTrunks skips a state whose maxX is still
    // negative.
    int minX[kMapStateCount], maxX[kMapStateCount], minTop[kMapStateCount];
    LinkReach() {
        std::fill(std::begin(minX), std::end(minX), 1 << 30);
        std::fill(std::begin(maxX), std::end(maxX), -1);
        std::fill(std::begin(minTop), std::end(minTop), 1 << 30);
    }
};

// One object's dot and what the menu makes of it.
struct MapDot {
    // slot is the object's team slot; handle stays 0 for the user's own craft.
    GameObject* object;
    int x, y;
    bool own, hurt, selected, isTarget;
    int colour, slot;
    uint32_t handle;
};

// The mouse over the map: its own cursor, and a click moves the command view there.
void TakeMouse(const MapPanel& map) {
    const int mx = Hud_Context().cursorX, my = Hud_Context().cursorY;
    if (!Inside(mx, my, map.mapRect)) return;
    // While the mouse is over the map, the cursor becomes sprite 10 if that sprite was found.
    if (map.digitSprites[10]) Hud_Context().cursorSprite = map.digitSprites[10];
    if (InputSink.cmd_lclick != 0) {
        float wx = 0, wz = 0;
        MapPanel_MapToWorld(mx, my, &wx, &wz);
        CommandCursor_JumpTo(wx, wz);
        // The click is cleared after use, so the same click is not handled again.
        InputSink.cmd_lclick = 0;
    }
}

// The black frame round the map, and the terrain image in it.
void DrawFrame(const MapPanel& map, const Painter& paint) {
    const int* r = map.mapRect;
    const int black = HudColors.black;
    // A 2-pixel frame just outside the rect: top, bottom, left and right strips.
    paint.Fill(r[0] - 2, r[1] - 2, r[2] + 2, r[1] - 1, black);
    paint.Fill(r[0] - 2, r[3] + 1, r[2] + 2, r[3] + 2, black);
    paint.Fill(r[0] - 2, r[1], r[0] - 1, r[3], black);
    paint.Fill(r[2] + 1, r[1], r[2] + 2, r[3], black);
    if (map.imageSprite) CombatHud_DrawSprite(paint.buffer, map.imageSprite, r[0], r[1], kSpriteDepthBit, -1);
}

// The command view's footprint: the window's corners through the camera onto the ground; nothing
// while a corner looks at or above the horizon.
void DrawViewFootprint(const Painter& paint) {
    // Drawn only in the overview camera view.
    if (Camera_ViewKind() != kViewKindOverview) return;
    const RenderView* view = Camera_MainView();
    if (!view) return;
    const Matrix cam = CommandCursor_GetCameraMatrix();
    const float ground = CommandCursor_Instance().centre.y;
    const float corners[4][2] = {{view->windowLeft, view->windowTop},
                                 {view->windowRight, view->windowTop},
                                 {view->windowRight, view->windowBottom},
                                 {view->windowLeft, view->windowBottom}};
    int pts[4][2];
    if (view->scaleX == 0 || view->scaleY == 0) return;
    for (int i = 0; i < 4; ++i) {
        const Vector d = View_PixelDirection(view, cam, corners[i][0], corners[i][1]);
        // Every corner ray must point downwards to meet the ground; if any one does not, no
        // footprint is drawn.
        if (d.y >= -1e-4f) return;
        // Distance along the ray to the ground plane. For example, a camera at y 100, ground at 0
        // and d.y = -0.5 give t = 200.
        const double t = (double(ground) - cam.posit.y) / d.y;
        MapPanel_WorldToMap(float(cam.posit.x + d.x * t), float(cam.posit.z + d.z * t), &pts[i][0], &pts[i][1]);
    }
    for (int i = 0; i < 4; ++i)
        paint.Line(pts[i][0], pts[i][1], pts[(i + 1) % 4][0], pts[(i + 1) % 4][1], HudColors.white);
}

// The user's own craft: a square and a line ten pixels along its heading.
void DrawUserCraft(const Painter& paint, const MapDot& dot) {
    const int x = dot.x, y = dot.y;
    paint.Fill(x - 1, y - 1, x + 1, y + 1, dot.colour);
    // Without an entity the craft faces +z. The heading is flattened to the ground and normalised,
    // and its z is negated because map y runs downwards.
    Vector f = dot.object->entity ? dot.object->entity->local.front : Vector{0, 0, 1};
    const float len = std::sqrt(f.x * f.x + f.z * f.z);
    if (len > 1e-6f) f = Vector{f.x / len, 0, f.z / len};
    paint.Line(x, y, x + int(std::lround(f.x * 10)), y - int(std::lround(f.z * 10)), HudColors.white);
}

// A dot's link to the menu's page: the link state (-1 for none), the menu row the dot stands for
// and the row its link is anchored to (-1 for none). The top page and the commands page draw their
// short links here.
struct DotLink {
    int state = -1, row = -1, anchorRow = -1;
};
DotLink LinkToMenu(const MapPanel& map, const Painter& paint, const MapDot& dot) {
    const CommandMenu& menu = CommandMenu_Instance();
    const int page = menu.state;
    const bool categoryOpen = menu.openPage >= 0 && menu.openPage < kMenuCategoryCount;
    const MenuCategory* open = categoryOpen ? &kMenuCategories[menu.openPage] : nullptr;
    // An own unit whose slot falls within the open category's slot range.
    const bool inOpenCategory = dot.own && open && dot.slot >= open->first && dot.slot <= open->last;
    DotLink link;
    switch (page) {
        case kMenuTop:
            // On the top page, only hurt own units in a range get a line from their range row to
            // the link column, anchored to that row; they have no row of their own.
            if (dot.own && dot.hurt) {
                const int range = MapPanel_RangeRow(dot.slot);
                if (range >= 0) {
                    const MenuRect& r = menu.rows[range];
                    paint.Line(r.left, (r.top + r.bottom) / 2, map.linkX, (r.top + r.bottom) / 2, map.stateColours[0]);
                    link.state = 0;
                    link.anchorRow = range;
                }
            }
            break;
        case kMenuCategory:
        case kMenuNavigation:
            if (inOpenCategory) {
                // The row within the open category; for example, a category starting at slot 5
                // puts slot 7 on row 2.
                link.row = dot.slot - open->first;
                // The first match wins: hurt, then highlighted, then selected (category page) or
                // targeted (navigation page). After that, navigation defaults to 3, and the
                // category page gives 3 to idle commandable units and 5 to the rest.
                if (dot.hurt) link.state = 0;
                else if (link.row == menu.highlight) link.state = 1;
                else if (page == kMenuCategory && dot.selected) link.state = 2;
                else if (page == kMenuNavigation && dot.isTarget) link.state = 2;
                else if (page == kMenuNavigation) link.state = 3;
                else link.state = CommandMenu_MayCommand(dot.object) && !CommandMenu_Busy(dot.object) ? 3 : 5;
            }
            break;
        case kMenuCommands:
            // Draws one fixed line at y 14, red for hurt and yellow for selected, and returns no
            // link, so the dot itself is drawn plain.
            if (inOpenCategory && (dot.hurt || dot.selected)) paint.Line(10, 14, map.linkX, 14, map.stateColours[dot.hurt ? 0 : 2]);
            break;
        case kMenuNearestEnemies:
        case kMenuRecentlyHit: {
            // Nearest-enemies links any listed object; recently-hit links only own units.
            const int hoverIndex = IndexIn(menu.hover, menu.hoverCount, dot.handle);
            if (hoverIndex >= 0 && (dot.own || page == kMenuNearestEnemies)) {
                link.row = hoverIndex;
                // Highlighted is 1, targeted 2, own 3 and any other listed object 4.
                link.state = link.row == menu.highlight ? 1 : dot.isTarget ? 2 : dot.own ? 3 : 4;
            }
            break;
        }
        default: break;
    }
    return link;
}

// A dot the menu does not link: one pixel for the small kinds, else a square; a diamond round the
// selected and the targeted.
void DrawPlainDot(const Painter& paint, const MapDot& dot) {
    const int kind = CombatHud_ClassKind(dot.object);
    const bool small = kind == 3 || kind == 4 || kind == 7 || kind == kCategorySpawnPoint;
    // The listed kinds are drawn as a single pixel; all others as a 3 x 3 square.
    if (small) paint.Fill(dot.x, dot.y, dot.x, dot.y, dot.colour);
    else paint.Fill(dot.x - 1, dot.y - 1, dot.x + 1, dot.y + 1, dot.colour);
    if (dot.selected || dot.isTarget) paint.Diamond(dot.x, dot.y, 3, dot.colour);
}

// A linked dot: its line down from the link row, its row's digit (or its range's icon), the
// diamond, and its row's anchor joined to the link column; the reach of its state grows.
void DrawLinkedDot(const MapPanel& map, const Painter& paint, const MapDot& dot, const DotLink& link, LinkReach* reach) {
    const CommandMenu& menu = CommandMenu_Instance();
    const int x = dot.x, y = dot.y, state = link.state;
    const int sc = map.stateColours[state];
    paint.Line(x, map.linkY, x, y, sc);
    const int range = MapPanel_RangeRow(dot.slot);
    // The row's digit for rows 0..9; otherwise the range icon; otherwise no icon.
    const int icon = link.row >= 0 && link.row < 10 ? map.digitSprites[link.row] : (range >= 0 ? map.rangeSprites[range] : 0);
    if (icon) CombatHud_DrawSprite(paint.buffer, icon, x, y, kIconPlacement, sc);
    if (dot.selected || dot.isTarget) paint.Diamond(x, y, 6, sc);
    reach->minX[state] = std::min(reach->minX[state], x);
    reach->maxX[state] = std::max(reach->maxX[state], x);
    int anchorRow = link.anchorRow;
    // The dot's own row takes over as the anchor from the top page's range row.
    if (link.row >= 0 && link.row < kMenuRowCount) {
        const MenuRect& r = menu.rows[link.row];
        paint.Line(r.right, (r.top + r.bottom) / 2, map.linkX, (r.top + r.bottom) / 2, sc);
        anchorRow = link.row;
    }
    // minTop keeps the highest row, i.e. the smallest top, for each state.
    if (anchorRow >= 0 && anchorRow < kMenuRowCount) reach->minTop[state] = std::min(reach->minTop[state], menu.rows[anchorRow].top);
}

// The trunk lines: along the link row to the farthest unit of each state, and up the link column
// to the highest row, each segment only where it extends the line. The map lies left of the link
// column as well as right of it, so the row runs both ways.
void DrawTrunks(const MapPanel& map, const Painter& paint, const LinkReach& reach) {
    const int linkX = map.linkX, linkY = map.linkY;
    int reachLeft = linkX, reachRight = linkX, reachY = linkY;
    // States go in order, each drawing only beyond what earlier states reached. For example, with
    // linkX 100, state 0 at x 40 draws 100 to 40, and state 3 at x 20 then draws only 40 to 20.
    for (int st = 0; st < kMapStateCount; ++st) {
        if (reach.maxX[st] < 0) continue;
        if (reach.minX[st] < reachLeft) {
            paint.Line(reachLeft, linkY, reach.minX[st], linkY, map.stateColours[st]);
            reachLeft = reach.minX[st];
        }
        if (reach.maxX[st] > reachRight) {
            paint.Line(reachRight, linkY, reach.maxX[st], linkY, map.stateColours[st]);
            reachRight = reach.maxX[st];
        }
    }
    for (int st = 0; st < kMapStateCount; ++st) {
        if (reach.minTop[st] < reachY) {
            paint.Line(linkX, reachY, linkX, reach.minTop[st], map.stateColours[st]);
            reachY = reach.minTop[st];
        }
    }
}

}  // namespace

void MapPanel::Draw() {
    // The map shares its place with the radar and is hidden while the radar is shown.
    if (GameKey_RadarShown()) return;
    GameObject* craft = GameObject_GetUser();
    GraphicBuffer* buffer = Hud_Context().buffer;
    if (!craft || !buffer) return;
    const Painter paint{buffer};
    // Laid out every frame from the clip height, so the origins follow a resized buffer.
    Layout(buffer->clipBottom - buffer->clipTop + 1);
    TakeMouse(*this);
    DrawFrame(*this, paint);
    DrawViewFootprint(paint);

    // A dot for every live object on the map, each linked to the menu row it stands for.
    const CommandMenu& menu = CommandMenu_Instance();
    const float now = Clock_GetTime();
    LinkReach reach;
    for (GameObject* object : GameObject_List()) {
        // Destroyed objects (no health left) get no dot.
        if (!object || object->healthRatio <= 0) continue;
        const Vector p = object->GetPosition();
        MapDot dot{object, 0, 0, false, false, false, false, 0, object->teamSlot, 0};
        MapPanel_WorldToMap(p.x, p.z, &dot.x, &dot.y);
        if (!Inside(dot.x, dot.y, mapRect)) continue;
        dot.own = object->team == craft->team;
        // Hurt means an own unit hit within the last 2 seconds.
        dot.hurt = dot.own && object->lastHitTime + 2.0f > now;
        // Health picks one of 16 shades; for example, 0.5 gives lround(7.5) = 8.
        const int shade = std::clamp(int(std::lround(object->healthRatio * 15.0f)), 0, 15);
        dot.colour = dot.hurt ? HudColors.red : HudShadeTable[shade][CombatHud_ShownTeam(object) & 0xff];
        // Growls only for own units other than the user, rate-limited through the shared
        // nextGrowl.
        if (dot.own && object != craft && MapPanel_GrowlDue(object->lastHitTime, &nextGrowl))
            CombatHud_PlaySound("cgrowl.wav");
        // The user's craft is drawn with its heading and never linked.
        if (object == craft) {
            DrawUserCraft(paint, dot);
            continue;
        }
        dot.handle = object->GetObjHandle();
        dot.selected = menu.IsSelected(object);
        // A zero handle never counts as the target.
        dot.isTarget = dot.handle != 0 && dot.handle == craft->target;
        const DotLink link = LinkToMenu(*this, paint, dot);
        if (link.state < 0) DrawPlainDot(paint, dot);
        else DrawLinkedDot(*this, paint, dot, link, &reach);
    }
    // Drawn after every dot, so the reach covers them all.
    DrawTrunks(*this, paint, reach);
}

// The single panel is a function-local static, created on the first call.
void MapPanel_Create() {
    if (g_panel) return;
    static MapPanel panel;
    g_panel = &panel;
}

MapPanel& MapPanel_Instance() {
    MapPanel_Create();
    return *g_panel;
}

// ---- the bitmap files ----------------------------------------------------------------------------

std::string MapImage_FileName(const std::string& mission) {
    // Drops the directory and the last extension; for example, "dir/abc.xyz" becomes "abc.BMP",
    // and a name with no dot is kept whole.
    std::string name = mission;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name + ".BMP";
}

std::vector<uint8_t> MapImage_Encode(int width, int height, const std::vector<uint8_t>& rgb) {
    // Rows are padded to a multiple of 4 bytes; for example, width 109 gives 327 bytes, padded to
    // 328.
    const int rowBytes = (width * 3 + 3) & ~3;
    // 54 bytes of headers: the 14-byte file header and the 40-byte info header.
    const uint32_t fileSize = 54u + uint32_t(rowBytes) * uint32_t(height);
    std::vector<uint8_t> out(fileSize, 0);
    auto put16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B', out[1] = 'M';
    put32(2, fileSize);
    // Pixel data starts at 54, the info header is 40 bytes, there is 1 plane, and pixels are 24
    // bits.
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, 24);
    // 2834 pixels per metre, about 72 dpi, both ways.
    put32(38, 2834);
    put32(42, 2834);
    for (int y = 0; y < height; ++y) {
        // Rows run bottom-up.
        const uint8_t* src = rgb.data() + size_t(height - 1 - y) * size_t(width) * 3;
        uint8_t* dst = out.data() + 54 + size_t(y) * size_t(rowBytes);
        // Source pixels are RGB; the file stores BGR.
        for (int x = 0; x < width; ++x) dst[x * 3] = src[x * 3 + 2], dst[x * 3 + 1] = src[x * 3 + 1], dst[x * 3 + 2] = src[x * 3];
    }
    return out;
}

namespace {

void RampColour(const uint8_t rgb[3], int step, uint8_t out[3]) {
    // Step 0 gives about a quarter of the colour and step 191 the colour itself; higher steps
    // brighten it, clamped at 255.
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::min(255, (rgb[c] * 64 + rgb[c] * step) / 255));
}

bool WriteFile(const std::string& mission, int width, int height, const std::vector<uint8_t>& rgb) {
    // A zero or negative size writes no file.
    if (width <= 0 || height <= 0) return false;
    const std::vector<uint8_t> bytes = MapImage_Encode(width, height, rgb);
    const std::string dir = Plat_ProfileDir();
    const std::string path = (dir.empty() ? std::string() : dir + "/") + MapImage_FileName(mission);
    FILE* f = Plat_OpenFile(path, "wb");
    if (!f) return false;  // skipped, as a file that cannot be opened is
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A failed close also counts as failure.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

std::vector<uint8_t> MapImage_Small() {
    std::vector<uint8_t> rgb(size_t(kMapSmallWidth) * kMapSmallHeight * 3, 0);
    float b[4];
    MetreBounds(b);
    // Metres per pixel, the larger of the two so the whole area fits in the picture.
    const float pitch = std::max((b[2] - b[0]) / float(kMapSmallWidth), (b[3] - b[1]) / float(kMapSmallHeight));
    if (!(pitch > 0)) return rgb;
    int cells[4];
    CellBounds(cells);
    const float cellSize = CellSize();
    const float cx = (b[0] + b[2]) * 0.5f, cz = (b[1] + b[3]) * 0.5f;
    // The first sample lies 54 pitches left of the centre and 44.5 pitches below it.
    const float x0 = cx - 54.0f * pitch, z0 = cz - 44.5f * pitch;
    for (int r = 0; r < kMapSmallHeight; ++r) {
        // r counts from the bottom (the first row written); the picture is kept top-down.
        const int zCell = CellIndex(z0 + float(r) * pitch, cellSize, cells[1], cells[3]);
        // r = 0 is the bottom line of the world, stored in the last row of the top-down picture.
        uint8_t* row = rgb.data() + size_t(kMapSmallHeight - 1 - r) * kMapSmallWidth * 3;
        for (int c = 0; c < kMapSmallWidth; ++c) {
            const int xCell = CellIndex(x0 + float(c) * pitch, cellSize, cells[0], cells[2]);
            uint8_t entry[3];
            ColourEntry(CellColour(xCell, zCell), entry);
            RampColour(entry, Terrain_GetCellLight(xCell, zCell), row + c * 3);
        }
    }
    return rgb;
}

std::vector<uint8_t> MapImage_Large(int* width, int* height) {
    int cells[4];
    CellBounds(cells);
    // nx and nz count cells between the bounds; each of the nx + 1 and nz + 1 vertex lines gets 8
    // pixels.
    const int nx = cells[2] - cells[0], nz = cells[3] - cells[1];
    if (nx <= 0 || nz <= 0) {
        *width = *height = 0;
        return {};
    }
    *width = 8 * nx + 8;
    *height = 8 * nz + 8;
    std::vector<uint8_t> rgb(size_t(*width) * size_t(*height) * 3, 0);
    const uint8_t* palette = GamePalette;
    for (int k = 0; k <= nz; ++k) {
        const int z = cells[1] + k;
        for (int i = 0; i <= nx; ++i) {
            const int x = cells[0] + i;
            // Neighbours are clamped to the last line, so the edge cells shade from their own
            // light.
            const int x1 = std::min(x + 1, cells[2]), z1 = std::min(z + 1, cells[3]);
            const float s00 = Terrain_GetCellLight(x, z), s10 = Terrain_GetCellLight(x1, z);
            const float s01 = Terrain_GetCellLight(x, z1), s11 = Terrain_GetCellLight(x1, z1);
            uint8_t flat[3];
            ColourEntry(CellColour(x, z), flat);
            for (int v = 0; v < 8; ++v) {
                // Max z at the top of the picture.
                const int py = *height - 1 - (k * 8 + v);
                for (int u = 0; u < 8; ++u) {
                    const float fu = float(u) / 8.0f, fv = float(v) / 8.0f;
                    // The shade is blended bilinearly across the 8 x 8 block from the lights of
                    // the four corners.
                    const float shade = (s00 * (1 - fu) + s10 * fu) * (1 - fv) + (s01 * (1 - fu) + s11 * fu) * fv;
                    const int texel = CellTexel(x, z, fu, fv);
                    uint8_t base[3] = {flat[0], flat[1], flat[2]};
                    // A texture texel, when there is one, replaces the cell's flat colour.
                    if (texel >= 0) std::memcpy(base, palette + texel * 3, 3);
                    RampColour(base, std::clamp(int(shade), 0, 255), rgb.data() + (size_t(py) * size_t(*width) + size_t(i * 8 + u)) * 3);
                }
            }
        }
    }
    return rgb;
}

bool MapImage_WriteSmall(const std::string& mission) {
    return WriteFile(mission, kMapSmallWidth, kMapSmallHeight, MapImage_Small());
}

bool MapImage_WriteLarge(const std::string& mission) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = MapImage_Large(&w, &h);
    return WriteFile(mission, w, h, rgb);
}

void MapPanel_InstallSeam() {
    MapPanel_Create();
}

void MapPanel_Reset() {
    if (!g_panel) return;
    MapPanel& m = *g_panel;
    // Clears the scale, origins, image, sprite and growl timer, but keeps the looked-up sprites,
    // then places the layers again.
    m.scale = 0, m.originX = m.originZ = 0, m.image.clear(), m.imageSprite = 0, m.nextGrowl = kNeverTime;
    m.PlaceLayers();
}
