// The way into the rooms and games lobby, headless, on a fresh profile: MULTI PLAYER, the
// connection set-up screen's NEXT on TCP/IP LAN with the first character, the lobby screen, which
// opens the automatic room "Gravenholt" on this machine's library and lists the player in it;
// BACK returns to the connection screen and BACK again to the main menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend_tour.h"
#include "net/netglobals.h"
#include "platform/dialog.h"
#include "shell/shelldriver.h"
#include "support/app_fixture.h"

namespace {

class FrontEndLobbyTest : public AppFixture {};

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

}  // namespace
