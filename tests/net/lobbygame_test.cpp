// The lobby's settings file, the transport worker, the "Pending" line, and creating and joining
// games against a scripted peer: a second handle of the session library in this process, on the
// virtual clock. What the player is told comes in the lobby's real error popup, which the test
// reads and clicks away; the missions a join looks for are files of a scratch data root.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "core/checksum.h"
#include "core/cmdline.h"
#include "core/game.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbysettings.h"
#include "net/netglobals.h"
#include "lobby/lobbycommands.h"
#include "net/netwire.h"
#include "net/sessiondesc.h"
#include "lobby/staging.h"
#include "net/error_popup.h"
#include "platform/paths.h"
#include "support/net_fixture.h"
#include "support/data_root_fixture.h"

namespace {

using nettest::Node;

// The popups the player has been shown.
const std::vector<std::string>& Popups() { return nettest::PopupsShown(); }

// Mission files in the data root's index, as a machine that has them: each holds its own name,
// so each mission has a checksum of its own.
void HaveMissions(ScratchDataRoot& data, std::initializer_list<const char*> files) {
    std::vector<content::ArchiveRecord> records;
    for (const char* file : files) records.push_back({file, file});
    data.Install(records);
}

// ---- "network.def" ------------------------------------------------------------------------------

class LobbySettingsTest : public DataRootTest {
protected:
    void WriteDef(const std::vector<uint8_t>& bytes) {
        Plat_PrepareProfileDir(nullptr);
        std::ofstream(Plat_ProfilePath(kNetDefFile), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> ReadDef() {
        std::ifstream in(Plat_ProfilePath(kNetDefFile), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(LobbySettingsTest, MissingOrWrongSizedFilesLeaveTheDefaults) {
    EXPECT_FALSE(NetDef_Load());
    EXPECT_STREQ(NetDef_Globals().playerName, "playername");
    for (size_t size : {size_t(100), size_t(631), size_t(633)}) {
        WriteDef(std::vector<uint8_t>(size, 'x'));
        EXPECT_FALSE(NetDef_Load()) << size << " bytes";
        const NetDef& d = NetDef_Globals();
        EXPECT_STREQ(d.playerName, "playername");
        EXPECT_STREQ(d.vehicle, "avtank");
        EXPECT_STREQ(d.gameName, "gamename");
        EXPECT_STREQ(d.password, "");
        EXPECT_EQ(d.connectionFlag, 1);
        EXPECT_EQ(d.connection512, 1u);
        EXPECT_EQ(d.modemSpeed, 57600u);
    }
}

TEST_F(LobbySettingsTest, TextFieldsWithoutTerminatorsAreCutAndASaveRoundTripsWithTheServerName) {
    std::vector<uint8_t> bytes(632, 'x');  // no terminator anywhere
    bytes[520] = 0x00, bytes[521] = 0x4B, bytes[522] = 0, bytes[523] = 0;  // 19200
    WriteDef(bytes);
    ASSERT_TRUE(NetDef_Load());
    const NetDef& d = NetDef_Globals();
    EXPECT_EQ(std::strlen(d.playerName), 99u);
    EXPECT_EQ(std::strlen(d.vehicle), 9u);
    EXPECT_EQ(std::strlen(d.connectionText), 99u);
    EXPECT_EQ(d.modemSpeed, 19200u);
    Net_Globals().gameServer = "lobby.example:7777";
    std::snprintf(NetDef_Globals().playerName, 100, "%s", "Ashwin");
    ASSERT_TRUE(NetDef_Save());
    const std::vector<uint8_t> saved = ReadDef();
    ASSERT_EQ(saved.size(), 632u);
    EXPECT_STREQ(reinterpret_cast<const char*>(saved.data() + 410), "lobby.example:7777");
    EXPECT_STREQ(reinterpret_cast<const char*>(saved.data()), "Ashwin");
    NetDef_Globals() = NetDef_Defaults();
    ASSERT_TRUE(NetDef_Load());
    EXPECT_STREQ(NetDef_Globals().playerName, "Ashwin");
    EXPECT_EQ(NetDef_Globals().modemSpeed, 19200u);
}

// A file of the stored layout, made by hand byte by byte: every field is read from its offset
// (numbers little-endian), and a save writes the same 632 bytes back.
TEST_F(LobbySettingsTest, AHandMadeFileReadsEveryFieldFromItsOffsetAndSavesTheSameBytes) {
    std::vector<uint8_t> bytes(632, 0);
    auto text = [&](size_t at, const char* value) { std::memcpy(bytes.data() + at, value, std::strlen(value)); };
    auto word = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    text(0, "Kira");
    text(100, "avfigh");
    text(110, "duel");
    text(210, "pw");
    text(310, "kept");
    text(410, "Alpha");
    bytes[510] = 1;
    bytes[511] = 7;
    word(512, 3);
    word(516, 0xA1B2C3D4u);
    word(520, 19200);
    word(524, 2);
    word(528, 1);
    text(532, "ATZ");
    WriteDef(bytes);
    ASSERT_TRUE(NetDef_Load());
    const NetDef& d = NetDef_Globals();
    EXPECT_STREQ(d.playerName, "Kira");
    EXPECT_STREQ(d.vehicle, "avfigh");
    EXPECT_STREQ(d.gameName, "duel");
    EXPECT_STREQ(d.password, "pw");
    EXPECT_STREQ(d.kept310, "kept");
    EXPECT_STREQ(d.gameServer, "Alpha");
    EXPECT_EQ(d.connectionFlag, 1);
    EXPECT_EQ(d.kept511, 7);
    EXPECT_EQ(d.connection512, 3u);
    EXPECT_EQ(d.kept516, 0xA1B2C3D4u);
    EXPECT_EQ(d.modemSpeed, 19200u);
    EXPECT_EQ(d.connection524, 2u);
    EXPECT_EQ(d.connection528, 1u);
    EXPECT_STREQ(d.connectionText, "ATZ");
    Net_Globals().gameServer = "Alpha";
    ASSERT_TRUE(NetDef_Save());
    EXPECT_EQ(ReadDef(), bytes);
}

TEST(LobbySettingsStockTest, StockMissionsAreTheThreeSixCharacterPrefixesInAnyCase) {
    const struct {
        const char* mission;
        int stock;
    } cases[] = {{"MULTdm7", 1}, {"multdm01", 1}, {"mult01.qmn", 1}, {"Mult03x", 1},
                 {"mult02", 0},  {"mult0", 0},    {"", 0},            {"xmultdm", 0}};
    for (const auto& c : cases) {
        uint8_t desc[kDescSize] = {};
        Desc_SetMissionName(desc, c.mission);
        EXPECT_EQ(Session_HasStockPrefix(desc), c.stock) << c.mission;
        // The flags in bit 7 do not change the name.
        for (int at : {55, 56, 57, 58, 62}) desc[at] |= 0x80;
        EXPECT_EQ(Session_HasStockPrefix(desc), c.stock) << c.mission << " with its flags set";
    }
}

TEST(LobbySettingsPendingTest, ThePendingLineShowsOnARiseAboveTwoOrAFallThatStaysAboveZero) {
    const struct {
        uint32_t before, now;
        bool known;
        const char* shows;  // null: no change
    } cases[] = {
        {0, 2, true, ""},           {0, 3, true, "Pending: 3"}, {5, 3, true, "Pending: 3"},
        {1, 0, true, ""},           {4, 4, true, nullptr},      {0, 0, false, ""},
        {0, 7, false, "Pending: 7"}, {2, 1, true, "Pending: 1"},
    };
    for (const auto& c : cases) {
        char line[64];
        const char* shown = NetStats_Decide(c.before, c.now, c.known, line, sizeof line);
        if (!c.shows) EXPECT_EQ(shown, nullptr) << c.before << " to " << c.now;
        else {
            ASSERT_NE(shown, nullptr) << c.before << " to " << c.now;
            EXPECT_STREQ(shown, c.shows) << c.before << " to " << c.now;
        }
    }
    // No session: the count cannot be read and nothing shows.
    NetStatsState state;
    EXPECT_EQ(NetStats_ShowPending(&state, nullptr), "");
    EXPECT_FALSE(state.known);
}

TEST(LobbySettingsPendingTest, ATranslatedPatternTakesOneValueAndNeverActsAsAFormat) {
    const struct {
        const char* pattern;
        const char* out;
    } cases[] = {
        {"Pending: %d", "Pending: 7"},   {"Mission %s not found", "Mission 7 not found"},
        {"%s %s %n %x", "7 %s %n %x"},   {"100%% %d", "100% 7"},
        {"no value", "no value"},        {"trailing %", "trailing %"},
    };
    for (const auto& c : cases) EXPECT_EQ(Net_FillPattern(c.pattern, "7"), c.out) << c.pattern;
}

TEST(LobbySettingsWaitTest, TheLocalPlayerOfAnEnumerationIsTheOneWithBitZero) {
    Lobby_OnPlayerEnumerated(44, "Other", 0);
    EXPECT_EQ(Lobby_State().localPlayer, kNetNoPlayer);
    Lobby_OnPlayerEnumerated(48, "Me", 1);
    EXPECT_EQ(Lobby_State().localPlayer, 48);
    EXPECT_EQ(Lobby_State().localName, "Me");
}

TEST(LobbySettingsWaitTest, TheWaitClearsItsFlagsAtItsStart) {
    NetWait_Abort();
    NetWait_End();
    NetWait_Begin();
    EXPECT_FALSE(NetWait_IsAborted());
    EXPECT_FALSE(NetWait_IsDone());
    NetWait_Abort();
    EXPECT_TRUE(NetWait_IsAborted());
    NetWait_End();
    EXPECT_TRUE(NetWait_IsDone());
}

TEST(LobbySettingsPortTest, PortEntriesKeepTheirNumberAndAnEmptyOrCutName) {
    DpPort ports[3] = {};
    ports[0].value = 1;
    std::memcpy(ports[0].name, "COM1", 5);
    ports[1].value = 2;  // no name
    ports[2].value = -7;
    std::memset(ports[2].name, 'x', sizeof ports[2].name);  // no terminator
    const std::vector<PortEntry> entries = PortEntries_From(ports, 3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "COM1");
    EXPECT_EQ(entries[1].name, "");
    EXPECT_EQ(entries[2].port, -7);
    EXPECT_EQ(entries[2].name, std::string(sizeof ports[2].name, 'x'));
    EXPECT_TRUE(PortEntries_From(nullptr, 5).empty());
    EXPECT_TRUE(Net_EnumPorts("dll\\wlan.dll").empty()) << "our transports offer no ports";
}

// ---- the transport worker ---------------------------------------------------------------------------

// Polls the worker's status as the modem popup does, for at most 10 s.
int WaitForWorker() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (NetTransport_Status() == kTransportRunning && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return NetTransport_Status();
}

class LobbySettingsTransportTest : public nettest::NetFixture {};

TEST_F(LobbySettingsTransportTest, TheWorkerOpensATransportOrReportsTheLibrarysResult) {
    EXPECT_EQ(NetTransport_Status(), -1) << "no worker yet";
    ASSERT_TRUE(NetTransport_Start("dll\\wlan.dll", nullptr));
    ASSERT_EQ(WaitForWorker(), kTransportOpened);
    DpHandle* handle = NetTransport_Finish();
    ASSERT_NE(handle, nullptr);
    EXPECT_GT(NetLib().localPort(handle), 0);
    NetLib().destroy(handle, 0);
    ASSERT_TRUE(NetTransport_Start("dll\\nothing.dll", nullptr));
    ASSERT_EQ(WaitForWorker(), kTransportFailed);
    EXPECT_EQ(NetTransport_Result(), kDpBadTransport);
    EXPECT_EQ(NetTransport_Finish(), nullptr);
}

// ---- creating and joining --------------------------------------------------------------------------

class LobbyGameTest : public nettest::NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        data_.Open();
        main_ = nettest::OpenPopupWindow();
        ASSERT_NE(main_, 0u);
        Net_Globals().gameType = nettest::ProcessClass();
        Lobby_ChatBox() = &chat;
    }
    void TearDown() override {
        Lobby_ChatBox() = nullptr;
        Net_SetSessionHandle(nullptr);
        NetFixture::TearDown();
        nettest::ClosePopupWindow(main_);
        data_.Close();
    }
    // The game's own handle; the fixture's loop reads it as the lobby's loop would, so the
    // game's callbacks run there.
    DpHandle* Game() {
        self = &Add();
        Net_SetSessionHandle(self->handle);
        return self->handle;
    }
    bool Pump(const std::function<bool()>& done) { return RunUntil(done); }
    // The peer hosts a game of the name on the map, for limit players.
    void PeerHosts(Node& peer, const char* game, const char* map, uint16_t limit) {
        auto d = GameDesc(game, limit);
        Desc_SetMissionName(d.data(), map);
        ASSERT_EQ(NetLib().open(peer.handle, d.data(), nettest::OnOpen, &peer), kDpOk);
        ASSERT_TRUE(RunUntil([&] { return peer.Heard("open ok"); }));
        ASSERT_EQ(NetLib().createPlayer(peer.handle, nettest::OnPlayer, &peer, "Peer"), kDpOk);
        ASSERT_TRUE(RunUntil([&] { return peer.id != kDpNoPlayer; }));
    }
    // The game's enumeration of the peer's game becomes the lobby's selection.
    void SelectGame(const char* game) {
        const auto found = Find(*self, game);
        ASSERT_EQ(found.size(), size_t(kDescSize)) << game;
        std::memcpy(Lobby_State().selectedGame, found.data(), kDescSize);
    }
    ChatBox chat;
    Node* self = nullptr;
    ScratchDataRoot data_;
    WindowHandle main_ = 0;
};
using CreateGamePeerTest = LobbyGameTest;
using JoinGamePeerTest = LobbyGameTest;

TEST_F(CreateGamePeerTest, OpensAGameThePeerFindsAndJoins) {
    Game();
    std::snprintf(NetDef_Globals().gameName, 100, "%s", "g7");
    std::snprintf(NetDef_Globals().playerName, 100, "%s", "Host");
    ASSERT_EQ(Net_CreateGame(0), 1);
    EXPECT_TRUE(Net_IsHost());
    ASSERT_TRUE(Pump([] { return Net_GetLocalPlayerId() != kNetNoPlayer; }));
    EXPECT_EQ(Net_GetLocalPlayerId(), 40);
    EXPECT_EQ(Net_Globals().sessionDesc[21] & 0x41, 0x41);
    EXPECT_EQ(Desc_GetPlayerLimit(Net_Globals().sessionDesc), 2);
    EXPECT_NE(chat.Text().find(" Success"), std::string::npos);
    Node& peer = Add();
    EXPECT_EQ(Join(peer, "g7", "B"), "open ok");
    EXPECT_TRUE(Pump([&] { return peer.Heard("d1 40 Host"); }));
    EXPECT_EQ(peer.id, 44);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(CreateGamePeerTest, PublishesThePlayerInformationOfTheCreatedPlayer) {
    Game();
    std::snprintf(NetDef_Globals().gameName, 100, "%s", "g9");
    ASSERT_EQ(Net_CreateGame(0), 1);
    ASSERT_TRUE(Pump([] { return Net_GetLocalPlayerId() != kNetNoPlayer; }));
    Node& peer = Add();
    ASSERT_EQ(Join(peer, "g9", "B"), "open ok");
    Lobby_State().playerInfo = PlayerInfo_Encode({"me@example.org", "", "hello"});
    Lobby_OnPlayerCreated(Net_GetLocalPlayerId());
    EXPECT_EQ(Lobby_State().state, kLobbyPlayerCreated);
    ASSERT_TRUE(Pump([&] { return !peer.notices8.empty(); }));
    EXPECT_EQ(peer.notices8[0].key, kPlayerInfoKey);
    PlayerInfo info;
    ASSERT_TRUE(PlayerInfo_Decode(peer.notices8[0].data.data(), peer.notices8[0].data.size(), &info));
    EXPECT_EQ(info.email, "me@example.org");
    EXPECT_EQ(info.description, "hello");
    // A failed creation resets the lobby's lists.
    static int resets = 0;
    Lobby_State().resetLists = [] { ++resets; };
    Lobby_OnPlayerCreated(kNetNoPlayer);
    EXPECT_EQ(resets, 1);
}

TEST_F(JoinGamePeerTest, JoinsAGameThePeerHostsAndReachesTheStagingStep) {
    Game();
    Node& peer = Add();
    PeerHosts(peer, "g8", "multDM01", 8);
    SelectGame("g8");
    HaveMissions(data_, {"multDM01.qmn"});  // the game's mission, and no other
    std::snprintf(NetDef_Globals().playerName, 100, "%s", "Joiner");
    Staging_Flags().joining = true;  // as the staging room opens for the join
    ASSERT_EQ(Net_JoinGame(0), 1);
    EXPECT_FALSE(Net_IsHost());
    ASSERT_TRUE(Pump([] { return Net_GetLocalPlayerId() != kNetNoPlayer; }));
    EXPECT_EQ(chat.Text(), " Success\r\nCreating Player .\r\n Success\r\n") << "the staging room made the player once";
    EXPECT_FALSE(Staging_Flags().joining) << "the join's answer stopped the joining dots";
    EXPECT_EQ(Net_GetLocalPlayerId(), 44);
    EXPECT_FALSE(Staging_Flags().creatingPlayer);
    EXPECT_TRUE(Staging_Flags().blobDirty);
    EXPECT_EQ(Desc_GetMissionName(Net_Globals().sessionDesc), "multDM01");
    EXPECT_NE(chat.Text().find(" Success"), std::string::npos);
    EXPECT_TRUE(Pump([&] { return peer.Heard("d1 44 Joiner"); }));
    EXPECT_TRUE(Popups().empty());
}

// The listing a player joins from is a moment old: the game filled up or its host closed it
// since. The host's own refusal is what the player is told, not a generic failure.
TEST_F(JoinGamePeerTest, ARefusalByTheHostSaysItsOwnReason) {
    const struct {
        const char* what;
        bool close;      // the host takes no new players
        uint16_t limit;  // 1: only the host fits
        const char* error;
    } cases[] = {{"filled up", false, 1, "Game Full"}, {"closed", true, 8, "Game Locked"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game();
        Node& peer = Add();
        const std::string game = std::string("r") + (c.close ? "c" : "f");
        PeerHosts(peer, game.c_str(), "multDM01", 8);
        SelectGame(game.c_str());
        // Joinable and with room as listed; the host changes its mind before the join arrives.
        if (c.close) ASSERT_EQ(NetLib().enableNewPlayers(peer.handle, 0), kDpOk);
        else ASSERT_NO_FATAL_FAILURE(Net_SetPlayerLimit(peer.handle, c.limit));
        HaveMissions(data_, {"multDM01.qmn"});
        nettest::PopupsShown().clear();
        ASSERT_EQ(Net_JoinGame(0), 1);
        ASSERT_TRUE(Pump([] { return !Popups().empty(); }));
        EXPECT_EQ(Popups(), std::vector<std::string>{c.error});
        EXPECT_EQ(Net_GetLocalPlayerId(), kNetNoPlayer) << "no player is made in a game not joined";
        Net_SetSessionHandle(nullptr);
    }
}

// A private game: its host refuses the joiner whose check text is wrong, and the joiner says
// "Incorrect password"; the right one gets in.
TEST_F(JoinGamePeerTest, APrivateGamesHostRefusesAWrongPasswordAndTheJoinerSaysSo) {
    Game();
    Node& peer = Add();
    auto d = GameDesc("g9", 8);
    Desc_SetMissionName(d.data(), "multDM01");
    char check[11] = {};
    Net_MakePasswordCheck("pw", check, "g9");
    Desc_SetPasswordCheck(d.data(), check);
    ASSERT_EQ(NetLib().open(peer.handle, d.data(), nettest::OnOpen, &peer), kDpOk);
    ASSERT_TRUE(RunUntil([&] { return peer.Heard("open ok"); }));
    HaveMissions(data_, {"multDM01.qmn"});
    SelectGame("g9");
    Desc_SetPasswordCheck(Lobby_State().selectedGame, "0");  // what a wrong typed password gives
    ASSERT_EQ(Net_JoinGame(0), 1);
    ASSERT_TRUE(Pump([] { return !Popups().empty(); }));
    EXPECT_EQ(Popups(), std::vector<std::string>{"Incorrect password"});
    EXPECT_EQ(chat.Text(), " Failed\r\n") << "no player is made";
    Staging_Flags().end = false;  // a new staging room for the next try
    Desc_SetPasswordCheck(Lobby_State().selectedGame, check);
    ASSERT_EQ(Net_JoinGame(0), 1);
    ASSERT_TRUE(Pump([] { return Net_GetLocalPlayerId() != kNetNoPlayer; }));
    EXPECT_EQ(chat.Text(), " Failed\r\n Success\r\nCreating Player .\r\n Success\r\n");
    EXPECT_EQ(Popups().size(), 1u);
}

// The joiner's staging room over the library's own session: the peer hosts on its first map, the
// joiner comes in and is ready, and only then does the host choose the map it launches.
TEST_F(JoinGamePeerTest, AJoinerInBeforeTheHostChoseTheMapStartsOnTheHostsChoice) {
    Game();
    Node& peer = Add();
    PeerHosts(peer, "g8", "mult01", 8);
    SelectGame("g8");
    HaveMissions(data_, {"mult01.qmn", "multDM01.qmn"});
    std::snprintf(NetDef_Globals().playerName, 100, "%s", "Joiner");
    const auto content = [](const char* mission) { return CRC32_GameContent(mission); };
    ASSERT_NE(content("mult01"), content("multDM01"));
    // The host's room publishes a map as its list applies it, and the launch.
    const auto hostSets = [&](const char* mission, bool launched) {
        uint8_t desc[kDescSize];
        uint32_t size = sizeof desc;
        ASSERT_EQ(NetLib().getSessionDesc(peer.handle, desc, &size), kDpOk);
        Desc_SetMissionName(desc, mission);
        Desc_SetChecksum(desc, content(mission));
        Desc_SetFlag(desc, kDescGameLaunchedAt, launched);
        ASSERT_EQ(NetLib().setSessionDesc(peer.handle, desc, 0), kDpOk);
    };
    hostSets("mult01", false);
    ASSERT_EQ(Net_JoinGame(0), 1);

    MapList maps;
    maps.Add("mult01", 2, 8, "Thirty Caches", 'D');
    maps.Add("multDM01", 2, 8, "Open Ground", 'K');
    // The fixture's loop reads the handle, as the room's pump would (the room is not marked active,
    // so its own pump reads nothing).
    Game_SetState(kStateShell);
    StagingModel room;
    room.maps = &maps;
    room.Open(false, false);
    StagingEnd end = StagingEnd::None;
    const auto passUntil = [&](const std::function<bool()>& done) {
        return Pump([&] {
            if (end == StagingEnd::None) end = room.Pass();
            return done() || end != StagingEnd::None;
        });
    };
    ASSERT_TRUE(passUntil([&] {
        const PlayerEntry* own = Lobby_StagingPlayers().Find(Net_GetLocalPlayerId());
        return own && room.blobTeam > 0 && room.Mission() == "mult01";
    })) << "the joiner in the room, shown the host's first map";
    room.PressLaunch();
    ASSERT_TRUE(Lobby_StagingPlayers().Find(Net_GetLocalPlayerId())->ready);

    hostSets("multDM01", false);
    EXPECT_TRUE(passUntil([&] { return room.Mission() == "multDM01"; })) << "the room shows the host's choice";
    EXPECT_EQ(end, StagingEnd::None) << "nothing starts before the host launches";
    EXPECT_EQ(Game_GetState(), kStateShell);
    hostSets("multDM01", true);
    EXPECT_TRUE(passUntil([] { return false; })) << "the launch reached the joiner";
    EXPECT_EQ(end, StagingEnd::Started) << "started, never left";
    EXPECT_EQ(Game_GetState(), kStateRun);
    EXPECT_STREQ(Net_GetMissionFile(), "multDM01.qmn");
    EXPECT_TRUE(Popups().empty());
}

TEST_F(JoinGamePeerTest, RefusesAFullOrLockedGameOfThePeer) {
    Game();
    HaveMissions(data_, {"multDM01.qmn"});
    Node& peer = Add();
    PeerHosts(peer, "full", "multDM01", 1);
    SelectGame("full");
    EXPECT_EQ(Net_JoinGame(0), 0);
    EXPECT_EQ(Popups(), std::vector<std::string>{"Game Full"});
    Node& other = Add();
    PeerHosts(other, "locked", "multDM01", 8);
    ASSERT_EQ(NetLib().enableNewPlayers(other.handle, 0), kDpOk);
    SelectGame("locked");
    EXPECT_EQ(Net_JoinGame(0), 0);
    EXPECT_EQ(Popups().back(), "Game Locked");
    EXPECT_EQ(Net_GetLocalPlayerId(), kNetNoPlayer);
}

TEST_F(CreateGamePeerTest, ARoomOpensWithThirtyPlacesAndItsPasswordCheck) {
    Game();
    ASSERT_TRUE(LobbyPopup_CreateRoomNow("Den", "pw", 0));
    EXPECT_EQ(Lobby_State().state, kLobbyOpeningRoom);
    ASSERT_TRUE(Pump([] { return Lobby_State().state == kLobbyRoomOpened; }));
    Node& peer = Add();
    const auto room = Find(peer, "Den");
    ASSERT_EQ(room.size(), size_t(kDescSize));
    EXPECT_EQ(room[kDescLimitAt], 30);
    EXPECT_EQ(room[kDpDescFlags] & 0x51, 0x51);
    // The room's host keeps the check text to itself: the search shows only that there is one,
    // and a peer gets in by giving the check text of "pw", not without it.
    EXPECT_EQ(Desc_GetPasswordCheck(room.data()), std::string(1, static_cast<char>(kDpHiddenPassword)));
    char check[11] = {};
    Net_MakePasswordCheck("pw", check, "Den");
    auto joining = room;
    for (const char* given : {"", "0", static_cast<const char*>(check)}) {
        SCOPED_TRACE(given);
        Desc_SetPasswordCheck(joining.data(), given);
        const size_t opens = peer.Lines("open").size();
        ASSERT_EQ(NetLib().open(peer.handle, joining.data(), nettest::OnOpen, &peer), kDpOk);
        ASSERT_TRUE(Pump([&] { return peer.Lines("open").size() > opens; }));
        const bool right = std::string(given) == check;
        EXPECT_EQ(peer.Lines("open").back(), right ? "open ok" : "open none");
        EXPECT_EQ(NetLib().openFailure(peer.handle), right ? 0 : kDpBadPassword);
    }
    // Without a session nothing opens and the lobby is not left waiting for a room.
    Net_SetSessionHandle(nullptr);
    Lobby_State().state = 0;
    EXPECT_FALSE(LobbyPopup_CreateRoomNow("Den", "", 0));
    EXPECT_EQ(Lobby_State().state, 0);
}

// Creating and joining with no session: the popups over a main window, the missions of a data root.
class GamePopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_.Open();
        main_ = nettest::OpenPopupWindow();
        ASSERT_NE(main_, 0u);
    }
    void TearDown() override {
        nettest::ClosePopupWindow(main_);
        data_.Close();
    }
    ScratchDataRoot data_;
    WindowHandle main_ = 0;
};
using JoinGameTest = GamePopupTest;
using CreateGameTest = GamePopupTest;

TEST_F(JoinGameTest, RefusalsComeInTheOrderMissingLockedFull) {
    HaveMissions(data_, {"here.qmn"});  // and no "gone.qmn"
    const struct {
        const char* map;
        bool joinable;
        int current, limit;
        const char* error;
    } cases[] = {
        {"gone", false, 8, 8, "Mission gone.qmn not found"},
        {"here", false, 8, 8, "Game Locked"},
        {"here", true, 8, 8, "Game Full"},
        {"here", true, 9, 8, "Game Full"},
    };
    for (const auto& c : cases) {
        uint8_t* game = Lobby_State().selectedGame;
        std::memset(game, 0, kDescSize);
        Desc_SetMissionName(game, c.map);
        game[kDpDescFlags] = c.joinable ? 0x45 : 0x41;
        game[kDpDescCurrent] = uint8_t(c.current);
        game[kDescLimitAt] = uint8_t(c.limit);
        nettest::PopupsShown().clear();
        EXPECT_EQ(Net_JoinGame(0), 0) << c.error;
        EXPECT_EQ(Popups(), std::vector<std::string>{c.error});
    }
    // Set up outside the program: nothing is checked.
    CmdLine_Globals().gameSetup = true;
    EXPECT_EQ(Net_JoinGame(0), 1);
    EXPECT_EQ(Net_CreateGame(0), 1);
    CmdLine_Globals().gameSetup = false;
}

TEST_F(CreateGameTest, TheDescriptionCarriesTheNameTypeLimitFlagsAndPasswordCheck) {
    Net_Globals().gameType = 0x1234;
    uint8_t desc[kDescSize];
    NetGame_MakeDescription(desc, std::string(40, 'n').c_str(), "secret");
    EXPECT_EQ(desc[0], '_');
    EXPECT_EQ(desc[13] | desc[14] << 8, 0x1234);
    EXPECT_EQ(desc[17], 2);
    EXPECT_EQ(desc[21], 0x41);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(desc + 23), 32), std::string(32, 'n'));
    char check[11] = {};
    Net_MakePasswordCheck("secret", check, std::string(40, 'n').c_str());
    EXPECT_EQ(Desc_GetPasswordCheck(desc), check);
    NetGame_MakeDescription(desc, "open", "");
    EXPECT_EQ(Desc_GetPasswordCheck(desc), "") << "no password, no check";
    // Without a session the call fails and says so.
    EXPECT_EQ(Net_CreateGame(0), 0);
    EXPECT_EQ(Popups(), std::vector<std::string>{"Unable to create game"});
    Net_OnGameCreated(nullptr, nullptr);
    EXPECT_EQ(Popups().back(), "Could not create game");
    EXPECT_TRUE(Staging_Flags().end);
}

}  // namespace
