// Campaign map 15 ("misn15b") played from its mission file: the escort to Nav Beta, the geyser's
// reinforcements once, the raiders and their limit, the strikes of the map that holds the
// "misn15b" object, the silos, the ends, and a game saved while the opening voice plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "core/seams/audio.h"
#include "core/seams/render.h"
#include "missions/campaign1/misn15mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn15Mission;

class Misn15Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

TEST_F(Misn15Script, MissionFileLeavesDefaultsAndTheFirstFrameSetsUp) {
    bool loaded = false, started = false;
    const WalkResult r = PlayWalk("misn15b.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            loaded = true;
            ExpectNoFlagOrDeadline(*s);
            for (uint32_t h : s->h) EXPECT_EQ(h, 0u);
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
        }
        if (line == 3) {
            started = true;
            EXPECT_TRUE(s->b[M::kStarted]);
            EXPECT_TRUE(s->b[M::kStrikeMap]);
            EXPECT_EQ(s->h[M::kAlienTarget], s->h[M::kRecycler]);
            EXPECT_NE(s->h[M::kRecycler], 0u);
            EXPECT_EQ(GetUserTarget(), s->h[M::kPod + 5]);
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kPod + 5])->spriteIndex, Seam_Render().spriteFind("Nav Beta"));
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kPod + 3])->spriteIndex, Seam_Render().spriteFind("Geyser Site"));
            for (int slot : {int(M::kWingman0), int(M::kWingman1), int(M::kApc)})
                EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeGo, 0, "tank_path")) << slot;
            EXPECT_FALSE(VoiceDone(s->h[M::kOpeningVoice]));
            EXPECT_NEAR(s->f[M::kNextAlien], 120.0f, 0.3f);
        }
    });
    EXPECT_TRUE(loaded && started) << WalkLog(r);
    for (const char* line : {"objective misn1501.otf white", "objective misn1502.otf white", "objective misn1503.otf white",
                             "objective misn1504.otf white"})
        EXPECT_GE(LogTime(r, line), 0.0) << line;
}

// Wingman 0 within 100 of pod 5, or else of pod 3, turns the first objective green; the last one
// stays white.
TEST_F(Misn15Script, EscortArrivesAtNavBetaOrTheGeyserSite) {
    for (const char* pod : {"apcamr5_camerapod", "apcamr3_camerapod"}) {
        SCOPED_TRACE(pod);
        const WalkResult r = PlayWalk("misn15b.qmn", std::string("step 200\nwait 0.4\nmove svtank0_wingman ") + pod +
                                                         "\nuntil voice misn1503.wav max 2\nwait 0.4\n",
                                      {}, false, 0.0);
        const double arrived = LogTime(r, "voice misn1503.wav");
        ASSERT_GT(arrived, 0.0) << WalkLog(r);
        EXPECT_EQ(LogTime(r, "objective misn1501.otf green"), arrived);
        EXPECT_EQ(LogTime(r, "objective misn1504.otf white"), 0.0);
        EXPECT_EQ(LogCount(r, "objective misn1504.otf white"), 2);
        EXPECT_EQ(LogCount(r, "objective misn1504.otf green"), 0);
    }
}

// The user within 150 of pod 1: the three reinforcements on team 1 at their paths, the
// scavenger the aliens' new target, a 3-s look at it that space does not cut; all once.
TEST_F(Misn15Script, GeyserBringsItsReinforcementsOnce) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn15b.qmn",
        "step 200\nwait 0.4\nmove user path:scav3here\nuntil voice misn1518.wav max 2\nwait 0\n"  // 1..5
        "wait 1.4\nkey Space\nwait 0.6\nwait 0\n"                                                // 6..9
        "until camera off max 3\nmove user path:alien2\nwait 0.4\nmove user path:scav3here\nwait 0.4\nwait 0\n",  // 10..15
        [&](int line) {
            M* s = Script();
            if (line == 5) {
                ++checks;
                EXPECT_TRUE(s->b[M::kGeyserReached]);
                EXPECT_TRUE(s->b[M::kScavengerSeen]);
                EXPECT_EQ(ClassOf(s->h[M::kScavenger]), "avscav");
                EXPECT_EQ(s->h[M::kAlienTarget], s->h[M::kScavenger]);
                EXPECT_LT(PathDistance(s->h[M::kScavenger], "scav3here"), 60.0);
                for (const char* cls : {"avscav", "avapc", "avturr"}) {
                    ASSERT_EQ(LiveOf(cls).size(), 1u) << cls;
                    EXPECT_EQ(GetTeamNum(LiveOf(cls)[0]), 1) << cls;
                }
                EXPECT_LT(PathDistance(LiveOf("avapc")[0], "mufhere"), 60.0);
                EXPECT_LT(PathDistance(LiveOf("avturr")[0], "turhere"), 60.0);
            }
            if (line == 9) {
                ++checks;
                EXPECT_TRUE(s->b[M::kRescueCamera]) << "space does not cut it";
            }
            if (line == 15) {
                ++checks;
                EXPECT_FALSE(s->b[M::kRescueCamera]);
                for (const char* cls : {"avscav", "avapc", "avturr"}) EXPECT_EQ(LiveOf(cls).size(), 1u) << cls;
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    const double on = LogTime(r, "voice misn1518.wav");
    EXPECT_EQ(LogTime(r, "objective misn1502.otf green"), on);
    EXPECT_NEAR(LogTime(r, "camera off"), on + 3.0, 0.5) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misn1518.wav"), 1);
}

// Raiders from 120 s, every 240 s: one "hvsav" at "alien1" or "alien2" attacking the target;
// those without an order are sent along "alien_path" every 5 s. None after 50 listed. The first
// comes in a frame where the re-order is due too (the skip): its attack still holds.
TEST_F(Misn15Script, RaidersComeEveryFourMinutesUpToFifty) {
    int checks = 0;
    uint32_t first = 0;
    const WalkResult w = PlayWalk(
        "misn15b.qmn",
        "step 200\nwait 0.2\nskip 120\nwait 0.6\nwait 0\n"   // 1..5: the first raider
        "order new:hvsav stop\nwait 5.4\nwait 0\n"          // 6..8: re-ordered along the path
        "skip 233\nwait 0.6\nwait 0\nwait 2.4\nwait 0\n"     // 9..13: the second, 240 s on
        "skip 240\nwait 0.6\nwait 0\n",                      // 14..16: the list full, no more
        [&](int line) {
            M* s = Script();
            if (line == 5) {
                ++checks;
                ASSERT_EQ(s->i[M::kAlienCount], 1);
                first = s->h[M::kAlien];
                EXPECT_EQ(ClassOf(first), "hvsav");
                EXPECT_EQ(GetTeamNum(first), 2);
                EXPECT_TRUE(PathDistance(first, "alien1") < 60.0 || PathDistance(first, "alien2") < 60.0);
                EXPECT_TRUE(HasOrder(first, kCmdCodeAttack, s->h[M::kRecycler]));
            }
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(HasOrder(first, kCmdCodeGo, 0, "alien_path"));
            }
            if (line == 11) {
                ++checks;
                EXPECT_EQ(s->i[M::kAlienCount], 1) << "not before 240 s";
            }
            if (line == 13) {
                ++checks;
                EXPECT_EQ(s->i[M::kAlienCount], 2);
                // Dead raiders stay listed: the count reaches the limit with the list full.
                s->i[M::kAlienCount] = M::kMaxAliens;
            }
            if (line == 16) {
                ++checks;
                EXPECT_EQ(s->i[M::kAlienCount], M::kMaxAliens);
                EXPECT_EQ(LiveOf("hvsav").size(), 2u);
            }
        });
    EXPECT_EQ(checks, 5) << WalkLog(w);
}

// The strikes: two "hvsat" at 300 s along "deny1" and two at 400 s along "deny2", only on the map
// that holds the "misn15b" object.
TEST_F(Misn15Script, StrikesComeOnlyWithTheMarkerObject) {
    for (bool marker : {true, false}) {
        SCOPED_TRACE(marker ? "with the marker" : "without it");
        int checks = 0;
        PlayWalk("misn15b.qmn",
                 "step 200\nwait 0.2\nskip 299\nwait 1.6\nwait 0\nskip 99\nwait 1.6\nwait 0\n",
                 [&](int line) {
                     M* s = Script();
                     if (line == 2 && !marker) RemoveObject(GetHandle("misn15b"));
                     if (line == 5) {
                         ++checks;
                         EXPECT_EQ(s->b[M::kStrikeMap], marker);
                         const auto strikers = LiveOf("hvsat");
                         ASSERT_EQ(strikers.size(), marker ? 2u : 0u);
                         for (uint32_t h : strikers) EXPECT_TRUE(HasOrder(h, kCmdCodeGo, 0, "deny1"));
                     }
                     if (line == 8) {
                         ++checks;
                         const auto strikers = LiveOf("hvsat");
                         ASSERT_EQ(strikers.size(), marker ? 4u : 0u);
                         int second = 0;
                         for (uint32_t h : strikers) second += HasOrder(h, kCmdCodeGo, 0, "deny2");
                         EXPECT_EQ(second, marker ? 2 : 0);
                     }
                 });
        EXPECT_EQ(checks, 2);
    }
}

// Two team-1 silos turn the third objective green; 75 scrap wins with all four green, 10 s after
// "misn1510.wav". The recycler destroyed loses 10 s after its voice.
TEST_F(Misn15Script, SilosScrapAndTheEnds) {
    const WalkResult win = PlayWalk("misn15b.qmn",
                                    "step 200\nwait 0.4\nbuild absilo 1 path:silo1\nwait 0.4\nbuild absilo 1 path:silo2\n"
                                    "wait 0.4\nwait 0\nscrap 1 75\nuntil ended max 20\n",
                                    [&](int line) {
                                        M* s = Script();
                                        if (line == 5) { EXPECT_FALSE(s->b[M::kSilosBuilt]); }
                                        if (line == 7) {
                                            EXPECT_EQ(s->i[M::kSiloCount], 2);
                                            EXPECT_TRUE(s->b[M::kSilosBuilt]);
                                            EXPECT_GE(GetMaxScrap(1), 75);
                                        }
                                    },
                                    false, 20.0);
    ASSERT_FALSE(win.log.empty());
    EXPECT_GT(LogTime(win, "objective misn1503.otf green"), 0.0);
    EXPECT_EQ(win.log.back().rfind("won misn15w1.des", 0), 0u) << WalkLog(win);
    const double said = LogTime(win, "voice misn1510.wav");
    EXPECT_EQ(LogTime(win, "objective misn1504.otf green"), said);
    EXPECT_EQ(LogTime(win, "objective misn1501.otf green"), said);
    EXPECT_NEAR(EndTime(win), said + 10.0, 0.5);

    const WalkResult lose = PlayWalk("misn15b.qmn", "step 200\nwait 0.4\nkill avrecy0_recycler\nuntil ended max 20\n", {},
                                     false, 20.0);
    ASSERT_FALSE(lose.log.empty());
    EXPECT_EQ(lose.log.back().rfind("lost misn15l1.des", 0), 0u) << WalkLog(lose);
    EXPECT_NEAR(EndTime(lose), LogTime(lose, "voice misn1414.wav") + 10.0, 0.5);
}

// A game saved while "misn1501.wav" plays: its id comes back as it was, and the opening camera
// still waits for that voice (10 s) instead of starting at once.
TEST_F(Misn15Script, SavedDuringTheOpeningVoiceStillWaitsForIt) {
    uint32_t voice = 0;
    int checks = 0;
    const WalkResult r = PlayWalk("misn15b.qmn", "step 200\nwait 2\nsavepoint\nwait 3\nwait 0\nuntil camera on max 20\n",
                                  [&](int line) {
                                      M* s = Script();
                                      if (line == 3) voice = s->h[M::kOpeningVoice];
                                      if (line == 5) {
                                          ++checks;
                                          EXPECT_EQ(s->h[M::kOpeningVoice], voice);
                                          EXPECT_FALSE(VoiceDone(voice));
                                          EXPECT_FALSE(s->b[M::kIntroCamera]);
                                      }
                                  },
                                  true, 0.0);
    EXPECT_EQ(checks, 1);
    EXPECT_NE(voice, 0u);
    const double camera = LogTime(r, "camera on");
    EXPECT_GT(camera, 9.0) << WalkLog(r);
    EXPECT_LT(camera, 13.0);
    EXPECT_EQ(LogTime(r, "voice misn1502.wav"), camera);
}

// The win walk is played from the campaign screen with its savepoints (CampaignWins).
TEST_F(Misn15Script, LoseWalkthroughEndsWithTheLossDebriefing) {
    const WalkResult lose = PlayWalk("misn15b.qmn", WalkFile("misn15b-lose.walk"), {}, false, 20.0);
    ASSERT_FALSE(lose.log.empty());
    EXPECT_EQ(lose.log.front(), "mission Misn15Mission");
    EXPECT_EQ(lose.log.back().rfind("lost misn15l1.des", 0), 0u) << WalkLog(lose);
    EXPECT_LE(lose.frames, 1500u);
}

}  // namespace
