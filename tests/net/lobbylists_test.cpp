// The lobby's rooms and games lists as models: passes of the session search reported by hand,
// what ages out, which automatic room is merged into, and joining with its refusals: the password
// and the refusals in the lobby's real popups, the rooms opened at the scripted library's door.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbylists.h"
#include "lobby/lobbypopups.h"
#include "net/error_popup.h"
#include "net/sessiondesc.h"
#include "platform/netlib/netlib.h"
#include "support/data_root_fixture.h"
#include "support/fake_lobby_dp.h"

namespace {

struct Room {
    uint16_t key = 0;
    int max = 8, cur = 1;
    bool automatic = true;
    std::string name = "room";
    std::string password{};
    std::string mission = "multdm01";
    bool joinable = true;
};

std::vector<uint8_t> Desc(const Room& r) {
    std::vector<uint8_t> d(kLobbyDescSize, 0);
    d[0] = '_';
    d[15] = static_cast<uint8_t>(r.key & 0xFF);
    d[16] = static_cast<uint8_t>(r.key >> 8);
    d[17] = static_cast<uint8_t>(r.max);
    d[19] = static_cast<uint8_t>(r.cur);
    d[21] = static_cast<uint8_t>(0x10 | 0x01 | (r.joinable ? 0x04 : 0));
    std::memcpy(d.data() + 23, r.name.data(), r.name.size());
    std::memcpy(d.data() + 55, r.mission.data(), std::min<size_t>(r.mission.size(), 10));
    if (!r.password.empty()) {
        char check[16] = {};
        Net_MakePasswordCheck(r.password.c_str(), check, r.name.c_str());
        std::memcpy(d.data() + 65, check, std::min<size_t>(std::strlen(check), 10));
    }
    Bytes_SetU32(d.data() + 79, r.automatic ? 2u : 0u);
    return d;
}

// What the player types into a password popup; empty: he cancels it.
std::string g_typed;

// The shell runner's frame: a password popup is typed into and answered; any other popup (the
// error notice) is read and clicked away.
void AnswerFrame() {
    const WindowHandle popup = Shell_State().currentDialog;
    if (!popup || !Plat_GetDlgItem(popup, kControlPopupEdit1)) return nettest::AnswerPopupFrame();
    for (char c : g_typed) Plat_SendDlgItemMessage(popup, kControlPopupEdit1, WM_CHAR, WParam(uint8_t(c)), 0);
    Plat_SendMessage(popup, WM_COMMAND, WParam(g_typed.empty() ? IDCANCEL : IDOK), 0);
}

// Two lists as the lobby screen holds them: their popups open over a headless window, the rooms
// they join are opened at the scripted library's door, their lines go to the lobby's chat, and
// this machine has the one mission "multdm01" in its data root's index.
class LobbyClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_.Open();
        data_.Install({{"multdm01.qmn", "multdm01"}});
        main_ = nettest::OpenPopupWindow();
        ASSERT_NE(main_, 0u);
        ShellDriver_Services().frame = AnswerFrame;
        g_typed.clear();
        fakedp::Install();
        Lobby_Client().chat = [this](const std::string& line) { chat_.push_back(line); };
        for (LobbySessionList* l : {&rooms_, &games_}) {
            l->screen = main_;
            l->transport = 5;
            l->Clear();
        }
    }
    void TearDown() override {
        Lobby_Client().chat = nullptr;
        nettest::ClosePopupWindow(main_);
        data_.Close();
    }
    void Fresh() {
        fakedp::Made().opened.clear();
        chat_.clear();
        nettest::PopupsShown().clear();
        rooms_.Clear();
        games_.Clear();
    }
    // One pass of the search reporting the rooms.
    void Pass(LobbySessionList& list, const std::vector<Room>& reported) {
        list.BeginPass();
        for (const Room& r : reported) list.Report(Desc(r).data());
        list.EndPass();
    }
    // The keys of the sessions opened at the library's door, in order.
    static std::vector<uint16_t> Opened() {
        std::vector<uint16_t> keys;
        for (const fakedp::Desc& d : fakedp::Made().opened) keys.push_back(Bytes_U16(d.data() + 15));
        return keys;
    }
    // The texts of the popups the player was shown.
    static const std::vector<std::string>& Errors() { return nettest::PopupsShown(); }

    LobbySessionList rooms_{true}, games_{false};
    std::vector<std::string> chat_;  // the lobby's chat lines
    ScratchDataRoot data_;
    WindowHandle main_ = 0;
};

}  // namespace

// A game that ended stops answering (and leaves the lobby server's list): its row goes after three
// passes that miss it, however long it was listed, and every row due in one pass goes in it. A
// session missed now and then but reported again stays.
TEST_F(LobbyClientTest, ASessionMissedByThreePassesInARowGoesWithEveryOtherDueThen) {
    for (int reportedPasses : {1, 2, 40}) {
        games_.Clear();
        for (int i = 0; i < reportedPasses; ++i) Pass(games_, {{0x100}});
        int pass = 0;
        while (games_.Find(0x100) && pass < 200) {
            Pass(games_, {});
            ++pass;
        }
        EXPECT_EQ(pass, 3) << reportedPasses;
    }
    games_.Clear();
    Pass(games_, {{0x100}});
    for (int round = 0; round < 5; ++round) {
        Pass(games_, {});
        Pass(games_, {});
        Pass(games_, {{0x100}});
    }
    EXPECT_NE(games_.Find(0x100), nullptr);
    // Two sessions due in the same pass go together; the selected row of a third stays selected.
    games_.Clear();
    Pass(games_, {{0x100}, {0x101}, {0x102}});
    games_.Select(2);
    for (int i = 0; i < 3; ++i) Pass(games_, {{0x102}});
    ASSERT_EQ(games_.entries.size(), 1u);
    EXPECT_EQ(games_.Selected()->Key(), 0x102);
    EXPECT_EQ(games_.selected, 0);
}

TEST_F(LobbyClientTest, WithNoAutomaticRoomOneIsCreatedOnceUntilReset) {
    rooms_.mergeCountdown = 0;
    Pass(rooms_, {{0x200, 8, 3, false}});
    EXPECT_TRUE(rooms_.createRequest);
    EXPECT_EQ(rooms_.mergeCountdown, -1);
    rooms_.createRequest = false;
    for (int i = 0; i < 3; ++i) Pass(rooms_, {{0x200, 8, 3, false}});
    EXPECT_FALSE(rooms_.createRequest);
    EXPECT_EQ(rooms_.mergeCountdown, -1);
    rooms_.Reset();
    EXPECT_EQ(rooms_.mergeCountdown, 5);  // TCP/IP LAN waits five passes
    for (int i = 0; i < 6; ++i) Pass(rooms_, {});
    EXPECT_TRUE(rooms_.createRequest);
}

TEST_F(LobbyClientTest, AutomaticRoomsAreMergedIntoTheBestOne) {
    // Two equally good rooms: the lower key as a signed 16-bit number wins (0x8001 is negative).
    rooms_.mergeCountdown = 0;
    Pass(rooms_, {{0x0005, 8, 2}, {0x8001, 8, 2}});
    ASSERT_EQ(Opened(), std::vector<uint16_t>{0x8001});
    EXPECT_TRUE(chat_.empty());  // joined from no room: no merge notice

    // Alone in an automatic room: a better one (nearer half full) is merged into with the notice,
    // also when the joined room is not the last one reported in the pass.
    Fresh();
    rooms_.mergeCountdown = 0;
    rooms_.joinedKey = 0x10;
    rooms_.pendingMerge = true;
    Pass(rooms_, {{0x10, 8, 1}, {0x20, 8, 4}});
    EXPECT_EQ(Opened(), std::vector<uint16_t>{0x20});
    EXPECT_EQ(chat_, std::vector<std::string>{"<system> merging with the best lobby found \r\n"});

    Fresh();
    rooms_.mergeCountdown = 1;
    rooms_.joinedKey = 0x10;
    rooms_.pendingMerge = true;
    Pass(rooms_, {{0x10, 8, 1}, {0x20, 8, 4}});  // the joined room reported first: the count falls
    EXPECT_EQ(rooms_.mergeCountdown, 0);
    Pass(rooms_, {{0x10, 8, 1}, {0x20, 8, 4}});
    EXPECT_EQ(Opened(), std::vector<uint16_t>{0x20});

    // A room that gained a player after its report in the pass (the lobby reads the joined room
    // again before the pass ends) is kept, and no room is made in its place.
    Fresh();
    rooms_.mergeCountdown = 0;
    rooms_.joinedKey = 0x10;
    rooms_.BeginPass();
    rooms_.Report(Desc({0x10, 8, 1}).data());
    rooms_.Report(Desc({0x20, 8, 4}).data());
    rooms_.Find(0x10)->desc[19] = 2;
    rooms_.EndPass();
    EXPECT_TRUE(Opened().empty());
    EXPECT_FALSE(rooms_.createRequest);

    // Not alone: nobody merges, nor makes a room of its own in its place (which would leave the
    // company behind); a full or a hosted room is no candidate.
    Fresh();
    rooms_.mergeCountdown = 0;
    rooms_.joinedKey = 0x10;
    Pass(rooms_, {{0x10, 8, 2}, {0x20, 8, 4}});
    EXPECT_TRUE(Opened().empty());
    EXPECT_FALSE(rooms_.createRequest);
    Fresh();
    rooms_.mergeCountdown = 0;
    Pass(rooms_, {{0x30, 4, 4}, {0x31, 8, 4, false}});
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(rooms_.createRequest);
}

TEST_F(LobbyClientTest, AKickedRoomsRowGoesAndComesBackUnselected) {
    rooms_.mergeCountdown = -1;
    const std::vector<Room> hosted = {{0x40, 8, 1, false}, {0x41, 8, 1, false}};
    Pass(rooms_, hosted);
    rooms_.Select(1);
    rooms_.MarkKicked();
    Pass(rooms_, hosted);
    ASSERT_EQ(rooms_.entries.size(), 2u);
    EXPECT_EQ(rooms_.entries[1]->Key(), 0x41);
    EXPECT_FALSE(rooms_.entries[1]->kicked);
    EXPECT_EQ(rooms_.selected, -1);
}

// A room whose host keeps its check text to itself (a search shows only that there is one): the
// lobby cannot compare, so the join carries the typed password's check text and the host judges.
TEST_F(LobbyClientTest, APrivateRoomWhoseHostKeepsItsCheckTextGetsTheTypedOneInTheJoin) {
    rooms_.mergeCountdown = -1;
    auto hidden = Desc({0x51, 8, 1, false, "den"});
    hidden[65] = kDpHiddenPassword;
    rooms_.BeginPass();
    rooms_.Report(hidden.data());
    rooms_.EndPass();
    rooms_.Select(0);
    g_typed = "pw";
    EXPECT_TRUE(rooms_.JoinSelected());
    EXPECT_TRUE(Errors().empty());
    ASSERT_EQ(Opened(), std::vector<uint16_t>{0x51});
    const char* carried = reinterpret_cast<const char*>(fakedp::Made().opened.back().data() + 65);
    char check[16] = {};
    Net_MakePasswordCheck("pw", check, "den");
    EXPECT_EQ(std::string(carried, strnlen(carried, 10)), check);
}

TEST_F(LobbyClientTest, JoiningRefusesWithTheReasonAndDeselects) {
    // A private room with a wrong password.
    rooms_.mergeCountdown = -1;
    Pass(rooms_, {{0x50, 8, 1, false, "den", "pw"}});
    rooms_.Select(0);
    g_typed = "nope";
    EXPECT_FALSE(rooms_.JoinSelected());
    EXPECT_EQ(Errors(), std::vector<std::string>{"Incorrect password"});
    EXPECT_EQ(rooms_.selected, -1);
    rooms_.Select(0);
    g_typed = "pw";
    EXPECT_TRUE(rooms_.JoinSelected());
    EXPECT_EQ(rooms_.joinedKey, 0x50);

    // Games: missing mission, then locked, then full, in that order.
    const struct {
        Room game;
        const char* error;
    } refusals[] = {
        {{0x60, 8, 8, false, "g", "", "nowhere", false}, "Mission nowhere.qmn not found"},
        {{0x61, 8, 8, false, "g", "", "multdm01", false}, "Game Locked"},
        {{0x62, 8, 8, false, "g", "", "multdm01", true}, "Game Full"},
    };
    for (const auto& r : refusals) {
        nettest::PopupsShown().clear();
        games_.Clear();
        Pass(games_, {r.game});
        games_.Select(0);
        EXPECT_EQ(games_.CheckJoinGame(), nullptr);
        EXPECT_EQ(Errors(), std::vector<std::string>{r.error});
        EXPECT_EQ(games_.selected, -1);
    }
    games_.Clear();
    Pass(games_, {{0x63, 8, 2, false, "g"}});
    games_.Select(0);
    EXPECT_NE(games_.CheckJoinGame(), nullptr);
}

TEST_F(LobbyClientTest, PingOldestPingsOnlyTheLongestUnpingedPlayerAfterTenSeconds) {
    LobbyPlayerList players;
    std::vector<uint16_t> pinged;
    players.ping = [&](DpHandle*, uint16_t id, uint16_t) {
        pinged.push_back(id);
        return 0;
    };
    DpPlayerRecord r{};
    for (uint16_t id : {40, 44, 48}) {
        r.id = id;
        players.Report(r);
    }
    players.Find(40)->lastPingTime = 5000;
    players.Find(44)->lastPingTime = 3000;
    players.Find(48)->lastPingTime = 4000;
    EXPECT_FALSE(players.PingOldest(nullptr, 13000));  // 44's ping is exactly 10000 ms old
    EXPECT_TRUE(players.PingOldest(nullptr, 13001));
    EXPECT_TRUE(players.PingOldest(nullptr, 14001));
    EXPECT_FALSE(players.PingOldest(nullptr, 14002));
    EXPECT_EQ(pinged, (std::vector<uint16_t>{44, 48}));
    // The answer lands by its sequence number.
    players.OnPing(1, 250, 12);
    EXPECT_EQ(players.Find(48)->ping, 250);
    EXPECT_EQ(players.Find(48)->loss, 12);
    EXPECT_EQ(players.Find(44)->ping, 0);

    // A pass removes the first player it did not see, one a pass.
    players.BeginPass();
    r.id = 44;
    players.Report(r);
    players.EndPass();
    EXPECT_EQ(players.Find(40), nullptr);
    EXPECT_NE(players.Find(48), nullptr);
}

// Back from a game, the lobby joins the room the player left for it before any better automatic
// room, when it is still there, public and not full; otherwise it chooses as ever. A join forgets
// the room, and the lists' Clear (a new search) keeps it.
TEST_F(LobbyClientTest, BackFromAGameTheRoomLeftForItIsJoinedFirst) {
    const struct {
        const char* name;
        Room left;
        bool reported;
        uint16_t joined;
    } cases[] = {
        {"still there", {0x40, 8, 6, false}, true, 0x40},
        {"full", {0x40, 8, 8, false}, true, 0x20},
        {"private", {0x40, 8, 2, false, "room", "pw"}, true, 0x20},
        {"gone", {0x40, 8, 2, false}, false, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        rooms_.returnKey = 0x40;
        rooms_.Clear();
        rooms_.mergeCountdown = 0;
        std::vector<Room> reported = {{0x20, 8, 4}};
        if (c.reported) reported.push_back(c.left);
        Pass(rooms_, reported);
        EXPECT_EQ(Opened(), std::vector<uint16_t>{c.joined});
        EXPECT_EQ(rooms_.joinedKey, c.joined);
        EXPECT_EQ(rooms_.returnKey, 0) << "a join forgets the room";
    }
}
