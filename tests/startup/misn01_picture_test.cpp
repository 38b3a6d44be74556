// The first campaign map as a new player meets it: from the cockpit at the start, the nav at the
// course's first point stands ahead, marked as the one to fly to.
#include <gtest/gtest.h>

#include <string>

#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

class Misn01Picture : public AppFixture {};

TEST_F(Misn01Picture, TheStartShowsTheCoursesFirstMarkerFromTheCockpit) {
    GameRunOptions run;
    run.commandLine = "-nointro misn01.qmn";
    run.frames = 60;
    run.draw = GameRun_DrawLast(run.frames);
    const GameRunResult r = GameRun_Play(run);
    ASSERT_EQ(r.scriptError, "");
    ASSERT_FALSE(r.frames.empty());
    ASSERT_EQ(r.lastFrame.rgb.size(), size_t(640 * 480 * 3));
    SavePicture(Picture{640, 480, 3, r.lastFrame.rgb}, PicturePath("misn01_start.ppm"));
    // Pinned after looking: green grassland under a cloudy sky, the "COURSE START" label over the
    // nav's objective diamond straight ahead on the ground, the first objective's text on the
    // right, the command menu at the top left and the radar ring at the bottom left.
    // Re-pinned after looking once the sight was drawn where the selected weapon's rounds go,
    // not low on the craft's front.
    // Re-pinned after looking once the craft took their side's paint (the dashboard dark grey)
    // and the palette its dark greys.
    // Re-pinned after looking once the horizon's backdrop turned pale (a sand ridge behind the
    // marker, no longer a dark red-brown one).
    EXPECT_EQ(Fnv1a64(r.lastFrame.rgb), 0xca6cfa75b002482full) << "look at " << PicturePath("misn01_start.ppm");
}

}  // namespace
