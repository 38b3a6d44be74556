// Second campaign, map 8 played from its mission file: the slots new objects take, the
// constructors' first build-up and their upkeep, the factory's convoy, the starved base with
// its hero and the tanks that turn on him, and the win's two delays.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "missions/campaign2/misns8mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misns8Mission;

class Misns8Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// Two constructors, their first pair placed, the silos' wait, the centre's silo, the second pair:
// the first build-up done by hand (lines 1..19).
const char* const kBuildUp =
    "step 200\nwait 1\nbuild avcns8 2 path:american_spawn\nbuild avcns8 2 path:american_spawn\nwait 11\n"  // 1..5
    "build abwpow 2 path:rpower1\nbuild abtowe 2 path:rtower1\nwait 1\nskip 90\nwait 1\nscrap 2 20\n"      // 6..11
    "until time 110\nbuild absilo 2 path:center_silo\nwait 6\nscrap 2 30\nuntil time 125\n"                // 12..16
    "build abtowe 2 path:main_field1\nbuild abwpow 2 path:main_field2\nwait 1\n";                          // 17..19

TEST_F(Misns8Script, MissionFileFindsItsLabelsAndTheFirstFrameStartsTheMap) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns8.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            ExpectNoFlagOrDeadline(*s);
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
            EXPECT_EQ(s->h[M::kFactory], GetHandle("avmuf"));
            EXPECT_EQ(s->h[M::kRecycler], GetHandle("avrecycle"));
            EXPECT_EQ(s->h[M::kBaseTower2], GetHandle("basetower2"));
            EXPECT_NE(s->h[M::kBaseTower2], 0u);
            for (int slot = M::kUser; slot < 80; ++slot) EXPECT_EQ(s->h[slot], 0u) << slot;
        }
        if (line == 3) {
            ++checks;
            EXPECT_EQ(GetScrap(1), std::min(25, GetMaxScrap(1)));
            EXPECT_EQ(GetScrap(2), std::min(40, GetMaxScrap(2)));
            for (int k = 0; k < 3; ++k) EXPECT_EQ(ClassOf(s->h[M::kScav + k]), "bvsca8");
            EXPECT_EQ(ClassOf(s->h[M::kRazor]), "bvra8");
            EXPECT_NEAR(s->f[M::kWeakness], 60.0f, 0.3f);
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kCam])->spriteIndex, Seam_Render().spriteFind("Black Dog Base"));
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "plan misns8.aip"), 0.0);
}

// Each class takes the first free slot in the table's order; a dead unit's slot is the next
// one's; only a "bvwalk" takes the walker's slot.
TEST_F(Misns8Script, NewObjectsTakeTheFirstFreeSlotInOrder) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns8.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        if (line != 3) return;
        ++checks;
        M* s = Script();
        struct Case {
            const char* cls;
            int slot;
        };
        static const Case kCases[] = {
            {"bvtur8", M::kTurret},      {"bvtur8", M::kTurret + 1},    {"bvtur8", M::kTurretB},
            {"avcns8", M::kConstructor}, {"avcns8", M::kConstructor + 1}, {"bvtavk", M::kTavk},
            {"abtowe", M::kTower1},      {"abtowe", M::kTower2},        {"abwpow", M::kPower1},
            {"abtowe", M::kTower3},      {"abwpow", M::kPower2},        {"absilo", M::kSilo},
            {"sbwpow", M::kSovietPower}, {"bvhraz", M::kHeavy},         {"bvapc", M::kApc},
            {"savtnk", M::kSavTank},     {"bvwalk", M::kWalker},
        };
        for (const Case& c : kCases) {
            const uint32_t made = BuildObject(c.cls, 2, "american_spawn");
            ASSERT_NE(made, 0u) << c.cls;
            EXPECT_EQ(s->h[c.slot], made) << c.cls << " " << c.slot;
        }
        // Constructor 1 dead: the next constructor takes its slot.
        const uint32_t second = s->h[M::kConstructor + 1];
        RemoveObject(s->h[M::kConstructor]);
        const uint32_t next = BuildObject("avcns8", 2, "american_spawn");
        EXPECT_EQ(s->h[M::kConstructor], next);
        EXPECT_EQ(s->h[M::kConstructor + 1], second);
        // A second walker finds its slot taken; a craft of no listed class takes none.
        const uint32_t walker = s->h[M::kWalker];
        BuildObject("bvwalk", 2, "american_spawn");
        BuildObject("svtank", 1, "hero_spawn");
        EXPECT_EQ(s->h[M::kWalker], walker);
    });
    EXPECT_EQ(checks, 1) << WalkLog(r);
}

// The first build-up's orders and plans, stage by stage.
TEST_F(Misns8Script, TheConstructorsFirstBuildUp) {
    int checks = 0;
    int32_t scrap = 0;
    const WalkResult r = PlayWalk("misns8.qmn", std::string(kBuildUp) + "wait 0\n", [&](int line) {
        M* s = Script();
        const uint32_t c1 = s->h[M::kConstructor], c2 = s->h[M::kConstructor + 1];
        switch (line) {
            case 5:
                ++checks;
                scrap = GetScrap(2);
                break;
            case 6:
                ++checks;
                // Team 2's planner spends as it goes: the gift shows as a rise.
                EXPECT_GT(GetScrap(2), scrap);
                EXPECT_TRUE(HasOrder(c1, kCmdCodeDropoff, 0));
                EXPECT_TRUE(HasOrder(c2, kCmdCodeDropoff, 0));
                break;
            case 9:
                ++checks;
                EXPECT_TRUE(HasOrder(c1, kCmdCodeGo, 0, "center_path"));
                EXPECT_TRUE(HasOrder(c2, kCmdCodeGo, 0, "center_path"));
                break;
            case 11:
                ++checks;
                EXPECT_TRUE(HasOrder(c1, kCmdCodeBuild, 0));
                EXPECT_EQ(ClassOf(s->h[M::kArtillery]), "avart8");
                EXPECT_TRUE(HasOrder(s->h[M::kArtillery], kCmdCodeGo, s->h[M::kTempGeyser]));
                break;
            case 13:
                ++checks;
                EXPECT_TRUE(s->b[M::kCenterPlaced]);
                EXPECT_TRUE(HasOrder(c1, kCmdCodeDropoff, 0));
                EXPECT_TRUE(HasOrder(c2, kCmdCodeGo, 0, "center_silo"));
                break;
            case 19:
                ++checks;
                EXPECT_TRUE(s->b[M::kFieldPlaced]);
                break;
            case 20:
                ++checks;
                EXPECT_TRUE(s->b[M::kSecondStand]);
                EXPECT_NEAR(s->f[M::kMaintainTime + 1] - s->f[M::kMaintainTime], 40.0f, 0.01f);
                break;
            default:
                break;
        }
    });
    EXPECT_EQ(checks, 7) << WalkLog(r);
    EXPECT_NEAR(LogTime(r, "plan misns8a.aip"), 1.1, 0.15);
    const double b = LogTime(r, "plan misns8b.aip");
    EXPECT_GT(b, 100.0);
    EXPECT_GT(LogTime(r, "plan misns8g.aip"), b);
    EXPECT_EQ(LogCount(r, "plan misns8b.aip"), 2) << WalkLog(r);
}

// Upkeep: a power plant lost from constructor 1's area is built again and placed once scrap
// allows, by a successor when the constructor died meanwhile.
TEST_F(Misns8Script, AConstructorsSuccessorPlacesWhatItStarted) {
    int checks = 0;
    uint32_t power = 0;
    const WalkResult r = PlayWalk(
        "misns8.qmn",
        std::string(kBuildUp) + "wait 32\nwait 0\nscrap 2 0\nkill new:abwpow\nkill new:abwpow\nwait 11\nwait 0\n"  // 20..26
                                "build avcns8 2 path:american_spawn\nscrap 2 20\nwait 1\nwait 0\n",  // 27..30
        [&](int line) {
            M* s = Script();
            if (line == 21) {
                ++checks;
                EXPECT_TRUE(HasOrder(s->h[M::kConstructor], kCmdCodeFollow, s->h[M::kSilo]) ||
                            HasOrder(s->h[M::kConstructor], kCmdCodeDefend, 0));
            }
            if (line == 26) {
                ++checks;
                EXPECT_EQ(s->i[M::kPending], 2);  // a power plant started
                EXPECT_TRUE(HasOrder(s->h[M::kConstructor], kCmdCodeBuild, 0));
                RemoveObject(s->h[M::kConstructor]);
            }
            if (line == 30) {
                ++checks;
                EXPECT_EQ(s->i[M::kPending], 0);
                EXPECT_TRUE(HasOrder(s->h[M::kConstructor], kCmdCodeDropoff, 0));
                power = s->h[M::kConstructor];
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    EXPECT_NE(power, 0u);
}

// The convoy: a third "bvtavk" starts it; above 11 scrap the factory packs up, 10 s later it
// drives "convoy_path" under "misns8d.aip" with both "bvra8" following; near "dis_geyser1" the
// "Choke Point" beacon comes; the factory destroyed brings two "bvtavk" against the user's
// recycler and a new "bvmuf" that heads for its geyser.
TEST_F(Misns8Script, TheFactoryConvoy) {
    int checks = 0;
    uint32_t factory = 0;
    const WalkResult r = PlayWalk(
        "misns8.qmn",
        std::string(kBuildUp) +
            "build bvtavk 2 path:american_spawn\nbuild bvtavk 2 path:american_spawn\nbuild bvtavk 2 path:american_spawn\n"  // 20..22
            "build bvra8 2 path:american_spawn\nwait 1\nscrap 2 30\nwait 22\nwait 0\nmove avmuf dis_geyser1\n"  // 23..28
            "until voice misns801.wav max 8\nwait 0\nkill avmuf\nwait 1\nwait 0\n",  // 29..33
        [&](int line) {
            M* s = Script();
            if (line == 25) {
                ++checks;
                EXPECT_TRUE(s->b[M::kConvoyStage]);
                factory = s->h[M::kFactory];
                EXPECT_TRUE(HasOrder(s->h[M::kTavk], kCmdCodeFollow, factory));
                EXPECT_TRUE(HasOrder(s->h[M::kTavk + 1], kCmdCodeFollow, factory));
            }
            if (line == 27) {
                ++checks;
                EXPECT_TRUE(s->b[M::kPackedUp]);
                EXPECT_TRUE(HasOrder(factory, kCmdCodeGo, 0, "convoy_path"));
                for (int k = 0; k < 2; ++k) EXPECT_TRUE(HasOrder(s->h[M::kRazor + k], kCmdCodeFollow, factory)) << k;
            }
            if (line == 30) {
                ++checks;
                EXPECT_EQ(ClassOf(s->h[M::kChokeBeacon]), "apcamr");
                EXPECT_EQ(GameObject::FromHandle(s->h[M::kChokeBeacon])->spriteIndex,
                          Seam_Render().spriteFind("Choke Point"));
            }
            if (line == 33) {
                ++checks;
                EXPECT_NE(s->h[M::kFactory], factory);
                EXPECT_EQ(ClassOf(s->h[M::kFactory]), "bvmuf");
                EXPECT_TRUE(HasOrder(s->h[M::kFactory], kCmdCodeGo, s->h[M::kAvmufGeyser]));
                for (int k = 0; k < 2; ++k) {
                    EXPECT_EQ(ClassOf(s->h[M::kPostTank + k]), "bvtavk");
                    EXPECT_TRUE(HasOrder(s->h[M::kPostTank + k], kCmdCodeAttack, s->h[M::kSvRecycle]));
                }
            }
        });
    EXPECT_EQ(checks, 4) << WalkLog(r);
    const double plan = LogTime(r, "plan misns8d.aip");
    EXPECT_GT(plan, 0.0);
    EXPECT_EQ(LogTime(r, "objective misns801.otf white"), LogTime(r, "voice misns801.wav"));
}

// The base starved (no tower within 200 of the recycler, scrap below 10): the hero comes (with
// "misns816.wav", a "savtnk" living), the tank follows him with its voices; met by the user he
// is marked and attacks the recycler, which packs up and flees 10 s later shown as team 1; the
// tank near him turns, and is replaced by a team-2 "savs8". No hero before the starvation.
TEST_F(Misns8Script, TheStarvedBaseBringsTheHeroAndTheRecyclerFlees) {
    int checks = 0;
    uint32_t tank = 0;
    const WalkResult r = PlayWalk(
        "misns8.qmn",
        "step 200\nwait 1\nbuild savtnk 1 path:hero_spawn\nkill basetower1\nkill basetower2\nscrap 2 0\nwait 1\nwait 0\n"  // 1..8
        "skip 58\nuntil voice misns816.wav max 6\nwait 0.4\nmove user new:svtank\nwait 3\nwait 0\nwait 11\nwait 0\n",  // 9..16
        [&](int line) {
            M* s = Script();
            if (line == 8) {
                ++checks;
                EXPECT_EQ(s->h[M::kHero], 0u);
                tank = s->h[M::kSavTank];
                EXPECT_EQ(ClassOf(tank), "savtnk");
            }
            if (line == 11) {
                ++checks;
                EXPECT_EQ(ClassOf(s->h[M::kHero]), "svtank");
                EXPECT_EQ(GameObject::FromHandle(s->h[M::kHero])->team, 1);
                EXPECT_TRUE(HasOrder(tank, kCmdCodeFollow, s->h[M::kHero]));
                EXPECT_EQ(GetTeamNum(s->h[M::kRecycler]), 1);
            }
            if (line == 14) {
                ++checks;
                EXPECT_TRUE(s->b[M::kHeroMet]);
                EXPECT_TRUE(HasOrder(s->h[M::kHero], kCmdCodeAttack, s->h[M::kRecycler]));
                EXPECT_TRUE(HasOrder(s->h[M::kRecycler], kCmdCodePickup, 0));
            }
            if (line == 16) {
                ++checks;
                EXPECT_TRUE(HasOrder(s->h[M::kRecycler], kCmdCodeGo, 0, "escape_route"));
                EXPECT_TRUE(s->b[M::kReplaced]);
                EXPECT_EQ(GameObject::FromHandle(tank), nullptr);
                EXPECT_EQ(ClassOf(s->h[M::kReplacement]), "savs8");
                EXPECT_EQ(GameObject::FromHandle(s->h[M::kReplacement])->team, 2);
            }
        });
    EXPECT_EQ(checks, 4) << WalkLog(r);
    const double hero = LogTime(r, "voice misns816.wav");
    EXPECT_GT(hero, 60.0) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "voice misns807.wav"), hero);
    EXPECT_EQ(LogTime(r, "voice misns818.wav"), hero);
    EXPECT_GT(LogTime(r, "mark "), hero);
    EXPECT_GT(LogTime(r, "plan misns8c.aip"), hero);
}

// The win comes 35 s after the recycler falls with the hero alive, 25 s without him.
TEST_F(Misns8Script, TheWinWaitsLongerWithTheHeroAlive) {
    {
        const WalkResult r = PlayWalk("misns8.qmn",
                                      "step 200\nwait 1\nkill basetower1\nkill basetower2\nscrap 2 0\nskip 60\n"
                                      "until voice misns815.wav max 6\nkill avrecycle\nuntil ended max 36\n",
                                      {}, false, 36.0);
        const double fell = LogTime(r, "voice misns803.wav");
        EXPECT_GT(fell, 0.0) << WalkLog(r);
        EXPECT_EQ(LogTime(r, "voice misns808.wav"), fell);
        EXPECT_NEAR(EndTime(r, "won misns8w1.des"), fell + 35.0, 0.3) << WalkLog(r);
    }
    {
        const WalkResult r =
            PlayWalk("misns8.qmn", "step 200\nwait 1\nkill avrecycle\nuntil ended max 26\n", {}, false, 26.0);
        const double fell = LogTime(r, "voice misns814.wav");
        EXPECT_GT(fell, 0.0) << WalkLog(r);
        EXPECT_NEAR(EndTime(r, "won misns8w1.des"), fell + 25.0, 0.3) << WalkLog(r);
    }
}

// The base is starved by what it loses: its planner, with the barracks' pilots, builds a tank
// the user destroys again from its scrap, so that the scrap falls with each loss (with only the
// recycler's pilots, spent on its first craft, it could not, and would sit on its scrap).
TEST_F(Misns8Script, TheBaseBuysBackALostTankFromItsScrap) {
    int32_t before = -1, after = -1;
    const WalkResult r = PlayWalk("misns8.qmn",
                                  "step 200\nuntil alive new:avtank:2 max 90\nwait 30\nkill new:avtank:2\nwait 40\nwait 0\n",
                                  [&](int line) {
                                      if (line == 4) before = GetScrap(2);
                                      if (line == 6) after = GetScrap(2);
                                  });
    ASSERT_GE(before, 0) << WalkLog(r);
    ASSERT_GE(after, 0) << WalkLog(r);
    EXPECT_LT(after, before) << WalkLog(r);
}

}  // namespace
