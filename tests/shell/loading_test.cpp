// The loading screen's picture and narration, shell sounds and their hold on the file cache,
// the shell font and the lobby buttons' help line. Pictures are 8 x 8 single-colour BMPs under
// "bitmap/" in a scratch data root; the narration is a short tone in its archive, played on the
// headless mixer against the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audiosys.h"
#include "conductor/app.h"
#include "core/filecache.h"
#include "core/seams/cockpit.h"
#include "net/netglobals.h"
#include "core/seams/shell.h"
#include "core/sysprobe.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "shell/loading.h"
#include "shell/shellinstall.h"
#include "shell/shellservices.h"
#include "sound_writer.h"
#include "widget_fixture.h"

namespace {

using widgets_test::Bmp24;
using widgets_test::Colour;

// Builds a 16-bit, 11025 Hz wave of constant 0.25 samples. For example, 0.5 s gives size_t(5512.5)
// = 5512 samples.
std::vector<uint8_t> Tone(float seconds) {
    return content::WaveBytes(std::vector<float>(size_t(seconds * 11025.0f), 0.25f), 11025, 16);
}

// Puts the camera at the origin and reports success, so the cockpit seam answers without a world.
bool NoCamera(Vector* out) {
    *out = Vector{0, 0, 0};
    return true;
}

// The position of each name here picks its fill colour through PictureColour.
const char* const kPictureNames[] = {"amerload", "svtload", "emload", "mload", "vload",
                                     "iload",    "eload",   "tload",  "aload"};

class LoadingTest : public widgets_test::WidgetTest {
protected:
    // Writes the nine pictures as BMP files and puts three half-second tones in the archive. Only
    // brief01 and brief03 exist as narration, so any other briefing finds no file. The ASSERT on
    // AudioSys_Init ends the test if the mixer fails to start. The main window is set here for the
    // shell to draw into.
    void SetUp() override {
        WidgetTest::SetUp();
        std::filesystem::create_directories(root + "/bitmap");
        for (size_t i = 0; i < std::size(kPictureNames); ++i)
            WriteFile(std::string("bitmap/") + kPictureNames[i] + ".bmp", Bmp24(8, 8, std::vector<uint32_t>(64, PictureColour(i))));
        const std::vector<uint8_t> tone = Tone(0.5f);
        Install({{"brief03.wav", std::string(tone.begin(), tone.end())},
                 {"brief01.wav", std::string(tone.begin(), tone.end())},
                 {"theme.wav", std::string(tone.begin(), tone.end())}});
        Seam_Cockpit().cameraPosition = NoCamera;
        ASSERT_EQ(AudioSys_Init(0), 1);
        AudioSys_SetVolumes(-2, 10, 10);
        App_Globals().mainWindow = main;
        Net_SetNetworkGame(false);
    }
    // Loading and audio state are reset before the base TearDown, and the main window is cleared.
    void TearDown() override {
        Loading_Reset();
        AudioSys_Reset();
        App_Globals().mainWindow = 0;
        WidgetTest::TearDown();
    }
    // Each channel steps by 0x10: i = 0 gives 0x203040 and i = 8 gives 0xA0B0C0. All nine colours
    // differ and no channel overflows.
    static uint32_t PictureColour(size_t i) { return 0x203040u + uint32_t(i) * 0x101010u; }
    // Compares the sampled pixel with the converted colour of each picture. It answers "?" when
    // none matches, so a failure shows the mismatch.
    static std::string PictureAt(PlatColour c) {
        for (size_t i = 0; i < std::size(kPictureNames); ++i)
            if (Colour(PictureColour(i)) == c) return kPictureNames[i];
        return "?";
    }
    // Runs the mixer until the narration has ended, at most the given time.
    void PlayOut(int ms) {
        // Each step moves the virtual clock 10 ms and then runs the mixer once. The loop ends as
        // soon as the voice stops, or after ms. With PlayOut(2000) that is at most 200 steps, well
        // past the 0.5 s tone.
        for (int t = 0; t < ms && Sound_IsPlayingData(Shell_Voice()); t += 10) {
            Plat_AdvanceVirtualClock(10);
            AudioSys_Update(0);
        }
    }
};

TEST_F(LoadingTest, ThePictureAndNarrationFollowTheShellState) {
    struct Case {
        const char* name;
        int side, index;
        bool saved, archive, network;
        const char* picture;
        const char* narration;
    };
    // In these cases, saved games and archive replays never narrate. The network game shows the
    // mission's picture without narration. Index 5 shows vload, but its briefing sound is not
    // installed, so nothing plays.
    const Case cases[] = {
        {"saved game", 1, 2, true, false, false, "amerload", "none"},
        {"saved game of campaign 2", 2, 1, true, false, false, "amerload", "none"},
        {"archive replay of campaign 2", 2, 0, false, true, false, "svtload", "none"},
        {"archive replay of campaign 1", 1, 2, false, true, false, "amerload", "none"},
        {"campaign 1 index 2", 1, 2, false, false, false, "mload", "brief03.wav"},
        {"campaign 1 index 0", 1, 0, false, false, false, "emload", "brief01.wav"},
        {"campaign 2 index 4", 2, 4, false, false, false, "tload", "none"},
        {"training", 3, 1, false, false, false, "amerload", "none"},
        {"side 0", 0, 0, false, false, false, "amerload", "none"},
        {"network game", 1, 2, false, false, true, "mload", "none"},
        {"briefing file missing", 1, 5, false, false, false, "vload", "none"},
    };
    for (const Case& c : cases) {
        ShellState& s = Shell_State();
        s.playerSide = c.side;
        s.missionIndex = c.index;
        s.loadingSavedGame = c.saved;
        s.oldMissionMode = c.archive;
        Net_SetNetworkGame(c.network);
        Paint(PlatRect{0, 0, 640, 480}, 0);
        EXPECT_EQ(Loading_ShowScreen(), 1);
        EXPECT_EQ(PictureAt(At(4, 4)), c.picture) << c.name;
        EXPECT_STREQ(Loading_LastNarration(), c.narration) << c.name;
        // A sound is expected to be playing exactly when the case names a narration.
        EXPECT_EQ(Shell_IsSoundPlaying(), std::strcmp(c.narration, "none") != 0) << c.name;
        // The saved-game flag must be cleared by every show, whatever the case set.
        EXPECT_FALSE(s.loadingSavedGame) << c.name;
        // The voice is stopped between cases, so one case's narration cannot make the next case's
        // playing check pass.
        Shell_StopVoice();
    }
}

// A playing narration holds one cache lock on its file. Once the 0.5 s tone runs out, the voice
// pointer is nulled and the lock is released.
TEST_F(LoadingTest, TheNarrationPlaysOutIsForgottenAndLetsTheCacheHaveItsBytes) {
    Shell_State().playerSide = 1;
    Shell_State().missionIndex = 2;
    Loading_ShowScreen();
    ASSERT_TRUE(Shell_IsSoundPlaying());
    EXPECT_EQ(Cache_LockCount("brief03.wav"), 1) << "held while it plays";
    PlayOut(2000);
    EXPECT_FALSE(Sound_IsPlayingData(Shell_Voice()));
    EXPECT_FALSE(Shell_IsSoundPlaying());
    EXPECT_EQ(Shell_Voice(), nullptr);
    EXPECT_EQ(Cache_LockCount("brief03.wav"), 0);
    EXPECT_EQ(Shell_StopVoice(), 0) << "nothing remembered any more";
}

TEST_F(LoadingTest, SpaceInTheMainWindowStopsTheNarration) {
    Shell_InstallServices();
    App_Globals().inGame = false;
    Shell_State().playerSide = 1;
    Shell_State().missionIndex = 2;
    Loading_ShowScreen();
    // The voice is kept so that the same sound can be checked after the key press.
    const void* voice = Shell_Voice();
    ASSERT_TRUE(Sound_IsPlayingData(voice));
    App_WindowProc(main, WM_KEYDOWN, WParam(VK_SPACE), 0);
    EXPECT_FALSE(Sound_IsPlayingData(voice));
    EXPECT_FALSE(Shell_IsSoundPlaying());
    EXPECT_EQ(Cache_LockCount("brief03.wav"), 0);
}

// A missing file yields null and leaves the mixer's sound list empty.
TEST_F(LoadingTest, AMissingSoundPlaysNothingAndAnswersNull) {
    EXPECT_EQ(Shell_PlaySound("nowhere.wav", 100, 0, -1), nullptr);
    EXPECT_EQ(AudioSys_First(), nullptr);
}

// Playing a sample again stops the first play, so the lock count stays at 1 rather than 2. A
// second stop finds nothing and returns 0.
TEST_F(LoadingTest, AStoppedMusicSampleIsReplacedAndItsBytesReleased) {
    EXPECT_EQ(Shell_PlayMusicSample("theme.wav"), 1);
    EXPECT_EQ(Cache_LockCount("theme.wav"), 1);
    EXPECT_EQ(Shell_PlayMusicSample("theme.wav"), 1);
    EXPECT_EQ(Cache_LockCount("theme.wav"), 1) << "the first play let go when it was stopped";
    EXPECT_EQ(Shell_StopMusicSample(), 1);
    EXPECT_EQ(Cache_LockCount("theme.wav"), 0);
    EXPECT_EQ(Shell_StopMusicSample(), 0);
}

TEST_F(LoadingTest, TheBackgroundDrawsIntoTheMainWindow) {
    WriteFile("bitmap/backgrnd.bmp", Bmp24(8, 8, std::vector<uint32_t>(64, 0x123456)));
    Paint(PlatRect{0, 0, 640, 480}, 0);
    Shell_LoadBackground(0);
    Shell_DrawBackground();
    EXPECT_EQ(At(3, 3), Colour(0x123456));
    Shell_FreeBackground();
    EXPECT_FALSE(Shell_HasBackground());
}

// A missing file returns 0. The found bitmap is selected into a memory DC and copied 8 x 8 to
// (100, 100). The old object is selected back before the DC is deleted, and the sample at (104,
// 104) falls inside the copy.
TEST_F(LoadingTest, APictureBecomesABitmapOfItsSizeAndAMissingOneNone) {
    EXPECT_EQ(Shell_DrawPicture(main, "bitmap\\nothing.bmp"), 0u);
    const PlatGdiObj bitmap = Shell_DrawPicture(main, "bitmap\\mload.bmp");
    ASSERT_NE(bitmap, 0u);
    const PlatDC dc = Plat_GetDC(main);
    const PlatDC memory = Plat_CreateCompatibleDC(dc);
    const PlatGdiObj old = Plat_SelectObject(memory, bitmap);
    Plat_BitBlt(dc, 100, 100, 8, 8, memory, 0, 0, SRCCOPY);
    Plat_SelectObject(memory, old);
    Plat_DeleteDC(memory);
    Plat_ReleaseDC(main, dc);
    Plat_DeleteObject(bitmap);
    EXPECT_EQ(PictureAt(At(104, 104)), "mload");
}

TEST_F(LoadingTest, InEnglishAtNinetySixDotsTheFontIsLeftAlone) {
    EXPECT_EQ(Shell_SetupFont(0), 96);
    EXPECT_EQ(Shell_SetupFont(dialog), 96);
    EXPECT_EQ(Shell_Font(), 0u);
    EXPECT_FALSE(Shell_FontSettingsRead());
}

TEST_F(LoadingTest, InJapaneseModeTheFontSettingsAreReadOnceAndTheFontMadeOnce) {
    const char* before = std::getenv("LC_ALL");
    const std::string kept = before ? before : "";
    setenv("LC_ALL", "ja_JP.eucJP", 1);
    const int32_t language = Lang_Detect();
    if (before) setenv("LC_ALL", kept.c_str(), 1);
    else unsetenv("LC_ALL");
    ASSERT_EQ(language, kLangJapanese);
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
    const auto writeIni = [&](int size) {
        const std::string text = "[Config]\nShellFont=arial\nShellFontSize1=" + std::to_string(size) + "\nShellFontSize2=2\n";
        WriteFile("lang.ini", std::vector<uint8_t>(text.begin(), text.end()));
    };
    writeIni(3);
    EXPECT_EQ(Shell_SetupFont(0), 96) << "no window: only the mode";
    EXPECT_FALSE(Shell_FontSettingsRead());
    Shell_SetupFont(dialog);
    const PlatGdiObj font = Shell_Font();
    writeIni(9);
    Shell_ApplyFont(dialog);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(Shell_FontSettingsRead());
    EXPECT_STREQ(Shell_FontState().face, "arial");
    EXPECT_EQ(Shell_FontState().size1, 3) << "read once";
    EXPECT_EQ(Shell_FontState().size2, 2);
    EXPECT_NE(font, 0u) << "the registered face at its size";
    EXPECT_EQ(Shell_Font(), font);
}

// State 1 shows the "join" entry from label.map and answers 1. Going back to normal while the
// label still shows that help sets the text "NULL". With another text, or in the pressed state,
// the label is left untouched.
TEST_F(LoadingTest, ButtonHelpFollowsTheHighlight) {
    ShellButton button(dialog, nullptr, 0, 0, 0, 10, 10, 20, 20, false, "");
    ShellText label(dialog, "", 10, 40, 200, 20, 0);
    const std::string labels = "multi_help {\n\t+ join {Join a game}\n}\n";
    WriteFile("label.map", std::vector<uint8_t>(labels.begin(), labels.end()));
    Plat_ForgetDirectoryCache();
    struct Step {
        const char* name;
        int state;
        bool labelVisible;
        const char* labelText;
        int answer;
        const char* text;
        bool visible;
    };
    const Step steps[] = {
        {"highlighted over a hidden label", 1, false, "", 1, "Join a game", true},
        {"highlighted over other text", 1, true, "Other", 1, "Join a game", true},
        {"back to normal with its text", 0, true, "Join a game", 0, "NULL", true},
        {"normal over another button's text", 0, true, "Other", 0, "Other", true},
        {"pressed", 2, true, "Other", 0, "Other", true},
    };
    for (const Step& s : steps) {
        button.state = s.state;
        label.visible = s.labelVisible;
        label.SetText(s.labelText);
        EXPECT_EQ(Shell_ShowButtonHelp(&button, &label, "English help", "join"), s.answer) << s.name;
        EXPECT_STREQ(label.text, s.text) << s.name;
        EXPECT_EQ(label.visible, s.visible) << s.name;
    }
    // A key with no entry answers 0 in normal state. When highlighted, the label falls back to the
    // English help passed in.
    EXPECT_EQ(Shell_ShowButtonHelp(&button, &label, "English help", "other"), 0);
    button.state = 1;
    Shell_ShowButtonHelp(&button, &label, "English help", "other");
    EXPECT_STREQ(label.text, "English help");
}

}  // namespace
