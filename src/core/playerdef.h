// The player settings record: one 116-byte record for the whole run (graphics, audio and play
// options and a flags word that also carries run-time switches), kept as its little-endian
// file image, stored raw in "QMPLYR.DEF" in the profile directory. Every layer reaches it
// through PlayerDef_Record.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kPlayerDefSize = 116;
constexpr const char* kPlayerDefFile = "QMPLYR.DEF";

// Offsets of the fields the game reads.
constexpr int kPlayerDefOptionBlock = 64;  // 16 bytes, the default block of PlayerDef_GetDefaults
constexpr int kPlayerDefOffResolution = 64;
constexpr int kPlayerDefOffSkyDetail = 65;
constexpr int kPlayerDefOffLineSkip = 66;
constexpr int kPlayerDefOffCockpitDetail = 67;
constexpr int kPlayerDefOffCard = 68;
constexpr int kPlayerDefOffRenderOption = 69;
constexpr int kPlayerDefOffShadowDetail = 70;
constexpr int kPlayerDefOffTerrainDetail = 71;
constexpr int kPlayerDefOffObjectDetail = 73;
constexpr int kPlayerDefOffBrightness = 76;
constexpr int kPlayerDefOffShadowOption = 77;
constexpr int kPlayerDefOffRenderOption2 = 79;
constexpr int kPlayerDefOffMusicVolume = 80;
constexpr int kPlayerDefOffEffectsVolume = 81;
constexpr int kPlayerDefOffVoiceVolume = 82;
constexpr int kPlayerDefOffChannels = 83;
constexpr int kPlayerDefOffStereo = 84;
constexpr int kPlayerDefOffFlags = 88;  // 32-bit
constexpr int kPlayerDefOffJoystickMap = 92;
constexpr int kPlayerDefOffMouseSensitivity = 96;
constexpr int kPlayerDefOffJoystickSensitivity = 100;
constexpr int kPlayerDefOffDifficulty = 104;
// 32-bit: the whole scale the game's window opens at, 0 for the largest the desktop holds. The
// slot was unused, so an older file holds 0 there and opens as large as fits.
constexpr int kPlayerDefOffWindowScale = 108;
constexpr int32_t kPlayerDefMostWindowScale = 16;

constexpr int kPlayerDefResolutionCount = 64;   // display-mode numbers the resolution may name
constexpr int kPlayerDefJoystickMapCount = 12;  // entries of the joystick screen's list

// Flag bits; the run-time switches (pause, cheats) never reach the file.
constexpr uint32_t kPlayerDefPaused = 0x001;
constexpr uint32_t kPlayerDefRunTimeBits = 0x30F;
constexpr uint32_t kPlayerDefDefaultFlags = 0x30;
constexpr uint32_t kPlayerDefKnownFlags = 0x7FF;  // the switches and the play options

// The record's fields, for code that wants them typed (the stored form is the byte image).
struct PlayerDefFields {
    uint8_t reserved[64];
    uint8_t options[16];  // resolution, sky, line skip, cockpit, card, render, shadow, terrain,
                          // -, object, -, -, brightness, shadow option, -, render option
    uint8_t musicVolume;
    uint8_t effectsVolume;
    uint8_t voiceVolume;
    uint8_t soundChannels;
    uint8_t stereo;
    uint8_t unused85;
    uint8_t padding[2];
    uint32_t flags;
    int32_t joystickMap;
    int32_t mouseSensitivity;
    int32_t joystickSensitivity;
    int32_t difficulty;
    int32_t windowScale;
    int32_t unused112;
};
static_assert(sizeof(PlayerDefFields) == kPlayerDefSize, "the record is the file's 116 bytes");
static_assert(offsetof(PlayerDefFields, options) == kPlayerDefOptionBlock);
static_assert(offsetof(PlayerDefFields, musicVolume) == kPlayerDefOffMusicVolume);
static_assert(offsetof(PlayerDefFields, flags) == kPlayerDefOffFlags);
static_assert(offsetof(PlayerDefFields, joystickMap) == kPlayerDefOffJoystickMap);
static_assert(offsetof(PlayerDefFields, difficulty) == kPlayerDefOffDifficulty);
static_assert(offsetof(PlayerDefFields, windowScale) == kPlayerDefOffWindowScale);
static_assert(offsetof(PlayerDefFields, unused112) == 112);

// Field by field, little-endian.
void PlayerDef_Encode(const PlayerDefFields& in, uint8_t image[kPlayerDefSize]);
// A new player's record.
void PlayerDef_DefaultImage(uint8_t image[kPlayerDefSize]);

// Fills the record with the defaults, overlays what the file holds (a short file leaves the
// rest at the defaults and is told in a warning, once until a write makes it whole), gives each field outside its range the new player's value (saying once
// on stderr which it reset; the reserved and unused bytes are kept as read), moves a windowed start's low-resolution index to 5 (writing the file
// at once), clears the run-time switches and hands the window scale to the platform.
void PlayerDef_Read();
// Writes the record without its run-time switches (they stay in memory) through a temporary
// file renamed over the old one, so a failed write keeps the old file whole; a failed write is
// told in a warning with the system's reason.
void PlayerDef_Write();
// The record goes: what is left in its place is a new player's record.
void PlayerDef_Free();
// The record (a new player's defaults when none was read). The storage stays in place for the
// whole run, so a pointer to it never dangles.
uint8_t* PlayerDef_Record();

// A value set after reading may still stray; a reader that indexes or divides by one clamps it.
int PlayerDef_ClampedByte(int offset, int lowest, int highest);
int32_t PlayerDef_ClampedInt(int offset, int32_t lowest, int32_t highest);
int PlayerDef_ClampByteOf(const uint8_t* record, int offset, int lowest, int highest);
int32_t PlayerDef_ClampIntOf(const uint8_t* record, int offset, int32_t lowest, int32_t highest);
