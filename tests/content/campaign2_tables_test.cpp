// The second campaign's maps 2 to 4 as their tables lay them out: every distance their scripts
// test starts unmet, and the paths and objects the scripts name are there.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

#include "mission_table.h"
#include "table_layout.h"

namespace {

using Map2 = Layout;

TEST(Misns2Map, TriggersStartUnmetAndTheSpawnPathsHaveTwoPoints) {
    const Map2 map("misns2");
    EXPECT_EQ(map.table.scriptClass, "Misns2Mission");
    EXPECT_EQ(map.table.terrain, "vale");
    const char* apcs[3] = {"svapc0_apc", "svapc1_apc", "svapc2_apc"};
    for (const char* apc : apcs) {
        EXPECT_GT(map.Distance(apc, "nav1"), 200.0f) << apc;
        EXPECT_GT(map.Distance(apc, "nav3"), 400.0f) << apc;
        EXPECT_GT(map.Distance(apc, "sblpad59_m4qbuilding"), 550.0f) << apc;
    }
    // The route runs from the APCs to the pad.
    const content::TablePath* route = map.Path("route");
    ASSERT_NE(route, nullptr);
    EXPECT_LT(map.Distance("svapc1_apc", "route"), 200.0f);
    const auto end = route->points.back();
    const auto pad = map.Point("sblpad59_m4qbuilding");
    EXPECT_LT(std::hypot(end.first - pad.first, end.second - pad.second), 100.0f);
    for (const char* side : {"padside"})
        for (size_t k = 0; k < 3; ++k) {
            const auto p = map.Point(side, k);
            EXPECT_LT(std::hypot(p.first - pad.first, p.second - pad.second), 100.0f);
        }
    // The triggers by nearest craft: nothing of any side near B's spawn, nothing of team 1 near
    // the others; the wingman far from the nets.
    EXPECT_GT(map.Nearest("bdsp2"), 420.0f);
    EXPECT_GT(map.Nearest("bdsp3", 1), 450.0f);
    EXPECT_GT(map.Nearest("bdsp4", 1), 450.0f);
    EXPECT_GT(map.Nearest("bdspmain", 1), 420.0f);
    EXPECT_GT(map.Distance("svtank0_wingman", "sblpad59_m4qbuilding"), 550.0f);
    EXPECT_GT(map.Distance("svtank0_wingman", "bdnet4"), 550.0f);
    EXPECT_GT(map.Distance("svtank0_wingman", "bdnet9"), 410.0f);
    EXPECT_GT(map.Distance("svtank0_wingman", "bdnet12"), 410.0f);
    // What the script builds does not spring B itself: ambush A and the platoon stand far from
    // its spawn.
    EXPECT_GT(map.Distance("bdsp1", "bdsp2"), 420.0f);
    std::vector<std::string> spawns = {"bdsp1", "bdsp2", "bdsp3", "bdsp4", "bdsp5", "bdspmain", "bdnet4"};
    for (int k = 7; k <= 14; ++k) spawns.push_back("bdnet" + std::to_string(k));
    for (int k = 100; k <= 110; ++k) {
        spawns.push_back(std::to_string(k));
        EXPECT_GT(map.Distance(std::to_string(k), "bdsp2"), 420.0f) << k;
    }
    for (const std::string& label : spawns) {
        const content::TablePath* p = map.Path(label);
        ASSERT_NE(p, nullptr) << label;
        EXPECT_GE(p->points.size(), 2u) << label;
    }
    for (int k = 1; k <= 19; ++k) EXPECT_NE(map.Path("mine" + std::to_string(k)), nullptr) << k;
    for (const char* label : {"cinpath1", "platooncam", "nav1", "nav3"}) EXPECT_NE(map.Path(label), nullptr) << label;
}

TEST(Misns3Map, TriggersStartUnmetAndTheLabelWithAnApostropheIsThere) {
    const Map2 map("misns3");
    EXPECT_EQ(map.table.scriptClass, "Misns3Mission");
    const std::string user = map.User();
    ASSERT_FALSE(user.empty());
    for (const char* trigger : {"bdspawntrig", "homesweethome", "minetrig1", "minetrig1b", "minetrig2", "minetrig2b",
                                "minetrig3", "minetrig3b"})
        EXPECT_GT(map.Distance(user, trigger), 200.0f) << trigger;
    for (const char* warning : {"don'tgohere", "iwarnedyou"}) EXPECT_GT(map.Distance(user, warning), 50.0f) << warning;
    for (const char* craft : {"bomb1", "bomb2", "bomb3", "bomb4", "user_tank"})
        for (const char* trigger : {"patroltrig1", "patroltrig2"}) EXPECT_GT(map.Distance(craft, trigger), 100.0f) << craft;
    // The defenders' gate lays no mine field round the user.
    for (const char* trigger : {"minetrig1", "minetrig1b", "minetrig2", "minetrig2b", "minetrig3", "minetrig3b"})
        EXPECT_GT(map.Distance("bdspawntrig", trigger), 200.0f) << trigger;
    for (int k = 1; k <= 34; ++k) EXPECT_NE(map.Path("path_" + std::to_string(k)), nullptr) << k;
    for (int k = 1; k <= 4; ++k) EXPECT_NE(map.Path("bdpath" + std::to_string(k)), nullptr) << k;
    for (const char* label : {"avrecy1_recycler", "avrecy", "basenav"}) EXPECT_NE(map.at.count(label), 0u) << label;
}

TEST(Misns4Map, TheEscortRunsOverTheBridgeToTheGoalAndTriggersStartUnmet) {
    const Map2 map("misns4");
    EXPECT_EQ(map.table.scriptClass, "Misns4Mission");
    const std::string user = map.User();
    EXPECT_GT(map.Distance(user, "sbridge"), 200.0f);
    EXPECT_GT(map.Distance(user, "warn1"), 200.0f);
    const content::TablePath* escort = map.Path("escort");
    ASSERT_NE(escort, nullptr);
    auto within = [&](const std::pair<float, float>& p, const std::string& to, float d) {
        const auto q = map.Point(to);
        return std::hypot(p.first - q.first, p.second - q.second) < d;
    };
    EXPECT_TRUE(within(escort->points.front(), "spawn1", 100.0f));
    EXPECT_TRUE(within(escort->points.back(), "goal", 100.0f));
    bool byWarning = false, overBridge = false;
    for (const auto& p : escort->points) {
        byWarning = byWarning || within(p, "warn1", 200.0f);
        overBridge = overBridge || within(p, "sbridge", 50.0f);
    }
    EXPECT_TRUE(byWarning);
    EXPECT_TRUE(overBridge);
    // The haulers start far from the goal and the warning point.
    EXPECT_FALSE(within(map.Point("spawn1"), "goal", 100.0f));
    EXPECT_FALSE(within(map.Point("spawn1"), "warn1", 200.0f));
    // The places round the goal count as arrived.
    const content::TablePath* goal = map.Path("goal");
    ASSERT_NE(goal, nullptr);
    for (const auto& p : goal->points) EXPECT_TRUE(within(p, "goal", 100.0f));
    for (const char* label : {"spawn2", "spawn3", "spawn4", "wakeup", "counter", "camerapt", "tower1", "tower2", "power1",
                              "power2", "svcnst"})
        EXPECT_NE(map.Path(label), nullptr) << label;
}

// The bridge's guard (two tanks and a heavy tank, built on "sbridge") is the commander's own
// fight: it turns its guns on the user's craft and follows it a little way, and any unit of the
// user's within its reach would break it unaided. So every team-1 unit that fights stands far
// from the bridge; the turret tanks stand within their sight (240 m) of "counter", where the
// rocket tanks are built; the repair depot the commander mends at stands on the near side of the
// bridge, within a short drive of it.
TEST(Misns4Map, TheGuardIsTheCommandersOwnFightAndTheDepotIsOnTheNearSide) {
    const Map2 map("misns4");
    const std::string user = map.User();
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(map.objects.at(user)->cls, "player");
    for (const content::TableObject& o : map.table.objects) {
        if (o.team != 1 || o.label == user) continue;
        if (o.cls == "svtank" || o.cls == "svturr") {
            EXPECT_GT(map.Distance(o.label, "sbridge"), 500.0f) << o.label;
        }
        if (o.cls == "svturr") {
            EXPECT_LT(map.Distance(o.label, "counter"), 240.0f) << o.label;
        }
        if (o.cls == "abrepr") {
            EXPECT_LT(map.Distance(o.label, "sbridge"), 300.0f) << o.label;
            EXPECT_LT(map.Distance(o.label, user), map.Distance("sbridge", user)) << o.label;
        }
    }
}

}  // namespace
