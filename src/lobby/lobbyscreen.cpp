/*
 * Runs the lobby's main screen: rooms, the players in the room, games, the players in a game and a
 * chat box, over the session handle left open by the connection screen. The constructor starts the
 * lobby on that handle and lends its list boxes, window and chat box to the shared lobby models
 * (Attach). The destructor takes them back (Detach), so the models never draw into a closed
 * screen. A 50 ms timer runs Lobby_Poll and reacts to a silent host or modem and to a lost room.
 * The buttons run popups, the options menu or the staging room, with the timer stopped or the
 * window disabled around them. Creating or joining a game resets the lobby's searches and lists.
 * Leaving destroys the handle and sends the shell to the connection screen.
 */
#include "lobby/lobbyscreen.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/checksum.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbysettings.h"
#include "lobby/netdialogs.h"
#include "net/netglobals.h"
#include "net/sessiondesc.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/document.h"
#include "platform/draw.h"
#include "platform/netlib/netlib.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell/shellwidgets.h"

namespace {

// The poll timer. It is stopped during some button actions and while polling, then set again.
constexpr uint32_t kTimerId = 14;
constexpr uint32_t kPollMs = 50;
// The height LobbyProc gives every owner-drawn row in answer to WM_MEASUREITEM.
constexpr int kRowHeight = 16;
// At most this many mission name bytes are read from a description, the same limit
// Lobby_MissionNameSafe allows.
constexpr int kMissionChars = 10;
constexpr const char* kBuildText = "Thu 02/14/2008";
// The room players' fields, from the row's left edge: the name holds the longest a player may
// choose with " (2)" (kCharacterNameMax characters of the shell's font, 8 pixels each, and 30 for the
// number), the ping four digits right-aligned, the loss three.
constexpr int kRoomName = 14, kRoomNameEnd = 140, kRoomPing = 144, kRoomPingEnd = 176, kRoomLoss = 184;

// Unpacks 0xRRGGBB into a platform colour; for example, 0x006400 gives (0, 100, 0).
PlatColour Colour(uint32_t rgb) { return Plat_RGB(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF); }

// A row's ground (the selected fill with a focus frame, black otherwise), its text drawn over it.
void RowGround(const PlatDrawItem* item, uint32_t selectedFill) {
    // Shell_DrawRowGround draws the fill. Transparent mode then keeps the text from painting over
    // it.
    Shell_DrawRowGround(item, Colour(selectedFill));
    Plat_SetBkMode(item->dc, TRANSPARENT);
}

// Text in the row between two x offsets, clipped to them.
void RowText(const PlatDrawItem* item, const std::string& text, int left, int right, uint32_t rgb,
             uint32_t align = 0) {
    // The offsets are relative to the row's left edge, so every row lays out the same way.
    PlatRect r{item->rect.left + left, item->rect.top, item->rect.left + right, item->rect.bottom};
    Plat_SetTextColor(item->dc, Colour(rgb));
    Plat_DrawText(item->dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | align);
}

// The bitmap is moved before each draw, so one bitmap serves every row.
void Picture(ShellBitmap& picture, const PlatDrawItem* item, int x, int y) {
    picture.x = item->rect.left + x;
    picture.y = item->rect.top + y;
    picture.Draw(item->dc);
}

constexpr uint32_t kGreen = 0x00FF00, kYellow = 0xFFFF00, kRed = 0xFF0000;
// For example, a ping of 750 is yellow, 1001 is red and 500 is still green.
uint32_t PingColour(int32_t ping) { return ping > 1000 ? kRed : ping > 500 ? kYellow : kGreen; }
// For example, a loss of 34 to 66 is yellow and 67 or more is red.
uint32_t LossColour(int32_t loss) { return loss > 66 ? kRed : loss > 33 ? kYellow : kGreen; }

std::string Message(const char* key, const char* english) { return Net_Text(key, english); }

// The row a list box shows for an item data key, as an index into the model's entries.
int IndexOfKey(const LobbySessionList& list, uint16_t key) {
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i]->Key() == key) return int(i);
    return -1;
}

// Pairs a small action button with its help text; MouseMove shows the text while the button is
// under the mouse.
struct Help {
    ShellButton* button;
    std::string text;
};

class LobbyScreen : public ShellScreen {
public:
    // The handle and transport are copied once here. Leave clears the handle everywhere it is
    // kept.
    LobbyScreen(WindowHandle d, LParam)
        : ShellScreen(d, "bitmap\\multi2.bmp", "multi_common"),
          handle(Net_GetSessionHandle()),
          transport(Lobby_Rooms().transport),
          roomRows(Plat_GetDlgItem(d, kControlLobbyRooms)),
          roomPlayerRows(Plat_GetDlgItem(d, kControlLobbyRoomPlayers)),
          gameRows(Plat_GetDlgItem(d, kControlLobbyGames)),
          gamePlayerRows(Plat_GetDlgItem(d, kControlLobbyGamePlayers)) {
        // The multiplayer screens share their texts' section: each names itself.
        App_Globals().showing = "the rooms and games lobby";
        // The lobby's state starts over on the handle; its lines come into this chat window.
        LobbyClientState& client = Lobby_Client();
        // The failure flags are cleared so that a previous screen's failure does not end this one
        // on the first tick.
        client.modemSilent = client.hostSilent = client.roomLost = false;
        // The lambda captures this; the destructor sets client.chat to null before the screen
        // goes.
        client.chat = [this](const std::string& line) { chat.Append(line.c_str()); };
        // The name the connection screen attached the lobby with, else the player's.
        const std::string name = client.playerName.empty() ? std::string(Net_GetPlayerName()) : client.playerName;
        // The lobby starts on the copied handle with the chosen name.
        Lobby_Begin(handle, transport, name.c_str());
        // The room state is set to idle, so a click in the rooms list can join.
        Lobby_Rooms().roomState = 0;
        for (int id : {kControlLobbyRooms, kControlLobbyRoomPlayers, kControlLobbyGames, kControlLobbyGamePlayers,
                       kControlLobbyChat, kControlLobbyEntry})
            Plat_ShowWindow(Plat_GetDlgItem(dialog, id), SW_SHOW);
        chat.Attach(Plat_GetDlgItem(dialog, kControlLobbyChat));
        chat.Clear();
        // The staging room installs its own chat box; Staging points this back here afterwards.
        Lobby_ChatBox() = &chat;
        Attach();

        Plain(("Build: " + std::string(kBuildText)).c_str(), 240, 4, 160, 12);
        char crc[32];
        // The check value from CRC32_CheckList(0), printed as eight hex digits.
        std::snprintf(crc, sizeof crc, "Check CRC: %08x", CRC32_CheckList(0));
        Plain(crc, 240, 16, 160, 12);
        // Each head stands over its field of the room players' rows: "Ping" ends where the ping
        // does (right-aligned, as the numbers are) and "%loss" starts where the loss does, a few
        // pixels after it, so that the two read apart in the shell's font.
        constexpr uint32_t kRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
        constexpr uint32_t kLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
        // The heads use the same offsets DrawPlayer uses, so each head lines up with its column.
        Label("multi_common", "player", "Player", kLobbyLeftX + kRoomName, 278, kRoomNameEnd - kRoomName, 22)->format = kLeft;
        Label("multi_two", "ping", "Ping", kLobbyLeftX + kRoomPing, 278, kRoomPingEnd - kRoomPing, 22)->format = kRight;
        Label("multi_common", "loss", "%loss", kLobbyLeftX + kRoomLoss, 278, kLobbyLeftWidth - kRoomLoss, 22)->format = kLeft;
        // The 126-wide heads of the left lists are centred in the left column.
        const int leftHeads = kLobbyLeftX + (kLobbyLeftWidth - 126) / 2;
        Label("multi_two", "rooms", "Rooms", leftHeads, 41, 126, 13);
        Label("multi_two", "p_in_room", "Players in Room", leftHeads, 262, 126, 13);
        Label("multi_common", "chat", "Chat", kLobbyChatX, 41, kLobbyChatRight - kLobbyChatX, 13);
        Label("multi_two", "games", "Games", 467, 41, 126, 13);
        Label("multi_two", "p_in_game", "Players in Game", 467, 262, 126, 13);
        // The help line starts with the text "NULL", which ShowHelp treats as hidden.
        help = Plain("NULL", kLobbyChatX, 450, kLobbyEntryRight - kLobbyChatX, 17);

        MakeButtons();
        missions.Attach(dialog, 0, nullptr, nullptr);
        // DrawGame and LobbyScreen_GameRow take each game's type and player cap from this list.
        missions.Load("netmis.txt");
        // The chat entry takes at most 290 characters.
        Plat_SendDlgItemMessage(dialog, kControlLobbyEntry, EM_LIMITTEXT, 290, 0);
        Plat_SetTimer(dialog, kTimerId, kPollMs);
        Plat_SetFocus(Plat_GetDlgItem(dialog, kControlLobbyEntry));
    }

    // The timer is killed first so that no poll runs during teardown. The lobby chat box is
    // cleared only while it still points at this screen's chat.
    ~LobbyScreen() override {
        Plat_KillTimer(dialog, kTimerId);
        Detach();
        if (Lobby_ChatBox() == &chat) Lobby_ChatBox() = nullptr;
        Lobby_Client().chat = nullptr;
    }

    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        // A row id below 0 (an empty list's focus) is claimed as handled and nothing is drawn.
        if (message == WM_DRAWITEM && lParam) {
            const auto* item = reinterpret_cast<const PlatDrawItem*>(lParam);
            if (item->itemId < 0) return true;
            switch (int(wParam)) {
                case kControlLobbyRooms: DrawRoom(item); return true;
                case kControlLobbyRoomPlayers: DrawPlayer(item, Lobby_RoomPlayers(), true); return true;
                case kControlLobbyGames: DrawGame(item); return true;
                case kControlLobbyGamePlayers: DrawPlayer(item, Lobby_GamePlayers(), false); return true;
                default: break;
            }
        }
        if (message == WM_COMMAND) {
            const int id = int(wParam & 0xFFFF), code = int((wParam >> 16) & 0xFFFF);
            // Enter in the entry box sends the chat line. Escape (IDCANCEL) is swallowed so that
            // it does not close the lobby.
            if (id == IDOK && code == 0) {
                SendChat();
                return true;
            }
            if (id == IDCANCEL && code == 0) return true;
            // A selection change in any of the four lists goes to SelectionChanged.
            if (code == int(LBN_SELCHANGE)) {
                SelectionChanged(id);
                return true;
            }
            return false;
        }
        return ShellScreen::Handle(message, wParam, lParam);
    }

    // The help text of the small button under the mouse.
    void MouseMove(int x, int y) override {
        ShellScreen::MouseMove(x, y);
        // When several buttons are hit, the last visible one in helps wins. The help line is
        // redrawn only when its text changes.
        const char* text = "NULL";
        for (const Help& h : helps)
            if (h.button->visible && h.button->HitTest(x, y)) text = h.text.c_str();
        if (std::strcmp(help->text, text) == 0) return;
        ShowHelp(text);
    }

    void Timer() override {
        // Under the staging room the session is that room's: a read here would take its
        // messages (the host's settings among them) from its own pump.
        if (Lobby_Staging().active) return;
        // The timer is killed and the window disabled while polling, so nothing else runs on the
        // screen meanwhile. Only the paths that stay on the screen set the timer again.
        Plat_KillTimer(dialog, kTimerId);
        Plat_EnableWindow(dialog, false);
        Lobby_Poll(Plat_Milliseconds());
        LobbyClientState& client = Lobby_Client();
        // A silent host or modem shows a notice and then leaves for the connection screen; the
        // timer is not set again.
        if (client.hostSilent) {
            Shell_ErrorPopup(dialog, "%s", Net_ErrorText("no_host_response", "Host is not responding").c_str());
            return Leave();
        }
        if (client.modemSilent) {
            Shell_ErrorPopup(dialog, "%s", Net_ErrorText("no_modem_response", "Modem is not responding").c_str());
            return Leave();
        }
        if (client.roomLost) {
            // The flag is cleared so the lost-room notice is printed only once.
            client.roomLost = false;
            Chat_Printf(&chat, "%s", Message("lost_room_connect", "Lost connection to current room.").c_str());
        }
        // Any pending text from the network statistics takes the help line.
        const std::string pending = NetStats_ShowPending(&pendingState, nullptr);
        if (!pending.empty()) ShowHelp(pending.c_str());
        Plat_SetTimer(dialog, kTimerId, kPollMs);
        // The window is re-enabled only when no button action has set enabled to false.
        if (enabled) Plat_EnableWindow(dialog, true);
    }

private:
    // The labels are owned through unique_ptr in a vector, so the returned pointers stay valid as
    // more labels are added.
    ShellText* Plain(const char* text, int x, int y, int width, int height) {
        labels.push_back(std::make_unique<ShellText>(dialog, text, x, y, width, height, 0));
        return labels.back().get();
    }
    ShellText* Label(const char* section, const char* key, const char* english, int x, int y, int width, int height) {
        return Plain(TextIn(section, key, english).c_str(), x, y, width, height);
    }

    // The text "NULL" hides the help line; any other text shows and draws it.
    void ShowHelp(const char* text) {
        help->SetText(text);
        if (std::strcmp(text, "NULL") == 0) {
            help->Hide(true);
        } else {
            help->Show(false);
            help->Draw(nullptr, false);
        }
    }

    // A small lobby button with the lobby's sounds.
    ShellButton* Small(int normal, int highlighted, int x, int y, int width, int height, const char* caption,
                       std::function<void()> action) {
        // The highlighted picture also serves as the pressed picture.
        ShellButton* b = AddButton(ShellButtonStyle{normal, highlighted, highlighted, x, y, width, height, {}}, nullptr,
                                   caption, std::move(action));
        b->SetSounds("multion.wav", "multiclk.wav");
        return b;
    }
    ShellButton* Arrow(bool up, int x, int y, std::function<void()> action) {
        return AddButton(ShellButtonStyle{up ? 2073 : 2072, up ? 2047 : 2048, up ? 2047 : 2048, x, y, 19, 18, {}},
                         nullptr, nullptr, std::move(action));
    }

    void MakeButtons() {
        AddButton(kBackButton, "back", "BACK", [this] { Back(); });
        AddButton(kLowerLeftButton, "options", "OPTIONS", [this] { Options(); });
        AddButton(kTopRightButton, nullptr, TextIn("multi_two", "create_game", "CREATE GAME").c_str(),
                  [this] { CreateGame(); });
        AddButton(kBottomRightButton, nullptr, TextIn("multi_two", "join_game", "JOIN GAME").c_str(),
                  [this] { JoinGame(); });
        Small(2053, 2054, kLobbyLeftX + (kLobbyLeftWidth - 156) / 2, 226, 156, 26,
              TextIn("multi_two", "create_room", "Create Room").c_str(),
              [this] { CreateRoom(); });
        struct Action {
            const char* key;
            const char* caption;
            const char* helpKey;
            const char* help;
            void (LobbyScreen::*run)();
        };
        std::vector<Action> actions = {
            {"whisper", "W", "whisper", "Whisper to highlighted player", &LobbyScreen::Whisper},
            {"mute", "M", "mute", "Mute highlighted player", &LobbyScreen::Mute},
            {"kick", "K", "kick", "Kick out highlighted player", &LobbyScreen::Kick},
            {"info", "I", "info", "Display player information", &LobbyScreen::Info},
        };
        // Modem and null-modem links have no addresses to open.
        if (transport != 1 && transport != 2) {
            actions.push_back({"email", "E", "email", "Email", &LobbyScreen::Email});
            actions.push_back({"url", "P", "url", "Web Page", &LobbyScreen::WebPage});
        }
        // The buttons start at x 36 and step 20 right; with six, the last one starts at x 136.
        int x = 36;
        for (const Action& a : actions) {
            auto run = a.run;
            // The member pointer is captured by value, so each button calls its own action.
            ShellButton* b = Small(2074, 2042, x, 421, 19, 18, Text(a.key, a.caption).c_str(), [this, run] { (this->*run)(); });
            helps.push_back({b, TextIn("multi_help", a.helpKey, a.help)});
            x += 20;
        }
        const auto list = [this](int id) { return Plat_GetDlgItem(dialog, id); };
        Arrow(true, kLobbyChatRight + 2, 372, [this] { Plat_SendDlgItemMessage(dialog, kControlLobbyChat, EM_LINESCROLL, 0, -1); });
        Arrow(false, kLobbyChatRight + 2, 390, [this] { Plat_SendDlgItemMessage(dialog, kControlLobbyChat, EM_LINESCROLL, 0, 1); });
        constexpr int leftArrows = kLobbyLeftX + kLobbyLeftWidth - 18;
        const struct {
            int id, x, upY, downY;
        } lists[] = {{kControlLobbyRooms, leftArrows, 183, 201},
                     {kControlLobbyRoomPlayers, leftArrows, 404, 422},
                     {kControlLobbyGames, 588, 216, 234},
                     {kControlLobbyGamePlayers, 588, 404, 422}};
        for (const auto& l : lists) {
            const WindowHandle box = list(l.id);
            // The list's window handle is captured by value, so each arrow pair scrolls its own
            // list.
            Arrow(true, l.x, l.upY, [box] { LobbyList_Scroll(box, -1); });
            Arrow(false, l.x, l.downY, [box] { LobbyList_Scroll(box, 1); });
        }
    }

    // ---- the lists ---------------------------------------------------------------------------
    void Attach() {
        LobbyPlayerList& roomPlayers = Lobby_RoomPlayers();
        roomPlayers.box = &roomPlayerRows;
        roomPlayers.chat = [this](const std::string& line) { chat.Append(line.c_str()); };
        Lobby_GamePlayers().box = &gamePlayerRows;
        Lobby_GamePlayers().chat = roomPlayers.chat;
        LobbySessionList& rooms = Lobby_Rooms();
        LobbySessionList& games = Lobby_Games();
        rooms.box = &roomRows;
        games.box = &gameRows;
        for (LobbySessionList* list : {&rooms, &games}) {
            list->screen = dialog;
            list->chat = &chat;
        }
    }

    // Clears everything Attach lent, so the models find no box, window or chat after the screen
    // closes.
    void Detach() {
        for (LobbyPlayerList* list : {&Lobby_RoomPlayers(), &Lobby_GamePlayers()}) {
            list->box = nullptr;
            list->chat = nullptr;
        }
        for (LobbySessionList* list : {&Lobby_Rooms(), &Lobby_Games()}) {
            list->box = nullptr;
            list->screen = 0;
            list->chat = nullptr;
        }
    }

    // The list box's current row gives its item data, the session or player key, which is then
    // looked up in the model. The row number alone is not used as the model's index.
    void SelectionChanged(int id) {
        const LResult row = Plat_SendDlgItemMessage(dialog, id, LB_GETCURSEL, 0, 0);
        const LResult data = row >= 0 ? Plat_SendDlgItemMessage(dialog, id, LB_GETITEMDATA, WParam(row), 0) : -1;
        const uint16_t key = uint16_t(data);
        if (id == kControlLobbyRooms) {
            LobbySessionList& rooms = Lobby_Rooms();
            rooms.selected = row >= 0 ? IndexOfKey(rooms, key) : -1;
            // While a room is opening (roomState not 0), a click only moves the selection.
            if (rooms.roomState != 0) return;
            // The window is disabled around the join, because JoinSelected may ask for a password
            // in a popup.
            Plat_EnableWindow(dialog, false);
            rooms.JoinSelected();
            if (enabled) Plat_EnableWindow(dialog, true);
        } else if (id == kControlLobbyGames) {
            // A game click only selects and redraws; joining waits for JOIN GAME.
            Lobby_Games().selected = row >= 0 ? IndexOfKey(Lobby_Games(), key) : -1;
            Plat_InvalidateRect(Plat_GetDlgItem(dialog, id), nullptr, false);
        } else if (id == kControlLobbyRoomPlayers || id == kControlLobbyGamePlayers) {
            LobbyPlayerList& players = id == kControlLobbyRoomPlayers ? Lobby_RoomPlayers() : Lobby_GamePlayers();
            players.selected = -1;
            // A player is matched by the key truncated to 16 bits. With no row, the selection
            // stays -1.
            for (size_t i = 0; i < players.entries.size(); ++i)
                if (row >= 0 && players.entries[i].id == key) players.selected = int(i);
            Plat_InvalidateRect(Plat_GetDlgItem(dialog, id), nullptr, false);
        }
    }

    void DrawRoom(const PlatDrawItem* item) {
        RowGround(item, 0x006400);
        const SessionEntry* room = Lobby_Rooms().Find(uint16_t(item->itemData));
        if (!room) return;
        if (room->Private()) Picture(icons.privateRoom, item, 1, 3);
        // The counts stand right-aligned clear of the list's right border (at 139 a two-digit
        // maximum ran into it in the shell's font).
        const int width = item->rect.right - item->rect.left;
        RowText(item, room->Name(), 14, width - 48, kGreen);
        RowText(item, std::to_string(room->CurrentPlayers()), 106, width - 28, kGreen, DT_RIGHT);
        RowText(item, std::to_string(room->MaxPlayers()), width - 24, width - 4, kGreen, DT_RIGHT);
    }

    // Game lists mark the lowest id as the host. Room lists mark the host, or otherwise a muted
    // player.
    void DrawPlayer(const PlatDrawItem* item, LobbyPlayerList& list, bool room) {
        RowGround(item, 0x006400);
        const PlayerEntry* e = list.Find(uint16_t(item->itemData));
        if (!e) return;
        if (!room) {
            if (list.LowestId(e->id)) Picture(icons.host, item, 1, 3);
            RowText(item, e->name, 15, item->rect.right - item->rect.left, kGreen);
            return;
        }
        if (list.IsHost(e->id)) Picture(icons.host, item, 1, 3);
        else if (e->muted) Picture(icons.mute, item, 1, 3);
        RowText(item, e->name, kRoomName, kRoomNameEnd, kGreen);
        // The local player's own row shows no ping or loss.
        if (e->id == Net_GetLocalPlayerId()) return;
        RowText(item, std::to_string(e->ping), kRoomPing, kRoomPingEnd, PingColour(e->ping), DT_RIGHT);
        RowText(item, std::to_string(e->loss), kRoomLoss, kLobbyLeftWidth, LossColour(e->loss));
    }

    void DrawGame(const PlatDrawItem* item) {
        const SessionEntry* game = Lobby_Games().Find(uint16_t(item->itemData));
        if (!game) return RowGround(item, 0x006400);
        const std::string mission = LobbyScreen_MissionName(game->desc);
        // The mission name comes from the peer's description, and the file lookup refuses names
        // that could not be file names.
        const bool exists = Lobby_MissionFileExists(mission + ".qmn");
        const LobbyGameRow row = LobbyScreen_GameRow(*game, missions, exists);
        RowGround(item, row.selectedFill);
        if (row.isPrivate) Picture(icons.privateRoom, item, 1, 3);
        // The type letter picks the icon; any other letter, or none, draws no icon.
        ShellBitmap* type = row.type == 'D' ? &icons.deathmatch
                            : row.type == 'S' ? &icons.strategy
                            : row.type == 'K' ? &icons.king
                            : row.type == 'C' ? &icons.chicken
                                              : nullptr;
        if (type) Picture(*type, item, 15, 3);
        RowText(item, game->Name(), 28, 115, row.text);
        RowText(item, std::to_string(row.current), 120, 135, row.text);
        RowText(item, std::to_string(row.maximum), 135, 152, row.text);
    }

    // ---- the chat and the player actions ----------------------------------------------------
    void Print(const std::string& line) { Chat_Printf(&chat, "%s", line.c_str()); }

    void SendChat() {
        std::string entry = Plat_GetDlgItemText(dialog, kControlLobbyEntry);
        // An empty entry sends nothing and leaves the box alone.
        if (entry.empty()) return;
        // The text is handed to Lobby_ChatCommand with the handle, the local player and the room
        // list; the box is then set from entry.
        Lobby_ChatCommand([this](const std::string& line) { chat.Append(line.c_str()); }, entry, handle,
                          Net_GetLocalPlayerId(), Net_GetPlayerName(), Lobby_RoomPlayers());
        Plat_SetDlgItemText(dialog, kControlLobbyEntry, entry.c_str());
    }

    void Whisper() {
        std::string entry = Plat_GetDlgItemText(dialog, kControlLobbyEntry);
        Lobby_RoomPlayers().WhisperSelected(entry, handle, Net_GetLocalPlayerId());
        Plat_SetDlgItemText(dialog, kControlLobbyEntry, entry.c_str());
    }
    void Mute() { Lobby_RoomPlayers().ToggleMuteSelected(); }
    void Kick() { Lobby_RoomPlayers().KickSelected(Net_GetLocalPlayerId()); }

    // A command's printed heading: "<command>" and what follows it.
    static std::string Heading(const std::string& command, const char* tail) {
        std::string text(1, '<');
        text += command;
        text += '>';
        text += tail;
        return text;
    }

    void Info() {
        LobbyPlayerList& players = Lobby_RoomPlayers();
        const std::string header = Heading(Message("get_info", "get info"), " \r\n");
        const PlayerEntry* who = players.SelectedPlayer();
        if (!who) return Print(header + Message("select_player_first", "Select a player first."));
        Print(header + Message("info_player", "Player named") + " " + who->name);
        // With no info fetched, the notice is printed and the fields are skipped. Otherwise each
        // empty field gets its own "has not provided" line.
        if (!players.FetchInfo(handle)) return Print(Message("no_any", "has not provided any information."));
        const auto field = [](const char* value, const std::string& none) {
            return value && *value ? std::string(value) : none;
        };
        Print(Message("email", "Email:") + " " +
              field(players.InfoEmail(), Message("no_email", "has not provided an email address.")));
        Print(Message("url", "Web Page:") + " " +
              field(players.InfoWebPage(), Message("no_url", "has not provided a web page address.")));
        Print(Message("description", "Player Information: \r\n") + " " +
              field(players.InfoDescription(), Message("no_info", "has not provided a description.")));
    }

    // "E" and "P": the selected player's address, opened only when the opener takes it.
    void OpenAddress(bool email) {
        LobbyPlayerList& players = Lobby_RoomPlayers();
        const std::string header =
            Heading(email ? Message("send_email", "send email") : Message("go_to_page", "go to page"), " : \r\n");
        const PlayerEntry* who = players.SelectedPlayer();
        if (!who) return Print(header + Message("select_player_first", "Select a player first."));
        // Only the web page line carries a trailing space after the name.
        const std::string named = Message("info_player", "Player named") + " " + who->name + (email ? "" : " ");
        if (!players.FetchInfo(handle)) return Print(header + named + "\r\n" + Message("no_any", "has not provided any information."));
        const char* address = email ? players.InfoEmail() : players.InfoWebPage();
        // An email address is opened with "mailto:" in front. If there is no address or the opener
        // refuses it, the "has not provided" line is printed instead.
        if (address && *address && Plat_OpenDocument(email ? "mailto:" + std::string(address) : std::string(address)))
            return;
        Print(header + named + "\r\n" +
              (email ? Message("no_email", "has not provided an email address.")
                     : Message("no_url", "has not provided a web page address.")));
    }
    void Email() { OpenAddress(true); }
    void WebPage() { OpenAddress(false); }

    // ---- the screen's buttons -----------------------------------------------------------------
    void Redraw() { Plat_InvalidateRect(dialog, nullptr, false); }

    // Sets enabled, which Timer checks before it re-enables the window.
    void Reenable() {
        enabled = true;
        Plat_EnableWindow(dialog, true);
        Plat_SetFocus(Plat_GetDlgItem(dialog, kControlLobbyEntry));
    }

    void CreateRoom() {
        enabled = false;
        Plat_EnableWindow(dialog, false);
        LobbyPopup_CreateRoom(dialog, Plat_GetDlgItem(dialog, kControlLobbyRooms));
        // The screen may be gone once the popup returns; then nothing more is touched.
        if (!Plat_IsWindow(dialog)) return;
        // The backdrop is captured again before the redraw, so the popup's area is repainted from
        // the screen's picture.
        Shell_CaptureBackdrop(dialog, Shown());
        Redraw();
        Reenable();
    }

    void Options() {
        enabled = false;
        RunSubScreen([] { Shell_RunOptionsMenu(0); });
        if (!Plat_IsWindow(dialog)) return;
        Reenable();
    }

    // The lobby's searches start over once the staging room is left.
    void ResetSteps() {
        LobbyClientState& client = Lobby_Client();
        client.sessionStep = kLobbySessionsDone;
        client.playerStep = kLobbyGamePlayersDone;
        Lobby_Rooms().roomState = 0;
        // The room left for the game is the one the lobby goes back to.
        if (Lobby_Rooms().joinedKey) Lobby_Rooms().returnKey = Lobby_Rooms().joinedKey;
        Lobby_Games().Clear();
        Lobby_Rooms().Clear();
    }

    // The staging room over the hidden lobby; true when a game was launched (the screen is then
    // closed with 1 and the shell ends).
    bool Staging(bool host) {
        int result = 0;
        RunSubScreen([&result, host] { result = Staging_Run(host); });
        // A screen that is gone counts as launched, so callers stop touching it.
        if (!Plat_IsWindow(dialog)) return true;
        Lobby_ChatBox() = &chat;  // the staging room had its own
        if (result == 0) return false;
        // No screen follows; Finish(1) tells LobbyScreen_Run a game was launched.
        Shell_State().nextScreen = kScreenNone;
        Finish(1);
        return true;
    }

    void CreateGame() {
        enabled = false;
        Plat_EnableWindow(dialog, false);
        // The poll timer is set before the popup, so the lobby keeps running under it.
        Plat_SetTimer(dialog, kTimerId, kPollMs);  // the lobby goes on under the popup
        if (LobbyPopup_CreateGame(dialog)) {
            if (!Plat_IsWindow(dialog)) return;
            if (!NetDef_Globals().gameName[0]) {
                Print(Message("enter_game_name", "You must enter a game name."));
            } else if (Net_CreateGame(dialog)) {
                Plat_KillTimer(dialog, kTimerId);
                ResetSteps();
                if (Staging(true)) return;
                Plat_SetTimer(dialog, kTimerId, kPollMs);
                Lobby_Rooms().Reset();
                Lobby_RoomPlayers().Refill(Net_GetLocalPlayerId());
                Lobby_GamePlayers().Refill(Net_GetLocalPlayerId());
                Lobby_Games().Clear();
                Lobby_Rooms().Clear();
            }
        }
        if (!Plat_IsWindow(dialog)) return;
        Redraw();
        Reenable();
    }

    // Shows the refusal, then resumes polling and re-enables the screen if it still exists.
    void JoinFailed(const std::string& text) {
        Shell_ErrorPopup(dialog, "%s", text.c_str());
        if (!Plat_IsWindow(dialog)) return;
        Redraw();
        Plat_SetTimer(dialog, kTimerId, kPollMs);
        Reenable();
    }

    void JoinGame() {
        enabled = false;
        Plat_EnableWindow(dialog, false);
        // The timer is stopped, so no poll replaces the lists while CheckJoinGame may show a
        // popup.
        Plat_KillTimer(dialog, kTimerId);
        const SessionEntry* game = Lobby_Games().CheckJoinGame();
        if (!Plat_IsWindow(dialog)) return;
        if (!game) {
            Plat_SetTimer(dialog, kTimerId, kPollMs);
            return Reenable();
        }
        // The description and name are copied before ResetSteps clears the games list, which frees
        // the entry game points at.
        uint8_t desc[kLobbyDescSize];
        std::memcpy(desc, game->desc, sizeof desc);
        const std::string gameName = game->Name();
        std::memcpy(Lobby_State().selectedGame, desc, sizeof desc);
        std::memcpy(Net_Globals().sessionDesc, desc, sizeof desc);
        // The lobby session is closed and the local player id forgotten before the join uses the
        // copied description.
        Net_CloseNow();
        Net_SetLocalPlayerId(kNetNoPlayer);
        ResetSteps();  // the entry is gone from here on: only the copy is read

        const std::string mission = LobbyScreen_MissionName(desc);
        if (!mission.empty()) {
            // The peer's text never becomes a path: only a plain name is looked for.
            if (!Lobby_MissionNameSafe(mission))
                return JoinFailed(Net_FillPattern(Net_ErrorText("missing_map", "Mission %s not found"),
                                                  Lobby_Printable(mission) + ".qmn"));
            Net_SetGameName(gameName.c_str());
            Net_SetMissionFile((mission + ".qmn").c_str());
            // The join goes on when this machine's checksum for the mission matches either the
            // description's checksum or the staging room's last launch value.
            const uint32_t own = CRC32_GameContent(mission.c_str());
            if (own != Desc_GetChecksum(desc) && own != Lobby_Staging().lastLaunchValue) {
                // A mission that has a nonzero size here but does not match reports a version
                // mismatch. Otherwise the mission is reported as not found.
                if (Mission_GetQmnSize(mission.c_str()) != 0)
                    return JoinFailed(Net_ErrorText("version_mismatch", "Mission Version Mismatch, please upgrade"));
                return JoinFailed(
                    Net_FillPattern(Net_ErrorText("missing_map", "Mission %s not found"), mission + ".qmn"));
            }
        }
        Net_SetNetworkGame(true);
        Net_SetHost(false);
        // A join that fails, or a staging room left without a launch, falls through. The lobby
        // then resumes with the rooms list reset.
        if (Net_JoinGame(dialog)) {
            if (!Plat_IsWindow(dialog)) return;
            if (Staging(false)) return;
        }
        if (!Plat_IsWindow(dialog)) return;
        Plat_SetTimer(dialog, kTimerId, kPollMs);
        Redraw();
        Lobby_Rooms().Reset();
        Plat_ShowWindow(dialog, SW_SHOW);
        Reenable();
    }

    void Back() {
        // On a modem link, leaving asks first; No keeps the screen open.
        if (transport == 1 &&
            !LobbyPopup_YesNo(dialog, TextIn("multi_popup", "dc_modem", "Disconnect Modem?").c_str()))
            return;
        Leave();
    }

    // The way out: the session closed and the handle destroyed and forgotten everywhere, so
    // nothing reads it again; the connection screen comes next.
    void Leave() {
        Plat_KillTimer(dialog, kTimerId);
        Plat_EnableWindow(dialog, false);
        Net_CloseNow();
        DpHandle* gone = handle;
        handle = nullptr;
        Lobby_Client().handle = nullptr;
        // The session handle is cleared only if it is still this handle.
        if (Net_GetSessionHandle() == gone) Net_SetSessionHandle(nullptr);
        // A failed destroy shows a notice, but leaving goes on.
        if (gone && NetLib().destroy(gone, 0) != kDpOk)
            Shell_ErrorPopup(dialog, "%s", Net_ErrorText("problem_closing", "Problem closing down connection").c_str());
        Shell_State().nextScreen = kScreenConnection;
        Finish(0);
    }

    // The timer is killed first. The dialog is destroyed only if it still exists.
    void Finish(int32_t result) {
        Plat_KillTimer(dialog, kTimerId);
        if (Plat_IsWindow(dialog)) Shell_DestroyDialog(dialog, result);
    }

    struct Icons {
        ShellBitmap privateRoom{"private.bmp", 0, 0}, host{"host.bmp", 0, 0}, mute{"mute.bmp", 0, 0},
            deathmatch{"dmatch.bmp", 0, 0}, chicken{"chicken.bmp", 0, 0}, king{"king.bmp", 0, 0},
            strategy{"stratgy.bmp", 0, 0};
    };

    DpHandle* handle;
    int transport;
    // False while a button's action runs. The timer then leaves the window disabled, and Reenable
    // sets it back.
    bool enabled = true;
    LobbyListBoxRows roomRows, roomPlayerRows, gameRows, gamePlayerRows;
    ChatBox chat;
    MissionList missions;
    Icons icons;
    NetStatsState pendingState;
    ShellText* help = nullptr;
    std::vector<Help> helps;
};

LResult Colours(WParam wParam) {
    Plat_SetTextColor(PlatDC(wParam), kShellGreen);
    Plat_SetBkColor(PlatDC(wParam), Plat_RGB(0, 0, 0));
    return LResult(Plat_GetStockObject(BLACK_BRUSH));
}

// Every owner-drawn row is 16 pixels high. Statics, edits and list boxes get green text on black.
LResult LobbyProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_MEASUREITEM && lParam) {
        reinterpret_cast<PlatMeasureItem*>(lParam)->itemHeight = kRowHeight;
        return 1;
    }
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX)
        return Colours(wParam);
    return Shell_ScreenProc<LobbyScreen>(dialog, message, wParam, lParam);
}

}  // namespace

int32_t LobbyScreen_Run() {
    // No transport is open (the last game's session took its handle with it): the connection
    // screen opens one first.
    if (!Net_GetSessionHandle()) {
        Shell_State().nextScreen = kScreenConnection;
        return 0;
    }
    // The dialog's result is returned: 1 after a launch from the staging room, 0 after Leave.
    return Shell_RunDialog(nullptr, kTemplateLobby, App_Globals().mainWindow, LobbyProc, 0);
}

// Each byte is masked to 7 bits, and reading stops at a NUL, at '.' or after 10 bytes. For
// example, "ALPHA.qmn" gives "ALPHA".
std::string LobbyScreen_MissionName(const uint8_t* desc) {
    std::string name;
    for (int i = 0; i < kMissionChars; ++i) {
        const char c = char(desc[kDescMissionAt + i] & 0x7F);
        if (c == 0 || c == '.') break;
        name += c;
    }
    return name;
}

LobbyGameRow LobbyScreen_GameRow(const SessionEntry& game, const MapList& missions, bool missionExists) {
    LobbyGameRow row;
    row.current = game.CurrentPlayers();
    row.maximum = game.MaxPlayers();
    row.isPrivate = game.Private();
    const std::string mission = LobbyScreen_MissionName(game.desc);
    // An unsafe name is never looked up and leaves the type and cap as they are.
    const int index = Lobby_MissionNameSafe(mission) ? missions.IndexOf(mission.c_str()) : -1;
    if (index >= 0) {
        row.type = missions.TypeOf(index);
        // The mission list's cap wins when it is lower. For example, a description with a maximum
        // of 8 for a 4-player mission shows 4, so 4 current players make the game Full.
        if (missions.MaxPlayers(index) < row.maximum) row.maximum = missions.MaxPlayers(index);
    }
    // The states are tested in order: a missing mission file shows Missing even when the game is
    // locked or full.
    if (!missionExists) {
        row.state = LobbyGameState::Missing;
        row.text = 0xFF0000;
        row.selectedFill = 0x640000;
    } else if (!game.Joinable()) {
        row.state = LobbyGameState::Locked;
        row.text = 0x969696;
        row.selectedFill = 0x323232;
    } else if (row.current >= row.maximum) {
        row.state = LobbyGameState::Full;
        row.text = 0x009600;
        row.selectedFill = 0x002800;
    } else {
        row.state = LobbyGameState::Open;
        row.text = 0x00FF00;
        row.selectedFill = 0x006400;
    }
    return row;
}

