// A saved game that fails to load from the shell (LOAD SAVED GAME on a damaged slot) takes the
// same way back as a mission's end: as the shell comes back no object, entity, mission, process,
// task or path of the attempt is left, a good load after three failed ones holds as many
// input-map controls as the same load after none, and no failure raises an input-map box.
// (What a failed load left unreachable, LeakSanitizer reports at the program's end.)
#include <gtest/gtest.h>

#include <iostream>

#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/unittask.h"
#include "frontend_tour.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "interface/inputmap.h"
#include "core/seams/audio.h"
#include "conductor/game.h"
#include "platform/msgbox.h"
#include "shell/shelldriver.h"
#include "support/app_fixture.h"
#include "support/profile_files.h"


namespace {

constexpr int kCampaign1X = 120, kCampaign1Y = 150;
constexpr int kLoadSavedGameX = 540, kLoadSavedGameY = 340;
constexpr int kSlot1X = 138, kSlot1Y = 93;

struct Held {
    InputMapCounts input{};
    int inputBoxes = 0;  // boxes about the input map raised so far
};

int InputMapBoxes() {
    int boxes = 0;
    for (const MessageBoxRecord& box : Plat_MessageBoxLog()) boxes += box.text.find("input.map") != std::string::npos;
    return boxes;
}

// What a running mission holds.
Held Measure() {
    Held held;
    held.inputBoxes = InputMapBoxes();
    held.input = InputMap_Counts();
    return held;
}

// What is left of the game as the shell comes back after a failed load.
struct Left {
    size_t objects = 0, tasks = 0, paths = 0;
    int entities = 0, freeSlots = 0;
    bool mission = false, user = false;
};
struct AroundLoad {
    bool armed = false;   // a damaged slot was chosen
    bool failed = false;  // and its load failed: the next shell frame looks
    std::vector<Left> left;
};
AroundLoad g_around;

void SeeLoadEnd(const char*, bool loaded) {
    if (g_around.armed && !loaded) g_around.failed = true;
    g_around.armed = false;
}

// The shell's first frame after a failed load.
void LookAfterFailedLoad(const GameRunFrame& frame) {
    if (!frame.shell || !g_around.failed) return;
    Left left;
    left.objects = GameObject_List().size();
    left.tasks = AiTasks().size();
    left.paths = AiPaths().size();
    left.entities = Entities_UsedCount();
    left.freeSlots = GameObject_PoolFreeCount();
    left.mission = AiMission::GetCurrent() != nullptr;
    left.user = GameObject_GetUser() != nullptr;
    g_around.left.push_back(left);
    g_around.failed = false;
}

class FailedLoadTest : public AppFixture {};

TEST_F(FailedLoadTest, AGoodLoadAfterThreeFailedOnesHoldsWhatItHoldsAlone) {
    static std::string saveFile, goodBytes;
    static Held alone, aloneAgain, afterFailures;
    static int failedLoads;
    saveFile = profileDir + "/save/game1.sav";
    goodBytes.clear();
    alone = aloneAgain = afterFailures = Held{};
    failedLoads = 0;
    g_around = AroundLoad{};

    // A step that measures the mission once it has run a few frames.
    auto measureInMission = [](Held* into) {
        return [into](const GameRunFrame& frame, int waited) {
            if (!InMission(5)(frame, waited)) return false;
            *into = Measure();
            return true;
        };
    };
    // The slot list, reached from the campaign screen (where an aborted mission and a failed load
    // both lead), with slot 1 made what the next load should find.
    auto loadSlot = [](const std::string& name, bool damaged) {
        std::vector<TourStep> steps = {
            {name + ": single player", OnScreen(kScreenCampaign1, 4), ClickOn("BACK")},
            {name + ": load saved game", OnScreen(kScreenSinglePlayer),
             Send(Click(kLoadSavedGameX, kLoadSavedGameY))},
            {name + ": slot 1",
             [damaged](const GameRunFrame& frame, int waited) {
                 if (!OnTemplate(kTemplateSaveLoad)(frame, waited)) return false;
                 // Cut in its object section: the load reads the header and the map and fails.
                 File_WriteAll(saveFile, damaged ? goodBytes.substr(0, goodBytes.size() / 2) : goodBytes);
                 failedLoads += damaged;
                 g_around.armed = damaged;
                 return true;
             },
             Send(Click(kSlot1X, kSlot1Y))},
        };
        return steps;
    };

    std::vector<TourStep> steps = {
        {"main menu", OnScreen(kScreenMain, 12), ClickOn("SINGLE PLAYER")},
        {"campaign 1", OnScreen(kScreenSinglePlayer), Send(Click(kCampaign1X, kCampaign1Y))},
        {"launch", OnScreen(kScreenCampaign1), ClickOn("LAUNCH")},
        {"escape", InMission(5), Send(Press("Esc"))},
        {"save game", OnScreen(kScreenEscape), ClickOn("SAVE GAME")},
        {"slot 1", OnTemplate(kTemplateSaveLoad), Send(Click(kSlot1X, kSlot1Y))},
        {"describe", OnTemplate(kTemplateSaveLoad), Send(Type("AB").Then(Press("Enter")))},
        {"saved", OnTemplate(kTemplateSaveLoad, 3), ClickOn("BACK")},
        {"return to game", OnScreen(kScreenEscape), ClickOn("RETURN TO GAME")},
        {"escape to abort", InMission(3), Send(Press("Esc"))},
        {"abort",
         [](const GameRunFrame& frame, int waited) {
             if (!OnScreen(kScreenEscape)(frame, waited)) return false;
             goodBytes = File_ReadAll(saveFile);
             return true;
         },
         ClickOn("ABORT MISSION")},
    };
    auto add = [&steps](const std::vector<TourStep>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
    // The good load alone, after a mission ended the usual way.
    add(loadSlot("good alone", false));
    add({{"measured alone", measureInMission(&alone), nullptr},
         {"escape again", InMission(1), Send(Press("Esc"))},
         {"abort again", OnScreen(kScreenEscape), ClickOn("ABORT MISSION")}});
    add(loadSlot("good alone again", false));
    add({{"measured alone again", measureInMission(&aloneAgain), nullptr},
         {"escape again 2", InMission(1), Send(Press("Esc"))},
         {"abort again 2", OnScreen(kScreenEscape), ClickOn("ABORT MISSION")}});
    // Three failed loads in a row, each back to the campaign screen, then the same good load.
    add(loadSlot("failed 1", true));
    add(loadSlot("failed 2", true));
    add(loadSlot("failed 3", true));
    add(loadSlot("good after", false));
    add({{"measured after", measureInMission(&afterFailures), nullptr},
         {"escape to leave", InMission(1), Send(Press("Esc"))},
         {"abort to leave", OnScreen(kScreenEscape), ClickOn("ABORT MISSION")},
         {"leave", OnScreen(kScreenCampaign1), ClickOn("To Main Menu")},
         {"exit", OnScreen(kScreenMain), ClickOn("EXIT GAME")}});

    GameRunOptions options;
    options.commandLine = "";
    options.events = "3 keydown Esc\n4 keyup Esc\n";  // skips the intro
    options.frames = 3000;
    options.prepare = [] { Game_OverlayFrameObserver({.loadEnd = SeeLoadEnd}); };
    options.everyFrame = LookAfterFailedLoad;
    GameRun_DrawNothing();
    const TourResult tour = Tour_Play(options, steps);
    if (!tour.missed.empty()) {
        // What the run showed after the last step that fired, to see where it went instead.
        std::string shown;
        const int last = tour.stepOf.empty() ? -1 : tour.stepOf.back();
        for (size_t i = last >= 0 ? tour.firedAt[size_t(last)] : 0; i < tour.run.frames.size(); ++i) {
            const GameRunFrame& f = tour.run.frames[i];
            const std::string now = !f.shell ? "mission" : "screen " + std::to_string(f.shellScreen) + "/" +
                                                               std::to_string(f.shellTemplate);
            if (shown.size() < now.size() || shown.compare(shown.size() - now.size(), now.size(), now) != 0)
                shown += " " + now;
        }
        FAIL() << tour.missed << "; after the last step the run showed:" << shown;
    }
    EXPECT_EQ(tour.run.exitCode, 0);
    ASSERT_FALSE(goodBytes.empty());
    EXPECT_EQ(failedLoads, 3);

    EXPECT_EQ(afterFailures.inputBoxes, 0) << "a failed load left input-map controls behind";
    EXPECT_EQ(afterFailures.input.discreteControls, alone.input.discreteControls);
    EXPECT_EQ(afterFailures.input.analogControls, alone.input.analogControls);
    EXPECT_EQ(afterFailures.input.analogSinks, alone.input.analogSinks);
    EXPECT_EQ(afterFailures.input.devices, alone.input.devices);
    EXPECT_GT(alone.input.discreteControls, 0);
    // Nothing of a failed load is left once the shell is back.
    ASSERT_EQ(g_around.left.size(), 3u);
    for (const Left& left : g_around.left) {
        EXPECT_EQ(left.objects, 0u);
        EXPECT_EQ(left.freeSlots, kObjectPoolSize);
        EXPECT_EQ(left.entities, 0);
        EXPECT_EQ(left.tasks, 0u);
        EXPECT_EQ(left.paths, 0u);
        EXPECT_FALSE(left.mission);
        EXPECT_FALSE(left.user);
    }
}

}  // namespace
