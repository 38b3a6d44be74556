// Campaign map 18 played from its mission file: the earthquake from the first frame and after a
// load, the opening's falling height, the transport's healing, its finding by the user or by its
// nearest enemy with the spawn groups and the defence waves, the fall with its count-down and
// voices, and the four ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "interface/hudbasic.h"
#include "missions/campaign1/misn18mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "weapons/sceneeffects.h"
#include "campaign_walk.h"

namespace {

using M = Misn18Mission;

class Misn18Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

float Health(uint32_t handle) {
    GameObject* o = GameObject::FromHandle(handle);
    return o ? o->curHealth : -1.0f;
}

constexpr const char* kFound = "step 200\nwait 1\nmove user path:transfound\nuntil voice misn1816.wav max 2\n";
constexpr const char* kFall =
    "kill hbtrn20049_m4qbuilding\nkill hbtrn20050_m4qbuilding\nkill hbtrn20051_m4qbuilding\n"
    "kill hbtrn20052_m4qbuilding\nuntil voice misn1804.wav max 2\n";

// The arrays start at their defaults (the opening at 6000, the escape camera at 1500); the
// first frame starts the earthquake at 2, and a saved game brings it back at 2.
TEST_F(Misn18Script, DefaultsAndTheEarthquakeFromTheFirstFrameAndAfterALoad) {
    int checks = 0;
    const WalkResult r = PlayWalk("misn18.qmn", "step 200\nwait 2\nsave quake\nload quake\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            ExpectNoFlagOrDeadline(*s);
            for (uint32_t handle : s->h) EXPECT_EQ(handle, 0u);
            EXPECT_EQ(s->i[M::kIntroHeight], 6000);
            EXPECT_EQ(s->i[M::kEscapeHeight], 1500);
            for (int k = 2; k < 5; ++k) EXPECT_EQ(s->i[k], 0);
            EXPECT_EQ(Quake_Effect().magnitude, 0.0f);
        }
        if (line == 3) {
            ++checks;
            EXPECT_EQ(Quake_Effect().magnitude, 2.0f);
            EXPECT_EQ(s->i[M::kQuakeMagnitude], 2);
            // The opening's height falls 300 a second of (smoothed) frame time.
            EXPECT_LT(s->i[M::kIntroHeight], 6000 - 400);
            EXPECT_GE(s->i[M::kIntroHeight], 6000 - 620);
            EXPECT_NEAR(s->f[M::kFindDeadline], 600.0f, 0.01f);
        }
        // Saved at 2; stopped before the load so that only the load can start it again.
        if (line == 4) Quake_Effect().Stop();
        if (line == 6) {
            ++checks;
            EXPECT_EQ(Quake_Effect().magnitude, 2.0f);
            EXPECT_TRUE(s->b[M::kStarted]);
            EXPECT_EQ(s->h[M::kTransport], GetHandle("hbtran0038_m4qbuilding"));
        }
    });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "objective misn1801.otf white"), 0.0);
}

// Before the transport is found it heals once a second (100) and each building 50; once found
// it heals 100 every frame while the buildings stand.
TEST_F(Misn18Script, TheTransportHealsWhileItsBuildingsStand) {
    float transport = 0.0f, building = 0.0f;
    int checks = 0;
    const WalkResult r = PlayWalk("misn18.qmn", "step 200\nwait 6\nwait 1\nmove user path:transfound\nwait 0.2\nwait 1\nwait 1\nwait 0\n",
                                  [&](int line) {
                                      M* s = Script();
                                      if (line == 3) {
                                          Damage(s->h[M::kTransport], 3000.0f);
                                          Damage(s->h[M::kBuilding1], 3000.0f);
                                          transport = Health(s->h[M::kTransport]);
                                          building = Health(s->h[M::kBuilding1]);
                                      }
                                      if (line == 4) {
                                          ++checks;
                                          EXPECT_NEAR(Health(s->h[M::kTransport]) - transport, 100.0f, 0.5f);
                                          EXPECT_NEAR(Health(s->h[M::kBuilding1]) - building, 50.0f, 0.5f);
                                      }
                                      if (line == 7) {
                                          ++checks;
                                          // The last tick before the finding has passed.
                                          EXPECT_TRUE(s->b[M::kFound]);
                                          transport = Health(s->h[M::kTransport]);
                                          building = Health(s->h[M::kBuilding1]);
                                      }
                                      if (line == 8) {
                                          ++checks;
                                          EXPECT_NEAR(Health(s->h[M::kTransport]) - transport, 500.0f, 0.5f);
                                          EXPECT_EQ(Health(s->h[M::kBuilding1]), building);
                                      }
                                  });
    EXPECT_EQ(checks, 3) << WalkLog(r);
}

// The transport's nearest enemy, seen every 3 s, within 200 finds it too. A group already sent
// by its own trigger is not sent again: the finding sends the other two. The defence waves come
// 180 s later, and a wave all dead brings the next, after the fall too.
TEST_F(Misn18Script, FoundByItsNearestEnemyTheGroupsAndTheDefenceWaves) {
    std::vector<uint32_t> group1;
    float waveTime = 0.0f;
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn18.qmn",
        std::string("step 200\nwait 1\nmove user path:spawn1a\nwait 0.2\nwait 3.2\nwait 0\nskip 179\nwait 1.6\nwait 0\n") +
            kFall + "wait 0.2\nwait 0.2\nwait 0\n",
        [&](int line) {
            M* s = Script();
            switch (line) {
                case 5:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kGroup1Sent]);
                    EXPECT_FALSE(s->b[M::kGroup1Sent + 1]);
                    EXPECT_FALSE(s->b[M::kFound]);
                    group1 = {s->h[M::kGroupCraft1], s->h[M::kGroupCraft1 + 1]};
                    EXPECT_TRUE(HasOrder(group1[0], kCmdCodeGo, 0, "transport1"));
                    EXPECT_TRUE(HasOrder(group1[1], kCmdCodeGo, 0, "transport2"));
                    // A tank of the user's side beside the transport; the user goes home.
                    PlaceAt(BuildObject("avtank", 1, "transfound"), 3800.0, 3650.0);
                    PlaceAt(s->h[M::kUser], 2400.0, 2000.0);
                    break;
                case 6:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kFound]);
                    EXPECT_EQ(s->h[M::kGroupCraft1], group1[0]);
                    EXPECT_EQ(s->h[M::kGroupCraft1 + 1], group1[1]);
                    for (int g = 1; g < 3; ++g) EXPECT_TRUE(s->b[M::kGroup1Sent + g]);
                    EXPECT_TRUE(HasOrder(s->h[M::kGroupCraft1 + 5], kCmdCodeGo, 0, "transport6"));
                    waveTime = s->f[M::kWaveTime];
                    EXPECT_FALSE(s->b[M::kWavesStarted]);
                    break;
                case 9:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kWavesStarted]);
                    for (int k = 0; k < 4; ++k) {
                        EXPECT_EQ(ClassOf(s->h[M::kWave1 + k]), "hvsav");
                        EXPECT_TRUE(HasOrder(s->h[M::kWave1 + k], kCmdCodeAttack, s->h[M::kRecycler]));
                    }
                    break;
                case 15:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kFallen]);
                    for (int k = 0; k < 4; ++k) Damage(s->h[M::kWave1 + k], 1e9f);
                    break;
                case 17:
                    ++checks;
                    for (int k = 0; k < 4; ++k) EXPECT_EQ(ClassOf(s->h[M::kWave1 + k]), "hvsav") << k;
                    break;
                default:
                    break;
            }
        });
    EXPECT_EQ(checks, 5) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "build hvsat 2"), 6);
    EXPECT_NEAR(waveTime, LogTime(r, "voice misn1816.wav") + 180.0, 0.01);
}

// The buildings fall before the defence time: no wave ever starts. The fall starts the
// count-down (180, 120, 30) and the voices at +60, +85, +115 and +140, and the transport goes.
TEST_F(Misn18Script, TheFallItsCountDownAndVoicesAndNoWaveAfterIt) {
    uint32_t transport = 0;
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn18.qmn",
        std::string(kFound) + kFall +
            "wait 0.4\nwait 0\nskip 58\nwait 2\nskip 23\nwait 2\nskip 28\nwait 2\nskip 23\nwait 2\nskip 40\nwait 1\nwait 0\n",
        [&](int line) {
            M* s = Script();
            if (line == 5) transport = s->h[M::kTransport];
            if (line == 12) {
                ++checks;
                EXPECT_TRUE(s->b[M::kFallen]);
                EXPECT_EQ(GameObject::FromHandle(transport), nullptr);
                EXPECT_TRUE(s->b[M::kTransportDestroyed]);
                EXPECT_EQ(s->i[M::kQuakeMagnitude], 6);
            }
            if (line == 22) {
                ++checks;
                EXPECT_FALSE(s->b[M::kWavesStarted]);
            }
        },
        false, 0.0);
    EXPECT_EQ(checks, 2) << WalkLog(r);
    const double fell = LogTime(r, "voice misn1804.wav");
    ASSERT_GT(fell, 0.0) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "timer start 180"), fell);
    const char* voices[4] = {"voice misn1809.wav", "voice misn1810.wav", "voice misn1811.wav", "voice misn1812.wav"};
    const double after[4] = {60.0, 85.0, 115.0, 140.0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_GT(LogTime(r, voices[k]) - fell, after[k]) << k;
        EXPECT_LT(LogTime(r, voices[k]) - fell, after[k] + 0.21) << k;
    }
    EXPECT_EQ(LogCount(r, "build hvsav 2"), 1);  // the first raider only
}

// Not found in 600 s: "misn18l1.des" 5 s after the voice.
TEST_F(Misn18Script, NotFoundInTenMinutes) {
    const WalkResult r = PlayWalk("misn18.qmn", "step 200\nwait 1\nskip 598\nwait 1.4\nuntil ended max 8\n", {}, false, 10.0);
    const double v = LogTime(r, "voice misn1806.wav");
    EXPECT_GT(v, 600.0) << WalkLog(r);
    EXPECT_NEAR(EndTime(r, "lost misn18l1.des"), v + 5.0, 0.21) << WalkLog(r);
}

// The count-down at 0 with the user away: the escape camera climbing 500 a frame from 2000 and
// "misn18l2.des" 7 s later. Home after the fall: won with no debriefing 12 s later, and the
// count-down running out then loses nothing. The recycler lost: "misn18l3.des" 7 s later.
TEST_F(Misn18Script, TheEnds) {
    std::vector<int32_t> heights;
    WalkOptions options;
    options.map = "misn18.qmn";
    options.walk = std::string(kFound) + kFall + "wait 0.2\nwait 0.6\nuntil ended max 10\n";
    options.install = Startup_InstallAll;
    options.everyFrame = [&]() {
        M* s = Script();
        if (s && s->b[M::kEscapeCamera]) heights.push_back(s->i[M::kEscapeHeight]);
    };
    options.beforeStep = [&](int line) {
        if (line == 10) MissionTimer_Instance().timer = 0;
    };
    const WalkResult escape = Walk_Run(options);
    const double v = LogTime(escape, "voice misn1807.wav");
    ASSERT_GT(v, 0.0) << WalkLog(escape);
    // The escape scene took the camera over from the opening.
    EXPECT_EQ(LogCount(escape, "camera on"), 2);
    EXPECT_EQ(LogCount(escape, "camera off"), 1);
    EXPECT_NEAR(EndTime(escape, "lost misn18l2.des"), v + 7.0, 0.21) << WalkLog(escape);
    ASSERT_GE(heights.size(), 3u);
    EXPECT_EQ(heights[0], 2000);
    for (size_t k = 1; k < heights.size(); ++k) EXPECT_EQ(heights[k] - heights[k - 1], 500);

    options.walk = std::string(kFound) + kFall + "move user path:homepad\nwait 0.4\nmove user path:transfound\nwait 0.6\nuntil ended max 14\n";
    options.beforeStep = [&](int line) {
        if (line == 13) MissionTimer_Instance().timer = 0;
    };
    heights.clear();
    const WalkResult won = Walk_Run(options);
    const double w = LogTime(won, "voice misn1808.wav");
    ASSERT_GT(w, 0.0) << WalkLog(won);
    EXPECT_NEAR(EndTime(won, "won nofile"), w + 12.0, 0.21) << WalkLog(won);
    EXPECT_EQ(LogCount(won, "misn1807.wav"), 0);
    EXPECT_TRUE(heights.empty());

    const WalkResult lost = PlayWalk("misn18.qmn", "step 200\nwait 0.4\nkill avrecy2_recycler\nuntil ended max 10\n", {}, false, 10.0);
    const double l = LogTime(lost, "voice misn1704.wav");
    ASSERT_GT(l, 0.0) << WalkLog(lost);
    EXPECT_NEAR(EndTime(lost, "lost misn18l3.des"), l + 7.0, 0.21);
}

}  // namespace
