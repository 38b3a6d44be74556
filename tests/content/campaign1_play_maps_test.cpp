// The first campaign's middle maps as a player meets them: the user flies the commander's own
// armoured tank, and an enemy recycler finds a geyser at its own base, so it deploys there and
// never drives across the map to deploy beside the player's.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "table_layout.h"

namespace {

const content::TableObject* Object(const Layout& map, const std::string& label) {
    auto found = map.objects.find(label);
    return found == map.objects.end() ? nullptr : found->second;
}

TEST(Campaign1PlayMaps, TheUserFliesTheCommandersTank) {
    for (const char* stem : {"misn05", "misn06", "misn07"}) {
        SCOPED_TRACE(stem);
        const Layout map(stem);
        const content::TableObject* user = Object(map, map.User());
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->cls, "player");
        EXPECT_EQ(user->team, 1);
    }
}

// Each enemy recycler's nearest geyser is its own, by its base.
TEST(Campaign1PlayMaps, EachEnemyRecyclerHasItsOwnGeyserAtItsBase) {
    struct Case {
        const char* stem;
        const char* recycler;
    };
    const Case cases[] = {{"misn06", "svrecy-1_recycler"}, {"misn07", "svrecycler"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const Layout map(c.stem);
        ASSERT_NE(Object(map, c.recycler), nullptr);
        std::string nearest;
        float best = 1e30f;
        for (const content::TableObject& o : map.table.objects) {
            if (o.cls != "eggeizr1") continue;
            const float d = map.Distance(c.recycler, o.label);
            if (d < best) best = d, nearest = o.label;
        }
        EXPECT_LT(best, 200.0f) << nearest;
        // No other craft of any team stands nearer that geyser than the recycler does.
        for (const content::TableObject& o : map.table.objects)
            if (o.label != c.recycler && o.cls != "eggeizr1" && o.team != 0)
                EXPECT_GT(map.Distance(o.label, nearest), best) << o.label;
    }
}

// A producer with no geyser under it drives off to the nearest free one, and one that never sets
// down hovers above a tank's rounds: map 7's enemy recycler and factory each stand on their own.
TEST(Campaign1PlayMaps, Map7sEnemyProducersStandOnGeysersOfTheirOwn) {
    const Layout map("misn07");
    std::set<std::string> taken;
    for (const char* producer : {"svrecycler", "svmuf"}) {
        ASSERT_NE(Object(map, producer), nullptr) << producer;
        EXPECT_EQ(Object(map, producer)->team, 2) << producer;
        std::string under;
        for (const content::TableObject& g : map.table.objects)
            if (g.cls == "eggeizr1" && map.Distance(producer, g.label) < 10.0f) under = g.label;
        EXPECT_FALSE(under.empty()) << producer << " has no geyser under it";
        EXPECT_TRUE(taken.insert(under).second) << producer << " shares " << under;
    }
}

// Map 5's building is held against sixteen group craft, a raid and six follow-ups: its guard of
// the user's team (turret tanks, tanks and a repair depot) stands round it, near the enemy
// turrets' posts and where the raid's ways end (the mine points are kept clear of every craft by
// the map's own table test).
TEST(Campaign1PlayMaps, Map5sBuildingHasAGuardOfTheUsersTeamAndARepairDepot) {
    const Layout map("misn05");
    int turrets = 0, tanks = 0, depots = 0;
    for (const content::TableObject& o : map.table.objects) {
        if (o.team != 1 || (o.cls != "avturr" && o.cls != "avtank" && o.cls != "abrepr")) continue;
        EXPECT_LT(map.Distance(o.label, "oblema110_m4qbuilding"), 250.0f) << o.label;
        EXPECT_GT(map.Distance(o.label, "oblema110_m4qbuilding"), 30.0f) << o.label << " stands in the building";
        if (o.cls != "abrepr") EXPECT_TRUE(o.brain) << o.label;
        turrets += o.cls == "avturr";
        tanks += o.cls == "avtank";
        depots += o.cls == "abrepr";
    }
    EXPECT_GE(turrets, 12);
    EXPECT_GE(tanks, 4);
    EXPECT_EQ(depots, 1);
    // The turrets stand round it on every side, and by where the raid's ways end.
    for (const char* post : {"defendrim1", "defendrim2", "defendrim3", "defendrim4", "dest1", "dest2"}) {
        float nearest = 1e30f;
        for (const content::TableObject& o : map.table.objects)
            if (o.team == 1 && o.cls == "avturr") nearest = std::min(nearest, map.Distance(o.label, post));
        EXPECT_LT(nearest, 120.0f) << post;
    }
}

// Map 7's outpost is taken by the user and the allies met at the rendezvous, against patrol pairs
// that come back as long as the enemy recycler stands: a repair depot of the user's team by the
// rendezvous mends them between the fights, beyond the outpost's turrets and the patrols' loops.
TEST(Campaign1PlayMaps, Map7HasARepairDepotByTheRendezvous) {
    const Layout map("misn07");
    const content::TableObject* depot = Object(map, "depot");
    ASSERT_NE(depot, nullptr);
    EXPECT_EQ(depot->cls, "abrepr");
    EXPECT_EQ(depot->team, 1);
    EXPECT_LT(map.Distance("depot", "cam3"), 200.0f);
    for (const char* turret : {"svturret1", "svturret2", "pturret1", "pturret2"})
        EXPECT_GT(map.Distance("depot", turret), 600.0f) << turret;
    for (const char* path : {"patrol_path1", "patrol_path3"}) EXPECT_GT(map.PathDistance(path, "depot"), 400.0f) << path;
}

}  // namespace
