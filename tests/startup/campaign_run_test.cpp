// The campaign in the real game, headless: the maps that start by name run their scripts, the
// benchmark flythrough ends the program with its report, the first campaign mission is heard,
// and the end of each campaign leads through its movies back to the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "audio/movie.h"
#include "audio/audiomessage.h"
#include "conductor/app.h"
#include "core/cmdline.h"
#include "core/datafile.h"
#include "conductor/game.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "missions/demo/demomission.h"
#include "missions/instant/inst03mission.h"
#include "missions/instant/inst4xmission.h"
#include "missions/instructional/inst01mission.h"
#include "platform/dialog.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "support/app_fixture.h"
#include "support/exit_trap.h"
#include "support/game_run.h"

namespace {

class CampaignRunTest : public AppFixture {};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(CampaignRunTest, CampaignFreeInstantAndInstructionalMapsRunTheirScriptsWhenNamed) {
    struct Case {
        const char* map;
        bool (*runsIt)(AiMission*);
    };
    const Case cases[] = {
        {"play01.qmn", [](AiMission* m) { return dynamic_cast<Inst03Mission*>(m) != nullptr; }},
        {"UsrMsn01.qmn", [](AiMission* m) { return dynamic_cast<Inst4XMission*>(m) != nullptr; }},
        {"inst01.qmn", [](AiMission* m) { return dynamic_cast<Inst01Mission*>(m) != nullptr; }},
    };
    for (const Case& c : cases) {
        int missionFrames = 0, scripted = 0;
        GameRunOptions run;
        run.commandLine = std::string("-nointro ") + c.map;
        run.frames = 12;
        run.everyFrame = [&](const GameRunFrame& f) {
            if (f.shell || !f.hasUser) return;
            ++missionFrames;
            if (c.runsIt(AiMission::GetCurrent())) ++scripted;
        };
        const GameRunResult r = GameRun_Play(run);
        EXPECT_EQ(r.scriptError, "") << c.map;
        EXPECT_GT(missionFrames, 0) << c.map << " ran no mission frame";
        EXPECT_EQ(scripted, missionFrames) << c.map << " runs another script";
    }
}

// The benchmark's five runs, each cut short by the demo craft's death (a run ends at once when
// it dies), so that the whole flythrough fits a few seconds of test time.
TEST_F(CampaignRunTest, CampaignBenchmarkRunsFiveFlythroughsWritesItsReportAndEndsWith666) {
    int demoFrames = 0, lastRun = -1;
    uint32_t killed = 0;
    std::vector<int> runsSeen;
    GameRunOptions run;
    run.commandLine = "-nointro demo01.qmn";
    run.frames = 3000;
    run.everyFrame = [&](const GameRunFrame& f) {
        auto* demo = dynamic_cast<DemoMission*>(AiMission::GetCurrent());
        if (f.shell || !demo) return;
        ++demoFrames;
        if (demo->runCount != lastRun) {
            lastRun = demo->runCount;
            runsSeen.push_back(lastRun);
        }
        // Each run lets its craft fly a second, then ends it.
        GameObject* craft = demo->runSetUp ? GameObject::FromHandle(demo->demo) : nullptr;
        if (craft && demo->demo != killed && f.time - demo->runStart > 1.0f) {
            killed = demo->demo;
            craft->TearDown();
        }
    };
    // The report's writer leaves the program at once, from inside the frame; the trap turns that
    // exit into the code it carries.
    ExitTrap trap;
    const int exitCode = RunForExit([&] { GameRun_Play(run); });
    Game_MissionTeardown();  // what the process exit would have let go
    EXPECT_EQ(exitCode, 666);
    EXPECT_EQ(runsSeen, (std::vector<int>{0, 1, 2, 3, 4})) << "every run played, the fifth ends the program";
    EXPECT_GT(demoFrames, 5 * 30);
    // The profile's folder keeps the case it already has ("Addon" in the generated world).
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(profileDir)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        if (name == "addon") text = ReadText((entry.path() / "qmbench.des").string());
    }
    ASSERT_FALSE(text.empty()) << "no addon/qmbench.des under " << profileDir;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) lines.push_back(text.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], "Gravenholt Benchmark Test ");
    EXPECT_EQ(lines[1].rfind("Total time : ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("Average frame rate : ", 0), 0u) << lines[2];
    EXPECT_GT(std::stod(lines[1].substr(13)), 5.0);
}


// Campaign 1 launched from the shell: the first mission opens with a radio voice, and while it
// plays the voice channel is busy and the headless mix carries it.
TEST_F(CampaignRunTest, CampaignFirstMissionsOpeningVoiceIsHeard) {
    int missionFrames = 0, voiceFrames = 0, heardFrames = 0;
    GameRunOptions run;
    run.commandLine = "-nointro";
    run.frames = 70;
    run.events =
        "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"      // SINGLE PLAYER
        "8 mouseto 120 150\n9 mousedown left\n10 mouseup left\n"     // the first campaign
        "13 mouseto 560 17\n14 mousedown left\n15 mouseup left\n";   // LAUNCH
    run.everyFrame = [&](const GameRunFrame& f) {
        if (f.shell || !f.hasUser) return;
        ++missionFrames;
        if (!Seam_Audio().audioMessagePlaying()) return;
        ++voiceFrames;
        if (f.soundFrames > 0 && (f.soundLeft > 1000.0f || f.soundRight > 1000.0f)) ++heardFrames;
    };
    const GameRunResult r = GameRun_Play(run);
    ASSERT_EQ(r.scriptError, "");
    EXPECT_GT(missionFrames, 10);
    EXPECT_GT(voiceFrames, 10) << "the opening voice plays on";
    EXPECT_GT(heardFrames, voiceFrames / 2) << "the mix is silent while the voice plays";
}


// The movies a run opened, in turn.
// The movies played since the run's first frame: the clip the movie player opened last, looked
// at each frame (a movie plays between frames, and the closing movies have the won screen's
// frames between them).
std::vector<std::string> g_movies;
std::string g_lastMovie;
void SeeMovies() {
    const std::string opened = Movie_OpenedPath();
    if (opened == g_lastMovie) return;
    g_lastMovie = opened;
    g_movies.push_back(opened.substr(opened.find_last_of("/\\") + 1));
}

// The last mission of each campaign launched from its screen, the campaign's position set on
// the main menu, then won with the developer key: the won screen, the campaign's closing movies,
// and the shell's continuation.
TEST_F(CampaignRunTest, CampaignEndsLeadThroughTheirMoviesToTheMainMenu) {
    struct Position {
        const char* map;
        const char* campaign;  // the single-player screen's click on it
        int side;
        std::vector<std::string> movies;
        int before, after;
        std::vector<uint32_t> then;  // the screens from the won screen on
    };
    const Position cases[] = {
        {"misn18.qmn", "120 150", 1, {"outro.avi", "credits.avi"}, 16, 17, {130, 1, 2, 12}},
        {"misns8.qmn", "520 150", 2, {"credits.avi"}, 7, 8, {130, 1}},
        {"tran04.qmn", "110 340", 3, {}, 3, 4, {130, 1}},
    };
    for (const Position& c : cases) {
        SCOPED_TRACE(c.map);
        g_movies.clear();
        std::vector<uint32_t> screens;
        std::string played;
        bool placed = false, won = false, onward = false, opened = false, left = false, closed = false;
        GameRunOptions run;
        run.commandLine = "-nointro";
        run.frames = 300;
        run.events = std::string("3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n") +  // SINGLE PLAYER
                     "8 mouseto " + c.campaign + "\n9 mousedown left\n10 mouseup left\n" +    // the campaign
                     "13 mouseto 560 17\n14 mousedown left\n15 mouseup left\n";               // LAUNCH
        const auto Position = [&c]() -> int32_t& {
            ShellState& s = Shell_State();
            return c.side == 1 ? s.usaIndex : c.side == 2 ? s.ussrIndex : s.trainingIndex;
        };
        run.everyFrame = [&](const GameRunFrame& f) {
            if (!placed) {
                placed = true;
                Position() = c.before;
                Movie_Reset();  // the player forgets the clip an earlier run opened last
                g_lastMovie.clear();
            }
            SeeMovies();
            const uint32_t shown = !f.shell ? 5000 : f.shellScreen ? f.shellScreen : uint32_t(f.shellTemplate);
            if (screens.empty() || screens.back() != shown) screens.push_back(shown);
            // Seen through: the window closes.
            if (!closed && left && shown == c.then.back()) {
                closed = true;
                Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
            }
            if (!f.shell && f.hasUser && !won) {
                won = true;
                played = CmdLine_Globals().mapName;
                GameRun_Queue("1 keydown LeftControl\n2 keydown LeftShift\n3 keydown F10\n4 keyup F10\n"
                              "5 keyup LeftShift\n6 keyup LeftControl\n");
            }
            if (f.shell && f.shellTemplate == 130) {
                const bool opening = std::any_of(f.widgets.begin(), f.widgets.end(),
                                                 [](const GameRunWidget& w) { return w.caption == "Mission Result"; });
                if (opening && !opened) {
                    opened = true;
                    GameRun_Queue("1 mouseto 540 462\n2 mousedown left\n3 mouseup left\n");
                } else if (!opening && !left) {
                    left = true;
                    GameRun_LeaveResultScreen(f.shellTemplate);
                }
            }
            // A completed first campaign now opens its mission archive.
            if (f.shell && f.shellScreen == 1 && c.side == 1 && !onward && left) {
                onward = true;
                GameRun_Queue("2 mouseto 170 110\n3 mousedown left\n4 mouseup left\n"      // SINGLE PLAYER
                              "7 mouseto 120 150\n8 mousedown left\n9 mouseup left\n");  // the first campaign
            }
        };
        const GameRunResult r = GameRun_Play(run);
        ASSERT_EQ(r.scriptError, "");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(played, c.map);
        EXPECT_EQ(g_movies, c.movies);
        const auto wonAt = std::find(screens.begin(), screens.end(), 130u);
        EXPECT_EQ(std::vector<uint32_t>(wonAt, screens.end()), c.then);
        EXPECT_EQ(Position(), c.after);
    }
}

// A game saved on the won screen of campaign 1's first mission (a saved game between missions)
// loads in the next run into the shell, at the campaign's next mission, without a frame of the
// mission it was saved after; LAUNCH there starts that next mission.
TEST_F(CampaignRunTest, CampaignGameSavedOnTheWonScreenLoadsAtTheNextMission) {
    GameRunOptions save;
    save.commandLine = "-nointro";
    save.frames = 75;
    save.events =
        "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"      // SINGLE PLAYER
        "8 mouseto 120 150\n9 mousedown left\n10 mouseup left\n"     // the first campaign
        "13 mouseto 560 17\n14 mousedown left\n15 mouseup left\n"    // LAUNCH
        "40 keydown LeftControl\n41 keydown LeftShift\n42 keydown F10\n43 keyup F10\n44 keyup LeftShift\n"
        "45 keyup LeftControl\n"                                      // won
        "50 mouseto 540 462\n51 mousedown left\n52 mouseup left\n"   // Mission Result
        "55 mouseto 100 462\n56 mousedown left\n57 mouseup left\n"   // SAVE GAME
        "60 mouseto 138 153\n61 mousedown left\n62 mouseup left\n"   // slot 3
        "65 keydown G\n66 keyup G\n67 keydown Enter\n68 keyup Enter\n";
    const GameRunResult saved = GameRun_Play(save);
    ASSERT_EQ(saved.scriptError, "");
    ASSERT_TRUE(std::filesystem::exists(profileDir + "/save/game3.sav"));

    Shell_State().Reset();
    GameRunOptions load;
    load.commandLine = "-nointro";
    load.frames = 45;
    load.events =
        "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"      // SINGLE PLAYER
        "8 mouseto 540 340\n9 mousedown left\n10 mouseup left\n"     // LOAD SAVED GAME
        "13 mouseto 138 153\n14 mousedown left\n15 mouseup left\n"   // slot 3
        "20 mouseto 560 17\n21 mousedown left\n22 mouseup left\n";   // LAUNCH
    std::vector<uint32_t> screens;
    std::string launched;
    load.everyFrame = [&](const GameRunFrame& f) {
        if (!f.shell) {
            // The first frame of a mission: the one LAUNCH started, not the saved game's.
            if (launched.empty()) launched = CmdLine_Globals().mapName;
            return;
        }
        EXPECT_TRUE(launched.empty()) << "frame " << f.frame << " is a shell frame after the launch";
        const uint32_t shown = f.shellScreen ? f.shellScreen : uint32_t(f.shellTemplate);
        if (screens.empty() || screens.back() != shown) screens.push_back(shown);
    };
    const GameRunResult r = GameRun_Play(load);
    EXPECT_EQ(r.exitCode, 0);
    // main, single player, the load screen, campaign 1.
    EXPECT_EQ(screens, (std::vector<uint32_t>{1, 2, 18, 7}));
    EXPECT_EQ(launched, "misn03.qmn");
    EXPECT_EQ(Shell_State().usaIndex, 1);
    EXPECT_EQ(Shell_State().missionIndex, 1);
}

// Campaign 1 completed opens its mission archive. A mission already reached, picked from the
// archive's list and launched, is replayed (won with the developer key): its won screen offers
// only END MISSION, which leads back to the archive, every campaign position as it was.
TEST_F(CampaignRunTest, CampaignArchiveReplaysAReachedMissionAndReturnsToTheArchive) {
    std::vector<uint32_t> screens;
    std::string played, picked, wonButton, expected;
    int32_t oldModeInMission = -1;
    int titles = 0;
    bool placed = false, chose = false, launched = false, won = false, left = false, closed = false;
    GameRunOptions run;
    run.commandLine = "-nointro";
    run.frames = 300;
    run.events = "3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n"   // SINGLE PLAYER
                 "8 mouseto 120 150\n9 mousedown left\n10 mouseup left\n";  // the first campaign
    run.everyFrame = [&](const GameRunFrame& f) {
        ShellState& s = Shell_State();
        if (!placed) {
            placed = true;
            s.usaIndex = 17;
            s.ussrIndex = 3;
            s.trainingIndex = 2;
        }
        const uint32_t shown = !f.shell ? 5000 : f.shellScreen ? f.shellScreen : uint32_t(f.shellTemplate);
        if (screens.empty() || screens.back() != shown) screens.push_back(shown);
        if (f.shell && f.shellScreen == kScreenArchive && !chose) {
            // The fifth title of the list (14 pixels a row from y 37): "misn06".
            chose = true;
            titles = int(Plat_SendMessage(Plat_GetDlgItem(Shell_GetCurrentDialog(), kControlArchiveList), LB_GETCOUNT, 0, 0));
            std::vector<char> bytes;
            if (DataFile_Load("misn06.des", &bytes)) expected.assign(bytes.begin(), bytes.end());
            GameRun_Queue("1 mouseto 100 100\n2 mousedown left\n3 mouseup left\n");
        } else if (f.shell && f.shellScreen == kScreenArchive && !launched && !expected.empty() && f.panelText == expected) {
            launched = true;
            picked = f.panelText;
            GameRun_Queue("1 mouseto 560 17\n2 mousedown left\n3 mouseup left\n");  // LAUNCH
        }
        if (!f.shell && f.hasUser && !won) {
            won = true;
            played = CmdLine_Globals().mapName;
            oldModeInMission = s.oldMissionMode;
            GameRun_Queue("1 keydown LeftControl\n2 keydown LeftShift\n3 keydown F10\n4 keyup F10\n"
                          "5 keyup LeftShift\n6 keyup LeftControl\n");
        }
        if (f.shell && f.shellTemplate == kTemplateWon && !left) {
            left = true;
            for (const GameRunWidget& w : f.widgets)
                if (!w.label && w.left == 488 && w.top == 0) wonButton = w.caption;
            GameRun_LeaveResultScreen(f.shellTemplate);
        }
        if (left && !closed && f.shell && f.shellScreen == kScreenArchive) {
            closed = true;
            Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
        }
    };
    const GameRunResult r = GameRun_Play(run);
    ASSERT_EQ(r.scriptError, "");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(titles, 17) << "every mission of the completed campaign";
    EXPECT_EQ(picked, expected) << "the archive did not show the picked mission";
    EXPECT_EQ(played, "misn06.qmn");
    EXPECT_EQ(oldModeInMission, 1);
    EXPECT_EQ(wonButton, "END MISSION");
    // main menu, single player, (campaign 1 hands over to) the archive, the mission, the won
    // screen, the archive again.
    EXPECT_EQ(screens, (std::vector<uint32_t>{1, 2, 12, 5000, 130, 12}));
    const ShellState& s = Shell_State();
    EXPECT_EQ(s.usaIndex, 17);
    EXPECT_EQ(s.ussrIndex, 3);
    EXPECT_EQ(s.trainingIndex, 2);
    EXPECT_EQ(s.oldMissionMode, 0) << "the archive's return clears the replay";
}

}  // namespace
