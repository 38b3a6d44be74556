// The first campaign map played headless: the course flown (or skipped, or strayed from), the
// warnings that lose it, the timer, the two turrets and the win, on "misn01.qmn" and on a
// variant where the user starts in another craft.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/aipath.h"
#include "core/clock.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "fun3d/gameobject.h"
#include "missions/campaign1/misn01mission.h"
#include "missions/scripthelpers.h"
#include "platform/sound.h"

#include "campaign_walk.h"

namespace {

using M = Misn01Mission;

class Misn01Test : public AppFixture {};

const std::string kToStart = "until voice misn0101 max 1\nmove user path:path_1:0\nwait 0.1\n";

// The last point of each path of the course on "misn01.qmn" (a point every 50 m or less).
int Last(const std::string& path) { return path == "path_1" ? 14 : path == "path_2" ? 18 : 19; }

// Moves the user over the points of the path, a few frames at each (to -1: to its last point).
std::string Fly(const std::string& path, int from, int to = -1) {
    if (to < 0) to = Last(path);
    std::string text;
    for (int k = from; k <= to; ++k) text += "move user path:" + path + ":" + std::to_string(k) + "\nwait 0.1\n";
    return text;
}

// Off the course: a warning is due each time 15 s pass.
std::string Stray(int warnings) {
    std::string text;
    for (int k = 0; k < warnings; ++k) text += "skip 15\nwait 0.1\n";
    return text;
}

int Count(const WalkResult& r, const std::string& what) {
    return static_cast<int>(std::count_if(r.log.begin(), r.log.end(), [&](const std::string& line) {
        return line.size() >= what.size() && line.compare(line.size() - what.size(), what.size(), what) == 0;
    }));
}

// The script's state as the last frame left it.
struct Seen {
    bool flags[M::kFlagCount] = {};
    float radius = 0.0f;
    int32_t warnings = -1, point = -1;
    std::vector<std::string> paths;
};
std::function<void()> Watch(Seen* seen) {
    return [seen] {
        const M* m = CampaignScript<M>();
        if (!m) return;
        std::copy(std::begin(m->flags), std::end(m->flags), seen->flags);
        seen->radius = m->courseRadius;
        seen->warnings = m->warningCount;
        seen->point = m->pointIndex;
        seen->paths.clear();
        for (const AiPath* p : m->paths) seen->paths.push_back(p ? p->label : "(none)");
    };
}

TEST_F(Misn01Test, Misn01CourseGoingStraightToTheStartOfPath5SkipsTheRestOfTheCourse) {
    Seen seen;
    const WalkResult r =
        CampaignWalk("misn01.qmn", kToStart + Fly("path_5", 0) + "until voice misn0109 max 1\n", false, Watch(&seen));
    const std::string log = CampaignLog(r);
    EXPECT_TRUE(CampaignHeard(r, "timer start 0")) << log;
    EXPECT_TRUE(CampaignHeard(r, "timer stop")) << log;
    EXPECT_TRUE(CampaignHeard(r, "mark svturr0_turrettank on")) << log;
    // Neither "path_2" nor "path_3" was flown, nor the speech after it given.
    EXPECT_FALSE(CampaignHeard(r, "voice misn0104.wav")) << log;
    EXPECT_FALSE(CampaignHeard(r, "voice misn0105.wav")) << log;
    EXPECT_FALSE(seen.flags[M::kPath1Done] || seen.flags[M::kPath2Done] || seen.flags[M::kPath3Done]) << log << seen.flags[M::kPath1Done] << seen.flags[M::kPath2Done] << seen.flags[M::kPath3Done];
    EXPECT_TRUE(seen.flags[M::kPath5Reached] && seen.flags[M::kCourseDone]);
    // In the fighter: no "wrong craft" message at the start of "path_5".
    EXPECT_FALSE(CampaignHeard(r, "voice misn0122.wav")) << log;
}

// The screen says that the course is over (the timer stands still from then on) and that the
// turrets fire back; a user whose fighter is destroyed reads once that he is on foot.
TEST_F(Misn01Test, Misn01TheScreenSaysTheCourseIsOverAndThatTheUserIsOnFoot) {
    const WalkResult r = CampaignWalk(
        "misn01.qmn", kToStart + Fly("path_5", 0) + "until voice misn0109 max 1\nwait 2\nkill user\nwait 5\n");
    const std::string log = CampaignLog(r);
    const float stop = CampaignEventTime(r, "timer stop");
    ASSERT_GE(stop, 0.0f) << log;
    EXPECT_NEAR(CampaignEventTime(r, "objective misn0104.otf white"), stop, 0.001f) << log;
    EXPECT_NEAR(CampaignLastEventTime(r, "objective misn0101.otf green"), stop, 0.001f) << log;
    EXPECT_EQ(Count(r, "objective misn0105.otf red"), 1) << log;
    EXPECT_GT(CampaignEventTime(r, "objective misn0105.otf red"), stop + 1.5f) << log;
}

TEST_F(Misn01Test, Misn01CourseInAnotherCraftTheStartSaysSoAndPath1WaitsForTheFighter) {
    content::MissionTable table;
    std::string error;
    ASSERT_TRUE(content::LoadMissionTable("misn01", &table, &error)) << error;
    table.stem = "misn01v";
    for (content::TableObject& o : table.objects)
        if (o.label == "avfigh0_wingman") o.user = false;
    content::TableObject tank;
    tank.cls = "avtank";
    tank.team = 1;
    tank.label = "start_tank";
    tank.at.kind = content::TablePoint::kOffset;
    tank.at.ref = "avfigh0_wingman";
    tank.at.x = 30.0f;
    tank.user = true;
    table.objects.push_back(tank);
    CampaignWriteVariant(profileDir, table);

    // The user flies the tank to the course start and on along "path_1", then takes the fighter.
    const std::string before = kToStart + Fly("path_1", 1) + Stray(1);
    const std::string after = Fly("path_1", 0);
    const int switchLine = static_cast<int>(std::count(before.begin(), before.end(), '\n')) + 1;
    Seen inTank, seen;
    bool switched = false;
    const WalkResult r = CampaignWalk(
        "misn01v.qmn", before + "wait 0.1\n" + after, false, Watch(&seen), [&](int line) {
            if (line != switchLine) return;
            inTank = seen;
            uint32_t fighter = GetHandle("avfigh0_wingman");
            GameObject* craft = GameObject::FromHandle(fighter);
            ASSERT_NE(craft, nullptr);
            craft->MakeUser();
            switched = true;
        });
    const std::string log = CampaignLog(r);
    ASSERT_TRUE(switched) << log;
    EXPECT_EQ(r.log.front(), "mission Misn01Mission");
    EXPECT_TRUE(CampaignHeard(r, "voice misn0122.wav")) << log;
    EXPECT_TRUE(CampaignHeard(r, "timer start 0")) << log;
    EXPECT_TRUE(inTank.flags[M::kCourseStarted] && inTank.flags[M::kStartedInOtherCraft]);
    // In the tank: no warning and no progress along "path_1".
    EXPECT_LT(CampaignEventTime(r, "voice misn0122.wav"), 1.0f);
    EXPECT_EQ(inTank.point, 0);
    EXPECT_FALSE(inTank.flags[M::kPath1Done]);
    EXPECT_EQ(inTank.warnings, 0);
    // In the fighter the course goes on.
    EXPECT_TRUE(seen.flags[M::kPath1Done]) << log;
    EXPECT_TRUE(CampaignHeard(r, "voice misn0103.wav")) << log;
    EXPECT_GT(CampaignEventTime(r, "voice misn0103.wav"), 15.0f) << log;
}

TEST_F(Misn01Test, Misn01WarningsFiveOverTheFirstThreePathsLoseTenSecondsLater) {
    // Two warnings on "path_1", three on "path_2" (off the course, back where the fighter began).
    const std::string walk = kToStart + "move user path:path_1:1\nwait 0.1\nmove user path:path_1:0\n" + Stray(1) +
                             "move user path:path_1:14\nwait 0.6\nmove user at:3200,2400\n" + Stray(3) +
                             "skip 10\nwait 0.2\n";
    Seen seen;
    const WalkResult r = CampaignWalk("misn01.qmn", walk, false, Watch(&seen));
    const std::string log = CampaignLog(r);
    EXPECT_TRUE(seen.flags[M::kPath1Done]) << log;
    EXPECT_EQ(Count(r, "voice misn0103.wav"), 5) << log;
    EXPECT_TRUE(CampaignHeard(r, "objective misn0102.otf red")) << log;
    const float lossVoice = CampaignEventTime(r, "voice misn0123.wav");
    ASSERT_GE(lossVoice, 0.0f) << log;
    const CampaignEnd end = CampaignResult(r);
    EXPECT_EQ(end.kind, "lost") << log;
    EXPECT_EQ(end.name, "misn01l1.des") << log;
    EXPECT_NEAR(end.time, lossVoice + 10.0f, 0.2f) << log;
}

TEST_F(Misn01Test, Misn01WarningsTheCountStartsAgainAtTheStartOfPath5) {
    // Four warnings on "path_1", the start of "path_5", then four warnings there: no loss.
    const std::string walk = kToStart + "move user path:path_1:1\nwait 0.1\nmove user path:path_1:0\n" + Stray(3) +
                             "move user path:path_5:0\nwait 0.1\nmove user path:path_5:1\nwait 0.1\n"
                             "move user path:path_5:0\n" +
                             Stray(3) + "skip 12\nwait 0.1\n";
    Seen atPath5, seen;
    const WalkResult r = CampaignWalk("misn01.qmn", walk, false, Watch(&seen), [&](int) {
        if (seen.flags[M::kPath5Reached] && atPath5.warnings < 0) atPath5 = seen;
    });
    const std::string log = CampaignLog(r);
    EXPECT_EQ(Count(r, "voice misn0103.wav"), 4) << log;
    EXPECT_EQ(Count(r, "voice misn0108.wav"), 4) << log;
    EXPECT_EQ(atPath5.warnings, 0) << log;
    EXPECT_EQ(seen.warnings, 4);
    EXPECT_FALSE(CampaignHeard(r, "voice misn0123.wav")) << log;
    EXPECT_EQ(CampaignResult(r).kind, "running") << log;
}

// The course flown whole in the fighter, then the two turrets: the timer, the radius, the marks
// and the win, frame by frame.
TEST_F(Misn01Test, Misn01TargetsTheCourseTimerRadiusMarksAndWin) {
    const std::string walk = kToStart + "step 200\nwait 3\nstep 33\n" + Fly("path_1", 1) + Fly("path_2", 0) +
                             Fly("path_3", 0) + "skip 8\nuntil voice misn0107 max 1\n" + Fly("path_5", 0) +
                             "step 200\nwait 2\nstep 33\nmove user svturr0_turrettank\nuntil voice misn0111 max 1\n"
                             "kill svturr0_turrettank\nuntil voice misn0113 max 1\n"
                             "kill svturr1_turrettank\nuntil voice misn0121 max 1\nskip 10\nwait 0.2\n";
    struct Frame {
        float time;
        float radius;
        bool speech, courseDone;
        int32_t timer;
    };
    std::vector<Frame> frames;
    int32_t firstSprite = -1, secondSprite = -1, firstName = 0, secondName = 0;
    const WalkResult r = CampaignWalk("misn01.qmn", walk, false, [&] {
        const M* m = CampaignScript<M>();
        if (!m) return;
        frames.push_back(Frame{Clock_GetTime(), m->courseRadius, m->flags[M::kSpeechGiven], m->flags[M::kCourseDone],
                               Seam_Cockpit().missionTimerTime()});
        firstName = Seam_Render().spriteFind("Combat Training");
        secondName = Seam_Render().spriteFind("Combat Training 2");
        if (GameObject* t = GameObject::FromHandle(m->turret1); t && t->isObjective) firstSprite = t->spriteIndex;
        if (GameObject* t = GameObject::FromHandle(m->turret2); t && t->isObjective) secondSprite = t->spriteIndex;
    });
    const std::string log = CampaignLog(r);
    ASSERT_FALSE(frames.empty()) << log;

    // The timer counts up from 0 at the course start and stands still from the course's end.
    const float start = CampaignEventTime(r, "timer start 0");
    ASSERT_GE(start, 0.0f) << log;
    ASSERT_TRUE(CampaignHeard(r, "timer stop")) << log;
    int32_t atEnd = -1;
    for (const Frame& f : frames) {
        if (f.time > start + 3.0f && f.time < start + 3.3f) {
            EXPECT_NEAR(f.timer, 3, 1) << f.time;
        }
        if (f.courseDone && atEnd < 0) atEnd = f.timer;
        if (f.courseDone) {
            EXPECT_EQ(f.timer, atEnd) << f.time;
        }
    }
    EXPECT_GE(atEnd, 3);
    // Hidden once the user is within 100 m of the first turret.
    EXPECT_LT(CampaignEventTime(r, "voice misn0109.wav"), CampaignEventTime(r, "timer hide")) << log;
    EXPECT_NEAR(CampaignEventTime(r, "timer hide"), CampaignEventTime(r, "voice misn0111.wav"), 0.001f) << log;

    // The radius: 40 m up to the speech after "path_3", 60 m from it on.
    for (const Frame& f : frames) EXPECT_FLOAT_EQ(f.radius, f.speech ? 60.0f : 40.0f) << f.time;
    EXPECT_GE(CampaignEventTime(r, "voice misn0105.wav") - CampaignEventTime(r, "voice misn0104.wav"), 8.0f) << log;

    // "Combat Training" first, then "Combat Training 2".
    const float first = CampaignEventTime(r, "mark svturr0_turrettank on");
    const float second = CampaignEventTime(r, "mark svturr1_turrettank on");
    ASSERT_GE(first, 0.0f) << log;
    EXPECT_GT(second, first) << log;
    EXPECT_NE(firstName, 0);
    EXPECT_NE(secondName, firstName);
    EXPECT_EQ(firstSprite, firstName);
    EXPECT_EQ(secondSprite, secondName);

    // Won 10 s after the second turret fell.
    const CampaignEnd end = CampaignResult(r);
    EXPECT_EQ(end.kind, "won") << log;
    EXPECT_EQ(end.name, "misn01w1.des") << log;
    EXPECT_NEAR(end.time, CampaignEventTime(r, "voice misn0121.wav") + 10.0f, 0.2f) << log;
}

// The course can be seen: the nav at its start carries the objective mark from the first frame,
// and each nav the user comes to hands the mark on to the next. While the start is not reached
// the reminder shows the first objective again as still to do (white), not as done (green).
TEST_F(Misn01Test, Misn01NavsMarkTheNextPointAndTheReminderShowsTheObjectiveAsNotDone) {
    const std::string walk = "until voice misn0101 max 1\nwait 31\nmove user path:path_1:0\nwait 0.1\n"
                             "move user path:path_1:2\nwait 0.1\nmove user path:path_1:4\nwait 0.1\n";
    const WalkResult r = CampaignWalk("misn01.qmn", walk);
    const std::string log = CampaignLog(r);
    EXPECT_LT(CampaignEventTime(r, "mark course1_0 on"), 0.1f) << log;
    const float reminder = CampaignEventTimes(r, "objective misn0101.otf white").back();
    EXPECT_GT(reminder, 30.0f) << log;
    const float started = CampaignEventTime(r, "timer start 0");
    ASSERT_GT(started, reminder) << log;
    for (float t : CampaignEventTimes(r, "objective misn0101.otf green")) EXPECT_GE(t, started) << log;
    // At the start the mark goes on to the second corner (the path's fifth point), past the points
    // between, and from there to the third.
    EXPECT_NEAR(CampaignEventTime(r, "mark course1_0 off"), started, 0.1f) << log;
    EXPECT_NEAR(CampaignEventTime(r, "mark course1_4 on"), started, 0.1f) << log;
    const float second = CampaignEventTime(r, "mark course1_4 off");
    EXPECT_GT(second, started + 0.15f) << log;
    EXPECT_NEAR(CampaignEventTime(r, "mark course1_9 on"), second, 0.001f) << log;
    EXPECT_EQ(CampaignEventTimes(r, " on").size(), 3u) << log;
}

TEST_F(Misn01Test, Misn01SaveTheMissionFileLoadsTheDefaultsAndAGameSavedOnTheCourseContinuesIt) {
    Seen loaded, seen;
    bool first = true;
    const std::string walk = kToStart + Fly("path_1", 1) + Fly("path_2", 0, 1) + "savepoint\n" + Fly("path_2", 2) +
                             "until voice misn0104 max 1\n";
    const WalkResult r = CampaignWalk("misn01.qmn", walk, true, [&] {
        if (first && CampaignScript<M>()) {
            Watch(&loaded)();
            first = false;
        }
        Watch(&seen)();
    });
    const std::string log = CampaignLog(r);
    // The mission file: every flag clear, no warning due, the narrow radius, no warning counted.
    EXPECT_TRUE(std::none_of(std::begin(loaded.flags), std::end(loaded.flags), [](bool b) { return b; }));
    EXPECT_FLOAT_EQ(loaded.radius, 40.0f);
    EXPECT_EQ(loaded.warnings, 0);
    // Saved halfway along "path_2" and loaded: the paths are the map's again and the course goes
    // on to the end of "path_2".
    EXPECT_TRUE(CampaignHeard(r, "voice misn0104.wav")) << log;
    EXPECT_EQ(seen.paths, (std::vector<std::string>{"path_1", "path_2", "path_3", "path_5"}));
    EXPECT_TRUE(seen.flags[M::kPath2Done]);
}

TEST_F(Misn01Test, Misn01SoundTheMixerIsSilentBeforeTheOpeningMessageAndNotWhileItPlays) {
    // The loudness of what the mixer mixed in each frame, and whether the message had started.
    std::vector<std::pair<double, bool>> mixed;
    const WalkResult r = CampaignWalk("misn01.qmn", "wait 0.6\n", false, [&] {
        const std::vector<int16_t>& rec = PlatSound_Record();
        double sum = 0.0;
        for (int16_t s : rec) sum += double(s) * s;
        const double rms = rec.empty() ? 0.0 : std::sqrt(sum / double(rec.size()));
        const M* m = CampaignScript<M>();
        mixed.emplace_back(rms, m && m->flags[M::kStarted]);
        PlatSound_ClearRecord();
    });
    const std::string log = CampaignLog(r);
    ASSERT_TRUE(CampaignHeard(r, "voice misn0101.wav")) << log;
    int before = 0, loud = 0;
    for (size_t k = 0; k < mixed.size(); ++k) {
        // A frame's mix is read at the start of the next one: read before the script's first
        // step, it holds everything up to the message.
        if (!mixed[k].second) {
            ++before;
            EXPECT_EQ(mixed[k].first, 0.0) << k;
        } else if (mixed[k].first > 0.0) {
            ++loud;
        }
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(loud, 5);
}

}  // namespace
