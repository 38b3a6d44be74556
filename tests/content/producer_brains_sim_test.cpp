// "base.qmn" headless with the producers' brains: team 2's recycler, placed away from the
// geysers, drives to the nearest free one and deploys there; every other producer beside a
// geyser deploys on it; a build order given through `-order` makes team 1's factory roll out a
// new tank, and a repair order makes team 1's armory throw a pod that lands on the order's point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "simulation.h"
#include "support/sample_sim.h"
#include "support/sim_report.h"

namespace {

std::pair<double, double> Position(const std::string& line) {
    double x = 0.0, z = 0.0;
    std::sscanf(SimReport_Field(line, " pos=").c_str(), "%lf,%lf", &x, &z);
    return {x, z};
}

TEST(ProducerBrains, TeamTwosRecyclerDrivesToAGeyserAndEveryProducerDeploys) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    const std::vector<std::string> report = sim.Lines("base.qmn", 2700, options);

    std::vector<std::pair<double, double>> geysers;
    for (const std::string& line : SimReport_LinesOf(report, "mbgeys", "0"))
        if (line.rfind("t=0 ", 0) == 0) geysers.push_back(Position(line));
    ASSERT_EQ(geysers.size(), 8u);
    auto nearestGeyser = [&](const std::string& line) {
        const auto [x, z] = Position(line);
        double best = 1e30;
        for (const auto& [gx, gz] : geysers) best = std::min(best, std::hypot(gx - x, gz - z));
        return best;
    };

    // Team 2's recycler: on its way under GOTO_GEYSER while mobile, then deployed by a geyser.
    const std::vector<std::string> recycler = SimReport_LinesOf(report, "avrecy", "2");
    ASSERT_EQ(recycler.size(), 91u);
    ASSERT_GT(nearestGeyser(recycler.front()), 10.0) << "it starts away from every geyser";
    int onTheWay = 0, deployedAt = -1;
    for (const std::string& line : recycler) {
        if (SimReport_Field(line, "proc=") == "RecyclerEnemy:GOTO_GEYSER" && SimReport_Field(line, " state=") == "Mobile") ++onTheWay;
        if (deployedAt < 0 && SimReport_Field(line, " state=") == "Deployed") deployedAt = std::atoi(line.c_str() + 2);
    }
    EXPECT_GT(onTheWay, 0) << "proc=RecyclerEnemy:GOTO_GEYSER while it drives";
    ASSERT_GE(deployedAt, 0) << recycler.back();
    EXPECT_EQ(SimReport_Field(recycler.back(), " state="), "Deployed") << recycler.back();
    EXPECT_LE(nearestGeyser(recycler.back()), 10.0) << recycler.back();

    // The factories and armories beside a geyser deploy on it and stay.
    const char* const others[][3] = {{"avarmo", "1", "SLFFriend:DEPLOY"},
                                     {"abfact", "2", "MUFEnemy:DEPLOY"},
                                     {"avarmo", "2", "SLFEnemy:DEPLOY"}};
    for (const auto& [cls, team, proc] : others) {
        const std::vector<std::string> lines = SimReport_LinesOf(report, cls, team);
        ASSERT_FALSE(lines.empty()) << cls << " team " << team;
        EXPECT_EQ(SimReport_Field(lines.front(), " state="), "Mobile") << lines.front();
        EXPECT_EQ(SimReport_Field(lines.back(), " state="), "Deployed") << lines.back();
        EXPECT_EQ(SimReport_Field(lines.back(), "proc="), proc) << lines.back();
        EXPECT_LE(nearestGeyser(lines.back()), 10.0) << lines.back();
    }
    EXPECT_TRUE(SimReport_LinesOf(report, "avtank", "1").empty()) << "nobody ordered a tank";
}

// Team 1's recycler (its first scavenger done by then) ordered to build a tank, one of the
// classes on its list.
TEST(ProducerBrains, AnOrderedBuildRollsANewTankOutOfTheRecycler) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    content::SimOrder build;
    build.frame = 300;
    build.cls = "avrecy";
    build.code = 21;
    build.param = "avtank";
    options.orders.push_back(build);
    const std::vector<std::string> report = sim.Lines("base.qmn", 2700, options);

    int jobFrom = -1;
    for (const std::string& line : SimReport_LinesOf(report, "avrecy", "1"))
        if (jobFrom < 0 && SimReport_Field(line, " job=") == "avtank") jobFrom = std::atoi(line.c_str() + 2);
    EXPECT_GE(jobFrom, 10) << "the order arrives after frame 300";
    const std::vector<std::string> tanks = SimReport_LinesOf(report, "avtank", "1");
    ASSERT_FALSE(tanks.empty()) << "no team-1 tank came out";
    EXPECT_GT(std::atoi(tanks.front().c_str() + 2), jobFrom) << tanks.front();
    EXPECT_EQ(SimReport_Field(tanks.back(), "proc=").rfind("TankFriend:", 0), 0u) << tanks.back();
    const std::set<std::string> made = [&] {
        std::set<std::string> ids;
        for (const std::string& line : tanks) ids.insert(SimReport_Field(line, "obj="));
        return ids;
    }();
    EXPECT_EQ(made.size(), 1u) << "one order, one tank";
}

TEST(ProducerBrains, ARepairOrderThrowsAPodThatLandsOnTheOrdersPoint) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    content::SimOrder repair;
    repair.frame = 300;
    repair.cls = "avarmo";
    repair.code = 10;  // a repair kit to the route's second point: the ground at (1900, 2440)
    repair.hasPoint = true;
    repair.x = 1900.0f;
    repair.z = 2440.0f;
    options.orders.push_back(repair);
    const std::vector<std::string> report = sim.Lines("base.qmn", 900, options);

    const std::vector<std::string> pods = SimReport_LinesOf(report, "aprepa", "1");
    ASSERT_FALSE(pods.empty()) << "no pod was thrown";
    EXPECT_GE(std::atoi(pods.front().c_str() + 2), 10) << "thrown after the order: " << pods.front();
    const auto [x, z] = Position(pods.back());
    EXPECT_LT(std::hypot(x - 1900.0, z - 2440.0), 3.0) << pods.back();
    EXPECT_LT(std::atof(SimReport_Field(pods.back(), " alt=").c_str()), 2.0) << "it has landed: " << pods.back();
}

}  // namespace
