// Second campaign map 2 played from its mission file: the start, each ambush sprung once by the
// first of its two triggers with the targets of that form, the platoon under the camera, and
// the ends, the loss holding against later arrivals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "fun3d/teamrecord.h"
#include "missions/campaign2/misns2mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misns2Mission;

class Misns2Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

int Independence(uint32_t handle) {
    GameObject* o = GameObject::FromHandle(handle);
    return o ? o->independence : -1;
}

TEST_F(Misns2Script, MissionFileLeavesDefaultsAndTheFirstFrameStartsTheEscort) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns2.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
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
            EXPECT_TRUE(s->b[M::kStarted]);
            const char* apcs[3] = {"svapc0_apc", "svapc1_apc", "svapc2_apc"};
            for (int k = 0; k < 3; ++k) {
                EXPECT_NE(s->h[M::kApc1 + k], 0u);
                EXPECT_EQ(s->h[M::kApc1 + k], GetHandle(apcs[k]));
            }
            EXPECT_EQ(s->h[M::kPad], GetHandle("sblpad59_m4qbuilding"));
            EXPECT_EQ(s->h[M::kWingman], GetHandle("svtank0_wingman"));
            EXPECT_NE(Seam_Render().spriteFind("Launch Pad"), 0);
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kMarker])->spriteIndex, Seam_Render().spriteFind("Launch Pad"));
            EXPECT_NEAR(s->f[M::kAmbushATime], 10.0f, 0.3f);
            EXPECT_FALSE(s->b[M::kAmbushB] || s->b[M::kAmbushC] || s->b[M::kAmbushD] || s->b[M::kAmbushE]);
            EXPECT_FALSE(s->b[M::kMainStrike] || s->b[M::kNet4] || s->b[M::kNetCameras]);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    for (const char* line : {"voice misns200.wav", "objective misns201.otf white", "objective misns203.otf white", "camera on"})
        EXPECT_EQ(LogTime(r, line), 0.0) << line;
}

// A newcomer's first two minutes: before he has set the escort on anyone, the escort's screen
// north-west of the APCs meets the first ambush, and the platoon's two tanks after it, and the
// armoured APCs last under their fire: with nobody at the controls every APC still lives at two
// minutes and the mission is neither lost nor won.
TEST_F(Misns2Script, TheEscortKeepsEveryApcAliveThroughTheFirstTwoMinutes) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns2.qmn", "until time 120 max 125\nwait 0\n", [&](int line) {
        if (line != 2) return;
        ++checks;
        M* s = Script();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->b[M::kAmbushA]) << "the first ambush came";
        EXPECT_TRUE(s->b[M::kPlatoonDone]) << "the platoon's tanks were sent";
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(IsAlive(s->h[M::kApc1 + k])) << "APC " << k + 1;
        EXPECT_FALSE(s->b[M::kApcLost]);
    });
    EXPECT_EQ(checks, 1) << WalkLog(r);
}

// The player moves the APCs through the command menu's Offense page, which shows the team's ten
// Offense slots: every APC holds one of them beside the escort, so each can be picked and ordered.
TEST_F(Misns2Script, EveryApcHasARowOnTheCommandMenusOffensePage) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns2.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        if (line != 3) return;
        ++checks;
        TeamRecord* team = TeamRecord::Get(1);
        ASSERT_NE(team, nullptr);
        for (const char* label : {"svapc0_apc", "svapc1_apc", "svapc2_apc"}) {
            GameObject* apc = GameObject::FromHandle(GetHandle(label));
            ASSERT_NE(apc, nullptr) << label;
            EXPECT_GE(apc->teamSlot, 5) << label;
            EXPECT_LE(apc->teamSlot, 14) << label;
            EXPECT_EQ(team->GetSlot(apc->teamSlot), apc) << label;
        }
    });
    EXPECT_EQ(checks, 1) << WalkLog(r);
}

// The ambushes wear the APCs down one after another: the repair depot behind the start is the
// team's own, so a damaged APC's page offers GET REPAIR (and a whole one does not).
TEST_F(Misns2Script, ADamagedApcCanBeSentToTheTeamsRepairDepot) {
    int checks = 0;
    const WalkResult r = PlayWalk("misns2.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        if (line != 3) return;
        ++checks;
        GameObject* depot = GameObject::FromHandle(GetHandle("abrepr0_repairdepot"));
        ASSERT_NE(depot, nullptr);
        EXPECT_EQ(depot->GetTeam(), 1);
        GameObject* apc = GameObject::FromHandle(GetHandle("svapc2_apc"));
        ASSERT_NE(apc, nullptr);
        constexpr int kRepairRow = 5;
        constexpr int32_t kGetRepair = 5;
        apc->BuildCommandList();
        EXPECT_EQ(apc->commands.codes[kRepairRow], kGetRepair);
        EXPECT_FALSE(apc->commands.IsEnabled(kRepairRow)) << "a whole APC";
        apc->curHealth = apc->maxHealth * 0.3f;
        apc->BuildCommandList();
        EXPECT_TRUE(apc->commands.IsEnabled(kRepairRow)) << "a damaged APC";
    });
    EXPECT_EQ(checks, 1) << WalkLog(r);
}

// Each ambush comes once, from whichever of its two triggers holds first; the two forms differ
// in their orders. Ambush B's first trigger takes any side's craft, C's and D's only team 1's.
TEST_F(Misns2Script, EachAmbushFiresOnceByItsFirstTriggerInThatTriggersForm) {
    const std::string head = "step 200\nwait 0.4\nwait 0\n";  // lines 1..3
    // B by a craft of team 2 at its spawn: three "bvraz" and a tank on APCs 3, 1, 3, 2; an APC
    // at the first nav point afterwards brings nothing more.
    {
        int checks = 0;
        const WalkResult r = PlayWalk("misns2.qmn", head + "build bvtank 2 path:bdsp2\nwait 0.4\nwait 0\n"
                                                         "move svapc0_apc path:nav1\nwait 0.4\nwait 0\n",
                                      [&](int line) {
                                          M* s = Script();
                                          if (line != 6 && line != 9) return;
                                          ++checks;
                                          EXPECT_TRUE(s->b[M::kAmbushB]);
                                          EXPECT_EQ(LiveOf("bvraz").size(), 3u);
                                          EXPECT_EQ(LiveOf("bvtank").size(), 2u);
                                          const int targets[4] = {3, 1, 3, 2};
                                          for (int k = 0; k < 4; ++k) {
                                              EXPECT_EQ(ClassOf(s->h[M::kGroupB + k]), k < 3 ? "bvraz" : "bvtank");
                                              EXPECT_TRUE(HasOrder(s->h[M::kGroupB + k], kCmdCodeAttack, s->h[M::kApc1 + targets[k] - 1])) << k;
                                              EXPECT_EQ(Independence(s->h[M::kGroupB + k]), 1);
                                          }
                                      });
        EXPECT_EQ(checks, 2) << WalkLog(r);
    }
    // B by an APC at the first nav point: APCs 1, 2, 2, 3.
    {
        int checks = 0;
        const WalkResult r = PlayWalk("misns2.qmn", head + "move svapc0_apc path:nav1\nwait 0.4\nwait 0\n", [&](int line) {
            M* s = Script();
            if (line != 6) return;
            ++checks;
            const int targets[4] = {1, 2, 2, 3};
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(HasOrder(s->h[M::kGroupB + k], kCmdCodeAttack, s->h[M::kApc1 + targets[k] - 1])) << k;
        });
        EXPECT_EQ(checks, 1) << WalkLog(r);
    }
    // C: a craft of team 2 at its spawn brings nothing; the user there brings two artillery
    // pieces and an independent tank, without orders and without mines. D likewise.
    {
        int checks = 0;
        const WalkResult r = PlayWalk(
            "misns2.qmn",
            head + "build bvtank 2 path:bdsp3\nwait 0.4\nwait 0\nmove user path:bdsp3:1\nwait 0.4\nwait 0\n"
                   "move user path:bdsp4:1\nwait 0.4\nwait 0\n",
            [&](int line) {
                M* s = Script();
                if (line == 6) {
                    ++checks;
                    EXPECT_FALSE(s->b[M::kAmbushC]);
                    EXPECT_TRUE(LiveOf("bvartl").empty());
                }
                if (line == 9) {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kAmbushC]);
                    EXPECT_EQ(s->h[M::kFound], GetPlayerHandle());
                    const Vector2D spawn = PathPoint("bdsp3");
                    for (int k = 0; k < 3; ++k) {
                        EXPECT_EQ(ClassOf(s->h[M::kGroupC + k]), k < 2 ? "bvartl" : "bvtank");
                        EXPECT_LT(GroundDistance(s->h[M::kGroupC + k], spawn.x, spawn.z), 60.0);
                        EXPECT_TRUE(HoldsStill(s->h[M::kGroupC + k])) << k;
                    }
                    EXPECT_EQ(Independence(s->h[M::kGroupC + 2]), 1);
                    EXPECT_TRUE(LiveOf("proxmine").empty());
                    EXPECT_FALSE(s->b[M::kAmbushD]);
                }
                if (line == 12) {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kAmbushD]);
                    const char* classes[3] = {"bvartl", "bvtank", "bvtank"};
                    for (int k = 0; k < 3; ++k) {
                        EXPECT_EQ(ClassOf(s->h[M::kGroupD + k]), classes[k]);
                        EXPECT_TRUE(HoldsStill(s->h[M::kGroupD + k])) << k;
                    }
                    EXPECT_EQ(Independence(s->h[M::kGroupD + 2]), 1);
                    EXPECT_EQ(LiveOf("bvartl").size(), 3u);
                }
            });
        EXPECT_EQ(checks, 3) << WalkLog(r);
    }
    // An APC 255 from the third nav point brings C with its 19 mines on APCs 3 and 2; at the
    // point itself D comes on APCs 1 and 2; 15 s after C both groups' first two are marked.
    {
        int checks = 0;
        const WalkResult r = PlayWalk(
            "misns2.qmn", head + "wait 0.4\nwait 0\nwait 0.4\nwait 0\nuntil voice misns210.wav max 16\n", [&](int line) {
                M* s = Script();
                const Vector2D nav3 = PathPoint("nav3");
                if (line == 3) PlaceAt(s->h[M::kApc1 + 2], nav3.x - 50.0f, nav3.z - 250.0f);
                if (line == 5) {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kAmbushC]);
                    EXPECT_FALSE(s->b[M::kAmbushD]);
                    EXPECT_EQ(LiveOf("proxmine").size(), 19u);
                    EXPECT_TRUE(HasOrder(s->h[M::kGroupC], kCmdCodeAttack, s->h[M::kApc1 + 2]));
                    EXPECT_TRUE(HasOrder(s->h[M::kGroupC + 1], kCmdCodeAttack, s->h[M::kApc1 + 1]));
                    EXPECT_TRUE(HasOrder(s->h[M::kGroupC + 2], kCmdCodeFollow, s->h[M::kGroupC]));
                    PlaceAt(s->h[M::kApc1], nav3.x, nav3.z);
                }
                if (line == 7) {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kAmbushD]);
                    EXPECT_EQ(ClassOf(s->h[M::kGroupD + 1]), "bvartl");
                    EXPECT_TRUE(HasOrder(s->h[M::kGroupD], kCmdCodeAttack, s->h[M::kApc1]));
                    EXPECT_TRUE(HasOrder(s->h[M::kGroupD + 1], kCmdCodeAttack, s->h[M::kApc1 + 1]));
                    EXPECT_TRUE(HasOrder(s->h[M::kGroupD + 2], kCmdCodeFollow, s->h[M::kGroupD]));
                    EXPECT_EQ(Independence(s->h[M::kGroupD + 2]), 1);
                    EXPECT_EQ(LiveOf("proxmine").size(), 19u);
                }
            });
        EXPECT_EQ(checks, 2) << WalkLog(r);
        const double built = LogTime(r, "build proxmine");
        EXPECT_GT(built, 0.0);
        EXPECT_NEAR(LogTime(r, "voice misns210.wav"), built + 15.0, 0.3) << WalkLog(r);
        EXPECT_EQ(LogCount(r, "mark "), 4) << WalkLog(r);
    }
}

// Ambush A down: the platoon of 11 tanks at "100" to "110" under the camera; when its voices
// are done nine go, the 4th attacks APC 3 and the 5th APC 2.
TEST_F(Misns2Script, PlatoonShownUnderTheCameraThenAllButTwoRemoved) {
    int checks = 0;
    uint32_t platoon[11] = {};
    const WalkResult r = PlayWalk(
        "misns2.qmn",
        "step 200\nuntil time 10.5 max 12\nkill new:bvtank\nkill new:bvraz\nuntil voice misns204.wav max 6\nwait 0\n"
        "until voice misns206.wav max 15\nwait 0\n",
        [&](int line) {
            M* s = Script();
            if (line == 6) {
                ++checks;
                for (int k = 0; k < 11; ++k) {
                    platoon[k] = s->h[M::kPlatoon + k];
                    EXPECT_EQ(ClassOf(platoon[k]), "bvtank") << k;
                    EXPECT_EQ(GetTeamNum(platoon[k]), 2);
                    const Vector2D at = PathPoint(std::to_string(100 + k).c_str());
                    EXPECT_LT(GroundDistance(platoon[k], at.x, at.z), 60.0) << k;
                }
                EXPECT_FALSE(s->b[M::kPlatoonDone]);
            }
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kPlatoonDone]);
                for (int k = 0; k < 11; ++k) {
                    if (k == 3 || k == 4) continue;
                    EXPECT_EQ(GameObject::FromHandle(platoon[k]), nullptr) << k;
                }
                EXPECT_TRUE(HasOrder(platoon[3], kCmdCodeAttack, s->h[M::kApc1 + 2]));
                EXPECT_TRUE(HasOrder(platoon[4], kCmdCodeAttack, s->h[M::kApc1 + 1]));
                EXPECT_EQ(LiveOf("bvtank").size(), 2u);
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    const double shown = LogTime(r, "voice misns204.wav");
    EXPECT_EQ(LogCount(r, "build bvtank 2"), 1 + 11);
    EXPECT_EQ(LogCount(r, "camera on"), 2);  // the opening flight, then the platoon
    EXPECT_NEAR(shown, LogTime(r, "voice misns203.wav") + 3.0, 0.5) << WalkLog(r);
    // The camera is given back once both voices (5 s each, one after the other) are done.
    EXPECT_GT(LogTime(r, "voice misns206.wav"), shown + 9.5) << WalkLog(r);
}

// An APC destroyed: the loss is named once "misns212.wav" is done, and the other two reaching
// the pad afterwards change nothing.
TEST_F(Misns2Script, ApcLostFailsAfterItsVoiceAndLaterArrivalsDoNotUndoIt) {
    const WalkResult r = PlayWalk("misns2.qmn",
                                  "step 200\nwait 0.4\nkill svapc1_apc\nwait 0.4\nmove svapc0_apc path:padside:0\n"
                                  "move svapc2_apc path:padside:2\nuntil ended max 10\n",
                                  {}, false, 8.0);
    const double lost = LogTime(r, "voice misns212.wav");
    EXPECT_GT(lost, 0.0) << WalkLog(r);
    EXPECT_GE(LogTime(r, "objective misns202.otf red"), lost);
    EXPECT_GT(LogTime(r, "voice misns216.wav"), lost);  // the arrivals still count
    EXPECT_LT(LogTime(r, "voice misns213.wav"), 0.0);
    EXPECT_GE(EndTime(r, "lost misns2l1.des"), lost + 3.0) << WalkLog(r);
}

// All three at the pad: the three win voices, every craft the script built heads home to
// "bdspmain", and the win is named when the voices are done.
TEST_F(Misns2Script, AllThreeAtThePadWinAfterTheVoicesAndTheEnemyRetreats) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns2.qmn",
        "step 200\nuntil time 10.5 max 12\nmove svapc0_apc path:padside:0\nmove svapc1_apc path:padside:1\n"
        "move svapc2_apc path:padside:2\nuntil voice misns213.wav max 2\nwait 0\nuntil ended max 12\n",
        [&](int line) {
            M* s = Script();
            if (line != 7) return;
            ++checks;
            EXPECT_TRUE(s->b[M::kWin]);
            for (int slot : {int(M::kGroupA), M::kGroupA + 1, int(M::kGroupE), M::kGroupE + 2}) {
                EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeGo, 0, "bdspmain")) << slot;
                EXPECT_EQ(Independence(s->h[slot]), 0);
            }
        },
        false, 5.0);
    EXPECT_EQ(checks, 1) << WalkLog(r);
    const double won = LogTime(r, "voice misns213.wav");
    EXPECT_EQ(LogTime(r, "voice misns215.wav"), won);
    EXPECT_EQ(LogCount(r, "build bvraz 2"), 1 + 3);  // ambush A's and ambush E's
    EXPECT_GE(EndTime(r, "won misns2w1.des"), won + 6.0) << WalkLog(r);
}

// The nets: the wingman within 410 of "bdnet9" brings eight camera pods (no craft: they spring nothing
// themselves); a craft at one of their posts brings ambush C without mines; a pod lost brings
// the fighters 45 s later, and a fighter at the start of its net the strike on all three APCs.
TEST_F(Misns2Script, NetCamerasFightersAndTheirStrike) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns2.qmn",
        "step 200\nwait 0.4\nwait 0\nwait 0.4\nwait 0\n"                              // 1..5
        "wait 0\nwait 0.4\nwait 0\nuntil voice misns208.wav max 2\n"                   // 6..9
        "wait 0\nskip 45\nwait 0.4\nwait 0\nwait 0.4\nwait 0\n",                       // 10..15
        [&](int line) {
            M* s = Script();
            if (line == 3) {
                // Within 410 of the net's start, on no post and far from net 4.
                const Vector2D net = PathPoint("bdnet9");
                PlaceAt(s->h[M::kWingman], net.x - 300.0f, net.z);
            }
            if (line == 5) {
                ++checks;
                EXPECT_FALSE(s->b[M::kNet4]);
                EXPECT_TRUE(s->b[M::kNetCameras]);
                EXPECT_FALSE(s->b[M::kAmbushC]);
                for (int k = 0; k < 8; ++k) {
                    EXPECT_EQ(ClassOf(s->h[M::kNetPods + k]), "apcamr") << k;
                    EXPECT_EQ(GetTeamNum(s->h[M::kNetPods + k]), 2);
                    const Vector2D post = PathPoint(("bdnet" + std::to_string(7 + k)).c_str());
                    EXPECT_LT(GroundDistance(s->h[M::kNetPods + k], post.x, post.z), 5.0) << k;
                }
            }
            if (line == 6) {
                // The user by a post: the craft nearest its second point, within 20 of its first.
                const Vector2D post = PathPoint("bdnet7");
                PlaceAt(GetPlayerHandle(), post.x, post.z + 10.0f);
            }
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kAmbushC]);
                EXPECT_TRUE(LiveOf("proxmine").empty());
                EXPECT_TRUE(HasOrder(s->h[M::kGroupC], kCmdCodeAttack, s->h[M::kApc1 + 2]));
                EXPECT_TRUE(HasOrder(s->h[M::kGroupC + 1], kCmdCodeAttack, s->h[M::kApc1 + 1]));
                RemoveObject(s->h[M::kNetPods + 5]);
            }
            if (line == 10) {
                ++checks;
                EXPECT_NEAR(s->f[M::kFighterTime], Clock_GetTime() + 45.0f, 0.5f);
            }
            if (line == 13) {
                ++checks;
                EXPECT_TRUE(s->b[M::kFighters]);
                EXPECT_TRUE(HasOrder(s->h[M::kFighter1], kCmdCodeGo, 0, "bdnet9"));
                EXPECT_TRUE(HasOrder(s->h[M::kFighter1 + 1], kCmdCodeGo, 0, "bdnet12"));
                EXPECT_EQ(ClassOf(s->h[M::kFighter1]), "svfigh");
                EXPECT_FALSE(s->b[M::kMainStrike]);
                const Vector2D start = PathPoint("bdnet9");
                PlaceAt(s->h[M::kFighter1], start.x, start.z);
            }
            if (line == 15) {
                ++checks;
                EXPECT_TRUE(s->b[M::kMainStrike]);
                const int targets[7] = {1, 1, 2, 2, 3, 3, 1};
                for (int k = 0; k < 7; ++k) {
                    EXPECT_EQ(ClassOf(s->h[M::kStrike + k]), k < 4 ? "bvtank" : "bvraz") << k;
                    EXPECT_TRUE(HasOrder(s->h[M::kStrike + k], kCmdCodeAttack, s->h[M::kApc1 + targets[k] - 1])) << k;
                    EXPECT_EQ(Independence(s->h[M::kStrike + k]), 1);
                }
            }
        });
    EXPECT_EQ(checks, 5) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misns207.wav"), 1);
    EXPECT_EQ(LogCount(r, "voice misns208.wav"), 1);
}

// Net 4 (the wingman near it): six craft on the APCs two by two and a second ambush D, and
// ambush C counts as sent. The base guard (the user near "bdspmain"): seven craft holding still,
// counted as the main strike.
TEST_F(Misns2Script, NetFourAndTheBaseGuard) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns2.qmn",
        "step 200\nwait 0.4\nmove svtank0_wingman path:bdnet4\nwait 0.4\nwait 0\nmove user path:bdspmain:1\n"
        "wait 0.4\nwait 0\n",
        [&](int line) {
            M* s = Script();
            if (line == 5) {
                ++checks;
                EXPECT_TRUE(s->b[M::kNet4]);
                EXPECT_TRUE(s->b[M::kAmbushC]);
                const int targets[6] = {1, 1, 2, 2, 3, 3};
                for (int k = 0; k < 6; ++k) {
                    EXPECT_EQ(ClassOf(s->h[M::kNet4Group + k]), k < 2 ? "bvtank" : "bvraz") << k;
                    EXPECT_TRUE(HasOrder(s->h[M::kNet4Group + k], kCmdCodeAttack, s->h[M::kApc1 + targets[k] - 1])) << k;
                    EXPECT_EQ(Independence(s->h[M::kNet4Group + k]), 1);
                }
                EXPECT_TRUE(HasOrder(s->h[M::kSecondD], kCmdCodeAttack, s->h[M::kApc1 + 2]));
                EXPECT_TRUE(HasOrder(s->h[M::kSecondD + 1], kCmdCodeFollow, s->h[M::kSecondD]));
                EXPECT_TRUE(HasOrder(s->h[M::kSecondD + 2], kCmdCodeFollow, s->h[M::kSecondD]));
                EXPECT_EQ(s->h[M::kGroupC], 0u);
            }
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kMainStrike]);
                for (int k = 0; k < 7; ++k) {
                    EXPECT_EQ(ClassOf(s->h[M::kStrike + k]), k < 4 ? "bvtank" : "bvraz") << k;
                    EXPECT_TRUE(HoldsStill(s->h[M::kStrike + k])) << k;
                }
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
}

}  // namespace
