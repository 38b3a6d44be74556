// The terrain editor played as a developer meets it: the sample mission started with
// "startedit", the editor key, height mode, a click on the raise tool and clicks on the ground;
// the last frame shows the panel, the world map and the status line (its checksum pinned after
// looking at it, the picture kept under the build directory).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Terrain/terramap.h"
#include "interface/camera.h"
#include "interface/hudelement.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"
#include "tools/editterrain.h"

namespace {

class EditTerrainRun : public AppFixture {};

// Moves the mouse towards screen points and clicks there, answering what the editor shows: the
// mission holds the mouse, so the script sends moves and reads back where the cursor went.
struct Pointer {
    struct Target {
        int x, y;
    };
    std::vector<Target> targets;
    size_t next = 0;
    double gain = 0;  // cursor pixels per pixel moved, learnt from the first move
    int lastX = 0, lastY = 0, moved = 0, waiting = 0;

    // One step: true while there is more to do.
    bool Step() {
        if (next >= targets.size()) return false;
        if (waiting > 0) {
            --waiting;
            return true;
        }
        const int cx = Hud_Context().cursorX, cy = Hud_Context().cursorY;
        if (moved && gain == 0) gain = std::max(0.05, std::abs(double(cx - lastX)) / std::abs(double(moved)));
        const Target t = targets[next];
        const int dx = t.x - cx, dy = t.y - cy;
        if (std::abs(dx) <= 2 && std::abs(dy) <= 2) {
            GameRun_Queue("1 mousedown left\n2 mouseup left\n");
            ++next;
            waiting = 4;
            return true;
        }
        const double g = gain > 0 ? gain : 1.0;
        const int mx = static_cast<int>(std::lround(dx / g)), my = static_cast<int>(std::lround(dy / g));
        if (gain == 0) {
            lastX = cx;
            moved = mx ? mx : 1;
        }
        GameRun_Queue("1 mousemove " + std::to_string(mx ? mx : dx) + " " + std::to_string(my ? my : dy) + "\n");
        waiting = 1;
        return true;
    }
};

TEST_F(EditTerrainRun, TheEditorKeyRaiseToolAndGroundClicksShowThePanelMapAndStatusLine) {
    GameRunOptions options;
    options.commandLine = "-nointro -startedit sample.qmn";
    options.frames = 90;
    // Control+Shift+F5 enters the editor; then G its height mode, a click on the raise button
    // (the height panel's second: left column, second row) and two clicks on the ground ahead.
    options.events = "4 keydown LeftControl\n4 keydown LeftShift\n5 keydown F5\n6 keyup F5\n6 keyup LeftShift\n"
                     "6 keyup LeftControl\n";
    options.draw = GameRun_DrawLast(options.frames);
    bool pausedThroughout = true, entered = false, modeAsked = false;
    int tool = -1, strokes = 0;
    bool modified = false;
    Pointer pointer;
    pointer.targets = {{29, 56}, {320, 330}, {280, 320}};
    options.everyFrame = [&](const GameRunFrame& frame) {
        if (!EditTerrain_IsOn()) return;
        entered = true;
        pausedThroughout = pausedThroughout && frame.paused;
        const EditTerrain& e = EditTerrain_Instance();
        tool = e.toolCode;
        modified = TerrainModified != 0;
        strokes = 0;
        for (int k = 0; k < e.heightRing.count; ++k)
            strokes += (e.heightRing.entries[(e.heightRing.oldest + k) % kEditHeightRingSize].x & kEditStrokeMark) != 0;
        if (!modeAsked) {
            GameRun_Queue("1 keydown G\n2 keyup G\n");
            modeAsked = true;
            return;
        }
        if (e.heightMode) pointer.Step();
    };
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    EXPECT_TRUE(entered) << "the editor key did not enter the editor";
    EXPECT_TRUE(pausedThroughout) << "the world moved under the editor";
    EXPECT_EQ(pointer.next, pointer.targets.size()) << "the pointer did not get round its clicks";
    EXPECT_EQ(tool, kEditRaise);
    EXPECT_EQ(strokes, 2) << "each click on the ground is one stroke";
    EXPECT_TRUE(modified) << "a mission saved now would not write its terrain";
    ASSERT_EQ(run.lastFrame.width, 640);
    ASSERT_EQ(run.lastFrame.height, 480);
    SavePicture(Picture{run.lastFrame.width, run.lastFrame.height, 3, run.lastFrame.rgb},
                PicturePath("editterrain_last.ppm"));
    // Pinned after looking at it: the height panel with the raise button down, the wire frame of
    // the heights with the raised cell, the world map at the bottom right and the status line.
    // Re-pinned after looking once the palette gained its dark greys and each paint's shades
    // (the translucent boxes blend into them).
    EXPECT_EQ(Fnv1a64(run.lastFrame.rgb), 0xbf44a39bc1ad7783ull) << "look at " << PicturePath("editterrain_last.ppm");
}

}  // namespace
