// The network walkthrough runner: a walk file split into each process's walk, and real game
// processes on loopback playing one; a process that never reaches its condition is named stuck.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "netwalk_tool.h"
#include "support/net_fixture.h"
#include "support/sample_world.h"

namespace {

// The walk's line for the line number (1-based), "" past the end.
std::string LineOf(const std::string& walk, int number) {
    size_t at = 0;
    for (int i = 1; i < number; ++i) {
        at = walk.find('\n', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    const size_t end = walk.find('\n', at);
    return walk.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(NetWalkSplit, EachProcessGetsItsOwnAndTheSharedStepsOnTheFilesLines) {
    const std::string text =
        "# two players\n"
        "players 2\n"
        "@all\n"
        "until net state 6 max 30\n"
        "@1\n"
        "until net players 2 max 30\n"
        "kill user by p0\n"
        "@0\n"
        "until chat p1 has left max 20\n";
    std::vector<std::string> walks;
    std::string error;
    ASSERT_TRUE(content::NetWalk_Split(text, &walks, &error)) << error;
    ASSERT_EQ(walks.size(), 2u);
    EXPECT_EQ(LineOf(walks[0], 4), "until net state 6 max 30");
    EXPECT_EQ(LineOf(walks[1], 4), "until net state 6 max 30");
    EXPECT_EQ(LineOf(walks[0], 6), "");
    EXPECT_EQ(LineOf(walks[1], 7), "kill user by p0");
    EXPECT_EQ(LineOf(walks[0], 9), "until chat p1 has left max 20");
    EXPECT_EQ(LineOf(walks[1], 9), "");
    EXPECT_EQ(LineOf(walks[0], 5), "");  // the group lines are no steps
}

TEST(NetWalkSplit, AnUnusableFileIsRefusedWithItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 1: the first line is \"players N\""},
        {"wait 1\n", "line 1: the first line is \"players N\", N from 1 to 8"},
        {"players 9\n", "line 1: the first line is \"players N\", N from 1 to 8"},
        {"players 2\nwait 1\n", "line 2: a step before the first \"@K\" or \"@all\""},
        {"players 2\n@2\nwait 1\n", "line 2: no process 2 among 2"},
        {"players 2\n@0 wait 1\n", "line 2: a group line is \"@K\" or \"@all\" alone"},
        {"players 2\n@1\nuntil net state x\n", "process 1: line 3: not a count: x"},
        {"players 2\n@all\nuntil net lobby 2\n", "process 0: line 3: expected \"until net state N [max S]\", "
                                                 "\"until net players N [max S]\" or \"until net over [max S]\""},
        {"players 1\n@0\nkill user by\n", "process 0: line 3: expected \"kill A\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> walks;
        std::string error;
        EXPECT_FALSE(content::NetWalk_Split(c.text, &walks, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A game that cannot run, or a map that does not load, fails the walk with the reason.
TEST(NetWalkStart, AGameThatCannotRunOrAMapThatDoesNotLoadFailsTheWalk) {
    const std::string data = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(data.empty());
    const struct {
        const char* program;
        const char* map;
        const char* error;
    } cases[] = {
        {"/nonexistent/gravenholt", "multDM01.qmn", "process 0"},
        {GRAVENHOLT_EXE, "nosuchmap.qmn", "cannot start: the map nosuchmap.qmn does not load"},
    };
    for (const auto& c : cases) {
        content::NetWalkOptions options;
        options.program = c.program;
        options.dataRoot = data;
        options.map = c.map;
        options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + 12);
        options.walk = "players 2\n@all\nuntil net state 6 max 10\n";
        options.boundSeconds = 60;
        const content::NetWalkResult result = content::NetWalk_Run(options);
        EXPECT_EQ(result.exitCode, 1) << c.program << " " << c.map;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

// Two game processes on the network map: the host waits for the joiner and ends "running"; the
// joiner waits for five players, who never come.
TEST(NetWalkProcesses, AProcessThatNeverReachesItsConditionEndsStuckNamedWithANonZeroExit) {
    content::NetWalkOptions options;
    options.program = GRAVENHOLT_EXE;
    options.dataRoot = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(options.dataRoot.empty());
    options.map = "multDM01.qmn";
    options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + 8);
    options.walk =
        "players 2\n"
        "@0\n"
        "until net players 2 max 60\n"
        "@1\n"
        "until net state 6 max 60\n"
        "until net players 5 max 2\n";
    options.boundSeconds = 240;
    const content::NetWalkResult result = content::NetWalk_Run(options);
    std::string all;
    for (const std::string& line : result.lines) all += line + "\n";
    EXPECT_EQ(result.exitCode, 1) << all;
    ASSERT_EQ(result.results.size(), 2u) << all;
    EXPECT_EQ(result.results[0].rfind("running ", 0), 0u) << all;
    EXPECT_EQ(result.results[1].rfind("stuck 6 ", 0), 0u) << all;
    EXPECT_NE(result.error.find("process 1 stuck"), std::string::npos) << all;
    // Each process's lines carry its number, the session's progress among them.
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), "[1] " + result.results[1]), result.lines.end());
    EXPECT_TRUE(std::any_of(result.lines.begin(), result.lines.end(), [](const std::string& l) {
        const std::string tail = " net players 2";
        return l.rfind("[0] ", 0) == 0 && l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    })) << all;
}

}  // namespace

namespace {

// The kept walk of the first respawn map, as a maintainer plays it: the joiner loses its tank
// and its pilot and is back in a new tank.
TEST(NetWalkMult01, TheKeptWalkEndsWithTheJoinerBackInATank) {
    content::NetWalkOptions options;
    options.program = GRAVENHOLT_EXE;
    options.dataRoot = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(options.dataRoot.empty());
    options.map = "mult01.qmn";
    options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + 4);
    std::ifstream in(GV_CONTENT_DIR "/walkthroughs/mult01-net.walk", std::ios::binary);
    ASSERT_TRUE(in);
    options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    options.boundSeconds = 240;
    const content::NetWalkResult result = content::NetWalk_Run(options);
    std::string all;
    for (const std::string& line : result.lines) all += line + "\n";
    EXPECT_EQ(result.exitCode, 0) << all;
    ASSERT_EQ(result.results.size(), 2u) << all;
    EXPECT_EQ(result.results[0].rfind("running ", 0), 0u) << all;
    EXPECT_EQ(result.results[1].rfind("running ", 0), 0u) << all;
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), "[0] mission Mult01Mission"), result.lines.end()) << all;
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), "[1] mission Mult01Mission"), result.lines.end()) << all;
    // The host builds the power-ups; the joiner builds none (its walk saw the host's).
    auto builds = [&](const char* process, const char* cls) {
        return std::count_if(result.lines.begin(), result.lines.end(), [&](const std::string& l) {
            return l.rfind(process, 0) == 0 && l.find(std::string(" build ") + cls + " ") != std::string::npos;
        });
    };
    EXPECT_EQ(builds("[0] ", "aprepa"), 15) << all;
    EXPECT_EQ(builds("[0] ", "apammo"), 15) << all;
    EXPECT_EQ(builds("[1] ", "aprepa") + builds("[1] ", "apammo"), 0) << all;
}

}  // namespace

namespace {

// The kept walk of the first flag map, as a maintainer plays it: the host's player destroys team
// 2's flags, every machine hears the round won by team 1, both tanks are back at their starts and
// the host rebuilds the flags.
TEST(NetWalkMultG01, TheKeptWalkEndsAfterARoundWonByFlagsWithBothTanksBackAtTheirStarts) {
    content::NetWalkOptions options;
    options.program = GRAVENHOLT_EXE;
    options.dataRoot = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(options.dataRoot.empty());
    options.map = "multG01.qmn";
    options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + 10);
    std::ifstream in(GV_CONTENT_DIR "/walkthroughs/multG01-net.walk", std::ios::binary);
    ASSERT_TRUE(in);
    options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    options.boundSeconds = 240;
    const content::NetWalkResult result = content::NetWalk_Run(options);
    std::string all;
    for (const std::string& line : result.lines) all += line + "\n";
    EXPECT_EQ(result.exitCode, 0) << all;
    ASSERT_EQ(result.results.size(), 2u) << all;
    EXPECT_EQ(result.results[0].rfind("running ", 0), 0u) << all;
    EXPECT_EQ(result.results[1].rfind("running ", 0), 0u) << all;
    auto count = [&](const char* process, const std::string& tail) {
        return std::count_if(result.lines.begin(), result.lines.end(), [&](const std::string& l) {
            return l.rfind(process, 0) == 0 && l.size() > tail.size() &&
                   l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        });
    };
    for (const char* process : {"[0] ", "[1] "}) {
        SCOPED_TRACE(process);
        EXPECT_EQ(count(process, "mission MultGMission"), 1) << all;
        // The round is won once, by team 1, and announced on both machines.
        EXPECT_EQ(count(process, " Team 2 has lost its flags, Score 1 for team 1"), 1) << all;
        EXPECT_EQ(count(process, " Team 2 has lost flag 1"), 1) << all;
        EXPECT_EQ(count(process, " Team 2 has lost flag 2"), 1) << all;
        EXPECT_EQ(count(process, " Team 1 has lost flag 1") + count(process, " Time Has Run Out"), 0) << all;
        // The round's timer at the start and again after the round.
        EXPECT_EQ(count(process, " timer start 540"), 2) << all;
    }
    // The host places the flags, and builds team 2's again after the round; the joiner builds none.
    EXPECT_EQ(count("[0] ", " build abstor 1"), 2) << all;
    EXPECT_EQ(count("[0] ", " build abstor 2"), 4) << all;
    EXPECT_EQ(count("[1] ", " build abstor 1") + count("[1] ", " build abstor 2"), 0) << all;
}

}  // namespace

namespace {

// The kept walk of the lives map: each player has its tank and recycler; the joiner loses its
// tank and comes back as a pilot dropped near its spawn point, on its machine alone.
TEST(NetWalkMultST, TheKeptWalkEndsWithTheJoinerDroppedAsAPilot) {
    content::NetWalkOptions options;
    options.program = GRAVENHOLT_EXE;
    options.dataRoot = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(options.dataRoot.empty());
    options.map = "multST.qmn";
    options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + 14);
    std::ifstream in(GV_CONTENT_DIR "/walkthroughs/multST-net.walk", std::ios::binary);
    ASSERT_TRUE(in);
    options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    options.boundSeconds = 240;
    const content::NetWalkResult result = content::NetWalk_Run(options);
    std::string all;
    for (const std::string& line : result.lines) all += line + "\n";
    EXPECT_EQ(result.exitCode, 0) << all;
    ASSERT_EQ(result.results.size(), 2u) << all;
    EXPECT_EQ(result.results[0].rfind("running ", 0), 0u) << all;
    EXPECT_EQ(result.results[1].rfind("running ", 0), 0u) << all;
    auto builds = [&](const char* process, const char* cls) {
        return std::count_if(result.lines.begin(), result.lines.end(), [&](const std::string& l) {
            return l.rfind(process, 0) == 0 && l.find(std::string(" build ") + cls + " ") != std::string::npos;
        });
    };
    for (const char* process : {"[0] ", "[1] "}) {
        SCOPED_TRACE(process);
        EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), std::string(process) + "mission MultSTMission"),
                  result.lines.end())
            << all;
        EXPECT_EQ(builds(process, "avtank"), 1) << all;
        EXPECT_EQ(builds(process, "avrecy"), 1) << all;
    }
    // Only the joiner lost a life: only its script dropped a pilot.
    EXPECT_EQ(builds("[0] ", "aspilo"), 0) << all;
    EXPECT_EQ(builds("[1] ", "aspilo"), 1) << all;
}

}  // namespace

namespace {

// The kept walk of the first deathmatch map, three players: the host's kill limit of 3 is reached
// by its player's third kill, and the game is over on all three processes.
TEST(NetWalkMultDM01, TheKeptWalkEndsWithTheKillLimitReachedOnAllThreeProcesses) {
    content::NetWalkOptions options;
    options.program = GRAVENHOLT_EXE;
    options.dataRoot = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(options.dataRoot.empty());
    options.map = "multDM01.qmn";
    options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + 16);
    std::ifstream in(GV_CONTENT_DIR "/walkthroughs/multDM01-net.walk", std::ios::binary);
    ASSERT_TRUE(in);
    options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    options.boundSeconds = 240;
    const content::NetWalkResult result = content::NetWalk_Run(options);
    std::string all;
    for (const std::string& line : result.lines) all += line + "\n";
    EXPECT_EQ(result.exitCode, 0) << all;
    ASSERT_EQ(result.results.size(), 3u) << all;
    auto has = [&](const std::string& process, const std::string& tail) {
        return std::any_of(result.lines.begin(), result.lines.end(), [&](const std::string& l) {
            return l.rfind(process, 0) == 0 && l.size() >= tail.size() &&
                   l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        });
    };
    for (const char* process : {"[0] ", "[1] ", "[2] "}) {
        EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), std::string(process) + "mission MultDMMission"), 1)
            << all;
        EXPECT_TRUE(has(process, " net over")) << process << "\n" << all;
    }
    for (const std::string& r : result.results) EXPECT_EQ(r.rfind("running ", 0), 0u) << all;
    // The host keeps the four power-ups of the map's paths ("Path_3" and "edge_path" are none);
    // the joiners build none.
    auto builds = [&](const char* process, const char* cls) {
        return std::count_if(result.lines.begin(), result.lines.end(), [&](const std::string& l) {
            return l.rfind(process, 0) == 0 && l.find(std::string(" build ") + cls + " ") != std::string::npos;
        });
    };
    EXPECT_EQ(builds("[0] ", "apammo"), 2) << all;
    EXPECT_EQ(builds("[0] ", "aprepa"), 2) << all;
    EXPECT_EQ(builds("[1] ", "apammo") + builds("[1] ", "aprepa") + builds("[2] ", "apammo") + builds("[2] ", "aprepa"), 0)
        << all;
}

}  // namespace
