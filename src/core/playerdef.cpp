/*
 * Holds the one player-settings record as a 116-byte image in static storage, filled with a new
 * player's defaults on first use, and moves it to and from the settings file. Reading starts from
 * the defaults, overlays however many bytes the file gives, then resets each field outside its
 * table range, and a flags word with unowned bits, to the default. Writing copies the image,
 * strips the run-time bits and replaces the file as a whole. A short-file warning is given once
 * per path until a successful write or a free re-arms it.
 */
#include "core/playerdef.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/sysprobe.h"
#include "platform/durable.h"
#include "platform/paths.h"
#include "platform/viewfit.h"
#include "platform/statereset.h"

namespace {

// The storage stays in place for the whole run; PlayerDef_Free refills it rather than releasing
// it.
alignas(8) uint8_t g_record[kPlayerDefSize];
// False until the first PlayerDef_Record call fills g_record with defaults.
bool g_present = false;

// Music, effects and voice volume, channels, stereo and the unused byte, in the order
// PlayerDef_DefaultImage assigns them.
constexpr uint8_t kSoundDefaults[6] = {2, 8, 10, 8, 1, 0};
// The resolution index a windowed start is raised to when the record holds a lower one.
constexpr int kWindowedLowestResolution = 5;

void PutI32(uint8_t* p, int32_t v) { Bytes_SetU32(p, static_cast<uint32_t>(v)); }

// Every field a screen or a reader gives a meaning, with the values it may hold (the options
// screens' ranges; the renderer's three switches are on or off). The reserved block and the
// unused fields mean nothing and are kept as read.
struct FieldRange {
    const char* name;
    int offset;
    bool word;  // a 32-bit field, else a byte
    // Both bounds are inclusive; for example, sound channels at 0 is out of range because its
    // lowest is 1.
    int32_t lowest, highest;
};
constexpr FieldRange kFieldRanges[] = {
    {"screen resolution", kPlayerDefOffResolution, false, 0, kPlayerDefResolutionCount - 1},
    {"sky detail", kPlayerDefOffSkyDetail, false, 0, 3},
    {"line skip", kPlayerDefOffLineSkip, false, 0, 1},
    {"cockpit detail", kPlayerDefOffCockpitDetail, false, 0, 2},
    {"3D card", kPlayerDefOffCard, false, 0, 1},
    {"render option", kPlayerDefOffRenderOption, false, 0, 1},
    {"shadow detail", kPlayerDefOffShadowDetail, false, 0, 1},
    {"terrain detail", kPlayerDefOffTerrainDetail, false, 0, 3},
    {"object detail", kPlayerDefOffObjectDetail, false, 0, 3},
    {"monitor brightness", kPlayerDefOffBrightness, false, 0, 10},
    {"shadow option", kPlayerDefOffShadowOption, false, 0, 1},
    {"render option 2", kPlayerDefOffRenderOption2, false, 0, 1},
    {"music volume", kPlayerDefOffMusicVolume, false, 0, 10},
    {"effects volume", kPlayerDefOffEffectsVolume, false, 0, 10},
    {"voice volume", kPlayerDefOffVoiceVolume, false, 0, 10},
    {"sound channels", kPlayerDefOffChannels, false, 1, 8},
    {"stereo sound", kPlayerDefOffStereo, false, 0, 1},
    {"joystick map", kPlayerDefOffJoystickMap, true, 0, kPlayerDefJoystickMapCount - 1},
    {"mouse sensitivity", kPlayerDefOffMouseSensitivity, true, 0, 6},
    {"joystick sensitivity", kPlayerDefOffJoystickSensitivity, true, 0, 10},
    {"game difficulty", kPlayerDefOffDifficulty, true, 0, 4},
};

// Gives every field outside its range (and a flags word with bits no option owns) the new
// player's value; returns the names of the fields it reset, comma-separated.
std::string ResetBadFields(uint8_t* record) {
    uint8_t defaults[kPlayerDefSize];
    PlayerDef_DefaultImage(defaults);
    std::string reset;
    // Separates names with a comma, as in sky detail, stereo sound.
    const auto note = [&reset](const char* name) { reset += (reset.empty() ? "" : ", ") + std::string(name); };
    for (const FieldRange& f : kFieldRanges) {
        const int32_t value = f.word ? Bytes_I32(record + f.offset) : int32_t(record[f.offset]);
        // Example: an effects volume of 12 is above 10, so its byte takes the default 8 and
        // effects volume is added to the list.
        if (value >= f.lowest && value <= f.highest) continue;
        std::memcpy(record + f.offset, defaults + f.offset, f.word ? 4 : 1);
        note(f.name);
    }
    // Any bit outside 0x7FF replaces the whole flags word with the default 0x30, not just the
    // stray bit.
    if (Bytes_U32(record + kPlayerDefOffFlags) & ~kPlayerDefKnownFlags) {
        std::memcpy(record + kPlayerDefOffFlags, defaults + kPlayerDefOffFlags, 4);
        note("play options");
    }
    return reset;
}

// The settings file told cut short in this run (its host path), so that the reads at start-up
// and after each mission tell it once; a whole write clears it.
std::string g_toldCutShort;

// A short file keeps what it holds; the player is told which part is a new player's, and that
// the next write makes the file whole again.
void TellCutShort(size_t got, int error) {
    const std::string path = Plat_ResolvePath(Plat_ProfilePath(kPlayerDefFile));
    // Compared by resolved path, so the same file read at start-up and again after a mission warns
    // only once.
    if (g_toldCutShort == path) return;
    g_toldCutShort = path;
    // Example: 80 bytes read gives "is cut short (80 of 116 bytes)"; 0 bytes gives "holds
    // nothing".
    std::string what = got == 0 ? "holds nothing" : "is cut short (" + std::to_string(got) + " of " +
                                                         std::to_string(kPlayerDefSize) + " bytes)";
    if (error) what += std::string(": ") + std::strerror(error);
    Error_Warning("Your settings file %s %s.\n%s are a new player's; the file is written whole the next "
                  "time the game saves your settings.",
                  path.c_str(), what.c_str(),
                  got == 0 ? "All your settings" : "The settings it holds are kept, and the rest");
}

}  // namespace

void PlayerDef_Encode(const PlayerDefFields& in, uint8_t image[kPlayerDefSize]) {
    // The reserved and option blocks are copied byte for byte; the literal offsets match the
    // header's static_asserts.
    std::memcpy(image, in.reserved, 64);
    std::memcpy(image + 64, in.options, 16);
    image[80] = in.musicVolume;
    image[81] = in.effectsVolume;
    image[82] = in.voiceVolume;
    image[83] = in.soundChannels;
    image[84] = in.stereo;
    image[85] = in.unused85;
    image[86] = in.padding[0];
    image[87] = in.padding[1];
    Bytes_SetU32(image + 88, in.flags);
    PutI32(image + 92, in.joystickMap);
    PutI32(image + 96, in.mouseSensitivity);
    PutI32(image + 100, in.joystickSensitivity);
    PutI32(image + 104, in.difficulty);
    PutI32(image + kPlayerDefOffWindowScale, in.windowScale);
    PutI32(image + 112, in.unused112);
}

void PlayerDef_DefaultImage(uint8_t image[kPlayerDefSize]) {
    // Value-initialised, so the reserved bytes, padding, window scale and last word start at zero.
    PlayerDefFields def{};
    PlayerDef_GetDefaults(def.options);
    def.musicVolume = kSoundDefaults[0];
    def.effectsVolume = kSoundDefaults[1];
    def.voiceVolume = kSoundDefaults[2];
    def.soundChannels = kSoundDefaults[3];
    def.stereo = kSoundDefaults[4];
    def.unused85 = kSoundDefaults[5];
    def.flags = kPlayerDefDefaultFlags;
    def.joystickMap = 0;
    def.mouseSensitivity = 3;
    def.joystickSensitivity = 5;
    def.difficulty = 2;
    PlayerDef_Encode(def, image);
}

uint8_t* PlayerDef_Record() {
    if (!g_present) {
        PlayerDef_DefaultImage(g_record);
        g_present = true;
    }
    return g_record;
}

void PlayerDef_Read() {
    uint8_t* record = PlayerDef_Record();
    // Defaults come first, so bytes a short file does not reach keep a new player's values; a file
    // that fails to open leaves the defaults and skips the range check.
    PlayerDef_DefaultImage(record);
    if (FILE* file = Plat_OpenFile(Plat_ProfilePath(kPlayerDefFile), "rb")) {
        uint8_t image[kPlayerDefSize];
        // Cleared so that an errno found after ferror belongs to this read.
        errno = 0;
        const size_t got = std::fread(image, 1, kPlayerDefSize, file);
        const int error = std::ferror(file) ? errno : 0;
        std::fclose(file);
        // Only the bytes read are copied, so got 0 leaves the record untouched.
        std::memcpy(record, image, got);
        if (got < kPlayerDefSize) TellCutShort(got, error);
        const std::string reset = ResetBadFields(record);
        if (!reset.empty())
            std::fprintf(stderr, "gravenholt: %s held settings out of range; reset to a new player's: %s\n",
                         Plat_ProfilePath(kPlayerDefFile).c_str(), reset.c_str());
    }
    // Checked whether or not a file was read; the raised index is written to the file at once.
    if (!CmdLine_Globals().fullScreen && record[kPlayerDefOffResolution] < kWindowedLowestResolution) {
        record[kPlayerDefOffResolution] = kWindowedLowestResolution;
        PlayerDef_Write();
    }
    // Example: flags 0x331 become 0x030, dropping bits 0x300 and 0x001.
    Bytes_SetU32(record + kPlayerDefOffFlags, Bytes_U32(record + kPlayerDefOffFlags) & ~kPlayerDefRunTimeBits);
    // The window scale is bounded to 0 through 16 before the platform sees it.
    Plat_SetWindowScalePreference(PlayerDef_ClampIntOf(record, kPlayerDefOffWindowScale, 0, kPlayerDefMostWindowScale));
}

void PlayerDef_Write() {
    uint8_t image[kPlayerDefSize];
    // A copy, so stripping the run-time bits leaves them set in memory.
    std::memcpy(image, PlayerDef_Record(), kPlayerDefSize);
    Bytes_SetU32(image + kPlayerDefOffFlags, Bytes_U32(image + kPlayerDefOffFlags) & ~kPlayerDefRunTimeBits);
    const std::string path = Plat_ProfilePath(kPlayerDefFile);
    PlatWriteReason reason;
    const bool ok = Plat_ReplaceFile(
        path, [&](FILE* file) { return std::fwrite(image, 1, kPlayerDefSize, file) == kPlayerDefSize; }, reason);
    if (!ok) {
        Error_Warning("Your settings could not be saved: %s: %s.\nThe file keeps the settings it held; the "
                      "changes last until the game ends.",
                      Plat_ResolvePath(path).c_str(), reason.Text().c_str());
        return;
    }
    // Only a whole write re-arms the cut-short warning; a failed one keeps it silenced.
    g_toldCutShort.clear();
}

void PlayerDef_Free() {
    // The storage stays: whoever still holds the pointer reads a new player's record.
    PlayerDef_DefaultImage(g_record);
    g_present = true;
    // A short file read after a free warns again.
    g_toldCutShort.clear();
}
GV_STATE_RESET(State, PlayerDef_Free);

int PlayerDef_ClampByteOf(const uint8_t* record, int offset, int lowest, int highest) {
    // A null record, or an offset outside 0 to 115, yields lowest without reading anything.
    if (!record || offset < 0 || size_t(offset) >= kPlayerDefSize) return lowest;
    // lowest must not exceed highest, as std::clamp requires.
    return std::clamp(int(record[offset]), lowest, highest);
}

int32_t PlayerDef_ClampIntOf(const uint8_t* record, int offset, int32_t lowest, int32_t highest) {
    // All four bytes must lie in the record: offset 112 passes, 113 yields lowest.
    if (!record || offset < 0 || size_t(offset) + 4 > kPlayerDefSize) return lowest;
    return std::clamp(Bytes_I32(record + offset), lowest, highest);
}

int PlayerDef_ClampedByte(int offset, int lowest, int highest) {
    // Reads the live record, which is filled with defaults if nothing has been read yet.
    return PlayerDef_ClampByteOf(PlayerDef_Record(), offset, lowest, highest);
}

int32_t PlayerDef_ClampedInt(int offset, int32_t lowest, int32_t highest) {
    return PlayerDef_ClampIntOf(PlayerDef_Record(), offset, lowest, highest);
}
