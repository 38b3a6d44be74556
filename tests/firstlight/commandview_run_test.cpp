// The command view and the map image in the running game, headless on the base map.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "interface/camera.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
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

// The command view's key, then a drag of the mouse from the player's craft up and right over the
// recycler and the armory, through the whole input path: the band selects the two. A click on
// the ground then sends neither there, since neither can drive, and keeps the selection.
TEST_F(CommandViewRun, ADragInTheCommandViewSelectsTheUnitsUnderTheBand) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 60;
    // The cursor moves about half the mouse's offset from the window's middle; the menu and the
    // cursor read their input as they draw, so every frame is drawn.
    options.draw = GameRun_DrawEvery();
    options.events = "20 keydown F10\n21 keyup F10\n30 mousedown left\n32 mouseto 504 51\n35 mouseto 504 51\n"
                     "38 mouseup left\n41 mouseto 238 375\n44 mouseto 238 375\n47 mousedown left\n50 mouseup left\n";
    struct Seen {
        int bandAt = -1;
        std::set<std::string> selected;
        int orders = 0;
        int selectionAfterClick = -1;
    };
    static Seen seen;
    seen = Seen{};
    options.everyFrame = [](const GameRunFrame& frame) {
        const CommandMenu& menu = CommandMenu_Instance();
        if (seen.bandAt < 0 && menu.selectionCount > 0) {
            seen.bandAt = int(frame.frame);
            for (int i = 0; i < menu.selectionCount; ++i)
                if (GameObject* o = menu.SelectedObject(i)) {
                    EXPECT_EQ(o->team, 1);
                    seen.selected.insert(o->objClass ? o->objClass->defName : "");
                }
        }
        for (int i = 0; i < menu.selectionCount; ++i)
            if (GameObject* o = menu.SelectedObject(i)) seen.orders += o->nextCmd.what == 3;
        if (frame.frame >= 55) seen.selectionAfterClick = menu.selectionCount;
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    EXPECT_GT(seen.bandAt, 32);
    EXPECT_TRUE(seen.selected.count("avrecy")) << "the recycler lies under the band";
    EXPECT_TRUE(seen.selected.count("avarmo")) << "the armory lies under the band";
    EXPECT_FALSE(seen.selected.count("abfact")) << "the factory lies left of it";
    EXPECT_EQ(seen.orders, 0);
    EXPECT_EQ(seen.selectionAfterClick, int(seen.selected.size()));
}
