// A new player's first look at multiplayer, headless, on a fresh profile: MULTI PLAYER in the main
// menu opens the connection set-up screen on the TCP/IP LAN backdrop with our library's two
// transports listed, and BACK leads to the main menu again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "frontend_tour.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "shell/shelldriver.h"
#include "shell_pictures.h"
#include "support/app_fixture.h"

namespace {

class FrontEndMultiplayerTest : public AppFixture {};

// The list box's rows, and the selected one's text.
std::vector<std::string> Rows(WindowHandle dialog, int list, std::string* selected) {
    std::vector<std::string> rows;
    const LResult count = Plat_SendDlgItemMessage(dialog, list, LB_GETCOUNT, 0, 0);
    const LResult current = Plat_SendDlgItemMessage(dialog, list, LB_GETCURSEL, 0, 0);
    for (LResult i = 0; i < count; ++i) {
        char text[256] = {};
        Plat_SendDlgItemMessage(dialog, list, LB_GETTEXT, WParam(i), reinterpret_cast<LParam>(text));
        rows.emplace_back(text);
        if (i == current) *selected = text;
    }
    return rows;
}

TEST_F(FrontEndMultiplayerTest, MultiPlayerShowsTheConnectionScreenOnTheLanBackdropAndBackReturns) {
    const std::vector<TourStep> steps = {
        {"main menu", OnScreen(kScreenMain, 5), ClickOn("MULTI PLAYER")},
        {"connection", OnScreen(kScreenConnection, 4), ClickOn("BACK")},
        {"main menu again", OnScreen(kScreenMain, 3), ClickOn("EXIT GAME")},
    };
    const content::RgbPicture lan = content::MultiplayerBackdrop("multip1");
    std::vector<std::string> transports;
    std::string selected;
    double backdropShare = 0.0;
    GameRunOptions options;
    options.commandLine = "-nointro";
    options.frames = 300;
    options.keepLastFrame = false;
    options.everyFrame = [&](const GameRunFrame& f) {
        if (!f.shell || f.shellScreen != kScreenConnection || Shell_RunningCount() == 0) return;
        const WindowHandle dialog = Shell_Running(Shell_RunningCount() - 1).dialog;
        transports = Rows(dialog, kControlConnectTransports, &selected);
        // What the window shows, where no control or widget of the LAN screen lies.
        Plat_DialogFlush();
        const uint32_t* canvas = Plat_CanvasPixels(App_Globals().mainWindow);
        if (!canvas) return;
        size_t compared = 0, same = 0;
        for (int y = 40; y < 440; ++y)
            for (int x = 320; x < 640; ++x) {
                if (y < 140 && x < 600) continue;  // the transport list
                const uint32_t c = canvas[size_t(y) * kPlatCanvasWidth + size_t(x)];  // 0x00BBGGRR
                const uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
                ++compared;
                same += rgb == lan.pixels[size_t(y) * 640 + size_t(x)];
            }
        backdropShare = double(same) / double(compared);
    };
    const TourResult tour = Tour_Play(options, steps);
    ASSERT_EQ(tour.missed, "");
    EXPECT_EQ(tour.run.exitCode, 0);
    EXPECT_EQ(transports, (std::vector<std::string>{"TCP/IP LAN", "Internet"}));
    EXPECT_EQ(selected, "TCP/IP LAN");
    EXPECT_GT(backdropShare, 0.95);
}

}  // namespace
