// The base defence on "misn03" played headless: the waves and their orders, the tower's repair,
// the turret objective, the enemy-base scene and the transports, the losses one by one, the
// geyser tanks, the closing camera's descent and the win when the closing scene is cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ai/aipath.h"
#include "core/clock.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "missions/campaign1/misn03mission.h"
#include "missions/scripthelpers.h"

#include "campaign_walk.h"

namespace {

using M = Misn03Mission;

class Misn03Test : public AppFixture {};

// The starting fighters shot down at once.
const std::string kOpening = "until voice misn0311 max 1\nkill svfigh1\nkill svfigh2\nwait 0.1\n";
const std::string kFourTurrets =
    "build avturr 1 path:base:0\nbuild avturr 1 path:recycle_point:0\n"
    "build avturr 1 path:solar_spot:0\nbuild avturr 1 path:inbase_path:0\n";
// Each wave destroyed as it comes, up to the enemy count at 530 s and its scene.
const std::string kWavesToScene =
    "skip 200\nwait 0.2\nkill all:svfigh\n"
    "skip 110\nwait 0.2\nkill all:svfigh\n"
    "skip 120\nwait 0.2\nkill all:svfigh\nkill all:svtank\nkill all:svapc\n"
    "skip 100\nuntil camera on max 2\n";
const std::string kSkipScene = "wait 1.6\nkey Space\nuntil camera off max 1\nuntil voice misn0306 max 1\n";
const std::string kTransportsAtPad = "move all:avapc path:rescue_path:2\nuntil voice misn0310 max 1\n";

int Count(const WalkResult& r, const std::string& what) {
    return static_cast<int>(std::count_if(r.log.begin(), r.log.end(), [&](const std::string& line) {
        return line.size() >= what.size() && line.compare(line.size() - what.size(), what.size(), what) == 0;
    }));
}

int LiveOf(const char* cls, int team) {
    int n = 0;
    for (GameObject* o : GameObject_List())
        if (o->entity && !(o->entity->flags & kEntityDead) && o->team == team && o->objClass &&
            std::strncmp(o->objClass->defName, cls, 8) == 0)
            ++n;
    return n;
}

// An order as the unit holds it: the pending one, else the one being carried out.
struct Order {
    int32_t what = -1;
    uint32_t who = 0;
};
Order OrderOf(uint32_t handle) {
    const GameObject* o = GameObject::FromHandle(handle);
    if (!o) return {};
    const AiCmdInfo& c = o->nextCmd.what ? o->nextCmd : o->curCmd;
    return Order{c.what, c.who};
}

// A player who does nothing: the two opening fighters come from afar and take the tower, but
// not before a newcomer has had two minutes to find it and fight them there.
TEST_F(Misn03Test, Misn03IdleTheTowerStandsTwoMinutesThenTheMissionIsLost) {
    float towerGone = -1.0f;
    // Long enough for the loss to come whatever its hour: the walk ends with the mission.
    const WalkResult r = CampaignWalk("misn03.qmn", "wait 600\n", false, [&] {
        const M* m = CampaignScript<M>();
        if (!m || !m->flags[M::kStarted] || towerGone >= 0.0f) return;
        const GameObject* tower = GameObject::FromHandle(m->handles[M::kTower]);
        if (!tower || (tower->entity->flags & kEntityDead)) towerGone = Clock_GetTime();
    });
    const std::string log = CampaignLog(r);
    const CampaignEnd end = CampaignResult(r);
    EXPECT_EQ(end.kind, "lost") << log;
    EXPECT_EQ(end.name, "misn03f1.des") << log;
    ASSERT_GT(towerGone, 0.0f) << log;
    EXPECT_GE(towerGone, 120.0f) << log;
}

// The briefing's ask as a player meets it before the first wave: the recycler sent to the base's
// geyser (its row Five, GO TO GEYSER Four) in the mission's first second, as a player who acts at
// once does, is not stopped short by the mission's opening and deploys there, and four turrets
// ordered from its page, paid from the starting scrap and what the scavengers bring in, stand
// where the tower's count finds them.
TEST_F(Misn03Test, Misn03TurretsFromTheRecyclerOnItsGeyserMeetTheObjectiveBeforeTheFirstWave) {
    std::string walk = kOpening +
                       "key Five\nwait 0.5\nkey Four\nwait 0.5\n"
                       "until near avrec3-1_recycler base_geyser 5 max 60\n"
                       // The starting scrap pays for one turret; the scavengers bring the rest.
                       "until time 40 max 60\n";
    for (int i = 0; i < 6; ++i) walk += "key Five\nwait 0.5\nkey Three\nwait 10\n";
    // Up to just before the first wave.
    walk += "until time 199 max 200\n";
    int turrets = 0;
    const WalkResult r = CampaignWalk("misn03.qmn", walk, false, [&] {
        if (const M* m = CampaignScript<M>())
            turrets = static_cast<int>(std::count_if(m->handles + M::kUserTurret, m->handles + M::kUserTurret + 10,
                                                     [](uint32_t h) { return h != 0; }));
    });
    const std::string log = CampaignLog(r);
    const float green = CampaignEventTime(r, "objective misn0302.otf green");
    ASSERT_GE(green, 0.0f) << log;
    EXPECT_LT(green, 200.0f) << log;
    EXPECT_GE(turrets, 4) << log;
}

TEST_F(Misn03Test, Misn03WavesComeAt200310And430WithTheirOrdersAndTheTowerIsRepaired) {
    // The first starting fighter is kept alive for wave 2's order against "scav1".
    // Each skip lands just short of a wave's time; the frames after it see the wave come.
    const std::string walk = "until voice misn0311 max 1\nkill svfigh2\nwait 1.5\n" +
                             std::string("skip 198.3\nwait 0.4\nskip 109.6\nwait 0.4\nskip 119.6\nwait 0.4\n");
    std::map<int, Order> orders;  // by handle slot, as first seen
    std::map<int, uint32_t> targets;
    float healthAt1 = -1.0f, healthAt2 = -1.0f;
    bool damaged = false;
    const WalkResult r = CampaignWalk("misn03.qmn", walk, false, [&] {
        M* m = CampaignScript<M>();
        if (!m || !m->flags[M::kStarted]) return;
        GameObject* tower = GameObject::FromHandle(m->handles[M::kTower]);
        // The tower worn down once, then its health read a second apart.
        if (tower && !damaged) {
            tower->curHealth = tower->maxHealth * 0.5f;
            damaged = true;
            healthAt1 = -1.0f;
        } else if (tower && healthAt1 < 0.0f && Clock_GetTime() > 0.5f) {
            healthAt1 = tower->curHealth;
        } else if (tower && healthAt2 < 0.0f && Clock_GetTime() > 1.52f) {
            healthAt2 = tower->curHealth;
        }
        for (int slot : {M::kWave1A, M::kWave1B, M::kWave2A, M::kWave2B, M::kWave3Apc, M::kWave3Tank, M::kWave3Fighter,
                         M::kFighter1})
            if (m->handles[slot] && !orders.count(slot) && (slot != M::kFighter1 || m->flags[M::kWave2])) {
                orders[slot] = OrderOf(m->handles[slot]);
            }
        for (int slot : {M::kTower, M::kArray, M::kRecycler, M::kScav1}) targets[slot] = m->handles[slot];
    });
    const std::string log = CampaignLog(r);
    // The builds at 200, 310 and 430 s.
    std::vector<float> times;
    for (const std::string& line : r.log) {
        unsigned f = 0;
        float t = 0.0f;
        char what[32] = {};
        if (std::sscanf(line.c_str(), "%u %f build %31s", &f, &t, what) == 3 && std::string(what) != "avfigh" &&
            std::string(what) != "avtank")
            times.push_back(t);
    }
    ASSERT_EQ(times.size(), 7u) << log;
    for (int k : {0, 1}) EXPECT_NEAR(times[k], 200.0f, 0.1f) << log;
    for (int k : {2, 3}) EXPECT_NEAR(times[k], 310.0f, 0.1f) << log;
    for (int k : {4, 5, 6}) EXPECT_NEAR(times[k], 430.0f, 0.1f) << log;
    // The reinforcements come with wave 3.
    EXPECT_NEAR(CampaignEventTime(r, "voice misn0314.wav"), times[4], 0.05f) << log;

    const uint32_t tower = targets[M::kTower];
    EXPECT_EQ(orders[M::kWave1A].what, 4);
    EXPECT_EQ(orders[M::kWave1A].who, tower);
    EXPECT_EQ(orders[M::kWave1B].what, 3);
    EXPECT_EQ(orders[M::kWave1B].who, tower);
    EXPECT_EQ(orders[M::kWave2A].who, tower);
    EXPECT_EQ(orders[M::kWave2B].who, tower);
    EXPECT_EQ(orders[M::kFighter1].what, 4);
    EXPECT_EQ(orders[M::kFighter1].who, targets[M::kScav1]);
    EXPECT_EQ(orders[M::kWave3Apc].who, targets[M::kRecycler]);
    EXPECT_EQ(orders[M::kWave3Tank].who, targets[M::kArray]);
    EXPECT_EQ(orders[M::kWave3Fighter].who, targets[M::kScav1]);

    // 50 a second.
    ASSERT_GT(healthAt1, 0.0f);
    EXPECT_NEAR(healthAt2 - healthAt1, 50.0f, 0.01f);
}

TEST_F(Misn03Test, Misn03TurretsTheObjectiveTurnsGreenWithMoreThanThreeNearTheTower) {
    const std::string three =
        "build avturr 1 path:base:0\nbuild avturr 1 path:recycle_point:0\nbuild avturr 1 path:solar_spot:0\n";
    const std::string walk = kOpening + three + "skip 60\nwait 5.5\nbuild avturr 1 path:inbase_path:0\nwait 5.5\n";
    int kept = 0;
    const WalkResult r = CampaignWalk("misn03.qmn", walk, false, [&] {
        const M* m = CampaignScript<M>();
        if (!m) return;
        kept = static_cast<int>(std::count_if(m->handles + M::kUserTurret, m->handles + M::kUserTurret + 10,
                                              [](uint32_t h) { return h != 0; }));
    });
    const std::string log = CampaignLog(r);
    const float green = CampaignEventTime(r, "objective misn0302.otf green");
    ASSERT_GE(green, 0.0f) << log;
    // Three turrets were counted for 5 s; the fourth made it green at the next count.
    EXPECT_GT(green, 65.5f) << log;
    EXPECT_LT(green, 71.5f) << log;
    EXPECT_EQ(kept, 4);
}

TEST_F(Misn03Test, Misn03SceneTheEnemyCountStartsTheEnemyBaseAndItsEndBuildsTheTransports) {
    struct Case {
        const char* name;
        std::string end;  // how the scene ends
        float length;     // from its start to the transports
    };
    const Case cases[] = {{"cancelled", kSkipScene, 1.7f}, {"played", "until camera off max 16\n", 14.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WalkResult r = CampaignWalk("misn03.qmn", kOpening + kWavesToScene + c.end);
        const std::string log = CampaignLog(r);
        const float clear = CampaignEventTime(r, "voice misn0305.wav");
        ASSERT_GT(clear, 530.0f) << log;
        EXPECT_NEAR(CampaignEventTime(r, "camera on"), clear, 0.01f) << log;
        EXPECT_NEAR(CampaignEventTime(r, "build svrecy 2"), clear, 0.01f) << log;
        const float transports = CampaignEventTime(r, "build avapc 1");
        EXPECT_NEAR(transports, clear + c.length, 0.15f) << log;
        EXPECT_EQ(Count(r, "build avapc 1"), 2) << log;
        EXPECT_NEAR(CampaignEventTime(r, "camera off"), transports, 0.01f) << log;
        EXPECT_TRUE(CampaignHeard(r, "mark launch_pad on")) << log;
        EXPECT_TRUE(CampaignHeard(r, "objective misn0303.otf white")) << log;
    }
}

TEST_F(Misn03Test, Misn03WinCancellingTheClosingSceneWinsAtOnce) {
    int32_t heightAtStart = 0, heightLater = 0;
    uint32_t framesBetween = 0;
    bool counting = false;
    const WalkResult r = CampaignWalk(
        "misn03.qmn",
        kOpening + kWavesToScene + kSkipScene + kTransportsAtPad + "move user launch_pad\nuntil voice misn0316 max 1\n"
                                                                    "wait 1.6\nkey Space\nwait 0.2\n",
        false, [&] {
            const M* m = CampaignScript<M>();
            if (!m || !m->flags[M::kClosingCamera] || m->flags[M::kWon]) return;
            // The closing camera descends 15 height units a frame at this fixed step.
            if (!counting) {
                heightAtStart = m->cameraHeight;
                counting = true;
            } else {
                heightLater = m->cameraHeight;
                ++framesBetween;
            }
        });
    const std::string log = CampaignLog(r);
    ASSERT_GT(framesBetween, 10u) << log;
    EXPECT_EQ(heightAtStart - heightLater, static_cast<int32_t>(15 * framesBetween));
    const float cancel = CampaignLastEventTime(r, "camera off");
    const float closing = CampaignEventTime(r, "voice misn0316.wav");
    EXPECT_GT(cancel, closing + 1.5f) << log;
    const CampaignEnd end = CampaignResult(r);
    EXPECT_EQ(end.kind, "won") << log;
    EXPECT_EQ(end.name, "misn03w1.des") << log;
    EXPECT_LT(end.time, cancel + 0.05f) << log;
}

TEST_F(Misn03Test, Misn03LossesEachEndsWithItsOwnDebriefing) {
    struct Case {
        const char* name;
        std::string walk;
        const char* debrief;
        const char* voice;  // the last time it played, and the end that long after it (null: none)
        float delay;
    };
    const std::string toPad = kOpening + kWavesToScene + kSkipScene;
    const Case cases[] = {
        {"tower", kOpening + "kill solar1\nwait 0.1\nskip 10\nwait 0.2\n", "misn03f1.des", "voice misn0302.wav", 10.0f},
        {"tower behind turrets", kOpening + kFourTurrets + "skip 60\nwait 0.2\nkill solar1\nwait 0.1\nskip 10\nwait 0.2\n",
         "misn03f2.des", "voice misn0302.wav", 10.0f},
        {"array", kOpening + "kill solar2\nwait 0.1\nskip 10\nwait 0.2\n", "misn03f3.des", "voice misn0303.wav", 10.0f},
        {"transport", toPad + "kill new:avapc\nwait 0.1\nskip 10\nwait 0.2\n", "misn03f4.des", "voice misn0304.wav", 10.0f},
        {"second reminder", toPad + kTransportsAtPad + "skip 120\nwait 0.1\nskip 120\nwait 0.1\nskip 120\nwait 1.2\n",
         "misn03f5.des", "voice misn0310.wav", 121.0f},
        {"launch pad", kOpening + "kill launch_pad\nwait 1.2\n", "nofile", nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WalkResult r = CampaignWalk("misn03.qmn", c.walk);
        const std::string log = CampaignLog(r);
        const CampaignEnd end = CampaignResult(r);
        EXPECT_EQ(end.kind, "lost") << log;
        EXPECT_EQ(end.name, c.debrief) << log;
        if (c.voice) {
            EXPECT_NEAR(end.time, CampaignLastEventTime(r, c.voice) + c.delay, 0.2f) << log;
        }
    }
}

TEST_F(Misn03Test, Misn03LossesTheTowerAndTheArrayNoLongerCountOnceTheEnemyCountReachedZero) {
    const WalkResult r = CampaignWalk("misn03.qmn", kOpening + kWavesToScene + kSkipScene +
                                                        "kill solar1\nkill solar2\nwait 0.1\nskip 10\nwait 0.5\n");
    const std::string log = CampaignLog(r);
    EXPECT_FALSE(CampaignHeard(r, "voice misn0302.wav")) << log;
    EXPECT_FALSE(CampaignHeard(r, "voice misn0303.wav")) << log;
    EXPECT_EQ(CampaignResult(r).kind, "running") << log;
}

TEST_F(Misn03Test, Misn03GeyserTheTanksBuiltWhileTheUserStaysAwayStayAHandful) {
    int most = 0;
    const WalkResult r =
        CampaignWalk("misn03.qmn", kOpening + kWavesToScene + kSkipScene + kTransportsAtPad + "step 200\nwait 30\n", false,
                     [&] { most = std::max(most, LiveOf("svtank", 2)); });
    const std::string log = CampaignLog(r);
    // The launch-pad strike's three and two from the geyser's count: no more while they live.
    EXPECT_GE(most, 5) << log;
    EXPECT_LE(most, 6) << log;
    EXPECT_LE(Count(r, "build svtank 2"), 8) << log;
}

TEST_F(Misn03Test, Misn03SaveTheMissionFileLoadsTheDefaultsWithTheStartValues) {
    bool checked = false;
    const WalkResult r = CampaignWalk("misn03.qmn", "wait 0.1\n", false, [&] {
        const M* m = CampaignScript<M>();
        if (!m || checked) return;
        checked = true;
        EXPECT_TRUE(std::none_of(std::begin(m->flags), std::end(m->flags), [](bool b) { return b; }));
        EXPECT_TRUE(std::all_of(std::begin(m->floats), std::end(m->floats), [](float f) { return f == 99999.0f; }));
        // The map's objects by label, every other slot empty.
        const std::map<int, const char*> mapped = {{M::kRecycler, "avrec3-1_recycler"}, {M::kTower, "solar1"},
                                                   {M::kArray, "solar2"},               {M::kGeyser1, "geyser1"},
                                                   {M::kLaunchPad, "launch_pad"},       {M::kCrate1 + 2, "crate3"}};
        for (const auto& [slot, label] : mapped) {
            EXPECT_NE(m->handles[slot], 0u) << label;
            EXPECT_EQ(m->handles[slot], GetHandle(label)) << label;
        }
        int held = 0;
        for (uint32_t h : m->handles) held += h != 0;
        EXPECT_EQ(held, 26);
        EXPECT_EQ(m->cameraHeight, 4000);
        EXPECT_EQ(m->turretCount, 1);
        EXPECT_EQ(m->fighterCount, 1);
        EXPECT_EQ(m->latestVoice, 0);
    });
    EXPECT_TRUE(checked) << CampaignLog(r);
}

}  // namespace
