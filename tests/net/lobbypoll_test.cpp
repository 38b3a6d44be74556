// The lobby's 50 ms step through a scripted library: the search, the room it creates when none
// fits, the player created in it, and the players listed, with the library's callbacks run
// inside each call or held until a later one; and on the real library, a room that goes while
// this player is being made in it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lobby/lobbyclient.h"
#include "lobby/lobbycontrols.h"
#include "lobby/staging.h"
#include "net/netglobals.h"
#include "support/fake_lobby_dp.h"
#include "support/net_fixture.h"
#include "support/state_reset.h"

namespace {

class LobbyClientCycle : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ResetProgramStateForTest();
        fakedp::Install();
        fakedp::Current().deferred = GetParam();
        Lobby_Client().chat = [this](const std::string& line) { lines_.push_back(line); };
        Lobby_Begin(nullptr, 5, "A");
    }
    void TearDown() override { ResetProgramStateForTest(); }
    // One poll; the held callbacks run at the next library call, as the library runs them.
    void Poll(int count = 1) {
        for (int i = 0; i < count; ++i) {
            Lobby_Poll(1000);
            fakedp::RunPending();
        }
    }
    std::vector<std::string> RoomPlayers() {
        std::vector<std::string> names;
        for (const PlayerEntry& e : Lobby_RoomPlayers().entries) names.push_back(e.name);
        return names;
    }
    std::vector<std::string> lines_;
};

}  // namespace

TEST_P(LobbyClientCycle, WithNoRoomFoundOneAutomaticRoomIsCreatedJoinedAndItsPlayerMade) {
    fakedp::Current().players[0x71] = {fakedp::Player(44, "A")};
    Poll(5);  // the countdown of the LAN transport runs out
    EXPECT_EQ(fakedp::Made().open, 0);
    Poll(12);

    ASSERT_EQ(fakedp::Made().open, 1);
    const fakedp::Desc& d = fakedp::Made().opened[0];
    EXPECT_EQ(d[0], '_');
    EXPECT_EQ(d[21], 0x51);
    EXPECT_EQ(d[79], 2);
    EXPECT_EQ(d[17], 30);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.data() + 23), "Gravenholt");
    EXPECT_EQ(fakedp::Made().createPlayer, 1);
    EXPECT_EQ(Net_GetLocalPlayerId(), 44);

    LobbySessionList& rooms = Lobby_Rooms();
    ASSERT_EQ(rooms.entries.size(), 1u);
    EXPECT_EQ(rooms.entries[0]->Name(), "Gravenholt");
    EXPECT_EQ(rooms.joinedKey, 0x71);
    EXPECT_EQ(rooms.roomState, 0);
    EXPECT_EQ(rooms.mergeCountdown, -1);  // and no second room however long it runs
    EXPECT_EQ(RoomPlayers(), std::vector<std::string>{"A"});
    Poll(10);
    EXPECT_EQ(fakedp::Made().open, 1);
    EXPECT_EQ(fakedp::Made().createPlayer, 1);
}

// Two players of one name: the library told this one apart as "Gravenk (2)" in the room. He asks
// for that name in the game he goes to and in the room he comes back to, so that the other
// "Gravenk", back before or after him, keeps his: the two never swap names.
TEST_P(LobbyClientCycle, ThePlayerKeepsTheNameTheRoomGaveHimInTheGameAndBackInTheRoom) {
    Lobby_Begin(nullptr, 5, "Gravenk");
    fakedp::Current().givenName = "Gravenk (2)";
    fakedp::Current().players[0x71] = {fakedp::Player(40, "Gravenk"), fakedp::Player(44, "Gravenk (2)")};
    const auto roomPlayerMade = [&] {
        for (int i = 0; i < 40 && Lobby_Rooms().roomState != 0; ++i) Poll();
        for (int i = 0; i < 40 && Net_GetLocalPlayerId() != 44; ++i) Poll();
    };
    Poll(5);
    roomPlayerMade();
    ASSERT_EQ(fakedp::Made().createPlayer, 1);
    EXPECT_EQ(fakedp::Made().namesAsked, std::vector<std::string>{"Gravenk"});
    EXPECT_EQ(Lobby_Client().playerName, "Gravenk (2)");

    // Into a game: its player asks for the name of the room.
    Net_SetLocalPlayerId(kNetNoPlayer);
    Staging_CreatePlayer();
    fakedp::RunPending();
    ASSERT_EQ(fakedp::Made().namesAsked.size(), 2u);
    EXPECT_EQ(fakedp::Made().namesAsked[1], "Gravenk (2)");
    EXPECT_EQ(Net_GetLocalPlayerId(), 44);

    // Back in the lobby (its screen begins it again with the client's name), into a room again.
    Net_SetLocalPlayerId(kNetNoPlayer);
    Lobby_Begin(nullptr, 5, Lobby_Client().playerName.c_str());
    Lobby_Rooms().roomState = 0;
    Poll(5);
    roomPlayerMade();
    ASSERT_EQ(fakedp::Made().namesAsked.size(), 3u);
    EXPECT_EQ(fakedp::Made().namesAsked[2], "Gravenk (2)");
}

// What the player wrote of himself (e-mail, web page, description) goes out as his player data
// once his player is made in the room, for the others' information box; nothing goes out for a
// player who wrote nothing or whose player was not made.
TEST_P(LobbyClientCycle, TheRoomPlayersInformationIsPublishedWhenHeIsMade) {
    struct Case {
        const char* name;
        PlayerInfo info;
        uint16_t created;
        bool published;
    } cases[] = {
        {"written", {"me@example.org", "", "hello"}, 44, true},
        {"nothing written", {"", "", ""}, 44, false},
        {"player not made", {"me@example.org", "", "hello"}, kDpNoPlayer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramStateForTest();
        fakedp::Install();
        fakedp::Current().deferred = GetParam();
        fakedp::Current().createdPlayer = c.created;
        fakedp::Current().players[0x71] = {fakedp::Player(44, "A")};
        Lobby_Begin(nullptr, 5, "A");
        Lobby_State().playerInfo = PlayerInfo_Encode(c.info);
        for (int i = 0; i < 40 && fakedp::Made().createPlayer == 0; ++i) Poll();
        Poll(2);
        ASSERT_EQ(fakedp::Made().createPlayer, 1);
        const auto sent = fakedp::Made().data.find(kPlayerInfoKey);
        ASSERT_EQ(sent != fakedp::Made().data.end(), c.published);
        if (!c.published) continue;
        PlayerInfo back;
        ASSERT_TRUE(PlayerInfo_Decode(sent->second.data(), sent->second.size(), &back));
        EXPECT_EQ(back.email, "me@example.org");
        EXPECT_EQ(back.description, "hello");
    }
}

TEST_P(LobbyClientCycle, AFailedOpenOrPlayerStartsTheCountdownAgain) {
    fakedp::Current().createdPlayer = kDpNoPlayer;
    Poll(9);
    EXPECT_EQ(fakedp::Made().open, 1);
    EXPECT_EQ(fakedp::Made().createPlayer, 1);
    EXPECT_EQ(Lobby_Rooms().roomState, 0);
    EXPECT_GE(Lobby_Rooms().mergeCountdown, 0);  // reset: another room is tried later

    fakedp::Current().openResult = kDpFailed;
    Poll(20);
    EXPECT_EQ(Lobby_Rooms().roomState, 0);
    EXPECT_EQ(Lobby_Rooms().joinedKey, 0);
    EXPECT_GE(fakedp::Made().open, 2);
}

TEST_P(LobbyClientCycle, TheSelectedGamesPlayersAreListedAndAFailedListingEmptiesThem) {
    fakedp::Current().sessions = {fakedp::Room(5, 1, 8, false), fakedp::Game(9, 2, 8)};
    fakedp::Current().players[5] = {fakedp::Player(40, "R")};
    fakedp::Current().players[9] = {fakedp::Player(48, "G1"), fakedp::Player(52, "G2")};
    Poll(6);
    ASSERT_EQ(Lobby_GamePlayers().entries.size(), 2u);
    EXPECT_EQ(Lobby_GamePlayers().entries[1].name, "G2");
    EXPECT_EQ(RoomPlayers(), std::vector<std::string>{"R"});

    fakedp::Current().players[9] = {fakedp::Player(52, "G2")};
    Poll(4);  // one player leaves: gone after its pass
    ASSERT_EQ(Lobby_GamePlayers().entries.size(), 1u);
    EXPECT_EQ(Lobby_GamePlayers().entries[0].id, 52);

    fakedp::Current().enumPlayersResult = kDpFailed;
    Poll(4);
    EXPECT_TRUE(Lobby_GamePlayers().entries.empty());
    EXPECT_TRUE(Lobby_RoomPlayers().entries.empty());
}

namespace {
// A session handle of the scripted library, made as the connection screen makes one: the game's
// session, which the lobby is attached to and closes when it leaves a room.
void ScriptedSessionHandle() {
    fakedp::InstallTransports();
    DpHandle* handle = nullptr;
    ASSERT_EQ(NetLib().create(&handle, "dll\\wlan.dll", nullptr, nullptr), kDpOk);
    Net_SetSessionHandle(handle);
    Lobby_Begin(handle, 5, "A");
}

// The library's receive, losing the session once when asked.
int (*g_receive)(DpHandle*, uint16_t*, uint16_t*, int, void*, uint32_t*) = nullptr;
bool g_loseSession = false;
int LosingReceive(DpHandle* handle, uint16_t* from, uint16_t* to, int flags, void* data, uint32_t* size) {
    if (g_loseSession) {
        g_loseSession = false;
        return kDpSessionLost;
    }
    return g_receive(handle, from, to, flags, data, size);
}
}  // namespace

TEST(LobbyClientRoomLost, ARoomLostWhileComingIntoItIsSoughtAgainButOnceInItTheLinkIsReportedLost) {
    // Many players arriving at once make and merge rooms: the room one has opened may go before
    // its player is made there. That is no lost link: the lobby searches again and gets in.
    ResetProgramStateForTest();
    fakedp::Install();
    fakedp::Current().deferred = true;
    // The game's session handle, which the lobby reads and closes: a scripted one.
    ASSERT_NO_FATAL_FAILURE(ScriptedSessionHandle());
    g_receive = NetLib().receive;
    NetLib().receive = LosingReceive;
    auto poll = [] {
        Lobby_Poll(1000);
        fakedp::RunPending();
    };
    for (int i = 0; i < 40 && Lobby_Rooms().roomState != 6; ++i) poll();
    ASSERT_EQ(Lobby_Rooms().roomState, 6) << "the room made is opened, its player not yet made";
    const int closed = fakedp::Made().close;
    g_loseSession = true;
    poll();
    EXPECT_FALSE(Lobby_Client().modemSilent);
    EXPECT_GT(fakedp::Made().close, closed) << "the lost room is closed";
    EXPECT_EQ(Lobby_Rooms().joinedKey, 0);
    for (int i = 0; i < 40 && Net_GetLocalPlayerId() != 44; ++i) poll();
    EXPECT_EQ(fakedp::Made().open, 2) << "a room is made again";
    EXPECT_EQ(Net_GetLocalPlayerId(), 44) << "and this player is in it";
    EXPECT_FALSE(Lobby_Client().modemSilent);

    poll();
    g_loseSession = true;
    poll();
    EXPECT_TRUE(Lobby_Client().modemSilent) << "a player in its room lost the link";
    ResetProgramStateForTest();
}

namespace {
// The library's receive once a room can no longer be kept: its notice "d9", then the lost
// session on every read until the session is closed (as the library does).
int g_closesAtLoss = -1;
int RoomGoneReceive(DpHandle* handle, uint16_t* from, uint16_t* to, int flags, void* data, uint32_t* size) {
    if (g_closesAtLoss < 0) return g_receive(handle, from, to, flags, data, size);
    if (fakedp::Made().close > g_closesAtLoss) {
        g_closesAtLoss = -1;
        return g_receive(handle, from, to, flags, data, size);
    }
    static bool noticed = false;
    if (!noticed && *size >= 2) {
        noticed = true;
        std::memcpy(data, "d9", 2);
        *size = 2;
        *from = 0;
        return kDpOk;
    }
    noticed = false;
    return kDpSessionLost;
}
}  // namespace

TEST(LobbyClientRoomLost, ARoomTheLibraryCouldNotKeepIsLeftAndSoughtAgainNotALostLink) {
    // Players go off to a game one after another: the room's maker leaves, then the one chosen
    // to keep it, and the library tells the few left that the room is gone ("d9"). That is the
    // room's end, not the link's: the lobby says so and finds or makes a room again.
    ResetProgramStateForTest();
    fakedp::Install();
    ASSERT_NO_FATAL_FAILURE(ScriptedSessionHandle());
    g_receive = NetLib().receive;
    NetLib().receive = RoomGoneReceive;
    fakedp::Current().deferred = true;
    int roomsLost = 0;
    auto poll = [&roomsLost] {  // the lobby screen's timer
        Lobby_Poll(1000);
        fakedp::RunPending();
        if (Lobby_Client().roomLost) ++roomsLost;
        Lobby_Client().roomLost = false;
    };
    for (int i = 0; i < 40 && Net_GetLocalPlayerId() != 44; ++i) poll();
    ASSERT_EQ(Net_GetLocalPlayerId(), 44) << "in its room";
    poll();
    const int opened = fakedp::Made().open;

    g_closesAtLoss = fakedp::Made().close;
    for (int i = 0; i < 40 && fakedp::Made().open == opened; ++i) poll();
    EXPECT_FALSE(Lobby_Client().modemSilent) << "the lost session after the notice is the room's";
    EXPECT_EQ(roomsLost, 1) << "\"Lost connection to current room.\" once";
    EXPECT_LT(g_closesAtLoss, 0) << "the gone room is closed";
    EXPECT_EQ(fakedp::Made().open, opened + 1) << "a room is made again";
    for (int i = 0; i < 40 && Lobby_Rooms().roomState != 0; ++i) poll();
    EXPECT_EQ(Lobby_Rooms().roomState, 0);
    EXPECT_NE(Lobby_Rooms().joinedKey, 0) << "and this player is in it";
    EXPECT_FALSE(Lobby_Client().modemSilent);
    ResetProgramStateForTest();
}

namespace {
// The lobby on a real library handle beside another handle that makes the room, on loopback and
// the virtual clock.
class LobbyClientOnTheLibrary : public nettest::NetFixture {
protected:
    void SetUp() override {
        ResetProgramStateForTest();
        NetFixture::SetUp();
        Net_Globals().gameType = nettest::ProcessClass();  // only this process's rooms are seen
    }
    void TearDown() override {
        ResetProgramStateForTest();
        NetFixture::TearDown();
    }
};
}  // namespace

TEST_F(LobbyClientOnTheLibrary, ARoomWhoseMakerLeavesWhileThisPlayerIsBeingMadeThereIsSoughtAgainNotALostLink) {
    // The room's maker: an automatic LAN room as the lobby makes one, with its player.
    nettest::Node& maker = Add();
    uint8_t room[kDpDescSize] = {};
    room[0] = '_';
    room[13] = static_cast<uint8_t>(nettest::ProcessClass() & 0xFF);
    room[14] = static_cast<uint8_t>(nettest::ProcessClass() >> 8);
    room[kDpDescLimit] = 30;
    room[kDpDescFlags] = 0x51;
    std::strncpy(reinterpret_cast<char*>(room + 23), "Gravenholt", 31);
    room[79] = 2;
    ASSERT_EQ(NetLib().open(maker.handle, room, nettest::OnOpen, &maker), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return maker.Heard("open ok"); }));
    ASSERT_EQ(NetLib().createPlayer(maker.handle, nettest::OnPlayer, &maker, "p0"), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return maker.id == 40; }));

    // This player's lobby finds the room and joins it (the fixture leaves its handle to the lobby).
    nettest::Node& own = Add();
    own.silent = true;
    Net_SetSessionHandle(own.handle);  // as the connection screen leaves it
    Lobby_Begin(own.handle, 5, "p1");
    // The lobby screen's timer: a poll, and a lost room's line printed and done with.
    int roomsLost = 0;
    auto poll = [&roomsLost] {
        Lobby_Poll(Plat_Milliseconds());
        if (Lobby_Client().roomLost) ++roomsLost;
        Lobby_Client().roomLost = false;
    };
    auto joined = [&] {
        uint8_t desc[kDpDescSize];
        uint32_t size = sizeof desc;
        return NetLib().getSessionDesc(own.handle, desc, &size) == kDpOk;
    };
    ASSERT_TRUE(RunUntil([&] {
        if (Lobby_Rooms().roomState == 5 && joined()) return true;
        poll();
        return false;
    }, 20000, 50)) << "the library is in the room the lobby is coming into";
    const uint16_t firstRoom = Lobby_Rooms().joinedKey;

    // Its request for a player does not reach the maker, which leaves the room (for the game it
    // creates) while the request is on its way: the library answers "no player", then "d9", then
    // the lost session.
    DpFaults cut;
    cut.loss = 100;
    NetLib().setFaults(own.handle, cut);
    poll();
    ASSERT_EQ(Lobby_Rooms().roomState, 7) << "its player asked for";
    ASSERT_EQ(NetLib().close(maker.handle), kDpOk);

    // No lost link: the lobby looks again, finds no room and makes its own, with its player.
    ASSERT_TRUE(RunUntil([&] {
        poll();
        return Lobby_Client().modemSilent || (Net_GetLocalPlayerId() != kNetNoPlayer && Lobby_Rooms().roomState == 0);
    }, 30000, 50));
    EXPECT_FALSE(Lobby_Client().modemSilent);
    EXPECT_EQ(Net_GetLocalPlayerId(), 40) << "the maker of a room of its own";
    EXPECT_NE(Lobby_Rooms().joinedKey, 0);
    EXPECT_NE(Lobby_Rooms().joinedKey, firstRoom);
    EXPECT_EQ(roomsLost, 1) << "the room is gone all the same";
}

INSTANTIATE_TEST_SUITE_P(Callbacks, LobbyClientCycle, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Held") : std::string("AtOnce"); });

// A search still running as the player leaves the lobby for a game is run out by the staging
// room's reads of the handle. It must not act on the lobby's lists there: the room left for the
// game, reported once more, would be joined as the room to go back to, which closes the game just
// created or joined (its host then never made a player and no one saw its game; a joiner's own
// row left its staging room). Back in the lobby, its own next search goes back to that room.
TEST(LobbyClientSearch, ASearchLeftRunningWhenThePlayerGoesToAGameDoesNotActOnTheLobby) {
    ResetProgramStateForTest();
    fakedp::Install();
    fakedp::Current().deferred = true;
    fakedp::Current().sessions = {fakedp::Room(0x71, 2, 30, false, "server"), fakedp::Game(0x90, 1, 4)};
    Lobby_Begin(nullptr, 3, "A");
    Lobby_Rooms().returnKey = 0x71;

    Lobby_Poll(1000);  // the search starts; its answers are held
    ASSERT_EQ(fakedp::Made().enumSessions, 1);
    ASSERT_GT(fakedp::PendingCount(), 0);
    // The player goes to a game: the screen starts the lobby's steps and lists over.
    Lobby_Client().sessionStep = kLobbySessionsDone;
    Lobby_Rooms().Clear();
    Lobby_Games().Clear();
    fakedp::RunPending();  // the staging room's reads run the old search out
    EXPECT_EQ(fakedp::Made().open, 0) << "no room is opened over the game";
    EXPECT_EQ(fakedp::Made().close, 0) << "and the game's session is not closed";
    EXPECT_TRUE(Lobby_Rooms().entries.empty());
    EXPECT_TRUE(Lobby_Games().entries.empty());

    // Back in the lobby: its own search lists the room and goes back to it.
    Lobby_Poll(1000);
    fakedp::RunPending();
    EXPECT_EQ(fakedp::Made().enumSessions, 2);
    ASSERT_EQ(fakedp::Made().open, 1);
    EXPECT_EQ(fakedp::Made().opened[0][15] | fakedp::Made().opened[0][16] << 8, 0x71);
    EXPECT_EQ(Lobby_Games().entries.size(), 1u);
    ResetProgramStateForTest();
}
