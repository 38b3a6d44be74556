// The game's settings carried in the session description and in each player's blob, so that
// every machine in a lobby or staging room sees them without messages of their own; the "pS"
// chat text; the wait before the game takes the session over.
//
// Each session operation reads the whole 95-byte description, changes its own field and writes
// it back whole; the Desc_ functions are the same changes on a description in memory.
#pragma once
#include <cstdint>
#include <string>

#include "net/netwire.h"

struct DpHandle;

// ---- on a description in memory --------------------------------------------------------------
// The first 10 characters, one in the low 7 bits of each byte of 55..64 ('.' stored as 0, the
// rest zeros); bit 7 of those bytes is left as it was.
void Desc_SetMissionName(uint8_t* desc, const char* name);
// Up to the first zero: at most 10 characters.
std::string Desc_GetMissionName(const uint8_t* desc);
void Desc_SetFlag(uint8_t* desc, int byte, bool on);
bool Desc_GetFlag(const uint8_t* desc, int byte);
void Desc_SetPlayerLimit(uint8_t* desc, int16_t limit);
int16_t Desc_GetPlayerLimit(const uint8_t* desc);
void Desc_SetChecksum(uint8_t* desc, uint32_t checksum);
uint32_t Desc_GetChecksum(const uint8_t* desc);
// The password check text at 65 (at most 10 characters, zero-padded), and back.
void Desc_SetPasswordCheck(uint8_t* desc, const char* text);
std::string Desc_GetPasswordCheck(const uint8_t* desc);
// The host's description of a new session: class '_', the game type, limit 30, flags 65, the
// game name and the mission's name and content checksum, all other bytes zero.
void Desc_FillForHost(uint8_t* desc, uint16_t gameType, const char* gameName, const char* missionName,
                      uint32_t checksum);

// ---- on the session --------------------------------------------------------------------------
void Net_SetSyncStart(DpHandle* session, int flag);
void Net_SetGameLaunched(DpHandle* session, int flag);
void Net_SetCommSatAllowed(DpHandle* session, int flag);
void Net_SetBarracksAllowed(DpHandle* session, int flag);
void Net_SetSplinterAllowed(DpHandle* session, int flag);
int Net_GetSyncStart(DpHandle* session);
int Net_GetGameLaunched(DpHandle* session);
int Net_GetCommSatAllowed(DpHandle* session);
int Net_GetBarracksAllowed(DpHandle* session);
int Net_GetSplinterAllowed(DpHandle* session);
// Stores the name and the mission's content checksum (also as the session's expected one).
void Net_SetMissionName(DpHandle* session, const char* name);
// One static buffer, empty when the description cannot be read.
const char* Net_GetMissionName(DpHandle* session);
void Net_SetPlayerLimit(DpHandle* session, int limit);
int Net_GetPlayerLimit(DpHandle* session);  // 2 when the description cannot be read
// 0 when the description cannot be read (a computed checksum then differs: a mismatch).
uint32_t Net_GetMissionChecksum(DpHandle* session);
// The checksum the last Net_SetMissionName or Net_TakeMissionChecksum computed.
uint32_t Net_GetExpectedChecksum();
// The content checksum of the mission (its name cut at the first '.'), kept as the expected one:
// a machine that becomes host publishes what its own files give, as the first host did.
uint32_t Net_TakeMissionChecksum(const char* mission);
// The session's own name (up to 32 characters), "" when the description cannot be read.
std::string Net_GetSessionName(DpHandle* session);
void Net_ResetExpectedChecksum();  // tests: no mission chosen yet

// The local player's blob: team slot, then at most 14 characters of the vehicle's name. Nothing
// for player 64001.
void Net_SetPlayerBlob(DpHandle* session, uint16_t player, const char* vehicle, int teamSlot);
// The blob's bytes as Net_SetPlayerBlob writes them.
void Net_MakePlayerBlob(uint8_t out[kBlobSize], const char* vehicle, int teamSlot);

// "pS" with the text, at most 244 bytes (a longer text is cut and carries no terminator).
int Net_SendChatText(const char* text, DpHandle* session, uint16_t from, uint16_t to);
// Builds the "pS" message; returns its length.
int Net_MakeChatText(const char* text, uint8_t out[kMsgChatMax]);

// The password check text: empty for an empty password, else the CRC of the password (from
// 42), continued over the session name when one is given, in lower-case hex, at most 10
// characters. out holds at least 11 bytes.
void Net_MakePasswordCheck(const char* password, char* out, const char* sessionName);

// For at most 3 s, while reliable output this machine queued before the call still waits for
// its acknowledgement. Messages that arrive meanwhile stay queued for the game's poll.
void Net_WaitFreeze(DpHandle* session);
