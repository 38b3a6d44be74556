/*
 * Test fixture for the strategic planner. SetUp loads the sample simulation, a headless world and
 * base.qmn, then moves every loaded object into hidden_, so the planner starts with an empty
 * object list. Start then restarts the AI on a grid of rows by columns 256-unit cells from the
 * map's minimum corner, gives control to kTeam alone and points the team at the fixture's own
 * plan_. At, Put, SquadOf and Cell read the bounds and team_ that Start leaves. TearDown puts the
 * hidden objects back ahead of the ones the test created before releasing the world and the
 * simulation.
 */
#include "planner_world.h"

#include "Schedule/aiteamproc.h"
#include "Schedule/grassfire.h"
#include "Schedule/scheduler.h"
#include "Schedule/sendpoints.h"
#include "Schedule/stratmap.h"
#include "Schedule/teamdata.h"
#include "ai/aimission.h"
#include "ai/aoi.h"
#include "core/clock.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "placement.h"
#include "weapons/weaponsinstall.h"

// All goal limits are set to -1 and every building and unit multiplier to 1, so no type is
// weighted above another.
AIP PlannerWorld_Plan() {
    AIP p;
    p.groundUnitThreat = 10;
    p.threatPriority = 3;
    p.distancePriority = -1;
    p.defendBuildingsPriority = 100;
    p.attackEnemyBasePriority = 200;
    p.persistencePriority = 7;
    p.explorationPriority = 50;
    p.scriptedPriority = 20;
    p.perimeterPriority = 30;
    p.maxMatchingForceRatio = 2.0;
    p.minMatchingForceRatio = 0.5;
    p.maxBuildingDefenseForce = 4;
    p.minBuildingDefenseForce = 1;
    p.maxExplorationForce = 2;
    p.minExplorationForce = 1;
    p.maxPerimeterForce = 3;
    p.minPerimeterForce = 1;
    p.relaxationCycles = 0;
    p.relaxationCoefficient = 0.5f;
    p.recomputeStrategyPeriod = 8;
    for (int32_t& limit : p.goalLimits) limit = -1;
    for (float& m : p.buildingMultipliers) m = 1.0f;
    for (float& m : p.unitMultipliers) m = 1.0f;
    return p;
}

void PlannerWorld::SetUp() {
    sim_ = std::make_unique<SampleSim>();
    // A fatal failure here only returns from SetUp, and gtest then skips the test body.
    ASSERT_TRUE(sim_->ready()) << sim_->error();
    world_ = std::make_unique<content::HeadlessWorld>(sim_->dir(), sim_->dir());
    ASSERT_TRUE(world_->Ready());
    Weapons_InstallSeam();
    ScheduleGlue_Install();
    ScheduleGlue_SetSlotIndex(0);
    ASSERT_TRUE(SaveGame_Load("base.qmn"));
    // The map's own objects stay in the world but out of the planner's sight.
    hidden_ = GameObject_List();
    GameObject_List().clear();
    Clock_SetTime(1000.0f);
}

void PlannerWorld::TearDown() {
    // The objects still listed are the ones made since SetUp or the last Hide. They are appended
    // after the restored hidden ones, so the list holds both again before world_ is reset.
    std::vector<GameObject*> mine = GameObject_List();
    GameObject_List() = hidden_;
    GameObject_List().insert(GameObject_List().end(), mine.begin(), mine.end());
    world_.reset();
    sim_.reset();
}

void PlannerWorld::Start(int rows, int columns) {
    // Closing first means Start can run again within a test on a freshly initialised planner.
    AI::AI_Close();
    const PlannerBounds base = ScheduleGlue_Bounds();
    // The minimum corner is kept, so rows 2 and columns 3 make the maximum x minX + 768 and the
    // maximum z minZ + 512.
    ScheduleGlue_SetBounds({base.minX, base.minX + columns * 256, base.minZ, base.minZ + rows * 256});
    for (int t = 0; t < kPlannerTeams; ++t) teamdata[t].aicontrol = t == kTeam ? 1 : 0;
    AI::AI_Init();
    AI_TeamSwitchOn(kTeam);
    team_ = AI_TeamOf(kTeam);
    ASSERT_NE(team_, nullptr);
    // Checks that the team's grid was sized from the bounds just set.
    ASSERT_EQ(team_->gridRows, rows);
    ASSERT_EQ(team_->gridColumns, columns);
    plan_ = PlannerWorld_Plan();
    // The team holds a pointer into the fixture, so plan_ must outlive the planner's use of it.
    team_->aip = &plan_;
    // The AOI grid and the send points get the same origin, 256-unit cells and size as the
    // planner's grid.
    AOI_SetupGrid(base.minX, base.minZ, 256, rows, columns);
    SendPoints_Setup(rows, columns);
}

Vector PlannerWorld::At(int column, int row, float fx, float fz) const {
    const PlannerBounds& b = ScheduleGlue_Bounds();
    // Example: column 1, row 0 with the default fractions gives x = minX + 384 and z = minZ + 128,
    // with y 0.
    return Vector{static_cast<float>(b.minX) + (static_cast<float>(column) + fx) * 256.0f, 0.0f,
                  static_cast<float>(b.minZ) + (static_cast<float>(row) + fz) * 256.0f};
}

GameObject* PlannerWorld::Put(const char* cls, int team, int column, int row, float fx, float fz, bool brain) {
    const Vector p = At(column, row, fx, fz);
    std::string error;
    GameObject* o = content::PlaceOnGround("base", cls, team, p.x, p.z, 0.0f, false, &error);
    // A failed placement is a non-fatal failure, and the caller gets nullptr.
    EXPECT_NE(o, nullptr) << error;
    if (o && o->team != team) o->SetTeam(team);
    // A brain is added only when asked for and only if the object has none.
    if (o && brain && !o->aiProcess) AiMission::CreateObjectProcess(AiMission::GetCurrent(), o);
    return o;
}

UnitRecord* PlannerWorld::Record(GameObject* object) { return ScheduleGlue_UnitRecordOf(object); }

void PlannerWorld::Hide() {
    hidden_.insert(hidden_.end(), GameObject_List().begin(), GameObject_List().end());
    GameObject_List().clear();
}

Squad* PlannerWorld::SquadOf(std::initializer_list<GameObject*> objects) {
    Squad* s = Squad_Create(team_);
    Linklist_AddTail(&team_->squads, s);
    for (GameObject* o : objects) {
        UnitRecord* u = Record(o);
        // The unit leaves any squad it is in first, so it ends up in the new squad only.
        if (u && u->squad) Squad_RemoveUnit(u->squad, u);
        Squad_AddUnit(s, u);
    }
    return s;
}

// Cell takes column then row, while StratMap_Cell takes row then column.
MapCell* PlannerWorld::Cell(int column, int row) const { return StratMap_Cell(team_, row, column); }
