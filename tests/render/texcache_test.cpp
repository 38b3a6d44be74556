/*
 * Checks the texture cache from decoding up. Vq_DecodeTexture expands a .vqm file of 4 x 4 block
 * codes, using a .cbk code book, into a header followed by texels. TexCache_Load looks a name up
 * with its extension replaced by ".vqm", decodes it only on a miss, and counts references. Entries
 * released to zero references go onto a purge list, newest first. A failed allocation evicts the
 * oldest of them, except that on the hardware path it spares those the device holds a copy of.
 * Plain .map images come straight from the file cache and stay locked while referenced.
 */
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include "colortables.h"
#include "hardware_texture_fixture.h"
#include "texture_fixture.h"

namespace {

using content::ArchiveRecord;

// Sixteen bytes base through base+15, read row by row as one 4 x 4 block, so entry 0x10 gives rows
// 0x10..0x13, 0x14..0x17 and so on, as the decoded rows below show.
std::array<uint8_t, 16> Entry(uint8_t base) {
    std::array<uint8_t, 16> e{};
    for (int i = 0; i < 16; ++i) e[i] = static_cast<uint8_t>(base + i);
    return e;
}

// A 6 x 5 texture: blocks (0,0) entry 0, (1,0) solid 7, (0,1) entry 1, (1,1) solid 9.
std::string SixByFive(const std::string& book = "book.cbk") {
    // Codes with the 0x8000 bit set give a block of the solid colour in the low byte; the others
    // index the book, so 0x0001 picks its second entry.
    return content::VqmBytes(0x1234, 6, 5, book, {0x0000, 0x8007, 0x0001, 0x8009});
}
// Entry 0 counts up from 0x10, entry 1 from 0x40.
std::string TwoEntryBook() { return content::CodeBookBytes({Entry(0x10), Entry(0x40)}); }

// A solid texture of one colour, 4 x 4 unless a side (a multiple of 4) is given.
ArchiveRecord Solid(const std::string& stem, uint8_t colour, int side = 4) {
    // One solid code per 4 x 4 block: side 16 gives (16 / 4) * (16 / 4) = 16 codes.
    const std::vector<uint16_t> blocks(size_t(side / 4) * size_t(side / 4), static_cast<uint16_t>(0x8000 | colour));
    return {stem + ".vqm", content::VqmBytes(0, side, side, "book.cbk", blocks), true, 0};
}

TEST(VqDecode, SixByFiveWithPartialEdgeBlocks) {
    std::string vqm = SixByFive(), book = TwoEntryBook();
    const auto* v = reinterpret_cast<const uint8_t*>(vqm.data());
    const auto* b = reinterpret_cast<const uint8_t*>(book.data());
    // Width x height plus 24 bytes: 6 x 5 + 24 = 54.
    ASSERT_EQ(Vq_DecodedSize(v, vqm.size()), 6u * 5u + 24u);
    std::vector<uint8_t> out(54, 0xEE);
    // One byte short of width x height + 24: refused, nothing written.
    EXPECT_FALSE(Vq_DecodeTexture(v, vqm.size(), b, book.size(), out.data(), 53));
    // The fill byte is still there, so the refused call wrote nothing.
    EXPECT_EQ(out[0], 0xEE);
    ASSERT_TRUE(Vq_DecodeTexture(v, vqm.size(), b, book.size(), out.data(), out.size()));
    // Width 6 and format 0x1234 as little-endian 16-bit values, then height 5.
    const uint8_t header[8] = {6, 0, 0x34, 0x12, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out.data(), header, 8), 0);
    // The blocks cover 8 x 8, but only 6 x 5 is kept: the right blocks keep two columns and the
    // bottom ones their first row.
    const uint8_t texels[5][6] = {
        {0x10, 0x11, 0x12, 0x13, 7, 7},
        {0x14, 0x15, 0x16, 0x17, 7, 7},
        {0x18, 0x19, 0x1A, 0x1B, 7, 7},
        {0x1C, 0x1D, 0x1E, 0x1F, 7, 7},
        {0x40, 0x41, 0x42, 0x43, 9, 9},  // the bottom blocks show one row
    };
    EXPECT_EQ(std::memcmp(out.data() + 8, texels, sizeof texels), 0);
    const TextureImage* image = reinterpret_cast<const TextureImage*>(out.data());
    EXPECT_EQ(TextureImage_Width(image), 6);
    EXPECT_EQ(TextureImage_Height(image), 5);
    EXPECT_EQ(TextureImage_Format(image), 0x1234);
    // Texel 5 is the last column of row 0, inside the solid-7 block.
    EXPECT_EQ(TextureImage_Texels(image)[5], 7);
}

TEST(VqDecode, RefusesWhatTheFileDoesNotHold) {
    std::string book = TwoEntryBook();
    const auto* b = reinterpret_cast<const uint8_t*>(book.data());
    std::vector<uint8_t> out(4096);
    struct Case {
        const char* what;
        std::string vqm;
    };
    // Each case leaves the output unfillable: code 2 against a two-entry book, three codes for the
    // four blocks of 8 x 8, a cut header, a negative side and a width of 0x8000.
    const Case cases[] = {
        {"code past the book", content::VqmBytes(0, 4, 4, "book.cbk", {2})},
        {"codes missing", content::VqmBytes(0, 8, 8, "book.cbk", {0x8001, 0x8001, 0x8001})},
        {"header only part", SixByFive().substr(0, 20)},
        {"negative height", content::VqmBytes(0, 4, -4, "book.cbk", {})},
        {"wider than an image can say", content::VqmBytes(0, 0x8000, 0, "book.cbk", {})},
    };
    for (const Case& c : cases) {
        const auto* v = reinterpret_cast<const uint8_t*>(c.vqm.data());
        EXPECT_FALSE(Vq_DecodeTexture(v, c.vqm.size(), b, book.size(), out.data(), out.size())) << c.what;
    }
}

TEST(TexCacheHash, BucketOfNames) {
    EXPECT_EQ(TexCache_Bucket(""), 2731 % 109);
    // h = ('a' & 0xDF) = 0x41; (0x41 * 1741 + 2731) mod 109.
    EXPECT_EQ(TexCache_Bucket("a"), static_cast<int>((0x41u * 1741u + 2731u) % 109u));
    // Letters are masked with 0xDF, so spellings that differ only in case share a bucket.
    EXPECT_EQ(TexCache_Bucket("tank.vqm"), TexCache_Bucket("TANK.VQM"));
}

TEST_F(TextureTest, SecondLoadIsAHitWithTwoReferences) {
    Install({{"tex.vqm", SixByFive(), true, 0}, {"book.cbk", TwoEntryBook(), true, 0}});
    // "tex.map" is looked up as "tex.vqm", then decoded and referenced once.
    TextureImage* first = TexCache_Load("tex.map");
    ASSERT_NE(first, nullptr);
    TextureImage* second = TexCache_Load("tex.map");
    // The second load returns the same pointer and counts as a hit, with no new decompression.
    EXPECT_EQ(second, first);
    EXPECT_EQ(Refs("tex.vqm"), 2);
    EXPECT_EQ(Delta().decompressed, 1u);
    EXPECT_EQ(Delta().hits, 1u);
    EXPECT_EQ(Delta().requests, 2u);
    // Texel 29, the last of the 6 x 5, comes from the solid-9 block.
    EXPECT_EQ(TextureImage_Texels(first)[29], 9);
    // Both files were locked only while decoding.
    EXPECT_EQ(Cache_LockCount("tex.vqm"), 0);
    EXPECT_EQ(Cache_LockCount("book.cbk"), 0);
    // Any extension, or none, names the same ".vqm".
    EXPECT_EQ(TexCache_Load("tex"), first);
    EXPECT_EQ(Refs("tex.vqm"), 3);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(TextureTest, ReleasedEntryComesBackFromThePurgeList) {
    Install({{"tex.vqm", SixByFive(), true, 0}, {"book.cbk", TwoEntryBook(), true, 0}});
    TextureImage* image = TexCache_Load("tex.map");
    TexCache_Load("tex.map");
    // One reference is left, so nothing reaches the purge list yet.
    TexCache_Release("tex.map");
    EXPECT_EQ(TexCache_PurgeOrder(nullptr, 0), 0);
    TexCache_Release("tex.map");
    EXPECT_EQ(Refs("tex.vqm"), 0);
    // At zero references the entry joins the purge list but stays in the cache.
    ASSERT_EQ(TexCache_PurgeOrder(nullptr, 0), 1);
    TexCache_Release("tex.map");  // at 0 already: unchanged
    EXPECT_EQ(Refs("tex.vqm"), 0);
    // Loading again revives the same image and takes it off the purge list; the decompression
    // count shows nothing was decoded again.
    EXPECT_EQ(TexCache_Load("tex.map"), image);
    EXPECT_EQ(Refs("tex.vqm"), 1);
    EXPECT_EQ(TexCache_PurgeOrder(nullptr, 0), 0);
    EXPECT_EQ(TexCache_Find("tex.vqm")->flags & kTexOnPurgeList, 0);
    EXPECT_EQ(Delta().decompressed, 1u);
}

TEST_F(TextureTest, OldestReleaseIsEvictedFirst) {
    Install({Solid("a", 1), Solid("b", 2), Solid("c", 3), Solid("d", 4), {"book.cbk", TwoEntryBook(), true, 0}});
    for (const char* name : {"a.map", "b.map", "c.map"}) ASSERT_NE(TexCache_Load(name), nullptr);
    // Released a, b, c in that order; PurgeOrder lists the newest release first.
    for (const char* name : {"a.map", "b.map", "c.map"}) TexCache_Release(name);
    const char* order[3] = {};
    ASSERT_EQ(TexCache_PurgeOrder(order, 3), 3);
    EXPECT_STREQ(order[0], "c.vqm");
    EXPECT_STREQ(order[2], "a.vqm");
    // One failing allocation makes the load evict the oldest released entry, a, before d is
    // stored.
    TexCache_FailNextAllocations(1);
    TextureImage* d = TexCache_Load("d.map");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(TextureImage_Texels(d)[15], 4);
    EXPECT_EQ(TexCache_Find("a.vqm"), nullptr);
    EXPECT_NE(TexCache_Find("b.vqm"), nullptr);
    EXPECT_EQ(Delta().evictions, 1u);
    EXPECT_FLOAT_EQ(Delta().evictionsPerAllocation, 0.1f);
    // Two failures take the next two oldest.
    TexCache_Release("d.map");
    TexCache_FailNextAllocations(2);
    ASSERT_NE(TexCache_Load("a.map"), nullptr);
    EXPECT_EQ(TexCache_Find("b.vqm"), nullptr);
    EXPECT_EQ(TexCache_Find("c.vqm"), nullptr);
    EXPECT_NE(TexCache_Find("d.vqm"), nullptr);
    // Only a and d remain.
    EXPECT_EQ(TexCache_EntryCount(), 2);
}

// On the hardware path an eviction spares the released textures the device holds a copy of;
// when only such textures are left, every device texture is released and the oldest goes.
TEST_F(HardwareTextureTest, HardwarePathSparesTexturesWithADeviceCopy) {
    ASSERT_EQ(g_graphicDriver.driverKind, kDriverHardware);
    ASSERT_NE(GraphicD3DFlags, 0u);
    Install({Solid("a", 1, 16), Solid("b", 2, 16), Solid("c", 3, 16), {"book.cbk", TwoEntryBook(), true, 0}});
    TextureImage* a = TexCache_Load("a.map");
    ASSERT_NE(TexCache_Load("b.map"), nullptr);
    // Ensure gives the device a copy of a, which release then marks with kTexHasDeviceCopy.
    ASSERT_NE(TexMgr_Ensure(a), 0u) << "a was drawn: the device holds its copy";
    const uint32_t releases = TexMgr_Counters().releases;
    Gpu_RecordingLog().clear();
    TexCache_Release("a.map");
    TexCache_Release("b.map");
    EXPECT_EQ(TexCache_Find("a.vqm")->flags, kTexOnPurgeList | kTexHasDeviceCopy);
    EXPECT_EQ(TexCache_Find("b.vqm")->flags, kTexOnPurgeList);
    // b is newer than a but is evicted, because a has a device copy; no device texture is
    // released.
    ASSERT_EQ(TexCache_EvictOne(), 1);
    EXPECT_NE(TexCache_Find("a.vqm"), nullptr) << "the older entry has a device copy";
    EXPECT_EQ(TexCache_Find("b.vqm"), nullptr);
    EXPECT_EQ(TexMgr_Counters().releases, releases);
    EXPECT_EQ(TexMgr_SlotCount(), 1);
    // Only device copies left: all are released and the oldest goes.
    ASSERT_EQ(TexCache_EvictOne(), 1);
    EXPECT_EQ(TexMgr_Counters().releases, releases + 1);
    EXPECT_EQ(Gpu_RecordedCalls("releaseTexture").size(), 1u);
    EXPECT_EQ(TexMgr_SlotCount(), 0);
    EXPECT_EQ(TexCache_Find("a.vqm"), nullptr);
    // With the purge list empty there is nothing to evict, and the call returns 0.
    EXPECT_EQ(TexCache_EvictOne(), 0);
}

TEST_F(TextureTest, OverflowWarnsAndDumpsTheCache) {
    Install({Solid("a", 1), Solid("b", 2), {"book.cbk", TwoEntryBook(), true, 0}});
    TextureImage* a = TexCache_Load("a.map");
    ASSERT_NE(a, nullptr);
    // a is still referenced, so the purge list is empty and eviction cannot meet the failed
    // allocation.
    TexCache_FailNextAllocations(1);
    EXPECT_EQ(TexCache_Load("b.map"), nullptr);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Error: Texture cache overflow!");
    // Both files are unlocked on this failure path too.
    EXPECT_EQ(Cache_LockCount("b.vqm"), 0);
    EXPECT_EQ(Cache_LockCount("book.cbk"), 0);
    std::ifstream in(root + "/profile/texcache.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    char addr[32];
    // The dump prints the address in hex, taken from the low 32 bits of the pointer.
    std::snprintf(addr, sizeof addr, "%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(a)));
    // The name is right-aligned in 30 columns, 25 spaces before "a.vqm", and sizes are decimal.
    EXPECT_EQ(text, std::string("Contents of texture cache:\n\n") + "Name: " + std::string(25, ' ') + "a.vqm Addr: " +
                        addr + " Size:      24\n\nTotal allocated: 24\n");
    // The debug output is where it was.
    EXPECT_EQ(Debug_GetOutputMode(), kDebugOutNone);
    // Writing the dump leaves the debug output mode and log path as they were.
    EXPECT_STREQ(Debug_GetLogPath(), "debug.log");
}

TEST_F(TextureTest, PlainImagesComeFromTheFileCache) {
    content::TextureSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.texels = {1, 2, 3, 4, 5, 6};
    std::string good = content::MapImageBytes(spec);
    Install({{"plain.map", good, true, 0}, {"short.map", good.substr(0, 13), true, 0}});
    TextureImage* image = TexCache_Load("plain.map");
    ASSERT_NE(image, nullptr);
    // A 3 x 2 image: texel 5 is the last of six.
    EXPECT_EQ(TextureImage_Texels(image)[5], 6);
    // The plain image stays locked in the file cache while it is referenced, and the release
    // unlocks it.
    EXPECT_EQ(Cache_LockCount("plain.map"), 1);
    EXPECT_EQ(Delta().plainLoads, 1u);
    TexCache_Release("plain.map");
    EXPECT_EQ(Cache_LockCount("plain.map"), 0);
    // A missing texture is quietly absent; a short image is refused with a warning.
    EXPECT_EQ(TexCache_Load("nothing.map"), nullptr);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(TexCache_Load("short.map"), nullptr);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Error: texture short.map is not a valid image");
    EXPECT_EQ(Cache_LockCount("short.map"), 0);
}

TEST_F(TextureTest, PlainFilePreference) {
    content::TextureSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.texels = {42};
    Install({{"both.map", content::MapImageBytes(spec), true, 0}, Solid("both", 5), Solid("only", 6),
             {"book.cbk", TwoEntryBook(), true, 0}});
    // With the preference set, a .map file is used where one exists, and otherwise the .vqm.
    TexCache_SetPreferPlainFiles(true);
    TextureImage* both = TexCache_Load("both.map");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(TextureImage_Texels(both)[0], 42);
    TextureImage* only = TexCache_Load("only.map");
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(TextureImage_Texels(only)[0], 6);
    EXPECT_EQ(TexCache_Load("none.map"), nullptr);
    ASSERT_EQ(BoxTexts().size(), 1u);
    // Under the preference a texture with neither file warns, whereas a missing texture is
    // otherwise quiet.
    EXPECT_EQ(BoxTexts()[0], "Error:texture none.map not found for !");
    TexCache_SetPreferPlainFiles(false);
    // With the preference off, the .vqm of the same stem is used, which gives colour 5.
    EXPECT_EQ(TextureImage_Texels(TexCache_Load("both.map"))[0], 5);
}

TEST_F(TextureTest, BrokenTextureFilesWarnAndUnlock) {
    Install({{"nobook.vqm", SixByFive("gone.cbk"), true, 0},
             {"badcode.vqm", content::VqmBytes(0, 4, 4, "book.cbk", {7}), true, 0},
             {"cut.vqm", SixByFive().substr(0, 30), true, 0},
             {"longbook.vqm", SixByFive("sixteen.chars.xx"), true, 0},
             {"book.cbk", TwoEntryBook(), true, 0}});
    struct Case {
        const char* name;
        const char* box;
        const char* vqm;
    };
    // A sixteen-character code book name is refused, and so are twelve-character stems, with or
    // without an extension.
    const Case cases[] = {
        {"nobook.map", "Error: Codebook gone.cbk not found for texture nobook.map!", "nobook.vqm"},
        {"badcode.map", "Error: Could not decompress texture badcode.map", "badcode.vqm"},
        {"cut.map", "Error: Could not decompress texture cut.map", "cut.vqm"},
        {"longbook.map", "Error: Codebook name of texture longbook.map is too long", "longbook.vqm"},
        {"twelvechars1.map", "Error: texture name twelvechars1.map is too long", nullptr},
        {"twelvechars1", "Error: texture name twelvechars1 is too long", nullptr},
    };
    for (const Case& c : cases) {
        Plat_ClearMessageBoxLog();
        EXPECT_EQ(TexCache_Load(c.name), nullptr) << c.name;
        ASSERT_EQ(BoxTexts().size(), 1u) << c.name;
        EXPECT_EQ(BoxTexts()[0], c.box);
        if (c.vqm) {
            // No failure leaves the texture file locked.
            EXPECT_LE(Cache_LockCount(c.vqm), 0) << c.vqm;
        }
    }
    EXPECT_LE(Cache_LockCount("book.cbk"), 0);
    EXPECT_EQ(TexCache_EntryCount(), 0);
    // The stem "eleven.char" has eleven characters, so the name passes and is only absent, adding
    // no box.
    EXPECT_EQ(TexCache_Load("eleven.char.map"), nullptr);  // 15 characters: allowed, just absent
    EXPECT_EQ(BoxTexts().size(), 1u);
}

// The mission's end releases the device's copies and frees every entry, referenced or not.
TEST_F(HardwareTextureTest, PurgeAllFreesEverything) {
    ASSERT_EQ(g_graphicDriver.driverKind, kDriverHardware);
    Install({Solid("a", 1, 16), Solid("b", 2, 16), {"book.cbk", TwoEntryBook(), true, 0}});
    // a is referenced and has a device copy; b is only on the purge list.
    ASSERT_NE(TexMgr_Ensure(TexCache_Load("a.map")), 0u);
    TexCache_Load("b.map");
    TexCache_Release("b.map");
    const uint32_t releases = TexMgr_Counters().releases;
    Gpu_RecordingLog().clear();
    // Both entries are freed, a despite its reference, and the single device copy is released.
    TexCache_PurgeAll();
    EXPECT_EQ(TexMgr_Counters().releases, releases + 1);
    EXPECT_EQ(Gpu_RecordedCalls("releaseTexture").size(), 1u);
    EXPECT_EQ(TexMgr_SlotCount(), 0);
    EXPECT_EQ(TexCache_EntryCount(), 0);
    EXPECT_EQ(TexCache_PurgeOrder(nullptr, 0), 0);
}

// Every sample texture is one the hardware device takes: square, 16 to 256 texels a side.
void ExpectDeviceSize(const TextureImage* image, const std::string& name) {
    const int32_t side = TextureImage_Width(image);
    EXPECT_EQ(TextureImage_Height(image), side) << name;
    EXPECT_TRUE(side == 16 || side == 32 || side == 64 || side == 128 || side == 256) << name << " " << side;
}

TEST_F(TextureTest, SampleTexturesDecode) {
    Install(content::SampleTextureRecords());
    for (int i = 0; i < content::kSampleObjectTextureCount; ++i) {
        std::string stem = content::kSampleObjectTextures[i];
        std::vector<std::string> names{stem + ".map"};
        if (stem == "beacon" || stem == "flash")  // animated: frame lists of four frames
            names = {stem + "0.map", stem + "1.map", stem + "2.map", stem + "3.map"};
        for (const std::string& name : names) {
            TextureImage* image = TexCache_Load(name.c_str());
            ASSERT_NE(image, nullptr) << name;
            ExpectDeviceSize(image, name);
        }
    }
    for (int m = 0; m < content::kSampleTerrainMaterialCount; ++m)
        for (int level = 0; level < 4; ++level) {
            std::string name = content::kSampleTerrainMaterials[m] + std::to_string(level) + ".map";
            TextureImage* image = TexCache_Load(name.c_str());
            ASSERT_NE(image, nullptr) << name;
            EXPECT_EQ(TextureImage_Width(image), 128 >> level);
            ExpectDeviceSize(image, name);
        }
    TextureImage* shadow = TexCache_Load("shadow.map");
    ASSERT_NE(shadow, nullptr);
    ExpectDeviceSize(shadow, "shadow.map");
    EXPECT_EQ(TextureImage_Texels(shadow)[0], 255);
    // 16 * 32 + 16 is row 16, column 16 of a 32-texel-wide image.
    EXPECT_EQ(TextureImage_Texels(shadow)[16 * 32 + 16], content::WorldGrey(6));  // the darkest grey
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
