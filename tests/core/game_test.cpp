/*
 * Tests for the game's mission lifecycle and frame loop, driving setup, start, teardown, the outer
 * loop, single frames, rendering and the FPS counter through recorded seams. Calls made through
 * the seams appear as "subsystem.call" entries in SeamLog, and each test either compares that log
 * with an expected order or counts entries in it. The fixture installs a scripted millisecond
 * clock that moves only when the game sleeps, so frame pacing is deterministic. Scripted globals
 * decide whether the game is networked, how many mission ticks run before the state changes, what
 * the main menu picks and whether loads succeed. A registered RecordingMember puts the phase-hook
 * calls into the same log, so their position among the subsystem calls can be checked.
 */
#include "core/playerdef.h"
#include "core/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/phasehook.h"
#include "core/savegame.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/exit_trap.h"
#include "support/seam_recorder.h"

namespace {

using Log = std::vector<std::string>;

// A phase hook that logs each callback as "hook.*" in the shared seam log, placing registered
// members among the subsystem calls. Simulate also adds up dt so a test can compare simulated game
// time with wall time.
class RecordingMember : public PhaseHook {
public:
    void MissionSetup() override { SeamLog().push_back("hook.setup"); }
    void PostLoad() override { SeamLog().push_back("hook.postload"); }
    void MissionEnd() override { SeamLog().push_back("hook.end"); }
    void MissionCleanup() override { SeamLog().push_back("hook.cleanup"); }
    void Frame() override { SeamLog().push_back("hook.frame"); }
    void Simulate(float dt) override {
        SeamLog().push_back("hook.simulate");
        simulated += dt;
    }
    double simulated = 0.0;  // the game seconds the simulation was given
};

// Scripted answers shared by the stand-ins below.
bool g_network = false;
int g_framesLeft = 0;
int32_t g_endState = kStateQuit;
std::vector<int32_t> g_menuStates;  // one state per run of the main menu
// The path of every saveGameLoad call, in call order.
std::vector<std::string> g_loads;
std::vector<bool> g_loadResults;    // empty: every load succeeds
// Every sleep request in milliseconds, for tests that check a frame's pacing.
std::vector<uint32_t> g_sleeps;
// The scripted clock in milliseconds. Only RecordingSleep and the tests themselves move it.
uint32_t g_now = 0;
int g_userRecord = 0;

// The scripted clock's time source. It reads g_now and never advances it.
uint32_t RecordingNow() { return g_now; }
// Each sleep advances g_now by exactly the requested time. A loop that waits for time to pass
// therefore ends after its sleeps instead of spinning.
void RecordingSleep(uint32_t ms) {
    g_sleeps.push_back(ms);
    g_now += ms;
}
// Installed with Plat_SetClockSource in SetUp and replaced by the real clock in TearDown.
const ClockSource kRecordingClock{RecordingNow, RecordingSleep};

// Writes a 32-bit value little-endian at a byte offset of the player definition record. For
// example, 0x01020304 is stored as 04 03 02 01. Tests read back only byte 0, which equals the
// value when it is below 256.
void SetPlayerDefWord(int offset, uint32_t value) {
    uint8_t* p = PlayerDef_Record() + offset;
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Resets every global the game code reads before each test and puts it back afterwards, so no test
// sees the scripted clock, a pause flag or a state left behind by another.
class GameTest : public ::testing::Test {
protected:
    // The scripted clock goes in first, so anything in the setup that reads time sees g_now at
    // 50000.
    void SetUp() override {
        g_network = false;
        g_framesLeft = 0;
        g_endState = kStateQuit;
        g_menuStates.clear();
        g_loads.clear();
        g_loadResults.clear();
        g_sleeps.clear();
        g_now = 50000;
        Plat_SetClockSource(&kRecordingClock);

        // Hooks are cleared before the member is registered, so it is the only hook. The frame
        // flag lets it receive Frame calls, which the network-frame test counts.
        PhaseHook_Clear();
        member_.flags |= kPhaseFlagFrame;
        PhaseHook_Register(&member_);

        // Screen mode 1 is the mode in which a frame both simulates and draws. The tests below
        // contrast it with mode 2, which shows the paused screen, and 0x40, which simulates
        // without drawing.
        AppGlobals& app = App_Globals();
        app = AppGlobals{};
        app.active = true;
        app.screenMode = 1;
        Game_Globals() = GameGlobals{};
        CmdLine_ResetGlobals();
        Game_SetState(kStateRun);
        // A flags word of 0 means unpaused; the pause tests set it to 1. The difficulty 2 written
        // here is what a successful load is expected to put back.
        SetPlayerDefWord(kPlayerDefFlags, 0);
        SetPlayerDefWord(kPlayerDefDifficulty, 2);

        Seam_Net().isNetworkGame = [] { return g_network; };
        Seam_Net().networkMapName = [] { return "mult01.qmn"; };
        // Each main-menu run takes the next scripted state. Once the script is used up it picks
        // quit, so every outer loop that reaches the menu ends.
        Seam_Shell().mainMenu = [] {
            SeamLog().push_back("shell.mainMenu");
            int32_t next = kStateQuit;
            if (!g_menuStates.empty()) {
                next = g_menuStates.front();
                g_menuStates.erase(g_menuStates.begin());
            }
            Game_SetState(next);
            return 0;
        };
        // Records the path and takes the next scripted result, defaulting to success. It always
        // writes difficulty 4, whether or not the load succeeds, so tests can tell which
        // difficulty survives a load.
        Seam_Core().saveGameLoad = [](const char* path) {
            SeamLog().push_back("core.saveGameLoad");
            g_loads.push_back(path);
            bool ok = true;
            if (!g_loadResults.empty()) {
                ok = g_loadResults.front();
                g_loadResults.erase(g_loadResults.begin());
            }
            // A load that reads a saved game may change the difficulty on its way.
            SetPlayerDefWord(kPlayerDefDifficulty, 4);
            return ok;
        };
        // Counts down g_framesLeft and sets g_endState once it reaches zero. This is how tests
        // bound the number of mission frames.
        Seam_Ai().missionTick = [] {
            SeamLog().push_back("ai.missionTick");
            if (--g_framesLeft <= 0) Game_SetState(g_endState);
        };
        // The user's record exists only while g_userRecord is nonzero; the paused-stepping and
        // own-entity tests set it.
        Seam_World().entitiesGetUser = []() -> EntityTableRecord* {
            return g_userRecord ? reinterpret_cast<EntityTableRecord*>(&g_userRecord) : nullptr;
        };
        g_userRecord = 0;
        // The log is cleared last, so each test starts from an empty log.
        SeamLog().clear();
    }
    // Restores the real clock and default globals, and clears the pause flag and hooks, so later
    // tests and other suites start from defaults.
    void TearDown() override {
        PhaseHook_Clear();
        Plat_UseRealClock();
        App_Globals() = AppGlobals{};
        Game_Globals() = GameGlobals{};
        CmdLine_ResetGlobals();
        Game_SetState(kStateRun);
        SetPlayerDefWord(kPlayerDefFlags, 0);
    }

    // Counts the log entries that equal the given string exactly.
    static size_t Count(const std::string& entry) {
        size_t n = 0;
        for (const auto& e : SeamLog()) n += e == entry;
        return n;
    }
    // Returns the slice from the first occurrence of first through the next occurrence of last,
    // both included. It is empty when first never occurs, runs to the end of the log when last
    // never follows, and holds one entry when first equals last.
    static Log Between(const std::string& first, const std::string& last) {
        Log out;
        bool in = false;
        for (const auto& e : SeamLog()) {
            if (e == first) in = true;
            if (in) out.push_back(e);
            if (in && e == last) break;
        }
        return out;
    }

    ExitTrap trap_;
    SeamRecorder recorder_;
    RecordingMember member_;
};

// The full seam sequence of one Game_MissionSetup. The hook's setup call falls after the team
// records are created and before the entity notice callbacks are registered.
const Log kSetupOrder = {
    "audio.soundFrontEndEnable", "cockpit.inputInit", "world.entityPairsReset", "world.entitiesReset",
    "render.loadFonts", "shell.messageWindowsSetup", "render.driverInitialise",
    "shell.setCursor", "shell.setInGameScreenState", "render.paletteRemapIdentity255", "render.renderStatsReset",
    "render.renderQueueReset", "world.terrainClearEntityList", "world.geomCacheReset", "render.texCacheReset",
    "world.shadowsLoad", "world.animObjInit", "render.spriteTablesReset", "world.collisionInit",
    "world.classfncResetLists", "cockpit.hudInitAll", "ai.missionClearCurrent", "objects.teamRecordCreateAll",
    "hook.setup", "world.entitiesAddNotify", "world.entitiesAddRemoveNotify", "ai.collisionCfgRead"};

// Besides the order, one setup leaves the frame count at 1 and the loading flag set.
TEST_F(GameTest, MissionSetupCallsEverySubsystemInOrder) {
    Game_MissionSetup();
    EXPECT_EQ(SeamLog(), kSetupOrder);
    EXPECT_EQ(Clock_GetFrameCount(), 1u);
    EXPECT_TRUE(App_Globals().loading);
}

// Without the shell the driver is not initialised and the loading flag stays false.
TEST_F(GameTest, MissionSetupWithoutShellLeavesTheDriverAlone) {
    App_Globals().noShell = true;
    Game_MissionSetup();
    EXPECT_EQ(Count("render.driverInitialise"), 0u);
    // The in-game screen state still takes the keys and the mouse for the mission.
    EXPECT_EQ(Count("shell.setInGameScreenState"), 1u);
    EXPECT_FALSE(App_Globals().loading);
}

// Runs setup a second time with a load requested. The log must be the setup sequence twice, with
// nothing extra or skipped. Because the reset empties the notice lists before they are filled
// again, each list holds one callback at the end. The frame count is back at 1 and the simulation
// is not marked as started.
TEST_F(GameTest, MissionSetupRunsTwiceOverWhatTheFirstLeft) {
    // A model of the entity table's notice lists: only the reset empties them.
    static std::vector<EntityNotifyFn> added, removed;
    added.clear();
    removed.clear();
    Seam_World().entitiesReset = [] {
        SeamLog().push_back("world.entitiesReset");
        added.clear();
        removed.clear();
    };
    Seam_World().entitiesAddNotify = [](EntityNotifyFn fn) {
        SeamLog().push_back("world.entitiesAddNotify");
        added.push_back(fn);
    };
    Seam_World().entitiesAddRemoveNotify = [](EntityNotifyFn fn) {
        SeamLog().push_back("world.entitiesAddRemoveNotify");
        removed.push_back(fn);
    };
    Game_MissionSetup();
    CmdLine_Globals().loadRequested = true;
    Game_MissionSetup();
    Log twice = kSetupOrder;
    twice.insert(twice.end(), kSetupOrder.begin(), kSetupOrder.end());
    EXPECT_EQ(SeamLog(), twice);
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(removed.size(), 1u);
    EXPECT_EQ(Clock_GetFrameCount(), 1u);
    EXPECT_FALSE(Game_Globals().simulationStarted);
}

// Game_MissionStart calls its subsystems in this fixed order, marks the mission as running and
// clears both the command-line load request and the one set aside.
TEST_F(GameTest, MissionStartCallsEverySubsystemInOrder) {
    CmdLine_Globals().loadRequested = App_Globals().loadRequestAside = true;
    Game_MissionStart();
    const Log expected = {"cockpit.commandMenuReset", "ai.missionTakeMapId", "world.classfncActivatePending",
                          "ai.avoidanceStart", "objects.gameObjectCreateGrid", "objects.scrapCreateGrid",
                          "objects.animBuildingPostLoad", "hook.postload", "cockpit.hudStartAll",
                          "world.skyLoad", "cockpit.mouseCapture",
                          "world.entitiesResetDetail", "audio.cdStop", "cockpit.keyboardClearState",
                          "audio.cdPlayMissionTrack", "render.driverInitialise", "cockpit.cameraReset"};
    EXPECT_EQ(SeamLog(), expected);
    EXPECT_TRUE(Game_Globals().missionRunning);
    EXPECT_FALSE(CmdLine_Globals().loadRequested);
    EXPECT_FALSE(App_Globals().loadRequestAside);
}

// The map image is written only when the shellMap flag is set.
TEST_F(GameTest, MissionStartWritesTheMapImageOnlyWhenAsked) {
    CmdLine_Globals().shellMap = true;
    Game_MissionStart();
    EXPECT_EQ(Count("cockpit.writeMapImage"), 1u);
}

// The hook's end call falls after the ordnance is freed and before the game objects are removed.
// Its cleanup call comes after the team records are destroyed and before the class tables are
// freed.
TEST_F(GameTest, TeardownCallsEverySubsystemInOrder) {
    Game_MissionTeardown();
    const Log expected = {
        "audio.releaseMissionSounds", "world.entitiesFreeAllCaches", "world.classfncCallSlot11",
        "cockpit.mouseRelease", "cockpit.forceFeedbackEnable", "cockpit.inputClose", "world.terrainFreeTextures",
        "render.graphicBuffersFree", "cockpit.hudEndAll", "world.skyFree", "world.terrainReleaseEntities",
        "world.animObjReset", "world.classfncClear", "ai.avoidanceFree", "objects.gameObjectFreeGrid",
        "objects.scrapFreeGrid", "weapons.ordnanceFreeAll", "hook.end", "objects.gameObjectRemoveAll",
        "weapons.weaponFreeAll", "world.terrainFreeAll", "audio.stopAllSounds", "audio.soundFrontEndEnable",
        "world.entitiesRemoveAll", "render.lightCloseWorld", "world.collisionShutdown", "render.animTexFree", "ai.missionFree",
        "objects.teamRecordDestroyAll", "hook.cleanup", "weapons.explosionClassFreeAll",
        "weapons.ordnanceClassFreeAll", "weapons.weaponClassFreeAll", "objects.classesFreeAll",
        "world.entityPairsReset", "world.shadowsFree", "render.texCacheFree", "world.geomCacheFreeAll",
        "render.renderQueueFree", "world.entityAllocFreeAll", "shell.messageWindowsFree"};
    EXPECT_EQ(SeamLog(), expected);
}

// In a network game the teardown also ends the session once.
TEST_F(GameTest, TeardownEndsTheNetworkSessionInANetworkGame) {
    g_network = true;
    Game_MissionTeardown();
    EXPECT_EQ(Count("net.sessionEnd"), 1u);
}

// The state the shell leaves decides what the next pass loads.
TEST_F(GameTest, StateTableChoosesTheLoadPath) {
    struct Case {
        int32_t menuState;
        const char* expectedLoad;
    };
    // The run and load-game states both load the map name; the load-path state loads the save
    // path. Each pass starts in the shell, takes one scripted menu state, runs one tick, and quits
    // because the menu script is then empty.
    for (const Case& c : {Case{kStateRun, "misn05.qmn"}, Case{kStateLoadGame, "misn05.qmn"},
                          Case{kStateLoadPath, "save\\game3.sav"}}) {
        SCOPED_TRACE(c.menuState);
        CmdLine_Globals().mapName = "misn05.qmn";
        CmdLine_Globals().loadPath = "save\\game3.sav";
        Game_SetState(kStateShell);
        g_menuStates = {c.menuState};
        g_framesLeft = 1;
        g_loads.clear();
        Game_OuterLoop();
        EXPECT_EQ(g_loads, std::vector<std::string>{c.expectedLoad});
        EXPECT_EQ(Game_GetState(), kStateQuit);
        // The load path names what was loaded, so state 9 would load the same file again.
        EXPECT_EQ(CmdLine_Globals().loadPath, c.expectedLoad);
    }
}

// Three cases that end the program: the quit state; the shell state with no shell; and the shell
// state once a game setup exists. None of them runs the main menu or the mission setup, whose
// entity reset is counted.
TEST_F(GameTest, StatesThatEndTheProgramSetNothingUp) {
    struct Case {
        int32_t state;
        bool noShell;
        bool gameSetup;
    };
    for (const Case& c : {Case{kStateQuit, false, false}, Case{kStateShell, true, false}, Case{kStateShell, false, true}}) {
        // The log is cleared for each case, since the fixture resets it only once per test.
        SeamLog().clear();
        App_Globals().noShell = c.noShell;
        App_Globals().gameSetup = c.gameSetup;
        Game_SetState(c.state);
        Game_OuterLoop();
        EXPECT_EQ(Count("shell.mainMenu"), 0u);
        EXPECT_EQ(Count("world.entitiesReset"), 0u);
    }
}

// With no shell the mission map is loaded once, ticked three times and torn down once. The shell
// end state then ends the loop instead of opening the menu.
TEST_F(GameTest, NoShellRunsTheMissionOnceAndEnds) {
    App_Globals().noShell = true;
    CmdLine_Globals().mapName = "misn05.qmn";
    g_framesLeft = 3;
    g_endState = kStateShell;
    Game_OuterLoop();
    EXPECT_EQ(g_loads, std::vector<std::string>{"misn05.qmn"});
    EXPECT_EQ(Count("ai.missionTick"), 3u);
    EXPECT_EQ(Count("world.entitiesRemoveAll"), 1u);
    EXPECT_EQ(Count("shell.mainMenu"), 0u);
}

// Ending in the won state with no shell shows the success screen once and loads only once, even
// though that screen leaves the state unchanged.
TEST_F(GameTest, EndScreenLeavingItsStateDoesNotLoopWithoutShell) {
    App_Globals().noShell = true;
    g_framesLeft = 1;
    g_endState = kStateWon;  // the success screen stand-in does not change the state
    Game_OuterLoop();
    EXPECT_EQ(Count("shell.successScreen"), 1u);
    EXPECT_EQ(g_loads.size(), 1u);
}

// A failed load goes back to the shell through the mission teardown (what the load built, the
// input map's controls among it, goes), without starting the mission.
TEST_F(GameTest, FailedLoadTearsDownAndReturnsToTheShell) {
    CmdLine_Globals().mapName = "misn05.qmn";
    Game_SetState(kStateShell);
    g_menuStates = {kStateRun, kStateRun};
    // The first load fails and the second succeeds. The menu override below chooses run both
    // times.
    g_loadResults = {false, true};
    g_framesLeft = 1;
    // On its second run, after the failed load, this menu checks that the failed load's difficulty
    // of 4 is still there and that the state was set back to the shell.
    Seam_Shell().mainMenu = [] {
        SeamLog().push_back("shell.mainMenu");
        // The second menu sees the first load's change to the difficulty still in place.
        if (Count("core.saveGameLoad") == 1) {
            const uint8_t* p = PlayerDef_Record() + kPlayerDefDifficulty;
            EXPECT_EQ(p[0], 4);
            EXPECT_EQ(Game_GetState(), kStateShell);
        }
        Game_SetState(kStateRun);
        return 0;
    };
    // The mission after the successful load quits on its first tick, ending the loop.
    Seam_Ai().missionTick = [] {
        SeamLog().push_back("ai.missionTick");
        Game_SetState(kStateQuit);
    };
    Game_OuterLoop();

    // Two menus, two loads, two setups (counted by their entity reset) and two teardowns: the
    // first teardown follows the failed load, the second follows the mission.
    EXPECT_EQ(Count("shell.mainMenu"), 2u);
    EXPECT_EQ(Count("core.saveGameLoad"), 2u);
    EXPECT_EQ(Count("world.entitiesReset"), 2u);
    EXPECT_EQ(Count("world.entitiesRemoveAll"), 2u);
    // Between the failed load and the next shell: the teardown, and no mission start.
    const Log between = Between("core.saveGameLoad", "shell.mainMenu");
    EXPECT_EQ(between.front(), "core.saveGameLoad");
    EXPECT_EQ(between.back(), "shell.mainMenu");
    for (const char* teardown : {"cockpit.inputClose", "hook.end", "world.entitiesRemoveAll", "ai.missionFree"})
        EXPECT_NE(std::find(between.begin(), between.end(), teardown), between.end()) << teardown;
    for (const auto& e : between) EXPECT_NE(e, "hook.postload");
    // After the successful load the difficulty kept just before it (4) is put back.
    EXPECT_EQ(PlayerDef_Record()[kPlayerDefDifficulty], 4);
}

// With no shell, the default load succeeds and writes 4, but the difficulty kept before the load
// (2) is restored after it.
TEST_F(GameTest, SuccessfulLoadPutsTheKeptDifficultyBack) {
    App_Globals().noShell = true;
    g_framesLeft = 1;
    Game_OuterLoop();
    EXPECT_EQ(PlayerDef_Record()[kPlayerDefDifficulty], 2);
}

// A single-player game in an inactive window, with the clock paused, only sleeps 16 ms each frame.
// Nothing updates and the hook gets no Frame call.
TEST_F(GameTest, InactiveSinglePlayerOnlySleepsAndPumps) {
    Game_MissionSetup();
    App_Globals().active = false;
    Clock_Pause();
    g_now += 5;  // the window went inactive a moment after the last tick
    SeamLog().clear();
    for (int frame = 0; frame < 3; ++frame) {
        g_sleeps.clear();
        Game_Frame();
        EXPECT_EQ(g_sleeps, std::vector<uint32_t>{16});
    }
    EXPECT_EQ(Count("world.classfncUpdateAll"), 0u);
    EXPECT_EQ(Count("hook.frame"), 0u);
}

// In a network game an inactive window still simulates, ticks the mission and sends updates every
// frame, but draws no terrain. Each frame ends with a 20 ms sleep; any earlier sleeps are clock
// pacing of at most 10 ms.
TEST_F(GameTest, InactiveNetworkGameKeepsSimulatingWith20MsSleeps) {
    Game_MissionSetup();
    g_network = true;
    App_Globals().active = false;
    g_framesLeft = 100;
    SeamLog().clear();
    for (int frame = 0; frame < 3; ++frame) {
        g_sleeps.clear();
        Game_Frame();
        ASSERT_FALSE(g_sleeps.empty());
        EXPECT_EQ(g_sleeps.back(), 20u);
        for (size_t i = 0; i + 1 < g_sleeps.size(); ++i) EXPECT_LE(g_sleeps[i], 10u);  // clock pacing only
    }
    EXPECT_EQ(Count("world.classfncUpdateAll"), 3u);
    EXPECT_EQ(Count("ai.missionTick"), 3u);
    EXPECT_EQ(Count("objects.sendNetUpdates"), 3u);
    EXPECT_EQ(Count("hook.frame"), 3u);
    EXPECT_EQ(Count("world.terrainDraw"), 0u);
    // What the simulation queued for drawing (rocket smoke) goes at the end of each frame,
    // after the simulation, instead of piling up for the next drawn frame.
    EXPECT_EQ(Count("render.renderQueueFlush"), 0u);
    // One queue reset per frame replaces the flush that a drawn frame would do.
    EXPECT_EQ(Count("render.renderQueueReset"), 3u);
    const auto& log = SeamLog();
    // Finds the last simulate and the last queue reset; the reset must come after the simulation.
    size_t lastSimulate = 0, lastReset = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == "world.classfncUpdateAll") lastSimulate = i;
        if (log[i] == "render.renderQueueReset") lastReset = i;
    }
    EXPECT_GT(lastReset, lastSimulate);
}

// A network game runs on whoever's window is in front: the clock and the simulation keep to the
// wall clock in a background window as in the front one (the host's clock is everyone's).
TEST_F(GameTest, ANetworkGameRunsAtRealTimeInAFrontOrBackgroundWindow) {
    // Each pass sets up a mission, restarts the clock, lets 20 frames settle the smoothed step and
    // then measures 200 frames. Teardown at the end lets the second pass start from scratch.
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "front window" : "background window");
        Game_MissionSetup();
        Clock_Init();
        g_network = true;
        App_Globals().active = active;
        g_framesLeft = 1000;
        for (int frame = 0; frame < 20; ++frame) Game_Frame();  // the smoothed step settles
        member_.simulated = 0.0;
        const uint32_t startMs = g_now;
        const float startElapsed = Clock_GetElapsed();
        for (int frame = 0; frame < 200; ++frame) Game_Frame();
        // Wall time in seconds is the scripted clock's advance over the measured frames. Requiring
        // more than a second keeps the 5 % and 0.05 s tolerances meaningful.
        const double wall = (g_now - startMs) / 1000.0;
        ASSERT_GT(wall, 1.0);
        EXPECT_NEAR(member_.simulated, wall, wall * 0.05);
        EXPECT_NEAR(Clock_GetElapsed() - startElapsed, wall, 0.05);
        Game_MissionTeardown();
    }
}

// Screen mode 2 refreshes the screen state and draws the paused screen's sprite once, without
// simulating.
TEST_F(GameTest, ActiveButHiddenSinglePlayerDrawsThePausedScreen) {
    Game_MissionSetup();
    App_Globals().screenMode = 2;
    SeamLog().clear();
    g_sleeps.clear();
    Game_Frame();
    EXPECT_EQ(Count("shell.refreshScreenState"), 1u);
    EXPECT_EQ(Count("render.spriteDraw"), 1u);
    EXPECT_EQ(Count("world.classfncUpdateAll"), 0u);
}

// Screen mode 0x40 simulates without drawing. What the simulation queued is reset after it and
// never flushed.
TEST_F(GameTest, AFrameThatSimulatesWithoutDrawingDropsWhatItQueued) {
    Game_MissionSetup();
    App_Globals().screenMode = 0x40;  // neither the game view nor a mode that hides it
    SeamLog().clear();
    Game_Frame();
    EXPECT_EQ(Count("world.classfncUpdateAll"), 1u);
    EXPECT_EQ(Count("world.terrainDraw"), 0u);
    EXPECT_EQ(Count("render.renderQueueFlush"), 0u);
    const auto& log = SeamLog();
    const auto simulate = std::find(log.begin(), log.end(), "world.classfncUpdateAll");
    EXPECT_NE(std::find(simulate, log.end(), "render.renderQueueReset"), log.end());
}

// While paused, with a user record present, only the user's object steps. It is followed by a
// purge, grid refreshes, revealing all objects and the paused sight and HUD steps. With no user
// record, no object steps.
TEST_F(GameTest, PausedOnlyTheUsersObjectSteps) {
    SetPlayerDefWord(kPlayerDefFlags, 1);
    g_userRecord = 1;
    Game_Simulate();
    Game_PostUpdate();
    const Log expected = {"objects.stepUserObject", "world.classfncPurge", "objects.gameObjectUpdateGrid",
                          "objects.scrapRefreshGrid", "objects.gameObjectRevealAll", "cockpit.sightPausedStep",
                          "cockpit.hudStep"};
    EXPECT_EQ(SeamLog(), expected);

    SeamLog().clear();
    g_userRecord = 0;
    Game_Simulate();
    EXPECT_EQ(Count("objects.stepUserObject"), 0u);
}

// Unpaused, every simulation stage runs in this order. The step function returned by cameraGetStep
// is called exactly once, and with one active animated object animObjStep appears in the sequence.
TEST_F(GameTest, UnpausedEverythingStepsAndPostUpdates) {
    static int steps = 0;
    steps = 0;
    Seam_Cockpit().cameraGetStep = []() -> void (*)() { return [] { ++steps; }; };
    Seam_World().animObjActiveCount = [] { return 1; };
    Game_Simulate();
    Game_PostUpdate();
    const Log expected = {"world.classfncUpdateAll", "world.animObjStep", "world.classfncPostUpdateAll",
                          "objects.gameObjectUpdateGrid", "objects.scrapRefreshGrid",
                          "objects.gameObjectUpdateVisibility", "hook.simulate", "cockpit.hudStep",
                          "world.collisionTransformAll", "weapons.weaponUpdateAll", "weapons.ordnanceUpdateAll",
                          "weapons.weaponUpdateAllSecond", "weapons.ordnanceLastPass"};
    EXPECT_EQ(SeamLog(), expected);
    EXPECT_EQ(steps, 1);
}

// Flags word 1 pauses a single-player game, but a network game is never paused, whatever the flag.
TEST_F(GameTest, NetworkGameIsNeverPaused) {
    SetPlayerDefWord(kPlayerDefFlags, 1);
    EXPECT_TRUE(Game_IsPaused());
    g_network = true;
    EXPECT_FALSE(Game_IsPaused());
}

// The banner colour rises from 1 at 0 ms in 32 ms steps to 20 at 639, is 21 at 640 and is back to
// 1 by 1279. It is 0 from 1280 through 2047. The cycle repeats every 2048 ms, since 2048 gives 1
// and 2048+639 gives 20.
TEST_F(GameTest, PausedBannerBlinksOverTwoSeconds) {
    const std::pair<uint32_t, int> cases[] = {{0, 1},     {31, 1},    {32, 2},    {639, 20}, {640, 21},
                                              {1279, 1},  {1280, 0},  {2047, 0},  {2048, 1}, {2048 + 639, 20}};
    for (auto [ms, colour] : cases) EXPECT_EQ(Game_PausedBannerColour(ms), colour) << ms;

    static int seen = -1;
    Seam_Render().setSingleColourIndex = [](int index) { seen = index; };
    // At 2048*10+640 ms the draw falls on the same 640 ms phase as above, so it must use colour
    // 21. This shows the paused screen takes its phase from the clock.
    g_now = 2048 * 10 + 640;
    Game_DrawPausedScreen();
    EXPECT_EQ(seen, 21);
}

TEST_F(GameTest, MapIdIsTheShortStemOfTheMapName) {
    // The ID is the part of the map name before the first dot, up to 8 characters. A longer stem
    // gives an empty ID, a name with no dot is used whole and "a.b.c" gives "a".
    const std::pair<const char*, const char*> cases[] = {{"misn05.qmn", "misn05"}, {"abcdefgh.qmn", "abcdefgh"},
                                                         {"abcdefghi.qmn", ""},    {"tran02", "tran02"},
                                                         {"", ""},                 {"a.b.c", "a"}};
    for (auto [name, id] : cases) {
        CmdLine_Globals().mapName = name;
        char out[9];
        // The buffer is prefilled with 'x' so a missing terminator or a stale byte would fail the
        // comparison.
        std::memset(out, 'x', sizeof out);
        Game_GetMapId(out);
        EXPECT_STREQ(out, id) << name;
    }
}

TEST_F(GameTest, FrameHookReplacesItselfAfterFrameTen) {
    struct Seen {
        uint32_t frame;
        void (*hook)();
    };
    static std::vector<Seen> seen;
    seen.clear();
    Seam_Cockpit().inputRead = [] { seen.push_back({Clock_GetFrameCount(), Game_Globals().frameHook}); };
    App_Globals().noShell = true;
    g_framesLeft = 15;
    Game_OuterLoop();
    ASSERT_EQ(seen.size(), 15u);
    void (*starting)() = seen.front().hook;
    for (const Seen& s : seen) {
        // The step that sees the count pass 10 is the last one of the starting hook.
        if (s.frame <= 11) {
            EXPECT_EQ(s.hook, starting) << s.frame;
        } else {
            EXPECT_NE(s.hook, starting) << s.frame;
            EXPECT_EQ(s.hook, seen.back().hook);
        }
    }
}

// Across 40 mission frames the graphics options are saved once, at frame 20, and never with the
// clean flag.
TEST_F(GameTest, GraphicsStatusFileIsWrittenAtFrameTwenty) {
    static std::vector<uint32_t> writes;
    writes.clear();
    Seam_Render().saveGraphicOptions = [](bool clean) {
        EXPECT_FALSE(clean);
        writes.push_back(Clock_GetFrameCount());
    };
    App_Globals().noShell = true;
    g_framesLeft = 40;
    Game_OuterLoop();
    EXPECT_EQ(writes, std::vector<uint32_t>{20});
}

// A driver found shut down during a frame makes the game exit with code 112, which RunForExit
// returns.
TEST_F(GameTest, DriverShutDownDuringAFrameIsFatal) {
    Game_MissionSetup();
    Seam_Render().driverWasShutDown = [] { return true; };
    EXPECT_EQ(RunForExit([] { Game_Frame(); }), 112);
}

// A failed driver start during the mission start ends the program with the same exit code, 112.
TEST_F(GameTest, FailedDriverStartIsFatal) {
    Seam_Render().driverInitialise = [](int) { return false; };
    EXPECT_EQ(RunForExit([] { Game_MissionStart(); }), 112);
}

// The clock is moved 600 ms and ticked, passing the 0.5 s limit. The next frame then only calls
// the respawn, which moves the state to the shell, and disarms the limit so it fires once.
TEST_F(GameTest, NetworkTimeLimitRunsOnceAndStopsTheFrame) {
    Game_MissionSetup();
    g_network = true;
    Game_Globals().netTimeLimit = 0.5f;
    Game_Globals().netTimeLimitArmed = true;
    Seam_Net().respawnViaMission = [] {
        SeamLog().push_back("net.respawnViaMission");
        Game_SetState(kStateShell);
    };
    g_now += 600;
    Clock_Tick();
    SeamLog().clear();
    Game_Frame();
    EXPECT_EQ(SeamLog(), Log{"net.respawnViaMission"});
    EXPECT_FALSE(Game_Globals().netTimeLimitArmed);
}

// A failed network poll during a frame sends the game back to the shell.
TEST_F(GameTest, FailedPollSendsANetworkGameBackToTheShell) {
    Game_MissionSetup();
    g_network = true;
    Seam_Net().poll = [] { return false; };
    g_framesLeft = 100;
    Game_Frame();
    EXPECT_EQ(Game_GetState(), kStateShell);
}

// Which world draw calls a camera view state is expected to make.
struct ViewCase {
    int viewState;
    bool sky, terrain, world, ordnance, shadows;
};

// The command view (state 3) draws the whole world of objects from above, not only the selection.
TEST_F(GameTest, RenderFrameFollowsTheViewState) {
    // View 0 draws everything, sky included. View 3 drops the sky and clears the background
    // instead. View 10 draws terrain only, and view 9 draws nothing of the world. In every case,
    // for both driver kinds, the queue is flushed and the HUD layer drawn; kind 1 ends with
    // endScene and kind 0 with unlockFrame.
    const ViewCase cases[] = {{0, true, true, true, true, true},
                              {3, false, true, true, true, true},
                              {10, false, true, false, false, false},
                              {9, false, false, false, false, false}};
    for (int hardware = 0; hardware < 2; ++hardware) {
        App_Globals().driverKind = hardware;
        for (const ViewCase& c : cases) {
            // The lambdas below capture nothing, so they read the current case through statics.
            static int viewState;
            viewState = c.viewState;
            Seam_Cockpit().cameraViewState = [] { return viewState; };
            SeamLog().clear();
            Game_RenderFrame(nullptr);
            SCOPED_TRACE(testing::Message() << "view state " << c.viewState << " hardware " << hardware);
            EXPECT_EQ(Count("world.skyDraw"), c.sky ? 1u : 0u);
            EXPECT_EQ(Count("render.clearBackground"), (c.terrain && !c.sky) ? 1u : 0u);
            EXPECT_EQ(Count("world.terrainDraw"), c.terrain ? 1u : 0u);
            EXPECT_EQ(Count("world.entitiesDrawWorld"), c.world ? 1u : 0u);
            EXPECT_EQ(Count("weapons.ordnanceRenderAll"), c.ordnance ? 1u : 0u);
            EXPECT_EQ(Count("world.shadowsDraw"), c.shadows ? 1u : 0u);
            EXPECT_EQ(Count("render.renderQueueFlush"), 1u);
            EXPECT_EQ(Count("cockpit.hudDrawLayer"), 1u);
            EXPECT_EQ(Count(hardware ? "render.endScene" : "render.unlockFrame"), 1u);
        }
    }
}

// The own entity is drawn on its own only when both the inside-view and own-entity switches are
// on. Whenever the own-entity switch is on, the world draw is given an entity to leave out.
TEST_F(GameTest, OwnEntityIsDrawnOnTopOnlyWithBothSwitches) {
    static EntityTableRecord* excluded;
    g_userRecord = 1;
    Seam_World().entitiesDrawWorld = [](RenderView*, EntityTableRecord* e) { excluded = e; };
    for (int inside = 0; inside < 2; ++inside) {
        for (int own = 0; own < 2; ++own) {
            static bool sInside, sOwn;
            sInside = inside;
            sOwn = own;
            Seam_Cockpit().cameraInsideViewSwitch = [] { return sInside; };
            Seam_Cockpit().cameraOwnEntitySwitch = [] { return sOwn; };
            SeamLog().clear();
            excluded = nullptr;
            Game_RenderFrame(nullptr);
            EXPECT_EQ(Count("world.entitiesDrawSingle"), (inside && own) ? 1u : 0u);
            EXPECT_EQ(excluded != nullptr, own == 1);
        }
    }
}

// In hardware mode 1 the radar sweep is drawn outside the scene: end the scene, lock the back
// buffer, draw the sweep, unlock, then begin the scene again before the HUD layer.
TEST_F(GameTest, HardwareRadarSweepGoesThroughTheLockedBackBufferInModeOne) {
    App_Globals().driverKind = 1;
    Seam_Cockpit().radarIsOn = [] { return true; };
    Seam_Render().hardwareMode = [] { return 1; };
    Seam_Render().lockBackBuffer = [] {
        SeamLog().push_back("render.lockBackBuffer");
        return true;
    };
    Game_RenderFrame(nullptr);
    const Log radar = Between("cockpit.radarDrawFrame", "cockpit.hudDrawLayer");
    const Log expected = {"cockpit.radarDrawFrame", "render.endScene",   "render.lockBackBuffer",
                          "cockpit.radarDrawSweep", "render.unlockBackBuffer", "render.beginScene",
                          "cockpit.hudDrawLayer"};
    EXPECT_EQ(radar, expected);
}

// Hardware modes 0, 2 and 4 draw the sweep straight after the radar frame, inside the scene.
TEST_F(GameTest, HardwareRadarOfTheOtherKindsDrawsItsFrameThenItsSweepInTheScene) {
    App_Globals().driverKind = 1;
    Seam_Cockpit().radarIsOn = [] { return true; };
    for (int kind : {0, 2, 4}) {
        SCOPED_TRACE(kind);
        static int sKind;
        sKind = kind;
        Seam_Render().hardwareMode = [] { return sKind; };
        SeamLog().clear();
        Game_RenderFrame(nullptr);
        const Log radar = Between("cockpit.radarDrawFrame", "cockpit.hudDrawLayer");
        const Log expected = {"cockpit.radarDrawFrame", "cockpit.radarDrawSweep", "cockpit.hudDrawLayer"};
        EXPECT_EQ(radar, expected);
    }
}

// When beginScene fails, the frame flushes nothing, draws no terrain and does not end the scene.
TEST_F(GameTest, ALostHardwareDeviceDrawsNothingAndThePausedFramePresentsToReset) {
    App_Globals().driverKind = 1;
    Seam_Render().beginScene = [] {
        SeamLog().push_back("render.beginScene");
        return false;
    };
    SeamLog().clear();
    Game_RenderFrame(nullptr);
    EXPECT_EQ(Count("render.beginScene"), 1u);
    EXPECT_EQ(Count("render.renderQueueFlush"), 0u);
    EXPECT_EQ(Count("world.terrainDraw"), 0u);
    EXPECT_EQ(Count("render.endScene"), 0u);
    // The paused frame draws nothing either, but still presents: presenting resets the device.
    static int presents = 0;
    presents = 0;
    Seam_Render().driverPresent = [] { ++presents; };
    Seam_Render().spriteDraw = [](int, int, int, uint32_t) { SeamLog().push_back("render.spriteDraw"); };
    SeamLog().clear();
    Game_DrawPausedScreen();
    EXPECT_EQ(Count("render.spriteDraw"), 0u);
    EXPECT_EQ(Count("render.endScene"), 0u);
    EXPECT_EQ(presents, 1);
}

// Points the profile directory at a temporary one named after the test's random seed, and restores
// it at the end.
TEST_F(GameTest, TrackFpsComesFromRenderCfgInTheProfileDirectory) {
    namespace fs = std::filesystem;
    const std::string saved = Plat_ProfileDir();
    const fs::path dir = fs::temp_directory_path() / ("gv_fps_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    Plat_SetProfileDir(dir.string());

    Game_Globals().fps.draw = true;
    Game_InitFpsCounter();
    // With no render.cfg the draw flag keeps its previous value and the rate starts at 1000.
    EXPECT_TRUE(Game_Globals().fps.draw);  // no file: the previous value stays
    EXPECT_FLOAT_EQ(Game_Globals().fps.rate, 1000.0f);

    {
        std::FILE* f = std::fopen((dir / "render.cfg").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[Debug]\nTrackFPS=0\n", f);
        std::fclose(f);
    }
    // The directory cache is cleared so the newly written file is found; after that, TrackFPS=0
    // turns drawing off.
    Plat_ForgetDirectoryCache();
    Game_InitFpsCounter();
    EXPECT_FALSE(Game_Globals().fps.draw);

    Plat_SetProfileDir(saved);
    fs::remove_all(dir);
}

// Fifty frames of 20 ms add up to exactly 1000 ms, which is not more than a second, so the rate
// keeps its start value of 1000. The 51st frame brings the total to 1020 ms, giving 51*1000/1020 =
// 50.0 frames per second. The text shows "50.0" and the frame count starts again at 0.
TEST_F(GameTest, FpsCounterMeasuresOverMoreThanASecond) {
    App_Globals().driverKind = 0;
    Game_Globals().fps.draw = true;
    Game_InitFpsCounter();
    for (int i = 0; i < 50; ++i) {
        g_now += 20;
        Game_UpdateFpsCounter();
    }
    EXPECT_FLOAT_EQ(Game_Globals().fps.rate, 1000.0f);  // exactly 1000 ms is not more than 1000
    g_now += 20;
    Game_UpdateFpsCounter();
    EXPECT_NEAR(Game_Globals().fps.rate, 51 * 1000.0f / 1020.0f, 1e-3f);
    EXPECT_STREQ(Game_Globals().fps.text, "50.0");
    EXPECT_EQ(Game_Globals().fps.frames, 0u);
}

// The load request set aside is copied back into the command-line flag before the load reads it.
// The mission start then clears both flags.
TEST_F(GameTest, CommandLineLoadRequestIsRestoredBeforeEachLoad) {
    static std::vector<bool> seen;
    seen.clear();
    Seam_Core().saveGameLoad = [](const char*) {
        seen.push_back(CmdLine_Globals().loadRequested);
        return true;
    };
    App_Globals().noShell = true;
    App_Globals().loadRequestAside = true;
    g_framesLeft = 1;
    Game_OuterLoop();
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_FALSE(App_Globals().loadRequestAside);  // the mission start clears both flags
}

// The terrain's settings file (sky, light) is the one of the map the load went to, which a
// mission file need not be named after; only a load that named no map leaves the map name.
TEST_F(GameTest, TerrainSettingsComeFromTheLoadedMapNotTheMissionFilesName) {
    static std::vector<std::string> names;
    static const char* loaded;
    struct Case {
        const char* mapName;
        const char* loadedTerrain;
        const char* expected;
    };
    // A load that names terrain "sample" or "misn02" gives that name, whatever the map name was. A
    // load that leaves the terrain name empty keeps the map name "misn05.qmn".
    for (const Case& c : {Case{"fight.qmn", "sample", "sample"}, Case{"save\\game3.sav", "misn02", "misn02"},
                          Case{"misn05.qmn", "", "misn05.qmn"}}) {
        SCOPED_TRACE(c.mapName);
        names.clear();
        loaded = c.loadedTerrain;
        SaveGame_ResetGlobals();
        Seam_Core().saveGameLoad = [](const char*) {
            std::snprintf(SaveGame_Globals().terrainName, sizeof SaveGame_Globals().terrainName, "%s", loaded);
            return true;
        };
        Seam_World().terrainSetFileName = [](const char* name) { names.push_back(name); };
        App_Globals().noShell = true;
        CmdLine_Globals().mapName = c.mapName;
        Game_SetState(kStateRun);
        g_framesLeft = 1;
        Game_OuterLoop();
        EXPECT_EQ(names, std::vector<std::string>{c.expected});
    }
    SaveGame_ResetGlobals();
}

// A network game with no shell creates its mission from the stem of the network map name
// ("mult01.qmn" gives "mult01"). It starts the session and the play phase once and ends the
// session once.
TEST_F(GameTest, NetworkMissionWithoutScriptIsCreatedFromTheNetworkMapStem) {
    static std::vector<std::string> created;
    created.clear();
    Seam_Missions().createByName = [](const char* name) { created.push_back(name); };
    g_network = true;
    App_Globals().noShell = true;
    g_framesLeft = 1;
    Game_OuterLoop();
    EXPECT_EQ(created, std::vector<std::string>{"mult01"});
    EXPECT_EQ(Count("net.sessionStart"), 1u);
    EXPECT_EQ(Count("net.playPhaseStart"), 1u);
    EXPECT_EQ(Count("net.sessionEnd"), 1u);
}

// The host keeps its session answered for 5 s before the mission starts, a poll each
// millisecond at most; a run that has every player it expects in the session starts at once.
TEST_F(GameTest, TheHostWaitsFiveSecondsForPlayersUnlessEveryExpectedOneIsIn) {
    // Statics again, for the lambdas that capture nothing.
    static int inAfter, checks;
    static uint32_t loadedAt, startedAt;
    static size_t pollsAtLoad, pollsAtStart;
    // The check that first finds every expected player in (0: none does).
    for (const int in : {0, 1, 3}) {
        SCOPED_TRACE(in);
        inAfter = in;
        checks = 0;
        Seam_Net().isHost = [] { return true; };
        // Reports every expected player as in on the check numbered inAfter. When inAfter is 0 it
        // never does.
        Seam_Net().everyPlayerIn = [] { return inAfter > 0 && ++checks >= inAfter; };
        // Records the clock and the poll count when the loaded objects are registered and again
        // when the mission is created, bracketing the host's wait.
        Seam_Core().netRegisterLoadedObjects = [] {
            loadedAt = g_now;
            pollsAtLoad = Count("net.poll");
        };
        Seam_Missions().createByName = [](const char*) {
            startedAt = g_now;
            pollsAtStart = Count("net.poll");
        };
        g_network = true;
        App_Globals().noShell = true;
        Game_SetState(kStateRun);
        g_framesLeft = 1;
        SeamLog().clear();
        Game_OuterLoop();
        // With no full session the host waits between 5000 and 5100 ms. Otherwise the number of
        // polls matches the number of checks and the wait stays under 100 ms.
        const uint32_t waited = startedAt - loadedAt;
        if (in == 0) {
            EXPECT_GE(waited, 5000u);
            EXPECT_LT(waited, 5100u);
        } else {
            // The session polled once for each check, and the mission starts after the one that
            // finds them all in (each poll ticks the clock, a frame's pacing at most).
            EXPECT_EQ(pollsAtStart - pollsAtLoad, static_cast<size_t>(in));
            EXPECT_LT(waited, 100u);
        }
    }
}

// If the link is lost while players are still being synchronised, the load happens but no mission
// frame runs, and the teardown still follows.
TEST_F(GameTest, LinkLostWhileSynchronisingSkipsTheFramesButTearsDown) {
    Seam_Net().playersSyncPending = [] { return true; };
    Seam_Net().linkLost = [] { return true; };
    g_network = true;
    App_Globals().noShell = true;
    Game_OuterLoop();
    EXPECT_EQ(Count("core.saveGameLoad"), 1u);
    EXPECT_EQ(Count("ai.missionTick"), 0u);
    EXPECT_EQ(Count("world.entitiesRemoveAll"), 1u);
}

// A window quit raised during the fifth frame's input read ends the mission after four ticks,
// tears it down once and ends the loop.
TEST_F(GameTest, WindowQuitEndsTheMissionAndTheLoop) {
    App_Globals().noShell = true;
    g_framesLeft = 1000;
    Seam_Cockpit().inputRead = [] {
        if (Clock_GetFrameCount() == 5) App_Globals().quit = true;
    };
    Game_OuterLoop();
    EXPECT_EQ(Count("ai.missionTick"), 4u);
    EXPECT_EQ(Count("world.entitiesRemoveAll"), 1u);
}

}  // namespace
