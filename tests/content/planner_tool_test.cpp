// `gvtool aip` on the sample plans and the planner's lines of `gvtool sim` on the base map.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "planner_tool.h"
#include "simulation.h"
#include "support/sample_sim.h"

namespace {

// Runs PlannerTool_Aip for one plan on base.qmn, writing into a temporary file, then rewinds the
// file and reads it back as one entry per line with the trailing newline removed; the tool's
// status and error come back through the pointers.
std::vector<std::string> AipLines(const SampleSim& sim, const char* plan, int* status, std::string* error) {
    std::FILE* out = std::tmpfile();
    *status = content::PlannerTool_Aip(sim.dir(), plan, "base.qmn", out, error);
    std::rewind(out);
    std::vector<std::string> lines;
    char buffer[1024];
    // fgets returns a line longer than 1023 characters in pieces, and each piece becomes a
    // separate entry.
    while (std::fgets(buffer, sizeof buffer, out)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    std::fclose(out);
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}
int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    // rfind(prefix, 0) can only match at position 0, so the comparison adds 1 for a line that
    // starts with the prefix and 0 otherwise.
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

TEST(PlannerTool, TheSamplePlansPrintTheirKeysAccountsAndReports) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    int status = 0;
    std::string error;

    std::vector<std::string> lines = AipLines(sim, "plan_min.aip", &status, &error);
    EXPECT_EQ(status, 0) << error;
    // Has needs a whole-line match, so each key is checked together with its printed value.
    for (const char* line : {"escort_priority 15000", "min_escort_force 1", "max_escort_force 1",
                             "recompute_strategy_period 24", "VERBOSE_SCHEDULER 0", "threat_priority -1",
                             "relaxation_coefficient -1", "MAX_ESCORT_GOAL_GOALS -1"})
        EXPECT_TRUE(Has(lines, line)) << line;
    EXPECT_EQ(CountPrefix(lines, "account "), 0);

    lines = AipLines(sim, "plan_full.aip", &status, &error);
    EXPECT_EQ(status, 0) << error;
    EXPECT_EQ(CountPrefix(lines, "account "), 3);
    EXPECT_TRUE(Has(lines, "account 0 common budget=0 max_reserve=0 levels=2")) << "slot 0 takes no budget";
    EXPECT_TRUE(Has(lines, "account 1 craft budget=60 max_reserve=100 levels=3"));
    EXPECT_TRUE(Has(lines, "level 1 0 priority=5 type=2 nodes=2"));
    EXPECT_TRUE(Has(lines, "level 1 1 priority=3 type=3 nodes=1"));
    EXPECT_TRUE(Has(lines, "level 1 2 priority=5 type=0 nodes=1"));
    EXPECT_TRUE(Has(lines, "node 1 1 0 item=avwing amount=2")) << "the class file's classes may be named";
    EXPECT_TRUE(Has(lines, "unit_matching avtank 1.5"));
    EXPECT_TRUE(Has(lines, "building_matching avrecy 2 1"));
    EXPECT_EQ(CountPrefix(lines, "log "), 0);

    lines = AipLines(sim, "plan_bad.aip", &status, &error);
    // The faults in plan_bad only add log lines; the status stays 0.
    EXPECT_EQ(status, 0) << "faults are reported, the plan still loads";
    EXPECT_TRUE(Has(lines, "log UNKOWN UNIT OR BUILDING TYPE 'nosuchcl' ADDED TO ACCOUNT 'common'"));
    EXPECT_TRUE(Has(lines, "log NON-UNIT 'abfact' IN FORCE MATCHING AT 0"));
    EXPECT_EQ(CountPrefix(lines, "log ACCOUNT 32 "), 1);
    EXPECT_TRUE(Has(lines, "node 0 0 0 item=- amount=0")) << "the unknown name's node is empty";
    EXPECT_EQ(CountPrefix(lines, "account "), 32);

    lines = AipLines(sim, "plan_none.aip", &status, &error);
    // A plan that cannot be found gives status 1 and an error text, and the tool still prints its
    // log line.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error, "plan not found");
    EXPECT_TRUE(Has(lines, "log Could not find / could not load AIP 'plan_none.aip'"));
}

TEST(PlannerTool, TheSimulationShowsTheBoundsThePartsAndWhoMakesThem) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    options.planner = true;
    // Runs 90 frames of base.qmn with the report and the planner's lines switched on.
    const std::vector<std::string> lines = sim.Lines("base.qmn", 90, options);
    int minX = 0, minZ = 0, maxX = 0, maxZ = 0, cols = 0, rows = 0, user = 0, tick = 0;
    int planner = 0;
    std::string recyclerId;
    std::vector<std::string> parts;
    for (const std::string& line : lines) {
        if (line.rfind("planner tick=", 0) == 0) {
            ++planner;
            // sscanf returns the number of fields it converted, so anything short of all eight
            // means the line's layout changed.
            ASSERT_EQ(std::sscanf(line.c_str(), "planner tick=%d bounds=%d,%d,%d,%d grid=%dx%d user=%d", &tick, &minX,
                                  &minZ, &maxX, &maxZ, &cols, &rows, &user),
                      8)
                << line;
        } else if (line.rfind("part ", 0) == 0) {
            parts.push_back(line);
            if (line.find(" avrecy building ") != std::string::npos)
                recyclerId = line.substr(5, line.find(' ', 5) - 5);
        }
    }
    ASSERT_EQ(planner, 1);
    EXPECT_EQ(tick, 90) << "one step a frame of 1/30 s";
    EXPECT_EQ((maxX - minX) % 256, 0);
    EXPECT_EQ((maxZ - minZ) % 256, 0);
    // Columns are the bounds' width in cells of 32, rounded up to groups of 8: a width of 2048
    // gives 64 cells and (64 + 7) / 8 = 8 columns. The check above keeps the width a multiple of
    // 256, so the cell count is already a multiple of 8.
    EXPECT_EQ(cols, ((maxX - minX) / 32 + 7) / 8);
    EXPECT_EQ(rows, ((maxZ - minZ) / 32 + 7) / 8);
    EXPECT_EQ(user, 1);
    ASSERT_FALSE(recyclerId.empty());
    // The recycler's build list, each with the recycler among its makers.
    for (const char* product : {"avscav", "avtank", "avscout", "avcnst"}) {
        bool found = false;
        for (const std::string& line : parts) {
            if (line.find(std::string(" ") + product + " ") == std::string::npos) continue;
            found = true;
            // The makers list sits between "makers=" (7 characters) and " count=". Wrapping both
            // the list and the id in commas matches whole ids only, so id 12 is not found inside
            // 112.
            const std::string makers = std::string(",") + line.substr(line.find("makers=") + 7, line.find(" count=") - line.find("makers=") - 7) + ",";
            EXPECT_NE(makers.find("," + recyclerId + ","), std::string::npos) << line;
        }
        EXPECT_TRUE(found) << product;
    }
    // Team 1's scavengers as counted by the planner, and as the report lists them at the end.
    int counted = 0, listed = 0;
    for (const std::string& line : parts) {
        if (line.find(" avscav unit ") == std::string::npos) continue;
        const size_t at = line.find("count=");
        // The count field is a comma-separated list of team:count entries. The entry starting with
        // "1:" holds team 1's number, read after its two characters, and a later avscav part line
        // overwrites an earlier one.
        std::stringstream counts(line.substr(at + 6));
        std::string entry;
        while (std::getline(counts, entry, ','))
            if (entry.rfind("1:", 0) == 0) counted = std::atoi(entry.c_str() + 2);
    }
    // At one step a frame of 1/30 s, the 90 frames end at second 3, so the t=3 lines are the
    // report's last listing.
    for (const std::string& line : lines)
        if (line.rfind("t=3 ", 0) == 0 && line.find("class=avscav team=1 ") != std::string::npos) ++listed;
    EXPECT_GT(listed, 0);
    EXPECT_EQ(counted, listed);
}

TEST(PlannerTool, TeamTwoBuildsFromItsPlanOnTheBaseMapAndOtherMapsStillPlay) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    options.planner = true;
    options.plannerLog = 32768;
    // 5400 frames of 1/30 s make 180 s, so the t=0 and t=180 lines below are the report's first
    // and last listings.
    const std::vector<std::string> lines = sim.Lines("base.qmn", 5400, options);
    int orders = 0;
    std::string teamLine;
    std::map<std::string, int> first, last;
    for (const std::string& line : lines) {
        if (line.rfind("log Build_ConstructUnit ", 0) == 0) {
            ++orders;
            // 24 is the length of "log Build_ConstructUnit ", and the class name ends at the first
            // space, CR or LF.
            std::string cls = line.substr(24);
            cls = cls.substr(0, cls.find_first_of(" \r\n"));
            EXPECT_TRUE(cls == "avscav" || cls == "avtank" || cls == "avwing" || cls == "avlayer" || cls == "avttank")
                << line;
        }
        // Only the last team-2 planner line is kept.
        if (line.rfind("planner team=2 ", 0) == 0) teamLine = line;
        for (const char* cls : {"avscav", "avtank", "avwing", "avlayer", "avttank"}) {
            if (line.find(std::string("class=") + cls + " team=2 ") == std::string::npos) continue;
            if (line.rfind("t=0 ", 0) == 0) ++first[cls];
            if (line.rfind("t=180 ", 0) == 0) ++last[cls];
        }
    }
    EXPECT_GT(orders, 0);
    ASSERT_FALSE(teamLine.empty());
    int credits = 0, credit0 = 0, prespent = 0;
    ASSERT_EQ(std::sscanf(teamLine.c_str(), "planner team=2 plan=base.aip credits=%d credit0=%d prespent=%d", &credits,
                          &credit0, &prespent),
              3)
        << teamLine;
    // The three numbers must agree: credits equals credit0 plus prespent.
    EXPECT_EQ(credit0 + prespent, credits) << teamLine;
    EXPECT_GT(last["avscav"], first["avscav"]);
    int craftFirst = 0, craftLast = 0;
    for (const char* cls : {"avtank", "avwing", "avlayer", "avttank"}) craftFirst += first[cls], craftLast += last[cls];
    EXPECT_GT(craftLast, craftFirst) << "and craft of the plan's accounts";

    // A map without a plan: team 2 is skipped.
    const std::vector<std::string> sample = sim.Lines("sample.qmn", 300, options);
    // A map without a plan prints no team line, but the planner's tick line still appears once at
    // frame 300.
    EXPECT_EQ(CountPrefix(sample, "planner team="), 0);
    EXPECT_EQ(CountPrefix(sample, "planner tick=300 "), 1);
    // The fight's plan has no account: team 2 is planned and builds nothing.
    const std::vector<std::string> fight = sim.Lines("fight.qmn", 300, options);
    EXPECT_EQ(CountPrefix(fight, "planner tick=300 "), 1);
    for (const std::string& line : fight)
        if (line.rfind("planner team=", 0) == 0) {
            EXPECT_EQ(line.rfind("planner team=2 plan=fight.aip ", 0), 0u) << line;
            const std::string end = " prespent=0 accounts=";
            // Trailing CR and LF are cut before the end is compared, and the length check keeps
            // compare's position valid. The line must end right after "accounts=", with no account
            // listed.
            const std::string trimmed = line.substr(0, line.find_last_not_of("\r\n") + 1);
            EXPECT_TRUE(trimmed.size() > end.size() && trimmed.compare(trimmed.size() - end.size(), end.size(), end) == 0)
                << line;
        }
}

}  // namespace
