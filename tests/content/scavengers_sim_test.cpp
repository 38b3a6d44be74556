// The base map played headless through `gvtool sim`: each base's scavengers gather the scrap its
// team sees and deliver it, so both teams' stores grow and the world's scrap shrinks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "simulation.h"
#include "support/sample_sim.h"

namespace {

TEST(ScavengersOnTheBaseMap, TheScavengersGatherAndBothTeamsStoresGrow) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    // 70 s: both teams' first deliveries come within the first minute.
    const std::vector<std::string> report = sim.Lines("base.qmn", 2100, options);
    // second holds the t= value of the latest object line, so the team lines that follow a
    // second's object lines are filed under that second; it stays -1 until the first one.
    int second = -1;
    std::map<int, int> scrapAtOne, scrapLast;
    int worldMost = 0, worldLast = -1, gathering = 0, fullestHold = 0;
    for (const std::string& line : report) {
        if (line.rfind("t=", 0) == 0) {
            second = std::atoi(line.c_str() + 2);
            // Only team 1's scavengers are examined; each of their lines showing the recycle task
            // adds one to gathering.
            if (line.find("class=avscav team=1") == std::string::npos) continue;
            if (line.find("proc=ScavengerFriend:RECYCLE task=RecycleTask:") != std::string::npos) ++gathering;
            // rfind takes the last held= on the line, which the assertion requires to be there;
            // for example, held=2/3 gives h 2 and c 3.
            const size_t held = line.rfind(" held=");
            ASSERT_NE(held, std::string::npos) << "a scavenger's line ends with its hold: " << line;
            int h = 0, c = 0;
            ASSERT_EQ(std::sscanf(line.c_str() + held, " held=%d/%d", &h, &c), 2) << line;
            EXPECT_EQ(c, 3);
            fullestHold = std::max(fullestHold, h);
        } else if (line.rfind("team=", 0) == 0) {
            int team = 0, scrap = 0, capacity = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "team=%d scrap=%d/%d", &team, &scrap, &capacity), 3) << line;
            EXPECT_LT(scrap, capacity) << "well below the store's capacity: " << line;
            // The stores reported at second 1 are the baseline that the final stores must exceed.
            if (second == 1) scrapAtOne[team] = scrap;
            scrapLast[team] = scrap;
        } else if (line.rfind("world scrap=", 0) == 0) {
            // The offset 12 skips the text world scrap= to reach the count.
            worldLast = std::atoi(line.c_str() + 12);
            worldMost = std::max(worldMost, worldLast);
        }
    }
    EXPECT_GT(gathering, 60) << "team 1's scavengers spend their time gathering";
    EXPECT_GE(fullestHold, 2) << "their holds fill";
    // Both teams must report at second 1, or the comparisons below would read map defaults of
    // zero.
    ASSERT_TRUE(scrapAtOne.count(1) && scrapAtOne.count(2));
    EXPECT_GT(scrapLast[1], scrapAtOne[1]) << "team 1's store grows";
    EXPECT_GT(scrapLast[2], scrapAtOne[2]) << "team 2's scavengers deliver too";
    EXPECT_GT(worldMost, 0);
    // worldMost is the peak scrap count over the run, and the last report must fall below it.
    EXPECT_LT(worldLast, worldMost) << "the world's scrap pieces fall";
}

}  // namespace
