/*
 * Checks the area-of-interest grids: each AOI paints its value and force into grids kept per team,
 * with interesting and other areas in separate grids, over the layout given to AOI_SetupGrid. The
 * tests make rectangular areas from two-point paths and read the grids back as rows of digits.
 * They cover how edges round to cells, overlap order, the team mark that decides which teams are
 * rebuilt, save and load in text and binary form, and how the mission editor's dialog fields map
 * to an AOI. SetUp and TearDown clear both the AOI and path registries, so no area carries from
 * one test into the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aipath.h"
#include "ai/aoi.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "support/field_stream.h"

namespace {

class AoiTest : public ::testing::Test {
protected:
    void SetUp() override {
        AOI_Reset();
        AiPaths_Reset();
    }
    void TearDown() override {
        AOI_Reset();
        AiPaths_Reset();
    }
    // Builds a path of two points, the corners (x0, z0) and (x1, z1), which the tests use as a
    // rectangular area.
    static AiPath* Box(float x0, float z0, float x1, float z1, const char* label = nullptr) {
        auto* path = new AiPath(label, 0);
        path->points = {{x0, z0}, {x1, z1}};
        return path;
    }
    // The cells of a grid as rows of digits ('.' for 0), z upward from the first row.
    static std::vector<std::string> Rows(const int32_t* grid, int width, int height) {
        std::vector<std::string> rows;
        for (int z = 0; z < height; ++z) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                const int32_t v = grid[z * width + x];
                // Only the last decimal digit shows, and negatives wrap: -1 gives (-1 % 10 + 10) %
                // 10 = 9, and a force of 105 shows as 5.
                row += v == 0 ? '.' : static_cast<char>('0' + (v % 10 + 10) % 10);
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// The expected rows round each coordinate half to even and then take the far edge's cell upward.
// For example, x1 = 21.5 becomes 22, and 22 / 10 rounds up to 3, so cells 1 and 2 are covered;
// 20.5 becomes 20, giving 2, so only cell 1 is covered.
TEST_F(AoiTest, CellRectanglesRoundHalvesToEvenAndTheFarEdgeUp) {
    // Grid: origin (0, 0), cells of 10, 6 along x, 4 along z.
    struct Case {
        const char* what;
        float x0, z0, x1, z1;
        bool inside;
        std::vector<std::string> rows;
    } cases[] = {
        {"box", 10, 10, 30, 20, true, {"......", ".11...", "......", "......"}},
        // 20.5 rounds to 20 (even): the far edge stays in the second cell; 21.5 rounds to 22.
        {"half to even", 10, 0, 20.5f, 4.5f, true, {".1....", "......", "......", "......"}},
        {"half up to even", 10, 0, 21.5f, 4.5f, true, {".11...", "......", "......", "......"}},
        {"far edge rounds up", 10, 10, 10.6f, 10.6f, true, {"......", ".1....", "......", "......"}},
        {"whole grid inside", -50, -50, 500, 500, true, {"111111", "111111", "111111", "111111"}},
        {"whole grid outside", -50, -50, 500, 500, false, {"......", "......", "......", "......"}},
        {"outside a box", 10, 10, 30, 20, false, {"111111", "1..111", "111111", "111111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AOI_Reset();
        AOI_SetupGrid(0, 0, 10, 4, 6);
        // Team 3, interesting, value 1, force 7. Only the value grid is checked, so each covered
        // cell reads 1.
        new AOI(Box(c.x0, c.z0, c.x1, c.z1), 3, true, c.inside, 1, 7);
        const int32_t* grid = AOI_GetValueGrid(3, true);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(Rows(grid, 6, 4), c.rows);
    }
}

// Cells of 10 from (100, 200), 2 rows and 4 columns. The second area overlaps the first at column
// 2 of row 0 and wins there in value (5 over 2) and force (3 over 105, shown as 5). The
// not-interesting area fills its own grid, and team 4's area leaves team 1's grids alone.
TEST_F(AoiTest, LaterAreasWinAndEachKindFillsItsOwnGrid) {
    AOI_SetupGrid(100, 200, 10, 2, 4);
    new AOI(Box(100, 200, 130, 220), 1, true, true, 2, 105);
    new AOI(Box(120, 200, 140, 210), 1, true, true, 5, 3);
    new AOI(Box(100, 210, 110, 220), 1, false, true, 9, 8);
    new AOI(Box(100, 200, 140, 220), 4, true, true, 6, 6);  // another team
    EXPECT_EQ(Rows(AOI_GetValueGrid(1, true), 4, 2), (std::vector<std::string>{"2255", "222."}));
    EXPECT_EQ(Rows(AOI_GetForceGrid(1), 4, 2), (std::vector<std::string>{"5533", "555."}));
    EXPECT_EQ(Rows(AOI_GetValueGrid(1, false), 4, 2), (std::vector<std::string>{"....", "9..."}));
    EXPECT_EQ(AOI_GetValueGrid(2, true), nullptr);  // no area: never built
    EXPECT_EQ(AOI_GetValueGrid(8, true), nullptr);
    EXPECT_EQ(AOI_GetForceGrid(-1), nullptr);
}

TEST_F(AoiTest, TheTeamMarkFollowsTheLastAreaAndSurvivesTheGridSetUp) {
    AOI_SetupGrid(0, 0, 10, 2, 2);
    // a covers only cell (0, 0); b covers all four cells and, being later, wins everywhere.
    auto* a = new AOI(Box(0, 0, 10, 10), 3, true, true, 4, 0);
    auto* b = new AOI(Box(0, 0, 20, 20), 3, true, true, 6, 0);
    AOI_SetupGrid(0, 0, 10, 2, 2);  // the planner's start: teams with areas stay marked
    EXPECT_TRUE(AOI_TeamMarked(3));
    EXPECT_EQ(Rows(AOI_GetValueGrid(3, true), 2, 2), (std::vector<std::string>{"66", "66"}));
    delete b;
    EXPECT_TRUE(AOI_TeamMarked(3));
    // After MarkDirty the rebuild uses only a, so only cell (0, 0) holds its value of 4.
    AOI_MarkDirty();
    EXPECT_EQ(Rows(AOI_GetValueGrid(3, true), 2, 2), (std::vector<std::string>{"4.", ".."}));
    delete a;
    EXPECT_FALSE(AOI_TeamMarked(3));
    // Not rebuilt any more: the grid of the last build stays.
    AOI_MarkDirty();
    EXPECT_EQ(Rows(AOI_GetValueGrid(3, true), 2, 2), (std::vector<std::string>{"4.", ".."}));
}

// Runs once as text and once as binary. The path's save id is read before the ids are reset. After
// the load the path is registered under that id, so resolving the pointers puts it back into the
// loaded area.
TEST_F(AoiTest, SectionRoundTripsAndLoadedAreasReachTheGrids) {
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        AOI_Reset();
        AiPaths_Reset();
        AiPath* path = Box(0, 0, 10, 10, "hill");
        new AOI(path, 5, true, true, 7, 142);
        // A second area on the same path, with team 2, neither interesting nor inside and value
        // -1, checks that the other flag values survive the trip.
        new AOI(path, 2, false, false, -1, 0);
        Field_ResetSaveIds();
        bool ok = false;
        const std::string bytes = CaptureFields(binary, AOIs_Save, &ok);
        const uint32_t pathId = Field_SaveId(path);
        Field_ResetSaveIds();
        ASSERT_TRUE(ok);
        AOI_Reset();
        {
            FieldReadScope scope(bytes, binary);
            ASSERT_TRUE(AOIs_Load());
            EXPECT_EQ(scope.Offset(), scope.Size());
            Field_RegisterPointer(pathId, path, FixupKind::Path);
            Field_ResolvePointers();
        }
        ASSERT_EQ(AOIs().size(), 2u);
        const AOI* a = AOIs()[0];
        EXPECT_EQ(a->area, path);
        EXPECT_EQ(a->team, 5);
        EXPECT_TRUE(a->interesting);
        EXPECT_TRUE(a->inside);
        EXPECT_EQ(a->value, 7);
        EXPECT_EQ(a->force, 142);
        EXPECT_FALSE(AOIs()[1]->inside);
        // The planner's start after the load: the loaded teams reach the grids.
        AOI_SetupGrid(0, 0, 10, 1, 2);
        EXPECT_TRUE(AOI_TeamMarked(5));
        EXPECT_EQ(Rows(AOI_GetValueGrid(5, true), 2, 1), (std::vector<std::string>{"7."}));
    }
}

TEST_F(AoiTest, BadRecordsFailAndUnresolvedAreasAreSkipped) {
    const auto text = [](const char* team) {
        // Each record names its area by id 9 through undefptr, and nothing registers that id.
        return CrLfLines({"[AOIs]", "size [1] =", "1", "[AOI]", "undefptr = 00000009", "team [1] =", team,
                          "interesting [1] =", "true", "inside [1] =", "true", "value [1] =", "3", "force [1] =",
                          "0"});
    };
    // Teams 8 and -1 are rejected: the load fails, keeps no area and leaves no pointer fixup
    // queued.
    for (const char* team : {"8", "-1"}) {
        SCOPED_TRACE(team);
        AOI_Reset();
        FieldReadScope scope(text(team), false);
        EXPECT_FALSE(AOIs_Load());
        EXPECT_TRUE(AOIs().empty());
        EXPECT_EQ(Field_FixupQueueSize(), 0u);
        Field_DiscardFixups();
    }
    {
        AOI_Reset();
        // A negative count fails the load as well.
        FieldReadScope scope(CrLfLines({"[AOIs]", "size [1] =", "-2"}), false);
        EXPECT_FALSE(AOIs_Load());
    }
    AOI_Reset();
    {
        FieldReadScope scope(text("6"), false);
        // Team 6 is accepted, so the record loads; its area resolves to null and paints no cell.
        ASSERT_TRUE(AOIs_Load());
        Field_ResolvePointers();  // id 9 names nothing
    }
    ASSERT_EQ(AOIs().size(), 1u);
    EXPECT_EQ(AOIs()[0]->area, nullptr);
    AOI_SetupGrid(0, 0, 10, 1, 1);
    EXPECT_EQ(Rows(AOI_GetValueGrid(6, true), 1, 1), (std::vector<std::string>{"."}));
}

// Reading a plain path gives the dialog defaults and marks it cancelled. Confirming it as an Area
// creates or updates the one AOI owned by the path, and confirming it as a Path again removes that
// AOI.
TEST_F(AoiTest, TheEditorDialogMapsAreasBothWays) {
    AiPath* path = Box(0, 0, 10, 10, "ridge");
    PathAreaFields plain = MissionEditor_ReadPathArea(path);
    EXPECT_EQ(MissionEditor_EditedPath(), path);
    EXPECT_EQ(plain.name, "ridge");
    EXPECT_EQ(plain.pathType, "Path");
    EXPECT_EQ(plain.interest, "Boring");
    EXPECT_EQ(plain.side, "Inside");
    EXPECT_EQ(plain.unitType, "Defend");
    EXPECT_TRUE(plain.cancelled);

    struct Case {
        const char* interest;
        const char* unitType;
        int32_t force;
        int32_t value;
        int32_t storedForce, storedValue;
    } cases[] = {
        {"Interesting", "Attack", 20, 5, 120, 5},
        {"Interesting", "Defend", 99, 5, 99, 5},
        {"Boring", "Attack", 20, 5, 0, -1},
    };
    // Interesting with Attack stores the force plus 100 (20 becomes 120). Interesting with Defend
    // stores the force as entered. Boring stores force 0 and value -1, whatever was entered.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interest << " " << c.unitType << " " << c.force);
        PathAreaFields f = MissionEditor_ReadPathArea(path);
        f.pathType = "Area";
        f.interest = c.interest;
        f.unitType = c.unitType;
        f.force = c.force;
        f.value = c.value;
        f.side = "Outside";
        MissionEditor_ConfirmPathArea(path, f);
        EXPECT_FALSE(f.cancelled);
        const AOI* aoi = AOI_FindByOwner(path);
        ASSERT_NE(aoi, nullptr);
        EXPECT_EQ(aoi->team, 2);
        EXPECT_EQ(aoi->force, c.storedForce);
        EXPECT_EQ(aoi->value, c.storedValue);
        // The side Outside is stored as inside false.
        EXPECT_FALSE(aoi->inside);
        // Read back, the force splits again.
        const PathAreaFields back = MissionEditor_ReadPathArea(path);
        EXPECT_EQ(back.pathType, "Area");
        EXPECT_EQ(back.force + (back.unitType == "Attack" ? 100 : 0), c.storedForce);
    }
    // Three confirmations reused the one AOI instead of adding more.
    EXPECT_EQ(AOIs().size(), 1u);
    PathAreaFields f = MissionEditor_ReadPathArea(path);
    f.pathType = "Path";
    MissionEditor_ConfirmPathArea(path, f);
    EXPECT_EQ(AOI_FindByOwner(path), nullptr);
    EXPECT_TRUE(AOIs().empty());
}

}  // namespace
