// The walker's mission played headless through `gvtool sim`: the torpedo launched beside the
// empty craft turns onto it, runs into it and blows up on it, and is gone from the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/system.h"
#include "simulation.h"
#include "support/sample_sim.h"
#include "support/sim_report.h"
#include "support/world_reset.h"

namespace {

TEST(WalkerMission, TheTorpedoRunsIntoTheEmptyCraftAndIsGone) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    // Twenty seconds: the torpedo's whole life.
    const std::vector<std::string> report = sim.Lines("walker.qmn", 600, options);
    std::vector<SimReportLine> lines;
    bool finalTorpedo = false;
    for (const std::string& text : report) {
        SimReportLine line;
        if (SimReport_Parse(text, &line)) lines.push_back(line);
        else if (text.find(" aptorp ") != std::string::npos) finalTorpedo = true;
    }

    SimReportLine torpedo, emptyAtStart, empty;
    bool steered = true;
    for (const SimReportLine& l : lines) {
        if (l.cls == "aptorp") {
            torpedo = l;
            steered = steered && l.proc.rfind("TorpedoProcess", 0) == 0;
        }
        if (l.cls == "avtank" && l.team == 1 && l.proc == "-") {
            if (l.t == 0) emptyAtStart = l;
            empty = l;
        }
    }
    ASSERT_GE(torpedo.t, 0) << "no torpedo in the report";
    ASSERT_EQ(emptyAtStart.t, 0) << "no empty team-1 craft in the report";
    EXPECT_TRUE(steered) << "the torpedo ran without its brain";
    EXPECT_LT(torpedo.t, 20) << "the torpedo lived out its life";
    EXPECT_FALSE(finalTorpedo) << "the torpedo is still listed at the end";
    const float dx = torpedo.x - emptyAtStart.x, dz = torpedo.z - emptyAtStart.z;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 40.0f) << "last seen away from the craft";
    EXPECT_LT(empty.hp, emptyAtStart.hp) << "the blast did not touch the craft";
}

}  // namespace
