// The rooms and games lobby's messages over two real library handles on loopback (self 40 "A",
// the room's maker and host, and the peer 44 "B", whose lobby reads them): what its poll prints,
// answers and drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "lobby/lobbyclient.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "support/data_root_fixture.h"

namespace {

std::vector<std::string> g_lines;

class LobbyClientPoll : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(TwoMembers());
        // The lobby is the peer's: only its poll reads the peer's messages.
        Net_SetSessionHandle(peer_->handle);
        Net_SetLocalPlayerId(44);
        Lobby_Client().handle = peer_->handle;
        peer_->silent = true;
        g_lines.clear();
        Lobby_Client().chat = [](const std::string& line) { g_lines.push_back(line); };
        Lobby_RoomPlayers().Add(40, "A");
        Lobby_RoomPlayers().Add(44, "B");
        data_.Open();
        data_.Install({{"check.odf", "tank.odf\n"}, {"tank.odf", "[GameObjectClass]\n"}});
    }
    void TearDown() override {
        data_.Close();
        LobbyClient_Reset();
        NetLayerFixture::TearDown();
    }
    // The host sends the messages, then a marker: a file check answer that differs, which prints
    // whoever sent it; the poll runs until it printed that.
    std::vector<std::string> Poll(const std::vector<std::vector<uint8_t>>& messages) {
        g_lines.clear();
        for (const auto& m : messages) self_->Send(44, m);
        self_->Send(44, Chat("PC", "__)( tank.odf 1"));
        EXPECT_TRUE(RunUntil([&] {
            Lobby_PollMessages(peer_->handle);
            return !g_lines.empty() && g_lines.back() == "tank.odf file differs with player A\r\n";
        }));
        if (!g_lines.empty()) g_lines.pop_back();
        return g_lines;
    }
    static std::vector<uint8_t> Chat(const char* code, const std::string& text) {
        // The code's two bytes, the text and its terminator.
        std::vector<uint8_t> m(text.size() + 3, 0);
        m[0] = static_cast<uint8_t>(code[0]);
        m[1] = static_cast<uint8_t>(code[1]);
        std::copy(text.begin(), text.end(), m.begin() + 2);
        return m;
    }
    ScratchDataRoot data_;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(LobbyClientPoll, MutedChatIsDroppedButItsFileCheckIsAnsweredAndNoticesFollowTheSystemSwitch) {
    EXPECT_EQ(Poll({Chat("PC", "hi"), Chat("pS", "psst"), {'L', 'S', 0, 0}, {'K', 'S', 44, 0}}),
              (Lines{"<A> hi\r\n", "<From: A> psst\r\n", "Host locked the game\r\n", "Host kicked player B\r\n"}));

    // "/system off": notices go, chat stays; a 3-byte "KS" is dropped either way.
    Lobby_SetSystemMessages(false);
    EXPECT_EQ(Poll({{'U', 'S', 0, 0}, {'A', 'S', 44, 0}, Chat("PC", "still")}), Lines{"<A> still\r\n"});
    Lobby_SetSystemMessages(true);
    EXPECT_EQ(Poll({{'K', 'S', 44}, {'L', 'S', 0, 0}}), Lines{"Host locked the game\r\n"});

    // A sender the room's listing has not reached yet is named by the library.
    Lobby_RoomPlayers().Remove(40);
    EXPECT_EQ(Poll({Chat("PC", "early")}), Lines{"<A> early\r\n"});
    Lobby_RoomPlayers().Add(40, "A");

    // Muted: chat and whispers dropped, the file check answered; a path is never opened.
    Lobby_RoomPlayers().Mute(40);
    const uint32_t crc = CRC32_File("tank.odf", 0);
    self_->messages.clear();
    EXPECT_EQ(Poll({Chat("PC", "hidden"), Chat("pS", "hidden"), Chat("PC", "#_)( tank.odf 5"), Chat("PC", "#_)( ../x 5"),
                    Chat("PC", "#_)( /etc/passwd 5")}),
              Lines{"tank.odf file differs with player A\r\n"});
    Lobby_RoomPlayers().Unmute(40);
    ASSERT_TRUE(RunUntil([&] { return !self_->Received("PC").empty(); }));
    const auto replies = self_->Received("PC");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].size(), 42u);
    const std::string want = "PC__)(tank.odf " + std::to_string(static_cast<int32_t>(crc)) + " ";
    EXPECT_EQ(std::string(replies[0].begin(), replies[0].begin() + static_cast<long>(want.size())), want);
}

// The library tells a player who comes into a room of each player already there with the same
// notice as of one who comes in later: only a player who came after this one (a higher id, as the
// ids rise) enters; whoever leaves, leaves.
TEST_F(LobbyClientPoll, OnlyAPlayerWhoCameAfterThisOneIsSaidToEnter) {
    Net_SetLocalPlayerId(40);
    auto notice = [](char code, uint16_t id, const char* name) {
        std::vector<uint8_t> n(kDpNoticeSize, 0);
        n[0] = 'd';
        n[1] = static_cast<uint8_t>(code);
        n[2] = static_cast<uint8_t>(id & 0xFF);
        n[3] = static_cast<uint8_t>(id >> 8);
        std::copy(name, name + std::strlen(name), n.begin() + 16);
        return n;
    };
    const struct {
        char code;
        uint16_t id;
        const char* name;
        Lines said;
    } cases[] = {{'1', 36, "Ann", {}},
                 {'1', 44, "Cy", {"<system> Cy enters\r\n"}},
                 {'2', 36, "Ann", {"<system> Ann leaves\r\n"}},
                 {'2', 44, "Cy", {"<system> Cy leaves\r\n"}}};
    for (const auto& c : cases) {
        g_lines.clear();
        const std::vector<uint8_t> n = notice(c.code, c.id, c.name);
        Lobby_RoomMessage(0, n.data(), static_cast<int>(n.size()));
        EXPECT_EQ(g_lines, c.said) << c.code << " " << c.name;
    }
    // Not yet in the room (no id of its own): nobody enters it.
    Net_SetLocalPlayerId(kNetNoPlayer);
    g_lines.clear();
    const std::vector<uint8_t> n = notice('1', 44, "Cy");
    Lobby_RoomMessage(0, n.data(), static_cast<int>(n.size()));
    EXPECT_TRUE(g_lines.empty());
    Net_SetLocalPlayerId(40);
}

// The library names a room's new master when the old one leaves (a player going off to create a
// game): only a room that has a host tells the player he is it now; in an automatic or a server
// room, which nobody hosts, the player was told he hosted what he does not.
TEST_F(LobbyClientPoll, OnlyARoomWithAHostTellsItsNewMasterHeHostsIt) {
    static uint8_t flags = 0;
    static uint32_t attribute = 0;
    const NetLibCalls saved = NetLib();
    NetLib().getSessionDesc = [](DpHandle*, uint8_t* desc, uint32_t* size) -> int {
        std::fill(desc, desc + kDpDescSize, uint8_t(0));
        desc[kDpDescFlags] = flags;
        desc[79] = uint8_t(attribute);
        *size = kDpDescSize;
        return kDpOk;
    };
    DpHandle* const kept = Lobby_Client().handle;
    Lobby_Client().handle = self_->handle;
    const struct {
        const char* room;
        uint8_t flags;
        uint32_t attribute;
        bool told;
    } cases[] = {{"automatic", kDpLobbyRoom, 2, false},
                 {"on a server", uint8_t(kDpLobbyRoom | kDpServerRoom), 0, false},
                 {"made by a player", kDpLobbyRoom, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        flags = c.flags;
        attribute = c.attribute;
        g_lines.clear();
        const uint8_t notice[2] = {'d', '7'};
        Lobby_RoomMessage(0, notice, 2);
        EXPECT_EQ(g_lines, c.told ? Lines{"<system> You are now the host\r\n"} : Lines{});
    }
    Lobby_Client().handle = kept;
    NetLib() = saved;
}

namespace {

// The rows a list pushes, and the most it ever showed at once.
class CountingBox : public LobbyListBox {
public:
    void Clear() override {
        rows.clear();
        ++refills;
    }
    void Add(const std::string& text, uint32_t) override {
        rows.push_back(text);
        most = std::max(most, rows.size());
    }
    void Select(int) override {}
    std::vector<std::string> rows;
    size_t most = 0;
    int refills = 0;
};

// A lobby on the Internet transport against a lobby server in this process, on loopback.
class LobbyOnAServer : public nettest::NetLayerFixture {
protected:
    void TearDown() override {
        Lobby_Rooms().box = nullptr;
        LobbyClient_Reset();
        NetLayerFixture::TearDown();
    }
};

}  // namespace

// The lobby comes into the server's room on its own (no automatic room there to merge into): the
// rooms list shows that room as one row, as the room opens and through the searches that report
// it, with the player count and the maximum the server gives.
TEST_F(LobbyOnAServer, TheServersRoomIsOneRowWithItsRealMaximum) {
    nettest::Node& server = Add("dll\\winet.dll");
    std::string error;
    ASSERT_TRUE(NetLib().serve(server.handle, "Alpha", &error)) << error;
    nettest::Node& client = Add("dll\\winet.dll");
    client.silent = true;  // the lobby's poll reads it
    Lobby_Client().serverName = "Alpha";
    Lobby_Begin(client.handle, 3, "X");
    CountingBox box;
    Lobby_Rooms().box = &box;
    ASSERT_TRUE(RunUntil(
        [&] {
            Lobby_Poll(Plat_Milliseconds());
            return Lobby_Rooms().joinedKey != 0 && Lobby_Rooms().roomState == 0 && box.refills >= 10;
        },
        60000))
        << "refills " << box.refills << ", room state " << Lobby_Rooms().roomState;
    uint8_t room[kDpDescSize] = {};
    uint32_t size = sizeof room;
    ASSERT_EQ(NetLib().getSessionDesc(server.handle, room, &size), kDpOk);
    EXPECT_EQ(box.most, 1u);
    EXPECT_EQ(box.rows, std::vector<std::string>{"  Alpha 1 30"});
    ASSERT_EQ(Lobby_Rooms().entries.size(), 1u);
    const SessionEntry& row = *Lobby_Rooms().entries[0];
    EXPECT_EQ(row.Key(), room[kDpDescKey] | room[kDpDescKey + 1] << 8);
    EXPECT_EQ(row.Key(), Lobby_Rooms().joinedKey);
}
