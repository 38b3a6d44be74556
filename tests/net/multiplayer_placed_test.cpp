// Two real game processes play the open-land base map through the kept walk mult02-net.walk with
// checkpoints: the map's own objects (a building, power-ups, scrap) have the same ids on both
// machines, from 1, and when the host moves the power-ups the joiner's copies follow: the
// checkpoints agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "kept_walk.h"

namespace {

using keptwalk::ScopedEnv;

TEST(MultiplayerPlacedObjects, TheHostMovesTheMapsOwnObjectsAndTheJoinersCopiesFollow) {
    ScopedEnv checkpoint("GRAVENHOLT_NET_CHECKPOINT", "2");
    keptwalk::KeptWalk played;
    ASSERT_TRUE(played.Play("placed", "mult02.qmn", "mult02-net.walk", 14, 120));
    const content::NetWalkResult& result = played.result;
    const std::string& all = played.all;
    ASSERT_EQ(result.exitCode, 0) << all;
    ASSERT_EQ(result.results.size(), 2u) << all;
    for (int k = 0; k < 2; ++k) EXPECT_EQ(result.results[k].rfind("running ", 0), 0u) << all;

    const std::string report = played.NetCheckReport(2);
    EXPECT_EQ(report.find("cannot read"), std::string::npos) << report;
    EXPECT_EQ(report.find("checkpoints 0 "), std::string::npos) << report;
    EXPECT_NE(report.find("desyncs 0"), std::string::npos) << report << "profiles kept in " << played.keep << "\n" << all;
    // The joiner's last checkpoint: the map's first object is id 1 (no object is numbered 0),
    // and the power-up the host moved stands where it was moved to.
    std::ifstream in(played.keep + "/1/netcheck.txt");
    ASSERT_TRUE(in) << played.keep;
    bool firstIsOne = false, movedThere = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("checkpoint ", 0) == 0 || line.rfind("end ", 0) == 0) {
            firstIsOne = movedThere = false;
            continue;
        }
        unsigned id = 0, player = 0;
        int ownership = 0, team = 0;
        char name[16] = {};
        double health = 0, x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), "%u %u %d %15s %d %lf %lf %lf %lf", &id, &player, &ownership, name, &team, &health,
                        &x, &y, &z) != 9)
            continue;
        EXPECT_NE(id, 0u) << line;
        if (id == 1 && std::string(name) == "scrap") firstIsOne = true;
        if (std::string(name) == "apammo" && std::fabs(x - 2000.0) < 5.0 && std::fabs(z - 2140.0) < 5.0) movedThere = true;
    }
    EXPECT_TRUE(firstIsOne);
    EXPECT_TRUE(movedThere);
}

}  // namespace
