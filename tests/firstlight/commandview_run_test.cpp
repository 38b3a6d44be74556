// The command view and the map image in the running game, headless on the base map.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fun3d/gameobject.h"
#include "interface/camera.h"
#include "interface/commandcursor.h"
#include "support/app_fixture.h"
#include "support/game_run.h"

namespace {

class CommandViewRun : public AppFixture {};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

// "shellmap" and "largemap" write the mission's terrain into the profile directory, named after
// the mission file, once the mission has loaded.
TEST_F(CommandViewRun, TheMapSwitchesWriteTheTerrainBesideTheProfile) {
    struct Case {
        const char* line;
        bool large;
    };
    const Case cases[] = {{"-nointro -shellmap base.qmn", false}, {"-nointro -largemap base.qmn", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = profileDir + "/base.BMP";
        std::filesystem::remove(file);
        GameRunOptions options;
        options.commandLine = c.line;
        options.frames = 3;
        const GameRunResult run = GameRun_Play(options);
        EXPECT_EQ(run.exitCode, 0);
        const std::vector<uint8_t> bytes = ReadAll(file);
        ASSERT_GE(bytes.size(), 54u) << "no " << file;
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(U32(bytes, 2), bytes.size());
        if (!c.large) {
            EXPECT_EQ(bytes.size(), 28890u);
            EXPECT_EQ(U32(bytes, 18), 108u);
            EXPECT_EQ(U32(bytes, 22), 89u);
        } else {
            const uint32_t w = U32(bytes, 18), h = U32(bytes, 22);
            EXPECT_EQ(w % 8, 0u);
            EXPECT_EQ(h % 8, 0u);
            EXPECT_GT(w, 108u);
            EXPECT_EQ(bytes.size(), 54u + ((w * 3 + 3) & ~3u) * h);
        }
        // A picture of the land, not an empty one: more than one colour.
        bool varied = false;
        for (size_t i = 57; i < bytes.size() && !varied; ++i) varied = bytes[i] != bytes[54 + (i - 54) % 3];
        EXPECT_TRUE(varied);
    }
}

// The command view's key, through the whole input path, turns the camera to look down on the
// player's craft from the command cursor's camera.
TEST_F(CommandViewRun, TheCommandViewKeyLooksDownOnThePlayersCraft) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 30;
    options.events = "20 keydown F10\n21 keyup F10\n";
    static int overviewFrames = 0;
    static bool followed = false;
    overviewFrames = 0;
    followed = false;
    options.everyFrame = [](const GameRunFrame& frame) {
        if (frame.cameraMode != kCameraOverview) return;
        ++overviewFrames;
        GameObject* user = GameObject_GetUser();
        followed = followed || (user && CommandCursor_Instance().follow == user->GetObjHandle());
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    EXPECT_GT(overviewFrames, 3);
    EXPECT_TRUE(followed);
}
