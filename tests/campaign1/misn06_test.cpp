// The investigation on "misn06" played headless: the opening, each of the six losses after its
// reminders and once its last voice has ended, the building camera's climb, the count-down's
// hiding, the wingmen turning on the user, the pick-up and the mission file's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/seams/audio.h"
#include "core/sysprobe.h"
#include "fun3d/aicmdinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "missions/campaign1/misn06mission.h"
#include "missions/scripthelpers.h"

#include "campaign_walk.h"

namespace {

using M = Misn06Mission;

// Plays the "misn06" map headless. Walk prefixes build on one another (opening, reached,
// inspected, three buildings, countdown), so each test starts from the stage it needs. Callbacks
// read the Misn06Mission tables in each frame, while other checks parse log lines that begin with
// a frame number and a time. TimesOf collects every time at which a log event occurred, and
// ClassOf names an object's class from its handle. Some tests play the walkthrough files through
// Walk_Run with saving on, and read the end line for the debriefing, time and frame count.
class Misn06Test : public AppFixture {};

// The opening runs 200 steps and waits 2 s, then Space cancels the scene and the walk waits for
// the camera to turn off.
const std::string kOpening = "step 200\nwait 2\nkey Space\nuntil camera off max 2\n";
// Sends the user to the first building and waits for voice misn0603.
const std::string kReached = kOpening + "move user obheph0_m4qbuilding\nuntil voice misn0603.wav max 2\n";
// Waits for that building's camera scene to end, opens the building's info panel, and waits for
// voice misn0605.
const std::string kInspected = kReached + "until camera off max 30\ninfo obheph0_m4qbuilding\nuntil voice misn0605.wav max 7\n";
// The user moves to obstp33, and the three buildings' info panels are opened 0.4 s apart until
// voice misn0607 plays.
const std::string kThree = kInspected +
                           "move user obstp33_m4qbuilding\nuntil voice misn0608.wav max 2\n"
                           "info obstp25_m4qbuilding\nwait 0.4\ninfo obstp10_m4qbuilding\nwait 0.4\n"
                           "info obstp33_m4qbuilding\nuntil voice misn0607.wav max 3\n";
// Kills both wingmen, waits for misn0613 and skips 48 s. It then waits for misn0628 and for the
// objective misn0605.otf to be posted.
const std::string kCountdown = kThree +
                               "kill svfigh568_wingman\nkill svfigh566_wingman\nuntil voice misn0613.wav max 3\n"
                               "skip 48\nuntil voice misn0628.wav max 4\nuntil objective misn0605.otf max 30\n";

// Takes the log lines whose last characters equal `what`, and reads a frame and a time from the
// front of each. For example, "300 10.0 timer hide" gives 10.0 for "timer hide". Lines that match
// but do not parse are skipped.
std::vector<float> TimesOf(const WalkResult& r, const std::string& what) {
    std::vector<float> times;
    for (const std::string& line : r.log) {
        // The comparison is a suffix match, so "build svfigh 2" matches any line that ends with
        // that text.
        if (line.size() < what.size() || line.compare(line.size() - what.size(), what.size(), what) != 0) continue;
        unsigned frame = 0;
        float t = 0.0f;
        if (std::sscanf(line.c_str(), "%u %f", &frame, &t) == 2) times.push_back(t);
    }
    return times;
}

TEST_F(Misn06Test, Misn06OpeningEndsOnTheCancelKeyOrAt28sAndRemovesItsUnits) {
    struct Case {
        const char* name;
        std::string walk;
        float low, high;
    };
    // Cancelled: the camera must turn off between 1.9 and 2.5 s, since Space is pressed at 2 s.
    // Played: it must turn off between 28.0 and 28.5 s.
    const Case cases[] = {{"cancelled", kOpening, 1.9f, 2.5f},
                          {"played", "step 200\nwait 27.5\nuntil camera off max 2\n", 28.0f, 28.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool platoonGone = false;
        const WalkResult r = CampaignWalk("misn06.qmn", c.walk, false, [&] {
            const M* m = CampaignScript<M>();
            if (!m || !m->b[M::kOpeningDone]) return;
            // The flag is rewritten in every frame after the opening ends, so it holds the state
            // of the walk's last frame.
            platoonGone = GetHandle("avtank13_wingman") == 0 && GetHandle("svu1") == 0;
        });
        const std::string log = CampaignLog(r);
        const float off = CampaignEventTime(r, "camera off");
        EXPECT_GE(off, c.low) << log;
        EXPECT_LE(off, c.high) << log;
        EXPECT_TRUE(platoonGone) << log;
    }
}

TEST_F(Misn06Test, Misn06OpeningLasts30sInJapanese) {
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    bool set = false;
    // The extra hook runs its body once to switch the language to Japanese before the opening is
    // timed.
    const WalkResult r = CampaignWalk("misn06.qmn", "step 200\nwait 29.5\nuntil camera off max 2\n", false, {}, [&](int) {
        if (set) return;
        set = true;
        setenv("LC_ALL", "ja_JP", 1);
        Lang_Detect();
    });
    // The caller's LC_ALL is restored, or removed if it was unset, and the language is detected
    // again so later tests do not run in Japanese.
    if (before) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
    Lang_Detect();
    const float off = CampaignEventTime(r, "camera off");
    // The Japanese opening must end between 30.0 and 30.5 s.
    EXPECT_GE(off, 30.0f) << CampaignLog(r);
    EXPECT_LE(off, 30.5f) << CampaignLog(r);
}

TEST_F(Misn06Test, Misn06LossesEachComesAfterItsRemindersOnceItsLastVoiceHasEnded) {
    struct Case {
        const char* debriefing;
        std::string walk;
        const char* reminder;  // the repeated reminder, or null
        int count;
        float spacing;
        const char* last;  // the last voice before the loss
    };
    // Example from the first case: misn0690 must be heard twice, 20 s apart within 0.5 s, and
    // misn0694 must follow it. The misn06l4 loss is reached in two ways, by going to the recycler
    // or by letting the time run out.
    const Case cases[] = {
        {"misn06l1.des", kOpening + "move user path:cam1spawn\nuntil voice misn0602.wav max 1\nskip 58\n"
                                    "until voice misn0690.wav max 5\nskip 18\nwait 3\nskip 18\nuntil ended max 15\nwait 0.4\n",
         "voice misn0690.wav", 2, 20.0f, "voice misn0694.wav"},
        {"misn06l2.des", kReached + "skip 15\nuntil voice misn0691.wav max 10\nwait 12\nuntil ended max 15\nwait 0.4\n",
         "voice misn0691.wav", 2, 10.0f, "voice misn0694.wav"},
        {"misn06l3.des", kInspected + "skip 78\nuntil voice misn0695.wav max 3\nskip 38\nwait 3\nskip 38\nwait 3\nskip 38\n"
                                      "until ended max 15\nwait 0.4\n",
         "voice misn0695.wav", 3, 40.0f, "voice misn0694.wav"},
        {"misn06l4.des", kCountdown + "move user svrecy-1_recycler\nuntil voice misn0638.wav max 2\nskip 118\n"
                                      "until ended max 20\nwait 0.4\n",
         nullptr, 0, 0.0f, "voice misn0651.wav"},
        {"misn06l4.des", kCountdown + "skip 1400\nuntil ended max 120\nwait 0.4\n", nullptr, 0, 0.0f, "voice misn0651.wav"},
        {"misn06l5.des", kOpening + "kill avrecy-1_recycler\nuntil ended max 20\nwait 0.4\n", nullptr, 0, 0.0f,
         "voice misn0651.wav"},
        {"misn06l6.des", kInspected + "move user obstp33_m4qbuilding\nuntil voice misn0608.wav max 2\nskip 18\n"
                                      "until voice misn0654.wav max 5\nskip 13\nwait 3\nskip 13\nwait 3\nskip 13\n"
                                      "until ended max 20\nwait 0.4\n",
         "voice misn0654.wav", 4, 15.0f, "voice misn0694.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debriefing);
        float lastDone = -1.0f;
        const WalkResult r = CampaignWalk("misn06.qmn", c.walk, false, [&] {
            const M* m = CampaignScript<M>();
            // Latches the first frame after the loss flag in which the voice whose handle is
            // stored in kLostVoice has finished.
            if (m && m->b[M::kLost] && lastDone < 0.0f &&
                Seam_Audio().audioMessageIsDone(static_cast<int32_t>(m->h[M::kLostVoice])))
                lastDone = Clock_GetTime();
        });
        const std::string log = CampaignLog(r);
        const CampaignEnd end = CampaignResult(r);
        EXPECT_EQ(end.kind, "lost") << log;
        EXPECT_EQ(end.name, c.debriefing) << log;
        if (c.reminder) {
            const std::vector<float> times = TimesOf(r, c.reminder);
            ASSERT_EQ(static_cast<int>(times.size()), c.count) << log;
            // Each gap between consecutive reminders must equal the case's spacing within 0.5 s.
            for (size_t k = 1; k < times.size(); ++k) EXPECT_NEAR(times[k] - times[k - 1], c.spacing, 0.5f) << log;
            EXPECT_GT(CampaignEventTime(r, c.last), times.back()) << log;
        }
        const float last = CampaignLastEventTime(r, c.last);
        ASSERT_GE(last, 0.0f) << log;
        // The loss waits for the last voice: no sooner, and no later than the frame it ends.
        ASSERT_GE(lastDone, 0.0f) << log;
        EXPECT_GT(lastDone, last) << log;
        EXPECT_GE(end.time, lastDone) << log;
        // The end must come from the frame that voice ended up to 0.5 s later, so the mission
        // neither ends before the voice finishes nor waits long after it.
        EXPECT_LT(end.time, lastDone + 0.5f) << log;
    }
}

TEST_F(Misn06Test, Misn06BuildingCameraClimbs15AFrameFrom800) {
    std::vector<int32_t> heights;
    const WalkResult r = CampaignWalk("misn06.qmn", kReached + "wait 1\n", false, [&] {
        const M* m = CampaignScript<M>();
        // The height is recorded in every frame the building camera flag is set.
        if (m && m->b[M::kBuildingCam]) heights.push_back(m->i[M::kCameraHeight]);
    });
    ASSERT_GT(heights.size(), 3u) << CampaignLog(r);
    // The first frame of the scene flew at 800 and left 815 behind it.
    EXPECT_EQ(heights.front(), 815);
    // Each frame climbs exactly 15 (815, 830, 845, and so on), and more than three frames are
    // required.
    for (size_t k = 1; k < heights.size(); ++k) EXPECT_EQ(heights[k] - heights[k - 1], 15);
}

TEST_F(Misn06Test, Misn06WingmenTurnOnTheUserOnceTheThreeBuildingsAreInspected) {
    uint32_t target = 0, user = 0;
    const WalkResult r = CampaignWalk("misn06.qmn", kThree + "wait 0.4\n", false, [&] {
        const M* m = CampaignScript<M>();
        // The target and the user handle are copied in the first frame kWingTarget is set and the
        // target is non-zero.
        if (m && m->b[M::kWingTarget] && !target) {
            target = m->h[M::kWingTargetH];
            user = m->h[M::kUser];
        }
    });
    ASSERT_NE(target, 0u) << CampaignLog(r);
    EXPECT_EQ(target, user);
}

TEST_F(Misn06Test, Misn06WingmanSceneRunsWhileItsVoicePlaysOnceAWingmanNearsTheStarport) {
    const WalkResult r = CampaignWalk("misn06.qmn", kThree + "move svfigh568_wingman path:cam1spawn\n"
                                                             "until voice misn0611.wav max 40\nuntil camera off max 20\n");
    const std::string log = CampaignLog(r);
    const float voice = CampaignEventTime(r, "voice misn0611.wav");
    // The wingman's voice must come after the last misn0607, the camera must turn on within 0.01 s
    // of that voice, and it must turn off later.
    ASSERT_GT(voice, CampaignLastEventTime(r, "voice misn0607.wav")) << log;
    EXPECT_NEAR(CampaignLastEventTime(r, "camera on"), voice, 0.01f) << log;
    EXPECT_GT(CampaignLastEventTime(r, "camera off"), voice) << log;
}

TEST_F(Misn06Test, Misn06WavesComeFromTheEnemyRecyclerAt60180And300sAfterTheWingmenFall) {
    uint32_t recycler = 0;
    std::vector<uint32_t> targets;
    // Walk: kill both wingmen, wait for misn0613, then skip and wait past 60, 180 and 300 s.
    const WalkResult r = CampaignWalk("misn06.qmn", kThree +
                                                        "kill svfigh568_wingman\nkill svfigh566_wingman\n"
                                                        "until voice misn0613.wav max 3\nskip 58\nwait 0.4\nwait 3\nskip 118\nwait 0.4\n"
                                                        "wait 3\nskip 117\nwait 0.4\nwait 3\n",
                                      false, [&] {
                                          const M* m = CampaignScript<M>();
                                          // Targets are read once, in the first frame of the third
                                          // wave. Dead slots are skipped, so all nine craft must
                                          // be alive then to reach nine targets.
                                          if (!m || !m->b[M::kWave1 + 2] || !targets.empty()) return;
                                          recycler = m->h[M::kRecycler];
                                          for (int k = 0; k < 9; ++k) {
                                              const GameObject* o = GameObject::FromHandle(m->h[M::kWave1First + k]);
                                              if (!o) continue;
                                              // A pending order is preferred, and the current
                                              // order is used only when no order is pending (what
                                              // is 0).
                                              const AiCmdInfo& c = o->nextCmd.what ? o->nextCmd : o->curCmd;
                                              targets.push_back(c.who);
                                          }
                                      });
    const std::string log = CampaignLog(r);
    const float down = CampaignEventTime(r, "voice misn0612.wav");
    ASSERT_GE(down, 0.0f) << log;
    std::vector<float> waves;
    // Build times for both classes are taken relative to voice misn0612.
    for (const char* cls : {"build svfigh 2", "build svtank 2"})
        for (float t : TimesOf(r, cls)) waves.push_back(t - down);
    std::sort(waves.begin(), waves.end());
    ASSERT_EQ(waves.size(), 9u) << log;
    for (int w = 0; w < 3; ++w)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(waves[3 * w + k], 60.0f + 120.0f * w, 0.5f) << log;
    ASSERT_EQ(targets.size(), 9u) << log;
    // Every order in the waves must target the enemy recycler's handle.
    for (uint32_t t : targets) EXPECT_EQ(t, recycler);
}

TEST_F(Misn06Test, Misn06CountdownHiddenByTheSimulationAndAgainAtTheLaunchPad) {
    // The simulation comes 390 s after the briefing; the pad is then inspected.
    const WalkResult r = CampaignWalk("misn06.qmn", kCountdown +
                                                        "skip 380\nuntil camera on max 30\nwait 2\nkey Space\n"
                                                        "until camera off max 5\nmove user sblpad0_m4qbuilding\n"
                                                        "info sblpad0_m4qbuilding\nuntil voice misn0630.wav max 4\n");
    const std::string log = CampaignLog(r);
    // The log must hold a "timer start 540" event, and voice misn0631 must come after it.
    const float start = CampaignEventTime(r, "timer start 540");
    const float sim = CampaignEventTime(r, "voice misn0631.wav");
    ASSERT_GE(start, 0.0f) << log;
    ASSERT_GT(sim, start) << log;
    const std::vector<float> hides = TimesOf(r, "timer hide");
    ASSERT_GE(hides.size(), 3u) << log;  // the simulation's start, its end, the pad
    // The first hide must fall on the simulation voice, and the last must come no earlier than the
    // "camera off" time less 0.01 s.
    EXPECT_NEAR(hides.front(), sim, 0.01f) << log;
    EXPECT_GT(hides.back(), CampaignEventTime(r, "camera off") - 0.01f) << log;
    // The pad came after the simulation: its fighter is not announced.
    EXPECT_FALSE(CampaignHeard(r, "voice misn0647.wav")) << log;
}

std::string ClassOf(uint32_t handle) {
    const GameObject* o = GameObject::FromHandle(handle);
    // The defName is read up to at most 8 characters with strnlen. A missing object or class gives
    // an empty string.
    return o && o->objClass ? std::string(o->objClass->defName, strnlen(o->objClass->defName, 8)) : std::string();
}

TEST_F(Misn06Test, Misn06PatrolsBuiltByTheirChoicesWhenTheTurretDiesAndReinforcedOnlyNearAnEnemy) {
    // The user waits beside patrol 2's spawn points, far from patrols 1 and 3.
    struct Seen {
        // The values from the first frame with patrols are recorded per patrol, with -1 meaning
        // the patrol has not been recorded yet.
        int choice[3] = {-1, -1, -1};
        float fromSpawn[3] = {-1, -1, -1};
        std::string cls[3];
        bool reinforced[3] = {};
        std::string reinforcement;
        bool reinforcedBefore30 = false;
    } seen;
    // The user stays at pat2sp1 while the turret is killed. The skips then run the clock past 30
    // s, so at least one 2 s reinforcement check happens.
    const WalkResult r = CampaignWalk("misn06.qmn", kOpening + "move user path:pat2sp1\nwait 0.4\nkill turret\nwait 0.4\n"
                                                               "skip 25\nwait 0.4\nskip 3\nwait 2.5\n",
                                      false, [&] {
                                          M* m = CampaignScript<M>();
                                          if (!m || !m->b[M::kPatrols]) return;
                                          for (int k = 0; k < 3; ++k) {
                                              if (seen.choice[k] >= 0) continue;
                                              seen.choice[k] = m->i[M::kPatrolChoice1 + k];
                                              char spawn[32];
                                              // The choice picks the spawn path, so patrol 2 with
                                              // choice 0 uses "pat2sp1".
                                              std::snprintf(spawn, sizeof spawn, "pat%dsp%d", k + 1, seen.choice[k] + 1);
                                              seen.fromSpawn[k] = GetDistanceToPath(m->h[M::kPatrol1 + k], spawn, 0);
                                              seen.cls[k] = ClassOf(m->h[M::kPatrol1 + k]);
                                          }
                                          // The reinforced flags are copied in every frame, so
                                          // they end as the last frame's values.
                                          for (int k = 0; k < 3; ++k) seen.reinforced[k] = m->b[M::kReinforced1 + k];
                                          // The reinforcement's class is taken for patrol 2 only,
                                          // once, in the first frame its flag is set.
                                          if (m->b[M::kReinforced1 + 1] && seen.reinforcement.empty())
                                              seen.reinforcement = ClassOf(m->h[M::kReinforcement1 + 1]);
                                          if (Clock_GetTime() < 30.0f && (seen.reinforced[0] || seen.reinforced[1] || seen.reinforced[2]))
                                              seen.reinforcedBefore30 = true;
                                      });
    const std::string log = CampaignLog(r);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_GE(seen.choice[k], 0) << log;
        EXPECT_LT(seen.fromSpawn[k], 30.0f) << log;
        // Choice 2 must give an svtank, and every other choice an svfigh.
        EXPECT_EQ(seen.cls[k], seen.choice[k] == 2 ? "svtank" : "svfigh") << log;
    }
    // Checked every 2 s from 30 s: only the patrol beside the user is reinforced, once.
    EXPECT_FALSE(seen.reinforcedBefore30) << log;
    EXPECT_FALSE(seen.reinforced[0]) << log;
    EXPECT_TRUE(seen.reinforced[1]) << log;
    EXPECT_FALSE(seen.reinforced[2]) << log;
    EXPECT_EQ(seen.reinforcement, "svfigh") << log;
}

TEST_F(Misn06Test, Misn06PickUpBuiltAtTheChosenSiteAndBuiltAgainWhenDestroyed) {
    std::vector<uint32_t> dustOffs;
    float fromSite = -1.0f;
    int site = -1;
    const WalkResult r = CampaignWalk(
        "misn06.qmn",
        kCountdown + "move user sblpad0_m4qbuilding\ninfo sblpad0_m4qbuilding\nuntil voice misn0630.wav max 4\n"
                     "wait 0.4\nkill new:apcamr\nwait 0.4\n",
        false, [&] {
            M* m = CampaignScript<M>();
            // Frames with no dust-off, or with a dead one, are skipped.
            if (!m || !m->h[M::kDustOff] || !IsAlive(m->h[M::kDustOff])) return;
            // A handle is recorded only when it differs from the last one recorded, so each
            // dust-off that is built appears once.
            if (!dustOffs.empty() && dustOffs.back() == m->h[M::kDustOff]) return;
            dustOffs.push_back(m->h[M::kDustOff]);
            site = m->i[M::kPickupSite];
            char path[24];
            std::snprintf(path, sizeof path, "bugout%d", site + 1);
            // The largest distance seen from the path "bugout<site+1>" is kept. For example, site
            // 0 uses bugout1.
            fromSite = std::max(fromSite, GetDistanceToPath(m->h[M::kDustOff], path, 0));
        });
    const std::string log = CampaignLog(r);
    // The kill of the new apcamr must cause a second dust-off with a different handle, and the
    // mission must not be won.
    ASSERT_EQ(dustOffs.size(), 2u) << log;
    EXPECT_NE(dustOffs[0], dustOffs[1]);
    EXPECT_GE(site, 0);
    EXPECT_LT(fromSite, 30.0f) << log;
    EXPECT_FALSE(CampaignHeard(r, "won")) << log;
}

TEST_F(Misn06Test, Misn06ObjectivesEachStagePostsItsGroupsInOrder) {
    const WalkResult r = CampaignWalk("misn06.qmn", kCountdown + "move user sblpad0_m4qbuilding\ninfo sblpad0_m4qbuilding\n"
                                                                 "until voice misn0630.wav max 4\nwait 0.2\n");
    // The lines posted in each frame, as one text per frame.
    std::vector<std::string> posts;
    unsigned lastFrame = 0;
    for (const std::string& line : r.log) {
        unsigned frame = 0;
        float t = 0.0f;
        char name[32] = {}, colour[16] = {};
        // Reads lines of the form "frame time objective name colour", with the widths limited to
        // fit the 32- and 16-byte buffers.
        if (std::sscanf(line.c_str(), "%u %f objective %31s %15s", &frame, &t, name, colour) != 4) continue;
        // A new group starts whenever an objective line's frame differs from the previous
        // objective line's frame. Each group collects "name colour;" in log order.
        if (posts.empty() || frame != lastFrame) posts.emplace_back();
        posts.back() += std::string(name) + " " + colour + ";";
        lastFrame = frame;
    }
    const std::string log = CampaignLog(r);
    // A group must equal one frame's whole text, so both the order and the completeness of each
    // stage's posts are checked.
    auto posted = [&](const std::string& group) { return std::find(posts.begin(), posts.end(), group) != posts.end(); };
    EXPECT_TRUE(posted("misn0600.otf white;")) << log;
    EXPECT_TRUE(posted("misn0602.otf white;misn0601.otf green;misn0600.otf white;")) << log;
    EXPECT_TRUE(posted("misn0603.otf white;misn0602.otf green;misn0601.otf green;")) << log;
    EXPECT_TRUE(posted("misn0605.otf white;misn0604.otf green;")) << log;
    EXPECT_TRUE(posted("misn0606.otf white;misn0605.otf green;misn0604.otf green;")) << log;
}

TEST_F(Misn06Test, Misn06PlatoonComesWhenItsFighterMeetsAnEnemyAndItsFighterOnceMoreWhenAllFall) {
    std::vector<std::string> platoon;
    bool rebuilt = false;
    uint32_t firstFighter = 0, secondFighter = 0;
    const WalkResult r = CampaignWalk(
        "misn06.qmn",
        kCountdown + "move user sblpad0_m4qbuilding\ninfo sblpad0_m4qbuilding\nuntil voice misn0630.wav max 4\n"
                     "wait 0.4\nmove user path:ccaplatoonspawn\nwait 0.4\nkill all:svfigh\nkill all:svtank\nwait 0.4\n",
        false, [&] {
            const M* m = CampaignScript<M>();
            if (!m) return;
            // The platoon is read in the first frame kCcaPlatoon is set: its fighter, and the
            // classes of its eight slots.
            if (m->b[M::kCcaPlatoon] && platoon.empty()) {
                firstFighter = m->h[M::kCcaFighter];
                for (int k = 0; k < 8; ++k) platoon.push_back(ClassOf(m->h[M::kCcaFirst + k]));
            }
            if (m->b[M::kCcaRebuilt] && !rebuilt) {
                rebuilt = true;
                secondFighter = m->h[M::kCcaFighter];
            }
        });
    const std::string log = CampaignLog(r);
    ASSERT_EQ(platoon.size(), 8u) << log;
    // The platoon must hold four svfigh and four svtank.
    EXPECT_EQ(std::count(platoon.begin(), platoon.end(), "svfigh"), 4) << log;
    EXPECT_EQ(std::count(platoon.begin(), platoon.end(), "svtank"), 4) << log;
    ASSERT_TRUE(rebuilt) << log;
    EXPECT_NE(secondFighter, 0u);
    // After the kills, the rebuilt fighter must have a new, non-zero handle.
    EXPECT_NE(secondFighter, firstFighter);
}

TEST_F(Misn06Test, Misn06SaveTheMissionFileLoadsTheDefaultsAndTheStartValues) {
    bool checked = false;
    const WalkResult r = CampaignWalk("misn06.qmn", "wait 0.1\n", false, [&] {
        const M* m = CampaignScript<M>();
        if (!m || checked) return;
        checked = true;
        // The camera height starts at 800, the height the building camera climbs from.
        EXPECT_EQ(m->i[M::kCameraHeight], 800);
        // The cast to uint32_t turns a negative value into a large one, so one comparison checks
        // the range 0 to 3.
        for (int k = 0; k < 3; ++k) EXPECT_LT(static_cast<uint32_t>(m->i[M::kPatrolChoice1 + k]), 4u);
        EXPECT_LT(static_cast<uint32_t>(m->i[M::kPickupSite]), 4u);
        EXPECT_FLOAT_EQ(m->f[M::kTimeout], 999999.0f);
        EXPECT_FLOAT_EQ(m->f[M::kReminder1Time], 999999.0f);
        EXPECT_FLOAT_EQ(m->f[30], 99999.0f);
        EXPECT_FALSE(m->b[M::kPatrols]);
        EXPECT_EQ(m->h[M::kDustOff], 0u);
    });
    EXPECT_TRUE(checked) << CampaignLog(r);
}

TEST_F(Misn06Test, Misn06WalkthroughsPlayAtMost2500FramesAndTheWinEndsAtThePickUp) {
    unsigned frames = 0;
    for (const char* name : {"misn06-win.walk", "misn06-lose.walk"}) {
        // Played as the game's tool plays them: to their end, under -save.
        WalkOptions options;
        options.map = "misn06.qmn";
        options.walk = CampaignReadFile(std::string(GV_SOURCE_DIR "/content/walkthroughs/") + name);
        options.save = true;
        options.install = Startup_InstallAll;
        // Each file is played to its end with saving on and every startup step installed.
        const WalkResult r = Walk_Run(options);
        ASSERT_FALSE(r.log.empty());
        char kind[16] = {}, what[64] = {};
        float t = 0.0f;
        unsigned n = 0;
        // The last log line must give a kind, a name, a time and a frame count.
        ASSERT_EQ(std::sscanf(r.log.back().c_str(), "%15s %63s %f %u", kind, what, &t, &n), 4) << CampaignLog(r);
        frames += n;
        if (std::string(name) == "misn06-win.walk") {
            EXPECT_EQ(std::string(what), "misn06w1.des") << CampaignLog(r);
            // The win must end with misn06w1.des at 5 s after voice misn0649, within 0.3 s.
            EXPECT_NEAR(t, CampaignEventTime(r, "voice misn0649.wav") + 5.0f, 0.3f) << CampaignLog(r);
        }
    }
    // The frame counts of both walkthroughs are summed, and the total must stay within 2500.
    EXPECT_LE(frames, 2500u);
}

}  // namespace
