// The instructional fly-over as the player sees it: the real game, headless, on the first shot
// along "camera1", 35 m over the ground, looking at the user's craft.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

class Inst01Picture : public AppFixture {};

TEST_F(Inst01Picture, AFrameOfTheFirstShotLooksDownAtTheCraftFromThePath) {
    GameRunOptions run;
    run.commandLine = "-nointro inst01.qmn";
    run.frames = 60;
    run.draw = GameRun_DrawLast(run.frames);
    const GameRunResult r = GameRun_Play(run);
    ASSERT_EQ(r.scriptError, "");
    ASSERT_FALSE(r.frames.empty());
    const GameRunFrame& last = r.frames.back();
    ASSERT_TRUE(last.hasUser);
    // Pinned after looking: the craft small in the middle, seen from above and behind, the two
    // camera pods beyond it, the radar ring over the scene (re-pinned after looking once the
    // mission's units kept inside the playable bounds and its voices their files' lengths).
    // The camera is on the path's first segment (from 2975,2950 towards 2990,2962), some 35 m over
    // the ground, well above the craft it looks at.
    EXPECT_GT(last.cameraPosition.x, 2974.0);
    EXPECT_LT(last.cameraPosition.x, 2991.0);
    EXPECT_GT(last.cameraPosition.z, 2949.0);
    EXPECT_LT(last.cameraPosition.z, 2963.0);
    EXPECT_GT(last.cameraPosition.y, last.position.y + 25.0);
    ASSERT_EQ(r.lastFrame.rgb.size(), size_t(640 * 480 * 3));
    SavePicture(Picture{640, 480, 3, r.lastFrame.rgb}, PicturePath("inst01_flyover.ppm"));
    // Re-pinned after looking once the craft took their side's paint (the one below slate blue)
    // and the palette its dark greys.
    // Re-pinned after looking once the sides' paints turned bright (the craft below a clear
    // azure on the grass) and the horizon's backdrop pale.
    EXPECT_EQ(Fnv1a64(r.lastFrame.rgb), 0x16552dc6b94c14e0ull) << "look at " << PicturePath("inst01_flyover.ppm");
}

}  // namespace
