// The ground marker where a building is about to be placed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/seams/cockpit.h"
#include "interface/groundmarker.h"
#include "interface/hud_fixture.h"
#include "interface/hudelement.h"
#include "render/graphicbuffer.h"
#include "render/renderqueue.h"
#include "render/sprite.h"
#include "render/view.h"

namespace {

struct Quad {
    float corners[4][3];
    int sprite;
};

// The sample art's marker sprites; the view's eye 1 m up at the origin, looking along z.
class GroundMarkerTest : public HudArtTest {
protected:
    void SetUp() override {
        HudArtTest::SetUp();
        ASSERT_TRUE(InstallArt(false));
        ASSERT_EQ(RenderQueue_Init(), 1);
        Graphic_InitBuffer(&buffer_, 64, 64, nullptr, kGraphicFormat8);
        View_Init(&view_, &buffer_, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
        Hud_InstallSeam();
        GroundMarker_Instance().PostLoad();
    }
    void TearDown() override {
        RenderQueue_Close();
        Graphic_FreeBuffer(&buffer_);
        HudArtTest::TearDown();
    }
    RenderView* view() { return &view_; }
    // The sprite quads queued since the last call, corners in view space.
    std::vector<Quad> TakeQuads() {
        std::vector<Quad> quads;
        for (int b = RenderQueue_LowestBucket(); b <= RenderQueue_HighestBucket(); ++b)
            for (uint32_t at = RenderQueue_Bucket(b).head; at != kNoRenderItem;) {
                const RenderItem* item = RenderQueue_Item(at);
                if (item->kind == kRenderSpriteQuad) {
                    const auto payload = RenderItem_GetPayload<RenderQuadPayload>(item);
                    Quad q{};
                    std::memcpy(q.corners, payload.corners, sizeof q.corners);
                    q.sprite = int(item->ref);
                    quads.push_back(q);
                }
                at = item->next;
            }
        RenderQueue_Reset();
        return quads;
    }
    GraphicBuffer buffer_{};
    RenderView view_{};
};

float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST_F(GroundMarkerTest, DrawnOnceForEachFrameItIsSet) {
    const int green = Sprite_Find("ground.G"), yellow = Sprite_Find("ground.Y"), red = Sprite_Find("ground.R");
    ASSERT_NE(yellow, 0);
    ASSERT_NE(red, yellow);
    GroundMarker& marker = GroundMarker_Instance();
    marker.Render(view());
    EXPECT_TRUE(TakeQuads().empty());  // never set: nothing

    Matrix placement = kIdentityMatrix;
    placement.posit = DVector{1, 0, 30};
    const float rect[4] = {-2, -3, 4, 5};
    Seam_Cockpit().groundMarkerSet(rect, placement, kGroundMarkerYellow);
    marker.Render(view());
    std::vector<Quad> quads = TakeQuads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].sprite, yellow);
    // Half a metre over the placement, seen from the eye 1 m up.
    const float expected[4][3] = {{-1, -0.5f, 27}, {-1, -0.5f, 35}, {5, -0.5f, 35}, {5, -0.5f, 27}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(quads[0].corners[i][c], expected[i][c], 1e-4f) << i << " " << c;
    EXPECT_FLOAT_EQ(marker.points[4].x, 2);
    EXPECT_FLOAT_EQ(marker.points[4].y, 0);
    EXPECT_FLOAT_EQ(marker.points[4].z, 31);
    EXPECT_FLOAT_EQ(marker.radius, 5);  // half the diagonal of 6 x 8

    // The next frame without a set shows none.
    marker.Render(view());
    EXPECT_TRUE(TakeQuads().empty());

    // A colour outside the three sets none; each colour has its sprite.
    Seam_Cockpit().groundMarkerSet(rect, placement, 3);
    marker.Render(view());
    EXPECT_TRUE(TakeQuads().empty());
    Seam_Cockpit().groundMarkerSet(rect, placement, kGroundMarkerRed);
    marker.Render(view());
    quads = TakeQuads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].sprite, red);
    Seam_Cockpit().groundMarkerSet(rect, placement, kGroundMarkerGreen);
    marker.Render(nullptr);  // no view: nothing drawn, and still forgotten
    EXPECT_EQ(marker.drawn, 0);
    marker.Render(view());
    EXPECT_TRUE(TakeQuads().empty());
    Seam_Cockpit().groundMarkerSet(rect, placement, kGroundMarkerGreen);
    marker.Render(view());
    EXPECT_EQ(marker.drawn, green);
    EXPECT_EQ(TakeQuads().size(), 1u);

    // A new world start forgets a marker set before it.
    Seam_Cockpit().groundMarkerSet(rect, placement, kGroundMarkerGreen);
    marker.PostLoad();
    marker.Render(view());
    EXPECT_TRUE(TakeQuads().empty());
}

TEST_F(GroundMarkerTest, CornersStandAboveASlopedPlacement) {
    // A placement on a slope: up is tilted, so "above" is along it.
    Matrix placement = kIdentityMatrix;
    placement.up = Vector{0, 0.8f, 0.6f};
    placement.front = Vector{0, -0.6f, 0.8f};
    placement.posit = DVector{10, 20, 30};
    const float rect[4] = {-1, -1, 3, 2};
    GroundMarker& marker = GroundMarker_Instance();
    marker.SetRect(rect, placement);
    const Vector origin{10, 20, 30};
    for (int i = 0; i < 5; ++i) {
        const Vector d{marker.points[i].x - origin.x, marker.points[i].y - origin.y, marker.points[i].z - origin.z};
        EXPECT_NEAR(Dot(d, placement.up), i < 4 ? 0.5f : 0.0f, 1e-5f) << i;
    }
}

}  // namespace
