// The patrol task's legs, the guided power-up's brain and the torpedo's brain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ai/patrolprocess.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/seams/planner.h"
#include "core/seams/registry.h"
#include "fun3d/powerup.h"
#include "fun3d/teamrecord.h"
#include "goto_fixture.h"
#include "platform/random.h"
#include "support/field_stream.h"
#include "support/data_root_fixture.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// The planner's send points as the test sets them: the directions asked, in order, and the one
// (if any) that answers.
struct SendPoints {
    // The directions the planner was asked, in order, each turned back from a step offset to an
    // index 0..7.
    std::vector<int32_t> asked;
    // -1 by default, so that no asked direction is answered and every search fails unless a test
    // picks one.
    int32_t answers = -1;
    // The point written out when the answering direction is asked.
    Vector point{};
    // team and kind record the arguments of the last ask only.
    int team = -1;
    int kind = -1;
};
// The seam's lambda captures nothing, so it records into this global; SetUp clears it before each
// test.
SendPoints g_send;

// Scans the eight patrol steps for the one with this offset; an offset that matches none gives -1.
int32_t DirectionOf(int x, int z) {
    for (int32_t d = 0; d < 8; ++d)
        if (Patrol_Step(d).x == x && Patrol_Step(d).z == z) return d;
    return -1;
}

class PatrolTest : public GotoFixture {
protected:
    void SetUp() override {
        GotoFixture::SetUp();
        Ai_InstallPatrolAndGuided();
        g_send = SendPoints{};
        // The planner is handed a step offset rather than a direction index. DirectionOf maps it
        // back so the tests can compare indices.
        Seam_Planner().sendPoint = [](const Vector&, int x, int z, int team, int kind, Vector* out) {
            const int32_t d = DirectionOf(x, z);
            g_send.asked.push_back(d);
            g_send.team = team;
            g_send.kind = kind;
            // Only the chosen direction writes the point and reports success; every other ask
            // returns false with out untouched.
            if (d != g_send.answers) return false;
            *out = g_send.point;
            return true;
        };
    }
    // A fresh two-point route on the heap for each task, from (100, 100) to (100, 300).
    AiPath* Route() {
        auto* route = new AiPath(nullptr, 0);
        route->points = {{100.0f, 100.0f}, {100.0f, 300.0f}};
        return route;
    }
};

TEST_F(PatrolTest, TheSearchTriesEachDirectionOnceOutwardFromTheCurrentAndGivesUpAfterEight) {
    for (int32_t start : {0, 5, 7}) {
        SCOPED_TRACE(start);
        PatrolTask task(unit_, Route(), 6);
        task.patrolDir = start;
        g_send = SendPoints{};
        EXPECT_FALSE(task.NextLeg());
        std::vector<int32_t> expected;
        // Directions fan out from the start: +0, +1, -1, +2, -2, +3, -3, +4. The double modulo
        // keeps negatives in range; for start 7 the order is 7, 0, 6, 1, 5, 2, 4, 3, which covers
        // all eight once.
        for (int k : {0, 1, -1, 2, -2, 3, -3, 4}) expected.push_back(((start + k) % 8 + 8) % 8);
        EXPECT_EQ(g_send.asked, expected);
        std::vector<int32_t> sorted = g_send.asked;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "none twice";
        // A failed search leaves patrolDir on the last direction it tried.
        EXPECT_EQ(task.patrolDir, expected.back());
        EXPECT_EQ(g_send.team, 1);
        // kind is the patrol type given to the constructor, 6 here.
        EXPECT_EQ(g_send.kind, 6);
    }
}

TEST_F(PatrolTest, AFoundPointMakesATwoPointRouteFromTheUnitAndRestartsTheTask) {
    PatrolTask task(unit_, Route(), 6);
    task.patrolDir = 2;
    task.curState = kTaskDone;
    task.nextState = kTaskDone;
    // Starting from 2, the order is 2, 3, 1, so direction 1 answers on the third ask.
    g_send.answers = 1;  // d - 1, the third try
    g_send.point = Vector{250.0f, 40.0f, 180.0f};
    ASSERT_TRUE(task.NextLeg());
    EXPECT_EQ(g_send.asked, (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(task.patrolDir, 1);
    ASSERT_NE(task.path, nullptr);
    ASSERT_EQ(task.path->PointCount(), 2);
    // The new leg runs from (100, 100) to the answered point's x and z; the point's height, 40, is
    // dropped.
    EXPECT_FLOAT_EQ(task.path->points[0].x, 100.0f);
    EXPECT_FLOAT_EQ(task.path->points[0].z, 100.0f);
    EXPECT_FLOAT_EQ(task.path->points[1].x, 250.0f);
    EXPECT_FLOAT_EQ(task.path->points[1].z, 180.0f);
    EXPECT_TRUE(task.release) << "the task owns its leg";
    EXPECT_EQ(task.curState, kTaskStart);
    EXPECT_EQ(task.nextState, kTaskStart);
    // The unit process's patrol entry reaches the same leg search.
    g_send = SendPoints{};
    EXPECT_FALSE(UnitAi_PatrolNextLeg(&task));
    EXPECT_EQ(g_send.asked.size(), 8u);
}

TEST_F(PatrolTest, UntilThePlannerAnswersAPatrolRunsItsFirstLegAndEnds) {
    // With the seams reset, the test's sendPoint is gone and no direction can be answered.
    Seams_ResetAll();
    PatrolTask task(unit_, Route(), 6);
    EXPECT_EQ(task.curState, kTaskStart) << "the first leg runs";
    EXPECT_FALSE(task.NextLeg());
}

TEST_F(PatrolTest, TheFirstDirectionComesFromTheSeededGenerator) {
    std::vector<int32_t> first, second;
    // Seeding with 77 before each run must give the same six starting directions both times.
    for (std::vector<int32_t>* run : {&first, &second}) {
        Random_Seed(77);
        for (int i = 0; i < 6; ++i) run->push_back(PatrolTask(unit_, Route(), 0).patrolDir);
    }
    EXPECT_EQ(first, second);
    for (int32_t d : first) EXPECT_TRUE(d >= 0 && d < 8);
}

TEST_F(PatrolTest, ASavedPatrolLoadsItsTypeCraftAndDirection) {
    Field_SetHandleFinder(GameObject_HandleForSerial);
    auto* task = new PatrolTask(unit_, Route(), 9);
    task->patrolDir = 5;
    Field_ResetSaveIds();
    bool ok = false;
    // Paths are saved ahead of tasks, and loaded in the same order, so the task's route exists
    // when its pointer is resolved.
    const std::string bytes = CaptureFields(false, [&](FILE* f) { return AiPaths_Save(f) && AiTasks_Save(f); }, &ok);
    ASSERT_TRUE(ok);
    const size_t type = bytes.find("patrol_type"), craft = bytes.find("my_craft"), dir = bytes.find("patrol_dir");
    ASSERT_NE(dir, std::string::npos);
    EXPECT_LT(type, craft);
    EXPECT_LT(craft, dir);
    EXPECT_LT(dir, bytes.find("pathPoint")) << "ahead of the go-to fields";
    // The craft's save id is read before the ids are reset, then registered on load so the task's
    // craft pointer resolves back to unit_.
    const uint32_t unitId = Field_SaveId(unit_);
    Field_ResetSaveIds();
    const size_t before = AiTasks().size();
    {
        FieldReadScope scope(bytes, false);
        Field_RegisterPointer(unitId, unit_, FixupKind::Object);
        ASSERT_TRUE(AiPaths_Load());
        ASSERT_TRUE(AiTasks_Load());
        Field_ResolvePointers();
    }
    // Loading adds as many tasks as were saved, so the list doubles.
    ASSERT_EQ(AiTasks().size(), before * 2);
    auto* loaded = dynamic_cast<PatrolTask*>(AiTasks().back());
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->PostLoad());
    EXPECT_EQ(loaded->patrolType, 9);
    EXPECT_EQ(loaded->myCraft, unit_);
    EXPECT_EQ(loaded->patrolDir, 5);
    delete loaded;
    Field_SetHandleFinder(nullptr);
}

// ---- the power-up and torpedo brains --------------------------------------------------------------

class GuidedTest : public GotoFixture {
protected:
    // Play bounds of 0..1000 m on both axes; the torpedo's edge cases are measured against them.
    void SetUp() override {
        GotoFixture::SetUp();
        Ai_InstallPatrolAndGuided();
        Mission_SetPlayBounds(MapBounds{0.0f, 1000.0f, 0.0f, 1000.0f});
    }
    // The bounds are emptied again before the fixture's own teardown runs.
    void TearDown() override {
        Mission_SetPlayBounds(MapBounds{});
        GotoFixture::TearDown();
    }
    // Both the object's pos and its entity's local position are set to the same point, the way the
    // torpedo test also moves a craft.
    PowerUp* NewPowerUp(int32_t team, Vector at) {
        auto* p = GameObject_New<PowerUp>(NewRoot(team, 0u), &powerUpClass_);
        EXPECT_NE(p, nullptr);
        p->SetTeam(team);
        p->pos = at;
        p->entity->local.posit = DVector{at.x, at.y, at.z};
        return p;
    }
    // The brain stepped as the mission does: an exit ends it.
    template <class Brain>
    static bool Step(Brain& brain) {
        // One Execute per step; once the brain has exited, the step reports false.
        brain.Execute();
        return !brain.exited;
    }
    PowerUpClass powerUpClass_{"powerup", Signature("PWUP"), kCategoryPowerUp};
};

TEST_F(GuidedTest, APowerUpWithoutACommandStopsOnItsFirstStep) {
    PowerUp* p = NewPowerUp(1, Vector{500, 0, 500});
    PowerUpProcess brain;
    brain.fOwner = p;
    p->curCmd.what = 0;
    EXPECT_FALSE(Step(brain));
}

// what = 3 with a route is a guided command. With only the in-flight flag set, the brain waits and
// leaves the controls as they were. With no flags it exits and zeroes every control.
TEST_F(GuidedTest, APowerUpNotYetGuidedWaitsInFlightAndOtherwiseStopsWithItsControlsZeroed) {
    PowerUp* p = NewPowerUp(1, Vector{500, 0, 500});
    auto* route = new AiPath(nullptr, 0);
    route->points = {{500, 500}, {500, 600}};
    p->curCmd.what = 3;
    p->curCmd.where = route;
    for (float& c : p->vehicle->controls) c = 0.5f;
    PowerUpProcess brain;
    brain.fOwner = p;
    p->vehicle->flags = kPowerUpInFlight;
    EXPECT_TRUE(Step(brain)) << "rising: it waits";
    EXPECT_FLOAT_EQ(p->vehicle->controls[3], 0.5f);
    p->vehicle->flags = 0;
    EXPECT_FALSE(Step(brain));
    for (float c : p->vehicle->controls) EXPECT_FLOAT_EQ(c, 0.0f);
    // Guided along a route of one point: nowhere to go, as without a command.
    PowerUpProcess second;
    second.fOwner = p;
    route->points = {{500, 500}};
    p->vehicle->flags = kPowerUpGuided;
    p->vehicle->controls[3] = 0.5f;
    EXPECT_FALSE(Step(second));
    EXPECT_FLOAT_EQ(p->vehicle->controls[3], 0.0f);
    // The command drops the route before it is deleted, so the power-up holds no pointer to freed
    // memory.
    p->curCmd.where = nullptr;
    AiPath_DeleteUnnamed(route);
}

TEST_F(GuidedTest, AGuidedPowerUpSteersToTheSecondRoutePoint) {
    struct Case {
        float x, z, yawRate;
        float strafe, throttle, steer;
    } cases[] = {
        {0.0f, 20.0f, 0.0f, 0.0f, 1.0f, 0.0f},     // straight ahead, far
        {0.0f, 2.0f, 0.0f, 0.0f, 0.4f, 0.0f},      // straight ahead, near
        {2.0f, 0.0f, 0.0f, 0.4f, 0.0f, 1.0f},      // to the right
        {-1.0f, 1.0f, 0.0f, -0.2f, 0.2f, -1.0f},   // ahead left: steer saturates
        {0.1f, 10.0f, 0.2f, 0.02f, 1.0f, -0.1500f}, // nearly ahead, already turning
        {0.0f, -10.0f, 0.0f, 0.0f, -1.0f, 0.0f},   // behind: backs up
    };
    for (const Case& c : cases) {
        const PowerUpSteer s = PowerUp_SteerToward(c.x, c.z, c.yawRate);
        EXPECT_NEAR(s.strafe, c.strafe, 1e-3f) << c.x << "," << c.z;
        EXPECT_NEAR(s.throttle, c.throttle, 1e-3f) << c.x << "," << c.z;
        EXPECT_NEAR(s.steer, c.steer, 2e-3f) << c.x << "," << c.z;
    }
    // In the world: the second point 3 m to its right (+x), 20 m ahead (+z).
    PowerUp* p = NewPowerUp(1, Vector{500, 0, 500});
    auto* route = new AiPath(nullptr, 0);
    // The first route point is ignored. The second lies (3, 20) from the power-up at (500, 500),
    // which is the offset the expected controls are computed from.
    route->points = {{0, 0}, {503, 520}};
    p->curCmd.what = 3;
    p->curCmd.where = route;
    p->vehicle->flags = kPowerUpGuided | kPowerUpInFlight;
    PowerUpProcess brain;
    brain.fOwner = p;
    EXPECT_TRUE(Step(brain));
    const PowerUpSteer want = PowerUp_SteerToward(3.0f, 20.0f, 0.0f);
    // Control 0 carries the steer, 2 the strafe and 3 the throttle.
    EXPECT_NEAR(p->vehicle->controls[0], want.steer, 1e-4f);
    EXPECT_NEAR(p->vehicle->controls[2], want.strafe, 1e-4f);
    EXPECT_NEAR(p->vehicle->controls[3], want.throttle, 1e-4f);
    p->curCmd.where = nullptr;
    AiPath_DeleteUnnamed(route);
}

TEST_F(GuidedTest, GroundMetWithinTenMetresAlongItsFlightPullsTheAimBack) {
    // The ground is flat at 50 m. The second route point lies 3 m right and 2 m ahead:
    // unhindered, strafe 0.6 and throttle 0.4. Where the ray of 10 m along the velocity meets the
    // ground, the aim moves back by the way to that point.
    constexpr float kFloor = 50.0f;
    ScratchDataRoot data;
    ASSERT_NO_FATAL_FAILURE(OpenFlatGround(data, 50.0f));
    struct Case {
        const char* what;
        float height;
        Vector velocity;
        float strafe, throttle;
    } cases[] = {
        {"level flight meets nothing", 3.0f, {0.0f, 0.0f, 10.0f}, 0.6f, 0.4f},
        {"diving, ground 3 m down and 3 m on", 3.0f, {0.0f, -10.0f, 10.0f}, 0.6f, -0.2f},
        {"diving slowly: the ray is 10 m whatever the speed", 3.0f, {0.0f, -1.0f, 1.0f}, 0.6f, -0.2f},
        {"diving from 8 m: the ground lies past 10 m", 8.0f, {0.0f, -10.0f, 10.0f}, 0.6f, 0.4f},
        {"side-slipping down to the right", 2.0f, {10.0f, -10.0f, 0.0f}, 0.2f, 0.4f},
        {"at rest", 3.0f, {0.0f, 0.0f, 0.0f}, 0.6f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PowerUp* p = NewPowerUp(1, Vector{500, kFloor + c.height, 500});
        p->euler.velocity = c.velocity;
        // The speed is kept equal to the velocity's length, so the two agree for the brain.
        p->euler.speed = std::sqrt(Vec3_Dot(c.velocity, c.velocity));
        auto* route = new AiPath(nullptr, 0);
        route->points = {{500, 500}, {503, 502}};
        p->curCmd.what = 3;
        p->curCmd.where = route;
        p->vehicle->flags = kPowerUpGuided | kPowerUpInFlight;
        PowerUpProcess brain;
        brain.fOwner = p;
        EXPECT_TRUE(Step(brain));
        EXPECT_NEAR(p->vehicle->controls[2], c.strafe, 1e-3f);
        EXPECT_NEAR(p->vehicle->controls[3], c.throttle, 1e-3f);
        p->curCmd.where = nullptr;
        AiPath_DeleteUnnamed(route);
    }
    // The flat terrain is freed and its file name cleared so later tests do not find it loaded.
    Terrain_FreeAll();
    Terrain_SetFileName("");
    data.Close();
}

// With bounds 0..1000, a torpedo 19 m from an edge (x = 19, or z = 981) is removed and one 21 m
// away stays. Speed counts only above 100. Removal shows as the entity's dead flag.
TEST_F(GuidedTest, ATorpedoAtTheEdgeOrTooFastIsRemoved) {
    struct Case {
        const char* name;
        Vector at;
        float speed;
        bool removed;
    } cases[] = {
        {"19 m from the west edge", {19, 0, 500}, 30.0f, true},
        {"21 m from the west edge", {21, 0, 500}, 30.0f, false},
        {"19 m from the north edge", {500, 0, 981}, 30.0f, true},
        {"21 m from the north edge", {500, 0, 979}, 30.0f, false},
        {"faster than 100", {500, 0, 500}, 101.0f, true},
        {"at 100", {500, 0, 500}, 100.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerUp* t = NewPowerUp(2, c.at);
        t->euler.speed = c.speed;
        TorpedoProcess brain;
        brain.fOwner = t;
        brain.Execute();
        EXPECT_EQ((t->entity->flags & kEntityDead) != 0, c.removed);
    }
}

// The first craft is 40 m off and the second 60 m, so the first search takes the nearer one.
TEST_F(GuidedTest, ATorpedoKeepsItsFirstTargetUntilItDiesThenSearchesAgain) {
    PowerUp* t = NewPowerUp(2, Vector{500, 0, 500});
    Craft* first = NewCraft(*cls_, 1, Vector{500, 0, 540});
    Craft* second = NewCraft(*cls_, 1, Vector{500, 0, 560});
    TorpedoProcess brain;
    brain.fOwner = t;
    brain.Execute();
    EXPECT_EQ(t->target, first->GetObjHandle());
    EXPECT_FLOAT_EQ(t->vehicle->controls[0], 0.0f) << "searching, it runs straight";
    // The other comes closer: the torpedo stays on its first target.
    second->pos = Vector{500, 0, 510};
    second->entity->local.posit = DVector{500, 0, 510};
    brain.Execute();
    EXPECT_EQ(t->target, first->GetObjHandle());
    first->entity->flags |= kEntityDead;
    brain.Execute();  // the dead target is let go: a search
    EXPECT_EQ(t->target, second->GetObjHandle());
}

// The torpedo is on team 2, which is allied with team 3. The 100 m limit is measured in 3-D: (99,
// 20) is sqrt(9801 + 400) = 101 m. The perceived team, not the real one, decides the alliance.
TEST_F(GuidedTest, TheTorpedoSearchTakesOnlyLiveUnalliedTeamObjectsWithin100M) {
    TeamRecord::Get(2)->AddAlly(3);
    struct Case {
        const char* name;
        int32_t team;
        int32_t perceived;
        Vector at;
        bool ignoredClass;
        bool taken;
    } cases[] = {
        {"an enemy 90 m off", 1, 1, {590, 0, 500}, false, true},
        {"an enemy 99 m along the ground but 101 m in 3-D", 1, 1, {599, 20, 500}, false, false},
        {"no team", 0, 0, {520, 0, 500}, false, false},
        {"its own team", 2, 2, {520, 0, 500}, false, false},
        {"an ally", 3, 3, {520, 0, 500}, false, false},
        {"an enemy taken for an ally", 1, 3, {520, 0, 500}, false, false},
        {"a class the searches pass by", 1, 1, {520, 0, 500}, true, false},
    };
    CraftClass& ignored = NewCraftClass();
    // Setting this flag bit on the class makes the searches pass its craft by.
    ignored.classFlags |= 0x1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerUp* t = NewPowerUp(2, Vector{500, 0, 500});
        Craft* other = NewCraft(c.ignoredClass ? ignored : *cls_, c.team, c.at);
        other->SetPerceivedTeam(c.perceived);
        // The fixture's craft is marked dead so it cannot be taken. Each case then kills its craft
        // and torpedo so the next case starts with neither.
        unit_->entity->flags |= kEntityDead;  // the fixture's own craft stays out of it
        TorpedoProcess brain;
        brain.fOwner = t;
        brain.Execute();
        EXPECT_EQ(t->target == other->GetObjHandle() && t->target != 0, c.taken);
        other->entity->flags |= kEntityDead;
        t->entity->flags |= kEntityDead;
    }
}

TEST_F(GuidedTest, TheTorpedoSteersAtItsTarget) {
    struct Case {
        Vector offset, right;
        float yawRate;
        float steer;
    } cases[] = {
        {{0, 0, 50}, {1, 0, 0}, 0.0f, 0.0f},          // dead ahead
        {{10, 0, 50}, {1, 0, 0}, 0.0f, -0.9806f},     // right: -5 * 10 / 50.99
        {{-2, 0, 100}, {1, 0, 0}, 0.0f, 0.1000f},     // a little left
        {{-2, 0, 100}, {1, 0, 0}, 0.3f, -0.2000f},    // already turning past it
        {{30, 0, 0}, {1, 0, 0}, 0.0f, -1.0f},         // abeam: saturated
        {{0, 0, 0}, {1, 0, 0}, 0.0f, 0.0f},           // on it: no division by zero
    };
    for (const Case& c : cases) {
        const float s = Torpedo_SteerToward(c.offset, c.right, c.yawRate);
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_NEAR(s, c.steer, 2e-3f) << c.offset.x << "," << c.offset.z;
    }
}

}  // namespace
