// `gvtool editterrain` on the sample map: a height tool pressed N times at a world point, with
// and without an undo of the last press, and the arguments it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ai/pathplanner.h"
#include "editterrain_tool.h"
#include "pathplan_tool.h"
#include "support/sample_sim.h"
#include "tools/editterrain.h"

namespace {

std::string EditTool(const SampleSim& sim, std::vector<std::string> args, bool* ok, std::string* error) {
    args.insert(args.begin(), {sim.dir(), "sample"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    content::EditTerrainRequest request;
    *ok = content::ParseEditTerrainRequest(static_cast<int>(argv.size()), argv.data(), &request, error);
    if (!*ok) return "";
    std::FILE* out = std::tmpfile();
    *ok = content::RunEditTerrain(request, out, error);
    std::rewind(out);
    char line[256] = {};
    if (!std::fgets(line, sizeof line, out)) line[0] = 0;
    std::fclose(out);
    return line;
}

TEST(EditTerrainTool, RaisesToTheTopOfTheRangeUndoesTheLastPressAndRefusesBadArguments) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    bool ok = false;
    std::string error;
    EXPECT_EQ(EditTool(sim, {"1800", "2000", "10", "-incr", "20", "-times", "30"}, &ok, &error),
              "before 30.0 after 409.5 changed 1\n");
    EXPECT_TRUE(ok) << error;
    // Three presses of 1 m, the last undone: 2 m above the start.
    EXPECT_EQ(EditTool(sim, {"1800", "2000", "10", "-incr", "1", "-times", "3", "-undo"}, &ok, &error),
              "before 30.0 after 32.0 changed 1\n");
    // A 9 x 9 bell: the rim's share of 5 m rounds away, 7 x 7 cells move.
    EXPECT_EQ(EditTool(sim, {"1800", "2000", "16", "-width", "8", "-depth", "8", "-incr", "5"}, &ok, &error),
              "before 30.0 after 35.0 changed 49\n");

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"1800", "2000", "7"}, {"1800", "2000", "10", "-width", "64"},
          {"1800", "x", "10"}, {"1800", "2000", "10", "-times"}, {"1800", "2000", "10", "-fast", "1"},
          {"99999", "2000", "10"}}) {
        EditTool(sim, bad, &ok, &error);
        EXPECT_FALSE(ok) << bad[0] << " " << bad[1] << " " << bad[2];
        EXPECT_FALSE(error.empty());
    }
}

// The editor's leaving hands the new ground to the path planner: a wall raised across a straight
// route is not seen by plans made while the editor is on, and is gone round once it has left.
TEST(EditTerrainTool, LeavingTheEditorAfterAnEditLetsPlansSeeTheNewGround) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    std::string error;
    ASSERT_TRUE(content::LoadMapForPlanning(sim.dir(), "sample", &error)) << error;
    PathPlanner_Init();
    const PlannedRoute open = AiPath_Plan(1500, 2000, 2100, 2000, 0, 1);
    ASSERT_EQ(open.points.size(), 2u) << "the sample ground between the points is open";

    EditTerrain_Enter();
    EditTerrain& e = EditTerrain_Instance();
    e.SetHeightMode(true);
    e.toolCode = kEditRaise;
    e.brushWidth = 2;
    e.brushDepth = 40;
    e.brushIncr = 20.0f;
    for (int k = 0; k < 21; ++k) e.ApplyTool(180, 200, 1, true);  // a wall 400 m long at x 1800
    EXPECT_EQ(AiPath_Plan(1500, 2000, 2100, 2000, 0, 1).points.size(), 2u) << "the planner has not seen it yet";
    EditTerrain_Leave();
    const PlannedRoute around = AiPath_Plan(1500, 2000, 2100, 2000, 0, 1);
    EXPECT_GT(around.points.size(), 2u) << "the route still runs through the wall";
    PathSystem_Shutdown();
    content::UnloadMapForPlanning();
}

}  // namespace
