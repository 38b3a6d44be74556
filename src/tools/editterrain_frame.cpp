// The terrain editor's frame: the life cycle, entering and leaving, the mouse and keys, the
// button panels, the world map, the parameter popups and the status line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Terrain/terraintex.h"
#include "Terrain/terramap.h"
#include "Terrain/terrenv.h"
#include "Terrain/terrheight.h"
#include "ai/pathplanner.h"
#include "core/debug.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "core/bytes.h"
#include "core/playerdef.h"
#include "fun3d/gameobject.h"
#include "fun3d/proginput.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/hudbasic.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "render/blit.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/terraindraw.h"
#include "render/view.h"
#include "tools/editterrain.h"
#include "tools/editors.h"
#include "platform/statereset.h"

namespace {

// The tile mode's buttons. Init finds their sprite indices and Start lays out their rectangles.
// Entry 0 is the tool chosen when the mode is set.
EditButton g_tilePanel[] = {
    {"edit_eye.0", kEditPick, 0, {}},     {"edit_rot.0", kEditRotate, 0, {}}, {"edit_v.0", kEditMirrorV, 0, {}},
    {"edit_h.0", kEditMirrorH, 0, {}},    {"edit_pnt.0", kEditPaint, 0, {}},  {"edit_mag.0", kEditZoom, 0, {}},
    {"edit_sol.0", kEditType, 0, {}},     {"edit_cap.0", kEditCap, 0, {}},    {"edit_dia.0", kEditDiagonal, 0, {}},
    {"edit_var.0", kEditVariant, 0, {}},
};
// The height mode's buttons, including the five parameter buttons that IsParameter picks out.
EditButton g_heightPanel[] = {
    {"edit_eye.0", kEditPick, 0, {}},       {"edit_ady.0", kEditRaise, 0, {}},   {"edit_flt.0", kEditFlatten, 0, {}},
    {"edit_pt.0", kEditPoint, 0, {}},       {"edit_x.0", kEditWidth, 0, {}},     {"edit_y.0", kEditHeight, 0, {}},
    {"edit_inc.0", kEditIncr, 0, {}},       {"edit_mag.0", kEditZoom, 0, {}},    {"edit_adb.0", kEditBellRaise, 0, {}},
    {"edit_bel.0", kEditBellHill, 0, {}},   {"edit_drp.0", kEditDrop, 0, {}},    {"edit_z.0", kEditDepth, 0, {}},
    {"edit_std.0", kEditBellWidth, 0, {}},  {"edit_blr.0", kEditSmooth, 0, {}},
};
constexpr int kTileButtons = static_cast<int>(std::size(g_tilePanel));
constexpr int kHeightButtons = static_cast<int>(std::size(g_heightPanel));

bool IsParameter(int tool) {
    return tool == kEditWidth || tool == kEditHeight || tool == kEditIncr || tool == kEditDepth || tool == kEditBellWidth;
}

// Inclusive on all four edges, matching how LayOut fills the rectangles.
bool Inside(const int rect[4], int x, int y) { return x >= rect[0] && x <= rect[2] && y >= rect[1] && y <= rect[3]; }

int Grey(float level) { return Palette_FindNearest(level, level, level); }

// The first button sprite's size (16 x 16 without sprites).
void ButtonSize(int* w, int* h) {
    *w = *h = 16;
    // Only the first tile button's sprite sets the size, so every button in both panels gets that
    // size.
    if (g_tilePanel[0].spriteIndex > 0) Sprite_GetSize(g_tilePanel[0].spriteIndex, w, h);
}

void LayOut(EditButton* panel, int count, int w, int h) {
    // Two columns, filled from top to bottom. With 14 buttons there are 7 rows, so button 8 is in
    // column 1, row 1. Buttons are w + 11 apart, and each rectangle spans w + 10 pixels inclusive.
    const int rows = (count + 1) / 2;
    for (int k = 0; k < count; ++k) {
        const int c = k / rows, r = k % rows;
        EditButton& b = panel[k];
        b.rect[0] = 17 + c * (w + 11);
        b.rect[1] = 17 + r * (h + 11);
        b.rect[2] = b.rect[0] + w + 9;
        b.rect[3] = b.rect[1] + h + 9;
    }
}

// Set once by EditTerrain_Instance. While it is null, IsOn reports false and Reset does nothing.
EditTerrain* g_editor = nullptr;

}  // namespace

EditButton* EditTerrain_HeightPanel(int* count) {
    *count = kHeightButtons;
    return g_heightPanel;
}

// ---- life cycle -----------------------------------------------------------------------------

void EditTerrain::Init() {
    focus = Vector{};
    zoom = 8.0f;
    pitch = pitchTarget = 0.5235988f;
    yaw = yawTarget = 0.0f;
    // A missing sprite gives index 0, which the drawing code skips.
    for (EditButton& b : g_tilePanel) b.spriteIndex = std::max(0, Sprite_Find(b.sprite));
    for (EditButton& b : g_heightPanel) b.spriteIndex = std::max(0, Sprite_Find(b.sprite));
    arrowSprite = std::max(0, Sprite_Find("edit_arw"));
    // The map block is made only once and is kept across Init calls until End frees it.
    if (!mapBlock) {
        mapBlock = static_cast<uint8_t*>(Plat_AllocPages(kEditMapBlockBytes));
        if (!mapBlock) {
            Error_Warning("Could not create world map buffer in EditTerrain\n");
        } else {
            std::memset(mapBlock, 0, kEditMapBlockBytes);
            mapBlock[0] = kEditMapSide;  // 16-bit width, 16-bit 0, 32-bit height
            mapBlock[4] = kEditMapSide;
            // The pixels begin after the 8-byte header: 8 + 128 * 128 = 16392 bytes.
            Graphic_InitBuffer(&mapBuffer, kEditMapSide, kEditMapSide, mapBlock + 8, kGraphicFormat8);
        }
    }
    tileRing.Clear();
    heightRing.Clear();
    clipWidth = clipDepth = -1;
    repeatState = 0;
    repeatTool = -1;
    pickedTile = kEditNothingPicked;
    // Ends any held stroke and selects the tile panel's first tool.
    EndStroke();
    SetHeightMode(false);
}

// The colours and line height depend on the palette and font, so they are taken here. brushHeight
// comes from pickedHeight, so 999 gives 99.9 m before anything is picked.
void EditTerrain::Start() {
    colourDark = Grey(0.3f);
    colourMid = Grey(0.6f);
    colourWhite = Palette_FindNearest(1.0f, 1.0f, 1.0f);
    colourFill = Grey(0.75f);
    colourText = Palette_FindNearest(0.0f, 0.0f, 0.0f);
    popupWidth = 640;
    BitmapFont* font = Hud_Context().textFont ? Hud_Context().textFont : Font_Main();
    // The line height is measured on a sample string, or is 8 without a font.
    lineHeight = font ? Font_TextHeight(font, "Wy") : 8;
    int w, h;
    ButtonSize(&w, &h);
    LayOut(g_tilePanel, kTileButtons, w, h);
    LayOut(g_heightPanel, kHeightButtons, w, h);
    frameSprite = std::max(0, Sprite_Find("edit_but.0"));
    brushHeight = pickedHeight * 0.1f;
    brushIncr = 0.1f;
    bellWidth = 1.0f;
}

void EditTerrain::End() {
    if (mapBlock) Plat_FreePages(mapBlock, kEditMapBlockBytes);
    mapBlock = nullptr;
    mapBuffer = GraphicBuffer{};
}

void EditTerrain::SetHeightMode(bool onNow) {
    heightMode = onNow;
    if (heightMode) {
        panel = g_heightPanel;
        panelCount = kHeightButtons;
    } else {
        panel = g_tilePanel;
        panelCount = kTileButtons;
    }
    // Changing mode always selects the new panel's first tool.
    panelSelected = 0;
    toolCode = panel[0].tool;
    // Line mode is 0 in tile mode and 1 or 2 in height mode, depending on wireByType. Line mode
    // and the far distance change only while the editor is on.
    if (on) Terrain_SetLineMode(heightMode ? (wireByType ? 2 : 1) : 0);
    if (RenderView* view = Hud_Context().view; view && on) {
        view->farDistance = heightMode ? 400.0f : 300.0f;
        View_SetZoom(view, view->zoom);
    }
}

// ---- entering and leaving -------------------------------------------------------------------

EditTerrain& EditTerrain_Instance() {
    // Made on first use and placed in the editor layer. Later calls return the same object.
    if (!g_editor) {
        static EditTerrain editor;
        g_editor = &editor;
        editor.SetLayer(kViewKindEditor, 0);
    }
    return *g_editor;
}

bool EditTerrain_IsOn() { return g_editor && g_editor->on; }

void EditTerrain_Enter() {
    EditTerrain& e = EditTerrain_Instance();
    e.on = true;
    e.changed = false;
    // Runs after on is set, so the line mode and far distance now match the current mode.
    e.SetHeightMode(e.heightMode);
    Terrain_SelectView(kViewKindEditor);
    // The map is rebuilt from the current terrain bounds on every entry.
    e.BuildWorldMap();
    // The world stands still under the editor.
    if (uint8_t* def = PlayerDef_Record())
        Bytes_SetU32(def + kPlayerDefFlags, Bytes_U32(def + kPlayerDefFlags) | 1u);
    // Key bindings that hold the program device's EditMode key act from now on.
    Program_SetEditorFlag(1);
}

void EditTerrain_Leave() {
    EditTerrain& e = EditTerrain_Instance();
    if (!e.on) return;
    // The path planner is closed and started again only when the ground changed.
    if (e.changed) {
        PathPlanner_Close();
        PathPlanner_Init();
    }
    // Done while on is still true, so the view's far distance goes back to the tile-mode 300
    // before the editor turns off.
    e.SetHeightMode(false);
    e.on = false;
    e.changed = false;
    Terrain_SetLineMode(0);
    Terrain_SelectView(0);
    if (uint8_t* def = PlayerDef_Record())
        Bytes_SetU32(def + kPlayerDefFlags, Bytes_U32(def + kPlayerDefFlags) & ~1u);
    Program_SetEditorFlag(0);
}

Matrix EditTerrain_GetCameraMatrix() { return EditTerrain_Instance().CameraMatrix(); }
float EditTerrain_GetViewParam() { return EditTerrain_Instance().zoom; }
void EditTerrain_SetFocus(const Vector& point) { EditTerrain_Instance().focus = point; }

// ---- the world map --------------------------------------------------------------------------

bool EditTerrain::MapPixel(float x, float z, int* px, int* py) const {
    // World x maps to columns and world z to rows, with row 0 at the largest z. An empty or
    // inverted rectangle returns false. With x running 0..1280, x = 640 falls in column 64.
    const float w = mapRect[2] - mapRect[0], d = mapRect[3] - mapRect[1];
    if (!(w > 0 && d > 0)) return false;
    const float fx = (x - mapRect[0]) / w * kEditMapSide, fz = (mapRect[3] - z) / d * kEditMapSide;
    // A point exactly on the maximum edge gives 128, which is not a column, so it returns false.
    if (!(fx >= 0 && fx < kEditMapSide && fz >= 0 && fz < kEditMapSide)) return false;
    *px = static_cast<int>(fx);
    *py = static_cast<int>(fz);
    return true;
}

void EditTerrain::BuildWorldMap() {
    mapRect[0] = TerrainBounds.minXm;
    mapRect[1] = TerrainBounds.minZm;
    mapRect[2] = TerrainBounds.maxXm;
    mapRect[3] = TerrainBounds.maxZm;
    // The rectangle is kept even without a block, but there are no pixels to fill.
    if (!mapBlock) return;
    const int cellsX = TerrainBounds.maxX - TerrainBounds.minX, cellsZ = TerrainBounds.maxZ - TerrainBounds.minZ;
    for (int py = 0; py < kEditMapSide; ++py)
        for (int px = 0; px < kEditMapSide; ++px) {
            // The cells the pixel covers (at least one); row 0 at the far (maximum z) edge.
            const int x0 = TerrainBounds.minX + px * cellsX / kEditMapSide;
            // At least one cell per pixel, so a map narrower than 128 cells repeats cells and
            // samples is never 0.
            const int x1 = std::max(x0 + 1, TerrainBounds.minX + (px + 1) * cellsX / kEditMapSide);
            const int z1 = TerrainBounds.maxZ - py * cellsZ / kEditMapSide;
            const int z0 = std::min(z1 - 1, TerrainBounds.maxZ - (py + 1) * cellsZ / kEditMapSide);
            // Samples are spaced one eighth of the span apart (at least 1), so a 20-cell span
            // takes samples 2 cells apart.
            const int stepX = std::max(1, (x1 - x0) / 8), stepZ = std::max(1, (z1 - z0) / 8);
            long sum = 0, samples = 0;
            long rgb[3] = {0, 0, 0};
            for (int z = z0; z < z1; z += stepZ)
                for (int x = x0; x < x1; x += stepX) {
                    ++samples;
                    if (mapColour) {
                        uint8_t c[3];
                        Terrain_GetColorEntry(c, Terrain_MapColorEntry(Terrain_GetMapColor(x, z)));
                        for (int k = 0; k < 3; ++k) rgb[k] += c[k];
                    } else {
                        sum += *Terrain_GetCell(x, z) & kHeightMask;
                    }
                }
            uint8_t pixel;
            if (mapColour) {
                pixel = static_cast<uint8_t>(Palette_FindNearest(rgb[0] / (255.0f * samples), rgb[1] / (255.0f * samples),
                                                                 rgb[2] / (255.0f * samples)));
            } else {
                // The mean height is scaled to 0..255 and then shifted to 0..31 for the grey ramp.
                // A mean of 2048 gives 127 and ramp entry 15.
                const long level = sum / samples * 255 / kEditHeightMax;  // 0..255
                pixel = Terrain_GreyRamp(static_cast<int>(level >> 3));
            }
            mapBuffer.pixels[py * kEditMapSide + px] = pixel;
        }
}

// ---- drawing --------------------------------------------------------------------------------

namespace {

// Light top and left edges, dark bottom and right edges. DrawPanel swaps the two colours for the
// pressed button.
void Bevel(GraphicBuffer* buffer, const int r[4], int light, int dark) {
    Graphic_DrawLine(buffer, r[0], r[1], r[2], r[1], light, 0);
    Graphic_DrawLine(buffer, r[0], r[1], r[0], r[3], light, 0);
    Graphic_DrawLine(buffer, r[0], r[3], r[2], r[3], dark, 0);
    Graphic_DrawLine(buffer, r[2], r[1], r[2], r[3], dark, 0);
}

// Three rectangles 1, 2 and 3 pixels outside the box: white, mid grey and dark.
void Outlines(GraphicBuffer* buffer, int l, int t, int r, int b, const EditTerrain& e) {
    const int colours[3] = {e.colourWhite, e.colourMid, e.colourDark};
    for (int k = 1; k <= 3; ++k) Graphic_DrawRect(buffer, l - k, t - k, r + k, b + k, colours[k - 1], 0);
}

BitmapFont* TextFont() { return Hud_Context().textFont ? Hud_Context().textFont : Font_Main(); }

}  // namespace

void EditTerrain::DrawPanel(GraphicBuffer* buffer) const {
    int w, h;
    ButtonSize(&w, &h);
    const int rows = (panelCount + 1) / 2;
    Graphic_FillRect(buffer, 16, 16, 2 * w + 38, (h + 11) * rows + 16, colourDark, 0);
    for (int k = 0; k < panelCount; ++k) {
        const EditButton& b = panel[k];
        const bool pressed = k == panelSelected;
        Graphic_FillRect(buffer, b.rect[0], b.rect[1], b.rect[2], b.rect[3], colourMid, 0);
        // A pressed button's sprite sits 2 pixels lower and further right, along with the inverted
        // bevel.
        const int offset = pressed ? 6 : 4;
        if (b.spriteIndex > 0) Sprite_Draw(buffer, b.spriteIndex, b.rect[0] + offset, b.rect[1] + offset, 1);
        if (pressed)
            Bevel(buffer, b.rect, colourDark, colourWhite);
        else
            Bevel(buffer, b.rect, colourWhite, colourDark);
    }
}

void EditTerrain::DrawWorldMap(GraphicBuffer* buffer) const {
    if (!mapBlock) return;
    const int w = buffer->clipRight - buffer->clipLeft, h = buffer->clipBottom - buffer->clipTop;
    // The map is placed from the clip size: l and t are 144 pixels in from the right and bottom,
    // and r and b mark the image's last pixel (127 further on).
    const int l = w - 144, t = h - 144, r = w - 17, b = h - 17;
    Graphic_Copy_Bitmap(buffer, &mapBuffer, l, t, 0);
    Outlines(buffer, l, t, r, b, *this);
    int px, py;
    // A box at the focus, plus an 8-pixel line pointing along the camera's yaw.
    if (MapPixel(focus.x, focus.z, &px, &py)) {
        const int x = l + px, y = t + py;
        Graphic_DrawRect(buffer, x - 2, y - 2, x + 2, y + 2, colourWhite, 0);
        // Row 0 is the far edge: +z goes up the map.
        Graphic_DrawLine(buffer, x, y, x + static_cast<int>(std::lround(8 * std::sin(yaw))),
                         y - static_cast<int>(std::lround(8 * std::cos(yaw))), colourWhite, 0);
    }
}

void EditTerrain::DrawPopup(GraphicBuffer* buffer, int tool, int mx, int my) {
    char text[64];
    switch (tool) {
    // Width and depth are shown times 10, as in the status line's metres.
    case kEditWidth: std::snprintf(text, sizeof text, "Width=%2d", brushWidth * 10); break;
    case kEditHeight: std::snprintf(text, sizeof text, "Height=%.1f", double(brushHeight)); break;
    case kEditIncr: std::snprintf(text, sizeof text, "Incr=%.1f", double(brushIncr)); break;
    case kEditDepth: std::snprintf(text, sizeof text, "Depth=%2d", brushDepth * 10); break;
    // Only parameter tools reach here, so this default is the bell width.
    default: std::snprintf(text, sizeof text, "Bell width=%.2f", double(bellWidth)); break;
    }
    BitmapFont* font = TextFont();
    // A quarter of popupWidth, cut to fit inside the clip's right edge, but never narrower than 80
    // pixels.
    const int width = std::min(popupWidth / 4, buffer->clipRight - mx - 20);
    const int boxH = lineHeight + 4 + 64;
    const int l = mx + 16, t = my, r = l + std::max(width, 80), b = t + boxH;
    Graphic_FillRect(buffer, l, t, r, b, colourMid, 0);
    Graphic_FillRect(buffer, l, t, r, t + lineHeight + 3, colourFill, 0);
    if (font) {
        Font_SetColor(font, colourText);
        Font_DrawText(font, buffer, l + 2, t + 2, text);
    }
    // The brush profile: the bell across the width, times the brush height, scaled per metre.
    const int pl = l + 4, pr = r - 4, pb = b - 4, span = std::max(1, brushWidth);
    int lastX = pl, lastY = pb;
    for (int j = 0; j <= span; ++j) {
        // Each column samples the bell's middle row at column j, scaled by the brush height.
        const float value = Bell(brushDepth / 2, std::min(j, brushWidth)) * brushHeight * 0.0008140008f;
        const int x = pl + (pr - pl) * j / span;
        const int y = pb - static_cast<int>(value * 56.0f / 0.3333f);
        if (j) Graphic_DrawLine(buffer, lastX, lastY, x, y, j % 2 ? colourWhite : colourDark, 0);
        Graphic_DrawLine(buffer, x, pb, x, y, colourDark, 0);
        lastX = x;
        lastY = y;
    }
    Outlines(buffer, l, t, r, b, *this);
}

void EditTerrain::DrawStatus(GraphicBuffer* buffer) const {
    char text[128];
    std::snprintf(text, sizeof text, "[Y=%.1fm] [Width=%dm] [Depth=%dm] [Height=%.1fm] [Incr=%.1fm] (%d,%d)",
                  double(cursorHeight), brushWidth * 10, brushDepth * 10, double(brushHeight), double(brushIncr),
                  cursorCell[0], cursorCell[1]);
    const int bottom = buffer->clipBottom;
    Graphic_FillRect(buffer, buffer->clipLeft, bottom - lineHeight - 4, buffer->clipRight, bottom, colourFill, 0);
    if (BitmapFont* font = TextFont()) {
        Font_SetColor(font, colourText);
        Font_DrawText(font, buffer, 2, bottom - lineHeight - 2, text);
    }
}

// An outline on the ground around cells x0..x1, z0..z1, through the view.
void EditTerrain::DrawGroundOutline(GraphicBuffer* buffer, int x0, int z0, int x1, int z1, int colour) const {
    // Walks each edge one cell at a time at the ground's height, so the outline follows the
    // terrain.
    const RenderView* view = Hud_Context().view;
    if (!view) return;
    auto point = [&](int x, int z, HudScreenPoint* out) {
        float scale = 0;
        const Vector p{x * 10.0f, Terrain_GetHeightCells(x, z) * 10.0f, z * 10.0f};
        Vector inView{};
        View_TransformPoint(&inView, view, p.x, p.y, p.z);
        // A point at view depth 1 or less counts as unseen, and the line breaks there.
        if (inView.z <= 1.0f) return false;
        *out = Hud_WorldToScreen(p, view, &scale);
        return true;
    };
    const int corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    for (int k = 0; k < 4; ++k) {
        const int ax = corners[k][0], az = corners[k][1], bx = corners[(k + 1) % 4][0], bz = corners[(k + 1) % 4][1];
        const int steps = std::max(std::abs(bx - ax), std::abs(bz - az));
        HudScreenPoint last{};
        bool haveLast = false;
        for (int s = 0; s <= steps; ++s) {
            // steps is the longer axis difference, so each cell along an edge becomes one vertex.
            const int x = steps ? ax + (bx - ax) * s / steps : ax, z = steps ? az + (bz - az) * s / steps : az;
            HudScreenPoint p{};
            const bool seen = point(x, z, &p);
            // A segment is drawn only when both of its ends were seen.
            if (seen && haveLast) Graphic_DrawLine(buffer, last.x, last.y, p.x, p.y, colour, 0);
            last = p;
            haveLast = seen;
        }
    }
}

// ---- the frame ------------------------------------------------------------------------------

bool EditTerrain::CursorRay(int mx, int my) {
    const RenderView* view = Hud_Context().view;
    // Without a view, or with a zero scale, there is no cursor on the ground.
    if (!view || view->scaleX == 0.0f || view->scaleY == 0.0f) return false;
    const Matrix cam = CameraMatrix();
    Vector d = Vec3_Normalize(View_PixelDirection(view, cam, float(mx), float(my)));
    constexpr float kReach = 4000.0f;
    float t = 1.0f;
    // A ray 4000 units long from the eye. t is the hit's fraction along it.
    if (!Terrain_RayCast(cam.posit.x, cam.posit.y, cam.posit.z, d.x * kReach, d.y * kReach, d.z * kReach, &t, nullptr))
        return false;
    cursorPoint = Vector{float(cam.posit.x + d.x * kReach * t), float(cam.posit.y + d.y * kReach * t),
                         float(cam.posit.z + d.z * kReach * t)};
    // Cells are 10 units wide, rounded to the nearest: a hit at x = 123.4 gives cell 12.
    cursorCell[0] = static_cast<int>(std::lround(cursorPoint.x * 0.1));
    cursorCell[1] = static_cast<int>(std::lround(cursorPoint.z * 0.1));
    cursorHeight = Terrain_GetHeight(cursorPoint.x, cursorPoint.z);
    return true;
}

void EditTerrain::Pan(float dt, int mx, int my, const GraphicBuffer* buffer) {
    // Pan speed falls as zoom rises: 250 / zoom units a second, about 31 at zoom 8.
    const float s = 250.0f / zoom * dt;
    const Vector ahead = Vec3_Normalize(Vector{camFront.x, 0.0f, camFront.z});
    // The right-hand direction on the ground, matching CameraMatrix's right vector.
    const Vector side{ahead.z, 0.0f, -ahead.x};
    float forward = 0, sideways = 0;
    if (buffer) {
        // Within 10 pixels of a clip edge, the mouse pushes the view that way. Keys add to this,
        // and each axis is clamped to -1..1.
        if (my <= buffer->clipTop + 10) forward += 1;
        if (my >= buffer->clipBottom - 10) forward -= 1;
        if (mx <= buffer->clipLeft + 10) sideways -= 1;
        if (mx >= buffer->clipRight - 10) sideways += 1;
    }
    if (InputSink.edit_up) forward += 1;
    if (InputSink.edit_down) forward -= 1;
    if (InputSink.edit_left) sideways -= 1;
    if (InputSink.edit_right) sideways += 1;
    forward = std::clamp(forward, -1.0f, 1.0f);
    sideways = std::clamp(sideways, -1.0f, 1.0f);
    focus.x += s * (forward * ahead.x + sideways * side.x);
    focus.z += s * (forward * ahead.z + sideways * side.z);
}

// The frame's work runs in the update, every frame (drawn or not); the draw shows its outcome.
void EditTerrain::Update(float dt) {
    if (!on) return;
    const GraphicBuffer* buffer = Hud_Context().buffer;
    const int mx = Hud_Context().cursorX, my = Hud_Context().cursorY;

    // Keys act first, then the camera, then the mouse.
    if (InputSink.edit_undo) Undo();
    if (InputSink.edit_wireframe) SetHeightMode(!heightMode);
    if (InputSink.edit_wirecolor) {
        wireByType = !wireByType;
        if (heightMode) Terrain_SetLineMode(wireByType ? 2 : 1);
    }
    if (InputSink.edit_maptype) {
        mapColour ^= 1;
        BuildWorldMap();
    }
    StepCamera(dt);
    // camFront is refreshed after StepCamera, so panning uses this frame's heading.
    camFront = CameraMatrix().front;
    Pan(dt, mx, my, buffer);

    const bool left = InputSink.edit_lmouse != 0, right = InputSink.edit_rmouse != 0;
    // press is true only on the frame a button goes down. When both buttons are held, left wins
    // for d.
    const bool press = (left && !leftWasDown) || (right && !rightWasDown);
    const int d = left ? 1 : right ? -1 : 0;
    leftWasDown = left;
    rightWasDown = right;
    // With both buttons up the stroke ends, so the next use on the ground starts a new undo
    // stroke.
    if (!left && !right) EndStroke();

    bool consumed = false;
    if (buffer && mapBlock) {
        const int w = buffer->clipRight - buffer->clipLeft, h = buffer->clipBottom - buffer->clipTop;
        const int mapL = w - 144, mapT = h - 144;
        // A cursor over the map never reaches the panel or the ground. A press there moves the
        // focus to the point under the pixel's centre.
        if (mx >= mapL && mx < mapL + kEditMapSide && my >= mapT && my < mapT + kEditMapSide) {
            consumed = true;
            if (press) {
                const float fx = (mx - mapL + 0.5f) / kEditMapSide, fz = (my - mapT + 0.5f) / kEditMapSide;
                const float x = mapRect[0] + fx * (mapRect[2] - mapRect[0]);
                const float z = mapRect[3] - fz * (mapRect[3] - mapRect[1]);
                focus = Vector{x, Terrain_GetHeight(x, z), z};
            }
        }
    }
    overParameter = -1;
    for (int k = 0; k < panelCount && !consumed; ++k) {
        if (!Inside(panel[k].rect, mx, my)) continue;
        consumed = true;
        // In height mode, parameter buttons are not selected. Holding either button over one steps
        // it up (left) or down (right), with auto-repeat.
        if (heightMode && IsParameter(panel[k].tool)) {
            overParameter = panel[k].tool;
            RepeatParameter(overParameter, d, d != 0, Plat_Milliseconds());
        } else if (left && press) {
            panelSelected = k;
            toolCode = panel[k].tool;
        }
    }
    // Off every parameter button, the repeat state is reset.
    if (overParameter < 0) RepeatParameter(-1, 0, false, 0);

    // The ground ray is cast only when neither the map nor the panel took the cursor.
    cursorValid = !consumed && CursorRay(mx, my);
    if (!cursorValid) return;
    const int cx = cursorCell[0], cz = cursorCell[1];
    if (heightMode && InputSink.edit_copy) Copy(cx, cz);
    if (heightMode && InputSink.edit_paste) Paste(cx, cz);
    // A tool acts only while a mouse button is down.
    if (d) ApplyTool(cx, cz, d, press);
}

void EditTerrain::Draw() {
    GraphicBuffer* buffer = Hud_Context().buffer;
    if (!on || !buffer) return;
    const int mx = Hud_Context().cursorX, my = Hud_Context().cursorY;
    if (cursorValid) {
        const int cx = cursorCell[0], cz = cursorCell[1];
        if (heightMode) {
            int x0, z0, x1, z1;
            BrushRect(cx, cz, &x0, &z0, &x1, &z1);
            DrawGroundOutline(buffer, x0, z0, x1, z1, colourWhite);
            DrawStatus(buffer);
        } else {
            // Tile mode outlines the 2 x 2 tile. Clearing bit 0 gives the tile's first cell, so
            // cell 13 is outlined from 12 to 14.
            const int tx = cx & ~1, tz = cz & ~1;
            DrawGroundOutline(buffer, tx, tz, tx + 2, tz + 2, colourWhite);
        }
    }
    DrawPanel(buffer);
    DrawWorldMap(buffer);
    if (overParameter >= 0) DrawPopup(buffer, overParameter, mx, my);
    // The pointer is the selected tool's sprite, or the arrow when the tool has none.
    const int sprite = panel[panelSelected].spriteIndex ? panel[panelSelected].spriteIndex : arrowSprite;
    if (sprite > 0) Sprite_Draw(buffer, sprite, mx, my, 1);
}

// ---- start-up and tests ---------------------------------------------------------------------

void EditTerrain_InstallSeam() {
    CameraViewSource& camera = Camera_EditorSource();
    // As a camera source the editor is always available and is active while it is on. Entering
    // focuses on the given object, if there is one.
    camera.available = [] { return true; };
    camera.active = EditTerrain_IsOn;
    camera.enter = [](GameObject* object) {
        if (object) EditTerrain_SetFocus(object->GetPosition());
        EditTerrain_Enter();
    };
    camera.leave = EditTerrain_Leave;
    camera.cameraMatrix = EditTerrain_GetCameraMatrix;
    camera.zoom = EditTerrain_GetViewParam;
    // The display base's maker only creates the instance, which also places it in the editor
    // layer.
    Hud_SetTerrainEditorMaker([] { EditTerrain_Instance(); });
}

void EditTerrain_Reset() {
    if (!g_editor) return;
    EditTerrain& e = *g_editor;
    // End frees the map block, so the next Init makes it again. The settings below go back to
    // their start values.
    e.End();
    e.on = false;
    e.changed = false;
    e.heightMode = false;
    e.wireByType = false;
    e.focus = Vector{};
    e.zoom = 8.0f;
    e.pitch = e.pitchTarget = 0.5235988f;
    e.yaw = e.yawTarget = 0.0f;
    e.leftWasDown = e.rightWasDown = 0;
    e.pickedTile = kEditNothingPicked;
    e.pickedHeight = 999;
    e.brushWidth = e.brushDepth = 0;
    e.brushHeight = 0.0f;
    e.brushIncr = 0.1f;
    e.bellWidth = 1.0f;
    e.mapColour = 1;
    e.tileRing.Clear();
    e.heightRing.Clear();
    e.clipWidth = e.clipDepth = -1;
    e.repeatState = 0;
    e.repeatTool = -1;
    e.EndStroke();
    e.SetHeightMode(false);
    // The display base's reset empties the layers: the editor goes back into its own.
    if (HudElement_CountInDraw(&e, kViewKindEditor) == 0) e.SetLayer(kViewKindEditor, 0);
}
GV_STATE_RESET(State, EditTerrain_Reset);
