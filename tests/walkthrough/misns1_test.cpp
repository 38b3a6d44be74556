// The second campaign's first map played from its mission file: the start-up, each convoy route
// as the seed draws it (its path, pass pod and walker-camera voice), the cavalry's routes, the
// attack alarm and the deployment with its plan and reinforcements, the recycler lost early,
// and the three ends waiting for their voices.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "core/seams/render.h"
#include "missions/campaign2/misns1mission.h"
#include "missions/scriptstate.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misns1Mission;

class Misns1Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// Puts the object at the first point of the named path, using its x and z. If the path is not
// found or has no points, nothing happens, so a wrong label leaves the object where it was and a
// later check fails.
void PlaceAtPath(uint32_t handle, const char* label) {
    AiPath* path = AiPath_Find(label);
    if (path && path->PointCount() > 0) PlaceAt(handle, path->points[0].x, path->points[0].z);
}

// Builds the options by hand so that a test can choose the seed, which the route tests rely on to
// draw a known route. A limit of 0.0 is the default, and a callback runs before each walk line.
WalkResult Play(const std::string& text, uint32_t seed, const std::function<void(int)>& before, double limit = 0.0) {
    WalkOptions options;
    options.map = "misns1.qmn";
    options.walk = text;
    options.seed = seed;
    options.limit = limit;
    options.install = Startup_InstallAll;
    options.beforeStep = before;
    return Walk_Run(options);
}

// Before the walk's first line, the mission file has set no flag, handle or number. After 0.2 s of
// play, the start-up has built the map's pieces, named its objects and drawn both routes.
TEST_F(Misns1Script, MissionFileLeavesDefaultsAndStartUpSetsTheMapOut) {
    int checks = 0;
    uint32_t removed[2] = {};
    const WalkResult r = PlayWalk("misns1.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            ExpectNoFlagOrDeadline(*s);
            for (uint32_t handle : s->h) EXPECT_EQ(handle, 0u);
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
            removed[0] = GetHandle("avtank7_wingman");
            removed[1] = GetHandle("avtank8_wingman");
            EXPECT_NE(removed[0], 0u);
        }
        if (line == 3) {
            ++checks;
            EXPECT_EQ(ClassOf(s->h[M::kWalker]), "svwalk");
            EXPECT_EQ(GetTeamNum(s->h[M::kWalker]), 1);
            // Pairs each handle slot with the sprite name that its object must carry after
            // start-up.
            const struct {
                int slot;
                const char* name;
            } kNamed[] = {{M::kWalkCam, "Walker Cut Off"},       {M::kOutpost, "American Outpost"},
                          {M::kPodUpper, "Upper Pass Exit"},     {M::kPodUpper + 1, "Middle Pass Exit"},
                          {M::kPodUpper + 2, "Lower Pass Exit"}, {M::kHomePod, "Home Base"}};
            for (const auto& n : kNamed) {
                GameObject* o = GameObject::FromHandle(s->h[n.slot]);
                ASSERT_NE(o, nullptr) << n.name;
                // A non-zero find means the name is registered; the object's own sprite index must
                // then be that same entry.
                EXPECT_NE(Seam_Render().spriteFind(n.name), 0) << n.name;
                EXPECT_EQ(o->spriteIndex, Seam_Render().spriteFind(n.name)) << n.name;
            }
            EXPECT_EQ(GameObject::FromHandle(removed[0]), nullptr);
            EXPECT_EQ(GameObject::FromHandle(removed[1]), nullptr);
            EXPECT_EQ(GetTeamNum(s->h[M::kRecycler]), 1);
            EXPECT_EQ(ClassOf(s->h[M::kRecycler]), "svrecy");
            EXPECT_EQ(GetTeamNum(s->h[M::kEnemyRecycler]), 2);
            EXPECT_EQ(GetTeamNum(s->h[M::kFactory]), 2);
            EXPECT_EQ(GetTeamNum(s->h[M::kSilo]), 2);
            // The convoy sets off 180 s in, which is why the route tests skip 180 before looking
            // at its orders.
            EXPECT_NEAR(s->f[M::kConvoyStart], 180.0f, 0.01f);
            // There are three convoy routes (0 to 2) and four cavalry routes (0 to 3), matching
            // the three path tables and the four cases of the cavalry test.
            EXPECT_GE(s->i[M::kRoute], 0);
            EXPECT_LT(s->i[M::kRoute], 3);
            EXPECT_GE(s->i[M::kCavalryRoute], 0);
            EXPECT_LT(s->i[M::kCavalryRoute], 4);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    // Start-up builds at least one of each Soviet craft for team 1. It places exactly four
    // cameras.
    for (const char* built : {"build svwalk 1", "build svtank 1", "build svfigh 1", "build svturr 1"})
        EXPECT_GE(LogCount(r, built), 1) << built;
    EXPECT_EQ(LogCount(r, "build apcamr 1"), 4);
}

// Under each seed the route drawn decides the convoy's path, the pass pod whose exit counts and
// the voice the walker's camera gives; the recycler is put on its way by hand.
TEST_F(Misns1Script, EachConvoyRouteTakesItsRowOfTheTable) {
    // Each table is indexed by route. The voices run in reverse order, so route 0 gives misns117
    // and route 2 gives misns115.
    static const char* const kPaths[3] = {"upperpath", "midpath", "lowerpath"};
    static const char* const kHalfway[3] = {"halfwayupper", "halfwaymid", "halfwaylower"};
    static const char* const kPods[3] = {"hidcamupper", "hidcammiddle", "hidcamlower"};
    static const char* const kVoices[3] = {"voice misns117.wav", "voice misns116.wav", "voice misns115.wav"};
    std::set<int> seen;
    // Seeds 1 to 12 are tried until all three routes have been seen. A run whose route was already
    // checked adds nothing, so each route's row is tested once.
    for (uint32_t seed = 1; seed <= 12 && seen.size() < 3; ++seed) {
        int route = -1, checks = 0;
        const WalkResult r = Play("step 200\nwait 0.2\nskip 180\nwait 0.4\nwait 0.2\nwait 0.2\nwait 0.2\nwait 0\n", seed, [&](int line) {
            M* s = Script();
            if (line == 3) route = s->i[M::kRoute];
            // A route that is already in the set is ignored for the whole run, including its
            // checks.
            if (route < 0 || seen.count(route)) return;
            switch (line) {
                case 5:
                    ++checks;
                    EXPECT_TRUE(HasOrder(s->h[M::kEnemyRecycler], kCmdCodeGo, 0, kPaths[route])) << route;
                    for (int k = 0; k < 5; ++k) EXPECT_TRUE(HasOrder(s->h[M::kEscort1 + k], kCmdCodeFollow, s->h[M::kEnemyRecycler]));
                    PlaceAtPath(s->h[M::kEnemyRecycler], kHalfway[route]);
                    break;
                case 6:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kHalfwayVoice]);
                    PlaceAtPath(s->h[M::kEnemyRecycler], kPods[route]);
                    break;
                case 7:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kPassExit]) << route;
                    PlaceAtPath(s->h[M::kEnemyRecycler], "walkcam1");
                    break;
                case 8:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kWalkerCameraVoice]);
                    break;
                default:
                    break;
            }
        });
        // Runs of an unseen route are recorded; the others were already skipped inside the
        // callback.
        if (route < 0 || seen.count(route)) continue;
        seen.insert(route);
        SCOPED_TRACE(route);
        EXPECT_EQ(checks, 4) << WalkLog(r);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(LogCount(r, kVoices[k]), k == route ? 1 : 0) << k;
        EXPECT_EQ(LogCount(r, "voice misns124.wav"), 1);
        // The route's own briefing voice is built from its number: route 0 gives misns102.wav and
        // route 2 gives misns104.wav.
        EXPECT_EQ(LogCount(r, std::string("voice misns10") + char('2' + route) + ".wav"), 1);
    }
    EXPECT_EQ(seen.size(), 3u);
}

// Cavalry routes 0 and 2 ride "cavpath1", 1 and 3 "cavpath2", 180 s after the recycler's death;
// each route's arrival voice comes as a rider nears "walkcam1" on the first, the second's last
// point on the second.
TEST_F(Misns1Script, CavalryRoutesAndTheirArrivalVoices) {
    // Each route gets its own run. Even routes ride the first path and odd routes the second.
    for (int route = 0; route < 4; ++route) {
        SCOPED_TRACE(route);
        const bool first = route % 2 == 0;
        int checks = 0;
        const WalkResult r = PlayWalk(
            "misns1.qmn", "step 200\nwait 0.2\nkill avrecy1_recycler\nwait 0.2\nskip 180\nwait 0.4\nwait 0.2\nwait 0\n", [&](int line) {
                M* s = Script();
                if (line == 3) s->i[M::kCavalryRoute] = route;
                if (line == 7) {
                    ++checks;
                    const char* path = first ? "cavpath1" : "cavpath2";
                    for (int k = 0; k < 3; ++k) EXPECT_TRUE(HasOrder(s->h[M::kCavalry1 + k], kCmdCodeGo, 0, path)) << k;
                    EXPECT_EQ(ClassOf(s->h[M::kCavalry1 + 1]), "avtank");
                    AiPath* cav2 = AiPath_Find("cavpath2");
                    ASSERT_NE(cav2, nullptr);
                    // The last point of cavpath2. For odd routes the second rider is put 50 past
                    // it in x, instead of waiting for the ride.
                    const auto& end = cav2->points[size_t(cav2->PointCount() - 1)];
                    if (first) PlaceAtPath(s->h[M::kCavalry1 + 1], "walkcam1");
                    else PlaceAt(s->h[M::kCavalry1 + 1], end.x + 50.0, end.z);
                }
            });
        EXPECT_EQ(checks, 1) << WalkLog(r);
        // The shared voice comes on every route; only the arrival voice depends on the path.
        EXPECT_EQ(LogCount(r, "voice misns122.wav"), 1);
        EXPECT_EQ(LogCount(r, "voice misns118.wav"), first ? 1 : 0);
        EXPECT_EQ(LogCount(r, "voice misns119.wav"), first ? 0 : 1);
    }
}

// A craft of the user's within 200 of the recycler: the alarm sends it back along "retreat1"
// and escort 1 at the craft. Within 50 of the geyser it deploys: "misn09.aip", its marks and the
// "deployed" times. The silo gone, rows 7 to 9 never come; the others do, at the factory.
TEST_F(Misns1Script, AlarmDeploymentAndReinforcements) {
    // The reinforcement times after deployment, by row; for example, row 3 is due 90 s after it.
    static const float kDeployed[11] = {25, 30, 35, 90, 95, 100, 190, 195, 200, 60, 75};
    uint32_t tank = 0;
    float deployedAt = 0.0f;
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns1.qmn", "step 200\nwait 0.2\nwait 0.6\nwait 0.2\nwait 0.2\nskip 110\nwait 0.4\nskip 100\nwait 0.4\nwait 0\n",
        [&](int line) {
            M* s = Script();
            switch (line) {
                case 3:
                    // Built on the user's team, then put 120 from the enemy recycler, inside the
                    // 200 that raises the alarm.
                    tank = BuildObject("svtank", 1, "safepoint");
                    PlaceBeside(tank, s->h[M::kEnemyRecycler], 120.0, 0.0);
                    break;
                case 4:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kAttacked]);
                    EXPECT_EQ(s->h[M::kRecyclerEnemy], tank);
                    EXPECT_TRUE(HasOrder(s->h[M::kEnemyRecycler], kCmdCodeGo, 0, "retreat1"));
                    EXPECT_TRUE(HasOrder(s->h[M::kEscort1], kCmdCodeAttack, tank));
                    EXPECT_TRUE(HasOrder(s->h[M::kEscort1 + 1], kCmdCodeFollow, s->h[M::kEscort1]));
                    EXPECT_FALSE(s->b[M::kDeployed]);
                    // Moved 20 from the geyser, inside the 50 that makes the recycler deploy. The
                    // tank is removed so the alarm does not keep it busy.
                    PlaceBeside(s->h[M::kEnemyRecycler], s->h[M::kGeyser], 20.0, 0.0);
                    RemoveObject(tank);
                    break;
                case 5:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kDeployed]);
                    // Deployment time is recovered from row 0, which is due 25 s after it.
                    deployedAt = s->f[M::kReinforceTime1] - 25.0f;
                    for (int k = 0; k < 11; ++k) EXPECT_NEAR(s->f[M::kReinforceTime1 + k] - deployedAt, kDeployed[k], 0.01f) << k;
                    for (int slot : {int(M::kEnemyRecycler), int(M::kSilo), int(M::kFactory)})
                        EXPECT_TRUE(GameObject::FromHandle(s->h[slot])->isObjective);
                    // The silo goes about 1 s after deployment, long before rows 7 to 9 are due at
                    // 190 to 200 s.
                    Damage(s->h[M::kSilo], 1e9f);
                    break;
                case 8:
                    ++checks;
                    for (int k = 0; k < 11; ++k) EXPECT_EQ(s->b[M::kReinforced1 + k], k < 6 || k >= 9) << k;
                    break;
                case 10:
                    ++checks;
                    for (int k = 6; k < 9; ++k) EXPECT_FALSE(s->b[M::kReinforced1 + k]) << k;
                    break;
                default:
                    break;
            }
        });
    EXPECT_EQ(checks, 4) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "voice misns114.wav"), 1);
    EXPECT_NEAR(LogTime(r, "plan misn09.aip"), deployedAt, 0.01);
    // Eight rows came, and between them they built three tanks, three fighters and two turrets for
    // team 2.
    EXPECT_EQ(LogCount(r, "build avtank 2"), 3);
    EXPECT_EQ(LogCount(r, "build avfigh 2"), 3);
    EXPECT_EQ(LogCount(r, "build avturr 2"), 2);
    EXPECT_EQ(LogCount(r, "plan misn14.aip"), 0);
}

// The recycler killed before deploying: "misn14.aip", two scavengers at the factory and the
// "killed" times; the factory destroyed then stops every reinforcement.
TEST_F(Misns1Script, RecyclerKilledEarlyAndTheFactoryStopsTheReinforcements) {
    // Rows 1 and 2 fall 5 s later than after a deployment (35 and 40 instead of 30 and 35). The
    // other rows are the same.
    static const float kKilled[11] = {25, 35, 40, 90, 95, 100, 190, 195, 200, 60, 75};
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misns1.qmn", "step 200\nwait 0.2\nkill avrecy1_recycler\nwait 0.2\nwait 0.2\nskip 210\nwait 0.4\nwait 0\n", [&](int line) {
            M* s = Script();
            if (line == 5) {
                ++checks;
                EXPECT_TRUE(s->b[M::kKilledEarly]);
                // As in the deployment test, row 0's time minus 25 gives the moment of the kill.
                const float t = s->f[M::kReinforceTime1] - 25.0f;
                for (int k = 0; k < 11; ++k) EXPECT_NEAR(s->f[M::kReinforceTime1 + k] - t, kKilled[k], 0.01f) << k;
                EXPECT_EQ(ClassOf(s->h[M::kScav1]), "avscav");
                EXPECT_EQ(ClassOf(s->h[M::kScav1 + 1]), "avscav");
                // Escorts 1 to 3 head for the factory at priority 1000.
                for (int k = 0; k < 3; ++k) {
                    GameObject* o = GameObject::FromHandle(s->h[M::kEscort1 + k]);
                    ASSERT_NE(o, nullptr);
                    // The attack order may still be queued as the next command or may already be
                    // current, so whichever one names the factory is checked.
                    const AiCmdInfo& c = o->nextCmd.who == s->h[M::kFactory] ? o->nextCmd : o->curCmd;
                    EXPECT_EQ(c.who, s->h[M::kFactory]) << k;
                    EXPECT_EQ(c.priority, 1000) << k;
                }
                // The factory goes before any row is due. The skip of 210 then passes every time
                // up to 200, yet no row may come.
                Damage(s->h[M::kFactory], 1e9f);
            }
            if (line == 8) {
                ++checks;
                for (int k = 0; k < 11; ++k) EXPECT_FALSE(s->b[M::kReinforced1 + k]) << k;
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "plan misn14.aip"), 1);
    EXPECT_EQ(LogCount(r, "plan misn09.aip"), 0);
    EXPECT_EQ(LogCount(r, "build avscav 2"), 2);
    EXPECT_EQ(LogCount(r, "voice misns105.wav"), 1);
    EXPECT_EQ(LogCount(r, "voice misns108.wav"), 1);
}

// The escape: past its pass exit the recycler within 60 of "safepoint" plays both voices, the
// camera holds beside it, and "misns1l1.des" is named once both are done. The win and the own
// recycler's loss wait for their voices likewise.
TEST_F(Misns1Script, TheEndsWaitForTheirVoices) {
    static const char* const kHalfway[3] = {"halfwayupper", "halfwaymid", "halfwaylower"};
    static const char* const kPods[3] = {"hidcamupper", "hidcammiddle", "hidcamlower"};
    int checks = 0;
    // Seed 1 fixes the route, and the callback reads it back from the script, so the same
    // placements work whichever route the seed draws.
    const WalkResult escape = Play(
        "step 200\nwait 0.2\nskip 180\nwait 0.4\nwait 0.2\nwait 0.2\nwait 0.2\nuntil ended max 10\n", 1,
        [&](int line) {
            M* s = Script();
            const int route = s->i[M::kRoute];
            if (line == 5) PlaceAtPath(s->h[M::kEnemyRecycler], kHalfway[route]);
            if (line == 6) PlaceAtPath(s->h[M::kEnemyRecycler], kPods[route]);
            // Moved onto the safe point, within the 60 that counts as the escape once the pass
            // exit has been passed.
            if (line == 7) PlaceAtPath(s->h[M::kEnemyRecycler], "safepoint");
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kEscaped]);
                EXPECT_TRUE(Script_State().cameraReady);
            }
        },
        10.0);
    EXPECT_EQ(checks, 1) << WalkLog(escape);
    const double v = LogTime(escape, "voice misns109.wav");
    ASSERT_GT(v, 0.0) << WalkLog(escape);
    // The camera turns on with the first escape voice, and the objective turns red 0.2 s later.
    EXPECT_EQ(LogTime(escape, "camera on"), v);
    EXPECT_EQ(LogTime(escape, "objective misns101.otf red"), v + 0.2);
    const double lost = EndTime(escape, "lost misns1l1.des");
    // Two voices of 2 s each, one after the other.
    EXPECT_GE(lost, v + 4.0) << WalkLog(escape);

    // Losing the user's own recycler waits for its voices in the same way before naming the loss.
    const WalkResult own = PlayWalk("misns1.qmn", "step 200\nwait 0.2\nkill svrecy2_recycler\nuntil ended max 10\n", {}, false, 10.0);
    const double o = LogTime(own, "voice misns112.wav");
    ASSERT_GT(o, 0.0) << WalkLog(own);
    EXPECT_EQ(LogTime(own, "objective misns103.otf red"), o + 0.2);
    EXPECT_GE(EndTime(own, "lost misns1l2.des"), o + 4.0) << WalkLog(own);

    // Killing the recycler, factory and silo in turn is what wins.
    const WalkResult won = PlayWalk(
        "misns1.qmn", "step 200\nwait 0.2\nkill avrecy1_recycler\nkill avmuf1_factory\nkill absilo1_m4qbuilding\nuntil ended max 20\n", {},
        false, 10.0);
    const double w = LogTime(won, "voice misns110.wav");
    ASSERT_GT(w, 0.0) << WalkLog(won);
    // Queued after the three voices of the deaths (one second each), then its own two.
    EXPECT_GE(EndTime(won, "won misns1w1.des"), w + 2.0) << WalkLog(won);
    // Both objectives turn green together, or neither does.
    EXPECT_EQ(LogCount(won, "objective misns103.otf green"), LogCount(won, "objective misns101.otf green"));
}

}  // namespace
