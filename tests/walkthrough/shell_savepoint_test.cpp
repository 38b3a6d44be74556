// An attached walk's savepoint taken through the escape menu: a save that cannot be written leaves
// the walk stuck on its savepoint instead of playing on as if it had been saved. (The rounds that
// get through are the campaign tests' own, tests/startup/campaign_midmission_save_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "automation/headlessplay.h"
#include "automation/walkthrough.h"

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
        EXPECT_FALSE(Walk_SaveThroughShell(11)) << "there are ten slots";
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

TEST_F(ShellSavepoints, ASaveThatCannotBeWrittenLeavesTheWalkStuckOnItsSavepoint) {
    EXPECT_FALSE(Walk_SaveThroughShell(10)) << "no walk attached";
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
