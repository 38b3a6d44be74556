/*
 * Objectives are appended by AddObjective from texts read through the file cache, shown while the
 * game time is below displayUntil, saved by name and colour, and rebuilt from their files by Load.
 * Each Draw first refreshes the information target through UpdateInfo, which ranks nearby objects
 * by their angle from the view axis in FindObjectAhead. When information mode names an object,
 * that frame draws its name and a leader line instead of the objective list. Rect anchors both
 * kinds of content to the right edge, growing left and equally up and down. A single static
 * instance serves the cockpit seam's callbacks.
 */
#include "interface/objectivepanel.h"

#include <cmath>
#include <cstring>

#include "Objkr/entity.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/fieldarchive.h"
#include "core/filecache.h"
#include "core/savegame.h"
#include "core/seams/cockpit.h"
#include "core/sysprobe.h"
#include "core/zix.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/hudcolors.h"
#include "platform/ini.h"
#include "render/d3ddevice.h"
#include "render/draw2d.h"
#include "render/graphicdriver.h"
#include "render/sprite.h"
#include "render/view.h"

namespace {

constexpr int kPanelLayers[] = {0, 2, 1, 7};
// The grid is searched in a 100 by 100 square in x and z, centred 50 units ahead of the eye.
constexpr float kLookAhead = 50.0f;  // the grid is searched this far round the point this far ahead
// Candidates behind the camera, or more than this far ahead in camera depth, are skipped.
constexpr float kLookDepth = 100.0f;
// DrawBackdrop does nothing at a clip width of 400 or less.
constexpr int kBackdropMinScreen = 400;  // narrower screens get the text without its backdrop

ObjectivePanel* g_panel = nullptr;

// The name the panel shows for an object: its class's definition name (the classes carry no
// other name meant for the player).
std::string DisplayName(const GameObject* object) {
    if (!object || !object->objClass) return std::string();
    char name[kClassNameSize + 1];
    object->objClass->GetDefName(name);
    return name;
}

// The class's measured radius, else the object's own.
float ClassRadius(const GameObject* object) {
    const GameObjectClass* cls = object->objClass;
    // A class radius of zero or less falls back to the object's own radius. When both are
    // non-positive the result is 0, and FindObjectAhead then matches the object by angle alone.
    if (cls && cls->sphereRadius > 0.0f) return cls->sphereRadius;
    return object->radius > 0.0f ? object->radius : 0.0f;
}

// A 5 by 5 outline centred on (x, y).
void DrawBox(GraphicBuffer* buffer, int x, int y, int colour) {
    Graphic_DrawRect(buffer, x - 2, y - 2, x + 2, y + 2, colour, 0);
}

}  // namespace

ObjectivePanel::ObjectivePanel() { PlaceLayers(); }

void ObjectivePanel::PlaceLayers() {
    for (int layer : kPanelLayers) SetLayer(layer, 0);
}

// Layout comes from lang.ini, with defaults of 180, 100 and 20. The objective list is left as it
// is.
void ObjectivePanel::Init() {
    infoWidth = Plat_IniGetInt("Config", "InfoWidth", 180, "lang.ini");
    infoHeight = Plat_IniGetInt("Config", "InfoHeight", 100, "lang.ini");
    infoRightOffset = Plat_IniGetInt("Config", "InfoRightOffset", 20, "lang.ini");
    displayUntil = 0;
    infoMode = 0;
    infoObject = 0;
    infoText.clear();
    if (!Lang_IsJapanese()) return;
    // The cache's cells are appended to the sprite table, which the mission set-up has just
    // emptied of the last mission's.
    const bool sixteenBit = (GraphicD3DFlags & kD3DDeviceUp) != 0;
    // Each page is an 8-byte header plus one byte per pixel, or two in 16-bit mode. For example, a
    // 128-pixel page is 8 + 16384 bytes, or 8 + 32768 bytes.
    const size_t pageBytes = 8 + size_t(kGlyphCachePageSize) * kGlyphCachePageSize * (sixteenBit ? 2 : 1);
    glyphPages_.assign(kGlyphCachePages, std::vector<uint8_t>(pageBytes));
    uint8_t* pages[kGlyphCachePages];
    for (int i = 0; i < kGlyphCachePages; ++i) pages[i] = glyphPages_[size_t(i)].data();
    // On failure the pages are freed, so an empty glyphPages_ tells Start, End and PanelFont there
    // is no cache. TextJapanese is then left unset.
    if (!Text_SetupGlyphCache(pages, sixteenBit)) {
        Debug_Trace("Objectives: no room in the sprite table for the glyph cache\n");
        glyphPages_.clear();
        return;
    }
    Text_SetGlyphFont(Hud_Context().textFont);
    TextJapanese = true;
}

// Steps through the text one encoded character at a time, so each glyph is in the cache before
// Draw needs it. A length of zero or less stops the loop rather than spinning on the same byte.
void ObjectivePanel::WarmGlyphs(const char* text) const {
    for (const char* p = text; p && *p;) {
        int length = 0;
        const uint32_t code = Text_NextChar(p, &length);
        if (length <= 0) break;
        Text_GlyphSprite(code);
        p += length;
    }
}

void ObjectivePanel::Start() {
    if (glyphPages_.empty() || !Lang_IsJapanese()) return;
    for (const GameObjectClass* cls : GameObjectClass_Loaded()) {
        if (!cls) continue;
        char name[kClassNameSize + 1];
        cls->GetDefName(name);
        WarmGlyphs(name);
    }
    // Every objective text of the mission: the files named like the mission's first six
    // characters with the suffix ".otf".
    char pattern[16];
    // %.6s takes at most six characters of the mission file name. The pattern needs at most 12
    // bytes of the 16.
    std::snprintf(pattern, sizeof pattern, "%.6s*.otf", SaveGame_Globals().missionFile);
    int cursor = 0;
    // Zix_FindNext advances cursor between calls. A text that cannot be loaded is skipped without
    // an unlock, since nothing was locked.
    while (const ZixFile* file = Zix_FindNext(pattern, &cursor)) {
        const std::string name = file->Name();
        const char* text = static_cast<const char*>(Cache_UseItem(name.c_str()));
        if (!text) continue;
        WarmGlyphs(text);
        Cache_UnlockItem(name.c_str());
    }
}

void ObjectivePanel::End() {
    ClearObjectives();
    if (!glyphPages_.empty()) Text_ReleaseGlyphCache();
}

bool ObjectivePanel::AddObjective(const char* fileName, int32_t colour, float time) {
    const char* name = fileName ? fileName : "";
    // Longer names are refused before any file is read. The exact-length check means a
    // 14-character name fills Objective::name up to its terminator.
    if (std::strlen(name) > kObjectiveNameSize) {
        Debug_Trace("Objective \"%.40s\" refused: a name is at most %zu characters\n", name, kObjectiveNameSize);
        return false;
    }
    if (objectives.size() >= size_t(kObjectiveLimit)) {
        Debug_Trace("Objective \"%s\" refused: the panel holds %d\n", name, kObjectiveLimit);
        return false;
    }
    const char* data = static_cast<const char*>(Cache_UseItem(name));
    // strnlen stops at the first NUL or at the item's size, whichever comes first, so the copy
    // never reads past the cached item.
    const uint32_t size = data ? Cache_GetItemSize(name) : 0;
    const size_t used = data ? strnlen(data, size) : 0;
    if (used == 0) {
        if (data) Cache_UnlockItem(name);
        // With Load's time of 0, a missing file leaves displayUntil unchanged.
        displayUntil += time;
        return false;
    }
    Objective objective;
    // The terminator is not copied; the zero-initialised name supplies it.
    std::memcpy(objective.name, name, std::strlen(name));
    objective.text.reserve(used);
    // Line ends drawn as they are written on other systems would show the carriage return.
    for (size_t i = 0; i < used; ++i)
        if (data[i] != '\r') objective.text.push_back(data[i]);
    objective.colour = colour;
    Cache_UnlockItem(name);
    objectives.push_back(std::move(objective));
    // This replaces any earlier deadline, including ToggleShow's show-for-good value, so a new
    // objective hides the panel again 5 s later.
    displayUntil = Clock_GetTime() + kObjectiveShowFor;
    return true;
}

void ObjectivePanel::ClearObjectives() {
    objectives.clear();
    objectives.shrink_to_fit();
    // Shown compares with a strict <, so setting the deadline to now hides the panel on the same
    // frame.
    displayUntil = Clock_GetTime();
}

void ObjectivePanel::ToggleShow() {
    // 1e30 is beyond any game time, so the panel stays up until toggled or replaced by a newer
    // deadline.
    displayUntil = Shown(Clock_GetTime()) ? 0.0f : kObjectiveShowForGood;
}

void ObjectivePanel::ToggleInfoMode() { infoMode = infoMode ? 0 : 1; }

void ObjectivePanel::UpdateInfo() {
    // When neither mode nor flag is on, infoObject and infoText keep their last values;
    // GetInfoObject returns null anyway.
    if (!infoMode && !(CombatHud_PlayerFlags() & kPlayerFlagInfoAlways)) return;
    GameObject* ahead = FindObjectAhead();
    const uint32_t handle = ahead ? ahead->GetObjHandle() : 0;
    // The name is looked up only when the target's handle changes. A null target gives handle 0
    // and an empty name.
    if (handle != infoObject) {
        infoObject = handle;
        infoText = DisplayName(ahead);
    }
}

GameObject* ObjectivePanel::GetInfoObject() const {
    if (!infoMode && !(CombatHud_PlayerFlags() & kPlayerFlagInfoAlways)) return nullptr;
    return infoObject ? GameObject::FromHandle(infoObject) : nullptr;
}

// Stops and returns false at the first failed write. Each name is written as a fixed 14 bytes.
bool ObjectivePanel::Save(FILE* stream) const {
    const int32_t count = static_cast<int32_t>(objectives.size());
    if (!Field_WriteInt(stream, &count, sizeof count, "objectiveCount")) return false;
    for (const Objective& objective : objectives) {
        if (!Field_WriteString(stream, objective.name, kObjectiveNameSize, "name") ||
            !Field_WriteInt(stream, &objective.colour, sizeof objective.colour, "color"))
            return false;
    }
    return Field_WriteFloat(stream, &displayUntil, sizeof displayUntil, "objectiveLast");
}

bool ObjectivePanel::Load() {
    // The clear comes first, so a load that fails partway leaves only the objectives read so far.
    ClearObjectives();
    int32_t count = 0;
    if (!Field_ReadInt("objectiveCount", &count, sizeof count)) return false;
    if (count < 0 || count > kObjectiveLimit) {
        Debug_Trace("Objectives: a saved count of %d is outside 0..%d\n", count, kObjectiveLimit);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        char name[kObjectiveNameSize + 1] = {};
        int32_t colour = 0;
        if (!Field_ReadString("name", name, kObjectiveNameSize) || !Field_ReadInt("color", &colour, sizeof colour))
            return false;
        // A text that has gone since the save adds nothing; the rest still load.
        AddObjective(name, colour, 0.0f);
    }
    float last = 0;
    if (!Field_ReadFloat("objectiveLast", &last, sizeof last)) return false;
    // Each AddObjective above set the deadline to now + 5 s; the saved deadline replaces that.
    displayUntil = last;
    return true;
}

// Only whether the mode is non-zero is stored, so any non-zero mode loads back as 1.
bool ObjectivePanel::WriteView(FILE* stream, uint8_t mode) { return Field_WriteBool(stream, mode != 0, "infoMode"); }

bool ObjectivePanel::ReadView(uint8_t* mode) {
    bool on = false;
    if (!Field_ReadBool("infoMode", &on)) return false;
    *mode = on ? 1 : 0;
    return true;
}

GameObject* ObjectivePanel::FindObjectAhead() const {
    const RenderView* view = Camera_MainView();
    if (!view) return nullptr;
    // The view matrix takes world points into the camera's frame: its third column is the view
    // axis in the world.
    const Matrix& m = view->viewMatrix;
    const DVector& eye = view->cameraPosition;
    // The view axis's world x and z are taken from the third column (right.z, front.z). Example:
    // facing along +z gives (0, 1), so the search centre is eye + (0, 50) in x and z.
    const double ax = eye.x + kLookAhead * m.right.z, az = eye.z + kLookAhead * m.front.z;
    std::vector<GameObject*> found;
    CombatHud_GridQuery(ax - kLookAhead, az - kLookAhead, ax + kLookAhead, az + kLookAhead, &found);
    GameObject* player = GameObject_GetUser();
    GameObject* best = nullptr;
    double bestScore = -1.0;
    for (GameObject* object : found) {
        if (!object || object == player) continue;
        if ((object->entity && (object->entity->flags & kEntityDead)) || CombatHud_IsHidden(object)) continue;
        Vector c{};
        View_TransformPoint(&c, view, object->pos.x, object->pos.y, object->pos.z);
        if (c.z < 0.0f || c.z > kLookDepth) continue;
        // g is the squared distance from the view axis; l is the squared distance from the camera.
        const double g = double(c.x) * c.x + double(c.y) * c.y;
        const double l = g + double(c.z) * c.z;
        const double r = 0.75 * ClassRadius(object);
        // An object is kept if the axis passes within three quarters of its radius, or if g is at
        // most 1% of l (within about 5.7 degrees). Example: at depth 50 with a 4-unit offset, g =
        // 16 and l = 2516, so it is kept by angle.
        if (g > r * r && g > 0.01 * l) continue;
        // At the camera's own point there is no direction to score.
        if (!(l > 0.0)) continue;
        // 1 - g/l is the squared cosine of the angle off the axis. Raising it to the 32nd power
        // keeps the order, so the narrowest angle wins regardless of distance. Example: g/l = 0.01
        // scores about 0.725.
        const double score = std::pow(1.0 - g / l, 32.0);
        if (score > bestScore) {
            bestScore = score;
            best = object;
        }
    }
    return best;
}

// The right edge stays fixed while extra width moves the left edge further left. Extra height is
// split, with an odd pixel going to the bottom. Example: on a 640 by 480 clip with defaults, the
// rectangle is 440,190 to 619,289. Content 200 wide moves the left edge to 420; content 105 high
// gives a top of 188 and a bottom of 292.
void ObjectivePanel::Rect(int clipWidth, int clipHeight, int contentWidth, int contentHeight, int out[4]) const {
    int left = clipWidth - infoRightOffset - infoWidth;
    const int right = clipWidth - infoRightOffset - 1;
    int top = (clipHeight - infoHeight) / 2;
    int bottom = top + infoHeight - 1;
    if (contentWidth > infoWidth) left -= contentWidth - infoWidth;
    if (contentHeight > infoHeight) {
        const int excess = contentHeight - infoHeight;
        top -= excess / 2;
        bottom += excess - excess / 2;
    }
    out[0] = left;
    out[1] = top;
    out[2] = right;
    out[3] = bottom;
}

BitmapFont* ObjectivePanel::PanelFont() const {
    // The glyph-cache font is used only while pages exist and one is set; otherwise the HUD's text
    // font is used.
    if (!glyphPages_.empty() && Text_GlyphFont()) return Text_GlyphFont();
    return Hud_Context().textFont;
}

// Raises OverlayDepth by 0.01 just for the fill and restores it afterwards. The fill reaches 17 px
// left of the text, which covers the box drawn 10 px to its left.
void ObjectivePanel::DrawBackdrop(GraphicBuffer* buffer, const int rect[4]) const {
    if (Graphic_ClipWidth(buffer) <= kBackdropMinScreen) return;
    const float depth = OverlayDepth;
    OverlayDepth = depth + 0.01f;
    Graphic_FillRect(buffer, rect[0] - 17, rect[1] - 2, rect[2] + 2, rect[3] + 2, HudColors.black, 2);
    OverlayDepth = depth;
}

void ObjectivePanel::Draw() {
    GraphicBuffer* buffer = Hud_Context().buffer;
    BitmapFont* font = PanelFont();
    if (!buffer || !font) return;
    const int width = Graphic_ClipWidth(buffer), height = Graphic_ClipHeight(buffer);
    UpdateInfo();
    int rect[4];
    // An information target replaces the objective list for this frame.
    if (GameObject* info = GetInfoObject()) {
        int w = 0, h = 0;
        Font_MeasureText(font, infoText.c_str(), &w, &h);
        Rect(width, height, w, h, rect);
        DrawBackdrop(buffer, rect);
        infoColour = HudColors.white;
        Font_SetColor(font, infoColour);
        Font_DrawText(font, buffer, rect[0], rect[1], infoText.c_str());
        const RenderView* view = Camera_MainView();
        if (!view) return;
        Vector c{};
        View_TransformPoint(&c, view, info->pos.x, info->pos.y, info->pos.z);
        const HudScreenPoint p = Hud_WorldToScreen(info->pos, view, nullptr);
        const int px = p.x - buffer->clipLeft, py = p.y - buffer->clipTop;
        // The name is drawn even when the object is at most 1 unit ahead or projects outside the
        // clip rectangle; in those cases only the leader line and boxes are skipped.
        if (c.z <= 1.0f || px < 0 || px >= width || py < 0 || py >= height) return;
        // The line starts at a box 10 px left of the text, runs level to a point 50 px left, then
        // bends to the object's screen point.
        const int boxX = rect[0] - 10, bendX = rect[0] - 50, middle = (rect[1] + rect[3]) / 2;
        DrawBox(buffer, boxX, middle, infoColour);
        Graphic_DrawLine(buffer, boxX, middle, bendX, middle, infoColour, 0);
        Graphic_DrawLine(buffer, bendX, middle, px, py, infoColour, 0);
        DrawBox(buffer, px, py, infoColour);
        return;
    }
    if (!Shown(Clock_GetTime())) return;
    int contentWidth = 0, contentHeight = 0;
    for (const Objective& objective : objectives) {
        int w = 0, h = 0;
        Font_MeasureText(font, objective.text.c_str(), &w, &h);
        if (w > contentWidth) contentWidth = w;
        // Each line adds a 10 px gap, so contentHeight includes a gap after the last line too.
        contentHeight += h + 10;
    }
    Rect(width, height, contentWidth, contentHeight, rect);
    DrawBackdrop(buffer, rect);
    int y = rect[1];
    for (const Objective& objective : objectives) {
        Font_SetColor(font, objective.colour);
        Font_DrawText(font, buffer, rect[0], y, objective.text.c_str());
        y += Font_TextHeight(font, objective.text.c_str()) + 10;
    }
}

// ---- the instance ---------------------------------------------------------------------------

void ObjectivePanel_Create() {
    if (g_panel) return;
    // The function-local static lives until program exit; g_panel is set only on the first call.
    static ObjectivePanel panel;
    g_panel = &panel;
}

ObjectivePanel& ObjectivePanel_Instance() {
    ObjectivePanel_Create();
    return *g_panel;
}

void ObjectivePanel_InstallSeam() {
    ObjectivePanel_Create();
    CockpitSeam& seam = Seam_Cockpit();
    // Every callback looks up the instance at call time; AddObjective's result is discarded.
    seam.objectiveAdd = [](const char* name, int32_t colour, float time) {
        ObjectivePanel_Instance().AddObjective(name, colour, time);
    };
    seam.objectivesClear = [] { ObjectivePanel_Instance().ClearObjectives(); };
    seam.objectivesSave = [](FILE* stream) { return ObjectivePanel_Instance().Save(stream); };
    seam.objectivesLoad = [] { return ObjectivePanel_Instance().Load(); };
}

// Restores the constructor's values in place, replacing the lang.ini layout until the next Init.
// It also drops the glyph page images.
void ObjectivePanel_Reset() {
    if (!g_panel) return;
    ObjectivePanel& panel = *g_panel;
    panel.objectives.clear();
    panel.displayUntil = 0;
    panel.infoMode = 0;
    panel.infoObject = 0;
    panel.infoText.clear();
    panel.infoColour = 0;
    panel.infoWidth = 180;
    panel.infoHeight = 100;
    panel.infoRightOffset = 20;
    panel.glyphPages_.clear();
    panel.PlaceLayers();
}
