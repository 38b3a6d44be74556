// Campaign map 14 played from its mission file: the two-part opening and its kept voice, the
// rescue sites, the endless alien waves and the surrender after the third, the barracks that
// heals and is marked at the fifth, the ends, and a game saved during the opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "core/seams/audio.h"
#include "core/seams/render.h"
#include "missions/campaign1/misn14mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn14Mission;

class Misn14Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// The last result line's time ("won NAME T FR").
TEST_F(Misn14Script, MissionFileLeavesDefaultsAndTheFirstFrameSetsUp) {
    bool loaded = false, started = false;
    const WalkResult r = PlayWalk("misn14.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            loaded = true;
            ExpectNoFlagOrDeadline(*s);
            for (uint32_t h : s->h) EXPECT_EQ(h, 0u);
            EXPECT_EQ(s->i[M::kWaves], 0);
        }
        if (line == 3) {
            started = true;
            EXPECT_TRUE(s->b[M::kStarted]);
            EXPECT_TRUE(s->b[M::kIntro1]);
            EXPECT_EQ(s->h[M::kBarracks], GetHandle("sbbarr0_m4qbuilding"));
            EXPECT_EQ(s->h[M::kPower55], GetHandle("sblpow55_powerplant"));
            EXPECT_EQ(s->h[M::kTower56], GetHandle("sbtowe56_turret"));
            EXPECT_NE(s->h[M::kBarracks], 0u);
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kBarracks])->maxHealth, 100000.0f);
            EXPECT_EQ(GetScrap(1), std::min(30, GetMaxScrap(1)));
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kPod + 2])->spriteIndex, Seam_Render().spriteFind("CCA Base"));
            EXPECT_FALSE(VoiceDone(s->h[M::kVoice]));
        }
    });
    EXPECT_TRUE(loaded && started) << WalkLog(r);
    EXPECT_GT(LogTime(r, "plan misn14.aip"), -1.0) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "camera on"), LogTime(r, "voice misn1401.wav"));
}

// Left alone the opening's parts last 12 s and 15 s; its end stops the kept voice (40 s long)
// and arms the first wave 720 s and the first site 15 s later. Space cuts each part short.
TEST_F(Misn14Script, OpeningPartsLastTheirTimesOrEndOnSpaceAndStopTheVoice) {
    struct Case {
        const char* name;
        const char* walk;
        double end;  // the game time the opening ends
    };
    const Case cases[] = {
        {"left alone", "step 200\nwait 0.2\nuntil camera off max 40\nwait 0\n", 27.0},
        {"space twice", "step 200\nwait 2\nkey Space\nwait 1.8\nkey Space\nuntil camera off max 3\nwait 0\n", 4.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t voice = 0;
        const int last = static_cast<int>(std::count(c.walk, c.walk + std::strlen(c.walk), '\n'));
        bool checked = false;
        float nextWave = 0.0f, rescue = 0.0f;
        const WalkResult r = PlayWalk("misn14.qmn", c.walk, [&](int line) {
            M* s = Script();
            if (s->b[M::kIntro1]) voice = s->h[M::kVoice];
            if (line != last) return;
            checked = true;
            EXPECT_FALSE(s->b[M::kIntro1] || s->b[M::kIntro2]);
            nextWave = s->f[M::kNextWave];
            rescue = s->f[M::kRescueTime];
            EXPECT_NE(voice, 0u);
            EXPECT_TRUE(VoiceDone(voice)) << "the kept voice is stopped";
        });
        ASSERT_TRUE(checked) << WalkLog(r);
        // The end of the opening, read back from the log.
        const double end = LogTime(r, "camera off");
        EXPECT_NEAR(end, c.end, 0.5) << WalkLog(r);
        EXPECT_NEAR(nextWave, end + 720.0, 0.3);
        EXPECT_NEAR(rescue, end + 15.0, 0.3);
        EXPECT_EQ(LogTime(r, "objective misn1401.otf white"), end);
    }
}

TEST_F(Misn14Script, SecondPartStartsAfterTwelveSeconds) {
    int checks = 0;
    PlayWalk("misn14.qmn", "step 200\nwait 11.6\nwait 1\nwait 0\n", [&](int line) {
        M* s = Script();
        if (line == 3) {
            ++checks;
            EXPECT_TRUE(s->b[M::kIntro1]);
        }
        if (line == 4) {
            ++checks;
            EXPECT_FALSE(s->b[M::kIntro1]);
            EXPECT_TRUE(s->b[M::kIntro2]);
            EXPECT_NEAR(s->f[M::kCameraEnd], 12.0f + 15.0f, 0.6f);
        }
    });
    EXPECT_EQ(checks, 2);
}

// A site: the beacon "Rescue k" and three defending pilots. The APC within 100 sends them to the
// beacon; 25 s later they and the beacon are gone, and the next site comes 10 s after that.
TEST_F(Misn14Script, RescueSitesComeOneAfterAnother) {
    int checks = 0;
    uint32_t beacon1 = 0;
    const WalkResult r = PlayWalk(
        "misn14.qmn",
        "step 200\nwait 2\nkey Space\nwait 1.8\nkey Space\nuntil camera off max 3\nbuild avapc 1 avmuf-1_factory\n"  // 1..7
        "until voice misn1416.wav max 17\nwait 0\n"                                                                 // 8..9
        "move new:avapc path:pickup1\nwait 0.4\nwait 0\n"                                                           // 10..12
        "skip 24\nwait 1.2\nwait 0\n"                                                                               // 13..15
        "skip 9\nwait 1.2\nwait 0\n",                                                                               // 16..18
        [&](int line) {
            M* s = Script();
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kHaveApc]);
                EXPECT_EQ(ClassOf(s->h[M::kApc]), "avapc");
            }
            if (line == 9) {
                ++checks;
                beacon1 = s->h[M::kBeacon];
                EXPECT_EQ(ClassOf(beacon1), "apcamr");
                EXPECT_EQ(GameObject::FromHandle(beacon1)->spriteIndex, Seam_Render().spriteFind("Rescue 1"));
                EXPECT_LT(PathDistance(beacon1, "rescue1"), 1.0);
                for (int k = 0; k < 3; ++k) {
                    const uint32_t pilot = s->h[M::kPilot + k];
                    EXPECT_EQ(ClassOf(pilot), "aspilo");
                    EXPECT_EQ(GetTeamNum(pilot), 1);
                    EXPECT_TRUE(HasOrder(pilot, kCmdCodeDefend, 0)) << k;
                }
            }
            if (line == 12) {
                ++checks;
                EXPECT_TRUE(s->b[M::kSite1Reached]);
                for (int k = 0; k < 3; ++k) EXPECT_TRUE(HasOrder(s->h[M::kPilot + k], kCmdCodeGo, beacon1)) << k;
            }
            if (line == 15) {
                ++checks;
                EXPECT_EQ(GameObject::FromHandle(beacon1), nullptr);
                EXPECT_EQ(s->h[M::kBeacon], 0u);
                EXPECT_TRUE(LiveOf("aspilo").empty());
                EXPECT_EQ(s->h[M::kBeacon + 1], 0u);
            }
            if (line == 18) {
                ++checks;
                EXPECT_EQ(GameObject::FromHandle(s->h[M::kBeacon + 1])->spriteIndex, Seam_Render().spriteFind("Rescue 2"));
                EXPECT_EQ(LiveOf("aspilo").size(), 3u);
            }
        });
    EXPECT_EQ(checks, 5) << WalkLog(r);
    const double reached = LogTime(r, "voice misn1409.wav");
    const double boarded = LogTime(r, "voice misn1417.wav");
    EXPECT_NEAR(boarded - reached, 25.0, 0.5);
}

// The user at the first site without the APC near: a reminder, once; with the APC near, none.
TEST_F(Misn14Script, UserAtTheFirstSiteWithoutTheApcIsReminded) {
    for (bool apcNear : {false, true}) {
        SCOPED_TRACE(apcNear ? "APC near" : "APC away");
        const WalkResult r = PlayWalk(
            "misn14.qmn",
            std::string("step 200\nwait 2\nkey Space\nwait 1.8\nkey Space\nbuild avapc 1 avmuf-1_factory\n"
                        "until voice misn1416.wav max 20\n") +
                (apcNear ? "move new:avapc path:help1\n" : "") +
                "move user path:pickup1\nwait 0.4\nmove user path:home\nwait 0.4\nmove user path:pickup1\nwait 0.4\n",
            {}, false, 0.0);
        EXPECT_EQ(LogCount(r, "voice misn1415.wav"), apcNear ? 0 : 1) << WalkLog(r);
    }
}

// A pilot killed before the APC comes: "misn14l2.des" 15 s later.
TEST_F(Misn14Script, PilotLostBeforeTheApcComesFails) {
    const WalkResult r = PlayWalk("misn14.qmn",
                                  "step 200\nwait 2\nkey Space\nwait 1.8\nkey Space\nuntil voice misn1416.wav max 20\n"
                                  "kill new:aspilo\nuntil ended max 20\n",
                                  {}, false, 20.0);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back().rfind("lost misn14l2.des", 0), 0u) << WalkLog(r);
    EXPECT_NEAR(EndTime(r), LogTime(r, "voice misn1421.wav") + 15.0, 0.5);
}

// The waves come every 180 s on the drawn paths and never end; the third brings the surrender:
// the enemy's craft turn neutral (the combat craft flee along "escape") and its buildings join
// the user. Without an APC nothing is won.
TEST_F(Misn14Script, WavesNeverEndAndTheThirdBringsTheSurrender) {
    // The opening cut short, the first wave due at once; then six waves, each checked.
    std::string walk = "step 200\nwait 2\nkey Space\nwait 1.8\nkey Space\nuntil camera off max 3\nwait 0\nwait 0.4\nwait 0\n";
    for (int k = 0; k < 5; ++k) walk += "skip 180\nwait 0.2\nwait 0\n";
    std::vector<size_t> counts;
    std::vector<float> times;
    bool surrendered = false;
    const WalkResult r = PlayWalk("misn14.qmn", walk, [&](int line) {
        M* s = Script();
        if (line == 7) s->f[M::kNextWave] = Clock_GetTime();
        if (line < 9 || line % 3 != 0) return;
        counts.push_back(LiveOf("hvsav").size());
        times.push_back(s->f[M::kNextWave]);
        for (uint32_t alien : LiveOf("hvsav")) {
            EXPECT_EQ(GetTeamNum(alien), 3);
            bool onPath = false;
            for (const char* p : {"alien1", "alien2", "alien3", "alien4", "alien5", "alien6"})
                onPath = onPath || PathDistance(alien, p) < 60.0;
            EXPECT_TRUE(onPath) << GameObject::FromHandle(alien)->entity->local.posit.x << "," << GameObject::FromHandle(alien)->entity->local.posit.z;
        }
        if (s->i[M::kWaves] == 3 && !surrendered) {
            surrendered = true;
            EXPECT_TRUE(s->b[M::kSurrendered]);
            for (const char* label : {"svtank0_wingman", "svfigh0_wingman", "svturr0_turrettank", "svrecy-1_recycler"})
                EXPECT_EQ(GameObject::FromHandle(GetHandle(label))->team, 0) << label;
            for (const char* label : {"svtank0_wingman", "svfigh0_wingman", "svturr0_turrettank"})
                EXPECT_TRUE(HasOrder(GetHandle(label), kCmdCodeGo, 0, "escape")) << label;
            EXPECT_FALSE(HasOrder(GetHandle("svrecy-1_recycler"), kCmdCodeGo, 0, "escape"));
            for (const char* label : {"sbbarr0_m4qbuilding", "sblpow1_powerplant", "sblpow55_powerplant", "sbtowe0_turret",
                                      "sbtowe1_turret", "sbtowe55_turret", "sbtowe56_turret"})
                EXPECT_EQ(GameObject::FromHandle(GetHandle(label))->team, 1) << label;
        }
        if (s->i[M::kWaves] < 3) { EXPECT_FALSE(s->b[M::kSurrendered]); }
    });
    ASSERT_EQ(counts.size(), 6u) << WalkLog(r);
    for (size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(counts[k], 3 * (k + 1)) << k;
    for (size_t k = 1; k < times.size(); ++k) EXPECT_NEAR(times[k] - times[k - 1], 180.0f, 0.5f);
    EXPECT_TRUE(surrendered);
    EXPECT_EQ(LogCount(r, "voice misn1403.wav"), 1);
    EXPECT_EQ(LogCount(r, "voice misn1404.wav"), 1);
    EXPECT_LT(LogTime(r, "voice misn1408.wav"), 0.0) << "no APC, no barracks run";
    EXPECT_EQ(r.log.back().rfind("running", 0), 0u);
}

// The fifth wave with the third site reached: the barracks standing is marked "Rescue CCA"; gone,
// the mission is lost at once. The barracks holds 100000 and regains 5000 a second.
TEST_F(Misn14Script, FifthWaveMarksTheBarracksOrLosesAtOnce) {
    for (bool standing : {true, false}) {
        SCOPED_TRACE(standing ? "standing" : "destroyed");
        float healthAt = 0.0f;
        bool healed = false;
        const WalkResult r = PlayWalk(
            "misn14.qmn",
            standing ? "step 200\nwait 0.2\nwait 0\nwait 5\nwait 0\n"
                     : "step 200\nwait 0.2\nkill sbbarr0_m4qbuilding\nskip 10\nwait 1\nwait 0\nuntil ended max 1\n",
            [&](int line) {
                M* s = Script();
                if (line == (standing ? 3 : 6)) {
                    s->i[M::kWaves] = 4;
                    s->b[M::kSite1Reached + 2] = true;
                    s->b[M::kWave4] = true;
                    s->f[M::kNextWave] = Clock_GetTime();
                    if (!standing) return;
                    GameObject* barracks = GameObject::FromHandle(s->h[M::kBarracks]);
                    ASSERT_NE(barracks, nullptr);
                    EXPECT_EQ(barracks->maxHealth, 100000.0f);
                    barracks->curHealth = healthAt = 40000.0f;
                }
                if (standing && line == 5) {
                    healed = true;
                    const float now = GameObject::FromHandle(s->h[M::kBarracks])->curHealth;
                    // Five seconds: four to six whole heals of 5000.
                    EXPECT_GE(now - healthAt, 4 * 5000.0f - 1.0f);
                    EXPECT_LE(now - healthAt, 6 * 5000.0f + 1.0f);
                    EXPECT_EQ(GameObject::FromHandle(s->h[M::kBarracks])->spriteIndex,
                              Seam_Render().spriteFind("Rescue CCA"));
                }
            },
            false, 1.0);
        if (standing) {
            EXPECT_TRUE(healed);
            EXPECT_GT(LogTime(r, "mark sbbarr0_m4qbuilding on"), 0.0) << WalkLog(r);
        } else {
            ASSERT_FALSE(r.log.empty());
            EXPECT_EQ(r.log.back().rfind("lost misn14l.des", 0), 0u) << WalkLog(r);
            EXPECT_NEAR(EndTime(r), LogTime(r, "voice misn1407.wav"), 0.5);
        }
    }
}

// The fourth wave with the third site reached: its voice is kept, and the barracks flight (20 s,
// ended by its time or space, which stop that voice) comes unless the user's nearest enemy is
// within 150.
TEST_F(Misn14Script, FourthWaveCameraUnlessAnEnemyIsNear) {
    for (bool enemyNear : {false, true}) {
        SCOPED_TRACE(enemyNear ? "enemy near" : "clear");
        uint32_t voice = 0;
        int checks = 0;
        const WalkResult r = PlayWalk(
            "misn14.qmn",
            std::string("step 200\nwait 2\nkey Space\nwait 1.8\nkey Space\nuntil camera off max 3\n") +
                (enemyNear ? "build hvsav 3 user\n" : "wait 0\n") + "wait 0\nwait 0.4\nwait 0\nwait 1.6\nkey Space\nwait 0.4\nwait 0\n",
            [&](int line) {
                M* s = Script();
                if (line == 8) {
                    s->i[M::kWaves] = 3;
                    s->b[M::kSite1Reached + 2] = true;
                    s->f[M::kNextWave] = Clock_GetTime();
                }
                if (line == 10) {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kWave4]);
                    EXPECT_EQ(s->b[M::kWave4Camera], !enemyNear);
                    voice = s->h[M::kVoice];
                    EXPECT_FALSE(VoiceDone(voice));
                }
                if (line == 14) {
                    ++checks;
                    EXPECT_FALSE(s->b[M::kWave4Camera]);
                    if (!enemyNear) { EXPECT_TRUE(VoiceDone(voice)) << "space ended the flight and its voice"; }
                }
            });
        EXPECT_EQ(checks, 2) << WalkLog(r);
        EXPECT_GT(LogTime(r, "voice misn1406.wav"), 0.0);
        EXPECT_EQ(LogCount(r, "camera on"), enemyNear ? 1 : 2) << WalkLog(r);
    }
}

// After the barracks: the APC home wins 10 s later, the APC destroyed loses with "misn14l3.des".
TEST_F(Misn14Script, AfterTheBarracksTheApcHomeWinsOrItsLossFails) {
    for (bool home : {true, false}) {
        SCOPED_TRACE(home ? "home" : "destroyed");
        const WalkResult r = PlayWalk(
            "misn14.qmn",
            std::string("step 200\nwait 0.2\nbuild avapc 1 avmuf-1_factory\nwait 0.2\nmove new:avapc path:barracks_door\n"
                        "wait 0.4\n") +
                (home ? "move new:avapc path:home\n" : "kill new:avapc\n") + "until ended max 20\n",
            [&](int line) {
                M* s = Script();
                if (line == 5) s->b[M::kBarracksVoice] = true;
            },
            false, 20.0);
        ASSERT_FALSE(r.log.empty());
        if (home) {
            EXPECT_EQ(r.log.back().rfind("won misn14w1.des", 0), 0u) << WalkLog(r);
            EXPECT_NEAR(EndTime(r), LogTime(r, "voice misn1411.wav") + 10.0, 0.5);
        } else {
            EXPECT_EQ(r.log.back().rfind("lost misn14l3.des", 0), 0u) << WalkLog(r);
            EXPECT_NEAR(EndTime(r), LogTime(r, "voice misn1412.wav") + 10.0, 0.5);
        }
    }
}

// A game saved during the opening while "misn1401.wav" plays: after the load the kept id still
// names that voice (a handle fix-up would have made it 0 or an object), the abandoned camera
// ends both parts at once, and that end stops the voice. A timer saved as 9999 loads unarmed.
TEST_F(Misn14Script, SavedDuringTheOpeningKeepsTheVoice) {
    uint32_t voice = 0;
    int checks = 0;
    const WalkResult r = PlayWalk("misn14.qmn", "step 200\nwait 2\nsavepoint\nwait 0\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        if (line == 3) {
            voice = s->h[M::kVoice];
            EXPECT_FALSE(VoiceDone(voice));
            s->f[M::kBarracksVoiceTime] = 9999.0f;
            s->f[M::kBoardTime] = 9998.0f;
        }
        if (line == 4) {
            ++checks;
            EXPECT_EQ(s->h[M::kVoice], voice);
            EXPECT_FALSE(VoiceDone(s->h[M::kVoice])) << "still playing after the load";
            EXPECT_EQ(s->f[M::kBarracksVoiceTime], kScriptNotArmed);
            EXPECT_EQ(s->f[M::kBoardTime], 9998.0f);
            EXPECT_TRUE(s->b[M::kIntro1]);
        }
        if (line == 6) {
            ++checks;
            EXPECT_FALSE(s->b[M::kIntro1] || s->b[M::kIntro2]);
            EXPECT_TRUE(VoiceDone(voice)) << "the opening's end stopped it";
        }
    }, true);
    EXPECT_EQ(checks, 2) << WalkLog(r);
    const double loadedEnd = LogTime(r, "objective misn1401.otf white");
    EXPECT_GE(loadedEnd, 2.0);
    EXPECT_LT(loadedEnd, 3.0);
}

}  // namespace

namespace {

// The map's two walkthroughs as the tool plays them: the win under -save, with its camera and
// plan, and the loss; both within their share of the frames the six walks of maps 14 to 16 may
// play together (4,500).
// The win walk is played from the campaign screen with its savepoints (CampaignWins).
TEST_F(Misn14Script, LoseWalkthroughEndsWithTheLossDebriefing) {
    const WalkResult lose = PlayWalk("misn14.qmn", WalkFile("misn14-lose.walk"), {}, false, 20.0);
    ASSERT_FALSE(lose.log.empty());
    EXPECT_EQ(lose.log.front(), "mission Misn14Mission");
    EXPECT_EQ(lose.log.back().rfind("lost misn14l1.des", 0), 0u) << WalkLog(lose);
    EXPECT_LE(lose.frames, 1500u);
}

}  // namespace
