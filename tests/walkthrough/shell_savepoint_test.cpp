// An attached walk's savepoints taken through the escape menu and the load screen: a slot that
// already holds the walk's save is overwritten (the screen asks first), the walk plays on after
// each load to the mission's end, and a save that cannot be written leaves the walk stuck on its
// savepoint instead of playing on as if it had been saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/savegame.h"
#include "platform/paths.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "tools/headlessplay.h"
#include "tools/walkthrough.h"

namespace {

class ShellSavepoints : public AppFixture {};

struct Attached {
    std::vector<std::string> log;
    std::string error;
    int exitCode = -1;
};

// frames limits the run where a walk holds the game in a screen.
Attached PlayAttached(const std::string& walk, long frames) {
    Attached a;
    HeadlessPlay play;
    play.commandLine = "-nointro misn01.qmn";
    play.frames = frames;
    play.install = Startup_InstallAll;
    play.drawNothing = true;
    std::string error;
    play.prepare = [&] {
        ASSERT_TRUE(Walk_Attach(walk, nullptr, &error)) << error;
        ASSERT_TRUE(Walk_SaveThroughShell(10));
    };
    play.finish = [&] {
        if (const WalkResult* r = Walk_Attached()) {
            a.log = r->log;
            a.error = r->error;
        }
        Walk_Detach();
    };
    a.exitCode = HeadlessPlay_Run(play).exitCode;
    return a;
}

std::string Joined(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& line : log) text += line + "\n";
    return text;
}

TEST_F(ShellSavepoints, TwoSavepointsIntoOneSlotOverwriteItAndTheWalkPlaysOnToTheEnd) {
    EXPECT_FALSE(Walk_SaveThroughShell(10)) << "no walk attached";
    const Attached a =
        PlayAttached("step 200\nwait 1\nsavepoint\nwait 1\nsavepoint\nwait 1\nkill user\nuntil ended max 20\n", 900);
    EXPECT_EQ(a.exitCode, 0);
    ASSERT_GE(a.log.size(), 2u);
    float t = 0.0f;
    char name[32] = {};
    // The user's death after both loads loses the mission.
    ASSERT_EQ(std::sscanf(a.log.back().c_str(), "lost %31s %f", name, &t), 2) << Joined(a.log) << a.error;
    EXPECT_GT(t, 3.0f) << "the loads kept the game time";
    // The second save answered the question whether to overwrite the first.
    char description[kSaveDescriptionSize];
    ASSERT_TRUE(SaveSlot_ReadDescription(10, description));
    EXPECT_STREQ(description, "walkb");
}

TEST_F(ShellSavepoints, ASaveThatCannotBeWrittenLeavesTheWalkStuckOnItsSavepoint) {
    // A file where the save folder belongs: no slot can be written.
    {
        std::ofstream blocker(Plat_ProfilePath("save"));
        blocker << "not a folder";
    }
    const Attached a = PlayAttached("wait 1\nsavepoint\nwait 1\n", 400);
    ASSERT_FALSE(a.log.empty());
    EXPECT_EQ(a.log.back().rfind("stuck 2 ", 0), 0u) << Joined(a.log);
    EXPECT_NE(a.error.find("could not be saved"), std::string::npos) << a.error;
}

}  // namespace
