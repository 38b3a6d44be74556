// Sending squads into their goal cells: the orders each unit gets, the send points of a cell and
// the process that works them out, the send point a patrolling unit asks for, perimeter defence
// claims, and the goal dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Schedule/aiteamproc.h"
#include "Schedule/plannerlog.h"
#include "Schedule/scheduler.h"
#include "Schedule/sendpoints.h"
#include "Schedule/stratmap.h"
#include "Terrain/terramap.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/aoi.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/fieldarchive.h"
#include "core/seams/planner.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "planner_world.h"
#include "support/field_stream.h"
#include "support/trace_capture.h"

namespace {

// Fixture helpers that read what SquadSend left on a unit and set a cell's goal kind; the tests
// below use them to compare orders against the send-point layout.
class SendTest : public PlannerWorld {
protected:
    // The point of a pending position order (x, z), or a far value without one.
    static Vector Target(const GameObject* o) {
        const AiPath* where = o->nextCmd.where;
        // The far sentinel makes Near fail against any real send point, so a unit with no position
        // order cannot pass a position check by accident.
        if (!where || where->points.empty()) return Vector{-1e9f, 0.0f, -1e9f};
        return Vector{where->points.back().x, 0.0f, where->points.back().z};
    }
    // Only x and z are compared, within half a metre each way; the height of the order point is
    // ignored.
    static bool Near(const Vector& a, const Vector& b) { return std::fabs(a.x - b.x) < 0.5f && std::fabs(a.z - b.z) < 0.5f; }
    // Sets the kind on the shared cell object and returns it, so a test can set the kind and pass
    // the cell to SquadSend in one expression.
    MapCell* Goal(int column, int row, int32_t kind) {
        MapCell* c = Cell(column, row);
        c->kind = kind;
        return c;
    }
    static int BadPaths() {
        int n = 0;
        // rfind from position 0 is a prefix test: each path whose label starts with "bad_" counts
        // once.
        for (const AiPath* p : AiPaths()) n += p->label.rfind("bad_", 0) == 0;
        return n;
    }
};

// Each case sends one fresh unit from cell (0, 0) to cell (2, 2); the case table pairs the
// patrolling cases with code 22 and the going cases with code 3, and both must end at point 3.
TEST_F(SendTest, OrdersByKindOfGoalAndUnit) {
    Start(4, 4);
    struct Case {
        const char* name;
        int32_t kind;
        const char* cls;
        int32_t code;
    };
    const Case cases[] = {
        {"perimeter tank patrols", kGoalPerimeter, "avtank", 22},
        {"defended base: a wingman patrols", kGoalDefendBase, "avwing", 22},
        {"defended base: a minelayer patrols", kGoalDefendBase, "avlayer", 22},
        {"defended base: a carrier goes", kGoalDefendBase, "avapc", 3},
        {"exploration: a wingman goes", kGoalExploration, "avwing", 3},
    };
    // The SendPoints calls take the row first and the column second, while Goal and Cell take the
    // column first; at (2, 2) the two orders agree.
    SendPoints_SetMask(2, 2, 0b01011);  // points 0, 1 and 3: the group point is 3
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* o = Put(c.cls, kTeam, 0, 0);
        Squad* s = SquadOf({o});
        MapCell* goal = Goal(2, 2, c.kind);
        SquadSend(s, goal);
        EXPECT_EQ(o->nextCmd.what, c.code);
        // With bits 0, 1 and 3 set, the expected target is point 3, not the first enabled point 0.
        EXPECT_TRUE(Near(Target(o), SendPoints_Position(2, 2, 3)));
        if (c.code == 22) {
            EXPECT_EQ(o->nextCmd.param, c.kind) << "the patrol asks for points of its goal's kind";
        }
    }
}

TEST_F(SendTest, ThirtyUnitsAtMostAndUnitsInTheCellStay) {
    Start(4, 4);
    std::vector<GameObject*> many;
    // The x fraction rises by 0.02 per tank, from 0.1 up to 0.7 for the 31st, so every tank stands
    // at its own spot in cell (0, 0).
    for (int i = 0; i < 31; ++i) many.push_back(Put("avtank", kTeam, 0, 0, 0.1f + 0.02f * i));
    Squad* s = Squad_Create(team_);
    Linklist_AddTail(&team_->squads, s);
    for (GameObject* o : many) Squad_AddUnit(s, Record(o));
    SquadSend(s, Goal(3, 3, kGoalExploration));
    int ordered = 0;
    for (GameObject* o : many) ordered += o->nextCmd.what == 3;
    // Thirty of the 31 get code 3; the cap falls on the last one added, which keeps code 0.
    EXPECT_EQ(ordered, 30);
    EXPECT_EQ(many.back()->nextCmd.what, 0) << "the 31st waits";

    // Already in the goal cell: a tank stays; an undeployed turret tank still goes to a point.
    GameObject* tank = Put("avtank", kTeam, 1, 1);
    // The two trailing fractions put the turret tank at a different spot inside cell (1, 1) from
    // the plain tank.
    GameObject* turret = Put("avttank", kTeam, 1, 1, 0.1f, 0.9f);
    SquadSend(SquadOf({tank, turret}), Goal(1, 1, kGoalExploration));
    // Code 0 means no order was set, so the plain tank is left where it stands.
    EXPECT_EQ(tank->nextCmd.what, 0);
    EXPECT_EQ(turret->nextCmd.what, 3);
}

TEST_F(SendTest, TurretTanksHoldNearbyPointsAndTheOthersTakeTheFreeOnesInTurn) {
    Start(4, 4);
    SendPoints_SetMask(1, 1, 0b10111);  // points 0, 1, 2 and 4
    // One tank stands 10 m from point 1 and holds it; four more arrive from afar.
    const Vector p1 = SendPoints_Position(1, 1, 1);
    // The x fraction is the distance from the cell's corner to 10 m past point 1, divided by 256,
    // so the holder stands 10 m from point 1 in x.
    GameObject* holder = Put("avttank", kTeam, 1, 1, (p1.x - At(1, 1, 0.0f, 0.0f).x + 10.0f) / 256.0f, 0.25f);
    std::vector<GameObject*> comers;
    // The four comers start in cell (3, 3) at x fractions 0.2 to 0.5, far from every point of cell
    // (1, 1).
    for (int i = 0; i < 4; ++i) comers.push_back(Put("avttank", kTeam, 3, 3, 0.2f + 0.1f * i));
    Squad* s = SquadOf({holder});
    for (GameObject* o : comers) Squad_AddUnit(s, Record(o));
    SquadSend(s, Goal(1, 1, kGoalScripted));
    EXPECT_EQ(holder->nextCmd.what, 0) << "it holds its point";
    // The walk: 0, 2, 4 (1 is taken, 3 disabled), then round again from 0.
    const int expected[] = {0, 2, 4, 0};
    // Comer i must take expected[i]; the fourth finds 0, 2 and 4 already handed out and wraps to
    // point 0, so points are shared once every free one is used.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(comers[static_cast<size_t>(i)]->nextCmd.what, 3);
        EXPECT_TRUE(Near(Target(comers[static_cast<size_t>(i)]), SendPoints_Position(1, 1, expected[i]))) << i;
    }
}

TEST_F(SendTest, WingmenAttackTheLastEnemySeenAndLostUnitsAreDropped) {
    Start(4, 4);
    Put("avtank", kTeam, 2, 1);
    // At fraction 0.7 the enemy stands in the same cell as the own tank, which lets the map step
    // see it and record it as the cell's last enemy.
    GameObject* enemy = Put("avtank", kEnemy, 2, 1, 0.7f);
    AI_Team_Compute_Mapgrid(team_);
    MapCell* goal = Goal(2, 1, kGoalAttackTroops);
    // ASSERT rather than EXPECT: the wingman check below compares against this handle and means
    // nothing if the map step did not record it.
    ASSERT_EQ(goal->lastEnemy, enemy->GetObjHandle());
    GameObject* wing = Put("avwing", kTeam, 0, 0);
    GameObject* scout = Put("avapc", kTeam, 0, 0);
    GameObject* turned = Put("avtank", kTeam, 0, 0);
    GameObject* mindless = Put("avtank", kTeam, 0, 0);
    GameObject* last = Put("avapc", kTeam, 0, 0);
    // The squad order places both units to be dropped between kept ones, so a send that stopped at
    // the first drop would leave scout or last without orders.
    Squad* s = SquadOf({wing, turned, scout, mindless, last});
    // The team changes after the squad is built, so the drop has to happen inside SquadSend.
    turned->team = kEnemy;
    // The unit without an AI process is the second one the send drops, leaving three of the five
    // in the squad.
    delete mindless->aiProcess;
    SquadSend(s, goal);
    // The wingman gets code 4 aimed at the cell's last enemy, while the carriers get code 3
    // position orders.
    EXPECT_EQ(wing->nextCmd.what, 4);
    EXPECT_EQ(wing->nextCmd.who, enemy->GetObjHandle());
    EXPECT_EQ(scout->nextCmd.what, 3);
    EXPECT_EQ(last->nextCmd.what, 3) << "every unit after the dropped ones is still sent";
    EXPECT_EQ(s->units.count, 3);
    // The dropped unit's record no longer points at the squad.
    EXPECT_EQ(Record(turned)->squad, nullptr);
}

TEST_F(SendTest, ACellWithoutSendPointsOrdersNobodyAndIsMarkedOnce) {
    Start(4, 4);
    GameObject* o = Put("avtank", kTeam, 0, 0);
    Squad* s = SquadOf({o});
    // Mask 0 at row 2, column 3 disables all five points of the goal cell (3, 2).
    SendPoints_SetMask(2, 3, 0);
    MapCell* goal = Goal(3, 2, kGoalExploration);
    const size_t areas = AOIs().size();
    // Sending twice checks the marking is not repeated: one bad_ path and one new area of interest
    // after both sends.
    SquadSend(s, goal);
    SquadSend(s, goal);
    Vector point{};
    // Offsets 0, 0 ask for the cell the position lies in, so the patrol lookup fails there too.
    EXPECT_FALSE(SendPointForUnit(At(3, 2), 0, 0, kTeam, kGoalExploration, &point));
    EXPECT_EQ(o->nextCmd.what, 0);
    ASSERT_NE(AiPath_Find("bad_3_2"), nullptr);
    EXPECT_EQ(BadPaths(), 1);
    EXPECT_EQ(AOIs().size(), areas + 1);
    // A mask with no bit among the five points (a loaded file may hold one) counts as none.
    SendPoints_SetMask(1, 3, 64);
    // Goal is called inside the argument so the cell's kind is set before this lookup and before
    // the send on the next line.
    EXPECT_FALSE(SendPointForUnit(At(3, 1), 0, 0, kTeam, Goal(3, 1, kGoalExploration)->kind, &point));
    SquadSend(s, Cell(3, 1));
    EXPECT_EQ(o->nextCmd.what, 0);
    // The second cell without points adds its own bad_ path, giving two.
    EXPECT_EQ(BadPaths(), 2);
    const AiPath* bad = AiPath_Find("bad_3_2");
    // The mark is a two-point path; its first point lies 64 past the cell's corner in x and its
    // second 192 past it in z.
    ASSERT_EQ(bad->points.size(), 2u);
    EXPECT_FLOAT_EQ(bad->points[0].x, At(3, 2, 0.0f, 0.0f).x + 64.0f);
    EXPECT_FLOAT_EQ(bad->points[1].z, At(3, 2, 0.0f, 0.0f).z + 192.0f);
}

TEST_F(SendTest, APatrollingUnitGetsAnEnabledPointOfAGoalOfItsKind) {
    Start(4, 4);
    // Two neighbouring goals of different kinds, so the offset lookups below can tell a kind match
    // from a mismatch.
    Goal(1, 1, kGoalPerimeter);
    Goal(2, 1, kGoalDefendBase);
    // Only point 2 of cell (1, 1) is on, so any answer for that cell must be that point.
    SendPoints_SetMask(1, 1, 0b00100);
    const Vector from = At(1, 1);
    Vector point{};
    // Through the planner's seam, as the patrol asks.
    ASSERT_TRUE(Seam_Planner().sendPoint(from, 0, 0, kTeam, kGoalPerimeter, &point));
    EXPECT_TRUE(Near(point, SendPoints_Position(1, 1, 2)));
    // The second and third arguments are column and row offsets from the cell holding the
    // position; offset 1, 0 reaches cell (2, 1).
    EXPECT_FALSE(SendPointForUnit(from, 1, 0, kTeam, kGoalPerimeter, &point)) << "the next cell is another kind";
    // Cell (2, 1) has no mask set and reads as -1, so every point is enabled and the defend-base
    // lookup succeeds.
    EXPECT_TRUE(SendPointForUnit(from, 1, 0, kTeam, kGoalDefendBase, &point)) << "-1: every point";
    EXPECT_FALSE(SendPointForUnit(from, -2, 0, kTeam, kGoalPerimeter, &point)) << "outside the grid";
    // Offset 0, 3 reaches row 4, past the 4 × 4 grid.
    EXPECT_FALSE(SendPointForUnit(from, 0, 3, kTeam, kGoalNone, &point));
}

TEST_F(SendTest, TheProcessTestsOnePointPerStepAndTheSaveRoundTrips) {
    Start(4, 4);
    // A cliff under point 4 of cell (2, 1): its path-grid cell is impassable.
    const Vector cliff = SendPoints_Position(1, 2, 4);
    const float perMetre = PathGrid_CellsPerMetre();
    // The point's path-grid cell is found by scaling metres to path-grid cells and flooring.
    const int cx = static_cast<int>(std::floor(cliff.x * perMetre));
    const int cz = static_cast<int>(std::floor(cliff.z * perMetre));
    // The planner is closed before the ground changes, and the path grid is rebuilt after, so the
    // blocked cell is seen by what follows.
    PathPlanner_Close();
    // The map's ground flattened to 0 but for a spike at the cell's corner; put back after (last
    // first: vertices past the map's edge share one word).
    std::vector<std::pair<uint16_t*, uint16_t>> ground;
    // Two vertices beyond each side of the terrain bounds are flattened too; every old word is
    // kept in order so the reverse loop below can restore it, and only the vertex at the point's
    // path-grid coordinates rises to 4000.
    for (int z = TerrainBounds.minZ - 2; z <= TerrainBounds.maxZ + 2; ++z)
        for (int x = TerrainBounds.minX - 2; x <= TerrainBounds.maxX + 2; ++x) {
            uint16_t* word = Terrain_GetCell(x, z);
            ground.emplace_back(word, *word);
            *word = x == cx && z == cz ? 4000 : 0;
        }
    PathGrid_Build();
    ASSERT_TRUE(PathGrid_IsBlocked(cx, cz));
    SendPointProcess* p = SendPoints_EnsureProcess();
    ASSERT_NE(p, nullptr);
    // A second call returns the existing process instead of making another.
    EXPECT_EQ(SendPoints_EnsureProcess(), p) << "one per mission";
    // -1 marks the cell's layout as unknown, so the process must test its points.
    SendPoints_SetMask(1, 2, -1);
    SendPoints_Request(1, 2);
    SendPoints_Request(1, 2);
    // Two requests for the same cell leave a single waiting entry.
    EXPECT_EQ(SendPoints_Waiting(), 1u);
    p->Execute();
    // One step tests only point 0: the -1 mask is first cut to 31, bits 0 to 4, and point 0
    // passes.
    EXPECT_EQ(SendPoints_Mask(1, 2), 31) << "point 0 cut the mask to five bits";
    for (int i = 1; i < 5; ++i) p->Execute();
    // After points 1 to 4 are tested, the cliff clears bit 4: 31 becomes 15, 0b01111.
    EXPECT_EQ(SendPoints_Mask(1, 2), 0b01111);
    EXPECT_EQ(SendPoints_Waiting(), 0u);
    // A row of -1 means the process has no current cell.
    EXPECT_EQ(p->row, -1);
    p->Execute();  // nothing waits: nothing happens
    EXPECT_EQ(SendPoints_Mask(1, 2), 0b01111);
    // In reverse, a word shared by several edge vertices ends up holding the value it had before
    // the loop, which was saved first.
    for (auto it = ground.rbegin(); it != ground.rend(); ++it) *it->first = it->second;
    PathGrid_Build();

    // The save holds the current cell, the next point and every mask; a wrong count is refused.
    SendPoints_SetMask(3, 3, 5);
    p->row = 2;
    p->col = 1;
    p->next = 3;
    bool ok = false;
    const std::string saved = CaptureFields(false, [&](FILE* f) { return p->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    SendPoints_SetMask(3, 3, -1);
    // The loaded process comes from the factory entry rather than EnsureProcess, so the check
    // after Load shows Load itself makes it the mission's process.
    auto* loaded = static_cast<SendPointProcess*>(Factory_Find("FindSendPoints")->create());
    {
        FieldReadScope read(saved, false);
        ASSERT_TRUE(loaded->Load());
    }
    EXPECT_EQ(SendPoints_Process(), loaded) << "the loaded process is the mission's";
    EXPECT_EQ(loaded->row, 2);
    EXPECT_EQ(loaded->col, 1);
    EXPECT_EQ(loaded->next, 3);
    EXPECT_EQ(SendPoints_Mask(3, 3), 5);
    EXPECT_EQ(SendPoints_Mask(1, 2), 0b01111);
    // The count field holds 16, one mask per cell of the 4 × 4 map; replacing it with a negative
    // or an oversized value must fail the load.
    for (const char* n : {"-1", "160001"}) {
        std::string bad = saved;
        const std::string count = "\r\nn [1] =\r\n16\r\n";
        const size_t at = bad.find(count);
        ASSERT_NE(at, std::string::npos) << saved;
        bad.replace(at, count.size(), std::string("\r\nn [1] =\r\n") + n + "\r\n");
        auto* refused = static_cast<SendPointProcess*>(Factory_Find("FindSendPoints")->create());
        {
            FieldReadScope read(bad, false);
            EXPECT_FALSE(refused->Load()) << n;
        }
        delete refused;
    }
    // Setting up a 5 × 5 map discards the loaded 4 × 4 masks and resets them to -1.
    SendPoints_Setup(5, 5);
    EXPECT_EQ(SendPoints_Mask(3, 3), -1) << "masks of another map's size are worked out again";
    delete loaded;
    delete p;
}

TEST_F(SendTest, APerimeterClaimCallsTheNeighboursAndExpires) {
    Start(5, 5);
    // The attacker stands near the east edge of cell (3, 2), the centre's eastern neighbour.
    GameObject* attacker = Put("avtank", kEnemy, 3, 2, 0.9f);
    // The centre (2, 2) and its neighbours guard the base; two neighbours hold squads.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) Goal(c, r, c == 2 && r == 2 ? kGoalDefendBase : kGoalPerimeter);
    GameObject* east = Put("avwing", kTeam, 0, 4);
    GameObject* north = Put("avwing", kTeam, 0, 0);
    GameObject* home = Put("avwing", kTeam, 2, 2);
    // East and north are assigned from far cells, so their orders below can only come from the
    // claim.
    Squad_Assign(SquadOf({east}), Cell(3, 2));
    Squad_Assign(SquadOf({north}), Cell(2, 1));
    Squad_Assign(SquadOf({home}), Cell(2, 2));
    const Vector a = attacker->GetPosition();
    const Vector b = At(2, 2);
    // The claim is made at the centre of cell (2, 2) for kTeam, with the attacker's x and z and
    // the unit itself.
    StratMap_PerimeterClaim(kTeam, b.x, b.z, false, a.x, a.z, attacker);
    MapCell* centre = Cell(2, 2);
    EXPECT_EQ(centre->perimeterState, 1);
    // Right and Up are the directions to (3, 2) and (2, 1), the two neighbours holding squads; up
    // is the lower row number.
    EXPECT_EQ(centre->perimeterBits, kDirRight | kDirUp);
    EXPECT_EQ(Cell(3, 2)->perimeterState, 2);
    EXPECT_EQ(Cell(3, 2)->perimeterBits, kDirLeft) << "the back bit points at the centre";
    EXPECT_EQ(Cell(2, 1)->perimeterBits, kDirDown);
    EXPECT_EQ(Cell(1, 1)->perimeterState, 0) << "no squad: not claimed";
    // Each claimed neighbour's squad gets code 4 aimed at the attacker.
    EXPECT_EQ(east->nextCmd.what, 4);
    EXPECT_EQ(north->nextCmd.who, attacker->GetObjHandle());
    EXPECT_EQ(home->nextCmd.what, 0) << "the attacker stands in the next cell";
    // Team 1 claims nothing.
    StratMap_PerimeterClaim(1, b.x, b.z, false, a.x, a.z, attacker);

    // 120 s later nothing happens; after that, with no enemy in the centre, the claim ends and
    // the neighbours go back to their own goals.
    const float claimed = centre->lastAttack;
    // Time is measured from lastAttack, which the claim set.
    Clock_SetTime(claimed + 119.9f);
    StratMap_PerimeterExpiry(team_);
    EXPECT_EQ(centre->perimeterState, 1);
    Clock_SetTime(claimed + 121.0f);
    centre->enemyUnits = 1;
    StratMap_PerimeterExpiry(team_);
    EXPECT_EQ(centre->perimeterState, 1) << "enemies still there";
    centre->enemyUnits = 0;
    // Mask 1 enables only point 0 of (3, 2), so the patrol order east gets on release must target
    // that point.
    SendPoints_SetMask(2, 3, 1);
    StratMap_PerimeterExpiry(team_);
    EXPECT_EQ(centre->perimeterState, 0);
    EXPECT_EQ(centre->perimeterBits, 0);
    EXPECT_EQ(Cell(3, 2)->perimeterState, 0);
    EXPECT_EQ(Cell(3, 2)->perimeterBits, 0);
    EXPECT_EQ(east->nextCmd.what, 22) << "back to patrol its own cell";
    EXPECT_TRUE(Near(Target(east), SendPoints_Position(2, 3, 0)));
    EXPECT_EQ(north->nextCmd.what, 22);
}

TEST_F(SendTest, TheGoalDumpWritesOnlyWhenItsCategoryIsOn) {
    Start(3, 3);
    // Goal returns the cell, so its minimum is set in the same statement as its kind; the S in the
    // expected line appears for this kind.
    Goal(1, 2, kGoalSiege)->minimum = 2;
    Cell(1, 2)->maximum = 4;
    Cell(1, 2)->bestMatch = 12.5f;
    // With the category off, the dump returns no lines.
    EXPECT_TRUE(GoalDump(team_).empty());
    PlannerLog_Set(kPlannerLogGoalDump);
    TraceCapture trace;
    const std::vector<std::string> lines = GoalDump(team_);
    PlannerLog_Clear(kPlannerLogGoalDump);
    ASSERT_GE(lines.size(), 1u);
    // The line reads column, row, kind letter, bestMatch with six decimals, then minimum and
    // maximum.
    EXPECT_EQ(lines[0], "1 2 S 12.500000 min 2 max 4");
    ASSERT_EQ(lines.size(), 2u) << "and where the user is";
    EXPECT_EQ(lines[1].rfind("user at: ", 0), 0u);
    // The same line also goes to the trace, exactly once.
    EXPECT_EQ(trace.Count("1 2 S 12.500000 min 2 max 4"), 1);
}

}  // namespace
