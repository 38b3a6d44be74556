// The player settings record and its file "QMPLYR.DEF" in the profile directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/playerdef.h"
#include "core/seams/shell.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

namespace {

// Each test gets its own temporary profile directory, so the settings file path is fresh and no
// file exists until a test writes one.
class PlayerDefTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gv_playerdef_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        Plat_SetProfileDir(dir);
        path = dir + "/QMPLYR.DEF";
    }
    // Write permission is restored first so the removals below succeed after the read-only case.
    // The temporary is removed both with rmdir and with remove because a test may leave it as a
    // directory or as a symlink.
    void TearDown() override {
        chmod(dir.c_str(), 0755);
        rmdir((path + ".new").c_str());
        std::remove(path.c_str());
        std::remove((path + ".new").c_str());
        rmdir(dir.c_str());
        Plat_SetProfileDir("");
    }
    void WriteFile(const std::vector<uint8_t>& bytes) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // A missing file gives an empty vector, which tests read as "nothing was written".
    std::vector<uint8_t> ReadFile() const {
        std::vector<uint8_t> bytes;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return bytes;
        int c;
        while ((c = std::fgetc(file)) != EOF) bytes.push_back(uint8_t(c));
        std::fclose(file);
        return bytes;
    }
    std::vector<uint8_t> Record() const {
        const uint8_t* def = PlayerDef_Record();
        return std::vector<uint8_t>(def, def + kPlayerDefSize);
    }
    std::string dir, path;
};

// A new player's record, written out by hand.
std::vector<uint8_t> NewPlayer() {
    // A new player's 116-byte image: 16 option bytes from 64, 6 sound bytes from 80, flags 0x30 at
    // 88, and small values at 96, 100 and 104, with every other byte zero.
    std::vector<uint8_t> bytes(116, 0);
    const uint8_t options[16] = {5, 3, 0, 2, 0, 1, 1, 3, 0, 3, 0, 0, 3, 0, 0, 0};
    for (int i = 0; i < 16; ++i) bytes[size_t(64 + i)] = options[i];
    const uint8_t sound[6] = {2, 8, 10, 8, 1, 0};
    for (int i = 0; i < 6; ++i) bytes[size_t(80 + i)] = sound[i];
    bytes[88] = 0x30;
    bytes[96] = 3;
    bytes[100] = 5;
    bytes[104] = 2;
    return bytes;
}

TEST_F(PlayerDefTest, WithNoFileTheRecordIsANewPlayersAndTheWrittenFileHoldsIt) {
    // Changing byte 70 beforehand shows that a read without a file resets the whole record instead
    // of leaving earlier values.
    PlayerDef_Record()[70] = 0;  // something left from before
    PlayerDef_Read();
    EXPECT_EQ(Record(), NewPlayer());
    EXPECT_TRUE(ReadFile().empty()) << "reading writes nothing";
    PlayerDef_Write();
    EXPECT_EQ(ReadFile(), NewPlayer()) << "116 bytes, the record's raw image";
    EXPECT_FALSE(Plat_FileExists(path + ".new")) << "no temporary left behind";
}

TEST_F(PlayerDefTest, RunTimeSwitchesNeverComeFromTheFileNorGoIntoIt) {
    std::vector<uint8_t> stored = NewPlayer();
    // Read clears the bits 0x30F, so 0x7FF becomes 0x4F0.
    Bytes_SetU32(stored.data() + 88, 0x7FF);  // paused, cheats, every option
    WriteFile(stored);
    PlayerDef_Read();
    EXPECT_EQ(Bytes_U32(PlayerDef_Record() + 88), 0x4F0u) << "starts unpaused, without cheats";

    // Writing while paused stores the flags without the pause and leaves the game paused.
    PlayerDef_Record()[88] |= 0x01;
    // Setting 0x01 and 0x200 gives 0x6F1 in memory; the write strips both, so the file holds
    // 0x4F0.
    PlayerDef_Record()[89] |= 0x02;  // the radar cheat
    PlayerDef_Write();
    EXPECT_EQ(Bytes_U32(ReadFile().data() + 88), 0x4F0u);
    EXPECT_EQ(Bytes_U32(PlayerDef_Record() + 88), 0x6F1u) << "the switches stay in force in memory";
}

// Bytes 0..99 come from the file and bytes 100..115 keep the defaults, so the default at 100 (5)
// must survive.
TEST_F(PlayerDefTest, AShortFileFillsWhatItHasAndTheDefaultsTheRest) {
    // A valid record unlike a new player's in every byte it may change, cut after 100 bytes.
    std::vector<uint8_t> stored = NewPlayer();
    for (size_t i = 0; i < 64; ++i) stored[i] = uint8_t(i + 1);
    const uint8_t options[16] = {9, 1, 1, 1, 1, 0, 0, 2, 0x48, 1, 0x4A, 0x4B, 7, 1, 0x4E, 1};
    for (size_t i = 0; i < 16; ++i) stored[64 + i] = options[i];
    const uint8_t sound[8] = {4, 5, 6, 3, 0, 0x55, 0x56, 0x57};
    for (size_t i = 0; i < 8; ++i) stored[80 + i] = sound[i];
    Bytes_SetU32(stored.data() + 88, 0x10);
    Bytes_SetU32(stored.data() + 92, 4);
    Bytes_SetU32(stored.data() + 96, 6);
    stored.resize(100);
    WriteFile(stored);
    PlayerDef_Read();
    std::vector<uint8_t> expected = NewPlayer();
    for (size_t i = 0; i < 100; ++i) expected[i] = stored[i];
    EXPECT_EQ(Record(), expected);
    EXPECT_EQ(Bytes_U32(PlayerDef_Record() + 100), 5u) << "joystick sensitivity from the defaults";

    // A longer file gives only its first 116 bytes.
    std::vector<uint8_t> longer = NewPlayer();
    longer[65] = 1;
    longer.resize(200, 0xAB);
    WriteFile(longer);
    PlayerDef_Read();
    EXPECT_EQ(PlayerDef_Record()[65], 1);
}

// Only a windowed start with a stored index below 5 is raised. That case also rewrites the file,
// and the rewrite drops the stored pause bit, turning 0x31 into 0x30.
TEST_F(PlayerDefTest, AWindowedStartRaisesALowResolutionIndexToFiveAndRewritesTheFile) {
    struct Case {
        const char* name;
        bool fullScreen;
        uint8_t stored, expected;
        bool rewritten;
    };
    const Case cases[] = {
        {"windowed, index 2", false, 2, 5, true},
        {"windowed, index 4", false, 4, 5, true},
        {"windowed, index 5", false, 5, 5, false},
        {"windowed, index 7", false, 7, 7, false},
        {"full screen, index 2", true, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stored = NewPlayer();
        stored[64] = c.stored;
        stored[88] = 0x31;  // a stored pause bit shows whether the file was rewritten
        WriteFile(stored);
        CmdLine_Globals().fullScreen = c.fullScreen;
        PlayerDef_Read();
        EXPECT_EQ(PlayerDef_Record()[64], c.expected);
        const std::vector<uint8_t> after = ReadFile();
        ASSERT_EQ(after.size(), 116u);
        EXPECT_EQ(after[64], c.rewritten ? c.expected : c.stored);
        EXPECT_EQ(after[88], c.rewritten ? 0x30 : 0x31);
    }
    // fullScreen is global command-line state, so it is put back for later tests.
    CmdLine_Globals().fullScreen = true;
}

// A write that fails tells the player the system's reason, and the old file stays whole.
TEST_F(PlayerDefTest, AFailedWriteSaysWhyAndKeepsTheOldFileWhole) {
    std::vector<uint8_t> old = NewPlayer();
    // Byte 76 differs from the default, so a check on the file's bytes can tell whether the old
    // file survived.
    old[76] = 7;
    struct Case {
        const char* name;
        std::function<std::string()> block;  // makes the write fail; the profile directory it leaves
        const char* reason;
    } cases[] = {
        {"a directory in the temporary's place",
         [&] {
             // A directory where the temporary would go makes opening it fail with "Is a
             // directory".
             mkdir((path + ".new").c_str(), 0755);
             return dir;
         },
         "Is a directory"},
        {"full disk",
         [&] {
             // The temporary becomes a link to /dev/full, so the open succeeds but writing fails
             // with "No space left on device".
             symlink("/dev/full", (path + ".new").c_str());
             return dir;
         },
         "No space left on device"},
        {"a profile folder inside a regular file", [&] { return path + "/profile"; }, "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(old);
        PlayerDef_Read();
        PlayerDef_Record()[76] = 9;
        // The blocking step runs before the profile directory is switched, because it returns the
        // directory the write should target.
        const std::string profile = c.block();
        Plat_SetProfileDir(profile);
        Plat_ClearMessageBoxLog();
        PlayerDef_Write();
        // The real profile directory is restored before checking, so ReadFile inspects the
        // untouched original file.
        Plat_SetProfileDir(dir);
        ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
        EXPECT_EQ(Plat_MessageBoxLog()[0].text, "Your settings could not be saved: " + profile + "/QMPLYR.DEF: " +
                                                    c.reason +
                                                    ".\nThe file keeps the settings it held; the changes last until "
                                                    "the game ends.");
        EXPECT_EQ(ReadFile(), old);
        EXPECT_EQ(PlayerDef_Record()[76], 9) << "the change lasts in the running game";
        // Whichever kind of blocker was made (a directory or a symlink), one of these two calls
        // removes it before the next case.
        rmdir((path + ".new").c_str());
        std::remove((path + ".new").c_str());
    }
    // An unwritable profile directory (root writes anyway, so only for others).
    if (geteuid() != 0) {
        // With the directory read-only the write fails and the old file stays; the message count
        // is not checked here.
        chmod(dir.c_str(), 0555);
        PlayerDef_Write();
        EXPECT_EQ(ReadFile(), old);
        chmod(dir.c_str(), 0755);
    }
    // With the directory writable again, the pending change to byte 76 reaches the file and no
    // message appears.
    Plat_ClearMessageBoxLog();
    PlayerDef_Write();
    EXPECT_EQ(ReadFile()[76], 9) << "a write that can be made is made";
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
}

// A file cut short keeps what it holds; the player is told once, not at every read, until a
// write makes the file whole again.
TEST_F(PlayerDefTest, ASettingsFileCutShortIsToldOnceUntilItIsWrittenWhole) {
    std::vector<uint8_t> stored = NewPlayer();
    stored[76] = 7;
    struct Case {
        size_t size;
        std::string told;
    } cases[] = {
        {100, " is cut short (100 of 116 bytes).\nThe settings it holds are kept, and the rest are a new player's; "
              "the file is written whole the next time the game saves your settings."},
        {0, " holds nothing.\nAll your settings are a new player's; the file is written whole the next time the "
            "game saves your settings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The file is cut to the first size bytes of a stored record, 100 bytes or empty.
        WriteFile(std::vector<uint8_t>(stored.begin(), stored.begin() + long(c.size)));
        Plat_ClearMessageBoxLog();
        PlayerDef_Read();
        ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
        EXPECT_EQ(Plat_MessageBoxLog()[0].text, "Your settings file " + path + c.told);
        // Byte 76 keeps the stored 7 only if the cut file still reaches it; otherwise it takes the
        // default.
        EXPECT_EQ(PlayerDef_Record()[76], c.size > 76 ? 7 : NewPlayer()[76]);
        // A second read of the same short file adds no message. After a full-size write, a third
        // read finds nothing to report.
        PlayerDef_Read();  // the next mission's read
        EXPECT_EQ(Plat_MessageBoxLog().size(), 1u) << "told once";
        PlayerDef_Write();
        EXPECT_EQ(ReadFile().size(), kPlayerDefSize);
        PlayerDef_Read();
        EXPECT_EQ(Plat_MessageBoxLog().size(), 1u) << "whole again";
    }
}

// Every field a screen gives a range, its lowest and highest value; a value past either end is
// bad and comes back as the new player's value.
struct FieldCase {
    const char* name;
    int offset;
    bool word;
    int32_t lowest, highest;
};
const FieldCase kRangedFields[] = {
    {"screen resolution", 64, false, 0, 63},   {"sky detail", 65, false, 0, 3},
    {"line skip", 66, false, 0, 1},            {"cockpit detail", 67, false, 0, 2},
    {"3D card", 68, false, 0, 1},              {"render option", 69, false, 0, 1},
    {"shadow detail", 70, false, 0, 1},        {"terrain detail", 71, false, 0, 3},
    {"object detail", 73, false, 0, 3},        {"monitor brightness", 76, false, 0, 10},
    {"shadow option", 77, false, 0, 1},     {"render option 2", 79, false, 0, 1},
    {"music volume", 80, false, 0, 10},        {"effects volume", 81, false, 0, 10},
    {"voice volume", 82, false, 0, 10},        {"sound channels", 83, false, 1, 8},
    {"stereo sound", 84, false, 0, 1},         {"joystick map", 92, true, 0, 11},
    {"mouse sensitivity", 96, true, 0, 6},     {"joystick sensitivity", 100, true, 0, 10},
    {"game difficulty", 104, true, 0, 4},
};

void Put(std::vector<uint8_t>* bytes, const FieldCase& f, int32_t value) {
    if (f.word) Bytes_SetU32(bytes->data() + f.offset, uint32_t(value));
    else (*bytes)[size_t(f.offset)] = uint8_t(value);
}

TEST_F(PlayerDefTest, FieldsOutOfRangeComeBackAsANewPlayersAndTheGameSaysSoOnce) {
    // A valid file that differs from the defaults everywhere it may, ends of the ranges included.
    std::vector<uint8_t> valid = NewPlayer();
    for (size_t i = 0; i < 64; ++i) valid[i] = uint8_t(0xA0 + i);  // reserved: kept as read
    valid[72] = 0x5A, valid[85] = 0x77, valid[86] = 0x12, valid[108] = 0x34;  // unused: kept
    // Fields alternate between ends: even indexes take the highest value and odd ones the lowest,
    // so both ends are shown to be accepted.
    for (size_t i = 0; i < std::size(kRangedFields); ++i)
        Put(&valid, kRangedFields[i], i % 2 ? kRangedFields[i].lowest : kRangedFields[i].highest);
    // 0x4D0 is a flags word the reader accepts unchanged, unlike the default 0x30.
    Bytes_SetU32(valid.data() + 88, 0x4D0);
    {
        WriteFile(valid);
        testing::internal::CaptureStderr();
        PlayerDef_Read();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a valid file gives no word";
        EXPECT_EQ(Record(), valid);
    }

    // Each field just outside its range, one at a time, at either end: that field alone becomes
    // the new player's, and one line names it.
    for (const FieldCase& f : kRangedFields) {
        for (const int32_t bad : {f.lowest - 1, f.highest + 1}) {
            // For example, lowest - 1 = -1 for a byte field cannot be stored in a byte, so that
            // case is skipped.
            if (!f.word && (bad < 0 || bad > 255)) continue;  // a byte cannot hold it
            SCOPED_TRACE(std::string(f.name) + " = " + std::to_string(bad));
            std::vector<uint8_t> stored = valid;
            Put(&stored, f, bad);
            WriteFile(stored);
            testing::internal::CaptureStderr();
            PlayerDef_Read();
            const std::string said = testing::internal::GetCapturedStderr();
            std::vector<uint8_t> expected = valid;
            const std::vector<uint8_t> fresh = NewPlayer();
            // Only the bad field's 1 or 4 bytes are replaced by the new player's; every other byte
            // stays as in the valid file.
            std::copy_n(fresh.begin() + f.offset, f.word ? 4 : 1, expected.begin() + f.offset);
            EXPECT_EQ(Record(), expected);
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find("QMPLYR.DEF"), std::string::npos) << said;
            EXPECT_NE(said.find(f.name), std::string::npos) << said;
        }
    }

    // A flags word with a bit no option owns is the new player's flags.
    std::vector<uint8_t> stored = valid;
    // Adding 0x800 to an otherwise accepted word makes the reader replace the whole word with the
    // default 0x30.
    Bytes_SetU32(stored.data() + 88, 0x4D0 | 0x800);
    WriteFile(stored);
    testing::internal::CaptureStderr();
    PlayerDef_Read();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("play options"), std::string::npos);
    EXPECT_EQ(Bytes_U32(PlayerDef_Record() + 88), 0x30u);

    // 116 random bytes: every ranged field ends up inside its range, the bytes that mean nothing
    // stay as read, and the game says so in one line.
    uint32_t seed = 12345;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> random(116);
        // A fixed-seed linear congruential generator gives the same 20 records on every run, so a
        // failure can be reproduced.
        for (uint8_t& b : random) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        // Forcing byte 68 out of range guarantees at least one warning in each round, so the
        // one-line check is never vacuous.
        random[68] = 0xC3;  // the 3D card, never a valid value here
        WriteFile(random);
        testing::internal::CaptureStderr();
        PlayerDef_Read();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        const std::vector<uint8_t> got = Record();
        const std::vector<uint8_t> fresh = NewPlayer();
        EXPECT_EQ(got[68], 0) << "software drawing, as a new player's";
        for (const FieldCase& f : kRangedFields) {
            // Word fields are read signed, so a random word with its top bit set is negative and
            // falls below the lowest value.
            const int32_t stored = f.word ? Bytes_I32(random.data() + f.offset) : random[size_t(f.offset)];
            const int32_t value = f.word ? Bytes_I32(got.data() + f.offset) : got[size_t(f.offset)];
            const int32_t fresh_value = f.word ? Bytes_I32(fresh.data() + f.offset) : fresh[size_t(f.offset)];
            const bool ok = stored >= f.lowest && stored <= f.highest;
            EXPECT_EQ(value, ok ? stored : fresh_value) << f.name;
        }
        // Whatever the random flags were, no bit above 0x7FF survives the read.
        EXPECT_EQ(Bytes_U32(got.data() + 88) & ~0x7FFu, 0u);
        for (size_t i = 0; i < 64; ++i) EXPECT_EQ(got[i], random[i]);
        EXPECT_EQ(got[72], random[72]);
        EXPECT_EQ(got[112], random[112]);
    }
}

TEST_F(PlayerDefTest, ValuesSetAfterReadingAreClampedWhereTheyAreUsed) {
    PlayerDef_Read();
    // Every byte from 64 to the end becomes 0xFF: byte fields read 255 and clamp to their highest
    // value, while word fields read -1 and clamp to their lowest.
    std::fill_n(PlayerDef_Record() + 64, 52, uint8_t(0xFF));
    struct Case {
        const char* name;
        int offset;
        bool word;
        int lowest, highest, expected;
    };
    const Case cases[] = {
        {"music volume", kPlayerDefOffMusicVolume, false, 0, 10, 10},
        {"effects volume", kPlayerDefOffEffectsVolume, false, 0, 10, 10},
        {"voice volume", kPlayerDefOffVoiceVolume, false, 0, 10, 10},
        {"sound channels", kPlayerDefOffChannels, false, 1, 8, 8},
        {"sky detail", kPlayerDefOffSkyDetail, false, 0, 3, 3},
        {"terrain detail", kPlayerDefOffTerrainDetail, false, 0, 3, 3},
        {"difficulty (-1 as stored)", kPlayerDefOffDifficulty, true, 0, 4, 0},
        {"joystick map (-1 as stored)", kPlayerDefOffJoystickMap, true, 0, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int got = c.word ? PlayerDef_ClampedInt(c.offset, c.lowest, c.highest)
                               : PlayerDef_ClampedByte(c.offset, c.lowest, c.highest);
        EXPECT_EQ(got, c.expected);
    }
    // A word of 9 is above difficulty's highest value of 4, so it clamps down to 4.
    Bytes_SetU32(PlayerDef_Record() + kPlayerDefOffDifficulty, 9);
    EXPECT_EQ(PlayerDef_ClampedInt(kPlayerDefOffDifficulty, 0, 4), 4);
    EXPECT_EQ(PlayerDef_ClampedByte(200, 1, 8), 1) << "an offset outside the record gives the lowest value";
}

TEST_F(PlayerDefTest, FreeingLeavesANewPlayersRecordBehindTheSamePointer) {
    uint8_t* before = PlayerDef_Record();
    before[65] = 0;
    // Freeing resets the contents to the defaults but keeps the same storage, so pointers taken
    // earlier remain usable.
    PlayerDef_Free();
    EXPECT_EQ(PlayerDef_Record(), before);
    EXPECT_EQ(Record(), NewPlayer());
}

}  // namespace
