/*
 * Draws a flat top-down map of the mission world and lets the user edit it: plan test routes, draw
 * and reshape labelled paths, give one unit a command, and move, place or remove objects. Each
 * frame, Draw copies the input sinks into `in` and updates pan and zoom. It then paints the chosen
 * map layers, runs the current edit mode, draws each shown object and finally the numbered menus.
 * The menus' digit keys switch the mode, the layers, the pause flag, resources, new objects and
 * the build team. A mode is only requested by the menus and is applied at the start of the next
 * RunEditMode, which resets the state the old and new modes hold. One static editor is made by
 * MissionEditor_Make and reached through g_editor, and Leave and Reset drop its per-mission state.
 */
#include "tools/missioneditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Objkr/entity.h"
#include "Schedule/aiteam.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/schedglue.h"
#include "Schedule/stratmap.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"
#include "ai/unitprocess.h"
#include "ai/unittask.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "core/playerdef.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/hudbasic.h"
#include "interface/commandmenu.h"
#include "interface/hudcolors.h"
#include "platform/clock.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/view.h"
#include "tools/editors.h"
#include "tools/missioneditor_dialogs.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "platform/statereset.h"

namespace {

// Pan speed in screen pixels per second at full steer. UpdateView divides it by scale, so at scale
// 2 a full steer moves the centre 25.6 world units a second.
constexpr float kPanRate = 51.2f;
// Two clicks on the same object within this many seconds open its settings (see
// OpenSettingsOnDoubleClick).
constexpr float kDoubleClickSeconds = 0.5f;
// A path point counts as under the cursor when it lies within this many pixels on both axes, which
// is a 7 by 7 pixel square.
constexpr int kNearPixels = 3;
// Pixels left between text lines. Text returns a line's bottom plus this.
constexpr int kLineGap = 2;

// Indexed by the mode values 0 to 3. DrawMenus lists them under digits 1 to 4 and clamps mode into
// 0..3 for the short form.
const char* const kModeNames[] = {"Find Path", "Edit Path", "Edit Task", "Edit Objects"};
// Bit i of layers is the layer named at index i, and digit i+1 on the draw page toggles it.
const char* const kLayerNames[] = {"Slabs", "Goals", "Priorities", "Paths", "Surface", "Height", "Cell Type"};

// The page headers: text, x, and the page each one stands for. Digit 3 opens the pause switch
// and digit 4 the resources, each under its own header.
struct Header {
    const char* text;
    int x;
    // Compared with the open page to highlight its header and to take that header's x as the
    // column the page's lines start in.
    int page;
};
const Header kHeaders[] = {{"[1] Edit Mode", 10, kPageEditMode},  {"[2] Draw Mode", 90, kPageDrawMode},
                           {"[3] Edit Mode", 170, kPagePause},    {"[4] Commands", 250, kPageResources},
                           {"[5] New Object", 330, kPageNewObject}, {"[6] Build Team", 410, kPageBuildTeam}};
// All headers share this row; the open page's lines start below the tallest of them.
constexpr int kHeaderY = 20;
// The page a digit opens while no page is open (0: none).
const int kDigitPage[10] = {0, kPageEditMode, kPageDrawMode, kPagePause, kPageResources, kPageNewObject,
                            kPageBuildTeam, 0, 0, 0};

float TerrainHeight(float x, float z) { return Terrain_GetHeight(x, z); }
bool NetworkGame() { return Net_IsNetworkGame(); }

// A new object of the class at the matrix on the team, handed to the mission.
GameObject* BuildObject(GameObjectClass* cls, const Matrix& matrix, int32_t team) {
    GameObject* made = GameObjectClass::Build(cls, matrix, team, false, 0, nullptr);
    // A failed build returns null without the object being added to the mission or registered on
    // the network.
    if (!made) return made;
    if (AiMission* mission = AiMission::GetCurrent()) mission->AddObject(made);
    // In a network game a placed object is this machine's under the next id of its own.
    if (NetworkGame()) NetObject_RegisterAsLocal(made);
    return made;
}

// Set by MissionEditor_Make to the one static editor. It is null until then, which
// MissionEditor_IsOn, Leave and Reset test.
MissionEditor* g_editor = nullptr;
// Filled in Start and indexed by the top four bits of a cell's material word.
int g_surfaceColours[16] = {};
// Filled in Start and indexed by the low byte of a height cell.
int g_heightRamp[256] = {};

// Turns a stored handle into an object. Handle 0 stands for none and gives null without a lookup;
// callers clear their handle when this returns null.
GameObject* Live(uint32_t handle) { return handle ? GameObject::FromHandle(handle) : nullptr; }

// True only when the pointer is one of the paths in the AiPaths list. The editor checks this
// before deleting or drawing a path it holds a pointer to, so a pointer no longer listed is never
// deleted here.
bool PathListed(const AiPath* path) {
    if (!path) return false;
    const std::vector<AiPath*>& list = AiPaths();
    return std::find(list.begin(), list.end(), path) != list.end();
}

int Background() { return HudColors.black; }
int TextColour() { return HudColors.green; }
int Highlight() { return HudColors.yellow; }

// The palette colour a team is shown in on the menus.
int TeamColour(int32_t team) {
    // Teams 1 and 2 get their own colours, team 0 grey, and any other number cyan.
    switch (team) {
        case 1: return HudColors.green;
        case 2: return HudColors.red;
        case 0: return HudColors.grey6;
        default: return HudColors.cyan;
    }
}

// Objects without an entity, dead ones, and those the combat HUD hides are neither drawn nor
// pickable.
bool ShownOnMap(GameObject* object) {
    if (!object || !object->entity) return false;
    if (object->entity->flags & kEntityDead) return false;
    return !CombatHud_IsHidden(object);
}

// Callback for Terrain_DrawSlabMap, with the editor as context. The top edge comes from z1 because
// screen y grows downward. Right and bottom are pulled in one pixel so neighbouring rects don't
// overlap, but never past left or top, so a rect smaller than a pixel still fills one.
void FillWorldRect(void* context, float x0, float z0, float x1, float z1, int colour) {
    auto* editor = static_cast<MissionEditor*>(context);
    int l = 0, t = 0, r = 0, b = 0;
    editor->WorldToScreen(x0, z1, &l, &t);
    editor->WorldToScreen(x1, z0, &r, &b);
    Graphic_FillRect(editor->buffer, l, t, std::max(l, r - 1), std::max(t, b - 1), colour, 0);
}

}  // namespace

// Copies this frame's input sinks into an EditInput. Each button becomes a bool, with any nonzero
// sink counting as pressed.
EditInput MissionEditor_ReadSinks() {
    EditInput in;
    in.cursorX = Hud_Context().cursorX;
    in.cursorY = Hud_Context().cursorY;
    in.click = InputSink.cmd_lclick != 0;
    in.secondClick = InputSink.cmd_rclick != 0;
    in.held = InputSink.cmd_lhold != 0;
    in.del = InputSink.cmd_delete != 0;
    in.fast = InputSink.edit_shift != 0;
    for (int i = 0; i < 10; ++i) in.digit[i] = InputSink.mode_select[i] != 0;
    in.tab = InputSink.menu_back != 0;
    in.zoomIn = InputSink.zoom_factor_plus != 0;
    in.zoomOut = InputSink.zoom_factor_minus != 0;
    in.zoomReset = InputSink.zoom_factor_reset != 0;
    // The craft's axes, and their keys, which the input map keeps in sinks of their own.
    in.steer = std::clamp(float(InputSink.steer) / 65536.0f + float(InputSink.steer_right) - float(InputSink.steer_left),
                          -1.0f, 1.0f);
    // As with steer, the analog sink is divided by 65536 and the two keys add +1 and -1, then the
    // sum is clamped. For example, 49152 with the up key held gives 0.75 + 1 = 1.75, clamped to 1.
    in.pitch = std::clamp(float(InputSink.pitch) / 65536.0f + float(InputSink.pitch_up) - float(InputSink.pitch_down),
                          -1.0f, 1.0f);
    return in;
}

// ---- element ------------------------------------------------------------------------------

MissionEditor::MissionEditor() { PlaceLayers(); }

// Clears the debug-text projection only if it still points at this editor, and deletes the planned
// route only while it is listed.
MissionEditor::~MissionEditor() {
    if (DebugText_Projection() == this) DebugText_SetProjection(nullptr);
    if (PathListed(planned)) delete planned;
}

// Puts the editor on layer 9. MissionEditor_Reset removes it from that layer before calling this
// again.
void MissionEditor::PlaceLayers() { AddToLayer(9, 0); }

// Draw hands this crosshair sprite to the HUD each frame.
void MissionEditor::LoadCursor() { cursorSprite = Sprite_Find("c_cross"); }

// Resets the view and every edit state for the current terrain bounds, and builds the palette
// lookups the layers draw with.
void MissionEditor::Start() {
    const float bounds[4] = {TerrainBounds.minXm, TerrainBounds.minZm, TerrainBounds.maxXm, TerrainBounds.maxZm};
    worldMin[0] = bounds[0];
    worldMin[1] = bounds[1];
    // Width and depth are kept at least one unit, so the fit scale in UpdateView, which divides by
    // them, stays finite.
    worldMax[0] = std::max(bounds[2], bounds[0] + 1.0f);
    worldMax[1] = std::max(bounds[3], bounds[1] + 1.0f);
    centreX = (worldMin[0] + worldMax[0]) * 0.5f;
    centreZ = (worldMin[1] + worldMax[1]) * 0.5f;
    worldWidth = worldMax[0] - worldMin[0];
    worldDepth = worldMax[1] - worldMin[1];
    // The first frame raises this to the scale at which the whole world fits.
    scale = 0.0f;
    layers = kLayerSlabs;
    page = kPageNone;
    mode = kModeFindPath;
    requestedMode = -1;
    category = -1;
    // kPointUnset marks a point not yet placed. FindPath compares pointA[0] against it to tell
    // whether the next click is A or B.
    pointA[0] = pointA[1] = pointB[0] = pointB[1] = kPointUnset;
    if (PathListed(planned)) delete planned;
    planned = nullptr;
    edited = nullptr;
    selectedPoint = -1;
    pathCounter = 0;
    ClearTask();
    subject = 0;
    selected = 0;
    // The shared colours, then four of the editor's own.
    const int shared[9] = {HudColors.black, HudColors.grey3, HudColors.grey6, HudColors.white, HudColors.blue,
                           HudColors.green, HudColors.yellow, HudColors.red, HudColors.cyan};
    // colours serves the slab map and the cell-type layer as their palette, and GoalColour uses
    // entries 9 to 12 as goal fills.
    for (int i = 0; i < 9; ++i) colours[i] = shared[i];
    colours[9] = Palette_FindNearest(0.8f, 0.4f, 0.4f);
    colours[10] = Palette_FindNearest(0.4f, 0.8f, 0.4f);
    colours[11] = Palette_FindNearest(0.7f, 0.7f, 0.4f);
    colours[12] = Palette_FindNearest(0.8f, 0.8f, 0.6f);
    // Only the low five bits set the green, so the ramp runs from 0.25 at i = 0 to 0.25 + 31 ×
    // 0.0241935 = 1.0 at i = 31, and repeats every 32 height values.
    for (int i = 0; i < 256; ++i) g_heightRamp[i] = Palette_FindNearest(0.0f, 0.25f + float(i & 31) * 0.024193548f, 0.0f);
    // Sixteen surface materials from dark earth to light sand.
    for (int i = 0; i < 16; ++i)
        g_surfaceColours[i] = Palette_FindNearest(0.25f + 0.045f * float(i), 0.2f + 0.04f * float(i), 0.15f + 0.03f * float(i));
}

// scale is pixels per world unit, and world z grows up the screen, so z is subtracted from the
// centre row. For example, with centreX 500, scale 0.5 and screenCentreX 320, x = 600 lands at
// pixel 370. The cast truncates toward zero.
void MissionEditor::WorldToScreen(float x, float z, int* sx, int* sy) const {
    *sx = static_cast<int>((x - centreX) * scale + float(screenCentreX));
    *sy = static_cast<int>(float(screenCentreY) - (z - centreZ) * scale);
}

// Inverse of WorldToScreen. It divides by scale, so it needs UpdateView to have run at least once
// after Start has set scale to 0.
void MissionEditor::ScreenToWorld(int sx, int sy, float* x, float* z) const {
    *x = float(sx - screenCentreX) / scale + centreX;
    *z = float(screenCentreY - sy) / scale + centreZ;
}

// Returns true for every point: each ground point has a place on the flat map, whether on screen
// or not.
bool MissionEditor::GroundToScreen(float x, float z, int* sx, int* sy) const {
    WorldToScreen(x, z, sx, sy);
    return true;
}

// fit is the smaller of the two axis ratios, the scale at which the whole world fits the buffer.
// For example, a 640x480 buffer on a 2048x1024 world gives min(0.3125, 0.46875) = 0.3125. Zoom in
// and zoom out change scale by half of itself per second, and reset jumps straight to fit.
void MissionEditor::UpdateView(float frameTime) {
    const int width = Graphic_ClipWidth(buffer), height = Graphic_ClipHeight(buffer);
    float fit = float(width) / worldWidth;
    if (float(height) / worldDepth < fit) fit = float(height) / worldDepth;
    if (in.zoomReset)
        scale = fit;
    else if (in.zoomIn)
        scale *= 1.0f + 0.5f * frameTime;
    else if (in.zoomOut)
        scale -= 0.5f * frameTime * scale;
    // The scale is held between fit and kMaxScale, with fit applied last, so it never drops below
    // the whole-world view.
    scale = std::min(scale, kMaxScale);
    scale = std::max(scale, fit);
    // Panning moves more world units per second when zoomed out, and the centre stays inside the
    // world bounds on both axes.
    centreX = std::clamp(centreX + frameTime * in.steer / scale * kPanRate, worldMin[0], worldMax[0]);
    centreZ = std::clamp(centreZ + frameTime * in.pitch / scale * kPanRate, worldMin[1], worldMax[1]);
    // The screen centre is recomputed each frame, so a resized buffer is recentred.
    screenCentreX = width / 2;
    screenCentreY = height / 2;
}

// Order matters here. Input and view are updated before anything is drawn, so every mapping uses
// this frame's scale. The edit mode runs before the menus, so a mode chosen in a menu takes effect
// next frame.
void MissionEditor::Draw() {
    buffer = Hud_Context().buffer;
    // With no buffer, nothing is read or drawn this frame, input included.
    if (!buffer) return;
    // Makes this editor the debug-text projection. The destructor and Leave undo this only if it
    // still points here.
    DebugText_SetProjection(this);
    in = MissionEditor_ReadSinks();
    UpdateView(Clock_GetFrameTime());
    Graphic_Clear(buffer, Background());
    DrawLayers();
    RunEditMode();
    // Objects are drawn over the edit mode's marks and under the menus.
    for (GameObject* object : GameObject_List())
        if (ShownOnMap(object)) DrawObject(object, Background(), false);
    DrawMenus();
    // The bottom line shows the cursor's world x and z next to the user object's.
    if (GameObject* user = GameObject_GetUser()) {
        float x = 0, z = 0;
        ScreenToWorld(in.cursorX, in.cursorY, &x, &z);
        const Vector at = user->GetPosition();
        char line[96];
        std::snprintf(line, sizeof line, "pos: cursor (%.2f %.2f) user(%.2f %.2f)", double(x), double(z), double(at.x),
                      double(at.z));
        Text(15, Graphic_ClipHeight(buffer) - 15, line, TextColour());
    }
    Hud_Context().cursorSprite = cursorSprite;
}

// Returns the y for the next line, so calls chain as y = Text(x, y, ...).
int MissionEditor::Text(int x, int y, const char* text, int colour) {
    int right = 0, bottom = 0;
    Hud_DrawTextLine(buffer, x, y, &right, &bottom, text, Hud_Context().textFont, colour, -1);
    return bottom + kLineGap;
}

// ---- layers -------------------------------------------------------------------------------

void MissionEditor::DrawLayers() {
    // The slab map and the three cell layers exclude one another: only the first set bit, in this
    // order, is painted, even though the draw page can switch several on. Goals, priorities and
    // paths then draw on top.
    if (layers & kLayerSlabs) {
        const float rect[4] = {worldMin[0], worldMin[1], worldMax[0], worldMax[1]};
        Terrain_DrawSlabMap(rect, colours, FillWorldRect, this);
    } else if (layers & kLayerSurface) {
        DrawCellLayer(kLayerSurface);
    } else if (layers & kLayerHeight) {
        DrawCellLayer(kLayerHeight);
    } else if (layers & kLayerCellType) {
        DrawCellLayer(kLayerCellType);
    }
    if (layers & kLayerGoals) DrawPlannerMap(true);
    if (layers & kLayerPriorities) DrawPlannerMap(false);
    if (layers & kLayerPaths)
        for (const AiPath* path : AiPaths()) DrawPath(path, HudColors.white);
}

// Maps the screen corners back to the world, clamps them to the world, and turns them into cell
// index ranges clamped to the terrain bounds, so only visible cells are filled. For example, with
// size 10 and visible x from 95 to 240, columns 9 to 24 are drawn.
void MissionEditor::DrawCellLayer(int which) {
    const int width = Graphic_ClipWidth(buffer), height = Graphic_ClipHeight(buffer);
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    ScreenToWorld(0, height, &x0, &z0);
    ScreenToWorld(width, 0, &x1, &z1);
    x0 = std::max(x0, worldMin[0]);
    z0 = std::max(z0, worldMin[1]);
    x1 = std::min(x1, worldMax[0]);
    z1 = std::min(z1, worldMax[1]);
    if (x1 < x0 || z1 < z0) return;
    // A cell size of zero or less falls back to 10 units, so the divisions below stay finite.
    const float size = TerrainCellSize > 0.0f ? TerrainCellSize : 10.0f;
    const int ci0 = std::max(TerrainBounds.minX, int(std::floor(x0 / size)));
    const int ci1 = std::min(TerrainBounds.maxX - 1, int(std::floor(x1 / size)));
    const int ck0 = std::max(TerrainBounds.minZ, int(std::floor(z0 / size)));
    const int ck1 = std::min(TerrainBounds.maxZ - 1, int(std::floor(z1 / size)));
    for (int k = ck0; k <= ck1; ++k) {
        int top = 0, bottom = 0, ignore = 0;
        // A row's top and bottom edges are found once per row; the x passed here is ignored.
        WorldToScreen(0.0f, float(k + 1) * size, &ignore, &top);
        WorldToScreen(0.0f, float(k) * size, &ignore, &bottom);
        for (int i = ci0; i <= ci1; ++i) {
            int colour = 0;
            // Surface uses a material word's top four bits, one of 16 colours. Height uses the
            // cell's low byte. Cell type uses the path-grid class, clamped into the slab colours.
            if (which == kLayerSurface)
                colour = g_surfaceColours[*Terrain_GetMaterialWord(i, k) >> 12];
            else if (which == kLayerHeight)
                colour = g_heightRamp[*Terrain_GetCell(i, k) & 0xFF];
            else
                colour = colours[std::clamp(PathGrid_CellClass(PathGrid_GetCell(i, k)), 0, kSlabColours - 1)];
            int left = 0, right = 0;
            WorldToScreen(float(i) * size, 0.0f, &left, &ignore);
            WorldToScreen(float(i + 1) * size, 0.0f, &right, &ignore);
            Graphic_FillRect(buffer, left, top, std::max(left, right - 1), std::max(top, bottom - 1), colour, 0);
        }
    }
}

namespace {
// The first computer-led team that has a goal map.
AI_Team* PlannerTeam() {
    // Teams 1 to 7 are tried in order, and a team counts only if it has a grid with cells.
    for (int team = 1; team < 8; ++team)
        if (AI_Team* t = AI_TeamOf(team); t && t->grid && !t->grid->cells.empty()) return t;
    return nullptr;
}
}  // namespace

// Kinds 1 and 6 share a fill, as do kinds 2 and 3. Any other kind gives -1, which DrawPlannerMap
// takes as "don't draw".
int MissionEditor::GoalColour(int kind) const {
    switch (kind) {
        case 1: case 6: return colours[9];
        case 2: case 3: return colours[10];
        case 4: return colours[11];
        case 5: return colours[12];
        default: return -1;
    }
}

// The planner's map of its strategic cells: goal kinds filled, or priorities written.
void MissionEditor::DrawPlannerMap(bool goals) {
    AI_Team* team = PlannerTeam();
    // With no such team, a note is printed at the top left and nothing else is drawn.
    if (!team) {
        DebugText_SetCursor(20, 20);
        DebugText_Print(goals ? "No Goals" : "No Priorities", TextColour(), -1);
        return;
    }
    const TeamGrid& grid = *team->grid;
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c) {
            // Empty slots in the grid are skipped.
            const MapCell* cell = grid.cells[grid.Index(r, c)];
            if (!cell) continue;
            const int colour = goals ? GoalColour(cell->kind) : 0;
            // The goals view skips kinds without a colour. The priorities view skips any cell
            // whose priority is below -99999.
            if (colour < 0 || (!goals && cell->priority < -99999.0f)) continue;
            int l = 0, t = 0, rr = 0, b = 0;
            // Each strategic cell spans 8 strategic units. Its top-left corner uses row r+1
            // because z grows up the screen.
            WorldToScreen(ScheduleGlue_FromStrategicX(c * 8), ScheduleGlue_FromStrategicZ((r + 1) * 8), &l, &t);
            WorldToScreen(ScheduleGlue_FromStrategicX((c + 1) * 8), ScheduleGlue_FromStrategicZ(r * 8), &rr, &b);
            if (goals) Graphic_FillRect(buffer, l, t, rr, b, colour, 0);
            Graphic_DrawRect(buffer, l, t, rr, b, HudColors.white, 0);
            if (goals) continue;
            char line[24];
            // The priority is truncated to a whole number for display.
            std::snprintf(line, sizeof line, " %ld", static_cast<long>(cell->priority));
            Text(l + 1, t + 1, line, HudColors.white);
        }
}

// Joins each point to the previous one and marks each point with a 7-pixel box. An empty path
// draws nothing, and a one-point path draws only its box.
void MissionEditor::DrawPath(const AiPath* path, int colour) {
    if (!path) return;
    int px = 0, py = 0;
    for (size_t i = 0; i < path->points.size(); ++i) {
        int x = 0, y = 0;
        WorldToScreen(path->points[i].x, path->points[i].z, &x, &y);
        if (i > 0) Graphic_DrawLine(buffer, px, py, x, y, colour, 0);
        Graphic_DrawRect(buffer, x - 3, y - 3, x + 3, y + 3, colour, 0);
        px = x;
        py = y;
    }
}

// Only labelled paths are drawn here; these are also the only ones NamedPathNear can pick.
void MissionEditor::DrawNamedPaths(int colour) {
    for (const AiPath* path : AiPaths())
        if (path->HasLabel()) DrawPath(path, colour);
}

// ---- objects ------------------------------------------------------------------------------

namespace {
struct Box {
    int left, top, right, bottom;
};
// The box spans the object's radius around its x and z, but never less than 1/scale, one pixel
// each way, so tiny objects stay clickable. For example, at scale 0.25 the half-size is at least 4
// world units.
Box ObjectBox(const MissionEditor& editor, GameObject* object) {
    const Vector p = object->GetPosition();
    const float c = std::max(object->radius, 1.0f / editor.scale);
    Box box{};
    editor.WorldToScreen(p.x - c, p.z + c, &box.left, &box.top);
    editor.WorldToScreen(p.x + c, p.z - c, &box.right, &box.bottom);
    return box;
}
}  // namespace

// Draws a one-pixel border in the given colour, filled with the team colour the combat HUD shows.
// With label set, the object's name is written to the right.
void MissionEditor::DrawObject(GameObject* object, int colour, bool label) {
    if (!object) return;
    const Box box = ObjectBox(*this, object);
    Graphic_FillRect(buffer, box.left - 1, box.top - 1, box.right + 1, box.bottom + 1, colour, 0);
    Graphic_FillRect(buffer, box.left, box.top, box.right, box.bottom, CombatHud_ShownTeam(object), 0);
    if (label) Text(box.right + 5, box.top, MissionEditor_ObjectLabel(object).c_str(), HudColors.white);
}

// Among shown objects whose box contains the point, returns the one whose box centre is nearest,
// or null when nothing is hit. Coordinates are doubled so the centre stays a whole number; for
// example, a box from 10 to 13 has doubled centre 23. Ties keep the earlier object in the list.
GameObject* MissionEditor::PickObject(int sx, int sy) const {
    GameObject* best = nullptr;
    long bestDistance = 0;
    for (GameObject* object : GameObject_List()) {
        if (!ShownOnMap(object)) continue;
        const Box box = ObjectBox(*this, object);
        if (sx < box.left || sx > box.right || sy < box.top || sy > box.bottom) continue;
        const long dx = 2L * sx - (box.left + box.right), dy = 2L * sy - (box.top + box.bottom);
        const long distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = object;
            bestDistance = distance;
        }
    }
    return best;
}

// Uses the object's label if it is non-empty. Otherwise it builds a line from its class name,
// which stays empty when the object has no class.
std::string MissionEditor_ObjectLabel(GameObject* object) {
    if (!object) return "NULL";
    if (object->label && object->label[0]) return object->label;
    char name[kClassNameSize + 1] = {};
    if (object->objClass) object->objClass->GetDefName(name);
    return std::string("label(NULL) odf(") + name + ")";
}

// Prints lines through the debug text from its current cursor. The craft lines are printed only
// for crafts, and the network lines only in a network game.
void MissionEditor_ObjectDebugText(GameObject* object) {
    const int colour = HudColors.white;
    char line[kDebugLineMax + 1];
    if (!object) {
        DebugText_Print("Empty", colour, -1);
        return;
    }
    char name[kClassNameSize + 1] = {};
    if (object->objClass) object->objClass->GetDefName(name);
    std::snprintf(line, sizeof line, "id(%s) seqno(%d)", name, int(object->seqNo));
    DebugText_Print(line, colour, -1);
    std::snprintf(line, sizeof line, "time(%f)", double(Clock_GetTime()));
    DebugText_Print(line, colour, -1);
    std::snprintf(line, sizeof line, "team(%d) perceivedTeam(%d)", int(object->team), int(object->perceivedTeam));
    DebugText_Print(line, colour, -1);
    std::snprintf(line, sizeof line, "obj->flags(0x%x) curHealth(%d)", object->entity ? unsigned(object->entity->flags) : 0u,
                  int(object->curHealth));
    DebugText_Print(line, colour, -1);
    if (auto* craft = dynamic_cast<Craft*>(object)) {
        std::snprintf(line, sizeof line, "vhcl flags(0x%x) timer(%f)", unsigned(craft->hitWord), double(craft->deathTimer));
        DebugText_Print(line, colour, -1);
        const CraftControls& c = craft->controls;
        // Boost is widened to float so all five values share one format loop.
        const float values[5] = {c.throttle, c.steering, c.strafe, c.pitch, float(c.boost)};
        const char* const names[5] = {"braccel: %f", "steer: %f", "strafe: %f", "pitch: %f", "turbo: %f"};
        for (int i = 0; i < 5; ++i) {
            std::snprintf(line, sizeof line, names[i], double(values[i]));
            DebugText_Print(line, colour, -1);
        }
    }
    if (NetworkGame()) {
        std::snprintf(line, sizeof line, "received(%f) sent(%f)", double(object->firstSeenTime), double(object->lastSendTime));
        DebugText_Print(line, colour, -1);
        // R for a remote object, U for the user's own, and L for any other local one.
        const char typ = object->IsRemote() ? 'R' : (object == GameObject_GetUser() ? 'U' : 'L');
        std::snprintf(line, sizeof line, "%s usr(%d) typ(%c)", name, int(object->GetPlayerId()), typ);
        DebugText_Print(line, colour, -1);
        std::snprintf(line, sizeof line, "pid(%lu) id(%lu)", static_cast<unsigned long>(object->GetPlayerId()),
                      static_cast<unsigned long>(object->GetNetId()));
        DebugText_Print(line, colour, -1);
    }
}

// ---- edit modes ---------------------------------------------------------------------------

void MissionEditor::ClearTask() {
    // targetPos[1] of -1 means no target position; EditTask and its display test it against -1
    // exactly.
    command = 0;
    targetObject = 0;
    targetPath = nullptr;
    targetPos[0] = targetPos[2] = 0.0f;
    targetPos[1] = -1.0f;
}

// Clears every pointer the editor holds to the path, so none outlive its deletion. The path itself
// is not freed here.
void MissionEditor::ForgetPath(const AiPath* path) {
    if (!path) return;
    if (edited == path) {
        edited = nullptr;
        selectedPoint = -1;
    }
    if (targetPath == path) targetPath = nullptr;
    if (planned == path) planned = nullptr;
}

// A requested mode is applied here, before any mode runs. Leaving FindPath frees its route, and
// leaving EditPath drops the edited path. Entering EditTask, EditObjects or FindPath clears that
// mode's selection even when it is already the current mode.
void MissionEditor::RunEditMode() {
    if (requestedMode >= 0) {
        if (mode == kModeFindPath && requestedMode != kModeFindPath) {
            if (PathListed(planned)) delete planned;
            planned = nullptr;
        }
        if (mode == kModeEditPath && requestedMode != kModeEditPath) {
            edited = nullptr;
            selectedPoint = -1;
        }
        if (requestedMode == kModeEditTask) {
            subject = 0;
            ClearTask();
        }
        if (requestedMode == kModeEditObjects) selected = 0;
        if (requestedMode == kModeFindPath) {
            pointA[0] = pointA[1] = pointB[0] = pointB[1] = kPointUnset;
            if (PathListed(planned)) delete planned;
            planned = nullptr;
        }
        mode = requestedMode;
        requestedMode = -1;
    }
    switch (mode) {
        case kModeFindPath: FindPath(); break;
        case kModeEditPath: EditPath(); break;
        case kModeEditTask: EditTask(); break;
        case kModeEditObjects: EditObjects(); break;
        default: break;
    }
}

// The first click sets point A. The second sets B and plans a route between them, timed in
// milliseconds. Both points are then unset, so the next click starts over.
void MissionEditor::FindPath() {
    if (in.click) {
        float x = 0, z = 0;
        ScreenToWorld(in.cursorX, in.cursorY, &x, &z);
        if (pointA[0] >= kPointUnset) {
            pointA[0] = x;
            pointA[1] = z;
        } else {
            pointB[0] = x;
            pointB[1] = z;
            if (PathListed(planned)) delete planned;
            planned = nullptr;
            const uint32_t start = Plat_Milliseconds();
            // Plans for buildTeam, or for team 1 while buildTeam is the default (-1).
            const PlannedRoute route = AiPath_Plan(pointA[0], pointA[1], pointB[0], pointB[1], 0, buildTeam < 0 ? 1 : buildTeam);
            planMilliseconds = static_cast<int32_t>(Plat_Milliseconds() - start);
            // The route is copied into an unlabelled path that the editor holds in planned and
            // draws until it is replaced.
            planned = new AiPath(nullptr, 0);
            planned->points = route.points;
            planned->pathType = route.kind;
            pointA[0] = pointA[1] = pointB[0] = pointB[1] = kPointUnset;
        }
    }
    // Point A is marked while it waits for B.
    if (pointA[0] < kPointUnset) {
        int x = 0, y = 0;
        WorldToScreen(pointA[0], pointA[1], &x, &y);
        Graphic_DrawRect(buffer, x - 3, y - 3, x + 3, y + 3, Highlight(), 0);
    }
    if (PathListed(planned) && !planned->points.empty()) {
        DrawPath(planned, Highlight());
        int x = 0, y = 0;
        WorldToScreen(planned->points.back().x, planned->points.back().z, &x, &y);
        char line[32];
        std::snprintf(line, sizeof line, "time: %d", int(planMilliseconds));
        Text(x, y, line, Highlight());
    }
}

// Returns the first labelled path with a point within kNearPixels of the screen point, trying
// paths and points in list order. If point is given, it receives that point's index.
AiPath* MissionEditor::NamedPathNear(int sx, int sy, int* point) const {
    for (AiPath* path : AiPaths()) {
        if (!path->HasLabel()) continue;
        for (size_t i = 0; i < path->points.size(); ++i) {
            int x = 0, y = 0;
            WorldToScreen(path->points[i].x, path->points[i].z, &x, &y);
            if (std::abs(x - sx) <= kNearPixels && std::abs(y - sy) <= kNearPixels) {
                if (point) *point = static_cast<int>(i);
                return path;
            }
        }
    }
    return nullptr;
}

// When the edited path has one point or fewer, the whole path is deleted, after ForgetPath has
// cleared the editor's pointers to it. Otherwise the last point is dropped and becomes the
// selection, whichever point was selected before.
void MissionEditor::DeleteEditedPoint() {
    if (!PathListed(edited)) return;
    if (edited->PointCount() <= 1) {
        AiPath* gone = edited;
        ForgetPath(gone);
        AiPath_DeleteHeld(gone);
        return;
    }
    edited->points.pop_back();
    selectedPoint = edited->PointCount() - 1;
}

// A click in the panel opens the edited path's options. While a path is being edited, a click on
// one of its points selects it, and a click elsewhere appends a point. With no path being edited,
// a click takes a labelled path near the cursor or starts a new one.
void MissionEditor::EditPath() {
    // A path deleted elsewhere is dropped before use.
    if (edited && !PathListed(edited)) ForgetPath(edited);
    const int height = Graphic_ClipHeight(buffer);
    // The options panel is a 250 by 20 box near the bottom left, recomputed from the buffer height
    // each frame.
    panel[0] = 10;
    panel[1] = height - 40;
    panel[2] = 260;
    panel[3] = height - 20;
    float wx = 0, wz = 0;
    ScreenToWorld(in.cursorX, in.cursorY, &wx, &wz);
    if (in.click) {
        const bool inPanel =
            in.cursorX >= panel[0] && in.cursorX <= panel[2] && in.cursorY >= panel[1] && in.cursorY <= panel[3];
        if (edited && inPanel) {
            MissionEditor_PathOptions(edited);
        } else if (edited) {
            int near = -1;
            for (int i = 0; i < edited->PointCount(); ++i) {
                int x = 0, y = 0;
                WorldToScreen(edited->points[size_t(i)].x, edited->points[size_t(i)].z, &x, &y);
                if (std::abs(x - in.cursorX) <= kNearPixels && std::abs(y - in.cursorY) <= kNearPixels) {
                    near = i;
                    break;
                }
            }
            // Closing the loop needs the first point clicked while the last is selected and at
            // least two points. A copy of the first point is appended, and editing ends.
            if (near == 0 && edited->PointCount() > 1 && selectedPoint == edited->PointCount() - 1) {
                edited->points.push_back(edited->points.front());
                edited = nullptr;
                selectedPoint = -1;
            } else if (near >= 0) {
                selectedPoint = near;
            } else {
                edited->points.push_back(Vector2D{wx, wz});
                selectedPoint = edited->PointCount() - 1;
            }
        } else {
            int point = -1;
            if (AiPath* found = NamedPathNear(in.cursorX, in.cursorY, &point)) {
                edited = found;
                selectedPoint = point;
            } else {
                char name[32];
                // pathCounter is reset to 0 by Start, and the pre-increment makes the first new
                // name path_1.
                std::snprintf(name, sizeof name, "path_%d", int(++pathCounter));
                edited = new AiPath(name, 0);
                edited->points.push_back(Vector2D{wx, wz});
                selectedPoint = 0;
            }
            // Room for kReservedPathPoints points is set aside whenever a path is picked or made.
            edited->points.reserve(kReservedPathPoints);
        }
    }
    // While the button is held, the selected point follows the cursor each frame.
    if (in.held && edited && selectedPoint >= 0 && selectedPoint < edited->PointCount())
        edited->points[size_t(selectedPoint)] = Vector2D{wx, wz};
    // The second button ends editing without changing the path.
    if (in.secondClick) {
        edited = nullptr;
        selectedPoint = -1;
    }
    if (in.del) DeleteEditedPoint();

    DrawNamedPaths(HudColors.white);
    Graphic_DrawRect(buffer, panel[0], panel[1], panel[2], panel[3], TextColour(), 0);
    if (edited) {
        DrawPath(edited, Highlight());
        if (selectedPoint >= 0 && selectedPoint < edited->PointCount()) {
            int x = 0, y = 0;
            WorldToScreen(edited->points[size_t(selectedPoint)].x, edited->points[size_t(selectedPoint)].z, &x, &y);
            Graphic_FillRect(buffer, x - 3, y - 3, x + 3, y + 3, Highlight(), 0);
        }
        Text(panel[0] + 4, panel[1] + 4, edited->label.c_str(), TextColour());
    }
}

// A click on the object already held as subject (in EditTask) or as selected (in other modes)
// before the deadline opens its settings. Every call, hit or miss, restarts the half-second
// window.
void MissionEditor::OpenSettingsOnDoubleClick(GameObject* object) {
    const float now = Clock_GetTime();
    if (object && object->GetObjHandle() == (mode == kModeEditTask ? subject : selected) && now < doubleClickDeadline)
        MissionEditor_ObjectSettings(object);
    doubleClickDeadline = now + kDoubleClickSeconds;
}

namespace {
// The commands offered: all but 1 (select) and 10 to 14 (the get-something orders).
bool Offered(int code) { return code != 1 && (code < 10 || code > 14); }
}  // namespace

// Lays the offered command names out after a label. It wraps when a name would pass 5 pixels from
// the right edge, highlights the chosen command, and leaves y below the last row. CommandAt
// repeats this layout to hit-test it, so a change here must be made there too.
void MissionEditor::DrawCommandRow(int* y) {
    const int width = Graphic_ClipWidth(buffer);
    BitmapFont* font = Hud_Context().textFont;
    int x = 15;
    int right = 0, bottom = 0;
    Hud_DrawTextLine(buffer, x, *y, &right, &bottom, "set command:", font, TextColour(), -1);
    x = right + 6;
    int rowBottom = bottom;
    for (int code = 0; code < kCmdCodeCount; ++code) {
        if (!Offered(code)) continue;
        const char* name = UnitCommand_Name(code);
        const int w = font ? Font_TextWidth(font, name) : 0;
        if (x + w > width - 5) {
            x = 15;
            *y = rowBottom + kLineGap;
        }
        Hud_DrawTextLine(buffer, x, *y, &right, &bottom, name, font, code == command ? Highlight() : TextColour(), -1);
        rowBottom = bottom;
        x = right + 6;
    }
    *y = rowBottom + kLineGap;
}

namespace {
// The command name under a screen point in the row DrawCommandRow lays out from y; -1 for none.
int CommandAt(GraphicBuffer* buffer, int y, int px, int py) {
    BitmapFont* font = Hud_Context().textFont;
    if (!font) return -1;
    const int width = Graphic_ClipWidth(buffer);
    const int h = Font_TextHeight(font, "A");
    int x = 15 + Font_TextWidth(font, "set command:") + 6;
    for (int code = 0; code < kCmdCodeCount; ++code) {
        if (!Offered(code)) continue;
        const int w = Font_TextWidth(font, UnitCommand_Name(code));
        if (x + w > width - 5) {
            x = 15;
            y += h + kLineGap;
        }
        if (px >= x && px < x + w && py >= y && py < y + h) return code;
        x += w + 6;
    }
    return -1;
}
// The subject line's y. The command row starts two line heights below it.
constexpr int kTaskTextTop = 60;
}  // namespace

// Gives one unit a command: the user picks a subject, a command from the row, and a target, then
// presses the second button.
void MissionEditor::EditTask() {
    GameObject* who = Live(subject);
    // A subject or target that no longer exists is dropped, as is a target path no longer listed.
    if (!who) subject = 0;
    GameObject* target = Live(targetObject);
    if (!target) targetObject = 0;
    if (targetPath && !PathListed(targetPath)) targetPath = nullptr;
    // A target is an object, a labelled path, or a ground position.
    const bool hasTarget = target || targetPath || targetPos[1] != -1.0f;

    // The second button sends the chosen command to the subject only once subject, command and
    // target are all set.
    if (in.secondClick && who && command && hasTarget) {
        int32_t what = command;
        // Commands 4 and 5 become 3 when the target is not an object.
        if (!target && (what == 4 || what == 5)) what = 3;
        AiCmdInfo info{};
        info.priority = 1;
        info.what = what;
        info.who = target ? target->GetObjHandle() : 0;
        if (targetPath) {
            info.where = targetPath;
        } else {
            const Vector to = target ? target->GetPosition() : Vector{targetPos[0], targetPos[1], targetPos[2]};
            // Without a path target, a new two-point path from the subject to the target object or
            // position is made for the order.
            info.where = new AiPath(nullptr, 0);
            info.where->InitSegment(who->GetPosition(), to);
        }
        who->SetNextCmdInfo(info);
        // The task is cleared once given, so the next order starts with no command and no target.
        ClearTask();
        target = nullptr;
    }

    const int width = Graphic_ClipWidth(buffer), height = Graphic_ClipHeight(buffer);
    // The command row sits below the subject's lines; a click on a name chooses it.
    int rowTop = 0;
    {
        BitmapFont* font = Hud_Context().textFont;
        const int h = font ? Font_TextHeight(font, "A") : 0;
        // Must match the row drawn below, which starts at the same rowTop.
        rowTop = kTaskTextTop + 2 * (h + kLineGap);
    }
    // A click inside the buffer first tries the command names. Otherwise, without a subject or
    // command, it picks the subject. With both set, it takes an object, then a labelled path, then
    // the ground as the target.
    if (in.click && in.cursorX >= 0 && in.cursorY >= 0 && in.cursorX < width && in.cursorY < height) {
        const int chosen = CommandAt(buffer, rowTop, in.cursorX, in.cursorY);
        if (chosen >= 0) {
            command = chosen;
        } else if (!who || !command) {
            if (GameObject* picked = PickObject(in.cursorX, in.cursorY)) {
                OpenSettingsOnDoubleClick(picked);
                subject = picked->GetObjHandle();
                who = picked;
            }
        } else if (GameObject* picked = PickObject(in.cursorX, in.cursorY)) {
            targetObject = picked->GetObjHandle();
            target = picked;
        } else if (AiPath* path = NamedPathNear(in.cursorX, in.cursorY, nullptr)) {
            targetPath = path;
        } else {
            float x = 0, z = 0;
            ScreenToWorld(in.cursorX, in.cursorY, &x, &z);
            targetPos[0] = x;
            // y = -1 means "no position": ground at exactly that height stands a hair above it.
            const float y = TerrainHeight(x, z);
            targetPos[1] = y == -1.0f ? std::nextafter(-1.0f, 0.0f) : y;
            targetPos[2] = z;
        }
    }

    // Delete rebuilds the subject's AI process through the mission. A current command 1 that has a
    // target object or place is saved first and queued again as the next command.
    if (in.del && who) {
        AiCmdInfo again{};
        const bool keep = who->curCmd.what == 1 && (who->curCmd.who || who->curCmd.where);
        if (keep) {
            again = who->curCmd;
            // The saved command is taken out of the object before its process is deleted, and is
            // handed back only after the new process exists.
            who->curCmd.where = nullptr;
            who->curCmd.what = 0;
            who->curCmd.who = 0;
        }
        if (who->aiProcess) {
            delete who->aiProcess;
            who->aiProcess = nullptr;
        }
        if (AiMission* mission = AiMission::GetCurrent()) AiMission::CreateObjectProcess(mission, who);
        if (keep) who->SetNextCmdInfo(again);
    }

    DrawNamedPaths(HudColors.white);
    char line[160];
    const int y0 = kTaskTextTop;
    if (who) {
        DrawObject(who, Highlight(), true);
        int tx = 0, ty = 0, ux = 0, uy = 0;
        WorldToScreen(who->GetPosition().x, who->GetPosition().z, &ux, &uy);
        // Lines join the subject to the objects of its current and next commands, when those still
        // exist.
        for (GameObject* t : {who->curCmd.who ? Live(who->curCmd.who) : nullptr, who->nextCmd.who ? Live(who->nextCmd.who) : nullptr})
            if (t) {
                WorldToScreen(t->GetPosition().x, t->GetPosition().z, &tx, &ty);
                Graphic_DrawLine(buffer, ux, uy, tx, ty, Highlight(), 0);
            }
        const char* cur = UnitCommand_Name(who->curCmd.what);
        const char* next = UnitCommand_Name(who->nextCmd.what);
        std::snprintf(line, sizeof line, "subject: name(%s) cur_command(%s) next_command(%s)",
                      MissionEditor_ObjectLabel(who).c_str(), cur ? cur : "?", next ? next : "?");
    } else {
        std::snprintf(line, sizeof line, "subject: none");
    }
    Text(15, y0, line, TextColour());
    // The command row stands where a click looks for it (CommandAt).
    int y = rowTop;
    DrawCommandRow(&y);
    if (targetPath) {
        std::snprintf(line, sizeof line, "object: path(%s)", targetPath->label.c_str());
        y = Text(15, y, line, TextColour());
    } else if (target) {
        std::snprintf(line, sizeof line, "object: name(%s)", MissionEditor_ObjectLabel(target).c_str());
        y = Text(15, y, line, TextColour());
    } else if (targetPos[1] != -1.0f) {
        std::snprintf(line, sizeof line, "object: pos(%f, %f)", double(targetPos[0]), double(targetPos[2]));
        y = Text(15, y, line, TextColour());
    }
    if (who) {
        DebugText_SetCursor(15, y);
        // A unit process with a task draws that task's debug text; anything else gets the object's
        // own lines.
        auto* unit = dynamic_cast<UnitProcess*>(who->aiProcess);
        if (unit && unit->task)
            unit->task->DebugDraw();
        else
            MissionEditor_ObjectDebugText(who);
    }
}

// A click selects the object under the cursor, or nothing. Holding the button drags the selection
// over the ground, and delete tears it down.
void MissionEditor::EditObjects() {
    GameObject* object = Live(selected);
    if (!object) selected = 0;
    if (in.click) {
        GameObject* picked = PickObject(in.cursorX, in.cursorY);
        OpenSettingsOnDoubleClick(picked);
        selected = picked ? picked->GetObjHandle() : 0;
        object = picked;
    }
    if (in.held && object) {
        float x = 0, z = 0;
        ScreenToWorld(in.cursorX, in.cursorY, &x, &z);
        float y = TerrainHeight(x, z);
        const int kind = object->entity ? object->entity->type : 0;
        // Entity types 1 and 6 are lifted 10 units above the highest ground among the cursor point
        // and the four points 5 units off on each diagonal.
        if (kind == 1 || kind == 6) {
            const float around[4][2] = {{5, 5}, {5, -5}, {-5, 5}, {-5, -5}};
            for (const auto& d : around) y = std::max(y, TerrainHeight(x + d[0], z + d[1]));
            y += 10.0f;
        }
        object->SetPosition(Vector{x, y, z});
        // Moving a building marks the terrain as modified.
        if (object->objClass && object->objClass->category == kCategoryBuilding) TerrainModified = 1;
    }
    if (in.del && object) {
        // The subject is dropped too when it is the same object.
        if (subject == selected) subject = 0;
        selected = 0;
        object->TearDown();
        object = nullptr;
    }
    if (object) DrawObject(object, Highlight(), true);
}

// ---- menus --------------------------------------------------------------------------------

void MissionEditor::ResourcesPage(int* y) {
    const int step = in.fast ? 10 : 1;
    struct Row {
        int32_t team;
        bool scrap;
        const char* format;
        const char* add;
        const char* sub;
    };
    const Row rows[4] = {{1, true, "American Scrap: %d/%d", "[1] Add Scrap", "[2] Sub Scrap"},
                         {1, false, "American Pilots: %d/%d", "[3] Add Pilot", "[4] Sub Pilot"},
                         {2, true, "Soviet Scrap: %d/%d", "[5] Add Scrap", "[6] Sub Scrap"},
                         {2, false, "Soviet Pilots: %d/%d", "[7] Add Pilot", "[8] Sub Pilot"}};
    for (int i = 0; i < 4; ++i) {
        TeamRecord* team = TeamRecord::Get(rows[i].team);
        if (team) {
            // Row i adds on digit 2i+1 and takes on digit 2i+2; if both are down, adding wins.
            int delta = in.digit[2 * i + 1] ? step : in.digit[2 * i + 2] ? -step : 0;
            // The team record caps at the capacity only: never take more than there is.
            delta = std::max(delta, -int(rows[i].scrap ? team->GetScrap() : team->GetPilots()));
            if (delta && rows[i].scrap) team->AddScrap(delta);
            if (delta && !rows[i].scrap) team->AddPilots(delta);
        }
        char line[64];
        std::snprintf(line, sizeof line, rows[i].format, team ? int(rows[i].scrap ? team->GetScrap() : team->GetPilots()) : 0,
                      team ? int(rows[i].scrap ? team->GetMaxScrap() : team->GetMaxPilots()) : 0);
        *y = Text(250, *y, line, TextColour());
        *y = Text(250, *y, rows[i].add, TextColour());
        *y = Text(250, *y, rows[i].sub, TextColour());
    }
}

// Builds the class at the cursor, standing on the terrain height there, with the identity
// orientation.
void MissionEditor::CreateObject(GameObjectClass* cls, int32_t team) {
    if (!cls) return;
    float x = 0, z = 0;
    ScreenToWorld(in.cursorX, in.cursorY, &x, &z);
    Matrix m = kIdentityMatrix;
    m.posit = DVector{x, TerrainHeight(x, z), z};
    BuildObject(cls, m, team);
}

// With no category chosen, the build menus are listed and a digit picks one. After that, the
// category's up to ten classes are listed, and a digit builds one at the cursor.
void MissionEditor::NewObjectPage(int* y) {
    const BuildMenuRecord* menus = CommandMenu_Instance().buildMenus;
    char line[48];
    if (category < 0) {
        for (int i = 0; i < kBuildMenuCount; ++i) {
            std::snprintf(line, sizeof line, "[%d] %s", i + 1, menus[i].name);
            *y = Text(330, *y, line, TeamColour(menus[i].team));
        }
        for (int d = 1; d <= kBuildMenuCount; ++d)
            if (in.digit[d]) category = d - 1;
        return;
    }
    const BuildMenuRecord& menu = menus[category];
    *y = Text(330, *y, menu.name, TeamColour(menu.team));
    for (int i = 0; i < 10; ++i) {
        GameObjectClass* cls = menu.classes[i];
        if (!cls) continue;
        char name[kClassNameSize + 1] = {};
        cls->GetDefName(name);
        // Slot ten is shown with and chosen by digit 0, and names are cut to 8 characters.
        std::snprintf(line, sizeof line, "[%d] %.8s", (i + 1) % 10, name);
        *y = Text(330, *y, line, TextColour());
        // Builds on buildTeam unless it is the default (-1), in which case the menu's own team is
        // used; 0 means neutral.
        if (in.digit[(i + 1) % 10]) CreateObject(cls, buildTeam >= 0 ? buildTeam : menu.team);
    }
    *y = Text(330, *y, "[TAB] Back", TextColour());
}

// With no page open, a digit opens one. The headers are drawn with the open one highlighted, then
// the open page's lines under its header, then the short forms of the closed pages on row 40.
void MissionEditor::DrawMenus() {
    const int open = page;
    if (page == kPageNone) {
        for (int d = 0; d < 10; ++d)
            if (in.digit[d] && kDigitPage[d]) {
                page = kDigitPage[d];
                // Opening the new-object page always starts at the category list.
                if (page == kPageNewObject) category = -1;
                break;
            }
    }
    int bottom = kHeaderY;
    for (const Header& h : kHeaders) bottom = std::max(bottom, Text(h.x, kHeaderY, h.text, h.page == page ? Highlight() : TextColour()));
    char line[64];
    const int col = [&] {
        for (const Header& h : kHeaders)
            if (h.page == page) return h.x;
        return 0;
    }();
    int y = bottom;
    // Only a page open before this frame reads the digits: the digit that opened it is spent.
    const bool live = open == page && page != kPageNone;
    auto digit = [&](int d) { return live && in.digit[d]; };
    switch (page) {
        case kPageEditMode:
            for (int i = 0; i < 4; ++i) {
                std::snprintf(line, sizeof line, "[%d] %s", i + 1, kModeNames[i]);
                y = Text(col, y, line, i == mode ? Highlight() : TextColour());
                if (digit(i + 1)) {
                    requestedMode = i;
                    page = kPageNone;
                }
            }
            break;
        case kPageDrawMode:
            for (int i = 0; i < 7; ++i) {
                std::snprintf(line, sizeof line, "[%d] %s %s", i + 1, kLayerNames[i], (layers >> i) & 1 ? "ON" : "OFF");
                y = Text(col, y, line, TextColour());
                if (digit(i + 1)) {
                    layers ^= 1 << i;
                    page = kPageNone;
                }
            }
            break;
        case kPagePause: {
            y = Text(col, y, "[1] on", TextColour());
            y = Text(col, y, "[2] off", TextColour());
            if (digit(1) || digit(2)) {
                if (uint8_t* def = PlayerDef_Record()) {
                    // Digit 1 sets bit 0 of the player record's flag word and digit 2 clears it;
                    // the other bits are kept.
                    const uint32_t flags = Bytes_U32(def + kPlayerDefFlags);
                    Bytes_SetU32(def + kPlayerDefFlags, digit(1) ? flags | 1u : flags & ~1u);
                }
                page = kPageNone;
            }
            break;
        }
        case kPageResources:
            // A page opened this frame is drawn with the digits cleared, so the digit that opened
            // it does not also change a resource; the input is restored afterward.
            if (live) ResourcesPage(&y);
            else {
                const bool none[10] = {};
                const EditInput saved = in;
                std::copy(std::begin(none), std::end(none), in.digit);
                ResourcesPage(&y);
                in = saved;
            }
            break;
        case kPageNewObject:
            if (live) {
                const int before = category;
                NewObjectPage(&y);
                // TAB inside a category goes back to the category list and returns early, skipping
                // the cancel line and the short forms this frame.
                if (in.tab && before >= 0) {
                    category = -1;
                    return;
                }
            } else {
                const EditInput saved = in;
                std::fill(std::begin(in.digit), std::end(in.digit), false);
                NewObjectPage(&y);
                in = saved;
            }
            break;
        case kPageBuildTeam:
            for (int t = 1; t <= 7; ++t) {
                std::snprintf(line, sizeof line, "[%d] Team %d", t, t);
                y = Text(col, y, line, TextColour());
                if (digit(t)) {
                    buildTeam = t;
                    page = kPageNone;
                }
            }
            y = Text(col, y, "[9] Default", TextColour());
            y = Text(col, y, "[0] Neutral", TextColour());
            // Digit 9 sets the default build team (-1), and digit 0 sets neutral (0).
            if (digit(9)) buildTeam = -1, page = kPageNone;
            if (digit(0)) buildTeam = 0, page = kPageNone;
            break;
        default: break;
    }
    // The cancel line shows on every open page except inside a chosen category, where TAB means
    // back instead.
    if (page != kPageNone && !(page == kPageNewObject && category >= 0)) {
        Text(col, y, "[TAB] Cancel", TextColour());
        // Like the digits, TAB acts only on a page that was already open before this frame.
        if (live && in.tab) page = kPageNone;
    }
    // The closed pages' short forms.
    if (page != kPageEditMode) Text(15, 40, kModeNames[std::clamp(mode, 0, 3)], TextColour());
    if (page != kPageDrawMode) {
        int ly = 40;
        for (int i = 0; i < 7; ++i)
            if ((layers >> i) & 1) {
                std::snprintf(line, sizeof line, "[%d] %s", i + 1, kLayerNames[i]);
                ly = Text(90, ly, line, TextColour());
            }
    }
    if (page != kPagePause) {
        const uint8_t* def = PlayerDef_Record();
        Text(170, 40, def && (Bytes_U32(def + kPlayerDefFlags) & 1u) ? "on" : "off", TextColour());
    }
    if (page != kPageBuildTeam) {
        if (buildTeam < 0)
            std::snprintf(line, sizeof line, "Default");
        else if (buildTeam == 0)
            std::snprintf(line, sizeof line, "Neutral");
        else
            std::snprintf(line, sizeof line, "Team %d", int(buildTeam));
        Text(415, 40, line, TextColour());
    }
}

// ---- the one editor -----------------------------------------------------------------------

MissionEditor* MissionEditor_Instance() { return g_editor; }

// The editor is a function-local static made on the first call; each later call returns the same
// one.
MissionEditor* MissionEditor_Make() {
    static MissionEditor editor;
    g_editor = &editor;
    return g_editor;
}

// On only when the editor exists and the command line enables it.
bool MissionEditor_IsOn() { return g_editor && CmdLine_Globals().editor; }

// Drops the per-mission state: frees the route if listed, clears selections and the task, and
// closes menus and any pending mode change. View, layers, mode and build team are kept.
void MissionEditor_Leave() {
    if (!g_editor) return;
    MissionEditor& e = *g_editor;
    if (PathListed(e.planned)) delete e.planned;
    e.planned = nullptr;
    e.edited = nullptr;
    e.selectedPoint = -1;
    e.subject = 0;
    e.selected = 0;
    e.page = kPageNone;
    e.requestedMode = -1;
    e.pointA[0] = e.pointA[1] = e.pointB[0] = e.pointB[1] = kPointUnset;
    e.ClearTask();
    if (DebugText_Projection() == g_editor) DebugText_SetProjection(nullptr);
}

// After Leave, the editor is taken off layer 9 and placed again.
void MissionEditor_Reset() {
    if (g_editor) {
        MissionEditor_Leave();
        g_editor->RemoveFromLayer(9);
        g_editor->PlaceLayers();
    }
}
GV_STATE_RESET(State, MissionEditor_Reset);

// Lets the HUD make the editor on demand, and makes the 2D camera view follow MissionEditor_IsOn.
void MissionEditor_InstallSeam() {
    Hud_SetMissionEditorMaker([] { MissionEditor_Make(); });
    Camera_SetTwoDViewSource(MissionEditor_IsOn);
}
