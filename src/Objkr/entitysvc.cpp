/*
 * Keeps entity trees linked, counted and measured. Attaching, detaching and releasing move use
 * counts through a whole subtree, and a record is freed once its count reaches 0. Parent lookups
 * climb the `up` links and store their answer in a table indexed by address, so every function
 * that relinks an entity clears that entry. The per-frame entity and pair caches are fixed arrays
 * with index chains in hash buckets. The first lookup sets them up lazily, EntityPairs_Reset
 * empties them, and once full they hand out one scratch entry that the next full-cache call
 * overwrites.
 */
#include "Objkr/entitysvc.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "Objkr/classfnc.h"
#include "Objkr/parentmemo.h"
#include "core/debug.h"
#include "platform/statereset.h"

namespace {

// Applies fn to every descendant of e: its children and all their siblings, recursively.
template <typename Fn>
void ForEachDescendant(Entity* e, Fn&& fn) {
    // Visits only e's descendants, never e itself or its siblings. The recursion goes as deep as
    // the tree.
    for (Entity* c = e->child; c; c = c->next) {
        fn(c);
        ForEachDescendant(c, fn);
    }
}

// Pre-order search of e and its subtree; e's later siblings are not searched.
template <typename Pred>
Entity* FindRecursive(Entity* e, Pred&& pred) {
    if (pred(e)) return e;
    for (Entity* c = e->child; c; c = c->next)
        if (Entity* found = FindRecursive(c, pred)) return found;
    return nullptr;
}

// Depth first below e (e itself first), a node's subtree before its later siblings; at most
// kEntityWalkStack levels are remembered.
template <typename Pred>
Entity* FindIterative(Entity* e, Pred&& pred) {
    if (!e) return nullptr;
    if (pred(e)) return e;
    // Each stack slot holds the sibling to resume with after a subtree, which may be null; the
    // while loop below pops past null slots. For a child A with child A1 and sibling B: A matches
    // nothing, B is pushed, A1 is tested, A1 has no next, so B is popped.
    Entity* stack[kEntityWalkStack];
    int depth = 0;
    bool warned = false;
    Entity* cur = e->child;
    while (cur) {
        if (pred(cur)) return cur;
        Entity* after = cur->next;
        if (cur->child) {
            if (depth < kEntityWalkStack) {
                stack[depth++] = after;
                cur = cur->child;
                continue;
            }
            // The warning is given at most once per call, however many subtrees are skipped at the
            // depth limit.
            if (!warned) {
                Debug_Printf("warning: entity tree deeper than %d levels; the deeper parts are not searched\n",
                             kEntityWalkStack);
                warned = true;
            }
        }
        cur = after;
        while (!cur && depth > 0) cur = stack[--depth];
    }
    return nullptr;
}

// ---- bounds -------------------------------------------------------------------------------

// Visits the level-0 vertices of e, its later siblings and their descendants, each brought
// into the frame `toFrame` after the local matrices down from `parentFrame`.
template <typename Fn>
void ForEachVertex(const Entity* first, const Matrix& parentFrame, Fn&& fn) {
    // A not-drawn node only skips its own vertices; its children are still composed with its
    // matrix and visited.
    for (const Entity* n = first; n; n = n->next) {
        Matrix m;
        Matrix_Multiply(m, n->local, parentFrame);
        if (!(n->flags & kEntityNotDrawn)) {
            if (const Geometry* g = Entity_LevelZeroGeometry(n)) {
                if (g->vertices) {
                    for (int i = 0; i < g->vertexCount; ++i) {
                        DVector p = Matrix_TransformPoint(g->vertices[i], m);
                        fn(p);
                    }
                }
            }
        }
        if (n->child) ForEachVertex(n->child, m, fn);
    }
}

// The frame that brings the entity's parent frame into the entity's own frame.
Matrix InverseOf(const Entity* e) {
    // Passed as the parent frame in the bounds code, this cancels the entity's own local matrix,
    // so its vertices come out in its own frame and its later siblings relative to it.
    Matrix inv;
    Matrix_Invert(inv, e->local);
    return inv;
}

// ---- caches -------------------------------------------------------------------------------
EntityCacheEntry g_cache[kEntityCacheSize];
// Heads of the 113 bucket chains: an index into g_cache, with -1 for an empty chain.
int32_t g_cacheHeads[kEntityCacheHeads];
int g_cacheCount = 0;
int g_cacheMax = 0;
// Returned when all 200 entries are used; each full-cache add overwrites it.
EntityCacheEntry g_cacheScratch;

EntityPairEntry g_pairs[kPairCacheSize];
int32_t g_pairHeads[kPairCacheHeads];
int g_pairCount = 0;
int g_pairMax = 0;
EntityPairEntry g_pairScratch;

bool g_cachesInitialised = false;

// Zero-filled heads would point every bucket at entry 0, so the heads must be set to -1 before the
// first lookup or add.
void EnsureCaches() {
    if (!g_cachesInitialised) EntityPairs_Reset();
}

// The pointer is cut to 32 bits only to pick a bucket; lookups still compare full pointers, so a
// collision only makes a chain longer.
uint32_t AddressKey(const Entity* e) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e)); }

// Angle from +z towards +x. For example, dx 1 and dz 0 gives about 1.5708. A zero vector returns
// 0.
float Heading(float dx, float dz) {
    if (dx == 0.0f && dz == 0.0f) return 0.0f;
    return std::atan2(dx, dz);
}

void FillCacheEntry(EntityCacheEntry& entry, const Entity* e) {
    entry.entity = e;
    // heading2 starts equal to heading; nothing in this file sets it apart.
    entry.heading = Heading(e->local.front.x, e->local.front.z);
    entry.heading2 = entry.heading;
    float cr[4];
    EntityRec_GetCentreAndRadius(cr, e);
    entry.centre = Vector{cr[0], cr[1], cr[2]};
    entry.radius = cr[3];
    entry.next = -1;
}

// Find comes first because EntityCache_Add never checks for an existing entry and would chain a
// duplicate.
const EntityCacheEntry* FindOrAddEntity(const Entity* e) {
    if (const EntityCacheEntry* found = EntityCache_Find(e)) return found;
    return EntityCache_Add(e);
}

const EntityPairEntry* FindOrAddPair(const Entity* a, const Entity* b) {
    // Ordered by address: the pair (a, b) and the pair (b, a) share one entry.
    const bool aLow = std::less<const Entity*>()(a, b);
    const Entity* low = aLow ? a : b;
    const Entity* high = aLow ? b : a;
    if (const EntityPairEntry* found = EntityPairs_Find(low, high)) return found;
    // EntityPairs_Add takes its arguments high first, unlike EntityPairs_Find.
    return EntityPairs_Add(high, low);
}

}  // namespace

// ---- linking and counting -----------------------------------------------------------------

void Entity_Unlink(Entity* e) {
    if (!e) return;
    Entity* up = e->up;
    if (up) {
        // `up` is the parent when e is the first child and the previous sibling otherwise, so
        // exactly one of these links points at e.
        if (up->child == e)
            up->child = e->next;
        else if (up->next == e)
            up->next = e->next;
    }
    // The next sibling's `up` changes here, which already makes its remembered parent miss on the
    // next lookup.
    if (e->next) e->next->up = up;
    e->up = nullptr;
    e->next = nullptr;
    EntityParent_Forget(e);
}

void Entity_AttachChild(Entity* child, Entity* parent) {
    if (!child || !parent) return;
    child->next = parent->child;
    // The old first child now has the new child as its previous sibling.
    if (parent->child) parent->child->up = child;
    parent->child = child;
    child->up = parent;
    EntityParent_Forget(child);
    child->state = parent->state;
    // Every node of the child's subtree gains the parent's count less one. A child with count 1
    // under a parent with count 3 ends at 3.
    Entity_AddToCounts(child, int(parent->useCount) - 1);
}

void Entity_Detach(Entity* e) {
    if (!e) return;
    // The parent has to be found before unlinking, because the lookup climbs the links. The
    // subtraction undoes what Entity_AttachChild added.
    if (Entity* p = Entity_GetParent(e)) Entity_AddToCounts(e, -(int(p->useCount) - 1));
    Entity_Unlink(e);
}

void Entity_AddToCounts(Entity* e, int n) {
    if (!e) return;
    // The count is 16 bits and wraps on overflow or underflow; the cast makes that explicit.
    e->useCount = static_cast<uint16_t>(e->useCount + n);
    ForEachDescendant(e, [n](Entity* d) { d->useCount = static_cast<uint16_t>(d->useCount + n); });
}

void Entity_AddRefTree(Entity* e) { Entity_AddToCounts(e, 1); }

// A count of 1 means this is the last reference, so the tree is released instead of decremented.
void Entity_Unref(Entity* e) {
    if (!e) return;
    if (e->useCount > 1)
        Entity_AddToCounts(e, -1);
    else
        Entity_Release(e);
}

Entity* Entity_UnrefIfShared(Entity* e) {
    if (!e) return nullptr;
    // A released entity still alive because of other holders gives up this holder's reference. The
    // caller gets null and must stop using it.
    if (e->state == kEntityReleased) {
        Entity_Unref(e);
        return nullptr;
    }
    return e;
}

int Entity_Release(Entity* e) {
    if (!e) return 0;
    Entity* parent = Entity_GetParent(e);
    // Each node in the subtree loses the parent's count, or 1 for a root. A root with count 1
    // therefore reaches 0 and is freed.
    int n = parent ? parent->useCount : 1;
    Entity_Unlink(e);
    return Entity_ReleaseTree(e, 1, n);
}

int Entity_ReleaseTree(Entity* e, int depth, int n) {
    if (!e) return 0;
    // Post-order: children and their sibling chains are settled before the node itself, so freed
    // children have already unlinked themselves by the time the node is freed. At depth 1, e's own
    // siblings are left alone.
    if (e->child) Entity_ReleaseTree(e->child, depth + 1, n);
    if (depth > 1 && e->next) Entity_ReleaseTree(e->next, depth + 1, n);
    int remaining = int(e->useCount) - n;
    if (remaining < 0) remaining = 0;
    e->useCount = static_cast<uint16_t>(remaining);
    // Id and state are cleared even when references remain, so remaining holders find it released
    // through Entity_UnrefIfShared.
    e->id = 0;
    e->state = kEntityReleased;
    if (remaining == 0) Entity_FreeRecord(e);
    return remaining;
}

void Entity_FreeRecord(Entity* e) {
    if (!e) return;
    Entity_Unlink(e);
    // Children still held elsewhere become roots of their own.
    if (e->child) {
        // Only the first child pointed at this record; the others point at their previous siblings
        // and stay one chain, whose first member becomes its root.
        e->child->up = nullptr;
        EntityParent_ForgetChain(e->child);
    }
    e->child = nullptr;
    Classfnc_FreeData(e->type, e->classData);
    e->classData = nullptr;
    e->type = 0;
    EntityServices& s = Objkr_Services();
    s.freeGeomList(e);
    s.unbindTexture(e);
    // The light is removed only for records that carry the light flag.
    if (e->flags & kEntityHasLight) s.removeLight(e);
    e->id = 0;
    EntityAlloc_Recycle(e);
}

// ---- walks and lookups --------------------------------------------------------------------

namespace {

// Direct-mapped by the entity's address: a slot holds the latest entity asked for there.
struct ParentMemo {
    // The entry is valid only while the entity's `up` still equals `up`; any relink changes it and
    // the lookup walks again.
    const Entity* entity = nullptr;
    const Entity* up = nullptr;  // the entity's `up` when its parent was found
    Entity* parent = nullptr;
};
constexpr int kParentMemoBits = 14;
constexpr size_t kParentMemoSize = size_t{1} << kParentMemoBits;
ParentMemo g_parentMemo[kParentMemoSize];

size_t ParentMemoSlot(const Entity* e) {
    // Fibonacci hashing: records a fixed stride apart spread over all the slots.
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e));
    return static_cast<size_t>(((bits >> 3) * 0x9E3779B97F4A7C15ull) >> (64 - kParentMemoBits));
}

}  // namespace

void EntityParent_Forget(const Entity* e) {
    if (!e) return;
    ParentMemo& memo = g_parentMemo[ParentMemoSlot(e)];
    // A slot now used by another entity is left untouched.
    if (memo.entity == e) memo = ParentMemo{};
}

void EntityParent_ForgetChain(const Entity* first) {
    for (const Entity* e = first; e; e = e->next) EntityParent_Forget(e);
}

void EntityParent_ForgetAll() {
    for (ParentMemo& memo : g_parentMemo) memo = ParentMemo{};
}

Entity* Entity_GetParent(const Entity* e) {
    if (!e) return nullptr;
    if (!e->up) return nullptr;
    ParentMemo& memo = g_parentMemo[ParentMemoSlot(e)];
    if (memo.entity == e && memo.up == e->up) return memo.parent;
    Entity* parent = nullptr;
    // Only an answer found through ordinary sibling links (each `up` the sibling whose `next` it
    // is) is kept: then only a change to the entity's own links, or its chain cut loose, can
    // change it. An `up` set by hand outside the chain leaves the answer to the walk each time.
    bool ordinary = true;
    const Entity* cur = e;
    // Climbs previous-sibling links until it reaches a node whose `child` is cur. For a third
    // child e: B->next is e, A->next is B, and P->child is A, so the parent is P. A chain that
    // ends at a null `up` has no parent.
    while (Entity* up = cur->up) {
        if (up->child == cur) {
            parent = up;
            break;
        }
        if (up->next != cur) ordinary = false;
        cur = up;
    }
    if (ordinary) {
        memo.entity = e;
        memo.up = e->up;
        memo.parent = parent;
    }
    return parent;
}

Entity* Entity_GetRoot(const Entity* e) {
    if (!e) return nullptr;
    const Entity* cur = e;
    while (cur->up) cur = cur->up;
    return const_cast<Entity*>(cur);
}

Entity* Entity_FindType(Entity* e, int32_t type) {
    if (!e) return nullptr;
    return FindRecursive(e, [type](const Entity* x) { return x->type == type; });
}

Entity* Entity_FindTypeIter(Entity* e, int32_t type) {
    return FindIterative(e, [type](const Entity* x) { return x->type == type; });
}

Entity* Entity_FindFlag(Entity* e, uint32_t bits) {
    if (!e) return nullptr;
    return FindRecursive(e, [bits](const Entity* x) { return (x->flags & bits) != 0; });
}

void Entity_SetFlagTree(Entity* e, uint32_t bits) {
    if (!e) return;
    e->flags |= bits;
    ForEachDescendant(e, [bits](Entity* d) { d->flags |= bits; });
}

void Entity_ClearFlagTree(Entity* e, uint32_t bits) {
    if (!e) return;
    e->flags &= ~bits;
    ForEachDescendant(e, [bits](Entity* d) { d->flags &= ~bits; });
}

// Types 1, 3, 4 and 6 count as dynamic, and 2, 5, 7, 8 and 10 as static; every other type is
// neither.
int Entity_IsDynamic(int32_t type) { return type == 1 || type == 3 || type == 4 || type == 6; }
int Entity_IsDynamicSafe(const Entity* e) { return e ? Entity_IsDynamic(e->type) : 0; }
int Entity_IsStatic(int32_t type) { return type == 2 || type == 5 || type == 7 || type == 8 || type == 10; }
int Entity_IsCraft(int32_t type) { return type == 1 || type == 6; }
int Entity_IsUser(const Entity* e) { return e && (e->flags & kEntityUser) ? 1 : 0; }
int Entity_IsNotUser(const Entity* e) { return Entity_IsUser(e) ? 0 : 1; }

void Entity_SetCockpitPart(Entity* e) {
    // The class data is read as a PhysBody only for craft types.
    if (!e || !Entity_IsCraft(e->type) || !e->classData) return;
    auto* body = static_cast<PhysBody*>(e->classData);
    body->cockpitPart = nullptr;
    // Each child subtree is searched in turn, stopping at the first hit; the entity itself is not
    // tested.
    for (Entity* c = e->child; c && !body->cockpitPart; c = c->next)
        body->cockpitPart = Entity_FindTypeIter(c, kTypeCockpitPart);
    if (Entity_IsUser(e)) Objkr_Services().cameraReset(1);
}

// ---- transforms ---------------------------------------------------------------------------

void Entity_GetTransformTo(Matrix& out, const Entity* e, const Entity* ancestor) {
    if (!e || e == ancestor) {
        out = kIdentityMatrix;
        return;
    }
    Matrix acc = e->local;
    // Multiplies up the parent chain and stops before the ancestor. If the ancestor is not on the
    // chain, the walk goes on to the root.
    for (const Entity* p = Entity_GetParent(e); p && p != ancestor; p = Entity_GetParent(p))
        Matrix_Multiply(acc, acc, p->local);
    out = acc;
}

int Entity_GetTransformToType(Entity* e, Matrix& out, int32_t type) {
    if (!e) return 0;
    Entity* found = Entity_FindTypeIter(e, type);
    // The iterative search tests the entity itself first, so a match on e returns 0 even if a
    // deeper match exists.
    if (!found || found == e) return 0;
    Entity_GetTransformTo(out, found, e);
    return 1;
}

void Entity_GetWorldPos(float out[3], const Entity* e) {
    Matrix m;
    Entity_GetTransformTo(m, e, nullptr);
    Entity_GetPosition(out, m);
}

void Entity_GetPosition(float out[3], const Matrix& m) {
    out[0] = float(m.posit.x);
    out[1] = float(m.posit.y);
    out[2] = float(m.posit.z);
}

int Angle_Octant(float a, float b) {
    // Non-finite input, such as NaN or infinity, returns 0.
    float v = (b - a + 6.6758842f) * 1.2732395f;
    if (!std::isfinite(v)) return 0;
    double f = std::floor(double(v));
    // Reduce before converting so that huge angles stay defined.
    f = std::fmod(f, 8.0);
    // fmod keeps the sign, and the mask folds negatives into 0..7. For example, f = -1 gives -1 &
    // 7 = 7.
    return static_cast<int>(static_cast<long long>(f)) & 7;
}

// ---- bounds -------------------------------------------------------------------------------

const Geometry* Entity_LevelZeroGeometry(const Entity* e) {
    const GeomList& list = e->geomList;
    if (list.items && list.count > 0) {
        // The low 16 bits are cleared, so a current key of 0x30002 looks for the item keyed
        // 0x30000. The first match wins.
        int32_t key = list.currentKey & ~0xFFFF;
        for (int i = 0; i < list.count; ++i)
            if (list.items[i].key == key) return list.items[i].geometry;
    }
    return e->geometry;
}

void Entity_ComputeExtents(const Entity* e, Vector& min, Vector& max) {
    min = Vector{kExtentsEmpty, kExtentsEmpty, kExtentsEmpty};
    max = Vector{-kExtentsEmpty, -kExtentsEmpty, -kExtentsEmpty};
    if (!e) return;
    Matrix inv = InverseOf(e);
    ForEachVertex(e, inv, [&](const DVector& p) {
        float x = float(p.x), y = float(p.y), z = float(p.z);
        if (x < min.x) min.x = x;
        if (y < min.y) min.y = y;
        if (z < min.z) min.z = z;
        if (x > max.x) max.x = x;
        if (y > max.y) max.y = y;
        if (z > max.z) max.z = z;
    });
}

float Entity_ComputeRadius(const Entity* e, float x, float y, float z) {
    if (!e) return 0.0f;
    Matrix frame = InverseOf(e);
    // Moving the frame's translation offsets every vertex by -(x, y, z) in e's frame, so the
    // result is the largest distance from that point. With no vertices it is 0.
    frame.posit.x -= x;
    frame.posit.y -= y;
    frame.posit.z -= z;
    float best = 0.0f;
    ForEachVertex(e, frame, [&](const DVector& p) {
        float px = float(p.x), py = float(p.y), pz = float(p.z);
        float sq = px * px + py * py + pz * pz;
        if (sq > best) best = sq;
    });
    return std::sqrt(best);
}

// ---- per-frame caches ---------------------------------------------------------------------

void EntityPairs_Reset() {
    for (int32_t& h : g_pairHeads) h = -1;
    for (int32_t& h : g_cacheHeads) h = -1;
    // The high-water marks are updated before the counts are cleared, so a peak reached since the
    // last add is not lost.
    if (g_cacheCount > g_cacheMax) g_cacheMax = g_cacheCount;
    if (g_pairCount > g_pairMax) g_pairMax = g_pairCount;
    g_cacheCount = 0;
    g_pairCount = 0;
    g_cachesInitialised = true;
}

// The arithmetic is unsigned and wraps before the modulo.
uint32_t EntityCache_Bucket(const Entity* e) { return (AddressKey(e) * 1741u + 2731u) % kEntityCacheHeads; }

uint32_t EntityPairs_Bucket(const Entity* low, const Entity* high) {
    // XOR makes the bucket the same for either order, but a lookup still needs low and high in the
    // stored order.
    return ((AddressKey(low) ^ AddressKey(high)) * 1741u + 2731u) % kPairCacheHeads;
}

const EntityCacheEntry* EntityCache_Find(const Entity* e) {
    if (!e) return nullptr;
    EnsureCaches();
    for (int32_t i = g_cacheHeads[EntityCache_Bucket(e)]; i >= 0; i = g_cache[i].next)
        if (g_cache[i].entity == e) return &g_cache[i];
    return nullptr;
}

const EntityCacheEntry* EntityCache_Add(const Entity* e) {
    if (!e) return nullptr;
    EnsureCaches();
    if (g_cacheCount >= kEntityCacheSize) {
        FillCacheEntry(g_cacheScratch, e);
        return &g_cacheScratch;
    }
    // New entries go at the head of their chain.
    int32_t index = g_cacheCount++;
    if (g_cacheCount > g_cacheMax) g_cacheMax = g_cacheCount;
    EntityCacheEntry& entry = g_cache[index];
    FillCacheEntry(entry, e);
    uint32_t bucket = EntityCache_Bucket(e);
    entry.next = g_cacheHeads[bucket];
    g_cacheHeads[bucket] = index;
    return &entry;
}

float EntityCache_GetHeading(const Entity* e) {
    // A null entity gets no entry, so it reads as 0 or a zero vector.
    const EntityCacheEntry* c = FindOrAddEntity(e);
    return c ? c->heading : 0.0f;
}

float EntityCache_GetHeading2(const Entity* e) {
    const EntityCacheEntry* c = FindOrAddEntity(e);
    return c ? c->heading2 : 0.0f;
}

void EntityCache_GetCentre(Vector& out, const Entity* e) {
    const EntityCacheEntry* c = FindOrAddEntity(e);
    out = c ? c->centre : Vector{0.0f, 0.0f, 0.0f};
}

float EntityCache_GetRadius(const Entity* e) {
    const EntityCacheEntry* c = FindOrAddEntity(e);
    return c ? c->radius : 0.0f;
}

const EntityPairEntry* EntityPairs_Find(const Entity* low, const Entity* high) {
    if (!low || !high) return nullptr;
    EnsureCaches();
    for (int32_t i = g_pairHeads[EntityPairs_Bucket(low, high)]; i >= 0; i = g_pairs[i].next)
        if (g_pairs[i].low == low && g_pairs[i].high == high) return &g_pairs[i];
    return nullptr;
}

const EntityPairEntry* EntityPairs_Add(const Entity* high, const Entity* low) {
    if (!low || !high) return nullptr;
    EnsureCaches();
    // Both centres are copied before anything else is added: a full entity cache hands out
    // one shared scratch entry.
    Vector l, h;
    EntityCache_GetCentre(l, low);
    EntityCache_GetCentre(h, high);
    EntityPairEntry entry{};
    entry.low = low;
    entry.high = high;
    // The vector runs from low to high. For centres (0,0,0) and (3,5,4), the ground distance is 5,
    // the distance is about 7.07 and the heading is about 0.6435.
    float dx = h.x - l.x, dy = h.y - l.y, dz = h.z - l.z;
    entry.groundDistance = std::sqrt(dx * dx + dz * dz);
    entry.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    entry.headingLowToHigh = Heading(dx, dz);
    entry.headingHighToLow = Heading(-dx, -dz);
    entry.lowToHigh = Vector{dx, dy, dz};
    entry.highToLow = Vector{-dx, -dy, -dz};
    entry.next = -1;
    // When the pair cache is full, the entry is computed but not chained, and the next full-cache
    // add overwrites it.
    if (g_pairCount >= kPairCacheSize) {
        g_pairScratch = entry;
        return &g_pairScratch;
    }
    int32_t index = g_pairCount++;
    if (g_pairCount > g_pairMax) g_pairMax = g_pairCount;
    uint32_t bucket = EntityPairs_Bucket(low, high);
    entry.next = g_pairHeads[bucket];
    g_pairs[index] = entry;
    g_pairHeads[bucket] = index;
    return &g_pairs[index];
}

float EntityPairs_GetValue(const Entity* a, const Entity* b) {
    const EntityPairEntry* p = (a && b) ? FindOrAddPair(a, b) : nullptr;
    return p ? p->groundDistance : 0.0f;
}

float EntityPairs_GetDistance3D(const Entity* a, const Entity* b) {
    const EntityPairEntry* p = (a && b) ? FindOrAddPair(a, b) : nullptr;
    return p ? p->distance : 0.0f;
}

float EntityPairs_GetHeading(const Entity* a, const Entity* b) {
    const EntityPairEntry* p = (a && b) ? FindOrAddPair(a, b) : nullptr;
    if (!p) return 0.0f;
    // The stored direction is chosen by which end a is. If a equals b, the vector is zero and the
    // heading is 0.
    return p->low == a ? p->headingLowToHigh : p->headingHighToLow;
}

void EntityPairs_GetVector(Vector& out, const Entity* a, const Entity* b) {
    const EntityPairEntry* p = (a && b) ? FindOrAddPair(a, b) : nullptr;
    if (!p) {
        out = Vector{0.0f, 0.0f, 0.0f};
        return;
    }
    out = p->low == a ? p->lowToHigh : p->highToLow;
}

int EntityCache_Count() { return g_cacheCount; }
int EntityPairs_Count() { return g_pairCount; }
int EntityPairs_MaxCount() { return g_pairMax; }
void EntityCaches_ResetAll() {
    // This empties both caches and marks them initialised; the maxima are then zeroed afterwards.
    EntityPairs_Reset();
    g_cacheMax = 0;
    g_pairMax = 0;
}
GV_STATE_RESET(State, EntityCaches_ResetAll);

// ---- craft physics record -----------------------------------------------------------------

PhysBody* PhysBody_New() {
    auto* body = new PhysBody{};
    EntityDynamics_Init(body->dynamics);
    // Records start with mass 1500 and factor 1500.
    EntityDynamics_SetMass(body->dynamics, 1500.0f, 1500.0f);
    CollisionBody_Init(body->contact);
    return body;
}

void PhysBody_Free(PhysBody* body) {
    if (!body) return;
    if (body->owner) {
        void* owner = body->owner;
        // The owner pointer is cleared before the destroy hook runs, so any path back into this
        // function during it skips the owner step. A null hook skips the destroy.
        body->owner = nullptr;
        if (auto destroy = Classfnc_Owners().destroyPhysOwner) destroy(owner);
    }
    delete body;
}
