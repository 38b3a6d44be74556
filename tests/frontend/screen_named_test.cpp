// The screen a run names (the headless run's last line says where it stopped): the load screen by
// its own name, though it reads its texts from the campaign screens' section, and the intro a
// player asked for again by the movie's name, not the menu it was asked from.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "frontend_tour.h"
#include "shell/shelldriver.h"
#include "support/app_fixture.h"

namespace {

constexpr int kLoadSavedGameX = 540, kLoadSavedGameY = 340;

class ScreenNamedTest : public AppFixture {};

TEST_F(ScreenNamedTest, TheLoadScreenAndAReplayedIntroAreNamedForWhatShows) {
    const std::vector<TourStep> steps = {
        {"main menu", OnScreen(kScreenMain, 12), ClickOn("SINGLE PLAYER")},
        {"load saved game", OnScreen(kScreenSinglePlayer), Send(Click(kLoadSavedGameX, kLoadSavedGameY))},
        {"load screen", OnTemplate(kTemplateSaveLoad, 3), ClickOn("BACK")},
        {"single player", OnScreen(kScreenSinglePlayer, 3), ClickOn("BACK")},
        {"replay intro", OnScreen(kScreenMain, 3), ClickOn("REPLAY INTRO")},
        {"main menu again", OnScreen(kScreenMain, 3), ClickOn("EXIT GAME")},
    };
    std::set<std::string> namedOnLoadScreen;
    GameRunOptions options;
    options.commandLine = "";
    options.events = "3 keydown Esc\n4 keyup Esc\n";  // skips the first intro
    options.frames = 900;
    options.everyFrame = [&](const GameRunFrame& f) {
        if (f.shell && f.shellTemplate == kTemplateSaveLoad) namedOnLoadScreen.insert(App_Globals().showing);
    };
    const TourResult tour = Tour_Play(options, steps);
    ASSERT_EQ(tour.missed, "");
    EXPECT_EQ(namedOnLoadScreen, std::set<std::string>{"the load screen"});

    // The replayed intro ticks frames of its own and no shell frame: it is the widest gap
    // between two shell frames after the click. The same run, cut by its frame limit halfway
    // through that gap, stops on the movie.
    const std::vector<GameRunFrame>& frames = tour.run.frames;
    long before = 0, after = 0;
    for (size_t i = tour.Fired("replay intro") + 1; i < frames.size(); ++i) {
        if (frames[i].tick - frames[i - 1].tick <= after - before) continue;
        before = frames[i - 1].tick;
        after = frames[i].tick;
    }
    ASSERT_GT(after - before, 4) << "the intro played no frames of its own";
    options.frames = static_cast<int>((before + after) / 2);
    options.everyFrame = nullptr;
    const TourResult cut = Tour_Play(options, steps);
    EXPECT_EQ(cut.missed, "main menu again: never reached");
    EXPECT_EQ(App_Globals().showing, "the movie \"intro.avi\"");
}

}  // namespace
