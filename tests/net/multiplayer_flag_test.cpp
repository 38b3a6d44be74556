// Four real game processes on loopback come through our lobby server (which the runner starts and
// stops) and the staging room and play the flag game two against two through the kept walk
// multG01-net-lobby4.walk, with checkpoints and a short liveness time-out: a round is won by
// flags on every machine, then the host crashes (SIGKILL), the lowest id left is elected host and
// runs the flag game on, and the checkpoints of all four agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kept_walk.h"

namespace {

using keptwalk::ScopedEnv;

TEST(MultiplayerFlagGameFour, TwoAgainstTwoWinARoundByFlagsAndPlayOnUnderTheElectedHostAfterTheHostCrashes) {
    // A checkpoint every 2 s of game time; a crashed host is given up after 3 s of silence.
    ScopedEnv checkpoint("GRAVENHOLT_NET_CHECKPOINT", "2");
    ScopedEnv timeout("GRAVENHOLT_NET_TIMEOUT_MS", "3000");
    keptwalk::KeptWalk played;
    ASSERT_TRUE(played.Play("multflag", "multG01.qmn", "multG01-net-lobby4.walk", 2, 180));
    const std::string& all = played.all;

    // Every walk to its end: the host's is its crash, the others' run on past their last step.
    ASSERT_EQ(played.result.exitCode, 0) << all;
    ASSERT_EQ(played.result.results.size(), 4u) << all;
    EXPECT_EQ(played.Ending(0, " crash"), 1) << all;
    for (int k = 1; k < 4; ++k) EXPECT_EQ(played.result.results[k].rfind("running ", 0), 0u) << all;
    // The host died by the SIGKILL it asked for; the others ended as the runner asked, with 0.
    ASSERT_EQ(played.result.codes.size(), 4u) << all;
    // Each came through the screens into play, the server on loopback.
    EXPECT_NE(all.find("netwalk: lobby server netwalk"), std::string::npos) << all;
    EXPECT_EQ(played.result.stages, std::vector<std::string>(4, "play")) << all;
    EXPECT_EQ(played.result.codes[0], 128 + 9) << all;
    for (int k = 1; k < 4; ++k) EXPECT_EQ(played.result.codes[k], 0) << "process " << k << "\n" << all;

    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("process " + std::to_string(k));
        EXPECT_EQ(played.Ending(k, "mission MultGMission"), 1) << all;
        // The first round went to team 1 by flags, once, on every machine.
        EXPECT_EQ(played.Ending(k, " Team 2 has lost its flags, Score 1 for team 1"), 1) << all;
        EXPECT_EQ(played.Ending(k, " Time Has Run Out"), 0) << all;
    }
    // Only the lowest id left was elected; under it the second round went to team 2 on all three,
    // and each machine's round timer started again with each round.
    EXPECT_EQ(played.Ending(1, " chat You have been elected host"), 1) << all;
    EXPECT_EQ(played.Ending(2, " chat You have been elected host") + played.Ending(3, " chat You have been elected host"), 0)
        << all;
    EXPECT_EQ(played.Ending(0, " timer start 540"), 2) << all;
    for (int k = 1; k < 4; ++k) {
        SCOPED_TRACE("process " + std::to_string(k));
        EXPECT_EQ(played.Ending(k, " Team 1 has lost its flags, Score 1 for team 2"), 1) << all;
        EXPECT_EQ(played.Ending(k, " timer start 540"), 3) << all;
    }
    // The flags and power-ups are built by whoever hosts: the first host all of them and team 2's
    // flags again after its round; the elected host all of them again (the first host's went
    // with it) and team 1's flags after its round; the joiners that stayed joiners none.
    EXPECT_EQ(played.Ending(0, " build abstor 1"), 2) << all;
    EXPECT_EQ(played.Ending(0, " build abstor 2"), 4) << all;
    EXPECT_EQ(played.Ending(1, " build abstor 1"), 4) << all;
    EXPECT_EQ(played.Ending(1, " build abstor 2"), 2) << all;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(played.Ending(k, " build apammo 0"), 15) << all;
        EXPECT_EQ(played.Ending(k, " build aprepa 0"), 15) << all;
    }
    for (int k = 2; k < 4; ++k)
        EXPECT_EQ(played.Ending(k, " build abstor 1") + played.Ending(k, " build abstor 2") +
                      played.Ending(k, " build apammo 0") + played.Ending(k, " build aprepa 0"),
                  0)
            << all;

    // The checkpoints of all four, the crashed host's up to its crash: every machine holds a copy
    // of every object (the flags among them), of the right class and team, where its owner has
    // it, and each object has one owner again after the crash.
    const std::string report = played.NetCheckReport(4);
    EXPECT_EQ(report.find("cannot read"), std::string::npos) << report;
    EXPECT_EQ(report.find("checkpoints 0 "), std::string::npos) << report;
    // Every kind of desync fails the run, health too (a far building's change included).
    EXPECT_NE(report.find("desyncs 0"), std::string::npos) << report << "profiles kept in " << played.keep << "\n" << all;
    EXPECT_EQ(report.find("desync "), std::string::npos) << report;
}

}  // namespace
