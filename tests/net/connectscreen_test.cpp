// The connection set-up screen (screen 13) run by the shell's dialog runner over a headless
// window, on the virtual clock, with the lobby's scripted library: the transports it lists and
// their ports, the refusals of NEXT, the ports "net.ini" gives, the Internet transport opened and
// closed with the server list, the layout of each kind, Dial and Answer on the transport worker,
// and BACK, which saves the settings and leads to the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/game.h"
#include "lobby/connectscreen.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbysettings.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/tiny_font.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell_pictures.h"
#include "support/dialog_input.h"
#include "support/data_root_fixture.h"
#include "support/fake_lobby_dp.h"
#include "support/frame_fixture.h"

namespace {

using namespace dialogtest;

// Per-frame hook, set by Run or directly by a test, that receives the innermost dialog and the
// frame count. Its lambdas capture test locals by reference, so it is cleared in SetUp and
// TearDown.
std::function<void(WindowHandle, int)> g_act;
int g_frame = 0;
// Installed as the shell driver's frame service, so it runs once on each frame of whatever dialog
// the shell is running.
void ActFrame() {
    ++g_frame;
    const WindowHandle current = Shell_State().currentDialog;
    if (g_frame > 400) {  // a screen that never closes fails its test instead of hanging it
        Shell_DestroyDialog(current, 0);
        return;
    }
    if (g_act) g_act(current, g_frame);
}

// Click points of BACK and NEXT, passed to ClickAt with the current dialog.
constexpr int kBackX = 76, kBackY = 17, kNextX = 560, kNextY = 17;

ConnectScreen* ScreenOf(WindowHandle dialog) { return dynamic_cast<ConnectScreen*>(Shell_ScreenOf(dialog)); }
// The connection screen under whatever runs over it (a popup).
ConnectScreen* Outermost() { return Shell_RunningCount() > 0 ? ScreenOf(Shell_Running(0).dialog) : nullptr; }

// Renders each entry as text=value, so a port box compares as a list such as COM1=0, COM2=1.
std::vector<std::string> Entries(const ShellOptionBox& box) {
    std::vector<std::string> out;
    for (int i = 0; i < box.count; ++i) out.push_back(std::string(box.entries[i].text) + "=" + std::to_string(box.entries[i].value));
    return out;
}

// Reads a little-endian 32-bit word at byte offset at; for example, the bytes 44,0,0,0 give 44.
// The tests read fields of a created transport's parameter record this way.
uint32_t Word(const std::array<uint8_t, kDpParamSize>& bytes, int at) {
    return uint32_t(bytes[size_t(at)]) | uint32_t(bytes[size_t(at) + 1]) << 8 | uint32_t(bytes[size_t(at) + 2]) << 16 |
           uint32_t(bytes[size_t(at) + 3]) << 24;
}

// Texts of every message box shown since the log was last cleared, in the order they were shown.
std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& box : Plat_MessageBoxLog()) out.push_back(box.text);
    return out;
}

LResult MainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

class ConnectScreenTest : public ::testing::Test {
protected:
    // Builds a headless world on the virtual clock with a tiny registered font and a shown 640x480
    // window set as the app's main window. It then writes the data files the screen reads,
    // installs the scripted transport library and puts the game in the shell state.
    void SetUp() override {
        data_.Open();
        Plat_Init(BackendKind::Headless);
        Plat_UseVirtualClock(100000);
        ASSERT_TRUE(Plat_RegisterFont(TinyFont("Arial", 3)));
        ASSERT_TRUE(Plat_RegisterClass("ConnectMain", MainProc));
        main_ = Plat_CreateWindow("ConnectMain", "net", 640, 480);
        ASSERT_NE(main_, 0u);
        Plat_ShowWindow(main_, SW_SHOW);
        App_Globals().mainWindow = main_;
        g_act = nullptr;
        g_frame = 0;
        ShellDriver_Services().frame = ActFrame;
        Plat_ClearMessageBoxLog();
        // The static local builds the pictures once per process; only the file writes below repeat
        // for each test's fresh data root.
        static const std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures = [] {
            std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
            for (const char* stem : {"multip1", "multip1a", "multip1b", "multip1c"})
                out.emplace_back(stem, content::BmpBytes(content::MultiplayerBackdrop(stem), 24));
            out.emplace_back("popup3", content::BmpBytes(content::BlankPicture(237, 94, 0x685018), 24));
            // The screen's buttons and arrows, loose beside the pictures.
            const std::vector<int> ids{259, 258, 260, 199, 198, 200, 202, 201, 203, 2067, 2066, 2071, 2049,
                                       2070, 2050, 2073, 2047, 2072, 2048, 2065, 2069};
            // Only table pictures whose id appears in the list are written, as ../res<id>.bmp
            // relative to the bitmap directory.
            for (const content::ShellPictureSpec& spec : content::ShellPictureTable())
                if (std::find(ids.begin(), ids.end(), spec.id) != ids.end())
                    out.emplace_back("../res" + std::to_string(spec.id), content::BmpBytes(content::ShellPicture(spec), 24));
            return out;
        }();
        std::filesystem::create_directories(data_.root + "/bitmap");
        for (const auto& [stem, bytes] : pictures)
            std::ofstream(data_.root + "/bitmap/" + stem + ".bmp", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Two five-line character records, Ashwin then Brenna. The tests pick Brenna as row 1 and
        // delete both records with two clicks of Delete.
        std::ofstream(data_.root + "/netnam2.txt") << "Ashwin\nashwin@example.org\nweb\nflag0001.bmp\nTank driver\n"
                                                      "Brenna\n \n \nflag0003.bmp\n \n";
        // Name and number pairs. Phone row 1 is 555 0199, the number Dial carries in the modem
        // test.
        std::ofstream(data_.root + "/netpho.txt") << "Ashwin\n555 0101\nBrenna\n555 0199\n";
        Plat_ForgetDirectoryCache();
        fakedp::Install();
        fakedp::InstallTransports();
        fakedp::Current().deferred = false;
        Game_SetState(kStateShell);
    }
    void TearDown() override {
        // g_act is cleared first, because its lambdas hold references to locals of the test that
        // just finished.
        g_act = nullptr;
        NetTransport_Finish();
        Shell_State().currentDialog = 0;
        App_Globals().mainWindow = 0;
        if (Plat_IsWindow(main_)) Plat_DestroyWindow(main_);
        Plat_ClearMessages();
        Plat_DialogReset();
        Plat_DrawReset();
        Plat_UseRealClock();
        Plat_Shutdown();
        data_.Close();
    }

    // Runs the screen; `act` sees each frame's innermost dialog until the screen closes.
    int32_t Run(std::function<void(WindowHandle, int)> act) {
        // g_frame restarts at 0, so the hook first sees frame 1, and frame 2 is the first frame
        // these tests act on. The return is the screen's result: 0 after BACK, and 1 after a
        // successful NEXT, Dial or Answer in these tests.
        g_act = std::move(act);
        g_frame = 0;
        return Connect_RunScreen();
    }

    void WriteNetIni(const std::string& text) {
        std::ofstream(data_.root + "/net.ini") << text;
        Plat_ForgetDirectoryCache();
    }

    // The whole canvas, saved under the build directory; its checksum.
    uint64_t Snapshot(const std::string& name) {
        Plat_DialogFlush();
        Picture picture;
        picture.width = kPlatCanvasWidth;
        picture.height = kPlatCanvasHeight;
        const uint32_t* canvas = Plat_CanvasPixels(main_);
        // Each pixel keeps red in its low byte, so pushing c, c>>8 and c>>16 stores it as R, G, B;
        // 0x00112233 becomes 33, 22, 11.
        for (int i = 0; i < kPlatCanvasWidth * kPlatCanvasHeight; ++i) {
            const uint32_t c = canvas[i];  // 0x00BBGGRR
            picture.bytes.push_back(uint8_t(c));
            picture.bytes.push_back(uint8_t(c >> 8));
            picture.bytes.push_back(uint8_t(c >> 16));
        }
        EXPECT_TRUE(SavePicture(picture, PicturePath(name)));
        // The FNV-1a 64-bit hash covers only the RGB bytes, so a pinned value fixes exactly the
        // drawn pixels.
        return Fnv1a64(picture.bytes);
    }

    ScratchDataRoot data_;
    WindowHandle main_ = 0;
};

}  // namespace

// The library's own drivers as the screen reads them: both usable, without ports.
TEST(ConnectScreenTransports, OurLibraryOffersTcpIpLanThenInternetWithoutPorts) {
    // With the default scripted library there are two drivers in this order, both usable with
    // flags 0. Connect_KindOf maps Internet to kConnectInternet and the other driver to
    // kConnectLan.
    const std::vector<ConnectTransport> drivers = Connect_Transports("dll");
    ASSERT_EQ(drivers.size(), 2u);
    EXPECT_EQ(drivers[0].name, "TCP/IP LAN");
    EXPECT_EQ(drivers[0].path, "dll\\wlan.dll");
    EXPECT_EQ(drivers[1].name, "Internet");
    EXPECT_EQ(drivers[1].path, "dll\\winet.dll");
    for (const ConnectTransport& d : drivers) {
        EXPECT_TRUE(d.usable);
        EXPECT_EQ(d.flags, 0);
        EXPECT_EQ(Connect_KindOf(d.name, 0), d.name == "Internet" ? kConnectInternet : kConnectLan);
    }

    // Another library's report: the screen keeps what each driver says of itself.
    NetLib().enumTransports = [](const char*, DpTransportCallback callback, void* context) -> int {
        callback(context, "dll\\wmodem.dll", "Modem", true,
                 kDpTransportTimeStamp | kDpTransportNeedsPort | kDpTransportFixedBaud | kDpTransportModemPorts);
        callback(context, "dll\\wbroken.dll", "Null Modem", false, kDpTransportNeedsPort);
        return kDpOk;
    };
    const std::vector<ConnectTransport> reported = Connect_Transports("dll");
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].name, "Modem");
    EXPECT_TRUE(reported[0].usable);
    EXPECT_EQ(reported[0].flags, kTransportTimeStamp | kTransportNeedsPort | kTransportFixedBaud | kTransportModemPorts);
    EXPECT_FALSE(reported[1].usable);
    EXPECT_EQ(reported[1].flags, kTransportNeedsPort);
}

// NEXT's refusals, each in a message box that leaves the screen as it was: no transport, no
// character, and on Internet no server; BACK from Internet then destroys its handle for good.
TEST_F(ConnectScreenTest, NextRefusesWithoutATransportACharacterOrAServer) {
    {
        SCOPED_TRACE("no transports");
        // With no transports the list stays empty and NEXT on frame 2 gives the first refusal. The
        // two Deletes on frames 3 and 4 remove both characters, so NEXT on frame 5 gives the
        // second refusal.
        fakedp::Current().transports.clear();
        std::vector<std::string> rows{"not read"};
        const int32_t result = Run([&](WindowHandle dialog, int frame) {
            if (frame == 2) {
                rows = Rows(dialog, kControlConnectTransports);
                ClickAt(dialog, kNextX, kNextY);
            }
            if (frame == 3 || frame == 4) ClickAt(dialog, 268, 242);  // the character's Delete, twice
            if (frame == 5) ClickAt(dialog, kNextX, kNextY);
            if (frame == 6) ClickAt(dialog, kBackX, kBackY);
        });
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No transport selected", "No character selected"}));
        EXPECT_TRUE(fakedp::Made().created.empty());
        EXPECT_EQ(result, 0);
    }
    {
        SCOPED_TRACE("Internet without servers");
        // Uses a fresh library and a one-character file so that only the server check can refuse.
        // The lobby's handle is cleared first to show that the screen's handle never reaches it.
        fakedp::Install();
        fakedp::InstallTransports();
        std::ofstream(Plat_ProfilePath("netnam2.txt"), std::ios::trunc) << "Ashwin\n \n \n \n \n";
        Plat_ClearMessageBoxLog();
        Lobby_Client().handle = nullptr;
        bool serverListShown = false;
        DpHandle* opened = nullptr;
        const int32_t result = Run([&](WindowHandle dialog, int frame) {
            // Picking Internet opens its transport at once, so by frame 3 the server list is
            // visible and the screen holds the handle.
            if (frame == 2) PickRow(dialog, kControlConnectTransports, 1);  // Internet
            if (frame == 3) {
                serverListShown = Plat_IsWindowVisible(Plat_GetDlgItem(dialog, kControlConnectServers));
                opened = ScreenOf(dialog)->handle;
                ClickAt(dialog, kNextX, kNextY);
            }
            if (frame == 4) ClickAt(dialog, kBackX, kBackY);
        });
        EXPECT_TRUE(serverListShown);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No server selected"});
        ASSERT_EQ(fakedp::Made().created.size(), 1u) << "only the Internet transport, as it was chosen";
        EXPECT_EQ(fakedp::Made().created[0].path, "dll\\winet.dll");
        EXPECT_EQ(result, 0);
        ASSERT_NE(opened, nullptr);
        // BACK destroys exactly that handle, and neither the session nor the lobby keeps it; the
        // polls that follow must not touch it.
        EXPECT_EQ(fakedp::Made().destroyed, std::vector<DpHandle*>{opened});
        EXPECT_NE(Net_GetSessionHandle(), opened);
        EXPECT_NE(Lobby_Client().handle, opened);
        for (int i = 0; i < 3; ++i) Lobby_Poll(Plat_Milliseconds() + uint32_t(100 * i));
        EXPECT_EQ(fakedp::Made().usedAfterDestroy, 0);
    }
}

// A driver that needs a port but reports none gets COM1 to COM4; one that reports ports offers
// those, in the modem's or the null modem's box by its flag.
TEST_F(ConnectScreenTest, APortDriverWithoutPortsGetsCom1ToCom4AndListedPortsGoToTheirOwnBox) {
    struct Case {
        const char* name;
        std::vector<DpPort> modemPorts, nullPorts;
        std::vector<std::string> modemBox, nullBox;
    };
    // A port driver with an empty port list gets COM1 to COM4 with values 0 to 3. Listed ports
    // appear as name=id in the box of the driver they belong to, for example ttyS7=7.
    const std::vector<std::string> com{"COM1=0", "COM2=1", "COM3=2", "COM4=3"};
    const Case cases[] = {
        {"the null modem's own", {}, {{7, "ttyS7"}, {9, "ttyUSB0"}}, com, {"ttyS7=7", "ttyUSB0=9"}},
        {"the modem's own", {{4, "modem0"}}, {}, {"modem0=4"}, com},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakedp::Install();
        fakedp::InstallTransports();
        fakedp::Script& s = fakedp::Current();
        s.transports = {fakedp::Driver("Modem"), fakedp::Driver("Null Modem"), {"dll\\wlan.dll", "TCP/IP LAN", true, 0}};
        s.ports[fakedp::Driver("Modem").path] = c.modemPorts;
        s.ports[fakedp::Driver("Null Modem").path] = c.nullPorts;
        std::vector<std::string> modemBox, nullBox;
        // Only frame 2 acts: it reads both boxes from the screen and BACK closes it.
        Run([&](WindowHandle dialog, int frame) {
            if (frame != 2) return;
            const ConnectScreen* screen = ScreenOf(dialog);
            modemBox = Entries(*screen->modemPortBox);
            nullBox = Entries(*screen->nullPortBox);
            ClickAt(dialog, kBackX, kBackY);
        });
        EXPECT_EQ(modemBox, c.modemBox);
        EXPECT_EQ(nullBox, c.nullBox);
    }
}

// NEXT on TCP/IP LAN opens the transport with the "net.ini" port, 0 when the key is missing,
// and hands the handle to the lobby.
TEST_F(ConnectScreenTest, TcpIpLanOpensWithTheNetIniPortAndPort0WhenConnectPortLanIsMissing) {
    struct Case {
        const char* name;
        const char* ini;
        uint32_t port;
    };
    // The first case has no ConnectPortLAN key and so expects port 0; the second expects 2301.
    // Each case deletes net.ini first so no file from an earlier case remains.
    const Case cases[] = {
        {"only the Internet's port", "[Net]\nConnectPortInternet=2500\n", 0},
        {"its own port", "[Net]\nConnectPortLAN=2301\n", 2301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakedp::Install();
        fakedp::InstallTransports();
        std::filesystem::remove(data_.root + "/net.ini");
        if (c.ini) WriteNetIni(c.ini);
        // Starting on the connection screen with the modem bandwidth profile makes the switch to
        // the LAN profile on NEXT visible.
        Shell_State().nextScreen = kScreenConnection;
        Net_UseBandwidthProfile(kNetProfileModem);  // as a modem game before left it
        uint64_t shot = 0;
        const int32_t result = Run([&](WindowHandle dialog, int frame) {
            // The screen as a new player first sees it, looked at and pinned.
            if (frame == 2 && &c == &cases[0]) shot = Snapshot("connect_screen_lan.ppm");
            if (frame == 3) ClickAt(dialog, kNextX, kNextY);
        });
        if (&c == &cases[0]) {
            // Only the first case is pinned, and SavePicture leaves the image at PicturePath for
            // inspection when the hash changes.
            EXPECT_EQ(shot, 0xfaeb6dbe5c2dfbfull) << "connect_screen_lan.ppm";
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(BoxTexts().empty());
        ASSERT_EQ(fakedp::Made().created.size(), 1u);
        const auto& made = fakedp::Made().created[0];
        EXPECT_EQ(made.path, "dll\\wlan.dll");
        // Offset 0 holds the record size 44 and offset 8 the port. Offset 36 is 0 here, while the
        // modem records have 1.
        EXPECT_EQ(Word(made.params, 0), 44u) << "the record's size";
        EXPECT_EQ(Word(made.params, 8), c.port);
        EXPECT_EQ(Word(made.params, 36), 0u);
        EXPECT_EQ(Shell_State().nextScreen, kScreenLobby);
        EXPECT_EQ(Lobby_Client().handle, made.handle);
        EXPECT_EQ(Net_GetSessionHandle(), made.handle);
        EXPECT_STREQ(Net_GetPlayerName(), "Ashwin");
        EXPECT_STREQ(Net_GetTransportPath(), "dll\\wlan.dll");
        EXPECT_TRUE(fakedp::Made().destroyed.empty()) << "the lobby keeps the handle";
        // The LAN's bandwidth: the budget now, and what the next session starts from.
        EXPECT_EQ(Net_BandwidthProfile(), kNetProfileLan);
        EXPECT_EQ(Net_Bandwidth().budget, kNetProfileLan.budget);
        // Each pass clears the session handle the screen set, so the next case starts without one.
        Net_SetSessionHandle(nullptr);
    }
}

TEST_F(ConnectScreenTest, SwitchingFromInternetToIpxClosesTheTransportAndRemovesTheServerList) {
    // The rows are LAN, Internet and IPX. Row 1 opens the Internet handle, and picking row 2 has
    // to close and destroy it and drop the server list.
    fakedp::Current().transports = {{"dll\\wlan.dll", "TCP/IP LAN", true, 0},
                                    {"dll\\winet.dll", "Internet", true, 0},
                                    fakedp::Driver("IPX")};
    DpHandle* opened = nullptr;
    bool serversWhileInternet = false, serversAfter = true, listShownAfter = true;
    Run([&](WindowHandle dialog, int frame) {
        ConnectScreen* screen = ScreenOf(dialog);
        if (frame == 2) PickRow(dialog, kControlConnectTransports, 1);
        if (frame == 3) {
            opened = screen->handle;
            serversWhileInternet = screen->servers != nullptr;
            PickRow(dialog, kControlConnectTransports, 2);
        }
        if (frame == 4) {
            serversAfter = screen->servers != nullptr;
            listShownAfter = Plat_IsWindowVisible(Plat_GetDlgItem(dialog, kControlConnectServers));
            EXPECT_EQ(screen->handle, nullptr);
            ClickAt(dialog, kBackX, kBackY);
        }
    });
    // The handle must be closed once and destroyed once, with no second destroy when BACK leaves
    // the screen.
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(serversWhileInternet);
    EXPECT_FALSE(serversAfter);
    EXPECT_FALSE(listShownAfter);
    EXPECT_EQ(fakedp::Made().closed, std::vector<DpHandle*>{opened});
    EXPECT_EQ(fakedp::Made().destroyed, std::vector<DpHandle*>{opened}) << "destroyed once, not again by BACK";
    // The lobby's poll after the screen is gone names no destroyed handle.
    for (int i = 0; i < 3; ++i) Lobby_Poll(Plat_Milliseconds() + uint32_t(100 * i));
    EXPECT_EQ(fakedp::Made().usedAfterDestroy, 0);
}

// The kind-to-layout table, seen on the screen: the backdrop and which controls each of the five
// kinds shows.
TEST_F(ConnectScreenTest, EachKindShowsItsBackdropAndItsControls) {
    // Rows 0 to 4 are Modem, Null Modem, Internet, IPX and TCP/IP LAN, the same order in which
    // seen is checked below.
    fakedp::Current().transports = {fakedp::Driver("Modem"), fakedp::Driver("Null Modem"),
                                    {"dll\\winet.dll", "Internet", true, 0}, fakedp::Driver("IPX"),
                                    {"dll\\wlan.dll", "TCP/IP LAN", true, 0}};
    struct Seen {
        std::string backdrop;
        std::vector<std::string> buttons;  // visible captioned buttons below the top bar
        bool phones, servers, initString, modemBoxes, nullBox;
        std::string heading;
    };
    const char* const backdrops[] = {"multip1", "multip1a", "multip1b", "multip1c"};
    std::vector<Seen> seen;
    Run([&](WindowHandle dialog, int frame) {
        if (frame >= 3 && frame <= 7) {  // the row picked on the frame before
            ConnectScreen* screen = ScreenOf(dialog);
            Seen s;
            for (const char* stem : backdrops) {
                // The backdrop is named by comparing the shown bitmap's bits with those of each
                // candidate loaded by file name; if none matches, backdrop stays empty.
                const ShellBitmap expected((std::string("bitmap\\") + stem + ".bmp").c_str(), 0, 0);
                if (expected.bits == screen->Shown()->bits) s.backdrop = stem;
            }
            // Only visible buttons that have a caption other than NULL are counted.
            for (const auto& b : screen->buttons)
                if (b.widget->visible && b.widget->hasCaption && std::strcmp(b.widget->caption, "NULL") != 0)
                    s.buttons.push_back(b.widget->caption);
            s.phones = Plat_IsWindowVisible(Plat_GetDlgItem(dialog, kControlConnectPhones));
            s.servers = Plat_IsWindowVisible(Plat_GetDlgItem(dialog, kControlConnectServers));
            s.initString = Plat_IsWindowVisible(Plat_GetDlgItem(dialog, kControlConnectInitString));
            s.modemBoxes = screen->modemPortBox->enabled && screen->baudBox->enabled;
            s.nullBox = screen->nullPortBox->enabled;
            s.heading = screen->listHeading->visible ? screen->listHeading->text : "";
            seen.push_back(s);
        }
        // The pick comes after the reading block, so frame 3 reads row 0 picked on frame 2, and
        // frame 7 reads row 4 before BACK.
        if (frame >= 2 && frame <= 6) PickRow(dialog, kControlConnectTransports, frame - 2);
        if (frame == 7) ClickAt(dialog, kBackX, kBackY);
    });
    ASSERT_EQ(seen.size(), 5u);
    const std::vector<std::string> common{"BACK", "OPTIONS", "New", "Delete"};
    // Adds a kind's own captions to BACK, OPTIONS, New and Delete and sorts the result, so order
    // does not matter but counts do. The modem's list holds New and Delete twice, which requires
    // two visible buttons of each.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = common;
        all.insert(all.end(), more.begin(), more.end());
        std::sort(all.begin(), all.end());
        return all;
    };
    for (Seen& s : seen) std::sort(s.buttons.begin(), s.buttons.end());
    // Modem.
    EXPECT_EQ(seen[0].backdrop, "multip1b");
    EXPECT_EQ(seen[0].buttons, with({"New", "Edit", "Delete", "Dial", "Answer", "Comm Port", "Baud Rate"}));
    EXPECT_TRUE(seen[0].phones && seen[0].initString && seen[0].modemBoxes);
    EXPECT_FALSE(seen[0].servers || seen[0].nullBox);
    EXPECT_EQ(seen[0].heading, "Phone List");
    // Null Modem.
    EXPECT_EQ(seen[1].backdrop, "multip1a");
    EXPECT_EQ(seen[1].buttons, with({"NEXT", "Comm Port"}));
    EXPECT_TRUE(seen[1].nullBox);
    EXPECT_FALSE(seen[1].phones || seen[1].servers || seen[1].initString || seen[1].modemBoxes);
    EXPECT_EQ(seen[1].heading, "");
    // Internet.
    EXPECT_EQ(seen[2].backdrop, "multip1c");
    EXPECT_EQ(seen[2].buttons, with({"NEXT"}));
    EXPECT_TRUE(seen[2].servers);
    EXPECT_FALSE(seen[2].phones || seen[2].initString || seen[2].modemBoxes || seen[2].nullBox);
    EXPECT_EQ(seen[2].heading, "Servers");
    // IPX.
    EXPECT_EQ(seen[3].backdrop, "multip1");
    EXPECT_EQ(seen[3].buttons, with({"NEXT"}));
    EXPECT_FALSE(seen[3].phones || seen[3].servers || seen[3].initString || seen[3].modemBoxes || seen[3].nullBox);
    EXPECT_EQ(seen[3].heading, "");
    // TCP/IP LAN: as IPX.
    EXPECT_EQ(seen[4].backdrop, "multip1");
    EXPECT_EQ(seen[4].buttons, seen[3].buttons);
    EXPECT_FALSE(seen[4].phones || seen[4].servers || seen[4].initString || seen[4].modemBoxes || seen[4].nullBox);
}

// A stored Internet row whose transport cannot be opened moves the selection on (row 1, or row 0
// when the stored row was not 0); with no such row the selection stays empty.
TEST_F(ConnectScreenTest, AFailingInternetTransportOnOpeningMovesTheSelection) {
    struct Case {
        const char* name;
        std::vector<ConnectTransport> transports;
        uint32_t storedRow;
        int selected;
        int kind;
    };
    const ConnectTransport lan{"dll\\wlan.dll", "TCP/IP LAN", true, 0}, net{"dll\\winet.dll", "Internet", true, 0};
    // With LAN at row 0 and Internet stored as row 1, the selection falls to row 0. Internet
    // stored as row 0 moves it to row 1. Internet alone leaves LB_GETCURSEL at -1 while the kind
    // stays Internet.
    const Case cases[] = {
        {"Internet second: to row 0", {lan, net}, 1, 0, kConnectLan},
        {"Internet first: to row 1", {net, lan}, 0, 1, kConnectLan},
        {"Internet alone: nothing selected", {net}, 0, -1, kConnectInternet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakedp::Install();
        fakedp::InstallTransports();
        fakedp::Current().transports = c.transports;
        fakedp::Current().createResult["dll\\winet.dll"] = kDpFailed;
        // The settings are loaded, changed and saved so that the screen reads connection524 from
        // the file. The Internet driver's create fails in every case.
        NetDef_Load();
        NetDef_Globals().connection524 = c.storedRow;
        NetDef_Save();
        Plat_ClearMessageBoxLog();
        int selected = -2, kind = 0;
        bool servers = true;
        Run([&](WindowHandle dialog, int frame) {
            if (frame != 2) return;
            selected = int(Plat_SendDlgItemMessage(dialog, kControlConnectTransports, LB_GETCURSEL, 0, 0));
            kind = ScreenOf(dialog)->kind;
            servers = ScreenOf(dialog)->servers != nullptr;
            ClickAt(dialog, kBackX, kBackY);
        });
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(kind, c.kind);
        // Every case shows the same single refusal and leaves no server list.
        EXPECT_FALSE(servers);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Could not open internet transport"});
    }
}

TEST_F(ConnectScreenTest, BackSavesTheSettingsGoesToTheMainMenuAndTheNextVisitFindsThem) {
    // Runs through Shell_RunScreen with the driver's connection service set, instead of Run, so
    // the shell's own move to the next screen is covered.
    ShellDriver_Services().runConnectionScreen = Connect_RunScreen;
    // Set beforehand so that BACK clearing the network-game flag is visible.
    Net_SetNetworkGame(true);
    g_act = [&](WindowHandle dialog, int frame) {
        if (frame == 2) {
            // Picks Brenna and then TCP/IP LAN at row 0, which is saved as connection524 0.
            PickRow(dialog, kControlConnectCharacters, 1);
            PickRow(dialog, kControlConnectTransports, 0);
        }
        if (frame == 3) ClickAt(dialog, kBackX, kBackY);
    };
    g_frame = 0;
    Shell_RunScreen(kScreenConnection);
    EXPECT_EQ(Shell_State().nextScreen, kScreenMain);
    EXPECT_FALSE(Net_IsNetworkGame());
    EXPECT_STREQ(Net_GetPlayerName(), "Brenna");
    ASSERT_TRUE(std::filesystem::exists(Plat_ProfilePath(kNetDefFile)));
    // Resetting to defaults first means the checks show what the file holds, not values left in
    // memory.
    NetDef_Globals() = NetDef_Defaults();
    ASSERT_TRUE(NetDef_Load());
    EXPECT_STREQ(NetDef_Globals().playerName, "Brenna");
    EXPECT_EQ(NetDef_Globals().connection524, 0u);
    // The next visit selects what was saved.
    std::string character;
    int transport = -1;
    g_frame = 0;
    // On the second visit the loaded settings must select Brenna and transport row 0.
    g_act = [&](WindowHandle dialog, int frame) {
        if (frame != 2) return;
        character = Rows(dialog, kControlConnectCharacters)
            [size_t(Plat_SendDlgItemMessage(dialog, kControlConnectCharacters, LB_GETCURSEL, 0, 0))];
        transport = int(Plat_SendDlgItemMessage(dialog, kControlConnectTransports, LB_GETCURSEL, 0, 0));
        ClickAt(dialog, kBackX, kBackY);
    };
    Shell_RunScreen(kScreenConnection);
    EXPECT_EQ(character, "Brenna");
    EXPECT_EQ(transport, 0);
}

// Dial and Answer open the modem transport on the worker while the modem popup waits; the
// popup's end hands the handle on to the lobby. Dial needs a phone number.
TEST_F(ConnectScreenTest, DialAndAnswerOpenTheModemOnTheWorkerWithTheirParameters) {
    struct Case {
        const char* name;
        bool answer;
        int phoneRow;  // -1: none selected
        int32_t result;
        const char* refusal;
        const char* number;
    };
    // Dial clicks once before any phone row is picked, which produces the refusal, then picks row
    // 1. Answer needs no number, so its phone number is empty.
    const Case cases[] = {
        {"dial the second entry (refused before one is picked)", false, 1, 1, "No phone number selected", "555 0199"},
        {"answer", true, -1, 1, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakedp::Install();
        fakedp::InstallTransports();
        fakedp::Script& s = fakedp::Current();
        s.transports = {fakedp::Driver("Modem")};
        s.ports[fakedp::Driver("Modem").path] = {{3, "modem3"}, {5, "modem5"}};
        Plat_ClearMessageBoxLog();
        Shell_State().nextScreen = kScreenConnection;
        TransportParams params;
        std::string number = "unseen";
        bool popup = false;
        const int32_t result = Run([&](WindowHandle dialog, int frame) {
            // A second running dialog means the modem popup is up, and the parameters are read
            // from the connection screen beneath it.
            if (Shell_RunningCount() > 1) {  // the modem popup: the worker has started
                popup = true;
                const ConnectScreen* screen = Outermost();
                params = screen->params;
                number = screen->params.phoneNumber ? screen->params.phoneNumber : "(null)";
                return;
            }
            if (frame == 2) {
                PickRow(dialog, kControlConnectTransports, 0);
                // Index 1 in each box selects port modem5 (id 5) and baud 38400.
                ScreenOf(dialog)->modemPortBox->Select(1);  // "modem5"
                ScreenOf(dialog)->baudBox->Select(1);       // 38400
                if (!c.answer) ClickAt(dialog, 396, 423);     // Dial, no number picked yet
            }
            if (frame == 3) {
                if (c.phoneRow >= 0) PickRow(dialog, kControlConnectPhones, c.phoneRow);
                // Dial sits at 396,423 and Answer at 520,423.
                ClickAt(dialog, c.answer ? 520 : 396, 423);
            }
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(BoxTexts(), c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{});
        EXPECT_TRUE(popup);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(params.modemStatus != nullptr, true);
        ASSERT_EQ(fakedp::Made().created.size(), 1u);
        const auto& made = fakedp::Made().created[0];
        EXPECT_EQ(made.path, fakedp::Driver("Modem").path);
        // Port 5 sits at offset 8 and baud 38400 at offset 12. Offset 36 is 1 here, where the LAN
        // record had 0.
        EXPECT_EQ(Word(made.params, 0), 44u);
        EXPECT_EQ(Word(made.params, 8), 5u) << "the modem box's port";
        EXPECT_EQ(Word(made.params, 12), 38400u);
        EXPECT_EQ(Word(made.params, 20), 12345u);
        EXPECT_EQ(Word(made.params, 36), 1u);
        EXPECT_EQ(Shell_State().nextScreen, kScreenLobby);
        EXPECT_EQ(Net_GetSessionHandle(), made.handle);
        EXPECT_EQ(Lobby_Client().handle, made.handle);
        // The chosen speed and port index are kept in the saved settings globals.
        EXPECT_EQ(NetDef_Globals().modemSpeed, 38400u);
        EXPECT_EQ(NetDef_Globals().connection512, 1u) << "the modem port's index";
        Net_SetSessionHandle(nullptr);
    }
}

