// Campaign map 10 played from its mission file: the start-up, the hauler's route by the geyser
// nearest to the relic (each of the seven, and a tie), the pick-up and the way home, the relic's
// healing, who is attacked for holding it, the recall, the hauler lost with it, and the ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ai/unitprocess.h"
#include "core/clock.h"
#include "fun3d/tugsav.h"
#include "missions/campaign1/misn10mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn10Mission;

class Misn10Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

void Carry(uint32_t tug, uint32_t cargo) {
    auto* t = dynamic_cast<Tug*>(GameObject::FromHandle(tug));
    ASSERT_NE(t, nullptr);
    t->SetCargo(GameObject::FromHandle(cargo));
}

// The listed team-2 units that hold an attack order on the target.
int Attackers(M* s, uint32_t target) {
    int n = 0;
    for (int slot : {int(M::kFighter), M::kFighter + 1, int(M::kLightTank), M::kLightTank + 1, int(M::kStrike1),
                     int(M::kStrike2), int(M::kArtillery), M::kArtillery + 1, M::kArtillery + 2})
        if (HasOrder(s->h[slot], kCmdCodeAttack, target)) ++n;
    return n;
}

TEST_F(Misn10Script, MissionFileSetsItsDefaultsAndTheFirstFrameGivesTheOrders) {
    bool loaded = false, started = false;
    const WalkResult r = PlayWalk("misn10.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            loaded = true;
            for (int k = 0; k < 66; ++k) EXPECT_EQ(s->b[k], k == M::kRelicFree || k == M::kEscortRelic) << k;
            for (int k = 0; k < 13; ++k) {
                const float expected = k == M::kStrikeTime ? 180.0f : k == M::kHealTime ? 0.0f : kScriptNotArmed;
                EXPECT_EQ(s->f[k], expected) << k;
            }
            EXPECT_EQ(s->h[M::kRelic], GetHandle("relic"));
            EXPECT_EQ(s->h[M::kHauler], GetHandle("svhaul1"));
            EXPECT_EQ(s->h[M::kStrike1], GetHandle("svartil1"));
            // The two strike howitzers keep out of the artillery's three handles.
            EXPECT_EQ(s->h[M::kArtillery], GetHandle("svartl1"));
            EXPECT_EQ(s->h[M::kArtillery + 2], GetHandle("svartl3"));
            EXPECT_EQ(s->h[M::kTurret + 2], GetHandle("svturr3"));
            EXPECT_EQ(s->h[M::kLightTank + 1], GetHandle("svltnk2"));
            EXPECT_EQ(s->h[M::kGeyser + 6], GetHandle("geyser7"));
        }
        if (line == 3) {
            started = true;
            EXPECT_TRUE(s->b[M::kStarted]);
            EXPECT_EQ(GetScrap(1), 30);
            EXPECT_EQ(GetScrap(2), 40);
            EXPECT_TRUE(s->b[M::kRouteChosen]);  // the relic lies nearest to geyser 1
            EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodeGo, 0, "relic_path1"));
            for (int k = 0; k < 2; ++k) {
                EXPECT_TRUE(HasOrder(s->h[M::kFighter + k], kCmdCodeFollow, s->h[M::kRelic])) << k;
                EXPECT_TRUE(HasOrder(s->h[M::kLightTank + k], kCmdCodeFollow, s->h[M::kHauler])) << k;
                EXPECT_TRUE(HasOrder(s->h[M::kTurret + k], kCmdCodeGo, 0, "relic_path1")) << k;
            }
            EXPECT_TRUE(HasOrder(s->h[M::kArtillery], kCmdCodeGo, 0, "artil1_path"));
            EXPECT_TRUE(HasOrder(s->h[M::kArtillery + 1], kCmdCodeGo, 0, "artil2_path"));
            EXPECT_TRUE(HasOrder(s->h[M::kArtillery + 2], kCmdCodeGo, 0, "relic_path1"));
        }
    });
    EXPECT_TRUE(loaded && started) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "plan misn10.aip"), 0.0);
    EXPECT_EQ(LogTime(r, "voice misn1000.wav"), 0.0);
}

// The relic beside each geyser in turn: its route's way out; the hauler within 100 of the
// geyser picks it up, and once it holds it, its way home. A relic as far from two geysers
// chooses none.
TEST_F(Misn10Script, RouteByTheNearestGeyserOutAndHome) {
    for (int g = 1; g <= M::kRoutes; ++g) {
        SCOPED_TRACE("geyser " + std::to_string(g));
        bool out = false, picked = false, home = false;
        PlayWalk("misn10.qmn", "step 200\nwait 0.2\nwait 0.2\nwait 0.2\nwait 0.2\nwait 0\n", [&](int line) {
            M* s = Script();
            const uint32_t geyser = s->h[M::kGeyser + g - 1];
            if (line == 1) PlaceBeside(s->h[M::kRelic], geyser, 30.0, 0.0);
            if (line == 3) {
                out = true;
                for (int k = 1; k <= M::kRoutes; ++k) EXPECT_EQ(s->b[M::kRouteChosen + k - 1], k == g) << k;
                EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodeGo, 0, M::kRouteTable[g - 1].outbound));
                EXPECT_FALSE(s->b[M::kPickupOrdered]);
                PlaceBeside(s->h[M::kHauler], geyser, -60.0, 0.0);
            }
            if (line == 4) {
                picked = true;
                EXPECT_TRUE(s->b[M::kPickupOrdered]);
                EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodePickup, s->h[M::kRelic]));
                Carry(s->h[M::kHauler], s->h[M::kRelic]);
            }
            if (line == 6) {
                home = true;
                EXPECT_TRUE(s->b[M::kHaulerHolds]);
                EXPECT_TRUE(s->b[M::kSentHome]);
                if (const char* path = M::kRouteTable[g - 1].home)
                    EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodeGo, 0, path)) << path;
                else
                    EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodeGo, s->h[M::kEnemyRecycler]));
            }
        });
        EXPECT_TRUE(out && picked && home);
    }
    // Geysers 1 and 6 stand symmetric about the point half-way between them.
    bool tie = false;
    PlayWalk("misn10.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        if (line == 1) {
            GameObject* g1 = GameObject::FromHandle(s->h[M::kGeyser]);
            GameObject* g6 = GameObject::FromHandle(s->h[M::kGeyser + 5]);
            PlaceAt(s->h[M::kRelic], (g1->entity->local.posit.x + g6->entity->local.posit.x) / 2,
                    (g1->entity->local.posit.z + g6->entity->local.posit.z) / 2);
        }
        if (line == 3) {
            tie = true;
            ASSERT_EQ(GetDistance(s->h[M::kRelic], s->h[M::kGeyser]), GetDistance(s->h[M::kRelic], s->h[M::kGeyser + 5]));
            EXPECT_TRUE(s->b[M::kChoiceMade]);
            for (int k = 0; k < M::kRoutes; ++k) EXPECT_FALSE(s->b[M::kRouteChosen + k]) << k;
            EXPECT_FALSE(HasOrder(s->h[M::kHauler], kCmdCodeGo, 0));
        }
    });
    EXPECT_TRUE(tie);
}

// A turret lost clears its orders; the plan's new turret takes its handle and gets them again.
// The hauler nearer to the relic than to its geyser, within 100 of it, picks it up; farther
// than 100 from both it does not.
TEST_F(Misn10Script, ReplacementGetsTheSameOrdersAndThePickUpComesNearTheRelic) {
    uint32_t old = 0;
    bool cleared = false, again = false;
    PlayWalk("misn10.qmn", "step 200\nwait 0.2\nkill svturr1\nwait 0.4\nbuild svturr 2 svrecycler\nwait 0.2\nwait 0\n",
             [&](int line) {
                 M* s = Script();
                 if (line == 3) {
                     old = s->h[M::kTurret];
                     EXPECT_TRUE(s->b[M::kTurret1Sent]);
                 }
                 if (line == 5) {
                     cleared = true;
                     EXPECT_FALSE(s->b[M::kTurret1Sent]);
                     EXPECT_EQ(s->h[M::kTurret], 0u);
                 }
                 if (line == 7) {
                     again = true;
                     EXPECT_NE(s->h[M::kTurret], old);
                     EXPECT_EQ(ClassOf(s->h[M::kTurret]), "svturr");
                     EXPECT_TRUE(s->b[M::kTurret1Sent]);
                     EXPECT_TRUE(HasOrder(s->h[M::kTurret], kCmdCodeGo, 0, "relic_path1"));
                 }
             });
    EXPECT_TRUE(cleared && again);
    struct Spot {
        double dx;  // from the relic, away from geyser 1 (which lies west of it)
        bool pickup;
    };
    for (const Spot& spot : {Spot{80.0, true}, Spot{150.0, false}}) {
        SCOPED_TRACE(spot.dx);
        bool checked = false;
        PlayWalk("misn10.qmn", "step 200\nwait 0.2\nwait 0.2\nwait 0\n", [&](int line) {
            M* s = Script();
            if (line == 3) PlaceBeside(s->h[M::kHauler], s->h[M::kRelic], spot.dx, 0.0);
            if (line == 4) {
                checked = true;
                EXPECT_GT(GetDistance(s->h[M::kHauler], s->h[M::kGeyser]), 100.0f);
                EXPECT_EQ(s->b[M::kPickupOrdered], spot.pickup);
                EXPECT_EQ(HasOrder(s->h[M::kHauler], kCmdCodePickup, s->h[M::kRelic]), spot.pickup);
            }
        });
        EXPECT_TRUE(checked);
    }
}

// Watched frame by frame: each time the heal's deadline moves on, the relic has 100 more.
TEST_F(Misn10Script, RelicRegainsAHundredASecond) {
    float health = 0.0f, deadline = 0.0f;
    int heals = 0;
    std::string walk = "step 200\nwait 0.4\n";
    for (int k = 0; k < 16; ++k) walk += "wait 0.2\n";
    PlayWalk("misn10.qmn", walk, [&](int line) {
        M* s = Script();
        GameObject* relic = GameObject::FromHandle(s->h[M::kRelic]);
        ASSERT_NE(relic, nullptr);
        if (line == 3) relic->curHealth = relic->maxHealth - 1000.0f;
        if (line > 3) {
            if (s->f[M::kHealTime] != deadline) {
                ++heals;
                EXPECT_FLOAT_EQ(relic->curHealth, health + 100.0f) << line;
                EXPECT_NEAR(s->f[M::kHealTime] - deadline, 1.2f, 0.01f) << line;
            } else {
                EXPECT_FLOAT_EQ(relic->curHealth, health) << line;
            }
        }
        health = relic->curHealth;
        deadline = s->f[M::kHealTime];
    });
    EXPECT_EQ(heals, 2);
}

// A team-1 tug with the relic: every listed unit attacks it, and a hauler sent out on a route
// other than the first is called back to its geyser. The tug lost: the relic is free and the
// route is chosen again from where it lies. With the hauler holding it nobody attacks the hauler
// and the strike goes on; the hauler killed with it sends the light tanks to it.
TEST_F(Misn10Script, WhoeverHoldsTheRelic) {
    {
        bool held = false, freed = false;
        PlayWalk("misn10.qmn", "step 200\nwait 0.2\nwait 0.2\nwait 0.2\nwait 0.2\nkill avhaul1\nwait 2\nwait 0\n", [&](int line) {
            M* s = Script();
            const uint32_t tug = GetHandle("avhaul1");
            if (line == 1) PlaceBeside(s->h[M::kRelic], s->h[M::kGeyser + 2], 30.0, 0.0);  // route 3
            if (line == 3) {
                EXPECT_TRUE(s->b[M::kRouteChosen + 2]);
                PlaceBeside(s->h[M::kHauler], s->h[M::kGeyser + 2], -60.0, 0.0);
            }
            if (line == 4) {
                EXPECT_TRUE(s->b[M::kPickupOrdered]);
                Carry(tug, s->h[M::kRelic]);
            }
            if (line == 5) {
                held = true;
                EXPECT_TRUE(s->b[M::kTugHolds]);
                EXPECT_EQ(s->h[M::kCarrier], tug);
                EXPECT_TRUE(s->b[M::kCarrierAttack]);
                EXPECT_EQ(Attackers(s, tug), 9);
                // Recalled once: back to its geyser, its route and pick-up cleared.
                EXPECT_TRUE(s->b[M::kRecalled + 3]);
                EXPECT_FALSE(s->b[M::kRouteChosen + 2]);
                EXPECT_FALSE(s->b[M::kPickupOrdered]);
                EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodeGo, s->h[M::kGeyser + 2]));
                // The relic now lies where the tug dies: beside geyser 5.
                PlaceBeside(tug, s->h[M::kGeyser + 4], 20.0, 0.0);
            }
            if (line == 8) {
                freed = true;
                EXPECT_FALSE(s->b[M::kTugHolds]);
                EXPECT_TRUE(s->b[M::kRelicFree]);
                EXPECT_FALSE(s->b[M::kCarrierAttack]);
                EXPECT_TRUE(s->b[M::kRouteChosen + 4]);
                EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodeGo, 0, "attack_path_south"));
            }
        });
        EXPECT_TRUE(held && freed);
    }
    {
        bool held = false, lost = false;
        const WalkResult r = PlayWalk("misn10.qmn", "step 200\nwait 0.2\nwait 0.2\nskip 180\nwait 0.4\nkill svhaul1\nwait 2\nwait 0\n",
                                      [&](int line) {
                                          M* s = Script();
                                          if (line == 3) Carry(s->h[M::kHauler], s->h[M::kRelic]);
                                          if (line == 6) {
                                              held = true;
                                              EXPECT_TRUE(s->b[M::kHaulerHolds]);
                                              EXPECT_FALSE(s->b[M::kCarrierAttack]);
                                              EXPECT_EQ(Attackers(s, s->h[M::kHauler]), 0);
                                              // The strike at 180 s: the user is far from geyser 1.
                                              EXPECT_TRUE(HasOrder(s->h[M::kStrike1], kCmdCodeAttack, s->h[M::kGeyser]));
                                              EXPECT_NEAR(s->f[M::kStrikeTime], 180.4f + 150.0f, 0.3f);
                                          }
                                          if (line == 8) {
                                              lost = true;
                                              EXPECT_TRUE(s->b[M::kRelicFree]);
                                              EXPECT_FALSE(s->b[M::kHaulerHolds]);
                                              for (int k = 0; k < 2; ++k)
                                                  EXPECT_TRUE(HasOrder(s->h[M::kLightTank + k], kCmdCodeGo, s->h[M::kRelic])) << k;
                                          }
                                      });
        EXPECT_TRUE(held && lost) << WalkLog(r);
        EXPECT_EQ(LogCount(r, "voice misn1005.wav"), 1);
    }
}

TEST_F(Misn10Script, Ends) {
    struct End {
        const char* name;
        const char* walk;
        bool tug;     // line 2: the relic onto a tug, the user's (true) or the hauler
        bool hauler;
        const char* result;
        const char* voice;
    };
    const End ends[] = {
        {"relic home on the user's tug", "step 200\nwait 0.2\nwait 0.2\nmove avhaul1 avrecycler\nuntil ended max 20\n", true,
         false, "won misn10w1.des", "misn1001.wav"},
        {"relic home on the hauler", "step 200\nwait 0.2\nwait 0.2\nmove svhaul1 svrecycler\nuntil ended max 20\n", false,
         true, "lost misn10f1.des", "misn1002.wav"},
        {"relic destroyed", "step 200\nwait 0.2\nkill relic\nuntil ended max 20\n", false, false, "lost misn10f2.des",
         "misn1003.wav"},
        {"recycler destroyed", "step 200\nwait 0.2\nkill avrecycler\nuntil ended max 20\n", false, false,
         "lost misn10f3.des", "misn1004.wav"},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        const WalkResult r = PlayWalk(
            "misn10.qmn", end.walk,
            [&](int line) {
                M* s = Script();
                if (line != 2) return;
                if (end.tug) Carry(GetHandle("avhaul1"), s->h[M::kRelic]);
                if (end.hauler) Carry(s->h[M::kHauler], s->h[M::kRelic]);
            },
            false, 20.0);
        ASSERT_FALSE(r.log.empty());
        const std::string& last = r.log.back();
        EXPECT_EQ(last.rfind(end.result, 0), 0u) << WalkLog(r);
        const double decided = LogTime(r, std::string("voice ") + end.voice);
        ASSERT_GT(decided, 0.0) << WalkLog(r);
        EXPECT_NEAR(std::stod(last.substr(std::string(end.result).size() + 1)) - decided, 15.0, 0.5);
    }
}

}  // namespace
