// The whole game in this process hosts a network game on the deathmatch map "multDM01", and a
// scripted peer (a second library handle, driven frame by frame) joins it: the peer is handed a
// spawn point other than the host's, its "SS" is answered with "KA", and once it lags past the
// limits of "net.ini" the host auto-kicks it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/bytes.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "platform/net.h"
#include "platform/window.h"
#include "support/app_fixture.h"
#include "support/game_run.h"
#include "support/net_fixture.h"

namespace {

class NetSessionInGame : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(nettest::ProcessPortBase()).c_str(), 1);
        unsetenv("GRAVENHOLT_NET_FAULTS");
        unsetenv("GRAVENHOLT_NET_PEERS");
        unsetenv("GRAVENHOLT_NET_BROADCAST");
    }
    void TearDown() override {
        if (peer.handle) dpDestroy(peer.handle, 0);
        unsetenv("GRAVENHOLT_NET_PORT_BASE");
        AppFixture::TearDown();
    }
    nettest::Node peer;
};

// The peer's road through the game, one step a frame at most.
struct PeerRun {
    enum Stage { kStart, kLooking, kOpening, kCreating, kWaitingForSpawn, kHandshake, kLagging, kDone } stage = kStart;
    int looks = 0;
    Vector hostSpawn{}, peerSpawn{};
    bool hostSpawnKnown = false;
    uint32_t kaCount = 0;
    std::string failure;
};

PeerRun g_run;
nettest::Node* g_peer = nullptr;

void StepPeer(const GameRunFrame&) {
    nettest::Node& peer = *g_peer;
    PeerRun& run = g_run;
    if (peer.handle) nettest::Drain(peer);
    if (!run.hostSpawnKnown && Net_SpawnState().known) {
        run.hostSpawn = Net_GetSpawnPosition();
        run.hostSpawnKnown = true;
    }
    auto look = [&] {
        peer.sessions.clear();
        peer.enumerated = false;
        uint8_t filter[kDpDescSize] = {};
        filter[0] = '_';
        dpEnumSessions(peer.handle, filter, 0, 0, nettest::OnSession, &peer);
        ++run.looks;
    };
    switch (run.stage) {
    case PeerRun::kStart:
        if (dpCreate(&peer.handle, "dll\\wlan.dll", nullptr, nullptr) != kDpOk) {
            run.failure = "no handle";
            run.stage = PeerRun::kDone;
            return;
        }
        look();
        run.stage = PeerRun::kLooking;
        break;
    case PeerRun::kLooking:
        if (!peer.enumerated) break;
        for (const auto& s : peer.sessions)
            if (std::strncmp(reinterpret_cast<const char*>(s.data() + 23), "g4", 32) == 0) {
                dpOpen(peer.handle, s.data(), nettest::OnOpen, &peer);
                run.stage = PeerRun::kOpening;
                return;
            }
        if (run.looks < 5) look();
        break;
    case PeerRun::kOpening:
        if (peer.Heard("open ok")) {
            dpCreatePlayer(peer.handle, nettest::OnPlayer, &peer, "B");
            run.stage = PeerRun::kCreating;
        }
        break;
    case PeerRun::kCreating:
        if (peer.id != kDpNoPlayer) run.stage = PeerRun::kWaitingForSpawn;
        break;
    case PeerRun::kWaitingForSpawn: {
        const auto ps = peer.Received("PS");
        if (ps.empty()) break;
        run.peerSpawn = Bytes_Vec(ps.front().data() + 2);
        // Its start-up handshake, and its first object traffic: from now on it is in play.
        peer.Send(Net_GetLocalPlayerId(), {'S', 'S', 0, 0}, false);
        std::vector<uint8_t> po{'P', 'O'};
        po.resize(kMsgPOSize, 0);
        peer.Send(Net_GetLocalPlayerId(), po);
        run.stage = PeerRun::kHandshake;
        break;
    }
    case PeerRun::kHandshake:
        if (!peer.Received("KA").empty()) run.stage = PeerRun::kLagging;
        break;
    case PeerRun::kLagging:
        // The peer answers no ping: the host's ping rounds find its loss.
        if (!peer.Received("AK").empty() && !peer.Received("AS").empty()) {
            run.stage = PeerRun::kDone;
            Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
        }
        break;
    case PeerRun::kDone: break;
    }
}

}  // namespace

TEST_F(NetSessionInGame, APeerJoiningTheHostGetsASpawnPointIsAnsweredAndIsAutoKickedWhenItLags) {
    // Short lag limits: lagging a second after it is in play, kicked a second later.
    std::ofstream(profileDir + "/data/net.ini") << "[Net]\nAutoKickStart=1000\nAutoKickTime=1000\n";
    g_run = PeerRun{};
    g_peer = &peer;
    GameRunOptions options;
    options.commandLine = "-nointro -host g4 -name A multDM01.qmn";
    options.frames = 900;
    options.everyFrame = StepPeer;
    const GameRunResult result = GameRun_Play(options);
    ASSERT_TRUE(g_run.failure.empty()) << g_run.failure;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(g_run.stage, PeerRun::kDone) << "the peer stopped at step " << g_run.stage << "; it heard:\n"
                                           << [&] {
                                                  std::string all;
                                                  for (const auto& line : peer.log) all += line + "\n";
                                                  return all;
                                              }();
    // The host stands on a spawn point of the map, the peer is handed another.
    ASSERT_TRUE(g_run.hostSpawnKnown);
    EXPECT_TRUE(g_run.hostSpawn.x != g_run.peerSpawn.x || g_run.hostSpawn.z != g_run.peerSpawn.z);
    for (const Vector& at : {g_run.hostSpawn, g_run.peerSpawn}) {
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
