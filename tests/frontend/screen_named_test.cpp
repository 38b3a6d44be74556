// The screen a run names (the headless run's last line says where it stopped): the load screen by
// its own name, though it reads its texts from the campaign screens' section, and the intro a
// player asked for again by the movie's name, not the menu it was asked from.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/seams/audio.h"
#include "frontend_tour.h"
#include "shell/shelldriver.h"
#include "support/app_fixture.h"

namespace {

constexpr int kLoadSavedGameX = 540, kLoadSavedGameY = 340;

std::set<std::string> g_namedDuringMovies;
bool (*g_movieIsPlaying)() = nullptr;

class ScreenNamedTest : public AppFixture {};

TEST_F(ScreenNamedTest, TheLoadScreenAndAReplayedIntroAreNamedForWhatShows) {
    g_namedDuringMovies.clear();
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
    // A movie's loop asks whether it still plays once a pass: what the run names then is what a
    // run ending during the movie would say.
    options.prepare = [] {
        g_movieIsPlaying = Seam_Audio().movieIsPlaying;
        Seam_Audio().movieIsPlaying = [] {
            const bool playing = g_movieIsPlaying();
            if (playing) g_namedDuringMovies.insert(App_Globals().showing);
            return playing;
        };
    };
    const TourResult tour = Tour_Play(options, steps);
    ASSERT_EQ(tour.missed, "");
    EXPECT_EQ(namedOnLoadScreen, std::set<std::string>{"the load screen"});
    EXPECT_EQ(g_namedDuringMovies, std::set<std::string>{"the movie \"intro.avi\""});
}

}  // namespace
