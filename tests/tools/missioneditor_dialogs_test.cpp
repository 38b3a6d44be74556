// The mission editor's Path Options and Object Settings dialogs, run modally over a headless main
// window and driven as a developer would: clicks on their controls and typed characters, posted
// to the main window once the dialog is up and routed by the platform to what lies under the
// pointer or has the focus.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/aipath.h"
#include "ai/aoi.h"
#include "ai/unitprocess.h"
#include "core/app.h"
#include "core/factory.h"
#include "core/registration.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/inputdevices.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/tiny_font.h"
#include "shell/shelldriver.h"
#include "support/world_reset.h"
#include "tools/missioneditor_dialogs.h"

namespace {

// Run posts this before calling the opener. It is therefore handled from inside the dialog's modal
// loop, where OpenDialog can find the dialog among the main window's children.
constexpr uint32_t kRunScript = WM_USER + 90;
// Run arms this timer at 5000 on the virtual clock and kills it once the opener returns, so it
// fires only while a dialog is still open.
constexpr uintptr_t kGiveUpTimer = 90;

// What the dialog showed when it opened, and the developer's hands after that.
struct Shown {
    // Each field holds the text of one dialog control, read by MainProc when the dialog comes up.
    std::string name, value, force, label, independence;
    // Every child of the dialog is asked in turn, so the ids appear in the dialog's child order,
    // which the tests compare exactly.
    std::vector<int> checked;  // the radio buttons checked
};
// Reset at each kRunScript, so after a Run it holds what the last dialog showed; a test reopens
// and cancels a dialog just to read it.
Shown g_shown;
// Set by Run for each dialog and cleared in SetUp; when null, MainProc still takes the snapshot
// but sends no input.
std::function<void(WindowHandle)> g_script;
// Cleared only in SetUp, so once the timer fires every later Run in the same test also reports it.
bool g_gaveUp = false;
// One entry per kRunScript handled, so an opener that shows no dialog adds nothing;
// NothingToEditOpensNothing relies on that.
std::vector<std::string> g_events;  // each dialog up, with the mouse as it found it

// The player's mouse: held by the game (the cursor hidden and kept to a window) or free.
std::string MouseState() {
    // A negative show count means hidden; NothingToEditOpensNothing expects -1 after capture.
    const bool hidden = Plat_CursorShowCount() < 0, kept = Plat_CursorClipWindow() != 0;
    if (hidden && kept) return "held";
    if (!hidden && !kept) return "free";
    return hidden ? "hidden" : "kept";
}

// Returns the first dialog among the window's children, or 0 when none is open.
WindowHandle OpenDialog(WindowHandle main) {
    for (WindowHandle child : Plat_GetChildren(main))
        if (Plat_IsDialog(child)) return child;
    return 0;
}

// The window procedure behind the tests: it takes the dialog's snapshot and hands the dialog to
// the script, and it ends a dialog that outlives its time.
LResult MainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    if (message == kRunScript) {
        const WindowHandle dialog = OpenDialog(window);
        g_events.push_back(dialog ? "dialog up, mouse " + MouseState() : "no dialog");
        if (!dialog) return 0;
        // Cleared first so a control missing from this dialog cannot keep text from the previous
        // one.
        g_shown = Shown{};
        g_shown.name = Plat_GetDlgItemText(dialog, kControlPathName);
        g_shown.value = Plat_GetDlgItemText(dialog, kControlAreaValue);
        g_shown.force = Plat_GetDlgItemText(dialog, kControlAreaForce);
        g_shown.label = Plat_GetDlgItemText(dialog, kControlObjectLabel);
        g_shown.independence = Plat_GetDlgItemText(dialog, kControlIndependence);
        for (WindowHandle control : Plat_GetChildren(dialog))
            if (Plat_IsDlgButtonChecked(dialog, Plat_GetDlgCtrlID(control)) == BST_CHECKED)
                g_shown.checked.push_back(Plat_GetDlgCtrlID(control));
        // The script only posts input to the main window; that input is handled after this
        // returns, by the same modal loop.
        if (g_script) g_script(dialog);
        return 0;
    }
    if (message == WM_TIMER && wParam == kGiveUpTimer) {
        // A script that never closed its dialog fails instead of waiting for ever.
        g_gaveUp = true;
        Plat_KillTimer(window, kGiveUpTimer);
        // Ending the dialog lets the modal loop return, so Run's open() finishes instead of
        // blocking the test.
        if (const WindowHandle dialog = OpenDialog(window)) Plat_EndDialog(dialog, -2);
        return 0;
    }
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

// Packs x into the low 16 bits and y into the high 16; for example, (130, 50) gives 0x00320082.
// Negative values wrap within their 16 bits.
LParam Point(int x, int y) { return static_cast<LParam>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }

// The hands: input posted to the main window, in window pixels.
struct Hands {
    // Input goes here; the platform routes it to the dialog control under the pointer or with the
    // focus.
    WindowHandle main = 0;
    // Used only to look up controls and their placement.
    WindowHandle dialog = 0;

    // Clicks the centre of the control in main-window pixels: the dialog's offset plus the middle
    // of the control within it. A dialog at left 100 with a control from 10 to 50 gives x = 100 +
    // 30 = 130. A failed ASSERT returns only from Click, and the script goes on.
    void Click(int id) const {
        const WindowHandle control = Plat_GetDlgItem(dialog, id);
        ASSERT_NE(control, 0u) << "no control " << id;
        PlatRect box, place;
        ASSERT_TRUE(Plat_GetChildPlacement(dialog, &box));
        ASSERT_TRUE(Plat_GetChildPlacement(control, &place));
        const int x = box.left + (place.left + place.right) / 2, y = box.top + (place.top + place.bottom) / 2;
        // The pointer is moved there first, so the button events are routed to what now lies under
        // it.
        Plat_PostMessage(main, WM_MOUSEMOVE, 0, Point(x, y));
        Plat_PostMessage(main, WM_LBUTTONDOWN, 1, Point(x, y));
        Plat_PostMessage(main, WM_LBUTTONUP, 0, Point(x, y));
    }
    // Clicks into the edit, rubs out what it holds and types the text.
    void Type(int id, const std::string& text) const {
        Click(id);
        for (int i = 0; i < 80; ++i) Plat_PostMessage(main, WM_CHAR, 8, 0);
        // Cast through unsigned char so bytes above 127 do not sign-extend into a huge WParam.
        for (char c : text) Plat_PostMessage(main, WM_CHAR, WParam(static_cast<unsigned char>(c)), 0);
    }
};

// A concrete unit AI for the objects (its kind does not matter here).
FactoryReg g_unitFactory{"DialogTestUnit"};
// Does nothing when executed; it exists so the object has a unit AI whose independence the dialog
// can change.
class DialogTestUnit : public UnitProcess {
public:
    using UnitProcess::UnitProcess;
    const FactoryReg* GetFactory() const override { return &g_unitFactory; }
    void Execute() override {}
};

// Builds plain GameObjects, and Derive yields no subclass.
class PlainClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

class MissionEditorDialogTest : public ::testing::Test {
protected:
    // The virtual clock is set before any timer is armed, so kGiveUpTimer counts virtual time. The
    // window becomes the app's main window, which the editor opens its dialogs over. The mouse is
    // captured last, so each test starts with the mouse "held".
    void SetUp() override {
        ResetWorldForTest();
        Plat_UseVirtualClock(1000);
        Plat_ClearMessages();
        ASSERT_TRUE(Plat_RegisterFont(TinyFont()));
        ASSERT_TRUE(Plat_RegisterClass("EditorDialogMain", MainProc));
        main_ = Plat_CreateWindow("EditorDialogMain", "main", 640, 480);
        ASSERT_NE(main_, 0u);
        Plat_ShowWindow(main_, SW_SHOW);
        App_Globals().mainWindow = main_;
        g_script = nullptr;
        g_gaveUp = false;
        g_events.clear();
        Mouse_Capture();  // the game holds the mouse while it plays
        ASSERT_EQ(MouseState(), "held");
        GameObject_PoolInit();
        TeamRecord_CreateAll();
    }
    // Units are deleted before the objects they were built for, and objects before their classes;
    // entities go after both.
    void TearDown() override {
        for (DialogTestUnit* unit : units_) delete unit;
        for (GameObject* object : objects_) delete object;
        for (auto& cls : classes_) delete cls;
        Entities_RemoveAll();
        for (Entity* root : roots_)
            if (root->state == kEntityAlive && root->id != 0 && !Entity_GetParent(root)) Entity_Release(root);
        EntityAlloc_FreeAll();
        TeamRecord_DestroyAll();
        AOI_Reset();
        AiPaths_Reset();
        App_Globals().mainWindow = 0;
        // Checked because a test may already have destroyed the window.
        if (Plat_IsWindow(main_)) Plat_DestroyWindow(main_);
        Plat_ClearMessages();
        Plat_DialogReset();
        Plat_DrawReset();
        Plat_UseRealClock();
        Plat_Shutdown();
    }

    // Runs the opener with the script as the developer's hands once its dialog is up.
    bool Run(const std::function<bool()>& open, const std::function<void(const Hands&)>& script) {
        // Captures this for main_ at call time, so Hands always posts to the fixture's own window.
        g_script = [this, script](WindowHandle dialog) { script(Hands{main_, dialog}); };
        Plat_PostMessage(main_, kRunScript, 0, 0);
        Plat_SetTimer(main_, kGiveUpTimer, 5000);
        const bool result = open();
        Plat_KillTimer(main_, kGiveUpTimer);
        Plat_ClearMessages();
        // EXPECT, not ASSERT, so the opener's result is still returned for the test's own checks.
        EXPECT_FALSE(g_gaveUp) << "the dialog was still open after its script";
        return result;
    }
    bool PathOptions(AiPath* path, const std::function<void(const Hands&)>& script) {
        return Run([path] { return MissionEditor_PathOptions(path); }, script);
    }
    bool ObjectSettings(GameObject* object, const std::function<void(const Hands&)>& script) {
        return Run([object] { return MissionEditor_ObjectSettings(object); }, script);
    }

    // A named path round the box of two corners.
    AiPath* Box(float x0, float z0, float x1, float z1, const char* name = "ridge") {
        auto* path = new AiPath(name, 0);
        path->points = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
        return path;
    }
    // An object of a class with the signature, with a unit AI of the independence.
    GameObject* Unit(const char* signature, int32_t independence) {
        auto* cls = new PlainClass();
        cls->signature = Signature(signature);
        cls->label = "unit";
        classes_.push_back(cls);
        Entity* root = Entity_New(nullptr);
        Entity_SetName(root, "unit");
        // Puts 1 in the entity's team bits, masked so it cannot spill into other flags.
        root->flags |= (1u << kEntityTeamShift) & kEntityTeamMask;
        Entities_Add(root, 0, nullptr, nullptr);
        roots_.push_back(root);
        GameObject* object = GameObject_New<GameObject>(root, cls);
        objects_.push_back(object);
        object->independence = independence;
        // The unit AI is built for the object; the tests expect it to carry the same independence
        // after OK.
        units_.push_back(new DialogTestUnit(nullptr, object));
        return object;
    }

    WindowHandle main_ = 0;
    std::vector<GameObjectClass*> classes_;
    std::vector<GameObject*> objects_;
    std::vector<DialogTestUnit*> units_;
    std::vector<Entity*> roots_;
};

TEST_F(MissionEditorDialogTest, PathOptionsMakesChangesAndDeletesTheAreaAndCancelChangesNothing) {
    // result is the opener's return; hasArea through inside describe the path's area afterwards.
    struct Case {
        const char* name;
        bool hadArea;        // an interesting inside area, value 4, Defend 20
        std::function<void(const Hands&)> hands;
        bool result;
        bool hasArea;
        int32_t force, value;
        bool interesting, inside;
    };
    // An Attack adds 100 to the force, so Attack 30 is stored as 130. A boring area ignores the
    // typed numbers and stores value -1 and force 0. Value 0 in the Attack case is the new path's
    // shown value, left untouched.
    const Case cases[] = {
        {"a Defend area with force 30", false,
         [](const Hands& h) {
             h.Click(kControlPathKindArea);
             h.Click(kControlInteresting);
             h.Type(kControlAreaValue, "6");
             h.Type(kControlAreaForce, "30");
             h.Click(IDOK);
         },
         true, true, 30, 6, true, true},
        {"an Attack area with force 30", false,
         [](const Hands& h) {
             h.Click(kControlPathKindArea);
             h.Click(kControlInteresting);
             h.Click(kControlOutside);
             h.Type(kControlAreaForce, "30");
             h.Click(kControlAttack);
             h.Click(IDOK);
         },
         true, true, 130, 0, true, false},
        {"a new boring area is stored with value -1 and force 0", false,
         [](const Hands& h) {
             h.Click(kControlPathKindArea);
             h.Type(kControlAreaValue, "5");
             h.Type(kControlAreaForce, "30");
             h.Click(IDOK);
         },
         true, true, 0, -1, false, true},
        {"an area made boring drops its value and force", true,
         [](const Hands& h) {
             h.Click(kControlBoring);
             h.Click(IDOK);
         },
         true, true, 0, -1, false, true},
        {"Path deletes the area", true,
         [](const Hands& h) {
             h.Click(kControlPathKindPath);
             h.Click(IDOK);
         },
         true, false, 0, 0, false, false},
        {"Cancel changes nothing", true,
         [](const Hands& h) {
             h.Type(kControlPathName, "renamed");
             h.Click(kControlPathKindPath);
             h.Click(kControlAttack);
             h.Type(kControlAreaForce, "77");
             h.Click(IDCANCEL);
         },
         false, true, 20, 4, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied per case, so each case starts from one fresh "ridge" path.
        AOI_Reset();
        AiPaths_Reset();
        AiPath* path = Box(0, 0, 20, 20);
        // Team 2, interesting, inside, value 4, force 20: the area the hadArea comment describes.
        if (c.hadArea) new AOI(path, 2, true, true, 4, 20);
        EXPECT_EQ(PathOptions(path, c.hands), c.result);
        // The label stays "ridge" even in the Cancel case, where "renamed" was typed.
        EXPECT_EQ(path->label, "ridge");
        const AOI* area = AOI_FindByOwner(path);
        ASSERT_EQ(area != nullptr, c.hasArea);
        // At most one area exists afterwards, so OK replaces a path's area instead of adding a
        // second.
        EXPECT_EQ(AOIs().size(), c.hasArea ? 1u : 0u);
        if (!area) continue;
        EXPECT_EQ(area->team, 2) << "the editor's areas are of kind 2";
        EXPECT_EQ(area->force, c.force);
        EXPECT_EQ(area->value, c.value);
        EXPECT_EQ(area->interesting, c.interesting);
        EXPECT_EQ(area->inside, c.inside);
    }
}

TEST_F(MissionEditorDialogTest, AnAttackAreaShowsAttackWithItsForceLessTheHundredWhenReopened) {
    AiPath* path = Box(0, 0, 20, 20);
    ASSERT_TRUE(PathOptions(path, [](const Hands& h) {
        h.Click(kControlPathKindArea);
        h.Click(kControlInteresting);
        h.Click(kControlAttack);
        h.Type(kControlAreaValue, "8");
        h.Type(kControlAreaForce, "30");
        h.Click(IDOK);
    }));
    ASSERT_NE(AOI_FindByOwner(path), nullptr);
    // Attack with 30 typed is stored as 30 + 100.
    EXPECT_EQ(AOI_FindByOwner(path)->force, 130);
    // Reopened only to read what the dialog shows, then cancelled.
    EXPECT_FALSE(PathOptions(path, [](const Hands& h) { h.Click(IDCANCEL); }));
    EXPECT_EQ(g_shown.name, "ridge");
    EXPECT_EQ(g_shown.force, "30");
    EXPECT_EQ(g_shown.value, "8");
    EXPECT_EQ(g_shown.checked,
              (std::vector<int>{kControlPathKindArea, kControlInteresting, kControlInside, kControlAttack}));
    // A plain path shows a Path, Boring, Inside, Defend of nothing.
    AiPath* plain = Box(0, 0, 5, 5, "plain");
    EXPECT_FALSE(PathOptions(plain, [](const Hands& h) { h.Click(IDCANCEL); }));
    // A path with no area shows the first choice of each group.
    EXPECT_EQ(g_shown.checked, (std::vector<int>{kControlPathKindPath, kControlBoring, kControlInside, kControlDefend}));
    EXPECT_EQ(g_shown.value, "0");
    EXPECT_EQ(g_shown.force, "0");
}

TEST_F(MissionEditorDialogTest, TheMouseIsReleasedWhileADialogIsUpAndCapturedAfter) {
    AiPath* path = Box(0, 0, 20, 20);
    // Each dialog must free the mouse while up and hold it again when closed.
    PathOptions(path, [](const Hands& h) { h.Click(IDCANCEL); });
    EXPECT_EQ(MouseState(), "held");
    GameObject* object = Unit("WING", 1);
    ObjectSettings(object, [](const Hands& h) { h.Click(IDOK); });
    EXPECT_EQ(MouseState(), "held");
    EXPECT_EQ(g_events, (std::vector<std::string>{"dialog up, mouse free", "dialog up, mouse free"}));
    // Both dialog windows are destroyed, not merely hidden.
    EXPECT_TRUE(Plat_GetChildren(main_).empty()) << "both dialogs are gone";
}

TEST_F(MissionEditorDialogTest, TheMissionsLastFrameStaysInViewRoundTheDialog) {
    ASSERT_TRUE(Plat_SurfaceOpen(main_));
    // A frame of the mission at half the canvas size: blue above, orange below.
    std::vector<uint32_t> frame(320 * 240, 0x000000FFu);
    for (size_t i = 320 * 120; i < frame.size(); ++i) frame[i] = 0x00FF8000u;
    ASSERT_TRUE(Plat_SurfacePresent32(main_, frame.data(), 320, 240, 320));
    std::vector<uint32_t> seen;
    g_script = nullptr;
    Run([this] { return MissionEditor_PathOptions(Box(0, 0, 20, 20)); },
        [&seen](const Hands& h) {
            // The canvas is read inside the script, so the sample is taken while the dialog is
            // still up.
            Plat_DialogFlush();
            const uint32_t* canvas = Plat_CanvasPixels(h.main);
            ASSERT_NE(canvas, nullptr);
            // Column 5 on canvas rows 5 and 470. Scaled up twice, these are frame rows 2 (blue)
            // and 235 (orange). The mask drops the top byte.
            for (int y : {5, 470}) seen.push_back(canvas[y * 640 + 5] & 0xFFFFFF);
            h.Click(IDCANCEL);
        });
    // Canvas words are 0x00BBGGRR.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0xFF0000u, 0x0080FFu}));
}

TEST_F(MissionEditorDialogTest, TheNameIsCutAtThirtyNineAndAnEmptyNameKeepsTheOldOne) {
    const std::string fifty(50, 'n');
    struct Case {
        const char* typed;
        std::string stored;
    } cases[] = {
        {fifty.c_str(), std::string(39, 'n')},
        {"", "ridge"},
        {"gully", "gully"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Reset per case, so a name from an earlier case cannot collide in the path registry.
        AiPaths_Reset();
        AiPath* path = Box(0, 0, 20, 20);
        const std::string typed = c.typed;
        EXPECT_TRUE(PathOptions(path, [typed](const Hands& h) {
            h.Type(kControlPathName, typed);
            h.Click(IDOK);
        }));
        EXPECT_EQ(path->label, c.stored);
        // The registry is looked up under the stored name, so a rename must be reflected there
        // too.
        EXPECT_EQ(AiPath_Find(c.stored.c_str()), path);
    }
    // Applied without the dialog, a longer name is cut the same way.
    AiPath* path = Box(0, 0, 20, 20);
    // Applying fields read from the path, with only the name changed, tests the cut without the
    // edit control's own limits.
    PathAreaFields fields = MissionEditor_ReadPathArea(path);
    fields.name = fifty;
    PathOptions_Apply(path, fields);
    EXPECT_EQ(path->label, std::string(39, 'n'));
}

TEST_F(MissionEditorDialogTest, EnterIsOkAndEscapeIsCancel) {
    AiPath* path = Box(0, 0, 20, 20);
    auto typeThen = [this](AiPath* p, char key) {
        return PathOptions(p, [this, key](const Hands& h) {
            h.Type(kControlPathName, "gully");
            // Sent as a character after the typing; 27 must end the dialog as Cancel and 13 as OK.
            Plat_PostMessage(main_, WM_CHAR, WParam(key), 0);
        });
    };
    EXPECT_FALSE(typeThen(path, 27));
    EXPECT_EQ(path->label, "ridge");
    EXPECT_TRUE(typeThen(path, 13));
    EXPECT_EQ(path->label, "gully");
}

TEST_F(MissionEditorDialogTest, NumbersThatDoNotReadAsNumbersKeepTheOldValue) {
    struct Case {
        const char* text;
        int32_t read;
    } cases[] = {
        {"30", 30}, {"-5", -5}, {"+7", 7}, {" 8 ", 8}, {"", 11}, {"12x", 11},
        {"abc", 11}, {"1.5", 11}, {"-", 11}, {"99999999999", 11}, {"2147483647", 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(MissionEditor_ReadNumber(c.text, 11), c.read) << '"' << c.text << '"';

    // Through the dialog: an area keeps its value and force when the fields hold words.
    AiPath* path = Box(0, 0, 20, 20);
    // Force 120 is an Attack of 20; the dialog shows 20, and with the force field emptied the old
    // 120 must be stored back.
    new AOI(path, 2, true, true, 4, 120);
    EXPECT_TRUE(PathOptions(path, [](const Hands& h) {
        h.Type(kControlAreaValue, "lots");
        h.Type(kControlAreaForce, "");
        h.Click(IDOK);
    }));
    EXPECT_EQ(AOI_FindByOwner(path)->value, 4);
    EXPECT_EQ(AOI_FindByOwner(path)->force, 120) << "shown as Attack 20, stored back the same";
    // The largest force an Attack can carry is the largest the record holds.
    PathAreaFields fields = MissionEditor_ReadPathArea(path);
    // An Attack read back from the area; adding the hundred to 2147483647 must still store
    // 2147483647.
    fields.force = 2147483647;
    PathOptions_Apply(path, fields);
    EXPECT_EQ(AOI_FindByOwner(path)->force, 2147483647);
}

TEST_F(MissionEditorDialogTest, TheAreaTablesAreRebuiltAfterApplySoTheNewAreaIsFound) {
    // In the expected rows, the 0..20 box covers cells 0 and 1 of a 4 × 4 grid.
    AOI_SetupGrid(0, 0, 10, 4, 4);
    AiPath* path = Box(0, 0, 20, 20);
    // Before any Apply, team 2 has no value grid at all.
    EXPECT_EQ(AOI_GetValueGrid(2, true), nullptr) << "team 2 has no area yet";
    ASSERT_TRUE(PathOptions(path, [](const Hands& h) {
        h.Click(kControlPathKindArea);
        h.Click(kControlInteresting);
        h.Type(kControlAreaValue, "9");
        h.Type(kControlAreaForce, "3");
        h.Click(IDOK);
    }));
    // The grids as rows of cells, z upward from the first row.
    auto rows = [](const int32_t* grid) {
        std::vector<std::string> out;
        for (int z = 0; grid && z < 4; ++z) {
            std::string row;
            for (int x = 0; x < 4; ++x) row += grid[z * 4 + x] ? char('0' + grid[z * 4 + x] % 10) : '.';
            out.push_back(row);
        }
        return out;
    };
    // The box covers the cells 0..1 on both axes of the 4 x 4 grid.
    EXPECT_EQ(rows(AOI_GetValueGrid(2, true)), (std::vector<std::string>{"99..", "99..", "....", "...."}));
    EXPECT_EQ(rows(AOI_GetForceGrid(2)), (std::vector<std::string>{"33..", "33..", "....", "...."}));
    // Another area of the team stays; the one made a plain path again leaves the tables.
    new AOI(Box(30, 30, 40, 40, "corner"), 2, true, true, 5, 1);
    ASSERT_TRUE(PathOptions(path, [](const Hands& h) {
        h.Click(kControlPathKindPath);
        h.Click(IDOK);
    }));
    // Only the corner area's value 5 remains, so Apply removed the deleted area from the rebuilt
    // grid.
    EXPECT_EQ(rows(AOI_GetValueGrid(2, true)), (std::vector<std::string>{"....", "....", "....", "...5"}));
}

TEST_F(MissionEditorDialogTest, ObjectSettingsStoresTheLabelAndAWingmansIndependence) {
    struct Case {
        const char* name;
        const char* signature;
        const char* typedLabel;  // null: the label is left as shown
        const char* typedIndependence;
        bool ok;                  // OK, else Cancel
        bool result;
        std::string shownIndependence;
        std::string label;        // "" : none
        int32_t independence;     // of the object and its unit AI afterwards
    };
    const std::string sixty(60, 'L');
    const Case cases[] = {
        {"a wingman's independence", "WING", "scout", "0", true, true, "1", "scout", 0},
        {"another unit shows and keeps its own", "GOBJ", "tank", "0", true, true, "0", "tank", 1},
        {"a long label is cut at 45", "WING", sixty.c_str(), "2", true, true, "1", std::string(45, 'L'), 2},
        {"an empty label changes nothing", "WING", "", "0", true, false, "1", "", 1},
        {"Cancel changes nothing", "WING", "scout", "0", false, false, "1", "", 1},
        {"a word keeps the independence", "WING", "scout", "some", true, true, "1", "scout", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* object = Unit(c.signature, 1);
        // Copied into locals because the script captures them by reference and runs while they are
        // still in scope.
        const std::string label = c.typedLabel ? c.typedLabel : "", independence = c.typedIndependence;
        const bool ok = c.ok;
        EXPECT_EQ(ObjectSettings(object, [&](const Hands& h) {
                      h.Type(kControlObjectLabel, label);
                      h.Type(kControlIndependence, independence);
                      h.Click(ok ? IDOK : IDCANCEL);
                  }),
                  c.result);
        // Each case's object is new and has no label, so the dialog always opens with an empty
        // label.
        EXPECT_EQ(g_shown.label, "");
        EXPECT_EQ(g_shown.independence, c.shownIndependence);
        EXPECT_EQ(object->label ? std::string(object->label) : std::string(), c.label);
        EXPECT_EQ(object->independence, c.independence);
        // The unit AI must end with the same independence as its object.
        EXPECT_EQ(units_.back()->independence, c.independence);
    }
    // Reopened, the dialog shows what was stored.
    GameObject* object = Unit("WING", 1);
    ASSERT_TRUE(ObjectSettings(object, [](const Hands& h) {
        h.Type(kControlObjectLabel, "leader");
        h.Type(kControlIndependence, "3");
        h.Click(IDOK);
    }));
    // Cancelled just to read back the label and independence the dialog shows.
    EXPECT_FALSE(ObjectSettings(object, [](const Hands& h) { h.Click(IDCANCEL); }));
    EXPECT_EQ(g_shown.label, "leader");
    EXPECT_EQ(g_shown.independence, "3");
}

TEST_F(MissionEditorDialogTest, NothingToEditOpensNothing) {
    // A null target opens no dialog and posts nothing, so the mouse is never released.
    EXPECT_FALSE(MissionEditor_PathOptions(nullptr));
    EXPECT_FALSE(MissionEditor_ObjectSettings(nullptr));
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(MouseState(), "held") << "the mouse stays as it was";
    // Without a main window there is nothing to open the dialog over: nothing changes.
    App_Globals().mainWindow = 0;
    AiPath* path = Box(0, 0, 20, 20);
    EXPECT_FALSE(MissionEditor_PathOptions(path));
    EXPECT_EQ(path->label, "ridge");
    EXPECT_TRUE(g_events.empty());
    // The cursor is back at a show count of -1, where SetUp's capture left it.
    EXPECT_EQ(Plat_CursorShowCount(), -1) << "the cursor is hidden again";
}

}  // namespace
