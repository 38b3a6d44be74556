// The lobby's chat commands over two real library handles on loopback (self 40 "A", the peer 44
// "B"): what each line prints into the chat box and what the peer receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/seams/net.h"
#include "lobby/lobbycommands.h"
#include "net/net_layer_fixture.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "platform/netlib/netlib.h"
#include "support/data_root_fixture.h"
#include "support/trace_capture.h"

namespace {

class LobbyChatTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(TwoMembers());
        window_ = [this](const std::string& line) { printed_.push_back(line); };
    }
    // Types the line into the entry and presses Enter.
    std::vector<std::string> Say(const std::string& line, LobbyPlayerList& list) {
        printed_.clear();
        std::string entry = line;
        Lobby_ChatCommand(window_, entry, self_->handle, 40, "A", list);
        EXPECT_TRUE(entry.empty());
        return printed_;
    }
    // What the peer received since the last look, once a marker message it waits for came.
    std::vector<std::string> PeerGot() {
        self_->Send(44, {'Z', 'Z'});
        return PeerReceivedUntil("ZZ");
    }
    static LobbyPlayerList List(const std::vector<std::pair<uint16_t, std::string>>& players) {
        LobbyPlayerList list;
        for (const auto& [id, name] : players) list.Add(id, name.c_str());
        return list;
    }

    LobbyTextSink window_;
    std::vector<std::string> printed_;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(LobbyChatTest, CommandsPrintAndSendWhatTheyName) {
    LobbyPlayerList two = List({{40, "A"}, {44, "B"}});
    const struct {
        const char* what;
        bool host;
        LobbyPlayerList list;
        std::string line;
        Lines printed;
        Lines peer;  // what the peer received, the marker last
    } cases[] = {
        {"numbers from ids", false, List({{40, "A"}, {44, "B"}, {52, "C"}}), "/players", {"#0: A\r\n", "#1: B\r\n", "#3: C\r\n"}, {"ZZ"}},
        {"a number names its id", false, two, "/msg #1 hi", {"<To: B> hi\r\n"}, {std::string("pShi\0", 5), "ZZ"}},
        {"the longest name wins", false, List({{48, "Bo"}, {44, "Bob"}}), "/msg Bob hi there", {"<To: Bob> hi there\r\n"},
         {std::string("pShi there\0", 11), "ZZ"}},
        {"no message, no send", false, two, "/msg B", {}, {"ZZ"}},
        {"nobody of that name", false, two, "/msg Zed hi", {}, {"ZZ"}},
        {"kicking oneself does nothing", true, two, "/kick A", {}, {"ZZ"}},
        {"nor by number", true, two, "/kick #0", {}, {"ZZ"}},
        {"a non-host may not kick", false, two, "/kick B", {"Only the host can kick\r\n"}, {"ZZ"}},
        {"whatever follows", false, two, "/kick", {"Only the host can kick\r\n"}, {"ZZ"}},
        {"a non-host may not lock", false, two, "/lock", {"Only the host can lock\r\n"}, {"ZZ"}},
        {"the host locks", true, two, "/lock", {"Game locked\r\n"}, {"LS", "ZZ"}},
        {"and unlocks", true, two, "/Unlock", {"Game unlocked\r\n"}, {"US", "ZZ"}},
        {"capitals", false, two, "/SYSTEM OFF", {"Hide system messages\r\n"}, {"ZZ"}},
        {"chat to everyone listed", false, two, "hello", {"<A> hello\r\n"}, {std::string("PChello\0", 8), "ZZ"}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        Net_SetHost(c.host);
        EXPECT_EQ(Say(c.line, c.list), c.printed);
        Lines got = PeerGot();
        // A lock's message leads with its code; only the code counts here.
        for (std::string& m : got)
            if (m.size() > 2 && (m.compare(0, 2, "LS") == 0 || m.compare(0, 2, "US") == 0)) m.resize(2);
        EXPECT_EQ(got, c.peer);
    }
    EXPECT_FALSE(Lobby_SystemMessagesShown());

    // "/lock" twice sends two; after the session ended neither does anything.
    Net_SetHost(true);
    Say("/lock", two);
    Say("/lock", two);
    int locks = 0;
    for (const std::string& m : PeerGot()) locks += m.compare(0, 2, "LS") == 0;
    EXPECT_EQ(locks, 2);
    Net_Globals().sessionClosed = 1;
    EXPECT_EQ(Say("/lock", two), Lines{});
    Net_Globals().sessionClosed = 0;

    // A 300-character line goes out as 244 bytes: the code, 241 characters and a terminator.
    Say(std::string(300, 'x'), two);
    const Lines got = PeerGot();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "PC" + std::string(241, 'x') + std::string(1, '\0'));
}

TEST_F(LobbyChatTest, MuteChangesTheFlagOnceAndTheGamesChatDropsAMutedPlayer) {
    LobbyPlayerList list = List({{40, "A"}, {44, "B"}});
    EXPECT_EQ(Say("/mute B", list), Lines{"Muted B\r\n"});
    EXPECT_EQ(Say("/mute B", list), Lines{});
    EXPECT_EQ(Say("/mute A", list), Lines{});  // not oneself
    EXPECT_EQ(Say("/mute #7", list), Lines{});  // a number nobody listed
    EXPECT_EQ(Say("/unmute b", list), Lines{});  // names match exactly
    EXPECT_EQ(Say("/UNMUTE B", list), Lines{"Un-muted B\r\n"});

    // The game's wrappers list the joined game's players first.
    EXPECT_FALSE(Net_IsMuted(44));
    Net_Mute(44);
    EXPECT_TRUE(Net_IsMuted(44));
    EXPECT_TRUE(Lobby_StagingPlayers().Find(40) != nullptr);
    Net_Unmute(44);
    EXPECT_FALSE(Net_IsMuted(44));
}

TEST_F(LobbyChatTest, AFullSendQueueIsReportedOncePerPlayerUntilASendSucceeds) {
    LobbyPlayerList list = List({{40, "A"}, {44, "B"}});
    peer_->silent = true;  // the peer stops answering: nothing it is sent is acknowledged
    const std::string full = "(B) <error> Send buffer full, message not sent.\r\n";
    const std::string line(240, 'y');
    int reports = 0, sends = 0;
    while (sends < 400 && list.Find(44)->lastSendResult != 3) {
        reports += static_cast<int>(Say(line, list).size()) - 1;
        ++sends;
    }
    ASSERT_EQ(list.Find(44)->lastSendResult, 3);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(Say(line, list), Lines{"<A> " + line + "\r\n"});  // not again
    // Once the peer reads again the queue empties, a send succeeds, and a full queue is news again.
    peer_->silent = false;
    ASSERT_TRUE(RunUntil([&] {
        Say("z", list);
        return list.Find(44)->lastSendResult == 0;
    }));
}

namespace {

// A peer entry whose blob holds a team and a vehicle.
PlayerEntry* Staged(LobbyPlayerList& list, uint16_t id, int team, const char* vehicle = "", bool inGame = false) {
    PlayerEntry* e = list.Add(id, "P");
    e->blob[0] = static_cast<uint8_t>(team);
    std::snprintf(reinterpret_cast<char*>(e->blob + 1), sizeof e->blob - 1, "%s", vehicle);
    e->inGame = inGame;
    return e;
}

}  // namespace

TEST_F(LobbyChatTest, StagingTeamsReadinessAndTheReadyMessage) {
    LobbyPlayerList list;
    EXPECT_TRUE(list.AllReady());
    EXPECT_FALSE(list.HostLaunched());
    EXPECT_EQ(list.FreeTeam(kDpNoPlayer), -1);
    Staged(list, 40, 1);
    Staged(list, 44, 2, "", true);
    Staged(list, 48, 3);
    // 40 holds 1 (a lower id), 44 holds 2 (in game); 48's 3 is not held against 44, nor 40's
    // own 1 against 40.
    EXPECT_EQ(list.FreeTeam(44), 3);
    EXPECT_EQ(list.FreeTeam(40), 1);
    for (int id = 52, team = 4; team <= 7; ++team, id += 4) Staged(list, static_cast<uint16_t>(id), team, "", true);
    EXPECT_EQ(list.FreeTeam(100), 0);

    // A ready player whose vehicle the game does not allow is kicked instead.
    LobbyPlayerList two;
    Staged(two, 40, 1, "scout");
    Staged(two, 44, 2, "tank");
    two.vehicleListKnown = true;
    two.allowedVehicles = {"scout"};
    Net_SetHost(true);
    // The kick removes the player from the session too; this test keeps it there.
    std::optional<nettest::RemovalsKept> kept;
    kept.emplace();
    two.SetReady(44);
    kept.reset();
    EXPECT_FALSE(two.IsReady(44));
    bool kicked = false;
    for (const std::string& m : PeerGot()) kicked = kicked || m.compare(0, 2, "KK") == 0;
    EXPECT_TRUE(kicked);
    EXPECT_EQ(nettest::RemovalsKept::Removed(), std::vector<uint16_t>{44});
    two.allowedVehicles.push_back("tank");
    two.SetReady(44);
    two.SetReady(40);
    EXPECT_TRUE(two.AllReady());

    // "NL" while the local entry is ready, at most every 500 ms, and at once after the clock
    // went back by more than 2 s.
    const struct {
        uint32_t now;
        bool sent;
    } sends[] = {{10000, true}, {10200, false}, {10499, false}, {10500, true}, {9000, false}, {8499, true}, {8600, false}};
    for (const auto& s : sends) EXPECT_EQ(two.SendReadyState(self_->handle, 40, s.now), s.sent) << s.now;
    int ready = 0;
    for (const std::string& m : PeerGot()) ready += m == std::string("NL\0\0", 4);
    EXPECT_EQ(ready, 3);
}

namespace {
int g_depth = 0, g_deepest = 0;
std::vector<std::string> g_staged;
}  // namespace

TEST_F(LobbyChatTest, AStagingMessageCutBeforeItsValueIsDroppedWithATraceLine) {
    LobbyStagingState& st = Lobby_Staging();
    LobbyPlayerList& list = Lobby_StagingPlayers();
    // From the host: what a member sends under these words is dropped whole anyway.
    Net_SetSessionHandle(peer_->handle);
    Net_SetLocalPlayerId(44);
    list.Add(40, "A");
    st.lastLaunchValue = 3;
    st.lastPacketValue = 1.5f;
    TraceCapture trace;
    const std::vector<std::vector<uint8_t>> cut = {
        {'S', 'L', 7, 0, 0}, {'P', 'O', 0, 0}, {'_', 0, 0, 0, 0}, {'*'}, {'S', 'L'},
    };
    for (const auto& m : cut) {
        trace.Clear();
        Lobby_StagingMessage(40, m.data(), static_cast<int>(m.size()));
        EXPECT_EQ(trace.Count("dropped"), 1) << m.size() << " bytes of " << m[0];
    }
    EXPECT_FALSE(list.Find(40)->launched);
    EXPECT_FALSE(list.Find(40)->inGame);
    EXPECT_EQ(st.lastLaunchValue, 3u);
    EXPECT_EQ(st.lastPacketValue, 1.5f);
    // The next whole one is taken.
    const uint8_t launch[6] = {'S', 'L', 9, 0, 0, 0};
    Lobby_StagingMessage(40, launch, 6);
    EXPECT_TRUE(list.Find(40)->launched);
    EXPECT_EQ(st.lastLaunchValue, 9u);
}

TEST_F(LobbyChatTest, ThePumpReadsTheStagingRoomsMessagesAndIsNotReentered) {
    LobbyStagingState& st = Lobby_Staging();
    LobbyPlayerList& list = Lobby_StagingPlayers();
    list.Add(40, "A");
    list.Add(44, "B");
    g_staged.clear();
    g_depth = g_deepest = 0;
    ASSERT_EQ(Seam_Net().signalGameStart, &Lobby_PumpMessages);  // what the checksum calls before each file
    // This machine is the peer B (44) in the room of the host A (40); only the pump reads its
    // messages.
    Net_SetSessionHandle(peer_->handle);
    Net_SetLocalPlayerId(44);
    peer_->silent = true;
    st.chat = [](const std::string& line) {
        g_staged.push_back(line);
        ++g_depth;
        g_deepest = std::max(g_deepest, g_depth);
        CRC32_File("check.odf", 0);  // a checksum loop started from the pump's own line pumps again
        --g_depth;
    };
    // Not active: nothing is read.
    self_->Send(44, {'P', 'C', 'o', 'n', 'e', 0});
    ASSERT_TRUE(RunUntil([&] { return true; }));
    Lobby_PumpMessages();
    EXPECT_TRUE(g_staged.empty());

    st.active = true;
    self_->Send(44, {'P', 'C', 't', 'w', 'o'});  // no terminator: read by its length
    self_->Send(44, {'N', 'L', 0, 0});
    self_->Send(44, {'K', 'S', 44});  // too short to name anyone
    self_->Send(44, {'L', 'S', 0, 0});
    self_->Send(44, {'S', 'L', 7, 0, 0, 0});
    ASSERT_TRUE(RunUntil([&] {
        Lobby_PumpMessages();
        return list.Find(40)->launched;
    }));
    EXPECT_EQ(g_staged, (std::vector<std::string>{"<A> one\r\n", "<A> two\r\n", "Host locked the game\r\n"}));
    EXPECT_EQ(g_deepest, 1);
    EXPECT_TRUE(list.IsReady(40));
    EXPECT_EQ(st.lastLaunchValue, 7u);

    // A muted sender's chat is dropped; "/system off" silences the notices, not the chat.
    g_staged.clear();
    list.Mute(40);
    Lobby_SetSystemMessages(false);
    self_->Send(44, {'P', 'C', 'x', 0});
    self_->Send(44, {'U', 'S', 0, 0});
    self_->Send(44, {'G', 'S', 0, 0});
    ASSERT_TRUE(RunUntil([&] {
        Lobby_PumpMessages();
        return st.gameStart;
    }));
    EXPECT_TRUE(g_staged.empty());
    list.Unmute(40);
    self_->Send(44, {'P', 'C', 'y', 0});
    ASSERT_TRUE(RunUntil([&] {
        Lobby_PumpMessages();
        return !g_staged.empty();
    }));
    EXPECT_EQ(g_staged, std::vector<std::string>{"<A> y\r\n"});
    st.chat = nullptr;
}

// A player sitting in the room of a game long under way keeps the newest of what the game says,
// in order, up to a bound; the game takes it as the library gives a message, cut to its buffer.
TEST_F(LobbyChatTest, ThePumpKeepsTheNewestGameMessagesUpToItsBound) {
    LobbyStagingState& st = Lobby_Staging();
    Lobby_StagingPlayers().Add(44, "B");
    std::vector<std::string> room;
    st.chat = [&](const std::string& line) { room.push_back(line); };
    st.active = true;
    self_->silent = true;  // only the pump reads this machine's messages
    TraceCapture trace;
    peer_->Send(40, {'P', 'O', 0, 0, 0x80, 0x3F});  // the game's traffic: it is under way
    const int sent = static_cast<int>(kLobbyKeptMax) + 6;
    for (int i = 0; i < sent; ++i) peer_->Send(40, {'C', 'S', static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)});
    peer_->Send(40, {'P', 'C', 'e', 'n', 'd', 0});
    ASSERT_TRUE(RunUntil([&] {
        Lobby_PumpMessages();
        return !room.empty();
    }));
    EXPECT_EQ(room, std::vector<std::string>{"<B> end\r\n"});
    EXPECT_GE(trace.Count("kept for the game dropped, the oldest"), 1);

    ASSERT_EQ(st.kept.size(), kLobbyKeptMax);
    uint8_t buffer[3];
    uint16_t from = 0, to = 0;
    for (int i = sent - static_cast<int>(kLobbyKeptMax); i < sent; ++i) {
        uint32_t size = sizeof buffer;
        ASSERT_TRUE(Lobby_TakeKept(&from, &to, buffer, &size)) << i;
        EXPECT_EQ(from, 44);
        EXPECT_EQ(to, 40);
        ASSERT_EQ(size, 3u) << "cut to the buffer";
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), std::string({'C', 'S', char(i & 0xFF)})) << i;
    }
    uint32_t size = sizeof buffer;
    EXPECT_FALSE(Lobby_TakeKept(&from, &to, buffer, &size));
    st.chat = nullptr;
}

TEST_F(LobbyChatTest, AFileCheckReadsOnlyABareIndexedNameAndAnswersInFortyTwoBytes) {
    ScratchDataRoot data;
    data.Open();
    data.Install({{"tank.odf", "[GameObjectClass]\n"}});
    const uint32_t crc = CRC32_File("tank.odf", 0);
    auto check = [&](const std::string& text) {
        printed_.clear();
        const bool handled = Lobby_FileCheck(window_, "B", text, self_->handle, 40);
        return std::make_pair(handled, printed_);
    };
    // The right checksum: answered, nothing printed; a wrong one prints the difference.
    EXPECT_EQ(check("#_)( tank.odf " + std::to_string(static_cast<int32_t>(crc))), std::make_pair(true, Lines{}));
    EXPECT_EQ(check("#_)( tank.odf 12"), std::make_pair(true, Lines{"tank.odf file differs with player B\r\n"}));
    // Paths, "..", hidden and unindexed names: nothing read, nothing printed, nothing sent.
    for (const char* name : {"../x", "/etc/passwd", "a\\b.odf", ".hidden", "..", "absent.odf"})
        EXPECT_EQ(check(std::string("#_)( ") + name + " 12"), std::make_pair(true, Lines{})) << name;
    // An answer is compared and not answered; other chat is no file check.
    EXPECT_EQ(check("__)( tank.odf 12"), std::make_pair(true, Lines{"tank.odf file differs with player B\r\n"}));
    EXPECT_FALSE(check("hello").first);
    const Lines got = PeerGot();
    ASSERT_EQ(got.size(), 3u);
    char expected[42] = {'P', 'C'};
    std::snprintf(expected + 2, sizeof expected - 2, "__)(tank.odf %ld ", static_cast<long>(static_cast<int32_t>(crc)));
    EXPECT_EQ(got[0], std::string(expected, 42));
    EXPECT_EQ(got[1], std::string(expected, 42));
    EXPECT_EQ(got[2], "ZZ");
    data.Close();
}
