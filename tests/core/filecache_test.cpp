/*
 * Checks the project file cache, which loads named items from an archive and index built for each
 * test, together with the mode-variant name helper and BlockPool. Items are shared by name and
 * counted by locks. An item joins the purge list only when its last lock is released, and a later
 * hit takes it off again. Other tests cover names that never reach the index, case and long-name
 * handling, the missing-file log and warning box, allocation failure, and the item limit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "core/playerdef.h"
#include "core/zfs.h"
#include "files_fixture.h"

namespace {

// Adds a helper to FilesTest that builds a one-archive index; every test here calls it before
// using the cache.
class CacheTest : public FilesTest {
protected:
    // An archive whose index lists the given names (each file's bytes are its own name).
    void Index(const std::vector<std::string>& names) {
        // Each record's name and data are the file's name, so an item's bytes and size are known
        // in advance, e.g. "tank.odf" is 8 bytes.
        std::vector<content::ArchiveRecord> records;
        content::IndexSpec spec;
        spec.paths.push_back({"cd0", "c.zfs"});
        for (const std::string& name : names) {
            records.push_back({name, name, false, 0});
            spec.files.push_back({1, name});
        }
        WriteArchive("c.zfs", records);
        WriteIndex("c.zix", spec);
        // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
        // after a build failure.
        ASSERT_TRUE(Zix_Build("c.zix")) << Zfs_LastError();
    }
};

TEST_F(CacheTest, LocksKeepItemsOffThePurgeListAndTheLastUnlockAppends) {
    Index({"a.txt", "b.txt", "c.txt"});
    // The first use loads the item and takes one lock.
    void* a = Cache_UseItem("a.txt");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(a)), "a.txt") << "a zero byte follows the data";
    EXPECT_EQ(Cache_UseItem("a.txt"), a) << "a second use shares the item";
    ASSERT_NE(Cache_UseItem("b.txt"), nullptr);
    EXPECT_EQ(Cache_LockCount("a.txt"), 2);
    // After one unlock, a still holds one lock, so it stays off the purge list.
    Cache_UnlockItem("a.txt");
    EXPECT_TRUE(Cache_PurgeOrder().empty()) << "still locked once";
    Cache_UnlockItem("b.txt");
    Cache_UnlockItem("a.txt");
    EXPECT_EQ(Cache_PurgeOrder(), (std::vector<std::string>{"b.txt", "a.txt"}));
    // The purge list follows the order of last unlocks: b was fully unlocked before a.
    Cache_UnlockItem("a.txt");
    EXPECT_EQ(Cache_LockCount("a.txt"), 0) << "unlocking an unlocked item changes nothing";
    Cache_UnlockItem("unknown.txt");
    // Each use takes a lock and removes the item from the purge list, which leaves only a there.
    EXPECT_EQ(Cache_UseItem("b.txt"), Cache_UseItem("b.txt"));
    EXPECT_EQ(Cache_PurgeOrder(), std::vector<std::string>{"a.txt"}) << "a hit takes the item off the list";
    EXPECT_EQ(Cache_GetItemName(a), std::string("a.txt"));
    EXPECT_STREQ(Cache_GetItemName(static_cast<char*>(a) + 1), "???");
    // b still holds two locks here, yet freeing removes it, and -1 reports that no item exists.
    Cache_FreeItem("b.txt");
    EXPECT_EQ(Cache_LockCount("b.txt"), -1) << "freed whatever its lock count";
    EXPECT_EQ(Cache_ItemCount(), 1);
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
}

TEST_F(CacheTest, NullNamesNeverReachTheIndexAndCaseMakesDifferentItems) {
    Index({"null.txt", "tank.odf"});
    // Names starting with "null" in any case, and empty or null names, return nullptr before any
    // archive lookup, so nothing is logged.
    for (const char* name : {"null.txt", "NULL.TXT", "nUlLanything", ""}) EXPECT_EQ(Cache_UseItem(name), nullptr) << name;
    EXPECT_EQ(Cache_UseItem(nullptr), nullptr);
    EXPECT_EQ(Read("profile/symlog.txt"), "") << "no archive lookup, so nothing logged";
    // The index finds "TANK.ODF" despite its case, but the cache keeps it as a second item beside
    // "tank.odf".
    void* lower = Cache_UseItem("tank.odf");
    void* upper = Cache_UseItem("TANK.ODF");
    ASSERT_TRUE(lower && upper);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(Cache_ItemCount(), 2);
    EXPECT_EQ(Cache_GetItemSize(""), 0u);
    // Both sizes come from the bytes of the name, 8 each; an empty name gives 0.
    EXPECT_EQ(Cache_GetItemSize("tank.odf"), 8u);
    EXPECT_EQ(Cache_GetItemSize("null.txt"), 8u) << "the size comes from the index when not cached";
    EXPECT_EQ(Cache_ItemExists("TANK.odf"), 1);
    EXPECT_EQ(Cache_ItemExists("none.odf"), 0);
}

// A 16-letter name is stored cut to its first 15 letters, yet using, unlocking or freeing it by
// the full name still finds the stored item.
TEST_F(CacheTest, LongNamesAreFoundAgainByTheirStoredForm) {
    Index({"abcdefghijklmnop"});
    void* first = Cache_UseItem("abcdefghijklmnop");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Cache_UseItem("abcdefghijklmnop"), first);
    EXPECT_EQ(Cache_ItemCount(), 1);
    EXPECT_STREQ(Cache_GetItemName(first), "abcdefghijklmno");
    Cache_UnlockItem("abcdefghijklmnop");
    Cache_UnlockItem("abcdefghijklmnop");
    EXPECT_EQ(Cache_PurgeOrder(), std::vector<std::string>{"abcdefghijklmno"});
    Cache_FreeItem("abcdefghijklmnop");
    EXPECT_EQ(Cache_ItemCount(), 0);
    EXPECT_TRUE(Plat_MessageBoxLog().empty()) << "no bad-item warning";
}

// A missing file is always appended to the symbol log, but a warning box appears only once
// quietMissingFiles is false.
TEST_F(CacheTest, MissingFilesAreLoggedAndWarnOnlyWhenNotQuiet) {
    Index({"a.txt"});
    EXPECT_EQ(Cache_UseItem("gone.txt"), nullptr);
    EXPECT_EQ(Read("profile/symlog.txt"), "Couldn't find file \"gone.txt\"\n");
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
    CmdLine_Globals().quietMissingFiles = false;
    EXPECT_EQ(Cache_UseItem("lost.txt"), nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Couldn't find file \"lost.txt\"\n"});
    EXPECT_EQ(Read("profile/symlog.txt"), "Couldn't find file \"gone.txt\"\nCouldn't find file \"lost.txt\"\n");
    // Cache_Init deletes the log, so each start begins with no logged misses.
    Cache_Init();
    EXPECT_FALSE(std::filesystem::exists(Path("profile/symlog.txt"))) << "each start deletes the log";
}

// When an allocation fails, the cache first purges unlocked items and retries; here a is freed and
// the load succeeds.
TEST_F(CacheTest, AllocationFailurePurgesFirstThenDumpsAndWarns) {
    Index({"a.txt", "bb.txt", "c.txt"});
    ASSERT_NE(Cache_UseItem("a.txt"), nullptr);
    Cache_UnlockItem("a.txt");
    Cache_FailNextAllocations(1);
    ASSERT_NE(Cache_UseItem("bb.txt"), nullptr) << "the unlocked item makes room";
    EXPECT_EQ(Cache_LockCount("a.txt"), -1);
    EXPECT_TRUE(Plat_MessageBoxLog().empty());

    // bb is still locked, so nothing can be purged: the load fails, a warning box appears, and the
    // cache contents are dumped to prjcache.txt.
    Cache_FailNextAllocations(1);
    EXPECT_EQ(Cache_UseItem("c.txt"), nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Gravenholt Memory running low (1)"});
    char line[80];
    // The expected dump line is built with the same printf format; its size of 6 is the length of
    // "bb.txt".
    std::snprintf(line, sizeof line, "Name: %30s Size: %7d\n", "bb.txt", 6);
    EXPECT_EQ(Read("profile/prjcache.txt"), std::string("Size: 5242880 Items: 1\n\nContents of project file cache:\n\n") +
                                                line + "\nTotal allocated: 6\n");
    EXPECT_EQ(Debug_GetOutputMode(), 4) << "the debug output stays on the dump's log";
}

// The archive holds one file more than kCacheItemLimit.
TEST_F(CacheTest, ItemLimitPurgesTheOldestOrWarnsAndStillLoads) {
    std::vector<std::string> names;
    // All items are kept locked, so at the limit nothing can be purged; the extra item still loads
    // after the warning, and the count then exceeds the limit by one.
    for (int i = 0; i <= kCacheItemLimit; ++i) names.push_back("f" + std::to_string(i));
    Index(names);
    for (int i = 0; i < kCacheItemLimit; ++i) ASSERT_NE(Cache_UseItem(names[size_t(i)].c_str()), nullptr) << i;
    EXPECT_EQ(Cache_ItemCount(), kCacheItemLimit);
    ASSERT_NE(Cache_UseItem(names.back().c_str()), nullptr) << "loaded after the warning is answered with OK";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Gravenholt Memory running low (2)"});
    EXPECT_EQ(Cache_ItemCount(), kCacheItemLimit + 1);

    Plat_ClearMessageBoxLog();
    Cache_FreeItem(names.back().c_str());
    // f5 is unlocked before f9, which makes it the older entry on the purge list and therefore the
    // one dropped below.
    Cache_UnlockItem("f5");
    Cache_UnlockItem("f9");
    ASSERT_NE(Cache_UseItem(names.back().c_str()), nullptr) << "at the limit the oldest unlocked item goes";
    EXPECT_EQ(Cache_LockCount("f5"), -1);
    EXPECT_EQ(Cache_LockCount("f9"), 0);
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
}

// The helper's result depends on the display mode stored in the player record, so each row sets
// that byte before calling it; a null name gives a null result.
TEST_F(CacheTest, ModeVariantNames) {
    const struct {
        int displayMode;
        const char* name;
        const char* suffix;
        int mode;
        int position;
        const char* expected;
    } cases[] = {
        {0, "sky.pic", nullptr, 0, 3, "sky?.pic"}, {3, "sky.pic", ".map", 0, 0, "6sky.pic.map"},
        {7, "skyx", nullptr, 1, 3, "sky3"},        {8, "skyx", nullptr, 1, 9, "skyx"},
        {5, "sky", "_t", 2, 1, "sky_t"},           {6, "ab", nullptr, 0, 9, "ab3"},
    };
    for (const auto& c : cases) {
        PlayerDef_Record()[kPlayerDefOffResolution] = static_cast<uint8_t>(c.displayMode);
        EXPECT_STREQ(File_ModeVariantName(c.name, c.suffix, c.mode, c.position), c.expected) << c.expected;
    }
    EXPECT_EQ(File_ModeVariantName(nullptr, nullptr, 0, 0), nullptr);
}

TEST(BlockPoolTest, BlocksComeFromChunksAndAFixedPoolRunsOut) {
    BlockPool fixed;
    // The pool starts with three one-byte blocks and a grow count of 0, so the fourth Alloc must
    // fail.
    fixed.Init(1, 3, 0);
    // The block size is raised to at least one pointer.
    EXPECT_EQ(fixed.BlockSize(), sizeof(void*)) << "a block holds at least a link";
    std::set<uintptr_t> blocks;
    for (int i = 0; i < 3; ++i) {
        void* block = fixed.Alloc();
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, fixed.BlockSize());
        blocks.insert(reinterpret_cast<uintptr_t>(block));
    }
    EXPECT_EQ(blocks.size(), 3u);
    EXPECT_EQ(fixed.Alloc(), nullptr) << "grow count 0";
    void* back = reinterpret_cast<void*>(*blocks.begin());
    // The freed block is the next one handed out.
    fixed.Free(back);
    EXPECT_EQ(fixed.Alloc(), back);

    BlockPool growing;
    // This pool starts empty and grows 4 blocks at a time, so ten allocations need three chunks;
    // every block must be distinct, non-null and pointer-aligned.
    growing.Init(24, 0, 4);
    std::set<uintptr_t> grown;
    for (int i = 0; i < 10; ++i) grown.insert(reinterpret_cast<uintptr_t>(growing.Alloc()));
    EXPECT_EQ(grown.size(), 10u);
    EXPECT_EQ(grown.count(0), 0u);
    uintptr_t first = *grown.begin();
    EXPECT_EQ((first % alignof(void*)), 0u);
}

}  // namespace
