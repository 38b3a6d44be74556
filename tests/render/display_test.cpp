/*
 * Checks the display layer through a headless platform. The main subjects are the eight-byte
 * session record, and how GraphicOptions_StartRun, GraphicOptions_Set3DCard and
 * Save_Graphic_Options settle the card and resolution options against the command line, a crash
 * and a pending switch. The tests also cover driver choice with its software fallback, window
 * placement per mode, presenting and palettes, line doubling, and one whole program run. Most
 * tests share globals: g_graphicDriver, SessionRecord, the player record and GraphicD3DFlags. For
 * that reason DisplayTest resets them in SetUp and again in TearDown, and loops reset whatever
 * each case reads.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/playerdef.h"
#include "conductor/app.h"
#include "conductor/game.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "core/seams/shell.h"
#include "platform/msgbox.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/window.h"
#include "platform/gpu_recording.h"
#include "render/d3ddevice.h"
#include "render/display.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/view.h"
#include "shell/shellservices.h"
#include "support/app_fixture.h"
#include "startup/startup.h"
#include "support/exit_trap.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The player's settings file is taken away; afterwards 1 says it was written again with the
// record as it stands (-1: written with something else), 0 that it was not.
void ForgetPlayerFile() { std::remove(Plat_ProfilePath(kPlayerDefFile).c_str()); }
// Reads the whole settings file. It returns 0 when the file cannot be opened, meaning it was
// removed and not written again. It returns 1 only when the file is exactly 116 bytes and equal to
// the record in memory, and -1 for any other size or content.
int PlayerFileWrites() {
    std::ifstream in(Plat_ProfilePath(kPlayerDefFile), std::ios::binary);
    if (!in) return 0;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is tested first, so memcmp never reads past the end of a shorter file.
    return bytes.size() == 116 && std::memcmp(bytes.data(), PlayerDef_Record(), 116) == 0 ? 1 : -1;
}

// A headless program with a private profile directory, a fake desktop and a clean record.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Plat_Init(BackendKind::Headless);
        Plat_ClearMessageBoxLog();
        Plat_SetMessageBoxPolicy(nullptr);
        char pattern[] = "/tmp/gvdisplay-XXXXXX";
        // mkdtemp fills in the pattern in place; dir_ takes a copy before the array goes out of
        // scope.
        dir_ = mkdtemp(pattern);
        Plat_SetProfileDir(dir_);
        shell_ = Seam_Shell();
        cockpit_ = Seam_Cockpit();
        std::memset(PlayerDef_Record(), 0, 116);
        ForgetPlayerFile();
        // This comes after shell_ was copied, so TearDown's restore removes it again.
        Seam_Shell().startupWarningTexts = Shell_StartupWarningTexts;  // the shell keeps the texts
        CmdLine_ResetGlobals();
        Plat_SetFakeDesktopSize(1280, 1024);
        Plat_RegisterClass("Gravenholt", Plat_DefWindowProc);
        ResetRecord();
        Palette_BuildGammaCurves();
    }
    // Runs roughly in reverse of SetUp. The driver is closed and its window destroyed before
    // Plat_Shutdown. Line doubling is undone in case a test left a halved buffer. The profile
    // directory is unset before it is deleted.
    void TearDown() override {
        ResetRecord();
        Render_LineDoublingRestore();
        Seam_Shell() = shell_;
        Seam_Cockpit() = cockpit_;
        CmdLine_ResetGlobals();
        Plat_SetFakeDesktopSize(0, 0);
        Plat_SetMessageBoxPolicy(nullptr);
        Plat_SetProfileDir("");
        std::filesystem::remove_all(dir_);
        Plat_Shutdown();
    }
    // Close is called only when the record has that function, since a cleared record has none. The
    // window is destroyed only if it still exists, because the Present test destroys it itself.
    // The session record is zeroed last, so each start reads only the file.
    static void ResetRecord() {
        if (g_graphicDriver.Close) g_graphicDriver.Close(&g_graphicDriver);
        if (Plat_IsWindow(g_graphicDriver.window)) Plat_DestroyWindow(g_graphicDriver.window);
        Graphic_ClearRecord(&g_graphicDriver);
        DisplayMode_Reset();
        GraphicD3DFlags = 0;
        D3D_ResetState();
        Gpu_ResetRecording();
        std::memset(SessionRecord, 0, sizeof SessionRecord);
    }
    // ReadSession gives an empty vector when this file is missing, because the unopened stream
    // yields no characters.
    std::string SessionPath() const { return dir_ + "/session.sts"; }
    // A temporary stream writes the bytes and closes when the statement ends, so the file is
    // complete before the code under test reads it.
    void WriteSession(const Bytes& bytes) const {
        std::ofstream(SessionPath(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
    }
    Bytes ReadSession() const {
        std::ifstream in(SessionPath(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static uint8_t* PlayerDef() { return PlayerDef_Record(); }

    std::string dir_;
    ShellSeam shell_{};
    CockpitSeam cockpit_{};
};

const Bytes kCleanRecord = {'Q', 'M', 0xAA, 0, 1, 9, 0, 0};

// Every case rewrites the file as exactly eight bytes, with byte 2 set to 0x55 and byte 3 cleared.
// Short contents are padded with zeros: "five bytes" keeps its 7 at byte 4. Longer contents are
// cut to eight bytes and still count as clean. Only a file whose byte 2 is 0xAA returns 1,
// whatever byte 3 held: "clean" had 0xF0 there.
TEST_F(DisplayTest, SessionFileIsRewrittenAsEightBytesMarkedRunning) {
    struct Case {
        const char* name;
        bool exists;
        Bytes contents;
        int clean;
        Bytes written;
    };
    const Case cases[] = {
        {"missing", false, {}, 0, {'Q', 'M', 0x55, 0, 0, 0, 0, 0}},
        {"empty", true, {}, 0, {'Q', 'M', 0x55, 0, 0, 0, 0, 0}},
        {"five bytes", true, {'Q', 'M', 0xAA, 0, 7}, 0, {'Q', 'M', 0x55, 0, 7, 0, 0, 0}},
        {"clean", true, {'Q', 'M', 0xAA, 0xF0, 1, 6, 1, 6}, 1, {'Q', 'M', 0x55, 0, 1, 6, 1, 6}},
        {"crashed", true, {'Q', 'M', 0x55, 0, 1, 6, 3, 4}, 0, {'Q', 'M', 0x55, 0, 1, 6, 3, 4}},
        {"too long", true, {'Q', 'M', 0xAA, 0, 2, 2, 2, 2, 9, 9, 9}, 1, {'Q', 'M', 0x55, 0, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(SessionPath());
        if (c.exists) WriteSession(c.contents);
        PlayerDef()[kPlayerDefResolution] = 6;
        CmdLine_Globals().driverChosen = true;
        CmdLine_Globals().driverKind = 0;
        EXPECT_EQ(GraphicOptions_StartRun(), c.clean);
        // The file keeps bytes 4 to 7 as read; the record in memory has this run's options.
        EXPECT_EQ(ReadSession(), c.written);
        EXPECT_EQ(SessionRecord[4], 0);
        EXPECT_EQ(SessionRecord[5], c.clean ? 6 : 5);
    }
}

// These cases trace how the settings are decided. After a crash, hardware gets mode 8 and software
// gets mode 5. Software given a hardware mode (9) gets 5, and hardware given a software mode (6)
// gets 8. Modes already valid for the driver are kept (10, 7, 6). With no driver on the command
// line, the player's card and mode stand as they are. The crash dialog appears only when software
// is forced, the card option is 1 and the last run was unclean. Its answer 1 picks hardware with
// mode 8; answer 0 or a dismissal picks software with mode 5.
TEST_F(DisplayTest, StartRunSettlesTheDriverAndTheResolution) {
    enum Line { kNone, kD3D, kSW };
    struct Case {
        const char* name;
        Line line;
        uint8_t card, resolution;
        bool clean;
        int answer;  // the crash dialog's button, -2 when no dialog may show
        uint8_t wantCard, wantResolution;
    };
    const Case cases[] = {
        {"hardware after a crash", kD3D, 1, 10, false, -2, 1, 8},
        {"software after a crash", kSW, 0, 6, false, -2, 0, 5},
        {"software with a hardware mode", kSW, 0, 9, true, -2, 0, 5},
        {"hardware with a software mode", kD3D, 0, 6, true, -2, 1, 8},
        {"hardware keeps its mode", kD3D, 1, 10, true, -2, 1, 10},
        {"software keeps its mode", kSW, 0, 7, true, -2, 0, 7},
        {"software over the card option, clean", kSW, 1, 6, true, -2, 0, 6},
        {"crash question answered Software", kSW, 1, 9, false, 0, 0, 5},
        {"crash question answered Hardware", kSW, 1, 6, false, 1, 1, 8},
        {"crash question dismissed", kSW, 1, 6, false, -1, 0, 5},
        {"the player's hardware choice", kNone, 1, 9, true, -2, 1, 9},
        {"the player's software choice", kNone, 0, 6, true, -2, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdLine_ResetGlobals();
        if (c.line != kNone) {
            CmdLine_Globals().driverChosen = true;
            CmdLine_Globals().driverKind = c.line == kD3D ? 1 : 0;
        }
        Bytes file = kCleanRecord;
        // This marks the file as left by a run that did not end cleanly.
        if (!c.clean) file[2] = 0x55;
        WriteSession(file);
        PlayerDef()[kPlayerDefCard] = c.card;
        PlayerDef()[kPlayerDefResolution] = c.resolution;
        Plat_ClearMessageBoxLog();
        const int answer = c.answer;
        // The lambda captures the answer by value, so each case's policy returns its own button
        // index.
        Plat_SetMessageBoxPolicy([answer](const MessageBoxRecord&) { return answer; });
        ForgetPlayerFile();

        EXPECT_EQ(GraphicOptions_StartRun(), c.clean ? 1 : 0);
        EXPECT_EQ(PlayerDef()[kPlayerDefCard], c.wantCard);
        EXPECT_EQ(PlayerDef()[kPlayerDefResolution], c.wantResolution);
        // The hardware flag follows the settled card: 1 exactly when the card ends as 1.
        EXPECT_EQ(GraphicD3DFlags, c.wantCard ? 1u : 0u);
        EXPECT_EQ(SessionRecord[4], c.wantCard);
        EXPECT_EQ(SessionRecord[5], c.wantResolution);
        EXPECT_EQ(PlayerFileWrites(), 1);
        const auto& boxes = Plat_MessageBoxLog();
        if (c.answer == -2) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text,
                      "The game was not closed properly. Do you wish to run regular Software mode or Hardware "
                      "accelerated mode?");
            EXPECT_EQ(boxes[0].caption, "Gravenholt Warning");
            EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"Software", "Hardware"}));
        }
    }
}

// No session file exists and the card option is 1, so the start counts as unclean and asks the
// question. The caption comes from the title entry in the hardware section of label.map under the
// data root. The button labels keep their defaults. The directory cache is forgotten so that the
// newly written file is found.
TEST_F(DisplayTest, FirstStartInSoftwareWithTheCardOptionAsksTheCrashQuestionInTheLabelsOfTheLabelMap) {
    // The box's title from the data's label map.
    const std::string savedRoot = Plat_DataRoot();
    Plat_SetDataRoot(dir_);
    std::ofstream(dir_ + "/label.map") << "hardware {\n\t+ title {Achtung}\n}\n";
    Plat_ForgetDirectoryCache();
    CmdLine_Globals().driverChosen = true;
    CmdLine_Globals().driverKind = 0;
    PlayerDef()[kPlayerDefCard] = 1;
    EXPECT_EQ(GraphicOptions_StartRun(), 0);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].caption, "Achtung");
    EXPECT_EQ(Plat_MessageBoxLog()[0].buttons[0], "Software");
    EXPECT_EQ(PlayerDef()[kPlayerDefCard], 0);  // the headless answer: the first button
    Plat_SetDataRoot(savedRoot);
}

// Byte 3 holds a pending switch. 0 changes nothing and does not write the player file. 0xF0
// switches to hardware with mode 8, ignoring the asked resolution of 6. Every other nonzero value
// switches to software with byte 7's resolution, except that a hardware mode (9) becomes 5. The
// file is always rewritten as clean, with byte 2 set to 0xAA and byte 3 cleared, bytes 4 and 5
// holding the settled options, and bytes 6 and 7 copied from the record.
TEST_F(DisplayTest, SaveResolvesThePendingSwitchAndMarksTheRunClean) {
    struct Case {
        const char* name;
        uint8_t pending, askedResolution;
        uint8_t wantCard, wantResolution;
        int writes;
    };
    const Case cases[] = {
        {"nothing pending", 0, 7, 1, 10, 0},
        {"to hardware", 0xF0, 6, 1, 8, 1},
        {"to software", 0x0F, 6, 0, 6, 1},
        {"to software from a hardware mode", 0x0F, 9, 0, 5, 1},
        {"any other value means software", 0x33, 7, 0, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerDef()[kPlayerDefCard] = 1;
        PlayerDef()[kPlayerDefResolution] = 10;
        // Bytes 4 and 5 are this run's card and resolution (1 and 10). Byte 7 is the resolution
        // asked for by the switch.
        const Bytes before = {'Q', 'M', 0x55, c.pending, 1, 10, 0, c.askedResolution};
        std::memcpy(SessionRecord, before.data(), 8);
        ForgetPlayerFile();
        EXPECT_EQ(Save_Graphic_Options(), 1);
        EXPECT_EQ(PlayerDef()[kPlayerDefCard], c.wantCard);
        EXPECT_EQ(PlayerDef()[kPlayerDefResolution], c.wantResolution);
        EXPECT_EQ(PlayerFileWrites(), c.writes);
        EXPECT_EQ(ReadSession(), (Bytes{'Q', 'M', 0xAA, 0, c.wantCard, c.wantResolution, 0, c.askedResolution}));
    }
}

// The first start is clean with no driver on the command line, so the player's hardware choice
// (card 1, mode 9) is used.
TEST_F(DisplayTest, ASoftwareChoiceInTheOptionsScreenHoldsAtTheNextStart) {
    PlayerDef()[kPlayerDefCard] = 1;
    PlayerDef()[kPlayerDefResolution] = 9;
    WriteSession(kCleanRecord);
    ASSERT_EQ(GraphicOptions_StartRun(), 1);
    ASSERT_EQ(GraphicD3DFlags, 1u);

    // The screen writes the new values, then applies them: this run keeps its driver and mode.
    PlayerDef()[kPlayerDefCard] = 0;
    PlayerDef()[kPlayerDefResolution] = 6;
    // Set3DCard stores the switch in bytes 3, 6 and 7 and puts the player's card and mode back to
    // this run's 1 and 9. Save then turns the switch into bytes 4 and 5, so the file reads 0 and
    // 6.
    EXPECT_EQ(GraphicOptions_Set3DCard(0), 1);
    EXPECT_EQ(SessionRecord[3], kSwitchToSoftware);
    EXPECT_EQ(SessionRecord[6], 0);
    EXPECT_EQ(SessionRecord[7], 6);
    EXPECT_EQ(PlayerDef()[kPlayerDefCard], 1);
    EXPECT_EQ(PlayerDef()[kPlayerDefResolution], 9);
    Save_Graphic_Options();
    EXPECT_EQ(ReadSession(), (Bytes{'Q', 'M', 0xAA, 0, 0, 6, 0, 6}));

    // The next start with no driver on the command line runs software in the chosen mode.
    GraphicD3DFlags = 1;
    EXPECT_EQ(GraphicOptions_StartRun(), 1);
    EXPECT_EQ(GraphicD3DFlags, 0u);
    EXPECT_EQ(PlayerDef()[kPlayerDefCard], 0);
    EXPECT_EQ(PlayerDef()[kPlayerDefResolution], 6);
}

// Software is forced and the first start has mode 6. Switching the card on records a pending
// hardware switch but keeps card 0 for this run. Switching it off again clears byte 3, so Save has
// nothing to apply and the file's card byte stays 0.
TEST_F(DisplayTest, CardSwitchedOnAndOffAgainLeavesNothingPending) {
    CmdLine_Globals().driverChosen = true;
    CmdLine_Globals().driverKind = 0;
    PlayerDef()[kPlayerDefResolution] = 6;
    WriteSession(kCleanRecord);
    GraphicOptions_StartRun();
    PlayerDef()[kPlayerDefCard] = 1;
    GraphicOptions_Set3DCard(1);
    EXPECT_EQ(SessionRecord[3], kSwitchToHardware);
    EXPECT_EQ(PlayerDef()[kPlayerDefCard], 0);
    PlayerDef()[kPlayerDefCard] = 0;
    GraphicOptions_Set3DCard(0);
    EXPECT_EQ(SessionRecord[3], 0);
    Save_Graphic_Options();
    EXPECT_EQ(PlayerDef()[kPlayerDefCard], 0);
    EXPECT_EQ(PlayerDef()[kPlayerDefResolution], 6);
    EXPECT_EQ(ReadSession()[4], 0);
}

// Both functions end through the exit trap with code 112. Each one logs one box, so two boxes are
// logged in all; the first is checked for its text.
TEST_F(DisplayTest, AnUnwritableSessionFileIsFatal) {
    std::filesystem::create_directory(SessionPath());  // a directory cannot be opened as the record
    EXPECT_EQ(RunForExit([] { GraphicOptions_StartRun(); }), 112);
    EXPECT_EQ(RunForExit([] { Save_Graphic_Options(); }), 112);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 2u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].text, "Gravenholt Save_Graphic_Options failed");
}

// The hardware system cannot be created, so driver choice shows one box with the failure text,
// clears GraphicD3DFlags and RenderFlags, and opens the software driver instead. The software
// driver offers only modes 0 and 5 to 7. Resolution 8 is therefore replaced by 5, both in the
// player record and in session byte 5. Graphic_Initialise(0) then gives a 640 by 480 screen.
TEST_F(DisplayTest, HardwareFailureFallsBackToSoftwareWithItsMessage) {
    Gpu_RecordingScript().failSystem = true;  // a machine without a hardware device
    GraphicD3DFlags = 1;
    RenderFlags = 0xC412B;
    PlayerDef()[kPlayerDefResolution] = 8;
    SessionRecord[5] = 8;
    ASSERT_TRUE(Render_ChooseDriver("Gravenholt"));
    GraphicDriver& d = g_graphicDriver;
    const auto& boxes = Plat_MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Failed to init 3D hardware acceleration");
    EXPECT_EQ(boxes[0].text, "Creation of IDirect3D failed.\nnot available\r\n");
    EXPECT_EQ(GraphicD3DFlags, 0u);
    EXPECT_EQ(RenderFlags, 0u);
    EXPECT_EQ(d.driverKind, kDriverSoftware);
    EXPECT_EQ(d.displayOpen, 1);
    EXPECT_STREQ(d.className, "Gravenholt");
    EXPECT_EQ(d.desktopWidth, 1280);
    EXPECT_EQ(d.desktopHeight, 1024);
    // The resolution option named a hardware mode: the software driver runs its safe mode.
    EXPECT_EQ(PlayerDef()[kPlayerDefResolution], 5);
    EXPECT_EQ(SessionRecord[5], 5);
    for (int mode = 0; mode < kDisplayModeCount; ++mode)
        EXPECT_EQ(DisplayMode[mode].available, mode == 0 || (mode >= 5 && mode <= 7)) << mode;
    // The program entry's next step.
    EXPECT_TRUE(Graphic_Initialise(0));
    EXPECT_EQ(d.screen.width, 640);
    EXPECT_EQ(d.screen.height, 480);
}

// The HiRes key in the NormalView section of render.cfg decides modes 1 to 4. With 0 they have no
// bit depth and SetMode refuses them (returns 0). With 1 they are 8-bit and can be set; the last
// one set, mode 4, is 800 wide. Graphic_ChooseDriver fills in and returns the record it is given.
// That copy shares the screen's pixels but has no memory of its own to free.
TEST_F(DisplayTest, SoftwareStartShowsNoBoxAndTheHighResolutionKeyOffersModesOneToFour) {
    for (int hiRes : {0, 1}) {
        SCOPED_TRACE(hiRes);
        ResetRecord();
        Plat_IniWriteInt("NormalView", "HiRes", hiRes, Plat_ProfilePath("render.cfg").c_str());
        GraphicDriver copy;
        GraphicDriver* out = Graphic_ChooseDriver(&copy, nullptr, "Gravenholt");
        EXPECT_EQ(out, &copy);
        EXPECT_EQ(copy.driverKind, kDriverSoftware);
        EXPECT_EQ(copy.screen.pixels, g_graphicDriver.screen.pixels);
        EXPECT_EQ(copy.screen.memory, nullptr);  // the copy never frees the screen
        EXPECT_EQ(HiResModes, hiRes);
        EXPECT_TRUE(Plat_MessageBoxLog().empty());
        for (int mode = 1; mode <= 4; ++mode) {
            EXPECT_EQ(DisplayMode[mode].bitsPerPixel, hiRes ? 8 : 0) << mode;
            EXPECT_EQ(g_graphicDriver.SetMode(&g_graphicDriver, mode), hiRes) << mode;
        }
        if (hiRes) {
            EXPECT_EQ(g_graphicDriver.screen.width, 800);
        }
    }
}

// In full screen the window starts as a borderless window covering the desktop. A mode switch
// gives a popup only when the mode's size equals the desktop's size and the mode is not 0.
// Otherwise the window is framed, centred horizontally and placed at the top. For example, mode 6
// (512 by 384) on a 640-wide desktop gives left (640 - 512) / 2 = 64. Mode 7 (400 by 300) on a
// 1024-wide desktop gives left 312.
TEST_F(DisplayTest, WindowPlacementFollowsTheModeAndTheDesktop) {
    // Full screen at first: a borderless window over the whole desktop.
    ASSERT_TRUE(Render_ChooseDriver("Gravenholt"));
    GraphicDriver& d = g_graphicDriver;
    PlatRect rect;
    ASSERT_TRUE(Plat_GetWindowRect(d.window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 1280);
    EXPECT_EQ(rect.bottom, 1024);
    EXPECT_FALSE(Plat_IsWindowBordered(d.window));
    EXPECT_EQ(Plat_GetShowState(d.window), SW_SHOW);

    struct Case {
        int desktopWidth, desktopHeight, mode;
        bool bordered;
        PlatRect rect;
    };
    const Case cases[] = {
        {640, 480, 5, false, {0, 0, 640, 480}},        // the desktop's own size: a popup
        {1280, 1024, 5, true, {320, 0, 960, 480}},    // framed, centred at the top
        {640, 480, 6, true, {64, 0, 576, 384}},
        {640, 480, 0, true, {0, 0, 640, 480}},        // mode 0 is never the popup
        {1024, 768, 7, true, {312, 0, 712, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        d.desktopWidth = c.desktopWidth;
        d.desktopHeight = c.desktopHeight;
        ASSERT_EQ(d.SetMode(&d, c.mode), 1);
        EXPECT_EQ(d.windowStyle, c.bordered ? kWindowStyleFramed : kWindowStylePopup);
        EXPECT_EQ(Plat_IsWindowBordered(d.window), c.bordered);
        ASSERT_TRUE(Plat_GetWindowRect(d.window, &rect));
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
        EXPECT_EQ(CurrentDisplayMode, c.mode);
    }
    // A framed window the player moved stays where he put it while the mode keeps its size (the
    // menus and a mission in one mode); a mode of another size centres it at the top again.
    Plat_SetWindowPosition(d.window, 100, 200);
    ASSERT_EQ(d.SetMode(&d, 7), 1);
    ASSERT_TRUE(Plat_GetWindowRect(d.window, &rect));
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 200);
    ASSERT_EQ(d.SetMode(&d, 6), 1);
    ASSERT_TRUE(Plat_GetWindowRect(d.window, &rect));
    EXPECT_EQ(rect.left, (1024 - 512) / 2);
    EXPECT_EQ(rect.top, 0);

    // "win": a framed window of mode 0's size, centred at the top.
    ResetRecord();
    CmdLine_Globals().fullScreen = false;
    ASSERT_TRUE(Render_ChooseDriver("Gravenholt"));
    ASSERT_TRUE(Plat_GetWindowRect(g_graphicDriver.window, &rect));
    EXPECT_EQ(rect.left, 320);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 960);
    EXPECT_EQ(rect.bottom, 480);
    EXPECT_TRUE(Plat_IsWindowBordered(g_graphicDriver.window));
    EXPECT_EQ(Plat_GetWindowCaption(g_graphicDriver.window), "Gravenholt");
    EXPECT_EQ(g_graphicDriver.windowed, 1);
}

// No class of this name was registered, so window creation fails and the record keeps the window
// error code.
TEST_F(DisplayTest, WindowCreationFailureIsErrorFive) {
    ASSERT_FALSE(Render_ChooseDriver("NoSuchClass"));
    EXPECT_EQ(g_graphicDriver.errorCode, kGraphicErrorWindow);
}

// The 4 by 3 buffer's last column copies its left neighbour and its last row copies the mended row
// above it. For example, row 0 (1,2,3,0) becomes (1,2,3,3), and row 2 becomes (4,5,6,6). The frame
// shown is those indices expanded through the palette to RGB.
TEST_F(DisplayTest, PresentMendsTheLastColumnAndRowAndShowsThePaletteColours) {
    ASSERT_TRUE(Render_ChooseDriver("Gravenholt"));
    GraphicDriver& d = g_graphicDriver;
    Graphic_CreateScreenBuffer(&d, 4, 3);
    // Red is i, green is 255 - i and blue is i * 7 wrapped to a byte, so most indices map to
    // different colours.
    uint8_t palette[768] = {};
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<uint8_t>(i);
        palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        palette[i * 3 + 2] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_EQ(d.ApplyPalette(&d, palette), 1);
    const uint8_t drawn[12] = {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0};
    std::memcpy(d.screen.pixels, drawn, 12);
    ASSERT_EQ(d.Present(&d), 1);
    const uint8_t mended[12] = {1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6};
    EXPECT_EQ(Bytes(d.screen.pixels, d.screen.pixels + 12), Bytes(mended, mended + 12));
    PlatFrame frame;
    ASSERT_TRUE(Plat_SurfaceLastFrame(d.window, &frame));
    EXPECT_EQ(frame.width, 4);
    EXPECT_EQ(frame.height, 3);
    Bytes expected;
    for (uint8_t index : mended) expected.insert(expected.end(), palette + index * 3, palette + index * 3 + 3);
    EXPECT_EQ(frame.rgb, expected);

    // A closed display presents nothing; a display without its surface fails with error 4.
    d.Close(&d);
    // Once closed, Present returns 0 and the surface reports no last frame.
    EXPECT_EQ(d.Present(&d), 0);
    EXPECT_EQ(Plat_SurfaceLastFrame(d.window, &frame), false);
    Plat_DestroyWindow(d.window);
    // The window was destroyed, so Open finds no surface: it returns 0, sets the present error and
    // leaves the display closed.
    EXPECT_EQ(d.Open(&d), 0);
    EXPECT_EQ(d.errorCode, kGraphicErrorPresent);
    EXPECT_EQ(d.displayOpen, 0);
}

// The expected palette copies the source, zeroes entry 0, then runs it through the same gamma step
// (brightness argument 0, all 256 entries) as SetPalette.
TEST_F(DisplayTest, SetPaletteShowsTheColoursThroughTheBrightnessCurveWithEntryZeroBlack) {
    ASSERT_TRUE(Render_ChooseDriver("Gravenholt"));
    GraphicDriver& d = g_graphicDriver;
    uint8_t source[768];
    for (int i = 0; i < 768; ++i) source[i] = static_cast<uint8_t>(i * 5 + 1);
    ASSERT_EQ(d.SetPalette(&d, 0, 256, source, nullptr), 1);
    uint8_t expected[768];
    std::memcpy(expected, source, sizeof expected);
    expected[0] = expected[1] = expected[2] = 0;
    Palette_ApplyGamma(expected, 0, 256, 0);
    uint8_t shown[768];
    ASSERT_TRUE(Plat_SurfaceGetPalette(d.window, shown));
    EXPECT_EQ(Bytes(shown, shown + 768), Bytes(expected, expected + 768));
}

// The hooks are captureless lambdas, so the log they append to is a static. Choosing the driver
// calls neither hook. Mode 6 calls the mouse hook, then the camera hook with 0. Mode 3 is refused
// without HiRes, so it calls neither.
TEST_F(DisplayTest, AfterEveryModeChangeTheMouseAndCamerasAreReset) {
    static std::vector<std::string> calls;
    calls.clear();
    Seam_Cockpit().mouseRequestReset = [] { calls.push_back("mouse"); };
    Seam_Cockpit().cameraReset = [](int full) { calls.push_back("camera " + std::to_string(full)); };
    ASSERT_TRUE(Render_ChooseDriver("Gravenholt"));
    EXPECT_TRUE(calls.empty());
    g_graphicDriver.SetMode(&g_graphicDriver, 6);
    g_graphicDriver.SetMode(&g_graphicDriver, 3);  // not on offer: no change
    EXPECT_EQ(calls, (std::vector<std::string>{"mouse", "camera 0"}));
}

// ---- Line doubling -------------------------------------------------------------------------

class LineDoubleTest : public DisplayTest {
protected:
    // Every condition for doubling is set: the option is on, the software path is active, and
    // brightness is below the cap.
    void SetUp() override {
        DisplayTest::SetUp();
        Graphic_InitBuffer(&buffer_, 640, 480, nullptr, kGraphicFormat8);
        View_Init(&view_, &buffer_, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
        PlayerDef()[kPlayerDefLineDouble] = 1;
        GraphicD3DFlags = 0;
        RenderBrightness = 0.5f;
    }
    // Doubling rewrites the buffer's fields, so it is undone before the buffer is freed.
    void TearDown() override {
        Render_LineDoublingRestore();
        Graphic_FreeBuffer(&buffer_);
        RenderBrightness = 1.0f;
        DisplayTest::TearDown();
    }
    GraphicBuffer buffer_;
    RenderView view_{};
};

// While halved, the width doubles to 1280, so one row of the halved buffer spans two screen rows.
// The height halves to 240. The clip's top is halved and rounded down to even: 5 gives 2, and 10
// gives 5, then 4. The clip's bottom halves (300 gives 150) but is kept at row 239 at most.
// Turning doubling off must restore the view and buffer byte for byte, and the brightness as well.
TEST_F(LineDoubleTest, HalvesTheBufferAndTheViewAndRestoresThemExactly) {
    struct Case {
        int clipTop, clipBottom, wantTop, wantBottom;
    };
    const Case cases[] = {
        {0, 479, 0, 239},
        {3, 479, 0, 239},   // 3 / 2 = 1, rounded down to even
        {5, 300, 2, 150},
        {10, 479, 4, 239},  // the formula would reach row 241 of 240: kept inside
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipTop);
        Graphic_SetClipRect(&buffer_, 0, c.clipTop, 639, c.clipBottom);
        View_SetViewport(&view_, 0, c.clipTop, 639, c.clipBottom);
        const RenderView viewBefore = view_;
        const GraphicBuffer bufferBefore = buffer_;
        View_SetLineDouble(&view_, 1);
        EXPECT_TRUE(Render_LineDoublingActive());
        EXPECT_EQ(buffer_.width, 1280);
        EXPECT_EQ(buffer_.height, 240);
        EXPECT_EQ(buffer_.clipTop, c.wantTop);
        EXPECT_EQ(buffer_.clipBottom, c.wantBottom);
        EXPECT_EQ(buffer_.pixels, bufferBefore.pixels);
        EXPECT_FLOAT_EQ(view_.centreY, viewBefore.centreY * 0.5f);
        EXPECT_FLOAT_EQ(view_.scaleY, viewBefore.scaleY * 0.5f);
        EXPECT_GE(view_.windowTop, static_cast<float>(buffer_.clipTop));
        EXPECT_LE(view_.windowBottom, static_cast<float>(buffer_.clipBottom));
        EXPECT_FLOAT_EQ(RenderBrightness, 0.6f);
        View_SetLineDouble(&view_, 1);  // already on: nothing halves twice
        EXPECT_EQ(buffer_.height, 240);

        View_SetLineDouble(&view_, 0);
        EXPECT_FALSE(Render_LineDoublingActive());
        EXPECT_EQ(std::memcmp(&view_, &viewBefore, sizeof view_), 0);
        EXPECT_EQ(std::memcmp(&buffer_, &bufferBefore, sizeof buffer_), 0);
        EXPECT_FLOAT_EQ(RenderBrightness, 0.5f);
    }
}

// Each row y of the halved buffer starts at pixel 2y times 640 of the full buffer. A pixel in
// column 7 of every halved row therefore lands on every even screen row, and the odd rows stay
// cleared.
TEST_F(LineDoubleTest, DrawnRowsLandOnEverySecondRowOfTheScreen) {
    Graphic_Clear(&buffer_, 0);
    View_SetLineDouble(&view_, 1);
    // Row y of the halved buffer is row 2y of the screen.
    for (int y = 0; y < buffer_.height; ++y) buffer_.pixels[y * buffer_.width + 7] = 9;
    Render_LineDoublingRestore();
    for (int y = 0; y < 480; ++y) EXPECT_EQ(buffer_.pixels[y * 640 + 7], y % 2 == 0 ? 9 : 0) << y;
}

// Halving is skipped when the option is off or the hardware flag is set. Turning doubling off
// still restores the buffer and the 0.9 brightness, even though the option was switched off while
// doubling was on.
TEST_F(LineDoubleTest, OnlyForTheSoftwarePathWithTheOptionOnAndBrightnessCapped) {
    PlayerDef()[kPlayerDefLineDouble] = 0;
    View_SetLineDouble(&view_, 1);
    EXPECT_EQ(buffer_.height, 480);
    PlayerDef()[kPlayerDefLineDouble] = 1;
    GraphicD3DFlags = 1;
    View_SetLineDouble(&view_, 1);
    EXPECT_EQ(buffer_.height, 480);
    GraphicD3DFlags = 0;
    RenderBrightness = 0.9f;
    View_SetLineDouble(&view_, 1);
    EXPECT_FLOAT_EQ(RenderBrightness, 1.0f);
    // The option switched off meanwhile (the line-skip key) must not strand the halved view.
    PlayerDef()[kPlayerDefLineDouble] = 0;
    View_SetLineDouble(&view_, 0);
    EXPECT_EQ(buffer_.height, 480);
    EXPECT_FLOAT_EQ(RenderBrightness, 0.9f);
}

TEST(TranslucencyColumn, SavedColumnMakesColour255SeeThroughUntilRestored) {
    for (int row = 0; row < 256; ++row) TranslucencyTable[row][255] = static_cast<uint8_t>(row * 3 + 1);
    TranslucencyTable[7][254] = 77;
    uint8_t saved[256];
    Translucency_SaveColumn255(saved);
    for (int row = 0; row < 256; ++row) {
        EXPECT_EQ(saved[row], static_cast<uint8_t>(row * 3 + 1));
        EXPECT_EQ(TranslucencyTable[row][255], row);
    }
    EXPECT_EQ(TranslucencyTable[7][254], 77);
    Translucency_RestoreColumn255(saved);
    for (int row = 0; row < 256; ++row) EXPECT_EQ(TranslucencyTable[row][255], static_cast<uint8_t>(row * 3 + 1));
}

// ---- The whole program, headless -----------------------------------------------------------

class DisplayProgramTest : public AppFixture {};

// These are globals because the frame hook is a captureless lambda.
PlatFrame g_lastFrame;
int g_presents = 0;

// The run is forced to software with no intro and loads the named mission. With no session file,
// the start is unclean, so software uses mode 5. The record the run leaves on exit is therefore
// clean (0xAA) with card 0 and resolution 5.
TEST_F(DisplayProgramTest, TheProgramPresentsItsFramesAndWritesACleanRecord) {
    Startup_InstallAll();
    g_lastFrame = PlatFrame{};
    g_presents = 0;
    CmdLine_ResetGlobals();
    // The headless display activates the window as it comes into view, as a window manager
    // does; the run ends after frames.
    // The frame shown once twelve were presented is kept and the window closed (the mission's
    // end fades the palette out).
    FrameObserver watch;
    watch.frameStart = [] {
        // Once twelve presents have been seen, the hook returns at once, so the frame is captured
        // and WM_CLOSE is posted only once.
        if (g_presents >= 12) return;
        g_presents = Plat_SurfacePresentCount(g_graphicDriver.window);
        if (g_presents < 12) return;
        Plat_SurfaceLastFrame(g_graphicDriver.window, &g_lastFrame);
        Plat_PostMessage(g_graphicDriver.window, WM_CLOSE, 0, 0);
    };
    Game_SetFrameObserver(watch);
    EXPECT_EQ(App_Main("-nointro -SW sample.qmn"), 0);

    ASSERT_EQ(g_lastFrame.width, 640);
    ASSERT_EQ(g_lastFrame.height, 480);
    // The mission named is loaded and drawn: more than the driver's clear, one colour everywhere.
    ASSERT_EQ(g_lastFrame.rgb.size(), size_t(640 * 480 * 3));
    bool uniform = true;
    // Each byte is compared with the same channel of the first pixel. The loop stops at the first
    // difference, which proves that more than one colour was drawn.
    for (size_t i = 3; i < g_lastFrame.rgb.size() && uniform; ++i) uniform = g_lastFrame.rgb[i] == g_lastFrame.rgb[i % 3];
    EXPECT_FALSE(uniform) << "presents " << g_presents;

    std::ifstream in(profileDir + "/session.sts", std::ios::binary);
    Bytes record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(record, (Bytes{'Q', 'M', 0xAA, 0, 0, 5, 0, 0}));
    // The driver record and GamePalette are cleared so that later tests do not inherit this run's
    // screen or colours.
    Graphic_ClearRecord(&g_graphicDriver);
    std::memset(GamePalette, 0, sizeof GamePalette);
}

}  // namespace
