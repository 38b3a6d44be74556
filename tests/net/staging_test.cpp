// The staging room's timer pass without its screen, over the scripted library (what the room asks
// of the session is logged at the library's door) on the virtual clock: readiness and launching on
// the host, a joiner's start and its mission check, the kick and lost-connection ends, the game
// clock line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/checksum.h"
#include "core/game.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbysettings.h"
#include "core/bytes.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netwire.h"
#include "lobby/netinstall.h"
#include "net/sessiondesc.h"
#include "lobby/staging.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "platform/paths.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "net/error_popup.h"
#include "support/data_root_fixture.h"
#include "support/fake_lobby_dp.h"
#include "support/net_fixture.h"

namespace {

// The rows a player list draws, as text.
class RecordingRows : public LobbyListBox {
public:
    void Clear() override { rows.clear(); }
    void Add(const std::string& text, uint32_t) override { rows.push_back(text); }
    void Select(int) override {}
    std::vector<std::string> rows;
};

class StagingModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Net_Reset();
        Lobby_Reset();
        Shell_State().Reset();
        fakedp::Install();
        fakedp::Current().haveSession = true;
        fakedp::Current().session = fakedp::Game(0x51, 1, 8);
        maps_.Add("multDM01", 2, 8, "Crossing", 'D');
        maps_.Add("multST01", 2, 4, "Outpost", 'S');
        maps_.selected = 0;
        // The room's clock: 100 ms a pass from 1000 on.
        Plat_UseVirtualClock(1000);
        Net_SetSessionHandle(fakedp::Handle());
        model_.maps = &maps_;
        model_.error = [this](const std::string& text) { errors_.push_back(text); };
        Game_SetState(kStateShell);
    }
    void TearDown() override {
        Net_Reset();
        Plat_UseRealClock();
    }

    // One timer pass of the room, 100 ms after the last.
    StagingEnd Pass() {
        Plat_AdvanceVirtualClock(100);
        return model_.Pass();
    }
    // What the room asked of the library, the ready flag's repeats ("NL", "nn") left out.
    static std::vector<std::string> Log() {
        std::vector<std::string> out;
        for (const std::string& line : fakedp::Made().log)
            if (line != "send NL" && line != "send nn") out.push_back(line);
        return out;
    }
    static void ClearLog() { fakedp::Made().log.clear(); }
    // A player's blob as last written: "vehicle/team", "" when not written.
    static std::string Blob(uint16_t id) {
        const auto& blobs = fakedp::Made().blobs;
        const auto found = blobs.find(id);
        if (found == blobs.end()) return "";
        const std::vector<uint8_t>& b = found->second;
        const char* vehicle = reinterpret_cast<const char*>(b.data() + kBlobVehicleAt);
        return std::string(vehicle, strnlen(vehicle, kBlobVehicleSize)) + "/" + std::to_string(int8_t(b[kBlobTeamAt]));
    }

    // The room opened with the local player 40 (and others) listed, one pass run so the blob is
    // written.
    void Room(bool host, std::vector<uint16_t> others = {}) {
        Net_SetLocalPlayerId(40);
        model_.Open(host, false);
        Lobby_StagingPlayers().Add(40, "A");
        for (uint16_t id : others) Lobby_StagingPlayers().Add(id, "peer");
        Staging_Flags().joining = false;
        ASSERT_EQ(Pass(), StagingEnd::None);
        ClearLog();
    }
    bool Ready(uint16_t id) { return Lobby_StagingPlayers().Find(id)->ready; }

    MapList maps_;
    StagingModel model_;
    std::vector<std::string> errors_;
    // This machine's checksum of the mission (no data root: the program and no mission files).
    const uint32_t ownChecksum_ = CRC32_GameContent("multDM01");
};

TEST_F(StagingModelTest, EveryoneReadyButAloneNeedsTwoPlayersAndClearsTheFlags) {
    model_.settings.syncStart = 1;
    Room(true);
    model_.PressLaunch();
    EXPECT_TRUE(model_.readyShown);
    EXPECT_TRUE(Ready(40));
    EXPECT_EQ(Pass(), StagingEnd::None);
    EXPECT_EQ(errors_, std::vector<std::string>{"You need at least 2 players."});
    EXPECT_FALSE(Ready(40));
    EXPECT_FALSE(model_.readyShown);
    EXPECT_EQ(Game_GetState(), kStateShell);
    EXPECT_TRUE(Log().empty());
}

TEST_F(StagingModelTest, LaunchGoesInOrderAndOpensTheGameUnlessSynchronous) {
    struct Case {
        const char* what;
        int sync;
        std::vector<uint16_t> others;
        const char* enable;
    } cases[] = {{"a lone host without synchronous start", 0, {}, "enable 1"},
                 {"two ready under synchronous start", 1, {44}, "enable 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        model_ = StagingModel{};
        model_.maps = &maps_;
        model_.error = [this](const std::string& text) { errors_.push_back(text); };
        model_.settings.syncStart = c.sync;
        Room(true, c.others);
        model_.PressLaunch();
        for (uint16_t id : c.others) Lobby_StagingPlayers().Find(id)->ready = true;
        if (c.sync) {
            EXPECT_FALSE(model_.launchRequested);
            EXPECT_TRUE(model_.readyShown);
        }
        EXPECT_EQ(Pass(), StagingEnd::Started);
        // The mission and its checksum written, then the launched flag; the game runs as it
        // waits for what it sent.
        EXPECT_EQ(Log(), (std::vector<std::string>{"loading 1", "desc", "desc", "send SL", c.enable, "freeze"}));
        EXPECT_EQ(fakedp::Made().stateAtFreeze, kStateRun);
        EXPECT_TRUE(errors_.empty());
        EXPECT_EQ(Game_GetState(), kStateRun);
        EXPECT_TRUE(Net_IsNetworkGame());
        EXPECT_TRUE(Net_IsHost());
        EXPECT_STREQ(Net_GetMissionFile(), "multDM01.qmn");
        // The game plays on the room's session: it starts ready, not opening one of its own.
        EXPECT_TRUE(Net_Globals().lobbyLaunched);
        const uint8_t* desc = fakedp::Current().session.data();
        EXPECT_EQ(Desc_GetMissionName(desc), "multDM01");
        EXPECT_TRUE(Desc_GetFlag(desc, kDescGameLaunchedAt));
        // "SL" carries the checksum the description holds.
        const std::vector<uint8_t>* sl = nullptr;
        for (const auto& sent : fakedp::Made().sent)
            if (sent.size() >= 2 && sent[0] == 'S' && sent[1] == 'L') sl = &sent;
        ASSERT_NE(sl, nullptr);
        ASSERT_EQ(sl->size(), size_t(kMsgSLSize));
        EXPECT_EQ(Bytes_U32(sl->data() + 2), ownChecksum_);
        EXPECT_EQ(Desc_GetChecksum(desc), ownChecksum_);
        // A finished pass stays finished.
        ClearLog();
        EXPECT_EQ(Pass(), StagingEnd::Started);
        EXPECT_TRUE(Log().empty());
    }
}

TEST_F(StagingModelTest, TooManyPlayersClearsTheReadyFlagsWithoutLaunching) {
    model_.settings.playerLimit = 2;
    model_.settings.syncStart = 1;
    Room(true, {44, 48});
    for (PlayerEntry& e : Lobby_StagingPlayers().entries) e.ready = true;
    EXPECT_EQ(Pass(), StagingEnd::None);
    EXPECT_EQ(errors_, std::vector<std::string>{"Too many players for map."});
    for (uint16_t id : {40, 44, 48}) EXPECT_FALSE(Ready(id)) << id;
    EXPECT_TRUE(Log().empty());
}

// The time and kill limits are offered, and published, only on a map whose script ends the game on
// them: the deathmatch's; the respawn maps, the flag game and the strategy maps play without.
TEST_F(StagingModelTest, LimitsAreOfferedAndPublishedOnlyWhereTheScriptEndsTheGameOnThem) {
    maps_.Add("mult01", 2, 8, "Thirty Caches", 'D');
    maps_.Add("mult03", 2, 8, "Sixteen Caches", 'D');
    maps_.Add("multG01", 2, 8, "Flags: Two Teams", 'D');
    struct Case {
        const char* map;
        bool offered;
    };
    Room(true);
    model_.settings.timeLimit = 10;
    model_.settings.killLimit = 5;
    for (const Case& c : {Case{"multDM01", true}, Case{"mult01", false}, Case{"mult03", false}, Case{"multG01", false},
                          Case{"multST01", false}, Case{"multDM01", true}}) {
        SCOPED_TRACE(c.map);
        maps_.selected = maps_.IndexOf(c.map);
        ASSERT_GE(maps_.selected, 0);
        EXPECT_EQ(model_.OffersLimits(), c.offered);
        ASSERT_EQ(Pass(), StagingEnd::None);
        ASSERT_TRUE(Net_Globals().gameSettingsKnown);
        EXPECT_EQ(Bytes_U32(Net_Globals().gameSettings + 0), c.offered ? 10u : 0u);
        EXPECT_EQ(Bytes_U32(Net_Globals().gameSettings + 4), c.offered ? 5u : 0u);
    }
    // The host's choice stands for the next map that offers the limits.
    EXPECT_EQ(model_.settings.timeLimit, 10);
}

class StagingJoinerTest : public StagingModelTest {
protected:
    // The host's description: the mission with its checksum, launched.
    void HostLaunched(uint32_t checksum) {
        uint8_t* desc = fakedp::Current().session.data();
        Desc_SetMissionName(desc, "multDM01");
        Desc_SetChecksum(desc, checksum);
        Desc_SetFlag(desc, kDescGameLaunchedAt, true);
    }
};

TEST_F(StagingJoinerTest, ReadyJoinerStartsTheHostsMissionWhenTheChecksumsAgree) {
    // The game's own name, not the one this player last created a game under (which a session it
    // came to host after its host left was then listed under).
    std::snprintf(NetDef_Globals().gameName, sizeof NetDef_Globals().gameName, "%s", "my old game");
    uint8_t* desc = fakedp::Current().session.data();
    std::memset(desc + kDescGameNameAt, 0, kDescGameNameSize);
    std::memcpy(desc + kDescGameNameAt, "Friday Fight", 12);
    Room(false, {20});
    model_.PressLaunch();
    EXPECT_TRUE(model_.readyShown);
    EXPECT_FALSE(model_.launchRequested);
    EXPECT_EQ(Pass(), StagingEnd::None);  // nothing launched yet
    HostLaunched(ownChecksum_);
    EXPECT_EQ(Pass(), StagingEnd::Started);
    EXPECT_EQ(Log(), (std::vector<std::string>{"loading 1"}));
    EXPECT_EQ(Game_GetState(), kStateRun);
    EXPECT_TRUE(Net_IsNetworkGame());
    EXPECT_FALSE(Net_IsHost());
    EXPECT_STREQ(Net_GetMissionFile(), "multDM01.qmn");
    EXPECT_STREQ(Net_GetGameName(), "Friday Fight");
    EXPECT_TRUE(Net_Globals().lobbyLaunched);
    EXPECT_TRUE(errors_.empty());
}

// A player coming back to a running game presses LAUNCH before the room's listing has its new
// id: the press is kept and its entry is ready once listed, so the game starts (it used to wait
// on READY TO LAUNCH for good). Cancel before the listing keeps it from starting.
TEST_F(StagingJoinerTest, LaunchPressedBeforeTheOwnPlayerIsListedStillStarts) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "pressed");
        SetUp();
        model_ = StagingModel{};
        model_.maps = &maps_;
        HostLaunched(ownChecksum_);
        Net_SetLocalPlayerId(48);
        model_.Open(false, false);
        Lobby_StagingPlayers().Add(20, "host");
        Staging_Flags().joining = false;
        ASSERT_EQ(Pass(), StagingEnd::None);
        model_.PressLaunch();
        EXPECT_TRUE(model_.readyShown);
        if (cancelled) model_.CancelReady();
        EXPECT_EQ(Pass(), StagingEnd::None);  // not listed yet
        Lobby_StagingPlayers().Add(48, "B");
        EXPECT_EQ(Pass(), cancelled ? StagingEnd::None : StagingEnd::Started);
        EXPECT_EQ(Ready(48), !cancelled);
    }
}

// A player who left a game comes back to it through a new room: the host's limits, the same as
// in his first game, are his again. Kept from the game before, they made the record no news and
// left his lives unset: in play his game took the host for out of lives and ended with him as the
// last player standing.
TEST_F(StagingJoinerTest, APlayerBackFromTheGameHeLeftTakesTheHostsLimitsAgain) {
    const auto record = [](int32_t lives) {
        std::vector<uint8_t> r(kSettingsSize, 0);
        Bytes_SetU32(r.data() + kSettingsLivesAt, static_cast<uint32_t>(lives));
        return r;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> before;  // the record of the game before, empty for none
        int32_t livesAtLeaving;
    } cases[] = {{"first game", {}, 0},
                 {"back in the game he left", record(3), 3},
                 {"back after losing lives there", record(3), 1},
                 {"in a game of other limits", record(5), 5}};
    const NetLibCalls library = NetLib();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        model_ = StagingModel{};
        model_.maps = &maps_;
        // No lives of anyone published (a deathmatch loses none).
        NetLib().getPlayerData = [](DpHandle*, uint16_t, uint16_t, void*, uint32_t*, int) -> int { return kDpFailed; };
        if (!c.before.empty()) {
            Net_ApplyGameSettings(c.before.data(), kSettingsSize);
            Net_Globals().livesLeft = c.livesAtLeaving;
        }
        HostLaunched(ownChecksum_);
        Net_SetLocalPlayerId(48);
        model_.Open(false, false);
        Lobby_StagingPlayers().Add(20, "host");
        Lobby_StagingPlayers().Add(48, "B");
        // The host's record, as its notice reaches the room.
        std::vector<uint8_t> notice(kDpDataNoticeHeader, 0);
        notice[0] = 'd';
        notice[1] = '8';
        Bytes_SetU32(notice.data() + 2, kSettingsSize);
        notice[6] = 20;  // from the host
        notice[8] = static_cast<uint8_t>(kKeyGameSettings & 0xFF);
        notice[9] = static_cast<uint8_t>(kKeyGameSettings >> 8);
        const std::vector<uint8_t> hosts = record(3);
        notice.insert(notice.end(), hosts.begin(), hosts.end());
        Lobby_StagingMessage(0, notice.data(), static_cast<int>(notice.size()));
        Staging_Flags().joining = false;
        ASSERT_EQ(Pass(), StagingEnd::None);  // the room's first pass: its team taken
        model_.PressLaunch();
        ASSERT_EQ(Pass(), StagingEnd::Started);
        EXPECT_EQ(Net_Globals().livesLeft, 3);
        // In play: both players' records (the room's stand-in handle has no library behind it).
        Net_SetSessionHandle(nullptr);
        Net_AddPlayer(20, "host");
        Net_AddPlayer(48, "B");
        EXPECT_FALSE(Net_IsLastPlayerStanding());
        Net_ResetPlayers();
        NetLib() = library;
    }
}

TEST_F(StagingJoinerTest, ChecksumMismatchReturnsToTheGamesScreenAndNeverStarts) {
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "file differs" : "file missing");
        SetUp();
        model_ = StagingModel{};
        model_.maps = &maps_;
        model_.error = [this](const std::string& text) { errors_.push_back(text); };
        ScratchDataRoot data;  // the mission's file here, or none
        data.Open();
        if (exists) data.Install({{"multDM01.qmn", "mission"}});
        Room(false, {20});
        model_.PressLaunch();
        HostLaunched(CRC32_GameContent("multDM01") + 1);
        EXPECT_EQ(Pass(), StagingEnd::Closed);
        EXPECT_EQ(errors_, std::vector<std::string>{exists ? "Network error; Mission Version Mismatch"
                                                           : "Mission multDM01 not found"});
        EXPECT_EQ(Shell_State().nextScreen, kScreenLobby);
        EXPECT_EQ(Log(), (std::vector<std::string>{"loading 1", "close"}));
        EXPECT_EQ(Game_GetState(), kStateShell);
        EXPECT_FALSE(Net_IsNetworkGame());
        EXPECT_FALSE(Net_Globals().lobbyLaunched);
        errors_.clear();
        data.Close();
    }
}

TEST_F(StagingJoinerTest, TakesTheHostsMapAndSettings) {
    int changes = 0;
    model_.mapChanged = [&] { ++changes; };
    model_.settings.playerLimit = 22;
    Desc_SetMissionName(fakedp::Current().session.data(), "multST01");
    Desc_SetFlag(fakedp::Current().session.data(), kDescSyncStartAt, true);
    Room(false, {20});
    EXPECT_EQ(maps_.selected, 1);
    EXPECT_EQ(model_.MapType(), 'S');
    EXPECT_EQ(model_.settings.playerLimit, 4);
    EXPECT_EQ(model_.settings.syncStart, 1);
    EXPECT_EQ(Pass(), StagingEnd::None);
    EXPECT_EQ(changes, 1);  // shown once, not at every pass
}

TEST_F(StagingModelTest, KickAndLostConnectionCloseTheRoom) {
    struct Case {
        const char* what;
        const char* message;
        const char* text;
        bool kicked;
        int32_t state;  // the game state after (a kick in the room leaves it)
    } cases[] = {{"kicked", "KK", "You have been kicked out", true, kStateRun},
                 {"auto-kicked", "AK", "You have been auto-kicked due to lag", true, kStateRun},
                 {"lost", "d7", "You have lost connection to game.", false, kStateShell}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        model_ = StagingModel{};
        model_.maps = &maps_;
        model_.error = [this](const std::string& text) { errors_.push_back(text); };
        Room(false, {20});
        Game_SetState(kStateRun);
        const uint8_t message[2] = {uint8_t(c.message[0]), uint8_t(c.message[1])};
        Lobby_StagingMessage(c.message[0] == 'd' ? 0 : 20, message, 2);
        EXPECT_EQ(Pass(), StagingEnd::Closed);
        EXPECT_EQ(errors_, std::vector<std::string>{c.text});
        EXPECT_EQ(Shell_State().kickedOrEnded, c.kicked);
        EXPECT_EQ(Game_GetState(), c.state);
        errors_.clear();
    }
}

// A player goes from one room to the next in one run of the game: what ended the last room, or
// what its game left behind, is not taken for the new room's.
TEST_F(StagingModelTest, ARoomOpensWithNothingOfTheRoomBefore) {
    const auto message = [](uint16_t from, std::vector<uint8_t> bytes) {
        Lobby_StagingMessage(from, bytes.data(), int(bytes.size()));
    };
    struct Case {
        const char* what;
        std::function<void()> before;  // how the last room ended
    } cases[] = {
        {"its game launched with this player ready",
         [&] {
             Lobby_StagingPlayers().Find(44)->ready = true;
             message(40, {'S', 'L', 1, 2, 3, 4});  // the host launched
             message(40, {'P', 'O', 0, 0, 0x80, 0x3F});  // its game ran a second
         }},
        {"kicked", [&] { message(40, {'K', 'K'}); }},
        {"its connection lost", [&] { message(0, {'d', '7'}); }},
        {"its player not made", [] { Staging_Flags().creationFailed = true; }},
        {"its game not joined", [] { Net_OnGameJoined(nullptr, nullptr); }},
    };
    const WindowHandle main = nettest::OpenPopupWindow();  // the failed join's popup shows over it
    ASSERT_NE(main, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ClearLog();
        // The last room: this machine 44 joined the host 40.
        Net_SetLocalPlayerId(44);
        Lobby_StagingPlayers().Add(40, "host");
        Lobby_StagingPlayers().Add(44, "A");
        c.before();
        Lobby_Staging().kept.push_back({40, 44, {'P', 'S'}});  // kept for the game that did not come
        // The next game's room, its host 40 again, its map not chosen yet.
        Desc_SetMissionName(fakedp::Current().session.data(), "multST01");
        Desc_SetChecksum(fakedp::Current().session.data(), ownChecksum_);
        model_ = StagingModel{};
        model_.maps = &maps_;
        model_.error = [this](const std::string& text) { errors_.push_back(text); };
        model_.Open(false, false);
        EXPECT_TRUE(Lobby_StagingPlayers().entries.empty()) << "the players come from this room's listing";
        EXPECT_TRUE(Lobby_Staging().kept.empty());
        EXPECT_FALSE(Lobby_Staging().gameBegun);
        Lobby_StagingPlayers().Add(40, "host");
        Lobby_StagingPlayers().Add(44, "A");
        for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(Pass(), StagingEnd::None);
        EXPECT_TRUE(errors_.empty());
        EXPECT_TRUE(Log().empty());
        EXPECT_FALSE(Shell_State().kickedOrEnded);
        // Ready, it starts only once this room's host launches, on the map the host chose.
        model_.PressLaunch();
        EXPECT_EQ(Pass(), StagingEnd::None);
        Desc_SetMissionName(fakedp::Current().session.data(), "multDM01");
        Desc_SetFlag(fakedp::Current().session.data(), kDescGameLaunchedAt, true);
        EXPECT_EQ(Pass(), StagingEnd::Started);
        EXPECT_STREQ(Net_GetMissionFile(), "multDM01.qmn");
        errors_.clear();
    }
    EXPECT_EQ(nettest::PopupsShown(), std::vector<std::string>{"Could not join game"});
    nettest::ClosePopupWindow(main);
}

TEST_F(StagingModelTest, AGameTheLibraryCouldNotCreateOrJoinClosesTheRoomAfterItsPopup) {
    struct Case {
        const char* what;
        bool host;
        void (*answer)(void*, const uint8_t*);
        const char* popup;
    } cases[] = {{"created", true, Net_OnGameCreated, "Could not create game"},
                 {"joined", false, Net_OnGameJoined, "Could not join game"}};
    const WindowHandle main = nettest::OpenPopupWindow();
    ASSERT_NE(main, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ClearLog();
        nettest::PopupsShown().clear();
        model_ = StagingModel{};
        model_.error = [this](const std::string& text) { errors_.push_back(text); };
        model_.Open(c.host, false);
        EXPECT_EQ(Pass(), StagingEnd::None) << "the library's answer is still to come";
        Lobby_Staging().kept.push_back({40, 44, {'P', 'S'}});
        c.answer(nullptr, nullptr);
        EXPECT_EQ(Pass(), StagingEnd::Closed);
        EXPECT_TRUE(Lobby_Staging().kept.empty()) << "no game reads what was kept for one";
        EXPECT_EQ(nettest::PopupsShown(), std::vector<std::string>{c.popup});
        EXPECT_TRUE(errors_.empty()) << "said once";
        EXPECT_TRUE(Log().empty());
    }
    nettest::ClosePopupWindow(main);
}

TEST_F(StagingModelTest, ARefusedPlayerCreationLeavesTheGameWithItsText) {
    fakedp::Current().createPlayerResult = kDpFailed;
    model_.Open(true, false);
    Staging_CreatePlayer();
    EXPECT_EQ(fakedp::Made().createPlayer, 1);
    EXPECT_EQ(Pass(), StagingEnd::Closed);
    EXPECT_EQ(errors_, std::vector<std::string>{"Failed creating player"});
    EXPECT_EQ(Log(), std::vector<std::string>{"close"});
}

TEST_F(StagingModelTest, JoiningDotsRunOnlyUntilThisMachinesPlayerExists) {
    std::string chat;
    model_.chat = [&](const std::string& text) { chat += text; };
    model_.Open(false, false);
    EXPECT_TRUE(Staging_Flags().joining);
    Pass();
    Pass();
    EXPECT_EQ(chat, ". . ");
    Net_SetLocalPlayerId(40);
    Pass();
    Pass();
    EXPECT_EQ(chat, ". . ");
    EXPECT_FALSE(Staging_Flags().joining);
}

// The join's answer stops the dots, whatever it was: after a refusal the room closes with the
// failure as the chat's last word.
TEST_F(StagingModelTest, JoiningDotsStopWithTheJoinsAnswer) {
    ChatBox box;
    Lobby_ChatBox() = &box;  // the lines the game's answers print, as the staging room shows them
    model_.chat = [&](const std::string& text) { box.Append(text.c_str()); };
    const WindowHandle main = nettest::OpenPopupWindow();
    ASSERT_NE(main, 0u);
    model_.Open(false, false);
    EXPECT_EQ(Pass(), StagingEnd::None);
    Net_OnGameJoined(nullptr, nullptr);
    EXPECT_FALSE(Staging_Flags().joining);
    EXPECT_EQ(Pass(), StagingEnd::Closed);
    EXPECT_EQ(box.Text(), ".  Failed\r\n") << "no dot after the answer";
    EXPECT_EQ(nettest::PopupsShown(), std::vector<std::string>{"Could not join game"});
    Lobby_ChatBox() = nullptr;
    nettest::ClosePopupWindow(main);
}

TEST_F(StagingModelTest, TakesTheLowestFreeTeamAndWritesTheBlobWhenItChanges) {
    Room(false, {20});
    EXPECT_EQ(Blob(40), "avtank/1");
    Lobby_StagingPlayers().Find(20)->blob[0] = 1;  // the lower id holds team 1
    fakedp::Made().blobs.clear();
    Pass();
    EXPECT_EQ(model_.teamShown, 2);
    EXPECT_EQ(Blob(40), "avtank/2");
    fakedp::Made().blobs.clear();
    Pass();
    EXPECT_EQ(Blob(40), "");  // unchanged: not written again
    model_.vehicle = "avscout";
    Pass();
    EXPECT_EQ(Blob(40), "avscout/2");
}

// The room pings its players one a pass, the one pinged longest ago first, each again once its
// last ping is 10 s old; every other player's row shows what its answer says, the own row none.
TEST_F(StagingModelTest, OtherPlayersRowsShowThePingAndLossTheirAnswersGive) {
    fakedp::Script& script = fakedp::Current();
    script.players[0x51] = {fakedp::Player(40, "A"), fakedp::Player(44, "B"), fakedp::Player(48, "C")};
    script.pingAnswers = {{40, {0, 0}}, {44, {120, 0}}, {48, {730, 40}}};
    Plat_UseVirtualClock(100000);
    Room(true, {44, 48});
    Pass();
    Pass();
    std::vector<uint16_t> pinged;
    for (const auto& [id, sequence] : fakedp::Made().pings) pinged.push_back(id);
    EXPECT_EQ(pinged, (std::vector<uint16_t>{40, 44, 48})) << "one a pass, oldest first";
    EXPECT_EQ(Lobby_StagingPlayers().Find(44)->ping, 0) << "nothing shown before the answers come";

    RecordingRows rows;
    Lobby_StagingPlayers().box = &rows;
    fakedp::RunPending();  // the library answers from a later call
    const PlayerEntry* b = Lobby_StagingPlayers().Find(44);
    const PlayerEntry* c = Lobby_StagingPlayers().Find(48);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->ping, 120);
    EXPECT_EQ(b->loss, 0);
    EXPECT_EQ(c->ping, 730);
    EXPECT_EQ(c->loss, 40);
    EXPECT_EQ(rows.rows, (std::vector<std::string>{"A 0 ", "B 0  120 0", "C 0  730 40"}));

    // Nobody is pinged again within 10 s of its last ping; then the oldest is.
    script.pingAnswers[44] = {480, 10};
    for (int i = 0; i < 40; ++i) Pass();  // 100 ms a pass: 4 s
    EXPECT_EQ(fakedp::Made().pings.size(), 3u);
    for (int i = 0; i < 200 && fakedp::Made().pings.size() < 5; ++i) Pass();
    ASSERT_EQ(fakedp::Made().pings.size(), 5u);
    EXPECT_EQ(fakedp::Made().pings[3].first, 40);
    EXPECT_EQ(fakedp::Made().pings[4].first, 44);
    EXPECT_GT(Plat_Milliseconds(), 110100u) << "10 s after the first round";
    fakedp::RunPending();
    EXPECT_EQ(b->ping, 480);
    EXPECT_EQ(b->loss, 10);
    EXPECT_EQ(rows.rows[1], "B 0  480 10");
    Lobby_StagingPlayers().box = nullptr;
}

// Each of the lobby's lists hears the answers to its own pings: one to the room left for a game
// that comes once the staging room has pinged stays the room's, under the same sequence number.
TEST_F(StagingModelTest, ARoomsPingAnsweredAfterTheStagingRoomPingedStaysWithTheRoom) {
    fakedp::Script& script = fakedp::Current();
    Lobby_Begin(Net_GetSessionHandle(), 5, "A");
    Lobby_RoomPlayers().Add(44, "B");
    script.pingAnswers = {{44, {300, 10}}};
    ASSERT_TRUE(Lobby_RoomPlayers().PingOldest(Net_GetSessionHandle(), 100000));

    script.players[0x51] = {fakedp::Player(44, "B"), fakedp::Player(40, "A")};
    script.pingAnswers = {{40, {0, 0}}, {44, {120, 0}}};
    Plat_UseVirtualClock(100000);
    Net_SetLocalPlayerId(40);
    model_.Open(false, false);
    Lobby_StagingPlayers().Add(44, "B");
    Lobby_StagingPlayers().Add(40, "A");
    Pass();
    ASSERT_EQ(fakedp::Made().pings.size(), 2u);
    EXPECT_EQ(fakedp::Made().pings[0], fakedp::Made().pings[1]) << "player 44 under one number in both lists";

    fakedp::RunPending();  // the room's answer first, then the staging room's
    EXPECT_EQ(Lobby_RoomPlayers().Find(44)->ping, 300);
    EXPECT_EQ(Lobby_RoomPlayers().Find(44)->loss, 10);
    EXPECT_EQ(Lobby_StagingPlayers().Find(44)->ping, 120);
    EXPECT_EQ(Lobby_StagingPlayers().Find(44)->loss, 0);
}

TEST(StagingGameTime, ShowsHoursMinutesSecondsWithinItsRange) {
    EXPECT_EQ(Staging_GameTimeText("Player Status", "Game Time", 3725.0f), "Player Status      Game Time 01:02:05");
    EXPECT_EQ(Staging_GameTimeText("S", "T", 0.0f), "S      T 00:00:00");
    EXPECT_EQ(Staging_GameTimeText("S", "T", 216000.0f), "S      T 60:00:00");
    EXPECT_EQ(Staging_GameTimeText("S", "T", 216001.0f), "");
    EXPECT_EQ(Staging_GameTimeText("S", "T", -1.0f), "");
}

TEST_F(StagingModelTest, TheHostsClockShowsInTheStatusLine) {
    Room(false, {20});
    Lobby_Staging().lastPacketValue = 3725.0f;
    Lobby_StagingPlayers().Find(40)->ready = false;  // not started: only the clock
    EXPECT_EQ(Pass(), StagingEnd::None);
    EXPECT_EQ(model_.statusText, "Player Status      Game Time 01:02:05");
}

// The status line says "Waiting" as soon as the listing brings another player's new name, team
// or vehicle, and keeps saying it until the clock's line changes; a player coming in, a listing
// with nothing new and the local player's own record leave the clock's line.
TEST_F(StagingModelTest, AnotherPlayersNewNameTeamOrVehicleSaysWaitingUntilTheClockMoves) {
    fakedp::Script& script = fakedp::Current();
    const auto record = [](uint16_t id, const char* name, const char* vehicle, int team) {
        DpPlayerRecord r = fakedp::Player(id, name);
        Net_MakePlayerBlob(r.blob, vehicle, team);
        return r;
    };
    script.players[0x51] = {record(40, "A", "avtank", 1)};
    // The listing's answers come in the room's pump, as the library runs its callbacks from the
    // room's reading of the session.
    Lobby_Staging().active = true;
    fakedp::Current().receiveRunsPending = true;
    Room(true);
    float clock = 0.0f;
    const auto clockLine = [&] { return Staging_GameTimeText("Player Status", "Game Time", clock); };
    const auto tick = [&] {  // the host's clock moves on a second
        clock += 1.0f;
        Lobby_Staging().lastPacketValue = clock;
        Pass();
        return model_.statusText;
    };
    ASSERT_EQ(model_.statusText, clockLine());

    script.players[0x51].push_back(record(44, "B", "avtank", 2));
    Pass();
    ASSERT_NE(Lobby_StagingPlayers().Find(44), nullptr);
    EXPECT_EQ(model_.statusText, clockLine()) << "a player coming in is no change";

    const struct {
        const char* what;
        DpPlayerRecord b;
    } changes[] = {
        {"a new vehicle", record(44, "B", "avscout", 2)},
        {"a new team", record(44, "B", "avscout", 3)},
        {"a new name", record(44, "Bea", "avscout", 3)},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        script.players[0x51][1] = c.b;
        Pass();
        EXPECT_EQ(model_.statusText, "Waiting");
        Pass();
        Pass();
        EXPECT_EQ(model_.statusText, "Waiting") << "kept while the clock's line stays";
        // The clock moves first: the line to expect is read after it (an argument list's order
        // of evaluation is the compiler's choice).
        const std::string afterTick = tick();
        EXPECT_EQ(afterTick, clockLine());
    }

    // The local player's own record coming back with another vehicle is his own choice.
    Net_MakePlayerBlob(script.players[0x51][0].blob, "avscout", 1);
    Pass();
    Pass();
    EXPECT_EQ(model_.statusText, clockLine());
}

}  // namespace

namespace {

TEST(StagingRows, PingAndLossTakeYellowThenRedAboveTheirLimits) {
    const struct {
        int32_t value;
        uint32_t ping, loss;
    } cases[] = {{0, kRowGreen, kRowGreen},     {25, kRowGreen, kRowGreen},  {26, kRowGreen, kRowYellow},
                 {50, kRowGreen, kRowYellow},   {51, kRowGreen, kRowRed},    {500, kRowGreen, kRowRed},
                 {501, kRowYellow, kRowRed},    {1000, kRowYellow, kRowRed}, {1001, kRowRed, kRowRed}};
    for (const auto& c : cases) {
        EXPECT_EQ(Staging_PingColour(c.value), c.ping) << c.value;
        EXPECT_EQ(Staging_LossColour(c.value), c.loss) << c.value;
    }
}

// Rows drawn from what the library reported: a name and a vehicle name that fill their fields
// without a terminator are cut at the fields' ends.
TEST(StagingRows, ReceivedNamesAndVehiclesAreBoundedBeforeTheyAreDrawn) {
    Net_Reset();
    LobbyPlayerList& list = Lobby_StagingPlayers();
    RecordingRows rows;
    list.box = &rows;
    list.kind = LobbyPlayerList::Kind::Staging;
    DpPlayerRecord record{};
    record.id = 44;
    std::memset(record.name, 'N', sizeof record.name);
    record.blob[0] = 3;
    std::memset(record.blob + 1, 'V', sizeof record.blob - 1);
    list.Report(record);
    ASSERT_EQ(rows.rows.size(), 1u);
    std::string expected(kDpMaxName, 'N');
    expected += " 3 ";
    expected.append(kDpBlobSize - 1, 'V');
    expected += " 0 0";
    EXPECT_EQ(rows.rows[0], expected);
    list.box = nullptr;
    Net_Reset();
}

}  // namespace

namespace {

// The host's staging room on the library's own session, on loopback and the virtual clock, with
// the room's own pump reading this machine's handle; the other players are handles beside it.
class StagingOnTheLibrary : public nettest::NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        Net_Reset();
        Lobby_Reset();
        Net_Globals().gameType = nettest::ProcessClass();
    }
    void TearDown() override {
        Lobby_Staging().active = false;
        Net_SetSessionHandle(nullptr);  // the fixture destroys the handles
        Net_Reset();
        NetFixture::TearDown();
    }
};

}  // namespace

// One player answers its ping: its row shows the round trip and no loss. Another's machine has
// stopped: its ping is lost, which its row shows as the library's lost round trip and all lost.
TEST_F(StagingOnTheLibrary, AnAnsweringPlayersRowShowsItsRoundTripAndAStoppedOnesItsPingLost) {
    nettest::Node& self = Add();
    Host(self, "g", "A");
    nettest::Node& b = Add();
    ASSERT_EQ(Join(b, "g", "B"), "open ok");
    nettest::Node& c = Add();
    ASSERT_EQ(Join(c, "g", "C"), "open ok");
    c.silent = true;  // C's machine stops: nothing of it answers any more
    Net_SetPlayerBlob(b.handle, b.id, "avscout", 2);
    Net_SetSessionHandle(self.handle);
    Net_SetLocalPlayerId(self.id);
    self.silent = true;  // the room's pump reads this machine's handle
    StagingModel room;
    room.Open(true, false);
    LobbyPlayerList& list = Lobby_StagingPlayers();
    const auto row = [&](uint16_t id) {
        const PlayerEntry* e = list.Find(id);
        return e ? list.RowText(*e, self.id) : std::string("(not listed)");
    };
    const auto answered = [&](uint16_t id) {
        const PlayerEntry* e = list.Find(id);
        return e && (e->ping != 0 || e->loss != 0);
    };

    // The room's timer, until both answers are in and B's blob has come.
    ASSERT_TRUE(RunUntil([&] {
        room.Pass();
        return answered(b.id) && answered(c.id) && row(b.id).rfind("B 2 avscout ", 0) == 0;
    }, 5000, 20)) << row(b.id) << " / " << row(c.id);
    const PlayerEntry& bEntry = *list.Find(b.id);
    EXPECT_GT(bEntry.ping, 0);
    EXPECT_LT(bEntry.ping, static_cast<int32_t>(kDpPingLostMs));
    EXPECT_EQ(bEntry.loss, 0);
    EXPECT_EQ(row(b.id), "B 2 avscout " + std::to_string(bEntry.ping) + " 0");
    EXPECT_EQ(row(c.id), "C 0  " + std::to_string(kDpPingLostMs) + " 100");
    EXPECT_EQ(row(self.id), "A 1 avtank") << "the own row shows no ping";
}
