/*
 * Drives the hardware driver's vertex batch through the recording device and checks what reaches
 * it. Squares queued through the fan writer share one indexed draw while their texture and state
 * word stay equal, and a changed word or a switch from triangles to lines first draws what is
 * pending. A polygon that no longer fits behind the earlier ones rewinds the buffer with a discard
 * lock. Every test starts from the fixture's reset driver with the hardware driver chosen and the
 * call log emptied, so the calls read by prefix are the test's own. Other cases cover the depth
 * words, the 2-D rectangle and line drawers, the pixel query's calibration and the end of a scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/seams/render.h"
#include "render/sprite.h"
#include "d3d_fixture.h"
#include "render/d3dbatch.h"
#include "render/d3ddraw2d.h"
#include "render/draw2d.h"

namespace {

using Strings = std::vector<std::string>;

class D3DBatchTest : public D3DFixture {
protected:
    void SetUp() override {
        D3DFixture::SetUp();
        // A fatal failure here keeps the test body from running when the choice falls back to the
        // software driver.
        ASSERT_TRUE(ChooseHardware());
        // Emptied after the choice, so the locks, states and draws made while the device came up
        // are not counted by the tests.
        ClearLog();
    }
    // A square of four vertices through the fan writer.
    static void Square(GpuTexture texture, uint32_t word) {
        // When the texture or word differs from the pending batch's, the batch draws what it
        // holds: one draw in the split test below.
        Batch_SetTextureState(texture, word);
        Batch_SetPrimitive(GpuPrimitive::TriangleList);
        // Four vertices and six indices: the fan of four corners becomes two triangles, 0-1-2 and
        // 0-2-3, relative to the square's first vertex.
        ASSERT_TRUE(Batch_Reserve(4, 6));
        GpuVertex* v = Batch_NextVertex();
        // Corner i sits at (i & 1, i >> 1), so 0 is (0,0), 1 is (1,0), 2 is (0,1) and 3 is (1,1),
        // with z 0.5, rhw 1 and every other field zero.
        for (int i = 0; i < 4; ++i) v[i] = GpuVertex{float(i & 1), float(i >> 1), 0.5f, 1.0f, 0, 0, 0, 0};
        Batch_AddFan(4);
    }
    // Every indexed draw the recording device logged since the last ClearLog, in order.
    static Strings Draws() { return Calls("drawIndexed"); }
};

// Both squares use texture 7 and word 0x80, so nothing is drawn until the flush, and the second
// fan's indices are offset by its first vertex: 4 5 6 and 4 6 7.
TEST_F(D3DBatchTest, EqualTextureAndStateShareOneDrawWithTheFansIndices) {
    Square(7, 0x80);
    Square(7, 0x80);
    EXPECT_TRUE(Draws().empty());
    const std::vector<uint16_t> fan(Batch_Buffers().indexCopy.begin(), Batch_Buffers().indexCopy.begin() + 12);
    EXPECT_EQ(fan, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // The flush returns the number of indices drawn: 12, two fans of six.
    EXPECT_EQ(Batch_Flush(), 12);
    EXPECT_EQ(Draws(), (Strings{"drawIndexed 4 0 0 8 0 4"}));
    EXPECT_EQ(Batch_Buffers().triangles, 4u);
    EXPECT_EQ(Batch_Buffers().batches, 1u);
    EXPECT_EQ(Batch_Flush(), 0);  // nothing pending
}

// The two words differ only in the fog bit (0x80 against 0xA0). The first square is drawn when the
// second arrives, and only the fog state reaches the device, with no texture or sampler call
// because texture 7 is unchanged.
TEST_F(D3DBatchTest, AChangedBitSplitsTheBatchAndSendsOnlyItsState) {
    Square(7, 0x80);
    ClearLog();
    Square(7, 0xA0);  // fog bit only
    EXPECT_EQ(Draws().size(), 1u);
    EXPECT_TRUE(Calls("setTexture").empty());
    EXPECT_TRUE(Calls("samplerState").empty());
    EXPECT_EQ(Calls("renderState"), (Strings{"renderState " + std::to_string(int(GpuRenderState::Fog)) + " 1"}));
    // The second batch continues behind the first without discarding it.
    Batch_Flush();
    // At least four locks are expected. The third, the first lock of the second batch, must carry
    // no-overwrite.
    const Strings locks = Calls("lockBuffer");
    ASSERT_GE(locks.size(), 4u);
    EXPECT_NE(locks[2].find("nooverwrite"), std::string::npos);
}

// The pending square is drawn before the line is queued. The line's own draw then starts at vertex
// 4 and index 6, behind the square's four vertices and six indices.
TEST_F(D3DBatchTest, ALineAfterTrianglesFlushesThemFirst) {
    Square(0, 0x02);
    const float points[4] = {0, 0, 10, 0};
    // Two points given as x,y pairs in palette colour 5.
    Batch_AddLineStrip(points, 2, 5);
    EXPECT_EQ(Draws(), (Strings{"drawIndexed 4 0 0 4 0 2"}));
    Batch_Flush();
    EXPECT_EQ(Draws().back(), "drawIndexed 2 4 0 2 6 1");
    // The line takes the palette colour at the overlay depth.
    const GpuVertex& v = Batch_Buffers().vertexCopy[4];
    EXPECT_EQ(v.diffuse, PaletteColors32[5]);
    float z = 0, rhw = 0;
    // The overlay depth goes through the same mapping as any other depth, so the line's z and rhw
    // equal that mapping's result.
    Batch_DepthWords(Batch_OverlayDepth(), &z, &rhw);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.rhw, rhw);
}

// One square is queued and flushed first. With firstVertex moved to capacity - 2, the next
// four-vertex square cannot fit, so the batch starts over at vertex 0.
TEST_F(D3DBatchTest, APolygonThatDoesNotFitRewindsWithADiscardLockAndATooLargeOneIsDropped) {
    BatchBuffers& b = Batch_Buffers();
    const uint32_t capacity = b.vertexCapacity;
    Square(0, 0x02);
    Batch_Flush();
    ClearLog();
    // Fill up to the end, then one more square no longer fits.
    b.firstVertex = capacity - 2;
    Square(0, 0x02);
    EXPECT_EQ(b.firstVertex, 0u);
    Batch_Flush();
    const Strings locks = Calls("lockBuffer");
    ASSERT_FALSE(locks.empty());
    // The first lock after the rewind starts at offset 0, covers 128 bytes for the square's four
    // vertices, and discards the old contents.
    EXPECT_NE(locks[0].find(" 0 128 discard"), std::string::npos);
    // A request larger than the whole vertex or index buffer returns 0 instead of rewinding, so
    // such a polygon is dropped.
    EXPECT_EQ(Batch_Reserve(capacity + 1, 3), 0);
    EXPECT_EQ(Batch_Reserve(3, b.indexCapacity + 1), 0);
}

// rhw is 0.099 / depth (0.99 at depth 0.1), and z is 1.0000603 minus 1.0000606 times rhw. Depths
// outside 0.1 to 1640 are clamped, so 0 maps as 0.1 and 5000 maps as 1640.
TEST_F(D3DBatchTest, DepthWordsOfSetZeroMapTheViewRange) {
    const struct {
        float depth, z, rhw;
    } cases[] = {{0.1f, 1.0000603f - 0.99006f, 0.99f},
                 {1640.0f, 1.0000603f - 0.099006f / 1640.0f, 0.099f / 1640.0f},
                 {0.0f, 1.0000603f - 0.99006f, 0.99f},  // clamped to 0.1
                 {5000.0f, 1.0000603f - 0.099006f / 1640.0f, 0.099f / 1640.0f}};
    for (const auto& c : cases) {
        float z = 0, rhw = 0;
        Batch_DepthWords(c.depth, &z, &rhw);
        EXPECT_NEAR(z, c.z, 1e-6f) << c.depth;
        EXPECT_NEAR(rhw, c.rhw, 1e-6f) << c.depth;
    }
}

// With the last argument false, depth writing is switched off and the word is 0x46. With true it
// is 0x06. Because the word changed, the first rectangle is drawn when the second is queued.
TEST_F(D3DBatchTest, FillRectStatesAndVertices) {
    D3D_FillRect(0x80112233u, 1, 2, 11, 12, false);
    EXPECT_EQ(Calls("renderState " + std::to_string(int(GpuRenderState::DepthWrite))).back(),
              "renderState " + std::to_string(int(GpuRenderState::DepthWrite)) + " 0");
    const GpuVertex* v = Batch_Buffers().vertexCopy.data();
    // Vertex 2 is the corner given as right and bottom, taken as written.
    EXPECT_EQ(v[2].x, 11.0f);
    EXPECT_EQ(v[2].y, 12.0f);
    EXPECT_EQ(v[0].diffuse, 0x80112233u);
    EXPECT_EQ(v[0].specular, 0xFF000000u);
    EXPECT_EQ(Batch_Buffers().stateWord, 0x46u);
    ClearLog();
    D3D_FillRect(0x80112233u, 1, 2, 11, 12, true);
    EXPECT_EQ(Batch_Buffers().stateWord, 0x06u);
    EXPECT_EQ(Draws().size(), 1u);  // the state change flushed the first rectangle
}

TEST_F(D3DBatchTest, TheQueryIsUncalibratedWhenTheSquareShowsNoPixels) {
    // The recording device counts no pixels: the calibration leaves the query unusable, not a
    // division by zero.
    Batch_CalibrateQuery();
    // -1 marks the query as uncalibrated. The visible-pixel query then answers -1 for any polygon
    // rather than dividing by a zero reference.
    EXPECT_EQ(Batch_Buffers().queryReference, -1.0f);
    const float points[9] = {0, 0, 1, 5, 0, 1, 5, 5, 1};
    EXPECT_EQ(D3D_QueryVisiblePixels(points, 3), -1.0f);
}

// The end of a scene adds nothing to the picture (the software picture has no frame lines along
// the clip rectangle's bottom and right edges either): it draws what is pending and rewinds.
TEST_F(D3DBatchTest, TheEndOfSceneDrawsOnlyWhatIsPendingAndRewinds) {
    // A nonzero overlay depth from before the scene must come back as 0 at its end.
    OverlayDepth = 50.0f;
    ASSERT_EQ(D3D_BeginScene(), 0);
    Square(0, 0x02);
    ClearLog();
    D3D_EndScene();
    EXPECT_EQ(OverlayDepth, 0.0f);
    const Strings draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Batch_Buffers().firstVertex, 0u);
    // After the end the batch is rewound to vertex 0 and phase 1, and the frame's draw count holds
    // just the pending square's draw.
    EXPECT_EQ(Batch_Buffers().phase, 1);
    EXPECT_EQ(D3D_State().drawCallsLastFrame, 1);
}

}  // namespace

namespace {

// Modes 0 and 1 stay opaque (alpha 0xFF, word 0x46), while mode 2 is translucent (alpha 0xBF, word
// 0x06). Right and bottom are inclusive, so 9, 19 reaches clip-relative 10, 20, but a rectangle
// that already ends on the clip rectangle's edge stops at that edge.
TEST_F(D3DBatchTest, TwoDimensionalRectanglesAreInclusiveAndBlendFromModeTwo) {
    const GraphicBuffer& screen = g_graphicDriver.screen;
    const struct {
        int right, bottom, mode;
        float x1, y1;
        uint32_t alpha, word;
    } cases[] = {
        {9, 19, 0, float(screen.clipLeft + 10), float(screen.clipTop + 20), 0xFF, 0x46},
        {9, 19, 2, float(screen.clipLeft + 10), float(screen.clipTop + 20), 0xBF, 0x06},
        // Ending on the clip edge: not extended.
        {screen.clipRight - screen.clipLeft, screen.clipBottom - screen.clipTop, 1, float(screen.clipRight),
         float(screen.clipBottom), 0xFF, 0x46},
    };
    for (const auto& c : cases) {
        // Each case rewinds, resets and recreates the buffers, so its rectangle lands at vertex 0
        // and the stored word is this case's alone.
        Batch_Rewind();
        Batch_ResetState();
        ASSERT_EQ(Batch_CreateBuffers(), 1);
        D3DRender_FillRect2D(0, 0, c.right, c.bottom, 3, c.mode);
        const GpuVertex* v = Batch_Buffers().vertexCopy.data();
        EXPECT_EQ(v[0].x, float(screen.clipLeft));
        EXPECT_EQ(v[2].x, c.x1);
        EXPECT_EQ(v[2].y, c.y1);
        EXPECT_EQ(v[0].diffuse >> 24, c.alpha);
        EXPECT_EQ(v[0].diffuse & 0xFFFFFFu, PaletteColors32[3] & 0xFFFFFFu);
        EXPECT_EQ(Batch_Buffers().stateWord, c.word);
    }
}

// The 2-D drawers clip to the screen's clip rectangle and hand the hardware screen's lines and
// rectangles to the batch, in screen pixels.
TEST_F(D3DBatchTest, TheScreensLinesAndRectanglesReachTheBatchClipped) {
    GraphicBuffer& screen = g_graphicDriver.screen;
    // The batching path is for the hardware screen, so that is checked first.
    ASSERT_TRUE(Graphic_IsHardwareTarget(&screen));
    const int bottom = screen.clipBottom - screen.clipTop;
    // The line runs from x -10 to 30 on row 2 in colour 9. Its start is cut at the clip's left
    // edge, and both ends are offset by the clip rectangle's left and top.
    Graphic_DrawLine(&screen, -10, 2, 30, 2, 9, 0);
    Batch_Flush();
    EXPECT_EQ(Draws(), (Strings{"drawIndexed 2 0 0 2 0 1"}));
    const GpuVertex* v = Batch_Buffers().vertexCopy.data();
    EXPECT_EQ(v[0].x, float(screen.clipLeft)) << "cut at the clip's left edge";
    EXPECT_EQ(v[1].x, float(screen.clipLeft + 30));
    EXPECT_EQ(v[0].y, float(screen.clipTop + 2));
    EXPECT_EQ(v[0].diffuse, PaletteColors32[9]);

    ClearLog();
    Batch_Rewind();
    // The rectangle runs from x -4 to 8 and from 9 rows above the clip's bottom to 20 rows past
    // it, in colour 6, mode 2. Left and bottom are cut, and the inclusive right edge 8 becomes
    // clipLeft + 9.
    Graphic_FillRect(&screen, -4, bottom - 9, 8, bottom + 20, 6, 2);
    Batch_Flush();
    EXPECT_EQ(Draws().size(), 1u);
    v = Batch_Buffers().vertexCopy.data();
    EXPECT_EQ(v[0].x, float(screen.clipLeft));
    EXPECT_EQ(v[0].y, float(screen.clipTop + bottom - 9));
    EXPECT_EQ(v[2].x, float(screen.clipLeft + 9)) << "the right edge is inclusive";
    EXPECT_EQ(v[2].y, float(screen.clipBottom)) << "cut at the clip's bottom edge";
    EXPECT_EQ(v[0].diffuse >> 24, 0xBFu) << "mode 2 is translucent";
}

}  // namespace
