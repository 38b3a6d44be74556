// Turrets and turret tanks: the part search, the head's yaw and the guns' pitch, levelling, power
// and the occupancy circle, the tank's deploy machine, weapons, death, saves, commands and the
// network records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "class_fixture.h"
#include "collision/collision.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/seams/weapons.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/hardpoints.h"
#include "fun3d/person.h"
#include "fun3d/teamrecord.h"
#include "fun3d/turret.h"
#include "platform/random.h"
#include "support/field_stream.h"
#include "turret_fields.h"
#include "support/trace_capture.h"
#include "terrain_writer.h"

namespace {

// Each terrain sample is written as kGround * 10 = 300 and read back as a 30 m floor, which the
// checks that objects stand at kGround rely on.
constexpr float kGround = 30.0f;
constexpr float kDt = 1.0f / 30.0f;

// Everything the hooks installed in SetUp record; each test starts from a fresh Calls.
struct Calls {
    // Animation keys in the order they were started.
    std::vector<int32_t> animStarts;
    std::vector<int> stopped;
    // Result of the fake animEnded for slots 0 and above; negative slots always count as ended.
    bool animsEnded = false;
    // Slot the next animStart returns; slots count up from 0 in each test.
    int nextSlot = 0;
    std::vector<std::string> sounds;
    std::map<int, int> circles;  // team -> circles marked
    // Rectangles marked minus rectangles cleared.
    int rects = 0;
    // Radius passed with the latest circle mark or clear.
    float lastRadius = 0.0f;
};
Calls g_calls;

// The weaponLocalMatrix hook casts each Weapon pointer to this struct and returns its matrix, so a
// test can pass one's address as a weapon and read the mount placement the turret writes.
struct FakeWeapon {
    Matrix local = kIdentityMatrix;
};

// The placement of a part in the world.
Matrix WorldOf(const Entity* node) {
    // Starts from the part's local matrix and multiplies by each parent's in turn, child first,
    // giving its placement in the world.
    Matrix world = node->local;
    for (const Entity* parent = Entity_GetParent(node); parent; parent = Entity_GetParent(parent)) {
        Matrix next;
        Matrix_Multiply(next, world, parent->local);
        world = next;
    }
    return world;
}
// Heading about the vertical axis from the front row: front +z gives 0, front +x gives pi/2.
float Heading(const Matrix& m) { return std::atan2(m.front.x, m.front.z); }
// Brings an angle into -pi..pi so a heading difference across the wrap compares right: 3.0 -
// (-3.0) = 6.0 becomes about -0.28.
float WrapAngle(float a) {
    while (a > 3.14159265f) a -= 6.2831853f;
    while (a < -3.14159265f) a += 6.2831853f;
    return a;
}
// The pitch of a gun part from its up row.
float GunPitch(const Entity* gun) { return std::atan2(gun->local.up.z, gun->local.up.y); }

class TurretTest : public ClassFixture {
protected:
    void SetUp() override {
        ClassFixture::SetUp();
        // A flat map: every sample returns 300.
        InstallWorld(Records("flat", [](int, int) -> uint16_t { return static_cast<uint16_t>(kGround * 10.0f); }));
        LoadTerrain("flat");
        GameObject_InstallClassFunctions();
        // Fixed random seed and clock so each run sees the same values.
        Random_Seed(4242);
        Clock_SetTime(100.0f);
        g_calls = Calls{};
        PersonServices& p = Person_Services();
        // Records the key and returns slots 0, 1, 2 in order, so tests see which animation started
        // and how many.
        p.animStart = [](Entity*, int32_t key) {
            g_calls.animStarts.push_back(key);
            return g_calls.nextSlot++;
        };
        p.animStop = [](Entity*, int slot) { g_calls.stopped.push_back(slot); };
        // Negative slots are always ended; for any other the test decides through animsEnded.
        p.animEnded = [](int slot) { return slot < 0 || g_calls.animsEnded; };
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_calls.sounds.push_back(name);
            return nullptr;
        };
        // Counts marks per team, +1 on add and -1 on clear, so a balanced circle reads 0.
        Seam_Ai().pathGridMarkCircle = [](float, float, float radius, int team, bool add) {
            g_calls.circles[team] += add ? 1 : -1;
            g_calls.lastRadius = radius;
        };
        // Same net count for rectangles, with no team.
        Seam_Ai().pathGridMarkRect = [](float, float, float, float, bool add) { g_calls.rects += add ? 1 : -1; };
        CraftServices& c = Craft_Services();
        c.weaponLocalMatrix = [](Weapon* w) -> Matrix* { return &reinterpret_cast<FakeWeapon*>(w)->local; };
        // Destroying a weapon does nothing and no weapon reports a change, so the hardpoint code
        // leaves the mounts on the stack alone.
        Seam_Weapons().weaponDestroy = [](Weapon*) {};
        Seam_Weapons().weaponChanged = [](const Weapon*) { return false; };
    }
    void TearDown() override {
        ClassFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        Mission_Reset();
    }

    // A 1280 by 1280 map whose heights come from the given function of sample coordinates.
    static std::vector<content::ArchiveRecord> Records(const std::string& name, uint16_t (*height)(int, int)) {
        content::TerrainMapSpec spec;
        spec.name = name;
        spec.width = 1280;
        spec.depth = 1280;
        spec.height = height;
        return content::TerrainRecords(spec);
    }
    void LoadTerrain(const char* name) {
        Terrain_FreeAll();
        Terrain_SetBaseHeight(0);
        Terrain_SetFileName(name);
        // The written files must give exactly one zone file and one loaded zone before terrain
        // init.
        ASSERT_EQ(Terrain_ReadZoneFiles(), 1);
        ASSERT_EQ(Terrain_LoadZone(nullptr), 1);
        Terrain_Init(0);
    }

    // Builds the named class at (x, kGround, z) facing +z and sets the team again after building;
    // a failed build is reported with the class name and returns null.
    GameObject* Place(const char* cls, int32_t team, double x, double z) {
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, kGround, z};
        GameObject* object = GameObjectClass::Build(GameObjectClass::Find(cls), m, team, false, 0, nullptr);
        EXPECT_NE(object, nullptr) << cls;
        if (object) object->SetTeam(team);
        return object;
    }
    Turret* NewTurret(int32_t team = 1, double x = 640.0, double z = 640.0) {
        return dynamic_cast<Turret*>(Place("abturret", team, x, z));
    }
    TurretTank* NewTank(int32_t team = 1, double x = 640.0, double z = 640.0) {
        auto* tank = dynamic_cast<TurretTank*>(Place("avttank", team, x, z));
        // Tanks get a DriverProcess; the network record checks its bit and the deploy tests drive
        // it through controls.
        if (tank) tank->aiProcess = new DriverProcess;
        return tank;
    }
    // Frames until the tank's state is the one wanted (at most the count); the time taken.
    static float RunUntil(TurretTank* tank, int32_t state, int frames) {
        float t = 0.0f;
        // Stops as soon as the state matches, so the time returned is the frames actually run
        // times kDt.
        for (int i = 0; i < frames && tank->deployState != state; ++i) {
            tank->Update(kDt);
            t += kDt;
        }
        return t;
    }
    // A tank deployed on the floor, its deploy animation over.
    TurretTank* DeployedTank() {
        TurretTank* tank = NewTank();
        if (!tank) return nullptr;
        tank->controls.deploy = 1;
        // Animations report unfinished until the tank is deployed, then one update with them ended
        // lets the deploy animation finish.
        g_calls.animsEnded = false;
        RunUntil(tank, kTankDeployed, 400);
        g_calls.animsEnded = true;
        tank->Update(kDt);
        EXPECT_EQ(tank->deployState, kTankDeployed);
        return tank;
    }
};

// ---- parts, yaw and pitch -------------------------------------------------------------------

TEST_F(TurretTest, TheClassesAndTheSampleModelsParts) {
    Turret* turret = NewTurret();
    ASSERT_NE(turret, nullptr);
    const TurretClass* cls = turret->Class();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->signature, Signature("TURR"));
    EXPECT_EQ(cls->category, 6);
    EXPECT_EQ(cls->teamSlotFirst, 80);
    EXPECT_EQ(cls->teamSlotLast, 89);
    ASSERT_NE(turret->parts.head, nullptr);
    // The head part found carries 'Y' at index 6 of its name, and the sample turret has two guns.
    EXPECT_EQ(turret->parts.head->name[6], 'Y');
    EXPECT_EQ(turret->parts.gunCount, 2);
    EXPECT_FALSE(turret->HasPilot());
    // A turret starts in deploy state 2 with command 15 at priority 1 and stands on the floor.
    EXPECT_EQ(turret->deployState, 2);
    EXPECT_EQ(turret->curCmd.what, 15);
    EXPECT_EQ(turret->curCmd.priority, 1);
    EXPECT_EQ(turret->GetCommandForTarget(turret), 0);
    EXPECT_FALSE(turret->StopReversing());
    EXPECT_NEAR(turret->entity->local.posit.y, kGround, 1e-3) << "it stands on the floor";

    TurretTank* tank = NewTank(1, 700.0, 700.0);
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->Class()->signature, Signature("TTNK"));
    EXPECT_EQ(tank->Class()->teamSlotFirst, 15);
    EXPECT_EQ(tank->Class()->teamSlotLast, 24);
    // Both tank times are 5 s; the deploy and undeploy tests measure against this.
    EXPECT_FLOAT_EQ(tank->deployTime, 5.0f);
    EXPECT_FLOAT_EQ(tank->undeployTime, 5.0f);
    EXPECT_EQ(tank->parts.gunCount, 2);
    EXPECT_NE(tank->parts.head, nullptr);
    EXPECT_EQ(tank->headCentred, 1);
}

TEST_F(TurretTest, ThePartSearchKeepsFourGunsTheLastHeadAndReportsOtherLetters) {
    // A part made later goes ahead of its siblings: each list is made back to front, so the walk
    // meets the base's subtree first, the guns X1..X5 in order, and the second head last.
    Entity* root = NewRoot();
    Entity_SetName(root, "gvturret");
    Entity* lastHead = NewPart(root, "turhedy2", kEntityTypeTurretPart);
    Entity* base = NewPart(root, "turbaseA", 0);
    NewPart(base, "turlampX", 0);  // the letter counts only on a turret part
    NewPart(base, "turoddZ1", kEntityTypeTurretPart);
    Entity* firstHead = NewPart(base, "turhedY1", kEntityTypeTurretPart);
    std::vector<Entity*> guns(5);
    // Made from X5 down to X1 so that, with each new part going first, the head's child list reads
    // X1..X5; the second gun uses a lower-case x.
    for (int i = 4; i >= 0; --i) {
        const std::string name = std::string(i == 1 ? "turgunx" : "turgunX") + char('1' + i);
        guns[size_t(i)] = NewPart(firstHead, name.c_str(), kEntityTypeTurretPart);
    }
    ASSERT_EQ(root->child, base);
    ASSERT_EQ(firstHead->child, guns[0]);
    TraceCapture trace;
    const TurretParts parts = Turret_FindParts(root);
    EXPECT_EQ(parts.head, lastHead) << "the last head found wins";
    ASSERT_EQ(parts.gunCount, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(parts.guns[i], guns[size_t(i)]) << "in walk order, a fifth ignored";
    // Only the Z part is reported, once; the lamp's X does not count because it is not a turret
    // part.
    EXPECT_EQ(trace.Count("Invalid turret id \"turoddZ1\" in object \"gvturret\""), 1) << trace.All();
    EXPECT_EQ(trace.Count("Invalid turret id"), 1);
}

TEST_F(TurretTest, OnlyTheHeadFollowsTheYawAndWithoutOneTheWholeTurretTurns) {
    for (bool withHead : {true, false}) {
        SCOPED_TRACE(withHead ? "with a head" : "without a head");
        Entity* root = NewRoot();
        Entity* base = NewPart(root, "turbaseA", 0);
        // The base is offset from the root so turning the root visibly moves it.
        base->local.posit = DVector{1.0, 0.0, 2.0};
        Entity* head = NewPart(base, "turhedY1", kEntityTypeTurretPart);
        head->local.posit = DVector{0.0, 1.5, 0.0};
        const Matrix baseBefore = WorldOf(base);
        const Matrix headBefore = WorldOf(head);
        // Turns by 0.3 rad: only the head when one is given, otherwise the whole turret from the
        // root, which carries the base round the centre.
        Turret_Yaw(root, withHead ? head : nullptr, 0.3f);
        const Matrix baseAfter = WorldOf(base);
        const Matrix headAfter = WorldOf(head);
        // Either way the head's heading changes by 0.3 rad in size and its height stays.
        EXPECT_NEAR(std::fabs(WrapAngle(Heading(headAfter) - Heading(headBefore))), 0.3f, 1e-4f);
        EXPECT_NEAR(headAfter.posit.y, headBefore.posit.y, 1e-5);
        if (withHead) {
            EXPECT_NEAR(Heading(baseAfter), Heading(baseBefore), 1e-5f) << "the base keeps its place";
            EXPECT_NEAR(baseAfter.posit.x, baseBefore.posit.x, 1e-5);
            EXPECT_NEAR(baseAfter.posit.z, baseBefore.posit.z, 1e-5);
            EXPECT_NEAR(headAfter.posit.x, headBefore.posit.x, 1e-5) << "the head turns where it stands";
        } else {
            EXPECT_NEAR(std::fabs(WrapAngle(Heading(baseAfter) - Heading(baseBefore))), 0.3f, 1e-4f);
            EXPECT_GT(std::fabs(baseAfter.posit.x - baseBefore.posit.x), 0.1) << "the base swings round the centre";
        }
    }
}

TEST_F(TurretTest, FullSteeringTurnsTheHeadAtTheTurnRateScaledByPerformance) {
    struct Case {
        const char* name;
        float factor;
        float rate;
    } cases[] = {{"full performance", 1.0f, 2.0f}, {"half performance", 0.5f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Turret* turret = NewTurret();
        ASSERT_NE(turret, nullptr);
        turret->SetPerformance(c.factor);
        turret->controls.steering = 1.0f;
        Entity* base = turret->entity->child;
        const float headBefore = Heading(WorldOf(turret->parts.head));
        const float baseBefore = Heading(WorldOf(base));
        const int frames = 6;
        // Six frames at full steering turn the head 2 * 6/30 = 0.4 rad (0.2 at half), while the
        // base keeps its heading and lastYawRate holds the negated rate.
        for (int i = 0; i < frames; ++i) turret->Update(kDt);
        const float turned = WrapAngle(Heading(WorldOf(turret->parts.head)) - headBefore);
        EXPECT_NEAR(std::fabs(turned), c.rate * kDt * frames, 1e-3f);
        EXPECT_NEAR(Heading(WorldOf(base)), baseBefore, 1e-4f) << "the base stays";
        EXPECT_FLOAT_EQ(turret->lastYawRate, -c.rate);
    }
}

TEST_F(TurretTest, APitchControlOfOneDrivesTheGunsToMinusHalfARadianAtAGainOfFive) {
    Turret* turret = NewTurret();
    ASSERT_NE(turret, nullptr);
    turret->controls.pitch = 1.0f;
    turret->Update(kDt);
    // From level, the first step turns by 5 dt sin(0.5) toward -0.5.
    for (int i = 0; i < turret->parts.gunCount; ++i)
        EXPECT_NEAR(GunPitch(turret->parts.guns[i]), -5.0f * kDt * std::sin(0.5f), 1e-4f);
    // Ninety more frames, 3 s, settle the guns at -0.5; then 120 frames of pitch -1 take them to
    // +0.5.
    for (int i = 0; i < 90; ++i) turret->Update(kDt);
    for (int i = 0; i < turret->parts.gunCount; ++i) EXPECT_NEAR(GunPitch(turret->parts.guns[i]), -0.5f, 1e-3f);
    turret->controls.pitch = -1.0f;
    for (int i = 0; i < 120; ++i) turret->Update(kDt);
    EXPECT_NEAR(GunPitch(turret->parts.guns[0]), 0.5f, 1e-3f);
}

TEST_F(TurretTest, UprightOnLevelGroundNothingLevelsAndOnASlopeItLevelsTowardTheFloor) {
    Turret* level = NewTurret();
    ASSERT_NE(level, nullptr);
    level->Update(kDt);
    // Upright on level ground the levelling adds no angular acceleration about x or z.
    EXPECT_FLOAT_EQ(level->euler.angularAcceleration.x, 0.0f);
    EXPECT_FLOAT_EQ(level->euler.angularAcceleration.z, 0.0f);
    EXPECT_NEAR(level->entity->local.up.y, 1.0f, 1e-4f);

    // The floor rises toward +x: its normal leans toward -x, and the turret with it.
    InstallWorld(Records("slope", [](int x, int) -> uint16_t { return static_cast<uint16_t>(300 + 4 * x); }));
    LoadTerrain("slope");
    Turret* tilted = NewTurret(1, 640.0, 640.0);
    ASSERT_NE(tilted, nullptr);
    Vector n{};
    float floor = 0.0f;
    const DVector& at = tilted->entity->local.posit;
    Collision_GetFloorHeight(at.x, at.y, at.z, &floor, &n);
    ASSERT_LT(n.x, -0.01f) << "a sloped floor";
    EXPECT_NEAR(at.y, floor, 1e-3) << "it stands on the floor";
    // Knocked upright, it levels back toward the floor within a few seconds.
    const DVector keep = tilted->entity->local.posit;
    // Orientation reset to identity with the position kept, so the turret stands upright on a
    // slope and must level back.
    tilted->entity->local = kIdentityMatrix;
    tilted->entity->local.posit = keep;
    tilted->Update(kDt);
    // The first update already pushes about z.
    EXPECT_GT(std::fabs(tilted->euler.angularAcceleration.z), 0.0f);
    for (int i = 0; i < 300; ++i) tilted->Update(kDt);
    const Vector up = tilted->entity->local.up;
    // The settled up vector should match the floor normal with 2 added to its y and normalised:
    // leaning the floor's way, but less than the floor.
    const Vector want = Vec3_Normalize(Vector{n.x, n.y + 2.0f, n.z});
    EXPECT_NEAR(up.x, want.x, 0.01f);
    EXPECT_LT(up.x, -0.001f);
}

TEST_F(TurretTest, WithGunsTheMountsPointAlongThemWithoutGunsTheyPitchByHalfThePitchControl) {
    Turret* turret = NewTurret();
    ASSERT_NE(turret, nullptr);
    FakeWeapon mount;
    // The mount is tilted off the gun and offset; aiming must turn it along the gun (front.z 1
    // with the head unturned) while keeping its position.
    mount.local = Matrix_FromTwoAngles(0.7f, 0.2f);
    mount.local.posit = DVector{0.5, 0.0, 2.0};
    // A fresh hardpoint list holding only this mount, in slot 0.
    delete turret->hardpoints;
    turret->hardpoints = new HardpointList(turret);
    turret->hardpoints->SetWeapon(0, nullptr, reinterpret_cast<Weapon*>(&mount));
    turret->controls.pitch = 0.6f;
    turret->UpdateWeaponAim(kDt);
    EXPECT_FLOAT_EQ(mount.local.front.z, 1.0f) << "along the gun";
    EXPECT_FLOAT_EQ(mount.local.posit.x, 0.5f);
    // With no guns the mount pitches by half the pitch control, 0.3 rad for 0.6, with no sideways
    // turn and its offset kept.
    turret->parts.gunCount = 0;
    turret->UpdateWeaponAim(kDt);
    EXPECT_NEAR(std::fabs(std::asin(mount.local.front.y)), 0.3f, 1e-5f) << "half the pitch control";
    EXPECT_NEAR(mount.local.front.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(mount.local.posit.z, 2.0f);
    // The mount is removed before it goes out of scope.
    turret->hardpoints->SetWeapon(0, nullptr, nullptr);
}

TEST_F(TurretTest, AFrameOfNoTimeLeavesNoInfinityInTheSpin) {
    Turret* turret = NewTurret();
    ASSERT_NE(turret, nullptr);
    turret->controls.steering = 1.0f;
    // A frame of zero length, then a normal one: neither may leave an infinite spin.
    turret->Update(0.0f);
    EXPECT_TRUE(std::isfinite(turret->euler.angularAcceleration.y)) << "no yaw-acceleration term at dt 0";
    turret->Update(kDt);
    EXPECT_TRUE(std::isfinite(turret->euler.angularVelocity.y));

    // An undeploying tank centres its head at rate 0 in a frame of no time.
    TurretTank* tank = DeployedTank();
    ASSERT_NE(tank, nullptr);
    tank->controls.steering = 1.0f;
    // Ten frames of steering turn the head off centre, so undeploying must first centre it.
    for (int i = 0; i < 10; ++i) tank->Update(kDt);
    tank->controls.deploy = 1;
    tank->Update(kDt);
    ASSERT_EQ(tank->deployState, kTankUndeploying);
    const Vector before = tank->parts.head->local.front;
    // At dt 0 centring moves nothing, so the head keeps its front and is not yet centred.
    tank->Update(0.0f);
    EXPECT_TRUE(std::isfinite(tank->euler.angularVelocity.y));
    EXPECT_FLOAT_EQ(tank->parts.head->local.front.x, before.x);
    EXPECT_EQ(tank->headCentred, 0);
}

// ---- power ----------------------------------------------------------------------------------

TEST_F(TurretTest, PowerAndTheOccupancyCircle) {
    // Teams 1 and 3 are allied both ways; team 2 is an enemy in the cases.
    TeamRecord::Get(3)->AddAlly(1);
    TeamRecord::Get(1)->AddAlly(3);
    // Plants sit east of the turret at the given distances: 40, 60 and 80 m count as in range, 150
    // m does not, and the first allied plant in list order powers it.
    struct Case {
        const char* name;
        int32_t firstTeam, secondTeam;  // the plants' teams (the first is earlier in the list)
        double firstX, secondX;         // their distance east of the turret
        bool powered;
        int which;  // the plant that powers it: 0 the first, 1 the second
    } cases[] = {
        {"an allied plant in range", 1, 1, 60.0, 500.0, true, 0},
        {"an enemy plant in range powers nothing", 2, 1, 60.0, 500.0, false, -1},
        {"both out of range", 1, 1, 150.0, 300.0, false, -1},
        {"the first allied one in list order", 2, 1, 40.0, 80.0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.circles.clear();
        GameObject* first = Place("ablpow", c.firstTeam, 640.0 + c.firstX, 640.0);
        GameObject* second = Place("ablpow", c.secondTeam, 640.0 + c.secondX, 640.0);
        Turret* turret = NewTurret();
        ASSERT_TRUE(first && second && turret);
        // Empty ammo shows whether power refilled it within a single update.
        turret->curAmmo = 0;
        turret->Update(kDt);
        EXPECT_EQ(turret->curAmmo, c.powered ? turret->maxAmmo : 0) << "full in the first frame";
        const GameObject* plants[2] = {first, second};
        EXPECT_EQ(turret->powerPlant, c.powered ? plants[c.which]->GetObjHandle() : 0u);
        // A powered turret marks one circle for its team with radius kTurretPowerRadius, and the
        // next update does not mark it again.
        EXPECT_EQ(g_calls.circles[1], c.powered ? 1 : 0);
        if (c.powered) {
            EXPECT_FLOAT_EQ(g_calls.lastRadius, kTurretPowerRadius);
        }
        turret->Update(kDt);
        EXPECT_EQ(g_calls.circles[1], c.powered ? 1 : 0) << "marked once";
        // Tearing down all three objects must leave team 1's count at 0.
        first->TearDown();
        second->TearDown();
        turret->TearDown();
        EXPECT_EQ(g_calls.circles[1], 0) << "a turret that goes takes its circle";
    }
}

TEST_F(TurretTest, TheCurrentPlantIsKeptWhileItLivesInRangeAndTheCircleFollowsTheTeam) {
    TeamRecord::Get(3)->AddAlly(1);
    TeamRecord::Get(1)->AddAlly(3);
    GameObject* earlier = Place("ablpow", 1, 700.0, 640.0);
    GameObject* current = Place("ablpow", 1, 580.0, 640.0);
    Turret* turret = NewTurret();
    ASSERT_TRUE(earlier && current && turret);
    // Both plants are 60 m away; the turret is started on the later one in the list.
    turret->powerPlant = current->GetObjHandle();
    turret->Update(kDt);
    EXPECT_EQ(turret->powerPlant, current->GetObjHandle()) << "kept, though an earlier plant is in range";
    // A team change moves the circle in the next frame.
    EXPECT_EQ(g_calls.circles[1], 1);
    // ChangeTeam clears team 1's circle at once; the next update marks one for team 3.
    turret->ChangeTeam(3);
    EXPECT_EQ(g_calls.circles[1], 0) << "leaving the team takes the circle away";
    turret->Update(kDt);
    EXPECT_EQ(g_calls.circles[3], 1);
    EXPECT_EQ(g_calls.circles[1], 0);
    // The current plant goes: the earlier one takes over; both go: the circle goes.
    current->TearDown();
    turret->Update(kDt);
    EXPECT_EQ(turret->powerPlant, earlier->GetObjHandle());
    earlier->TearDown();
    turret->Update(kDt);
    EXPECT_EQ(turret->powerPlant, 0u);
    EXPECT_EQ(g_calls.circles[3], 0) << "power lost";
    EXPECT_EQ(turret->markedTeam, 0);
}

// ---- the turret tank ------------------------------------------------------------------------

TEST_F(TurretTest, ARequestDeploysTheTankOnTheFloorAfterTheDeployTime) {
    TurretTank* tank = NewTank();
    ASSERT_NE(tank, nullptr);
    // Throttle set before the request: starting the deploy clears both the request and the driving
    // controls.
    tank->controls.throttle = 1.0f;
    tank->controls.deploy = 1;
    tank->Update(kDt);
    EXPECT_EQ(tank->deployState, kTankDeploying);
    EXPECT_EQ(tank->controls.deploy, 0);
    EXPECT_EQ(tank->controls.throttle, 0.0f) << "the driving controls are let go";
    // Key 0 starts the deploy animation and key 1 the undeploy one, as the undeploy test shows.
    EXPECT_EQ(g_calls.animStarts, std::vector<int32_t>{0});
    ASSERT_EQ(g_calls.sounds.size(), 1u);
    EXPECT_EQ(g_calls.sounds[0], "trdeploy.wav");
    // Held high above the floor the timer stands still.
    tank->entity->local.posit.y = kGround + 3.0;
    tank->euler.velocity = Vector{};
    const float held = tank->deployTimer;
    tank->Update(kDt);
    EXPECT_FLOAT_EQ(tank->deployTimer, held);
    // Up to 600 frames, 20 s; at least the 5 s deploy time must pass before kTankDeployed.
    const float t = RunUntil(tank, kTankDeployed, 600);
    ASSERT_EQ(tank->deployState, kTankDeployed);
    EXPECT_GE(t, 5.0f - 1e-3f);
    EXPECT_LT(tank->entity->local.posit.y, kGround + 0.5);
    // Deployed, the tank marks one circle for team 1 with kTurretTankMarkRadius and one rectangle,
    // and selects entry 0.
    EXPECT_EQ(g_calls.circles[1], 1) << "the occupancy marks are set";
    EXPECT_EQ(g_calls.rects, 1);
    EXPECT_FLOAT_EQ(g_calls.lastRadius, kTurretTankMarkRadius);
    EXPECT_EQ(tank->commands.selected, 0);
}

TEST_F(TurretTest, WeaponsAreUsableWhileDeployedOnly) {
    TurretTank* tank = NewTank();
    ASSERT_NE(tank, nullptr);
    delete tank->hardpoints;
    tank->hardpoints = new HardpointList(tank);
    FakeWeapon a, b;
    tank->hardpoints->SetWeapon(0, nullptr, reinterpret_cast<Weapon*>(&a));
    // Weapons in slots 0 and 3, so the enabled mask while deployed is bits 0 and 3, 0x9, and 0 in
    // every other state.
    tank->hardpoints->SetWeapon(3, nullptr, reinterpret_cast<Weapon*>(&b));
    for (int32_t state : {kTankUndeployed, kTankDeploying, kTankDeployed, kTankUndeploying}) {
        SCOPED_TRACE(state);
        tank->deployState = state;
        tank->deployTimer = 100.0f;
        tank->headCentred = 0;
        tank->Update(kDt);
        EXPECT_EQ(tank->hardpoints->enabled, state == kTankDeployed ? 0x9u : 0u);
    }
    tank->hardpoints->SetWeapon(0, nullptr, nullptr);
    tank->hardpoints->SetWeapon(3, nullptr, nullptr);
}

TEST_F(TurretTest, ARequestWhileDeployingTakesEffectWhenTheAnimationEnds) {
    TurretTank* tank = NewTank();
    ASSERT_NE(tank, nullptr);
    tank->controls.deploy = 1;
    tank->Update(kDt);
    ASSERT_EQ(tank->deployState, kTankDeploying);
    // A second request while deploying is stored in deployRequest instead of acting.
    tank->controls.deploy = 1;
    tank->Update(kDt);
    EXPECT_EQ(tank->deployState, kTankDeploying) << "waits while the animation plays";
    EXPECT_EQ(tank->deployRequest, 1);
    // Once the animation ends the tank becomes deployed and acts on the stored request in the same
    // update, going straight to undeploying with no occupancy marks and only the undeploy sound.
    g_calls.animsEnded = true;
    g_calls.sounds.clear();
    tank->Update(kDt);
    EXPECT_EQ(tank->deployState, kTankUndeploying) << "deployed at once, then undeploying in the same frame";
    EXPECT_EQ(g_calls.circles[1], 0) << "no marks on the way";
    EXPECT_EQ(g_calls.rects, 0);
    ASSERT_EQ(g_calls.sounds.size(), 1u);
    EXPECT_EQ(g_calls.sounds[0], "trundepl.wav");
}

TEST_F(TurretTest, UndeployingCentresTheHeadThenPlaysItsAnimationAndLiftsOff) {
    TurretTank* tank = DeployedTank();
    ASSERT_NE(tank, nullptr);
    tank->controls.steering = 1.0f;
    tank->controls.pitch = 1.0f;
    // Twenty frames of steering and pitch turn the head, so headCentred drops to 0.
    for (int i = 0; i < 20; ++i) tank->Update(kDt);
    EXPECT_EQ(tank->headCentred, 0);
    ASSERT_GT(std::fabs(tank->parts.head->local.front.x), 0.5f) << "the head is turned";
    g_calls.animStarts.clear();
    g_calls.animsEnded = false;
    tank->controls.deploy = 1;
    tank->Update(kDt);
    ASSERT_EQ(tank->deployState, kTankUndeploying);
    EXPECT_EQ(g_calls.circles[1], 0) << "marks removed";
    EXPECT_TRUE(g_calls.animStarts.empty()) << "no animation before the head is centred";
    const float timer = tank->deployTimer;
    int frames = 0;
    // Bounded at 200 frames; while centring, the deploy timer waits and no animation starts.
    while (!tank->headCentred && frames < 200) {
        tank->Update(kDt);
        ++frames;
    }
    ASSERT_EQ(tank->headCentred, 1);
    EXPECT_FLOAT_EQ(tank->deployTimer, timer) << "the timer waited for the head";
    EXPECT_NEAR(tank->parts.head->local.front.x, 0.0f, 0.02f);
    EXPECT_GT(tank->parts.head->local.front.z, 0.99f);
    // Only once centred does animation key 1 start, and from there undeploying takes the 5 s
    // undeploy time to within two frames.
    EXPECT_EQ(g_calls.animStarts, std::vector<int32_t>{1});
    const float t = RunUntil(tank, kTankUndeployed, 400);
    EXPECT_EQ(tank->deployState, kTankUndeployed);
    EXPECT_NEAR(t, 5.0f, 2.0f * kDt);
}

TEST_F(TurretTest, ATankDestroyedWhileDeployedDropsItsMarksAndStartsItsDeathTimer) {
    TurretTank* tank = DeployedTank();
    ASSERT_NE(tank, nullptr);
    ASSERT_EQ(g_calls.circles[1], 1);
    // Marking the tree dead and updating with dt 0 drops the tank to undeployed, clears its circle
    // and rectangle and starts a 5 s death timer.
    Entity_SetFlagTree(tank->entity, kEntityDead);
    tank->Update(0.0f);
    EXPECT_EQ(tank->deployState, kTankUndeployed);
    EXPECT_EQ(g_calls.circles[1], 0);
    EXPECT_EQ(g_calls.rects, 0);
    EXPECT_FLOAT_EQ(tank->deathTimer, 5.0f);
}

TEST_F(TurretTest, TheSaveCarriesTheDeployStateAndTheClassValuesWin) {
    TurretTank* from = DeployedTank();
    ASSERT_NE(from, nullptr);
    from->turnRate = 9.0f;  // a scaled value: the class's comes back
    from->deployTimer = -0.25f;
    bool ok = false;
    const std::string bytes = CaptureFields(true, [&](FILE* f) { return from->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    TurretTank* to = NewTank(1, 700.0, 700.0);
    ASSERT_NE(to, nullptr);
    // The live driver process is kept so it can be put back after Load.
    sObject* driver = to->aiProcess;
    {
        FieldReadScope scope(bytes, true);
        g_calls.animStarts.clear();
        EXPECT_TRUE(to->Load());
    }
    // The loaded process id waits for the pointer fix-up, which this test does not run.
    to->aiProcess = driver;
    EXPECT_EQ(to->deployState, kTankDeployed);
    EXPECT_FLOAT_EQ(to->deployTimer, -0.25f);
    // turnRate comes back as the class's 2, not the saved 9, while the deploy state and timer come
    // from the save.
    EXPECT_FLOAT_EQ(to->turnRate, 2.0f);
    EXPECT_EQ(g_calls.animStarts, std::vector<int32_t>{0}) << "the animation is started again";
    EXPECT_EQ(to->markedTeam, 1) << "a loaded deployed tank marks its place";

    // Version 1000 carries no turret-tank fields: its first fields are read as the craft's, so
    // a stream holding only the seven turret-tank fields sets no deploy state there.
    const std::string fields = CaptureFields(true, [&](FILE* f) { return WriteTurretTankFields(f, kTankDeployed); }, &ok);
    ASSERT_TRUE(ok);
    // Version 1000 reads no tank fields, so the tank stays undeployed; 1001 reads the seven fields
    // and takes their deploy state. Both loads then fail because the stream ends.
    struct Case {
        int32_t version;
        int32_t state;
    } cases[] = {{1000, kTankUndeployed}, {1001, kTankDeployed}};
    for (const Case& c : cases) {
        TurretTank* tank = NewTank(1, 760.0 + c.version - 1000, 760.0);
        ASSERT_NE(tank, nullptr);
        FieldReadScope scope(fields, true, c.version);
        EXPECT_FALSE(tank->Load()) << "the stream ends before the craft's fields";
        EXPECT_EQ(tank->deployState, c.state) << c.version;
    }

    // A state outside 0..3 fails the load.
    const std::string bad =
        CaptureFields(true, [&](FILE* f) { return WriteTurretTankFields(f, 7) && from->HoverCraft::Save(f); }, &ok);
    ASSERT_TRUE(ok);
    TurretTank* broken = NewTank(1, 820.0, 820.0);
    ASSERT_NE(broken, nullptr);
    // The bad stream holds state 7 followed by valid craft fields, so the failure comes from the
    // range check alone and the state stays undeployed.
    FieldReadScope scope(bad, true);
    EXPECT_FALSE(broken->Load());
    EXPECT_EQ(broken->deployState, kTankUndeployed);
}

TEST_F(TurretTest, TheTanksCommandMenuAndTargetCommands) {
    TurretTank* tank = NewTank();
    ASSERT_NE(tank, nullptr);
    tank->maxHealth = 100.0f;
    tank->curHealth = 100.0f;
    tank->maxAmmo = 10;
    tank->curAmmo = 10;
    auto entries = [&] { return MenuCodes(tank); };
    // Eleven entries with -1 for an empty one; at full health and ammo index 5 is -1, at half
    // health and ammo with a pad in team slot 61 it becomes 5.
    EXPECT_EQ(entries(), (std::vector<int32_t>{1, 2, 10, -1, -1, -1, -1, 4, -1, -1, -1}));
    tank->curHealth = 50.0f;
    tank->curAmmo = 5;
    TeamRecord* team = TeamRecord::Get(1);
    GameObject* pad = Place("ablpow", 1, 900.0, 900.0);
    team->SetSlot(61, pad);
    EXPECT_EQ(entries(), (std::vector<int32_t>{1, 2, 10, -1, -1, 5, -1, 4, -1, -1, -1})) << "a repair pad";
    tank->deployState = kTankDeployed;
    // Deployed, the pad entry at index 5 and the 4 at index 7 are both gone.
    EXPECT_EQ(entries(), (std::vector<int32_t>{1, 2, 10, -1, -1, -1, -1, -1, -1, -1, -1})) << "deployed: no pads";
    team->SetSlot(61, nullptr);

    TurretTank* friendTank = NewTank(1, 700.0, 700.0);
    TurretTank* enemy = NewTank(2, 760.0, 760.0);
    GameObject* plant = Place("ablpow", 1, 820.0, 820.0);
    GameObject* neutral = Place("ablpow", 0, 880.0, 880.0);
    GameObject* ammo = Place("apammo", 0, 940.0, 940.0);
    ASSERT_TRUE(friendTank && enemy && plant && neutral && ammo);
    // With no team record the neutral plant gets command 0.
    neutral->teamRecord = nullptr;
    struct Case {
        const char* name;
        GameObject* other;
        int32_t selected;  // the tank's selected command entry
        int32_t command;
    } cases[] = {
        {"none", nullptr, 0, 0},
        {"itself, another entry selected", tank, 2, 0},
        {"itself, its selected entry 1", tank, 0, 5},
        {"a friendly craft", friendTank, 0, 5},
        {"an enemy", enemy, 0, 0},
        {"a friendly building", plant, 0, 15},
        {"no team record", neutral, 0, 0},
        {"a power-up", ammo, 0, 3},
    };
    // The list is rebuilt undeployed before the cases; entry 0 is selected in most of them, and
    // selecting entry 2 turns a click on itself into 0.
    tank->deployState = kTankUndeployed;
    tank->BuildCommandList();
    for (const Case& c : cases) {
        tank->commands.selected = c.selected;
        EXPECT_EQ(tank->GetCommandForTarget(c.other), c.command) << c.name;
    }
}

// ---- network ----------------------------------------------------------------------------------

TEST_F(TurretTest, TheTurretsRecordRoundTripsAndAShortOneChangesNothing) {
    Turret* from = NewTurret();
    Turret* to = NewTurret(1, 700.0, 700.0);
    ASSERT_TRUE(from && to);
    // A spin beyond the field's range arrives at its end, 127 rad/s.
    from->euler.angularVelocity = Vector{0.5f, -1.25f, 200.0f};
    from->controls.steering = 0.5f;
    from->controls.pitch = -1.0f;
    from->controls.jump = 1;
    from->controls.eject = 1;
    from->healthRatio = 0.5f;
    uint8_t buffer[64];
    // Filled with 0xAB so a byte the pack leaves unwritten would show; the pad byte at 9 must
    // still come out 0.
    std::memset(buffer, 0xAB, sizeof buffer);
    int32_t length = 0;
    from->PackNetState(buffer, length);
    ASSERT_GE(length, kTurretNetStateSize + 3);
    // Jump and eject pack into byte 8 as bits 0x01 and 0x04.
    EXPECT_EQ(buffer[8], 0x01 | 0x04);
    EXPECT_EQ(buffer[9], 0) << "the pad byte";
    // One byte short leaves steering at its initial 0.
    to->UnpackNetState(buffer, kTurretNetStateSize + 2);
    EXPECT_FLOAT_EQ(to->controls.steering, 0.0f) << "a short record changes nothing";
    // Whatever the pad byte holds, the unpack ignores it.
    buffer[9] = 0x77;  // ignored
    to->UnpackNetState(buffer, length);
    EXPECT_FLOAT_EQ(to->euler.angularVelocity.y, -1.25f);
    EXPECT_FLOAT_EQ(to->euler.angularVelocity.z, 127.0f);
    // Steering travels quantised, so it returns within 0.01.
    EXPECT_NEAR(to->controls.steering, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(to->controls.pitch, -1.0f);
    EXPECT_EQ(to->controls.jump, 1);
    EXPECT_EQ(to->controls.eject, 1);
    EXPECT_EQ(to->controls.boost, 0);
    // Health 0.5 packs as byte 128 (127.5 rounded up) and comes back as 128/255.
    EXPECT_NEAR(to->healthRatio, 128.0f / 255.0f, 1e-6f);
}

TEST_F(TurretTest, TheTanksRecordCarriesItsStateCodesAndTheHoverRecordOnlyUndeployed) {
    TurretTank* from = NewTank();
    TurretTank* to = NewTank(1, 700.0, 700.0);
    ASSERT_TRUE(from && to);
    // The deploy state travels as a code in the low two bits: state 0 as 3, 1 as 1, 2 as 2, 3 as
    // 0; only state 0 appends the hover record and three bytes.
    struct Case {
        int32_t state;
        uint8_t code;
        bool hover;
    } cases[] = {{0, 3, true}, {1, 1, false}, {2, 2, false}, {3, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        from->deployState = c.state;
        from->healthRatio = 0.5f;
        uint8_t buffer[64] = {};
        int32_t length = 0;
        from->PackNetState(buffer, length);
        EXPECT_EQ(buffer[0] & 0x3, c.code);
        EXPECT_EQ(buffer[0] & 0x80, 0x80) << "it has a process";
        EXPECT_EQ(buffer[1], 128);
        EXPECT_EQ(length, c.hover ? kTurretTankNetStateSize + kHoverNetStateSize + 3 : kTurretTankNetStateSize);
        // The receiver starts in a state other than the case's, so the full unpack must change it.
        to->deployState = c.state == 2 ? 1 : 2;
        const int32_t before = to->deployState;
        to->healthRatio = 1.0f;
        // One byte short changes neither the state nor the health ratio.
        to->UnpackNetState(buffer, length - 1);
        EXPECT_EQ(to->deployState, before) << "a short record changes nothing";
        EXPECT_FLOAT_EQ(to->healthRatio, 1.0f);
        to->UnpackNetState(buffer, length);
        EXPECT_EQ(to->deployState, c.state);
        EXPECT_NEAR(to->healthRatio, 128.0f / 255.0f, 1e-6f);
    }
}

TEST_F(TurretTest, NetworkPriority) {
    Turret* turret = NewTurret();
    TurretTank* tank = NewTank(1, 700.0, 700.0);
    ASSERT_TRUE(turret && tank);
    struct Case {
        const char* name;
        GameObject* object;
        void (*set)(GameObject*);
        float distance;
        float expected;
    } cases[] = {
        // 1 s since the last send + (250 - distance) * 0.02.
        {"turret far", turret, [](GameObject*) {}, 250.0f, 1.0f},
        {"turret near", turret, [](GameObject*) {}, 200.0f, 2.0f},
        {"turret health changed near", turret, [](GameObject* o) { o->healthRatio = 0.5f; }, 200.0f, 3.0f},
        {"turret health changed far", turret, [](GameObject* o) { o->healthRatio = 0.5f; }, 250.0f, 1.0f},
        {"turret dead", turret, [](GameObject* o) { o->healthRatio = 0.0f; }, 250.0f, 11.0f},
        // The tank adds 0.2 when not the user's.
        {"tank undeployed far", tank, [](GameObject*) {}, 250.0f, 1.2f},
        {"tank deployed far: 5 off, not below 0", tank,
         [](GameObject* o) { static_cast<TurretTank*>(o)->deployState = 2; }, 250.0f, 0.2f},
        {"tank deployed near", tank, [](GameObject* o) { static_cast<TurretTank*>(o)->deployState = 2; }, 200.0f, 2.2f},
        {"tank the user's", tank, [](GameObject* o) { o->entity->flags |= kEntityUser; }, 250.0f, 1.0f},
        {"tank two controls and a word", tank,
         [](GameObject* o) {
             auto* t = static_cast<TurretTank*>(o);
             t->controls.throttle = 1.0f;
             t->controls.steering = 0.5f;
             t->controls.pitch = 0.05f;  // within the tolerance
             t->controls.boost = 1;
         },
         250.0f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Controls and deployState belong to Craft, so each object is cast to set them.
        auto* craft = dynamic_cast<Craft*>(c.object);
        craft->controls = CraftControls{};
        // Each case starts alike: turret in state 2, tank in 0, no user flag, health unchanged
        // since the last send.
        craft->deployState = c.object == turret ? 2 : 0;
        c.object->entity->flags &= ~kEntityUser;
        c.object->healthRatio = 1.0f;
        c.object->lastSentHealthRatio = 1.0f;
        // Sent at 9 and asked at 10 gives the 1 s base; at distance 200 the distance term adds
        // (250 - 200) * 0.02 = 1, giving 2.
        c.object->lastSendTime = 9.0f;
        c.set(c.object);
        EXPECT_NEAR(c.object->GetNetPriority(10.0f, c.distance), c.expected, 1e-4f);
    }
}

}  // namespace
