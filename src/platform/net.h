// The session library: transports, sessions, players and messages between copies of the game on
// one machine or a LAN. Members talk through ENet (reliable and unreliable channels); sessions
// are found with plain UDP queries. Several handles may live in one process.
//
// No library thread runs game code: every call first pumps the handle's sockets. The completion
// callbacks of dpOpen, dpCreatePlayer and dpEnumSessions run inside a later dpReceive, never
// inside the call that started the work; dpEnumPlayers, dpEnumPlayersEx, dpEnumTransports and
// dpEnumPorts call back inside the call. The library's timers read Plat_Milliseconds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DpHandle;

// Results. 0 is success.
enum : int {
    kDpOk = 0,
    kDpFailed = 1,         // bad handle or argument, no session, unknown player
    kDpNoMessage = 2,      // dpReceive: nothing queued
    kDpMessageTooBig = 4,  // dpSend: over kDpMaxMessage bytes, nothing sent
    kDpSessionLost = 12,   // dpReceive: the session is gone
    kDpBadTransport = 14,  // dpCreate: unknown driver path
};

constexpr int kDpDescSize = 95;        // the session description
constexpr int kDpMaxMessage = 1024;    // the largest message dpSend takes
constexpr int kDpMaxName = 24;         // a player name's characters
constexpr int kDpBlobSize = 16;        // a player's blob
constexpr uint16_t kDpNoPlayer = 64001;
constexpr int kDpNoticeSize = 41;      // "d1"/"d2": id at +2, flags at +4, name at +16
constexpr int kDpParamSize = 44;       // dpCreate's parameter block; the port at +8

// Bytes of the description the library owns; the rest belongs to the game.
constexpr int kDpDescKey = 15;         // 16-bit session key, unique and non-zero
constexpr int kDpDescLimit = 17;       // 16-bit player limit (the game's)
constexpr int kDpDescCurrent = 19;     // 16-bit current players (members)
constexpr int kDpDescFlags = 21;       // bits 0x04 joinable, 0x08 server room are the library's
constexpr uint8_t kDpJoinable = 0x04;
constexpr uint8_t kDpServerRoom = 0x08;
constexpr int kDpDescOwnTail = 92;     // 92-93 the master's port, 94 the wire version

struct DpCaps {
    uint32_t size;        // 40
    uint32_t flags;       // bit 0: this machine is the master
    uint32_t maxMessage;  // kDpMaxMessage
    uint32_t maxPlayers;
    uint32_t reserved[6];
};
static_assert(sizeof(DpCaps) == 40);

struct DpPlayerRecord {
    uint16_t id;  // kDpNoPlayer ends an enumeration
    char name[kDpMaxName + 1];
    uint32_t flags;  // bit 0: the caller's own player
    uint8_t blob[kDpBlobSize];
};

struct DpPort {
    int32_t value;
    char name[64];
};

using DpTransportCallback = void (*)(void* context, const char* path, const char* description);
using DpSessionCallback = void (*)(void* context, const uint8_t* desc);  // null: the end, or failure
using DpPlayerIdCallback = void (*)(void* context, uint16_t id);       // kDpNoPlayer on failure
using DpPlayerCallback = void (*)(void* context, const DpPlayerRecord* player);

// Transports and handles. dpCreate takes "dll\wlan.dll", "dll\winet.dll" or the command line's
// default "dll\wipxd.dll" (either slash, any case); params may be null.
int dpEnumTransports(const char* folder, DpTransportCallback callback, void* context);
int dpEnumPorts(const char* path, DpPort* ports, int capacity, int* count);
int dpCreate(DpHandle** out, const char* driverPath, const uint8_t* params, const char* resume);
int dpDestroy(DpHandle* handle, int flags);
int dpGetCurrentTransportInfo(DpHandle* handle, char* file, size_t fileSize, char* description,
                              size_t descriptionSize);

// Sessions.
int dpEnumSessions(DpHandle* handle, const uint8_t* filter, int flags, uint32_t timeoutMs,
                   DpSessionCallback callback, void* context);
int dpOpen(DpHandle* handle, const uint8_t* desc, DpSessionCallback callback, void* context);
int dpGetCaps(DpHandle* handle, DpCaps* caps, int flags);
int dpGetSessionDesc(DpHandle* handle, uint8_t* desc, uint32_t* size);
int dpSetSessionDesc(DpHandle* handle, const uint8_t* desc, int flags);
int dpEnableNewPlayers(DpHandle* handle, int enable);
int dpClose(DpHandle* handle);

// Players.
int dpCreatePlayer(DpHandle* handle, DpPlayerIdCallback callback, void* context, const char* name);
int dpEnumPlayers(DpHandle* handle, const uint8_t* desc, DpPlayerCallback callback, void* context,
                  uint32_t timeoutMs);
int dpEnumPlayersEx(DpHandle* handle, const uint8_t* desc, DpPlayerCallback callback, void* context,
                    uint32_t timeoutMs);
int dpNumPlayers(DpHandle* handle);
int dpGetPlayerName(DpHandle* handle, uint16_t id, char* buffer, size_t size);
int dpGetPlayerBlob(DpHandle* handle, uint16_t id, uint8_t* blob, uint32_t* size);
int dpSetPlayerBlob(DpHandle* handle, uint16_t id, const uint8_t* blob, uint32_t size);

// Messages. dpSend: flags 1 reliable, 0 unreliable; to 0 is every other member. dpReceive gives
// the oldest message (from 0 for notices); a smaller buffer gets the first bytes, the rest is
// dropped; *size is what was copied.
int dpSend(DpHandle* handle, uint16_t from, uint16_t to, int flags, const void* data, uint32_t size);
int dpReceive(DpHandle* handle, uint16_t* from, uint16_t* to, int flags, void* buffer, uint32_t* size);

// The fault-injecting wire beneath ENet. GRAVENHOLT_NET_FAULTS="loss=P,dup=P,reorder=P,delay=MS,
// garbage=P,seed=N" (P in percent) sets it for every handle the process creates; tests set it
// per handle.
struct DpFaults {
    int loss = 0;
    int dup = 0;
    int reorder = 0;
    uint32_t delayMs = 0;
    int garbage = 0;
    uint32_t seed = 1;
    bool Any() const { return loss || dup || reorder || delayMs || garbage; }
};
bool dpParseFaults(const char* text, DpFaults* faults, std::string* error);
int dpSetFaults(DpHandle* handle, const DpFaults& faults);

// What a handle saw, for tests and tools.
struct DpCounters {
    uint32_t datagramsIn = 0;
    uint32_t datagramsOut = 0;
    uint32_t droppedDatagrams = 0;  // garbage or truncated, ours or ENet's
    uint32_t droppedMessages = 0;   // session messages that failed their checks
    uint32_t unreliableOverflow = 0;
    uint32_t faultsLost = 0, faultsDuplicated = 0, faultsReordered = 0, faultsGarbage = 0;
    uint32_t relayLinks = 0;  // relay sockets open now (one per remote handle in touch)
};
int dpGetCounters(DpHandle* handle, DpCounters* counters);
int dpLocalPort(DpHandle* handle);      // the handle's UDP port
uint16_t dpLocalPlayer(DpHandle* handle);  // kDpNoPlayer before dpCreatePlayer completes

// Pumps the handle once (what every call does first); tests and tools that only wait use it.
void dpPump(DpHandle* handle);

// The fuzz target's doors: a datagram as if it arrived on the handle's port from 127.0.0.1:port,
// and a session message as if a member (0: the first connected) had sent it on channel 0 or 1.
void dpInjectDatagram(DpHandle* handle, uint16_t fromPort, const uint8_t* data, size_t size);
void dpInjectMessage(DpHandle* handle, int member, int channel, const uint8_t* data, size_t size);

// Valid datagrams and session messages of each kind, for the fuzz seeds.
struct DpSample {
    const char* name;
    bool datagram;  // a wire datagram, else a session message
    std::string bytes;
};
std::vector<DpSample> dpSamples();
