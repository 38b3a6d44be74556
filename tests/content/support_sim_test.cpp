// "support.qmn" headless: the APC carries its soldiers toward the tank and lets all three out,
// each running its brain; the mine layer sows its first ring around where it started; the
// howitzer deploys and fires at the tank before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "support/sample_sim.h"
#include "support/sim_report.h"

namespace {

TEST(SupportMission, TheApcDropsItsSoldiersTheLayerSowsMinesAndTheHowitzerFires) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    const std::vector<std::string> report = sim.Lines("support.qmn", 3600, options);
    constexpr double kLayerX = 1750.0, kLayerZ = 2850.0, kApcX = 1600.0, kApcZ = 2000.0;
    double apcCarried = -1.0;  // how far from its start the APC was when it opened
    std::set<std::string> soldiers, soldiersWithBrains;
    bool howitzerDeployed = false;
    int howitzerFired = 0, lastT = 0;
    std::map<std::string, SimReportLine> lastMines;
    for (const std::string& text : report) {
        SimReportLine line;
        if (!SimReport_Parse(text, &line)) continue;
        lastT = std::max(lastT, line.t);
        if (line.cls == "avapc" && line.deploy == 1 && apcCarried < 0.0)
            apcCarried = std::hypot(line.x - kApcX, line.z - kApcZ);
        if (line.cls == "assold") {
            soldiers.insert(line.obj);
            if (line.proc.rfind("SoldierFriend:", 0) == 0) soldiersWithBrains.insert(line.obj);
        }
        if (line.cls == "avhowtz") {
            howitzerDeployed = howitzerDeployed || line.deploy == 2;
            howitzerFired = std::max(howitzerFired, line.fired);
        }
        if (line.cls == "approx") lastMines[line.obj] = line;
    }
    EXPECT_GT(apcCarried, 150.0) << "the soldiers ride most of the way";
    EXPECT_EQ(soldiers.size(), 3u);
    EXPECT_EQ(soldiersWithBrains.size(), 3u);
    int ringMines = 0;
    for (const auto& [obj, mine] : lastMines) {
        if (mine.t != lastT) continue;
        const double d = std::hypot(mine.x - kLayerX, mine.z - kLayerZ);
        if (d >= 20.0 && d <= 45.0) ++ringMines;
    }
    EXPECT_GE(ringMines, 5);
    EXPECT_TRUE(howitzerDeployed);
    EXPECT_GT(howitzerFired, 0);
}

}  // namespace
