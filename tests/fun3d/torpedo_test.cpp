// The torpedo: its class, its probes, how it skims the ground and turns, how it dies and blows
// up, its engine sound and its saved fields in every layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "class_fixture.h"
#include "collision/collision.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/shake.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectpool.h"
#include "support/field_stream.h"
#include "odfkeys.h"
#include "terrain_writer.h"
#include "torpedo_definitions.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "weapons/torpedo.h"
#include "weapons/weapon.h"
#include "weapons/weaponsinstall.h"
#include "support/flat_ground.h"

namespace {

// `Launch` and `Height` measure heights from this floor, so a height given to them is the distance
// above the ground.
constexpr float kGround = 30.0f;  // the flat map's height
// The step length of 30 updates a second, used wherever a test runs the torpedo frame by frame.
constexpr float kDt = 1.0f / 30.0f;

// Records what the audio and cockpit seams were asked to do. `sounds` holds one entry for each
// loop started, and `stops` counts stop requests. `hasListener` and `listener` are what the camera
// seam reports.
struct Calls {
    std::vector<std::string> sounds;  // "name/flags/header"
    int stops = 0;
    float steer = 0.0f;
    bool hasListener = false;
    Vector listener{};
};
Calls g_calls;

// Converts the entity's position, held in a `DVector`, to a float `Vector` so it can be compared
// with other float positions.
Vector PositionOf(const Entity* e) {
    return Vector{static_cast<float>(e->local.posit.x), static_cast<float>(e->local.posit.y),
                  static_cast<float>(e->local.posit.z)};
}

class TorpedoTest : public ClassFixture {
protected:
    void SetUp() override {
        ClassFixture::SetUp();
        g_calls = Calls{};
        GameObject_InstallClassFunctions();
        Weapons_InstallSeam();
        // Returns a non-null handle, so the torpedo treats the engine loop as started and keeps it
        // in `engineLoop`.
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t flags, int header) -> void* {
            g_calls.sounds.push_back(std::string(name) + "/" + std::to_string(flags) + "/" + std::to_string(header));
            return &g_calls;
        };
        Seam_Audio().soundStopAttached = [](Entity*) {
            ++g_calls.stops;
            return true;
        };
        // Copies the listener's position out and reports whether there is a listener at all. With
        // none, the engine is never heard.
        Seam_Cockpit().cameraPosition = [](Vector* out) {
            *out = g_calls.listener;
            return g_calls.hasListener;
        };
        Seam_Net().isNetworkGame = [] { return false; };
        // Fills the random table from a constant, so the placement of bursts and similar random
        // choices repeat from run to run.
        Random_FillTableFrom([] { return 12345; });
    }

    void TearDown() override {
        // Live ordnance, explosions and weapons are removed before the classes they point to are
        // freed further down.
        Ordnance_DeleteAll();
        Explosion_Manager().MissionEnd();
        Explosion_Manager().MissionCleanup();
        ClassFixture::TearDown();
        Weapons_InstallSeam();
        ExplosionClass_FreeAll();
        Weapon_DeleteAll();
        OrdnanceClass_FreeAll();
        WeaponClass_FreeAll();
        Classfnc_ResetOwners();
        Collision_Shutdown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        ExplosionManager_Reset();
    }

    // The sample world on a flat 1280 m map, plus the test's torpedo "ttorp".
    void Install(const content::TorpedoValues& values) {
        // Builds the torpedo's definition text from the values and adds it beside the flat-ground
        // records as `ttorp.odf`. An error in the values fails the test at this point.
        std::string text, error;
        ASSERT_TRUE(content::TorpedoDefinitionText(values, &text, &error)) << error;
        std::vector<content::ArchiveRecord> more = FlatGroundRecords(kGround);
        more.push_back({"ttorp.odf", text, true, 0});
        InstallWorld(more);
        ASSERT_NO_FATAL_FAILURE(LoadFlatGround());
        Collision_Init();
        // Mission set-up creates the standard secondary explosion class. The death tests count
        // bursts of that class, so its absence stops the test here.
        Explosion_Manager().MissionSetup();
        ASSERT_NE(Explosion_Manager().stdExplosionSec, nullptr);
    }
    static content::TorpedoValues Plain() {
        // Only the geometry, health, blast and engine sound are given. All handling values fall
        // back to the class defaults.
        content::TorpedoValues v;
        v.geometry = "gvtorp";
        v.health = 100;
        v.blast = "xtorp";
        v.engineSound = "engthrst.wav";
        return v;
    }

    // A torpedo on team 1 at the height above the ground, heading along +z (or the yaw).
    Torpedo* Launch(float height, const char* name = "ttorp", float x = 640.0f, float z = 200.0f) {
        // The identity matrix faces the torpedo along +z. It is built on team 1, and the
        // `dynamic_cast` gives null if the named class does not build a `Torpedo`.
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, kGround + height, z};
        return dynamic_cast<Torpedo*>(GameObjectClass::Build(GameObjectClass::Find(name), m, 1, false, 0, nullptr));
    }
    static float Height(const Torpedo* t) { return static_cast<float>(t->entity->local.posit.y) - kGround; }

    static int Count(const ExplosionClass* cls) {
        int n = 0;
        for (const Explosion* e : Explosion_LiveList()) n += e->explosionClass == cls ? 1 : 0;
        return n;
    }
    static const Explosion* Newest(const ExplosionClass* cls) {
        for (const Explosion* e : Explosion_LiveList())
            if (e->explosionClass == cls) return e;
        return nullptr;
    }
};

// ---- the class ------------------------------------------------------------------------------

TEST_F(TorpedoTest, TheKindIsAPowerUpCarryingItsHandlingValues) {
    // Every handling value differs from its default here, so the copied values below show that
    // each key was read from the file.
    content::TorpedoValues v = Plain();
    v.hoverHeight = 2.0f;
    v.levelGain = 30.0f;
    v.spinDamping = 4.0f;
    v.cruiseSpeed = 40.0f;
    v.maxAccel = 15.0f;
    v.turnRate = 2.5f;
    v.turnTorque = 6.0f;
    v.lifetime = 12.0f;
    Install(v);
    auto* prototype = dynamic_cast<TorpedoClass*>(GameObjectClass_FindPrototype("torpedo"));
    ASSERT_NE(prototype, nullptr) << "the stand-in kind is replaced";
    EXPECT_EQ(prototype->signature, Signature("TORP"));
    EXPECT_EQ(prototype->category, kCategoryPowerUp);
    const float defaults[] = {prototype->hoverHeight, prototype->levelGain, prototype->spinDamping,
                              prototype->cruiseSpeed, prototype->maxAccel,  prototype->turnRate,
                              prototype->turnTorque,  prototype->lifetime};
    // The prototype's defaults, in the same order as the list above: hover 1, level gain 20, spin
    // damping 5, cruise 25, max accel 10, turn rate 1, torque 5, lifetime 60.
    const float expected[] = {1.0f, 20.0f, 5.0f, 25.0f, 10.0f, 1.0f, 5.0f, 60.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(defaults[i], expected[i]) << i;

    auto* cls = dynamic_cast<TorpedoClass*>(GameObjectClass::Find("ttorp"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->blastClass, ExplosionClass::Find("xtorp"));
    EXPECT_STREQ(cls->engineSound, "engthrst.wav");

    Torpedo* t = Launch(1.0f);
    ASSERT_NE(t, nullptr);
    const float copied[] = {t->hoverHeight, t->levelGain, t->spinDamping, t->cruiseSpeed,
                            t->maxAccel,    t->turnRate,  t->turnTorque,  t->lifetime};
    const float fromFile[] = {2.0f, 30.0f, 4.0f, 40.0f, 15.0f, 2.5f, 6.0f, 12.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(copied[i], fromFile[i]) << i;
    // The scale reaches from the level gain to the turn torque only.
    t->Scale(0.5f);
    // At scale 0.5 the hover height 2 and the lifetime 12 stay as they were. Every value from the
    // level gain to the turn torque halves: 30 → 15, 4 → 2, 40 → 20, 15 → 7.5, 2.5 → 1.25, 6 → 3.
    const float scaled[] = {t->hoverHeight, t->levelGain, t->spinDamping, t->cruiseSpeed,
                            t->maxAccel,    t->turnRate,  t->turnTorque,  t->lifetime};
    const float halved[] = {2.0f, 15.0f, 2.0f, 20.0f, 7.5f, 1.25f, 3.0f, 12.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(scaled[i], halved[i]) << i;

    // A file without the torpedo's keys keeps the prototype's values.
    content::TorpedoValues bare;
    // With no handling values set, the generated text contains no cruise-speed key, which leaves
    // the class on the prototype's value.
    bare.geometry = "gvtorp";
    std::string text, error;
    ASSERT_TRUE(content::TorpedoDefinitionText(bare, &text, &error)) << error;
    EXPECT_EQ(text.find(content::KeyText(kOdfTorpedoCruiseSpeed)), std::string::npos);
}

TEST_F(TorpedoTest, ProbesSitOnTheLowerCornersAndTheMiddlesOfTheLongSides) {
    // There are six probes: the four corners of the box's bottom face, then the middles of the two
    // long sides at the bottom. Bounds radius 2 and centre (0, 1, 0) are used only when the class
    // has no measured box.
    Install(Plain());
    TorpedoClass cls("torpedo", Signature("TORP"), kCategoryPowerUp);
    Entity* e = NewRoot(1);
    e->boundsCentre = Vector{0.0f, 1.0f, 0.0f};
    e->boundsRadius = 2.0f;
    // The first case uses the box's own bottom y of -0.5 and its middle z, (-3 + 5) / 2 = 1. The
    // second uses a cube of half-side 2 around the centre, so y is 1 - 2 = -1, x and z are ±2, and
    // the middle z is 0.
    struct Case {
        const char* what;
        Vector lo, hi;
        float radius;
        Vector expected[6];
    } cases[] = {
        {"the class's box",
         {-1.0f, -0.5f, -3.0f},
         {1.0f, 0.5f, 5.0f},
         2.0f,
         {{-1, -0.5f, -3}, {1, -0.5f, -3}, {-1, -0.5f, 5}, {1, -0.5f, 5}, {-1, -0.5f, 1}, {1, -0.5f, 1}}},
        {"no measured box: a cube round the bounds",
         {0, 0, 0},
         {0, 0, 0},
         kClassRadiusUnknown,
         {{-2, -1, -2}, {2, -1, -2}, {-2, -1, 2}, {2, -1, 2}, {-2, -1, 0}, {2, -1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cls.boxMin = c.lo;
        cls.boxMax = c.hi;
        cls.sphereRadius = c.radius;
        Vector out[6];
        Torpedo_ProbePoints(&cls, e, out);
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(out[i].x, c.expected[i].x) << i;
            EXPECT_FLOAT_EQ(out[i].y, c.expected[i].y) << i;
            EXPECT_FLOAT_EQ(out[i].z, c.expected[i].z) << i;
        }
    }
    // A built torpedo carries its class's probes.
    Torpedo* t = Launch(1.0f);
    // The probes are stored on the torpedo when it is built. They must equal what its class and
    // entity give now.
    Vector expected[6];
    Torpedo_ProbePoints(t->objClass, t->entity, expected);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(t->probes[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(t->probes[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(t->probes[i].z, expected[i].z) << i;
    }
}

// ---- motion ---------------------------------------------------------------------------------

TEST_F(TorpedoTest, OverAFlatFloorItSettlesAtItsHoverHeightAtCruiseSpeed) {
    // One start above the hover height, one on it and one below it. After 300 steps, ten seconds,
    // all three must have converged to it.
    content::TorpedoValues v = Plain();
    v.hoverHeight = 2.5f;
    Install(v);
    struct Case {
        float start;
    } cases[] = {{6.0f}, {2.5f}, {0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Torpedo* t = Launch(c.start);
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < 300; ++i) t->Update(kDt);
        EXPECT_NEAR(Height(t), 2.5f, 0.02f);
        EXPECT_NEAR(t->euler.velocity.y, 0.0f, 0.02f);
        // Cruise speed 25 is the prototype default, since `Plain` sets no cruise speed.
        EXPECT_NEAR(t->euler.speed, 25.0f, 0.05f) << "it drives at its cruise speed";
        EXPECT_NEAR(t->entity->local.up.y, 1.0f, 1e-3f) << "level";
        EXPECT_NEAR(t->entity->local.front.z, 1.0f, 1e-3f) << "straight on without steering";
        EXPECT_EQ(t->entity->flags & kEntityDead, 0u);
        // Each torpedo is removed before the next case launches another one at the same spot.
        t->TearDown();
    }
}

TEST_F(TorpedoTest, AStepOfNoTimeMovesNothingAndStaysFinite) {
    Install(Plain());
    // A zero step must leave the position alone and keep the vertical velocity exactly. The z
    // velocity must stay finite, so nothing is divided by the zero step.
    Torpedo* t = Launch(3.0f);
    t->SetVelocity(Vector{1.0f, -2.0f, 5.0f});
    const Matrix before = t->entity->local;
    t->Update(0.0f);
    EXPECT_EQ(t->entity->local.posit.y, before.posit.y);
    EXPECT_EQ(t->entity->local.posit.z, before.posit.z);
    EXPECT_FLOAT_EQ(t->euler.velocity.y, -2.0f);
    EXPECT_TRUE(std::isfinite(t->euler.velocity.z));
    t->Update(kDt);
    EXPECT_TRUE(std::isfinite(t->entity->local.posit.y));
}

// The expected yaw rate is steer × turn rate: 1 × 1.5 = 1.5 and -0.5 × 1.5 = -0.75. Ninety steps,
// three seconds, are given to reach it.
TEST_F(TorpedoTest, TheBrainsSteeringTurnsItUpToItsTurnRate) {
    content::TorpedoValues v = Plain();
    v.turnRate = 1.5f;
    Install(v);
    struct Case {
        float steer;
        float yawRate;  // reached, in the torpedo's own axes
    } cases[] = {{1.0f, 1.5f}, {-0.5f, -0.75f}, {0.0f, 0.0f}};
    float firstSign = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        g_calls.steer = c.steer;
        Torpedo* t = Launch(1.0f);
        // Its brain writes the steering into the control record.
        t->vehicle->controls[0] = c.steer;
        for (int i = 0; i < 90; ++i) t->Update(kDt);
        // The sign convention of the yaw axis is not fixed here. Magnitudes are compared, and the
        // signs only have to be opposite between the positive and negative cases.
        EXPECT_NEAR(std::fabs(t->euler.angularVelocity.y), std::fabs(c.yawRate), 0.01f);
        if (c.steer > 0.0f) firstSign = t->euler.angularVelocity.y > 0.0f ? 1.0f : -1.0f;
        if (c.steer < 0.0f) {
            EXPECT_LT(t->euler.angularVelocity.y * firstSign, 0.0f) << "the other way";
        }
        t->TearDown();
    }
}

TEST_F(TorpedoTest, AProbeMeetingTheGroundBouncesItUp) {
    // Starting 0.3 above the floor and falling at 20 m/s, the probes reach the ground within the
    // 0.05 s step. Reflected and halved, the vertical speed is at most +10.
    Install(Plain());
    Torpedo* t = Launch(0.3f);
    t->SetVelocity(Vector{0.0f, -20.0f, 0.0f});
    t->Update(0.05f);
    EXPECT_GT(t->euler.velocity.y, 0.0f) << "reflected off the terrain";
    EXPECT_LT(t->euler.velocity.y, 10.0f) << "and halved";
    EXPECT_EQ(t->vehicle->contact.hit, 0) << "the contact is spent";
    EXPECT_EQ(t->entity->flags & kEntityDead, 0u) << "the ground does not kill it";
}

TEST_F(TorpedoTest, AHiddenTargetIsDropped) {
    Install(Plain());
    for (bool hidden : {false, true}) {
        // `aimed` is launched 20 m to the side and 60 m ahead. Setting entity flag 0x1 on it is
        // what makes the torpedo drop the target within one update.
        Torpedo* t = Launch(1.0f);
        Torpedo* aimed = Launch(1.0f, "ttorp", 660.0f, 260.0f);
        if (hidden) aimed->entity->flags |= 0x1;
        t->SetTarget(aimed);
        t->Update(kDt);
        EXPECT_EQ(t->target, hidden ? 0u : aimed->GetObjHandle()) << hidden;
        t->TearDown();
        aimed->TearDown();
    }
}

// ---- contacts and death ---------------------------------------------------------------------

TEST_F(TorpedoTest, ContactsReflectAndHalveItsVelocityAndItsOwnTargetKillsIt) {
    // The contact normal is -z at x 641, one metre off the torpedo's x of 640. Velocity (2, 0, 10)
    // reflects to z -10 and halves to -5, x halves to 1, and the offset produces a yaw.
    Install(Plain());
    Torpedo* t = Launch(1.0f);
    Torpedo* aimed = Launch(1.0f, "ttorp", 640.0f, 203.0f);
    Torpedo* other = Launch(1.0f, "ttorp", 645.0f, 203.0f);
    t->SetTarget(aimed);
    CollisionBody contact{};
    CollisionBody_Init(contact);
    contact.hit = 1;
    contact.normal = Vector{0.0f, 0.0f, -1.0f};
    contact.point = Vector{641.0f, kGround + 1.0f, 202.0f};

    t->SetVelocity(Vector{2.0f, 0.0f, 10.0f});
    t->OnContact(other->entity, &contact, nullptr);
    EXPECT_FLOAT_EQ(t->euler.velocity.z, -5.0f) << "reflected and halved";
    EXPECT_FLOAT_EQ(t->euler.velocity.x, 1.0f);
    EXPECT_NE(t->euler.angularVelocity.y, 0.0f) << "an off-centre contact turns it";
    EXPECT_EQ(t->entity->flags & kEntityDead, 0u) << "another object does not kill it";

    // Contact with its own target kills it at once with no death timer left. The next update
    // therefore sets off the blast without any bursts and removes the torpedo from handle lookup.
    t->OnContact(aimed->entity, &contact, nullptr);
    EXPECT_EQ(t->entity->flags & kEntityDead, kEntityDead);
    EXPECT_EQ(t->deathBurstTimer, 0.0f);
    const int bursts = Count(Explosion_Manager().stdExplosionSec);
    const uint32_t handle = t->GetObjHandle();
    t->Update(kDt);
    EXPECT_EQ(Count(Explosion_Manager().stdExplosionSec), bursts) << "no bursts";
    EXPECT_EQ(Count(ExplosionClass::Find("xtorp")), 1) << "its blast goes off at once";
    EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
    aimed->TearDown();
    other->TearDown();
}

TEST_F(TorpedoTest, RunningIntoItsTargetCraftItBlowsUpOnItAndDamagesIt) {
    // The sample torpedo skims 1.5 above the ground, settled there long before it reaches the
    // craft 90 m on; the craft rests on the ground (as an empty one settles) or hovers. The
    // collision pass alone must bring the two together.
    content::TorpedoValues v = Plain();
    // The craft stands 90 m ahead (z 290 against 200). At 30 m/s that takes about 3 s, roughly 90
    // frames, which is under the 120-frame bound checked below.
    v.hoverHeight = 1.5f;
    Install(v);
    // The frame time is fixed to the test's step, presumably for the object and collision code
    // that reads it rather than taking the step as an argument.
    Objkr_Services().frameTime = [] { return kDt; };
    GameObject_CreateGrid();
    const ExplosionClass* blast = ExplosionClass::Find("xtorp");
    struct Case {
        const char* what;
        float craftHeight;
    } cases[] = {{"a landed craft", 0.1f}, {"a hovering craft", 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing explosions at the start of each case makes the blast count start from zero.
        Explosion_Manager().MissionCleanup();
        Matrix m = kIdentityMatrix;
        m.posit = DVector{640.0, kGround + c.craftHeight, 290.0};
        GameObject* craft = GameObjectClass::Build(GameObjectClass::Find("avtank"), m, 2, false, 0, nullptr);
        ASSERT_NE(craft, nullptr);
        // Built at its hover height; set where the case has it.
        craft->entity->local.posit.y = kGround + c.craftHeight;
        // After moving the craft by hand, its sphere is refreshed so the collision pass tests it
        // at the height the case gives.
        craft->UpdateSphere();
        const float healthBefore = craft->curHealth;
        Torpedo* t = Launch(1.5f);
        t->SetVelocity(Vector{0.0f, 0.0f, 30.0f});
        t->SetTarget(craft);
        const uint32_t handle = t->GetObjHandle();
        // The grid is refreshed once after both objects exist, so the collision pass can find
        // them.
        GameObject_UpdateGrid();
        int frames = 0;
        // Dying it is no longer found by its handle, but it steps until its blast goes off.
        for (; frames < 150 && Count(blast) == 0; ++frames) {
            // Collision runs before the torpedo's own update in each frame. The loop stops as soon
            // as one blast exists, or after 150 frames.
            Collision_ProcessFrame();
            t->Update(kDt);
        }
        EXPECT_EQ(GameObject::FromHandle(handle), nullptr) << "it is gone";
        EXPECT_LT(frames, 120) << "about the time it needs to cover the 90 m";
        EXPECT_EQ(Count(blast), 1) << "its blast goes off";
        EXPECT_EQ(Count(Explosion_Manager().stdExplosionSec), 0) << "at once, without sputtering";
        EXPECT_LT(craft->curHealth, healthBefore) << "and the blast damages the craft";
        Explosion_Manager().MissionEnd();
        craft->TearDown();
    }
    GameObject_FreeGrid();
}

TEST_F(TorpedoTest, WhenItsLifeRunsOutOrItIsShotDownItBurstsThenBlowsUp) {
    // With a lifetime of 1 s and steps of 0.125 s, eight steps use up exactly 1.0 s of life.
    content::TorpedoValues v = Plain();
    v.lifetime = 1.0f;
    Install(v);
    const ExplosionClass* burst = Explosion_Manager().stdExplosionSec;
    const ExplosionClass* blast = ExplosionClass::Find("xtorp");
    constexpr float kStep = 0.125f;  // exact in binary: the life runs out on a known step
    struct Case {
        const char* what;
        bool shot;
        bool remote;
    } cases[] = {{"life runs out", false, false}, {"life runs out, remote", false, true}, {"shot down", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Explosion_Manager().MissionCleanup();
        Torpedo* t = Launch(1.0f);
        // A torpedo owned by another machine goes through the same bursts but never sets off its
        // own blast.
        if (c.remote) t->ownership = kNetOwnedRemote;
        const uint32_t handle = t->GetObjHandle();
        if (c.shot) {
            DamageInfo hit{};
            hit.amount = 500.0f;
            t->TakeDamage(&hit, nullptr);
            // 500 damage against 100 health only requests destruction. The bursts and blast then
            // follow over the next updates, as in the other cases.
            EXPECT_NE(t->entity->flags & kEntityDestroyRequested, 0u);
        } else {
            // Alive while at least a step of life is left (the eighth step leaves none).
            for (int i = 0; i < 8; ++i) {
                t->Update(kStep);
                ASSERT_EQ(t->entity->flags & kEntityDead, 0u) << i;
            }
        }
        EXPECT_EQ(Count(burst), 0);
        // Then dying, and each update of the half second of dying makes one small burst near it.
        for (int i = 1; i <= 4; ++i) {
            // Dying lasts four 0.125 s steps, half a second, with one burst each. A local torpedo
            // sets off its blast on the fourth step and is gone after it, so the loop stops before
            // reading it.
            SCOPED_TRACE(i);
            t->Update(kStep);
            EXPECT_EQ(Count(burst), i);
            EXPECT_EQ(Count(blast), c.remote || i < 4 ? 0 : 1) << "the blast after the bursts";
            if (i == 4 && !c.remote) break;
            ASSERT_NE(GameObject::FromHandleRaw(handle), nullptr);
            EXPECT_NE(t->entity->flags & (kEntityDead | kEntityDestroyRequested), 0u);
            const Vector at = PositionOf(t->entity);
            const Vector b = PositionOf(Newest(burst)->entity);
            // Each burst lies within 0.7 of the torpedo's radius of its position along every axis.
            // The 1e-3 allows for float rounding.
            const float reach = 0.7f * t->radius + 1e-3f;
            EXPECT_LE(std::fabs(b.x - at.x), reach);
            EXPECT_LE(std::fabs(b.y - at.y), reach);
            EXPECT_LE(std::fabs(b.z - at.z), reach);
        }
        if (c.remote) {
            // Another machine's torpedo waits for its owner's word.
            t->Update(kStep);
            EXPECT_EQ(Count(burst), 4);
            EXPECT_EQ(Count(blast), 0);
            EXPECT_NE(GameObject::FromHandleRaw(handle), nullptr);
            t->TearDown();
        } else {
            EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
        }
    }
}

TEST_F(TorpedoTest, TheBlastIsTheLaunchersWhileItLivesAndScorchesOnlyNearTheGround) {
    Install(Plain());
    const ExplosionClass* blast = ExplosionClass::Find("xtorp");
    struct Case {
        const char* what;
        bool launcher;
        float height;
        bool scorched;
    } cases[] = {
        {"launched, low", true, 2.0f, true},
        {"launcher gone, high", false, 8.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Explosion_Manager().MissionCleanup();
        Torpedo* t = Launch(c.height, "ttorp", 640.0f, 400.0f);
        Torpedo* launcher = Launch(1.0f, "ttorp", 700.0f, 400.0f);
        // With a last attacker set, the blast's owner is the attacker's entity. Without one it is
        // the torpedo's own entity, captured before `Destroy`.
        if (c.launcher) t->SetLastAttacker(launcher);
        Entity* own = t->entity;
        const int i = 64, k = 40;
        // One terrain cell's light is read before and after the blast. It changes only when the
        // torpedo blows up 2 m above the ground, not 8 m above it.
        const uint8_t lightBefore = Terrain_GetCellLight(i, k);
        t->Destroy();
        const Explosion* e = Newest(blast);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->owner, c.launcher ? launcher->entity : own);
        EXPECT_EQ(Terrain_GetCellLight(i, k) != lightBefore, c.scorched);
        Explosion_Manager().MissionEnd();
        launcher->TearDown();
    }
}

// ---- sound and network ----------------------------------------------------------------------

TEST_F(TorpedoTest, TheEngineIsHeardNearTheListenerOnly) {
    Install(Plain());
    Torpedo* t = Launch(1.0f);
    g_calls.hasListener = true;
    struct Step {
        float distance;  // from the torpedo, along x
        size_t played;   // loops started so far
        int stops;       // stops so far
    } steps[] = {{100.0f, 1, 0}, {140.0f, 1, 0}, {160.0f, 1, 1}, {200.0f, 1, 1}, {20.0f, 2, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.distance);
        const Vector at = PositionOf(t->entity);
        // The torpedo moves by under a metre in a step.
        g_calls.listener = Vector{at.x + s.distance, at.y, at.z};
        t->Update(kDt);
        EXPECT_EQ(g_calls.sounds.size(), s.played);
        EXPECT_EQ(g_calls.stops, s.stops);
    }
    // The last entry records the flags 2049 and the header 45 that the engine loop was started
    // with.
    EXPECT_EQ(g_calls.sounds.back(), "engthrst.wav/2049/45");
    // Joining a team while the engine runs stops it (no loop is left without its owner); the
    // next update starts it again, louder on the user's side.
    t->SetTeam(2);
    // `SetTeam` stops the running loop and clears `engineLoop`. Once the torpedo is flagged as the
    // user's, the next start uses header 65 instead of 45.
    EXPECT_EQ(g_calls.stops, 2);
    EXPECT_EQ(t->engineLoop, nullptr);
    t->entity->flags |= kEntityUser;
    g_calls.listener = PositionOf(t->entity);
    t->Update(kDt);
    ASSERT_EQ(g_calls.sounds.size(), 3u);
    EXPECT_EQ(g_calls.sounds.back(), "engthrst.wav/2049/65");
    // Leaving its team stops the engine first.
    t->LeaveTeam();
    // The engine was playing again after the update, so leaving the team is the third stop.
    EXPECT_EQ(g_calls.stops, 3);
    EXPECT_EQ(t->engineLoop, nullptr);
    // Without a listener nothing is heard.
    g_calls.hasListener = false;
    // Rejoining the team with no listener starts nothing, so the count of loops stays at 3.
    t->SetTeam(1);
    t->Update(kDt);
    EXPECT_EQ(g_calls.sounds.size(), 3u);
}

TEST_F(TorpedoTest, ItsNetworkPriorityGrowsWithTimeAndNearness) {
    Install(Plain());
    Torpedo* t = Launch(1.0f);
    t->lastSendTime = 4.0f;
    // The expected values fit (time - last send + 1) + (250 - distance) × 0.02. Here (10 - 4 + 1)
    // + 150 × 0.02 = 7 + 3 = 10, and at 12 s and 250 m it is 9 + 0 = 9.
    EXPECT_FLOAT_EQ(t->GetNetPriority(10.0f, 100.0f), (250.0f - 100.0f) * 0.02f + 7.0f);
    EXPECT_FLOAT_EQ(t->GetNetPriority(12.0f, 250.0f), 9.0f);
    // An earlier time than the last one seen becomes the base.
    EXPECT_FLOAT_EQ(t->GetNetPriority(2.0f, 250.0f), 1.0f);
    // At 2 s, earlier than the stored 4 s, the time is stored as the new base. The priority is
    // then (2 - 2 + 1) + 0 = 1.
    EXPECT_FLOAT_EQ(t->lastSendTime, 2.0f);
}

// ---- saving ---------------------------------------------------------------------------------

// The object's own fields in the layout of the saved games of the given version (1018 to 1030):
// no sprite name, the has-pilot flag before 1030, no perceived team and no weapons.
std::string OldObjectFields(int32_t version, float illumination, int32_t health) {
    // Writes the fields one after another, stopping at the first failed write. For version 1030
    // and up the pilot is an 8-byte id, while older versions get a single has-pilot flag in its
    // place.
    return CaptureFields(false, [&](FILE* f) {
        const Vector pos{640.0f, 31.0f, 200.0f};
        PhysicsState physics{};
        physics.mass_inv = physics.v_mag_inv = 1e30f;
        const uint8_t no = 0;
        const uint32_t zero = 0;
        auto command = [&](FILE* s) {
            uint8_t what[4] = {};
            return Field_WriteInt(s, int32_t{0}, "priority") && Field_WriteBytes(s, what, 4, "what") &&
                   Field_WriteInt(s, int32_t{0}, "who") && Field_WritePointerValue(s, 0, "where") &&
                   Field_WriteInt(s, int32_t{0}, "param");
        };
        bool ok = Field_WriteFloat(f, illumination, "illumination") && Field_WriteVector(f, &pos, 12, "pos") &&
                  Field_WritePhysics(f, &physics, 60, "euler") && Field_WriteInt(f, int32_t{0}, "seqNo") &&
                  Field_WriteBool(f, &no, 1, "isObjective") && Field_WriteBool(f, &no, 1, "isSelected") &&
                  Field_WriteHex(f, &zero, 4, "isVisible") && Field_WriteHex(f, &zero, 4, "seen");
        for (int i = 0; i < 6; ++i) ok = ok && Field_WriteFloat(f, 1.0f, "hit");
        const int32_t healths[2] = {health, 100}, ammo[2] = {0, 0};
        ok = ok && Field_WriteFloat(f, 0.5f, "healthRatio") && Field_WriteLong(f, &healths[0], 4, "curHealth") &&
             Field_WriteLong(f, &healths[1], 4, "maxHealth") && Field_WriteFloat(f, 0.0f, "ammoRatio") &&
             Field_WriteLong(f, &ammo[0], 4, "curAmmo") && Field_WriteLong(f, &ammo[1], 4, "maxAmmo") &&
             command(f) && command(f) && Field_WritePointerValue(f, 0, "undefptr") &&
             Field_WriteBool(f, &no, 1, "isCargo") && Field_WriteInt(f, int32_t{1}, "independence");
        if (version >= 1030) {
            const char pilot[8] = {};
            ok = ok && Field_WriteId(f, pilot, 8, "curPilot");
        } else {
            ok = ok && Field_WriteBool(f, false, "hasPilot");
        }
        return ok;
    });
}

TEST_F(TorpedoTest, ASavedTorpedoLoadsBack) {
    // Mission-file mode is turned off, since a mission file may write no object fields at all.
    Install(Plain());
    SaveGame_SetMissionFile(false);
    Torpedo* saved = Launch(1.0f);
    saved->vehicle->flags = kPowerUpInFlight;
    saved->SetHull(37.0f);
    bool ok = false;
    const std::string bytes = CaptureFields(false, [&](FILE* f) { return saved->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(bytes.find("vhclFlags"), 0u) << "the power-up's fields";
    // A second torpedo at another place and height receives the bytes, so the flags and health
    // read back must come from the load.
    Torpedo* loaded = Launch(2.0f, "ttorp", 700.0f, 300.0f);
    {
        FieldReadScope scope(bytes, false);
        EXPECT_TRUE(loaded->Load());
        EXPECT_EQ(scope.Offset(), scope.Size()) << "every field read";
    }
    EXPECT_EQ(loaded->vehicle->flags, kPowerUpInFlight);
    EXPECT_EQ(loaded->curHealth, 37.0f);
}

TEST_F(TorpedoTest, OlderSavesLoadByTheirVersion) {
    Install(Plain());
    SaveGame_SetMissionFile(false);
    // Eighteen floats, six probe points of three each. The sixth point is (1, 0.25, 0) and the
    // first is (-1, 0, -2), which are the values checked after loading.
    const float block[18] = {-1, 0, -2, 1, 0, -2, -1, 0, 2, 1, 0, 2, -1, 0, 0, 1, 0.25f, 0};
    struct Case {
        int32_t version;
        bool retiredWord;  // one integer ahead of the object's fields
        bool probeBlock;   // six integers and the probe block ahead of them
    } cases[] = {{1030, true, false}, {1028, true, false}, {1027, false, false}, {1019, false, false}, {1018, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string head = CaptureFields(false, [&](FILE* f) {
            bool ok = true;
            if (c.retiredWord) ok = Field_WriteInt(f, int32_t{-7}, "retired");
            if (c.probeBlock) {
                for (int i = 0; i < 6; ++i) ok = ok && Field_WriteInt(f, int32_t{99}, "retired");
                std::string bytes;
                for (float value : block) bytes += Le(value);
                ok = ok && Field_WriteBytes(f, bytes.data(), bytes.size(), "probes");
            }
            return ok;
        });
        Torpedo* t = Launch(1.0f);
        // The flags are set before loading. None of these saves holds vehicle flags, so they must
        // survive the load unchanged.
        t->vehicle->flags = kPowerUpRising;
        const Vector before = t->probes[5];
        {
            // The head and the object fields are read as one input of the case's version. The load
            // must end exactly at its end.
            FieldReadScope scope(head + OldObjectFields(c.version, 0.375f, 61), false, c.version);
            EXPECT_TRUE(t->Load());
            EXPECT_EQ(scope.Offset(), scope.Size()) << "every field read, nothing more";
        }
        EXPECT_FLOAT_EQ(t->illumination, 0.375f);
        EXPECT_EQ(t->curHealth, 61.0f);
        EXPECT_EQ(t->vehicle->flags, kPowerUpRising) << "no vehicle flags in these saves";
        if (c.probeBlock) {
            EXPECT_FLOAT_EQ(t->probes[5].x, 1.0f);
            EXPECT_FLOAT_EQ(t->probes[5].y, 0.25f);
            EXPECT_FLOAT_EQ(t->probes[0].z, -2.0f);
        } else {
            EXPECT_FLOAT_EQ(t->probes[5].y, before.y);
        }
        t->TearDown();
    }
}

TEST_F(TorpedoTest, ABrokenOldProbeBlockFailsTheLoad) {
    Install(Plain());
    SaveGame_SetMissionFile(false);
    struct Case {
        const char* what;
        float bad;
        size_t length;
    } cases[] = {{"a point at no number", std::nanf(""), 72}, {"an endless point", INFINITY, 72}, {"cut short", 0.0f, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = CaptureFields(false, [&](FILE* f) {
            bool ok = true;
            for (int i = 0; i < 6; ++i) ok = ok && Field_WriteInt(f, int32_t{0}, "retired");
            std::string block;
            for (int i = 0; i < 18; ++i) block += Le(i == 7 ? c.bad : 0.5f);
            block.resize(c.length);
            return ok && Field_WriteBytes(f, block.data(), block.size(), "probes");
        });
        Torpedo* t = Launch(1.0f);
        const Vector before = t->probes[2];
        {
            // After the bad block come ordinary 1018 object fields, so only the block can make the
            // load fail.
            FieldReadScope scope(bytes + OldObjectFields(1018, 0.0f, 50), false, 1018);
            EXPECT_FALSE(t->Load());
        }
        EXPECT_FLOAT_EQ(t->probes[2].y, before.y) << "nothing of a bad block is kept";
        t->TearDown();
    }
}

}  // namespace
