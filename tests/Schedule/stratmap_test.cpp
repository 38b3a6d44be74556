// The strategic map of a computer team: what its map step finds in each cell of small worlds, the
// goal each cell becomes with its priority and requirement, and which units a goal takes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Schedule/aiteamproc.h"
#include "Schedule/plannerlog.h"
#include "Schedule/scheduler.h"
#include "Schedule/sendpoints.h"
#include "Schedule/stratmap.h"
#include "ai/aipath.h"
#include "ai/aoi.h"
#include "core/clock.h"
#include "fun3d/gameobject.h"
#include "planner_world.h"

namespace {

using MapStepTest = PlannerWorld;

// The own tank at (0, 0) scouts its neighbour (1, 0) but not (3, 3), so only the enemy at (1, 0)
// is counted.
TEST_F(MapStepTest, EnemiesCountOnlyInScoutedCells) {
    Start(4, 4);
    Put("avtank", kTeam, 0, 0);
    GameObject* seen = Put("avtank", kEnemy, 1, 0, 0.2f);
    Put("avtank", kEnemy, 3, 3);
    AI_Team_Compute_Mapgrid(team_);
    const TeamGrid& g = *team_->grid;
    // TeamGrid::Index takes the row first: Index(0, 1) is column 1, row 0.
    ASSERT_EQ(g.scouted[g.Index(0, 1)], 1) << "the tank looks into the next cell";
    ASSERT_EQ(g.scouted[g.Index(3, 3)], 0);
    const MapCell* near = Cell(1, 0);
    EXPECT_EQ(near->enemyUnits, 1);
    // One seen ground unit adds the plan's groundUnitThreat once, and the record's strength
    // becomes the cell's ground strength.
    EXPECT_EQ(near->threat, plan_.groundUnitThreat);
    EXPECT_EQ(near->groundStrength, AI_Match_Get_Unit_Strength(Record(seen), team_));
    EXPECT_GT(near->groundStrength, 0);
    EXPECT_EQ(near->lastEnemy, seen->GetObjHandle());
    const MapCell* far = Cell(3, 3);
    EXPECT_EQ(far->enemyUnits, 0);
    EXPECT_EQ(far->threat, 0);
    EXPECT_EQ(far->groundStrength, 0);
    EXPECT_EQ(Cell(0, 0)->ownUnits, 1);
    // The team total counts only the enemy seen, not the one in the unscouted corner.
    EXPECT_EQ(team_->enemyUnitsSeen, 1);
}

TEST_F(MapStepTest, RelaxationSpreadsThreatToTheEightNeighbours) {
    struct Case {
        int32_t cycles;
        int32_t edge, corner;
    };
    // One cycle at 0.5: 10 x 0.5 = 5 to the sides, trunc(10 x 0.5 / 1.41) = 3 to the corners.
    for (const Case& c : {Case{-1, 0, 0}, Case{0, 0, 0}, Case{1, 5, 3}}) {
        SCOPED_TRACE(c.cycles);
        // Start runs again for each case, so no threat carries over between them.
        Start(4, 4);
        Put("avtank", kTeam, 1, 1);
        // Own and enemy tank share cell (1, 1), so the cell is scouted and its threat starts at
        // 10.
        Put("avtank", kEnemy, 1, 1);
        plan_.relaxationCycles = c.cycles;
        AI_Team_Compute_Mapgrid(team_);
        EXPECT_EQ(Cell(1, 1)->threat, 10);
        for (auto [col, row] : {std::pair{1, 0}, {0, 1}, {2, 1}, {1, 2}}) EXPECT_EQ(Cell(col, row)->threat, c.edge);
        for (auto [col, row] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}}) EXPECT_EQ(Cell(col, row)->threat, c.corner);
        // Cell (3, 3) is two cells away, beyond one cycle's reach.
        EXPECT_EQ(Cell(3, 3)->threat, 0);
        Hide();
    }
}

TEST_F(MapStepTest, TheBaseAndItsDistances) {
    Start(5, 5);
    // No building: no base, every distance at its start, no perimeter anywhere.
    Put("avtank", kTeam, 2, 2);
    AI_Team_Compute_Mapgrid(team_);
    for (MapCell* c : team_->grid->cells) {
        // Without a producer every cell of the 5 × 5 map keeps the start value 5.
        EXPECT_EQ(c->BaseDistance(), 5);
        c->Update();
        EXPECT_NE(c->kind, kGoalPerimeter);
    }
    // A producer: its cell in base at 0, its ring at 1, the corners of the world at 2.
    Put("avrecy", kTeam, 2, 2);
    AI_Team_Compute_Mapgrid(team_);
    const TeamGrid& g = *team_->grid;
    EXPECT_EQ(g.inBase[g.Index(2, 2)], 1);
    EXPECT_EQ(Cell(2, 2)->BaseDistance(), 0);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            if (r != 2 || c != 2) {
                // Distance counts rings: every cell of the 3 × 3 block around the base, corners
                // included, is 1 away.
                EXPECT_EQ(Cell(c, r)->BaseDistance(), 1) << c << "," << r;
            }
    EXPECT_EQ(Cell(0, 0)->BaseDistance(), 2);
    // The largest distance over the grid is 2, reached at the map's corners.
    EXPECT_EQ(g.largestBaseDistance, 2);
    Cell(2, 2)->Update();
    EXPECT_EQ(Cell(2, 2)->kind, kGoalDefendBase);
}

TEST_F(MapStepTest, ScrapAndAreasOfInterestMarkTheScriptedValue) {
    Start(4, 4);
    // Team 0 scrap at the middle of cell (0, 0); the trailing false is passed through to Put.
    Put("npscr1", 0, 0, 0, 0.5f, 0.5f, false);
    // An interesting area over cell (2, 1) worth 5 with force 3, a boring one over (3, 3).
    auto area = [&](int col, int row, bool interesting, int32_t value, int32_t force) {
        const Vector a = At(col, row, 0.1f, 0.1f), b = At(col, row, 0.9f, 0.9f);
        auto* path = new AiPath(nullptr, 2);
        path->points = {{a.x, a.z}, {b.x, b.z}};
        // The area is made with new and not kept; AOI_Clear below removes every area before the
        // scrap part.
        new AOI(path, kTeam, interesting, true, value, force);
    };
    area(2, 1, true, 5, 3);
    area(3, 3, false, 1, 0);
    Put("avtank", kTeam, 3, 3);
    Put("avtank", kEnemy, 3, 3);
    AI_Team_Compute_Mapgrid(team_);
    // The scrap object alone makes cell (0, 0) scripted 1 with regionMax 1.
    EXPECT_EQ(Cell(0, 0)->scripted, 1);
    EXPECT_EQ(Cell(0, 0)->regionMax, 1);
    EXPECT_EQ(Cell(2, 1)->scripted, 5);
    EXPECT_EQ(Cell(2, 1)->regionMin, 3);
    EXPECT_EQ(Cell(2, 1)->regionMax, 3);
    EXPECT_EQ(Cell(1, 1)->scripted, 0);
    const MapCell* cleared = Cell(3, 3);
    // The boring area sets scripted to -1000000000 and clears its cell's enemy count and threat,
    // although an enemy tank stands there.
    EXPECT_EQ(cleared->scripted, -1000000000);
    EXPECT_EQ(cleared->enemyUnits, 0);
    EXPECT_EQ(cleared->threat, 0);
    AOI_Clear();
    // A scavenger's scrap target (gathered from its brain) adds 3 where it lies.
    MapInputs in;
    in.scrap = {{4, 4}};
    in.scrapTargets = {{12, 4}, {13, 5}};
    // StratMap_Compute is fed these inputs directly, so only these scrap points count.
    StratMap_Compute(team_, in);
    EXPECT_EQ(Cell(0, 0)->scripted, 1);
    // Both targets fall in cell (1, 0): 2 × 3 = 6 and regionMin 1, while the scrap at 4, 4 keeps
    // cell (0, 0) at 1.
    EXPECT_EQ(Cell(1, 0)->scripted, 6);
    EXPECT_EQ(Cell(1, 0)->regionMin, 1);
}

TEST_F(MapStepTest, EveryCellJoinsTheGoalsOnce) {
    Start(3, 4);
    AI_Team_Compute_Mapgrid(team_);
    // 3 × 4 = 12 cells, one goal each; the second run finds them all present and adds none.
    EXPECT_EQ(team_->scheduler->goals.count, 12);
    AI_Team_Compute_Mapgrid(team_);
    EXPECT_EQ(team_->scheduler->goals.count, 12);
}

// ---- goals ------------------------------------------------------------------------------------

struct GoalCase {
    const char* name;
    // Applied after ResetValues, so each case starts from clean values.
    std::function<void(MapCell*)> set;  // cell values
    // Written into the team grid at the cell's index, where Update reads them.
    int32_t scouted, baseDistance, exploreDistance;
    int32_t kind;
    float priority;
    int32_t minimum, maximum;
};

TEST_F(MapStepTest, EachCellBecomesTheGoalItsValuesCallFor) {
    Start(4, 4);
    // The plan: threat 3, distance -1, defend 100, attack 200, persistence 7, exploration 50,
    // scripted 20, perimeter 30; forces 2.0/0.5 of ground strength, defence 4/1, exploration 2/1,
    // perimeter 3/1.
    const GoalCase cases[] = {
        {"siege", [](MapCell* c) { c->enemyBuilding = 1.0f; }, 1, 3, 0, kGoalSiege, 197.0f, 1, 4},
        {"own base", [](MapCell* c) { c->ownBuilding = 1.0f; }, 1, 0, 0, kGoalDefendBase, 100.0f, 1, 4},
        {"attacked base", [](MapCell* c) { c->ownBuilding = 1.0f; c->threat = 10; c->enemyUnits = 1; c->groundStrength = 4; },
         1, 0, 0, kGoalAttackTroops, 130.0f, 3, 12},
        {"troops", [](MapCell* c) { c->threat = 20; c->enemyUnits = 2; c->groundStrength = 30; }, 1, 2, 0, kGoalAttackTroops,
         58.0f, 15, 60},
        {"scrap", [](MapCell* c) { c->resources = 1; }, 1, 2, 0, kGoalResource, -2.0f, 0, 0},
        {"scripted", [](MapCell* c) { c->scripted = 3; c->regionMin = c->regionMax = 1; }, 1, 4, 0, kGoalScripted, 56.0f, 1, 1},
        {"attack area", [](MapCell* c) { c->scripted = 1; c->regionMin = c->regionMax = 105; }, 1, 4, 0, kGoalScripted, 16.0f, 5,
         5},
        {"perimeter", [](MapCell*) {}, 1, 1, 0, kGoalPerimeter, 29.0f, 1, 3},
        {"recon", [](MapCell*) {}, 2, 3, 0, kGoalRecon, 47.0f, 1, 2},
        {"frontier", [](MapCell*) {}, 0, 5, 1, kGoalExploration, 45.0f, 1, 2},
        {"beyond", [](MapCell*) {}, 0, 5, 2, kGoalNone, 0.0f, 0, 0},
        {"quiet", [](MapCell*) {}, 1, 3, 0, kGoalNone, 0.0f, 0, 0},
    };
    TeamGrid& g = *team_->grid;
    MapCell* cell = Cell(1, 1);
    const size_t i = g.Index(1, 1);
    // Each case reuses cell (1, 1): values are reset, minimum and maximum zeroed, then the case's
    // values written.
    for (const GoalCase& c : cases) {
        SCOPED_TRACE(c.name);
        cell->ResetValues();
        cell->minimum = cell->maximum = 0;
        c.set(cell);
        g.scouted[i] = c.scouted;
        g.baseDistance[i] = c.baseDistance;
        g.exploreDistance[i] = c.exploreDistance;
        cell->Update();
        ASSERT_EQ(cell->kind, c.kind) << cell->Name();
        // A cell with no goal is not scored.
        if (c.kind == kGoalNone) continue;
        // Priority is zeroed so ComputePriority's result cannot be confused with the previous
        // case's.
        cell->priority = 0.0f;
        cell->ComputePriority();
        cell->ComputeRequirement();
        // The expectations fit the plan comment: troops is threat 20 × 3 plus base distance 2 × -1
        // = 58, with 15 to 60 from ground strength 30 × 0.5 and × 2.0; siege is 200 + 3 × -1 =
        // 197.
        EXPECT_FLOAT_EQ(cell->priority, c.priority);
        EXPECT_EQ(cell->minimum, c.minimum);
        EXPECT_EQ(cell->maximum, c.maximum);
    }
}

TEST_F(MapStepTest, ASiegeWaitsThreeMinutesOfShortageAndAQuietCellWantsNothing) {
    Start(4, 4);
    MapCell* c = Cell(2, 2);
    c->kind = kGoalSiege;
    c->minimum = 2;
    c->allocated = 0;
    // Minimum 2 with nothing allocated, yet the siege asks for no troops until the shortage has
    // lasted.
    EXPECT_FALSE(c->NeedsTroops());
    const float start = c->siegeTimer;
    // siegeTimer is read after the first call, and the 180 s wait is measured from it.
    ASSERT_GE(start, 0.0f);
    Clock_SetTime(start + 179.9f);
    EXPECT_FALSE(c->NeedsTroops());
    Clock_SetTime(start + 180.1f);
    // At 180.1 s the shortage has lasted past 180 s and troops are asked for.
    EXPECT_TRUE(c->NeedsTroops());
    c->allocated = 2;
    EXPECT_FALSE(c->NeedsTroops());
    c->allocated = 0;
    Clock_SetTime(start + 200.0f);
    // Meeting the minimum restarts the wait, so 200 s after the old start no troops are asked for.
    EXPECT_FALSE(c->NeedsTroops()) << "a satisfied siege starts its wait again";
    // Other kinds need troops at once.
    c->kind = kGoalAttackTroops;
    EXPECT_TRUE(c->NeedsTroops());

    // A quiet scouted cell: no goal, and no score for any squad.
    MapCell* quiet = Cell(0, 3);
    // Index takes the row first: Index(3, 0) belongs to Cell(0, 3).
    team_->grid->scouted[team_->grid->Index(3, 0)] = 1;
    team_->grid->baseDistance[team_->grid->Index(3, 0)] = 3;
    quiet->ComputePriority();
    EXPECT_EQ(quiet->kind, kGoalNone);
    EXPECT_EQ(quiet->priority, kGoalNoScore);
    Squad s;
    quiet->bestMatch = 5.0f;
    // A cell without a goal returns kGoalNoScore for any squad and leaves bestMatch as it was.
    EXPECT_EQ(quiet->MatchScore(&s), kGoalNoScore);
    EXPECT_EQ(quiet->bestMatch, 5.0f);
}

TEST_F(MapStepTest, GoalsTakeTheUnitKindsTheyCanUse) {
    Start(4, 4);
    struct Unit {
        const char* cls;
        char code;
    };
    // Each unit gets a one-letter code; the cases list the codes a goal takes, in this order.
    const Unit units[] = {{"avttank", 'T'}, {"abturret", 'R'}, {"avhowtz", 'H'}, {"avlayer", 'L'}, {"avwing", 'W'}, {"avapc", 'A'}};
    std::vector<UnitRecord*> records;
    for (const Unit& u : units) records.push_back(Record(Put(u.cls, kTeam, 0, 0)));
    struct Case {
        int32_t kind;
        int32_t region;
        const char* accepted;  // codes of the units taken
    };
    const Case cases[] = {
        {kGoalDefendBase, 0, "TLW"}, {kGoalAttackTroops, 0, "LWA"}, {kGoalExploration, 0, "LWA"}, {kGoalScripted, 0, "T"},
        {kGoalScripted, 100, "RLWA"}, {kGoalPerimeter, 0, "LW"},       {kGoalSiege, 0, "LWA"},       {kGoalResource, 0, "LWA"},
    };
    MapCell* goal = Cell(2, 2);
    for (const Case& c : cases) {
        goal->kind = c.kind;
        goal->regionMax = c.region;
        std::string taken;
        // The taken string is built in the units' order, so the letter order in each case matters.
        for (size_t i = 0; i < records.size(); ++i)
            if (goal->AcceptsUnit(records[i])) taken += units[i].code;
        EXPECT_EQ(taken, c.accepted) << goal->Name() << " region " << c.region;
    }
    EXPECT_EQ(SendPoints_Waiting(), 1u) << "the asked cell waits for its layout once";
    // A turret tank standing in an attacked cell belongs to that cell alone.
    Cell(0, 0)->kind = kGoalAttackTroops;
    // The turret tank stands in cell (0, 0); once that cell is an attack goal, defend base (2, 2),
    // which took turret tanks above, refuses it.
    goal->kind = kGoalDefendBase;
    EXPECT_FALSE(goal->AcceptsUnit(records[0]));
    EXPECT_TRUE(Cell(0, 0)->AcceptsUnit(records[0]));
    Cell(0, 0)->kind = kGoalScripted;
    Cell(0, 0)->regionMax = 0;
    // Back to scripted with region 0, which takes turret tanks anyway, cell (0, 0) still accepts
    // it.
    EXPECT_TRUE(Cell(0, 0)->AcceptsUnit(records[0]));
}

TEST_F(MapStepTest, TheDebugDisplaysShowTheGrid) {
    Start(3, 3);
    Put("avrecy", kTeam, 1, 1);
    AI_Team_Compute_Mapgrid(team_);
    // Every cell gets its kind and priority first, since the dumps read them.
    for (MapCell* c : team_->grid->cells) {
        c->Update();
        c->ComputePriority();
    }
    const std::vector<std::string> g = StratMap_MapDump(kTeam, 'g');
    // A header, then one line per row of the 3 × 3 grid.
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0], "MAP for team 3");
    // g[2] is row 1 and its character 1 is column 1, the defend-base cell holding the producer.
    EXPECT_EQ(g[2][1], 'D');
    const std::vector<std::string> b = StratMap_MapDump(kTeam, 'b');
    // Base distances per cell: the ring reads 1, the base cell 0.
    EXPECT_EQ(b[1], "111");
    EXPECT_EQ(b[2], "101");
    // Equal priority bounds and no threat scale to 0 without a division.
    for (char mode : {'p', 't'})
        for (size_t i = 1; i < 4; ++i) EXPECT_EQ(StratMap_MapDump(kTeam, mode)[i], "000") << mode;
    const std::vector<std::string> cell = StratMap_CellDump(kTeam, 1, 1);
    ASSERT_GE(cell.size(), 12u);
    EXPECT_EQ(cell[0], "TEAM 3.  GRIDCELL ( 1, 1):");
    EXPECT_EQ(cell[1], "Goal Type: DEFEND_BASE");
    EXPECT_EQ(cell[cell.size() - 2], "IN BASE");
    EXPECT_EQ(cell.back(), "SQUAD: None");
    EXPECT_EQ(StratMap_CellDump(kTeam, 7, 1), std::vector<std::string>{"Invalid Cell Number"});
    // The change returns three lines: a header, the old value and the new.
    const std::vector<std::string> change = StratMap_Change(kTeam, "threat", 9);
    ASSERT_EQ(change.size(), 3u);
    EXPECT_EQ(change[1], "Old Threat:              3");
    EXPECT_EQ(change[2], "New Threat:              9");
    EXPECT_EQ(plan_.threatPriority, 9);
    // The coefficient is given in tenths: 7 becomes 0.7.
    StratMap_Change(kTeam, "coeff", 7);
    EXPECT_FLOAT_EQ(plan_.relaxationCoefficient, 0.7f);
    EXPECT_EQ(StratMap_PlanParameters(kTeam)[2], "Threat:              9");
    // The tweak writes scripted 4 to cells (0, 2) and (1, 0) while (2, 0) keeps 0; the range's end
    // past the grid is held to its last row.
    AI_RegionTweak(kTeam, 4, 0, 0, 9, 100);
    EXPECT_EQ(Cell(0, 2)->scripted, 4) << "the end past the grid is its last row";
    EXPECT_EQ(Cell(1, 0)->scripted, 4);
    EXPECT_EQ(Cell(2, 0)->scripted, 0);
}

}  // namespace
