#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/playerdef.h"
#include "conductor/app.h"
#include "core/sysprobe.h"
#include "core/textentry.h"
#include "platform/instance.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/app_fixture.h"
#include "support/exit_trap.h"
#include "support/trace_capture.h"
#include "conductor/app.h"
#include "core/seams/audio.h"
#include "core/seams/render.h"
#include "interface/inputdevices.h"
#include "render/font.h"
#include "shell/screenmode.h"
#include "shell/shelldriver.h"
#include "startup/startup.h"

namespace {

using Calls = std::vector<std::string>;
void Record(const char* name) { RecordedCalls().push_back(name); }

// The program on its own wiring; the shell's main menu, when the run reaches it, quits in its
// first frame.
class AppTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Startup_InstallAll();
        ShellDriver_Services().frame = [] {
            Record("main menu");
            Game_SetState(10);
        };
    }
};

TEST_F(AppTest, StartupFailuresEndWithTheirCodesAndTexts) {
    struct Case {
        const char* name;
        void (*arrange)();
        int code;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"probe", [] { Plat_FailAllocationsOfSize(0x1E00000, 1); }, 151, "Not Enough Swap File Space", "Gravenholt"},
        {"work buffer", [] { Plat_FailAllocationsOfSize(0x80000, 1); }, 112,
         "Unable Allocate Virtual Memory, aborting Program...", "Gravenholt Error"},
        {"main window", [] { Plat_FailWindowCreations(1); }, 112,
         "Gravenholt Init_Graphic_System", "Gravenholt Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange();
        EXPECT_EQ(RunForExit([] { App_Main(""); }), c.code);
        const auto& boxes = Plat_MessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].flags & 0xF0, MB_ICONERROR);
    }
}

TEST_F(AppTest, MissingCommandLineIsFatal) {
    EXPECT_EQ(RunForExit([] { App_Main(nullptr); }), 112);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].text, "This program must be launched from m4q.exe\n");
}

TEST_F(AppTest, SecondInstanceInThisProcessRestoresTheFirstAndEndsQuietly) {
    Plat_RegisterClass("Gravenholt", App_WindowProc);
    WindowHandle first = Plat_CreateWindow("Gravenholt", "Gravenholt", 100, 100);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(App_Main(""), 0);
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
    EXPECT_EQ(Plat_GetShowState(first), SW_RESTORE);
}

// The second copy ends at once with 0 and no box, and says why on one line: the profile
// directory in use, as a whole path the player can find.
TEST_F(AppTest, SecondInstanceOfAnotherProcessEndsWithZeroAndOneLineNamingTheProfile) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first copy: holds the lock until the parent is done.
        bool held = Plat_AcquireInstanceLock("gravenholt.lock");
        char byte = held ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        sleep(5);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(App_Main(""), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
    const std::string whole = std::filesystem::canonical(Plat_ProfileDir()).string();
    EXPECT_EQ(err, "gravenholt: another copy of the game is running on the profile directory \"" + whole +
                       "\"; this one ends\n");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(AppTest, PumpDispatchesThreadQuitButStopsAtAWindowQuit) {
    Plat_RegisterClass("Gravenholt", App_WindowProc);
    WindowHandle window = Plat_CreateWindow("Gravenholt", "Gravenholt", 100, 100);
    App_Globals().quit = false;
    Plat_PostQuitMessage(3);
    EXPECT_EQ(App_PumpMessage(), 1);
    EXPECT_FALSE(App_Globals().quit) << "a thread quit is an ordinary message";
    Plat_PostMessage(window, WM_QUIT, 42, 0);
    Plat_PostMessage(window, WM_CLOSE, 0, 0);
    Game_SetState(5);
    EXPECT_EQ(App_PumpMessage(), 1);
    EXPECT_TRUE(App_Globals().quit);
    EXPECT_EQ(App_Globals().exitCode, 42);
    EXPECT_EQ(App_PumpMessage(), 0) << "nothing more is taken";
    EXPECT_EQ(Plat_PendingMessages(), 1u);
    EXPECT_EQ(Game_GetState(), 5);
    App_Globals().quit = false;
}

TEST_F(AppTest, WindowMessagesSetTheGameState) {
    struct Case {
        uint32_t message;
        int32_t before;
        int32_t after;
    };
    const Case cases[] = {{WM_CLOSE, 5, 10}, {WM_DESTROY, 5, 2}, {WM_GAME_START, 2, 5}};
    for (const Case& c : cases) {
        Game_SetState(c.before);
        App_WindowProc(1, c.message, 0, 0);
        EXPECT_EQ(Game_GetState(), c.after) << c.message;
    }
}

// Another window taking the focus minimizes a display that covers the desktop, and its return
// brings it back; a framed window stays in sight throughout.
TEST_F(AppTest, LosingTheFocusMinimizesOnlyADisplayThatCoversTheDesktop) {
    Plat_RegisterClass("Gravenholt", App_WindowProc);  // as the program does before its window
    App_Globals().fullScreen = true;
    for (const bool framed : {true, false}) {
        WindowHandle window = Plat_CreateWindow("Gravenholt", "Gravenholt", 640, 480);
        ASSERT_NE(window, WindowHandle{});
        Plat_SetWindowBordered(window, framed);
        Plat_ShowWindow(window, SW_SHOW);
        App_WindowProc(window, WM_ACTIVATEAPP, 1, 0);
        App_WindowProc(window, WM_ACTIVATEAPP, 0, 0);
        EXPECT_EQ(Plat_IsWindowVisible(window), framed) << (framed ? "framed" : "covering the desktop");
        App_WindowProc(window, WM_ACTIVATEAPP, 1, 0);
        EXPECT_TRUE(Plat_IsWindowVisible(window)) << (framed ? "framed" : "covering the desktop");
        Plat_DestroyWindow(window);
    }
}

// While a modal screen runs (state 6) the window's messages are the system's: a close does not
// end the game, and keys reach no game device.
TEST_F(AppTest, ModalStateLeavesEveryMessageToTheSystem) {
    Game_SetState(6);
    App_WindowProc(1, WM_CLOSE, 0, 0);
    App_WindowProc(1, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(Game_GetState(), 6) << "WM_CLOSE went to the modal screen, not to the game";
}

// The keys the keyboard device took since the last look.
int TypedKeys() {
    int count = 0;
    for (uint16_t code = 0; KeyboardDevice.nextKey(&code), code != 0;) ++count;
    return count;
}

TEST_F(AppTest, KeysGoToTheFocusedTextFieldFirst) {
    Keyboard_Reset();
    TextFieldDesc desc;
    desc.width = 200;
    desc.onEnter = [](TextField*, const char* text) { RecordedCalls().push_back(std::string("enter ") + text); };
    TextField* field = TextField_Create(desc);
    AppGlobals& app = App_Globals();
    app.inGame = true;
    app.screenMode = 1;
    Game_SetState(5);
    TextField_SetFocus(field, true);
    App_WindowProc(1, WM_KEYDOWN, 'A', 0);  // not a key the field acts on: still not the keyboard's
    EXPECT_EQ(TypedKeys(), 0);
    App_WindowProc(1, WM_CHAR, 'a', 0);
    App_WindowProc(1, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(TextField_GetFocused(), nullptr) << "answering 2 gives up the focus";
    App_WindowProc(1, WM_KEYDOWN, 'B', 0);
    EXPECT_EQ(TypedKeys(), 1);
    // The in-game menu's mode takes only the pause key, which pauses.
    app.screenMode = 2;
    App_WindowProc(1, WM_KEYDOWN, 'C', 0);
    EXPECT_EQ(TypedKeys(), 0);
    App_WindowProc(1, WM_KEYDOWN, VK_PAUSE, 0);
    EXPECT_NE(app.screenMode, 2) << "the pause key leaves the pause";
    EXPECT_EQ(TypedKeys(), 0);
    EXPECT_EQ(RecordedCalls(), (Calls{"enter a"}));
    app.inGame = false;
}

// A close in the main menu leaves through the shutdown: the window destroyed last, the work
// buffers and the sprites and fonts freed.
TEST_F(AppTest, CloseLeavesThroughTheShutdown) {
    ShellDriver_Services().frame = [] {
        Record("main menu");
        Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
        App_PumpAllMessages();
    };
    EXPECT_EQ(App_Main("-nointro"), 0);
    EXPECT_EQ(RecordedCalls(), (Calls{"main menu"}));
    EXPECT_EQ(Game_GetState(), 2) << "the window is destroyed last";
    EXPECT_FALSE(Plat_IsWindow(App_Globals().mainWindow));
    EXPECT_EQ(App_Globals().workBuffer, nullptr);
    EXPECT_EQ(Font_Main(), nullptr);
}

TEST_F(AppTest, StartUpReadsTheMemoryStatusAndDecidesTheLanguageFromTheData) {
    std::filesystem::create_directories(profileDir + "/data/addon");
    std::ofstream(profileDir + "/data/addon/PrjInfo.txt", std::ios::binary) << "Language: German\r\n";
    Plat_ForgetDirectoryCache();
    EXPECT_EQ(App_Main("-nointro"), 0);
    EXPECT_EQ(Lang_GetId(), kLangGerman);
    MemoryStatus status{};
    Sys_GetCachedMemoryStatus(&status);
    EXPECT_GT(status.words[0], 0u);
}

TEST_F(AppTest, StartEditSetsTheEditorBitAndTheIntroIsSkippedWhenNoMovieOpens) {
    // The record is freed at shutdown: the bit is seen while the program runs.
    static int editorBit;
    editorBit = -1;
    // The data's intro is one the movie reader refuses: the player says why as it passes on.
    std::ofstream(profileDir + "/data/movie/intro.avi", std::ios::binary) << "not a movie";
    Plat_ForgetDirectoryCache();
    static TraceCapture* trace;
    TraceCapture capture;
    trace = &capture;
    ShellDriver_Services().frame = [] {
        editorBit = PlayerDef_Record()[88] & 1;
        if (trace->Count("movie_open ( intro.avi ) Error!") > 0) Record("open intro.avi");
        Record("main menu");
        Game_SetState(10);
    };
    PlayerDef_Record()[88] = 0;
    EXPECT_EQ(App_Main("-startedit"), 0);
    EXPECT_EQ(editorBit, 1);
    EXPECT_EQ(RecordedCalls(), (Calls{"open intro.avi", "main menu"}));
    PlayerDef_Record()[88] = 0;
}

TEST_F(AppTest, OutOfMemoryClosesTheDisplayAndEndsWith107) {
    EXPECT_EQ(RunForExit([] { App_OutOfMemory(nullptr); }), 107);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].caption, "Gravenholt");
    EXPECT_NE(Plat_MessageBoxLog()[0].text.find("not enough memory"), std::string::npos);
}

}  // namespace
