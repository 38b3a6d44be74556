/*
 * Lays a flat image over the terrain's relief. For a rectangle in x and z, the two entry points
 * work out the inclusive range of grid cells beneath it and give each cell's four corners their
 * terrain heights and view-space positions. Each corner also gets u and v that run from 0 to 1
 * across the rectangle. Each cell is split into two triangles along one diagonal, and each
 * triangle is clipped to the unit UV square by Poly_ClipUV. When drawing a sprite, the clipped UVs
 * are then remapped into the sprite's page rectangle. Every piece is drawn fully lit through the
 * hardware or software polygon path, chosen by GraphicD3DFlags. Ground_DrawSprite sets the global
 * CurrentTint for the draw and puts it back to 0xFFFFFF on both of its exits.
 */
#include "render/groundsprite.h"

#include <cmath>
#include <cstring>

#include "Terrain/terramap.h"
#include "core/mathlib.h"
#include "render/clip.h"
#include "render/d3dpolygon.h"
#include "render/graphicdriver.h"
#include "render/raster.h"
#include "render/sprite.h"
#include "render/terraindraw.h"
#include "render/view.h"

namespace {

// Lower bound for halfSize, width and depth. The callers test it as !(x >= kSmallest), so a NaN
// size is rejected as well.
constexpr float kSmallest = 0.00001f;
// A rectangle over more cells than this on a side is not drawn (it would never end).
constexpr int64_t kMaxCellsPerSide = 4096;

void HardwarePiece(const RenderView* view, const RenderVertex* vertices, int count, const TextureImage* texture,
                   uint32_t flags) {
    D3DRender_DrawPolygon(view, vertices, count, texture, 0, flags);
}
void SoftwarePiece(const RenderView* view, const RenderVertex* vertices, int count, const TextureImage* texture,
                   uint32_t flags) {
    // The software polygon call receives only the low 16 bits of the flags; the hardware path
    // above passes them whole.
    Render_DrawPolygon(view, vertices, count, texture, 0, flags & 0xFFFF);
}

int UVCode(const RenderVertex& v) {
    int code = 0;
    if (v.v >= 1.0f) code |= kUVOutVHigh;
    if (v.v < 0.0f) code |= kUVOutVLow;
    if (v.u >= 1.0f) code |= kUVOutUHigh;
    if (v.u < 0.0f) code |= kUVOutULow;
    return code;
}

// One side of the unit UV square, described so that the same clipping pass can handle all four
// sides. The Inside test matches UVCode's bounds, so a vertex that UVCode flags for a side is
// outside that side here.
struct UVEdge {
    bool onU;      // the boundary cuts u, else v
    float value;   // 0 or 1
    bool keepLow;  // inside is coordinate < value, else coordinate >= value
};

bool Inside(const RenderVertex& v, const UVEdge& e) {
    const float c = e.onU ? v.u : v.v;
    return e.keepLow ? c < e.value : c >= e.value;
}

// Interpolates position and the other coordinate linearly at the point where p→c meets the
// boundary. Every other field, such as shade or colour, is copied from p. It is only called when
// exactly one end is inside, so the two coordinates differ and the division is nonzero. Example:
// p.u = -0.5 and c.u = 0.5 against u = 0 give t = 0.5, the midpoint.
RenderVertex Crossing(const RenderVertex& p, const RenderVertex& c, const UVEdge& e) {
    const float pc = e.onU ? p.u : p.v, cc = e.onU ? c.u : c.v;
    const float t = (e.value - pc) / (cc - pc);
    RenderVertex r = p;
    r.x = p.x + t * (c.x - p.x);
    r.y = p.y + t * (c.y - p.y);
    r.z = p.z + t * (c.z - p.z);
    if (e.onU) {
        r.u = e.value;
        r.v = p.v + t * (c.v - p.v);
    } else {
        r.v = e.value;
        r.u = p.u + t * (c.u - p.u);
    }
    return r;
}

// Each of the four passes can add one vertex to a convex polygon, hence four spare slots over the
// largest input.
constexpr int kClipUVRoom = kClipUVMaxInput + 4;

// Walks each edge from the previous vertex to the current one, starting with the last→first
// wrap-around edge. It emits the crossing when the edge changes side and keeps the current vertex
// when it is inside. Writes stop at kClipUVRoom, so out must hold that many.
int ClipPass(const RenderVertex* in, int count, RenderVertex* out, const UVEdge& e) {
    int n = 0;
    const RenderVertex* p = &in[count - 1];
    bool pIn = Inside(*p, e);
    for (int i = 0; i < count; ++i) {
        const RenderVertex* c = &in[i];
        const bool cIn = Inside(*c, e);
        if (cIn != pIn && n < kClipUVRoom) out[n++] = Crossing(*p, *c, e);
        if (cIn && n < kClipUVRoom) out[n++] = *c;
        p = c;
        pIn = cIn;
    }
    return n;
}

// Height comes from the low 12 bits of the cell value, in steps of 0.1 and lifted by 0.1. A stored
// 100 gives 10.1. A corner with no cell gives 0.1, the same as a stored 0.
float CornerHeight(int x, int z) {
    const uint16_t* cell = Terrain_GetCell(x, z);
    return cell ? static_cast<float>(*cell & 0xFFF) * 0.1f + 0.1f : 0.1f;
}

// What one call lays: the rectangle's origin and scale to 0..1, and how a clipped piece is
// finished and drawn.
struct Layer {
    const RenderView* view;
    float originX, originZ;
    // Per-unit scale from world distance past the origin to UV: 0.5 / halfSize for sprites, 1 /
    // width and 1 / depth for textures.
    float ku, kv;
    bool mapToSprite;  // u and v go into the sprite's rectangle
    // The sprite's page rectangle as origin plus extent; used only when mapToSprite is set.
    float u0, v0, du, dv;
    const TextureImage* texture;
    uint32_t flags;
};

// Clipping happens before the sprite remap because Poly_ClipUV cuts at 0 and 1. Remapping first
// would clip against the wrong bounds.
void DrawPiece(const Layer& layer, const RenderVertex* tri) {
    RenderVertex clipped[kClipUVRoom];
    const int n = Poly_ClipUV(3, tri, clipped);
    if (n <= 0) return;
    // Read for each piece, so the path follows the driver flags at the moment of drawing.
    const bool hardware = GraphicD3DFlags != 0;
    for (int i = 0; i < n; ++i) {
        if (layer.mapToSprite) {
            clipped[i].u = clipped[i].u * layer.du + layer.u0;
            clipped[i].v = clipped[i].v * layer.dv + layer.v0;
        }
        // Full light: the float on the software path, full shade without fog on the hardware path.
        if (hardware) clipped[i].colour = kColourWordFull;
        else clipped[i].shade = 1.0f;
    }
    if (hardware) HardwarePiece(layer.view, clipped, n, layer.texture, layer.flags);
    else SoftwarePiece(layer.view, clipped, n, layer.texture, layer.flags);
}

// Cell bounds are inclusive. A reversed range or a side of 4096 or more cells draws nothing.
void DrawCells(const Layer& layer, int64_t x0, int64_t x1, int64_t z0, int64_t z1) {
    if (x1 < x0 || z1 < z0 || x1 - x0 >= kMaxCellsPerSide || z1 - z0 >= kMaxCellsPerSide) return;
    const float size = TerrainCellSize;
    for (int64_t j = z0; j <= z1; ++j) {
        for (int64_t i = x0; i <= x1; ++i) {
            const int ci = static_cast<int>(i), cj = static_cast<int>(j);
            struct Corner {
                int x, z;
            };
            // A, B, C, D.
            const Corner corners[4] = {{ci, cj}, {ci + 1, cj + 1}, {ci + 1, cj}, {ci, cj + 1}};
            RenderVertex v[4];
            Vector view[4];
            for (int k = 0; k < 4; ++k) {
                // Corner world positions sit on the grid at multiples of the cell size. UV is the
                // distance from the rectangle's origin, scaled. Example: origin x 90 and ku 0.05
                // give a corner at x 96 the value u = 0.3. Corners outside the rectangle fall
                // outside 0..1 and are clipped away.
                const float wx = static_cast<float>(corners[k].x) * size, wz = static_cast<float>(corners[k].z) * size;
                const float wy = CornerHeight(corners[k].x, corners[k].z);
                View_TransformPoint(&view[k], layer.view, wx, wy, wz);
                v[k] = RenderVertex{view[k].x, view[k].y, view[k].z, (wx - layer.originX) * layer.ku,
                                    (wz - layer.originZ) * layer.kv, {1.0f}};
            }
            // Triangles A,C,B and A,B,D share the diagonal A–B. Bit 1 of the side test enables the
            // first and bit 2 the second.
            const int sides = Geom_TriangleSideTest(view[0], view[2], view[1], view[3]);
            if (sides & 1) {
                const RenderVertex tri[3] = {v[0], v[2], v[1]};
                DrawPiece(layer, tri);
            }
            if (sides & 2) {
                const RenderVertex tri[3] = {v[0], v[1], v[3]};
                DrawPiece(layer, tri);
            }
        }
    }
}

// Guards the divisions by TerrainCellSize when the cell range is computed.
bool UsableCellSize() { return TerrainCellSize > 0.0f && std::isfinite(TerrainCellSize); }

}  // namespace

// all starts with every bit set so it can be ANDed down to the bits shared by every vertex. With
// count 0 both results are 0. Either out pointer may be null.
void Poly_UVOutcodes(int* andCode, int* orCode, const RenderVertex* vertices, int count) {
    int all = count > 0 ? ~0 : 0, any = 0;
    for (int i = 0; i < count; ++i) {
        const int code = UVCode(vertices[i]);
        all &= code;
        any |= code;
    }
    if (andCode) *andCode = all;
    if (orCode) *orCode = any;
}

int Poly_ClipUV(int count, const RenderVertex* vertices, RenderVertex* output) {
    if (!vertices || !output || count <= 0 || count > kClipUVMaxInput) return 0;
    int all = 0, any = 0;
    Poly_UVOutcodes(&all, &any, vertices, count);
    // Every vertex is beyond the same side, so nothing of the polygon can lie inside.
    if (all) return 0;
    if (!any) {
        // memmove rather than memcpy, so output may be the same buffer as vertices in this
        // trivial-accept case.
        std::memmove(output, vertices, sizeof(RenderVertex) * static_cast<size_t>(count));
        return count;
    }
    const UVEdge edges[4] = {{true, 0.0f, false}, {false, 0.0f, false}, {true, 1.0f, true}, {false, 1.0f, true}};
    const int bits[4] = {kUVOutULow, kUVOutVLow, kUVOutUHigh, kUVOutVHigh};
    RenderVertex a[kClipUVRoom], b[kClipUVRoom];
    std::memcpy(a, vertices, sizeof(RenderVertex) * static_cast<size_t>(count));
    RenderVertex* src = a;
    RenderVertex* dst = b;
    int n = count;
    // Only sides that some vertex crosses get a pass. Passes alternate between the a and b
    // buffers, and src always ends up holding the latest result.
    for (int k = 0; k < 4; ++k) {
        if (!(any & bits[k])) continue;
        n = ClipPass(src, n, dst, edges[k]);
        if (n <= 0) return 0;
        RenderVertex* t = src;
        src = dst;
        dst = t;
    }
    std::memcpy(output, src, sizeof(RenderVertex) * static_cast<size_t>(n));
    return n;
}

// Example: centre x 100, halfSize 10 and cell size 8 give xa = floor(90/8) - 1 = 10 and xb =
// floor(110/8) = 13. Cells 10..13 are drawn, covering x 80..112. It also returns 0 for a null view
// or a cell size that is not positive and finite.
int Ground_DrawSprite(const RenderView* view, const float centre[3], float halfSize, int sprite, uint32_t mode) {
    const float originX = centre[0] - halfSize, originZ = centre[2] - halfSize;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    const uint8_t* page = Sprite_GetUV(sprite, &u0, &v0, &u1, &v1);
    // The tint is set before the argument checks, which is why the failure return below also
    // restores 0xFFFFFF.
    CurrentTint = SpriteColors[Sprite_Get(sprite).flags & 15];
    if (!(halfSize >= kSmallest) || !view || !UsableCellSize()) {
        CurrentTint = 0xFFFFFF;
        return 0;
    }
    const float k = 0.5f / halfSize;
    const float size = TerrainCellSize;
    Layer layer{view, originX, originZ, k, k, true, u0, v0, u1 - u0, v1 - v0,
                reinterpret_cast<const TextureImage*>(page), SpriteQuadModes[mode & 7] + 0x10};
    const double xa = std::floor(static_cast<double>(centre[0] - halfSize) / size) - 1;
    const double xb = std::floor(static_cast<double>(centre[0] + halfSize) / size);
    const double za = std::floor(static_cast<double>(centre[2] - halfSize) / size) - 1;
    const double zb = std::floor(static_cast<double>(centre[2] + halfSize) / size);
    // Bounds past 1e9 are skipped, so the conversion to int64_t is always within range.
    if (std::fabs(xa) < 1e9 && std::fabs(xb) < 1e9 && std::fabs(za) < 1e9 && std::fabs(zb) < 1e9)
        DrawCells(layer, static_cast<int64_t>(xa), static_cast<int64_t>(xb), static_cast<int64_t>(za),
                  static_cast<int64_t>(zb));
    CurrentTint = 0xFFFFFF;
    return 1;
}

int Ground_DrawTexture(const RenderView* view, const float centre[3], float width, float depth,
                       const TextureImage* texture, uint32_t flags) {
    const float originX = centre[0] - width / 2, originZ = centre[2] - depth / 2;
    if (!(width >= kSmallest) || !(depth >= kSmallest) || !view || !UsableCellSize()) return 0;
    const float size = TerrainCellSize;
    Layer layer{view, originX, originZ, 1.0f / width, 1.0f / depth, false, 0, 0, 1, 1, texture, flags};
    // Rounds x / size + 0.5 in the current rounding mode, by default to nearest. Example: origin
    // 90, width 20 and cell size 8 give xa = nearbyint(11.75) - 1 = 11 and xb = nearbyint(14.25) -
    // 1 = 13, so cells 11..13 are drawn.
    const double xa = std::nearbyint(static_cast<double>(originX) / size + 0.5) - 1;
    const double xb = std::nearbyint(static_cast<double>(originX + width) / size + 0.5) - 1;
    const double za = std::nearbyint(static_cast<double>(originZ) / size + 0.5) - 1;
    const double zb = std::nearbyint(static_cast<double>(originZ + depth) / size + 0.5) - 1;
    if (std::fabs(xa) < 1e9 && std::fabs(xb) < 1e9 && std::fabs(za) < 1e9 && std::fabs(zb) < 1e9)
        DrawCells(layer, static_cast<int64_t>(xa), static_cast<int64_t>(xb), static_cast<int64_t>(za),
                  static_cast<int64_t>(zb));
    return 1;
}
