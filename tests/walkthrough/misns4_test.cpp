// Second campaign map 4 played from its mission file: the start and its count-down, the haulers
// every 45 s sent along "escort" as they are made, the arrivals, the rockets that come only
// while the third hauler lives, and the ends (two haulers arriving in one frame win too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "missions/campaign2/misns4mission.h"
#include "missions/scripthelpers.h"
#include "missions/scriptstate.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misns4Mission;

class Misns4Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// Up to the first three haulers: the count-down waited out, then 45 s per hauler.
const char* const kThreeHaulers =
    "step 200\nwait 0.4\nskip 419\nuntil time 420.5 max 2\nskip 44\nuntil time 466 max 2\nskip 43\nuntil time 511.5 max 3\n";
// The fourth and the fifth.
const char* const kTwoMore = "skip 43\nuntil time 557 max 3\nskip 43\nuntil time 602.5 max 3\n";

TEST_F(Misns4Script, MissionFileLeavesDefaultsAndTheFirstFrameStartsTheCountDown) {
    int checks = 0;
    int32_t scrap = 0;
    const WalkResult r = PlayWalk("misns4.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            for (int k = 0; k < 29; ++k) EXPECT_EQ(s->b[k], k >= M::kAlive1 && k < M::kAlive1 + 5) << k;
            for (float t : s->f) EXPECT_EQ(t, kScriptNotArmed);
            for (uint32_t handle : s->h) EXPECT_EQ(handle, 0u);
            EXPECT_EQ(s->i[M::kExpected], 5);
            EXPECT_EQ(s->i[M::kSpawned], 0);
            EXPECT_EQ(s->i[M::kLost], 0);
            EXPECT_EQ(s->i[M::kArrived], 0);
            scrap = GetScrap(1);
        }
        if (line == 3) {
            ++checks;
            EXPECT_NEAR(s->f[M::kNextHauler], 420.0f, 0.3f);
            EXPECT_NEAR(s->f[M::kWakeUpTime], 30.0f, 0.3f);
            EXPECT_NEAR(s->f[M::kEscortTime], 30.0f, 0.3f);
            EXPECT_NEAR(s->f[M::kGuardTime], 100.0f, 0.3f);
            EXPECT_EQ(GetScrap(1), std::min(scrap + 50, GetMaxScrap(1)));
            EXPECT_EQ(GetPilot(2), std::min(30, GetMaxPilot(2)));
            const uint32_t pod = s->h[M::kBridgePod];
            EXPECT_EQ(ClassOf(pod), "spcamr");
            EXPECT_EQ(GetTeamNum(pod), 1);
            EXPECT_EQ(GameObject::FromHandle(pod)->spriteIndex, Seam_Render().spriteFind("Bridge"));
            EXPECT_NE(Seam_Render().spriteFind("Bridge"), 0);
            EXPECT_EQ(LiveOf("abtowe").size(), 2u);
            EXPECT_EQ(LiveOf("ablpow").size(), 2u);
            ASSERT_EQ(LiveOf("svcnst").size(), 1u);
            EXPECT_EQ(GetTeamNum(LiveOf("svcnst")[0]), 1);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "timer start 420"), 0.0) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "objective misns4.otf white"), 0.0);
    EXPECT_EQ(LogTime(r, "voice misns410.wav"), 0.0);
}

// The count-down stops and hides at the first hauler; a hauler comes every 45 s up to five,
// each joining the list and sent along "escort" as it is made, and its unit takes the order. A
// hauler at the goal arrives once.
TEST_F(Misns4Script, HaulersComeEveryFortyFiveSecondsAlongTheEscortAndArriveOnce) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns4.qmn",
        std::string(kThreeHaulers) + kTwoMore + "wait 0\n"  // 9..13
                                     "skip 60\nwait 0.4\nwait 0\n",  // 14..16
        [&](int line) {
            M* s = Script();
            if (line == 4) {
                // The count-down runs until the first hauler.
                ++checks;
                EXPECT_EQ(s->i[M::kSpawned], 0);
            }
            if (line == 5) {
                ++checks;
                EXPECT_EQ(s->i[M::kSpawned], 1);
                const uint32_t first = s->h[M::kHauler1];
                EXPECT_EQ(ClassOf(first), "svhaul");
                EXPECT_EQ(GetTeamNum(first), 1);
                EXPECT_TRUE(HasOrder(first, kCmdCodeGo, 0, "escort"));
                EXPECT_NEAR(s->f[M::kNextHauler], 420.2f + 45.0f, 0.5f);
                const Vector2D goal = PathPoint("goal");
                PlaceAt(first, goal.x, goal.z);
            }
            if (line == 13) {
                ++checks;
                EXPECT_EQ(s->i[M::kSpawned], 5);
                EXPECT_EQ(s->i[M::kArrived], 1);
                EXPECT_TRUE(s->b[M::kArrived1]);
                EXPECT_EQ(s->f[M::kNextHauler], kScriptNotArmed);
                // Each unit took its order and drives away from the spawn (the last one just made).
                const Vector2D spawn = PathPoint("spawn1");
                for (int k = 1; k < 5; ++k) {
                    EXPECT_TRUE(HasOrder(s->h[M::kHauler1 + k], kCmdCodeGo, 0, "escort")) << k;
                    if (k == 4) continue;
                    EXPECT_EQ(GetCurrentCommand(s->h[M::kHauler1 + k]), kCmdCodeGo) << k;
                    EXPECT_GT(GroundDistance(s->h[M::kHauler1 + k], spawn.x, spawn.z), 1.0) << k;
                }
            }
            if (line == 16) {
                ++checks;
                EXPECT_EQ(s->i[M::kArrived], 1);
                EXPECT_EQ(LiveOf("svhaul").size(), 5u);
            }
        });
    EXPECT_EQ(checks, 4) << WalkLog(r);
    const double first = LogTime(r, "build svhaul 1");
    EXPECT_NEAR(first, 420.2, 0.3);
    EXPECT_EQ(LogTime(r, "timer stop"), first);
    EXPECT_EQ(LogTime(r, "timer hide"), first);
    EXPECT_EQ(LogTime(r, "voice misns402.wav"), first);
    EXPECT_EQ(LogCount(r, "build svhaul 1"), 5);
    EXPECT_EQ(LogCount(r, "timer hide"), 1);
}

// The rockets: at the rocket time 150 s after the bridge is cleared, or at once when the third
// hauler comes near "warn1"; never once the third hauler is dead.
TEST_F(Misns4Script, RocketsComeOnlyWhileTheThirdHaulerLives) {
    struct Case {
        const char* name;
        bool killThird;
        bool nearWarning;
        size_t rockets;  // after the rocket time
    };
    const Case cases[] = {
        {"at the rocket time", false, false, 4},
        {"third hauler dead", true, false, 0},
        {"third hauler near the warning point", false, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int checks = 0;
        const WalkResult r = PlayWalk(
            "misns4.qmn",
            std::string(kThreeHaulers) +
                "move user path:sbridge\nwait 0.4\nkill all:avtank\nkill all:avhraz\nuntil voice misns405.wav max 2\n"  // 9..13
                "wait 0\nskip 148\nwait 0.4\nwait 0\nwait 2\nwait 0\n",                                             // 14..19
            [&](int line) {
                M* s = Script();
                if (line == 9) {
                    EXPECT_TRUE(IsAlive(s->h[M::kHauler1 + 2]));
                    if (c.killThird) Damage(s->h[M::kHauler1 + 2], 1e7f);
                    if (c.nearWarning) {
                        const Vector2D warn = PathPoint("warn1");
                        PlaceAt(s->h[M::kHauler1 + 2], warn.x + 150.0f, warn.z);
                    }
                }
                if (line == 14) {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kBridgeCleared]);
                    EXPECT_NEAR(s->f[M::kRocketTime], Clock_GetTime() + 150.0f, 0.5f);
                    EXPECT_EQ(LiveOf("avrckt").size(), c.nearWarning ? 4u : 0u);
                }
                if (line == 17) {
                    ++checks;
                    EXPECT_EQ(LiveOf("avrckt").size(), c.nearWarning ? 4u : 0u);
                }
                if (line == 19) {
                    ++checks;
                    EXPECT_EQ(LiveOf("avrckt").size(), c.rockets);
                    for (int k = 0; k < int(c.rockets); ++k)
                        EXPECT_TRUE(HasOrder(s->h[M::kRocket1 + k], kCmdCodeGo, 0, "sbridge")) << k;
                }
            });
        EXPECT_EQ(checks, 3) << WalkLog(r);
        EXPECT_GT(LogTime(r, "plan misns4.aip"), 0.0) << WalkLog(r);
        EXPECT_EQ(LogCount(r, "build avrckt 2"), int(c.rockets));
    }
}

// The second loss names "misns4l1.des" 15 s ahead; a third loss within those 15 s names it
// again, 15 s after itself.
TEST_F(Misns4Script, SecondLossFailsFifteenSecondsLaterAndEachFurtherLossNamesItAgain) {
    const WalkResult r = PlayWalk("misns4.qmn",
                                  std::string(kThreeHaulers) +
                                      "kill new:svhaul\nwait 0.4\nkill new:svhaul\nwait 0.4\nwait 5\nkill new:svhaul\n"
                                      "until ended max 25\n",
                                  {}, false, 20.0);
    EXPECT_EQ(LogCount(r, "voice misns403.wav"), 3) << WalkLog(r);
    double third = -1.0;
    int seen = 0;
    for (const std::string& line : r.log) {
        long frame = 0;
        double time = 0.0;
        if (line.find("voice misns403.wav") != std::string::npos && std::sscanf(line.c_str(), "%ld %lf", &frame, &time) == 2 &&
            ++seen == 3)
            third = time;
    }
    EXPECT_GT(third, 0.0);
    EXPECT_NEAR(EndTime(r, "lost misns4l1.des"), third + 15.0, 0.5) << WalkLog(r);
}

// Four arrivals win, 10 s later, with the fifth still on its way; and when the fourth and the
// fifth arrive in the same frame the win comes all the same.
TEST_F(Misns4Script, FourArrivalsWinAndTwoInOneFrameToo) {
    {
        const WalkResult r = PlayWalk("misns4.qmn",
                                      std::string(kThreeHaulers) +
                                          "wait 0\nwait 0.4\nskip 43\nuntil time 557 max 3\nwait 0\n",
                                      [&](int line) {
                                          M* s = Script();
                                          if (line == 9) {
                                              for (int k = 0; k < 3; ++k)
                                                  PlaceAt(s->h[M::kHauler1 + k], PathPoint("goal", k + 1).x, PathPoint("goal", k + 1).z);
                                          }
                                          if (line == 13) {
                                              const Vector2D goal = PathPoint("goal", 4);
                                              PlaceAt(s->h[M::kHauler1 + 3], goal.x, goal.z);
                                          }
                                      },
                                      false, 12.0);
        EXPECT_EQ(r.log.back().rfind("won misns4w1.des", 0), 0u) << WalkLog(r);
    }
    {
        int checks = 0;
        double together = -1.0;
        const WalkResult r = PlayWalk(
            "misns4.qmn",
            std::string(kThreeHaulers) + "wait 0\n" + kTwoMore + "wait 0\nwait 0.4\nwait 0\n",  // 9..16
            [&](int line) {
                M* s = Script();
                if (line == 9)
                    for (int k = 0; k < 3; ++k) PlaceAt(s->h[M::kHauler1 + k], PathPoint("goal", k + 1).x, PathPoint("goal", k + 1).z);
                if (line == 14) {
                    ++checks;
                    EXPECT_EQ(s->i[M::kArrived], 3);
                    EXPECT_EQ(s->i[M::kSpawned], 5);
                    EXPECT_FALSE(s->b[M::kWon]);
                    PlaceAt(s->h[M::kHauler1 + 3], PathPoint("goal", 4).x, PathPoint("goal", 4).z);
                    PlaceAt(s->h[M::kHauler1 + 4], PathPoint("goal", 5).x, PathPoint("goal", 5).z);
                    together = Clock_GetTime();
                }
                if (line == 16) {
                    ++checks;
                    EXPECT_EQ(s->i[M::kArrived], 5);
                    EXPECT_TRUE(s->b[M::kWon]);
                }
            },
            false, 12.0);
        EXPECT_EQ(checks, 2) << WalkLog(r);
        EXPECT_NEAR(EndTime(r, "won misns4w1.des"), together + 10.0, 0.5) << WalkLog(r);
    }
}

}  // namespace
