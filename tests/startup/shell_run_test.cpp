// The real game, headless, in its shell: without a map it opens the main menu and waits there;
// clicks move between the screens; Escape in a mission opens the escape menu over it; the
// developer keys end a mission on its result screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cmdline.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "menu_screens.h"
#include "mission_writer.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "shell/resultscreens.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

class ShellRunTest : public AppFixture {};

// The screens a run showed, in turn: a shell frame's screen number (its template for a screen
// run over another), kMissionShown for mission frames.
constexpr uint32_t kMissionShown = 5000;
std::vector<uint32_t> ScreensShown(const GameRunResult& run) {
    std::vector<uint32_t> screens;
    for (const GameRunFrame& f : run.frames) {
        const uint32_t shown = !f.shell ? kMissionShown : f.shellScreen ? f.shellScreen : uint32_t(f.shellTemplate);
        if (screens.empty() || screens.back() != shown) screens.push_back(shown);
    }
    return screens;
}

TEST_F(ShellRunTest, WithoutAMapTheGameShowsTheMainMenuAndEndsByItself) {
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.frames = 12;
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.frames.empty());
    for (const GameRunFrame& f : run.frames) {
        EXPECT_TRUE(f.shell);
        EXPECT_EQ(f.shellScreen, 1u);
        EXPECT_EQ(f.shellTemplate, 104);
    }
    const GameRunFrame& last = run.frames.back();
    std::vector<std::string> captions;
    for (const GameRunWidget& w : last.widgets) captions.push_back(w.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"EXIT GAME", "OPTIONS", "SINGLE PLAYER", "MULTI PLAYER", "VIEW CREDITS",
                                                  "REPLAY INTRO"}));

    // The picture shows wherever no widget and not the strip's clip cover it.
    const content::RgbPicture picture = content::MenuScreenPicture("main");
    ASSERT_EQ(run.lastFrame.rgb.size(), size_t(640 * 480 * 3));
    std::vector<bool> covered(640 * 480, false);
    std::vector<GameRunWidget> areas = last.widgets;
    areas.push_back(GameRunWidget{"the strip's clip", 42, 203, 600, 278});
    for (const GameRunWidget& w : areas)
        for (int y = std::max(w.top, 0); y < std::min(w.bottom, 480); ++y)
            for (int x = std::max(w.left, 0); x < std::min(w.right, 640); ++x) covered[size_t(y) * 640 + size_t(x)] = true;
    size_t compared = 0, same = 0;
    for (size_t i = 0; i < covered.size(); ++i) {
        if (covered[i]) continue;
        const uint32_t p = picture.pixels[i];
        const uint8_t* got = &run.lastFrame.rgb[i * 3];
        ++compared;
        same += got[0] == uint8_t(p >> 16) && got[1] == uint8_t(p >> 8) && got[2] == uint8_t(p);
    }
    EXPECT_GT(compared, size_t(180000));
    EXPECT_EQ(same, compared);
    SavePicture(Picture{640, 480, 3, run.lastFrame.rgb}, PicturePath("shell_main.ppm"));
    // The strip's clip runs on its own time: the pinned picture leaves it out.
    std::vector<uint8_t> pinned = run.lastFrame.rgb;
    for (int y = 203; y < 278; ++y)
        for (int x = 42; x < 600; ++x)
            for (int c = 0; c < 3; ++c) pinned[(size_t(y) * 640 + size_t(x)) * 3 + size_t(c)] = 0;
    EXPECT_EQ(Fnv1a64(pinned), 0x834e0f8bd9381903ull) << "look at " << PicturePath("shell_main.ppm");
}

TEST_F(ShellRunTest, ClickingSinglePlayerBackAndExitEndsTheGame) {
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.frames = 300;
    options.events =
        "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"
        "10 mouseto 50 17\n11 mousedown left\n12 mouseup left\n"
        "17 mouseto 50 17\n18 mousedown left\n19 mouseup left\n";
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.scriptError, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.frames.size(), size_t(40));
    EXPECT_EQ(ScreensShown(run), (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(run.frames.back().gameState, 5);  // the frame before the click on EXIT GAME
}

TEST_F(ShellRunTest, EscapeInAMissionOpensTheEscapeMenuAndReturnToGameGoesOn) {
    GameRunOptions options;
    options.commandLine = "-nointro sample.qmn";
    options.frames = 60;
    options.events =
        "10 keydown Esc\n11 keyup Esc\n"
        "20 mouseto 50 17\n21 mousedown left\n22 mouseup left\n";
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.scriptError, "");
    EXPECT_EQ(run.exitCode, 0);
    size_t firstMenu = 0, lastMenu = 0;
    for (size_t i = 0; i < run.frames.size(); ++i)
        if (run.frames[i].shell) {
            if (!firstMenu) firstMenu = i;
            lastMenu = i;
            EXPECT_EQ(run.frames[i].shellScreen, 11u);
        }
    ASSERT_GT(firstMenu, 0u);
    ASSERT_LT(lastMenu + 5, run.frames.size()) << "the mission goes on";
    // No game time passes while the menu is open: the clock runs on from where it stopped.
    const GameRunFrame& before = run.frames[firstMenu - 1];
    const GameRunFrame& after = run.frames[lastMenu + 1];
    EXPECT_FALSE(after.shell);
    EXPECT_TRUE(after.hasUser);
    EXPECT_LT(after.time - before.time, 0.1f);
    EXPECT_GT(run.frames.back().time, after.time);
}

// A mission started by name: RESTART plays it again, ABORT leaves it for the main menu, and a
// closed window ends the program.
TEST_F(ShellRunTest, TheEscapeMenuEndsTheMissionOrTheProgram) {
    struct Case {
        const char* name;
        const char* clicks;  // after Escape at frame 10
        bool missionAgain;   // a mission frame follows the menu
        bool mainMenu;       // the main menu is the last screen shown
    };
    const Case cases[] = {
        {"restart mission", "20 mouseto 320 279\n21 mousedown left\n22 mouseup left\n", true, false},
        {"abort mission", "20 mouseto 320 358\n21 mousedown left\n22 mouseup left\n", false, true},
        {"window closed", "", false, false},
    };
    for (const Case& c : cases) {
        GameRunOptions options;
        options.commandLine = "-nointro sample.qmn";
        options.frames = 80;
        options.events = std::string("10 keydown Esc\n11 keyup Esc\n") + c.clicks;
        const GameRunResult run = GameRun_Play(options);
        ASSERT_EQ(run.scriptError, "") << c.name;
        EXPECT_EQ(run.exitCode, 0) << c.name;
        size_t lastMenu = 0;
        for (size_t i = 0; i < run.frames.size(); ++i)
            if (run.frames[i].shell) lastMenu = i;
        ASSERT_GT(lastMenu, 0u) << c.name;
        const bool gameAfter = lastMenu + 1 < run.frames.size() && run.frames[lastMenu + 1].hasUser;
        EXPECT_EQ(gameAfter, c.missionAgain) << c.name;
        EXPECT_EQ(run.frames[lastMenu].shellScreen == kScreenMain, c.mainMenu) << c.name;
        if (c.missionAgain) {
            EXPECT_LT(run.frames[lastMenu + 1].time, 0.5f) << c.name << ": the mission starts again";
        }
    }
}

TEST_F(ShellRunTest, ACampaignMissionIsSavedInTheEscapeMenuAndLoadedInTheNextRun) {
    GameRunOptions options;
    options.commandLine = "-nointro -asciisave";
    options.frames = 400;
    options.events =
        "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"      // SINGLE PLAYER
        "8 mouseto 120 150\n9 mousedown left\n10 mouseup left\n"     // the first campaign
        "13 mouseto 560 17\n14 mousedown left\n15 mouseup left\n"    // LAUNCH
        "35 keydown F11\n36 keyup F11\n"                              // a screenshot of the mission
        "40 keydown Esc\n41 keyup Esc\n"                              // the escape menu
        "45 mouseto 320 121\n46 mousedown left\n47 mouseup left\n"   // SAVE GAME
        "50 mouseto 138 93\n51 mousedown left\n52 mouseup left\n"    // slot 1
        "55 keydown A\n56 keyup A\n57 keydown B\n58 keyup B\n59 keydown Enter\n60 keyup Enter\n"
        "63 mouseto 50 17\n64 mousedown left\n65 mouseup left\n"     // BACK
        "68 mouseto 320 358\n69 mousedown left\n70 mouseup left\n"   // ABORT MISSION
        "75 mouseto 320 15\n76 mousedown left\n77 mouseup left\n"    // To Main Menu
        "80 mouseto 50 17\n81 mousedown left\n82 mouseup left\n";    // EXIT GAME
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.scriptError, "");
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<uint32_t> screens = ScreensShown(run);
    EXPECT_TRUE(std::any_of(run.frames.begin(), run.frames.end(), [](const GameRunFrame& f) { return f.hasUser; }));
    // main, single player, campaign 1, the mission, the escape menu, the save screen, the escape
    // menu again, campaign 1 again after the abort, the main menu.
    EXPECT_EQ(screens, (std::vector<uint32_t>{1, 2, 7, kMissionShown, 11, 273, 11, 7, 1}));
    char description[kSaveDescriptionSize];
    ASSERT_TRUE(SaveSlot_ReadDescription(1, description));
    EXPECT_STREQ(description, "ab");
    EXPECT_TRUE(std::filesystem::exists(profileDir + "/SCR0000.pcx")) << "the mission ran and took its screenshot";

    // The next run loads slot 1 from the single-player menu: the mission runs again.
    GameRunOptions again;
    again.commandLine = "-nointro";
    again.frames = 60;
    again.events =
        "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"    // SINGLE PLAYER
        "8 mouseto 540 340\n9 mousedown left\n10 mouseup left\n"   // LOAD SAVED GAME
        "13 mouseto 138 93\n14 mousedown left\n15 mouseup left\n"   // slot 1
        "45 keydown F11\n46 keyup F11\n";                             // a screenshot of it
    const GameRunResult loaded = GameRun_Play(again);
    EXPECT_EQ(loaded.exitCode, 0);
    ASSERT_FALSE(loaded.frames.empty());
    EXPECT_TRUE(loaded.frames.back().hasUser) << "the saved mission runs";
    EXPECT_TRUE(std::filesystem::exists(profileDir + "/SCR0001.pcx")) << "the loaded mission took the next screenshot";
}

TEST_F(ShellRunTest, AGameSavedAfterAWonMissionLoadsIntoTheNextCampaignScreen) {
    int count = 0;
    const MissionEntry* c1 = Shell_MissionTable(1, &count);
    {
        // Saved on the won screen of campaign 1's fourth mission: run type 1.
        content::HeadlessWorld world(profileDir + "/data", profileDir);
        ASSERT_TRUE(SaveGame_Load(c1[3].file));
        int32_t* progress = SaveGame_Globals().progress;
        progress[0] = 3;  // nUsaMissionIndex
        progress[3] = 1;  // nPlayerSide
        progress[4] = 2;  // nMissionStatus: won
        progress[5] = 0;
        ASSERT_TRUE(SaveSlot_Save(1, 3, "after the fourth"));
    }
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.frames = 40;
    options.events =
        "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"    // SINGLE PLAYER
        "8 mouseto 540 340\n9 mousedown left\n10 mouseup left\n"   // LOAD SAVED GAME
        "13 mouseto 138 153\n14 mousedown left\n15 mouseup left\n";  // slot 3
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    for (const GameRunFrame& f : run.frames) EXPECT_TRUE(f.shell) << "frame " << f.frame << " is a frame of the old mission";
    EXPECT_EQ(ScreensShown(run), (std::vector<uint32_t>{1, 2, 18, 7}));
    EXPECT_EQ(Shell_State().usaIndex, 4);
    EXPECT_EQ(Shell_State().missionIndex, 4);
}

// A field of an ASCII saved game: the integer after the name's "=".
int32_t SavedInt(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) return -999;
    const size_t equals = text.find('=', at);
    return equals == std::string::npos ? -999 : int32_t(std::strtol(text.c_str() + equals + 1, nullptr, 10));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Into the first campaign's first mission from the main menu, then the developer key that ends
// it (F9 failed, F10 won) at frame 40.
std::string LaunchAndEnd(const char* key) {
    return std::string(
               "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"      // SINGLE PLAYER
               "8 mouseto 120 150\n9 mousedown left\n10 mouseup left\n"     // the first campaign
               "13 mouseto 560 17\n14 mousedown left\n15 mouseup left\n"    // LAUNCH
               "40 keydown LeftControl\n41 keydown LeftShift\n42 keydown ") +
           key + "\n43 keyup " + key + "\n44 keyup LeftShift\n45 keyup LeftControl\n";
}

// The picture the window shows the third shell frame that passes the test.
struct ShotOf {
    explicit ShotOf(std::function<bool(const GameRunFrame&)> test) : shows(std::move(test)) {}
    std::function<bool(const GameRunFrame&)> shows;
    int seen = 0;
    PlatFrame frame;
    void operator()(const GameRunFrame& f) {
        if (f.shell && shows(f) && ++seen == 3) Plat_SurfaceLastFrame(App_Globals().mainWindow, &frame);
    }
};

TEST_F(ShellRunTest, TheFailKeyEndsTheMissionOnTheFailedScreenWhichSavesAndLeadsBack) {
    ShotOf shot{[](const GameRunFrame& f) { return f.shellScreen == 19; }};
    std::string failedText;
    GameRunOptions options;
    options.commandLine = "-nointro -asciisave";
    options.frames = 400;
    options.everyFrame = [&](const GameRunFrame& f) {
        shot(f);
        if (f.shellScreen == 19) failedText = f.panelText;
    };
    options.events = LaunchAndEnd("F9") +
                     "50 mouseto 100 462\n51 mousedown left\n52 mouseup left\n"   // SAVE GAME
                     "55 mouseto 138 123\n56 mousedown left\n57 mouseup left\n"   // slot 2
                     "60 keydown F\n61 keyup F\n62 keydown Enter\n63 keyup Enter\n"
                     "66 mouseto 50 17\n67 mousedown left\n68 mouseup left\n"     // BACK
                     "71 mouseto 50 17\n72 mousedown left\n73 mouseup left\n"     // END MISSION
                     "76 mouseto 320 15\n77 mousedown left\n78 mouseup left\n"    // To Main Menu
                     "81 mouseto 50 17\n82 mousedown left\n83 mouseup left\n";    // EXIT GAME
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.scriptError, "");
    EXPECT_EQ(run.exitCode, 0);
    // main, single player, campaign 1, the mission, the failed screen, the save screen over it,
    // the failed screen, campaign 1 at the same mission, the main menu.
    EXPECT_EQ(ScreensShown(run), (std::vector<uint32_t>{1, 2, 7, kMissionShown, 19, 273, 19, 7, 1}));
    EXPECT_EQ(failedText, "The Mission was failed!");
    const std::string saved = ReadText(profileDir + "/save/game2.sav");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(SavedInt(saved, "runType"), 1);
    EXPECT_EQ(SavedInt(saved, "nPlayerSide"), 1);
    EXPECT_EQ(SavedInt(saved, "nMissionStatus"), 1);
    EXPECT_EQ(SavedInt(saved, "nUsaMissionIndex"), 0);

    ASSERT_EQ(shot.frame.rgb.size(), size_t(640 * 480 * 3));
    SavePicture(Picture{640, 480, 3, shot.frame.rgb}, PicturePath("shell_failed.ppm"));
    // The picture pinned holds the usual title; the few logins with a title of their own show that.
    if (Shell_LoginTitle(Plat_UserLoginName())) GTEST_SKIP() << "the login " << Plat_UserLoginName() << " has its own title";
    EXPECT_EQ(Fnv1a64(shot.frame.rgb), 0xd5bb1016f6d078dfull) << "look at " << PicturePath("shell_failed.ppm");
}

TEST_F(ShellRunTest, TheWinKeyEndsTheMissionOnTheWonScreenWhichSavesAndGoesOnToTheNextMission) {
    ShotOf shot{[](const GameRunFrame& f) {
        return f.shellTemplate == 130 &&
               std::any_of(f.widgets.begin(), f.widgets.end(), [](const GameRunWidget& w) { return w.caption == "NEXT MISSION"; });
    }};
    std::vector<std::string> firstShown;
    GameRunOptions options;
    options.commandLine = "-nointro -asciisave";
    options.frames = 400;
    options.everyFrame = [&](const GameRunFrame& f) {
        shot(f);
        if (f.shellTemplate == 130 && firstShown.empty())
            for (const GameRunWidget& w : f.widgets) firstShown.push_back(w.caption);
    };
    options.events = LaunchAndEnd("F10") +
                     "50 mouseto 540 462\n51 mousedown left\n52 mouseup left\n"   // Mission Result
                     "55 mouseto 100 462\n56 mousedown left\n57 mouseup left\n"   // SAVE GAME
                     "60 mouseto 138 153\n61 mousedown left\n62 mouseup left\n"   // slot 3
                     "65 keydown G\n66 keyup G\n67 keydown Enter\n68 keyup Enter\n"
                     "71 mouseto 50 17\n72 mousedown left\n73 mouseup left\n"     // BACK
                     "76 mouseto 560 17\n77 mousedown left\n78 mouseup left\n"    // NEXT MISSION
                     "83 mouseto 320 15\n84 mousedown left\n85 mouseup left\n"    // To Main Menu
                     "88 mouseto 50 17\n89 mousedown left\n90 mouseup left\n";    // EXIT GAME
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.scriptError, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ScreensShown(run), (std::vector<uint32_t>{1, 2, 7, kMissionShown, 130, 273, 130, 7, 1}));
    EXPECT_EQ(firstShown, std::vector<std::string>{"Mission Result"}) << "the first mission has its won picture";
    EXPECT_EQ(Shell_State().usaIndex, 1) << "the campaign went on at the next mission";
    const std::string saved = ReadText(profileDir + "/save/game3.sav");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(SavedInt(saved, "runType"), 1);
    EXPECT_EQ(SavedInt(saved, "nMissionStatus"), 2);
    EXPECT_EQ(SavedInt(saved, "nOldMissionMode"), 0);
    EXPECT_EQ(SavedInt(saved, "nUsaMissionIndex"), 1);

    ASSERT_EQ(shot.frame.rgb.size(), size_t(640 * 480 * 3));
    SavePicture(Picture{640, 480, 3, shot.frame.rgb}, PicturePath("shell_won.ppm"));
    EXPECT_EQ(Fnv1a64(shot.frame.rgb), 0x5306851f7e18abb3ull) << "look at " << PicturePath("shell_won.ppm");
}

}  // namespace
