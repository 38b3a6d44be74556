/*
 * Keeps the lobby's saved record in one global, read and written through a single walk over its
 * fields, and runs one worker thread that opens a network transport through a job record. Callers
 * start the worker with NetTransport_Start, poll NetTransport_Status, and take the handle with
 * NetTransport_Finish; a handle opened but never taken is destroyed by the next start or by the
 * reset. Creating and joining a game build or check a session description, ask the library to open
 * it, and finish in the two callbacks, which copy the answered description and start the player's
 * making. The Pending line, the wait flags and the minimised state are plain globals that the
 * reset clears.
 */
#include "lobby/lobbysettings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <memory>
#include <string>
#include <thread>

#include "core/app.h"
#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/filecache.h"
#include "interface/inputmap.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "net/netglobals.h"
#include "net/sessiondesc.h"
#include "lobby/staging.h"
#include "platform/netlib/netlib.h"
#include "platform/paths.h"
#include "shell/shellwidgets.h"
#include "platform/statereset.h"

namespace {

// Starts as the defaults; NetDef_Load puts the defaults back before each read, so a failed read
// never leaves a half-read record.
NetDef g_netDef = NetDef_Defaults();

// The one worker: its job lives until the next start or the reset, so a handle is never lost
// while the thread may still write it.
std::unique_ptr<NetTransportJob> g_job;

// A thread still joinable when the program ends would abort it: the worker is joined on the way
// out, before the job it writes (declared above, so destroyed after) goes.
struct JoinedAtExit : std::thread {
    using std::thread::operator=;
    ~JoinedAtExit() {
        if (joinable()) join();
    }
};
JoinedAtExit g_worker;

// Set only through the NetWait functions below and cleared by NetWait_Begin and the reset.
bool g_waitAborted = false;
bool g_waitDone = false;
// True only while this code itself minimised the main window, so Lobby_RestoreMain never restores
// a window the user minimised.
bool g_minimizedHere = false;

template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    // Truncates to N-1 characters and always terminates, and a null text becomes empty: a
    // 12-character text in the 10-byte vehicle field keeps its first 9.
    std::snprintf(field, N, "%s", text ? text : "");
}

template <size_t N>
void Terminate(char (&field)[N]) {
    // A field read from the file with no zero in it, such as 100 non-zero bytes, ends up as 99
    // characters.
    field[N - 1] = 0;
}

// The text goes through "%s", so a '%' inside a translated message is printed as it stands and
// never read as a format.
void ShowError(const std::string& text) { Shell_ErrorPopup(0, "%s", text.c_str()); }

// The session's mission name as a joiner sees it: 10 characters with bit 7 cleared, up to the
// first zero.
std::string MissionOf(const uint8_t* desc) {
    // Bytes "mult01" followed by a zero give "mult01"; ten non-zero bytes give all ten characters,
    // since nothing in the description terminates them.
    std::string name;
    for (int i = 0; i < 10; ++i) {
        const char c = char(desc[kDescMissionAt + i] & 0x7F);
        if (!c) break;
        name += c;
    }
    return name;
}

}  // namespace

// ---- "network.def" ------------------------------------------------------------------------------

NetDef& NetDef_Globals() { return g_netDef; }

NetDef NetDef_Defaults() {
    NetDef d;
    // Every field not set below stays zero: the password, the game server, the connection text and
    // the kept fields.
    std::memset(&d, 0, sizeof d);
    CopyText(d.playerName, "playername");
    CopyText(d.vehicle, "avtank");
    CopyText(d.gameName, "gamename");
    d.connectionFlag = 1;
    d.connection512 = 1;
    d.modemSpeed = 57600;
    return d;
}

namespace {

// The record's one layout: the same walk over its fields, in file order, reads the record from the
// file's bytes or writes it into them. Numbers are little-endian; a text read is terminated
// within its field.
class NetDefFields {
public:
    NetDefFields(uint8_t* bytes, bool writing) : m_bytes(bytes), m_writing(writing) {}
    template <size_t N>
    void Text(char (&field)[N]) {
        // Writing copies the whole field, its trailing zeros included, so the file's bytes never
        // depend on what the buffer held before.
        if (m_writing) std::memcpy(m_bytes + m_at, field, N);
        else {
            std::memcpy(field, m_bytes + m_at, N);
            Terminate(field);
        }
        m_at += N;
    }
    void U8(uint8_t& value) {
        if (m_writing) m_bytes[m_at] = value;
        else value = m_bytes[m_at];
        m_at += 1;
    }
    void U32(uint32_t& value) {
        // Little-endian: 57600 (0xE100) is written as the bytes 00 E1 00 00, and reading reverses
        // this.
        if (m_writing)
            for (int i = 0; i < 4; ++i) m_bytes[m_at + i] = uint8_t(value >> (8 * i));
        else
            value = uint32_t(m_bytes[m_at]) | uint32_t(m_bytes[m_at + 1]) << 8 | uint32_t(m_bytes[m_at + 2]) << 16 |
                    uint32_t(m_bytes[m_at + 3]) << 24;
        m_at += 4;
    }
    size_t At() const { return m_at; }

private:
    uint8_t* m_bytes;
    bool m_writing;
    size_t m_at = 0;
};

// Reads (writing false) or writes the record's fields; the walk covers the whole file.
void NetDef_Walk(NetDef& d, uint8_t* bytes, bool writing) {
    // The field sizes add up to 510 at connectionFlag, 512 after the two bytes, 532 after the five
    // words and 632 after the last text, matching kNetDefSize.
    NetDefFields io(bytes, writing);
    io.Text(d.playerName);
    io.Text(d.vehicle);
    io.Text(d.gameName);
    io.Text(d.password);
    io.Text(d.kept310);
    io.Text(d.gameServer);
    io.U8(d.connectionFlag);
    io.U8(d.kept511);
    io.U32(d.connection512);
    io.U32(d.kept516);
    io.U32(d.modemSpeed);
    io.U32(d.connection524);
    io.U32(d.connection528);
    io.Text(d.connectionText);
    if (io.At() != kNetDefSize) std::abort();  // a field added to one side only
}

}  // namespace

bool NetDef_FromBytes(const uint8_t* data, size_t size, NetDef* out) {
    if (!data || size != kNetDefSize || !out) return false;
    // The walk takes writable bytes, so the caller's const data is copied first; reading only
    // reads the copy.
    std::array<uint8_t, kNetDefSize> bytes;
    std::memcpy(bytes.data(), data, kNetDefSize);
    NetDef_Walk(*out, bytes.data(), false);
    return true;
}

std::array<uint8_t, kNetDefSize> NetDef_ToBytes(const NetDef& def) {
    std::array<uint8_t, kNetDefSize> bytes{};
    // Walking needs a writable record, even though writing only reads it, so a copy is walked.
    NetDef copy = def;
    NetDef_Walk(copy, bytes.data(), true);
    return bytes;
}

bool NetDef_Load() {
    g_netDef = NetDef_Defaults();
    FILE* file = Plat_OpenFile(Plat_ProfilePath(kNetDefFile), "rb");
    if (!file) return false;
    // One byte more than the record: a longer file reads 633 bytes and fails the exact-size check
    // in NetDef_FromBytes, and so does a shorter one.
    uint8_t bytes[kNetDefSize + 1];
    const size_t size = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    return NetDef_FromBytes(bytes, size, &g_netDef);
}

bool NetDef_Save() {
    // The current lobby server's name goes in on every save; anything past 99 characters is cut.
    CopyText(g_netDef.gameServer, Net_Globals().gameServer.c_str());
    const std::array<uint8_t, kNetDefSize> bytes = NetDef_ToBytes(g_netDef);
    return Lobby_WriteProfileFile(kNetDefFile, bytes.data(), bytes.size());
}

// ---- ports ---------------------------------------------------------------------------------------

std::vector<PortEntry> PortEntries_From(const DpPort* ports, int count) {
    std::vector<PortEntry> out;
    // A null array or a count of zero or less gives an empty list.
    for (int i = 0; ports && i < count; ++i) {
        const DpPort& p = ports[i];
        const void* end = std::memchr(p.name, 0, sizeof p.name);
        const size_t length = end ? size_t(static_cast<const char*>(end) - p.name) : sizeof p.name;
        out.push_back(PortEntry{p.value, std::string(p.name, length)});
    }
    return out;
}

std::vector<PortEntry> Net_EnumPorts(const char* transportPath) {
    DpPort ports[64] = {};
    int count = 0;
    // On a failed call there are no ports; the count is clamped because the library's number could
    // fall outside the array's 64.
    if (NetLib().enumPorts(transportPath, ports, 64, &count) != kDpOk) return {};
    return PortEntries_From(ports, std::clamp(count, 0, 64));
}

// ---- the transport worker -----------------------------------------------------------------------

void Net_OpenTransportThread(NetTransportJob* job) {
    DpHandle* handle = nullptr;
    const int result = job->create(&handle, job->path, job->hasParams ? job->params : nullptr, nullptr);
    // The handle is kept only on success, and the result and handle are written before the release
    // store, so a reader that sees status 1 or 2 through an acquire load also sees them.
    job->handle = result == kDpOk ? handle : nullptr;
    job->result = result;
    job->status.store(result == kDpOk ? kTransportOpened : kTransportFailed, std::memory_order_release);
}

bool NetTransport_Start(const char* path, const uint8_t* params, DpCreateCall create) {
    // A job still running is never replaced, so its thread never writes into freed memory.
    if (g_job && g_job->status.load(std::memory_order_acquire) == kTransportRunning) return false;
    if (g_worker.joinable()) g_worker.join();
    // A handle Finish never took is destroyed before its job goes.
    if (g_job && g_job->handle) NetLib().destroy(g_job->handle, 0);  // opened and never taken
    g_job = std::make_unique<NetTransportJob>();
    g_job->create = create ? create : NetLib().create;  // taken here: the worker reads no table
    // The path is cut to the job's 63 characters.
    std::snprintf(g_job->path, sizeof g_job->path, "%s", path ? path : "");
    if (params) {
        std::memcpy(g_job->params, params, kDpParamSize);
        g_job->hasParams = true;
    }
    try {
        g_worker = std::thread(Net_OpenTransportThread, g_job.get());
    } catch (const std::system_error&) {
        // The thread could not start: dropping the job makes the status -1 again.
        g_job.reset();
        return false;
    }
    return true;
}

int NetTransport_Status() { return g_job ? g_job->status.load(std::memory_order_acquire) : -1; }
// While the worker runs, the result reads 0.
int NetTransport_Result() { return g_job && NetTransport_Status() != kTransportRunning ? g_job->result : 0; }

DpHandle* NetTransport_Finish() {
    // Null while the worker runs or before any start.
    if (!g_job || NetTransport_Status() == kTransportRunning) return nullptr;
    if (g_worker.joinable()) g_worker.join();
    DpHandle* handle = g_job->handle;
    // Cleared so that the next start or the reset does not destroy a handle the caller now owns; a
    // second Finish returns null.
    g_job->handle = nullptr;
    return handle;
}

// ---- games ---------------------------------------------------------------------------------------

bool NetGame_MissionExists(const char* name) {
    return Cache_ItemExists(name) || Plat_FileExists(Plat_DataPath(name));
}

std::string Net_FillPattern(const std::string& pattern, const std::string& value) {
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Example: "100%% %d %d" with "5" gives "100% 5 %d", since only the first %s or %d is
        // filled; a lone trailing '%' stays.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '%') {
            out += '%';
            ++i;
        } else if (pattern[i] == '%' && !filled && (next == 's' || next == 'd')) {
            out += value;
            filled = true;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string Net_ErrorText(const char* key, const char* english) {
    char text[kLabelMaxChars + 1];
    // Falls back to the English text when the label map has no entry under "multi_error".
    if (LabelMap_GetLabel("multi_error", key, text)) return text;
    return english;
}

void NetGame_MakeDescription(uint8_t desc[kDescSize], const char* gameName, const char* password) {
    std::memset(desc, 0, kDescSize);
    desc[0] = '_';
    const uint16_t type = Net_Globals().gameType;
    // The game type is stored little-endian in bytes 13 and 14.
    desc[13] = uint8_t(type & 0xFF);
    desc[14] = uint8_t(type >> 8);
    desc[17] = 2;
    desc[21] = 0x41;
    const char* name = gameName ? gameName : "";
    // The name's field holds 32 bytes, with no room kept for an end mark.
    std::memcpy(desc + 23, name, strnlen(name, 32));
    char check[11] = {};
    // The check is made from the password and the game name into an 11-byte buffer, then stored in
    // the description.
    Net_MakePasswordCheck(password ? password : "", check, name);
    Desc_SetPasswordCheck(desc, check);
}

int Net_CreateGame(WindowHandle window) {
    Net_SetHost(true);
    NetGame_MakeDescription(Net_Globals().sessionDesc, g_netDef.gameName, g_netDef.password);
    // With the game-setup switch the host flag and the description are set, but no session is
    // opened and 1 is returned.
    if (CmdLine_Globals().gameSetup) return 1;
    DpHandle* session = Net_GetSessionHandle();
    // The session is closed before it opens again as a new game, and the local player is cleared
    // until the answer comes through Net_OnGameCreated with the window as context.
    NetLib().close(session);
    Net_SetLocalPlayerId(kNetNoPlayer);
    if (NetLib().open(session, Net_Globals().sessionDesc, Net_OnGameCreated, reinterpret_cast<void*>(window)) != kDpOk) {
        ShowError(Net_ErrorText("fail_create_game", "Unable to create game"));
        return 0;
    }
    return 1;
}

std::string Net_JoinFailureText(DpHandle* handle, const char* key, const char* english) {
    // Without the library's openFailure call, the reason counts as 0 and the text of key is shown.
    const int why = NetLib().openFailure ? NetLib().openFailure(handle) : 0;
    if (why == kDpBadPassword) return Net_ErrorText("incorrect_pass", "Incorrect password");
    // The master's own answer beats what the listing said a moment before.
    if (why == kDpGameFull) return Net_ErrorText("game_full", "Game Full");
    if (why == kDpGameClosed) return Net_ErrorText("game_locked", "Game Locked");
    if (why == kDpKickedOut) return Net_ErrorText("kicked_out", "You were kicked out of this game and cannot rejoin it");
    if (why == kDpOtherVersion)
        return Net_ErrorText("other_version", "That game runs another version of Gravenholt: both need the same");
    return Net_ErrorText(key, english);
}

int Net_JoinGame(WindowHandle window) {
    Net_SetHost(false);
    if (CmdLine_Globals().gameSetup) return 1;
    Net_SetLocalPlayerId(kNetNoPlayer);
    const uint8_t* game = Lobby_State().selectedGame;
    const std::string mission = MissionOf(game) + ".qmn";
    if (!NetGame_MissionExists(mission.c_str())) {
        ShowError(Net_FillPattern(Net_ErrorText("missing_map", "Mission %s not found"), mission));
        return 0;
    }
    // A cleared bit 0x04 in the description's flags counts as locked.
    if (!(game[kDpDescFlags] & 0x04)) {
        ShowError(Net_ErrorText("game_locked", "Game Locked"));
        return 0;
    }
    // Compared as signed 16-bit numbers: a game with 8 players and a limit of 8 is full.
    if (int16_t(Bytes_U16(game + kDpDescCurrent)) >= int16_t(Bytes_U16(game + kDescLimitAt))) {
        ShowError(Net_ErrorText("game_full", "Game Full"));
        return 0;
    }
    if (NetLib().open(Net_GetSessionHandle(), game, Net_OnGameJoined, reinterpret_cast<void*>(window)) != kDpOk) {
        ShowError(Net_ErrorText("fail_join_game", "Unable to join game"));
        return 0;
    }
    return 1;
}

void Net_OnGameCreated(void*, const uint8_t* desc) {
    if (desc) {
        // Success: the answered description replaces the one this machine built before the player
        // is made.
        std::memcpy(Net_Globals().sessionDesc, desc, kDescSize);
        Staging_CreatePlayer();
        return;
    }
    ShowError(Net_ErrorText("cannot_create", "Could not create game"));
    // Failure: the end flag closes the staging room.
    Staging_Flags().end = true;
}

void Net_OnGameJoined(void*, const uint8_t* desc) {
    if (desc) {
        std::memcpy(Net_Globals().sessionDesc, desc, kDescSize);
        // The join's success ends the joining line before the player's making starts its own:
        // said after it, both successes stood under "Creating Player .".
        Chat_Printf(Lobby_ChatBox(), "%s", Net_Text("success", " Success").c_str());
        Staging_CreatePlayer();
    } else {
        ShowError(Net_JoinFailureText(Net_GetSessionHandle(), "cannot_join", "Could not join game"));
        Chat_Printf(Lobby_ChatBox(), "%s", Net_Text("fail", " Failed").c_str());
        Staging_Flags().end = true;
    }
    // Either way the join is answered: the staging room's joining dots stop.
    Staging_Flags().joining = false;
}

int Session_HasStockPrefix(const uint8_t* desc) {
    if (!desc) return 0;
    char name[11] = {};
    for (int i = 0; i < 10; ++i) {
        name[i] = char(desc[kDescMissionAt + i] & 0x7F);
        // A '.' ends the name, so "mult01.qmn" compares as "mult01"; a name shorter than six
        // characters meets a zero and matches none.
        if (name[i] == '.') name[i] = 0;
    }
    for (const char* stock : {"multDM", "mult01", "mult03"}) {
        bool same = true;
        for (int i = 0; i < 6 && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(stock[i]));
        if (same) return 1;
    }
    return 0;
}

// ---- the "Pending" line --------------------------------------------------------------------------

const char* NetStats_Decide(uint32_t before, uint32_t now, bool known, char* line, size_t size) {
    // Null means the count did not change; a first reading counts as a rise.
    if (known && now == before) return nullptr;
    const bool rose = !known || now > before;
    // Examples: 1 to 3 shows "Pending: 3"; 5 to 2 shows "Pending: 2"; 0 to 2 rose but not past 2,
    // and 3 to 0 fell to none, so both return "".
    if ((rose && now > 2) || (!rose && now > 0)) {
        std::snprintf(line, size, "%s", Net_FillPattern(Net_Text("pending", "Pending: %d"), std::to_string(now)).c_str());
        return line;
    }
    return "";
}

std::string NetStats_ShowPending(NetStatsState* state, ShellText* label) {
    uint32_t block[6] = {};
    // Asks for statistics kind 5 into six words; word 3 is the pending count.
    if (!state || NetLib().getStats(Net_GetSessionHandle(), 5, block, sizeof block) != kDpOk) {
        // A count that cannot be read shows no line.
        if (label && label->visible && label->text[0]) {
            label->SetText("");
            label->Hide(true);
        }
        return "";
    }
    char line[300];
    const char* decided = NetStats_Decide(state->block[3], block[3], state->known, line, sizeof line);
    // The new block is stored only after the decision, which compares it with the previous block.
    std::memcpy(state->block, block, sizeof block);
    state->known = true;
    // No change: the label keeps its line, whose text is returned while it is visible.
    if (!decided) return label && label->visible ? label->text : "";
    if (!label) return decided;
    if (*decided) {
        label->SetText(decided);
        label->Show(true);
        return decided;
    }
    if (label->visible && label->text[0]) {
        label->SetText("");
        label->Hide(true);
    }
    return "";
}

// ---- the wait for the players --------------------------------------------------------------------

void NetWait_Begin() {
    g_waitAborted = false;
    g_waitDone = false;
}
void NetWait_End() { g_waitDone = true; }
bool NetWait_IsAborted() { return g_waitAborted; }
bool NetWait_IsDone() { return g_waitDone; }
void NetWait_Abort() { g_waitAborted = true; }

void Lobby_MinimizeMain() {
    const WindowHandle main = App_Globals().mainWindow;
    // Nothing happens without a main window or when this code has already minimised it.
    if (!main || g_minimizedHere) return;
    Plat_ShowWindow(main, SW_MINIMIZE);
    g_minimizedHere = true;
}

void Lobby_RestoreMain() {
    if (!g_minimizedHere) return;
    g_minimizedHere = false;
    if (const WindowHandle main = App_Globals().mainWindow) Plat_ShowWindow(main, SW_RESTORE);
}

void LobbySettings_Reset() {
    // The worker is joined before its job is destroyed, so no thread writes into freed memory.
    if (g_worker.joinable()) g_worker.join();
    if (g_job && g_job->handle) NetLib().destroy(g_job->handle, 0);
    g_job.reset();
    g_netDef = NetDef_Defaults();
    g_waitAborted = g_waitDone = g_minimizedHere = false;
}
GV_STATE_RESET(State, LobbySettings_Reset);
