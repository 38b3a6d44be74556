// Campaign map 17 played from its mission file: the towers and their names, the opening flight,
// the tower guards, the mine trigger, the towers' fall with the scrap thinned before the mines
// and the chain set off one mine a frame, the artillery hunters and the two ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/seams/render.h"
#include "missions/campaign1/misn17mission.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn17Mission;

class Misn17Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

double DistanceToPoint(uint32_t handle, const char* label) {
    AiPath* path = AiPath_Find(label);
    if (!path || path->PointCount() < 1) return 1e30;
    return GroundDistance(handle, path->points[0].x, path->points[0].z);
}

// The running opening step (1 to 7), 0 for none.
int IntroStep(const M* s) {
    for (int k = 0; k < 7; ++k)
        if (s->b[M::kIntroStep1 + k]) return k + 1;
    return 0;
}

std::vector<GameObject*> LiveScrap() {
    std::vector<GameObject*> out;
    for (GameObject* o : GameObject_List())
        if (GameObject::FromHandle(o->GetObjHandle()) && o->objClass->signature == Signature("SCRP")) out.push_back(o);
    return out;
}

bool Gone(uint32_t handle) {
    uint32_t h = handle;
    return !IsAlive(h);
}

TEST_F(Misn17Script, MissionFileLeavesDefaultsAndStartUpRaisesSevenNamedTowers) {
    int checks = 0;
    const WalkResult r = PlayWalk("misn17.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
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
            for (int t = 0; t < M::kTowers; ++t) {
                const uint32_t tower = s->h[M::kTower1 + t];
                const std::string path = "geizer" + std::to_string(t + 1);
                EXPECT_EQ(ClassOf(tower), "hbptow") << t;
                EXPECT_EQ(GetTeamNum(tower), 2);
                EXPECT_LT(DistanceToPoint(tower, path.c_str()), 5.0) << t;
                GameObject* o = GameObject::FromHandle(tower);
                ASSERT_NE(o, nullptr);
                EXPECT_TRUE(o->isObjective);
                const int sprite = Seam_Render().spriteFind(("Tower " + std::to_string(t + 1)).c_str());
                EXPECT_NE(sprite, 0);
                EXPECT_EQ(o->spriteIndex, sprite) << t;
            }
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kFactoryNav])->spriteIndex, Seam_Render().spriteFind("Furies Factory"));
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kBaseNav])->spriteIndex, Seam_Render().spriteFind("Home Base"));
            EXPECT_EQ(s->h[M::kFactory1 + 1], GetHandle("savfactory2"));
            EXPECT_EQ(s->h[M::kRecycler], GetHandle("avrecy18_recycler"));
            EXPECT_NEAR(s->f[M::kSpawn1 + 3], 340.0f, 0.01f);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "build hbptow 2"), 7);
    EXPECT_EQ(LogTime(r, "plan misn17.aip"), 0.0);
    EXPECT_EQ(LogTime(r, "objective misn1701.otf white"), 0.0);
}

// Each step of the flight begins when the one before reports done, in the table's order, each
// flying its own path; the opening's voice ending finishes the opening for good.
TEST_F(Misn17Script, OpeningStepsRunInOrderUntilTheVoiceEnds) {
    static const char* const kPaths[7] = {"cineractive1", "cineractive2", "cineractive3", "cineractive5",
                                          "cineractive6", "cineractive4", "cineractive7"};
    std::vector<int> order;
    bool pathsMatch = true, finishedWithVoice = false;
    WalkOptions options;
    options.map = "misn17.qmn";
    options.walk = "step 200\nwait 34\n";
    options.install = Startup_InstallAll;
    options.limit = 0.0;
    options.everyFrame = [&]() {
        M* s = Script();
        if (!s || !s->b[M::kStarted]) return;
        const int step = IntroStep(s);
        if (order.empty() || order.back() != step) order.push_back(step);
        if (step) {
            const ScriptCameraState& c = ScriptCamera_State();
            if (c.path && c.path->label != kPaths[step - 1]) pathsMatch = false;
        }
        if (s->b[M::kIntroFinished] && !finishedWithVoice)
            finishedWithVoice = Seam_Audio().audioMessageIsDone(static_cast<int>(s->h[M::kIntroVoice]));
    };
    const WalkResult r = Walk_Run(options);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0})) << WalkLog(r);
    EXPECT_TRUE(pathsMatch);
    EXPECT_TRUE(finishedWithVoice);
    // The flight gave the camera back after its last step, before the voice ended.
    EXPECT_EQ(LogCount(r, "camera off"), 1);
}

// The space bar ends the opening only after 1.5 s: an earlier press is let go.
TEST_F(Misn17Script, SpaceAfterTheCancelDelayEndsTheOpening) {
    int checks = 0;
    const WalkResult r = PlayWalk("misn17.qmn", "step 200\nwait 0.6\nkey Space\nwait 0.4\nwait 1\nkey Space\nwait 0.4\nwait 0\n",
                                  [&](int line) {
                                      M* s = Script();
                                      if (line == 5) {
                                          ++checks;
                                          EXPECT_FALSE(s->b[M::kIntroFinished]);
                                          EXPECT_NE(IntroStep(s), 0);
                                      }
                                      if (line == 8) {
                                          ++checks;
                                          EXPECT_TRUE(s->b[M::kIntroFinished]);
                                          EXPECT_EQ(IntroStep(s), 0);
                                          EXPECT_TRUE(Seam_Audio().audioMessageIsDone(static_cast<int>(s->h[M::kIntroVoice])));
                                      }
                                  });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "camera off"), 1);
}

// The user within 400 of tower 1 brings two guards defending it at priority 1000; a guard that
// is hit turns on whoever hit it. Tower 3, brought down first, gets its geyser in the frame that
// finds it dead and never gets guards, though a craft waits on its site.
TEST_F(Misn17Script, TowerGuardsComeForTheNearestEnemyAndAnswerHits) {
    int checks = 0, frame = 0, goneFrame = -1, geyserFrame = -1;
    uint32_t user = 0, tower3 = 0;
    WalkOptions options;
    options.map = "misn17.qmn";
    options.walk = "step 200\nwait 0.2\nwait 0.4\nwait 3\nwait 0.2\nwait 0\n";
    options.install = Startup_InstallAll;
    options.limit = 0.0;
    options.everyFrame = [&]() {
        ++frame;
        M* s = Script();
        if (tower3 && goneFrame < 0 && Gone(tower3)) goneFrame = frame;
        if (s && geyserFrame < 0 && s->b[M::kTowerGeyser1 + 2]) geyserFrame = frame;
    };
    options.beforeStep = [&](int line) {
        M* s = Script();
        switch (line) {
            case 3:
                user = GetPlayerHandle();
                tower3 = s->h[M::kTower1 + 2];
                Damage(tower3, 1e9f);
                break;
            case 4: {
                ++checks;
                EXPECT_TRUE(s->b[M::kTowerGeyser1 + 2]);
                bool geyser = false;
                for (uint32_t g : LiveOf("eggeizr1"))
                    geyser = geyser || (GetTeamNum(g) == 0 && DistanceToPoint(g, "geizer3") < 5.0);
                EXPECT_TRUE(geyser);
                EXPECT_FALSE(s->b[M::kGuarded1]);
                PlaceBeside(user, s->h[M::kTower1], 150.0, 150.0);
                BuildObject("avtank", 1, "geizer3");
                break;
            }
            case 5:
                ++checks;
                for (int g = 0; g < 2; ++g) {
                    const uint32_t guard = s->h[M::kGuard1 + g];
                    EXPECT_EQ(ClassOf(guard), "hvsat");
                    EXPECT_EQ(GetTeamNum(guard), 2);
                    GameObject* o = GameObject::FromHandle(guard);
                    ASSERT_NE(o, nullptr);
                    const AiCmdInfo& c = o->nextCmd.what == kCmdCodeDefend ? o->nextCmd : o->curCmd;
                    EXPECT_EQ(c.what, kCmdCodeDefend);
                    EXPECT_EQ(c.who, s->h[M::kTower1]);
                    EXPECT_EQ(c.priority, 1000);
                }
                EXPECT_EQ(s->h[M::kGuard1 + 4], 0u);
                EXPECT_EQ(s->h[M::kGuard1 + 5], 0u);
                EXPECT_FALSE(s->b[M::kGuarded1 + 2]);
                // Guard 1 is hit by the user.
                if (GameObject* o = GameObject::FromHandle(s->h[M::kGuard1])) {
                    o->curCmd.what = kCmdCodeDefend;
                    o->enemyShot = Clock_GetTime();
                    o->lastShooter = user;
                }
                break;
            case 6:
                ++checks;
                EXPECT_EQ(s->h[M::kGuardShooter1], user);
                EXPECT_TRUE(HasOrder(s->h[M::kGuard1], kCmdCodeAttack, user));
                EXPECT_FALSE(HasOrder(s->h[M::kGuard1 + 1], kCmdCodeAttack, user));
                break;
            default:
                break;
        }
    };
    const WalkResult r = Walk_Run(options);
    EXPECT_EQ(checks, 3) << WalkLog(r);
    // The first look that finds the tower gone finds its geyser placed: no frame in between.
    ASSERT_GT(goneFrame, 0);
    EXPECT_EQ(geyserFrame, goneFrame);
}

// The mines wait for an enemy of factory building 2 near an approach: nothing while the user
// stays home, then within 3 s of the user coming within 610 of "pt1" the 53 mines lie on their
// paths.
TEST_F(Misn17Script, MinesArePlacedWhenAnEnemyNearsTheFactory) {
    int checks = 0;
    const WalkResult r = PlayWalk("misn17.qmn", "step 200\nwait 14\nwait 3.2\nwait 0\n", [&](int line) {
        M* s = Script();
        if (line == 2) {
            ++checks;
            EXPECT_FALSE(s->b[M::kMinesPlaced]);
            EXPECT_TRUE(LiveOf("boltmine").empty());
            PlaceAt(GetPlayerHandle(), 3850.0, 3450.0);
        }
        if (line == 3) {
            ++checks;
            EXPECT_TRUE(s->b[M::kMinesPlaced]);
            for (int k = 0; k < M::kMines; ++k) {
                const uint32_t mine = s->h[M::kMine1 + k];
                EXPECT_EQ(GetTeamNum(mine), 2) << k;
                EXPECT_LT(DistanceToPoint(mine, ("mine" + std::to_string(k + 1)).c_str()), 5.0) << k;
            }
            EXPECT_FALSE(s->b[M::kDetonating]);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "build boltmine2 2"), 53);
}

// With 310 scrap pieces about, the towers' fall first removes the 11 oldest, then places the
// mines and sets them off one a frame in order under the mine camera.
TEST_F(Misn17Script, TowersDownThinTheScrapThenChainTheMines) {
    std::vector<uint32_t> byAge;
    std::vector<int> nextSeen;
    bool orderKept = true, cameraOnMines = false;
    int checks = 0;
    WalkOptions options;
    options.map = "misn17.qmn";
    options.walk = "step 200\nwait 0.2\nwait 0.2\nwait 0.2\nwait 12\nwait 0\n";
    options.install = Startup_InstallAll;
    options.limit = 0.0;
    options.everyFrame = [&]() {
        M* s = Script();
        if (!s || !s->b[M::kTowersDown]) return;
        const int next = s->i[M::kNextMine];
        if (!nextSeen.empty() && next != std::min(nextSeen.back() + 1, M::kMines)) orderKept = false;
        nextSeen.push_back(next);
        // Every mine before the next is gone, every one from it on still stands.
        for (int k = 0; k < M::kMines; ++k)
            if (Gone(s->h[M::kMine1 + k]) != (k < next)) orderKept = false;
        const ScriptCameraState& c = ScriptCamera_State();
        if (s->b[M::kDetonating] && c.path && c.path->label == "minecin") cameraOnMines = true;
    };
    options.beforeStep = [&](int line) {
        M* s = Script();
        if (line == 2) {
            for (int k = 0; k < 307; ++k) {
                const uint32_t piece = BuildObject("scrap", 0, "counter");
                PlaceAt(piece, 2000.0 + 12.0 * (k % 20), 2400.0 + 12.0 * (k / 20));
            }
        }
        if (line == 3) {
            ++checks;
            std::vector<GameObject*> scrap = LiveScrap();
            ASSERT_EQ(scrap.size(), 310u);
            std::sort(scrap.begin(), scrap.end(), [](const GameObject* a, const GameObject* b) { return a->seqNo < b->seqNo; });
            for (GameObject* o : scrap) byAge.push_back(o->GetObjHandle());
            // Taken away whole (no wreck of their own to count).
            for (int t = 0; t < M::kTowers; ++t) RemoveObject(s->h[M::kTower1 + t]);
        }
        if (line == 4) {
            ++checks;
            EXPECT_TRUE(s->b[M::kTowersDown]);
            EXPECT_TRUE(s->b[M::kMinesPlaced]);
            for (size_t k = 0; k < byAge.size(); ++k) EXPECT_EQ(Gone(byAge[k]), k < 11) << k;
            EXPECT_EQ(LiveScrap().size(), 299u);
        }
        if (line == 6) {
            ++checks;
            EXPECT_EQ(s->i[M::kNextMine], M::kMines);
            EXPECT_FALSE(s->b[M::kDetonating]);
        }
    };
    const WalkResult r = Walk_Run(options);
    EXPECT_EQ(checks, 3) << WalkLog(r);
    EXPECT_TRUE(orderKept);
    EXPECT_TRUE(cameraOnMines);
    ASSERT_FALSE(nextSeen.empty());
    EXPECT_EQ(nextSeen.front(), 1);
    EXPECT_EQ(nextSeen.back(), M::kMines);
    EXPECT_EQ(LogTime(r, "voice misn1730.wav"), LogTime(r, "build boltmine2 2"));
}

// Five artillery pieces each get a hunter from "counter"; a sixth joining while all five slots
// are held never gets one, even when a slot frees later; a piece joining after a death takes the
// freed slot and the hunter still out.
TEST_F(Misn17Script, ArtilleryTakesFiveSlotsEachWithAHunter) {
    std::vector<uint32_t> pieces;
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn17.qmn", "step 200\nwait 0.2\nwait 0.2\nwait 0.2\nwait 0.2\nwait 0\n", [&](int line) {
            M* s = Script();
            auto build = [&]() {
                const uint32_t piece = BuildObject("avartl", 1, "counter");
                PlaceAt(piece, 2300.0 + 30.0 * double(pieces.size()), 1900.0);
                pieces.push_back(piece);
            };
            switch (line) {
                case 2:
                    for (int k = 0; k < 6; ++k) build();
                    break;
                case 3:
                    ++checks;
                    for (int k = 0; k < M::kArtillery; ++k) {
                        EXPECT_EQ(s->h[M::kArtillery1 + k], pieces[size_t(k)]);
                        EXPECT_EQ(ClassOf(s->h[M::kHunter1 + k]), "hvsav");
                        EXPECT_TRUE(HasOrder(s->h[M::kHunter1 + k], kCmdCodeAttack, pieces[size_t(k)]));
                    }
                    EXPECT_EQ(LiveOf("hvsav").size(), 5u);
                    Damage(pieces[1], 1e9f);
                    break;
                case 4:
                    ++checks;
                    // The sixth joined while the slots were full: the freed slot waits.
                    EXPECT_EQ(s->h[M::kArtillery1 + 1], 0u);
                    build();
                    break;
                case 5:
                    ++checks;
                    EXPECT_EQ(s->h[M::kArtillery1 + 1], pieces[6]);
                    EXPECT_TRUE(HasOrder(s->h[M::kHunter1 + 1], kCmdCodeAttack, pieces[6]));
                    EXPECT_EQ(LiveOf("hvsav").size(), 5u);
                    break;
                default:
                    break;
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
}

// The factory's parts down: won 4 s later, buildings 2, 3 and 4 falling at +1, +3.2 and +2.5 s.
// The recycler down: lost 20 s later.
TEST_F(Misn17Script, EndsAndTheVictoryScene) {
    double fell[3] = {-1.0, -1.0, -1.0};
    uint32_t buildings[3] = {};
    WalkOptions options;
    options.map = "misn17.qmn";
    options.walk = "step 200\nwait 1\nkill factorypart1\nkill factorypart2\nkill factorypart3\nuntil ended max 10\n";
    options.install = Startup_InstallAll;
    options.everyFrame = [&]() {
        M* s = Script();
        if (!s || !s->b[M::kStarted]) return;
        for (int k = 0; k < 3; ++k) {
            if (!buildings[k]) buildings[k] = s->h[M::kFactory1 + 1 + k];
            if (fell[k] < 0.0 && Gone(buildings[k])) fell[k] = Clock_GetTime();
        }
    };
    const WalkResult won = Walk_Run(options);
    const double t = LogTime(won, "voice misn1703.wav");
    ASSERT_GT(t, 0.0) << WalkLog(won);
    EXPECT_EQ(won.log.back().rfind("won misn17w1.des", 0), 0u) << WalkLog(won);
    double end = 0.0;
    std::sscanf(won.log.back().c_str(), "won misn17w1.des %lf", &end);
    EXPECT_NEAR(end, t + 4.0, 0.21);
    const double after[3] = {1.0, 3.2, 2.5};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fell[k] - t, after[k], 0.41) << k;

    const WalkResult lost =
        PlayWalk("misn17.qmn", "step 200\nwait 0.2\nkill avrecy18_recycler\nuntil ended max 25\n", {}, false, 25.0);
    const double v = LogTime(lost, "voice misn1704.wav");
    ASSERT_GT(v, 0.0) << WalkLog(lost);
    std::sscanf(lost.log.back().c_str(), "lost misn17l1.des %lf", &end);
    EXPECT_NEAR(end, v + 20.0, 0.21) << WalkLog(lost);
}

}  // namespace
