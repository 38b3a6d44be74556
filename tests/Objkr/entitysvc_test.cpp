/*
 * Exercises the entity service through ObjkrFixture: recycling of entity records, the sibling
 * chain, use counts carried across attached subtrees, transforms between frames, type and flag
 * searches, extents, the angle-octant helper, the entity and pair caches and the craft physics
 * record. In the chain, a parent's `child` names its newest child and `next` runs on to older
 * ones. Only the first child's `up` is the parent, while each later sibling's `up` is the sibling
 * before it, so several tests check Entity_GetParent against a walk back along those links. Tests
 * create entities with NewRoot or Entity_New and pass the ones still alive at the end to
 * KeepForRelease. Callbacks go into Objkr_Services or Classfnc_Owners and record what they see in
 * static variables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "objkr_fixture.h"

namespace {

// Float approximation of pi, used for the Euler angles and for the octant cases.
constexpr float kPi = 3.14159265f;

class EntitySvcTest : public ObjkrFixture {};

// Reads the nine rotation values as one run of floats starting at right.x, so it depends on the
// three axis vectors lying back to back. The position is compared field by field because posit
// holds doubles.
void ExpectMatrixNear(const Matrix& a, const Matrix& b) {
    const float* fa = &a.right.x;
    const float* fb = &b.right.x;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(fa[i], fb[i], 1e-5f) << "row value " << i;
    EXPECT_NEAR(a.posit.x, b.posit.x, 1e-5);
    EXPECT_NEAR(a.posit.y, b.posit.y, 1e-5);
    EXPECT_NEAR(a.posit.z, b.posit.z, 1e-5);
}

// The test expects consecutive roots' ids to differ by 1 << 11. A fresh record has detail and
// cacheWord at -1, one use, an identity local matrix, and becomes the current root.
TEST_F(EntitySvcTest, NewEntitiesGetRisingIdsIdentityAndReuseReleasedRecordsFirst) {
    Entity* a = NewRoot();
    Entity* b = NewRoot();
    EXPECT_EQ(b->id - a->id, 1u << 11);
    EXPECT_EQ(a->detail, -1);
    EXPECT_EQ(a->cacheWord, -1);
    EXPECT_EQ(a->useCount, 1);
    ExpectMatrixNear(a->local, kIdentityMatrix);
    EXPECT_EQ(Entity_GetCurrentRoot(), b);

    Entity* child = Entity_New(a);
    EXPECT_EQ(a->child, child);
    EXPECT_EQ(child->up, a);
    Entity* second = Entity_New(a);  // new children go first
    EXPECT_EQ(a->child, second);
    EXPECT_EQ(second->next, child);
    // The older child now sits behind the new one, so its `up` is that sibling and not a, and
    // Entity_GetParent must walk back to find a.
    EXPECT_EQ(child->up, second);
    EXPECT_EQ(Entity_GetParent(child), a);
    EXPECT_EQ(Entity_GetRoot(child), a);

    // Releasing a frees it and both children, so the free list holds 3 records. The next NewRoot
    // takes one of them, leaving 2, and the reused record comes back alive with no children and a
    // non-zero id.
    Entity_Release(a);
    EXPECT_EQ(EntityAlloc_FreeCount(), 3);
    Entity* reused = NewRoot();
    EXPECT_EQ(EntityAlloc_FreeCount(), 2);
    EXPECT_EQ(reused->state, kEntityAlive);
    EXPECT_EQ(reused->child, nullptr);
    EXPECT_NE(reused->id, 0u);
    KeepForRelease(b);
    KeepForRelease(reused);
}

// Each AddRefTree adds a use, so the parent goes from 1 to 3. Attaching a subtree raises every
// node in it by the parent's extra uses: child and grandchild go from 1 to 3. Detaching takes
// exactly that amount back off.
TEST_F(EntitySvcTest, UseCountsFollowAttachAndDetach) {
    Entity* parent = NewRoot();
    Entity_AddRefTree(parent);
    Entity_AddRefTree(parent);
    ASSERT_EQ(parent->useCount, 3);
    Entity* child = NewRoot();
    Entity* grandchild = Entity_New(child);
    ASSERT_EQ(child->useCount, 1);

    Entity_AttachChild(child, parent);
    EXPECT_EQ(child->useCount, 3);
    EXPECT_EQ(grandchild->useCount, 3);
    EXPECT_EQ(Entity_GetParent(child), parent);

    Entity_Detach(child);
    EXPECT_EQ(child->useCount, 1);
    EXPECT_EQ(grandchild->useCount, 1);
    EXPECT_EQ(child->up, nullptr);
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(Entity_GetParent(grandchild), child);

    Entity_Unref(parent);
    Entity_Unref(parent);
    EXPECT_EQ(parent->useCount, 1);
    KeepForRelease(parent);
    KeepForRelease(child);
}

// The root's chain is a, b, c, with the newest child first. Detaching b must relink a to c and set
// c's `up` to a. Detaching a then makes c the first child, so c's `up` becomes the root itself.
TEST_F(EntitySvcTest, DetachingAMiddleSiblingKeepsTheChainLinked) {
    Entity* root = NewRoot();
    Entity* c = Entity_New(root);
    Entity* b = Entity_New(root);
    Entity* a = Entity_New(root);  // children a, b, c
    Entity_Detach(b);
    EXPECT_EQ(root->child, a);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->up, a);
    EXPECT_EQ(Entity_GetParent(c), root);
    Entity_Detach(a);
    EXPECT_EQ(root->child, c);
    EXPECT_EQ(c->up, root);
    KeepForRelease(root);
    KeepForRelease(a);
    KeepForRelease(b);
}

// Classfnc_SetClass adds the class list's use, so the child holds 2. Releasing the root frees only
// the root. The child is marked released with id 0, no parent and the class list's single use. The
// next Classfnc_UpdateAll drops it from the list and frees its record.
TEST_F(EntitySvcTest, ReleasingARootWhoseChildTheClassListHoldsLeavesTheChildToTheNextWalk) {
    Entity* root = NewRoot();
    Entity* child = Entity_New(root);
    Classfnc_SetClass(child, kTypeSpinner);
    ASSERT_EQ(child->useCount, 2);
    Classfnc_ActivatePending();

    Entity_Release(root);
    EXPECT_EQ(EntityAlloc_FreeCount(), 1);  // the root
    EXPECT_EQ(child->state, kEntityReleased);
    EXPECT_EQ(child->useCount, 1);
    EXPECT_EQ(child->id, 0u);
    EXPECT_EQ(child->up, nullptr);

    Classfnc_UpdateAll();
    EXPECT_EQ(Classfnc_ClassListCount(), 0);
    EXPECT_EQ(EntityAlloc_FreeCount(), 2);  // and now the child
}

// The parent as the links say: back along the siblings to the first, whose `up` it is.
Entity* ParentByWalk(const Entity* e) {
    // Follows `up` until a link whose target names the current entity as its first child. A chain
    // that ends without such a link yields null. This happens with the hand-set mask while the
    // root has no parent. Once the root is attached, the walk goes on through the root to the
    // root's parent.
    for (const Entity* cur = e; cur && cur->up; cur = cur->up)
        if (cur->up->child == cur) return cur->up;
    return nullptr;
}

// Entity_GetParent is checked against ParentByWalk after every change to the links. This shows
// that a parent it found earlier is not handed back once detach, attach or recycling has changed
// the chain.
TEST_F(EntitySvcTest, AParentOnceFoundFollowsEveryChangeOfTheLinks) {
    Entity* root = NewRoot("root");
    Entity* other = NewRoot("other");
    std::vector<Entity*> parts;
    for (int i = 0; i < 6; ++i) parts.push_back(Entity_New(root));  // parts[0] last in the chain
    // A mask placed through the root but none of its children (as a vehicle's headlight mask).
    Entity* mask = NewRoot("mask");
    // Set by hand, so the mask is not in the root's child chain and root->child never names it.
    mask->up = root;
    std::vector<Entity*> asked = parts;
    asked.push_back(mask);
    auto sameAsWalk = [&](const char* when) {
        for (int pass = 0; pass < 2; ++pass)  // the second pass reads what the first remembered
            for (size_t i = 0; i < asked.size(); ++i)
                EXPECT_EQ(Entity_GetParent(asked[i]), ParentByWalk(asked[i])) << when << ", entity " << i;
    };
    sameAsWalk("built");
    EXPECT_EQ(Entity_GetParent(parts[0]), root);

    Entity_Detach(parts[3]);  // from the middle of the chain
    sameAsWalk("one detached");
    EXPECT_EQ(Entity_GetParent(parts[3]), nullptr);
    // parts[3] becomes a child of other, then parts[0] is moved under parts[3], giving a parent
    // two levels below a different root.
    Entity_AttachChild(parts[3], other);
    Entity_Detach(parts[0]);
    Entity_AttachChild(parts[0], parts[3]);
    sameAsWalk("moved under another root");
    EXPECT_EQ(Entity_GetParent(parts[0]), parts[3]);

    // The root hung under another: the mask's walk goes on through it.
    Entity_AttachChild(root, other);
    sameAsWalk("root attached");
    EXPECT_EQ(Entity_GetParent(mask), ParentByWalk(mask));
    // Returns root and mask to plain, unlinked roots before the recycling step.
    Entity_Detach(root);
    mask->up = nullptr;

    // A part's record recycled and made again under another parent.
    Entity_Release(parts[5]);
    asked.erase(std::find(asked.begin(), asked.end(), parts[5]));
    Entity* remade = Entity_New(other);
    Entity* after = Entity_New(other);  // remade is no longer the first child
    asked.push_back(remade);
    asked.push_back(after);
    sameAsWalk("recycled and remade");
    EXPECT_EQ(Entity_GetParent(remade), other);

    // Children the class list holds outlive their released root and become roots of their own.
    Entity* held = NewRoot("held");
    Entity* keptLast = Entity_New(held);
    Entity* keptFirst = Entity_New(held);
    Classfnc_SetClass(keptLast, kTypeSpinner);
    Classfnc_SetClass(keptFirst, kTypeSpinner);
    Classfnc_ActivatePending();
    asked = {keptLast, keptFirst};
    sameAsWalk("held");
    EXPECT_EQ(Entity_GetParent(keptLast), held);
    Entity_Release(held);
    sameAsWalk("their root released");
    EXPECT_EQ(Entity_GetParent(keptLast), nullptr);
    Classfnc_UpdateAll();
    KeepForRelease(root);
    KeepForRelease(other);
    KeepForRelease(mask);
}

// After AddRefTree the entity has two uses. On an alive entity UnrefIfShared returns it without
// dropping a use, since Release still reports one holder left. On a released entity it drops the
// last use, returns null and frees the record. All of these calls accept null.
TEST_F(EntitySvcTest, UnrefIfSharedDropsAReleasedEntityAndPassesAnAliveOne) {
    Entity* e = NewRoot();
    Entity_AddRefTree(e);  // a holder
    EXPECT_EQ(Entity_UnrefIfShared(e), e);
    EXPECT_EQ(Entity_Release(e), 1);  // released, one holder left
    EXPECT_EQ(Entity_UnrefIfShared(e), nullptr);
    EXPECT_EQ(EntityAlloc_FreeCount(), 1);
    EXPECT_EQ(Entity_UnrefIfShared(nullptr), nullptr);
    EXPECT_EQ(Entity_Release(nullptr), 0);
    Entity_Unref(nullptr);
}

// The counter is static so the captureless lambda can reach it. Classfnc_Clear empties the class
// list first, so Release frees the record at once. Freeing it calls removeLight once because
// kEntityHasLight is set, and frees the spinner's class data.
TEST_F(EntitySvcTest, FreeingARecordFreesItsClassDataAndTellsTheLightList) {
    static int lights = 0;
    lights = 0;
    Objkr_Services().removeLight = [](Entity*) { ++lights; };
    Entity* e = NewRoot();
    e->flags |= kEntityHasLight;
    Classfnc_SetClass(e, kTypeSpinner);  // spinner data: LeakSanitizer reports it if not freed
    Classfnc_ActivatePending();
    Classfnc_Clear();
    Entity_Release(e);
    EXPECT_EQ(lights, 1);
    EXPECT_EQ(EntityAlloc_FreeCount(), 1);
}

// The transform from an entity to an ancestor multiplies its local matrices up to, but not
// including, that ancestor's own. With a null target the walk goes to the world. From child to
// null, the test expects child->local then root->local. From grandchild to root, it expects
// grandchild->local then child->local.
TEST_F(EntitySvcTest, TransformToSelfIsIdentityAndToNullIsTheWorldTransform) {
    Entity* root = NewRoot();
    root->local = Matrix_FromEuler(0.3f, 1.1f, 0.0f, 10.0, 20.0, 30.0);
    Entity* child = Entity_New(root);
    child->local = Matrix_FromEuler(-0.5f, 0.2f, 0.1f, 1.0, 2.0, 3.0);
    Entity* grandchild = Entity_New(child);
    grandchild->local = Matrix_FromEuler(0.0f, 0.7f, 0.0f, 0.0, 0.0, 4.0);

    Matrix m;
    Entity_GetTransformTo(m, child, child);
    ExpectMatrixNear(m, kIdentityMatrix);

    Matrix expected;
    Matrix_Multiply(expected, child->local, root->local);
    Entity_GetTransformTo(m, child, nullptr);
    ExpectMatrixNear(m, expected);

    Entity_GetTransformTo(m, grandchild, root);
    Matrix_Multiply(expected, grandchild->local, child->local);
    ExpectMatrixNear(m, expected);

    // The world position is the translation of grandchild, child and root locals multiplied in
    // that order.
    float pos[3];
    Entity_GetWorldPos(pos, grandchild);
    Matrix world;
    Matrix_Multiply(world, expected, root->local);
    EXPECT_NEAR(pos[0], world.posit.x, 1e-4);
    EXPECT_NEAR(pos[2], world.posit.z, 1e-4);

    // GetTransformToType searches the root's descendants, not the root. It returns 1 and fills m
    // with the match's transform to the root, and returns 0 when only the root or nothing has the
    // type.
    grandchild->type = 77;
    ASSERT_EQ(Entity_GetTransformToType(root, m, 77), 1);
    ExpectMatrixNear(m, expected);
    root->type = 78;
    EXPECT_EQ(Entity_GetTransformToType(root, m, 78), 0);  // the root itself
    EXPECT_EQ(Entity_GetTransformToType(root, m, 79), 0);  // none
    KeepForRelease(root);
}

TEST_F(EntitySvcTest, TypeSearchesGoDepthFirstAndTheIterativeOneMatchesTheRecursiveOne) {
    // root -> a (-> a1 -> a11), b (-> b1); a11 and b carry type 5; a1 carries flag 0x40.
    Entity* root = NewRoot();
    // Each new child goes first, so the root's chain is a, then b, and a's subtree is searched
    // first. Type 5 therefore finds a11, three levels down, before its sibling branch b. Both
    // search forms start at the given entity's children and do not go to its siblings.
    Entity* b = Entity_New(root);
    Entity* a = Entity_New(root);
    Entity* b1 = Entity_New(b);
    Entity* a1 = Entity_New(a);
    Entity* a11 = Entity_New(a1);
    a11->type = 5;
    b->type = 5;
    b1->type = 6;
    a1->flags |= kEntityShadowPart;
    EXPECT_EQ(Entity_FindType(root, 5), a11);
    EXPECT_EQ(Entity_FindTypeIter(root, 5), a11);
    EXPECT_EQ(Entity_FindType(root, 6), b1);
    EXPECT_EQ(Entity_FindTypeIter(root, 6), b1);
    EXPECT_EQ(Entity_FindTypeIter(a, 6), nullptr);  // a's siblings are not searched
    EXPECT_EQ(Entity_FindType(a, 6), nullptr);
    // FindFlag matches an entity carrying any bit of the mask: a1 has only kEntityShadowPart.
    EXPECT_EQ(Entity_FindFlag(root, kEntityShadowPart | kEntityDead), a1);

    // SetFlagTree sets the flag on a and everything below it, and leaves b's branch alone.
    Entity_SetFlagTree(a, kEntityDead);
    EXPECT_TRUE(a11->flags & kEntityDead);
    EXPECT_FALSE(b->flags & kEntityDead);  // the entity's siblings keep theirs
    Entity_ClearFlagTree(root, kEntityDead);
    EXPECT_FALSE(a11->flags & kEntityDead);
    KeepForRelease(root);
}

// The chain runs 301 deep. The iterative search still finds depth 100, but cannot reach depth 290,
// while the recursive search can.
TEST_F(EntitySvcTest, TheIterativeSearchSkipsWhatLiesDeeperThanItsStack) {
    Entity* root = NewRoot();
    std::vector<Entity*> chain{root};
    for (int i = 0; i < 300; ++i) chain.push_back(Entity_New(chain.back()));
    chain[100]->type = 33;
    chain[290]->type = 34;
    EXPECT_EQ(Entity_FindTypeIter(root, 33), chain[100]);
    EXPECT_EQ(Entity_FindTypeIter(root, 34), nullptr);  // below the 256 levels it can remember
    EXPECT_EQ(Entity_FindType(root, 34), chain[290]);
    KeepForRelease(root);
}

// Over types 0 to 69, the expected sets are: dynamic {1, 3, 4, 6}, static {2, 5, 7, 8, 10}, craft
// {1, 6}. Every other type is neither dynamic nor static. With a null entity, IsUser gives 0 and
// IsNotUser gives 1.
TEST_F(EntitySvcTest, TypePredicates) {
    for (int t = 0; t < 70; ++t) {
        bool dynamic = t == 1 || t == 3 || t == 4 || t == 6;
        bool isStatic = t == 2 || t == 5 || t == 7 || t == 8 || t == 10;
        EXPECT_EQ(Entity_IsDynamic(t) != 0, dynamic) << t;
        EXPECT_EQ(Entity_IsStatic(t) != 0, isStatic) << t;
        EXPECT_EQ(Entity_IsCraft(t) != 0, t == 1 || t == 6) << t;
    }
    EXPECT_EQ(Entity_IsDynamicSafe(nullptr), 0);
    EXPECT_EQ(Entity_IsUser(nullptr), 0);
    EXPECT_EQ(Entity_IsNotUser(nullptr), 1);
}

// With no geometry the box stays at its start values, min 1e7 and max -1e7 on each axis, and the
// radius is 0. A kEntityNotDrawn entity's geometry is left out in the same way.
TEST_F(EntitySvcTest, AnEntityWithoutDrawableGeometryHasTheEmptyBox) {
    Entity* e = NewRoot();
    Vector min, max;
    Entity_ComputeExtents(e, min, max);
    EXPECT_EQ(min.x, 10000000.0f);
    EXPECT_EQ(min.y, 10000000.0f);
    EXPECT_EQ(min.z, 10000000.0f);
    EXPECT_EQ(max.x, -10000000.0f);
    EXPECT_EQ(max.y, -10000000.0f);
    EXPECT_EQ(max.z, -10000000.0f);
    EXPECT_EQ(Entity_ComputeRadius(e, 0, 0, 0), 0.0f);

    GiveGeometry(e, {{5, 5, 5}});
    e->flags |= kEntityNotDrawn;  // not drawn: its geometry does not count
    Entity_ComputeExtents(e, min, max);
    EXPECT_EQ(min.x, 10000000.0f);
    KeepForRelease(e);
}

// The entity's own turn and offset do not enter its extents. The part's vertex lands at its offset
// (0, 0, 10), so x spans 0 to 1 and z spans 3 to 10. The farthest point from (0, 0, 10) is (1, 2,
// 3), which gives sqrt(1 + 4 + 49).
TEST_F(EntitySvcTest, ExtentsAreInTheEntitysOwnFrame) {
    Entity* e = NewRoot();
    e->local = Matrix_FromEuler(0.0f, 0.5f * kPi, 0.0f, 100.0, 0.0, 0.0);  // turned and moved
    GiveGeometry(e, {{1, 2, 3}});
    Entity* part = Entity_New(e);
    part->local.posit = DVector{0.0, 0.0, 10.0};
    GiveGeometry(part, {{0, 0, 0}});
    Vector min, max;
    Entity_ComputeExtents(e, min, max);
    EXPECT_NEAR(min.x, 0.0f, 1e-4f);
    EXPECT_NEAR(max.x, 1.0f, 1e-4f);
    EXPECT_NEAR(min.z, 3.0f, 1e-4f);
    EXPECT_NEAR(max.z, 10.0f, 1e-4f);
    EXPECT_NEAR(Entity_ComputeRadius(e, 0, 0, 10), std::sqrt(1.0f + 4.0f + 49.0f), 1e-4f);
    KeepForRelease(e);
}

// Octant of b - a in eighths of a turn, rounded and taken modulo 8. For example, 0.12π / 0.25π is
// 0.48, which gives 0, and 0.13π gives 0.52, which gives 1. A difference of -0.5π is -2, which
// gives 6. A full turn gives 8, which gives 0. 1e30 and NaN give 0.
TEST_F(EntitySvcTest, TheOctantOfAnAngleDifferenceRoundsToTheNearestEighth) {
    struct Case {
        float a, b;
        int octant;
    } cases[] = {
        {0.0f, 0.0f, 0},          {0.0f, 0.25f * kPi, 1},  {0.0f, 0.5f * kPi, 2},  {0.0f, 0.75f * kPi, 3},
        {0.0f, kPi, 4},           {0.0f, -0.75f * kPi, 5}, {0.0f, -0.5f * kPi, 6}, {0.0f, -0.25f * kPi, 7},
        {1.0f, 1.0f + 0.1f, 0},   {0.0f, 0.12f * kPi, 0},  {0.0f, 0.13f * kPi, 1}, {0.5f * kPi, 0.0f, 6},
        {0.0f, 2.0f * kPi, 0},    {0.0f, 1e30f, 0},        {0.0f, NAN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Angle_Octant(c.a, c.b), c.octant) << c.a << " " << c.b;
}

class EntityCacheTest : public ObjkrFixture {
protected:
    // Places a root at the given point and registers it with Entities_Add, so the cache functions
    // can look it up.
    Entity* Placed(float x, float y, float z) {
        Entity* e = NewRoot();
        e->local.posit = DVector{x, y, z};
        Entities_Add(e, 0, nullptr, nullptr);
        return e;
    }
};

// For the offset (30, 40, 40), the pair value is 50, which leaves out one of the two 40
// components. Distance3D gives sqrt(4100). Asking b-to-a reuses the a-to-b entry, and the stored
// entry is found with the lower pointer first. The heading and vector flip sign with direction.
// Reset empties the pairs, but MaxCount keeps the high-water mark of 1.
TEST_F(EntityCacheTest, APairAskedBothWaysSharesOneEntry) {
    Entity* a = Placed(0, 0, 0);
    Entity* b = Placed(30, 40, 40);
    EXPECT_FLOAT_EQ(EntityPairs_GetValue(a, b), std::sqrt(30.0f * 30 + 40 * 40));
    EXPECT_EQ(EntityPairs_Count(), 1);
    EXPECT_FLOAT_EQ(EntityPairs_GetValue(b, a), std::sqrt(30.0f * 30 + 40 * 40));
    EXPECT_FLOAT_EQ(EntityPairs_GetDistance3D(b, a), std::sqrt(30.0f * 30 + 40 * 40 + 40 * 40));
    EXPECT_EQ(EntityPairs_Count(), 1);
    EXPECT_EQ(EntityCache_Count(), 2);

    float ab = EntityPairs_GetHeading(a, b);
    float ba = EntityPairs_GetHeading(b, a);
    EXPECT_FLOAT_EQ(ab, std::atan2(30.0f, 40.0f));
    EXPECT_NEAR(std::fabs(ab - ba), kPi, 1e-5f);
    Vector v;
    EntityPairs_GetVector(v, a, b);
    EXPECT_FLOAT_EQ(v.x, 30);
    EXPECT_FLOAT_EQ(v.y, 40);
    EntityPairs_GetVector(v, b, a);
    EXPECT_FLOAT_EQ(v.x, -30);
    EXPECT_FLOAT_EQ(v.z, -40);
    EXPECT_EQ(EntityPairs_Count(), 1);

    const Entity* low = std::less<const Entity*>()(a, b) ? a : b;
    const Entity* high = low == a ? b : a;
    EXPECT_NE(EntityPairs_Find(low, high), nullptr);

    EntityPairs_Reset();
    EXPECT_EQ(EntityPairs_Count(), 0);
    EXPECT_EQ(EntityPairs_MaxCount(), 1);
    EXPECT_EQ(EntityPairs_Find(low, high), nullptr);
}

// The vertices at x = ±2 give a centre at the entity's position, (5, _, 7), and a radius of 2. The
// heading is atan2(front.x, front.z), and GetHeading2 agrees with it. A null entity gives a radius
// of 0 and a pair value of 0.
TEST_F(EntityCacheTest, EntityEntriesHoldHeadingCentreAndRadius) {
    Entity* e = NewRoot();
    e->local = Matrix_FromEuler(0.0f, 0.3f, 0.0f, 5.0, 6.0, 7.0);
    GiveGeometry(e, {{-2, 0, 0}, {2, 0, 0}});
    Entities_Add(e, 0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(EntityCache_GetHeading(e), std::atan2(e->local.front.x, e->local.front.z));
    EXPECT_FLOAT_EQ(EntityCache_GetHeading2(e), EntityCache_GetHeading(e));
    Vector c;
    EntityCache_GetCentre(c, e);
    EXPECT_FLOAT_EQ(c.x, 5);
    EXPECT_FLOAT_EQ(c.z, 7);
    EXPECT_FLOAT_EQ(EntityCache_GetRadius(e), 2);
    EXPECT_EQ(EntityCache_Count(), 1);
    EXPECT_EQ(EntityCache_GetRadius(nullptr), 0.0f);
    EXPECT_EQ(EntityPairs_GetValue(e, nullptr), 0.0f);
}

TEST_F(EntityCacheTest, FullCachesComputeUncachedInsteadOfWritingPastTheirEnd) {
    // 96 entities make 4560 pairs: more than both caches hold.
    std::vector<Entity*> es;
    // es[i] sits at (i, 0, 2i), so any pair at index gap k is sqrt(k² + 4k²) apart.
    for (int i = 0; i < 96; ++i) es.push_back(Placed(float(i), 0, float(2 * i)));
    std::vector<Entity*> more;
    // Filling the entity cache with these first leaves no room for es, so every later lookup for
    // es is computed without being stored.
    for (int i = 0; i < kEntityCacheSize; ++i) more.push_back(Placed(float(i), 1, 0));
    for (Entity* e : more) EntityCache_GetRadius(e);
    for (Entity* e : es) EntityCache_GetRadius(e);
    EXPECT_EQ(EntityCache_Count(), kEntityCacheSize);
    Vector c;
    EntityCache_GetCentre(c, es[95]);  // not cached, still right
    EXPECT_FLOAT_EQ(c.x, 95);
    EXPECT_FLOAT_EQ(c.z, 190);

    // All 4560 pair values must stay right, although the pair cache stops growing at
    // kPairCacheSize entries.
    for (size_t i = 0; i < es.size(); ++i)
        for (size_t j = i + 1; j < es.size(); ++j) {
            float d = EntityPairs_GetValue(es[i], es[j]);
            float dx = float(j - i), dz = float(2 * (j - i));
            ASSERT_FLOAT_EQ(d, std::sqrt(dx * dx + dz * dz)) << i << " " << j;
        }
    EXPECT_EQ(EntityPairs_Count(), kPairCacheSize);
    EXPECT_EQ(EntityPairs_MaxCount(), kPairCacheSize);
    Vector v;
    EntityPairs_GetVector(v, es[95], es[94]);
    EXPECT_FLOAT_EQ(v.x, -1);
    EXPECT_FLOAT_EQ(v.z, -2);
}

// The static variable lets the captureless callback report which owner PhysBody_Free hands to
// destroyPhysOwner. A new body has mass 1500, so invMass is 1/1500, factorK is 1500 and massOverK
// is 1. invSpeed is 1e30 and there is no contact hit.
TEST_F(EntitySvcTest, TheCraftPhysicsRecordStartsAtRestWithMass1500) {
    static void* destroyed = nullptr;
    destroyed = nullptr;
    Classfnc_Owners().destroyPhysOwner = [](void* owner) { destroyed = owner; };
    PhysBody* body = PhysBody_New();
    EXPECT_FLOAT_EQ(body->dynamics.mass, 1500);
    EXPECT_FLOAT_EQ(body->dynamics.invMass, 1.0f / 1500);
    EXPECT_FLOAT_EQ(body->dynamics.factorK, 1500);
    EXPECT_FLOAT_EQ(body->dynamics.massOverK, 1);
    EXPECT_FLOAT_EQ(body->dynamics.invSpeed, 1e30f);
    EXPECT_EQ(body->contact.hit, 0);
    int owner = 0;
    body->owner = &owner;
    PhysBody_Free(body);
    EXPECT_EQ(destroyed, &owner);
}

// SetCockpitPart finds the seat two levels below the craft and stores it in the craft's PhysBody
// class data. The camera callback sums its argument. The sum stays at 0 until the craft carries
// kEntityUser, and reaches 1 after the next call.
TEST_F(EntitySvcTest, CockpitPartIsTheFirstDescendantOfType40AndTheUsersCameraIsTold) {
    static int resets = 0;
    resets = 0;
    Objkr_Services().cameraReset = [](int full) { resets += full; };
    Entity* craft = NewRoot();
    Classfnc_SetClass(craft, kTypeCraft);
    Entity* hull = Entity_New(craft);
    Entity* seat = Entity_New(hull);
    seat->type = kTypeCockpitPart;
    Entity_SetCockpitPart(craft);
    EXPECT_EQ(static_cast<PhysBody*>(craft->classData)->cockpitPart, seat);
    EXPECT_EQ(resets, 0);
    craft->flags |= kEntityUser;
    Entity_SetCockpitPart(craft);
    EXPECT_EQ(resets, 1);
    KeepForRelease(craft);
}

}  // namespace
