/*
 * Holds the network session's process-wide state: part of it in g_net, and the network, host and
 * deathmatch flags and the names in the command-line globals. Sending goes through Net_Send, which
 * refuses an absent sender or recipient and drops the shared bandwidth budget to its minimum
 * whenever the library returns 3. Net_Broadcast counts what it sent. Closing hands the session to
 * the library and then drains incoming messages for up to three seconds, or six when lingering.
 * The respawn timer spends a life outside deathmatch and arms the game's time limit.
 */
#include "net/netglobals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ai/aimission.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/game.h"
#include "interface/inputmap.h"
#include "net/netchat.h"
#include "net/netclock.h"
#include "net/nethandlers.h"
#include "net/netkills.h"
#include "net/netobjects.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"

namespace {

// Net_ResetGlobals returns it to its default-constructed values.
NetGlobals g_net;

// How long each drain may read incoming messages, and the size of the buffer it reads them into.
constexpr uint32_t kDrainMs = 3000;
constexpr int kDrainBuffer = 300;
// Respawn waits 2 s while lives remain and 5 s after the last.
constexpr float kRespawnDelay = 2.0f;
constexpr float kLastRespawnDelay = 5.0f;
constexpr size_t kVehicleNameMax = 6;
constexpr int kPrintfMax = 1024;

// Reads and throws away what arrives for up to ms, while keepGoing says so; a quiet library is
// given time (on a virtual clock the sleep is what moves time on).
void Drain(DpHandle* handle, uint32_t ms, bool whileSending) {
    const uint32_t start = Plat_Milliseconds();
    uint8_t buffer[kDrainBuffer];
    while (Plat_Milliseconds() - start < ms) {
        if (whileSending && NetLib().readyToFreeze(handle) != 6) return;
        uint16_t from = 0, to = 0;
        uint32_t size = sizeof buffer;
        if (NetLib().receive(handle, &from, &to, 0, buffer, &size) != kDpOk) Plat_Sleep(1);
    }
}

}  // namespace

NetGlobals& Net_Globals() { return g_net; }
void Net_ResetGlobals() { g_net = NetGlobals{}; }

// ---- accessors -------------------------------------------------------------------------------

uint16_t Net_GetLocalPlayerId() { return g_net.localPlayer; }
// Returns the same value as Net_GetLocalPlayerId.
uint16_t Net_GetLocalPlayerIdCopy() { return g_net.localPlayer; }
void Net_SetLocalPlayerId(uint16_t id) { g_net.localPlayer = id; }
bool Net_IsNetworkGame() { return CmdLine_Globals().networkGame; }
void Net_SetNetworkGame(bool on) { CmdLine_Globals().networkGame = on; }
bool Net_IsHost() { return CmdLine_Globals().host; }
void Net_SetHost(bool on) { CmdLine_Globals().host = on; }
bool Net_IsDeathmatch() { return CmdLine_Globals().deathmatch != 0; }
uint8_t Net_GetDeathmatch() { return CmdLine_Globals().deathmatch; }
// Stores 0 or 1. Net_SetDeathmatchFlag keeps any byte value, so Net_GetDeathmatch may return more
// than 1 while Net_IsDeathmatch only tests for nonzero.
void Net_SetDeathmatch(int value) { CmdLine_Globals().deathmatch = value != 0 ? 1 : 0; }
void Net_SetDeathmatchFlag(int value) { CmdLine_Globals().deathmatch = static_cast<uint8_t>(value); }
// True only for a network game whose transport flag is set.
bool Net_IsInternetGame() { return Net_IsNetworkGame() && g_net.internetTransport; }
const char* Net_GetGameName() { return CmdLine_Globals().gameName.c_str(); }
// A null name is stored as an empty string, so each getter's c_str is never null.
void Net_SetGameName(const char* name) { CmdLine_Globals().gameName = name ? name : ""; }
const char* Net_GetPlayerName() { return CmdLine_Globals().playerName.c_str(); }
void Net_SetPlayerName(const char* name) { CmdLine_Globals().playerName = name ? name : ""; }
const char* Net_GetTransportPath() { return CmdLine_Globals().transport.c_str(); }
void Net_SetTransportPath(const char* path) { CmdLine_Globals().transport = path ? path : ""; }
const char* Net_GetVehicleName() { return CmdLine_Globals().vehicleName.c_str(); }
void Net_SetVehicleName(const char* name) {
    // Keeps at most the first six characters: "ABCDEFGH" becomes "ABCDEF".
    CmdLine_Globals().vehicleName = std::string(name ? name : "").substr(0, kVehicleNameMax);
}
const char* Net_GetMissionFile() { return CmdLine_Globals().mapName.c_str(); }
void Net_SetMissionFile(const char* name) { CmdLine_Globals().mapName = name ? name : ""; }
void Net_SetSessionHandle(DpHandle* handle) {
    g_net.handle = handle;
    // As the session's master, this copy passes on no more of a member's rounds than it reads.
    if (handle && NetLib().setRelayJudge) NetLib().setRelayJudge(handle, NetObject_RelayJudge, nullptr);
}
DpHandle* Net_GetSessionHandle() { return g_net.handle; }
int32_t Net_GetTeamSlot() { return g_net.teamSlot; }
void Net_SetTeamSlot(int32_t slot) { g_net.teamSlot = slot; }
void Net_SetThawFlag(bool on) { g_net.thaw = on ? 1 : 0; }

void Net_SetTransportParams(const uint8_t* block) {
    if (!block) return;
    // Copies the whole transportParams array from block, so block must be at least that large. The
    // first 32-bit word is then overwritten with kDpParamSize.
    std::memcpy(g_net.transportParams, block, sizeof g_net.transportParams);
    Bytes_SetU32(g_net.transportParams, kDpParamSize);
}

// Copies exactly kDescSize bytes and marks a session as chosen.
void Net_ChooseSession(const uint8_t* desc) {
    if (!desc) return;
    // The whole record and nothing past it.
    std::memcpy(g_net.sessionDesc, desc, kDescSize);
    g_net.sessionChosen = true;
}

void Net_ToggleStats() { g_net.statsShown = !g_net.statsShown; }
void Net_SetPendingVehicle(uint32_t handle) { g_net.pendingVehicle = handle; }
uint32_t Net_GetPendingVehicle() { return g_net.pendingVehicle; }

void Net_ApplyGameSettings(const uint8_t* record, int size) {
    // A record shorter than kSettingsSize is ignored entirely.
    if (!record || size < kSettingsSize) return;
    // The host republishes the record every 20 s: only a changed record resets the lives.
    const bool changed = !g_net.gameSettingsKnown || std::memcmp(g_net.gameSettings, record, kSettingsSize) != 0;
    std::memcpy(g_net.gameSettings, record, kSettingsSize);
    g_net.gameSettingsKnown = true;
    if (changed) g_net.livesLeft = Bytes_I32(record + kSettingsLivesAt);
}

int32_t Net_GetTimeLimit() { return Bytes_I32(g_net.gameSettings + kSettingsTimeLimitAt); }
// Without the host's settings record (a game started from the command line) the staging room's
// own choice holds: sniper weapons allowed.
bool Net_SniperAllowed() {
    return !g_net.gameSettingsKnown || Bytes_U32(g_net.gameSettings + kSettingsSniperAt) != 0;
}

// ---- sending ---------------------------------------------------------------------------------

int Net_Send(DpHandle* handle, uint16_t from, uint16_t to, int flags, const void* data, int size) {
    if (from == kNetNoPlayer || to == kNetNoPlayer) return 8;
    if (size < 0) return kDpFailed;
    const int result = NetLib().send(handle, from, to, flags, data, static_cast<uint32_t>(size));
    if (result == 3) Net_BandwidthToMinimum();
    return result;
}

int Net_Broadcast(const void* data, int size) {
    // Without a handle the result is 3, the same code Net_Send handles as a full queue; here the
    // budget is not touched.
    if (!g_net.handle) return 3;
    // Sends to 0 with flags 1. The byte and message counters grow only on success.
    const int result = Net_Send(g_net.handle, g_net.localPlayer, 0, 1, data, size);
    if (result == kDpOk) {
        g_net.bytesSent += static_cast<uint32_t>(size);
        ++g_net.messagesSent;
    } else if (result == 3) {
        Debug_Trace("BroadCast Message Full\n");
    }
    return result;
}

int Net_BroadcastText(const char* format, ...) {
    // "PC" is followed by the formatted text, cut to fit kMsgBroadcastTextMax. The length, strlen
    // + 3, covers both code bytes and the terminating null.
    char message[kMsgBroadcastTextMax] = {'P', 'C'};
    va_list args;
    va_start(args, format);
    std::vsnprintf(message + 2, sizeof message - 2, format, args);
    va_end(args);
    return Net_Broadcast(message, static_cast<int>(std::strlen(message + 2)) + 3);
}

void Net_Printf(const char* format, ...) {
    char text[kPrintfMax];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NetHandlers& h = Net_Handlers();
    // A lobby chat handler, when one is set, receives the text alone, without going to the trace
    // or the chat window.
    if (h.lobbyChat) {
        h.lobbyChat(0, nullptr, text, static_cast<int>(std::strlen(text)));
        return;
    }
    // The chat window shows it; the trace keeps it for runs without a window.
    Debug_Trace("net: %s\n", text);
    Chat_AddLine(0, text);
}

std::string Net_Text(const char* key, const char* english) {
    char text[kLabelMaxChars + 1];
    // Uses the "multi_message" label for key if there is one, and otherwise the English text.
    if (LabelMap_GetLabel("multi_message", key, text)) return text;
    return english;
}

// ---- closing ---------------------------------------------------------------------------------

void Net_Close(bool linger) {
    DpHandle* handle = g_net.handle;
    if (handle) {
        NetLib().close(handle);
        Drain(handle, kDrainMs, true);
        if (linger) Drain(handle, kDrainMs, false);
    }
    g_net.hostPlayer = kNetNoPlayer;
    g_net.departedMaster = kNetNoPlayer;
}

void Net_CloseNow() { Net_Close(false); }

// ---- the respawn timer -----------------------------------------------------------------------

void Net_StartRespawnTimer() {
    GameGlobals& game = Game_Globals();
    // A life is spent only outside deathmatch and only when no timer is already armed, so a second
    // call while a respawn is pending costs nothing more.
    if (!Net_IsDeathmatch() && !game.netTimeLimitArmed) {
        --g_net.livesLeft;
        Net_PublishLives();
    }
    // Lives counted after the decrement choose the delay: going from 1 to 0 gives the 5 s wait.
    game.netTimeLimit = Clock_GetElapsed() + (g_net.livesLeft > 0 ? kRespawnDelay : kLastRespawnDelay);
    game.netTimeLimitArmed = true;
}

bool Net_RespawnPending() { return Game_Globals().netTimeLimitArmed; }

void Net_RespawnViaMission() {
    // With no current mission nothing respawns.
    if (AiMission* mission = AiMission::GetCurrent()) mission->RespawnUser();
}

int Net_IsRasDialupNeeded() { return 0; }
