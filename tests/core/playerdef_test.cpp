// The player settings record and its file "QMPLYR.DEF" in the profile directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/playerdef.h"
#include "core/seams/shell.h"
#include "platform/paths.h"

namespace {

class PlayerDefTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gv_playerdef_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        Plat_SetProfileDir(dir);
        path = dir + "/QMPLYR.DEF";
    }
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
        const uint8_t* def = Seam_Shell().playerDef();
        return std::vector<uint8_t>(def, def + kPlayerDefSize);
    }
    std::string dir, path;
};

// A new player's record, written out by hand.
std::vector<uint8_t> NewPlayer() {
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
    Seam_Shell().playerDef()[70] = 0;  // something left from before
    Seam_Shell().playerDefRead();
    EXPECT_EQ(Record(), NewPlayer());
    EXPECT_TRUE(ReadFile().empty()) << "reading writes nothing";
    Seam_Shell().playerDefWrite();
    EXPECT_EQ(ReadFile(), NewPlayer()) << "116 bytes, the record's raw image";
    EXPECT_FALSE(Plat_FileExists(path + ".new")) << "no temporary left behind";
}

TEST_F(PlayerDefTest, RunTimeSwitchesNeverComeFromTheFileNorGoIntoIt) {
    std::vector<uint8_t> stored = NewPlayer();
    Bytes_SetU32(stored.data() + 88, 0x7FF);  // paused, cheats, every option
    WriteFile(stored);
    Seam_Shell().playerDefRead();
    EXPECT_EQ(Bytes_U32(Seam_Shell().playerDef() + 88), 0x4F0u) << "starts unpaused, without cheats";

    // Writing while paused stores the flags without the pause and leaves the game paused.
    Seam_Shell().playerDef()[88] |= 0x01;
    Seam_Shell().playerDef()[89] |= 0x02;  // the radar cheat
    Seam_Shell().playerDefWrite();
    EXPECT_EQ(Bytes_U32(ReadFile().data() + 88), 0x4F0u);
    EXPECT_EQ(Bytes_U32(Seam_Shell().playerDef() + 88), 0x6F1u) << "the switches stay in force in memory";
}

TEST_F(PlayerDefTest, AShortFileFillsWhatItHasAndTheDefaultsTheRest) {
    std::vector<uint8_t> stored(100);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(i + 1);
    stored[88] = 0x10, stored[89] = stored[90] = stored[91] = 0;
    WriteFile(stored);
    Seam_Shell().playerDefRead();
    std::vector<uint8_t> expected = NewPlayer();
    for (size_t i = 0; i < 100; ++i) expected[i] = stored[i];
    EXPECT_EQ(Record(), expected);
    EXPECT_EQ(Bytes_U32(Seam_Shell().playerDef() + 100), 5u) << "joystick sensitivity from the defaults";

    // A longer file gives only its first 116 bytes.
    std::vector<uint8_t> longer = NewPlayer();
    longer[65] = 1;
    longer.resize(200, 0xAB);
    WriteFile(longer);
    Seam_Shell().playerDefRead();
    EXPECT_EQ(Seam_Shell().playerDef()[65], 1);
}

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
        Seam_Shell().playerDefRead();
        EXPECT_EQ(Seam_Shell().playerDef()[64], c.expected);
        const std::vector<uint8_t> after = ReadFile();
        ASSERT_EQ(after.size(), 116u);
        EXPECT_EQ(after[64], c.rewritten ? c.expected : c.stored);
        EXPECT_EQ(after[88], c.rewritten ? 0x30 : 0x31);
    }
    CmdLine_Globals().fullScreen = true;
}

TEST_F(PlayerDefTest, AFailedWriteKeepsTheOldFileWhole) {
    std::vector<uint8_t> old = NewPlayer();
    old[76] = 7;
    WriteFile(old);
    Seam_Shell().playerDefRead();
    Seam_Shell().playerDef()[76] = 9;
    // The temporary cannot be made: a directory stands in its place.
    ASSERT_EQ(mkdir((path + ".new").c_str(), 0755), 0);
    Seam_Shell().playerDefWrite();
    EXPECT_EQ(ReadFile(), old);
    rmdir((path + ".new").c_str());
    // An unwritable profile directory (root writes anyway, so only for others).
    if (geteuid() != 0) {
        chmod(dir.c_str(), 0555);
        Seam_Shell().playerDefWrite();
        EXPECT_EQ(ReadFile(), old);
        chmod(dir.c_str(), 0755);
    }
    Seam_Shell().playerDefWrite();
    EXPECT_EQ(ReadFile()[76], 9) << "a write that can be made is made";
}

TEST_F(PlayerDefTest, ValuesAreKeptAsReadAndClampedWhereTheyAreUsed) {
    WriteFile(std::vector<uint8_t>(116, 0xFF));
    Seam_Shell().playerDefRead();
    EXPECT_EQ(Seam_Shell().playerDef()[83], 0xFF) << "the stored byte is kept";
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
    Bytes_SetU32(Seam_Shell().playerDef() + kPlayerDefOffDifficulty, 9);
    EXPECT_EQ(PlayerDef_ClampedInt(kPlayerDefOffDifficulty, 0, 4), 4);
    EXPECT_EQ(PlayerDef_ClampedByte(200, 1, 8), 1) << "an offset outside the record gives the lowest value";
}

TEST_F(PlayerDefTest, FreeingLeavesANewPlayersRecordBehindTheSamePointer) {
    uint8_t* before = Seam_Shell().playerDef();
    before[65] = 0;
    Seam_Shell().playerDefFree();
    EXPECT_EQ(Seam_Shell().playerDef(), before);
    EXPECT_EQ(Record(), NewPlayer());
}

}  // namespace
