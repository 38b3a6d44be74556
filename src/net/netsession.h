// The network session: the connection's state machine over the session library and the poll
// that runs it once a frame, reads and dispatches every queued message and runs the session's
// timers (once a second, the 2 s spawn hand-out, the 20 s settings republish, the ping-interval
// rounds with the lag check and the player bitmaps, the start-up handshake, the end of the game).
#pragma once
#include <cstdint>

#include "core/mathlib.h"

// Session states.
enum NetSessionState : int {
    kSessionEnumerating = 0,
    kSessionCreatingPlayer = 1,
    kSessionWaitingForSessions = 2,
    kSessionJoining = 3,
    kSessionPlayerReady = 4,
    kSessionOpened = 5,
    kSessionInGame = 6,
    kSessionWaitingForSpawn = 7,
    kSessionOpening = 8,
    kSessionFailed = 9,
};

// The [Net] values of "net.ini" besides the player records' (which live in Net_PlayerConfig()),
// and the transport's own ".ini" values.
struct NetSessionConfig {
    int maxPing = 700;
    int upCount = 7;
    int minBandwidth = 1000;
    int maxBandwidth = 4000;
    int useCompression = 0;
    int combinedPing = 0;  // the time master's ping round: one "GA" to all instead of a "PP" each
    int limitLowNPPI = 50;
    int limitHiNPPI = 333;
    int divisorMPPI2NPPI = 3;
    int divisorPing2NPPI = 3;
};

struct NetSession {
    int state = kSessionEnumerating;
    uint32_t enumTimeout = 10000;
    // A joiner's first search for its game: the searches go on until the game is listed or the
    // enumeration time-out has passed since then.
    bool searching = false;
    uint32_t searchStart = 0;
    uint32_t lastPingRound = 0;
    uint32_t lastSpawnHandOut = 0;
    uint32_t pingInterval = 300;
    uint32_t nextOnce = 0;
    uint32_t lastSettings = 0;
    uint32_t lastObjectRead = 0;
    uint32_t lastKeepAlive = 0;  // the library pumped while the game was busy loading
    bool waitForAll = false;
    bool hadCompany = false;  // another player has been in the session with this one
    bool closedAtEnd = false;  // the game's end closed the session to newcomers
    bool placeUser = false;  // the user's craft goes to the spawn position once it is known
    int ordnanceBudget = 160;  // ordnance messages a frame, by the number of players
    NetSessionConfig config;
    // The player's own settings the poll overrides (difficulty, pause and cheat bits), put back
    // when the session ends.
    bool settingsKept = false;
    uint32_t keptFlags = 0;
    uint32_t keptDifficulty = 0;
};

// The keep-alive hook of long work (platform/clock.h: a map's load): the session library pumped
// at most every 50 ms, so the others keep hearing from this copy and their messages are taken in
// (and acknowledged) without a message read here.
void Net_KeepAlive();

// Makes the session (the global one) and runs its creation; a second call replaces it.
void Net_CreateSession();
// Closes and frees the session; the player's own difficulty, pause and cheat bits go back into the
// settings record, which is written again (each mission's end wrote it with the session's values).
void Net_DestroySession();
NetSession* Net_GetSession();
// One pump: false once the session has ended for this machine.
bool Net_Poll();
// True while the session is not in play (state 6).
bool Net_IsConnecting();
// The lobby-launched wait: polls until every other player's "SS" arrived or a poll ends.
void Net_WaitForAllPlayers();
int Net_GetSessionState();
void Net_SetSessionState(int state);
Vector Net_GetSpawnPosition();
void Net_SetSpawnPosition(const Vector& at);
// The session's play phase begins (in place of the single-player start): the game's play starts
// and the user's craft goes to the spawn position as soon as it is known.
void Net_StartPlayPhase();
// On the host: a random spawn point becomes the session's spawn position, held by the host's own
// record, which is in play from then on (so the hand-out to the joiners begins).
void Net_HostTakeSpawnPoint();
// The user's craft goes to the spawn position once it is known (at once when it is).
void Net_PlaceUserAtSpawn();
// Whether the host may end its start-up wait at once: a run that knows how many players it
// starts (GRAVENHOLT_NET_EXPECT_PLAYERS=N, a network walk) has all N in the session. Without the
// variable, never: the host waits out its 5 s for whoever comes.
bool Net_EveryExpectedPlayerIn();
// A new host's description: the player limit, the game's and the mission's names, the launched
// flag and the content checksum are written again.
void Net_RewriteDescription();
// The ordnance budget for n players in the session: (10 - n) x 20, n clamped to 2..8.
int Net_OrdnanceBudgetFor(int players);
