// The script helpers over a loaded map: resources, object queries, distances, searches, counts
// and objective marks.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "array_script.h"
#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/clock.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "Terrain/terrheight.h"
#include "core/seams/ai.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "fun3d/constructionrig.h"
#include "fun3d/craft.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/hardpoints.h"
#include "weapons/weapon.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "fun3d/tugsav.h"
#include "mission_writer.h"
#include "missions/scriptevents.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "script_world.h"
#include "support/sample_world.h"
#include "support/trace_capture.h"

namespace fs = std::filesystem;

namespace {

// Fixture that copies the mission "fight.qmn" into the profile as arrays.qmn, loads it, and keeps
// the loaded objects in objects_. It also saves the cockpit and render seams so that hooks a test
// swaps in are put back afterwards.
class ScriptHelperTest : public ScriptWorldTest {
protected:
    // The seams are copied before anything else so TearDown can restore them even when a test has
    // replaced their hooks. At least three loaded objects are required, because several tests use
    // objects_[0] to objects_[2] directly.
    void SetUp() override {
        cockpit_ = Seam_Cockpit();
        render_ = Seam_Render();
        OpenWorld();
        // If OpenWorld hit a fatal assertion, world_ cannot be used, so the rest of SetUp is
        // skipped.
        if (HasFatalFailure()) return;
        world_->Reset();
        std::string error;
        const std::string path = profile_ + "/arrays.qmn";
        ASSERT_TRUE(content::WriteArrayScriptMission("fight.qmn", path, &error)) << error;
        // The world is reset again right before the load, so SaveGame_Load starts from a freshly
        // reset world and not from whatever state the write left.
        world_->Reset();
        ASSERT_TRUE(SaveGame_Load(path.c_str()));
        // This is a snapshot taken at load time. Objects that tests build later are in the world
        // but not in this vector, so ScatterAll and the index-based picks only ever touch the
        // loaded objects.
        objects_ = GameObject_List();
        ASSERT_GE(objects_.size(), 3u);
    }
    // Objective marks are cleared before the world closes, then both seams get back the hooks
    // saved in SetUp, so a replaced spriteFind or objectiveAdd never reaches a later test.
    void TearDown() override {
        Objective_ResetList();
        CloseWorld();
        Seam_Cockpit() = cockpit_;
        Seam_Render() = render_;
    }

    // Places the object on the ground plane at (x, z).
    static void Place(GameObject* object, float x, float z) {
        // The current height is kept and only x and z change, so a placed object keeps whatever y
        // it had; distances in these tests are measured on the ground plane.
        Vector p = object->GetPosition();
        p.x = x;
        p.z = z;
        object->SetPosition(p);
    }
    // Every object far away, so that a test sees only those it places.
    void ScatterAll() {
        // The pre-increment puts the first object at x 5500 and each next one 500 further, all at
        // z 5000. That is well away from the origin and the 3000 area where tests place objects.
        float x = 5000.0f;
        for (GameObject* object : objects_) Place(object, x += 500.0f, 5000.0f);
    }
    std::vector<GameObject*> objects_;
    CockpitSeam cockpit_{};
    RenderSeam render_{};
    TraceCapture trace_;  // the helpers' complaints on the debugger output
};

}  // namespace

// Capacities are forced to 40 scrap and 6 pilots for team 3, and each call's return value is
// checked as the team's total after that call.
TEST_F(ScriptHelperTest, ResourcesAreCappedAndEachCallReturnsTheTeamsValueAfterIt) {
    TeamRecord* team = TeamRecord::Get(3);
    ASSERT_NE(team, nullptr);
    // Adding the difference between 40 and the current maximum makes the maximum exactly 40,
    // whatever the loaded mission had.
    team->AddMaxScrap(40 - team->GetMaxScrap());
    team->AddMaxPilots(6 - team->GetMaxPilots());
    EXPECT_EQ(SetScrap(3, 10), 10);
    EXPECT_EQ(AddScrap(3, 5), 15);
    // Asking for 100 is clamped to the capacity of 40. The next call then gives 40 minus 15, which
    // is 25.
    EXPECT_EQ(SetScrap(3, 100), 40) << "above the capacity leaves the capacity";
    EXPECT_EQ(AddScrap(3, -15), 25);
    EXPECT_EQ(GetScrap(3), 25);
    EXPECT_EQ(GetMaxScrap(3), 40);
    EXPECT_EQ(SetPilot(3, 2), 2);
    // 2 plus 10 would be 12; the pilot capacity clamps it to 6.
    EXPECT_EQ(AddPilot(3, 10), 6) << "capped at the pilot capacity";
    EXPECT_EQ(GetPilot(3), 6);
    EXPECT_EQ(GetMaxPilot(3), 6);
    // An unknown team number changes nothing and returns 0.
    EXPECT_EQ(AddScrap(99, 5), 0) << "no such team";
}

// IsAlive takes the handle by reference. It leaves a live object's handle alone and writes 0 into
// it when the object is dead, or when it is a craft whose process is missing.
TEST_F(ScriptHelperTest, IsAliveClearsTheHandleOfADestroyedObjectAndOfACraftWithoutItsProcess) {
    GameObject* craft = nullptr;
    GameObject* other = nullptr;
    for (GameObject* object : objects_) {
        // Entity types 1 and 6 are what these tests treat as craft. Only a craft that has a
        // process can show the process-missing case.
        const bool isCraft = object->entity && (object->entity->type == 1 || object->entity->type == 6);
        if (isCraft && object->aiProcess && !craft) craft = object;
        else if (!isCraft && !other) other = object;
    }
    ASSERT_NE(craft, nullptr);
    uint32_t handle = craft->GetObjHandle();
    EXPECT_TRUE(IsAlive(handle));
    EXPECT_EQ(handle, craft->GetObjHandle());
    sObject* process = craft->aiProcess;
    // The process is taken away only for the check and put back on the next step, so the dead-flag
    // check below sees an otherwise normal craft.
    craft->aiProcess = nullptr;
    EXPECT_FALSE(IsAlive(handle));
    EXPECT_EQ(handle, 0u) << "a craft without its process counts as gone";
    craft->aiProcess = process;

    // The handle is read again because the failed IsAlive call above zeroed the variable.
    handle = craft->GetObjHandle();
    craft->entity->flags |= kEntityDead;
    EXPECT_FALSE(IsAlive(handle));
    EXPECT_EQ(handle, 0u);
    // With the dead flag set, GetHealth reports 0 for the object, whatever hull it still holds.
    EXPECT_EQ(GetHealth(craft->GetObjHandle()), 0.0f);
    craft->entity->flags &= ~kEntityDead;
    // A named zero variable is used because IsAlive writes through its argument; a zero handle is
    // simply not alive.
    uint32_t none = 0;
    EXPECT_FALSE(IsAlive(none));
}

// Layout for this test: the reference at (0,0), near1 at (30,40) which is exactly 50 away, near2
// at (0,80), and every other loaded object scattered far off.
TEST_F(ScriptHelperTest, CountUnitsNearObjectCountsByPerceivedTeamClassAndDistance) {
    ScatterAll();
    GameObject* reference = objects_[0];
    GameObject* near1 = objects_[1];
    GameObject* near2 = objects_[2];
    Place(reference, 0.0f, 0.0f);
    Place(near1, 30.0f, 40.0f);  // 50 away
    Place(near2, 0.0f, 80.0f);
    // Everything is seen as team 4 except near2, which is seen as team 5. The team filter below is
    // checked against these values.
    for (GameObject* object : objects_) object->perceivedTeam = 4;
    near2->perceivedTeam = 5;
    const uint32_t ref = reference->GetObjHandle();
    const int32_t all = static_cast<int32_t>(objects_.size());

    EXPECT_EQ(CountUnitsNearObject(ref, 100.0f, -1, nullptr), 3) << "every team, the reference itself too";
    // A limit of 50 still counts near1, which sits exactly 50 away, so the limit is inclusive. The
    // reference itself is the second count.
    EXPECT_EQ(CountUnitsNearObject(ref, 50.0f, -1, nullptr), 2) << "the limit itself still counts";
    EXPECT_EQ(CountUnitsNearObject(ref, 100.0f, 5, nullptr), 1) << "the perceived team";
    // Only the real team changes; near2 is still perceived as team 5. The count for team 4 stays
    // at 2 (the reference and near1), which shows the filter uses the perceived team.
    near2->team = 4;
    EXPECT_EQ(CountUnitsNearObject(ref, 100.0f, 4, nullptr), 2);
    // This expects every scattered object to lie within 10000 of the origin.
    EXPECT_EQ(CountUnitsNearObject(ref, 10000.0f, -1, nullptr), all);

    // The class filter compares the whole 8-byte name: a longer or shorter name is another class.
    char name[kClassNameSize + 1] = {};
    // The buffer is one byte longer than the name field and starts zeroed, so the copy is
    // terminated even when the class name fills all kClassNameSize bytes.
    std::memcpy(name, reference->objClass->defName, kClassNameSize);
    int32_t sameClass = 0;
    for (GameObject* object : objects_)
        if (std::memcmp(object->objClass->defName, reference->objClass->defName, kClassNameSize) == 0) ++sameClass;
    EXPECT_EQ(CountUnitsNearObject(ref, 10000.0f, -1, name), sameClass);
    const std::string longer = std::string(name) + "x";
    // When the name is shorter than the field, the added "x" makes it another class and nothing
    // matches. When the name already fills the field, the "x" falls past the compared bytes and
    // the same objects still count.
    EXPECT_EQ(CountUnitsNearObject(ref, 10000.0f, -1, longer.c_str()), std::strlen(name) < kClassNameSize ? 0 : sameClass);
    const std::string shorter(name, std::strlen(name) - 1);
    // Dropping the last character gives a name no object has. This relies on the class name not
    // being empty.
    EXPECT_EQ(CountUnitsNearObject(ref, 10000.0f, -1, shorter.c_str()), 0);

    // A dead reference: the whole map still counts, a nearer count says so and gives 0.
    reference->entity->flags |= kEntityDead;
    // With a dead reference, a limit of 10000 still counts everything except the reference itself.
    EXPECT_EQ(CountUnitsNearObject(ref, 10000.0f, -1, nullptr), all - 1);
    // The capture is cleared so that the exact-text check below sees only the complaint from the
    // next call.
    trace_.Clear();
    // Just below that limit, 9999, the count refuses a dead reference: it returns 0 and writes the
    // complaint traced on the next line.
    EXPECT_EQ(CountUnitsNearObject(ref, 9999.0f, -1, nullptr), 0);
    EXPECT_EQ(trace_.All(), "CountUnitsNearObject passed dead object\n");
    reference->entity->flags &= ~kEntityDead;
}

// The reference is at the origin, with first and second each exactly 10 away, along x and along z.
TEST_F(ScriptHelperTest, NearestSearchesSkipTheReferenceAndTheDeadAndTheFirstFoundWinsATie) {
    ScatterAll();
    GameObject* reference = objects_[0];
    GameObject* first = objects_[1];
    GameObject* second = objects_[2];
    Place(reference, 0.0f, 0.0f);
    Place(first, 10.0f, 0.0f);
    Place(second, 0.0f, 10.0f);
    const uint32_t ref = reference->GetObjHandle();
    // Both candidates are equally near; the one met first in the object list wins.
    EXPECT_EQ(GetNearestObject(ref), first->GetObjHandle()) << "a tie goes to the first in the list";
    first->entity->flags |= kEntityDead;
    // Once first is flagged dead it is skipped, so second becomes the nearest.
    EXPECT_EQ(GetNearestObject(ref), second->GetObjHandle());
    first->entity->flags &= ~kEntityDead;
    // A zero reference handle finds nothing.
    EXPECT_EQ(GetNearestObject(0), 0u);

    // Named variables are used for the handles; missing is a zero handle and stands for an object
    // that does not exist.
    uint32_t a = ref, b = second->GetObjHandle(), missing = 0;
    const Vector pa = reference->GetPosition(), pb = second->GetPosition();
    // Only x and z go into the distance, so any height difference between the two objects is
    // ignored. Here d is 10.
    const float d = std::sqrt((pa.x - pb.x) * (pa.x - pb.x) + (pa.z - pb.z) * (pa.z - pb.z));
    EXPECT_FLOAT_EQ(GetDistance(a, b), d) << "on the ground plane";
    // IsWithin is true only when the distance is strictly below the limit, so a limit equal to d
    // fails and a limit 0.1% larger passes.
    EXPECT_FALSE(IsWithin(a, b, d)) << "strictly below";
    EXPECT_TRUE(IsWithin(a, b, d * 1.001f));
    // A distance to a missing object comes back as the far value 1e30, so even a limit of 1e9 is
    // not within reach.
    EXPECT_EQ(GetDistance(a, missing), 1e30f);
    EXPECT_FALSE(IsWithin(a, missing, 1e9f));
}

TEST_F(ScriptHelperTest, ObjectiveMarksListAnObjectOnceAndNameItBySprite) {
    // The stub matches the name case-insensitively and returns sprite 7 for it, and 0 for any
    // other name.
    Seam_Render().spriteFind = [](const char* name) { return strcasecmp(name, "Command Tower") == 0 ? 7 : 0; };
    GameObject* object = objects_[0];
    const uint32_t handle = object->GetObjHandle();
    const int32_t before = Objective_Count();
    std::vector<std::string> heard;
    const int listener = ScriptEvents_Listen([&heard](const ScriptEvent& e) { heard.push_back(ScriptEvent_Text(e)); });
    SetObjectiveOn(handle);
    // Marking the same object twice adds it to the objective list only once.
    SetObjectiveOn(handle);
    EXPECT_EQ(Objective_Count(), before + 1);
    // The lower-case name still finds sprite 7 through the case-insensitive stub.
    SetObjectiveName(handle, "command tower");
    EXPECT_EQ(object->spriteIndex, 7);
    // An unknown name sets the sprite index back to 0; it does not keep the previous sprite.
    SetObjectiveName(handle, "No Such Name");
    EXPECT_EQ(object->spriteIndex, 0);
    SetObjectiveOff(handle);
    EXPECT_EQ(Objective_Count(), before);
    // Turning the mark off also clears the object's own isObjective flag.
    EXPECT_EQ(object->isObjective, 0);
    SetObjectiveOn(0);  // no object: no mark
    ScriptEvents_Unlisten(listener);
    // Three events are expected in total: the first starts with "mark " and contains " on", the
    // third contains " off". The zero-handle call adds none.
    ASSERT_EQ(heard.size(), 3u) << "each mark reaches the script events";
    EXPECT_NE(heard[0].find(" on"), std::string::npos) << heard[0];
    EXPECT_NE(heard[2].find(" off"), std::string::npos) << heard[2];
    EXPECT_EQ(heard[0].rfind("mark ", 0), 0u) << heard[0];

    // This is static so that the hook below, a lambda with no capture, can reach it. It is cleared
    // first because a static keeps its contents across runs.
    static std::vector<std::tuple<std::string, int32_t, float>> posted;
    posted.clear();
    Seam_Cockpit().objectiveAdd = [](const char* name, int32_t colour, float time) {
        posted.emplace_back(name, colour, time);
    };
    // AddObjective hands the name, colour and time to the cockpit's objectiveAdd hook unchanged.
    AddObjective("misn.otf", 3, 8.0f);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], std::make_tuple(std::string("misn.otf"), 3, 8.0f));
}

// Each row gives one order, then checks the fields that order writes into the unit's nextCmd:
// code, target, path, priority and parameter.
TEST_F(ScriptHelperTest, EachOrderWritesItsCodeTargetPathPriorityAndParameter) {
    AiPath* edge = AiPath_Find("edge_path");
    ASSERT_NE(edge, nullptr);
    GameObject* unit = objects_[0];
    GameObject* other = objects_[1];
    const uint32_t u = unit->GetObjHandle(), t = other->GetObjHandle();
    GameObjectClass* cls = unit->objClass;
    char className[kClassNameSize + 1] = {};
    std::memcpy(className, cls->defName, kClassNameSize);
    // kEdge means the named path itself. kToTarget means a new two-point path from the unit to the
    // target. kToSelf means a two-point path from the unit to its own position.
    enum PathIs { kNone, kEdge, kToTarget, kToSelf };
    struct Case {
        const char* name;
        void (*give)(uint32_t u, uint32_t t, const char* cls);
        int32_t code;
        bool target;
        PathIs path;
        int32_t priority;
        bool param;
        int32_t independence;  // -1: unchanged
    };
    const Case cases[] = {
        {"Stop", [](uint32_t u, uint32_t, const char*) { Stop(u, 1); }, kCmdCodeStop, false, kNone, 1, false, -1},
        {"Goto", [](uint32_t u, uint32_t, const char*) { Goto(u, "edge_path", 0); }, kCmdCodeGo, false, kEdge, 0, false, -1},
        {"GotoObject", [](uint32_t u, uint32_t t, const char*) { GotoObject(u, t, 1000); }, kCmdCodeGo, true, kToTarget, 1000, false, -1},
        {"Attack", [](uint32_t u, uint32_t t, const char*) { Attack(u, t, 1); }, kCmdCodeAttack, true, kNone, 1, false, -1},
        {"Follow", [](uint32_t u, uint32_t t, const char*) { Follow(u, t, 1); }, kCmdCodeFollow, true, kNone, 1, false, -1},
        {"Pickup", [](uint32_t u, uint32_t t, const char*) { Pickup(u, t, 1); }, kCmdCodePickup, true, kNone, 1, false, -1},
        {"Dropoff", [](uint32_t u, uint32_t, const char*) { Dropoff(u, "edge_path", 1); }, kCmdCodeDropoff, false, kEdge, 1, false, -1},
        {"Dropoff null", [](uint32_t u, uint32_t, const char*) { Dropoff(u, nullptr, 1); }, kCmdCodeDropoff, false, kToSelf, 1, false, -1},
        {"Defend", [](uint32_t u, uint32_t, const char*) { Defend(u, 1); }, kCmdCodeDefend, false, kNone, 1, false, -1},
        {"DefendObject", [](uint32_t u, uint32_t t, const char*) { DefendObject(u, t, 1); }, kCmdCodeDefend, true, kNone, 1, false, -1},
        {"BuildAt", [](uint32_t u, uint32_t, const char* c) { BuildAt(u, c, 1); }, kCmdCodeBuild, false, kNone, 1, true, -1},
        {"GetIn", [](uint32_t u, uint32_t t, const char*) { GetIn(u, t, 1); }, kCmdCodeGetIn, true, kToTarget, 1, false, -1},
        {"Mine", [](uint32_t u, uint32_t, const char*) { Mine(u, "edge_path", 1); }, kCmdCodeLayMines, false, kEdge, 1, false, -1},
        {"Patrol", [](uint32_t u, uint32_t, const char*) { Patrol(u, "edge_path", 1); }, kCmdCodeGo, false, kEdge, 1, false, 1},
        {"Retreat", [](uint32_t u, uint32_t, const char*) { Retreat(u, "edge_path", 1); }, kCmdCodeGo, false, kEdge, 1, false, 0},
        {"RetreatToObject", [](uint32_t u, uint32_t t, const char*) { RetreatToObject(u, t, 1); }, kCmdCodeGo, true, kToTarget, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path type is reset for every case, so the Patrol check sees a value that Patrol
        // itself just wrote.
        edge->pathType = 0;
        // Independence starts at 1 for rows that expect 0, and at 0 for every other row. A row
        // that expects a value only passes if its order actually wrote it.
        unit->independence = c.independence == 0 ? 1 : 0;
        // A pending order with a path of its own: replacing it frees that path.
        GotoObject(u, t, 5);
        c.give(u, t, className);
        const AiCmdInfo& next = unit->nextCmd;
        EXPECT_EQ(next.what, c.code);
        EXPECT_EQ(next.who, c.target ? t : 0u);
        EXPECT_EQ(next.priority, c.priority);
        // Only BuildAt fills the parameter, with the class id of the named class; every other
        // order leaves it 0.
        EXPECT_EQ(next.param, c.param ? cls->classId : 0);
        const Vector from = unit->GetPosition();
        // For kToSelf both ends of the expected path are the unit's own position.
        const Vector to = c.path == kToTarget ? other->GetPosition() : from;
        switch (c.path) {
            case kNone: EXPECT_EQ(next.where, nullptr); break;
            case kEdge: EXPECT_EQ(next.where, edge); break;
            case kToTarget:
            case kToSelf:
                ASSERT_NE(next.where, nullptr);
                ASSERT_EQ(next.where->PointCount(), 2);
                // The first point is checked only for x; the second point is checked for both x
                // and z.
                EXPECT_FLOAT_EQ(next.where->points[0].x, from.x);
                EXPECT_FLOAT_EQ(next.where->points[1].x, to.x);
                EXPECT_FLOAT_EQ(next.where->points[1].z, to.z);
                break;
        }
        if (c.independence >= 0) { EXPECT_EQ(unit->independence, c.independence); }
        // Patrol also marks the named path itself as a loop, with path type 2.
        if (std::strcmp(c.name, "Patrol") == 0) { EXPECT_EQ(edge->pathType, 2) << "a loop"; }
    }

    // Nothing for an unknown class or path, a missing unit or target: the pending order stays.
    Stop(u, 7);
    BuildAt(u, "nosuchcl", 1);
    Goto(u, "no_such_path", 1);
    Patrol(u, "no_such_path", 1);
    Attack(0, t, 1);
    GotoObject(u, 0, 1);
    EXPECT_EQ(unit->nextCmd.what, kCmdCodeStop);
    EXPECT_EQ(unit->nextCmd.priority, 7);
    // SetPathType returns null when the path label is unknown.
    EXPECT_EQ(SetPathType("no_such_path", 2), nullptr);
}

TEST_F(ScriptHelperTest, BuildingPlacesOnTheGroundAndEveryNewObjectReachesTheMission) {
    AiPath* edge = AiPath_Find("edge_path");
    ASSERT_NE(edge, nullptr);
    ASSERT_FALSE(edge->points.empty());
    // Both are static because the replacement hook captures nothing. forward keeps the original
    // hook so each new object still reaches the mission, and it is put back at the end of the
    // test.
    static std::vector<uint32_t> announced;
    announced.clear();
    static void (*forward)(GameObject*);
    forward = Seam_Ai().missionAddObject;
    Seam_Ai().missionAddObject = [](GameObject* object) {
        announced.push_back(object->GetObjHandle());
        forward(object);
    };
    GameObject* reference = objects_[0];
    char className[kClassNameSize + 1] = {};
    std::memcpy(className, reference->objClass->defName, kClassNameSize);

    std::vector<std::string> built;
    const int listener = ScriptEvents_Listen([&built](const ScriptEvent& e) { built.push_back(ScriptEvent_Text(e)); });
    // BuildObject puts the new object at the path's first point, on the terrain to within 1.5, for
    // the team given.
    const uint32_t made = BuildObject(className, 2, "edge_path");
    ASSERT_NE(made, 0u);
    GameObject* object = GameObject::FromHandle(made);
    ASSERT_NE(object, nullptr);
    const Vector2D first = edge->points.front();
    const DVector& at = object->entity->local.posit;
    EXPECT_FLOAT_EQ(at.x, first.x);
    EXPECT_FLOAT_EQ(at.z, first.z);
    EXPECT_NEAR(at.y, Terrain_GetHeight(first.x, first.z), 1.5f);
    EXPECT_EQ(object->team, 2);

    // The record variant takes the AiPath pointer directly instead of a label, and also sets the
    // height from the terrain.
    const uint32_t fromRecord = BuildObjectAtPathRecord(className, 1, edge);
    ASSERT_NE(fromRecord, 0u);
    EXPECT_NEAR(GameObject::FromHandle(fromRecord)->entity->local.posit.y, Terrain_GetHeight(first.x, first.z), 1.5f)
        << "at terrain height, not 0";

    const uint32_t beside = BuildObjectAtObject(className, 1, reference->GetObjHandle());
    ASSERT_NE(beside, 0u);
    {
        // A craft or building goes along the reference's front by the reference's placement
        // distance; anything else stands where the reference stands.
        const Matrix& ref = reference->entity->local;
        const DVector& got = GameObject::FromHandle(beside)->entity->local.posit;
        const Vector refAt = reference->GetPosition();
        const int32_t kind = reference->entity->type;
        // For example, a reference of entity type 1 with radius 10 and front (0,0,1) puts the new
        // object 10 further along z. Any other type gives a step of 0.
        const float step = (kind == 1 || kind == 2 || kind == 6) ? reference->radius : 0.0f;
        EXPECT_NEAR(got.x, refAt.x + ref.front.x * step, 0.01f);
        EXPECT_NEAR(got.z, refAt.z + ref.front.z * step, 0.01f);
    }

    // Each failing build returns 0 and announces nothing. That is why the list below holds exactly
    // the three objects that were made, in the order they were built.
    EXPECT_EQ(BuildObject("nosuchcl", 1, "edge_path"), 0u);
    EXPECT_EQ(BuildObject(className, 1, "no_such_path"), 0u);
    EXPECT_EQ(BuildObjectAtObject(className, 1, 0), 0u);
    EXPECT_EQ(announced, (std::vector<uint32_t>{made, fromRecord, beside}));
    ScriptEvents_Unlisten(listener);
    const std::string name = std::string(className);
    // A build event reads "build", then the class, then the team, separated by spaces.
    EXPECT_EQ(built, (std::vector<std::string>{"build " + name + " 2", "build " + name + " 1", "build " + name + " 1"}))
        << "each object built, and only those, reaches the script events";
    Seam_Ai().missionAddObject = forward;
}

// A script whose build finds the object pool full gets no object (handle 0), no build event is
// reported, and the handle 0 can be handed on to the helpers a script calls next.
TEST_F(ScriptHelperTest, ABuildIntoAFullPoolGivesNoObjectAndItsHandleZeroIsHarmless) {
    GameObject* reference = objects_[0];
    char className[kClassNameSize + 1] = {};
    std::memcpy(className, reference->objClass->defName, kClassNameSize);
    std::vector<std::string> built;
    const int listener = ScriptEvents_Listen([&built](const ScriptEvent& e) { built.push_back(ScriptEvent_Text(e)); });
    std::vector<void*> filler;
    while (GameObject_PoolFreeCount() > 0) filler.push_back(GameObject_PoolAlloc(8));
    // This local capture counts only what is written after the pool is full. The complaint is
    // expected exactly once across both failing builds.
    TraceCapture trace;
    // The list size is taken here to show that the failed builds add nothing to the object list.
    const size_t listed = GameObject_List().size();

    uint32_t made = BuildObject(className, 2, "edge_path");
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(BuildObjectAtObject(className, 1, reference->GetObjHandle()), 0u);
    EXPECT_EQ(GameObject_List().size(), listed);
    EXPECT_TRUE(built.empty()) << "nothing built, nothing reported";
    EXPECT_EQ(trace.Count(std::string("object pool full: ") + className + " not made"), 1) << trace.All();

    uint32_t user = reference->GetObjHandle();
    // Every helper below gets the zero handle, either as the unit or as the target, and must act
    // on nothing.
    EXPECT_FALSE(IsAlive(made));
    EXPECT_EQ(GetTeamNum(made), 0);
    Goto(made, "edge_path", 1);
    Attack(made, user, 1);
    Attack(user, made, 1);
    Follow(made, user, 1);
    SetObjectiveOn(made);
    SetObjectiveName(made, "none");
    Damage(made, 10.0f);
    RemoveObject(made);
    // Measuring distance to the zero handle gives the far value, so the result is above 1e6.
    EXPECT_GT(GetDistance(made, user), 1e6f);
    EXPECT_EQ(GameObject::FromHandle(user), reference) << "the reference is untouched";
    ScriptEvents_Unlisten(listener);
    for (void* slot : filler) GameObject_PoolFree(slot);
}

// The unit is placed 30 and 40 off the path's last point, so the expected ground-plane distance is
// 50.
TEST_F(ScriptHelperTest, PathDistancesClampTheIndexAndAnUnknownLabelIsFar) {
    AiPath* edge = AiPath_Find("edge_path");
    ASSERT_NE(edge, nullptr);
    ASSERT_GE(edge->PointCount(), 1);
    ScatterAll();
    GameObject* unit = objects_[0];
    const Vector2D last = edge->points.back();
    Place(unit, last.x + 30.0f, last.z + 40.0f);
    uint32_t handle = unit->GetObjHandle();
    const Vector at = unit->GetPosition();
    const float expected = std::sqrt((at.x - last.x) * (at.x - last.x) + (at.z - last.z) * (at.z - last.z));
    // Index 1000 is far past the end of the path; it is clamped to the last point.
    EXPECT_FLOAT_EQ(GetDistanceToPath(handle, "edge_path", 1000), expected) << "past the end: the last point";
    EXPECT_FLOAT_EQ(GetDistanceToPathRecord(handle, edge, edge->PointCount() - 1), expected);
    // An unknown label is reported as the far value 1e30.
    EXPECT_EQ(GetDistanceToPath(handle, "no_such_path", 0), 1e30f);

    // Teleported to the first point, on the ground; an unknown path leaves it where it is.
    TeleportToPath(handle, "edge_path");
    const Vector2D first = edge->points.front();
    const DVector& moved = unit->entity->local.posit;
    EXPECT_FLOAT_EQ(moved.x, first.x);
    EXPECT_FLOAT_EQ(moved.z, first.z);
    // A teleport sets the height exactly to the terrain height at the first point.
    EXPECT_FLOAT_EQ(moved.y, Terrain_GetHeight(first.x, first.z));
    TeleportToPath(handle, "no_such_path");
    // The teleport to an unknown path did not move the unit; it is still at the first point.
    EXPECT_FLOAT_EQ(unit->entity->local.posit.x, first.x);
    // A zero handle, also passed as a named variable, is far from any path.
    uint32_t none = 0;
    EXPECT_EQ(GetDistanceToPath(none, "edge_path", 0), 1e30f);
    EXPECT_EQ(GetNearestVehicleToPath("no_such_path", 0), 0u);
}

TEST_F(ScriptHelperTest, IsInfoAndIsOdfCompareTheWholeClassName) {
    // This is static so the capture-free service lambda can return it. Services are reset at the
    // end of the test so later tests get the default info object.
    static GameObject* shown;
    shown = objects_[0];
    Mission_Services().infoObject = [] { return shown; };
    char name[kClassNameSize + 1] = {};
    std::memcpy(name, shown->objClass->defName, kClassNameSize);
    EXPECT_TRUE(IsInfo(name));
    EXPECT_TRUE(IsOdf(shown->GetObjHandle(), name));
    const std::string shorter(name, std::strlen(name) - 1);
    EXPECT_FALSE(IsInfo(shorter.c_str()));
    EXPECT_FALSE(IsOdf(shown->GetObjHandle(), shorter.c_str()));
    // When nothing is shown, IsInfo is false for any name.
    Mission_Services().infoObject = [] { return static_cast<GameObject*>(nullptr); };
    EXPECT_FALSE(IsInfo(name));
    MissionServices_Reset();
}

TEST_F(ScriptHelperTest, ATugCarryingAnObjectIsItsTug) {
    world_->Reset();
    // This test uses its own save, loaded into a freshly reset world. It takes the last Tug in the
    // list, and as cargo the last non-Tug object that has no carrier.
    ASSERT_TRUE(SaveGame_Load("tugs.qmn"));
    Tug* tug = nullptr;
    GameObject* cargo = nullptr;
    for (GameObject* object : GameObject_List()) {
        if (auto* t = dynamic_cast<Tug*>(object)) tug = t;
        else if (!object->carrier) cargo = object;
    }
    ASSERT_NE(tug, nullptr);
    ASSERT_NE(cargo, nullptr);
    // The cargo is cleared first, so the test starts with nothing carried, whatever the save held.
    tug->SetCargo(nullptr);
    EXPECT_EQ(GetTug(cargo->GetObjHandle()), 0u);
    EXPECT_FALSE(HasCargo(tug->GetObjHandle()));
    tug->SetCargo(cargo);
    EXPECT_TRUE(HasCargo(tug->GetObjHandle()));
    EXPECT_EQ(GetTug(cargo->GetObjHandle()), tug->GetObjHandle());
    tug->SetCargo(nullptr);
    EXPECT_EQ(GetTug(cargo->GetObjHandle()), 0u);
}

namespace {

// A new object of the class for team at (x, z) on the ground, built as scripts build.
GameObject* Made(const char* cls, int32_t team, float x, float z) {
    // The object is built at the path's first point and then moved. A failed build gives a null
    // object, and callers assert on that.
    const uint32_t handle = BuildObject(cls, team, "edge_path");
    GameObject* object = GameObject::FromHandle(handle);
    if (!object) return nullptr;
    // The height comes from the terrain at (x, z), so the object stands on the ground at its new
    // place.
    object->SetPosition(Vector{x, Terrain_GetHeight(x, z), z});
    return object;
}

}  // namespace

TEST_F(ScriptHelperTest, EachNearestSearchTakesItsKinds) {
    ScatterAll();
    // Everything sits near (3000,3000): the person 10 away, the building 40 away and the craft 60
    // away, with the loaded objects scattered off.
    GameObject* reference = Made("avtank", 1, 3000.0f, 3000.0f);
    GameObject* person = Made("aspilo", 1, 3010.0f, 3000.0f);
    GameObject* building = Made("abplnt", 1, 3000.0f, 3040.0f);
    GameObject* craft = Made("avscav", 1, 3000.0f, 3060.0f);
    for (GameObject* object : {reference, person, building, craft}) ASSERT_NE(object, nullptr);
    // The kinds are asserted first, so a change in the class data fails here instead of producing
    // a misleading nearest-search result.
    ASSERT_EQ(person->entity->type, 4);
    ASSERT_TRUE(ObjectClass_IsKindGroup(building->objClass));
    ASSERT_TRUE(craft->entity->type == 1 || craft->entity->type == 6);
    const uint32_t ref = reference->GetObjHandle();
    EXPECT_EQ(GetNearestObject(ref), person->GetObjHandle());
    EXPECT_EQ(GetNearestVehicle(ref), craft->GetObjHandle()) << "craft only: the person and building are nearer";
    EXPECT_EQ(GetNearestBuilding(ref), building->GetObjHandle());
    // The building is the only building in reach, and a search never returns its own reference.
    EXPECT_EQ(GetNearestBuilding(building->GetObjHandle()), 0u) << "never the reference itself";
    building->entity->flags |= kEntityDead;
    EXPECT_EQ(GetNearestBuilding(ref), 0u) << "nor a dead one";
    building->entity->flags &= ~kEntityDead;
    EXPECT_EQ(GetNearestBuilding(0), 0u);
    EXPECT_EQ(GetNearestEnemy(0), 0u);
}

// Everything lies along x from (3000,3000): ally 20, neutral 40, enemy seen as an ally 60, enemy
// building 80, enemy person 200, enemy craft 300, and an enemy craft 1500 away.
TEST_F(ScriptHelperTest, GetNearestEnemyLooksInTheGridSquareAndRefusesAlliesByTeamAndPerceivedTeam) {
    ScatterAll();
    GameObject* reference = Made("avtank", 1, 3000.0f, 3000.0f);
    ASSERT_NE(reference, nullptr);
    ASSERT_TRUE(reference->IsAllyTeam(1)) << "a team is its own ally";
    struct Placed {
        const char* name;
        const char* cls;
        int32_t team;
        int32_t perceived;
        float dx;
        GameObject* object = nullptr;
    };
    Placed placed[] = {
        {"ally craft", "avtank", 1, 1, 20.0f},
        {"neutral craft", "avtank", 0, 0, 40.0f},
        {"enemy seen as an ally", "avtank", 2, 1, 60.0f},
        {"enemy building", "abplnt", 2, 2, 80.0f},
        {"enemy person", "aspilo", 2, 2, 200.0f},
        {"enemy craft", "avtank", 2, 2, 300.0f},
        {"enemy craft outside the square", "avtank", 2, 2, 1500.0f},
    };
    for (Placed& p : placed) {
        p.object = Made(p.cls, p.team, 3000.0f + p.dx, 3000.0f);
        ASSERT_NE(p.object, nullptr) << p.name;
        // The perceived team is set after the build, so it overrides whatever the build gave the
        // new object.
        p.object->perceivedTeam = p.perceived;
    }
    auto handleOf = [&](int i) { return placed[i].object->GetObjHandle(); };
    const uint32_t ref = reference->GetObjHandle();
    // Until GameObject_CreateGrid runs there is no grid to search, so nothing is found.
    EXPECT_EQ(GetNearestEnemy(ref), 0u) << "no object grid before the mission starts";
    GameObject_CreateGrid();
    // The objects at 20, 40, 60 and 80 are all passed over. The first one returned is the person
    // at 200.
    EXPECT_EQ(GetNearestEnemy(ref), handleOf(4)) << "a person on an enemy team";
    placed[4].object->entity->flags |= kEntityDead;
    EXPECT_EQ(GetNearestEnemy(ref), handleOf(5)) << "the dead are skipped";
    placed[5].object->entity->flags |= kEntityDead;
    EXPECT_EQ(GetNearestEnemy(ref), 0u) << "1500 away is outside the square";
    // The grid is what is searched: an enemy moved next to the object is found once it is filled.
    Place(placed[6].object, 3000.0f, 3100.0f);
    EXPECT_EQ(GetNearestEnemy(ref), 0u);
    GameObject_UpdateGrid();
    EXPECT_EQ(GetNearestEnemy(ref), handleOf(6));
    // Allied with team 2 now: nothing is an enemy.
    reference->teamRecord->AddAlly(2);
    EXPECT_EQ(GetNearestEnemy(ref), 0u);
    reference->teamRecord->RemoveAlly(2);
    placed[4].object->entity->flags &= ~kEntityDead;
    placed[5].object->entity->flags &= ~kEntityDead;
    GameObject_FreeGrid();
}

TEST_F(ScriptHelperTest, IsAliveAndPilotAsksForThePilotAndRemoveObjectAndFlagCraftControlAct) {
    GameObject* tank = Made("avtank", 1, 3000.0f, 3000.0f);
    GameObject* plant = Made("abplnt", 1, 3100.0f, 3000.0f);
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(plant, nullptr);
    auto* craft = dynamic_cast<Craft*>(tank);
    ASSERT_NE(craft, nullptr);
    // The checks below need a craft with a process, so the test is skipped when the built tank
    // lacks one.
    if (!tank->aiProcess) GTEST_SKIP() << "the tank has no process";
    uint32_t handle = tank->GetObjHandle();
    ASSERT_TRUE(tank->HasPilot());
    EXPECT_TRUE(IsAliveAndPilot(handle));
    GameObjectClass* pilot = craft->pilotClass;
    // With no pilot class, IsAliveAndPilot is false but the handle is left alone, unlike IsAlive
    // with a missing process.
    craft->pilotClass = nullptr;
    EXPECT_FALSE(IsAliveAndPilot(handle)) << "no pilot aboard";
    EXPECT_EQ(handle, tank->GetObjHandle()) << "an empty craft keeps its handle";
    craft->pilotClass = pilot;
    uint32_t building = plant->GetObjHandle();
    EXPECT_TRUE(IsAliveAndPilot(building)) << "not a craft: alive is enough";

    EXPECT_EQ(craft->controls.hopOut, 0);
    // FlagCraftControl sets the craft's hopOut control to 1. On a non-craft it does nothing.
    FlagCraftControl(handle);
    EXPECT_EQ(craft->controls.hopOut, 1);
    FlagCraftControl(building);  // not a craft: nothing

    // After RemoveObject the handle no longer finds the object, and IsAliveAndPilot zeroes the
    // variable.
    RemoveObject(handle);
    EXPECT_EQ(GameObject::FromHandle(handle), nullptr) << "out of the world";
    EXPECT_FALSE(IsAliveAndPilot(handle));
    EXPECT_EQ(handle, 0u);
    RemoveObject(0);
}

TEST_F(ScriptHelperTest, DropoffGivesARigItsBuildPlacementAtThePathsEnd) {
    AiPath* edge = AiPath_Find("edge_path");
    ASSERT_NE(edge, nullptr);
    GameObject* made = Made("avcnst", 1, 3000.0f, 3000.0f);
    auto* rig = dynamic_cast<ConstructionRig*>(made);
    ASSERT_NE(rig, nullptr);
    // The rig is turned to face +x, so the test can check that the drop placement copies its
    // facing.
    Matrix turned = kIdentityMatrix;
    turned.front = Vector{1.0f, 0.0f, 0.0f};
    turned.right = Vector{0.0f, 0.0f, -1.0f};
    turned.posit = rig->entity->local.posit;
    rig->SetMatrix(turned);
    const uint32_t handle = rig->GetObjHandle();
    Dropoff(handle, "edge_path", 1);
    const Vector2D end = edge->points.back();
    EXPECT_FLOAT_EQ(rig->dropMatrix.posit.x, end.x);
    EXPECT_FLOAT_EQ(rig->dropMatrix.posit.z, end.z);
    // The drop position is the path's last point, with its height taken from the terrain.
    EXPECT_FLOAT_EQ(rig->dropMatrix.posit.y, Terrain_GetHeight(end.x, end.z)) << "on the ground";
    EXPECT_NEAR(rig->dropMatrix.front.x, 1.0f, 1e-4f) << "facing as the rig faces";
    EXPECT_NEAR(rig->dropMatrix.front.z, 0.0f, 1e-4f);
    EXPECT_EQ(rig->nextCmd.what, kCmdCodeDropoff);
    // A null path: the rig's own place.
    Dropoff(handle, nullptr, 1);
    const Vector at = rig->GetPosition();
    EXPECT_FLOAT_EQ(rig->dropMatrix.posit.x, at.x);
    EXPECT_FLOAT_EQ(rig->dropMatrix.posit.z, at.z);
    // Any other unit keeps no placement: only its order changes.
    GameObject* tank = Made("avtank", 1, 3000.0f, 3100.0f);
    ASSERT_NE(tank, nullptr);
    // For a unit that is not a rig, Dropoff only writes the order, whose path is the named one.
    Dropoff(tank->GetObjHandle(), "edge_path", 1);
    EXPECT_EQ(tank->nextCmd.where, edge);
}

TEST_F(ScriptHelperTest, GetPlayerHandleFollowsTheUsersObject) {
    GameObject* user = GameObject_GetUser();
    if (!user) GTEST_SKIP() << "the mission has no user";
    EXPECT_EQ(GetPlayerHandle(), user->GetObjHandle());
    EXPECT_EQ(GetPlayerHandle(), user->GetObjHandle()) << "asked again: the same";
    GameObject* other = Made("avtank", 1, 3000.0f, 3000.0f);
    ASSERT_NE(other, nullptr);
    other->MakeUser();
    EXPECT_EQ(GetPlayerHandle(), other->GetObjHandle()) << "a new user object";
    // Once the user is forgotten, both the player handle and the user's target read 0.
    GameObject_ForgetUser();
    EXPECT_EQ(GetPlayerHandle(), 0u);
    EXPECT_EQ(GetUserTarget(), 0u);
}

TEST_F(ScriptHelperTest, DamageTakesItsAmountFromNoSource) {
    GameObject* unit = Made("avtank", 1, 3000.0f, 3000.0f);
    ASSERT_NE(unit, nullptr);
    const uint32_t u = unit->GetObjHandle();
    // The paused clock is set to 12.5, so the time a hit records can be checked exactly.
    Clock_RestorePaused(12.5f);
    unit->SetHull(unit->maxHealth);
    const float before = unit->curHealth;
    // Full hull above 20 means taking away 10 cannot reach zero, so the exact difference can be
    // checked.
    ASSERT_GT(before, 20.0f);
    Damage(u, 10.0f);
    EXPECT_FLOAT_EQ(unit->curHealth, before - 10.0f) << "the whole amount, unscaled";
    // A hit from no source writes the clock time, 12.5, into groundCollide and leaves lastShooter
    // at 0.
    EXPECT_FLOAT_EQ(unit->groundCollide, 12.5f) << "a hit from no source";
    EXPECT_EQ(unit->lastShooter, 0u);
    Damage(0, 1000.0f);  // no object: nothing
}
