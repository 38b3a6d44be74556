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

// The nearest the straight line from a to b comes to the point (each given as a ground point).
float SegmentDistance(std::pair<float, float> a, std::pair<float, float> b, std::pair<float, float> p) {
    const float dx = b.first - a.first, dz = b.second - a.second;
    const float length2 = dx * dx + dz * dz;
    float t = length2 > 0.0f ? ((p.first - a.first) * dx + (p.second - a.second) * dz) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(a.first + t * dx - p.first, a.second + t * dz - p.second);
}

// The nearest a walk along the path's points comes to the point.
float RouteDistance(const Map2& map, const std::string& route, std::pair<float, float> p) {
    const content::TablePath* path = map.Path(route);
    EXPECT_NE(path, nullptr) << route;
    float best = 1e30f;
    if (path)
        for (size_t k = 0; k + 1 < path->points.size(); ++k)
            best = std::min(best, SegmentDistance(path->points[k], path->points[k + 1], p));
    return best;
}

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

// A newcomer who leads the convoy straight along the route meets ambush A and the platoon at the
// start, ambush B at the first nav point and the raiders by the pad, one at a time: the route
// keeps clear, with room for an escort that strays 250 m from it, of the third nav point, of the
// spawns that spring ambushes C and D and the base guard, and of the nets the wingman springs.
TEST(Misns2Map, TheStraightWayMeetsOneAmbushAtATime) {
    const Map2 map("misns2");
    EXPECT_LT(RouteDistance(map, "route", map.Point("nav1")), 200.0f);
    EXPECT_GT(RouteDistance(map, "route", map.Point("nav3")), 400.0f + 250.0f);
    EXPECT_GT(RouteDistance(map, "route", map.Point("bdsp3")), 450.0f + 250.0f);
    EXPECT_GT(RouteDistance(map, "route", map.Point("bdsp4")), 450.0f + 250.0f);
    EXPECT_GT(RouteDistance(map, "route", map.Point("bdspmain")), 420.0f + 250.0f);
    EXPECT_GT(RouteDistance(map, "route", map.Point("bdnet4")), 550.0f + 250.0f);
    EXPECT_GT(RouteDistance(map, "route", map.Point("bdnet9")), 410.0f + 250.0f);
    EXPECT_GT(RouteDistance(map, "route", map.Point("bdnet12")), 410.0f + 250.0f);
}

// The raid's straight way, from home to the outpost's beacon and on to the recycler, passes
// no patrol's or mine field's trigger and not the gate, with 150 m to spare; the hunters start
// a kilometre from the recycler and go home the long way round, so a raider who heads straight
// home is there first.
TEST(Misns3Map, TheStraightWayToTheOutpostAndBackSpringsNothing) {
    const Map2 map("misns3");
    const auto home = map.Point("homesweethome"), beacon = map.Point("avrecy"),
               recycler = map.Point("avrecy1_recycler"), start = map.Point(map.User());
    auto straight = [&](const std::string& label) {
        const auto p = map.Point(label);
        return std::min({SegmentDistance(start, beacon, p), SegmentDistance(beacon, recycler, p),
                         SegmentDistance(home, beacon, p)});
    };
    for (const char* trigger : {"patroltrig1", "patroltrig2"}) EXPECT_GT(straight(trigger), 100.0f + 150.0f) << trigger;
    for (const char* trigger : {"minetrig1", "minetrig1b", "minetrig2", "minetrig2b", "minetrig3", "minetrig3b",
                                "bdspawntrig"})
        EXPECT_GT(straight(trigger), 200.0f + 150.0f) << trigger;
    for (int k = 1; k <= 34; ++k) EXPECT_GT(straight("path_" + std::to_string(k)), 150.0f) << k;
    EXPECT_GT(map.Distance("bdspawn1", "avrecy1_recycler"), 1000.0f);
    for (int k = 1; k <= 4; ++k) {
        const content::TablePath* path = map.Path("bdpath" + std::to_string(k));
        ASSERT_NE(path, nullptr);
        float length = 0.0f;
        for (size_t i = 0; i + 1 < path->points.size(); ++i)
            length += std::hypot(path->points[i + 1].first - path->points[i].first,
                                 path->points[i + 1].second - path->points[i].second);
        EXPECT_GT(length, map.Distance("avrecy1_recycler", "homesweethome") + 500.0f) << k;
    }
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
