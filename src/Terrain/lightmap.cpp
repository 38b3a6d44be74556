// The terrain light map: one light byte per vertex from the ground's slope against the sun,
// darkened where the ground shades itself; the flatness flags of the height words; scorch marks.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "Objkr/entitysvc.h"
#include "Objkr/rendersettings.h"
#include "Terrain/terramap.h"
#include "Terrain/terrenv.h"
#include "core/debug.h"
#include "core/seams/render.h"
#include "core/zix.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

struct V3 {
    double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector stays zero instead of dividing by zero, so a degenerate triangle adds nothing to a
// summed normal.
V3 Unit(V3 a) {
    const double length = std::sqrt(Dot(a, a));
    return length > 0.0 ? V3{a.x / length, a.y / length, a.z / length} : V3{0.0, 0.0, 0.0};
}

// Height of a vertex in cell units.
double Height(int x, int z) { return (*Terrain_GetCell(x, z) & kHeightMask) * 0.01; }
V3 Point(int x, int z) { return {double(x), Height(x, z), double(z)}; }

// The direction from the ground towards the sun: a normal facing it gives a positive dot product.
V3 Sun() {
    float sun[3];
    Seam_Render().sunDirection(sun);
    return {sun[0], sun[1], sun[2]};
}

// Calls fn(x, z) for every vertex of every present block, block by block.
template <typename Fn>
void ForEachPresentVertex(Fn fn, void (*afterBlock)() = nullptr) {
    for (int entry = 0; entry < kBlockTableSize * kBlockTableSize; ++entry) {
        // Entries that share entry 0's block are skipped, and so is entry 0 itself. Example: entry
        // kBlockTableSize + 2 starts at x = 2 × kZoneCells + kCellMin, z = kZoneCells + kCellMin.
        if (HeightBlockTable[entry] == HeightBlockTable[0]) continue;  // a default block
        const int x0 = (entry % kBlockTableSize) * kZoneCells + kCellMin;
        const int z0 = (entry / kBlockTableSize) * kZoneCells + kCellMin;
        for (int z = z0; z < z0 + kZoneCells; ++z)
            for (int x = x0; x < x0 + kZoneCells; ++x) fn(x, z);
        // afterBlock runs once per visited block; Terrain_ComputeShadows prints its progress dot
        // there.
        if (afterBlock) afterBlock();
        Plat_KeepAlive();
    }
}

// Whether the vertex lies in a present block. Every vertex outside them shares the one default
// block, so a change there would show all around the map.
bool IsPresentVertex(int x, int z) {
    if (x < kCellMin || x > kCellMax || z < kCellMin || z > kCellMax) return false;
    const int xs = x - kCellMin, zs = z - kCellMin;
    // A shift of 7 picks the block. Terrain_LoadLightMap numbers present blocks from 1 and leaves
    // the rest 0, so no vertex counts as present before that load.
    return LightBlockTable[(zs >> 7) * kBlockTableSize + (xs >> 7)] != 0;
}

// octant is the 45-degree sector of the sun's azimuth, tangent the sun ray's rise per unit of
// horizontal distance, and ratio the z step per x step.
struct ShadowWalk {
    int octant;
    double tangent, ratio;
};

bool IsCellShadowed(const ShadowWalk& walk, int x, int z) {
    if (walk.octant != 0) return false;
    const double h = Height(x, z);
    const double reach = std::floor((41.0 - h) * walk.tangent + x);
    const int last = reach < TerrainBounds.maxX ? static_cast<int>(reach) : TerrainBounds.maxX;
    for (int l = 1; x + l <= last; ++l) {
        const int m = static_cast<int>(std::floor(l * walk.ratio));
        const int row = z + m;
        if (row > TerrainBounds.maxZ) return false;
        const double d = std::fmax(Height(x + l, row), Height(x + l, row + 1)) - h;
        if (d > 0.0 && walk.tangent * std::sqrt(double(m) * m + double(l) * l) < d) return true;
    }
    return false;
}

}  // namespace

// Sums the unit normals of the six triangles fanned from the ring of neighbours, normalises the
// sum and scales its cosine with the sun to a byte. The arguments come in z, x order. Example: c =
// 0.5 gives 128; values under 1/256 or over 255/256 clamp to 0 and 255, so the byte never wraps.
void Terrain_ComputeCellLight(int z, int x) {
    const V3 centre = Point(x, z);
    const V3 ring[6] = {Point(x - 1, z - 1), Point(x, z - 1), Point(x + 1, z),
                        Point(x + 1, z + 1), Point(x, z + 1), Point(x - 1, z)};
    V3 sum{0.0, 0.0, 0.0};
    for (int i = 0; i < 6; ++i) {
        const V3 n = Unit(Cross(Sub(ring[i], centre), Sub(ring[(i + 1) % 6], centre)));
        sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
    V3 normal = Unit(sum);
    // The ring's winding sets the sign of the cross products; the flip keeps the normal facing up,
    // so lit slopes never read as facing away.
    if (normal.y < 0.0) normal = {-normal.x, -normal.y, -normal.z};
    const double c = Dot(normal, Sun());
    uint8_t value;
    if (c < 1.0 / 256.0)
        value = 0;
    else if (c > 255.0 / 256.0)
        value = 255;
    else
        value = static_cast<uint8_t>(c * 256.0);
    *Terrain_GetLightByte(x, z) = value;
}

// Sets bit 15 when the cell's two triangles have normals within a dot of 0.995. For even x it sets
// bits 15 and 14 when the next cell's two triangles also reach dots of 1.0 with them, which needs
// normals equal up to rounding. Both bits are rewritten on each call, so a cell that stops being
// flat loses them; the low 14 bits are kept.
void Terrain_ComputeCellFlags(int x, int z) {
    auto normal = [](V3 a, V3 b, V3 c) { return Unit(Cross(Sub(b, a), Sub(c, a))); };
    auto pair = [&](int cx, V3* na, V3* nb) {
        *na = normal(Point(cx, z), Point(cx + 1, z), Point(cx + 1, z + 1));
        *nb = normal(Point(cx, z), Point(cx + 1, z + 1), Point(cx, z + 1));
    };
    V3 na, nb;
    pair(x, &na, &nb);
    uint16_t flags = 0;
    if (Dot(na, nb) > 0.995) {
        flags = 0x8000;
        if ((x & 1) == 0) {
            V3 nc, nd;
            pair(x + 1, &nc, &nd);
            if (Dot(nd, nc) >= 1.0 && Dot(nc, na) >= 1.0 && Dot(nd, na) >= 1.0) flags = 0xC000;
        }
    }
    uint16_t* word = Terrain_GetCell(x, z);
    *word = static_cast<uint16_t>((*word & 0x3FFF) | flags);
}

void Terrain_ComputeAllFlags() { ForEachPresentVertex(Terrain_ComputeCellFlags); }

void Terrain_ComputeShadows() {
    const V3 sun = Sun();
    // A sun with y above 0.999, nearly overhead, casts no shadow.
    if (sun.y > 0.999) return;
    double azimuth = std::atan2(sun.z, sun.x);
    if (azimuth < 0.0) azimuth += 2.0 * 3.14159265358979323846;
    ShadowWalk walk;
    // Example: an azimuth of 0.5236 (30 degrees) gives 0.667, octant 0; the wrap above keeps
    // octants in 0 to 7.
    walk.octant = static_cast<int>(azimuth * 4.0 / 3.14159265358979323846);
    const double horizontal = std::sqrt(sun.x * sun.x + sun.z * sun.z);
    walk.tangent = horizontal > 0.0 ? sun.y / horizontal : 0.0;
    walk.ratio = std::fabs(sun.x) >= 0.999 ? sun.z / sun.x : 0.0;
    Debug_Trace("Building shadows");
    ForEachPresentVertex(
        [&](int x, int z) {
            // A shadowed vertex goes to 0, and the load then lifts it to kMinLightByte.
            if (IsCellShadowed(walk, x, z)) *Terrain_GetLightByte(x, z) = 0;
        },
        [] { Debug_Trace("."); });
    Debug_Trace("\n");
}

namespace {

// The light file's name: the terrain name with ".LGT" for its extension.
std::string LightFileName() {
    std::string name = Terrain_GetFileName();
    // Everything from the last dot on is dropped, so "MAP.TER" becomes "MAP.LGT"; a name without a
    // dot just gains the extension.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + ".LGT";
}

// A light map shipped with the map (through the file index), or the one an earlier load left
// in the profile's "Addon" folder; either only when it is exactly the map's size.
bool ReadCachedLightMap(const std::string& name, const std::string& cachePath) {
    uint32_t size = 0;
    // A shipped file of the wrong size is freed, and the cache is tried next.
    if (void* shipped = Zix_LoadFile(name.c_str(), &size)) {
        const bool fits = size == TerrainLightMapSize;
        if (fits) std::memcpy(TerrainLightMap, shipped, TerrainLightMapSize);
        std::free(shipped);
        if (fits) return true;
    }
    FILE* file = Plat_OpenFile(cachePath, "rb");
    if (!file) return false;
    // The cache counts only when its length is exactly TerrainLightMapSize and all of it reads, so
    // a file from a map with another number of present blocks is refused.
    bool fits = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == long(TerrainLightMapSize) &&
                std::fseek(file, 0, SEEK_SET) == 0 &&
                std::fread(TerrainLightMap, 1, TerrainLightMapSize, file) == TerrainLightMapSize;
    std::fclose(file);
    return fits;
}

// The computed map goes to the cache, truncated to its size. The cache only saves time: a
// failure is logged and the game goes on with the computed map.
void WriteLightCache(const std::string& cachePath) {
    Plat_CreateDirectories(Plat_ProfilePath("Addon"));
    FILE* file = Plat_OpenFile(cachePath, "wb");
    // ok turns false on a failed open, a short write or a failing close; "wb" has already
    // truncated any older cache.
    bool ok = file && std::fwrite(TerrainLightMap, 1, TerrainLightMapSize, file) == TerrainLightMapSize;
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) {
        char text[600];
        std::snprintf(text, sizeof text, "Light map cache %s could not be written\n", cachePath.c_str());
        Debug_Trace("%s", text);
        Debug_AppendLog(text);
    }
}

}  // namespace

void Terrain_LoadLightMap() {
    // Each present block gets a number from 1, in table order, and the map holds one block more
    // than that. Example: 3 present blocks give 4 × kLightBlockBytes zeroed bytes.
    std::free(TerrainLightMap);
    TerrainLightMap = nullptr;
    TerrainLightMapSize = 0;
    std::memset(LightBlockTable, 0, sizeof LightBlockTable);
    int blocks = 0;
    for (int entry = 0; entry < kBlockTableSize * kBlockTableSize; ++entry)
        if (HeightBlockTable[entry] != HeightBlockTable[0]) LightBlockTable[entry] = static_cast<uint8_t>(++blocks);
    TerrainLightMapSize = uint32_t(blocks + 1) * kLightBlockBytes;
    TerrainLightMap = static_cast<uint8_t*>(std::calloc(TerrainLightMapSize, 1));
    if (!TerrainLightMap) {
        TerrainLightMapSize = 0;
        Error_Fatal("Memory allocation failed");
        return;
    }
    const std::string name = LightFileName();
    const std::string cachePath = Plat_ProfilePath("Addon/" + name);
    const bool cached = ReadCachedLightMap(name, cachePath);
    float lowest = 4096.0f, highest = 0.0f;  // cell units
    // The height scan runs even for a cached map; only the light computation is skipped.
    ForEachPresentVertex([&](int x, int z) {
        const float h = (*Terrain_GetCell(x, z) & kHeightMask) * 0.01f;
        if (h < lowest) lowest = h;
        if (h > highest) highest = h;
        if (!cached) Terrain_ComputeCellLight(z, x);
    });
    if (blocks == 0) lowest = highest = 0.0f;
    // Times 10 gives world units, ten to a cell, the scale Terrain_DarkenUnderBox uses.
    TerrainBounds.lowest = lowest * 10.0f;
    TerrainBounds.highest = highest * 10.0f;
    // A cached map was written after the shadows and the floor below, so it already holds them.
    if (cached) return;
    Terrain_ComputeShadows();
    // Every byte, the extra block's included, is lifted to kMinLightByte, so shadowed ground is
    // dim rather than black.
    for (uint32_t i = 0; i < TerrainLightMapSize; ++i)
        if (TerrainLightMap[i] < kMinLightByte) TerrainLightMap[i] = kMinLightByte;
    WriteLightCache(cachePath);
}

// Redoes only the slope light and flags of present vertices in the inclusive rectangle; the shadow
// pass and the kMinLightByte floor of the load are not redone. TerrainModified is what
// Terrain_WasEdited reports.
void Terrain_RebuildRect(int x0, int z0, int x1, int z1) {
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) {
            if (!IsPresentVertex(x, z)) continue;
            Terrain_ComputeCellLight(z, x);
            Terrain_ComputeCellFlags(x, z);
        }
    TerrainModified = 1;
}

// Clears the flatness bits set by Terrain_ComputeCellFlags over the inclusive rectangle.
void Terrain_ClearCellBits(int x0, int z0, int x1, int z1) {
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) {
            if (!IsPresentVertex(x, z)) continue;
            uint16_t* word = Terrain_GetCell(x, z);
            *word = static_cast<uint16_t>(*word & 0x3FFF);
        }
}

int Terrain_Scorch(float x, float z) {
    // Only vertices of present blocks: outside them one default block serves the whole border.
    if (!(std::fabs(x) < 1.0e6f && std::fabs(z) < 1.0e6f)) return 1;  // far off every block
    // Ten world units to a cell, truncated towards zero.
    const int i = static_cast<int>(0.1f * x), k = static_cast<int>(0.1f * z);
    auto mark = [](int cx, int cz, int shift) {
        if (!IsPresentVertex(cx, cz)) return;
        uint8_t* byte = Terrain_GetLightByte(cx, cz);
        *byte = shift >= 8 ? 0 : static_cast<uint8_t>(*byte >> shift);
    };
    // The hit vertex goes black (a shift of 8 gives 0), edge neighbours drop to a quarter and
    // diagonal ones to a half: a byte of 200 becomes 0, 50 or 100. Scorches add up.
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) mark(i + dx, k + dz, dx == 0 && dz == 0 ? 8 : (dx && dz ? 1 : 2));
    return 1;
}

// Multiplies by terrainShadowLuma the light of each present vertex whose ray towards the sun meets
// the box and which is not on the sun's side of the plane through position. The change stays, so a
// second call darkens again. Nothing happens without shadowPattern, with sun.y outside 0.001 to
// 0.999, or without a light map.
void Terrain_DarkenUnderBox(const Vector& boxMin, const Vector& boxMax, const Vector& position) {
    const V3 sun = Sun();
    if (!Render_Settings().shadowPattern || !(sun.y >= 0.001 && sun.y <= 0.999) || !TerrainLightMap) return;
    const double horizontal = std::sqrt(sun.x * sun.x + sun.z * sun.z);
    // How far the box's height throws its shadow sideways. Example: y from 0 to 20 with sun
    // (0.866, 0.5, 0) gives 20 × 0.866 / 0.5 ≈ 34.6.
    const double reach = std::fabs(double(boxMin.y) + boxMax.y) * horizontal / sun.y;
    const double lo[3] = {boxMin.x, boxMin.y, boxMin.z}, hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    auto cell = [](double metres, int low, int high) {
        const double c = metres * 0.1;
        return c < low ? low : c > high ? high : static_cast<int>(c);
    };
    // The search covers the box widened by reach plus 10 units on each side, clamped to the
    // bounds.
    const int x0 = cell(std::floor(lo[0] - reach) - 10.0, TerrainBounds.minX, TerrainBounds.maxX);
    const int x1 = cell(std::ceil(hi[0] + reach) + 10.0, TerrainBounds.minX, TerrainBounds.maxX);
    const int z0 = cell(std::floor(lo[2] - reach) - 10.0, TerrainBounds.minZ, TerrainBounds.maxZ);
    const int z1 = cell(std::ceil(hi[2] + reach) + 10.0, TerrainBounds.minZ, TerrainBounds.maxZ);
    const double sunDir[3] = {sun.x, sun.y, sun.z};
    const float luma = Terrain_Environment().terrainShadowLuma;
    for (int k = z0; k <= z1; ++k)
        for (int i = x0; i <= x1; ++i) {
            if (!IsPresentVertex(i, k)) continue;
            const double v[3] = {10.0 * i, (*Terrain_GetCell(i, k) & kHeightMask) * 0.1, 10.0 * k};
            // Only the side away from the sun.
            if ((v[0] - position.x) * sun.x + (v[1] - position.y) * sun.y + (v[2] - position.z) * sun.z > 0.0)
                continue;
            // In the box swept away from the sun: the ray from the vertex towards the sun meets the box.
            double enter = 0.0, leave = 1.0e30;
            bool inside = true;
            // Slab test of v + t × sun for t ≥ 0: an axis the ray runs parallel to only needs v
            // inside it, the other axes narrow [enter, leave], and a range that stays non-empty is
            // a hit. Starting enter at 0 ignores the box behind the vertex.
            for (int a = 0; a < 3 && inside; ++a) {
                if (std::fabs(sunDir[a]) < 1.0e-12) {
                    inside = v[a] >= lo[a] && v[a] <= hi[a];
                    continue;
                }
                double t0 = (lo[a] - v[a]) / sunDir[a], t1 = (hi[a] - v[a]) / sunDir[a];
                if (t0 > t1) std::swap(t0, t1);
                enter = std::fmax(enter, t0);
                leave = std::fmin(leave, t1);
                inside = enter <= leave;
            }
            if (!inside) continue;
            // Luma 0.5 turns 180 into 90, truncated.
            uint8_t* byte = Terrain_GetLightByte(i, k);
            *byte = static_cast<uint8_t>(*byte * luma);
        }
}

// Boxes the entity's eight transformed extent corners in world space; empty extents (min.x >
// max.x) cast nothing.
void Terrain_DarkenUnderObject(Entity* entity) {
    if (!entity) return;
    Vector min, max;
    Entity_ComputeExtents(entity, min, max);
    if (min.x > max.x) return;  // no geometry, no shadow
    Vector worldMin{1.0e30f, 1.0e30f, 1.0e30f}, worldMax{-1.0e30f, -1.0e30f, -1.0e30f};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector p{corner & 1 ? max.x : min.x, corner & 2 ? max.y : min.y, corner & 4 ? max.z : min.z};
        const DVector w = Matrix_TransformPoint(p, entity->local);
        worldMin = Vector{std::fmin(worldMin.x, float(w.x)), std::fmin(worldMin.y, float(w.y)),
                          std::fmin(worldMin.z, float(w.z))};
        worldMax = Vector{std::fmax(worldMax.x, float(w.x)), std::fmax(worldMax.y, float(w.y)),
                          std::fmax(worldMax.z, float(w.z))};
    }
    const DVector& at = entity->local.posit;
    Terrain_DarkenUnderBox(worldMin, worldMax, Vector{float(at.x), float(at.y), float(at.z)});
}
