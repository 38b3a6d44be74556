// Second campaign, map 5 played from its mission file: the intro and what its end sets going,
// the artillery's targets, the walker and the waves after it, the fighters' rhythm, and the
// two ends that exclude each other.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ai/unitprocess.h"
#include "core/clock.h"
#include "missions/campaign2/misns5mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misns5Mission;

class Misns5Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// The frame step and the intro over (its second voice done), ready for the lines that follow.
const char* const kIntro = "step 200\nuntil objective misns501.otf max 15\n";

TEST_F(Misns5Script, MissionFileLeavesDefaultsAndTheFirstFrameStartsTheIntro) {
    int checks = 0;
    int32_t scrap = 0;
    const WalkResult r = PlayWalk("misns5.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            ExpectNoFlagOrDeadline(*s);
            for (uint32_t handle : s->h) EXPECT_EQ(handle, 0u);
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
            scrap = GetScrap(1);
        }
        if (line == 3) {
            ++checks;
            EXPECT_TRUE(s->b[M::kIntro]);
            EXPECT_EQ(GetScrap(1), std::min(scrap + 10, GetMaxScrap(1)));
            EXPECT_EQ(ClassOf(s->h[M::kArtillery1]), "avartl");
            EXPECT_EQ(ClassOf(s->h[M::kArtillery2]), "avartl");
            EXPECT_EQ(GetTeamNum(s->h[M::kArtillery1]), 2);
            EXPECT_LT(GetDistanceToPath(s->h[M::kArtillery1], "spawn1", 0), 1.0f);
            EXPECT_LT(GetDistanceToPath(s->h[M::kArtillery2], "spawn2", 0), 1.0f);
            EXPECT_EQ(s->h[M::kRecycler], GetHandle("svrecy0_recycler"));
            EXPECT_EQ(s->h[M::kRepairDepot], GetHandle("sbhang0_repairdepot"));
            EXPECT_NEAR(s->f[M::kApcGroupTime], 70.0f, 0.3f);
            EXPECT_EQ(s->f[M::kWalkerTime], kScriptNotArmed);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "camera on"), 0.0);
    EXPECT_EQ(LogTime(r, "voice misns501.wav"), 0.0);
}

// The intro ends on the space bar (the second voice never comes) or when its second voice is
// done; either way the recycler and factory head for their geysers, the artillery for power
// plants 2 and 3, the walker is due 10 s later and the fighters 180 s later.
TEST_F(Misns5Script, IntroEndsOnSpaceOrWhenTheSecondVoiceIsDone) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "space" : "voices");
        int checks = 0;
        float walkerTime = 0.0f, fighterTime = 0.0f;
        const WalkResult r = PlayWalk(
            "misns5.qmn",
            cancel ? "step 200\nwait 2\nkey Space\nuntil objective misns501.otf max 1\nwait 0\n"
                   : "step 200\nwait 2\nuntil objective misns501.otf max 12\nwait 0\n",
            [&](int line) {
                M* s = Script();
                if (line != (cancel ? 5 : 4)) return;
                ++checks;
                EXPECT_FALSE(s->b[M::kIntro]);
                EXPECT_TRUE(HasOrder(s->h[M::kRecycler], kCmdCodeGo, s->h[M::kGeyser11]));
                EXPECT_TRUE(HasOrder(s->h[M::kFactory], kCmdCodeGo, s->h[M::kGeyser12]));
                EXPECT_TRUE(HasOrder(s->h[M::kArtillery1], kCmdCodeAttack, s->h[M::kPower2]));
                EXPECT_TRUE(HasOrder(s->h[M::kArtillery2], kCmdCodeAttack, s->h[M::kPower3]));
                walkerTime = s->f[M::kWalkerTime];
                fighterTime = s->f[M::kFighterTime];
            });
        EXPECT_EQ(checks, 1) << WalkLog(r);
        const double off = LogTime(r, "camera off");
        EXPECT_EQ(LogTime(r, "objective misns501.otf white"), off);
        EXPECT_NEAR(walkerTime, off + 10.0, 0.01);
        EXPECT_NEAR(fighterTime, off + 180.0, 0.01);
        if (cancel) {
            EXPECT_LT(off, 2.5) << WalkLog(r);
            EXPECT_LT(LogTime(r, "voice misns503.wav"), 0.0);
        } else {
            // The second voice follows the first and lasts 3 s.
            const double second = LogTime(r, "voice misns503.wav");
            EXPECT_GT(second, 2.0) << WalkLog(r);
            EXPECT_NEAR(off, second + 3.0, 0.5) << WalkLog(r);
        }
    }
}

// Power plant 2 down turns the first artillery on power plant 4, power plant 3 down the second
// on the repair depot. The walker is out 10 s after the intro.
TEST_F(Misns5Script, ArtilleryTurnsToPowerPlantFourAndTheRepairDepot) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns5.qmn",
        std::string(kIntro) + "until alive new:avwalk max 12\nkill sblpow2_powerplant\nwait 0.4\n"
                              "kill sblpow3_powerplant\nwait 0.4\nwait 0\n",
        [&](int line) {
            M* s = Script();
            if (line == 6) {
                ++checks;
                EXPECT_TRUE(s->b[M::kSecondPhase]);
                EXPECT_EQ(s->h[M::kWalker], LiveOf("avwalk").at(0));
                EXPECT_TRUE(HasOrder(s->h[M::kArtillery1], kCmdCodeAttack, s->h[M::kPower4]));
                EXPECT_TRUE(HasOrder(s->h[M::kArtillery2], kCmdCodeAttack, s->h[M::kPower3]));
            }
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(HasOrder(s->h[M::kArtillery2], kCmdCodeAttack, s->h[M::kRepairDepot]));
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_NEAR(LogTime(r, "build avwalk 2"), LogTime(r, "camera off") + 10.0, 0.3) << WalkLog(r);
}

// No wave while the walker lives. Once it dies: 120 s later three "bvhraz" (each sent to the
// user's recycler), then every 180 s three "bvltnk"; the third wave brings the recycler phase.
TEST_F(Misns5Script, WavesComeOnlyAfterTheWalkerDies) {
    int checks = 0;
    double died = 0.0;
    const WalkResult r = PlayWalk(
        "misns5.qmn",
        std::string(kIntro) +
            "until alive new:avwalk max 12\nskip 400\nwait 1\nkill new:avwalk\nwait 1\n"  // 3..7
            "skip 119\nwait 1\nskip 179\nwait 1\nskip 179\nwait 1\nskip 179\nwait 1\nwait 0\n",  // 8..16
        [&](int line) {
            M* s = Script();
            if (line == 6) {
                ++checks;
                EXPECT_EQ(LiveOf("bvhraz").size(), 0u);
                EXPECT_EQ(s->i[M::kWaveCount], 0);
                EXPECT_EQ(s->f[M::kWaveTime], kScriptNotArmed);
                died = Clock_GetTime();
            }
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kWalkerDead]);
                EXPECT_NEAR(s->f[M::kWaveTime], died + 120.0, 1.01);
            }
            if (line == 10) {
                ++checks;
                EXPECT_EQ(s->i[M::kWaveCount], 1);
                const std::vector<uint32_t> heavy = LiveOf("bvhraz");
                EXPECT_EQ(heavy.size(), 3u);
                for (uint32_t craft : heavy) EXPECT_TRUE(HasOrder(craft, kCmdCodeGo, s->h[M::kRecycler]));
                EXPECT_EQ(LiveOf("bvltnk").size(), 0u);
            }
            if (line == 12) {
                ++checks;
                EXPECT_EQ(LiveOf("bvltnk").size(), 3u);
                EXPECT_FALSE(s->b[M::kRecyclerPhase]);
            }
            if (line == 14) {
                ++checks;
                EXPECT_TRUE(s->b[M::kRecyclerPhase]);
                EXPECT_EQ(LiveOf("bvltnk").size(), 6u);
                EXPECT_EQ(LiveOf("avscav").size(), 2u);
                EXPECT_EQ(LiveOf("spcamr").size(), 1u);
            }
            if (line == 16) {
                ++checks;
                EXPECT_EQ(s->i[M::kWaveCount], 4);
                EXPECT_EQ(LiveOf("bvltnk").size(), 9u);
                EXPECT_EQ(LiveOf("bvhraz").size(), 3u);
            }
        });
    EXPECT_EQ(checks, 6) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misns505.wav"), 4) << WalkLog(r);
    const double third = LogTime(r, "voice misns506.wav");
    EXPECT_GT(third, died + 480.0) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "plan misns5.aip"), third);
    EXPECT_EQ(LogTime(r, "objective misns502.otf white"), third);
    EXPECT_EQ(LogTime(r, "mark avrecy0_recycler on"), third);
}

// Each fighter sets the next one 50, 60, 70 or 80 s ahead, from the project's generator.
TEST_F(Misns5Script, FightersComeEveryFiftyToEightySeconds) {
    std::string walk = std::string(kIntro) + "skip 180\nwait 1\n";
    for (int k = 0; k < 8; ++k) walk += "skip 80\nwait 1\n";
    walk += "wait 0\n";
    std::vector<float> due;
    const WalkResult r = PlayWalk("misns5.qmn", walk, [&](int line) {
        if (line >= 5 && line % 2 == 1) due.push_back(Script()->f[M::kFighterTime]);
    });
    std::vector<double> built;
    for (const std::string& line : r.log) {
        long frame = 0;
        double time = 0.0;
        char what[64] = {};
        if (std::sscanf(line.c_str(), "%ld %lf build %63s", &frame, &time, what) == 3 && std::string(what) == "avfigh")
            built.push_back(time);
    }
    ASSERT_EQ(built.size(), 9u) << WalkLog(r);
    ASSERT_EQ(due.size(), 9u);
    std::set<int> intervals;
    for (size_t k = 0; k < built.size(); ++k) {
        const double interval = due[k] - built[k];
        EXPECT_NEAR(interval, std::round(interval / 10.0) * 10.0, 0.02) << k;
        EXPECT_GE(interval, 49.9) << k;
        EXPECT_LE(interval, 80.1) << k;
        intervals.insert(static_cast<int>(std::lround(interval)));
    }
    EXPECT_GT(intervals.size(), 1u);
}

// The enemy recycler destroyed before the recycler phase wins nothing then; its loss is
// already counted when the third wave makes it the objective.
TEST_F(Misns5Script, EnemyRecyclerDestroyedEarlyDoesNotWinBeforeTheRecyclerPhase) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns5.qmn",
        std::string(kIntro) + "until alive new:avwalk max 12\nkill new:avwalk\nwait 1\nskip 119\nwait 1\n"  // 3..7
                              "kill new:avrecy\nwait 1\nskip 179\nwait 1\nwait 0\nskip 179\nuntil ended max 12\n",  // 8..14
        [&](int line) {
            M* s = Script();
            if (line == 12) {
                ++checks;
                EXPECT_FALSE(s->b[M::kWon]);
                EXPECT_EQ(s->i[M::kWaveCount], 2);
            }
        },
        false, 12.0);
    EXPECT_EQ(checks, 1) << WalkLog(r);
    const double third = LogTime(r, "voice misns506.wav");
    EXPECT_GT(third, 0.0) << WalkLog(r);
    EXPECT_NEAR(LogTime(r, "voice misns508.wav"), third, 0.21) << WalkLog(r);
    EXPECT_NEAR(EndTime(r, "won misns5w1.des"), LogTime(r, "voice misns508.wav") + 10.0, 0.3) << WalkLog(r);
}

// Whichever end comes first holds: a win is not undone by the own recycler's loss, nor a loss by
// the enemy recycler's.
TEST_F(Misns5Script, TheEndsExcludeEachOther) {
    const std::string phase = std::string(kIntro) +
                              "until alive new:avwalk max 12\nkill new:avwalk\nwait 1\nskip 119\nwait 1\n"
                              "skip 179\nwait 1\nskip 179\nuntil objective misns502.otf max 2\n";
    {
        const WalkResult r =
            PlayWalk("misns5.qmn", phase + "kill new:avrecy\nwait 1\nkill svrecy0_recycler\nuntil ended max 12\n", {},
                     false, 12.0);
        const double won = LogTime(r, "voice misns508.wav");
        EXPECT_GT(won, 0.0) << WalkLog(r);
        EXPECT_LT(LogTime(r, "voice misns507.wav"), 0.0) << WalkLog(r);
        EXPECT_NEAR(EndTime(r, "won misns5w1.des"), won + 10.0, 0.3) << WalkLog(r);
    }
    {
        const WalkResult r =
            PlayWalk("misns5.qmn", phase + "kill svrecy0_recycler\nwait 1\nkill new:avrecy\nuntil ended max 12\n", {},
                     false, 12.0);
        const double lost = LogTime(r, "voice misns507.wav");
        EXPECT_GT(lost, 0.0) << WalkLog(r);
        EXPECT_LT(LogTime(r, "voice misns508.wav"), 0.0) << WalkLog(r);
        EXPECT_NEAR(EndTime(r, "lost misns5l1.des"), lost + 10.0, 0.3) << WalkLog(r);
    }
}

}  // namespace
