// Screen modes, pause and screenshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/clock.h"
#include "core/inputsinks.h"
#include "interface/inputdevices.h"
#include "interface/gamekeys.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "render/graphicbuffer.h"
#include "render/picture.h"
#include "shell/screenmode.h"

namespace {

// Each test starts from the reset screen mode (1) with a fresh temporary directory as the profile
// directory, and TearDown undoes everything a test may have changed: the held mouse, the profile
// directory, the virtual clock and the directory itself.
class ScreenModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen_ResetMode();
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // buffer; a null result means no directory was made, and the ASSERT stops SetUp before the
        // profile directory is set.
        std::string pattern = (std::filesystem::temp_directory_path() / "gv_shots_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        Plat_SetProfileDir(dir_);
    }
    void TearDown() override {
        Mouse_Release();
        Plat_SetProfileDir("");
        Plat_UseRealClock();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        // The listing cache is dropped after the directory is removed, so the next test's lookups
        // do not see its files.
        Plat_ForgetDirectoryCache();
    }
    // The game view holds the mouse: no cursor shows.
    static bool MouseHeld() { return Plat_CursorShowCount() < 0; }
    int Mode() { return App_Globals().screenMode; }

    std::string dir_;
};

TEST_F(ScreenModeTest, ToggleReturnsThePreviousModeAndTheActiveOneGoesBackToTheGame) {
    // From the game view (1) toggling 2 enters 2 and returns 1; toggling the mode already active
    // goes back to 1; toggling 4 while 32 is active switches straight to 4.
    EXPECT_EQ(Screen_ToggleMode(2), 1);
    EXPECT_EQ(Mode(), 2);
    EXPECT_EQ(Screen_ToggleMode(2), 2);
    EXPECT_EQ(Mode(), 1);
    EXPECT_EQ(Screen_ToggleMode(32), 1);
    EXPECT_EQ(Screen_ToggleMode(4), 32);
    EXPECT_EQ(Mode(), 4);
    Screen_ResetMode();
    EXPECT_EQ(Mode(), 1);
    EXPECT_EQ(Screen_ReturnMode(), 1);
}

TEST_F(ScreenModeTest, PauseLeavesTheGameClockWhereItWasAndLetsTheMouseGo) {
    // With the virtual clock, time moves only by the amounts advanced below, so the game time can
    // be compared exactly.
    Plat_UseVirtualClock(5000);
    Clock_Init();
    for (int i = 0; i < 10; ++i) {
        Plat_AdvanceVirtualClock(20);
        Clock_Tick();
    }
    const uint32_t before = Clock_GetTimeMs();
    Mouse_Capture();
    // Pausing from the game view enters mode 2, remembers 1 as the mode to return to and lets the
    // captured mouse go.
    Pause_Toggle();
    EXPECT_FALSE(MouseHeld());
    EXPECT_EQ(Mode(), 2);
    EXPECT_EQ(Screen_ReturnMode(), 1);
    for (int i = 0; i < 50; ++i) {
        Plat_AdvanceVirtualClock(20);
        Clock_Tick();
    }
    // Fifty ticks of 20 ms move the platform clock by 1000 ms while paused, yet the game time
    // stays put.
    EXPECT_EQ(Clock_GetTimeMs(), before);
    Pause_Toggle();
    EXPECT_EQ(Mode(), 1);
    Plat_AdvanceVirtualClock(20);
    Clock_Tick();
    EXPECT_EQ(Clock_GetTimeMs(), before + 20) << "the paused span is not counted";
    EXPECT_TRUE(MouseHeld()) << "back in the game view";

    // From another view the mouse was let go already: it stays free.
    Mouse_Release();
    // Pausing from mode 32 remembers 32, and leaving the pause restores 32 without capturing the
    // mouse.
    Screen_ToggleMode(32);
    Pause_Toggle();
    EXPECT_EQ(Mode(), 2);
    EXPECT_EQ(Screen_ReturnMode(), 32);
    Pause_Toggle();
    EXPECT_EQ(Mode(), 32);
    EXPECT_FALSE(MouseHeld());
}

TEST_F(ScreenModeTest, ThePauseGameKeyLeavesThePauseOtherKeysAreReturned) {
    // A key map binding PAUSE_GAME is written to the temporary directory and loaded from there;
    // the data root is cleared again so later lookups do not use it.
    std::ofstream(dir_ + "/gamekey.map") << "PAUSE_GAME Pause\n";
    Plat_SetDataRoot(dir_);
    GameKey_LoadMap();
    Plat_SetDataRoot("");
    Pause_Toggle();
    InputKeyEvent = 0;
    EXPECT_EQ(Pause_HandleKey(), 0);
    InputKeyEvent = 'a';
    Screen_HandleModeKeys();
    EXPECT_EQ(Pause_HandleKey(), 'a');
    EXPECT_EQ(Mode(), 2);
    // Key event 511 makes Screen_HandleModeKeys leave the pause (mode back to 1) and clears
    // InputKeyEvent, unlike 'a' above, which passed through and was handed back by
    // Pause_HandleKey.
    InputKeyEvent = 511;
    Screen_HandleModeKeys();
    EXPECT_EQ(Mode(), 1);
    EXPECT_EQ(InputKeyEvent, 0) << "the key is taken";
}

TEST_F(ScreenModeTest, ScreenshotsAreNumberedPicturesThatNeverReplaceOldOnes) {
    uint8_t pixels[4 * 3] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    GraphicBuffer screen{};
    screen.width = 4;
    screen.height = 3;
    screen.pixels = pixels;
    screen.clipRight = 4;
    screen.clipBottom = 3;
    uint8_t palette[768];
    // Each palette byte is its index divided by 3, so every colour triple holds the same value and
    // the last byte is 767 / 3 = 255.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i / 3);

    // An existing SCR0000.pcx must push the first capture to SCR0001.pcx; the cache is dropped so
    // the new file is seen.
    std::ofstream(dir_ + "/SCR0000.pcx") << "an earlier run's picture";
    Plat_ForgetDirectoryCache();
    const std::string first = Screen_CaptureToPcx(&screen, palette);
    EXPECT_EQ(std::filesystem::path(first).filename(), "SCR0001.pcx");
    std::ifstream old(dir_ + "/SCR0000.pcx");
    std::string kept;
    std::getline(old, kept);
    EXPECT_EQ(kept, "an earlier run's picture");
    uint8_t* image = Picture_Read(first.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image[0], 4);
    EXPECT_EQ(image[8 + 11], 11);
    delete[] image;
    uint8_t read[768];
    ASSERT_EQ(Picture_CheckFile(first.c_str(), read), 1);
    EXPECT_EQ(read[767], 255);

    // From 9999 the name grows past four digits to SCR10000.pcx, and the counter ends one past the
    // last shot, at 10001.
    Screen_SetShotCounter(9999);
    EXPECT_EQ(std::filesystem::path(Screen_CaptureToPcx(&screen, palette)).filename(), "SCR9999.pcx");
    EXPECT_EQ(std::filesystem::path(Screen_CaptureToPcx(&screen, palette)).filename(), "SCR10000.pcx");
    EXPECT_EQ(Screen_ShotCounter(), 10001);
}

}  // namespace
