// The options screens and the key binding screen, each made as a dialog over a headless main
// window and driven by the mouse and key messages a player's clicks and keys make. What they
// change is read back from the player settings record, "input.map" and the sound, texture and
// pointer settings they apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audiosys.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/playerdef.h"
#include "interface/inputdevices.h"
#include "interface/inputmap.h"
#include "keymaps.h"
#include "menu_screens.h"
#include "render/shellfonts.h"
#include "shell_fonts.h"
#include "platform/mousespeed.h"
#include "platform/paths.h"
#include "render/d3dtextures.h"
#include "render/graphicdriver.h"
#include "shell/hubmenus.h"
#include "shell/optionscreens.h"
#include "shell/optionscreens_internal.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "widget_fixture.h"

namespace {

LParam Point(int x, int y) { return LParam(uint32_t(y) << 16 | uint32_t(x)); }

class OptionScreensTest : public widgets_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        App_Globals().mainWindow = main;
        PlayerDef_DefaultImage(PlayerDef_Record());
        // Software modes 5, 6 and 7; no hardware mode unless a test adds one.
        DisplayMode_Reset();
        for (int mode : {5, 6, 7}) DisplayMode[mode].available = 1;
    }
    void TearDown() override {
        if (screen && Plat_IsWindow(screen)) Shell_DestroyDialog(screen, 1);
        Shell_State().currentDialog = 0;
        App_Globals().mainWindow = 0;
        DisplayMode_Reset();
        WidgetTest::TearDown();
    }

    // Opens the screen as the current dialog and paints it once (the sliders draw over the
    // backdrop that painting takes).
    template <class Proc>
    void Open(int templateId, Proc proc, LParam parameter = 0) {
        Shell_RegisterTemplates();
        screen = Plat_CreateDialogParam(templateId, main, proc, parameter);
        ASSERT_NE(screen, 0u);
        Shell_State().currentDialog = screen;
        Plat_ShowWindow(screen, SW_SHOW);  // as the runner shows it
        Plat_SendMessage(screen, WM_PAINT, 0, 0);
    }
    OptionScreen* Options() const { return dynamic_cast<OptionScreen*>(Shell_ScreenOf(screen)); }
    void Click(int x, int y) {
        Plat_SendMessage(screen, WM_MOUSEMOVE, 0, Point(x, y));
        Plat_SendMessage(screen, WM_LBUTTONDOWN, 1, Point(x, y));
        Plat_SendMessage(screen, WM_LBUTTONUP, 0, Point(x, y));
    }
    // The arrow of the row at y, and a slider's end zones (slider at x, y).
    void Arrow(int rowY) { Click(300, rowY + 8); }
    void SliderUp(int x, int y) { Click(x + 214 - 10, y + 19); }
    void SliderDown(int x, int y) { Click(x + 10, y + 19); }
    void Key(const char* name) {
        int scan = 0;
        bool extended = false;
        ASSERT_TRUE(Keyboard_KeyOfName(name, &scan, &extended)) << name;
        Plat_SendMessage(screen, WM_KEYDOWN, 0, LParam(uint32_t(scan) << 16 | (extended ? 1u << 24 : 0u)));
    }
    // The music, effects and voice levels the sound layer plays at.
    static std::vector<int> Levels() { return {AudioSys_CdVolume(), AudioSys_EffectsVolume(), AudioSys_VoiceVolume()}; }
    static bool Playing(const char* name) { return Sound_Find(name, nullptr) != nullptr; }
    uint8_t Byte(int offset) const { return PlayerDef_Record()[offset]; }
    int32_t Int(int offset) const { return Bytes_I32(PlayerDef_Record() + offset); }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Plat_ProfilePath(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    const ShellText* LabelAt(int x, int y) const {
        for (const auto& label : Shell_ScreenOf(screen)->labels)
            if (label->rect.left == x && label->rect.top == y) return label.get();
        return nullptr;
    }

    WindowHandle screen = 0;
};

// ---- graphics -------------------------------------------------------------------------------

TEST_F(OptionScreensTest, TheResolutionListNamesTheModesOfTheRendererInUse) {
    PlayerDef_Record()[kPlayerDefOffCard] = 0;
    PlayerDef_Record()[kPlayerDefOffResolution] = 6;
    Open(kTemplateGraphicOptions, Shell_GraphicOptionsProc);
    ShellOptionBox* box = Options()->rows[1].box.get();
    ASSERT_EQ(box->count, 3);
    EXPECT_STREQ(box->entries[0].text, "640x480");
    EXPECT_STREQ(box->entries[1].text, "512x384");
    EXPECT_STREQ(box->entries[2].text, "400x300");
    EXPECT_EQ(box->entries[2].value, 7);
    EXPECT_EQ(box->GetValue(), 6);  // the stored mode is selected
    EXPECT_EQ(read_video_mode(box, false), 1);

    // A stored mode not in the list: the first is selected and stored.
    PlayerDef_Record()[kPlayerDefOffResolution] = 12;
    EXPECT_EQ(read_video_mode(box, false), 0);
    EXPECT_EQ(box->GetIndex(), 0);
    EXPECT_EQ(Byte(kPlayerDefOffResolution), 5);

    // The arrow steps through the list and stores each mode.
    Arrow(111);
    EXPECT_EQ(Byte(kPlayerDefOffResolution), 6);
}

TEST_F(OptionScreensTest, TheThreeDCardFallsBackToSoftwareWithoutHardwareModes) {
    PlayerDef_Record()[kPlayerDefOffCard] = 0;
    PlayerDef_Record()[kPlayerDefOffLineSkip] = 1;
    Open(kTemplateGraphicOptions, Shell_GraphicOptionsProc);
    const ShellText* message = LabelAt(158, 16);
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->visible);
    Arrow(71);
    EXPECT_EQ(Byte(kPlayerDefOffCard), 0);
    EXPECT_EQ(Options()->rows[0].box->GetValue(), 0);
    EXPECT_EQ(Options()->rows[1].box->count, 3);
    EXPECT_EQ(Byte(kPlayerDefOffResolution), 5);
    EXPECT_TRUE(message->visible);
    EXPECT_EQ(Byte(kPlayerDefOffLineSkip), 1);  // still the software renderer: line skip stays
}

TEST_F(OptionScreensTest, WithTheCardOnLineSkipIsOffAndItsArrowDead) {
    DisplayMode[kFirstHardwareMode] = {1, 0, 1, 16, 1024, 768, 1024, 768};
    DisplayMode[kFirstHardwareMode + 1] = {1, 0, 1, 16, 800, 600, 800, 600};
    PlayerDef_Record()[kPlayerDefOffCard] = 0;
    PlayerDef_Record()[kPlayerDefOffLineSkip] = 1;
    Open(kTemplateGraphicOptions, Shell_GraphicOptionsProc);
    Arrow(71);  // the card on: the hardware modes, the first of them stored
    EXPECT_EQ(Byte(kPlayerDefOffCard), 1);
    ShellOptionBox* resolution = Options()->rows[1].box.get();
    ASSERT_EQ(resolution->count, 2);
    EXPECT_STREQ(resolution->entries[0].text, "1024x768");
    EXPECT_EQ(Byte(kPlayerDefOffResolution), kFirstHardwareMode);
    EXPECT_EQ(Byte(kPlayerDefOffLineSkip), 0);
    Arrow(191);
    EXPECT_EQ(Byte(kPlayerDefOffLineSkip), 0);
    EXPECT_EQ(Options()->rows[2].box->GetValue(), 0);
    Arrow(71);  // off again: line skip can be chosen
    Arrow(191);
    EXPECT_EQ(Byte(kPlayerDefOffLineSkip), 1);
}

TEST_F(OptionScreensTest, GraphicRowsOpenOnTheRecordAndStoreEachStep) {
    PlayerDef_Record()[kPlayerDefOffShadowDetail] = 2;
    PlayerDef_Record()[kPlayerDefOffSkyDetail] = 3;
    Open(kTemplateGraphicOptions, Shell_GraphicOptionsProc);
    const uint32_t releases = TexMgr_Counters().releases;
    EXPECT_EQ(Byte(kPlayerDefOffShadowDetail), 1);  // above ON opens as ON
    EXPECT_EQ(Options()->rows.back().box->GetValue(), 1);
    struct Case {
        int y, offset, after;
    } cases[] = {{231, kPlayerDefOffSkyDetail, 0},  // FULL wraps to FLAT
                 {392, kPlayerDefOffShadowDetail, 0}};
    for (const Case& c : cases) {
        Arrow(c.y);
        EXPECT_EQ(Byte(c.offset), c.after) << c.y;
    }
    EXPECT_EQ(TexMgr_Counters().releases, releases) << "the rows' arrows keep the textures";
    const int before = Byte(kPlayerDefOffBrightness);
    SliderUp(288, 139);
    EXPECT_EQ(Byte(kPlayerDefOffBrightness), before + 1);
    // The brightness is baked into the device's textures: they go, to be made again.
    EXPECT_EQ(TexMgr_Counters().releases, releases + 1);
}

// ---- audio ----------------------------------------------------------------------------------

TEST_F(OptionScreensTest, VolumeSlidersApplyAllThreeVolumesAndPreviewTheirSample) {
    // The two preview samples and the slider's click in the data, played on the headless mixer.
    Install({{"ping.wav", widgets_test::ToneFile(5.0f)},
             {"avconsv9.wav", widgets_test::ToneFile(5.0f)},
             {"arrowclk.wav", widgets_test::ToneFile(5.0f)}});
    widgets_test::OpenAudio();
    uint8_t* r = PlayerDef_Record();
    r[kPlayerDefOffMusicVolume] = 2;
    r[kPlayerDefOffEffectsVolume] = 5;
    r[kPlayerDefOffVoiceVolume] = 7;
    Open(kTemplateAudioOptions, Shell_AudioOptionsProc);
    SliderUp(288, 60);
    EXPECT_EQ(Levels(), (std::vector<int>{3, 5, 7}));
    SliderUp(288, 60);
    EXPECT_EQ(Levels(), (std::vector<int>{4, 5, 7}));
    EXPECT_FALSE(Playing("ping.wav") || Playing("avconsv9.wav")) << "the music slider previews nothing";
    SliderDown(288, 100);
    EXPECT_EQ(Levels(), (std::vector<int>{4, 4, 7}));
    EXPECT_TRUE(Playing("ping.wav"));
    EXPECT_FALSE(Playing("avconsv9.wav"));
    SliderUp(288, 139);
    EXPECT_EQ(Levels(), (std::vector<int>{4, 4, 8}));
    EXPECT_TRUE(Playing("avconsv9.wav"));
    EXPECT_EQ(Byte(kPlayerDefOffMusicVolume), 4);
    // Only the music slider clicks; the previews are the others' sound.
    const std::vector<std::string> heard = widgets_test::Heard();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "arrowclk.wav"), 2);
}

// A quick second click on the same spot comes from the window as a double-click: it is still a
// click, as the first one was.
TEST_F(OptionScreensTest, AQuickSecondClickThatComesAsADoubleClickStillSteps) {
    PlayerDef_Record()[kPlayerDefOffMusicVolume] = 2;
    Open(kTemplateAudioOptions, Shell_AudioOptionsProc);
    SliderUp(288, 60);
    const int x = 288 + 214 - 10, y = 60 + 19;
    Plat_SendMessage(screen, WM_LBUTTONDBLCLK, 1, Point(x, y));
    Plat_SendMessage(screen, WM_LBUTTONUP, 0, Point(x, y));
    EXPECT_EQ(Byte(kPlayerDefOffMusicVolume), 4);
}

TEST_F(OptionScreensTest, SoundChannelsStepRoundOneToEight) {
    PlayerDef_Record()[kPlayerDefOffChannels] = 12;  // out of range opens clamped at 8
    Open(kTemplateAudioOptions, Shell_AudioOptionsProc);
    EXPECT_EQ(Options()->rows[0].box->GetValue(), 8);
    for (int step = 1; step <= 9; ++step) {
        Arrow(191);
        const int count = (step - 1) % 8 + 1;
        EXPECT_EQ(Byte(kPlayerDefOffChannels), count);
        EXPECT_EQ(AudioSys_Max3DSounds(), count) << "the sound layer takes the count at once";
    }
}

// ---- play -----------------------------------------------------------------------------------

TEST_F(OptionScreensTest, PlayRowsToggleTheirOwnBitOnly) {
    const uint32_t start = 0x30 | 0x1000;
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffFlags, start);
    Open(kTemplatePlayOptions, Shell_PlayOptionsProc);
    struct Case {
        int y;
        uint32_t bit;
    } cases[] = {{150, 0x400}, {191, 0x010}, {231, 0x020}, {270, 0x040}, {351, 0x080}};
    for (const Case& c : cases) {
        Arrow(c.y);
        EXPECT_EQ(Bytes_U32(PlayerDef_Record() + kPlayerDefOffFlags), start ^ c.bit) << c.y;
        Arrow(c.y);
        EXPECT_EQ(Bytes_U32(PlayerDef_Record() + kPlayerDefOffFlags), start) << c.y;
    }
    const ShellText* reverse = LabelAt(135, 270);
    ASSERT_NE(reverse, nullptr);
    EXPECT_STREQ(reverse->text, "REVERSE MOUSE (UP//DOWN)");
}

TEST_F(OptionScreensTest, DifficultyAndMouseSpeedApplyAtOnce) {
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffDifficulty, 4);
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffMouseSensitivity, 5);
    Plat_SetMouseSpeed(PlatMouseSpeed{1, 2, 0});  // none of the game's speeds
    Open(kTemplatePlayOptions, Shell_PlayOptionsProc);
    Arrow(111);
    EXPECT_EQ(Int(kPlayerDefOffDifficulty), 0);  // VERY HARD wraps to VERY EASY
    SliderUp(289, 299);
    SliderUp(289, 299);  // six steps: the second click stays at the end
    EXPECT_EQ(Int(kPlayerDefOffMouseSensitivity), 6);
    EXPECT_EQ(Options()->sliders[0].widget->steps, 6);
    // The pointer moves at the speed of level 6 from now on.
    const PlatMouseSpeed seen = Plat_GetMouseSpeed();
    ASSERT_EQ(Shell_SetMouseSpeed(6), 1);
    const PlatMouseSpeed six = Plat_GetMouseSpeed();
    EXPECT_EQ(seen.threshold1, six.threshold1);
    EXPECT_EQ(seen.threshold2, six.threshold2);
    EXPECT_EQ(seen.acceleration, six.acceleration);
    EXPECT_FALSE(six.threshold1 == 1 && six.threshold2 == 2 && six.acceleration == 0);
}

// ---- joystick -------------------------------------------------------------------------------

TEST_F(OptionScreensTest, ChoosingAJoystickMapStoresItAndNamesItsProfile) {
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffJoystickMap, 2);
    Open(kTemplateJoystickOptions, Shell_JoystickOptionsProc);
    const WindowHandle list = Plat_GetDlgItem(screen, kControlArchiveList);
    EXPECT_TRUE(Plat_IsWindowVisible(list));
    EXPECT_EQ(Plat_SendMessage(list, LB_GETCOUNT, 0, 0), 12);
    EXPECT_EQ(Plat_SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    char first[256] = {};
    Plat_SendMessage(list, LB_GETTEXT, 0, LParam(first));
    EXPECT_STREQ(first, "Disable Joystick");
    Plat_SendMessage(list, LB_SETCURSEL, 3, 0);
    Plat_SendMessage(screen, WM_COMMAND, WParam(kControlArchiveList) | (WParam(LBN_SELCHANGE) << 16), LParam(list));
    EXPECT_EQ(Int(kPlayerDefOffJoystickMap), 3);
    EXPECT_STREQ(Input_ControllerProfileName(), "jstickb");
}

TEST_F(OptionScreensTest, BackWritesTheRecordOnEveryScreen) {
    struct Case {
        int templateId;
        PlatDialogProc proc;
    } cases[] = {{kTemplateGraphicOptions, Shell_GraphicOptionsProc},
                 {kTemplateAudioOptions, Shell_AudioOptionsProc},
                 {kTemplatePlayOptions, Shell_PlayOptionsProc},
                 {kTemplateJoystickOptions, Shell_JoystickOptionsProc},
                 {kTemplateInputConfig, Shell_InputConfigProc}};
    std::string error;
    ASSERT_TRUE(content::WriteKeyMaps(root, &error)) << error;
    int volume = 0;
    for (const Case& c : cases) {
        std::remove(Plat_ProfilePath(kPlayerDefFile).c_str());
        PlayerDef_Record()[kPlayerDefOffMusicVolume] = uint8_t(++volume);
        Open(c.templateId, c.proc);
        Click(50, 17);
        EXPECT_FALSE(Plat_IsWindow(screen)) << c.templateId;
        const std::string file = ReadFile(kPlayerDefFile);
        ASSERT_EQ(file.size(), kPlayerDefSize) << c.templateId;
        EXPECT_EQ(uint8_t(file[kPlayerDefOffMusicVolume]), volume) << c.templateId;
    }
}

// ---- the screens' pictures ------------------------------------------------------------------

// The world's options pictures draw a well behind each row's arrow. On every screen a well shows
// exactly where the screen has an arrow: none is left empty, and the joystick screen's list,
// slider and black band cover the play options' wells it is drawn over.
TEST_F(OptionScreensTest, WellsShowBehindEveryArrowAndNowhereElse) {
    struct Case {
        int templateId;
        PlatDialogProc proc;
        const char* picture;
    } cases[] = {{kTemplateGraphicOptions, Shell_GraphicOptionsProc, "goptions"},
                 {kTemplateAudioOptions, Shell_AudioOptionsProc, "aoptions"},
                 {kTemplatePlayOptions, Shell_PlayOptionsProc, "poptions"},
                 {kTemplateJoystickOptions, Shell_JoystickOptionsProc, "poptions"}};
    std::filesystem::create_directories(root + "/bitmap");
    for (const char* name : {"goptions", "aoptions", "poptions"})
        WriteFile(std::string("bitmap/") + name + ".bmp", content::BmpBytes(content::MenuScreenPicture(name), 8));
    const PlatColour well = widgets_test::Colour(0x283C2E);  // the arrow well's face
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateId);
        Open(c.templateId, c.proc);
        Plat_DialogFlush();  // the controls over the picture (the joystick screen's list) draw
        std::vector<int> arrows;
        for (const auto& row : Options()->rows) arrows.push_back(row.arrow->rect.top);
        // The well's face starts a pixel below its rim, which lies two above the arrow; the
        // column left of the arrow buttons shows it.
        std::vector<int> shown;
        for (int y = 1; y < 480; ++y)
            if (At(291, y) == well && At(291, y - 1) != well) shown.push_back(y + 1);
        EXPECT_EQ(shown, arrows);
        Shell_DestroyDialog(screen, 1);
    }
}

// The joystick screen as the world draws it: every map's name ends inside the list (no text
// reaches its right edge), and the black band it paints over the play options' last row shows
// nothing, since the picture round it is as black.
TEST_F(OptionScreensTest, TheJoystickScreenShowsWholeNamesAndNoEmptyBox) {
    std::string error;
    ASSERT_TRUE(content::WriteShellFonts(root, &error)) << error;
    ASSERT_EQ(ShellFonts_Register(), 3);
    ASSERT_TRUE(content::WriteKeyMaps(root, &error)) << error;
    std::filesystem::create_directories(root + "/bitmap");
    WriteFile("bitmap/poptions.bmp", content::BmpBytes(content::MenuScreenPicture("poptions"), 8));
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffJoystickMap, 0);
    Open(kTemplateJoystickOptions, Shell_JoystickOptionsProc);
    Plat_DialogFlush();
    // Rows 1 to 11 (row 0, the selection, has its frame at the edge): 16 high from y 100, the
    // list's last columns x 456 to 459.
    for (int row = 1; row < 12; ++row) {
        int text = 0;
        for (int y = 100 + row * 16; y < 116 + row * 16; ++y)
            for (int x = 456; x < 460; ++x) text += At(x, y) == kShellGreen;
        EXPECT_EQ(text, 0) << "row " << row << " runs to the list's edge";
    }
    // The selected row (row 0) lies on the mission lists' ground: their dark green, framed.
    EXPECT_EQ(At(440, 108), Plat_RGB(0, 100, 0));
    EXPECT_EQ(At(440, 100), kShellGreen);
    // The band (130, 343) 378 by 30 and the picture round it, from below the slider (which ends
    // at 337) to eight pixels under the band and eight to either side: one colour, black.
    int other = 0;
    for (int y = 340; y < 373 + 8; ++y)
        for (int x = 130 - 8; x < 508 + 8; ++x) other += At(x, y) != widgets_test::Colour(0);
    EXPECT_EQ(other, 0);
}

// The restart notice wraps inside its label: of the band above the rows, only the label's own
// pixels change when it shows (the BACK button beside it keeps every pixel).
TEST_F(OptionScreensTest, TheRestartNoticeFitsItsLabel) {
    std::string error;
    ASSERT_TRUE(content::WriteShellFonts(root, &error)) << error;
    ASSERT_EQ(ShellFonts_Register(), 3);
    PlayerDef_Record()[kPlayerDefOffCard] = 0;
    Open(kTemplateGraphicOptions, Shell_GraphicOptionsProc);
    const ShellText* message = LabelAt(158, 16);
    ASSERT_NE(message, nullptr);
    std::vector<PlatColour> before;
    for (int y = 0; y < 69; ++y)
        for (int x = 0; x < 640; ++x) before.push_back(At(x, y));
    Arrow(71);
    ASSERT_TRUE(message->visible);
    const PlatRect label = message->rect;
    int inside = 0, outside = 0;
    for (int y = 0; y < 69; ++y)
        for (int x = 0; x < 640; ++x) {
            if (At(x, y) == before[size_t(y) * 640 + size_t(x)]) continue;
            const bool in = x >= label.left && x < label.right && y >= label.top && y < label.bottom;
            (in ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

// ---- key binding ----------------------------------------------------------------------------

class KeyBindingTest : public OptionScreensTest {
protected:
    void SetUp() override {
        OptionScreensTest::SetUp();
        std::string error;
        ASSERT_TRUE(content::WriteKeyMaps(root, &error)) << error;
    }
    void OpenBinding() { Open(kTemplateInputConfig, Shell_InputConfigProc); }
    std::string Bound(const char* action) const {
        char key[64] = "none";
        InputMap_GetKeyboardBinding(action, key, sizeof key);
        return key;
    }
    const ShellText* MessageTwo() const { return LabelAt(210, 240); }
};

TEST_F(KeyBindingTest, EachButtonBindsItsAction) {
    struct Case {
        const char* button;
        int labelX, labelY;
        const char* action;
        const char* key;
    } cases[] = {{"forward", 266, 62, "throttle_up", "G"},
                 {"turbo", 113, 409, "turbo", "J"},
                 {"back", 266, 417, "throttle_down", "V"},
                 {"pitch_up", 113, 71, "pitch_up", "U"},
                 {"pitch_down", 425, 71, "pitch_down", "O"},
                 {"fire", 44, 337, "weapon_fire", "Y"}};
    OpenBinding();
    for (const Case& c : cases) {
        Shell_BeginKeyCapture(c.button);
        EXPECT_STREQ(LabelAt(c.labelX, c.labelY)->text, "_") << c.button;
        EXPECT_TRUE(Shell_State().keyCapture);
        Key(c.key);
        EXPECT_FALSE(Shell_State().keyCapture) << c.button;
        EXPECT_EQ(Bound(c.action), c.key) << c.button;
        EXPECT_STREQ(LabelAt(c.labelX, c.labelY)->text, c.key) << c.button;
    }
}

TEST_F(KeyBindingTest, ARefusedKeyKeepsTheWaitAndTheFile) {
    OpenBinding();
    const std::string before = ReadFile("input.map");
    const std::string jump = Bound("jump");
    const std::string turbo = Bound("turbo");
    for (const char* taken : {turbo.c_str(), "Space"}) {  // another action's, a locked row's
        Shell_BeginKeyCapture("jump");
        EXPECT_FALSE(Shell_KeyPressed(taken)) << taken;
        EXPECT_TRUE(Shell_State().keyCapture);
        EXPECT_TRUE(MessageTwo()->visible);
        EXPECT_EQ(ReadFile("input.map"), before);
        // Another button does nothing while the wait goes on.
        Click(266 + 20, 24 + 20);
        EXPECT_STREQ(LabelAt(266, 62)->text, Bound("throttle_up").c_str());
        // Losing the focus ends the wait with the old key back.
        Plat_SendMessage(screen, WM_KILLFOCUS, 0, 0);
        EXPECT_FALSE(Shell_State().keyCapture);
        EXPECT_STREQ(LabelAt(425, 409)->text, jump.c_str());
        EXPECT_FALSE(MessageTwo()->visible);
    }
    // The old key is the action's again: pressing it is accepted.
    Shell_BeginKeyCapture("jump");
    EXPECT_TRUE(Shell_KeyPressed(jump.c_str()));
    EXPECT_EQ(Bound("jump"), jump);
}

TEST_F(KeyBindingTest, TheTableMirrorsCrossedBindingsAndDefaultsRestoreAll) {
    // turbo and throttle_up swap their default keys in the file.
    const std::string turbo = Bound("turbo"), throttle = Bound("throttle_up");
    ASSERT_TRUE(InputMap_SaveBinding("turbo", throttle.c_str()));
    ASSERT_TRUE(InputMap_SaveBinding("throttle_up", turbo.c_str()));
    OpenBinding();
    EXPECT_STREQ(LabelAt(266, 62)->text, turbo.c_str()) << "Forward shows throttle_up's key";
    EXPECT_STREQ(LabelAt(113, 409)->text, throttle.c_str()) << "Turbo shows turbo's key";
    // turbo's file key is turbo's in the table too: it is refused for another action.
    Shell_BeginKeyCapture("jump");
    EXPECT_FALSE(Shell_KeyPressed(throttle.c_str()));
    Plat_SendMessage(screen, WM_KILLFOCUS, 0, 0);

    Shell_BeginKeyCapture("fire");
    Key("G");
    Click(238 + 80, 4 + 7);  // Default Settings
    EXPECT_EQ(Bound("turbo"), "W");
    EXPECT_EQ(Bound("throttle_up"), "Q");
    EXPECT_EQ(Bound("weapon_fire"), "GreyInsert");
    EXPECT_STREQ(LabelAt(266, 62)->text, "Q");
    EXPECT_STREQ(LabelAt(44, 337)->text, "INSERT") << "the key's name from the labels, never its channel's";
    // The keypad's 0 still fires beside the Insert key: one block each.
    const std::string map = ReadFile("input.map");
    EXPECT_NE(map.find("weapon_fire {\n\t+ keyboard GreyInsert\n}"), std::string::npos) << map;
    EXPECT_NE(map.find("weapon_fire {\n\t+ keyboard Insert\n}"), std::string::npos) << map;
}

}  // namespace
