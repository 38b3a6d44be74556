// Real game processes play kept walks where honest players meet the network's rules at their
// edges: a craft that changed driver before a third player came, twenty of one player's objects
// destroyed in a few seconds, and two hundred objects of one player's on a base map. Nothing an
// honest player does is refused, and the checkpoints of every machine agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kept_walk.h"

namespace {

using keptwalk::ScopedEnv;

// One line of a checkpoint block.
struct CheckLine {
    unsigned id = 0, player = 0;
    int ownership = 0;
    std::string name;
};

// The objects of the last block of a profile's checkpoint file.
std::vector<CheckLine> LastBlock(const std::string& profile) {
    std::ifstream in(profile + "/netcheck.txt");
    std::vector<CheckLine> block;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("checkpoint ", 0) == 0 || line.rfind("end ", 0) == 0) {
            block.clear();
            continue;
        }
        CheckLine l;
        char name[16] = {};
        if (std::sscanf(line.c_str(), "%u %u %d %15s", &l.id, &l.player, &l.ownership, name) != 4) continue;
        l.name = name;
        block.push_back(l);
    }
    return block;
}

// How many of the run's lines hold the fragment and start with the prefix ("[2 stderr] ").
long Holding(const content::NetWalkResult& result, const std::string& prefix, const std::string& fragment) {
    long count = 0;
    for (const std::string& l : result.lines)
        if (l.rfind(prefix, 0) == 0 && l.find(fragment) != std::string::npos) ++count;
    return count;
}

// Plays the kept walk with every process's trace on (and checkpoints every 2 s when asked); true
// once every process ran its walk to "running".
bool PlayTraced(keptwalk::KeptWalk& played, const char* tag, const char* map, const char* walk, int portOffset,
                size_t players, bool checkpoints) {
    ScopedEnv checkpoint("GRAVENHOLT_NET_CHECKPOINT", checkpoints ? "2" : "0");
    ScopedEnv trace("GRAVENHOLT_TRACE", "1");
    if (!played.Play(tag, map, walk, portOffset, 240)) return false;
    EXPECT_EQ(played.result.exitCode, 0) << played.all;
    EXPECT_EQ(played.result.results.size(), players) << played.all;
    for (const std::string& r : played.result.results) EXPECT_EQ(r.rfind("running ", 0), 0u) << played.all;
    return played.result.exitCode == 0 && played.result.results.size() == players;
}

void ExpectNoDesync(const keptwalk::KeptWalk& played, int players) {
    const std::string report = played.NetCheckReport(players);
    EXPECT_EQ(report.find("cannot read"), std::string::npos) << report;
    EXPECT_EQ(report.find("checkpoints 0 "), std::string::npos) << report;
    EXPECT_NE(report.find("desyncs 0"), std::string::npos) << report << "profiles kept in " << played.keep << "\n"
                                                         << played.all;
}

// The host leaves its tank empty and the first joiner's pilot boards it; a third player joins
// after: its copy has the tank as the joiner's, takes its updates and its rounds, refuses nothing
// of it, and its checkpoints agree with the others'.
TEST(MultiplayerLateTakeOver, ALatecomerHasTheCraftAtItsDriversPlaceAndTakesItsUpdatesAndRounds) {
    keptwalk::KeptWalk played;
    ASSERT_TRUE(PlayTraced(played, "late", "multDM01.qmn", "multDM01-net-late3.walk", 20, 3, true));
    EXPECT_GE(Holding(played.result, "", "netwalk: process 2 comes late"), 1) << played.all;
    for (const char* refusal : {"a new object under another player's id", "its keeper says another player drives",
                                "its owner is no object of the sender's", "not the sender's object"})
        EXPECT_EQ(Holding(played.result, "[2 stderr] ", refusal), 0) << refusal << "\n" << played.all;
    ExpectNoDesync(played, 3);
    // The host's tank (its id the host's) is driven by the first joiner: owned there, and a copy of
    // that joiner's on the latecomer.
    std::map<unsigned, CheckLine> joiner;
    for (const CheckLine& l : LastBlock(played.keep + "/1")) joiner[l.id] = l;
    int taken = 0;
    for (const CheckLine& l : LastBlock(played.keep + "/2")) {
        if (l.name != "avtank" || l.id >> 16 == l.player) continue;
        ++taken;
        ASSERT_TRUE(joiner.count(l.id)) << l.id;
        EXPECT_EQ(joiner[l.id].ownership, 1) << l.id;
        EXPECT_EQ(joiner[l.id].player, l.player) << l.id;
    }
    EXPECT_EQ(taken, 1) << "profiles kept in " << played.keep;
}

// Twenty of one player's objects destroyed in a few seconds by the other player: every kill counts
// on both boards, none is dropped, and the twentieth ends the game at the kill limit on both.
TEST(MultiplayerLossesAtOnce, EveryKillOfTwentyLossesCountsOnEveryBoard) {
    keptwalk::KeptWalk played;
    ASSERT_TRUE(PlayTraced(played, "losses", "multDM01.qmn", "multDM01-net-losses.walk", 24, 2, false));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(played.Ending(k, " net over"), 1) << played.all;
        EXPECT_EQ(Holding(played.result, "[" + std::to_string(k) + "] ", " net score 1 p0 20 0"), 1) << played.all;
        EXPECT_EQ(Holding(played.result, "[" + std::to_string(k) + " stderr] ", "MK of 62 bytes"), 0) << played.all;
        EXPECT_EQ(Holding(played.result, "[" + std::to_string(k) + " stderr] ", "no loss of the sender's"), 0)
            << played.all;
        EXPECT_EQ(Holding(played.result, "[" + std::to_string(k) + " stderr] ", "PK"), 0) << played.all;
    }
}

// One player builds two hundred objects on the base map, 201 with his tank: the other machine
// makes every one (within the share of the pool two players have), refuses none, and the
// checkpoints agree.
TEST(MultiplayerPoolShare, TwoHundredObjectsOfOnePlayerAreOnBothMachines) {
    keptwalk::KeptWalk played;
    ASSERT_TRUE(PlayTraced(played, "share", "mult02.qmn", "mult02-net-share.walk", 28, 2, true));
    EXPECT_EQ(Holding(played.result, "[0 stderr] ", "as many objects here as it may"), 0) << played.all;
    EXPECT_EQ(Holding(played.result, "", "object pool full"), 0) << played.all;
    ExpectNoDesync(played, 2);
    // Each machine's last block: the joiner's own two hundred, and the host's copies of them.
    for (const auto& [profile, ownership] : {std::pair<const char*, int>{"/1", 1}, {"/0", 2}}) {
        int count = 0;
        for (const CheckLine& l : LastBlock(played.keep + profile))
            if (l.name == "ablpow" && l.ownership == ownership) ++count;
        EXPECT_EQ(count, 200) << profile << ": profiles kept in " << played.keep;
    }
}

}  // namespace
