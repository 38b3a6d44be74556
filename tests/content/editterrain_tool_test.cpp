// `gvtool editterrain` on the sample map: a height tool pressed N times at a world point, with
// and without an undo of the last press, and the arguments it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "editterrain_tool.h"
#include "support/sample_sim.h"

namespace {

std::string Run(const SampleSim& sim, std::vector<std::string> args, bool* ok, std::string* error) {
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
    EXPECT_EQ(Run(sim, {"1800", "2000", "10", "-incr", "20", "-times", "30"}, &ok, &error),
              "before 30.0 after 409.5 changed 1\n");
    EXPECT_TRUE(ok) << error;
    // Three presses of 1 m, the last undone: 2 m above the start.
    EXPECT_EQ(Run(sim, {"1800", "2000", "10", "-incr", "1", "-times", "3", "-undo"}, &ok, &error),
              "before 30.0 after 32.0 changed 1\n");
    // A 9 x 9 bell: the rim's share of 5 m rounds away, 7 x 7 cells move.
    EXPECT_EQ(Run(sim, {"1800", "2000", "16", "-width", "8", "-depth", "8", "-incr", "5"}, &ok, &error),
              "before 30.0 after 35.0 changed 49\n");

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"1800", "2000", "7"}, {"1800", "2000", "10", "-width", "64"},
          {"1800", "x", "10"}, {"1800", "2000", "10", "-times"}, {"1800", "2000", "10", "-fast", "1"},
          {"99999", "2000", "10"}}) {
        Run(sim, bad, &ok, &error);
        EXPECT_FALSE(ok) << bad[0] << " " << bad[1] << " " << bad[2];
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
