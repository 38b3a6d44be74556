/*
 * Keeps the registry of all display elements and their per-layer update and draw lists, and drives
 * the elements through a mission. The constructor adds each element to the registry, and the
 * destructor strikes it from the registry and from every list. The Init, Start and End passes and
 * the entity notices walk a copy of the registry in construction order. Each frame,
 * HudElement_UpdateLayer fills the shared drawing context and runs the view state's update list;
 * HudElement_DrawLayer later runs the draw list of the camera's view kind, then draws the one-shot
 * cursor sprite. Helpers for text lines, fill bars and raw images, the reset and the seam wiring
 * complete it.
 */
#include "interface/hudelement.h"

#include "interface/missiontimer.h"

#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/mappanel.h"
#include "interface/objectivepanel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Objkr/entity.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "core/inputsinks.h"
#include "core/seams/cockpit.h"
#include "interface/camera.h"
#include "interface/groundmarker.h"
#include "interface/hudbasic.h"
#include "interface/hudcolors.h"
#include "interface/keptview.h"
#include "missions/services.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/graphicbuffer.h"
#include "render/sprite.h"
#include "render/view.h"
#include "platform/statereset.h"

namespace {

// One list entry; the same element may stand in a list more than once.
struct LayerEntry {
    int32_t priority;
    HudElement* element;
};
using LayerList = std::vector<LayerEntry>;

// Created on first use, so elements built during static initialisation find them.
struct HudLists {
    std::vector<HudElement*> elements;
    LayerList update[kHudLayerCount];
    LayerList draw[kHudLayerCount];
};
HudLists& Lists() {
    static HudLists lists;
    return lists;
}

HudContext g_context;
bool g_switch = true;

bool ValidLayer(int layer) { return layer >= 0 && layer < kHudLayerCount; }

void Insert(LayerList& list, int32_t priority, HudElement* element) {
    // find_if stops at the first entry with a greater priority, so equal priorities keep their
    // insertion order. Inserting 5 into [2, 5, 5, 7] places it just before the 7.
    auto at = list.end();
    // A priority below -32768 always goes to the end.
    if (priority >= -32768)
        at = std::find_if(list.begin(), list.end(), [&](const LayerEntry& e) { return e.priority > priority; });
    list.insert(at, LayerEntry{priority, element});
}

void RemoveAll(LayerList& list, const HudElement* element) {
    // Every entry of the element is removed, duplicates included.
    std::erase_if(list, [&](const LayerEntry& e) { return e.element == element; });
}

int CountIn(const LayerList& list, const HudElement* element) {
    return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const LayerEntry& e) { return e.element == element; }));
}

void NoticeAll(EntityTableRecord* record) {
    // These loops walk a copy of the registry, so a handler that builds or destroys an element
    // does not disturb the loop.
    for (HudElement* e : std::vector<HudElement*>(Lists().elements)) e->OnEntityNotice(record);
}
void RemovedAll(EntityTableRecord* record) {
    for (HudElement* e : std::vector<HudElement*>(Lists().elements)) e->OnEntityRemoved(record);
}


}  // namespace

HudElement::HudElement() { Lists().elements.push_back(this); }

HudElement::~HudElement() {
    // The registry and all 24 lists lose every entry of this element, so no list keeps a pointer
    // to a destroyed element.
    HudLists& lists = Lists();
    std::erase(lists.elements, this);
    for (int i = 0; i < kHudLayerCount; ++i) {
        RemoveAll(lists.update[i], this);
        RemoveAll(lists.draw[i], this);
    }
}

void HudElement::SetLayer(int layer, int32_t priority) {
    AddToUpdateLayer(layer, priority);
    AddToLayer(layer, priority);
}
void HudElement::AddToLayer(int layer, int32_t priority) {
    if (ValidLayer(layer)) Insert(Lists().draw[layer], priority, this);
}
void HudElement::AddToUpdateLayer(int layer, int32_t priority) {
    if (ValidLayer(layer)) Insert(Lists().update[layer], priority, this);
}
void HudElement::RemoveFromLayer(int layer) {
    if (ValidLayer(layer)) RemoveAll(Lists().draw[layer], this);
}
void HudElement::RemoveFromUpdateLayer(int layer) {
    if (ValidLayer(layer)) RemoveAll(Lists().update[layer], this);
}
void HudElement::LeaveLayer(int layer) {
    RemoveFromUpdateLayer(layer);
    RemoveFromLayer(layer);
}

HudContext& Hud_Context() { return g_context; }

void HudElement_InitAll() {
    // The context defaults are set before each Init pass, so the text cursor and font are set
    // afresh for every mission.
    g_context.cursorSprite = 0;
    g_context.textX = 20;
    g_context.textY = 20;
    g_context.textFont = Font_Main();
    for (HudElement* e : std::vector<HudElement*>(Lists().elements)) e->Init();
    // The entity layer empties its notice lists when it is reset, so each mission registers anew.
    Entities_AddNotify(NoticeAll);
    Entities_AddRemoveNotify(RemovedAll);
}

void HudElement_StartAll() {
    // The mission palette is set by now; the colours follow the map's palette.
    HudColors_Init();
    for (HudElement* e : std::vector<HudElement*>(Lists().elements)) e->Start();
}

void HudElement_EndAll() {
    for (HudElement* e : std::vector<HudElement*>(Lists().elements)) e->End();
}

void HudElement_UpdateLayer(int viewState, float dt) {
    RenderView* view = Camera_MainView();
    // The context is filled before the view-state check, so it is current even when no list runs.
    g_context.view = view;
    g_context.buffer = view ? view->buffer : nullptr;
    if (const GraphicBuffer* b = g_context.buffer) {
        const int64_t w = int64_t(b->clipRight) - b->clipLeft + 1;
        const int64_t h = int64_t(b->clipBottom) - b->clipTop + 1;
        // cmd_x and cmd_y are 16-bit fractions of the clip size: 32768 across a 640-wide clip
        // gives 320. The 64-bit product keeps the multiplication from overflowing.
        g_context.cursorX = static_cast<int32_t>((int64_t(InputSink.cmd_x) * w) >> 16);
        g_context.cursorY = static_cast<int32_t>((int64_t(InputSink.cmd_y) * h) >> 16);
    }
    if (!ValidLayer(viewState)) return;
    // A copy: an element may add or remove other elements' entries while it runs.
    const LayerList list = Lists().update[viewState];
    for (const LayerEntry& e : list) e.element->Update(dt);
}

void HudElement_DrawLayer() {
    if (!Hud_IsOn()) return;
    const int viewState = Camera_ViewKind();
    if (ValidLayer(viewState)) {
        const float depth = OverlayDepth;
        const LayerList list = Lists().draw[viewState];
        for (const LayerEntry& e : list) {
            e.element->Draw();
            // Any change an element makes to the overlay depth is undone before the next element
            // draws.
            OverlayDepth = depth;
        }
    }
    if (g_context.cursorSprite != 0) {
        if (g_context.buffer)
            Sprite_Draw(g_context.buffer, g_context.cursorSprite, g_context.cursorX, g_context.cursorY,
                        kSpriteCentreX | kSpriteCentreY | kSpriteClip | 1);
        // The cursor sprite is cleared even when there is no buffer, so a request lasts one frame.
        g_context.cursorSprite = 0;
    }
}

bool Hud_IsOn() { return g_switch && Camera_IsHudShown(); }
bool Hud_Switch() { return g_switch; }
void Hud_SetSwitch(bool on) { g_switch = on; }

int HudElement_CountInDraw(const HudElement* element, int layer) {
    return ValidLayer(layer) ? CountIn(Lists().draw[layer], element) : 0;
}
int HudElement_Count() { return static_cast<int>(Lists().elements.size()); }

// A value below low gives low; any other value is capped at high.
int Hud_Clamp(int value, int low, int high) { return value < low ? low : std::min(value, high); }

void Hud_DrawTextLine(GraphicBuffer* buffer, int x, int y, int* outRight, int* outBottom, const char* text,
                      BitmapFont* font, int textColour, int fillColour) {
    int width = 0, height = 0;
    // Without a font the size stays 0, so outRight and outBottom equal x and y.
    if (font) Font_MeasureText(font, text, &width, &height);
    *outRight = x + width;
    *outBottom = y + height;
    if (fillColour >= 0) Graphic_FillRect(buffer, x, y, *outRight, *outBottom, fillColour, 0);
    if (!font) return;
    Font_SetColor(font, textColour);
    Font_DrawText(font, buffer, x, y, text);
}

void Hud_DrawFillBar(GraphicBuffer* buffer, float fraction, const int rect[4], int fullColour, int emptyColour) {
    if (!buffer) return;
    // For example, left 10, right 19 and fraction 0.5 give a split at 15: columns 10..14 are full
    // and 15..19 empty. Fraction 1 gives 20, all full, and a negative fraction clamps to 10, all
    // empty.
    const int left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    // The split may stand one past the right column, so that a full bar is full to the end.
    const long split = Hud_Clamp(static_cast<int>(left + std::lround(double(right - left + 1) * fraction)), left, right + 1);
    ClipRect r{left, top, right, bottom};
    // 2-D drawing takes coordinates relative to the clip rectangle.
    const ClipRect clip{0, 0, buffer->clipRight - buffer->clipLeft, buffer->clipBottom - buffer->clipTop};
    // An inverted rectangle, or one that Rect_Clip reports with a negative result, draws nothing.
    if (r.left > r.right || r.top > r.bottom || Rect_Clip(&r, clip) < 0) return;
    const int splitAt = static_cast<int>(split);
    // Each fill is cut at the split, so the full part never crosses into the empty part.
    if (r.left < splitAt) Graphic_FillRect(buffer, r.left, r.top, std::min(r.right, splitAt - 1), r.bottom, fullColour, 0);
    if (splitAt <= r.right) Graphic_FillRect(buffer, std::max(r.left, splitAt), r.top, r.right, r.bottom, emptyColour, 0);
}

int Hud_ReadRawImage(const uint8_t* data, size_t size, GraphicBuffer* out) {
    *out = GraphicBuffer{};
    if (!data || size < 8) return 1;
    // The two 32-bit header values are read in the machine's byte order. The 64-bit product keeps
    // a huge width x height from wrapping before the size comparison.
    int32_t width = 0, height = 0;
    std::memcpy(&width, data, 4);
    std::memcpy(&height, data + 4, 4);
    // The header's size must match the file: width x height pixels after the 8 bytes.
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) + 8 != size) return 1;
    if (!Graphic_InitBuffer(out, width, height, nullptr, kGraphicFormat8)->valid) return 1;
    // Rows are copied one at a time into the buffer, using out->width as the row step.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(out->pixels + size_t(row) * out->width, data + 8 + size_t(row) * width, size_t(width));
    return 0;
}

int Hud_LoadBitmap(const char* path, GraphicBuffer* out) {
    *out = GraphicBuffer{};
    // The item stays locked until the unlock below, whether or not the read succeeds.
    const uint8_t* data = static_cast<const uint8_t*>(Cache_UseItem(path));
    if (!data) {
        Error_Warning("Could not open file \"%s\".", path);
        return 1;
    }
    // Pixels of its own: the cache may purge the item once it is unlocked.
    const int result = Hud_ReadRawImage(data, Cache_GetItemSize(path), out);
    if (result != 0) Error_Warning("Could not open file \"%s\".", path);
    Cache_UnlockItem(path);
    return result;
}

void Hud_Reset() {
    HudLists& lists = Lists();
    // The lists and the context are emptied first; then each module's reset puts its own elements
    // back into their layers.
    for (int i = 0; i < kHudLayerCount; ++i) {
        lists.update[i].clear();
        lists.draw[i].clear();
    }
    g_context = HudContext{};
    g_switch = true;
    HudBasic_Reset();
    GroundMarker_Reset();
    CombatHud_Reset();
    CommandMenu_Reset();
    CommandCursor_Reset();
    MapPanel_Reset();
    ObjectivePanel_Reset();
}
GV_STATE_RESET(State, Hud_Reset);

void Hud_InstallSeam() {
    // The elements are built first, so every entry wired below finds its instance already built.
    Hud_CreateElements();
    CockpitSeam& seam = Seam_Cockpit();
    // A view kept by a saved game belongs to that load alone: every mission set-up drops it.
    // The render file's value is what the switch holds; the camera's flag is read as it changes.
    seam.hudSwitch = Hud_Switch;
    seam.hudSetOn = Hud_SetSwitch;
    seam.screenTintFlash = ScreenTint_Flash;
    seam.screenTintAddLevel = [](float amount) { ScreenTint_Instance().AddLevel(amount); };
    seam.groundMarkerSet = GroundMarker_Set;
    seam.missionTimerSave = MissionTimer_Save;
    seam.missionTimerLoad = MissionTimer_Load;
    seam.missionTimerStart = MissionTimer_Start;
    seam.missionTimerTime = MissionTimer_GetTime;
    ObjectivePanel_InstallSeam();

    MissionServices& missions = Mission_Services();
    missions.timerStartUp = MissionTimer_StartCountUp;
    missions.timerStop = [] { MissionTimer_Stop(); };
    missions.timerShow = MissionTimer_Show;
    missions.timerHide = MissionTimer_Hide;
    missions.timerShown = [] { return MissionTimer_Instance().show != 0; };
    missions.timerShowElapsed = [](int32_t seconds) {
        // Counting up with INT32_MAX thresholds keeps the time below warn, so the elapsed time
        // shows green.
        MissionTimer_InitCountUp(MissionTimer_Instance(), seconds, INT32_MAX, INT32_MAX);
    };
    missions.infoObject = [] { return ObjectivePanel_Instance().GetInfoObject(); };
    missions.colour = [](MissionColour colour) {
        // White, and any value outside the listed cases, falls through to white.
        switch (colour) {
            case MissionColour::Green: return int32_t(HudColors.green);
            case MissionColour::Red: return int32_t(HudColors.red);
            case MissionColour::Yellow: return int32_t(HudColors.yellow);
            case MissionColour::White: break;
        }
        return int32_t(HudColors.white);
    };
}
