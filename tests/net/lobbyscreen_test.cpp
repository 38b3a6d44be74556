// The rooms and games lobby (screen 14) run by the shell's screen loop over a headless window on
// the virtual clock. The lobby's searches and listings come from the scripted library of
// support/fake_lobby_dp (a room "Gravenholt" with the peer "B" and this machine's "A", games in
// each state); the screen's handle is a real library handle on loopback, destroyed for real when
// the screen is left (the library's door records it). Creating and joining a game are the game's
// own (the create-game popup typed into by the test, the sessions opened at the library's door),
// and so is the staging room they lead to, which the test plays through to the game's launch or
// leaves. The missions are files of the data root's index, and the content checksum is this
// machine's own over them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/bytes.h"
#include "core/checksum.h"
#include "core/filecache.h"
#include "core/game.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbyscreen.h"
#include "lobby/lobbysettings.h"
#include "lobby/netdialogs.h"
#include "net/drawn_label.h"
#include "net/net_layer_fixture.h"
#include "net/screen_window.h"
#include "net/netglobals.h"
#include "net/netwire.h"
#include "net/sessiondesc.h"
#include "platform/dialog_gallery.h"
#include "platform/document.h"
#include "platform/draw.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/tiny_font.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell/shellwidgets.h"
#include "shell_pictures.h"
#include "support/dialog_input.h"
#include "support/data_root_fixture.h"
#include "support/fake_lobby_dp.h"
#include "support/frame_fixture.h"

namespace {

using namespace dialogtest;

constexpr uint16_t kRoomKey = 5;
// This machine's checksum of "multDM01" over the files it has now.
uint32_t Content() { return CRC32_GameContent("multDM01"); }

// Mission files in the data root's index, each holding the given bytes.
void HaveMissions(ScratchDataRoot& data, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<content::ArchiveRecord> records;
    for (const auto& [name, bytes] : files) records.push_back({name, bytes});
    data.Install(records);
}

std::function<void(WindowHandle, int)> g_act;
int g_frame = 0;
void ActFrame() {
    ++g_frame;
    const WindowHandle current = Shell_State().currentDialog;
    if (g_frame > 400) {  // a screen that never closes fails the test instead of hanging it
        ADD_FAILURE() << "the screen did not close";
        Shell_DestroyDialog(current, 0);
        return;
    }
    if (g_act) g_act(current, g_frame);
}

void ClickBack(WindowHandle dialog) { ClickAt(dialog, 76, 17); }
void ClickJoin(WindowHandle dialog) { ClickAt(dialog, 540, 462); }
void ClickCreate(WindowHandle dialog) { ClickAt(dialog, 560, 17); }
// The small player buttons: W, M, K, I, E, P from x 36, 20 apart.
void ClickSmall(WindowHandle dialog, char which) {
    const std::string order = "WMKIEP";
    ClickAt(dialog, 36 + 20 * int(order.find(which)) + 9, 430);
}

std::string ChatText(WindowHandle dialog) { return Plat_GetDlgItemText(dialog, kControlLobbyChat); }

LResult MainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

// What the scripted receive hands out, one a call: the library's result, the sender (0: the
// library's notices) and the bytes.
struct Received {
    int result;
    uint16_t from;
    std::vector<uint8_t> bytes;
};
std::vector<Received> g_received;
int ScriptedReceive(DpHandle*, uint16_t* from, uint16_t*, int, void* data, uint32_t* size) {
    fakedp::RunPending();  // the library runs its held callbacks from a later call
    if (g_received.empty()) return kDpNoMessage;
    const auto [result, sender, bytes] = g_received.front();
    g_received.erase(g_received.begin());
    if (result != kDpOk) return result;
    *from = sender;
    std::memcpy(data, bytes.data(), bytes.size());
    *size = uint32_t(bytes.size());
    return kDpOk;
}

// The handles the screen destroyed, recorded at the library's door before the library's own
// destroy runs.
std::vector<DpHandle*> g_destroyed;
int (*g_libraryDestroy)(DpHandle*, int) = nullptr;
int RecordedDestroy(DpHandle* handle, int flags) {
    g_destroyed.push_back(handle);
    return g_libraryDestroy(handle, flags);
}

class LobbyScreenTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        data_.Open();
        main_ = nettest::OpenScreenWindow("LobbyScreenMain", "lobby", MainProc);
        ASSERT_NE(main_, 0u);
        g_act = nullptr;
        g_frame = 0;
        g_received.clear();
        ShellDriver_Services().frame = ActFrame;
        std::filesystem::create_directories(data_.root + "/bitmap");
        static const std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures = [] {
            std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
            out.emplace_back("multi2", content::BmpBytes(content::MultiplayerBackdrop("multi2"), 8));
            out.emplace_back("popup4", content::BmpBytes(content::BlankPicture(237, 94, 0x702020), 24));
            out.emplace_back("popup", content::BmpBytes(content::BlankPicture(237, 94, 0x202070), 24));
            for (const char* stem : {"host", "mute", "dmatch", "stratgy", "king", "chicken", "private"})
                out.emplace_back(std::string("../") + stem, content::BmpBytes(content::NetStatusPicture(stem), 24));
            return out;
        }();
        for (const auto& [stem, bytes] : pictures)
            std::ofstream(data_.root + "/bitmap/" + stem + ".bmp", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream(data_.root + "/netmis.txt", std::ios::binary)
            << "multDM01 x 2 6 0 D Open Ground\r\nmultST01 x 2 4 0 S Two Bases\r\n";
        Plat_ForgetDirectoryCache();

        // This machine's handle, opened by the connection screen; "A" is its player.
        self_ = &Add();
        Net_SetSessionHandle(self_->handle);
        Net_SetPlayerName("A");
        Lobby_Rooms().transport = 5;
        fakedp::Install();
        fakedp::Current().sessions = {fakedp::Room(kRoomKey, 2, 30, true, "Gravenholt")};
        fakedp::Current().players[kRoomKey] = {fakedp::Player(40, "B"), fakedp::Player(44, "A")};
        NetLib().receive = ScriptedReceive;
        g_destroyed.clear();
        g_libraryDestroy = NetLib().destroy;
        NetLib().destroy = RecordedDestroy;
        fakedp::Current().haveSession = true;
        fakedp::Current().session = fakedp::Room(kRoomKey, 2, 30, true, "Gravenholt");

        // The missions this machine has.
        HaveMissions(data_, {{"multDM01.qmn", "multDM01"}, {"multST01.qmn", "multST01"}});
    }
    void TearDown() override {
        g_act = nullptr;
        nettest::CloseScreenWindow(main_);
        Net_Reset();
        NetLayerFixture::TearDown();
        Plat_UseRealClock();
        Plat_Shutdown();
        data_.Close();
    }

    // Runs screen 14 as the shell does; the script acts each frame with the lobby's lists filled
    // (both room players listed), popups are read and closed first, and the staging room a game
    // leads to is played through (InStaging).
    void RunLobby(const std::function<void(WindowHandle, int)>& script) {
        g_act = [&](WindowHandle dialog, int frame) {
            if (Shell_RunningCount() > 1) {
                if (Plat_GetDlgItem(dialog, kStagingPlayerList)) return InStaging(dialog);
                if (Plat_GetDlgItem(dialog, kControlPopupEdit1)) {
                    // The create-game popup: the name shown erased key by key, the test's typed.
                    ++namePopups_;
                    const std::string shown = Plat_GetDlgItemText(dialog, kControlPopupEdit1);
                    for (size_t i = 0; i < shown.size(); ++i)
                        Plat_SendDlgItemMessage(dialog, kControlPopupEdit1, WM_CHAR, WParam(VK_BACK), 0);
                    for (char c : gameName_)
                        Plat_SendDlgItemMessage(dialog, kControlPopupEdit1, WM_CHAR, WParam(uint8_t(c)), 0);
                } else {
                    popups_.push_back(Plat_GetDlgItemText(dialog, kControlPopupText));
                }
                Plat_SendMessage(dialog, WM_COMMAND, WParam(popupAnswer_), 0);
                return;
            }
            inStaging_ = false;
            if (Rows(dialog, kControlLobbyRoomPlayers).size() < 2) return;
            script(dialog, frame);
        };
        Shell_RunScreen(kScreenLobby);
        // The handle the screen destroyed is not the fixture's to destroy again.
        for (DpHandle* gone : g_destroyed)
            if (self_ && gone == self_->handle) self_->handle = nullptr;
    }

    // The staging room, run for real over the game's session (game 9 from here on: the one
    // joined, or the one created). The player presses LAUNCH until his own row is ready, or leaves
    // by BACK when the test says so (launchStaging_ false). Alone as host he launches the game; as
    // a joiner (with the host "B" in the room) he starts once the host's launch greeting ("SL",
    // this machine's checksum) arrives, the session's description naming the mission with that
    // checksum. staging_ records, for each room opened, whether this machine hosts it.
    void InStaging(WindowHandle dialog) {
        if (!inStaging_) {
            inStaging_ = true;
            greeted_ = false;
            const bool host = Net_IsHost();
            staging_.push_back(host);
            fakedp::Desc game = fakedp::Game(9, host ? 1 : 2, 8, kDpJoinable, host ? "" : "multDM01");
            Desc_SetChecksum(game.data(), host ? 0 : Content());
            fakedp::Current().session = game;
            fakedp::Current().players[9] = host ? std::vector<DpPlayerRecord>{fakedp::Player(44, "A")}
                                                : std::vector<DpPlayerRecord>{fakedp::Player(40, "B"), fakedp::Player(44, "A")};
        }
        if (!launchStaging_) return ClickAt(dialog, 76, 17);  // BACK
        const PlayerEntry* own = Lobby_StagingPlayers().Find(44);
        if (!own || Net_GetLocalPlayerId() != 44) return;
        if (!own->ready) return ClickAt(dialog, 560, 17);  // LAUNCH
        if (Net_IsHost() || greeted_) return;
        std::vector<uint8_t> launch(kMsgSLSize, 0);
        launch[0] = 'S';
        launch[1] = 'L';
        Bytes_SetU32(launch.data() + 2, Content());
        g_received.push_back({kDpOk, 40, launch});
        greeted_ = true;
    }

    // Another run of the screen on a new handle, as after the connection screen again.
    void Fresh() {
        self_ = &Add();
        Net_SetSessionHandle(self_->handle);
        Net_SetLocalPlayerId(kNetNoPlayer);
        g_destroyed.clear();
        popups_.clear();
        staging_.clear();
        opensBefore_ = fakedp::Made().opened.size();
        g_frame = 0;
        g_received.clear();
        Shell_State().nextScreen = kScreenNone;
        Lobby_Staging().lastLaunchValue = 0;
        Game_SetState(kStateShell);  // a game launched before has ended
    }

    // After a way out: the handle is gone everywhere and a later poll does not reach it.
    void ExpectHandleForgotten() {
        EXPECT_EQ(g_destroyed.size(), 1u);
        EXPECT_EQ(Net_GetSessionHandle(), nullptr);
        EXPECT_EQ(Lobby_Client().handle, nullptr);
        EXPECT_EQ(Shell_State().nextScreen, kScreenConnection);
        g_received = {{kDpServerLost, 0, {}}};
        Lobby_Poll(200000);  // a message read would reach the destroyed handle: none is made
        EXPECT_EQ(g_received.size(), 1u);
    }

    ScratchDataRoot data_;
    WindowHandle main_ = 0;
    std::vector<std::string> popups_;
    std::vector<bool> staging_;   // each staging room opened: whether as host
    bool launchStaging_ = true;   // the player launches from the staging room, else leaves it
    bool inStaging_ = false, greeted_ = false;
    // The sessions the game opened since the screen's run began (the joined game's, or a new game's
    // as its host), by their key or name: what reached the library's door.
    int Opened(const std::function<bool(const fakedp::Desc&)>& which) const {
        int n = 0;
        const auto& opened = fakedp::Made().opened;
        for (size_t i = opensBefore_; i < opened.size(); ++i) n += which(opened[i]) ? 1 : 0;
        return n;
    }
    int Joins() const {
        return Opened([](const fakedp::Desc& d) { return d[15] == 9 && d[16] == 0; });
    }
    int Created(const char* name) const {
        return Opened([name](const fakedp::Desc& d) {
            return d[15] == 0 && d[16] == 0 && std::strncmp(reinterpret_cast<const char*>(d.data() + 23), name, 32) == 0;
        });
    }
    size_t opensBefore_ = 0;
    int popupAnswer_ = IDOK;  // how the script answers a popup
    std::string gameName_;    // what the player types as a new game's name
    int namePopups_ = 0;
};

}  // namespace

// ---- the rows, without a screen ----------------------------------------------------------------

TEST(LobbyScreenRows, AGamesStateAndColoursFollowMissingLockedFullOpenInThatOrder) {
    MapList missions;
    missions.Add("multDM01", 2, 6, "Open Ground", 'D');
    struct Case {
        const char* name;
        bool exists;
        uint8_t flags;
        int current, max;
        LobbyGameState state;
        uint32_t text, fill;
    } cases[] = {
        {"missing beats locked and full", false, 0, 8, 8, LobbyGameState::Missing, 0xFF0000, 0x640000},
        {"locked beats full", true, 0, 8, 8, LobbyGameState::Locked, 0x969696, 0x323232},
        {"full", true, kDpJoinable, 6, 6, LobbyGameState::Full, 0x009600, 0x002800},
        {"open", true, kDpJoinable, 1, 6, LobbyGameState::Open, 0x00FF00, 0x006400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionEntry game;
        const fakedp::Desc d = fakedp::Game(9, c.current, c.max, c.flags, "multDM01");
        std::memcpy(game.desc, d.data(), sizeof game.desc);
        const LobbyGameRow row = LobbyScreen_GameRow(game, missions, c.exists);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.selectedFill, c.fill);
    }
}

TEST(LobbyScreenRows, AKnownMissionWithALowerMaximumShowsThatMaximumAndItsType) {
    MapList missions;
    missions.Add("multDM01", 2, 6, "Open Ground", 'D');
    missions.Add("multST01", 2, 4, "Two Bases", 'S');
    struct Case {
        const char* mission;
        int max;
        int shown;
        char type;
        LobbyGameState state;
    } cases[] = {
        {"multST01", 8, 4, 'S', LobbyGameState::Full},  // 4 of 4 once lowered
        {"multDM01", 8, 6, 'D', LobbyGameState::Open},
        {"MULTDM01", 3, 3, 'D', LobbyGameState::Open},  // a higher mission maximum changes nothing
        {"other", 8, 8, 0, LobbyGameState::Open},       // not listed: no type, the game's maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        SessionEntry game;
        const fakedp::Desc d = fakedp::Game(9, 4 - (c.max == 3 ? 2 : 0), c.max, kDpJoinable, c.mission);
        std::memcpy(game.desc, d.data(), sizeof game.desc);
        const LobbyGameRow row = LobbyScreen_GameRow(game, missions, true);
        EXPECT_EQ(row.maximum, c.shown);
        EXPECT_EQ(row.type, c.type);
        EXPECT_EQ(row.state, c.state);
    }
}

TEST(LobbyScreenRows, OnlyPlainMissionNamesMakeFileNames) {
    struct Case {
        const char* bytes;
        const char* name;
        bool safe;
    } cases[] = {
        {"multDM01", "multDM01", true},
        {"mult_01.q", "mult_01", true},      // cut at the dot
        {"\xEDult01", "mult01", true},       // bit 7 is a flag, not part of the name
        {"a/b", "a/b", false},
        {"a\\b", "a\\b", false},
        {"a\x01" "b", "a\x01" "b", false},
        {"../x", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fakedp::Desc d = fakedp::Game(9, 1, 4, kDpJoinable, c.bytes);
        EXPECT_EQ(LobbyScreen_MissionName(d.data()), c.name);
        EXPECT_EQ(Lobby_MissionNameSafe(c.name), c.safe);
    }
    EXPECT_EQ(Lobby_Printable("a\x01" "b\x7F"), "a?b?");
}

TEST(LobbyScreenOpener, OnlyPlainMailAndWebAddressesAreOpened) {
    struct Case {
        const char* target;
        bool allowed;
    } cases[] = {
        {"mailto:b@example.org", true},
        {"MAILTO:b.c+d@example.org", true},
        {"mailto:", false},
        {"mailto:nobody", false},
        {"mailto:-x@y", false},             // an option to the opener
        {"mailto:b@x;rm -rf ~", false},
        {"mailto:b@x?subject=z", false},
        {"http://example.org/a?b=c", true},
        {"https://example.org", true},
        {"https://", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n", false},
        {"javascript:x", false},
        {"file:///etc/passwd", false},
        {"--help", false},
        {"", false},
    };
    Plat_ClearOpenedDocuments();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Plat_DocumentAllowed(c.target), c.allowed);
    }
    Plat_Init(BackendKind::Headless);
    EXPECT_TRUE(Plat_OpenDocument("https://example.org"));
    EXPECT_FALSE(Plat_OpenDocument("javascript:x"));
    EXPECT_EQ(Plat_OpenedDocuments(), std::vector<std::string>{"https://example.org"});
    Plat_Shutdown();
    Plat_ClearOpenedDocuments();
}

// ---- the screen --------------------------------------------------------------------------------

TEST_F(LobbyScreenTest, APeerInTheRoomAndTheGamesShowAndBackGoesToTheConnectionScreen) {
    fakedp::Current().sessions.push_back(fakedp::Game(9, 1, 8, kDpJoinable, "multDM01"));
    fakedp::Current().sessions.push_back(fakedp::Game(10, 2, 8, kDpJoinable, "multST01"));
    fakedp::Current().sessions.push_back(fakedp::Game(11, 1, 8, 0, "multDM01"));
    fakedp::Current().sessions.push_back(fakedp::Game(12, 1, 8, kDpJoinable, "gone"));
    fakedp::Current().players[9] = {fakedp::Player(48, "C")};
    std::vector<std::string> rooms, players, games, gamePlayers;
    std::string chat;
    bool said = false;
    uint64_t shot = 0;
    RunLobby([&](WindowHandle dialog, int) {
        rooms = Rows(dialog, kControlLobbyRooms);
        players = Rows(dialog, kControlLobbyRoomPlayers);
        games = Rows(dialog, kControlLobbyGames);
        gamePlayers = Rows(dialog, kControlLobbyGamePlayers);
        if (games.size() < 4 || gamePlayers.empty() || Net_GetLocalPlayerId() != 44) return;
        if (!said) {
            said = true;
            g_received.push_back({kDpOk, 40, {'P', 'C', 'h', 'e', 'l', 'l', 'o', 0}});
            return;
        }
        chat = ChatText(dialog);
        if (chat.empty()) return;
        if (!shot) {
            Plat_DialogFlush();
            Picture picture;
            picture.width = kPlatCanvasWidth;
            picture.height = kPlatCanvasHeight;
            const uint32_t* canvas = Plat_CanvasPixels(main_);
            for (int i = 0; i < kPlatCanvasWidth * kPlatCanvasHeight; ++i) {
                picture.bytes.push_back(uint8_t(canvas[i]));
                picture.bytes.push_back(uint8_t(canvas[i] >> 8));
                picture.bytes.push_back(uint8_t(canvas[i] >> 16));
            }
            EXPECT_TRUE(SavePicture(picture, PicturePath("lobby_screen.ppm")));
            shot = Fnv1a64(picture.bytes);
            return;
        }
        ClickBack(dialog);
    });
    EXPECT_EQ(shot, 0x15bffc3bdb551a35ull) << "lobby_screen.ppm";
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_NE(rooms[0].find("Gravenholt"), std::string::npos);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].substr(0, 1), "B");
    EXPECT_EQ(players[1].substr(0, 1), "A");
    EXPECT_EQ(games.size(), 4u);
    EXPECT_EQ(gamePlayers, std::vector<std::string>{"C"});
    EXPECT_EQ(chat, "<B> hello\r\n");
    EXPECT_TRUE(popups_.empty());
    ExpectHandleForgotten();
}

// A game's mission is looked for in this machine's index, and its content compared with the
// host's. A peer's mission name that could not be a file name is never looked up: a file of that
// very name in the index, where a lookup would find it, changes nothing.
TEST_F(LobbyScreenTest, JoinGameChecksTheMissionsContentAndOpensTheStagingRoomAsJoiner) {
    constexpr uint32_t kOwn = 0xFFFFFFFF;  // this machine's checksum of the mission
    struct Case {
        const char* name;
        const char* mission;
        uint32_t gameChecksum;
        uint32_t announced;  // the last "SL"
        const char* file;    // the mission file the index holds ("" none)
        const char* bytes;   // and what it holds ("": an empty file)
        const char* popup;   // "" when the staging room opens
    } cases[] = {
        {"the game's checksum matches", "multDM01", kOwn, 0, "multDM01.qmn", "multDM01", ""},
        {"the announced checksum matches", "multDM01", 1, kOwn, "multDM01.qmn", "multDM01", ""},
        {"neither matches, the file exists", "multDM01", 1, 2, "multDM01.qmn", "multDM01",
         "Mission Version Mismatch, please upgrade"},
        {"neither matches, the file is empty", "multDM01", 1, 2, "multDM01.qmn", "", "Mission multDM01.qmn not found"},
        {"the file is missing", "multDM01", kOwn, 0, "", "", "Mission multDM01.qmn not found"},
        {"a name that is no file name", "a\x01/b", kOwn, 0, "a\x01/b.qmn", "x", "Mission a?/b.qmn not found"},
        {"a name that climbs out of the data root", "../x", kOwn, 0, "../x.qmn", "x", "Mission ../x.qmn not found"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) Fresh();
        first = false;
        std::vector<std::pair<std::string, std::string>> files = {{"multST01.qmn", "multST01"}};
        if (*c.file) files.emplace_back(c.file, c.bytes);
        HaveMissions(data_, files);
        if (*c.file) {
            ASSERT_TRUE(Cache_ItemExists(c.file)) << "a lookup of the name finds the file";
        }
        const auto checksum = [](uint32_t value) { return value == kOwn ? Content() : value; };
        fakedp::Desc game = fakedp::Game(9, 1, 8, kDpJoinable, c.mission);
        Desc_SetChecksum(game.data(), checksum(c.gameChecksum));
        fakedp::Current().sessions = {fakedp::Room(kRoomKey, 2, 30, true, "Gravenholt"), game};
        Lobby_Staging().lastLaunchValue = checksum(c.announced);
        bool clicked = false;
        RunLobby([&](WindowHandle dialog, int) {
            if (clicked) return ClickBack(dialog);
            if (Rows(dialog, kControlLobbyGames).empty() || Net_GetLocalPlayerId() != 44) return;
            PickRow(dialog, kControlLobbyGames, 0);
            ClickJoin(dialog);
            clicked = true;
        });
        EXPECT_TRUE(clicked);
        if (*c.popup) {
            EXPECT_EQ(popups_, std::vector<std::string>{c.popup});
            EXPECT_TRUE(staging_.empty());
            EXPECT_EQ(Joins(), 0);
            EXPECT_EQ(Shell_State().nextScreen, kScreenConnection);
        } else {
            EXPECT_TRUE(popups_.empty());
            EXPECT_EQ(Joins(), 1);
            EXPECT_EQ(staging_, std::vector<bool>{false});  // as joiner
            EXPECT_EQ(Game_GetState(), kStateRun) << "the staging room started the game";
            EXPECT_EQ(Shell_State().nextScreen, kScreenNone) << "the launched game's mission comes next";
            EXPECT_STREQ(Net_GetMissionFile(), "multDM01.qmn");
            EXPECT_TRUE(Net_IsNetworkGame());
            EXPECT_FALSE(Net_IsHost());
            EXPECT_TRUE(g_destroyed.empty()) << "the game goes on with the handle";
        }
    }
}

TEST_F(LobbyScreenTest, CreateGameNeedsANameAndOpensTheStagingRoomAsHost) {
    std::string chat;
    // No name: the line, and the lobby stays.
    gameName_ = "";
    RunLobby([&](WindowHandle dialog, int) {
        if (namePopups_ == 0 && chat.empty() && ChatText(dialog).empty()) {
            ClickCreate(dialog);
            chat = ChatText(dialog);
            return;
        }
        ClickBack(dialog);
    });
    EXPECT_EQ(chat, "You must enter a game name.\r\n");
    EXPECT_EQ(namePopups_, 1);
    EXPECT_EQ(Opened([](const fakedp::Desc& d) { return d[15] == 0 && d[16] == 0; }), 0) << "no game opened";
    EXPECT_TRUE(staging_.empty());

    Fresh();
    gameName_ = "g";
    launchStaging_ = false;  // the staging room is left: back in the lobby, which goes on
    int opened = 0;
    RunLobby([&](WindowHandle dialog, int) {
        if (opened == 0) {
            ClickCreate(dialog);
            ++opened;
            return;
        }
        if (opened == 1) {
            launchStaging_ = true;  // this time the game is launched
            ClickCreate(dialog);
            ++opened;
        }
    });
    EXPECT_EQ(Created("g"), 2);
    EXPECT_EQ(staging_, (std::vector<bool>{true, true}));
    EXPECT_EQ(Game_GetState(), kStateRun) << "the second staging room launched the game";
    EXPECT_TRUE(Net_IsHost());
    EXPECT_EQ(Shell_State().nextScreen, kScreenNone);
    EXPECT_TRUE(g_destroyed.empty());
}

TEST_F(LobbyScreenTest, TheLobbysPollLeavesTheSessionToTheStagingRoomAboveIt) {
    // The staging room pumps the game's session itself; the lobby's timer still fires under it
    // and must not read the room's messages (a joiner lost the host's settings so).
    int pausedFrames = 0;
    size_t heldWhilePaused = 0;
    bool resumed = false;
    RunLobby([&](WindowHandle dialog, int) {
        if (Net_GetLocalPlayerId() != 44) return;
        if (pausedFrames == 0) {
            Lobby_Staging().active = true;
            g_received.push_back({kDpOk, 40, {'P', 'C', 'h', 'i', 0}});
        }
        if (pausedFrames < 30) {  // a second of shell frames: some twenty of the lobby's polls
            ++pausedFrames;
            heldWhilePaused = g_received.size();
            return;
        }
        Lobby_Staging().active = false;
        if (!g_received.empty()) return;
        resumed = true;
        ClickBack(dialog);
    });
    EXPECT_EQ(heldWhilePaused, 1u) << "nothing read while the staging room is up";
    EXPECT_TRUE(resumed) << "the lobby reads again once it is gone";
}

TEST_F(LobbyScreenTest, EnterOnAnEmptyChatEntryDoesNothing) {
    std::vector<std::string> seen;
    int step = 0;
    RunLobby([&](WindowHandle dialog, int) {
        if (step == 0) seen.push_back(ChatText(dialog));
        const char* typed[] = {"", "/players"};
        if (step < 2) {
            Plat_SetDlgItemText(dialog, kControlLobbyEntry, typed[step]);
            Plat_SendMessage(dialog, WM_COMMAND, IDOK, 0);
            seen.push_back(ChatText(dialog));
            ++step;
            return;
        }
        ClickBack(dialog);
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], seen[0]) << "an empty line prints and sends nothing";
    EXPECT_EQ(seen[2], seen[0] + "#0: B\r\n#1: A\r\n");
}

TEST_F(LobbyScreenTest, ASilentHostOrModemClosesTheLobbyAndALostRoomIsALine) {
    struct Case {
        const char* name;
        int result;
        const char* popup;
    } cases[] = {
        {"host silent", kDpServerLost, "Host is not responding"},
        {"modem silent", kDpSessionLost, "Modem is not responding"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) Fresh();
        first = false;
        RunLobby([&](WindowHandle, int) {
            if (g_received.empty()) g_received.push_back({c.result, 0, {}});
        });
        EXPECT_EQ(popups_, std::vector<std::string>{c.popup});
        ExpectHandleForgotten();
    }

    Fresh();
    std::string chat;
    bool lost = false;
    RunLobby([&](WindowHandle dialog, int) {
        if (!lost) {
            g_received.push_back({kDpOk, 0, {'d', '9', 0, 0}});
            lost = true;
            return;
        }
        chat = ChatText(dialog);
        if (chat.find("Lost") != std::string::npos) ClickBack(dialog);
    });
    EXPECT_NE(chat.find("Lost connection to current room.\r\n"), std::string::npos) << chat;
    EXPECT_TRUE(popups_.empty());
    ExpectHandleForgotten();
}

TEST_F(LobbyScreenTest, PlayerInformationNeedsASelectionAndOnlyPlainAddressesAreOpened) {
    PlayerInfo info;
    info.email = "b@example.org";
    info.web = "javascript:x";
    const std::vector<uint8_t> record = PlayerInfo_Encode(info);
    Lobby_RoomPlayers().getData = [&](DpHandle*, uint16_t id, uint16_t, void* buffer, uint32_t* size) {
        if (id != 40 || *size < record.size()) return kDpFailed;
        std::memcpy(buffer, record.data(), record.size());
        *size = uint32_t(record.size());
        return kDpOk;
    };
    std::vector<std::string> lines;
    int step = 0;
    RunLobby([&](WindowHandle dialog, int) {
        const std::string before = ChatText(dialog);
        switch (step++) {
            case 0: ClickSmall(dialog, 'I'); break;  // nobody selected
            case 1:
                PickRow(dialog, kControlLobbyRoomPlayers, 0);  // B
                ClickSmall(dialog, 'P');
                break;
            case 2: ClickSmall(dialog, 'E'); break;
            case 3: ClickSmall(dialog, 'I'); break;
            default: return ClickBack(dialog);
        }
        lines.push_back(ChatText(dialog).substr(before.size()));
    });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "<get info> \r\nSelect a player first.\r\n");
    EXPECT_EQ(lines[1], "<go to page> : \r\nPlayer named B \r\nhas not provided a web page address.\r\n");
    EXPECT_EQ(lines[2], "") << "the address is opened instead";
    EXPECT_EQ(lines[3],
              "<get info> \r\nPlayer named B\r\nEmail: b@example.org\r\nWeb Page: javascript:x\r\n"
              "Player Information: \r\n has not provided a description.\r\n");
    EXPECT_EQ(Plat_OpenedDocuments(), std::vector<std::string>{"mailto:b@example.org"});
}

TEST_F(LobbyScreenTest, OnAModemLinkThereAreNoAddressButtonsAndBackAsksFirst) {
    Lobby_Rooms().transport = 1;
    PlayerInfo info;
    info.email = "b@example.org";
    const std::vector<uint8_t> record = PlayerInfo_Encode(info);
    Lobby_RoomPlayers().getData = [&](DpHandle*, uint16_t, uint16_t, void* buffer, uint32_t* size) {
        std::memcpy(buffer, record.data(), record.size());
        *size = uint32_t(record.size());
        return kDpOk;
    };
    std::string before, after;
    size_t askedBefore = 0;
    int step = 0;
    RunLobby([&](WindowHandle dialog, int) {
        switch (step++) {
            case 0:
                PickRow(dialog, kControlLobbyRoomPlayers, 0);
                before = ChatText(dialog);
                ClickSmall(dialog, 'E');
                ClickSmall(dialog, 'P');
                after = ChatText(dialog);
                break;
            case 1:
                popupAnswer_ = IDCANCEL;  // "no": the lobby goes on
                ClickBack(dialog);
                askedBefore = popups_.size();
                break;
            default:
                popupAnswer_ = IDOK;
                ClickBack(dialog);
        }
    });
    EXPECT_EQ(after, before) << "nothing where E and P would be";
    EXPECT_TRUE(Plat_OpenedDocuments().empty());
    EXPECT_EQ(askedBefore, 1u);
    EXPECT_GE(step, 3) << "the lobby went on after no";
    EXPECT_EQ(popups_, (std::vector<std::string>{"Disconnect Modem?", "Disconnect Modem?"}));
    ExpectHandleForgotten();
}

TEST_F(LobbyScreenTest, WithoutAnOpenTransportTheConnectionScreenComesFirst) {
    Net_SetSessionHandle(nullptr);
    RunLobby([](WindowHandle, int) {});
    EXPECT_EQ(g_frame, 0) << "no screen ran";
    EXPECT_EQ(Shell_State().nextScreen, kScreenConnection);
    EXPECT_EQ(fakedp::Made().enumSessions, 0);
}

// The player's clicks as the window system hands them to the game: posted to the main window and
// routed to what lies under the pointer, with the lobby's polls running between them.
TEST_F(LobbyScreenTest, TheFirstJoinGameClickOnAPickedGameOpensTheStagingRoom) {
    struct Case {
        const char* name;
        bool rowReleaseLost;  // the row's release went to another window
        bool refreshBetween;  // the host's new map reaches the list between JOIN GAME's press and release
    } cases[] = {{"a plain click", false, false},
                 {"the list refreshed between the press and the release", false, true},
                 {"the row's release lost", true, false}};
    const auto listed = [](const char* mission) {
        fakedp::Desc game = fakedp::Game(9, 1, 8, kDpJoinable, mission);
        Desc_SetChecksum(game.data(), CRC32_GameContent(mission));
        fakedp::Current().sessions = {fakedp::Room(kRoomKey, 2, 30, true, "Gravenholt"), game};
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) Fresh();
        first = false;
        listed("multDM01");
        const auto post = [this](uint32_t message, int x, int y) {
            Plat_PostMessage(main_, message, message == WM_LBUTTONDOWN ? 1 : 0, Point(x, y));
        };
        int step = 0, waited = 0;
        RunLobby([&](WindowHandle dialog, int) {
            if (Rows(dialog, kControlLobbyGames).empty() || Net_GetLocalPlayerId() != 44) return;
            if (step == 0) {  // the game's row
                post(WM_MOUSEMOVE, 530, 67);
                post(WM_LBUTTONDOWN, 530, 67);
                if (!c.rowReleaseLost) post(WM_LBUTTONUP, 530, 67);
                ++step;
            } else if (step == 1) {  // JOIN GAME pressed
                post(WM_MOUSEMOVE, 540, 462);
                post(WM_LBUTTONDOWN, 540, 462);
                if (c.refreshBetween) listed("multST01");
                ++step;
            } else if (step == 2) {  // and let go, once the list shows what it waited for
                if (c.refreshBetween && LobbyScreen_MissionName(Lobby_Games().entries[0]->desc) != "multST01") return;
                post(WM_LBUTTONUP, 540, 462);
                ++step;
            } else if (++waited > 20) {
                ClickBack(dialog);
            }
        });
        EXPECT_EQ(step, 3);
        EXPECT_EQ(Joins(), 1);
        EXPECT_EQ(staging_, std::vector<bool>{false});
        EXPECT_TRUE(popups_.empty());
    }
}

// The room players' column heads in the shell's own font: "Player", "Ping" and "%loss" each
// stand over their field of the rows (the list from x 16: the name 30 to 156, room for the
// longest name a player may choose with " (2)", the ping 160 to 192, the loss 200 to 242) and
// apart from the next (centred in their narrow boxes, "Ping" ran into "%loss"). Their boxes
// stay where the screen's layout puts them.
TEST_F(LobbyScreenTest, TheRoomPlayersColumnHeadsStandApartOverTheRowsFields) {
    gallery::RegisterFonts();
    std::vector<ColumnHead> heads;
    RunLobby([&](WindowHandle dialog, int) {
        const ShellScreen* screen = Shell_ScreenOf(dialog);
        ASSERT_NE(screen, nullptr);
        const PlatDC dc = Plat_GetDC(dialog);
        for (const char* text : {"Player", "Ping", "%loss"})
            for (const auto& label : screen->labels) {
                if (label->text != std::string(text)) continue;
                heads.push_back(DrawnColumnHead(dc, *label));
            }
        Plat_ReleaseDC(dialog, dc);
        ClickBack(dialog);
    });
    ASSERT_EQ(heads.size(), 3u);
    const std::pair<int, int> fields[] = {{30, 156}, {160, 192}, {200, 242}};
    const PlatRect boxes[] = {{30, 278, 156, 300}, {160, 278, 192, 300}, {200, 278, 242, 300}};
    for (size_t i = 0; i < heads.size(); ++i) {
        const ColumnHead& h = heads[i];
        SCOPED_TRACE(h.text);
        ExpectHeadOverItsField(heads, i, fields[i]);
        EXPECT_EQ(h.rect.left, boxes[i].left);
        EXPECT_EQ(h.rect.top, boxes[i].top);
        EXPECT_EQ(h.rect.right, boxes[i].right);
        EXPECT_EQ(h.rect.bottom, boxes[i].bottom);
    }
}
