/*
 * Reads, edits and writes the session description's game fields, and builds player blobs, "pS"
 * chat messages and password check text. Each session operation fetches the whole description
 * through Read, changes one field on the copy in memory with a Desc_ function, and writes it back
 * whole through Write. A failed read leaves the session untouched. The checksum that
 * Net_SetMissionName or Net_TakeMissionChecksum computes is kept in one file-level value, which
 * Net_GetExpectedChecksum returns until Net_ResetExpectedChecksum zeroes it.
 */
#include "net/sessiondesc.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/checksum.h"
#include "net/netglobals.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"

namespace {

// Net_GetPlayerLimit's answer when the description cannot be read.
constexpr int16_t kLimitUnread = 2;
constexpr uint32_t kFreezeWaitMs = 3000;
// Start value of the password CRC, so the check text differs from a plain CRC of the password.
constexpr uint32_t kPasswordSeed = 42;
// The hex text takes at most this many characters, and snprintf gets one more byte for the
// terminator.
constexpr int kPasswordCheckChars = 10;

// Zero until a mission checksum is computed.
uint32_t g_expectedChecksum = 0;

// The size goes in as the buffer's size. A null session fails without calling the library.
bool Read(DpHandle* session, uint8_t* desc) {
    uint32_t size = kDescSize;
    return session && NetLib().getSessionDesc(session, desc, &size) == kDpOk;
}

void Write(DpHandle* session, const uint8_t* desc) { NetLib().setSessionDesc(session, desc, 0); }

// Any nonzero flag sets bit 7. When the read fails nothing is written, so a description that was
// not read is never overwritten.
void SetFlag(DpHandle* session, int byte, int flag) {
    uint8_t desc[kDescSize];
    if (!Read(session, desc)) return;
    Desc_SetFlag(desc, byte, flag != 0);
    Write(session, desc);
}

// Answers 0 both for a clear bit and for an unreadable description.
int GetFlag(DpHandle* session, int byte) {
    uint8_t desc[kDescSize];
    return Read(session, desc) && Desc_GetFlag(desc, byte) ? 1 : 0;
}

}  // namespace

// ---- on a description in memory --------------------------------------------------------------

void Desc_SetMissionName(uint8_t* desc, const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    for (int i = 0; i < kDescMissionSize; ++i) {
        // Only the low 7 bits hold a character, because bit 7 of bytes 55..58 and 62 carries the
        // flags. For "abc.msn" the '.' at index 3 becomes 0 and "msn" is still stored after it,
        // but Desc_GetMissionName stops at that zero and answers "abc".
        uint8_t c = i < static_cast<int>(length) ? static_cast<uint8_t>(name[i]) & 0x7F : 0;
        if (c == '.') c = 0;
        uint8_t& byte = desc[kDescMissionAt + i];
        // Keeps whatever flag is in bit 7 and replaces only the character bits.
        byte = static_cast<uint8_t>((byte & kDescFlagBit) | c);
    }
}

std::string Desc_GetMissionName(const uint8_t* desc) {
    std::string name;
    for (int i = 0; i < kDescMissionSize; ++i) {
        // Masks off bit 7, so a set flag never shows up as a character.
        const char c = static_cast<char>(desc[kDescMissionAt + i] & 0x7F);
        if (c == 0) break;
        name += c;
    }
    return name;
}

void Desc_SetFlag(uint8_t* desc, int byte, bool on) {
    desc[byte] = static_cast<uint8_t>(on ? desc[byte] | kDescFlagBit : desc[byte] & ~kDescFlagBit);
}
bool Desc_GetFlag(const uint8_t* desc, int byte) { return (desc[byte] & kDescFlagBit) != 0; }

void Desc_SetPlayerLimit(uint8_t* desc, int16_t limit) {
    // Stored low byte first as unsigned bits. For example, -1 becomes 0xFF 0xFF and reads back as
    // -1 through Desc_GetPlayerLimit.
    const auto bits = static_cast<uint16_t>(limit);
    desc[kDescLimitAt] = static_cast<uint8_t>(bits & 0xFF);
    desc[kDescLimitAt + 1] = static_cast<uint8_t>(bits >> 8);
}
int16_t Desc_GetPlayerLimit(const uint8_t* desc) { return static_cast<int16_t>(Bytes_U16(desc + kDescLimitAt)); }

void Desc_SetChecksum(uint8_t* desc, uint32_t checksum) { Bytes_SetU32(desc + kDescChecksumAt, checksum); }
uint32_t Desc_GetChecksum(const uint8_t* desc) { return Bytes_U32(desc + kDescChecksumAt); }

void Desc_SetPasswordCheck(uint8_t* desc, const char* text) {
    // With exactly 10 characters no terminator is stored; the reader's strnlen bound of 10 still
    // reads them all back.
    const size_t length = text ? strnlen(text, kDescPasswordSize) : 0;
    for (int i = 0; i < kDescPasswordSize; ++i)
        desc[kDescPasswordAt + i] = static_cast<size_t>(i) < length ? static_cast<uint8_t>(text[i]) : 0;
}

std::string Desc_GetPasswordCheck(const uint8_t* desc) {
    const auto* text = reinterpret_cast<const char*>(desc + kDescPasswordAt);
    return std::string(text, strnlen(text, kDescPasswordSize));
}

void Desc_FillForHost(uint8_t* desc, uint16_t gameType, const char* gameName, const char* missionName,
                      uint32_t checksum) {
    // Zeroing first clears every flag bit. It also means a game name of 31 or more characters
    // keeps a zero at byte 31, since strncpy copies at most 31.
    std::memset(desc, 0, kDescSize);
    desc[kDescClassAt] = '_';
    desc[kDescTypeAt] = static_cast<uint8_t>(gameType & 0xFF);
    desc[kDescTypeAt + 1] = static_cast<uint8_t>(gameType >> 8);
    Desc_SetPlayerLimit(desc, 30);
    desc[kDpDescFlags] = 65;
    if (gameName) std::strncpy(reinterpret_cast<char*>(desc + kDescGameNameAt), gameName, kDescGameNameSize - 1);
    Desc_SetMissionName(desc, missionName);
    Desc_SetChecksum(desc, checksum);
}

// ---- on the session --------------------------------------------------------------------------

void Net_SetSyncStart(DpHandle* session, int flag) { SetFlag(session, kDescSyncStartAt, flag); }
void Net_SetGameLaunched(DpHandle* session, int flag) { SetFlag(session, kDescGameLaunchedAt, flag); }
void Net_SetCommSatAllowed(DpHandle* session, int flag) { SetFlag(session, kDescCommSatAt, flag); }
void Net_SetBarracksAllowed(DpHandle* session, int flag) { SetFlag(session, kDescBarracksAt, flag); }
void Net_SetSplinterAllowed(DpHandle* session, int flag) { SetFlag(session, kDescSplinterAt, flag); }
int Net_GetSyncStart(DpHandle* session) { return GetFlag(session, kDescSyncStartAt); }
int Net_GetGameLaunched(DpHandle* session) { return GetFlag(session, kDescGameLaunchedAt); }
int Net_GetCommSatAllowed(DpHandle* session) { return GetFlag(session, kDescCommSatAt); }
int Net_GetBarracksAllowed(DpHandle* session) { return GetFlag(session, kDescBarracksAt); }
int Net_GetSplinterAllowed(DpHandle* session) { return GetFlag(session, kDescSplinterAt); }

void Net_SetMissionName(DpHandle* session, const char* name) {
    uint8_t desc[kDescSize];
    if (!Read(session, desc)) return;
    // The checksum covers the first 10 characters as given, a '.' included. For "abcdefghijkl"
    // both the stored name and the checksum use "abcdefghij".
    const std::string first = std::string(name ? name : "").substr(0, kDescMissionSize);
    Desc_SetMissionName(desc, first.c_str());
    g_expectedChecksum = CRC32_GameContent(first.c_str());
    Desc_SetChecksum(desc, g_expectedChecksum);
    Write(session, desc);
}

const char* Net_GetMissionName(DpHandle* session) {
    // One buffer shared by every call: the next call overwrites the text an earlier caller holds.
    static char name[kDescMissionSize + 1];
    uint8_t desc[kDescSize];
    name[0] = '\0';
    if (Read(session, desc)) std::snprintf(name, sizeof name, "%s", Desc_GetMissionName(desc).c_str());
    return name;
}

void Net_SetPlayerLimit(DpHandle* session, int limit) {
    uint8_t desc[kDescSize];
    if (!Read(session, desc)) return;
    Desc_SetPlayerLimit(desc, static_cast<int16_t>(limit));
    Write(session, desc);
}

int Net_GetPlayerLimit(DpHandle* session) {
    uint8_t desc[kDescSize];
    return Read(session, desc) ? Desc_GetPlayerLimit(desc) : kLimitUnread;
}

uint32_t Net_GetMissionChecksum(DpHandle* session) {
    uint8_t desc[kDescSize];
    return Read(session, desc) ? Desc_GetChecksum(desc) : 0;
}

uint32_t Net_GetExpectedChecksum() { return g_expectedChecksum; }

uint32_t Net_TakeMissionChecksum(const char* mission) {
    std::string stem = mission ? mission : "";
    // "abc.msn" becomes "abc". When there is no '.', find gives npos and the whole name is kept
    // before the 10-character cut.
    stem = stem.substr(0, stem.find('.')).substr(0, kDescMissionSize);
    g_expectedChecksum = CRC32_GameContent(stem.c_str());
    return g_expectedChecksum;
}

std::string Net_GetSessionName(DpHandle* session) {
    uint8_t desc[kDescSize];
    if (!Read(session, desc)) return "";
    const auto* name = reinterpret_cast<const char*>(desc + kDescGameNameAt);
    // The name can fill all 32 bytes without a terminator, so the length is bounded.
    return std::string(name, strnlen(name, kDescGameNameSize));
}

void Net_ResetExpectedChecksum() { g_expectedChecksum = 0; }

void Net_MakePlayerBlob(uint8_t out[kBlobSize], const char* vehicle, int teamSlot) {
    std::memset(out, 0, kBlobSize);
    // The slot goes in as a signed byte, so -1 is stored as 0xFF.
    out[kBlobTeamAt] = static_cast<uint8_t>(static_cast<int8_t>(teamSlot));
    // Copies up to the vehicle name's end or 14 characters. The last byte stays zero from the
    // memset.
    for (int i = 0; vehicle && i < kBlobVehicleSize && vehicle[i]; ++i) out[kBlobVehicleAt + i] = static_cast<uint8_t>(vehicle[i]);
}

void Net_SetPlayerBlob(DpHandle* session, uint16_t player, const char* vehicle, int teamSlot) {
    if (player == kNetNoPlayer) return;
    uint8_t blob[kBlobSize];
    Net_MakePlayerBlob(blob, vehicle, teamSlot);
    NetLib().setPlayerBlob(session, player, blob, kBlobSize);
}

int Net_MakeChatText(const char* text, uint8_t out[kMsgChatMax]) {
    out[0] = 'p';
    out[1] = 'S';
    const size_t length = text ? std::strlen(text) : 0;
    // Two code bytes, the text and a terminator. "hi" gives 5 bytes; a 241-character text gives
    // exactly 244 with its terminator; from 242 characters on the size stays 244 and the text
    // fills every byte.
    const int size = length + 3 > static_cast<size_t>(kMsgChatMax) ? kMsgChatMax : static_cast<int>(length) + 3;
    // Text and terminator, cut to the limit: a cut text carries no terminator.
    for (int i = 2; i < size; ++i) out[i] = static_cast<size_t>(i - 2) < length ? static_cast<uint8_t>(text[i - 2]) : 0;
    return size;
}

int Net_SendChatText(const char* text, DpHandle* session, uint16_t from, uint16_t to) {
    uint8_t message[kMsgChatMax];
    const int size = Net_MakeChatText(text, message);
    return Net_Send(session, from, to, 1, message, size);
}

void Net_MakePasswordCheck(const char* password, char* out, const char* sessionName) {
    out[0] = '\0';
    if (!password || !*password) return;
    uint32_t value = CRC32_Update(password, std::strlen(password), kPasswordSeed);
    // Continuing over the session name makes the same password give a different check text in
    // differently named sessions.
    if (sessionName) value = CRC32_Update(sessionName, std::strlen(sessionName), value);
    // Lower-case hex of a 32-bit value is at most 8 digits, which fits the 11 bytes.
    std::snprintf(out, kPasswordCheckChars + 1, "%x", value);
}

void Net_WaitFreeze(DpHandle* session) {
    // Only what this machine said up to here is waited for: the others keep talking (a joiner
    // that already started says so, and the host forwards it to one still busy loading), and
    // that traffic would hold the wait to its end. What they say is left queued for the game,
    // which reads it in order once it polls: nothing is read here.
    DpOutputMark mark;
    // Without a mark there is nothing to wait for, so the function returns at once.
    if (NetLib().markOutput(session, &mark) != kDpOk) return;
    const uint32_t start = Plat_Milliseconds();
    // The unsigned difference stays right across a clock wrap. The loop ends after 3 s, or as soon
    // as the library answers anything other than kDpNotReady, an error included.
    while (Plat_Milliseconds() - start < kFreezeWaitMs &&
           NetLib().readyToFreezeSince(session, mark) == kDpNotReady)
        Plat_Sleep(1);
}
