// Four real game processes, each bound to a loopback address of its own as the machines of a LAN
// are, play the first deathmatch map through the kept walk multDM01-net-newhost4.walk with
// checkpoints and a short liveness time-out: three play, the host crashes (SIGKILL), the lowest id
// left is elected host where its machine is, a fourth player joins the game under it, and the
// checkpoints of all four agree.
#include <gtest/gtest.h>

#include <string>

#include "kept_walk.h"

namespace {

using keptwalk::ScopedEnv;

TEST(MultiplayerNewHostLan, OnFourAddressesTheGameOutlivesItsHostAndANewcomerJoinsTheNewHost) {
    ScopedEnv checkpoint("GRAVENHOLT_NET_CHECKPOINT", "2");
    ScopedEnv timeout("GRAVENHOLT_NET_TIMEOUT_MS", "3000");
    keptwalk::KeptWalk played;
    ASSERT_TRUE(played.Play("newhost", "multDM01.qmn", "multDM01-net-newhost4.walk", 3, 180));
    const content::NetWalkResult& result = played.result;
    const std::string& all = played.all;

    ASSERT_EQ(result.exitCode, 0) << all;
    ASSERT_EQ(result.results.size(), 4u) << all;
    EXPECT_EQ(played.Ending(0, " crash"), 1) << all;
    ASSERT_EQ(result.codes.size(), 4u) << all;
    EXPECT_EQ(result.codes[0], 128 + 9) << all;
    for (int k = 1; k < 4; ++k) {
        SCOPED_TRACE("process " + std::to_string(k));
        EXPECT_EQ(result.results[k].rfind("running ", 0), 0u) << all;
        EXPECT_EQ(result.codes[k], 0) << all;
        EXPECT_EQ(played.Ending(k, "mission MultDMMission"), 1) << all;
        EXPECT_EQ(played.Ending(k, " chat p3's ship destroyed by p1"), 1) << all;
    }
    // Process 1 alone was elected; the newcomer came after that, once, and was never started again.
    EXPECT_EQ(played.Ending(1, " chat You have been elected host"), 1) << all;
    EXPECT_EQ(played.Ending(2, " chat You have been elected host") + played.Ending(3, " chat You have been elected host"), 0)
        << all;
    EXPECT_NE(all.find("netwalk: process 3 joins the new host"), std::string::npos) << all;
    EXPECT_EQ(all.find("started again"), std::string::npos) << all;

    const std::string report = played.NetCheckReport(4);
    EXPECT_EQ(report.find("cannot read"), std::string::npos) << report;
    EXPECT_EQ(report.find("checkpoints 0 "), std::string::npos) << report;
    EXPECT_NE(report.find("desyncs 0"), std::string::npos) << report << "profiles kept in " << played.keep << "\n" << all;
}

}  // namespace
