// Campaign map 13 played from its mission file: the start-up, the scrap caps of the lost silos,
// the siege a gun tower or comm building draws, the factory defence and the plan it holds back,
// the turret that waits at the first key geyser, the artillery's voice, the scavenger swap, and
// the two ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "missions/campaign1/misn13mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn13Mission;

class Misn13Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

TEST_F(Misn13Script, MissionFileLeavesDefaultsAndTheFirstFrameStartsTheMap) {
    int checks = 0;
    const WalkResult r = PlayWalk("misn13.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            for (bool flag : s->b) EXPECT_FALSE(flag);
            for (int k = 0; k < 11; ++k) EXPECT_EQ(s->f[k], k == M::kSwapTime ? 60.0f : kScriptNotArmed) << k;
            EXPECT_EQ(s->i[M::kUnitsNearFactory], 0);
            EXPECT_EQ(s->i[M::kSwapScrap], 100);
            EXPECT_EQ(s->i[2], 0);
            EXPECT_NE(s->h[M::kFactory], 0u);
            EXPECT_EQ(s->h[M::kFactory], GetHandle("svmuf"));
            EXPECT_EQ(s->h[M::kFactoryB], s->h[M::kFactory]);
            EXPECT_EQ(s->h[M::kRecycler], GetHandle("avrecycle"));
            EXPECT_EQ(s->h[M::kScav + 3], GetHandle("svscav4"));
            EXPECT_EQ(s->h[M::kApc1], 0u);
        }
        if (line == 3) {
            ++checks;
            EXPECT_TRUE(s->b[M::kStarted]);
            EXPECT_TRUE(s->b[M::kTurretsPlaced]);
            EXPECT_EQ(GetScrap(1), std::min(40, GetMaxScrap(1)));
            EXPECT_EQ(GetScrap(2), std::min(200, GetMaxScrap(2)));
            EXPECT_EQ(ClassOf(s->h[M::kExtraTank]), "svtank");
            EXPECT_TRUE(HasOrder(s->h[M::kExtraTank], kCmdCodeDefend, 0));
            EXPECT_TRUE(HasOrder(s->h[M::kArtil1 + 3], kCmdCodeDefend, 0));
            EXPECT_TRUE(HasOrder(s->h[M::kTurret1 + 2], kCmdCodeDefend, 0));
            EXPECT_TRUE(HasOrder(s->h[M::kTank1], kCmdCodeFollow, s->h[M::kFactory]));
            EXPECT_TRUE(HasOrder(s->h[M::kTank1 + 3], kCmdCodeFollow, s->h[M::kCenter]));
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kCameraPod])->spriteIndex, Seam_Render().spriteFind("Drop Zone"));
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "voice misn1300.wav"), 0.0);
    EXPECT_EQ(LogTime(r, "objective misn1300.otf white"), 0.0);
}

// Each silo lost caps the enemy's scrap once (150, 100, 50, then 0); an enemy already below a
// cap is not raised to it.
TEST_F(Misn13Script, ScrapCapsNeverRaise) {
    struct Run {
        const char* name;
        int32_t start;        // the enemy's scrap set before the first silo falls
        int32_t want[4];      // after each silo
    };
    const Run runs[] = {{"full", 200, {150, 100, 50, 0}}, {"poor", 70, {70, 70, 50, 0}}, {"broke", 0, {0, 0, 0, 0}}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        int checks = 0;
        const WalkResult r = PlayWalk(
            "misn13.qmn",
            "step 200\nwait 0.2\nwait 0\nkill svsilo1\nwait 0.2\nwait 0\nkill svsilo2\nwait 0.2\nwait 0\n"
            "kill svsilo3\nwait 0.2\nwait 0\nkill svsilo4\nwait 0.2\nwait 0\n",
            [&](int line) {
                if (line == 3) {
                    ASSERT_GE(GetMaxScrap(2), 200);
                    SetScrap(2, run.start);
                }
                if (line > 3 && line % 3 == 0) {
                    const int lost = line / 3 - 1;
                    EXPECT_EQ(GetScrap(2), run.want[lost - 1]) << lost;
                    ++checks;
                }
            });
        EXPECT_EQ(checks, 4) << WalkLog(r);
    }
}

// A gun tower (or, without one, a comm building) of the user's switches the enemy to the siege
// plan; the howitzers and the APC take their targets with their tanks; the tower's fall turns
// them to the comm building, else the factory.
TEST_F(Misn13Script, SiegeTargetsAndFollowers) {
    struct Way {
        const char* name;
        bool tower, comm, factory;
    };
    const Way ways[] = {{"tower and comm", true, true, false}, {"tower and factory", true, false, true},
                        {"comm and factory", false, true, true}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        uint32_t tower = 0, comm = 0, factory = 0;
        int checks = 0;
        const WalkResult r = PlayWalk(
            "misn13.qmn", "step 200\nwait 0.2\nwait 0\nwait 0.2\nwait 0\nwait 0.2\nwait 0\n", [&](int line) {
                M* s = Script();
                if (line == 3) {
                    for (const char* cls : {"svtk13", "svtk13", "svtk13", "svhr13", "svhr13", "svapc13"})
                        ASSERT_NE(BuildObject(cls, 2, "siege_spawn"), 0u);
                    if (way.factory) factory = BuildObject("avmuf", 1, "tower_site");
                    if (way.comm) comm = BuildObject("abcomm", 1, "artil_point1");
                    if (way.tower) tower = BuildObject("abtowe", 1, "artil_point2");
                    EXPECT_EQ(s->h[M::kUserFactory], factory);
                    EXPECT_EQ(s->h[M::kComm], comm);
                    EXPECT_EQ(s->h[M::kTower], tower);
                    EXPECT_NE(s->h[M::kSiegeTank + 2], 0u);
                }
                if (line == 5) {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kSiegeOrdered]);
                    EXPECT_FALSE(s->b[M::kSiegePlan]);
                    const uint32_t h1 = s->h[M::kHowitzer1], h2 = s->h[M::kHowitzer2], apc = s->h[M::kApc1];
                    if (way.tower) {
                        EXPECT_TRUE(HasOrder(h2, kCmdCodeAttack, tower));
                        EXPECT_TRUE(HasOrder(h1, kCmdCodeAttack, tower));
                        EXPECT_TRUE(HasOrder(apc, kCmdCodeAttack, way.comm ? comm : tower));
                        EXPECT_FALSE(HasOrder(s->h[M::kSiegeTank], kCmdCodeFollow, h2));
                        Damage(tower, 1e7f);
                    } else {
                        // No tower: the renewal came in the same frame and sent all three to the
                        // comm building.
                        EXPECT_TRUE(s->b[M::kSiegeRenewed]);
                        EXPECT_TRUE(HasOrder(h2, kCmdCodeAttack, comm));
                        EXPECT_TRUE(HasOrder(s->h[M::kSiegeTank], kCmdCodeFollow, h2));
                        EXPECT_TRUE(HasOrder(s->h[M::kSiegeTank + 2], kCmdCodeFollow, h1));
                    }
                    EXPECT_TRUE(HasOrder(s->h[M::kSiegeTank + 1], kCmdCodeFollow, apc));
                }
                if (line == 7 && way.tower) {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kSiegeRenewed]);
                    const uint32_t next = way.comm ? comm : factory;
                    for (int slot : {int(M::kApc1), int(M::kHowitzer1), int(M::kHowitzer2)})
                        EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeAttack, next)) << slot;
                }
            });
        EXPECT_EQ(checks, way.tower ? 2 : 1) << WalkLog(r);
        EXPECT_NEAR(LogTime(r, "plan misn13a.aip"), 0.2, 0.01) << WalkLog(r);
    }
}

// The factory hurt below 0.9 sends turrets 1, 2, 5 and 6 to it, adds 40 scrap and gives
// "misn13c.aip"; 120 s later the defence ends once fewer than 2 team-1 units are within 400, and
// only then does "misn13.aip" come back.
TEST_F(Misn13Script, FactoryDefenceHoldsThePlan) {
    for (bool crowded : {false, true}) {
        SCOPED_TRACE(crowded ? "user units at the factory" : "none near");
        int32_t scrap = 0;
        double hurt = 0.0;
        int checks = 0;
        const WalkResult r = PlayWalk(
            "misn13.qmn", "step 200\nwait 11\nwait 0\nwait 0.2\nwait 0\nskip 119\nwait 1.6\nwait 0\n", [&](int line) {
                M* s = Script();
                if (line == 3) {
                    SetScrap(2, 100);
                    scrap = GetScrap(2);
                    Damage(s->h[M::kFactory], 0.15f * GameObject::FromHandle(s->h[M::kFactory])->maxHealth);
                    hurt = Clock_GetTime();
                    if (crowded)
                        for (int k = 0; k < 2; ++k) BuildObjectAtObject("avtank", 1, s->h[M::kCommTower]);
                }
                if (line == 5) {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kFactoryDefence]);
                    EXPECT_EQ(GetScrap(2), scrap + 40);
                    for (int k : {0, 1, 4, 5})
                        EXPECT_TRUE(HasOrder(s->h[M::kTurret1 + k], kCmdCodeGo, s->h[M::kFactory])) << k;
                }
                if (line == 8) {
                    ++checks;
                    EXPECT_EQ(s->b[M::kFactoryDefenceOver], !crowded);
                    EXPECT_EQ(s->b[M::kFactoryDefence], crowded);
                }
            });
        EXPECT_EQ(checks, 2) << WalkLog(r);
        EXPECT_NEAR(LogTime(r, "plan misn13c.aip"), hurt, 0.01) << WalkLog(r);
        const double again = LogTime(r, "plan misn13.aip");
        if (crowded) EXPECT_LT(again, 0.0) << WalkLog(r);
        else EXPECT_NEAR(again, hurt + 120.0, 1.0) << WalkLog(r);
    }
}

// Without the factory defence the plan comes 60 s after the fighters go out, then every 240 s.
TEST_F(Misn13Script, PlanRepeats) {
    const WalkResult r = PlayWalk("misn13.qmn", "step 200\nwait 11\nskip 59\nwait 1\nskip 239\nwait 1\n");
    const double first = LogTime(r, "plan misn13.aip");
    EXPECT_GT(first, 70.0) << WalkLog(r);
    EXPECT_LT(first, 71.5);
    EXPECT_EQ(LogCount(r, "plan misn13.aip"), 2) << WalkLog(r);
}

// "turret2" at the first key geyser before the check time stays; after it, it goes on to the
// second.
TEST_F(Misn13Script, Turret2WaitsThenGoesOn) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn13.qmn", "step 200\nwait 0.2\nwait 0\nwait 3.4\nwait 0\nskip 117\nwait 3.4\nwait 0\n", [&](int line) {
            M* s = Script();
            const uint32_t turret2 = s->h[M::kTurret1 + 1];
            if (line == 3) PlaceBeside(turret2, s->h[M::kKeyGeyser1], 50.0, 0.0);
            if (line == 5) {
                ++checks;
                EXPECT_FALSE(s->b[M::kTurret2Sent]);
                EXPECT_FALSE(HasOrder(turret2, kCmdCodeGo, s->h[M::kKeyGeyser2]));
                PlaceBeside(turret2, s->h[M::kKeyGeyser1], 50.0, 0.0);
            }
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kTurret2Sent]);
                EXPECT_TRUE(HasOrder(turret2, kCmdCodeGo, s->h[M::kKeyGeyser2]));
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
}

// With the artillery in position, a hit on a user's scavenger by one of its pieces gives
// "misn1302.wav" once; a hit by anything else gives nothing.
TEST_F(Misn13Script, ArtilleryHitVoice) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn13.qmn",
        "step 200\nwait 0.2\nwait 0\nskip 900\nwait 0.4\nwait 0\nwait 5.2\nwait 0\nwait 0.4\nwait 0\nwait 0.4\nwait 0\n"
        "wait 0.4\n",
        [&](int line) {
            M* s = Script();
            if (line == 3) {
                for (int k = 0; k < 3; ++k) BuildObject("avscav", 1, "tower_site");
                EXPECT_NE(s->h[M::kUserScav + 2], 0u);
            }
            if (line == 6) PlaceBeside(s->h[M::kArtil1 + 3], s->h[M::kSplitGeyser], 5.0, 0.0);
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kArtilleryInPlace]);
                GameObject::FromHandle(s->h[M::kUserScav + 1])->lastShooter = s->h[M::kTank1];
            }
            if (line == 10) {
                ++checks;
                EXPECT_FALSE(s->b[M::kArtilleryVoice]);
                GameObject::FromHandle(s->h[M::kUserScav + 1])->lastShooter = s->h[M::kArtil1 + 2];
            }
            if (line == 12) {
                ++checks;
                EXPECT_TRUE(s->b[M::kArtilleryVoice]);
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misn1302.wav"), 1) << WalkLog(r);
}

// At a 60-s check with the enemy's scrap below 40, each scavenger is replaced by a new one at its
// place, sent to the centre geyser; with more scrap nothing happens.
TEST_F(Misn13Script, ScavengerSwap) {
    for (int32_t scrap : {30, 60}) {
        SCOPED_TRACE(scrap);
        DVector where[4] = {};
        uint32_t old[4] = {};
        int checks = 0;
        const WalkResult r = PlayWalk("misn13.qmn", "step 200\nwait 0.2\nwait 0\nskip 59\nwait 1\nwait 0\n", [&](int line) {
            M* s = Script();
            if (line == 3) {
                SetScrap(2, scrap);
                for (int k = 0; k < 4; ++k) {
                    old[k] = s->h[M::kScav + k];
                    PlaceAt(old[k], 3600.0 + 60.0 * k, 3500.0);
                    where[k] = GameObject::FromHandle(old[k])->entity->local.posit;
                }
            }
            if (line == 6) {
                ++checks;
                EXPECT_EQ(s->b[M::kSwapped], scrap < 40);
                EXPECT_EQ(s->i[M::kSwapScrap], scrap);
                for (int k = 0; k < 4; ++k) {
                    if (scrap >= 40) {
                        EXPECT_EQ(s->h[M::kScav + k], old[k]);
                        continue;
                    }
                    EXPECT_EQ(GameObject::FromHandle(old[k]), nullptr) << k;
                    const uint32_t fresh = s->h[M::kNewScav + k];
                    EXPECT_EQ(ClassOf(fresh), "svscav");
                    EXPECT_LT(GroundDistance(fresh, where[k].x, where[k].z), 30.0) << k;
                    EXPECT_TRUE(HasOrder(fresh, kCmdCodeGo, s->h[M::kCenterGeyser])) << k;
                }
            }
        });
        EXPECT_EQ(checks, 1) << WalkLog(r);
        EXPECT_EQ(LogCount(r, "build svscav 2"), scrap < 40 ? 4 : 0);
    }
}

TEST_F(Misn13Script, EndsWhicheverComesFirst) {
    {
        const WalkResult r = PlayWalk("misn13.qmn", "step 200\nwait 0.4\nkill svmuf\nwait 1\nkill avrecycle\nuntil ended max 16\n",
                                      {}, false, 16.0);
        const double won = LogTime(r, "voice misn1303.wav");
        EXPECT_GT(won, 0.0) << WalkLog(r);
        EXPECT_LT(LogTime(r, "voice misn1304.wav"), 0.0);
        EXPECT_NEAR(EndTime(r, "won misn13w1.des"), won + 15.0, 0.3) << WalkLog(r);
    }
    {
        const WalkResult r = PlayWalk("misn13.qmn", "step 200\nwait 0.4\nkill avrecycle\nwait 1\nkill svmuf\nuntil ended max 16\n",
                                      {}, false, 16.0);
        const double lost = LogTime(r, "voice misn1304.wav");
        EXPECT_GT(lost, 0.0) << WalkLog(r);
        EXPECT_LT(LogTime(r, "voice misn1303.wav"), 0.0);
        EXPECT_NEAR(EndTime(r, "lost misn13f1.des"), lost + 15.0, 0.3) << WalkLog(r);
    }
}

}  // namespace
