// Campaign map 7 played from its mission file: the start-up orders, the rendezvous that swaps
// the waiting tanks for new ones, the three ways to mark the radar and what the huts then send
// out, the runners and the alarm, the volcano fighter whose pilot leaves it, the path kept in a
// saved game, and the end after the reinforcements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "fun3d/craft.h"
#include "missions/campaign1/misn07mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn07Mission;

// The subclass adds nothing to AppFixture; it only names the suite that every test here runs
// under.
class Misn07Script : public AppFixture {};

// Returns the running mission script as a Misn07Mission. Each callback reads it again, so every
// check sees the current flags, handles and slots. Tests assert that it is non-null where a
// missing script must stop them.
M* Script() { return CurrentScript<M>(); }

// Returns point index of the named path, flattened to the ground (y = 0) for GroundDistance
// checks. An unknown label, or an index at or past the point count, gives the zero vector.
DVector PathPoint(const char* label, int index = 0) {
    AiPath* path = AiPath_Find(label);
    if (!path || index >= path->PointCount()) return DVector{};
    return DVector{path->points[size_t(index)].x, 0.0, path->points[size_t(index)].z};
}

// The walk has three commands and two check points. Command 1 follows the first step, before any
// start-up code has run. Command 3 follows the waits, once the start-up orders have gone out.
TEST_F(Misn07Script, MissionFileLeavesDefaultsAndTheFirstFrameGivesTheStartOrders) {
    bool checkedLoad = false, checkedStart = false;
    const WalkResult r = PlayWalk("misn07.qmn", "step 200\nwait 0.4\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            checkedLoad = true;
            ExpectNoFlagOrDeadline(*s);
            // Every path slot and integer slot still holds its default, so nothing in the file's
            // load sets them.
            for (AiPath* p : s->p) EXPECT_EQ(p, nullptr);
            for (int32_t n : s->i) EXPECT_EQ(n, 0);
            // The handles come from map labels. The non-zero check keeps a missing radar from
            // passing as two equal zeros.
            EXPECT_EQ(s->h[M::kRadar], GetHandle("radar_array"));
            EXPECT_NE(s->h[M::kRadar], 0u);
            EXPECT_EQ(s->h[M::kEnemyRecycler], GetHandle("svrecycler"));
            EXPECT_EQ(s->h[M::kPturret2], GetHandle("pturret2"));
            // The ally slots stay empty until the rendezvous builds the new tanks.
            EXPECT_EQ(s->h[M::kAlly1], 0u);
        }
        if (line == 3) {
            checkedStart = true;
            EXPECT_TRUE(s->b[M::kStarted]);
            // Team 1 holds 10 scrap once the start-up code has run.
            EXPECT_EQ(GetScrap(1), 10);
            for (const char* label : {"svfigh1", "svfigh2"})
                EXPECT_TRUE(HasOrder(GetHandle(label), kCmdCodeGo, 0, "patrol_path3")) << label;
            for (const char* label : {"svpatrol3_1", "svpatrol3_2"})
                EXPECT_TRUE(HasOrder(GetHandle(label), kCmdCodeGo, 0, "patrol_path1")) << label;
            for (const char* label : {"svpatrol4_1", "svpatrol4_2"})
                EXPECT_TRUE(HasOrder(GetHandle(label), kCmdCodeGo, 0, "patrol_path2")) << label;
            for (const char* label : {"svpatrol2_1", "svpatrol2_2"})
                EXPECT_TRUE(HoldsStill(GetHandle(label))) << label;
            // The waiting tanks are on team 1 and held still by now. At command 1 of the
            // rendezvous test they are not yet on team 1.
            for (const char* label : {"avtank2", "avtank3"}) {
                EXPECT_EQ(GetTeamNum(GetHandle(label)), 1) << label;
                EXPECT_TRUE(HoldsStill(GetHandle(label))) << label;
            }
            // At start, the first path slot is bound to the turret spot, the place that marks the
            // radar.
            ASSERT_NE(s->p[0], nullptr);
            EXPECT_EQ(s->p[0]->label, "turret1_spot");
        }
    });
    // Both flags must be set, so a walk that ends before a check point fails here and prints its
    // log.
    EXPECT_TRUE(checkedLoad && checkedStart) << WalkLog(r);
}

// Pair 2 stands until its release: at 121 s it patrols when no rendezvous has come; a rendezvous
// moves the release to 60 s after it, and the pair then goes for the user.
TEST_F(Misn07Script, PairTwoIsReleasedToPatrolOrAfterTheRendezvousToAttack) {
    {
        bool early = false, late = false;
        // With no rendezvous, the checks at commands 6 and 7 bracket the timed release. The pair
        // is held at the first check and patrols path 1 at the second.
        PlayWalk("misn07.qmn", "step 200\nwait 0.2\nskip 119\nwait 0.4\nskip 2\nwait 0.4\nwait 0\n", [&](int line) {
            M* s = Script();
            // Only the first craft is checked before the release; after it, both must carry the
            // patrol order.
            const uint32_t pair2 = s->h[M::kPair2a];
            if (line == 6) {
                early = true;
                EXPECT_FALSE(s->b[M::kPair2Out]);
                EXPECT_FALSE(HasOrder(pair2, kCmdCodeGo, 0, "patrol_path1"));
            }
            if (line == 7) {
                late = true;
                EXPECT_TRUE(s->b[M::kPair2Out]);
                EXPECT_TRUE(HasOrder(pair2, kCmdCodeGo, 0, "patrol_path1"));
                EXPECT_TRUE(HasOrder(s->h[M::kPair2b], kCmdCodeGo, 0, "patrol_path1"));
            }
        });
        EXPECT_TRUE(early && late);
    }
    {
        float meeting = 0.0f;
        bool before = false, after = false;
        // The rendezvous completes at command 5, once voice misn0701 has played. The release time
        // is read there, and the pair is checked on each side of the point about 60 s later.
        const WalkResult r = PlayWalk(
            "misn07.qmn",
            "step 200\nuntil voice misn0700.wav max 15\nmove user cam3\nuntil voice misn0701.wav max 25\nwait 0\n"
            "skip 58\nwait 0.4\nskip 2\nwait 0.4\nwait 0\n",
            [&](int line) {
                M* s = Script();
                if (line == 5) meeting = Clock_GetTime();
                // The release is set 60 s after the meeting, allowing 0.3 s for frame timing.
                if (line == 5) { EXPECT_NEAR(s->f[M::kPair2Release], meeting + 60.0f, 0.3f); }
                if (line == 9) {
                    before = true;
                    EXPECT_FALSE(s->b[M::kPair2Out]);
                }
                if (line == 10) {
                    after = true;
                    EXPECT_TRUE(s->b[M::kPair2Out]);
                    // After a rendezvous, the released pair attacks the user instead of
                    // patrolling.
                    for (int slot : {int(M::kPair2a), int(M::kPair2b)})
                        EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeAttack, s->h[M::kUser]));
                }
            });
        EXPECT_TRUE(before && after) << WalkLog(r);
        // The meeting must come before 61 s, so its release (meeting + 60, e.g. 40 + 60 = 100 s)
        // falls before the 121 s patrol release. Later than 20 s shows that the walk itself
        // reached the meeting.
        EXPECT_GT(meeting, 20.0f);
        EXPECT_LT(meeting, 121.0f - 60.0f);
    }
}

TEST_F(Misn07Script, RendezvousSwapsTheWaitingTanksForNewTeamOneTanks) {
    uint32_t old2 = 0, old3 = 0;
    DVector at2{}, at3{};
    bool checked = false;
    const WalkResult r = PlayWalk(
        "misn07.qmn", "step 200\nuntil voice misn0700.wav max 15\nmove user cam3\nuntil voice misn0701.wav max 25\nwait 0\n",
        [&](int line) {
            M* s = Script();
            // Command 1 records each waiting tank's handle and place before the swap; neither tank
            // is on team 1 yet.
            if (line == 1) {
                old2 = GetHandle("avtank2");
                old3 = GetHandle("avtank3");
                at2 = GameObject::FromHandle(old2)->entity->local.posit;
                at3 = GameObject::FromHandle(old3)->entity->local.posit;
                EXPECT_NE(GetTeamNum(old2), 1);
            }
            if (line != 5) return;
            checked = true;
            EXPECT_TRUE(s->b[M::kRendezvous]);
            // The old tanks are removed, not switched to another team: their handles no longer
            // resolve, and each new ally differs from both.
            EXPECT_EQ(GameObject::FromHandle(old2), nullptr);
            EXPECT_EQ(GameObject::FromHandle(old3), nullptr);
            const uint32_t allies[2] = {s->h[M::kAlly1], s->h[M::kAlly2]};
            const DVector places[2] = {at2, at3};
            for (int k = 0; k < 2; ++k) {
                EXPECT_NE(allies[k], old2);
                EXPECT_NE(allies[k], old3);
                EXPECT_EQ(ClassOf(allies[k]), "avtank");
                EXPECT_EQ(GetTeamNum(allies[k]), 1);
                // Built at the old tank and moved ahead of it by the placement distance of its class.
                EXPECT_LT(GroundDistance(allies[k], places[k].x, places[k].z), 60.0);
            }
            // The rendezvous also builds a camera beacon named CCA Outpost on the first cam1_spawn
            // point. The non-zero check keeps a zero sprite index from passing the lookup
            // comparison.
            const uint32_t beacon = s->h[M::kOutpostBeacon];
            EXPECT_EQ(ClassOf(beacon), "apcamr");
            EXPECT_NE(GameObject::FromHandle(beacon)->spriteIndex, 0);
            EXPECT_EQ(GameObject::FromHandle(beacon)->spriteIndex, Seam_Render().spriteFind("CCA Outpost"));
            const DVector spawn = PathPoint("cam1_spawn");
            EXPECT_LT(GroundDistance(beacon, spawn.x, spawn.z), 1.0);
        });
    EXPECT_TRUE(checked) << WalkLog(r);
    // LogTime gives the walk time of a log entry. Both objective changes are logged in the same
    // frame as the rendezvous voice.
    const double met = LogTime(r, "voice misn0701.wav");
    EXPECT_GT(met, 0.0);
    EXPECT_EQ(LogTime(r, "objective misn0700.otf green"), met);
    EXPECT_EQ(LogTime(r, "objective misn0701.otf white"), met);
}

// The radar is marked from the turret spot, by an allied craft there, or from the camera geyser
// once the compound is hit; 20 s later the huts send pilots to the parked craft and soviet
// turrets take the empty ones' places, or, when the hit alerted the base, soldiers for the user.
TEST_F(Misn07Script, RadarMarkedEachWayAloneAndTheHutsAnswer) {
    // Each way of marking the radar gets its own walk. All ways share the start and the rendezvous
    // and differ only in the commands after it.
    struct Way {
        const char* name;
        const char* walk;   // after the rendezvous
        const char* voice;  // "" for none
        bool geyser;        // marked from the camera geyser
        bool soviet;        // the user drives an svtank
    };
    const Way ways[] = {
        {"turret spot", "move user path:turret1_spot\n", "misn0710.wav", false, false},
        {"allied tank", "move avtank1 path:turret1_spot\n", "misn0709.wav", false, false},
        {"camera geyser", "move user camera_geyser\nwait 0.4\nwait 0\n", "", true, false},
        {"camera geyser in an svtank", "move user camera_geyser\nwait 0.4\nwait 0\n", "", true, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The text is the five shared commands, then the way's own, then wait 6, wait 0, wait 21,
        // wait 0. That gives one check after the marking and one after the 20 s hut delay.
        const std::string text = std::string("step 200\nuntil voice misn0700.wav max 15\nmove user cam3\n") +
                                 "until voice misn0701.wav max 25\nwait 0\n" + way.walk + "wait 6\nwait 0\nwait 21\nwait 0\n";
        // The count is the number of the way's last command: 5 plus one per newline in its text.
        // For a geyser way (3 commands) it is 8, so the hit comes at 8, the marking check at 10
        // and the hut check at 12. For the turret spot (1 command) these are 6, 8 and 10.
        const int lines = 5 + static_cast<int>(std::count(way.walk, way.walk + std::strlen(way.walk), '\n'));
        bool marked = false, answered = false;
        const WalkResult r = PlayWalk("misn07.qmn", text, [&](int line) {
            M* s = Script();
            // For the svtank way, at command 5 a team-1 svtank is built at the user and becomes
            // the user before the move to the geyser.
            if (line == 5 && way.soviet) {
                const uint32_t tank = BuildObjectAtObject("svtank", 1, s->h[M::kUser]);
                ASSERT_NE(tank, 0u);
                GameObject::FromHandle(tank)->MakeUser();
            }
            // The geyser ways: a hit that leaves a hut standing below 0.95 of its health.
            if (way.geyser && line == lines) {
                GameObject* hut = GameObject::FromHandle(s->h[M::kHut1]);
                ASSERT_NE(hut, nullptr);
                // Taking a tenth of a full hut's maximum health leaves it at 0.9. The
                // positive-health check shows the hut survived.
                Damage(s->h[M::kHut1], 0.1f * hut->maxHealth);
                EXPECT_GT(GetHealth(s->h[M::kHut1]), 0.0f);
            }
            if (line == lines + 2) {
                marked = true;
                EXPECT_TRUE(s->b[M::kRadarObjective]);
                EXPECT_EQ(s->b[M::kGeyserMarked], way.geyser);
                // Only the geyser hit alerts the base, and only when the user is not in an svtank.
                EXPECT_EQ(s->b[M::kAlerted], way.geyser && !way.soviet);
                // The huts answer 20 s after the marking, so nothing has come out of them yet.
                EXPECT_EQ(s->b[M::kHutSpawned], false);
            }
            // The last check point follows the wait 21, past the hut delay.
            if (line != lines + 4) return;
            answered = true;
            ASSERT_TRUE(s->b[M::kHutSpawned]);
            const bool alerted = way.geyser && !way.soviet;
            const uint32_t user = s->h[M::kUser];
            // When unalerted, all five hut slots hold pilots.
            if (!alerted) {
                for (int k = 0; k < 5; ++k) EXPECT_EQ(ClassOf(s->h[M::kHutFirst + k]), "sspilo") << k;
                // The first three pilots go to the matching parked craft. A pilot whose handle no
                // longer resolves is skipped.
                for (int k = 0; k < 3; ++k)
                    if (GameObject::FromHandle(s->h[M::kHutFirst + k])) {
                        EXPECT_TRUE(HasOrder(s->h[M::kHutFirst + k], kCmdCodeGo, s->h[M::kParked1 + k])) << k;
                    }
                // Two team-2 svturr turrets with defend orders take the empty turrets' places, and
                // the old turret slots are cleared to 0.
                for (int k = 0; k < 2; ++k) {
                    const uint32_t turret = s->h[M::kMannedTurret1 + k];
                    EXPECT_EQ(ClassOf(turret), "svturr");
                    EXPECT_EQ(GetTeamNum(turret), 2);
                    EXPECT_TRUE(HasOrder(turret, kCmdCodeDefend, 0));
                    EXPECT_EQ(s->h[M::kPturret1 + k], 0u);
                }
            } else {
                // When alerted, slots 0, 1 and 3 hold pilots, while 2 and 4 hold soldiers sent at
                // the user. No turret is replaced and pturret1 still stands.
                for (int k : {0, 1, 3}) EXPECT_EQ(ClassOf(s->h[M::kHutFirst + k]), "sspilo") << k;
                for (int slot : {int(M::kHutFirst) + 2, int(M::kHutFirst) + 4}) {
                    EXPECT_EQ(ClassOf(s->h[slot]), "sssold");
                    EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeAttack, user));
                }
                EXPECT_EQ(s->h[M::kMannedTurret1], 0u);
                EXPECT_NE(GameObject::FromHandle(s->h[M::kPturret1]), nullptr);
            }
        });
        EXPECT_TRUE(marked && answered) << WalkLog(r);
        // A named voice must play; the geyser ways name none.
        if (way.voice[0]) { EXPECT_GT(LogTime(r, std::string("voice ") + way.voice), 0.0) << WalkLog(r); }
        // Neither turret-spot voice may play in a way that did not name it, so the geyser ways
        // play neither.
        for (const char* other : {"misn0709.wav", "misn0710.wav"})
            if (std::string(other) != way.voice) { EXPECT_LT(LogTime(r, std::string("voice ") + other), 0.0) << other; }
        EXPECT_GT(LogTime(r, "mark radar_array on"), 0.0);
    }
}

// A turret the user has taken over is neither replaced nor ordered; the other one is.
TEST_F(Misn07Script, TurretTheUserDrivesIsLeftToTheUser) {
    bool checked = false;
    // At command 3 the user takes over pturret1. The move then takes the user, in that turret, to
    // the spot, and the wait 21 runs past the hut delay to the check at command 7.
    const WalkResult r = PlayWalk("misn07.qmn", "step 200\nwait 0.4\nwait 0\nmove user path:turret1_spot\n"
                                  "until voice misn0710.wav max 30\nwait 21\nwait 0\n",
                                  [&](int line) {
                                      M* s = Script();
                                      if (line == 3) GameObject::FromHandle(s->h[M::kPturret1])->MakeUser();
                                      if (line != 7) return;
                                      checked = true;
                                      ASSERT_TRUE(s->b[M::kHutSpawned]);
                                      // The turret slot still holds the user's own handle. Slot 1
                                      // gets no manned replacement while slot 2 does.
                                      EXPECT_EQ(s->h[M::kPturret1], s->h[M::kUser]);
                                      EXPECT_NE(GameObject::FromHandle(s->h[M::kPturret1]), nullptr);
                                      EXPECT_EQ(s->h[M::kMannedTurret1], 0u);
                                      EXPECT_EQ(ClassOf(s->h[M::kMannedTurret2]), "svturr");
                                  });
    EXPECT_TRUE(checked) << WalkLog(r);
}

// After the rendezvous a pair-1 craft alone near the user runs to the enemy recycler marked
// "Runner"; reaching it alarms the base. A dead pair comes back as fighters before the alarm and
// as tanks after it.
TEST_F(Misn07Script, RunnerRaisesTheAlarmAndDeadPairsComeBack) {
    // Counts the four check points reached; fewer means the walk ended early.
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn07.qmn",
        "step 200\nuntil voice misn0700.wav max 15\nmove user cam3\nuntil voice misn0701.wav max 25\n"
        "kill svpatrol3_1\nkill svpatrol3_2\nwait 0.4\nwait 0\n"   // 5..8
        "kill svpatrol1_1\nwait 0.4\nwait 0.4\nwait 0\n"           // 9..12
        "wait 0.4\nwait 0\n"                                        // 13..14
        "kill all:svfigh\nwait 0.4\nwait 0\n",                      // 15..17
        [&](int line) {
            M* s = Script();
            // Pair 3 died before the alarm, so it comes back as fighters patrolling path 1.
            if (line == 8) {
                ++checks;
                EXPECT_EQ(ClassOf(s->h[M::kPair3a]), "svfigh");
                EXPECT_EQ(ClassOf(s->h[M::kPair3b]), "svfigh");
                EXPECT_TRUE(HasOrder(s->h[M::kPair3a], kCmdCodeGo, 0, "patrol_path1"));
            }
            // Pair 1's partner was killed at command 9. The survivor is put 30 m beside the user,
            // alone near him.
            if (line == 11) PlaceBeside(s->h[M::kPair1b], s->h[M::kUser], 30.0, 0.0);
            if (line == 12) {
                ++checks;
                const uint32_t runner = s->h[M::kPair1b];
                EXPECT_TRUE(s->b[M::kRunner1Out]);
                EXPECT_TRUE(HasOrder(runner, kCmdCodeGo, s->h[M::kEnemyRecycler]));
                EXPECT_EQ(GameObject::FromHandle(runner)->spriteIndex, Seam_Render().spriteFind("Runner"));
                EXPECT_FALSE(s->b[M::kAlarm]);
                // Next it is put 60 m from the enemy recycler, so it arrives there before the
                // check at command 14.
                PlaceBeside(runner, s->h[M::kEnemyRecycler], 60.0, 0.0);
            }
            if (line == 14) {
                ++checks;
                EXPECT_TRUE(s->b[M::kAlarm]);
            }
            // After the alarm and command 15's kill of every svfigh, pairs 1 and 3 come back as
            // svtanks, with pair 1 on path 1.
            if (line == 17) {
                ++checks;
                EXPECT_EQ(ClassOf(s->h[M::kPair1a]), "svtank");
                EXPECT_EQ(ClassOf(s->h[M::kPair1b]), "svtank");
                EXPECT_EQ(ClassOf(s->h[M::kPair3a]), "svtank");
                EXPECT_TRUE(HasOrder(s->h[M::kPair1a], kCmdCodeGo, 0, "patrol_path1"));
            }
        });
    EXPECT_EQ(checks, 4) << WalkLog(r);
    // The runner's mark, under the svpatrol1_2 label, goes on and later off, and voice misn0707
    // plays.
    EXPECT_GT(LogTime(r, "mark svpatrol1_2 on"), 0.0) << WalkLog(r);
    EXPECT_GT(LogTime(r, "mark svpatrol1_2 off"), LogTime(r, "mark svpatrol1_2 on"));
    EXPECT_GT(LogTime(r, "voice misn0707.wav"), 0.0);
}

// The radar falls: 7.5 s later the recycler and factory, the beacons, both teams' resources,
// the plan and the tower. An enemy recycler destroyed before then wins only once they are
// there, 15 s later.
TEST_F(Misn07Script, ReinforcementsComeBeforeTheWin) {
    // Scrap is read at command 3, before the radar falls, so the +30 and +60 grants can be
    // checked.
    int32_t scrap1 = 0, scrap2 = 0;
    bool checked = false;
    const WalkResult r = PlayWalk("misn07.qmn",
                                  "step 200\nwait 0.4\nkill radar_array\nkill svrecycler\nwait 6\nwait 0\n"
                                  "until objective misn0703.otf max 4\nwait 0\nuntil ended max 20\n",
                                  [&](int line) {
                                      M* s = Script();
                                      if (line == 3) {
                                          scrap1 = GetScrap(1);
                                          scrap2 = GetScrap(2);
                                      }
                                      // Command 6 comes about 6 s after the fall, before the 7.5 s
                                      // arrival. The radar counts as destroyed, but no
                                      // reinforcements have come, and the recycler killed at
                                      // command 4 has not ended the game.
                                      if (line == 6) {
                                          EXPECT_TRUE(s->b[M::kRadarDestroyed]);
                                          EXPECT_FALSE(s->b[M::kReinforced]);
                                          EXPECT_FALSE(s->b[M::kRecyclerDestroyed]);
                                          EXPECT_FALSE(s->b[M::kEnded]);
                                      }
                                      // Command 8 follows the wait for objective misn0703, after
                                      // the arrival.
                                      if (line != 8) return;
                                      checked = true;
                                      EXPECT_EQ(ClassOf(s->h[M::kRecycler]), "avrec7");
                                      EXPECT_EQ(ClassOf(s->h[M::kFactory]), "avmu7");
                                      // Scrap rises by 30 for team 1 and 60 for team 2, capped at
                                      // each team's maximum. Pilots are set to 20 and 40 rather
                                      // than added, under the same cap. For example, 10 scrap with
                                      // a cap of 30 gives 30, not 40.
                                      EXPECT_EQ(GetScrap(1), std::min(scrap1 + 30, GetMaxScrap(1)));
                                      EXPECT_EQ(GetPilot(1), std::min(20, GetMaxPilot(1)));
                                      EXPECT_EQ(GetScrap(2), std::min(scrap2 + 60, GetMaxScrap(2)));
                                      EXPECT_EQ(GetPilot(2), std::min(40, GetMaxPilot(2)));
                                      EXPECT_EQ(ClassOf(s->h[M::kEnemyTower]), "sbtowe");
                                      EXPECT_EQ(GameObject::FromHandle(s->h[M::kUtahBeacon])->spriteIndex,
                                                Seam_Render().spriteFind("Utah Rendezvous"));
                                      EXPECT_EQ(GameObject::FromHandle(s->h[M::kBaseBeacon])->spriteIndex,
                                                Seam_Render().spriteFind("CCA BASE"));
                                  },
                                  false, 20.0);
    EXPECT_TRUE(checked) << WalkLog(r);
    const double fell = LogTime(r, "voice misn0714.wav");
    const double arrived = LogTime(r, "plan misn07.aip");
    // The plan load marks the arrival 7.5 s after the radar-fall voice, and voice misn0713 plays
    // with it.
    EXPECT_NEAR(arrived - fell, 7.5, 0.3);
    EXPECT_NEAR(LogTime(r, "voice misn0713.wav"), arrived, 0.3);
    ASSERT_FALSE(r.log.empty());
    // rfind at position 0 tests that the last log entry starts with the win; the win time is then
    // read after the file name.
    EXPECT_EQ(r.log.back().rfind("won misn07w1.des", 0), 0u) << WalkLog(r);
    double wonAt = 0.0;
    std::sscanf(r.log.back().c_str(), "won misn07w1.des %lf", &wonAt);
    // The win comes 15 s after the arrival voice, even though the enemy recycler was already dead.
    EXPECT_NEAR(wonAt, LogTime(r, "voice misn0713.wav") + 15.0, 0.3);
}

TEST_F(Misn07Script, ReinforcementRecyclerLostNeverDeployedFailsTheObjective) {
    // The radar falls, and the new avrec7 is killed once objective misn0703 shows; the mission
    // must then end lost.
    const WalkResult r = PlayWalk("misn07.qmn",
                                  "step 200\nkill radar_array\nuntil objective misn0703.otf max 12\nkill new:avrec7\n"
                                  "until ended max 20\n",
                                  {}, false, 20.0);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back().rfind("lost misn07f1.des", 0), 0u) << WalkLog(r);
    // The loss voice and the objective turning red are logged in the same frame.
    const double lost = LogTime(r, "voice misn0712.wav");
    EXPECT_GT(lost, 0.0);
    EXPECT_EQ(LogTime(r, "objective misn0703.otf red"), lost);
}

// The volcano scene: the fighter met near the peak; after its last voice its pilot steps out
// and the craft stands empty where it was.
TEST_F(Misn07Script, VolcanoFighterStandsEmptyAfterItsLastVoice) {
    bool checked = false;
    // The walk follows the volcano scene's voices to misn0715, its last, then waits two more
    // commands before the check.
    const WalkResult r = PlayWalk(
        "misn07.qmn",
        "step 200\nuntil voice misn0700.wav max 15\nmove user cam3\nuntil voice misn0701.wav max 25\n"
        "move user path:cam1_spawn\nuntil voice misn0716.wav max 20\nuntil voice misn0702.wav max 10\n"
        "move user path:jump_cam_spawn\nuntil voice misn0718.wav max 25\nuntil voice misn0715.wav max 15\nwait 0.4\nwait 0\n",
        [&](int line) {
            M* s = Script();
            if (line != 12) return;
            checked = true;
            EXPECT_TRUE(s->b[M::kVolcanoLast]);
            // The fighter is empty now and took a fresh slot: find it beside the geyser.
            int empty = 0, manned = 0;
            // Live avfigh within 150 m of the ground point near the geyser are counted as empty or
            // manned. Exactly one empty and none manned means the pilot has left and no manned
            // fighter stands there.
            for (uint32_t h : LiveOf("avfigh")) {
                if (GroundDistance(h, 1720.0, 3420.0) > 150.0) continue;
                // HasPilot needs a Craft, so every avfigh counted must be one.
                auto* craft = dynamic_cast<Craft*>(GameObject::FromHandle(h));
                ASSERT_NE(craft, nullptr);
                (craft->HasPilot() ? manned : empty) += 1;
            }
            EXPECT_EQ(empty, 1);
            EXPECT_EQ(manned, 0);
        });
    EXPECT_TRUE(checked) << WalkLog(r);
}

// A game saved before the radar is marked finds the turret spot's path again after the load.
TEST_F(Misn07Script, SavedGameKeepsTheTurretSpotPath) {
    bool checked = false;
    const WalkResult r = PlayWalk("misn07.qmn",
                                  "step 200\nwait 1\nsavepoint\nwait 0.2\nwait 0\nmove user path:turret1_spot\n"
                                  "until voice misn0710.wav max 30\n",
                                  [&](int line) {
                                      // The check at command 5 comes after the savepoint at
                                      // command 3 and before the move to the turret spot.
                                      if (line != 5) return;
                                      checked = true;
                                      M* s = Script();
                                      ASSERT_NE(s, nullptr);
                                      ASSERT_NE(s->p[0], nullptr);
                                      // The slot must equal the path found now, not merely be set,
                                      // so the restored pointer names the loaded map's path.
                                      EXPECT_EQ(s->p[0], AiPath_Find("turret1_spot"));
                                  },
                                  true);
    EXPECT_TRUE(checked) << WalkLog(r);
    // Reaching the spot after the check still plays the turret-spot voice.
    EXPECT_GT(LogTime(r, "voice misn0710.wav"), 0.0) << WalkLog(r);
}

}  // namespace
