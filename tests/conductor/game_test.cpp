// The outer loop and the frame on the game's own wiring: the sample world, the real subsystems,
// the headless platform. A run is steered in the real shell's frames, as the test runs steer it,
// and watched through the frame observer (the end of each load, the start of each frame).
#include "conductor/game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Objkr/entity.h"
#include "Terrain/terramap.h"
#include "ai/aimission.h"
#include "conductor/app.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/playerdef.h"
#include "core/savegame.h"
#include "core/seams/cockpit.h"
#include "core/exitcodes.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "support/exit_trap.h"
#include "support/game_run.h"

namespace {

// What a run saw, through the steps it is steered at.
struct Seen {
    std::vector<int32_t> menuStates;  // one state per run of the shell; empty: quit
    int menus = 0;
    std::string menuMap = "sample.qmn";             // the map the menu chooses
    std::string menuLoadPath = "save\\game3.sav";  // and the saved game the load screen names
    std::vector<std::string> loads;   // each load's path
    std::vector<bool> loadRequested;  // the command line's load flag as each load ended
    std::vector<bool> loaded;         // whether each load succeeded
    int framesLeft = 0;               // frames a mission plays before it ends in endState
    int32_t endState = kStateQuit;
    int frames = 0;
    // What the main menu found after a failed load: objects, entities, a mission, a mission running.
    struct AtMenu {
        size_t objects = 0;
        int entities = 0;
        bool mission = false, running = false;
    };
    std::vector<AtMenu> atMenu;
    std::vector<std::pair<uint32_t, void (*)()>> hooks;  // frame count and the frame hook, each frame
};
Seen g_seen;

// The shell's first frame of each run: the player's choice, which ends the shell with a state.
void ScriptedMenu() {
    ++g_seen.menus;
    g_seen.atMenu.push_back({GameObject_List().size(), Entities_UsedCount(), AiMission::GetCurrent() != nullptr,
                             Game_Globals().missionRunning});
    int32_t next = kStateQuit;
    if (!g_seen.menuStates.empty()) {
        next = g_seen.menuStates.front();
        g_seen.menuStates.erase(g_seen.menuStates.begin());
    }
    // The shell sets the map it chose and, for a saved game, the load path.
    CmdLine_Globals().mapName = g_seen.menuMap;
    CmdLine_Globals().loadPath = g_seen.menuLoadPath;
    Game_SetState(next);
    Shell_State().nextScreen = kScreenNone;
    Shell_DestroyDialog(Shell_State().currentDialog, 0);
}

void WatchedLoad(const char* path, bool loaded) {
    g_seen.loads.push_back(path);
    g_seen.loadRequested.push_back(CmdLine_Globals().loadRequested);
    g_seen.loaded.push_back(loaded);
}

// Every frame's start, from its clock tick on, goes to this function, and the end of every load
// to the other.
void EachFrame(void (*start)(), void (*loadEnd)(const char*, bool) = WatchedLoad) {
    FrameObserver watch;
    watch.frameStart = start;
    watch.loadEnd = loadEnd;
    Game_SetFrameObserver(watch);
}

void CountedFrame() {
    ++g_seen.frames;
    g_seen.hooks.push_back({Clock_GetFrameCount(), Game_Globals().frameHook});
    if (--g_seen.framesLeft == 0) Game_SetState(g_seen.endState);
}

class GameLoopTest : public AppFixture {
protected:
    void SetUp() override {
        // A safety net: the headless backend closes the window after this many frames.
        setenv("GRAVENHOLT_HEADLESS_FRAMES", "400", 1);
        AppFixture::SetUp();
        g_seen = Seen{};
        Startup_InstallAll();
        GameRun_DrawNothing();
        ShellDriver_Services().frame = ScriptedMenu;
        EachFrame(CountedFrame);
    }
    void TearDown() override {
        AppFixture::TearDown();
        unsetenv("GRAVENHOLT_HEADLESS_FRAMES");
    }
    // No message box, but the one that says a load failed where one did.
    static void NoBoxes(const std::string& failedLoad = "") {
        const std::string expected = "Failed to load '" + failedLoad + "': there is no such file";
        for (const MessageBoxRecord& box : Plat_MessageBoxLog())
            if (failedLoad.empty() || box.text != expected) ADD_FAILURE() << "box: " << box.text;
        if (!failedLoad.empty()) EXPECT_EQ(Plat_MessageBoxLog().size(), 1u);
    }
};

// The state the shell leaves decides what the next pass loads: the map the shell chose, or the
// load path (a saved game the load screen named, which is not there).
TEST_F(GameLoopTest, TheStateTheShellLeavesChoosesWhatLoads) {
    struct Case {
        int32_t menuState;
        bool named;  // the load path names a saved game of the profile
    };
    for (const Case& c : {Case{kStateRun, false}, Case{kStateLoadGame, false}, Case{kStateLoadPath, true}}) {
        SCOPED_TRACE(c.menuState);
        TearDown();
        SetUp();
        g_seen.menuStates = {c.menuState};
        g_seen.framesLeft = 1;  // a map that loaded plays one frame, and the program ends
        EXPECT_EQ(App_Main("-nointro"), 0);
        NoBoxes(c.named ? "save\\game3.sav" : "");
        ASSERT_EQ(g_seen.loads.size(), 1u);
        EXPECT_EQ(g_seen.loads[0], c.named ? "save\\game3.sav" : "sample.qmn");
        EXPECT_EQ(g_seen.loaded[0], !c.named);
    }
}

TEST_F(GameLoopTest, AMapOnTheCommandLinePlaysOnceWithoutTheShell) {
    g_seen.framesLeft = 3;
    g_seen.endState = kStateShell;
    EXPECT_EQ(App_Main("-nointro sample.qmn"), 0);
    NoBoxes();
    EXPECT_EQ(g_seen.menus, 0);
    EXPECT_EQ(g_seen.loads, std::vector<std::string>{"sample.qmn"});
    EXPECT_EQ(g_seen.frames, 3);
    // The teardown took back the world the load built.
    EXPECT_TRUE(GameObject_List().empty());
    EXPECT_EQ(Entities_UsedCount(), 0);
    EXPECT_EQ(AiMission::GetCurrent(), nullptr);
}

// An end screen that leaves its state alone does not start the mission again without a shell.
TEST_F(GameLoopTest, AWonMissionWithoutTheShellEndsTheProgram) {
    g_seen.framesLeft = 1;
    g_seen.endState = kStateWon;
    testing::internal::CaptureStdout();
    // Its result screen is left out: the won state is said in a line.
    FrameObserver watch = Game_SetFrameObserver(FrameObserver{});
    watch.missionEnd = [](int32_t state) {
        if (state == kStateWon) std::fputs("won\n", stdout);
        return false;
    };
    Game_SetFrameObserver(watch);
    EXPECT_EQ(App_Main("-nointro sample.qmn"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "won\n");
    EXPECT_EQ(g_seen.loads.size(), 1u);
    EXPECT_EQ(g_seen.frames, 1);
}

// A failed load goes back to the shell through the mission teardown (what the load built goes),
// without starting the mission; the next pass loads and plays.
TEST_F(GameLoopTest, AFailedLoadTearsDownAndGoesBackToTheShell) {
    g_seen.menuStates = {kStateLoadPath, kStateRun};  // a saved game that is not there, then the map
    g_seen.framesLeft = 1;
    EXPECT_EQ(App_Main("-nointro"), 0);
    NoBoxes("save\\game3.sav");
    EXPECT_EQ(g_seen.loaded, (std::vector<bool>{false, true}));
    EXPECT_EQ(g_seen.frames, 1);
    ASSERT_EQ(g_seen.atMenu.size(), 2u);  // the mission that loaded ends the program (state 10)
    const Seen::AtMenu& afterFailure = g_seen.atMenu[1];
    EXPECT_EQ(afterFailure.objects, 0u);
    EXPECT_EQ(afterFailure.entities, 0);
    EXPECT_FALSE(afterFailure.mission);
    EXPECT_FALSE(afterFailure.running) << "the mission never started";
}

// Without a shell to go back to, a failed load ends the program and says so in its code.
TEST_F(GameLoopTest, AFailedLoadWithoutTheShellEndsTheProgram) {
    EXPECT_EQ(App_Main("-nointro missing.qmn"), kExitLoadFailed);
    EXPECT_EQ(g_seen.loaded, std::vector<bool>{false});
    EXPECT_EQ(g_seen.frames, 0);
    EXPECT_EQ(g_seen.menus, 0);
}

TEST_F(GameLoopTest, StatesThatEndTheProgramSetNothingUp) {
    g_seen.menuStates = {kStateQuit};
    EXPECT_EQ(App_Main("-nointro"), 0);
    EXPECT_EQ(g_seen.menus, 1);
    EXPECT_TRUE(g_seen.loads.empty());
    EXPECT_EQ(g_seen.frames, 0);
}

// The difficulty a load reads from a saved game does not outlive it: the player's setting from
// before the load is put back.
TEST_F(GameLoopTest, ALoadPutsThePlayersDifficultyBack) {
    static uint32_t during;
    during = 0;
    g_seen.framesLeft = 1;
    // The loaded game brought a difficulty of its own.
    EachFrame(
        [] {
            during = Bytes_U32(PlayerDef_Record() + kPlayerDefDifficulty);
            CountedFrame();
        },
        [](const char* path, bool loaded) {
            WatchedLoad(path, loaded);
            Bytes_SetU32(PlayerDef_Record() + kPlayerDefDifficulty, 4);
        });
    PlayerDef_Read();
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefDifficulty, 2);
    PlayerDef_Write();
    EXPECT_EQ(App_Main("-nointro sample.qmn"), 0);
    EXPECT_EQ(during, 2u);
}

// The command line's "load" request is handed to the first load only (the saved game the menu
// names is not there: every load fails).
TEST_F(GameLoopTest, TheCommandLinesLoadRequestReachesTheFirstLoad) {
    g_seen.menuStates = {kStateRun};
    App_Main("-nointro -load sample.qmn");
    ASSERT_GE(g_seen.loadRequested.size(), 1u);
    EXPECT_TRUE(g_seen.loadRequested[0]);
    for (size_t i = 1; i < g_seen.loadRequested.size(); ++i) EXPECT_FALSE(g_seen.loadRequested[i]) << i;
}

// The terrain's settings file (sky, light) is the one of the map the load went to.
TEST_F(GameLoopTest, TheTerrainSettingsComeFromTheLoadedMap) {
    g_seen.framesLeft = 1;
    Terrain_SetFileName("stale.bzn");
    EXPECT_EQ(App_Main("-nointro sample.qmn"), 0);
    NoBoxes();
    std::string map = SaveGame_Globals().terrainName[0] ? SaveGame_Globals().terrainName : "sample.qmn";
    map = map.substr(0, map.find_last_of('.')) + ".TRN";
    EXPECT_EQ(Terrain_GetFileName(), map);
}

TEST_F(GameLoopTest, TheStartingFrameHookHandsOverAfterFrameTen) {
    g_seen.framesLeft = 15;
    EXPECT_EQ(App_Main("-nointro sample.qmn"), 0);
    ASSERT_EQ(g_seen.hooks.size(), 15u);
    void (*starting)() = g_seen.hooks.front().second;
    for (const auto& [frame, hook] : g_seen.hooks) {
        // The step that sees the count pass 10 is the last one of the starting hook.
        if (frame <= 11) {
            EXPECT_EQ(hook, starting) << frame;
        } else {
            EXPECT_NE(hook, starting) << frame;
            EXPECT_EQ(hook, g_seen.hooks.back().second);
        }
    }
}

TEST_F(GameLoopTest, AWindowQuitEndsTheMissionAndTheLoop) {
    g_seen.framesLeft = 1000;
    EachFrame([] {
        CountedFrame();
        if (g_seen.frames == 5) Plat_PostMessage(App_Globals().mainWindow, WM_QUIT, 7, 0);
    });
    EXPECT_EQ(App_Main("-nointro sample.qmn"), 7);
    EXPECT_EQ(g_seen.frames, 5);
    EXPECT_TRUE(GameObject_List().empty());
}

// An inactive window in a game alone takes no step of the world: the paused frame sleeps.
TEST_F(GameLoopTest, AnInactiveWindowPausesAGameAlone) {
    static float simulatedBefore, simulatedAfter;
    g_seen.framesLeft = 8;
    EachFrame([] {
        CountedFrame();
        if (g_seen.frames == 3) {
            App_Globals().active = false;
            simulatedBefore = Clock_GetElapsed();
        }
        if (g_seen.frames == 7) simulatedAfter = Clock_GetElapsed();
    });
    EXPECT_EQ(App_Main("-nointro sample.qmn"), 0);
    EXPECT_EQ(g_seen.frames, 8);
    EXPECT_LT(simulatedAfter - simulatedBefore, 0.2f);
}

TEST_F(GameLoopTest, PausedBannerBlinksOverTwoSeconds) {
    const std::pair<uint32_t, int> cases[] = {{0, 1},     {31, 1},    {32, 2},    {639, 20}, {640, 21},
                                              {1279, 1},  {1280, 0},  {2047, 0},  {2048, 1}, {2048 + 639, 20}};
    for (auto [ms, colour] : cases) EXPECT_EQ(Game_PausedBannerColour(ms), colour) << ms;
}

TEST_F(GameLoopTest, MapIdIsTheShortStemOfTheMapName) {
    const std::pair<const char*, const char*> cases[] = {{"misn05.qmn", "misn05"}, {"abcdefgh.qmn", "abcdefgh"},
                                                         {"abcdefghi.qmn", ""},    {"tran02", "tran02"},
                                                         {"", ""},                 {"a.b.c", "a"}};
    for (auto [name, id] : cases) {
        CmdLine_Globals().mapName = name;
        char out[9];
        std::memset(out, 'x', sizeof out);
        Game_GetMapId(out);
        EXPECT_STREQ(out, id) << name;
    }
}

TEST_F(GameLoopTest, ANetworkGameIsNeverPaused) {
    uint8_t* record = PlayerDef_Record();
    Bytes_SetU32(record + kPlayerDefFlags, 1);
    EXPECT_TRUE(Game_IsPaused());
    CmdLine_Globals().networkGame = true;
    EXPECT_FALSE(Game_IsPaused());
    CmdLine_Globals().networkGame = false;
    Bytes_SetU32(record + kPlayerDefFlags, 0);
}

}  // namespace
