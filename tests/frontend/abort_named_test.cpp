// ABORT MISSION takes the player back to the menus also from a mission started by its name on the
// command line, where the program used to end: the main menu comes up, and EXIT GAME ends the
// run as usual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend_tour.h"
#include "shell/shelldriver.h"
#include "support/app_fixture.h"

namespace {

class AbortNamedTest : public AppFixture {};

TEST_F(AbortNamedTest, AbortInAMissionStartedByNameGoesToTheMainMenu) {
    const std::vector<TourStep> steps = {
        {"escape", InMission(5), Send(Press("Esc"))},
        {"abort", OnScreen(kScreenEscape), ClickOn("ABORT MISSION")},
        {"main menu", OnScreen(kScreenMain, 3), ClickOn("EXIT GAME")},
    };
    GameRunOptions options;
    options.commandLine = "-nointro misn03.qmn";
    options.frames = 900;
    GameRun_DrawNothing();
    const TourResult tour = Tour_Play(options, steps);
    ASSERT_EQ(tour.missed, "");
    EXPECT_EQ(tour.run.exitCode, 0);
    // The mission ran before the menu, and no mission frame came after ABORT.
    const size_t aborted = tour.Fired("abort");
    bool missionBefore = false, missionAfter = false;
    for (size_t i = 0; i < tour.run.frames.size(); ++i) {
        if (tour.run.frames[i].shell) continue;
        (i < aborted ? missionBefore : missionAfter) = true;
    }
    EXPECT_TRUE(missionBefore);
    EXPECT_FALSE(missionAfter);
}

}  // namespace
