// The way into the rooms and games lobby, headless, on a fresh profile: MULTI PLAYER, the
// connection set-up screen's NEXT on TCP/IP LAN with the first character, the lobby screen, which
// opens the automatic room "Gravenholt" on this machine's library;
// BACK returns to the connection screen and BACK again to the main menu. A scripted peer on the
// same library joins that room: each is listed in the other's room and their chat lines cross; a
// second peer's game shows open with its type, and JOIN GAME opens the staging room as joiner,
// whose BACK leads to the lobby again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checksum.h"
#include "frontend_tour.h"
#include "net/lobbyclient.h"
#include "net/lobbycontrols.h"
#include "net/lobbyscreen.h"
#include "net/lobbysettings.h"
#include "net/netdialogs.h"
#include "net/netglobals.h"
#include "net/sessiondesc.h"
#include "platform/dialog.h"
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
        {"main menu", OnScreen(kScreenMain, 5), ClickOn("MULTI PLAYER")},
        {"connection", OnScreen(kScreenConnection, 4), ClickOn("NEXT")},
        {"together in the room", together, ClickOn("JOIN GAME")},
        {"staging room as joiner", OnTemplate(kTemplateStaging, 4), ClickOn("BACK")},
        {"lobby again", OnTemplate(kTemplateLobby, 4), ClickOn("BACK")},
        {"connection again", OnScreen(kScreenConnection, 4), ClickOn("BACK")},
        {"main menu again", OnScreen(kScreenMain, 3), ClickOn("EXIT GAME")},
    };
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.frames = 900;
    options.keepLastFrame = false;
    options.everyFrame = [&](const GameRunFrame& f) {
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
            ASSERT_EQ(dpCreate(&game.handle, "dll\\wlan.dll", nullptr, nullptr), kDpOk);
            uint8_t desc[kDpDescSize] = {};
            NetGame_MakeDescription(desc, "pg", "");
            desc[kDpDescFlags] |= kDpJoinable;
            Desc_SetMissionName(desc, "multDM01");
            Desc_SetChecksum(desc, CRC32_GameContent("multDM01"));
            ASSERT_EQ(dpOpen(game.handle, desc, nettest::OnOpen, &game), kDpOk);
        }
        if (hosting && game.Heard("open ok") && game.id == kDpNoPlayer && !game.Heard("creating"))
            if (dpCreatePlayer(game.handle, nettest::OnPlayer, &game, "P") == kDpOk) game.log.push_back("creating");
    };
    const TourResult tour = Tour_Play(options, steps);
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
    if (game.handle) dpDestroy(game.handle, 0);
}

}  // namespace
