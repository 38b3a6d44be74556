#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/clip.h"
#include "render/d3ddevice.h"
#include "render/d3dpolygon.h"
#include "render/display.h"
#include "render/graphicbuffer.h"
#include "render/view.h"

namespace {

// The software clippers and the hardware one run one clip stage: the same polygon comes out of
// both as the same shape, whether it lies inside, touches a boundary, crosses it, or would grow
// past the room of the clipper's work arrays.
class BothDriversClip : public ::testing::Test {
protected:
    void SetUp() override {
        Graphic_InitBuffer(&buffer_, 64, 48, nullptr, kGraphicFormat8);
        View_Init(&view_, &buffer_, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
        savedFlags_ = RenderFlags;
        RenderFlags &= ~kRenderHardwareClip;  // this driver clips, not the device
    }
    void TearDown() override {
        RenderFlags = savedFlags_;
        Graphic_FreeBuffer(&buffer_);
    }
    static RenderVertex V(float x, float y, float z) { return RenderVertex{x, y, z, 0, 0, {0.0f}}; }
    using Shape = std::vector<RenderVertex>;
    Shape Software(const Shape& in, uint32_t flags) {
        RenderVertex out[kClipMaxOutput];
        const int n = Render_ClipperFor(flags)(&view_, out, in.data(), int(in.size()), flags);
        return Shape(out, out + n);
    }
    Shape Hardware(const Shape& in, uint32_t flags) {
        RenderVertex out[kD3DClipWork];
        const int n = D3DRender_Clip(&view_, out, in.data(), int(in.size()), flags);
        return Shape(out, out + n);
    }
    static void ExpectSameShape(const Shape& a, const Shape& b, const char* name) {
        ASSERT_EQ(a.size(), b.size()) << name;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].x, b[i].x, 1e-3f) << name << " vertex " << i;
            EXPECT_NEAR(a[i].y, b[i].y, 1e-3f) << name << " vertex " << i;
            EXPECT_NEAR(a[i].z, b[i].z, 1e-6f) << name << " vertex " << i;
        }
    }
    // A zigzag whose corners lie alternately left and right of the window: every pass turns each
    // corner it cuts into two crossings, so the shape grows by half its count at each side.
    static Shape Zigzag(int corners, float left, float right) {
        Shape s;
        for (int i = 0; i < corners; ++i) s.push_back(V(i % 2 ? right : left, 2.0f + float(i) * 0.5f, 0.5f));
        return s;
    }

    GraphicBuffer buffer_{};
    RenderView view_{};
    uint32_t savedFlags_ = 0;
};

TEST_F(BothDriversClip, PolygonsOnAndPastTheBoundariesComeOutTheSame) {
    ASSERT_EQ(view_.windowRight, 63.0f);
    ASSERT_EQ(view_.windowBottom, 47.0f);
    const float farZ = view_.farCorners[0].z;
    struct Case {
        const char* name;
        uint32_t flags;  // 0x08: already on the screen; 0: in view space
        Shape in;
        size_t kept;     // vertices left (0: nothing drawn)
    };
    constexpr size_t kSomeKept = 0xFF;  // a shape of three or more, however many
    const std::vector<Case> cases = {
        {"inside the window", 0x08, {V(2, 2, 1), V(40, 3, 1), V(20, 30, 1)}, 3},
        // The window is half-open: a corner exactly on the right or bottom edge is outside and is
        // cut there, a corner on the left or top edge is inside.
        {"a corner on the right edge", 0x08, {V(2, 2, 1), V(63, 20, 1), V(2, 40, 1)}, 4},
        {"a corner on the bottom edge", 0x08, {V(2, 2, 1), V(40, 2, 1), V(20, 47, 1)}, 4},
        {"corners on the left and top edges", 0x08, {V(0, 0, 1), V(40, 0, 1), V(0, 30, 1)}, 3},
        {"an edge along the right edge", 0x08, {V(63, 2, 1), V(63, 40, 1), V(10, 20, 1)}, 3},
        {"past the right and bottom edges", 0x08, {V(10, 10, 1), V(90, 10, 1), V(10, 80, 1)}, 5},
        {"past every edge", 0x08, {V(-20, 24, 1), V(32, -20, 1), V(90, 24, 1), V(32, 70, 1)}, 8},
        {"wholly left of the window", 0x08, {V(-9, 2, 1), V(-1, 5, 1), V(-4, 9, 1)}, 0},
        // In view space: the near distance keeps z >= near, the far distance z < far.
        {"a corner on the far distance", 0x00, {V(-1, -1, 10), V(1, -1, 10), V(0, 1, farZ)}, 4},
        {"a corner on the near distance", 0x00, {V(0, 0, kViewNear), V(1, 0, 5), V(0, 1, 5)}, 3},
        {"across the near distance", 0x00, {V(0, 0, -1), V(0.2f, 0, 3), V(0, 0.2f, 3)}, 4},
        {"across near, far and the window", 0x00, {V(-50, 0, -1), V(50, 0, 2000), V(0, 40, 500)}, kSomeKept},
    };
    for (const Case& c : cases) {
        const Shape soft = Software(c.in, c.flags), hard = Hardware(c.in, c.flags);
        if (c.kept != kSomeKept) {
            EXPECT_EQ(soft.size(), c.kept) << c.name;
        } else {
            EXPECT_GE(soft.size(), 3u) << c.name;
        }
        ExpectSameShape(soft, hard, c.name);
        for (const RenderVertex& v : soft) {
            EXPECT_LE(v.x, view_.windowRight) << c.name;
            EXPECT_LE(v.y, view_.windowBottom) << c.name;
        }
    }
}

// A pass that would write more vertices than the clipper's arrays hold drops the polygon: one
// cut short would be drawn as another shape. The software clipper takes 16 corners, the hardware
// one 64; each is given a zigzag that overflows its own room, and one that fits both.
TEST_F(BothDriversClip, APolygonThatOverflowsIsDroppedWholeByEitherDriver) {
    // 8 corners: the left pass makes 12, the right pass 16, within both drivers' room.
    const Shape fits = Zigzag(8, -10, 80);
    const Shape soft = Software(fits, 0x08);
    EXPECT_EQ(soft.size(), 16u);
    ExpectSameShape(soft, Hardware(fits, 0x08), "a zigzag that fits");

    // 16 corners: 24 after the left pass, 32 after the right: past the software's room.
    const Shape sixteen = Zigzag(kClipMaxInput, -10, 80);
    EXPECT_TRUE(Software(sixteen, 0x08).empty());
    // 64 corners: 96 after the left pass, past the hardware's work array.
    const Shape sixtyFour = Zigzag(kD3DClipMaxInput, -10, 80);
    EXPECT_TRUE(Hardware(sixtyFour, 0x08).empty());
    // The same zigzag lying wholly inside the window is drawn as it is.
    EXPECT_EQ(Hardware(Zigzag(kD3DClipMaxInput, 5, 50), 0x08).size(), size_t(kD3DClipMaxInput));
}

}  // namespace
