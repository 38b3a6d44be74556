/*
 * Projects world spheres, quads and lines into view space, culls them, and hands each survivor to
 * the render queue. Every queuing path takes RenderQueue_Current, fills the item's kind, ref,
 * flags and payload, and then calls RenderQueue_Add with a near depth as its key.
 * Render_InstallBillboards publishes these functions and a few view queries through the render
 * seam's entries. The simple-sprite switch is file state, and the state reset hook turns it off.
 */
#include "render/billboard.h"

#include <algorithm>
#include <cmath>

#include "core/seams/render.h"
#include "render/renderqueue.h"
#include "render/sprite.h"
#include "render/view.h"
#include "platform/statereset.h"

namespace {
// Default primitive flags, used by Render_QueueBillboard and by the seam's queueBillboardSeen
// entry.
constexpr uint32_t kBillboardFlags = 0x50004;
// Every coloured line starts with these flags; Render_QueueLine ORs translucency bits on top.
constexpr uint32_t kLineFlags = 8;
bool QueueSeen(RenderView* view, const Vector& c, float radius, int sprite, uint32_t flags);
}  // namespace

bool Render_QueueBillboard(RenderView* view, const float worldCentre[3], float radius, int sprite) {
    return Render_QueueBillboardFlags(view, worldCentre, radius, sprite, kBillboardFlags);
}

bool Render_QueueBillboardFlags(RenderView* view, const float worldCentre[3], float radius, int sprite,
                                uint32_t flags) {
    if (!view || !worldCentre) return false;
    Vector c;
    View_TransformPoint(&c, view, worldCentre[0], worldCentre[1], worldCentre[2]);
    // A positive cull result means no part of the sphere is in view. The depth test below also
    // rejects NaN, because the comparison is negated.
    if (View_CullSphere(view, c, radius) > 0) return false;
    if (!(c.z > 0.0f)) return false;  // crossing the eye: no projection
    return QueueSeen(view, c, radius, sprite, flags);
}

void Render_QueueBillboardSeen(RenderView* view, const Vector& viewCentre, float radius, int sprite, uint32_t flags) {
    if (view) QueueSeen(view, viewCentre, radius, sprite, flags);
}

namespace {
// Needs c.z > 0, since it divides by it; the Seen path relies on its caller for that. With scaleX
// 100, centreX 160, c = (2, _, 4) and radius 1, x = 100*2/4 + 160 = 210 and size = 1*100*2/4 = 50.
// The key z - radius is the sphere's nearest depth.
bool QueueSeen(RenderView* view, const Vector& c, float radius, int sprite, uint32_t flags) {
    RenderItem* item = RenderQueue_Current();
    // When there is no current item, nothing is queued and false is returned.
    if (!item) return false;
    item->vertexCount = 0;
    item->ref = static_cast<uint32_t>(sprite);
    item->flags = flags;
    item->kind = kRenderBillboard;
    RenderBillboardPayload p{};
    p.x = view->scaleX * c.x / c.z + view->centreX;
    p.y = view->scaleY * c.y / c.z + view->centreY;
    p.range = c.z;
    p.size = radius * view->scaleX * 2.0f / c.z;
    p.fifth = radius * view->scaleY * -2.0f / c.z;
    p.radius = radius;
    p.centre[0] = c.x;
    p.centre[1] = c.y;
    p.centre[2] = c.z;
    RenderItem_SetPayload(item, p);
    return RenderQueue_Add(c.z - radius);
}
}  // namespace

// One corner at or behind the eye rejects the whole quad before any culling is done. The bounding
// sphere is centred on the corners' mean and reaches the farthest corner. For corners (±1, ±1, 5)
// that gives mid (0, 0, 5) and radius √2.
bool Render_QueueQuad(RenderView* view, const float worldCorners[4][3], int sprite, uint32_t flags) {
    if (!view || !worldCorners) return false;
    RenderQuadPayload q{};
    Vector mid{};
    float nearest = 0.0f;
    for (int i = 0; i < 4; ++i) {
        Vector c;
        View_TransformPoint(&c, view, worldCorners[i][0], worldCorners[i][1], worldCorners[i][2]);
        if (!(c.z > 0.0f)) return false;  // crossing the eye: no projection
        q.corners[i][0] = c.x;
        q.corners[i][1] = c.y;
        q.corners[i][2] = c.z;
        mid.x += 0.25f * c.x;
        mid.y += 0.25f * c.y;
        mid.z += 0.25f * c.z;
        // nearest is seeded from the first corner, because its starting 0 would otherwise always
        // be the minimum.
        nearest = i == 0 ? c.z : std::min(nearest, c.z);
    }
    float radius = 0.0f;
    for (const auto& c : q.corners) {
        const float dx = c[0] - mid.x, dy = c[1] - mid.y, dz = c[2] - mid.z;
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    if (View_CullSphere(view, mid, radius) > 0) return false;
    RenderItem* item = RenderQueue_Current();
    if (!item) return false;
    item->vertexCount = 0;
    item->ref = static_cast<uint32_t>(sprite);
    item->flags = flags;
    item->kind = kRenderSpriteQuad;
    RenderItem_SetPayload(item, q);
    return RenderQueue_Add(nearest);
}

uint8_t HudLineAlpha = kHudLineAlphaDefault;

bool Render_QueueLine(RenderView* view, const float from[3], const float to[3], float width, uint32_t colour,
                      uint32_t alpha) {
    if (!view || !from || !to) return false;
    Vector a, b;
    View_TransformPoint(&a, view, from[0], from[1], from[2]);
    View_TransformPoint(&b, view, to[0], to[1], to[2]);
    // Both ends must lie in front of the eye, because a line crossing the eye is dropped rather
    // than clipped.
    if (!(a.z > 0.0f) || !(b.z > 0.0f)) return false;  // crossing the eye: no projection
    const Vector mid{0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)};
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    // The sphere covers the line's length plus its thickness. Ends 6 apart with width 2 give 3 + 1
    // = 4.
    const float radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz) + 0.5f * width;
    if (View_CullSphere(view, mid, radius) > 0) return false;
    RenderItem* item = RenderQueue_Current();
    if (!item) return false;
    item->vertexCount = 0;
    item->ref = colour;
    item->flags = kLineFlags;
    // An alpha of 255 or more leaves the flags at kLineFlags. Below that, the translucent bit is
    // set and the alpha is shifted into the flags.
    if (alpha < 255) item->flags |= kLineTranslucent | (alpha << kLineAlphaShift);
    item->kind = kRenderColouredLine;
    RenderLinePayload line{};
    line.width = width;
    line.from[0] = a.x, line.from[1] = a.y, line.from[2] = a.z;
    line.to[0] = b.x, line.to[1] = b.y, line.to[2] = b.z;
    RenderItem_SetPayload(item, line);
    return RenderQueue_Add(std::min(a.z, b.z));
}

namespace {
bool g_simpleSprites = false;
}  // namespace

void Render_SetSimpleSprites(bool on) { g_simpleSprites = on; }
bool Render_SimpleSprites() { return g_simpleSprites; }

// Nothing is transformed or culled here: the point is already in view coordinates. Its depth is
// both stored on the item and used as the queue key, and the result of RenderQueue_Add is dropped.
void Render_QueuePointSprite(const float viewPoint[3], float size, int sprite, uint32_t flags) {
    if (!viewPoint) return;
    RenderItem* item = RenderQueue_Current();
    if (!item) return;
    item->vertexCount = 0;
    item->ref = static_cast<uint32_t>(sprite);
    item->flags = flags;
    item->kind = kRenderSmokeSprite;
    item->depth = viewPoint[2];
    RenderSpritePayload payload{size, {viewPoint[0], viewPoint[1], viewPoint[2]}};
    RenderItem_SetPayload(item, payload);
    RenderQueue_Add(viewPoint[2]);
}

void Render_InstallBillboards() {
    // These lambdas adapt the seam's signatures and discard the queue results.
    Seam_Render().queueQuad = [](RenderView* view, const float (*corners)[3], int sprite, uint32_t flags) {
        Render_QueueQuad(view, corners, sprite, flags);
    };
    Seam_Render().queueBillboard = [](RenderView* view, const float* centre, float radius, int sprite) {
        Render_QueueBillboard(view, centre, radius, sprite);
    };
    Seam_Render().queueBillboardFlags = [](RenderView* view, const float* centre, float radius, int sprite,
                                           uint32_t flags) { Render_QueueBillboardFlags(view, centre, radius, sprite, flags); };
    Seam_Render().queueLine = [](RenderView* view, const float* from, const float* to, float width, uint32_t colour) {
        Render_QueueLine(view, from, to, width, colour);
    };
    Seam_Render().smokeQueuePuff = Smoke_QueuePuff;
    Seam_Render().queuePointSprite = Render_QueuePointSprite;
    Seam_Render().simpleSprites = Render_SimpleSprites;
    // The centre is taken as already in view space and is not transformed. The sphere counts as
    // seen only when it passes the cull and lies in front of the eye.
    Seam_Render().viewSphereSeen = [](const RenderView* view, const float* c, float radius) {
        if (!view || !c) return false;
        const Vector centre{c[0], c[1], c[2]};
        return View_CullSphere(view, centre, radius) <= 0 && centre.z > 0.0f;
    };
    Seam_Render().queueBillboardSeen = [](RenderView* view, const float* c, float radius, int sprite) {
        // Uses the default billboard flags; a null centre queues nothing.
        if (c) Render_QueueBillboardSeen(view, Vector{c[0], c[1], c[2]}, radius, sprite, kBillboardFlags);
    };
    Seam_Render().viewPoint = [](const RenderView* view, const float* point, float* out) {
        if (!view || !point || !out) return false;
        Vector c;
        View_TransformPoint(&c, view, point[0], point[1], point[2]);
        out[0] = c.x, out[1] = c.y, out[2] = c.z;
        return true;
    };
    Seam_Render().viewEye = [](const RenderView* view, float* position, float* forward) {
        if (!view) return false;
        const Matrix& m = view->viewMatrix;
        position[0] = static_cast<float>(view->cameraPosition.x);
        position[1] = static_cast<float>(view->cameraPosition.y);
        position[2] = static_cast<float>(view->cameraPosition.z);
        // The view's depth axis is the third component of each world axis' image.
        forward[0] = m.right.z;
        forward[1] = m.up.z;
        forward[2] = m.front.z;
        return true;
    };
    Seam_Render().sphereViewDepth = [](const RenderView* view, const float* centre, float radius, float* depth) {
        if (!view || !centre) return false;
        Vector c;
        View_TransformPoint(&c, view, centre[0], centre[1], centre[2]);
        // Uses the same rejection tests as Render_QueueBillboardFlags, so this reports true only
        // for spheres that path would queue.
        if (View_CullSphere(view, c, radius) > 0 || !(c.z > 0.0f)) return false;
        // The depth output is optional; the in-view answer is returned either way.
        if (depth) *depth = c.z;
        return true;
    };
}

namespace {
void SimpleSpritesStart() { Render_SetSimpleSprites(false); }
}  // namespace
// Each state reset turns simple sprites off again.
GV_STATE_RESET(State, SimpleSpritesStart);
