// The lobby lists as list boxes see them (row texts, item data, selection) and the selected
// player's actions: whisper, kick under the host test, mute, and the information record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycontrols.h"
#include "net/netglobals.h"
#include "support/fake_lobby_dp.h"
#include "support/state_reset.h"

namespace {

// Records what a lobby list pushes into it. Each Add appends text and item data at the same index,
// so rows[i] and data[i] always describe one row; Clear also drops the selection back to -1, which
// means no row is selected.
struct RecordingBox : LobbyListBox {
    std::vector<std::string> rows;
    std::vector<uint32_t> data;
    int selected = -1;
    void Clear() override {
        rows.clear();
        data.clear();
        selected = -1;
    }
    void Add(const std::string& text, uint32_t d) override {
        rows.push_back(text);
        data.push_back(d);
    }
    void Select(int row) override { selected = row; }
};

// Team goes in blob[0] and the vehicle name in the next 14 bytes. The staging rows show these two
// after the name, as in "A 3 tank".
DpPlayerRecord Record(uint16_t id, const char* name, uint8_t team = 0, const char* vehicle = "") {
    DpPlayerRecord p = fakedp::Player(id, name);
    p.blob[0] = team;
    std::strncpy(reinterpret_cast<char*>(p.blob + 1), vehicle, 14);
    return p;
}

class LobbyClientRows : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramStateForTest();
        fakedp::Install();
        // Lobby chat is routed into lines_, so each test can check exactly which lines the actions
        // printed.
        Lobby_Client().chat = [this](const std::string& line) { lines_.push_back(line); };
        Lobby_Begin(nullptr, 5, "A");
        // Id 40 is the local player: rows for 40 carry no numbers, and the kick cases below
        // measure the host rule against it.
        Net_SetLocalPlayerId(40);
    }
    void TearDown() override { ResetProgramStateForTest(); }
    std::vector<std::string> lines_;
};

}  // namespace

TEST_F(LobbyClientRows, SessionRowsShowPrivacySyncAndCountsWithTheKeyAsItemData) {
    RecordingBox rooms, games;
    Lobby_Rooms().box = &rooms;
    Lobby_Games().box = &games;
    fakedp::Desc secret = fakedp::Room(7, 1, 8, false, "secret");
    // A non-empty password check text is what marks the room private, giving the "P" prefix below.
    secret[65] = 'x';  // a password check text
    fakedp::Desc sync = fakedp::Game(9, 2, 4);
    // Bit 0x80 of byte 55 marks the game as synchronised, giving its "S" column.
    sync[55] |= 0x80;
    Lobby_Rooms().BeginPass();
    Lobby_Rooms().Report(fakedp::Room(5, 2, 30, true, "Gravenholt").data());
    Lobby_Rooms().Report(secret.data());
    Lobby_Games().Report(sync.data());
    Lobby_Games().Report(fakedp::Game(11, 1, 8).data());
    // Each row has a two-character privacy column ("P " or two spaces), then the name, then the
    // current and maximum player counts; game rows add a two-character sync column before the
    // name.
    EXPECT_EQ(rooms.rows, (std::vector<std::string>{"  Gravenholt 2 30", "P secret 1 8"}));
    // Item data is the session key (5 and 7), not the row index, so a row can be traced back to
    // its session after rows shift.
    EXPECT_EQ(rooms.data, (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(games.rows, (std::vector<std::string>{"  S game 2 4", "    game 1 8"}));

    Lobby_Rooms().Select(1);
    EXPECT_EQ(rooms.selected, 1);
    // The first room ages out: the selection follows its row.
    for (int pass = 0; pass < 101; ++pass) {
        Lobby_Rooms().BeginPass();
        Lobby_Rooms().Report(secret.data());
        Lobby_Rooms().EndPass();
    }
    EXPECT_EQ(rooms.rows, std::vector<std::string>{"P secret 1 8"});
    EXPECT_EQ(rooms.selected, 0);
}

TEST_F(LobbyClientRows, PlayerRowsOfEachListAndTheirRedrawOnAPingAnswer) {
    struct Case {
        LobbyPlayerList::Kind kind;
        std::vector<std::string> rows;
    } cases[] = {
        {LobbyPlayerList::Kind::Room, {"A", "B 0 0"}},
        {LobbyPlayerList::Kind::Game, {"A", "B"}},
        {LobbyPlayerList::Kind::Staging, {"A 3 tank", "B 2 scout 0 0"}},
    };
    for (const Case& c : cases) {
        LobbyPlayerList list;
        RecordingBox box;
        list.kind = c.kind;
        list.box = &box;
        list.BeginPass();
        list.Report(Record(40, "A", 3, "tank"));
        list.Report(Record(44, "B", 2, "scout"));
        list.EndPass();
        EXPECT_EQ(box.rows, c.rows);
        EXPECT_EQ(box.data, (std::vector<uint32_t>{40, 44}));
    }
    LobbyPlayerList list;
    RecordingBox box;
    list.box = &box;
    // The stub always answers kDpOk, so PingOldest can record a ping with no network behind it.
    list.ping = [](DpHandle*, uint16_t, uint16_t) { return kDpOk; };
    list.Report(Record(40, "A"));
    list.Report(Record(44, "B"));
    list.PingOldest(nullptr, 20000);  // A, the first of equals
    list.PingOldest(nullptr, 20000);  // B
    // The answer carrying 620 and 40 redraws only B's row. A, the local player, stays bare.
    list.OnPing(1, 620, 40);
    EXPECT_EQ(box.rows, (std::vector<std::string>{"A", "B 620 40"}));
}

TEST_F(LobbyClientRows, SelectedPlayerActionsNeedASelectionAndKickNeedsTheHost) {
    LobbyPlayerList& list = Lobby_RoomPlayers();
    list.Report(Record(40, "A"));
    list.Report(Record(44, "B"));
    std::string entry = "psst";
    // With no row selected, whisper, kick, mute and info all do nothing: no chat lines, the entry
    // is left as typed, and FetchInfo fails.
    list.WhisperSelected(entry, nullptr, 40);
    list.KickSelected(40);
    list.ToggleMuteSelected();
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(entry, "psst");
    EXPECT_FALSE(list.FetchInfo(nullptr));

    list.selected = 1;
    entry = std::string(300, 'w');
    list.WhisperSelected(entry, nullptr, 40);
    EXPECT_TRUE(entry.empty());
    ASSERT_EQ(lines_.size(), 1u);
    // Of the 300 typed characters, the whisper line carries only 243, and the entry is cleared
    // once sent.
    EXPECT_EQ(lines_[0], "<To: B> " + std::string(243, 'w') + "\r\n");

    list.ToggleMuteSelected();
    EXPECT_TRUE(list.IsMuted(44));
    list.ToggleMuteSelected();
    EXPECT_FALSE(list.IsMuted(44));

    // The host test: nobody in an automatic room or without a session; the lowest id in a room
    // with a host.
    struct Case {
        const char* what;
        bool haveSession, automatic, server;
        uint16_t local;
        bool kicks;
    } cases[] = {
        {"no session", false, false, false, 40, false},
        {"an automatic room", true, true, false, 40, false},
        {"a server's room", true, false, true, 40, false},
        {"the lowest id hosts", true, false, false, 40, true},
        {"a higher id does not", true, false, false, 48, false},
    };
    for (const Case& c : cases) {
        lines_.clear();
        fakedp::Current().haveSession = c.haveSession;
        fakedp::Current().session = fakedp::Room(5, 2, 30, c.automatic);
        if (c.server) fakedp::Current().session[kDpDescFlags] |= kDpServerRoom;
        list.KickSelected(c.local);
        EXPECT_EQ(lines_, c.kicks ? std::vector<std::string>{"Kicked B\r\n"} : std::vector<std::string>{}) << c.what;
    }
    lines_.clear();
    list.selected = 0;
    // Row 0 is player 40, the local player, so no kick is made.
    list.KickSelected(40);  // oneself
    EXPECT_TRUE(lines_.empty());
}

TEST_F(LobbyClientRows, TheInformationRecordIsReadOnceAndABadOneGivesNothing) {
    LobbyPlayerList list;
    list.Report(Record(44, "B"));
    list.selected = 0;
    int reads = 0;
    std::vector<uint8_t> record = PlayerInfo_Encode({"b@example.org", "http://b.example.org", "tank driver"});
    // The stub serves the record only for player 44, key 14, and a buffer large enough, and counts
    // every read.
    list.getData = [&](DpHandle*, uint16_t id, uint16_t key, void* buffer, uint32_t* size) {
        ++reads;
        if (id != 44 || key != 14 || *size < record.size()) return static_cast<int>(kDpFailed);
        std::memcpy(buffer, record.data(), record.size());
        *size = static_cast<uint32_t>(record.size());
        return static_cast<int>(kDpOk);
    };
    EXPECT_EQ(list.InfoEmail(), nullptr);
    // With its last byte gone the record is shorter than its own lengths claim, so FetchInfo fails
    // and the accessors stay null.
    record.pop_back();  // disagrees with its own lengths
    EXPECT_FALSE(list.FetchInfo(nullptr));
    EXPECT_EQ(list.InfoDescription(), nullptr);
    record = PlayerInfo_Encode({"b@example.org", "http://b.example.org", "tank driver"});
    ASSERT_TRUE(list.FetchInfo(nullptr));
    ASSERT_TRUE(list.FetchInfo(nullptr));
    // Two reads: the failed one and the first good one. The second successful FetchInfo reuses the
    // record it already holds.
    EXPECT_EQ(reads, 2);
    EXPECT_STREQ(list.InfoEmail(), "b@example.org");
    EXPECT_STREQ(list.InfoWebPage(), "http://b.example.org");
    EXPECT_STREQ(list.InfoDescription(), "tank driver");
}
