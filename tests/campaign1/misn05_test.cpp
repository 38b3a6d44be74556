// The building map on "misn05" played headless: the mission file's defaults, the mine points,
// the shuffled groups with their orders and the turrets' escorts, the info step, team 2's plan
// settings, the win's wait for the follow-ups (and without them once the enemy recycler is
// gone), and the two losses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Schedule/aip.h"
#include "Schedule/aiteamproc.h"
#include "Terrain/terrheight.h"
#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "fun3d/gameobject.h"
#include "missions/campaign1/misn05mission.h"
#include "missions/scripthelpers.h"

#include "campaign_walk.h"

namespace {

using M = Misn05Mission;

// Plays the "misn05" map headless through CampaignWalk. A walk text drives the user and the clock,
// and a callback that runs in every frame reads the Misn05Mission script's flag (b), handle (h),
// integer (i) and float (f) tables. Most tests record a time or an order the first time they see
// it, then check those records against the walk's event log after the run, with the log attached
// to each failure. Holds reads a unit's pending and current order, and PutAt places a unit on a
// path's first point. Most walks start with kApproach, so the building has been reached before the
// step under test.
class Misn05Test : public AppFixture {};

// The approach waits for voice misn0501, sends the user to the building and waits for misn0504
// (bounded by max 1 and max 2). The final 0.2 s wait lets the script run a frame after that voice,
// so callers continue from a state where the building has been reached.
const std::string kApproach =
    "until voice misn0501 max 1\nmove user oblema110_m4qbuilding\nuntil voice misn0504 max 2\nwait 0.2\n";

// The unit holds the order (pending or being carried out), with its target or path and priority.
// A patrol is a go along a looping path.
bool Holds(uint32_t handle, int32_t code, uint32_t target, const char* path, int32_t priority) {
    // A handle that no longer resolves, such as a dead craft or an empty slot holding 0, fails
    // every check.
    GameObject* o = GameObject::FromHandle(handle);
    if (!o) return false;
    // nextCmd is checked before curCmd, so an order that has been given but not yet taken up
    // counts the same as one being carried out.
    for (const AiCmdInfo* c : {&o->nextCmd, &o->curCmd}) {
        if (c->what != code || c->priority != priority) continue;
        // A zero target or a null path turns that check off. For example, Holds(h, kCmdCodeGo, 0,
        // "attackpatrol1", 2) ignores who the order names.
        if (target && c->who != target) continue;
        // Paths are compared by their label, and an order with no path never matches a named one.
        if (path && (!c->where || c->where->label != path)) continue;
        return true;
    }
    return false;
}

// Places the unit on the first point of the named path, at terrain height, and keeps the rotation
// taken from its current local matrix. It does nothing when the handle, the path or the path's
// points are missing.
void PutAt(uint32_t handle, const char* path) {
    GameObject* o = GameObject::FromHandle(handle);
    AiPath* p = AiPath_Find(path);
    if (!o || !p || p->points.empty()) return;
    Matrix m = o->entity->local;
    const Vector2D at = p->points[0];
    // The path point's x and z give the ground position, and the height comes from the terrain so
    // the unit stands on the ground.
    m.posit = DVector{at.x, Terrain_GetHeight(at.x, at.z), at.z};
    o->SetMatrix(m);
    // The velocity is zeroed so the unit does not carry its old motion away from the post.
    o->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
}

// Only the first frame in which the script exists is checked, because the checked flag latches. If
// that frame never comes, the final expectation fails and prints the log.
TEST_F(Misn05Test, Misn05SaveTheMissionFileLoadsTheDefaultsWithTheStartValues) {
    bool checked = false;
    const WalkResult r = CampaignWalk("misn05.qmn", "wait 0.1\n", false, [&] {
        const M* m = CampaignScript<M>();
        if (!m || checked) return;
        checked = true;
        // Every flag must be false except kPairMayCome, which must be true.
        for (int k = 0; k < M::kFlagCount; ++k) EXPECT_EQ(m->b[k], k == M::kPairMayCome) << k;
        EXPECT_TRUE(std::none_of(std::begin(m->h), std::end(m->h), [](uint32_t h) { return h != 0; }));
        EXPECT_EQ(m->i[M::kRaidPath], 0);
        for (int k = 0; k < M::kFloatCount; ++k) {
            float expected = 99999.0f;
            // Expected floats: the four group times and the pair time are 1e8, the raid window end
            // is 1e14, the four follow-up times are 1e11, the info time is 1e9, and every other
            // slot is 99999.
            if (k >= M::kGroupTime && k < M::kGroupTime + 4) expected = 1e8f;
            else if (k == M::kRaidWindowEnd) expected = 1e14f;
            else if (k >= M::kFollowTime && k < M::kFollowTime + 4) expected = 1e11f;
            else if (k == M::kInfoTime) expected = 1e9f;
            else if (k == M::kPairTime) expected = 1e8f;
            EXPECT_EQ(m->f[k], expected) << k;
        }
    });
    EXPECT_TRUE(checked) << CampaignLog(r);
    // The first log line names the mission class, and the plan file must have been loaded during
    // the run.
    EXPECT_EQ(r.log.front(), "mission Misn05Mission");
    EXPECT_TRUE(CampaignHeard(r, "plan misn05.aip")) << CampaignLog(r);
}

TEST_F(Misn05Test, Misn05MinesArmNearTheirPointDisarmAwayAndWaitThreeSecondsToArmAgain) {
    // Mine point 8 watched by the user 200 m from it; point 16 never arms, the user on it.
    const std::string walk =
        "wait 1.2\nkill all:svfigh\nwait 1.3\nmove user path:mine8_watch\nwait 0.5\nmove user path:path_16\nwait 1\n"
        "move user path:mine8_watch\nwait 3.5\nmove user path:path_16\nwait 2\n";
    // Only transitions are stored. With `was` starting false, the first entry is always an arming.
    std::vector<std::pair<float, bool>> changes;  // mine 8's arming, with the time
    bool was = false, sixteen = false, mineMatches = true;
    const WalkResult r = CampaignWalk("misn05.qmn", walk, false, [&] {
        const M* m = CampaignScript<M>();
        if (!m) return;
        // Index +7 is mine point 8 and index +15 is mine point 16, counting from zero.
        const bool armed = m->b[M::kMineArmed + 7];
        if (armed != was) changes.emplace_back(Clock_GetTime(), armed);
        was = armed;
        // The flag must be true exactly when the mine's handle resolves, and an armed mine must be
        // a boltmine.
        mineMatches = mineMatches && armed == (GameObject::FromHandle(m->h[M::kMine + 7]) != nullptr);
        if (armed && !IsOdf(m->h[M::kMine + 7], "boltmine")) mineMatches = false;
        // Latches if point 16 is ever armed or ever holds a mine handle.
        sixteen = sixteen || m->b[M::kMineArmed + 15] || m->h[M::kMine + 15] != 0;
    });
    // Expected timeline: the user reaches the watch point at about 2.5 s and leaves at about 3.0
    // s. The user comes back at about 4.0 s, but the mine re-arms only in the range 6.0 to 6.2 s.
    // It then disarms when the user leaves at about 7.5 s.
    ASSERT_EQ(changes.size(), 4u) << CampaignLog(r);
    EXPECT_TRUE(changes[0].second);
    EXPECT_NEAR(changes[0].first, 2.5f, 0.15f) << "armed once the user came near";
    EXPECT_FALSE(changes[1].second);
    EXPECT_NEAR(changes[1].first, 3.0f, 0.15f) << "disarmed as the user left";
    EXPECT_TRUE(changes[2].second);
    // The re-arm must come no earlier than the disarm plus 3 s, and less than 3.2 s after it.
    EXPECT_GE(changes[2].first, changes[1].first + 3.0f) << "back within 1 s, armed only 3 s after the disarm";
    EXPECT_LT(changes[2].first, changes[1].first + 3.2f);
    EXPECT_FALSE(changes[3].second);
    EXPECT_TRUE(mineMatches) << "the armed flag follows a live team-3 mine";
    EXPECT_FALSE(sixteen) << "path_16 keeps its unarmed time";
}

TEST_F(Misn05Test, Misn05GroupsComeAtAShuffledPermutationWithTheirOrdersAndTheTurretsSettle) {
    // The approach draws the four times; each group is looked at in the frame after it comes.
    const std::string walk = kApproach + "kill all:svfigh\nkill all:svtank\ninfo oblema110_m4qbuilding\n"
                                         "wait 0.2\nskip 191\nwait 0.5\nwait 2\n";
    float approach = -1.0f;
    float times[4] = {};
    bool groupsSeen[4] = {};
    bool groupOrders[4] = {};
    bool settled = false, turretStops = false, escortPatrols = false, turretDefends = false;
    testing::internal::CaptureStdout();
    const WalkResult r = CampaignWalk("misn05.qmn", walk, false, [&] {
        M* m = CampaignScript<M>();
        if (!m) return;
        // The approach time is the first frame with kShuffled set, and the four drawn times are
        // copied in that same frame.
        if (approach < 0.0f && m->b[M::kShuffled]) {
            approach = Clock_GetTime();
            for (int k = 0; k < 4; ++k) times[k] = m->f[M::kGroupTime + k];
        }
        for (int g = 0; g < 4; ++g) {
            // Each group is checked once, in the first frame its built flag is set.
            if (!m->b[M::kGroupBuilt + g] || groupsSeen[g]) continue;
            groupsSeen[g] = true;
            // Each group owns four handle slots: craft 0 and 1 are attackers, and 2 and 3 are
            // turrets (groups A and B only).
            const uint32_t* c = &m->h[M::kGroupCraft + 4 * g];
            bool ok = true;
            if (g < 2) {
                for (int k = 0; k < 2; ++k) {
                    const int turret = 2 * g + k;
                    // Turret index to post: 0 goes to defendrim2, 1 to defendrim1, 2 to defendrim3
                    // and 3 to defendrim4.
                    const char* post = turret == 0 ? "defendrim2" : turret == 1 ? "defendrim1" : turret == 2 ? "defendrim3" : "defendrim4";
                    // In group A the attackers are svfigh and in group B they are svtank. Each
                    // attacker follows its own turret at priority 1, and each turret goes to its
                    // post at priority 1.
                    ok = ok && IsOdf(c[k], g == 0 ? "svfigh" : "svtank") && IsOdf(c[2 + k], "svturr");
                    ok = ok && Holds(c[k], kCmdCodeFollow, c[2 + k], nullptr, 1);
                    ok = ok && Holds(c[2 + k], kCmdCodeGo, 0, post, 1);
                }
            } else {
                // Groups C and D are two svfigh each, going along attackpatrol1 at priority 2, and
                // their turret slots must stay empty.
                for (int k = 0; k < 2; ++k)
                    ok = ok && IsOdf(c[k], "svfigh") && Holds(c[k], kCmdCodeGo, 0, "attackpatrol1", 2);
                ok = ok && c[2] == 0 && c[3] == 0;
            }
            groupOrders[g] = ok;
        }
        // Turret 1 put on its post: it stops and, idle, defends; its escort goes on patrol.
        if (groupsSeen[0] && !settled) {
            // Group A's first turret is placed on its post once.
            PutAt(m->h[M::TurretSlot(0)], "defendrim2");
            settled = true;
        } else if (settled && !m->b[M::kEscort]) {
            turretStops = turretStops || Holds(m->h[M::TurretSlot(0)], kCmdCodeStop, 0, nullptr, 1000);
            escortPatrols = escortPatrols || Holds(m->h[M::EscortSlot(0)], kCmdCodeGo, 0, "attackpatrol1", 2);
            turretDefends = turretDefends || Holds(m->h[M::TurretSlot(0)], kCmdCodeDefend, 0, nullptr, 1000);
        }
    });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string log = CampaignLog(r);
    ASSERT_GT(approach, 0.0f) << log;
    std::vector<float> sorted(times, times + 4);
    std::sort(sorted.begin(), sorted.end());
    // The sorted times must sit at these offsets from the draw. For example, a draw at 5.0 s gives
    // times of 15, 95, 135 and 195.
    const float offsets[4] = {10.0f, 90.0f, 130.0f, 190.0f};
    // The earliest time minus 10 s recovers the draw time, which must match the frame kShuffled
    // was first seen within 0.1 s.
    const float drawn = sorted[0] - 10.0f;  // the step that drew them
    EXPECT_NEAR(drawn, approach, 0.1f);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(sorted[k], drawn + offsets[k], 0.01f) << k;
    // Standard output shows the four times, one "%f" line each, in the groups' order.
    std::istringstream lines(out);
    std::vector<float> shown;
    // Every line of captured stdout is parsed as a float, so any other output during the walk
    // would break the count.
    for (std::string line; std::getline(lines, line);) shown.push_back(std::stof(line));
    ASSERT_EQ(shown.size(), 4u) << out;
    // The printed times are compared with the unsorted times, so they must appear in group-index
    // order.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(shown[k], times[k], 0.001f) << k;
    for (int g = 0; g < 4; ++g) {
        EXPECT_TRUE(groupsSeen[g]) << g << "\n" << log;
        EXPECT_TRUE(groupOrders[g]) << "group " << char('A' + g) << "\n" << log;
    }
    EXPECT_TRUE(turretStops) << log;
    EXPECT_TRUE(escortPatrols) << log;
    EXPECT_TRUE(turretDefends) << log;
}

TEST_F(Misn05Test, Misn05InfoTheBuildingIsMarkedFiveSecondsAfterTheInfoPanelOrTheInfoTime) {
    struct Case {
        std::string walk;
        bool byPanel;
    };
    // The first case opens the info panel 1 s after reaching the building. The second case skips
    // 90 s so the info time triggers it instead.
    const Case cases[] = {
        {kApproach + "wait 1\ninfo oblema110_m4qbuilding\nuntil voice misn0506 max 7\n", true},
        {kApproach + "skip 90\nwait 0.2\nuntil voice misn0506 max 7\n", false},
    };
    for (const Case& c : cases) {
        float reached = -1.0f, infoAt = -1.0f;
        const WalkResult r = CampaignWalk("misn05.qmn", c.walk, false, [&] {
            const M* m = CampaignScript<M>();
            if (!m) return;
            // Both times latch on the first frame each flag is seen, and stay at -1 if it never
            // is.
            if (reached < 0.0f && m->b[M::kReached]) reached = Clock_GetTime();
            if (infoAt < 0.0f && m->b[M::kInfoDone]) infoAt = Clock_GetTime();
        });
        const std::string log = CampaignLog(r);
        const float marked = CampaignEventTime(r, "mark oblema110_m4qbuilding on");
        ASSERT_GT(marked, 0.0f) << log;
        // The mark must come between 4.95 s and 5.1 s after info was done, and voice misn0506 must
        // not start before the mark.
        EXPECT_GE(marked, infoAt + 4.95f) << log;
        EXPECT_LE(marked, infoAt + 5.1f) << log;
        EXPECT_GE(CampaignEventTime(r, "voice misn0506.wav"), marked) << log;
        // By panel, info is done within 2 s of reaching the building; by timer, it is done at
        // least 90 s after.
        if (c.byPanel) EXPECT_LT(infoAt, reached + 2.0f) << log;
        else EXPECT_GE(infoAt, reached + 90.0f) << log;
    }
}

TEST_F(Misn05Test, Misn05PlanSettingsHoldZeroAndOneHundredAfterAStep) {
    bool checked = false;
    const WalkResult r = CampaignWalk("misn05.qmn", "wait 0.3\n", false, [&] {
        // The check waits until 0.2 s so the plan has had a step to apply its settings.
        if (checked || Clock_GetTime() < 0.2f) return;
        AI_Team* team = AI_TeamOf(2);
        // An ASSERT failure here returns only from the lambda. The checked flag then stays false,
        // and the final expectation reports it.
        ASSERT_NE(team, nullptr);
        ASSERT_NE(team->aip, nullptr);
        const AIP& p = *team->aip;
        // All three priorities must be 0, and all six force limits must be 100.
        for (int32_t v : {p.defendBuildingsPriority, p.perimeterPriority, p.escortPriority}) EXPECT_EQ(v, 0);
        for (int32_t v : {p.minEscortForce, p.maxEscortForce, p.minPerimeterForce, p.maxPerimeterForce,
                          p.maxBuildingDefenseForce, p.minBuildingDefenseForce})
            EXPECT_EQ(v, 100);
        checked = true;
    });
    EXPECT_TRUE(checked) << CampaignLog(r);
}

// Team 2's plan builds, but the craft the script sends keep the script's orders through the
// plan's recomputes: no group craft is sent off along a route of the plan's own (to explore the
// map's edges or to stand off short of the building), so every attacker comes where the player
// defends.
TEST_F(Misn05Test, Misn05TheGroupsKeepTheScriptsOrdersThroughThePlansRecomputes) {
    // The skip of 191 brings out all four groups, and the 50 s wait runs past the 45 s check.
    const std::string walk = kApproach + "wait 0.2\nskip 191\nwait 50\n";
    float allOut = -1.0f;
    int looked = 0;
    std::string stray;
    const WalkResult r = CampaignWalk("misn05.qmn", walk, false, [&] {
        M* m = CampaignScript<M>();
        if (!m) return;
        bool built = true;
        for (int g = 0; g < 4; ++g) built = built && m->b[M::kGroupBuilt + g];
        if (!built) return;
        // allOut is the first frame in which all four built flags are set.
        if (allOut < 0.0f) allOut = Clock_GetTime();
        // Past a whole recompute period of the plan (40 s).
        if (looked > 0 || Clock_GetTime() < allOut + 45.0f) return;
        // There are 16 handle slots: four groups with four slots each.
        for (int k = 0; k < 16; ++k) {
            GameObject* o = GameObject::FromHandle(m->h[M::kGroupCraft + k]);
            if (!o) continue;
            ++looked;
            for (const AiCmdInfo* c : {&o->nextCmd, &o->curCmd}) {
                const bool along = c->what == kCmdCodeGo || c->what == kCmdCodePatrol;
                // A go or patrol order with no path, or with an unlabeled path, counts as a route
                // of the plan's own. Each such order appends a line, so an empty string means none
                // was found.
                if (along && (!c->where || c->where->label.empty()))
                    stray += "group slot " + std::to_string(k) + " sent along a route of its own\n";
            }
        }
    });
    const std::string log = CampaignLog(r);
    ASSERT_GT(allOut, 0.0f) << log;
    EXPECT_GT(looked, 0) << log;
    EXPECT_EQ(stray, "") << log;
}

TEST_F(Misn05Test, Misn05WinWaitsForTheFollowUpsWhileTheEnemyRecyclerLives) {
    // The win walk is read from the source tree, and an empty read means the file is missing.
    std::ifstream in(std::string(GV_SOURCE_DIR) + "/content/walkthroughs/misn05-win.walk");
    const std::string walk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(walk.empty());
    float lastFollowUp = -1.0f, won = -1.0f;
    bool recyclerAliveAtWin = false;
    const WalkResult r = CampaignWalk("misn05.qmn", walk, false, [&] {
        M* m = CampaignScript<M>();
        if (!m) return;
        // kFollowBuilt + 3 is the fourth follow-up, and its time is taken from the first frame its
        // flag is set.
        if (lastFollowUp < 0.0f && m->b[M::kFollowBuilt + 3]) lastFollowUp = Clock_GetTime();
        if (won < 0.0f && m->b[M::kWon]) {
            won = Clock_GetTime();
            // The recycler's state is read in the frame the win flag first appears.
            recyclerAliveAtWin = IsAlive(m->h[M::kEnemyRecycler]);
        }
    });
    const std::string log = CampaignLog(r);
    EXPECT_TRUE(recyclerAliveAtWin) << log;
    ASSERT_GT(lastFollowUp, 0.0f) << log;
    EXPECT_GT(won, lastFollowUp) << log;
    // The raid came before the follow-ups, all sixteen group slots down before it.
    EXPECT_LT(CampaignEventTime(r, "voice misn0507.wav"), CampaignEventTime(r, "voice misn0508.wav") + 0.01f) << log;
    const CampaignEnd end = CampaignResult(r);
    EXPECT_EQ(end.kind, "won") << log;
    EXPECT_EQ(end.name, "misn05w1.des") << log;
}

TEST_F(Misn05Test, Misn05WinWithTheEnemyRecyclerDestroyedBeforeTheRaidOnceTheBuiltCraftAreDead) {
    // The attack trio is all the script built: with it and the enemy recycler down, no group,
    // raid or follow-up ever comes, and the mission is won.
    const std::string walk = kApproach + "kill all:svfigh\nkill all:svtank\nkill svrecy-1_recycler\n"
                                         "until voice misn0511 max 2\nskip 15\nuntil ended max 2\nwait 0.2\n";
    const WalkResult r = CampaignWalk("misn05.qmn", walk);
    const std::string log = CampaignLog(r);
    EXPECT_TRUE(CampaignHeard(r, "voice misn0516.wav")) << log;
    // No misn0508 shows that no follow-up came.
    EXPECT_FALSE(CampaignHeard(r, "voice misn0508.wav")) << log;
    const CampaignEnd end = CampaignResult(r);
    EXPECT_EQ(end.kind, "won") << log;
    EXPECT_EQ(end.name, "misn05w1.des") << log;
}

TEST_F(Misn05Test, Misn05WinTheEnemyRecyclerDestroyedSendsTheGroupsAtTheBuildingAtOnce) {
    // All four groups out, then the enemy recycler destroyed: in that step every live group craft
    // is ordered to attack the building; nothing of a raid or follow-up lives, so no "misn0517".
    const std::string walk = kApproach + "kill all:svfigh\nkill all:svtank\ninfo oblema110_m4qbuilding\n"
                                         "wait 0.2\nskip 191\nwait 0.2\nkill svrecy-1_recycler\nwait 0.2\n";
    int live = 0, attacking = 0;
    bool checked = false;
    const WalkResult r = CampaignWalk("misn05.qmn", walk, false, [&] {
        M* m = CampaignScript<M>();
        // Only the first frame with kEnemyRecyclerDead set is examined, and kDeadRecyclerOrders
        // must already be set in that same frame.
        if (!m || !m->b[M::kEnemyRecyclerDead] || checked) return;
        checked = true;
        EXPECT_TRUE(m->b[M::kDeadRecyclerOrders]) << "in the step that saw it dead";
        for (int k = 0; k < 16; ++k) {
            if (!IsAlive(m->h[M::kGroupCraft + k])) continue;
            ++live;
            if (Holds(m->h[M::kGroupCraft + k], kCmdCodeAttack, m->h[M::kBuilding], nullptr, 1)) ++attacking;
        }
    });
    const std::string log = CampaignLog(r);
    EXPECT_TRUE(checked) << log;
    // Twelve live craft: groups A and B have four slots each, and groups C and D have two each (4
    // + 4 + 2 + 2). The attackers were killed before the groups came.
    EXPECT_EQ(live, 12) << log;
    // Every live craft must attack the building at priority 1.
    EXPECT_EQ(attacking, live) << log;
    EXPECT_TRUE(CampaignHeard(r, "voice misn0516.wav")) << log;
    EXPECT_FALSE(CampaignHeard(r, "voice misn0517.wav")) << log;
}

TEST_F(Misn05Test, Misn05LossesTheRecyclerAndTheBuilding) {
    struct Case {
        const char* victim;
        const char* voice;
        const char* debriefing;
    };
    // Each case kills one of the two units, waits for its voice, skips 15 s and then waits for the
    // end.
    const Case cases[] = {
        {"avrecy-1_recycler", "misn0513", "misn05l1.des"},
        {"oblema110_m4qbuilding", "misn0514", "misn05l2.des"},
    };
    for (const Case& c : cases) {
        const std::string walk = std::string("until voice misn0501 max 1\nkill ") + c.victim + "\nuntil voice " +
                                 c.voice + " max 1\nskip 15\nuntil ended max 2\nwait 0.2\n";
        const WalkResult r = CampaignWalk("misn05.qmn", walk);
        const CampaignEnd end = CampaignResult(r);
        EXPECT_EQ(end.kind, "lost") << CampaignLog(r);
        EXPECT_EQ(end.name, c.debriefing) << CampaignLog(r);
        // The end must come no sooner than 15 s after the loss voice starts.
        EXPECT_GE(end.time, CampaignEventTime(r, std::string("voice ") + c.voice + ".wav") + 15.0f) << CampaignLog(r);
    }
}

}  // namespace
