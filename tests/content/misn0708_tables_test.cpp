// Maps 7 and 8 as their tables lay them out: every distance the first stages of their scripts
// test starts unmet, each way of marking map 7's radar can be played alone, and map 8's walker
// paths pass their geysers.
#include <gtest/gtest.h>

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

}  // namespace
