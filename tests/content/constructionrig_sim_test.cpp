// "base.qmn" headless with team 1's construction rig: a build order and a drop-off order to the
// centre of the site "build_site" make the rig drive there, deploy, raise a power plant and fold
// up again in WAIT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "constructionrig.h"
#include "simulation.h"
#include "support/sample_sim.h"
#include "support/sim_report.h"

namespace {

double DistanceTo(const std::string& line, double x, double z) {
    double px = 0.0, pz = 0.0;
    std::sscanf(SimReport_Field(line, " pos=").c_str(), "%lf,%lf", &px, &pz);
    return std::hypot(px - x, pz - z);
}

TEST(ConstructionRigSim, TheRigDrivesToTheSiteBuildsAPowerPlantAndFoldsUp) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    const float x = (content::kBuildSiteX0 + content::kBuildSiteX1) / 2;
    const float z = (content::kBuildSiteZ0 + content::kBuildSiteZ1) / 2;
    content::SimOptions options;
    options.report = true;
    content::SimOrder build;
    build.frame = 0;
    build.cls = "avcnst";
    build.code = 21;
    build.param = "ablpow";
    content::SimOrder drop;
    drop.frame = 30;
    drop.cls = "avcnst";
    drop.code = 8;
    drop.hasPoint = true;
    drop.x = x;
    drop.z = z;
    options.orders = {build, drop};
    const std::vector<std::string> report = sim.Lines("base.qmn", 2700, options);

    const std::vector<std::string> rig = SimReport_LinesOf(report, "avcnst", "1");
    ASSERT_FALSE(rig.empty());
    EXPECT_GT(DistanceTo(rig.front(), x, z), 60.0) << "it starts away from the site: " << rig.front();
    int driving = 0, deployedAt = -1;
    for (const std::string& line : rig) {
        if (SimReport_Field(line, "proc=") == "RigFriend:USTATE2" && SimReport_Field(line, " state=") == "Mobile") ++driving;
        if (deployedAt < 0 && SimReport_Field(line, " state=") == "Deployed") {
            deployedAt = std::atoi(line.c_str() + 2);
            EXPECT_LT(DistanceTo(line, x, z), 40.0) << "deployed by the site: " << line;
        }
    }
    EXPECT_GT(driving, 0) << "it drives there under its build state";
    ASSERT_GE(deployedAt, 0) << rig.back();

    // One new team-1 power plant, standing by the point (the one by the guns east of the base
    // stands from the start).
    std::vector<std::string> plants;
    for (const std::string& line : SimReport_LinesOf(report, "ablpow", "1"))
        if (DistanceTo(line, x, z) < 100.0) plants.push_back(line);
    ASSERT_FALSE(plants.empty()) << "no power plant was built";
    EXPECT_GE(std::atoi(plants.front().c_str() + 2), deployedAt) << "raised once the rig stood";
    EXPECT_LT(DistanceTo(plants.back(), x, z), 30.0) << plants.back();

    EXPECT_EQ(SimReport_Field(rig.back(), "proc="), "RigFriend:WAIT") << rig.back();
    EXPECT_EQ(SimReport_Field(rig.back(), " state="), "Mobile") << rig.back();
    EXPECT_EQ(SimReport_Field(rig.back(), " job="), "-") << rig.back();
}

}  // namespace
