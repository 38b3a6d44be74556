#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Terrain/terramap.h"
#include "render/clip.h"
#include "d3d_fixture.h"
#include "render/d3dbatch.h"
#include "render/graphicdriver.h"
#include "render/groundsprite.h"
#include "render/sprite.h"
#include "render/view.h"
#include "support/state_reset.h"

namespace {

RenderVertex UV(float u, float v, float x = 0) { return RenderVertex{x, 0, 1, u, v, 1.0f}; }

constexpr uint8_t kInSprite = 5, kBesideSprite = 9;

// The ground pieces as the software renderer draws them into a 640 x 480 buffer, and as the
// hardware driver (the headless platform's recording device) queues them in its batch.
class GroundSpriteTest : public D3DFixture {
protected:
    void SetUp() override {
        ResetProgramStateForTest();
        D3DFixture::SetUp();
        Terrain_FreeAll();  // flat default ground
        cellSize_ = TerrainCellSize;
        TerrainCellSize = 10.0f;
        Graphic_InitBuffer(&buffer_, 640, 480, nullptr, kGraphicFormat8);
        Graphic_Clear(&buffer_, 0);
        View_Init(&view_, &buffer_, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
        // Looking straight down from 50 m above (5, 5): view x = x - 5, y = z - 5, depth = 50 - y.
        Matrix& m = view_.viewMatrix;
        m.right = {1, 0, 0};
        m.up = {0, 0, -1};
        m.front = {0, 1, 0};
        m.posit = {-5, -5, 50};
        // A 64 x 64 page; the sprite is its rectangle (16, 32) to (48, 48), in its own colour.
        page_.assign(8 + 64 * 64, kBesideSprite);
        page_[0] = 64, page_[1] = 0, page_[2] = 0, page_[3] = 0;
        page_[4] = 64, page_[5] = page_[6] = page_[7] = 0;
        // A ring of one texel around it too: a drawer's rounding may reach that far at the edges.
        for (int y = 31; y <= 48; ++y)
            for (int x = 15; x <= 48; ++x) page_[8 + y * 64 + x] = kInSprite;
        sprite_ = Sprite_Append(page_.data(), 16, 32, 32, 16);
        ASSERT_GT(sprite_, 0);
    }
    void TearDown() override {
        Graphic_FreeBuffer(&buffer_);
        TerrainCellSize = cellSize_;
        GraphicD3DFlags = 0;
        D3DFixture::TearDown();
        ResetProgramStateForTest();
    }
    int Count(uint8_t colour) const {
        return int(std::count(buffer_.pixels, buffer_.pixels + buffer_.width * buffer_.height, colour));
    }
    // The pixels drawn, and whether every one lies within the screen rectangle.
    int DrawnWithin(float left, float top, float right, float bottom) const {
        int outside = 0;
        for (int y = 0; y < buffer_.height; ++y)
            for (int x = 0; x < buffer_.width; ++x)
                if (buffer_.pixels[y * buffer_.width + x] != 0 && (x < left || x > right || y < top || y > bottom))
                    ++outside;
        return outside;
    }
    static uint32_t Queued() { return Batch_Buffers().vertexCount; }
    static const GpuVertex* QueuedVertices() { return Batch_Buffers().vertexCopy.data() + Batch_Buffers().firstVertex; }

    GraphicBuffer buffer_;
    RenderView view_{};
    std::vector<uint8_t> page_;
    int sprite_ = 0;
    float cellSize_ = 0;
};

TEST_F(GroundSpriteTest, ClippingToTheUnitSquare) {
    struct Case {
        const char* what;
        std::vector<RenderVertex> in;
        int want;
    };
    const Case cases[] = {
        {"all beyond u = 0", {UV(-0.5f, 0), UV(-0.1f, 0.5f), UV(-2, 2)}, 0},
        {"inside", {UV(0, 0), UV(0.99f, 0), UV(0.5f, 0.99f)}, 3},
        {"a pass that empties", {UV(-1, 0.5f), UV(0.5f, 2), UV(-0.5f, 1.5f)}, 0},
        {"crossing u = 1 and v = 0", {UV(0.5f, -0.5f, 0), UV(1.5f, 0.5f, 10), UV(0.5f, 0.5f, 20)}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderVertex out[kClipUVMaxInput + 4];
        const int n = Poly_ClipUV(int(c.in.size()), c.in.data(), out);
        ASSERT_EQ(n, c.want);
        bool onU1 = false, onV0 = false;
        for (int i = 0; i < n; ++i) {
            EXPECT_GE(out[i].u, 0.0f);
            EXPECT_LE(out[i].u, 1.0f);
            EXPECT_GE(out[i].v, 0.0f);
            EXPECT_LE(out[i].v, 1.0f);
            onU1 |= out[i].u == 1.0f;
            onV0 |= out[i].v == 0.0f;
        }
        if (c.want == 4) {
            EXPECT_TRUE(onU1 && onV0) << "crossings land exactly on the boundary";
            // x follows u along the edge: u = 1 is crossed halfway from x 10 to x 20.
            for (int i = 0; i < n; ++i) {
                if (out[i].u == 1.0f && out[i].v > 0.0f) {
                    EXPECT_FLOAT_EQ(out[i].x, 15.0f);
                }
            }
        }
        if (c.want == 3) {
            EXPECT_EQ(std::memcmp(out, c.in.data(), sizeof(RenderVertex) * 3), 0);
        }
    }
    RenderVertex out[kClipUVMaxInput + 4];
    std::vector<RenderVertex> tooMany(kClipUVMaxInput + 1, UV(0.5f, 0.5f));
    EXPECT_EQ(Poly_ClipUV(int(tooMany.size()), tooMany.data(), out), 0);
}

TEST_F(GroundSpriteTest, ASpriteInOneCellDrawsThatCellsTrianglesMappedIntoTheSprite) {
    const float centre[3] = {5, 0, 5};
    // The flat default ground's depth below the eye (what the loaded maps left as its base).
    const float depth = 50.0f - (float(*Terrain_GetCell(0, 0) & 0xFFF) * 0.1f + 0.1f);
    // The square 3..7 on x and z, on the screen.
    const float halfX = view_.scaleX * 2.0f / depth, halfY = std::fabs(view_.scaleY) * 2.0f / depth;
    const float left = view_.centreX - halfX, right = view_.centreX + halfX;
    const float top = view_.centreY - halfY, bottom = view_.centreY + halfY;

    // Software: the square is covered with the sprite's texels and nothing of the page beside it.
    ASSERT_EQ(Ground_DrawSprite(&view_, centre, 2.0f, sprite_, 0), 1);
    EXPECT_EQ(CurrentTint, 0xFFFFFFu);
    EXPECT_EQ(Count(kBesideSprite), 0);
    const float area = (right - left) * (bottom - top);
    EXPECT_NEAR(Count(kInSprite), area, area * 0.1f) << "the whole square";
    EXPECT_EQ(DrawnWithin(left - 1, top - 1, right + 1, bottom + 1), 0);

    // Hardware: the same square's pieces are queued with the page as their texture, mapped into
    // the sprite's rectangle (the device spreads 0..1 over 63/64 of the page's texels).
    ASSERT_TRUE(ChooseHardware());
    Batch_Rewind();
    ASSERT_EQ(Ground_DrawSprite(&view_, centre, 2.0f, sprite_, 0), 1);
    EXPECT_EQ(CurrentTint, 0xFFFFFFu);
    ASSERT_GE(Queued(), 3u);
    const float spread = 63.0f / 64.0f;
    bool corner = false;
    for (uint32_t i = 0; i < Queued(); ++i) {
        const GpuVertex& v = QueuedVertices()[i];
        EXPECT_GE(v.u, 0.25f * spread - 1e-5f);
        EXPECT_LE(v.u, 0.75f * spread + 1e-5f);
        EXPECT_GE(v.v, 0.5f * spread - 1e-5f);
        EXPECT_LE(v.v, 0.75f * spread + 1e-5f);
        EXPECT_GE(v.x, left - 1.0f);
        EXPECT_LE(v.x, right + 1.0f);
        // The square's corner (3, 3) lands on the sprite's corner.
        corner |= std::fabs(v.u - 0.25f * spread) < 1e-5f && std::fabs(v.v - 0.5f * spread) < 1e-5f &&
                  std::fabs(v.x - left) < 1.0f;
    }
    EXPECT_TRUE(corner);
}

TEST_F(GroundSpriteTest, DegenerateSizesDrawNothing) {
    const float centre[3] = {5, 0, 5};
    EXPECT_EQ(Ground_DrawSprite(&view_, centre, 0.0f, sprite_, 0), 0);
    EXPECT_EQ(CurrentTint, 0xFFFFFFu);
    const auto* page = reinterpret_cast<const TextureImage*>(page_.data());
    EXPECT_EQ(Ground_DrawTexture(&view_, centre, 0.000001f, 4.0f, page, 0x04), 0);
    EXPECT_EQ(Ground_DrawTexture(&view_, centre, 4.0f, 0.0f, page, 0x04), 0);
    EXPECT_EQ(Count(0), buffer_.width * buffer_.height);
    // A whole texture over a cell and a half: the pieces cover all of it, the page beside the
    // sprite too, without the sprite's mapping.
    EXPECT_EQ(Ground_DrawTexture(&view_, centre, 15.0f, 4.0f, page, 0x04), 1);
    EXPECT_GT(Count(kBesideSprite), 0);
    EXPECT_GT(Count(kInSprite), 0);
}

}  // namespace
