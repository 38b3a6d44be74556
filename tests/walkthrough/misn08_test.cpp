// Campaign map 8 played from its mission file: the start-up, the strike on the allied base and
// the enemy offensive with its plan choices, a walker seen and the beacon at its geyser, the
// enemy APCs' targets, a weakened walker's weapons, and the end in both orders.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "missions/campaign1/misn08mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn08Mission;

// Adds nothing to AppFixture; it only gives these tests their own suite name.
class Misn08Script : public AppFixture {};

// Fetched afresh in each callback instead of cached, so every check reads the script object the
// walk is running at that line.
M* Script() { return CurrentScript<M>(); }

TEST_F(Misn08Script, MissionFileLeavesDefaultsAndTheFirstFrameStartsTheMap) {
    int checks = 0;
    const WalkResult r = PlayWalk("misn08.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            for (bool flag : s->b) EXPECT_FALSE(flag);
            // All 33 timers stay unarmed except the three the file sets: the reinforcement voice
            // at 200, the patrol poll at 45 and the relic poll at 30.
            for (int k = 0; k < 33; ++k) {
                const float want = k == M::kReinforceVoice ? 200.0f
                                   : k == M::kPatrolPoll   ? 45.0f
                                   : k == M::kRelicPoll    ? 30.0f
                                                           : kScriptNotArmed;
                EXPECT_EQ(s->f[k], want) << k;
            }
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
            // Requiring a non-zero handle first keeps the GetHandle comparison below from passing
            // with both sides zero.
            EXPECT_NE(s->h[M::kColorado], 0u);
            EXPECT_EQ(s->h[M::kColorado], GetHandle("colorado"));
            EXPECT_EQ(s->h[M::kRelic], GetHandle("hbcerb1_m4qbuilding"));
            // The factory slot stays empty until the user builds one; the APC test fills it with
            // an "avmu8".
            EXPECT_EQ(s->h[M::kFactory], 0u);
        }
        if (line == 3) {
            ++checks;
            // Both walkers hold in place with weapon mask 1; a weakened walker switches to mask 4
            // in a later test.
            for (int slot : {int(M::kWalker1), int(M::kWalker2)}) {
                EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeDefend, 0));
                EXPECT_EQ(GameObject::FromHandle(s->h[slot])->weaponLinkMask, 1u);
            }
            EXPECT_EQ(s->f[M::kFighters], 100.0f);
            // The strike check is first armed near 280 s; the tolerance allows for the frame in
            // which it was armed.
            EXPECT_NEAR(s->f[M::kStrikeCheck], 280.0f, 0.5f);
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kCam5])->spriteIndex, Seam_Render().spriteFind("Colorado Base"));
            // This check makes sure the sprite lookup found the name, so the equality above is not
            // two failed lookups matching.
            EXPECT_NE(Seam_Render().spriteFind("Colorado Base"), 0);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    // The opening voice and objective both come in the very first frame, at time 0.
    EXPECT_EQ(LogTime(r, "voice misn0800.wav"), 0.0);
    EXPECT_EQ(LogTime(r, "objective misn0801.otf white"), 0.0);
}

// The strike is tested every 10 s from 280 s and waits while the user is near the allied base's
// beacon; its voices follow at +10 and +17, the allied base falls at +27, the beacon goes 15 s
// later and the offensive begins 5 s after that. Every 420 s from then team 2's plan follows
// what team 1 fields: more fighters than tanks gives "misn08b.aip".
TEST_F(Misn08Script, StrikeOffensiveAndPlanChoice) {
    int32_t scrap2 = 0, pilots2 = 0;
    uint32_t colorado = 0, cam5 = 0;
    double left = 0.0;
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn08.qmn",
        "step 200\nwait 0.2\nwait 0\nskip 279\nwait 20\nwait 0\n"                          // 1..6
        "until voice misn0801.wav max 11\nwait 0\nuntil voice misn0804.wav max 18\n"        // 7..9
        "wait 9.6\nwait 0\nwait 0.8\nwait 0\nwait 14.4\nwait 0\nwait 0.8\nwait 0\n"       // 10..17
        "until voice misn0805.wav max 6\nwait 0\n"                                          // 18..19
        "skip 419\nwait 2\nwait 0\nskip 419\nwait 2\nwait 0\n",                             // 20..25
        [&](int line) {
            M* s = Script();
            switch (line) {
                case 3:
                    colorado = s->h[M::kColorado];
                    cam5 = s->h[M::kCam5];
                    PlaceBeside(s->h[M::kUser], cam5, 60.0, -60.0);
                    break;
                case 6:
                    ++checks;
                    EXPECT_FALSE(s->b[M::kStrike]);
                    // Moving far away lets the next 10 s test launch the strike; left records
                    // when, to bound the launch time below.
                    PlaceAt(s->h[M::kUser], 2400.0, 2000.0);
                    left = Clock_GetTime();
                    break;
                case 8:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kStrike]);
                    EXPECT_EQ(ClassOf(s->h[M::kStrikeWalker]), "svwalk");
                    // The strike walker is ordered onto the allied base itself, and the second
                    // patrol slot holds a light tank.
                    EXPECT_TRUE(HasOrder(s->h[M::kStrikeWalker], kCmdCodeAttack, colorado));
                    EXPECT_EQ(ClassOf(s->h[M::kPatrol2 + 1]), "svltnk");
                    scrap2 = GetScrap(2);
                    pilots2 = GetPilot(2);
                    break;
                case 11:
                    ++checks;
                    EXPECT_FALSE(s->b[M::kColoradoDamaged]);
                    EXPECT_NE(GameObject::FromHandle(colorado), nullptr);
                    break;
                case 13:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kColoradoDamaged]);
                    EXPECT_EQ(GameObject::FromHandle(colorado), nullptr);
                    break;
                case 15:
                    EXPECT_NE(GameObject::FromHandle(cam5), nullptr);
                    break;
                case 17:
                    ++checks;
                    EXPECT_EQ(GameObject::FromHandle(cam5), nullptr);
                    break;
                case 19:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kOffensive]);
                    // std::min mirrors the cap, so the check still holds when team 2 was already
                    // near its maximum.
                    EXPECT_EQ(GetScrap(2), std::min(scrap2 + 40, GetMaxScrap(2)));
                    EXPECT_EQ(GetPilot(2), std::min(pilots2 + 40, GetMaxPilot(2)));
                    break;
                case 22:
                    ++checks;
                    // At the first 420 s choice team 1 has no more fighters than tanks, which is
                    // why the log shows "misn08a.aip" then and not "misn08b.aip".
                    EXPECT_LE(s->i[M::kFighterCount], s->i[M::kTankCount]);
                    // One fighter more than the tanks the map's base holds.
                    for (int k = 0; k <= s->i[M::kTankCount] - s->i[M::kFighterCount]; ++k)
                        BuildObject("avfigh", 1, "relic_approach");
                    break;
                case 25:
                    ++checks;
                    // The counts the script took at the second choice show the fighters ahead,
                    // matching the "misn08b.aip" expected at +840.
                    EXPECT_GT(s->i[M::kFighterCount], s->i[M::kTankCount]);
                    break;
                default:
                    break;
            }
        });
    EXPECT_EQ(checks, 8) << WalkLog(r);
    const double launch = LogTime(r, "voice misn0801.wav");
    // The user only left after the held test near 300 s, so any launch before that would mean the
    // hold failed.
    EXPECT_GT(left, 299.0);
    EXPECT_GE(launch, left);
    // The launch must fall within one 10 s test period of the user leaving, with 0.2 s of slack
    // for the frame.
    EXPECT_LE(launch, left + 10.2);
    EXPECT_NEAR(LogTime(r, "voice misn0803.wav"), launch + 10.0, 0.3);
    EXPECT_NEAR(LogTime(r, "voice misn0802.wav"), launch + 17.0, 0.5);
    EXPECT_NEAR(LogTime(r, "voice misn0804.wav"), launch + 17.0, 0.5);
    const double offensive = LogTime(r, "voice misn0805.wav");
    // Five stages, each taken in the first frame past its deadline.
    EXPECT_NEAR(offensive, launch + 47.0, 1.2);
    // The first plan is set in the same frame as the offensive voice.
    EXPECT_EQ(LogTime(r, "plan misn08.aip"), offensive);
    EXPECT_NEAR(LogTime(r, "plan misn08a.aip"), offensive + 420.0, 1.0) << WalkLog(r);
    EXPECT_NEAR(LogTime(r, "plan misn08b.aip"), offensive + 840.0, 1.0) << WalkLog(r);
}

// A walker seen within 400 gives its voice; the other walker then at its geyser gives the
// "Nav Alpha" beacon at that geyser's spawn.
TEST_F(Misn08Script, WalkerSeenThenAtItsGeyserGivesTheBeacon) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn08.qmn",
        "step 200\nwait 0.2\nskip 61\nwait 0\nuntil voice misn0806.wav max 8\nwait 0\n"
        "until voice misn0815.wav max 25\nwait 0\n",
        [&](int line) {
            M* s = Script();
            // 300 to the walker's side is inside the 400 range at which a walker counts as seen.
            if (line == 4) PlaceBeside(s->h[M::kUser], s->h[M::kWalker1], -300.0, 0.0);
            if (line == 6) {
                ++checks;
                EXPECT_TRUE(s->b[M::kWalkerSeen]);
                EXPECT_TRUE(s->b[M::kSeenWalker1]);
                // Seeing a walker sets the two walkers' attack polls 5 apart, at 100 and 105.
                EXPECT_EQ(s->f[M::kWalker1AttackPoll], 100.0f);
                EXPECT_EQ(s->f[M::kWalker2AttackPoll], 105.0f);
                EXPECT_EQ(s->h[M::kNavAlpha1], 0u);
                AiPath* spawn = AiPath_Find("cam2_spawn");
                ASSERT_NE(spawn, nullptr);
                // Walker 2 is put straight onto the first point of its geyser's spawn path, the
                // place where its beacon must appear.
                PlaceAt(s->h[M::kWalker2], spawn->points[0].x, spawn->points[0].z);
            }
            if (line == 8) {
                ++checks;
                const uint32_t beacon = s->h[M::kNavAlpha1];
                EXPECT_EQ(ClassOf(beacon), "apcamr");
                EXPECT_EQ(GameObject::FromHandle(beacon)->spriteIndex, Seam_Render().spriteFind("Nav Alpha 1"));
                AiPath* spawn = AiPath_Find("cam2_spawn");
                // The beacon stands within 1 ground unit of that spawn point.
                EXPECT_LT(GroundDistance(beacon, spawn->points[0].x, spawn->points[0].z), 1.0);
                EXPECT_TRUE(s->b[M::kSecondBeacon]);
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
}

// Each new enemy APC attacks, once, the first alive of the user's first two towers, the factory
// and the recycler.
TEST_F(Misn08Script, EachNewApcAttacksTheFirstAliveTarget) {
    uint32_t apcs[4] = {};
    uint32_t tower1 = 0, tower2 = 0;
    int checks = 0;
    // The script must record each new APC in h[kApc] by the time BuildObject returns, before any
    // further frame runs.
    auto newApc = [&](int n) {
        apcs[n] = BuildObject("svapc", 2, "gech_spawn");
        ASSERT_NE(apcs[n], 0u);
        EXPECT_EQ(Script()->h[M::kApc], apcs[n]);
    };
    const WalkResult r = PlayWalk(
        "misn08.qmn", "step 200\nwait 0.2\nwait 0\nwait 0.4\nwait 0\nwait 0.4\nwait 0\nwait 0.4\nwait 0\nwait 0.4\nwait 0\n",
        [&](int line) {
            M* s = Script();
            switch (line) {
                case 3:
                    // Towers built by team 1 fill kTower1 and kTower2 in build order.
                    tower1 = BuildObject("abtowe", 1, "relic_approach");
                    tower2 = BuildObject("abtowe", 1, "cam3_spawn");
                    EXPECT_EQ(s->h[M::kTower1], tower1);
                    EXPECT_EQ(s->h[M::kTower2], tower2);
                    newApc(0);
                    break;
                case 5:
                    ++checks;
                    EXPECT_TRUE(HasOrder(apcs[0], kCmdCodeAttack, tower1));
                    // A 1e7 hit destroys the tower outright, so the next APC must pass over it to
                    // the second tower.
                    Damage(tower1, 1e7f);
                    newApc(1);
                    break;
                case 7:
                    ++checks;
                    EXPECT_TRUE(HasOrder(apcs[1], kCmdCodeAttack, tower2));
                    // The first APC keeps its old order: a target is given once and is not changed
                    // when that target dies.
                    EXPECT_FALSE(HasOrder(apcs[0], kCmdCodeAttack, tower2));
                    Damage(tower2, 1e7f);
                    // Building an "avmu8" for team 1 fills the factory slot, which becomes the
                    // third target.
                    EXPECT_NE(BuildObject("avmu8", 1, "relic_approach"), 0u);
                    EXPECT_NE(s->h[M::kFactory], 0u);
                    newApc(2);
                    break;
                case 9:
                    ++checks;
                    EXPECT_TRUE(HasOrder(apcs[2], kCmdCodeAttack, s->h[M::kFactory]));
                    Damage(s->h[M::kFactory], 1e7f);
                    newApc(3);
                    break;
                case 11:
                    ++checks;
                    // With both towers and the factory gone, only the recycler is left as a
                    // target.
                    EXPECT_TRUE(HasOrder(apcs[3], kCmdCodeAttack, s->h[M::kRecycler]));
                    break;
                default:
                    break;
            }
        });
    EXPECT_EQ(checks, 4) << WalkLog(r);
}

TEST_F(Misn08Script, WalkerBelowAQuarterOfItsHealthTakesWeaponMaskFour) {
    int checks = 0;
    const WalkResult r = PlayWalk("misn08.qmn", "step 200\nwait 0.2\nwait 0\nwait 0.4\nwait 0\nuntil voice misn0816.wav max 8\n",
                                  [&](int line) {
                                      M* s = Script();
                                      if (line == 3) {
                                          GameObject* walker = GameObject::FromHandle(s->h[M::kWalker1]);
                                          ASSERT_NE(walker, nullptr);
                                          // 0.8 of full health leaves 20%, below the quarter at
                                          // which a walker counts as weak.
                                          Damage(s->h[M::kWalker1], 0.8f * walker->maxHealth);
                                      }
                                      if (line == 5) {
                                          ++checks;
                                          EXPECT_TRUE(s->b[M::kWalker1Weak]);
                                          EXPECT_FALSE(s->b[M::kWalker2Weak]);
                                          EXPECT_EQ(GameObject::FromHandle(s->h[M::kWalker1])->weaponLinkMask, 4u);
                                          // The untouched walker keeps mask 1, so the switch is
                                          // per walker.
                                          EXPECT_EQ(GameObject::FromHandle(s->h[M::kWalker2])->weaponLinkMask, 1u);
                                      }
                                  });
    EXPECT_EQ(checks, 1) << WalkLog(r);
    // The weak voice comes more than 5 s after the weakening seen near 0.6 s, within the 8 s the
    // until allows.
    EXPECT_GT(LogTime(r, "voice misn0816.wav"), 6.0) << WalkLog(r);
}

// Relic first: only its voice, and the win when the base falls. Base first: the relic is marked
// and the win comes within 70 of it. Either way "misn08w1.des" 30 s later.
TEST_F(Misn08Script, WonInBothOrders) {
    {
        // Relic first: the user is moved to the relic after the 30 s skip. After that voice and
        // one more second, both enemy base buildings are killed.
        const WalkResult r = PlayWalk("misn08.qmn",
                                      "step 200\nwait 0.2\ninfo hbblde0_m4qbuilding\nuntil voice misn0822.wav max 2\n"
                                      "skip 30\nmove user path:relic_approach\nuntil voice misn0819.wav max 5\nwait 1\n"
                                      "kill svrecycle\nkill svmuf\nuntil ended max 2\n",
                                      {}, false, 32.0);
        const double fell = LogTime(r, "voice misn0818.wav");
        // The one-second wait separates the relic voice from the base's fall, so the fall voice
        // must come at least 0.9 s later.
        EXPECT_GT(fell, LogTime(r, "voice misn0819.wav") + 0.9) << WalkLog(r);
        EXPECT_EQ(LogTime(r, "voice misn0826.wav"), fell);
        // The base-first voice never plays when the relic came first.
        EXPECT_LT(LogTime(r, "voice misn0820.wav"), 0.0);
        EXPECT_NEAR(EndTime(r, "won misn08w1.des"), fell + 30.0, 0.3) << WalkLog(r);
    }
    {
        // Base first: both base buildings die at once, and only after the 30 s skip is the user
        // moved to the relic.
        const WalkResult r = PlayWalk("misn08.qmn",
                                      "step 200\nwait 0.2\nkill svrecycle\nkill svmuf\nuntil voice misn0820.wav max 2\n"
                                      "skip 30\nmove user path:relic_approach\nuntil ended max 5\n",
                                      {}, false, 32.0);
        const double fell = LogTime(r, "voice misn0820.wav");
        // The fall marks the relic and gives the next objective in the same frame as its voice.
        EXPECT_EQ(LogTime(r, "objective misn0802.otf white"), fell);
        EXPECT_EQ(LogTime(r, "mark hbcerb1_m4qbuilding on"), fell);
        EXPECT_LT(LogTime(r, "voice misn0819.wav"), 0.0);
        const double reached = LogTime(r, "voice misn0818.wav");
        // The relic can only be reached after the 30 s skip that comes before the move.
        EXPECT_GT(reached, 30.0) << WalkLog(r);
        EXPECT_NEAR(EndTime(r, "won misn08w1.des"), reached + 30.0, 0.3) << WalkLog(r);
    }
}

TEST_F(Misn08Script, RecyclerLostLosesFifteenSecondsLater) {
    // Killing the user's recycler gives the loss voice, and 15 s later the map ends lost.
    const WalkResult r = PlayWalk("misn08.qmn", "step 200\nwait 0.2\nkill avrecycle\nuntil ended max 2\n", {}, false, 17.0);
    const double lost = LogTime(r, "voice misn0421.wav");
    EXPECT_GT(lost, 0.0) << WalkLog(r);
    EXPECT_NEAR(EndTime(r, "lost misn08f1.des"), lost + 15.0, 0.3) << WalkLog(r);
}

// A won mission stays won: the recycler destroyed while the debriefing is on its way (the loss
// would come 15 s later, before the win's 30 s) neither speaks the loss nor ends the map lost.
TEST_F(Misn08Script, RecyclerLostAfterTheWinKeepsTheWin) {
    // The win is reached as in the base-first order; the recycler is killed a second after the
    // relic voice, while the 30 s debriefing delay is still running.
    const WalkResult r = PlayWalk("misn08.qmn",
                                  "step 200\nwait 0.2\nkill svrecycle\nkill svmuf\nuntil voice misn0820.wav max 2\n"
                                  "skip 30\nmove user path:relic_approach\nuntil voice misn0818.wav max 5\nwait 1\n"
                                  "kill avrecycle\nuntil ended max 32\n",
                                  {}, false, 32.0);
    const double reached = LogTime(r, "voice misn0818.wav");
    EXPECT_GT(reached, 0.0) << WalkLog(r);
    // No loss voice is spoken once the win has been decided.
    EXPECT_LT(LogTime(r, "voice misn0421.wav"), 0.0) << WalkLog(r);
    EXPECT_NEAR(EndTime(r, "won misn08w1.des"), reached + 30.0, 0.3) << WalkLog(r);
}

}  // namespace
