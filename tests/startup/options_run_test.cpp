// The real game, headless, in its options: a player turns the music up and binds the fire key
// from the main menu, and both are in the profile's files when the game has ended.
#include <gtest/gtest.h>

#include <string>

#include "core/playerdef.h"
#include "support/app_fixture.h"
#include "support/profile_files.h"
#include "support/game_run.h"

namespace {

class OptionsRunTest : public AppFixture {};

std::string ClickAt(int frame, int x, int y) {
    return std::to_string(frame) + " mouseto " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(frame + 1) + " mousedown left\n" + std::to_string(frame + 2) + " mouseup left\n";
}

TEST_F(OptionsRunTest, MusicVolumeAndAFireKeySetInTheMenusAreKept) {
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.frames = 400;
    options.events = ClickAt(3, 100, 462) +   // OPTIONS
                     ClickAt(10, 320, 279) +  // AUDIO OPTIONS
                     ClickAt(17, 492, 79) +   // the music slider's increment zone, twice
                     ClickAt(22, 492, 79) +   //
                     ClickAt(27, 50, 17) +    // BACK
                     ClickAt(34, 320, 358) +  // INPUT CONFIGURATION
                     ClickAt(41, 92, 340) +   // Fire
                     "46 keydown G\n47 keyup G\n" +
                     ClickAt(52, 50, 17) +  // BACK
                     ClickAt(59, 50, 17) +  // BACK
                     ClickAt(66, 50, 17);   // EXIT GAME
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.scriptError, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.frames.size(), size_t(90));

    const std::string record = ProfileFile_Read(profileDir, kPlayerDefFile);
    ASSERT_EQ(record.size(), kPlayerDefSize);
    EXPECT_EQ(int(uint8_t(record[kPlayerDefOffMusicVolume])), 4);
    const std::string fire = InputMapBlockOf(ProfileFile_Read(profileDir, "input.map"), "weapon_fire");
    EXPECT_NE(fire.find("+ keyboard G\n"), std::string::npos) << fire;
    EXPECT_EQ(fire.find("Insert"), std::string::npos) << fire;
}

}  // namespace
