/*
 * Clips and projects polygons for the software rasteriser and picks the routine for a flag word.
 * View-space polygons go through DepthClip: near and far passes, a perspective projection of each
 * survivor, then ScreenClip against the window. Polygons flagged inside are only projected, and
 * screen-space ones are only clipped. Clipping runs in stack scratch arrays before the survivors
 * are copied out, and Render_ClipperFor indexes a table built on its first call. The hardware
 * light measures defined here go back to their defaults through HardwareLightStart.
 */
#include "render/clip.h"

#include <cstring>

#include "core/debug.h"
#include "render/clippass.h"
#include "render/view.h"
#include "platform/statereset.h"

float HardwareFullLight = 1.0f;
float HardwareFogShare[kHardwareFogRows] = {};

namespace {

// Room for a pass's output: a convex polygon gains at most one vertex a pass; anything that
// would grow past this is dropped rather than written out of bounds.
constexpr int kScratch = kClipMaxOutput + 2;

float NearOf(const RenderView* view) { return view->nearCorners[0].z; }
float FarOf(const RenderView* view) { return view->farCorners[0].z; }

// Half-open: with near 0.1, z = 0.1 codes 0 while z = 0.09 codes kOutNear, and z equal to the far
// distance codes kOutFar.
int DepthCode(const RenderVertex& v, float nearZ, float farZ) {
    int code = 0;
    if (v.z >= farZ) code |= kOutFar;
    if (v.z < nearZ) code |= kOutNear;
    return code;
}

int ScreenCode(const RenderVertex& v, const RenderView* view) {
    int code = 0;
    if (v.y >= view->windowBottom) code |= kOutBottom;
    if (v.y < view->windowTop) code |= kOutTop;
    if (v.x >= view->windowRight) code |= kOutRight;
    if (v.x < view->windowLeft) code |= kOutLeft;
    return code;
}

// Capping input at kClipMaxInput (16) keeps the worst case, one added vertex for each of six
// boundaries, within kClipMaxOutput (22).
bool CountUsable(const RenderVertex* in, int count) { return in && count > 0 && count <= kClipMaxInput; }

ClipCarry CarryOf(bool textured) { return ClipCarry{textured, ClipWord::kShade}; }

// Perspective divide with w = 1/z: for x = 1, z = 2, scaleX = 160 and centreX = 160, out.x = 0.5 *
// 160 + 160 = 240 and out.z = 0.5. u and v are divided by z only when both textured and
// perspective hold.
void ProjectVertex(const RenderView* view, const RenderVertex& in, RenderVertex& out, bool textured, bool perspective) {
    float w = 1.0f / in.z;
    out.x = w * (view->scaleX * in.x) + view->centreX;
    out.y = w * (in.y * view->scaleY) + view->centreY;
    out.z = w;
    out.shade = in.shade;
    if (textured && perspective) {
        out.u = in.u * w;
        out.v = in.v * w;
    } else {
        out.u = in.u;
        out.v = in.v;
    }
}

int ScreenClip(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count, bool textured) {
    if (!view || !out || !CountUsable(in, count)) return 0;
    Outcodes codes = View_ScreenOutcodes(in, count, view);
    // A bit in all means every vertex lies beyond one boundary, so nothing can show; with no bit
    // in any, the polygon is copied whole by memmove, which allows out and in to overlap.
    if (codes.all) return 0;
    if (!codes.any) {
        std::memmove(out, in, sizeof(RenderVertex) * static_cast<size_t>(count));
        return count;
    }
    RenderVertex a[kScratch], b[kScratch];
    const RenderVertex* result = nullptr;
    // Only boundaries some vertex crosses get a pass; result then points into a or b, which must
    // be copied out before they go out of scope.
    int n = Clip_ScreenPasses(view, in, count, codes.any, CarryOf(textured), ClipScratch{a, b, kScratch}, &result);
    // The scratch arrays hold kScratch vertices but the caller's output only kClipMaxOutput, so a
    // larger result is dropped rather than written past it.
    if (n <= 0 || n > kClipMaxOutput) return 0;
    std::memcpy(out, result, sizeof(RenderVertex) * static_cast<size_t>(n));
    return n;
}

int DepthClip(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count, uint32_t flags,
              bool textured) {
    if (!view || !out || !CountUsable(in, count)) return 0;
    Outcodes codes = View_DepthOutcodes(view, in, count);
    // There is no trivial accept here: with no bit in any, Clip_DepthPasses runs no pass and
    // leaves clipped at in, so the polygon still goes through projection and screen clipping.
    if (codes.all) return 0;
    RenderVertex a[kScratch], b[kScratch];
    const RenderVertex* clipped = in;
    int n = Clip_DepthPasses(view, in, count, codes.any, CarryOf(textured), ClipScratch{a, b, kScratch}, &clipped);
    if (n <= 0) return 0;
    // Textured depth clipping always hands u/z and v/z to the screen passes: interpolating them
    // linearly on the screen is what keeps the later division exact.
    RenderVertex projected[kScratch];
    for (int i = 0; i < n; ++i) ProjectVertex(view, clipped[i], projected[i], textured, true);
    int result = ScreenClip(view, out, projected, n, textured);
    // Without kPolyPerspective the u/z and v/z clipped on screen are divided by out.z (1/z) to
    // give affine u and v again: u = 4 at z = 2 projects to 2 with z 0.5, and 2 / 0.5 gives 4.
    if (textured && !(flags & kPolyPerspective)) {
        for (int i = 0; i < result; ++i) {
            out[i].u = out[i].u / out[i].z;
            out[i].v = out[i].v / out[i].z;
        }
    }
    return result;
}

int Project(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count, bool textured,
            bool perspective) {
    if (!view || !out || !in || count <= 0) return 0;
    for (int i = 0; i < count; ++i) {
        // Each input is copied before projection, so out may be the same array as in.
        RenderVertex v = in[i];
        ProjectVertex(view, v, out[i], textured, perspective);
    }
    return count;
}

// The clipper half of the dispatch table, built once.
struct ClipperTable {
    ClipFn entries[512];
    // Each of the 512 flag words gets its routine from three bits: inside with screen space is an
    // error, inside alone is projection, screen space alone is the screen clipper, neither is the
    // depth clipper, and kPolyTextured picks the textured variant. For example 0x104 gives
    // View_ProjectPolygonTextured and 0x10C gives View_ClipError. The listed words are then
    // overridden to View_CopyPolygon.
    ClipperTable() {
        for (int i = 0; i < 512; ++i) {
            bool inside = i & kPolyInside, screen = i & kPolyScreenSpace, textured = i & kPolyTextured;
            if (inside)
                entries[i] = screen ? View_ClipError : textured ? View_ProjectPolygonTextured : View_ProjectPolygon;
            else if (screen)
                entries[i] = textured ? View_ClipPolygonScreenTextured : View_ClipPolygonScreen;
            else
                entries[i] = textured ? View_ClipPolygonDepthTextured : View_ClipPolygonDepth;
        }
        for (int copy : {0xE8, 0xEC, 0xED, 0xEE, 0xEF, 0x108, 0x109, 0x10A, 0x1E8, 0x1EC, 0x1EE})
            entries[copy] = View_CopyPolygon;
    }
};

}  // namespace

Outcodes View_DepthOutcodes(const RenderView* view, const RenderVertex* vertices, int count) {
    // all starts with every bit set so the AND keeps only bits common to all vertices; null or
    // empty input gives {0, 0}, which reads as nothing outside.
    Outcodes codes{~0, 0};
    if (!view || !vertices || count <= 0) return Outcodes{0, 0};
    float nearZ = NearOf(view), farZ = FarOf(view);
    for (int i = 0; i < count; ++i) {
        int code = DepthCode(vertices[i], nearZ, farZ);
        codes.all &= code;
        codes.any |= code;
    }
    return codes;
}

Outcodes View_ScreenOutcodes(const RenderVertex* vertices, int count, const RenderView* view) {
    Outcodes codes{~0, 0};
    if (!view || !vertices || count <= 0) return Outcodes{0, 0};
    for (int i = 0; i < count; ++i) {
        int code = ScreenCode(vertices[i], view);
        codes.all &= code;
        codes.any |= code;
    }
    return codes;
}

int View_ClipPolygonDepth(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count,
                          uint32_t flags) {
    return DepthClip(view, out, in, count, flags, false);
}

int View_ClipPolygonDepthTextured(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count,
                                  uint32_t flags) {
    return DepthClip(view, out, in, count, flags, true);
}

int View_ClipPolygonScreen(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count, uint32_t) {
    return ScreenClip(view, out, in, count, false);
}

int View_ClipPolygonScreenTextured(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count,
                                   uint32_t) {
    return ScreenClip(view, out, in, count, true);
}

int View_ProjectPolygon(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count, uint32_t) {
    return Project(view, out, in, count, false, false);
}

int View_ProjectPolygonTextured(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count,
                                uint32_t flags) {
    return Project(view, out, in, count, true, (flags & kPolyPerspective) != 0);
}

int View_CopyPolygon(const RenderView*, RenderVertex* out, const RenderVertex* in, int count, uint32_t) {
    if (!out || !in || count <= 0) return 0;
    std::memmove(out, in, sizeof(RenderVertex) * static_cast<size_t>(count));
    return count;
}

int View_ClipError(const RenderView*, RenderVertex*, const RenderVertex*, int, uint32_t) {
    Error_Fatal("Error in clipping function\n");
    return 0;
}

ClipFn Render_ClipperFor(uint32_t flags) {
    // A function-local static, built on the first call; masking with kPolyClipperMask keeps the
    // index within the 512 entries.
    static const ClipperTable table;
    return table.entries[flags & kPolyClipperMask];
}

namespace {
// The hardware's light measures, taken from the shade tables at each hardware scene's start.
void HardwareLightStart() {
    // These defaults mean unmeasured: with HardwareFullLight at 1, RenderVertex_ColourOfLight
    // never takes its fog branch and gives fog 255.
    HardwareFullLight = 1.0f;
    std::fill(std::begin(HardwareFogShare), std::end(HardwareFogShare), 0.0f);
}
}  // namespace
GV_STATE_RESET(State, HardwareLightStart);
