// The network walkthrough runner: a walk file split into each process's walk, and real game
// processes on loopback playing one; a process that never reaches its condition is named stuck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lobby/lobbycommands.h"
#include "lobby/lobbylists.h"
#include "netwalk_tool.h"
#include "support/net_fixture.h"
#include "support/sample_world.h"
#include "automation/lobbywalk.h"
#include "automation/walkthrough.h"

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

// A walk the runner played; its lines counted by process ("[K] ") and by what they end with or
// hold.
struct WalkRun {
    content::NetWalkResult result;
    std::string all;  // every line, for the failure's message

    long Ending(const std::string& process, const std::string& tail) const {
        return std::count_if(result.lines.begin(), result.lines.end(), [&](const std::string& l) {
            return l.rfind(process, 0) == 0 && l.size() > tail.size() &&
                   l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        });
    }
    long Builds(const std::string& process, const std::string& cls) const {
        return std::count_if(result.lines.begin(), result.lines.end(), [&](const std::string& l) {
            return l.rfind(process, 0) == 0 && l.find(" build " + cls + " ") != std::string::npos;
        });
    }
};

WalkRun RunWalk(const content::NetWalkOptions& options) {
    WalkRun run;
    run.result = content::NetWalk_Run(options);
    for (const std::string& line : run.result.lines) run.all += line + "\n";
    return run;
}

// The runner's options for a walk of the program on the deathmatch map, bound to a minute; by
// default two processes that wait for play.
content::NetWalkOptions WalkOptions(const std::string& program, const std::string& data, int portOffset,
                                    const std::string& walk = "players 2\n@all\nuntil net state 6 max 10\n") {
    content::NetWalkOptions options;
    options.program = program;
    options.dataRoot = data;
    options.map = "multDM01.qmn";
    options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + portOffset);
    options.walk = walk;
    options.boundSeconds = 60;
    return options;
}

// A folder of stand-ins for the game: shell scripts that print what the runner reads, as the game
// does. The folder goes with the object.
class StandIns {
public:
    explicit StandIns(const std::string& prefix)
        : dir_((std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string()) {
        made_ = mkdtemp(dir_.data()) != nullptr;
    }
    ~StandIns() {
        std::error_code ec;
        if (made_) std::filesystem::remove_all(dir_, ec);
    }
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    bool Made() const { return made_; }
    const std::string& Dir() const { return dir_; }
    // Writes the script body under name, runnable; its path.
    std::string Write(const std::string& name, const std::string& body) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

private:
    std::string dir_;
    bool made_ = false;
};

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

    // A latecomer's chat text is the rest of its line, blanks inside kept; the line is no step.
    content::NetWalkHeader header;
    ASSERT_TRUE(content::NetWalk_Split("players 3\nlatecomer   in the tank  \n@2\nwait 1\n", &walks, &error, &header))
        << error;
    EXPECT_EQ(header.latecomer, "in the tank");
    EXPECT_EQ(LineOf(walks[2], 2), "");
    EXPECT_EQ(LineOf(walks[2], 4), "wait 1");
}

TEST(NetWalkSplit, AnUnusableFileIsRefusedWithItsLine) {
    const char* const kLatecomerLine =
        "line 2: \"latecomer TEXT\" is a line of its own, once, without the screens or a newcomer, after at least "
        "two others";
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
                                                 "\"until net players N [max S]\", \"until net over [max S]\", "
                                                 "\"until net synced [max S]\", \"until net checkpoint [max S]\" or "
                                                 "\"until net gone NAME [max S]\""},
        {"players 1\n@0\nkill user by\n", "process 0: line 3: expected \"kill A\""},
        {"players 3\naddresses\naddresses\n", "line 3: \"addresses\" is a line of its own, once"},
        {"players 3\nnewcomer now\n", "line 2: \"newcomer\" is a line of its own, once"},
        {"players 2\nnewcomer\n", "line 2: a newcomer joins without the screens, after at least two others"},
        {"players 3\nlobby lan\nnewcomer\n", "line 3: a newcomer joins without the screens, after at least two others"},
        {"players 3\nnewcomer\nlobby lan\n@all\nwait 1\n", "a newcomer joins without the screens"},
        {"players 2\nlatecomer in\n", kLatecomerLine},
        {"players 3\nlatecomer\n", kLatecomerLine},
        {"players 3\nlatecomer in\nlatecomer in\n", "line 3: \"latecomer TEXT\" is a line of its own, once, without "
                                                   "the screens or a newcomer, after at least two others"},
        {"players 3\nnewcomer\nlatecomer in\n", "line 3: \"latecomer TEXT\" is a line of its own, once, without "
                                                  "the screens or a newcomer, after at least two others"},
        {"players 3\nlatecomer in\nnewcomer\n", "line 3: a newcomer joins without the screens, after at least two others"},
        {"players 3\nlatecomer in\nlobby lan\n@all\nwait 1\n", "a latecomer joins without the screens"},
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
        content::NetWalkOptions options = WalkOptions(c.program, data, 12);
        options.map = c.map;
        const content::NetWalkResult result = content::NetWalk_Run(options);
        EXPECT_EQ(result.exitCode, 1) << c.program << " " << c.map;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

// A joiner that ends with 101 (it found no game) while the host is not yet in play fails the run:
// it is not started again. The "game" is a stand-in script that speaks the walk's lines: a
// joiner's first start ends with 101, a second would be marked and play; the host reports play a
// second after the joiner's first look and idles until the runner ends it.
TEST(NetWalkStart, AJoinerThatFindsNoGameBeforeTheHostPlaysFailsTheRunWithoutASecondStart) {
    const std::string data = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(data.empty());
    const StandIns games("netwalk-late");
    ASSERT_TRUE(games.Made());
    const std::string looked = games.Dir() + "/looked", again = games.Dir() + "/again";
    const std::string game = games.Write(
        "game.sh",
        "case \" $* \" in\n"
        "*\" -host \"*)\n"
        "  n=0; while [ ! -e " + looked + " ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done\n"
        "  sleep 1; echo '0 0.00 net state 6'; echo 'running 0.00 0'; exec sleep 60 ;;\n"
        "esac\n"
        "if [ -e " + looked + " ]; then touch " + again + "; echo 'running 0.00 0'; exec sleep 60; fi\n"
        "touch " + looked + "; echo 'exit 101 0.00 0'; exit 101\n");
    const WalkRun run = RunWalk(WalkOptions(game, data, 12));
    const content::NetWalkResult& result = run.result;
    const std::string& all = run.all;
    EXPECT_EQ(result.exitCode, 1) << all;
    EXPECT_EQ(result.error, "process 1 found no game to join: exit 101 0.00 0") << all;
    EXPECT_TRUE(std::filesystem::exists(looked)) << all;
    EXPECT_FALSE(std::filesystem::exists(again)) << all;
    ASSERT_EQ(result.results.size(), 2u) << all;
    EXPECT_EQ(result.results[1], "exit 101 0.00 0") << all;
}

// A game built without the walk runner (the one ./run.sh builds) refuses the walk at once and
// ends: the run fails with the game's own words, whether the screens are walked or not, rather
// than waiting out its bound for a log that never comes.
TEST(NetWalkStart, AGameWithoutTheWalkRunnerFailsTheRunWithItsReason) {
    const std::string data = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(data.empty());
    const StandIns games("netwalk-bare");
    ASSERT_TRUE(games.Made());
    const std::string refusal = "gravenholt: GRAVENHOLT_WALKTHROUGH x: this build has no walk runner; build the game "
                                "with -DGV_AUTOMATION=ON (on with -DGV_TESTS=ON; see docs/architecture.md)";
    const std::string game = games.Write("game.sh", "echo '" + refusal + "' >&2; exit 1\n");
    for (const char* walk : {"players 2\n@all\nuntil net state 6 max 10\n",
                             "players 2\nlobby lan\n@all\nuntil net state 6 max 10\n"}) {
        SCOPED_TRACE(walk);
        content::NetWalkOptions options = WalkOptions(game, data, 12, walk);
        options.boundSeconds = 600;  // the answer comes long before
        const WalkRun run = RunWalk(options);
        EXPECT_EQ(run.result.exitCode, 1) << run.all;
        EXPECT_EQ(run.result.error, refusal) << run.all;
    }
}

// A joiner that never finds the game fails the walk, named, once the host is in play.
TEST(NetWalkStart, AJoinerThatNeverFindsTheGameFailsTheWalk) {
    const std::string data = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(data.empty());
    const StandIns games("netwalk-none");
    ASSERT_TRUE(games.Made());
    const std::string game = games.Write("game.sh",
                                         "case \" $* \" in\n"
                                         "*\" -host \"*) echo '0 0.00 net state 6'; echo 'running 0.00 0'; exec sleep 60 ;;\n"
                                         "esac\n"
                                         "echo 'exit 101 0.00 0'; exit 101\n");
    const WalkRun run = RunWalk(WalkOptions(game, data, 12));
    const content::NetWalkResult& result = run.result;
    const std::string& all = run.all;
    EXPECT_EQ(result.exitCode, 1) << all;
    EXPECT_EQ(result.error, "process 1 found no game to join: exit 101 0.00 0") << all;
}

// A game traced (GRAVENHOLT_TRACE) repeats its chat lines on standard error: the runner prints
// them marked apart, so a line the walk logged counts once, and a result-shaped line there is not
// the walk's result. Stand-ins write the trace's copy first, as the game does; the last error
// line, written before the result and never ended, is cut short by the runner's SIGTERM and still
// shown (written after the result, the runner could end the walk before it was written).
TEST(NetWalkStart, WhatAProcessWritesOnStandardErrorIsPrintedApartFromItsLog) {
    const std::string data = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(data.empty());
    const StandIns games("netwalk-stderr");
    ASSERT_TRUE(games.Made());
    const std::string game = games.Write("game.sh",
                                         "echo 'chat: Team 2 has lost its flags, Score 1 for team 1' >&2\n"
                                         "echo '40 1.33 chat Team 2 has lost its flags, Score 1 for team 1'\n"
                                         "echo 'stuck 3 0' >&2\n"
                                         "printf 'SUMMARY: cut short' >&2\n"
                                         "echo '41 1.36 net state 6'; echo 'running 1.40 42'\n"
                                         "exec sleep 60\n");
    const WalkRun run = RunWalk(WalkOptions(game, data, 12));
    const content::NetWalkResult& result = run.result;
    const std::string& all = run.all;
    EXPECT_EQ(result.exitCode, 0) << result.error << "\n" << all;
    ASSERT_EQ(result.results.size(), 2u) << all;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("process " + std::to_string(k));
        const std::string log = "[" + std::to_string(k) + "] ", errors = "[" + std::to_string(k) + " stderr] ";
        EXPECT_EQ(result.results[static_cast<size_t>(k)], "running 1.40 42") << all;
        EXPECT_EQ(run.Ending(log, " Team 2 has lost its flags, Score 1 for team 1"), 1) << all;
        for (const std::string& line : {errors + "chat: Team 2 has lost its flags, Score 1 for team 1",
                                        errors + "stuck 3 0", errors + "SUMMARY: cut short"})
            EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), line), 1) << line << "\n" << all;
    }
}

// Two game processes on the network map: the host waits for the joiner and ends "running"; the
// joiner waits for five players, who never come.
TEST(NetWalkProcesses, AProcessThatNeverReachesItsConditionEndsStuckNamedWithANonZeroExit) {
    const std::string data = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(data.empty());
    content::NetWalkOptions options = WalkOptions(GRAVENHOLT_EXE, data, 8,
                                                  "players 2\n"
                                                  "@0\n"
                                                  "until net players 2 max 60\n"
                                                  "@1\n"
                                                  "until net state 6 max 60\n"
                                                  "until net players 5 max 2\n");
    options.boundSeconds = 240;
    const WalkRun run = RunWalk(options);
    const content::NetWalkResult& result = run.result;
    const std::string& all = run.all;
    EXPECT_EQ(result.exitCode, 1) << all;
    ASSERT_EQ(result.results.size(), 2u) << all;
    EXPECT_EQ(result.results[0].rfind("running ", 0), 0u) << all;
    EXPECT_EQ(result.results[1].rfind("stuck 6 ", 0), 0u) << all;
    EXPECT_NE(result.error.find("process 1 stuck"), std::string::npos) << all;
    // Each process's lines carry its number, the session's progress among them.
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), "[1] " + result.results[1]), result.lines.end());
    EXPECT_GE(run.Ending("[0] ", " net players 2"), 1) << all;
}

}  // namespace

namespace {

// A kept walk played as a maintainer plays it, every process still running at its end.
WalkRun PlayKeptWalk(const char* map, const char* walkFile, int portOffset, size_t players) {
    content::NetWalkOptions options;
    options.program = GRAVENHOLT_EXE;
    options.tool = GVTOOL_EXE;
    options.dataRoot = SampleWorld_ProcessCopy("netwalk");
    EXPECT_FALSE(options.dataRoot.empty());
    options.map = map;
    options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + portOffset);
    std::ifstream in(std::string(GV_CONTENT_DIR "/walkthroughs/") + walkFile, std::ios::binary);
    EXPECT_TRUE(in) << walkFile;
    options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    options.boundSeconds = 240;
    const WalkRun walk = RunWalk(options);
    EXPECT_EQ(walk.result.exitCode, 0) << walk.all;
    EXPECT_EQ(walk.result.results.size(), players) << walk.all;
    for (const std::string& r : walk.result.results) EXPECT_EQ(r.rfind("running ", 0), 0u) << walk.all;
    return walk;
}

// The kept walk of the first respawn map: the joiner loses its tank and its pilot and is back in
// a new tank.
TEST(NetWalkMult01, TheKeptWalkEndsWithTheJoinerBackInATank) {
    const WalkRun walk = PlayKeptWalk("mult01.qmn", "mult01-net.walk", 4, 2);
    const std::string& all = walk.all;
    EXPECT_GE(walk.Ending("[0] ", "mission Mult01Mission"), 1) << all;
    EXPECT_GE(walk.Ending("[1] ", "mission Mult01Mission"), 1) << all;
    // The host builds the power-ups; the joiner builds none (its walk saw the host's).
    EXPECT_EQ(walk.Builds("[0] ", "aprepa"), 15) << all;
    EXPECT_EQ(walk.Builds("[0] ", "apammo"), 15) << all;
    EXPECT_EQ(walk.Builds("[1] ", "aprepa") + walk.Builds("[1] ", "apammo"), 0) << all;
}

// The kept walk of the first flag map: the host's player destroys team 2's flags, every machine
// hears the round won by team 1, both tanks are back at their starts and the host rebuilds the
// flags.
TEST(NetWalkMultG01, TheKeptWalkEndsAfterARoundWonByFlagsWithBothTanksBackAtTheirStarts) {
    const WalkRun walk = PlayKeptWalk("multG01.qmn", "multG01-net.walk", 10, 2);
    const std::string& all = walk.all;
    for (const char* process : {"[0] ", "[1] "}) {
        SCOPED_TRACE(process);
        EXPECT_EQ(walk.Ending(process, "mission MultGMission"), 1) << all;
        // The round is won once, by team 1, and announced on both machines.
        EXPECT_EQ(walk.Ending(process, " Team 2 has lost its flags, Score 1 for team 1"), 1) << all;
        EXPECT_EQ(walk.Ending(process, " Team 2 has lost flag 1"), 1) << all;
        EXPECT_EQ(walk.Ending(process, " Team 2 has lost flag 2"), 1) << all;
        EXPECT_EQ(walk.Ending(process, " Team 1 has lost flag 1") + walk.Ending(process, " Time Has Run Out"), 0) << all;
        // The round's timer at the start and again after the round.
        EXPECT_EQ(walk.Ending(process, " timer start 540"), 2) << all;
    }
    // The host places the flags, and builds team 2's again after the round; the joiner builds none.
    EXPECT_EQ(walk.Ending("[0] ", " build abstor 1"), 2) << all;
    EXPECT_EQ(walk.Ending("[0] ", " build abstor 2"), 4) << all;
    EXPECT_EQ(walk.Ending("[1] ", " build abstor 1") + walk.Ending("[1] ", " build abstor 2"), 0) << all;
}

// The kept walk of the lives map: each player has its tank and recycler; the joiner loses its
// tank and comes back as a pilot dropped near its spawn point, on its machine alone.
TEST(NetWalkMultST, TheKeptWalkEndsWithTheJoinerDroppedAsAPilot) {
    const WalkRun walk = PlayKeptWalk("multST.qmn", "multST-net.walk", 14, 2);
    const std::string& all = walk.all;
    for (const char* process : {"[0] ", "[1] "}) {
        SCOPED_TRACE(process);
        EXPECT_GE(walk.Ending(process, "mission MultSTMission"), 1) << all;
        EXPECT_EQ(walk.Builds(process, "avtank"), 1) << all;
        EXPECT_EQ(walk.Builds(process, "avrecy"), 1) << all;
    }
    // Only the joiner lost a life: only its script dropped a pilot.
    EXPECT_EQ(walk.Builds("[0] ", "aspilo"), 0) << all;
    EXPECT_EQ(walk.Builds("[1] ", "aspilo"), 1) << all;
}

// The kept walk of the first deathmatch map, three players: the host's kill limit of 3 is reached
// by its player's third kill, and the game is over on all three processes.
TEST(NetWalkMultDM01, TheKeptWalkEndsWithTheKillLimitReachedOnAllThreeProcesses) {
    const WalkRun walk = PlayKeptWalk("multDM01.qmn", "multDM01-net.walk", 16, 3);
    const std::string& all = walk.all;
    for (const char* process : {"[0] ", "[1] ", "[2] "}) {
        EXPECT_EQ(walk.Ending(process, "mission MultDMMission"), 1) << all;
        EXPECT_GE(walk.Ending(process, " net over"), 1) << process << "\n" << all;
    }
    // The host keeps the four power-ups of the map's paths ("Path_3" and "edge_path" are none);
    // the joiners build none.
    EXPECT_EQ(walk.Builds("[0] ", "apammo"), 2) << all;
    EXPECT_EQ(walk.Builds("[0] ", "aprepa"), 2) << all;
    for (const char* joiner : {"[1] ", "[2] "})
        EXPECT_EQ(walk.Builds(joiner, "apammo") + walk.Builds(joiner, "aprepa"), 0) << joiner << "\n" << all;
}

// The boarding walk of the first deathmatch map: the joiner boards the scout the host built and
// drives it up to the host's tank, and the host's walk runs to its end only once it sees the
// scout come there. Without the take-over the scout would stay the host's on the host's machine,
// standing where it was built.
TEST(NetWalkMultDM01, AJoinerBoardingTheHostsScoutTakesItOverOnBothMachines) {
    const WalkRun walk = PlayKeptWalk("multDM01.qmn", "multDM01-net-board.walk", 16, 2);
    EXPECT_EQ(walk.Ending("[1] ", "mission MultDMMission"), 1) << walk.all;
}

}  // namespace

namespace {

// ---- through the screens ------------------------------------------------------------------------

// The lobby header: each process's walk gets its way through the screens on the lobby line (the
// host creates, the others join, the kill limit and the Internet's server with it), and the
// header's lines are no steps of anyone's.
TEST(NetWalkLobby, TheHeaderPutsEachProcesssWayThroughTheScreensOnItsLobbyLine) {
    const std::string text =
        "players 3\n"
        "lobby internet\n"
        "limit kills 10\n"
        "@all\n"
        "until net state 6 max 30\n";
    std::vector<std::string> walks;
    std::string error;
    content::NetWalkHeader header;
    ASSERT_TRUE(content::NetWalk_Split(text, &walks, &error, &header)) << error;
    ASSERT_EQ(walks.size(), 3u);
    EXPECT_EQ(header.players, 3);
    EXPECT_EQ(header.lobby, "internet");
    EXPECT_EQ(header.lobbyLine, 2);
    EXPECT_EQ(header.killLimit, 10);
    for (const std::string& walk : walks) {
        EXPECT_EQ(LineOf(walk, 2), "");
        EXPECT_EQ(LineOf(walk, 3), "");
        EXPECT_EQ(LineOf(walk, 5), "until net state 6 max 30");
    }
    EXPECT_EQ(content::NetWalk_LobbyStep(header, 0, "netwalk7", "multDM01.qmn", 90),
              "lobby host p0 internet netwalk7 multDM01 3 server netwalk7 kills 10 max 90");
    header.lobby = "lan";
    header.killLimit = -1;
    const std::string joiner = content::NetWalk_LobbyStep(header, 2, "netwalk7", "multDM01.qmn", 120);
    EXPECT_EQ(joiner, "lobby join p2 lan netwalk7 multDM01 3 after 2 max 120");
    // The game plays what the runner writes, as the first step only.
    EXPECT_TRUE(Walk_Check("\n" + joiner + "\nuntil net state 6\n", &error)) << error;
    EXPECT_FALSE(Walk_Check("wait 1\n" + joiner + "\n", &error));
    EXPECT_EQ(error, "line 2: a lobby step comes before every other");
}

TEST(NetWalkLobby, AnUnusableHeaderOrLobbyStepIsRefusedWithItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"players 2\nlobby wan\n@all\nwait 1\n", "line 2: expected \"lobby lan\" or \"lobby internet\""},
        {"players 2\nlobby lan\nlobby lan\n", "line 3: a second lobby line"},
        {"players 2\nlimit kills 10\nlobby lan\n", "line 2: a staging room's setting comes after the lobby line"},
        {"players 2\nlobby lan\nlimit kills 15\n",
         "line 3: expected \"limit kills N\", N 0 (off) or 10 to 100 in tens as the staging room offers"},
        // After the first group a lobby line is a step of the walks, and not a whole one.
        {"players 2\n@all\nlobby lan\n",
         "process 0: line 3: expected \"lobby host|join NAME lan|internet GAME MAP PLAYERS [server NAME] [kills N] "
         "[after N] [max S]\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> walks;
        std::string error;
        EXPECT_FALSE(content::NetWalk_Split(c.text, &walks, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    const struct {
        const char* step;
        const char* error;
    } steps[] = {
        {"lobby host P0 lan g multDM01 2", "a player's name is 1 to 24 lower case letters and digits: P0"},
        {"lobby join p1 ipx g multDM01 2", "the lobby is lan or internet: ipx"},
        {"lobby join p1 internet g multDM01 2", "an internet lobby names its server: server NAME"},
        {"lobby join p1 lan g ../x 2", "not a map's name: ../x"},
        {"lobby join p1 lan g multDM01 9", "the players are 1 to 8: 9"},
        {"lobby host p0 lan g multDM01 2 kills 25", "the staging room's kill limit is 0 (off) or 10 to 100 in tens: 25"},
        // A joiner's turn lies among the players before it; the host has none.
        {"lobby join p1 lan g multDM01 3 after 3", "a joiner comes after 1 to 2 players: 3"},
        {"lobby join p1 lan g multDM01 3 after 0", "a joiner comes after 1 to 2 players: 0"},
        {"lobby host p0 lan g multDM01 3 after 1", "the host comes first: after is a joiner's"},
    };
    for (const auto& s : steps) {
        std::string error;
        EXPECT_FALSE(Walk_Check(std::string(s.step) + "\n", &error)) << s.step;
        EXPECT_EQ(error, std::string("line 1: ") + s.error) << s.step;
    }
}

// A joiner meant to come third presses JOIN GAME once the game shows the host and the joiner
// before it: in the players list (ids are handed out as players are made, which a session's
// count runs ahead of), by a pass that saw each of them (a game chosen over another keeps that
// one's rows until passes without them), and with nobody meant to come later in already.
TEST(NetWalkLobby, AJoinerPressesJoinGameOnceTheGameShowsThePlayersMeantToComeBeforeIt) {
    const struct {
        const char* name;
        int inSession;                 // the game's row
        std::vector<bool> seen;        // the players list: one per row, seen by the last pass
        bool enumerating;              // a pass under way
        LobbyJoinTurn turn;
        const char* why;
    } cases[] = {
        {"both made", 2, {true, true}, false, LobbyJoinTurn::Join, ""},
        {"the row's count not yet updated", 1, {true, true}, false, LobbyJoinTurn::Join, ""},
        {"the joiner before it is in the session, not yet made", 2, {true}, false, LobbyJoinTurn::Wait,
         "2 players in the game g before joining it (its players list shows 1)"},
        {"nobody there yet", 0, {}, false, LobbyJoinTurn::Wait,
         "2 players in the game g before joining it (its players list shows 0)"},
        {"a row left from the game listed before", 1, {true, false}, false, LobbyJoinTurn::Wait,
         "2 players in the game g before joining it (its players list shows 2, not all seen by its last pass)"},
        {"a pass under way", 2, {true, true}, true, LobbyJoinTurn::Wait,
         "2 players in the game g before joining it (its players list shows 2, not all seen by its last pass)"},
        {"one meant to come later is in", 3, {true, true, true}, false, LobbyJoinTurn::Fail,
         "3 players are in the game g before this one, which comes after 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionEntry game;
        game.desc[19] = static_cast<uint8_t>(c.inSession);
        game.desc[23] = 'g';
        LobbyPlayerList players;
        for (size_t i = 0; i < c.seen.size(); ++i) {
            PlayerEntry e;
            e.id = static_cast<uint16_t>(1 + 4 * i);
            e.name = "p" + std::to_string(i);
            e.seen = c.seen[i];
            players.entries.push_back(e);
        }
        players.enumerating = c.enumerating;
        std::string why;
        EXPECT_EQ(LobbyWalk_JoinTurn(game, players, 2, &why), c.turn);
        EXPECT_EQ(why, c.why);
    }
}

// Stand-ins for the game that write a lobby walk's lines as the real one does, and give up at a
// stage: the runner names the stage each process gave up at and hands each process no map and its
// own lobby step.
TEST(NetWalkLobbyProcesses, AGiveUpOnTheScreensNamesTheStage) {
    const std::string data = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(data.empty());
    const StandIns games("netwalk-lobby");
    ASSERT_TRUE(games.Made());
    const struct {
        const char* name;
        const char* script;
        const char* error;
        std::vector<std::string> stages;
    } cases[] = {
        // Every process gives up before its main menu shows: the host is named first.
        {"host", "echo \"step: $(sed -n 2p \"$GRAVENHOLT_WALKTHROUGH\")\"; echo \"args: $*\"\n"
                 "echo 'stuck 2 0'; exec sleep 60\n",
         "process 0 stuck at the lobby stage \"start\": stuck 2 0", {"", ""}},
        // The host creates its game; the joiner never finds it.
        {"joiner", "echo \"step: $(sed -n 2p \"$GRAVENHOLT_WALKTHROUGH\")\"; echo \"args: $*\"\n"
                   "echo 'lobby main menu'; echo 'lobby connection'\n"
                   "if grep -q '^lobby host' \"$GRAVENHOLT_WALKTHROUGH\"; then\n"
                   "  echo 'lobby room'; echo 'lobby create game'; echo 'lobby staging room'; echo 'running 0 0'\n"
                   "else\n"
                   "  echo 'lobby room'; echo 'lobby join game'; echo 'stuck 2 0'\n"
                   "fi\n"
                   "exec sleep 60\n",
         "process 1 stuck at the lobby stage \"join game\": stuck 2 0", {"staging room", "join game"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = games.Write(std::string(c.name) + ".sh", c.script);
        const WalkRun run = RunWalk(WalkOptions(program, data, 2, "players 2\nlobby lan\n@all\nuntil net state 6 max 10\n"));
        const content::NetWalkResult& result = run.result;
        const std::string& all = run.all;
        EXPECT_EQ(result.exitCode, 1) << all;
        EXPECT_EQ(result.error, c.error) << all;
        EXPECT_EQ(result.stages, c.stages) << all;
        // Each from the main menu (no map, no -host or -join), with its own way in; the runner's
        // copies alone obey a walk's decrees.
        for (const char* args : {"[0] args: -nointro -walkdecrees\n", "[1] args: -nointro -walkdecrees\n"})
            EXPECT_NE(all.find(args), std::string::npos) << all;
        EXPECT_NE(all.find("[0] step: lobby host p0 lan netwalk"), std::string::npos) << all;
        EXPECT_NE(all.find("[1] step: lobby join p1 lan netwalk"), std::string::npos) << all;
    }
}

// The caller's faults and trace reach the lobby server as they reach the games, and every one of
// them searches with the runner's quiet time unless the caller chose one.
TEST(NetWalkLobbyProcesses, TheLobbyServerAndTheGamesTakeTheFaultsAndTheSearchTime) {
    const std::string data = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(data.empty());
    const StandIns games("netwalk-env");
    ASSERT_TRUE(games.Made());
    // One stand-in for both: as the lobby server it names its port; as a game it plays at once.
    const std::string program = games.Write(
        "both.sh", "echo \"env: search=$GRAVENHOLT_NET_SEARCH_MS faults=$GRAVENHOLT_NET_FAULTS\"\n"
                   "trap 'exit 0' TERM\n"
                   "if [ \"$1\" = netserver ]; then echo 'server standin port 47999'; else echo 'running 0 0'; fi\n"
                   "sleep 60 >/dev/null 2>&1 & wait\n");
    const struct {
        const char* search;  // the caller's, or none
        const char* expected;
    } cases[] = {{nullptr, "750"}, {"600", "600"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        setenv("GRAVENHOLT_NET_FAULTS", "loss=1,seed=7", 1);
        if (c.search) setenv("GRAVENHOLT_NET_SEARCH_MS", c.search, 1);
        content::NetWalkOptions options = WalkOptions(program, data, 8, "players 2\nlobby internet\n@all\nuntil net state 6 max 10\n");
        options.tool = program;
        const WalkRun run = RunWalk(options);
        unsetenv("GRAVENHOLT_NET_FAULTS");
        unsetenv("GRAVENHOLT_NET_SEARCH_MS");
        EXPECT_EQ(run.result.exitCode, 0) << run.result.error << "\n" << run.all;
        const std::string line = std::string("env: search=") + c.expected + " faults=loss=1,seed=7";
        for (const char* who : {"[server] ", "[0] ", "[1] "})
            EXPECT_NE(run.all.find(who + line), std::string::npos) << who << "\n" << run.all;
    }
}

// Through the screens every process starts at once; the order of ids is each joiner's to keep, by
// its turn on its lobby step ("after K", which the game plays: see the join turn's cases above). Each stand-in notes its start in one shared file and goes on to the
// lobby only once all four have started (a bounded wait: one that never sees them gives up), so a
// runner that started a joiner only after the one before reached the staging room fails here.
TEST(NetWalkLobbyProcesses, EveryProcessStartsAtOnceAndEachJoinerIsGivenItsTurn) {
    const std::string data = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(data.empty());
    const StandIns games("netwalk-order");
    ASSERT_TRUE(games.Made());
    const std::string order = games.Dir() + "/order";
    const std::string program = games.Write(
        "game.sh", "step=$(sed -n 2p \"$GRAVENHOLT_WALKTHROUGH\")\n"
                   "echo \"step: $step\"\n"
                   "echo started >> " + order + "\n"
                   "tries=0\n"
                   "while [ \"$(wc -l < " + order + ")\" -lt 4 ]; do\n"
                   "  tries=$((tries + 1)); [ $tries -gt 200 ] && { echo 'stuck 2 0'; exec sleep 60; }\n"
                   "  sleep 0.05\n"
                   "done\n"
                   "echo 'lobby main menu'; echo 'lobby connection'; echo 'lobby room'\n"
                   "case \"$step\" in\n"
                   "  'lobby host'*) echo 'lobby create game'; echo 'lobby staging room' ;;\n"
                   "  *) echo 'lobby join game'; echo 'lobby staging room'; echo 'lobby ready' ;;\n"
                   "esac\n"
                   "echo 'running 0 0'; exec sleep 60\n");
    const WalkRun run = RunWalk(WalkOptions(program, data, 2, "players 4\nlobby lan\n@all\nuntil net state 6 max 10\n"));
    const std::string& all = run.all;
    EXPECT_EQ(run.result.exitCode, 0) << run.result.error << "\n" << all;
    EXPECT_NE(all.find("netwalk: all 4 processes started at the main menu"), std::string::npos) << all;
    // The host's step has no turn; joiner K's comes after K players.
    const char* const steps[] = {" multDM01 4 max ", " multDM01 4 after 1 max ", " multDM01 4 after 2 max ",
                                 " multDM01 4 after 3 max "};
    for (int k = 0; k < 4; ++k) {
        const std::string prefix = "[" + std::to_string(k) + "] step: lobby " + (k == 0 ? "host" : "join") + " p" +
                                   std::to_string(k) + " lan netwalk";
        const auto line = std::find_if(run.result.lines.begin(), run.result.lines.end(),
                                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        ASSERT_NE(line, run.result.lines.end()) << prefix << "\n" << all;
        EXPECT_NE(line->find(steps[k]), std::string::npos) << *line;
    }
    EXPECT_EQ(run.result.stages, (std::vector<std::string>{"staging room", "ready", "ready", "ready"})) << all;
}

// The kept walk through the LAN lobby: both processes go from the main menu through every stage
// of the screens into the deathmatch with the kill limit the host set in the staging room, and
// both print the host's kill of the joiner's tank.
void ExpectThroughTheScreens(const WalkRun& walk) {
    const std::string& all = walk.all;
    const std::vector<std::string> host = {"main menu", "connection", "room", "create game", "staging room", "ready", "launch"};
    const std::vector<std::string> joiner = {"main menu", "connection", "room", "join game", "staging room", "ready", "launch"};
    for (int k = 0; k < 2; ++k) {
        const std::string process = "[" + std::to_string(k) + "] ";
        std::vector<std::string> stages;
        for (const std::string& line : walk.result.lines)
            if (line.rfind(process + "lobby ", 0) == 0 && line.find("lobby kill limit") == std::string::npos)
                stages.push_back(line.substr(process.size() + 6));
        EXPECT_EQ(stages, k == 0 ? host : joiner) << all;
        EXPECT_EQ(walk.Ending(process, "lobby kill limit 10"), 1) << all;
        EXPECT_EQ(walk.Ending(process, "mission MultDMMission"), 1) << all;
        EXPECT_EQ(walk.Ending(process, " chat p1's ship destroyed by p0"), 1) << all;
    }
    EXPECT_EQ(walk.result.stages, (std::vector<std::string>{"play", "play"})) << all;
}

TEST(MultiplayerLobbyLan, TwoProcessesComeThroughTheScreensIntoTheDeathmatch) {
    ExpectThroughTheScreens(PlayKeptWalk("multDM01.qmn", "multDM01-net-lobby2.walk", 6, 2));
}

// The same through our lobby server on loopback (the "Internet" transport), which the runner
// starts and stops.
TEST(MultiplayerLobbyInternet, TwoProcessesComeThroughTheLobbyServerIntoTheDeathmatch) {
    const WalkRun walk = PlayKeptWalk("multDM01.qmn", "multDM01-net-internet2.walk", 2, 2);
    ExpectThroughTheScreens(walk);
    EXPECT_NE(walk.all.find("netwalk: lobby server netwalk"), std::string::npos) << walk.all;
}

}  // namespace
