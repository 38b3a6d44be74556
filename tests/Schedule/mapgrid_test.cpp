// The planner's object grid: filing parts, buildings, mini buildings and resources by cell, the
// area queries, the team flags and the listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Schedule/mapgrid.h"
#include "Schedule/plannerlog.h"
#include "support/trace_capture.h"

namespace {

// Each test gets a fresh 64 by 40 grid of 16-unit cells. TearDown destroys it and resets the
// planner log, so a log level set by one test does not reach the next.
class MapgridTest : public testing::Test {
protected:
    void SetUp() override { Mapgrid_Create(64, 40); }  // 4 x 3 cells, the last row 8 units high
    void TearDown() override {
        Mapgrid_Destroy();
        PlannerLog_Reset();
    }
    // Builds an entry of type 7 with its origin at (x, z) and a w by d footprint. The footprint is
    // zero by default, as the resource below uses.
    static MapgridEntry Entry(uint32_t id, int32_t x, int32_t z, int32_t w = 0, int32_t d = 0) {
        MapgridEntry e;
        e.id = id;
        e.type = 7;
        e.x = x;
        e.z = z;
        e.width = w;
        e.depth = d;
        return e;
    }
};

TEST_F(MapgridTest, PartsAreFiledByCellAndTeamAndMoveOnlyAcrossCells) {
    EXPECT_EQ(Mapgrid_Columns(), 4);
    EXPECT_EQ(Mapgrid_Rows(), 3);
    // Both team-2 parts land in cell (0, 0), since 15 / 16 rounds down to 0. Team 3's part at the
    // origin goes to its own list for the same cell.
    ASSERT_TRUE(Mapgrid_PutPart(2, 11, 3, 3));
    ASSERT_TRUE(Mapgrid_PutPart(2, 12, 15, 15));
    ASSERT_TRUE(Mapgrid_PutPart(3, 13, 0, 0));
    // PartsAt takes a coordinate rather than a cell index and gives the cell's ids in the order
    // they were filed.
    EXPECT_EQ(Mapgrid_PartsAt(2, 0, 0), (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(Mapgrid_PartsAt(3, 8, 8), (std::vector<uint32_t>{13}));
    // (10, 1) is still cell (0, 0), so the part keeps its place ahead of 12.
    EXPECT_TRUE(Mapgrid_MovePart(2, 11, 3, 3, 10, 1)) << "same cell: nothing to do";
    EXPECT_EQ(Mapgrid_PartsAt(2, 0, 0), (std::vector<uint32_t>{11, 12}));
    // (40, 39) falls in cell (2, 2): 40 / 16 = 2, and 39 / 16 = 2, which is the short last row.
    // (47, 32) reads the same cell.
    EXPECT_TRUE(Mapgrid_MovePart(2, 11, 3, 3, 40, 39));
    EXPECT_EQ(Mapgrid_PartsAt(2, 0, 0), (std::vector<uint32_t>{12}));
    EXPECT_EQ(Mapgrid_PartsAt(2, 47, 32), (std::vector<uint32_t>{11}));
    // Removal names the cell by any coordinate inside it: here (1, 1) for a part filed at (15,
    // 15).
    EXPECT_TRUE(Mapgrid_RemovePart(2, 12, 1, 1));
    EXPECT_FALSE(Mapgrid_RemovePart(2, 12, 1, 1)) << "gone already";
    // Only team 3's cell is checked. Its id prints in decimal and again as eight hex digits, 13
    // being 0000000d.
    const std::vector<std::string> show = Mapgrid_Show();
    ASSERT_EQ(show.size(), 5u);
    EXPECT_EQ(show[0], "Mapgrid_Show:\n");
    EXPECT_EQ(show[1], " grid[0][0], team=3, nrunits=1, units=\n");
    EXPECT_EQ(show[2], "  id=13, u=0000000d\n");
}

TEST_F(MapgridTest, CoordinatesOutsideTheMapAreRefusedByName) {
    PlannerLog_Set(kPlannerLogErrors);
    TraceCapture trace;
    struct Case {
        int32_t x, z;
    };
    // The map's last column and row are 63 and 39, so 64 and 40 are out just as -1 is. Each of the
    // three putters refuses every case.
    for (const Case& c : {Case{-1, 0}, Case{0, -1}, Case{64, 0}, Case{0, 40}}) {
        EXPECT_FALSE(Mapgrid_PutPart(1, 5, c.x, c.z));
        EXPECT_FALSE(Mapgrid_PutMiniBuilding(5, c.x, c.z));
        EXPECT_FALSE(Mapgrid_PutBuildingBegunConstruction(1, Entry(5, c.x, c.z)));
    }
    // The message names the function and gives the map bounds as (0,0,64,40). Each bad coordinate
    // appears once per putter.
    EXPECT_EQ(trace.Count("Mapgrid_PutPart: coordinate (64,0) out of range (0,0,64,40)"), 1);
    EXPECT_EQ(trace.Count("Mapgrid_PutBuildingBegunConstruction: coordinate (0,40) out of range (0,0,64,40)"), 1);
    // With the grid destroyed, a put fails and a whole-map query comes back empty.
    Mapgrid_Destroy();
    EXPECT_FALSE(Mapgrid_PutPart(1, 5, 0, 0)) << "no grid";
    EXPECT_TRUE(Mapgrid_Resources(0, 0, 63, 39).empty());
}

TEST_F(MapgridTest, AreaQueriesFindFootprintsReachingInFromNeighbouringCells) {
    // A wide building filed in cell (0, 0) reaches 20 units east, into cell (1, 0).
    ASSERT_TRUE(Mapgrid_PutBuildingBegunConstruction(2, Entry(1, 10, 2, 20, 4)));
    // (50, 30) lies in cell (3, 1) and belongs to team 3. The resource at (33, 33) takes no team.
    ASSERT_TRUE(Mapgrid_PutBuildingBegunConstruction(3, Entry(2, 50, 30, 2, 2)));
    ASSERT_TRUE(Mapgrid_PutResource(Entry(3, 33, 33)));
    // The box from x 25 to 31 covers only cell (1, 0). Team -1 matches any team, and the team-2
    // footprint from 10 to 30 is found although it is filed in cell (0, 0).
    EXPECT_EQ(Mapgrid_Buildings(-1, 25, 0, 31, 15).size(), 1u) << "found from the cell beside";
    EXPECT_TRUE(Mapgrid_Buildings(3, 25, 0, 31, 15).empty()) << "another team's";
    EXPECT_EQ(Mapgrid_Buildings(-1, 0, 0, 63, 39).size(), 2u);
    // The footprint ends at 10 + 20 = 30, so a box starting at 31 misses it.
    EXPECT_TRUE(Mapgrid_Buildings(-1, 31, 0, 40, 15).empty()) << "past its east edge";
    const std::vector<MapgridEntry> r = Mapgrid_Resources(33, 33, 33, 33);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].id, 3u);
    // Removal is keyed by team, id, the type 7 that Entry sets and the origin (10, 2). A second
    // call finds nothing.
    EXPECT_TRUE(Mapgrid_RemoveBuilding(2, 1, 7, 10, 2));
    EXPECT_FALSE(Mapgrid_RemoveBuilding(2, 1, 7, 10, 2));
    EXPECT_TRUE(Mapgrid_Buildings(2, 0, 0, 63, 39).empty());
    // Mini buildings take no team. Put, remove, and then a repeat removal fails.
    EXPECT_TRUE(Mapgrid_PutMiniBuilding(9, 5, 5));
    EXPECT_TRUE(Mapgrid_RemoveMiniBuilding(9, 5, 5));
    EXPECT_FALSE(Mapgrid_RemoveMiniBuilding(9, 5, 5));
}

TEST_F(MapgridTest, TheFlagSearchGoesRoundTheFlaggedCells) {
    int32_t x = -1, z = -1;
    // With no flags set the search returns false, and x and z are not checked.
    EXPECT_FALSE(Mapgrid_FindFlag(2, &x, &z));
    Mapgrid_SetFlag(2, 20, 0, true);   // cell (1, 0)
    Mapgrid_SetFlag(2, 5, 35, true);   // cell (0, 2)
    Mapgrid_SetFlag(4, 60, 20, true);  // another team's
    std::vector<std::pair<int32_t, int32_t>> seen;
    // Two flagged cells give three calls more than a full round. Each call returns the next
    // flagged cell of team 2 and wraps back to the first, and team 4's flag never shows.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Mapgrid_FindFlag(2, &x, &z));
        seen.emplace_back(x, z);
    }
    // Results are the cell's lower corner, column or row times 16: (20, 0) in cell (1, 0) comes
    // back as (16, 0), and (5, 35) in cell (0, 2) as (0, 32).
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{16, 0}, {0, 32}, {16, 0}}));
    // Clearing both flags leaves the search nothing to find.
    Mapgrid_SetFlag(2, 20, 0, false);
    Mapgrid_SetFlag(2, 5, 35, false);
    EXPECT_FALSE(Mapgrid_FindFlag(2, &x, &z));
}

}  // namespace
