// The network dialogs run by the shell's dialog runner, headless, on the virtual clock, with
// other machines played by library handles in this process. In a hosted game on "multDM01" that
// a scripted peer joined, Escape opens the in-game dialog, which lists both players, names what
// its buttons do, steps its chat, reports the standings on LEAVE GAME and closes on the peer's
// kick. The staging room as host and as joiner, its chat arrows and help line, the success lines
// of getting in; the network shell start with and without a live session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/bytes.h"
#include "core/checksum.h"
#include "core/game.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbysettings.h"
#include "net/drawn_label.h"
#include "net/net_layer_fixture.h"
#include "net/screen_window.h"
#include "lobby/netdialogs.h"
#include "lobby/netgame.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netsession.h"
#include "net/sessiondesc.h"
#include "lobby/staging.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/dialog_gallery.h"
#include "platform/tiny_font.h"
#include "shell/shellbitmap.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell/shellwidgets.h"
#include "shell_fonts.h"
#include "shell_pictures.h"
#include "support/trace_capture.h"
#include "support/dialog_input.h"
#include "support/data_root_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"
#include "support/net_fixture.h"
#include "support/net_games.h"
#include "platform/window.h"
#include "shell/hubmenus.h"

namespace {

using namespace dialogtest;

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


// The whole canvas of the window, saved under the build directory; its checksum.
uint64_t CanvasSnapshot(WindowHandle window, const std::string& name) {
    Plat_DialogFlush();
    Picture picture;
    picture.width = kPlatCanvasWidth;
    picture.height = kPlatCanvasHeight;
    const uint32_t* canvas = Plat_CanvasPixels(window);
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
std::string ClosePopup(WindowHandle popup) {
    const std::string text = Plat_GetDlgItemText(popup, kControlPopupText);
    Plat_SendMessage(popup, WM_COMMAND, IDOK, 0);
    return text;
}

// The text of the screen's label whose box starts at y (the help line: 424 in the in-game dialog,
// 440 in the staging room), "" when none.
std::string LabelAt(WindowHandle dialog, int y) {
    const ShellScreen* screen = Shell_ScreenOf(dialog);
    if (!screen) return "";
    for (const auto& label : screen->labels)
        if (label->rect.top == y) return label->text;
    return "";
}

// The chat text's first line in view after each click on its arrows ("^" at x 598, "v" at 616),
// its text made long enough to scroll.
std::vector<LResult> ChatSteps(WindowHandle dialog, int chat, const std::vector<int>& clicksAtX) {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    Plat_SetDlgItemText(dialog, chat, text.c_str());
    std::vector<LResult> first{Plat_SendDlgItemMessage(dialog, chat, EM_GETFIRSTVISIBLELINE, 0, 0)};
    for (int x : clicksAtX) {
        ClickAt(dialog, x, 258);
        first.push_back(Plat_SendDlgItemMessage(dialog, chat, EM_GETFIRSTVISIBLELINE, 0, 0));
    }
    return first;
}

LResult MainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

class NetDialogTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        data_.Open();
        main_ = nettest::OpenScreenWindow("NetDialogMain", "net", MainProc);
        ASSERT_NE(main_, 0u);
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
        nettest::CloseScreenWindow(main_);
        Net_Reset();
        NetLayerFixture::TearDown();
        Plat_UseRealClock();
        Plat_Shutdown();
        data_.Close();
    }

    uint64_t Snapshot(const std::string& name) { return CanvasSnapshot(main_, name); }

    ScratchDataRoot data_;
    WindowHandle main_ = 0;
};

}  // namespace

namespace {

// The whole game in this process hosts "g6" on "multDM01"; a scripted peer ("B") joins it frame
// by frame. Once the peer is in play the player presses Escape; on the dialog that opens, the
// run either leaves the game (after a look at the help line and the chat arrows) or has the peer
// kick the player. A game started with a map has no shell to go back to: leaving the mission
// ends the program.
class NetDialogInGame : public nettest::HostedGameFixture {
protected:
    NetDialogInGame() : HostedGameFixture(4) {}
};

struct InGameRun {
    bool kick = false;
    nettest::PeerJoin join{"g6"};
    bool escaped = false, acted = false, dialogSeen = false;
    uint16_t host = 0;
    std::vector<std::string> rows;
    bool openFlagWhileShown = false;
    std::vector<std::string> helps;  // under W, M and K
    std::vector<LResult> chatLines;
    uint64_t shot = 0;
    std::string popup;
    std::string named;  // what a headless run ending on the dialog names
    // As LEAVE GAME was pressed, or as the kick's popup showed: the game state, the shell's
    // kicked-or-ended flag, whether the dialog was gone.
    int32_t stateAfter = -1;
    bool kickedOrEnded = false, dialogGone = false;
};
InGameRun g_inGame;
nettest::Node* g_inGamePeer = nullptr;

void StepInGame(const GameRunFrame& f) {
    InGameRun& run = g_inGame;
    nettest::Node& peer = *g_inGamePeer;
    const bool in = run.join.Step(peer, Net_GetLocalPlayerId());
    const WindowHandle top = Shell_State().currentDialog;
    if (f.shell && f.shellTemplate == kTemplateNetGame) {
        run.dialogSeen = true;
        run.named = App_Globals().showing;
        run.openFlagWhileShown = Shell_State().inGameDialogOpen;
        run.rows = Rows(top, kNetGamePlayerList);
        if (run.rows.size() < 2 || run.acted) return;
        if (!run.shot) {
            run.shot = CanvasSnapshot(App_Globals().mainWindow, "net_ingame_dialog.ppm");
            return;
        }
        run.acted = true;
        if (run.kick) {
            peer.Send(run.host, {'K', 'K', 0, 0});
            return;
        }
        for (int x : {29, 65, 101}) {
            Plat_SendMessage(top, WM_MOUSEMOVE, 0, Point(x, 394));
            run.helps.push_back(LabelAt(top, 424));
        }
        run.chatLines = ChatSteps(top, kNetGameChat, {616, 598});
        ClickAt(top, 560, 17);  // LEAVE GAME
        run.stateAfter = Game_GetState();
        run.kickedOrEnded = Shell_State().kickedOrEnded;
        run.dialogGone = !Plat_IsWindow(top);
        return;
    }
    if (f.shell && run.dialogSeen && top && Plat_GetDlgItem(top, kControlPopupText)) {
        run.stateAfter = Game_GetState();
        run.popup = ClosePopup(top);
        return;
    }
    if (!run.dialogSeen && in && !f.shell && f.hasUser && !run.escaped && Net_FindPlayer(peer.id)) {
        run.host = Net_GetLocalPlayerId();
        run.escaped = GameRun_Queue("1 keydown Esc\n2 keyup Esc\n");
    }
}

GameRunResult PlayInGame(nettest::Node& peer, bool kick) {
    g_inGame = InGameRun{};
    g_inGame.kick = kick;
    g_inGamePeer = &peer;
    return GameRun_Play(nettest::HostingOptions("g6", 600, StepInGame));
}

}  // namespace

TEST_F(NetDialogInGame, EscapeOpensTheDialogWithBothPlayersAndLeaveReportsTheStandings) {
    const GameRunResult result = PlayInGame(peer, false);
    const InGameRun& run = g_inGame;
    ASSERT_TRUE(run.join.failure.empty()) << run.join.failure;
    ASSERT_TRUE(run.dialogSeen) << "the peer stopped at step " << run.join.stage;
    EXPECT_EQ(result.exitCode, 0);
    // The chat opens on what the game's chat window said: B's arrival.
    EXPECT_EQ(run.shot, 0xda28c19d34fd761full) << "net_ingame_dialog.ppm";
    ASSERT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.rows[0].substr(0, 2), "A ");
    EXPECT_EQ(run.rows[1].substr(0, 2), "B ");
    EXPECT_EQ(run.helps, (std::vector<std::string>{"Whisper to highlighted player", "Mute highlighted player",
                                                   "Kick out highlighted player"}));
    EXPECT_EQ(run.chatLines, (std::vector<LResult>{0, 1, 0}));
    EXPECT_TRUE(run.openFlagWhileShown);
    EXPECT_EQ(run.named, "the in-game multiplayer dialog");
    EXPECT_EQ(run.stateAfter, kStateShell);
    EXPECT_TRUE(run.kickedOrEnded);
    EXPECT_TRUE(run.dialogGone);
    // The mission ended there: started with a map and no shell, the program then ends.
    ASSERT_FALSE(result.frames.empty());
    EXPECT_EQ(result.frames.back().shellTemplate, kTemplateNetGame);
    EXPECT_LT(result.frames.size(), 600u);
    std::ifstream log(profileDir + "/netresult.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("start"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(std::to_string(run.host) + " 4355"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(std::to_string(peer.id) + " 4355"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("end"), std::string::npos) << text.str();
}

// Only the host kicks: a member's "KK" to the host is dropped with a trace line, and the host's
// dialog stays without the kick's popup.
TEST_F(NetDialogInGame, APeersKickOfTheHostIsRefusedAndTheDialogStays) {
    TraceCapture trace;
    PlayInGame(peer, true);
    const InGameRun& run = g_inGame;
    ASSERT_TRUE(run.join.failure.empty()) << run.join.failure;
    ASSERT_TRUE(run.dialogSeen) << "the peer stopped at step " << run.join.stage;
    ASSERT_TRUE(run.acted) << "the peer's kick went out";
    EXPECT_EQ(trace.Count("a KK of 4 bytes from " + std::to_string(peer.id) + " dropped: only the host gives it"), 1)
        << trace.All();
    EXPECT_EQ(run.popup, "");
    EXPECT_FALSE(Shell_State().kickedOrEnded);
}

namespace {

// The visible buttons' captions of a screen.
std::vector<std::string> Captions(WindowHandle dialog) {
    std::vector<std::string> out;
    if (const ShellScreen* screen = Shell_ScreenOf(dialog))
        for (const auto& b : screen->buttons)
            if (b.widget && b.widget->visible) out.emplace_back(b.widget->caption);
    return out;
}

bool Offers(WindowHandle dialog, const std::string& caption) {
    const std::vector<std::string> captions = Captions(dialog);
    return std::find(captions.begin(), captions.end(), caption) != captions.end();
}

// The dialog's chat text and line, typed into and read back.
struct ChatRun {
    nettest::PeerJoin join{"g6"};
    int stage = 0;
    uint16_t host = 0;
    std::string paneAtOpen, paneAfter, entryAfterKeys, entryAfterCommand;
    bool clickedList = false, sentBack = false, escaped = false, returnedToPlay = false;
    int32_t stateAfterEscape = -1;
    int waited = 0;
};
ChatRun g_chat;

// The peer says a line in play; the player opens the dialog with Escape, clicks the player list
// (the keys then still reach the chat line), types Slash and a word and Enter; the peer answers;
// in the chat line, empty again, Slash twice and a command; Escape closes the dialog and play
// goes on.
void StepChat(const GameRunFrame& f) {
    ChatRun& run = g_chat;
    nettest::Node& peer = *g_inGamePeer;
    const bool in = run.join.Step(peer, Net_GetLocalPlayerId());
    const WindowHandle top = Shell_State().currentDialog;
    const WindowHandle main = App_Globals().mainWindow;
    const bool dialog = f.shell && f.shellTemplate == kTemplateNetGame;
    switch (run.stage) {
        case 0:  // in play: the peer's line, then Escape once it is shown
            if (!in || f.shell || !f.hasUser || !Net_FindPlayer(peer.id)) return;
            run.host = Net_GetLocalPlayerId();
            peer.Send(run.host, {'P', 'C', 'b', 'e', 'f', 'o', 'r', 'e', 0});
            run.stage = 1;
            return;
        case 1:
            if (f.shell || Chat_History().empty()) return;
            run.escaped = GameRun_Queue("1 keydown Esc\n2 keyup Esc\n");
            run.stage = 2;
            return;
        case 2:  // the dialog: its chat, then a click on the list and the keys
            if (!dialog || Rows(top, kNetGamePlayerList).size() < 2) return;
            run.paneAtOpen = Plat_GetDlgItemText(top, kNetGameChat);
            // The player list took the focus (a click on it).
            Plat_SetFocus(Plat_GetDlgItem(top, kNetGamePlayerList));
            run.clickedList = Plat_GetFocus() == Plat_GetDlgItem(top, kNetGamePlayerList);
            for (char c : std::string("/wave")) Plat_PostMessage(main, WM_CHAR, WParam(uint8_t(c)), 0);
            run.stage = 3;
            return;
        case 3:
            if (!dialog) return;
            run.entryAfterKeys = Plat_GetDlgItemText(top, kNetGameEntry);
            Plat_PostMessage(main, WM_CHAR, 13, 0);  // Enter
            run.stage = 4;
            return;
        case 4:  // the peer heard it and answers; Slash, Slash and a command in the line
            if (!dialog || peer.Received("PC").empty()) return;
            run.sentBack = peer.Send(run.host, {'P', 'C', 'h', 'i', 0}) == kDpOk;
            for (char c : std::string("//players")) Plat_PostMessage(main, WM_CHAR, WParam(uint8_t(c)), 0);
            run.stage = 5;
            return;
        case 5:
            if (!dialog) return;
            run.entryAfterCommand = Plat_GetDlgItemText(top, kNetGameEntry);
            Plat_PostMessage(main, WM_CHAR, 13, 0);  // Enter
            run.stage = 6;
            return;
        case 6:
            if (!dialog) return;
            run.paneAfter = Plat_GetDlgItemText(top, kNetGameChat);
            if ((run.paneAfter.find("<B> hi") == std::string::npos || run.paneAfter.find("#1: B") == std::string::npos) &&
                ++run.waited < 200)
                return;
            CanvasSnapshot(App_Globals().mainWindow, "net_ingame_chat.ppm");  // for a look
            GameRun_Queue("1 keydown Esc\n2 keyup Esc\n");
            run.stage = 7;
            return;
        case 7:  // back in play
            if (f.shell) return;
            run.returnedToPlay = true;
            run.stateAfterEscape = Game_GetState();
            run.stage = 8;
            Plat_PostMessage(main, WM_CLOSE, 0, 0);
            return;
        default: return;
    }
}

}  // namespace

// In play a line heard from the peer is in the dialog's chat as it opens; with the focus on the
// player list, Slash starts the chat line as in play and the word goes there, Enter sends it to
// the peer and shows it, the peer's answer shows too; in the empty line Slash again types nothing,
// the next one begins a command, which is done here and sent to nobody; Escape closes the dialog
// back to play.
TEST_F(NetDialogInGame, EscapeClosesTheDialogAndItsChatShowsPlaysLinesAndSlashStartsALine) {
    g_chat = ChatRun{};
    g_inGamePeer = &peer;
    GameRun_Play(nettest::HostingOptions("g6", 900, StepChat));
    const ChatRun& run = g_chat;
    ASSERT_TRUE(run.join.failure.empty()) << run.join.failure;
    ASSERT_GE(run.stage, 3) << "the peer stopped at step " << run.join.stage;
    EXPECT_TRUE(run.escaped);
    EXPECT_NE(run.paneAtOpen.find("<B> before"), std::string::npos) << run.paneAtOpen;
    EXPECT_TRUE(run.clickedList);
    EXPECT_EQ(run.entryAfterKeys, "wave");
    const auto heard = peer.Received("PC");
    std::string heardText;
    for (const auto& h : heard) heardText += std::string(h.begin() + 2, h.end()) + "|";
    ASSERT_EQ(heard.size(), 1u) << "the command went to nobody: " << heardText;
    EXPECT_EQ(std::string(heard[0].begin() + 2, heard[0].end()), std::string("wave\0", 5));
    EXPECT_TRUE(run.sentBack);
    EXPECT_EQ(run.entryAfterCommand, "/players");
    EXPECT_NE(run.paneAfter.find("<A> wave"), std::string::npos) << run.paneAfter;
    EXPECT_NE(run.paneAfter.find("<B> hi"), std::string::npos) << run.paneAfter;
    EXPECT_NE(run.paneAfter.find("#1: B"), std::string::npos) << run.paneAfter;
    EXPECT_TRUE(run.returnedToPlay);
    EXPECT_EQ(run.stateAfterEscape, kStateRun);
}

namespace {

// A game launched as the lobby launches one, three players: the scripted peers B and C leave one
// after the other. Two left standing play on; once the last is gone the game is over for the
// host five seconds later: the dialog opens by itself with the end and its result and offers no
// return; a search lists the game locked (or no more); Escape goes on to the lobby.
struct EndRun {
    nettest::PeerJoin joinB{"g7"}, joinC{"g7", {}, "C"};
    nettest::Node c, watcher;
    int stage = 0;
    uint16_t host = 0;
    bool overWithTwoLeft = true;
    std::string said;
    bool returnOffered = true, leaveOffered = false;
    int waited = 0;
    bool looked = false, listedOpen = false;
    int32_t stateAfter = -1;
    bool toLobby = false;
    // The dialog opened with Escape before the last player leaves: RETURN TO GAME's place while it
    // is offered, and how many of its pixels differ from the backdrop's once the game has ended.
    bool openFirst = false, escaped = false;
    PlatRect returnPlace{};
    int returnPlaceDiffers = -1;
};
EndRun g_end;

// The pixels of the dialog's place that differ from its backdrop picture (the host's): what a
// button left there.
int DiffersFromBackdrop(const PlatRect& place) {
    Plat_DialogFlush();
    const uint32_t* canvas = Plat_CanvasPixels(App_Globals().mainWindow);
    const content::RgbPicture backdrop = content::NetDialogBackdrop("multipeh");
    int differ = 0;
    for (int y = place.top; y < place.bottom; ++y)
        for (int x = place.left; x < place.right; ++x) {
            const uint32_t c = canvas[y * kPlatCanvasWidth + x];  // 0x00BBGGRR
            const uint32_t shown = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
            if (shown != backdrop.pixels[size_t(y * backdrop.width + x)]) ++differ;
        }
    return differ;
}

void Leave(nettest::Node& node) {
    NetLib().close(node.handle);
    NetLib().destroy(node.handle, 0);
    node.handle = nullptr;
}

void StepEnd(const GameRunFrame& f) {
    EndRun& run = g_end;
    nettest::Node& b = *g_inGamePeer;
    const uint16_t local = Net_GetLocalPlayerId();
    const bool bIn = run.joinB.Step(b, local);
    const bool cIn = run.stage >= 1 && run.joinC.Step(run.c, local);
    const WindowHandle top = Shell_State().currentDialog;
    switch (run.stage) {
        case 0:
            if (!bIn || f.shell || !Net_FindPlayer(b.id)) return;
            run.host = local;
            run.stage = 1;
            return;
        case 1:  // three players: the game is the lobby's from here on
            if (!cIn || !Net_FindPlayer(run.c.id)) return;
            Net_Globals().lobbyLaunched = 1;
            Net_Globals().livesLeft = 3;  // the staging room's lives, as it launches
            Leave(b);
            run.stage = 2;
            return;
        case 2:  // B gone; give the end rule a few seconds more than it would need
            if (Net_FindPlayer(b.id)) return;
            run.stage = 3;
            return;
        case 3:
            if (run.openFirst && !run.returnPlace.right) {  // Escape: the dialog over the game
                if (!f.shell) {
                    if (!run.escaped) run.escaped = GameRun_Queue("1 keydown Esc\n2 keyup Esc\n");
                    return;
                }
                if (f.shellTemplate != kTemplateNetGame) return;
                if (const ShellScreen* screen = Shell_ScreenOf(top))
                    for (const auto& b : screen->buttons)
                        if (b.widget && b.widget->visible && std::string(b.widget->caption) == "RETURN TO GAME")
                            run.returnPlace = b.widget->rect;
                return;
            }
            if (++run.waited < 200) return;  // several game seconds with two players
            run.overWithTwoLeft = Net_Globals().sessionEndTime != 0.0f || Net_Globals().gameOver != 0;
            Leave(run.c);
            run.stage = 4;
            return;
        case 4:  // the dialog the end opens
            if (!f.shell || f.shellTemplate != kTemplateNetGame || !Net_Globals().gameOver) return;
            run.said = LabelAt(top, 44);
            if (run.said.find("ended") == std::string::npos) return;
            CanvasSnapshot(App_Globals().mainWindow, run.openFirst ? "net_ingame_end_open.ppm" : "net_ingame_end.ppm");
            if (run.returnPlace.right) run.returnPlaceDiffers = DiffersFromBackdrop(run.returnPlace);
            run.returnOffered = Offers(top, "RETURN TO GAME");
            run.leaveOffered = Offers(top, "LEAVE GAME");
            if (NetLib().create(&run.watcher.handle, "dll\\wlan.dll", nullptr, nullptr) == kDpOk) {
                uint8_t filter[kDpDescSize] = {};
                filter[0] = '_';
                NetLib().enumSessions(run.watcher.handle, filter, 0, 0, nettest::OnSession, &run.watcher);
            }
            run.stage = 5;
            return;
        case 5:  // the search's answer, then Escape
            if (run.watcher.handle) nettest::Drain(run.watcher);
            if (run.watcher.handle && !run.watcher.enumerated) return;
            run.looked = true;
            for (const auto& s : run.watcher.sessions)
                if (std::strncmp(reinterpret_cast<const char*>(s.data() + 23), "g7", 32) == 0 && (s[21] & 0x04))
                    run.listedOpen = true;
            // Escape (its key's command: the mission, and with it this program started with a
            // map, ends as the dialog closes).
            Plat_SendMessage(top, WM_COMMAND, IDCANCEL, 0);
            run.stateAfter = Game_GetState();
            run.toLobby = Shell_State().toNetScreen;
            run.stage = 7;
            return;
        default: return;
    }
}

}  // namespace

namespace {

// Plays the game to its end as StepEnd does (the dialog opened first or not), then lets go of
// what it left: the game left its session to the lobby's screen, which this run never opens.
const EndRun& PlayToTheEnd(nettest::Node& peer, bool openFirst) {
    g_end = EndRun{};
    g_end.openFirst = openFirst;
    g_inGamePeer = &peer;
    GameRun_Play(nettest::HostingOptions("g7", 1500, StepEnd));
    Net_DestroySession();
    if (DpHandle* left = Net_GetSessionHandle()) {
        Net_SetSessionHandle(nullptr);
        NetLib().destroy(left, 0);
    }
    if (g_end.c.handle) NetLib().destroy(g_end.c.handle, 0);
    if (g_end.watcher.handle) NetLib().destroy(g_end.watcher.handle, 0);
    return g_end;
}

}  // namespace

TEST_F(NetDialogInGame, WhenTheOthersLeaveTheLastPlayerSeesTheEndAndHisResultThenGoesToTheLobby) {
    const EndRun& run = PlayToTheEnd(peer, false);
    ASSERT_TRUE(run.joinB.failure.empty()) << run.joinB.failure;
    ASSERT_TRUE(run.joinC.failure.empty()) << run.joinC.failure;
    ASSERT_GE(run.stage, 4) << "B at step " << run.joinB.stage << ", C at step " << run.joinC.stage;
    EXPECT_FALSE(run.overWithTwoLeft);
    EXPECT_EQ(run.said, "The game has ended. You win");
    EXPECT_FALSE(run.returnOffered);
    EXPECT_TRUE(run.leaveOffered);
    EXPECT_TRUE(run.looked);
    EXPECT_FALSE(run.listedOpen) << "the ended game is listed locked, or not at all";
    EXPECT_EQ(run.stage, 7);
    EXPECT_EQ(run.stateAfter, kStateShell);
    EXPECT_TRUE(run.toLobby) << "the lobby, not the main menu";
}

// The same end with the dialog open before it (Escape while two still played): RETURN TO GAME
// goes from the screen, its place showing the backdrop again, not a blank button without its
// caption.
TEST_F(NetDialogInGame, WithTheDialogOpenAsTheGameEndsReturnToGameLeavesNoButtonBehind) {
    const EndRun& run = PlayToTheEnd(peer, true);
    ASSERT_TRUE(run.joinB.failure.empty()) << run.joinB.failure;
    ASSERT_TRUE(run.joinC.failure.empty()) << run.joinC.failure;
    ASSERT_GE(run.stage, 4) << "B at step " << run.joinB.stage << ", C at step " << run.joinC.stage;
    ASSERT_GT(run.returnPlace.right, run.returnPlace.left) << "RETURN TO GAME was offered while two played";
    EXPECT_EQ(run.said, "The game has ended. You win");
    EXPECT_FALSE(run.returnOffered);
    EXPECT_EQ(run.returnPlaceDiffers, 0) << "look at net_ingame_end_open.ppm";
    EXPECT_TRUE(run.leaveOffered);
    EXPECT_EQ(run.stage, 7);
    EXPECT_TRUE(run.toLobby);
}

// The in-game statistics table in the game's own shell font, laid out as its panel lays it out:
// the widest head (with the time in the zone) and a row of the widest fields (a name of 24
// characters, five-digit counts, a four-digit ping, a loss of 100) fit the panel's 612 pixels,
// each field of the row under its head. A stop every 25 characters would not fit.
TEST(NetGameStatsTable, TheWidestRowFitsThePanelWithEveryFieldUnderItsHead) {
    Plat_DrawReset();
    ShellBitmap_Reset();
    gallery::RegisterFonts();
    const PlatGdiObj font = Shell_CreateFont(Shell_FontState().face, Shell_FontState().size1, 2);
    ASSERT_NE(font, 0u);
    const PlatDC dc = Plat_CreateCompatibleDC(0);
    Plat_SelectObject(dc, font);
    const std::vector<int>& stops = NetGame_StatsTabStops();
    const auto width = [&](const std::string& text, bool ownStops) {
        PlatDrawTextParams params;
        params.tabLength = ShellTextPanel::kTabLength;
        if (ownStops) {
            params.tabStops = stops.data();
            params.tabStopCount = int(stops.size());
        }
        PlatRect r{0, 0, 612, 170};
        Plat_DrawTextEx(dc, text.c_str(), -1, &r, ShellTextPanel::kTabFormat | DT_CALCRECT, &params);
        return r.right;
    };
    const std::vector<std::string> head = {"Team", "Player", "Deaths", "Kills", "TimeInZone", "Ping"};
    const std::vector<std::string> row = {"7", std::string(24, 'W'), "99999", "99999", "1666:39", "9999", "100"};
    std::string headText, rowText;
    for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        if (i < head.size()) {
            EXPECT_EQ(width(headText, true), width(rowText, true)) << "the field under its head";
        }
        if (i < head.size()) headText += head[i] + "\t";
        rowText += row[i] + "\t";
    }
    rowText.pop_back();
    headText.pop_back();
    EXPECT_LE(width(rowText, true), 612);
    EXPECT_LE(width(headText, true), 612);
    EXPECT_GT(width(headText, false), 612) << "stops of 25 characters push the last columns out";
    Plat_DeleteDC(dc);
    Plat_DeleteObject(font);
    Plat_DrawReset();
}

TEST_F(NetDialogTest, TheNetworkShellWithoutALiveSessionSaysHeatConnectionFailed) {
    EXPECT_FALSE(NetShell_Start());
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_EQ(Plat_MessageBoxLog()[0].text, "Heat Connection failed");
    EXPECT_EQ(Plat_MessageBoxLog()[0].caption, "Error");
}

namespace {

// The staging room over this machine's session, with the one mission "multDM01", whose file
// this machine has.
class NetDialogStagingTest : public NetDialogTest {
protected:
    void SetUp() override {
        NetDialogTest::SetUp();
        std::ofstream(data_.root + "/netmis.txt", std::ios::binary) << "multDM01 x 2 6 0 D Open Ground\r\n";
        Plat_ForgetDirectoryCache();
        data_.Install({{"multDM01.qmn", "multDM01"}});
        Game_SetState(kStateShell);
    }
    // After a launch: the game's session starts with the lobby's player ready (state 4), where a
    // session of its own would look for a game or open one again and fail.
    void ExpectTheGameTakesTheLobbysSession() {
        Net_CreateSession();
        EXPECT_EQ(Net_GetSessionState(), kSessionPlayerReady);
        Net_SetSessionHandle(nullptr);  // the node's handle: the fixture destroys it
        Net_DestroySession();
    }
    // This machine hosts game "g" as player "A", alone, as this process's session.
    void HostAlone() {
        self_ = &Add();
        Host(*self_, "g", "A");
        Net_SetSessionHandle(self_->handle);
        Net_SetLocalPlayerId(self_->id);
        self_->silent = true;
    }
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
    EXPECT_EQ(shot, 0xfc9c774dce04ccb6ull) << "net_staging_room.ppm";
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
    // The game's session goes on in the lobby's session and its player: it opens no other.
    ExpectTheGameTakesTheLobbysSession();
}

namespace {

// The shell's own fonts (both sizes) in place of the tests' tiny one.
void RegisterShellFonts() {
    for (int height : {14, 12}) {
        const content::FontSpec spec = content::ShellFont(height);
        PlatFontDesc font;
        font.face = "Arial";
        font.height = spec.height;
        for (const content::GlyphSpec& g : spec.glyphs) {
            PlatFontGlyph glyph;
            glyph.width = g.width;
            for (char pixel : g.rows) glyph.mask.push_back(static_cast<uint8_t>(pixel) != 255);
            font.glyphs.push_back(std::move(glyph));
        }
        ASSERT_TRUE(Plat_RegisterFont(font));
    }
}

}  // namespace

// In the shell's own fonts every option the map shows has its caption whole on its button
// (before, "PLAYER LIMIT" was cut at both ends), and after it, on its row, room for its longest
// value ("60:00") with a clear gap on either side before the next caption (five to a row, "TIME
// LIMIT 5:00 KILL LIMIT" read as one line).
TEST_F(NetDialogStagingTest, EveryOptionCaptionFitsItsButtonAndItsValueStandsApartFromTheNext) {
    ASSERT_NO_FATAL_FAILURE(RegisterShellFonts());
    HostAlone();
    struct Seen {
        std::string caption;
        int textWidth;
        PlatRect rect;
    };
    std::vector<Seen> seen;
    int valueWidth = 0;  // "60:00", the longest value of any option
    g_act = [&](WindowHandle dialog, int frame) {
        if (frame != 3) return;
        const ShellScreen* screen = Shell_ScreenOf(dialog);
        ASSERT_NE(screen, nullptr);
        const PlatDC dc = Plat_GetDC(dialog);
        for (const char* key : {"time_limit", "kill_limit", "player_limit", "lives", "sniper", "sync_join", "comm_sat",
                                "barracks", "splinter", "team"}) {
            for (const ShellScreen::Button& b : screen->buttons) {
                if (b.key != key || !b.widget->visible) continue;
                const PlatGdiObj old = Plat_SelectObject(dc, b.widget->font);
                int width = 0;
                Plat_GetTextExtent(dc, b.widget->caption, -1, &width, nullptr);
                if (!valueWidth) Plat_GetTextExtent(dc, "60:00", -1, &valueWidth, nullptr);
                Plat_SelectObject(dc, old);
                seen.push_back({b.widget->caption, width, b.widget->rect});
            }
        }
        Plat_ReleaseDC(dialog, dc);
        ClickAt(dialog, 76, 17);  // BACK
    };
    EXPECT_EQ(Staging_Run(true), 0);
    // The deathmatch's: two limits, the player limit, the sniper rifle and the synchronous start.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2].caption, "Player Limit");
    EXPECT_GT(valueWidth, 0);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].caption);
        EXPECT_GT(seen[i].textWidth, 0);
        EXPECT_LE(seen[i].textWidth, seen[i].rect.right - seen[i].rect.left);
        EXPECT_GE(seen[i].rect.left, 10);
        EXPECT_LE(seen[i].rect.right + 6 + valueWidth, 630) << "its value inside the options' bar";
        if (i + 1 < seen.size() && seen[i + 1].rect.top == seen[i].rect.top) {
            EXPECT_GE(seen[i + 1].rect.left - seen[i].rect.right, valueWidth + 16);
        }
    }
    EXPECT_GT(seen.back().rect.top, seen.front().rect.top) << "a second row";
}

namespace {

// The dialog's labels with these texts below the section labels' line (y 250), measured in
// their fonts, in the order asked; and the status line's box.
std::vector<ColumnHead> MeasureHeads(WindowHandle dialog, const std::vector<std::string>& texts, PlatRect* status) {
    std::vector<ColumnHead> heads;
    const ShellScreen* screen = Shell_ScreenOf(dialog);
    if (!screen) return heads;
    const PlatDC dc = Plat_GetDC(dialog);
    for (const std::string& text : texts)
        for (const auto& label : screen->labels) {
            if (label->text != text || label->rect.top < 250) continue;  // not the vehicle's
            heads.push_back(DrawnColumnHead(dc, *label));
        }
    for (const auto& label : screen->labels)
        if (std::string(label->text).rfind("Player Status", 0) == 0) *status = label->rect;
    Plat_ReleaseDC(dialog, dc);
    return heads;
}

// Each head over at least half of its field (or of itself, when narrower), two pixels apart from
// the next, between the status line and the list's first row.
void ExpectHeadsOverFields(const std::vector<ColumnHead>& heads, const std::vector<std::pair<int, int>>& fields,
                           const PlatRect& status, int firstRowTop) {
    ASSERT_EQ(heads.size(), fields.size());
    for (size_t i = 0; i < heads.size(); ++i) {
        const ColumnHead& h = heads[i];
        SCOPED_TRACE(h.text);
        ExpectHeadOverItsField(heads, i, fields[i]);
        EXPECT_GE(h.rect.top, status.bottom);
        EXPECT_LE(h.rect.bottom, firstRowTop);
    }
}

// What a dialog's third frame shows of its player list: the heads, the status line's box and the
// list's box. `run` runs the dialog; `close` ends it once they are measured.
struct HeadsSeen {
    std::vector<ColumnHead> heads;
    PlatRect status{}, list{};
};
HeadsSeen SeeHeads(const std::vector<std::string>& texts, int listId, void (*close)(WindowHandle),
                   const std::function<void()>& run) {
    HeadsSeen seen;
    g_act = [&](WindowHandle dialog, int frame) {
        if (frame != 3) return;
        seen.heads = MeasureHeads(dialog, texts, &seen.status);
        Plat_GetWindowRect(Plat_GetDlgItem(dialog, listId), &seen.list);
        close(dialog);
    };
    run();
    g_act = nullptr;  // it holds references to this frame
    return seen;
}

}  // namespace

// The player list's column heads, in the shell's own font, each stand over its field of the
// rows, apart from the next one (in the captions' font "Ping" ran into "%loss"), between the
// status line and the first row.
TEST_F(NetDialogStagingTest, TheColumnHeadsStandApartOverTheRowsFieldsUnderTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(RegisterShellFonts());
    HostAlone();
    const HeadsSeen seen = SeeHeads({"Player", "InGame", "Vehicle", "Ping", "%loss"}, kStagingPlayerList,
                                    [](WindowHandle dialog) { ClickAt(dialog, 76, 17); },  // BACK
                                    [] { EXPECT_EQ(Staging_Run(true), 0); });
    EXPECT_EQ(seen.list.top, 284);
    // The rows' fields in the dialog: the name from x 34 (room for the longest name a player
    // may choose with " (2)"), the ready mark 164 to 176, the vehicle from 182, the ping from 242
    // to 278, the loss from 286 to 326; the first row's top at 284.
    ExpectHeadsOverFields(seen.heads, {{34, 163}, {164, 176}, {182, 241}, {242, 278}, {286, 326}}, seen.status, 284);
}

// The in-game dialog's player list has the same heads, the team's in place of the ready mark's,
// over its own rows: the name from x 28, the team 164 to 180.
TEST_F(NetDialogStagingTest, TheInGameDialogsColumnHeadsStandOverItsRowsFields) {
    ASSERT_NO_FATAL_FAILURE(RegisterShellFonts());
    HostAlone();
    const HeadsSeen seen = SeeHeads({"Player", "Team", "Vehicle", "Ping", "%loss"}, kNetGamePlayerList,
                                    [](WindowHandle dialog) { Shell_DestroyDialog(dialog, 0); },
                                    [] { NetGame_RunDialog(); });
    EXPECT_EQ(seen.list.top, 284);
    ExpectHeadsOverFields(seen.heads, {{28, 163}, {164, 180}, {182, 241}, {242, 278}, {286, 326}}, seen.status, 284);
}

TEST_F(NetDialogStagingTest, AsJoinerTheHostsLaunchStartsTheSameMissionUnlessTheFilesDiffer) {
    for (bool differ : {false, true}) {
        SCOPED_TRACE(differ ? "mission file changed" : "same mission file");
        if (differ) {
            TearDown();
            SetUp();
        }
        // What the host's files give: this machine's, or other files' when they differ.
        const uint32_t hosts = CRC32_GameContent("multDM01") + (differ ? 1 : 0);
        peer_ = &Add();
        self_ = &Add();
        Host(*peer_, "g", "B");
        ASSERT_EQ(Join(*self_, "g", "A"), "open ok");
        Net_SetSessionHandle(self_->handle);
        Net_SetLocalPlayerId(self_->id);
        // The host's description names the mission and its checksum.
        uint8_t desc[kDpDescSize] = {};
        uint32_t size = sizeof desc;
        ASSERT_EQ(NetLib().getSessionDesc(peer_->handle, desc, &size), kDpOk);
        Desc_SetMissionName(desc, "multDM01");
        Desc_SetChecksum(desc, hosts);
        ASSERT_EQ(NetLib().setSessionDesc(peer_->handle, desc, 0), kDpOk);
        ASSERT_TRUE(RunUntil([&] {
            uint8_t seen[kDpDescSize] = {};
            uint32_t n = sizeof seen;
            return NetLib().getSessionDesc(self_->handle, seen, &n) == kDpOk && Desc_GetMissionName(seen) == "multDM01";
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
                uint8_t message[kMsgSLSize] = {'S', 'L'};
                Bytes_SetU32(message + 2, hosts);
                launched = NetLib().send(peer_->handle, peer_->id, 0, 1, message, sizeof message) == kDpOk;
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
            ExpectTheGameTakesTheLobbysSession();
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

TEST_F(NetDialogStagingTest, TheChatArrowsStepTheChatTextAndTheHelpLineNamesTheButtonUnderTheMouse) {
    HostAlone();
    std::vector<LResult> chatLines;
    std::vector<std::string> helps;
    g_act = [&](WindowHandle dialog, int frame) {
        if (frame != 3) return;
        chatLines = ChatSteps(dialog, kStagingChat, {616, 616, 598});
        // W, K, M, the Time Limit row, the chat text.
        const int places[][2] = {{29, 394}, {65, 394}, {101, 394}, {20, 214}, {480, 320}};
        for (const auto& at : places) {
            Plat_SendMessage(dialog, WM_MOUSEMOVE, 0, Point(at[0], at[1]));
            helps.push_back(LabelAt(dialog, 440));
        }
        ClickAt(dialog, 76, 17);  // BACK
    };
    EXPECT_EQ(Staging_Run(true), 0);
    EXPECT_EQ(chatLines, (std::vector<LResult>{0, 1, 2, 1}));
    EXPECT_EQ(helps, (std::vector<std::string>{"Whisper to highlighted player", "Kick out highlighted player",
                                               "Mute highlighted player", "Set max length of game time", "NULL"}));
}

// Eight players in the staging room, six rows in view: the list's down arrow and the mouse
// wheel over it bring the eighth into view, and the room's refills on every listing pass keep it
// there; the up arrow goes back to the first.
TEST_F(NetDialogStagingTest, AListOfEightPlayersScrollsToItsEighthRowByArrowAndWheel) {
    std::ofstream(data_.root + "/netmis.txt", std::ios::binary) << "multDM01 x 2 8 0 D Open Ground\r\n";
    Plat_ForgetDirectoryCache();
    HostAlone();
    const char* names[] = {"B", "C", "D", "E", "F", "G", "H"};
    std::vector<nettest::Node*> peers;
    for (size_t i = 0; i < std::size(names); ++i) peers.push_back(&Add());
    std::vector<std::string> joined;
    std::vector<LResult> tops;
    size_t rowsSeen = 0;
    int after = 0;
    auto top = [](WindowHandle dialog) {
        return Plat_SendDlgItemMessage(dialog, kStagingPlayerList, LB_GETTOPINDEX, 0, 0);
    };
    g_act = [&](WindowHandle dialog, int frame) {
        if (frame == 3) {
            self_->silent = false;
            for (size_t i = 0; i < peers.size(); ++i) joined.push_back(Join(*peers[i], "g", names[i]));
            self_->silent = true;
        }
        if (frame <= 3) return;
        for (nettest::Node* peer : peers) Drain(*peer);
        if (Shell_RunningCount() > 1) return (void)ClosePopup(dialog);
        rowsSeen = Rows(dialog, kStagingPlayerList).size();
        if (rowsSeen < 8) return;
        if (tops.empty()) {
            tops.push_back(top(dialog));
            for (int i = 0; i < 3; ++i) {
                ClickAt(dialog, 304, 394);  // "v"
                tops.push_back(top(dialog));
            }
            return;
        }
        if (++after < 5) return;  // listing passes refill the rows meanwhile
        if (tops.size() == 4) {
            tops.push_back(top(dialog));
            for (int i = 0; i < 3; ++i) ClickAt(dialog, 322, 394);  // "^"
            tops.push_back(top(dialog));
            // The wheel turned down over the list, with the focus on the chat line.
            Plat_SetFocus(Plat_GetDlgItem(dialog, kStagingEntry));
            Plat_SetCursorPos(main_, 100, 320);
            Plat_PostMessage(main_, WM_MOUSEWHEEL, WParam(uint16_t(-120)) << 16, 0);
            return;
        }
        tops.push_back(top(dialog));
        Snapshot("net_staging_eight.ppm");  // the eighth row in view, for a look
        ClickAt(dialog, 76, 17);  // BACK
    };
    EXPECT_EQ(Staging_Run(true), 0);
    EXPECT_EQ(joined, std::vector<std::string>(7, "open ok"));
    EXPECT_EQ(rowsSeen, 8u);
    // Rows 3 to 8 in view at the end of the list; it steps no further.
    EXPECT_EQ(tops, (std::vector<LResult>{0, 1, 2, 2, 2, 0, 2}));
}

// The staging room's entry line goes to the chat commands as the player's own (Enter: "/players"
// lists this machine's player in the chat text and leaves the entry empty), and a row picked in
// the player list is the one the small player buttons then act on.
TEST_F(NetDialogStagingTest, TheEntryLineIsActedOnAndThePickedPlayerRowIsSelected) {
    HostAlone();
    std::string chat, entry = "unread";
    int selected = -2;
    g_act = [&](WindowHandle dialog, int frame) {
        if (frame != 3) return;
        Plat_SetDlgItemText(dialog, kStagingEntry, "/players");
        Plat_SendMessage(dialog, WM_COMMAND, IDOK, 0);
        chat = Plat_GetDlgItemText(dialog, kStagingChat);
        entry = Plat_GetDlgItemText(dialog, kStagingEntry);
        Plat_SendDlgItemMessage(dialog, kStagingPlayerList, LB_SETCURSEL, 0, 0);
        Plat_SendMessage(dialog, WM_COMMAND, WParam(kStagingPlayerList) | (WParam(LBN_SELCHANGE) << 16), 0);
        selected = Lobby_StagingPlayers().selected;
        ClickAt(dialog, 76, 17);  // BACK
    };
    EXPECT_EQ(Staging_Run(true), 0);
    EXPECT_NE(chat.find("#0: A"), std::string::npos) << chat;
    EXPECT_EQ(entry, "");
    EXPECT_EQ(selected, 0);
}

namespace {

// The staging chat's lines after the advice line, each without the progress dots in front.
std::vector<std::string> ChatLinesWithoutDots(const std::string& chat) {
    std::vector<std::string> lines;
    std::istringstream in(chat);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("<system>", 0) == 0) continue;
        line.erase(0, line.find_first_not_of(". "));
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// The room's chat reports each step of getting in once, under its own line: the host's player
// made; the joiner's join, then its player made. (The join's "Success" came after the player's
// "Creating Player ." line, so the joiner saw "Success" twice under it.)
TEST_F(NetDialogStagingTest, TheChatSaysSuccessOnceUnderEachStepOfGettingIn) {
    struct Case {
        const char* who;
        bool host;
        std::vector<std::string> lines;
    } cases[] = {{"host", true, {"Creating Player .", "Success"}},
                 {"joiner", false, {"Joining game...", "Success", "Creating Player .", "Success"}}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        self_ = &Add();
        if (c.host) {
            Net_SetSessionHandle(self_->handle);
            std::snprintf(NetDef_Globals().gameName, 100, "%s", "g");
            ASSERT_EQ(Net_CreateGame(0), 1);
        } else {
            peer_ = &Add();
            Host(*peer_, "g", "B");
            // The host's game is on "multDM01", whose mission file this machine has.
            uint8_t desc[kDpDescSize] = {};
            uint32_t size = sizeof desc;
            ASSERT_EQ(NetLib().getSessionDesc(peer_->handle, desc, &size), kDpOk);
            Desc_SetMissionName(desc, "multDM01");
            ASSERT_EQ(NetLib().setSessionDesc(peer_->handle, desc, 0), kDpOk);
            const auto found = Find(*self_, "g");
            ASSERT_EQ(found.size(), size_t(kDescSize));
            ASSERT_EQ(Desc_GetMissionName(found.data()), "multDM01");
            std::memcpy(Lobby_State().selectedGame, found.data(), kDescSize);
            Net_SetSessionHandle(self_->handle);
            ASSERT_EQ(Net_JoinGame(0), 1);
        }
        self_->silent = true;  // the room reads its own handle
        std::string chat;
        int passesSettled = 0;
        g_act = [&](WindowHandle dialog, int) {
            if (peer_) Drain(*peer_);
            chat = Plat_GetDlgItemText(dialog, kStagingChat);
            // A few passes more once the player exists: nothing more comes.
            if (Net_GetLocalPlayerId() != kNetNoPlayer && !Staging_Flags().creatingPlayer && ++passesSettled > 5)
                ClickAt(dialog, 76, 17);  // BACK
        };
        EXPECT_EQ(Staging_Run(c.host), 0);
        EXPECT_NE(Net_GetLocalPlayerId(), kNetNoPlayer);
        EXPECT_EQ(ChatLinesWithoutDots(chat), c.lines) << chat;
        peer_ = nullptr;
    }
}
