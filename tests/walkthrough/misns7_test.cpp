// Second campaign, map 7 played from its mission file: the start, the slots new objects take,
// the alarm's raiders, the jail broken and the prisoners boarding, the deliveries that turn
// the installations into the user's own, the plan changes and the three ends.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "missions/campaign2/misns7mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misns7Mission;

class Misns7Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// The jail broken with the APC beside the prisoners' spots, and all three brought within 20 of
// it: they are aboard once "misns704.wav" is queued.
const char* const kAllAboard =
    "step 200\nwait 1\nkill jail\nmove svapc path:apc_pickup\nuntil alive new:sssold max 3\n"
    "move all:sssold path:prisoners_near\nuntil voice misns704.wav max 20\nwait 2\n";  // 1..8

TEST_F(Misns7Script, MissionFileFindsItsLabelsAndTheFirstFrameStartsTheMap) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns7.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            ExpectNoFlagOrDeadline(*s);
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
            struct Named {
                int slot;
                const char* label;
            };
            const Named named[] = {{M::kApc, "svapc"},     {M::kJail, "jail"},         {M::kRig, "rig"},
                                   {M::kPower, "wind_power1"}, {M::kTower, "main_tower"}, {M::kSvMuf, "svmuf"},
                                   {M::kSvRecycle, "svrecycle"}, {M::kBoxes, "boxes"}};
            for (const Named& n : named) {
                EXPECT_NE(s->h[n.slot], 0u) << n.label;
                EXPECT_EQ(s->h[n.slot], GetHandle(n.label)) << n.label;
            }
            for (int slot = M::kPrisoner; slot <= M::kUser; ++slot)
                if (slot != M::kTower && slot != M::kPower) { EXPECT_EQ(s->h[slot], 0u) << slot; }
        }
        if (line == 3) {
            ++checks;
            EXPECT_EQ(GetPilot(1), std::min(8, GetMaxPilot(1)));
            EXPECT_EQ(GetScrap(2), std::min(40, GetMaxScrap(2)));
            EXPECT_EQ(GetPilot(2), std::min(40, GetMaxPilot(2)));
            EXPECT_TRUE(HasOrder(s->h[M::kRig], kCmdCodeBuild, 0));
            for (int slot : {int(M::kGunTower1), int(M::kGunTower2), int(M::kSvRecycle)})
                EXPECT_EQ(GetTeamNum(s->h[slot]), 2) << slot;
            EXPECT_NEAR(s->f[M::kFactoryWatch], 240.0f, 0.3f);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "mark jail on"), 0.0);
    EXPECT_EQ(LogTime(r, "voice misns700.wav"), 0.0);
}

// Each new object takes the first empty slot of its kind; the towers' and power plants' first
// slots are the map's own; a "svmuf" is the user's own factory while the abandoned one stands;
// a "bvmuf" is the enemy factory only when that slot is dead.
TEST_F(Misns7Script, NewObjectsTakeTheFirstEmptySlotOfTheirKind) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns7.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        if (line != 3) return;
        ++checks;
        M* s = Script();
        const uint32_t mainTower = s->h[M::kTower];
        const uint32_t scav[3] = {BuildObject("bvscav", 2, "muf_point"), BuildObject("bvscav", 2, "muf_point"),
                                  BuildObject("bvscav", 2, "muf_point")};
        EXPECT_EQ(s->h[M::kScav], scav[0]);
        EXPECT_EQ(s->h[M::kScav + 1], scav[1]);
        const uint32_t tower = BuildObject("abtowe", 2, "tower1_spot");
        EXPECT_EQ(s->h[M::kTower], mainTower);
        EXPECT_EQ(s->h[M::kTower + 1], tower);
        const uint32_t walker = BuildObject("bvwalk", 2, "muf_point");
        EXPECT_EQ(s->h[M::kWalker], walker);
        // The first scavenger gone: its slot is the next one's.
        RemoveObject(scav[0]);
        const uint32_t fourth = BuildObject("bvscav", 2, "muf_point");
        EXPECT_EQ(s->h[M::kScav], fourth);
        EXPECT_NE(scav[2], 0u);
        const uint32_t own = BuildObject("svmuf", 1, "supply1");
        EXPECT_EQ(s->h[M::kOwnFactory], own);
        const uint32_t enemy = BuildObject("bvmuf", 2, "muf_point");
        EXPECT_EQ(s->h[M::kEnemyFactory], enemy);
        BuildObject("bvmuf", 2, "muf_point");
        EXPECT_EQ(s->h[M::kEnemyFactory], enemy);
    });
    EXPECT_EQ(checks, 1) << WalkLog(r);
}

// A scavenger hurt below 0.91 raises the alarm: a raider against the user at once, a second
// 20 s later, a third 20 s after that against the APC while the second lives, and a turret that
// goes to "turret_spot".
TEST_F(Misns7Script, TheAlarmSendsThreeRaidersTwentySecondsApart) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns7.qmn", "step 200\nuntil alive new:bvscav max 10\nwait 0.4\nwait 0.4\nuntil time 50\nwait 0\n",
        [&](int line) {
            M* s = Script();
            if (line == 3) {
                GameObject* scav = GameObject::FromHandle(s->h[M::kScav + 1]);
                ASSERT_NE(scav, nullptr);
                Damage(s->h[M::kScav + 1], 0.2f * scav->maxHealth);
            }
            if (line == 4) {
                ++checks;
                EXPECT_TRUE(s->b[M::kAlarm]);
                EXPECT_TRUE(HasOrder(s->h[M::kRaider], kCmdCodeAttack, s->h[M::kUser]));
            }
            if (line == 6) {
                ++checks;
                EXPECT_TRUE(HasOrder(s->h[M::kRaider + 1], kCmdCodeAttack, s->h[M::kUser]));
                EXPECT_TRUE(HasOrder(s->h[M::kRaider + 2], kCmdCodeAttack, s->h[M::kApc]));
                EXPECT_EQ(ClassOf(s->h[M::kAlarmTurret]), "bvturr");
                EXPECT_TRUE(HasOrder(s->h[M::kAlarmTurret], kCmdCodeGo, 0, "turret_spot"));
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    std::vector<double> raiders;
    for (const std::string& line : r.log) {
        long frame = 0;
        double time = 0.0;
        char what[64] = {};
        if (std::sscanf(line.c_str(), "%ld %lf build %63s", &frame, &time, what) == 3 && std::string(what) == "bvraz")
            raiders.push_back(time);
    }
    ASSERT_EQ(raiders.size(), 3u) << WalkLog(r);
    EXPECT_NEAR(raiders[1] - raiders[0], 20.0, 0.3);
    EXPECT_NEAR(raiders[2] - raiders[1], 20.0, 0.3);
}

// The jail below half its health sends the rig to drop its tower at "tower1_spot".
TEST_F(Misns7Script, TheJailBelowHalfStartsTheRigsTowerChain) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns7.qmn", "step 200\nwait 0.2\nwait 0.4\nwait 0\n", [&](int line) {
        M* s = Script();
        if (line == 2) {
            GameObject* jail = GameObject::FromHandle(s->h[M::kJail]);
            ASSERT_NE(jail, nullptr);
            Damage(s->h[M::kJail], 0.6f * jail->maxHealth);
        }
        if (line == 4) {
            ++checks;
            EXPECT_TRUE(s->b[M::kTowerChain]);
            EXPECT_TRUE(HasOrder(s->h[M::kRig], kCmdCodeDropoff, 0));
        }
    });
    EXPECT_EQ(checks, 1) << WalkLog(r);
}

// The jail broken: a 3.5-s camera, three prisoners 1.5 s after the fall at their spots, each
// told to get into the APC; each within 20 of it is removed 0.2 s later and team 1 gains a
// pilot. With all three aboard the delivery begins with "misns704.wav".
TEST_F(Misns7Script, TheJailBrokenFreesThreePrisonersWhoBoardTheApc) {
    int checks = 0;
    int32_t pilots = 0;
    const WalkResult r = PlayWalk("misns7.qmn", kAllAboard, [&](int line) {
        M* s = Script();
        if (line == 6) {
            ++checks;
            const char* spots[3] = {"con1_spot", "con2_spot", "con3_spot"};
            for (int k = 0; k < 3; ++k) {
                uint32_t& prisoner = s->h[M::kPrisoner + k];
                EXPECT_EQ(ClassOf(prisoner), "sssold");
                EXPECT_EQ(GetTeamNum(prisoner), 1);
                EXPECT_LT(GetDistanceToPath(prisoner, spots[k], 0), 2.0f);
                EXPECT_TRUE(HasOrder(prisoner, kCmdCodeGetIn, s->h[M::kApc]));
            }
            pilots = GetPilot(1);
        }
        if (line == 8) {
            ++checks;
            for (int k = 0; k < 3; ++k) {
                EXPECT_TRUE(s->b[M::kAboard + k]);
                EXPECT_EQ(s->h[M::kPrisoner + k], 0u);
            }
            EXPECT_EQ(GetPilot(1), std::min(pilots + 3, GetMaxPilot(1)));
            EXPECT_EQ(s->i[M::kPilots], 3);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    const double fell = LogTime(r, "camera on");
    EXPECT_NEAR(LogTime(r, "camera off"), fell + 3.6, 0.3) << WalkLog(r);
    EXPECT_NEAR(LogTime(r, "build sssold 1"), fell + 1.6, 0.3);
    EXPECT_EQ(LogCount(r, "voice misns702.wav"), 3);
}

// One prisoner aboard and the others still outside at the 5-s check with no enemy near the
// APC: they are removed and lost. That one pilot takes the recycler (a team-1 "svrecy" under
// the recycler's handle, a courier sent from the APC 2 s after it arrived); the factory reached
// afterwards stays as it is.
TEST_F(Misns7Script, OnePilotAboardTakesOnlyTheFirstInstallationReached) {
    int checks = 0;
    uint32_t recycler = 0, factory = 0;
    const WalkResult r = PlayWalk(
        "misns7.qmn",
        "step 200\nwait 1\nkill jail\nmove svapc path:apc_pickup\nuntil alive new:sssold max 3\nwait 0\n"  // 1..6
        "until voice misns706.wav max 10\nwait 2\nmove svapc svrecycle\nuntil voice misns727.wav max 12\n"  // 7..10
        "move svapc svmuf\nwait 8\nwait 0\n",                                                                // 11..13
        [&](int line) {
            M* s = Script();
            if (line == 6) {
                // The middle prisoner alone comes to the APC; the others are set far off, where
                // their walk back takes longer than the 5-s check.
                PlaceBeside(s->h[M::kPrisoner + 1], s->h[M::kApc], 0.0, 12.0);
                PlaceBeside(s->h[M::kPrisoner], s->h[M::kApc], -120.0, 0.0);
                PlaceBeside(s->h[M::kPrisoner + 2], s->h[M::kApc], 120.0, 0.0);
                recycler = s->h[M::kSvRecycle];
                factory = s->h[M::kSvMuf];
            }
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kAboard + 1]);
                EXPECT_TRUE(s->b[M::kLostPrisoner]);
                EXPECT_TRUE(s->b[M::kLostPrisoner + 2]);
                EXPECT_EQ(s->i[M::kPilots], 1);
            }
            if (line == 11) {
                ++checks;
                EXPECT_TRUE(s->b[M::kRecyclerTaken]);
                EXPECT_NE(s->h[M::kSvRecycle], recycler);
                EXPECT_EQ(ClassOf(s->h[M::kSvRecycle]), "svrecy");
                GameObject* taken = GameObject::FromHandle(s->h[M::kSvRecycle]);
                ASSERT_NE(taken, nullptr);
                EXPECT_EQ(taken->team, 1);
                EXPECT_EQ(GameObject::FromHandle(recycler), nullptr);
                EXPECT_EQ(s->i[M::kPilots], 0);
            }
            if (line == 13) {
                ++checks;
                EXPECT_FALSE(s->b[M::kFactoryTaken]);
                EXPECT_EQ(s->h[M::kSvMuf], factory);
                EXPECT_EQ(GameObject::FromHandle(factory)->team, 0);
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misns702.wav"), 1);
    EXPECT_EQ(LogCount(r, "build svrecy 1"), 1);
    EXPECT_EQ(LogCount(r, "build svmuf 1"), 0);
    EXPECT_EQ(LogTime(r, "plan misns7a.aip"), LogTime(r, "voice misns727.wav"));
}

// Three pilots: the recycler, then the factory (a team-1 "svmuf"), then the supply depot, which
// only the factory taken opens (its courier's walk cut short by the space bar); 15 s after it
// the supply convoy comes.
TEST_F(Misns7Script, ThreePilotsTakeRecyclerFactoryAndThenTheSupplyDepot) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns7.qmn",
        std::string(kAllAboard) +
            "move user supply\nwait 4\nmove svapc svrecycle\nuntil voice misns727.wav max 12\n"  // 9..12
            "move svapc svmuf\nuntil voice misns709.wav max 12\nmove svapc supply\nuntil alive new:sssold max 6\n"  // 13..16
            "wait 2\nkey Space\nuntil voice misns707.wav max 4\nwait 16\nwait 0\n",  // 17..21
        [&](int line) {
            M* s = Script();
            if (line == 11) {
                ++checks;
                EXPECT_FALSE(s->b[M::kArrived + 2]);  // the depot waits for the factory
                EXPECT_TRUE(s->b[M::kSiloResponse]);
            }
            if (line == 15) {
                ++checks;
                EXPECT_TRUE(s->b[M::kFactoryTaken]);
                GameObject* factory = GameObject::FromHandle(s->h[M::kSvMuf]);
                ASSERT_NE(factory, nullptr);
                EXPECT_EQ(factory->team, 1);
                EXPECT_EQ(ClassOf(s->h[M::kSvMuf]), "svmuf");
            }
            if (line == 21) {
                ++checks;
                EXPECT_TRUE(s->b[M::kSupplyTaken]);
                EXPECT_EQ(ClassOf(s->h[M::kConvoy]), "svscav");
                EXPECT_EQ(ClassOf(s->h[M::kConvoy + 8]), "sprepa");
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    // The user near the depot before the factory: the silo response and its plan.
    EXPECT_GT(LogTime(r, "voice misns715.wav"), 0.0) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "plan misns7b.aip"), LogTime(r, "voice misns715.wav"));
    EXPECT_NEAR(LogTime(r, "voice misns721.wav"), LogTime(r, "voice misns707.wav") + 15.0, 0.3) << WalkLog(r);
}

// After the fall: the enemy factory 5 s after the camera, the second raider and "misns7.aip" 60 s
// after that; the factory destroyed gives "misns7c.aip", and a new one "misns7.aip" again (no
// silo response yet).
TEST_F(Misns7Script, PlansFollowTheFactoryLostAndANewOne) {
    const WalkResult r = PlayWalk("misns7.qmn",
                                  "step 200\nwait 1\nkill jail\nwait 4\nuntil alive new:bvmuf max 8\nwait 1\n"
                                  "skip 29\nwait 1\nskip 29\nwait 2\nkill new:bvmuf\nwait 1\nbuild bvmuf 2 path:muf_point\nwait 1\n");
    const double seven = LogTime(r, "plan misns7.aip");
    const double factory = LogTime(r, "build bvmuf 2");
    EXPECT_GT(seven, factory + 59.0) << WalkLog(r);
    EXPECT_GT(LogTime(r, "plan misns7c.aip"), seven) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "plan misns7.aip"), 2) << WalkLog(r);
}

TEST_F(Misns7Script, TheEndsShareOneMark) {
    {
        // All three prisoners lost.
        const WalkResult r = PlayWalk(
            "misns7.qmn", "step 200\nwait 1\nkill jail\nuntil alive new:sssold max 3\nkill all:sssold\nuntil ended max 12\n",
            {}, false, 12.0);
        const double lost = LogTime(r, "voice misns711.wav");
        EXPECT_GT(lost, 0.0) << WalkLog(r);
        EXPECT_NEAR(EndTime(r, "lost misns7f1.des"), lost + 10.0, 0.3) << WalkLog(r);
    }
    {
        // The enemy recycler destroyed, then the APC: still won.
        const WalkResult r = PlayWalk("misns7.qmn", "step 200\nwait 1\nkill avrecycle\nwait 1\nkill svapc\nuntil ended max 12\n",
                                      {}, false, 12.0);
        const double won = LogTime(r, "voice misns712.wav");
        EXPECT_GT(won, 0.0) << WalkLog(r);
        EXPECT_LT(LogTime(r, "voice misns716.wav"), 0.0);
        EXPECT_NEAR(EndTime(r, "won misns7w1.des"), won + 10.0, 0.3) << WalkLog(r);
    }
    {
        const WalkResult r = PlayWalk("misns7.qmn", "step 200\nwait 1\nkill svapc\nuntil ended max 12\n", {}, false, 12.0);
        const double lost = LogTime(r, "voice misns716.wav");
        EXPECT_GT(lost, 0.0) << WalkLog(r);
        EXPECT_NEAR(EndTime(r, "lost misns7f2.des"), lost + 10.0, 0.3) << WalkLog(r);
    }
}

// From 240 s, every 3 s: the walker heads for "avsilo" until a team-2 unit comes within 200 of
// the user's factory; then it attacks that factory and the watch stops.
TEST_F(Misns7Script, TheFactoryWatchSendsTheWalkerOnceAnEnemyNearsTheUsersFactory) {
    int checks = 0;
    uint32_t factory = 0;
    const WalkResult r = PlayWalk(
        "misns7.qmn",
        "step 200\nwait 0.2\nbuild svmuf 1 path:supply1\nbuild bvwalk 2 path:muf_point\nskip 240\nwait 3.2\n"  // 1..6
        "wait 0\nbuild bvtank 2 path:supply2\nwait 3.2\nwait 0\n",  // 7..10
        [&](int line) {
            M* s = Script();
            if (line == 7) {
                ++checks;
                factory = s->h[M::kOwnFactory];
                EXPECT_EQ(ClassOf(factory), "svmuf");
                EXPECT_FALSE(s->b[M::kWatchStopped]);
                EXPECT_TRUE(HasOrder(s->h[M::kWalker], kCmdCodeGo, s->h[M::kAvSilo]));
            }
            if (line == 10) {
                ++checks;
                EXPECT_TRUE(s->b[M::kWatchStopped]);
                EXPECT_TRUE(HasOrder(s->h[M::kWalker], kCmdCodeAttack, factory));
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
}

// The APC at an installation while the jail's camera still runs: the delivery's scene waits for
// it to end (two scenes at once would overflow the camera stack), then runs and converts.
TEST_F(Misns7Script, ADeliveryWaitsForTheJailsCamera) {
    const WalkResult r = PlayWalk("misns7.qmn",
                                  "step 200\nwait 1\nkill jail\nmove svapc path:apc_pickup\nuntil alive new:sssold max 3\n"
                                  "move all:sssold path:prisoners_near\nuntil voice misns704.wav max 20\n"
                                  "move svapc svrecycle\nuntil voice misns727.wav max 12\n");
    ASSERT_EQ(r.status, WalkStatus::Ran) << r.error << WalkLog(r);
    std::vector<double> on, off;
    for (const std::string& line : r.log) {
        long frame = 0;
        double time = 0.0;
        char what[32] = {}, state[8] = {};
        if (std::sscanf(line.c_str(), "%ld %lf %31s %7s", &frame, &time, what, state) == 4 && std::string(what) == "camera")
            (std::string(state) == "on" ? on : off).push_back(time);
    }
    ASSERT_EQ(on.size(), 2u) << WalkLog(r);
    ASSERT_EQ(off.size(), 2u) << WalkLog(r);
    EXPECT_GE(on[1], off[0]) << WalkLog(r);
    EXPECT_GT(LogTime(r, "build svrecy 1"), on[1]);
}

// The prisoners walk from their spots to the APC waiting south of them, as a player leaves it,
// nobody moving them: each is counted aboard before it climbs in and leaves the world, so all
// three board, none is lost and the delivery begins with "misns704.wav".
TEST_F(Misns7Script, PrisonersWalkingUpToTheApcAllBoard) {
    const WalkResult r = PlayWalk("misns7.qmn",
                                  "step 100\nwait 1\nmove svapc at:3000,2480\nkill jail\n"
                                  "until voice misns704.wav max 60\nwait 0\n",
                                  [&](int line) {
                                      if (line != 6) return;
                                      M* s = Script();
                                      for (int k = 0; k < 3; ++k) {
                                          EXPECT_TRUE(s->b[M::kAboard + k]) << k;
                                          EXPECT_FALSE(s->b[M::kLostPrisoner + k]) << k;
                                      }
                                      EXPECT_EQ(s->i[M::kPilots], 3);
                                  });
    ASSERT_EQ(r.status, WalkStatus::Ran) << r.error << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misns702.wav"), 3) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misns711.wav"), 0) << WalkLog(r);
}

}  // namespace
