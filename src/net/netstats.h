// The host's table of per-player statistics records (kills, deaths, join time and the score the
// multiplayer mission scripts add) and the "CS" messages that copy it to the other machines; its
// kills are the ones every copy counts itself (below). The list keeps join order; it is emptied
// when a session is created.
#pragma once
#include <cstdint>
#include <vector>

struct DpHandle;

constexpr int kNetStatRecordSize = 44;   // the same bytes travel in "CS"
constexpr int kNetStatNameSize = 25;     // 24 characters and a zero
constexpr int kNetStatsMessageMax = 244; // a "CS" never grows beyond this (five records, 222)
constexpr uint32_t kNetStatsScoreInterval = 2000;  // ms between the host's score sends

struct NetStatRecord {
    char name[kNetStatNameSize] = {};  // all zero when the library had no name
    uint16_t player = 0;
    int32_t kills = 0;
    int32_t deaths = 0;
    float joinTime = 0.0f;  // game-clock seconds
    float score = 0.0f;
};

// The 44 bytes of a record: +0 name (25), +25 unused, +26 player, +28 kills, +32 deaths,
// +36 join time, +40 score; little-endian.
void NetStats_Write(const NetStatRecord& record, uint8_t out[kNetStatRecordSize]);
NetStatRecord NetStats_Read(const uint8_t in[kNetStatRecordSize]);

void NetStats_Clear();
const std::vector<NetStatRecord>& NetStats_Records();
const NetStatRecord* NetStats_Find(uint16_t player);
bool NetStats_Scored();  // any score was added since the list was cleared

// A player record was made: its join time becomes `time` (a new record is appended, named by
// the library). The host tells everyone.
void NetStats_SetJoinTime(DpHandle* session, uint16_t player, float time);
// One more kill or death; the host tells everyone.
void NetStats_CountKill(DpHandle* session, uint16_t killer);
void NetStats_CountDeath(DpHandle* session, uint16_t victim);
// A mission script's score; the host sends the record at most every 2 s of system time `now`.
void NetStats_AddScore(uint16_t player, float amount, uint32_t now);
// One player's record (nothing when there is none) or, for player 0, all records packed into
// as few "CS" messages as fit; the last goes out even when empty. Reliable. Answers the last
// send's result (0 when nothing was sent); a failed send ends it. sessionOnly: the whole table
// holds only the players the session has (a player who left, and so a player who left and came
// back under a new id, is no record the receiver could take).
int NetStats_Send(DpHandle* session, uint16_t from, uint16_t to, uint16_t player, bool sessionOnly = false);
// The records of a received "CS" after its code: only whole records are read.
void NetStats_Receive(DpHandle* session, const uint8_t* records, int size);

// Kills are counted here from the kills this copy judged, never from a player's own counter
// (player data 15), which its player writes to any value: the board shows the smaller of the two
// and the host ends the game on it. Each copy counts a kill it records itself (`Net_RecordKill`:
// its own object's loss) and each kill announcement ("MK") it takes (`NetStats_JudgeKill`); the
// host's "CS" sets the counts every copy holds (a joiner's whole table at once) and a new host
// counts on from its own.
//
// An announcement counts its kill when it tells of the sender's own player's loss (any loss from
// the host) by another player of the session. From a member, each counted kill is backed by a
// loss of one of the member's objects seen here (a copy its owner removed: `NetStats_NoteLoss`)
// within 15 s of game time, before or after it; at most 8 in 15 s count with no loss seen (a
// craft killed as it spawns, or a pilot right after it ejects, is never seen by another copy,
// and a loss's update may be lost), and a claim past those waits up to 15 s for its loss to show,
// then counts, or is dropped with one trace line. So a member credits no more kills than its
// objects here really lost, plus 8 in 15 s, however many fall at once. An announcement without a
// killer, or of a loss by the loser's own hand, counts none (no credit follows either). Anything
// else counts none and leaves one trace line. A counted loss by this machine's player owes the
// kill credit ("PK") that follows it.
//
// The loss itself is the sender's word: a member's objects live and die on its own machine
// alone; what a copy sees of a loss bounds how many kills the member credits, never which. A
// loss backs a kill only where this copy believes it (`NetStats_NoteLoss`'s caller): a craft,
// pilot or building that lived here some seconds and was seen hit or low on health.
//
// The announcement's line shows where its kill counts, when it counts: kShow (counted, or it
// tells of no one's kill), kWaiting (it shows when its loss does, from `NetStats_NoteLoss`), or
// kDropped (never shown).
enum class NetKillLine { kShow, kWaiting, kDropped };
NetKillLine NetStats_JudgeKill(uint16_t sender, bool fromHost, const uint8_t* data, int size);
// A member's object that existed here was lost (its owner removed its copy): a claim waiting for
// it counts now, and its line shows. Answers how many kill credits of this machine's player that came ahead of their
// claim are due now (0 or 1).
int NetStats_NoteLoss(uint16_t member);
// The credit a member's "PK" claims: counted (and taken) when a counted loss of the sender's by
// this machine's player owes it; waiting when such a loss still waits for its loss to show (it
// counts with it, through `NetStats_NoteLoss`); else refused.
enum class NetCredit { kCounted, kWaiting, kRefused };
NetCredit NetStats_TakeOwedKill(uint16_t sender);
// The kills counted here for a player (0 without a record).
int32_t NetStats_CountedKills(uint16_t player);

// The score messages' reader in the dispatch table ("CS"; "MK").
void NetStats_Message(uint16_t sender, const uint8_t* data, int size);
