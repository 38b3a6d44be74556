// The session's player records: one per player, keyed by the 16-bit player id, with its name,
// team slot, kills and deaths, the spawn point the host gave it, the start-up handshake flags and
// its lag state; and on top of them the host's spawn hand-out ("PS"), the start-up handshake
// ("SS"/"KA"), the lag check with its automatic kick, and the small player bitmaps (key 13).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"
#include "fun3d/spawnlist.h"

constexpr int kPlayerNameMax = 24;
constexpr int kPlayerBitmapSize = 256;
constexpr int kNetTeamSlots = 31;

struct NetPlayer : SpawnClaimant {
    uint32_t status = 1;  // 1 until in play (first packet; the local player: its spawn is known)
    int32_t clockOffset = 0;
    int32_t offsetSign = 1;
    int32_t offsetSpread = 1000000;
    uint8_t bitmap[kPlayerBitmapSize] = {};
    uint8_t bitmapFetched = 0;
    uint32_t inPlayTime = 0;  // game ms; 0 until in play holding a spawn point
    uint32_t lagStart = 0;    // game ms; 0 not lagging; 0xFFFFFFFF after an auto-kick
    uint8_t lagSettled = 0;   // its ping statistics were started afresh once it settled in play
    uint8_t seenLoading = 0;  // the session said it loads its mission, at a lag check here
    uint32_t loadedTime = 0;  // game ms of the first lag check that found its load done, after that
    uint32_t lastPacketTime = 0;
    uint32_t lastHeardTime = 0;  // system ms of its last message (or of the record's making)
    uint32_t lastPingStamp = 0;
    uint8_t skipBitmap = 0;
    uint8_t started = 0;       // its "SS" arrived
    uint8_t acknowledged = 0;  // its "KA" arrived
    uint8_t teamSlot = 0;      // 1..31, 0 for none
    int32_t tagSlot = -1;      // its name tag's number (written by the name tags), -1 none
    int32_t deaths = 0;
    int32_t kills = 0;
    uint16_t id = 0;
    char name[kPlayerNameMax + 1] = {};
    // The ping statistics the lag check reads (kept by the ping rounds).
    uint32_t averagePing = 0;
    uint32_t lossPercent = 0;

    void SetStatus(int value) { status = static_cast<uint32_t>(value); }
};

// The [Net] values the records use ("net.ini"), at their defaults.
struct NetPlayerConfig {
    uint32_t autoKickStart = 10000;
    uint32_t autoKickPing = 1000;
    uint32_t autoKickLoss = 50;
    uint32_t autoKickTime = 10000;
};
NetPlayerConfig& Net_PlayerConfig();

// A record is made only when none exists for the id; both answer the record for the id.
// From a name: the lowest free team slot (none once all 31 are held); with a slot: that slot,
// the mask untouched. Names are cut to 24 characters.
NetPlayer* Net_AddPlayer(uint16_t id, const char* name);
NetPlayer* Net_AddPlayerWithSlot(uint16_t id, const char* name, int slot);
// In play (game state 5) a leaver's team 1..7 is left allied with itself only; the record's slot
// is freed, its objects claimed here, its spawn point released.
void Net_RemovePlayer(uint16_t id);
void Net_RemoveAllPlayers();
uint32_t Net_TeamSlotMask();
int Net_PlayerCount();

NetPlayer* Net_FindPlayer(uint16_t id);  // null for 64001 or an unknown id
const char* Net_GetPlayerName(uint16_t id);
int Net_GetPlayerTeamSlot(uint16_t id);  // 0 when unknown
const uint8_t* Net_GetPlayerBitmap(uint16_t id);  // key 13 read once; null when unknown or unread
NetPlayer* Net_FindPlayerByName(const char* name);
uint16_t Net_GetPlayerIdByName(const char* name);  // 0 when none
uint16_t Net_LowestPlayerId();                       // 64001 when none
// Another player that this copy has heard nothing from for longer than the session's liveness
// time-out (a record stays until the session library gives the player up).
bool Net_PlayerSilent(uint16_t id);

// The records in id order with one cursor: the id, or 64001 at the end; each output is optional.
uint16_t Net_FirstPlayer(const char** name, int* deaths, int* kills, int* ping);
uint16_t Net_NextPlayer(const char** name, int* deaths, int* kills, int* ping);

void Net_RecordKill(uint16_t victim, uint16_t killer);
// Every object update and "PO": an unknown sender gets a record from its name and blob; the
// player is in play from now.
void Net_OnPlayerPacket(uint16_t id);

// No game mode plays players in teams, so a player is the ally of itself only and every other
// player is an enemy (alliances between teams are the team records' own).
bool Net_IsAllyPlayer(uint16_t id);
bool Net_IsEnemyPlayer(uint16_t id);
bool Net_IsLastPlayerStanding();

// Spawn points and the start-up handshake.
struct NetSpawnState {
    Vector position{};
    bool received = false;  // "PS" arrived
    bool known = false;     // the position was set ("PS" or a mission script)
};
NetSpawnState& Net_SpawnState();
// The host's hand-out: "PS" to every other record still out of play, from the farthest free point.
void Net_HandOutSpawnPoints();
// "PS", "SS" and "KA" as they arrive (sizes already checked by the dispatch).
void Net_SpawnMessage(uint16_t sender, const uint8_t* data, int size);
// "SS" to each other player that has not answered, every 500 ms from now on; false once none is left.
void Net_RestartHandshake();
bool Net_StartupHandshake(uint32_t now);
bool Net_AllPlayersStarted();

// The lag check at game time now (ms): warns, and on the host kicks past "AutoKickTime".
void Net_CheckLag(uint32_t now);

// The player bitmap of a one-bit picture file: at most 256 bytes of its pixels, never past the
// file's end. False (nothing written) for a file that is not a one-bit picture.
bool Net_ReadPlayerBitmap(const uint8_t* file, size_t size, uint8_t out[kPlayerBitmapSize]);
// Publishes the flag file's bitmap as key 13 (once), then marks name tags for rebuilding when
// any player has one.
void Net_PlayerBitmaps();

void Net_ResetPlayers();
