// The whole game in this process hosts a network game on the deathmatch map "multDM01", and a
// scripted peer (a second library handle, driven frame by frame) joins it: the peer is handed a
// spawn point other than the host's, its "SS" is answered with "KA", and once it lags past the
// limits of "net.ini" the host auto-kicks it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/bytes.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "platform/netlib/netlib.h"
#include "platform/window.h"
#include "support/game_run.h"
#include "support/net_fixture.h"

namespace {

class NetSessionInGame : public nettest::HostedGameFixture {};

// The peer's road through the game, one step a frame at most: in, then lagging until kicked.
struct PeerRun {
    nettest::PeerJoin join{"g4"};
    bool kicked = false;
    Vector hostSpawn{};
    bool hostSpawnKnown = false;
};

PeerRun g_run;
nettest::Node* g_peer = nullptr;

void StepPeer(const GameRunFrame&) {
    nettest::Node& peer = *g_peer;
    PeerRun& run = g_run;
    if (!run.hostSpawnKnown && Net_SpawnState().known) {
        run.hostSpawn = Net_GetSpawnPosition();
        run.hostSpawnKnown = true;
    }
    if (!run.join.Step(peer, Net_GetLocalPlayerId()) || run.kicked) return;
    // The peer answers no ping: the host's ping rounds find its loss.
    if (!peer.Received("AK").empty() && !peer.Received("AS").empty()) {
        run.kicked = true;
        Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
    }
}

}  // namespace

TEST_F(NetSessionInGame, APeerJoiningTheHostGetsASpawnPointIsAnsweredAndIsAutoKickedWhenItLags) {
    // Short lag limits: lagging a second after it is in play, kicked a second later.
    std::ofstream(profileDir + "/data/net.ini") << "[Net]\nAutoKickStart=1000\nAutoKickTime=1000\n";
    g_run = PeerRun{};
    g_peer = &peer;
    const GameRunResult result = GameRun_Play(nettest::HostingOptions("g4", 900, StepPeer));
    ASSERT_TRUE(g_run.join.failure.empty()) << g_run.join.failure;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(g_run.kicked) << "the peer stopped at step " << g_run.join.stage << "; it heard:\n"
                              << peer.Transcript();
    // The spawn point the host handed the peer.
    const auto ps = peer.Received("PS");
    ASSERT_FALSE(ps.empty());
    const Vector peerSpawn = Bytes_Vec(ps.front().data() + 2);
    // The host stands on a spawn point of the map, the peer is handed another.
    ASSERT_TRUE(g_run.hostSpawnKnown);
    EXPECT_TRUE(g_run.hostSpawn.x != peerSpawn.x || g_run.hostSpawn.z != peerSpawn.z);
    for (const Vector& at : {g_run.hostSpawn, peerSpawn}) {
        const bool onAPoint = (at.x == 1600.0f || at.x == 2800.0f) && (at.z == 1600.0f || at.z == 2600.0f ||
                                                                      at.z == 1700.0f);
        EXPECT_TRUE(onAPoint) << at.x << ", " << at.z;
    }
    // "AS" names the kicked player to everyone.
    const auto as = peer.Received("AS");
    ASSERT_FALSE(as.empty());
    ASSERT_GE(as.front().size(), 4u);
    EXPECT_EQ(Bytes_U16(as.front().data() + 2), peer.id);
}
