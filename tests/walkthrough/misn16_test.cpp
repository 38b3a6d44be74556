// Campaign map 16 ("misn16b") played from its mission file: the opening that ends with its second
// voice, the reinforcement waves sent against the alien base as they are built, the wave camera,
// the raiders and strikes, the counter-attack, the ends, and a game saved during the opening.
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
#include "missions/campaign1/misn16mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn16Mission;

class Misn16Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// Team-1 units of the reinforcement classes.
std::vector<uint32_t> WaveUnits() {
    std::vector<uint32_t> out;
    for (const char* cls : {"svfigh", "svhaul", "svscav", "svturr", "svtank", "svwalk"})
        for (uint32_t h : LiveOf(cls))
            if (GetTeamNum(h) == 1) out.push_back(h);
    return out;
}

TEST_F(Misn16Script, MissionFileLeavesDefaultsAndTheFirstFrameSetsUp) {
    bool loaded = false, started = false;
    const WalkResult r = PlayWalk("misn16b.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            loaded = true;
            for (bool flag : s->b) EXPECT_FALSE(flag);
            for (int k = 0; k < 9; ++k) {
                const float want = k == M::kRaiderInterval ? 150.0f : k == M::kFollowUp ? 999999.0f : kScriptNotArmed;
                EXPECT_EQ(s->f[k], want) << k;
            }
            for (uint32_t h : s->h) EXPECT_EQ(h, 0u);
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
        }
        if (line == 3) {
            started = true;
            EXPECT_TRUE(s->b[M::kStarted]);
            EXPECT_TRUE(s->b[M::kIntroCamera]);
            EXPECT_EQ(s->h[M::kHq], GetHandle("alien_hq"));
            EXPECT_EQ(s->h[M::kHangar], GetHandle("alien_hangar"));
            EXPECT_NE(s->h[M::kHangar], 0u);
            EXPECT_EQ(s->h[M::kTower + 3], GetHandle("sbtowe3_turret"));
            EXPECT_TRUE(s->i[M::kNextKind] == 1 || s->i[M::kNextKind] == 2);
            EXPECT_NEAR(s->f[M::kNextWave], 120.0f, 0.3f);
            EXPECT_NEAR(s->f[M::kNextRaider], 60.0f, 0.3f);
            EXPECT_NEAR(s->f[M::kNextStrike], 90.0f, 0.3f);
            EXPECT_EQ(GetScrap(1), std::min(50, GetMaxScrap(1)));
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kPod11])->spriteIndex, Seam_Render().spriteFind("Alien HQ"));
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(HasOrder(s->h[M::kEscort + k], kCmdCodeDefend, 0)) << k;
            EXPECT_FALSE(VoiceDone(s->h[M::kVoice2]));
        }
    });
    EXPECT_TRUE(loaded && started) << WalkLog(r);
    EXPECT_GE(LogTime(r, "plan misn16.aip"), 0.0);
    EXPECT_GE(LogTime(r, "objective misn1601.otf white"), 0.0);
    EXPECT_GE(LogTime(r, "camera on"), 0.0);
}

// The opening flight ends when "misn1602.wav" (queued after "misn1601.wav", 8 s together) is
// done, well before its 20 s. A game saved during it keeps both ids as voices: right after the
// load the second still plays, and the scene the load abandoned ends.
TEST_F(Misn16Script, OpeningEndsWithTheSecondVoiceAndASaveKeepsItsIds) {
    const WalkResult plain = PlayWalk("misn16b.qmn", "step 200\nwait 0.2\nuntil camera off max 20\n", {}, false, 0.0);
    const double end = LogTime(plain, "camera off");
    EXPECT_GT(end, 7.0) << WalkLog(plain);
    EXPECT_LT(end, 11.0);

    uint32_t v1 = 0, v2 = 0;
    bool checked = false;
    const WalkResult saved = PlayWalk("misn16b.qmn", "step 200\nwait 2\nsavepoint\nwait 0\nwait 0.4\n", [&](int line) {
        M* s = Script();
        if (line == 3) {
            v1 = s->h[M::kVoice1];
            v2 = s->h[M::kVoice2];
        }
        if (line == 4) {
            checked = true;
            EXPECT_EQ(s->h[M::kVoice1], v1);
            EXPECT_EQ(s->h[M::kVoice2], v2);
            EXPECT_FALSE(VoiceDone(v2)) << "the second voice still plays after the load";
        }
    }, true, 0.0);
    EXPECT_TRUE(checked);
    EXPECT_NE(v1, v2);
    EXPECT_GE(LogTime(saved, "camera off"), 2.0) << WalkLog(saved);
}

// The first wave at 120 s, of kind 1 or 2: each unit is ordered as it is built, before it has a
// process, against the headquarters or the hangar; its process takes that order in its first
// step, and an attacking unit goes for its target.
TEST_F(Misn16Script, FirstWaveIsSentAgainstTheBaseAsItIsBuilt) {
    int checks = 0, attackers = 0;
    uint32_t hq = 0, hangar = 0;
    const WalkResult r = PlayWalk(
        "misn16b.qmn", "step 200\nwait 0.2\nskip 120\nwait 0.2\nwait 0\nwait 0.4\nwait 0\n", [&](int line) {
            M* s = Script();
            if (line == 3) {
                hq = s->h[M::kHq];
                hangar = s->h[M::kHangar];
            }
            if (line == 5) {
                ++checks;
                EXPECT_EQ(s->i[M::kWaves], 1);
                const auto units = WaveUnits();
                EXPECT_EQ(units.size(), 3u);
                for (uint32_t u : units) {
                    GameObject* o = GameObject::FromHandle(u);
                    const AiCmdInfo& cmd = o->nextCmd.what ? o->nextCmd : o->curCmd;
                    const bool combat = ClassOf(u) == "svfigh";
                    EXPECT_EQ(cmd.what, combat ? kCmdCodeAttack : kCmdCodeGo) << ClassOf(u);
                    EXPECT_TRUE(cmd.who == hq || cmd.who == hangar) << ClassOf(u);
                    EXPECT_EQ(cmd.priority, 0);
                }
                EXPECT_NE(std::find(units.begin(), units.end(), s->h[M::kLatestUnit]), units.end());
                EXPECT_GE(s->i[M::kNextKind], 1);
                EXPECT_LE(s->i[M::kNextKind], 7);
            }
            if (line == 7) {
                ++checks;
                // The attacker's process took its order: it is carrying it out now.
                for (uint32_t u : LiveOf("svfigh")) {
                    if (GetTeamNum(u) != 1) continue;
                    GameObject* o = GameObject::FromHandle(u);
                    EXPECT_NE(o->aiProcess, nullptr);
                    EXPECT_EQ(o->nextCmd.what, kCmdCodeNone);
                    EXPECT_EQ(o->curCmd.what, kCmdCodeAttack);
                    EXPECT_TRUE(o->curCmd.who == hq || o->curCmd.who == hangar);
                    ++attackers;
                }
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_GE(attackers, 1) << "both first kinds bring a fighter";
    const bool kind1 = LogTime(r, "voice misn1603.wav") > 0.0, kind2 = LogTime(r, "voice misn1604.wav") > 0.0;
    EXPECT_NE(kind1, kind2) << WalkLog(r);
}

// Nine waves at most: the ninth still comes, the tenth does not.
TEST_F(Misn16Script, NoMoreThanNineWaves) {
    int checks = 0;
    PlayWalk("misn16b.qmn", "step 200\nwait 0.2\nwait 0\nwait 0.4\nwait 0\nskip 180\nwait 0.4\nwait 0\n", [&](int line) {
        M* s = Script();
        if (line == 3) {
            s->i[M::kWaves] = 8;
            s->i[M::kNextKind] = 5;
            s->f[M::kNextWave] = Clock_GetTime();
        }
        if (line == 5) {
            ++checks;
            EXPECT_EQ(s->i[M::kWaves], 9);
            EXPECT_EQ(WaveUnits().size(), 3u);
            EXPECT_NEAR(s->f[M::kNextWave] - Clock_GetTime(), 180.0f, 0.6f);
        }
        if (line == 8) {
            ++checks;
            EXPECT_EQ(s->i[M::kWaves], 10);
            EXPECT_EQ(WaveUnits().size(), 3u);
        }
    });
    EXPECT_EQ(checks, 2);
}

// The wave camera: 2 s after a wave, 4 s on its latest unit, unless an enemy is within 150 of
// the user's craft.
TEST_F(Misn16Script, WaveCameraIsSkippedWithAnEnemyNearTheUser) {
    for (bool enemyNear : {false, true}) {
        SCOPED_TRACE(enemyNear ? "enemy near" : "clear");
        const WalkResult r = PlayWalk(
            "misn16b.qmn",
            std::string("step 200\nwait 0.2\nuntil camera off max 12\n") +
                (enemyNear ? "build hvsav 2 user\n" : "") + "skip 110\nwait 3\nwait 0\nwait 6\n",
            {}, false, 0.0);
        const double wave = std::max(LogTime(r, "voice misn1603.wav"), LogTime(r, "voice misn1604.wav"));
        ASSERT_GT(wave, 0.0) << WalkLog(r);
        std::vector<double> after;
        for (const std::string& line : r.log) {
            double t = 0.0;
            long frame = 0;
            char what[32] = {};
            if (std::sscanf(line.c_str(), "%ld %lf camera %31s", &frame, &t, what) == 3 && t > wave) after.push_back(t);
        }
        if (enemyNear) {
            EXPECT_TRUE(after.empty()) << WalkLog(r);
        } else {
            ASSERT_EQ(after.size(), 2u) << WalkLog(r);
            EXPECT_NEAR(after[0] - wave, 2.0, 0.5);
            EXPECT_NEAR(after[1] - after[0], 4.0, 0.5);
        }
    }
}

// The raiders: from the hangar at 60 s, then 150, 145, ... down to 60 s apart; none once the
// hangar is gone. The strikes: one "hvsat" along each route at 90 s.
TEST_F(Misn16Script, RaidersShortenTheirIntervalAndStopWithTheHangar) {
    int checks = 0;
    std::vector<float> intervals;
    const WalkResult r = PlayWalk(
        "misn16b.qmn",
        "step 200\nwait 0.2\nskip 60\nwait 0.4\nwait 0\n"     // 1..5: the first raider
        "skip 30\nwait 0.4\nwait 0\n"                         // 6..8: the strikes
        "skip 150\nwait 0.4\nwait 0\n"                        // 9..11: the second
        "skip 145\nwait 0.4\nwait 0\n"                        // 12..14: the third
        "wait 0.4\nwait 0\n"                                  // 15..16: the fourth, 65 s on
        "skip 65\nwait 0.4\nwait 0\n"                         // 17..19: the fifth, at the floor
        "kill alien_hangar\nskip 70\nwait 0.4\nwait 0\n",     // 20..23: none
        [&](int line) {
            M* s = Script();
            if (line == 5 || line == 11 || line == 14 || line == 16 || line == 19)
                intervals.push_back(s->f[M::kNextRaider] - Clock_GetTime());
            if (line == 5) {
                ++checks;
                const auto raiders = LiveOf("hvsav");
                ASSERT_EQ(raiders.size(), 1u);
                EXPECT_EQ(GetTeamNum(raiders[0]), 2);
                uint32_t raider = raiders[0];
                EXPECT_LT(GetDistance(raider, s->h[M::kHangar]), 120.0f);
            }
            if (line == 8) {
                ++checks;
                const auto strikers = LiveOf("hvsat");
                int one = 0, two = 0;
                for (uint32_t h : strikers) {
                    one += HasOrder(h, kCmdCodeGo, 0, "strike1");
                    two += HasOrder(h, kCmdCodeGo, 0, "strike2");
                }
                EXPECT_EQ(one, 1);
                EXPECT_EQ(two, 1);
                EXPECT_NEAR(s->f[M::kNextStrike], s->f[M::kNextRaider] + 90.0f, 0.01f);
            }
            if (line == 14) {
                // Further on: the interval down to 65, the next raider due now.
                s->f[M::kRaiderInterval] = 65.0f;
                s->f[M::kNextRaider] = Clock_GetTime();
            }
            if (line == 19) { EXPECT_EQ(s->f[M::kRaiderInterval], 60.0f); }
            if (line == 20) { EXPECT_EQ(LiveOf("hvsav").size(), 5u); }
            if (line == 23) {
                ++checks;
                // The hangar's loss brings the counter-attack, which cannot come from it either.
                EXPECT_EQ(LiveOf("hvsav").size(), 5u);
                EXPECT_TRUE(s->b[M::kCounterAttack]);
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    const float want[5] = {150.0f, 145.0f, 140.0f, 65.0f, 60.0f};
    ASSERT_EQ(intervals.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(intervals[size_t(k)], want[k], 0.6f) << k;
}

// The counter-attack: towers 0 and 1, or 2 and 3, or the headquarters alone. Two raiders from the
// hangar attack the factory, 120 s later two more the recycler. The headquarters alone wins
// nothing.
TEST_F(Misn16Script, CounterAttackComesAndTheHeadquartersAloneDoesNotWin) {
    struct Case {
        const char* name;
        const char* kills;
    };
    const Case cases[] = {
        {"towers 0 and 1", "kill sbtowe0_turret\nkill sbtowe1_turret\n"},
        {"towers 2 and 3", "kill sbtowe2_turret\nkill sbtowe3_turret\n"},
        {"headquarters", "kill alien_hq\n"},
        {"tower 0 and tower 2", "kill sbtowe0_turret\nkill sbtowe2_turret\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool comes = std::string(c.name) != "tower 0 and tower 2";
        const int kills = static_cast<int>(std::count(c.kills, c.kills + std::strlen(c.kills), '\n'));
        const int check = 2 + kills + 2;
        int checks = 0;
        const WalkResult r = PlayWalk(
            "misn16b.qmn", std::string("step 200\nwait 0.2\n") + c.kills + "wait 0.4\nwait 0\nskip 120\nwait 0.4\nwait 0\n",
            [&](int line) {
                M* s = Script();
                if (line == check) {
                    ++checks;
                    EXPECT_EQ(s->b[M::kCounterAttack], comes);
                    int onFactory = 0;
                    for (uint32_t h : LiveOf("hvsav")) onFactory += HasOrder(h, kCmdCodeAttack, s->h[M::kFactory]);
                    EXPECT_EQ(onFactory, comes ? 2 : 0);
                }
                if (line == check + 3) {
                    ++checks;
                    int onRecycler = 0;
                    for (uint32_t h : LiveOf("hvsav")) onRecycler += HasOrder(h, kCmdCodeAttack, s->h[M::kRecycler]);
                    EXPECT_EQ(onRecycler, comes ? 2 : 0);
                    EXPECT_FALSE(s->b[M::kWon]);
                }
            },
            false, 0.0);
        EXPECT_EQ(checks, 2) << WalkLog(r);
        EXPECT_LT(LogTime(r, "voice misn1613.wav"), 0.0);
    }
}

// Both destroyed win 15 s after "misn1613.wav"; the recycler destroyed loses 15 s after its voice.
TEST_F(Misn16Script, TheEnds) {
    const WalkResult win = PlayWalk("misn16b.qmn", "step 200\nwait 0.4\nkill alien_hq\nkill alien_hangar\nuntil ended max 20\n",
                                    {}, false, 20.0);
    ASSERT_FALSE(win.log.empty());
    EXPECT_EQ(win.log.back().rfind("won misn16w1.des", 0), 0u) << WalkLog(win);
    EXPECT_NEAR(EndTime(win), LogTime(win, "voice misn1613.wav") + 15.0, 0.5);
    const WalkResult lose = PlayWalk("misn16b.qmn", "step 200\nwait 0.4\nkill avrecy0_recycler\nuntil ended max 20\n", {},
                                     false, 20.0);
    ASSERT_FALSE(lose.log.empty());
    EXPECT_EQ(lose.log.back().rfind("lost misn16l1.des", 0), 0u) << WalkLog(lose);
    EXPECT_NEAR(EndTime(lose), LogTime(lose, "voice misn1612.wav") + 15.0, 0.5);
}

// The win walk is played from the campaign screen with its savepoints (CampaignWins).
TEST_F(Misn16Script, LoseWalkthroughEndsWithTheLossDebriefing) {
    const WalkResult lose = PlayWalk("misn16b.qmn", WalkFile("misn16b-lose.walk"), {}, false, 20.0);
    ASSERT_FALSE(lose.log.empty());
    EXPECT_EQ(lose.log.front(), "mission Misn16Mission");
    EXPECT_EQ(lose.log.back().rfind("lost misn16l1.des", 0), 0u) << WalkLog(lose);
    EXPECT_LE(lose.frames, 1500u);
}

}  // namespace
