// Maps 7, 8, 17, 18 and s1 as their tables lay them out: every distance the first stages of
// their scripts test starts unmet, each way of marking map 7's radar can be played alone, map 8's
// walker paths pass their geysers, map 17's mines stand apart and map s1's routes run through
// their pass pods to the safepoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "table_layout.h"

namespace {

TEST(Misn07Map, FirstStagesStartUnmetAndEachRadarMarkPlaysAlone) {
    const Layout map("misn07");
    EXPECT_EQ(map.table.scriptClass, "Misn07Mission");
    const std::string user = map.User();
    ASSERT_EQ(user, "user_tank");
    // The user's start is outside every radius the first stages test.
    EXPECT_GT(map.Distance(user, "turret1_spot"), 70.0f);
    EXPECT_GT(map.Distance(user, "camera_geyser"), 160.0f);
    EXPECT_GT(map.Distance(user, "avtank2"), 150.0f);
    EXPECT_GT(map.Distance(user, "avtank3"), 150.0f);
    EXPECT_GT(map.Distance(user, "cam1_spawn"), 90.0f);
    EXPECT_GT(map.Distance(user, "radar_array"), 170.0f);
    EXPECT_GT(map.Distance(user, "volcano_geyz1"), 400.0f);
    for (const char* craft : {"svpatrol1_1", "svpatrol1_2", "svpatrol3_1", "svpatrol3_2"})
        EXPECT_GT(map.Distance(user, craft), 50.0f) << craft;
    for (const char* scout : {"avfigh1", "avtank1", "avtank2", "avtank3"})
        EXPECT_GT(map.Distance(scout, "turret1_spot"), 100.0f) << scout;
    // Each mark alone: the turret spot and the camera geyser far apart, the outpost beacon and
    // the enemy recycler away from both and from the compound.
    EXPECT_GT(map.Distance("turret1_spot", "camera_geyser"), 160.0f + 70.0f);
    EXPECT_GT(map.Distance("cam1_spawn", "camera_geyser"), 160.0f);
    EXPECT_GT(map.Distance("cam1_spawn", "turret1_spot"), 70.0f);
    EXPECT_GT(map.Distance("svrecycler", "radar_array"), 500.0f);
    EXPECT_GT(map.Distance("svrecycler", "turret1_spot"), 500.0f);
    EXPECT_GT(map.Distance("svrecycler", "camera_geyser"), 500.0f);
    // The waiting tanks are not team 1's; the turrets to take are empty; the pairs stand on their
    // paths.
    for (const char* tank : {"avtank2", "avtank3"}) EXPECT_NE(map.objects.at(tank)->team, 1) << tank;
    for (const char* turret : {"pturret1", "pturret2"}) {
        EXPECT_EQ(map.objects.at(turret)->cls, "svturr");
        EXPECT_FALSE(map.objects.at(turret)->brain) << turret;
    }
    const std::pair<const char*, const char*> pairs[] = {
        {"svpatrol1_1", "patrol_path1"}, {"svpatrol2_1", "patrol_path1"}, {"svpatrol3_1", "patrol_path1"},
        {"svpatrol4_1", "patrol_path2"}, {"svfigh1", "patrol_path3"}};
    for (const auto& [craft, path] : pairs) EXPECT_LT(map.PathDistance(path, craft), 1.0f) << craft;
}

TEST(Misn08Map, FirstStagesStartUnmetAndTheWalkersPathsPassTheirGeysers) {
    const Layout map("misn08");
    EXPECT_EQ(map.table.scriptClass, "Misn08Mission");
    const std::string user = map.User();
    ASSERT_FALSE(user.empty());
    EXPECT_GT(map.Distance(user, "cam5"), 700.0f);  // beyond the patrols' poll as well as the strike's 400
    EXPECT_GT(map.Distance(user, "sovgech1"), 400.0f);
    EXPECT_GT(map.Distance(user, "sovgech2"), 400.0f);
    EXPECT_GT(map.Distance(user, "hbcerb1_m4qbuilding"), 70.0f);
    for (const char* walker : {"sovgech1", "sovgech2"}) {
        EXPECT_EQ(map.objects.at(walker)->cls, "svwalk");
        EXPECT_EQ(map.objects.at(walker)->team, 2);
        EXPECT_TRUE(map.objects.at(walker)->brain);
    }
    EXPECT_LT(map.PathDistance("gech_path1", "giez_spawn3"), 100.0f);
    EXPECT_LT(map.PathDistance("gech_path1", "stop_geyser3"), 100.0f);
    EXPECT_LT(map.PathDistance("gech_path2", "giez_spawn2"), 100.0f);
    EXPECT_LT(map.PathDistance("gech_path2", "stop_geyser2"), 100.0f);
    // Each walker starts away from its geyser, and each "Nav Alpha" spawn lies by its geyser.
    EXPECT_GT(map.Distance("sovgech2", "giez_spawn2"), 100.0f);
    EXPECT_LT(map.Distance("cam2_spawn", "giez_spawn2"), 100.0f);
    EXPECT_LT(map.Distance("cam3_spawn", "giez_spawn3"), 100.0f);
    EXPECT_EQ(map.objects.at("hbblde0_m4qbuilding")->cls, "hbblde");
    EXPECT_EQ(map.objects.at("hbbldf0_m4qbuilding")->cls, "hbbldf");
}

// The distance from a path point or object to the nearest segment of a path.
float ToSegments(const Layout& map, const std::string& path, const std::string& point) {
    const auto q = map.Point(point);
    float best = 1e30f;
    for (const content::TablePath& p : map.table.paths) {
        if (p.label != path) continue;
        for (size_t k = 0; k < p.points.size(); ++k) {
            const auto a = p.points[k], b = p.points[k + 1 < p.points.size() ? k + 1 : k];
            const float dx = b.first - a.first, dz = b.second - a.second, len = dx * dx + dz * dz;
            float t = len > 0.0f ? ((q.first - a.first) * dx + (q.second - a.second) * dz) / len : 0.0f;
            t = std::max(0.0f, std::min(1.0f, t));
            best = std::min(best, std::hypot(a.first + t * dx - q.first, a.second + t * dz - q.second));
        }
    }
    return best;
}

TEST(Misn17Map, TriggersStartUnmetAndTheMinesStandApart) {
    const Layout map("misn17");
    EXPECT_EQ(map.table.scriptClass, "Misn17Mission");
    const std::string user = map.User();
    for (int t = 1; t <= 7; ++t) EXPECT_GT(map.Distance(user, "geizer" + std::to_string(t)), 400.0f) << t;
    for (const char* pt : {"pt1", "pt2", "pt3"}) EXPECT_GT(map.Distance(user, pt), 610.0f) << pt;
    EXPECT_GT(std::hypot(map.Point("savspawn", 1).first - map.Point(user).first,
                         map.Point("savspawn", 1).second - map.Point(user).second),
              450.0f);
    for (int a = 1; a <= 53; ++a) {
        const std::string mine = "mine" + std::to_string(a);
        for (int b = a + 1; b <= 53; ++b) EXPECT_GT(map.Distance(mine, "mine" + std::to_string(b)), 30.0f) << a << " " << b;
        for (int k = 1; k <= 4; ++k) EXPECT_GT(map.Distance(mine, "savfactory" + std::to_string(k)), 30.0f) << a;
    }
    int scrap = 0;
    for (const content::TableObject& o : map.table.objects) scrap += o.cls == "scrap";
    EXPECT_GT(scrap, 0);
    EXPECT_LT(scrap, 300);
}

TEST(Misn18Map, TriggersStartUnmet) {
    const Layout map("misn18");
    EXPECT_EQ(map.table.scriptClass, "Misn18Mission");
    const std::string user = map.User();
    for (int g = 1; g <= 3; ++g) {
        const std::string n = std::to_string(g);
        for (const std::string& near : {"spawn" + n + "a", "spawnalt" + n + "a"}) {
            EXPECT_GT(map.Distance(user, near), 100.0f) << near;
            EXPECT_GT(map.Distance("transfound", near), 100.0f) << near;
        }
        for (const std::string& far : {"cheat" + n + "a", "cheatalt" + n + "a"}) {
            EXPECT_GT(map.Distance(user, far), 200.0f) << far;
            EXPECT_GT(map.Distance("transfound", far), 200.0f) << far;
        }
    }
    EXPECT_GT(map.Distance(user, "transfound"), 100.0f);
    EXPECT_GT(map.Distance(user, "hbtran0038_m4qbuilding"), 200.0f);
    // Found from "transfound" by the user, not by the transport's nearest enemy.
    EXPECT_GT(map.Distance("transfound", "hbtran0038_m4qbuilding"), 200.0f);
    EXPECT_LT(map.Distance("homepad", "avrecy2_recycler"), 200.0f);
}

TEST(Misns1Map, RoutesRunThroughTheirPodsAndTriggersStartUnmet) {
    const Layout map("misns1");
    EXPECT_EQ(map.table.scriptClass, "Misns1Mission");
    const char* const paths[3] = {"upperpath", "midpath", "lowerpath"};
    const char* const pods[3] = {"hidcamupper", "hidcammiddle", "hidcamlower"};
    const char* const halfways[3] = {"halfwayupper", "halfwaymid", "halfwaylower"};
    const std::string recycler = "avrecy1_recycler";
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(paths[k]);
        EXPECT_LT(ToSegments(map, paths[k], pods[k]), 1.0f);
        EXPECT_LT(ToSegments(map, paths[k], halfways[k]), 1.0f);
        EXPECT_LT(ToSegments(map, paths[k], "safepoint"), 1.0f);
        EXPECT_LT(map.PathDistance(paths[k], recycler), 1.0f);  // it sets out from its place
        EXPECT_GT(map.Distance(recycler, halfways[k]), 100.0f);
        EXPECT_GT(map.Distance(recycler, pods[k]), 70.0f);
    }
    EXPECT_LT(map.PathDistance("retreat1", "eggeizr10_geyser"), 1.0f);
    EXPECT_GT(map.Distance(recycler, "eggeizr10_geyser"), 50.0f);
    EXPECT_LT(ToSegments(map, "cavpath1", "walkcam1"), 1.0f);
    EXPECT_GT(map.Distance("spawnwalker1", "walkcam1"), 50.0f);
    EXPECT_GT(map.Distance(recycler, "walkcam1"), 70.0f);
    // The user's side stays beyond the recycler's alarm.
    for (const char* own : {"user_tank", "svrecy2_recycler", "spawnwalker1", "tank1", "tank2", "figh1", "turr1", "turr2"})
        EXPECT_GT(map.Distance(recycler, own), 200.0f) << own;
    EXPECT_EQ(map.objects.at("svrecy2_recycler")->cls, "svrecy");
    EXPECT_EQ(map.objects.at("svrecy2_recycler")->team, 1);
    // The user flies the commander's armoured tank: a line tank falls to the five escorts in seconds.
    EXPECT_EQ(map.User(), "user_tank");
    EXPECT_EQ(map.objects.at(map.User())->cls, "player");
    EXPECT_EQ(map.objects.at(map.User())->team, 1);
    for (const char* av : {recycler.c_str(), "avmuf1_factory", "absilo1_m4qbuilding", "avfigh3_wingman"})
        EXPECT_EQ(map.objects.at(av)->team, 2) << av;
}

}  // namespace
