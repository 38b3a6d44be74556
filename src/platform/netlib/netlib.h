// The door to the session library: the only header the game, the tools and the game's tests use
// to reach it. The library gives transports, sessions, players and messages between copies of the
// game on one machine or a LAN: members talk through ENet (reliable and unreliable channels);
// sessions are found with plain UDP queries. Several handles may live in one process.
//
// Every call goes through one table, NetLib(), whose entries carry the library's call names
// without their "dp" prefix (create for dpCreate, dax7 for _dax7). It starts filled with the
// library's own calls; a test plugs a fake library in by setting entries, and NetLib_Restore puts
// the library back in every entry. The library's own functions (platform/netlib/dp.h) are for its
// folder and its own tests only; scripts/check-layering refuses a call of them anywhere else.
//
// No library thread runs game code: every call first pumps the handle's sockets. The completion
// callbacks of open, createPlayer, enumSessions, pingUser, enumServersEx and of enumPlayersEx on
// another session run inside a later call (normally receive), never inside the call that started
// the work; enumPlayers, enumPlayersEx on the caller's own session, enumTransports and enumPorts
// call back inside the call. The library's timers read Plat_Milliseconds.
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
    kDpQueueFull = 3,      // dpSend: over kDpQueueLimit unacknowledged bytes towards a peer
    kDpMessageTooBig = 4,  // dpSend: over kDpMaxMessage bytes; dpSetPlayerData: over kDpMaxData
    kDpNotReady = 6,       // dpReadyToFreeze: reliable output still waits
    kDpSessionLost = 12,   // dpReceive: the session is gone
    kDpBadTransport = 14,  // dpCreate: unknown driver path
    kDpServerLost = 16,    // dpReceive: the lobby server fell silent
    kDpBadPassword = 18,   // dpOpenFailure: the session's master refused the joiner's password
    kDpOtherVersion = 19,  // dpOpenFailure: the master speaks another version of the protocol
    kDpGameFull = 20,      // dpOpenFailure: the session has as many players as its limit
    kDpGameClosed = 21,    // dpOpenFailure: the session takes no new players (locked, or launched)
    kDpKickedOut = 22,     // dpOpenFailure: this machine was kicked out of that session
};

constexpr int kDpDescSize = 95;        // the session description
constexpr int kDpMaxMessage = 1024;    // the largest message dpSend takes
constexpr int kDpMaxName = 24;         // a player name's characters
constexpr int kDpBlobSize = 16;        // a player's blob
constexpr uint16_t kDpNoPlayer = 64001;
constexpr int kDpNoticeSize = 41;      // "d1"/"d2": id at +2, flags at +4, name at +16
constexpr int kDpParamSize = 44;       // dpCreate's parameter block; the port at +8
constexpr int kDpMaxData = 1014;       // a player data value; its "d8" notice fits 1024 bytes
constexpr int kDpDataNoticeHeader = 10;  // "d8": size at +2, player at +6, key at +8, data at +10
constexpr uint32_t kDpQueueLimit = 32 * 1024;
constexpr uint32_t kDpDefaultTimeoutMs = 20000;  // liveness; GRAVENHOLT_NET_TIMEOUT_MS sets another
constexpr uint32_t kDpPingLostMs = 2000;
constexpr uint32_t kDpLoadingTimeoutMs = 30000;  // liveness of a copy loading its mission
constexpr int kDpMaxServerName = 127;

// Bytes of the description the library owns; the rest belongs to the game.
constexpr int kDpDescKey = 15;         // 16-bit session key, unique and non-zero
constexpr int kDpDescLimit = 17;       // 16-bit player limit (the game's)
constexpr int kDpDescCurrent = 19;     // 16-bit current players (members)
constexpr int kDpDescFlags = 21;       // bits 0x04 joinable, 0x08 server room are the library's
constexpr uint8_t kDpJoinable = 0x04;
constexpr uint8_t kDpServerRoom = 0x08;
constexpr uint8_t kDpLobbyRoom = 0x10;
constexpr int kDpDescOwnTail = 92;     // 92-93 the master's port, 94 the wire version
// The game's name (the session's, 31 characters and a zero): the lobby server lists one game of
// a name at a time.
constexpr int kDpDescName = 23;
constexpr int kDpDescNameSize = 32;
// The password check text (10 bytes; first byte 0: no password). The master keeps it to itself:
// every description it hands out, to members and in search answers, carries kDpHiddenPassword
// in its first byte instead. A joiner puts the check text of the password it was given in its
// dpOpen description; the master has it prove that it holds the same text (a hash of a fresh
// challenge and the text: the text itself never travels) and refuses a wrong one, so that its
// dpOpen fails and dpOpenFailure says kDpBadPassword. A member that becomes master keeps the text
// it proved.
constexpr int kDpDescPassword = 65;
constexpr int kDpDescPasswordSize = 10;
constexpr uint8_t kDpHiddenPassword = '*';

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

// A transport driver's capabilities, as its report gives them.
constexpr uint16_t kDpTransportTimeStamp = 0x02;   // its parameters carry a time stamp
constexpr uint16_t kDpTransportNeedsPort = 0x04;   // a serial port; dpEnumPorts lists them
constexpr uint16_t kDpTransportFixedBaud = 0x08;   // 57600 baud
constexpr uint16_t kDpTransportModemPorts = 0x80;  // its ports belong to a modem (else a null modem)
// One driver: its path, its name, whether it can be used, its capabilities.
using DpTransportCallback = void (*)(void* context, const char* path, const char* description, bool usable,
                                     uint16_t capabilities);
using DpSessionCallback = void (*)(void* context, const uint8_t* desc);  // null: the end, or failure
using DpPlayerIdCallback = void (*)(void* context, uint16_t id);       // kDpNoPlayer on failure
using DpPlayerCallback = void (*)(void* context, const DpPlayerRecord* player);
// A ping's answer: the sequence given to dpPingUser, the round trip (kDpPingLostMs when it was
// lost) and the loss in percent over the last 10 pings of that player.
using DpPingCallback = void (*)(uint16_t sequence, uint32_t pingMs, uint32_t lossPercent);

struct DpServerInfo {
    char name[kDpMaxServerName + 1];
    int32_t ping;     // the caller's own round trip, ms
    int32_t players;  // players in the server's room
};
using DpServerCallback = void (*)(void* context, const DpServerInfo* server);  // null: the end
// The reliable output queued so far, link by link. dpReadyToFreezeSince answers kDpNotReady while
// any of it still waits for its acknowledgement, else 0: what is queued after the mark, and links
// made or ended since, do not count. A master forwards its members' messages as they come, so
// its output as a whole may never drain while one member is busy; what it said up to the mark
// has been heard once every member acknowledged that.
struct DpOutputMark {
    struct Link {
        uint32_t peer = 0;
        uint32_t connection = 0;
        uint16_t sequence[2] = {};  // the last reliable sequence number queued on each channel
    };
    std::vector<Link> links;
};

// Statistics: six 32-bit words per kind. Kinds 0 received unreliable, 1 received reliable,
// 2 sent unreliable, 3 sent reliable, 4 received in all, 5 sent in all, 6 datagrams in,
// 7 datagrams out. Words: 0 bytes, 1 messages, 2 dropped, 3 reliable messages waiting for their
// acknowledgement, 4 bytes of messages sent since the handle was made (only grows; a message to
// all counts once per receiver), 5 messages sent since then.
constexpr int kDpStatsWords = 6;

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
    int lossIn = 0;  // arriving datagrams dropped, in percent (set in process only: a cut-off machine)
    bool Any() const { return loss || dup || reorder || delayMs || garbage; }
};

// What a handle saw, for tests and tools.
struct DpCounters {
    uint32_t datagramsIn = 0;
    uint32_t datagramsOut = 0;
    uint32_t droppedDatagrams = 0;  // garbage or truncated, ours or ENet's
    uint32_t droppedMessages = 0;   // session messages that failed their checks
    uint32_t unreliableOverflow = 0;
    uint32_t faultsLost = 0, faultsDuplicated = 0, faultsReordered = 0, faultsGarbage = 0;
    uint32_t faultsMutated = 0;  // garbage that was a mutated copy of a real datagram
    uint32_t relayLinks = 0;  // relay sockets open now (one per remote handle in touch)
    uint32_t droppedData = 0;  // player data that failed its checks
};

// Valid datagrams and session messages of each kind, for the fuzz seeds.
struct DpSample {
    const char* name;
    bool datagram;  // a wire datagram, else a session message
    std::string bytes;
};

// A master's judge of a member's message: true passes it on (and reads it here).
using DpRelayJudge = bool (*)(void* context, uint16_t from, const uint8_t* data, uint32_t size);

struct NetLibCalls {
    // Transports and handles. dpCreate takes "dll\wlan.dll", "dll\winet.dll" or the command line's
    // default "dll\wipxd.dll" (either slash, any case); params may be null.
    int (*enumTransports)(const char* folder, DpTransportCallback callback, void* context);
    int (*enumPorts)(const char* path, DpPort* ports, int capacity, int* count);
    // resume "freeze.dat" (driver path and params null) hands back the newest live handle of this
    // process that holds a session (the lobby's, given to the game without closing it); with none it
    // fails. Each such dpCreate needs its own dpDestroy before the handle really goes.
    int (*create)(DpHandle** out, const char* driverPath, const uint8_t* params, const char* resume);
    int (*destroy)(DpHandle* handle, int flags);
    int (*getCurrentTransportInfo)(DpHandle* handle, char* file, size_t fileSize, char* description, size_t descriptionSize);

    // Sessions.
    int (*enumSessions)(DpHandle* handle, const uint8_t* filter, int flags, uint32_t timeoutMs, DpSessionCallback callback, void* context);
    int (*open)(DpHandle* handle, const uint8_t* desc, DpSessionCallback callback, void* context);
    int (*getCaps)(DpHandle* handle, DpCaps* caps, int flags);
    int (*getSessionDesc)(DpHandle* handle, uint8_t* desc, uint32_t* size);
    int (*setSessionDesc)(DpHandle* handle, const uint8_t* desc, int flags);
    int (*enableNewPlayers)(DpHandle* handle, int enable);
    int (*close)(DpHandle* handle);
    // Why the handle's last dpOpen of another's session failed: kDpBadPassword, kDpOtherVersion,
    // or kDpFailed for any other reason (no answer, no such session, locked, full); 0 while it has
    // not failed (or no such dpOpen was made). Any pointer that is no live handle gives 0.
    int (*openFailure)(DpHandle* handle);

    // Players.
    int (*createPlayer)(DpHandle* handle, DpPlayerIdCallback callback, void* context, const char* name);
    int (*enumPlayers)(DpHandle* handle, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t timeoutMs);
    int (*enumPlayersEx)(DpHandle* handle, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t timeoutMs);
    int (*numPlayers)(DpHandle* handle);
    int (*getPlayerName)(DpHandle* handle, uint16_t id, char* buffer, size_t size);
    int (*getPlayerBlob)(DpHandle* handle, uint16_t id, uint8_t* blob, uint32_t* size);
    int (*setPlayerBlob)(DpHandle* handle, uint16_t id, const uint8_t* blob, uint32_t size);
    // Keyed data per player; every member holds the whole store. A write is read back at once by
    // the writer; the others get "d8". A get gives 0 and the stored size; a buffer too small gets
    // nothing, result 1 and the size it needs.
    int (*getPlayerData)(DpHandle* handle, uint16_t id, uint16_t key, void* buffer, uint32_t* size, int flags);
    int (*setPlayerData)(DpHandle* handle, uint16_t id, uint16_t key, const void* data, uint32_t size, int flags);
    // Removes a player from the session: "d2" for it everywhere, the kicked machine included, whose
    // session ends. Only the session's host (its lowest id) or the player itself may.
    int (*destroyPlayer)(DpHandle* handle, uint16_t id);
    int (*pingUser)(DpHandle* handle, uint16_t id, uint16_t sequence, DpPingCallback callback);

    // Messages. dpSend: flags 1 reliable, 0 unreliable; to 0 is every other member. dpReceive gives
    // the oldest message (from 0 for notices); a smaller buffer gets the first bytes, the rest is
    // dropped; *size is what was copied.
    int (*send)(DpHandle* handle, uint16_t from, uint16_t to, int flags, const void* data, uint32_t size);
    int (*receive)(DpHandle* handle, uint16_t* from, uint16_t* to, int flags, void* buffer, uint32_t* size);
    // kDpNotReady while reliable output waits for its acknowledgement, else 0.
    int (*readyToFreeze)(DpHandle* handle);
    int (*markOutput)(DpHandle* handle, DpOutputMark* mark);
    int (*readyToFreezeSince)(DpHandle* handle, const DpOutputMark& mark);
    // This machine begins (1) or ends (0) loading its mission, and tells the others. A copy that is
    // loading, or that the others were told is loading, is waited for longer before its silence
    // counts as gone (kDpLoadingTimeoutMs, or the liveness time-out when that is longer): a load can
    // hold the main thread for seconds between its keep-alive pumps. The master's load is the
    // game's launch: every member is taken to load with it until it says it is done. A copy that
    // was loading judges the others' silence only from the end of its load.
    int (*setLoading)(DpHandle* handle, int loading);
    // How long a copy that is not loading may be silent before it counts as gone (the liveness
    // time-out, GRAVENHOLT_NET_TIMEOUT_MS or kDpDefaultTimeoutMs).
    uint32_t (*livenessMs)();
    // 1 while the player said it loads its mission, as far as this machine heard it (the master
    // hears every member; a member, the master and itself), else 0.
    int (*playerLoading)(DpHandle* handle, uint16_t id);
    int (*getStats)(DpHandle* handle, int kind, uint32_t* record, uint32_t size);

    // The lobby server ("Internet" transport). dpSetGameServer takes "HOST" or "HOST:PORT";
    // dpSetGameServerEx a server's name, looked up as the server search does: 0 once the server
    // answered. dpOpen with no description then joins the server's room. dpEnumServersEx reports
    // each answering server once, then null; dpEnumServers(handle, 0, 0, 0) stops a search.
    int (*setGameServer)(DpHandle* handle, const char* address);
    int (*setGameServerEx)(DpHandle* handle, const char* name, uint16_t species);
    int (*enumServersEx)(DpHandle* handle, uint32_t timeoutMs, uint16_t species, DpServerCallback callback, void* context);
    int (*enumServers)(DpHandle* handle, uint32_t timeoutMs, DpServerCallback callback, void* context);
    // Makes the handle a lobby server named name: the master of a room (class "_", flags 0x10 and
    // 0x08) with no player of its own, answering server searches. False on a bad name.
    bool (*serve)(DpHandle* handle, const char* name, std::string* error);
    bool (*validServerName)(const char* name);

    // Final standings: appended to "netresult.log" in the profile directory, one line per _dax8
    // between a start (_dax7) and an end (_dax9) line. _daoot (modem links) does nothing here.
    int (*dax7)(DpHandle* handle, int flags);
    int (*dax8)(DpHandle* handle, uint16_t id, int code, int32_t value);
    int (*dax9)(DpHandle* handle);
    int (*daoot)(DpHandle* handle);
    bool (*parseFaults)(const char* text, DpFaults* faults, std::string* error);
    int (*setFaults)(DpHandle* handle, const DpFaults& faults);
    int (*getCounters)(DpHandle* handle, DpCounters* counters);
    int (*localPort)(DpHandle* handle);        // the handle's UDP port
    uint16_t (*localPlayer)(DpHandle* handle);  // kDpNoPlayer before createPlayer completes

    // Every datagram, session message or player data value the library drops writes one trace line
    // ("net: a datagram of N bytes from port P dropped: WHY", "net: a session message of type T and N
    // bytes dropped: WHY", "net: player data P/K of N bytes dropped"): to standard error when
    // GRAVENHOLT_TRACE is set, or to the hook a test sets (null puts that back).
    void (*setTraceHook)(void (*hook)(const char* line));
    // The game's say over what a master passes on: the judge sees each message a member sends
    // through this handle while it is the session's master, before it is passed on or read here,
    // and a message it answers false to goes nowhere (the judge writes its own trace line).
    // Null judges nothing.
    void (*setRelayJudge)(DpHandle* handle, DpRelayJudge judge, void* context);

    // Pumps the handle once (what every call does first); tests and tools that only wait use it.
    void (*pump)(DpHandle* handle);

    // The fuzz target's doors: a datagram as if it arrived on the handle's port from 127.0.0.1:port,
    // and a session message as if a member (0: the first connected) had sent it on channel 0 or 1.
    void (*injectDatagram)(DpHandle* handle, uint16_t fromPort, const uint8_t* data, size_t size);
    void (*injectMessage)(DpHandle* handle, int member, int channel, const uint8_t* data, size_t size);
};
// The table every call goes through.
NetLibCalls& NetLib();
// The library's own calls back in every entry.
void NetLib_Restore();
// One valid datagram and session message of each kind, for the fuzz seeds. Built only into the
// automation library (samples.cpp), which the tools and tests link and the game does not.
std::vector<DpSample> NetLib_Samples();
