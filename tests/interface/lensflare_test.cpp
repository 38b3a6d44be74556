// Sun glare and the lens flare's rings.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "interface/hudbasic.h"
#include "interface/lensflare.h"
#include "render/d3d_fixture.h"
#include "render/graphicbuffer.h"
#include "render/light.h"
#include "render/palette.h"
#include "render/sky.h"
#include "render/sprite.h"
#include "render/view.h"

namespace {

constexpr int kWhite = 7;
constexpr int kFirstRingInk = 20;  // ring i is drawn in kFirstRingInk + i

// The flare over the sky's sun (a sprite of white texels, straight up as the light's reset leaves
// it) seen by a camera turned so that the sun lies where a case wants it, on a headless program
// whose hardware driver runs on the recording device.
class LensFlareTest : public D3DFixture {
protected:
    void SetUp() override {
        D3DFixture::SetUp();
        Light_Reset();
        sunSprite_ = Sprite_Append(kSunPage, 0, 0, 3, 3);
        ASSERT_GT(sunSprite_, 0);
        ASSERT_EQ(Sprite_CentreTexel(sunSprite_), kWhite);
        SkySettings sky;
        sky.sun = sunSprite_;
        Sky_UseSettings(sky);
        LensFlare& flare = LensFlare_Instance();
        for (int i = 0; i < kLensFlareRings; ++i) {
            ringPages_[i] = {1, 0, 0, 0, 1, 0, 0, 0, uint8_t(kFirstRingInk + i)};
            flare.sprites[i] = Sprite_Append(ringPages_[i].data(), 0, 0, 1, 1);
        }
        // The rings go through the alpha table: let each keep its own ink over anything.
        std::memcpy(savedAlpha_, AlphaTable[kFirstRingInk], sizeof savedAlpha_);
        for (int i = 0; i < kLensFlareRings; ++i) std::memset(AlphaTable[kFirstRingInk + i], kFirstRingInk + i, 256);
        Graphic_InitBuffer(&buffer_, 64, 48, nullptr, kGraphicFormat8);
        std::memset(buffer_.pixels, 0, 64 * 48);
        View_Init(&view_, &buffer_, kDefaultFieldOfView, 1.0f, 500.0f, 1.0f);
        // The projection's centre on the clip rectangle's centre pixel (31, 23).
        view_.centreX = 31;
        view_.centreY = 23;
        SunAt(Vector{0, 0, 1});
        Hud_Context().buffer = &buffer_;
        Hud_Context().view = &view_;
        ScreenTint_Instance().Start();
    }
    void TearDown() override {
        Hud_Context() = HudContext{};
        Graphic_FreeBuffer(&buffer_);
        std::memcpy(AlphaTable[kFirstRingInk], savedAlpha_, sizeof savedAlpha_);
        for (int& sprite : LensFlare_Instance().sprites) sprite = 0;
        Sky_Reset();
        Sprite_FreeTable();
        Light_Reset();
        D3DFixture::TearDown();
    }
    // Turns the camera about its up axis so that the sun lies along w (x and z only) in view space.
    void SunAt(Vector w) {
        const Vector sun = Light_GetSunDirection();
        ASSERT_EQ(sun.y, 1.0f);
        Matrix m{};
        m.right = Vector{w.z, w.x, 0};
        m.up = Vector{0, 0, -1};
        m.front = Vector{-w.x, w.z, 0};
        View_SetCameraMatrix(&view_, m);
    }
    // The sun's colour in the pixels within squared distance 5 of (x, y), up to limit of them.
    void PaintSun(int x, int y, int limit = 25) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dx * dx + dy * dy <= 5 && limit-- > 0) buffer_.pixels[(y + dy) * 64 + x + dx] = kWhite;
    }
    // The direction whose projection lands on screen x (y at the centre row).
    Vector TowardsColumn(int x) {
        const float vx = (x - view_.centreX) / view_.scaleX;
        const float n = std::sqrt(vx * vx + 1);
        return Vector{vx / n, 0, 1 / n};
    }
    std::vector<uint8_t> Pixels() const { return std::vector<uint8_t>(buffer_.pixels, buffer_.pixels + 64 * 48); }
    // The columns of row y that hold each ring's ink (-1 for none), ring by ring.
    std::vector<int> RingColumns(int y) const {
        std::vector<int> columns(kLensFlareRings, -1);
        for (int x = 0; x < 64; ++x) {
            const int ring = buffer_.pixels[y * 64 + x] - kFirstRingInk;
            if (ring >= 0 && ring < kLensFlareRings) columns[ring] = x;
        }
        return columns;
    }

    static inline const uint8_t kSunPage[8 + 9] = {3, 0, 0, 0, 3, 0, 0, 0, kWhite, kWhite, kWhite,
                                                    kWhite, kWhite, kWhite, kWhite, kWhite, kWhite};
    std::array<std::array<uint8_t, 9>, kLensFlareRings> ringPages_{};
    uint8_t savedAlpha_[kLensFlareRings][256] = {};
    int sunSprite_ = 0;
    GraphicBuffer buffer_{};
    RenderView view_{};
};

TEST_F(LensFlareTest, SunAtTheCentrePutsEveryRingOnTheCentre) {
    PaintSun(31, 23);
    std::vector<uint8_t> expected = Pixels();
    LensFlare& flare = LensFlare_Instance();
    flare.Draw();
    EXPECT_EQ(flare.lastX, 31);
    EXPECT_EQ(flare.lastY, 23);
    // Every ring on the centre pixel: the last one drawn shows there, and nothing elsewhere.
    expected[23 * 64 + 31] = kFirstRingInk + kLensFlareRings - 1;
    EXPECT_EQ(Pixels(), expected);
    EXPECT_EQ(flare.lastVisible, 21);
    EXPECT_NEAR(ScreenTint_Instance().white, 0.047f * 21, 1e-5f);
}

TEST_F(LensFlareTest, CoveredSunGlaresLessWithTheSameRings) {
    // Twenty columns right of the centre: the products are shifted before they are added, so
    // the rings on the far side round towards minus infinity.
    SunAt(TowardsColumn(31 + 20));
    PaintSun(51, 23);
    LensFlare& flare = LensFlare_Instance();
    flare.Draw();
    ASSERT_EQ(flare.lastX, 51);
    const std::vector<int> ringX = {31 + (20 * 166 >> 8), 31 + (20 * 115 >> 8), 31 + (20 * 25 >> 8),
                                    31 + (20 * -128 >> 8), 31 + (20 * -204 >> 8), 31 + (20 * -256 >> 8)};
    EXPECT_EQ(ringX, (std::vector<int>{43, 39, 32, 21, 15, 11}));
    EXPECT_EQ(RingColumns(23), ringX);
    const float fullGlare = ScreenTint_Instance().white;

    // Half the disc hidden: proportionally less glare, the same rings.
    std::memset(buffer_.pixels, 0, 64 * 48);
    PaintSun(51, 23, 10);
    ScreenTint_Instance().Start();
    flare.Draw();
    EXPECT_EQ(flare.lastVisible, 10);
    EXPECT_NEAR(ScreenTint_Instance().white, fullGlare * 10 / 21, 1e-5f);
    EXPECT_EQ(RingColumns(23), ringX);
    // Looking off the sun's axis glares less than looking into it (z to the 32nd power).
    EXPECT_LT(fullGlare, 0.047f * 21);
}

TEST_F(LensFlareTest, NothingWithoutAVisibleSun) {
    PaintSun(31, 23);
    const std::vector<uint8_t> before = Pixels();
    LensFlare& flare = LensFlare_Instance();
    struct {
        const char* what;
        bool hasSun;
        Vector sun;
    } cases[] = {
        {"no sun on the map", false, {0, 0, 1}},
        {"behind the camera", true, {0, 0, -1}},
        {"beside the view", true, {1, 0, 0}},
        {"outside the clip rectangle", true, {0.8f, 0, 0.6f}},
    };
    for (const auto& c : cases) {
        SkySettings sky;
        sky.sun = c.hasSun ? sunSprite_ : 0;
        Sky_UseSettings(sky);
        SunAt(c.sun);
        flare.Draw();
        EXPECT_EQ(Pixels(), before) << c.what;
        EXPECT_EQ(ScreenTint_Instance().white, 0) << c.what;
    }
    // In view but nothing of it shows (hidden by terrain): no glare and no rings.
    SkySettings sky;
    sky.sun = sunSprite_;
    Sky_UseSettings(sky);
    SunAt(Vector{0, 0, 1});
    std::memset(buffer_.pixels, 0, 64 * 48);
    flare.Draw();
    EXPECT_EQ(Pixels(), std::vector<uint8_t>(64 * 48, 0));
    EXPECT_EQ(ScreenTint_Instance().white, 0);
}

// The hardware path asks the device how much of a 5 x 5 quad behind the scene shows, over the
// calibration square's count: the recording device counts 2 pixels for the square, then 25.
TEST_F(LensFlareTest, HardwareCountsTheTestQuad) {
    Script().queryPixels = {2, 25};
    ASSERT_TRUE(ChooseHardware());
    Batch_CalibrateQuery();  // as a device reset does
    ASSERT_EQ(Batch_Buffers().queryReference, 2.0f);
    BatchBuffers& batch = Batch_Buffers();
    LensFlare& flare = LensFlare_Instance();
    flare.Draw();
    EXPECT_EQ(flare.lastVisible, 12.5f);
    EXPECT_NEAR(ScreenTint_Instance().white, 0.04f * 12.5f, 1e-5f);
    // The quad from (sx - 2, sy - 2) to (sx + 3, sy + 3) at depth 1000.
    float z = 0, rhw = 0;
    Batch_DepthWords(1000.0f, &z, &rhw);
    const float quad[4][2] = {{29, 21}, {34, 21}, {34, 26}, {29, 26}};
    bool found = false;
    for (size_t i = 0; i + 4 <= batch.vertexCopy.size() && !found; ++i) {
        bool same = true;
        for (int k = 0; k < 4; ++k) {
            const GpuVertex& v = batch.vertexCopy[i + k];
            same = same && v.x == quad[k][0] && v.y == quad[k][1] && v.z == z;
        }
        found = same;
    }
    EXPECT_TRUE(found);
    // The rings on the display's target, all on the centre.
    EXPECT_EQ(buffer_.pixels[23 * 64 + 31], kFirstRingInk + kLensFlareRings - 1);
    // The device counts nothing of the quad now: no glare and no rings.
    std::memset(buffer_.pixels, 0, 64 * 48);
    ScreenTint_Instance().Start();
    flare.Draw();
    EXPECT_EQ(flare.lastVisible, 0);
    EXPECT_EQ(Pixels(), std::vector<uint8_t>(64 * 48, 0));
    EXPECT_EQ(ScreenTint_Instance().white, 0);
}

TEST_F(LensFlareTest, DrawnInTheLayersOfTheFlyingViews) {
    LensFlare& flare = LensFlare_Instance();
    for (int layer = 0; layer <= 8; ++layer) EXPECT_EQ(HudElement_CountInDraw(&flare, layer), 1) << layer;
    for (int layer = 9; layer < kHudLayerCount; ++layer) EXPECT_EQ(HudElement_CountInDraw(&flare, layer), 0);
}

}  // namespace
