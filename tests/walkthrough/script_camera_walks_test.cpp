// The content's walkthroughs of the script camera's maps, played through the runner: the
// instructional fly-over hands the camera back once before the loss, and the benchmark ends the
// program with its report in the profile's "addon" folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/exit.h"
#include "platform/paths.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "automation/walkthrough.h"

namespace {

WalkResult PlayContentWalk(const std::string& map, const std::string& file) {
    std::ifstream in(std::string(GV_CONTENT_DIR "/walkthroughs/") + file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    WalkOptions options;
    options.map = map;
    options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    options.install = Startup_InstallAll;
    return Walk_Run(options);
}

std::string Joined(const WalkResult& r) {
    std::string log;
    for (const std::string& line : r.log) log += line + "\n";
    return log;
}

int CountContaining(const WalkResult& r, const std::string& text) {
    return int(std::count_if(r.log.begin(), r.log.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// The frame and game time of the walk's first line holding text ("F T"), or empty.
std::string WhenLogged(const WalkResult& r, const std::string& text) {
    for (const std::string& line : r.log)
        if (const size_t at = line.find(text); at != std::string::npos) return line.substr(0, at);
    return std::string();
}

class Inst01Walk : public AppFixture {};
class Misn02bWalk : public AppFixture {};

// The opening scene of the first campaign map ends with its voice: without a sound device the
// voice still lasts as long as its file, so the scene ends at the same frame as when it is heard.
TEST_F(Misn02bWalk, TheOpeningSceneKeepsItsTimeWithoutASoundDevice) {
    auto play = [](const std::string& switches) {
        WalkOptions options;
        options.map = "misn02b.qmn";
        options.walk = "until camera on max 1\nuntil camera off max 60\n";
        options.limit = 0.0;
        options.switches = switches;
        options.install = Startup_InstallAll;
        return Walk_Run(options);
    };
    const WalkResult heard = play("");
    const std::string off = WhenLogged(heard, " camera off");
    ASSERT_FALSE(off.empty()) << Joined(heard);
    const WalkResult silent = play("-nods");
    EXPECT_EQ(WhenLogged(silent, " camera off"), off) << Joined(silent);
    EXPECT_EQ(WhenLogged(silent, " camera on"), WhenLogged(heard, " camera on"));
    // The scene lasts its voice's 12 s, not a moment.
    const double seconds = std::stod(off.substr(off.find(' ') + 1));
    EXPECT_GT(seconds, 11.0) << off;
}

// The first objective names a scavenger the player must make: with the command menu's keys alone
// the recycler goes to its geyser (GO TO GEYSER), deploys, and its page builds the scavenger.
TEST_F(Misn02bWalk, TheRecyclerDeploysOnItsGeyserAndBuildsTheScavengerByTheMenuKeys) {
    WalkOptions options;
    options.map = "misn02b.qmn";
    options.walk =
        "until camera on max 1\nuntil camera off max 60\n"
        "key Five\nwait 0.5\nkey Four\n"  // the recycler's page, GO TO GEYSER
        "until near avrecy-1_recycler eggeizr1_base_geyser 30 max 60\nwait 15\n"  // there, and deployed
        "key Five\nwait 0.5\nkey Two\nwait 0.5\n"  // its build list: the scavenger
        "until alive new:avscav max 60\n";
    options.limit = 0.0;
    options.install = Startup_InstallAll;
    const WalkResult r = Walk_Run(options);
    EXPECT_EQ(r.status, WalkStatus::Ran) << r.error << "\n" << Joined(r);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back().rfind("running ", 0), 0u) << Joined(r);
}
class FlythroughWalk : public AppFixture {};

TEST_F(Inst01Walk, TheFlyOverTakesTheCameraOnceAndGivesItBackBeforeTheLoss) {
    const WalkResult r = PlayContentWalk("inst01.qmn", "inst01-lose.walk");
    ASSERT_FALSE(r.log.empty()) << r.error;
    EXPECT_EQ(r.log.front(), "mission Inst01Mission");
    EXPECT_EQ(CountContaining(r, " camera on"), 1) << Joined(r);
    EXPECT_EQ(CountContaining(r, " camera off"), 1) << Joined(r);
    EXPECT_EQ(r.log.back().rfind("lost nofile ", 0), 0u) << Joined(r);
}

// The benchmark ends the program itself: it plays in a child process whose exit is its own.
TEST_F(FlythroughWalk, FiveRunsEndTheProgramWith666AndTheReport) {
    const std::string logPath = profileDir + "/walk.log";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Straight out, as the program would go: nothing of the game is torn down first.
        Plat_SetExitHook([](int code) {
            std::fflush(nullptr);
            _exit(code & 0xff);
        });
        FILE* log = std::fopen(logPath.c_str(), "w");
        if (!log) _exit(1);
        std::ifstream in(std::string(GV_CONTENT_DIR "/walkthroughs/demo01-run.walk"), std::ios::binary);
        WalkOptions options;
        options.map = "demo01.qmn";
        options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        options.install = Startup_InstallAll;
        options.out = log;
        Walk_Run(options);
        std::fflush(nullptr);
        _exit(2);  // the walk came back: the program did not end
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 666 % 256) << "the shell sees 154";

    std::ifstream logFile(logPath, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(logFile, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "mission DemoMission");
    EXPECT_EQ(lines.back().rfind("exit 666 ", 0), 0u) << lines.back();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(" build avdemo 1") != std::string::npos; }),
              5);
    const unsigned long frames = std::stoul(lines.back().substr(lines.back().rfind(' ') + 1));
    EXPECT_LE(frames, 2760u);

    std::ifstream in(Plat_ProfilePath("addon/qmbench.des"), std::ios::binary);
    ASSERT_TRUE(in);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(report.rfind("Gravenholt Benchmark Test \n\nTotal time : ", 0), 0u) << report;
    const double total = std::stod(report.substr(report.find("Total time : ") + 13));
    // Five runs of at most 55 s each (a run ends early when its demo craft falls).
    EXPECT_GT(total, 5.0);
    EXPECT_LE(total, 280.0);
    EXPECT_NE(report.find("\nAverage frame rate : 10.000000 \n\n"), std::string::npos) << report;
}

}  // namespace
