// Four real game processes play the first deathmatch map through the kept walk
// multDM01-net-fall4.walk with a short liveness time-out: the host's machine stops while a kill
// and a chat line are on their way through it. Once the lowest id left is elected host both reach
// every survivor, once each, and the kill is credited and counted once: the killer's second kill
// is the one that reaches the kill limit of 2 on the new host's count and ends the game.
#include <gtest/gtest.h>

#include <string>

#include "kept_walk.h"

namespace {

using keptwalk::ScopedEnv;

TEST(MultiplayerHostFalls, AKillAndAChatLineSentWhileTheHostIsSilentReachEverySurvivorOnce) {
    ScopedEnv timeout("GRAVENHOLT_NET_TIMEOUT_MS", "3000");
    keptwalk::KeptWalk played;
    ASSERT_TRUE(played.Play("fall", "multDM01.qmn", "multDM01-net-fall4.walk", 15, 180));
    const content::NetWalkResult& result = played.result;
    const std::string& all = played.all;
    ASSERT_EQ(result.exitCode, 0) << all;
    ASSERT_EQ(result.codes.size(), 4u) << all;
    EXPECT_EQ(result.codes[0], 128 + 9) << all;
    EXPECT_EQ(played.Ending(1, " chat You have been elected host"), 1) << all;
    for (int k = 1; k < 4; ++k) {
        SCOPED_TRACE("process " + std::to_string(k));
        EXPECT_EQ(result.codes[k], 0) << all;
        EXPECT_EQ(played.Ending(k, " chat p2's ship destroyed by p1"), 1) << all;
        EXPECT_EQ(played.Ending(k, " chat <p3> hello while the host is silent"), 1) << all;
        EXPECT_EQ(played.Ending(k, " chat p3's ship destroyed by p1"), 1) << all;
        EXPECT_EQ(played.Ending(k, " net over"), 1) << all;
        // The board every survivor ends on, the new host's among them, shows the kills each
        // counted itself: p1 first with its two.
        EXPECT_EQ(played.Ending(k, " net score 1 p1 2 0"), 1) << all;
    }
}

}  // namespace
