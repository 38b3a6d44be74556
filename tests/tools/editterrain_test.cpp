// The terrain editor's tools on a small hand-made map: one zone of 128 x 128 cells whose heights
// and tiles the tests set, edited through the editor's own tool entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Terrain/terrain_fixture.h"
#include "Terrain/terraintex.h"
#include "Terrain/terramap.h"
#include "Terrain/terrenv.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "core/playerdef.h"
#include "fun3d/proginput.h"
#include "ai/pathplanner.h"
#include "interface/camera.h"
#include "interface/inputmap.h"
#include "platform/random.h"
#include "platform/system.h"
#include "render/graphicbuffer.h"
#include "tools/editors.h"
#include "tools/editterrain.h"

namespace {

class EditTerrainTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        // Two maps: "edit", one zone of even ground, and "wide", two zones of alternating cells.
        std::vector<content::ArchiveRecord> records = content::TerrainRecords(Map(
            "edit", 1280, 1280, 0, 0, [](int, int) { return uint16_t{1000}; }, [](int, int) { return uint16_t{0x1100}; }));
        for (content::ArchiveRecord& r : content::TerrainRecords(
                 Map("wide", 2560, 1280, 0, 0, [](int x, int) { return uint16_t(x % 2 ? 4095 : 0); }, nullptr)))
            records.push_back(r);
        Install(records, "terrain.zfs");
        Load("edit.bzn");
    }

    EditTerrain& Editor(bool heightMode) {
        EditTerrain& e = EditTerrain_Instance();
        e.SetHeightMode(heightMode);
        return e;
    }
    static int H(int x, int z) { return *Terrain_GetCell(x, z) & kHeightMask; }
    static void SetH(int x, int z, int h) { *Terrain_GetCell(x, z) = static_cast<uint16_t>(h); }
    static uint16_t& Tile(int x, int z) { return *Terrain_GetMaterialWord(x, z); }
    // One press of a button with the tool, at the cell.
    static void Press(EditTerrain& e, int tool, int x, int z, int d = 1) {
        e.toolCode = tool;
        e.ApplyTool(x, z, d, true);
    }
    // Marks every cell's light with a value the even ground's own light is not, so that the cells
    // a rebuild touched are those whose light differs from the mark afterwards.
    static uint8_t MarkLight() {
        Terrain_ComputeCellLight(100, 100);
        const uint8_t mark = static_cast<uint8_t>(*Terrain_GetLightByte(100, 100) ^ 0x80);
        for (int z = 0; z < 128; ++z)
            for (int x = 0; x < 128; ++x) *Terrain_GetLightByte(x, z) = mark;
        return mark;
    }
    // The rectangle {x0, z0, x1, z1} around the cells whose light is no longer the mark.
    static std::array<int, 4> Rebuilt(uint8_t mark) {
        std::array<int, 4> r{128, 128, -1, -1};
        for (int z = 0; z < 128; ++z)
            for (int x = 0; x < 128; ++x)
                if (*Terrain_GetLightByte(x, z) != mark)
                    r = {std::min(r[0], x), std::min(r[1], z), std::max(r[2], x), std::max(r[3], z)};
        return r;
    }
    // Cells of the zone whose height is not the given one.
    static int CellsNot(int height) {
        int n = 0;
        for (int z = 0; z < 128; ++z)
            for (int x = 0; x < 128; ++x) n += H(x, z) != height;
        return n;
    }
};

// ---- heights ------------------------------------------------------------------------------------

TEST_F(EditTerrainTest, RaisingAndLoweringStepByTheIncrementAndClampToTheTwelveBits) {
    struct Case {
        int start;
        float incr;
        int d;
        int expected;
    } const cases[] = {
        {4094, 1.0f, 1, 4095},  // 409.4 m + 1.0 m stops at 409.5 m
        {4095, 20.0f, 1, 4095},
        {5, 1.0f, -1, 0},
        {1000, 0.1f, 1, 1001},  // a tenth is one step, not two
        {1000, 0.1f, -1, 999},
        {1000, 0.5f, 1, 1005},
        {1000, 20.0f, -1, 800},
    };
    EditTerrain& e = Editor(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " by " << c.incr * c.d);
        SetH(40, 40, c.start | 0x3000);  // bits 12-13 as a loader might leave them
        e.brushIncr = c.incr;
        Press(e, kEditPoint, 40, 40, c.d);
        EXPECT_EQ(H(40, 40), c.expected);
        // Bits 14-15 are the flatness flags the rebuild derives again.
        if (c.expected != c.start) {
            EXPECT_EQ(*Terrain_GetCell(40, 40) & 0x3000, 0) << "an edit writes only 12 bits";
        }
    }
}

TEST_F(EditTerrainTest, AZeroBrushActsOnOneCellWithEveryBrushToolAndTheBellHillFlattensIt) {
    EditTerrain& e = Editor(true);
    e.brushWidth = e.brushDepth = 0;
    e.brushIncr = 5.0f;
    e.brushHeight = 50.0f;
    e.pickedHeight = 700;
    for (int tool : {kEditRaise, kEditFlatten, kEditPoint, kEditBellRaise, kEditBellHill}) {
        SCOPED_TRACE(tool);
        Press(e, tool, 60, 70);
        EXPECT_EQ(CellsNot(1000), 1);
        EXPECT_NE(H(60, 70), 1000);
        if (tool == kEditBellHill || tool == kEditFlatten) {
            EXPECT_EQ(H(60, 70), 700);
        }
        SetH(60, 70, 1000);
    }
}

TEST_F(EditTerrainTest, FlattenSetsOnlyTheCellsThatDifferFromThePickedHeight) {
    EditTerrain& e = Editor(true);
    SetH(30, 30, 1200);
    SetH(31, 31, 400);
    Press(e, kEditPick, 31, 31);
    EXPECT_EQ(e.pickedHeight, 400);
    EXPECT_FLOAT_EQ(e.brushHeight, 40.0f);
    SetH(32, 30, 400);  // already at the picked height
    e.brushWidth = e.brushDepth = 2;  // cells 30..32
    e.heightRing.Clear();
    Press(e, kEditFlatten, 31, 31);
    for (int z = 30; z <= 32; ++z)
        for (int x = 30; x <= 32; ++x) EXPECT_EQ(H(x, z), 400) << x << "," << z;
    EXPECT_EQ(e.heightRing.count, 7) << "the cell at the picked height and the picked cell are left alone";
}

TEST_F(EditTerrainTest, SmoothingWeighsTheSevenBySevenNeighbourhoodWithANormalisedGaussian) {
    // The weights of a unit Gaussian over -3..3 in both directions, normalised to sum 1.
    double row = 0;
    for (int k = -3; k <= 3; ++k) row += std::exp(-k * k / 2.0);
    const double centre = 1.0 / (row * row), side = std::exp(-0.5) / (row * row);
    EditTerrain& e = Editor(true);
    double sum = 0;
    for (int dz = -3; dz <= 3; ++dz)
        for (int dx = -3; dx <= 3; ++dx) sum += e.SmoothWeight(dx, dz);
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_NEAR(e.SmoothWeight(0, 0), centre, 1e-6);
    EXPECT_NEAR(e.SmoothWeight(3, -3), std::exp(-9.0) / (row * row), 1e-7);

    for (int z = 0; z < 128; ++z)
        for (int x = 0; x < 128; ++x) SetH(x, z, 0);
    SetH(50, 50, 4000);  // a spike
    SetH(51, 50, 2000);  // and its neighbour
    Press(e, kEditSmooth, 50, 50);
    EXPECT_EQ(H(50, 50), std::lround(4000 * centre + 2000 * side));
    EXPECT_EQ(H(51, 50), 2000) << "only the cell under the cursor changes";
}

TEST_F(EditTerrainTest, TheBellKernelPeaksAtTheBrushCentreAndFallsWithTheBellWidth) {
    struct Case {
        float bellWidth;
        int i, j;
        double expected;
    } const cases[] = {
        {1.0f, 2, 2, 1.0},           {1.0f, 0, 0, std::exp(-9.0)},  {1.0f, 4, 4, std::exp(-9.0)},
        {1.0f, 0, 2, std::exp(-4.5)}, {0.5f, 2, 2, 1.0},             {0.5f, 0, 4, std::exp(-36.0)},
        {0.5f, 2, 3, std::exp(-4.5)},
    };
    EditTerrain& e = Editor(true);
    e.brushWidth = e.brushDepth = 4;
    for (const Case& c : cases) {
        e.bellWidth = c.bellWidth;
        EXPECT_NEAR(e.Bell(c.i, c.j), c.expected, c.expected * 1e-5) << c.bellWidth << " at " << c.i << "," << c.j;
    }
}

TEST_F(EditTerrainTest, ABellRaiseMovesTheCentreByTheIncrementAndTheRimByLittle) {
    EditTerrain& e = Editor(true);
    e.brushWidth = e.brushDepth = 4;
    e.brushIncr = 20.0f;
    Press(e, kEditBellRaise, 60, 60);
    EXPECT_EQ(H(60, 60), 1200);
    EXPECT_EQ(H(58, 58), 1000 + std::lround(200 * std::exp(-9.0)));
    EXPECT_EQ(H(58, 60), 1000 + std::lround(200 * std::exp(-4.5)));
    EXPECT_EQ(H(57, 60), 1000) << "outside the brush";
    // The bell hill adds the brush height times the kernel, truncated.
    e.brushHeight = 10.0f;
    Press(e, kEditBellHill, 60, 60, -1);
    EXPECT_EQ(H(60, 60), 1100);
    EXPECT_EQ(H(58, 60), 1000);  // 1002 less 100 x 0.0111, truncated
}

TEST_F(EditTerrainTest, AnEditRebuildsItsRectangleGrownByTwoAndOneUndoRestoresTheWholeStroke) {
    EditTerrain& e = Editor(true);
    e.brushWidth = e.brushDepth = 2;
    e.brushIncr = 1.0f;
    TerrainModified = 0;
    const std::array<int, 4> grown{47, 57, 53, 63};
    uint8_t mark = MarkLight();
    Press(e, kEditRaise, 50, 60);
    EXPECT_EQ(Rebuilt(mark), grown) << "the three by three cells raised, grown by two";
    EXPECT_EQ(TerrainModified, 1) << "a saved mission writes the edited terrain";
    EXPECT_EQ(CellsNot(1000), 9);
    Press(e, kEditRaise, 50, 60);  // a second stroke
    EXPECT_EQ(H(50, 60), 1020);
    e.Undo();
    EXPECT_EQ(H(50, 60), 1010);
    EXPECT_EQ(CellsNot(1010), 128 * 128 - 9);
    mark = MarkLight();
    e.Undo();
    EXPECT_EQ(CellsNot(1000), 0);
    EXPECT_EQ(Rebuilt(mark), grown) << "an undo rebuilds the stroke's rectangle";
    e.Undo();  // nothing left: nothing happens
    EXPECT_EQ(CellsNot(1000), 0);
}

TEST_F(EditTerrainTest, ABrushAtTheMapsEdgeWritesNothingOutsideTheZones) {
    EditTerrain& e = Editor(true);
    e.brushWidth = e.brushDepth = 6;
    e.brushIncr = 10.0f;
    const int outside = H(-50, 300);
    Press(e, kEditRaise, 0, 0);
    EXPECT_EQ(H(0, 0), 1100);
    EXPECT_EQ(H(3, 3), 1100);
    EXPECT_EQ(CellsNot(1000), 16) << "cells 0..3 in x and z";
    EXPECT_EQ(H(-1, -1), outside);
    EXPECT_EQ(H(-50, 300), outside) << "the shared border block is untouched";
    Press(e, kEditRaise, 127, 127);
    EXPECT_EQ(H(127, 127), 1100);
    EXPECT_EQ(H(128, 128), outside);
}

// ---- brush parameters -----------------------------------------------------------------------

TEST_F(EditTerrainTest, TheIncrementWalksItsTableAndWrapsAtBothEnds) {
    EditTerrain& e = Editor(true);
    e.brushIncr = 0.1f;
    const float up[] = {0.5f, 1.0f, 5.0f, 10.0f, 20.0f, 0.1f};
    for (float expected : up) {
        e.StepParameter(kEditIncr, 1);
        EXPECT_FLOAT_EQ(e.brushIncr, expected);
    }
    e.StepParameter(kEditIncr, -1);
    EXPECT_FLOAT_EQ(e.brushIncr, 20.0f);
    e.brushIncr = 3.0f;  // between entries: the first not below it is the start
    e.StepParameter(kEditIncr, -1);
    EXPECT_FLOAT_EQ(e.brushIncr, 1.0f);
}

TEST_F(EditTerrainTest, BrushParametersClampToTheirRanges) {
    struct Case {
        int tool;
        int d;
        int steps;
        bool shift;
        float expected;
    } const cases[] = {
        {kEditWidth, 1, 70, false, 63},        {kEditWidth, -1, 70, false, 0},
        {kEditDepth, 1, 70, false, 63},        {kEditDepth, -1, 3, false, 0},
        {kEditHeight, 1, 3, false, 3.0f},      {kEditHeight, 1, 3, true, 30.0f},
        {kEditHeight, 1, 50, true, 409.5f},    {kEditHeight, -1, 2, false, 0.0f},
        {kEditBellWidth, -1, 30, false, 0.05f}, {kEditBellWidth, 1, 30, false, 1.0f},
        {kEditBellWidth, -1, 3, false, 0.85f},
    };
    EditTerrain& e = Editor(true);
    for (const Case& c : cases) {
        e.brushWidth = e.brushDepth = 0;
        e.brushHeight = 0.0f;
        e.bellWidth = 1.0f;
        InputSink.edit_shift = c.shift ? 1 : 0;
        for (int k = 0; k < c.steps; ++k) e.StepParameter(c.tool, c.d);
        const float got = c.tool == kEditWidth ? float(e.brushWidth)
                          : c.tool == kEditDepth ? float(e.brushDepth)
                          : c.tool == kEditHeight ? e.brushHeight
                                                  : e.bellWidth;
        EXPECT_FLOAT_EQ(got, c.expected) << "tool " << c.tool << " d " << c.d << " x" << c.steps;
    }
    InputSink.edit_shift = 0;
}

TEST_F(EditTerrainTest, AHeldParameterButtonStepsOnceWaitsASecondThenStepsEveryFrame) {
    EditTerrain& e = Editor(true);
    const uint32_t frames[] = {0, 33, 500, 1000, 1001, 1034, 1067};
    const int widths[] = {1, 1, 1, 1, 2, 3, 4};
    for (size_t k = 0; k < std::size(frames); ++k) {
        e.RepeatParameter(kEditWidth, 1, true, 5000 + frames[k]);
        EXPECT_EQ(e.brushWidth, widths[k]) << "at " << frames[k] << " ms";
    }
    e.RepeatParameter(kEditWidth, 0, false, 7000);  // released
    e.RepeatParameter(kEditWidth, -1, true, 7100);  // a new press steps at once
    EXPECT_EQ(e.brushWidth, 3);
    e.RepeatParameter(kEditWidth, -1, true, 7600);
    EXPECT_EQ(e.brushWidth, 3);
}

// ---- undo -----------------------------------------------------------------------------------

TEST_F(EditTerrainTest, AStrokeLongerThanTheRingIsUndoneAsFarAsItsStoredEntriesGo) {
    EditTerrain& e = Editor(true);
    e.brushWidth = e.brushDepth = 63;  // 64 x 64 cells a frame
    e.brushIncr = 1.0f;
    e.toolCode = kEditRaise;
    e.ApplyTool(64, 64, 1, true);
    for (int frame = 0; frame < 4; ++frame) e.ApplyTool(64, 64, 1, false);  // held: 5 x 4096 entries
    EXPECT_EQ(H(64, 64), 1050);
    EXPECT_EQ(e.heightRing.count, kEditHeightRingSize);
    e.Undo();
    EXPECT_EQ(e.heightRing.count, 0) << "undo stops where the stored entries end";
    // The four newest frames were stored whole; the oldest one had been overwritten.
    EXPECT_EQ(H(64, 64), 1010);
    EXPECT_EQ(CellsNot(1010), 128 * 128 - 64 * 64);
    e.Undo();
    EXPECT_EQ(H(64, 64), 1010);
    // The ring works on afterwards.
    Press(e, kEditPoint, 10, 10);
    e.Undo();
    EXPECT_EQ(H(10, 10), 1000);
}

TEST_F(EditTerrainTest, TileModeUndoesOneTileChangePerPress) {
    EditTerrain& e = Editor(false);
    Press(e, kEditRotate, 10, 10);
    Press(e, kEditRotate, 20, 20);
    Press(e, kEditMirrorV, 20, 20);
    EXPECT_NE(Tile(10, 10), 0x1100);
    const uint16_t afterRotate = Terrain_TransformTile(0x1100, kTileRotateLeft);
    e.Undo();
    EXPECT_EQ(Tile(20, 20), afterRotate);
    EXPECT_EQ(Tile(10, 10), afterRotate);
    e.Undo();
    EXPECT_EQ(Tile(20, 20), 0x1100);
    EXPECT_EQ(Tile(10, 10), afterRotate);
    e.Undo();
    EXPECT_EQ(Tile(10, 10), 0x1100);
}

// ---- tiles ----------------------------------------------------------------------------------

TEST_F(EditTerrainTest, TileFittingFollowsTheNeighboursMaterials) {
    // Materials of the centre tile and its neighbours two cells away (north z - 2, east x + 2,
    // south z + 2, west x - 2); the centre tile keeps bits 2-3 (here both set).
    struct Case {
        int m, north, east, south, west, g;
        uint16_t expected;
    } const cases[] = {
        {1, 1, 1, 1, 1, 0x2005, 0x111D},  // alike: solid, shape from the random's top bits
        {1, 2, 1, 1, 1, 0x2005, 0x120D},  // C 1
        {1, 1, 2, 1, 1, 0x2005, 0x121D},  // C 2: R 1
        {1, 2, 2, 1, 1, 0x2005, 0x128D},  // C 3: S 8
        {1, 1, 1, 1, 2, 0x2005, 0x123D},  // C 8: R 3
        {1, 1, 1, 2, 2, 0x2005, 0x12AD},  // C 12: R 2, S 8
        {1, 2, 1, 2, 1, 0x2005, 0x221D},  // C 5, opposite sides: solid in the other material
        {1, 2, 2, 2, 2, 0x2005, 0x221D},  // C 15
        {2, 1, 2, 2, 2, 0x2005, 0x210D},  // the centre is the higher: the other is the lower
        {1, 2, 3, 1, 1, 0x2005, 0x331D},  // three materials meet: solid in the highest
        {2, 1, 3, 2, 2, 0x2005, 0x111D},  // three meet, the centre between: solid in the lowest
        {1, 2, 1, 1, 1, 0x0010, 0x124F},  // the random's bit 4 sets the shape's bit 2; variant 3
        {1, 2, 1, 1, 1, 0x0002, 0x120E},  // variant 2
        {1, 2, 1, 1, 1, 0x0008, 0x120C},  // bit 3: variant 0
    };
    for (const Case& c : cases) {
        Tile(20, 20) = static_cast<uint16_t>(c.m << 12 | c.m << 8 | 0xC);
        Tile(20, 18) = static_cast<uint16_t>(c.north << 12 | c.north << 8);
        Tile(22, 20) = static_cast<uint16_t>(c.east << 12 | c.east << 8);
        Tile(20, 22) = static_cast<uint16_t>(c.south << 12 | c.south << 8);
        Tile(18, 20) = static_cast<uint16_t>(c.west << 12 | c.west << 8);
        EXPECT_EQ(EditTerrain::FitTile(20, 20, c.g), c.expected)
            << std::hex << c.m << " N" << c.north << " E" << c.east << " S" << c.south << " W" << c.west;
    }
}

TEST_F(EditTerrainTest, PaintingWithControlFitsTheTileAndIsUndone) {
    EditTerrain& e = Editor(false);
    Tile(18, 20) = 0x2200;
    InputSink.edit_control = 1;
    Press(e, kEditPaint, 20, 20);
    InputSink.edit_control = 0;
    EXPECT_EQ(Tile(20, 20) & 0xFF00, 0x1200);
    e.Undo();
    EXPECT_EQ(Tile(20, 20), 0x1100);
}

TEST_F(EditTerrainTest, TheOrientationTransformsTurnTheDrawnTextureAndKeepTheDiagonalBit) {
    // Where the texture's corner (u, v) lies on the 2 x 2-cell square, through the drawing's
    // own arrangement table: place (X, Z) in 0..1 is corner c of the cell of parity (px, pz).
    // The texture coordinates the drawing puts at a corner place (X, Z) (0 or 1) of the 2 x 2-cell
    // square: the corner (dx, dz) = (X, Z) of the cell of parity (X, Z).
    auto uvAt = [](int arrangement, int X, int Z, float* u, float* v) {
        const int corner = X ? (Z ? 2 : 1) : (Z ? 3 : 0);
        const float* uv = Terrain_Arrangement(arrangement, X, Z);
        *u = uv[corner * 2];
        *v = uv[corner * 2 + 1];
    };
    for (int word = 0; word < 256; word += 16) {
        const uint16_t w = static_cast<uint16_t>(0x3400 | word | 0x9);
        for (int g = 0; g < kTileTransformCount; ++g) {
            const uint16_t t = Terrain_TransformTile(w, g);
            EXPECT_EQ(t & ~0xF0u, w & ~0xF0u) << "only the arrangement changes";
            EXPECT_EQ(t & 0x80, w & 0x80) << "the diagonal bit stays";
        }
        uint16_t r = w;
        for (int k = 0; k < 4; ++k) r = Terrain_TransformTile(r, kTileRotateLeft);
        EXPECT_EQ(r, w);
        EXPECT_NE(Terrain_TransformTile(w, kTileRotateLeft), w);
        EXPECT_EQ(Terrain_TransformTile(Terrain_TransformTile(w, kTileRotateLeft), kTileRotateRight), w);
        EXPECT_EQ(Terrain_TransformTile(Terrain_TransformTile(w, kTileMirrorVertical), kTileMirrorVertical), w);
        EXPECT_EQ(Terrain_TransformTile(Terrain_TransformTile(w, kTileMirrorHorizontal), kTileMirrorHorizontal), w);

        // The picture moves as named: what showed at place P shows at g(P) afterwards.
        const int a = (w >> 4) & 15;
        struct Move {
            int transform;
            int (*x)(int X, int Z);
            int (*z)(int X, int Z);
        } const moves[] = {
            {kTileRotateLeft, [](int, int Z) { return 1 - Z; }, [](int X, int) { return X; }},
            {kTileRotateRight, [](int, int Z) { return Z; }, [](int X, int) { return 1 - X; }},
            {kTileMirrorVertical, [](int X, int) { return X; }, [](int, int Z) { return 1 - Z; }},
            {kTileMirrorHorizontal, [](int X, int) { return 1 - X; }, [](int, int Z) { return Z; }},
        };
        for (const Move& m : moves) {
            const int b = (Terrain_TransformTile(w, m.transform) >> 4) & 15;
            for (int X = 0; X <= 1; ++X)
                for (int Z = 0; Z <= 1; ++Z) {
                    float u0, v0, u1, v1;
                    uvAt(a, X, Z, &u0, &v0);
                    uvAt(b, m.x(X, Z), m.z(X, Z), &u1, &v1);
                    EXPECT_EQ(u0, u1) << "arrangement " << a << " transform " << m.transform;
                    EXPECT_EQ(v0, v1) << "arrangement " << a << " transform " << m.transform;
                }
        }
    }
}

TEST_F(EditTerrainTest, RotatingATileFourTimesWithTheToolGivesItsWordBack) {
    EditTerrain& e = Editor(false);
    Tile(40, 40) = 0x12B6;
    for (int k = 0; k < 4; ++k) Press(e, kEditRotate, 40, 40);
    EXPECT_EQ(Tile(40, 40), 0x12B6);
    for (int k = 0; k < 4; ++k) Press(e, kEditRotate, 40, 40, -1);
    EXPECT_EQ(Tile(40, 40), 0x12B6);
    Press(e, kEditMirrorH, 40, 40);
    EXPECT_NE(Tile(40, 40), 0x12B6);
    Press(e, kEditMirrorH, 40, 40);
    EXPECT_EQ(Tile(40, 40), 0x12B6);
}

TEST_F(EditTerrainTest, PaintingAPickedTileAdjustsTransitionAndSolidTiles) {
    EditTerrain& e = Editor(false);
    Press(e, kEditPaint, 10, 10);
    EXPECT_EQ(Tile(10, 10), 0x1100) << "nothing picked: nothing painted";

    Tile(30, 30) = 0x23F5;  // a transition tile with bit 6 set
    Press(e, kEditPick, 30, 30);
    Press(e, kEditPaint, 10, 10);
    EXPECT_EQ(Tile(10, 10), 0x23B5);

    Tile(30, 30) = 0x44F5;  // a solid tile: bits 4-6 become two random bits 4-5
    Press(e, kEditPick, 30, 30);
    Random_Seed(77);
    const int r = Random_Next();
    Random_Seed(77);
    Press(e, kEditPaint, 12, 12);
    EXPECT_EQ(Tile(12, 12), static_cast<uint16_t>(0x4485 | (r & 3) << 4));
    // Equal under 0xFF80: left alone.
    const uint16_t before = Tile(12, 12);
    Press(e, kEditPaint, 12, 12);
    EXPECT_EQ(Tile(12, 12), before);
}

TEST_F(EditTerrainTest, PasteAddsTheCopiedHeightsAboveTheBordersLowestAsOneStroke) {
    EditTerrain& e = Editor(true);
    e.brushWidth = e.brushDepth = 2;
    // A 3 x 3 patch: border from 1000 up, a centre 50 above the border's lowest.
    const int patch[3][3] = {{1000, 1010, 1020}, {1005, 1050, 1000}, {1030, 1000, 1001}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) SetH(20 + j, 20 + i, patch[i][j]);
    Tile(20, 20) = 0x5500;
    e.Copy(21, 21);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) SetH(70 + j, 80 + i, 2000);
    e.Paste(71, 81);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(H(70 + j, 80 + i), 2000 + patch[i][j] - 1000) << i << "," << j;
    EXPECT_EQ(Tile(70, 80), 0x5500);
    e.Undo();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(H(70 + j, 80 + i), 2000);
    EXPECT_EQ(Tile(70, 80), 0x1100) << "the tile goes back with the heights";
    EXPECT_EQ(e.heightRing.count, 0);
}

// ---- camera, world map ------------------------------------------------------------------------

TEST_F(EditTerrainTest, TheCameraKeepsItsPitchAndZoomInRangeAndFoldsTheYaw) {
    EditTerrain& e = Editor(true);
    InputSink.track_pitch_delta = 1000;
    e.StepCamera(1.0f);
    EXPECT_FLOAT_EQ(e.pitchTarget, 1.5707963f);
    EXPECT_FLOAT_EQ(e.pitch, 1.5707963f) << "t = 2 x frame time above 1 snaps";
    InputSink.track_pitch_delta = -1000;
    e.StepCamera(0.1f);
    EXPECT_FLOAT_EQ(e.pitchTarget, 0.5235988f);
    InputSink.track_pitch_delta = 0;

    e.yaw = e.yawTarget = 6283.0f;
    InputSink.track_yaw_delta = 90;  // a quarter turn more passes the fold limit
    e.StepCamera(1.0f);
    InputSink.track_yaw_delta = 0;
    EXPECT_GE(e.yawTarget, 0.0f);
    EXPECT_LT(e.yawTarget, 6.2831855f);
    EXPECT_NEAR(e.yaw, e.yawTarget, 1e-3);

    InputSink.zoom_factor_plus = 1;
    for (int k = 0; k < 100; ++k) e.StepCamera(0.5f);
    EXPECT_FLOAT_EQ(e.zoom, 16.0f);
    InputSink.zoom_factor_plus = 0;
    InputSink.zoom_factor_minus = 1;
    for (int k = 0; k < 100; ++k) e.StepCamera(0.5f);
    EXPECT_FLOAT_EQ(e.zoom, 1.7f);
    InputSink.zoom_factor_minus = 0;
    e.cursorPoint = Vector{300.0f, 0.0f, 400.0f};
    Press(e, kEditZoom, 30, 40, -1);
    EXPECT_FLOAT_EQ(e.zoom, 1.7f);
    for (int k = 0; k < 5; ++k) Press(e, kEditZoom, 30, 40, 1);
    EXPECT_FLOAT_EQ(e.zoom, 16.0f);
    EXPECT_FLOAT_EQ(e.focus.x, 300.0f);
    EXPECT_FLOAT_EQ(e.focus.y, 100.0f) << "the clicked point at the ground's height";

    // The camera orbits 250 m from the focus, looking at it.
    const Matrix m = e.CameraMatrix();
    const double dx = m.posit.x - e.focus.x, dy = m.posit.y - e.focus.y, dz = m.posit.z - e.focus.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 250.0, 1e-3);
    EXPECT_NEAR(dx * m.front.x + dy * m.front.y + dz * m.front.z, -250.0, 1e-3);
}

TEST_F(EditTerrainTest, TheGreyWorldMapShowsTheAverageHeightOfItsCells) {
    // Two zones across: each map pixel covers two cells in x and one in z.
    Terrain_FreeAll();
    Load("wide.bzn");
    Terrain_LoadTextures();  // the ramps
    EditTerrain& e = Editor(true);
    e.Init();
    ASSERT_NE(e.mapBlock, nullptr);
    e.mapColour = 0;
    e.BuildWorldMap();
    ASSERT_NE(Terrain_GreyRamp(0), Terrain_GreyRamp(31)) << "the ramp tells the levels apart";
    // (0 + 4095) / 2 = 2047, 127 of 255: ramp step 15 of 32.
    EXPECT_EQ(e.mapBuffer.pixels[5 * kEditMapSide + 7], Terrain_GreyRamp(15));
    int px = -1, py = -1;
    ASSERT_TRUE(e.MapPixel(1285.0f, 1275.0f, &px, &py));
    EXPECT_EQ(px, 64);
    EXPECT_EQ(py, 0) << "row 0 at the far edge";
    e.End();
}

TEST_F(EditTerrainTest, WithoutMemoryForTheWorldMapTheEditorWarnsAndRunsWithoutOne) {
    Plat_FailAllocationsOfSize(kEditMapBlockBytes, 1);
    EditTerrain& e = Editor(true);
    e.Init();
    Plat_FailAllocationsOfSize(kEditMapBlockBytes, 0);
    EXPECT_EQ(e.mapBlock, nullptr);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Could not create world map buffer in EditTerrain\n");
    EditTerrain_Enter();  // builds no map
    e.BuildWorldMap();
    e.SetHeightMode(true);
    e.brushIncr = 1.0f;
    Press(e, kEditPoint, 5, 5);
    EXPECT_EQ(H(5, 5), 1010) << "the tools work on";
    EditTerrain_Leave();
}

TEST_F(EditTerrainTest, TheWorldMapThenTheParameterButtonsThenTheToolButtonsTakeTheMouseFirst) {
    std::vector<uint8_t> pixels(640 * 480, 0);
    GraphicBuffer screen{};
    Graphic_InitBuffer(&screen, 640, 480, pixels.data(), kGraphicFormat8);
    EditTerrain& e = EditTerrain_Instance();
    e.Init();
    e.Start();
    EditTerrain_Enter();
    e.SetHeightMode(true);
    auto frame = [&](int x, int y, bool left) {
        Hud_Context().buffer = &screen;
        Hud_Context().view = nullptr;  // no ray: only the panels and the map answer
        Hud_Context().cursorX = x;
        Hud_Context().cursorY = y;
        InputSink.edit_lmouse = left ? 1 : 0;
        e.Update(1.0f / 30);
    };
    // The map spans (639 - 144, 479 - 144) on; its middle is the map's middle.
    frame(495 + 64, 335 + 64, true);
    frame(495 + 64, 335 + 64, false);
    EXPECT_NEAR(e.focus.x, 645.0f, 10.0f);
    EXPECT_NEAR(e.focus.z, 635.0f, 10.0f);
    EXPECT_FLOAT_EQ(e.focus.y, 100.0f);

    int count = 0;
    const EditButton* panel = EditTerrain_HeightPanel(&count);
    auto centreOf = [&](int tool, int* x, int* y) {
        for (int k = 0; k < count; ++k)
            if (panel[k].tool == tool) {
                *x = (panel[k].rect[0] + panel[k].rect[2]) / 2;
                *y = (panel[k].rect[1] + panel[k].rect[3]) / 2;
            }
    };
    int x = 0, y = 0;
    centreOf(kEditWidth, &x, &y);
    frame(x, y, true);
    EXPECT_EQ(e.brushWidth, 1) << "a parameter button steps its parameter";
    EXPECT_EQ(e.toolCode, kEditPick) << "and is no tool";
    frame(x, y, false);
    centreOf(kEditSmooth, &x, &y);
    frame(x, y, true);
    frame(x, y, false);
    EXPECT_EQ(e.toolCode, kEditSmooth);
    EXPECT_EQ(CellsNot(1000), 0) << "a click on a button edits nothing";
    e.Draw();  // the panel, the popup-free frame and the map draw without a view
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), uint8_t(e.colourMid)), 0);
    EditTerrain_Leave();
    e.End();
    Hud_Context().buffer = nullptr;
}

// ---- entering and leaving -------------------------------------------------------------------

TEST_F(EditTerrainTest, LeavingAfterAnEditRebuildsThePlannerClearsThePauseAndRestoresTheView) {
    EditTerrain_InstallSeam();
    ASSERT_FALSE(PathPlanner_IsReady());
    uint8_t* def = PlayerDef_Record();
    ASSERT_NE(def, nullptr);
    EditTerrain_Enter();
    EXPECT_TRUE(Editors_IsOn());
    EXPECT_TRUE(Camera_EditorSource().active());
    EXPECT_EQ(Terrain_Environment().viewMode, kViewKindEditor);
    EXPECT_TRUE(Game_IsPaused()) << "the world stands still under the editor";
    Editors_Leave();
    EXPECT_FALSE(PathPlanner_IsReady()) << "nothing changed: the planner is left alone";
    EXPECT_FALSE(Game_IsPaused());

    EditTerrain_Enter();
    EditTerrain& e = Editor(true);
    Press(e, kEditPoint, 9, 9);
    Editors_Leave();
    EXPECT_TRUE(PathPlanner_IsReady()) << "the planner is built again over the edited ground";
    EXPECT_FALSE(Game_IsPaused());
    EXPECT_FALSE(Editors_IsOn());
    EXPECT_FALSE(e.heightMode);
    EXPECT_EQ(Terrain_Environment().viewMode, 0);
}

// A key map can bind a key to the program device's EditMode key: such a binding acts while the
// editor is open and stops when the editor key closes it or the mission's end shuts it.
TEST_F(EditTerrainTest, BindingsOnTheEditModeKeyActOnlyWhileTheEditorIsOpen) {
    EditTerrain_InstallSeam();
    FILE* map = std::tmpfile();
    ASSERT_NE(map, nullptr);
    std::fputs("jump {\n+ program EditMode\n}\nweapon_fire {\n- program EditMode\n}\n", map);
    std::rewind(map);
    ASSERT_TRUE(InputMap_ParseFile(map));
    std::fclose(map);
    struct Held {
        int jump, fire;
    };
    auto frame = [] {
        Input_Update();
        return Held{InputSink.jump, InputSink.weapon_fire};
    };
    const Held outside = frame();
    EXPECT_EQ(outside.jump, 0);
    EXPECT_EQ(outside.fire, 1);
    // Left by the editor key (the camera's leave), then by the end of a mission.
    void (*const leaves[])() = {EditTerrain_Leave, [] { Editors_Leave(); }};
    for (void (*leave)() : leaves) {
        EditTerrain_Enter();
        const Held inside = frame();
        EXPECT_EQ(inside.jump, 1) << "the edit-mode binding acts in the editor";
        EXPECT_EQ(inside.fire, 0);
        leave();
        const Held after = frame();
        EXPECT_EQ(after.jump, 0) << "and not once the editor is shut";
        EXPECT_EQ(after.fire, 1);
    }
    Input_Close();
}

}  // namespace
