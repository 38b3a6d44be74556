/*
 * Runs Sutherland-Hodgman passes. Clip_Pass walks each edge from the previous vertex to the
 * current one. It emits the boundary crossing where the two lie on different sides, and the
 * current vertex when that vertex is inside. RunPasses chains passes for the crossed boundaries,
 * alternating between the caller's two scratch arrays so that each pass reads the previous one's
 * output. Clip_DepthPasses and Clip_ScreenPasses supply the boundary lists and their outcode bits.
 */
#include "render/clippass.h"

#include <algorithm>

#include "render/view.h"

namespace {

float Coord(const RenderVertex& v, ClipAxis axis) {
    return axis == ClipAxis::kX ? v.x : axis == ClipAxis::kY ? v.y : v.z;
}

// Each of the four bytes is interpolated on its own and rounded: bytes 0 and 255 at t = 0.5 give
// 128.
uint32_t LerpColourBytes(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
        const float c = ca + t * (cb - ca) + 0.5f;
        out |= static_cast<uint32_t>(std::clamp(c, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// Runs the passes whose bits are in `crossed`, in the given order, between the scratch arrays.
int RunPasses(const RenderVertex* in, int count, const ClipBoundary* boundaries, const int* bits, int passes,
              int crossed, ClipCarry carry, ClipScratch scratch, const RenderVertex** result) {
    // The first pass reads in and writes a, the next reads a and writes b, and so on; in is never
    // written, and stays the result when no pass runs.
    const RenderVertex* src = in;
    RenderVertex* arrays[2] = {scratch.a, scratch.b};
    int n = count, which = 0;
    for (int i = 0; i < passes; ++i) {
        if (!(crossed & bits[i])) continue;
        n = Clip_Pass(src, n, arrays[which], scratch.room, boundaries[i], carry);
        if (n <= 0) return 0;
        src = arrays[which];
        which ^= 1;
    }
    *result = src;
    return n;
}

}  // namespace

bool Clip_Inside(const RenderVertex& v, const ClipBoundary& b) {
    const float c = Coord(v, b.axis);
    return b.insideAbove ? c >= b.value : c < b.value;
}

RenderVertex Clip_Crossing(const RenderVertex& p, const RenderVertex& c, const ClipBoundary& b, ClipCarry carry) {
    // t runs from 0 at P to 1 at C; a crossing is only asked for when P and C lie on different
    // sides, so their coordinates differ and the denominator is not zero.
    const float t = (b.value - Coord(p, b.axis)) / (Coord(c, b.axis) - Coord(p, b.axis));
    RenderVertex r{};
    r.x = p.x + t * (c.x - p.x);
    r.y = p.y + t * (c.y - p.y);
    r.z = p.z + t * (c.z - p.z);
    if (carry.textured) {
        r.u = p.u + t * (c.u - p.u);
        r.v = p.v + t * (c.v - p.v);
    }
    if (carry.word == ClipWord::kShade) r.shade = p.shade + t * (c.shade - p.shade);
    else r.colour = LerpColourBytes(p.colour, c.colour, t);
    if (b.axis == ClipAxis::kX) r.x = b.value;
    else if (b.axis == ClipAxis::kY) r.y = b.value;
    else r.z = b.value;
    return r;
}

int Clip_Pass(const RenderVertex* in, int count, RenderVertex* out, int room, const ClipBoundary& b, ClipCarry carry) {
    int n = 0;
    // Starting from the last vertex makes the first edge the closing one. A triangle with one
    // vertex beyond the boundary comes out with four vertices: the two inside vertices and two
    // crossings.
    const RenderVertex* p = &in[count - 1];
    bool pIn = Clip_Inside(*p, b);
    for (int i = 0; i < count; ++i) {
        const RenderVertex* c = &in[i];
        const bool cIn = Clip_Inside(*c, b);
        if (cIn != pIn) {
            // Room is checked before every write; -1 makes RunPasses drop the polygon, since it
            // treats any count below one as nothing left.
            if (n >= room) return -1;
            out[n++] = Clip_Crossing(*p, *c, b, carry);
        }
        if (cIn) {
            if (n >= room) return -1;
            out[n++] = *c;
        }
        p = c;
        pIn = cIn;
    }
    return n;
}

int Clip_DepthPasses(const RenderView* view, const RenderVertex* in, int count, int crossed, ClipCarry carry,
                     ClipScratch scratch, const RenderVertex** result) {
    // Near keeps z >= near and far keeps z < far, as DepthCode codes them.
    const ClipBoundary boundaries[2] = {{ClipAxis::kZ, view->nearCorners[0].z, true},
                                        {ClipAxis::kZ, view->farCorners[0].z, false}};
    const int bits[2] = {kOutNear, kOutFar};
    return RunPasses(in, count, boundaries, bits, 2, crossed, carry, scratch, result);
}

int Clip_ScreenPasses(const RenderView* view, const RenderVertex* in, int count, int crossed, ClipCarry carry,
                      ClipScratch scratch, const RenderVertex** result) {
    const ClipBoundary boundaries[4] = {
        {ClipAxis::kX, view->windowLeft, true},
        {ClipAxis::kY, view->windowTop, true},
        {ClipAxis::kX, view->windowRight, false},
        {ClipAxis::kY, view->windowBottom, false},
    };
    const int bits[4] = {kOutLeft, kOutTop, kOutRight, kOutBottom};
    return RunPasses(in, count, boundaries, bits, 4, crossed, carry, scratch, result);
}
