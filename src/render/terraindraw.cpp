/*
 * Draws the terrain of one view per call, either as queued polygons or as map lines. Terrain_Draw
 * chooses the path; each path first gets a cell rectangle from Terrain_GetVisibleRect, then
 * FillVertices transforms, lights and fogs every vertex of it into the shared static buffers and
 * records the rectangle in g_draw. IndexOf and StepWaves read that recorded rectangle, so they are
 * only valid after FillVertices has run for the same view. The cell pass culls each cell, picks
 * triangles, a quad or a two-cell quad, chooses a texture or a flat colour, and hands each polygon
 * to Emit. Emit clips the polygon and queues it, counting the polygons in g_draw.
 */
#include "render/terraindraw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "Terrain/terramap.h"
#include "Terrain/terraintex.h"
#include "Terrain/terrenv.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "core/seams/world.h"
#include "platform/clock.h"
#include "render/clip.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/raster.h"
#include "render/renderqueue.h"
#include "render/renderstats.h"
#include "render/skyeffects.h"
#include "render/view.h"
#include "platform/statereset.h"

namespace {

// 329 × 329 = 108241 vertices per buffer. Terrain_GetVisibleRect clamps both sides to
// kTerrainMaxSide, so a filled rectangle never exceeds this.
constexpr size_t kMaxVertices = size_t(kTerrainMaxSide) * kTerrainMaxSide;
// These are read from the cell's height word in b.heights. kFlatPair is only looked at when
// kFlatCell is set too.
constexpr uint16_t kFlatCell = 0x8000;   // the cell's two triangles are one plane
constexpr uint16_t kFlatPair = 0x4000;   // with its right neighbour too (x even)

// The vertex, light and material buffers, allocated once for the largest rectangle.
struct Buffers {
    // All four buffers are indexed row by row from (g_draw.x0, g_draw.z0), with g_draw.width
    // vertices per row (see IndexOf).
    std::vector<Vector> vertices;
    std::vector<float> light;
    std::vector<uint16_t> heights;    // height words (flags included)
    std::vector<uint16_t> materials;  // the material word of the cell at each vertex
    Buffers() : vertices(kMaxVertices), light(kMaxVertices), heights(kMaxVertices), materials(kMaxVertices) {}
};

// Built on the first call, each vector sized to kMaxVertices, and reused by every later frame.
Buffers& TheBuffers() {
    static Buffers buffers;
    return buffers;
}

struct DrawState {
    // 0 draws polygons; 1 to 3 pick a line display (see Terrain_SetLineMode).
    int lineMode = 0;
    bool typeMapRequest = false;
    int polygons = 0;
    // 0..127, advanced by StepWaves.
    int wavePhase = 0;
    uint32_t lastWaveStep = 0;
    bool waveClockStarted = false;
    // Set by Terrain_Draw as the camera position × 0.1 for x and z, and × 10 for the height.
    float cameraX = 0, cameraZ = 0, cameraHeight = 0;  // cells, cells, 0.1 m
    // The rectangle of the filled buffers.
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0, width = 0;
};
DrawState g_draw;
TerrainPolygonHook g_polygonHook = nullptr;

// ---- vertices ------------------------------------------------------------------------------

// The hardware's vertex light (without fog) with the fog laid on as the software light has it.
float FoggedLight(float light, float fogDepth) {
    // Example: light 0.8 and amount 0.25 give 0.8 × 0.75 = 0.6 when fogDirection is 0, otherwise
    // 0.8 + 0.2 × 0.25 = 0.85.
    const float amount = Terrain_FogAt(fogDepth);  // 0 clear .. 1 all fog on the hardware
    return Terrain_Environment().fogDirection == 0 ? light * (1.0f - amount) : light + (1.0f - light) * amount;
}

// Fills the buffers over the rectangle: view-space positions, light and material words.
void FillVertices(const RenderView* view, int x0, int z0, int x1, int z1) {
    Buffers& b = TheBuffers();
    const Matrix& m = view->viewMatrix;
    // The camera is subtracted in double before each offset is narrowed to float, so large world
    // coordinates give small relative values.
    const double cx = view->cameraPosition.x, cy = view->cameraPosition.y, cz = view->cameraPosition.z;
    // Recorded for IndexOf and StepWaves; width counts vertices, e.g. x0 10 and x1 14 give 5.
    g_draw.x0 = x0, g_draw.z0 = z0, g_draw.x1 = x1, g_draw.z1 = z1, g_draw.width = x1 - x0 + 1;
    const bool hardware = Terrain_Environment().hardware;
    size_t i = 0;
    for (int z = z0; z <= z1; ++z) {
        // Vertices are 10 world units apart and heights are in 0.1 units. Example: x 3 with camera
        // x 25 gives wx 5.
        const float wz = static_cast<float>(z * 10.0 - cz);
        for (int x = x0; x <= x1; ++x, ++i) {
            const uint16_t word = *Terrain_GetCell(x, z);
            const uint16_t raw = word & kHeightMask;
            const float wx = static_cast<float>(x * 10.0 - cx);
            const float wy = static_cast<float>(raw * 0.1 - cy);
            Vector& v = b.vertices[i];
            // Each view-space component is a sum over the matrix's right, up and front vectors,
            // i.e. the camera-relative offset rotated into view space.
            v.x = m.right.x * wx + m.up.x * wy + m.front.x * wz;
            v.y = m.right.y * wx + m.up.y * wy + m.front.y * wz;
            v.z = m.right.z * wx + m.up.z * wy + m.front.z * wz;
            b.heights[i] = word;
            b.materials[i] = *Terrain_GetMaterialWord(x, z);
            // The fog depth comes from the view-space x and z and the masked height.
            const float fogDepth = Terrain_FogDepth(v.x, v.z, float(raw));
            const float light = Terrain_VertexLight(*Terrain_GetLightByte(x, z), fogDepth);
            // On the hardware the fog goes into the light as the software light takes it (towards
            // full light, or towards dark), not into the device's fog: that mixes every colour
            // towards one fog colour, which turned the far hills into the sky's blue where the
            // software driver shows them green. The light becomes a colour word after clipping.
            b.light[i] = hardware ? FoggedLight(light, fogDepth) : light;
        }
    }
}

// Water: the phase steps once whenever more than 50 ms passed since the last step; with the
// waves switch on, water vertices rise and fall with the sine table.
bool StepWaves() {
    const TerrainEnvironment& env = Terrain_Environment();
    // With no wave type this returns false, and the cell pass uses the mode's face mask. Any
    // return of true forces the mask to 3, which turns off quad merging because water vertices
    // move.
    if (env.wave < 0) return false;
    const uint32_t now = Plat_Milliseconds();
    // The first call only starts the clock, so the phase cannot jump on the first frame.
    if (!g_draw.waveClockStarted) {
        g_draw.waveClockStarted = true;
        g_draw.lastWaveStep = now;
    } else if (now - g_draw.lastWaveStep > kTerrainWaveStepMs) {
        g_draw.wavePhase = (g_draw.wavePhase + 1) & 127;
        g_draw.lastWaveStep = now;
    }
    if (env.waves) {
        Buffers& b = TheBuffers();
        // A vertex moves only when both its material type and its neighbour type equal the wave
        // type.
        const int wave = env.wave & 7;
        size_t i = 0;
        for (int z = g_draw.z0; z <= g_draw.z1; ++z)
            for (int x = g_draw.x0; x <= g_draw.x1; ++x, ++i) {
                const TerrainMaterial mat = Terrain_SplitMaterial(b.materials[i]);
                if (mat.type == wave && mat.neighbour == wave)
                    b.vertices[i].y += TerrainSineTable[(32 * x + g_draw.wavePhase) & 127];
            }
    }
    return true;
}

// ---- emission ------------------------------------------------------------------------------

// The hardware members read a colour word where the software drawers read the light: the
// clipped vertices' light (interpolated and averaged as the light it is, never as the float the
// word's bits would make) becomes their word.
void ToColourWords(RenderVertex* out, int n) {
    // The light travels in shade through clipping; only the clipped output is converted.
    for (int i = 0; i < n; ++i) out[i].colour = RenderVertex_ColourOfLight(out[i].shade);
}

void Emit(const RenderView* view, RenderVertex* in, int count, const TextureImage* texture, int colour,
          uint32_t kind, bool hardwareDepth) {
    // With hardware depth the first vertex's z is the depth handed to the queue. Otherwise the
    // largest z of all vertices is used.
    float depth = in[0].z;
    if (!hardwareDepth)
        for (int i = 1; i < count; ++i) depth = std::max(depth, in[i].z);
    // The hook sees the unclipped polygon. Textured polygons are reported with kPolyDirectLit
    // whatever kind was passed.
    if (g_polygonHook) g_polygonHook(in, count, texture, colour, texture ? kPolyDirectLit : kind);
    RenderVertex out[kClipMaxOutput];
    int n;
    if (texture) {
        // The software drawer steps u/z and v/z itself; the hardware device takes u and v as they
        // are and interpolates them by the vertices' 1/z.
        const uint32_t clip = Terrain_Environment().hardware ? kPolyTextured : kPolyTextured | kPolyPerspective;
        n = View_ClipPolygonDepthTextured(view, out, in, count, clip);
        if (n <= 0) return;
        if (Terrain_Environment().hardware) ToColourWords(out, n);
        if (RenderQueue_AddPolygon(out, uint32_t(n), RenderQueue_TextureRef(texture), kPolyDirectLit, 0, depth))
            ++g_draw.polygons;
        return;
    }
    // Kinds other than the shaded one get one light per polygon: shades 0.2, 0.4 and 0.6 all
    // become 0.4. This writes into the caller's array.
    if (kind != kTerrainShadedKind) {
        float sum = 0;
        for (int i = 0; i < count; ++i) sum += in[i].shade;
        for (int i = 0; i < count; ++i) in[i].shade = sum / count;
    }
    n = View_ClipPolygonDepth(view, out, in, count, kind);
    if (n <= 0) return;
    if (Terrain_Environment().hardware) ToColourWords(out, n);
    if (RenderQueue_AddPolygon(out, uint32_t(n), uint32_t(colour), kind, 0, depth)) ++g_draw.polygons;
}

struct Corner {
    size_t index;  // into the buffers
    float u, v;
};

// The light fills the vertex's shade, which Emit averages or converts to a colour word.
RenderVertex MakeVertex(const Corner& c) {
    const Buffers& b = TheBuffers();
    const Vector& p = b.vertices[c.index];
    return RenderVertex{p.x, p.y, p.z, c.u, c.v, {b.light[c.index]}};
}

// True only when every corner lies strictly behind the plane; a corner exactly on it keeps the
// cell.
bool OutsideSide(const Plane& plane, const Vector corners[4]) {
    for (int i = 0; i < 4; ++i) {
        const Vector& p = corners[i];
        if (plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.d >= 0) return false;
    }
    return true;
}

// ---- lines ---------------------------------------------------------------------------------

void DrawEdge(const RenderView* view, size_t a, size_t b, int colour) {
    const Buffers& buf = TheBuffers();
    const Vector& p = buf.vertices[a];
    const Vector& q = buf.vertices[b];
    // Both ends must lie beyond the near distance; an edge crossing it is dropped whole rather
    // than clipped.
    if (!(p.z > kViewNear) || !(q.z > kViewNear)) return;
    const ProjectedPoint pa = View_ProjectPoint(view, p), pb = View_ProjectPoint(view, q);
    // Clamping to ±1e6 keeps the float-to-int conversion within int range for points projected far
    // off screen.
    auto pixel = [](float value) {
        const double f = std::floor(double(value));
        return f < -1e6 ? -1000000 : f > 1e6 ? 1000000 : static_cast<int>(f);
    };
    Graphic_DrawLine(view->buffer, pixel(pa.x), pixel(pa.y), pixel(pb.x), pixel(pb.y), colour, 0);
}

// Example: with x0 10, z0 20 and width 5, vertex (12, 21) is at 1 × 5 + 2 = 7.
size_t IndexOf(int x, int z) { return size_t(z - g_draw.z0) * size_t(g_draw.width) + size_t(x - g_draw.x0); }

int EdgeColour(int lineMode, size_t index) {
    const Buffers& b = TheBuffers();
    // This maps masked heights 0..4095 onto 0..255; for example 2048 gives 127.
    if (lineMode == 1) return Terrain_GreenRamp((b.heights[index] & kHeightMask) * 255 / 4095);
    return Terrain_FlatColour(Terrain_SplitMaterial(b.materials[index]).type);
}

void DrawCellLines(RenderView* view, bool typeDisplay) {
    int x0, z0, x1, z1;
    Terrain_GetVisibleRect(view, &x0, &z0, &x1, &z1);
    FillVertices(view, x0, z0, x1, z1);
    const Buffers& b = TheBuffers();
    for (int z = z0; z < z1; ++z)
        for (int x = x0; x < x1; ++x) {
            const size_t a = IndexOf(x, z), c = IndexOf(x + 1, z), bb = IndexOf(x + 1, z + 1), d = IndexOf(x, z + 1);
            if (typeDisplay) {
                const int colour = EdgeColour(2, a);
                // Each cell draws its near four sides and its A–B diagonal, with no culling, so
                // shared edges are drawn twice.
                for (auto [p, q] : {std::pair{a, c}, {c, bb}, {bb, a}, {a, d}, {d, bb}}) DrawEdge(view, p, q, colour);
                continue;
            }
            const Vector corners[4] = {b.vertices[a], b.vertices[c], b.vertices[bb], b.vertices[d]};
            if (Terrain_CullTriangle(view, corners)) continue;
            // The argument order A, C, B, D matches Geom_TriangleSideTest.
            const int faces = Geom_TriangleSideTest(corners[0], corners[1], corners[2], corners[3]);
            if (faces & 1) {
                DrawEdge(view, a, c, EdgeColour(g_draw.lineMode, a));
                DrawEdge(view, c, bb, EdgeColour(g_draw.lineMode, c));
                DrawEdge(view, bb, a, EdgeColour(g_draw.lineMode, bb));
            }
            if (faces & 2) {
                DrawEdge(view, a, bb, EdgeColour(g_draw.lineMode, a));
                DrawEdge(view, bb, d, EdgeColour(g_draw.lineMode, bb));
                DrawEdge(view, d, a, EdgeColour(g_draw.lineMode, d));
            }
        }
}

// The light map at half resolution: every second vertex, joined to the next one in x and in z.
void DrawLightMapLines(RenderView* view) {
    int x0, z0, x1, z1;
    Terrain_GetVisibleRect(view, &x0, &z0, &x1, &z1);
    FillVertices(view, x0, z0, x1, z1);
    const int lava = Terrain_GetLava();
    auto colour = [lava](int x, int z) {
        // Light bytes 0..255 map to 0..31; for example 128 gives 15.
        const int level = *Terrain_GetLightByte(x, z) * 31 / 255;
        const int type = Terrain_SplitMaterial(*Terrain_GetMaterialWord(x, z)).type;
        return lava >= 0 && type == lava ? Terrain_RedRamp(level) : Terrain_GreyRamp(level);
    };
    // Starting on even coordinates keeps the half-resolution grid fixed as the camera moves: x0 7
    // starts at 8.
    const int startX = x0 + (x0 & 1), startZ = z0 + (z0 & 1);
    for (int z = startZ; z <= z1; z += 2)
        for (int x = startX; x <= x1; x += 2) {
            const int c = colour(x, z);
            if (x + 2 <= x1) DrawEdge(view, IndexOf(x, z), IndexOf(x + 2, z), c);
            if (z + 2 <= z1) DrawEdge(view, IndexOf(x, z), IndexOf(x, z + 2), c);
        }
}

int CurrentViewMode() { return Seam_Cockpit().cameraViewState(); }

}  // namespace

// ---- the pass ------------------------------------------------------------------------------

void Terrain_GetVisibleRect(const RenderView* view, int* x0, int* z0, int* x1, int* z1) {
    const TerrainEnvironment& env = Terrain_Environment();
    const double cx = view->cameraPosition.x, cz = view->cameraPosition.z;
    double minX = cx, maxX = cx, minZ = cz, maxZ = cz;
    auto take = [&](double x, double z) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
    };
    // Example: a ground corner 3000 m away with 1000 m visibility is scaled by k = 1/3. The d > 0
    // test keeps a corner at the camera from dividing by zero.
    if (env.viewMode == 3 && view->hasGroundCorners) {
        // Map views: the ground corners, pulled towards the camera to the visibility range.
        for (const DVector& g : view->groundCorners) {
            const double dx = g.x - cx, dz = g.z - cz, d = std::sqrt(dx * dx + dz * dz);
            const double k = d > env.visibilityMetres && d > 0 ? env.visibilityMetres / d : 1.0;
            take(cx + dx * k, cz + dz * k);
        }
    } else {
        for (const DVector& f : view->worldFarCorners) take(f.x, f.z);
    }
    // r is the reach in cells, e.g. 800 m gives 80, capped at 164. The rectangle is the box around
    // the corners and the camera, cut to ±r cells around the camera's cell. The +1 on the upper
    // bounds takes in the vertex line after the farthest point.
    const int r = std::min(static_cast<int>(0.1f * env.visibilityMetres), kTerrainMaxReach);
    const int camX = static_cast<int>(std::floor(cx * 0.1)), camZ = static_cast<int>(std::floor(cz * 0.1));
    *x0 = std::max(camX - std::max(r, 0), static_cast<int>(std::floor(0.1 * minX)));
    *x1 = std::min(camX + std::max(r, 0), static_cast<int>(std::floor(0.1 * maxX)) + 1);
    *z0 = std::max(camZ - std::max(r, 0), static_cast<int>(std::floor(0.1 * minZ)));
    *z1 = std::min(camZ + std::max(r, 0), static_cast<int>(std::floor(0.1 * maxZ)) + 1);
    // Never more than the buffers hold, whatever the view.
    *x1 = std::min(*x1, *x0 + kTerrainMaxSide - 1);
    *z1 = std::min(*z1, *z0 + kTerrainMaxSide - 1);
    // If the box was cut away entirely, this leaves a single vertex line rather than an inverted
    // rectangle.
    if (*x1 < *x0) *x1 = *x0;
    if (*z1 < *z0) *z1 = *z0;
}

int Terrain_CullTriangle(const RenderView* view, const Vector corners[4]) {
    // View mode 0 tests only the first two planes.
    const int sides = Terrain_Environment().viewMode == 0 ? 2 : 4;
    for (int p = 0; p < sides; ++p)
        if (OutsideSide(view->planes[p], corners)) return 1;
    // Only the first corner's horizontal view-space distance is compared, squared, with the
    // visibility range.
    const float h = corners[0].x * corners[0].x + corners[0].z * corners[0].z;
    return h > Terrain_Environment().visibilitySquared ? 1 : 0;
}

int Geom_TriangleSideTest(const Vector& a, const Vector& c, const Vector& b, const Vector& d) {
    auto triple = [](const Vector& p, const Vector& q, const Vector& r) {
        return p.x * (q.y * r.z - q.z * r.y) + p.y * (q.z * r.x - q.x * r.z) + p.z * (q.x * r.y - q.y * r.x);
    };
    // Each triple product is p·(q×r). The comparisons are strict, so an edge-on triangle counts as
    // facing away.
    return (triple(a, c, b) > 0 ? 1 : 0) | (triple(a, b, d) > 0 ? 2 : 0);
}

int Frustum_ContainsPoint(const Plane planes[5], const Vector& p) {
    for (int i = 0; i < 5; ++i)
        if (planes[i].normal.x * p.x + planes[i].normal.y * p.y + planes[i].normal.z * p.z + planes[i].d < 0) return 0;
    return 1;
}

void Terrain_DrawCells(RenderView* view) {
    const TerrainDrawMode& mode = Terrain_DrawMode();
    const TerrainEnvironment& env = Terrain_Environment();
    const bool textured = mode.textured && Terrain_TexturesLoaded();
    // When textured, cells beyond the flat range are drawn untextured with the shaded kind, so
    // they keep per-vertex light instead of the averaged light.
    const uint32_t kind = textured ? kTerrainShadedKind : mode.polygonKind;
    const bool hardwareDepth = (*Terrain_RenderHooks().renderFlags & kRenderFlagHardwareTerrain) != 0;
    int x0, z0, x1, z1;
    Terrain_GetVisibleRect(view, &x0, &z0, &x1, &z1);
    FillVertices(view, x0, z0, x1, z1);
    // A mask above 3 allows single-cell quads, and above 7 allows two-cell quads.
    const int faceMask = StepWaves() ? 3 : mode.faceMask;
    const float flatSquared = env.current.flatRange * env.current.flatRange;
    const Buffers& b = TheBuffers();
    const int w = g_draw.width;

    for (int z = z0; z < z1; ++z) {
        for (int x = x0; x < x1; ++x) {
            // ic, ib and id are the right, diagonal and lower neighbours of corner A; one row down
            // is w entries on.
            const size_t ia = IndexOf(x, z), ic = ia + 1, ib = ia + size_t(w) + 1, id = ia + size_t(w);
            const Vector corners[4] = {b.vertices[ia], b.vertices[ic], b.vertices[ib], b.vertices[id]};
            if (Terrain_CullTriangle(view, corners)) continue;
            const int faces = Geom_TriangleSideTest(corners[0], corners[1], corners[2], corners[3]);
            if (!faces) continue;
            const uint16_t height = b.heights[ia];
            bool quad = false, pair = false;
            // One quad replaces the two triangles only when both face the eye and the cell is
            // flagged flat.
            if (faces == 3 && (height & kFlatCell) && faceMask > 3) {
                quad = true;
                // x + 1 < x1 keeps the next cell inside the row. The pair is drawn only when both
                // of that cell's triangles face the eye too.
                if ((height & kFlatPair) && faceMask > 7 && x + 1 < x1) {
                    const Vector next[4] = {b.vertices[ic], b.vertices[ic + 1], b.vertices[ib + 1], b.vertices[ib]};
                    pair = Geom_TriangleSideTest(next[0], next[1], next[2], next[3]) == 3;
                }
            }
            const uint16_t material = b.materials[ia];
            const TerrainMaterial mat = Terrain_SplitMaterial(material);
            // Cells whose first corner lies beyond the flat range get no texture and use their
            // type's flat colour.
            const float h = corners[0].x * corners[0].x + corners[0].z * corners[0].z;
            const TextureImage* texture = nullptr;
            float uv[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            if (textured && h <= flatSquared) {
                texture = Terrain_SelectCellTexture(x, z, material, g_draw.cameraX, g_draw.cameraZ);
                // Eight u, v values for corners A, C, B and D, chosen by the cell's x and z
                // parity.
                const float* a = Terrain_Arrangement(mat.arrangement, x & 1, z & 1);
                std::copy(a, a + 8, uv);
                if (pair) {
                    // The right half of the texture square: corners 1 and 2 of the next cell.
                    const float* n = Terrain_Arrangement(mat.arrangement, (x + 1) & 1, z & 1);
                    uv[2] = n[2], uv[3] = n[3], uv[4] = n[4], uv[5] = n[5];
                }
            }
            const int colour = Terrain_FlatColour(mat.type);
            const Corner A{ia, uv[0], uv[1]}, D{id, uv[6], uv[7]};
            const Corner C{pair ? ic + 1 : ic, uv[2], uv[3]}, B{pair ? ib + 1 : ib, uv[4], uv[5]};
            if (quad) {
                RenderVertex v[4] = {MakeVertex(A), MakeVertex(C), MakeVertex(B), MakeVertex(D)};
                Emit(view, v, 4, texture, colour, kind, hardwareDepth);
                // The next cell was covered by the pair, so it is skipped.
                if (pair) ++x;
                continue;
            }
            if (faces & 1) {
                RenderVertex v[3] = {MakeVertex(A), MakeVertex(C), MakeVertex(B)};
                Emit(view, v, 3, texture, colour, kind, hardwareDepth);
            }
            if (faces & 2) {
                RenderVertex v[3] = {MakeVertex(A), MakeVertex(B), MakeVertex(D)};
                Emit(view, v, 3, texture, colour, kind, hardwareDepth);
            }
        }
    }
}

void Terrain_Draw(RenderView* view) {
    if (!view) return;
    const int mode = CurrentViewMode();
    // The parameter set is only reselected when the cockpit's view state differs from the current
    // view mode.
    if (mode != Terrain_Environment().viewMode) Terrain_SelectView(mode);
    g_draw.polygons = 0;
    g_draw.cameraX = static_cast<float>(view->cameraPosition.x * 0.1);
    g_draw.cameraZ = static_cast<float>(view->cameraPosition.z * 0.1);
    g_draw.cameraHeight = static_cast<float>(view->cameraPosition.y * 10.0);
    // Line mode 3 comes first, then modes 1 and 2. A pending type map is consumed only by the main
    // view; every other case draws the cells.
    if (g_draw.lineMode == 3) {
        DrawLightMapLines(view);
    } else if (g_draw.lineMode) {
        DrawCellLines(view, false);
    } else if (g_draw.typeMapRequest && view == Seam_Render().mainView()) {
        g_draw.typeMapRequest = false;
        DrawCellLines(view, true);
    } else {
        Terrain_DrawCells(view);
    }
    // The frame's statistics count them too (a frame may draw the terrain in more than one view).
    TerrainPolygonCount += g_draw.polygons;
    Scrounge_Update(view);
}

// Values outside 1..3 turn the lines off.
void Terrain_SetLineMode(int mode) { g_draw.lineMode = mode >= 1 && mode <= 3 ? mode : 0; }
void Terrain_RequestTypeMap() { g_draw.typeMapRequest = true; }
bool Terrain_TypeMapPending() { return g_draw.typeMapRequest; }
int Terrain_PolygonCount() { return g_draw.polygons; }
int Terrain_WavePhase() { return g_draw.wavePhase; }

void Render_InstallTerrainDrawing() {
    TerrainRenderHooks& hooks = Terrain_RenderHooks();
    hooks.renderFlags = &RenderFlags;
    hooks.pixelDouble = &Raster_PixelDouble;
    hooks.separateDraw = &SeparateDraw;
    // The driver kind is read each time the hook is called, not at install time.
    hooks.hardware = [] { return g_graphicDriver.driverKind == kDriverHardware; };
    hooks.findNearest = Palette_FindNearest;
    hooks.palette = []() -> const uint8_t* { return GamePalette; };
    hooks.loadSkyEffects = Scrounge_Load;
    hooks.freeSkyEffects = Scrounge_Free;
}

void Terrain_SetPolygonHook(TerrainPolygonHook hook) { g_polygonHook = hook; }

void TerrainDraw_Reset() {
    // The wave clock restarts too; the static buffers keep their allocation.
    g_draw = DrawState{};
    g_polygonHook = nullptr;
}
GV_STATE_RESET(State, TerrainDraw_Reset);
