// The command menu: the column of rows at the left of the screen through which the player,
// while driving, selects own units and buildings and gives them orders. It keeps the selection,
// ten unit groups and the hover list, offers the commands the selected units share, opens the
// categories of the player's team, and while the game is paused offers the build menus.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/mathlib.h"
#include "fun3d/hardpoints.h"
#include "interface/hudelement.h"

class GameObject;
class GameObjectClass;
struct GraphicBuffer;
class OdfFile;
class TeamRecord;

constexpr int kMenuSelectionMax = 90;
constexpr int kMenuGroupCount = 10;
constexpr int kMenuGroupMax = 90;
constexpr int kMenuHoverMax = 10;
constexpr int kMenuRowCount = 13;
constexpr int kMenuItemRows = 10;
constexpr int kMenuCategoryCount = 9;
constexpr int kBuildMenuCount = 9;
constexpr int32_t kMenuScrollMax = 0xcffff;

// Inclusive on all four edges.
struct MenuRect {
    int left, top, right, bottom;
};
bool Rect_ContainsPoint(int x, int y, const MenuRect& rect);

// Keeps in a only the entries equal in a and b, ANDs the enabled masks, and keeps a's selected
// index only when b has the same one and it names a non-zero entry.
void CommonCommands_Intersect(CommandList& a, const CommandList& b);

// Sets the object's selected byte; a change tells the object (select or deselect notice).
void Object_SetSelected(GameObject* object, bool selected);

// The menu's page, as the radar and the cursor read it.
enum CommandMenuState : int32_t {
    kMenuBuildRecord = 0,   // paused, a build menu open
    kMenuBuildList = 1,     // paused, the list of build menus
    kMenuTop = 2,           // the categories
    kMenuCategory = 3,      // the objects of the open category
    kMenuCommands = 4,      // the commands of the selection
    kMenuNavigation = 5,    // the navigation beacons
    kMenuNearestEnemies = 6,
    kMenuRecentlyHit = 7,
};

// A build menu offered while the game is paused: a name, the team what it builds joins, and ten
// classes.
struct BuildMenuRecord {
    char name[17] = {};
    int nameSprite = 0;
    int32_t team = 0;
    GameObjectClass* classes[10] = {};
};
constexpr uint32_t kOdfBuildMenuName = 0xcf7a27e8u;
constexpr uint32_t kOdfBuildMenuTeam = 0xcb5fbcaau;
constexpr uint32_t kOdfBuildMenuClassPrefix = 0xf1915444u;  // continued over 1..10
extern const char* const kBuildMenuFiles[kBuildMenuCount];
// Reads a record from a definition file's keys; classes through find (absent or unknown: null).
void BuildMenu_Parse(const OdfFile& file, GameObjectClass* (*find)(const char*), BuildMenuRecord* out);

// The team the menu works on: the user's, or team 1 without a user.
int32_t CommandMenu_PlayerTeam();
// The player may give this object orders: a live unit of the player's team, not the user's own
// craft, with a brain of its own.
bool CommandMenu_MayCommand(GameObject* object);
// It cannot take an order now (a script drives it).
bool CommandMenu_Busy(GameObject* object);

class CommandMenu : public HudElement {
public:
    CommandMenu();
    void PlaceLayers();

    void Init() override;
    void Start() override;
    void End() override;
    void Draw() override;
    bool Save(FILE* stream);
    bool Load();

    // ---- selection ------------------------------------------------------------------------
    void SelectNone();
    void SelectOnly(GameObject* object);
    void AddToSelection(GameObject* object);
    void RemoveFromSelection(GameObject* object);
    void SelectCategory(int category);
    void SelectGroup(int group);
    void StoreGroup(int group);
    void SelectInRect(const MenuRect& rect);
    void ForgetObject(uint32_t handle);
    bool IsSelected(const GameObject* object) const;
    GameObject* SelectedObject(int index) const;

    // ---- orders ---------------------------------------------------------------------------
    void OrderObject(int32_t command, GameObject* object);
    void OrderPosition(int32_t command, const Vector& position);
    // Hands the command to every selected unit the player may command; true when all accept.
    bool AllAccept(int32_t command);
    // The commands every selected unit offers.
    void FillRows();

    // ---- cockpit calls --------------------------------------------------------------------
    // Map load and mission start: selection, hover list, page and highlight cleared, groups kept.
    void Reset();
    // The user's craft changed hands: deselect all, close the page.
    void CockpitReset();
    // Alliances changed: the producer mask and the category masks are rebuilt next frame.
    void RequestRefresh() { refreshPending = 1; }
    void BuildProducerMask();

    // ---- per frame ------------------------------------------------------------------------
    // The input handling and the page (Draw runs it, then paints).
    void Step();
    void Paint();
    // The row a pressed key or click gave; Press carries it out.
    void Press(int row);
    // The radar's tie of an object to a row of the page (-1: none) and the row's colour.
    int RowOf(const GameObject* object, int* colour) const;
    // An order that cannot be carried out: the buzz, and the reason under the menu for a while.
    void Refuse(const char* reason);

    struct ItemRow {
        bool filled = false;   // the row shows something
        int32_t entry = 0;     // command code, class id (above 23), category, or build-menu index
        uint32_t object = 0;   // the object shown in the row
        bool enabled = false;
        int colour = 0;
        float scale = 1.0f;
        float stamp[2] = {-1e30f, -1e30f};
        float lastProgress = -1.0f;
    };

    uint32_t selection[kMenuSelectionMax] = {};
    int selectionCount = 0;
    uint32_t groups[kMenuGroupCount][kMenuGroupMax] = {};
    int32_t groupCount[kMenuGroupCount] = {};
    uint32_t hover[kMenuHoverMax] = {};
    int hoverCount = 0;
    uint32_t nearest[kMenuHoverMax] = {};
    int nearestCount = 0;
    CommandList common;
    int openPage = -1, hoverCategory = -1, highlight = -1;
    int32_t scroll = 0;
    uint32_t presentMask = 0, selectedMask = 0, hitMask = 0;
    uint32_t producerMask = 15;
    // The producers (team slots 1 to 4) the mask was built from: a recycler or factory that joins
    // the team later, or one that is lost, rebuilds it.
    uint32_t producerSlots[4] = {};
    int32_t state = kMenuTop;
    int openBuildMenu = -1;
    // The reason of the last refused order and the game time it is shown until.
    const char* refusal = nullptr;
    float refusalUntil = -1e30f;
    uint8_t cycleEdge = 0;
    uint8_t refreshPending = 0;
    uint8_t nearestPending = 0;
    uint8_t satelliteWas = 0;
    uint8_t markedPlayer = 0;
    int pageEntries = 0;  // how many item rows the page filled
    ItemRow items[kMenuItemRows];
    MenuRect rows[kMenuRowCount] = {};
    int anchorY[kMenuRowCount] = {};
    BuildMenuRecord buildMenus[kBuildMenuCount];
    // Sprites.
    int commandLabels[24] = {};
    int cursorLabels[27] = {};
    int keyNew = 0, keyCancel = 0, keySpace = 0, keyAlt = 0, keyTab = 0, title = 0;
    int keyRows[kMenuItemRows] = {};
    int categoryNames[kMenuCategoryCount] = {};

private:
    // The steps of Step, in their order.
    void FollowProducers();
    bool FollowSatellite(GameObject* player, bool paused);
    void GroupKeys(bool multi);
    void UpdateMasks(bool satellite, float now);
    void ChoosePage(bool paused, bool multi);
    void FillPage(GameObject* player, float now);
    void MoveHighlight();
    void PressRow();
    void MarkPlayer(GameObject* player);
    // The pages FillPage fills.
    void FillBuildList();
    void FillBuildRecord();
    void FillTop(TeamRecord* team, float now);
    void FillCategory(TeamRecord* team);
    void FillCommands();
    void FindNearestEnemies(GameObject* player);
    void FindRecentlyHit(TeamRecord* team, float now);
    void FillObjectRows(const uint32_t* handles, int count, GameObject* player);
};

CommandMenu& CommandMenu_Instance();
// Builds the element once (the display-element table's place).
void CommandMenu_Create();
// Fills the cockpit seam's menu entries and the craft services' cockpit reset.
void CommandMenu_InstallSeam();
// The element's state emptied.
void CommandMenu_Reset();

// A command record: what a press of the menu key (primary) or the alternate key (secondary)
// would order. The aiming sight writes the primary one, the target picker the secondary one.
struct HudCommandRecord {
    int32_t kind = 27;
    GameObject* object = nullptr;
    Vector point{};
    bool hasPoint = false;
};
HudCommandRecord& CommandMenu_Primary();
HudCommandRecord& CommandMenu_Secondary();
void CommandMenu_SetPrimary(int32_t kind, GameObject* object, const Vector* point);
void CommandMenu_SetSecondary(int32_t kind, GameObject* object, const Vector* point);

// The category table: first and last team slot (no slots: first above last).
struct MenuCategory {
    const char* name;
    int first, last;
};
extern const MenuCategory kMenuCategories[kMenuCategoryCount];
