// The layouts of what travels between players: the two-letter messages with their sizes and
// field offsets, the library's notices, the session description's game fields, the player blob
// and the game-settings record. Everything is read and written one little-endian field at a
// time (core/bytes.h); no structure is ever laid over received bytes.
#pragma once
#include <cstdint>

#include "platform/netlib/netlib.h"

constexpr uint16_t kNetNoPlayer = kDpNoPlayer;  // 64001: no player; never sent
constexpr int kNetMessageBuffer = kDpMaxMessage;

// A two-letter code as the 16-bit value of its first two bytes (the first letter low).
constexpr uint16_t NetCode(char a, char b) {
    return static_cast<uint16_t>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b) << 8);
}
static_assert(NetCode('p', 'S') == 0x5370);

// ---- the library's notices (sender 0) ---------------------------------------------------------
constexpr int kNoticePlayerAt = 2;  // "d1", "d2": 16-bit player id
constexpr int kNoticeNameAt = 16;   // "d1", "d2": the player's name
constexpr int kNoticeMinSize = 4;   // what "d1" and "d2" need before any read
constexpr int kDataSizeAt = 2;      // "d8": 32-bit size of the data
constexpr int kDataPlayerAt = 6;    // "d8": 16-bit player
constexpr int kDataKeyAt = 8;       // "d8": 16-bit key
constexpr int kDataAt = 10;         // "d8": the data
static_assert(kNoticeNameAt + kDpMaxName + 1 == kDpNoticeSize);

// ---- player messages: the sizes every receiver checks before reading ------------------------
// Fixed sizes (a message shorter than its size is dropped unread).
constexpr int kMsgPOSize = 12;  // +2 float game time; +6 one 6-byte object record
constexpr int kMsgGMSize = 10;  // +2 network id; +6 32-bit value
constexpr int kMsgNsSize = 10;  // +2 network id of the craft; +6 of the shooter's object or 0
constexpr int kMsgPPSize = 22;
constexpr int kMsgGAMinSize = 14;  // + 12 per entry
constexpr int kMsgPRSize = 10;
constexpr int kMsgPBSize = 10;    // +2 budget; +6 send interval / 4
constexpr int kMsgPBMinSize = 6;  // the budget alone (the interval then is the lowest)
constexpr int kMsgPSSize = 18;  // +2 float x, y, z spawn position; +14 signed team slot
constexpr int kMsgSSSize = 4;
constexpr int kMsgKASize = 2;
constexpr int kMsgKickSize = 2;        // "KK", "AK"
constexpr int kMsgKickNoticeSize = 4;  // "KS", "AS": +2 16-bit kicked player
constexpr int kMsgLockSize = 2;        // "LS", "US"
constexpr int kMsgGSSize = 4;
constexpr int kMsgAllySize = 10;  // "la", "lu": +2 signed sender's team; +6 signed team
constexpr int kMsgPTMinSize = 6;  // +2 signed time value
constexpr int kMsgPKSize = 4;     // +2 16-bit receiving player
constexpr int kMsgMKSize = 62;
constexpr int kMsgMKVictimAt = 2;   // "MK": the victim's name (25)
constexpr int kMsgMKKillerAt = 27;  // the killer's name (25)
constexpr int kMsgMKKnownAt = 58;   // 32-bit: 1 when the killer's name is there
constexpr int kMsgRGMinSize = 10;
constexpr int kMsgSLSize = 10;     // the session's "SL": +2 32-bit lobby value
constexpr int kMsgChatMax = 244;   // "pS": code, text, terminator, at most this many bytes
constexpr int kMsgBroadcastTextMax = 266;  // Net_BroadcastText's "PC"

constexpr int kMsgUpdateHeader = 6;  // '*', '_': +1 prefix length; +2 float sender's game time
constexpr int kMsgFieldAt = 2;   // the first field after the code
constexpr int kMsgSecondAt = 6;  // the second 32-bit field

// ---- the session description's game fields ---------------------------------------------------
constexpr int kDescSize = kDpDescSize;            // 95
constexpr int kDescClassAt = 0;                   // '_' for a game
constexpr int kDescTypeAt = 13;                   // 16-bit game type
constexpr int kDescLimitAt = kDpDescLimit;        // 17: signed 16-bit player limit
constexpr int kDescGameNameAt = 23;               // 32 bytes
constexpr int kDescGameNameSize = 32;
constexpr int kDescMissionAt = 55;                // ten 7-bit characters
constexpr int kDescMissionSize = 10;
constexpr int kDescPasswordAt = 65;               // the password check text
constexpr int kDescPasswordSize = 10;
constexpr int kDescChecksumAt = 79;               // 32-bit content checksum
constexpr uint8_t kDescFlagBit = 0x80;            // the flags live in bit 7 of these bytes:
constexpr int kDescSyncStartAt = 55;
constexpr int kDescGameLaunchedAt = 56;
constexpr int kDescCommSatAt = 57;
constexpr int kDescBarracksAt = 58;
constexpr int kDescSplinterAt = 62;
static_assert(kDescMissionAt + kDescMissionSize == kDescPasswordAt);
static_assert(kDescPasswordAt + kDescPasswordSize <= kDescChecksumAt);
static_assert(kDescChecksumAt + 4 <= kDpDescOwnTail);
static_assert(kDescGameNameAt + kDescGameNameSize == kDescMissionAt);
static_assert(kDescLimitAt + 2 == kDpDescCurrent);
static_assert(kDescSplinterAt < kDescMissionAt + kDescMissionSize);

// ---- the player blob -------------------------------------------------------------------------
constexpr int kBlobSize = kDpBlobSize;  // 16
constexpr int kBlobTeamAt = 0;          // signed team slot 1..7
constexpr int kBlobVehicleAt = 1;       // the vehicle's definition name, zero-padded
constexpr int kBlobVehicleSize = 14;
static_assert(kBlobVehicleAt + kBlobVehicleSize + 1 == kBlobSize);

// ---- player data keys ------------------------------------------------------------------------
constexpr uint16_t kKeyGameSettings = 12;
constexpr uint16_t kKeyNameBitmap = 13;
constexpr uint16_t kKeyPlayerInfo = 14;
constexpr uint16_t kKeyKills = 15;
constexpr uint16_t kKeyDeaths = 16;
constexpr uint16_t kKeyScoreTime = 18;
constexpr uint16_t kKeyLives = 19;

// The game-settings record under key 12: five 32-bit values.
constexpr int kSettingsSize = 20;
constexpr int kSettingsTimeLimitAt = 0;  // minutes, 0 = none
constexpr int kSettingsKillLimitAt = 4;
constexpr int kSettingsFlagLimitAt = 8;
constexpr int kSettingsLivesAt = 12;    // signed starting lives
constexpr int kSettingsSniperAt = 16;   // sniper weapons allowed
static_assert(kSettingsSniperAt + 4 == kSettingsSize);
