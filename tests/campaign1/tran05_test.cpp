// The scavenger escort on "misn02b" played headless: the opening shots and how they end, the
// orders each enemy fighter gets, the fighters of the second scrap field, the fall-back after the
// first enemy hit, the rescue, and the ends that wait for their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aipath.h"
#include "core/clock.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "missions/training/tran05mission.h"
#include "missions/scripthelpers.h"

#include "campaign_walk.h"

namespace {

using T = Tran05Mission;

class Tran05Test : public AppFixture {};

// Both shots skipped with the cancel key, the scavenger built at the recycler.
const std::string kSkipOpening =
    "until camera on max 1\nwait 1.6\nkey Space\nwait 1.7\nkey Space\nuntil camera off max 1\n"
    "build avscav 1 avrecy-1_recycler\nwait 0.1\n";

int LineOf(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    return at == std::string::npos ? -1 : static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
}

GameObject* Newest(const char* cls) {
    GameObject* newest = nullptr;
    for (GameObject* o : GameObject_List()) {
        if (!o->entity || !o->objClass || std::strncmp(o->objClass->defName, cls, 8) != 0) continue;
        if (!newest || (o->GetObjHandle() & kHandleSerialMask) > (newest->GetObjHandle() & kHandleSerialMask)) newest = o;
    }
    return newest;
}

std::vector<float> Times(const WalkResult& r, const std::string& what) {
    std::vector<float> times;
    for (const std::string& line : r.log) {
        if (line.size() < what.size() || line.compare(line.size() - what.size(), what.size(), what) != 0) continue;
        unsigned frame = 0;
        float t = 0.0f;
        if (std::sscanf(line.c_str(), "%u %f", &frame, &t) == 2) times.push_back(t);
    }
    return times;
}

// When each shot ended, and when the opening message did.
struct Opening {
    float firstEnd = -1.0f, secondEnd = -1.0f, voiceEnd = -1.0f;
};
std::function<void()> WatchOpening(Opening* o) {
    return [o] {
        const T* m = CampaignScript<T>();
        if (!m || !m->flags[T::kStarted]) return;
        const float now = Clock_GetTime();
        if (o->firstEnd < 0.0f && !m->flags[T::kFirstShot]) o->firstEnd = now;
        if (o->secondEnd < 0.0f && o->firstEnd >= 0.0f && !m->flags[T::kSecondShot]) o->secondEnd = now;
        if (o->voiceEnd < 0.0f && !m->flags[T::kSecondShot] && o->secondEnd < 0.0f) return;
        if (o->voiceEnd < 0.0f && Seam_Audio().audioMessageIsDone(m->voice)) o->voiceEnd = now;
    };
}

TEST_F(Tran05Test, Tran05OpeningEachShotEndsOnTheCancelKey) {
    Opening seen;
    const WalkResult r = CampaignWalk("misn02b.qmn", kSkipOpening, false, WatchOpening(&seen));
    const std::string log = CampaignLog(r);
    EXPECT_EQ(r.log.front(), "mission Tran05Mission");
    // The first press (1.6 s in) ends the first shot, the second (1.7 s later) the second; the
    // 12 s message still plays.
    EXPECT_NEAR(seen.firstEnd, 1.7f, 0.15f) << log;
    EXPECT_NEAR(seen.secondEnd, 3.4f, 0.15f) << log;
    EXPECT_NEAR(CampaignEventTime(r, "camera off"), seen.secondEnd, 0.05f) << log;
    EXPECT_NEAR(CampaignEventTime(r, "voice misn0224.wav"), seen.secondEnd, 0.05f) << log;
    EXPECT_TRUE(CampaignHeard(r, "objective misn02b1.otf white")) << log;
}

TEST_F(Tran05Test, Tran05OpeningBothShotsEndWhenTheOpeningMessageEnds) {
    Opening seen;
    const WalkResult r =
        CampaignWalk("misn02b.qmn", "until camera on max 1\nstep 100\nuntil camera off max 20\n", false, WatchOpening(&seen));
    const std::string log = CampaignLog(r);
    // The message lasts 12 s, less than either path: both shots end with it.
    EXPECT_GT(seen.firstEnd, 11.5f) << log;
    EXPECT_LT(seen.firstEnd, 12.5f) << log;
    EXPECT_NEAR(seen.secondEnd, seen.firstEnd, 0.25f) << log;
    EXPECT_NEAR(CampaignEventTime(r, "camera off"), seen.secondEnd, 0.15f) << log;
    // The decoy of the second shot is gone with the scene.
    EXPECT_TRUE(CampaignHeard(r, "voice misn0224.wav")) << log;
}

TEST_F(Tran05Test, Tran05FightersTheFirstPatrolsMarkedALaterOneAttacksNearThePodAndPatrolsElsewhere) {
    struct Order {
        int32_t what = -1;
        uint32_t who = 0;
        std::string path;
        bool marked = false;
    };
    std::vector<Order> orders;
    uint32_t scavenger = 0, last = 0;
    const std::string walk = kSkipOpening +
                             "build svfigh 2 path:spawn1:0\nwait 0.1\n"
                             "build svfigh 2 path:spawn2:0\nwait 0.1\n"
                             "move new:avscav apscrap-1_camerapod\nwait 0.1\n"
                             "build svfigh 2 path:spawn2:0\nwait 0.1\n";
    // The step after each of the walk's builds.
    std::vector<int> afterBuild;
    for (size_t at = walk.find("build svfigh"); at != std::string::npos; at = walk.find("build svfigh", at + 1))
        afterBuild.push_back(static_cast<int>(std::count(walk.begin(), walk.begin() + static_cast<long>(at), '\n')) + 2);
    const WalkResult r = CampaignWalk("misn02b.qmn", walk, false, {}, [&](int line) {
        // Right after a build step, before any frame: the orders the new fighter was given.
        if (std::find(afterBuild.begin(), afterBuild.end(), line) == afterBuild.end()) return;
        GameObject* f = Newest("svfigh");
        if (const T* m = CampaignScript<T>()) scavenger = m->handles[T::kScavenger];
        if (!f || f->GetObjHandle() == last) return;
        last = f->GetObjHandle();
        Order o;
        o.what = f->nextCmd.what;
        o.who = f->nextCmd.who;
        o.path = f->nextCmd.where ? f->nextCmd.where->label : "";
        o.marked = f->isObjective != 0;
        orders.push_back(o);
    });
    std::string log = CampaignLog(r);
    for (const Order& o : orders) log += "order " + std::to_string(o.what) + " " + o.path + "\n";
    ASSERT_EQ(orders.size(), 3u) << log;
    EXPECT_EQ(orders[0].what, 3);
    EXPECT_EQ(orders[0].path, "patrol1");
    EXPECT_TRUE(orders[0].marked);
    EXPECT_TRUE(CampaignHeard(r, "mark svfigh0_wingman on")) << log;
    // The scavenger far from the camera pod: along "patrol2", unmarked.
    EXPECT_EQ(orders[1].what, 3);
    EXPECT_EQ(orders[1].path, "patrol2");
    EXPECT_FALSE(orders[1].marked);
    // Within 200 m of it: after the scavenger.
    EXPECT_EQ(orders[2].what, 4);
    EXPECT_NE(orders[2].who, 0u);
    EXPECT_EQ(orders[2].who, scavenger);
    EXPECT_FALSE(orders[2].marked);
}

// The scavenger kept whole, so that the fighters' shots neither end the mission nor send it home.
void KeepScavenger() {
    const T* m = CampaignScript<T>();
    if (!m) return;
    if (GameObject* s = GameObject::FromHandle(m->handles[T::kScavenger])) {
        s->AddHealth(1e6f);
        s->enemyShot = kNeverTime;
    }
}

TEST_F(Tran05Test, Tran05FightersAfterTheSecondFieldOneComesEvery45Seconds) {
    std::string walk = kSkipOpening +
                       "move new:avscav sscr_171_scrap\nuntil voice misn0233 max 1\n"
                       "move new:avscav sscr_176_scrap\nwait 0.2\n";
    // A second at a time, for two minutes.
    for (int k = 0; k < 125; ++k) walk += "skip 0.9\nwait 0.1\n";
    const WalkResult r = CampaignWalk("misn02b.qmn", walk, false, KeepScavenger);
    const std::string log = CampaignLog(r);
    const std::vector<float> builds = Times(r, "build svfigh 2");
    // spawn1 at the first field, spawn2 at the second, then 30 s later and every 45 s.
    ASSERT_GE(builds.size(), 5u) << log;
    EXPECT_NEAR(builds[2] - builds[1], 30.0f, 1.1f) << log;
    for (size_t k = 3; k < builds.size(); ++k) EXPECT_NEAR(builds[k] - builds[k - 1], 45.0f, 1.1f) << log;
    EXPECT_EQ(CampaignResult(r).kind, "running") << log;
}

TEST_F(Tran05Test, Tran05EscortTheFallBackFollowsTheFirstEnemyHitAndTheRescueTheReturn) {
    const std::string walk = kSkipOpening +
                             "move new:avscav sscr_171_scrap\nuntil voice misn0233 max 1\n"
                             "move new:avscav sscr_176_scrap\nwait 0.2\nkill all:svfigh\nwait 3\n"
                             "wait 0.1\nuntil voice misn0225 max 1\n"
                             "move new:avscav path:retreat:2\nuntil voice misn0228 max 1\nwait 11\n";
    const int hitLine = LineOf(walk, "wait 0.1\nuntil voice misn0225");
    float hitAt = -1.0f;
    int32_t fallBackOrder = -1, fallBackPoints = -1;
    uint32_t fallBackTarget = 0, building = 0;
    float healthBefore = -1.0f, healthAfter = -1.0f;
    int32_t hunterOrder = -1;
    uint32_t hunterTarget = 0, second = 0;
    const WalkResult r = CampaignWalk(
        "misn02b.qmn", walk, false,
        [&] {
            const T* m = CampaignScript<T>();
            if (!m) return;
            GameObject* s = GameObject::FromHandle(m->handles[T::kScavenger]);
            if (!s) return;
            if (m->flags[T::kFellBack] && fallBackOrder < 0) {
                fallBackOrder = s->nextCmd.what ? s->nextCmd.what : s->curCmd.what;
                fallBackTarget = s->nextCmd.what ? s->nextCmd.who : s->curCmd.who;
                const AiPath* way = s->nextCmd.what ? s->nextCmd.where : s->curCmd.where;
                fallBackPoints = way ? way->PointCount() : 0;
                building = m->handles[T::kBuilding];
            }
            // The health top-up: the scavenger is worn down once the rescue starts.
            if (m->flags[T::kRescue] && healthBefore < 0.0f) {
                s->curHealth = s->maxHealth * 0.25f;
                healthBefore = s->curHealth;
            } else if (healthBefore >= 0.0f && healthAfter < 0.0f && Clock_GetTime() > m->topUpTime - 0.5f &&
                       s->curHealth > healthBefore) {
                healthAfter = s->curHealth;
            }
            second = m->handles[T::kSecondScavenger];
            if (GameObject* h = Newest("svfigh"); h && m->hunterTime > 1e4f && second && hunterOrder < 0) {
                hunterOrder = h->nextCmd.what ? h->nextCmd.what : h->curCmd.what;
                hunterTarget = h->nextCmd.what ? h->nextCmd.who : h->curCmd.who;
            }
        },
        [&](int line) {
            if (line != hitLine) return;
            const T* m = CampaignScript<T>();
            ASSERT_NE(m, nullptr);
            // No fall-back while the scavenger was not hit.
            EXPECT_FALSE(m->flags[T::kFellBack]);
            GameObject* s = GameObject::FromHandle(m->handles[T::kScavenger]);
            ASSERT_NE(s, nullptr);
            hitAt = Clock_GetTime();
            s->enemyShot = hitAt;
        });
    const std::string log = CampaignLog(r);
    ASSERT_GE(hitAt, 0.0f) << log;
    const float fallBack = CampaignEventTime(r, "voice misn0225.wav");
    EXPECT_GE(fallBack, hitAt - 0.01f) << log;
    EXPECT_LT(fallBack, hitAt + 0.1f) << log;
    EXPECT_TRUE(CampaignHeard(r, "objective misn02b2.otf white")) << log;
    EXPECT_EQ(fallBackOrder, 5);
    EXPECT_EQ(fallBackTarget, building);
    EXPECT_EQ(fallBackPoints, 2) << "along a path from the scavenger to the building";
    // The rescue: the second scavenger built, marked, and a fighter after it 10 s later.
    const float rescue = CampaignEventTime(r, "voice misn0228.wav");
    EXPECT_GT(rescue, fallBack) << log;
    EXPECT_NEAR(CampaignEventTime(r, "build avscav 1"), rescue, 0.01f) << log;
    EXPECT_TRUE(CampaignHeard(r, "mark avscav0_scavenger on")) << log;
    const std::vector<float> builds = Times(r, "build svfigh 2");
    ASSERT_FALSE(builds.empty());
    EXPECT_NEAR(builds.back(), rescue + 10.0f, 0.1f) << log;
    EXPECT_EQ(hunterOrder, 4);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(hunterTarget, second);
    EXPECT_GT(healthAfter, healthBefore);
}

// The win's and the loss's message, and the frame the end came in.
struct EndWatch {
    float doneAt = -1.0f;
};
std::function<void()> WatchEnd(EndWatch* w) {
    return [w] {
        const T* m = CampaignScript<T>();
        if (!m || w->doneAt >= 0.0f) return;
        if ((m->flags[T::kWinVoice] || m->flags[T::kLossVoice]) && Seam_Audio().audioMessageIsDone(m->voice))
            w->doneAt = Clock_GetTime();
    };
}

TEST_F(Tran05Test, Tran05EndingTheWinWaitsForItsMessageAndTheLossForItsOwn) {
    struct Case {
        const char* walk;
        const char* voice;
        const char* kind;
        const char* debrief;
    };
    const Case cases[] = {
        {"misn02b-win.walk", "voice misn0234.wav", "won", "misn02w1.des"},
        {"misn02b-lose.walk", "voice misn0227.wav", "lost", "misn02l1.des"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        EndWatch w;
        const WalkResult r =
            CampaignWalk("misn02b.qmn", CampaignReadFile(std::string(GV_SOURCE_DIR "/content/walkthroughs/") + c.walk),
                         false, WatchEnd(&w));
        const std::string log = CampaignLog(r);
        const float voice = CampaignEventTime(r, c.voice);
        ASSERT_GE(voice, 0.0f) << log;
        // Each message lasts 3 s: the end comes once it is over, not before.
        EXPECT_GE(w.doneAt, voice + 3.0f) << log;
        const CampaignEnd end = CampaignResult(r);
        EXPECT_EQ(end.kind, c.kind) << log;
        EXPECT_EQ(end.name, c.debrief) << log;
        EXPECT_GE(end.time, w.doneAt) << log;
        EXPECT_LT(end.time, w.doneAt + 0.2f) << log;
    }
}

TEST_F(Tran05Test, Tran05SaveTheMissionFileLoadsTheDefaults) {
    bool checked = false;
    const WalkResult r = CampaignWalk("misn02b.qmn", "wait 0.1\n", false, [&] {
        const T* m = CampaignScript<T>();
        if (!m || checked) return;
        checked = true;
        EXPECT_TRUE(std::none_of(std::begin(m->flags), std::end(m->flags), [](bool b) { return b; }));
        EXPECT_TRUE(std::all_of(std::begin(m->handles), std::end(m->handles), [](uint32_t h) { return h == 0; }));
        EXPECT_FLOAT_EQ(m->fighterTime, 99999.0f);
        EXPECT_FLOAT_EQ(m->topUpTime, 99999.0f);
        EXPECT_FLOAT_EQ(m->hunterTime, 99999.0f);
    });
    EXPECT_TRUE(checked) << CampaignLog(r);
}

}  // namespace
