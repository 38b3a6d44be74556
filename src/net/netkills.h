// Kill announcements ("MK") and the local player's counters kept in the session library's
// per-player data (key 15 kills, 16 deaths, 18 scoring time, 19 lives left).
#pragma once
#include <cstdint>
#include <string>

constexpr int kKillNameSize = 25;  // 24 characters and a zero

// The fourteen keyed texts, back to their English defaults and then replaced from the label map.
void KillText_Load();
// The announcement for a kill, as shown in the chat window.
std::string KillText_Compose(const char* victim, const char* killer, int kind, bool ownObject, bool killerKnown);
// Composes and prints it (the chat window).
void Net_ShowKillText(const char* victim, const char* killer, int kind, bool ownObject, bool killerKnown);
// Builds "MK" (names from the library), shows it here and sends it to everyone.
void Net_SendKillMessage(uint16_t victim, uint16_t killer, int kind, bool ownObject);
// A received "MK" (62 bytes; the names are terminated here whatever the sender wrote).
void Net_KillMessage(uint16_t sender, const uint8_t* data, int size);

// One more in the local player's key 15 or 16: a value that cannot be read or lies outside
// -99998..99998 restarts at 1.
void Net_CountLocalKill();
void Net_CountLocalDeath();
// The most a scoring time (key 18) holds; a value beyond it, or below 0, is no time.
constexpr float kZoneTimeMax = 99999.9f;
// Adds seconds to key 18 (a stored value outside 0..99999.9, exclusive, restarts at the seconds).
void Net_AddLocalScoreTime(float seconds);
// The lives-left counter to key 19.
void Net_PublishLives();
// A counter as the board shows it: 0..99999, else 0.
int32_t Net_ShownCount(int32_t value);
