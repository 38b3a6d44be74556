// The first multiplayer screen (screen 13, template 105): the player picks a character (a saved
// profile with flag, e-mail address, web page and description), a transport among those the
// session library offers, and the transport's settings (modem port, baud rate and init string,
// phone number, null-modem port, or a lobby server of the Internet transport). NEXT opens the
// transport and goes on to the rooms and games lobby (screen 14); Dial and Answer open a modem
// link on the transport worker while the modem popup waits; BACK returns to the main menu.
//
// What the screen shows depends on the kind of the selected transport, chosen by its name: one
// table (Connect_Layout) says which controls and which backdrop each of the five kinds shows.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lobby/lobbycontrols.h"
#include "lobby/lobbysettings.h"
#include "lobby/lobbyservers.h"
#include "platform/netlib/netlib.h"
#include "shell/hubmenus.h"

// Transport kinds, by the transport's name.
enum ConnectKind : int { kConnectModem = 1, kConnectNullModem = 2, kConnectInternet = 3, kConnectIpx = 4, kConnectLan = 5 };
// "Modem" 1, "Null Modem" 2, "Internet" 3, "IPX" 4, "TCP/IP LAN" 5; any other name keeps `current`.
int Connect_KindOf(const std::string& name, int current);

// What one kind of transport shows.
struct ConnectLayout {
    int kind;
    const char* backdrop;
    bool next;       // NEXT
    bool phones;     // the phone list with its heading, buttons and arrows
    bool modem;      // the modem's port and baud boxes, init string, Dial and Answer
    bool nullModem;  // the null-modem port box
    bool servers;    // the lobby servers with their heading, columns and arrows
};
const ConnectLayout& Connect_Layout(int kind);  // kinds outside 1..5: the Modem's

// A transport driver as the library reports it: its path, the name its list row shows, whether it
// can be used, and its capability flags.
constexpr uint16_t kTransportTimeStamp = kDpTransportTimeStamp;    // the parameters carry a time stamp
constexpr uint16_t kTransportNeedsPort = kDpTransportNeedsPort;    // a serial port; its ports are listed
constexpr uint16_t kTransportFixedBaud = kDpTransportFixedBaud;    // 57600 baud
constexpr uint16_t kTransportModemPorts = kDpTransportModemPorts;  // its ports belong to the modem (else the null modem)
struct ConnectTransport {
    std::string path;
    std::string name;
    bool usable = true;
    uint16_t flags = 0;
};
constexpr int kConnectPortsPerDriver = 10;

// The parameters handed to dpCreate. The size word stays 44 as the record's tag; the three
// addresses (the modem's status word, the phone number, the init string) live here as pointers
// and go to the library as 0, since they do not fit its 32-bit fields (no driver of ours reads
// them). Never stored or sent.
struct TransportParams {
    uint32_t size = kDpParamSize;
    uint32_t timeStamp = 0;  // ms, when the driver asks for one, and always for Dial and Answer
    uint32_t port = 0;       // a serial port's value, or the network port ("net.ini")
    uint32_t baud = 0;
    uint32_t reserved16 = 0;
    uint32_t dialTag = 0;  // 12345 for Dial and Answer
    const uint32_t* modemStatus = nullptr;
    const char* phoneNumber = nullptr;  // "" for Answer
    const char* initString = nullptr;
    uint32_t modemCall = 0;  // 1 for Dial and Answer
    uint32_t reserved40 = 0;
    // The library's 44 bytes, little-endian words at their offsets.
    std::array<uint8_t, kDpParamSize> Bytes() const;
};

// The drivers the library reports in the folder, each with whether it can be used and what its
// parameters need (every driver of ours is usable and needs no port). The screen reaches the
// library only through its door (NetLib()), where tests put the lobby's fake.
std::vector<ConnectTransport> Connect_Transports(const char* folder);

// The "net.ini" [Net] port of a kind's transport ("ConnectPortInternet", "ConnectPortLAN"),
// read each time one is opened; 0 (also when missing) lets the library pick.
uint32_t Connect_NetPort(int kind);

class ConnectScreen : public ShellScreen {
public:
    ConnectScreen(WindowHandle dialog, LParam param);
    ~ConnectScreen() override;

    bool Handle(uint32_t message, WParam wParam, LParam lParam) override;
    void Paint() override;
    void Timer() override;
    const ShellBitmap* Shown() const override;

    // A transport row chosen (the list's selection), and the screen set up for its kind.
    void SelectTransport(int row);
    void Next();
    void DialOrAnswer(bool answer);
    void Back();

    // What the screen holds.
    int kind = kConnectLan;
    std::vector<ConnectTransport> transports;  // the list's rows, item data the index
    std::vector<PortEntry> modemPorts, nullModemPorts;
    DpHandle* handle = nullptr;  // the Internet transport, while it is selected and open
    std::unique_ptr<LobbyServerList> servers;
    TransportParams params;       // the last parameters built
    uint32_t modemStatus = 0;     // the word the library updates while it dials
    std::string phoneNumber, initString;
    NameList names;
    PhoneList phones;
    FlagPicker flags;
    std::unique_ptr<ShellOptionBox> modemPortBox, baudBox, nullPortBox;
    int32_t result = 0;
    bool opening = true;  // the dialog is being made

    // The widgets each kind shows or hides.
    ShellButton *next = nullptr, *dial = nullptr, *answer = nullptr;
    std::vector<ShellButton*> phoneButtons, serverButtons, modemButtons, nullModemButtons;
    ShellText *listHeading = nullptr, *modemInitLabel = nullptr;
    std::vector<ShellText*> serverColumns;

private:
    struct Backdrops;
    std::unique_ptr<Backdrops> backdrops;
    std::unique_ptr<LobbyListBox> serverRows;

    // The constructor's steps, in order.
    void AddBar();
    void AddCharacterControls();
    void AddPhoneControls();
    void AddServerControls();
    void AddSettingControls();
    void AddTexts();
    void AttachLists();
    const NetDef& LoadStoredSettings();
    void SelectStoredTransport(int stored);

    void EnumerateTransports();
    void ApplyLayout();
    bool OpenInternet();
    void CloseInternet();
    int SelectedTransport() const;
    std::string SelectedCharacter() const;
    void UseTransport(const ConnectTransport& t);
    void StoreSettings();
    void Refuse(const char* key, const char* english);
    void Finish(int32_t value);
};

// Runs screen 13 over the main window: 1 when a connection was made (next screen 14), 0 on BACK
// (next screen 1).
int32_t Connect_RunScreen();
