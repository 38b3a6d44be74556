// The way into the rooms and games lobby, headless, on a fresh profile: MULTI PLAYER, the
// connection set-up screen's NEXT on TCP/IP LAN with the first character, the lobby screen, which
// opens the automatic room "Gravenholt" on this machine's library and lists the player in it;
// BACK returns to the connection screen and BACK again to the main menu. A scripted peer on the
// same library joins that room: each is listed in the other's room and their chat lines cross.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend_tour.h"
#include "net/netglobals.h"
#include "platform/dialog.h"
#include "shell/shelldriver.h"
#include "support/app_fixture.h"
#include "support/net_fixture.h"

namespace {

// The library on loopback only, in port ranges of this test process's own.
class FrontEndLobbyTest : public nettest::HostedGameFixture {
protected:
    FrontEndLobbyTest() : HostedGameFixture(4) {}
};

std::vector<std::string> Rows(WindowHandle dialog, int list) {
    std::vector<std::string> rows;
    const LResult count = Plat_SendDlgItemMessage(dialog, list, LB_GETCOUNT, 0, 0);
    for (LResult i = 0; i < count; ++i) {
        char text[256] = {};
        Plat_SendDlgItemMessage(dialog, list, LB_GETTEXT, WParam(i), reinterpret_cast<LParam>(text));
        rows.emplace_back(text);
    }
    return rows;
}

TEST_F(FrontEndLobbyTest, NextLeadsIntoTheLobbysRoomAndBackLeadsOutTwice) {
    std::vector<std::string> rooms, players;
    bool handleInLobby = false;
    const auto inRoom = [&](const GameRunFrame& f, int waited) {
        return f.shell && f.shellScreen == kScreenLobby && waited >= 2 && !players.empty();
    };
    const std::vector<TourStep> steps = {
        {"main menu", OnScreen(kScreenMain, 5), ClickOn("MULTI PLAYER")},
        {"connection", OnScreen(kScreenConnection, 4), ClickOn("NEXT")},
        {"lobby room", inRoom, ClickOn("BACK")},
        {"connection again", OnScreen(kScreenConnection, 4), ClickOn("BACK")},
        {"main menu again", OnScreen(kScreenMain, 3), ClickOn("EXIT GAME")},
    };
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.frames = 600;
    options.keepLastFrame = false;
    options.everyFrame = [&](const GameRunFrame& f) {
        if (!f.shell || f.shellScreen != kScreenLobby || Shell_RunningCount() == 0) return;
        const WindowHandle dialog = Shell_Running(Shell_RunningCount() - 1).dialog;
        rooms = Rows(dialog, kControlLobbyRooms);
        players = Rows(dialog, kControlLobbyRoomPlayers);
        handleInLobby = handleInLobby || Net_GetSessionHandle() != nullptr;
    };
    const TourResult tour = Tour_Play(options, steps);
    ASSERT_EQ(tour.missed, "");
    EXPECT_EQ(tour.run.exitCode, 0);
    EXPECT_TRUE(handleInLobby);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_NE(rooms[0].find("Gravenholt"), std::string::npos) << rooms[0];
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(Net_GetSessionHandle(), nullptr) << "BACK destroyed the lobby's transport";
}

class FrontEndLobbyPeerTest : public nettest::HostedGameFixture {
protected:
    FrontEndLobbyPeerTest() : HostedGameFixture(12) {}
};

TEST_F(FrontEndLobbyPeerTest, APeerInTheRoomIsListedAndChatCrossesBothWays) {
    std::vector<std::string> players;
    std::string chat;
    nettest::PeerJoin join{"Gravenholt"};
    bool said = false, typed = false;
    const auto together = [&](const GameRunFrame& f, int) {
        return f.shell && f.shellScreen == kScreenLobby && players.size() == 2 && typed &&
               chat.find("<B> hello") != std::string::npos && !peer.Received("PC").empty();
    };
    const std::vector<TourStep> steps = {
        {"main menu", OnScreen(kScreenMain, 5), ClickOn("MULTI PLAYER")},
        {"connection", OnScreen(kScreenConnection, 4), ClickOn("NEXT")},
        {"together in the room", together, ClickOn("BACK")},
        {"connection again", OnScreen(kScreenConnection, 4), ClickOn("BACK")},
        {"main menu again", OnScreen(kScreenMain, 3), ClickOn("EXIT GAME")},
    };
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.frames = 900;
    options.keepLastFrame = false;
    options.everyFrame = [&](const GameRunFrame& f) {
        if (!f.shell || f.shellScreen != kScreenLobby || Shell_RunningCount() == 0) {
            if (peer.handle) nettest::Drain(peer);
            return;
        }
        const WindowHandle dialog = Shell_Running(Shell_RunningCount() - 1).dialog;
        players = Rows(dialog, kControlLobbyRoomPlayers);
        chat = Plat_GetDlgItemText(dialog, kControlLobbyChat);
        if (players.empty()) return;  // the game's room is not open yet
        join.Step(peer, 0);
        if (join.stage < nettest::PeerJoin::kWaitingForSpawn) return;
        if (!said) said = peer.Send(0, {'P', 'C', 'h', 'e', 'l', 'l', 'o', 0}) == kDpOk;
        if (!typed && players.size() == 2) {
            Plat_SetDlgItemText(dialog, kControlLobbyEntry, "hi");
            Plat_SendMessage(dialog, WM_COMMAND, IDOK, 0);
            typed = true;
        }
    };
    const TourResult tour = Tour_Play(options, steps);
    ASSERT_EQ(tour.missed, "") << join.failure;
    EXPECT_EQ(tour.run.exitCode, 0);
    ASSERT_EQ(players.size(), 2u);
    const auto got = peer.Received("PC");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::string(got[0].begin() + 2, got[0].begin() + 4), "hi");
}

}  // namespace
