#include "net/netstats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/debug.h"
#include "net/netglobals.h"
#include "net/netkills.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"

namespace {

std::vector<NetStatRecord> g_records;
bool g_scored = false;
uint32_t g_nextScoreSend = 0;
// By member: the kills its announcements claimed that no loss seen here backs yet (at most
// kUnseenMost in kLedgerSeconds: a loss no copy sees), its losses seen here that no claim took
// yet, its claims waiting for their loss to show (the announcement travels reliably, the loss in
// an update that may come later), and, of the kills counted for this machine's player, the
// credits ("PK") owed and those that came ahead of their claim's count.
struct Claim {
    double time;
    uint16_t killer;
    std::array<uint8_t, kMsgMKSize> line;  // the announcement, shown when it counts
};
struct KillLedger {
    std::deque<double> unseen, lost, owed;
    std::deque<Claim> waiting;
    int creditsAhead = 0;
};
std::map<uint16_t, KillLedger> g_ledgers;
constexpr size_t kUnseenMost = 8;
constexpr size_t kLostMost = 512;     // no member has more objects than the pool
constexpr size_t kWaitingMost = 512;
constexpr double kLedgerSeconds = 15.0;

// The claims still waiting for their loss to show that credit this machine's player.
int OurWaitingClaims(const KillLedger& l) {
    return static_cast<int>(std::count_if(l.waiting.begin(), l.waiting.end(),
                                          [](const Claim& c) { return c.killer == Net_GetLocalPlayerId(); }));
}
bool Stale(double time, double now) { return now - time > kLedgerSeconds || now < time; }
void Expire(std::deque<double>& times, double now) {
    while (!times.empty() && Stale(times.front(), now)) times.pop_front();
}
KillLedger& LedgerOf(uint16_t player) {
    KillLedger& l = g_ledgers[player];
    const double now = Clock_GetTime();
    Expire(l.unseen, now);
    Expire(l.lost, now);
    Expire(l.owed, now);
    while (!l.waiting.empty() && Stale(l.waiting.front().time, now)) {
        Debug_Trace("net: the kill of a MK from %u dropped: no loss of the sender's showed here within %.0f s\n",
                    static_cast<unsigned>(player), kLedgerSeconds);
        l.waiting.pop_front();
    }
    // A credit that came ahead waits only for a claim of this machine's player still waiting.
    const int ours = OurWaitingClaims(l);
    for (; l.creditsAhead > ours; --l.creditsAhead)
        Debug_Trace("net: a PK from %u dropped: the kill it credits was never counted here\n", static_cast<unsigned>(player));
    return l;
}
void PushBounded(std::deque<double>& times, size_t most) {
    if (times.size() >= most) times.pop_front();
    times.push_back(Clock_GetTime());
}

constexpr int kNameAt = 0;
constexpr int kPlayerAt = 26;
constexpr int kKillsAt = 28;
constexpr int kDeathsAt = 32;
constexpr int kJoinAt = 36;
constexpr int kScoreAt = 40;
constexpr int kHeader = 2;  // the code

void SetU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void SetF32(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Bytes_SetU32(p, bits);
}

NetStatRecord* Find(uint16_t player) {
    for (auto& r : g_records)
        if (r.player == player) return &r;
    return nullptr;
}

// A new record at the end of the list, named by the library (all zero when it cannot).
NetStatRecord& Append(DpHandle* session, uint16_t player) {
    NetStatRecord r;
    r.player = player;
    if (NetLib().getPlayerName(session, player, r.name, sizeof r.name) != kDpOk) std::memset(r.name, 0, sizeof r.name);
    r.name[kNetStatNameSize - 1] = '\0';
    g_records.push_back(r);
    return g_records.back();
}

NetStatRecord& FindOrAppend(DpHandle* session, uint16_t player) {
    if (NetStatRecord* r = Find(player)) return *r;
    return Append(session, player);
}

bool HostMayTell() { return Net_GetLocalPlayerId() != kNetNoPlayer && Net_IsHost(); }

void TellEveryone(DpHandle* session, uint16_t player) {
    if (HostMayTell()) NetStats_Send(session, Net_GetLocalPlayerId(), 0, player);
}

}  // namespace

void NetStats_Write(const NetStatRecord& record, uint8_t out[kNetStatRecordSize]) {
    std::memset(out, 0, kNetStatRecordSize);
    std::memcpy(out + kNameAt, record.name, kNetStatNameSize);
    out[kNameAt + kNetStatNameSize - 1] = 0;
    SetU16(out + kPlayerAt, record.player);
    Bytes_SetU32(out + kKillsAt, static_cast<uint32_t>(record.kills));
    Bytes_SetU32(out + kDeathsAt, static_cast<uint32_t>(record.deaths));
    SetF32(out + kJoinAt, record.joinTime);
    SetF32(out + kScoreAt, record.score);
}

NetStatRecord NetStats_Read(const uint8_t in[kNetStatRecordSize]) {
    NetStatRecord r;
    std::memcpy(r.name, in + kNameAt, kNetStatNameSize);
    r.name[kNetStatNameSize - 1] = '\0';
    r.player = Bytes_U16(in + kPlayerAt);
    r.kills = Bytes_I32(in + kKillsAt);
    r.deaths = Bytes_I32(in + kDeathsAt);
    r.joinTime = Bytes_F32(in + kJoinAt);
    r.score = Bytes_F32(in + kScoreAt);
    return r;
}

void NetStats_Clear() {
    g_ledgers.clear();
    g_records.clear();
    g_scored = false;
    g_nextScoreSend = 0;
}

const std::vector<NetStatRecord>& NetStats_Records() { return g_records; }
const NetStatRecord* NetStats_Find(uint16_t player) { return Find(player); }
bool NetStats_Scored() { return g_scored; }

void NetStats_SetJoinTime(DpHandle* session, uint16_t player, float time) {
    FindOrAppend(session, player).joinTime = time;
    TellEveryone(session, player);
}

void NetStats_CountKill(DpHandle* session, uint16_t killer) {
    ++FindOrAppend(session, killer).kills;
    TellEveryone(session, killer);
}

void NetStats_CountDeath(DpHandle* session, uint16_t victim) {
    ++FindOrAppend(session, victim).deaths;
    TellEveryone(session, victim);
}

void NetStats_AddScore(uint16_t player, float amount, uint32_t now) {
    DpHandle* session = Net_GetSessionHandle();
    g_scored = true;
    if (NetStatRecord* r = Find(player)) {
        r->score += amount;
    } else {
        Append(session, player).score = amount;
    }
    if (!HostMayTell()) return;
    // Compared as a signed difference, so the wrap of the millisecond counter is no stall.
    const int32_t ahead = static_cast<int32_t>(g_nextScoreSend - now);
    if (ahead > static_cast<int32_t>(kNetStatsScoreInterval)) g_nextScoreSend = now;
    if (static_cast<int32_t>(now - g_nextScoreSend) < 0) return;
    g_nextScoreSend = now + kNetStatsScoreInterval;
    NetStats_Send(session, Net_GetLocalPlayerId(), 0, player);
}

int NetStats_Send(DpHandle* session, uint16_t from, uint16_t to, uint16_t player, bool sessionOnly) {
    uint8_t message[kNetStatsMessageMax] = {'C', 'S'};
    if (player != 0) {
        const NetStatRecord* r = Find(player);
        if (!r) return 0;
        NetStats_Write(*r, message + kHeader);
        return Net_Send(session, from, to, 1, message, kHeader + kNetStatRecordSize);
    }
    int size = kHeader;
    for (const NetStatRecord& r : g_records) {
        char name[kNetStatNameSize];
        if (sessionOnly && NetLib().getPlayerName(session, r.player, name, sizeof name) != kDpOk) continue;
        if (size + kNetStatRecordSize > kNetStatsMessageMax) {
            const int result = Net_Send(session, from, to, 1, message, size);
            if (result != kDpOk) return result;
            size = kHeader;
        }
        NetStats_Write(r, message + size);
        size += kNetStatRecordSize;
    }
    return Net_Send(session, from, to, 1, message, size);
}

void NetStats_Receive(DpHandle* session, const uint8_t* records, int size) {
    if (!records) return;
    // Only whole records: a trailing part of one is left unread.
    for (int pos = 0; pos + kNetStatRecordSize <= size; pos += kNetStatRecordSize) {
        const NetStatRecord got = NetStats_Read(records + pos);
        NetStatRecord* known = Find(got.player);
        // A record is added only for a player the session has: any other id would grow the
        // table with whatever a peer's bytes name.
        char name[kNetStatNameSize];
        if (!known && NetLib().getPlayerName(session, got.player, name, sizeof name) != kDpOk) {
            Debug_Trace("net: a score record for player %u dropped: no such player in the session\n",
                        static_cast<unsigned>(got.player));
            continue;
        }
        NetStatRecord& r = known ? *known : Append(session, got.player);
        r.kills = got.kills;
        r.deaths = got.deaths;
        r.joinTime = got.joinTime;
        r.score = got.score;
    }
    if (size % kNetStatRecordSize != 0)
        Debug_Trace("net: the last %d bytes of a score list of %d dropped: not a whole record\n", size % kNetStatRecordSize,
                    size);
}

namespace {

// Whether the library names the player as the announcement does (cut at 24 characters, as the
// announcement cuts it).
bool Named(DpHandle* session, uint16_t player, const uint8_t* text) {
    char name[kKillNameSize] = {};
    return NetLib().getPlayerName(session, player, name, sizeof name) == kDpOk &&
           strncmp(name, reinterpret_cast<const char*>(text), kKillNameSize - 1) == 0;
}

// The one player of the session the announcement's name is, or none.
uint16_t PlayerNamed(DpHandle* session, const uint8_t* text) {
    uint16_t found = kNetNoPlayer;
    for (const NetStatRecord& r : g_records) {
        if (!Named(session, r.player, text)) continue;
        if (found != kNetNoPlayer) return kNetNoPlayer;
        found = r.player;
    }
    return found;
}

}  // namespace

NetKillLine NetStats_JudgeKill(uint16_t sender, bool fromHost, const uint8_t* data, int size) {
    if (!data || size < kMsgMKSize) return NetKillLine::kDropped;
    if (Bytes_U32(data + kMsgMKKnownAt) == 0) return NetKillLine::kShow;  // no one's kill
    auto refuse = [&](const char* why) {
        Debug_Trace("net: the kill of a MK of %d bytes from %u dropped: %s\n", size, static_cast<unsigned>(sender), why);
        return NetKillLine::kDropped;
    };
    DpHandle* session = Net_GetSessionHandle();
    const bool own = Named(session, sender, data + kMsgMKVictimAt);
    if (!own && !fromHost) return refuse("not the sender's own loss");
    const uint16_t killer = PlayerNamed(session, data + kMsgMKKillerAt);
    if (killer == kNetNoPlayer) return refuse("no one player of the session has the killer's name");
    if (own && killer == sender) return NetKillLine::kShow;  // a loss by its own hand: no one's kill
    if (!fromHost) {
        KillLedger& l = LedgerOf(sender);
        if (!l.lost.empty()) {
            l.lost.pop_front();
        } else if (l.unseen.size() < kUnseenMost) {
            l.unseen.push_back(Clock_GetTime());
        } else if (l.waiting.size() < kWaitingMost) {
            // More losses than a copy may miss: this one counts once its loss shows here.
            Claim claim{Clock_GetTime(), killer, {}};
            std::memcpy(claim.line.data(), data, kMsgMKSize);
            l.waiting.push_back(claim);
            return NetKillLine::kWaiting;
        } else {
            return refuse("more losses claimed than the sender's objects here lost");
        }
    }
    NetStats_CountKill(session, killer);
    if (killer == Net_GetLocalPlayerId()) PushBounded(LedgerOf(sender).owed, kWaitingMost);
    return NetKillLine::kShow;
}

int NetStats_NoteLoss(uint16_t member) {
    KillLedger& l = LedgerOf(member);
    if (l.waiting.empty()) {
        // A loss backs a claim counted before it showed, or the next one to come.
        if (!l.unseen.empty()) l.unseen.pop_front();
        else PushBounded(l.lost, kLostMost);
        return 0;
    }
    const Claim claim = l.waiting.front();
    const uint16_t killer = claim.killer;
    l.waiting.pop_front();
    NetStats_CountKill(Net_GetSessionHandle(), killer);
    Net_KillMessage(member, claim.line.data(), kMsgMKSize);
    if (killer != Net_GetLocalPlayerId()) return 0;
    if (l.creditsAhead > 0) {
        --l.creditsAhead;
        return 1;
    }
    PushBounded(l.owed, kWaitingMost);
    return 0;
}

NetCredit NetStats_TakeOwedKill(uint16_t sender) {
    KillLedger& l = LedgerOf(sender);
    if (!l.owed.empty()) {
        l.owed.pop_front();
        return NetCredit::kCounted;
    }
    const int ours = OurWaitingClaims(l);
    if (l.creditsAhead >= ours) return NetCredit::kRefused;
    ++l.creditsAhead;
    return NetCredit::kWaiting;
}

int32_t NetStats_CountedKills(uint16_t player) {
    const NetStatRecord* r = Find(player);
    return r ? r->kills : 0;
}

void NetStats_Message(uint16_t sender, const uint8_t* data, int size) {
    if (!data || size < kHeader) return;
    const uint16_t code = Bytes_U16(data);
    if (code == NetCode('C', 'S')) NetStats_Receive(Net_GetSessionHandle(), data + kHeader, size - kHeader);
    else if (code == NetCode('M', 'K')) Net_KillMessage(sender, data, size);
}
