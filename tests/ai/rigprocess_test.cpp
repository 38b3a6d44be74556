// The construction rig's brain and its two tasks: orders, the build drive (where it deploys, what
// a refused or withdrawn build does, a reload), and taking a building apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aipath.h"
#include "ai/gototask.h"
#include "ai/rigprocess.h"
#include "ai/unittask.h"
#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/seams/ai.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/constructionrig.h"
#include "fun3d/framepasses.h"
#include "fun3d/teamrecord.h"
#include "odfkeys.h"
#include "process_fixture.h"
#include "support/field_stream.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// Both coordinates of the rig's default spot. Route starts every path here, so a route's length
// along x is its end minus kAt.
constexpr float kAt = 500.0f;

// Makes one numbered key line: the prefix's key text, then n, then = and the quoted value and a
// newline. The set-up uses it for the rig class's two build list entries.
std::string Numbered(uint32_t prefix, int n, const char* value) {
    return content::KeyText(prefix) + std::to_string(n) + " = \"" + value + "\"\n";
}

class RigProcessTest : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        // Flat ground to stand on, for the craft's own guards of its position.
        std::vector<content::ArchiveRecord> more = FlatGroundRecords(0.0f);
        // Half-second deploy and undeploy times let a fold finish in about five of Run's
        // 0.1-second frames. The build list names the power plant and bunker classes that the
        // tests order.
        more.push_back({"trig.odf", Definition("constructionrig", "gvrecy", {{kOdfDeployTime, "0.5"}, {kOdfUndeployTime, "0.5"}}) +
                                        Numbered(kOdfBuildListPrefix, 1, "ablpow") + Numbered(kOdfBuildListPrefix, 2, "abbunk")});
        InstallWorld(more);
        ASSERT_NO_FATAL_FAILURE(LoadFlatGround());
        Ai_InstallRigProcesses();
        Ai_InstallGotoTasks();
        NewCraft(NewCraftClass(), 1, Vector{5.0f, 0.0f, 5.0f}, true);  // the user's team hears the replies
        TeamRecord* team = TeamRecord::Get(1);
        // Scrap and pilots are filled so builds can be paid for. The refusal test zeroes curScrap
        // directly instead.
        team->AddMaxScrap(1000);
        team->AddScrap(1000);
        team->AddMaxPilots(20);
        team->AddPilots(20);
        // Paths are faked as a straight two-point line from start to goal, so drives need no real
        // pathfinding. pathFree is set to AiPath_DeleteUnnamed to match this plain allocation.
        Seam_Ai().pathNew = [](const Vector2D& from, const Vector2D& to) -> AiPath* {
            auto* path = new AiPath(nullptr, 2);
            path->points = {from, to};
            return path;
        };
        Seam_Ai().pathFree = AiPath_DeleteUnnamed;
        // The mission and path-grid hooks are stubbed to do nothing, so buildings that are placed
        // or removed touch neither.
        Seam_Ai().missionAddObject = [](GameObject*) {};
        Seam_Ai().pathGridUpdateFootprint = [](GameObject*, bool) {};
    }
    void TearDown() override {
        // Brains and the test's own routes are freed before the object grid and the fixture are
        // torn down. The terrain is freed and its file name cleared last.
        for (AiProcess* process : processes_) delete process;
        processes_.clear();
        for (AiPath* path : paths_) AiPath_DeleteUnnamed(path);
        paths_.clear();
        GameObject_FreeGrid();
        ProcessFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
    }

    ConstructionRig* NewRig(float x = kAt, float z = kAt) {
        auto* cls = dynamic_cast<ProducerClass*>(GameObjectClass::Find("trig"));
        EXPECT_NE(cls, nullptr);
        if (!cls) return nullptr;
        // Fills the class's three text tables in one running sequence, so every reply the rig says
        // can be told apart in Said(). textsA hold v00 to v09, textsB hold v10 to v21 and textsD
        // hold v22 to v25; for example, v21 is textsB[11].
        for (int i = 0; i < 10; ++i) std::snprintf(cls->textsA[i], kCraftTextSize, "v%02d", i);
        for (int i = 0; i < 12; ++i) std::snprintf(cls->textsB[i], kCraftTextSize, "v%02d", 10 + i);
        for (int i = 0; i < 4; ++i) std::snprintf(cls->textsD[i], kCraftTextSize, "v%02d", 22 + i);
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, 0.0, z};
        auto* rig = dynamic_cast<ConstructionRig*>(GameObjectClass::Build(cls, m, 0, false, 0, nullptr));
        EXPECT_NE(rig, nullptr);
        if (rig) {
            rig->SetTeam(1);
            rig->UpdateSphere();
        }
        return rig;
    }
    GameObject* NewBuilding(const char* name, float x, float z) {
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, 0.0, z};
        GameObject* made = GameObjectClass::Build(GameObjectClass::Find(name), m, 0, false, 0, nullptr);
        EXPECT_NE(made, nullptr) << name;
        if (made) made->SetTeam(1);
        return made;
    }
    RigProcess* NewBrain(GameObject* owner) {
        // The brain is made through the factory registered as RigFriend and then attached to the
        // owner. The fixture keeps it in processes_ and deletes it in TearDown.
        const FactoryReg* entry = Registration_FactoryEntry("RigFriend");
        EXPECT_TRUE(entry && entry->create);
        auto* brain = dynamic_cast<RigProcess*>(entry->create());
        EXPECT_NE(brain, nullptr);
        brain->Attach(nullptr, owner);
        processes_.push_back(brain);
        return brain;
    }
    // A route of the test's own from the point to (x, z).
    AiPath* Route(float x, float z) {
        auto* path = new AiPath(nullptr, 2);
        path->points = {Vector2D{kAt, kAt}, Vector2D{x, z}};
        paths_.push_back(path);
        return path;
    }
    // Returns "-" when nothing was said, so table rows can expect silence.
    std::string LastSaid() { return Said().empty() ? "-" : Said().back(); }
    // Frames of the brain and the rig together until done() or the frame limit.
    template <class Done>
    int Run(RigProcess* brain, ConstructionRig* rig, Done done, int limit = 400) {
        for (int frame = 0; frame < limit; ++frame) {
            if (done()) return frame;
            Clock_SetTime(Clock_GetTime() + 0.1f);
            brain->Execute();
            rig->Update(0.1f);
        }
        return -1;
    }
    // The class's bounding-sphere radius plus ten. The deploy test expects BuildGoto's buildDistSq
    // to be exactly the square of this value.
    static float WorkDistance(const char* name) {
        Vector centre{};
        float radius = 0.0f;
        GameObjectClass::GetBoundingSphere(GameObjectClass::Find(name), &centre, &radius);
        return radius + 10.0f;
    }

    std::vector<AiProcess*> processes_;
    std::vector<AiPath*> paths_;
};

TEST_F(RigProcessTest, EachOrderGivesItsReplyStateAndAnswer) {
    ConstructionRig* rig = NewRig();
    GameObject* bunker = NewBuilding("abbunk", kAt + 60.0f, kAt);
    ASSERT_TRUE(rig && bunker);
    RigProcess* brain = NewBrain(rig);
    struct Case {
        const char* what;
        int32_t code;
        GameObject* target;
        bool answer;
        int32_t next;
        const char* said;
    } cases[] = {
        {"none", kCmdCodeNone, nullptr, false, kUStateNone, "-"},
        {"stop", kCmdCodeStop, nullptr, true, kUStateWait, "v21"},
        {"drop off", kCmdCodeDropoff, nullptr, true, kRigStateBuild, "-"},
        {"no drop off", kCmdCodeNoDropoff, nullptr, false, kUStateNone, "v08"},
        {"recycle the rig", kCmdCodeRecycle, rig, true, kUStateRecycle, "v18"},
        {"recycle a building", kCmdCodeRecycle, bunker, true, kRigStateUnbuild, "v21"},
        {"build", kCmdCodeBuild, nullptr, false, kUStateNone, "v21"},
        {"go", kCmdCodeGo, nullptr, true, kUStateGoto, "v10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitProcess_ResetSay();
        Said().clear();
        // Each case starts from Wait with no pending state, so nextState shows only what this
        // order chose.
        brain->curState = kUStateWait;
        brain->nextState = kUStateNone;
        // A build order carries the class id as its parameter and a recycle carries its target
        // object. Every other order carries a point 100 along x from the rig.
        if (c.code == kCmdCodeBuild) rig->SetCommandParameter(c.code, GameObjectClass::Find("abbunk")->classId);
        else if (c.target) rig->SetCommandObject(c.code, c.target);
        else rig->SetCommandPosition(c.code, Vector{kAt + 100.0f, 0.0f, kAt}, 0);
        EXPECT_EQ(brain->ProcessCommand(c.code), c.answer);
        EXPECT_EQ(brain->nextState, c.next);
        EXPECT_EQ(LastSaid(), c.said);
        rig->AcceptCommand();
    }
    EXPECT_EQ(brain->whatClass, GameObjectClass::Find("abbunk")) << "the build order's class, by its id";
    // Select while building answers by the build's stage.
    brain->curState = kRigStateBuild;
    Said().clear();
    UnitProcess_ResetSay();
    rig->SetCommand(kCmdCodeSelect);
    EXPECT_FALSE(brain->ProcessCommand(kCmdCodeSelect));
    EXPECT_EQ(LastSaid(), "v01");
    brain->curState = kUStateWait;
}

TEST_F(RigProcessTest, TheRigDeploysWithinRadiusPlusTenOfTheRoutesEnd) {
    const float reach = WorkDistance("ablpow");
    // One route ends one unit inside the reach and one ends one unit outside, so the deploy
    // boundary is checked from both sides.
    for (const float offset : {-1.0f, 1.0f}) {
        SCOPED_TRACE(offset);
        ConstructionRig* rig = NewRig();
        ASSERT_NE(rig, nullptr);
        BuildGoto task(rig, Route(kAt + reach + offset, kAt), GameObjectClass::Find("ablpow"));
        EXPECT_EQ(task.buildDistSq, reach * reach);
        // The first Refresh takes an undeployed rig from stage 0 to the drive stage 1. The second
        // Refresh reaches stage 2 only when the rig is within reach. It reports that it is still
        // driving only when the rig is out of reach.
        task.Refresh();
        EXPECT_EQ(task.buildStage, 1) << "an undeployed rig sets off";
        const bool driving = task.Refresh();
        EXPECT_EQ(task.buildStage, offset < 0.0f ? 2 : 1);
        EXPECT_EQ(driving, offset > 0.0f);
        EXPECT_EQ(rig->controls.deploy != 0, offset < 0.0f) << "the deploy is asked for only within reach";
        rig->controls.deploy = 0;
    }
}

TEST_F(RigProcessTest, AnUnaffordableBuildIsRefusedAndTheTaskEndsOnceDeployed) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    TeamRecord* team = TeamRecord::Get(1);
    // With no scrap, the build is refused when the task is made. rig->job stays null and nothing
    // is charged.
    team->curScrap = 0;
    BuildGoto task(rig, Route(kAt, kAt), GameObjectClass::Find("ablpow"));
    EXPECT_EQ(rig->job, nullptr) << "refused: nothing to pay with";
    EXPECT_EQ(team->GetScrap(), 0);
    task.Refresh();
    task.Refresh();
    ASSERT_EQ(task.buildStage, 2);
    // The deployed state is set by hand rather than by running frames. Stage 3 follows, and the
    // next Refresh ends the task because no job was taken, asking the rig to fold up.
    rig->deployState = kProducerDeployed;
    task.Refresh();
    EXPECT_EQ(task.buildStage, 3);
    task.Refresh();
    EXPECT_EQ(task.nextState, kTaskDone) << "no build is pending";
    EXPECT_NE(rig->controls.deploy, 0) << "and it folds up";
}

TEST_F(RigProcessTest, DeletingTheBuildBeforeItStandsRefundsIt) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    TeamRecord* team = TeamRecord::Get(1);
    const int32_t before = team->GetScrap();
    {
        BuildGoto task(rig, Route(kAt + 200.0f, kAt), GameObjectClass::Find("ablpow"));
        EXPECT_EQ(rig->job, GameObjectClass::Find("ablpow"));
        EXPECT_LT(team->GetScrap(), before) << "paid when the task is made";
    }
    EXPECT_EQ(rig->job, nullptr);
    EXPECT_EQ(team->GetScrap(), before);
}

TEST_F(RigProcessTest, ABuildAtTheRigsOwnSpotStandsAndTheRigEndsUndeployedInWait) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    // The drop point is five units from the rig, well inside the plant's reach, so the drive stage
    // is passed at once.
    rig->SetDropMatrix(Vector{kAt + 5.0f, 0.0f, kAt}, Vector{0.0f, 0.0f, 1.0f});
    RigProcess* brain = NewBrain(rig);
    const size_t plants = PowerPlantList().size();
    rig->SetCommandParameter(kCmdCodeBuild, GameObjectClass::Find("ablpow")->classId);
    // One Execute lets the brain take the build order before the drop-off position is given.
    brain->Execute();
    rig->SetCommandPosition(kCmdCodeDropoff, Vector{kAt + 5.0f, 0.0f, kAt}, 0);
    ASSERT_GE(Run(brain, rig, [&] { return brain->curState == kRigStateBuild; }), 0);
    auto* build = dynamic_cast<BuildGoto*>(brain->task);
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(rig->job, GameObjectClass::Find("ablpow"));
    Run(brain, rig, [&] { return build->buildStage >= 2; }, 50);
    EXPECT_GE(build->buildStage, 2) << "within reach of the route's end at once";
    ASSERT_GE(Run(brain, rig, [&] { return rig->IsDeployed(); }), 0) << "deployed on the spot";
    // A larger limit of 2000 frames (200 seconds) leaves room for the construction before the
    // brain returns to Wait.
    ASSERT_GE(Run(brain, rig, [&] { return brain->curState == kUStateWait; }, 2000), 0);
    EXPECT_EQ(PowerPlantList().size(), plants + 1) << "the plant stands";
    ASSERT_GE(Run(brain, rig, [&] { return rig->IsUndeployed(); }), 0) << "and the rig folds up";
    EXPECT_EQ(rig->job, nullptr);
}

TEST_F(RigProcessTest, ARecycleOrderOnABuildingTakesItApart) {
    ConstructionRig* rig = NewRig();
    GameObject* bunker = NewBuilding("abbunk", kAt + 20.0f, kAt);
    ASSERT_TRUE(rig && bunker);
    const uint32_t handle = bunker->GetObjHandle();
    TeamRecord* team = TeamRecord::Get(1);
    const int32_t before = team->GetScrap();
    RigProcess* brain = NewBrain(rig);
    brain->Execute();
    rig->SetCommandObject(kCmdCodeRecycle, bunker);
    // Frames run until the rig reports dismantling. By then the brain must be in Unbuild with the
    // rig deployed.
    ASSERT_GE(Run(brain, rig, [&] { return rig->IsDismantling(); }), 0);
    EXPECT_EQ(brain->curState, kRigStateUnbuild);
    EXPECT_TRUE(rig->IsDeployed());
    // The dismantle's own time has run out: the next frame takes the building away, and the rig
    // folds up in the same step.
    rig->dismantleRemaining = -1.0f;
    ASSERT_GE(Run(brain, rig, [&] { return brain->curState == kUStateWait; }), 0);
    EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
    // The scrap gained equals the bunker class's scrapValue, so nothing else was paid or refunded
    // during the run.
    EXPECT_EQ(team->GetScrap(), before + GameObjectClass::Find("abbunk")->scrapValue);
    ASSERT_GE(Run(brain, rig, [&] { return rig->IsUndeployed(); }), 0);
}

TEST_F(RigProcessTest, ALoadedBuildAsksAgainAndIsNotChargedTwice) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    TeamRecord* team = TeamRecord::Get(1);
    BuildGoto task(rig, Route(kAt + 200.0f, kAt), GameObjectClass::Find("ablpow"));
    // Stage 3 is set directly to check that a mid-build stage survives Save and Load.
    task.buildStage = 3;
    const int32_t paid = team->GetScrap();
    bool ok = false;
    // CaptureFields writes the task's fields to a byte string, and FieldReadScope then feeds that
    // string to Load.
    const std::string bytes = CaptureFields(true, [&task](FILE* f) { return task.Save(f); }, &ok);
    ASSERT_TRUE(ok);
    BuildGoto loaded;
    {
        FieldReadScope scope(bytes, true);
        ASSERT_TRUE(loaded.Load());
    }
    EXPECT_EQ(loaded.buildStage, 3);
    EXPECT_EQ(loaded.buildCfg, GameObjectClass::Find("ablpow"));
    EXPECT_EQ(loaded.buildDistSq, task.buildDistSq);
    // The loaded task has no owner until the test sets me to the rig. PostLoad then asks for the
    // job again, and the expectations below check that this ask charges nothing.
    loaded.me = rig;
    loaded.PostLoad();
    EXPECT_EQ(team->GetScrap(), paid) << "the rig kept its job; the second ask is refused";
    EXPECT_EQ(rig->job, GameObjectClass::Find("ablpow"));
    loaded.me = nullptr;  // one refund, by the task that made it
}

}  // namespace

namespace {

TEST_F(RigProcessTest, ARigStillDeployedFoldsUpBeforeItDrivesToANewSite) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    // Starting deployed must keep the task at stage 0 and make it ask for an undeploy first.
    rig->deployState = kProducerDeployed;
    BuildGoto task(rig, Route(kAt + 200.0f, kAt), GameObjectClass::Find("ablpow"));
    task.Refresh();
    EXPECT_EQ(task.buildStage, 0);
    EXPECT_NE(rig->controls.deploy, 0) << "asked to undeploy rather than wait for ever";
    rig->controls.deploy = 0;
    // Setting the state by hand stands for the undeploy finishing. The next Refresh then starts
    // the drive at stage 1.
    rig->deployState = kProducerMobile;
    task.Refresh();
    EXPECT_EQ(task.buildStage, 1);
}

}  // namespace
