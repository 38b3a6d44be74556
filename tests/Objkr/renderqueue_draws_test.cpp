// The render queue's flush with real entities: which draw each queued kind gets, and the order of
// the draws, seen in the pixels of entities that cover one another.
#include <gtest/gtest.h>

#include "Objkr/classfnc.h"
#include "draw_fixture.h"
#include "render/drawpass.h"
#include "render/renderqueue.h"

namespace {

class RenderQueueDrawsTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        RenderQueue_Reset();
        SeparateDraw = 0;
        RenderZBufferFlags = 0;
    }
    void TearDown() override {
        SeparateDraw = 0;
        RenderZBufferFlags = 0;
        DrawFixture::TearDown();
    }
    // A root showing one square of the colour (the half-size in metres), facing the camera.
    EntityTableRecord* Plate(int colour, float half, const Vector& position = {0, 0, 0}) {
        Entity* root = NewRoot("plate");
        Part(root, Square(0.0f, colour, half));
        return Enter(root, position);
    }
    void Queue(EntityTableRecord* record, uint32_t kind, float depth, uint32_t selector = 0, uint32_t extra = 0) {
        RenderItem* item = RenderQueue_Current();
        *item = RenderItem{};
        item->kind = kind;
        item->flags = 0x20;  // no ground shadow
        RenderEntityPayload p{};
        p.entity = record->entity;
        p.record = record;
        p.drawFlags = item->flags;
        p.radius = record->radius;
        p.selector = selector;
        p.extra = extra;
        RenderItem_SetPayload(item, p);
        ASSERT_TRUE(RenderQueue_Add(depth));
    }
};

// Plates of half-size 3, 2 and 1 at one place: all three show only when they are drawn largest
// first, which is far first by their queue depths.
TEST_F(RenderQueueDrawsTest, SortedKindsGoFarFirstWithinABucket) {
    EntityTableRecord* small = Plate(21, 1.0f);
    EntityTableRecord* large = Plate(22, 3.0f);
    EntityTableRecord* middle = Plate(23, 2.0f);
    Queue(small, kRenderEntity, 10.0f);  // near
    Queue(large, kRenderEntity, 10.3f);  // farthest, same bucket: drawn first
    Queue(middle, kRenderEntity, 10.1f);
    RenderQueue_Flush(&view);
    EXPECT_GT(CountColour(21), 0);
    EXPECT_GT(CountColour(22), 0);
    EXPECT_GT(CountColour(23), 0);
}

// With a depth buffer every item keeps its queuing order; without, the far one goes first.
TEST_F(RenderQueueDrawsTest, WithAZBufferEverythingIsAppended) {
    EntityTableRecord* small = Plate(21, 1.0f);
    EntityTableRecord* large = Plate(22, 3.0f);
    for (uint32_t zbuffer : {0u, 1u}) {
        SCOPED_TRACE(zbuffer);
        Clear();
        RenderZBufferFlags = zbuffer;
        Queue(small, kRenderEntity, 10.0f);
        Queue(large, kRenderEntity, 10.3f);
        RenderQueue_Flush(&view);
        EXPECT_EQ(CountColour(21) > 0, zbuffer == 0);
        EXPECT_GT(CountColour(22), 0);
    }
}

// A leader with a square of its own, a part and a cluster member: the geometry draw shows the
// root's own square only, the plain draw the whole tree, the item draw the cached tree (whose
// root's faces only split space) and the member.
TEST_F(RenderQueueDrawsTest, EntityHandlersChooseTheirDraw) {
    Entity* root = NewRoot("leader");
    root->geometry = Square(0.0f, 30);
    Part(root, Square(0.0f, 31), {-3, 0, 0}, "wing");
    EntityTableRecord* leader = Enter(root);
    EntityTableRecord* member = Plate(32, 1.0f, {3, 0, 0});
    leader->drawLinks[kDrawLinkCluster] = member;
    struct Case {
        const char* name;
        uint32_t kind, selector, extra;
        bool root, wing, member;
    };
    const Case cases[] = {
        {"entity, geometry", kRenderEntity, 1, 0, true, false, false},
        {"entity, item", kRenderEntity, 0, 1, false, true, true},
        {"entity, plain", kRenderEntity, 0, 0, true, true, false},
        {"object, geometry", kRenderObjectEntity, 1, 77, true, false, false},
        {"object, item", kRenderObjectEntity, 0, 5, false, true, true},
        {"shadow pattern", kRenderShadowPattern, 0, 0, false, true, true},
        {"composite part", kRenderCompositePart, 0, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Queue(leader, c.kind, 10.0f, c.selector, c.extra);
        RenderQueue_Flush(&view);
        EXPECT_EQ(CountColour(30) > 0, c.root);
        EXPECT_EQ(CountColour(31) > 0, c.wing);
        EXPECT_EQ(CountColour(32) > 0, c.member);
    }
    leader->drawLinks[kDrawLinkCluster] = nullptr;
}

// Drawn separately, the objects' pass comes before the other entities whatever their depths: a
// small object nearer than a large entity is then covered by it.
TEST_F(RenderQueueDrawsTest, SeparateDrawPutsTheObjectsFirst) {
    EntityTableRecord* object = Plate(41, 1.0f);
    EntityTableRecord* entity = Plate(42, 3.0f);
    for (int separate : {0, 1}) {
        SCOPED_TRACE(separate);
        Clear();
        SeparateDraw = separate;
        Queue(entity, kRenderEntity, 90.0f, 0, 1);
        Queue(object, kRenderObjectEntity, 80.0f);
        RenderQueue_Flush(&view);
        EXPECT_EQ(CountColour(41) > 0, separate == 0);
        EXPECT_GT(CountColour(42), 0);
    }
}

}  // namespace
