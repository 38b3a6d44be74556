// Campaign map 12 played from its mission file: the start-up, the inspection's rules one by one,
// the download at the comm tower, the alarm before the disguise, the disguise and its tour, the
// uplink's beacons, the blown cover, and the two ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/unitprocess.h"
#include "Objkr/entitysvc.h"
#include "core/clock.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "fun3d/craft.h"
#include "fun3d/hardpoints.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"
#include "missions/campaign1/misn12mission.h"
#include "missions/scriptevents.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn12Mission;

// Adds nothing to AppFixture, so each test below gets the fixture's own setup and teardown and
// plays its walk on a fresh application.
class Misn12Script : public AppFixture {};

// Every test asserts or uses this pointer inside a walk callback, where the mission file is loaded
// and a script is running.
M* Script() { return CurrentScript<M>(); }

// The voices and objectives the script reports while a test listens.
struct Heard {
    // Kept in arrival order. Objectives are stored as name, a space and colour, so they can be
    // compared with the output of Line.
    std::vector<std::string> voices, objectives;
    // The registration id, which the destructor hands back so the lambda stops firing once the
    // test's Heard goes out of scope.
    int id = 0;
    Heard() {
        // The lambda holds this, so the object must stay where it was built while registered; each
        // test keeps one as a local that lives past its walk.
        id = ScriptEvents_Listen([this](const ScriptEvent& e) {
            if (e.kind == ScriptEventKind::Voice) voices.push_back(e.name);
            if (e.kind == ScriptEventKind::Objective) objectives.push_back(e.name + " " + e.colour);
        });
    }
    ~Heard() { ScriptEvents_Unlisten(id); }
    // Empties both lists with the comma operator but keeps the listener, so events after the call
    // are still recorded.
    void Clear() { voices.clear(), objectives.clear(); }
};

// The five objective lines of a colour code (o open, d done, f failed, x the warning colour).
std::vector<std::string> Line(const char* code) {
    // The code must hold at least five characters; each maps to one objective file misn1200.otf to
    // misn1204.otf, with 'd' green, 'f' red, 'x' yellow and any other character (the 'o' of the
    // tables) white. For example, "ddoxo" gives misn1200 and misn1201 green, misn1202 white,
    // misn1203 yellow and misn1204 white, the same "name colour" text Heard records.
    std::vector<std::string> out;
    for (int k = 0; k < 5; ++k) {
        const char c = code[k];
        out.push_back("misn120" + std::to_string(k) + ".otf " +
                      (c == 'd' ? "green" : c == 'f' ? "red" : c == 'x' ? "yellow" : "white"));
    }
    return out;
}

TEST_F(Misn12Script, MissionFileLeavesDefaultsAndTheFirstFrameStartsTheMap) {
    // Counts the checkpoints that actually ran; a walk line that is never reached leaves the count
    // short and fails the final check.
    int checks = 0;
    const WalkResult r = PlayWalk("misn12.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            ++checks;
            // No flag is set yet, and every one of the 27 timers except kHealTime is unarmed.
            for (bool flag : s->b) EXPECT_FALSE(flag);
            for (int k = 0; k < 27; ++k) EXPECT_EQ(s->f[k], k == M::kHealTime ? 0.0f : kScriptNotArmed) << k;
            EXPECT_EQ(s->i[0], 0);
            // Handles are resolved from object names at load. kTurret6 and kTurret6b both name the
            // same object, and the shuttle is not built until the first frame.
            EXPECT_EQ(s->h[M::kSiteA], GetHandle("svguntower2"));
            EXPECT_NE(s->h[M::kSiteT], 0u);
            EXPECT_EQ(s->h[M::kTurret6], GetHandle("turret6"));
            EXPECT_EQ(s->h[M::kTurret6b], GetHandle("turret6"));
            EXPECT_EQ(s->h[M::kShuttle], 0u);
        }
        if (line == 3) {
            ++checks;
            EXPECT_TRUE(s->b[M::kStarted]);
            EXPECT_EQ(s->h[M::kFirstCraft], s->h[M::kUser]);
            for (int k = 0; k < 6; ++k) {
                // The six pods sit in consecutive slots from kPodCenter, all of class apcamr on
                // team 3.
                EXPECT_EQ(ClassOf(s->h[M::kPodCenter + k]), "apcamr") << k;
                EXPECT_EQ(GameObject::FromHandle(s->h[M::kPodCenter + k])->team, 3) << k;
            }
            EXPECT_EQ(ClassOf(s->h[M::kShuttle]), "svfi12");
            EXPECT_EQ(GetTeamNum(s->h[M::kShuttle]), 2);
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kShuttle])->weaponLinkMask, 3u);
            EXPECT_TRUE(HasOrder(s->h[M::kShuttle], kCmdCodeGo, 0, "first_path"));
            for (int k = 0; k < 8; ++k) EXPECT_TRUE(HasOrder(s->h[M::kPatrol + k], kCmdCodeDefend, 0)) << k;
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kDropZone])->spriteIndex, Seam_Render().spriteFind("Drop Zone"));
            // The cockpit timer counts down from 1200, so a little over 1190 shows it was started
            // and has barely run.
            EXPECT_GT(Seam_Cockpit().missionTimerTime(), 1190);
        }
    });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    // Each start-up event is logged at time 0.0: the voice, the 1200-second timer, the first
    // objective, the tower mark and the camera all come from the first frame.
    EXPECT_EQ(LogTime(r, "voice misn1200.wav"), 0.0);
    EXPECT_EQ(LogTime(r, "timer start 1200"), 0.0) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "objective misn1200.otf white"), 0.0);
    EXPECT_EQ(LogTime(r, "mark checktower1 on"), 0.0) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "camera on"), 0.0);
}

// Each rule alone: the flags it starts from and where the user stands, then what one frame gives.
struct RuleCase {
    // Shown through SCOPED_TRACE so a failing expectation names its case.
    const char* name;
    // Flag indices set before the frame, on top of kStarted, kIntroDone and kReaction, which the
    // setup keeps.
    std::vector<int> flags;
    int site;        // 0 A, 1 B, 2 C, 3 T
    double distance; // 60 is at a site, 100 near it, 400 away
    // The exact list of voices the frame must give; an empty list means none.
    std::vector<std::string> voices;
    const char* line;  // nullptr: none posted
    // Flags that must be set after the frame. Together with flags, these are the only checked
    // flags that may be true.
    std::vector<int> raised;
    int timer;  // the timer the rule arms, -1 none
    // Seconds after t0 at which the timer slot must be armed, checked to within 0.01.
    float delay;
    bool finalDue = false;  // the final time already past
    bool slowDue = false;   // the slow time already past
};

// Each row is set up by the callback after the preceding walk line and judged after the frame that
// follows, so rows never see each other's flags, timers or voices.
TEST_F(Misn12Script, RulesOneByOne) {
    const std::vector<RuleCase> cases = {
        {"A scanned", {}, 0, 60, {"misn1207.wav"}, "ddooo", {7}, M::kScanEnd, 5},
        {"B after A", {7}, 1, 60, {"misn1208.wav"}, "dddoo", {8}, M::kScanEnd, 6},
        {"C after B", {7, 8}, 2, 60, {"misn1209.wav"}, "ddddo", {9}, M::kScanEnd, 6},
        {"C before B tolerated", {7}, 2, 100, {"misn1205.wav"}, "ddoxo", {25, 47}, M::kSlowTime, 100},
        {"B after C", {7, 25}, 1, 60, {"misn1210.wav"}, "ddddo", {26, 9}, M::kScanEnd, 6},
        {"back to A", {7, 25}, 0, 100, {"misn1206.wav"}, "ddofo", {24}, M::kBlowTime, 20},
        {"to T after C", {7, 25}, 3, 100, {"misn1206.wav"}, "ddoxf", {24}, M::kBlowTime, 20},
        {"to T after A", {7}, 3, 100, {"misn1206.wav"}, "ddoox", {24}, M::kBlowTime, 20},
        {"to T after B", {7, 8}, 3, 100, {"misn1206.wav"}, "dddox", {24}, M::kBlowTime, 20},
        {"B first", {}, 1, 100, {"misn1205.wav"}, "doxoo", {25, 47}, M::kSlowTime, 100},
        {"A after B first", {25}, 0, 60, {"misn1210.wav"}, "dddoo", {26}, M::kScanEnd, 7},
        {"B again", {25, 26}, 1, 100, {"misn1206.wav"}, "ddfoo", {24}, M::kBlowTime, 20},
        {"T after B first and A", {25, 26}, 3, 100, {"misn1206.wav"}, "dddox", {24}, M::kBlowTime, 20},
        {"C after B first", {25}, 2, 100, {"misn1211.wav"}, "doxfo", {27, 47}, -1, 0},
        {"T after B first", {25}, 3, 100, {"misn1211.wav"}, "doxof", {27, 47}, -1, 0},
        {"C after B first and A", {25, 26}, 2, 60, {"misn1209.wav"}, "ddddo", {9}, M::kScanEnd, 6},
        {"C first", {}, 2, 100, {"misn1206.wav"}, "dooxo", {24}, M::kBlowTime, 20},
        {"T first", {}, 3, 100, {"misn1206.wav"}, "dooox", {24, 30}, M::kBlowTime, 15},
        {"T after the detour", {7, 9, 25, 26}, 3, 100, {"misn1214.wav"}, "ddddx", {46}, M::kFinalTime, 20},
        {"T after all three", {7, 8, 9}, 3, 100, {"misn1205.wav"}, "ddddd", {29}, M::kSlowTime, 30},
        {"off course", {25}, 0, 400, {}, nullptr, {47}, M::kSlowTime, 100},
        {"final time", {46}, 0, 400, {"misn1206.wav"}, nullptr, {24}, M::kBlowTime, 10, true},
        {"slow at the tower", {7, 8, 9, 29}, 3, 400, {"misn1214.wav"}, nullptr, {46}, M::kFinalTime, 20, false, true},
        {"slow off course", {25, 47}, 0, 400, {"misn1214.wav"}, nullptr, {46}, M::kFinalTime, 40, false, true},
    };
    // Three start-up lines, then one wait per case and one more. The extra last line is never
    // judged, since the row index runs out first.
    std::string walk = "step 200\nwait 0.2\nwait 0.2\n";
    // Uses <= on purpose: cases.size() + 1 waits are appended.
    for (size_t k = 0; k <= cases.size(); ++k) walk += "wait 0.2\n";
    Heard heard;
    float t0 = 0.0f;
    int checked = 0;
    const WalkResult r = PlayWalk("misn12.qmn", walk, [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        const int k = line - 4;  // the case whose frame has just run
        if (k >= 0 && k < int(cases.size())) {
            const RuleCase& c = cases[size_t(k)];
            SCOPED_TRACE(c.name);
            ++checked;
            // The whole voice list must match, so a rule that speaks twice or adds a stray voice
            // fails.
            std::vector<std::string> voices = heard.voices;
            std::vector<std::string> want = c.voices;
            // The warning's voice comes first; a blown cover adds its own.
            EXPECT_EQ(voices, want);
            // Only the first five objective events are compared, because a blown cover posts a
            // further objective after the line.
            if (c.line) EXPECT_EQ(std::vector<std::string>(heard.objectives.begin(), heard.objectives.begin() +
                                                             std::min<size_t>(5, heard.objectives.size())),
                                  Line(c.line));
            else EXPECT_TRUE(heard.objectives.empty());
            for (int flag : c.raised) EXPECT_TRUE(s->b[flag]) << flag;
            // Every other flag from 2 to 91 must be on exactly when the case preset or raised it.
            // Skipped are the ones the script keeps on its own each frame: the near-site flags,
            // start-up, reaction, garrison, scan cameras and the tower tanks.
            for (int flag = 2; flag < 92; ++flag) {
                if (flag >= M::kNearA && flag <= M::kNearT) continue;
                if (flag == M::kStarted || flag == M::kIntroDone || flag == M::kReaction || flag == M::kGarrison) continue;
                if (flag >= M::kScanCamA && flag <= M::kScanCamAEnd + 2) continue;
                if (flag == M::kTanksOrdered || flag == M::kTanksFollow) continue;
                const bool want = std::count(c.flags.begin(), c.flags.end(), flag) ||
                                  std::count(c.raised.begin(), c.raised.end(), flag);
                EXPECT_EQ(s->b[flag], want) << flag;
            }
            // For example, "A scanned" must arm kScanEnd at t0 + 5 and "T first" must arm
            // kBlowTime at t0 + 15.
            if (c.timer >= 0) { EXPECT_NEAR(s->f[c.timer], t0 + c.delay, 0.01f); }
            // Only rows whose raised list holds kBlown reach this block. There the last objective
            // must be the one a blown cover posts, and both tank and patrol orders target the
            // user.
            if (std::count(c.raised.begin(), c.raised.end(), int(M::kBlown))) {
                // A blown cover ends nothing: four tanks and the first patrol craft go for the user.
                EXPECT_EQ(heard.objectives.back(), "misn1206.otf white");
                for (int t = 0; t < 4; ++t) {
                    EXPECT_EQ(ClassOf(s->h[M::kBlownTank + t]), "svtank");
                    EXPECT_TRUE(HasOrder(s->h[M::kBlownTank + t], kCmdCodeAttack, s->h[M::kUser]));
                }
                for (int t = 0; t < 4; ++t) EXPECT_TRUE(HasOrder(s->h[M::kPatrol + t], kCmdCodeAttack, s->h[M::kUser]));
            }
        }
        // The row to prepare is the one whose frame runs on the next walk line, one ahead of k.
        const int next = line - 3;
        if (next < 0 || next >= int(cases.size())) return;
        const RuleCase& c = cases[size_t(next)];
        // Everything is cleared except start-up and intro, so the start-up sequence does not run
        // again inside a rule's frame.
        const bool started = s->b[M::kStarted], intro = s->b[M::kIntroDone];
        std::fill(std::begin(s->b), std::end(s->b), false);
        s->b[M::kStarted] = started;
        s->b[M::kIntroDone] = intro;
        s->b[M::kReaction] = true;  // the out-of-order reaction is not under test here
        for (int flag : c.flags) s->b[flag] = true;
        // t0 is read before the frame runs, so a rule arming a timer at now + delay lands near t0
        // + delay.
        t0 = static_cast<float>(Clock_GetTime());
        // All four rule timers are disarmed so a time armed by the previous row cannot fire in
        // this one.
        for (int slot : {int(M::kBlowTime), int(M::kSlowTime), int(M::kFinalTime), int(M::kScanEnd)})
            s->f[slot] = kScriptNotArmed;
        // One second in the past, so the due timer fires on this very frame.
        if (c.finalDue) s->f[M::kFinalTime] = t0 - 1.0f;
        if (c.slowDue) s->f[M::kSlowTime] = t0 - 1.0f;
        // The user is perceived as team 2 for each row; the blown-cover test later sees team 1
        // once the cover is lost.
        SetPerceivedTeam(s->h[M::kUser], 2);
        // Relies on the site handles A, B, C and T sitting in consecutive slots from kSiteA.
        // Distances of 60, 100 and 400 put the user at, near or away from the site.
        PlaceBeside(s->h[M::kUser], s->h[M::kSiteA + c.site], 0.0, -c.distance);
        // Dropped here so only the coming frame's voices and objectives are judged.
        heard.Clear();
    });
    EXPECT_EQ(checked, int(cases.size())) << WalkLog(r);
    // No rule, not even a blown cover, ends the mission.
    EXPECT_EQ(LogCount(r, "lost"), 0) << WalkLog(r);
}

// A, B and C in order never warn: at the comm tower the download runs its 45 s, restarting when
// the user strays past 85 (warned past 75); at its end the timer stops and hides.
TEST_F(Misn12Script, InOrderThenTheDownload) {
    Heard heard;
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn12.qmn",
        "step 200\nwait 0.2\nboard new:svfi12\nuntil voice misn1222.wav max 35\n"        // 1..4
        "move user path:at_a\nwait 0.4\nmove user path:at_b\nwait 0.4\nmove user path:at_c\nwait 0.4\n"  // 5..10
        "move user path:at_t\nuntil voice misn1201.wav max 1\nwait 5\nwait 0\n"          // 11..14
        "wait 2\nwait 0\nwait 1\nwait 0\nwait 0.4\nuntil voice misn1204.wav max 47\nwait 0\n",  // 15..21
        [&](int line) {
            M* s = Script();
            switch (line) {
                case 5:
                    // Cleared as the tour of the sites begins, so the later counts cover only the
                    // scans and the tower.
                    heard.Clear();
                    break;
                case 14: {
                    ++checks;
                    EXPECT_TRUE(s->b[M::kScannedC]);
                    // In order, the warning voice never plays; the voice given at the tower plays
                    // exactly once.
                    EXPECT_EQ(std::count(heard.voices.begin(), heard.voices.end(), "misn1206.wav"), 0);
                    EXPECT_EQ(std::count(heard.voices.begin(), heard.voices.end(), "misn1205.wav"), 1);
                    EXPECT_TRUE(s->b[M::kDownloading]);
                    // Past 75: the range voice, the download going on.
                    PlaceBeside(s->h[M::kUser], s->h[M::kSiteT], 0.0, -80.0);
                    heard.Clear();
                    break;
                }
                case 16:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kDownloading]);
                    EXPECT_EQ(std::count(heard.voices.begin(), heard.voices.end(), "misn1202.wav"), 1);
                    PlaceBeside(s->h[M::kUser], s->h[M::kSiteT], 0.0, -90.0);
                    break;
                case 18:
                    ++checks;
                    EXPECT_FALSE(s->b[M::kDownloading]);
                    EXPECT_EQ(std::count(heard.voices.begin(), heard.voices.end(), "misn1203.wav"), 1);
                    PlaceBeside(s->h[M::kUser], s->h[M::kSiteT], 0.0, -50.0);
                    break;
                case 21:
                    ++checks;
                    EXPECT_TRUE(s->b[M::kDownloaded]);
                    EXPECT_FALSE(s->b[M::kBlown]);
                    // The end of the download arms the drop-zone check 120 s ahead.
                    EXPECT_NEAR(s->f[M::kCheckTime], Clock_GetTime() + 120.0, 0.5);
                    break;
                default:
                    break;
            }
        });
    EXPECT_EQ(checks, 4) << WalkLog(r);
    // The download's start voice plays twice: once at the first arrival and once on the restart
    // after straying.
    EXPECT_EQ(LogCount(r, "voice misn1201.wav"), 2) << WalkLog(r);
    const double again = LogTime(r, "voice misn1203.wav");
    double restart = -1.0;
    // Log lines begin with a frame number and a time. The last start voice logged after the abort
    // voice is the restart.
    for (const std::string& l : r.log) {
        double t = 0.0;
        long frame = 0;
        if (l.find("voice misn1201.wav") != std::string::npos && std::sscanf(l.c_str(), "%ld %lf", &frame, &t) == 2 && t > again)
            restart = t;
    }
    ASSERT_GT(restart, again);
    const double done = LogTime(r, "voice misn1204.wav");
    // The whole 45 s is counted again from the restart, not resumed from where the abort left it.
    EXPECT_NEAR(done, restart + 45.0, 0.3) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "objective misn1205.otf white"), done);
    EXPECT_EQ(LogTime(r, "timer stop"), done);
    EXPECT_EQ(LogTime(r, "timer hide"), done);
    EXPECT_EQ(LogTime(r, "voice misn1223.wav"), done);
}

// A wrong way warns; 15 s later (this row's time) the cover is blown: four tanks and the patrol
// craft go for the user and the mission goes on. Until then the tower's tanks shadow the user
// near the tower.
TEST_F(Misn12Script, WarnedThenBlownEndsNothing) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn12.qmn",
        "step 200\nwait 0.2\nboard new:svfi12\nwait 0.2\nmove user path:at_t\nwait 0.4\nwait 0\n"
        "until voice misn1211.wav max 17\nwait 0\n",
        [&](int line) {
            M* s = Script();
            if (line == 7) {
                ++checks;
                EXPECT_TRUE(s->b[M::kWarned]);
                EXPECT_FALSE(s->b[M::kBlown]);
                for (int slot : {int(M::kGtank1), int(M::kGtank2)})
                    EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeFollow, s->h[M::kUser])) << slot;
            }
            if (line == 9) {
                ++checks;
                EXPECT_TRUE(s->b[M::kBlown]);
                // Perceived team 1 means the disguise is gone, and the four new tanks attack the
                // user.
                EXPECT_EQ(GameObject::FromHandle(s->h[M::kUser])->perceivedTeam, 1);
                for (int t = 0; t < 4; ++t) EXPECT_TRUE(HasOrder(s->h[M::kBlownTank + t], kCmdCodeAttack, s->h[M::kUser]));
            }
        },
        false, 0.0);
    EXPECT_EQ(checks, 2) << WalkLog(r);
    const double warned = LogTime(r, "voice misn1206.wav");
    EXPECT_NEAR(LogTime(r, "voice misn1211.wav"), warned + 15.0, 0.3) << WalkLog(r);
    EXPECT_EQ(LogTime(r, "objective misn1204.otf yellow"), warned);
    // Exactly four team 2 tanks are built, once.
    EXPECT_EQ(LogCount(r, "build svtank 2"), 4);
    // rfind at position 0 is a starts-with test: the last logged state is still running, so the
    // mission did not end.
    EXPECT_EQ(r.log.back().rfind("running", 0), 0u) << WalkLog(r);
}

// Before the disguise each alarm gives its voice, a wave 5 s later, and a loss with no
// debriefing 10 s later.
TEST_F(Misn12Script, AlarmBeforeTheDisguiseLoses) {
    struct Way {
        const char* name;
        const char* voice;
        bool failedLine;
    };
    const Way ways[] = {{"first craft hit", "misn1213.wav", false},
                        {"shuttle hit", "misn1228.wav", false},
                        {"at the checkpoint", "misn1213.wav", true}};
    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(ways[w].name);
        const WalkResult r = PlayWalk("misn12.qmn", "step 200\nwait 0.2\nwait 0.2\nuntil ended max 12\n", [&](int line) {
            M* s = Script();
            if (line != 3) return;
            // 15% of the first craft's health, or 60% of the shuttle's, is dealt in one call to
            // raise the alarm.
            if (w == 0) Damage(s->h[M::kFirstCraft], 0.15f * GameObject::FromHandle(s->h[M::kFirstCraft])->maxHealth);
            if (w == 1) Damage(s->h[M::kShuttle], 0.6f * GameObject::FromHandle(s->h[M::kShuttle])->maxHealth);
            if (w == 2) PlaceBeside(s->h[M::kUser], s->h[M::kCheckTower], 0.0, -60.0);
        }, false, 12.0);
        const double alarm = LogTime(r, std::string("voice ") + ways[w].voice);
        ASSERT_GT(alarm, 0.0) << WalkLog(r);
        // Only the checkpoint alarm fails the first objective at the alarm's time; the two hit
        // alarms must not.
        EXPECT_EQ(LogTime(r, "objective misn1200.otf red") == alarm, ways[w].failedLine) << WalkLog(r);
        const double wave = LogTime(r, "build svltnk 2");
        EXPECT_NEAR(wave, alarm + 5.0, 0.3) << WalkLog(r);
        // Each wave is two fighters and two light tanks, logged only once within the 12 s.
        EXPECT_EQ(LogCount(r, "build svfigh 2"), 2);
        EXPECT_EQ(LogCount(r, "build svltnk 2"), 2);
        // The loss ends the walk with no debriefing file, 10 s after the alarm voice.
        EXPECT_NEAR(EndTime(r, "lost nofile"), alarm + 10.0, 0.3) << WalkLog(r);
    }
}

// The way into the shuttle: the user hops out of the tank, and the pilot on foot carries the
// sniper rifle beside its pistol, the pistol selected so that it walks. A rifle round
// through the shuttle's cockpit kills its pilot and leaves the craft, hardly scratched, with
// nobody at its controls and no alarm raised; the pilot walks into it and is disguised.
TEST_F(Misn12Script, ThePilotOnFootSnipesTheShuttlesPilotAndWalksIntoIt) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn12.qmn",
        "step 33\nwait 0.2\nuntil camera off max 13\nkey H\nuntil near new:svfi12 checktower1 79 max 20\n"  // 1..5
        "wait 1\nwait 0.5\nwait 1\nwait 0\nkeydown Q\nwait 4\nwait 0\n",                                  // 6..12
        [&](int line) {
            M* s = Script();
            ASSERT_NE(s, nullptr);
            // The craft whose pilot dies takes a fresh handle: the shuttle is found by its class.
            const std::vector<uint32_t> shuttles = LiveOf("svfi12");
            GameObject* shuttle = shuttles.size() == 1 ? GameObject::FromHandle(shuttles[0]) : nullptr;
            GameObject* user = GameObject::FromHandle(s->h[M::kUser]);
            if (line == 7 || line == 8 || line == 12) {
                ASSERT_NE(user, nullptr);
            }
            if (line == 7) {
                ++checks;
                ASSERT_EQ(ClassOf(s->h[M::kUser]), "asuser");
                ASSERT_NE(user->hardpoints, nullptr);
                int rifle = -1;
                // Searches every hardpoint for the rifle's signature; if more than one matched,
                // the last slot would be kept.
                for (int k = 0; k < kHardpointCount; ++k) {
                    const Weapon* w = user->hardpoints->weapons[k];
                    if (w && w->weaponClass->signature == Signature("SNIP")) rifle = k;
                }
                ASSERT_GE(rifle, 0) << "the pilot on foot carries the sniper rifle";
                // The rifle's bit must be enabled but not selected, while some other weapon is
                // selected, so the pilot walks with the pistol.
                EXPECT_NE(user->hardpoints->enabled & (1u << rifle), 0u) << "ready to be selected";
                EXPECT_EQ(user->hardpoints->selected & (1u << rifle), 0u) << "the other gun comes first";
                EXPECT_NE(user->hardpoints->selected, 0u);
                // A round on its way to the shuttle's pilot, down through the side of the cockpit.
                ASSERT_NE(shuttle, nullptr);
                auto* craft = dynamic_cast<Craft*>(shuttle);
                ASSERT_NE(craft, nullptr);
                ASSERT_TRUE(craft->HasPilot());
                float p[3];
                Entity_GetWorldPos(p, craft->pilotNode);
                const Vector side = craft->entity->local.right;
                // The round starts six units out along the craft's right vector and two up,
                // measured from the pilot node. Only the x and z of the side vector are used, then
                // the round is aimed straight at the pilot.
                const DVector from{p[0] + 6.0 * side.x, p[1] + 2.0, p[2] + 6.0 * side.z};
                const Vector toward{float(p[0] - from.x), float(p[1] - from.y), float(p[2] - from.z)};
                const Matrix at = Matrix_FromPositionDirection(from, Vec3_Normalize(toward));
                ASSERT_NE(OrdnanceClass::Find("snipe"), nullptr);
                // Built with the user's entity as owner, so the hit counts as the user's shot.
                ASSERT_NE(OrdnanceClass::Find("snipe")->Build(at, user->entity), nullptr);
            }
            if (line == 8) {
                ++checks;
                ASSERT_NE(shuttle, nullptr) << "the shuttle is still there";
                // The craft survives the round with no pilot, no AI process, over 90% health and
                // no alarm.
                EXPECT_FALSE(shuttle->HasPilot()) << "its pilot is dead";
                EXPECT_EQ(shuttle->aiProcess, nullptr);
                EXPECT_GT(shuttle->GetHealthRatio(), 0.9f);
                EXPECT_FALSE(s->b[M::kAlarm]);
                // The pilot on foot three metres from its side, facing it.
                const DVector c = shuttle->entity->local.posit;
                const Vector side = shuttle->entity->local.right;
                // Set back along the right vector and turned to face along it, toward the craft,
                // with the height put on the terrain so the pilot stands on the ground.
                Matrix m = Matrix_FromPositionDirection(DVector{c.x - 4.0 * side.x, c.y, c.z - 4.0 * side.z}, side);
                m.posit.y = Terrain_GetHeight(float(m.posit.x), float(m.posit.z));
                user->SetMatrix(m);
                // Zeroed so the placement is not undone by leftover motion before the next lines.
                user->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
            }
            if (line == 12) {
                ++checks;
                EXPECT_EQ(ClassOf(s->h[M::kUser]), "svfi12");
                // Boarding keeps the object: the user's handle now reaches the same object found
                // by class.
                EXPECT_EQ(GameObject::FromHandle(s->h[M::kUser]), shuttle);
                EXPECT_TRUE(s->b[M::kDisguised]);
                EXPECT_EQ(user->team, 1);
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    EXPECT_GT(LogTime(r, "voice misn1217.wav"), 0.0) << WalkLog(r);
    EXPECT_EQ(LogCount(r, "lost"), 0) << WalkLog(r);
}

// The user in the shuttle: 2000 rounds more, the first line done, and 10 s later the tour, whose
// shots the space bar ends (after 1.5 s) with their voices.
TEST_F(Misn12Script, DisguiseAndTour) {
    int32_t firstVoice = -1;
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn12.qmn",
        "step 200\nwait 0.2\nuntil camera off max 13\nwait 0\nboard new:svfi12\nwait 0.2\n"  // 1..6
        "until voice misn1218.wav max 11\nwait 1.6\nkey Space\nwait 0.4\nwait 0\n"            // 7..11
        "until voice misn1222.wav max 14\nwait 0\n",                                           // 12..13
        [&](int line) {
            M* s = Script();
            if (line == 4) {
                GameObject* shuttle = GameObject::FromHandle(s->h[M::kShuttle]);
                ASSERT_NE(shuttle, nullptr);
                shuttle->curAmmo = 0;
            }
            if (line == 7) {
                ++checks;
                EXPECT_TRUE(s->b[M::kDisguised]);
                GameObject* user = GameObject::FromHandle(s->h[M::kUser]);
                EXPECT_EQ(user->curAmmo, std::min(2000, user->maxAmmo));
                EXPECT_GT(user->curAmmo, 0);
            }
            if (line == 9) firstVoice = s->i[M::kCameraVoice];
            if (line == 11) {
                ++checks;
                // The space bar, pressed 1.6 s into the first shot, moves on to the second shot.
                EXPECT_TRUE(s->b[M::kShot1 + 1]);
                EXPECT_TRUE(Seam_Audio().audioMessageIsDone(firstVoice));
            }
            if (line == 13) {
                ++checks;
                EXPECT_TRUE(s->b[M::kTourDone]);
            }
        });
    EXPECT_EQ(checks, 3) << WalkLog(r);
    const double disguised = LogTime(r, "voice misn1217.wav");
    // Disguise completes the first objective, opens the second and removes the tower mark, all at
    // the same logged time.
    EXPECT_EQ(LogTime(r, "objective misn1200.otf green"), disguised);
    EXPECT_EQ(LogTime(r, "objective misn1201.otf white"), disguised);
    EXPECT_EQ(LogTime(r, "mark checktower1 off"), disguised) << WalkLog(r);
    const double tour = LogTime(r, "voice misn1218.wav");
    EXPECT_NEAR(tour, disguised + 10.0, 0.3);
    const double second = LogTime(r, "voice misn1219.wav");
    // The second voice comes between 1.5 and 2.2 s after the first: the 1.5 s wait before the key
    // counts, then the key plus a frame.
    EXPECT_GT(second, tour + 1.5);
    EXPECT_LT(second, tour + 2.2) << WalkLog(r);
    // The later shots follow on their own at about 6 s and 12 s after the second voice.
    EXPECT_NEAR(LogTime(r, "voice misn1220.wav"), second + 6.0, 0.3);
    EXPECT_NEAR(LogTime(r, "voice misn1221.wav"), second + 12.0, 0.5);
}

// The uplink: the panel on a headquarters and the user near "center" turns the pods there to
// team 1; 300 away they turn back with their voice.
TEST_F(Misn12Script, UplinkTurnsThePodsAndBack) {
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn12.qmn",
        "step 200\nwait 0.2\nboard new:svfi12\ninfo sbhqt1\nmove user center\nuntil voice misn1229.wav max 2\n"  // 1..6
        "wait 1.2\nwait 0\nmove user path:at_drop\nuntil voice misn1230.wav max 3\nwait 0\n",                    // 7..11
        [&](int line) {
            M* s = Script();
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kUplinkCenter]);
                // Every pod from kPodStart to kPodGoal turns to team 1; the center pod stays on
                // team 3 and the first pod is marked as a checkpoint.
                for (int k = M::kPodStart; k <= M::kPodGoal; ++k) EXPECT_EQ(GameObject::FromHandle(s->h[k])->team, 1) << k;
                EXPECT_EQ(GameObject::FromHandle(s->h[M::kPodCenter])->team, 3);
                EXPECT_EQ(GameObject::FromHandle(s->h[M::kPodStart])->spriteIndex, Seam_Render().spriteFind("Check Point"));
            }
            if (line == 11) {
                ++checks;
                EXPECT_FALSE(s->b[M::kUplinkCenter]);
                EXPECT_TRUE(s->b[M::kUplinkReverted]);
                // Away from center the link drops, the reverted flag is set, and each pod in the
                // range goes back to team 3.
                for (int k = M::kPodStart; k <= M::kPodGoal; ++k) EXPECT_EQ(GameObject::FromHandle(s->h[k])->team, 3) << k;
            }
        });
    EXPECT_EQ(checks, 2) << WalkLog(r);
    // The uplink voice plays once, not again each frame the link holds.
    EXPECT_EQ(LogCount(r, "voice misn1229.wav"), 1);
}

// The countdown out before the download loses 15 s later; after it, the drop zone wins 7 s
// after the first 5-s test that finds the user there.
TEST_F(Misn12Script, Ends) {
    {
        // Skipping 1199 s runs the countdown out before any download.
        const WalkResult r = PlayWalk("misn12.qmn", "step 200\nwait 0.2\nskip 1199\nuntil ended max 20\n", {}, false, 17.0);
        const double out = LogTime(r, "voice misn1215.wav");
        EXPECT_GT(out, 1199.0) << WalkLog(r);
        // The loss, with its debriefing file, comes 15 s after the voice.
        EXPECT_NEAR(EndTime(r, "lost misn12f1.des"), out + 15.0, 0.3) << WalkLog(r);
    }
    {
        double check = 0.0;
        const WalkResult r = PlayWalk(
            "misn12.qmn",
            "step 200\nwait 0.2\nboard new:svfi12\nmove user path:at_t\nwait 0.2\nskip 44\nuntil voice misn1223.wav max 3\n"
            "move user path:at_drop\nwait 0\nskip 115\nuntil voice misn1216.wav max 12\nuntil ended max 9\n",
            [&](int line) {
                // The check time armed at the download's end, read once the user sits at the drop
                // zone.
                if (line == 9) check = Script()->f[M::kCheckTime];
            },
            false, 9.0);
        const double reached = LogTime(r, "voice misn1216.wav");
        // The win voice comes on the first check after arrival, matching the armed time.
        EXPECT_NEAR(reached, check, 0.3) << WalkLog(r);
        // The win follows 7 s after that voice, with the win debriefing.
        EXPECT_NEAR(EndTime(r, "won misn12w1.des"), reached + 7.0, 0.3) << WalkLog(r);
    }
}

// A saved game taken during the download goes on from the saved download end and countdown.
TEST_F(Misn12Script, SaveDuringTheDownloadKeepsItsTimes) {
    float end = 0.0f;
    int32_t left = 0;
    int checks = 0;
    const WalkResult r = PlayWalk(
        "misn12.qmn", "step 200\nwait 0.2\nboard new:svfi12\nmove user path:at_t\nwait 2\nsavepoint\nwait 0\nwait 0.2\n",
        [&](int line) {
            M* s = Script();
            if (line == 6) {
                end = s->f[M::kDownloadEnd];
                left = Seam_Cockpit().missionTimerTime();
            }
            if (line == 8) {
                ++checks;
                EXPECT_TRUE(s->b[M::kDownloading]);
                // The download's end time comes back exactly, not re-armed from the reload time.
                EXPECT_EQ(s->f[M::kDownloadEnd], end);
                // Allowed one unit of rounding in the cockpit timer.
                EXPECT_NEAR(Seam_Cockpit().missionTimerTime(), left, 1);
            }
        },
        true);
    EXPECT_EQ(checks, 1) << WalkLog(r);
    // The saved end is a real armed time beyond 40 s, not a default left by the reload.
    EXPECT_GT(end, 40.0f);
}

}  // namespace
