// Campaign map 9 played from its mission file: the intro scene and its space bar, the convoy met
// and the howitzer scene, the howitzers destroyed, the relic wave and who holds the relic, the
// chase and its scene, and the ends, first come only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ai/unitprocess.h"
#include "core/clock.h"
#include "core/seams/audio.h"
#include "fun3d/tugsav.h"
#include "missions/campaign1/misn09mission.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn09Mission;

class Misn09Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// From the start to the convoy met (the intro skipped, the first voice over at 16 s).
const char* const kToConvoy =
    "step 200\nwait 2\nkey Space\nuntil camera off max 2\nuntil voice misn0900.wav max 10\nwait 11\n"
    "move user avmuf\nuntil voice misn0905.wav max 5\n";
// From the start to the relic wave: the user far from the convoy geyser at 1300 s.
const char* const kToWave = "step 200\nmove user path:far_spot\nwait 0.2\nskip 1300\nwait 0.2\n";

void Carry(uint32_t tug, uint32_t cargo) {
    auto* t = dynamic_cast<Tug*>(GameObject::FromHandle(tug));
    ASSERT_NE(t, nullptr);
    t->SetCargo(GameObject::FromHandle(cargo));
}

TEST_F(Misn09Script, MissionFileLeavesDefaultsAndTheFirstFrameStartsTheIntro) {
    bool loaded = false, started = false;
    const WalkResult r = PlayWalk("misn09.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            loaded = true;
            ExpectNoFlagOrDeadline(*s);
            EXPECT_EQ(s->i[M::kEnemyUnits], 0);
            EXPECT_EQ(s->i[M::kArtilleryHeight], 950);
            EXPECT_EQ(s->i[M::kChaseHeight], 3000);
            EXPECT_EQ(s->i[M::kScrapSeen], 100);
            EXPECT_EQ(s->h[M::kFactory], GetHandle("avmuf"));
            EXPECT_NE(s->h[M::kFactory], 0u);
            EXPECT_EQ(s->h[M::kArtillery + 5], GetHandle("artil6"));
            EXPECT_EQ(s->h[M::kLaunchPad], GetHandle("launchpad"));
            EXPECT_EQ(s->h[M::kRelic], 0u);
            EXPECT_EQ(s->h[M::kHauler], 0u);
        }
        if (line == 3) {
            started = true;
            EXPECT_TRUE(s->b[M::kStarted]);
            EXPECT_TRUE(s->b[M::kIntro]);
            EXPECT_EQ(GetScrap(2), 40);
            EXPECT_TRUE(HasOrder(s->h[M::kFactory], kCmdCodeDefend, 0));
            for (int slot : {int(M::kRig), int(M::kScavenger), M::kScavenger + 2})
                EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeFollow, s->h[M::kFactory])) << slot;
            EXPECT_TRUE(HasOrder(s->h[M::kArmory], kCmdCodeFollow, s->h[M::kRig]));
            EXPECT_NEAR(s->f[M::kIntroEnd], 22.0f, 0.01f);
            EXPECT_NEAR(s->f[M::kRelicWaveTime], 1300.0f, 0.01f);
            EXPECT_EQ(ScriptCamera_State().path ? ScriptCamera_State().path->label : std::string(), "camera_circle");
        }
    });
    EXPECT_TRUE(loaded && started) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "camera on"), 0.0);
}

TEST_F(Misn09Script, IntroIgnoresAnEarlySpaceEndsOnALaterOneAndStopsTheVoiceElseEndsAt22) {
    {
        bool early = false, stopped = false;
        const WalkResult r = PlayWalk(
            "misn09.qmn", "step 200\nwait 0.6\nkey Space\nwait 1\nuntil voice misn0900.wav max 8\nwait 1\nkey Space\nwait 0.4\nwait 0\n",
            [&](int line) {
                M* s = Script();
                if (line == 5) {
                    early = true;
                    EXPECT_TRUE(s->b[M::kIntro]);
                }
                if (line == 6) { EXPECT_FALSE(Seam_Audio().audioMessageIsDone(s->i[M::kFirstVoiceId])); }
                if (line == 9) {
                    stopped = true;
                    EXPECT_FALSE(s->b[M::kIntro]);
                    EXPECT_TRUE(s->b[M::kIntroDone]);
                    EXPECT_TRUE(Seam_Audio().audioMessageIsDone(s->i[M::kFirstVoiceId]));
                }
            });
        EXPECT_TRUE(early && stopped) << WalkLog(r);
        const double off = LogTime(r, "camera off");
        EXPECT_GT(off, 7.0);
        EXPECT_LT(off, 8.0);
    }
    {
        const WalkResult r = PlayWalk("misn09.qmn", "step 200\nwait 0.2\nuntil camera off max 30\n");
        EXPECT_NEAR(LogTime(r, "camera off"), 22.2, 0.05) << WalkLog(r);
    }
}

// Met within 70 of the factory: scrap and pilots; 7 s later the howitzer scene, 7 s long, deaf to
// the space bar, its height 90 higher each frame; then the plan. With "artil6" gone first there
// is neither.
TEST_F(Misn09Script, ConvoyMetThenTheHowitzerSceneAndPlanOnlyWhileTheLastHowitzerStands) {
    {
        int heightBefore = 0;
        bool during = false;
        const std::string walk = std::string(kToConvoy) +
                                 "until camera on max 9\nwait 2\nkey Space\nwait 0.2\nwait 0\nuntil camera off max 9\n";
        const WalkResult r = PlayWalk("misn09.qmn", walk, [&](int line) {
            M* s = Script();
            if (line == 9) {
                EXPECT_EQ(GetScrap(1), 20);
                EXPECT_EQ(GetPilot(1), 7);
                EXPECT_TRUE(HasOrder(s->h[M::kFactory], kCmdCodeStop, 0));
                EXPECT_TRUE(HasOrder(s->h[M::kArmory], kCmdCodeStop, 0));
                EXPECT_TRUE(HasOrder(s->h[M::kRig], kCmdCodeDefend, 0));
            }
            if (line == 12) heightBefore = s->i[M::kArtilleryHeight];
            if (line == 13) {
                during = true;
                EXPECT_TRUE(s->b[M::kArtilleryCamera]);
                EXPECT_FALSE(s->b[M::kArtilleryCameraDone]);
                EXPECT_EQ(s->i[M::kArtilleryHeight], heightBefore + 90);
            }
        });
        EXPECT_TRUE(during) << WalkLog(r);
        const double met = LogTime(r, "voice misn0905.wav");
        const double on = LogTime(r, "camera on");
        // The intro's own "camera on" came at 0; the scene's is the second.
        double sceneOn = -1.0;
        for (const std::string& line : r.log)
            if (line.find("camera on") != std::string::npos && line.find(" 0.00 ") == std::string::npos) {
                sceneOn = std::stod(line.substr(line.find(' ') + 1));
                break;
            }
        EXPECT_EQ(on, 0.0);
        EXPECT_NEAR(sceneOn - met, 7.0, 0.25);
        double sceneOff = -1.0;
        for (const std::string& line : r.log)
            if (line.find("camera off") != std::string::npos && std::stod(line.substr(line.find(' ') + 1)) > sceneOn)
                sceneOff = std::stod(line.substr(line.find(' ') + 1));
        EXPECT_NEAR(sceneOff - sceneOn, 7.0, 0.25);
        EXPECT_EQ(LogTime(r, "plan misn09.aip"), sceneOff);
    }
    {
        const std::string walk = std::string("step 200\nkill artil6\n") + (kToConvoy + 9) + "wait 16\n";
        const WalkResult r = PlayWalk("misn09.qmn", walk);
        EXPECT_GT(LogTime(r, "voice misn0905.wav"), 0.0) << WalkLog(r);
        EXPECT_EQ(LogCount(r, "camera on"), 1) << WalkLog(r);
        EXPECT_EQ(LogTime(r, "plan misn09.aip"), -1.0);
    }
}

TEST_F(Misn09Script, HowitzersDestroyedGiveTheVoiceAndThePlanUnlessTheRelicWaveCame) {
    const std::string kill = "kill artil1\nkill artil2\nkill artil3\nkill artil4\nkill artil5\nkill artil6\nwait 0.4\n";
    {
        const WalkResult r = PlayWalk("misn09.qmn", "step 200\nwait 1\n" + kill);
        const double t = LogTime(r, "voice misn0904.wav");
        EXPECT_GT(t, 0.0) << WalkLog(r);
        EXPECT_EQ(LogTime(r, "plan misn09a.aip"), t);
        EXPECT_EQ(LogTime(r, "objective misn0902.otf white"), t);
    }
    {
        const WalkResult r = PlayWalk("misn09.qmn", std::string(kToWave) + kill);
        EXPECT_GT(LogTime(r, "plan misn09b.aip"), 0.0) << WalkLog(r);
        EXPECT_GT(LogTime(r, "voice misn0904.wav"), 0.0);
        EXPECT_EQ(LogTime(r, "plan misn09a.aip"), -1.0);
    }
}

// The howitzers stand within their mortars' reach of the convoy geyser and out of it from the end
// of the convoy's way home: a factory set up on the geyser is shelled to pieces while they
// stand, lives once they are silenced, and is left alone where the convoy waits.
TEST_F(Misn09Script, HowitzersShellAFactorySetUpOnTheGeyserUntilTheyAreSilenced) {
    const std::string kill = "kill artil1\nkill artil2\nkill artil3\nkill artil4\nkill artil5\nkill artil6\n";
    struct Case {
        const char* name;
        std::string before;
        const char* where;
        bool lost;
    };
    const Case cases[] = {
        {"on the geyser", "", "convoy_geyser", true},
        {"on the geyser, the howitzers silenced", kill, "convoy_geyser", false},
        {"where the convoy waits", "", "path:return_path:2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Past the first voice, when the factory has been sent home.
        const std::string walk =
            "step 200\nwait 20\n" + c.before + "move avmuf " + c.where + "\ndeploy avmuf\nwait 100\n";
        const WalkResult r = PlayWalk("misn09.qmn", walk);
        ASSERT_FALSE(r.log.empty());
        const std::string& last = r.log.back();
        if (c.lost) {
            EXPECT_EQ(last.rfind("lost misn09f3.des", 0), 0u) << WalkLog(r);
        } else {
            EXPECT_EQ(last.rfind("running", 0), 0u) << WalkLog(r);
            EXPECT_EQ(LogTime(r, "voice misn0911.wav"), -1.0) << WalkLog(r);
        }
    }
}

// From 1300 s, tested every 11 s, only while the user is farther than 500 from the geyser.
TEST_F(Misn09Script, RelicWaveWaitsForTheUserToBeFarFromTheGeyser) {
    bool held = false, came = false;
    const WalkResult r = PlayWalk(
        "misn09.qmn", "step 200\nmove user convoy_geyser\nwait 0.2\nskip 1300\nwait 0.4\nwait 5\nmove user path:far_spot\nwait 7\nwait 0\n",
        [&](int line) {
            M* s = Script();
            if (line == 7) {
                held = true;
                EXPECT_FALSE(s->b[M::kRelicWave]);
                EXPECT_EQ(s->h[M::kRelic], 0u);
            }
            if (line == 9) {
                came = true;
                ASSERT_TRUE(s->b[M::kRelicWave]);
                EXPECT_TRUE(s->b[M::kRelicFree]);
                EXPECT_EQ(ClassOf(s->h[M::kRelic]), "obdata");
                EXPECT_EQ(GetTeamNum(s->h[M::kRelic]), 3);
                EXPECT_LT(GetDistance(s->h[M::kRelic], s->h[M::kGeyser]), 60.0f);
                EXPECT_EQ(ClassOf(s->h[M::kHauler]), "svhaul");
                EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodePickup, s->h[M::kRelic]));
                int escorts = 0;
                for (int k = 0; k < M::kEscorts; ++k) {
                    const uint32_t e = s->h[M::kEscort + k];
                    if (GetTeamNum(e) == 2 && HasOrder(e, kCmdCodeDefend, 0)) ++escorts;
                }
                EXPECT_EQ(escorts, M::kEscorts);
                EXPECT_EQ(LiveOf("svapc").size(), 2u);
            }
        });
    EXPECT_TRUE(held && came) << WalkLog(r);
    const double wave = LogTime(r, "plan misn09b.aip");
    // Tested at 1300.4 and 11 s later: the user left the geyser at about 1306.
    EXPECT_NEAR(wave, 1311.5, 0.3) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "build obdata 3"), wave);
}

// A team-1 tug holding the relic is not chased; when it dies the relic is free and the hauler
// goes for it again. The hauler taking it starts the chase and, 7 s later, its scene.
TEST_F(Misn09Script, HaulerFetchesAFreeRelicNotOneOnTheUsersTugUntilThatTugDies) {
    bool held = false, freed = false, chased = false, scene = false;
    int heightBefore = 0;
    const std::string walk = std::string(kToWave) + "wait 1\nwait 1\nkill avhaul1\nwait 3\nwait 1\nwait 7.2\nwait 0.2\nwait 0\n";
    const WalkResult r = PlayWalk("misn09.qmn", walk, [&](int line) {
        M* s = Script();
        if (line == 6) {
            Carry(GetHandle("avhaul1"), s->h[M::kRelic]);
            Stop(s->h[M::kHauler], 1);
        }
        if (line == 7) {
            held = true;
            EXPECT_TRUE(s->b[M::kTugHolds]);
            EXPECT_FALSE(s->b[M::kRelicFree]);
            EXPECT_EQ(s->h[M::kCarrier], GetHandle("avhaul1"));
            EXPECT_FALSE(s->b[M::kChase]);
            EXPECT_FALSE(HasOrder(s->h[M::kHauler], kCmdCodePickup, 0));
        }
        if (line == 10) {
            freed = true;
            EXPECT_FALSE(s->b[M::kTugHolds]);
            EXPECT_TRUE(s->b[M::kRelicFree]);
            EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodePickup, s->h[M::kRelic]));
            Carry(s->h[M::kHauler], s->h[M::kRelic]);
        }
        if (line == 11) {
            chased = true;
            EXPECT_TRUE(s->b[M::kHaulerHolds]);
            EXPECT_TRUE(s->b[M::kChase]);
            EXPECT_TRUE(HasOrder(s->h[M::kHauler], kCmdCodeGo, 0, "soviet_path"));
            // The APCs, built empty, are off to reload first; the other escorts follow.
            for (int k = 0; k < M::kEscorts; ++k) {
                if (ClassOf(s->h[M::kEscort + k]) != "svapc") {
                    EXPECT_TRUE(HasOrder(s->h[M::kEscort + k], kCmdCodeFollow, s->h[M::kHauler])) << k;
                }
            }
        }
        if (line == 12) {
            scene = true;
            EXPECT_TRUE(s->b[M::kChaseCamera]);
            heightBefore = s->i[M::kChaseHeight];
        }
        if (line == 13) { EXPECT_EQ(s->i[M::kChaseHeight], heightBefore - 10); }
    });
    EXPECT_TRUE(held && freed && chased && scene) << WalkLog(r);
    EXPECT_GT(LogTime(r, "voice misn0903.wav"), 0.0);
}

// Each end alone: its result and how long after the script's decision it comes; with two at
// once only the first in the script's order counts.
TEST_F(Misn09Script, EndsFirstComeOnly) {
    struct End {
        const char* name;
        std::string walk;
        int carryLine;  // the hauler takes the relic before this line (0: never)
        const char* result;
        const char* voice;  // the voice at the decision ("" for none)
        double delay;
    };
    const std::string wave = kToWave;
    const End ends[] = {
        {"relic at the factory", wave + "move new:obdata avmuf\nuntil ended max 25\n", 0, "won misn09w1.des",
         "misn0909.wav", 15.0},
        {"relic destroyed in the chase", wave + "wait 0.4\nkill new:obdata\nuntil ended max 20\n", 6,
         "lost misn09f1.des", "misn0906.wav", 15.0},
        {"relic carried to the pad", wave + "wait 0.4\nmove new:svhaul launchpad\nuntil ended max 20\n", 6,
         "lost misn09f2.des", "misn0907.wav", 15.0},
        {"factory destroyed", "step 200\nwait 1\nkill avmuf\nuntil ended max 20\n", 0, "lost misn09f3.des",
         "misn0911.wav", 15.0},
        {"launch pad destroyed", "step 200\nwait 1\nkill launchpad\nuntil ended max 20\n", 0, "lost nofile",
         "misn0918.wav", 15.0},
        {"factory and pad together", "step 200\nwait 1\nkill launchpad\nkill avmuf\nuntil ended max 20\n", 0,
         "lost misn09f3.des", "misn0911.wav", 15.0},
        {"scrap lost early", "step 200\nwait 1\nbuild absilo 1 user\nwait 0.4\nkill scav1\nkill scav2\nkill scav3\nscrap 1 5\nuntil ended max 10\n",
         0, "lost misn09f4.des", "", 6.0},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        double decided = -1.0;
        const int untilLine = static_cast<int>(std::count(end.walk.begin(), end.walk.end(), '\n'));
        const WalkResult r = PlayWalk(
            "misn09.qmn", end.walk,
            [&](int line) {
                M* s = Script();
                if (end.carryLine && line == end.carryLine) Carry(s->h[M::kHauler], s->h[M::kRelic]);
                // The until that waits for the end: the decision comes in its first frame.
                if (!*end.voice && line == untilLine) decided = Clock_GetTime() + 0.2;
            },
            false, 20.0);
        ASSERT_FALSE(r.log.empty());
        const std::string& last = r.log.back();
        EXPECT_EQ(last.rfind(end.result, 0), 0u) << WalkLog(r);
        if (*end.voice) decided = LogTime(r, std::string("voice ") + end.voice);
        ASSERT_GT(decided, 0.0) << WalkLog(r);
        const double at = std::stod(last.substr(std::string(end.result).size() + 1));
        EXPECT_NEAR(at - decided, end.delay, 0.5) << WalkLog(r);
    }
}

// The command view's left button selects and gives orders: three clicks there spend no round of
// the craft's gun, while the fire key still fires in that view.
TEST_F(Misn09Script, ACommandViewClickGivesOrdersAndSpendsNoAmmunition) {
    int32_t before = -1, afterClicks = -1, afterKey = -1;
    auto ammo = [] {
        GameObject* user = GameObject_GetUser();
        return user ? user->curAmmo : -1;
    };
    const WalkResult r = PlayWalk("misn09.qmn",
                                  "step 33\nwait 2\nkey Space\nuntil camera off max 10\nwait 1\n"  // 1-5
                                  "key F10\nwait 0.5\n"                                            // 6-7
                                  "click user\nwait 0.3\nclick user\nwait 0.3\nclick user\nwait 0.3\n"  // 8-13
                                  "keydown Insert\nwait 0.5\nkeyup Insert\nwait 0.3\n"            // 14-17
                                  "key F1\nwait 0.5\n",                                             // 18-19
                                  [&](int line) {
                                      if (line == 6) before = ammo();
                                      if (line == 14) afterClicks = ammo();
                                      if (line == 18) afterKey = ammo();
                                  });
    ASSERT_GT(before, 0) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "stuck"), 0) << WalkLog(r);
    EXPECT_EQ(afterClicks, before) << WalkLog(r);
    EXPECT_LT(afterKey, afterClicks) << "the fire key fires in the command view";
}

}  // namespace
