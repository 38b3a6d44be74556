// The shell's shared services: the key-binding table, mission descriptions and series, the
// pointer speed, cursors, the controller profile and the loading progress bar.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/app.h"
#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/playerdef.h"
#include "core/seams/shell.h"
#include "interface/inputmap.h"
#include "platform/mousespeed.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "shell/shellinstall.h"
#include "shell/shellservices.h"
#include "support/data_root_fixture.h"
#include "support/exit_trap.h"
#include "widget_fixture.h"

namespace {

// ---- key binding ---------------------------------------------------------------------------

TEST(InputConfigTest, DefaultRowsHoldTheirActionsKeysAndLocks) {
    // A default-built table is enough here: the rows are expected to hold their defaults straight
    // from construction, with no file read first.
    const InputConfig config;
    struct Row {
        int index;
        const char* action;
        const char* key;
        int locked;
    };
    // Each row's action, key name and locked flag as the defaults are expected to give them. Rows
    // 12, 16, 26, 27 and 31 are locked, while rows 0 and 11 can be rebound.
    const Row rows[] = {
        {0, "throttle_up", "Q", 0},     {11, "weapon_cycle", "KeypadEnter", 0}, {12, "menu_press", "Space", 1},
        {16, "alt_press", "Alt", 1},    {26, "mode_select_0", "Zero", 1},       {27, "frontal_target", "T", 1},
        {31, "abandon", "H", 1},        {46, "RESERVED", "F15", 1},             {47, "RESERVED", "NUMLock", 1},
        {52, "RESERVED", "BackQuote", 1}, {61, "RESERVED", "R", 1},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(config.rows[r.index].action, r.action) << r.index;
        EXPECT_STREQ(config.rows[r.index].key, r.key) << r.index;
        EXPECT_EQ(config.rows[r.index].locked, r.locked) << r.index;
    }
    // Every row from 47 through 61 is a reserved placeholder, and row 46 is one too.
    for (int i = 47; i <= 61; ++i) EXPECT_STREQ(config.rows[i].action, "RESERVED") << i;
    // get_key answers with the row index, so "frontal_target" gives 27, matching its entry in the
    // table above.
    EXPECT_EQ(config.get_key("frontal_target"), 27);
}

TEST(InputConfigTest, BindRefusesATakenKeyALockedRowAndAnUnknownAction) {
    struct Case {
        const char* action;
        const char* key;
        int answer;
    };
    // Bind refuses a key that another row already holds, a locked row and an action that no row
    // names. It answers 0 in each of those cases and 1 when the binding is made.
    const Case cases[] = {
        {"throttle_up", "S", 0},     // throttle_down holds S
        {"throttle_up", "Space", 0}, // menu_press holds it
        {"menu_press", "J", 0},      // locked
        {"no_such", "J", 0},
        {"throttle_up", "J", 1},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so a binding made by one case cannot make a later case's
        // key look taken.
        InputConfig config;
        InputConfig before = config;
        EXPECT_EQ(config.Bind(c.action, c.key), c.answer) << c.action << " " << c.key;
        if (c.answer == 0) {
            // The byte-wise compare of the whole rows array proves that a refused Bind leaves
            // every row untouched, not just the named one.
            EXPECT_EQ(std::memcmp(&before.rows, &config.rows, sizeof config.rows), 0) << c.action << " " << c.key;
        } else {
            // On success, the row found by the action's name now carries the requested key name.
            EXPECT_STREQ(config.rows[config.get_key(c.action)].key, c.key);
        }
    }
}

TEST(InputConfigTest, AnUnboundKeyCanBeTakenByAnotherRow) {
    InputConfig config;
    // Unbind answers 1 for a known action, and afterwards get_key no longer finds the action's row
    // and answers -1.
    EXPECT_EQ(config.Unbind("jump"), 1);
    EXPECT_EQ(config.get_key("jump"), -1);
    // The unbound row's key becomes the literal text "NULL", so that text counts as a taken key
    // like any other.
    EXPECT_EQ(config.Bind("turbo", "NULL"), 0) << "NULL is held by the unbound row";
    EXPECT_EQ(config.Unbind("turbo"), 1);
    // After the Unbind calls above, E can be bound to turbo.
    EXPECT_EQ(config.Bind("turbo", "E"), 1);
    EXPECT_EQ(config.Unbind("no_such"), 0);
}

// Gives each test its own data root, so the files written under root and root/profile are scratch.
class InputConfigFileTest : public DataRootTest {};

TEST_F(InputConfigFileTest, AnUnknownActionInGetKeyIsFatal) {
    // The trap turns the program's exit into a value that RunForExit can return, so the fatal path
    // can be checked without ending the test run.
    ExitTrap trap;
    const InputConfig config;
    // An unknown action in get_key does not answer -1 as an unbound one does: it exits with code
    // 112 after showing an error box.
    EXPECT_EQ(RunForExit([&] { config.get_key("no_such"); }), 112);
    ASSERT_FALSE(Plat_MessageBoxLog().empty());
    EXPECT_EQ(Plat_MessageBoxLog().back().text, "Gravenholt (input_config) get_key Error!");
}

TEST_F(InputConfigFileTest, ApplyWritesTheActionsKeyboardLineIntoTheKeyMap) {
    {
        // The map file in the data root that Apply reads from, with one keyboard line and one
        // mouse line under the action.
        std::ofstream out(root + "/input.map");
        out << "jump {\n\t+ keyboard E\n\t+ mouse RightBtn\n}\n";
    }
    InputConfig config;
    ASSERT_EQ(config.Unbind("jump"), 1);
    // Apply answers 0 for an unbound action and for an unknown one, and writes nothing for either.
    EXPECT_EQ(config.Apply("jump"), 0) << "unbound";
    EXPECT_EQ(config.Apply("no_such"), 0);
    ASSERT_EQ(config.Bind("jump", "J"), 1);
    EXPECT_EQ(config.Apply("jump"), 1);
    std::ifstream in(root + "/profile/input.map");
    std::stringstream text;
    text << in.rdbuf();
    // Apply writes the copy under profile/, swaps only the keyboard line's key for the row's key
    // J, keeps the mouse line, and ends the block with an extra blank line.
    EXPECT_EQ(text.str(), "jump {\n\t+ keyboard J\n\t+ mouse RightBtn\n}\n\n");
}

// ---- descriptions --------------------------------------------------------------------------

class DescriptionTest : public DataRootTest {};

TEST_F(DescriptionTest, TheNameUpToItsFirstDotTakesDesAndTheTextIsCutToTheBuffer) {
    // Far larger than the description buffer, to force the cut.
    const std::string big(200000, 'x');
    Install({{"misn03.des", "Hold the ridge."}, {"plain.des", "No dot here."}, {"big.des", big}});
    struct Case {
        const char* mission;
        std::string text;
    };
    // "misn03.old.qmn" reads misn03.des because the name is cut at its first dot. A name with no
    // dot gets ".des" appended whole, and a missing file gives the fixed "NO DESCRIPTION" text.
    const Case cases[] = {
        {"misn03.qmn", "Hold the ridge."},
        {"misn03.old.qmn", "Hold the ridge."},  // from the first dot
        {"plain", "No dot here."},
        {"missing.qmn", "NO DESCRIPTION"},
        {"big.qmn", std::string(kShellDescriptionSize - 1, 'x')},
    };
    // The buffer runs 16 guard bytes past kShellDescriptionSize, all '#', so any write beyond the
    // allowed size would show.
    std::vector<char> buffer(kShellDescriptionSize + 16, '#');
    for (const Case& c : cases) {
        Shell_ReadDescription(c.mission, buffer.data());
        EXPECT_EQ(std::string(buffer.data()), c.text) << c.mission;
        // The 200000-byte file leaves kShellDescriptionSize - 1 characters plus the terminator, so
        // the byte at the size itself stays '#'.
        EXPECT_EQ(buffer[kShellDescriptionSize], '#') << "nothing written past the buffer";
    }
}

// ---- missions ------------------------------------------------------------------------------

class MissionSeriesTest : public ::testing::Test {
protected:
    // Both the map name and the game state are process-wide, so they are put back after each test
    // to keep cases from leaking into later tests.
    void TearDown() override {
        CmdLine_Globals().mapName.clear();
        Game_SetState(5);
    }
};

TEST_F(MissionSeriesTest, SeriesAndIndexComeFromTheExactFileName) {
    struct Case {
        const char* name;
        int series, index;
    };
    // The name must match exactly: "misn02b.qmn" is series 1 index 0 and "misn18.qmn" series 1
    // index 16, so series-1 indices count from mission 02. "misns3" gives series 2 index 2, and
    // the upper-case, unknown and empty names give series 0 and index -1.
    const Case cases[] = {
        {"misn02b.qmn", 1, 0}, {"misn18.qmn", 1, 16}, {"misns3.qmn", 2, 2}, {"tran04.qmn", 3, 3},
        {"MISN03.QMN", 0, -1}, {"play01.qmn", 0, -1}, {"", 0, -1},
    };
    for (const Case& c : cases) {
        CmdLine_Globals().mapName = c.name;
        EXPECT_EQ(Shell_GetMissionSeries(), c.series) << c.name;
        EXPECT_EQ(Shell_GetMissionIndex(), c.index) << c.name;
    }
}

TEST_F(MissionSeriesTest, TheLastMissionCountsOnlyOnceItWasWonOrTheShellSaidSo) {
    struct Case {
        const char* name;
        int series;
        int gameState;
        bool useResult;
        int result;
        bool last;
    };
    // misn18 in series 1 counts as last with game state 1. With state 0 it counts only when
    // useResult is set and the dialog result is 2, so the result alone does nothing. misn18 is not
    // last for series 2, and misn17 is not last for series 1.
    const Case cases[] = {
        {"misn18.qmn", 1, 1, false, 0, true},
        {"misn18.qmn", 1, 0, false, 0, false},
        {"misn18.qmn", 1, 0, true, 2, true},
        {"misn18.qmn", 1, 0, false, 2, false},
        {"misn18.qmn", 2, 1, false, 0, false},
        {"misn17.qmn", 1, 1, false, 0, false},
        {"misns8.qmn", 2, 1, false, 0, true},
        {"tran04.qmn", 3, 1, false, 0, true},
    };
    for (const Case& c : cases) {
        CmdLine_Globals().mapName = c.name;
        Game_SetState(c.gameState);
        Shell_State().dialogResult = c.result;
        EXPECT_EQ(Shell_IsLastMission(c.series, c.useResult), c.last)
            << c.name << " series " << c.series << " state " << c.gameState;
    }
}

TEST(MissionTableTest, WorldsFollowTheCampaignsAndEveryFirstCampaignMissionHasABriefing) {
    // The expected body of each of the 17 first-campaign missions and the 8 second-campaign ones.
    const int firstCampaign[17] = {1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7};
    const int secondCampaign[8] = {3, 3, 4, 4, 6, 6, 6, 6};
    int count = 0;
    const MissionEntry* one = Shell_MissionTable(1, &count);
    ASSERT_EQ(count, 17);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(one[i].body, firstCampaign[i]) << i;
        EXPECT_STRNE(one[i].briefing, "NULL") << i;
    }
    EXPECT_STRNE(one[0].picture, "NULL");
    const MissionEntry* two = Shell_MissionTable(2, &count);
    ASSERT_EQ(count, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(two[i].body, secondCampaign[i]) << i;
    char out[64];
    struct Case {
        int series, index;
        const char* text;
    };
    // Body texts by series and index: series 1 index 2 has body 2 and reads "mars.txt". Series 3,
    // an index past the table (17) and a negative index all still answer 1, with "moon.txt".
    const Case texts[] = {{1, 2, "mars.txt"}, {1, 16, "achilles.txt"}, {2, 4, "titan.txt"},
                          {3, 0, "moon.txt"}, {1, 17, "moon.txt"}, {2, -1, "moon.txt"}};
    for (const Case& c : texts) {
        EXPECT_EQ(Shell_GetBodyText(c.series, c.index, out), 1);
        EXPECT_STREQ(out, c.text) << c.series << " " << c.index;
    }
}

// A scratch data root whose "label.map" holds the text, while it lives.
class LabelMapRoot {
public:
    // Opens a fresh scratch data root and writes label.map into it. The directory cache is then
    // forgotten so that lookups see the new file instead of a cached listing.
    explicit LabelMapRoot(const std::string& text) {
        scratch_.Open();
        std::ofstream(scratch_.root + "/label.map") << text;
        Plat_ForgetDirectoryCache();
    }
    ~LabelMapRoot() { scratch_.Close(); }
    // Not copyable, so the scratch root is closed exactly once, by the one owner.
    LabelMapRoot(const LabelMapRoot&) = delete;
    LabelMapRoot& operator=(const LabelMapRoot&) = delete;

private:
    ScratchDataRoot scratch_;
};

TEST(MissionTableTest, KeyedTextsReplaceTitlesAndLabelsAndMissingOnesKeepTheEnglish) {
    const LabelMapRoot labels("mission_title {\n\t+ misn03.qmn {Keyed}\n}\noption_box {\n\t+ med {Keyed}\n}\n");
    int count = 0;
    // The table pointer is taken before loading, so the checks below show that loading rewrites
    // the titles in the same entries rather than in a new table.
    const MissionEntry* one = Shell_MissionTable(1, &count);
    const std::string english = one[2].title;
    Shell_LoadMissionTitles();
    OptionBox_LoadLabels();
    // Entry 1 is misn03.qmn, and it takes the keyed title. Entry 2 has no key and keeps the
    // English title read before loading.
    EXPECT_STREQ(one[1].title, "Keyed");
    EXPECT_EQ(std::string(one[2].title), english);
    // Label 12 is keyed by "med" in the option_box section. Label 11 has no key in the file and
    // keeps its English text.
    EXPECT_STREQ(OptionBox_Labels()[12].text, "Keyed");
    EXPECT_STREQ(OptionBox_Labels()[11].text, "EASY");
}

// ---- pointer, cursor, controller profile ---------------------------------------------------

TEST(MouseSpeedTest, LevelsSpeedUpThePointerByTheClassicRule) {
    struct Case {
        int level;
        int move;
        int result;
    };
    // At level 6 a move of 3 stays 3, 5 doubles to 10 and 7 quadruples to 28, and the sign is kept
    // (-7 gives -28). Level 3 already doubles 3, and level 0 leaves even 100 unchanged.
    const Case cases[] = {
        {6, 3, 3}, {6, 5, 10}, {6, 7, 28}, {6, -7, -28}, {3, 3, 6}, {4, 13, 52}, {0, 7, 7}, {0, 100, 100},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Shell_SetMouseSpeed(c.level), 1);
        EXPECT_EQ(Plat_AccelerateMouse(c.move), c.result) << "level " << c.level << " move " << c.move;
    }
}

TEST(MouseSpeedTest, LevelSevenIsIgnoredAndTheRestorePutsBackTheStartValues) {
    // The start values that the save records and the restore must bring back.
    Plat_SetMouseSpeed(PlatMouseSpeed{3, 5, 1});
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffMouseSensitivity, 6);
    // Saving records the current platform speed and at once applies the player record's level 6,
    // so a move of 7 becomes 28.
    Shell_SaveMouseSettings();
    EXPECT_EQ(Plat_AccelerateMouse(7), 28) << "the player's level is applied at once";
    // Levels 7 and -1 are refused with 0 and leave the applied speed as it was.
    EXPECT_EQ(Shell_SetMouseSpeed(7), 0);
    EXPECT_EQ(Shell_SetMouseSpeed(-1), 0);
    EXPECT_EQ(Plat_AccelerateMouse(7), 28);
    Shell_RestoreMouseSettings();
    const PlatMouseSpeed back = Plat_GetMouseSpeed();
    EXPECT_EQ(back.threshold1, 3);
    EXPECT_EQ(back.threshold2, 5);
    EXPECT_EQ(back.acceleration, 1);
}

TEST(CursorTest, KindsTwoAndThreeAreRememberedAndZeroSelectsTheRememberedOne) {
    struct Step {
        int kind;
        int previous;
        int now;
    };
    // Setting 2 or 3 remembers it, and kind 0 then selects the remembered one. Kind 1 is not
    // remembered. Kind 7 falls to cursor 1 and leaves the remembered 3 in place, so the last 0
    // gives 3. Each call answers the cursor that was current before it.
    const Step steps[] = {{2, 1, 2}, {1, 2, 1}, {0, 1, 2}, {3, 2, 3}, {7, 3, 1}, {0, 1, 3}};
    for (const Step& s : steps) {
        EXPECT_EQ(Shell_SetCursor(s.kind), s.previous) << s.kind;
        EXPECT_EQ(Shell_CurrentCursor(), s.now) << s.kind;
    }
}

TEST(ControllerProfileTest, ThePlayersChoiceBecomesTheInputMapsProfileAndBadIndicesGiveNone) {
    struct Case {
        int32_t index;
        const char* name;
    };
    // Index 2 names "jsticka" and 11 names "xbox". Index 0, 12 and the negative -3 all leave the
    // profile name as the literal "NULL".
    const Case cases[] = {{2, "jsticka"}, {11, "xbox"}, {0, "NULL"}, {12, "NULL"}, {-3, "NULL"}};
    for (const Case& c : cases) {
        // The index is read from the player record, so the signed value is stored as its unsigned
        // bit pattern.
        Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffJoystickMap, uint32_t(c.index));
        Shell_CopyJoystickMapName();
        EXPECT_STREQ(Input_ControllerProfileName(), c.name) << c.index;
    }
}

TEST(ShellInstallTest, TheStartUpCopyAndTheSavedCursor) {
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffJoystickMap, 1);
    Shell_CopyJoystickMapName();
    EXPECT_STREQ(Input_ControllerProfileName(), "joystick");
    Shell_SetCursor(3);
    Shell_SetCursor(1);
    Shell_SetCursor(0);  // the saved cursor
    // The 0 call returns to 3, the last remembered kind, even though kind 1 was set in between.
    EXPECT_EQ(Shell_CurrentCursor(), 3);
}

TEST(StartupWarningTest, TextsAreKeyedWithEnglishDefaults) {
    const LabelMapRoot labels("hardware {\n\t+ software {Logiciel}\n}\n");
    // Installing the services is what makes the shell seam answer with these texts.
    Shell_InstallServices();
    std::string message, software, hardware, title;
    Seam_Shell().startupWarningTexts(&message, &software, &hardware, &title);
    // Only the software text is keyed in the label map. The hardware text and the title fall back
    // to their English defaults.
    EXPECT_EQ(software, "Logiciel");
    EXPECT_EQ(hardware, "Hardware");
    EXPECT_EQ(title, "Gravenholt Warning");
}

// ---- dialogs and the progress bar ----------------------------------------------------------

using ShellWindowTest = widgets_test::WidgetTest;

TEST_F(ShellWindowTest, TheProgressBarGrowsWithThePercentUpToItsFullWidth) {
    struct Case {
        int percent;
        int width;
    };
    // 150 is clamped to the full 380 pixels, 50 gives half (190), and 0 and -20 draw nothing.
    const Case cases[] = {{150, 380}, {100, 380}, {50, 190}, {0, 0}, {-20, 0}};
    const PlatColour green = widgets_test::Colour(0x009600);
    for (const Case& c : cases) {
        // Each case starts from a cleared window, so green left over from an earlier, wider bar
        // cannot be counted.
        Paint(PlatRect{0, 0, 640, 480}, 0);
        Loading_DrawProgress(main, c.percent);
        // The bar is 19 rows high, so a width of 190 gives 190 * 19 green pixels.
        EXPECT_EQ(CountIn(PlatRect{0, 0, 640, 480}, green), c.width * 19) << c.percent;
        if (c.width) {
            // The bar starts at x 132 and spans rows 456 to 474. The checks on column 132 + width
            // and on column 131 prove it stops at exactly its width and does not start early.
            EXPECT_EQ(At(132, 456), green);
            EXPECT_EQ(At(132 + c.width - 1, 474), green);
            EXPECT_NE(At(132 + c.width, 474), green);
            EXPECT_NE(At(131, 456), green);
        }
    }
}

TEST_F(ShellWindowTest, DestroyingTheCurrentDialogForgetsItAndKeepsTheResult) {
    // The dialog is made current first, so destroying it has to clear that slot.
    Shell_State().currentDialog = dialog;
    EXPECT_TRUE(Shell_DestroyDialog(dialog, 7));
    // Destroying clears the current dialog to 0, stores 7 as the result and closes the window.
    EXPECT_EQ(Shell_GetCurrentDialog(), 0u);
    EXPECT_EQ(Shell_State().dialogResult, 7);
    EXPECT_FALSE(Plat_IsWindow(dialog));
}

TEST_F(ShellWindowTest, APlacedDialogCoversTheMainWindowsClientArea) {
    // A deliberately small, offset start, so that the placement visibly changes both the position
    // and the size.
    Plat_MoveWindow(dialog, 30, 40, 100, 100);
    App_Globals().mainWindow = main;
    Shell_PlaceDialog(dialog);
    // The main window is a global, so it is cleared again at once to keep other tests from seeing
    // this fixture's window.
    App_Globals().mainWindow = 0;
    PlatRect placed{};
    ASSERT_TRUE(Plat_GetChildPlacement(dialog, &placed));
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, 0);
    EXPECT_EQ(placed.right - placed.left, 640);
    EXPECT_EQ(placed.bottom - placed.top, 480);
}

}  // namespace
