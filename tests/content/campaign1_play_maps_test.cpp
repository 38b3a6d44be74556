// The first campaign's middle maps as a player meets them: the user flies the commander's own
// armoured tank, and an enemy recycler finds a geyser at its own base, so it deploys there and
// never drives across the map to deploy beside the player's.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "table_layout.h"

namespace {

const content::TableObject* Object(const Layout& map, const std::string& label) {
    auto found = map.objects.find(label);
    return found == map.objects.end() ? nullptr : found->second;
}

// Each named producer is the enemy's and stands on a geyser (within 10 m) no other of them shares.
void ExpectEnemyProducersOnGeysersOfTheirOwn(const Layout& map, std::initializer_list<const char*> producers) {
    std::set<std::string> taken;
    for (const char* producer : producers) {
        ASSERT_NE(Object(map, producer), nullptr) << producer;
        EXPECT_EQ(Object(map, producer)->team, 2) << producer;
        std::string under;
        for (const content::TableObject& g : map.table.objects)
            if (g.cls == "eggeizr1" && map.Distance(producer, g.label) < 10.0f) under = g.label;
        EXPECT_FALSE(under.empty()) << producer << " has no geyser under it";
        EXPECT_TRUE(taken.insert(under).second) << producer << " shares " << under;
    }
}

TEST(Campaign1PlayMaps, TheUserFliesTheCommandersTank) {
    for (const char* stem : {"misn05", "misn06", "misn07", "misn11", "misn13", "misn14", "misn17", "misn18"}) {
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
            if (o.label != c.recycler && o.cls != "eggeizr1" && o.team != 0) {
                EXPECT_GT(map.Distance(o.label, nearest), best) << o.label;
            }
    }
}

// A producer with no geyser under it drives off to the nearest free one, and one that never sets
// down hovers above a tank's rounds: map 7's enemy recycler and factory each stand on their own.
TEST(Campaign1PlayMaps, Map7sEnemyProducersStandOnGeysersOfTheirOwn) {
    ExpectEnemyProducersOnGeysersOfTheirOwn(Layout("misn07"), {"svrecycler", "svmuf"});
}

// Map 5's building is held against sixteen group craft, a raid and six follow-ups: its guard of
// the user's team (turret tanks and a repair depot) stands round it, near the enemy turrets'
// posts and where the raid's ways end (the mine points are kept clear of every craft by the
// map's own table test). How strong the guard is, is the play walks' to show: an idle player
// does not win, a player who fights does.
TEST(Campaign1PlayMaps, Map5sBuildingHasAGuardOfTheUsersTeamAndARepairDepot) {
    const Layout map("misn05");
    int turrets = 0, depots = 0;
    for (const content::TableObject& o : map.table.objects) {
        if (o.team != 1 || (o.cls != "avturr" && o.cls != "avtank" && o.cls != "abrepr")) continue;
        EXPECT_LT(map.Distance(o.label, "oblema110_m4qbuilding"), 250.0f) << o.label;
        EXPECT_GT(map.Distance(o.label, "oblema110_m4qbuilding"), 30.0f) << o.label << " stands in the building";
        if (o.cls != "abrepr") { EXPECT_TRUE(o.brain) << o.label; }
        turrets += o.cls == "avturr";
        depots += o.cls == "abrepr";
    }
    EXPECT_GT(turrets, 0);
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

namespace {

// The geyser nearest to an object, and how far it is.
std::pair<std::string, float> NearestGeyser(const Layout& map, const std::string& label) {
    std::pair<std::string, float> best{"", 1e30f};
    for (const content::TableObject& o : map.table.objects)
        if (o.cls == "eggeizr1" || o.cls == "mbgeys") {
            const float d = map.Distance(label, o.label);
            if (d < best.second) best = {o.label, d};
        }
    return best;
}

// The scrap pieces laid within range of a point: a field lays ten, a piece is one.
int ScrapNear(const Layout& map, const std::string& point, float range) {
    int pieces = 0;
    for (const content::TableObject& o : map.table.objects) {
        if (map.Distance(point, o.label) > range) continue;
        if (o.cls == "npscrf") pieces += 10;
        if (o.cls == "npscr1" || o.cls == "npscr2" || o.cls == "npscr3") pieces += 1;
    }
    return pieces;
}

}  // namespace

// A producer the player must build with only works deployed on a geyser: each of the user's
// producers the objectives lean on has one of its own close by (never the one another takes).
TEST(Campaign1PlayMaps, EachUserProducerHasAGeyserOfItsOwnBesideIt) {
    struct Case {
        const char* stem;
        std::vector<const char*> producers;
    };
    const Case cases[] = {
        {"misn14", {"avrecy-1_recycler", "avmuf-1_factory"}},  // the factory builds the APC
        {"misn15b", {"avrecy0_recycler"}},                     // the scavengers and the constructor
        {"misn17", {"avrecy18_recycler"}},                     // the tanks that hold the base and go out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const Layout map(c.stem);
        std::set<std::string> taken;
        for (const char* producer : c.producers) {
            SCOPED_TRACE(producer);
            ASSERT_NE(Object(map, producer), nullptr);
            EXPECT_EQ(Object(map, producer)->team, 1);
            const auto geyser = NearestGeyser(map, producer);
            ASSERT_FALSE(geyser.first.empty());
            EXPECT_LT(geyser.second, 200.0f) << geyser.first;
            EXPECT_TRUE(taken.insert(geyser.first).second) << geyser.first << " is another producer's";
        }
    }
}

// Maps whose objectives ask the player to gather scrap: the scrap round the recycler's geyser
// pays the scavenger, the constructor and the silos the objectives ask for and still leaves the
// amount asked.
TEST(Campaign1PlayMaps, TheScrapAskedForLiesBesideTheRecyclersGeyser) {
    struct Case {
        const char* stem;
        const char* recycler;
        int asked;  // the scrap the objectives ask to hold
        int spent;  // what the player builds on the way, less the scrap the map starts with
    };
    // misn15b: 75 asked; a scavenger (3), a constructor (4) and two silos (4 each), 10 to start.
    const Case cases[] = {{"misn15b", "avrecy0_recycler", 75, 3 + 4 + 2 * 4 - 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const Layout map(c.stem);
        const auto geyser = NearestGeyser(map, c.recycler);
        ASSERT_FALSE(geyser.first.empty());
        EXPECT_GE(ScrapNear(map, geyser.first, 400.0f), c.asked + c.spent);
    }
}

// What the enemy comes for while the player cannot be there, and the player's own start where
// the fights are more than one craft can win: the map stands the user's own fighting craft
// and turrets beside it, which fight without orders (and a repair depot where asked).
TEST(Campaign1PlayMaps, WhatTheEnemyComesForHasGuardsBesideIt) {
    struct Case {
        const char* stem;
        const char* guarded;
        float range;
        int guards;
        bool depot;
    };
    const Case cases[] = {
        {"misn14", "avrecy-1_recycler", 300.0f, 4, true},  // the base the APC leaves behind
        {"misn18", "user_tank", 150.0f, 2, false},          // the party that finds the transport
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stem) + " " + c.guarded);
        const Layout map(c.stem);
        ASSERT_NE(Object(map, c.guarded), nullptr);
        int guards = 0;
        bool depot = false;
        for (const content::TableObject& o : map.table.objects) {
            if (o.team != 1 || o.label == c.guarded || map.Distance(c.guarded, o.label) > c.range) continue;
            if ((o.cls == "avtank" || o.cls == "avturr") && o.brain) ++guards;
            if (o.cls == "abrepr") depot = true;
        }
        EXPECT_GE(guards, c.guards);
        if (c.depot) { EXPECT_TRUE(depot); }
    }
}

// Where the player must bring down buildings far from home, more ammunition and repairs wait
// short of them, outside every reach in which the enemy's side notices the player's: the
// transport counts as found by a user object within 200 m of it, a tower's guards rise at one
// within 400 m, and the factory's mines are laid at one within 610 m of their approaches.
TEST(Campaign1PlayMaps, ALongFightFarFromHomeHasDepotsShortOfIt) {
    struct Trigger {
        const char* point;
        float reach;
    };
    struct Case {
        const char* stem;
        const char* fight;  // where the player fights
        float near;         // the depots are this close to it
        std::vector<Trigger> triggers;
    };
    const Case cases[] = {
        {"misn17", "geizer1", 600.0f,
         {{"geizer1", 400.0f}, {"geizer2", 400.0f}, {"geizer3", 400.0f}, {"geizer4", 400.0f}, {"geizer5", 400.0f},
          {"geizer6", 400.0f}, {"geizer7", 400.0f}, {"pt1", 610.0f}, {"pt2", 610.0f}, {"pt3", 610.0f}}},
        {"misn18", "transfound", 400.0f, {{"hbtran0038_m4qbuilding", 200.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const Layout map(c.stem);
        bool supply = false, repair = false;
        for (const content::TableObject& o : map.table.objects) {
            if (o.team != 1 || (o.cls != "absupp" && o.cls != "abrepr")) continue;
            if (map.Distance(c.fight, o.label) > c.near) continue;
            (o.cls == "absupp" ? supply : repair) = true;
            for (const Trigger& t : c.triggers) EXPECT_GT(map.Distance(t.point, o.label), t.reach) << o.label << " " << t.point;
        }
        EXPECT_TRUE(supply);
        EXPECT_TRUE(repair);
    }
}

namespace {

const content::TableClass* ClassLine(const std::vector<content::TableClass>& classes, const std::string& name) {
    for (const content::TableClass& c : classes)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

// Map 8 asks the player to build a factory and deploy it, then take down the enemy base, while
// the enemy's patrols, a strike group and the walkers come for the recycler from the start: the
// user flies the commander's tank; the recycler has a geyser ahead of it and its factory another
// beside that, a scavenger and the scrap to pay for the factory and a tank, and a repair depot
// by it mends the player between the fights there.
TEST(Campaign1PlayMaps, Map8GivesThePlayerABaseToBuildAndHold) {
    const Layout map("misn08");
    const content::TableObject* user = Object(map, map.User());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->cls, "player");
    EXPECT_EQ(user->team, 1);

    const content::TableObject* recycler = Object(map, "avrecycle");
    ASSERT_NE(recycler, nullptr);
    EXPECT_EQ(recycler->team, 1);
    // The recycler's own list holds the factory the script counts ("avmu8"), and that is a factory.
    std::vector<content::TableClass> classes;
    std::string error;
    ASSERT_TRUE(content::LoadClassTable(&classes, &error)) << error;
    const content::TableClass* recyclerClass = ClassLine(classes, recycler->cls);
    ASSERT_NE(recyclerClass, nullptr);
    EXPECT_NE(std::find(recyclerClass->builds.begin(), recyclerClass->builds.end(), "avmu8"), recyclerClass->builds.end());
    const content::TableClass* factoryClass = ClassLine(classes, "avmu8");
    ASSERT_NE(factoryClass, nullptr);
    EXPECT_EQ(factoryClass->kind, "factory");

    // Two free geysers by the recycler, one for it and one for the factory, each nearer to it
    // than to any enemy craft.
    std::vector<std::string> geysers;
    for (const content::TableObject& o : map.table.objects)
        if (o.cls == "eggeizr1" && map.Distance("avrecycle", o.label) < 200.0f) geysers.push_back(o.label);
    EXPECT_GE(geysers.size(), 2u);
    for (const std::string& g : geysers)
        for (const content::TableObject& o : map.table.objects)
            if (o.team == 2) {
                EXPECT_GT(map.Distance(o.label, g), map.Distance("avrecycle", g)) << g << " " << o.label;
            }

    // The scrap for the factory (6) and a tank (6), and a scavenger of the user's team to gather it.
    ASSERT_FALSE(geysers.empty());
    EXPECT_GE(ScrapNear(map, geysers.front(), 400.0f), 12);
    int scavengers = 0, depots = 0;
    for (const content::TableObject& o : map.table.objects) {
        if (o.team != 1 || map.Distance("avrecycle", o.label) > 300.0f) continue;
        if (o.cls == "avscav" && o.brain) ++scavengers;
        if (o.cls == "abrepr") ++depots;
    }
    EXPECT_GE(scavengers, 1);
    EXPECT_EQ(depots, 1);
}

// Map 8's enemy recycler and factory each stand on a geyser of their own at their base: with
// none there both drove off to the walkers' geysers in the middle of the map.
TEST(Campaign1PlayMaps, Map8sEnemyProducersStandOnGeysersOfTheirOwn) {
    const Layout map("misn08");
    ExpectEnemyProducersOnGeysersOfTheirOwn(map, {"svrecycle", "svmuf"});
    // The walkers' geysers stay theirs: each is farther from the producer than its own.
    for (const char* producer : {"svrecycle", "svmuf"})
        for (const char* walkers : {"giez_spawn2", "giez_spawn3", "stop_geyser2", "stop_geyser3"})
            EXPECT_GT(map.Distance(producer, walkers), 500.0f) << producer << " " << walkers;
}
