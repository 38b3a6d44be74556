#include "lobby/netdialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/cmdline.h"
#include "core/game.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbysettings.h"
#include "lobby/netgame.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netscore.h"
#include "net/sessiondesc.h"
#include "lobby/staging.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/netlib/netlib.h"
#include "shell/hubmenus.h"
#include "shell/shellbitmap.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell/shellwidgets.h"

namespace {

constexpr uint32_t kTimerId = 9;

LResult Colours(uint32_t message, WParam wParam) {
    Plat_SetTextColor(PlatDC(wParam), kShellGreen);
    Plat_SetBkColor(PlatDC(wParam), Plat_RGB(0, 0, 0));
    (void)message;
    return LResult(Plat_GetStockObject(BLACK_BRUSH));
}


void SetButtonShown(ShellButton* button, bool shown) {
    if (!button || button->visible == shown) return;
    button->visible = shown;
    if (shown) {
        button->Enable();
        button->Show(true);
    } else {
        button->Hide();
    }
}

// A small hot zone with a caption, over the backdrop.
ShellButtonStyle Zone(int x, int y, int width, int height) { return ShellButtonStyle{0, 2110, 2111, x, y, width, height, {}}; }

// The chat text one line up (-1) or down (1); a new line brings it back to the end.
void ScrollChat(WindowHandle dialog, int chatId, int lines) {
    Plat_SendDlgItemMessage(dialog, chatId, EM_SCROLL, lines < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
}

// Acts on the chat entry's line as the player named (a command or a line to the others) into the
// dialog's chat text; the entry shows what the command left of it.
// In play (inGame) the lines are the game's chat too: the dialog opens on them again.
void SendChatEntry(WindowHandle dialog, int entryId, ChatBox& chat, const char* ownName, bool inGame = false) {
    std::string entry = Plat_GetDlgItemText(dialog, entryId);
    Lobby_ChatCommand(
        [&chat, inGame](const std::string& line) {
            chat.Append(line.c_str());
            if (inGame) Chat_Remember(line);
        },
        entry, Net_GetSessionHandle(), Net_GetLocalPlayerId(), ownName, Lobby_StagingPlayers());
    Plat_SetDlgItemText(dialog, entryId, entry.c_str());
}

// The player list's highlighted row becomes the one the small player buttons act on.
void SelectPlayerRow(WindowHandle dialog, int listId) {
    Lobby_StagingPlayers().selected = int(Plat_SendDlgItemMessage(dialog, listId, LB_GETCURSEL, 0, 0));
}

// The line below the lists that names what the button under the mouse does; nothing over any
// other place.
struct HelpLine {
    ShellText* label = nullptr;
    std::vector<std::pair<ShellButton*, std::string>> helps;

    void Add(ShellButton* button, const char* key, const char* english) {
        if (button) helps.push_back({button, ShellScreen::TextIn("multi_help", key, english)});
    }
    void MouseAt(int x, int y) {
        if (!label) return;
        const char* text = "NULL";
        for (const auto& [button, line] : helps)
            if (button->visible && button->HitTest(x, y)) text = line.c_str();
        if (std::strcmp(label->text, text) == 0) return;
        label->SetText(text);
        label->Draw(nullptr, false);
    }
};

// The status pictures of the player rows.
struct RowPictures {
    ShellBitmap host{"host.bmp", 0, 0}, mute{"mute.bmp", 0, 0}, ready{"ready.bmp", 0, 0},
        waiting{"waiting.bmp", 0, 0}, yes{"yes.bmp", 0, 0}, no{"no.bmp", 0, 0};
    ShellBitmap deathmatch{"dmatch.bmp", 0, 0}, chicken{"chicken.bmp", 0, 0}, king{"king.bmp", 0, 0},
        strategy{"stratgy.bmp", 0, 0};
};

PlatColour Colour(uint32_t rgb) { return Plat_RGB(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF); }

void RowText(PlatDC dc, const std::string& text, int left, int right, const PlatRect& row, PlatColour colour,
             uint32_t align = DT_LEFT) {
    PlatRect r{row.left + left, row.top, row.left + right, row.bottom};
    Plat_SetTextColor(dc, colour);
    Plat_DrawText(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | align);
}

void DrawPicture(ShellBitmap& picture, PlatDC dc, int x, int y) {
    picture.x = x;
    picture.y = y;
    picture.Draw(dc);
}

// The two dialogs' procedure: rows 16 pixels high (asked before the screen is made), the
// dialogs' colours, then the screen.
template <class Screen>
LResult RowsDialogProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_MEASUREITEM && lParam) {
        reinterpret_cast<PlatMeasureItem*>(lParam)->itemHeight = 16;
        return 1;
    }
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX)
        return Colours(message, wParam);
    return Shell_ScreenProc<Screen>(dialog, message, wParam, lParam);
}

// Where a player row's fields start, from the row's left edge; a field ends where the next
// begins. The column heads stand over the same places. The staging room's name follows its
// status picture; the in-game dialog's name starts right after the host or mute picture, and its
// team number takes the ready mark's place. The name's field holds the longest name a player may
// choose with " (2)" (kCharacterNameMax characters of the shell's font, 8 pixels each, and 30 for
// the number), the vehicle's the longest vehicle name, "Wingman".
constexpr int kRowName = 20, kRowReady = 150, kRowVehicle = 168, kRowPing = 228, kRowLoss = 272, kRowLossEnd = 312;
constexpr int kRowNameInGame = 14, kRowTeamEnd = 166;
constexpr int kRowGap = 8;  // between a right-aligned ping and the loss's field
constexpr int kRowMarkWidth = 12;  // the ready mark's picture

// The staging room's options: a slot each, four to a row, the caption's button at most as wide as
// the widest caption ("PLAYER LIMIT"), the value's box after a gap.
constexpr int kOptionSlot = 155, kOptionCaptionMax = 96, kOptionGap = 6, kOptionBoxWidth = 40;

// Both dialogs' player lists: the column heads take the top row of the list's panel, so the rows
// start one row lower; the status line stays above the panel.
constexpr int kPlayersLeft = 14, kHeadsTop = 268, kPlayersTop = kHeadsTop + 16;

// The player list's column heads, each over its field of the rows, added to the screen's labels.
// The ready mark and the team number are narrower than their heads, which end where they do;
// the ping's and loss's heads stand right-aligned over their numbers, the ping's ending a gap
// before the loss's field so that the two do not read as one word.
struct ColumnHeadTexts {
    std::string player, middle, vehicle, ping, loss;  // middle: the ready mark's or the team's head
};
void AddColumnHeads(ShellScreen& screen, bool staging, const ColumnHeadTexts& texts) {
    constexpr uint32_t kLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
    constexpr uint32_t kRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
    const auto head = [&screen](const std::string& text, int left, int right, uint32_t format) {
        screen.labels.push_back(std::make_unique<ShellText>(screen.dialog, text.c_str(), kPlayersLeft + left, kHeadsTop,
                                                            right - left, 16, format));
    };
    head(texts.player, staging ? kRowName : kRowNameInGame, kRowReady - 1, kLeft);
    // The ready mark's and the team's heads end where the mark does, clear of the vehicle's.
    head(texts.middle, kRowReady - 40, kRowReady + kRowMarkWidth, kRight);
    head(texts.vehicle, kRowVehicle, kRowPing - 1, kLeft);
    head(texts.ping, kRowPing, kRowLoss - kRowGap, kRight);
    head(texts.loss, kRowLoss, kRowLossEnd, kRight);
}

// One owner-drawn player row (16 pixels): the staging room's status picture, name, ready mark,
// vehicle; the in-game dialog's host or mute picture, name, team, vehicle; the ping and loss of
// every other player in their colours. Texts come from the list, already cut to their fields.
void DrawPlayerRow(const PlatDrawItem* item, bool staging, RowPictures& pictures) {
    if (!item || item->itemId < 0) return;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const PlatGdiObj brush = Plat_CreateSolidBrush(selected ? Plat_RGB(0, 100, 0) : Plat_RGB(0, 0, 0));
    Plat_FillRect(item->dc, item->rect, brush);
    Plat_DeleteObject(brush);
    const PlayerEntry* e = Lobby_StagingPlayers().Find(uint16_t(item->itemData));
    if (!e) return;
    const PlatRect& r = item->rect;
    Plat_SetBkMode(item->dc, TRANSPARENT);
    const uint16_t local = Net_GetLocalPlayerId();
    const bool host = Lobby_StagingPlayers().LowestId(e->id);
    const char* odf = reinterpret_cast<const char*>(e->blob + 1);
    const std::string vehicleOdf(odf, strnlen(odf, sizeof e->blob - 1));
    static VehicleNames names;
    if (names.pairs.empty()) names.Load("netveh.odf");
    const char* vehicle = names.Find(vehicleOdf.c_str());
    if (staging) {
        // A player already playing (a late joiner's room hears its game: the launch, its
        // packets) is in the game though it never readies in this room again.
        const bool in = e->ready || e->launched || e->inGame;
        ShellBitmap& status = host ? pictures.host : e->muted ? pictures.mute : in ? pictures.ready : pictures.waiting;
        DrawPicture(status, item->dc, r.left + 4, r.top);
        RowText(item->dc, e->name, kRowName, kRowReady - 1, r, kShellGreen);
        DrawPicture(in ? pictures.yes : pictures.no, item->dc, r.left + kRowReady, r.top);
        RowText(item->dc, vehicle ? vehicle : "???", kRowVehicle, kRowPing - 1, r, kShellGreen);
    } else {
        if (host) DrawPicture(pictures.host, item->dc, r.left, r.top);
        else if (e->muted) DrawPicture(pictures.mute, item->dc, r.left, r.top);
        RowText(item->dc, e->name, kRowNameInGame, kRowReady - 1, r, Plat_RGB(255, 255, 255));
        // The team the statistics show, not the raw slot byte (255 before the game gave one).
        RowText(item->dc, std::to_string(Scoreboard_TeamFor(e->id, int8_t(e->blob[0]))), kRowReady, kRowTeamEnd, r,
                kShellGreen);
        RowText(item->dc, vehicle ? vehicle : " ", kRowVehicle, kRowPing - 1, r, kShellGreen);
    }
    if (e->id != local) {
        int32_t ping = e->ping, loss = e->loss;
        // In play the game itself measures each player's ping and loss, which the statistics
        // above the list show once the ping is known: the row shows the same then, not the
        // lobby's own measure, which play no longer takes (it stays at the staging room's last
        // answer, 0 for a player who came in after the launch).
        const NetPlayer* p = staging ? nullptr : Net_FindPlayer(e->id);
        if (p && p->averagePing != 0) {
            ping = int32_t(std::min<uint32_t>(p->averagePing, INT32_MAX));
            loss = int32_t(std::min<uint32_t>(p->lossPercent, 100));
        }
        RowText(item->dc, std::to_string(ping), kRowPing, kRowLoss - kRowGap, r, Colour(Staging_PingColour(ping)), DT_RIGHT);
        RowText(item->dc, std::to_string(loss), kRowLoss, kRowLossEnd, r, Colour(Staging_LossColour(loss)), DT_RIGHT);
    }
}

// One owner-drawn map row: a focus frame and dark green when selected, the type's picture
// ('F' draws the deathmatch one; other letters none) and the map's name from x 14.
void DrawMapRow(const PlatDrawItem* item, const MapList& maps, RowPictures& pictures) {
    if (!item || item->itemId < 0) return;
    Shell_DrawRowGround(item);
    const int index = int(item->itemData);
    ShellBitmap* picture = nullptr;
    switch (maps.TypeOf(index)) {
        case 'D': case 'F': picture = &pictures.deathmatch; break;
        case 'S': picture = &pictures.strategy; break;
        case 'K': picture = &pictures.king; break;
        case 'C': picture = &pictures.chicken; break;
        default: break;
    }
    if (picture) DrawPicture(*picture, item->dc, item->rect.left + 1, item->rect.top + 2);
    const char* name = maps.DisplayName(index);
    Plat_SetBkMode(item->dc, TRANSPARENT);
    RowText(item->dc, name ? name : "", 14, item->rect.right - item->rect.left, item->rect, kShellGreen);
}

// ---- the staging room ------------------------------------------------------------------------------

struct StagingRequest {
    bool host = false;
    int result = 0;
};

class StagingScreen : public ShellScreen, public StagingRoomControls {
public:
    StagingScreen(WindowHandle d, LParam param)
        : ShellScreen(d, reinterpret_cast<StagingRequest*>(param)->host ? "bitmap\\multipc.bmp" : "bitmap\\multipj.bmp",
                      "multi_common"),
          request(reinterpret_cast<StagingRequest*>(param)),
          playerRows(Plat_GetDlgItem(d, kStagingPlayerList)) {
        App_Globals().showing = "the staging room";
        const bool host = request->host;
        const bool setupSwitch = App_Globals().gameSetup;
        model.maps = &maps;
        model.error = [this](const std::string& text) { Shell_ErrorPopup(dialog, "%s", text.c_str()); };
        model.chat = [this](const std::string& text) { chat.Append(text.c_str()); };
        model.mapChanged = [this] { ShowJoinerMap(); };
        model.Open(host, setupSwitch);

        chat.Attach(Plat_GetDlgItem(dialog, kStagingChat));
        Lobby_ChatBox() = &chat;
        Lobby_Staging().chat = [this](const std::string& line) { chat.Append(line.c_str()); };
        Chat_Printf(&chat, "%s",
                    Net_Text("high_end_one",
                             "<system> We recommend a 56kps or higher Internet connection or high speed Local Area "
                             "IPX Network connection in order to ensure smooth play with more than 6 players in a game.")
                        .c_str());
        Plat_SendDlgItemMessage(dialog, kStagingEntry, EM_LIMITTEXT, 80, 0);

        LobbyPlayerList& players = Lobby_StagingPlayers();
        players.kind = LobbyPlayerList::Kind::Staging;
        players.box = &playerRows;
        players.chat = [this](const std::string& line) { chat.Append(line.c_str()); };

        AddButton(kBackButton, "back", "BACK", [this] {
            Leave();
            Finish(0);
        });
        launch = AddButton(kTopRightButton, "launch", "LAUNCH", [this] { Launch(); });
        AddButton(kOptionsButton, "options", "OPTIONS", [this] {
            RunSubScreen([] { Shell_RunOptionsMenu(0); });
            if (Lobby_Staging().status != 0) {
                Leave();
                Finish(0);
            }
        });
        AddLabel("maps", "Maps", 14, 44, 80, 16);
        AddLabel("map_layout", "Map Layout", 201, 44, 108, 16);
        AddLabel("vehicle", "Vehicle", 336, 44, 150, 16);
        AddLabel("chat", "Chat", 340, 250, 248, 16);
        status = AddLabel("player_status", "Player Status", 14, 250, 316, 16);
        AddColumnHeads(*this, true,
                       {Text("player", "Player"), Text("in_game", "InGame"), Text("vehicle", "Vehicle"),
                        Text("ping", "Ping"), Text("loss", "%loss")});
        // The vehicle's name between its arrows, under the preview: the option rows below take the
        // whole width from y 206.
        vehicleName = AddLabel("vehicle_name", "VEHICLE NAME", 354, 186, 114, 16);
        description = std::make_unique<ShellTextPanel>(dialog, "", 496, 63, 130, 120);
        vehicles.nameLabel = vehicleName;
        vehicles.descriptionPanel = description.get();
        vehicles.defaultName = NetDef_Globals().vehicle;
        vehicles.Load("netveh.odf");
        vehicles.ShowName();
        AddButton(Zone(336, 186, 16, 16), nullptr, "<", [this] { StepVehicle(-1); });
        AddButton(Zone(470, 186, 16, 16), nullptr, ">", [this] { StepVehicle(1); });
        whisper = AddButton(Zone(14, 386, 30, 16), "whisper", "W", [this] {
            std::string entry = Plat_GetDlgItemText(dialog, kStagingEntry);
            Lobby_StagingPlayers().WhisperSelected(entry, Net_GetSessionHandle(), Net_GetLocalPlayerId());
            Plat_SetDlgItemText(dialog, kStagingEntry, entry.c_str());
        });
        kick = AddButton(Zone(50, 386, 30, 16), "kick", "K",
                         [] { Lobby_StagingPlayers().KickSelected(Net_GetLocalPlayerId()); });
        ShellButton* mute =
            AddButton(Zone(86, 386, 30, 16), "mute", "M", [] { Lobby_StagingPlayers().ToggleMuteSelected(); });
        help.Add(whisper, "whisper", "Whisper to highlighted player");
        help.Add(kick, "kick", "Kick out highlighted player");
        help.Add(mute, "mute", "Mute highlighted player");
        // Below READY TO LAUNCH and Cancel (412 to 432), which it ran through at 424, and right of
        // OPTIONS (445 down, to x 200), whose top it cut off each time it changed.
        help.label = AddLabel(nullptr, "NULL", 204, 440, 422, 16);
        ready = AddButton(Zone(150, 412, 130, 20), "ready", "READY TO LAUNCH", [] {});
        cancel = AddButton(Zone(290, 412, 80, 20), nullptr, TextIn("multi_popup", "cancel_button", "Cancel").c_str(),
                           [this] {
                               model.CancelReady();
                               ShowReady();
                           });
        MakeOptions();
        // The map filter (host only), and one-row steps of the map and player lists.
        filterButton = AddButton(Zone(96, 44, 84, 16), nullptr,
                                 TextIn("multi_three", "all_maps", "All Maps").c_str(), [this] { RunFilter(); });
        mapUp = AddButton(Zone(182, 63, 16, 16), nullptr, "^", [this] { maps.Scroll(-1); });
        mapDown = AddButton(Zone(182, 179, 16, 16), nullptr, "v", [this] { maps.Scroll(1); });
        AddButton(Zone(314, 386, 16, 16), nullptr, "^", [this] { LobbyList_Scroll(Plat_GetDlgItem(dialog, kStagingPlayerList), -1); });
        AddButton(Zone(296, 386, 16, 16), nullptr, "v", [this] { LobbyList_Scroll(Plat_GetDlgItem(dialog, kStagingPlayerList), 1); });
        AddButton(Zone(590, 250, 16, 16), nullptr, "^", [this] { ScrollChat(dialog, kStagingChat, -1); });
        AddButton(Zone(608, 250, 16, 16), nullptr, "v", [this] { ScrollChat(dialog, kStagingChat, 1); });
        if (!host)
            for (ShellButton* b : {filterButton, mapUp, mapDown}) SetButtonShown(b, false);

        if (host) {
            maps.AttachStaging(dialog, Plat_GetDlgItem(dialog, kStagingMapList), &vehicles, description.get(), this);
        } else {
            Plat_ShowWindow(Plat_GetDlgItem(dialog, kStagingMapList), SW_HIDE);
            maps.Attach(dialog, 0, &vehicles, description.get());
            maps.Load("netmis.txt");
            unknown = AddLabel("unknown", "Unknown", 14, 63, 180, 16);
            SetButtonShown(kick, false);
            for (Option& o : options)
                if (o.button) o.button->Disable();
            if (!setupSwitch) Chat_Printf(&chat, "%s", Net_Text("joining_game", "Joining game...").c_str());
        }
        ShowByMapType();
        ShowReady();
        SetButtonShown(launch, host ? maps.selected >= 0 : true);
        Plat_SetTimer(dialog, kTimerId, 100);
    }

    ~StagingScreen() override {
        Plat_KillTimer(dialog, kTimerId);
        NetDef_Save();
        LobbyPlayerList& players = Lobby_StagingPlayers();
        players.box = nullptr;
        players.chat = nullptr;
        Lobby_Staging().chat = nullptr;
        Lobby_Staging().active = false;
        if (Lobby_ChatBox() == &chat) Lobby_ChatBox() = nullptr;
    }

    // ---- StagingRoomControls
    StagingPermissions Permissions() const override {
        return StagingPermissions{model.settings.commSat != 0, model.settings.barracks != 0, model.settings.splinter != 0};
    }
    void MissionApplied(const MapEntry& mission, const std::string&) override {
        if (Option* o = Find("player_limit"); o && model.settings.playerLimit > mission.maxPlayers) {
            model.settings.playerLimit = mission.maxPlayers;
            o->box->SelectValue(mission.maxPlayers);
        }
        ShowByMapType();
        SetButtonShown(launch, true);
        Lobby_StagingPlayers().Refill(Net_GetLocalPlayerId());
    }
    void ListsAttached() override { SetButtonShown(launch, maps.selected >= 0); }

    // ---- the screen
    void DrawPicture(PlatDC dc) override {
        ShellScreen::DrawPicture(dc);
        maps.DrawPicture(dc);
        vehicles.DrawPreview(dc);
    }
    void Paint() override {
        ShellScreen::Paint();
        for (Option& o : options)
            if (o.button && o.button->visible) o.box->Refresh();  // a hidden one's place is another's now
        description->Scroll(0);  // the map's or the vehicle's description, wrapped at words
    }

    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        if (message == WM_DRAWITEM && wParam == WParam(kStagingPlayerList)) {
            DrawPlayerRow(reinterpret_cast<const PlatDrawItem*>(lParam), true, rowPictures);
            return true;
        }
        if (message == WM_DRAWITEM && wParam == WParam(kStagingMapList)) {
            DrawMapRow(reinterpret_cast<const PlatDrawItem*>(lParam), maps, rowPictures);
            return true;
        }
        if (message == WM_COMMAND) {
            const int id = int(wParam & 0xFFFF), code = int((wParam >> 16) & 0xFFFF);
            if (id == IDOK && code == 0) {
                SendChatEntry(dialog, kStagingEntry, chat, NetDef_Globals().playerName);
                return true;
            }
            if (id == IDCANCEL && code == 0) return true;
            if (id == kStagingMapList && code == int(LBN_SELCHANGE)) {
                maps.Apply();
                return true;
            }
            if (id == kStagingPlayerList && code == int(LBN_SELCHANGE)) {
                SelectPlayerRow(dialog, kStagingPlayerList);
                return true;
            }
            return false;
        }
        return ShellScreen::Handle(message, wParam, lParam);
    }

    void MouseMove(int x, int y) override {
        ShellScreen::MouseMove(x, y);
        help.MouseAt(x, y);
    }

    void Timer() override {
        Plat_KillTimer(dialog, kTimerId);
        FromBoxes();
        model.vehicle = vehicles.CurrentName();
        const StagingEnd end = model.Pass();
        if (end == StagingEnd::Started) return Finish(1);
        if (end == StagingEnd::Closed) return Finish(0);
        if (!model.host) ToBoxes();
        if (Option* team = Find("team")) ShowValue(*team, model.teamShown);
        if (!model.statusText.empty() && model.statusText != status->text) {
            status->SetText(model.statusText.c_str());
            status->Draw(nullptr, false);
        }
        NetStats_ShowPending(&pending, nullptr);
        ShowReady();
        Plat_SetTimer(dialog, kTimerId, 100);
    }

    StagingModel model;

private:
    struct Option {
        const char* key;
        int* value;
        std::unique_ptr<ShellOptionBox> box;
        ShellButton* button = nullptr;
    };

    Option* Find(const char* key) {
        for (Option& o : options)
            if (std::strcmp(o.key, key) == 0) return &o;
        return nullptr;
    }

    void MakeOptions() {
        StagingSettings& s = model.settings;
        struct Row {
            const char* key;
            const char* english;
            const char* helpKey;
            const char* help;
            int* value;
        } rows[] = {
            {"time_limit", "Time Limit", "t_limit", "Set max length of game time", &s.timeLimit},
            {"kill_limit", "Kill Limit", "k_limit", "Set max number of kills", &s.killLimit},
            {"player_limit", "Player Limit", "p_limit", "Set max number of players", &s.playerLimit},
            {"lives", "Player Lives", "lives", "Number of player respawns allowed", &s.lives},
            {"sniper", "Sniper", "sniper", "Disable sniper rifle", &s.sniper},
            {"sync_join", "Sync Join", "sync", "Enable synchronous start of game", &s.syncStart},
            {"comm_sat", "Comm Sat", "com_sat", "Disable building satellite comm tower", &s.commSat},
            {"barracks", "Barracks", "barrack", "Disable building pilot barracks", &s.barracks},
            {"splinter", "Splinter", "splinter", "Disable Splinter", &s.splinter},
            {"team", "Team", nullptr, nullptr, &teamValue},
        };
        for (const Row& r : rows) {
            // The caption's button is as wide as its caption; the value's box follows it a
            // little apart. PlaceOptions lays out the ones the map shows.
            const int buttonWidth = std::clamp(TextWidth(Text(r.key, r.english).c_str()) + 4, 24, kOptionCaptionMax);
            Option o{r.key, r.value, std::make_unique<ShellOptionBox>(dialog, 0, 14 + buttonWidth + kOptionGap, 206,
                                                                      kOptionBoxWidth, 16),
                     nullptr};
            Fill(r.key, *o.box);
            o.box->SelectValue(*r.value);
            const std::string key = r.key;
            o.button = AddButton(Zone(14, 206, buttonWidth, 16), r.key, r.english, [this, key] { Cycle(key.c_str()); });
            if (r.helpKey) help.Add(o.button, r.helpKey, r.help);
            options.push_back(std::move(o));
        }
    }

    // The options the map shows, four to a row in their order: each caption with its value
    // beside it and a clear gap before the next one, so that "TIME LIMIT 5:00" and "KILL LIMIT"
    // read apart (five to a row, a value ran into the next caption). All are first taken off the
    // screen, then drawn in their places, so that none is left under another's old place.
    void PlaceOptions() {
        std::vector<Option*> shown;
        for (Option& o : options)
            if (o.button && o.button->visible) shown.push_back(&o);
        for (Option* o : shown) {
            o->button->Hide();
            o->box->label->Hide(true);
        }
        int slot = 0;
        for (Option* o : shown) {
            const int x = 14 + kOptionSlot * (slot % 4), y = 206 + 20 * (slot / 4);
            ++slot;
            ShellButton& b = *o->button;
            const int width = b.rect.right - b.rect.left;
            b.rect = PlatRect{x, y, x + width, y + 16};
            b.captionRect = b.rect;
            ShellOptionBox& box = *o->box;
            box.rect = PlatRect{x + width + kOptionGap, y, x + width + kOptionGap + kOptionBoxWidth, y + 16};
            box.label->rect = box.rect;
            ShowOption(o->key, true);
        }
    }

    // The width of the text in the shell's caption font (0 when it cannot be measured).
    int TextWidth(const char* text) const {
        const ShellFontState& fonts = Shell_FontState();
        const PlatGdiObj font = Shell_CreateFont(fonts.face, fonts.size1, 2);
        const PlatDC dc = Plat_GetDC(dialog);
        int width = 0;
        if (font && dc) {
            const PlatGdiObj old = Plat_SelectObject(dc, font);
            Plat_GetTextExtent(dc, text, -1, &width, nullptr);
            Plat_SelectObject(dc, old);
        }
        if (dc) Plat_ReleaseDC(dialog, dc);
        if (font) Plat_DeleteObject(font);
        return width;
    }

    static void Fill(const char* key, ShellOptionBox& box) {
        Values(key, [&box](const char* text, int value) { box.SetEntry(box.count, text, value); });
    }

    // The option's values in order, each with its text.
    static void Values(const char* key, const std::function<void(const char*, int)>& add) {
        char text[16];
        if (!std::strcmp(key, "time_limit")) {
            add("OFF", 0);
            for (int m : {5, 10, 15, 20, 30, 40, 50, 60}) {
                std::snprintf(text, sizeof text, "%d:00", m);
                add(text, m);
            }
        } else if (!std::strcmp(key, "kill_limit")) {
            add("OFF", 0);
            for (int k = 10; k <= 100; k += 10) add(std::to_string(k).c_str(), k);
        } else if (!std::strcmp(key, "player_limit")) {
            add("OFF", 22);
            for (int p = 2; p <= 21; ++p) add(std::to_string(p).c_str(), p);
        } else if (!std::strcmp(key, "lives")) {
            for (int l = 1; l <= 5; ++l) add(std::to_string(l).c_str(), l);
        } else if (!std::strcmp(key, "team")) {
            for (int t = 1; t <= 7; ++t) add(std::to_string(t).c_str(), t);
        } else {
            add("OFF", 0);
            add("ON", 1);
        }
    }

    // A click on an option's value steps it as a click on its caption does.
    void MouseUp(int x, int y) override {
        ShellScreen::MouseUp(x, y);
        for (Option& o : options) {
            const PlatRect& r = o.box->rect;
            if (o.button && o.button->visible && o.button->enabled && x >= r.left && x < r.right && y >= r.top &&
                y < r.bottom) {
                Cycle(o.key);
                return;
            }
        }
    }

    void Cycle(const char* key) {
        Option* o = Find(key);
        if (!o || !model.host || !std::strcmp(key, "team")) return;
        int value = o->box->Next();
        if (!std::strcmp(key, "player_limit")) {
            const int maximum = maps.MaxPlayers(maps.selected);
            if (value != 22 && value > maximum) value = o->box->SelectValue(2);
            if (value == 22 && maximum < 22) value = o->box->SelectValue(2);
            Net_SetPlayerLimit(Net_GetSessionHandle(), value);
            if (value >= 7)
                Chat_Printf(&chat, "%s",
                            Net_Text("high_end_one", "<system> We recommend a 56kps or higher Internet connection or "
                                                     "high speed Local Area IPX Network connection in order to ensure "
                                                     "smooth play with more than 6 players in a game.")
                                .c_str());
        }
        *o->value = value;
        DpHandle* handle = Net_GetSessionHandle();
        if (!std::strcmp(key, "sync_join")) {
            Net_SetSyncStart(handle, value);
            Lobby_StagingPlayers().Refill(Net_GetLocalPlayerId());
        } else if (!std::strcmp(key, "comm_sat")) {
            Net_SetCommSatAllowed(handle, value);
        } else if (!std::strcmp(key, "barracks")) {
            Net_SetBarracksAllowed(handle, value);
        } else if (!std::strcmp(key, "splinter")) {
            Net_SetSplinterAllowed(handle, value);
        }
    }

    void FromBoxes() {
        if (!model.host) return;
        for (Option& o : options)
            if (std::strcmp(o.key, "team") != 0) *o.value = o.box->GetValue();
    }
    void ToBoxes() {
        for (Option& o : options)
            if (std::strcmp(o.key, "team") != 0 && o.box->GetValue() != *o.value) ShowValue(o, *o.value);
    }

    // The option's value; a hidden option's is only kept, not drawn: its box would put the
    // backdrop back over whatever stands at its place now (the team's, every pass, wiped the
    // first shown option's caption).
    static void ShowValue(Option& o, int value) {
        if (o.button && o.button->visible) {
            o.box->SelectValue(value);
            return;
        }
        for (int i = 0; i < o.box->count; ++i)
            if (o.box->entries[i].value == value) {
                o.box->current = i;
                o.box->label->SetText(o.box->entries[i].text);
                return;
            }
    }

    void ShowOption(const char* key, bool shown) {
        Option* o = Find(key);
        if (!o) return;
        if (shown) o->box->label->Show(true);
        else o->box->label->Hide(true);
        SetButtonShown(o->button, shown);
        if (shown && !model.host && o->button) o->button->Disable();
    }

    void ShowByMapType() {
        const bool strategy = model.MapType() == 'S';
        for (const char* key : {"splinter", "team", "comm_sat", "barracks", "lives"}) ShowOption(key, strategy);
        // The limits only where the map's script ends the game on them.
        for (const char* key : {"time_limit", "kill_limit"}) ShowOption(key, model.OffersLimits());
        PlaceOptions();
    }

    void ShowJoinerMap() {
        const char* name = maps.DisplayName(maps.selected);
        if (unknown && name) {
            unknown->SetText(name);
            unknown->Draw(nullptr, false);
        }
        if (const char* file = maps.FileName(maps.selected)) maps.Select(file);
        ShowByMapType();
        Plat_InvalidateRect(dialog, nullptr, false);
    }

    void ShowReady() {
        SetButtonShown(ready, model.readyShown);
        SetButtonShown(cancel, model.readyShown);
    }

    void StepVehicle(int step) {
        if (step < 0) vehicles.Previous();
        else vehicles.Next();
        vehicles.ShowCurrent();
        vehicles.RestartPreview();
        Plat_InvalidateRect(dialog, nullptr, false);
    }

    void RunFilter() {
        int code = 0;
        std::string caption;
        if (!LobbyPopup_MapFilter(dialog, &code, &caption)) return;
        maps.Filter(code);
        filterButton->SetCaption(caption.c_str());
        filterButton->Draw();
        SetButtonShown(launch, maps.selected >= 0);
        Plat_InvalidateRect(dialog, nullptr, false);
    }

    void Launch() {
        model.vehicle = vehicles.CurrentName();
        model.PressLaunch();
        ShowReady();
    }

    void Leave() {
        Staging_LeaveSession();
    }

    void Finish(int result) {
        request->result = result;
        Shell_DestroyDialog(dialog, result);
    }

    StagingRequest* request;
    LobbyListBoxRows playerRows;
    ChatBox chat;
    MapList maps;
    VehicleList vehicles;
    std::unique_ptr<ShellTextPanel> description;
    std::vector<Option> options;
    int teamValue = 1;
    ShellText* status = nullptr;
    ShellText* vehicleName = nullptr;
    ShellText* unknown = nullptr;
    ShellButton* launch = nullptr;
    ShellButton* ready = nullptr;
    ShellButton* cancel = nullptr;
    ShellButton* whisper = nullptr;
    ShellButton* kick = nullptr;
    ShellButton* filterButton = nullptr;
    HelpLine help;
    ShellButton* mapUp = nullptr;
    ShellButton* mapDown = nullptr;
    NetStatsState pending;
    RowPictures rowPictures;
};

LResult StagingProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    return RowsDialogProc<StagingScreen>(dialog, message, wParam, lParam);
}

// ---- the in-game dialog ----------------------------------------------------------------------------

class NetGameScreen : public ShellScreen {
public:
    NetGameScreen(WindowHandle d, LParam)
        : ShellScreen(d, Net_IsHost() ? "bitmap\\multipeh.bmp" : "bitmap\\multipe.bmp", "multi_common"),
          playerRows(Plat_GetDlgItem(d, kNetGamePlayerList)) {
        App_Globals().showing = "the in-game multiplayer dialog";
        const bool over = Net_Globals().gameOver != 0;
        model.message = [this](const std::string& text) { Shell_ErrorPopup(dialog, "%s", text.c_str()); };
        model.redraw = [this](const std::string& text) {
            stats->SetText(text.c_str());
            stats->Draw();
        };
        model.chat = [this](const std::string& line) { chat.Append(line.c_str()); };
        model.refreshStats = [this] { NetStats_ShowPending(&pending, nullptr); };
        model.ended = [this](const std::string& text) {
            SetButtonShown(returnButton, false);
            if (!gameStats) return;
            gameStats->SetText(text.c_str());
            gameStats->Draw(nullptr, false);
        };
        model.Open(over);
        chat.Attach(Plat_GetDlgItem(dialog, kNetGameChat));
        // What was said in play, the chat window's lines, comes first.
        for (const std::string& line : Chat_History()) chat.Append((line + "\r\n").c_str());
        Plat_SendDlgItemMessage(dialog, kNetGameEntry, EM_LIMITTEXT, 80, 0);
        Plat_SetFocus(Plat_GetDlgItem(dialog, kNetGameEntry));
        LobbyPlayerList& players = Lobby_StagingPlayers();
        players.kind = LobbyPlayerList::Kind::Staging;
        players.box = &playerRows;
        players.chat = [this](const std::string& line) { chat.Append(line.c_str()); };
        players.Refill(Net_GetLocalPlayerId());

        stats = std::make_unique<ShellTextPanel>(dialog, "", 14, 63, 612, 170);
        stats->tabStops = NetGame_StatsTabStops();
        AddButton(kTopRightButton, "leave_game", "LEAVE GAME", [this] {
            model.Leave();
            Shell_State().nextScreen = kScreenNone;
            Finish();
        });
        if (!over)
            returnButton = AddButton(kBackButton, nullptr, TextIn("escape", "return_to_game", "RETURN TO GAME").c_str(),
                                     [this] {
                                         model.Return();
                                         Finish();
                                     });
        AddButton(kOptionsButton, "options", "OPTIONS", [this] { RunSubScreen([] { Shell_RunOptionsMenu(1); }); });
        ShellButton* whisper = AddButton(Zone(14, 386, 30, 16), "whisper", "W", [this] {
            std::string entry = Plat_GetDlgItemText(dialog, kNetGameEntry);
            Lobby_StagingPlayers().WhisperSelected(entry, Net_GetSessionHandle(), Net_GetLocalPlayerId());
            Plat_SetDlgItemText(dialog, kNetGameEntry, entry.c_str());
            lineStarted = false;
        });
        ShellButton* mute =
            AddButton(Zone(50, 386, 30, 16), "mute", "M", [] { Lobby_StagingPlayers().ToggleMuteSelected(); });
        ShellButton* kick = AddButton(Zone(86, 386, 30, 16), "kick", "K",
                                      [] { Lobby_StagingPlayers().KickSelected(Net_GetLocalPlayerId()); });
        if (!Net_IsHost()) SetButtonShown(kick, false);
        help.Add(whisper, "whisper", "Whisper to highlighted player");
        help.Add(mute, "mute", "Mute highlighted player");
        help.Add(kick, "kick", "Kick out highlighted player");
        // One-row steps of the player list, one-line steps of the chat text.
        AddButton(Zone(314, 386, 16, 16), nullptr, "^", [this] { LobbyList_Scroll(Plat_GetDlgItem(dialog, kNetGamePlayerList), -1); });
        AddButton(Zone(296, 386, 16, 16), nullptr, "v", [this] { LobbyList_Scroll(Plat_GetDlgItem(dialog, kNetGamePlayerList), 1); });
        AddButton(Zone(590, 250, 16, 16), nullptr, "^", [this] { ScrollChat(dialog, kNetGameChat, -1); });
        AddButton(Zone(608, 250, 16, 16), nullptr, "v", [this] { ScrollChat(dialog, kNetGameChat, 1); });
        gameStats = AddLabel("game_stats", "Game Stats", 14, 44, 460, 16);
        AddLabel("stats", "Player Status", 14, 250, 316, 16);
        AddLabel("chat", "Chat", 340, 250, 248, 16);
        AddColumnHeads(*this, false,
                       {Text("player", "Player"), Text("team", "Team"), Text("vehicle", "Vehicle"),
                        TextIn("escape", "ping", "Ping"), Text("loss", "%loss")});
        help.label = AddLabel(nullptr, "NULL", 14, 424, 612, 16);
        Plat_SetTimer(dialog, kTimerId, 10);
    }

    ~NetGameScreen() override {
        Plat_KillTimer(dialog, kTimerId);
        model.Close();
        LobbyPlayerList& players = Lobby_StagingPlayers();
        players.box = nullptr;
        players.chat = nullptr;
    }

    void Paint() override {
        ShellScreen::Paint();
        stats->Draw();
    }

    void MouseMove(int x, int y) override {
        ShellScreen::MouseMove(x, y);
        help.MouseAt(x, y);
    }

    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        if (message == WM_DRAWITEM && wParam == WParam(kNetGamePlayerList)) {
            DrawPlayerRow(reinterpret_cast<const PlatDrawItem*>(lParam), false, rowPictures);
            return true;
        }
        if (message == WM_COMMAND) {
            const int id = int(wParam & 0xFFFF), code = int((wParam >> 16) & 0xFFFF);
            if (id == IDOK && code == 0) {
                SendChatEntry(dialog, kNetGameEntry, chat, Net_GetPlayerName(), true);
                lineStarted = false;
                return true;
            }
            // Slash, as in play, starts a line: the first key of a line, it types nothing (the
            // line has the keys already), so the next Slash begins a command as in play's open
            // line; in a line under way it is a slash like any other character.
            if (id == kNetGameEntry && code == int(EN_CHANGE)) {
                if (!lineStarted && Plat_GetDlgItemText(dialog, kNetGameEntry) == "/")
                    Plat_SetDlgItemText(dialog, kNetGameEntry, "");
                lineStarted = true;
                return true;
            }
            if (id == IDCANCEL && code == 0) {
                Escape();
                return true;
            }
            if (id == kNetGamePlayerList && code == int(LBN_SELCHANGE)) {
                SelectPlayerRow(dialog, kNetGamePlayerList);
                TypeIntoEntry();
                return true;
            }
            return false;
        }
        // What is typed while the dialog itself has the focus (a button was clicked) is the chat
        // line's: Slash, as in play, starts a line there (the line takes the keys, and the Slash
        // types nothing).
        if (message == WM_CHAR && wParam >= 0x20 && wParam != 0x7F) {
            const WindowHandle entry = TypeIntoEntry();
            if (!entry) return true;
            if (wParam == WParam('/')) lineStarted = true;
            else Plat_SendMessage(entry, WM_CHAR, wParam, lParam);
            return true;
        }
        return ShellScreen::Handle(message, wParam, lParam);
    }

    // Escape, in the chat line or anywhere in the dialog, closes it as the button it stands for
    // would.
    void KeyDown(WParam key) override {
        if (key == WParam(VK_ESCAPE)) Escape();
    }
    void Escape() {
        if (model.closed) return;
        model.Escape();
        Shell_State().nextScreen = kScreenNone;
        Finish();
    }

    // The chat line takes the keys again; the line's window.
    WindowHandle TypeIntoEntry() {
        const WindowHandle entry = Plat_GetDlgItem(dialog, kNetGameEntry);
        if (entry && Plat_GetFocus() != entry) Plat_SetFocus(entry);
        return entry;
    }

    void Timer() override {
        Plat_KillTimer(dialog, kTimerId);
        // The keys go to the chat line wherever the mouse last clicked in the dialog (the player
        // list, the chat text): nothing typed in it is lost. A screen over it keeps its own.
        const WindowHandle focus = Plat_GetFocus();
        if (focus && (focus == dialog || Plat_GetParent(focus) == dialog)) TypeIntoEntry();
        Plat_EnableWindow(dialog, false);
        const int period = model.Tick();
        if (!model.returnShown) SetButtonShown(returnButton, false);
        if (model.closed) return Finish();
        Plat_EnableWindow(dialog, true);
        Plat_SetTimer(dialog, kTimerId, uint32_t(period));
    }

    void Finish() {
        Plat_EnableWindow(dialog, true);
        Shell_DestroyDialog(dialog, model.result);
    }

    NetGameModel model;

private:
    LobbyListBoxRows playerRows;
    ChatBox chat;
    std::unique_ptr<ShellTextPanel> stats;
    ShellButton* returnButton = nullptr;
    ShellText* gameStats = nullptr;  // its caption, and the game's end once it has come
    bool lineStarted = false;        // a key went to the chat line since it was last sent
    HelpLine help;
    NetStatsState pending;
    RowPictures rowPictures;
};

LResult NetGameProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    return RowsDialogProc<NetGameScreen>(dialog, message, wParam, lParam);
}

void OnResumedPlayer(void*, const DpPlayerRecord* player) {
    if (!player || player->id == kDpNoPlayer) return;
    char name[kDpMaxName + 1] = {};
    std::memcpy(name, player->name, kDpMaxName);
    Lobby_OnPlayerEnumerated(player->id, name, player->flags);
    if (player->flags & 1) Net_SetLocalPlayerId(player->id);
    Lobby_StagingPlayers().Report(*player);
}

}  // namespace

void NetDialogs_RegisterTemplates() {
    using K = PlatControlKind;
    constexpr uint32_t kList = WS_VISIBLE | LBS_NOTIFY | LBS_HASSTRINGS;
    constexpr uint32_t kPlayers = kList | LBS_OWNERDRAWFIXED;  // the player and map rows are drawn here
    constexpr uint32_t kChat = WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;
    constexpr uint32_t kEntry = WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL;
    PlatDialogTemplate staging;
    staging.fontFace = "Arial";
    staging.fontHeight = 12;
    staging.controls.push_back({kStagingMapList, K::ListBox, {14, 63, 180, 195}, "", kPlayers});
    staging.controls.push_back(
        {kStagingPlayerList, K::ListBox, {kPlayersLeft, kPlayersTop, 330, 380}, "", kPlayers});
    staging.controls.push_back({kStagingChat, K::Edit, {340, 268, 626, 380}, "", kChat});
    staging.controls.push_back({kStagingEntry, K::Edit, {340, 386, 626, 402}, "", kEntry});
    Plat_RegisterDialogTemplate(kTemplateStaging, staging);

    PlatDialogTemplate game;
    game.fontFace = "Arial";
    game.fontHeight = 12;
    game.controls.push_back({kNetGamePlayerList, K::ListBox, {kPlayersLeft, kPlayersTop, 330, 380}, "", kPlayers});
    game.controls.push_back({kNetGameChat, K::Edit, {340, 268, 626, 380}, "", kChat});
    game.controls.push_back({kNetGameEntry, K::Edit, {340, 386, 626, 402}, "", kEntry});
    Plat_RegisterDialogTemplate(kTemplateNetGame, game);
}

int Staging_Run(bool host) {
    NetDialogs_RegisterTemplates();
    StagingRequest request;
    request.host = host;
    Shell_RunDialog(nullptr, kTemplateStaging, App_Globals().mainWindow, StagingProc, reinterpret_cast<LParam>(&request));
    return request.result;
}

const std::vector<int>& NetGame_StatsTabStops() {
    // A stop every 25 characters, for every column, would push the kills and the ping past the
    // panel's right edge: the name's column keeps its 25 (a name of 24 characters fits), the team
    // and the numbers take less.
    static const std::vector<int> stops = {6, 31, 39, 47, 59, 65};
    return stops;
}

int32_t NetGame_RunDialog() {
    NetDialogs_RegisterTemplates();
    Shell_State().inGameDialogOpen = true;
    const int32_t result = Shell_RunDialog(nullptr, kTemplateNetGame, App_Globals().mainWindow, NetGameProc, 0);
    Shell_State().inGameDialogOpen = false;
    return result;
}

bool NetShell_Start() {
    DpHandle* handle = nullptr;
    if (NetLib().create(&handle, nullptr, nullptr, "freeze.dat") != kDpOk || !handle) {
        Plat_MessageBox(App_Globals().mainWindow, Net_ErrorText("heat_failed", "Heat Connection failed").c_str(),
                        "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    Net_SetSessionHandle(handle);
    Net_SetThawFlag(true);
    Net_SetLocalPlayerId(kNetNoPlayer);
    uint8_t desc[kDpDescSize] = {};
    uint32_t size = sizeof desc;
    if (NetLib().getSessionDesc(handle, desc, &size) == kDpOk) std::memcpy(Net_Globals().sessionDesc, desc, kDescSize);
    NetLib().enumPlayersEx(handle, desc, OnResumedPlayer, nullptr, 0);
    DpCaps caps{};
    caps.size = sizeof caps;
    const bool host = NetLib().getCaps(handle, &caps, 0) == kDpOk && (caps.flags & 1);
    Net_SetHost(host);
    if (Staging_Run(host) == 1) return true;  // the game's session takes the handle over
    // No game: this resumed reference goes (the lobby's own, if any, stays its owner's).
    if (Net_GetSessionHandle() == handle) Net_SetSessionHandle(nullptr);
    NetLib().destroy(handle, 0);
    return false;
}
