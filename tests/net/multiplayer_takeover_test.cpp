// Real game processes play kept walks where honest players meet the network's rules at their
// edges: a craft that changed driver before a third player came, twenty of one player's objects
// destroyed in a few seconds, and two hundred objects of one player's on a base map. Nothing an
// honest player does is refused, and the checkpoints of every machine agree.
#include <gtest/gtest.h>

#include <cmath>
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

// Every refusal line an honest player's objects could meet on another machine.
const char* const kObjectRefusals[] = {"as many objects here as it may", "keeps its last slots for the players' own craft",
                                       "a new object under another player's id", "not the sender's object",
                                       "its owner is no object of the sender's", "dropped"};

// The session library's word on a joiner's datagrams before its link is whole is no refusal of
// the game's.
void ExpectNoRefusal(const keptwalk::KeptWalk& played) {
    for (const char* refusal : kObjectRefusals)
        EXPECT_EQ(Holding(played.result, "", refusal) -
                      (std::string(refusal) == "dropped" ? Holding(played.result, "", "ENet datagram for no peer") : 0),
                  0)
            << refusal << "\n" << played.all;
}

// How many objects of the class each ownership (1 owned here, 2 a copy) counts in a profile's
// last checkpoint block, by player.
std::map<std::pair<unsigned, int>, int> Counted(const std::string& profile, const std::string& name) {
    std::map<std::pair<unsigned, int>, int> counted;
    for (const CheckLine& l : LastBlock(profile))
        if (l.name == name) ++counted[{l.player, l.ownership}];
    return counted;
}

// One player builds two hundred objects on the base map (202 with his tank and recycler) while
// two play; a third player joins after. Every machine makes every one, refuses none, and the
// checkpoints of all three agree: the room a player may fill is not a share that a newcomer
// makes smaller.
TEST(MultiplayerPoolShare, TwoHundredObjectsOfOnePlayerAreOnEveryMachineAndANewcomers) {
    keptwalk::KeptWalk played;
    ASSERT_TRUE(PlayTraced(played, "share", "mult02.qmn", "mult02-net-share3.walk", 28, 3, true));
    EXPECT_GE(Holding(played.result, "", "netwalk: process 2 comes late"), 1) << played.all;
    ExpectNoRefusal(played);
    EXPECT_EQ(Holding(played.result, "", "object pool full"), 0) << played.all;
    EXPECT_EQ(Holding(played.result, "", "Object pool full"), 0) << played.all;
    ExpectNoDesync(played, 3);
    // Each machine's last block: the joiner's own two hundred, and the others' copies of them.
    for (const auto& [profile, ownership] : {std::pair<const char*, int>{"/1", 1}, {"/0", 2}, {"/2", 2}}) {
        int count = 0;
        for (const CheckLine& l : LastBlock(played.keep + profile))
            if (l.name == "ablpow" && l.ownership == ownership) ++count;
        EXPECT_EQ(count, 200) << profile << ": profiles kept in " << played.keep;
    }
}

// Four players build one after the other until their machines keep only the room every seat's
// own craft needs: the last builders are told on their screens and their machines make no more;
// no machine refuses anything. A fifth player then joins: his tank is made, he has every object
// of the four, and the checkpoints of all five agree.
TEST(MultiplayerPoolShare, FourPlayersAtTheBoundThenAFifthJoinsAndSeesEveryone) {
    keptwalk::KeptWalk played;
    ASSERT_TRUE(PlayTraced(played, "bound5", "mult02.qmn", "mult02-net-bound5.walk", 34, 5, true));
    EXPECT_GE(Holding(played.result, "", "netwalk: process 4 comes late"), 1) << played.all;
    ExpectNoRefusal(played);
    // The bound was met, and whoever met it was told on his screen.
    long told = 0;
    for (int k = 0; k < 4; ++k) {
        const std::string prefix = "[" + std::to_string(k) + " stderr] ";
        const long notMade = Holding(played.result, "[" + std::to_string(k) + "] ", "not made: the object pool is full");
        const long shown = Holding(played.result, prefix, "Object pool full, not made: ablpow");
        EXPECT_EQ(notMade > 0, shown > 0) << k << "\n" << played.all;
        told += shown;
    }
    EXPECT_GE(told, 1) << played.all;
    EXPECT_EQ(Holding(played.result, "[4", "not made"), 0) << played.all;
    ExpectNoDesync(played, 5);
    // The newcomer's last block holds every player's plants as their owners' do.
    const std::map<std::pair<unsigned, int>, int> latecomer = Counted(played.keep + "/4", "ablpow");
    int plants = 0;
    for (int k = 0; k < 4; ++k)
        for (const auto& [key, count] : Counted(played.keep + "/" + std::to_string(k), "ablpow")) {
            if (key.second != 1) continue;
            plants += count;
            const auto it = latecomer.find({key.first, 2});
            EXPECT_EQ(it == latecomer.end() ? 0 : it->second, count) << "player " << key.first;
        }
    EXPECT_GT(plants, 4 * 100) << "profiles kept in " << played.keep;
    EXPECT_EQ(Counted(played.keep + "/4", "avtank").size(), 5u) << "profiles kept in " << played.keep;
}

// A player at his bound hops out of his tank, walks back and drives it again, then loses his tank
// and his pilot and is back in a new tank: his own craft and pilot always have their room.
TEST(MultiplayerPoolShare, APlayerAtHisBoundHopsOutBoardsAgainAndRespawns) {
    keptwalk::KeptWalk played;
    ASSERT_TRUE(PlayTraced(played, "bound", "mult01.qmn", "mult01-net-bound.walk", 40, 2, true));
    ExpectNoRefusal(played);
    EXPECT_GE(Holding(played.result, "[1] ", "not made: the object pool is full"), 1) << played.all;
    EXPECT_GE(Holding(played.result, "[1 stderr] ", "Object pool full, not made: ablpow"), 1) << played.all;
    // Nothing of his own was refused for want of room.
    for (const char* own : {"asuser not made", "aspilo not made", "avtank not made"})
        EXPECT_EQ(Holding(played.result, "", own), 0) << own << "\n" << played.all;
    ExpectNoDesync(played, 2);
}

}  // namespace

// Where a process's player was placed last, from its trace ("net: spawn X Y Z"); false if never.
bool LastSpawn(const content::NetWalkResult& result, int process, double* x, double* z) {
    const std::string prefix = "[" + std::to_string(process) + " stderr] ";
    bool found = false;
    for (const std::string& l : result.lines) {
        if (l.rfind(prefix, 0) != 0) continue;
        const size_t at = l.find("net: spawn ");
        double y = 0.0;
        if (at != std::string::npos && std::sscanf(l.c_str() + at, "net: spawn %lf %lf %lf", x, &y, z) == 3) found = true;
    }
    return found;
}

// Three players on the deathmatch map; the first two hop out and leave their tanks empty at their
// spawn points, the pilots beside them; the third joins the running game. Like the first joiner,
// it is handed a spawn point away from every other player's tank and pilot, not one where an
// empty tank stands.
TEST(MultiplayerLateSpawn, ALatecomerEntersAwayFromEveryOtherPlayersTank) {
    keptwalk::KeptWalk played;
    ASSERT_TRUE(PlayTraced(played, "latespawn", "multDM01.qmn", "multDM01-net-latespawn3.walk", 44, 3, false));
    EXPECT_GE(Holding(played.result, "", "netwalk: process 2 comes late"), 1) << played.all;
    double x[3] = {}, z[3] = {};
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(LastSpawn(played.result, k, &x[k], &z[k])) << k << "\n" << played.all;
    constexpr double kApart = 40.0;  // metres between two players' points, the least
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            EXPECT_GT(std::hypot(x[a] - x[b], z[a] - z[b]), kApart)
                << "players " << a << " and " << b << " at " << x[a] << "," << z[a] << " and " << x[b] << "," << z[b] << "\n"
                << played.all;
}
