/*
 * Runs the lobby's small modal popups through the shell's dialog runner.
 * LobbyPopups_RegisterTemplates builds one dialog template per kind. Each public LobbyPopup_
 * function fills a Request on its own stack, and Run passes that Request's address to
 * Shell_RunDialog as the creation parameter. The Popup screen works on a copy of the Request and
 * shows its text or fields, its buttons and, for some kinds, a timer. On OK, Cancel, Escape, a
 * filter choice or the end of the modem wait, Finish writes the copy back to the caller. A failed
 * modem wait leaves its code in g_lastModemError, which LobbyPopup_Modem turns into an error
 * notice once the dialog is gone.
 */
#include "lobby/lobbypopups.h"

#include <cstdio>
#include <cstring>

#include "ai/aimission.h"
#include "core/seams/core.h"
#include "core/app.h"
#include "core/game.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbysettings.h"
#include "net/netglobals.h"
#include "net/sessiondesc.h"
#include "platform/netlib/netlib.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "platform/statereset.h"

namespace {

// The templates' rectangle: most kinds are kPopupWidth by kPopupHeight with the corner at
// (kPopupX, kPopupY). The map filter keeps that corner but takes the narrower, taller kFilterWidth
// by kFilterHeight.
constexpr int kPopupX = 220, kPopupY = 190, kPopupWidth = 237, kPopupHeight = 94;
constexpr int kFilterWidth = 100, kFilterHeight = 180;
// One timer id serves two uses: the error notice's background frame and the modem wait's poll. The
// destructor kills it whichever kind was run.
constexpr uint32_t kTimerId = 7;
// The constructor posts this message and Handle acts on it. The focus therefore moves only after
// the runner has focused the dialog itself.
constexpr uint32_t kFocusFirstField = 0x0401;  // a message of the popup's own
// Reset to -1 before each modem wait and by LobbyPopups_Reset. Only a failed wait in Timer stores
// a code here, so -1 after Run means there is no error to show.
int g_lastModemError = -1;  // the result code of the last modem wait that failed

// The filter buttons from top to bottom. The code is what LobbyPopup_MapFilter hands back, so only
// these seven codes can come from a choice.
const MapFilterChoice kFilters[kMapFilterChoices] = {
    {"all_maps", "All Maps", 0},         {"deathmatch", "Death Match", 1}, {"strategy", "Strategy", 2},
    {"king", "King of the Hill", 3},     {"two_players", "2 Player", 6},   {"three_players", "3 Player", 7},
    {"four_players", "4 Player", 8},
};

// The background bitmap for each kind. Password and PlayerName share one. CreateGame, CreateRoom,
// Phone and the other kinds not listed fall to the default picture.
const char* PictureOf(LobbyPopupKind kind) {
    switch (kind) {
        case LobbyPopupKind::Error: return "bitmap\\popup4.bmp";
        case LobbyPopupKind::YesNo: return "bitmap\\popup5.bmp";
        case LobbyPopupKind::Password:
        case LobbyPopupKind::PlayerName: return "bitmap\\popup2.bmp";
        case LobbyPopupKind::MapFilter: return "bitmap\\filterdn.bmp";
        case LobbyPopupKind::Modem: return "bitmap\\popup3.bmp";
        default: return "bitmap\\popup.bmp";
    }
}

// How many edit fields a kind has. Template building, the constructor's field setup and Ok's
// reading back all call this, so they agree on the controls.
int FieldsOf(LobbyPopupKind kind) {
    switch (kind) {
        case LobbyPopupKind::Password:
        case LobbyPopupKind::PlayerName: return 1;
        case LobbyPopupKind::CreateGame:
        case LobbyPopupKind::CreateRoom:
        case LobbyPopupKind::Phone: return 2;
        default: return 0;
    }
}

// Looks the key up in the "multi_popup" text section, with the English text as the fallback.
std::string Text(const char* key, const char* english) { return ShellScreen::TextIn("multi_popup", key, english); }

// A field's label (key and English text) and its limit.
struct Field {
    const char* key;
    const char* english;
    int limit;
};

// What a popup is asked and what it answers; it lives with the caller while the popup runs.
struct Request {
    LobbyPopupKind kind = LobbyPopupKind::Error;
    const Field* fields = nullptr;  // FieldsOf(kind) of them
    std::string text;           // the notice or question
    std::string field[2];       // the fields' texts, in and out
    int filter = 0;             // map filter: the chosen code and caption
    std::string filterCaption;
    bool saveSettings = false;  // modem: "network.def" is saved once connected
    // 1 for OK and 0 for Cancel or Abort. Run zeroes it first, so a dialog closed without Finish
    // answers 0.
    int result = 0;
};

// One screen class serves every kind: the kind decides the picture, the controls' texts, the
// buttons and the timer. It edits its own copy of the caller's Request and writes that copy back
// only in Finish.
class Popup : public ShellScreen {
public:
    // The creation parameter is Run's Request. The constructor reads it even before the base class
    // is built, because the picture depends on the kind.
    Popup(WindowHandle d, LParam param)
        : ShellScreen(d, PictureOf(reinterpret_cast<Request*>(param)->kind), "multi_popup"),
          caller(reinterpret_cast<Request*>(param)),
          request(*caller) {
        const LobbyPopupKind kind = request.kind;
        const int fields = FieldsOf(kind);
        // Kinds without fields show the request's text in the static control. The map filter's
        // template has no such control, so it is skipped.
        if (fields == 0 && kind != LobbyPopupKind::MapFilter) Plat_SetDlgItemText(dialog, kControlPopupText, request.text.c_str());
        for (int i = 0; i < fields; ++i) {
            // With no Field table, labels and limits stay as the template made them, but each
            // field's starting text is still set.
            if (request.fields) {
                const Field& f = request.fields[i];
                Plat_SetDlgItemText(dialog, kControlPopupLabel1 + i, Text(f.key, f.english).c_str());
                // The edit refuses typing past the limit; for example, the Password field stops at
                // 10 characters.
                Plat_SendDlgItemMessage(dialog, kControlPopupEdit1 + i, EM_LIMITTEXT, WParam(f.limit), 0);
            }
            Plat_SetDlgItemText(dialog, kControlPopupEdit1 + i, request.field[i].c_str());
        }
        const std::string ok = Text("ok_button", "OK"), cancel = Text("cancel_button", "Cancel");
        // The left and right buttons are each 117 wide, at x 1 and x 118, so they sit side by
        // side. The single button at x 59 is roughly centred in the 237-wide popup.
        const ShellButtonStyle left{0, 2110, 2111, 1, 64, 117, 30, {}}, right{0, 2110, 2111, 118, 64, 117, 30, {}};
        const ShellButtonStyle single{0, 2110, 2111, 59, 65, 117, 30, {}};
        switch (kind) {
            case LobbyPopupKind::Error: AddButton(single, nullptr, ok.c_str(), [this] { Finish(1); }); break;
            case LobbyPopupKind::Modem:
                // Abort answers 0. The 100 ms timer polls the transport worker until it has opened
                // or failed.
                AddButton(single, nullptr, Text("abort_button", "Abort").c_str(), [this] { Finish(0); });
                Plat_SetTimer(dialog, kTimerId, 100);
                break;
            case LobbyPopupKind::MapFilter:
                // The buttons stack 25 pixels apart. The seventh (i = 6) starts at y 152 and ends
                // at 176, inside the filter's 180-high template.
                for (int i = 0; i < kMapFilterChoices; ++i) {
                    const MapFilterChoice& c = kFilters[i];
                    const std::string caption = TextIn("multi_three", c.key, c.english);
                    ShellButton* button = AddButton({0, 2112, 2113, 1, 2 + 25 * i, 98, 24, {}}, nullptr, caption.c_str(),
                                                    [this, i, caption] {
                                                        request.filter = kFilters[i].code;
                                                        request.filterCaption = caption;
                                                        Finish(1);
                                                    });
                    // The filter's buttons are narrow: their captions take the shell's smaller size.
                    const ShellFontState& fonts = Shell_FontState();
                    // If the smaller font cannot be made, the button keeps the font it has. The
                    // button's old font is deleted before it is replaced.
                    if (const PlatGdiObj small = Shell_CreateFont(fonts.face, fonts.size2, 2)) {
                        if (button->font) Plat_DeleteObject(button->font);
                        button->font = small;
                    }
                }
                break;
            default:
                AddButton(left, nullptr, ok.c_str(), [this] { Ok(); });
                AddButton(right, nullptr, cancel.c_str(), [this] { Finish(0); });
                break;
        }
        // The error notice polls every 10 ms while the game state is running and every 50 ms
        // otherwise.
        if (kind == LobbyPopupKind::Error)
            Plat_SetTimer(dialog, kTimerId, Game_GetState() == kStateRun ? 10 : 50);
        // The runner focuses the dialog once it is made; the first field takes the focus after.
        if (fields > 0) Plat_PostMessage(dialog, kFocusFirstField, 0, 0);
    }
    // The timer is killed for every kind, including those that never set one.
    ~Popup() override { Plat_KillTimer(dialog, kTimerId); }

    // Enter arrives as IDOK and Escape as IDCANCEL. Commands whose notification code is not 0 are
    // passed over here.
    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        if (message == kFocusFirstField) {
            // The first field comes up selected: what is typed replaces the name it offers.
            Plat_SetFocus(Plat_GetDlgItem(dialog, kControlPopupEdit1));
            Plat_SendDlgItemMessage(dialog, kControlPopupEdit1, EM_SETSEL, 0, LParam(-1));
            return true;
        }
        if (message == WM_COMMAND) {
            const int id = int(wParam & 0xFFFF), code = int((wParam >> 16) & 0xFFFF);
            if (code != 0) return false;
            if (id == IDOK) {
                // Enter does not pick a filter and does not confirm the modem wait, so both answer
                // 0. The error notice answers 1, and the field kinds read their fields as OK does.
                if (request.kind == LobbyPopupKind::Modem || request.kind == LobbyPopupKind::MapFilter) Finish(0);
                else if (request.kind == LobbyPopupKind::Error) Finish(1);
                else Ok();
                return true;
            }
            if (id == IDCANCEL) {
                Finish(0);
                return true;
            }
            return false;
        }
        return ShellScreen::Handle(message, wParam, lParam);
    }

    void KeyDown(WParam key) override {
        if (key == WParam(VK_ESCAPE)) Finish(0);
    }

    // One method serves two kinds: Error keeps the network frame going, and Modem watches the
    // transport.
    void Timer() override {
        if (request.kind == LobbyPopupKind::Error) {
            // While a mission runs under the popup its network frame goes on.
            if (AiMission::GetCurrent()) Seam_Core().netBackgroundFrame();
            return;
        }
        if (request.kind != LobbyPopupKind::Modem) return;
        const int status = NetTransport_Status();
        // The timer is killed first so that no later tick finishes the transport a second time.
        // The new handle becomes the session's before the settings are saved.
        if (status == kTransportOpened) {
            Plat_KillTimer(dialog, kTimerId);
            DpHandle* handle = NetTransport_Finish();
            Net_SetSessionHandle(handle);
            NetLib().daoot(handle);
            if (request.saveSettings) NetDef_Save();
            Finish(1);
        } else if (status != kTransportRunning) {
            Plat_KillTimer(dialog, kTimerId);
            NetTransport_Finish();
            g_lastModemError = NetTransport_Result();
            Finish(0);
        }
    }

    // Every field's text is read back before Finish, so the caller sees what was typed.
    void Ok() {
        for (int i = 0; i < FieldsOf(request.kind); ++i) request.field[i] = Plat_GetDlgItemText(dialog, kControlPopupEdit1 + i);
        Finish(1);
    }
    // The caller reads its Request after Shell_RunDialog returns, so the copy and the result are
    // written before the dialog is destroyed.
    void Finish(int result) {
        *caller = request;
        caller->result = result;
        Shell_DestroyDialog(dialog, result);
    }

    // Points at Run's Request, which stays alive because Run waits in Shell_RunDialog until the
    // popup closes.
    Request* caller;  // where the answers go
    Request request;
};

// Static and edit controls get green text on black, and the returned black brush paints their
// backgrounds. Every other message goes to the Popup screen.
LResult PopupProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOREDIT) {
        Plat_SetTextColor(PlatDC(wParam), kShellGreen);
        Plat_SetBkColor(PlatDC(wParam), Plat_RGB(0, 0, 0));
        return LResult(Plat_GetStockObject(BLACK_BRUSH));
    }
    return Shell_ScreenProc<Popup>(dialog, message, wParam, lParam);
}

}  // namespace

// Builds one template per kind, with ids kTemplatePopupFirst plus the kind. Run calls this before
// each popup.
void LobbyPopups_RegisterTemplates() {
    using K = PlatControlKind;
    constexpr uint32_t kShown = WS_VISIBLE;
    constexpr uint32_t kEdit = WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL;
    // The loop runs from Error to Modem and relies on Modem being the last kind.
    for (int k = 0; k <= int(LobbyPopupKind::Modem); ++k) {
        const auto kind = LobbyPopupKind(k);
        PlatDialogTemplate t;
        const bool filter = kind == LobbyPopupKind::MapFilter;
        t.rect = {kPopupX, kPopupY, kPopupX + (filter ? kFilterWidth : kPopupWidth),
                  kPopupY + (filter ? kFilterHeight : kPopupHeight)};
        t.fontFace = "Arial";
        t.fontHeight = 12;
        const int fields = FieldsOf(kind);
        // Two fields: the labels take the left column (4 to 117) and the edits the right (120 to
        // 234), one pair under the other.
        if (fields == 2) {
            t.controls.push_back({kControlPopupLabel1, K::Static, {4, 4, 117, 30}, "", kShown});
            t.controls.push_back({kControlPopupLabel2, K::Static, {4, 33, 117, 59}, "", kShown});
            t.controls.push_back({kControlPopupEdit1, K::Edit, {120, 9, 234, 25}, "", kEdit});
            // The second field of the game's and the room's popups is a password: shown as stars.
            const bool secret = kind == LobbyPopupKind::CreateGame || kind == LobbyPopupKind::CreateRoom;
            t.controls.push_back({kControlPopupEdit2, K::Edit, {120, 37, 234, 53}, "", kEdit | (secret ? ES_PASSWORD : 0)});
        } else if (fields == 1) {
            t.controls.push_back({kControlPopupLabel1, K::Static, {4, 18, 117, 44}, "", kShown});
            t.controls.push_back({kControlPopupEdit1, K::Edit, {120, 22, 225, 38}, "",
                                  kEdit | (kind == LobbyPopupKind::Password ? ES_PASSWORD : 0)});
        } else if (!filter) {
            t.controls.push_back({kControlPopupText, K::Static, {9, 11, 228, 51}, "", kShown | SS_CENTER});
        }
        Plat_RegisterDialogTemplate(LobbyPopup_Template(kind), t);
    }
}

// ---- the popups ----------------------------------------------------------------------------------

namespace {

// Runs the popup over the owner; the request comes back with the answers.
int Run(Request& request, WindowHandle owner, const Field* fields = nullptr) {
    LobbyPopups_RegisterTemplates();
    request.fields = fields;
    request.result = 0;
    // An owner of 0 falls back to the main window as the parent.
    const WindowHandle parent = owner ? owner : App_Globals().mainWindow;
    Shell_RunDialog(nullptr, LobbyPopup_Template(request.kind), parent, PopupProc, reinterpret_cast<LParam>(&request));
    return request.result;
}

}  // namespace

int Shell_ErrorPopup(WindowHandle owner, const char* format, ...) {
    // 1025 bytes hold 1024 characters and the terminator; vsnprintf cuts a longer text there.
    char text[1025] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    Request request;
    request.kind = LobbyPopupKind::Error;
    // A null format or an empty result shows the "error" text instead.
    request.text = text[0] ? text : Net_ErrorText("error", "Error");
    // With no owner, the current dialog is disabled. It is re-enabled only if it was enabled
    // before and Plat_IsWindow still finds it afterwards.
    const WindowHandle caller = owner ? owner : Shell_GetCurrentDialog();
    const bool enabled = caller && Plat_IsWindowEnabled(caller);
    if (enabled) Plat_EnableWindow(caller, false);
    const int result = Run(request, owner);
    if (enabled && Plat_IsWindow(caller)) Plat_EnableWindow(caller, true);
    return result;
}

int LobbyPopup_YesNo(WindowHandle owner, const char* question) {
    Request request;
    request.kind = LobbyPopupKind::YesNo;
    request.text = question ? question : "";
    return Run(request, owner);
}

int LobbyPopup_Password(WindowHandle owner, std::string* password) {
    static const Field fields[] = {{"password", "Password", 10}};
    Request request;
    request.kind = LobbyPopupKind::Password;
    const int result = Run(request, owner, fields);
    // The edit already limits the text to 10 characters; the copy is also capped at 100.
    if (result && password) *password = request.field[0].substr(0, 100);
    return result;
}

int LobbyPopup_CreateGame(WindowHandle owner) {
    static const Field fields[] = {{"game_name", "Game Name", 31}, {"password", "Password", 10}};
    Request request;
    request.kind = LobbyPopupKind::CreateGame;
    // The fields start from the settings record. On OK, snprintf truncates each text to the
    // record's buffer and ends it with a terminator.
    request.field[0] = NetDef_Globals().gameName;
    request.field[1] = NetDef_Globals().password;
    const int result = Run(request, owner, fields);
    if (result) {
        std::snprintf(NetDef_Globals().gameName, sizeof NetDef_Globals().gameName, "%s", request.field[0].c_str());
        std::snprintf(NetDef_Globals().password, sizeof NetDef_Globals().password, "%s", request.field[1].c_str());
    }
    return result;
}

// Opens a new room on the current session handle, which is closed first.
bool LobbyPopup_CreateRoomNow(const char* roomName, const char* password, WindowHandle roomsList) {
    if (!roomName || !*roomName) {
        Chat_Printf(Lobby_ChatBox(), "%s", Net_Text("enter_room_name", "You must enter a room name.").c_str());
        return false;
    }
    DpHandle* session = Net_GetSessionHandle();
    NetLib().close(session);
    // The room's description: the game type is stored low byte first at 13 and 14, the name takes
    // up to 32 bytes from 23, and a password check made from the password and the room name is
    // stored in it.
    uint8_t desc[kDescSize] = {};
    desc[0] = '_';
    const uint16_t type = Net_Globals().gameType;
    desc[13] = uint8_t(type & 0xFF);
    desc[14] = uint8_t(type >> 8);
    desc[17] = 30;
    desc[21] = 0x51;
    std::strncpy(reinterpret_cast<char*>(desc + 23), roomName, 32);
    char check[11] = {};
    Net_MakePasswordCheck(password ? password : "", check, roomName);
    Desc_SetPasswordCheck(desc, check);
    desc[79] = 0;
    // The lobby state is set to opening before the open call, so Lobby_OnRoomOpened finds it set.
    // Lobby_OnRoomOpened receives the rooms list as its context.
    const int before = Lobby_State().state;
    Lobby_State().state = kLobbyOpeningRoom;
    if (NetLib().open(session, desc, Lobby_OnRoomOpened, reinterpret_cast<void*>(roomsList)) == kDpOk) return true;
    Lobby_State().state = before;  // nothing is being opened
    return false;
}

int LobbyPopup_CreateRoom(WindowHandle owner, WindowHandle roomsList) {
    static const Field fields[] = {{"room_name", "Room Name", 32}, {"password", "Password", 10}};
    Request request;
    request.kind = LobbyPopupKind::CreateRoom;
    // Cancel answers 0 and opens nothing.
    if (!Run(request, owner, fields)) return 0;
    return LobbyPopup_CreateRoomNow(request.field[0].c_str(), request.field[1].c_str(), roomsList) ? 1 : 0;
}

int LobbyPopup_PlayerName(WindowHandle owner, NameList* names) {
    static const Field fields[] = {{"player_name", "Player Name", kCharacterNameMax}};
    Request request;
    request.kind = LobbyPopupKind::PlayerName;
    const int result = Run(request, owner, fields);
    // A name is added only when it is not empty, yet OK still answers 1 for an empty one.
    if (result && names && !request.field[0].empty()) names->Add(request.field[0].c_str());
    return result;
}

bool LobbyPopup_PhoneNow(PhoneList* phones, const char* name, const char* number) {
    // Answers false when there is no list or the list refuses the entry; otherwise it answers
    // whether Save succeeded.
    if (!phones || !phones->AddOrReplace(name, number)) return false;
    return phones->Save();
}

int LobbyPopup_Phone(WindowHandle owner, PhoneList* phones) {
    static const Field fields[] = {{"player_name", "Player Name", 99}, {"phone_number", "Phone Number", 99}};
    Request request;
    request.kind = LobbyPopupKind::Phone;
    // When the list is editing, the fields start from the selected entry, so OK replaces that
    // entry.
    if (phones && phones->editing)
        if (const PhoneEntry* e = phones->Selected()) {
            request.field[0] = e->name;
            request.field[1] = e->number;
        }
    const int result = Run(request, owner, fields);
    if (result) LobbyPopup_PhoneNow(phones, request.field[0].c_str(), request.field[1].c_str());
    return result;
}

int LobbyPopup_MapFilter(WindowHandle owner, int* code, std::string* caption) {
    Request request;
    request.kind = LobbyPopupKind::MapFilter;
    const int result = Run(request, owner);
    // The outputs change only when a filter button was chosen; Enter, Escape and Cancel leave them
    // as they were.
    if (result) {
        if (code) *code = request.filter;
        if (caption) *caption = request.filterCaption;
    }
    return result;
}

bool LobbyPopup_ModemError(int code, const char** key, const char** english) {
    struct Row {
        int from, to;
        const char* key;
        const char* english;
    };
    static const Row rows[] = {
        {1, 5, "Modem Error", "Modem Error"},
        {8, 8, "Modem Error", "Modem Error"},
        {6, 6, "Modem Busy", "Modem Busy"},
        {7, 7, "Already In Use", "Already In Use"},
        {9, 9, "modem_busy", "Modem busy"},
        {10, 10, "no_answer", "No Answer"},
        {11, 11, "no_dial", "No dial tone"},
        {12, 12, "no_response", "No Response"},
        {13, 13, "no_network", "Network not present"},
        {14, 14, "bad_transport_driver", "Bad version of transport driver"},
        {15, 15, "no_net_response", "Network not responding"},
        {16, 16, "no_host_response", "Host not responding"},
        {22, 22, "bad_init_string", "Bad initialization string"},
        {23, 0x7FFFFFFF, "unknown_error", "Unknown modem error"},
    };
    // The rows are tried in order and the first match wins. For example, code 3 gives "Modem
    // Error" and 40 gives "unknown_error"; 0, 17 to 21 and negative codes match no row.
    for (const Row& r : rows)
        if (code >= r.from && code <= r.to) {
            if (key) *key = r.key;
            if (english) *english = r.english;
            return true;
        }
    return false;
}

int LobbyPopup_Modem(WindowHandle owner, bool dialing, bool saveSettings) {
    Request request;
    request.kind = LobbyPopupKind::Modem;
    request.text = dialing ? Text("modem_dial", "Dialing...") : Text("modem_abort", "Waiting for call");
    request.saveSettings = saveSettings;
    // Abort leaves -1 here, so only a wait that failed in Timer shows an error notice after the
    // popup.
    g_lastModemError = -1;
    const int result = Run(request, owner);
    const char* key = nullptr;
    const char* english = nullptr;
    // The error notice opens over the same owner once the wait's dialog has closed.
    if (!result && g_lastModemError >= 0 && LobbyPopup_ModemError(g_lastModemError, &key, &english))
        Shell_ErrorPopup(owner, "%s", Net_ErrorText(key, english).c_str());
    return result;
}

// Forgets any recorded modem failure, so no stale code is reported.
void LobbyPopups_Reset() {
    g_lastModemError = -1;
}
GV_STATE_RESET(State, LobbyPopups_Reset);
