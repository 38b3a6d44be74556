/*
 * Runs the multiplayer connection dialog, where the player picks a character and a transport
 * (modem, null modem, Internet, IPX or LAN) before moving on to the lobby. Choosing a transport
 * row sets kind from the driver's name, opens or closes the Internet handle and its server list,
 * and ApplyLayout shows the controls that kind's layout row lists. The constructor builds the
 * widgets, reads the lists and the stored settings, enumerates the drivers and selects the stored
 * row, then starts a timer that feeds the server list. NEXT or Dial/Answer builds TransportParams,
 * opens the transport, stores the settings and hands the session to the lobby. BACK closes
 * everything and returns to the main screen.
 */
#include "lobby/connectscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbypopups.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell/shellwidgets.h"

namespace {

// The same id starts the 100 ms timer in the constructor and kills it in the destructor.
constexpr uint32_t kTimerId = 13;
// Every owner-drawn row in the dialog is measured at this height by ConnectProc.
constexpr int kRowHeight = 16;
// DialOrAnswer writes this tag into the transport parameters at byte offset 20.
constexpr uint32_t kDialTag = 12345;
// The init string edit accepts 100 characters. StoreSettings keeps 99 of them, while DialOrAnswer
// passes up to 100.
constexpr size_t kInitStringMax = 100;

// Which controls and backdrop each kind shows.
const ConnectLayout kLayouts[] = {
    // kind               backdrop                 next   phones modem  null   servers
    {kConnectModem, "bitmap\\multip1b.bmp", false, true, true, false, false},
    {kConnectNullModem, "bitmap\\multip1a.bmp", true, false, false, true, false},
    {kConnectInternet, "bitmap\\multip1c.bmp", true, false, false, false, true},
    {kConnectIpx, "bitmap\\multip1.bmp", true, false, false, false, false},
    {kConnectLan, "bitmap\\multip1.bmp", true, false, false, false, false},
};

void Put32(uint8_t* at, uint32_t value) {
    // Little-endian: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

std::string Cut(const std::string& text, size_t most) { return text.size() > most ? text.substr(0, most) : text; }

// The widgets' flags only: the whole screen is painted again after a change of layout.
void SetShown(ShellButton* button, bool shown) {
    if (!button) return;
    button->visible = shown;
    if (shown) button->Enable();
    else button->Disable();
}
void SetShown(ShellText* text, bool shown) {
    if (text) text->visible = shown;
}
void SetShown(ShellOptionBox* box, bool shown) {
    if (!box) return;
    // An option box is only enabled or disabled; it has no visible flag to set.
    if (shown) box->Enable(false);
    else box->Disable(false);
}
void SetShown(WindowHandle control, bool shown) {
    if (control) Plat_ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

// A negative length (an error) gives an empty string. The buffer has room for the terminator, and
// the string is then cut at the first NUL.
std::string ListText(WindowHandle list, int row) {
    const LResult length = Plat_SendMessage(list, LB_GETTEXTLEN, WParam(row), 0);
    if (length < 0) return "";
    std::string text(size_t(length) + 1, '\0');
    Plat_SendMessage(list, LB_GETTEXT, WParam(row), reinterpret_cast<LParam>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// left and right are offsets from the row's left edge. A positive right bounds the column, e.g. a
// phone name from 5 to 115. Zero runs the text to the row's end without clipping.
void RowText(PlatDC dc, const std::string& text, const PlatRect& row, int left, int right, PlatColour colour) {
    PlatRect r{row.left + left, row.top, right > 0 ? row.left + right : row.right, row.bottom};
    Plat_SetTextColor(dc, colour);
    Plat_DrawText(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | (right > 0 ? 0u : DT_NOCLIP));
}

// The button styles of the screen: the small buttons (82 x 26), the flag and scroll arrows and the
// option buttons, each with its normal picture and one for highlighted and pressed.
ShellButtonStyle Small(int x, int y) { return ShellButtonStyle{2067, 2066, 2066, x, y, 82, 26, {}}; }
ShellButtonStyle Arrow(int normal, int lit, int x, int y, int width, int height) {
    return ShellButtonStyle{normal, lit, lit, x, y, width, height, {}};
}
ShellButtonStyle OptionButton(int x, int y) { return ShellButtonStyle{2065, 2069, 2069, x, y, 137, 21, {}}; }

}  // namespace

// Only an exact match of the driver's name counts; any other name keeps the current kind.
int Connect_KindOf(const std::string& name, int current) {
    static const std::pair<const char*, int> kNames[] = {
        {"Modem", kConnectModem}, {"Null Modem", kConnectNullModem}, {"Internet", kConnectInternet},
        {"IPX", kConnectIpx},     {"TCP/IP LAN", kConnectLan},
    };
    for (const auto& [text, kind] : kNames)
        if (name == text) return kind;
    return current;
}

const ConnectLayout& Connect_Layout(int kind) {
    for (const ConnectLayout& layout : kLayouts)
        if (layout.kind == kind) return layout;
    return kLayouts[0];
}

std::array<uint8_t, kDpParamSize> TransportParams::Bytes() const {
    std::array<uint8_t, kDpParamSize> out{};
    // Each field takes 4 bytes at offsets 0 to 40, and every byte not written stays 0 from the
    // value-initialised array.
    Put32(&out[0], size);
    Put32(&out[4], timeStamp);
    Put32(&out[8], port);
    Put32(&out[12], baud);
    Put32(&out[16], reserved16);
    Put32(&out[20], dialTag);
    // 24, 28 and 32 stay 0: the addresses.
    Put32(&out[36], modemCall);
    Put32(&out[40], reserved40);
    return out;
}

// The callback captures nothing, so it converts to a plain function pointer, and the vector
// reaches it through the context argument. A null path or description is stored as an empty
// string.
std::vector<ConnectTransport> Connect_Transports(const char* folder) {
    std::vector<ConnectTransport> out;
    // Each driver as the library reports it: whether it can be used, and what its parameters
    // need (a time stamp, a port, a fixed speed).
    NetLib().enumTransports(folder, [](void* context, const char* path, const char* description, bool usable,
                                       uint16_t capabilities) {
        static_cast<std::vector<ConnectTransport>*>(context)->push_back(
            ConnectTransport{path ? path : "", description ? description : "", usable, capabilities});
    }, &out);
    return out;
}

// The port comes from the Net section of net.ini, defaulting to 0; a value such as 70000 also
// gives 0.
uint32_t Connect_NetPort(int kind) {
    const char* key = kind == kConnectInternet ? "ConnectPortInternet" : "ConnectPortLAN";
    const int port = Plat_IniGetInt("Net", key, 0, Plat_DataPath("net.ini").c_str());
    // A port outside 0..65535 would be refused by the library; 0 lets it pick.
    return port > 0 && port <= 65535 ? uint32_t(port) : 0;
}

// ---- the screen ------------------------------------------------------------------------------------

// The kinds' backdrops, each read when first shown.
struct ConnectScreen::Backdrops {
    // Slot 0 is the null modem's, slot 1 the Internet's, and slot 2 is shared by IPX and LAN (see
    // Shown). Each picture is owned here once loaded.
    std::unique_ptr<ShellBitmap> pictures[3];
    const ShellBitmap* Get(int which, const char* name) {
        if (!pictures[which]) pictures[which] = std::make_unique<ShellBitmap>(name, 0, 0);
        return pictures[which].get();
    }
};

namespace {

// The small buttons of the lists click with the screen's own sounds.
ShellButton* WithListSounds(ShellButton* b) {
    // The same button is returned so that the call can wrap AddButton directly.
    b->SetSounds("multion.wav", "multiclk.wav");
    return b;
}

// Text from the multi_common section, with the English given as the fallback.
std::string CommonText(const char* key, const char* english) { return ShellScreen::TextIn("multi_common", key, english); }

// A port box filled from the library's ports (COM1..COM4 when it reports none), the stored row
// selected when it is one of them.
void FillPorts(ShellOptionBox& box, const std::vector<PortEntry>& ports, uint32_t stored) {
    box.Clear();
    if (ports.empty()) {
        for (int i = 0; i < 4; ++i) box.SetEntry(box.count, ("COM" + std::to_string(i + 1)).c_str(), i);
    } else {
        for (const PortEntry& p : ports) box.SetEntry(box.count, p.name.c_str(), p.port);
    }
    box.Select(stored < uint32_t(box.count) ? int(stored) : 0);
}

}  // namespace

ConnectScreen::ConnectScreen(WindowHandle d, LParam param)
    : ShellScreen(d, "bitmap\\multip1b.bmp", "multi_one"),
      flags(d, 52, 71),
      backdrops(std::make_unique<Backdrops>()),
      serverRows(std::make_unique<LobbyListBoxRows>(Plat_GetDlgItem(d, kControlConnectServers))) {
    (void)param;
    // The widgets are added in this order: the dialog's tab and paint order follow it.
    AddBar();
    AddCharacterControls();
    AddPhoneControls();
    AddServerControls();
    AddSettingControls();
    AddTexts();
    AttachLists();
    // Settings load after the widgets and lists exist, because they select a baud entry and a
    // character row.
    const NetDef& def = LoadStoredSettings();
    EnumerateTransports();
    // The port boxes are filled only after enumeration has gathered the ports. The stored values
    // are row indexes saved by StoreSettings.
    FillPorts(*modemPortBox, modemPorts, def.connection512);
    FillPorts(*nullPortBox, nullModemPorts, def.connection528);
    // connection524 is the transport list row, not an index into transports.
    SelectStoredTransport(int(def.connection524));
    // opening is cleared only after the stored row is chosen. A failed Internet open during
    // construction therefore shows SelectStoredTransport's message instead of OpenInternet's.
    opening = false;
    Plat_SetTimer(dialog, kTimerId, 100);
}

// The bar: BACK, OPTIONS, NEXT.
void ConnectScreen::AddBar() {
    AddButton(kBackButton, nullptr, CommonText("back", "BACK").c_str(), [this] { Back(); });
    // NEXT is kept so that ApplyLayout can hide it for the modem, which moves on through Dial and
    // Answer instead.
    next = AddButton(kTopRightButton, nullptr, CommonText("next", "NEXT").c_str(), [this] { Next(); });
    AddButton(kLowerLeftButton, nullptr, CommonText("options", "OPTIONS").c_str(),
              [this] { RunSubScreen([] { Shell_RunOptionsMenu(0); }); });
}

// New and Delete under the characters, the flag arrows (a flag picked is the selected
// character's), and the list's scroll arrows.
void ConnectScreen::AddCharacterControls() {
    const WindowHandle characters = Plat_GetDlgItem(dialog, kControlConnectCharacters);
    WithListSounds(AddButton(Small(142, 229), nullptr, CommonText("new", "New").c_str(), [this] {
        LobbyPopup_PlayerName(dialog, &names);
        Plat_InvalidateRect(dialog, nullptr, false);
    }));
    WithListSounds(AddButton(Small(227, 229), nullptr, CommonText("delete", "Delete").c_str(), [this] {
        names.RemoveSelected();
        names.ShowSelected();
    }));
    // A flag arrow writes the new flag into the selected character and saves the list at once.
    // With no character selected it only changes what is shown.
    AddButton(Arrow(2071, 2049, 90, 114, 18, 19), nullptr, nullptr, [this] {
        flags.Previous();
        if (const int at = names.Selected(); at >= 0) {
            names.entries[size_t(at)].flag = flags.Current();
            names.Save();
        }
    });
    AddButton(Arrow(2070, 2050, 108, 114, 18, 19), nullptr, nullptr, [this] {
        flags.Next();
        if (const int at = names.Selected(); at >= 0) {
            names.entries[size_t(at)].flag = flags.Current();
            names.Save();
        }
    });
    AddButton(Arrow(2073, 2047, 289, 188, 19, 18), nullptr, nullptr, [characters] { LobbyList_Scroll(characters, -1); });
    AddButton(Arrow(2072, 2048, 289, 206, 19, 18), nullptr, nullptr, [characters] { LobbyList_Scroll(characters, 1); });
}

// The phone list's New, Edit, Delete and scroll arrows (shown for the modem only), Dial and Answer.
void ConnectScreen::AddPhoneControls() {
    const WindowHandle phoneList = Plat_GetDlgItem(dialog, kControlConnectPhones);
    phoneButtons.push_back(WithListSounds(AddButton(Small(331, 261), nullptr, CommonText("new", "New").c_str(), [this] {
        phones.editing = false;
        LobbyPopup_Phone(dialog, &phones);
        Plat_InvalidateRect(dialog, nullptr, false);
    })));
    // editing is set only for the popup and reset after it, so a later New does not edit.
    phoneButtons.push_back(WithListSounds(AddButton(Small(421, 261), nullptr, CommonText("edit", "Edit").c_str(), [this] {
        phones.editing = true;
        LobbyPopup_Phone(dialog, &phones);
        phones.editing = false;
        Plat_InvalidateRect(dialog, nullptr, false);
    })));
    phoneButtons.push_back(WithListSounds(AddButton(Small(512, 261), nullptr, CommonText("delete", "Delete").c_str(), [this] {
        phones.RemoveSelected();
        phones.Save();
    })));
    phoneButtons.push_back(AddButton(Arrow(2073, 2047, 574, 218, 19, 18), nullptr, nullptr,
                                     [phoneList] { LobbyList_Scroll(phoneList, -1); }));
    phoneButtons.push_back(AddButton(Arrow(2072, 2048, 574, 236, 19, 18), nullptr, nullptr,
                                     [phoneList] { LobbyList_Scroll(phoneList, 1); }));
    dial = WithListSounds(AddButton(Small(356, 410), "dial", "Dial", [this] { DialOrAnswer(false); }));
    answer = WithListSounds(AddButton(Small(480, 410), "answer", "Answer", [this] { DialOrAnswer(true); }));
}

// The server list's scroll arrows: they move the drawn rows and the list box together.
void ConnectScreen::AddServerControls() {
    const WindowHandle serverList = Plat_GetDlgItem(dialog, kControlConnectServers);
    // servers is null whenever no Internet handle is open; the list box still scrolls then.
    serverButtons.push_back(AddButton(Arrow(2073, 2047, 574, 393, 19, 18), nullptr, nullptr, [this, serverList] {
        if (servers) servers->ScrollUp();
        LobbyList_Scroll(serverList, -1);
    }));
    serverButtons.push_back(AddButton(Arrow(2072, 2048, 574, 411, 19, 18), nullptr, nullptr, [this, serverList] {
        if (servers) servers->ScrollDown();
        LobbyList_Scroll(serverList, 1);
    }));
}

// The settings: a button steps its box to the next value.
void ConnectScreen::AddSettingControls() {
    // The boxes are created before the buttons whose lambdas step them, and before
    // LoadStoredSettings and FillPorts use them.
    modemPortBox = std::make_unique<ShellOptionBox>(dialog, 0, 470, 309, 121, 17);
    baudBox = std::make_unique<ShellOptionBox>(dialog, 0, 470, 342, 121, 17);
    nullPortBox = std::make_unique<ShellOptionBox>(dialog, 0, 470, 189, 121, 17);
    modemButtons.push_back(AddButton(OptionButton(332, 307), "comm_port", "Comm Port", [this] { modemPortBox->Next(); }));
    modemButtons.push_back(AddButton(OptionButton(332, 340), "baud_rate", "Baud Rate", [this] { baudBox->Next(); }));
    nullModemButtons.push_back(
        AddButton(OptionButton(332, 187), "comm_port", "Comm Port", [this] { nullPortBox->Next(); }));
    // Each baud entry carries its speed as its value, which LoadStoredSettings selects by and
    // DialOrAnswer reads.
    for (int baud : {19200, 38400, 57600}) baudBox->SetEntry(baudBox->count, std::to_string(baud).c_str(), baud);
}

void ConnectScreen::AddTexts() {
    AddLabel("characters", "Characters", 157, 45, 137, 15);
    AddLabel("flags", "Flags", 57, 46, 54, 13);
    AddLabel("description", "Player Information", 58, 279, 236, 15);
    AddLabel("mail", "E-Mail", 46, 397, 113, 15);
    AddLabel("url", "Web Page", 46, 418, 113, 15);
    AddLabel("connection", "Connection", 346, 45, 232, 15);
    // One heading serves both the phone list and the server list; ApplyLayout swaps its text.
    listHeading = AddLabel("phone_list", "Phone List", 346, 159, 232, 15);
    serverColumns.push_back(AddLabel("sn", "Server", 340, 177, 160, 15));
    serverColumns.push_back(AddLabel("pl", "pl", 500, 177, 20, 15));
    serverColumns.push_back(AddLabel("ms", "ms", 520, 177, 40, 15));
    modemInitLabel = AddLabel("modem_init", "Modem Init String", 335, 376, 131, 15);
}

// The character and phone lists, read from their files.
void ConnectScreen::AttachLists() {
    names.Attach(Plat_GetDlgItem(dialog, kControlConnectCharacters), Plat_GetDlgItem(dialog, kControlConnectEmail),
                 Plat_GetDlgItem(dialog, kControlConnectWeb), Plat_GetDlgItem(dialog, kControlConnectDescription),
                 &flags);
    phones.Load(Plat_GetDlgItem(dialog, kControlConnectPhones));
    // EM_LIMITTEXT caps the edit at kInitStringMax characters.
    Plat_SendDlgItemMessage(dialog, kControlConnectInitString, EM_LIMITTEXT, WParam(kInitStringMax), 0);
}

// The stored network settings: the server, the baud rate, the init string and the character
// last played (the first when that one is gone).
const NetDef& ConnectScreen::LoadStoredSettings() {
    NetDef_Load();
    const NetDef& def = NetDef_Globals();
    // A stored server name wins over the global one when it is not empty.
    Lobby_Client().serverName = def.gameServer[0] ? def.gameServer : Net_Globals().gameServer;
    baudBox->SelectValue(int32_t(def.modemSpeed));
    Plat_SetDlgItemText(dialog, kControlConnectInitString, def.connectionText);
    int character = 0;
    // When several characters share the stored name the last one wins; with no match, row 0 is
    // selected.
    for (size_t i = 0; i < names.entries.size(); ++i)
        if (names.entries[i].name == def.playerName) character = int(i);
    if (!names.entries.empty()) {
        Plat_SendMessage(Plat_GetDlgItem(dialog, kControlConnectCharacters), LB_SETCURSEL, WParam(character), 0);
        names.ShowSelected();
    }
    // A reference to the global record is returned; the constructor reads the port and transport
    // rows from it.
    return def;
}

// The stored transport row when it is still there; an Internet transport that will not open
// is refused and the first other row taken (none selected when there is no other).
void ConnectScreen::SelectStoredTransport(int stored) {
    const int rows = int(transports.size());
    // A row outside the list only lays out the screen for the current kind.
    if (stored < 0 || stored >= rows) {
        ApplyLayout();
        return;
    }
    SelectTransport(stored);
    if (kind != kConnectInternet || handle) return;
    Refuse("cannot_open_internet", "Could not open internet transport");
    // Row 1 is taken when the stored row was 0, otherwise row 0; e.g. a stored 2 falls back to 0.
    const int fallback = stored == 0 ? 1 : 0;
    if (fallback < rows) {
        SelectTransport(fallback);
    } else {
        Plat_SendDlgItemMessage(dialog, kControlConnectTransports, LB_SETCURSEL, WParam(-1), 0);
        ApplyLayout();
    }
}

ConnectScreen::~ConnectScreen() {
    // The timer is killed first, so it cannot fire against a screen being torn down.
    Plat_KillTimer(dialog, kTimerId);
    // A screen closed another way than NEXT (the program ending) takes its transport with it.
    CloseInternet();
}

void ConnectScreen::EnumerateTransports() {
    transports.clear();
    modemPorts.clear();
    nullModemPorts.clear();
    const WindowHandle list = Plat_GetDlgItem(dialog, kControlConnectTransports);
    Plat_SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const ConnectTransport& t : Connect_Transports("dll")) {
        // Drivers the library marks unusable get no row.
        if (!t.usable) continue;
        // The returned row can differ from the vector index when the list sorts, so each row
        // carries its index into transports as item data.
        const LResult row = Plat_SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t.name.c_str()));
        if (row < 0) continue;  // a row that failed keeps no index
        Plat_SendMessage(list, LB_SETITEMDATA, WParam(row), LParam(transports.size()));
        transports.push_back(t);
        // Only drivers that need a port are asked for ports. All their ports are appended
        // together, to the modem list or the null-modem list by flag.
        if (!(t.flags & kTransportNeedsPort)) continue;
        DpPort ports[kConnectPortsPerDriver] = {};
        int count = 0;
        if (NetLib().enumPorts(t.path.c_str(), ports, kConnectPortsPerDriver, &count) != kDpOk) continue;
        std::vector<PortEntry>& into = (t.flags & kTransportModemPorts) ? modemPorts : nullModemPorts;
        // The count is clamped to 0..kConnectPortsPerDriver, so a bad count cannot read past the
        // array.
        for (const PortEntry& p : PortEntries_From(ports, std::clamp(count, 0, kConnectPortsPerDriver))) into.push_back(p);
    }
}

int ConnectScreen::SelectedTransport() const {
    const LResult row = Plat_SendDlgItemMessage(dialog, kControlConnectTransports, LB_GETCURSEL, 0, 0);
    if (row < 0) return -1;
    const LResult index = Plat_SendDlgItemMessage(dialog, kControlConnectTransports, LB_GETITEMDATA, WParam(row), 0);
    // -1 covers both no selection and item data outside the vector.
    return index >= 0 && size_t(index) < transports.size() ? int(index) : -1;
}

std::string ConnectScreen::SelectedCharacter() const {
    const int at = names.Selected();
    return at >= 0 ? names.entries[size_t(at)].name : std::string();
}

// A row of -1 keeps the list's current selection; the selection-change message uses it.
void ConnectScreen::SelectTransport(int row) {
    const WindowHandle list = Plat_GetDlgItem(dialog, kControlConnectTransports);
    if (row >= 0) Plat_SendMessage(list, LB_SETCURSEL, WParam(row), 0);
    const int index = SelectedTransport();
    if (index < 0) return;
    const int before = kind;
    kind = Connect_KindOf(transports[size_t(index)].name, kind);
    // Leaving the Internet closes its handle before a new open is tried; entering it opens a
    // handle only when none is held.
    if (before == kConnectInternet && kind != kConnectInternet) CloseInternet();
    if (kind == kConnectInternet && !handle) OpenInternet();
    ApplyLayout();
}

bool ConnectScreen::OpenInternet() {
    const int index = SelectedTransport();
    if (index < 0) return false;
    UseTransport(transports[size_t(index)]);
    // The parameters are reset and handed to the network layer before create, so only the Internet
    // port from net.ini is set.
    params = TransportParams{};
    params.port = Connect_NetPort(kConnectInternet);
    const auto bytes = params.Bytes();
    Net_SetTransportParams(bytes.data());
    DpHandle* opened = nullptr;
    // A dial-up link made first keeps the window out of the way meanwhile.
    const bool dialUp = Net_IsRasDialupNeeded() != 0;
    if (dialUp) Lobby_MinimizeMain();
    const int created = NetLib().create(&opened, transports[size_t(index)].path.c_str(), bytes.data(), nullptr);
    if (dialUp) Lobby_RestoreMain();
    // On failure the screen holds no handle and no server list.
    if (created != kDpOk || !opened) {
        handle = nullptr;
        // Opening the screen says this its own way and moves to another row.
        if (!opening) Refuse("no_internet", "You are not connected to the internet");
        return false;
    }
    handle = opened;
    servers = std::make_unique<LobbyServerList>();
    // Server list errors appear as message boxes over this dialog.
    servers->message = [this](const std::string& text) {
        Plat_MessageBox(dialog, text.c_str(), "Error", MB_OK | MB_ICONERROR);
    };
    servers->Create(serverRows.get(), handle, Plat_Milliseconds());
    return true;
}

// The server list goes first. The member is cleared before the close, so a second call finds
// nothing to do.
void ConnectScreen::CloseInternet() {
    if (servers) servers->Destroy();
    servers.reset();
    if (!handle) return;
    DpHandle* closing = handle;
    handle = nullptr;  // never used again
    NetLib().close(closing);
    NetLib().destroy(closing, 0);
}

void ConnectScreen::ApplyLayout() {
    const ConnectLayout& l = Connect_Layout(kind);
    SetShown(next, l.next);
    for (ShellButton* b : phoneButtons) SetShown(b, l.phones);
    SetShown(Plat_GetDlgItem(dialog, kControlConnectPhones), l.phones);
    for (ShellButton* b : modemButtons) SetShown(b, l.modem);
    SetShown(dial, l.modem);
    SetShown(answer, l.modem);
    SetShown(modemPortBox.get(), l.modem);
    SetShown(baudBox.get(), l.modem);
    SetShown(modemInitLabel, l.modem);
    SetShown(Plat_GetDlgItem(dialog, kControlConnectInitString), l.modem);
    for (ShellButton* b : nullModemButtons) SetShown(b, l.nullModem);
    SetShown(nullPortBox.get(), l.nullModem);
    for (ShellButton* b : serverButtons) SetShown(b, l.servers);
    for (ShellText* t : serverColumns) SetShown(t, l.servers);
    SetShown(Plat_GetDlgItem(dialog, kControlConnectServers), l.servers);
    // Both texts are looked up each time; only the chosen one is set.
    listHeading->SetText(l.servers ? Text("server_list", "Servers").c_str() : Text("phone_list", "Phone List").c_str());
    SetShown(listHeading, l.phones || l.servers);
    Plat_InvalidateRect(dialog, nullptr, false);
}

void ConnectScreen::UseTransport(const ConnectTransport& t) {
    Net_SetTransportPath(t.path.c_str());
    const int at = names.Selected();
    // With no character selected, the lobby's player information stays as it was.
    if (at >= 0) {
        const NameEntry& e = names.entries[size_t(at)];
        Lobby_State().playerInfo = PlayerInfo_Encode(PlayerInfo{e.email, e.web, e.description});
    }
}

void ConnectScreen::StoreSettings() {
    NetDef& def = NetDef_Globals();
    const std::string character = SelectedCharacter();
    // The stored name is kept when no character is selected.
    if (!character.empty()) std::snprintf(def.playerName, sizeof def.playerName, "%s", character.c_str());
    const LResult row = Plat_SendDlgItemMessage(dialog, kControlConnectTransports, LB_GETCURSEL, 0, 0);
    // The list row is stored, which is what the constructor's SelectStoredTransport expects.
    if (row >= 0) def.connection524 = uint32_t(row);
    // A box with no selection (-1) is stored as row 0, and a baud value of 0 or less leaves the
    // stored speed unchanged.
    def.connection512 = uint32_t(std::max(0, modemPortBox->GetIndex()));
    def.connection528 = uint32_t(std::max(0, nullPortBox->GetIndex()));
    if (baudBox->GetValue() > 0) def.modemSpeed = uint32_t(baudBox->GetValue());
    const std::string init = Cut(Plat_GetDlgItemText(dialog, kControlConnectInitString), kInitStringMax - 1);
    std::snprintf(def.connectionText, sizeof def.connectionText, "%s", init.c_str());
    // The last server is saved with the record.
    if (!Lobby_Client().serverName.empty()) Net_Globals().gameServer = Lobby_Client().serverName;
    NetDef_Save();
}

void ConnectScreen::Refuse(const char* key, const char* english) {
    // The dialog is repainted after the box, which covers it.
    Plat_MessageBox(dialog, Net_ErrorText(key, english).c_str(), "Error", MB_OK | MB_ICONERROR);
    Plat_InvalidateRect(dialog, nullptr, false);
}

void ConnectScreen::Finish(int32_t value) {
    // The result is set before the dialog is destroyed with the same value.
    result = value;
    Shell_DestroyDialog(dialog, value);
}

void ConnectScreen::Next() {
    const std::string character = SelectedCharacter();
    // The checks run in order, and the first failure shows its message and leaves the screen open.
    // On the Internet, a server that fails to connect returns without a message here.
    if (character.empty()) return Refuse("no_character", "No character selected");
    Net_SetPlayerName(character.c_str());
    if (kind == kConnectInternet) {
        if (!servers || !servers->HasSelection()) return Refuse("no_server", "No server selected");
        if (!servers->ConnectSelected()) return;
    }
    const int index = SelectedTransport();
    if (index < 0) return Refuse("no_transport", "No transport selected");
    const ConnectTransport& t = transports[size_t(index)];
    UseTransport(t);
    params = TransportParams{};
    // Each driver flag adds its field: a time stamp, a fixed 57600 baud, or the null-modem box's
    // port. Without a port flag, Internet and LAN take their net.ini port.
    if (t.flags & kTransportTimeStamp) params.timeStamp = Plat_Milliseconds();
    if (t.flags & kTransportFixedBaud) params.baud = 57600;
    if (t.flags & kTransportNeedsPort) params.port = uint32_t(nullPortBox->GetValue());
    else if (kind == kConnectInternet) params.port = Connect_NetPort(kConnectInternet);
    else if (kind == kConnectLan) params.port = Connect_NetPort(kConnectLan);
    const auto bytes = params.Bytes();
    Net_SetTransportParams(bytes.data());
    DpHandle* opened = handle;
    // An Internet handle already open is reused; otherwise the transport is created now. A failed
    // create leaves the screen open with nothing stored.
    if (!opened && (NetLib().create(&opened, t.path.c_str(), bytes.data(), nullptr) != kDpOk || !opened)) {
        opened = nullptr;
        return Refuse("error_open_transport", "Error opening transport");
    }
    // The handle goes on to the lobby: this screen lets go of it.
    handle = nullptr;
    // The server list is dropped along with the handle, so CloseInternet in the destructor leaves
    // the lobby's session alone.
    if (servers) servers->Destroy();
    servers.reset();
    // A LAN has room for more than a line out through a modem or the Internet.
    Net_UseBandwidthProfile(kind == kConnectLan || kind == kConnectIpx ? kNetProfileLan : kNetProfileModem);
    // The settings are stored only once the transport has opened.
    StoreSettings();
    Net_SetSessionHandle(opened);
    Lobby_Begin(opened, kind, character.substr(0, kCharacterNameMax).c_str());
    Shell_State().nextScreen = kScreenLobby;
    Finish(1);
}

void ConnectScreen::DialOrAnswer(bool answering) {
    const int index = SelectedTransport();
    if (index < 0) return Refuse("no_transport", "No transport selected");
    const std::string character = SelectedCharacter();
    if (character.empty()) return Refuse("no_character", "No character selected");
    const ConnectTransport& t = transports[size_t(index)];
    UseTransport(t);
    Net_SetPlayerName(character.c_str());
    params = TransportParams{};
    params.timeStamp = Plat_Milliseconds();
    params.baud = uint32_t(baudBox->GetValue());
    // phoneNumber and initString are members, so the pointers put into params stay valid after
    // this call. Answering leaves the number empty.
    phoneNumber.clear();
    if (!answering) {
        const PhoneEntry* entry = phones.Selected();
        if (!entry || entry->number.empty()) return Refuse("no_phone", "No phone number selected");
        phoneNumber = entry->number;
    }
    params.phoneNumber = phoneNumber.c_str();
    params.port = uint32_t(modemPortBox->GetValue());
    Net_SetTransportParams(params.Bytes().data());
    initString = Cut(Plat_GetDlgItemText(dialog, kControlConnectInitString), kInitStringMax);
    params.initString = initString.c_str();
    // The settings are saved before the modem is started, so a failed start still keeps what was
    // entered.
    StoreSettings();
    params.modemCall = 1;
    params.dialTag = kDialTag;
    modemStatus = 0;
    params.modemStatus = &modemStatus;
    const auto bytes = params.Bytes();
    if (!NetTransport_Start(t.path.c_str(), bytes.data(), NetLib().create))
        return Refuse("error_open_transport", "Error opening transport");
    // A popup returning false keeps the player on this screen; the session handle is read from the
    // network layer only on success.
    if (!LobbyPopup_Modem(dialog, !answering, true)) {
        Plat_InvalidateRect(dialog, nullptr, false);
        return;
    }
    Lobby_Begin(Net_GetSessionHandle(), kind, character.substr(0, kCharacterNameMax).c_str());
    Shell_State().nextScreen = kScreenLobby;
    Finish(1);
}

void ConnectScreen::Back() {
    // Closing the Internet comes first, so the main screen never inherits the handle.
    CloseInternet();
    const std::string character = SelectedCharacter();
    if (!character.empty()) Net_SetPlayerName(character.c_str());
    StoreSettings();
    Net_SetNetworkGame(false);
    Shell_State().nextScreen = kScreenMain;
    Finish(0);
}

const ShellBitmap* ConnectScreen::Shown() const {
    const char* name = Connect_Layout(kind).backdrop;
    switch (kind) {
        case kConnectNullModem: return backdrops->Get(0, name);
        case kConnectInternet: return backdrops->Get(1, name);
        case kConnectIpx:
        case kConnectLan: return backdrops->Get(2, name);
        // The modem and any unlisted kind use the screen's own picture, loaded in the constructor.
        default: return &picture;
    }
}

void ConnectScreen::Paint() {
    ShellScreen::Paint();
    flags.Draw();
    // The flags and option boxes are drawn over the base picture after it, so they stay on top.
    for (ShellOptionBox* box : {modemPortBox.get(), baudBox.get(), nullPortBox.get()}) box->Refresh();
}

void ConnectScreen::Timer() {
    if (servers) servers->Timer(Plat_Milliseconds());
}

bool ConnectScreen::Handle(uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_DRAWITEM && lParam) {
        const auto* item = reinterpret_cast<const PlatDrawItem*>(lParam);
        // A negative item id (an empty list) is reported handled without drawing.
        if (item->itemId < 0) return true;
        Shell_DrawRowGround(item);
        Plat_SetBkMode(item->dc, TRANSPARENT);
        const std::string text = ListText(item->item, item->itemId);
        switch (int(wParam)) {
            case kControlConnectServers: {
                std::string name;
                // A server row whose text cannot be parsed shows the whole text as its name.
                if (!LobbyServerList::RowName(text, &name)) name = text;
                RowText(item->dc, name, item->rect, 5, 0, kShellGreen);
                if (servers) {
                    RowText(item->dc, servers->PlayersText(name), item->rect, 175, 0, kShellGreen);
                    const std::string ping = servers->PingText(name);
                    const int ms = ping.empty() ? 0 : std::atoi(ping.c_str());
                    // Pings over 1000 ms are red, over 500 yellow, otherwise green; e.g. "750" is
                    // yellow.
                    const PlatColour colour = ms > 1000 ? Plat_RGB(255, 0, 0) : ms > 500 ? Plat_RGB(255, 255, 0) : kShellGreen;
                    RowText(item->dc, ping, item->rect, 200, 0, colour);
                }
                break;
            }
            case kControlConnectPhones:
                // Phone rows draw from the stored entries, not the list text, and ids beyond them
                // draw nothing.
                if (size_t(item->itemId) < phones.entries.size()) {
                    const PhoneEntry& e = phones.entries[size_t(item->itemId)];
                    RowText(item->dc, e.name, item->rect, 5, 115, kShellGreen);
                    RowText(item->dc, e.number, item->rect, 120, 0, kShellGreen);
                }
                break;
            default: RowText(item->dc, text, item->rect, 5, 0, kShellGreen); break;
        }
        return true;
    }
    if (message == WM_COMMAND) {
        // The control id is the low word and the notification code the high word.
        const int id = int(wParam & 0xFFFF), code = int((wParam >> 16) & 0xFFFF);
        // Plain OK and Cancel commands are consumed here rather than passed on.
        if ((id == IDOK || id == IDCANCEL) && code == 0) return true;
        if (id == kControlConnectTransports && code == int(LBN_SELCHANGE)) {
            SelectTransport(-1);
            return true;
        }
        if (id == kControlConnectCharacters && code == int(LBN_SELCHANGE)) {
            names.ShowSelected();
            return true;
        }
        // Every edit-change notice is reported handled, even from an edit this screen does not
        // track.
        if (code == int(EN_CHANGE)) {
            if (id == kControlConnectEmail) names.EditField(NameList::kEmail);
            else if (id == kControlConnectWeb) names.EditField(NameList::kWeb);
            else if (id == kControlConnectDescription) names.EditField(NameList::kDescription);
            return true;
        }
        if (code == int(LBN_SELCHANGE) && (id == kControlConnectPhones || id == kControlConnectServers)) {
            // Only the server list forwards its selection; both lists are repainted for the new
            // highlight.
            if (id == kControlConnectServers && servers)
                servers->Select(int(Plat_SendDlgItemMessage(dialog, id, LB_GETCURSEL, 0, 0)));
            Plat_InvalidateRect(Plat_GetDlgItem(dialog, id), nullptr, false);
            return true;
        }
        return false;
    }
    return ShellScreen::Handle(message, wParam, lParam);
}

namespace {

LResult ConnectProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    // Every owner-drawn item gets the same row height.
    if (message == WM_MEASUREITEM && lParam) {
        reinterpret_cast<PlatMeasureItem*>(lParam)->itemHeight = kRowHeight;
        return 1;
    }
    // Statics, edits and list boxes draw green on black with the stock black brush as background.
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX) {
        Plat_SetTextColor(PlatDC(wParam), kShellGreen);
        Plat_SetBkColor(PlatDC(wParam), Plat_RGB(0, 0, 0));
        return LResult(Plat_GetStockObject(BLACK_BRUSH));
    }
    return Shell_ScreenProc<ConnectScreen>(dialog, message, wParam, lParam);
}

}  // namespace

// The dialog runs with the main window as its parent.
int32_t Connect_RunScreen() {
    return Shell_RunDialog(nullptr, kTemplateConnection, App_Globals().mainWindow, ConnectProc, 0);
}

