// The real game, headless, without a map name: from the main menu the player starts a campaign,
// and the shell's loading screen is what the window shows while the mission loads and once it
// has loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loading_screen.h"
#include "support/app_fixture.h"
#include "support/game_run.h"

namespace {

class LoadingRunTest : public AppFixture {};

TEST_F(LoadingRunTest, WithoutAMapNameTheLoadedMissionWaitsBehindTheLoadingPicture) {
    std::vector<uint32_t> expected;
    std::string picture, narration, error;
    const std::string data = profileDir + "/data";
    ASSERT_TRUE(content::DrawLoadingScreen(data, content::LoadingRequest{1, 0, false, false, 100}, &expected, &picture,
                                           &narration, &error))
        << error;
    EXPECT_EQ(picture, "bitmap\\emload.bmp");
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.events =
        "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"     // SINGLE PLAYER
        "8 mouseto 120 150\n9 mousedown left\n10 mouseup left\n"   // the first campaign
        "13 mouseto 560 17\n14 mousedown left\n15 mouseup left\n";  // LAUNCH its first mission
    options.frames = 20;
    const GameRunResult run = GameRun_Play(options);
    const std::vector<uint8_t>& shown = run.loaded.rgb;
    ASSERT_EQ(shown.size(), size_t(640 * 480 * 3));
    size_t same = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint32_t p = expected[i];
        same += shown[i * 3] == uint8_t(p) && shown[i * 3 + 1] == uint8_t(p >> 8) && shown[i * 3 + 2] == uint8_t(p >> 16);
    }
    EXPECT_EQ(same, expected.size()) << "the first world's picture with the full bar";
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames.back().hasUser) << "the mission runs";
}

}  // namespace
