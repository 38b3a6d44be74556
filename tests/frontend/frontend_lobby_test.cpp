// The way into the rooms and games lobby, headless, on a fresh profile: MULTI PLAYER, the
// connection set-up screen's NEXT on TCP/IP LAN with the first character, the lobby screen, which
// opens the automatic room "Gravenholt" on this machine's library;
// BACK returns to the connection screen and BACK again to the main menu. A scripted peer on the
// same library joins that room: each is listed in the other's room and their chat lines cross; a
// second peer's game shows open with its type, and JOIN GAME opens the staging room as joiner,
// whose BACK leads to the lobby again. A new player makes a character of a typed name on the way
// in and creates a game of its own: the staging room opens as host, on a network mission.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/checksum.h"
#include "frontend_tour.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbyscreen.h"
#include "lobby/lobbysettings.h"
#include "lobby/netdialogs.h"
#include "net/netglobals.h"
#include "net/sessiondesc.h"
#include "platform/dialog.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "support/dialog_input.h"
#include "support/app_fixture.h"
#include "support/net_fixture.h"

namespace {

using namespace dialogtest;

// The library on loopback only, in a port range of this test process's own.
class FrontEndLobbyPeerTest : public nettest::HostedGameFixture {
protected:
    FrontEndLobbyPeerTest() : HostedGameFixture(12) {}
};

// A tour into the lobby and out again: the main menu's MULTI PLAYER, the steps between, then from
// the lobby BACK to the connection screen, BACK to the main menu and EXIT GAME.
TourResult PlayLobbyTour(const std::vector<TourStep>& between, std::function<void(const GameRunFrame&)> everyFrame) {
    std::vector<TourStep> steps = {{"main menu", OnScreen(kScreenMain, 5), ClickOn("MULTI PLAYER")}};
    steps.insert(steps.end(), between.begin(), between.end());
    steps.push_back({"lobby again", OnTemplate(kTemplateLobby, 4), ClickOn("BACK")});
    steps.push_back({"connection again", OnScreen(kScreenConnection, 4), ClickOn("BACK")});
    steps.push_back({"main menu again", OnScreen(kScreenMain, 3), ClickOn("EXIT GAME")});
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.frames = 900;
    options.keepLastFrame = false;
    options.everyFrame = std::move(everyFrame);
    return Tour_Play(options, steps);
}

TEST_F(FrontEndLobbyPeerTest, APeerInTheRoomIsListedChatCrossesAndItsGameIsJoined) {
    std::vector<std::string> rooms, players;
    std::string chat;
    nettest::PeerJoin join{"Gravenholt"};
    nettest::Node game;  // the second peer, hosting a game of the sample world's deathmatch map
    bool said = false, typed = false, hosting = false;
    LobbyGameRow gameRow;
    bool gameListed = false;
    size_t playersTogether = 0;
    std::vector<std::string> roomsTogether;
    const auto together = [&](const GameRunFrame& f, int) {
        if (!(f.shell && f.shellTemplate == kTemplateLobby && players.size() == 2 && typed &&
              chat.find("<B> hello") != std::string::npos && !peer.Received("PC").empty() && gameListed))
            return false;
        playersTogether = players.size();
        roomsTogether = rooms;
        return true;
    };
    const std::vector<TourStep> steps = {
        {"connection", OnScreen(kScreenConnection, 4), ClickOn("NEXT")},
        {"together in the room", together, ClickOn("JOIN GAME")},
        {"staging room as joiner", OnTemplate(kTemplateStaging, 4), ClickOn("BACK")},
    };
    const auto everyFrame = [&](const GameRunFrame& f) {
        if (game.handle) nettest::Drain(game);
        if (!f.shell || f.shellTemplate != kTemplateLobby || Shell_RunningCount() == 0) {
            if (peer.handle) nettest::Drain(peer);
            return;
        }
        const WindowHandle dialog = Shell_Running(Shell_RunningCount() - 1).dialog;
        rooms = Rows(dialog, kControlLobbyRooms);
        players = Rows(dialog, kControlLobbyRoomPlayers);
        chat = Plat_GetDlgItemText(dialog, kControlLobbyChat);
        for (const auto& entry : Lobby_Games().entries)
            if (entry->Name() == "pg") {
                MissionList missions;
                missions.Load("netmis.txt");
                gameRow = LobbyScreen_GameRow(*entry, missions, true);
                gameListed = true;
            }
        if (players.empty()) return;  // the game's room is not open yet
        join.Step(peer, 0);
        if (join.stage < nettest::PeerJoin::kWaitingForSpawn) return;
        if (!said) said = peer.Send(0, {'P', 'C', 'h', 'e', 'l', 'l', 'o', 0}) == kDpOk;
        if (!typed && players.size() == 2) {
            Plat_SetDlgItemText(dialog, kControlLobbyEntry, "hi");
            Plat_SendMessage(dialog, WM_COMMAND, IDOK, 0);
            typed = true;
        }
        if (!hosting) {
            hosting = true;  // one try: its answer comes in the peer's log
            ASSERT_EQ(NetLib().create(&game.handle, "dll\\wlan.dll", nullptr, nullptr), kDpOk);
            uint8_t desc[kDpDescSize] = {};
            NetGame_MakeDescription(desc, "pg", "");
            desc[kDpDescFlags] |= kDpJoinable;
            Desc_SetMissionName(desc, "multDM01");
            Desc_SetChecksum(desc, CRC32_GameContent("multDM01"));
            ASSERT_EQ(NetLib().open(game.handle, desc, nettest::OnOpen, &game), kDpOk);
        }
        if (hosting && game.Heard("open ok") && game.id == kDpNoPlayer && !game.Heard("creating"))
            if (NetLib().createPlayer(game.handle, nettest::OnPlayer, &game, "P") == kDpOk) game.log.push_back("creating");
    };
    const TourResult tour = PlayLobbyTour(steps, everyFrame);
    ASSERT_EQ(tour.missed, "") << join.failure;
    EXPECT_EQ(tour.run.exitCode, 0);
    EXPECT_EQ(playersTogether, 2u);
    ASSERT_EQ(roomsTogether.size(), 1u);
    EXPECT_NE(roomsTogether[0].find("Gravenholt"), std::string::npos) << roomsTogether[0];
    EXPECT_EQ(Net_GetSessionHandle(), nullptr) << "BACK destroyed the lobby's transport";
    const auto got = peer.Received("PC");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::string(got[0].begin() + 2, got[0].begin() + 4), "hi");
    EXPECT_EQ(gameRow.state, LobbyGameState::Open);
    EXPECT_EQ(gameRow.text, 0x00FF00u);
    EXPECT_EQ(gameRow.type, 'K');  // multDM01's line in the mission list: king of the hill
    // The joiner's player came into the peer's game while the staging room was open.
    EXPECT_FALSE(game.Lines("d1").empty()) << game.Transcript();
    if (game.handle) NetLib().destroy(game.handle, 0);
}

TEST_F(FrontEndLobbyPeerTest, ANewCharacterCreatesAGameAndHostsItsStagingRoom) {
    const int namePopup = LobbyPopup_Template(LobbyPopupKind::PlayerName);
    const int gamePopup = LobbyPopup_Template(LobbyPopupKind::CreateGame);
    std::vector<std::string> characters, players, inTheRoom;
    std::string typedName, typedGame, mission, chosen, selected, vehicleLabel;
    std::map<int, std::string> named;  // what a headless run ending there names, by template
    bool hosting = false;
    const auto onConnection = [&](const GameRunFrame& f, int waited) {
        return f.shell && f.shellScreen == kScreenConnection && f.shellTemplate != namePopup && waited >= 3;
    };
    const auto inRoom = [&](const GameRunFrame& f, int) {
        if (!(f.shell && f.shellTemplate == kTemplateLobby && players.size() == 1)) return false;
        inTheRoom = players;
        return true;
    };
    const auto hostOnMission = [&](const GameRunFrame& f, int) {
        return f.shell && f.shellTemplate == kTemplateStaging && !mission.empty() && mission == chosen;
    };
    const std::vector<TourStep> steps = {
        {"connection", OnScreen(kScreenConnection, 4), ClickOn("New")},
        {"player name", OnTemplate(namePopup, 3), Send(Type("ZED").Then(Press("Enter")))},
        {"connection with the new character", onConnection, ClickOn("NEXT")},
        {"in the room", inRoom, ClickOn("CREATE GAME")},
        {"game name", OnTemplate(gamePopup, 3), Send(Type("MINE").Then(Press("Enter")))},
        {"staging room as host", hostOnMission, ClickOn("BACK")},
    };
    const auto everyFrame = [&](const GameRunFrame& f) {
        if (!f.shell || Shell_RunningCount() == 0) return;
        const WindowHandle dialog = Shell_Running(Shell_RunningCount() - 1).dialog;
        named[f.shellTemplate] = App_Globals().showing;
        if (f.shellTemplate == namePopup) typedName = Plat_GetDlgItemText(dialog, kControlPopupEdit1);
        if (f.shellTemplate == gamePopup) typedGame = Plat_GetDlgItemText(dialog, kControlPopupEdit1);
        if (f.shellScreen == kScreenConnection && f.shellTemplate != namePopup && inTheRoom.empty()) {
            characters = Rows(dialog, kControlConnectCharacters);
            const LResult at = Plat_SendDlgItemMessage(dialog, kControlConnectCharacters, LB_GETCURSEL, 0, 0);
            selected = at >= 0 && size_t(at) < characters.size() ? characters[size_t(at)] : "";
        }
        if (f.shellTemplate == kTemplateLobby) players = Rows(dialog, kControlLobbyRoomPlayers);
        if (f.shellTemplate != kTemplateStaging) return;
        hosting = Net_IsHost();
        // The label under the vehicle's preview.
        if (const ShellScreen* screen = Shell_ScreenOf(dialog))
            for (const auto& label : screen->labels)
                if (label->rect.top == 186) vehicleLabel = label->text;
        // The host picks the last mission of the list; the session publishes it.
        const WindowHandle maps = Plat_GetDlgItem(dialog, kStagingMapList);
        const LResult count = Plat_SendMessage(maps, LB_GETCOUNT, 0, 0);
        if (chosen.empty() && count > 1) {
            Plat_SendMessage(maps, LB_SETCURSEL, WParam(count - 1), 0);
            Plat_SendMessage(dialog, WM_COMMAND, WParam(kStagingMapList) | (WParam(LBN_SELCHANGE) << 16), 0);
            const LResult entry = Plat_SendMessage(maps, LB_GETITEMDATA, WParam(count - 1), 0);
            MissionList missions;
            missions.Load("netmis.txt");
            if (entry >= 0 && size_t(entry) < missions.entries.size()) {
                const std::string& file = missions.entries[size_t(entry)].file;
                chosen = file.substr(0, file.find('.'));
            }
        }
        if (const char* name = Net_GetMissionName(Net_GetSessionHandle())) mission = name;
    };
    const TourResult tour = PlayLobbyTour(steps, everyFrame);
    ASSERT_EQ(tour.missed, "");
    EXPECT_EQ(tour.run.exitCode, 0);
    EXPECT_EQ(typedName, "zed");
    EXPECT_NE(selected.find(typedName), std::string::npos) << selected;  // the new character goes in
    ASSERT_EQ(inTheRoom.size(), 1u);
    EXPECT_NE(inTheRoom[0].find(typedName), std::string::npos) << inTheRoom[0];
    EXPECT_NE(typedGame.find("mine"), std::string::npos) << typedGame;
    EXPECT_EQ(std::string(NetDef_Globals().gameName), typedGame);
    EXPECT_TRUE(hosting);
    EXPECT_EQ(mission, chosen);
    EXPECT_EQ(vehicleLabel, "Tank") << "the chosen vehicle's name, the only one the map allows";
    EXPECT_EQ(named[kTemplateConnection], "the multiplayer connection screen");
    EXPECT_EQ(named[namePopup], "a multiplayer popup");
    EXPECT_EQ(named[kTemplateLobby], "the rooms and games lobby");
    EXPECT_EQ(named[kTemplateStaging], "the staging room");
    EXPECT_EQ(Net_GetSessionHandle(), nullptr) << "BACK destroyed the lobby's transport";
}

}  // namespace
