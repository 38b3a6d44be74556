// The real program on the display, driven as a player drives it: keys and clicks through the X
// server (XTest), pictures read back from the screen. The intro and Escape, the main menu, the
// single-player and campaign screens, LAUNCH and the mission; in the software driver's window
// also the escape menu's save with a typed description, a key rebound in the options that then
// fires the cannon, and the way out to EXIT GAME; with -D3D the same way into the mission and the
// escape menu over the full-screen window. And campaign 1's first mission played to its win in
// the software driver's window, on to the campaign screen of the second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// The content headers before X11's: its macros (None) clash with their names.
#include "campaign_content.h"
#include "content.h"
#include "support/sample_world.h"
#include "menu_screens.h"
#include "movie_clips.h"

#include "screen_window.h"

namespace {

// The game's window, clicked on where a 640 x 480 screen has its button. The pointer's move, the
// press and the release reach the game's event queue in that order, each press and release with
// the place the pointer had: nothing need wait between them. What a click does shows on the
// screen, and the test waits for that (a stage) before it clicks again wherever the click opens
// another screen, so no click lands on the screen before.
struct Game : ScreenWindow {
    void Click(int px, int py) {
        Locate();
        XTestFakeMotionEvent(display, -1, ScreenX(px), ScreenY(py), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
};

// The game's end after its window was closed: within the stage limit (else it is killed), by
// exit code 0. The test's display connection goes with it.
::testing::AssertionResult EndsWithZero(pid_t child, Game& game) {
    int status = 0;
    const bool ended = WaitForExit(child, &status);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    XCloseDisplay(game.display);
    game.display = nullptr;
    if (!ended) return ::testing::AssertionFailure() << "the game did not end";
    if (!WIFEXITED(status)) return ::testing::AssertionFailure() << "the game ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "exit code " << WEXITSTATUS(status);
    return ::testing::AssertionSuccess();
}


// A mission frame: sky above the wall and grass before the craft across the view's middle.
bool MissionShows(const WindowPicture& shot) {
    if (shot.width <= 0) return false;
    int sky = 0, grass = 0;
    for (int px = 200; px < 600; px += 40) {
        const Rgb s = AtGame(shot, px, 150);
        const Rgb g = AtGame(shot, px, 320);
        sky += s.b > 150 && s.b >= s.r;
        grass += g.g > 100 && g.g > g.r + 40 && g.g > g.b + 40;
    }
    return sky >= 7 && grass >= 7;
}

// The cannon's tracers on the ground ahead of the craft.
int TracerPixels(const WindowPicture& shot) {
    int count = 0;
    for (int py = 272; py < 342; ++py)
        for (int px = 160; px < 480; ++px) {
            const Rgb c = AtGame(shot, px, py);
            count += Near(c, 0x99FF33, 10) || Near(c, 0xFFFF33, 10);
        }
    return count;
}

class FrontEndWindow : public ::testing::TestWithParam<const char*> {};

TEST_P(FrontEndWindow, APlayerClicksIntoAMissionAndOutAgain) {
    const bool hardware = *GetParam() != '\0';
    Game game;
    game.display = OpenTestDisplay();
    ASSERT_NE(game.display, nullptr) << "needs a display (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(game.display, &event, &error, &major, &minor)) << "needs the X test extension";
    char pattern[] = "/tmp/gvgl-frontend-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string failure;
    ASSERT_TRUE(SampleWorld_CopyTo(dir, &failure)) << failure;
    std::vector<const char*> switches;
    if (hardware) switches.push_back(GetParam());
    const pid_t child = StartGravenholt(dir, switches);
    ASSERT_GE(child, 0);
    auto stage = [&](const char* name, const std::function<bool()>& reached) {
        return WaitForStage(child, name, reached);
    };
    const content::RgbPicture mainMenu = content::MenuScreenPicture("main");
    const content::RgbPicture singlePlayer = content::MenuScreenPicture("singlep");
    const content::RgbPicture campaign = content::CampaignScreenPicture("missbrf");
    const content::RgbPicture escapeMenu = content::MenuScreenPicture("esc");

    // The intro (its sky at the top left), then Escape.
    game.window = WaitForGameWindow(game.display, child, [&](Window w) {
        game.window = w;
        const WindowPicture shot = game.Shot();
        if (shot.width <= 0) return false;
        // The movie fills the window's client area (a full-screen window's whole screen) itself.
        const Rgb top = shot.At(4 * shot.width / 640, 2 * shot.height / 480);
        const int* sky = content::kIntroSkyTop;
        return std::abs(top.r - sky[0]) <= 8 && std::abs(top.g - sky[1]) <= 8 && std::abs(top.b - sky[2]) <= 8;
    });
    ASSERT_NE(game.window, 0u) << "no window";
    XSetInputFocus(game.display, game.window, RevertToParent, CurrentTime);
    game.Press(XK_Escape);
    ASSERT_TRUE(stage("the main menu", [&] { return Shows(game.Shot(), mainMenu, 203, 278) > 0.6; }));

    game.Click(170, 110);  // SINGLE PLAYER
    ASSERT_TRUE(stage("the single-player menu", [&] { return Shows(game.Shot(), singlePlayer) > 0.5; }));
    game.Click(120, 150);  // the first campaign
    ASSERT_TRUE(stage("the campaign screen", [&] { return Shows(game.Shot(), campaign) > 0.3 && ShowsLit(game.Shot(), campaign) > 0.3; }));
    game.Click(560, 17);  // LAUNCH
    ASSERT_TRUE(stage("the mission", [&] { return MissionShows(game.Shot()); }));
    XSetInputFocus(game.display, game.window, RevertToParent, CurrentTime);

    if (!hardware) {
        game.Press(XK_Escape);
        ASSERT_TRUE(stage("the escape menu", [&] { return Shows(game.Shot(), escapeMenu) > 0.5 && ShowsLit(game.Shot(), escapeMenu) > 0.5; }));
        game.Click(320, 121);  // SAVE GAME
        ASSERT_TRUE(stage("the save screen", [&] { return Shows(game.Shot(), escapeMenu) < 0.2; }));
        game.Click(138, 93);  // slot 1
        game.Press(XK_a);
        game.Press(XK_b);
        game.Press(XK_Return);
        ASSERT_TRUE(stage("the save", [&] { return std::filesystem::exists(dir + "/save/game1.sav"); }));
        game.Click(50, 17);  // BACK
        ASSERT_TRUE(stage("the escape menu again", [&] { return Shows(game.Shot(), escapeMenu) > 0.5 && ShowsLit(game.Shot(), escapeMenu) > 0.5; }));
        game.Click(50, 17);  // RETURN TO GAME
        ASSERT_TRUE(stage("the mission again", [&] { return MissionShows(game.Shot()); }));

        game.Press(XK_Escape);
        ASSERT_TRUE(stage("the escape menu for the options", [&] { return Shows(game.Shot(), escapeMenu) > 0.5 && ShowsLit(game.Shot(), escapeMenu) > 0.5; }));
        // The options menu shares the escape menu's picture: its first button's caption tells it.
        const WindowPicture before = game.Shot();
        game.Click(100, 462);  // OPTIONS
        WindowPicture options;
        ASSERT_TRUE(stage("the options menu", [&] {
            options = game.Shot();
            return Differs(options, before, 226, 92, 413, 150);
        }));
        // The key list replaces the options' buttons above the one clicked (whose lit caption
        // under the pointer tells nothing).
        game.Click(320, 358);  // INPUT CONFIGURATION
        ASSERT_TRUE(stage("the input configuration", [&] { return Differs(game.Shot(), options, 0, 40, 640, 300); }));
        game.Click(92, 340);  // Fire
        game.Press(XK_g);
        ASSERT_TRUE(stage("input.map", [&] { return std::filesystem::exists(dir + "/input.map"); }));
        game.Click(50, 17);  // BACK
        ASSERT_TRUE(stage("the options menu again", [&] { return !Differs(game.Shot(), options, 0, 40, 640, 300); }));
        game.Click(50, 17);  // BACK
        ASSERT_TRUE(stage("the escape menu after the options", [&] { return Shows(game.Shot(), escapeMenu) > 0.5 && ShowsLit(game.Shot(), escapeMenu) > 0.5; }));
        game.Click(50, 17);  // RETURN TO GAME
        ASSERT_TRUE(stage("the mission after the options", [&] { return MissionShows(game.Shot()); }));
        XSetInputFocus(game.display, game.window, RevertToParent, CurrentTime);
        // The ground ahead may hold a few pixels of the rounds' colours already (a bright patch of
        // grass, another craft's fire): the new key's round must add a trail of its own.
        const int tracersBefore = TracerPixels(game.Shot());
        game.Key(XK_g, true);
        EXPECT_TRUE(stage("a round from the new key", [&] { return TracerPixels(game.Shot()) > tracersBefore + 20; }));
        game.Key(XK_g, false);

        game.Press(XK_Escape);
        ASSERT_TRUE(stage("the escape menu to leave", [&] { return Shows(game.Shot(), escapeMenu) > 0.5 && ShowsLit(game.Shot(), escapeMenu) > 0.5; }));
        game.Click(320, 358);  // ABORT MISSION
        ASSERT_TRUE(stage("the campaign screen after the abort", [&] { return Shows(game.Shot(), campaign) > 0.3 && ShowsLit(game.Shot(), campaign) > 0.3; }));
        game.Click(320, 15);  // To Main Menu
        ASSERT_TRUE(stage("the main menu to leave", [&] { return Shows(game.Shot(), mainMenu, 203, 278) > 0.6; }));
        game.Click(50, 17);  // EXIT GAME
    } else {
        // The escape menu over the full-screen window takes its clicks where it draws its buttons.
        game.Press(XK_Escape);
        ASSERT_TRUE(stage("the escape menu", [&] { return Shows(game.Shot(), escapeMenu) > 0.5 && ShowsLit(game.Shot(), escapeMenu) > 0.5; }));
        game.Click(50, 17);  // RETURN TO GAME
        ASSERT_TRUE(stage("the mission again", [&] { return MissionShows(game.Shot()); }));
        SendWindowClose(game.display, game.window);
    }

    EXPECT_TRUE(EndsWithZero(child, game));
    if (!hardware) {
        for (const char* kept : {"save/game1.sav", "QMPLYR.DEF", "input.map"})
            EXPECT_TRUE(std::filesystem::exists(dir + "/" + kept)) << kept;
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FrontEndWindow, ::testing::Values("", "-D3D"),
                         [](const auto& info) { return std::string(*info.param ? "Hardware" : "Software"); });

// The cockpit's command menu: its dark box at the top left ("UNIT TYPES" and its rows) covers
// nearly all of a grid of points. A camera scene shows the ground there without it.
bool CommandMenuShows(const WindowPicture& shot) {
    if (shot.width <= 0) return false;
    int seen = 0, dark = 0;
    for (int py = 2; py < 180; py += 6)
        for (int px = 2; px < 155; px += 6, ++seen) {
            const Rgb c = AtGame(shot, px, py);
            dark += std::max({c.r, c.g, c.b}) < 24;
        }
    return dark * 10 >= seen * 8;
}

// The map's grass across the view below the horizon, whoever looks at it.
bool GroundShows(const WindowPicture& shot) {
    if (shot.width <= 0) return false;
    int grass = 0;
    for (int px = 40; px < 640; px += 60) {
        const Rgb g = AtGame(shot, px, 300);
        grass += g.g > 100 && g.g > g.r + 40 && g.g > g.b + 40;
    }
    return grass >= 8;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Variables for the game started within the scope (it inherits them), taken back after.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::vector<std::pair<std::string, std::string>> values) : values_(std::move(values)) {
        for (const auto& [name, value] : values_) setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : values_) unsetenv(name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

// Campaign 1 as a player starts it, in the software driver's window, clicks through the X server:
// the main menu, single player, the first campaign, LAUNCH. The first mission ("misn02b") opens
// with its camera scene; the mission's win walkthrough plays on the running game (its key steps
// press space 1.6 s into the scene and 1.7 s into its second shot, past the 1.5 s in which a shot
// ignores it, through the window's own event queue; it logs what the script did on standard
// output, which tells the test where the game is). The won screen's picture and its debriefing
// page are pinned; NEXT MISSION opens the campaign screen at the second mission; closing the
// window ends the game with exit code 0.
TEST(CampaignWindow, PlaysTheFirstMissionToTheSecond) {
    // Both pictures drawn by the shell alone (the won picture opened whole, then "MISSION
    // COMPLETED" over the debriefing "THE SCAVENGERS MADE IT HOME. WELL ESCORTED."): looked at.
    constexpr uint64_t kWonPicture = 0xfa6f05d0bdd98bd4ull;
    constexpr uint64_t kDebriefing = 0xd4bce5b9363d536bull;
    Game game;
    game.display = OpenTestDisplay();
    ASSERT_NE(game.display, nullptr) << "needs a display (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(game.display, &event, &error, &major, &minor)) << "needs the X test extension";
    char pattern[] = "/tmp/gvgl-campaign-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string failure;
    ASSERT_TRUE(SampleWorld_CopyTo(dir, &failure)) << failure;
    const std::string log = dir + "/walk.log";
    pid_t child = -1;
    {
        // OpenAL's null output where the machine has no sound device (Xvfb in CI has none): without
        // a device the opening voice is dropped at once, and the two shots, which end with it,
        // end before a frame of them shows. With the null output the voice runs its length.
        ScopedEnvironment environment({{"GRAVENHOLT_WALKTHROUGH", GV_SOURCE_DIR "/content/walkthroughs/misn02b-win.walk"},
                                       {"GRAVENHOLT_SEED", "5150"},
                                       {"ALSOFT_DRIVERS", "null"}});
        child = StartGravenholt(dir, {"-nointro"}, "", log);
    }
    ASSERT_GE(child, 0);
    auto stage = [&](const char* name, const std::function<bool()>& reached) {
        return WaitForStage(child, name, reached);
    };
    auto logged = [&](const char* text) { return ReadWhole(log).find(text) != std::string::npos; };
    const content::RgbPicture mainMenu = content::MenuScreenPicture("main");
    const content::RgbPicture singlePlayer = content::MenuScreenPicture("singlep");
    const content::RgbPicture campaign = content::CampaignScreenPicture("missbrf");
    auto campaignShows = [&] {
        const WindowPicture shot = game.Shot();
        return Shows(shot, campaign) > 0.3 && ShowsLit(shot, campaign) > 0.3;
    };

    game.window = WaitForGameWindow(game.display, child, [&](Window w) {
        game.window = w;
        return Shows(game.Shot(), mainMenu, 203, 278) > 0.6;
    });
    ASSERT_NE(game.window, 0u) << "no window";
    game.Click(170, 110);  // SINGLE PLAYER
    ASSERT_TRUE(stage("the single-player menu", [&] { return Shows(game.Shot(), singlePlayer) > 0.5; }));
    game.Click(120, 150);  // the first campaign
    ASSERT_TRUE(stage("the campaign screen", campaignShows));
    const WindowPicture firstMission = game.Shot();
    game.Click(560, 17);  // LAUNCH

    // The opening scene: the ground seen without the cockpit's instruments while the script's
    // camera is on (a shot taken before the log tells the scene's end was drawn before it ended).
    WindowPicture scene;
    ASSERT_TRUE(stage("the end of the opening camera scene", [&] {
        if (!logged("camera on")) return false;
        if (logged("camera off")) return true;
        const WindowPicture shot = game.Shot();
        if (!logged("camera off") && GroundShows(shot) && !CommandMenuShows(shot)) scene = shot;
        return false;
    }));
    ASSERT_GT(scene.width, 0) << "no frame of the opening camera scene showed";
    SavePicture(scene, "campaign_scene.ppm");
    WindowPicture cockpit;
    ASSERT_TRUE(stage("the cockpit after the scene", [&] {
        cockpit = game.Shot();
        return GroundShows(cockpit) && CommandMenuShows(cockpit);
    }));
    EXPECT_TRUE(Differs(scene, cockpit, 0, 0, 640, 480));

    ASSERT_TRUE(stage("the mission won", [&] { return logged("\nwon misn02w1.des "); })) << ReadWhole(log);
    EXPECT_FALSE(logged("stuck")) << ReadWhole(log);
    WindowPicture won;
    EXPECT_TRUE(stage("the won picture", [&] {
        won = game.Shot();
        return Fnv1a64(won) == kWonPicture;
    })) << "shows " << Hex(Fnv1a64(won)) << ": look at campaign_won.ppm";
    SavePicture(won, "campaign_won.ppm");
    game.Click(540, 462);  // Mission Result
    WindowPicture debriefing;
    EXPECT_TRUE(stage("the debriefing", [&] {
        debriefing = game.Shot();
        return Fnv1a64(debriefing) == kDebriefing;
    })) << "shows " << Hex(Fnv1a64(debriefing)) << ": look at campaign_debriefing.ppm";
    SavePicture(debriefing, "campaign_debriefing.ppm");

    // The second mission's briefing in the text panel, and MISSION ARCHIVE, which the first
    // mission's screen hides, at the bottom right.
    game.Click(560, 17);  // NEXT MISSION
    WindowPicture second;
    ASSERT_TRUE(stage("the campaign screen at the second mission", [&] {
        if (!campaignShows()) return false;
        second = game.Shot();
        return Differs(second, firstMission, 402, 53, 607, 425) && Differs(second, firstMission, 442, 446, 638, 478);
    }));
    SavePicture(second, "campaign_second.ppm");

    SendWindowClose(game.display, game.window);
    EXPECT_TRUE(EndsWithZero(child, game));
    std::filesystem::remove_all(dir);
}

}  // namespace
