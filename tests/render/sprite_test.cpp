/*
 * Tests of the sprite table through the SpriteTest fixture. Each test installs a table of records
 * and page files through Load, or installs files directly, and then checks several things: lookup
 * by name, the table's limit, how bad pages fall back to entry 0 and are reported in message
 * boxes, page locks in the file cache, appending and the mission reset, alignment and clipping of
 * plain and scaled draws, UV lookup, and the smoke puff's path through the render queue.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/filecache.h"
#include "platform/msgbox.h"
#include "render/clip.h"
#include "render/renderqueue.h"
#include "render/view.h"
#include "sprite_fixture.h"

using content::SpriteRecordSpec;

namespace {

// Keeps, in the order they were shown, the box texts that contain part, so a test can count one
// kind of warning among all the boxes.
std::vector<std::string> Warnings(const std::vector<std::string>& boxes, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& b : boxes)
        if (b.find(part) != std::string::npos) found.push_back(b);
    return found;
}

}  // namespace

TEST_F(SpriteTest, FindsByNameWithoutCaseNewestFirstOverThirtyTwoCharacters) {
    // Lookup compares at most 32 characters, so this name with "tail" added still finds index 2.
    const std::string longName = "abcdefghijklmnopqrstuvwxyz012345";  // 32, stored without a terminator
    ASSERT_EQ(Load({{"twin", "pg", 0, 0, 2, 2, 0},
                    {longName, "pg", 1, 0, 2, 2, 0},
                    {"TWIN", "pg", 2, 0, 3, 2, 0}},
                   {CountingPage("pg.MAP", 8, 4)}),
              1);
    // Three records plus entry 0, the default sprite.
    EXPECT_EQ(SpriteCount, 4);
    EXPECT_EQ(Sprite_Find(longName.c_str()), 2);
    EXPECT_EQ(Sprite_Find((longName + "tail").c_str()), 2) << "only 32 characters count";
    // "twin" and "TWIN" match without case, and the search takes the later one, index 3.
    EXPECT_EQ(Sprite_Find("twin"), 3) << "the later of two equal names wins";
    EXPECT_EQ(Sprite_Find("nothing"), 0);
    // A null name gives 0, the same as a name that is not found.
    EXPECT_EQ(Sprite_Find(nullptr), 0);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SpriteTest, TableLimitDropsTheRecordPastTwoThousandFortySeven) {
    // Both rounds end with 2048 entries: entry 0 plus 2047 records. With 2048 records the last
    // one, s2047, is dropped and one overflow box is shown.
    for (int records : {2047, 2048}) {
        SCOPED_TRACE(records);
        std::vector<SpriteRecordSpec> table;
        for (int i = 0; i < records; ++i) table.push_back({"s" + std::to_string(i), "pg", 0, 0, 1, 1, 0});
        // Clears the log so that each round counts only its own boxes.
        Plat_ClearMessageBoxLog();
        ASSERT_EQ(Load(table, {CountingPage("pg.MAP", 4, 4)}), 1);
        EXPECT_EQ(SpriteCount, 2048);
        EXPECT_EQ(Sprite_Find("s2046"), 2047);
        EXPECT_EQ(Sprite_Find("s2047"), 0);
        EXPECT_EQ(Warnings(BoxTexts(), "Sprite table overflow").size(), records == 2048 ? 1u : 0u);
        Sprite_FreeTable();
    }
}

// The absent page has no file, the shifted page has a pixel shift of 2, the short page holds 10
// texels for a 4 x 4 page, and "outside" starts at column 3 with width 4 on a 6-wide page. Each of
// these sprites is still found by name, but it takes entry 0's page and entry 0's 16-texel width.
TEST_F(SpriteTest, BadOrMissingPagesDrawTheDefaultSpriteAndStayFindable) {
    std::string shifted = content::SpritePageBytes(4, 4, std::vector<uint8_t>(16, 1));
    shifted[2] = 2;  // pixel shift 2
    const std::string shortPage = content::SpritePageBytes(4, 4, std::vector<uint8_t>(10, 1));
    ASSERT_EQ(Load({{"gone", "absent", 0, 0, 4, 4, 0},
                    {"shift", "shifted", 0, 0, 4, 4, 0},
                    {"short", "short", 0, 0, 4, 4, 0},
                    {"outside", "pg", 3, 0, 4, 4, 0},
                    {"fine", "pg", 0, 0, 4, 4, 0}},
                   {{"shifted.MAP", shifted}, {"short.MAP", shortPage}, CountingPage("pg.MAP", 6, 4)}),
              1);
    for (const char* name : {"gone", "shift", "short", "outside"}) {
        SCOPED_TRACE(name);
        const int index = Sprite_Find(name);
        ASSERT_GT(index, 0);
        EXPECT_EQ(Sprite_Get(index).page, Sprite_Get(0).page);
        EXPECT_EQ(Sprite_Get(index).width, 16);
    }
    EXPECT_EQ(Sprite_Get(Sprite_Find("fine")).width, 4);
    // The boxes come in the order of the records; the third one, for the short page, is not
    // checked here.
    const auto missing = Warnings(BoxTexts(), "Sprite texture file");
    ASSERT_EQ(missing.size(), 4u);
    EXPECT_NE(missing[0].find("\"absent.MAP\" not found"), std::string::npos);
    EXPECT_NE(missing[1].find("\"shifted.MAP\" is damaged"), std::string::npos) << "found, but not usable";
    EXPECT_NE(missing[3].find("sprite outside"), std::string::npos);
    // A page that was found but refused holds no lock in the cache.
    EXPECT_EQ(Cache_LockCount("shifted.MAP") > 0, false) << "a refused page is not kept locked";
}

// A damaged page holding many sprites (the cockpit's page holds dozens) is one box, not one per
// sprite, and says what is wrong with it.
TEST_F(SpriteTest, ADamagedPageIsReportedOnceWhateverItHolds) {
    // 300 bytes that are not a page; the box reports their size.
    std::string garbage(300, '\x5A');
    ASSERT_EQ(Load({{"a", "cockpit", 0, 0, 4, 4, 0},
                    {"b", "cockpit", 4, 0, 4, 4, 0},
                    {"c", "cockpit", 8, 0, 4, 4, 0},
                    {"gone1", "nopage", 0, 0, 4, 4, 0},
                    {"gone2", "nopage", 4, 0, 4, 4, 0},
                    {"wide1", "small", 0, 0, 9, 4, 0},
                    {"wide2", "small", 2, 0, 9, 4, 0}},
                   {{"cockpit.MAP", garbage}, CountingPage("small.MAP", 4, 4)}),
              1);
    const auto damaged = Warnings(BoxTexts(), "\"cockpit.MAP\" is damaged");
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_NE(damaged[0].find("300 bytes"), std::string::npos) << damaged[0];
    EXPECT_EQ(Warnings(BoxTexts(), "\"nopage.MAP\" not found").size(), 1u);
    EXPECT_EQ(Warnings(BoxTexts(), "\"small.MAP\" does not hold sprite wide1").size(), 1u);
    // One box for cockpit's three sprites, one for nopage's two, and one for small that names only
    // the first sprite too wide for it (9 texels on a 4-wide page).
    EXPECT_EQ(BoxTexts().size(), 3u) << "one box a page";
    for (const char* name : {"a", "b", "c", "gone1", "gone2", "wide1", "wide2"})
        EXPECT_EQ(Sprite_Get(Sprite_Find(name)).page, Sprite_Get(0).page) << name;
}

// Only an unrelated file exists: loading returns 0, one box is shown, and the table keeps only
// entry 0.
TEST_F(SpriteTest, MissingTableWarnsAndEveryLookupGivesZero) {
    Install({{"other.txt", "x", false, 0}});
    EXPECT_EQ(Sprite_LoadTable(), 0);
    EXPECT_EQ(Warnings(BoxTexts(), "Sprite table sprite8.stb not found").size(), 1u);
    EXPECT_EQ(SpriteCount, 1);
    EXPECT_EQ(Sprite_Find("char.0"), 0);
}

TEST_F(SpriteTest, FreeingTheTableUnlocksEveryPageIncludingColourVariants) {
    ASSERT_EQ(Load({{"a", "pg", 0, 0, 2, 2, 0}, {"b", "pg", 2, 0, 2, 2, 0}, {"red", "pg", 0, 0, 2, 2, 6}},
                   {CountingPage("pg.MAP", 4, 4), CountingPage("pg_6.MAP", 4, 4)}),
              1);
    // pg.MAP is locked once for each sprite on it (a and b). The colour digit 6 of "red" locks
    // pg_6.MAP instead.
    EXPECT_EQ(Cache_LockCount("pg.MAP"), 2);
    EXPECT_EQ(Cache_LockCount("pg_6.MAP"), 1);
    Sprite_FreeTable();
    EXPECT_LE(Cache_LockCount("pg.MAP"), 0);
    EXPECT_LE(Cache_LockCount("pg_6.MAP"), 0);
    EXPECT_EQ(SpriteCount, 0);
}

// The first reset ends start-up and keeps the appended entry 2. Each later reset drops back to
// that count of 3.
TEST_F(SpriteTest, AppendFillsTheTableAndMissionResetDropsAppendedEntries) {
    ASSERT_EQ(Load({{"kept", "pg", 0, 0, 2, 2, 0}}, {CountingPage("pg.MAP", 4, 4)}), 1);
    static const content::NamedFile page = CountingPage("own", 8, 8);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(page.bytes.data());
    EXPECT_EQ(Sprite_Append(bytes, 1, 1, 3, 2), 2);
    Sprite_ResetTables();  // the first mission: start-up ends here and keeps what it appended
    EXPECT_EQ(SpriteCount, 3);
    int w = 0, h = 0;
    Sprite_GetSize(2, &w, &h);
    // w * 10 + h packs the 3 x 2 size that was appended.
    EXPECT_EQ(w * 10 + h, 32);
    Sprite_GetSize(99, &w, &h);
    EXPECT_EQ(w, 16) << "out of range is entry 0";
    int last = 0;
    while (int index = Sprite_Append(bytes, 0, 0, 1, 1)) last = index;
    EXPECT_EQ(last, 2047);
    EXPECT_EQ(SpriteCount, 2048);
    Sprite_ResetTables();
    EXPECT_EQ(SpriteCount, 3);
    EXPECT_EQ(Sprite_Find("kept"), 1);
}

TEST_F(SpriteTest, AlignmentOfPlainAndScaledDraws) {
    ASSERT_EQ(Load({{"w15", "pg", 0, 0, 15, 2, 0}}, {CountingPage("pg.MAP", 16, 2)}), 1);
    const int s = Sprite_Find("w15");
    struct Case {
        uint32_t flags;
        int firstColumn;
    };
    // The sprite is 15 wide and drawn at x = 100. Centred, it starts at 100 - 7 = 93.
    // Right-aligned, it starts at 100 - 15 = 85. With both flags, centring wins.
    for (Case c : {Case{kSpriteCentreX, 93}, Case{kSpriteCentreX | kSpriteRight, 93}, Case{kSpriteRight, 85},
                   Case{0, 100}}) {
        GraphicBuffer* t = Target(200, 4, 250);
        Sprite_Draw(t, s, 100, 0, c.flags);
        EXPECT_EQ(At(t, c.firstColumn - 1, 0), 250) << c.flags;
        EXPECT_EQ(At(t, c.firstColumn, 0), 0) << c.flags;
        EXPECT_EQ(At(t, c.firstColumn + 14, 0), 14) << c.flags;
    }
    GraphicBuffer* t = Target(200, 4, 250);
    RenderView view;
    View_Init(&view, t, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
    // The scaled draw at depth 10 paints columns 94 to 108 and leaves column 93 as background, one
    // column right of the plain centred draw.
    EXPECT_EQ(Sprite_DrawScaled(&view, s, 100, 0, 10, 15, 2, kSpriteCentreX), 1);
    EXPECT_EQ(At(t, 93, 0), 250);
    EXPECT_EQ(At(t, 94, 0), 0);
    EXPECT_EQ(At(t, 108, 0), 14);
    // A depth of 0 or a width of 0 draws nothing and returns 0.
    EXPECT_EQ(Sprite_DrawScaled(&view, s, 100, 0, 0, 15, 2, 0), 0) << "depth must be positive";
    EXPECT_EQ(Sprite_DrawScaled(&view, s, 100, 0, 1, 0, 2, 0), 0);
}

TEST_F(SpriteTest, ColourDigitPicksTheColouredPageInSoftware) {
    std::vector<uint8_t> red(16, 6);
    ASSERT_EQ(Load({{"plain", "pg", 0, 0, 2, 2, 0}, {"red", "pg", 0, 0, 2, 2, 6}},
                   {CountingPage("pg.MAP", 4, 4), {"pg_6.MAP", content::SpritePageBytes(4, 4, red)}}),
              1);
    GraphicBuffer* t = Target(4, 2);
    Sprite_Draw(t, Sprite_Find("plain"), 0, 0, 0);
    Sprite_Draw(t, Sprite_Find("red"), 2, 0, 0);
    EXPECT_EQ(At(t, 1, 1), 17);
    EXPECT_EQ(At(t, 3, 1), 6);
}

TEST_F(SpriteTest, ClipRectKeepsTheLastColumnAndRowAndMovesCoordinatesInProportion) {
    int x = 5, y = -2, w = 10, h = 8;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // The bounds 0..9 by 0..3 are inclusive. Columns 5..14 are cut to 5..9, so w is 5 and u1 is
    // 5/10 = 0.5. Rows -2..5 are cut to 0..3, so v0 is 2/8 and v1 is 6/8.
    ASSERT_EQ(Sprite_ClipRect(0, 0, 9, 3, &x, &y, &w, &h, &u0, &v0, &u1, &v1), 1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(w, 5) << "columns 5..9 stay";
    EXPECT_FLOAT_EQ(u1, 0.5f);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(h, 4) << "rows 0..3 stay";
    EXPECT_FLOAT_EQ(v0, 0.25f);
    EXPECT_FLOAT_EQ(v1, 0.75f);
    int ox = -10, oy = 0, ow = 10, oh = 1;
    // A rectangle covering only columns -10..-1 lies wholly outside and returns 0.
    EXPECT_EQ(Sprite_ClipRect(0, 0, 9, 3, &ox, &oy, &ow, &oh, &u0, &v0, &u1, &v1), 0);

    // Drawn through the view's window: the window's last column is painted.
    ASSERT_EQ(Load({{"w8", "pg", 0, 0, 8, 1, 0}}, {CountingPage("pg.MAP", 8, 1)}), 1);
    GraphicBuffer* t = Target(12, 1, 250);
    RenderView view;
    View_Init(&view, t, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
    // The 8-wide sprite at x = 6 spans columns 6..13. With windowRight at 9, column 9 gets texel 3
    // and column 10 keeps the background.
    view.windowRight = 9;
    EXPECT_EQ(Sprite_DrawScaled(&view, Sprite_Find("w8"), 6, 0, 1, 8, 1, 0), 1);
    EXPECT_EQ(At(t, 9, 0), 3);
    EXPECT_EQ(At(t, 10, 0), 250);
}

TEST_F(SpriteTest, UvOutsideTheTableIsSpriteZero) {
    ASSERT_EQ(Load({{"a", "pg", 2, 1, 2, 2, 0}}, {CountingPage("pg.MAP", 8, 4)}), 1);
    float z[4], a[4];
    Sprite_GetUV(0, &z[0], &z[1], &z[2], &z[3]);
    // Index -1 and index SpriteCount both give entry 0's page and UVs.
    for (int index : {-1, SpriteCount}) {
        EXPECT_EQ(Sprite_GetUV(index, &a[0], &a[1], &a[2], &a[3]), Sprite_Get(0).page);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], z[i]);
    }
    // The record sits at 2,1 and is 2 x 2 on an 8 x 4 page, so its UVs are 2/8, 1/4, 4/8 and 3/4.
    Sprite_GetUV(1, &a[0], &a[1], &a[2], &a[3]);
    EXPECT_FLOAT_EQ(a[0], 0.25f);
    EXPECT_FLOAT_EQ(a[1], 0.25f);
    EXPECT_FLOAT_EQ(a[2], 0.5f);
    EXPECT_FLOAT_EQ(a[3], 0.75f);
}

TEST_F(SpriteTest, SmokePuffIsQueuedOnceAndDrawnByTheFlush) {
    ASSERT_EQ(Load({{"lsmoke.12", "pg", 0, 0, 4, 4, 0}}, {CountingPage("pg.MAP", 4, 4)}), 1);
    ASSERT_EQ(RenderQueue_Init(), 1);
    const float position[3] = {0.0f, 0.0f, 10.0f};
    // The puff goes as one item into the bucket for depth 10. Its ref is the sprite index and its
    // kind is the smoke sprite. Flush then draws it.
    Smoke_QueuePuff(position, 4.0f);
    const RenderBucket& bucket = RenderQueue_Bucket(RenderQueue_BucketOf(10.0f));
    ASSERT_EQ(bucket.count, 1u);
    const RenderItem* item = RenderQueue_Item(bucket.head);
    EXPECT_EQ(item->ref, static_cast<uint32_t>(Sprite_Find("lsmoke.12")));
    EXPECT_EQ(item->kind, static_cast<uint32_t>(kRenderSmokeSprite));
    GraphicBuffer* t = Target(64, 48, 250);
    RenderView view;
    View_Init(&view, t, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
    RenderQueue_Flush(&view);
    int drawn = 0;
    for (int i = 0; i < 64 * 48; ++i) drawn += t->pixels[i] != 250;
    EXPECT_GT(drawn, 0);
    RenderQueue_Close();
}
