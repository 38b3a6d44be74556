// A view without the HUD (the free eye, as a death gives it, or the view without HUD) lasts only
// while it is chosen: the next mission of the same program run starts with its HUD when it was
// restarted from the escape menu. A game saved in such a view loads in it (a saved game keeps the
// view), and the mission restarted from there starts with its HUD again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/savegame.h"
#include "interface/hudelement.h"
#include "platform/filedialog.h"
#include "support/app_fixture.h"
#include "support/game_run.h"

namespace {

class HudAfterViewsTest : public AppFixture {};

// One mission of the run: the view key pressed in it, and how it is left.
enum class Leave { Restart, SaveAndLoad, Stay };
struct Leg {
    const char* viewKey;
    Leave leave;
};

TEST_F(HudAfterViewsTest, EachMissionOfTheRunStartsWithItsHudWhateverViewTheLastOneEndedIn) {
    const Leg legs[] = {
        {"F9", Leave::Restart},      // the free eye, then RESTART MISSION
        {"F3", Leave::Restart},      // the view without HUD, then RESTART MISSION
        {"F9", Leave::SaveAndLoad},  // the free eye, then a game saved in it loaded
        {"F3", Leave::Restart},      // the loaded game, in the free eye it was saved in
        {"F9", Leave::Stay},         // its mission restarted
    };
    constexpr size_t kLoaded = 3;  // the loaded game's leg
    constexpr int kLook = 5;     // the mission frame the HUD is looked at, and the view key pressed
    constexpr int kViewed = 12;  // the frame the view without HUD is looked at, and the mission left
    const std::string restart = "1 keydown Esc\n2 keyup Esc\n10 mouseto 320 279\n11 mousedown left\n12 mouseup left\n";
    const std::string save = profileDir + "/save/freeeye.sav";

    struct Seen {
        bool hudAtStart = false, hudInView = true;
    };
    std::vector<Seen> seen;  // per mission loaded
    int missionFrame = 0;
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 270;
    options.forgetFrames = true;
    options.keepLastFrame = false;
    options.afterLoad = [&](const char*) {
        seen.emplace_back();
        missionFrame = 0;
    };
    options.everyFrame = [&](const GameRunFrame& f) {
        if (f.shell || !f.hasUser || seen.empty() || seen.size() > std::size(legs)) return;
        const Leg& leg = legs[seen.size() - 1];
        ++missionFrame;
        if (missionFrame == kLook) {
            seen.back().hudAtStart = Hud_IsOn();
            if (leg.leave != Leave::Stay) {
                ASSERT_TRUE(GameRun_Queue(std::string("1 keydown ") + leg.viewKey + "\n2 keyup " + leg.viewKey + "\n"));
            }
        }
        if (missionFrame != kViewed || leg.leave == Leave::Stay) return;
        seen.back().hudInView = Hud_IsOn();
        if (leg.leave == Leave::Restart) {
            ASSERT_TRUE(GameRun_Queue(restart));
        } else {
            Plat_SetFileDialogAnswer(save);
            SaveGame_SaveDialog(0);
            Plat_SetFileDialogAnswer(save);
            SaveGame_LoadDialog();
        }
    };
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.scriptError, "");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(seen.size(), std::size(legs)) << "every mission of the run was loaded";
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("mission " + std::to_string(i + 1) + " of the run");
        if (i == kLoaded) {
            EXPECT_FALSE(seen[i].hudAtStart) << "the game saved in the free eye loaded in another view";
        } else {
            EXPECT_TRUE(seen[i].hudAtStart) << "the mission started without its HUD";
        }
        if (legs[i].leave != Leave::Stay) {
            EXPECT_FALSE(seen[i].hudInView) << legs[i].viewKey << " hid the HUD";
        }
    }
}

}  // namespace
