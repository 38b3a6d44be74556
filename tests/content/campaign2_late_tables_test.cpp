// The second campaign's maps 5 to 7 as their tables lay them out: every distance their scripts
// test starts unmet, and the places the scripts rely on are where they need to be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mission_table.h"
#include "table_layout.h"

namespace {

using LateMap = Layout;

int TeamOf(const LateMap& map, const std::string& label) {
    for (const content::TableObject& o : map.table.objects)
        if (o.label == label) return o.team;
    ADD_FAILURE() << label;
    return -1;
}

TEST(Misns5Map, TheBaseLiesWithinTheArtillerysReachAndTheTriggersStartUnmet) {
    const LateMap map("misns5");
    EXPECT_EQ(map.table.scriptClass, "Misns5Mission");
    const std::string user = map.User();
    EXPECT_EQ(TeamOf(map, user), 1);
    for (const char* target : {"sblpow2_powerplant", "sblpow3_powerplant", "sblpow4_powerplant", "sbhang0_repairdepot"})
        for (const char* post : {"spawn1", "spawn2"}) EXPECT_LT(map.Distance(target, post), 450.0f) << target << " " << post;
    EXPECT_LT(map.Distance("svrecy0_recycler", "eggeizr11_geyser"), 400.0f);
    EXPECT_LT(map.Distance("svmuf0_factory", "eggeizr12_geyser"), 400.0f);
    // The APCs come far from the factory they are sent against.
    EXPECT_GT(map.Distance("svmuf0_factory", "spawn6"), 100.0f);
    EXPECT_NE(map.Path("spawn7"), nullptr);
    EXPECT_NE(map.Path("campath"), nullptr);
}

TEST(Misns6Map, EachLayerIsNearestItsOwnRouteAndTheTriggersStartUnmet) {
    const LateMap map("misns6");
    EXPECT_EQ(map.table.scriptClass, "Misns6Mission");
    const std::string user = map.User();
    const char* mines[3] = {"m1", "m2", "m3"};
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(map.Path(mines[k]), nullptr);
        const auto start = map.Point(mines[k], 0);
        for (int other = 0; other < 3; ++other) {
            if (other == k) continue;
            const auto own = map.Point(mines[k], 1), theirs = map.Point(mines[other], 1);
            EXPECT_LT(std::hypot(own.first - start.first, own.second - start.second),
                      std::hypot(theirs.first - start.first, theirs.second - start.second))
                << mines[k];
        }
        const auto p1 = map.Point(mines[k], 1), u = map.Point(user);
        EXPECT_GT(std::hypot(p1.first - u.first, p1.second - u.second), 250.0f) << mines[k];
    }
    for (const char* s : {"s1", "s2", "s3", "counter1", "counter_attack", "counter_attack_path"})
        EXPECT_NE(map.Path(s), nullptr) << s;
    EXPECT_GT(map.Distance(user, "avartl3_howitzer"), 200.0f);
    EXPECT_GT(map.Distance(user, "avartl4_howitzer"), 200.0f);
    EXPECT_GT(map.Distance(user, "absilo0_scrapsilo"), 400.0f);
    EXPECT_GT(map.Distance(user, "abcafe8_m4qbuilding"), 300.0f);
    EXPECT_GT(map.Distance(user, "counter2"), 400.0f);
    EXPECT_GT(map.Distance(user, "counter3"), 400.0f);
    EXPECT_GT(map.Distance(user, "counter4"), 200.0f);
    EXPECT_GT(map.Distance(user, "counter5"), 200.0f);
}

TEST(Misns7Map, TheInstallationsStandNeutralAndTheTriggersStartUnmet) {
    const LateMap map("misns7");
    EXPECT_EQ(map.table.scriptClass, "Misns7Mission");
    const std::string user = map.User();
    for (const char* neutral : {"svrecycle", "svmuf", "supply"}) EXPECT_EQ(TeamOf(map, neutral), 0) << neutral;
    for (const char* enemy : {"rig", "wind_power1", "main_tower", "guntower1", "guntower2", "avrecycle"})
        EXPECT_EQ(TeamOf(map, enemy), 2) << enemy;
    for (const char* spot : {"con1_spot", "con2_spot", "con3_spot"}) EXPECT_LT(map.Distance(spot, "jail"), 100.0f) << spot;
    EXPECT_GT(map.Distance(user, "jail"), 150.0f);
    EXPECT_GT(map.Distance("svapc", "svrecycle"), 50.0f);
    EXPECT_GT(map.Distance("svapc", "svmuf"), 40.0f);
    EXPECT_GT(map.Distance("svapc", "supply"), 70.0f);
    EXPECT_GT(map.Distance(user, "supply"), 70.0f);
    EXPECT_GT(map.Distance(user, "svsilo"), 90.0f);
    EXPECT_GT(map.Distance(user, "avrecycle"), 400.0f);
    // The supply depot's path runs to its geyser.
    const content::TablePath* path = map.Path("con_path");
    ASSERT_NE(path, nullptr);
    const auto end = path->points.back(), geyser = map.Point("con_geyser");
    EXPECT_LT(std::hypot(end.first - geyser.first, end.second - geyser.second), 30.0f);
}

TEST(Misns8Map, TheEnemyBaseStandsByItsGeyserAndTheTriggersStartUnmet) {
    const LateMap map("misns8");
    EXPECT_EQ(map.table.scriptClass, "Misns8Mission");
    const std::string user = map.User();
    for (const char* part : {"avrecycle", "avmuf", "powerplant1", "powerplant2", "basetower1", "basetower2"}) {
        EXPECT_LT(map.Distance(part, "av_geyser"), 250.0f) << part;
        EXPECT_EQ(TeamOf(map, part), 2) << part;
    }
    // The base's own towers and power plants keep the recycler from starving at the start.
    EXPECT_LT(map.Distance("avrecycle", "basetower1"), 200.0f);
    EXPECT_LT(map.Distance("avrecycle", "powerplant1"), 200.0f);
    // The convoy passes the first distant geyser on its way to the centre's; the escape ends at
    // the last geyser.
    const content::TablePath* convoy = map.Path("convoy_path");
    ASSERT_NE(convoy, nullptr);
    float nearest = 1e30f;
    for (const auto& p : convoy->points) {
        const auto g = map.Point("dis_geyser1");
        nearest = std::min(nearest, std::hypot(p.first - g.first, p.second - g.second));
    }
    EXPECT_LT(nearest, 100.0f);
    const auto last = convoy->points.back(), centre = map.Point("center_geyser");
    EXPECT_LT(std::hypot(last.first - centre.first, last.second - centre.second), 100.0f);
    const content::TablePath* escape = map.Path("escape_route");
    ASSERT_NE(escape, nullptr);
    const auto end = escape->points.back(), geyser = map.Point("last_geyser");
    EXPECT_LT(std::hypot(end.first - geyser.first, end.second - geyser.second), 100.0f);
    EXPECT_GT(map.Distance(user, "avmuf"), 100.0f);
    EXPECT_GT(map.Distance("avmuf", "dis_geyser1"), 100.0f);
    EXPECT_GT(map.Distance("avmuf", "center_geyser"), 100.0f);
    EXPECT_GT(map.Distance("avrecycle", "last_geyser"), 100.0f);
    EXPECT_NE(map.Path("hero_spawn"), nullptr);
    EXPECT_GT(map.Distance(user, "hero_spawn"), 150.0f);
}

// The strike's target can be fought: its howitzers and turret tanks stand south of it, facing the
// mined routes, so that fifty metres north of it the user is out of their reach (their mortars
// and guns reach past their 240 m sight: more than 300 m), and the user flies the commander's
// tank, whose rockets bring the building down before its defenders come back.
TEST(Misns6Map, TheTargetsNorthSideLiesOutOfItsGuardsReach) {
    const LateMap map("misns6");
    EXPECT_EQ(map.objects.at(map.User())->cls, "player");
    const auto target = map.Point("abcafe8_m4qbuilding");
    const std::pair<float, float> north{target.first, target.second + 50.0f};
    int guards = 0;
    for (const content::TableObject& o : map.table.objects) {
        if (o.team != 2 || (o.cls != "avartl" && o.cls != "avturr")) continue;
        ++guards;
        const auto p = map.Point(o.label);
        EXPECT_LT(p.second, target.second) << o.label << " stands south of the target";
        EXPECT_GT(std::hypot(p.first - north.first, p.second - north.second), 300.0f) << o.label;
    }
    EXPECT_EQ(guards, 4);
}

// The enemy recycler the third wave makes the objective is built at "spawn7": a producer with no
// free geyser in reach hovers where it stands, never deployed, so its site has a geyser of its
// own, the nearest to it, far from the user's base, where nothing of the user's stands.
TEST(Misns5Map, TheEnemyRecyclersSiteHasAGeyserOfItsOwn) {
    const LateMap map("misns5");
    std::string nearest;
    float best = 1e30f;
    for (const content::TableObject& o : map.table.objects) {
        if (o.cls != "eggeizr1") continue;
        const float d = map.Distance("spawn7", o.label);
        if (d < best) best = d, nearest = o.label;
    }
    ASSERT_FALSE(nearest.empty());
    EXPECT_LT(best, 100.0f) << nearest;
    for (const char* own : {"eggeizr11_geyser", "eggeizr12_geyser"}) EXPECT_NE(nearest, own);
    for (const content::TableObject& o : map.table.objects)
        if (o.team == 1) { EXPECT_GT(map.Distance(o.label, nearest), 1000.0f) << o.label; }
}

// The base is held by what the map gives and the factory builds: the user in the commander's tank
// with tanks beside it, turret tanks round the recycler's geyser where every wave heads, a repair
// depot and a supply depot out of the howitzers' reach, and scrap for the scavengers near the base.
// How many is the balance a person's play measures, not a count held here.
TEST(Misns5Map, TheUserHasTheForceTheDepotsAndTheScrapTheBaseNeeds) {
    const LateMap map("misns5");
    const std::string user = map.User();
    EXPECT_EQ(map.objects.at(user)->cls, "player");
    int tanks = 0, turrets = 0, depots = 0, scrap = 0;
    for (const content::TableObject& o : map.table.objects) {
        if (o.team == 1 && o.cls == "svtank") {
            ++tanks;
            EXPECT_TRUE(o.brain) << o.label;
            EXPECT_LT(map.Distance(o.label, user), 200.0f) << o.label;
        } else if (o.team == 1 && o.cls == "svturr") {
            ++turrets;
            EXPECT_TRUE(o.brain) << o.label;
            EXPECT_LT(map.Distance(o.label, "eggeizr11_geyser"), 300.0f) << o.label;
        } else if (o.team == 1 && (o.cls == "abrepr" || o.cls == "absupp")) {
            ++depots;
            EXPECT_LT(map.Distance(o.label, "eggeizr11_geyser"), 400.0f) << o.label;
            for (const char* post : {"spawn1", "spawn2"}) EXPECT_GT(map.Distance(o.label, post), 600.0f) << o.label;
        } else if (o.team == 0 && o.cls.rfind("npscr", 0) == 0) {
            ++scrap;
            EXPECT_LT(map.Distance(o.label, "eggeizr11_geyser"), 500.0f) << o.label;
        }
    }
    EXPECT_GT(tanks, 0);
    EXPECT_GT(turrets, 0);
    EXPECT_EQ(depots, 2);
    EXPECT_GE(scrap, 20);
}

}  // namespace

namespace {

// The prison break's jail can be brought down by the user: the user flies the commander's tank,
// whose fast cannon takes the barracks down in about two minutes (a line tank's wears it by a
// few hundredths a minute), and starts out of the jail's trigger range.
TEST(Misns7Map, TheUserFliesTheCommandersTankToTheJail) {
    const LateMap map("misns7");
    EXPECT_EQ(map.objects.at(map.User())->cls, "player");
    EXPECT_GT(map.Distance(map.User(), "jail"), 150.0f);
}

// The recycler and the factory a pilot makes the user's are mobile: each has a geyser of its own
// near it to deploy on (the depot's geyser is the convoy's), and both lie far from the enemy
// recycler, which goes to its own field geyser.
TEST(Misns7Map, TheTakenRecyclerAndFactoryEachHaveAGeyserNearby) {
    const LateMap map("misns7");
    const std::pair<const char*, const char*> pairs[] = {{"svrecycle", "recy_geyser"}, {"svmuf", "muf_geyser"}};
    for (const auto& [producer, geyser] : pairs) {
        EXPECT_EQ(map.objects.at(geyser)->cls, "eggeizr1") << geyser;
        EXPECT_LT(map.Distance(producer, geyser), 150.0f) << producer;
        EXPECT_GT(map.Distance("avrecycle", geyser), map.Distance("avrecycle", "field_geyser1") + 500.0f) << geyser;
    }
    EXPECT_GT(map.Distance("recy_geyser", "muf_geyser"), 100.0f);
}

// The starved base can be fought by play: the user flies the commander's tank with a tank of his
// own (none of the "savtnk" the script turns on the hero; the factory builds more), a repair depot
// at home, a geyser each for the recycler and the factory and scrap fields by them; team 2 has a
// barracks, whose pilots let its planner replace what the user destroys until the base is too poor
// to build.
TEST(Misns8Map, TheUserHasTheForceAndTheEnemyTheRoomToStarve) {
    const LateMap map("misns8");
    const std::string user = map.User();
    EXPECT_EQ(map.objects.at(user)->cls, "player");
    int tanks = 0, depots = 0, barracks = 0, fields = 0;
    std::vector<std::string> geysers;
    for (const content::TableObject& o : map.table.objects) {
        EXPECT_NE(o.cls, "savtnk") << o.label;
        if (o.team == 1 && o.cls == "svtank") ++tanks;
        if (o.team == 1 && o.cls == "abrepr" && map.Distance(o.label, user) < 300.0f) ++depots;
        if (o.team == 2 && o.cls == "abbarr") ++barracks;
        if (o.cls == "npscrf" && map.Distance(o.label, "sv_geyser") < 400.0f) ++fields;
        if (o.cls == "eggeizr1" && map.Distance(o.label, user) < 600.0f) geysers.push_back(o.label);
    }
    EXPECT_GT(tanks, 0);
    EXPECT_EQ(depots, 1);
    EXPECT_EQ(barracks, 1);
    EXPECT_GE(fields, 2);
    // A geyser of its own for each producer, near it.
    ASSERT_GE(geysers.size(), 2u);
    std::string nearestTo[2];
    const char* producers[2] = {"svrecycle", "svmuf"};
    for (int k = 0; k < 2; ++k) {
        float nearest = 1e30f;
        for (const std::string& g : geysers)
            if (map.Distance(producers[k], g) < nearest) nearest = map.Distance(producers[k], g), nearestTo[k] = g;
        EXPECT_LT(nearest, 250.0f) << producers[k];
    }
    EXPECT_NE(nearestTo[0], nearestTo[1]);
}

}  // namespace
