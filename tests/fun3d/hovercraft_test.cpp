/*
 * Tests the hover craft game object on a flat terrain at height 50: its class prototype, hover
 * height and hover factor, settling, falling, performance scaling, driving and steering, weapon
 * tilt, model nodes, dust and flames, network state, network priority, the command menu and
 * loading old streams. Before each test the fixture opens a scratch flat ground, empties the dust
 * buffer, resets the dust timing, and points the cockpit camera and engine flame hooks at lambdas
 * that use file-scope globals. Tests move the camera with CameraAt and count flames per buffer
 * through those globals. Helpers build a class with a fixed box, place crafts at ground height,
 * attach a driver process and step Update at 30 frames a second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "fun3d/craftservices.h"
#include "fun3d/hovercraft.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "fun3d_fixture.h"
#include "support/data_root_fixture.h"
#include "support/field_stream.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

constexpr float kGround = 50.0f;  // the flat map's height
// One frame at 30 frames a second; Run steps by this unless given another step.
constexpr float kDt = 1.0f / 30.0f;

// State for the captureless hook lambdas set in SetUp; the fixture resets it before every test.
Vector g_camera{};
bool g_haveCamera = false;
// Flames counted by the low bit of the buffer they are added to: index 0 for ordinary flames,
// index 1 for ground glow flames.
int g_flames[2] = {};

class HoverCraftTest : public Fun3dFixture {
protected:
    void SetUp() override {
        Fun3dFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenFlatGround(scratch_, kGround));
        HoverDust_Clear();
        // Every test starts from the same dust timing; the buffer test replaces it with its own.
        HoverDust_Timing() = HoverDustTiming{0.0f, 100.0f, 1.0f, 0.0f, 0.0f};
        g_haveCamera = false;
        g_flames[0] = g_flames[1] = 0;
        // Reports no camera until a test calls CameraAt, then hands back g_camera.
        Seam_Cockpit().cameraPosition = [](Vector* out) {
            *out = g_camera;
            return g_haveCamera;
        };
        Seam_Weapons().engineFlameAdd = [](int buffer, const Matrix&, float) { ++g_flames[buffer & 1]; };
    }
    void TearDown() override {
        HoverDust_Clear();
        HoverCraft_SetGroundGlow(false);
        Fun3dFixture::TearDown();
        // Terrain, its entity list and its file name are cleared after the base fixture's
        // teardown, and the scratch data root is closed last.
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        scratch_.Close();
    }

    // Builds a heap class owned through classes_; a test can change its handling before crafts are
    // built from it.
    HoverCraftClass& NewHoverClass() {
        auto* cls = new HoverCraftClass("hover", Signature("HOVR"), kCategoryCraft);
        cls->health = 1000;
        cls->ammo = 100;
        // Sensor range is zero for every craft these tests build.
        cls->sensorRange = 0.0f;
        // A 4 x 1 x 6 box whose bottom face is the entity's origin.
        cls->boxMin = Vector{-2.0f, 0.0f, -3.0f};
        cls->boxMax = Vector{2.0f, 1.0f, 3.0f};
        cls->sphereRadius = 4.0f;
        classes_.push_back(cls);
        return *cls;
    }
    // Places the root at ground height at (x, z) and builds the craft there. As the first test
    // shows, construction then lifts the craft by its hover height unless the root carries flag
    // 0x20.
    HoverCraft* NewHover(HoverCraftClass& cls, Entity* root = nullptr, float x = 640.0f, float z = 640.0f) {
        if (!root) root = NewRoot(1);
        root->local.posit = DVector{x, kGround, z};
        auto* craft = GameObject_New<HoverCraft>(root, &cls);
        craft->createTime = 0;
        return craft;
    }
    static void Drive(HoverCraft* craft) {
        // A craft that already has a process keeps it, so calling Drive twice is harmless.
        if (!craft->aiProcess) craft->SetAiProcess(new DriverProcess);
    }
    static void Run(HoverCraft* craft, float seconds, float dt = kDt) {
        // The step count comes from a float sum, so 8 seconds at kDt gives about 240 updates, give
        // or take one.
        for (float t = 0.0f; t < seconds; t += dt) craft->Update(dt);
    }
    static float HeightAboveGround(const HoverCraft* craft) {
        // Measured from the entity origin, which NewHoverClass puts at the bottom face of the box.
        return static_cast<float>(craft->entity->local.posit.y) - kGround;
    }
    void CameraAt(const Vector& at) {
        g_camera = at;
        g_haveCamera = true;
    }

    ScratchDataRoot scratch_;
};

TEST_F(HoverCraftTest, ClassReadsItsKeysAndBuildsAHoverCraftAtHoverHeight) {
    GameObjectClass* proto = nullptr;
    // The last prototype labelled "hover" wins; a missing label is skipped, not compared.
    for (GameObjectClass* p : GameObjectClass_Prototypes())
        if (p->label && std::strcmp(p->label, "hover") == 0) proto = p;
    ASSERT_NE(proto, nullptr);
    auto* hover = dynamic_cast<HoverCraftClass*>(proto);
    ASSERT_NE(hover, nullptr) << "the hover prototype is a hover class";
    EXPECT_EQ(hover->signature, Signature("HOVR"));
    // These sound names are the class defaults read from its keys.
    EXPECT_STREQ(hover->sounds[kHoverSoundThrust], "engthrst.wav");
    EXPECT_STREQ(hover->sounds[kHoverSoundUndeploy], "trundepl.wav");

    HoverCraftClass& cls = NewHoverClass();
    cls.handling.hoverHeight = 2.5f;
    HoverCraft* craft = NewHover(cls);
    EXPECT_FLOAT_EQ(HeightAboveGround(craft), 2.5f) << "built on the floor plus the hover height";
    // This root carries flag 0x20, so the craft built on it must stay at ground height.
    Entity* level = NewRoot(1, 0x20);
    HoverCraft* kept = NewHover(cls, level, 700.0f, 700.0f);
    EXPECT_FLOAT_EQ(HeightAboveGround(kept), 0.0f) << "an entity with flag 0x20 keeps its height";
}

TEST_F(HoverCraftTest, HoverFactorFallsWithHeight) {
    HoverCraftClass& cls = NewHoverClass();
    HoverCraft* craft = NewHover(cls);
    Drive(craft);
    struct Case {
        float heights, factor;
    } cases[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {2.0f, 0.82f}, {5.0f, 0.28f}};
    for (const Case& c : cases) {
        craft->entity->local.posit.y = kGround + c.heights * cls.handling.hoverHeight;
        // Zero velocity and a 1 ms step keep the craft at the set height while the factor is read.
        craft->euler.velocity = Vector{};
        craft->Update(0.001f);
        EXPECT_NEAR(craft->hoverFactor, c.factor, 1e-4f) << c.heights;
        EXPECT_NEAR(craft->airborneFactor, 1.0f - c.factor, 1e-4f);
    }
}

// With no process the craft should level and settle on its box with its controls zeroed. A dead
// craft already dying should feel only gravity.
TEST_F(HoverCraftTest, WithoutAProcessItSettlesAndDeadItFalls) {
    HoverCraftClass& cls = NewHoverClass();
    HoverCraft* craft = NewHover(cls);
    craft->controls.throttle = 1.0f;
    craft->controls.boost = 1;
    craft->entity->local.posit.y += 3.0;
    // Tilted nose up and rolled: it levels as it settles.
    const DVector at = craft->entity->local.posit;
    // Three angles and the same position: the craft leaves the floor 3 units up and tilted.
    craft->entity->local = Matrix_FromEuler(0.3f, 0.5f, -0.2f, at.x, at.y, at.z);
    Run(craft, 10.0f);
    EXPECT_GT(craft->entity->local.up.y, 0.9999f);
    // The bottom face centre is the origin of this box.
    EXPECT_NEAR(HeightAboveGround(craft), 0.2f, 0.01f);
    EXPECT_NEAR(craft->euler.velocity.y, 0.0f, 0.01f);
    EXPECT_EQ(craft->controls.throttle, 0.0f) << "an undriven craft drops its controls";
    EXPECT_EQ(craft->controls.boost, 0);
    // An undriven craft reports an engine effort of -0.5 and an airborne factor of 0 once settled.
    EXPECT_EQ(craft->GetEngineEffort(), -0.5f);
    EXPECT_EQ(craft->GetAirborneFactor(), 0.0f);

    HoverCraft* wreck = NewHover(cls, nullptr, 800.0f, 800.0f);
    wreck->entity->local.posit.y += 20.0;
    // The dead flag, the dying bit and a large deathTimer put the wreck past the start of its
    // death sequence.
    wreck->entity->flags |= kEntityDead;
    wreck->physFlags |= kCraftDying;  // past the first frame of the death sequence
    wreck->deathTimer = 100.0f;
    wreck->Update(0.1f);
    // One 0.1 s step gives -0.98 = -9.8 x 0.1, with no hover lift and no sideways push.
    EXPECT_NEAR(wreck->euler.velocity.y, -0.98f, 1e-4f) << "gravity only";
    EXPECT_EQ(wreck->euler.velocity.x, 0.0f);
}

TEST_F(HoverCraftTest, PerformanceScalesOnlyTheFlaggedConstants) {
    HoverCraftClass& cls = NewHoverClass();
    HoverCraft* craft = NewHover(cls);
    // Half performance should scale only the fields marked true and leave the others equal to
    // base.
    craft->SetPerformance(0.5f);
    const HoverHandling& b = craft->base;
    const HoverHandling& h = craft->handling;
    struct Field {
        const char* name;
        float HoverHandling::*field;
        bool scaled;
    } fields[] = {
        {"hover height", &HoverHandling::hoverHeight, false},   {"traction rest", &HoverHandling::tractionRest, false},
        {"traction top", &HoverHandling::tractionTop, false},   {"damping", &HoverHandling::angularDamping, true},
        {"levelling", &HoverHandling::levelStiffness, true},    {"pitch input", &HoverHandling::pitchFromPitch, false},
        {"pitch throttle", &HoverHandling::pitchFromThrottle, false}, {"roll", &HoverHandling::rollFromStrafe, false},
        {"top forward", &HoverHandling::topForward, true},      {"top reverse", &HoverHandling::topReverse, true},
        {"top strafe", &HoverHandling::topStrafe, true},        {"grip", &HoverHandling::lateralGrip, true},
        {"braking", &HoverHandling::braking, true},             {"turn rest", &HoverHandling::turnRest, true},
        {"turn speed", &HoverHandling::turnSpeed, true},        {"yaw gain", &HoverHandling::yawGain, true},
        {"lift boost", &HoverHandling::liftBoost, true},
    };
    // Exact equality works because a scaled field must be exactly base times 0.5.
    for (const Field& f : fields) EXPECT_EQ(h.*f.field, f.scaled ? b.*f.field * 0.5f : b.*f.field) << f.name;
    // Damage reaches it through the health: a ratio of 0 gives the factor 0.5.
    craft->SetPerformance(1.0f);
    // Health taken to zero at full performance still halves top speed: health ratio 0 maps to
    // factor 0.5.
    craft->AddHealth(-craft->curHealth);
    EXPECT_EQ(craft->handling.topForward, b.topForward * 0.5f);
}

TEST_F(HoverCraftTest, DrivenOnFlatGroundReachesTopSpeedsAndTurnRate) {
    HoverCraftClass& cls = NewHoverClass();
    struct Case {
        float throttle, steering, speed, yawRate;
    } cases[] = {{1.0f, 0.0f, 20.0f, 0.0f}, {-1.0f, 0.0f, -10.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 4.0f}};
    float x = 200.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throttle);
        // Each case gets a fresh craft, 300 units along x from the last.
        HoverCraft* craft = NewHover(cls, nullptr, x, 200.0f);
        x += 300.0f;
        Drive(craft);
        craft->controls.throttle = c.throttle;
        craft->controls.steering = c.steering;
        Run(craft, 8.0f);
        // Speed along the nose, so reverse reads as negative.
        const float forward = Vec3_Dot(craft->euler.velocity, craft->entity->local.front);
        EXPECT_NEAR(forward, c.speed, 1.0f);
        EXPECT_NEAR(craft->euler.angularVelocity.y, c.yawRate, 0.05f);
        EXPECT_NEAR(HeightAboveGround(craft), cls.handling.hoverHeight, 0.3f) << "it hovers while it drives";
        EXPECT_GT(craft->entity->local.up.y, 0.99f) << "and stays upright";
    }
}

TEST_F(HoverCraftTest, SteeringByHeadingTurnsTowardIt) {
    HoverCraftClass& cls = NewHoverClass();
    HoverCraft* craft = NewHover(cls);
    Drive(craft);
    // The same craft is first turned to face +x, then sent back round to face -x, each over 90
    // frames (3 s).
    for (const float s : {1.0f, -1.0f}) {
        for (int frame = 0; frame < 90; ++frame) {
            // The heading is set again every frame before the update, the way a driver would hold
            // it.
            craft->SetHeading(s, 0.0f);
            craft->Update(kDt);
        }
        EXPECT_NEAR(craft->entity->local.front.x, s, 0.02f);
    }
}

TEST_F(HoverCraftTest, ATurnRateOfZeroGivesNoNaN) {
    HoverCraftClass& cls = NewHoverClass();
    // Both turn rates are zero while steering is full and the craft already spins. The turn code
    // must not divide its way into NaN or infinity.
    cls.handling.turnRest = 0.0f;
    cls.handling.turnSpeed = 0.0f;
    HoverCraft* craft = NewHover(cls);
    Drive(craft);
    craft->controls.steering = 1.0f;
    craft->euler.angularVelocity = Vector{0.0f, 1.0f, 0.0f};
    Run(craft, 1.0f);
    EXPECT_TRUE(std::isfinite(craft->euler.angularVelocity.y));
    EXPECT_TRUE(std::isfinite(static_cast<float>(craft->entity->local.posit.x)));
    // A destroyed engine (performance 0) is the same case.
    craft->SetPerformance(0.0f);
    Run(craft, 0.5f);
    EXPECT_TRUE(std::isfinite(craft->euler.angularVelocity.y));
}

// The mounted weapons tilt with half the pitch control, about x in their hardpoint's frame, and
// keep where they sit.
TEST_F(HoverCraftTest, MountedWeaponsTiltWithThePitchControl) {
    // Static so the captureless service lambda can return its address.
    static Matrix gun;
    gun = kIdentityMatrix;
    gun.posit = DVector{0.5, 1.0, 2.0};
    // Every weapon's local matrix comes back as gun, whatever pointer is passed.
    Craft_Services().weaponLocalMatrix = [](Weapon*) -> Matrix* { return &gun; };
    HoverCraft* craft = NewHover(NewHoverClass());
    HardpointList list(craft);
    // The pointer only has to be non-null and reach the service; its target is never read as a
    // Weapon.
    list.weapons[0] = reinterpret_cast<Weapon*>(&gun);  // never looked into: the service answers
    craft->hardpoints = &list;
    craft->controls.pitch = 0.4f;
    craft->UpdateWeaponAim(kDt);
    // Pitch 0.4 tilts the gun by -0.2, half the control with the sign flipped, about x only.
    const Matrix expected = Matrix_FromTwoAngles(-0.2f, 0.0f);
    EXPECT_NEAR(gun.front.y, expected.front.y, 1e-6f);
    EXPECT_NEAR(gun.front.z, expected.front.z, 1e-6f);
    EXPECT_NE(gun.front.y, 0.0f);
    // The tilt rewrites the orientation but leaves the gun's position where it sat.
    EXPECT_EQ(gun.posit.z, 2.0);
    // The list lives on this stack frame, so the craft drops it and the services are reset before
    // the test ends.
    craft->hardpoints = nullptr;
    Craft_ResetServices();
}

TEST_F(HoverCraftTest, ModelNodesAreCollectedWithinTheirRoom) {
    HoverCraftClass& cls = NewHoverClass();
    Entity* root = NewRoot(1);
    // Twenty thrust points, more than the craft has room for.
    for (int i = 0; i < 20; ++i) NewPart(root, "flame", kEntityTypeThrustPoint);
    HoverCraft* many = NewHover(cls, root);
    EXPECT_EQ(many->thrustPointCount, kHoverThrustPointMax) << "20 thrust points keep 16";

    // A model with two vanes and no thrust or dust points: the craft makes its own.
    Entity* vaned = NewRoot(1);
    Entity* left = NewPart(vaned, "vanel", kEntityTypeVane);
    Entity* right = NewPart(vaned, "vaner", kEntityTypeVane);
    HoverCraft* craft = NewHover(cls, vaned, 700.0f, 700.0f);
    ASSERT_EQ(craft->vaneCount, 2);
    ASSERT_EQ(craft->thrustPointCount, 2) << "one thrust point made under each vane";
    // The parts are walked newest first, so the thrust point under the right vane comes first.
    EXPECT_EQ(Entity_GetParent(craft->thrustPoints[0]), right) << "walk order: the newest part first";
    EXPECT_EQ(Entity_GetParent(craft->thrustPoints[1]), left);
    ASSERT_EQ(craft->dustPointCount, 1) << "a dust point made under the root";
    EXPECT_EQ(Entity_GetParent(craft->dustPoints[0]), vaned);
}

TEST_F(HoverCraftTest, DustAndFlamesNearTheCamera) {
    HoverCraftClass& cls = NewHoverClass();
    Entity* root = NewRoot(1);
    // The vane gets a thrust point for the flame count; the two dust points puff.
    NewPart(root, "vane", kEntityTypeVane);
    NewPart(root, "dust1", kEntityTypeDustPoint);
    NewPart(root, "dust2", kEntityTypeDustPoint);
    HoverCraft* craft = NewHover(cls, root);
    ASSERT_EQ(craft->dustPointCount, 2);
    CameraAt(craft->pos);

    // Full effort on the ground: 25 puffs a second from each dust point, one flame a frame.
    for (int frame = 0; frame < 25; ++frame) {
        // Effort and airborne factor are set each frame because PostUpdate is tested without
        // Update.
        craft->engineEffort = 1.0f;
        craft->airborneFactor = 0.0f;
        craft->PostUpdate(0.04f);
    }
    EXPECT_EQ(HoverDust_Count(), 50);
    EXPECT_EQ(g_flames[0], 25);
    for (int i = 0; i < HoverDust_Count(); ++i)
        EXPECT_NEAR(HoverDust_Puffs()[i].position.y, kGround, 1e-3f) << "puffs lie on the ground";

    // Mostly airborne: none.
    HoverDust_Clear();
    // The dust timer is cleared so that a full second would emit puffs if the airborne factor
    // allowed it.
    craft->dustTimer = 0.0f;
    craft->airborneFactor = 0.8f;
    craft->PostUpdate(1.0f);
    EXPECT_EQ(HoverDust_Count(), 0);

    // Beyond 150 units: neither, but the damage smoke still runs.
    CameraAt(Vector{craft->pos.x + 151.0f, craft->pos.y, craft->pos.z});
    craft->airborneFactor = 0.0f;
    // Starts the damage smoke. The assertion below checks that its timer still runs out of camera
    // range.
    craft->UpdateDamageSmoke(0.2f);
    craft->smokeTimer = 0.0f;
    g_flames[0] = 0;
    craft->PostUpdate(0.15f);
    EXPECT_EQ(HoverDust_Count(), 0);
    EXPECT_EQ(g_flames[0], 0);
    EXPECT_NEAR(craft->smokeTimer, -0.05f, 1e-5f) << "two smoke puffs left";
}

TEST_F(HoverCraftTest, AThrustPointNotUnderAVaneFlamesOnlyWithBoost) {
    HoverCraftClass& cls = NewHoverClass();
    Entity* root = NewRoot(1);
    // A thrust point with no vane above it.
    NewPart(root, "jet", kEntityTypeThrustPoint);
    HoverCraft* craft = NewHover(cls, root);
    CameraAt(craft->pos);
    craft->engineEffort = 1.0f;
    // Full effort alone gives this point no flame.
    craft->PostUpdate(kDt);
    EXPECT_EQ(g_flames[0], 0);
    craft->controls.boost = 1;
    craft->PostUpdate(kDt);
    EXPECT_EQ(g_flames[0], 1);
    // The ground glow: a flame pointing down meets the ground 1 unit below within its reach.
    HoverCraft_SetGroundGlow(true);
    craft->entity->local.front = Vector{0.0f, -1.0f, 0.0f};
    craft->entity->local.up = Vector{0.0f, 0.0f, 1.0f};
    craft->PostUpdate(kDt);
    EXPECT_EQ(g_flames[0], 2);
    EXPECT_EQ(g_flames[1], 1);
}

TEST_F(HoverCraftTest, HoverDustBufferDropsExpiredPuffsAndStopsWhenFull) {
    // The first puff gets start 11 and constant 7 from this timing and its argument 1. A puff with
    // argument 2 would start at its end and is dropped.
    HoverDust_Timing() = HoverDustTiming{10.0f, 2.0f, 1.0f, 7.0f, 0.0f};
    HoverDust_Add(Vector{}, Vector{}, 1.0f);
    HoverDust_Add(Vector{}, Vector{}, 2.0f);  // would start at its end
    ASSERT_EQ(HoverDust_Count(), 1);
    EXPECT_EQ(HoverDust_Puffs()[0].start, 11.0f);
    EXPECT_EQ(HoverDust_Puffs()[0].constant, 7.0f);
    // Ten more adds than kHoverDustMax; once the buffer holds 2,049 puffs, further adds are
    // dropped.
    for (int i = 0; i < kHoverDustMax + 10; ++i) HoverDust_Add(Vector{}, Vector{}, 0.0f);
    EXPECT_EQ(HoverDust_Count(), 2049) << "room for 2,049 puffs";
}

TEST_F(HoverCraftTest, NetworkStateRoundTripPadAndShortRecord) {
    HoverCraftClass& cls = NewHoverClass();
    HoverCraft* sender = NewHover(cls);
    // Fields in order: steering 0.5, pitch -0.25, strafe 1, throttle -1, boost and jump set, eject
    // and the last two clear.
    sender->controls = CraftControls{0.5f, -0.25f, 1.0f, -1.0f, 1, 1, 0, 0, 0};
    sender->euler.velocity = Vector{3.0f, 0.0f, -2.5f};
    uint8_t buffer[64] = {};
    int32_t length = 0;
    sender->PackNetState(buffer, length);
    // The record is kHoverNetStateSize plus 3 bytes, and byte 17 is a pad written as zero.
    ASSERT_EQ(length, kHoverNetStateSize + 3);
    EXPECT_EQ(buffer[17], 0) << "the pad byte";

    HoverCraft* receiver = NewHover(cls, nullptr, 700.0f, 700.0f);
    const DVector placed = receiver->entity->local.posit;
    // Unpacking must leave x and z alone, because the receiver's position comes from the record's
    // transform.
    receiver->UnpackNetState(buffer, length);
    // The state's own 8.8 position (clamped to 127 m) never moves the craft: the record's
    // transform placed it.
    EXPECT_EQ(receiver->entity->local.posit.x, placed.x);
    EXPECT_EQ(receiver->entity->local.posit.z, placed.z);
    // Steering, pitch and velocity come back within 0.01 after quantising, while the ±1 and on/off
    // fields come back exactly.
    EXPECT_NEAR(receiver->controls.steering, 0.5f, 0.01f);
    EXPECT_NEAR(receiver->controls.pitch, -0.25f, 0.01f);
    EXPECT_EQ(receiver->controls.strafe, 1.0f);
    EXPECT_EQ(receiver->controls.throttle, -1.0f);
    EXPECT_EQ(receiver->controls.boost, 1);
    EXPECT_EQ(receiver->controls.jump, 1);
    EXPECT_EQ(receiver->controls.eject, 0);
    EXPECT_NEAR(receiver->euler.velocity.x, 3.0f, 0.01f);
    // Speed is rebuilt from the unpacked velocity: sqrt(3² + 2.5²) ≈ 3.905.
    EXPECT_NEAR(receiver->euler.speed, std::sqrt(9.0f + 6.25f), 0.01f);

    buffer[17] = 0xAB;  // a peer's pad is ignored
    receiver->controls.throttle = 0.0f;
    receiver->UnpackNetState(buffer, length);
    EXPECT_EQ(receiver->controls.throttle, -1.0f);

    const DVector before = receiver->entity->local.posit;
    receiver->controls.throttle = 0.25f;
    // One byte short of a full record: the state must be left as it was.
    receiver->UnpackNetState(buffer, kHoverNetStateSize + 2);
    EXPECT_EQ(receiver->controls.throttle, 0.25f) << "a short record changes nothing";
    EXPECT_EQ(receiver->entity->local.posit.x, before.x);
}

TEST_F(HoverCraftTest, NetworkPriority) {
    HoverCraftClass& cls = NewHoverClass();
    HoverCraft* craft = NewHover(cls);
    struct Case {
        const char* what;
        std::function<void(HoverCraft*)> set;
        float time, distance, expected;
    } cases[] = {
        {"elapsed time only", [](HoverCraft* c) { c->SetAiProcess(new DriverProcess); }, 3.0f, 250.0f, 3.0f},
        {"below zero health", [](HoverCraft* c) { c->healthRatio = -0.1f; c->SetAiProcess(new DriverProcess); }, 1.0f, 300.0f, 10.0f},
        {"distance term", [](HoverCraft* c) { c->SetAiProcess(new DriverProcess); }, 1.0f, 200.0f, 2.0f},
        {"speed changed", [](HoverCraft* c) { c->euler.speed = 2.0f; }, 1.0f, 200.0f, 3.0f},
        {"at rest without a process", [](HoverCraft*) {}, 1.0f, 250.0f, 0.0f},
        {"moved controls", [](HoverCraft* c) { c->SetAiProcess(new DriverProcess); c->controls.throttle = 0.5f; c->controls.steering = -0.5f; c->controls.boost = 1; }, 1.0f, 250.0f, 1.3f},
        {"the user's craft", [](HoverCraft* c) { c->MakeUser(); c->SetAiProcess(new DriverProcess); }, 1.0f, 250.0f, 1.2f},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh craft, deleted after its check so cases don't share state.
        HoverCraft* fresh = NewHover(cls, nullptr, 700.0f, 700.0f);
        fresh->lastSendTime = 0.0f;
        c.set(fresh);
        EXPECT_NEAR(fresh->GetNetPriority(c.time, c.distance), c.expected, 1e-4f) << c.what;
        delete fresh;
    }
    // A fired weapon adds 1.
    static Weapon* const kFired = reinterpret_cast<Weapon*>(0x10);
    Seam_Weapons().weaponChanged = [](const Weapon* w) { return w == kFired; };
    craft->SetAiProcess(new DriverProcess);
    craft->hardpoints = new HardpointList(craft);
    craft->hardpoints->weapons[2] = kFired;
    // The same case as "elapsed time only" at time 1 gives 1; the changed weapon raises it to 2.
    EXPECT_NEAR(craft->GetNetPriority(1.0f, 250.0f), 2.0f, 1e-4f);
    craft->hardpoints->weapons[2] = nullptr;
}

TEST_F(HoverCraftTest, CommandListFollowsTheTeam) {
    HoverCraftClass& cls = NewHoverClass();
    GameObjectClass& plain = NewClass();
    HoverCraft* craft = NewHover(cls);
    craft->pilotClass = &cls;
    // The menu codes are rebuilt on every call, after each change to the team.
    auto entries = [&] { return MenuCodes(craft); };
    craft->teamRecord = nullptr;
    // With no team record there are eleven entries: 1, 2 and 10, then -1 for every other place.
    EXPECT_EQ(entries(), (std::vector<int>{1, 2, 10, -1, -1, -1, -1, -1, -1, -1, -1})) << "no team record";

    TeamRecord* team = TeamRecord::Get(1);
    ASSERT_NE(team, nullptr);
    craft->teamRecord = team;
    GameObject* builder = Build(plain, 1);
    team->SetSlot(3, builder);
    // The craft is left short of health and ammo, so an armory in slot 3 would have something to
    // deliver.
    craft->curHealth = craft->maxHealth - 1.0f;
    craft->curAmmo = craft->maxAmmo - 1;
    EXPECT_EQ(entries(), (std::vector<int>{1, 2, 10, -1, -1, -1, -1, -1, -1, -1, -1}))
        << "a plain object in slot 3 is no armory that could deliver";
    craft->curHealth = craft->maxHealth;
    craft->curAmmo = craft->maxAmmo;
    team->SetSlot(3, nullptr);
    // Depots in slots 62 and 72 fill places 5 and 10 with codes 5 and 8. Health and ammo were
    // first restored to full.
    team->SetSlot(62, builder);
    team->SetSlot(72, builder);
    EXPECT_EQ(entries(), (std::vector<int>{1, 2, 10, -1, -1, 5, -1, -1, -1, -1, 8})) << "depots in 60..64 and 70..74";
    team->SetSlot(62, nullptr);
    team->SetSlot(72, nullptr);
    HoverCraft* deployed = NewHover(cls, nullptr, 700.0f, 700.0f);
    // A craft with deployState 2 in slot 1 also fills the last place with 8.
    deployed->deployState = 2;
    team->SetSlot(1, deployed);
    EXPECT_EQ(entries().back(), 8) << "a deployed craft in slot 1";
}

TEST_F(HoverCraftTest, OldStreamsDropTheLegacyHandlingBlock) {
    bool ok = false;
    // Writes a stream of 15 floats and 6 vectors, the legacy handling block, followed by the
    // illumination float.
    const std::string bytes = CaptureFields(true, [](FILE* f) {
        bool good = true;
        const float legacy = 9.0f;
        const Vector v{1.0f, 2.0f, 3.0f};
        for (int i = 0; i < 15; ++i) good = good && Field_WriteFloat(f, &legacy, 4, "");
        for (int i = 0; i < 6; ++i) good = good && Field_WriteVector(f, &v, 12, "");
        const float illumination = 0.75f;
        return good && Field_WriteFloat(f, &illumination, 4, "illumination");
    }, &ok);
    ASSERT_TRUE(ok);
    HoverCraftClass& cls = NewHoverClass();
    HoverCraft* craft = NewHover(cls);
    struct Case {
        int32_t version;
        float illumination;
    } cases[] = {{1019, 0.75f}, {1025, 0.75f}, {1026, 9.0f}};
    for (const Case& c : cases) {
        FieldReadScope scope(bytes, true, c.version);
        craft->illumination = 0.0f;
        // Load fails because the stream stops after illumination, but illumination is read before
        // it fails.
        EXPECT_FALSE(craft->Load()) << "the stream ends inside the object";
        EXPECT_EQ(craft->illumination, c.illumination) << c.version;
    }
}

}  // namespace
