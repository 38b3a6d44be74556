// The mission editor in the running game: "-edit" on the sample mission, the TWO_D_VIEW key, the
// edit-mode page's Edit Path and three clicks on the map. The last frame (the map from above
// with the six page headers, the new path in the highlight colour) is kept under the build
// directory and its checksum pinned after it was looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ai/aipath.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"
#include "tools/missioneditor.h"

namespace {

class MissionEditorRun : public AppFixture {};

TEST_F(MissionEditorRun, EditPathClicksMakeANamedPathTheAiHolds) {
    GameRunOptions options;
    options.commandLine = "-nointro -edit sample.qmn";
    options.frames = 56;
    options.draw = GameRun_DrawFrom(18);
    options.events =
        "20 keydown F6\n21 keyup F6\n"
        "24 keydown One\n25 keyup One\n27 keydown Two\n28 keyup Two\n"
        "32 mouseto 200 200\n33 mousedown left\n34 mouseup left\n"
        "38 mouseto 360 220\n39 mousedown left\n40 mouseup left\n"
        "44 mouseto 300 330\n45 mousedown left\n46 mouseup left\n";
    int twoDFrames = 0;
    std::vector<Vector2D> points;
    bool editing = false;
    options.everyFrame = [&](const GameRunFrame& frame) {
        if (frame.cameraMode == 6) ++twoDFrames;
        if (const AiPath* path = AiPath_Find("path_1")) points = path->points;
        const MissionEditor* editor = MissionEditor_Instance();
        editing = editor && editor->edited && editor->edited->label == "path_1";
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.scriptError, "");
    EXPECT_GE(twoDFrames, 30) << "TWO_D_VIEW with \"edit\" opens the editor's view";
    ASSERT_EQ(points.size(), 3u) << "three clicks, three points of \"path_1\"";
    EXPECT_TRUE(editing) << "the path is still being edited";
    // The clicks were a row apart on the screen: the points lie apart on the map, the second
    // east of the first and the third south of the second.
    EXPECT_GT(points[1].x, points[0].x);
    EXPECT_LT(points[2].z, points[1].z);

    ASSERT_EQ(run.lastFrame.width, 640);
    ASSERT_EQ(run.lastFrame.height, 480);
    SavePicture(Picture{run.lastFrame.width, run.lastFrame.height, 3, run.lastFrame.rgb},
                PicturePath("missioneditor_path.ppm"));
    // Pinned after looking at it: the slab map as the relief it is (the low western ground in
    // blue, the slope up to the khaki plateau in bands, the two hills as rings, the ramp and the
    // eastern cliff striped, the wall a thin line), the units as boxes in their team colours, the
    // headers with "Edit Path" below the first, the path's three points in yellow (the last one
    // filled), the panel with "path_1", the cross cursor.
    EXPECT_EQ(Fnv1a64(run.lastFrame.rgb), 0x942d015d5ced88fbull) << "look at " << PicturePath("missioneditor_path.ppm");
}

}  // namespace
