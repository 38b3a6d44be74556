// Second campaign, map 6 played from its mission file: the mine layers' routes and the mine
// cycle, the counter-attacks (a layer hit, the silo approached, the four groups), the warnings
// and the target reached, and the two ends.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "missions/campaign2/misns6mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misns6Mission;

class Misns6Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// A mine layer of the team built at (x, z), as the planner's would come.
uint32_t LayerAt(double x, double z, int32_t team = 2) {
    AiPath at(nullptr, 1);
    at.points = {{static_cast<float>(x), static_cast<float>(z)}};
    return BuildObjectAtPathRecord("avmine", team, &at);
}

void ClearCommands(uint32_t handle) {
    GameObject* o = GameObject::FromHandle(handle);
    ASSERT_NE(o, nullptr);
    o->curCmd.what = kCmdCodeNone;
    o->nextCmd.what = kCmdCodeNone;
}

UnitProcess* ProcessOf(uint32_t handle) {
    GameObject* o = GameObject::FromHandle(handle);
    return o ? dynamic_cast<UnitProcess*>(o->aiProcess) : nullptr;
}

TEST_F(Misns6Script, MissionFileLeavesDefaultsAndTheFirstFrameSendsTheLayers) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns6.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            ExpectNoFlagOrDeadline(*s);
            for (uint32_t handle : s->h) EXPECT_EQ(handle, 0u);
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
        }
        if (line == 3) {
            ++checks;
            const char* routes[3] = {"s1", "s2", "s3"};
            const char* starts[3] = {"m1", "m2", "m3"};
            for (int k = 0; k < 3; ++k) {
                const uint32_t layer = s->h[M::kLayer + k];
                EXPECT_EQ(ClassOf(layer), "avmine") << k;
                EXPECT_LT(GetDistanceToPath(s->h[M::kLayer + k], starts[k], 0), 1.0f) << k;
                EXPECT_TRUE(HasOrder(layer, kCmdCodeGo, 0, routes[k])) << k;
            }
            // Each layer restarted the cycle at its slot: the last one's.
            EXPECT_EQ(s->i[M::kCycleIndex], 2);
            EXPECT_EQ(s->h[M::kTarget], GetHandle("abcafe8_m4qbuilding"));
            for (int slot : {int(M::kHowitzer3), int(M::kHowitzer4), int(M::kDefender1), int(M::kDefender2),
                             int(M::kTurret0), int(M::kTurret1)})
                EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeDefend, 0)) << slot;
            EXPECT_EQ(GetScrap(1), 20);
            EXPECT_NEAR(s->f[M::kMineCycle], 10.0f, 0.3f);
            EXPECT_NEAR(s->f[M::kPlanTime], 120.0f, 0.3f);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(s->f[M::kCounterCheck + k], 3.0f, 0.3f) << k;
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "voice misns601.wav"), 0.0);
    EXPECT_EQ(LogTime(r, "objective misns602.otf white"), 0.0);
}

// A new layer takes the route whose "m" path's point 1 is strictly nearest, "m1" to "m3" in
// that order (a tie keeps the earlier), that route's slot and the cycle index there; a team-1
// layer and a layer on a map without the paths are not entered.
TEST_F(Misns6Script, ALayerTakesTheRouteOfTheStrictlyNearestMinePath) {
    struct Case {
        double x, z;
        int slot;  // -1: not entered
        int32_t team;
    };
    // Points 1 of the mine paths: m1 (2600, 3100), m2 (3200, 3100), m3 (3800, 3100).
    static const Case kCases[] = {
        {2600, 3000, 0, 2}, {3150, 3000, 1, 2}, {3900, 2500, 2, 2},
        {2900, 3100, 0, 2},  // as near m1 as m2
        {3500, 3100, 1, 2},  // as near m2 as m3
        {2600, 3000, -1, 1},
    };
    int checks = 0;
    const WalkResult r = PlayWalk("misns6.qmn", "step 200\nwait 0.4\nwait 0\n", [&](int line) {
        if (line != 3) return;
        M* s = Script();
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.z << " team " << c.team);
            s->i[M::kCycleIndex] = 5;
            const uint32_t before[3] = {s->h[M::kLayer], s->h[M::kLayer + 1], s->h[M::kLayer + 2]};
            const uint32_t layer = LayerAt(c.x, c.z, c.team);
            ASSERT_NE(layer, 0u);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(s->h[M::kLayer + k], k == c.slot ? layer : before[k]) << k;
            if (c.slot < 0) {
                EXPECT_EQ(s->i[M::kCycleIndex], 5);
                EXPECT_FALSE(HasOrder(layer, kCmdCodeGo, 0));
            } else {
                EXPECT_EQ(s->i[M::kCycleIndex], c.slot);
                const char* routes[3] = {"s1", "s2", "s3"};
                EXPECT_TRUE(HasOrder(layer, kCmdCodeGo, 0, routes[c.slot]));
            }
        }
        // Without the three paths a layer is not entered.
        AiPath* paths[3] = {AiPath_Find("m1"), AiPath_Find("m2"), AiPath_Find("m3")};
        for (AiPath* p : paths) {
            ASSERT_NE(p, nullptr);
            p->label = "gone_" + p->label;
        }
        const uint32_t kept = s->h[M::kLayer];
        s->i[M::kCycleIndex] = 4;
        const uint32_t lost = LayerAt(2600, 3000);
        EXPECT_NE(lost, 0u);
        EXPECT_EQ(s->h[M::kLayer], kept);
        EXPECT_EQ(s->i[M::kCycleIndex], 4);
        EXPECT_FALSE(HasOrder(lost, kCmdCodeGo, 0));
        for (AiPath* p : paths) p->label = p->label.substr(5);
        ++checks;
    });
    EXPECT_EQ(checks, 1) << WalkLog(r);
}

// From 10 s on, every 3 s: a layer with no command and not laying gets a lay-mines order along
// the cycle's path ("s1", "s2", "s3", "m1", "m2", "m3"), and the index moves on, from 5 to 0.
TEST_F(Misns6Script, EveryThreeSecondsAFreeLayerMinesAlongTheCyclesPath) {
    int checks = 0;
    uint32_t layer = 0;
    const WalkResult r = PlayWalk(
        "misns6.qmn",
        "step 200\nwait 0.4\nuntil time 9.8\nuntil time 10.4\nwait 0.6\nuntil time 13.4\nuntil time 16.4\nwait 0\n",
        [&](int line) {
            M* s = Script();
            switch (line) {
                case 3:
                    // One layer left, free, with the cycle at its last path.
                    RemoveObject(s->h[M::kLayer + 1]);
                    RemoveObject(s->h[M::kLayer + 2]);
                    layer = s->h[M::kLayer];
                    ClearCommands(layer);
                    s->i[M::kCycleIndex] = 5;
                    break;
                case 4:
                    ++checks;
                    EXPECT_FALSE(HasOrder(layer, kCmdCodeLayMines, 0));
                    break;
                case 5:
                    ++checks;
                    EXPECT_TRUE(HasOrder(layer, kCmdCodeLayMines, 0, "m3"));
                    EXPECT_EQ(s->i[M::kCycleIndex], 0);
                    EXPECT_NEAR(s->f[M::kMineCycle], 13.2f, 0.3f);
                    break;
                case 6:
                    // Laying, with its command gone: busy, so no order at the next cycle.
                    ++checks;
                    EXPECT_TRUE(Misns6_LayerBusy(layer));
                    ClearCommands(layer);
                    break;
                case 7:
                    ++checks;
                    EXPECT_FALSE(HasOrder(layer, kCmdCodeLayMines, 0));
                    EXPECT_EQ(s->i[M::kCycleIndex], 0);
                    // Done laying: free again.
                    ASSERT_NE(ProcessOf(layer), nullptr);
                    ProcessOf(layer)->nextState = kUStateWait;
                    break;
                case 8:
                    ++checks;
                    EXPECT_TRUE(HasOrder(layer, kCmdCodeLayMines, 0, "s1"));
                    EXPECT_EQ(s->i[M::kCycleIndex], 1);
                    break;
                default:
                    break;
            }
        });
    EXPECT_EQ(checks, 5) << WalkLog(r);
}

// The first hit on any layer brings two "bvraz" at "counter1" and "counter2" against the user,
// once; a later hit on another layer brings none.
TEST_F(Misns6Script, TheFirstHitOnALayerBringsTwoRazorsOnce) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns6.qmn", "step 200\nwait 0.4\nuntil time 10.6\nwait 3\nwait 0\n", [&](int line) {
        M* s = Script();
        if (line == 3) {
            EXPECT_TRUE(LiveOf("bvraz").empty());
            GameObject::FromHandle(s->h[M::kLayer + 1])->enemyShot = Clock_GetTime();
        }
        if (line == 4) {
            ++checks;
            std::vector<uint32_t> razors = LiveOf("bvraz");
            ASSERT_EQ(razors.size(), 2u);
            int atSite[2] = {};
            for (uint32_t& craft : razors) {
                EXPECT_TRUE(HasOrder(craft, kCmdCodeAttack, s->h[M::kUser]));
                for (int k = 0; k < 2; ++k)
                    if (GetDistanceToPath(craft, k == 0 ? "counter1" : "counter2", 0) < 1.0f) ++atSite[k];
            }
            EXPECT_EQ(atSite[0], 1);
            EXPECT_EQ(atSite[1], 1);
            EXPECT_TRUE(s->b[M::kLayerCounter]);
            GameObject::FromHandle(s->h[M::kLayer + 2])->enemyShot = Clock_GetTime();
        }
        if (line == 5) {
            ++checks;
            EXPECT_EQ(LiveOf("bvraz").size(), 2u);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
}

// Each group site is checked every 3 s from the start: the user within 400 of "counter2" (or
// "counter3"), within 200 of "counter4" (or "counter5"), brings two "bvtank" and a "bvturr"
// there, and that site rests 300 s.
TEST_F(Misns6Script, CounterGroupsComeNearTheirSitesAndRestThreeHundredSeconds) {
    int checks = 0;
    auto placeFrom = [](uint32_t user, const char* path, double dx) {
        AiPath* p = AiPath_Find(path);
        ASSERT_NE(p, nullptr);
        PlaceAt(user, p->points[0].x + dx, p->points[0].z);
    };
    const WalkResult r = PlayWalk(
        "misns6.qmn", "step 200\nwait 0.2\nuntil time 3.6\nwait 6\nwait 3.2\nskip 290\nwait 2\nwait 0\n", [&](int line) {
            M* s = Script();
            if (line == 3) {
                // Within 400 of "counter2", far from the other sites.
                placeFrom(s->h[M::kUser], "counter2", -390.0);
            }
            if (line == 4) {
                ++checks;
                EXPECT_EQ(LiveOf("bvtank").size(), 2u + 2u);  // the two defenders and the group
                EXPECT_EQ(LiveOf("bvturr").size(), 1u);
                EXPECT_TRUE(s->b[M::kCounterGroup]);
                EXPECT_FALSE(s->b[M::kCounterGroup + 2]);
                EXPECT_NEAR(s->f[M::kCounterCheck], Clock_GetTime() + 300.0f, 1.0f);
            }
            if (line == 5) {
                ++checks;
                EXPECT_EQ(LiveOf("bvturr").size(), 1u);
                placeFrom(s->h[M::kUser], "counter4", -150.0);
            }
            if (line == 6) {
                ++checks;
                EXPECT_TRUE(s->b[M::kCounterGroup + 2]);
                EXPECT_EQ(LiveOf("bvturr").size(), 2u);
                placeFrom(s->h[M::kUser], "counter2", -390.0);
            }
            if (line == 8) {
                ++checks;
                EXPECT_EQ(LiveOf("bvturr").size(), 3u);
            }
        });
    EXPECT_EQ(checks, 4) << WalkLog(r);
}

// The user's approaches, each answered once: a mine path's point 1 within 250 warns, a howitzer
// within 200 warns, the silo within 400 sends five craft along "counter_attack_path", the target
// within 300 turns the first objective green and marks the target. The plan comes at 120 s.
TEST_F(Misns6Script, ApproachesAreAnsweredOnce) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns6.qmn",
        "step 200\nwait 0.2\nmove user path:m2:1\nwait 0.4\nmove user absilo0_scrapsilo\nwait 0.4\n"  // 1..6
        "move user path:target_approach\nwait 0.4\nmove user path:m1:1\nwait 0.4\nskip 120\nwait 0.4\nwait 0\n",  // 7..13
        [&](int line) {
            M* s = Script();
            if (line == 7) {
                ++checks;
                const std::vector<uint32_t> raid = [] {
                    std::vector<uint32_t> all;
                    for (const char* cls : {"bvltnk", "bvrckt"})
                        for (uint32_t h : LiveOf(cls)) all.push_back(h);
                    return all;
                }();
                EXPECT_EQ(raid.size(), 3u);
                for (uint32_t craft : raid) EXPECT_TRUE(HasOrder(craft, kCmdCodeGo, 0, "counter_attack_path"));
                EXPECT_EQ(LiveOf("bvtank").size(), 2u + 2u);
            }
            if (line == 13) {
                ++checks;
                EXPECT_TRUE(s->b[M::kTargetReached]);
                EXPECT_TRUE(s->b[M::kPlanSet]);
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misns602.wav"), 1) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misns603.wav"), 1);
    EXPECT_EQ(LogCount(r, "voice misns605.wav"), 1);
    const double reached = LogTime(r, "objective misns601.otf green");
    EXPECT_GT(reached, 0.0);
    EXPECT_EQ(LogTime(r, "mark abcafe8_m4qbuilding on"), reached);
    EXPECT_EQ(LogTime(r, "voice misns605.wav"), reached);
    EXPECT_GT(LogTime(r, "plan misns6.aip"), 120.0);
}

// The target destroyed, never reached, wins once "misns609.wav" is done; the recycler lost
// meanwhile changes nothing. The recycler lost alone loses 2 s later.
TEST_F(Misns6Script, TheTargetDestroyedWinsAfterItsVoiceAndTheRecyclerLostLoses) {
    {
        const WalkResult r = PlayWalk(
            "misns6.qmn", "step 200\nwait 1\nkill abcafe8_m4qbuilding\nwait 0.4\nkill svrecy0_recycler\nuntil ended max 6\n",
            {}, false, 6.0);
        const double voice = LogTime(r, "voice misns609.wav");
        EXPECT_GT(voice, 0.0) << WalkLog(r);
        EXPECT_LT(LogTime(r, "objective misns601.otf green"), 0.0);
        // The voice lasts about 3 s; the end is named at the time it is done.
        const double end = EndTime(r, "won misns6w1.des");
        EXPECT_GT(end, voice + 2.8) << WalkLog(r);
        EXPECT_LT(end, voice + 4.2) << WalkLog(r);
    }
    {
        const WalkResult r =
            PlayWalk("misns6.qmn", "step 200\nwait 1\nkill svrecy0_recycler\nwait 0.4\nwait 0\nuntil ended max 6\n",
                     [](int line) {
                         if (line == 5) { EXPECT_TRUE(Script()->b[M::kLost]); }
                     },
                     false, 6.0);
        EXPECT_NEAR(EndTime(r, "lost misns6l1.des"), 3.2, 0.5) << WalkLog(r);
    }
}

}  // namespace
