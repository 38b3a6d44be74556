// The staging room's orders sent over loopback by a member who has no say in them: a session of
// three real library handles (the host A 40, a member C 44, the room's own machine B 48, whose
// lobby pump reads them). Each of C's words changes nothing in B's room and leaves one trace line
// naming C, the word and why; the same word from the host still acts; once the host has left,
// C has taken over and his words act. The rooms and games lobby's room holds its host's words
// to the same rule.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"
#include "support/trace_capture.h"

namespace {

std::vector<std::string> g_lines;  // what B's room printed
int g_roomsLeft = 0;               // B's lobby closed its room's session

class StagingMemberWords : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        LobbyCommands_Reset();
        g_lines.clear();
        host_ = &Add();
        member_ = &Add();
        self_ = &Add();
        Host(*host_, "room", "A");
        ASSERT_EQ(Join(*member_, "room", "C"), "open ok");
        ASSERT_EQ(Join(*self_, "room", "B"), "open ok");
        ASSERT_TRUE(RunUntil([&] { return member_->Heard("d1 48 B") && NetLib().numPlayers(self_->handle) == 3; }));
        Net_SetSessionHandle(self_->handle);
        Net_SetLocalPlayerId(self_->id);
        // B's room as its listing left it; only its pump reads B's messages from here on.
        LobbyPlayerList& list = Lobby_StagingPlayers();
        list.Add(40, "A");
        list.Add(44, "C");
        list.Add(48, "B");
        Lobby_Staging().chat = [](const std::string& line) { g_lines.push_back(line); };
        Lobby_Staging().active = true;
        self_->silent = true;
    }
    void TearDown() override {
        LobbyClient_Reset();
        LobbyCommands_Reset();
        NetLayerFixture::TearDown();
    }

    // What B's room holds that the words below could change, back to nothing.
    static void ClearRoom() {
        LobbyStagingState& st = Lobby_Staging();
        st.status = 0;
        st.gameStart = false;
        st.lastLaunchValue = 0;
        st.lastPacketValue = 0.0f;
        for (PlayerEntry& e : Lobby_StagingPlayers().entries) e.launched = false;
        Net_Globals().gameSettingsKnown = false;
        std::memset(Net_Globals().gameSettings, 0, sizeof Net_Globals().gameSettings);
        g_lines.clear();
    }

    // The word goes from one handle to B (a settings record: as that player's data, key 12),
    // then a chat marker; B's pump reads until the marker is in and, for a record, B's copy of
    // the session holds it.
    void Deliver(nettest::Node& from, const std::vector<uint8_t>& word, bool settings,
                 const std::function<void()>& pump = Lobby_PumpMessages) {
        if (settings) ASSERT_EQ(from.SetData(kKeyGameSettings, word), kDpOk);
        else ASSERT_EQ(from.Send(self_->id, word), kDpOk);
        const std::string marker = "mark" + std::to_string(++marks_);
        std::vector<uint8_t> chat{'P', 'C'};
        chat.insert(chat.end(), marker.begin(), marker.end());
        chat.push_back(0);
        ASSERT_EQ(from.Send(self_->id, chat), kDpOk);
        ASSERT_TRUE(RunUntil([&] {
            bool stored = !settings;
            if (settings) {
                uint8_t held[kSettingsSize] = {};
                uint32_t size = sizeof held;
                stored = NetLib().getPlayerData(self_->handle, from.id, kKeyGameSettings, held, &size, 0) == kDpOk &&
                         size == word.size() && std::memcmp(held, word.data(), size) == 0;
            }
            pump();
            for (const std::string& line : g_lines)
                if (line.find(marker) != std::string::npos) return stored;
            return false;
        })) << "the marker after the word never came";
        // The marker line is the transport's, not the word's.
        std::vector<std::string> kept;
        for (const std::string& line : g_lines)
            if (line.find(marker) == std::string::npos) kept.push_back(line);
        g_lines = kept;
    }

    struct Word {
        const char* what;
        std::vector<uint8_t> bytes;
        bool settings;               // sent as the sender's game-settings record
        std::function<bool()> took;  // what B's room shows once the word acted
        int traced;                  // trace lines a member's word leaves
    };
    // The room's words; the settings record carries lives = round so each round's is news.
    static std::vector<Word> Words(uint32_t round) {
        std::vector<uint8_t> record;
        for (uint32_t v : {10u, 20u, 0u, round, 1u}) Bytes_AppendU32(record, v);
        std::vector<uint8_t> clock{'P', 'O'};
        Bytes_AppendU32(clock, 0x40A00000u);  // 5.0 s of game time
        clock.resize(kMsgPOSize, 0);
        const auto printed = [](const char* text) {
            return [text] { return g_lines == std::vector<std::string>{std::string(text) + "\r\n"}; };
        };
        return {
            {"kick", {'K', 'K'}, false, [] { return Lobby_Staging().status == 1; }, 1},
            {"auto-kick", {'A', 'K'}, false, [] { return Lobby_Staging().status == 2; }, 1},
            {"game start", {'G', 'S', 0, 0}, false, [] { return Lobby_Staging().gameStart; }, 1},
            // Every player of a game under way greets a newcomer with a launch: it marks only its
            // sender, and its checksum is the host's.
            {"launch", {'S', 'L', 7, 0, 0, 0}, false,
             [] { return Lobby_Staging().lastLaunchValue == 7; }, 0},
            {"kick notice", {'K', 'S', 48, 0}, false, printed("Host kicked player B"), 1},
            {"auto-kick notice", {'A', 'S', 48, 0}, false, printed("Host auto-kicked player B"), 1},
            {"lock notice", {'L', 'S', 0, 0}, false, printed("Host locked the game"), 1},
            {"unlock notice", {'U', 'S', 0, 0}, false, printed("Host unlocked the game"), 1},
            {"game settings", record, true,
             [round] {
                 return Net_Globals().gameSettingsKnown && Bytes_U32(Net_Globals().gameSettings + 12) == round;
             },
             1},
            // Every player's traffic is heard in a game under way: no trace, but only the host's
            // clock can start a ready player.
            {"game clock", clock, false, [] { return Lobby_Staging().lastPacketValue == 5.0f; }, 0},
        };
    }

    // Every word from the sender: each acts (or changes nothing and is traced once).
    void SendAll(nettest::Node& from, bool acts, uint32_t round) {
        for (const Word& w : Words(round)) {
            SCOPED_TRACE(w.what);
            ClearRoom();
            TraceCapture trace;
            ASSERT_NO_FATAL_FAILURE(Deliver(from, w.bytes, w.settings));
            EXPECT_EQ(w.took(), acts);
            const std::string dropped = "from " + std::to_string(from.id) + " dropped: only the host gives";
            EXPECT_EQ(trace.Count(dropped), acts ? 0 : w.traced) << trace.All();
            EXPECT_EQ(trace.Count("dropped"), acts ? 0 : w.traced) << trace.All();
            if (!acts) {
                EXPECT_TRUE(g_lines.empty());
            }
        }
    }

    nettest::Node* host_ = nullptr;
    nettest::Node* member_ = nullptr;
    int marks_ = 0;
};

}  // namespace

TEST_F(StagingMemberWords, OnlyTheHostsOrdersActInTheRoomAndAfterItLeftTheNewHosts) {
    ASSERT_EQ(Lobby_StagingHost(), 40);
    SendAll(*member_, false, 1);
    SendAll(*host_, true, 1);
    // The host leaves: the lowest remaining player, C, takes the session over. B's listing still
    // holds A; the session's own records say who hosts.
    ASSERT_EQ(NetLib().close(host_->handle), kDpOk);
    host_->silent = true;
    ASSERT_TRUE(RunUntil([&] {
        Lobby_PumpMessages();
        char name[kDpMaxName + 1] = {};
        return member_->Heard("d7") && NetLib().getPlayerName(self_->handle, 40, name, sizeof name) != kDpOk &&
               NetLib().numPlayers(self_->handle) == 2;
    }, 40000, 20));
    ASSERT_NE(Lobby_StagingPlayers().Find(40), nullptr);
    EXPECT_EQ(Lobby_StagingHost(), 44);
    SendAll(*member_, true, 2);
}

// The same session as a lobby room with a host (its maker, A): C's kick, game start and host
// notices leave B in the room, print nothing and are traced once each; A's are shown, and A's
// kick takes B out of the room.
TEST_F(StagingMemberWords, InALobbyRoomOnlyItsHostKicksAndTellsOfKicks) {
    Lobby_Staging().active = false;
    Lobby_Client().handle = self_->handle;
    Lobby_Client().chat = [](const std::string& line) { g_lines.push_back(line); };
    // B's session is the game's: its lobby leaves the room by closing it at the library's door.
    g_roomsLeft = 0;
    static int (*close)(DpHandle*) = nullptr;
    close = NetLib().close;
    NetLib().close = [](DpHandle* handle) {
        if (handle == Net_GetSessionHandle()) ++g_roomsLeft;
        return close(handle);
    };
    const auto poll = [this] { Lobby_PollMessages(self_->handle); };
    const std::vector<std::vector<uint8_t>> words = {{'K', 'K'},       {'A', 'K'},       {'G', 'S', 0, 0}, {'K', 'S', 48, 0},
                                                     {'A', 'S', 48, 0}, {'L', 'S', 0, 0}, {'U', 'S', 0, 0}};
    for (const auto& word : words) {
        SCOPED_TRACE(std::string(word.begin(), word.begin() + 2));
        TraceCapture trace;
        g_lines.clear();
        ASSERT_NO_FATAL_FAILURE(Deliver(*member_, word, false, poll));
        EXPECT_TRUE(g_lines.empty());
        EXPECT_EQ(trace.Count("from 44 dropped: only the room's host gives it"), 1) << trace.All();
        EXPECT_FALSE(Lobby_Client().gameStarted);
        EXPECT_EQ(g_roomsLeft, 0);
    }
    // The host's notice is shown, and its kick takes B out of the room.
    g_lines.clear();
    ASSERT_NO_FATAL_FAILURE(Deliver(*host_, {'L', 'S', 0, 0}, false, poll));
    EXPECT_EQ(g_lines, std::vector<std::string>{"Host locked the game\r\n"});
    g_lines.clear();
    ASSERT_EQ(host_->Send(self_->id, {'K', 'K'}), kDpOk);
    EXPECT_TRUE(RunUntil([&] {
        poll();
        return !g_lines.empty();
    }));
    EXPECT_EQ(g_lines, std::vector<std::string>{"You have been kicked out of the room\r\n"});
    EXPECT_EQ(g_roomsLeft, 1);
}
