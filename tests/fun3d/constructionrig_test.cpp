// The construction rig: where a building may stand (ground, footprints, power), taking a building
// apart, the menus over the deploy states, and the drop fields of its save.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Terrain/terramap.h"
#include "ai/pathgrid.h"
#include "class_fixture.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/cockpit.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/constructionrig.h"
#include "fun3d/framepasses.h"
#include "fun3d/teamrecord.h"
#include "odfkeys.h"
#include "support/field_stream.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// Height of the flat ground in metres; every object is placed at this y, and the height lambda
// stores it times ten, so each ordinary vertex holds 500.
constexpr float kGround = 50.0f;
// Half of the 1280-wide, 1280-deep map; rigs are built at (640, 640).
constexpr float kCentre = 640.0f;
// Vertex column and first row of the raised wall; the placement test aims box edges into cells
// kWall - 1 and kWall - 2 on row kWallZ + 1.
constexpr int kWall = 40, kWallZ = 30;

// Records what the cockpit seams were asked to show: marker colours and floating numbers, in call
// order.
struct Seen {
    std::vector<int> colours;
    std::vector<float> numbers;
};
Seen g_seen;

// Builds one definition line from a key prefix and an index, e.g. the build-list prefix with n = 1
// gives the prefix's key text, then "1 = \"ablpow\"" and a newline.
std::string Numbered(uint32_t prefix, int n, const char* value) {
    return content::KeyText(prefix) + std::to_string(n) + " = \"" + value + "\"\n";
}

class RigTest : public ClassFixture {
protected:
    void SetUp() override {
        ClassFixture::SetUp();
        // Cleared per test, so each count and colour check sees only that test's calls.
        g_seen = Seen{};
        content::TerrainMapSpec spec;
        spec.name = "flat";
        spec.width = 1280;
        spec.depth = 1280;
        // Flat, but for a short wall along vertex column kWall (rows kWallZ..kWallZ+3).
        spec.height = [](int x, int z) -> uint16_t {
            const bool wall = x == kWall && z >= kWallZ && z <= kWallZ + 3;
            // Wall vertices get 2000 more units on top of the base 500, so the path grid sees them
            // as blocked ground.
            return static_cast<uint16_t>(kGround * 10.0f + (wall ? 2000.0f : 0.0f));
        };
        // The terrain's records come first; the class definitions are appended after them and
        // installed together.
        std::vector<content::ArchiveRecord> more = content::TerrainRecords(spec);
        // Seven list entries: a plant, a tower that needs power, a plain building, a shield
        // tower, a craft, an empty one, and an eighth the menu never shows.
        more.push_back({"trig.odf", Definition("constructionrig", "gvrecy", {{kOdfDeployTime, "1.0"}, {kOdfUndeployTime, "1.0"}}) +
                                        Numbered(kOdfBuildListPrefix, 1, "ablpow") +
                                        Numbered(kOdfBuildListPrefix, 2, "abcomm") +
                                        Numbered(kOdfBuildListPrefix, 3, "abbunk") +
                                        Numbered(kOdfBuildListPrefix, 4, "tshld") +
                                        Numbered(kOdfBuildListPrefix, 5, "avtank") +
                                        Numbered(kOdfBuildListPrefix, 8, "absupp")});
        // A geyser class, used by the target test as something that gets no action.
        more.push_back({"tgeyser.odf", Definition("geyser", "gvgeys")});
        // A shield tower with a scrap cost of 10; the power test expects it to be refused out of a
        // plant's range, like the comm tower.
        more.push_back({"tshld.odf", Definition("shieldtower", "gvbunker", {{kOdfScrapCost, "10"}})});
        InstallWorld(more);
        ASSERT_NO_FATAL_FAILURE(LoadFlatGround());
        GameObject_InstallClassFunctions();
        // Built after the flat ground is loaded, so the grid holds the wall.
        PathGrid_Build();
        // Box-free queries go to the real path grid, so placement checks see both marked
        // footprints and the wall; the other AI seams are stubbed to do nothing.
        Seam_Ai().pathGridBoxFree = PathGrid_BoxFree;
        Seam_Ai().missionAddObject = [](GameObject*) {};
        Seam_Ai().pathGridUpdateFootprint = [](GameObject*, bool) {};
        Seam_Cockpit().groundMarkerSet = [](const float*, const Matrix&, int colour) { g_seen.colours.push_back(colour); };
        Seam_Cockpit().floatingNumberAdd = [](const Vector&, float v) { g_seen.numbers.push_back(v); };
        // Team 1 gets 200 scrap and 10 pilots so builds can be paid for; TheMenuByState relies on
        // this when it drops scrap to zero and back to 200.
        TeamRecord* team = TeamRecord::Get(1);
        team->AddMaxScrap(200);
        team->AddScrap(200);
        team->AddMaxPilots(10);
        team->AddPilots(10);
    }
    void TearDown() override {
        // Grids are freed before the fixture's teardown, and the terrain and its entity list after
        // it.
        PathGrid_Free();
        GameObject_FreeGrid();
        ClassFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
    }

    static GameObjectClass* Cls(const char* name) { return GameObjectClass::Find(name); }
    // The user's craft, on team 1.
    static void MakeAlliedUser(GameObject* craft) {
        // MakeUser may move the craft to another team, so it is put back on team 1 to count as an
        // allied user.
        craft->MakeUser();
        craft->LeaveTeam();
        craft->SetTeam(1);
        craft->SetPerceivedTeam(1);
        ASSERT_EQ(GameObject_GetUser(), craft);
    }
    template <class Kind = GameObject>
    static Kind* Make(const char* name, float x, float z, int32_t team) {
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, kGround, z};
        GameObjectClass* cls = Cls(name);
        EXPECT_NE(cls, nullptr) << name;
        // A class of another kind fails the dynamic_cast and yields null; both EXPECTs name the
        // class so a failure says which one.
        auto* made = cls ? dynamic_cast<Kind*>(GameObjectClass::Build(cls, m, 0, false, 0, nullptr)) : nullptr;
        EXPECT_NE(made, nullptr) << name;
        if (made) made->SetTeam(team);
        return made;
    }
    ConstructionRig* NewRig(int32_t team = 1) { return Make<ConstructionRig>("trig", kCentre, kCentre, team); }
    // Selects the class's menu entry the way a click on it does.
    static void Choose(ConstructionRig* rig, const char* name) {
        // The menu must be filled first so its entries hold class ids; HandleCommand then selects
        // the entry whose code equals the class id.
        rig->FillCommandList();
        rig->HandleCommand(Cls(name)->classId);
        ASSERT_GE(rig->commands.selected, 0) << name;
    }
};

TEST_F(RigTest, TheKindHasItsSlotAndNeedsNoGeyser) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    // Slot 4 of team 1 is the rig's slot and must point back at the rig.
    EXPECT_EQ(rig->objClass->teamSlotFirst, 4);
    EXPECT_EQ(TeamRecord::Get(1)->GetSlot(4), rig);
    // Deployed far from any geyser it stays deployed, and a job counts as building at once.
    rig->RequestDeploy();
    // Thirty steps of 0.1 s make 3 s, well past the 1.0 s deploy time in trig.odf.
    for (int i = 0; i < 30; ++i) rig->Update(0.1f);
    EXPECT_EQ(rig->State(), kProducerDeployed);
    for (int i = 0; i < 5; ++i) rig->Update(0.1f);
    EXPECT_EQ(rig->State(), kProducerDeployed) << "no geyser, yet no undeploy";
    // Forced straight back to mobile, without an undeploy, to try a job in that state.
    rig->deployState = kProducerMobile;
    ASSERT_TRUE(rig->StartBuild(Cls("abbunk")));
    EXPECT_TRUE(rig->IsBuilding()) << "a mobile rig counts as building";
    rig->CancelBuild();
    // Before any placement check the drop matrix is the rig's own, at x = 640 and upright.
    EXPECT_EQ(rig->dropMatrix.posit.x, kCentre) << "the drop matrix starts as the rig's own placement";
    EXPECT_EQ(rig->dropMatrix.up.y, 1.0f);
}

// The point whose widened box (class box + 10) ends in the middle of cell `cell` on +x, on the
// centre line of row `row`.
Vector EdgeInCell(const GameObjectClass* cls, int cell, int row) {
    // Worked: with 10 m cells, cell 80 and row 60 give x = 805 - boxMax.x - margin and z = 605, so
    // the widened +x edge ends at 805, midway through 800..810.
    const float mpc = PathGrid_MetresPerCell();
    return Vector{(cell + 0.5f) * mpc - cls->boxMax.x - kRigPlacementMargin, kGround, (row + 0.5f) * mpc};
}

void MarkCell(int x, int z, bool add) {
    const float mpc = PathGrid_MetresPerCell();
    // Marks only the middle fifth of the cell (e.g. x = 80 gives 804..806), so the mark never
    // touches a neighbouring cell; add = false takes it off.
    PathGrid_MarkRect((x + 0.4f) * mpc, (z + 0.4f) * mpc, (x + 0.6f) * mpc, (z + 0.6f) * mpc, add);
}

TEST_F(RigTest, GroundInsideTheWidenedBoxBlocksAndGroundBeyondItDoesNot) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    Choose(rig, "abbunk");
    const GameObjectClass* bunker = Cls("abbunk");
    // The worked edge positions assume 10 m cells.
    ASSERT_NEAR(PathGrid_MetresPerCell(), 10.0f, 1e-4f);
    const int row = 60, cell = 80;
    // A footprint and the terrain wall, each once in the cell the edge crosses and once in the
    // first cell wholly past it.
    struct Case {
        const char* what;
        Vector point;
        int footprintCell;  // -1: none
        int32_t answer;
        int colour;
    } cases[] = {
        {"open ground", EdgeInCell(bunker, cell, row), -1, kRigPlaceAllowed, kRigMarkerGreen},
        {"a footprint the edge reaches into", EdgeInCell(bunker, cell, row), cell, kRigPlaceRefused, kRigMarkerRed},
        {"a footprint wholly beyond the edge", EdgeInCell(bunker, cell, row), cell + 1, kRigPlaceAllowed, kRigMarkerGreen},
        {"the wall the edge reaches into", EdgeInCell(bunker, kWall - 1, kWallZ + 1), -1, kRigPlaceRefused, kRigMarkerRed},
        {"the wall wholly beyond the edge", EdgeInCell(bunker, kWall - 2, kWallZ + 1), -1, kRigPlaceAllowed, kRigMarkerGreen},
    };
    // A user craft 300 m east on team 1, so each check shows exactly one marker.
    GameObject* user = Make("trig", kCentre + 300.0f, kCentre, 1);
    ASSERT_NE(user, nullptr);
    MakeAlliedUser(user);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each footprint is marked just before its check and cleared right after it, so no case
        // leaks into the next.
        if (c.footprintCell >= 0) MarkCell(c.footprintCell, row, true);
        g_seen.colours.clear();
        EXPECT_EQ(rig->CheckPlacement(c.point), c.answer);
        ASSERT_EQ(g_seen.colours.size(), 1u) << "the marker is shown to an allied user";
        EXPECT_EQ(g_seen.colours[0], c.colour);
        // The drop matrix follows the checked point even when the answer is a refusal.
        EXPECT_EQ(rig->dropMatrix.posit.x, c.point.x);
        if (c.footprintCell >= 0) MarkCell(c.footprintCell, row, false);
    }
}

TEST_F(RigTest, BuildingsThatNeedPowerNeedAnAlliedPlantInRange) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    auto* plantClass = dynamic_cast<PowerPlantClass*>(Cls("ablpow"));
    ASSERT_NE(plantClass, nullptr);
    // The plant class's own range; the points below are set as fractions and offsets of it.
    const float range = plantClass->powerRange;
    ASSERT_GT(range, 0.0f);
    // An own plant west, an enemy plant east, open ground between them far from both.
    const Vector own{300.0f, kGround, 900.0f}, enemy{1000.0f, kGround, 900.0f};
    ASSERT_NE(Make("ablpow", own.x, own.z, 1), nullptr);
    ASSERT_NE(Make("ablpow", enemy.x, enemy.z, 2), nullptr);
    const Vector nearOwn{own.x + 0.5f * range, kGround, own.z}, nearEnemy{enemy.x - 0.5f * range, kGround, enemy.z};
    // nowhere lies 350 m from each plant, so it is out of range only while the range is below 350;
    // pastOwn is 5 m past the edge.
    const Vector pastOwn{own.x + range + 5.0f, kGround, own.z}, nowhere{650.0f, kGround, 900.0f};
    struct Case {
        const char* cls;
        Vector point;
        int32_t answer;
        const char* what;
    } cases[] = {
        {"abcomm", nowhere, kRigPlaceRefused, "a comm tower out of every plant's range"},
        {"tshld", nowhere, kRigPlaceRefused, "a shield tower out of range"},
        {"ablpow", nowhere, kRigPlaceAllowed, "a power plant on the same ground"},
        {"abbunk", nowhere, kRigPlaceAllowed, "a plain building on the same ground"},
        {"abcomm", nearOwn, kRigPlaceAllowed, "a comm tower in the own plant's range"},
        {"abcomm", pastOwn, kRigPlaceRefused, "just past the own plant's range"},
        {"abcomm", nearEnemy, kRigPlaceRefused, "an enemy plant gives no power"},
    };
    // Each case selects its class afresh, since the power rule depends on the class chosen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Choose(rig, c.cls);
        EXPECT_EQ(rig->CheckPlacement(c.point), c.answer);
    }
    // Without a user craft the check still answers, faces along the rig and shows no marker.
    ASSERT_EQ(GameObject_GetUser(), nullptr);
    EXPECT_TRUE(g_seen.colours.empty());
    Choose(rig, "abcomm");
    EXPECT_EQ(rig->CheckPlacement(nearOwn), kRigPlaceAllowed);
    // With no user the drop matrix takes the rig's own heading.
    EXPECT_NEAR(rig->dropMatrix.front.z, rig->entity->local.front.z, 1e-5f);
    // An allied user sees the marker: yellow for no power.
    GameObject* user = Make("trig", kCentre + 300.0f, kCentre, 1);
    ASSERT_NE(user, nullptr);
    MakeAlliedUser(user);
    g_seen.colours.clear();
    EXPECT_EQ(rig->CheckPlacement(nowhere), kRigPlaceRefused);
    ASSERT_EQ(g_seen.colours.size(), 1u);
    // Yellow marks the power refusal, where the placement test used red for blocked ground.
    EXPECT_EQ(g_seen.colours[0], kRigMarkerYellow);
}

TEST_F(RigTest, PlacementAnswersOnlyForAMobileRigWithASelection) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    const Vector point{650.0f, kGround, 900.0f};
    rig->FillCommandList();
    // No selection at all gives kRigPlaceNone whatever the point.
    rig->commands.selected = -1;
    EXPECT_EQ(rig->CheckPlacement(point), kRigPlaceNone) << "no selection";
    // Entry 0 holds code 1 on a mobile rig (see the menu test), and the answer is to follow rather
    // than to place.
    rig->commands.selected = 0;  // code 1
    EXPECT_EQ(rig->CheckPlacement(point), kRigPlaceFollow);
    rig->commands.selected = 1;  // code 2
    EXPECT_EQ(rig->CheckPlacement(point), kRigPlaceNone);
    Choose(rig, "ablpow");
    rig->deployState = kProducerDeployed;
    // Even with a class selected, a deployed rig gives no answer.
    EXPECT_EQ(rig->CheckPlacement(point), kRigPlaceNone) << "not mobile";
    rig->deployState = kProducerMobile;
    EXPECT_EQ(rig->CheckPlacement(point), kRigPlaceAllowed);
}

TEST_F(RigTest, ADismantleGivesTheScrapValueAfterTheBuildTimeAndShowsItsFraction) {
    ConstructionRig* rig = NewRig();
    GameObject* bunker = Make("abbunk", kCentre + 40.0f, kCentre, 1);
    ASSERT_TRUE(rig && bunker);
    const uint32_t handle = bunker->GetObjHandle();
    const float time = bunker->objClass->buildTime;
    const int32_t value = bunker->objClass->scrapValue;
    // A build time above 1 s keeps the fractional steps below distinct.
    ASSERT_GT(time, 1.0f);
    TeamRecord* team = TeamRecord::Get(1);
    // The team already holds its 200 maximum, so the maximum is raised to leave room for the
    // returned scrap to show up.
    team->AddMaxScrap(1000);
    const int32_t before = team->GetScrap();
    EXPECT_FALSE(rig->CancelDismantle()) << "none runs";
    EXPECT_FALSE(rig->StartDismantle(nullptr));
    ASSERT_TRUE(rig->StartDismantle(bunker));
    // Starting a dismantle sets the drop class to the building's class.
    EXPECT_EQ(rig->dropClass, bunker->objClass);
    rig->UpdateDismantle(time / 4.0f);
    // A quarter of the build time gives progress 0.25, and the number shown over the building is
    // the 0.75 left.
    EXPECT_NEAR(rig->GetBuildProgress(), 0.25f, 1e-4f);
    ASSERT_FALSE(g_seen.numbers.empty());
    EXPECT_NEAR(g_seen.numbers.back(), 0.75f, 1e-4f) << "the fraction left shows over the building";
    // Total time is now 0.75 of the build time: still standing and nothing paid.
    rig->UpdateDismantle(time / 2.0f);
    EXPECT_NE(GameObject::FromHandle(handle), nullptr) << "still standing before its time";
    EXPECT_EQ(team->GetScrap(), before);
    // Total time is now 1.25 of the build time, past the whole: the building is removed and its
    // scrap value added.
    rig->UpdateDismantle(time / 2.0f);
    EXPECT_EQ(GameObject::FromHandleRaw(handle), nullptr) << "gone";
    EXPECT_EQ(team->GetScrap(), before + value);
    EXPECT_FALSE(rig->IsDismantling());
    EXPECT_FALSE(rig->CancelDismantle());
    // Progress reads zero once no dismantle runs.
    EXPECT_EQ(rig->GetBuildProgress(), 0.0f);
}

TEST_F(RigTest, ABuildingDestroyedFirstEndsTheDismantleAndRefundsTheJob) {
    ConstructionRig* rig = NewRig();
    GameObject* bunker = Make("abbunk", kCentre + 40.0f, kCentre, 1);
    ASSERT_TRUE(rig && bunker);
    TeamRecord* team = TeamRecord::Get(1);
    // Read before StartBuild, so equality after the refund shows the job's cost came back in full.
    const int32_t scrap = team->GetScrap();
    ASSERT_TRUE(rig->StartBuild(Cls("ablpow")));
    const float buildLeft = rig->buildRemaining;
    ASSERT_TRUE(rig->StartDismantle(bunker));
    rig->UpdateDismantle(0.5f);
    // The build's remaining time is untouched while the dismantle runs.
    EXPECT_EQ(rig->buildRemaining, buildLeft) << "the dismantle keeps its own time";
    bunker->TearDown();
    // The next update finds the target gone: the job is cleared and refunded, and the dismantle
    // ends.
    rig->UpdateDismantle(0.1f);
    EXPECT_EQ(rig->job, nullptr);
    EXPECT_EQ(team->GetScrap(), scrap) << "the job is refunded";
    EXPECT_FALSE(rig->IsDismantling());
    EXPECT_EQ(rig->GetBuildProgress(), 0.0f) << "no dismantle reported any more";
    const size_t shown = g_seen.numbers.size();
    // A further update adds no floating number.
    rig->UpdateDismantle(0.1f);
    EXPECT_EQ(g_seen.numbers.size(), shown) << "nothing repeats";
    // The rig itself is accepted as a target, which is enough to test cancel returning true once
    // and then false.
    EXPECT_TRUE(rig->StartDismantle(rig));
    EXPECT_TRUE(rig->CancelDismantle()) << "true while one runs";
    EXPECT_FALSE(rig->CancelDismantle());
}

TEST_F(RigTest, TheMenuByState) {
    ConstructionRig* rig = NewRig();
    ASSERT_NE(rig, nullptr);
    TeamRecord* team = TeamRecord::Get(1);
    // Menu entries 3..9 show build-list items 1..7; items 6 and 7 are empty, and item 8 (absupp)
    // has no slot.
    const char* const list[7] = {"ablpow", "abcomm", "abbunk", "tshld", "avtank", nullptr, nullptr};
    struct Case {
        const char* what;
        int32_t state;
        bool building;
        int32_t first[3];
        bool classesOn;
        int32_t last;
        bool lastOn;
    } cases[] = {
        {"mobile", kProducerMobile, false, {1, 2, 10}, true, 8, false},
        {"mobile, building", kProducerMobile, true, {1, 2, 10}, false, 8, false},
        {"deploying", kProducerDeploying, false, {0, 0, 0}, false, 3, false},
        {"deploying, building", kProducerDeploying, true, {0, 0, 0}, false, 23, true},
        {"deployed", kProducerDeployed, false, {0, 0, 0}, false, 3, true},
        {"deployed, building", kProducerDeployed, true, {0, 0, 0}, false, 23, true},
        {"undeploying", kProducerUndeploying, false, {0, 0, 0}, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig->deployState = c.state;
        // A job is set directly so each deploy state is seen both with and without one.
        rig->job = c.building ? Cls("abbunk") : nullptr;
        rig->FillCommandList();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rig->commands.codes[i], c.first[i]);
            // An entry is enabled exactly when its code is non-zero.
            EXPECT_EQ(rig->commands.IsEnabled(i), c.first[i] != 0);
        }
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(rig->commands.codes[3 + i], list[i] ? Cls(list[i])->classId : 0) << i;
            EXPECT_EQ(rig->commands.IsEnabled(3 + i), c.classesOn && list[i] != nullptr) << i;
        }
        // Entry 10 holds 8 on a mobile rig, 3 when stationary and idle, and 23 when a job is set
        // in the deploying or deployed state; the cases set which of these are on.
        EXPECT_EQ(rig->commands.codes[10], c.last);
        EXPECT_EQ(rig->commands.IsEnabled(10), c.lastOn);
    }
    rig->job = nullptr;
    rig->deployState = kProducerMobile;
    // Drop-off comes on with a silo; a class the team cannot pay for goes off.
    team->SetSlot(72, rig);
    team->curScrap = 0;
    rig->FillCommandList();
    EXPECT_TRUE(rig->commands.IsEnabled(10));
    EXPECT_FALSE(rig->commands.IsEnabled(3));
    // Both changes are undone so later tests see the usual team.
    team->SetSlot(72, nullptr);
    team->curScrap = 200;
}

TEST_F(RigTest, TargetActionsAndClassOrders) {
    ConstructionRig* rig = NewRig();
    // The bunker is on team 2, yet code 1 on a mobile rig still gives a dismantle.
    GameObject* bunker = Make("abbunk", kCentre + 40.0f, kCentre, 2);
    GameObject* tank = Make("avtank", kCentre + 80.0f, kCentre, 1);
    GameObject* geyser = Make("tgeyser", kCentre + 120.0f, kCentre, 0);
    ASSERT_TRUE(rig && bunker && tank);
    rig->FillCommandList();
    struct Case {
        const char* what;
        int32_t state;
        int selected;
        GameObject* target;
        int32_t action;
    } cases[] = {
        {"a building, code 1, mobile", kProducerMobile, 0, bunker, kRigTargetDismantle},
        {"a craft", kProducerMobile, 0, tank, 0},
        {"a geyser", kProducerMobile, 0, geyser, 0},
        {"nothing", kProducerMobile, 0, nullptr, 0},
        {"code 2 selected", kProducerMobile, 1, bunker, 0},
        {"deployed", kProducerDeployed, 0, bunker, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig->deployState = c.state;
        rig->commands.selected = c.selected;
        EXPECT_EQ(rig->GetTargetAction(c.target), c.action);
    }
    rig->deployState = kProducerMobile;
    rig->FillCommandList();
    // Cleared so the command set by HandleCommand can be seen alone.
    rig->nextCmd = AiCmdInfo{};
    const int32_t comm = Cls("abcomm")->classId;
    EXPECT_FALSE(rig->HandleCommand(comm)) << "the menu keeps the rig selected for the site to be pointed at";
    EXPECT_EQ(rig->nextCmd.what, kProducerPendingBuild);
    EXPECT_EQ(rig->nextCmd.param, comm);
    EXPECT_EQ(rig->dropClass, Cls("abcomm"));
    // Index 4 is abcomm's menu entry: slot 3 plus its place, 1, in the list.
    EXPECT_EQ(rig->commands.selected, 4);
    // This notice drops the selection.
    rig->OnNoticeB();
    EXPECT_EQ(rig->commands.selected, -1);
    rig->nextCmd = AiCmdInfo{};
    // A small code is taken as a producer's own command and returns true.
    EXPECT_TRUE(rig->HandleCommand(3));
    EXPECT_EQ(rig->nextCmd.what, kProducerPendingDeploy) << "small codes as a producer's";
}

TEST_F(RigTest, TheDropFieldsRoundTripAndAnOlderSaveTakesTheRigsPlacement) {
    ConstructionRig* rig = NewRig();
    GameObject* bunker = Make("abbunk", kCentre + 40.0f, kCentre, 1);
    ASSERT_TRUE(rig && bunker);
    // The direction (1, 0.3, 0) is flattened: the drop matrix faces +x and stays upright.
    rig->SetDropMatrix(Vector{700.0f, kGround, 720.0f}, Vector{1.0f, 0.3f, 0.0f});
    EXPECT_NEAR(rig->dropMatrix.front.x, 1.0f, 1e-5f) << "upright, facing the horizontal part";
    EXPECT_NEAR(rig->dropMatrix.up.y, 1.0f, 1e-5f);
    rig->dropClass = Cls("abcomm");
    // StartDismantle sets the drop class to the bunker's class, so abcomm is set again after it.
    ASSERT_TRUE(rig->StartDismantle(bunker));
    rig->dropClass = Cls("abcomm");
    ASSERT_TRUE(rig->StartBuild(Cls("ablpow")));
    const Matrix saved = rig->dropMatrix;
    bool ok = false;
    // The save with a job running, a drop class and a placed matrix; it is loaded back below.
    const std::string bytes = CaptureFields(true, [rig](FILE* f) { return rig->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    // Both are cleared so the load has to restore them.
    rig->dropClass = nullptr;
    rig->dropMatrix = kIdentityMatrix;
    {
        FieldReadScope scope(bytes, true);
        ASSERT_TRUE(rig->Load());
        // The load must read every saved byte.
        EXPECT_EQ(scope.Offset(), bytes.size());
    }
    EXPECT_EQ(std::memcmp(&rig->dropMatrix, &saved, sizeof saved), 0);
    EXPECT_EQ(rig->dropClass, Cls("abcomm"));
    EXPECT_FALSE(rig->IsDismantling()) << "a running dismantle is not saved";
    // Saving again after the load gives the same bytes.
    EXPECT_EQ(CaptureFields(true, [rig](FILE* f) { return rig->Save(f); }, &ok), bytes);

    // Version 1030: the same stream without its first two records.
    char name[kClassNameSize] = {};
    // The two drop records written alone, with an empty class name, to measure their size.
    const std::string head = CaptureFields(true, [&](FILE* f) {
        return Field_WriteMatrix(f, &saved, sizeof saved, "dropMat") && Field_WriteId(f, name, kClassNameSize, "dropClass");
    });
    // The name bytes are left out of the compare because the save holds abcomm there; the rest
    // shows the save begins with these two records.
    ASSERT_EQ(bytes.compare(0, head.size() - kClassNameSize, head, 0, head.size() - kClassNameSize), 0);
    // The save with the two drop records cut off.
    const std::string old = bytes.substr(head.size());
    // Cleared so only the load can put the job back.
    rig->job = nullptr;
    {
        // The object fields of 1030 differ further on (no sprite name), so the load stops there;
        // the rig's and the producer's own fields are read in line before it.
        FieldReadScope scope(old, true, 1030);
        // Its result is not checked, since the load stops part way.
        rig->Load();
    }
    EXPECT_EQ(rig->job, Cls("ablpow")) << "the producer's fields follow straight on";
    // Without the records the drop class stays null and the matrix takes the rig's own placement.
    EXPECT_EQ(rig->dropClass, nullptr);
    EXPECT_EQ(rig->dropMatrix.posit.x, rig->entity->local.posit.x) << "the rig's own placement";
    EXPECT_EQ(rig->dropMatrix.posit.z, rig->entity->local.posit.z);

    // A saved matrix of zeros is no placement either.
    std::string zeros = bytes;
    // The saved matrix is found by its bytes in the save.
    const size_t matrixAt = bytes.find(std::string(reinterpret_cast<const char*>(&saved), sizeof saved));
    ASSERT_NE(matrixAt, std::string::npos);
    std::memset(&zeros[matrixAt], 0, sizeof saved);
    {
        FieldReadScope scope(zeros, true);
        ASSERT_TRUE(rig->Load());
    }
    // A zeroed matrix, like a missing one, falls back to the rig's placement.
    EXPECT_EQ(rig->dropMatrix.posit.x, rig->entity->local.posit.x);
    // Ends the running job so nothing is left for the teardown.
    rig->CancelBuild();
}

}  // namespace
