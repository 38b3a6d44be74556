// The relic map on "misn04" played headless: the site drawn once and kept by a saved game, the
// geyser pods' repair, the relic's patrol or guards, the waves with and without the enemy
// recycler, the voices that play once, the nag, the losses and the win's wait for its voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/aipath.h"
#include "fun3d/gameobject.h"
#include "fun3d/tugsav.h"
#include "missions/campaign1/misn04mission.h"
#include "missions/scripthelpers.h"

#include "campaign_walk.h"

namespace {

using M = Misn04Mission;

class Misn04Test : public AppFixture {};

int Count(const WalkResult& r, const std::string& what) {
    return static_cast<int>(std::count_if(r.log.begin(), r.log.end(), [&](const std::string& line) {
        return line.size() >= what.size() && line.compare(line.size() - what.size(), what.size(), what) == 0;
    }));
}

// The four patrolling fighters gone, so nothing but the script's own craft fights.
const std::string kQuiet =
    "until voice misn0401 max 1\nkill svfigh-1_wingman\nkill svfigh282_wingman\nkill svfigh279_wingman\n"
    "kill svfigh278_wingman\n";

TEST_F(Misn04Test, Misn04SaveTheMissionFileLoadsTheDefaultsWithTheStartValues) {
    bool checked = false;
    const WalkResult r = CampaignWalk("misn04.qmn", "wait 0.1\n", false, [&] {
        const M* m = CampaignScript<M>();
        if (!m || checked) return;
        checked = true;
        EXPECT_TRUE(std::none_of(std::begin(m->b), std::end(m->b), [](bool b) { return b; }));
        EXPECT_TRUE(std::none_of(std::begin(m->h), std::end(m->h), [](uint32_t h) { return h != 0; }));
        for (int k = 0; k < M::kFloatCount; ++k) {
            float expected = 99999.0f;
            if (k == M::kEnemyTugTime) expected = 1e12f;
            else if (k == M::kNagTime) expected = 1e15f;
            else if (k == M::kCinematicEnd) expected = 1e10f;
            else if (k >= M::kTurret1Time && k < M::kTurret1Time + 4) expected = 1e9f;
            EXPECT_EQ(m->f[k], expected) << k;
        }
        EXPECT_EQ(m->i[M::kSite], 0);
        EXPECT_EQ(m->i[M::kWaveStage], 1);
        EXPECT_EQ(m->i[M::kNagCount], 0);
        EXPECT_EQ(GetScrap(1), 20);
    });
    EXPECT_TRUE(checked) << CampaignLog(r);
}

TEST_F(Misn04Test, Misn04TugOnlyATeamOneHaulerBecomesTheUsersTug) {
    int team = -1;
    bool hauler = false;
    const WalkResult r = CampaignWalk("misn04.qmn", kQuiet + "build avhaul 2 path:wave1\nwait 0.1\n"
                                                              "build avhaul 1 avrecy-1_recycler\nwait 0.1\n",
                                      false, [&] {
                                          const M* m = CampaignScript<M>();
                                          if (!m || !m->b[M::kUserHasTug]) return;
                                          team = GetTeamNum(m->h[M::kUserTug]);
                                          hauler = IsOdf(m->h[M::kUserTug], "avhaul");
                                      });
    EXPECT_EQ(team, 1) << CampaignLog(r);
    EXPECT_TRUE(hauler);
}

TEST_F(Misn04Test, Misn04SiteTheRelicStandsAtTheDrawnSiteWhichASavedGameKeeps) {
    int site = -1;
    int changes = 0;
    bool atSite = false;
    const WalkResult r = CampaignWalk("misn04.qmn", kQuiet + "wait 0.5\nsavepoint\nwait 0.5\n", true, [&] {
        M* m = CampaignScript<M>();
        if (!m || !m->b[M::kRelicPlaced]) return;
        if (site != m->i[M::kSite]) {
            ++changes;
            site = m->i[M::kSite];
        }
        const std::string path = "relicstart" + std::to_string(site + 1);
        atSite = GetDistanceToPath(m->h[M::kRelic], path.c_str(), 0) < 5.0f;
    });
    EXPECT_GE(site, 0);
    EXPECT_LE(site, 3);
    EXPECT_EQ(changes, 1) << "the site was drawn again";
    EXPECT_TRUE(atSite);
    EXPECT_EQ(Count(r, "build obdata 0"), 1) << CampaignLog(r);
}

TEST_F(Misn04Test, Misn04PodsTheGeyserPodsGain100EveryStepAndTheBasePodDoesNot) {
    float set[4] = {};
    bool armed = false;
    int checks = 0;
    CampaignWalk("misn04.qmn", kQuiet + "wait 0.3\n", false, [&] {
        M* m = CampaignScript<M>();
        if (!m || !m->b[M::kStarted]) return;
        if (armed) {
            for (int k = 0; k < 4; ++k) {
                GameObject* pod = GameObject::FromHandle(m->h[M::kPod1 + k]);
                ASSERT_NE(pod, nullptr) << k;
                const float expected = k < 3 ? std::min(pod->maxHealth, set[k] + 100.0f) : set[k];
                EXPECT_FLOAT_EQ(pod->curHealth, expected) << k;
            }
            ++checks;
        }
        for (int k = 0; k < 4; ++k) {
            GameObject* pod = GameObject::FromHandle(m->h[M::kPod1 + k]);
            ASSERT_NE(pod, nullptr) << k;
            set[k] = pod->maxHealth * 0.25f;
            pod->SetHull(set[k]);
        }
        armed = true;
    });
    EXPECT_GT(checks, 3);
}

TEST_F(Misn04Test, Misn04RelicThePatrolComesWithin600MOtherwiseTheGuardsAt240) {
    // The user put 550 m from the relic (beside it, then moved back along the line to the start).
    {
        bool moved = false;
        float builtAt = -1.0f;
        const WalkResult r = CampaignWalk("misn04.qmn", kQuiet + "wait 0.5\n", false, [&] {
            M* m = CampaignScript<M>();
            if (!m || !m->b[M::kRelicPlaced] || moved) return;
            GameObject* relic = GameObject::FromHandle(m->h[M::kRelic]);
            GameObject* user = GameObject::FromHandle(m->h[M::kUser]);
            if (!relic || !user || !relic->entity || !user->entity) return;
            const float dx = user->entity->local.posit.x - relic->entity->local.posit.x;
            const float dz = user->entity->local.posit.z - relic->entity->local.posit.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            EXPECT_GT(d, 600.0f) << "the site starts far from the user";
            user->entity->local.posit.x = relic->entity->local.posit.x + dx / d * 550.0f;
            user->entity->local.posit.z = relic->entity->local.posit.z + dz / d * 550.0f;
            moved = true;
        });
        builtAt = CampaignEventTime(r, "build svfigh 2");
        EXPECT_GE(builtAt, 0.0f) << CampaignLog(r);
        EXPECT_LT(builtAt, 0.5f);
        EXPECT_EQ(Count(r, "build svfigh 2"), 6);
    }
    // The user stays away: two guards at 240 s, the relic found 60 s later.
    {
        const WalkResult r = CampaignWalk("misn04.qmn", kQuiet + "kill svrecy-1_recycler\nskip 30\nwait 0.2\n"
                                                                  "kill all:svfigh\nskip 210\nwait 0.3\nskip 60\nwait 0.3\n");
        const float guards = CampaignLastEventTime(r, "build svfigh 2");
        EXPECT_GT(guards, 240.0f) << CampaignLog(r);
        EXPECT_LT(guards, 241.0f);
        EXPECT_EQ(Count(r, "build svfigh 2"), 4) << "two of wave 1, two guards";
        EXPECT_GT(CampaignEventTime(r, "voice misn0406.wav"), 300.0f);
    }
}

TEST_F(Misn04Test, Misn04WavesTheEnemyRecyclerDeadStopsTheLaterWavesAndTheThreatEndsWithTheBuiltCraft) {
    // Destroyed before wave 1: wave 1 still comes (the first wave needs no recycler), no later
    // one. With no wave craft built yet the threat ends at once, as written.
    const WalkResult r = CampaignWalk("misn04.qmn", kQuiet + "kill svrecy-1_recycler\nuntil voice misn0417 max 1\n"
                                                              "skip 30\nwait 0.2\nkill all:svfigh\nwait 0.2\n"
                                                              "skip 150\nwait 0.3\n");
    const std::string log = CampaignLog(r);
    EXPECT_EQ(Count(r, "build svfigh 2"), 2) << log;
    EXPECT_EQ(Count(r, "build svtank 2"), 0) << log;
    EXPECT_EQ(Count(r, "build svturr 2"), 0) << log;
    EXPECT_EQ(Count(r, "voice misn0418.wav"), 0) << "no wave craft lived when it died";
    EXPECT_GE(CampaignEventTime(r, "objective misn0401.otf green"), 0.0f) << log;
    EXPECT_LT(CampaignEventTime(r, "objective misn0401.otf green"), 1.0f) << log;
    // Destroyed while wave 2 lives: "misn0418.wav", and the threat waits for wave 2.
    const WalkResult r2 = CampaignWalk("misn04.qmn", kQuiet + "skip 30\nwait 0.2\nkill all:svfigh\n"
                                                               "until voice misn0403 max 1\nskip 60\nwait 0.2\n"
                                                               "kill svrecy-1_recycler\nuntil voice misn0418 max 1\n"
                                                               "wait 0.5\nkill all:svtank\nkill all:svfigh\nwait 0.2\n"
                                                               "skip 100\nwait 0.2\n");
    const std::string log2 = CampaignLog(r2);
    const float ended = CampaignEventTime(r2, "objective misn0401.otf green");
    EXPECT_GT(ended, CampaignEventTime(r2, "voice misn0418.wav") + 0.4f) << log2;
    EXPECT_EQ(Count(r2, "build svtank 2"), 1) << log2;
    EXPECT_EQ(Count(r2, "build svfigh 2"), 3) << log2;
}

TEST_F(Misn04Test, Misn04VoicesEachWaveVoiceAndNearVoicePlaysOnceAndTheWinWaitsForTheRetreatVoices) {
    // Every wave brought beside the recycler, held there a while, then destroyed.
    // The user sees the relic (its patrol shot down) and goes home; the enemy tug, sent 200 s
    // later, is destroyed with wave 4; the recycler reaches the relic after wave 5.
    std::string walk = kQuiet + "move user new:obdata\nuntil camera on max 5\nwait 1.6\nkey Space\n"
                                "until camera off max 3\nkill all:svfigh\nmove user avrecy-1_recycler\n";
    const float gaps[5] = {30, 60, 74, 60, 30};
    const bool tank[5] = {false, true, false, true, true};
    for (int w = 0; w < 5; ++w) {
        std::string near = "move all:svfigh avrecy-1_recycler\n";
        std::string kill = "kill all:svfigh\n";
        if (tank[w]) {
            near += "move all:svtank avrecy-1_recycler\n";
            kill += "kill all:svtank\n";
        }
        if (w == 3) kill += "kill all:svhaul\n";
        walk += "skip " + std::to_string(gaps[w]) + "\nwait 0.2\n" + near + "wait 0.3\n" + near + "wait 0.3\n" + kill +
                "wait 0.3\n";
    }
    walk += "move avrecy-1_recycler new:obdata\nuntil ended max 10\nwait 0.2\n";
    const WalkResult r = CampaignWalk("misn04.qmn", walk);
    const std::string log = CampaignLog(r);
    for (const char* v : {"misn0402", "misn0404", "misn0410", "misn0412", "misn0414", "misn0403", "misn0405",
                          "misn0411", "misn0413", "misn0415", "misn0416", "misn0420"})
        EXPECT_EQ(Count(r, std::string("voice ") + v + ".wav"), 1) << v << "\n" << log;
    const CampaignEnd end = CampaignResult(r);
    EXPECT_EQ(end.kind, "won") << log;
    EXPECT_EQ(end.name, "misn04w1.des");
    EXPECT_GT(end.time, CampaignEventTime(r, "voice misn0416.wav") + 0.5f) << log;
}

TEST_F(Misn04Test, Misn04NagFourRemindersThenTheLastVoiceThenTheLoss) {
    // Away from the relic; the enemy recycler destroyed, so only wave 1 comes and the user's
    // recycler lives.
    std::string walk = kQuiet + "kill svrecy-1_recycler\nskip 30\nwait 0.2\nkill all:svfigh\n";
    for (int k = 0; k < 10; ++k) walk += "skip 90\nwait 0.3\n";
    walk += "until ended max 5\nwait 0.2\n";
    const WalkResult r = CampaignWalk("misn04.qmn", walk);
    const std::string log = CampaignLog(r);
    EXPECT_EQ(Count(r, "voice misn0429.wav"), 4) << log;
    EXPECT_EQ(Count(r, "voice misn0694.wav"), 1) << log;
    EXPECT_GT(CampaignEventTime(r, "voice misn0694.wav"), CampaignLastEventTime(r, "voice misn0429.wav"));
    const CampaignEnd end = CampaignResult(r);
    EXPECT_EQ(end.kind, "lost") << log;
    EXPECT_EQ(end.name, "misn04l4.des");
    EXPECT_GT(end.time, CampaignEventTime(r, "voice misn0694.wav"));
}

TEST_F(Misn04Test, Misn04LossesTheRelicTheRecyclerAndTheTheft) {
    struct Case {
        std::string walk;
        const char* debriefing;
    };
    const Case cases[] = {
        {kQuiet + "kill new:obdata\nwait 0.2\nskip 20\nwait 0.3\n", "misn04l2.des"},
        {kQuiet + "kill avrecy-1_recycler\nwait 0.2\nskip 20\nwait 0.3\n", "misn04l3.des"},
    };
    for (const Case& c : cases) {
        const WalkResult r = CampaignWalk("misn04.qmn", c.walk);
        const CampaignEnd end = CampaignResult(r);
        EXPECT_EQ(end.kind, "lost") << CampaignLog(r);
        EXPECT_EQ(end.name, c.debriefing) << CampaignLog(r);
    }
}

TEST_F(Misn04Test, Misn04LossesTheEnemyTugHomeWithTheRelicLosesAfterTheStealScene) {
    // The user at the relic starts the tug's clock. The tug, built beside the enemy recycler, is
    // given the relic as its cargo there (its own hook-up is the tug's matter, not the script's),
    // so the theft's scene starts at once.
    bool loaded = false;
    const std::string walk =
        kQuiet + "move user new:obdata\nuntil camera on max 5\nwait 1.6\nkey Space\nuntil camera off max 3\n"
                 "kill all:svfigh\nmove user path:spawn2new\nskip 200\nwait 0.2\nkill all:svfigh\n"
                 "until voice misn0427 max 2\nuntil voice misn0431 max 2\n"
                 "until ended max 10\nwait 0.2\n";
    const WalkResult r = CampaignWalk("misn04.qmn", walk, false, [&] {
        M* m = CampaignScript<M>();
        if (!m || !m->b[M::kEnemyTugBuilt]) return;
        if (loaded) return;
        auto* tug = dynamic_cast<Tug*>(GameObject::FromHandle(m->h[M::kEnemyTug]));
        ASSERT_NE(tug, nullptr);
        tug->SetCargo(GameObject::FromHandle(m->h[M::kRelic]));
        loaded = true;
    });
    const std::string log = CampaignLog(r);
    EXPECT_GT(CampaignEventTime(r, "voice misn0427.wav"), 200.0f) << log;
    // The steal scene: its camera with the four voices, the loss when they end.
    EXPECT_GE(CampaignLastEventTime(r, "camera on"), CampaignEventTime(r, "voice misn0427.wav")) << log;
    EXPECT_GE(CampaignLastEventTime(r, "camera off"), CampaignLastEventTime(r, "camera on")) << log;
    const CampaignEnd end = CampaignResult(r);
    EXPECT_EQ(end.kind, "lost") << log;
    EXPECT_EQ(end.name, "misn04l1.des") << log;
    EXPECT_GE(end.time, CampaignEventTime(r, "voice misn0434.wav")) << log;
}

TEST_F(Misn04Test, Misn04TugTheUsersHaulerHooksTheRelicAndItsVoicePlaysOnce) {
    // The user's hauler, built beside the relic and ordered to pick it up, hooks it itself.
    bool ordered = false, carried = false;
    const WalkResult r = CampaignWalk("misn04.qmn",
                                      kQuiet + "wait 0.5\nbuild avhaul 1 new:obdata\nwait 0.1\n"
                                               "until voice misn0419 max 12\nwait 1\n",
                                      false, [&] {
                                          M* m = CampaignScript<M>();
                                          if (!m || !m->b[M::kUserHasTug]) return;
                                          if (!ordered) {
                                              Pickup(m->h[M::kUserTug], m->h[M::kRelic], 1);
                                              ordered = true;
                                          }
                                          if (m->b[M::kUserTugLoaded])
                                              carried = GetTug(m->h[M::kRelic]) == m->h[M::kUserTug];
                                      });
    const std::string log = CampaignLog(r);
    EXPECT_TRUE(ordered) << log;
    EXPECT_TRUE(carried) << "the relic hangs on the user's hauler\n" << log;
    EXPECT_EQ(Count(r, "voice misn0419.wav"), 1) << log;
}

}  // namespace

namespace {

// The five waves and the relic's guards come for the recycler. The map's defence by it: the
// user in the commander's hover tank, a repair depot and turrets near the recycler's start,
// together downing a wave of three fighters well before those fighters destroy it (and, as the
// play walks show, not without the user's fire: no craft of the user's fights beside them).
TEST_F(Misn04Test, Misn04TheMapGivesWhatTheRecyclersDefenceNeeds) {
    bool checked = false;
    int depots = 0;
    float wave3Down = -1.0f, recyclerLasts = -1.0f;
    const WalkResult r = CampaignWalk("misn04.qmn", "wait 0.2\n", false, [&] {
        const M* m = CampaignScript<M>();
        GameObject* user = GameObject_GetUser();
        GameObject* recycler = m ? GameObject::FromHandle(m->h[M::kRecycler]) : nullptr;
        GameObject* fighter = m ? GameObject::FromHandle(m->h[M::kPatrolCraft]) : nullptr;
        if (checked || !m || !m->b[M::kStarted] || !user || !recycler || !fighter) return;
        checked = true;
        char userClass[kClassNameSize + 1] = {};
        if (user->objClass) user->objClass->GetDefName(userClass);
        EXPECT_STREQ(userClass, "player") << "the user flies the commander's hover tank";
        float defence = WeaponRate(user, false);
        for (GameObject* o : GameObject_List()) {
            if (o == user || !o->objClass || GetTeamNum(o->GetObjHandle()) != 1) continue;
            if (std::hypot(o->pos.x - recycler->pos.x, o->pos.z - recycler->pos.z) > 300.0f) continue;
            if (o->objClass == GameObjectClass::Find("abrepr")) ++depots;
            if (o->objClass == GameObjectClass::Find("avturr")) defence += WeaponRate(o, true);
        }
        wave3Down = 3.0f * fighter->maxHealth / defence;
        recyclerLasts = recycler->maxHealth / (3.0f * WeaponRate(fighter, true));
    });
    ASSERT_TRUE(checked) << CampaignLog(r);
    EXPECT_EQ(depots, 1) << "a repair depot by the recycler's start";
    EXPECT_LT(wave3Down, 0.5f * recyclerLasts) << "the defence needs " << wave3Down << " s; the recycler lasts "
                                               << recyclerLasts << " s";
}

}  // namespace
