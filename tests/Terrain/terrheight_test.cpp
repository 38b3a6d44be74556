/*
 * Tests the terrain queries against a small made-up map: heights and normals from the two
 * triangles of each cell, exact heights at vertices, clamping of far or non-finite queries, the
 * in-bounds test, ray and line casts with a per-cell callback, vertex patches, cell accessors, and
 * a randomized ray check over the sample map. Each TerrainHeightTest installs and loads the
 * "query" map before its test body runs. The callbacks Record and BlockOne share the globals
 * g_visited, g_blockX and g_blockZ, so each test clears or sets them before casting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/helpers.h"
#include "platform/random.h"
#include "terrain_fixture.h"

namespace {

// One zone at the origin: flat at 50 m, a tilted cell at (20, 20) whose two triangles differ, a
// slope rising in x over cells 40..60 and a hill around (90, 90).
uint16_t TestGround(int x, int z) {
    // The four corners of cell (20, 20) read 50, 70, 40 and 90 m after the 0.1 scale, so the plane
    // of each triangle differs and the normals in TrianglesOfATiltedCell can tell them apart.
    if (x == 20 && z == 20) return 500;
    if (x == 21 && z == 20) return 700;
    if (x == 20 && z == 21) return 400;
    if (x == 21 && z == 21) return 900;
    // Ten raw units per cell over 10 m cells is 1 m of rise per 10 m of x, a gradient of 0.1; it
    // holds only for z below 30, so z = 100 in the slope test still lies on it.
    if (x >= 40 && x <= 60 && z < 30) return static_cast<uint16_t>(500 + 10 * (x - 40));
    double d = std::hypot(x - 90.0, z - 90.0);
    // The hill peaks at raw 900 (90 m) on cell (90, 90) and falls linearly to the flat 500 at a
    // distance of 20 cells.
    if (d < 20.0) return static_cast<uint16_t>(500 + std::lround(400.0 * (1.0 - d / 20.0)));
    return 500;
}

// The first field of the word changes every two cells: at (7, 9) it is (3 + 4) % 8 = 7, as
// CellAccessors expects.
uint16_t TestMaterial(int x, int z) { return content::MaterialWord((x / 2 + z / 2) % 8, 0, 0, 0); }

class TerrainHeightTest : public TerrainTest {
protected:
    // The base fixture is set up first; Install then Load must follow in that order, since Load
    // looks the map up by the name given to Map. Queries off the map return 7 m in the tests
    // below.
    void SetUp() override {
        TerrainTest::SetUp();
        content::TerrainMapSpec spec = Map("query", 1280, 1280, 0, 0, TestGround, TestMaterial);
        spec.baseHeight = 7;
        Install(spec);
        Load("query");
    }
};

// The length is taken in double and each component is divided before narrowing to float, which
// keeps the expected normals close enough for the 1e-4 comparisons.
Vector Unit(Vector v) {
    double l = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return Vector{float(v.x / l), float(v.y / l), float(v.z / l)};
}

// Compares each component on its own with an absolute tolerance, 1e-4 unless given.
void ExpectVectorNear(const Vector& a, const Vector& b, double tolerance = 1e-4) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Appends each cell the walk reports and returns 0, so the walk never stops early; tests clear
// g_visited first.
std::vector<std::pair<int, int>> g_visited;
int Record(int x, int z) {
    g_visited.emplace_back(x, z);
    return 0;
}
int g_blockX = 0, g_blockZ = 0;
// Nonzero only for the one cell (g_blockX, g_blockZ), which makes a line cast report a hit there.
int BlockOne(int x, int z) { return x == g_blockX && z == g_blockZ; }

}  // namespace

// Every point lies inside or on the corner of cell (5, 5), whose four vertices all read 500, so
// height is exactly 50 m and the normal straight up.
TEST_F(TerrainHeightTest, FlatCellGivesItsHeightAndStraightUp) {
    const double points[][2] = {{50, 50}, {55, 55}, {59.99, 50.01}, {50.01, 59.99}, {57, 52}, {52, 57}, {60, 60}};
    for (const auto& p : points) {
        SCOPED_TRACE(::testing::Message() << p[0] << ", " << p[1]);
        EXPECT_FLOAT_EQ(Terrain_GetHeight(p[0], p[1]), 50.0f);
        Vector n;
        ExpectVectorNear(Terrain_GetNormal(n, p[0], p[1]), Vector{0, 1, 0});
    }
}

TEST_F(TerrainHeightTest, TrianglesOfATiltedCell) {
    // Triangle A spans corners (20,20), (21,20), (21,21): over 10 m cells dh/dx = 0.1 × 200 / 10 =
    // 2 and dh/dz = 2, giving (-2, 1, -2) before normalizing. Triangle B spans (20,20), (20,21),
    // (21,21), with dh/dx = 5 and dh/dz = -1.
    const Vector normalA = Unit(Vector{0.01f * (500 - 700), 1.0f, 0.01f * (700 - 900)});
    const Vector normalB = Unit(Vector{0.01f * (400 - 900), 1.0f, 0.01f * (500 - 400)});
    struct Case {
        double fx, fz, height;
        bool a;
    };
    // The cases place a point in A when fx is at least fz, the diagonal included, and in B when fz
    // is greater.
    const Case cases[] = {
        {0.5, 0.5, 70.0, true},      // on the diagonal: triangle A
        {0.25, 0.25, 60.0, true},
        {0.75, 0.25, 70.0, true},    // 500 + 0.75 x 200 + 0.25 x 200
        {0.25, 0.75, 55.0, false},   // 500 - 0.25 x (400 - 900) - 0.75 x (500 - 400)
        {0.5, 0.5001, 70.0, false},  // just above the diagonal
        {0.0, 0.0, 50.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fx << ", " << c.fz);
        // Cell 20 starts at 200 m, so fractions of the cell scale by 10 m.
        const double x = 200.0 + 10.0 * c.fx, z = 200.0 + 10.0 * c.fz;
        EXPECT_NEAR(Terrain_GetHeight(x, z), c.height, 0.02);
        Vector n;
        ExpectVectorNear(Terrain_GetNormal(n, x, z), c.a ? normalA : normalB);
        float h = 0.0f;
        Vector both;
        // The combined query must agree bit for bit with the two separate ones, not merely within
        // a tolerance.
        Terrain_GetHeightNormal(x, z, &h, &both);
        EXPECT_EQ(h, Terrain_GetHeight(x, z));
        EXPECT_EQ(both.x, n.x);
        EXPECT_EQ(both.y, n.y);
        EXPECT_EQ(both.z, n.z);
    }
    // Either output may be left out.
    float only = 0.0f;
    // (205, 205) is the middle of the diagonal, on triangle A at 70 m.
    Terrain_GetHeightNormal(205.0, 205.0, &only, nullptr);
    EXPECT_NEAR(only, 70.0f, 1e-4);
    Vector onlyNormal;
    Terrain_GetHeightNormal(205.0, 205.0, nullptr, &onlyNormal);
    ExpectVectorNear(onlyNormal, normalA);
}

TEST_F(TerrainHeightTest, VertexGivesRawHeightTimesPointOneExactly) {
    for (int i = 15; i < 100; i += 3) {
        for (int k = 15; k < 100; k += 5) {
            // The raw accessor is called with (k, i) and compared with TestGround(i, k), so it
            // takes the z index first.
            const int raw = Terrain_GetHeightRaw(k, i);
            ASSERT_EQ(raw, TestGround(i, k));
            // raw × 0.1 is computed in double and narrowed once, and the interpolated height must
            // equal that value exactly.
            ASSERT_EQ(Terrain_GetHeight(10.0 * i, 10.0 * k), static_cast<float>(raw * 0.1)) << i << ", " << k;
        }
    }
    for (int i : {20, 21}) {
        for (int k : {20, 21}) EXPECT_EQ(Terrain_GetHeight(10.0 * i, 10.0 * k), static_cast<float>(TestGround(i, k) * 0.1));
    }
    // A point at negative coordinates lies off the map and reads the base height.
    EXPECT_EQ(Terrain_GetHeight(-70.0, -1230.0), 7.0f) << "the default area is the base height";
}

TEST_F(TerrainHeightTest, SlopeInterpolatesAndLeansAgainstTheRise) {
    // x = 455 is cell 45.5, between raw 550 and 560, so height is 55.5 m = 50 + 0.1 × 10 × 5.5.
    EXPECT_NEAR(Terrain_GetHeight(455.0, 100.0), 50.0 + 0.1 * 10 * 5.5, 1e-4);
    Vector n;
    Terrain_GetNormal(n, 455.0, 100.0);
    ExpectVectorNear(n, Unit(Vector{-0.1f, 1.0f, 0.0f}));
}

TEST_F(TerrainHeightTest, QueriesPastTheTablesAreHeldAtTheEdge) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The list mixes huge values, NaN in either coordinate, an infinity and 133115, just past the
    // last in-bounds 133105 below; each must read as outside with base height, an up normal and
    // texture 0.
    const double far[][2] = {{1e300, -1e300}, {-1e12, 5.0}, {nan, 5.0}, {5.0, nan}, {133115.0, 133115.0},
                             {std::numeric_limits<double>::infinity(), 0.0}};
    for (const auto& p : far) {
        EXPECT_EQ(Terrain_GetHeight(p[0], p[1]), 7.0f);
        Vector n;
        ExpectVectorNear(Terrain_GetNormal(n, p[0], p[1]), Vector{0, 1, 0});
        EXPECT_EQ(Terrain_InBounds(p[0], p[1]), 0);
        EXPECT_EQ(Terrain_GetTextureType(p[0], p[1]), 0);
    }
}

// The cases pin each edge: -30710 is inside and -30715 outside; 133105 is inside and 133106
// outside; near the origin (0, 0), (4.9, -4.9) and (5, 0) are outside while (10, 0), (0, 10) and
// (15, 0) are inside.
TEST_F(TerrainHeightTest, InBoundsRange) {
    const struct {
        double x, z;
        int in;
    } cases[] = {
        {0, 0, 0},        {10, 0, 1},         {0, 10, 1},         {4.9, -4.9, 0},      {5.0, 0, 0},
        {15.0, 0, 1},     {-30710, 0, 1},     {-30715, 0, 0},     {-30720, 0, 0},      {133100, 133100, 1},
        {133105, 0, 1},   {133106, 0, 0},     {133110, 0, 0},     {500, -30710, 1},   {500, 133110, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Terrain_InBounds(c.x, c.z), c.in) << c.x << ", " << c.z;
}

TEST_F(TerrainHeightTest, VerticalRayTestsOnlyItsStartCell) {
    float t = 1.0f;
    Vector n{};
    // Falling 20 m from 60 m onto 50 m ground meets it halfway, t = 10 / 20 = 0.5.
    ASSERT_EQ(Terrain_RayCast(55.0, 60.0, 55.0, 0.0f, -20.0f, 0.0f, &t, &n), 1);
    EXPECT_NEAR(t, 0.5f, 1e-6);
    ExpectVectorNear(n, Vector{0, 1, 0});
    t = 0.4f;
    // With t = 0.4 the segment ends at 52 m, above the ground, so there is no hit and t is left as
    // it was.
    EXPECT_EQ(Terrain_RayCast(55.0, 60.0, 55.0, 0.0f, -20.0f, 0.0f, &t, nullptr), 0) << "the segment stops short";
    EXPECT_FLOAT_EQ(t, 0.4f);

    g_visited.clear();
    t = 1.0f;
    // A vertical segment never leaves its start cell (5, 5), so the walk reports only that cell.
    EXPECT_EQ(Terrain_LineCast(55.0, 60.0, 55.0, 0.0f, -20.0f, 0.0f, Record, &t), 0);
    EXPECT_EQ(g_visited, (std::vector<std::pair<int, int>>{{5, 5}}));
    // A unit direction with an unbounded parameter is a ray.
    t = 1e30f;
    // With a unit direction, t is a distance in metres, so 500 − t must equal the hill height at
    // the hit.
    ASSERT_EQ(Terrain_RayCast(905.0, 500.0, 903.0, 0.0f, -1.0f, 0.0f, &t, nullptr), 1);
    EXPECT_NEAR(500.0 - t, Terrain_GetHeight(905.0, 903.0), 1e-3);
}

TEST_F(TerrainHeightTest, UpwardRaysNeverHit) {
    // Over flat ground, from just above it.
    const float directions[][3] = {{0, 1, 0}, {100, 1, 0}, {-100, 20, 30}, {30, 5, -100}, {100, 0.01f, 100}};
    // All origins lie on flat 50 m ground, outside both the slope's z range and the hill, and
    // every direction has a positive y.
    const double origins[][2] = {{700, 500}, {655, 305}, {300, 1100}, {51, 59}};
    for (const auto& d : directions) {
        for (const auto& o : origins) {
            float t = 1.0f;
            EXPECT_EQ(Terrain_RayCast(o[0], 50.001, o[1], d[0], d[1], d[2], &t, nullptr), 0) << o[0] << " " << d[0];
            // A miss leaves t exactly as passed in.
            EXPECT_EQ(t, 1.0f);
        }
    }
    // From under the ground upward through the surface: faces seen from below are not hit.
    float t = 1.0f;
    // The start is 10 m under the surface and the ray rises through it.
    EXPECT_EQ(Terrain_RayCast(55.0, 40.0, 55.0, 0.0f, 20.0f, 0.0f, &t, nullptr), 0);
    // Slightly below the surface, within the tolerance, a downward ray still hits.
    t = 1.0f;
    // The start is 0.005 m under the surface; the reported t is at or behind the start, hence the
    // check t <= 0.
    EXPECT_EQ(Terrain_RayCast(55.0, 49.995, 55.0, 0.0f, -20.0f, 0.0f, &t, nullptr), 1);
    EXPECT_LE(t, 0.0f);
}

TEST_F(TerrainHeightTest, SegmentsBeyondTheBoundsTestNoCell) {
    // The map covers 0 to 1280 m on both axes, and every segment stays wholly outside that square.
    const double segments[][4] = {
        {-500, 50, -100, 50},        // west of the map
        {1290, 20, 2000, 1000},      // east
        {50, -900, 1000, -20},       // north
        {50, 1300, 1200, 1400},      // south
        {-400, -20, -20, -400},      // past the corner, never inside
    };
    for (const auto& s : segments) {
        g_visited.clear();
        float t = 1.0f;
        const float dx = float(s[2] - s[0]), dz = float(s[3] - s[1]);
        EXPECT_EQ(Terrain_LineCast(s[0], 10.0, s[1], dx, -50.0f, dz, Record, &t), 0);
        EXPECT_TRUE(g_visited.empty()) << s[0] << ", " << s[1];
        // The same t is reused after LineCast, so this also checks that LineCast left it at 1.
        EXPECT_EQ(Terrain_RayCast(s[0], 10.0, s[1], dx, -50.0f, dz, &t, nullptr), 0);
        EXPECT_EQ(t, 1.0f);
    }
}

// A segment whose direction is infinite or not a number (a value that went wrong before it got
// here) walks no cell outside the tables and is no undefined arithmetic.
TEST_F(TerrainHeightTest, InfiniteOrNaNSegmentsStayInsideTheTables) {
    // Only the visited cells are checked, to lie within TerrainBounds; return values are ignored,
    // and the ray cast is only required to return.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float directions[][3] = {{inf, -50.0f, 0.0f}, {-inf, -50.0f, 20.0f}, {10.0f, -50.0f, inf},
                                   {nan, -50.0f, 0.0f}, {0.0f, nan, 10.0f},     {inf, -inf, inf}};
    for (const auto& d : directions) {
        g_visited.clear();
        float t = 1.0f;
        Terrain_LineCast(55.0, 10.0, 55.0, d[0], d[1], d[2], Record, &t);
        for (const auto& cell : g_visited) {
            EXPECT_GE(cell.first, TerrainBounds.minX) << d[0] << " " << d[1] << " " << d[2];
            EXPECT_LE(cell.first, TerrainBounds.maxX);
            EXPECT_GE(cell.second, TerrainBounds.minZ);
            EXPECT_LE(cell.second, TerrainBounds.maxZ);
        }
        t = 1.0f;
        Terrain_RayCast(55.0, 10.0, 55.0, d[0], d[1], d[2], &t, nullptr);
    }
}

TEST_F(TerrainHeightTest, WalkVisitsEveryCellTheLineCrossesInOrder) {
    // From (5.5, 5.5) cells to (9.5, 7.5): x-major, one z step between columns.
    g_visited.clear();
    float t = 1.0f;
    // From cell (5.5, 5.5) along (4, 2) cells, x changes fastest, so each column is entered once
    // and z steps between columns.
    Terrain_LineCast(55.0, 0.0, 55.0, 40.0f, 0.0f, 20.0f, Record, &t);
    std::vector<std::pair<int, int>> expected = {{5, 5}, {6, 5}, {6, 6}, {7, 6}, {8, 6}, {8, 7}, {9, 7}};
    EXPECT_EQ(g_visited, expected);
    // The mirror image walks the mirrored cells.
    g_visited.clear();
    // Starting at cell (9.5, 7.5) along the reverse vector gives the same cells in reverse order.
    Terrain_LineCast(95.0, 0.0, 75.0, -40.0f, 0.0f, -20.0f, Record, &t);
    std::vector<std::pair<int, int>> back = {{9, 7}, {8, 7}, {8, 6}, {7, 6}, {6, 6}, {6, 5}, {5, 5}};
    EXPECT_EQ(g_visited, back);
    // A segment that starts outside the map starts its walk where it enters.
    g_visited.clear();
    // From x = -45 the walk begins at cell 0, where the segment enters, and ends at x = 35, in
    // cell 3.
    Terrain_LineCast(-45.0, 0.0, 55.0, 80.0f, 0.0f, 0.0f, Record, &t);
    EXPECT_EQ(g_visited, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}}));
}

// The cast returns 1 and lowers t to a crossing a tenth of a cell inside the edge where the walk
// enters the blocking cell: (45.1 − 40.5) / 20 = 0.23.
TEST_F(TerrainHeightTest, LineCastLowersTToTheBlockingCellsEdge) {
    float t = 1.0f;
    g_blockX = 45, g_blockZ = 2;
    ASSERT_EQ(Terrain_LineCast(405.0, 0.0, 25.0, 200.0f, 0.0f, 0.0f, BlockOne, &t), 1);
    EXPECT_NEAR(t, (45.1 - 40.5) / 20.0, 1e-6);
    // Going the other way the crossing keeps the direction's sign.
    t = 1.0f;
    g_blockX = 30;
    ASSERT_EQ(Terrain_LineCast(405.0, 0.0, 25.0, -200.0f, 0.0f, 0.0f, BlockOne, &t), 1);
    // Moving in −x the cell is entered through its far edge, 30.9, and t = −9.6 / −20 = 0.48.
    EXPECT_NEAR(t, (30.9 - 40.5) / -20.0, 1e-6);
    // z-major, downward in z.
    t = 1.0f;
    g_blockX = 40, g_blockZ = 1;
    ASSERT_EQ(Terrain_LineCast(405.0, 0.0, 75.0, 0.0f, 0.0f, -100.0f, BlockOne, &t), 1);
    // Along −z from cell 7.5 the crossing is at 1.9, so t = −5.6 / −10 = 0.56.
    EXPECT_NEAR(t, (1.9 - 7.5) / -10.0, 1e-6);
    // A blocking cell beyond an already lower t leaves t alone.
    t = 0.01f;
    g_blockX = 40, g_blockZ = 2;  // the start cell: its crossing lies at (40.9 - 40.5) / 20 = 0.02
    ASSERT_EQ(Terrain_LineCast(405.0, 0.0, 25.0, 200.0f, 0.0f, 0.0f, BlockOne, &t), 1);
    EXPECT_FLOAT_EQ(t, 0.01f);
    // No movement along the entering axis: the crossing is 1e30, t stays.
    t = 1.0f;
    g_blockX = 5, g_blockZ = 5;
    // The vertical segment blocks in its start cell, yet the return is still 1 with t unchanged.
    ASSERT_EQ(Terrain_LineCast(55.0, 60.0, 55.0, 0.0f, -20.0f, 0.0f, BlockOne, &t), 1);
    EXPECT_EQ(t, 1.0f);
}

TEST_F(TerrainHeightTest, VertexPatchAndEvenCell) {
    Vector patch[9];
    // The patch is 3 × 3 vertices with rows running in z and columns in x, starting at the even
    // vertex the position rounds to.
    Terrain_GetVertexPatch(patch, 195.0, 195.0);  // round(19.5) = 20, already even
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const Vector& v = patch[row * 3 + column];
            EXPECT_EQ(v.x, 10.0f * (20 + column));
            EXPECT_EQ(v.z, 10.0f * (20 + row));
            EXPECT_EQ(v.y, static_cast<float>(0.1 * TestGround(20 + column, 20 + row)));
        }
    }
    // patch[1] is vertex (21, 20), raw 700.
    EXPECT_EQ(patch[1].y, 70.0f);
    Terrain_GetVertexPatch(patch, 125.0, 95.0);  // round(12.5) = 12, round(9.5) = 10: (12, 10)
    EXPECT_EQ(patch[0].x, 120.0f);
    EXPECT_EQ(patch[0].z, 100.0f);
    // The patch sits one vertex earlier on each axis than the rounded cell, here from (12, 9) to
    // (14, 11).
    Terrain_GetVertexPatchAround(patch, 125.0, 95.0);  // round(13) - 1, round(10) - 1
    EXPECT_EQ(patch[0].x, 120.0f);
    EXPECT_EQ(patch[0].z, 90.0f);
    EXPECT_EQ(patch[8].x, 140.0f);
    int even[2];
    // Rounding takes halves to the even neighbour, and an odd result is lowered to the next even
    // cell.
    Terrain_GetEvenCell(even, -15.0, -25.0);  // round(-1.5) = -2, round(-2.5) = -2
    EXPECT_EQ(even[0], -2);
    EXPECT_EQ(even[1], -2);
    Terrain_GetEvenCell(even, 35.0, 46.0);  // round(3.5) = 4, round(4.6) = 5 -> 4
    EXPECT_EQ(even[0], 4);
    EXPECT_EQ(even[1], 4);
}

TEST_F(TerrainHeightTest, CellAccessors) {
    EXPECT_EQ(Terrain_GetCellValue(21, 21), 900);
    // The same raw 900 comes back as 9.0 from this accessor, not the 90 m that GetHeight gives.
    EXPECT_FLOAT_EQ(Terrain_GetHeightCells(21, 21), 9.0f);
    EXPECT_EQ(Terrain_GetCellClass(7, 9), (3 + 4) % 8);
    // Texture type is the top four bits of the material word at the nearest vertex; 85 m rounds to
    // vertex 8.
    EXPECT_EQ(Terrain_GetTextureType(64.0, 85.0), TestMaterial(6, 8) >> 12) << "nearest vertex (6, 8)";
    EXPECT_EQ(Terrain_GetTextureType(66.0, 94.0), TestMaterial(7, 9) >> 12);
    EXPECT_EQ(Terrain_GetCellLight(5, 5), 255);  // flat ground under the overhead sun of the seam stand-in
    EXPECT_EQ(Terrain_GetLava(), -1);
    // A cell index below 0 in x sets 8, one above 128 in z sets 1, and (129, -1) sets 4 | 2; 0 to
    // 128 inclusive on both axes is inside.
    EXPECT_EQ(Terrain_ClipCode(-1, 100), 8);
    EXPECT_EQ(Terrain_ClipCode(129, -1), 4 | 2);
    EXPECT_EQ(Terrain_ClipCode(128, 129), 1);
    EXPECT_EQ(Terrain_ClipCode(0, 128), 0);
}

// Rays in every direction over the sample map: a hit lies on the surface, and nothing of the
// segment before it dips into the ground.
class TerrainSampleRayTest : public TerrainTest {};

TEST_F(TerrainSampleRayTest, HitsLieOnTheSurfaceAndNothingComesEarlier) {
    Install(content::SampleTerrain());
    Load("sample");
    // The fixed seed makes the 400 rays the same on every run.
    Random_Seed(1234);
    // Maps Random_Next scaled by 32767 onto [lo, hi].
    auto uniform = [](double lo, double hi) { return lo + (hi - lo) * Random_Next() / 32767.0; };
    int hits = 0;
    for (int n = 0; n < 400; ++n) {
        // Origins keep at least 120 m from the map edges at 1280 and 5120 in x and 1280 and 3840
        // in z, and start 1 to 80 m above the ground.
        const double ox = uniform(1400, 5000), oz = uniform(1400, 3700);
        const double oy = Terrain_GetHeight(ox, oz) + uniform(1, 80);
        // dy lies in [-300, 40], so most rays descend and many meet the ground within the segment.
        const float dx = float(uniform(-1500, 1500)), dz = float(uniform(-1500, 1500)), dy = float(uniform(-300, 40));
        float t = 1.0f;
        Vector normal{};
        const int hit = Terrain_RayCast(ox, oy, oz, dx, dy, dz, &t, &normal);
        SCOPED_TRACE(::testing::Message() << "ray " << n << " from " << ox << ", " << oy << ", " << oz << " along "
                                          << dx << ", " << dy << ", " << dz);
        const double end = hit ? t : 1.0;
        // March the segment up to the hit (or its end) inside the map.
        for (int s = 1; s < 2000; ++s) {
            const double u = end * s / 2000.0;
            const double x = ox + u * dx, z = oz + u * dz;
            if (x < 1280 || x >= 5120 || z < 1280 || z >= 3840) continue;
            ASSERT_GT(oy + u * dy - Terrain_GetHeight(x, z), -0.05) << "the ground was crossed at u " << u;
        }
        if (!hit) continue;
        ++hits;
        const double hx = ox + t * dx, hz = oz + t * dz;
        // The hit must lie within 0.02 m of the surface, and its normal must agree with the
        // surface normal to a dot product above 0.99.
        EXPECT_NEAR(oy + t * dy, Terrain_GetHeight(hx, hz), 0.02);
        Vector surface;
        Terrain_GetNormal(surface, hx, hz);
        EXPECT_GT(Vec3_Dot(surface, normal), 0.99f);
    }
    // Requiring more than 100 hits keeps the surface checks from passing on rays that all miss.
    EXPECT_GT(hits, 100);
}
