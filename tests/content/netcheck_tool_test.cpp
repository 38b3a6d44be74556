// gvtool netcheck over small hand-made checkpoint files: each desync rule fires once, files that
// agree within the rules give none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "netcheck_tool.h"

namespace {

using content::NetCheckFile;

// A file from "checkpoint T" / "end T" and object lines.
NetCheckFile File(const char* name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    NetCheckFile f;
    f.name = name;
    std::string error;
    EXPECT_TRUE(content::ParseNetCheck(text, &f, &error)) << error;
    return f;
}

// "ID OWNER STATE CLASS TEAM HEALTH X Y Z" for object 100 of player 40.
std::string Obj(int state, double x, const char* cls = "avtank", int team = 1, double health = 1.0, int id = 100) {
    char line[160];
    std::snprintf(line, sizeof line, "%d 40 %d %s %d %.3f %.3f 5.000 20.000", id, state, cls, team, health, x);
    return line;
}

struct Scenario {
    const char* rule;
    std::vector<std::string> a, b;
};

TEST(NetCheckTest, EachRuleFiresOnce) {
    const Scenario cases[] = {
        {"missing on",
         {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 10), "checkpoint 3", Obj(1, 10), "end 3.5", Obj(1, 10)},
         {"checkpoint 1", "checkpoint 2", "checkpoint 3", "end 3.5"}},
        {"still on",
         {"checkpoint 1", Obj(1, 10), "checkpoint 2", "checkpoint 3", "checkpoint 4", "end 4.5"},
         {"checkpoint 1", Obj(2, 10), "checkpoint 2", Obj(2, 10), "checkpoint 3", Obj(2, 10), "checkpoint 4",
          Obj(2, 10), "end 4.5"}},
        {"class",
         {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 10), "end 2"},
         {"checkpoint 1", Obj(2, 10, "avscout"), "checkpoint 2", Obj(2, 10, "avscout"), "end 2"}},
        {"team",
         {"checkpoint 1", Obj(1, 10), "end 1.5"},
         {"checkpoint 1", Obj(2, 10, "avtank", 2), "end 1.5"}},
        {"position",
         {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 10), "end 2"},
         {"checkpoint 1", Obj(2, 11.5), "checkpoint 2", Obj(2, 11.5), "end 2"}},
        {"health",
         {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 10), "checkpoint 3", Obj(1, 10), "end 3"},
         {"checkpoint 1", Obj(2, 10, "avtank", 1, 0.5), "checkpoint 2", Obj(2, 10, "avtank", 1, 0.5), "checkpoint 3",
          Obj(2, 10, "avtank", 1, 0.5), "end 3"}},
        {"owned by 2",
         {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 10), "checkpoint 3", Obj(1, 10), "checkpoint 4",
          Obj(1, 10), "end 4"},
         {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 10), "checkpoint 3", Obj(1, 10), "checkpoint 4",
          Obj(1, 10), "end 4"}},
        // The owner leaves without its end block; nobody claims its object within 20 s + 2 s.
        {"owned by 0",
         {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 10)},
         {"checkpoint 1", Obj(2, 10), "checkpoint 2", Obj(2, 10), "checkpoint 10", Obj(2, 10), "checkpoint 23",
          Obj(2, 10), "checkpoint 25", Obj(2, 10), "end 26", Obj(2, 10)}},
    };
    for (const Scenario& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto r = content::CompareNetCheck({File("A", c.a), File("B", c.b)}, 20.0);
        ASSERT_EQ(r.desyncs.size(), 1u) << (r.desyncs.empty() ? "" : r.desyncs[0]);
        EXPECT_NE(r.desyncs[0].find(c.rule), std::string::npos) << r.desyncs[0];
        EXPECT_GE(r.checkpoints, 1);
    }
}

TEST(NetCheckTest, FilesThatAgreeWithinTheRulesGiveNoDesync) {
    // A moving craft (10 m/s: 1 m + 3 m allowed), a fresh object not yet everywhere, a health
    // change still settling, a destroyed object gone within 2 s, a leaver's object claimed in time.
    const auto a = File("A", {"checkpoint 1", Obj(1, 10), Obj(1, 0, "avtank", 1, 1.0, 7), "checkpoint 2", Obj(1, 20),
                              Obj(1, 0, "avtank", 1, 1.0, 7), Obj(1, 0, "abbunk", 1, 1.0, 300), "checkpoint 3",
                              Obj(1, 30, "avtank", 1, 0.6), "end 3.5", Obj(1, 35, "avtank", 1, 0.6)});
    const auto b = File("B", {"checkpoint 1", Obj(2, 13), Obj(2, 0, "avtank", 1, 1.0, 7), "checkpoint 2", Obj(2, 17),
                              "checkpoint 3", Obj(2, 33, "avtank", 1, 0.9), "end 3.5", Obj(2, 35, "avtank", 1, 0.6)});
    const auto r = content::CompareNetCheck({a, b}, 20.0);
    for (const auto& d : r.desyncs) ADD_FAILURE() << d;
    EXPECT_EQ(r.checkpoints, 3);

    const auto leaver = File("A", {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 10)});
    const auto heir = File("B", {"checkpoint 1", Obj(2, 10), "checkpoint 2", Obj(2, 10), "checkpoint 10", Obj(2, 10),
                                 "checkpoint 12", Obj(1, 10), "end 13", Obj(1, 10)});
    EXPECT_TRUE(content::CompareNetCheck({leaver, heir}, 20.0).desyncs.empty());

    // The owner put its craft 300 m away just before a checkpoint: the copy still shows it where
    // it stood, once; a copy that stays there is a desync.
    const auto jumper = File("A", {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 310), "checkpoint 3",
                                   Obj(1, 310), "end 3.5", Obj(1, 310)});
    const auto follower = File("B", {"checkpoint 1", Obj(2, 10), "checkpoint 2", Obj(2, 10), "checkpoint 3",
                                     Obj(2, 310), "end 3.5", Obj(2, 310)});
    EXPECT_TRUE(content::CompareNetCheck({jumper, follower}, 20.0).desyncs.empty());
    const auto stuck = File("B", {"checkpoint 1", Obj(2, 10), "checkpoint 2", Obj(2, 10), "checkpoint 3", Obj(2, 10),
                                  "end 3.5", Obj(2, 310)});
    const auto r2 = content::CompareNetCheck({jumper, stuck}, 20.0);
    ASSERT_EQ(r2.desyncs.size(), 1u);
    EXPECT_NE(r2.desyncs[0].find("3.000 100 position 300.000 m off on B"), std::string::npos) << r2.desyncs[0];

    // The owner put its craft 300 m away right after writing its block at 2.02; a copy that wrote
    // its own block of 2 later, at 2.2, may already show it there. Anywhere else, or in a block
    // written before the owner's, it is a desync.
    const auto late = File("A", {"checkpoint 1", Obj(1, 10), "checkpoint 2 2.02", Obj(1, 10), "checkpoint 3",
                                 Obj(1, 310), "end 3.5"});
    const auto ahead = File("B", {"checkpoint 1", Obj(2, 10), "checkpoint 2 2.2", Obj(2, 310), "checkpoint 3",
                                  Obj(2, 310), "end 3.5"});
    EXPECT_TRUE(content::CompareNetCheck({late, ahead}, 20.0).desyncs.empty());
    const struct {
        const char* what;
        const char* block;
        double x;
        const char* desync;
    } early[] = {
        {"elsewhere", "checkpoint 2 2.2", 160, "2.000 100 position 150.000 m off on B"},
        {"before the owner wrote", "checkpoint 2 2.005", 310, "2.000 100 position 300.000 m off on B"},
    };
    for (const auto& c : early) {
        SCOPED_TRACE(c.what);
        const auto copy = File("B", {"checkpoint 1", Obj(2, 10), c.block, Obj(2, c.x), "checkpoint 3", Obj(2, 310), "end 3.5"});
        const auto r5 = content::CompareNetCheck({late, copy}, 20.0);
        ASSERT_EQ(r5.desyncs.size(), 1u) << ::testing::PrintToString(r5.desyncs);
        EXPECT_NE(r5.desyncs[0].find(c.desync), std::string::npos) << r5.desyncs[0];
    }

    // Two jumps between blocks (a move, then a round's reset), or one at the owner's first block
    // (a joiner moving its craft as it starts): a copy may show where it was on the way, once,
    // if it is where its owner put it by its next block; one that stays there is a desync.
    const auto twice = File("A", {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 610), "checkpoint 3",
                                  Obj(1, 610), "end 3.5", Obj(1, 610)});
    const auto onTheWay = File("B", {"checkpoint 1", Obj(2, 10), "checkpoint 2", Obj(2, 310), "checkpoint 3",
                                     Obj(2, 610), "end 3.5", Obj(2, 610)});
    EXPECT_TRUE(content::CompareNetCheck({twice, onTheWay}, 20.0).desyncs.empty());
    const auto starter = File("A", {"checkpoint 2", Obj(1, 610), "end 2.5", Obj(1, 610)});
    const auto lagging = File("B", {"checkpoint 2", Obj(2, 10), "end 2.5", Obj(2, 610)});
    EXPECT_TRUE(content::CompareNetCheck({starter, lagging}, 20.0).desyncs.empty());
    const auto stays = File("B", {"checkpoint 1", Obj(2, 10), "checkpoint 2", Obj(2, 310), "checkpoint 3",
                                  Obj(2, 310), "end 3.5", Obj(2, 610)});
    const auto r3 = content::CompareNetCheck({twice, stays}, 20.0);
    ASSERT_EQ(r3.desyncs.size(), 1u);
    EXPECT_NE(r3.desyncs[0].find("2.000 100 position 300.000 m off on B"), std::string::npos) << r3.desyncs[0];

    // A jump is no travel: the owner's 300 m in a second widens no allowance around it.
    const auto resetAt2 = File("A", {"checkpoint 0", Obj(1, 10), "checkpoint 1", Obj(1, 10), "checkpoint 2",
                                     Obj(1, 310), "checkpoint 3", Obj(1, 310), "end 3.5", Obj(1, 310)});
    const auto drifted = File("B", {"checkpoint 0", Obj(2, 10), "checkpoint 1", Obj(2, 50), "checkpoint 2",
                                    Obj(2, 310), "checkpoint 3", Obj(2, 310), "end 3.5", Obj(2, 310)});
    const auto r6 = content::CompareNetCheck({resetAt2, drifted}, 20.0);
    ASSERT_EQ(r6.desyncs.size(), 1u) << ::testing::PrintToString(r6.desyncs);
    EXPECT_EQ(r6.desyncs[0], "1.000 100 position 40.000 m off on B (allowed 1.000)");

    // A late joiner's first block may lack what the owner had long before; its next one has it.
    const auto host = File("A", {"checkpoint 1", Obj(1, 10), "checkpoint 5", Obj(1, 10), "checkpoint 7", Obj(1, 10),
                                 "end 7.5", Obj(1, 10)});
    const auto joiner = File("B", {"checkpoint 5", "checkpoint 7", Obj(2, 10), "end 7.5", Obj(2, 10)});
    EXPECT_TRUE(content::CompareNetCheck({host, joiner}, 20.0).desyncs.empty());
    const auto never = File("B", {"checkpoint 5", "checkpoint 7", "end 7.5"});
    ASSERT_EQ(content::CompareNetCheck({host, never}, 20.0).desyncs.size(), 1u);
    EXPECT_NE(content::CompareNetCheck({host, never}, 20.0).desyncs[0].find("7.000 100 missing on B"), std::string::npos);

    // A late joiner writes its first block once its copies heard from their owners: a copy off
    // there is a desync, as anywhere.
    const auto settling = File("B", {"checkpoint 5", Obj(2, 8.5), "checkpoint 7", Obj(2, 10), "end 7.5", Obj(2, 10)});
    const auto r4 = content::CompareNetCheck({host, settling}, 20.0);
    ASSERT_EQ(r4.desyncs.size(), 1u);
    EXPECT_NE(r4.desyncs[0].find("5.000 100 position 1.500 m off on B"), std::string::npos) << r4.desyncs[0];
}

// A pilot boards the owner's craft between blocks 1 and 2 (its team 1 -> 3): a copy may show the
// old team until 2 s after the owner's block first shows the new one, not after.
TEST(NetCheckTest, ATeamChangeMayReachACopyWithinTheSettleTime) {
    const auto owner = File("A", {"checkpoint 1", Obj(1, 10), "checkpoint 2", Obj(1, 10, "avtank", 3), "checkpoint 3",
                                  Obj(1, 10, "avtank", 3), "checkpoint 4", Obj(1, 10, "avtank", 3), "end 4.5",
                                  Obj(1, 10, "avtank", 3)});
    const struct {
        int teamAt2, teamAt3, teamAt4;
        const char* desync;  // nullptr: none
    } cases[] = {
        {3, 3, 3, nullptr},
        {1, 3, 3, nullptr},
        {1, 1, 3, nullptr},
        {1, 1, 1, "4.000 100 team 1 on B, 3 on A"},
        {3, 3, 2, "4.000 100 team 2 on B, 3 on A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.teamAt2 << c.teamAt3 << c.teamAt4);
        const auto copy = File("B", {"checkpoint 1", Obj(2, 10), "checkpoint 2", Obj(2, 10, "avtank", c.teamAt2),
                                     "checkpoint 3", Obj(2, 10, "avtank", c.teamAt3), "checkpoint 4",
                                     Obj(2, 10, "avtank", c.teamAt4), "end 4.5", Obj(2, 10, "avtank", 3)});
        const auto r = content::CompareNetCheck({owner, copy}, 20.0);
        if (!c.desync) {
            for (const auto& d : r.desyncs) ADD_FAILURE() << d;
            continue;
        }
        ASSERT_EQ(r.desyncs.size(), 1u) << ::testing::PrintToString(r.desyncs);
        EXPECT_EQ(r.desyncs[0], c.desync);
    }
}

// Kills that fall on a checkpoint's time, on machines too busy to write their blocks on time.
TEST(NetCheckTest, AnObjectDestroyedAroundACheckpointIsNoDesync) {
    // A joiner (player 40) writes no block until it has been in play for a while, so at 5 its
    // craft shows nowhere as owned; by its first block (10) it had destroyed the craft, whose
    // copy is still on its way out elsewhere. A copy that outlives that by 2 s is a desync.
    const auto settlingOwner = File("A", {"checkpoint 10", Obj(1, 0, "avtank", 1, 1.0, 101), "end 10.5"});
    const auto copy = File("B", {"checkpoint 5", Obj(2, 10), "checkpoint 10", Obj(2, 10), "end 10.5"});
    const auto r1 = content::CompareNetCheck({settlingOwner, copy}, 20.0);
    for (const auto& d : r1.desyncs) ADD_FAILURE() << d;
    EXPECT_EQ(r1.checkpoints, 2);
    const auto ownerOn = File("A", {"checkpoint 10", Obj(1, 0, "avtank", 1, 1.0, 101), "checkpoint 15", "end 15.5"});
    const auto lingering =
        File("B", {"checkpoint 5", Obj(2, 10), "checkpoint 10", Obj(2, 10), "checkpoint 15", Obj(2, 10), "end 15.5"});
    const auto r2 = content::CompareNetCheck({ownerOn, lingering}, 20.0);
    ASSERT_EQ(r2.desyncs.size(), 1u);
    EXPECT_NE(r2.desyncs[0].find("15.000 100 owned by 0"), std::string::npos) << r2.desyncs[0];
    // The copies name player 40, whose process writes from 5 on without it: while a third process
    // has yet to write, the object is ownerless all the same, and counted from 5.
    const auto writing =
        File("A", {"checkpoint 5", Obj(1, 0, "avtank", 1, 1.0, 101), "checkpoint 10", Obj(1, 0, "avtank", 1, 1.0, 101),
                   "checkpoint 15", Obj(1, 0, "avtank", 1, 1.0, 101), "end 15.5"});
    const auto holding = File("B", {"checkpoint 5", Obj(2, 10), Obj(2, 0, "avtank", 1, 1.0, 101), "checkpoint 10",
                                    Obj(2, 10), Obj(2, 0, "avtank", 1, 1.0, 101), "checkpoint 15", Obj(2, 10),
                                    Obj(2, 0, "avtank", 1, 1.0, 101), "end 15.5"});
    const auto third = File("C", {"checkpoint 10", "checkpoint 15", "end 15.5"});
    const auto r7 = content::CompareNetCheck({writing, holding, third}, 20.0);
    ASSERT_EQ(r7.desyncs.size(), 1u) << ::testing::PrintToString(r7.desyncs);
    EXPECT_NE(r7.desyncs[0].find("10.000 100 owned by 0"), std::string::npos) << r7.desyncs[0];

    // A pilot falling at 10 m/s that its owner shows in one block only (its first, and it was
    // killed before the next): its owner's line gives its speed, so a copy 1.5 m behind is within
    // 1 m plus 300 ms of that. How the copies show it moving gives no room: from an owner's line
    // without a speed, the same copy is held to 1 m.
    const auto faller = File("A", {"checkpoint 1", Obj(1, 10) + " 10.000", "checkpoint 2", "end 2.5"});
    const auto behind =
        File("B", {"checkpoint 0", Obj(2, 1.5), "checkpoint 1", Obj(2, 11.5), "checkpoint 2", Obj(2, 21.5), "end 2.5"});
    const auto r3 = content::CompareNetCheck({faller, behind}, 20.0);
    for (const auto& d : r3.desyncs) ADD_FAILURE() << d;
    const auto noSpeed = File("A", {"checkpoint 1", Obj(1, 10), "checkpoint 2", "end 2.5"});
    const auto r4 = content::CompareNetCheck({noSpeed, behind}, 20.0);
    ASSERT_EQ(r4.desyncs.size(), 1u);
    EXPECT_NE(r4.desyncs[0].find("1.000 100 position 1.500 m off on B (allowed 1.000)"), std::string::npos)
        << r4.desyncs[0];

    // A block written after the owner's (3.2 against 3.05) may miss what the owner destroyed
    // after writing its own (its next block no longer has it). A copy missing while its owner
    // keeps it, or from a block written before the owner's, is a desync.
    const auto killedAfter3 =
        File("A", {"checkpoint 1", Obj(1, 10), "checkpoint 3 3.05", Obj(1, 10), "checkpoint 6", "end 6.5"});
    const auto lateBlock = File("B", {"checkpoint 1", Obj(2, 10), "checkpoint 3 3.2", "checkpoint 6", "end 6.5"});
    const auto r5 = content::CompareNetCheck({killedAfter3, lateBlock}, 20.0);
    for (const auto& d : r5.desyncs) ADD_FAILURE() << d;
    const auto kept = File("A", {"checkpoint 1", Obj(1, 10), "checkpoint 3 3.01", Obj(1, 10), "checkpoint 6", Obj(1, 10),
                                 "end 6.5", Obj(1, 10)});
    const auto earlyBlock = File("B", {"checkpoint 1", Obj(2, 10), "checkpoint 3", "checkpoint 6", "end 6.5"});
    for (const auto& [owner, copy] : {std::pair{kept, lateBlock}, std::pair{killedAfter3, earlyBlock}}) {
        const auto r6 = content::CompareNetCheck({owner, copy}, 20.0);
        ASSERT_EQ(r6.desyncs.size(), 1u) << ::testing::PrintToString(r6.desyncs);
        EXPECT_NE(r6.desyncs[0].find("3.000 100 missing on B"), std::string::npos) << r6.desyncs[0];
    }
}

// An ejected pilot thrown up at a checkpoint and falling on its chute at the next: between the two
// blocks it moved 4 m (0.8 m/s on average), but at 10 s it falls at 9.8 m/s, and its copies show
// it where it was a moment ago. The owner's line's speed sets the allowance, never the copy's;
// lines without one are judged by the path alone.
TEST(NetCheckTest, ACopyIsAllowedTheLagOfTheSpeedItsObjectHasAtTheBlock) {
    // "ID OWNER STATE CLASS TEAM HEALTH X Y Z [SPEED]" for the pilot; a speed below 0 is left out.
    auto pilot = [](int state, double y, double speed) {
        char line[160];
        int n = std::snprintf(line, sizeof line, "2883585 44 %d aspilo 0 1.000 1598.511 %.3f 1602.031", state, y);
        if (speed >= 0.0) std::snprintf(line + n, sizeof line - n, " %.3f", speed);
        return std::string(line);
    };
    struct Case {
        const char* what;
        double ownerY, ownerSpeed, copyY, copySpeed;
        const char* desync;  // null: none
    } cases[] = {
        {"0.3 s behind at its speed", 143.640, 9.8, 146.580, 9.8, nullptr},
        {"2 m further off", 143.640, 9.8, 148.580, 9.8, "10.000 2883585 position 4.940 m off on B (allowed 3.940)"},
        {"the copy's line written by an older game", 143.640, 9.8, 144.895, -1.0, nullptr},
        {"no speed on either line", 143.640, -1.0, 144.895, -1.0,
         "10.000 2883585 position 1.255 m off on B (allowed 1.244)"},
        // Stopped just before the block: the owner's line gives the 20 m/s it had a moment
        // before, where its lagging copy still shows it.
        {"a copy as far behind as the owner went a moment ago", 143.640, 20.0, 149.640, 20.0, nullptr},
        {"that copy 2 m further off", 143.640, 20.0, 151.640, 20.0,
         "10.000 2883585 position 8.000 m off on B (allowed 7.000)"},
        // A copy that says it moves fast gets no room of its own: it may be the one running off.
        {"a copy fast where its owner stood still", 143.640, 0.0, 149.640, 20.0,
         "10.000 2883585 position 6.000 m off on B (allowed 1.244)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double rising = c.ownerSpeed < 0.0 ? -1.0 : 21.9;
        const auto owner = File("A", {"checkpoint 5", pilot(1, 139.576, rising), "checkpoint 10",
                                      pilot(1, c.ownerY, c.ownerSpeed), "end 12", pilot(1, 125.0, 9.9)});
        const auto copy = File("B", {"checkpoint 5", pilot(2, 138.750, c.copySpeed < 0.0 ? -1.0 : 22.0), "checkpoint 10",
                                     pilot(2, c.copyY, c.copySpeed), "end 12", pilot(2, 125.0, 9.9)});
        const auto r = content::CompareNetCheck({owner, copy}, 20.0);
        EXPECT_EQ(r.checkpoints, 2);
        if (!c.desync) {
            for (const auto& d : r.desyncs) ADD_FAILURE() << d;
            continue;
        }
        ASSERT_EQ(r.desyncs.size(), 1u) << ::testing::PrintToString(r.desyncs);
        EXPECT_EQ(r.desyncs[0], c.desync);
    }
}

TEST(NetCheckTest, AnObjectLineEndsWithItsSpeedAndShownTeamOrNotAtAll) {
    NetCheckFile f;
    std::string error;
    ASSERT_TRUE(content::ParseNetCheck("checkpoint 1\n1 40 1 avtank 1 1.000 1 2 3 4.500\n2 40 1 avtank 1 1.000 1 2 3 -\n"
                                       "3 40 1 avtank 1 1.000 1 2 3\n4 40 2 avtank 1 1.000 1 2 3 - 2\n",
                                       &f, &error))
        << error;
    ASSERT_EQ(f.blocks.size(), 1u);
    EXPECT_DOUBLE_EQ(f.blocks[0].objects.at(1).speed, 4.5);
    EXPECT_LT(f.blocks[0].objects.at(2).speed, 0.0) << "no velocity: unknown";
    EXPECT_LT(f.blocks[0].objects.at(3).speed, 0.0) << "an older line: unknown";
    EXPECT_DOUBLE_EQ(f.blocks[0].objects.at(3).z, 3.0);
    EXPECT_EQ(f.blocks[0].objects.at(3).shownTeam, -1) << "an older line: not written";
    EXPECT_EQ(f.blocks[0].objects.at(4).team, 1) << "the owner's team";
    EXPECT_EQ(f.blocks[0].objects.at(4).shownTeam, 2) << "the team shown in that game";

    // A block's head may say when it was written, not before its own time.
    ASSERT_TRUE(content::ParseNetCheck("checkpoint 2 2.125\nend 3\n", &f, &error)) << error;
    ASSERT_EQ(f.blocks.size(), 3u);
    EXPECT_DOUBLE_EQ(f.blocks[1].written, 2.125);
    EXPECT_DOUBLE_EQ(f.blocks[2].written, 3.0) << "not given: on time";
    for (const char* bad : {"checkpoint 2 1.5", "checkpoint 2 x", "checkpoint 2 2.1 2.2", "end"}) {
        SCOPED_TRACE(bad);
        NetCheckFile g;
        error.clear();
        EXPECT_FALSE(content::ParseNetCheck(std::string("checkpoint 1\n") + bad + "\n", &g, &error));
        EXPECT_EQ(error, "line 2: bad time");
    }

    for (const char* bad : {"-2", "nan", "inf", "fast", "4.5 6 7", "4.5 x", "4.5 -1"}) {
        SCOPED_TRACE(bad);
        NetCheckFile g;
        error.clear();
        EXPECT_FALSE(content::ParseNetCheck(std::string("checkpoint 1\n1 40 1 avtank 1 1.000 1 2 3 ") + bad + "\n", &g,
                                            &error));
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

TEST(NetCheckTest, TheCommandPrintsTheCountsAndExitsZeroOnlyWhenClean) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("netcheck_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    auto write = [&](const char* sub, const std::string& text) {
        std::ofstream((dir / sub / "netcheck.txt").string()) << text;
    };
    write("a", "checkpoint 1\n" + Obj(1, 10) + "\nend 1.2\n" + Obj(1, 10) + "\n");
    write("b", "checkpoint 1\n" + Obj(2, 10) + "\nend 1.2\n" + Obj(2, 10) + "\n");
    const std::vector<std::string> profiles = {(dir / "a").string(), (dir / "b").string()};
    char buffer[512] = {};
    FILE* out = fmemopen(buffer, sizeof buffer, "w");
    EXPECT_EQ(content::RunNetCheck(profiles, out), 0);
    std::fclose(out);
    EXPECT_STREQ(buffer, "checkpoints 1 desyncs 0\n");

    write("b", "checkpoint 1\n" + Obj(2, 10, "avtank", 3) + "\n");
    char second[512] = {};
    out = fmemopen(second, sizeof second, "w");
    EXPECT_EQ(content::RunNetCheck(profiles, out), 1);
    std::fclose(out);
    EXPECT_NE(std::string(second).find("checkpoints 1 desyncs 1\n"), std::string::npos) << second;

    write("a", "");
    write("b", "");
    char empty[512] = {};
    out = fmemopen(empty, sizeof empty, "w");
    EXPECT_EQ(content::RunNetCheck(profiles, out), 1) << "no checkpoint at all is not a pass";
    std::fclose(out);
    EXPECT_STREQ(empty, "checkpoints 0 desyncs 0\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
