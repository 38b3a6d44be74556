// The first campaign's middle maps as a player meets them: the user flies the commander's own
// armoured tank, and an enemy recycler finds a geyser at its own base, so it deploys there and
// never drives across the map to deploy beside the player's.
#include <gtest/gtest.h>

#include <string>

#include "table_layout.h"

namespace {

const content::TableObject* Object(const Layout& map, const std::string& label) {
    auto found = map.objects.find(label);
    return found == map.objects.end() ? nullptr : found->second;
}

TEST(Campaign1PlayMaps, TheUserFliesTheCommandersTank) {
    for (const char* stem : {"misn06"}) {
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
    const Case cases[] = {{"misn06", "svrecy-1_recycler"}};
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

}  // namespace
