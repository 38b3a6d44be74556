// The lobby's saved settings ("network.def" in the profile directory), the worker thread that
// opens a network transport while a popup waits, creating and joining games (sessions of the
// session library) with their refusals and answers, the "Pending" line of messages still to be
// sent, and the main loop's wait for the network players.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/netwire.h"
#include "platform/dialog.h"
#include "platform/netlib/netlib.h"
#include "platform/window.h"

struct DpHandle;
class ShellText;

// ---- "network.def" ----------------------------------------------------------------------------
// One record of 632 bytes, read and written field by field (little-endian numbers) through one
// walk over its fields, so the file's layout is that walk's and no struct's. Texts are
// zero-terminated within their fields (a read forces the last byte of each to 0). The struct
// keeps the file's offsets all the same.
struct NetDef {
    char playerName[100];
    char vehicle[10];
    char gameName[100];
    char password[100];  // at most 10 characters typed
    char kept310[100];
    char gameServer[100];  // the lobby server's name, copied in on every save
    uint8_t connectionFlag;
    uint8_t kept511;
    uint32_t connection512;
    uint32_t kept516;
    uint32_t modemSpeed;
    uint32_t connection524;
    uint32_t connection528;
    char connectionText[100];
};
static_assert(sizeof(NetDef) == 632, "network.def is 632 bytes");
static_assert(offsetof(NetDef, connectionFlag) == 510 && offsetof(NetDef, connection512) == 512 &&
                  offsetof(NetDef, modemSpeed) == 520 && offsetof(NetDef, connectionText) == 532,
              "network.def field offsets");
constexpr const char* kNetDefFile = "network.def";
constexpr size_t kNetDefSize = 632;

NetDef& NetDef_Globals();
NetDef NetDef_Defaults();
// Reads the profile's "network.def"; a missing file or one not exactly 632 bytes long leaves the
// defaults. False when the defaults stand.
bool NetDef_Load();
// The game server's name goes in, then the record is written whole (through a new file renamed
// over the old one, as the lobby's other profile files are). False when it cannot be written.
bool NetDef_Save();
// The record from the file's bytes: false (the record untouched) unless exactly 632.
bool NetDef_FromBytes(const uint8_t* data, size_t size, NetDef* out);
// The record as the file's 632 bytes.
std::array<uint8_t, kNetDefSize> NetDef_ToBytes(const NetDef& def);

// ---- ports ---------------------------------------------------------------------------------------
// One port a transport offers (the connection set-up lists them): its number and name (empty when
// none is given).
struct PortEntry {
    int32_t port = 0;
    std::string name;
};
// The entries of the library's port records; a name without a terminator ends at its field.
std::vector<PortEntry> PortEntries_From(const DpPort* ports, int count);
// The ports dpEnumPorts reports for the transport (at most 64).
std::vector<PortEntry> Net_EnumPorts(const char* transportPath);

// ---- the transport worker -----------------------------------------------------------------------
constexpr int kTransportRunning = 0, kTransportOpened = 1, kTransportFailed = 2;
using DpCreateCall = int (*)(DpHandle** out, const char* path, const uint8_t* params, const char* resume);
struct NetTransportJob {
    DpCreateCall create = nullptr;  // the door's create as the job starts, or a test's stand-in
    char path[64] = {};
    uint8_t params[kDpParamSize] = {};
    bool hasParams = false;
    DpHandle* handle = nullptr;  // read only once the status says 1
    int result = 0;              // the library's result code
    std::atomic<int> status{kTransportRunning};
};
// The worker's body: dpCreate, then the status (release). It touches nothing else.
void Net_OpenTransportThread(NetTransportJob* job);
// Starts the worker on a thread of its own; false when one is still running or the thread
// cannot start.
bool NetTransport_Start(const char* path, const uint8_t* params, DpCreateCall create = nullptr);
// The status (acquire): 0 running, 1 opened, 2 failed; -1 when no worker was started.
int NetTransport_Status();
int NetTransport_Result();
// After status 1 or 2: waits for the thread's end and hands over the handle (null on failure).
DpHandle* NetTransport_Finish();

// ---- games ---------------------------------------------------------------------------------------
// The description of a new game: '_' at 0, the game type at 13, 2 players at 17, flags 0x41 at
// 21, the game name (at most 32 characters) at 23, the password check at 65.
void NetGame_MakeDescription(uint8_t desc[kDescSize], const char* gameName, const char* password);
// Creating machine: 1 when the request is under way, 0 on failure (shown in the error popup).
int Net_CreateGame(WindowHandle window);
// Joining machine, the lobby's selected game: 0 for every refusal (mission missing, locked, full:
// in that order) and a failed call, each shown in the error popup.
int Net_JoinGame(WindowHandle window);
// dpOpen's answers; a join's answer, either way, stops the staging room's joining dots.
void Net_OnGameCreated(void* context, const uint8_t* desc);
void Net_OnGameJoined(void* context, const uint8_t* desc);

// Whether a mission file (".qmn") is in the index or in the data root.
bool NetGame_MissionExists(const char* name);
// A text of section "multi_error" with its English default.
std::string Net_ErrorText(const char* key, const char* english);
// What a failed join tells its player: a wrong password or another version of the game when the
// library says so, else the text of key.
std::string Net_JoinFailureText(DpHandle* handle, const char* key, const char* english);
// A translated pattern with its one value: the first "%s" or "%d" takes the value, "%%" is a
// percent sign, any other '%' stays as it is (a label file's text is never a format).
std::string Net_FillPattern(const std::string& pattern, const std::string& value);

// 1 when the entry's mission name (10 characters, bit 7 cleared, up to a '.') begins with
// "multDM", "mult01" or "mult03", case ignored.
int Session_HasStockPrefix(const uint8_t* desc);

// ---- the "Pending" line --------------------------------------------------------------------------
struct NetStatsState {
    uint32_t block[6] = {};
    bool known = false;
};
// Asks the session's sent statistics; when the pending count (word 3) changed: a count that rose
// above 2, or fell and stays above 0, shows "Pending: %d" in the label; otherwise a label showing
// text is cleared and hidden. A count that cannot be read shows nothing. The text the label shows
// now ("" when hidden).
std::string NetStats_ShowPending(NetStatsState* state, ShellText* label);
// The same decision on two counts: the line to show, "" for none, or null for no change.
const char* NetStats_Decide(uint32_t before, uint32_t now, bool known, char* line, size_t size);

// ---- the wait for the players --------------------------------------------------------------------
void NetWait_Begin();
void NetWait_End();
bool NetWait_IsAborted();
bool NetWait_IsDone();
void NetWait_Abort();

// Minimises the main window when the session asks and remembers it; the restore only undoes
// that.
void Lobby_MinimizeMain();
void Lobby_RestoreMain();

void LobbySettings_Reset();
