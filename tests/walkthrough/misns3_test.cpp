// Second campaign map 3 played from its mission file: the start, the defenders at the gate and
// their 8-s cycle, the patrols and their alert, the mine fields, the hunters after the recycler
// falls, and the ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "missions/campaign2/misns3mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misns3Mission;

// The fixture gives each test its own app, so every PlayWalk here starts the mission from its
// file.
class Misns3Script : public AppFixture {};

// Returns the running mission's script state as Misns3Mission; the callbacks below read its h, i,
// f and b arrays through the M:: index names.
M* Script() { return CurrentScript<M>(); }

TEST_F(Misns3Script, MissionFileLeavesDefaultsAndTheFirstFrameArmsTheTimers) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns3.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            ExpectNoFlagOrDeadline(*s);
            for (uint32_t handle : s->h) EXPECT_EQ(handle, 0u);
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
            // The label with its apostrophe came through the mission file.
            uint32_t user = GetPlayerHandle();
            // The path name contains an apostrophe, so finding it shows the mission file's parser
            // kept the quote inside the label.
            ASSERT_NE(AiPath_Find("don'tgohere"), nullptr);
            // A distance below 1e29 means the path has real points and is not an empty result.
            EXPECT_LT(GetDistanceToPath(user, "don'tgohere", 0), 1e29f);
        }
        if (line == 3) {
            ++checks;
            // The deadline is set about 600 s after a start near time 0, so the tolerance is 0.3
            // s.
            EXPECT_NEAR(s->f[M::kDeadline], 600.0f, 0.3f);
            EXPECT_NEAR(s->f[M::kVoiceTime307], 120.0f, 0.3f);
            EXPECT_NEAR(s->f[M::kVoiceTime307 + 1], 280.0f, 0.3f);
            EXPECT_NEAR(s->f[M::kVoiceTime307 + 2], 380.0f, 0.3f);
            // Both the patrol and the alert checks start at whole second 5, and the defenders'
            // first order at whole second 15.
            EXPECT_EQ(s->i[M::kPatrolCheck], 5);
            EXPECT_EQ(s->i[M::kAlertCheck], 5);
            EXPECT_EQ(s->i[M::kDefenderOrder], 15);
            EXPECT_EQ(s->h[M::kRecycler], GetHandle("avrecy1_recycler"));
            EXPECT_NE(s->h[M::kRecycler], 0u);
            // The bomb handles are stored in order, so kBomb1 + 3 must be "bomb4".
            EXPECT_EQ(s->h[M::kBomb1 + 3], GetHandle("bomb4"));
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kBaseNav])->spriteIndex, Seam_Render().spriteFind("Home Base"));
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kOutpost])->spriteIndex,
                      Seam_Render().spriteFind("Black Dog Outpost"));
            // A nonzero sprite index confirms the outpost label names a real sprite, so the
            // equality check above is meaningful.
            EXPECT_NE(Seam_Render().spriteFind("Black Dog Outpost"), 0);
            EXPECT_FALSE(s->b[M::kDefendersActive] || s->b[M::kPatrolSent]);
            for (int k = 0; k < 3; ++k) EXPECT_FALSE(s->b[M::kMineField1 + k]);
        }
    });
    // Comparing checks with the expected count catches a walk that ended before reaching its
    // checked lines; the walk log is then printed.
    EXPECT_EQ(checks, 2) << WalkLog(r);
    // LogTime gives the time of the first matching log entry; 0.0 means the opening voice and
    // objective came on the first frame.
    EXPECT_EQ(LogTime(r, "voice misns301.wav"), 0.0);
    EXPECT_EQ(LogTime(r, "objective misns301.otf white"), 0.0);
}

// The user at the gate: five defenders on the user; every 8 whole seconds they are ordered
// again, and once all five are down five new ones come.
TEST_F(Misns3Script, DefendersAttackAreOrderedEveryEightSecondsAndReplaced) {
    int checks = 0;
    uint32_t first[5] = {};
    const WalkResult r = PlayWalk(
        "misns3.qmn",
        "step 200\nwait 1\nmove user path:bdspawntrig\nwait 0.2\nwait 0\nmove user path:homesweethome\n"  // 1..6
        "until time 15.3 max 16\nwait 0\nkill all:avtank\nkill all:avfigh\nuntil time 23.3 max 9\nwait 0\n",  // 7..12
        [&](int line) {
            M* s = Script();
            const uint32_t user = GetPlayerHandle();
            if (line == 5) {
                ++checks;
                EXPECT_TRUE(s->b[M::kDefendersActive]);
                const char* classes[5] = {"avtank", "avtank", "avtank", "avfigh", "avfigh"};
                const Vector2D spawn = PathPoint("bdspawn1");
                for (int k = 0; k < 5; ++k) {
                    first[k] = s->h[M::kDefender1 + k];
                    EXPECT_EQ(ClassOf(first[k]), classes[k]);
                    // Each defender must be within 60 units of the "bdspawn1" spawn point.
                    EXPECT_LT(GroundDistance(first[k], spawn.x, spawn.z), 60.0);
                    EXPECT_TRUE(HasOrder(first[k], kCmdCodeAttack, user)) << k;
                }
                // The order time has not moved yet, because the first re-order happens at second
                // 15.
                EXPECT_EQ(s->i[M::kDefenderOrder], 15);
            }
            if (line == 8) {
                ++checks;
                EXPECT_EQ(s->i[M::kDefenderOrder], 23);  // re-armed in whole seconds
                for (int k = 0; k < 5; ++k) EXPECT_EQ(s->h[M::kDefender1 + k], first[k]);
            }
            if (line == 12) {
                ++checks;
                EXPECT_EQ(s->i[M::kDefenderOrder], 31);
                EXPECT_EQ(LiveOf("avtank").size(), 3u);
                EXPECT_EQ(LiveOf("avfigh").size(), 2u);
                for (int k = 0; k < 5; ++k) {
                    EXPECT_NE(s->h[M::kDefender1 + k], first[k]);
                    EXPECT_TRUE(HasOrder(s->h[M::kDefender1 + k], kCmdCodeAttack, user)) << k;
                }
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misns310.wav"), 1);
    // Six "avtank" builds on team 2: three in the first group and three in the replacement.
    EXPECT_EQ(LogCount(r, "build avtank 2"), 6);
}

// Both patrol triggers hold in the first check: two pairs come and the second holds the
// handles. A patrol craft meeting an enemy turns both on it and the defender cycle on, which
// with no defenders yet brings five at its next order.
TEST_F(Misns3Script, PatrolsBothFireInOneCheckAndTheAlertStartsTheDefenderCycle) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns3.qmn",
        "step 200\nmove bomb1 path:patroltrig1\nmove bomb2 path:patroltrig2\nuntil voice misns219.wav max 6\nwait 0\n"  // 1..5
        "until voice misns220.wav max 4\nwait 0\nuntil time 15.3 max 12\nwait 0\n",                                   // 6..9
        [&](int line) {
            M* s = Script();
            if (line == 5) {
                ++checks;
                EXPECT_TRUE(s->b[M::kPatrolSent]);
                // Four "bvraz" means two pairs. The script's handles point only to the second
                // pair, the one near "patrolspawn2".
                EXPECT_EQ(LiveOf("bvraz").size(), 4u);
                const Vector2D second = PathPoint("patrolspawn2");
                for (int k = 0; k < 2; ++k) {
                    EXPECT_LT(GroundDistance(s->h[M::kPatrol1 + k], second.x, second.z), 60.0) << k;
                    EXPECT_TRUE(HasOrder(s->h[M::kPatrol1 + k], kCmdCodeGo, 0, "patrolpath2")) << k;
                    EXPECT_EQ(GameObject::FromHandle(s->h[M::kPatrol1 + k])->independence, 0);
                }
                EXPECT_FALSE(s->b[M::kDefendersActive]);
                // Placing the user 100 units from the first patrol craft sets up the meeting that
                // fires the alert at the next check.
                PlaceBeside(GetPlayerHandle(), s->h[M::kPatrol1], 100.0, 0.0);
            }
            if (line == 7) {
                ++checks;
                EXPECT_TRUE(s->b[M::kDefendersActive]);
                EXPECT_TRUE(s->b[M::kPatrolAlerted]);
                for (int k = 0; k < 2; ++k) EXPECT_TRUE(HasOrder(s->h[M::kPatrol1 + k], kCmdCodeAttack, GetPlayerHandle())) << k;
                // The alert sets the defender cycle going, but no defender has been built yet;
                // they come at its next order.
                EXPECT_TRUE(LiveOf("avtank").empty());
                PlaceAt(GetPlayerHandle(), PathPoint("homesweethome").x, PathPoint("homesweethome").z);
            }
            if (line == 9) {
                ++checks;
                EXPECT_EQ(LiveOf("avtank").size(), 3u);
                EXPECT_EQ(LiveOf("avfigh").size(), 2u);
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    const double sent = LogTime(r, "voice misns219.wav");
    EXPECT_NEAR(sent, 5.0, 0.3);
    // The voice is played once for each pair sent, and both pairs came in the same check.
    EXPECT_EQ(LogCount(r, "voice misns219.wav"), 2);
    EXPECT_EQ(LogCount(r, "voice misns220.wav"), 1);
    // Checks run at 5 s, then 8 s, so the alert found at 8 s gives this time.
    EXPECT_NEAR(LogTime(r, "voice misns220.wav"), 8.0, 0.3);  // the next 3-s check
}

TEST_F(Misns3Script, EachMineFieldIsLaidOnce) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns3.qmn",
                                  "step 200\nwait 0.2\nmove user path:minetrig1b\nwait 0.4\nmove user path:minetrig1\n"  // 1..5
                                  "wait 0.4\nwait 0\nmove user path:minetrig2\nwait 0.4\nmove user path:minetrig3b\n"    // 6..10
                                  "wait 0.4\nwait 0\n",
                                  [&](int line) {
                                      if (line == 7) {
                                          ++checks;
                                          // Both "minetrig1b" and "minetrig1" were entered, yet
                                          // only 11 mines exist, so the first field was laid once.
                                          EXPECT_EQ(LiveOf("proxmine").size(), 11u);
                                      }
                                      if (line == 12) {
                                          ++checks;
                                          // Across all three fields there are 34 mines; one lies
                                          // within 5 units of "path_34", the last point laid.
                                          EXPECT_EQ(LiveOf("proxmine").size(), 34u);
                                          const Vector2D last = PathPoint("path_34");
                                          double nearest = 1e30;
                                          for (uint32_t mine : LiveOf("proxmine"))
                                              nearest = std::min(nearest, GroundDistance(mine, last.x, last.z));
                                          EXPECT_LT(nearest, 5.0);
                                      }
                                  });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    // The build count equals the live count, so no field was laid twice.
    EXPECT_EQ(LogCount(r, "build proxmine"), 34);
}

// The recycler down: four hunters along their paths, each calling its two escorts when the
// user comes within 410; the warnings and the deadline no longer apply; home wins once
// "misns303.wav" is done.
TEST_F(Misns3Script, RecyclerDownSendsHuntersWithEscortsAndOnlyHomeEndsIt) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns3.qmn",
        "step 200\nwait 0.4\nkill avrecy1_recycler\nwait 0.4\nwait 0\nmove user path:bdspawn1\nwait 0.4\nwait 0\n"  // 1..8
        "move user path:don'tgohere\nwait 0.4\nmove user path:iwarnedyou\nwait 1\nskip 600\nwait 1\nwait 0\n"        // 9..15
        "move user path:homesweethome\nuntil ended max 8\n",
        [&](int line) {
            M* s = Script();
            if (line == 5) {
                ++checks;
                EXPECT_TRUE(s->b[M::kRecyclerDestroyed]);
                const char* classes[4] = {"avtank", "avfigh", "avfigh", "avtank"};
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(ClassOf(s->h[M::kHunter1 + k]), classes[k]);
                    const std::string path = "bdpath" + std::to_string(k + 1);
                    EXPECT_TRUE(HasOrder(s->h[M::kHunter1 + k], kCmdCodeGo, 0, path.c_str())) << k;
                    EXPECT_FALSE(s->b[M::kEscorted1 + k]);
                }
            }
            if (line == 8) {
                ++checks;
                const char* escorts[4][2] = {{"avtank", "avtank"}, {"avfigh", "avfigh"}, {"avfigh", "avtank"}, {"avtank", "avtank"}};
                for (int k = 0; k < 4; ++k) {
                    EXPECT_TRUE(s->b[M::kEscorted1 + k]);
                    for (int e = 0; e < 2; ++e) {
                        // Escorts are stored two per hunter, so hunter k's escorts sit at kEscort1
                        // + 2k and + 2k + 1.
                        const uint32_t escort = s->h[M::kEscort1 + 2 * k + e];
                        EXPECT_EQ(ClassOf(escort), escorts[k][e]) << k;
                        EXPECT_TRUE(HasOrder(escort, kCmdCodeFollow, s->h[M::kHunter1 + k])) << k;
                    }
                }
            }
            if (line == 15) {
                ++checks;
                EXPECT_FALSE(s->b[M::kWarnedNear] || s->b[M::kWarnedInside] || s->b[M::kDeadlineVoice]);
            }
        },
        false, 5.0);
    EXPECT_EQ(checks, 3) << WalkLog(r);
    // Two "avtank" hunters plus five "avtank" escorts (2 + 2 + 0 + 1 + 0 counted across the pairs
    // above ... 2, 0, 1, 2) give 2 + 5.
    EXPECT_EQ(LogCount(r, "build avtank 2"), 2 + 5);
    for (const char* voice : {"voice misns304.wav", "voice misns305.wav", "voice misns306.wav"})
        EXPECT_LT(LogTime(r, voice), 0.0) << voice;
    const double home = LogTime(r, "voice misns303.wav");
    EXPECT_GT(home, 600.0) << WalkLog(r);
    // The win is logged at least 3 s after the home voice starts, which is when that voice has
    // finished.
    EXPECT_GE(EndTime(r, "won misns3w1.des"), home + 3.0) << WalkLog(r);
}

// With the recycler standing: "don'tgohere" only warns; "iwarnedyou" ends the mission once its
// voice is done; so does the deadline.
TEST_F(Misns3Script, WarningsAndDeadlineEndAfterTheirVoices) {
    {
        const WalkResult r = PlayWalk("misns3.qmn",
                                      "step 200\nwait 0.4\nmove user path:don'tgohere\nwait 1\nmove user path:iwarnedyou\n"
                                      "until ended max 6\n",
                                      {}, false, 5.0);
        const double warned = LogTime(r, "voice misns305.wav");
        const double inside = LogTime(r, "voice misns306.wav");
        EXPECT_GT(warned, 0.0) << WalkLog(r);
        // The inside voice comes after the one-second wait on the warning path, hence more than
        // 0.9 s after the warning.
        EXPECT_GT(inside, warned + 0.9);
        EXPECT_GE(EndTime(r, "lost misns3l2.des"), inside + 3.0) << WalkLog(r);
    }
    {
        // Skipping 599 s and waiting 1 s crosses the 600 s deadline, so its voice must fall
        // between 600 and 601 s.
        const WalkResult r = PlayWalk("misns3.qmn", "step 200\nwait 0.4\nskip 599\nwait 1\nuntil ended max 8\n", {}, false, 5.0);
        const double deadline = LogTime(r, "voice misns304.wav");
        EXPECT_GT(deadline, 600.0) << WalkLog(r);
        EXPECT_LT(deadline, 601.0);
        // The loss follows the deadline voice by at least 3 s, once that voice is done.
        EXPECT_GE(EndTime(r, "lost misns3l1.des"), deadline + 3.0) << WalkLog(r);
    }
}

}  // namespace
