/*
 * Collects a frame's drawing work as variable-sized items packed into one arena, then draws it in
 * depth order. A caller fills the item at RenderQueue_Current (its vertices, or a handler kind and
 * its fixed payload) and calls RenderQueue_Add. That call files the item by depth into one of
 * kRenderBuckets doubly linked lists of arena offsets, or hangs a billboard on a volume's list.
 * RenderQueue_Flush walks the used buckets from the highest down and hands each item to the
 * software rasteriser, the Direct3D calls or a kind handler. It then resets the arena, the buckets
 * and the per-frame texture table, so item offsets and texture refs are only valid until then.
 * Level-of-detail thresholds come from the LODInfo section of render.cfg, with built-in defaults.
 */
#include "render/renderqueue.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/ini.h"
#include "platform/paths.h"
#include "render/d3dpolygon.h"
#include "render/draw2d.h"
#include "render/entitydraw.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/raster.h"
#include "render/sprite.h"
#include "render/texcache.h"
#include "render/view.h"
#include "platform/statereset.h"

// When nonzero, Flush draws in three passes, so every unclipped polygon comes before every object
// entity, whatever their depths.
int32_t SeparateDraw = 0;
// Bit 0 set turns off the depth ordering inside a bucket: every item is then appended to its
// bucket's tail.
uint32_t RenderZBufferFlags = 0;

namespace {

constexpr size_t kEntityPayload = sizeof(RenderEntityPayload);
// Payload bytes by handler kind; the entity kinds are sized from their record.
constexpr size_t kPayloadSizes[kRenderKindCount] = {
    0, sizeof(RenderSpritePayload), 0, 0, kEntityPayload, kEntityPayload, kEntityPayload, kEntityPayload,
    40, sizeof(RenderBillboardPayload), sizeof(RenderQuadPayload), sizeof(RenderPointListPayload), 0, 40};
// Kinds 8 and 13 reserve 40 payload bytes, so the line payload must fit in them.
static_assert(sizeof(RenderLinePayload) <= 40);
// The arena layout and ItemSize rely on these exact payload sizes.
static_assert(sizeof(RenderSpritePayload) == 16 && sizeof(RenderBillboardPayload) == 36 &&
              sizeof(RenderQuadPayload) == 48);

// Items lie back to back from offset 0; every link and bucket entry is a 32-bit offset into this
// block.
uint8_t* g_arena = nullptr;
RenderBucket* g_buckets = nullptr;
// The nearest depth of a sorted item in each bucket (infinity when it holds none): an item no
// nearer than it goes to the bucket's end without a walk of the bucket's list.
float g_nearestSorted[kRenderBuckets];
size_t g_write = 0;  // offset of the next item
// The range starts inverted (lowest above highest) so that an empty queue fails Flush's highest >=
// lowest test; Add widens it.
int g_lowest = kRenderBuckets - 1;
int g_highest = 0;
std::vector<const TextureImage*> g_textures;  // ref - 1 -> image, this frame
// Not owned; set by RenderQueue_SetVolumeList. Its itemHead lists hold arena offsets, so Reset
// clears them.
RenderVolumeList* g_volumes = nullptr;

// Also the fallback for each key that RenderQueue_ReadLodInfo cannot find.
constexpr LodInfo kDefaultLod = {15, 200, 30, 10, 100, 100, 100, 1000, 100, 30, 250, 10, 0, 0, 1000,
                                 10, 30,  40, 1,  5,   256, 250, 8,    7};
LodInfo g_lod = kDefaultLod;

// Any nonzero Direct3D flag sends every kind of item down the hardware path.
bool Hardware() { return GraphicD3DFlags != 0; }

// No bounds check: callers pass offsets taken from the buckets, links or g_write.
RenderItem* ItemAt(uint32_t offset) { return reinterpret_cast<RenderItem*>(g_arena + offset); }

// A vertex item is its header plus its vertices, for example a triangle is sizeof(RenderItem) + 3
// * sizeof(RenderVertex). A handler item is its header plus its kind's payload, or nothing for an
// unknown kind.
size_t ItemSize(const RenderItem* item) {
    if (item->vertexCount) return sizeof(RenderItem) + sizeof(RenderVertex) * item->vertexCount;
    return sizeof(RenderItem) + RenderQueue_PayloadSize(item->kind);
}

// Only handler items of kinds 4 to 10 take part in the depth ordering inside a bucket and in
// g_nearestSorted.
bool IsSortedKind(const RenderItem* item) { return item->vertexCount == 0 && item->kind >= 4 && item->kind <= 10; }

// The first volume whose box overlaps the billboard's sphere on x and y and holds its z
// strictly; the item goes to the head of the last volume of that volume's chain.
bool MergeIntoVolume(RenderItem* item, uint32_t offset) {
    // With no list, no volumes, or the kMergeBillboards bit clear in mergeBSP, the billboard goes
    // to a bucket like any other item.
    if (!g_volumes || !g_volumes->volumes || !(g_lod.mergeBSP & kMergeBillboards)) return false;
    RenderBillboardPayload b = RenderItem_GetPayload<RenderBillboardPayload>(item);
    for (int32_t i = 0; i < g_volumes->count; ++i) {
        const RenderVolume& v = g_volumes->volumes[i];
        bool overlap = b.centre[0] + b.radius >= v.min[0] && b.centre[0] - b.radius <= v.max[0] &&
                       b.centre[1] + b.radius >= v.min[1] && b.centre[1] - b.radius <= v.max[1] &&
                       b.centre[2] > v.min[2] && b.centre[2] < v.max[2];
        if (!overlap) continue;
        int32_t last = i;
        // The walk takes at most count links and stops at the first link outside 0 .. count - 1.
        for (int guard = 0; guard < g_volumes->count; ++guard) {  // a looping chain ends here
            int32_t link = g_volumes->volumes[last].link;
            if (link < 0 || link >= g_volumes->count) break;
            last = link;
        }
        RenderVolume& target = g_volumes->volumes[last];
        item->prev = kNoRenderItem;
        item->next = target.itemHead;
        target.itemHead = offset;
        return true;
    }
    return false;
}

// NaN and magnitudes of 1e9 or more give 0. Other values truncate towards zero, so -2.7 gives -2.
int TruncToInt(float value) {
    if (!(value > -1.0e9f && value < 1.0e9f)) return 0;
    return static_cast<int>(value);
}

// ---- Drawing ---------------------------------------------------------------------------------

void DrawPrimitive(const RenderView* view, RenderItem* item) {
    RenderVertex* vertices = RenderItem_Vertices(item);
    int count = static_cast<int>(item->vertexCount);
    // A textured item's ref is a texture ref and its colour is 0; an untextured item's ref is its
    // colour.
    bool textured = item->flags & kPolyTextured;
    const TextureImage* texture = textured ? RenderQueue_Texture(item->ref) : nullptr;
    uint32_t colour = textured ? 0 : item->ref;
    if (Hardware()) {
        // Kind 0 marks the pre-projected polygons, which the hardware path takes without clipping.
        if (item->kind) D3DRender_DrawPolygon(view, vertices, count, texture, colour, item->flags);
        else D3DRender_DrawDirect(view, vertices, count, texture, colour, item->flags);
        return;
    }
    // A width of 1 or less is left to Render_DrawPolygon, which handles 1 x 1 textures and
    // unusable ones.
    if (item->kind == 0 && item->flags == kPolyDirectLit && texture && Raster_TextureWidth(texture) > 1) {
        // Pre-projected: straight to the lit drawer, without clipping.
        if (count < 3 || count > kClipMaxInput) return;
        // Only this direct path counts the polygon here.
        ++PolygonCount;
        RasteriserFn draw = Raster_PixelDouble ? Raster_TexPerspLitDouble256 : Raster_TexPerspLit256;
        draw(view->buffer, vertices, count, texture, 0);
        return;
    }
    Render_DrawPolygon(view, vertices, count, texture, colour, item->flags);
}

// A coloured line of a width: a thin one as a line, a wide one as a screen-facing ribbon.
void DrawColouredLine(const RenderView* view, const RenderItem* item) {
    RenderLinePayload line = RenderItem_GetPayload<RenderLinePayload>(item);
    RenderVertex a{line.from[0], line.from[1], line.from[2], 0, 0, {1.0f}};
    RenderVertex b{line.to[0], line.to[1], line.to[2], 0, 0, {1.0f}};
    // Full light: the float on the software path, full shade without fog on the hardware path.
    if (Hardware()) a.colour = b.colour = kColourWordFull;
    // The ribbon's on-screen width is judged at the nearer end, with z held at kViewNear or more.
    // For example, width 0.02 at scaleX 320 and z 10 gives 0.64 pixels, which is drawn as a thin
    // line. A NaN width also falls to the thin path.
    float nearestZ = std::fmax(std::fmin(a.z, b.z), kViewNear);
    float pixels = std::fabs(line.width * view->scaleX / nearestZ);
    if (!(pixels > 1.0f)) {
        if (Hardware()) {
            RenderVertex pair[2] = {a, b};
            D3DRender_DrawPolygon(view, pair, 2, nullptr, item->ref, 0);
        } else {
            // A translucent line blends through the palette's translucency table (mode 2).
            const int mode = (item->flags & kLineTranslucent) ? 2 : 0;
            Render_DrawLine3D(view, a, b, static_cast<int>(item->ref & 0xFF), mode);
        }
        return;
    }
    // Side = (b - a) x a, normalised to half the width: across the line as the eye sees it.
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    // The cross product of the line's direction with the eye-to-a vector is perpendicular to both
    // the line and the view ray. If the line points straight at the eye, its length is 0 and
    // nothing is drawn.
    float sx = dy * a.z - dz * a.y, sy = dz * a.x - dx * a.z, sz = dx * a.y - dy * a.x;
    float length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (!(length > 0.0f)) return;
    // Scaled to half the width on each side, so the quad is line.width across.
    float k = 0.5f * line.width / length;
    sx *= k, sy *= k, sz *= k;
    RenderVertex quad[4] = {{a.x - sx, a.y - sy, a.z - sz, 0, 0, {1.0f}},
                            {a.x + sx, a.y + sy, a.z + sz, 0, 0, {1.0f}},
                            {b.x + sx, b.y + sy, b.z + sz, 0, 0, {1.0f}},
                            {b.x - sx, b.y - sy, b.z - sz, 0, 0, {1.0f}}};
    if (Hardware())
        for (RenderVertex& v : quad) v.colour = kColourWordFull;
    if (Hardware()) D3DRender_DrawPolygon(view, quad, 4, nullptr, item->ref, 0);
    else Render_DrawPolygon(view, quad, 4, nullptr, item->ref, 0);
}

void DrawPointList(const RenderView* view, const RenderItem* item) {
    RenderPointListPayload list = RenderItem_GetPayload<RenderPointListPayload>(item);
    if (!list.points || list.count == 0) return;
    if (Hardware()) {
        D3DRender_DrawPoints(view, list.points, static_cast<int>(list.count), item->ref);
        return;
    }
    GraphicBuffer* b = view->buffer;
    for (uint32_t i = 0; i < list.count; ++i) {
        float x = list.points[i].x, y = list.points[i].y;
        // Points at 65536 or beyond on either axis, or NaN, are skipped, which keeps the ceilings
        // in range. Each kept point is a 1 x 1 fill at (ceil x, ceil y) in the low byte of ref.
        if (!(std::fabs(x) < 65536.0f && std::fabs(y) < 65536.0f)) continue;
        int ix = Raster_Ceil(x), iy = Raster_Ceil(y);
        Graphic_FillRect(b, ix, iy, ix, iy, static_cast<int>(item->ref & 0xFF), 0);
    }
}

void DrawBillboard(const RenderView* view, const RenderItem* item) {
    RenderBillboardPayload p = RenderItem_GetPayload<RenderBillboardPayload>(item);
    int sprite = static_cast<int>(item->ref);
    auto scaled = [&] {
        Sprite_DrawScaled(view, sprite, TruncToInt(p.x), TruncToInt(p.y), TruncToInt(p.range), TruncToInt(p.size),
                          TruncToInt(p.fifth), item->flags);
    };
    // The hardware path draws every billboard as a scaled sprite, without the LOD cut-offs below.
    if (Hardware()) {
        scaled();
        return;
    }
    // Nearer than spriteRangeOff or at least spriteRadiusOff in size: nothing is drawn.
    if (p.range <= static_cast<float>(g_lod.spriteRangeOff) || p.size >= static_cast<float>(g_lod.spriteRadiusOff))
        return;
    if (p.range >= static_cast<float>(g_lod.spriteRangeSolid) || p.size <= static_cast<float>(g_lod.spriteRadiusSolid)) {
        // Too far or too small to be worth a sprite: one blended colour over its square.
        GraphicBuffer* b = view->buffer;
        // The blend reads the buffer directly, so it needs a valid, software-visible 8-bit buffer.
        if (!b || b->valid != 1 || !b->pixels || b->pixels == Graphic_HardwareScreenMarker() ||
            b->format != kGraphicFormat8)
            return;
        int texel = Sprite_CentreTexel(sprite);
        if (texel < 0 || texel > 255) return;
        int size = TruncToInt(p.size);
        // The square is centred on (x, y). For example, size 5 at x = 10 gives columns 8 to 12.
        int left = TruncToInt(p.x) - size / 2, top = TruncToInt(p.y) - size / 2;
        int right = left + size - 1, bottom = top + size - 1;
        // The view's window, in the buffer's clip-relative frame.
        int wl = TruncToInt(view->windowLeft), wt = TruncToInt(view->windowTop);
        int wr = TruncToInt(view->windowRight), wb = TruncToInt(view->windowBottom);
        left = left < wl ? wl : left;
        top = top < wt ? wt : top;
        right = right > wr ? wr : right;
        bottom = bottom > wb ? wb : bottom;
        int clipW = b->clipRight - b->clipLeft, clipH = b->clipBottom - b->clipTop;
        // A square clamped to nothing, or starting outside the clip rectangle, draws nothing.
        if (left < 0 || top < 0 || left > clipW || top > clipH || right < left || bottom < top) return;
        // Only the pixel under the clamped top-left corner is read; the whole square gets that one
        // blend of the centre texel over it.
        uint8_t under = b->pixels[static_cast<size_t>(b->clipTop + top) * static_cast<size_t>(b->width) +
                                  static_cast<size_t>(b->clipLeft + left)];
        Graphic_FillRect(b, left, top, right, bottom, TranslucencyTable[texel][under], 0);
        return;
    }
    scaled();
}

void DrawEntity(const RenderView* view, const RenderItem* item) {
    RenderEntityPayload p = RenderItem_GetPayload<RenderEntityPayload>(item);
    switch (item->kind) {
    case kRenderEntity:
        // A nonzero selector takes the geometry path, otherwise extra chooses between the item
        // path and the direct one; object entities have no direct path.
        if (p.selector) Entity_RenderGeometry(view, p, item->flags);
        else if (p.extra) Entity_RenderItem(view, p, item->flags);
        else Entity_DrawDirect(view, p, item->flags);
        return;
    case kRenderObjectEntity:
        if (p.selector) Entity_RenderGeometry(view, p, item->flags);
        else Entity_RenderItem(view, p, item->flags);
        return;
    default:  // the shadow pattern's faces and composite parts with children
        Entity_RenderItem(view, p, item->flags);
        return;
    }
}

void DrawHandler(const RenderView* view, RenderItem* item) {
    switch (item->kind) {
    case kRenderSmokeSprite: {
        RenderSpritePayload p = RenderItem_GetPayload<RenderSpritePayload>(item);
        Sprite_Draw3D(view, static_cast<int>(item->ref), p.size, p.position, item->flags);
        return;
    }
    case kRenderShadowPattern:
    case kRenderEntity:
    case kRenderObjectEntity:
    case kRenderCompositePart: DrawEntity(view, item); return;
    case kRenderColouredLine: DrawColouredLine(view, item); return;
    case kRenderBillboard: DrawBillboard(view, item); return;
    case kRenderSpriteQuad: {
        RenderQuadPayload q = RenderItem_GetPayload<RenderQuadPayload>(item);
        Sprite_DrawQuad3D(view, static_cast<int>(item->ref), q.corners, item->flags);
        return;
    }
    case kRenderPointList: DrawPointList(view, item); return;
    // Kinds without a handler here (0, 2, 3 and 12 among handler items) are skipped silently.
    default: return;
    }
}

// kUnclipped, kObjects and kRest together take each item exactly once: vertex items by kind 0 or
// not, handler items by kRenderObjectEntity or not.
enum class Pass { kAll, kUnclipped, kObjects, kRest };

bool InPass(const RenderItem* item, Pass pass) {
    switch (pass) {
    case Pass::kAll: return true;
    case Pass::kUnclipped: return item->vertexCount && item->kind == 0;
    case Pass::kObjects: return !item->vertexCount && item->kind == kRenderObjectEntity;
    case Pass::kRest:
        return item->vertexCount ? item->kind != 0 : item->kind != kRenderObjectEntity;
    }
    return false;
}

void DrawPass(const RenderView* view, Pass pass) {
    // Buckets are drawn from the highest index down; inside a bucket from head to tail, which puts
    // larger-depth sorted items first.
    for (int b = g_highest; b >= g_lowest; --b) {
        uint32_t at = g_buckets[b].head;
        // The walk takes at most count + 1 steps, so a looping list still ends.
        for (uint32_t guard = 0; at != kNoRenderItem && guard <= g_buckets[b].count; ++guard) {
            RenderItem* item = ItemAt(at);
            if (InPass(item, pass)) {
                if (item->vertexCount) DrawPrimitive(view, item);
                else DrawHandler(view, item);
            }
            at = item->next;
        }
    }
}

}  // namespace

// Kinds outside the table have no payload.
size_t RenderQueue_PayloadSize(uint32_t kind) { return kind < kRenderKindCount ? kPayloadSizes[kind] : 0; }

int RenderQueue_Init() {
    // Each block is allocated only once; a repeated Init keeps the existing ones and only resets.
    if (!g_arena) g_arena = static_cast<uint8_t*>(std::aligned_alloc(64, kRenderArenaSize));
    if (!g_buckets) g_buckets = static_cast<RenderBucket*>(std::malloc(sizeof(RenderBucket) * kRenderBuckets));
    // On a partial failure both blocks are freed, so the queue is either fully set up or not at
    // all.
    if (!g_arena || !g_buckets) {
        RenderQueue_Close();
        return 0;
    }
    RenderQueue_Reset();
    RenderQueue_ReadLodInfo(Plat_ProfilePath("render.cfg").c_str());
    return 1;
}

// Restores the empty state so that RenderQueue_Current returns null and a later BeginFrame
// allocates again. The volume list pointer is left as it is.
void RenderQueue_Close() {
    std::free(g_arena);
    std::free(g_buckets);
    g_arena = nullptr;
    g_buckets = nullptr;
    g_write = 0;
    g_lowest = kRenderBuckets - 1;
    g_highest = 0;
    g_textures.clear();
}

// Only the bookkeeping is cleared; arena bytes stay as they were until overwritten. Works before
// Init, when only the counters and the texture table are cleared.
int RenderQueue_Reset() {
    if (g_buckets)
        for (int i = 0; i < kRenderBuckets; ++i) g_buckets[i] = RenderBucket{kNoRenderItem, kNoRenderItem, 0};
    for (float& nearest : g_nearestSorted) nearest = std::numeric_limits<float>::infinity();
    g_write = 0;
    g_lowest = kRenderBuckets - 1;
    g_highest = 0;
    g_textures.clear();
    if (g_volumes && g_volumes->volumes)
        for (int32_t i = 0; i < g_volumes->count; ++i) g_volumes->volumes[i].itemHead = kNoRenderItem;
    return 1;
}

void RenderQueue_BeginFrame() {
    // RenderQueue_Current is null exactly when there is no arena.
    if (!RenderQueue_Current()) RenderQueue_Init();
    else RenderQueue_Reset();
}

namespace {
// Only resets; it never allocates.
void RenderQueueStart() { RenderQueue_Reset(); }
}  // namespace
GV_STATE_RESET(State, RenderQueueStart);

// The next free slot, which the caller fills before RenderQueue_Add; null before Init.
RenderItem* RenderQueue_Current() { return g_arena ? ItemAt(static_cast<uint32_t>(g_write)) : nullptr; }

int RenderQueue_BucketOf(float depth) {
    // Rounds to nearest in the default rounding mode, so 12.5 gives bucket 12 and 13.5 gives 14.
    // The result is clamped to 0 .. kRenderBuckets - 1, and NaN lands in bucket 0.
    double b = std::nearbyint(static_cast<double>(depth) + kRenderDepthOffset);
    if (!(b > 0.0)) return 0;  // NaN too
    if (b > kRenderBuckets - 1) return kRenderBuckets - 1;
    return static_cast<int>(b);
}

bool RenderQueue_Add(float depth) {
    if (!g_arena || !g_buckets) return false;
    // A full arena or a bad header rejects the item without moving g_write, so the next item is
    // written over it.
    if (g_write > kRenderArenaSize - kRenderArenaMargin) return false;
    RenderItem* item = ItemAt(static_cast<uint32_t>(g_write));
    if (item->vertexCount > kRenderMaxVertices) return false;
    if (item->vertexCount == 0) {
        if (item->kind >= kRenderKindCount) return false;
        // Billboards smaller than 1.5 are dropped.
        if (item->kind == kRenderBillboard && RenderItem_GetPayload<RenderBillboardPayload>(item).size < 1.5f)
            return false;
    }
    uint32_t offset = static_cast<uint32_t>(g_write);
    size_t size = ItemSize(item);
    item->depth = depth;
    int bucket = RenderQueue_BucketOf(depth);
    // The range is widened even for a billboard that then merges into a volume.
    if (bucket < g_lowest) g_lowest = bucket;
    if (bucket > g_highest) g_highest = bucket;
    // A textured polygon without a texture loses all its flags and is drawn untextured in colour
    // 0.
    if (item->vertexCount && (item->flags & kPolyTextured) && item->ref == 0) item->flags = 0;

    if (item->vertexCount == 0 && item->kind == kRenderBillboard && MergeIntoVolume(item, offset)) {
        g_write += size;
        return true;
    }
    RenderBucket& b = g_buckets[bucket];
    if (b.count == 0) {
        item->next = item->prev = kNoRenderItem;
        b.head = b.tail = offset;
        b.count = 1;
    } else {
        uint32_t before = kNoRenderItem;
        // An item goes before the first sorted item of smaller depth, but only if the bucket holds
        // a sorted item nearer than it. For example, with sorted depths 9 and 5, an item at 7 is
        // inserted before 5, giving 9, 7, 5; an item at 4 is simply appended. This applies
        // whatever the new item's own kind.
        if (!(RenderZBufferFlags & 1) && g_nearestSorted[bucket] < depth) {
            for (uint32_t at = b.head; at != kNoRenderItem; at = ItemAt(at)->next) {
                const RenderItem* other = ItemAt(at);
                if (IsSortedKind(other) && other->depth < depth) {
                    before = at;
                    break;
                }
            }
        }
        if (before == kNoRenderItem) {
            item->prev = b.tail;
            item->next = kNoRenderItem;
            ItemAt(b.tail)->next = offset;
            b.tail = offset;
        } else {
            RenderItem* other = ItemAt(before);
            item->next = before;
            item->prev = other->prev;
            if (other->prev == kNoRenderItem) b.head = offset;
            else ItemAt(other->prev)->next = offset;
            other->prev = offset;
        }
        ++b.count;
    }
    // Only sorted kinds lower the bucket's nearest mark.
    if (IsSortedKind(item) && depth < g_nearestSorted[bucket]) g_nearestSorted[bucket] = depth;
    g_write += size;
    return true;
}

bool RenderQueue_AddPolygon(const RenderVertex* vertices, uint32_t count, uint32_t ref, uint32_t flags, uint32_t kind,
                            float depth) {
    RenderItem* item = RenderQueue_Current();
    // count must be 1 .. kRenderMaxVertices, and vertices must be non-null.
    if (!item || !vertices || count == 0 || count > kRenderMaxVertices) return false;
    item->vertexCount = count;
    item->ref = ref;
    item->flags = flags;
    item->kind = kind;
    // The vertices are copied into the arena right after the header, so the caller's array can be
    // reused at once.
    std::memcpy(RenderItem_Vertices(item), vertices, sizeof(RenderVertex) * count);
    return RenderQueue_Add(depth);
}

uint32_t RenderQueue_TextureRef(const TextureImage* image) {
    // Ref 0 always means no texture. Other refs are 1-based positions in this frame's table, and
    // an image is never added twice: A, B, A gives refs 1, 2, 1.
    if (!image) return 0;
    // Consecutive items mostly share a texture: look from the newest back.
    for (size_t i = g_textures.size(); i-- > 0;)
        if (g_textures[i] == image) return static_cast<uint32_t>(i + 1);
    g_textures.push_back(image);
    return static_cast<uint32_t>(g_textures.size());
}

const TextureImage* RenderQueue_Texture(uint32_t ref) {
    // Ref 0 and refs past the table, such as those from an earlier frame, give null.
    if (ref == 0 || ref > g_textures.size()) return nullptr;
    return g_textures[ref - 1];
}

void RenderQueue_Flush(const RenderView* view) {
    // A null view or an empty queue draws nothing, but the queue is still reset below, which
    // discards every queued item.
    if (g_arena && g_buckets && view && g_highest >= g_lowest) {
        if (!SeparateDraw) {
            DrawPass(view, Pass::kAll);
        } else {
            DrawPass(view, Pass::kUnclipped);
            DrawPass(view, Pass::kObjects);
            DrawPass(view, Pass::kRest);
        }
    }
    RenderQueue_Reset();
}

// The live settings: changes take effect on the next draws.
LodInfo& RenderQueue_LodInfo() { return g_lod; }

void RenderQueue_ReadLodInfo(const char* path) {
    struct Key {
        const char* name;
        int32_t LodInfo::*field;
    };
    static const Key kKeys[] = {
        {"textureCount", &LodInfo::textureCount},   {"textureRange", &LodInfo::textureRange},
        {"textureRadius", &LodInfo::textureRadius}, {"shadowCount", &LodInfo::shadowCount},
        {"shadowRange", &LodInfo::shadowRange},     {"shadowRadius", &LodInfo::shadowRadius},
        {"bspCount", &LodInfo::bspCount},           {"bspRange", &LodInfo::bspRange},
        {"bspRadius", &LodInfo::bspRadius},         {"fillCount", &LodInfo::fillCount},
        {"fillRange", &LodInfo::fillRange},         {"fillRadius", &LodInfo::fillRadius},
        {"lightCount", &LodInfo::lightCount},       {"lightRange", &LodInfo::lightRange},
        {"lightRadius", &LodInfo::lightRadius},     {"lodCount", &LodInfo::lodCount},
        {"lodRange", &LodInfo::lodRange},           {"lodRadius", &LodInfo::lodRadius},
        {"subdivideDepth", &LodInfo::subdivideDepth}, {"spriteRangeOff", &LodInfo::spriteRangeOff},
        {"spriteRadiusOff", &LodInfo::spriteRadiusOff}, {"spriteRangeSolid", &LodInfo::spriteRangeSolid},
        {"spriteRadiusSolid", &LodInfo::spriteRadiusSolid}, {"mergeBSP", &LodInfo::mergeBSP},
    };
    // Each missing key falls back to kDefaultLod rather than the current value, so rereading a
    // file resets any field the file omits. A null path is read as an empty one.
    for (const Key& key : kKeys)
        g_lod.*key.field = Plat_IniGetInt("LODInfo", key.name, kDefaultLod.*key.field, path ? path : "");
}

// The list is kept by pointer, not copied; RenderQueue_Reset rewrites its itemHead fields.
void RenderQueue_SetVolumeList(RenderVolumeList* list) { g_volumes = list; }


const RenderBucket& RenderQueue_Bucket(int index) {
    static const RenderBucket kEmpty{kNoRenderItem, kNoRenderItem, 0};
    // Before Init, or for an index out of range, a shared empty bucket is returned.
    if (!g_buckets || index < 0 || index >= kRenderBuckets) return kEmpty;
    return g_buckets[index];
}
int RenderQueue_LowestBucket() { return g_lowest; }
int RenderQueue_HighestBucket() { return g_highest; }
RenderItem* RenderQueue_Item(uint32_t offset) {
    // Only the arena bound is checked; the offset is not checked to be the start of an item.
    if (!g_arena || offset >= kRenderArenaSize) return nullptr;
    return ItemAt(offset);
}
// Counts every accepted item, including billboards merged into volumes.
size_t RenderQueue_BytesUsed() { return g_write; }
