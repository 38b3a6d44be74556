// The scripted peer: handles of the session library in this process, on loopback and the virtual
// clock, each driven by the test as another machine would be. A handle hosts or joins (Host,
// Join), sends any message (Node::Send), sets its player data (Node::SetData) and records what
// it receives (Node::log, Node::messages), so that the game in the test process meets another
// machine. Tests of the network layer build on it through nettest::NetLayerFixture
// (tests/net/net_layer_fixture.h); tests of the whole game in this process hosting a game that a
// scripted peer joins frame by frame use nettest::HostedGameFixture, nettest::HostingOptions and
// nettest::PeerJoin; tests that need real game processes use NetGames (support/net_games.h).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "support/app_fixture.h"
#include "support/game_run.h"
#include "support/test_ports.h"

namespace nettest {

// A port block of this process's own (support/test_ports.h), so parallel test processes never meet.
inline uint16_t ProcessPortBase() { return testports::ProcessBlock(); }
// The game type word of this process's sessions (the enumeration filter).
inline uint16_t ProcessClass() { return static_cast<uint16_t>(0x4000 | (getpid() & 0x3FFF)); }

// A scripted peer in a game run takes its turn as the game reads its own session from the
// library: before the read, once for each moment of the platform clock (a headless run's
// virtual clock stands still through one poll of the session, so that is a turn each poll, the
// joiner's search and connection among them). The peer's own reads, inside its turn, go straight
// to the library. The state reset puts the library's table back after the run.
namespace peerturn {
inline void (*g_step)() = nullptr;
inline decltype(NetLibCalls::receive) g_receive = nullptr;
inline bool g_inTurn = false, g_taken = false;
inline uint32_t g_takenAt = 0;
}  // namespace peerturn
inline void StepPeerAsTheGameReads(void (*step)()) {
    peerturn::g_step = step;
    peerturn::g_receive = NetLib().receive;
    peerturn::g_taken = false;
    NetLib().receive = [](DpHandle* handle, uint16_t* from, uint16_t* to, int flags, void* buffer, uint32_t* size) {
        const uint32_t now = Plat_Milliseconds();
        if (!peerturn::g_inTurn && (!peerturn::g_taken || now != peerturn::g_takenAt)) {
            peerturn::g_inTurn = peerturn::g_taken = true;
            peerturn::g_takenAt = now;
            peerturn::g_step();
            peerturn::g_inTurn = false;
        }
        return peerturn::g_receive(handle, from, to, flags, buffer, size);
    };
}

// The library on loopback only, in this process's port range (offset: a range of a test's own
// within it) and with no faults, peers or broadcast address left from outside.
inline void UseLoopbackNet(uint16_t offset = 0) {
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(ProcessPortBase() + offset).c_str(), 1);
    unsetenv("GRAVENHOLT_NET_FAULTS");
    unsetenv("GRAVENHOLT_NET_PEERS");
    unsetenv("GRAVENHOLT_NET_BROADCAST");
    unsetenv("GRAVENHOLT_NET_ADDRESS");
}

// One handle with everything it heard, in order: "open ok", "open none", "id 44", "d1 40 A",
// "d2 44 B", "d7", "d8 PLAYER KEY", "d9", "msg 44 TEXT", "session KEY N" (enumeration, N current
// players), "end".
struct Node {
    DpHandle* handle = nullptr;
    std::vector<std::string> log;
    std::vector<std::vector<uint8_t>> sessions;  // descriptions from the last enumeration
    bool enumerated = false;
    uint8_t desc[kDpDescSize] = {};
    uint16_t id = kDpNoPlayer;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> messages;  // player messages
    uint32_t receiveSize = 1024;
    int lastResult = 0;
    bool silent = false;  // not pumped by RunUntil: a machine that stopped (or hangs)
    struct DataNotice {
        int player, key;
        uint32_t size;  // the size the notice gives
        std::vector<uint8_t> data;
    };
    std::vector<DataNotice> notices8;
    std::vector<int> results;  // every non-zero dpReceive result, in order (2 not counted)

    // Sends the bytes from this handle's player to another (0: every player), reliably or not;
    // the library's result.
    int Send(uint16_t to, const std::vector<uint8_t>& bytes, bool reliable = true) const {
        return NetLib().send(handle, id, to, reliable ? 1 : 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Sets this handle's player data under key; the library's result.
    int SetData(uint16_t key, const std::vector<uint8_t>& bytes) const {
        return NetLib().setPlayerData(handle, id, key, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    }
    // The player messages received so far that begin with the two-letter code.
    std::vector<std::vector<uint8_t>> Received(const char* code) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : messages)
            if (m.second.size() >= 2 && m.second[0] == static_cast<uint8_t>(code[0]) &&
                m.second[1] == static_cast<uint8_t>(code[1]))
                out.push_back(m.second);
        return out;
    }

    // Everything heard, a line each.
    std::string Transcript() const {
        std::string all;
        for (const auto& l : log) all += l + "\n";
        return all;
    }
    bool Heard(const std::string& line) const {
        for (const auto& l : log)
            if (l == line) return true;
        return false;
    }
    // The lines that start with prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
};

inline void OnOpen(void* context, const uint8_t* desc) {
    auto* n = static_cast<Node*>(context);
    n->log.push_back(desc ? "open ok" : "open none");
    if (desc) std::memcpy(n->desc, desc, kDpDescSize);
}
inline void OnPlayer(void* context, uint16_t id) {
    auto* n = static_cast<Node*>(context);
    n->id = id;
    n->log.push_back("id " + std::to_string(id));
}
inline void OnSession(void* context, const uint8_t* desc) {
    auto* n = static_cast<Node*>(context);
    if (!desc) {
        n->enumerated = true;
        n->log.push_back("end");
        return;
    }
    n->sessions.emplace_back(desc, desc + kDpDescSize);
    const int key = desc[kDpDescKey] | (desc[kDpDescKey + 1] << 8);
    const int current = desc[kDpDescCurrent] | (desc[kDpDescCurrent + 1] << 8);
    n->log.push_back("session " + std::to_string(key) + " " + std::to_string(current));
}

// Reads everything queued; notices and messages go to the log.
inline void Drain(Node& n) {
    for (;;) {
        uint16_t from = 0, to = 0;
        uint8_t buffer[2048];
        uint32_t size = n.receiveSize;
        n.lastResult = NetLib().receive(n.handle, &from, &to, 0, buffer, &size);
        if (n.lastResult != kDpOk && n.lastResult != kDpNoMessage &&
            (n.results.empty() || n.results.back() != n.lastResult))
            n.results.push_back(n.lastResult);
        if (n.lastResult != kDpOk) return;
        if (from == 0 && size >= 2 && buffer[0] == 'd') {
            std::string line(reinterpret_cast<char*>(buffer), 2);
            if (buffer[1] == '8' && size >= kDpDataNoticeHeader) {
                const uint32_t dataSize = buffer[2] | (buffer[3] << 8) | (buffer[4] << 16) | (uint32_t(buffer[5]) << 24);
                const int player = buffer[6] | (buffer[7] << 8);
                const int key = buffer[8] | (buffer[9] << 8);
                line += " " + std::to_string(player) + " " + std::to_string(key);
                n.notices8.push_back({player, key, dataSize,
                                      std::vector<uint8_t>(buffer + kDpDataNoticeHeader, buffer + size)});
            } else if (size >= 17) {
                const int id = buffer[2] | (buffer[3] << 8);
                line += " " + std::to_string(id) + " " + std::string(reinterpret_cast<char*>(buffer + 16));
            }
            n.log.push_back(line);
            continue;
        }
        n.messages.emplace_back(from, std::vector<uint8_t>(buffer, buffer + size));
        n.log.push_back("msg " + std::to_string(from) + " " + std::to_string(size));
    }
}

class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UseLoopbackNet();
        Plat_UseVirtualClock(100000);
    }
    void TearDown() override {
        for (auto& n : nodes_)
            if (n->handle) NetLib().destroy(n->handle, 0);
        nodes_.clear();
        unsetenv("GRAVENHOLT_NET_PORT_BASE");
    }

    Node& Add(const char* path = "dll\\wlan.dll") {
        nodes_.push_back(std::make_unique<Node>());
        Node& n = *nodes_.back();
        EXPECT_EQ(NetLib().create(&n.handle, path, nullptr, nullptr), kDpOk);
        return n;
    }

    // Advances the virtual clock in steps, reading every handle, until done() holds; false when
    // it never did within the bound.
    bool RunUntil(const std::function<bool()>& done, uint32_t maxMs = 20000, uint32_t stepMs = 5) {
        for (uint32_t t = 0; t <= maxMs; t += stepMs) {
            for (auto& n : nodes_)
                if (n->handle && !n->silent) Drain(*n);
            if (done()) return true;
            Plat_AdvanceVirtualClock(stepMs);
        }
        return false;
    }

    static std::vector<uint8_t> GameDesc(const char* name, uint16_t limit = 8) {
        std::vector<uint8_t> d(kDpDescSize, 0);
        d[0] = '_';
        d[13] = static_cast<uint8_t>(ProcessClass() & 0xFF);
        d[14] = static_cast<uint8_t>(ProcessClass() >> 8);
        d[kDpDescLimit] = static_cast<uint8_t>(limit & 0xFF);
        d[kDpDescLimit + 1] = static_cast<uint8_t>(limit >> 8);
        d[kDpDescFlags] = 65;
        std::strncpy(reinterpret_cast<char*>(d.data() + 23), name, 31);
        return d;
    }

    // Opens a session on n with a player of that name.
    void Host(Node& n, const char* game, const char* name, uint16_t limit = 8) {
        const auto d = GameDesc(game, limit);
        ASSERT_EQ(NetLib().open(n.handle, d.data(), OnOpen, &n), kDpOk);
        ASSERT_TRUE(RunUntil([&] { return n.Heard("open ok"); }));
        ASSERT_EQ(NetLib().createPlayer(n.handle, OnPlayer, &n, name), kDpOk);
        ASSERT_TRUE(RunUntil([&] { return n.id != kDpNoPlayer; }));
    }

    // One search pass from n to its end; the description of the session named game, or empty.
    // A pass asks again every 100 ms until it has heard nothing new for its quiet time, so a
    // game that is there is found in one pass, also on the faulty wires of these tests (whose
    // seeds repeat their losses; at 30 % loss each way about one pass in a thousand misses).
    std::vector<uint8_t> Find(Node& n, const char* game) {
        n.sessions.clear();
        n.enumerated = false;
        const auto filter = GameDesc("");
        EXPECT_EQ(NetLib().enumSessions(n.handle, filter.data(), 0, 0, OnSession, &n), kDpOk);
        EXPECT_TRUE(RunUntil([&] { return n.enumerated; }));
        for (const auto& s : n.sessions)
            if (std::strncmp(reinterpret_cast<const char*>(s.data() + 23), game, 32) == 0) return s;
        return {};
    }

    // Finds the session, opens it and creates a player; the open's answer ("open ok"/"open none").
    // Like a player, it searches again when a pass comes back empty: on the faulty wires a busy
    // machine can send so many asks in a pass that its losses miss every answer.
    std::string Join(Node& n, const char* game, const char* name) {
        std::vector<uint8_t> s;
        for (int pass = 0; pass < 3 && s.empty(); ++pass) s = Find(n, game);
        if (s.empty()) return "no session";
        const size_t opens = n.Lines("open").size();
        EXPECT_EQ(NetLib().open(n.handle, s.data(), OnOpen, &n), kDpOk);
        EXPECT_TRUE(RunUntil([&] { return n.Lines("open").size() > opens; }));
        const auto lines = n.Lines("open");
        const std::string answer = lines.size() > opens ? lines.back() : "no answer";
        if (answer != "open ok") return answer;
        EXPECT_EQ(NetLib().createPlayer(n.handle, OnPlayer, &n, name), kDpOk);
        EXPECT_TRUE(RunUntil([&] { return n.id != kDpNoPlayer; }));
        return answer;
    }

    std::vector<std::unique_ptr<Node>> nodes_;
};

// The whole game in this process (an AppFixture) on loopback, and the scripted peer that joins
// the game it hosts; the peer's handle goes with the test. portOffset keeps a test's ports apart
// from those the tests before it in this process used.
class HostedGameFixture : public AppFixture {
protected:
    explicit HostedGameFixture(uint16_t portOffset = 0) : portOffset_(portOffset) {}
    void SetUp() override {
        AppFixture::SetUp();
        UseLoopbackNet(portOffset_);
    }
    void TearDown() override {
        for (Node* node : {&peer, &second})
            if (node->handle) NetLib().destroy(node->handle, 0);
        unsetenv("GRAVENHOLT_NET_PORT_BASE");
        AppFixture::TearDown();
    }
    Node peer;
    Node second;  // a second scripted member, for the tests that need two

private:
    uint16_t portOffset_;
};

// The run's options for the game in this process hosting the session `game` as player "A" on the
// map: `frames` frames at most, everyFrame (the peer's steps) called each frame.
inline GameRunOptions HostingOptions(const std::string& game, int frames,
                                     std::function<void(const GameRunFrame&)> everyFrame,
                                     const std::string& map = "multDM01.qmn") {
    GameRunOptions options;
    options.commandLine = "-nointro -host " + game + " -name A " + map;
    options.frames = frames;
    options.everyFrame = std::move(everyFrame);
    return options;
}

// The scripted peer's way into a game the host in this process runs, one step a frame at most
// (Step, from the game's every-frame hook): it makes its handle, looks for the session by name
// (one search pass, which the game in this process answers), opens it, creates its player,
// waits to be handed a spawn point ("PS"), sends its start-up handshake ("SS") and a first
// object packet ("PO", so that it is in play) and waits for the host's "KA". A test's own steps
// follow once Step says it is in.
struct PeerJoin {
    enum Stage { kStart, kLooking, kOpening, kCreating, kWaitingForSpawn, kHandshake, kJoined, kFailed };
    // game: the session's name; onPlayer runs once the peer's player exists (before the spawn
    // point comes); name: the peer's player's.
    explicit PeerJoin(std::string game, std::function<void(Node&)> onPlayer = {}, std::string name = "B")
        : game(std::move(game)), name(std::move(name)), onPlayer(std::move(onPlayer)) {}
    std::string game, name;
    std::function<void(Node&)> onPlayer;
    Stage stage = kStart;
    std::string failure;  // why it stopped (kFailed)

    // Drains the peer and takes this frame's step; host: the hosting player. True once the peer
    // is in play, from the frame that got it there on.
    bool Step(Node& peer, uint16_t host) {
        if (peer.handle) Drain(peer);
        switch (stage) {
        case kStart: {
            if (NetLib().create(&peer.handle, "dll\\wlan.dll", nullptr, nullptr) != kDpOk) {
                failure = "no handle";
                stage = kFailed;
                break;
            }
            peer.sessions.clear();
            peer.enumerated = false;
            uint8_t filter[kDpDescSize] = {};
            filter[0] = '_';
            NetLib().enumSessions(peer.handle, filter, 0, 0, OnSession, &peer);
            stage = kLooking;
            break;
        }
        case kLooking:
            if (!peer.enumerated) break;
            for (const auto& s : peer.sessions)
                if (std::strncmp(reinterpret_cast<const char*>(s.data() + 23), game.c_str(), 32) == 0) {
                    NetLib().open(peer.handle, s.data(), OnOpen, &peer);
                    stage = kOpening;
                    return false;
                }
            failure = "no session " + game;
            stage = kFailed;
            break;
        case kOpening:
            if (peer.Heard("open ok")) {
                NetLib().createPlayer(peer.handle, OnPlayer, &peer, name.c_str());
                stage = kCreating;
            }
            break;
        case kCreating:
            if (peer.id == kDpNoPlayer) break;
            if (onPlayer) onPlayer(peer);
            stage = kWaitingForSpawn;
            break;
        case kWaitingForSpawn: {
            if (peer.Received("PS").empty()) break;
            peer.Send(host, {'S', 'S', 0, 0}, false);
            std::vector<uint8_t> po{'P', 'O'};
            po.resize(kMsgPOSize, 0);
            peer.Send(host, po);
            stage = kHandshake;
            break;
        }
        case kHandshake:
            if (!peer.Received("KA").empty()) stage = kJoined;
            break;
        case kJoined:
        case kFailed: break;
        }
        return stage == kJoined;
    }
};

// The scripted host of a session that the game in this process joins, stepped whenever the game
// pumps its own session (a test wraps the net seam's poll with Step): it opens the session by
// name, creates its player "A", and once the joiner's player (named joiner) is in hands it the
// spawn point and team in "PS" and answers each of its "SS" with "KA".
struct PeerHost {
    enum Stage { kStart, kOpening, kCreating, kWaitingForJoiner, kServing, kFailed };
    std::string game = "g8";
    float spawn[3] = {0.0f, 0.0f, 0.0f};
    int32_t team = 3;
    std::string joiner = "B";
    // The game's settings record the host stores before anyone joins (none when empty).
    std::vector<uint8_t> settings;
    Node* node = nullptr;
    Stage stage = kStart;
    uint16_t joinerId = kDpNoPlayer;
    size_t answered = 0;

    void Step() {
        Node& n = *node;
        if (n.handle) Drain(n);
        switch (stage) {
        case kStart: {
            if (NetLib().create(&n.handle, "dll\\wlan.dll", nullptr, nullptr) != kDpOk) {
                stage = kFailed;
                break;
            }
            uint8_t desc[kDpDescSize] = {};
            desc[0] = '_';
            desc[kDpDescLimit] = 8;
            desc[kDpDescFlags] = 65;
            std::strncpy(reinterpret_cast<char*>(desc + 23), game.c_str(), 31);
            NetLib().open(n.handle, desc, OnOpen, &n);
            stage = kOpening;
            break;
        }
        case kOpening:
            if (n.Heard("open ok")) {
                NetLib().createPlayer(n.handle, OnPlayer, &n, "A");
                stage = kCreating;
            }
            break;
        case kCreating:
            if (n.id == kDpNoPlayer) break;
            if (!settings.empty() && n.SetData(kKeyGameSettings, settings) != kDpOk) {
                stage = kFailed;
                break;
            }
            stage = kWaitingForJoiner;
            break;
        case kWaitingForJoiner:
            for (const std::string& line : n.Lines("d1 ")) {
                const int id = std::atoi(line.c_str() + 3);
                if (id == n.id || line.size() <= joiner.size() ||
                    line.compare(line.size() - joiner.size() - 1, std::string::npos, " " + joiner) != 0)
                    continue;
                joinerId = static_cast<uint16_t>(id);
                std::vector<uint8_t> ps(kMsgPSSize, 0);
                ps[0] = 'P';
                ps[1] = 'S';
                std::memcpy(ps.data() + 2, spawn, sizeof spawn);
                std::memcpy(ps.data() + 14, &team, sizeof team);
                n.Send(joinerId, ps);
                stage = kServing;
                break;
            }
            break;
        case kServing: {
            const auto hellos = n.Received("SS");
            for (; answered < hellos.size(); ++answered) n.Send(joinerId, {'K', 'A'}, false);
            break;
        }
        case kFailed: break;
        }
    }
};

}  // namespace nettest
