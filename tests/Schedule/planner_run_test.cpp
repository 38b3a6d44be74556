// The computer team in a running game: on the base map team 2's planner forms squads, sends them
// after goals and its craft leave their base; the tool prints its squads, goal dump and maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "simulation.h"
#include "support/sample_sim.h"

namespace {

// Runs the base map headless with the report and the planner on. It then scans the printed lines
// for squads, the goal dump, team 2's goal map and team 2's tank positions.
TEST(PlannerRun, TeamTwoSendsItsSquadsOutOfItsBase) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    options.planner = true;
    options.plannerMap = 2;
    options.plannerLog = 16384;
    // The lines come back in printed order, which the map-block collection below relies on.
    const std::vector<std::string> lines = sim.Lines("base.qmn", 7200, options);

    int goalDump = 0, servingSquads = 0;
    std::vector<std::string> goalMap;
    std::map<std::string, std::pair<float, float>> start;
    float farthest = 0.0f;
    int tanksAtStart = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        int col = 0, row = 0, min = 0, max = 0;
        char letter = 0;
        float score = 0.0f;
        // A goal-dump line carries column, row, a goal letter, a score, min and max, and all six
        // fields must parse.
        if (std::sscanf(line.c_str(), "log %d %d %c %f min %d max %d", &col, &row, &letter, &score, &min, &max) == 6) ++goalDump;
        int team = 0, number = 0, units = 0, strength = 0;
        char goal[32] = {};
        // A serving squad belongs to team 2, has a goal name starting with neither '_' nor '-',
        // and holds units. %31s keeps the name inside the 32-byte buffer.
        if (std::sscanf(line.c_str(), "squad team=%d number=%d goal=%31s units=%d strength=%d", &team, &number, goal, &units,
                        &strength) == 5 &&
            team == 2 && goal[0] != '_' && goal[0] != '-' && units > 0)
            ++servingSquads;
        // The goal map is the block of lines after a header starting with "map 2 g", up to the
        // next line starting with "map ".
        if (line.rfind("map 2 g", 0) == 0)
            for (size_t k = i + 1; k < lines.size() && lines[k].rfind("map ", 0) != 0; ++k) goalMap.push_back(lines[k]);
        // Team 2's tanks in the first four minutes: how far from where they stood.
        int t = 0;
        char obj[16] = {};
        float x = 0.0f, z = 0.0f;
        const size_t at = line.find(" pos=");
        // Only team-2 avtank lines that carry a position go on to be parsed.
        if (line.find(" class=avtank team=2 ") == std::string::npos || at == std::string::npos) continue;
        if (std::sscanf(line.c_str(), "t=%d obj=%15s", &t, obj) != 2 || std::sscanf(line.c_str() + at, " pos=%f,%f", &x, &z) != 2)
            continue;
        // A tank's first line seen fixes its start, even if that line is later than t=0.
        if (!start.count(obj)) start[obj] = {x, z};
        // Counts lines at t=0, which the check below expects to be one per tank.
        tanksAtStart += t == 0;
        // Example: a tank starting at (100, 50) and seen at (280, 130) by t=240 is hypot(180, 80),
        // about 197, from its start.
        if (t <= 240) farthest = std::max(farthest, std::hypot(x - start[obj].first, z - start[obj].second));
    }
    EXPECT_GT(servingSquads, 0) << "a team-2 squad serves a goal and holds units";
    EXPECT_GT(goalDump, 0);
    ASSERT_FALSE(goalMap.empty());
    std::string all;
    for (const std::string& row : goalMap) all += row;
    // The letters are searched across the whole map block joined into one string.
    EXPECT_NE(all.find('D'), std::string::npos) << "its base is defended";
    EXPECT_NE(all.find('E'), std::string::npos) << "the edge of what it has seen is explored";
    EXPECT_EQ(tanksAtStart, 2) << "team 2 starts with two tanks";
    EXPECT_GT(farthest, 200.0f) << "a tank left the base within four minutes";
}

}  // namespace
