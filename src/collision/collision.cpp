/*
 * Keeps each collidable entity record in one of three intrusive doubly linked lists (moving,
 * fixed, walkable), filled and emptied through the entity add and remove notifications that
 * Collision_Init registers. Each frame, Collision_ProcessFrame gives every moving record a box
 * swept over its motion. Either the sorted x sweep or the plain all-pairs walk then hands
 * candidate pairs to Collision_TestPair, which runs the shape tests and calls the collide
 * handlers. A deletion during that pass only clears the node's record, and the nodes left empty
 * are unlinked once the pass ends. One shared walk cursor visits moving records and then fixed
 * ones, and it survives removal of the node it stands on; the walkable list feeds
 * Collision_GetFloorHeight.
 */
#include "collision/collision.h"

#include <algorithm>
#include <vector>

#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/seams/audio.h"
#include "core/seams/world.h"

namespace {

// The list heads, indexed by CollisionListId. A node's list field names the head it sits under,
// which Unlink needs when the node is first in its list.
CollisionNode* g_heads[3] = {nullptr, nullptr, nullptr};
// The walk: the node it stands on and the list of that node.
CollisionNode* g_walkNode = nullptr;
// Stays kCollisionMoving until the walk runs off the end of the moving list, then becomes
// kCollisionStatic; WalkAdvance only crosses in that one direction.
int32_t g_walkList = kCollisionMoving;
// While the pair loop runs, a deleted record's node stays linked with its data cleared, so the
// loop can step from it; the pass frees such nodes when it ends.
bool g_inPass = false;
// Set when a deletion has already moved the walk onto the following node, so the next
// Collision_NextEntity takes the node it stands on instead of advancing again.
bool g_walkStepped = false;
// Set when a deletion during the pass left a cleared node linked. Collision_ProcessFrame then
// sweeps the moving and fixed lists for nodes with no record.
bool g_deferred = false;

// The entity's local matrix carries the record's local centre into world space, and the double
// result is narrowed to float.
Vector WorldCentre(const EntityTableRecord* r) {
    const DVector w = Matrix_TransformPoint(r->localCentre, r->entity->local);
    return Vector{static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.z)};
}

Vector MotionOf(Entity* e) {
    Vector v{0.0f, 0.0f, 0.0f};
    // Only the linear motion is asked for, since the third argument is null; v stays zero if the
    // call writes nothing.
    Classfnc_GetMotion(e, &v, nullptr);
    return v;
}

// Pushes a fresh node at the head, so the newest record is visited first. Returns null if
// allocation fails, and callers then leave the record without a node.
CollisionNode* Link(CollisionListId list, EntityTableRecord* record) {
    auto* node = new (std::nothrow) CollisionNode{};
    if (!node) return nullptr;
    node->data = record;
    node->list = list;
    node->next = g_heads[list];
    if (node->next) node->next->prev = node;
    g_heads[list] = node;
    return node;
}

// Frees only the floor entries. The polygons they point at belong to the entity's poly set and are
// left alone.
void FreeFloorPolys(CollisionNode* node) {
    for (FloorPolyNode* p = node->floorPolys; p;) {
        FloorPolyNode* next = p->next;
        delete p;
        p = next;
    }
    node->floorPolys = nullptr;
}

// Detaches the node from whichever list its list field names, then frees it along with its floor
// entries. The record's back pointer is not touched; callers clear it themselves.
void Unlink(CollisionNode* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        g_heads[node->list] = node->next;
    if (node->next) node->next->prev = node->prev;
    FreeFloorPolys(node);
    delete node;
}

// Frees a whole list without reading any record, so it also works on nodes whose records are
// already gone. Any pointers that records still hold to these nodes are left as they were.
void FreeList(CollisionListId list) {
    for (CollisionNode* n = g_heads[list]; n;) {
        CollisionNode* next = n->next;
        FreeFloorPolys(n);
        delete n;
        n = next;
    }
    g_heads[list] = nullptr;
}

// Moves the walk one node on, from the moving list into the static list.
void WalkAdvance() {
    if (!g_walkNode) return;
    g_walkNode = g_walkNode->next;
    // Running off the moving list moves the walk onto the fixed list's head; running off the fixed
    // list leaves the node null and ends the walk. The walkable list is never walked.
    if (!g_walkNode && g_walkList == kCollisionMoving) {
        g_walkList = kCollisionStatic;
        g_walkNode = g_heads[kCollisionStatic];
    }
}

// Steps the walk past a node about to go. The walk then already stands on the record that
// follows, and the next Collision_NextEntity returns that record instead of skipping it.
void StepWalkPast(CollisionNode* node) {
    // Only the node the walk stands on matters. Unlinking any other node leaves the walk's next
    // pointers intact.
    if (!node || g_walkNode != node) return;
    WalkAdvance();
    g_walkStepped = true;
}

// Adds a floor entry to node for each polygon whose normal has a y component above 0.4. It looks
// at e, its siblings and, up to kEntityWalkStack levels down, their children; with onlyType9 set,
// only entities of type 9 contribute. Entries are pushed at the front, so the list ends up in
// reverse visiting order, and a failed allocation just drops that polygon.
void CollectFloorPolys(CollisionNode* node, Entity* e, bool onlyType9, int depth) {
    for (; e; e = e->next) {
        if (e->polySet && (!onlyType9 || e->type == 9)) {
            for (const CollisionPoly* p = e->polySet->first; p; p = p->next) {
                // Written as a negated comparison so that a NaN component is dropped as well.
                if (!(p->b > 0.4f)) continue;
                auto* f = new (std::nothrow) FloorPolyNode{p, e->polySet->vertices, node->floorPolys};
                if (f) node->floorPolys = f;
            }
        }
        if (depth < kEntityWalkStack) CollectFloorPolys(node, e->child, onlyType9, depth + 1);
    }
}

}  // namespace

// Returns 1 for a non-null entity of type 8, 9 or 10, the only entities that
// Collision_FloorListAdd accepts.
int Entity_IsKind8To10(const Entity* e) { return e && e->type >= 8 && e->type <= 10 ? 1 : 0; }

void Collision_Init() {
    // A failed load may come back here without the teardown; the nodes it left are freed
    // without touching their (already cleared) records.
    FreeList(kCollisionMoving);
    FreeList(kCollisionStatic);
    FreeList(kCollisionWalkable);
    g_walkNode = nullptr;
    g_walkList = kCollisionMoving;
    g_walkStepped = false;
    // From here on, each added entity is shaped and sorted into a list, and each removed one goes
    // through DeleteCollisionEntity.
    Entities_AddNotify(Collision_OnEntityAdded);
    Entities_AddRemoveNotify([](EntityTableRecord* r) { DeleteCollisionEntity(r); });
}

// Unlike Collision_Init, this clears each live record's back pointers before freeing its nodes, so
// no record is left pointing at freed memory. Nodes cleared during a pass have no record and are
// skipped.
void Collision_Shutdown() {
    for (CollisionListId list : {kCollisionMoving, kCollisionStatic, kCollisionWalkable}) {
        for (CollisionNode* n = g_heads[list]; n; n = n->next) {
            if (!n->data) continue;
            // Both back pointers are checked against the node in hand, because one record can sit
            // in a collision list and in the walkable list at once.
            if (n->data->collisionNode == n) n->data->collisionNode = nullptr;
            if (n->data->floorNode == n) n->data->floorNode = nullptr;
        }
        FreeList(list);
    }
    g_walkNode = nullptr;
    g_walkList = kCollisionMoving;
    g_walkStepped = false;
}

// The shape is chosen first, because it decides whether the record gets a collision node at all. A
// kShapeNone record gets none, and a record that already has a node is not linked twice. Dynamic
// types go to the moving list; others go to the fixed list, whose box is set once here because the
// frame pass only refreshes moving boxes. The walkable list is tried whatever the shape.
void Collision_OnEntityAdded(EntityTableRecord* record) {
    if (!record || !record->entity) return;
    Collision_ChooseShape(record);
    if (record->shapeKind != kShapeNone && !record->collisionNode) {
        if (Entity_IsDynamic(record->entity->type)) {
            record->collisionNode = Link(kCollisionMoving, record);
        } else {
            record->collisionNode = Link(kCollisionStatic, record);
            Collision_SetStaticBox(record);
        }
    }
    Collision_FloorListAdd(record);
}

// Returns 1 for any record with an entity, whether or not it had nodes, and 0 with a trace
// otherwise.
int DeleteCollisionEntity(EntityTableRecord* record) {
    if (!record || !record->entity) {
        Debug_Trace("DeleteCollisionEntity called with NULL entity or objkr\n");
        return 0;
    }
    if (CollisionNode* node = record->collisionNode) {
        // The walk steps first, before the node is cleared or freed, so it never stands on a freed
        // node.
        StepWalkPast(node);
        // Part-shaped records own the poly sets built for their mesh parts, and those sets go with
        // the record.
        if (record->shapeKind == kShapeParts) Collision_FreePolySets(record->entity);
        // During the pair pass the node stays linked with its record cleared, so the pass loops
        // holding it can still step on from it.
        if (g_inPass) {
            node->data = nullptr;
            g_deferred = true;
        } else {
            Unlink(node);
        }
        record->collisionNode = nullptr;
    }
    Collision_FloorListRemove(record);
    return 1;
}

// Builds the axis-aligned box that covers the centre's path over one frame, from the centre to the
// centre plus motion times frame time, grown by the radius on every side. For example, centre x
// 10, motion x -4, dt 0.5 and radius 1 give an end x of 8 and a box x from 7 to 11. The box is
// stored as min x, y, z and then max x, y, z.
void Collision_UpdateSweptBox(EntityTableRecord* r) {
    const Vector c = WorldCentre(r);
    const float rad = r->radius;
    const float dt = Objkr_Services().frameTime();
    const Vector v = MotionOf(r->entity);
    const float end[3] = {c.x + v.x * dt, c.y + v.y * dt, c.z + v.z * dt};
    const float start[3] = {c.x, c.y, c.z};
    for (int i = 0; i < 3; ++i) {
        r->sweptBox[i] = (start[i] < end[i] ? start[i] : end[i]) - rad;
        r->sweptBox[i + 3] = (start[i] < end[i] ? end[i] : start[i]) + rad;
    }
}

// For a fixed record the box surrounds only the current centre, with no motion, and the centre is
// also cached in worldCentre.
void Collision_SetStaticBox(EntityTableRecord* r) {
    const Vector c = WorldCentre(r);
    r->worldCentre = c;
    const float rad = r->radius;
    r->sweptBox[0] = c.x - rad;
    r->sweptBox[1] = c.y - rad;
    r->sweptBox[2] = c.z - rad;
    r->sweptBox[3] = c.x + rad;
    r->sweptBox[4] = c.y + rad;
    r->sweptBox[5] = c.z + rad;
}

namespace {

// Set through Collision_SetBroadPhase: true runs PassSorted, false runs PassAllPairs.
bool g_broadPhase = true;

// A record's extent along x for the sweep; wild when the box gives no order along x (a NaN
// bound, or a maximum below its minimum): such a record is paired with every other one.
struct Span {
    float lo, hi;
    // The position in g_moving or in g_static, whichever list the moving flag names.
    uint32_t index;
    bool moving;
};
// The negated <= makes a NaN on either bound count as wild.
bool Wild(const EntityTableRecord* r) { return !(r->sweptBox[0] <= r->sweptBox[3]); }

// Snapshots of the two lists in walk order, taken at the start of CollectPairs; the indices in the
// pair keys point into these.
std::vector<CollisionNode*> g_moving, g_static;
std::vector<Span> g_spans;
std::vector<uint32_t> g_wildMoving, g_wildStatic;
// In g_movingPairs both halves index g_moving, with the smaller index in the high half. In
// g_staticPairs the high half indexes g_moving and the low half indexes g_static.
std::vector<uint64_t> g_movingPairs, g_staticPairs;

// Puts first in the high 32 bits, so sorting the keys sorts by first and then by second. For
// example, (2, 5) becomes 0x0000000200000005 and sorts before (3, 0).
uint64_t PairKey(uint32_t first, uint32_t second) { return uint64_t(first) << 32 | second; }

// The pair test's own first refusal on the other two axes: such a pair needs no place in the
// order at all.
bool ApartOnYZ(const EntityTableRecord* a, const EntityTableRecord* b) {
    for (int i = 1; i < 3; ++i)
        if (a->sweptBox[i + 3] < b->sweptBox[i] || a->sweptBox[i] > b->sweptBox[i + 3]) return true;
    return false;
}

// Every pair whose swept boxes can overlap along x, as (moving index, other index) keys sorted
// into the order the all-pairs walk meets them. Pairs apart along x never touch, so the
// remaining tests see exactly the pairs that walk would hand them, in the same order.
void CollectPairs() {
    g_moving.clear();
    g_static.clear();
    for (CollisionNode* n = g_heads[kCollisionMoving]; n; n = n->next) g_moving.push_back(n);
    for (CollisionNode* n = g_heads[kCollisionStatic]; n; n = n->next) g_static.push_back(n);
    g_spans.clear();
    g_wildMoving.clear();
    g_wildStatic.clear();
    g_movingPairs.clear();
    g_staticPairs.clear();
    auto add = [](const std::vector<CollisionNode*>& nodes, bool moving) {
        for (uint32_t i = 0; i < nodes.size(); ++i) {
            const EntityTableRecord* r = nodes[i]->data;
            if (!r) continue;  // left by a deletion; the walk skips it as well
            if (Wild(r))
                (moving ? g_wildMoving : g_wildStatic).push_back(i);
            else
                g_spans.push_back(Span{r->sweptBox[0], r->sweptBox[3], i, moving});
        }
    };
    add(g_moving, true);
    add(g_static, false);
    // Sorting by lower x bound means each span only needs checking against later spans, up to the
    // first one that starts beyond its upper bound. std::sort is not stable, but the keys are
    // sorted again at the end, so span order never reaches the output.
    std::sort(g_spans.begin(), g_spans.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
    for (size_t p = 0; p < g_spans.size(); ++p) {
        const Span& a = g_spans[p];
        const EntityTableRecord* ra = (a.moving ? g_moving : g_static)[a.index]->data;
        // Spans are sorted by lo, so once one starts past a.hi none after it can overlap a along
        // x. Equal bounds still count as overlap, as they do in the pair test.
        for (size_t q = p + 1; q < g_spans.size() && !(g_spans[q].lo > a.hi); ++q) {
            const Span& b = g_spans[q];
            // Two fixed records are never paired.
            if (!(a.moving || b.moving)) continue;
            if (ApartOnYZ(ra, (b.moving ? g_moving : g_static)[b.index]->data)) continue;
            // Moving pairs carry the smaller index first, which matches the all-pairs walk, where
            // a node only meets the nodes after it.
            if (a.moving && b.moving)
                g_movingPairs.push_back(PairKey(std::min(a.index, b.index), std::max(a.index, b.index)));
            else if (a.moving)
                g_staticPairs.push_back(PairKey(a.index, b.index));
            else if (b.moving)
                g_staticPairs.push_back(PairKey(b.index, a.index));
        }
    }
    // Wild records have no x span, so each is paired by brute force with every live record and
    // filtered only on y and z.
    const uint32_t movingCount = static_cast<uint32_t>(g_moving.size());
    for (uint32_t w : g_wildMoving) {
        for (uint32_t i = 0; i < movingCount; ++i) {
            if (i == w || !g_moving[i]->data) continue;
            // A pair of two wild records is added once.
            if (Wild(g_moving[i]->data) && i < w) continue;
            if (ApartOnYZ(g_moving[w]->data, g_moving[i]->data)) continue;
            g_movingPairs.push_back(PairKey(std::min(i, w), std::max(i, w)));
        }
        for (uint32_t s = 0; s < g_static.size(); ++s)
            if (g_static[s]->data && !ApartOnYZ(g_moving[w]->data, g_static[s]->data))
                g_staticPairs.push_back(PairKey(w, s));
    }
    // Wild moving records have already been paired with every fixed record above, wild ones
    // included, so they are skipped here.
    for (uint32_t s : g_wildStatic)
        for (uint32_t i = 0; i < movingCount; ++i)
            if (g_moving[i]->data && !Wild(g_moving[i]->data) && !ApartOnYZ(g_moving[i]->data, g_static[s]->data))
                g_staticPairs.push_back(PairKey(i, s));
    // Sorting puts the keys in the all-pairs order: by moving index first, then by the partner's
    // position in its list.
    std::sort(g_movingPairs.begin(), g_movingPairs.end());
    std::sort(g_staticPairs.begin(), g_staticPairs.end());
}

// Tests each moving node against every later moving node, then against every fixed node. Checking
// a->data in the loop conditions stops testing a as soon as a handler deletes its record, and
// cleared partners are skipped.
void PassAllPairs() {
    for (CollisionNode* a = g_heads[kCollisionMoving]; a; a = a->next) {
        for (CollisionNode* b = a->next; b && a->data; b = b->next) {
            if (b->data) Collision_TestPair(a->data, b->data);
        }
        for (CollisionNode* s = g_heads[kCollisionStatic]; s && a->data; s = s->next) {
            if (s->data) Collision_TestPair(a->data, s->data);
        }
    }
}

// Walks the moving snapshot index by index while m and st act as cursors into the two sorted key
// lists, so each index consumes exactly its own keys in the all-pairs order.
void PassSorted() {
    CollectPairs();
    // Fixed records are pushed at the head, so a changed head is how an insertion made during the
    // pass shows up.
    CollisionNode* const staticHead = g_heads[kCollisionStatic];
    size_t m = 0, st = 0;
    for (uint32_t i = 0; i < g_moving.size(); ++i) {
        CollisionNode* a = g_moving[i];
        // The cursor advances even after a's record is cleared, so this index's remaining keys are
        // used up and the next index starts on its own keys.
        for (; m < g_movingPairs.size() && (g_movingPairs[m] >> 32) == i; ++m) {
            CollisionNode* b = g_moving[static_cast<uint32_t>(g_movingPairs[m])];
            if (!a->data) continue;
            if (b->data) Collision_TestPair(a->data, b->data);
        }
        if (g_heads[kCollisionStatic] != staticHead) {
            // A handler added a fixed record: the walk over the fixed list meets it too.
            for (; st < g_staticPairs.size() && (g_staticPairs[st] >> 32) == i; ++st) {}
            for (CollisionNode* s = g_heads[kCollisionStatic]; s && a->data; s = s->next)
                if (s->data) Collision_TestPair(a->data, s->data);
            continue;
        }
        for (; st < g_staticPairs.size() && (g_staticPairs[st] >> 32) == i; ++st) {
            CollisionNode* s = g_static[static_cast<uint32_t>(g_staticPairs[st])];
            if (!a->data) continue;
            if (s->data) Collision_TestPair(a->data, s->data);
        }
    }
}

}  // namespace

void Collision_SetBroadPhase(bool on) { g_broadPhase = on; }

// Does nothing when no record moves, since fixed records are never tested against each other. The
// order is: refresh the moving boxes, run the pass with deletions deferred, then unlink the nodes
// cleared during it.
void Collision_ProcessFrame() {
    if (!g_heads[kCollisionMoving]) return;
    // Fixed boxes are not refreshed here; they keep what Collision_SetStaticBox gave them.
    for (CollisionNode* n = g_heads[kCollisionMoving]; n; n = n->next) Collision_UpdateSweptBox(n->data);
    g_inPass = true;
    if (g_broadPhase)
        PassSorted();
    else
        PassAllPairs();
    g_inPass = false;
    if (g_deferred) {
        g_deferred = false;
        // Only these two lists take deferred nodes, because Collision_FloorListRemove unlinks
        // walkable nodes at once.
        for (CollisionListId list : {kCollisionMoving, kCollisionStatic}) {
            for (CollisionNode* n = g_heads[list]; n;) {
                // next is read first because Unlink frees n.
                CollisionNode* next = n->next;
                if (!n->data) Unlink(n);
                n = next;
            }
        }
    }
}

// Cheap rejections come first: a null record or entity, boxes apart on any axis, then the
// swept-sphere test over one frame. Only pairs with at least one box shape go on to a detailed
// test, and A's box is used when both are boxes. Both bodies start at time FLT_MAX, so a body that
// no test fills keeps the largest time.
void Collision_TestPair(EntityTableRecord* a, EntityTableRecord* b) {
    if (!a || !b || !a->entity || !b->entity) return;
    for (int i = 0; i < 3; ++i) {
        if (a->sweptBox[i + 3] < b->sweptBox[i] || a->sweptBox[i] > b->sweptBox[i + 3]) return;
    }
    const float dt = Objkr_Services().frameTime();
    const float R = a->radius + b->radius;
    const Vector ca = WorldCentre(a), cb = WorldCentre(b);
    const Vector va = MotionOf(a->entity), vb = MotionOf(b->entity);
    // R is the sum of the radii; a miss here means the centres stay farther apart than R
    // throughout the frame.
    if (!Collision_SweptSpheres(ca, va, cb, vb, R, dt, nullptr, nullptr)) return;

    CollisionBody first, second;  // A's and B's
    CollisionBody_Init(first);
    CollisionBody_Init(second);
    first.time = FLT_MAX;
    second.time = FLT_MAX;

    int hit = 0;
    if (a->shapeKind == kShapeBox) {
        CollisionBoxInput box;
        Collision_BoxInputFromRecord(box, a);
        // With A as the box, B's body fills the other slot; when B is the box the slots are
        // swapped, so first always ends up as A's body and second as B's.
        hit = Collision_TestBox(box, b, dt, &second, &first);
    } else if (b->shapeKind == kShapeBox) {
        CollisionBoxInput box;
        Collision_BoxInputFromRecord(box, b);
        hit = Collision_TestBox(box, a, dt, &first, &second);
    } else {
        return;  // two spheres or hierarchies never make a contact
    }
    if (!hit) return;
    // Set after the test, replacing the owner entity that the shape tests wrote into each body.
    first.entity = a->entity;
    second.entity = b->entity;
    // A's handler gets (A, B, B's record, A's record), then B's handler the reverse.
    if (Classfnc_Collide(a->entity, b->entity, &second, &first)) Collision_PlayImpactSound(first, second);
}

// Maps the struck entity's type and a squared impact speed to a sound name, or null for no sound.
// Nothing plays at or below 25 or for NaN. Types 1 and 6 have three tiers split at 500 and 1600,
// types 3 and 4 stay silent, and any type not listed picks one of two by 500. For example, type 1
// at 800 gets the middle tier.
const char* Collision_ImpactSoundName(int32_t type, float s) {
    if (!(s > 25.0f)) return nullptr;
    switch (type) {
    case 1:
    case 6:
        if (s > 1600.0f) return "vvch2.wav";
        if (s > 500.0f) return "vvcre2.wav";
        return "vvcbb3.wav";
    case 3:
    case 4:
        return nullptr;
    case 5:
    case 7:
        return "vnvco3.wav";
    case 10:
        return "vnvcs5.wav";
    default:
        return s > 500.0f ? "vnvcs3.wav" : "vnvcs1.wav";
    }
}

// Plays only when one side is the user's entity; if both are, the second body's entity is taken as
// the player. The strength is the squared length of the difference between the two bodies'
// velocities: a difference of (3, 4, 0) gives 25, which is still too weak for any sound.
void Collision_PlayImpactSound(const CollisionBody& first, const CollisionBody& second) {
    Entity* player;
    Entity* struck;
    if (Entity_IsUser(second.entity)) {
        player = second.entity;
        struck = first.entity;
    } else if (Entity_IsUser(first.entity)) {
        player = first.entity;
        struck = second.entity;
    } else {
        return;
    }
    if (!struck) return;
    const Vector d{second.velocity.x - first.velocity.x, second.velocity.y - first.velocity.y,
                   second.velocity.z - first.velocity.z};
    const float s = d.x * d.x + d.y * d.y + d.z * d.z;
    if (const char* name = Collision_ImpactSoundName(struck->type, s)) Seam_Audio().soundPlayOnObject(name, player);
}

// Uses the shared walk, so it restarts any walk a caller had in progress.
void Collision_TransformAll() {
    for (EntityTableRecord* r = Collision_FirstEntity(); r; r = Collision_NextEntity()) {
        if (r->entity) r->worldCentre = WorldCentre(r);
    }
}

namespace {
// From the walk's node on, the first node that still holds a record.
EntityTableRecord* WalkSettle() {
    while (g_walkNode && !g_walkNode->data) WalkAdvance();
    return g_walkNode ? g_walkNode->data : nullptr;
}
}  // namespace

// Restarts the shared walk at the head of the moving list, or at the head of the fixed list when
// nothing moves. Only one walk can be in progress at a time.
EntityTableRecord* Collision_FirstEntity() {
    g_walkStepped = false;
    g_walkList = kCollisionMoving;
    g_walkNode = g_heads[kCollisionMoving];
    if (!g_walkNode) {
        g_walkList = kCollisionStatic;
        g_walkNode = g_heads[kCollisionStatic];
    }
    return WalkSettle();
}

// Advances unless a deletion already stepped the walk past the removed node; either way, nodes
// with cleared records are skipped.
EntityTableRecord* Collision_NextEntity() {
    if (!g_walkStepped) WalkAdvance();
    g_walkStepped = false;
    return WalkSettle();
}

// Returns 1 when the given box (min x, y, z then max x, y, z) overlaps the record's swept box on
// all three axes, touching faces included, and 0 for null input.
int Collision_BoxesOverlap(const float box[6], const EntityTableRecord* r) {
    if (!box || !r) return 0;
    for (int i = 0; i < 3; ++i) {
        if (box[i + 3] < r->sweptBox[i] || box[i] > r->sweptBox[i + 3]) return 0;
    }
    return 1;
}

// Accepts only records of types 8 to 10 that are not yet on the walkable list, and links one only
// if at least one floor polygon is found. A type 8 record collects polygons only from its type 9
// parts. Collecting on a stack probe node first means nothing is linked for a record without
// floors.
void Collision_FloorListAdd(EntityTableRecord* record) {
    if (!record || !record->entity || record->floorNode || !Entity_IsKind8To10(record->entity)) return;
    CollisionNode probe{};
    CollectFloorPolys(&probe, record->entity, record->entity->type == 8, 0);
    if (!probe.floorPolys) return;
    CollisionNode* node = Link(kCollisionWalkable, record);
    if (!node) {
        FreeFloorPolys(&probe);
        return;
    }
    node->floorPolys = probe.floorPolys;
    record->floorNode = node;
}

// Unlinks at once, even during the pair pass, because that pass never walks this list.
void Collision_FloorListRemove(EntityTableRecord* record) {
    if (!record || !record->floorNode) return;
    Unlink(record->floorNode);
    record->floorNode = nullptr;
}

// Starts from the terrain height and normal at (x, z). Each walkable record whose radius circle in
// x and z contains the point can then raise the result: the first of its polygons holding the
// point gives a plane height, which is kept if it is above the best so far and below y + 1. For
// example, terrain 10, y 12 and a polygon at 12.5 give a floor of 12.5, since 12.5 < 13, with that
// polygon's normal.
void Collision_GetFloorHeight(double x, double y, double z, float* outHeight, Vector* outNormal) {
    float best = 0.0f;
    Vector normal{0.0f, 1.0f, 0.0f};
    Terrain_GetHeightNormal(x, z, &best, &normal);
    const float fx = static_cast<float>(x), fz = static_cast<float>(z);
    for (CollisionNode* n = g_heads[kCollisionWalkable]; n; n = n->next) {
        const EntityTableRecord* r = n->data;
        if (!r || !r->entity) continue;
        const Vector c = WorldCentre(r);
        const float dx = fx - c.x, dz = fz - c.z;
        // A cheap rejection by the record's radius around its world centre, in x and z only.
        if (dx * dx + dz * dz > r->radius * r->radius) continue;
        for (const FloorPolyNode* f = n->floorPolys; f; f = f->next) {
            if (!Collision_PointInPolygonXZ(f->poly, f->vertices, fx, fz)) continue;
            const float h = Collision_PolyPlaneHeight(f->poly, fx, fz);
            if (h < y + 1.0 && h > best) {
                best = h;
                normal = Vector{f->poly->a, f->poly->b, f->poly->c};
            }
            break;  // the first polygon holding the point decides for this record
        }
    }
    if (outHeight) *outHeight = best;
    if (outNormal) *outNormal = normal;
}

// These counts walk the lists, so nodes cleared by a pass still in progress are counted too.
int Collision_MovingCount() {
    int n = 0;
    for (CollisionNode* p = g_heads[kCollisionMoving]; p; p = p->next) ++n;
    return n;
}
int Collision_StaticCount() {
    int n = 0;
    for (CollisionNode* p = g_heads[kCollisionStatic]; p; p = p->next) ++n;
    return n;
}
int Collision_WalkableCount() {
    int n = 0;
    for (CollisionNode* p = g_heads[kCollisionWalkable]; p; p = p->next) ++n;
    return n;
}
CollisionNode* Collision_ListHead(CollisionListId list) { return g_heads[list]; }

// Gives the world seam the frame pass through its collisionProcessFrame hook.
void Collision_InstallSeam() {
    WorldSeam& s = Seam_World();
    s.collisionProcessFrame = Collision_ProcessFrame;
}
