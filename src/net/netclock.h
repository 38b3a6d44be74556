// Keeping a network game in step: the time master's ping rounds ("PP", or one "GA" to all)
// and the clock offsets measured from the replies ("PR"); each player's ring of round trips,
// its reply bits and loss; the host's bandwidth step ("PB") and the one-second window that
// every object-update and ordnance sender stays within; the statistics overlay.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kPingSamples = 10;

// A signed millisecond value as the wire keeps it: a magnitude and a sign flag (1: add).
struct NetSignedMs {
    uint32_t magnitude = 0;
    uint32_t sign = 1;
    int64_t Value() const { return sign ? static_cast<int64_t>(magnitude) : -static_cast<int64_t>(magnitude); }
    static NetSignedMs Of(int64_t value);
};

struct NetPingSample {
    NetSignedMs midpoint, upper, lower;
    uint32_t roundTrip = 0;
};

// What the ping rounds keep per player (beside the record's own offset fields).
struct NetPingRecord {
    uint32_t lastStamp = 0;
    NetSignedMs offset;
    uint32_t spread = 1000000;
    uint8_t measured = 0;
    NetPingSample ring[kPingSamples];
    int next = 0;
    int count = 0;
    uint32_t replyBits = 0xFFFFFFFFu;

    uint32_t AveragePing() const;
    uint32_t LossPercent() const;
};

// The budget and the packet interval, the accounting window and the ordnance prefix waiting
// for the next object update.
struct NetBandwidth {
    int32_t budget = 1500;          // bytes per second
    uint32_t sendInterval = 50;     // ms between object-update packets
    uint32_t observedInterval = 50; // the longest gap between two packets of one player
    uint32_t windowStart = 0;       // system ms
    uint32_t baseline = 0;          // the library's bytes-sent statistic at the window start
    uint32_t nextSend = 0;          // system ms of the next object-update packet
    bool nextSendKnown = false;
    bool forced = false;            // the next object-update send ignores the budget
    uint32_t lastReport = 0;        // the host's last "PB"
    uint32_t lastObservedReset = 0;
    bool combinedPing = false;      // one "GA" to all instead of a "PP" each ("net.ini" CombinedPing)
    bool bandwidthShown = false;    // the debug line "Bandwidth = N" was printed, last at:
    uint32_t lastBandwidthShown = 0;
    std::vector<uint8_t> prefix;    // the queued ordnance body
};
NetBandwidth& Net_Bandwidth();

// The budget, its ceiling and its floor a session starts from ("net.ini" may change the last two).
// The connection set-up chooses one by the transport; a game that never passed it (one started
// from the command line) keeps the built-in values.
struct NetBandwidthProfile {
    int32_t budget, maximum, minimum;
    bool operator==(const NetBandwidthProfile&) const = default;
};
constexpr NetBandwidthProfile kNetProfileBuiltIn{1500, 4000, 1000};
constexpr NetBandwidthProfile kNetProfileModem{1000, 2000, 1000};     // modem, null modem and Internet
constexpr NetBandwidthProfile kNetProfileLan{10000, 10000, 10000};    // IPX and TCP/IP LAN
// Chosen for the sessions to come; the budget of a session already running takes it at once.
void Net_UseBandwidthProfile(const NetBandwidthProfile& profile);
const NetBandwidthProfile& Net_BandwidthProfile();

// The limits of the session's settings ("net.ini" and the transport's ".ini"; defaults without a
// session).
struct NetBandwidthLimits {
    int32_t minimum, maximum, maxPing, upCount;
    uint32_t limitLow, limitHigh, divisorPing, divisorObserved;
};
NetBandwidthLimits Net_BandwidthLimits();

NetPingRecord& Net_PingRecord(uint16_t player);
// The host fell: every message went through it, so the pings sent while it was silent went
// nowhere, which is no loss on the way to the others. Their count starts again, as at creation.
void Net_ForgetPingLoss();
// One player's round trips and loss start again from none (what came before it settled in play
// is not held against it).
void Net_ForgetPings(uint16_t player);
// This machine's game time is the network's: it is the time master (or host), or the master's
// corrections have arrived for a few ping rounds (the first rest on single round trips).
bool Net_ClockSynchronised();
// 1 when no known player has a smaller id (a failed enumeration gives 0).
bool Net_IsLowestPlayerId(uint16_t id);

// The ping round to every other player; the ping messages as they arrive ("PP", "GA", "PR", "PB",
// sizes checked by the dispatch).
void Net_PingRound();
void Net_PingMessage(uint16_t sender, const uint8_t* data, int size);
// The pinger's side of a reply: T0 echoed, T1 the peer's time, T2 the network clock now.
void Net_OnPingReply(uint16_t sender, uint32_t t0, uint32_t t1, uint32_t t2);

// The host's step, every poll (now: system ms); "PB" on arrival.
void Net_BandwidthStep(uint32_t now);
void Net_OnBandwidth(const uint8_t* data, int size);
// Every packet from a player: the gap since its previous one raises the observed interval.
void Net_NotePacket(uint32_t gapMs, bool previousKnown);
// The send queue was full: the budget drops to its minimum.
void Net_BandwidthToMinimum();

// Seconds since the window start (at least 0.001) and the library's bytes-sent statistic.
double Net_WindowSeconds(uint32_t now);
uint32_t Net_BytesSent();
// Whether size more bytes to each other player fit the budget; the ordnance body (message
// without its code) becomes the next update's prefix when it fits. 1 when queued / allowed;
// 0 over budget (the message waits).
int Net_QueueOrdnance(const uint8_t* message, int size);
int Net_CanSend(int size);
void Net_ClearQueuedOrdnance();
// After every successful object-update send, and when an old window holds the sender over
// budget: a window older than a second starts again.
void Net_RefreshWindow(uint32_t now, uint32_t bytesSent);

// The statistics overlay: its eleven lines for the game time, and the drawing.
std::vector<std::string> Net_StatsLines(float gameTime);
void Net_DrawStats();

// Back to the start (tests, session creation).
void Net_ResetClock();
// Fills the seam's and the dispatch's entries.
void NetClock_Install();
