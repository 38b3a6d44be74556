/*
 * Turns the renderer's polygons into batched device triangles. Nine flag bits pick a clipping
 * route from one table: depth clip then projection and screen clip, screen clip only, projection
 * only, an unchanged copy, or nothing. Eight flag bits pick, from a second table, how colour,
 * texture, blending and shading are set, and DrawMember writes the result as a triangle fan. Lit
 * polygons whose light rises above HardwareFullLight are first cut into slabs at fog-row lights,
 * each going through the same path. Two-vertex polygons become 2-D lines at the overlay depth, and
 * points become one-pixel rectangles.
 */
#include "render/d3dpolygon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/debug.h"
#include "render/blit.h"
#include "render/clippass.h"
#include "render/d3dbatch.h"
#include "render/d3ddevice.h"
#include "render/d3dtextures.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/graphicdriver.h"
#include "render/raster.h"
#include "render/sprite.h"
#include "render/texcache.h"
#include "render/view.h"

// Alpha for tinted members drawing keyed format-0 textures: it is clamped to 0..1 and scaled by
// 255, so 0.5 gives lround(127.5) = 128.
float HardwareAlphaShare = 1.0f;

namespace {

// ---- Tables ----------------------------------------------------------------------------------

struct ClipperTable {
    // One clipper for each value of flags & 0x1FF. Bit 0x100 means project only, or a fatal error
    // when 0x8 is also set. Otherwise 0x8 means screen clip only, or nothing when 0x4 marks the
    // polygon textured. Anything else gets a depth clip, textured or not.
    std::array<D3DClipper, 512> entries{};
    ClipperTable() {
        for (uint32_t i = 0; i < 512; ++i) {
            const bool inside = i & 0x100, screen = i & 0x8, textured = i & 0x4;
            if (inside) entries[i] = screen ? D3DClipper::kError : D3DClipper::kProject;
            else if (screen) entries[i] = textured ? D3DClipper::kNothing : D3DClipper::kScreenColour;
            else entries[i] = textured ? D3DClipper::kDepthTextured : D3DClipper::kDepthColour;
        }
        // These override the rules above: 0x108 and 0x109 would otherwise be kError and 0x0EC
        // kNothing, but all eleven just copy the vertices.
        for (uint32_t i : {0x0E8, 0x0EC, 0x0ED, 0x0EE, 0x0EF, 0x108, 0x109, 0x10A, 0x1E8, 0x1EC, 0x1EE})
            entries[i] = D3DClipper::kPassThrough;
    }
};

struct MemberTable {
    // One member for each value of flags & 0xFF, built in order: kFlat everywhere, then the shaded
    // rule, then the listed sets, each overwriting what was there. For example, 0x21 is shaded,
    // 0xE3 stays flat, and 0x84 ends translucent.
    std::array<D3DMember, 256> entries{};
    MemberTable() {
        entries.fill(D3DMember::kFlat);
        auto set = [this](D3DMember member, std::initializer_list<uint32_t> indices) {
            for (uint32_t i : indices) entries[i] = member;
        };
        // Shaded palette colour: the low three bits 1 or 3, except E3, EB, F3 and FB.
        for (uint32_t i = 0; i < 256; ++i)
            if ((i & 0x5) == 0x1 && i != 0xE3 && i != 0xEB && i != 0xF3 && i != 0xFB)
                entries[i] = D3DMember::kShaded;
        set(D3DMember::kTexturedWhite, {0x04, 0x0C, 0x14, 0x1C, 0x44, 0x4C, 0x54, 0x5C});
        set(D3DMember::kTexturedClamped, {0x05, 0x0D, 0x15, 0x1D, 0xED});
        set(D3DMember::kTexturedWrapped, {0x07, 0x0F, 0x17, 0x1F, 0xEF});
        set(D3DMember::kTexturedByKind, {0x46, 0x4E, 0x56, 0x5E});
        set(D3DMember::kTranslucent, {0x84, 0x85, 0x8C, 0x8D, 0x9C, 0x9D});
        set(D3DMember::kFlatBlended, {0xC0, 0xC8});
        set(D3DMember::kTinted, {0xC4, 0xD4, 0xD5});
        set(D3DMember::kTintedShifted, {0xCC});
        set(D3DMember::kBlinking, {0x0A});
        set(D3DMember::kNothing, {0x06, 0x0E, 0x16, 0x1E, 0x45, 0x47, 0x4D, 0x4F, 0x55, 0x57,
                                  0x5D, 0x5F, 0x94, 0x95, 0xA4, 0xB4, 0xEC, 0xEE, 0xF4, 0xF6});
    }
};

const ClipperTable& Clippers() {
    static const ClipperTable table;
    return table;
}
const MemberTable& Members() {
    static const MemberTable table;
    return table;
}

// ---- Clipping --------------------------------------------------------------------------------

bool HardwareClips() { return (RenderFlags & kRenderHardwareClip) != 0; }

// Perspective divide. Each vertex is copied before it is written, so out may equal in, and z is
// replaced by 1/z. Example: x 1, z 2, scaleX 320 and centreX 320 give x 480 and z 0.5.
int Project(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count) {
    for (int i = 0; i < count; ++i) {
        const RenderVertex v = in[i];
        const float w = 1.0f / v.z;
        out[i] = v;
        out[i].x = v.x * view->scaleX * w + view->centreX;
        out[i].y = v.y * view->scaleY * w + view->centreY;
        out[i].z = w;
    }
    return count;
}

ClipCarry CarryOf(bool textured) { return ClipCarry{textured, ClipWord::kColourBytes}; }

// 2-D clip against the view's window, in place in `work` (room for kD3DClipWork).
int ScreenClip(const RenderView* view, RenderVertex* work, int count, bool textured) {
    // With the hardware clip bit set the device clips on screen, so the vertices are left as they
    // are.
    if (HardwareClips()) return count;
    const Outcodes codes = View_ScreenOutcodes(work, count, view);
    if (codes.all) return 0;
    if (!codes.any) return count;
    // u and v go over the screen as u/z and v/z, which interpolate linearly there.
    if (textured)
        for (int i = 0; i < count; ++i) work[i].u *= work[i].z, work[i].v *= work[i].z;
    // The passes alternate between two scratch arrays and report where the result ended; it is
    // copied back into work unless it is already there.
    RenderVertex a[kD3DClipWork], b[kD3DClipWork];
    const RenderVertex* clipped = work;
    const int n = Clip_ScreenPasses(view, work, count, codes.any, CarryOf(textured), ClipScratch{a, b, kD3DClipWork},
                                    &clipped);
    if (n <= 0) return 0;
    if (clipped != work) std::memcpy(work, clipped, sizeof(RenderVertex) * static_cast<size_t>(n));
    if (textured)
        for (int i = 0; i < n; ++i) work[i].u /= work[i].z, work[i].v /= work[i].z;
    return n;
}

// The depth clip runs on view-space vertices. Only then are they projected into out, where the
// screen clip works in place. When no depth plane is crossed, projection alone is done and the
// screen clip is skipped.
int DepthClip(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count, bool textured) {
    Outcodes codes = View_DepthOutcodes(view, in, count);
    // With the device clipping, its depth range decides what lies beyond the far distance.
    if (HardwareClips()) codes.all &= ~kOutFar, codes.any &= ~kOutFar;
    if (codes.all) return 0;
    if (!codes.any) return Project(view, out, in, count);
    RenderVertex a[kD3DClipWork], b[kD3DClipWork];
    const RenderVertex* clipped = in;
    const int n = Clip_DepthPasses(view, in, count, codes.any, CarryOf(textured), ClipScratch{a, b, kD3DClipWork},
                                   &clipped);
    if (n <= 0) return 0;
    Project(view, out, clipped, n);
    return ScreenClip(view, out, n, textured);
}

// Turns a projected 1/z back into depth for the batch's depth words; a non-positive value gets the
// fixed depth 1640.
float DepthOfInverse(float w) { return w > 0.0f ? 1.0f / w : 1640.0f; }

// ---- Drawing members -------------------------------------------------------------------------

uint32_t Opaque(uint32_t rgb, uint32_t alpha) { return (rgb & 0xFFFFFFu) | (alpha << 24); }

// Scales each of the three colour bytes by shade/256 and drops alpha. Example: 0x804020 at shade
// 128 gives 0x402010; at shade 255 a byte of 0xFF becomes 0xFE.
uint32_t ScaledColour(uint32_t rgb, uint32_t shade) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= ((((rgb >> shift) & 0xFF) * shade) >> 8) << shift;
    return out;
}

// Expects the polygon in screen coordinates with 1/z in z, as the clippers leave it. The member
// sets the batch's state word, one diffuse colour or per-vertex shading, and whether positions
// move half a pixel; the vertices are then written as one fan.
void DrawMember(D3DMember member, const RenderVertex* vertices, int count, const TextureImage* texture,
                uint32_t colour) {
    // Nothing is drawn and the batch state is untouched for kNothing, fewer than three vertices,
    // or no device.
    if (member == D3DMember::kNothing || count < 3 || !vertices || !D3D_State().device) return;
    const bool textured = member == D3DMember::kTexturedWhite || member == D3DMember::kTexturedClamped ||
                          member == D3DMember::kTexturedWrapped || member == D3DMember::kTexturedByKind ||
                          member == D3DMember::kTranslucent || member == D3DMember::kTinted ||
                          member == D3DMember::kTintedShifted || member == D3DMember::kBlinking;
    const GpuTexture gpuTexture = textured ? TexMgr_LookupCached(texture, true) : 0;
    // Several members pick a different state word when the texture has alpha.
    const bool alphaKind = textured && texture && TexMgr_HasAlpha(texture);
    const uint32_t palette = PaletteColors32[colour & 0xFF];
    const uint32_t tint = CurrentTint & 0xFFFFFFu;
    uint32_t word = 0x02, diffuse = 0xFFFFFFFFu;
    bool shift = true, perVertexShade = false, greyShade = false, firstDepth = false;
    switch (member) {
    case D3DMember::kFlat: diffuse = Opaque(palette, 0xFF); break;
    case D3DMember::kShaded:
        // Diffuse is replaced per vertex below by the palette colour scaled by each vertex's shade
        // byte.
        word = 0x23, shift = false, perVertexShade = true;
        diffuse = palette;
        break;
    case D3DMember::kTexturedWhite: word = alphaKind ? 0xC4 : 0x80; break;
    case D3DMember::kTexturedClamped: word = 0x23, shift = false, perVertexShade = greyShade = true; break;
    case D3DMember::kTexturedWrapped: word = 0x33, shift = false, perVertexShade = greyShade = true; break;
    case D3DMember::kTexturedByKind: word = alphaKind ? 0x46 : 0x02, shift = false; break;
    case D3DMember::kTranslucent:
        word = 0xC4;
        diffuse = Opaque(tint, 0xA0);
        break;
    case D3DMember::kFlatBlended:
        word = 0xC4;
        diffuse = Opaque(palette, 0xBF);
        break;
    case D3DMember::kTinted:
    case D3DMember::kTintedShifted: {
        // The draw is additive when the first vertex's colour is nonzero and the texture has no
        // alpha. Only the shifted member keeps the half-pixel offset.
        const bool additive = vertices[0].colour != 0 && !alphaKind;
        shift = member == D3DMember::kTintedShifted;
        word = shift ? (additive ? 0xCA : 0xC6) : (additive ? 0x4A : 0x46);
        const bool keyedEightBit = alphaKind && texture && TextureImage_Format(texture) == 0;
        const long share = std::lround(std::clamp(HardwareAlphaShare, 0.0f, 1.0f) * 255.0f);
        diffuse = Opaque(tint, keyedEightBit ? static_cast<uint32_t>(share) : 0xFFu);
        break;
    }
    case D3DMember::kBlinking:
        // Every vertex takes the first vertex's depth, and the colour is TextColour's palette
        // entry.
        word = alphaKind ? 0xC4 : 0x80, firstDepth = true;
        diffuse = Opaque(PaletteColors32[TextColour & 0xFF], 0xFF);
        break;
    case D3DMember::kNothing: return;
    }
    Batch_SetTextureState(gpuTexture, word);
    Batch_SetPrimitive(GpuPrimitive::TriangleList);
    const uint32_t n = static_cast<uint32_t>(count);
    // A fan of n vertices makes n - 2 triangles, so it needs 3n - 6 indices; five vertices need
    // nine. If the reservation fails, the state stays set but no vertices are written.
    if (!Batch_Reserve(n, 3 * n - 6)) return;
    GpuVertex* out = Batch_NextVertex();
    const float offset = shift ? -0.5f : 0.0f;
    float z0 = 0.0f, rhw0 = 0.0f;
    Batch_DepthWords(DepthOfInverse(vertices[0].z), &z0, &rhw0);
    for (uint32_t i = 0; i < n; ++i) {
        const RenderVertex& v = vertices[i];
        GpuVertex& g = out[i];
        g.x = v.x + offset;
        g.y = v.y + offset;
        if (firstDepth) g.z = z0, g.rhw = rhw0;
        else Batch_DepthWords(DepthOfInverse(v.z), &g.z, &g.rhw);
        g.diffuse = diffuse;
        g.specular = 0;
        if (perVertexShade) {
            // The low byte is the shade and the next byte goes to the top byte of specular. For a
            // grey member, 0x3080 gives diffuse 0xFF808080 and specular 0x30000000.
            const uint32_t shade = v.colour & 0xFF, fog = (v.colour >> 8) & 0xFF;
            g.diffuse = greyShade ? Opaque(shade * 0x010101u, 0xFF) : Opaque(ScaledColour(palette, shade), 0xFF);
            g.specular = fog << 24;
        }
        g.u = textured ? v.u : 0.0f;
        g.v = textured ? v.v : 0.0f;
    }
    Batch_AddFan(n);
}

// ---- Lines -----------------------------------------------------------------------------------

int ClampToInt(float value) {
    // NaN fails the self-comparison and maps to 0. Other values are clamped to plus or minus 2^30
    // so the conversion fits an int.
    if (!(value == value)) return 0;
    return static_cast<int>(std::lround(std::clamp(value, -1073741824.0f, 1073741824.0f)));
}

// A two-vertex polygon becomes a 2-D line. The segment is cut to the depth range given by the
// first near and far corners' z, then projected. The vertices' u, v and colour are not used.
void DrawLine(const RenderView* view, const RenderVertex& p0, const RenderVertex& p1, uint32_t colour) {
    if (!view) return;
    const float nearZ = view->nearCorners[0].z, farZ = view->farCorners[0].z;
    RenderVertex a = p0, b = p1;
    auto moveTo = [](RenderVertex& end, const RenderVertex& other, float z) {
        // Moves the end along the segment to depth z, interpolating x and y. One end lies on each
        // side of the plane, so the divisor is nonzero. Example: end z 0.5, other z 2.5 and nearZ
        // 1 give t = 0.25.
        const float t = (z - end.z) / (other.z - end.z);
        end.x += t * (other.x - end.x);
        end.y += t * (other.y - end.y);
        end.z = z;
    };
    // Both ends beyond one plane leave nothing. Near clipping comes first, so the far tests see
    // the moved ends.
    if (a.z < nearZ && b.z < nearZ) return;
    if (a.z < nearZ) moveTo(a, b, nearZ);
    if (b.z < nearZ) moveTo(b, a, nearZ);
    if (a.z > farZ && b.z > farZ) return;
    if (a.z > farZ) moveTo(a, b, farZ);
    if (b.z > farZ) moveTo(b, a, farZ);
    GraphicBuffer* buffer = view->buffer;
    if (!buffer || buffer->valid != 1) return;
    // Buffer coordinates, clamped before converting; the 2-D line takes clip-relative ones.
    const int ax = ClampToInt(view->centreX + view->scaleX * a.x / a.z) - buffer->clipLeft;
    const int ay = ClampToInt(view->centreY + view->scaleY * a.y / a.z) - buffer->clipTop;
    const int bx = ClampToInt(view->centreX + view->scaleX * b.x / b.z) - buffer->clipLeft;
    const int by = ClampToInt(view->centreY + view->scaleY * b.y / b.z) - buffer->clipTop;
    const float before = OverlayDepth;
    // For the line's duration the overlay depth is the mean of the two ends' depths; the previous
    // value is restored afterwards.
    OverlayDepth = 0.5f * (a.z + b.z);
    Graphic_DrawLine(buffer, ax, ay, bx, by, static_cast<int>(colour & 0xFF), 0);
    OverlayDepth = before;
}

}  // namespace

D3DClipper D3DRender_ClipperOf(uint32_t flags) { return Clippers().entries[flags & 0x1FF]; }
D3DMember D3DRender_MemberOf(uint32_t flags) { return Members().entries[flags & 0xFF]; }

// Returns the number of clipped vertices written to out. It returns 0 when nothing is left or when
// the input is missing or longer than kD3DClipMaxInput.
int D3DRender_Clip(const RenderView* view, RenderVertex* out, const RenderVertex* in, int count, uint32_t flags) {
    if (!out || !in || count <= 0) return 0;
    // Every boundary adds at most one vertex, so this bound keeps the work array in reach.
    if (count > kD3DClipMaxInput) return 0;
    switch (D3DRender_ClipperOf(flags)) {
    case D3DClipper::kDepthColour: return view ? DepthClip(view, out, in, count, false) : 0;
    case D3DClipper::kDepthTextured: return view ? DepthClip(view, out, in, count, true) : 0;
    case D3DClipper::kScreenColour:
        if (!view) return 0;
        // The screen clip works in place, so the input is first copied to out; memmove allows the
        // two to overlap.
        std::memmove(out, in, sizeof(RenderVertex) * static_cast<size_t>(count));
        return ScreenClip(view, out, count, false);
    case D3DClipper::kNothing: return 0;
    case D3DClipper::kProject: return view ? Project(view, out, in, count) : 0;
    case D3DClipper::kError: Error_Fatal("Error in clipping function\n"); return 0;
    case D3DClipper::kPassThrough:
        std::memmove(out, in, sizeof(RenderVertex) * static_cast<size_t>(count));
        return count;
    }
    return 0;
}

// Two vertices draw a line. Otherwise the polygon is clipped into a local array and drawn only if
// at least three vertices remain.
void D3DRender_DrawPolygon(const RenderView* view, const RenderVertex* vertices, int count,
                           const TextureImage* texture, uint32_t colour, uint32_t flags) {
    if (!vertices || count < 2) return;
    if (count == 2) {
        DrawLine(view, vertices[0], vertices[1], colour);
        return;
    }
    RenderVertex work[kD3DClipWork];
    const int n = D3DRender_Clip(view, work, vertices, count, flags);
    if (n < 3) return;
    // The device spreads 0..1 over the whole texture; a clamped software drawer spreads it over
    // width - 1 texels (the last column shows only at u = 1). The same polygon shows the same
    // texels through both drivers when u and v shrink by that share.
    if (texture && !Raster_SpreadsTextureOverWholeSize(flags)) {
        const int32_t rowBytes = TextureImage_Width(texture), height = TextureImage_Height(texture);
        // For format 1 the reported width is halved to get the texel count. Example: 64 texels
        // give su = 63/64, so u = 1 becomes 0.984375.
        const int32_t width = TextureImage_Format(texture) == 1 ? rowBytes >> 1 : rowBytes;
        if (width > 0 && height > 0) {
            const float su = static_cast<float>(width - 1) / static_cast<float>(width);
            const float sv = static_cast<float>(height - 1) / static_cast<float>(height);
            for (int i = 0; i < n; ++i) work[i].u *= su, work[i].v *= sv;
        }
    }
    DrawMember(D3DRender_MemberOf(flags), work, n, texture, colour);
}

namespace {

// A lit corner on the screen: position, 1/z, u/z and v/z, and the software light, all of which
// run straight across the screen.
struct ScreenCorner {
    float x, y, q, uq, vq, light;
};

// One Sutherland-Hodgman pass keeping light >= limit (keepAbove) or light <= limit; the cut
// corners carry exactly that light.
int CutByLight(const ScreenCorner* in, int count, ScreenCorner* out, int capacity, float limit, bool keepAbove) {
    int n = 0;
    auto keeps = [&](const ScreenCorner& c) { return keepAbove ? c.light >= limit : c.light <= limit; };
    // The edge from each corner to the next, wrapping at the end, keeps its start when that is
    // inside. Where the ends differ, the crossing point is added, and since keeps() differs the
    // lights differ, so the divisor is nonzero. Example: lights 0.2 and 0.6 at limit 0.5 give t =
    // 0.75. Corners past capacity are dropped.
    for (int i = 0; i < count; ++i) {
        const ScreenCorner& a = in[i];
        const ScreenCorner& b = in[(i + 1) % count];
        const bool ka = keeps(a), kb = keeps(b);
        if (ka && n < capacity) out[n++] = a;
        if (ka != kb && n < capacity) {
            const float t = (limit - a.light) / (b.light - a.light);
            out[n++] = ScreenCorner{a.x + t * (b.x - a.x),     a.y + t * (b.y - a.y),     a.q + t * (b.q - a.q),
                                    a.uq + t * (b.uq - a.uq), a.vq + t * (b.vq - a.vq), limit};
        }
    }
    return n;
}

// Rebuilds each vertex's colour word from its light before the ordinary polygon path. count must
// not exceed kD3DClipMaxInput.
void DrawWords(const RenderView* view, const RenderVertex* vertices, int count, const TextureImage* texture,
               uint32_t colour, uint32_t flags) {
    RenderVertex words[kD3DClipMaxInput];
    for (int i = 0; i < count; ++i) {
        words[i] = vertices[i];
        words[i].colour = RenderVertex_ColourOfLight(vertices[i].shade);
    }
    D3DRender_DrawPolygon(view, words, count, texture, colour, flags);
}

}  // namespace

void D3DRender_DrawLitPolygon(const RenderView* view, const RenderVertex* vertices, int count,
                              const TextureImage* texture, uint32_t colour, uint32_t flags) {
    if (!vertices || count < 2 || count > kD3DClipMaxInput) return;
    // Above full colour the software light steps through the shade tables' first rows, each
    // taking the colour its own share of the way to the fog colour, pixel by pixel; the device
    // runs the fog straight from corner to corner. A polygon whose light crosses those rows is
    // cut along the lines where the light reaches each row (the light runs straight across the
    // screen in both drivers), so that the fog follows the rows' shares, not a line from the
    // darkest corner's to the brightest's.
    float low = vertices[0].shade, high = vertices[0].shade;
    // Cutting projects corners with 1/z, so it needs every corner at or beyond the near plane. A
    // polygon reaching nearer, a line, or a missing view is drawn uncut.
    bool inDepth = view != nullptr && count >= 3;
    for (int i = 0; i < count; ++i) {
        low = std::min(low, vertices[i].shade), high = std::max(high, vertices[i].shade);
        inDepth = inDepth && vertices[i].z >= view->nearCorners[0].z;
    }
    constexpr int kRows = kHardwareFogRows - 1;
    float limits[kHardwareFogRows + 1];
    int limitCount = 0;
    // Limits come out ascending. HardwareFullLight comes first if the lowest light is below it,
    // then each row light above it lying strictly inside the polygon's range. Example with kRows
    // 4, HardwareFullLight 0.3 and lights 0.1 to 0.9: the limits are 0.3, 0.5 and 0.75.
    if (inDepth && HardwareFullLight < 1.0f && high > HardwareFullLight) {
        if (HardwareFullLight > low) limits[limitCount++] = HardwareFullLight;
        for (int row = kRows; row >= 0; --row) {
            const float light = 1.0f - static_cast<float>(row) / kRows;
            if (light > HardwareFullLight && light > low && light < high) limits[limitCount++] = light;
        }
    }
    if (limitCount == 0) {
        DrawWords(view, vertices, count, texture, colour, flags);
        return;
    }
    ScreenCorner corners[kD3DClipMaxInput];
    for (int i = 0; i < count; ++i) {
        const RenderVertex& v = vertices[i];
        const float q = 1.0f / v.z;
        corners[i] = ScreenCorner{v.x * view->scaleX * q + view->centreX, v.y * view->scaleY * q + view->centreY, q,
                                  v.u * q, v.v * q, v.shade};
    }
    // Slab k keeps the light between limits[k-1] and limits[k], with no lower bound for the first
    // slab and no upper bound for the last. Each slab is cut afresh from the whole polygon, so the
    // example gives four slabs.
    for (int k = 0; k <= limitCount; ++k) {
        ScreenCorner above[kD3DClipMaxInput], slab[kD3DClipMaxInput];
        int n = count;
        const ScreenCorner* from = corners;
        if (k > 0) {
            n = CutByLight(from, n, above, kD3DClipMaxInput, limits[k - 1], true);
            from = above;
        }
        if (k < limitCount && n >= 3) {
            n = CutByLight(from, n, slab, kD3DClipMaxInput, limits[k], false);
            from = slab;
        }
        if (n < 3) continue;
        // A slab above full colour lies between two rows' lights, and the software shows it in one
        // row's colour, the one of the row nearer full colour (its level steps at the row's edge
        // as the span walks it): the slab takes that row's fog throughout, not a blend of its two
        // edges' rows, which left the sky plane's far edge hazier than the software's.
        float flat = -1.0f;
        if (k > 0) {
            const float top = k < limitCount ? limits[k] : high;
            const float middle = 0.5f * (limits[k - 1] + top);
            // Example: the slab from 0.5 to 0.75 has middle 0.625, so row = floor(0.375 * 4) + 1 =
            // 2 and flat = 0.5. The slab from 0.3 to 0.5 gets row 3, giving 0.25, raised to 0.3.
            // The lowest slab keeps each corner's own light.
            const float row = std::floor((1.0f - middle) * static_cast<float>(kRows)) + 1.0f;
            flat = std::max(1.0f - row / static_cast<float>(kRows), HardwareFullLight);
        }
        RenderVertex piece[kD3DClipMaxInput];
        for (int i = 0; i < n; ++i) {
            const ScreenCorner& c = from[i];
            // Undoes the projection back to view space, so each slab goes through the usual depth
            // and screen clipping.
            const float z = 1.0f / c.q;
            piece[i] = RenderVertex{(c.x - view->centreX) * z / view->scaleX, (c.y - view->centreY) * z / view->scaleY,
                                    z, c.uq * z, c.vq * z, {flat >= 0.0f ? flat : c.light}};
        }
        DrawWords(view, piece, n, texture, colour, flags);
    }
}

// Vertices are taken as already clipped and in screen coordinates; the view is ignored.
void D3DRender_DrawDirect(const RenderView*, const RenderVertex* vertices, int count, const TextureImage* texture,
                          uint32_t colour, uint32_t flags) {
    DrawMember(D3DRender_MemberOf(flags), vertices, count, texture, colour);
}

void D3DRender_DrawPoints(const RenderView* view, const RenderVertex* points, int count, uint32_t colour) {
    if (!view || !points) return;
    GraphicBuffer* b = view->buffer;
    for (int i = 0; i < count; ++i) {
        const float x = points[i].x, y = points[i].y;
        // Skips points at or beyond 65536 on either axis, and NaN, which fails the comparison.
        if (!(std::fabs(x) < 65536.0f && std::fabs(y) < 65536.0f)) continue;
        const int ix = Raster_Ceil(x), iy = Raster_Ceil(y);
        // Each point is drawn as a one-pixel rectangle at its coordinates rounded up.
        Graphic_FillRect(b, ix, iy, ix, iy, static_cast<int>(colour & 0xFF), 0);
    }
}
