// The session library over ENet, with a relay in front of each handle's ENet host.
//
// A handle owns one public UDP socket (its port, the address other handles know) and an ENet
// host bound to an ephemeral loopback port. Every datagram between two handles travels between
// their public sockets with a 4-byte header (net_wire.h): ENet datagrams are carried across,
// session queries and answers are handled here. For each remote handle a relay socket stands in
// for it towards the local ENet host, so ENet sees one peer address per remote handle while all
// traffic on the wire leaves through the public socket, where the fault-injecting wire works
// (net_faults.cpp) and ENet's own reliability is what the faults test.
//
// Sessions are a star: the master routes every message and hands out player ids; members talk
// only to the master.
#include "platform/net.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <random>

#include "platform/clock.h"
#include "platform/net_internal.h"
#include "platform/paths.h"
#include "platform/net_wire.h"

using namespace netwire;
using netinternal::Addr;

namespace {

// Public ports are looked for from this base (or GRAVENHOLT_NET_PORT_BASE) upwards over kPortRange
// ports. dpCreate takes the first free one, and searches query every one of them on each target,
// which is how copies on one machine find each other.
constexpr uint16_t kDefaultPortBase = 47600;
constexpr int kPortRange = 16;
// Relay sockets a handle may hold at once, one per remote public address. Beyond this LinkFor
// gives null, so no further machine can be reached or accepted until CloseIdleLinks frees one.
constexpr int kMaxLinks = 32;
// Peers of the ENet host. A master adds a Member at a connect only while it holds fewer than this,
// and it refuses a join once it holds more than kMaxPeers - 2.
constexpr int kMaxPeers = 32;
constexpr int kMaxPlayers = 64;
// Ids are handed out from 40 in steps of 4 (40, 44, 48, ...). AssignPlayer refuses once the next
// id would pass this, and a roster answer naming an id above it is dropped.
constexpr uint16_t kMaxPlayerId = 65000;  // the highest id a master hands out
constexpr size_t kMaxRosterListed = 40;   // players in one answer to a search's player list
// PushEvent keeps at most this many unreliable game messages waiting; for each new one beyond it,
// the oldest is dropped.
constexpr size_t kMaxUnreliableQueued = 256;
constexpr uint32_t kQuietEnumMs = 750;
// A session search, a server search and a roster question each repeat their query at this interval
// until they end.
constexpr uint32_t kQueryResendMs = 100;
// A join still without an answer this long after dpOpen is failed by RunTimers, and the open
// callback gets a null description.
constexpr uint32_t kJoinTimeoutMs = 15000;
// A LAN answers within milliseconds: a joiner's first resends come sooner than ENet's default.
constexpr uint32_t kInitialRoundTripMs = 100;
// A connected peer that has been sent nothing for this long gets a keep-alive, so its liveness
// check keeps hearing from this machine.
constexpr uint32_t kKeepAliveMs = 1000;
// ENet never ends a peer before the library's own liveness time-out does: its own time-outs are
// set well above it (the handle's liveness + these).
constexpr uint32_t kEnetTimeoutMinMs = 40000;
constexpr uint32_t kEnetTimeoutMaxMs = 80000;
// The three values go to enet_peer_timeout in this order: the limit of 32, then the handle's
// liveness time-out plus 40 s as the minimum and plus 80 s as the maximum.
constexpr uint32_t kEnetTimeoutLimit = 32;
// A client of a lobby server registers its hosted game this often. The server forgets a
// registration not renewed within kRegisteredExpireMs, so three missed registrations take the game
// off the list.
constexpr uint32_t kServerRegisterMs = 1000;
// A rejoiner whose link attempt to the elected machine is gone connects again this long after its
// last attempt.
constexpr uint32_t kRejoinRetryMs = 100;
constexpr uint32_t kServerLookUpMs = 2000;  // a server not heard by the last search is looked for this long
constexpr uint32_t kRegisteredExpireMs = 3500;
// A lobby server keeps at most this many registered games. Registrations from further games are
// ignored while it is full.
constexpr size_t kMaxRegistered = 64;
// Entries of the player data store, over all players and keys together. A write that would add one
// more is dropped and counted.
constexpr size_t kMaxStore = 4096;
// ENet doubles the wait before each resend of a reliable command without end; on a lossy LAN
// that leaves a message waiting for many seconds after a run of losses, so the wait is capped.
constexpr uint32_t kMaxResendWaitMs = 500;
// Reliable messages go on channel 0 and unreliable ones on 1. A received message's reliability is
// judged only by the channel it came on.
constexpr int kChannelReliable = 0;
constexpr int kChannelUnreliable = 1;

// One ENet link of the session. A master holds one per connected machine. A member holds only the
// link to its master, which DpHandle::master also points to.
struct Member {
    ENetPeer* peer = nullptr;  // null: a phantom of the fuzz door
    bool joined = false;
    // This stays kDpNoPlayer until the master assigns a player or accepts a rejoin. The master
    // refuses routing, data writes and pings from a member without one.
    uint16_t player = kDpNoPlayer;
    // lastSend paces the keep-alives. lastHeard is refreshed by every non-empty message and is
    // what the liveness check measures silence from.
    uint32_t lastSend = 0;
    uint32_t lastHeard = 0;
    bool loading = false;  // it said it is loading its mission (or the master's launch implies it)
};

// A player as this machine knows it. The master's copy is authoritative, and members learn theirs
// from kMsgPlayerAdded.
struct Player {
    uint16_t id = 0;
    std::string name;
    uint8_t blob[kDpBlobSize] = {};
    Addr addr;  // its machine's public address; 0 for the master's own (the member knows it)
};

// One value of the player data store.
struct DataEntry {
    // The master raises version by one on every write to the key. Members use it to ignore values
    // older than the one they hold.
    uint16_t player = 0, key = 0;
    uint32_t version = 0;
    std::vector<uint8_t> value;
    int outstanding = 0;  // own writes not yet ordered by the master
};

// A queued completion or game message for dpReceive to deliver. kind says which callback and
// payload fields are in use.
struct Event {
    enum Kind { Message, Session, PlayerId, Ping, Server, PlayerEnum } kind = Message;
    DpPingCallback pingCallback = nullptr;
    DpServerCallback serverCallback = nullptr;
    DpPlayerCallback enumCallback = nullptr;
    uint32_t a = 0, b = 0;  // ping: round trip, loss
    DpServerInfo server{};
    DpPlayerRecord record{};
    std::vector<uint8_t> data;
    uint16_t from = 0, to = 0;
    bool reliable = true;
    DpSessionCallback sessionCallback = nullptr;
    DpPlayerIdCallback playerCallback = nullptr;
    void* context = nullptr;
    bool hasDesc = false;
    // For PlayerId, the player handed out; for Ping, the caller's sequence number.
    uint16_t id = kDpNoPlayer;
};

// The library's trace lines: to the tests' hook when one is set, else to standard error when
// GRAVENHOLT_TRACE asks for them.
void (*g_traceHook)(const char* line) = nullptr;

__attribute__((format(printf, 1, 2))) void Trace(const char* format, ...) {
    // Lines longer than the 255 characters the buffer holds are cut short by vsnprintf.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (g_traceHook) {
        g_traceHook(line);
        return;
    }
    // The environment is read once, on the first line traced without a hook. Set to anything other
    // than empty or "0", it turns tracing on for the rest of the run.
    static const bool wanted = [] {
        const char* trace = std::getenv("GRAVENHOLT_TRACE");
        return trace && *trace && std::strcmp(trace, "0") != 0;
    }();
    if (!wanted) return;
    std::fputs(line, stderr);
    std::fflush(stderr);
}

// The largest datagram a handle reads: our header around ENet's largest.
constexpr size_t kMaxDatagram = kHeaderSize + ENET_PROTOCOL_MAXIMUM_MTU;

// A relay socket bound to an ephemeral loopback port, standing in for one remote handle. The local
// ENet host sees localPort as that remote's peer address, which is how AddressOf and
// CheckEnetDatagram map peers back to public addresses.
struct Link {
    Addr remote;
    int fd = -1;
    uint16_t localPort = 0;
    // Updated whenever a datagram passes through in either direction; CloseIdleLinks measures
    // idleness from it.
    uint32_t lastUsed = 0;
};

// A relay socket idle this long, with no ENet peer on it, is closed.
constexpr uint32_t kLinkIdleMs = 30000;

// A joiner goes None, Opening, Member, and a host goes None, Master. When its master goes, a
// member either ends the session (back to None) or holds an election. From the election it becomes
// Master itself, or goes Rejoining and then Member once accepted.
enum class Role { None, Opening, Master, Member, Rejoining };

// Only a whole decimal number from 100 to 3600000 is taken. Anything else, such as "1500ms" or
// "50", draws a warning and the default.
uint32_t TimeoutFromEnvironment() {
    if (const char* text = std::getenv("GRAVENHOLT_NET_TIMEOUT_MS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 100 && value <= 3600000) return static_cast<uint32_t>(value);
        std::fprintf(stderr, "net: GRAVENHOLT_NET_TIMEOUT_MS=%s is not 100..3600000 ms; using %u\n", text,
                     kDpDefaultTimeoutMs);
    }
    return kDpDefaultTimeoutMs;
}

// GRAVENHOLT_NET_SEARCH_MS: how long a search waits for another answer before its pass ends. A
// LAN's answers come within milliseconds, yet a slow network is given time; a run of many copies
// on one machine's loopback (tests) asks for less, as every lobby pass waits it out.
uint32_t SearchQuietFromEnvironment() {
    // As for the time-out: trailing characters or a value outside 50..10000 fall back to
    // kQuietEnumMs with a warning.
    if (const char* text = std::getenv("GRAVENHOLT_NET_SEARCH_MS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 50 && value <= 10000) return static_cast<uint32_t>(value);
        std::fprintf(stderr, "net: GRAVENHOLT_NET_SEARCH_MS=%s is not 50..10000 ms; using %u\n", text, kQuietEnumMs);
    }
    return kQuietEnumMs;
}

// enet_initialize runs once per process, on the first dpCreate that gets past its path and
// parameter checks.
bool g_enetReady = false;

uint16_t PortBase() {
    if (const char* text = std::getenv("GRAVENHOLT_NET_PORT_BASE")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // The base must leave room for the whole range of 16 ports, so it can be at most 65535 -
        // 16 = 65519.
        if (end != text && *end == '\0' && value > 0 && value <= 65535 - kPortRange) return static_cast<uint16_t>(value);
        std::fprintf(stderr, "net: GRAVENHOLT_NET_PORT_BASE=%s is not a port number; using %u\n", text,
                     kDefaultPortBase);
    }
    return kDefaultPortBase;
}

// ip is in network order and port in host order. Port 0 binds an ephemeral port, which getsockname
// reads back into boundPort. The socket is non-blocking, so each read loop here ends when recvfrom
// returns -1. On a failed bind the socket is closed and -1 returned.
int OpenUdp(uint32_t ip, uint16_t port, uint16_t* boundPort) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ip;
    sa.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    if (boundPort) *boundPort = ntohs(sa.sin_port);
    return fd;
}

// to.ip is already in network order; only the port is converted. The result of sendto is not
// reported to the caller.
void SendTo(int fd, const Addr& to, const uint8_t* data, size_t size) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = to.ip;
    sa.sin_port = htons(to.port);
    (void)sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

// Lowercases and turns forward slashes into backslashes, so "DLL/WLAN.DLL" matches "dll\wlan.dll".
// A null path becomes empty.
std::string NormalisePath(const char* path) {
    std::string s = path ? path : "";
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '/') c = '\\';
    }
    return s;
}

// The transports dpEnumTransports lists. dpCreate accepts these paths and one more alias, and all
// of them run the same UDP code.
const struct {
    const char* path;
    const char* description;
} kTransports[] = {
    {"dll\\wlan.dll", "TCP/IP LAN"},
    {"dll\\winet.dll", "Internet"},
};

}  // namespace

// All state of one endpoint, made by dpCreate: its public socket, ENet host and relay links, its
// role and view of the session, its searches and its lobby-server state. dpPump is what moves it
// forward.
struct DpHandle {
    bool loading = false;  // this machine is loading its mission (dpSetLoading)
    std::string path;
    std::string description;
    // fd is the public socket, bound to port. host is the ENet host on loopback. enetAddr is that
    // host's address: relays forward incoming ENet datagrams to it and accept outgoing ones only
    // from it.
    int fd = -1;
    uint16_t port = 0;
    uint16_t base = kDefaultPortBase;
    ENetHost* host = nullptr;
    Addr enetAddr;
    std::vector<Link> links;
    // WireSend hands outgoing datagrams to this wire; dpPump and dpClose flush it.
    netinternal::FaultWire wire;
    DpCounters counters;
    // Seeds session keys and search rounds, and decides inbound loss under lossIn.
    std::mt19937 random{std::random_device{}()};

    // The session.
    Role role = Role::None;
    uint8_t desc[kDpDescSize] = {};
    std::vector<std::unique_ptr<Member>> members;  // master: the members; member: the master
    Member* master = nullptr;                      // member side
    // The session's players as this machine knows them, its own included. The master's list is
    // authoritative.
    std::vector<Player> players;
    uint16_t localPlayer = kDpNoPlayer;
    // The name sent in the pending kMsgCreatePlayer. It becomes the local player's name once the
    // master answers with an id.
    std::string pendingName;
    bool creatingPlayer = false;
    // The next id the master hands out. It is reset to 40 with the session and raised past
    // highestId when this machine becomes master by election.
    uint16_t nextId = 40;
    bool lost = false;

    DpSessionCallback openCallback = nullptr;
    void* openContext = nullptr;
    // Set kJoinTimeoutMs after dpOpen starts a join; RunTimers fails the join once this time
    // passes.
    uint32_t openDeadline = 0;
    DpPlayerIdCallback createCallback = nullptr;
    void* createContext = nullptr;

    // Enumeration.
    bool enumerating = false;
    DpSessionCallback enumCallback = nullptr;
    void* enumContext = nullptr;
    // enumTimeout 0 means no overall limit. enumRound is random and odd, so never 0. It is echoed
    // in answers, which is how answers to an earlier pass are told apart and ignored.
    uint32_t enumStart = 0, enumLastNews = 0, enumTimeout = 0, enumNextQuery = 0, enumRound = 0;
    bool enumFiltered = false;
    uint8_t enumFilter[kDpDescSize] = {};
    // Keys already reported in this pass, so a session reached on several targets is reported
    // once.
    std::vector<uint16_t> enumSeen;
    // Up to 256 sessions heard of, each with its newest master address. dpOpen and EnumPlayers
    // look a master up here by key.
    std::vector<std::pair<uint16_t, Addr>> knownSessions;  // key -> the master's address

    std::deque<Event> events;
    // How many unreliable messages are in events. PushEvent, dpReceive and dpClose keep it in step
    // with the queue.
    size_t unreliableQueued = 0;
    // Set during dpPump, so a pump reached again from inside a pump returns at once.
    bool pumping = false;
    int refs = 1;  // dpCreate and every resume of "freeze.dat"
    // Percentage of incoming public datagrams DrainPublic throws away, set by dpSetFaults; 0 drops
    // none.
    int lossIn = 0;

    // Liveness and the master's succession.
    uint32_t timeoutMs = kDpDefaultTimeoutMs;
    uint32_t quietMs = kQuietEnumMs;  // a search's pass ends after this long without news
    int lostResult = 0;  // what dpReceive gives once the queue is read: 12 or 16
    Addr masterAddr;
    // The highest player id this machine has heard of. If elected master, it starts nextId at
    // least 4 above this, so no id is handed out twice.
    uint16_t highestId = 0;
    std::vector<uint16_t> awaiting;  // new master: members expected back
    // Links whose far machine said it leaves (its leave came), with the link's connect id: what
    // this machine still sends there is of no use and may never be acknowledged (a leaver whose
    // own output went out ends its program), so it does not count as output waiting.
    std::vector<std::pair<ENetPeer*, uint32_t>> leftPeers;
    // New master: reliable messages for members not yet back, in order, sent once each rejoins.
    struct Held {
        uint16_t player = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<Held> held;
    uint32_t awaitDeadline = 0;
    // A new master that waits for members owes the game a "d7". It is queued when the first member
    // rejoins, or when the wait ends with the master playing on.
    bool d7Pending = false;
    // Set when the master was lost to silence or a rejoin went unanswered, and kept until a rejoin
    // succeeds. A machine that then finds itself alone takes itself to be cut off and ends the
    // session.
    bool lossWasSilence = false;
    // rejoinDeadline ends a rejoin attempt after the liveness time-out; retryAt paces the
    // reconnects in between.
    uint32_t rejoinDeadline = 0;
    uint32_t retryAt = 0;

    // Player data.
    std::vector<DataEntry> store;

    // Pings.
    struct PingWait {
        uint16_t id, sequence;
        uint32_t token, sent;
        DpPingCallback callback;
    };
    std::vector<PingWait> pings;
    struct PingHistory {
        uint16_t id;
        uint16_t bits;  // bit 0 the newest: 1 answered
        // How many entries of bits hold a real result, up to 10.
        int count;
    };
    std::vector<PingHistory> pingHistory;
    uint32_t nextToken = 1;

    // Statistics (see dpGetStats).
    uint32_t stats[8][kDpStatsWords] = {};
    uint32_t sentBytesTotal = 0, sentMessagesTotal = 0;

    // The lobby server: serving, or a client of one.
    bool serving = false;
    std::string serverName;
    struct Registered {
        Addr addr;
        // A game a client of this lobby server registered: its host's public address, its
        // description and when it last registered.
        uint8_t desc[kDpDescSize];
        uint32_t seen;
    };
    std::vector<Registered> registered;
    // Client side, set once a lobby server is chosen. serverKey is the key of that server's room,
    // which dpOpen with no description joins.
    bool hasServer = false;
    Addr serverAddr;
    uint16_t serverKey = 0;
    uint32_t lastRegister = 0;
    bool serverEnum = false;
    DpServerCallback serverCallback = nullptr;
    void* serverContext = nullptr;
    uint32_t serverStart = 0, serverLastNews = 0, serverTimeout = 0, serverNextQuery = 0, serverRound = 0;
    // Names already reported in this server search pass, so a server answering several queries is
    // reported once.
    std::vector<std::string> serversSeen;
    struct KnownServer {
        std::string name;
        Addr addr;
        uint16_t key;
        uint16_t players;
    };
    // Up to 64 servers heard of, one per name, oldest dropped first. dpSetGameServerEx picks one
    // from here without asking again.
    std::vector<KnownServer> knownServers;

    // dpEnumPlayersEx on another session.
    bool rosterAsking = false;
    uint16_t rosterKey = 0;
    // rosterDeadline ends the question quietMs after it was asked, with only an end record if no
    // answer came.
    uint32_t rosterRound = 0, rosterDeadline = 0, rosterNextQuery = 0;
    Addr rosterAddr;
    DpPlayerCallback rosterCallback = nullptr;
    void* rosterContext = nullptr;
};

namespace {
// A dpCreate with a resume path searches this list newest first; LookUpServer pumps every other
// entry while it waits.
std::vector<DpHandle*> g_handles;  // live handles of the process, oldest first
}

namespace {

// ---------------------------------------------------------------------------------------------
// The wire.

void WireSend(DpHandle* h, const Addr& to, uint8_t kind, const uint8_t* body, size_t size) {
    // Each datagram starts with the two magic bytes, the version and the kind. Our own kinds are
    // sealed with a checksum trailer, which HandleDatagram checks and strips. ENet datagrams go
    // unsealed, as ENet checksums its own.
    std::vector<uint8_t> bytes = {kMagic0, kMagic1, kVersion, kind};
    bytes.insert(bytes.end(), body, body + size);
    if (kind != kWireEnet) WireSeal(&bytes);
    h->wire.Send(to, std::move(bytes), Plat_Milliseconds(), h->counters);
}

Link* FindLinkByRemote(DpHandle* h, const Addr& remote) {
    for (Link& link : h->links)
        if (link.remote == remote) return &link;
    return nullptr;
}

// The pointer returned points into links, so it is invalidated when links grows or CloseIdleLinks
// erases; callers use it at once. A new link gets its own loopback socket on an ephemeral port.
// Null comes back when 32 links are open or the socket cannot be made.
Link* LinkFor(DpHandle* h, const Addr& remote) {
    if (Link* link = FindLinkByRemote(h, remote)) return link;
    if (static_cast<int>(h->links.size()) >= kMaxLinks) return nullptr;
    Link link;
    link.remote = remote;
    link.lastUsed = Plat_Milliseconds();
    link.fd = OpenUdp(htonl(INADDR_LOOPBACK), 0, &link.localPort);
    if (link.fd < 0) return nullptr;
    h->links.push_back(link);
    return &h->links.back();
}

// ENetAddress takes the host in network order and the port in host order, which is what a relay's
// localPort already is.
ENetAddress EnetAddressOf(uint16_t localPort) {
    ENetAddress a;
    a.host = htonl(INADDR_LOOPBACK);
    a.port = localPort;
    return a;
}

// ---------------------------------------------------------------------------------------------
// Session helpers.

Player* FindPlayer(DpHandle* h, uint16_t id) {
    for (Player& p : h->players)
        if (p.id == id) return &p;
    return nullptr;
}

// Only a master stamps. The player count is its joined members plus one for its own player (none
// when it is a lobby server), so 3 joined members give 4. Then come its public port and the wire
// version, which StampedDesc later checks.
void StampDesc(DpHandle* h) {
    if (h->role != Role::Master) return;
    int current = h->serving ? 0 : 1;  // a lobby server has no player of its own
    for (const auto& m : h->members)
        if (m->joined) ++current;
    SetU16At(h->desc + kDpDescCurrent, static_cast<uint16_t>(current));
    SetU16At(h->desc + kDpDescOwnTail, h->port);
    h->desc[kDpDescOwnTail + 2] = kVersion;
}

// The game's bytes of src over dst; the library's own bytes of dst stay.
void ApplyGameDesc(uint8_t* dst, const uint8_t* src) {
    uint8_t keep[kDpDescSize];
    std::memcpy(keep, dst, sizeof keep);
    std::memcpy(dst, src, kDpDescSize);
    // The key, the player count, the own tail and the joinable and server-room flag bits are
    // copied back from before, so the game can change none of them. Every other flag bit and byte
    // comes from src.
    std::memcpy(dst + kDpDescKey, keep + kDpDescKey, 2);
    std::memcpy(dst + kDpDescCurrent, keep + kDpDescCurrent, 2);
    const uint8_t own = kDpJoinable | kDpServerRoom;
    dst[kDpDescFlags] = static_cast<uint8_t>((src[kDpDescFlags] & ~own) | (keep[kDpDescFlags] & own));
    std::memcpy(dst + kDpDescOwnTail, keep + kDpDescOwnTail, 3);
}

// Only unreliable game messages are ever dropped here. At 256 queued, the first one in the queue
// goes and is counted as an overflow before the new one is added, so the count stays at 256.
// Callbacks and reliable messages are kept however many wait.
void PushEvent(DpHandle* h, Event event) {
    if (event.kind == Event::Message && !event.reliable) {
        if (h->unreliableQueued >= kMaxUnreliableQueued) {
            for (auto it = h->events.begin(); it != h->events.end(); ++it)
                if (it->kind == Event::Message && !it->reliable) {
                    h->events.erase(it);
                    --h->unreliableQueued;
                    ++h->counters.unreliableOverflow;
                    break;
                }
        }
        ++h->unreliableQueued;
    }
    h->events.push_back(std::move(event));
}

// A null callback queues nothing. The description is copied, so later changes to the session do
// not reach it. A null desc is delivered as null, which is how failures and a search's end are
// told.
void QueueSessionCallback(DpHandle* h, DpSessionCallback callback, void* context, const uint8_t* desc) {
    if (!callback) return;
    Event e;
    e.kind = Event::Session;
    e.sessionCallback = callback;
    e.context = context;
    e.hasDesc = desc != nullptr;
    if (desc) e.data.assign(desc, desc + kDpDescSize);
    PushEvent(h, std::move(e));
}

void QueuePlayerCallback(DpHandle* h, DpPlayerIdCallback callback, void* context, uint16_t id) {
    if (!callback) return;
    Event e;
    e.kind = Event::PlayerId;
    e.playerCallback = callback;
    e.context = context;
    e.id = id;
    PushEvent(h, std::move(e));
}

void QueueMessage(DpHandle* h, uint16_t from, uint16_t to, bool reliable, const uint8_t* data, size_t size) {
    Event e;
    e.kind = Event::Message;
    e.from = from;
    e.to = to;
    e.reliable = reliable;
    e.data.assign(data, data + size);
    PushEvent(h, std::move(e));
}

// A library notice: the code in bytes 0-1, the player id at byte 2, a 1 at byte 4 for this
// machine's own player, and the name from byte 16 cut to kDpMaxName. It is queued as reliable from
// player 0, a sender that game messages cannot carry.
void QueueNotice(DpHandle* h, const char* code, const Player& player) {
    uint8_t notice[kDpNoticeSize] = {};
    notice[0] = static_cast<uint8_t>(code[0]);
    notice[1] = static_cast<uint8_t>(code[1]);
    SetU16At(notice + 2, player.id);
    notice[4] = player.id == h->localPlayer ? 1 : 0;
    std::memcpy(notice + 16, player.name.data(), std::min<size_t>(player.name.size(), kDpMaxName));
    QueueMessage(h, 0, h->localPlayer, true, notice, sizeof notice);
}

// A member without a peer is skipped. ENet keeps a packet only when the send succeeds, so a
// refused one is destroyed here. lastSend moves even then, which puts off the next keep-alive.
void SendMsg(DpHandle* /*h*/, Member* m, const Writer& w, bool reliable = true) {
    if (!m || !m->peer) return;
    const auto& bytes = w.Get();
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    if (enet_peer_send(m->peer, reliable ? kChannelReliable : kChannelUnreliable, packet) != 0)
        enet_packet_destroy(packet);
    m->lastSend = Plat_Milliseconds();
}

// Layout: type, id, blob, name, a flag for the master's own player, then the player's machine's
// public ip and port.
Writer PlayerAddedMsg(const DpHandle* h, const Player& p) {
    Writer w;
    w.U8(kMsgPlayerAdded);
    w.U16(p.id);
    w.Bytes(p.blob, kDpBlobSize);
    w.Text(p.name);
    w.U8(p.id == h->localPlayer ? 1 : 0);  // the master's own player
    w.U32(p.addr.ip);                      // where its machine is, should it become the master
    w.U16(p.addr.port);
    return w;
}

// The public address of the handle behind a member's ENet peer (its relay link's far end).
Addr AddressOf(const DpHandle* h, const Member* m) {
    if (!m || !m->peer) return {};
    for (const Link& link : h->links)
        if (link.localPort == m->peer->address.port) return link.remote;
    return {};
}

DataEntry* FindData(DpHandle* h, uint16_t player, uint16_t key) {
    for (DataEntry& e : h->store)
        if (e.player == player && e.key == key) return &e;
    return nullptr;
}

// The entry of the player's key, made empty if there is none and the store has room; null when full.
DataEntry* FindOrAddData(DpHandle* h, uint16_t player, uint16_t key) {
    if (DataEntry* e = FindData(h, player, key)) return e;
    if (h->store.size() >= kMaxStore) return nullptr;
    h->store.push_back(DataEntry{player, key, 0, {}, 0});
    return &h->store.back();
}

// Used when a player's record goes, so its values do not outlive it.
void DropData(DpHandle* h, uint16_t player) {
    h->store.erase(std::remove_if(h->store.begin(), h->store.end(), [player](const DataEntry& e) { return e.player == player; }),
                   h->store.end());
}

// kind 0: a write by another member (a "d8"), 1: the receiver's own write coming back in the
// master's order, 2: the store as it stood when the receiver joined (also "d8"), 3: the store
// of a new master to a member that rejoined it ("d8" only for what changed).
Writer PlayerDataMsg(const DataEntry& e, uint8_t kind) {
    // Layout: type, player, key, version, kind, then the value to the end of the message.
    Writer w;
    w.U8(kMsgPlayerData);
    w.U16(e.player);
    w.U16(e.key);
    w.U32(e.version);
    w.U8(kind);
    w.Bytes(e.value.data(), e.value.size());
    return w;
}

// The "d8" notice: the value's size as four bytes, lowest first (300 gives 2C 01 00 00), the
// player at byte 6, the key at byte 8, and the value from kDpDataNoticeHeader on. It is queued
// from player 0 like the other notices.
void QueueDataNotice(DpHandle* h, const DataEntry& e) {
    std::vector<uint8_t> notice(kDpDataNoticeHeader + e.value.size(), 0);
    notice[0] = 'd';
    notice[1] = '8';
    const uint32_t size = static_cast<uint32_t>(e.value.size());
    for (int i = 0; i < 4; ++i) notice[2 + i] = static_cast<uint8_t>(size >> (8 * i));
    SetU16At(notice.data() + 6, e.player);
    SetU16At(notice.data() + 8, e.key);
    if (!e.value.empty()) std::memcpy(notice.data() + kDpDataNoticeHeader, e.value.data(), e.value.size());
    QueueMessage(h, 0, h->localPlayer, true, notice.data(), notice.size());
}

// The bare two-byte notices, such as "d7" and "d9".
void QueueCode(DpHandle* h, const char* code) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1])};
    QueueMessage(h, 0, h->localPlayer, true, bytes, sizeof bytes);
}

Writer DescMsg(DpHandle* h, uint8_t type) {
    Writer w;
    w.U8(type);
    w.Bytes(h->desc, kDpDescSize);
    return w;
}

// Master: every joined member hears the description again (the player count changed, the game
// set it, or joining was switched).
void BroadcastDesc(DpHandle* h) {
    // Stamped first, so the count sent matches the members joined right now.
    StampDesc(h);
    const Writer w = DescMsg(h, kMsgDesc);
    for (const auto& m : h->members)
        if (m->joined) SendMsg(h, m.get(), w);
}

// Master: to every member that holds a player, except one.
void SendToPlayers(DpHandle* h, const Writer& w, const Member* except, bool reliable = true) {
    // A member that has joined but has no player yet hears nothing from here.
    for (const auto& m : h->members)
        if (m->joined && m->player != kDpNoPlayer && m.get() != except) SendMsg(h, m.get(), w, reliable);
}

// Forgets the session but not the handle. Peers are only detached from their Member records, never
// disconnected here, so callers end the links first when they must. Searches, servers, queued
// events, pending pings and lostResult stay.
void ResetSession(DpHandle* h) {
    for (auto& m : h->members)
        if (m->peer) m->peer->data = nullptr;
    h->role = Role::None;
    std::memset(h->desc, 0, sizeof h->desc);
    h->members.clear();
    h->master = nullptr;
    h->players.clear();
    h->localPlayer = kDpNoPlayer;
    h->creatingPlayer = false;
    h->nextId = 40;
    h->highestId = 0;
    h->store.clear();
    h->awaiting.clear();
    h->held.clear();
    h->d7Pending = false;
    h->pingHistory.clear();
    h->masterAddr = {};
}

// Everything keyed by the id goes with it: its data, its place among the awaited, and the messages
// held for it.
void RemovePlayerRecord(DpHandle* h, uint16_t id) {
    for (auto it = h->players.begin(); it != h->players.end(); ++it)
        if (it->id == id) {
            h->players.erase(it);
            break;
        }
    DropData(h, id);
    h->awaiting.erase(std::remove(h->awaiting.begin(), h->awaiting.end(), id), h->awaiting.end());
    h->held.erase(std::remove_if(h->held.begin(), h->held.end(), [id](const auto& m) { return m.player == id; }),
                  h->held.end());
}

// Ends pending completions with their failure answers.
void FailPending(DpHandle* h) {
    // The open callback hears a null description and the create callback kDpNoPlayer. Both are
    // cleared, so each fires at most once.
    if (h->openCallback) QueueSessionCallback(h, h->openCallback, h->openContext, nullptr);
    h->openCallback = nullptr;
    if (h->createCallback) QueuePlayerCallback(h, h->createCallback, h->createContext, kDpNoPlayer);
    h->createCallback = nullptr;
    h->creatingPlayer = false;
}

// The session is over for this machine: "d9" (unless kicked), and dpReceive gives result once
// the queue is read.
void EndSession(DpHandle* h, int result, bool notice) {
    // Queued before the failures, so the game reads "d9" first. lostResult is set last, and
    // dpReceive returns it only once the queue is empty.
    if (notice) QueueCode(h, "d9");
    FailPending(h);
    for (auto& m : h->members)
        if (m->peer) {
            m->peer->data = nullptr;
            // enet_peer_reset ends the link at once without telling the far side, unlike
            // enet_peer_disconnect_later.
            enet_peer_reset(m->peer);
        }
    ResetSession(h);
    h->lostResult = result;
}

void Elect(DpHandle* h);
void ConnectElected(DpHandle* h);

// Member: the master left, its link ended or it fell silent. A lobby server's room ends with
// 16; a session goes on under the lowest remaining id.
// A member loses its master's link and record; the master's player is heard gone ("d2").
void DropMaster(DpHandle* h) {
    const uint16_t gone = h->master ? h->master->player : kDpNoPlayer;
    if (Member* m = h->master) {
        if (m->peer) {
            m->peer->data = nullptr;
            enet_peer_reset(m->peer);
        }
        h->members.erase(std::remove_if(h->members.begin(), h->members.end(), [m](const auto& p) { return p.get() == m; }),
                         h->members.end());
        h->master = nullptr;
    }
    if (const Player* p = FindPlayer(h, gone)) {
        // Copied before removal, as RemovePlayerRecord erases the record that the notice needs.
        const Player copy = *p;
        RemovePlayerRecord(h, gone);
        QueueNotice(h, "d2", copy);
    }
}

void LoseMaster(DpHandle* h, bool silent) {
    // Only members and rejoiners lose a master. A lobby server's room ends with kDpServerLost and
    // no "d9". A machine without a player yet ends with kDpSessionLost and "d9". Otherwise the
    // session goes on through an election.
    if (h->role != Role::Member && h->role != Role::Rejoining) return;
    if (h->desc[kDpDescFlags] & kDpServerRoom) {
        EndSession(h, kDpServerLost, false);
        return;
    }
    if (h->localPlayer == kDpNoPlayer) {  // not yet in the game: nothing to carry on
        EndSession(h, kDpSessionLost, true);
        return;
    }
    DropMaster(h);
    // One silent loss marks the whole succession until a rejoin succeeds.
    h->lossWasSilence = h->lossWasSilence || silent;
    // Own writes the old master never ordered are gone with it; the new master's store decides.
    for (DataEntry& e : h->store) e.outstanding = 0;
    Elect(h);
}

// Every member elects the lowest remaining id. That machine becomes the master and waits for the
// others; the others rejoin it. One that can reach no one ends with "d9" and 12.
void Elect(DpHandle* h) {
    FailPending(h);
    // The lost master's player is already gone from players. Example: players 40 (the lost
    // master), 44 and 48. With 40 removed, 44 is elected. The machine of 44 becomes master and
    // awaits 48, and 48 rejoins 44 at its recorded address.
    uint16_t lowest = kDpNoPlayer;
    for (const Player& p : h->players)
        if (p.id < lowest) lowest = p.id;
    const uint32_t now = Plat_Milliseconds();
    if (lowest == h->localPlayer) {
        h->role = Role::Master;
        h->master = nullptr;
        h->members.clear();
        // Ids stay above any ever seen: with nextId 48 and highestId 52, the next id handed out is
        // 56.
        h->nextId = static_cast<uint16_t>(std::max<uint32_t>(h->nextId, h->highestId + 4u));
        h->awaiting.clear();
        h->held.clear();
        for (const Player& p : h->players)
            if (p.id != h->localPlayer) h->awaiting.push_back(p.id);
        h->awaitDeadline = now + h->timeoutMs;
        // Addresses are learned afresh as each machine rejoins.
        for (Player& p : h->players) p.addr = {};
        SetU16At(h->desc + kDpDescOwnTail, h->port);
        // Nobody to wait for after a silent loss: this machine takes itself to be cut off.
        if (h->awaiting.empty() && h->lossWasSilence) {
            EndSession(h, kDpSessionLost, true);
            return;
        }
        h->d7Pending = !h->awaiting.empty();
        if (!h->d7Pending) {
            QueueCode(h, "d7");
            h->lossWasSilence = false;
        }
        return;
    }
    const Player* elected = FindPlayer(h, lowest);
    // Port 0 means no address was ever learned for the elected player, so there is no machine to
    // rejoin.
    if (!elected || elected->addr.port == 0) {
        EndSession(h, kDpSessionLost, true);
        return;
    }
    auto m = std::make_unique<Member>();
    m->player = lowest;
    m->lastHeard = now;
    h->master = m.get();
    h->members.push_back(std::move(m));
    h->masterAddr = elected->addr;
    h->role = Role::Rejoining;
    h->rejoinDeadline = now + h->timeoutMs;
    ConnectElected(h);
}

// Rejoining: a link to the elected machine. It may not yet know that it was elected and refuse;
// the rejoiner tries again until its deadline.
void ConnectElected(DpHandle* h) {
    if (!h->master) return;
    if (h->master->peer) {
        h->master->peer->data = nullptr;
        enet_peer_reset(h->master->peer);
        h->master->peer = nullptr;
    }
    // The retry time is set before anything can fail, so a missing link or peer is simply tried
    // again 100 ms later by RunLiveness.
    h->retryAt = Plat_Milliseconds() + kRejoinRetryMs;
    Link* link = LinkFor(h, h->masterAddr);
    if (!link) return;
    ENetAddress a = EnetAddressOf(link->localPort);
    ENetPeer* peer = enet_host_connect(h->host, &a, 2, 0);
    if (!peer) return;
    // The same time-outs and starting round trip as a first join, so ENet gives up only well after
    // the library's own deadline.
    enet_peer_timeout(peer, kEnetTimeoutLimit, h->timeoutMs + kEnetTimeoutMinMs, h->timeoutMs + kEnetTimeoutMaxMs);
    peer->roundTripTime = kInitialRoundTripMs;
    peer->lastRoundTripTime = kInitialRoundTripMs;
    peer->data = h->master;
    h->master->peer = peer;
}

// Rejoining: the elected master did not answer in time; it counts as gone too.
void RejoinFailed(DpHandle* h) {
    DropMaster(h);
    h->lossWasSilence = true;  // no one answered: alone now means cut off
    Elect(h);
}

// Master: a player leaves the session: everyone hears "d2" (a kicked machine of itself too).
void RemovePlayer(DpHandle* h, uint16_t id) {
    Player* p = FindPlayer(h, id);
    if (!p) return;
    const Player copy = *p;
    RemovePlayerRecord(h, id);
    Writer w;
    w.U8(kMsgPlayerRemoved);
    w.U16(copy.id);
    // Sent before KickPlayer clears the kicked member's player, which is why the kicked machine
    // hears its own removal.
    SendToPlayers(h, w, nullptr);
    if (h->localPlayer != kDpNoPlayer) QueueNotice(h, "d2", copy);
}

// Matched by connect id as well, so a peer slot that ENet reused for a new connection does not
// count as left.
bool PeerLeft(const DpHandle* h, const ENetPeer* peer) {
    return std::any_of(h->leftPeers.begin(), h->leftPeers.end(), [peer](const auto& left) {
        return left.first == peer && left.second == peer->connectID;
    });
}

// The far machine of the link said it leaves; links gone since (or reused by another machine)
// are forgotten.
void NoteLeft(DpHandle* h, ENetPeer* peer) {
    // Entries whose peer slot disconnected or reconnected since are pruned on each call, which
    // keeps the list short.
    std::erase_if(h->leftPeers, [](const auto& left) {
        return left.first->state == ENET_PEER_STATE_DISCONNECTED || left.first->connectID != left.second;
    });
    if (peer && !PeerLeft(h, peer)) h->leftPeers.emplace_back(peer, peer->connectID);
}

// Master: a member left (or its link ended).
void RemoveMember(DpHandle* h, Member* m) {
    auto it = std::find_if(h->members.begin(), h->members.end(), [m](const auto& p) { return p.get() == m; });
    if (it == h->members.end()) return;
    // Held until the end, so m stays valid through RemovePlayer. The ENet peer is only detached;
    // callers reset it or let it disconnect.
    std::unique_ptr<Member> gone = std::move(*it);
    h->members.erase(it);
    if (gone->peer) gone->peer->data = nullptr;
    if (gone->player != kDpNoPlayer) RemovePlayer(h, gone->player);
    // Only a joined member was in the player count, so only its going changes the description.
    if (gone->joined) BroadcastDesc(h);
}

uint16_t AssignPlayer(DpHandle* h, const std::string& name) {
    // Refused with kDpNoPlayer when 64 players are present or nextId is past kMaxPlayerId. Names
    // are cut to kDpMaxName characters.
    if (static_cast<int>(h->players.size()) >= kMaxPlayers || h->nextId > kMaxPlayerId) return kDpNoPlayer;
    Player p;
    p.id = h->nextId;
    h->nextId = static_cast<uint16_t>(h->nextId + 4);
    p.name = name.substr(0, kDpMaxName);
    h->players.push_back(p);
    return p.id;
}

// Master: a message from `from` (sent by member `by`, or by this machine when null) goes where
// `to` says. False when `to` names no player.
// New master: a reliable message for a member that has not rejoined yet waits for it (in order,
// up to the queue limit per member), so that what the new master says at once is not lost to the
// machines still finding it. Unreliable traffic is not held: it would be stale by then.
bool HoldFor(DpHandle* h, uint16_t player, const Writer& w) {
    // Returns true whenever the player is awaited, even when the message is dropped for size, so
    // Route counts it as delivered. The limit is on the bytes held per player: with kDpQueueLimit
    // bytes already held for 48, any further message for 48 is dropped.
    if (std::find(h->awaiting.begin(), h->awaiting.end(), player) == h->awaiting.end()) return false;
    size_t bytes = 0;
    for (const auto& m : h->held)
        if (m.player == player) bytes += m.bytes.size();
    if (bytes + w.Get().size() > kDpQueueLimit) {
        Trace("net: a message of %zu bytes for player %u dropped: too much is held while it rejoins\n", w.Get().size(),
              static_cast<unsigned>(player));
        return true;
    }
    h->held.push_back({player, w.Get()});
    return true;
}

// New master: what was held for a member that is back goes to it now.
void SendHeld(DpHandle* h, Member* m) {
    for (auto it = h->held.begin(); it != h->held.end();) {
        if (it->player != m->player) {
            ++it;
            continue;
        }
        Writer w;
        w.Bytes(it->bytes.data(), it->bytes.size());
        SendMsg(h, m, w);
        // Sent in the order held, each removed as it goes.
        it = h->held.erase(it);
    }
}

// A broadcast (to 0) goes to every member with a player except the sending one, and is held for
// the awaited except the sender. It is also queued here unless this machine sent it. A direct
// message goes to the local queue or to one member; with neither, a reliable one may still be
// held.
bool Route(DpHandle* h, uint16_t from, uint16_t to, bool reliable, const uint8_t* data, size_t size,
           const Member* by) {
    Writer w;
    w.U8(kMsgData);
    w.U16(from);
    w.U16(to);
    w.Bytes(data, size);
    if (to == 0) {
        SendToPlayers(h, w, by, reliable);
        if (reliable)
            for (uint16_t id : h->awaiting)
                if (id != from) HoldFor(h, id, w);
        // A broadcast is read locally only when this machine has a player and did not send it
        // itself.
        if (h->localPlayer != kDpNoPlayer && from != h->localPlayer) QueueMessage(h, from, to, reliable, data, size);
        return true;
    }
    if (to == h->localPlayer && to != kDpNoPlayer) {
        QueueMessage(h, from, to, reliable, data, size);
        return true;
    }
    for (const auto& m : h->members)
        if (m->joined && m->player == to) {
            SendMsg(h, m.get(), w, reliable);
            return true;
        }
    // Reliable traffic for an awaited machine waits for it. Otherwise the player is unknown, and
    // the caller counts a failure or a drop.
    return reliable && HoldFor(h, to, w);
}

// The host is the player with the lowest id. With no players, any id counts as lowest.
bool IsLowest(const DpHandle* h, uint16_t id) {
    for (const Player& p : h->players)
        if (p.id < id) return false;
    return true;
}

// Every drop is counted and makes one trace line.
void DropDatagram(DpHandle* h, const Addr& from, size_t size, const char* why) {
    ++h->counters.droppedDatagrams;
    Trace("net: a datagram of %zu bytes from port %u dropped: %s\n", size, static_cast<unsigned>(from.port), why);
}

void DropMessage(DpHandle* h, uint8_t type, size_t size, const char* why) {
    ++h->counters.droppedMessages;
    Trace("net: a session message of type %u and %zu bytes dropped: %s\n", static_cast<unsigned>(type), size, why);
}

void DropPlayerData(DpHandle* h, uint16_t player, uint16_t key, size_t size) {
    ++h->counters.droppedData;
    Trace("net: player data %u/%u of %zu bytes dropped\n", static_cast<unsigned>(player), static_cast<unsigned>(key), size);
}

// Master: stores a value in the next version of its key and sends it to every member; the writer
// gets it back in order (no notice), the others as "d8".
void StoreAndPublish(DpHandle* h, uint16_t player, uint16_t key, const uint8_t* data, size_t size, const Member* writer) {
    DataEntry* e = FindOrAddData(h, player, key);
    if (!e) {
        DropPlayerData(h, player, key, size);
        return;
    }
    // Version 3 becomes 4 here, and every member is sent 4. A write by the master itself (writer
    // null) gives the master no notice. A write by a member gives the master a "d8" like the other
    // members.
    ++e->version;
    e->value.assign(data, data + size);
    for (const auto& m : h->members)
        if (m->joined && m->player != kDpNoPlayer) SendMsg(h, m.get(), PlayerDataMsg(*e, m.get() == writer ? 1 : 0));
    if (writer && h->localPlayer != kDpNoPlayer) QueueDataNotice(h, *e);
}

// Master: removes a player from the session; its machine hears "d2" for itself and goes.
void KickPlayer(DpHandle* h, uint16_t id) {
    Member* kicked = nullptr;
    for (const auto& m : h->members)
        if (m->joined && m->player == id) kicked = m.get();
    if (!kicked) return;
    RemovePlayer(h, id);
    kicked->player = kDpNoPlayer;
    kicked->joined = false;
    // disconnect_later lets ENet send what is queued, the removal included, before the link ends.
    // The member record stays until the disconnect event removes it.
    if (kicked->peer) enet_peer_disconnect_later(kicked->peer, 0);
    BroadcastDesc(h);
}

void PingArrived(DpHandle* h, uint16_t from, uint32_t token, uint8_t answer);

void SendPing(DpHandle* h, uint16_t to, uint32_t token, uint8_t answer);

// Master: a ping or its answer goes on to its player.
void RoutePing(DpHandle* h, uint16_t from, uint16_t to, uint32_t token, uint8_t answer) {
    if (to == h->localPlayer && to != kDpNoPlayer) {
        PingArrived(h, from, token, answer);
        return;
    }
    Writer w;
    w.U8(kMsgPing);
    w.U16(from);
    w.U16(to);
    w.U32(token);
    w.U8(answer);
    for (const auto& m : h->members)
        if (m->joined && m->player == to) SendMsg(h, m.get(), w, false);
}

void SendPing(DpHandle* h, uint16_t to, uint32_t token, uint8_t answer) {
    if (h->role == Role::Master) {
        RoutePing(h, h->localPlayer, to, token, answer);
        return;
    }
    Writer w;
    w.U8(kMsgPing);
    w.U16(h->localPlayer);
    w.U16(to);
    w.U32(token);
    w.U8(answer);
    SendMsg(h, h->master, w, false);
}

// bits keeps the last 10 results, newest in bit 0, and count says how many are real. Loss is the
// unanswered share in percent: after 4 answered and 1 lost, count 5 and lost 1 give 20. A ping
// without a callback is recorded but not reported.
void RecordPing(DpHandle* h, const DpHandle::PingWait& wait, bool answered, uint32_t roundTrip) {
    DpHandle::PingHistory* history = nullptr;
    for (auto& entry : h->pingHistory)
        if (entry.id == wait.id) history = &entry;
    if (!history) {
        h->pingHistory.push_back({wait.id, 0, 0});
        history = &h->pingHistory.back();
    }
    // Shifted left with the new result in bit 0 and masked to 10 bits, so a result older than the
    // tenth falls out.
    history->bits = static_cast<uint16_t>(((history->bits << 1) | (answered ? 1 : 0)) & 0x3FF);
    history->count = std::min(history->count + 1, 10);
    int lost = 0;
    for (int i = 0; i < history->count; ++i)
        if (!(history->bits & (1 << i))) ++lost;
    Event e;
    e.kind = Event::Ping;
    e.pingCallback = wait.callback;
    e.id = wait.sequence;
    e.a = roundTrip;
    e.b = static_cast<uint32_t>(lost * 100 / history->count);
    if (wait.callback) PushEvent(h, std::move(e));
}

// Answer 0 is a request and is echoed back to its sender with answer 1. An answer is matched to
// its wait by token and sender; one that matches none, because it already timed out, is ignored.
void PingArrived(DpHandle* h, uint16_t from, uint32_t token, uint8_t answer) {
    if (!answer) {
        SendPing(h, from, token, 1);
        return;
    }
    for (auto it = h->pings.begin(); it != h->pings.end(); ++it)
        if (it->token == token && it->id == from) {
            const DpHandle::PingWait wait = *it;
            h->pings.erase(it);
            RecordPing(h, wait, true, Plat_Milliseconds() - wait.sent);
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// Session messages.

void MasterMessage(DpHandle* h, Member* m, bool reliable, Reader& r, uint8_t type) {
    switch (type) {
    case kMsgJoin: {
        const uint16_t key = r.U16();
        if (!r.AtEnd() || m->joined) break;
        // Refusal reasons: 1 for a wrong or zero key, 2 for a session not taking players, 3 for
        // one full by the game's limit or by the peer table.
        uint8_t reason = 0;
        const uint16_t limit = U16At(h->desc + kDpDescLimit);
        StampDesc(h);
        if (key == 0 || key != U16At(h->desc + kDpDescKey)) reason = 1;
        else if (!(h->desc[kDpDescFlags] & kDpJoinable)) reason = 2;
        else if ((limit && U16At(h->desc + kDpDescCurrent) >= limit) || static_cast<int>(h->members.size()) > kMaxPeers - 2)
            reason = 3;
        if (reason) {
            Writer w;
            w.U8(kMsgJoinRefused);
            w.U8(reason);
            SendMsg(h, m, w);
            // disconnect_later lets the refusal reach the joiner before the link ends.
            if (m->peer) enet_peer_disconnect_later(m->peer, 0);
            return;
        }
        // Joined but still without a player; a kMsgCreatePlayer must follow before this member may
        // send game messages.
        m->joined = true;
        StampDesc(h);
        // kMsgJoinOk carries the description and moves the joiner from Opening to Member; then
        // every joined member hears the new count.
        SendMsg(h, m, DescMsg(h, kMsgJoinOk));
        BroadcastDesc(h);
        return;
    }
    case kMsgCreatePlayer: {
        const std::string name = r.Text(kDpMaxName);
        if (!r.AtEnd() || !m->joined) break;
        Writer w;
        w.U8(kMsgPlayerCreated);
        // One player per machine: asking again gets kDpNoPlayer.
        if (m->player != kDpNoPlayer) {
            w.U16(kDpNoPlayer);
            SendMsg(h, m, w);
            return;
        }
        const uint16_t id = AssignPlayer(h, name);
        w.U16(id);
        SendMsg(h, m, w);
        if (id == kDpNoPlayer) return;
        m->player = id;
        // Its public address is recorded for the next succession.
        FindPlayer(h, id)->addr = AddressOf(h, m);
        // The joiner first gets the whole player data store, then hears of everyone already
        // present; then everyone else hears of the joiner. Later writes reach it in order.
        for (const DataEntry& e : h->store) SendMsg(h, m, PlayerDataMsg(e, 2));
        for (const Player& p : h->players)
            if (p.id != id) SendMsg(h, m, PlayerAddedMsg(h, p));
        const Player joiner = *FindPlayer(h, id);
        // The joiner itself is left out; it learned of its own player from kMsgPlayerCreated.
        SendToPlayers(h, PlayerAddedMsg(h, joiner), m);
        if (h->localPlayer != kDpNoPlayer) QueueNotice(h, "d1", joiner);
        return;
    }
    case kMsgSetDesc: {
        const uint8_t* desc = r.Bytes(kDpDescSize);
        if (!r.AtEnd() || !m->joined) break;
        if (h->serving) return;  // a lobby server's room is the server's alone
        ApplyGameDesc(h->desc, desc);
        BroadcastDesc(h);
        return;
    }
    case kMsgSetBlob: {
        const uint8_t* blob = r.Bytes(kDpBlobSize);
        if (!r.AtEnd() || m->player == kDpNoPlayer) break;
        Player* p = FindPlayer(h, m->player);
        if (!p) break;
        // The master keeps the blob and passes it to every other player; the sender already has
        // it.
        std::memcpy(p->blob, blob, kDpBlobSize);
        Writer w;
        w.U8(kMsgBlob);
        w.U16(p->id);
        w.Bytes(p->blob, kDpBlobSize);
        SendToPlayers(h, w, m);
        return;
    }
    case kMsgEnable: {
        const uint8_t flag = r.U8();
        if (!r.AtEnd() || !m->joined) break;
        if (h->serving) return;
        // Any joined member may switch joining on or off, except in a lobby server's room.
        if (flag) h->desc[kDpDescFlags] |= kDpJoinable;
        else h->desc[kDpDescFlags] &= static_cast<uint8_t>(~kDpJoinable);
        BroadcastDesc(h);
        return;
    }
    case kMsgData: {
        const uint16_t from = r.U16();
        const uint16_t to = r.U16();
        const size_t size = r.Left();
        const uint8_t* data = r.Bytes(size);
        // The sender may send only as its own player, and only 1 to kDpMaxMessage bytes.
        if (!r.Ok() || size == 0 || size > kDpMaxMessage || m->player == kDpNoPlayer || from != m->player) break;
        if (!Route(h, from, to, reliable, data, size, m)) DropMessage(h, type, r.Size(), "no such player");
        return;
    }
    case kMsgLeave:
        // The leaver ends the link itself; ending it from both sides at once leaves one side
        // waiting for an answer that never comes.
        if (!r.AtEnd()) break;
        // Noted before the removal, so what is still queued towards the leaver stops counting as
        // pending output.
        NoteLeft(h, m->peer);
        RemoveMember(h, m);
        return;
    case kMsgKeepAlive:
        if (!r.AtEnd()) break;
        return;
    case kMsgLoading: {
        const uint8_t flag = r.U8();
        if (!r.AtEnd() || flag > 1) break;
        // A member that says it is loading is allowed the longer silence in SilenceAllowed.
        m->loading = flag != 0;
        return;
    }
    case kMsgSetData: {
        const uint16_t player = r.U16();
        const uint16_t key = r.U16();
        const size_t size = r.Left();
        const uint8_t* data = r.Bytes(size);
        if (!r.Ok() || m->player == kDpNoPlayer) break;
        // A member may write data for any present player, not only its own. A value too large, or
        // for an unknown player, is dropped and counted.
        if (size > static_cast<size_t>(kDpMaxData) || !FindPlayer(h, player)) {
            DropPlayerData(h, player, key, size);
            return;
        }
        StoreAndPublish(h, player, key, data, size, m);
        return;
    }
    case kMsgDestroy: {
        const uint16_t id = r.U16();
        if (!r.AtEnd() || m->player == kDpNoPlayer) break;
        // In a lobby server's room no player is the host.
        if (id == m->player || (!h->serving && IsLowest(h, m->player))) KickPlayer(h, id);
        return;
    }
    case kMsgPing: {
        const uint16_t from = r.U16();
        const uint16_t to = r.U16();
        const uint32_t token = r.U32();
        const uint8_t answer = r.U8();
        if (!r.AtEnd() || m->player == kDpNoPlayer || from != m->player) break;
        RoutePing(h, from, to, token, answer);
        return;
    }
    // Accepted once per awaited id with the session's key. Anything else is refused with reason 1,
    // and a rejoiner answers a refusal by trying again.
    case kMsgRejoin: {
        const uint16_t key = r.U16();
        const uint16_t id = r.U16();
        if (!r.AtEnd() || m->joined) break;
        const auto it = std::find(h->awaiting.begin(), h->awaiting.end(), id);
        if (key != U16At(h->desc + kDpDescKey) || it == h->awaiting.end()) {
            Writer w;
            w.U8(kMsgJoinRefused);
            w.U8(1);
            SendMsg(h, m, w);
            if (m->peer) enet_peer_disconnect_later(m->peer, 0);
            return;
        }
        // Off the awaited list: messages for it are no longer held, and the await deadline no
        // longer covers it.
        h->awaiting.erase(it);
        m->joined = true;
        m->player = id;
        if (Player* p = FindPlayer(h, id)) p->addr = AddressOf(h, m);
        StampDesc(h);
        Writer w = DescMsg(h, kMsgRejoinOk);
        std::vector<uint16_t> ids;
        for (const Player& p : h->players) ids.push_back(p.id);
        // The id list sent back is capped at 255 to fit its count byte.
        w.U8(static_cast<uint8_t>(std::min<size_t>(ids.size(), 255)));
        for (size_t i = 0; i < ids.size() && i < 255; ++i) w.U16(ids[i]);
        SendMsg(h, m, w);
        // Order matters: the store as kind 3 first, then the held messages, then the others learn
        // the rejoiner's new address.
        for (const DataEntry& e : h->store) SendMsg(h, m, PlayerDataMsg(e, 3));
        SendHeld(h, m);
        // Everyone learns where the rejoined machine is, for the next succession.
        if (const Player* p = FindPlayer(h, id)) SendToPlayers(h, PlayerAddedMsg(h, *p), m);
        // The first machine back tells the game here that the succession is over.
        if (h->d7Pending) {
            h->d7Pending = false;
            h->lossWasSilence = false;
            QueueCode(h, "d7");
        }
        // The count changed with the rejoin, so the description goes out again.
        BroadcastDesc(h);
        return;
    }
    default:
        break;
    }
    DropMessage(h, type, r.Size(), "not valid at the master");
}

void MemberMessage(DpHandle* h, bool reliable, Reader& r, uint8_t type) {
    // Reached only for messages from this machine's master. Each state change is checked against
    // the role, so a message that no longer fits after a reset is dropped.
    switch (type) {
    case kMsgJoinOk: {
        const uint8_t* desc = r.Bytes(kDpDescSize);
        if (!r.AtEnd() || h->role != Role::Opening) break;
        h->role = Role::Member;
        std::memcpy(h->desc, desc, kDpDescSize);
        QueueSessionCallback(h, h->openCallback, h->openContext, h->desc);
        h->openCallback = nullptr;
        return;
    }
    case kMsgJoinRefused: {
        const uint8_t reason = r.U8();
        if (!r.AtEnd()) break;
        // The elected machine may not know yet that it is master. The attempt is dropped, and
        // RunLiveness connects again once master has no peer.
        if (h->role == Role::Rejoining) {
            if (h->master && h->master->peer) {
                h->master->peer->data = nullptr;
                enet_peer_disconnect_later(h->master->peer, 0);
                h->master->peer = nullptr;
            }
            return;
        }
        if (h->role != Role::Opening) break;
        Trace("net: the join was refused: %s\n", reason == 1   ? "no such session there"
                                                 : reason == 2 ? "it takes no new players"
                                                 : reason == 3 ? "it is full"
                                                               : "no reason given");
        FailPending(h);
        if (h->master && h->master->peer) {
            h->master->peer->data = nullptr;
            enet_peer_disconnect_later(h->master->peer, 0);
        }
        // Refused: back to None, with the link left to end through disconnect_later.
        ResetSession(h);
        return;
    }
    case kMsgPlayerCreated: {
        const uint16_t id = r.U16();
        if (!r.AtEnd() || h->role != Role::Member || !h->creatingPlayer) break;
        h->creatingPlayer = false;
        // Id 0, kDpNoPlayer and an id already known are not taken; the callback then gets
        // kDpNoPlayer.
        if (id != kDpNoPlayer && id != 0 && !FindPlayer(h, id)) {
            Player p;
            p.id = id;
            p.name = h->pendingName;
            h->players.push_back(p);
            h->localPlayer = id;
            // Raised so that, if elected master later, this machine hands out ids above this one.
            h->highestId = std::max(h->highestId, id);
        }
        QueuePlayerCallback(h, h->createCallback, h->createContext, h->localPlayer == id ? id : kDpNoPlayer);
        h->createCallback = nullptr;
        return;
    }
    case kMsgPlayerAdded: {
        Player p;
        p.id = r.U16();
        const uint8_t* blob = r.Bytes(kDpBlobSize);
        p.name = r.Text(kDpMaxName);
        const bool isMaster = r.U8() != 0;
        p.addr.ip = r.U32();
        p.addr.port = r.U16();
        if (!r.AtEnd() || h->role != Role::Member || p.id == 0 || p.id == kDpNoPlayer) break;
        if (Player* known = FindPlayer(h, p.id)) {  // a rejoined machine's new address
            known->addr = p.addr;
            return;
        }
        if (static_cast<int>(h->players.size()) >= kMaxPlayers) break;
        std::memcpy(p.blob, blob, kDpBlobSize);
        h->players.push_back(p);
        h->highestId = std::max(h->highestId, p.id);
        // Marks which link's player is the master's own, so DropMaster knows whose player left
        // with it.
        if (isMaster && h->master) h->master->player = p.id;
        QueueNotice(h, "d1", p);
        return;
    }
    case kMsgPlayerRemoved: {
        const uint16_t id = r.U16();
        if (!r.AtEnd() || h->role != Role::Member) break;
        Player* p = FindPlayer(h, id);
        if (!p) break;
        const Player copy = *p;
        RemovePlayerRecord(h, id);
        QueueNotice(h, "d2", copy);
        if (id == h->localPlayer) {
            // Kicked: the session ends here. The link ends in order, so that the master hears it.
            if (Member* m = h->master) {
                if (m->peer) {
                    m->peer->data = nullptr;
                    enet_peer_disconnect_later(m->peer, 0);
                }
                h->members.erase(std::remove_if(h->members.begin(), h->members.end(),
                                                [m](const auto& p) { return p.get() == m; }),
                                 h->members.end());
                h->master = nullptr;
            }
            // No "d9" here: the "d2" for its own player already told the game. dpReceive gives
            // kDpSessionLost once the queue is read.
            EndSession(h, kDpSessionLost, false);
        }
        return;
    }
    case kMsgPlayerData: {
        const uint16_t player = r.U16();
        const uint16_t key = r.U16();
        const uint32_t version = r.U32();
        const uint8_t kind = r.U8();
        const size_t size = r.Left();
        const uint8_t* data = r.Bytes(size);
        if (!r.Ok() || h->role != Role::Member || kind > 3) break;
        // A value larger than kDpMaxData, or one for which the store has no room, is dropped and
        // counted.
        DataEntry* e = size > static_cast<size_t>(kDpMaxData) ? nullptr : FindOrAddData(h, player, key);
        if (!e) {
            DropPlayerData(h, player, key, size);
            return;
        }
        // Kind 3 comes from a new master after a rejoin. While an own write waits, it is ignored.
        // An equal non-empty value only takes the version. Otherwise the value is taken and told
        // as "d8".
        if (kind == 3) {
            if (e->outstanding > 0) return;
            const bool same = e->value.size() == size && (size == 0 || std::memcmp(e->value.data(), data, size) == 0);
            e->version = version;
            if (same && !e->value.empty()) return;
            e->value.assign(data, data + size);
            QueueDataNotice(h, *e);
            return;
        }
        // Own writes, for example A and then B (outstanding 2): the echo of A brings outstanding
        // to 1 and B stays readable. The echo of B brings it to 0 and is stored without a notice,
        // whatever its version.
        if (kind == 1 && e->outstanding > 0) --e->outstanding;
        if (e->outstanding > 0) {
            // An own write is still on its way: the master ordered this one before it, and the
            // writer keeps reading its newest write.
            e->version = std::max(e->version, version);
            return;
        }
        // A value from others older than the one held is stale and ignored.
        if (version < e->version && kind != 1) return;
        e->version = version;
        e->value.assign(data, data + size);
        if (kind != 1) QueueDataNotice(h, *e);
        return;
    }
    case kMsgPing: {
        const uint16_t from = r.U16();
        const uint16_t to = r.U16();
        const uint32_t token = r.U32();
        const uint8_t answer = r.U8();
        if (!r.AtEnd() || h->role != Role::Member || to != h->localPlayer) break;
        PingArrived(h, from, token, answer);
        return;
    }
    case kMsgRejoinOk: {
        const uint8_t* desc = r.Bytes(kDpDescSize);
        const uint8_t count = r.U8();
        std::vector<uint16_t> ids;
        for (int i = 0; i < count; ++i) ids.push_back(r.U16());
        // The id list is read before the role check, so AtEnd is judged over the whole message.
        if (!r.AtEnd() || h->role != Role::Rejoining) break;
        h->role = Role::Member;
        // The new master's description replaces this machine's, and the succession is over for it.
        std::memcpy(h->desc, desc, kDpDescSize);
        h->lossWasSilence = false;
        // Players the new master no longer has left while this machine was away.
        std::vector<Player> gone;
        for (const Player& p : h->players)
            if (std::find(ids.begin(), ids.end(), p.id) == ids.end()) gone.push_back(p);
        for (const Player& p : gone) {
            RemovePlayerRecord(h, p.id);
            QueueNotice(h, "d2", p);
        }
        return;
    }
    case kMsgDesc: {
        const uint8_t* desc = r.Bytes(kDpDescSize);
        if (!r.AtEnd() || h->role != Role::Member) break;
        // The master's description replaces the local one whole, including game bytes this member
        // set but the master has not yet applied.
        std::memcpy(h->desc, desc, kDpDescSize);
        return;
    }
    case kMsgBlob: {
        const uint16_t id = r.U16();
        const uint8_t* blob = r.Bytes(kDpBlobSize);
        if (!r.AtEnd() || h->role != Role::Member) break;
        Player* p = FindPlayer(h, id);
        // The master's copy never overwrites this machine's own blob.
        if (!p || id == h->localPlayer) break;
        std::memcpy(p->blob, blob, kDpBlobSize);
        return;
    }
    case kMsgData: {
        const uint16_t from = r.U16();
        const uint16_t to = r.U16();
        const size_t size = r.Left();
        const uint8_t* data = r.Bytes(size);
        // Player 0 is reserved for the library's own notices, so a message claiming it is dropped.
        if (!r.Ok() || size == 0 || size > kDpMaxMessage || h->role != Role::Member || from == 0) break;
        QueueMessage(h, from, to, reliable, data, size);
        return;
    }
    case kMsgLeave:
        if (!r.AtEnd()) break;
        NoteLeft(h, h->master->peer);
        if (h->role == Role::Opening) {
            Trace("net: the join failed: its master left the session\n");
            FailPending(h);
            ResetSession(h);
            return;
        }
        // A leave from the elected machine is left to the rejoin timers.
        if (h->role == Role::Rejoining) return;
        LoseMaster(h, false);
        return;
    case kMsgKeepAlive:
        if (!r.AtEnd()) break;
        return;
    case kMsgLoading: {
        const uint8_t flag = r.U8();
        if (!r.AtEnd() || flag > 1) break;
        h->master->loading = flag != 0;
        return;
    }
    default:
        break;
    }
    DropMessage(h, type, r.Size(), "not valid at a member");
}

void HandleMessage(DpHandle* h, Member* m, int channel, const uint8_t* data, size_t size) {
    Reader r(data, size);
    const uint8_t type = r.U8();
    // An empty message has no type and is dropped.
    if (!r.Ok()) {
        DropMessage(h, 0, size, "empty");
        return;
    }
    const bool reliable = channel == kChannelReliable;
    // Any non-empty message refreshes lastHeard, even one dropped later. A master takes messages
    // from any member; other roles take them only from their master.
    m->lastHeard = Plat_Milliseconds();
    if (h->role == Role::Master) MasterMessage(h, m, reliable, r, type);
    else if ((h->role == Role::Member || h->role == Role::Opening || h->role == Role::Rejoining) && m == h->master)
        MemberMessage(h, reliable, r, type);
    else DropMessage(h, type, size, "not from the master");
}

// ---------------------------------------------------------------------------------------------
// Datagrams on the public port.

// A lobby server's room serves every game type: only its class is matched.
bool FilterMatches(const DpHandle* h, const uint8_t* desc) {
    if (!h->enumFiltered) return true;
    // Byte 0 must match. The 16-bit field at offset 13 must match too, except for a lobby server's
    // room.
    if (desc[0] != h->enumFilter[0]) return false;
    return (desc[kDpDescFlags] & kDpServerRoom) || U16At(desc + 13) == U16At(h->enumFilter + 13);
}

void NoteSession(DpHandle* h, uint16_t key, const Addr& from) {
    // One entry per key, holding the newest master address. At 256 entries the oldest goes first.
    for (auto& known : h->knownSessions)
        if (known.first == key) {
            known.second = from;
            return;
        }
    if (h->knownSessions.size() >= 256) h->knownSessions.erase(h->knownSessions.begin());
    h->knownSessions.emplace_back(key, from);
}

void ReportSession(DpHandle* h, const uint8_t* desc) {
    const uint16_t key = U16At(desc + kDpDescKey);
    // Reported once per key per pass, and only in a running search whose filter admits it. Each
    // report restarts the quiet time.
    if (!h->enumerating || !FilterMatches(h, desc)) return;
    if (std::find(h->enumSeen.begin(), h->enumSeen.end(), key) != h->enumSeen.end()) return;
    h->enumSeen.push_back(key);
    h->enumLastNews = Plat_Milliseconds();
    QueueSessionCallback(h, h->enumCallback, h->enumContext, desc);
}

void NoteServer(DpHandle* h, const std::string& name, const Addr& from, uint16_t key, uint16_t players) {
    // One entry per name, refreshed in place. At 64 entries the oldest goes.
    for (auto& known : h->knownServers)
        if (known.name == name) {
            known.addr = from;
            known.key = key;
            known.players = players;
            return;
        }
    if (h->knownServers.size() >= 64) h->knownServers.erase(h->knownServers.begin());
    h->knownServers.push_back({name, from, key, players});
}

int RoomPlayers(const DpHandle* h) { return static_cast<int>(h->players.size()); }

// A description a master sent: it carries the master's stamp (the wire version at 94) and a key.
// Anything else in its place is another datagram's bytes, not a game to list or join.
bool StampedDesc(const uint8_t* desc) { return desc[kDpDescOwnTail + 2] == kVersion && U16At(desc + kDpDescKey) != 0; }

// Search answers carry no checksum of their own (ENet traffic does), so a stamped description is
// also held to what a master can send: no more players than its limit or the library's, and its
// own port. A copy mutated on the wire fails here rather than being listed until the next search.
bool PlausibleDesc(const uint8_t* desc) {
    const uint16_t limit = U16At(desc + kDpDescLimit), current = U16At(desc + kDpDescCurrent);
    // A game can hold more players than its limit (its host lowered the limit with players in it):
    // still listed, as full; only what no game can hold is dropped.
    return StampedDesc(desc) && limit <= kMaxPlayers && current <= kMaxPlayers && U16At(desc + kDpDescOwnTail) != 0;
}

void HandleDatagram(DpHandle* h, const Addr& from, const uint8_t* data, size_t size) {
    // Every datagram is counted in stats row 6 before any check. After the header and checksum
    // checks, the body is read by kind. A kind that fails its checks breaks out to the drop at the
    // end; one valid but not meant for this role returns silently.
    ++h->counters.datagramsIn;
    h->stats[6][0] += static_cast<uint32_t>(size);
    ++h->stats[6][1];
    if (size > kMaxDatagram) {
        DropDatagram(h, from, size, "too large");
        return;
    }
    if (size < kHeaderSize || data[0] != kMagic0 || data[1] != kMagic1 || data[2] != kVersion) {
        DropDatagram(h, from, size, "not ours");
        return;
    }
    // Our own kinds are read up to their checksum, once it holds.
    size_t length = size;
    if (data[3] != kWireEnet) {
        // A failed checksum drops the datagram before any of its body is read.
        if (!WireSealed(data, size)) {
            DropDatagram(h, from, size, "checksum failed");
            return;
        }
        // The trailer is left out of the reader's length, so the body checks see only the message.
        length = size - kTrailerSize;
    }
    const uint8_t kind = data[3];
    Reader r(data, length);
    r.Bytes(kHeaderSize);
    switch (kind) {
    case kWireEnet: {
        // ENet checks its own datagrams (with a checksum); too short to be one is ours to drop.
        if (r.Left() < 4) break;
        Link* link = FindLinkByRemote(h, from);
        if (!link) {
            // Only a connect (ENet's peer id 0xFFF) opens a link: ENet takes nothing else from an
            // address it has no peer at, and garbage from many ports would fill the link table and
            // shut out the machines that really join.
            const unsigned peer = (unsigned{data[kHeaderSize]} << 8 | data[kHeaderSize + 1]) & ENET_PROTOCOL_MAXIMUM_PEER_ID;
            if (peer != ENET_PROTOCOL_MAXIMUM_PEER_ID) {
                DropDatagram(h, from, size, "ENet traffic from an address with no link");
                return;
            }
            link = LinkFor(h, from);
        }
        if (!link) break;
        link->lastUsed = Plat_Milliseconds();
        // Sent from the link's own socket, so the ENet host sees the relay's loopback port as the
        // sender: one port per remote handle.
        SendTo(link->fd, Addr{h->enetAddr.ip, h->enetAddr.port}, data + kHeaderSize, size - kHeaderSize);
        return;
    }
    case kWireQuery: {
        const uint32_t round = r.U32();
        if (!r.AtEnd()) break;
        // Only a master answers a search, with its freshly stamped description and the round
        // echoed back.
        if (h->role != Role::Master) return;
        StampDesc(h);
        Writer w;
        w.U32(round);
        w.Bytes(h->desc, kDpDescSize);
        WireSend(h, from, kWireAnswer, w.Get().data(), w.Get().size());
        // A lobby server also tells of the games its clients host.
        if (h->serving)
            for (const auto& g : h->registered) {
                Writer relayed;
                relayed.U32(round);
                // A relayed entry carries the hosting machine's own address, so the searcher joins
                // that machine directly.
                relayed.U32(g.addr.ip);
                relayed.U16(g.addr.port);
                relayed.Bytes(g.desc, kDpDescSize);
                WireSend(h, from, kWireRelayed, relayed.Get().data(), relayed.Get().size());
            }
        return;
    }
    case kWireServerQuery: {
        const uint32_t round = r.U32();
        const uint32_t stamp = r.U32();
        if (!r.AtEnd()) break;
        if (!h->serving) return;
        Writer w;
        w.U32(round);
        w.U32(stamp);
        w.U16(static_cast<uint16_t>(RoomPlayers(h)));
        w.U16(U16At(h->desc + kDpDescKey));
        w.Text(h->serverName);
        WireSend(h, from, kWireServerAnswer, w.Get().data(), w.Get().size());
        return;
    }
    case kWireServerAnswer: {
        const uint32_t round = r.U32();
        const uint32_t stamp = r.U32();
        const uint16_t players = r.U16();
        const uint16_t key = r.U16();
        const std::string name = r.Text(kDpMaxServerName);
        // A server answer must give a name, a key and a player count no game can exceed.
        if (!r.AtEnd() || name.empty() || key == 0 || players > kMaxPlayers) break;
        NoteServer(h, name, from, key, players);
        if (h->serverEnum && round == h->serverRound &&
            std::find(h->serversSeen.begin(), h->serversSeen.end(), name) == h->serversSeen.end()) {
            h->serversSeen.push_back(name);
            h->serverLastNews = Plat_Milliseconds();
            Event e;
            e.kind = Event::Server;
            e.serverCallback = h->serverCallback;
            e.context = h->serverContext;
            e.hasDesc = true;
            std::snprintf(e.server.name, sizeof e.server.name, "%s", name.c_str());
            // stamp is the asker's own clock, sent out and echoed back, so the round trip needs no
            // shared clock.
            e.server.ping = static_cast<int32_t>(Plat_Milliseconds() - stamp);
            e.server.players = players;
            PushEvent(h, std::move(e));
        }
        return;
    }
    case kWireRegister: {
        const uint8_t* desc = r.Bytes(kDpDescSize);
        if (!r.AtEnd()) break;
        if (!h->serving) return;
        const uint16_t key = U16At(desc + kDpDescKey);
        // Only a master's stamped, plausible game description is registered; a server room is
        // never listed as a game.
        if (!PlausibleDesc(desc) || (desc[kDpDescFlags] & kDpServerRoom)) break;
        DpHandle::Registered* slot = nullptr;
        for (auto& g : h->registered)
            if (g.addr == from || U16At(g.desc + kDpDescKey) == key) slot = &g;
        if (!slot) {
            if (h->registered.size() >= kMaxRegistered) return;
            h->registered.push_back({});
            slot = &h->registered.back();
        }
        slot->addr = from;
        std::memcpy(slot->desc, desc, kDpDescSize);
        slot->seen = Plat_Milliseconds();
        return;
    }
    case kWireRelayed: {
        const uint32_t round = r.U32();
        const uint32_t ip = r.U32();
        const uint16_t port = r.U16();
        const uint8_t* desc = r.Bytes(kDpDescSize);
        if (!r.AtEnd() || ip == 0 || port == 0 || !PlausibleDesc(desc)) break;
        const uint16_t key = U16At(desc + kDpDescKey);
        NoteSession(h, key, Addr{ip, port});
        // A relayed session is remembered for dpOpen even outside a search. It is reported only
        // within the search whose round it answers.
        if (h->enumerating && round == h->enumRound) ReportSession(h, desc);
        return;
    }
    case kWireRoster: {
        const uint32_t round = r.U32();
        const uint16_t key = r.U16();
        if (!r.AtEnd()) break;
        if (h->role != Role::Master || key != U16At(h->desc + kDpDescKey)) return;
        Writer w;
        w.U32(round);
        w.U16(key);
        // At most 40 players per answer, in the master's list order; the asker sorts them.
        const size_t count = std::min<size_t>(h->players.size(), kMaxRosterListed);
        w.U8(static_cast<uint8_t>(count));
        for (size_t i = 0; i < count; ++i) {
            w.U16(h->players[i].id);
            w.Bytes(h->players[i].blob, kDpBlobSize);
            w.Text(h->players[i].name);
        }
        WireSend(h, from, kWireRosterAnswer, w.Get().data(), w.Get().size());
        return;
    }
    case kWireRosterAnswer: {
        const uint32_t round = r.U32();
        const uint16_t key = r.U16();
        const uint8_t count = r.U8();
        std::vector<DpPlayerRecord> records;
        // A master lists 40 players at most, each once, with an id it could have given (the
        // list's end mark among them would cut the list short).
        bool plausible = count <= kMaxRosterListed;
        // The loop stops at the first record that reads short or fails the checks, and either way
        // the answer is dropped below.
        for (int i = 0; i < count && r.Ok() && plausible; ++i) {
            DpPlayerRecord record{};
            record.id = r.U16();
            const uint8_t* blob = r.Bytes(kDpBlobSize);
            const std::string name = r.Text(kDpMaxName);
            if (!r.Ok()) break;
            plausible = record.id != 0 && record.id != kDpNoPlayer && record.id <= kMaxPlayerId &&
                        std::none_of(records.begin(), records.end(), [&](const auto& o) { return o.id == record.id; });
            std::memcpy(record.blob, blob, kDpBlobSize);
            std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
            records.push_back(record);
        }
        if (!r.AtEnd() || !plausible) break;
        // Answers to no current question, or to an earlier one, are dropped without a trace line.
        if (!h->rosterAsking || round != h->rosterRound || key != h->rosterKey) return;
        h->rosterAsking = false;
        std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        // The sorted records end with an id of kDpNoPlayer, as the local listing does.
        records.push_back(DpPlayerRecord{});
        records.back().id = kDpNoPlayer;
        for (const auto& record : records) {
            Event e;
            e.kind = Event::PlayerEnum;
            e.enumCallback = h->rosterCallback;
            e.context = h->rosterContext;
            e.record = record;
            PushEvent(h, std::move(e));
        }
        return;
    }
    case kWireAnswer: {
        const uint32_t round = r.U32();
        const uint8_t* desc = r.Bytes(kDpDescSize);
        if (!r.AtEnd() || !PlausibleDesc(desc)) break;
        const uint16_t key = U16At(desc + kDpDescKey);
        NoteSession(h, key, from);
        if (h->enumerating && round == h->enumRound) ReportSession(h, desc);
        return;
    }
    default:
        break;
    }
    char why[48];
    std::snprintf(why, sizeof why, "kind %u failed its checks", static_cast<unsigned>(kind));
    DropDatagram(h, from, size, why);
}

// ---------------------------------------------------------------------------------------------
// Enumeration.

std::vector<Addr> QueryTargets(DpHandle* h) {
    // Every search goes to the 16 ports on loopback. It then goes to each entry of
    // GRAVENHOLT_NET_PEERS, to the chosen lobby server and, with GRAVENHOLT_NET_BROADCAST=1, to
    // each interface's broadcast address over the 16 ports. The peer list is resolved again on
    // each call.
    std::vector<Addr> targets;
    for (int i = 0; i < kPortRange; ++i) targets.push_back(Addr{htonl(INADDR_LOOPBACK), static_cast<uint16_t>(h->base + i)});
    if (const char* peers = std::getenv("GRAVENHOLT_NET_PEERS")) {
        std::string list = peers;
        size_t at = 0;
        // Read up to and including size, so an entry ending at the very end of the list is still
        // read; at becomes size + 1 after the last one.
        while (at <= list.size()) {
            size_t comma = list.find(',', at);
            if (comma == std::string::npos) comma = list.size();
            // An entry is "host" for the 16 ports from base, or "host:port" for that port alone.
            // "alpha,beta:47700" gives 16 targets on alpha and one on beta. Empty entries are
            // skipped.
            std::string item = list.substr(at, comma - at);
            at = comma + 1;
            if (item.empty()) continue;
            std::string hostName = item;
            int port = 0;
            const size_t colon = item.rfind(':');
            if (colon != std::string::npos) {
                hostName = item.substr(0, colon);
                port = std::atoi(item.c_str() + colon + 1);
                // A port outside 1..65535 drops the entry.
                if (port <= 0 || port > 65535) continue;
            }
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_DGRAM;
            addrinfo* found = nullptr;
            if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || !found) continue;
            // Only the first address the name resolves to is used.
            const uint32_t ip = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
            freeaddrinfo(found);
            if (port) targets.push_back(Addr{ip, static_cast<uint16_t>(port)});
            else
                for (int i = 0; i < kPortRange; ++i) targets.push_back(Addr{ip, static_cast<uint16_t>(h->base + i)});
        }
    }
    if (h->hasServer) targets.push_back(h->serverAddr);
    const char* broadcast = std::getenv("GRAVENHOLT_NET_BROADCAST");
    if (broadcast && std::strcmp(broadcast, "1") == 0) {
        int yes = 1;
        // Broadcasting is switched on for the public socket and stays on.
        setsockopt(h->fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs* i = list; i; i = i->ifa_next) {
                if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
                    !(i->ifa_flags & IFF_UP) || !i->ifa_broadaddr)
                    continue;
                const uint32_t ip = reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
                for (int p = 0; p < kPortRange; ++p) targets.push_back(Addr{ip, static_cast<uint16_t>(h->base + p)});
            }
            freeifaddrs(list);
        }
    }
    return targets;
}

void SendQueries(DpHandle* h) {
    Writer w;
    // All targets get the same round, so answers from any of them count for this pass.
    w.U32(h->enumRound);
    for (const Addr& to : QueryTargets(h)) WireSend(h, to, kWireQuery, w.Get().data(), w.Get().size());
}

void SendServerQueries(DpHandle* h) {
    Writer w;
    w.U32(h->serverRound);
    // The current time rides along and comes back in the answer as the round trip's start.
    w.U32(Plat_Milliseconds());
    for (const Addr& to : QueryTargets(h)) WireSend(h, to, kWireServerQuery, w.Get().data(), w.Get().size());
}

void SendRosterQuery(DpHandle* h) {
    Writer w;
    w.U32(h->rosterRound);
    w.U16(h->rosterKey);
    WireSend(h, h->rosterAddr, kWireRoster, w.Get().data(), w.Get().size());
}

void EndRoster(DpHandle* h) {
    // A roster question ended without an answer delivers only the end record.
    h->rosterAsking = false;
    Event e;
    e.kind = Event::PlayerEnum;
    e.enumCallback = h->rosterCallback;
    e.context = h->rosterContext;
    e.record.id = kDpNoPlayer;
    PushEvent(h, std::move(e));
}

void RunServerTimers(DpHandle* h, uint32_t now) {
    if (h->serverEnum) {
        // Unlike a session search, a server search with a time-out runs until it, however quiet.
        // Without one, it ends after quietMs of no news. Its end is a Server event with no
        // description.
        const bool timedOut = h->serverTimeout && now - h->serverStart >= h->serverTimeout;
        const bool quiet = !h->serverTimeout && now - h->serverLastNews >= h->quietMs;
        if (timedOut || quiet) {
            h->serverEnum = false;
            Event e;
            e.kind = Event::Server;
            e.serverCallback = h->serverCallback;
            e.context = h->serverContext;
            e.hasDesc = false;
            PushEvent(h, std::move(e));
        } else if (static_cast<int32_t>(now - h->serverNextQuery) >= 0) {
            h->serverNextQuery = now + kQueryResendMs;
            SendServerQueries(h);
        }
    }
    if (h->rosterAsking) {
        if (static_cast<int32_t>(now - h->rosterDeadline) >= 0) EndRoster(h);
        else if (static_cast<int32_t>(now - h->rosterNextQuery) >= 0) {
            h->rosterNextQuery = now + kQueryResendMs;
            SendRosterQuery(h);
        }
    }
    // A game hosted by a client of a lobby server is announced to the server.
    if (h->hasServer && !h->serving && h->role == Role::Master && !(h->desc[kDpDescFlags] & kDpServerRoom) &&
        now - h->lastRegister >= kServerRegisterMs) {
        h->lastRegister = now;
        StampDesc(h);
        WireSend(h, h->serverAddr, kWireRegister, h->desc, kDpDescSize);
    }
    // The server drops games not heard from for kRegisteredExpireMs.
    if (h->serving)
        h->registered.erase(std::remove_if(h->registered.begin(), h->registered.end(),
                                           [now](const auto& g) { return now - g.seen > kRegisteredExpireMs; }),
                            h->registered.end());
}

// ---------------------------------------------------------------------------------------------
// The pump.

void DrainLinks(DpHandle* h) {
    // Carries what the ENet host sent through each relay socket out over the wire to that link's
    // remote. Anything on a relay socket not from the local ENet host is skipped.
    uint8_t buffer[ENET_PROTOCOL_MAXIMUM_MTU + 64];
    for (Link& link : h->links) {
        for (;;) {
            sockaddr_in sa{};
            socklen_t length = sizeof sa;
            const ssize_t n = recvfrom(link.fd, buffer + kHeaderSize, sizeof buffer - kHeaderSize, 0,
                                       reinterpret_cast<sockaddr*>(&sa), &length);
            if (n < 0) break;
            if (sa.sin_addr.s_addr != h->enetAddr.ip || ntohs(sa.sin_port) != h->enetAddr.port) continue;
            link.lastUsed = Plat_Milliseconds();
            WireSend(h, link.remote, kWireEnet, buffer + kHeaderSize, static_cast<size_t>(n));
        }
    }
}

void DrainPublic(DpHandle* h) {
    uint8_t buffer[ENET_PROTOCOL_MAXIMUM_MTU + 64];
    // At most 4096 datagrams per pump, so a flood cannot hold the pump without end.
    for (int guard = 0; guard < 4096; ++guard) {
        sockaddr_in sa{};
        socklen_t length = sizeof sa;
        static_assert(sizeof buffer >= kMaxDatagram, "a datagram larger than the buffer is one too large");
        // MSG_TRUNC: the datagram's whole length, so that one larger than the buffer is dropped
        // rather than read cut short.
        const ssize_t n = recvfrom(h->fd, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &length);
        if (n < 0) break;
        // Simulated inbound loss: with lossIn 30, about three datagrams in ten are dropped before
        // they are looked at.
        if (h->lossIn && static_cast<int>(h->random() % 100) < h->lossIn) {
            ++h->counters.faultsLost;
            continue;
        }
        HandleDatagram(h, Addr{sa.sin_addr.s_addr, ntohs(sa.sin_port)}, buffer, static_cast<size_t>(n));
    }
}

Member* MemberOfPeer(ENetPeer* peer) { return static_cast<Member*>(peer->data); }

struct Pending {
    uint32_t worstPeerBytes = 0;  // unacknowledged reliable bytes towards the worst peer
    uint32_t messages = 0;        // reliable messages waiting, all peers
};

// What ENet still holds for the peers: sent and unacknowledged, or not yet sent.
Pending PendingOutput(DpHandle* h) {
    // Counts only commands that carry a packet and ask for acknowledgement, i.e. reliable ones,
    // whether sent and unacknowledged or not yet sent. A fragmented message counts once, by its
    // first fragment, while its bytes count for every fragment. Disconnected peers and peers whose
    // far side left are skipped.
    Pending pending;
    for (size_t i = 0; i < h->host->peerCount; ++i) {
        ENetPeer* peer = &h->host->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || PeerLeft(h, peer)) continue;
        uint32_t bytes = 0;
        for (ENetList* list : {&peer->sentReliableCommands, &peer->outgoingCommands})
            for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
                const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
                if (!command->packet || !(command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
                    continue;
                bytes += command->fragmentLength;
                if (command->fragmentOffset == 0) ++pending.messages;
            }
        pending.worstPeerBytes = std::max(pending.worstPeerBytes, bytes);
    }
    return pending;
}

void CapResendWaits(DpHandle* h) {
    // Run before every service. A reliable command waiting longer than 500 ms for its resend has
    // its wait cut to 500 ms, so resends after a run of losses come at least twice a second.
    for (size_t i = 0; i < h->host->peerCount; ++i) {
        ENetPeer* peer = &h->host->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands);
             it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
            if (command->roundTripTimeout > kMaxResendWaitMs) command->roundTripTimeout = kMaxResendWaitMs;
        }
    }
}

// The handle whose ENet host is being serviced now, for the check below (ENet's host carries no
// pointer back to its handle).
thread_local DpHandle* t_servicing = nullptr;

// ENet drops a datagram that fails its checksum, names no peer of the address it came from, or
// says it is compressed (we never compress) without a word. Each received datagram is checked
// here first, the way ENet checks it, so that every one it would drop gets a trace line and is
// counted; the rest go on to ENet unchanged.
int CheckEnetDatagram(ENetHost* host, ENetEvent*) {
    DpHandle* h = t_servicing;
    // Returning 0 lets ENet handle the datagram; returning 1 tells ENet it has been dealt with, so
    // ENet reads it no further.
    if (!h || h->host != host || !host->receivedData) return 0;
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    Addr from{host->receivedAddress.host, host->receivedAddress.port};
    // The sender is reported by its public address when the loopback port belongs to a relay link.
    for (const Link& link : h->links)
        if (link.localPort == host->receivedAddress.port) from = link.remote;
    auto drop = [&](const char* why) {
        DropDatagram(h, from, size + kHeaderSize, why);
        return 1;
    };
    if (size < 2) return drop("ENet datagram too short for its header");
    // The 16-bit header word, high byte first, holds the flags, session id and peer id under
    // ENet's masks.
    const unsigned word = unsigned{data[0]} << 8 | data[1];
    const unsigned flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
    const unsigned session = (word & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
    const unsigned peerId = word & ~unsigned{ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK};
    // The checksum follows the 2-byte header, or the 4-byte one when the sent-time flag is set.
    const size_t checksumAt = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (size < checksumAt + sizeof(enet_uint32)) return drop("ENet datagram too short for its header");
    const ENetPeer* peer = nullptr;
    // The maximum peer id marks a connect, which names no peer yet and skips these checks.
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        if (peerId >= host->peerCount) return drop("ENet datagram for no peer");
        peer = &host->peers[peerId];
        const bool sameAddress = (host->receivedAddress.host == peer->address.host &&
                                  host->receivedAddress.port == peer->address.port) ||
                                 peer->address.host == ENET_HOST_BROADCAST;
        // A peer that is gone, at another address, or (once it has an outgoing id) using another
        // session id means ENet would drop the datagram.
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE || !sameAddress ||
            (peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer->incomingSessionID))
            return drop("ENet datagram for no peer");
    }
    // Compressed data cannot be read, as the host has no compressor.
    if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) && !host->compressor.context)
        return drop("ENet datagram compressed");
    // With no checksum set on the host there is nothing more to check.
    if (!host->checksum) return 0;
    // The checksum is taken with the peer's connect id (zero for a connect) in its own place:
    // the datagram is read in three pieces around it rather than copied.
    enet_uint32 sent;
    std::memcpy(&sent, data + checksumAt, sizeof sent);
    enet_uint32 connectId = peer ? peer->connectID : 0;
    ENetBuffer pieces[3];
    pieces[0].data = const_cast<uint8_t*>(data);
    pieces[0].dataLength = checksumAt;
    pieces[1].data = &connectId;
    pieces[1].dataLength = sizeof connectId;
    pieces[2].data = const_cast<uint8_t*>(data + checksumAt + sizeof sent);
    pieces[2].dataLength = size - checksumAt - sizeof sent;
    if (host->checksum(pieces, 3) != sent) return drop("ENet checksum failed");
    return 0;
}

void ServiceEnet(DpHandle* h) {
    // t_servicing is set for the intercept and restored to its outer value on every way out by
    // Restore's destructor, so a nested service of another handle cannot leave it pointing at the
    // wrong handle.
    CapResendWaits(h);
    ENetEvent event;
    DpHandle* const outer = t_servicing;
    t_servicing = h;
    struct Restore {
        DpHandle* outer;
        ~Restore() { t_servicing = outer; }
    } restore{outer};
    // At most 100000 events per pump. A timeout of 0 makes enet_host_service return at once when
    // nothing is waiting.
    for (int guard = 0; guard < 100000 && enet_host_service(h->host, &event, 0) > 0; ++guard) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            enet_peer_timeout(event.peer, kEnetTimeoutLimit, h->timeoutMs + kEnetTimeoutMinMs,
                              h->timeoutMs + kEnetTimeoutMaxMs);
            // No hidden dropping of unreliable messages: the transport's own throttle cuts them
            // for a second or more after one slow round trip (a peer loading its world), which
            // silences a moving craft's state while its owner keeps sending. The game paces
            // its sends to its own bandwidth budget.
            enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_SCALE, 0);
            // A completed connect on the link this machine opened sends the join or rejoin. A
            // master takes any other new link as a member, up to 32. Every other connect is ended.
            if (h->role == Role::Opening && h->master && event.peer == h->master->peer) {
                Writer w;
                w.U8(kMsgJoin);
                w.U16(U16At(h->desc + kDpDescKey));
                SendMsg(h, h->master, w);
            } else if (h->role == Role::Rejoining && h->master && event.peer == h->master->peer) {
                Writer w;
                w.U8(kMsgRejoin);
                w.U16(U16At(h->desc + kDpDescKey));
                w.U16(h->localPlayer);
                SendMsg(h, h->master, w);
            } else if (h->role == Role::Master && static_cast<int>(h->members.size()) < kMaxPeers) {
                auto m = std::make_unique<Member>();
                m->lastHeard = Plat_Milliseconds();
                m->peer = event.peer;
                event.peer->data = m.get();
                h->members.push_back(std::move(m));
            } else {
                enet_peer_disconnect_later(event.peer, 0);
            }
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            Member* m = MemberOfPeer(event.peer);
            // A message on a peer without a Member record is counted as dropped.
            if (m) HandleMessage(h, m, event.channelID, event.packet->data, event.packet->dataLength);
            else DropMessage(h, event.packet->dataLength ? event.packet->data[0] : 0, event.packet->dataLength,
                             "from no member");
            // The packet is destroyed right after handling, so the handlers copy whatever they
            // keep.
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            Member* m = MemberOfPeer(event.peer);
            // Detached before handling, so nothing later reaches the Member through this peer.
            event.peer->data = nullptr;
            if (!m) break;
            if (h->role == Role::Master) RemoveMember(h, m);
            else if (m == h->master) {
                if (h->role == Role::Opening) {
                    Trace("net: the join failed: the link to its master ended\n");
                    FailPending(h);
                    ResetSession(h);
                } else if (h->role == Role::Rejoining) {
                    // The attempt's peer is gone; RunLiveness connects again at retryAt.
                    m->peer = nullptr;  // tried again by the timers
                } else {
                    LoseMaster(h, false);
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

// Relay sockets of remote handles that have gone (a link per remote address would otherwise pile
// up over a long evening of joins).
void CloseIdleLinks(DpHandle* h, uint32_t now) {
    for (size_t i = 0; i < h->links.size();) {
        const Link& link = h->links[i];
        // A link is kept while used in the last 30 s, or while any live ENet peer sits on its
        // port. Erasing shifts the vector, so Link pointers held elsewhere do not survive this
        // call.
        bool busy = now - link.lastUsed < kLinkIdleMs;
        for (size_t p = 0; !busy && p < h->host->peerCount; ++p) {
            const ENetPeer& peer = h->host->peers[p];
            busy = peer.state != ENET_PEER_STATE_DISCONNECTED && peer.address.port == link.localPort;
        }
        if (busy) {
            ++i;
            continue;
        }
        close(link.fd);
        h->links.erase(h->links.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// How long a peer may be silent before it counts as gone: longer while either side loads its
// mission.
uint32_t SilenceAllowed(const DpHandle* h, const Member& m) {
    // While either side loads, the longer of the time-out and kDpLoadingTimeoutMs applies.
    return h->loading || m.loading ? std::max(h->timeoutMs, kDpLoadingTimeoutMs) : h->timeoutMs;
}

// Members silent for longer than the liveness time-out are gone; so is a silent master.
void RunLiveness(DpHandle* h, uint32_t now) {
    if (h->role == Role::Master) {
        // One silent member is found and removed per turn, since RemoveMember changes the list
        // being searched. The peer is reset after RemoveMember has detached it.
        for (;;) {
            Member* silent = nullptr;
            for (const auto& m : h->members)
                if (m->peer && now - m->lastHeard > SilenceAllowed(h, *m)) silent = m.get();
            if (!silent) break;
            ENetPeer* peer = silent->peer;
            RemoveMember(h, silent);
            enet_peer_reset(peer);
        }
        // When the wait for rejoiners ends, those still missing are removed. If nobody came back
        // after a silent loss, the session ends. Otherwise this machine plays on and tells the
        // game "d7" if it still owed one.
        if (!h->awaiting.empty() && static_cast<int32_t>(now - h->awaitDeadline) >= 0) {
            const std::vector<uint16_t> missing = h->awaiting;
            for (uint16_t id : missing) RemovePlayer(h, id);
            h->awaiting.clear();
            h->held.clear();
            if (h->d7Pending && h->lossWasSilence) {
                EndSession(h, kDpSessionLost, true);  // no one came back: this machine is cut off
            } else {
                if (h->d7Pending) QueueCode(h, "d7");  // the others went too: it plays on alone
                h->d7Pending = false;
                h->lossWasSilence = false;
                BroadcastDesc(h);
            }
        }
    } else if (h->role == Role::Member && h->master && now - h->master->lastHeard > SilenceAllowed(h, *h->master)) {
        LoseMaster(h, true);
    } else if (h->role == Role::Rejoining) {
        // A rejoin past its deadline fails, and the election runs again without that machine.
        // Before the deadline, a dropped attempt is retried every 100 ms.
        if (static_cast<int32_t>(now - h->rejoinDeadline) >= 0) RejoinFailed(h);
        else if (h->master && !h->master->peer && static_cast<int32_t>(now - h->retryAt) >= 0) ConnectElected(h);
    }
}

void RunPings(DpHandle* h, uint32_t now) {
    // A ping that has waited kDpPingLostMs is lost, and is reported with that as its round trip.
    for (size_t i = 0; i < h->pings.size();) {
        if (now - h->pings[i].sent < kDpPingLostMs) {
            ++i;
            continue;
        }
        const DpHandle::PingWait wait = h->pings[i];
        h->pings.erase(h->pings.begin() + static_cast<std::ptrdiff_t>(i));
        RecordPing(h, wait, false, kDpPingLostMs);
    }
}

void RunTimers(DpHandle* h) {
    // Order: idle links, the search, the join deadline, keep-alives, liveness, pings, then the
    // server timers.
    const uint32_t now = Plat_Milliseconds();
    CloseIdleLinks(h, now);
    if (h->enumerating) {
        const bool timedOut = h->enumTimeout && now - h->enumStart >= h->enumTimeout;
        // A session search ends at its time-out or after quietMs without a new session, whichever
        // comes first; a time-out of 0 leaves only the quiet rule.
        const bool quiet = now - h->enumLastNews >= h->quietMs;
        if (timedOut || quiet) {
            h->enumerating = false;
            QueueSessionCallback(h, h->enumCallback, h->enumContext, nullptr);
        } else if (static_cast<int32_t>(now - h->enumNextQuery) >= 0) {
            h->enumNextQuery = now + kQueryResendMs;
            SendQueries(h);
        }
    }
    // The join timed out: the peer is reset at once, the open callback gets a null description and
    // the handle goes back to None.
    if (h->role == Role::Opening && static_cast<int32_t>(now - h->openDeadline) >= 0) {
        Trace("net: the join had no answer within %u ms\n", static_cast<unsigned>(kJoinTimeoutMs));
        if (h->master && h->master->peer) {
            h->master->peer->data = nullptr;
            enet_peer_reset(h->master->peer);
        }
        FailPending(h);
        ResetSession(h);
    }
    for (const auto& m : h->members) {
        // Keep-alives go unreliably, and only over connected links that have been idle for
        // kKeepAliveMs.
        if (m->peer && m->peer->state == ENET_PEER_STATE_CONNECTED && now - m->lastSend >= kKeepAliveMs) {
            Writer w;
            w.U8(kMsgKeepAlive);
            SendMsg(h, m.get(), w, false);
        }
    }
    RunLiveness(h, now);
    RunPings(h, now);
    RunServerTimers(h, now);
}

}  // namespace

// One turn of the handle. Incoming public datagrams are handled, ENet's handed to the relays, and
// the wire is flushed. ENet is serviced and the timers run. ENet's output is flushed, carried from
// the relays onto the wire, and the wire is flushed again. A call made during a pump of the same
// handle returns at once.
void dpPump(DpHandle* h) {
    if (!h || h->pumping) return;
    h->pumping = true;
    // ENet's clock is set to the platform's, so ENet's time-outs and the library's are measured
    // alike.
    enet_time_set(Plat_Milliseconds());
    DrainPublic(h);
    // This flush sends what handling the incoming datagrams produced, such as search answers,
    // before ENet runs.
    h->wire.Flush(Plat_Milliseconds(), h->counters);
    ServiceEnet(h);
    RunTimers(h);
    enet_host_flush(h->host);
    DrainLinks(h);
    h->wire.Flush(Plat_Milliseconds(), h->counters);
    h->pumping = false;
}

namespace netinternal {
// Sends one datagram on the public socket and counts it in stats row 7 and in the counters.
void RawSend(DpHandle* h, const Addr& to, const uint8_t* data, size_t size) {
    ++h->counters.datagramsOut;
    h->stats[7][0] += static_cast<uint32_t>(size);
    ++h->stats[7][1];
    SendTo(h->fd, to, data, size);
}
}  // namespace netinternal

// ---------------------------------------------------------------------------------------------
// Transports and handles.

int dpEnumTransports(const char* /*folder*/, DpTransportCallback callback, void* context) {
    // The folder is ignored; the fixed transport list is reported.
    if (!callback) return kDpFailed;
    for (const auto& t : kTransports) callback(context, t.path, t.description);
    return kDpOk;
}

int dpEnumPorts(const char* /*path*/, DpPort* /*ports*/, int /*capacity*/, int* count) {
    // No ports are ever listed; count, when given, is set to 0.
    if (count) *count = 0;
    return kDpOk;
}

int dpCreate(DpHandle** out, const char* driverPath, const uint8_t* params, const char* resume) {
    // With resume, the live session of this process is shared and its reference count raised.
    // Otherwise a new handle is made with its public socket, ENet host and fault wire.
    if (!out) return kDpFailed;
    *out = nullptr;
    if (resume) {
        // The lobby hands its live session to the game in the same process; nothing is written
        // to or read from a file.
        if (NormalisePath(resume) != "freeze.dat") return kDpFailed;
        for (auto it = g_handles.rbegin(); it != g_handles.rend(); ++it) {
            DpHandle* live = *it;
            // The newest handle that is master or member is the one taken.
            if (live->role == Role::Master || live->role == Role::Member) {
                ++live->refs;
                *out = live;
                return kDpOk;
            }
        }
        std::fprintf(stderr, "net: \"freeze.dat\": no session of this process to resume\n");
        return kDpFailed;
    }
    const std::string normal = NormalisePath(driverPath);
    const char* description = nullptr;
    for (const auto& t : kTransports)
        if (normal == t.path) description = t.description;
    // One more driver path names the same LAN transport.
    if (normal == "dll\\wipxd.dll") description = "TCP/IP LAN";
    if (!description) return kDpBadTransport;

    uint32_t wanted = 0;
    if (params) {
        // params holds the wanted public port as the 32-bit value at byte 8, so it must be at
        // least 12 bytes long. 0 means the first free port of the range; over 65535 fails.
        Reader r(params + 8, 4);
        wanted = r.U32();
        if (wanted > 65535) return kDpFailed;
    }
    if (!g_enetReady) {
        if (enet_initialize() != 0) return kDpFailed;
        g_enetReady = true;
    }
    auto h = std::make_unique<DpHandle>();
    h->path = driverPath;
    h->description = description;
    h->base = PortBase();
    if (wanted) {
        // A wanted port is tried alone, with no fall-back to the range.
        h->fd = OpenUdp(htonl(INADDR_ANY), static_cast<uint16_t>(wanted), &h->port);
    } else {
        for (int i = 0; i < kPortRange && h->fd < 0; ++i)
            h->fd = OpenUdp(htonl(INADDR_ANY), static_cast<uint16_t>(h->base + i), &h->port);
    }
    if (h->fd < 0) {
        if (wanted) std::fprintf(stderr, "net: UDP port %u is taken\n", wanted);
        else std::fprintf(stderr, "net: no free UDP port in %u..%u\n", h->base, h->base + kPortRange - 1);
        return kDpFailed;
    }
    ENetAddress local = EnetAddressOf(0);
    // Bound to an ephemeral loopback port, for up to 32 peers on 2 channels, with no bandwidth
    // limits.
    h->host = enet_host_create(&local, kMaxPeers, 2, 0, 0);
    if (!h->host) {
        close(h->fd);
        return kDpFailed;
    }
    // ENet checksums with CRC32, and each received datagram passes CheckEnetDatagram before ENet
    // reads it.
    h->host->checksum = enet_crc32;
    h->host->intercept = CheckEnetDatagram;
    ENetAddress bound;
    // The port ENet's socket was given is read back, as the socket was bound to port 0.
    if (enet_socket_get_address(h->host->socket, &bound) != 0) bound = local;
    h->enetAddr = Addr{htonl(INADDR_LOOPBACK), bound.port};

    DpFaults faults;
    if (const char* text = std::getenv("GRAVENHOLT_NET_FAULTS")) {
        std::string error;
        // A fault specification that does not parse leaves the wire without faults, with a
        // warning.
        if (!dpParseFaults(text, &faults, &error))
            std::fprintf(stderr, "net: GRAVENHOLT_NET_FAULTS: %s; no faults\n", error.c_str());
    }
    h->wire.Configure(h.get(), faults, h->port);
    h->timeoutMs = TimeoutFromEnvironment();
    h->quietMs = SearchQuietFromEnvironment();
    *out = h.release();
    // Registered as the newest handle, for resume and for LookUpServer's pumping.
    g_handles.push_back(*out);
    return kDpOk;
}

int dpDestroy(DpHandle* h, int /*flags*/) {
    if (!h) return kDpFailed;
    if (std::find(g_handles.begin(), g_handles.end(), h) == g_handles.end()) return kDpFailed;
    if (--h->refs > 0) return kDpOk;  // a resumed handle's other holder still has it
    g_handles.erase(std::find(g_handles.begin(), g_handles.end(), h));
    // dpClose runs first, so the leaves go out before the sockets close.
    dpClose(h);
    for (const Link& link : h->links) close(link.fd);
    enet_host_destroy(h->host);
    close(h->fd);
    delete h;
    return kDpOk;
}

int dpGetCurrentTransportInfo(DpHandle* h, char* file, size_t fileSize, char* description, size_t descriptionSize) {
    if (!h) return kDpFailed;
    if (file && fileSize) std::snprintf(file, fileSize, "%s", h->path.c_str());
    if (description && descriptionSize) std::snprintf(description, descriptionSize, "%s", h->description.c_str());
    return kDpOk;
}

int dpSetFaults(DpHandle* h, const DpFaults& faults) {
    if (!h) return kDpFailed;
    h->wire.Configure(h, faults, h->port);
    // Inbound loss is kept apart from the wire's faults, clamped to 0..100 percent.
    h->lossIn = std::clamp(faults.lossIn, 0, 100);
    return kDpOk;
}

int dpGetCounters(DpHandle* h, DpCounters* counters) {
    if (!h || !counters) return kDpFailed;
    *counters = h->counters;
    // The live count of relay links is filled in here rather than kept in the counters.
    counters->relayLinks = static_cast<uint32_t>(h->links.size());
    return kDpOk;
}

int dpLocalPort(DpHandle* h) { return h ? h->port : 0; }

uint16_t dpLocalPlayer(DpHandle* h) { return h ? h->localPlayer : kDpNoPlayer; }

// ---------------------------------------------------------------------------------------------
// Sessions.

int dpEnumSessions(DpHandle* h, const uint8_t* filter, int /*flags*/, uint32_t timeoutMs, DpSessionCallback callback,
                   void* context) {
    if (!h || !callback) return kDpFailed;
    dpPump(h);
    // A search still running ends with its end callback before this one starts. A master reports
    // its own session at once.
    if (h->enumerating) QueueSessionCallback(h, h->enumCallback, h->enumContext, nullptr);
    const uint32_t now = Plat_Milliseconds();
    h->enumerating = true;
    h->enumCallback = callback;
    h->enumContext = context;
    h->enumStart = h->enumLastNews = now;
    h->enumTimeout = timeoutMs;
    h->enumNextQuery = now + kQueryResendMs;
    h->enumRound = static_cast<uint32_t>(h->random()) | 1u;
    h->enumFiltered = filter != nullptr;
    if (filter) std::memcpy(h->enumFilter, filter, kDpDescSize);
    h->enumSeen.clear();
    if (h->role == Role::Master) {
        StampDesc(h);
        ReportSession(h, h->desc);
    }
    SendQueries(h);
    return kDpOk;
}

int dpOpen(DpHandle* h, const uint8_t* desc, DpSessionCallback callback, void* context) {
    if (!h) return kDpFailed;
    dpPump(h);
    uint8_t room[kDpDescSize] = {};
    // With no description but a chosen lobby server, the server's room is joined by its key.
    if (!desc && h->hasServer && h->serverKey) {
        // The lobby server's room.
        room[0] = '_';
        SetU16At(room + kDpDescKey, h->serverKey);
        NoteSession(h, h->serverKey, h->serverAddr);
        desc = room;
    }
    // Every outcome reaches the caller through the callback, a failure as a null description, and
    // kDpOk is returned all the same.
    if (h->role != Role::None || !desc) {
        Trace("net: no session opened: %s\n", desc ? "this handle is in a session still" : "no description");
        QueueSessionCallback(h, callback, context, nullptr);
        return kDpOk;
    }
    h->lostResult = 0;
    // A known key makes this a join of that master; an unknown one hosts a new session with this
    // description.
    const uint16_t key = U16At(desc + kDpDescKey);
    const Addr* master = nullptr;
    for (const auto& known : h->knownSessions)
        if (key != 0 && known.first == key) master = &known.second;
    if (master) {
        // No link means 32 are already open, and the join fails at once.
        Link* link = LinkFor(h, *master);
        if (!link) {
            Trace("net: no session joined: no link to its master (%zu open)\n", h->links.size());
            QueueSessionCallback(h, callback, context, nullptr);
            return kDpOk;
        }
        ENetAddress a = EnetAddressOf(link->localPort);
        ENetPeer* peer = enet_host_connect(h->host, &a, 2, 0);
        if (!peer) {
            Trace("net: no session joined: no ENet peer free\n");
            QueueSessionCallback(h, callback, context, nullptr);
            return kDpOk;
        }
        enet_peer_timeout(peer, kEnetTimeoutLimit, h->timeoutMs + kEnetTimeoutMinMs, h->timeoutMs + kEnetTimeoutMaxMs);
        peer->roundTripTime = kInitialRoundTripMs;
        peer->lastRoundTripTime = kInitialRoundTripMs;
        auto m = std::make_unique<Member>();
        m->peer = peer;
        m->lastHeard = Plat_Milliseconds();
        peer->data = m.get();
        h->master = m.get();
        h->masterAddr = *master;
        h->members.push_back(std::move(m));
        // From here the join waits for ENet's connect; ServiceEnet sends kMsgJoin when it
        // completes.
        h->role = Role::Opening;
        std::memcpy(h->desc, desc, kDpDescSize);
        h->openCallback = callback;
        h->openContext = context;
        h->openDeadline = Plat_Milliseconds() + kJoinTimeoutMs;
        // Pumped at once, so the connect leaves without waiting for the next call.
        dpPump(h);
        return kDpOk;
    }
    // A new session with this machine as its master.
    h->role = Role::Master;
    std::memcpy(h->desc, desc, kDpDescSize);
    uint16_t newKey = 0;
    // A random key not among the sessions heard of, with 0 excluded; after 1000 tries it falls
    // back to 1.
    for (int tries = 0; tries < 1000 && newKey == 0; ++tries) {
        newKey = static_cast<uint16_t>(h->random());
        for (const auto& known : h->knownSessions)
            if (known.first == newKey) newKey = 0;
    }
    SetU16At(h->desc + kDpDescKey, newKey ? newKey : 1);
    // A new session takes players and is never a server room.
    h->desc[kDpDescFlags] = static_cast<uint8_t>((h->desc[kDpDescFlags] | kDpJoinable) & ~kDpServerRoom);
    StampDesc(h);
    QueueSessionCallback(h, callback, context, h->desc);
    return kDpOk;
}

int dpGetCaps(DpHandle* h, DpCaps* caps, int /*flags*/) {
    if (!h || !caps) return kDpFailed;
    dpPump(h);
    *caps = DpCaps{};
    caps->size = sizeof(DpCaps);
    // Flag 1 marks the master; maxPlayers is the 32 peers less this machine.
    caps->flags = h->role == Role::Master ? 1u : 0u;
    caps->maxMessage = kDpMaxMessage;
    caps->maxPlayers = kMaxPeers - 1;
    return kDpOk;
}

int dpGetSessionDesc(DpHandle* h, uint8_t* desc, uint32_t* size) {
    if (!h || !size) return kDpFailed;
    dpPump(h);
    if (h->role != Role::Master && h->role != Role::Member) return kDpFailed;
    // A missing or short buffer fails with size set to kDpDescSize, so the caller can ask again.
    if (!desc || *size < kDpDescSize) {
        *size = kDpDescSize;
        return kDpFailed;
    }
    StampDesc(h);
    std::memcpy(desc, h->desc, kDpDescSize);
    *size = kDpDescSize;
    return kDpOk;
}

int dpSetSessionDesc(DpHandle* h, const uint8_t* desc, int /*flags*/) {
    if (!h || !desc) return kDpFailed;
    dpPump(h);
    // A master applies the game's bytes and tells everyone. A member applies them locally and asks
    // the master, whose next broadcast description replaces the member's copy.
    if (h->role == Role::Master) {
        ApplyGameDesc(h->desc, desc);
        BroadcastDesc(h);
        return kDpOk;
    }
    if (h->role != Role::Member) return kDpFailed;
    ApplyGameDesc(h->desc, desc);
    Writer w;
    w.U8(kMsgSetDesc);
    w.Bytes(h->desc, kDpDescSize);
    SendMsg(h, h->master, w);
    return kDpOk;
}

int dpEnableNewPlayers(DpHandle* h, int enable) {
    if (!h) return kDpFailed;
    dpPump(h);
    if (h->role != Role::Master && h->role != Role::Member) return kDpFailed;
    if (enable) h->desc[kDpDescFlags] |= kDpJoinable;
    else h->desc[kDpDescFlags] &= static_cast<uint8_t>(~kDpJoinable);
    if (h->role == Role::Master) {
        BroadcastDesc(h);
    } else {
        Writer w;
        w.U8(kMsgEnable);
        w.U8(enable ? 1 : 0);
        SendMsg(h, h->master, w);
    }
    return kDpOk;
}

int dpSetLoading(DpHandle* h, int loading) {
    if (!h) return kDpFailed;
    dpPump(h);
    const bool now = loading != 0;
    const bool was = h->loading;
    h->loading = now;
    const uint32_t at = Plat_Milliseconds();
    // When loading starts, a master marks every member as loading too. When it ends, each member's
    // silence is counted afresh from now.
    for (const auto& m : h->members) {
        // The launch sends every member to its load; a member says itself when it is done.
        if (now && !was && h->role == Role::Master) m->loading = true;
        // Whatever this machine did not read while it loaded is no sign of the others' silence.
        if (was && !now && static_cast<int32_t>(at - m->lastHeard) > 0) m->lastHeard = at;
    }
    // Said even when nothing changed here: the master's launch took this copy to be loading
    // whether or not this copy's own notice got out.
    Writer w;
    w.U8(kMsgLoading);
    w.U8(now ? 1 : 0);
    if (h->role == Role::Master) {
        for (const auto& m : h->members)
            if (m->joined) SendMsg(h, m.get(), w);
    } else if (h->role == Role::Member) {
        SendMsg(h, h->master, w);
    }
    return kDpOk;
}

int dpClose(DpHandle* h) {
    // Leaves go to joined members and to the master, even during a join. Each link then ends by
    // disconnect_later, so the leave goes first. ENet and the wire are flushed at once, so the
    // leaves are out even if the handle is destroyed right after.
    if (!h) return kDpFailed;
    dpPump(h);
    Writer leave;
    leave.U8(kMsgLeave);
    for (auto& m : h->members) {
        if (!m->peer) continue;
        if (m->joined || m.get() == h->master) SendMsg(h, m.get(), leave);
        m->peer->data = nullptr;
        enet_peer_disconnect_later(m->peer, 0);
    }
    FailPending(h);
    ResetSession(h);
    // A close is not a loss: dpReceive reports no lost result afterwards.
    h->lostResult = 0;
    h->pings.clear();
    // Queued messages of the session are of no use any more; pending answers stay.
    for (auto it = h->events.begin(); it != h->events.end();) {
        if (it->kind == Event::Message) it = h->events.erase(it);
        else ++it;
    }
    h->unreliableQueued = 0;
    enet_host_flush(h->host);
    DrainLinks(h);
    h->wire.Flush(Plat_Milliseconds(), h->counters);
    return kDpOk;
}

// ---------------------------------------------------------------------------------------------
// Players.

int dpCreatePlayer(DpHandle* h, DpPlayerIdCallback callback, void* context, const char* name) {
    // A handle holds one player. A second request, one while another is pending, or one outside a
    // session gets kDpNoPlayer through the callback. A master assigns at once; a member asks, and
    // the answer arrives in a later pump.
    if (!h) return kDpFailed;
    dpPump(h);
    std::string n = name ? name : "";
    n = n.substr(0, kDpMaxName);
    if (h->localPlayer != kDpNoPlayer || h->creatingPlayer || (h->role != Role::Master && h->role != Role::Member)) {
        QueuePlayerCallback(h, callback, context, kDpNoPlayer);
        return kDpOk;
    }
    if (h->role == Role::Master) {
        const uint16_t id = AssignPlayer(h, n);
        if (id != kDpNoPlayer) {
            h->localPlayer = id;
            SendToPlayers(h, PlayerAddedMsg(h, *FindPlayer(h, id)), nullptr);
        }
        QueuePlayerCallback(h, callback, context, id);
        return kDpOk;
    }
    // The member waits for kMsgPlayerCreated; until then, further requests are refused.
    h->creatingPlayer = true;
    h->pendingName = n;
    h->createCallback = callback;
    h->createContext = context;
    Writer w;
    w.U8(kMsgCreatePlayer);
    w.Text(n);
    SendMsg(h, h->master, w);
    return kDpOk;
}

static int EnumPlayers(DpHandle* h, const uint8_t* desc, DpPlayerCallback callback, void* context, bool other) {
    // With no description, or this session's own, the players are listed at once: sorted by id and
    // closed by a record with id kDpNoPlayer. For another session only dpEnumPlayersEx works. Its
    // master is asked, and the records arrive later as events through dpReceive.
    if (!h || !callback) return kDpFailed;
    dpPump(h);
    const bool inSession = h->role == Role::Master || h->role == Role::Member;
    if (desc && (!inSession || U16At(desc + kDpDescKey) != U16At(h->desc + kDpDescKey))) {
        // Another session: its master is asked; the answers come in a later call.
        const uint16_t key = U16At(desc + kDpDescKey);
        const Addr* master = nullptr;
        for (const auto& known : h->knownSessions)
            if (key != 0 && known.first == key) master = &known.second;
        if (!other || !master) return kDpFailed;
        // A question still open ends with its end record first.
        if (h->rosterAsking) EndRoster(h);
        h->rosterAsking = true;
        h->rosterKey = key;
        h->rosterAddr = *master;
        h->rosterRound = static_cast<uint32_t>(h->random()) | 1u;
        h->rosterCallback = callback;
        h->rosterContext = context;
        const uint32_t now = Plat_Milliseconds();
        h->rosterDeadline = now + h->quietMs;
        h->rosterNextQuery = now + kQueryResendMs;
        SendRosterQuery(h);
        return kDpOk;
    }
    if (!inSession) return kDpFailed;
    std::vector<Player> sorted = h->players;
    std::sort(sorted.begin(), sorted.end(), [](const Player& a, const Player& b) { return a.id < b.id; });
    for (const Player& p : sorted) {
        DpPlayerRecord record{};
        record.id = p.id;
        std::snprintf(record.name, sizeof record.name, "%s", p.name.c_str());
        record.flags = p.id == h->localPlayer ? 1u : 0u;
        std::memcpy(record.blob, p.blob, kDpBlobSize);
        callback(context, &record);
    }
    DpPlayerRecord end{};
    end.id = kDpNoPlayer;
    callback(context, &end);
    return kDpOk;
}

int dpEnumPlayers(DpHandle* h, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t) {
    return EnumPlayers(h, desc, callback, context, false);
}

int dpEnumPlayersEx(DpHandle* h, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t) {
    return EnumPlayers(h, desc, callback, context, true);
}

int dpNumPlayers(DpHandle* h) {
    if (!h) return 0;
    dpPump(h);
    return static_cast<int>(h->players.size());
}

int dpGetPlayerName(DpHandle* h, uint16_t id, char* buffer, size_t size) {
    if (!h || !buffer || !size) return kDpFailed;
    dpPump(h);
    const Player* p = FindPlayer(h, id);
    if (!p) return kDpFailed;
    std::snprintf(buffer, size, "%s", p->name.c_str());
    return kDpOk;
}

int dpGetPlayerBlob(DpHandle* h, uint16_t id, uint8_t* blob, uint32_t* size) {
    if (!h || !blob || !size) return kDpFailed;
    dpPump(h);
    const Player* p = FindPlayer(h, id);
    if (!p) return kDpFailed;
    // Copies at most kDpBlobSize bytes and reports how many.
    const uint32_t n = std::min<uint32_t>(*size, kDpBlobSize);
    std::memcpy(blob, p->blob, n);
    *size = n;
    return kDpOk;
}

int dpSetPlayerBlob(DpHandle* h, uint16_t id, const uint8_t* blob, uint32_t size) {
    // Only the blob of this machine's own player can be set; a shorter one is padded with zeros.
    if (!h || !blob || size > kDpBlobSize) return kDpFailed;
    dpPump(h);
    if (id == kDpNoPlayer || id != h->localPlayer) return kDpFailed;
    Player* p = FindPlayer(h, id);
    if (!p) return kDpFailed;
    std::memset(p->blob, 0, kDpBlobSize);
    std::memcpy(p->blob, blob, size);
    if (h->role == Role::Master) {
        Writer w;
        w.U8(kMsgBlob);
        w.U16(id);
        w.Bytes(p->blob, kDpBlobSize);
        SendToPlayers(h, w, nullptr);
    } else {
        Writer w;
        w.U8(kMsgSetBlob);
        w.Bytes(p->blob, kDpBlobSize);
        SendMsg(h, h->master, w);
    }
    return kDpOk;
}

// ---------------------------------------------------------------------------------------------
// Messages.

int dpSend(DpHandle* h, uint16_t from, uint16_t to, int flags, const void* data, uint32_t size) {
    if (!h) return kDpFailed;
    // Size is checked before pumping, so an oversize message fails with kDpMessageTooBig even
    // outside a session.
    if (size > kDpMaxMessage) return kDpMessageTooBig;
    dpPump(h);
    // The sender must be this machine's own player, and the receiver 0 or a known player.
    if (!data || size == 0 || h->localPlayer == kDpNoPlayer || from != h->localPlayer) return kDpFailed;
    if (to != 0 && !FindPlayer(h, to)) return kDpFailed;
    const bool reliable = (flags & 1) != 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (h->role != Role::Master && h->role != Role::Member) return kDpFailed;
    const Pending pending = PendingOutput(h);
    // Refused when the worst peer already holds more than kDpQueueLimit unacknowledged reliable
    // bytes, unreliable sends included.
    if (pending.worstPeerBytes > kDpQueueLimit) {
        ++h->stats[reliable ? 3 : 2][2];
        return kDpQueueFull;
    }
    // Counted per receiver: 100 bytes to everyone with 4 players count 3 messages and 300 bytes;
    // to one player, 1 and 100.
    const uint32_t receivers = to == 0 ? static_cast<uint32_t>(h->players.size() > 0 ? h->players.size() - 1 : 0) : 1;
    for (const int kind : {reliable ? 3 : 2, 5}) {
        h->stats[kind][0] += size * receivers;
        h->stats[kind][1] += receivers;
    }
    h->sentBytesTotal += size * receivers;
    h->sentMessagesTotal += receivers;
    // A master routes in place; Route fails for a player neither present nor awaited, and that
    // gives kDpFailed.
    if (h->role == Role::Master) return Route(h, from, to, reliable, bytes, size, nullptr) ? kDpOk : kDpFailed;
    // A member's message to itself never leaves the machine.
    if (to == h->localPlayer) {
        QueueMessage(h, from, to, reliable, bytes, size);
        return kDpOk;
    }
    Writer w;
    w.U8(kMsgData);
    w.U16(from);
    w.U16(to);
    w.Bytes(bytes, size);
    // A member flushes ENet and the relays at once, so the message leaves without waiting for the
    // next pump.
    SendMsg(h, h->master, w, reliable);
    enet_host_flush(h->host);
    DrainLinks(h);
    return kDpOk;
}

int dpReceive(DpHandle* h, uint16_t* from, uint16_t* to, int /*flags*/, void* buffer, uint32_t* size) {
    // Callbacks queued ahead of a message are run here, in order, and the first game message ends
    // the call. A buffer smaller than the message takes its first bytes, and the rest is lost;
    // with no buffer, size comes back 0. Once the queue is empty, the session's lost result, if
    // any, is returned.
    if (!h) return kDpFailed;
    dpPump(h);
    while (!h->events.empty()) {
        Event e = std::move(h->events.front());
        h->events.pop_front();
        if (e.kind == Event::Message && !e.reliable) --h->unreliableQueued;
        switch (e.kind) {
        case Event::Session:
            e.sessionCallback(e.context, e.hasDesc ? e.data.data() : nullptr);
            continue;
        case Event::PlayerId:
            e.playerCallback(e.context, e.id);
            continue;
        case Event::Ping:
            e.pingCallback(e.id, e.a, e.b);
            continue;
        case Event::Server:
            // Server and roster callbacks are checked for null here; the others were checked when
            // queued.
            if (e.serverCallback) e.serverCallback(e.context, e.hasDesc ? &e.server : nullptr);
            continue;
        case Event::PlayerEnum:
            if (e.enumCallback) e.enumCallback(e.context, &e.record);
            continue;
        case Event::Message: {
            // Library notices (from 0) are not counted as received messages.
            if (e.from != 0) {
                const int kind = e.reliable ? 1 : 0;
                h->stats[kind][0] += static_cast<uint32_t>(e.data.size());
                ++h->stats[kind][1];
                h->stats[4][0] += static_cast<uint32_t>(e.data.size());
                ++h->stats[4][1];
            }
            if (from) *from = e.from;
            if (to) *to = e.to;
            const uint32_t capacity = size ? *size : 0;
            const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(e.data.size()));
            if (buffer && n) std::memcpy(buffer, e.data.data(), n);
            if (size) *size = buffer ? n : 0;
            return kDpOk;
        }
        }
    }
    return h->lostResult ? h->lostResult : kDpNoMessage;
}

int dpReadyToFreeze(DpHandle* h) {
    if (!h) return kDpFailed;
    dpPump(h);
    // Ready only when no reliable message waits in ENet for any live peer.
    return PendingOutput(h).messages > 0 ? kDpNotReady : kDpOk;
}

int dpMarkOutput(DpHandle* h, DpOutputMark* mark) {
    // Records, for each live peer slot, its connect id and the last reliable sequence number used
    // on each channel.
    if (!h || !mark) return kDpFailed;
    dpPump(h);
    mark->links.clear();
    for (size_t i = 0; i < h->host->peerCount; ++i) {
        const ENetPeer* peer = &h->host->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        DpOutputMark::Link link;
        link.peer = static_cast<uint32_t>(i);
        link.connection = peer->connectID;
        // At most as many channels as the mark has room for.
        for (size_t c = 0; c < peer->channelCount && c < std::size(link.sequence); ++c)
            link.sequence[c] = peer->channels[c].outgoingReliableSequenceNumber;
        mark->links.push_back(link);
    }
    return kDpOk;
}

int dpReadyToFreezeSince(DpHandle* h, const DpOutputMark& mark) {
    // Not ready while any reliable command queued at or before the mark still waits on the same
    // connection. Wrapping is handled by the signed difference: mark 2 and a command numbered
    // 65535 give -3, so that command counts as older.
    if (!h) return kDpFailed;
    dpPump(h);
    for (const DpOutputMark::Link& link : mark.links) {
        if (link.peer >= h->host->peerCount) continue;
        ENetPeer* peer = &h->host->peers[link.peer];
        // A slot since disconnected or reconnected, or whose far side left, holds nothing the mark
        // waits for.
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->connectID != link.connection || PeerLeft(h, peer))
            continue;
        for (ENetList* list : {&peer->sentReliableCommands, &peer->outgoingCommands})
            for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
                const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
                if (!command->packet || !(command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
                    continue;
                const size_t channel = command->command.header.channelID;
                if (channel >= std::size(link.sequence)) continue;
                // Sequence numbers wrap at 16 bits: at or before the mark's is queued before it.
                if (static_cast<int16_t>(command->reliableSequenceNumber - link.sequence[channel]) <= 0) return kDpNotReady;
            }
    }
    return kDpOk;
}

int dpGetStats(DpHandle* h, int kind, uint32_t* record, uint32_t size) {
    // size is in bytes and must hold kDpStatsWords words.
    if (!h || !record || kind < 0 || kind > 7 || size < kDpStatsWords * 4) return kDpFailed;
    dpPump(h);
    uint32_t words[kDpStatsWords];
    std::memcpy(words, h->stats[kind], sizeof words);
    // Word 2 is replaced by a matching counter for some kinds. Words 3 to 5 (pending reliable
    // messages and the send totals) are the same for every kind.
    if (kind == 0 || kind == 4) words[2] = h->counters.unreliableOverflow;
    if (kind == 1) words[2] = h->counters.droppedMessages;
    if (kind == 5) words[2] = h->stats[2][2] + h->stats[3][2];
    if (kind == 6) words[2] = h->counters.droppedDatagrams;
    words[3] = PendingOutput(h).messages;
    words[4] = h->sentBytesTotal;
    words[5] = h->sentMessagesTotal;
    std::memcpy(record, words, sizeof words);
    return kDpOk;
}

// ---------------------------------------------------------------------------------------------
// Player data, kicks and pings.

int dpGetPlayerData(DpHandle* h, uint16_t id, uint16_t key, void* buffer, uint32_t* size, int /*flags*/) {
    if (!h || !size) return kDpFailed;
    dpPump(h);
    const DataEntry* e = FindData(h, id, key);
    if (!e) return kDpFailed;
    const uint32_t stored = static_cast<uint32_t>(e->value.size());
    // Too small or no buffer: size is set to the stored length and the call fails, so the caller
    // can ask again. An empty value needs no buffer.
    if (stored > *size || (!buffer && stored)) {
        *size = stored;
        return kDpFailed;
    }
    if (stored) std::memcpy(buffer, e->value.data(), stored);
    *size = stored;
    return kDpOk;
}

int dpSetPlayerData(DpHandle* h, uint16_t id, uint16_t key, const void* data, uint32_t size, int /*flags*/) {
    if (!h || (!data && size)) return kDpFailed;
    if (size > static_cast<uint32_t>(kDpMaxData)) return kDpMessageTooBig;
    dpPump(h);
    // Only a handle with a player in a session may write, and only for a player present.
    if ((h->role != Role::Master && h->role != Role::Member) || h->localPlayer == kDpNoPlayer) return kDpFailed;
    if (!FindPlayer(h, id)) return kDpFailed;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (h->role == Role::Master) {
        StoreAndPublish(h, id, key, bytes, size, nullptr);
        return kDpOk;
    }
    // Read back at once here; the master orders it among the others' writes.
    DataEntry* e = FindOrAddData(h, id, key);
    if (!e) return kDpFailed;
    e->value.assign(bytes, bytes + size);
    // Counted until the master's ordered copy comes back as kind 1, so values from others ordered
    // before it do not replace it.
    ++e->outstanding;
    Writer w;
    w.U8(kMsgSetData);
    w.U16(id);
    w.U16(key);
    w.Bytes(bytes, size);
    SendMsg(h, h->master, w);
    return kDpOk;
}

int dpDestroyPlayer(DpHandle* h, uint16_t id) {
    if (!h) return kDpFailed;
    dpPump(h);
    if (h->localPlayer == kDpNoPlayer || !FindPlayer(h, id)) return kDpFailed;
    // Destroying one's own player leaves the session. Another player can be removed only by the
    // host, the lowest id.
    if (id == h->localPlayer) return dpClose(h);
    if (!IsLowest(h, h->localPlayer)) return kDpFailed;  // the host only
    if (h->role == Role::Master) {
        KickPlayer(h, id);
        return kDpOk;
    }
    if (h->role != Role::Member) return kDpFailed;
    Writer w;
    w.U8(kMsgDestroy);
    w.U16(id);
    SendMsg(h, h->master, w);
    return kDpOk;
}

int dpPingUser(DpHandle* h, uint16_t id, uint16_t sequence, DpPingCallback callback) {
    if (!h || !callback) return kDpFailed;
    dpPump(h);
    if ((h->role != Role::Master && h->role != Role::Member) || h->localPlayer == kDpNoPlayer || !FindPlayer(h, id))
        return kDpFailed;
    // Each ping gets a new token, so a late answer to an earlier ping does not match this one.
    const DpHandle::PingWait wait{id, sequence, h->nextToken++, Plat_Milliseconds(), callback};
    // Pinging oneself is answered at once, with a round trip of 0.
    if (id == h->localPlayer) {
        RecordPing(h, wait, true, 0);
        return kDpOk;
    }
    h->pings.push_back(wait);
    SendPing(h, id, wait.token, 0);
    return kDpOk;
}

// ---------------------------------------------------------------------------------------------
// The lobby server.

bool dpValidServerName(const char* name) {
    // 1 to kDpMaxServerName characters, each printable ASCII other than the blank (33 to 126).
    if (!name) return false;
    const size_t length = std::strlen(name);
    if (length == 0 || length > static_cast<size_t>(kDpMaxServerName)) return false;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c >= 127) return false;
    }
    return true;
}

bool dpServe(DpHandle* h, const char* name, std::string* error) {
    // Turns an idle handle into a lobby server. Its room has no player of its own, holds the name
    // at offset 23 of the description (at most 31 characters there) and an odd random key, and
    // sets the lobby, server-room and joinable flags.
    if (!h) return false;
    if (!dpValidServerName(name)) {
        if (error) *error = "a server name has 1 to 127 characters, no blanks";
        return false;
    }
    if (h->role != Role::None) {
        if (error) *error = "the handle is in a session already";
        return false;
    }
    uint8_t desc[kDpDescSize] = {};
    desc[0] = '_';
    std::snprintf(reinterpret_cast<char*>(desc + 23), 32, "%s", name);
    h->role = Role::Master;
    std::memcpy(h->desc, desc, kDpDescSize);
    SetU16At(h->desc + kDpDescKey, static_cast<uint16_t>(h->random() | 1u));
    h->desc[kDpDescFlags] = kDpLobbyRoom | kDpServerRoom | kDpJoinable;
    StampDesc(h);
    h->serving = true;
    h->serverName = name;
    return true;
}

int dpEnumServersEx(DpHandle* h, uint32_t timeoutMs, uint16_t /*species*/, DpServerCallback callback, void* context) {
    // Unlike dpEnumSessions, a running pass is replaced without its end event; the new round makes
    // late answers to the old pass count for nothing.
    if (!h || !callback) return kDpFailed;
    dpPump(h);
    const uint32_t now = Plat_Milliseconds();
    h->serverEnum = true;
    h->serverCallback = callback;
    h->serverContext = context;
    h->serverStart = h->serverLastNews = now;
    h->serverTimeout = timeoutMs;
    h->serverNextQuery = now + kQueryResendMs;
    h->serverRound = static_cast<uint32_t>(h->random()) | 1u;
    h->serversSeen.clear();
    SendServerQueries(h);
    return kDpOk;
}

int dpEnumServers(DpHandle* h, uint32_t timeoutMs, DpServerCallback callback, void* context) {
    if (!h) return kDpFailed;
    if (callback) return dpEnumServersEx(h, timeoutMs, 0, callback, context);
    // Stops a search: no more answers, not even its end.
    h->serverEnum = false;
    for (auto it = h->events.begin(); it != h->events.end();) {
        if (it->kind == Event::Server) it = h->events.erase(it);
        else ++it;
    }
    return kDpOk;
}

namespace {

// Waits (pumping) for a server to answer: by name, or any at the given address.
bool LookUpServer(DpHandle* h, const std::string& name, const Addr* at) {
    const uint32_t round = static_cast<uint32_t>(h->random()) | 1u;
    const uint32_t start = Plat_Milliseconds();
    uint32_t nextQuery = start;
    // Entries for this name or address are forgotten first, so only an answer heard during this
    // wait counts.
    h->knownServers.erase(std::remove_if(h->knownServers.begin(), h->knownServers.end(),
                                         [&](const auto& k) { return (!name.empty() && k.name == name) || (at && k.addr == *at); }),
                          h->knownServers.end());
    // Asks every 100 ms for up to kServerLookUpMs, pumping every handle of the process and
    // sleeping 5 ms between turns; the call blocks all that time.
    while (Plat_Milliseconds() - start < kServerLookUpMs) {
        if (static_cast<int32_t>(Plat_Milliseconds() - nextQuery) >= 0) {
            nextQuery = Plat_Milliseconds() + kQueryResendMs;
            Writer w;
            w.U32(round);
            w.U32(Plat_Milliseconds());
            if (at) {
                // Port 0 asks the whole port range at that address.
                if (at->port) WireSend(h, *at, kWireServerQuery, w.Get().data(), w.Get().size());
                else
                    for (int i = 0; i < kPortRange; ++i)
                        WireSend(h, Addr{at->ip, static_cast<uint16_t>(h->base + i)}, kWireServerQuery, w.Get().data(),
                                 w.Get().size());
            } else {
                for (const Addr& to : QueryTargets(h)) WireSend(h, to, kWireServerQuery, w.Get().data(), w.Get().size());
            }
        }
        // Every handle of the process goes on meanwhile: the server may be one of them.
        for (DpHandle* other : g_handles)
            if (other != h) dpPump(other);
        dpPump(h);
        for (const auto& k : h->knownServers)
            if ((!name.empty() && k.name == name) || (name.empty() && at && (k.addr == *at || (!at->port && k.addr.ip == at->ip)))) {
                h->hasServer = true;
                h->serverAddr = k.addr;
                h->serverKey = k.key;
                return true;
            }
        Plat_Sleep(5);
    }
    return false;
}

}  // namespace

int dpSetGameServerEx(DpHandle* h, const char* name, uint16_t /*species*/) {
    if (!h || !dpValidServerName(name)) return kDpFailed;
    dpPump(h);
    // A server the last search heard is taken at its word; another is looked for now.
    for (const auto& k : h->knownServers)
        if (k.name == name) {
            h->hasServer = true;
            h->serverAddr = k.addr;
            h->serverKey = k.key;
            return kDpOk;
        }
    return LookUpServer(h, name, nullptr) ? kDpOk : kDpFailed;
}

int dpSetGameServer(DpHandle* h, const char* address) {
    // address is "host" or "host:port", IPv4 only. The last colon splits off the port. With no
    // port, the whole range on that host is asked.
    if (!h || !address || !*address) return kDpFailed;
    std::string host = address;
    int port = 0;
    if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
        if (port <= 0 || port > 65535) return kDpFailed;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return kDpFailed;
    const Addr at{reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr, static_cast<uint16_t>(port)};
    freeaddrinfo(found);
    return LookUpServer(h, "", &at) ? kDpOk : kDpFailed;
}

// ---------------------------------------------------------------------------------------------
// Final standings.

namespace {
int AppendResult(const std::string& line) {
    // The file is opened, appended to and closed again for each line.
    FILE* file = Plat_OpenFile(Plat_ProfilePath("netresult.log"), "a");
    if (!file) return kDpFailed;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
    return kDpOk;
}
}  // namespace

int _dax7(DpHandle* h, int /*flags*/) { return h ? AppendResult("start") : kDpFailed; }

int _dax8(DpHandle* h, uint16_t id, int code, int32_t value) {
    if (!h || code < 4355 || code > 4358) return kDpFailed;
    // Appends a line of id, code and value, separated by blanks.
    return AppendResult(std::to_string(id) + " " + std::to_string(code) + " " + std::to_string(value));
}

int _dax9(DpHandle* h) { return h ? AppendResult("end") : kDpFailed; }

int _daoot(DpHandle* h) {
    if (!h) return kDpFailed;
    // Does nothing but say so on standard error and succeed.
    std::fprintf(stderr, "net: no modem or dial-up links on this system; nothing to do after a link opens\n");
    return kDpOk;
}

// A null hook sends trace lines back to standard error, under GRAVENHOLT_TRACE.
void dpSetTraceHook(void (*hook)(const char* line)) { g_traceHook = hook; }

// ---------------------------------------------------------------------------------------------
// The fuzz target's doors.

void dpInjectDatagram(DpHandle* h, uint16_t fromPort, const uint8_t* data, size_t size) {
    // Handles the bytes as if they came from that loopback port, then pumps.
    if (!h) return;
    HandleDatagram(h, Addr{htonl(INADDR_LOOPBACK), fromPort}, data, size);
    dpPump(h);
}

void dpInjectMessage(DpHandle* h, int member, int channel, const uint8_t* data, size_t size) {
    // Feeds a session message through the normal reader. A master takes it from the member at that
    // index, or else from a new joined phantom. An idle handle first becomes a member of a phantom
    // master. Phantoms have no peer, so SendMsg skips whatever is sent to them.
    if (!h) return;
    Member* m = nullptr;
    if (h->role == Role::Master) {
        if (member >= 0 && member < static_cast<int>(h->members.size())) m = h->members[member].get();
        if (!m) {
            auto phantom = std::make_unique<Member>();
            phantom->joined = true;
            m = phantom.get();
            h->members.push_back(std::move(phantom));
        }
    } else {
        if (h->role == Role::None) {
            // A phantom session with a phantom master, so that a member's reader is reached.
            auto phantom = std::make_unique<Member>();
            h->master = phantom.get();
            h->members.push_back(std::move(phantom));
            h->role = Role::Member;
        }
        m = h->master;
    }
    HandleMessage(h, m, channel, data, size);
}
