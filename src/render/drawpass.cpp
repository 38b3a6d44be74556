/*
 * Builds the render queue's entity items for each pass, and draws the shadow pattern and ground
 * shadows. The main pass clears every record's draw links and culls the records into dynamic and
 * static lists. It merges them in distance order, writes detail flags into each record's
 * frameFlags, may chain overlapping static records into clusters, and queues every record that is
 * not a cluster member. Secondary passes queue records unculled with fixed flags, and composites
 * always go part by part. The pattern origin lives in file state that Shadows_PatternOrigin
 * reports, and ground shadows need the texture from Shadows_Load.
 */
#include "render/drawpass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Objkr/animobj.h"
#include "Objkr/bspcache.h"
#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "Objkr/geometry.h"
#include "Objkr/rendersettings.h"
#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "core/seams/world.h"
#include "fun3d/gameobject.h"
#include "render/entitydraw.h"
#include "render/light.h"
#include "render/raster.h"
#include "render/renderqueue.h"
#include "render/texcache.h"
#include "render/texmgr.h"
#include "render/view.h"

namespace {

// The selected byte of the game object that owns the tree (the command selection).
bool OwnerSelected(void* owner) { return owner && static_cast<const GameObject*>(owner)->isSelected != 0; }

// The map's zone under a point in metres, kNoZone off the zone map or where no zone lies.
uint8_t ZoneUnder(double x, double z) {
    // A zone covers kZoneCells cells of 10 metres on each side. Floor division sends any negative
    // coordinate to a column or row below 0, so it falls off the map.
    const double zoneMetres = double(kZoneCells) * 10.0;
    const double column = std::floor(x / zoneMetres), row = std::floor(z / zoneMetres);
    // The test is written negated so that a NaN coordinate, which fails every comparison, also
    // yields kNoZone.
    if (!(column >= 0.0 && column < kZoneMapSize && row >= 0.0 && row < kZoneMapSize)) return kNoZone;
    return ZoneMap[int(row)][int(column)];
}

// One culled record of the main pass: its view-space centre, its squared world distance from the
// camera truncated to an integer, kPartiallyVisible or kClusterMember bits, and whether its type
// is dynamic.
struct Visible {
    EntityTableRecord* record;
    Vector viewPos;
    int64_t squaredDistance;
    uint32_t bits;  // kPartiallyVisible
    bool dynamic;
};

// The lists are file-wide so they keep their capacity from frame to frame; each pass clears them
// before filling.
std::vector<Visible> g_dynamic, g_static, g_order;
// The reference comes from TexCache_Load and is held until Shadows_Free.
TextureImage* g_shadowTexture = nullptr;
bool g_patternValid = false;
float g_patternX = 0.0f, g_patternZ = 0.0f;

// Fills the queue's current item and its payload, then commits it at the given depth. Callers pass
// the near edge of the bounding sphere (view z minus radius) as depth. Returns false without
// queueing when the queue has no current item.
bool Queue(uint32_t kind, Entity* e, void* record, uint32_t flags, uint32_t hint, const Vector& position, float radius,
           float depth, uint32_t selector, uint32_t extra) {
    RenderItem* item = RenderQueue_Current();
    if (!item) return false;
    item->vertexCount = 0;
    item->ref = 0;
    item->flags = flags;
    item->kind = kind;
    RenderEntityPayload p{};
    p.entity = e;
    p.record = record;
    p.drawFlags = flags;
    p.hint = hint;
    p.position[0] = position.x, p.position[1] = position.y, p.position[2] = position.z;
    p.radius = radius;
    p.selector = selector;
    p.extra = extra;
    RenderItem_SetPayload(item, p);
    return RenderQueue_Add(depth);
}

Vector ViewPoint(const RenderView* view, const DVector& w) {
    Vector v;
    View_TransformPoint(&v, view, w.x, w.y, w.z);
    return v;
}

// A square test on x and z only; height is ignored. With a far distance of 1000, a point 900 along
// both x and z passes even though it lies about 1273 away.
bool WithinRange(const RenderView* view, const DVector& w) {
    const double range = view->farDistance;
    return std::fabs(w.x - view->cameraPosition.x) <= range && std::fabs(w.z - view->cameraPosition.z) <= range;
}

// A composite's part as an item: kind 7 for a shadow part (flag 0x40), else 5.
void QueuePart(const RenderView* view, EntityTableRecord* record, Entity* part, uint32_t flags, bool cull) {
    // The part's bounds centre goes to world space through its full transform, so nested parts
    // land where they are drawn.
    Matrix m;
    Entity_GetTransformTo(m, part, nullptr);
    const DVector w = Matrix_TransformPoint(part->boundsCentre, m);
    if (part->boundsRadius < 0.0001f) return;
    if (cull && !WithinRange(view, w)) return;
    const Vector v = ViewPoint(view, w);
    // When culling, parts are tested with a fixed sphere of 10 rather than their own radius; a
    // result of 1 means outside the view.
    if (cull && View_CullSphere(view, v, 10.0f) == 1) return;
    const uint32_t kind = (part->flags & kEntityShadowPart) ? kRenderCompositePart : kRenderEntity;
    // Bits 0x11 of the part's own flags are cleared every time it is queued.
    part->flags &= ~0x11u;
    // The hint is 0 for a part with children and 1 for a leaf; the extra value 1 marks a queued
    // part, against 0 for whole records.
    Queue(kind, part, record, flags, part->child ? 0 : 1, v, part->boundsRadius, v.z - part->boundsRadius, 0, 1);
}

// An explicit stack walks every descendant of the record's entity, but not the entity itself.
// Pushing the sibling before the child pops the child first, so the order is depth-first preorder.
void QueueComposite(const RenderView* view, EntityTableRecord* record, uint32_t flags, bool cull) {
    std::vector<Entity*> stack;
    if (record->entity->child) stack.push_back(record->entity->child);
    while (!stack.empty()) {
        Entity* e = stack.back();
        stack.pop_back();
        if (e->next) stack.push_back(e->next);
        if (e->child) stack.push_back(e->child);
        QueuePart(view, record, e, flags, cull);
    }
}

// Queues a whole record with no range or view culling, at its transformed local centre.
void QueueRecord(const RenderView* view, EntityTableRecord* record, uint32_t flags) {
    const DVector w = Matrix_TransformPoint(record->localCentre, record->entity->local);
    const Vector v = ViewPoint(view, w);
    Queue(kRenderObjectEntity, record->entity, record, flags, record->entity->child ? 0 : 1, v, record->radius,
          v.z - record->radius, 0, 0);
}

// Every record of a secondary view: tables items with the given flags, composite parts 33.
void SecondaryPass(const RenderView* view, EntityTableRecord* excluded, uint32_t flags, bool selectedOnly) {
    for (int i = 0; i < Entities_UsedCount(); ++i) {
        EntityTableRecord* r = Entities_Record(i);
        if (!r || !r->entity || r == excluded) continue;
        if (selectedOnly && !OwnerSelected(r->entity->owner)) continue;
        // In the selected pass composites take the given flags; in every other secondary pass
        // their parts take 33.
        if (r->entity->flags & kEntityComposite) QueueComposite(view, r, selectedOnly ? flags : 33, false);
        else QueueRecord(view, r, flags);
    }
}

// Reads float i of the record's extra data with memcpy, which needs no alignment. A value of 10000
// or more, a NaN, or a record without extra data falls back to the renderer's default.
float SizeOrDefault(const EntityTableRecord* r, int i) {
    if (r->extraGiven) {
        float f;
        std::memcpy(&f, r->extra + 4 * i, sizeof f);
        if (f < 10000.0f) return f;
    }
    return Render_Settings().defaultSizes[i];
}

// Greedy clustering over the distance order. Each static record that is not yet a member, with
// frameFlags 0x8 clear, becomes a leader and absorbs up to kClusterMaxMembers later records. A
// record joins when both its vertical gap and its ground distance to the leader are below the sum
// of the radii: radii 5 and 3, 6 apart on the ground and 2 apart in height, give reach 8, so it
// joins. Chains rely on the draw links cleared at the start of Entities_DrawWorld.
void Cluster(std::vector<Visible>& order) {
    const RenderSettings& s = Render_Settings();
    for (size_t i = 0; i < order.size(); ++i) {
        EntityTableRecord* leader = order[i].record;
        if ((leader->frameFlags & 0x8) || order[i].dynamic || (order[i].bits & kClusterMember)) continue;
        DVector lc = Matrix_TransformPoint(leader->localCentre, leader->entity->local);
        float* box = leader->clusterBox;
        // The leader's box always starts as the cube around its own sphere, even when no member
        // joins.
        box[0] = float(lc.x) - leader->radius, box[1] = float(lc.y) - leader->radius, box[2] = float(lc.z) - leader->radius;
        box[3] = float(lc.x) + leader->radius, box[4] = float(lc.y) + leader->radius, box[5] = float(lc.z) + leader->radius;
        EntityTableRecord* tail = leader;
        int members = 0;
        for (size_t k = i + 1; k < order.size() && members < kClusterMaxMembers; ++k) {
            Visible& o = order[k];
            EntityTableRecord* r = o.record;
            if ((r->frameFlags & 0x8) || o.dynamic || (o.bits & kClusterMember)) continue;
            const DVector c = Matrix_TransformPoint(r->localCentre, r->entity->local);
            const double reach = double(leader->radius) + double(r->radius);
            const double ground = std::hypot(c.x - lc.x, c.z - lc.z);
            if (!(std::fabs(c.y - lc.y) < reach && ground < reach)) continue;
            // Marked members are skipped both as later leaders and when Entities_DrawWorld queues
            // items.
            o.bits |= kClusterMember;
            // Members are appended through the tail, and each new member's link is nulled so the
            // chain always ends at the last member.
            tail->drawLinks[kDrawLinkCluster] = r;
            r->drawLinks[kDrawLinkCluster] = nullptr;
            tail = r;
            ++members;
            // Without the clusterBox setting the box stays the leader's own cube.
            if (s.clusterBox) {
                box[0] = std::min(box[0], float(c.x) - r->radius), box[1] = std::min(box[1], float(c.y) - r->radius);
                box[2] = std::min(box[2], float(c.z) - r->radius), box[3] = std::max(box[3], float(c.x) + r->radius);
                box[4] = std::max(box[4], float(c.y) + r->radius), box[5] = std::max(box[5], float(c.z) + r->radius);
            }
        }
    }
}


}  // namespace


// Copies the render queue's LOD thresholds into the settings. The two arrays list the six groups
// as fill, light, texture, bsp, lod, shadow, and entry i goes to countLimits[i] and
// distanceLimits[i].
void RenderSettings_TakeLodInfo() {
    RenderSettings& s = Render_Settings();
    const LodInfo& lod = RenderQueue_LodInfo();
    s.dotDepth = lod.subdivideDepth;
    s.fixedSizes[0] = float(lod.textureRadius);
    s.fixedSizes[1] = float(lod.bspRadius);
    s.fixedSizes[2] = float(lod.lodRadius);
    const int32_t counts[kDetailGroupCount] = {lod.fillCount, lod.lightCount, lod.textureCount,
                                               lod.bspCount,  lod.lodCount,   lod.shadowCount};
    const int32_t ranges[kDetailGroupCount] = {lod.fillRange, lod.lightRange, lod.textureRange,
                                               lod.bspRange,  lod.lodRange,   lod.shadowRange};
    for (int i = 0; i < kDetailGroupCount; ++i) {
        s.countLimits[i] = counts[i];
        s.distanceLimits[i] = float(ranges[i]);
    }
}

uint32_t Entities_DetailFlags(const EntityTableRecord* record, float scale, int64_t squaredDistance, int position) {
    const RenderSettings& s = Render_Settings();
    const float sizes[3] = {SizeOrDefault(record, 0), SizeOrDefault(record, 1), SizeOrDefault(record, 2)};
    // A group counts as reduced on any of three tests: the record's radius is at most size times
    // scale (radius 2, size 0.5, scale 4 gives 2 ≤ 2, so reduced); the position has reached a
    // positive count limit; or the distance reaches a positive limit. The distance test compares
    // squares: a limit of 300 reduces a record at squared distance 100000, because that is at
    // least 90000.
    auto reduced = [&](int group, float size) {
        if (record->radius <= size * scale) return true;
        if (s.countLimits[group] > 0 && position >= s.countLimits[group]) return true;
        const double limit = s.distanceLimits[group];
        return limit > 0.0 && double(squaredDistance) >= limit * limit;
    };
    uint32_t flags = 0;
    // The masks overlap (0x2B contains 0x09 and 0x08), so the result is the union of every reduced
    // group's bits.
    if (reduced(kDetailGroup2B, std::min(sizes[0], sizes[1]))) flags |= 0x2B;
    if (reduced(kDetailGroup09, sizes[0])) flags |= 0x09;
    if (reduced(kDetailGroup04, s.fixedSizes[0])) flags |= 0x04;
    if (reduced(kDetailGroup08, s.fixedSizes[1])) flags |= 0x08;
    if (reduced(kDetailGroup10, s.fixedSizes[2])) flags |= 0x10;
    if (reduced(kDetailGroup20, sizes[2])) flags |= 0x20;
    // Palette mode never keeps bits 0x1 and 0x2.
    if (s.paletteMode) flags &= ~0x3u;
    return flags;
}

void Entities_DrawWorld(const RenderView* view, EntityTableRecord* excluded) {
    if (!view) return;
    const RenderSettings& s = Render_Settings();
    // Collects the visible lights before any record is queued.
    Light_CollectVisible(view);
    g_dynamic.clear();
    g_static.clear();
    for (int i = 0; i < Entities_UsedCount(); ++i) {
        EntityTableRecord* r = Entities_Record(i);
        if (!r) continue;
        // Every record's draw links are nulled, cluster chains included, so no chain from an
        // earlier frame survives into Cluster.
        for (void*& link : r->drawLinks) link = nullptr;
    }
    // Composite parts get 0x25 in display modes 0 and 1 and 0x24 otherwise; they skip distance
    // sorting, detail flags and clustering.
    const uint32_t partFlags = uint32_t(s.displayMode < 2 ? 1 : 0) | 0x24;
    for (int i = 0; i < Entities_UsedCount(); ++i) {
        EntityTableRecord* r = Entities_Record(i);
        if (!r || !r->entity || r == excluded || (r->entity->flags & kEntityNotDrawn)) continue;
        if (r->entity->flags & kEntityComposite) {
            QueueComposite(view, r, partFlags, true);
            continue;
        }
        if (r->radius < 0.0001f) continue;
        const DVector w = Matrix_TransformPoint(r->localCentre, r->entity->local);
        if (!WithinRange(view, w)) continue;
        const Vector v = ViewPoint(view, w);
        // A result of 1 culls the record, and a negative result marks it as partly visible.
        // Records with doubleRadius are tested with twice their radius.
        const int cull = View_CullSphere(view, v, r->doubleRadius ? 2.0f * r->radius : r->radius);
        if (cull == 1) continue;
        const double dx = w.x - view->cameraPosition.x, dy = w.y - view->cameraPosition.y,
                     dz = w.z - view->cameraPosition.z;
        // The squared distance is computed in doubles and truncated to int64.
        Visible vis{r, v, int64_t(dx * dx + dy * dy + dz * dz), cull < 0 ? kPartiallyVisible : 0u,
                    Entity_IsDynamic(r->entity->type) != 0};
        std::vector<Visible>& list = vis.dynamic ? g_dynamic : g_static;
        // Each list is capped at kDrawListMax separately.
        if (int(list.size()) < kDrawListMax) list.push_back(vis);
        else list.back() = vis;  // a full list overwrites its last place
    }
    g_order.clear();
    // Dynamic records go first and the sort is stable, so at equal distances dynamic records stay
    // before static ones, each in table order.
    g_order.insert(g_order.end(), g_dynamic.begin(), g_dynamic.end());
    g_order.insert(g_order.end(), g_static.begin(), g_static.end());
    std::stable_sort(g_order.begin(), g_order.end(),
                     [](const Visible& a, const Visible& b) { return a.squaredDistance < b.squaredDistance; });
    for (size_t i = 0; i < g_order.size(); ++i) {
        Visible& vis = g_order[i];
        EntityTableRecord* r = vis.record;
        uint32_t flags = kFarDetailFlags;
        // Only the kDetailRecords nearest records get chosen flags; the rest keep kFarDetailFlags.
        if (i < size_t(kDetailRecords)) {
            const bool type7 = r->entity->type == kTypeBuilding7;
            // The scale is view depth divided by the projection's x scale; with a zero scale it is
            // 0, and the size test then passes only for a radius of 0 or less.
            const float scale = view->scaleX != 0.0f ? vis.viewPos.z / std::fabs(view->scaleX) : 0.0f;
            // Mode 0 always uses 13. Mode 1 uses the computed flags plus 0x04, so a computed 0x09
            // becomes 0x0D. Higher modes keep only the computed 0x10 bit plus 0x04. kTypeBuilding7
            // records get 0 in mode 1 and 4 in higher modes.
            switch (s.displayMode) {
            case 0: flags = 13; break;
            case 1: flags = type7 ? 0 : (Entities_DetailFlags(r, scale, vis.squaredDistance, int(i)) | 4); break;
            default: flags = type7 ? 4 : ((Entities_DetailFlags(r, scale, vis.squaredDistance, int(i)) & 0x10) | 4); break;
            }
            const double gx = double(vis.viewPos.x), gz = double(vis.viewPos.z);
            // The near-zone test measures distance in the view's x-z plane, not in the world.
            if (s.nearZoneLimit > 0.0f && std::hypot(gx, gz) <= s.nearZoneLimit) flags |= 0x40;
            if (!s.distantDetail) flags |= 0x20;
        }
        // Stored as a byte; every value chosen here fits in 8 bits. Cluster and the drawing code
        // read these flags back.
        r->frameFlags = uint8_t(flags);
    }
    if (s.cluster) Cluster(g_order);
    for (const Visible& vis : g_order) {
        if (vis.bits & kClusterMember) continue;
        EntityTableRecord* r = vis.record;
        // Dynamic records always get 0x20, which stops DrawQueuedItem from drawing their ground
        // shadow; the partly-visible bit travels in the same word.
        const uint32_t flags = r->frameFlags | (vis.dynamic ? 0x20u : 0u) | vis.bits;
        Queue(kRenderObjectEntity, r->entity, r, flags, r->entity->child ? 0 : 1, vis.viewPos, r->radius,
              vis.viewPos.z - r->radius, 0, 0);
    }
}

void Entities_DrawPanelView(const RenderView* view, EntityTableRecord* excluded) {
    // Palette mode gives records 32, dropping bit 0x1 just as Entities_DetailFlags does.
    if (view) SecondaryPass(view, excluded, Render_Settings().paletteMode ? 32u : 33u, false);
}

void Entities_DrawSelected(const RenderView* view) {
    if (view) SecondaryPass(view, nullptr, 41, true);
}

void Entities_DrawOther(const RenderView* view, EntityTableRecord* record) {
    if (!view || !record || !record->entity) return;
    if (record->entity->flags & kEntityComposite) QueueComposite(view, record, 37, false);
    else QueueRecord(view, record, 37);
}

void Entities_DrawSingle(const RenderView* view, EntityTableRecord* record) {
    if (!view || !record || !record->entity) return;
    const int32_t option = Render_Settings().drawSingle;
    // With the option at 0, only persons are drawn.
    if (!option && record->entity->type != kTypePerson) return;
    RenderEntityPayload p{};
    p.entity = record->entity;
    p.record = record;
    // Drawn at once through Entity_RenderItem, bypassing the queue: 0x80 always, plus 0x1 when the
    // option is below 2.
    p.drawFlags = uint32_t(option < 2 ? 1 : 0) | 0x80;
    p.radius = record->radius;
    Entity_RenderItem(view, p, p.drawFlags);
}

// ---- shadows ------------------------------------------------------------------------------

void Shadows_Load() {
    // Frees first, so a repeated load does not hold two references.
    Shadows_Free();
    g_shadowTexture = TexCache_Load(kShadowTextureName);
}

void Shadows_Free() {
    // Releases by name only when a texture is held.
    if (g_shadowTexture) TexCache_Release(kShadowTextureName);
    g_shadowTexture = nullptr;
}

void Shadows_Reset() {
    // Drops the pointer without a TexCache_Release, unlike Shadows_Free, and marks the origin
    // unset.
    g_shadowTexture = nullptr;
    g_patternValid = false;
    g_patternX = g_patternZ = 0.0f;
}

bool Shadows_PatternOrigin(float* x, float* z) {
    if (x) *x = g_patternX;
    if (z) *z = g_patternZ;
    return g_patternValid;
}

void Shadows_Draw(const RenderView* view) {
    if (!view || !Render_Settings().shadowPattern) return;
    const double cx = view->cameraPosition.x, cz = view->cameraPosition.z;
    // The origin is kept while the camera stays within [origin − 100, origin + 200] on both axes;
    // otherwise it snaps down to a multiple of 100. From origin 200, the camera at x 400 keeps it,
    // and at 401 the origin moves to 400.
    if (!g_patternValid || cx < g_patternX - kPatternCell || cx > g_patternX + 2 * kPatternCell ||
        cz < g_patternZ - kPatternCell || cz > g_patternZ + 2 * kPatternCell) {
        g_patternX = float(std::floor(cx / kPatternCell) * kPatternCell);
        g_patternZ = float(std::floor(cz / kPatternCell) * kPatternCell);
        g_patternValid = true;
    }
    // The map files give a zone no pattern level or draw flags of its own: every zone draws the
    // pattern at its first level and adds no draw flags (the faces are drawn plain).
    constexpr int level = 0;
    constexpr uint32_t zoneFlags = 0;
    // Ground more than 5 above the map's base height shows no pattern.
    const float highestGround = float(Terrain_GetBaseHeight()) + 5.0f;
    // Every part of the shadow group is tiled 3 × 3: t % 3 picks the column and t / 3 the row, at
    // −100, 0 and +100 from the origin, added to the part's world position.
    for (Entity* part = ShadowGroup_List(); part; part = part->next) {
        Matrix m;
        Entity_GetTransformTo(m, part, nullptr);
        for (int t = 0; t < 9; ++t) {
            const Vector offset{g_patternX + kPatternCell * float(t % 3 - 1), 0.0f,
                                g_patternZ + kPatternCell * float(t / 3 - 1)};
            const double x = m.posit.x + offset.x, z = m.posit.z + offset.z;
            const Geometry* g = Bsp_GeometryAt(part, level);
            // A part without geometry at the level ends the whole pattern pass, not just this
            // tile.
            if (!g) return;
            // The pattern lies on the map's zones only, not on the default ground around them.
            if (g->vertexCount < 3 || ZoneUnder(x, z) == kNoZone) continue;
            if (Terrain_GetHeight(x, z) > highestGround) continue;
            const Vector centre = ViewPoint(view, DVector{x, m.posit.y, z});
            // Tiles more than 120 deep in view space, or outside the view by a sphere of radius 2,
            // are skipped.
            if (centre.z > 120.0f || View_CullSphere(view, centre, 2.0f) == 1) continue;
            // With zoneFlags at 0 this is always 0, whatever the part's detail.
            uint32_t flags = zoneFlags & uint32_t(part->detail);
            for (const GeomFace* f = g->firstFace; f; f = f->next) {
                // The face's depth is its farthest vertex in view space; out-of-range vertex
                // indices are ignored here.
                float depth = -1e30f;
                for (int i = 0; i < f->vertexCount; ++i) {
                    const int vi = f->refs[i].vertex;
                    if (vi < 0 || vi >= g->vertexCount) continue;
                    const DVector w = Matrix_TransformPoint(g->vertices[vi], m);
                    depth = std::max(depth, ViewPoint(view, DVector{w.x + offset.x, w.y, w.z + offset.z}).z);
                }
                // The texture is bound already while queueing; a face whose texture fails to bind
                // loses bits 0x14.
                const bool textured = f->texture[0] && TexMgr_BindEntity(part, f->texture);
                // The face pointer rides in the record slot and the tile offset in position;
                // Shadows_DrawPatternFace reads both back by the kPayloadPatternFace hint.
                Queue(kRenderShadowPattern, part, const_cast<GeomFace*>(f), textured ? flags : (flags & ~0x14u),
                      kPayloadPatternFace, offset, 2.0f, depth, 0, uint32_t(level));
            }
        }
    }
}

// Rebuilds one queued pattern face: re-fetches the geometry at the stored level, moves each vertex
// by the stored tile offset, and draws it at full light. A face with more corners than
// kClipMaxInput, or with any bad vertex index, is dropped whole.
void Shadows_DrawPatternFace(const RenderView* view, const RenderEntityPayload& item, uint32_t flags) {
    const auto* face = static_cast<const GeomFace*>(item.record);
    Entity* part = item.entity;
    const Geometry* g = part ? Bsp_GeometryAt(part, int(item.extra)) : nullptr;
    if (!face || !g || face->vertexCount < 3 || face->vertexCount > kClipMaxInput) return;
    Matrix m;
    Entity_GetTransformTo(m, part, nullptr);
    RenderVertex v[kClipMaxInput];
    for (int i = 0; i < face->vertexCount; ++i) {
        const int vi = face->refs[i].vertex;
        if (vi < 0 || vi >= g->vertexCount) return;
        const DVector w = Matrix_TransformPoint(g->vertices[vi], m);
        const Vector p = ViewPoint(view, DVector{w.x + item.position[0], w.y, w.z + item.position[2]});
        v[i] = RenderVertex{p.x, p.y, p.z, face->refs[i].u, face->refs[i].v, {1.0f}};
    }
    // A texture is used only when the flags still carry kPolyTextured and the face names one;
    // otherwise bits 0x14 are cleared.
    const TextureImage* texture = (flags & kPolyTextured) && face->texture[0] ? TexMgr_BindEntity(part, face->texture)
                                                                              : nullptr;
    Render_DrawPolygon(view, v, face->vertexCount, texture, uint32_t(face->colourIndex & 0xFF),
                       texture ? flags : (flags & ~0x14u));
}

int Terrain_FindCrossing(const DVector& from, const Vector& direction, DVector* out) {
    DVector a = from;
    DVector b{from.x + 128.0 * direction.x, from.y + 128.0 * direction.y, from.z + 128.0 * direction.z};
    // Returns −1 when the start is below the ground or the far end is still above it, because the
    // segment then need not cross the terrain.
    const double above = a.y - Terrain_GetHeight(a.x, a.z), below = b.y - Terrain_GetHeight(b.x, b.z);
    if (above < 0.0 || below > 0.0) return -1;
    DVector mid = a;
    // Bisection keeps a above the ground and b below it. After ten halvings the interval is 128 /
    // 1024 = 0.125 direction lengths, and the last midpoint is returned with 10 even when its
    // difference is still 0.2 or more.
    for (int i = 1; i <= 10; ++i) {
        mid = DVector{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
        const double diff = mid.y - Terrain_GetHeight(mid.x, mid.z);
        if (std::fabs(diff) < 0.2) {
            if (out) *out = mid;
            return i;
        }
        if (diff > 0.0) a = mid;
        else b = mid;
    }
    if (out) *out = mid;
    return 10;
}

// Casts the light direction from the record's centre onto the terrain, fits a plane to three
// heights sampled around the hit, and lays a square of side 2 × radius, centred on the hit, onto
// that plane.
void Entity_DrawGroundShadow(EntityTableRecord* record, const RenderView* view) {
    if (!g_shadowTexture || !record || !record->entity || !view) return;
    const DVector c = Matrix_TransformPoint(record->localCentre, record->entity->local);
    DVector hit;
    if (Terrain_FindCrossing(c, Render_Settings().lightDirection, &hit) < 0) return;
    // The samples lie at (−2, −2), (+2, −2) and (0, +2) around the hit, raised 0.5 above the
    // ground.
    const Vector p0{float(hit.x - 2), Terrain_GetHeight(hit.x - 2, hit.z - 2) + 0.5f, float(hit.z - 2)};
    const Vector p1{float(hit.x + 2), Terrain_GetHeight(hit.x + 2, hit.z - 2) + 0.5f, float(hit.z - 2)};
    const Vector p2{float(hit.x), Terrain_GetHeight(hit.x, hit.z + 2) + 0.5f, float(hit.z + 2)};
    const Plane plane = Plane_FromPoints(p0, p2, p1);
    // A plane with a near-zero y normal cannot be solved for height, so no shadow is drawn. The y
    // formula below holds whichever way the normal points.
    if (std::fabs(plane.normal.y) < 0.0001f) return;
    const float r = record->radius;
    const float corners[4][4] = {{-r, -r, 0, 0}, {r, -r, 1, 0}, {r, r, 1, 1}, {-r, r, 0, 1}};
    RenderVertex v[4];
    for (int i = 0; i < 4; ++i) {
        const double x = hit.x + corners[i][0], z = hit.z + corners[i][1];
        const double y = -(plane.normal.x * x + plane.normal.z * z + plane.d) / plane.normal.y;
        const Vector p = ViewPoint(view, DVector{x, y, z});
        v[i] = RenderVertex{p.x, p.y, p.z, corners[i][2], corners[i][3], {1.0f}};
    }
    // The shadow's texture coordinates span 0 to 1 across the square, and it is drawn with colour
    // 0 and flag 0x40.
    Render_DrawPolygon(view, v, 4, g_shadowTexture, 0, kPolyTextured | 0x40);
}
