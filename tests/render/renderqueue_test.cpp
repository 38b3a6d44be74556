/*
 * Tests for the render queue, which files items into 4096 depth buckets and draws them at flush
 * time into an 8-bit buffer. The tests cover bucket clamping and ordering, refused items, texture
 * fallback, the lit drawer, the separate-draw passes, billboard sizes and ranges, merging
 * billboards into volumes, lines and points, reading LOD settings from a file, and a checksummed
 * demonstration frame. Each test starts from the fixture, which initialises the queue, a 32 x 32
 * buffer with a view, identity luma and additive translucency tables, and an 8 x 8 sprite.
 * TearDown undoes all of it. Items are added through RenderQueue_Current followed by
 * RenderQueue_Add, or through RenderQueue_AddPolygon. RenderQueue_Flush draws the queue and
 * empties it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "render/graphicbuffer.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/raster.h"
#include "render/renderqueue.h"
#include "render/sprite.h"
#include "render/texcache.h"
#include "render/view.h"
#include "sprite_writer.h"

namespace {

class RenderQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RenderQueue_Init(), 1);
        // The later tests depend on some of these values. mergeBSP is 7, so its bit value 2 is set
        // and billboards merge. spriteRadiusOff is 256, and a billboard of that size draws
        // nothing.
        RenderQueue_LodInfo() = LodInfo{15, 200, 30, 10, 100, 100, 100, 1000, 100, 30, 250, 10,
                                        0,  0,   1000, 10, 30, 40, 1, 5, 256, 250, 8, 7};
        // Pixels are one byte each, addressed as y * 32 + x in every check below.
        Graphic_InitBuffer(&buf, 32, 32, nullptr, kGraphicFormat8);
        Graphic_Clear(&buf, 0);
        View_Init(&view, &buf, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) {
                // Luma passes the colour through unchanged, and translucency adds the row and
                // column modulo 256. The billboard cases expect these sums.
                LumaTable[r][c] = static_cast<uint8_t>(c);
                TranslucencyTable[r][c] = static_cast<uint8_t>(r + c);
            }
        // SeparateDrawPasses sets SeparateDraw, so both flags are cleared at the start and end of
        // every test to keep one test from affecting the next.
        SeparateDraw = 0;
        RenderZBufferFlags = 0;
        // An 8 x 8 sprite of colour 6 for the billboards.
        Sprite_Reset();
        spritePage = content::SpritePageBytes(8, 8, std::vector<uint8_t>(64, 6));
        // A handle of 0 would mean the sprite was not stored. ASSERT_GT stops SetUp, so no test
        // body runs without a sprite.
        sprite = Sprite_Append(reinterpret_cast<const uint8_t*>(spritePage.data()), 0, 0, 8, 8);
        ASSERT_GT(sprite, 0);
    }
    void TearDown() override {
        Sprite_Reset();
        // BillboardsMergeIntoEnclosingVolumes points the queue at a stack array, so the list is
        // cleared before that array goes away.
        RenderQueue_SetVolumeList(nullptr);
        RenderQueue_Close();
        Graphic_FreeBuffer(&buf);
        SeparateDraw = 0;
        RenderZBufferFlags = 0;
    }
    // A screen-space square of one colour, clipped on drawing.
    bool AddSquare(float depth, uint32_t colour, uint32_t kind = 1) {
        // The corners span pixels 2 to 12 at z = 1. The depth argument only chooses the bucket, so
        // squares queued at different depths still cover the same pixels.
        RenderVertex q[4] = {{2, 2, 1, 0, 0, 1}, {12, 2, 1, 0, 0, 1}, {12, 12, 1, 0, 0, 1}, {2, 12, 1, 0, 0, 1}};
        return RenderQueue_AddPolygon(q, 4, colour, kPolyScreenSpace, kind, depth);
    }
    bool AddEntity(uint32_t kind, float depth, float tag, uint32_t selector = 0, uint32_t extra = 0) {
        RenderItem* item = RenderQueue_Current();
        item->vertexCount = 0;
        item->ref = 0;
        item->flags = 0;
        item->kind = kind;
        RenderEntityPayload p{};
        // The radius field is a tag that lets a test identify which entity sits where in a chain.
        p.radius = tag;
        p.selector = selector;
        p.extra = extra;
        RenderItem_SetPayload(item, p);
        return RenderQueue_Add(depth);
    }
    bool AddBillboard(float depth, float x, float y, float range, float size, uint32_t sprite = 3) {
        RenderItem* item = RenderQueue_Current();
        *item = RenderItem{0, sprite, 0, kRenderBillboard, 0, 0, 0};
        // The last triple is the billboard's world centre, (0, 0, 5), which the volume test checks
        // against its boxes.
        RenderItem_SetPayload(item, RenderBillboardPayload{x, y, range, size, size, 1.0f, {0, 0, 5}});
        return RenderQueue_Add(depth);
    }
    GraphicBuffer buf;
    RenderView view;
    std::string spritePage;
    int sprite = 0;
};

TEST_F(RenderQueueTest, BucketsClampAtBothEnds) {
    EXPECT_EQ(RenderQueue_BucketOf(-300.0f), 0);
    EXPECT_EQ(RenderQueue_BucketOf(-5000.0f), 0);
    EXPECT_EQ(RenderQueue_BucketOf(3795.5f), 4095);
    EXPECT_EQ(RenderQueue_BucketOf(1.0e9f), 4095);
    // The bucket is the depth plus 300. The result is clamped to 0..4095, and NaN goes to 0.
    EXPECT_EQ(RenderQueue_BucketOf(0.0f), 300);
    EXPECT_EQ(RenderQueue_BucketOf(10.4f), 310);
    EXPECT_EQ(RenderQueue_BucketOf(std::nanf("")), 0);
    ASSERT_TRUE(AddSquare(-400.0f, 1));
    ASSERT_TRUE(AddSquare(5000.0f, 2));
    EXPECT_EQ(RenderQueue_LowestBucket(), 0);
    EXPECT_EQ(RenderQueue_HighestBucket(), 4095);
    EXPECT_EQ(RenderQueue_Bucket(0).count, 1u);
    EXPECT_EQ(RenderQueue_Bucket(4095).count, 1u);
}

TEST_F(RenderQueueTest, PlainPrimitivesKeepTheirOrderInABucket) {
    // Same bucket, depths in any order: the last queued square is on top.
    ASSERT_TRUE(AddSquare(10.2f, 4));
    // 9.8 is filed in bucket 310 together with 10.2 and 10.1, so depths are rounded to a bucket.
    // If they were truncated, 9.8 would land in 309, drawn after 310, and colour 5 would end up on
    // top.
    ASSERT_TRUE(AddSquare(9.8f, 5));
    ASSERT_TRUE(AddSquare(10.1f, 6));
    RenderQueue_Flush(&view);
    EXPECT_EQ(buf.pixels[5 * 32 + 5], 6);
    // Far buckets first: the nearer square is drawn last whatever the queuing order.
    ASSERT_TRUE(AddSquare(5.0f, 7));
    ASSERT_TRUE(AddSquare(50.0f, 8));
    RenderQueue_Flush(&view);
    // Depth 5 goes to bucket 305 and depth 50 to bucket 350. Higher buckets are drawn first, so
    // colour 7 finishes on top.
    EXPECT_EQ(buf.pixels[5 * 32 + 5], 7);
}

// The order the sorted kinds are drawn in is seen with real entities (tests/Objkr,
// RenderQueueDrawsTest); here, where they go in a bucket.
TEST_F(RenderQueueTest, SortedKindsGoFarFirstAndNeverPassPrimitives) {
    ASSERT_TRUE(AddEntity(kRenderEntity, 10.0f, 1));  // near
    ASSERT_TRUE(AddEntity(kRenderEntity, 10.3f, 2));  // farther, same bucket: before it
    ASSERT_TRUE(AddEntity(kRenderEntity, 10.1f, 3));
    std::vector<int> order;
    // A bucket is a singly linked chain: it starts at head, follows next, and stops at
    // kNoRenderItem.
    for (uint32_t at = RenderQueue_Bucket(310).head; at != kNoRenderItem; at = RenderQueue_Item(at)->next)
        order.push_back(static_cast<int>(RenderItem_GetPayload<RenderEntityPayload>(RenderQueue_Item(at)).radius));
    // Sorted entities are inserted farthest first. Depth 10.3 (tag 2) comes before 10.1 (tag 3),
    // which comes before 10.0 (tag 1).
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    RenderQueue_Flush(&view);

    ASSERT_TRUE(AddSquare(10.0f, 9));
    ASSERT_TRUE(AddEntity(kRenderEntity, 10.4f, 4));  // a primitive is never passed over
    const RenderBucket& b = RenderQueue_Bucket(310);
    ASSERT_EQ(b.count, 2u);
    // The head holds the square's 4 vertices. The entity at 10.4 is farther away, but it is still
    // placed after the square, at the tail.
    EXPECT_EQ(RenderQueue_Item(b.head)->vertexCount, 4u);
    EXPECT_EQ(RenderQueue_Item(b.tail)->kind, static_cast<uint32_t>(kRenderEntity));
}

TEST_F(RenderQueueTest, Drops) {
    RenderVertex many[17] = {};
    RenderItem* item = RenderQueue_Current();
    item->vertexCount = 17;
    item->kind = 1;
    // Seventeen vertices are one more than is accepted, and the refused item uses none of the
    // arena.
    EXPECT_FALSE(RenderQueue_Add(1.0f));
    EXPECT_EQ(RenderQueue_BytesUsed(), 0u);
    EXPECT_FALSE(RenderQueue_AddPolygon(many, 17, 1, 0, 1, 1.0f));

    EXPECT_FALSE(AddBillboard(1.0f, 5, 5, 100, 1.4f));
    // A size of 1.4 is refused and 1.5 is accepted, so the minimum billboard size lies between the
    // two.
    EXPECT_TRUE(AddBillboard(1.0f, 5, 5, 100, 1.5f));

    item = RenderQueue_Current();
    *item = RenderItem{0, 0, 0, 99, 0, 0, 0};  // no such handler kind
    EXPECT_FALSE(RenderQueue_Add(1.0f));

    // Fill the arena with 16-vertex primitives until one is refused.
    RenderVertex big[16] = {};
    size_t accepted = 0;
    while (RenderQueue_AddPolygon(big, 16, 1, 0, 1, 2.0f)) ++accepted;
    size_t used = RenderQueue_BytesUsed();
    EXPECT_GT(used, kRenderArenaSize - kRenderArenaMargin);
    // By this test's arithmetic, each 16-vertex item takes 28 + 16 * 24 = 412 bytes. The item that
    // crosses the limit of size minus margin is still accepted, and only the next add is refused.
    EXPECT_LE(used - (28 + 16 * 24), kRenderArenaSize - kRenderArenaMargin);
    EXPECT_FALSE(AddSquare(1.0f, 3));
    EXPECT_EQ(RenderQueue_BytesUsed(), used);
    EXPECT_GT(accepted, 10000u);
    RenderQueue_Flush(&view);
    // The flush gives back the whole arena.
    EXPECT_EQ(RenderQueue_BytesUsed(), 0u);
}

TEST_F(RenderQueueTest, EmptyFlushStillResets) {
    RenderQueue_Flush(&view);
    // An empty queue has lowest 4095 and highest 0. The range is inverted, so the first add sets
    // both ends.
    EXPECT_EQ(RenderQueue_LowestBucket(), 4095);
    EXPECT_EQ(RenderQueue_HighestBucket(), 0);
    ASSERT_TRUE(AddSquare(3.0f, 2));
    // Flushing with no view draws nothing, but the queue is still emptied and its range reset.
    RenderQueue_Flush(nullptr);  // nothing to draw into: still forgotten
    EXPECT_EQ(RenderQueue_BytesUsed(), 0u);
    EXPECT_EQ(RenderQueue_Bucket(303).count, 0u);
    EXPECT_EQ(RenderQueue_LowestBucket(), 4095);
    EXPECT_EQ(RenderQueue_HighestBucket(), 0);
}

TEST_F(RenderQueueTest, TexturedWithoutTextureBecomesUntextured) {
    RenderVertex q[3] = {{2, 2, 1, 0, 0, 1}, {12, 2, 1, 1, 0, 1}, {2, 12, 1, 0, 1, 1}};
    ASSERT_TRUE(RenderQueue_AddPolygon(q, 3, 0, kPolyTextured | kPolyScreenSpace, 1, 4.0f));
    // A textured polygon whose texture reference is 0 loses all its flags and is drawn untextured.
    // Depth 4 goes to bucket 304.
    EXPECT_EQ(RenderQueue_Item(RenderQueue_Bucket(304).head)->flags, 0u);
    EXPECT_EQ(RenderQueue_TextureRef(nullptr), 0u);
}

TEST_F(RenderQueueTest, PreProjectedLitPolygonsGoStraightToTheLitDrawer) {
    // A 64-wide texture, one texel per pixel over 17 pixels: pairs with doubling on, single
    // pixels without; the polygon is counted and not clipped again.
    std::vector<uint8_t> tex(kTextureHeaderSize + 64 + 16, 0);
    // Width 64 and height 1 go in the same header bytes that the demonstration frame fills for its
    // 64 x 64 texture. Texel x holds x + 1.
    tex[0] = 64, tex[4] = 1;
    for (int x = 0; x < 64; ++x) tex[kTextureHeaderSize + x] = static_cast<uint8_t>(x + 1);
    uint32_t ref = 0;
    // A u of 17/64 spans 17 texels over the 17 pixels from x = 0 to x = 17.
    const float u = 17.0f / 64.0f;
    const RenderVertex q[4] = {{0, 0, 1, 0, 0, 1}, {17, 0, 1, u, 0, 1}, {17, 1, 1, u, 0, 1}, {0, 1, 1, 0, 0, 1}};
    for (int doubling : {1, 0}) {
        Raster_PixelDouble = doubling;
        Graphic_Clear(&buf, 0);
        ref = RenderQueue_TextureRef(reinterpret_cast<const TextureImage*>(tex.data()));
        int32_t counted = PolygonCount;
        ASSERT_TRUE(RenderQueue_AddPolygon(q, 4, ref, kPolyDirectLit, 0, 5.0f));
        RenderQueue_Flush(&view);
        EXPECT_EQ(PolygonCount, counted + 1);
        const uint8_t* row = buf.pixels;
        // With doubling off, pixel x + 1 shows its own texel, for example row[1] = 2. With
        // doubling on, each pair repeats its left pixel, so row[1] = row[0].
        for (int x = 0; x < 16; x += 2) EXPECT_EQ(row[x + 1], doubling ? row[x] : x + 2) << x;
        // Pixel 16 comes after the last full pair, so in both modes it shows texel 16, which holds
        // 17.
        EXPECT_EQ(row[16], 17);
    }
    Raster_PixelDouble = 0;
}

// The objects' pass before the other entities is seen with real entities (tests/Objkr,
// RenderQueueDrawsTest).
TEST_F(RenderQueueTest, SeparateDrawPasses) {
    SeparateDraw = 1;
    AddEntity(kRenderEntity, 90.0f, 1, 0, 1);
    AddEntity(kRenderObjectEntity, 80.0f, 2, 0, 0);
    // Unclipped (kind 0) squares draw in the first pass: the clipped one at depth 1 ends on top.
    AddSquare(1.0f, 11, 1);
    AddSquare(99.0f, 12, 0);
    RenderQueue_Flush(&view);
    EXPECT_EQ(buf.pixels[5 * 32 + 5], 11);
}

// The billboard at (10, 10) by its range and size (the sprite is colour 6 throughout; the buffer
// holds 20 with a 30 at (8, 8)): nothing at the off limits, the sprite from its corner, or a
// square of TranslucencyTable[centre texel][pixel under its corner] when far or small.
TEST_F(RenderQueueTest, BillboardThresholds) {
    struct Pixel {
        int x, y, value;
    };
    struct Case {
        const char* name;
        float range, size;
        std::vector<Pixel> pixels;
    };
    // The far case puts a square over pixels 8 to 11. The corner pixel there holds 30, and
    // TranslucencyTable[6][30] = 36. The small case covers pixels 6 to 13, where the corner holds
    // 20, which gives 26. The sprite case draws 20 pixels from its corner at (10, 10), out to (29,
    // 29).
    const Case cases[] = {
        {"within the off range", 5, 20, {{10, 10, 20}, {8, 8, 30}}},
        {"at the off size", 100, 256, {{10, 10, 20}, {8, 8, 30}}},
        {"the sprite", 100, 20, {{10, 10, 6}, {29, 29, 6}, {9, 9, 20}, {8, 8, 30}}},
        {"far", 300, 4, {{8, 8, 36}, {11, 11, 36}, {12, 12, 20}}},
        {"small", 100, 8, {{6, 6, 26}, {13, 13, 26}, {14, 14, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graphic_Clear(&buf, 20);
        // The single 30 gives the far case a different corner pixel from the small case's 20, so
        // the test can tell which pixel was read.
        buf.pixels[8 * 32 + 8] = 30;
        EXPECT_TRUE(AddBillboard(5.0f, 10, 10, c.range, c.size, static_cast<uint32_t>(sprite)));
        RenderQueue_Flush(&view);
        for (const Pixel& p : c.pixels) EXPECT_EQ(buf.pixels[p.y * 32 + p.x], p.value) << p.x << ", " << p.y;
    }
}

TEST_F(RenderQueueTest, BillboardsMergeIntoEnclosingVolumes) {
    // The centre (0, 0, 5) lies inside both boxes.
    RenderVolume volumes[2] = {{{-1, -1, 0}, {1, 1, 10}, 1, kNoRenderItem}, {{-9, -9, -9}, {9, 9, 9}, -1, kNoRenderItem}};
    RenderVolumeList list{2, volumes};
    RenderQueue_SetVolumeList(&list);
    ASSERT_TRUE(AddBillboard(5.0f, 10, 10, 100, 20));  // centre (0, 0, 5): the first volume's chain
    EXPECT_EQ(RenderQueue_Bucket(305).count, 0u);
    // The item, at index 0, heads the chain of volumes[1]. It is not put in bucket 305, and
    // volumes[0] stays empty.
    EXPECT_EQ(volumes[1].itemHead, 0u);
    EXPECT_EQ(volumes[0].itemHead, kNoRenderItem);
    // Setting mergeBSP to 5 clears bit value 2, so the second billboard goes to its bucket as
    // usual.
    RenderQueue_LodInfo().mergeBSP = 5;  // bit value 2 clear: no merging
    ASSERT_TRUE(AddBillboard(5.0f, 10, 10, 100, 20));
    EXPECT_EQ(RenderQueue_Bucket(305).count, 1u);
    RenderQueue_Flush(&view);
    // The flush also empties the volume chains.
    EXPECT_EQ(volumes[1].itemHead, kNoRenderItem);
}

TEST_F(RenderQueueTest, LinesAndPointListsReachTheScreen) {
    RenderItem* item = RenderQueue_Current();
    *item = RenderItem{0, 9, 0, kRenderColouredLine, 0, 0, 0};
    // The endpoints lie at the same height in view space, so the line projects onto the view's
    // centre row.
    RenderItem_SetPayload(item, RenderLinePayload{0.01f, {-1, 0, 10}, {1, 0, 10}});
    ASSERT_TRUE(RenderQueue_Add(10.0f));
    // The points are already screen pixels: they land at exactly (3, 4) and (30, 30).
    static const RenderVertex points[2] = {{3, 4, 0, 0, 0, 0}, {30, 30, 0, 0, 0, 0}};
    item = RenderQueue_Current();
    *item = RenderItem{0, 13, 0, kRenderPointList, 0, 0, 0};
    RenderItem_SetPayload(item, RenderPointListPayload{points, 2, 0});
    ASSERT_TRUE(RenderQueue_Add(1.0f));
    RenderQueue_Flush(&view);
    EXPECT_EQ(buf.pixels[4 * 32 + 3], 13);
    EXPECT_EQ(buf.pixels[30 * 32 + 30], 13);
    int centreRow = static_cast<int>(std::lround(view.centreY));
    int lineCount = 0;
    for (int x = 0; x < 32; ++x) lineCount += buf.pixels[centreRow * 32 + x] == 9;
    EXPECT_GT(lineCount, 0);
    // A wide line is a ribbon of several rows.
    Graphic_Clear(&buf, 0);
    item = RenderQueue_Current();
    *item = RenderItem{0, 9, 0, kRenderColouredLine, 0, 0, 0};
    // A width of 1.0 instead of 0.01 makes the line cover more than one row at column 16.
    RenderItem_SetPayload(item, RenderLinePayload{1.0f, {-1, 0, 10}, {1, 0, 10}});
    ASSERT_TRUE(RenderQueue_Add(10.0f));
    RenderQueue_Flush(&view);
    int rows = 0;
    for (int y = 0; y < 32; ++y) rows += buf.pixels[y * 32 + 16] == 9;
    EXPECT_GT(rows, 1);
}

TEST_F(RenderQueueTest, LodInfoFromTheConfigFile) {
    std::string path = (std::filesystem::temp_directory_path() / "gv_lodinfo_test.cfg").string();
    // Removing the file first means the first read finds no file.
    std::remove(path.c_str());
    RenderQueue_ReadLodInfo(path.c_str());
    EXPECT_EQ(RenderQueue_LodInfo().textureCount, 15);
    EXPECT_EQ(RenderQueue_LodInfo().mergeBSP, 7);
    EXPECT_EQ(RenderQueue_LodInfo().spriteRadiusOff, 256);
    ASSERT_TRUE(Plat_IniWriteInt("LODInfo", "spriteRangeSolid", 400, path.c_str()));
    ASSERT_TRUE(Plat_IniWriteInt("LODInfo", "mergeBSP", 0, path.c_str()));
    RenderQueue_ReadLodInfo(path.c_str());
    EXPECT_EQ(RenderQueue_LodInfo().spriteRangeSolid, 400);
    EXPECT_EQ(RenderQueue_LodInfo().mergeBSP, 0);
    // The two keys written to the file change only their own fields. lodRadius keeps 40.
    EXPECT_EQ(RenderQueue_LodInfo().lodRadius, 40);
    std::remove(path.c_str());
}

// ---- The demonstration frame -------------------------------------------------------------------

// Palette: eight hues of 32 shades (index = hue x 32 + shade, shade 0 brightest).
void DemoPalette(uint8_t rgb[768]) {
    static const int kHue[8][3] = {{200, 200, 200}, {220, 60, 50}, {60, 200, 80}, {60, 90, 230},
                                   {230, 210, 60},  {200, 80, 220}, {60, 210, 220}, {240, 140, 40}};
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k) rgb[c * 3 + k] = static_cast<uint8_t>(kHue[c >> 5][k] * (32 - (c & 31)) / 32);
}

void DemoTables() {
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) {
            // Row r darkens a colour by up to 31 shades without leaving its hue. For example, r =
            // 10 and c = 4 * 32 + 25 gives shade 35, which clamps to 31, giving 159.
            int level = r < 32 ? r : 31;
            int shade = (c & 31) + level;
            LumaTable[r][c] = static_cast<uint8_t>((c & ~31) | (shade > 31 ? 31 : shade));
            // Translucent: the row's hue at the average shade of the two.
            TranslucencyTable[r][c] = static_cast<uint8_t>((r & ~31) | (((r & 31) + (c & 31)) / 2));
            // Alpha: the destination's hue, lightened by the source's brightness.
            AlphaTable[r][c] = static_cast<uint8_t>((c & ~31) | ((c & 31) / 3));
        }
}

uint32_t Fnv1a(const uint8_t* bytes, size_t n) {
    uint32_t h = 2166136261u;
    // This is 32-bit FNV-1a, with the standard offset basis and prime.
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

TEST_F(RenderQueueTest, DemonstrationFrame) {
    GraphicBuffer frame;
    Graphic_InitBuffer(&frame, 640, 480, nullptr, kGraphicFormat8);
    Graphic_Clear(&frame, 3 * 32 + 28);  // dark blue
    RenderView v;
    View_Init(&v, &frame, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
    DemoTables();

    // A 64 x 64 checker of two hues with a diagonal band, and a keyed ring.
    std::vector<uint8_t> tex(kTextureHeaderSize + 64 * 64 + 16, 0), ring(kTextureHeaderSize + 32 * 32 + 16, 0);
    tex[0] = 64, tex[4] = 64, ring[0] = 32, ring[4] = 32;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            tex[8 + y * 64 + x] = static_cast<uint8_t>(((((x >> 3) ^ (y >> 3)) & 1) ? 4 * 32 : 1 * 32) +
                                                       (std::abs(x - y) < 4 ? 0 : 6));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int d2 = (x - 16) * (x - 16) + (y - 16) * (y - 16);
            // Only texels in the annulus 100 < d2 < 200 get colour 6 * 32 + 2. All others are set
            // to 255.
            ring[8 + y * 32 + x] = d2 > 100 && d2 < 200 ? static_cast<uint8_t>(6 * 32 + 2) : 255;
        }
    uint32_t texRef = RenderQueue_TextureRef(reinterpret_cast<const TextureImage*>(tex.data()));
    uint32_t ringRef = RenderQueue_TextureRef(reinterpret_cast<const TextureImage*>(ring.data()));

    auto quad = [&](float cx, float cy, float z, float half, float tilt, float light0, float light1, uint32_t ref,
                    uint32_t flags) {
        // The tilt moves the left edge nearer and the right edge farther. light0 lights the left
        // corners and light1 the right corners.
        RenderVertex q[4] = {{cx - half, cy + half, z - tilt, 0, 0, light0},
                             {cx + half, cy + half, z + tilt, 1, 0, light1},
                             {cx + half, cy - half, z + tilt, 1, 1, light1},
                             {cx - half, cy - half, z - tilt, 0, 1, light0}};
        // The bucket uses the farther of the two edge depths.
        float depth = std::max(q[0].z, q[1].z);
        ASSERT_TRUE(RenderQueue_AddPolygon(q, 4, ref, flags, 1, depth));
    };
    // Queued near first, far last: the queue must turn the order round.
    quad(0.5f, -0.3f, 4.0f, 0.8f, 0.0f, 1.0f, 1.0f, ringRef, kPolyTextured | kPolyGroupAlpha);  // alpha-keyed ring
    quad(0.3f, 0.2f, 3.0f, 0.5f, 0.0f, 1.0f, 1.0f, texRef, kPolyTextured | kPolyGroupTranslucent);  // see-through
    quad(-1.0f, 0.6f, 6.0f, 1.0f, 0.0f, 1.0f, 1.0f, ringRef, kPolyTextured | kPolyGroupKeyed);  // keyed ring
    quad(-0.8f, -0.2f, 9.0f, 2.0f, 3.0f, 1.0f, 0.2f, texRef,
         kPolyTextured | kPolyPerspective | kPolyLightInterp);  // lit, receding, perspective
    // Without kPolyTextured, the ref argument 5 * 32 + 2 is used as a flat colour.
    quad(2.0f, 1.0f, 12.0f, 2.5f, 0.0f, 0.9f, 0.1f, 5 * 32 + 2, kPolyLightInterp);  // Gouraud purple
    quad(0.0f, -2.5f, 20.0f, 6.0f, 0.0f, 0.6f, 0.6f, texRef, kPolyTextured | kPolyWrap);  // affine wrapped floor
    RenderQueue_Flush(&v);

    // The checksum is taken before the buffer is freed.
    uint32_t sum = Fnv1a(frame.pixels, 640u * 480u);
    // The picture, for a person to look at.
    const char* data = std::getenv("GV_TEST_DATA");
    // The picture goes next to the test data when GV_TEST_DATA is set, otherwise into the working
    // directory.
    std::filesystem::path dir = data ? std::filesystem::path(data).parent_path() : std::filesystem::current_path();
    std::ofstream out(dir / "raster_demo.ppm", std::ios::binary);
    uint8_t rgb[768];
    DemoPalette(rgb);
    out << "P6\n640 480\n255\n";
    // Each palette index expands to its three RGB bytes.
    for (int i = 0; i < 640 * 480; ++i) out.write(reinterpret_cast<const char*>(rgb + frame.pixels[i] * 3), 3);
    out.close();
    Graphic_FreeBuffer(&frame);
    // The comparison comes after the file is written, so a mismatch still leaves the picture on
    // disk to inspect.
    EXPECT_EQ(sum, 86594388u) << "frame checksum (picture: raster_demo.ppm in the build directory)";
}

}  // namespace
