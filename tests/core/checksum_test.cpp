/*
 * Checks the CRC32 routines against known values and a bit-by-bit reference, including how calls
 * chain, then the file-level checksums built on them. ChecksumTest sits on FilesTest: it swaps the
 * net seam's game-start hook for a counter and captures one trace line per file looked for,
 * restoring the seam before the base tear-down. Install writes an archive plus an index listing
 * every record and builds it; InstallWorld copies the sample world and starts the file system. The
 * later tests follow the chain from single archive and host files through the check list up to
 * CRC32_GameContent, which covers seed text, program file, list and mission files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content.h"
#include "core/checksum.h"
#include "core/datafile.h"
#include "core/odf.h"
#include "core/seams/net.h"
#include "core/zfs.h"
#include "definitions.h"
#include "files_fixture.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "support/sample_world.h"
#include "support/trace_capture.h"

namespace {

// Chains the string's bytes onto value; the result comes back complemented, so continuing a chain
// needs ~ on it.
uint32_t Crc(const std::string& bytes, uint32_t value) { return CRC32_Update(bytes.data(), bytes.size(), value); }

// The empty case shows CRC32_Memory starts from 0xFFFFFFFF, whose complement is 0.
TEST(Crc32, KnownValuesAndTheTable) {
    struct Case {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"abc", 0x648CBB73u},
        {"123456789", 0xFC891918u},
        {"", 0x00000000u},  // no bytes: the complement of the start value
    };
    for (const Case& c : cases) EXPECT_EQ(CRC32_Memory(c.text, std::strlen(c.text)), c.crc) << c.text;
    // From 0, one byte 1 picks table entry 1, the polynomial itself, returned complemented.
    const unsigned char one = 1;
    // Byte 1 from 0 gives 0x01000000; seven shifts reach 0x80000000 and the eighth gives 0 ^
    // polynomial, so the result is ~0x04C11DB7.
    EXPECT_EQ(CRC32_Update(&one, 1, 0), ~0x04C11DB7u);
}

TEST(Crc32, ChainedCallsComplementAtEachEnd) {
    const std::string whole = "123456789", first = "1234", second = "56789";
    const uint32_t once = CRC32_Memory(whole.data(), whole.size());
    // The second call starts from the first call's complemented output, not its running value, so
    // the chained value differs.
    const uint32_t chained = Crc(second, Crc(first, 0xFFFFFFFFu));
    EXPECT_NE(chained, once);
    // Undoing the complement between the calls gives the one-call value back.
    EXPECT_EQ(Crc(second, ~Crc(first, 0xFFFFFFFFu)), once);
}

// The value bit by bit from the polynomial, as the definition goes: what the table-driven
// steps must give for any length and any alignment of the bytes.
uint32_t BitwiseCrc(const unsigned char* bytes, size_t length, uint32_t value) {
    // Each byte goes into the top eight bits and is shifted out most significant bit first; the
    // start value is used as given and only the output is complemented.
    for (size_t i = 0; i < length; ++i) {
        value ^= static_cast<uint32_t>(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
    }
    return ~value;
}

TEST(Crc32, LongRunsAtAnyAlignmentAndSplitGiveTheBitwiseValue) {
    // 300 bytes from a linear congruential sequence, each taking the top byte of the state, so the
    // run is the same on every machine.
    std::vector<unsigned char> bytes(300);
    uint32_t seed = 0x2545F491u;
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    // Offsets 0 to 7 with every length up to 64 - offset try each start alignment and tail length,
    // from three start values.
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length = 0; length + offset <= 64; ++length)
            for (uint32_t start : {0xFFFFFFFFu, 0x0u, 0x12345678u})
                ASSERT_EQ(CRC32_Update(bytes.data() + offset, length, start), BitwiseCrc(bytes.data() + offset, length, start))
                    << "offset " << offset << " length " << length << " start " << start;
    // CRC32_Memory over all 300 bytes must equal the reference started at 0xFFFFFFFF.
    const uint32_t whole = CRC32_Memory(bytes.data(), bytes.size());
    EXPECT_EQ(whole, BitwiseCrc(bytes.data(), bytes.size(), 0xFFFFFFFFu));
    // Pieces of any size chain to the value of the whole, as the program file's pieces do.
    for (size_t split = 0; split <= bytes.size(); split += 7)
        EXPECT_EQ(CRC32_Update(bytes.data() + split, bytes.size() - split, ~CRC32_Memory(bytes.data(), split)), whole) << split;
}

// Catches what the checksum traces and how often it tells the lobby.
class ChecksumTest : public FilesTest {
protected:
    // The seam is saved before the hook is swapped, and signals is zeroed after, so nothing
    // earlier is counted.
    void SetUp() override {
        FilesTest::SetUp();
        savedNet_ = Seam_Net();
        Seam_Net().signalGameStart = [] { ++signals; };
        signals = 0;
        trace_.Clear();
    }
    // The seam is restored before the base tear-down.
    void TearDown() override {
        Seam_Net() = savedNet_;
        FilesTest::TearDown();
    }

    // An archive of the records with every record indexed, and the index started.
    void Install(const std::vector<content::ArchiveRecord>& records) {
        // Each record gets an index entry naming it; a failed build stops the test with the file
        // system's last error.
        WriteArchive("data.zfs", records);
        content::IndexSpec spec;
        spec.paths.push_back({"cd0", "data.zfs"});
        for (const content::ArchiveRecord& record : records) spec.files.push_back({1, record.name});
        WriteIndex("kolta.zix", spec);
        ASSERT_TRUE(Zix_Build("kolta.zix")) << Zfs_LastError();
    }
    void InstallWorld() {
        std::string error;
        ASSERT_TRUE(SampleWorld_CopyTo(root, &error)) << error;
        // The directory cache is dropped so FileSys_TryStart sees the freshly copied files.
        Plat_ForgetDirectoryCache();
        ASSERT_TRUE(FileSys_TryStart(0)) << Zfs_LastError();
    }

    // Static because the seam's hook is a lambda without captures that still has to count.
    static inline int signals = 0;
    NetSeam savedNet_{};
    TraceCapture trace_;  // every checksum line, one per file looked for
};

TEST_F(ChecksumTest, DataFilesContinueTheValueAndMissingOnesLeaveIt) {
    Install({{"unit.odf", "health = 5\n"}, {"empty.txt", ""}});
    const uint32_t start = 0x12345678u;
    // A found archive file continues the start value exactly as Crc over its bytes does.
    EXPECT_EQ(CRC32_File("unit.odf", start), Crc("health = 5\n", start));
    EXPECT_EQ(CRC32_File("UNIT.ODF", start), Crc("health = 5\n", start)) << "names ignore case";
    // Unlike the missing file below, which returns start untouched.
    EXPECT_EQ(CRC32_File("empty.txt", start), ~start) << "an empty file still ends the call with the complement";
    EXPECT_EQ(CRC32_File("gone.odf", start), start);
    EXPECT_EQ(CRC32_File("", start), start);
    EXPECT_EQ(CRC32_File(nullptr, start), start);
    // Four: unit.odf, UNIT.ODF, empty.txt and gone.odf; the empty and null names send no signal.
    EXPECT_EQ(signals, 4) << "the lobby is told once before each file looked for";

    trace_.Clear();
    const uint32_t value = CRC32_File("unit.odf", 0);
    char expected[64];
    // The trace line is the name, the start value as eight hex digits, then the result.
    std::snprintf(expected, sizeof expected, "unit.odf 00000000 %08x\n", value);
    EXPECT_EQ(trace_.All(), expected);
    trace_.Clear();
    CRC32_File("gone.odf", 0xABCu);
    // A missing file traces its name and start value, then the quoted name and "not found".
    EXPECT_EQ(trace_.All(), "gone.odf 00000abc \"gone.odf\" not found\n");
}

TEST_F(ChecksumTest, HostFilesAreReadWholeAndUnreadableOnesLeaveTheValue) {
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 8));
    Write("disk/big.bin", bytes);
    Write("disk/empty.bin", "");
    const uint32_t start = 0xCAFEu;
    EXPECT_EQ(CRC32_DiskFile(Path("disk/big.bin").c_str(), start), Crc(bytes, start));
    EXPECT_EQ(CRC32_DiskFile(Path("disk/BIG.BIN").c_str(), start), Crc(bytes, start)) << "through the path module";
    // An empty host file leaves start untouched, where an empty archive file gives ~start.
    EXPECT_EQ(CRC32_DiskFile(Path("disk/empty.bin").c_str(), start), start) << "nothing to map";
    EXPECT_EQ(CRC32_DiskFile(Path("disk/missing.bin").c_str(), start), start);
    EXPECT_EQ(CRC32_DiskFile(Path("disk").c_str(), start), start) << "a directory";
    EXPECT_EQ(CRC32_DiskFile("", start), start);
    EXPECT_EQ(CRC32_DiskFile(nullptr, start), start);
    // Host files never call the seam's game-start hook.
    EXPECT_EQ(signals, 0) << "host files are not the lobby's business";
}

// The program file is tens of megabytes: a slow machine works through it for seconds, keeping a
// network session answered between pieces, and the value is the whole file's.
int g_keepAlives = 0;
TEST_F(ChecksumTest, ALongHostFileKeepsTheSessionAnsweredAlongTheWayAndGivesTheWholeFilesValue) {
    // (5 << 20) / 2 is 2,621,440 bytes.
    std::string bytes((5u << 20) / 2, '\0');  // two and a half megabytes
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + (i >> 11));
    Write("disk/program.bin", bytes);
    g_keepAlives = 0;
    // The previous hook is kept and put back so other tests see their own.
    const KeepAliveHook saved = Plat_SetKeepAliveHook([] { ++g_keepAlives; });
    const uint32_t start = 0x1234u;
    const uint32_t value = CRC32_DiskFile(Path("disk/program.bin").c_str(), start);
    Plat_SetKeepAliveHook(saved);
    EXPECT_EQ(value, Crc(bytes, start));
    // At least two keep-alive calls means the file was read in at least two pieces.
    EXPECT_GE(g_keepAlives, 2);
    EXPECT_EQ(signals, 0) << "still not the lobby's business";
}

TEST_F(ChecksumTest, CheckListCoversTheListThenEachNamedFileWithItsCompanions) {
    // Names are separated by commas, tabs, blanks, CR and LF; the double comma's empty entry is
    // skipped.
    const std::string list = "a.odf, b.txt\tC.ODF\r\n\r\n gone.odf,,d.odf";
    Install({{"check.odf", list},
             {"a.odf", "a"},
             {"a.vdf", "a-v"},
             {"a.sdf", "a-s"},
             {"b.txt", "b"},
             {"b.vdf", "not a companion of a text file"},
             {"c.odf", "c"},
             {"c.sdf", "c-s"},
             {"d.odf", "d"},
             {"d.vdf", "d-v"}});
    // Chained from 7: the list itself, then a with a.vdf and a.sdf, b.txt with no companions, c
    // with its only present companion c.sdf, gone.odf adding nothing, and d with d.vdf.
    uint32_t expected = 7;
    for (const char* bytes : {list.c_str(), "a", "a-v", "a-s", "b", "c", "c-s", "d", "d-v"})
        expected = Crc(bytes, expected);
    EXPECT_EQ(CRC32_CheckList(7), expected);

    // The files in the order they were covered, from the trace.
    std::vector<std::string> names;
    const std::string trace = trace_.All();
    // Splits the trace on newlines and keeps the first word of each line, the name looked for.
    for (size_t at = 0; at < trace.size();) {
        size_t end = trace.find('\n', at);
        std::string line = trace.substr(at, end - at);
        names.push_back(line.substr(0, line.find(' ')));
        at = end == std::string::npos ? trace.size() : end + 1;
    }
    // Companions are traced only when present, and keep the listed name's case for the stem, as
    // C.sdf does.
    EXPECT_EQ(names, (std::vector<std::string>{"check.odf", "a.odf", "a.vdf", "a.sdf", "b.txt", "C.ODF", "C.sdf",
                                               "gone.odf", "d.odf", "d.vdf"}));
}

TEST_F(ChecksumTest, CheckListStopsAtAZeroByteAndAMissingListLeavesTheValue) {
    Install({{"x.txt", "x"}});
    // With no check.odf in the archive the value stays 99.
    EXPECT_EQ(CRC32_CheckList(99), 99u);
    // The data is closed and the cache started again so the second archive replaces the first.
    Data_Close();
    Cache_Init();
    const std::string list("x.txt\0y.txt\n", 12);
    Install({{"check.odf", list}, {"x.txt", "x"}, {"y.txt", "y"}});
    // The list's bytes are covered whole, zero byte and y.txt included, but only x.txt is read as
    // a listed file.
    EXPECT_EQ(CRC32_CheckList(5), Crc("x", Crc(list, 5)));
}

TEST_F(ChecksumTest, GameContentIsTheSeedTheProgramTheListAndTheMissionInOrder) {
    const std::string list = "unit.odf\n";
    Install({{"check.odf", list},
             {"unit.odf", "u"},
             {"m1.vxt", "vxt"},
             {"m1.trn", "trn"},
             {"m1.hgt", "hgt"},
             {"m1.qmn", "qmn bytes"},
             {"m1.mat", "mat"}});
    const std::string program = Plat_ExecutablePath();
    ASSERT_FALSE(program.empty());
    // The seed text from 0, then the program file's bytes.
    uint32_t expected = Crc(kChecksumSeedText, 0);
    expected = CRC32_DiskFile(program.c_str(), expected);
    ASSERT_NE(expected, Crc(kChecksumSeedText, 0)) << "the program's own file is covered";
    // The list's bytes, then unit.odf, which it names.
    expected = Crc("u", Crc(list, expected));
    for (const char* bytes : {"vxt", "trn", "hgt", "qmn bytes", "mat"}) expected = Crc(bytes, expected);  // no .lgt
    EXPECT_EQ(CRC32_GameContent("m1"), expected);
    EXPECT_EQ(CRC32_GameContent("m1.qmn.old"), expected) << "the name is cut at its first '.'";
    EXPECT_NE(CRC32_GameContent("m2"), expected);
    // With no mission name only the seed, program and list are covered, so null and empty give one
    // value.
    EXPECT_EQ(CRC32_GameContent(nullptr), CRC32_GameContent("")) << "no mission: only the seed, program and list";

    // "m1.bzn" is cut at its first '.', so the size is that of m1.qmn: "qmn bytes" is 9 bytes.
    EXPECT_EQ(Mission_GetQmnSize("m1.bzn"), 9u);
    EXPECT_EQ(Mission_GetQmnSize("m2"), 0u);
    EXPECT_EQ(Mission_GetQmnSize(nullptr), 0u);
}

// The program's file is read once a run: later checksums (each map the host picks, each join and
// launch) keep no session waiting through tens of megabytes again, and give the same value.
TEST_F(ChecksumTest, TheProgramsOwnFileIsReadOnceARun) {
    Install({{"check.odf", "unit.odf\n"}, {"unit.odf", "u"}, {"m1.qmn", "qmn bytes"}});
    // The first call reads the program file before the keep-alive hook is installed.
    const uint32_t first = CRC32_GameContent("m1");
    g_keepAlives = 0;
    const KeepAliveHook saved = Plat_SetKeepAliveHook([] { ++g_keepAlives; });
    const uint32_t again = CRC32_GameContent("m1");
    const uint32_t other = CRC32_GameContent("m2");
    Plat_SetKeepAliveHook(saved);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first) << "the mission's files are read each time";
    EXPECT_EQ(g_keepAlives, 0) << "no piece of the program file was read again";
    // What it stands for: the whole file's value, as read now.
    uint32_t expected = CRC32_DiskFile(Plat_ExecutablePath().c_str(), Crc(kChecksumSeedText, 0));
    expected = Crc("u", Crc("unit.odf\n", expected));
    // This archive holds no other mission file, so only the mission's .qmn follows the list.
    EXPECT_EQ(first, Crc("qmn bytes", expected));
}

TEST_F(ChecksumTest, SampleWorldChecksumIsStableAndFollowsTheListedFiles) {
    InstallWorld();
    const uint32_t first = CRC32_GameContent("sample");
    // The ".qmn" suffix is cut, giving the same value.
    EXPECT_EQ(CRC32_GameContent("sample.qmn"), first);
    trace_.Clear();
    const uint32_t list = CRC32_CheckList(0);
    const std::string trace = trace_.All();
    EXPECT_NE(trace.find("scout.odf"), std::string::npos);
    // Every file the sample world's list names is present.
    EXPECT_EQ(trace.find("not found"), std::string::npos) << trace;
    Data_Close();

    // A second player: the same world written again gives the same value.
    std::filesystem::remove_all(root + "/addon");
    // Written again after removing the addon folder, the world must give the same value.
    InstallWorld();
    EXPECT_EQ(CRC32_GameContent("sample"), first);

    // A file that is not listed does not count; a listed one does, and so do the mission's files.
    Data_Close();
    // readme.txt is neither listed nor a mission file, so nothing changes.
    Write("addon/readme.txt", "changed, but nobody lists it");
    ASSERT_TRUE(FileSys_TryStart(0)) << Zfs_LastError();
    EXPECT_EQ(CRC32_GameContent("sample"), first);
    Data_Close();
    // abcomm.odf is listed, so both the list's value and the game content change.
    Write("addon/abcomm.odf", "[GameObjectClass]\n");
    ASSERT_TRUE(FileSys_TryStart(0)) << Zfs_LastError();
    EXPECT_NE(CRC32_CheckList(0), list);
    EXPECT_NE(CRC32_GameContent("sample"), first);
    Data_Close();
    // Removed again so only the mission file below differs.
    std::filesystem::remove(Path("addon/abcomm.odf"));
    // A mission file: the list's value stays, the game content changes.
    Write("addon/sample.trn", "[Size]\n");
    ASSERT_TRUE(FileSys_TryStart(0)) << Zfs_LastError();
    EXPECT_EQ(CRC32_CheckList(0), list);
    EXPECT_NE(CRC32_GameContent("sample"), first);
}

TEST_F(ChecksumTest, SampleDefinitionLoadsThroughTheFileCache) {
    InstallWorld();
    DataFile_SetLoader(nullptr);  // the cache-backed default
    OdfFile scout;
    ASSERT_TRUE(scout.Open("AVSCOUT.ODF"));
    char text[16];
    EXPECT_TRUE(scout.GetString(0x92D04727u, text, sizeof text, nullptr));
    EXPECT_STREQ(text, "wingman");
    char geometry[8];
    // GetName8 fills eight bytes; only the first seven are compared.
    EXPECT_TRUE(scout.GetName8(0x0794B13Bu, geometry, "default"));
    EXPECT_EQ(std::string(geometry, 7), "gvscout");
    int health = 0;
    EXPECT_TRUE(scout.GetInt(0x19971F1Bu, &health, 0));
    EXPECT_EQ(health, 1800);
    float buildTime = 0;
    EXPECT_TRUE(scout.GetFloat(0x0ED76D3Au, &buildTime, 0));
    EXPECT_EQ(buildTime, 6.5f);
    // Text_HashNumbered combines a key hash with index 2.
    EXPECT_TRUE(scout.GetString(Text_HashNumbered(0x157BA160u, 2), text, sizeof text, nullptr));
    EXPECT_STREQ(text, "hp2");
    EXPECT_EQ(Cache_LockCount("AVSCOUT.ODF"), 0) << "the cache keeps its copy unlocked";

    OdfFile missing;
    EXPECT_FALSE(missing.Open("nothere.odf"));
    int value = 0;
    // On a file that did not open, GetInt returns false and writes the given default.
    EXPECT_FALSE(missing.GetInt(0x19971F1Bu, &value, 42));
    EXPECT_EQ(value, 42);
}

TEST(SampleDefinitions, CheckListNamesEveryDefinitionFile) {
    std::vector<content::ArchiveRecord> records;
    std::string error;
    // DefinitionRecords puts check.odf last; its text must be CheckListText over every other
    // record's name, in order.
    ASSERT_TRUE(content::DefinitionRecords(&records, &error)) << error;
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.back().name, "check.odf");
    std::vector<std::string> names;
    for (size_t i = 0; i + 1 < records.size(); ++i) names.push_back(records[i].name);
    EXPECT_EQ(records.back().data, content::CheckListText(names));
}

}  // namespace
