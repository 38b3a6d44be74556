// The shell's screen runner, its first-screen choice and the hub menus, on a headless main
// window over a scratch data root that holds the menus' pictures and clips. A script of steps,
// one per runner frame, clicks and types into whatever screen is current.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "core/playerdef.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/seams/audio.h"
#include "core/seams/shell.h"
#include "render/graphicdriver.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "interface/inputdevices.h"
#include "interface/inputmap.h"
#include "interface/objectivepanel.h"
#include "platform/input.h"
#include "campaign_content.h"
#include "keymaps.h"
#include "menu_screens.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "platform/movie.h"
#include "platform/paths.h"
#include "screen_script.h"
#include "widget_fixture.h"

#include "support/live_heap.h"
#include "support/trace_capture.h"
#include "conductor/app.h"

namespace {

using namespace screen_script;
// Where the menus' buttons are.
constexpr int kBackX = 50, kBackY = 17;      // BACK, EXIT GAME, RETURN TO GAME
// Where the OPTIONS button sits; the sub-screen tests click it on both the main and the
// single-player menu.
constexpr int kOptionsX = 100, kOptionsY = 462;
constexpr int kLargeX = 320;                 // large buttons: y 92, 171, 250, 329 (+29)

// Each test gets a window and a data root holding every menu's picture and clip. It also gets one
// archive of texts and sounds. The runner's per-frame service is routed to RunStep, so every frame
// of every screen run plays the next step of g_script.
class ShellDriverTest : public widgets_test::WidgetTest {
protected:
    // The base fixture's setup runs first. Everything below writes under its root and points the
    // app at its window.
    void SetUp() override {
        WidgetTest::SetUp();
        std::string error;
        // The three hub menus' pictures, each written as an 8-bit BMP under bitmap/.
        for (const char* name : {"main", "singlep", "esc"})
            ASSERT_TRUE(content::WriteBytesFile(root + "/bitmap/" + name + ".bmp",
                                                content::BmpBytes(content::MenuScreenPicture(name), 8), &error));
        // Each menu clip in the table is written at its own relative path under the root.
        for (const content::MenuClipSpec& clip : content::MenuClipTable())
            ASSERT_TRUE(content::WriteBytesFile(root + "/" + clip.path, content::MenuClipBytes(clip), &error));
        // The campaign, briefing and save/load screens' pictures.
        for (const char* name : {"missbrf", "missbrf2", "saveload"})
            ASSERT_TRUE(content::WriteBytesFile(root + "/bitmap/" + name + ".bmp",
                                                content::BmpBytes(content::CampaignScreenPicture(name), 8), &error));
        // The worlds' clips that the campaign screens play.
        for (const content::WorldClipSpec& clip : content::WorldClipTable())
            ASSERT_TRUE(content::WriteBytesFile(root + "/" + clip.path, content::WorldClipBytes(clip), &error));
        // Every text and sound goes into one list, so Install builds a single archive from it.
        std::vector<content::ArchiveRecord> records;
        // Each campaign's description text, keyed by its name.
        for (const auto& [name, text] : content::CampaignDescriptions()) records.push_back({name, text});
        // An objectives file the escape menu can name, the typed code's sound and the worlds'
        // arrival sounds.
        records.push_back({"misn01.otf", "Take the pass."});
        // A second objectives file. The escape-menu typing test names it to replace misn01's
        // objective.
        records.push_back({"misn02.otf", "Hold the ridge."});
        // The three sounds are written as the same tone file. Tests tell them apart only by file
        // name in the playing list.
        for (const char* sound : {kShellCodeSound, "emspin.wav", "mspin.wav"})
            records.push_back({sound, widgets_test::ToneFile(10.0f)});
        // Installs the archive built above.
        Install(records);
        // Shell code that reads App_Globals().mainWindow finds the fixture's window. TearDown sets
        // it back to 0.
        App_Globals().mainWindow = main;
        // The tests start each run from state 5. The cases below read 10 as a quit, 7 as a restart
        // and 2 as an abort.
        Game_SetState(5);
        // A fresh script with an empty log, so no step or note from an earlier test leaks in.
        g_script = Script{};
        g_log.clear();
        // From here on, every frame of a shell runner calls RunStep, which plays the script's next
        // step.
        ShellDriver_Services().frame = RunStep;
        // The cockpit's objectives panel, where the escape menu's typed file name goes.
        ObjectivePanel_InstallSeam();
    }
    // The handle is cleared before the base fixture tears its window down.
    void TearDown() override {
        App_Globals().mainWindow = 0;
        WidgetTest::TearDown();
    }
    // Only the step list is replaced; the script's cursor is left as it was. Tests that play more
    // than once start with g_script = Script{} or reset g_script.next.
    void Play(std::vector<Step> steps) { g_script.steps = std::move(steps); }
};

// ---- the first screen -------------------------------------------------------------------------

TEST_F(ShellDriverTest, TheFirstScreenContinuesTheCampaign) {
    // The three mission tables' sizes are pinned, so the cases' indices c1[16], c2[7] and c3[3]
    // are each table's last entry.
    int count1 = 0, count2 = 0, count3 = 0;
    const MissionEntry* c1 = Shell_MissionTable(1, &count1);
    const MissionEntry* c2 = Shell_MissionTable(2, &count2);
    const MissionEntry* c3 = Shell_MissionTable(3, &count3);
    ASSERT_EQ(count1, 17);
    ASSERT_EQ(count2, 8);
    ASSERT_EQ(count3, 4);
    // One run of the first-screen choice: the map last played, its status, the three flags, and
    // the three campaign positions before and after.
    struct Case {
        const char* name;
        std::string map;
        int status;
        bool net, oldMode, toMain;
        int usa, ussr, trn;  // before
        uint32_t screen;
        int index, usaAfter, ussrAfter, trnAfter;
    };
    // Traced: status 2 on c1[3] with usaIndex 3 moves the position to 4 and stays on campaign 1
    // with missionIndex 4. On c1[16], the last of 17, it moves to 17 and goes to the main menu.
    // Status 1 keeps 3. A map in no table changes nothing.
    const Case cases[] = {
        {"lobby asked", c1[3].file, 1, true, false, false, 0, 0, 0, kScreenLobby, 0, 0, 0, 0},
        {"no campaign", c1[3].file, 0, false, false, false, 2, 0, 0, kScreenMain, 0, 2, 0, 0},
        {"archive replay", c1[3].file, 2, false, true, false, 5, 0, 0, kScreenArchive, 0, 5, 0, 0},
        {"side 1 failed at 3", c1[3].file, 1, false, false, false, 3, 0, 0, kScreenCampaign1, 3, 3, 0, 0},
        {"side 1 won at 3", c1[3].file, 2, false, false, false, 3, 0, 0, kScreenCampaign1, 4, 4, 0, 0},
        {"side 1 won at 16", c1[16].file, 2, false, false, false, 16, 0, 0, kScreenMain, 0, 17, 0, 0},
        {"side 2 won at 7", c2[7].file, 2, false, false, false, 0, 7, 0, kScreenMain, 0, 0, 8, 0},
        {"side 3 won at 3", c3[3].file, 2, false, false, false, 0, 0, 3, kScreenMain, 0, 0, 0, 4},
        {"to main menu", c1[3].file, 2, false, false, true, 3, 0, 0, kScreenMain, 4, 4, 0, 0},
        {"another map", "sample.qmn", 1, false, false, false, 1, 1, 1, kScreenMain, 0, 1, 1, 1},
    };
    // Reset clears whatever the last case left in the shared shell state before this case's values
    // are set.
    for (const Case& c : cases) {
        ShellState& s = Shell_State();
        s.Reset();
        // The map name is how the choice finds which campaign's table entry was just played.
        CmdLine_Globals().mapName = c.map;
        s.missionStatus = c.status;
        s.toNetScreen = c.net;
        s.oldMissionMode = c.oldMode;
        s.toMainMenu = c.toMain;
        s.usaIndex = c.usa;
        s.ussrIndex = c.ussr;
        s.trainingIndex = c.trn;
        // The << c.name suffix names the failing case in the test output.
        EXPECT_EQ(Shell_ChooseFirstScreen(), c.screen) << c.name;
        EXPECT_EQ(s.missionIndex, c.index) << c.name;
        EXPECT_EQ(s.usaIndex, c.usaAfter) << c.name;
        EXPECT_EQ(s.ussrIndex, c.ussrAfter) << c.name;
        EXPECT_EQ(s.trainingIndex, c.trnAfter) << c.name;
        // The net-screen and old-mission flags are consumed by the choice whatever screen it
        // picks.
        EXPECT_FALSE(s.toNetScreen) << c.name;
        EXPECT_FALSE(s.oldMissionMode) << c.name;
        // Only the "to main menu" case has toMain set, and its screen is the main menu. This check
        // holds that the choice clears toMainMenu there.
        EXPECT_FALSE(s.toMainMenu && c.screen == kScreenMain && c.toMain) << c.name;
    }
}

// The shell's campaign fields are views of the saved game's progress array. Slots 0, 3, 4 and 5
// take usaIndex, playerSide, missionStatus and oldMissionMode, and slot 1 reads back as ussrIndex.
// Restoring progress on a load therefore restores the campaign position with no separate copy.
TEST_F(ShellDriverTest, TheCampaignPositionIsTheSavedGamesOwn) {
    ShellState& s = Shell_State();
    s.usaIndex = 9;
    s.playerSide = 2;
    s.missionStatus = 1;
    s.oldMissionMode = 1;
    const int32_t* stored = SaveGame_Globals().progress;
    EXPECT_EQ(stored[0], 9);
    EXPECT_EQ(stored[3], 2);
    EXPECT_EQ(stored[4], 1);
    EXPECT_EQ(stored[5], 1);
    SaveGame_Globals().progress[1] = 6;  // as a load restores it
    EXPECT_EQ(s.ussrIndex, 6);
}

// ---- the runner ---------------------------------------------------------------------------------

std::vector<std::string> g_seen;  // what the test dialog's procedure was given

// While it lives, the display driver notes each mode the renderer sets on it in g_seen.
// Movies the player was asked for and refused, as the movie player says so, joined to what was
// seen in their order (null: none watched).
TraceCapture* g_movieTrace = nullptr;
// Index of the first trace line not yet scanned. It persists between calls, so each refused movie
// is noted once.
size_t g_movieLines = 0;
// Turns each new trace line holding "movie_open ( NAME ) Error!" into "movie NAME" in g_seen. For
// example, the refused outro.avi becomes "movie outro.avi". The mode hook calls it before noting a
// mode, so movies and modes land in the order they happened.
void SeeRefusedMovies() {
    if (!g_movieTrace) return;
    const std::vector<std::string>& lines = g_movieTrace->Lines();
    for (; g_movieLines < lines.size(); ++g_movieLines) {
        const std::string& line = lines[g_movieLines];
        const std::string opening = "movie_open ( ";
        // A line counts only if both markers are found. The name is whatever lies between the
        // opening's end and the error marker.
        const size_t at = line.find(opening), end = line.find(" ) Error!");
        if (at != std::string::npos && end != std::string::npos)
            g_seen.push_back("movie " + line.substr(at + opening.size(), end - at - opening.size()));
    }
}

// Saves the whole graphic driver on construction and restores it on destruction. While it lives,
// the driver reports the software kind and its SetMode only records "mode N" and returns 1.
// Copying is deleted, so the saved driver is restored exactly once.
class ModeWatch {
public:
    ModeWatch() : saved_(g_graphicDriver) {
        g_graphicDriver.driverKind = kDriverSoftware;
        // Refused movies are flushed into g_seen before the mode, so a movie asked for before this
        // mode change is listed ahead of it.
        g_graphicDriver.SetMode = [](GraphicDriver*, int mode) {
            SeeRefusedMovies();
            g_seen.push_back("mode " + std::to_string(mode));
            return 1;
        };
    }
    ~ModeWatch() { g_graphicDriver = saved_; }
    ModeWatch(const ModeWatch&) = delete;
    ModeWatch& operator=(const ModeWatch&) = delete;

private:
    GraphicDriver saved_;
};

// The test dialog's procedure. It notes every command, character, key and system key it receives.
// OK ends the run with 5, WM_USER ends it with 3, and any other message is left unhandled with 0.
LResult RecordingProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam) {
    switch (message) {
        case WM_COMMAND:
            // A non-zero high word is a control's notification code, such as the edit reporting
            // changes. Only plain commands are recorded.
            if ((wParam >> 16) != 0) return 1;  // the edit's notifications
            g_seen.push_back("command " + std::to_string(wParam & 0xFFFF));
            // IDOK closes the dialog, and 5 becomes Shell_RunDialog's result.
            if ((wParam & 0xFFFF) == IDOK) Shell_DestroyDialog(dialog, 5);
            return 1;
        case WM_CHAR: g_seen.push_back("char " + std::to_string(wParam)); return 1;
        case WM_KEYDOWN: g_seen.push_back("keydown " + std::to_string(wParam)); return 1;
        case WM_SYSKEYDOWN: g_seen.push_back("syskeydown"); return 1;
        // A plain way for a script step to end the run, with 3 as its result.
        case WM_USER: Shell_DestroyDialog(dialog, 3); return 1;
        default: return 0;
    }
}

// An arbitrary template id for a dialog holding one edit control.
constexpr int kTestTemplate = 901;
void RegisterTestTemplate() {
    PlatDialogTemplate t;
    PlatControlTemplate edit;
    // Tests find the edit by this id through Plat_GetDlgItem.
    edit.id = 1063;
    edit.kind = PlatControlKind::Edit;
    edit.rect = {10, 10, 200, 30};
    t.controls.push_back(edit);
    // Registered per test, since each test that opens the dialog calls this first.
    Plat_RegisterDialogTemplate(kTestTemplate, t);
}

// In full screen with driver kind 0, Alt+Enter is posted as a system key and Enter as character
// 13. The procedure must see only the OK command (IDOK is 1), with no syskeydown or char note.
// Full screen stays on, and the run leaves no current dialog.
TEST_F(ShellDriverTest, EnterIsOkAndAltEnterInSoftwareIsSwallowed) {
    RegisterTestTemplate();
    g_seen.clear();
    App_Globals().driverKind = 0;
    App_Globals().fullScreen = true;
    Play({[] {
              Plat_PostMessage(Shell_GetCurrentDialog(), WM_SYSKEYDOWN, WParam(VK_RETURN), 0);
              Plat_PostMessage(Shell_GetCurrentDialog(), WM_CHAR, 13, 0);
          }});
    // The 5 comes from RecordingProc's IDOK branch, reached through the Enter key.
    EXPECT_EQ(Shell_RunDialog(nullptr, kTestTemplate, main, RecordingProc, 0), 5);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command 1"}));
    EXPECT_TRUE(App_Globals().fullScreen);
    EXPECT_EQ(Shell_GetCurrentDialog(), 0u);
}

// The edit gets the focus and a 'G' key-down is posted to it. The dialog's procedure sees "keydown
// 71" only when key capture is on. The second step ends the run through WM_USER, so the result is
// 3.
TEST_F(ShellDriverTest, InKeyCaptureModeKeysReachTheDialogWhateverHasTheFocus) {
    RegisterTestTemplate();
    for (bool capture : {false, true}) {
        g_seen.clear();
        Shell_State().keyCapture = capture;
        Play({[] {
                  const WindowHandle edit = Plat_GetDlgItem(Shell_GetCurrentDialog(), 1063);
                  Plat_SetFocus(edit);
                  Plat_PostMessage(edit, WM_KEYDOWN, 'G', 0);
              },
              [] { Plat_PostMessage(Shell_GetCurrentDialog(), WM_USER, 0, 0); }});
        // Play keeps the cursor, so the second pass of the loop must rewind it to replay from step
        // 0.
        g_script.next = 0;
        EXPECT_EQ(Shell_RunDialog(nullptr, kTestTemplate, main, RecordingProc, 0), 3);
        // 71 is the character code of 'G'.
        const bool reached = std::find(g_seen.begin(), g_seen.end(), "keydown 71") != g_seen.end();
        EXPECT_EQ(reached, capture) << (capture ? "capture" : "no capture");
    }
}

// WM_USER runs a second copy of the same dialog from inside the outer one's handler. WM_USER + 1,
// posted while the inner one runs, sets state 10. After the inner run returns, the handler notes
// its result and whether the outer dialog is current again.
LResult NestingProc(WindowHandle dialog, uint32_t message, WParam, LParam) {
    if (message == WM_USER) {
        // The outer screen runs an inner one, whose handler quits the game.
        const int32_t inner = Shell_RunDialog(nullptr, kTestTemplate, App_Globals().mainWindow, NestingProc, 1);
        g_seen.push_back("inner " + std::to_string(inner));
        g_seen.push_back(Shell_GetCurrentDialog() == dialog ? "outer current again" : "outer lost");
        return 1;
    }
    // State 10 is what the tests read as quitting the game.
    if (message == WM_USER + 1) {
        Game_SetState(10);
        return 1;
    }
    return 0;
}

// The first step opens the inner screen. The second, played by the inner runner, sees two runners
// and quits. Both runs return 1. The outer becomes current again before unwinding. nextScreen is
// cleared from the main menu to 0, and no runner or current dialog is left.
TEST_F(ShellDriverTest, QuittingFromANestedScreenUnwindsEveryRunner) {
    RegisterTestTemplate();
    g_seen.clear();
    // A non-zero next screen, so its clearing by the quit can be seen.
    Shell_State().nextScreen = kScreenMain;
    Play({[] { Plat_PostMessage(Shell_GetCurrentDialog(), WM_USER, 0, 0); },
          [] {
              EXPECT_EQ(Shell_RunningCount(), 2);
              Plat_PostMessage(Shell_GetCurrentDialog(), WM_USER + 1, 0, 0);
          }});
    EXPECT_EQ(Shell_RunDialog(nullptr, kTestTemplate, main, NestingProc, 0), 1);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"inner 1", "outer current again"}));
    EXPECT_EQ(Game_GetState(), 10);
    EXPECT_EQ(Shell_State().nextScreen, 0u);
    EXPECT_EQ(Shell_GetCurrentDialog(), 0u);
    EXPECT_EQ(Shell_RunningCount(), 0);
}

// ---- the hub menus ------------------------------------------------------------------------------

TEST_F(ShellDriverTest, EachMenuButtonMovesThePlayerOn) {
    // Before each click both movie flags are set: the main menu clears them as it opens, the
    // load buttons clear them, the movie buttons set their own.
    struct Case {
        // One click on one menu, with the next screen, game state and the two movie flags expected
        // after it.
        const char* name;
        uint32_t screen;
        int x, y;
        uint32_t next;
        int32_t state;
        bool credits, intro;
    };
    // Main-menu rows end with both flags false, since the menu clears them as it opens; only the
    // two movie buttons set their own. Single-player and escape rows keep both set, except the
    // load buttons, which clear them. Exit game is the only row that sets state 10.
    const Case cases[] = {
        {"exit game", kScreenMain, kBackX, kBackY, 0, 10, false, false},
        {"single player", kScreenMain, 170, 110, kScreenSinglePlayer, 5, false, false},
        {"multi player", kScreenMain, 470, 110, kScreenConnection, 5, false, false},
        {"view credits", kScreenMain, 170, 370, 0, 5, true, false},
        {"replay intro", kScreenMain, 470, 370, 0, 5, false, true},
        {"back", kScreenSinglePlayer, kBackX, kBackY, kScreenMain, 5, true, true},
        {"campaign 1", kScreenSinglePlayer, 120, 150, kScreenCampaign1, 5, true, true},
        {"campaign 2", kScreenSinglePlayer, 520, 150, kScreenCampaign2, 5, true, true},
        {"training", kScreenSinglePlayer, 110, 340, kScreenTraining, 5, true, true},
        {"load saved game", kScreenSinglePlayer, 540, 340, kScreenLoadGame, 5, false, false},
        {"return to game", kScreenEscape, kBackX, kBackY, 0, 5, true, true},
        {"load game", kScreenEscape, kLargeX, 200, kScreenLoadGame, 5, false, false},
        {"restart mission", kScreenEscape, kLargeX, 279, 0, 7, true, true},
        {"abort mission", kScreenEscape, kLargeX, 358, 0, 2, true, true},
    };
    // Every case starts from state 5, missionIndex 6, status 1 and both movie flags set, so each
    // change below is the click's own.
    for (const Case& c : cases) {
        Game_SetState(5);
        ShellState& s = Shell_State();
        s.missionIndex = 6;
        s.missionStatus = 1;
        s.replayIntro = s.creditsMovie = true;
        g_script = Script{};
        // One idle frame lets the screen open before the click lands.
        Play({Wait(), Click(c.x, c.y)});
        Shell_RunScreen(c.screen);
        EXPECT_EQ(s.prevScreen, c.screen) << c.name;
        EXPECT_EQ(s.nextScreen, c.next) << c.name;
        EXPECT_EQ(Game_GetState(), c.state) << c.name;
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "timed out"), 0) << c.name;
        EXPECT_EQ(s.creditsMovie, c.credits) << c.name;
        EXPECT_EQ(s.replayIntro, c.intro) << c.name;
        // Status is cleared exactly when one movie flag differs from the other: view credits
        // (true, false) and replay intro (false, true). Every other row keeps 1.
        EXPECT_EQ(s.missionStatus, c.credits != c.intro ? 0 : 1) << c.name;
        // Only clicks leading to campaign 1, campaign 2 or training reset the mission index from 6
        // to 0.
        const bool campaign = c.next >= kScreenCampaign1 && c.next <= kScreenTraining;
        EXPECT_EQ(s.missionIndex, campaign ? 0 : 6) << c.name;
        // Every runner started for the click has finished by the time Shell_RunScreen returns.
        EXPECT_EQ(Shell_RunningCount(), 0) << c.name;
        g_log.clear();
    }
}

// Every paint of a menu makes and deletes scratch bitmaps for each of its pictures; a player going
// back and forth between the main and the single-player menu holds no more after many rounds than
// after the first ones.
TEST_F(ShellDriverTest, GoingRoundTheMenusHoldsNoMoreThanTheFirstRound) {
    // Five rounds, each opening the main menu and then the single-player menu.
    constexpr int kRounds = 5;
    std::vector<size_t> held;
    // Reserving up front keeps the vector's own growth out of the later measures.
    held.reserve(kRounds);  // the measures' own room, made before the first
    for (int round = 0; round < kRounds; ++round) {
        g_script = Script{};
        // Hovering both campaign spots makes the menu repaint before single player is clicked.
        Play({Wait(), Move(120, 150), Move(520, 150), Click(170, 110)});
        Shell_RunScreen(kScreenMain);
        ASSERT_EQ(Shell_State().nextScreen, kScreenSinglePlayer);
        g_script = Script{};
        Play({Wait(), Move(120, 150), Move(520, 150), Click(kBackX, kBackY)});
        Shell_RunScreen(kScreenSinglePlayer);
        ASSERT_EQ(Shell_State().nextScreen, kScreenMain);
        g_script = Script{};
        // The stand-ins' logs are the test's own.
        g_log.clear();
        // Clearing alone keeps the log's buffer, so shrink_to_fit returns it before the heap is
        // measured.
        g_log.shrink_to_fit();
        // One measure of live heap bytes after each full round.
        held.push_back(LiveHeapBytes());
    }
    // The first two rounds fill what every later one finds (the allocator's own books included).
    for (size_t round = 2; round < held.size(); ++round)
        EXPECT_LE(held[round], held[1]) << "round " << round + 1 << " holds " << held[round] - held[1] << " bytes more";
}

// OPTIONS starts a second runner (template 116) with the menu under it hidden and disabled. BACK
// from options shows the main menu again as current. From the single-player menu, options instead
// close it with itself as next, so the third step never runs.
TEST_F(ShellDriverTest, ASubScreenRunsOverItsMenuWhichComesBackAfter) {
    // From the main menu the options menu runs over it; the menu stays. From the single-player
    // menu it does too, and the single-player menu then opens again.
    for (uint32_t screen : {kScreenMain, kScreenSinglePlayer}) {
        Game_SetState(5);
        g_seen.clear();
        g_script = Script{};
        // The second step notes the running count, the inner template and whether the outer dialog
        // is shown. The fourth checks that one runner is left and the outer is visible, enabled
        // and current.
        Play({Wait(), Click(kOptionsX, kOptionsY), Wait(),
              [] {
                  const ShellRunning outer = Shell_Running(0), inner = Shell_Running(1);
                  g_seen.push_back(std::to_string(Shell_RunningCount()) + " " + std::to_string(inner.templateId));
                  g_seen.push_back(Plat_IsWindowVisible(outer.dialog) || Plat_IsWindowEnabled(outer.dialog) ? "outer shown"
                                                                                                             : "outer hidden");
              },
              Click(kBackX, kBackY), Wait(),
              [] {
                  const ShellRunning outer = Shell_Running(0);
                  g_seen.push_back(Shell_RunningCount() == 1 && Plat_IsWindowVisible(outer.dialog) &&
                                           Plat_IsWindowEnabled(outer.dialog) && Shell_GetCurrentDialog() == outer.dialog
                                       ? "outer back"
                                       : "outer gone");
              },
              Click(kBackX, kBackY)});
        // The same script is played over each menu; how far it gets differs by menu.
        Shell_RunScreen(screen);
        // Here RunScreen returned once options closed; the fourth step and the last click were
        // never played.
        if (screen == kScreenSinglePlayer) {
            // The options closed the single-player menu with its own screen next: it opens again.
            EXPECT_EQ(g_seen, (std::vector<std::string>{"2 116", "outer hidden"}));
            EXPECT_EQ(Shell_State().nextScreen, kScreenSinglePlayer);
        } else {
            EXPECT_EQ(g_seen, (std::vector<std::string>{"2 116", "outer hidden", "outer back"}));
            // On the main menu the final BACK is EXIT GAME, hence state 10.
            EXPECT_EQ(Game_GetState(), 10);  // the last click was EXIT GAME
        }
    }
}

// Input devices are closed and the mouse is captured. The script goes to OPTIONS, the large button
// at y 358, and back out twice. Over the escape menu the devices are open again afterwards; over
// the main menu they stay closed. Either way the cursor ends unclipped and shown.
TEST_F(ShellDriverTest, KeyBindingDuringAMissionReopensTheInputDevices) {
    struct Case {
        uint32_t screen;
        bool devicesOpen;  // after the binding screen
    };
    // Screen run, and whether devices are open once the binding screen is left.
    const Case cases[] = {{kScreenEscape, true}, {kScreenMain, false}};
    // The maps the devices open with.
    for (const auto& [name, text] : {std::pair{"input.map", content::InputMapText()}, std::pair{"gamekey.map", content::GameKeyMapText()}})
        std::ofstream(root + "/" + name) << text;
    // The new files are only found once the directory cache is dropped.
    Plat_ForgetDirectoryCache();
    for (const Case& c : cases) {
        Game_SetState(5);
        // The devices closed and the mouse held, as the key binding screen should not find them.
        Input_Close();
        Mouse_Capture();
        // Confirms no devices are open before the run, so an open device after it came from the
        // run.
        ASSERT_EQ(InputMap_Counts().devices, 0);
        g_script = Script{};
        Play({Wait(), Click(kOptionsX, kOptionsY), Wait(), Click(kLargeX, 358), Wait(), Click(kBackX, kBackY), Wait(),
              Click(kBackX, kBackY)});
        Shell_RunScreen(c.screen);
        EXPECT_EQ(InputMap_Counts().devices > 0, c.devicesOpen) << c.screen;
        EXPECT_EQ(Plat_CursorClipWindow(), WindowHandle{0}) << "the mouse is free in the shell";
        EXPECT_GE(Plat_CursorShowCount(), 0) << "and the cursor shows";
        EXPECT_EQ(Shell_State().nextScreen, 0u);
        // Devices are closed again so the next case starts from zero.
        Input_Close();
    }
}

// The code is typed after a stray X. The sound is counted after A, B, C and E. It is not playing
// after the final A, nor one key later, and is playing after the second key, staying on after the
// third.
TEST_F(ShellDriverTest, TundraSoundsTwoKeysAfterItIsTyped) {
    widgets_test::OpenAudio();
    // How many of the playing files are the code's sound.
    const auto Sounded = [] {
        const std::vector<std::string> playing = widgets_test::PlayingFiles();
        return std::count(playing.begin(), playing.end(), std::string(kShellCodeSound));
    };
    std::vector<long> counts;
    // Each Count() call makes a step that appends the current count. The steps hold counts and
    // Sounded by reference, which live until Shell_RunScreen returns.
    const auto Count = [&] { return [&] { counts.push_back(Sounded()); }; };
    Play({Wait(), Key('X'), Key('T'), Key('U'), Key('N'), Key('D'), Key('R'), Key('A'), Count(), Key('B'), Count(),
          Key('C'), Count(), Key('E'), Count(), Click(kBackX, kBackY)});
    Shell_RunScreen(kScreenMain);
    EXPECT_EQ(counts, (std::vector<long>{0, 0, 1, 1}));
}

TEST_F(ShellDriverTest, AFileNameTypedInTheEscapeMenuBecomesTheObjectiveAtItsSpace) {
    // Letters pass as their own key codes, '.' as the period key and ' ' as the space key.
    const auto Type = [](const std::string& text) {
        std::vector<Step> steps;
        for (char ch : text) steps.push_back(Key(ch == '.' ? VK_OEM_PERIOD : ch == ' ' ? VK_SPACE : ch));
        return steps;
    };
    struct Case {
        const char* typed;
        std::vector<std::string> objectives;  // the panel's texts after
    };
    // Only a known file name of at most thirteen characters, ended by a space and preceded only by
    // a separate word, replaces the objective. Everything else leaves misn01's text.
    const Case cases[] = {
        {"X MISN02.OTF ", {"Hold the ridge."}},     // "X" is no file
        {"MISN02.OTF", {"Take the pass."}},         // no space: nothing
        {"MISN03.OTF ", {"Take the pass."}},        // no such file
        {"ABCDEFGHMISN02.OTF ", {"Take the pass."}},  // the name is longer than thirteen characters
    };
    // The panel filled by the seam installed in SetUp.
    ObjectivePanel& panel = ObjectivePanel_Instance();
    for (const Case& c : cases) {
        Game_SetState(5);
        panel.ClearObjectives();
        // Each case starts with misn01's objective alone, so a replacement shows as a changed
        // text.
        ASSERT_TRUE(panel.AddObjective("misn01.otf", 1, 8.0f));
        g_script = Script{};
        std::vector<Step> steps = {Wait()};
        for (Step& step : Type(c.typed)) steps.push_back(step);
        steps.push_back(Click(kBackX, kBackY));
        Play(steps);
        Shell_RunScreen(kScreenEscape);
        std::vector<std::string> texts;
        // The panel's texts after the escape menu closed.
        for (const Objective& objective : panel.objectives) texts.push_back(objective.text);
        EXPECT_EQ(texts, c.objectives) << c.typed;
    }
}

// Each Look notes the posters' range and change count. Over campaign 1 it reads 1/1. A one-pixel
// move inside it changes nothing. Campaign 2 gives 2/2, and leaving both gives 0/3, so every
// switch, including to none, adds one change.
TEST_F(ShellDriverTest, ThePostersFollowTheHighlightedCampaign) {
    std::vector<std::string> seen;
    const auto Look = [&] {
        return [&] {
            const PosterState p = Shell_PosterState();
            seen.push_back(std::to_string(p.range) + "/" + std::to_string(p.changes));
        };
    };
    Play({Wait(), Move(120, 150), Look(), Move(121, 151), Look(), Move(520, 150), Look(), Move(320, 420), Look(),
          Click(kBackX, kBackY)});
    Shell_RunScreen(kScreenSinglePlayer);
    EXPECT_EQ(seen, (std::vector<std::string>{"1/1", "1/1", "2/2", "0/3"}));
}

// Before the pointer has touched either campaign the posters' panel already shows what it shows
// once the pointer has left them again (the rewound first frame), not the empty panel under it.
TEST_F(ShellDriverTest, ThePostersShowTheirFirstFrameBeforeAnyHighlight) {
    // A column of 42 pixels at x 321, y 40 to 245, read on the first frame and again after
    // hovering campaign 1 and leaving.
    std::vector<PlatColour> opened, rewound;
    const auto Column = [this](std::vector<PlatColour>* into) {
        return [this, into] {
            for (int y = 40; y < 246; y += 5) into->push_back(At(321, y));
        };
    };
    Play({Wait(), Column(&opened), Move(120, 150), Wait(), Wait(), Move(320, 420), Wait(), Column(&rewound),
          Click(kBackX, kBackY)});
    Shell_RunScreen(kScreenSinglePlayer);
    ASSERT_FALSE(opened.empty());
    // The opening frame already equals the frame shown after the pointer leaves.
    EXPECT_EQ(opened, rewound);
    const PlatColour panel = widgets_test::Colour(0x101014);  // the picture's face under the posters
    // No sample shows the bare panel colour of the picture under the posters.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), panel), 0);
}

// Ends of campaign 1 play the outro before the won screen and the credits after it, whether won or
// replayed. Campaign 2's end plays only the credits. A mid-campaign win plays neither. Each run
// switches to mode 0 first and back to mode 3 last.
TEST_F(ShellDriverTest, TheWonHandOverPlaysTheOutroAndCreditsAtACampaignsEnd) {
    int count1 = 0, count2 = 0;
    const MissionEntry* c1 = Shell_MissionTable(1, &count1);
    const MissionEntry* c2 = Shell_MissionTable(2, &count2);
    struct Case {
        const char* name;
        std::string map;
        int status;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"campaign 1 completed", c1[16].file, 2, {"mode 0", "movie outro.avi", "won screen", "movie credits.avi", "mode 3"}},
        {"campaign 1's last mission replayed", c1[16].file, 1, {"mode 0", "movie outro.avi", "won screen", "movie credits.avi", "mode 3"}},
        {"campaign 2 completed", c2[7].file, 2, {"mode 0", "won screen", "movie credits.avi", "mode 3"}},
        {"a mission on the way", c1[3].file, 2, {"mode 0", "won screen", "mode 3"}},
    };
    // The closing movies are asked for through the conductor, so its seam must be installed.
    Conductor_InstallSeam();  // the closing movies are the conductor's
    // The data's closing movies are clips the movie reader refuses: each one asked for is said.
    std::filesystem::create_directories(root + "/movie");
    // Files that exist but are not movies. The reader refuses them, and each refusal shows up in
    // the trace.
    for (const char* name : {"outro.avi", "credits.avi"})
        std::ofstream(root + "/movie/" + name, std::ios::binary) << "not a movie";
    // The movie files are only found once the directory cache is dropped.
    Plat_ForgetDirectoryCache();
    TraceCapture trace;
    // Shared with SeeRefusedMovies, which ModeWatch's hook and the script's steps call.
    g_movieTrace = &trace;
    for (const Case& c : cases) {
        g_seen.clear();
        trace.Clear();
        // The trace was cleared, so the scan restarts at its first line.
        g_movieLines = 0;
        // A fresh watch each case restores the driver at the end of the iteration.
        const ModeWatch modes;
        // The mode the shell must return to, seen as the final "mode 3".
        CurrentDisplayMode = 3;
        CmdLine_Globals().mapName = c.map;
        Shell_State().missionStatus = c.status;
        // A status of 1 here is the replay of a mission played before.
        Shell_State().oldMissionMode = c.status == 1;
        Game_SetState(1);
        // The won screen marks the mission won whatever the status was; END MISSION or NEXT
        // MISSION ends it.
        g_script = Script{};
        // The won screen's first frame flushes earlier refusals, so "won screen" lands after any
        // outro.
        Play({Wait(), [] {
                  SeeRefusedMovies();
                  g_seen.push_back("won screen");
              },
              Click(560, 17)});
        Shell_ShowMissionWon();
        SeeRefusedMovies();
        EXPECT_EQ(g_seen, c.calls) << c.name;
        // Afterwards the clock runs and the app is out of the game.
        EXPECT_FALSE(Clock_IsPaused()) << c.name;
        EXPECT_FALSE(App_Globals().inGame) << c.name;
    }
    // The trace dies with this function, so later watches must not reach it.
    g_movieTrace = nullptr;
}

// While the menu runs, the clock is paused and the app is out of the game. State 10, as the main
// window sets on close, ends the run with 10. The display is switched only to mode 0 and never
// back, and no runner is left.
TEST_F(ShellDriverTest, ClosingTheWindowInTheEscapeMenuLeavesTheMissionWithState10) {
    const ModeWatch modes;
    g_seen.clear();
    Game_SetState(5);
    App_Globals().inGame = true;
    Play({Wait(), [] {
              EXPECT_TRUE(Clock_IsPaused());
              EXPECT_FALSE(App_Globals().inGame);
              Game_SetState(10);  // what the main window does with WM_CLOSE
          }});
    EXPECT_EQ(Shell_RunInGameMenu(), 10);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"mode 0"})) << "the display stays in the shell's mode";
    EXPECT_EQ(Shell_RunningCount(), 0);
}

TEST_F(ShellDriverTest, ReturnToGameResumesTheMission) {
    const ModeWatch modes;
    // Static so the captureless lambda below can reach it.
    static std::vector<int> applied;
    applied.clear();
    ShellDriver_Services().applyGraphicOption = [](int byte, int) { applied.push_back(byte); };
    g_seen.clear();
    Game_SetState(5);
    App_Globals().inGame = true;
    // The record's byte 64 is the mode set on return, seen as "mode 6".
    PlayerDef_Record()[64] = 6;
    Play({Wait(), Click(kBackX, kBackY)});
    // RETURN TO GAME keeps state 5, and the run returns it.
    EXPECT_EQ(Shell_RunInGameMenu(), 5);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"mode 0", "mode 6"}));
    // Each graphics byte is applied in this order once the mission resumes.
    EXPECT_EQ(applied, (std::vector<int>{64, 65, 73, 71, 67, 66, 68, 70}));
    EXPECT_FALSE(Clock_IsPaused());
    EXPECT_TRUE(App_Globals().inGame);
}

TEST_F(ShellDriverTest, AfterTheShellTheGraphicsSettingsApplyUnlessAMovieWasAskedFor) {
    // Static so each case's captureless lambda can reach it.
    static std::vector<int> applied;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> bytes;
        int32_t state;
    };
    // The graphics bytes applied, in order, when the shell hands over to a mission.
    const std::vector<int> all = {64, 65, 73, 71, 67, 66, 68, 70};
    // Launching a campaign goes through the single-player menu, the campaign 1 screen and LAUNCH,
    // and applies every byte. Asking for the credits or the intro applies none.
    const Case cases[] = {
        {"a campaign launched", {Wait(), Click(170, 110), Wait(), Click(120, 150), Wait(), Click(560, 17)}, all, 5},
        {"the credits asked for", {Wait(), Click(170, 370)}, {}, 5},
        {"the intro asked for", {Wait(), Click(470, 370)}, {}, 5},
    };
    for (const Case& c : cases) {
        applied.clear();
        ShellDriver_Services().applyGraphicOption = [](int byte, int) { applied.push_back(byte); };
        Game_SetState(5);
        Shell_State().missionStatus = 0;
        g_script = Script{};
        Play(c.steps);
        // The whole shell: first-screen choice and every screen after it until the shell ends.
        Shell_Run();
        EXPECT_EQ(applied, c.bytes) << c.name;
        EXPECT_EQ(Game_GetState(), c.state) << c.name;
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "timed out"), 0) << c.name;
        g_log.clear();
    }
}

// ---- campaign screens and the archive ---------------------------------------------------------

// The open screen's list box (the campaign's hidden list or the archive's).
WindowHandle ListOf(int id) { return Plat_GetDlgItem(Shell_GetCurrentDialog(), id); }

TEST_F(ShellDriverTest, ACampaignScreenShowsTheWorldOfTheMissionAtItsPosition) {
    struct Case {
        uint32_t screen;
        int position;
        // The arrival sound's file, or "" for none.
        const char* music;  // the arrival sound's file, or "" for none
        bool fromStart;     // the clip starts at its first frame (else at its loop frame)
        bool archive;       // the MISSION ARCHIVE button shows
    };
    // Each row gives a campaign position and what its screen must show. Some positions start the
    // clip from its start with an arrival sound; others start it at its loop frame with no sound.
    // Position 0 of each campaign hides the MISSION ARCHIVE button.
    const Case cases[] = {
        {kScreenCampaign1, 0, "emspin.wav", true, false},
        {kScreenCampaign1, 1, "", false, true},
        {kScreenCampaign1, 2, "mspin.wav", true, true},
        {kScreenCampaign1, 5, "mspin.wav", true, true},
        {kScreenCampaign1, 15, "emspin.wav", true, true},
        {kScreenCampaign1, 16, "", false, true},
        {kScreenCampaign2, 0, "mspin.wav", true, false},
        {kScreenCampaign2, 3, "", false, true},
        {kScreenCampaign2, 4, "emspin.wav", true, true},
        {kScreenTraining, 0, "emspin.wav", true, false},
        {kScreenTraining, 2, "", false, true},
    };
    // Audio must be open for the arrival sounds to play.
    widgets_test::OpenAudio();
    for (const Case& c : cases) {
        // Stopping the last world's sound leaves only this screen's sound in the playing list.
        Shell_StopMusicSample();  // the last world's
        ShellState& s = Shell_State();
        s.Reset();
        Game_SetState(5);
        (c.screen == kScreenCampaign1 ? s.usaIndex : c.screen == kScreenCampaign2 ? s.ussrIndex : s.trainingIndex) =
            c.position;
        g_log.clear();
        g_script = Script{};
        // -1 until the first step reads the clip's position.
        int firstFrame = -1;
        // scrollShown starts true, so a screen with no button at left 376 fails the check.
        bool archiveShown = false, scrollShown = true;
        std::vector<std::string> playing;
        // The first step reads what is playing, the first clip's frame and the two buttons'
        // visibility as the screen opens.
        Play({[&] {
                  playing = widgets_test::PlayingFiles();
                  const ShellScreen* screen = Shell_ScreenOf(Shell_GetCurrentDialog());
                  ASSERT_NE(screen, nullptr);
                  // The frame the world's clip opened at.
                  firstFrame = PlatMovie_Position(screen->clips[0]->device);
                  for (const ShellScreen::Button& b : screen->buttons) {
                      // The archive button is found by its key, and the description's scroll
                      // button by its left edge at 376.
                      if (b.key == "archives") archiveShown = b.widget->visible;
                      if (b.widget->rect.left == 376) scrollShown = b.widget->visible;
                  }
              },
              Click(kBackX, kBackY)});
        Shell_RunScreen(c.screen);
        const std::string name = std::to_string(c.screen) + " at " + std::to_string(c.position);
        EXPECT_EQ(s.nextScreen, kScreenSinglePlayer) << name;
        EXPECT_EQ(s.missionStatus, 1) << name;
        // An empty name means no sound may be playing.
        const std::vector<std::string> music = *c.music ? std::vector<std::string>{c.music} : std::vector<std::string>{};
        EXPECT_EQ(playing, music) << name;
        // A frame under 20 counts as the clip's start; anything later counts as its loop frame.
        EXPECT_EQ(firstFrame < 20, c.fromStart) << name << ": first frame " << firstFrame;
        EXPECT_EQ(archiveShown, c.archive) << name;
        EXPECT_FALSE(scrollShown) << name << ": the short description fits";
    }
}

TEST_F(ShellDriverTest, TheArchiveListsTheMissionsReachedAndBackLeadsOn) {
    struct Case {
        const char* name;
        uint32_t screen;  // opened first
        int usa, ussr, trn;
        int listed;
        uint32_t back;
    };
    // The list holds one entry per mission reached: 17 for a completed campaign 1, 5 at position
    // 5. Training at position 1 lists 4. A completed campaign's screen hands over to the archive,
    // and BACK then leads to the single-player menu. Opened directly, BACK returns to the
    // campaign's own screen.
    const Case cases[] = {
        {"campaign 1 completed", kScreenCampaign1, 17, 0, 0, 17, kScreenSinglePlayer},
        {"campaign 1 under way", kScreenArchive, 5, 0, 0, 5, kScreenCampaign1},
        {"campaign 2 under way", kScreenArchive, 0, 3, 0, 3, kScreenCampaign2},
        {"campaign 2 completed", kScreenCampaign2, 0, 8, 0, 8, kScreenSinglePlayer},
        {"training", kScreenArchive, 0, 0, 1, 4, kScreenTraining},
    };
    for (const Case& c : cases) {
        ShellState& s = Shell_State();
        s.Reset();
        Game_SetState(5);
        s.usaIndex = c.usa;
        s.ussrIndex = c.ussr;
        s.trainingIndex = c.trn;
        // Side 2 when the ussr position is set, 3 when training is, else 1.
        s.playerSide = c.ussr ? 2 : c.trn ? 3 : 1;
        g_script = Script{};
        LResult listed = -1;
        // The first step counts the archive list's entries.
        Play({[&] { listed = Plat_SendMessage(ListOf(kControlArchiveList), LB_GETCOUNT, 0, 0); }, Click(kBackX, kBackY)});
        // Campaign screens opened first must hand over to the archive on their own.
        if (c.screen != kScreenArchive) {
            Shell_RunScreen(c.screen);  // a completed campaign hands over to the archive
            EXPECT_EQ(s.nextScreen, kScreenArchive) << c.name;
        }
        Shell_RunScreen(kScreenArchive);
        EXPECT_EQ(listed, c.listed) << c.name;
        EXPECT_EQ(s.nextScreen, c.back) << c.name;
    }
}

TEST_F(ShellDriverTest, LaunchStartsTheChosenMission) {
    int count = 0;
    const MissionEntry* c1 = Shell_MissionTable(1, &count);
    const auto Type = [](const char* text) {
        std::vector<Step> steps;
        for (const char* p = text; *p; ++p) steps.push_back(Key(*p));
        return steps;
    };
    struct Case {
        const char* name;
        uint32_t screen;
        // When set, the code is typed and entry 5 of the list it shows is picked.
        bool code;  // type the code and pick entry 5 of the revealed list
        const char* expected;
        int oldMode;
    };
    // With usaIndex 3, LAUNCH starts c1[3]. With the code typed and entry 5 picked, it starts
    // c1[5]. The archive's second entry starts c1[1] with the old-mission flag set.
    const Case cases[] = {
        {"the mission at the position", kScreenCampaign1, false, c1[3].file, 0},
        {"the code and another mission", kScreenCampaign1, true, c1[5].file, 0},
        {"the archive's second entry", kScreenArchive, false, c1[1].file, 1},
    };
    for (const Case& c : cases) {
        ShellState& s = Shell_State();
        s.Reset();
        s.usaIndex = 3;
        s.playerSide = 1;
        // State 2 before, so the launch's state 5 is seen as a change.
        Game_SetState(2);
        g_script = Script{};
        std::vector<Step> steps = {Wait()};
        if (c.code) {
            // The typed code reveals campaign 1's hidden mission list.
            for (Step& step : Type("QUILTERSPONYBAGX")) steps.push_back(step);
            steps.push_back([] {
                const WindowHandle list = ListOf(kControlCampaign1List);
                EXPECT_TRUE(Plat_IsWindowVisible(list));
                // LB_SETCURSEL sends no selection notice, so the change is reported to the dialog
                // by hand.
                Plat_SendMessage(list, LB_SETCURSEL, 5, 0);
                Plat_SendMessage(Shell_GetCurrentDialog(), WM_COMMAND, WParam(LBN_SELCHANGE) << 16 | kControlCampaign1List,
                                 LParam(list));
            });
        }
        if (c.screen == kScreenArchive)
            steps.push_back([] {
                const WindowHandle list = ListOf(kControlArchiveList);
                // The archive reads its selection at LAUNCH, so setting it is enough.
                Plat_SendMessage(list, LB_SETCURSEL, 1, 0);
            });
        // The same spot is the won screen's end button.
        steps.push_back(Click(560, 17));  // LAUNCH
        Play(steps);
        Shell_RunScreen(c.screen);
        EXPECT_EQ(Game_GetState(), 5) << c.name;
        EXPECT_EQ(s.nextScreen, 0u) << c.name;
        EXPECT_EQ(CmdLine_Globals().mapName, c.expected) << c.name;
        EXPECT_EQ(s.oldMissionMode, c.oldMode) << c.name;
        // Launching any mission leaves the campaign position at 3.
        EXPECT_EQ(s.usaIndex, 3) << c.name;
    }
}

// ---- save and load ------------------------------------------------------------------------------

constexpr int kSlotX = 138;
// Slot 1's row is at y 93 and each next slot 30 lower: slot 2 at 123, slot 4 at 183.
int SlotY(int slot) { return 93 + 30 * (slot - 1); }

TEST_F(ShellDriverTest, SavingIntoAUsedSlotAsksFirstAndCancelKeepsTheOldSave) {
    // The edit's text is set directly rather than typed.
    const auto TypeInEdit = [](const char* text) {
        return [text] { Plat_SetWindowText(Plat_GetDlgItem(Shell_GetCurrentDialog(), kControlSaveEdit), text); };
    };
    // Enter is posted to the dialog as character 13.
    const auto Enter = [] { return [] { Plat_PostMessage(Shell_GetCurrentDialog(), WM_CHAR, 13, 0); }; };
    // The saves are written through the game's own writer.
    SaveGame_InstallSeam();  // the slots write through the game's own writer
    // An empty slot: one Ok. Enter before a slot was chosen does nothing.
    Play({Wait(), Enter(), Click(kSlotX, SlotY(2)), TypeInEdit("first"), Enter(), Wait(), Click(kBackX, kBackY)});
    // The save screen returns 0 here.
    EXPECT_EQ(Shell_RunSaveGame(0), 0);
    char description[kSaveDescriptionSize];
    ASSERT_TRUE(SaveSlot_ReadDescription(2, description));
    EXPECT_STREQ(description, "first");
    const std::string path = root + "/save/game2.sav";
    std::vector<char> before;
    {
        std::ifstream in(Plat_ProfilePath(SaveSlot_Path(2)), std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A used slot: the first Ok asks; Cancel keeps the old save as it was.
    g_script = Script{};
    // The first Enter on a used slot asks first; 532, 272 is the question's Cancel.
    Play({Wait(), Click(kSlotX, SlotY(2)), TypeInEdit("second"), Enter(), Wait(), Click(532, 272), Wait(),
          Click(kBackX, kBackY)});
    Shell_RunSaveGame(0);
    std::vector<char> after;
    {
        std::ifstream in(Plat_ProfilePath(SaveSlot_Path(2)), std::ios::binary);
        after.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(after, before);
    // The second Ok overwrites.
    g_script = Script{};
    // The first Enter asks, and the second confirms the overwrite.
    Play({Wait(), Click(kSlotX, SlotY(2)), TypeInEdit("third"), Enter(), Wait(), Enter(), Wait(), Click(kBackX, kBackY)});
    Shell_RunSaveGame(0);
    ASSERT_TRUE(SaveSlot_ReadDescription(2, description));
    EXPECT_STREQ(description, "third");

    // A save that cannot be written (a directory stands where the new file would go) keeps the
    // old file and its caption.
    std::vector<char> third;
    {
        std::ifstream in(Plat_ProfilePath(SaveSlot_Path(2)), std::ios::binary);
        third.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A directory stands where the new file would be written, so the save cannot be written.
    const std::string blocked = Plat_ProfilePath(SaveSlot_Path(2)) + ".new";
    std::filesystem::create_directory(blocked);
    // The directory is only found once the directory cache is dropped.
    Plat_ForgetDirectoryCache();
    g_script = Script{};
    Play({Wait(), Click(kSlotX, SlotY(2)), TypeInEdit("fourth"), Enter(), Wait(), Enter(), Wait(), Click(kBackX, kBackY)});
    Shell_RunSaveGame(0);
    // Removed so nothing is left for later tests.
    std::filesystem::remove(blocked);
    std::vector<char> kept;
    {
        std::ifstream in(Plat_ProfilePath(SaveSlot_Path(2)), std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(kept, third);
    ASSERT_TRUE(SaveSlot_ReadDescription(2, description));
    EXPECT_STREQ(description, "third");
}

TEST_F(ShellDriverTest, TheLoadScreenLoadsAUsedSlotAndBackReturns) {
    SaveGame_InstallSeam();  // the slot is written by the game's own writer
    // Slot 4 holds a save captioned "kept"; the other slots are empty.
    ASSERT_TRUE(SaveSlot_Save(0, 4, "kept"));
    struct Case {
        const char* name;
        int slot;  // 0: BACK
        uint32_t returnTo;
        int32_t state;
        uint32_t next;
    };
    // An empty slot loads nothing, and BACK returns to the screen given. A used slot sets state 9
    // and the loading flag, clears the next screen and points the load path at slot 4.
    const Case cases[] = {
        {"an empty slot, then back to the escape menu", 3, kScreenEscape, 5, kScreenEscape},
        {"back to the single-player menu", 0, kScreenSinglePlayer, 5, kScreenSinglePlayer},
        {"a used slot", 4, kScreenSinglePlayer, 9, 0},
    };
    for (const Case& c : cases) {
        Game_SetState(5);
        g_script = Script{};
        std::vector<Step> steps = {Wait()};
        // Slot 0 skips the slot click and goes straight to BACK.
        if (c.slot) steps.push_back(Click(kSlotX, SlotY(c.slot)));
        steps.push_back(Wait());
        steps.push_back(Click(kBackX, kBackY));
        Play(steps);
        // The load screen is the current next screen before each run.
        Shell_State().nextScreen = kScreenLoadGame;
        // The screen BACK returns to is passed as the run's parameter.
        Shell_RunLoadGame(LParam(c.returnTo));
        EXPECT_EQ(Game_GetState(), c.state) << c.name;
        EXPECT_EQ(Shell_State().nextScreen, c.next) << c.name;
        EXPECT_EQ(Shell_State().loadingSavedGame, c.state == 9) << c.name;
        // The load path is checked only when a load happened.
        if (c.state == 9) {
            EXPECT_EQ(CmdLine_Globals().loadPath, SaveSlot_Path(4)) << c.name;
        }
    }
}

}  // namespace
