// The network dialogs run by the shell's dialog runner over a headless window, on the virtual
// clock, with a second library handle in this process as the other machine ("peer", player 44
// "B"; this machine is the host, player 40 "A"): Escape in a network game opens the in-game
// dialog, which lists both players, reports the standings on LEAVE GAME and closes on a kick;
// the network shell start without a live session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/game.h"
#include "net/lobbycommands.h"
#include "net/lobbypopups.h"
#include "net/net_layer_fixture.h"
#include "net/netdialogs.h"
#include "net/netgame.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/sessiondesc.h"
#include "net/staging.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/tiny_font.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell_pictures.h"
#include "support/data_root_fixture.h"
#include "support/frame_fixture.h"
#include "support/net_games.h"

namespace {

std::function<void(WindowHandle, int)> g_act;
int g_frame = 0;
void ActFrame() {
    ++g_frame;
    const WindowHandle current = Shell_State().currentDialog;
    if (g_frame > 600) {  // a dialog that never closes fails the test instead of hanging it
        Shell_DestroyDialog(current, 0);
        return;
    }
    if (g_act) g_act(current, g_frame);
}

LParam Point(int x, int y) { return LParam(uint32_t(y) << 16 | uint32_t(x)); }
void ClickAt(WindowHandle dialog, int x, int y) {
    Plat_SendMessage(dialog, WM_MOUSEMOVE, 0, Point(x, y));
    Plat_SendMessage(dialog, WM_LBUTTONDOWN, 1, Point(x, y));
    Plat_SendMessage(dialog, WM_LBUTTONUP, 0, Point(x, y));
}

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

LResult MainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

class NetDialogTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        data_.Open();
        Plat_Init(BackendKind::Headless);
        Plat_UseVirtualClock(100000);
        ASSERT_TRUE(Plat_RegisterFont(TinyFont("Arial", 3)));
        ASSERT_TRUE(Plat_RegisterClass("NetDialogMain", MainProc));
        main_ = Plat_CreateWindow("NetDialogMain", "net", 640, 480);
        ASSERT_NE(main_, 0u);
        Plat_ShowWindow(main_, SW_SHOW);
        App_Globals().mainWindow = main_;
        g_act = nullptr;
        g_frame = 0;
        ShellDriver_Services().frame = ActFrame;
        Plat_ClearMessageBoxLog();
        std::filesystem::create_directories(data_.root + "/bitmap");
        // The generated backdrops, made once for every test.
        static const std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures = [] {
            std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
            for (const char* stem : {"multipc", "multipj", "multipe", "multipeh"})
                out.emplace_back(stem, content::BmpBytes(content::NetDialogBackdrop(stem), 24));
            out.emplace_back("popup4", content::BmpBytes(content::BlankPicture(237, 94, 0x702020), 24));
            for (const char* stem : {"host", "mute", "ready", "waiting", "yes", "no", "dmatch", "stratgy", "king", "chicken"})
                out.emplace_back(std::string("../") + stem, content::BmpBytes(content::NetStatusPicture(stem), 24));
            return out;
        }();
        for (const auto& [stem, bytes] : pictures)
            std::ofstream(data_.root + "/bitmap/" + stem + ".bmp", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        Plat_ForgetDirectoryCache();
    }
    void TearDown() override {
        g_act = nullptr;
        Shell_State().currentDialog = 0;
        App_Globals().mainWindow = 0;
        if (Plat_IsWindow(main_)) Plat_DestroyWindow(main_);
        Plat_ClearMessages();
        Plat_DialogReset();
        Plat_DrawReset();
        Net_ResetForTests();
        NetLayerFixture::TearDown();
        Plat_UseRealClock();
        Plat_Shutdown();
        data_.Close();
    }

    // A network game of two on this machine's session: both records known, and the game's
    // network frame is this machine's receive loop into the game's dispatch.
    void NetworkGame() {
        ASSERT_NO_FATAL_FAILURE(TwoMembers());
        Net_SetNetworkGame(true);
        Net_SetHost(true);
        Net_SetPlayerName("A");
        Net_AddPlayer(40, "A");
        Net_AddPlayer(44, "B");
        self_->silent = true;
        NetGame_Calls().backgroundFrame = [this] {
            Drain(*peer_);
            uint8_t buffer[1024];
            for (int empty = 0; empty < 3;) {
                uint16_t from = 0, to = 0;
                uint32_t size = sizeof buffer;
                const int result = dpReceive(self_->handle, &from, &to, 0, buffer, &size);
                if (result != kDpOk) {
                    ++empty;
                    continue;
                }
                Net_Dispatch(from, buffer, int(size));
            }
        };
    }

    // The whole canvas, saved under the build directory; its checksum.
    uint64_t Snapshot(const std::string& name) {
        Plat_DialogFlush();
        Picture picture;
        picture.width = kPlatCanvasWidth;
        picture.height = kPlatCanvasHeight;
        const uint32_t* canvas = Plat_CanvasPixels(main_);
        for (int i = 0; i < kPlatCanvasWidth * kPlatCanvasHeight; ++i) {
            const uint32_t c = canvas[i];  // 0x00BBGGRR
            picture.bytes.push_back(uint8_t(c));
            picture.bytes.push_back(uint8_t(c >> 8));
            picture.bytes.push_back(uint8_t(c >> 16));
        }
        EXPECT_TRUE(SavePicture(picture, PicturePath(name)));
        return Fnv1a64(picture.bytes);
    }

    // The popup's text, which the script then closes.
    static std::string ClosePopup(WindowHandle popup) {
        const std::string text = Plat_GetDlgItemText(popup, kControlPopupText);
        Plat_SendMessage(popup, WM_COMMAND, IDOK, 0);
        return text;
    }

    ScratchDataRoot data_;
    WindowHandle main_ = 0;
};

}  // namespace

TEST_F(NetDialogTest, EscapeInANetworkGameOpensTheDialogAndLeaveReportsTheStandings) {
    ASSERT_NO_FATAL_FAILURE(NetworkGame());
    Game_SetState(kStateRun);
    std::vector<std::string> rows;
    int templateSeen = 0;
    uint64_t shot = 0;
    g_act = [&](WindowHandle dialog, int) {
        if (Shell_RunningCount() > 0) templateSeen = Shell_Running(Shell_RunningCount() - 1).templateId;
        rows = Rows(dialog, kNetGamePlayerList);
        if (rows.size() == 2 && !shot) {
            shot = Snapshot("net_ingame_dialog.ppm");
            return;
        }
        if (rows.size() == 2) ClickAt(dialog, 560, 17);  // LEAVE GAME
    };
    Shell_RunScreen(kScreenEscape);
    EXPECT_EQ(templateSeen, kTemplateNetGame);
    EXPECT_EQ(shot, 0x7bd2a846f16d1b98ull) << "net_ingame_dialog.ppm";
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 2), "A ");
    EXPECT_EQ(rows[1].substr(0, 2), "B ");
    EXPECT_EQ(Game_GetState(), kStateShell);
    EXPECT_TRUE(Shell_State().kickedOrEnded);
    EXPECT_FALSE(Shell_State().inGameDialogOpen);
    EXPECT_EQ(Shell_State().nextScreen, kScreenNone);
    std::ifstream log(Plat_ProfilePath("netresult.log"));
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("start"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("40 4355"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("44 4355"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("end"), std::string::npos) << text.str();
}

TEST_F(NetDialogTest, APeersKickClosesTheDialogWithItsText) {
    ASSERT_NO_FATAL_FAILURE(NetworkGame());
    Game_SetState(kStateRun);
    std::string popup;
    bool sent = false;
    g_act = [&](WindowHandle dialog, int) {
        if (Shell_RunningCount() > 1) {  // the error popup over the dialog
            popup = ClosePopup(dialog);
            return;
        }
        if (!sent) sent = peer_->Send(40, {'K', 'K', 0, 0}) == kDpOk;
    };
    Shell_RunScreen(kScreenEscape);
    EXPECT_TRUE(sent);
    EXPECT_EQ(popup, "You have been kicked out");
    EXPECT_EQ(Game_GetState(), kStateShell);
    EXPECT_TRUE(Shell_State().kickedOrEnded);
    EXPECT_EQ(Net_Handlers().lobbyKick, nullptr) << "the dialog's kick sink goes with it";
}

TEST_F(NetDialogTest, TheNetworkShellWithoutALiveSessionSaysHeatConnectionFailed) {
    EXPECT_FALSE(NetShell_Start());
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].text, "Heat Connection failed");
    EXPECT_EQ(Plat_MessageBoxLog()[0].caption, "Error");
}

namespace {

constexpr uint32_t kTestChecksum = 0x5EEDC0DE;

// The staging room over this machine's session, with the one mission "multDM01" and checksums
// that need not read every file of the program.
class NetDialogStagingTest : public NetDialogTest {
protected:
    void SetUp() override {
        NetDialogTest::SetUp();
        std::ofstream(data_.root + "/netmis.txt", std::ios::binary) << "multDM01 x 2 6 0 D Open Ground\r\n";
        Plat_ForgetDirectoryCache();
        StagingCalls& c = Staging_Calls();
        c.missionChecksum = [this](const char*) { return ownChecksum_; };
        c.missionExists = [](const char*) { return true; };
        c.setMissionName = [](DpHandle* handle, const char* name) {
            uint8_t desc[kDpDescSize] = {};
            uint32_t size = sizeof desc;
            ASSERT_EQ(dpGetSessionDesc(handle, desc, &size), kDpOk);
            Desc_SetMissionName(desc, name);
            Desc_SetChecksum(desc, kTestChecksum);
            ASSERT_EQ(dpSetSessionDesc(handle, desc, 0), kDpOk);
        };
        Game_SetState(kStateShell);
    }
    uint32_t ownChecksum_ = kTestChecksum;
};

}  // namespace

TEST_F(NetDialogStagingTest, AsHostAPeerJoinsShowsUpReadiesAndLaunchStartsTheGame) {
    self_ = &Add();
    peer_ = &Add();
    Host(*self_, "g", "A");
    Net_SetSessionHandle(self_->handle);
    Net_SetLocalPlayerId(self_->id);
    self_->silent = true;
    std::vector<std::string> rows;
    bool readySent = false;
    std::string joined;
    uint64_t shot = 0;
    g_act = [&](WindowHandle dialog, int frame) {
        if (frame == 3) {  // the room is open: the peer comes in (the host answers its search)
            self_->silent = false;
            joined = Join(*peer_, "g", "B");
            self_->silent = true;
        }
        if (frame <= 3) return;
        Drain(*peer_);
        if (Shell_RunningCount() > 1) return (void)ClosePopup(dialog);
        rows = Rows(dialog, kStagingPlayerList);
        const bool peerListed = rows.size() == 2 && rows[1].substr(0, 2) == "B ";
        if (peerListed && !readySent) readySent = peer_->Send(40, {'N', 'L', 0, 0}) == kDpOk;
        const PlayerEntry* b = Lobby_StagingPlayers().Find(44);
        if (b && b->ready && !shot) {
            shot = Snapshot("net_staging_room.ppm");
            return;
        }
        if (b && b->ready) ClickAt(dialog, 560, 17);  // LAUNCH
    };
    EXPECT_EQ(Staging_Run(true), 1);
    EXPECT_EQ(joined, "open ok");
    EXPECT_EQ(shot, 0xfedf4dcecee71dd9ull) << "net_staging_room.ppm";
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 2), "A ");
    EXPECT_EQ(rows[1].substr(0, 2), "B ");
    EXPECT_EQ(Game_GetState(), kStateRun);
    EXPECT_TRUE(Net_IsNetworkGame());
    EXPECT_TRUE(Net_IsHost());
    EXPECT_STREQ(Net_GetMissionFile(), "multDM01.qmn");
    EXPECT_TRUE(Net_GetGameLaunched(self_->handle));
    // The peer heard the launch with the checksum.
    ASSERT_TRUE(RunUntil([&] { return !peer_->Received("SL").empty(); }));
}

TEST_F(NetDialogStagingTest, AsJoinerTheHostsLaunchStartsTheSameMissionUnlessTheFilesDiffer) {
    for (bool differ : {false, true}) {
        SCOPED_TRACE(differ ? "mission file changed" : "same mission file");
        if (differ) {
            TearDown();
            SetUp();
            ownChecksum_ = kTestChecksum + 1;
        }
        peer_ = &Add();
        self_ = &Add();
        Host(*peer_, "g", "B");
        ASSERT_EQ(Join(*self_, "g", "A"), "open ok");
        Net_SetSessionHandle(self_->handle);
        Net_SetLocalPlayerId(self_->id);
        // The host's description names the mission and its checksum.
        uint8_t desc[kDpDescSize] = {};
        uint32_t size = sizeof desc;
        ASSERT_EQ(dpGetSessionDesc(peer_->handle, desc, &size), kDpOk);
        Desc_SetMissionName(desc, "multDM01");
        Desc_SetChecksum(desc, kTestChecksum);
        ASSERT_EQ(dpSetSessionDesc(peer_->handle, desc, 0), kDpOk);
        ASSERT_TRUE(RunUntil([&] {
            uint8_t seen[kDpDescSize] = {};
            uint32_t n = sizeof seen;
            return dpGetSessionDesc(self_->handle, seen, &n) == kDpOk && Desc_GetMissionName(seen) == "multDM01";
        }));
        self_->silent = true;
        std::string popup;
        bool launched = false;
        g_act = [&](WindowHandle dialog, int frame) {
            Drain(*peer_);
            if (Shell_RunningCount() > 1) {
                popup = ClosePopup(dialog);
                return;
            }
            const PlayerEntry* own = Lobby_StagingPlayers().Find(self_->id);
            if (frame == 5) ClickAt(dialog, 560, 17);  // LAUNCH: ready, waiting for the host
            if (own && own->ready && !launched) {
                uint8_t message[kMsgSLSize] = {'S', 'L', 0xDE, 0xC0, 0xED, 0x5E};
                launched = dpSend(peer_->handle, peer_->id, 0, 1, message, sizeof message) == kDpOk;
            }
        };
        Shell_State().nextScreen = 0;
        const int result = Staging_Run(false);
        EXPECT_TRUE(launched);
        if (!differ) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(Game_GetState(), kStateRun);
            EXPECT_STREQ(Net_GetMissionFile(), "multDM01.qmn");
            EXPECT_TRUE(Net_IsNetworkGame());
            EXPECT_FALSE(Net_IsHost());
            EXPECT_EQ(popup, "");
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Game_GetState(), kStateShell);
            EXPECT_EQ(Shell_State().nextScreen, kScreenLobby);
            EXPECT_EQ(popup, "Network error; Mission Version Mismatch");
        }
    }
}

// The network shell in a process of its own has no lobby session to resume: the message box's
// line, and the program ends normally.
TEST(NetDialogFreshProcess, GameSetupWithoutALobbySaysHeatConnectionFailedAndEnds) {
    NetGames games(GRAVENHOLT_EXE);
    std::string error;
    ASSERT_TRUE(games.Prepare({}, &error)) << error;
    const int game = games.Start("A", {"-gamesetup"}, &error);
    ASSERT_GE(game, 0) << error;
    EXPECT_TRUE(games.Processes().WaitForLine(game, "gravenholt: Error: Heat Connection failed", 60000, &error)) << error;
    EXPECT_EQ(games.Processes().WaitForExit(game, 60000), 0) << games.Processes().Tail(game);
}

TEST_F(NetDialogStagingTest, TheNetworkShellResumesThisProcesssSessionAsItsHostAndBackLeavesIt) {
    self_ = &Add();
    Host(*self_, "g", "A");
    self_->silent = true;
    bool hostWhileOpen = false;
    std::vector<std::string> rows;
    g_act = [&](WindowHandle dialog, int) {
        hostWhileOpen = Net_IsHost();
        rows = Rows(dialog, kStagingPlayerList);
        if (!rows.empty()) ClickAt(dialog, 76, 17);  // BACK
    };
    EXPECT_FALSE(NetShell_Start());  // the room was left: no game
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
    EXPECT_TRUE(hostWhileOpen);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 2), "A ");
    EXPECT_NE(Game_GetState(), kStateRun);
}
