/*
 * Runs the command menu shown at the screen's left edge. Each frame, Draw calls Step and then
 * Paint. Step tracks the team's producers and whether the satellite view is available, reads the
 * group keys, works out the category masks, picks a page state, fills the item rows for that page,
 * moves the keyboard highlight and acts on any pressed row. Paint then draws the rows, bars,
 * costs, refusal text and the primary order's ground point. Selection, groups and object rows hold
 * object handles that are looked up again at each use, so dead objects are passed over. The seam
 * callbacks reach the one static instance.
 */
#include "interface/commandmenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "core/sysprobe.h"
#include "fun3d/craftservices.h"
#include "fun3d/gameobject.h"
#include "fun3d/missionbuild.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "interface/bettyvoice.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/hudcolors.h"
#include "missions/scriptmission.h"
#include "missions/services.h"
#include "platform/ini.h"
#include "render/draw2d.h"
#include "render/graphicbuffer.h"
#include "render/graphicdriver.h"
#include "render/sprite.h"
#include "render/view.h"

// Each category is a name and an inclusive range of team slots; Offense, for example, covers slots
// 5 to 14. In Satellite, first is past last, so every slot loop over it runs zero times. A
// category whose first equals last is a single producer's slot (slots 1 to 4), which FillTop and
// PressCategory treat specially.
const MenuCategory kMenuCategories[kMenuCategoryCount] = {
    {"Offense", 5, 14},   {"Defense", 15, 24}, {"Utility", 25, 34},     {"Nav Beacons", 35, 44},
    {"Recycler", 1, 1},   {"Factory", 2, 2},   {"Armory", 3, 3},        {"Constructor", 4, 4},
    {"Satellite", 1, 0},
};

// Init reads one build menu record per file, in this order. The index is the row entry on the
// paused build-list page and the value of openBuildMenu.
const char* const kBuildMenuFiles[kBuildMenuCount] = {
    "b_amcmbt.odf", "b_amprod.odf", "b_ambldg.odf", "b_amsign.odf", "b_socmbt.odf",
    "b_soprod.odf", "b_sobldg.odf", "b_sosign.odf", "b_nebldg.odf",
};

namespace {

// These are indexed by command code 0 to 23. Paint treats any entry above 23 as a class id
// instead, and entry 22 ("Back") labels the back row.
const char* const kCommandLabelNames[24] = {
    "No Action", "Go To",       "Follow Me",    "Pack Up", "Drop Off", "Get Repair", "Get Reload", "Pick Me Up",
    "Recycle",   "Build",       "Go To Nav",    "Go To Geyser", "Scavenge", "Hunt",  "Attack",     "Lay Mines",
    "Follow Close", "Defend",   "Cannons",      "Rockets", "Mortars",  "Specials",   "Back",       "Cancel",
};
// Cursor labels by command kind; kinds without a label are null.
const char* const kCursorLabelNames[27] = {
    "No Action", "Select",  nullptr,      "Go To",      "Attack",  "Follow",  nullptr, "Pick Up", "Drop Off",
    "Can't Drop Off", "Get Repair", "Get Ammo", "Get Weapon", "Get Nav", "Drop Bomb", "Defend", nullptr, nullptr,
    "Recycle",   nullptr,   nullptr,      nullptr,      nullptr,   nullptr,   nullptr, nullptr,   nullptr,
};

// Command codes of the command page that open a page instead of being handed on.
constexpr int32_t kEntryGoToNav = 10;
constexpr int32_t kEntryAttack = 14;
constexpr int32_t kEntryDefend = 17;
// Orders of the special pages.
constexpr int32_t kOrderGoTo = 3;
constexpr int32_t kOrderAttack = 4;
constexpr int32_t kOrderDefend = 15;
// A primary record of this kind selects its object instead of ordering the selection.
constexpr int32_t kKindSelect = 1;
constexpr int32_t kKindCantDropOff = 9;
// This is one past the cursor label table. A record of this kind counts as no order, the same as
// kind 0.
constexpr int32_t kKindNone = 27;
// This is the Satellite category's index. Its present and selected bits come from view state
// rather than from team slots.
constexpr int kSatellite = 8;
// This is the Nav Beacons category, and also the openPage value that shows the navigation page.
constexpr int kNavCategory = 3;
// Both page numbers lie past the category indices 0 to 8, so openPage can name them without
// clashing.
constexpr int kPageNearest = 9;
constexpr int kPageRecent = 10;
constexpr int kCameraSatellite = 8;
// These are spans in Clock_GetTime's units. A hit within kRecentHit turns a category red. A hit
// within kRecentHitPage lists a unit on the recently-hit page. Progress and refusals stay on
// screen for their spans after they change.
constexpr float kRecentHit = 2.0f;
constexpr float kRecentHitPage = 10.0f;
constexpr float kProgressShown = 2.0f;
constexpr float kRefusalShown = 3.0f;

// Why an order was not taken, shown under the menu.
const char* const kRefusedHeld = "On mission orders";
const char* const kRefusedNoGround = "No ground in sight";
const char* const kRefusedNotDeployed = "Not deployed";
const char* const kRefusedBuilding = "Busy building";
const char* const kRefusedScrap = "Not enough scrap";
const char* const kRefusedPilots = "No pilot to spare";
const char* const kRefusedNoRoom = "No room for more";

// These are the orders the menu key (primary) and the alternate key (secondary) give. They are set
// from outside through CommandMenu_SetPrimary and CommandMenu_SetSecondary, and cleared by Start
// and CommandMenu_Reset.
HudCommandRecord g_primary, g_secondary;
// This points at the function-static instance once CommandMenu_Create has run.
CommandMenu* g_menu = nullptr;

void Sound(const char* name) { CombatHud_PlaySound(name); }

// Category c maps to bit c + 1, so bit 0 is never used: Offense (0) gives 0x2 and Satellite (8)
// gives 0x200. The producer mask uses 1 << c instead, which is a different layout.
uint32_t CategoryBit(int category) { return 1u << (category + 1); }

// Handle 0 gives null without a lookup.
GameObject* Live(uint32_t handle) { return handle ? GameObject::FromHandle(handle) : nullptr; }

// Looked up by number each time: a record kept from an earlier mission is never read.
TeamRecord* MenuTeamRecord() { return TeamRecord::Get(CommandMenu_PlayerTeam()); }

bool SatelliteAllowed() { return Mission_SatelliteFlag != 0; }

void SetUserTarget(GameObject* object) {
    if (GameObject* user = GameObject_GetUser()) user->SetTarget(object);
}

// Read only for Japanese, whose rows need more room.
int MenuGap() { return Plat_IniGetInt("Config", "MenuGap", 2, "lang.ini"); }

// The record is cleared first, so a file that fails to open leaves an empty record. The function
// returns false only in that case.
bool ReadBuildMenu(const char* file, BuildMenuRecord* out) {
    OdfFile odf;
    *out = BuildMenuRecord{};
    if (!odf.Open(file)) return false;
    BuildMenu_Parse(odf, GameObjectClass::Find, out);
    return true;
}

// The command view's ground point while it is the view, else the aiming sight's.
bool CursorGround(Vector* out) {
    // In the overhead view, the command cursor's ground point is used. Otherwise the aiming
    // sight's is used, and a sight with no ground point gives false.
    if (Camera_ViewKind() == kViewKindOverview) return CommandCursor_GroundPoint(out);
    const AimSight& sight = AimSight_Instance();
    if (!sight.groundPoint) return false;
    *out = *sight.groundPoint;
    return true;
}

// Builds an object of the class at the point for the team, facing the heading, and hands it to
// the mission.
GameObject* BuildAt(GameObjectClass* cls, const Vector& at, float heading, int32_t team) {
    // The heading turns the frame about the up axis. Heading 0 faces +z. Heading pi/2 gives front
    // (1,0,0) and right (0,0,-1). PressBuild derives the heading with atan2(front.x, front.z), the
    // inverse of this.
    Matrix m = kIdentityMatrix;
    const float s = std::sin(heading), c = std::cos(heading);
    m.front = Vector{s, 0.0f, c};
    m.right = Vector{c, 0.0f, -s};
    m.up = Vector{0.0f, 1.0f, 0.0f};
    m.posit = DVector{at.x, at.y, at.z};
    return Mission_BuildObject(cls, team, m);
}

// A null class gives signature 0, so the caller may take the signature before its own null check.
uint32_t ClassSignature(const GameObjectClass* cls) { return cls ? cls->signature : 0u; }

// A producer's build list (nine entries), null for a class that is none.
GameObjectClass* const* BuildList(GameObject* producer) {
    // An object whose class is not a ProducerClass gives null through the dynamic_cast.
    auto* cls = producer ? dynamic_cast<ProducerClass*>(producer->objClass) : nullptr;
    return cls ? cls->buildList : nullptr;
}

// An object that is not a Producer reports no progress (0).
float BuildProgress(GameObject* producer) {
    auto* p = dynamic_cast<Producer*>(producer);
    return p ? p->GetBuildProgress() : 0.0f;
}

void FillRect(GraphicBuffer* buffer, int left, int top, int right, int bottom, int colour) {
    Graphic_FillRect(buffer, left, top, right, bottom, colour, 0);
}

// The HUD context's buffer is preferred, then the driver's screen if it is valid. Otherwise the
// result is null and Paint draws nothing.
GraphicBuffer* Screen() {
    if (Hud_Context().buffer) return Hud_Context().buffer;
    return Graphic_IsValid(&g_graphicDriver.screen) ? &g_graphicDriver.screen : nullptr;
}

// Drops handle from a table of count entries, keeping the order; whether it was there.
bool DropFrom(uint32_t* table, int* count, uint32_t handle) {
    // std::remove compacts the survivors in order, and the freed tail is zeroed so slots past the
    // count stay 0. Every copy of the handle goes. For example, {5,7,5,9} with count 4, dropping
    // 5, gives {7,9,0,0} with count 2 and returns true.
    const int before = *count;
    *count = int(std::remove(table, table + *count, handle) - table);
    for (int i = *count; i < before; ++i) table[i] = 0;
    return *count != before;
}

}  // namespace

// With no user craft, team 1 is taken.
int32_t CommandMenu_PlayerTeam() {
    GameObject* user = GameObject_GetUser();
    return user ? user->team : int32_t(1);
}

// A unit may be commanded only when it is live, is not the user's own craft, is on the player's
// team and has an AI process.
bool CommandMenu_MayCommand(GameObject* object) {
    if (!object || !object->entity || (object->entity->flags & kEntityDead)) return false;
    return object != GameObject_GetUser() && object->team == CommandMenu_PlayerTeam() && object->aiProcess != nullptr;
}

// A unit is busy when its current command carries a nonzero priority. Such a unit refuses player
// orders (see FillCategory and PressUnit).
bool CommandMenu_Busy(GameObject* object) { return object->curCmd.priority != 0; }

// All four edges are inclusive.
bool Rect_ContainsPoint(int x, int y, const MenuRect& r) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// A code survives only where both lists hold the same code in the same row, and the enabled masks
// are ANDed. For example, codes {1,9,14} and {1,10,14} give {1,0,14}. The chosen row is kept only
// if both lists chose it and its code survived; otherwise it becomes -1.
void CommonCommands_Intersect(CommandList& a, const CommandList& b) {
    for (int i = 0; i < kCommandListSize; ++i)
        if (a.codes[i] != b.codes[i]) a.codes[i] = 0;
    a.enabledMask &= b.enabledMask;
    const bool keep = a.selected == b.selected && a.selected >= 0 && a.selected < kCommandListSize &&
                      a.codes[a.selected] != 0;
    if (!keep) a.selected = -1;
}

// The flag is written, and OnNoticeA or OnNoticeB called, only when the value changes, so repeated
// calls do not fire the notices twice.
void Object_SetSelected(GameObject* object, bool selected) {
    if (!object) return;
    const uint8_t flag = selected ? 1 : 0;
    if (object->isSelected == flag) return;
    object->isSelected = flag;
    if (flag)
        object->OnNoticeA();
    else
        object->OnNoticeB();
}

// Reads numbered class keys 1 to 10 into classes[0..9]. A missing or empty key leaves that slot
// null, and a null find leaves every slot null. The team is read as an int with default 0.
void BuildMenu_Parse(const OdfFile& file, GameObjectClass* (*find)(const char*), BuildMenuRecord* out) {
    *out = BuildMenuRecord{};
    file.GetString(kOdfBuildMenuName, out->name, sizeof out->name, "");
    int team = 0;
    file.GetInt(kOdfBuildMenuTeam, &team, 0);
    out->team = team;
    for (int i = 0; i < 10; ++i) {
        char name[17] = {};
        if (!file.GetString(Text_HashNumbered(kOdfBuildMenuClassPrefix, i + 1), name, sizeof name, "") || !name[0])
            continue;
        out->classes[i] = find ? find(name) : nullptr;
    }
}

// ---- the element ----------------------------------------------------------------------------

CommandMenu::CommandMenu() {
    // The element takes its layers at construction, and CommandMenu_Reset places them again after
    // the layers are emptied.
    PlaceLayers();
    common.Clear();
}

void CommandMenu::PlaceLayers() {
    // Sets each of layers 0, 2, 1, 7 and 3 with the value 1.
    for (int layer : {0, 2, 1, 7, 3}) SetLayer(layer, 1);
}

void CommandMenu::Init() {
    // Every language but Japanese keeps the narrow gap whatever "lang.ini" says.
    const int gap = Lang_IsJapanese() ? MenuGap() : 2;
    // Row i's top is (gap + 9) * (i + 1) + extra, and each row is 8 pixels tall. With gap 2, row 0
    // spans 26 to 34 and is anchored at 30. Rows past the item rows get extra offsets of 20, 25
    // and 30, which space the special rows 10, 11 and 12 apart from the list.
    for (int i = 0; i < kMenuRowCount; ++i) {
        const int extra = i < kMenuItemRows ? 15 : i == 10 ? 20 : i == 11 ? 25 : 30;
        const int top = (gap + 9) * (i + 1) + extra;
        rows[i] = MenuRect{10, top, 156, top + 8};
        anchorY[i] = top + 4;
    }
    SelectNone();
    for (int32_t& count : groupCount) count = 0;
    hoverCount = nearestCount = 0;
    for (int i = 0; i < 24; ++i) commandLabels[i] = Sprite_Find(kCommandLabelNames[i]);
    // Command kinds without a cursor label keep sprite 0, which draws nothing.
    for (int i = 0; i < 27; ++i) cursorLabels[i] = kCursorLabelNames[i] ? Sprite_Find(kCursorLabelNames[i]) : 0;
    keyNew = Sprite_Find("New Object");
    keyCancel = Sprite_Find("Cancel");
    keySpace = Sprite_Find("key_SPC");
    keyAlt = Sprite_Find("key_ALT");
    keyTab = Sprite_Find("key_TAB");
    for (int i = 0; i < kMenuItemRows; ++i) {
        char name[8];
        // Row 0 gets "key_1", and the tenth row wraps to "key_0". This matches PressRow's (i + 1)
        // % 10.
        std::snprintf(name, sizeof name, "key_%d", (i + 1) % 10);
        keyRows[i] = Sprite_Find(name);
    }
    title = Sprite_Find("Unit Types");
    for (int i = 0; i < kMenuCategoryCount; ++i) categoryNames[i] = Sprite_Find(kMenuCategories[i].name);
    for (int i = 0; i < kBuildMenuCount; ++i) {
        // A missing file is an empty record.
        if (!ReadBuildMenu(kBuildMenuFiles[i], &buildMenus[i])) buildMenus[i] = BuildMenuRecord{};
        // A record with an empty name gets sprite 0.
        buildMenus[i].nameSprite = buildMenus[i].name[0] ? Sprite_Find(buildMenus[i].name) : 0;
    }
}

void CommandMenu::Start() {
    // Rows, pages, records and masks are cleared for the new mission. Groups are kept and only
    // have their handles resolved.
    for (ItemRow& row : items) row = ItemRow{};
    openPage = hoverCategory = highlight = -1;
    g_primary = HudCommandRecord{};
    g_secondary = HudCommandRecord{};
    presentMask = selectedMask = hitMask = 0;
    scroll = 0;
    state = kMenuTop;
    openBuildMenu = -1;
    cycleEdge = 0;
    refusal = nullptr;
    // A refusal time far in the past means no refusal shows.
    refusalUntil = -1e30f;
    // Saved handles become live ones; one that names nothing stays a dead entry.
    for (int g = 0; g < kMenuGroupCount; ++g)
        for (int i = 0; i < groupCount[g]; ++i) groups[g][i] = Field_ResolveHandle(groups[g][i]);
    // The producer mask and slot snapshot are rebuilt for the new team record.
    BuildProducerMask();
}

// Unlike Reset, End also empties the groups.
void CommandMenu::End() {
    SelectNone();
    for (int32_t& count : groupCount) count = 0;
    hoverCount = nearestCount = 0;
}

// Clears the selection, the object lists and the highlight state, but leaves groups and build
// records as they are.
void CommandMenu::Reset() {
    SelectNone();
    hoverCount = nearestCount = 0;
    hoverCategory = highlight = -1;
    scroll = 0;
    cycleEdge = 0;
    openBuildMenu = -1;
}

// Drops the selection and closes any open page when the cockpit is reset.
void CommandMenu::CockpitReset() {
    SelectNone();
    openPage = -1;
}

void CommandMenu::BuildProducerMask() {
    // In producerMask, bit c stands for category c, so 15 means the four fixed categories 0 to 3
    // always show. Bit 0x10 is the Recycler, 0x20 the Factory, 0x40 the Armory, and 0x180 both the
    // Constructor (bit 7) and Satellite (bit 8). The satellite row therefore appears only when a
    // constructor stands or the recycler can build one.
    producerMask = 15;
    for (uint32_t& handle : producerSlots) handle = 0;
    TeamRecord* team = MenuTeamRecord();
    if (!team) return;
    // Slots 1 to 4 are the one-slot producer categories Recycler, Factory, Armory and Constructor.
    // Their handles are kept so FollowProducers can see a change.
    for (int slot = 1; slot <= 4; ++slot)
        if (GameObject* producer = team->GetSlot(slot)) producerSlots[slot - 1] = producer->GetObjHandle();
    if (GameObject* recycler = team->GetSlot(1)) {
        producerMask |= 0x10;
        // What the recycler can build counts as if it stood there.
        if (GameObjectClass* const* list = BuildList(recycler)) {
            for (int i = 0; i < kBuildListSize; ++i) {
                const uint32_t sig = ClassSignature(list[i]);
                if (!list[i]) continue;
                if (sig == Signature("ARMR")) producerMask |= 0x40;
                if (sig == Signature("CNST")) producerMask |= 0x180;
                if (sig == Signature("FACT")) producerMask |= 0x20;
            }
        }
    }
    if (team->GetSlot(2)) producerMask |= 0x20;
    if (team->GetSlot(3)) producerMask |= 0x40;
    if (team->GetSlot(4)) producerMask |= 0x180;
}

// ---- selection ------------------------------------------------------------------------------

bool CommandMenu::IsSelected(const GameObject* object) const {
    // A null object, or handle 0, is never selected.
    const uint32_t h = object ? object->GetObjHandle() : 0;
    return h && std::find(selection, selection + selectionCount, h) != selection + selectionCount;
}

GameObject* CommandMenu::SelectedObject(int index) const {
    // Indices outside the selection, and dead handles, give null.
    return index >= 0 && index < selectionCount ? Live(selection[index]) : nullptr;
}

void CommandMenu::SelectNone() {
    // Each selected object's flag is cleared before the handles are zeroed. The whole array is
    // zeroed, not just the counted part.
    for (int i = 0; i < selectionCount; ++i) Object_SetSelected(GameObject::FromHandleRaw(selection[i]), false);
    std::fill(selection, selection + kMenuSelectionMax, 0u);
    selectionCount = 0;
    openPage = -1;
    selectedMask = 0;
}

void CommandMenu::SelectOnly(GameObject* object) {
    SelectNone();
    AddToSelection(object);
}

void CommandMenu::AddToSelection(GameObject* object) {
    // Null, uncommandable and already-selected objects are ignored, so the selection never holds
    // duplicates.
    if (!object || !CommandMenu_MayCommand(object) || IsSelected(object)) return;
    // A full selection takes nobody more.
    if (selectionCount >= kMenuSelectionMax) return;
    selection[selectionCount++] = object->GetObjHandle();
    Object_SetSelected(object, true);
}

void CommandMenu::RemoveFromSelection(GameObject* object) {
    if (!object) return;
    // The highlight is tested before the drop, so a highlighted row that showed this unit closes
    // its page and clears the highlight.
    const bool highlighted = highlight >= 0 && highlight < kMenuItemRows && items[highlight].object &&
                             items[highlight].object == object->GetObjHandle();
    if (!DropFrom(selection, &selectionCount, object->GetObjHandle())) return;
    Object_SetSelected(object, false);
    if (highlighted) {
        highlight = -1;
        openPage = -1;
    }
}

void CommandMenu::SelectCategory(int category) {
    // The selection is emptied even when the category is out of range. A satellite category adds
    // nobody, because its first slot is past its last.
    SelectNone();
    if (category < 0 || category >= kMenuCategoryCount) return;
    TeamRecord* team = MenuTeamRecord();
    if (!team) return;
    for (int slot = kMenuCategories[category].first; slot <= kMenuCategories[category].last; ++slot)
        AddToSelection(team->GetSlot(slot));
}

void CommandMenu::SelectGroup(int group) {
    // An out-of-range group leaves the selection untouched, because it is checked before
    // SelectNone, unlike in SelectCategory.
    if (group < 0 || group >= kMenuGroupCount) return;
    SelectNone();
    // Members that died stay in the group and are passed over here.
    for (int i = 0; i < groupCount[group]; ++i) AddToSelection(Live(groups[group][i]));
}

void CommandMenu::StoreGroup(int group) {
    if (group < 0 || group >= kMenuGroupCount) return;
    // The group is zeroed first, so slots past the new count hold 0, just as Load leaves them.
    std::fill(groups[group], groups[group] + kMenuGroupMax, 0u);
    std::copy(selection, selection + selectionCount, groups[group]);
    groupCount[group] = selectionCount;
}

void CommandMenu::SelectInRect(const MenuRect& rect) {
    // Takes every commandable team unit whose position projects inside the screen rectangle, in
    // list order, until the selection is full.
    SelectNone();
    RenderView* view = Camera_MainView();
    if (!view) return;
    const int32_t team = CommandMenu_PlayerTeam();
    for (GameObject* object : GameObject_List()) {
        if (selectionCount >= kMenuSelectionMax) break;
        if (!object || object->team != team || !CommandMenu_MayCommand(object)) continue;
        if (object->entity && (object->entity->flags & kEntityDead)) continue;
        const HudScreenPoint p = Hud_WorldToScreen(object->pos, view, nullptr);
        if (Rect_ContainsPoint(p.x, p.y, rect)) AddToSelection(object);
    }
}

// Removes the handle from the selection, every group, both object lists and any row showing it.
// This runs through the seam's unitGroupsDropHandle.
void CommandMenu::ForgetObject(uint32_t handle) {
    if (!handle) return;
    const bool wasSelected = DropFrom(selection, &selectionCount, handle);
    for (int g = 0; g < kMenuGroupCount; ++g) DropFrom(groups[g], &groupCount[g], handle);
    DropFrom(hover, &hoverCount, handle);
    DropFrom(nearest, &nearestCount, handle);
    for (ItemRow& row : items)
        if (row.object == handle) row = ItemRow{};
    if (wasSelected) {
        // One that lives on (it left the team) no longer shows as selected.
        Object_SetSelected(GameObject::FromHandleRaw(handle), false);
        highlight = -1;
        openPage = -1;
    }
}

// ---- orders ---------------------------------------------------------------------------------

void CommandMenu::OrderObject(int32_t command, GameObject* object) {
    // Dead or no longer commandable units are skipped. The selection itself is left as it is.
    for (int i = 0; i < selectionCount; ++i) {
        GameObject* unit = Live(selection[i]);
        if (unit && CommandMenu_MayCommand(unit)) unit->SetCommandObject(command, object);
    }
}

// Each commandable live unit gets the position order with 0 as its third argument.
void CommandMenu::OrderPosition(int32_t command, const Vector& position) {
    for (int i = 0; i < selectionCount; ++i) {
        GameObject* unit = Live(selection[i]);
        if (unit && CommandMenu_MayCommand(unit)) unit->SetCommandPosition(command, position, 0);
    }
}

bool CommandMenu::AllAccept(int32_t command) {
    // Every commandable unit is asked, because the loop does not stop at the first refusal. Dead
    // and uncommandable units do not count against the result, and an empty selection gives true.
    bool all = true;
    for (int i = 0; i < selectionCount; ++i) {
        GameObject* unit = Live(selection[i]);
        if (unit && CommandMenu_MayCommand(unit) && !unit->HandleRequest(command)) all = false;
    }
    return all;
}

void CommandMenu::FillRows() {
    // Each live unit rebuilds its command list. The first one seeds common, and each later one
    // narrows it through CommonCommands_Intersect. With no live unit, common stays cleared with no
    // chosen row.
    common.Clear();
    common.selected = -1;
    bool first = true;
    for (int i = 0; i < selectionCount; ++i) {
        GameObject* unit = Live(selection[i]);
        if (!unit) continue;
        unit->BuildCommandList();
        if (first) {
            common = unit->commands;
            first = false;
        } else {
            CommonCommands_Intersect(common, unit->commands);
        }
    }
}

// ---- per frame --------------------------------------------------------------------------------

void CommandMenu::Draw() {
    // Step runs before Paint, so each frame draws the rows, highlight and masks that the same
    // frame's step produced.
    Step();
    Paint();
}

void CommandMenu::Step() {
    const bool paused = Game_IsPaused();
    const bool multi = InputSink.cmd_multi != 0;
    GameObject* player = GameObject_GetUser();
    // Producers are followed first so that FillTop sees the current producer mask. ChoosePage runs
    // before FillPage because FillPage switches on the state it picks. MoveHighlight and PressRow
    // come after FillPage so that sounds and presses read this frame's rows.
    FollowProducers();
    const bool satellite = FollowSatellite(player, paused);
    // Group keys are ignored while paused, because the paused build pages empty the selection
    // anyway.
    if (!paused) GroupKeys(multi);
    const float now = Clock_GetTime();
    UpdateMasks(satellite, now);
    ChoosePage(paused, multi);
    FillPage(player, now);
    MoveHighlight();
    PressRow();
    MarkPlayer(player);
}

// A producer that joined the team or left it since the rows were built (a script hands the user
// an installation, a recycler builds a factory): its row comes or goes.
void CommandMenu::FollowProducers() {
    if (TeamRecord* team = MenuTeamRecord()) {
        // The scan stops at the first slot whose handle differs from the snapshot. A flag already
        // pending, which may be set elsewhere, skips the scan.
        for (int slot = 1; slot <= 4 && !refreshPending; ++slot) {
            GameObject* producer = team->GetSlot(slot);
            if ((producer ? producer->GetObjHandle() : 0u) != producerSlots[slot - 1]) refreshPending = 1;
        }
    }
    if (refreshPending) {
        BuildProducerMask();
        refreshPending = 0;
    }
}

// Whether the satellite view is available; the view is left when it stops being so.
bool CommandMenu::FollowSatellite(GameObject* player, bool paused) {
    // The view is available when the mission flag allows it, when a single-player game sets player
    // flag 0x100, or while paused.
    const bool satellite =
        SatelliteAllowed() || (!Seam_Net().isNetworkGame() && (CombatHud_PlayerFlags() & 0x100u)) || paused;
    // On the frame availability is lost during the overhead view, the same camera call
    // PressCategory uses to leave the view is made.
    if (satelliteWas && !satellite && Camera_ViewKind() == kViewKindOverview) {
        Sound("mnu_back.wav");
        Camera_SetMode(player, kCameraSatellite);
    }
    satelliteWas = satellite ? 1 : 0;
    return satellite;
}

// The first group key held selects its group, or stores the selection in it with "cmd_multi".
void CommandMenu::GroupKeys(bool multi) {
    // Only the lowest-numbered held group key acts, and only once per frame. With "cmd_multi" held
    // it stores the selection; otherwise it recalls the group.
    for (int n = 0; n < kMenuGroupCount; ++n) {
        if (!InputSink.group_select[n]) continue;
        if (multi) {
            StoreGroup(n);
            Sound("mnu_clik.wav");
        } else {
            SelectGroup(n);
            Sound("mnu_next.wav");
        }
        break;
    }
}

// Which categories have units, selected units and units hit lately.
void CommandMenu::UpdateMasks(bool satellite, float now) {
    // Only the slot categories are scanned here, since kSatellite is the loop's bound. The
    // satellite's present bit follows availability, and its selected bit is set while the overhead
    // view shows, which colours that row yellow.
    presentMask = hitMask = 0;
    selectedMask = 0;
    if (TeamRecord* team = MenuTeamRecord()) {
        for (int c = 0; c < kSatellite; ++c) {
            for (int slot = kMenuCategories[c].first; slot <= kMenuCategories[c].last; ++slot) {
                GameObject* object = team->GetSlot(slot);
                if (!object) continue;
                presentMask |= CategoryBit(c);
                if (object->isSelected) selectedMask |= CategoryBit(c);
                if (now - object->enemyShot < kRecentHit) hitMask |= CategoryBit(c);
            }
        }
    }
    if (satellite) presentMask |= CategoryBit(kSatellite);
    if (Camera_ViewKind() == kViewKindOverview) selectedMask |= CategoryBit(kSatellite);
}

// The page the menu shows: the build menus while paused (which empties the selection), else the
// open list page, the selection's commands, a category or the top.
void CommandMenu::ChoosePage(bool paused, bool multi) {
    // The pages are checked in order: paused build pages, the recently-hit page, the
    // nearest-enemies page, the navigation page, the commands page for a selection without
    // "cmd_multi", and then a category or the top page.
    if (paused) {
        openPage = -1;
        common.Clear();
        common.selected = -1;
        if (selectionCount) SelectNone();
        state = openBuildMenu < 0 ? kMenuBuildList : kMenuBuildRecord;
    } else if (openPage == kPageRecent) {
        state = kMenuRecentlyHit;
    } else if (openPage == kPageNearest) {
        state = kMenuNearestEnemies;
    } else if (openPage == kNavCategory) {
        state = kMenuNavigation;
    } else if (selectionCount > 0 && !multi) {
        state = kMenuCommands;
    } else if (openPage < 0 || multi) {
        // With "cmd_multi" held and a page open the category page stays.
        state = openPage < 0 ? kMenuTop : kMenuCategory;
    } else {
        state = kMenuCategory;
    }
    // The open build menu is cleared on every unpaused frame, so each new pause starts on the
    // build list.
    if (!paused) openBuildMenu = -1;
}

namespace {

// The colour of an object's row: the player's target yellow, a hidden one grey.
int ObjectRowColour(GameObject* player, GameObject* object) {
    // The player's target takes yellow even when it is hidden.
    if (player && player->target && object->GetObjHandle() == player->target) return HudColors.yellow;
    if (CombatHud_IsHidden(object)) return HudColors.grey6;
    return HudColors.white;
}

}  // namespace

// The rows of the page, emptied and filled for its state.
void CommandMenu::FillPage(GameObject* player, float now) {
    // Every row is reset except lastProgress and stamp, which FillTop compares across frames.
    for (ItemRow& row : items) {
        row.filled = false;
        row.entry = 0;
        row.object = 0;
        row.enabled = false;
        row.colour = HudColors.grey6;
    }
    pageEntries = 0;
    TeamRecord* team = MenuTeamRecord();
    switch (state) {
        case kMenuBuildList: FillBuildList(); break;
        case kMenuBuildRecord: FillBuildRecord(); break;
        case kMenuTop: FillTop(team, now); break;
        case kMenuCategory: FillCategory(team); break;
        case kMenuCommands: FillCommands(); break;
        case kMenuNavigation:
            // Each of the ten beacon slots takes a row even when it is empty, so row i always
            // shows slot 35 + i.
            for (int slot = 35; slot <= 44; ++slot) {
                ItemRow& row = items[pageEntries++];
                GameObject* beacon = team ? team->GetSlot(slot) : nullptr;
                if (!beacon) continue;
                row.filled = row.enabled = true;
                row.object = beacon->GetObjHandle();
                row.colour = ObjectRowColour(player, beacon);
            }
            break;
        case kMenuNearestEnemies:
            // The nearest list is taken once, on the first frame after PressCommand sets
            // nearestPending. The recently-hit list is rebuilt every frame.
            if (nearestPending) FindNearestEnemies(player);
            FillObjectRows(nearest, nearestCount, player);
            break;
        case kMenuRecentlyHit:
            FindRecentlyHit(team, now);
            FillObjectRows(hover, hoverCount, player);
            break;
        default:
            break;
    }
}

// The build menus, each enabled when it offers any class.
void CommandMenu::FillBuildList() {
    // There is one row per build menu. A row is usable only when its record names at least one
    // class.
    for (int i = 0; i < kBuildMenuCount; ++i) {
        ItemRow& row = items[pageEntries++];
        row.filled = true;
        row.entry = i;
        bool any = false;
        for (GameObjectClass* cls : buildMenus[i].classes) any = any || cls;
        row.enabled = any;
        row.colour = any ? HudColors.green : HudColors.grey6;
    }
}

// The classes of the open build menu.
void CommandMenu::FillBuildRecord() {
    // The entry holds the class id, which Paint treats as a class because ids are above 23. Empty
    // class slots still take their rows, keeping row i on classes[i].
    for (int i = 0; i < kMenuItemRows; ++i) {
        ItemRow& row = items[pageEntries++];
        GameObjectClass* cls = buildMenus[openBuildMenu].classes[i];
        row.filled = cls != nullptr;
        row.entry = cls ? cls->classId : 0;
        row.enabled = row.filled;
        row.colour = cls ? HudColors.green : HudColors.grey6;
    }
}

// The categories the team's producers offer, coloured by the masks.
void CommandMenu::FillTop(TeamRecord* team, float now) {
    for (int c = 0; c < kMenuCategoryCount; ++c) {
        // Only categories the producers offer get a row, so a row's index is not its category. The
        // entry stores the category.
        if (!(producerMask & (1u << c))) continue;
        ItemRow& row = items[pageEntries++];
        row.filled = true;
        row.entry = c;
        const uint32_t bit = CategoryBit(c);
        row.enabled = (presentMask & bit) != 0;
        if (hitMask & bit)
            row.colour = HudColors.red;
        else if (selectedMask & bit)
            row.colour = HudColors.yellow;
        else if (presentMask & bit)
            row.colour = HudColors.green;
        else
            row.colour = HudColors.grey6;
        // A producer's row keeps its build progress in view for a while after it moves.
        if (team && kMenuCategories[c].first == kMenuCategories[c].last) {
            GameObject* producer = team->GetSlot(kMenuCategories[c].first);
            row.object = producer ? producer->GetObjHandle() : 0;
            const float progress = producer ? BuildProgress(producer) : 0.0f;
            if (progress != row.lastProgress) {
                row.lastProgress = progress;
                row.stamp[1] = now;
            }
        }
    }
}

// The units of the open category, a row per team slot.
void CommandMenu::FillCategory(TeamRecord* team) {
    // Empty slots still take rows so that row i shows slot first + i. Rows stop at the item rows
    // even if the category has more slots.
    const MenuCategory& cat = kMenuCategories[openPage];
    for (int slot = cat.first; slot <= cat.last && pageEntries < kMenuItemRows; ++slot) {
        ItemRow& row = items[pageEntries++];
        GameObject* object = team ? team->GetSlot(slot) : nullptr;
        if (!object) continue;
        row.filled = true;
        row.object = object->GetObjHandle();
        // A unit can be selected from here only if it is commandable and not busy.
        row.enabled = CommandMenu_MayCommand(object) && !CommandMenu_Busy(object);
        // A unit the mission's script has an order for takes none from the player: its row
        // looks as unavailable as it is.
        row.colour = object->isSelected ? HudColors.yellow : row.enabled ? HudColors.white : HudColors.grey6;
    }
}

// The commands the whole selection offers.
void CommandMenu::FillCommands() {
    // The colours run as follows: the chosen and enabled row is yellow, other enabled rows green,
    // a chosen but disabled row white, and the rest grey.
    FillRows();
    for (int i = 0; i < kMenuItemRows; ++i) {
        ItemRow& row = items[pageEntries++];
        row.entry = common.codes[i];
        row.filled = row.entry != 0;
        row.enabled = common.IsEnabled(i);
        const bool chosen = common.selected == i;
        row.colour = chosen && row.enabled ? HudColors.yellow
                     : row.enabled         ? HudColors.green
                     : chosen              ? HudColors.white
                                           : HudColors.grey6;
    }
}

// The enemies within the player's radar range, nearest first, taken once when the page opens.
void CommandMenu::FindNearestEnemies(GameObject* player) {
    // The grid query takes a square around the player. The squared-distance check then cuts it to
    // a circle of radar range, and the list is ordered by squared distance.
    nearestPending = 0;
    nearestCount = 0;
    if (!player) return;
    const float range = CombatHud_RadarRange(player);
    std::vector<GameObject*> found;
    CombatHud_GridQuery(player->pos.x - range, player->pos.z - range, player->pos.x + range, player->pos.z + range, &found);
    float dist[kMenuHoverMax] = {};
    for (GameObject* object : found) {
        if (!object || object == player || CombatHud_IsHidden(object)) continue;
        const int kind = CombatHud_ClassKind(object);
        if (kind != 6 && kind != 1 && kind != 2) continue;
        if (!player->IsEnemyTeam(object->team)) continue;
        const float dx = object->pos.x - player->pos.x, dz = object->pos.z - player->pos.z;
        const float d = dx * dx + dz * dz;
        if (d > range * range) continue;
        // Insertion by distance: an equal distance goes after the earlier one.
        int at = nearestCount;
        while (at > 0 && dist[at - 1] > d) --at;
        // A candidate farther than every kept one is dropped once the list is full.
        if (at >= kMenuHoverMax) continue;
        const int last = std::min(nearestCount, kMenuHoverMax - 1);
        // Entries from the insertion point down shift one place. When the list is full, the last
        // one falls off. For example, distances {4,9} with a new 5 give {4,5,9}, while a new 9
        // goes after the old 9.
        for (int k = last; k > at; --k) {
            nearest[k] = nearest[k - 1];
            dist[k] = dist[k - 1];
        }
        nearest[at] = object->GetObjHandle();
        dist[at] = d;
        nearestCount = std::min(nearestCount + 1, kMenuHoverMax);
    }
}

// The team's own units hit by an enemy lately, most recent first, then the rest; every frame.
void CommandMenu::FindRecentlyHit(TeamRecord* team, float now) {
    // Slots 1 to 44 are sorted newest hit first, and stable_sort keeps slot order for ties. Hit
    // units in slots 45 to 79 follow in slot order, unsorted. The list is capped at kMenuHoverMax.
    hoverCount = 0;
    if (!team) return;
    GameObject* first[44] = {};
    int n = 0;
    for (int slot = 1; slot <= 44; ++slot) {
        GameObject* object = team->GetSlot(slot);
        if (object && now - object->enemyShot < kRecentHitPage) first[n++] = object;
    }
    std::stable_sort(first, first + n, [](GameObject* a, GameObject* b) { return a->enemyShot > b->enemyShot; });
    for (int i = 0; i < n && hoverCount < kMenuHoverMax; ++i) hover[hoverCount++] = first[i]->GetObjHandle();
    for (int slot = 45; slot <= 79 && hoverCount < kMenuHoverMax; ++slot) {
        GameObject* object = team->GetSlot(slot);
        if (object && now - object->enemyShot < kRecentHitPage) hover[hoverCount++] = object->GetObjHandle();
    }
}

// A row per listed object; one that has gone leaves its row empty.
void CommandMenu::FillObjectRows(const uint32_t* handles, int count, GameObject* player) {
    // Every handle takes a row, so page rows keep the list's order even when a unit has gone.
    for (int i = 0; i < count; ++i) {
        ItemRow& row = items[pageEntries++];
        GameObject* object = Live(handles[i]);
        if (!object) continue;
        row.filled = row.enabled = true;
        row.object = handles[i];
        row.colour = ObjectRowColour(player, object);
    }
}

// The menu-cycle key: its press highlights the first row, its release clears the highlight, and
// while held the arrows and the wheel move it; a newly highlighted row sounds whether it is usable.
void CommandMenu::MoveHighlight() {
    // cycleEdge holds the last frame's key state in bit 1 and this frame's in bit 0. A value of 1
    // means just pressed, 2 just released and 3 held.
    cycleEdge = uint8_t(((cycleEdge << 1) & 2) | (InputSink.menu_cycle ? 1 : 0));
    const int before = highlight;
    if (cycleEdge == 1) {
        scroll = 0;
        highlight = 0;
    } else if (cycleEdge == 2) {
        highlight = -1;
    } else if (cycleEdge == 3) {
        // The scroll is 16.16 fixed point. An arrow moves it one row (0x10000), and the wheel adds
        // frame time times menu_pos times 20. The highlight is the integer part, so a scroll of
        // 0x28000 highlights row 2.
        int64_t next = scroll;
        if (InputSink.menu_down) next += 0x10000;
        if (InputSink.menu_up) next -= 0x10000;
        next += int64_t(std::llround(double(Clock_GetFrameTime()) * double(InputSink.menu_pos) * 20.0));
        scroll = int32_t(std::clamp<int64_t>(next, 0, kMenuScrollMax));
        highlight = scroll >> 16;
    }
    // The sound plays only when the highlight lands on a new row. Row 10 or 11 counts as usable
    // when its record holds an order, and row 12 when something is selected.
    if (highlight != before && highlight >= 0) {
        bool enabled;
        if (highlight < kMenuItemRows) {
            if (!items[highlight].filled) {
                Sound("mnu_empt.wav");
                enabled = false;
            } else {
                Sound(items[highlight].enabled ? "mnu_enab.wav" : "mnu_disa.wav");
            }
        } else {
            if (highlight == 10)
                enabled = g_primary.kind != 0 && g_primary.kind != kKindNone;
            else if (highlight == 11)
                enabled = g_secondary.kind != 0 && g_secondary.kind != kKindNone;
            else
                enabled = selectionCount > 0;
            Sound(enabled ? "mnu_enab.wav" : "mnu_disa.wav");
        }
    }
}

// A pressed row: the highlighted one, a row key or a click.
void CommandMenu::PressRow() {
    // At most one row is pressed per frame, checked in this order: the highlighted row with
    // menu_next, the number keys (key 1 for row 0, key 0 for row 9), the menu, alternate and back
    // keys, then a left click on any row's rectangle.
    int pressed = -1;
    if (InputSink.menu_next && highlight >= 0) pressed = highlight;
    for (int i = 0; i < kMenuItemRows && pressed < 0; ++i)
        if (InputSink.mode_select[(i + 1) % 10]) pressed = i;
    if (pressed < 0 && InputSink.menu_press) pressed = 10;
    if (pressed < 0 && InputSink.alt_press) pressed = 11;
    if (pressed < 0 && InputSink.menu_back) pressed = 12;
    if (pressed < 0 && InputSink.cmd_lclick) {
        const HudContext& ctx = Hud_Context();
        for (int r = 0; r < kMenuRowCount && pressed < 0; ++r)
            if (Rect_ContainsPoint(ctx.cursorX, ctx.cursorY, rows[r])) pressed = r;
    }
    if (pressed >= 0) Press(pressed);
}

// The player's own craft is marked for the markers while the satellite view shows.
void CommandMenu::MarkPlayer(GameObject* player) {
    // The objective flag is set only when it was clear, and markedPlayer remembers that, so a flag
    // the game set elsewhere is never cleared here.
    if (player) {
        const bool want = Camera_ViewKind() == kViewKindOverview;
        if (want && !markedPlayer) {
            if (!player->isObjective) {
                player->SetObjective(1);
                markedPlayer = 1;
            }
        } else if (!want && markedPlayer) {
            player->SetObjective(0);
            markedPlayer = 0;
        }
    }
}

namespace {

// Hands a command record's order to the selection: with its object, else its point.
void HandRecord(CommandMenu& menu, const HudCommandRecord& r) {
    // An object takes priority over a point. With neither, an object order with null is given.
    if (r.object)
        menu.OrderObject(r.kind, r.object);
    else if (r.hasPoint)
        menu.OrderPosition(r.kind, r.point);
    else
        menu.OrderObject(r.kind, nullptr);
}

}  // namespace

namespace {

// Why a producer's build entry is off: busy with another build, short of scrap or pilots, or
// no room left in the team for the class; null for an entry that is no build.
const char* BuildRefusal(GameObject* object, int32_t entry) {
    // Entries of 23 and below are commands, not classes, and give null. The checks run in order:
    // deployed, building, scrap, pilots. The last reason is given when none of the others applies.
    auto* producer = dynamic_cast<Producer*>(object);
    const GameObjectClass* cls = entry > 23 ? GameObjectClass_FindById(entry) : nullptr;
    if (!producer || !cls) return nullptr;
    if (producer->State() != kProducerDeployed) return kRefusedNotDeployed;
    if (producer->IsBuilding()) return kRefusedBuilding;
    TeamRecord* team = producer->teamRecord;
    if (!team) return nullptr;
    if (team->GetScrap() < GameObjectClass_GetScrapCost(producer->team, cls)) return kRefusedScrap;
    if (team->GetPilots() < GameObjectClass_GetPilotCost(producer->team, cls)) return kRefusedPilots;
    return kRefusedNoRoom;
}

// The back key: out of a build record to its list, else the selection and the open page dropped.
void PressBack(CommandMenu& menu) {
    // Inside a build record, back returns to the list. Otherwise it drops both the selection and
    // the open page, and plays nothing when there is nothing to drop.
    if (menu.state == kMenuBuildRecord) {
        Sound("mnu_back.wav");
        menu.openBuildMenu = -1;
        return;
    }
    if (menu.openPage >= 0 || menu.selectionCount > 0) {
        Sound("mnu_back.wav");
        menu.SelectNone();
        menu.openPage = -1;
    }
}

// The menu key (primary) or the alternate key (secondary): the command record's order. The menu
// key on a unit selects it (a navigation beacon becomes the user's target); an order that cannot
// be dropped off buzzes and keeps the selection.
void PressCommandRecord(CommandMenu& menu, bool primary, bool multi) {
    // A select record sets command 1 on its object. A beacon in slots 35 to 44 becomes the user's
    // target instead of being selected.
    const HudCommandRecord r = primary ? g_primary : g_secondary;
    if (r.kind == 0 || r.kind == kKindNone) return;
    if (primary && r.kind == kKindSelect) {
        GameObject* object = r.object;
        if (!object) return;
        object->SetCommand(1);
        if (object->teamSlot >= 35 && object->teamSlot <= 44) {
            Sound("mnu_clik.wav");
            SetUserTarget(object);
        } else {
            Sound("mnu_next.wav");
            if (multi)
                menu.AddToSelection(object);
            else
                menu.SelectOnly(object);
        }
        return;
    }
    // An order for a place or an object with neither under the sight (the aim on the sky) would
    // leave the units standing: it is refused, and the player told.
    if (!r.object && !r.hasPoint && r.kind != kKindSelect) return menu.Refuse(kRefusedNoGround);
    // The order is still given but buzzes, and the selection is kept, unlike the normal path,
    // which drops it after ordering.
    if (primary && r.kind == kKindCantDropOff) {
        Sound("mnu_buzz.wav");
        HandRecord(menu, r);
        return;
    }
    Sound("mnu_clik.wav");
    HandRecord(menu, r);
    menu.SelectNone();
}

// A build record's row: its class built at the ground under the command cursor, facing as the
// user's craft faces.
void PressBuild(const CommandMenu& menu, int row, GameObject* player) {
    // The click sounds before the checks, so it plays even when nothing is built, for example when
    // no ground is under the cursor.
    Sound("mnu_clik.wav");
    const BuildMenuRecord& record = menu.buildMenus[menu.openBuildMenu];
    GameObjectClass* cls = record.classes[row];
    // A record whose team is none of the game's builds nothing.
    if (!cls || !TeamRecord::Get(record.team)) return;
    Vector at{};
    if (!CursorGround(&at)) return;
    float heading = 0.0f;
    // The heading is taken from the user craft's front so the new object faces the same way. With
    // no craft, the heading is 0 (facing +z).
    if (player && player->entity) heading = std::atan2(player->entity->local.front.x, player->entity->local.front.z);
    BuildAt(cls, at, heading, record.team);
}

// A category of the top page: the satellite view switched, else the category opened (a
// one-slot category's unit selected, a held multi-select key selecting the whole category).
void PressCategory(CommandMenu& menu, int category, GameObject* player, TeamRecord* team, bool multi) {
    // Categories with no present unit ignore the press. For the satellite category, the same
    // camera call enters or leaves the overhead view, depending on which view is showing.
    if (!(menu.presentMask & CategoryBit(category))) return;
    if (category == kSatellite) {
        if (Camera_ViewKind() != kViewKindOverview) {
            Sound("mnu_next.wav");
            Camera_SetMode(player, kCameraSatellite);
            BettyVoice::ReportMenu();
        } else {
            Sound("mnu_back.wav");
            Camera_SetMode(player, kCameraSatellite);
        }
        return;
    }
    Sound("mnu_next.wav");
    const MenuCategory& cat = kMenuCategories[category];
    // A one-slot category selects its unit and sets command 1 on it. A multi-slot category only
    // opens its page, unless "cmd_multi" selects the whole category.
    if (cat.first == cat.last) {
        GameObject* object = team ? team->GetSlot(cat.first) : nullptr;
        if (object) {
            if (multi)
                menu.AddToSelection(object);
            else
                menu.SelectOnly(object);
            object->SetCommand(1);
        }
    } else if (multi) {
        menu.SelectCategory(category);
    }
    menu.selectedMask |= CategoryBit(category);
    menu.openPage = category;
    if (category == kNavCategory) menu.state = kMenuNavigation;
}

// A unit of an open category, selected (or added) when it may take an order now.
void PressUnit(CommandMenu& menu, GameObject* object, bool multi) {
    if (!object || !CommandMenu_MayCommand(object)) return;
    if (CommandMenu_Busy(object)) return menu.Refuse(kRefusedHeld);
    Sound("mnu_next.wav");
    // SelectOnly clears openPage through SelectNone, so the page is saved and put back.
    const int page = menu.openPage;
    if (multi)
        menu.AddToSelection(object);
    else
        menu.SelectOnly(object);
    menu.openPage = page;
    object->SetCommand(1);
}

// A command of the commands page: the three that open a page of targets, else the command chosen
// for every selected unit that has it in that row (the selection dropped once all accept it).
void PressCommand(CommandMenu& menu, int row, int32_t entry) {
    // Go To Nav, Attack and Defend open the navigation, nearest-enemies and recently-hit pages.
    // Attack also asks for the nearest list to be taken once.
    if (entry == kEntryGoToNav) {
        Sound("mnu_next.wav");
        menu.openPage = kNavCategory;
    } else if (entry == kEntryAttack) {
        Sound("mnu_next.wav");
        menu.openPage = kPageNearest;
        menu.nearestPending = 1;
    } else if (entry == kEntryDefend) {
        Sound("mnu_next.wav");
        menu.openPage = kPageRecent;
    } else {
        Sound("mnu_clik.wav");
        menu.common.selected = row;
        // Only units whose own list has the same code in that row mark it as chosen, and the
        // selection is dropped only if every unit accepts.
        for (int i = 0; i < menu.selectionCount; ++i)
            if (GameObject* unit = Live(menu.selection[i]))
                if (unit->commands.codes[row] == entry) unit->commands.selected = row;
        if (menu.AllAccept(entry)) menu.SelectNone();
    }
}

// An object of the navigation, nearest-enemies or recently-hit page: the selection ordered to go
// to, attack or defend it, or, with nothing selected, the user's target.
void PressTarget(CommandMenu& menu, GameObject* object) {
    if (!object) return;
    Sound("mnu_clik.wav");
    // The navigation page gives Go To, the nearest-enemies page Attack, and the recently-hit page
    // Defend.
    const int32_t order = menu.state == kMenuNavigation    ? kOrderGoTo
                          : menu.state == kMenuNearestEnemies ? kOrderAttack
                                                              : kOrderDefend;
    if (menu.selectionCount > 0) {
        menu.OrderObject(order, object);
        menu.SelectNone();
    } else {
        SetUserTarget(object);
    }
}

}  // namespace

// The reason stays under the menu for kRefusalShown after the buzz.
void CommandMenu::Refuse(const char* reason) {
    Sound("mnu_buzz.wav");
    refusal = reason;
    refusalUntil = Clock_GetTime() + kRefusalShown;
}

void CommandMenu::Press(int row) {
    const bool multi = InputSink.cmd_multi != 0;
    // The special rows skip the page's bounds. Other rows must be filled and lie within the page
    // and the item rows.
    if (row == 12) return PressBack(*this);
    if (row == 10 || row == 11) return PressCommandRecord(*this, row == 10, multi);
    if (row < 0 || row >= kMenuItemRows || row >= pageEntries || !items[row].filled) return;
    const ItemRow& item = items[row];
    GameObject* player = GameObject_GetUser();
    switch (state) {
        case kMenuBuildList:
            Sound("mnu_next.wav");
            openBuildMenu = item.entry;
            break;
        case kMenuBuildRecord: PressBuild(*this, row, player); break;
        case kMenuTop: PressCategory(*this, item.entry, player, MenuTeamRecord(), multi); break;
        case kMenuCategory: PressUnit(*this, Live(item.object), multi); break;
        case kMenuCommands:
            // A disabled entry on the commands page asks the first selected unit why. A null
            // reason means the press is silently ignored.
            if (item.enabled)
                PressCommand(*this, row, item.entry);
            else if (const char* reason = BuildRefusal(SelectedObject(0), item.entry))
                Refuse(reason);
            break;
        case kMenuNavigation:
        case kMenuNearestEnemies:
        case kMenuRecentlyHit: PressTarget(*this, Live(item.object)); break;
        default: break;
    }
}

// Object rows give white while highlighted, yellow while selected, and otherwise the row's own
// colour. On the top page, an object is tied to its category's row by team slot, and only while
// that category was hit lately; otherwise the result is -1.
int CommandMenu::RowOf(const GameObject* object, int* colour) const {
    if (!object) return -1;
    const uint32_t h = object->GetObjHandle();
    for (int i = 0; i < pageEntries; ++i) {
        if (!items[i].filled || items[i].object != h) continue;
        if (state == kMenuTop) continue;  // the top page ties by category, not by object
        if (colour) *colour = i == highlight ? HudColors.white : object->isSelected ? HudColors.yellow : items[i].colour;
        return i;
    }
    if (state == kMenuTop && object->teamSlot >= 1) {
        for (int i = 0; i < pageEntries; ++i) {
            const int c = items[i].entry;
            if (c >= kSatellite) continue;
            if (object->teamSlot < kMenuCategories[c].first || object->teamSlot > kMenuCategories[c].last) continue;
            if (!(hitMask & CategoryBit(c))) return -1;
            if (colour) *colour = i == highlight ? HudColors.white : items[i].colour;
            return i;
        }
    }
    return -1;
}

// ---- drawing ----------------------------------------------------------------------------------

void CommandMenu::Paint() {
    GraphicBuffer* buffer = Screen();
    if (!buffer) return;
    const int W = Graphic_ClipWidth(buffer);
    const float now = Clock_GetTime();
    // This is bit 7 of the frame count, so the blink stays 128 frames on and 128 off.
    const bool blink = (Clock_GetFrameCount() & 0x80u) != 0;
    // The black backdrop covers the rows only on buffers wider than 400 pixels.
    if (W > 400) FillRect(buffer, 0, 0, rows[0].right + 2, rows[12].bottom + 3, HudColors.black);
    if (highlight >= 0 && highlight < kMenuRowCount) {
        const MenuRect& r = rows[highlight];
        FillRect(buffer, r.left, r.top, r.right, r.bottom, HudColors.grey3);
    }
    const int anchorX = 37, labelX = 40;
    const uint32_t keyFlags = 1 | kSpriteRight | kSpriteCentreY;
    const uint32_t labelFlags = 5 | kSpriteCentreY;
    const int titleY = rows[0].top - 8;
    GameObject* first = SelectedObject(0);
    if (state == kMenuCommands && first) {
        // The first unit's health, and below it the second bar: its ammunition.
        const int bar[4] = {labelX, titleY - 3, labelX + 60, titleY - 1};
        const float health = first->GetHealthRatio();
        Hud_DrawFillBar(buffer, health, bar, HudColor_ForFraction(health), HudColors.black);
        const int second[4] = {labelX, titleY + 1, labelX + 60, titleY + 3};
        const float ammo = first->GetAmmoRatio();
        Hud_DrawFillBar(buffer, ammo, second, HudColor_ForFraction(ammo), HudColors.black);
        CombatHud_DrawSprite(buffer, CombatHud_ClassSprite(first->objClass), labelX + 64, titleY, labelFlags, HudColors.white);
    } else {
        CombatHud_DrawSprite(buffer, title, rows[0].left, titleY, 1 | kSpriteCentreY, -1);
    }
    TeamRecord* team = MenuTeamRecord();
    const int32_t teamNumber = team ? team->team : 1;
    for (int i = 0; i < pageEntries; ++i) {
        const ItemRow& row = items[i];
        if (!row.filled) continue;
        const int y = anchorY[i];
        CombatHud_DrawSprite(buffer, keyRows[i], anchorX, y, keyFlags, -1);
        int label = 0;
        GameObject* object = Live(row.object);
        switch (state) {
            case kMenuBuildList:
                label = buildMenus[row.entry].nameSprite;
                break;
            case kMenuBuildRecord:
            case kMenuCommands:
                if (row.entry > 23)
                    label = CombatHud_ClassSprite(GameObjectClass_FindById(row.entry));
                else if (row.entry >= 0)
                    label = commandLabels[row.entry];
                break;
            case kMenuTop:
                label = categoryNames[row.entry];
                break;
            default:
                label = object ? CombatHud_IconSprite(object) : 0;
                break;
        }
        // A category hit lately blinks its label.
        const bool hidden = state == kMenuTop && (hitMask & CategoryBit(row.entry)) && !blink;
        if (!hidden) CombatHud_DrawSprite(buffer, label, labelX, y, labelFlags, row.colour);
        const int top = rows[i].top;
        // Bars at the right end of the row: health above, the second one below.
        const int health[4] = {136, top + 1, 155, top + 3};
        const int second[4] = {136, top + 5, 155, top + 7};
        if (state == kMenuTop && object) {
            const float ratio = object->GetHealthRatio();
            // A producer hit within kRecentHit draws its health bar red. Its progress bar shows
            // for kProgressShown after the progress last changed.
            const int colour = now - object->enemyShot < kRecentHit ? HudColors.red : HudColor_ForFraction(ratio);
            Hud_DrawFillBar(buffer, ratio, health, colour, HudColors.black);
            if (now - row.stamp[1] < kProgressShown)
                Hud_DrawFillBar(buffer, BuildProgress(object), second, HudColors.darkBlue, HudColors.black);
        } else if (object && state >= kMenuCategory) {
            const float ratio = object->GetHealthRatio();
            Hud_DrawFillBar(buffer, ratio, health, HudColor_ForFraction(ratio), HudColors.black);
            if (state == kMenuNearestEnemies || state == kMenuRecentlyHit) {
                const float ammo = object->GetAmmoRatio();
                Hud_DrawFillBar(buffer, ammo, second, HudColor_ForFraction(ammo), HudColors.black);
            }
        }
        // Class rows show their scrap cost as two digits (5 becomes "05") and a "P" when the class
        // costs pilots.
        if ((state == kMenuCommands || state == kMenuBuildRecord) && row.entry > 23) {
            const GameObjectClass* cls = GameObjectClass_FindById(row.entry);
            if (cls) {
                char text[16];
                std::snprintf(text, sizeof text, "%02d", int(GameObjectClass_GetScrapCost(teamNumber, cls)));
                CombatHud_DrawText(buffer, 112, top, text, row.enabled ? HudColors.blue : HudColors.grey6, 0);
                if (GameObjectClass_GetPilotCost(teamNumber, cls) > 0)
                    CombatHud_DrawText(buffer, 128, top, "P", row.enabled ? HudColors.green : HudColors.grey6, 0);
            }
        }
    }
    // The special rows.
    if (state == kMenuBuildRecord || state == kMenuBuildList) {
        CombatHud_DrawSprite(buffer, keyNew, anchorX, anchorY[10], keyFlags, -1);
        CombatHud_DrawSprite(buffer, keyCancel, anchorX, anchorY[12], keyFlags, -1);
    } else {
        CombatHud_DrawSprite(buffer, keySpace, anchorX, anchorY[10], keyFlags, -1);
        CombatHud_DrawSprite(buffer, keyAlt, anchorX, anchorY[11], keyFlags, -1);
        CombatHud_DrawSprite(buffer, keyTab, anchorX, anchorY[12], keyFlags, -1);
        auto recordLabel = [&](const HudCommandRecord& r) {
            // Kinds outside the cursor table, kKindNone included, give sprite 0.
            return r.kind >= 0 && r.kind < 27 ? cursorLabels[r.kind] : 0;
        };
        CombatHud_DrawSprite(buffer, recordLabel(g_primary), labelX, anchorY[10], labelFlags, HudColors.green);
        CombatHud_DrawSprite(buffer, recordLabel(g_secondary), labelX, anchorY[11], labelFlags, HudColors.green);
        // The Back label shows only when there is a page or a selection to back out of.
        if (openPage >= 0 || selectionCount > 0)
            CombatHud_DrawSprite(buffer, commandLabels[22], labelX, anchorY[12], labelFlags, HudColors.green);
    }
    // An attack page with no enemy in radar range: the other way to give the order.
    if (state == kMenuNearestEnemies && nearestCount == 0) {
        CombatHud_DrawText(buffer, labelX, rows[0].top, "None in range:", HudColors.white, 0);
        CombatHud_DrawText(buffer, labelX, rows[1].top, "aim, then Space", HudColors.white, 0);
    }
    if (refusal && now < refusalUntil) {
        const int top = rows[12].bottom + 4;
        FillRect(buffer, 0, top - 1, rows[12].right + 2, top + 9, HudColors.black);
        CombatHud_DrawText(buffer, rows[12].left, top, refusal, HudColors.red, 0);
    }
    // The primary order's ground point, joined to the menu.
    RenderView* view = Camera_MainView();
    // The line runs from row 10's right end to the point. It is drawn only when the projection's
    // scale is positive and the point lands on screen.
    if (view && g_primary.hasPoint && g_primary.kind != 0 && g_primary.kind != kKindNone) {
        float scale = 0;
        const HudScreenPoint p = Hud_WorldToScreen(g_primary.point, view, &scale);
        const int H = Graphic_ClipHeight(buffer);
        if (scale > 0 && p.x >= 0 && p.x < W && p.y >= 0 && p.y < H) {
            Graphic_DrawLine(buffer, rows[10].right, anchorY[10], p.x, p.y, HudColors.green, 0);
            FillRect(buffer, p.x - 2, p.y - 2, p.x + 2, p.y + 2, HudColors.green);
        }
    }
}

// ---- saving -----------------------------------------------------------------------------------

bool CommandMenu::Save(FILE* stream) {
    // Every slot of every group is written, including the zeroed tail, as 4-byte values. The
    // handles are written as they are, and Start resolves them after a load.
    uint8_t counts[kMenuGroupCount * 4];
    for (int g = 0; g < kMenuGroupCount; ++g) Bytes_SetU32(counts + g * 4, uint32_t(groupCount[g]));
    static uint8_t list[kMenuGroupCount * kMenuGroupMax * 4];
    for (int g = 0; g < kMenuGroupCount; ++g)
        for (int i = 0; i < kMenuGroupMax; ++i) Bytes_SetU32(list + (g * kMenuGroupMax + i) * 4, groups[g][i]);
    return Field_WriteBytes(stream, counts, sizeof counts, "groupNum") &&
           Field_WriteBytes(stream, list, sizeof list, "groupList");
}

// All counts are checked, and both fields read, before anything is stored, so a failed load leaves
// the groups as they were.
bool CommandMenu::Load() {
    uint8_t counts[kMenuGroupCount * 4];
    if (!Field_ReadBytes("groupNum", counts, sizeof counts)) return false;
    int32_t read[kMenuGroupCount];
    for (int g = 0; g < kMenuGroupCount; ++g) {
        read[g] = int32_t(Bytes_U32(counts + g * 4));
        // A count past the table would walk off it: the load fails with nothing stored.
        if (read[g] < 0 || read[g] > kMenuGroupMax) return false;
    }
    static uint8_t list[kMenuGroupCount * kMenuGroupMax * 4];
    if (!Field_ReadBytes("groupList", list, sizeof list)) return false;
    for (int g = 0; g < kMenuGroupCount; ++g) {
        groupCount[g] = read[g];
        // Slots past each group's count are zeroed whatever the file holds.
        for (int i = 0; i < kMenuGroupMax; ++i) groups[g][i] = i < read[g] ? Bytes_U32(list + (g * kMenuGroupMax + i) * 4) : 0u;
    }
    return true;
}

// ---- the instance -----------------------------------------------------------------------------

void CommandMenu_Create() {
    // The single instance is a function static, and later calls do nothing.
    if (g_menu) return;
    static CommandMenu menu;
    g_menu = &menu;
}

CommandMenu& CommandMenu_Instance() {
    // The instance is made on first use, so callers never see a null menu.
    CommandMenu_Create();
    return *g_menu;
}

HudCommandRecord& CommandMenu_Primary() { return g_primary; }
HudCommandRecord& CommandMenu_Secondary() { return g_secondary; }

namespace {
// hasPoint follows whether a point was passed, and the point is zeroed when none was.
void SetRecord(HudCommandRecord& r, int32_t kind, GameObject* object, const Vector* point) {
    r.kind = kind;
    r.object = object;
    r.hasPoint = point != nullptr;
    r.point = point ? *point : Vector{};
}
}  // namespace

void CommandMenu_SetPrimary(int32_t kind, GameObject* object, const Vector* point) { SetRecord(g_primary, kind, object, point); }
void CommandMenu_SetSecondary(int32_t kind, GameObject* object, const Vector* point) {
    SetRecord(g_secondary, kind, object, point);
}

// Routes object removal, display refresh, cockpit reset, group save and load, and state queries to
// the instance, creating it first.
void CommandMenu_InstallSeam() {
    CommandMenu_Create();
    CockpitSeam& seam = Seam_Cockpit();
    seam.unitGroupsDropHandle = [](uint32_t handle) { CommandMenu_Instance().ForgetObject(handle); };
    seam.unitDisplayRefresh = [] { CommandMenu_Instance().RequestRefresh(); };
    Craft_Services().cockpitReset = [] { CommandMenu_Instance().CockpitReset(); };
    Mission_Services().unitGroupsSave = [](FILE* stream) { return CommandMenu_Instance().Save(stream); };
    Mission_Services().commandMenuState = [] { return CommandMenu_Instance().state; };
    Mission_Services().unitGroupsLoad = [] { return CommandMenu_Instance().Load(); };
}

void CommandMenu_Reset() {
    // The records are cleared even when the menu was never made.
    g_primary = HudCommandRecord{};
    g_secondary = HudCommandRecord{};
    if (!g_menu) return;
    CommandMenu& m = *g_menu;
    m.selectionCount = 0;
    std::fill(std::begin(m.selection), std::end(m.selection), 0u);
    for (int g = 0; g < kMenuGroupCount; ++g) {
        m.groupCount[g] = 0;
        std::fill(std::begin(m.groups[g]), std::end(m.groups[g]), 0u);
    }
    m.hoverCount = m.nearestCount = 0;
    m.common.Clear();
    m.common.selected = -1;
    m.openPage = m.hoverCategory = m.highlight = -1;
    m.scroll = 0;
    m.presentMask = m.selectedMask = m.hitMask = 0;
    m.producerMask = 15;
    m.state = kMenuTop;
    m.openBuildMenu = -1;
    m.cycleEdge = m.refreshPending = m.nearestPending = m.satelliteWas = m.markedPlayer = 0;
    m.pageEntries = 0;
    m.refusal = nullptr;
    m.refusalUntil = -1e30f;
    for (auto& row : m.items) row = CommandMenu::ItemRow{};
    // Build records are emptied as well, so the build pages offer nothing until Init reads the
    // files again.
    for (auto& record : m.buildMenus) record = BuildMenuRecord{};
    m.PlaceLayers();
}
