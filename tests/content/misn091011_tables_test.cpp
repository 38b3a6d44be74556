// Maps 9, 10 and 11 as their tables lay them out: every distance trigger of their scripts starts
// unmet, and the places the scripts' stages need lie where those stages can play.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "table_layout.h"

namespace {

const content::TablePath* FindPath(const Layout& map, const std::string& label) {
    for (const content::TablePath& p : map.table.paths)
        if (p.label == label) return &p;
    ADD_FAILURE() << "no path " << label;
    return nullptr;
}

float Between(std::pair<float, float> a, std::pair<float, float> b) {
    return std::hypot(a.first - b.first, a.second - b.second);
}

TEST(Misn09Map, TriggersStartUnmetAndTheConvoyRelicAndChaseHaveTheirRoom) {
    const Layout map("misn09");
    EXPECT_EQ(map.table.scriptClass, "Misn09Mission");
    const std::string user = map.User();
    ASSERT_FALSE(user.empty());
    EXPECT_GT(map.Distance(user, "avmuf"), 70.0f);
    EXPECT_GT(map.Distance(user, "hbchar0_m4qbuilding"), 70.0f);
    EXPECT_GT(map.Distance(user, "cam1"), 100.0f);
    // The convoy's factory ends its way home within 400 of the geyser but farther than 100, so
    // the relic built on the geyser is not already beside it.
    const content::TablePath* home = FindPath(map, "return_path");
    ASSERT_NE(home, nullptr);
    const float deploy = Between(home->points.back(), map.Point("convoy_geyser"));
    EXPECT_LT(deploy, 400.0f);
    EXPECT_GT(deploy, 100.0f);
    EXPECT_GT(map.Distance("avmuf", "convoy_geyser"), 100.0f);
    // The hauler's way ends at the launch pad; the scene's path looks over the last howitzer.
    const content::TablePath* soviet = FindPath(map, "soviet_path");
    ASSERT_NE(soviet, nullptr);
    EXPECT_LT(Between(soviet->points.back(), map.Point("launchpad")), 100.0f);
    EXPECT_LT(map.PathDistance("camera_path", "artil6"), 300.0f);
    // The relic wave comes only with the user farther than 500 from the geyser: a spot for it.
    EXPECT_GT(map.Distance("far_spot", "convoy_geyser"), 500.0f);
    for (int k = 1; k <= 6; ++k) {
        const std::string piece = "artil" + std::to_string(k);
        EXPECT_EQ(map.objects.at(piece)->cls, "svartl") << piece;
        EXPECT_EQ(map.objects.at(piece)->team, 2) << piece;
    }
    // The user's side has a tug of its own.
    bool tug = false;
    for (const content::TableObject& o : map.table.objects)
        if (o.cls == "avhaul" && o.team == 1 && o.brain) tug = true;
    EXPECT_TRUE(tug);
}

// A producer that finds no geyser under it drives off to the nearest free one: the enemy's two
// would take the convoy geyser, the one the player's factory must be set up on.
TEST(Misn09Map, TheEnemyProducersStandOnGeysersOfTheirOwn) {
    const Layout map("misn09");
    int producers = 0;
    for (const content::TableObject& o : map.table.objects) {
        if (o.team != 2 || (o.cls != "avrecy" && o.cls != "svmuf")) continue;
        ++producers;
        std::string under;
        for (const content::TableObject& g : map.table.objects)
            if (g.cls == "eggeizr1" && map.Distance(o.label, g.label) < 10.0f) under = g.label;
        EXPECT_FALSE(under.empty()) << o.label << " has no geyser under it";
        EXPECT_NE(under, "convoy_geyser") << o.label;
    }
    EXPECT_EQ(producers, 2);
}

TEST(Misn10Map, TheRelicHasOneNearestGeyserAndThePathsJoinTheSites) {
    const Layout map("misn10");
    EXPECT_EQ(map.table.scriptClass, "Misn10Mission");
    const std::string user = map.User();
    ASSERT_FALSE(user.empty());
    EXPECT_GT(map.Distance(user, "relic"), 100.0f);
    EXPECT_GT(map.Distance("relic", "avrecycler"), 100.0f);
    EXPECT_GT(map.Distance("relic", "svrecycler"), 100.0f);
    // One geyser strictly nearest.
    std::vector<float> d;
    for (int k = 1; k <= 7; ++k) d.push_back(map.Distance("relic", "geyser" + std::to_string(k)));
    std::vector<float> sorted = d;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[0], sorted[1]);
    // Each way out starts by the enemy base and passes a geyser; each way home starts by a
    // geyser and ends by the enemy recycler.
    auto nearestGeyser = [&](std::pair<float, float> p) {
        float best = 1e30f;
        for (int k = 1; k <= 7; ++k) best = std::min(best, Between(p, map.Point("geyser" + std::to_string(k))));
        return best;
    };
    for (const char* out : {"relic_path1", "attack_path_central", "attack_path_south", "attack_path_north"}) {
        const content::TablePath* p = FindPath(map, out);
        ASSERT_NE(p, nullptr);
        EXPECT_LT(Between(p->points.front(), map.Point("svrecycler")), 400.0f) << out;
        EXPECT_LT(nearestGeyser(p->points.back()), 50.0f) << out;
    }
    for (const char* home : {"main_return_path", "lsouth_return_path", "ssouth_return_path", "msouth_return_path"}) {
        const content::TablePath* p = FindPath(map, home);
        ASSERT_NE(p, nullptr);
        EXPECT_LT(nearestGeyser(p->points.front()), 50.0f) << home;
        EXPECT_LT(Between(p->points.back(), map.Point("svrecycler")), 150.0f) << home;
    }
    // The user's side has a tug, and the recyclers stand on their teams.
    EXPECT_EQ(map.objects.at("avhaul1")->cls, "avhaul");
    EXPECT_EQ(map.objects.at("avhaul1")->team, 1);
    EXPECT_EQ(map.objects.at("avrecycler")->team, 1);
    EXPECT_EQ(map.objects.at("svrecycler")->team, 2);
    EXPECT_EQ(map.objects.at("relic")->cls, "obdata");
    EXPECT_EQ(map.objects.at("relic")->team, 3);
}

TEST(Misn11Map, TransportsOnTheirWayPastTheWaypointAndCheckpointAndThePadsOnTheirTeams) {
    const Layout map("misn11");
    EXPECT_EQ(map.table.scriptClass, "Misn11Mission");
    const std::string user = map.User();
    ASSERT_FALSE(user.empty());
    // The transports are team-1 tugs at the start of "base1", which passes the first waypoint's
    // pod and point 1 of "check2"; none is there at the start.
    const content::TablePath* base1 = FindPath(map, "base1");
    const content::TablePath* check2 = FindPath(map, "check2");
    ASSERT_NE(base1, nullptr);
    ASSERT_NE(check2, nullptr);
    for (const char* t : {"avhaul0_tug", "avhaul1_tug", "avhaul2_tug"}) {
        EXPECT_EQ(map.objects.at(t)->cls, "avhaul") << t;
        EXPECT_EQ(map.objects.at(t)->team, 1) << t;
        EXPECT_TRUE(map.objects.at(t)->brain) << t;
        EXPECT_LT(Between(base1->points.front(), map.Point(t)), 100.0f) << t;
        EXPECT_GT(map.Distance(t, "apcamr3_camerapod"), 50.0f) << t;
        EXPECT_GT(Between(map.Point(t), check2->points.at(1)), 50.0f) << t;
    }
    EXPECT_GT(map.Distance(user, "apcamr3_camerapod"), 50.0f);
    EXPECT_LT(map.PathDistance("base1", "apcamr3_camerapod"), 50.0f);
    float onWay = 1e30f;
    for (const auto& point : base1->points) onWay = std::min(onWay, Between(point, check2->points.at(1)));
    EXPECT_LT(onWay, 50.0f);
    // The pads are team 1's; the blockade is team 2's, by "base2"; the user starts far from the pad.
    for (const char* pad : {"launch_pad", "launch_pad2"}) EXPECT_EQ(map.objects.at(pad)->team, 1) << pad;
    EXPECT_EQ(map.objects.at("second_blockade")->team, 2);
    EXPECT_LT(map.PathDistance("base2", "second_blockade"), 200.0f);
    EXPECT_GT(map.Distance(user, "launch_pad"), 450.0f);
    EXPECT_GT(map.Distance(user, "launch_pad2"), 200.0f);
}

}  // namespace
