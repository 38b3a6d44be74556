// "base.qmn" headless: team 1's recycler comes back deployed on its geyser with the scavenger it
// was building, finishes it within the build's time and goes idle; the factories, the armories
// and team 2's recycler take no job unless ordered; both teams can still pay for a tank and a
// scout.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "simulation.h"
#include "support/sample_sim.h"

namespace {

int Second(const std::string& line) { return std::atoi(line.c_str() + 2); }

std::string Field(const std::string& line, const char* name) {
    const size_t at = line.find(name);
    if (at == std::string::npos) return "";
    const size_t from = at + std::string(name).size();
    return line.substr(from, line.find_first_of(" \n", from) - from);
}

TEST(BaseProducers, TheRecyclerFinishesItsSavedScavengerAndTheOthersBuildNothingUnordered) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    const std::vector<std::string> report = sim.Lines("base.qmn", 900, options);

    std::set<std::string> scavengersAtStart;
    int firstScavenger = -1, idleFrom = -1, building = 0, second = -1;
    int producerLines = 0;
    for (const std::string& line : report) {
        int team = 0, scrap = 0, scrapRoom = 0, pilots = 0, pilotRoom = 0;
        if (std::sscanf(line.c_str(), "team=%d scrap=%d/%d pilots=%d/%d", &team, &scrap, &scrapRoom, &pilots,
                        &pilotRoom) == 5 &&
            second == 1) {
            // A tank (60 scrap, 1 pilot) and a scout (40, 1) beyond the saved job.
            EXPECT_GE(scrap, 100) << line;
            EXPECT_GE(pilots, 2) << line;
        }
        if (line.rfind("t=", 0) != 0) continue;
        second = Second(line);
        const std::string cls = Field(line, "class="), teamText = Field(line, "team=");
        if (cls == "avscav" && teamText == "1") {
            if (second == 0) scavengersAtStart.insert(Field(line, "obj="));
            else if (firstScavenger < 0 && !scavengersAtStart.count(Field(line, "obj="))) firstScavenger = second;
        }
        if (cls != "avrecy" && cls != "abfact" && cls != "avarmo") continue;
        ++producerLines;
        const std::string state = Field(line, " state="), job = Field(line, " job=");
        ASSERT_FALSE(state.empty()) << "a producer's line names its state: " << line;
        ASSERT_FALSE(job.empty()) << line;
        if (cls == "avrecy" && teamText == "1") {
            // Saved deployed, it loads as deploying and is deployed again after its first frame.
            if (second == 0) EXPECT_EQ(state, "Deploying") << line;
            else EXPECT_EQ(state, "Deployed") << line;
            if (job == "avscav") ++building;
            else if (job == "-" && idleFrom < 0) idleFrom = second;
        } else {
            // Their brains deploy them, but nothing orders a build.
            EXPECT_EQ(job, "-") << line;
        }
    }
    EXPECT_EQ(producerLines, 31 * 6);
    EXPECT_GT(building, 0) << "the saved build goes on";
    ASSERT_GT(firstScavenger, 0) << "a new team-1 scavenger";
    EXPECT_LT(firstScavenger, 30);
    EXPECT_EQ(idleFrom, firstScavenger) << "the job ends when the scavenger leaves";
}

}  // namespace
