/*
 * Tests the error boxes, the debug output routes and the paged debug screen, all against a
 * headless platform. DiagnosticsTest points the cockpit and render seams at recorders that append
 * to g_events. It also installs a message-box policy that records the box and answers it. It moves
 * the profile directory to a temporary folder for each test, so log files can be read back and
 * deleted. Box contents come from the platform's message-box log, debugger lines from its output
 * record, and screen text straight from the debug screen's cell buffer. DebugScreenTest drives
 * pages, scrolling and toggling, and DrawPage records each redraw the screen asks for.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/debug.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "platform/debugout.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "support/exit_trap.h"

namespace {

// What the diagnostics tell their neighbours around a box, in order: the input layer's and the
// driver's calls at their seams, and the box itself when it is shown.
std::vector<std::string> g_events;

// Replaces each seam hook with a lambda that names its call, so tests can compare the exact order
// in which errors and warnings release, pause, resume and close things around the box. SetUp
// copies the seams before calling this, and TearDown puts those copies back.
void RecordNeighbours() {
    Seam_Cockpit().mouseRelease = [] { g_events.push_back("releaseMouse"); };
    Seam_Cockpit().mouseCapture = [] { g_events.push_back("captureMouse"); };
    Seam_Cockpit().inputClose = [] { g_events.push_back("closeInput"); };
    Seam_Render().driverRelease = [] { g_events.push_back("driverRelease"); };
    Seam_Render().driverPause = [] { g_events.push_back("driverPause"); };
    Seam_Render().driverResume = [] { g_events.push_back("driverResume"); };
}

// A box policy that notes the box among the events and answers.
MessageBoxPolicy Answer(int answer) {
    // The returned answer lets a test choose the box's outcome, and IDOK or IDCANCEL decides which
    // path a warning takes next.
    return [answer](const MessageBoxRecord&) {
        g_events.push_back("box");
        return answer;
    };
}

// The debug screen's bottom row, where the debug lines arrive, without its trailing blanks.
std::string BottomRow() {
    std::string text;
    const uint8_t* cells = DebugScreen_Cells();
    for (int x = 0; x < kDebugScreenColumns; ++x) {
        // Each cell is two bytes, character then attribute, so column x of the last row sits at
        // byte ((rows - 1) * columns + x) * 2; a zero character counts as a blank.
        const char c = static_cast<char>(cells[((kDebugScreenRows - 1) * kDebugScreenColumns + x) * 2]);
        text += c ? c : ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Reads in binary so line endings come back exactly as written; a file that can't be opened yields
// an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Plat_Init(BackendKind::Headless);
        Error_SetWindow(0);
        Error_SetCaption("Gravenholt Error");
        // This style is what box-mode Debug_Printf uses; fatal errors and warnings are shown with
        // their own flags whatever is set here.
        Error_SetBoxStyle(MB_ICONINFORMATION);
        Debug_SetOutputMode(kDebugOutNone);
        Debug_SetLogPath("debug.log");
        // The seams are copied before RecordNeighbours overwrites them, so TearDown can restore
        // the originals.
        cockpit_ = Seam_Cockpit();
        render_ = Seam_Render();
        RecordNeighbours();
        Plat_SetMessageBoxPolicy(Answer(IDOK));
        // The records are emptied after the policy is installed, so every test starts with no
        // boxes, no debugger lines, a blank screen and no events.
        Plat_ClearMessageBoxLog();
        Plat_ClearDebugOutputRecord();
        // Turns on the record that Debugger() reads back.
        Plat_KeepDebugOutputRecord(true);
        DebugScreen_Reset();
        g_events.clear();

        // The folder name combines gtest's random seed and the test's name, so separate tests
        // don't share files. It is wiped first in case an earlier run left it behind.
        profile = std::filesystem::temp_directory_path() /
                  ("gv_diag_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(profile);
        std::filesystem::create_directories(profile);
        // The previous profile directory is kept so TearDown can restore it before removing the
        // temporary folder.
        savedProfile = Plat_ProfileDir();
        Plat_SetProfileDir(profile.string());
    }
    // Undoes SetUp: it restores the profile and removes the folder, puts the seams back, stops and
    // empties the debugger record, clears the policy, and shuts the platform down last.
    void TearDown() override {
        Plat_SetProfileDir(savedProfile);
        std::filesystem::remove_all(profile);
        Seam_Cockpit() = cockpit_;
        Seam_Render() = render_;
        Plat_KeepDebugOutputRecord(false);
        Plat_ClearDebugOutputRecord();
        DebugScreen_Reset();
        Debug_SetOutputMode(kDebugOutNone);
        Plat_SetMessageBoxPolicy({});
        Plat_Shutdown();
    }
    // Debugger lines written since SetUp cleared the record, one entry per call.
    static std::vector<std::string> Debugger() { return Plat_DebugOutputRecord(); }

    std::filesystem::path profile;
    std::string savedProfile;
    CockpitSeam cockpit_{};
    RenderSeam render_{};
};

// A fatal error shows exactly one box, with the owner window and caption that were set. The box
// uses MB_ICONERROR although SetUp chose the information style, and the run ends with 112. The
// mouse and driver are released before the box, and input is closed only after it.
TEST_F(DiagnosticsTest, FatalShowsOneErrorBoxInOrderAndEndsWith112) {
    Error_SetWindow(42);
    int code = RunForExit([] { Error_Fatal("bad %s %d\n", "thing", 7); });
    EXPECT_EQ(code, 112);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    const MessageBoxRecord& box = Plat_MessageBoxLog()[0];
    EXPECT_EQ(box.owner, 42u);
    EXPECT_EQ(box.text, "bad thing 7\n");
    EXPECT_EQ(box.caption, "Gravenholt Error");
    EXPECT_EQ(box.flags, MB_ICONERROR);
    EXPECT_EQ(g_events, (std::vector<std::string>{"releaseMouse", "driverRelease", "box", "closeInput"}));
}

// The policy runs inside the first box, so the second Error_Fatal arrives while the first report
// is still in progress. That call must return without a box and without exiting, and the outer
// call still ends with 112.
TEST_F(DiagnosticsTest, FatalRaisedWhileTheFatalBoxIsUpReturnsWithoutASecondBox) {
    bool innerReturned = false;
    Plat_SetMessageBoxPolicy([&innerReturned](const MessageBoxRecord&) {
        // Something the box's message loop runs fails too.
        Error_Fatal("second");
        innerReturned = true;
        return IDOK;
    });
    int code = RunForExit([] { Error_Fatal("first"); });
    EXPECT_TRUE(innerReturned) << "the nested fatal error must return, not exit";
    EXPECT_EQ(code, 112);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].text, "first");
    // The guard ends with the report: a fatal error after the exit reports again.
    EXPECT_EQ(RunForExit([] { Error_Fatal("third"); }), 112);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 2u);
    EXPECT_EQ(Plat_MessageBoxLog()[1].text, "third");
}

TEST_F(DiagnosticsTest, FatalUsesTheCaptionSetAndKeepsAtMost80Characters) {
    // The caption is printf-formatted; later, 200 characters are cut to their first 80.
    Error_SetCaption("Caption %d", 5);
    RunForExit([] { Error_Fatal("x"); });
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].caption, "Caption 5");

    Error_SetCaption("%s", std::string(200, 'c').c_str());
    EXPECT_EQ(std::string(Error_GetCaption()), std::string(80, 'c'));
}

// 5000 characters are cut to the first 1023 in the box text and in Debug_Printf. The same holds
// for Debug_Trace, even when its two arguments add up to 10000.
TEST_F(DiagnosticsTest, LongMessagesAreCutAt1023CharactersNotOverrun) {
    const std::string huge(5000, 'm');
    RunForExit([&huge] { Error_Fatal("%s", huge.c_str()); });
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].text, std::string(1023, 'm'));

    Debug_SetOutputMode(kDebugOutDebugger);
    Debug_Printf("%s", huge.c_str());
    Debug_Trace("%s%s", huge.c_str(), huge.c_str());
    EXPECT_EQ(Debugger(), (std::vector<std::string>{std::string(1023, 'm'), std::string(1023, 'm')}));
}

TEST_F(DiagnosticsTest, WarningOkResumesAndRestoresMouseAndDisplay) {
    Plat_SetMessageBoxPolicy(Answer(IDOK));
    // After OK the warning returns instead of exiting, so the test expects -1 rather than an exit
    // code. The mouse is captured again and the driver resumed after the box, the reverse of the
    // release and pause before it.
    int code = RunForExit([] { Error_Warning("careful %d", 3); });
    EXPECT_EQ(code, -1);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    const MessageBoxRecord& box = Plat_MessageBoxLog()[0];
    EXPECT_EQ(box.text, "careful 3");
    EXPECT_EQ(box.caption, "Gravenholt Error");
    EXPECT_EQ(box.flags, MB_ICONWARNING | MB_OKCANCEL);
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"releaseMouse", "driverPause", "box", "captureMouse", "driverResume"}));
}

// Cancel exits with 113. Input is closed and the driver released after the box, following the same
// release and pause before it as OK.
TEST_F(DiagnosticsTest, WarningCancelClosesInputReleasesDisplayAndEndsWith113) {
    Plat_SetMessageBoxPolicy(Answer(IDCANCEL));
    int code = RunForExit([] { Error_Warning("careful"); });
    EXPECT_EQ(code, 113);
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"releaseMouse", "driverPause", "box", "closeInput", "driverRelease"}));
}

// Modes 0 to 4 are accepted and return 0. Both 5 and -1 return 2 and leave the log mode set just
// before them in place. The last call puts the mode back to none.
TEST_F(DiagnosticsTest, OutputModeAboveFourOrNegativeIsRefusedAndTheOldModeKept) {
    EXPECT_EQ(Debug_SetOutputMode(kDebugOutLog), 0);
    EXPECT_EQ(Debug_SetOutputMode(5), 2);
    EXPECT_EQ(Debug_SetOutputMode(-1), 2);
    EXPECT_EQ(Debug_GetOutputMode(), kDebugOutLog);
    EXPECT_EQ(Debug_SetOutputMode(kDebugOutNone), 0);
}

// Makes one call per mode and checks each output where only that mode writes: the screen's bottom
// row, the debugger record, the box log with its events, and debug.log in the profile folder. Mode
// none leaves no trace in any of them.
TEST_F(DiagnosticsTest, PrintfRoutesByMode) {
    Error_SetWindow(9);
    Error_SetBoxStyle(MB_ICONWARNING);

    Debug_SetOutputMode(kDebugOutNone);
    Debug_Printf("none %d", 0);
    Debug_SetOutputMode(kDebugOutScreenLines);
    Debug_Printf("lines %d", 1);
    Debug_SetOutputMode(kDebugOutDebugger);
    Debug_Printf("debugger %d", 2);
    Debug_SetOutputMode(kDebugOutMessageBox);
    Debug_Printf("box %d", 3);
    Debug_SetOutputMode(kDebugOutLog);
    // The log file receives the text as given, trailing newline included.
    Debug_Printf("log %d\n", 4);

    EXPECT_EQ(BottomRow(), "lines 1") << "only the screen-lines mode writes to the debug screen";
    EXPECT_EQ(Debugger(), (std::vector<std::string>{"debugger 2"}));
    EXPECT_EQ(g_events, (std::vector<std::string>{"box"}));
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].text, "box 3");
    EXPECT_EQ(Plat_MessageBoxLog()[0].owner, 9u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].caption, "Gravenholt Error");
    EXPECT_EQ(Plat_MessageBoxLog()[0].flags, MB_ICONWARNING);
    EXPECT_EQ(ReadFile(profile / "debug.log"), "log 4\n");
}

// Box mode needs an owner window. With window 0 from SetUp nothing is shown; once window 5 is set,
// the box appears with the information style from SetUp.
TEST_F(DiagnosticsTest, PrintfInBoxModeWithoutAWindowShowsNothing) {
    Debug_SetOutputMode(kDebugOutMessageBox);
    Debug_Printf("before the window exists");
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
    Error_SetWindow(5);
    Debug_Printf("after");
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].flags, MB_ICONINFORMATION);
}

TEST_F(DiagnosticsTest, TraceGoesToTheDebuggerWhateverTheMode) {
    Debug_SetOutputMode(kDebugOutNone);
    // Trace ignores the output mode. Here %x prints 0x10 as plain lower-case hex with no prefix,
    // so the line reads "10".
    Debug_Trace("WM_ACTIVATE: hWnd(%x)\n", 0x10);
    EXPECT_EQ(Debugger(), (std::vector<std::string>{"WM_ACTIVATE: hWnd(10)\n"}));
}

// Each append adds to whatever debug.log already holds in the profile folder, so the old line
// stays. Once the file is removed, the next append creates it again with only its own text.
TEST_F(DiagnosticsTest, AppendLogAddsToTheFileInTheProfileDirectoryEachTime) {
    {
        std::ofstream old(profile / "debug.log", std::ios::binary);
        old << "old\n";
    }
    EXPECT_EQ(Debug_AppendLog("one\n"), 1);
    EXPECT_EQ(Debug_AppendLog("two\n"), 1);
    EXPECT_EQ(ReadFile(profile / "debug.log"), "old\none\ntwo\n");
    // Every append closes the file again: it can be removed between two appends.
    std::filesystem::remove(profile / "debug.log");
    Plat_ForgetDirectoryCache();
    EXPECT_EQ(Debug_AppendLog("three\n"), 1);
    EXPECT_EQ(ReadFile(profile / "debug.log"), "three\n");
}

// Each open truncates the file, a second open truncating again, and later appends add to the
// emptied file, so only the two new lines remain.
TEST_F(DiagnosticsTest, OpenLogTruncatesAndTheNextAppendUsesTheOpenFile) {
    {
        std::ofstream old(profile / "trace.txt", std::ios::binary);
        old << "stale contents\n";
    }
    Debug_SetLogPath("trace.txt");
    EXPECT_EQ(Debug_OpenLog(), 1);
    EXPECT_EQ(Debug_OpenLog(), 1);  // a second open starts afresh too
    EXPECT_EQ(Debug_AppendLog("fresh\n"), 1);
    EXPECT_EQ(Debug_AppendLog("more\n"), 1);
    EXPECT_EQ(ReadFile(profile / "trace.txt"), "fresh\nmore\n");
}

// A path under directories that don't exist makes both append and open return 0, and neither shows
// a box.
TEST_F(DiagnosticsTest, AppendLogReturnsZeroWhenTheFileCannotBeOpened) {
    Debug_SetLogPath("no_such_dir/sub/debug.log");
    EXPECT_EQ(Debug_AppendLog("lost\n"), 0);
    EXPECT_EQ(Debug_OpenLog(), 0);
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
}

// A 300-character path keeps only its first 256 characters.
TEST_F(DiagnosticsTest, LogPathKeepsAtMost256Characters) {
    Debug_SetLogPath(std::string(300, 'p').c_str());
    EXPECT_EQ(std::string(Debug_GetLogPath()), std::string(256, 'p'));
}

// ---- The debug screen ----

struct ScreenCalls {
    // Pages handed to DrawPage, in redraw order, for the flipping test to compare.
    std::vector<DebugScreenPage*> drawn;
};
ScreenCalls g_screenCalls;

// The page draw callback records which page the screen asked to redraw, then clears it, so a
// redraw leaves the shown page blank.
void DrawPage(DebugScreenPage* page) {
    g_screenCalls.drawn.push_back(page);
    DebugScreen_ClearPage(page);
}

class DebugScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        DebugScreen_Reset();
        g_screenCalls = {};
    }
    void TearDown() override { DebugScreen_Reset(); }

    // Uses the same cell layout as BottomRow, but a zero character prints as '.' so column
    // positions show in expected strings; trailing dots are trimmed. Writing "v=42" at column 3
    // therefore reads "...v=42".
    static std::string Row(int row) {
        std::string text;
        const uint8_t* cells = DebugScreen_Cells();
        for (int x = 0; x < kDebugScreenColumns; ++x) {
            char c = static_cast<char>(cells[(row * kDebugScreenColumns + x) * 2]);
            text += c ? c : '.';
        }
        while (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }
    // The attribute is the odd byte right after the cell's character.
    static uint8_t Attr(int row, int column) { return DebugScreen_Cells()[(row * kDebugScreenColumns + column) * 2 + 1]; }
};

// Writes reach the cells only for the shown page. Row 0 stays empty both before any page is shown
// and when page b writes while page a is shown.
TEST_F(DebugScreenTest, WritesGoOnlyToTheShownPage) {
    DebugScreenPage* a = DebugScreen_AddPage(DrawPage);
    DebugScreenPage* b = DebugScreen_AddPage(DrawPage);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);

    DebugScreen_Write(a, "hidden", 0, 0, 7);
    EXPECT_EQ(Row(0), "");

    DebugScreen_Show(a);
    EXPECT_TRUE(DebugScreen_IsPageShown(a));
    EXPECT_FALSE(DebugScreen_IsPageShown(b));
    EXPECT_FALSE(DebugScreen_IsPageShown(nullptr));
    DebugScreen_Write(b, "other", 0, 0, 7);
    DebugScreen_Printf(a, 3, 2, 0x70, "v=%d", 42);
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(Row(2), "...v=42");
    EXPECT_EQ(Attr(2, 3), 0x70);
}

// Clearing a page that isn't shown leaves the cells alone. Clearing the shown page blanks the
// characters and keeps only the low attribute bits, so 0xF3 becomes 0x03.
TEST_F(DebugScreenTest, ClearKeepsOnlyTheLowAttributeBitsAndOnlyForTheShownPage) {
    DebugScreenPage* a = DebugScreen_AddPage(nullptr);
    DebugScreenPage* b = DebugScreen_AddPage(nullptr);
    DebugScreen_Show(a);
    DebugScreen_Write(a, "xy", 0, 5, 0xF3);
    DebugScreen_ClearPage(b);
    EXPECT_EQ(Row(5), "xy");
    DebugScreen_ClearPage(a);
    EXPECT_EQ(Row(5), "");
    EXPECT_EQ(Attr(5, 0), 0x03);
    EXPECT_EQ(Attr(5, 1), 0x03);
}

// At offset 0, page rows 0 to 23 map to screen rows, and rows 24 and -1 are dropped. After one
// ScrollDown the offset is 10, so page rows 10 to 33 fill screen rows 0 to 23, and rows 9 and 34
// fall outside.
TEST_F(DebugScreenTest, RowsOutside0To23AfterScrollingAreDropped) {
    DebugScreenPage* a = DebugScreen_AddPage(nullptr);
    DebugScreen_Show(a);
    DebugScreen_Write(a, "top", 0, 0, 7);
    DebugScreen_Write(a, "last", 0, 23, 7);
    DebugScreen_Write(a, "status", 0, 24, 7);
    DebugScreen_Write(a, "neg", 0, -1, 7);
    EXPECT_EQ(Row(0), "top");
    EXPECT_EQ(Row(23), "last");
    EXPECT_EQ(Row(24), "");

    DebugScreen_ScrollDown();
    EXPECT_EQ(DebugScreen_ScrollOffset(), 10);
    // Hiding clears the cells, so after showing the page again the checks below see only rows
    // written after the scroll.
    DebugScreen_Show(nullptr);
    DebugScreen_Show(a);
    DebugScreen_Write(a, "row9", 0, 9, 7);    // above the window: dropped
    DebugScreen_Write(a, "row10", 0, 10, 7);  // first shown row
    DebugScreen_Write(a, "row33", 0, 33, 7);  // last shown row
    DebugScreen_Write(a, "row34", 0, 34, 7);  // below: dropped
    EXPECT_EQ(Row(0), "row10");
    EXPECT_EQ(Row(23), "row33");
    for (int r = 1; r < 23; ++r) EXPECT_EQ(Row(r), "") << r;

    // Two ScrollUps from 10 stop at 0 rather than going to -10.
    DebugScreen_ScrollUp();
    DebugScreen_ScrollUp();
    EXPECT_EQ(DebugScreen_ScrollOffset(), 0) << "the offset never goes below 0";
}

// Rows are 80 columns wide. "abcdefghij" at column 75 keeps five characters, and "abc" at column
// -2 loses two and shows "c" at column 0. 200 characters keep 80, on row 23 or through Printf
// alike, and none wrap into the next row.
TEST_F(DebugScreenTest, TextIsClippedAtTheRowsEnd) {
    DebugScreenPage* a = DebugScreen_AddPage(nullptr);
    DebugScreen_Show(a);
    DebugScreen_Write(a, "abcdefghij", 75, 3, 7);
    EXPECT_EQ(Row(3), std::string(75, '.') + "abcde");
    EXPECT_EQ(Row(4), "") << "nothing spills into the next row";
    DebugScreen_Write(a, "abc", -2, 6, 7);
    EXPECT_EQ(Row(6), "c");
    DebugScreen_Write(a, std::string(200, 'z').c_str(), 0, 23, 7);
    EXPECT_EQ(Row(23), std::string(80, 'z'));
    EXPECT_EQ(Row(24), "") << "the last row must not spill past the screen";
    DebugScreen_Printf(a, 0, 7, 7, "%s", std::string(200, 'q').c_str());
    EXPECT_EQ(Row(7), std::string(80, 'q'));
}

TEST_F(DebugScreenTest, The33rdPageIsRefused) {
    // Every one of kDebugScreenMaxPages pages is accepted; the next returns null and leaves the
    // count unchanged.
    for (int i = 0; i < kDebugScreenMaxPages; ++i) ASSERT_NE(DebugScreen_AddPage(DrawPage), nullptr) << i;
    EXPECT_EQ(DebugScreen_AddPage(DrawPage), nullptr);
    EXPECT_EQ(DebugScreen_PageCount(), kDebugScreenMaxPages);
}

// With three pages, NextPage before anything is shown moves only the selection, to p[1], and draws
// nothing. Toggle shows the selected page, and each flip redraws the newly shown page, wrapping
// both ways: p[1], p[2], p[0], p[2].
TEST_F(DebugScreenTest, ToggleAndPageFlippingWrapAndRedrawTheShownPage) {
    DebugScreenPage* p[3];
    for (auto& page : p) page = DebugScreen_AddPage(DrawPage);

    DebugScreen_NextPage();  // nothing shown: only the selection moves
    EXPECT_TRUE(g_screenCalls.drawn.empty());
    EXPECT_EQ(DebugScreen_SelectedPage(), p[1]);

    DebugScreen_Toggle();
    EXPECT_EQ(DebugScreen_ShownPage(), p[1]);
    DebugScreen_NextPage();
    DebugScreen_NextPage();  // wraps to the first
    DebugScreen_PrevPage();  // wraps back to the last
    EXPECT_EQ(g_screenCalls.drawn, (std::vector<DebugScreenPage*>{p[1], p[2], p[0], p[2]}));
    EXPECT_EQ(DebugScreen_ShownPage(), p[2]);

    DebugScreen_Write(p[2], "text", 0, 0, 0x0F);
    DebugScreen_Toggle();
    EXPECT_EQ(DebugScreen_ShownPage(), nullptr);
    EXPECT_EQ(Row(0), "") << "hiding clears the screen";

    // Scrolling while hidden moves only the offset. The next Toggle redraws (fifth), and
    // ScrollDown while shown redraws again (sixth), leaving the offset at 20 after two scrolls of
    // 10.
    DebugScreen_ScrollDown();  // hidden: no redraw
    EXPECT_EQ(g_screenCalls.drawn.size(), 4u);
    DebugScreen_Toggle();
    DebugScreen_ScrollDown();
    EXPECT_EQ(g_screenCalls.drawn.size(), 6u);
    EXPECT_EQ(DebugScreen_ScrollOffset(), 20);
}

// With no pages, flipping and toggling leave both the shown page and the selected page null.
TEST_F(DebugScreenTest, FlippingOrTogglingWithoutPagesDoesNothing) {
    DebugScreen_NextPage();
    DebugScreen_PrevPage();
    DebugScreen_Toggle();
    EXPECT_EQ(DebugScreen_ShownPage(), nullptr);
    EXPECT_EQ(DebugScreen_SelectedPage(), nullptr);
}

}  // namespace
