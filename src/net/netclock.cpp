/*
 * Keeps this machine's network clock in step with the time master's, and paces outgoing traffic
 * against a shared byte budget. The master sends a ping round, either one "PP" per player or one
 * combined "GA". Each peer answers with "PR" and applies the master's correction for its own id.
 * Net_OnPingReply turns each reply into bounds on that peer's offset, keeps them in a per-player
 * ring in g_ping, and mirrors the results onto the player record. Net_BandwidthStep moves the
 * budget and the send interval from the worst average ping and reports them in "PB", and
 * Net_CanSend measures the bytes sent in a one-second window against that budget. Net_ResetClock
 * returns all of this shared state to its start and stamps the timers with the current time.
 */
#include "net/netclock.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/seams/net.h"
#include "interface/hudelement.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "render/font.h"

namespace {

constexpr uint32_t kSecondMs = 1000;
constexpr uint32_t kReportMs = 2000;
// Each "GA" entry holds the player id in bytes 0–1, the offset magnitude at 4 and the sign at 8.
// Entries begin after a 14-byte header that holds the code, net time, net base and count.
constexpr int kGAEntrySize = 12;
constexpr int kGAEntriesAt = 14;
// Pixel position of the overlay's first text line; later lines go down from here.
constexpr int kStatsTop = 250;
constexpr int kStatsLeft = 10;

// Budget, intervals, accounting window and queued ordnance, shared by every function below and
// cleared by Net_ResetClock.
NetBandwidth g_bandwidth;
// The profile whose budget Net_ResetClock restores to the next session.
NetBandwidthProfile g_profile = kNetProfileBuiltIn;
int g_corrections = 0;  // the time master's corrections applied here
// Corrections a non-master must receive before Net_ClockSynchronised reports true.
constexpr int kSettledCorrections = 4;
// Keyed by player id. Net_PingRecord uses operator[], so the first lookup of any id creates a
// default record with all reply bits set and no samples.
std::map<uint16_t, NetPingRecord> g_ping;

// The overlay's per-second rates: the totals at the last whole second and the rates then.
struct StatsRates {
    // -1 means no second recorded yet, so the first overlay call stores totals and shows zero
    // rates.
    int second = -1;
    // Index k covers the first four statistic kinds, in the order of the overlay's names: RX(U),
    // RX(R), TX(U), TX(R).
    uint32_t bytes[4] = {}, messages[4] = {};
    double bps[4] = {}, mps[4] = {};
};
StatsRates g_rates;

// System milliseconds. The ping timestamps instead use Clock_GetNetTime, the network clock.
uint32_t Now() { return Plat_Milliseconds(); }

// Wrap-safe ordering: a is later when a - b, read as signed 32-bit, is positive. For example, a =
// 5 and b = 0xFFFFFFFB differ by 10, so 5 is later across the wrap.
bool Later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// Signed (magnitude, sign) comparison through the values.
bool LessEq(const NetSignedMs& a, const NetSignedMs& b) { return a.Value() <= b.Value(); }

// Sends from the local player with flags 0. The callers below pass 0 as the recipient for messages
// that carry every player's entries.
void Send(uint16_t to, const uint8_t* data, int size) {
    Net_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), to, 0, data, size);
}

// Walks the library's first/next player enumeration until kNetNoPlayer and leaves out the local
// id.
std::vector<uint16_t> OtherPlayers() {
    std::vector<uint16_t> ids;
    const uint16_t local = Net_GetLocalPlayerId();
    for (uint16_t id = Net_FirstPlayer(nullptr, nullptr, nullptr, nullptr); id != kNetNoPlayer;
         id = Net_NextPlayer(nullptr, nullptr, nullptr, nullptr))
        if (id != local) ids.push_back(id);
    return ids;
}

// The record's own fields the lag check and the scoreboard read.
void Mirror(uint16_t player, const NetPingRecord& r) {
    NetPlayer* p = Net_FindPlayer(player);
    if (!p) return;
    p->averagePing = r.AveragePing();
    p->lossPercent = r.LossPercent();
    p->clockOffset = static_cast<int32_t>(r.offset.magnitude);
    p->offsetSign = static_cast<int32_t>(r.offset.sign);
    p->offsetSpread = static_cast<int32_t>(r.spread);
    p->lastPingStamp = r.lastStamp;
}

// Layout: net time at 2 (echoed back as T0), offset magnitude at 6, net base at 10, average ping
// at 14, sign at 18. Before the first measurement the offset fields stay zero, which
// ApplyCorrection on the receiver ignores. A zero magnitude therefore goes out with sign 1 so that
// it still counts as a real correction.
void SendPing(uint16_t to) {
    NetPingRecord& r = Net_PingRecord(to);
    uint8_t message[kMsgPPSize] = {'P', 'P'};
    Bytes_SetU32(message + 2, Clock_GetNetTime());
    if (r.measured) {
        Bytes_SetU32(message + 6, r.offset.magnitude);
        Bytes_SetU32(message + 10, Clock_GetNetBase());
        Bytes_SetU32(message + 18, r.offset.magnitude == 0 ? 1u : r.offset.sign);
    }
    Bytes_SetU32(message + 14, r.AveragePing());
    Send(to, message, kMsgPPSize);
    // Opens a 0 bit for this ping. Net_OnPingReply sets it when the answer comes, so an unanswered
    // ping counts as a loss in LossPercent.
    r.replyBits <<= 1;
    Mirror(to, r);
}

void SendCombinedPing(const std::vector<uint16_t>& players) {
    // 14 header bytes plus 12 per player; three players give 50 bytes. The vector starts zeroed,
    // so an unmeasured player's entry carries offset 0 and sign 0, which means no correction.
    std::vector<uint8_t> message(static_cast<size_t>(kGAEntriesAt + kGAEntrySize * static_cast<int>(players.size())));
    message[0] = 'G';
    message[1] = 'A';
    Bytes_SetU32(&message[2], Clock_GetNetTime());
    Bytes_SetU32(&message[6], Clock_GetNetBase());
    Bytes_SetU32(&message[10], static_cast<uint32_t>(players.size()));
    size_t at = kGAEntriesAt;
    for (uint16_t id : players) {
        NetPingRecord& r = Net_PingRecord(id);
        // The id is written low byte first. Bytes 2–3 of each entry stay zero.
        message[at] = static_cast<uint8_t>(id & 0xFF);
        message[at + 1] = static_cast<uint8_t>(id >> 8);
        if (r.measured) {
            Bytes_SetU32(&message[at + 4], r.offset.magnitude);
            Bytes_SetU32(&message[at + 8], r.offset.magnitude == 0 ? 1u : r.offset.sign);
        }
        r.replyBits <<= 1;
        Mirror(id, r);
        at += kGAEntrySize;
    }
    Send(0, message.data(), static_cast<int>(message.size()));
}

// The time master's correction, applied on every machine but the host.
void ApplyCorrection(uint32_t offset, uint32_t sign, uint32_t base) {
    // Offset 0 with sign 0 is how the sender marks "not measured yet". The host keeps its own
    // clock and ignores corrections. A nonzero sign tells Clock_SetNetOffset to add.
    if (offset == 0 && sign == 0) return;
    if (Net_IsHost()) return;
    Clock_SetNetOffset(sign != 0, offset, base);
    // Counted toward kSettledCorrections in Net_ClockSynchronised.
    ++g_corrections;
}

// Every receiver with a local id answers "PR". The reply echoes the sender's net time at 2 and
// puts this machine's system milliseconds at reading at 6. Only messages from the lowest-id
// player, the time master, go on to change the clock.
void OnPing(uint16_t sender, const uint8_t* data, int size, bool combined) {
    const uint32_t readAt = Now();
    if (Net_GetLocalPlayerId() != kNetNoPlayer) {
        uint8_t reply[kMsgPRSize] = {'P', 'R'};
        Bytes_SetU32(reply + 2, Bytes_U32(data + 2));
        Bytes_SetU32(reply + 6, readAt);
        Send(sender, reply, kMsgPRSize);
    }
    if (!Net_IsLowestPlayerId(sender)) return;
    if (!combined) {
        ApplyCorrection(Bytes_U32(data + 6), Bytes_U32(data + 18), Bytes_U32(data + 10));
        return;
    }
    // Believe the count only as far as the message reaches.
    const uint32_t claimed = Bytes_U32(data + 10);
    // The number of whole entries the message actually holds. A 40-byte message gives (40 − 14) /
    // 12 = 2, so a claimed count of 5 is read as 2.
    const uint32_t room = static_cast<uint32_t>((size - kGAEntriesAt) / kGAEntrySize);
    const uint32_t n = std::min(claimed, room);
    const uint16_t local = Net_GetLocalPlayerId();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = data + kGAEntriesAt + i * kGAEntrySize;
        if (Bytes_U16(entry) != local) continue;
        // All entries share the net base from the header at byte 6.
        ApplyCorrection(Bytes_U32(entry + 4), Bytes_U32(entry + 8), Bytes_U32(data + 6));
        return;
    }
}

}  // namespace

// Zero and positive values get sign 1, negative values get sign 0, and the magnitude is the
// absolute value.
NetSignedMs NetSignedMs::Of(int64_t value) {
    NetSignedMs out;
    out.sign = value >= 0 ? 1u : 0u;
    out.magnitude = static_cast<uint32_t>(value >= 0 ? value : -value);
    return out;
}

// Mean round trip over the filled slots. The ring fills from slot 0 while count grows, so slots
// [0, count) are valid. Samples of 40 and 60 give 50; no samples give 0.
uint32_t NetPingRecord::AveragePing() const {
    if (count == 0) return 0;
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i) sum += ring[i].roundTrip;
    return static_cast<uint32_t>(sum / static_cast<uint64_t>(count));
}

// The low ten bits record the last ten pings, and each answered one takes 10 off 100. Seven
// answers give 30%. The default all-ones bits give 0%.
uint32_t NetPingRecord::LossPercent() const {
    return 100u - 10u * static_cast<uint32_t>(std::popcount(replyBits & 0x3FFu));
}

NetBandwidth& Net_Bandwidth() { return g_bandwidth; }

// Without a session, a default-constructed config supplies the limits. Negative interval limits
// become 0, and the divisors become at least 1, so the divisions in Net_BandwidthStep and
// Net_OnBandwidth never divide by zero.
NetBandwidthLimits Net_BandwidthLimits() {
    const NetSessionConfig c = Net_GetSession() ? Net_GetSession()->config : NetSessionConfig{};
    return NetBandwidthLimits{c.minBandwidth,
                              c.maxBandwidth,
                              c.maxPing,
                              c.upCount,
                              static_cast<uint32_t>(std::max(c.limitLowNPPI, 0)),
                              static_cast<uint32_t>(std::max(c.limitHiNPPI, 0)),
                              static_cast<uint32_t>(std::max(c.divisorPing2NPPI, 1)),
                              static_cast<uint32_t>(std::max(c.divisorMPPI2NPPI, 1))};
}

NetPingRecord& Net_PingRecord(uint16_t player) { return g_ping[player]; }

// Resets only the reply bits. Samples, offsets and spreads stay as they are.
void Net_ForgetPingLoss() {
    for (auto& [player, r] : g_ping) {
        r.replyBits = NetPingRecord{}.replyBits;
        Mirror(player, r);
    }
}

// Empties the ring, so AveragePing returns 0 and the next reply takes the "first" path: its
// midpoint replaces the offset. An id with no record is left without one.
void Net_ForgetPings(uint16_t player) {
    const auto it = g_ping.find(player);
    if (it == g_ping.end()) return;
    NetPingRecord& r = it->second;
    r.count = 0;
    r.next = 0;
    r.replyBits = NetPingRecord{}.replyBits;
    Mirror(player, r);
}

// The master and the host are the reference clock and count as synchronised at once. Any other
// machine waits for kSettledCorrections corrections.
bool Net_ClockSynchronised() {
    const uint16_t local = Net_GetLocalPlayerId();
    // The first offsets rest on single round trips; a few rounds narrow them.
    return g_corrections >= kSettledCorrections || Net_IsHost() ||
           (local != kNetNoPlayer && Net_IsLowestPlayerId(local));
}

// True for the lowest id and for any id below it. When no lowest id is known, the result is false.
bool Net_IsLowestPlayerId(uint16_t id) {
    const uint16_t lowest = Net_LowestPlayerId();
    return lowest != kNetNoPlayer && id <= lowest;
}

// Does nothing when alone. combinedPing chooses one "GA" carrying every entry instead of a "PP" to
// each player.
void Net_PingRound() {
    const std::vector<uint16_t> players = OtherPlayers();
    if (players.empty()) return;
    if (g_bandwidth.combinedPing) {
        SendCombinedPing(players);
        return;
    }
    for (uint16_t id : players) SendPing(id);
}

// Dispatches on the two-byte code. Each size check makes sure the fixed fields read later lie
// inside the message, and shorter messages are dropped without a trace.
void Net_PingMessage(uint16_t sender, const uint8_t* data, int size) {
    if (!data || size < 2) return;
    switch (Bytes_U16(data)) {
    case NetCode('P', 'P'):
        if (size >= kMsgPPSize) OnPing(sender, data, size, false);
        break;
    case NetCode('G', 'A'):
        if (size >= kMsgGAMinSize) OnPing(sender, data, size, true);
        break;
    case NetCode('P', 'R'):
        // T2 is the network clock at the moment the reply is handled.
        if (size >= kMsgPRSize) Net_OnPingReply(sender, Bytes_U32(data + 2), Bytes_U32(data + 6), Clock_GetNetTime());
        break;
    case NetCode('P', 'B'): Net_OnBandwidth(data, size); break;
    default: break;
    }
}

void Net_OnPingReply(uint16_t sender, uint32_t t0, uint32_t t1, uint32_t t2) {
    NetPingRecord& r = Net_PingRecord(sender);
    // A reply older than the last one handled is only traced; it is still used.
    if (r.count > 0 && Later(r.lastStamp, t0)) {
        char line[96];
        std::snprintf(line, sizeof line, "net: late ping reply from %u\n", static_cast<unsigned>(sender));
        Debug_Trace("%s", line);
    }
    r.lastStamp = t0;
    // The tightest bounds the ring holds, before this sample joins it.
    NetSignedMs bestLow, bestHigh;
    // bestLow becomes the largest lower bound and bestHigh the smallest upper bound in the ring.
    // They are taken before the new sample can overwrite slot next.
    for (int i = 0; i < r.count; ++i) {
        if (i == 0 || LessEq(bestLow, r.ring[i].lower)) bestLow = r.ring[i].lower;
        if (i == 0 || LessEq(r.ring[i].upper, bestHigh)) bestHigh = r.ring[i].upper;
    }
    // The peer read t1 somewhere between t0 and t2, so our clock minus theirs lies in [t0 − t1, t2
    // − t1]. Take t0 = 1000, t1 = 5030, t2 = 1080: lower is −4030, upper is −3950, midpoint is
    // −3990, and round trip is 80. m0 takes t2 if it is earlier than t0.
    const uint32_t m0 = static_cast<int32_t>(t0 - t2) < 0 ? t0 : t2;
    NetPingSample sample;
    int64_t lower = static_cast<int32_t>(m0 - t1);
    int64_t upper = static_cast<int32_t>(t2 - t1);
    sample.lower = NetSignedMs::Of(lower);
    sample.upper = NetSignedMs::Of(upper);
    sample.midpoint = NetSignedMs::Of(static_cast<int32_t>(m0 + (t2 - m0) / 2 - t1));
    // A reply that seems to arrive before it was sent counts as a round trip of 0.
    sample.roundTrip = static_cast<int32_t>(t2 - t0) < 0 ? 0 : t2 - t0;
    // With nothing measured, or an emptied ring, the single sample decides: offset is its midpoint
    // and spread is its round trip.
    const bool first = !r.measured || r.count == 0;
    r.ring[r.next] = sample;
    r.next = (r.next + 1) % kPingSamples;
    if (r.count < kPingSamples) ++r.count;
    if (first) {
        r.offset = sample.midpoint;
        r.spread = sample.roundTrip;
    } else {
        // Intersects the new bounds with the ring's tightest. With ring bounds [−4010, −3970] and
        // new bounds [−4030, −3950], the result is [−4010, −3970], spread 40 and offset −3990.
        // Disjoint bounds collapse to the new sample's edge nearer the ring.
        if (bestHigh.Value() <= lower) {
            upper = lower;  // the bounds cross: the newest sample's bound holds
        } else if (bestLow.Value() >= upper) {
            lower = upper;
        } else {
            lower = std::max(lower, bestLow.Value());
            upper = std::min(upper, bestHigh.Value());
        }
        const int64_t spread = upper - lower;
        r.spread = static_cast<uint32_t>(spread);
        const int64_t offset = lower + spread / 2;
        NetSignedMs value = NetSignedMs::Of(offset);
        if (lower >= 0 && upper >= 0)
            value.sign = 1;
        else if (lower < 0 && upper < 0)
            value.sign = 0;
        r.offset = value;
    }
    // Sets the bit SendPing opened for this ping, then marks the record measured.
    r.replyBits |= 1u;
    r.measured = 1;
    Mirror(sender, r);
}

// ---- bandwidth -------------------------------------------------------------------------------

void Net_BandwidthStep(uint32_t now) {
    // Runs on every poll. The worst average ping is taken over every enumerated player, the local
    // one included.
    const NetBandwidthLimits lim = Net_BandwidthLimits();
    NetBandwidth& b = g_bandwidth;
    uint32_t worst = 0;
    for (uint16_t id = Net_FirstPlayer(nullptr, nullptr, nullptr, nullptr); id != kNetNoPlayer;
         id = Net_NextPlayer(nullptr, nullptr, nullptr, nullptr))
        worst = std::max(worst, Net_PingRecord(id).AveragePing());
    const uint16_t local = Net_GetLocalPlayerId();
    // Only the time master sets the interval: worst ping divided by divisorPing, held within
    // limitLow..limitHigh, then rounded down to a multiple of 4 to match the /4 in "PB". For
    // example, 300 / 2 = 150, which becomes 148.
    if (local != kNetNoPlayer && Net_IsLowestPlayerId(local)) {
        uint32_t interval = std::max(std::min(worst / lim.divisorPing, lim.limitHigh), lim.limitLow);
        interval &= ~3u;
        b.sendInterval = interval;
        b.observedInterval = interval;
    }
    // With no ping data yet, the budget stays as it is and no report goes out.
    if (worst == 0) return;
    if (Net_Globals().statsShown && (!b.bandwidthShown || now - b.lastBandwidthShown >= kSecondMs)) {
        b.bandwidthShown = true;
        b.lastBandwidthShown = now;
        Debug_Printf("Bandwidth = %lu\n", static_cast<unsigned long>(b.budget));
    }
    if (worst >= static_cast<uint32_t>(lim.maxPing)) {
        b.budget -= 1;
    } else if (now - b.lastReport > kSecondMs) {
        // Every step of the second before the next report raises it: the budget climbs in
        // seconds, as fast as the host polls, while the pings stay low.
        b.budget += lim.upCount;
    }
    // Taking max(minimum, maximum) as the ceiling means a maximum below the minimum pins the
    // budget to the minimum.
    b.budget = std::clamp(b.budget, lim.minimum, std::max(lim.minimum, lim.maximum));
    // Roughly every two seconds: the budget at byte 2 and the interval in 4 ms units at byte 6,
    // sent to 0.
    if (now - b.lastReport > kReportMs && local != kNetNoPlayer) {
        uint8_t message[kMsgPBSize] = {'P', 'B'};
        Bytes_SetU32(message + 2, static_cast<uint32_t>(b.budget));
        Bytes_SetU32(message + 6, b.sendInterval / 4);
        Send(0, message, kMsgPBSize);
        b.lastReport = now;
    }
}

// The reported budget is taken as it stands. A message too short for the interval word resets the
// interval to limitLow.
void Net_OnBandwidth(const uint8_t* data, int size) {
    if (!data || size < kMsgPBMinSize) return;
    const NetBandwidthLimits lim = Net_BandwidthLimits();
    NetBandwidth& b = g_bandwidth;
    b.budget = static_cast<int32_t>(Bytes_U32(data + 2));
    // The interval word is read only when the message holds it.
    if (size < kMsgPBSize) {
        b.sendInterval = lim.limitLow;
        return;
    }
    // Multiplied in 64 bits so a large word cannot wrap before clamping.
    const uint64_t asked = static_cast<uint64_t>(Bytes_U32(data + 6)) * 4u;
    uint32_t interval = static_cast<uint32_t>(std::clamp<uint64_t>(asked, lim.limitLow, std::max(lim.limitLow, lim.limitHigh)));
    // This machine's own observed gap, divided by divisorObserved, acts as a floor. Asked 40 with
    // observed 300 and divisor 2 gives 150, capped at limitHigh.
    const uint32_t seen = b.observedInterval / lim.divisorObserved;
    if (interval < seen) interval = std::min(seen, lim.limitHigh);
    b.sendInterval = interval;
}

// Once a second, the observed interval drops back to the send interval. Gaps in between can only
// raise it, so it holds the longest gap of the current second.
void Net_NotePacket(uint32_t gapMs, bool previousKnown) {
    NetBandwidth& b = g_bandwidth;
    const uint32_t now = Now();
    if (now - b.lastObservedReset >= kSecondMs) {
        b.lastObservedReset = now;
        b.observedInterval = b.sendInterval;
    }
    if (previousKnown && gapMs > b.observedInterval) b.observedInterval = gapMs;
}

// Net_Send calls this when the library returns 3.
void Net_BandwidthToMinimum() { g_bandwidth.budget = Net_BandwidthLimits().minimum; }

// The 0.001 floor covers a window started at this very millisecond, or one whose start lies ahead
// of now, so Net_CanSend never divides by zero.
double Net_WindowSeconds(uint32_t now) {
    const int32_t elapsed = static_cast<int32_t>(now - g_bandwidth.windowStart);
    return std::max(0.001, elapsed / 1000.0);
}

// Reads word 4 of statistic kind 5. A missing handle or a failing call gives 0.
uint32_t Net_BytesSent() {
    uint32_t words[kDpStatsWords] = {};
    DpHandle* handle = Net_GetSessionHandle();
    if (!handle || NetLib().getStats(handle, 5, words, sizeof words) != 0) return 0;
    return words[4];
}

int Net_CanSend(int size) {
    const uint32_t now = Now();
    DpHandle* handle = Net_GetSessionHandle();
    const int players = handle ? NetLib().numPlayers(handle) : 1;
    const double sent = static_cast<double>(static_cast<int64_t>(Net_BytesSent()) - g_bandwidth.baseline);
    const double wanted = (std::max(sent, 0.0) + static_cast<double>(size) * std::max(players - 1, 0)) /
                          Net_WindowSeconds(now);
    return g_bandwidth.budget >= wanted ? 1 : 0;
}

int Net_QueueOrdnance(const uint8_t* message, int size) {
    // Needs at least the two code bytes. The body after them replaces any prefix queued before.
    if (!message || size < 2 || !Net_CanSend(size)) return 0;
    g_bandwidth.prefix.assign(message + 2, message + size);
    return 1;
}

void Net_ClearQueuedOrdnance() { g_bandwidth.prefix.clear(); }

void Net_RefreshWindow(uint32_t now, uint32_t bytesSent) {
    NetBandwidth& b = g_bandwidth;
    // Restarts the window at bytesSent when now lies before its start or more than a second after
    // it.
    if (static_cast<int32_t>(now - b.windowStart) < 0 || now - b.windowStart > kSecondMs) {
        b.baseline = bytesSent;
        b.windowStart = now;
    }
}

// ---- the statistics overlay ------------------------------------------------------------------

std::vector<std::string> Net_StatsLines(float gameTime) {
    // All eight statistic kinds are fetched, but only the first four are shown.
    uint32_t words[8][kDpStatsWords] = {};
    DpHandle* handle = Net_GetSessionHandle();
    for (int kind = 0; kind < 8; ++kind)
        if (handle) NetLib().getStats(handle, kind, words[kind], sizeof words[kind]);
    const int second = static_cast<int>(gameTime);
    // Rates are recomputed only when the whole game second changes, over at least one second.
    // Bytes going from 12000 to 15000 across two seconds give 12000 bps.
    if (second != g_rates.second) {
        const bool first = g_rates.second < 0;
        const double elapsed = first ? 1.0 : std::max(1, second - g_rates.second);
        for (int k = 0; k < 4; ++k) {
            g_rates.bps[k] = first ? 0.0 : (words[k][0] - g_rates.bytes[k]) * 8.0 / elapsed;
            g_rates.mps[k] = first ? 0.0 : (words[k][1] - g_rates.messages[k]) / elapsed;
            g_rates.bytes[k] = words[k][0];
            g_rates.messages[k] = words[k][1];
        }
        g_rates.second = second;
    }
    // Averages divide totals by game time, or by 1 before the game clock has started.
    const double t = gameTime > 0.0f ? gameTime : 1.0;
    std::vector<std::string> lines;
    char line[160];
    std::snprintf(line, sizeof line, "Time: %.1f | %.1f fps", static_cast<double>(gameTime),
                  static_cast<double>(Clock_GetFrameRate()));
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "BW: %ld bytes | %ld bits", static_cast<long>(g_bandwidth.budget),
                  static_cast<long>(g_bandwidth.budget) * 8);
    lines.emplace_back(line);
    const char* names[4] = {"RX(U)", "RX(R)", "TX(U)", "TX(R)"};
    for (int k = 0; k < 4; ++k) {
        std::snprintf(line, sizeof line, "%s: total %ld | bps %.0f | avg %.0f", names[k], static_cast<long>(words[k][0]),
                      g_rates.bps[k], words[k][0] * 8.0 / t);
        lines.emplace_back(line);
        // Only the TX(U) line shows word 2 as the drop count.
        if (k == 2)
            std::snprintf(line, sizeof line, "        msgs %ld | mps %.0f | avg %.0f | drop %ld",
                          static_cast<long>(words[k][1]), g_rates.mps[k], words[k][1] / t, static_cast<long>(words[k][2]));
        else
            std::snprintf(line, sizeof line, "        msgs %ld | mps %.0f | avg %.0f", static_cast<long>(words[k][1]),
                          g_rates.mps[k], words[k][1] / t);
        lines.emplace_back(line);
    }
    const NetObjectStats& s = NetObject_Stats();
    std::snprintf(line, sizeof line, "DObj: pkts %d | objs %d | comp %d | orig %d", s.packets, s.objects,
                  s.compressedBytes, s.originalBytes);
    lines.emplace_back(line);
    return lines;
}

void Net_DrawStats() {
    // Nothing happens unless the overlay is on and a session exists. Past that point the rates
    // still update, even when there is no buffer or font to draw into.
    if (!Net_Globals().statsShown || !Net_GetSessionHandle()) return;
    HudContext& hud = Hud_Context();
    const std::vector<std::string> lines = Net_StatsLines(Clock_GetTime());
    if (!hud.buffer || !hud.textFont) return;
    // Lines stack from y 250 at the font height plus 4 pixels.
    const int step = hud.textFont->height + 4;
    int y = kStatsTop;
    for (const std::string& text : lines) {
        Font_DrawText(hud.textFont, hud.buffer, kStatsLeft, y, text.c_str());
        y += step;
    }
}

// The running budget takes the new profile's budget at once; its other fields are kept only in
// g_profile.
void Net_UseBandwidthProfile(const NetBandwidthProfile& profile) {
    g_profile = profile;
    g_bandwidth.budget = profile.budget;
}

const NetBandwidthProfile& Net_BandwidthProfile() { return g_profile; }

// Clears the budget state, ping records, overlay rates and correction count. The window,
// observed-interval and report timers start from now, so the first "PB" waits its full interval.
void Net_ResetClock() {
    g_bandwidth = NetBandwidth{};
    g_bandwidth.budget = g_profile.budget;
    const uint32_t now = Now();
    g_bandwidth.windowStart = now;
    g_bandwidth.lastObservedReset = now;
    g_bandwidth.lastReport = now;
    g_ping.clear();
    g_rates = StatsRates{};
    g_corrections = 0;
}

void NetClock_Install() {
    NetSeam& net = Seam_Net();
    net.queueOrdnance = Net_QueueOrdnance;
    net.clearQueuedOrdnance = Net_ClearQueuedOrdnance;
    // The seam refreshes the window with the current system time and the library's bytes-sent
    // statistic.
    net.refreshByteRate = [] { Net_RefreshWindow(Plat_Milliseconds(), Net_BytesSent()); };
}
