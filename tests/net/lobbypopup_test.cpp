// The lobby's popups, run by the shell's dialog runner over a headless window: a script acts in
// each popup from the runner's frames (typing, clicking, OK and Cancel).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ai/aimission.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/game.h"
#include "lobby_content.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbysettings.h"
#include "platform/paths.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell/widget_fixture.h"
#include "support/frame_fixture.h"
#include "conductor/app.h"

namespace {

// The script: called at each frame of the runner with the popup that runs and the frame's
// number; a popup still open after 200 frames is cancelled (the test then fails on its answer).
int g_frame = 0;
// Each new script counts its frames from the start.
struct Script {
    std::function<void(WindowHandle, int)> act;
    Script& operator=(std::function<void(WindowHandle, int)> next) {
        act = std::move(next);
        g_frame = 0;
        return *this;
    }
};
Script g_act;
void ActFrame() {
    const WindowHandle popup = Shell_State().currentDialog;
    ++g_frame;
    if (g_frame > 200) {
        Shell_DestroyDialog(popup, 0);
        return;
    }
    if (g_act.act) g_act.act(popup, g_frame);
}

void Ok(WindowHandle popup) { Plat_SendMessage(popup, WM_COMMAND, IDOK, 0); }
void Cancel(WindowHandle popup) { Plat_SendMessage(popup, WM_COMMAND, IDCANCEL, 0); }
void Type(WindowHandle popup, int id, const std::string& text) {
    for (char c : text) Plat_SendDlgItemMessage(popup, id, WM_CHAR, WParam(uint8_t(c)), 0);
}
LParam Point(int x, int y) { return LParam(uint32_t(y) << 16 | uint32_t(x)); }
void ClickAt(WindowHandle popup, int x, int y) {
    Plat_SendMessage(popup, WM_MOUSEMOVE, 0, Point(x, y));
    Plat_SendMessage(popup, WM_LBUTTONDOWN, 1, Point(x, y));
    Plat_SendMessage(popup, WM_LBUTTONUP, 0, Point(x, y));
}

uint64_t Fnv(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

class LobbyPopupTest : public widgets_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        Plat_DestroyWindow(dialog);  // the popups open straight over the main window
        dialog = 0;
        App_Globals().mainWindow = main;
        std::filesystem::create_directories(root + "/bitmap");
        for (const char* stem : {"popup", "popup2", "popup3", "popup4", "popup5", "filterdn"})
            WriteFile(std::string("bitmap/") + stem + ".bmp", content::BmpBytes(content::LobbyPopupPicture(stem), 24));
        g_act = nullptr;
        g_frame = 0;
        ShellDriver_Services().frame = ActFrame;
        Lobby_ChatBox() = &chat;
    }
    void TearDown() override {
        Lobby_ChatBox() = nullptr;
        g_act = nullptr;
        Shell_State().currentDialog = 0;
        App_Globals().mainWindow = 0;
        WidgetTest::TearDown();
    }
public:
    // The canvas within the rectangle as an RGB picture, saved under the build directory; its
    // checksum.
    uint64_t Snapshot(const PlatRect& r, const std::string& name) {
        Plat_DialogFlush();
        Picture picture;
        picture.width = r.right - r.left;
        picture.height = r.bottom - r.top;
        const uint32_t* canvas = Plat_CanvasPixels(main);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t c = canvas[size_t(y) * kPlatCanvasWidth + size_t(x)];  // 0x00BBGGRR
                picture.bytes.push_back(uint8_t(c));
                picture.bytes.push_back(uint8_t(c >> 8));
                picture.bytes.push_back(uint8_t(c >> 16));
            }
        EXPECT_TRUE(SavePicture(picture, PicturePath(name)));
        return Fnv(picture.bytes);
    }

protected:
    ChatBox chat;
};

// ---- texts and refusals --------------------------------------------------------------------------

TEST_F(LobbyPopupTest, CreateRoomWithAPasswordButNoNameCreatesNothingAndReminds) {
    g_act = [](WindowHandle popup, int frame) {
        if (frame != 2) return;
        Type(popup, kControlPopupEdit2, "secret");
        Ok(popup);
    };
    EXPECT_EQ(LobbyPopup_CreateRoom(0, 0), 0);
    EXPECT_EQ(chat.Text(), "You must enter a room name.\r\n");
    EXPECT_EQ(Lobby_State().state, 0) << "no room is being opened";
    // Cancel asks nothing and says nothing.
    chat.Clear();
    g_act = [](WindowHandle popup, int) { Cancel(popup); };
    EXPECT_EQ(LobbyPopup_CreateRoom(0, 0), 0);
    EXPECT_EQ(chat.Text(), "");
}

TEST_F(LobbyPopupTest, PhoneEntryWithAnEmptyNumberIsNotStored) {
    PhoneList phones;
    g_act = [](WindowHandle popup, int frame) {
        if (frame != 2) return;
        Type(popup, kControlPopupEdit1, "Cid");
        Ok(popup);
    };
    EXPECT_EQ(LobbyPopup_Phone(0, &phones), 1);
    EXPECT_TRUE(phones.entries.empty());
    EXPECT_FALSE(Plat_FileExists(Plat_ProfilePath("netpho.txt")));
    g_act = [](WindowHandle popup, int frame) {
        if (frame != 2) return;
        Type(popup, kControlPopupEdit1, "Cid");
        Type(popup, kControlPopupEdit2, "555 3");
        Ok(popup);
    };
    EXPECT_EQ(LobbyPopup_Phone(0, &phones), 1);
    ASSERT_EQ(phones.entries.size(), 1u);
    EXPECT_EQ(phones.entries[0].number, "555 3");
    EXPECT_TRUE(Plat_FileExists(Plat_ProfilePath("netpho.txt")));
}

TEST_F(LobbyPopupTest, ModemResultsShowTheirTextsAndSomeNothing) {
    const struct {
        int code;
        const char* english;  // null: nothing shown
    } cases[] = {{0, nullptr},           {20, nullptr},      {17, nullptr},           {21, nullptr},
                 {9, "Modem busy"},      {6, "Modem Busy"},  {3, "Modem Error"},      {8, "Modem Error"},
                 {22, "Bad initialization string"}, {23, "Unknown modem error"}, {5000, "Unknown modem error"}};
    for (const auto& c : cases) {
        const char* key = nullptr;
        const char* english = nullptr;
        const bool shows = LobbyPopup_ModemError(c.code, &key, &english);
        EXPECT_EQ(shows, c.english != nullptr) << c.code;
        if (shows && c.english) { EXPECT_STREQ(english, c.english) << c.code; }
    }
}

TEST_F(LobbyPopupTest, TheModemWaitClosesOnTheWorkersAnswer) {
    // A transport that does not exist: the wait ends with 0 and the result's text (14).
    ASSERT_TRUE(NetTransport_Start("dll\\nothing.dll", nullptr));
    // The popup gives up after its frame limit, which a loaded machine can reach before the
    // worker thread has even run: wait for the worker's answer first (bounded), so the popup's
    // first timer tick finds it.
    for (int i = 0; i < 2000 && NetTransport_Status() == kTransportRunning; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(NetTransport_Status(), kTransportRunning);
    static std::vector<std::string> shown;
    shown.clear();
    g_act = [](WindowHandle popup, int) {
        // The error popup over the modem's wait: its text, then OK.
        if (Plat_GetDlgItemText(popup, kControlPopupText) == "Bad version of transport driver") {
            shown.push_back("error");
            Ok(popup);
        }
    };
    EXPECT_EQ(LobbyPopup_Modem(0, true, false), 0);
    EXPECT_EQ(shown, std::vector<std::string>{"error"});
    // Abort ends the wait.
    ASSERT_TRUE(NetTransport_Start("dll\\nothing.dll", nullptr));
    g_act = [](WindowHandle popup, int) { Cancel(popup); };
    EXPECT_EQ(LobbyPopup_Modem(0, false, false), 0);
}

TEST_F(LobbyPopupTest, TheErrorPopupKeepsTheNetworkGoingOnlyWhileAMissionExists) {
    Conductor_InstallSeam();  // the game's frame and the start of its play are the conductor's
    // A mission in play: each network frame under the popup counts on the game clock.
    ASSERT_NE(AiMission_CreateByName("empty"), nullptr);
    Game_SetState(kStateRun);
    uint32_t before = Clock_GetFrameCount();
    static WindowHandle owner = 0;
    owner = Plat_CreateDialogParam(700, main, DialogProc, 0);
    static bool ownerDisabled = false;
    static std::string text;
    g_act = [](WindowHandle popup, int frame) {
        ownerDisabled = !Plat_IsWindowEnabled(owner);
        text = Plat_GetDlgItemText(popup, kControlPopupText);
        if (frame >= 5) Ok(popup);
    };
    EXPECT_EQ(Shell_ErrorPopup(owner, nullptr), 1);
    EXPECT_EQ(text, "Error") << "no text: the word";
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(Plat_IsWindowEnabled(owner)) << "enabled again after";
    EXPECT_GT(Clock_GetFrameCount(), before);
    Mission_Shutdown();
    before = Clock_GetFrameCount();
    g_act = [](WindowHandle popup, int frame) {
        text = Plat_GetDlgItemText(popup, kControlPopupText);
        if (frame >= 5) Ok(popup);
    };
    EXPECT_EQ(Shell_ErrorPopup(owner, "Mission %s not found", "x.qmn"), 1);
    EXPECT_EQ(text, "Mission x.qmn not found");
    EXPECT_EQ(Clock_GetFrameCount(), before);
    Game_SetState(kStateShell);
}

TEST_F(LobbyPopupTest, FieldsKeepTheirLimitsAndOkStoresThem) {
    std::snprintf(NetDef_Globals().gameName, 100, "%s", "old");
    g_act = [](WindowHandle popup, int frame) {
        if (frame != 2) return;
        Plat_SetDlgItemText(popup, kControlPopupEdit1, "");
        Type(popup, kControlPopupEdit1, std::string(40, 'g'));
        Type(popup, kControlPopupEdit2, "0123456789abc");
        Ok(popup);
    };
    EXPECT_EQ(LobbyPopup_CreateGame(0), 1);
    EXPECT_EQ(std::string(NetDef_Globals().gameName), std::string(31, 'g'));
    EXPECT_STREQ(NetDef_Globals().password, "0123456789");
    std::string password = "unchanged";
    g_act = [](WindowHandle popup, int frame) {
        if (frame != 2) return;
        Type(popup, kControlPopupEdit1, "pw");
        Cancel(popup);
    };
    EXPECT_EQ(LobbyPopup_Password(0, &password), 0);
    EXPECT_EQ(password, "unchanged");
    g_act = [](WindowHandle popup, int frame) {
        if (frame == 2) Type(popup, kControlPopupEdit1, "pw");
        if (frame == 3) Ok(popup);
    };
    EXPECT_EQ(LobbyPopup_Password(0, &password), 1);
    EXPECT_EQ(password, "pw");
    g_act = [](WindowHandle popup, int) { Ok(popup); };
    EXPECT_EQ(LobbyPopup_YesNo(0, "Leave?"), 1);
    g_act = [](WindowHandle popup, int) { Cancel(popup); };
    EXPECT_EQ(LobbyPopup_YesNo(0, "Leave?"), 0);
}

TEST_F(LobbyPopupTest, PlayerNameAddsAProfileAndTheMapFilterGivesItsCode) {
    NameList names;
    g_act = [](WindowHandle popup, int frame) {
        if (frame != 2) return;
        Type(popup, kControlPopupEdit1, "Dana");
        Ok(popup);
    };
    EXPECT_EQ(LobbyPopup_PlayerName(0, &names), 1);
    ASSERT_EQ(names.entries.size(), 1u);
    EXPECT_EQ(names.entries[0].name, "Dana");
    EXPECT_EQ(names.entries[0].email, " ");
    // The third button: "Strategy", code 2; the sixth: "3 Player", code 7.
    for (const auto& [button, code, caption] : {std::tuple{2, 2, "Strategy"}, std::tuple{5, 7, "3 Player"}}) {
        static int s_button;
        s_button = button;
        g_act = [](WindowHandle popup, int frame) {
            if (frame == 2) ClickAt(popup, 50, 2 + 25 * s_button + 12);
        };
        int chosen = -1;
        std::string shown;
        EXPECT_EQ(LobbyPopup_MapFilter(0, &chosen, &shown), 1);
        EXPECT_EQ(chosen, code);
        EXPECT_EQ(shown, caption);
    }
}

// ---- pictures ------------------------------------------------------------------------------------

TEST_F(LobbyPopupTest, PicturesOfTheErrorPopupATwoFieldPopupAndTheMapFilter) {
    static uint64_t sums[3];
    static LobbyPopupTest* self;
    self = this;
    g_act = [](WindowHandle popup, int frame) {
        if (frame != 3) return;
        sums[0] = self->Snapshot({220, 190, 457, 284}, "lobby_popup_error.ppm");
        Ok(popup);
    };
    Shell_ErrorPopup(0, "Game Full");
    g_act = [](WindowHandle popup, int frame) {
        if (frame == 2) {
            Plat_SetDlgItemText(popup, kControlPopupEdit1, "Friday game");
            Plat_SetDlgItemText(popup, kControlPopupEdit2, "pw");
        }
        if (frame != 4) return;
        sums[1] = self->Snapshot({220, 190, 457, 284}, "lobby_popup_create_game.ppm");
        Cancel(popup);
    };
    LobbyPopup_CreateGame(0);
    g_act = [](WindowHandle popup, int frame) {
        if (frame == 2) Plat_SendMessage(popup, WM_MOUSEMOVE, 0, Point(50, 2 + 25 + 12));  // "Death Match" lit
        if (frame != 4) return;
        sums[2] = self->Snapshot({220, 190, 320, 370}, "lobby_popup_map_filter.ppm");
        Cancel(popup);
    };
    LobbyPopup_MapFilter(0, nullptr, nullptr);
    // Pinned once the saved frames were looked at: the notice centred over its single OK, the
    // two labels and filled fields over OK and Cancel, seven captioned filter buttons.
    EXPECT_EQ(sums[0], 0xa843882e95f29373ull) << "lobby_popup_error.ppm";
    EXPECT_EQ(sums[1], 0xf01a05377118ff7aull) << "lobby_popup_create_game.ppm";
    EXPECT_EQ(sums[2], 0x165ed0b7e8cc2172ull) << "lobby_popup_map_filter.ppm";
}

}  // namespace
