// The network layer's state that the whole game asks about (is this a network game, am I the
// host, is it a deathmatch, who am I), with one small accessor each, and the functions through
// which everything is sent, printed and closed.
//
// One owner per value: what the command line sets (network game, host, game name, player name,
// transport, vehicle, deathmatch) stays in CmdLine_Globals() and the accessors read and write it
// there; the respawn timer is the core's Game_Globals().netTimeLimit/netTimeLimitArmed, which the
// frame checks. Everything else lives in NetGlobals.
#pragma once
#include <cstdint>
#include <string>

#include "net/netwire.h"

struct DpHandle;

// The lives of a game whose host published no game settings (one started from the command
// line): the staging room's default.
constexpr int32_t kNetDefaultLives = 3;

struct NetGlobals {
    DpHandle* handle = nullptr;
    uint16_t localPlayer = kNetNoPlayer;
    uint16_t hostPlayer = kNetNoPlayer;
    uint16_t departedMaster = kNetNoPlayer;  // whose objects the next host claims
    uint8_t lobbyLaunched = 0;
    uint8_t lobbyLaunchedToo = 0;  // the staging screen's second flag (same effect)
    // The player goes back to the rooms and games lobby: the session's end closes the game but
    // keeps the transport's handle, on which the lobby looks for rooms again.
    bool handleToLobby = false;
    uint8_t thaw = 0;              // the session is resumed from "freeze.dat"
    uint8_t internetTransport = 0;
    std::string gameServer;  // given to the "Internet" transport
    uint8_t sessionDesc[kDescSize] = {};
    uint16_t gameType = 0;  // the description's type word: sessions of another type are not seen
    bool sessionChosen = false;
    uint8_t transportParams[kDpParamSize] = {};
    int32_t teamSlot = -1;
    int32_t livesLeft = 0;
    float sessionEndTime = 0.0f;  // game seconds, 0 = none
    uint8_t gameOver = 0;
    uint8_t outOfLives = 0;     // the lives game: the local player lost its last life
    uint8_t sessionClosed = 0;  // "d9" arrived
    int32_t endReason = 0;      // 1 kicked, 2 auto-kicked
    // The host's game-settings record (player data key 12) as last applied here.
    uint8_t gameSettings[kSettingsSize] = {};
    bool gameSettingsKnown = false;
    bool statsShown = false;
    uint32_t pendingVehicle = 0;  // the craft built for the landed pilot, which the respawn waits for
    // What Net_Broadcast sent.
    uint32_t bytesSent = 0;
    uint32_t messagesSent = 0;
};

NetGlobals& Net_Globals();
void Net_ResetGlobals();

// ---- accessors -------------------------------------------------------------------------------
uint16_t Net_GetLocalPlayerId();
uint16_t Net_GetLocalPlayerIdCopy();
void Net_SetLocalPlayerId(uint16_t id);
bool Net_IsNetworkGame();
void Net_SetNetworkGame(bool on);
bool Net_IsHost();
void Net_SetHost(bool on);
bool Net_IsDeathmatch();
uint8_t Net_GetDeathmatch();
void Net_SetDeathmatch(int value);      // stored as 0 or 1
void Net_SetDeathmatchFlag(int value);  // stored as given (a byte)
bool Net_IsInternetGame();
const char* Net_GetGameName();
void Net_SetGameName(const char* name);
const char* Net_GetPlayerName();
void Net_SetPlayerName(const char* name);
const char* Net_GetTransportPath();
void Net_SetTransportPath(const char* path);
const char* Net_GetVehicleName();
void Net_SetVehicleName(const char* name);  // at most 6 characters kept
// The mission to play is the command line's map name (the lobby sets it too).
const char* Net_GetMissionFile();
void Net_SetMissionFile(const char* name);
void Net_SetSessionHandle(DpHandle* handle);
DpHandle* Net_GetSessionHandle();
int32_t Net_GetTeamSlot();
void Net_SetTeamSlot(int32_t slot);
void Net_SetThawFlag(bool on);
// The 44-byte parameter block given to dpCreate; its first word is its size, 44.
void Net_SetTransportParams(const uint8_t* block);
// A session found by enumeration becomes the one to join: its whole 95-byte record.
void Net_ChooseSession(const uint8_t* desc);
void Net_ToggleStats();
void Net_SetPendingVehicle(uint32_t handle);
uint32_t Net_GetPendingVehicle();

// The host's game-settings record (key 12): applied when it arrives; its values.
void Net_ApplyGameSettings(const uint8_t* record, int size);
int32_t Net_GetTimeLimit();
bool Net_SniperAllowed();

// ---- sending ---------------------------------------------------------------------------------
// The only way to the library's dpSend: 8 without sending when either id is 64001; the
// library's result otherwise (3, the send queue full, lowers the bandwidth to its minimum).
int Net_Send(DpHandle* handle, uint16_t from, uint16_t to, int flags, const void* data, int size);
// Reliably to every other player from the local one, counted in the send statistics; without
// a session nothing is sent (3).
int Net_Broadcast(const void* data, int size);
// A "PC" chat text of at most 266 bytes, broadcast.
int Net_BroadcastText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line for the players: to the lobby's chat when it listens, else the chat window.
void Net_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text of the keyed text lookup, section "multi_message", with its English default.
std::string Net_Text(const char* key, const char* english);

// ---- closing ---------------------------------------------------------------------------------
// dpClose; then reads and discards while the library still sends (at most 3 s), and with linger
// a further 3 s; host and departed-master ids become 64001.
void Net_Close(bool linger);
void Net_CloseNow();

// ---- the respawn timer -----------------------------------------------------------------------
// The local player died: outside a deathmatch and with no respawn pending one life is used;
// the respawn is due 2.0 s later while lives remain, else 5.0 s.
void Net_StartRespawnTimer();
bool Net_RespawnPending();
// The frame found the respawn time passed: the current mission respawns the user.
void Net_RespawnViaMission();

// No dial-up on this system: always 0.
int Net_IsRasDialupNeeded();
