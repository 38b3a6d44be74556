// What the session library's files share: the handle, its members and players, the constants
// and the helpers one file defines and another calls. Internal to src/platform/netlib/.
#pragma once
#include <enet/enet.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/netlib/budget.h"
#include "platform/netlib/dp.h"
#include "platform/netlib/wire.h"

namespace netinternal {

using netwire::Reader;
using netwire::Writer;
using netwire::kHeaderSize;


// An IPv4 address (network byte order) and a port (host byte order).
struct Addr {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const Addr& o) const { return ip == o.ip && port == o.port; }
};

// Sends one datagram from the handle's public socket.
void RawSend(DpHandle* handle, const Addr& to, const uint8_t* data, size_t size);

// Every datagram a handle sends passes here: lost, duplicated, held back behind the next one,
// delayed, or preceded by garbage (random bytes, or a mutated copy of the datagram), as the
// handle's faults say. Without faults it is sent at once.
class FaultWire {
public:
    // Where the wire's datagrams go instead of the handle's socket (tests).
    using Sink = void (*)(void* context, const Addr& to, const uint8_t* data, size_t size);
    void Configure(DpHandle* handle, const DpFaults& faults, uint32_t salt);
    void SetSink(Sink sink, void* context) {
        m_sink = sink;
        m_sinkContext = context;
    }
    void Send(const Addr& to, std::vector<uint8_t> bytes, uint32_t now, DpCounters& counters);
    // Sends what is due (delayed datagrams; a held-back one after a while).
    void Flush(uint32_t now, DpCounters& counters);

private:
    struct Held {
        uint32_t due;
        Addr to;
        std::vector<uint8_t> bytes;
    };
    bool Roll(int percent);
    uint32_t Next();
    void Deliver(const Addr& to, std::vector<uint8_t> bytes, uint32_t now);
    void Emit(const Addr& to, const uint8_t* data, size_t size);
    std::vector<uint8_t> Garbage(const std::vector<uint8_t>& real, DpCounters& counters);

    DpHandle* m_handle = nullptr;
    DpFaults m_faults;
    uint64_t m_state = 1;
    std::deque<Held> m_delayed;  // in due order (one delay for all)
    bool m_holding = false;
    Held m_held;
    Sink m_sink = nullptr;
    void* m_sinkContext = nullptr;
};

constexpr uint16_t kDefaultPortBase = 47600;
constexpr int kPortRange = 16;
constexpr int kMaxLinks = 32;
constexpr int kMaxPeers = 32;
constexpr int kMaxPlayers = 64;
constexpr uint16_t kMaxPlayerId = 65000;  // the highest id a master hands out
constexpr size_t kMaxRosterListed = 40;   // players in one answer to a search's player list
constexpr size_t kMaxUnreliableQueued = 256;
constexpr uint32_t kQuietEnumMs = 750;
constexpr uint32_t kQueryResendMs = 100;
constexpr uint32_t kJoinTimeoutMs = 15000;
// A LAN answers within milliseconds: a joiner's first resends come sooner than ENet's default.
constexpr uint32_t kInitialRoundTripMs = 100;
constexpr uint32_t kKeepAliveMs = 1000;
// ENet never ends a peer before the library's own liveness time-out does: its own time-outs are
// set well above it (the handle's liveness + these).
constexpr uint32_t kEnetTimeoutMinMs = 40000;
constexpr uint32_t kEnetTimeoutMaxMs = 80000;
constexpr uint32_t kEnetTimeoutLimit = 32;
constexpr uint32_t kServerRegisterMs = 1000;
constexpr uint32_t kRejoinRetryMs = 100;
// The secret a player's machine proves when it rejoins after the master's succession.
constexpr size_t kRejoinSecretSize = 16;
constexpr uint32_t kServerLookUpMs = 2000;  // a server not heard by the last search is looked for this long
constexpr uint32_t kRegisteredExpireMs = 3500;
constexpr size_t kMaxRegistered = 64;
constexpr size_t kMaxRegisteredPerAddress = 8;  // games one IP address may list on a lobby server
constexpr size_t kRegisteredKeptForFirst = kMaxRegistered / 2;  // listings only a machine's first game takes
constexpr uint32_t kCookieEpochMs = 60000;      // a cookie holds for one to two of these
constexpr size_t kMaxCookies = 64;              // cookies a handle keeps, the newest
constexpr size_t kMaxStore = 4096;
// ENet doubles the wait before each resend of a reliable command without end; on a lossy LAN
// that leaves a message waiting for many seconds after a run of losses, so the wait is capped.
constexpr uint32_t kMaxResendWaitMs = 500;
constexpr int kChannelReliable = 0;
constexpr int kChannelUnreliable = 1;

struct Member {
    ENetPeer* peer = nullptr;  // null: a phantom of the fuzz door
    bool joined = false;
    uint16_t player = kDpNoPlayer;
    uint32_t lastSend = 0;
    uint32_t lastHeard = 0;
    bool loading = false;  // it said it is loading its mission (or the master's launch implies it)
    // Master: the challenge a joiner of a session with a password must answer before it joins.
    bool challenged = false;
    uint8_t challenge[16] = {};
};

struct Player {
    uint16_t id = 0;
    std::string name;
    uint8_t blob[kDpBlobSize] = {};
    Addr addr;  // its machine's public address; 0 for the master's own (the member knows it)
    // SHA-256 of the secret its machine alone was given when it was made: a machine that asks a
    // new master to take it back as this player proves it holds the secret (RejoinCheck).
    std::array<uint8_t, 32> rejoinCheck{};
};

// One value of the player data store.
struct DataEntry {
    uint16_t player = 0, key = 0;
    uint32_t version = 0;
    std::vector<uint8_t> value;
    int outstanding = 0;  // own writes not yet ordered by the master
};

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
    uint16_t id = kDpNoPlayer;
};

// The library's trace lines: to the tests' hook when one is set, else to standard error when
// GRAVENHOLT_TRACE asks for them.
extern void (*g_traceHook)(const char* line);
__attribute__((format(printf, 1, 2))) void Trace(const char* format, ...);


// The largest datagram a handle reads: our header around ENet's largest.
constexpr size_t kMaxDatagram = kHeaderSize + ENET_PROTOCOL_MAXIMUM_MTU;

struct Link {
    Addr remote;
    int fd = -1;
    uint16_t localPort = 0;
    uint32_t lastUsed = 0;
    uint32_t opened = 0;
    bool incoming = false;   // opened by a stranger's connect, not by our own
    bool connected = false;  // its ENet peer has been connected once
    DatagramBudget budget;   // its datagrams this second (kLinkDatagramsPerSecond)
    uint32_t peak = 0;       // the most it brought in one second so far
};

// The datagrams one link may bring in a second at the public socket before the relay hop; the
// rest are dropped there, before they cost a relay send, ENet's receive and its service. An honest
// copy's link brought at most 251 a second in the multiplayer process tests (joins through the
// lobby, late joiners taking the whole world, eight copies fighting under faults), 114 in the
// loss check's eight-copy fight and 78 in the forger check's runs without the flood; the forger's
// flood brought 1714 to 2069 a second on its one link. Four times the honest peak: a burst of
// resends after a stall has room, and a flood loses half or more of what it sends.
constexpr uint32_t kLinkDatagramsPerSecond = 1000;
// What a link brings through in each second that follows straight on one in which more than that
// budget came: a flood, since no honest copy comes near it, so no honest link ever meets this
// figure. It lies below the honest peak all the same: a link squeezed to it that then brings no
// more than the budget has the whole budget again the second after (DatagramBudget judges what
// came, not what it dropped), so even an honest copy that once burst past the budget loses one
// second's surplus at most. A flooding link's datagrams cost this side a relay hop, ENet's read
// and the game's judging each, and most of that cost goes with the datagrams dropped here
// instead; the share still carries the flooder's own acknowledgements and reliable messages, so
// its link stays up and what it forges is heard, and refused, on every copy.
constexpr uint32_t kLinkDatagramsPerSecondFlooding = 100;

// A link a stranger's connect opened whose ENet peer has not connected within this long is
// closed (a real joiner's handshake takes milliseconds; a forged connect never completes).
constexpr uint32_t kHalfOpenLinkMs = 10000;
// Half-open links one IP address may hold at once (more than a LAN party starts at once).
constexpr int kMaxHalfOpenPerAddress = 8;

// A relay socket idle this long, with no ENet peer on it, is closed.
constexpr uint32_t kLinkIdleMs = 30000;

enum class Role { None, Opening, Master, Member, Rejoining };

extern bool g_enetReady;
extern std::vector<DpHandle*> g_handles;  // live handles of the process, oldest first

}  // namespace netinternal

using namespace netinternal;

struct DpHandle {
    bool loading = false;  // this machine is loading its mission (dpSetLoading)
    std::string path;
    std::string description;
    int fd = -1;
    uint16_t port = 0;
    uint32_t bindIp = 0;  // the address the public socket is bound to (GRAVENHOLT_NET_ADDRESS); 0 any
    uint16_t base = kDefaultPortBase;
    ENetHost* host = nullptr;
    Addr enetAddr;
    std::vector<Link> links;
    netinternal::FaultWire wire;
    DpCounters counters;
    DpRelayJudge relayJudge = nullptr;  // dpSetRelayJudge
    void* relayJudgeContext = nullptr;
    std::mt19937 random{std::random_device{}()};

    // The session.
    Role role = Role::None;
    uint8_t desc[kDpDescSize] = {};  // the password check text in it hidden (kDpHiddenPassword)
    uint8_t password[kDpDescPasswordSize] = {};  // the session's check text, or the joiner's
    int openFailure = 0;  // dpOpenFailure
    std::vector<std::unique_ptr<Member>> members;  // master: the members; member: the master
    Member* master = nullptr;                      // member side
    std::vector<Player> players;
    uint16_t localPlayer = kDpNoPlayer;
    std::array<uint8_t, kRejoinSecretSize> rejoinSecret{};  // the local player's, from its master
    std::string pendingName;
    bool creatingPlayer = false;
    uint16_t nextId = 40;
    bool lost = false;

    DpSessionCallback openCallback = nullptr;
    void* openContext = nullptr;
    uint32_t openDeadline = 0;
    DpPlayerIdCallback createCallback = nullptr;
    void* createContext = nullptr;

    // Enumeration.
    bool enumerating = false;
    DpSessionCallback enumCallback = nullptr;
    void* enumContext = nullptr;
    uint32_t enumStart = 0, enumLastNews = 0, enumTimeout = 0, enumNextQuery = 0, enumRound = 0;
    bool enumFiltered = false;
    uint8_t enumFilter[kDpDescSize] = {};
    std::vector<uint16_t> enumSeen;
    std::vector<std::pair<uint16_t, Addr>> knownSessions;  // key -> the master's address

    std::deque<Event> events;
    size_t unreliableQueued = 0;
    bool pumping = false;
    // The relay links' last drain: ENet's count of datagrams sent and the time then. Only ENet
    // writes to the links, so while it has sent nothing since, within the same millisecond,
    // they hold nothing new (DrainLinks).
    uint32_t linksDrainedSent = 0;
    uint32_t linksDrainedAt = 0;
    bool linksDrained = false;
    // What every pump is measured by (QueryPump): the datagrams this handle read from and sent
    // through its public socket, and the events it queued, since it was made.
    uint64_t publicRead = 0, publicSent = 0, eventsQueued = 0;
    // A pump that found nothing: it read, sent and queued nothing and changed no member, player or
    // link. Until the clock's next millisecond, or until another handle of this process sends a
    // datagram, a query's pump would find the same (QueryPump). Any other call's pump clears it.
    struct QuietPump {
        bool valid = false;
        uint32_t at = 0;
        uint64_t othersSent = 0;
    } quiet;
    // Datagrams dropped past their link's budget of a second, and the most one link brought in one
    // (ended) second: what the budget did, for the tests and the measures of an honest peak.
    uint32_t budgetDropped = 0;
    uint32_t linkPeak = 0;
    int refs = 1;  // dpCreate and every resume of "freeze.dat"
    int lossIn = 0;

    // Liveness and the master's succession.
    uint32_t timeoutMs = kDpDefaultTimeoutMs;
    uint32_t quietMs = kQuietEnumMs;  // a search's pass ends after this long without news
    int lostResult = 0;  // what dpReceive gives once the queue is read: 12 or 16
    Addr masterAddr;
    uint16_t highestId = 0;
    std::vector<uint16_t> awaiting;  // new master: members expected back
    // The addresses of machines kicked out of this session: refused for the rest of it, by its
    // master and by any member that masters it later.
    std::vector<Addr> kickedOut;
    // New master: where each member expected back was last known, so that one that comes back as
    // a newcomer (it left on its way back, before its goodbye had a link to go by) is known.
    std::vector<std::pair<uint16_t, Addr>> awaitedAt;
    // Member: players that said on the public socket that they left (they had no link to this
    // machine for it), while this one may not yet have read its master's goodbye; the next
    // election leaves them out.
    std::vector<uint16_t> leftBeforeElection;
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
    bool d7Pending = false;
    bool lossWasSilence = false;
    uint32_t rejoinDeadline = 0;
    uint32_t retryAt = 0;

    // Reliable messages as a sender keeps them for a master's fall: what this machine sent lately
    // (its serial, receiver, bytes, when), sent again once the session has its new master, and
    // the newest serial taken from each sender, so nothing counts twice. Own player data written
    // while the master was silent or gone is written again then too.
    struct Sent {
        uint32_t serial = 0;
        uint16_t to = 0;
        std::vector<uint8_t> bytes;
        uint32_t at = 0;
    };
    uint32_t nextSerial = 0;
    std::vector<Sent> sentLately;
    std::vector<std::pair<uint16_t, uint32_t>> takenSerial;  // sender, newest serial
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> ownWritesAgain;  // key, value
    bool repeatPending = false;  // a member rejoining: repeat once its new master took it back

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
        uint8_t desc[kDpDescSize];
        uint32_t seen;
    };
    std::vector<Registered> registered;
    uint8_t cookieSecret[16] = {};
    bool cookieSecretSet = false;
    std::vector<std::pair<Addr, std::array<uint8_t, netwire::kCookieSize>>> cookies;  // given to this handle
    std::vector<std::pair<Addr, uint32_t>> toldVersion;  // addresses told this wire version, and when
    bool hasServer = false;
    Addr serverAddr;
    uint16_t serverKey = 0;
    uint32_t lastRegister = 0;
    bool listingRefused = false;  // the lobby server said so (once a session)
    bool serverEnum = false;
    DpServerCallback serverCallback = nullptr;
    void* serverContext = nullptr;
    uint32_t serverStart = 0, serverLastNews = 0, serverTimeout = 0, serverNextQuery = 0, serverRound = 0;
    std::vector<std::string> serversSeen;
    struct KnownServer {
        std::string name;
        Addr addr;
        uint16_t key;
        uint16_t players;
    };
    std::vector<KnownServer> knownServers;

    // dpEnumPlayersEx on another session.
    bool rosterAsking = false;
    uint16_t rosterKey = 0;
    uint32_t rosterRound = 0, rosterDeadline = 0, rosterNextQuery = 0;
    Addr rosterAddr;
    DpPlayerCallback rosterCallback = nullptr;
    void* rosterContext = nullptr;
};

namespace netinternal {

// handle.cpp
uint32_t TimeoutFromEnvironment();
uint32_t SearchQuietFromEnvironment();
uint16_t PortBase();
int OpenUdp(uint32_t ip, uint16_t port, uint16_t* boundPort);
void SendTo(int fd, const Addr& to, const uint8_t* data, size_t size);
std::string NormalisePath(const char* path);

// relay.cpp
// Datagrams sent from the public sockets of every handle of this process (see QueryPump).
uint64_t PublicSentByAll();
void CountPublicSend(DpHandle* h);
// The pump of a call that only reads (a message, the players, their data, the statistics): it
// is left out when this handle's last such pump found nothing, in the same millisecond, and no
// other handle of the process has sent anything since, so a frame's many questions to a quiet
// library do not each read the sockets again.
void QueryPump(DpHandle* h);
void WireSend(DpHandle* h, const Addr& to, uint8_t kind, const uint8_t* body, size_t size);
Link* FindLinkByRemote(DpHandle* h, const Addr& remote);
Link* LinkFor(DpHandle* h, const Addr& remote, bool incoming = false);
ENetAddress EnetAddressOf(uint16_t localPort);

// players.cpp
Player* FindPlayer(DpHandle* h, uint16_t id);

// sessions.cpp
void StampDesc(DpHandle* h);
void ApplyGameDesc(uint8_t* dst, const uint8_t* src);
void HidePassword(DpHandle* h);
void TakePassword(DpHandle* h, const uint8_t* given);
// The proof a joiner gives of the session's password check text, for the master's challenge.
std::array<uint8_t, 32> PasswordProof(const uint8_t* challenge, uint16_t key, const uint8_t* password);

// relay.cpp
void PushEvent(DpHandle* h, Event event);

// sessions.cpp
void QueueSessionCallback(DpHandle* h, DpSessionCallback callback, void* context, const uint8_t* desc);

// players.cpp
void QueuePlayerCallback(DpHandle* h, DpPlayerIdCallback callback, void* context, uint16_t id);

// relay.cpp
void QueueMessage(DpHandle* h, uint16_t from, uint16_t to, bool reliable, const uint8_t* data, size_t size);

// players.cpp
void QueueNotice(DpHandle* h, const char* code, const Player& player);

// relay.cpp
// False when the member has no link that takes the message (none, or one no longer connected).
bool SendMsg(DpHandle* h, Member* m, const Writer& w, bool reliable = true);

// players.cpp
Writer PlayerAddedMsg(const DpHandle* h, const Player& p);
Addr AddressOf(const DpHandle* h, const Member* m);
// Where the other members reach a member (the master records it so): see messages.cpp.
Addr ReachableAddressOf(const DpHandle* h, const Member* m);
DataEntry* FindData(DpHandle* h, uint16_t player, uint16_t key);
DataEntry* FindOrAddData(DpHandle* h, uint16_t player, uint16_t key);
void DropData(DpHandle* h, uint16_t player);
Writer PlayerDataMsg(const DataEntry& e, uint8_t kind);
void QueueDataNotice(DpHandle* h, const DataEntry& e);

// sessions.cpp
void QueueCode(DpHandle* h, const char* code);
Writer DescMsg(DpHandle* h, uint8_t type);
void BroadcastDesc(DpHandle* h);

// relay.cpp
void SendToPlayers(DpHandle* h, const Writer& w, const Member* except, bool reliable = true);

// sessions.cpp
void ResetSession(DpHandle* h);

// players.cpp
void RemovePlayerRecord(DpHandle* h, uint16_t id);

// sessions.cpp
void FailPending(DpHandle* h);
void ResetPeers(DpHandle* h);
void EndSession(DpHandle* h, int result, bool notice);

// election.cpp
void DropMaster(DpHandle* h);
void LoseMaster(DpHandle* h, bool silent);
void Elect(DpHandle* h);
void ConnectElected(DpHandle* h);
void RejoinFailed(DpHandle* h);
void NoticeLeaving(DpHandle* h);
void HeardLeaving(DpHandle* h, const Addr& from, uint16_t key, uint16_t id);
void ForgetAwaited(DpHandle* h, uint16_t id);

// players.cpp
void RemovePlayer(DpHandle* h, uint16_t id);

// election.cpp
bool PeerLeft(const DpHandle* h, const ENetPeer* peer);
void NoteLeft(DpHandle* h, ENetPeer* peer);
void RemoveMember(DpHandle* h, Member* m);

// players.cpp
// A new player with a fresh rejoin secret, given to the caller for the player's machine.
uint16_t AssignPlayer(DpHandle* h, const std::string& name, std::array<uint8_t, kRejoinSecretSize>* secret);
std::array<uint8_t, 32> RejoinCheck(const uint8_t* secret);

// repeat.cpp
// New master: a reliable message for a member not back yet waits for it; false when the player
// is not awaited.
bool HoldFor(DpHandle* h, uint16_t player, const Writer& w);
// New master: what was held for a member that is back goes to it now.
void SendHeld(DpHandle* h, Member* m);

// relay.cpp
// serial: the sender's, for a reliable message (0: none, sent as kMsgData).
bool Route(DpHandle* h, uint16_t from, uint16_t to, bool reliable, const uint8_t* data, size_t size, const Member* by,
           uint32_t serial = 0);

// repeat.cpp
// A sender's next serial; the message is kept for a master's fall.
uint32_t KeepSent(DpHandle* h, uint16_t to, const uint8_t* data, size_t size);
// Whether a serial from the sender is new here (and now taken).
bool TakeSerial(DpHandle* h, uint16_t from, uint32_t serial);
// The master was lost: own writes it may never have ordered are kept for the next one.
void KeepOwnWrites(DpHandle* h);
// The session has its new master (this machine, or the one it rejoined): what was kept goes again.
void RepeatAfterElection(DpHandle* h);
void ForgetSent(DpHandle* h);

// election.cpp
bool IsLowest(const DpHandle* h, uint16_t id);

// relay.cpp
void DropDatagram(DpHandle* h, const Addr& from, size_t size, const char* why);
void DropMessage(DpHandle* h, uint8_t type, size_t size, const char* why);
// A member's message the master refuses: the trace line names the sender (its player, 64001
// before it has one, and its port).
void DropMessageFrom(DpHandle* h, const Member* m, uint8_t type, size_t size, const char* why);

// players.cpp
void DropPlayerData(DpHandle* h, uint16_t player, uint16_t key, size_t size);
void StoreAndPublish(DpHandle* h, uint16_t player, uint16_t key, const uint8_t* data, size_t size, const Member* writer);
void KickPlayer(DpHandle* h, uint16_t id);
void RoutePing(DpHandle* h, uint16_t from, uint16_t to, uint32_t token, uint8_t answer);
void SendPing(DpHandle* h, uint16_t to, uint32_t token, uint8_t answer);
void RecordPing(DpHandle* h, const DpHandle::PingWait& wait, bool answered, uint32_t roundTrip);
void PingArrived(DpHandle* h, uint16_t from, uint32_t token, uint8_t answer);

// messages.cpp
void MasterMessage(DpHandle* h, Member* m, bool reliable, Reader& r, uint8_t type);
void MemberMessage(DpHandle* h, bool reliable, Reader& r, uint8_t type);
void HandleMessage(DpHandle* h, Member* m, int channel, const uint8_t* data, size_t size);

// search.cpp
bool FilterMatches(const DpHandle* h, const uint8_t* desc);
void NoteSession(DpHandle* h, uint16_t key, const Addr& from);
void ReportSession(DpHandle* h, const uint8_t* desc);
void NoteServer(DpHandle* h, const std::string& name, const Addr& from, uint16_t key, uint16_t players);
int RoomPlayers(const DpHandle* h);
bool StampedDesc(const uint8_t* desc);
bool PlausibleDesc(const uint8_t* desc);
void HandleDatagram(DpHandle* h, const Addr& from, const uint8_t* data, size_t size);
std::vector<Addr> QueryTargets(DpHandle* h);
void SendQueries(DpHandle* h);
void SendQueryTo(DpHandle* h, const Addr& to);
std::array<uint8_t, netwire::kCookieSize> MakeCookie(DpHandle* h, const Addr& a, uint32_t epoch);
bool CookieHolds(DpHandle* h, const Addr& from, const uint8_t* cookie);
void SendCookie(DpHandle* h, const Addr& to, uint32_t round);
void KeepCookie(DpHandle* h, const Addr& from, const uint8_t* cookie);
std::array<uint8_t, netwire::kCookieSize> CookieOf(const DpHandle* h, const Addr& to);
bool PaddedQuery(Reader& r);
void OtherVersion(DpHandle* h, const Addr& from, const uint8_t* data, size_t size);
void SendServerQueries(DpHandle* h);
void SendRosterQuery(DpHandle* h);
// A game this handle masters, announced to its lobby server: the description and the cookie the
// server gave this address (zeros before it gave one, which gets one).
bool Registering(const DpHandle* h);
void SendRegistration(DpHandle* h);
void EndRoster(DpHandle* h);
void RunServerTimers(DpHandle* h, uint32_t now);

// enetcheck.cpp
// Why the datagram (ENet's bytes, after our header) is no whole ENet connect whose checksum
// holds; null when it is one.
const char* EnetConnectFault(DpHandle* h, const uint8_t* data, size_t size);
// The handle whose ENet host is being serviced now (set by ServiceEnet), for the check below.
extern thread_local DpHandle* t_servicing;
// ENet's intercept: 1 (dropped, counted and traced) for a datagram ENet would drop unsaid.
int CheckEnetDatagram(ENetHost* host, ENetEvent*);
// ENet's checksum (the same sums as enet_crc32, faster); ENet's own check of a datagram the
// intercept has just verified takes the sum it found.
enet_uint32 EnetCrc32(const ENetBuffer* buffers, size_t count);

// freeze.cpp
struct Pending {
    uint32_t worstPeerBytes = 0;  // unacknowledged reliable bytes towards the worst peer
    uint32_t messages = 0;        // reliable messages waiting, all peers
};
// What ENet still holds for the peers: sent and unacknowledged, or not yet sent.
Pending PendingOutput(DpHandle* h);

// relay.cpp
// A link's second of datagrams has ended: a new peak is noted, drops make their one line.
void EndLinkWindow(DpHandle* h, Link& link, const DatagramBudget::Window& window);
// handle.cpp
// GRAVENHOLT_NET_RATES=FILE: a link's new peak or its drops in a second, a line appended to FILE.
void NoteLinkRate(const DpHandle* h, const Link& link, const DatagramBudget::Window& window);

// relay.cpp
void DrainLinks(DpHandle* h);
void DrainPublic(DpHandle* h);
Member* MemberOfPeer(ENetPeer* peer);
void CapResendWaits(DpHandle* h);
void ServiceEnet(DpHandle* h);
void CloseIdleLinks(DpHandle* h, uint32_t now);
uint32_t SilenceAllowed(const DpHandle* h, const Member& m);
void RunLiveness(DpHandle* h, uint32_t now);

// players.cpp
void RunPings(DpHandle* h, uint32_t now);

// relay.cpp
void RunTimers(DpHandle* h);
void RawSend(DpHandle* h, const Addr& to, const uint8_t* data, size_t size);

// search.cpp
bool LookUpServer(DpHandle* h, const std::string& name, const Addr* at);

// handle.cpp
int AppendResult(const std::string& line);

}  // namespace netinternal
