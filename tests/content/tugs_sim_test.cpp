// The tug and SAV mission played headless through `gvtool sim`: the tug carries its scout to the
// drop-off, sets it down and backs off; the SAV rams the pilot on foot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/msgbox.h"
#include "platform/system.h"
#include "simulation.h"
#include "support/sample_sim.h"
#include "support/world_reset.h"

namespace {

// One object's values read from a report line; present marks whether the object was listed, and is
// cleared each new second only for the pilot.
struct Seen {
    bool present = false;
    float x = 0, z = 0, alt = 0, hp = 0;
};

TEST(TugsMission, TheScoutIsCarriedAndSetDownAndTheSavRamsThePilot) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    const std::vector<std::string> report = sim.Lines("tugs.qmn", 1800, options);
    Seen scoutStart, scout, tug, pilotStart, pilot;
    bool scoutSeen = false, pilotSeen = false, savRams = false, tugNamedWithoutState = true;
    // The report second being read; when t changes the pilot is marked absent, so a pilot missing
    // from the last second's lines ends the loop as not present.
    int second = -1;
    for (const std::string& line : report) {
        // Only lines starting with "t=" describe objects; any other report line is skipped.
        if (line.rfind("t=", 0) != 0) continue;
        const int t = std::atoi(line.c_str() + 2);
        if (t != second) {
            second = t;
            pilot.present = false;
        }
        Seen s;
        s.present = true;
        // The four numbers are read from the " pos=" field onward in this order; fewer than four
        // fails the test and shows the line.
        ASSERT_EQ(std::sscanf(line.c_str() + line.find(" pos="), " pos=%f,%f alt=%f hp=%f", &s.x, &s.z, &s.alt, &s.hp), 4)
            << line;
        if (line.find("class=avscout") != std::string::npos) {
            // The first scout line fixes its start; later lines overwrite scout, so it ends as the
            // last one seen.
            if (!scoutSeen) scoutStart = s;
            scoutSeen = true;
            scout = s;
        } else if (line.find("class=avtug") != std::string::npos) {
            tug = s;
            // A single tug line whose proc field is not exactly "TugFriend:- " clears the flag for
            // the whole run.
            if (line.find("proc=TugFriend:- ") == std::string::npos) tugNamedWithoutState = false;
        } else if (line.find("class=aspilo") != std::string::npos) {
            if (!pilotSeen) pilotStart = s;
            pilotSeen = true;
            pilot = s;
        } else if (line.find("class=svsav") != std::string::npos) {
            if (line.find("proc=SAVEnemy:ATTACK task=SAVAttackPersonTask") != std::string::npos) savRams = true;
        }
    }
    // tug.present is only ever set by a tug line, so this checks that all three were listed.
    ASSERT_TRUE(scoutSeen && tug.present && pilotSeen);
    EXPECT_GT(std::hypot(scout.x - scoutStart.x, scout.z - scoutStart.z), 100.0f) << "carried away";
    EXPECT_LT(scout.alt, 5.0f) << "set down";
    EXPECT_GT(std::hypot(tug.x - scout.x, tug.z - scout.z), 8.0f) << "the tug backed off from it";
    EXPECT_TRUE(tugNamedWithoutState) << "the tug's brain is not a unit process";
    EXPECT_TRUE(savRams);
    // Either the pilot is gone from the final second's lines, or its hp is below where it started.
    EXPECT_TRUE(!pilot.present || pilot.hp < pilotStart.hp) << "the pilot's hull falls";

}

}  // namespace
