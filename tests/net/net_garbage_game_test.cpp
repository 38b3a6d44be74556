// The whole game in this process hosts a network game on "multDM01" over a bad network: every
// handle of the process (the game's and the scripted peer's) loses, duplicates and reorders
// datagrams and puts garbage (random bytes and mutated copies of real datagrams) on the wire. The
// peer still joins and reaches play, the host's objects keep reaching it, its chat reaches the
// host, and every piece of garbage is dropped with a trace line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "platform/netlib/netlib.h"
#include "platform/window.h"
#include "shell/messagewindow.h"
#include "support/game_run.h"
#include "support/net_fixture.h"

namespace {

class MultiplayerGarbageInGame : public nettest::HostedGameFixture {
protected:
    MultiplayerGarbageInGame() : HostedGameFixture(10) {}
    void SetUp() override {
        HostedGameFixture::SetUp();
        setenv("GRAVENHOLT_NET_FAULTS", "loss=10,dup=10,reorder=10,garbage=10,seed=4", 1);
        NetLib().setTraceHook([](const char* line) {
            if (std::string(line).find(" dropped") != std::string::npos) ++drops;
        });
        drops = 0;
    }
    void TearDown() override {
        NetLib().setTraceHook(nullptr);
        unsetenv("GRAVENHOLT_NET_FAULTS");
        HostedGameFixture::TearDown();
    }
    static inline int drops = 0;
};

struct PeerRun {
    nettest::PeerJoin join{"g10"};
    int updatesAtJoin = -1;
    int handshakeFrames = 0;
    bool chatSent = false;
    bool done = false;
    DpCounters host{};
};

PeerRun g_run;
nettest::Node* g_peer = nullptr;

int Updates(const nettest::Node& peer) {
    int n = 0;
    for (const auto& m : peer.messages) n += !m.second.empty() && (m.second[0] == '*' || m.second[0] == '_');
    return n;
}

bool ChatShows(const char* text) {
    const MessageWindow* w = Chat_Window();
    if (!w) return false;
    for (int i = 0; i < w->Slots(); ++i)
        if (std::string(w->lines[i].text) == text) return true;
    return false;
}

void StepPeer(const GameRunFrame&) {
    nettest::Node& peer = *g_peer;
    PeerRun& run = g_run;
    if (!run.join.Step(peer, Net_GetLocalPlayerId())) {
        // The start-up handshake goes unreliably: the peer says "SS" again every 15 frames until
        // the host's "KA" comes, as a game does.
        if (run.join.stage == nettest::PeerJoin::kHandshake && ++run.handshakeFrames % 15 == 0)
            peer.Send(Net_GetLocalPlayerId(), {'S', 'S', 0, 0}, false);
        return;
    }
    if (run.done) return;
    if (run.updatesAtJoin < 0) run.updatesAtJoin = Updates(peer);
    if (!run.chatSent && Net_FindPlayer(peer.id)) {
        peer.Send(Net_GetLocalPlayerId(), {'P', 'C', 's', 't', 'i', 'l', 'l', 0});
        run.chatSent = true;
    }
    // Thirty object updates after the peer got into play, and its chat line on the host's screen.
    if (Updates(peer) - run.updatesAtJoin >= 30 && ChatShows("<B> still")) {
        NetLib().getCounters(Net_GetSessionHandle(), &run.host);
        run.done = true;
        Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
    }
}

}  // namespace

TEST_F(MultiplayerGarbageInGame, APeerReachesPlayAndObjectsAndChatGetThroughTheGarbage) {
    g_run = PeerRun{};
    g_peer = &peer;
    const GameRunResult result = GameRun_Play(nettest::HostingOptions("g10", 900, StepPeer));
    ASSERT_TRUE(g_run.join.failure.empty()) << g_run.join.failure;
    ASSERT_TRUE(g_run.done) << "the peer stopped at step " << g_run.join.stage << " with "
                            << Updates(peer) - g_run.updatesAtJoin << " updates since play; it heard:\n"
                            << peer.Transcript();
    EXPECT_EQ(result.exitCode, 0);
    // Both sides put garbage on the wire, mutated copies among it, and dropped what reached them.
    DpCounters counters;
    NetLib().getCounters(peer.handle, &counters);
    EXPECT_GT(counters.faultsGarbage, 0u);
    EXPECT_GT(g_run.host.faultsGarbage, 0u);
    EXPECT_GT(counters.faultsMutated + g_run.host.faultsMutated, 0u);
    EXPECT_GT(counters.droppedDatagrams + g_run.host.droppedDatagrams, 0u);
    EXPECT_GT(drops, 0);
    EXPECT_FALSE(peer.Heard("d9"));
    EXPECT_FALSE(peer.Heard("d2 40 A"));
}
