// A saved game that fails to load from the shell (LOAD SAVED GAME on a damaged slot) takes the
// same way back as a mission's end: nothing of the attempt stays. A good load after three failed
// ones holds as much memory and as many input-map controls as the same load after none, and no
// failure raises an input-map box.
#include <gtest/gtest.h>

#include <malloc.h>

#include <iostream>

#include <string>
#include <vector>

#include "frontend_tour.h"
#include "interface/inputmap.h"
#include "platform/msgbox.h"
#include "shell/shelldriver.h"
#include "support/app_fixture.h"
#include "support/profile_files.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GV_ASAN_HEAP 1
#endif
#endif
#ifdef GV_ASAN_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr int kCampaign1X = 120, kCampaign1Y = 150;
constexpr int kLoadSavedGameX = 540, kLoadSavedGameY = 340;
constexpr int kSlot1X = 138, kSlot1Y = 93;

// Bytes the program holds on the heap now.
size_t LiveHeapBytes() {
#ifdef GV_ASAN_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

struct Held {
    size_t heap = 0;
    InputMapCounts input{};
    int inputBoxes = 0;  // boxes about the input map raised so far
};

int InputMapBoxes() {
    int boxes = 0;
    for (const MessageBoxRecord& box : Plat_MessageBoxLog()) boxes += box.text.find("input.map") != std::string::npos;
    return boxes;
}

// What a running mission holds: the boxes are counted and their log let go first, so that the
// text of a warning shown before is not counted as held.
Held Measure() {
    Held held;
    held.inputBoxes = InputMapBoxes();
    Plat_ClearMessageBoxLog();
    held.input = InputMap_Counts();
    held.heap = LiveHeapBytes();
    return held;
}

class FailedLoadTest : public AppFixture {};

TEST_F(FailedLoadTest, AGoodLoadAfterThreeFailedOnesHoldsWhatItHoldsAlone) {
    static std::string saveFile, goodBytes;
    static Held alone, afterFailures;
    static int failedLoads;
    saveFile = profileDir + "/save/game1.sav";
    goodBytes.clear();
    alone = afterFailures = Held{};
    failedLoads = 0;

    // A step that measures the mission once it has run a few frames.
    auto measureInMission = [](Held* into) {
        return [into](const GameRunFrame& frame, int waited) {
            if (!InMission(5)(frame, waited)) return false;
            *into = Measure();
            return true;
        };
    };
    // The slot list, reached from the main menu, with slot 1 made what the next load should find.
    auto loadSlot = [](const std::string& name, bool damaged) {
        std::vector<TourStep> steps = {
            {name + ": single player", OnScreen(kScreenMain, 4), ClickOn("SINGLE PLAYER")},
            {name + ": load saved game", OnScreen(kScreenSinglePlayer),
             Send(Click(kLoadSavedGameX, kLoadSavedGameY))},
            {name + ": slot 1",
             [damaged](const GameRunFrame& frame, int waited) {
                 if (!OnTemplate(kTemplateSaveLoad)(frame, waited)) return false;
                 // Cut in its object section: the load reads the header and the map and fails.
                 File_WriteAll(saveFile, damaged ? goodBytes.substr(0, goodBytes.size() / 2) : goodBytes);
                 failedLoads += damaged;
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
        {"to main menu", OnScreen(kScreenCampaign1), ClickOn("To Main Menu")},
    };
    auto add = [&steps](const std::vector<TourStep>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
    // The good load alone, after a mission ended the usual way.
    add(loadSlot("good alone", false));
    add({{"measured alone", measureInMission(&alone), nullptr},
         {"escape again", InMission(1), Send(Press("Esc"))},
         {"abort again", OnScreen(kScreenEscape), ClickOn("ABORT MISSION")},
         {"to main menu again", OnScreen(kScreenCampaign1), ClickOn("To Main Menu")}});
    // Three failed loads in a row, each back to the main menu, then the same good load.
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
    GameRun_DrawNothing();
    const TourResult tour = Tour_Play(options, steps);
    ASSERT_EQ(tour.missed, "");
    EXPECT_EQ(tour.run.exitCode, 0);
    ASSERT_FALSE(goodBytes.empty());
    EXPECT_EQ(failedLoads, 3);

    EXPECT_EQ(afterFailures.inputBoxes, 0) << "a failed load left input-map controls behind";
    EXPECT_EQ(afterFailures.input.discreteControls, alone.input.discreteControls);
    EXPECT_EQ(afterFailures.input.analogControls, alone.input.analogControls);
    EXPECT_EQ(afterFailures.input.analogSinks, alone.input.analogSinks);
    EXPECT_EQ(afterFailures.input.devices, alone.input.devices);
    EXPECT_GT(alone.input.discreteControls, 0);
    std::cout << "heap in the mission: " << alone.heap << " bytes alone, " << afterFailures.heap
              << " after three failed loads\n";
    EXPECT_EQ(afterFailures.heap, alone.heap) << "three failed loads left memory behind";
}

}  // namespace
