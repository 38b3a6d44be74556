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
#include "core/cmdline.h"
#include "core/inputsinks.h"
#include "core/seams/cockpit.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/gamekeys.h"
#include "interface/hudcolors.h"
#include "platform/paths.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/texcache.h"
#include "render/view.h"

namespace {

constexpr int kImageHeaderBytes = 8;  // 16-bit width, 16-bit 0, 32-bit height
constexpr uint32_t kSpriteDepthBit = 0x800;
constexpr uint32_t kIconPlacement = 0x250005;

const char* const kDigitNames[11] = {"circ_1", "circ_2", "circ_3", "circ_4", "circ_5", "circ_6",
                                     "circ_7", "circ_8", "circ_9", "circ_0", "bignum_g.."};
struct SlotRange {
    int first, last;
    const char* sprite;
};
const SlotRange kRanges[8] = {{5, 14, "circ_O"}, {15, 24, "circ_D"}, {25, 34, "circ_U"}, {35, 44, "circ_B"},
                              {1, 1, "circ_R"},  {2, 2, "circ_F"},   {3, 3, "circ_A"},   {4, 4, "circ_C"}};

int DefaultTexel(int x, int z, float u, float v) {
    float us[4], vs[4];
    const TextureImage* tile = Terrain_GetCellTexCoords(x, z, us, vs);
    if (!tile) return -1;
    const int w = TextureImage_Width(tile), h = TextureImage_Height(tile);
    const uint8_t* texels = TextureImage_Texels(tile);
    if (w <= 0 || h <= 0 || !texels || TextureImage_Format(tile) != 0) return -1;
    // Bilinear over the corner coordinates (x, z), (x+1, z), (x+1, z+1), (x, z+1).
    const float tu = (us[0] * (1 - u) + us[1] * u) * (1 - v) + (us[3] * (1 - u) + us[2] * u) * v;
    const float tv = (vs[0] * (1 - u) + vs[1] * u) * (1 - v) + (vs[3] * (1 - u) + vs[2] * u) * v;
    const int px = std::clamp(int(tu * float(w)), 0, w - 1), py = std::clamp(int(tv * float(h)), 0, h - 1);
    return texels[py * w + px];
}

MapPanelServices MakeServices() {
    MapPanelServices s{};
    s.bounds = [](float out[4]) {
        out[0] = TerrainBounds.minXm, out[1] = TerrainBounds.minZm;
        out[2] = TerrainBounds.maxXm, out[3] = TerrainBounds.maxZm;
    };
    s.cellBounds = [](int out[4]) {
        out[0] = TerrainBounds.minX, out[1] = TerrainBounds.minZ;
        out[2] = TerrainBounds.maxX, out[3] = TerrainBounds.maxZ;
    };
    s.cellSize = [] { return TerrainCellSize > 0 ? TerrainCellSize : 10.0f; };
    s.colourEntry = [](int index, uint8_t out[3]) { Terrain_GetColorEntry(out, Terrain_MapColorEntry(index)); };
    s.cellColour = [](int x, int z) { return Terrain_GetMapColor(x, z) & 63; };
    s.cellShade = Terrain_GetCellLight;
    s.cellTexel = DefaultTexel;
    s.palette = []() -> const uint8_t* { return GamePalette; };
    s.spriteCount = [] { return int(SpriteCount); };
    s.appendSprite = [](const uint8_t* image, int width, int height) {
        return Sprite_Append(image, 0, 0, width, height);
    };
    s.radarShown = GameKey_RadarShown;
    s.cursorClick = [] { return InputSink.cmd_lclick != 0; };
    s.outputDir = []() -> std::string { return Plat_ProfileDir(); };
    s.missionName = []() -> std::string { return CmdLine_Globals().mapName; };
    return s;
}

MapPanelServices g_services = MakeServices();
MapPanel* g_panel = nullptr;

// The 32-step ramps of the 64 terrain colour entries.
void BuildRamps(uint8_t ramps[64][32]) {
    const uint8_t* palette = g_services.palette();
    for (int e = 0; e < 64; ++e) {
        uint8_t rgb[3] = {};
        g_services.colourEntry(e, rgb);
        MapPanel_BuildRamp(rgb, palette, palette ? 256 : 0, ramps[e]);
    }
}

int CellIndex(float world, float cellSize, int low, int high) {
    const int cell = int(std::floor(world / cellSize));
    return std::clamp(cell, low, std::max(low, high - 1));
}

}  // namespace

MapPanelServices& MapPanel_Services() { return g_services; }

// ---- pure pieces ---------------------------------------------------------------------------------

void MapPanel_RectFor(int H, int out[4]) { out[0] = 10, out[1] = H - 139, out[2] = 137, out[3] = H - 10; }

float MapPanel_ScaleFor(const float b[4]) {
    const float extent = std::max(b[2] - b[0], b[3] - b[1]);
    return extent > 0 ? float(kMapImageSize) / extent : 0.0f;
}

void MapPanel_WorldToMap(float x, float z, int* px, int* py) {
    const MapPanel& m = MapPanel_Instance();
    *px = int(std::lround(x * m.scale + float(m.originX)));
    *py = int(std::lround(float(m.originZ) - m.scale * z));
}

void MapPanel_MapToWorld(int px, int py, float* x, float* z) {
    const MapPanel& m = MapPanel_Instance();
    if (m.scale <= 0) {
        *x = *z = 0;
        return;
    }
    *x = float(px - m.originX) / m.scale;
    *z = float(m.originZ - py) / m.scale;
}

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
        const int r = (rgb[0] * (9 + j) + 8) / 32, g = (rgb[1] * (9 + j) + 8) / 32, b = (rgb[2] * (9 + j) + 8) / 32;
        const int index = MapPanel_FindNearestColour(palette, count, r, g, b);
        // An empty palette has no nearest entry; the pixel takes entry 0 rather than -1.
        out[j] = uint8_t(index < 0 ? 0 : index);
    }
}

int MapPanel_RangeRow(int slot) {
    for (int i = 0; i < 8; ++i)
        if (slot >= kRanges[i].first && slot <= kRanges[i].last) return i;
    return -1;
}
const char* MapPanel_RangeSpriteName(int row) { return row >= 0 && row < 8 ? kRanges[row].sprite : nullptr; }
const char* MapPanel_DigitSpriteName(int row) { return row >= 0 && row < 10 ? kDigitNames[row] : nullptr; }

bool MapPanel_GrowlDue(float hitTime, float* nextGrowl) {
    if (hitTime <= kNeverTime || hitTime < *nextGrowl) return false;
    *nextGrowl = hitTime + 1.0f;
    return true;
}

// ---- the element ---------------------------------------------------------------------------------

MapPanel::MapPanel() { PlaceLayers(); }

void MapPanel::PlaceLayers() {
    for (int layer : {0, 2, 1, 7, 3}) {
        LeaveLayer(layer);
        SetLayer(layer, 2);
    }
}

void MapPanel::Init() {
    for (int i = 0; i < 11; ++i) digitSprites[i] = CommandMenu_Services().findSprite(kDigitNames[i]);
    for (int i = 0; i < 8; ++i) rangeSprites[i] = CommandMenu_Services().findSprite(kRanges[i].sprite);
}

bool MapPanel::RenderTerrain() {
    float b[4];
    g_services.bounds(b);
    if (scale <= 0) return false;
    int cells[4];
    g_services.cellBounds(cells);
    const float cellSize = g_services.cellSize();
    uint8_t ramps[64][32];
    BuildRamps(ramps);
    const float side = std::max(b[2] - b[0], b[3] - b[1]);
    const float step = side / float(kMapImageSize);
    const float left = (b[0] + b[2]) * 0.5f - side * 0.5f, top = (b[1] + b[3]) * 0.5f + side * 0.5f;
    image.assign(kImageHeaderBytes + kMapImageSize * kMapImageSize, 0);
    image[0] = uint8_t(kMapImageSize), image[1] = 0;
    image[4] = uint8_t(kMapImageSize);
    uint8_t* pixels = image.data() + kImageHeaderBytes;
    for (int row = 0; row < kMapImageSize; ++row) {
        const int cz = CellIndex(top - float(row) * step, cellSize, cells[1], cells[3]);
        for (int col = 0; col < kMapImageSize; ++col) {
            const int cx = CellIndex(left + float(col) * step, cellSize, cells[0], cells[2]);
            const int entry = g_services.cellColour(cx, cz) & 63;
            pixels[row * kMapImageSize + col] = ramps[entry][g_services.cellShade(cx, cz) / 8];
        }
    }
    return true;
}

void MapPanel::Start() {
    const int colours[kMapStateCount] = {HudColors.red, HudColors.white, HudColors.yellow,
                                         HudColors.green, HudColors.red, HudColors.grey6};
    std::copy(std::begin(colours), std::end(colours), stateColours);
    float b[4];
    g_services.bounds(b);
    scale = MapPanel_ScaleFor(b);
    imageSprite = 0;
    nextGrowl = kNeverTime;
    image.clear();
    if (g_services.spriteCount() >= kMapSpriteLimit) return;
    if (!RenderTerrain()) return;
    // The block is a sprite page of its own: its header, then the pixels.
    imageSprite = g_services.appendSprite(image.data(), kMapImageSize, kMapImageSize);
}

void MapPanel::End() {
    image.clear();
    image.shrink_to_fit();
    imageSprite = 0;
}

void MapPanel::Layout(int H) {
    MapPanel_RectFor(H, mapRect);
    float b[4];
    g_services.bounds(b);
    originX = int32_t((148.0f - (b[0] + b[2]) * scale) / 2.0f);
    originZ = int32_t(((b[1] + b[3]) * scale + 2.0f * float(H) - 148.0f) / 2.0f);
    const MenuRect& first = CommandMenu_Instance().rows[0];
    linkX = first.right + 6;
    linkY = mapRect[1] - 6;
}

namespace {

struct Painter {
    GraphicBuffer* buffer;
    void Line(int x0, int y0, int x1, int y1, int colour) const {
        CommandMenu_Services().drawLine(buffer, x0, y0, x1, y1, colour);
    }
    void Fill(int l, int t, int r, int b, int colour) const { CommandMenu_Services().fillRect(buffer, l, t, r, b, colour); }
    void Diamond(int x, int y, int radius, int colour) const {
        Line(x, y - radius, x + radius, y, colour);
        Line(x + radius, y, x, y + radius, colour);
        Line(x, y + radius, x - radius, y, colour);
        Line(x - radius, y, x, y - radius, colour);
    }
};

bool Inside(int x, int y, const int r[4]) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; }

int IndexIn(const uint32_t* list, int count, uint32_t handle) {
    for (int i = 0; i < count; ++i)
        if (list[i] == handle) return i;
    return -1;
}

}  // namespace

void MapPanel::Draw() {
    if (g_services.radarShown()) return;
    CombatHudServices& s = CombatHud_Services();
    GameObject* craft = s.player();
    GraphicBuffer* buffer = Hud_Context().buffer;
    if (!craft || !buffer) return;
    const Painter paint{buffer};
    Layout(buffer->clipBottom - buffer->clipTop + 1);

    // The mouse over the map: its own cursor, and a click moves the command view there.
    const int mx = Hud_Context().cursorX, my = Hud_Context().cursorY;
    if (Inside(mx, my, mapRect)) {
        if (digitSprites[10]) Hud_Context().cursorSprite = digitSprites[10];
        if (g_services.cursorClick()) {
            float wx = 0, wz = 0;
            MapPanel_MapToWorld(mx, my, &wx, &wz);
            CommandCursor_JumpTo(wx, wz);
            InputSink.cmd_lclick = 0;
        }
    }

    const int black = HudColors.black, white = HudColors.white;
    paint.Fill(mapRect[0] - 2, mapRect[1] - 2, mapRect[2] + 2, mapRect[1] - 1, black);
    paint.Fill(mapRect[0] - 2, mapRect[3] + 1, mapRect[2] + 2, mapRect[3] + 2, black);
    paint.Fill(mapRect[0] - 2, mapRect[1], mapRect[0] - 1, mapRect[3], black);
    paint.Fill(mapRect[2] + 1, mapRect[1], mapRect[2] + 2, mapRect[3], black);
    if (imageSprite) s.drawSprite(buffer, imageSprite, mapRect[0], mapRect[1], kSpriteDepthBit, -1);

    // The command view's footprint: the window's corners through the camera onto the ground.
    if (s.viewState() == 3) {
        if (const RenderView* view = s.view()) {
            const Matrix cam = CommandCursor_GetCameraMatrix();
            const float ground = CommandCursor_Instance().centre.y;
            const float corners[4][2] = {{view->windowLeft, view->windowTop},
                                         {view->windowRight, view->windowTop},
                                         {view->windowRight, view->windowBottom},
                                         {view->windowLeft, view->windowBottom}};
            int pts[4][2];
            bool all = view->scaleX != 0 && view->scaleY != 0;
            for (int i = 0; i < 4 && all; ++i) {
                const Vector d = View_PixelDirection(view, cam, corners[i][0], corners[i][1]);
                if (d.y >= -1e-4f) {
                    all = false;
                    break;
                }
                const double t = (double(ground) - cam.posit.y) / d.y;
                MapPanel_WorldToMap(float(cam.posit.x + d.x * t), float(cam.posit.z + d.z * t), &pts[i][0], &pts[i][1]);
            }
            if (all)
                for (int i = 0; i < 4; ++i)
                    paint.Line(pts[i][0], pts[i][1], pts[(i + 1) % 4][0], pts[(i + 1) % 4][1], white);
        }
    }

    // Dots and the menu's links.
    const CommandMenu& menu = CommandMenu_Instance();
    const int32_t team = craft->team;
    const float now = s.time();
    const int page = menu.state;
    const bool categoryOpen = menu.openPage >= 0 && menu.openPage < kMenuCategoryCount;
    const MenuCategory* open = categoryOpen ? &kMenuCategories[menu.openPage] : nullptr;
    const uint32_t target = craft->target;
    int minX[kMapStateCount], maxX[kMapStateCount], minTop[kMapStateCount];
    std::fill(std::begin(minX), std::end(minX), 1 << 30);
    std::fill(std::begin(maxX), std::end(maxX), -1);
    std::fill(std::begin(minTop), std::end(minTop), 1 << 30);
    for (GameObject* object : s.objects()) {
        if (!object || object->healthRatio <= 0) continue;
        const Vector p = object->GetPosition();
        int x = 0, y = 0;
        MapPanel_WorldToMap(p.x, p.z, &x, &y);
        if (!Inside(x, y, mapRect)) continue;
        const bool own = object->team == team;
        const bool hurt = own && object->lastHitTime + 2.0f > now;
        const int shade = std::clamp(int(std::lround(object->healthRatio * 15.0f)), 0, 15);
        const int colour = hurt ? HudColors.red : HudShadeTable[shade][s.shownTeam(object) & 0xff];
        if (own && object != craft && MapPanel_GrowlDue(object->lastHitTime, &nextGrowl))
            s.playSound("cgrowl.wav");
        if (object == craft) {
            paint.Fill(x - 1, y - 1, x + 1, y + 1, colour);
            Vector f = object->entity ? object->entity->local.front : Vector{0, 0, 1};
            const float len = std::sqrt(f.x * f.x + f.z * f.z);
            if (len > 1e-6f) f = Vector{f.x / len, 0, f.z / len};
            paint.Line(x, y, x + int(std::lround(f.x * 10)), y - int(std::lround(f.z * 10)), white);
            continue;
        }
        const uint32_t handle = object->GetObjHandle();
        const bool selected = menu.IsSelected(object);
        const bool isTarget = handle != 0 && handle == target;
        int state = -1, row = -1, anchorRow = -1;
        const int slot = object->teamSlot;
        const int hoverIndex = IndexIn(menu.hover, menu.hoverCount, handle);
        switch (page) {
            case kMenuTop:
                if (own && hurt) {
                    const int range = MapPanel_RangeRow(slot);
                    if (range >= 0) {
                        const MenuRect& r = menu.rows[range];
                        paint.Line(r.left, (r.top + r.bottom) / 2, linkX, (r.top + r.bottom) / 2, stateColours[0]);
                        state = 0;
                        anchorRow = range;
                    }
                }
                break;
            case kMenuCategory:
            case kMenuNavigation:
                if (own && open && slot >= open->first && slot <= open->last) {
                    row = slot - open->first;
                    if (hurt) state = 0;
                    else if (row == menu.highlight) state = 1;
                    else if (page == kMenuCategory && selected) state = 2;
                    else if (page == kMenuNavigation && isTarget) state = 2;
                    else if (page == kMenuNavigation) state = 3;
                    else state = CommandMenu_Services().mayCommand(object) && !CommandMenu_Services().busy(object) ? 3 : 5;
                }
                break;
            case kMenuCommands:
                if (own && open && slot >= open->first && slot <= open->last && (hurt || selected)) {
                    paint.Line(10, 14, linkX, 14, stateColours[hurt ? 0 : 2]);
                }
                break;
            case kMenuNearestEnemies:
            case kMenuRecentlyHit:
                if (hoverIndex >= 0 && (own || page == kMenuNearestEnemies)) {
                    row = hoverIndex;
                    state = row == menu.highlight ? 1 : isTarget ? 2 : own ? 3 : 4;
                }
                break;
            default: break;
        }
        if (state < 0) {
            const bool dot = s.classKind(object) == 3 || s.classKind(object) == 4 || s.classKind(object) == 7 ||
                             s.classKind(object) == kCategorySpawnPoint;
            if (dot) paint.Fill(x, y, x, y, colour);
            else paint.Fill(x - 1, y - 1, x + 1, y + 1, colour);
            if (selected || isTarget) paint.Diamond(x, y, 3, colour);
            continue;
        }
        const int sc = stateColours[state];
        paint.Line(x, linkY, x, y, sc);
        const int icon = row >= 0 && row < 10 ? digitSprites[row] : (MapPanel_RangeRow(slot) >= 0 ? rangeSprites[MapPanel_RangeRow(slot)] : 0);
        if (icon) s.drawSprite(buffer, icon, x, y, kIconPlacement, sc);
        if (selected || isTarget) paint.Diamond(x, y, 6, sc);
        minX[state] = std::min(minX[state], x);
        maxX[state] = std::max(maxX[state], x);
        if (row >= 0 && row < kMenuRowCount) {
            // The row's anchor joined to the link column.
            const MenuRect& r = menu.rows[row];
            paint.Line(r.right, (r.top + r.bottom) / 2, linkX, (r.top + r.bottom) / 2, sc);
            anchorRow = row;
        }
        if (anchorRow >= 0 && anchorRow < kMenuRowCount) minTop[state] = std::min(minTop[state], menu.rows[anchorRow].top);
    }
    // The trunk lines: along the link row to the farthest unit of each state, and up the link
    // column to the highest row, each segment only where it extends the line.
    // The map lies left of the link column as well as right of it, so the row runs both ways.
    int reachLeft = linkX, reachRight = linkX, reachY = linkY;
    for (int st = 0; st < kMapStateCount; ++st) {
        if (maxX[st] < 0) continue;
        if (minX[st] < reachLeft) {
            paint.Line(reachLeft, linkY, minX[st], linkY, stateColours[st]);
            reachLeft = minX[st];
        }
        if (maxX[st] > reachRight) {
            paint.Line(reachRight, linkY, maxX[st], linkY, stateColours[st]);
            reachRight = maxX[st];
        }
    }
    for (int st = 0; st < kMapStateCount; ++st) {
        if (minTop[st] < reachY) {
            paint.Line(linkX, reachY, linkX, minTop[st], stateColours[st]);
            reachY = minTop[st];
        }
    }
}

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
    std::string name = mission;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name + ".BMP";
}

std::vector<uint8_t> MapImage_Encode(int width, int height, const std::vector<uint8_t>& rgb) {
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t fileSize = 54u + uint32_t(rowBytes) * uint32_t(height);
    std::vector<uint8_t> out(fileSize, 0);
    auto put16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B', out[1] = 'M';
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, 24);
    put32(38, 2834);
    put32(42, 2834);
    for (int y = 0; y < height; ++y) {
        // Rows run bottom-up.
        const uint8_t* src = rgb.data() + size_t(height - 1 - y) * size_t(width) * 3;
        uint8_t* dst = out.data() + 54 + size_t(y) * size_t(rowBytes);
        for (int x = 0; x < width; ++x) dst[x * 3] = src[x * 3 + 2], dst[x * 3 + 1] = src[x * 3 + 1], dst[x * 3 + 2] = src[x * 3];
    }
    return out;
}

namespace {

void RampColour(const uint8_t rgb[3], int step, uint8_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::min(255, (rgb[c] * 64 + rgb[c] * step) / 255));
}

bool WriteFile(const std::string& mission, int width, int height, const std::vector<uint8_t>& rgb) {
    if (width <= 0 || height <= 0) return false;
    const std::vector<uint8_t> bytes = MapImage_Encode(width, height, rgb);
    const std::string dir = g_services.outputDir();
    const std::string path = (dir.empty() ? std::string() : dir + "/") + MapImage_FileName(mission);
    FILE* f = Plat_OpenFile(path, "wb");
    if (!f) return false;  // skipped, as a file that cannot be opened is
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

std::vector<uint8_t> MapImage_Small() {
    std::vector<uint8_t> rgb(size_t(kMapSmallWidth) * kMapSmallHeight * 3, 0);
    float b[4];
    g_services.bounds(b);
    const float pitch = std::max((b[2] - b[0]) / float(kMapSmallWidth), (b[3] - b[1]) / float(kMapSmallHeight));
    if (!(pitch > 0)) return rgb;
    int cells[4];
    g_services.cellBounds(cells);
    const float cellSize = g_services.cellSize();
    const float cx = (b[0] + b[2]) * 0.5f, cz = (b[1] + b[3]) * 0.5f;
    const float x0 = cx - 54.0f * pitch, z0 = cz - 44.5f * pitch;
    for (int r = 0; r < kMapSmallHeight; ++r) {
        // r counts from the bottom (the first row written); the picture is kept top-down.
        const int zCell = CellIndex(z0 + float(r) * pitch, cellSize, cells[1], cells[3]);
        uint8_t* row = rgb.data() + size_t(kMapSmallHeight - 1 - r) * kMapSmallWidth * 3;
        for (int c = 0; c < kMapSmallWidth; ++c) {
            const int xCell = CellIndex(x0 + float(c) * pitch, cellSize, cells[0], cells[2]);
            uint8_t entry[3];
            g_services.colourEntry(g_services.cellColour(xCell, zCell) & 63, entry);
            RampColour(entry, g_services.cellShade(xCell, zCell), row + c * 3);
        }
    }
    return rgb;
}

std::vector<uint8_t> MapImage_Large(int* width, int* height) {
    int cells[4];
    g_services.cellBounds(cells);
    const int nx = cells[2] - cells[0], nz = cells[3] - cells[1];
    if (nx <= 0 || nz <= 0) {
        *width = *height = 0;
        return {};
    }
    *width = 8 * nx + 8;
    *height = 8 * nz + 8;
    std::vector<uint8_t> rgb(size_t(*width) * size_t(*height) * 3, 0);
    const uint8_t* palette = g_services.palette();
    for (int k = 0; k <= nz; ++k) {
        const int z = cells[1] + k;
        for (int i = 0; i <= nx; ++i) {
            const int x = cells[0] + i;
            const int x1 = std::min(x + 1, cells[2]), z1 = std::min(z + 1, cells[3]);
            const float s00 = g_services.cellShade(x, z), s10 = g_services.cellShade(x1, z);
            const float s01 = g_services.cellShade(x, z1), s11 = g_services.cellShade(x1, z1);
            uint8_t flat[3];
            g_services.colourEntry(g_services.cellColour(x, z) & 63, flat);
            for (int v = 0; v < 8; ++v) {
                // Max z at the top of the picture.
                const int py = *height - 1 - (k * 8 + v);
                for (int u = 0; u < 8; ++u) {
                    const float fu = float(u) / 8.0f, fv = float(v) / 8.0f;
                    const float shade = (s00 * (1 - fu) + s10 * fu) * (1 - fv) + (s01 * (1 - fu) + s11 * fu) * fv;
                    const int texel = g_services.cellTexel(x, z, fu, fv);
                    uint8_t base[3] = {flat[0], flat[1], flat[2]};
                    if (texel >= 0 && palette) std::memcpy(base, palette + texel * 3, 3);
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
    Seam_Cockpit().writeMapImage = [] {
        const std::string mission = g_services.missionName();
        if (CmdLine_Globals().shellMap) MapImage_WriteSmall(mission);
        if (CmdLine_Globals().largeMap) MapImage_WriteLarge(mission);
    };
}

void MapPanel_ResetForTests() {
    g_services = MakeServices();
    if (!g_panel) return;
    MapPanel& m = *g_panel;
    m.scale = 0, m.originX = m.originZ = 0, m.image.clear(), m.imageSprite = 0, m.nextGrowl = kNeverTime;
    m.PlaceLayers();
}
