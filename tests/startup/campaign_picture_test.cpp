// The campaign screens as a new player meets them: SINGLE PLAYER, then a campaign's poster, and
// the screen shows the campaign's next mission with its own briefing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

class CampaignPicture : public AppFixture {};

TEST_F(CampaignPicture, EachCampaignScreenShowsItsFirstMissionsOwnBriefing) {
    struct Case {
        const char* name;
        int posterX;  // the campaign's poster on the single-player menu
        uint64_t pinned;
    };
    const Case cases[] = {
        // Pinned after looking: the grey planet, the world text of grass under the great dome, and
        // "STARS AND STRIPES, MISSION 1: FIRST FOOTING" over the scavenger escort's briefing
        // (deploy on the geyser, build a scavenger, take it to the scrap north-east).
        {"campaign1_screen.ppm", 120, 0x281a9be42efaeafdull},
        // Pinned after looking: the sand-coloured planet on the red screen, the valley's green
        // world text, and "THE RED BRIGADE, MISSION 1: COLD WELCOME" over the convoy's briefing
        // (stop the American recycler in the passes, destroy the outpost, keep the recycler).
        {"campaign2_screen.ppm", 520, 0xa5a20b2f8afea761ull},
    };
    for (const Case& c : cases) {
        GameRunOptions run;
        run.commandLine = "-nointro";
        run.frames = 30;
        run.events = "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"  // SINGLE PLAYER
                     "8 mouseto " + std::to_string(c.posterX) + " 150\n9 mousedown left\n10 mouseup left\n";
        run.draw = GameRun_DrawLast(run.frames);
        const GameRunResult r = GameRun_Play(run);
        ASSERT_EQ(r.scriptError, "") << c.name;
        ASSERT_EQ(r.lastFrame.rgb.size(), size_t(640 * 480 * 3)) << c.name;
        SavePicture(Picture{640, 480, 3, r.lastFrame.rgb}, PicturePath(c.name));
        EXPECT_EQ(Fnv1a64(r.lastFrame.rgb), c.pinned) << "look at " << PicturePath(c.name);
    }
}

}  // namespace
