// The whole game in this process hosts a network game on the deathmatch map "multDM01", and a
// scripted peer (a second library handle, driven frame by frame) joins it: the peer is handed a
// spawn point other than the host's, its "SS" is answered with "KA", and once it lags past the
// limits of "net.ini" the host auto-kicks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/bytes.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netsession.h"
#include "platform/netlib/netlib.h"
#include "platform/window.h"
#include "support/game_run.h"
#include "support/net_fixture.h"
#include "automation/walkthrough.h"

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
    // Both on the map's ring of spawn points.
    const std::vector<std::pair<float, float>> points = {{2025, 1925}, {2025, 2275}, {2375, 1925}, {2375, 2275},
                                                         {2200, 1850}, {2200, 2350}, {1950, 2100}, {2450, 2100}};
    for (const Vector& at : {g_run.hostSpawn, peerSpawn}) {
        const bool onAPoint = std::find(points.begin(), points.end(), std::pair{at.x, at.z}) != points.end();
        EXPECT_TRUE(onAPoint) << at.x << ", " << at.z;
    }
    // "AS" names the kicked player to everyone.
    const auto as = peer.Received("AS");
    ASSERT_FALSE(as.empty());
    ASSERT_GE(as.front().size(), 4u);
    EXPECT_EQ(Bytes_U16(as.front().data() + 2), peer.id);
}

// The host kicks a member that ignores the kick and speaks on, while another member looks on:
// the kicked member is gone from the host's records and from the onlooker's session within the
// liveness time-out (on loopback, at once), and what it says after the kick reaches no one.
namespace {

class KickInGame : public nettest::HostedGameFixture {
protected:
    KickInGame() : HostedGameFixture(16) {}

public:
    nettest::Node& onlooker = second;
};

struct KickRun {
    nettest::PeerJoin kicked{"g16", {}, "K"}, watching{"g16", {}, "W"};
    int stage = 0, frames = 0;
    uint32_t kickedAt = 0, goneAt = 0;
    bool spokeBefore = false;
    int onlookerSees = 0;  // the players in the onlooker's session once the kicked one is gone
    std::string failure;
};
KickRun g_kick;
nettest::Node* g_onlooker = nullptr;

bool ChatShows(const std::string& text) {
    for (const std::string& line : Chat_History())
        if (line.find(text) != std::string::npos) return true;
    return false;
}
std::vector<uint8_t> ChatLine(const char* text) {
    std::vector<uint8_t> m{'P', 'C'};
    m.insert(m.end(), text, text + std::strlen(text) + 1);
    return m;
}

void StepKick(const GameRunFrame& f) {
    KickRun& r = g_kick;
    nettest::Node& k = *g_peer;
    nettest::Node& w = *g_onlooker;
    if (f.shell) return;
    const uint16_t host = Net_GetLocalPlayerId();
    const bool kIn = r.kicked.Step(k, host);
    const bool wIn = r.watching.Step(w, host);
    auto end = [] { Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0); };
    if (++r.frames > 1500) {
        r.failure = "stopped at stage " + std::to_string(r.stage);
        return end();
    }
    switch (r.stage) {
    case 0:
        if (!kIn || !wIn || !Net_FindPlayer(k.id) || !Net_FindPlayer(w.id)) return;
        k.Send(0, ChatLine("before the kick"));
        r.stage = 1;
        break;
    case 1:
        if (!ChatShows("before the kick")) return;
        r.spokeBefore = true;
        Net_Kick(k.id);
        r.kickedAt = Plat_Milliseconds();
        r.stage = 2;
        break;
    case 2:
        // The kicked member ignores the kick: it speaks on every frame, as long as it can.
        if (k.handle) k.Send(0, ChatLine("after the kick"));
        if (Net_FindPlayer(k.id) || !w.Heard("d2 " + std::to_string(k.id) + " K")) return;
        r.goneAt = Plat_Milliseconds();
        r.onlookerSees = NetLib().numPlayers(w.handle);
        r.frames = 1400;  // a hundred frames more, for anything late to show
        r.stage = 3;
        break;
    case 3:
        if (k.handle) k.Send(0, ChatLine("after the kick"));
        if (r.frames >= 1500 - 1) return end();
        break;
    }
}

}  // namespace

TEST_F(KickInGame, AKickedMemberIsGoneFromEveryCopyAndWhatItSaysAfterChangesNothing) {
    g_kick = KickRun{};
    g_peer = &peer;
    g_onlooker = &onlooker;
    const GameRunResult result = GameRun_Play(nettest::HostingOptions("g16", 1600, StepKick));
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(g_kick.failure.empty()) << g_kick.failure << "\nK heard:\n" << peer.Transcript();
    EXPECT_TRUE(g_kick.spokeBefore);
    // Told it was kicked, then out of the session.
    EXPECT_FALSE(peer.Received("KK").empty());
    EXPECT_TRUE(peer.Heard("d2 " + std::to_string(peer.id) + " K")) << peer.Transcript();
    // Gone from the host's list and the onlooker's within the liveness time-out.
    EXPECT_LE(g_kick.goneAt - g_kick.kickedAt, NetLib().livenessMs());
    EXPECT_EQ(g_kick.onlookerSees, 2);
    // The onlooker heard the kick's notice, and nothing from the kicked member after it.
    EXPECT_FALSE(onlooker.Received("KS").empty());
    EXPECT_FALSE(ChatShows("after the kick"));
    for (const auto& [from, bytes] : onlooker.messages)
        EXPECT_FALSE(from == peer.id && bytes.size() > 2 && std::string(bytes.begin() + 2, bytes.end()).find("after") != std::string::npos);
}

// A host's walk chooses a player in the chat line and enters lines to it, as the host player
// does with Up and Down: a line reaches that player alone, "/kick" kicks that player and not the
// other member, and a name no one has stops the walk with nothing sent, the other member still in.
namespace {

class TellInGame : public nettest::HostedGameFixture {
protected:
    TellInGame() : HostedGameFixture(17) {}

public:
    nettest::Node& other = second;
};

struct TellRun {
    nettest::PeerJoin first{"g17", {}, "K"}, told{"g17", {}, "W"};
};
TellRun g_tell;

}  // namespace

TEST_F(TellInGame, TheChosenPlayerAloneHearsTheLineAndIsKicked) {
    g_tell = TellRun{};
    // W joins after K, so it is not the first member the chat line offers.
    const std::string walk =
        "until net players 3 max 60\n"
        "tell W hello W\n"
        "tell W /kick\n"
        "until net players 2 max 30\n"
        "wait 1\n"
        "tell nobody /kick\n"
        "wait 1\n";
    std::string stuckWhy;
    GameRunOptions options = nettest::HostingOptions("g17", 2500, [&](const GameRunFrame& f) {
        if (f.shell) return;
        const uint16_t host = Net_GetLocalPlayerId();
        if (g_tell.first.Step(peer, host) || g_tell.first.stage == nettest::PeerJoin::kFailed) g_tell.told.Step(other, host);
        const WalkResult* w = Walk_Attached();
        if (w && !w->log.empty() && (w->log.back().rfind("running", 0) == 0 || w->log.back().rfind("stuck", 0) == 0)) {
            stuckWhy = w->error;
            Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
        }
    });
    options.walk = walk;
    options.walkLimit = 0.0;
    const GameRunResult result = GameRun_Play(options);
    ASSERT_FALSE(result.walkLog.empty()) << result.walkError;
    ASSERT_NE(other.id, kDpNoPlayer) << "W never joined: " << g_tell.told.failure << "\n" << other.Transcript();
    // The whisper: to W alone.
    const auto whisperOf = [](const nettest::Node& n) {
        for (const auto& bytes : n.Received("pS"))
            if (std::string(bytes.begin() + 2, bytes.end()).find("hello W") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(whisperOf(other)) << other.Transcript();
    EXPECT_FALSE(whisperOf(peer));
    // The kick: W told and out of the session, K neither.
    EXPECT_FALSE(other.Received("KK").empty()) << other.Transcript();
    EXPECT_TRUE(other.Heard("d2 " + std::to_string(other.id) + " W")) << other.Transcript();
    EXPECT_TRUE(peer.Received("KK").empty());
    EXPECT_FALSE(peer.Heard("d2 " + std::to_string(peer.id) + " K")) << peer.Transcript();
    // No one by that name: the walk stops there, and K is still in.
    EXPECT_EQ(result.walkLog.back().rfind("stuck", 0), 0u) << result.walkLog.back();
    EXPECT_EQ(stuckWhy, "line 6: no player nobody to choose in the chat line");
}

// A file of steps played on a network game (GRAVENHOLT_WALKTHROUGH on an automation build) may press
// keys but not decree: its move, kills, limit and skip are each refused with one line on standard
// error and the walk goes on to its end, the craft alive and never put where the move said. The
// network walk runner's copies are allowed them: the same move puts the craft there.
class WalkDecreesInANetworkGame : public nettest::HostedGameFixture {
protected:
    WalkDecreesInANetworkGame() : HostedGameFixture(11) {}
    void TearDown() override {
        Walk_AllowNetworkDecrees(false);
        HostedGameFixture::TearDown();
    }
};

TEST_F(WalkDecreesInANetworkGame, AreRefusedUnlessTheNetworkWalkRunnerStartedTheGame) {
    const std::string walk =
        "until alive user max 60\n"
        "move user at:2000,2000\n"
        "wait 1\n"
        "kill user by A\n"
        "kill user\n"
        "limit kills 10\n"
        "skip 5\n"
        "wait 1\n"
        "key Tab\n";
    for (const bool runner : {false, true}) {
        SCOPED_TRACE(runner ? "the runner's copy" : "a player's copy");
        Walk_AllowNetworkDecrees(runner);
        bool alive = false, moved = false;
        GameRunOptions options = nettest::HostingOptions(runner ? "g6" : "g5", 400, [&](const GameRunFrame& f) {
            alive = f.hasUser;
            if (f.hasUser && std::hypot(f.position.x - 2000.0, f.position.z - 2000.0) < 5.0) moved = true;
            const WalkResult* w = Walk_Attached();
            if (w && !w->log.empty() && (w->log.back().rfind("running", 0) == 0 || w->log.back().rfind("stuck", 0) == 0))
                Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
        });
        options.walk = walk;
        options.walkLimit = 0.0;
        testing::internal::CaptureStderr();
        const GameRunResult result = GameRun_Play(options);
        const std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(result.walkLog.empty()) << result.walkError;
        EXPECT_EQ(moved, runner);
        if (runner) {
            EXPECT_EQ(errors.find("refused"), std::string::npos) << errors;
            continue;
        }
        for (const char* step : {"line 2: move refused", "line 4: kill ... by refused", "line 5: kill refused",
                                 "line 6: limit kills refused", "line 7: skip refused"})
            EXPECT_NE(errors.find(std::string("walk: ") + step), std::string::npos) << step << "\n" << errors;
        // Every step after the refused ones was played: the walk ran to its end.
        EXPECT_EQ(result.walkLog.back().rfind("running", 0), 0u) << result.walkLog.back();
        EXPECT_TRUE(alive);
    }
}
