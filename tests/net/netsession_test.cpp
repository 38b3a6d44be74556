// The network session's state machine and poll: the game's session against a scripted peer (a
// second library handle of this process) on loopback and the virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/bytes.h"
#include "core/checksum.h"
#include "core/game.h"
#include "core/playerdef.h"
#include "core/seams/net.h"
#include "fun3d/spawnlist.h"
#include "lobby/lobbycommands.h"
#include "net/net_layer_fixture.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "net/sessiondesc.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/netlib/netlib.h"
#include "support/exit_trap.h"
#include "support/trace_capture.h"
#include "conductor/steps.h"
#include "conductor/app.h"

namespace {

class NetSessionTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        Plat_ClearMessageBoxLog();
        Net_SetNetworkGame(true);
        Net_SetGameName("g4");
        Net_SetTransportPath("dll\\wlan.dll");
        Net_Globals().gameType = nettest::ProcessClass();
        // The session puts the player's settings back and writes them: into a profile of the
        // test's.
        char pattern[] = "/tmp/gvnetsession-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        profile_ = pattern;
        Plat_SetProfileDir(profile_);
        std::memset(PlayerDef_Record(), 0, kPlayerDefSize);
    }
    void TearDown() override {
        EndSession();
        Plat_SetProfileDir("");
        std::error_code ec;
        std::filesystem::remove_all(profile_, ec);
        NetLayerFixture::TearDown();
    }
    // Ends the game's session and frees the handle it made; a node's handle lent to the game
    // goes back to its node, which frees it.
    void EndSession() {
        for (auto& n : nodes_)
            if (n->handle && n->handle == Net_GetSessionHandle()) Net_SetSessionHandle(nullptr);
        Net_DestroySession();
    }
    // The difficulty in the player's file as written, or -1 without a file.
    int64_t WrittenDifficulty() const {
        std::ifstream in(profile_ + "/" + kPlayerDefFile, std::ios::binary);
        uint8_t image[kPlayerDefSize] = {};
        if (!in.read(reinterpret_cast<char*>(image), kPlayerDefSize)) return -1;
        return Bytes_U32(image + kPlayerDefOffDifficulty);
    }
    std::string profile_;
    // Polls the game's session (the peers pumped beside it) until done() or a poll ends; the
    // states it went through, each once.
    std::vector<int> PollUntil(const std::function<bool()>& done, bool* ended = nullptr) {
        bool stop = false;
        RunUntil([&] {
            if (stop) return true;
            const bool going = Net_Poll();
            if (!going) {
                stop = true;
                if (ended) *ended = true;
            }
            return stop || done();
        });
        return States();
    }
    // The peer's way into the session the game hosts, by hand, pumping the game's session
    // meanwhile: it finds the session of this process's game type and opens it.
    void PeerOpensTheSession(nettest::Node& peer) {
        uint8_t filter[kDpDescSize] = {};
        filter[0] = '_';
        filter[13] = static_cast<uint8_t>(nettest::ProcessClass() & 0xFF);
        filter[14] = static_cast<uint8_t>(nettest::ProcessClass() >> 8);
        ASSERT_EQ(NetLib().enumSessions(peer.handle, filter, 0, 0, nettest::OnSession, &peer), 0);
        ASSERT_TRUE(RunUntil([&] { Net_Poll(); return peer.enumerated; }));
        ASSERT_FALSE(peer.sessions.empty());
        ASSERT_EQ(NetLib().open(peer.handle, peer.sessions[0].data(), nettest::OnOpen, &peer), 0);
        ASSERT_TRUE(RunUntil([&] { Net_Poll(); return peer.Heard("open ok"); }));
    }
    // Then it creates its player "B", until the game's session knows it.
    void PeerCreatesItsPlayer(nettest::Node& peer) {
        ASSERT_EQ(NetLib().createPlayer(peer.handle, nettest::OnPlayer, &peer, "B"), 0);
        ASSERT_TRUE(RunUntil([&] { Net_Poll(); return peer.id != kDpNoPlayer && Net_FindPlayer(peer.id); }));
    }
    // A session of two on loopback, as a lobby hands it over: host_ hosts "g4" as "A", joiner_
    // joins it as "B", and the game takes over the handle of the one it plays (the host's when
    // gameHosts): the test reads that one no more.
    void SessionOfTwo(bool gameHosts) {
        host_ = &Add();
        Host(*host_, "g4", "A");
        joiner_ = &Add();
        ASSERT_EQ(Join(*joiner_, "g4", "B"), "open ok");
        nettest::Node& game = gameHosts ? *host_ : *joiner_;
        game.silent = true;
        Net_SetSessionHandle(game.handle);
    }
    nettest::Node* host_ = nullptr;
    nettest::Node* joiner_ = nullptr;
    // The states the trace showed so far.
    std::vector<int> States() const {
        std::vector<int> states;
        for (const std::string& line : trace_.Lines()) {
            int state = 0;
            if (std::sscanf(line.c_str(), "net: state %d", &state) == 1) states.push_back(state);
        }
        return states;
    }
    TraceCapture trace_;
};

}  // namespace

namespace {

// A row of the state paths: what the other machine is (none, a scripted host, the lobby's own
// session), how this machine starts, and what its session goes through.
struct PathRow {
    const char* what;
    enum Peer { kNone, kHost, kFullHost, kLobby } peer;
    bool host;
    const char* transport;
    std::vector<int> states;  // as the trace shows them, each once
    bool ended;               // the poll returned 0 at the end
};

}  // namespace

TEST_F(NetSessionTest, StatePaths) {
    const PathRow rows[] = {
        {"the host", PathRow::kNone, true, "dll\\wlan.dll", {0, 8, 5, 1, 4, 6}, false},
        {"a client, in play once \"PS\" arrives", PathRow::kHost, false, "dll\\wlan.dll",
         {0, 2, 3, 8, 5, 1, 4, 7, 6}, false},
        {"the lobby's session starts ready", PathRow::kLobby, false, "dll\\wlan.dll", {4, 6}, false},
        {"an open the host refuses (its session is full)", PathRow::kFullHost, false, "dll\\wlan.dll",
         {0, 2, 3, 8, 9}, true},
        {"a transport dpCreate refuses", PathRow::kNone, true, "dll\\nosuch.dll", {0, 9}, true},
    };
    for (const PathRow& row : rows) {
        SCOPED_TRACE(row.what);
        EndSession();
        for (auto& n : nodes_)
            if (n->handle) NetLib().destroy(n->handle, 0);
        nodes_.clear();
        Net_Reset();
        Net_InstallSeam();
        Plat_ClearMessageBoxLog();
        Net_SetNetworkGame(true);
        Net_SetGameName("g4");
        Net_SetTransportPath(row.transport);
        Net_Globals().gameType = nettest::ProcessClass();
        Net_SetHost(row.host);
        Net_SetPlayerName(row.host ? "A" : "B");
        nettest::Node* other = nullptr;
        if (row.peer != PathRow::kNone) {
            other = &Add();
            Host(*other, "g4", "A", row.peer == PathRow::kFullHost ? 1 : 8);
        }
        if (row.peer == PathRow::kLobby) {
            other->silent = true;  // the game reads the lobby's handle from now on
            Net_SetSessionHandle(other->handle);
            Net_Globals().lobbyLaunched = 1;
        }
        trace_.Clear();
        Net_CreateSession();
        bool ended = false, sentPS = false;
        const auto states = PollUntil(
            [&] {
                // The scripted host hands the client its spawn point once it waits for it.
                if (row.peer == PathRow::kHost && !sentPS && Net_GetSessionState() == kSessionWaitingForSpawn &&
                    Net_FindPlayer(other->id)) {
                    uint8_t ps[kMsgPSSize] = {'P', 'S'};
                    Bytes_SetU32(ps + 2, 0x42F60000u);  // 123.0f
                    Bytes_SetU32(ps + 14, 2);
                    sentPS = NetLib().send(other->handle, other->id, Net_GetLocalPlayerId(), 1, ps, kMsgPSSize) == 0;
                }
                return Net_GetSessionState() == kSessionInGame;
            },
            &ended);
        EXPECT_EQ(states, row.states);
        EXPECT_EQ(ended, row.ended);
        if (row.ended) {
            ASSERT_FALSE(Plat_MessageBoxLog().empty());
            EXPECT_EQ(Plat_MessageBoxLog().back().text, "Could not connect to game");
            EXPECT_FALSE(Net_Poll());  // and so it stays
        } else {
            EXPECT_FALSE(Net_IsConnecting());
            // The host's own record is made with its player; a client's with the enumeration
            // before play, in play already (its spawn point is known).
            if (row.peer != PathRow::kHost) {
                EXPECT_STREQ(Net_GetPlayerName(Net_GetLocalPlayerId()), "A");
            }
            EXPECT_FALSE(Conductor_PlayersSyncPending());
            const NetPlayer* self = Net_FindPlayer(Net_GetLocalPlayerId());
            ASSERT_NE(self, nullptr);
            EXPECT_STREQ(self->name, row.host || row.peer == PathRow::kLobby ? "A" : "B");
            if (row.peer == PathRow::kHost) {
                EXPECT_EQ(self->status, 0u);
            }
            // A host started without the staging room allows what the staging room allows
            // unless changed: comm towers, barracks, the splinter and sniper weapons.
            if (row.host) {
                NetSeam& net = Seam_Net();
                EXPECT_TRUE(net.allowCommTowers());
                EXPECT_TRUE(net.allowBarracks());
                EXPECT_TRUE(net.allowSplinterWeapon());
                EXPECT_TRUE(net.allowSplinterPowerups());
                EXPECT_TRUE(net.allowSniperWeapons());
            }
        }
        if (row.peer == PathRow::kHost) {
            EXPECT_EQ(Net_GetSpawnPosition().x, 123.0f);
        }
        if (row.peer == PathRow::kLobby) {
            EXPECT_TRUE(Net_IsHost());
            Net_SetSessionHandle(nullptr);  // the node's handle: destroyed with the nodes
        }
    }
}

// A joiner searches again after each pass that did not list its game, for the enumeration time-out
// (10 s) in all; then it ends with 101.
TEST_F(NetSessionTest, AJoinerThatFindsNoGameEndsWith101) {
    Net_SetHost(false);
    Net_SetPlayerName("B");
    Net_SetGameName("nosuch");
    const uint32_t start = Plat_Milliseconds();
    Net_CreateSession();
    ExitTrap trap;
    const int code = RunForExit([&] { RunUntil([] { Net_Poll(); return false; }, 30000, 50); });
    const uint32_t searched = Plat_Milliseconds() - start;
    EXPECT_EQ(code, 101);
    ASSERT_FALSE(Plat_MessageBoxLog().empty());
    EXPECT_EQ(Plat_MessageBoxLog().back().text, "Failed to join game nosuch");
    EXPECT_GE(searched, 10000u);
    EXPECT_LT(searched, 12000u);
    const std::vector<int> states = States();
    EXPECT_GE(std::count(states.begin(), states.end(), kSessionWaitingForSessions), 3) << testing::PrintToString(states);
}

// A joiner started before its host's game is open finds the game once it opens and joins it: a
// pass that listed no game is not the end of the search.
TEST_F(NetSessionTest, AJoinerStartedBeforeTheHostsGameOpensJoinsItOnceItIsListed) {
    Net_SetHost(false);
    Net_SetPlayerName("B");
    Net_SetGameName("late");
    Net_CreateSession();
    // The first pass ends without the game (it is not open yet).
    PollUntil([&] { return trace_.Count("net: no game late listed yet: searching again") >= 1; });
    ASSERT_EQ(trace_.Count("net: no game late listed yet: searching again"), 1);
    EXPECT_EQ(Net_GetSessionState(), kSessionWaitingForSessions);
    nettest::Node& host = Add();
    Host(host, "late", "A");
    bool ended = false;
    const std::vector<int> states =
        PollUntil([] { return Net_GetSessionState() == kSessionWaitingForSpawn; }, &ended);
    EXPECT_FALSE(ended);
    EXPECT_EQ(Net_GetSessionState(), kSessionWaitingForSpawn) << testing::PrintToString(states);
    ASSERT_NE(Net_GetLocalPlayerId(), kNetNoPlayer);
    EXPECT_TRUE(RunUntil([&] { Net_Poll(); return host.Heard("d1 " + std::to_string(Net_GetLocalPlayerId()) + " B"); }));
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
}

TEST_F(NetSessionTest, OrdnanceBudgetAndPingInterval) {
    const struct {
        int players, budget;
    } cases[] = {{1, 160}, {2, 160}, {8, 40}, {12, 40}, {5, 100}};
    for (const auto& c : cases) EXPECT_EQ(Net_OrdnanceBudgetFor(c.players), c.budget) << c.players;

    Net_SetHost(true);
    Net_SetPlayerName("A");
    Net_CreateSession();
    int rounds = 0;
    uint32_t last = Net_GetSession()->pingInterval;
    ASSERT_TRUE(RunUntil(
        [&] {
            Net_Poll();
            if (Net_GetSession()->pingInterval != last) {
                ++rounds;
                last = Net_GetSession()->pingInterval;
            }
            return last >= 3000;
        },
        1000000, 50));
    EXPECT_EQ(rounds, 270);  // from 300 at creation, 10 more a round
    EXPECT_EQ(last, 3000u);
    // And there it stays.
    RunUntil([&] { Net_Poll(); return false; }, 10000, 100);
    EXPECT_EQ(Net_GetSession()->pingInterval, 3000u);
}

namespace {

int g_menus = 0;

}  // namespace

TEST_F(NetSessionTest, ThePlayersOwnDifficultyAndCheatsSurviveTheSession) {
    uint8_t* def = PlayerDef_Record();
    Bytes_SetU32(def + kPlayerDefOffDifficulty, 0);
    Bytes_SetU32(def + kPlayerDefOffFlags, 0x104);  // a cheat bit and a kept bit
    Net_SetHost(true);
    Net_SetPlayerName("A");
    Net_CreateSession();
    Net_Poll();
    EXPECT_EQ(Bytes_U32(def + kPlayerDefOffDifficulty), 2u);
    EXPECT_EQ(Bytes_U32(def + kPlayerDefOffFlags), 0x100u);
    PlayerDef_Write();  // a mission's end writes the record meanwhile
    EXPECT_EQ(WrittenDifficulty(), 2);
    Net_DestroySession();
    EXPECT_EQ(Bytes_U32(def + kPlayerDefOffDifficulty), 0u);
    EXPECT_EQ(Bytes_U32(def + kPlayerDefOffFlags), 0x104u);
    EXPECT_EQ(WrittenDifficulty(), 0) << "the last write is the player's own";
}

TEST_F(NetSessionTest, AfterGameOverTheHostSendsGSAndThePollReturns0) {
    // The game hosts through a session the lobby handed over.
    ASSERT_NO_FATAL_FAILURE(SessionOfTwo(true));
    nettest::Node& peer = *joiner_;
    Net_Globals().lobbyLaunched = 1;
    Net_CreateSession();
    PollUntil([] { return Net_GetSessionState() == kSessionInGame; });
    ASSERT_TRUE(Net_IsHost());
    const int32_t savedState = Game_GetState();
    Game_SetState(kStateRun);
    EXPECT_TRUE(Net_Poll());
    Net_Globals().gameOver = 1;
    EXPECT_FALSE(Net_Poll());
    Game_SetState(savedState);
    EXPECT_TRUE(RunUntil([&] {
        for (const auto& m : peer.messages)
            if (m.second.size() == 4 && m.second[0] == 'G' && m.second[1] == 'S') return true;
        return false;
    }));
    Net_SetSessionHandle(nullptr);  // the node's handle: the fixture destroys it
}

// A member elected host writes the session's description again: the game keeps the name and the
// player limit its first host listed it under (the password check too), and names its mission
// with the checksum this machine's own files give, which a joiner then checks its files against.
// (A joiner never computed that checksum: it wrote 0, and every later join was refused.)
TEST_F(NetSessionTest, AnElectedHostListsTheGameUnderItsNameWithItsMissionsRealChecksum) {
    ASSERT_NO_FATAL_FAILURE(SessionOfTwo(true));
    uint8_t d[kDescSize];
    uint32_t size = kDescSize;
    ASSERT_EQ(NetLib().getSessionDesc(host_->handle, d, &size), kDpOk);
    std::memset(d + kDescGameNameAt, 0, kDescGameNameSize);
    std::memcpy(d + kDescGameNameAt, "Friday Fight", 12);
    Desc_SetPlayerLimit(d, 8);
    Desc_SetMissionName(d, "multDM01");
    Desc_SetChecksum(d, 0x5555);
    Desc_SetPasswordCheck(d, "abc");
    ASSERT_EQ(NetLib().setSessionDesc(host_->handle, d, 0), kDpOk);
    size = kDescSize;
    ASSERT_EQ(NetLib().getSessionDesc(host_->handle, d, &size), kDpOk);
    const std::string privateMark = Desc_GetPasswordCheck(d);  // as the library lists it
    Net_SetGameName("Friday Fight");
    Net_SetMissionFile("multDM01.qmn");
    ASSERT_EQ(Net_GetExpectedChecksum(), 0u) << "this machine never chose a mission";

    Net_RewriteDescription();
    size = kDescSize;
    ASSERT_EQ(NetLib().getSessionDesc(host_->handle, d, &size), kDpOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + kDescGameNameAt)), "Friday Fight");
    EXPECT_EQ(Desc_GetPlayerLimit(d), 8);
    EXPECT_EQ(Desc_GetMissionName(d), "multDM01");
    EXPECT_EQ(Desc_GetChecksum(d), CRC32_GameContent("multDM01"));
    EXPECT_NE(Desc_GetChecksum(d), 0u);
    EXPECT_TRUE(Desc_GetFlag(d, kDescGameLaunchedAt));
    EXPECT_EQ(Desc_GetPasswordCheck(d), privateMark);
    EXPECT_FALSE(privateMark.empty()) << "still listed as a private game";
    Net_SetSessionHandle(nullptr);  // the node's handle: the fixture destroys it
}

// A lobby game whose other players all leave ends by the last-player-standing rule: the one left
// has lives and nobody else does, so newcomers are turned away and the end comes 5 s later. A host
// that launched alone has had nobody to outlast: its game goes on.
TEST_F(NetSessionTest, ALobbyGameEndsOnceEveryoneElseHasLeftButNotForAHostAlone) {
    for (const bool company : {false, true}) {
        SCOPED_TRACE(company ? "the other player leaves" : "alone from the launch");
        nettest::Node& host = Add();
        Host(host, company ? "g8" : "g9", "A");
        nettest::Node* peer = nullptr;
        if (company) {
            peer = &Add();
            ASSERT_EQ(Join(*peer, "g8", "B"), "open ok");
        }
        host.silent = true;  // the game reads its handle from now on
        Net_SetSessionHandle(host.handle);
        Net_Globals().lobbyLaunched = 1;
        Net_Globals().sessionEndTime = 0.0f;
        Net_CreateSession();
        PollUntil([&] { return Net_GetSessionState() == kSessionInGame && Net_PlayerCount() == (company ? 2 : 1); });
        ASSERT_EQ(Net_PlayerCount(), company ? 2 : 1);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(Net_Poll());
        EXPECT_EQ(Net_Globals().sessionEndTime, 0.0f) << "nobody has been outlasted yet";
        if (company) {
            NetLib().destroy(peer->handle, 0);
            peer->handle = nullptr;
            PollUntil([] { return Net_PlayerCount() == 1; });
            EXPECT_TRUE(Net_Poll());
            EXPECT_GT(Net_Globals().sessionEndTime, 0.0f) << "the last player standing wins";
        }
        Net_Globals().lobbyLaunched = 0;
        Net_Globals().sessionEndTime = 0.0f;
        Net_SetSessionHandle(nullptr);  // the node's handle: the fixture destroys it
    }
}

// A joiner launched from the staging room waits for its spawn point (state 7) before it plays,
// and the host hands spawn points out only once its own wait for every player ends: the joiner
// says it has started ("SS") while it waits, or both would wait for ever.
TEST_F(NetSessionTest, ALobbyJoinerWaitingForItsSpawnTellsTheHostItHasStarted) {
    ASSERT_NO_FATAL_FAILURE(SessionOfTwo(false));
    nettest::Node& host = *host_;
    nettest::Node& self = *joiner_;
    Net_SetHost(false);
    Net_Globals().lobbyLaunched = 1;
    Net_CreateSession();
    PollUntil([] { return Net_GetSessionState() == kSessionWaitingForSpawn; });
    ASSERT_EQ(States(), (std::vector<int>{4, 7}));
    EXPECT_TRUE(RunUntil([&] {
        Net_Poll();
        for (const auto& m : host.messages)
            if (m.first == self.id && m.second.size() == 4 && m.second[0] == 'S' && m.second[1] == 'S') return true;
        return false;
    }));
    EXPECT_EQ(Net_GetSessionState(), kSessionWaitingForSpawn);
    Net_SetSessionHandle(nullptr);  // the node's handle: the fixture destroys it
}

// A joiner slow to see the launch is still in the staging room when a quicker joiner's game says
// it has started ("SS") and the host hands out spawn points ("PS"): the room's pump reads them
// with its own messages, and keeps them for the game, which reads them first, in order. What the
// room takes (chat, the launch) and what came before the launch is not kept.
TEST_F(NetSessionTest, WhatTheGameSaysToAJoinerStillInTheStagingRoomWaitsForItsGame) {
    ASSERT_NO_FATAL_FAILURE(SessionOfTwo(false));
    nettest::Node& host = *host_;
    nettest::Node& self = *joiner_;
    nettest::Node& quick = Add();
    ASSERT_EQ(Join(quick, "g4", "C"), "open ok");
    LobbyPlayerList& list = Lobby_StagingPlayers();
    list.Add(host.id, "A");
    list.Add(self.id, "B");
    list.Add(quick.id, "C");
    std::vector<std::string> room;
    Lobby_Staging().chat = [&](const std::string& line) { room.push_back(line); };
    Lobby_Staging().active = true;
    const auto shown = [&](const std::string& line) { return std::find(room.begin(), room.end(), line) != room.end(); };
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        return RunUntil([&] {
            Lobby_PumpMessages();
            return done();
        });
    };
    const auto spawnAt = [](float x) {
        std::vector<uint8_t> ps(18, 0);
        ps[0] = 'P';
        ps[1] = 'S';
        std::memcpy(ps.data() + 2, &x, sizeof x);
        return ps;
    };

    // Before the launch there is no game to keep anything for.
    quick.Send(self.id, {'S', 'S', 0, 0});
    quick.Send(self.id, {'P', 'C', 'e', 'a', 'r', 'l', 'y', 0});
    ASSERT_TRUE(pumpUntil([&] { return shown("<C> early\r\n"); }));

    // The host launches; the quick joiner hears it and starts at once.
    host.Send(0, {'S', 'L', 1, 0, 0, 0});
    ASSERT_TRUE(RunUntil([&] { return !quick.Received("SL").empty(); }));
    quick.Send(self.id, {'S', 'S', 0, 0});
    quick.Send(self.id, {'P', 'C', 'h', 'i', 0});
    host.Send(self.id, spawnAt(1.0f));
    host.Send(self.id, spawnAt(2.0f));
    host.Send(self.id, {'P', 'C', 'e', 'n', 'd', 0});
    ASSERT_TRUE(pumpUntil([&] { return shown("<C> hi\r\n") && shown("<A> end\r\n"); }));
    EXPECT_TRUE(list.HostLaunched());

    // Kept: each sender's game messages in the order sent, nothing the room showed or took.
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> kept;
    for (const LobbyStagingState::Kept& m : Lobby_Staging().kept) kept[m.from].push_back(m.data);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[quick.id], (std::vector<std::vector<uint8_t>>{{'S', 'S', 0, 0}}));
    EXPECT_EQ(kept[host.id], (std::vector<std::vector<uint8_t>>{spawnAt(1.0f), spawnAt(2.0f)}));

    // The room closes into the game on its session: the spawn point is the last one sent, and the
    // quick joiner's start is answered.
    Lobby_Staging().active = false;
    Lobby_Staging().chat = nullptr;
    Net_SetHost(false);
    Net_Globals().lobbyLaunched = 1;
    Net_CreateSession();
    PollUntil([&] { return Net_GetSessionState() == kSessionInGame && !quick.Received("KA").empty(); });
    ASSERT_TRUE(Net_SpawnState().received) << "the spawn point the room read";
    EXPECT_EQ(Net_GetSpawnPosition().x, 2.0f);
    EXPECT_EQ(Net_GetSessionState(), kSessionInGame);
    EXPECT_EQ(quick.Received("KA").size(), 1u) << "the start said after the launch, once";
    EXPECT_TRUE(Lobby_Staging().kept.empty());
    Net_SetSessionHandle(nullptr);  // the node's handle: the fixture destroys it
}

// A joiner busy with its map (the checksum at the launch, the load) reads no message for longer
// than a short liveness time-out: the keep-alive (what its long steps call) keeps it in the host's
// session; a copy that stops calling it is counted gone.
TEST_F(NetSessionTest, AJoinerBusyLoadingItsMapStaysInTheSessionThroughTheLoadsKeepAlive) {
    // Busy in the staging room before the launch (the mission's checksum), loading (launched
    // from the staging room) in the mission's set-up before the game's session state is made,
    // then with it made.
    const struct {
        const char* phase;
        const char* game;
        bool staging, launched, state;
    } phases[] = {
        {"in the staging room", "g6", true, false, false},
        {"before the session state", "g5", false, true, false},
        {"with the session state", "g4", false, false, true},
    };
    for (const auto& p : phases) {
        SCOPED_TRACE(p.phase);
        const std::string game = p.game;
        setenv("GRAVENHOLT_NET_TIMEOUT_MS", "2000", 1);  // read as each handle is made
        nettest::Node& host = Add();
        Host(host, game.c_str(), "A");
        nettest::Node& self = Add();
        ASSERT_EQ(Join(self, game.c_str(), "B"), "open ok");
        unsetenv("GRAVENHOLT_NET_TIMEOUT_MS");
        self.silent = true;  // the game reads its handle from now on: here, nothing (it is loading)
        Net_SetSessionHandle(self.handle);
        Net_SetHost(false);
        Net_SetPlayerName("B");
        Lobby_Staging().active = p.staging;
        Net_Globals().lobbyLaunched = p.launched ? 1 : 0;
        if (p.state) Net_CreateSession();
        const KeepAliveHook saved = Plat_SetKeepAliveHook(Net_KeepAlive);
        // Eight seconds of loading, the keep-alive between its steps, while the host plays on.
        EXPECT_FALSE(RunUntil([&] {
            Plat_KeepAlive();
            return !host.Lines("d2").empty();
        }, 8000, 10)) << host.Transcript();
        // The same copy silent: gone within the time-out.
        EXPECT_TRUE(RunUntil([&] { return !host.Lines("d2").empty(); }, 8000, 10)) << host.Transcript();
        Plat_SetKeepAliveHook(saved);
        Lobby_Staging().active = false;
        Net_Globals().lobbyLaunched = 0;
        Net_SetSessionHandle(nullptr);  // the node's handle: the fixture destroys it
    }
}

// A joiner sent to its load by the host's launch is waited for however long a step of the load
// holds it; once its play phase starts it says so, and its silence counts as usual again.
TEST_F(NetSessionTest, ALaunchedJoinerIsWaitedForThroughItsLoadAndJudgedAsUsualOnceItPlays) {
    setenv("GRAVENHOLT_NET_TIMEOUT_MS", "2000", 1);  // read as each handle is made
    nettest::Node& host = Add();
    Host(host, "g6", "A");
    nettest::Node& self = Add();
    ASSERT_EQ(Join(self, "g6", "B"), "open ok");
    unsetenv("GRAVENHOLT_NET_TIMEOUT_MS");
    // The host launches; its notice is out before it goes to its own load.
    ASSERT_EQ(NetLib().setLoading(host.handle, 1), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return NetLib().readyToFreeze(host.handle) == kDpOk; }));
    ASSERT_EQ(NetLib().setLoading(host.handle, 0), kDpOk);
    Net_SetSessionHandle(self.handle);
    Net_SetHost(false);
    Net_SetPlayerName("B");
    Net_Globals().lobbyLaunched = 1;
    // A step of the joiner's load holds it four times the time-out, without a keep-alive.
    self.silent = true;
    EXPECT_FALSE(RunUntil([&] { return !host.Lines("d2").empty(); }, 8000, 10)) << host.Transcript();
    self.silent = false;
    Net_CreateSession();
    Net_StartPlayPhase();
    ASSERT_TRUE(RunUntil([&] { return NetLib().readyToFreeze(self.handle) == kDpOk; }));
    // Playing, then silent: gone within the time-out.
    self.silent = true;
    EXPECT_TRUE(RunUntil([&] { return !host.Lines("d2").empty(); }, 3000, 10)) << host.Transcript();
    Net_Globals().lobbyLaunched = 0;
    Net_SetSessionHandle(nullptr);  // the node's handle: the fixture destroys it
}

// A joiner from the command line loads from the moment its player is in until its play starts:
// the host waits for it through a silence four times the time-out before its spawn, as for a
// joiner the staging room launched.
TEST_F(NetSessionTest, ACommandLineJoinerIsWaitedForFromItsJoinToItsPlay) {
    setenv("GRAVENHOLT_NET_TIMEOUT_MS", "2000", 1);  // read as each handle is made
    nettest::Node& host = Add();
    Host(host, "g8", "A");
    Net_SetHost(false);
    Net_SetPlayerName("B");
    Net_SetGameName("g8");
    Net_CreateSession();
    unsetenv("GRAVENHOLT_NET_TIMEOUT_MS");
    PollUntil([] { return Net_GetSessionState() == kSessionWaitingForSpawn; });
    ASSERT_EQ(Net_GetSessionState(), kSessionWaitingForSpawn);
    ASSERT_TRUE(RunUntil([&] {
        Net_Poll();
        return host.Heard("d1 " + std::to_string(Net_GetLocalPlayerId()) + " B");
    }));
    // Its load holds it: nothing of the game's session is read or sent.
    EXPECT_FALSE(RunUntil([&] { return !host.Lines("d2").empty(); }, 8000, 10)) << host.Transcript();
}

// A joiner's play phase builds its world: it says it loads before the build, whether the staging
// room's launch said so already or it joined from the command line, and says its load is done
// only once its play has started and the others' objects are built: said before, the others would
// judge it by the short time-out while it still builds.
TEST_F(NetSessionTest, AJoinerSaysItLoadsThroughItsPlayPhasesBuildAndIsDoneOnlyOnceItPlays) {
    Conductor_InstallSeam();  // the game's frame and the start of its play are the conductor's
    struct Case {
        const char* name;
        bool launched;  // from the staging room, whose launch said it loads
    };
    const Case cases[] = {{"staging room", true}, {"command line", false}};
    static int (*real)(DpHandle*, int) = nullptr;
    static std::vector<std::pair<int, bool>> said;  // loading, playing when said
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = "g7" + std::to_string(n++);
        nettest::Node& host = Add();
        Host(host, game.c_str(), "A");
        nettest::Node& self = Add();
        ASSERT_EQ(Join(self, game.c_str(), "B"), "open ok");
        Net_SetSessionHandle(self.handle);
        Net_SetHost(false);
        Net_SetPlayerName("B");
        Net_Globals().lobbyLaunched = c.launched ? 1 : 0;
        Net_CreateSession();
        if (c.launched) {
            ASSERT_EQ(NetLib().setLoading(self.handle, 1), kDpOk);
        }
        Game_Globals().simulationStarted = false;
        real = NetLib().setLoading;
        said.clear();
        NetLib().setLoading = [](DpHandle* h, int loading) {
            said.emplace_back(loading, Game_Globals().simulationStarted);
            return real(h, loading);
        };
        Net_StartPlayPhase();
        NetLib().setLoading = real;
        EXPECT_EQ(said, (std::vector<std::pair<int, bool>>{{1, false}, {0, true}}));
        Net_Globals().lobbyLaunched = 0;
        Net_SetSessionHandle(nullptr);  // the node's handle: the fixture destroys it
    }
}

TEST_F(NetSessionTest, ALostSessionRunsTheInGameMenuOnce) {
    Net_SetHost(false);
    Net_SetPlayerName("B");
    nettest::Node& host = Add();
    Host(host, "g4", "A");
    g_menus = 0;
    Net_Handlers().runInGameMenu = [] { return ++g_menus; };
    Net_Handlers().shellActive = [] { return false; };
    Net_CreateSession();
    PollUntil([] { return Net_GetSessionState() == kSessionWaitingForSpawn; });
    ASSERT_EQ(Net_GetSessionState(), kSessionWaitingForSpawn);
    host.silent = true;  // the host stops answering: this machine is cut off
    ASSERT_TRUE(RunUntil([] { Net_Poll(); return g_menus > 0; }, 120000, 50));
    RunUntil([] { Net_Poll(); return false; }, 2000, 50);
    EXPECT_EQ(g_menus, 1);
    EXPECT_EQ(Net_Globals().gameOver, 1);
}

TEST_F(NetSessionTest, SettingsFilesAndTheTransportsName) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string root = ::testing::TempDir() + "netsession_root";
    std::filesystem::create_directories(root + "/dll");
    const struct {
        const char* what;
        const char* netIni;
        const char* transport;
        uint32_t autoKickStart;
        int maxPing;
        int limitLow;
        uint8_t internet;
        NetBandwidthProfile profile;  // the connection set-up's choice
        int minimum, maximum;         // the session's floor and ceiling
    } cases[] = {
        {"no [Net] section", "[Other]\nAutoKickStart=5\nMaxPing=9\n", "dll\\wlan.dll", 10000, 700, 50, 0, kNetProfileLan,
         10000, 10000},
        {"[Net] values", "[Net]\nAutoKickStart=5\nMaxPing=9\nMinBandwidth=1200\n", "dll\\wlan.dll", 5, 9, 50, 0,
         kNetProfileLan, 1200, 10000},
        {"the Internet transport", "", "dll\\winet.dll", 10000, 700, 77, 1, kNetProfileBuiltIn, 1000, 4000},
    };
    {
        std::ofstream(root + "/dll/winet.ini") << "[Net]\nLimitLowNPPI=77\n";
    }
    ASSERT_EQ(chdir(root.c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream(root + "/net.ini") << c.netIni;
        }
        EndSession();
        Net_Reset();
        Net_UseBandwidthProfile(c.profile);
        Net_SetTransportPath(c.transport);
        Net_SetHost(true);
        Net_Globals().internetTransport = c.internet ? 0 : 1;  // the session decides
        Net_CreateSession();
        EXPECT_EQ(Net_PlayerConfig().autoKickStart, c.autoKickStart);
        EXPECT_EQ(Net_GetSession()->config.maxPing, c.maxPing);
        EXPECT_EQ(Net_GetSession()->config.limitLowNPPI, c.limitLow);
        EXPECT_EQ(Net_Globals().internetTransport, c.internet);
        EXPECT_EQ(Net_GetSession()->config.minBandwidth, c.minimum);
        EXPECT_EQ(Net_GetSession()->config.maxBandwidth, c.maximum);
        EXPECT_EQ(Net_Bandwidth().budget, c.profile.budget);
    }
    ASSERT_EQ(chdir(cwd), 0);
    std::filesystem::remove_all(root);
}

TEST_F(NetSessionTest, TheHostsPollHandsAJoinerItsSpawnPointAndAnswersItsSS) {
    Net_SetHost(true);
    Net_SetPlayerName("A");
    SpawnListPoint near(0, 0, 0), far(500, 0, 500);
    Net_CreateSession();
    PollUntil([] { return Net_GetSessionState() == kSessionInGame; });
    // The host's own spawn is known (a mission script sets it): its record is in play.
    NetPlayer* self = Net_FindPlayer(Net_GetLocalPlayerId());
    ASSERT_NE(self, nullptr);
    near.SetClaimant(self);
    self->status = 0;
    // The peer joins by hand, pumping the game's session meanwhile.
    nettest::Node& peer = Add();
    ASSERT_NO_FATAL_FAILURE(PeerOpensTheSession(peer));
    ASSERT_NO_FATAL_FAILURE(PeerCreatesItsPlayer(peer));
    // Within the 2 s hand-out the peer gets "PS" with the free point farthest from the claimed one.
    std::vector<uint8_t> ps;
    ASSERT_TRUE(RunUntil([&] {
        Net_Poll();
        for (const auto& m : peer.messages)
            if (m.second.size() == 18 && m.second[0] == 'P' && m.second[1] == 'S') ps = m.second;
        return !ps.empty();
    }));
    EXPECT_EQ(Bytes_F32(ps.data() + 2), 500.0f);
    EXPECT_EQ(Bytes_F32(ps.data() + 10), 500.0f);
    EXPECT_EQ(far.claimant, Net_FindPlayer(peer.id));
    // Its "SS" is answered with "KA".
    peer.messages.clear();
    const uint8_t ss[4] = {'S', 'S', 0, 0};
    ASSERT_EQ(NetLib().send(peer.handle, peer.id, Net_GetLocalPlayerId(), 0, ss, 4), 0);
    EXPECT_TRUE(RunUntil([&] {
        Net_Poll();
        for (const auto& m : peer.messages)
            if (m.second.size() == 2 && m.second[0] == 'K' && m.second[1] == 'A') return true;
        return false;
    }));
    EXPECT_TRUE(Net_AllPlayersStarted());
    Net_DestroySession();
    SpawnList_Remove(&near);
    SpawnList_Remove(&far);
}

// The host's start-up wait may end early only when the run names how many players it starts
// (GRAVENHOLT_NET_EXPECT_PLAYERS) and they are all in the session, the host among them.
TEST_F(NetSessionTest, EveryExpectedPlayerIsInOnceTheNamedNumberHaveJoined) {
    struct EnvGuard {
        ~EnvGuard() { unsetenv("GRAVENHOLT_NET_EXPECT_PLAYERS"); }
    } guard;
    Net_SetHost(true);
    Net_SetPlayerName("A");
    setenv("GRAVENHOLT_NET_EXPECT_PLAYERS", "1", 1);
    EXPECT_FALSE(Net_EveryExpectedPlayerIn());  // no session yet
    Net_CreateSession();
    PollUntil([] { return Net_GetSessionState() == kSessionInGame; });
    EXPECT_TRUE(Net_EveryExpectedPlayerIn());
    for (const char* unusable : {"", "0", "-1", "2x", "x"}) {
        setenv("GRAVENHOLT_NET_EXPECT_PLAYERS", unusable, 1);
        EXPECT_FALSE(Net_EveryExpectedPlayerIn()) << "\"" << unusable << "\"";
    }
    unsetenv("GRAVENHOLT_NET_EXPECT_PLAYERS");
    EXPECT_FALSE(Net_EveryExpectedPlayerIn());
    // Two expected: not until the second has joined.
    setenv("GRAVENHOLT_NET_EXPECT_PLAYERS", "2", 1);
    EXPECT_FALSE(Net_EveryExpectedPlayerIn());
    nettest::Node& peer = Add();
    ASSERT_NO_FATAL_FAILURE(PeerOpensTheSession(peer));
    EXPECT_FALSE(Net_EveryExpectedPlayerIn());
    ASSERT_NO_FATAL_FAILURE(PeerCreatesItsPlayer(peer));
    EXPECT_TRUE(Net_EveryExpectedPlayerIn());
}

TEST_F(NetSessionTest, TheOuterLoopsStepsReachTheSession) {
    NetSeam& net = Seam_Net();
    EXPECT_TRUE(Conductor_PollSession());  // no session: nothing to pump, nothing lost
    Net_SetHost(true);
    Net_SetPlayerName("A");
    Net_CreateSession();
    ASSERT_NE(Net_GetSession(), nullptr);
    EXPECT_TRUE(Conductor_PlayersSyncPending());
    ASSERT_TRUE(RunUntil([&] { return Conductor_PollSession() && !Conductor_PlayersSyncPending(); }));
    EXPECT_TRUE(Net_IsHost());
    EXPECT_FALSE(Conductor_LinkLost());
    EXPECT_NE(net.localPlayerId(), kNetNoPlayer);
    EXPECT_EQ(net.localPlayerId(), Net_GetLocalPlayerId());
    EXPECT_EQ(net.maxMessageSize(), static_cast<int>(kDpMaxMessage));
    Net_DestroySession();
    EXPECT_EQ(Net_GetSession(), nullptr);
    EXPECT_EQ(net.maxMessageSize(), 512);
}

// A player going back to the rooms and games lobby keeps the game's transport: the session's end
// closes the game and frees the session, but the handle stays the session handle, usable, for
// the lobby to look for rooms on; the request is used up. Nothing of the game's end (over, its
// session closed) is left for the next room to see.
TEST_F(NetSessionTest, TheEndOfAGameLeftForTheLobbyKeepsItsTransport) {
    nettest::Node& host = Add();
    Host(host, "g4", "A", 8);
    host.silent = true;  // the game reads the lobby's handle from now on
    Net_SetSessionHandle(host.handle);
    Net_Globals().lobbyLaunched = 1;
    Net_CreateSession();
    ASSERT_TRUE(Net_GetSession());
    Net_Globals().handleToLobby = true;
    Net_Globals().gameOver = 1;
    Net_Globals().sessionClosed = 1;
    Net_DestroySession();
    EXPECT_EQ(Net_Globals().gameOver, 0);
    EXPECT_EQ(Net_Globals().sessionClosed, 0);
    EXPECT_FALSE(Net_GetSession());
    EXPECT_EQ(Net_GetSessionHandle(), host.handle);
    EXPECT_FALSE(Net_Globals().handleToLobby);
    EXPECT_FALSE(Net_IsNetworkGame());
    DpCaps caps{};
    caps.size = sizeof caps;
    EXPECT_EQ(NetLib().getCaps(host.handle, &caps, 0), kDpOk);
    Net_SetSessionHandle(nullptr);  // the node's handle: destroyed with the nodes
}
