/*
 * Tests the power-up objects: resting, falling and guided flight, tilting and turning, pick-ups,
 * weapon mounting, the network grant and state records, send priority, damage, the prototypes,
 * camera pods, saving and activation. SetUp opens a flat map at a known ground height and points
 * the audio, weapon, craft, power-up and network hooks at lambdas that only record into file-scope
 * globals or read them. Each test builds heap-allocated classes and objects and steps them with
 * Update, then reads positions, flags and the globals. TearDown deletes the FakeWeapon objects
 * still left on hardpoints before the base fixture tears the objects down, then frees the terrain
 * and closes the scratch data root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "collision/collision.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "core/seams/audio.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectslot.h"
#include "fun3d/powerup.h"
#include "fun3d/visibility.h"
#include "fun3d_fixture.h"
#include "support/data_root_fixture.h"
#include "support/field_stream.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// OpenFlatGround builds the ground at this height, and NewPowerUp and Height both measure from it,
// so a power-up at Height 1 sits at y = 31.
constexpr float kGround = 30.0f;  // the flat map's height
// One step at 30 steps a second: 300 steps are ten seconds and 900 are thirty.
constexpr float kDt = 1.0f / 30.0f;

// Every name passed to soundPlayOnObject, in call order; the pick-up test compares the whole list
// per case, so it clears the list before each case.
std::vector<std::string> g_sounds;
// Counts engineFlameAdd calls; the launch test expects one more for each guided step and none
// while rising.
int g_flames = 0;
// Counts chunkSpawn calls; the damage test zeroes it before each amount.
int g_chunks = 0;
// Counts rebuildWeaponGroups calls, which a refused weapon must leave unchanged.
int g_groupRebuilds = 0;
// Each message handed to sendMessage, with the hook putting the low byte of its destination in
// front of the data.
std::vector<std::vector<uint8_t>> g_sent;
// What findObject searches; an id missing from the map yields nullptr, which the grant test uses
// for an unknown receiver.
std::map<uint32_t, NetObject*> g_netIds;
// Read by isNetworkGame; SetUp puts it back to false, so contacts send nothing unless a test sets
// it.
bool g_networkGame = false;

// Stand-in weapons: a weapon is its class pointer plus one, so each build is told apart.
struct FakeWeapon {
    // The class the weapon was built from; weaponClassOf returns it, so a test can tell which
    // weapon ended up on a hardpoint.
    WeaponClass* cls;
};
// weaponDestroy only records the weapon here and frees nothing, so a test that sees a weapon
// destroyed frees it itself.
std::vector<Weapon*> g_destroyed;

// FakeClass(n) is the address 0x1000 * n, and the priority hook divides by 0x1000 to get n back:
// FakeClass(5) has priority 5 and FakeClass(4) priority 4. The shown hooks only compare, store or
// divide this pointer.
WeaponClass* FakeClass(int n) { return reinterpret_cast<WeaponClass*>(static_cast<uintptr_t>(0x1000 * n)); }

class PowerUpTest : public Fun3dFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, then the flat map is installed under scratch_;
        // ASSERT_NO_FATAL_FAILURE ends SetUp at once if that fails.
        Fun3dFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenFlatGround(scratch_, kGround));
        GameObject_InstallClassFunctions();
        // The globals live at file scope and outlive each test, so every one is reset here before
        // the hooks that write them are set.
        g_sounds.clear();
        g_flames = g_chunks = g_groupRebuilds = 0;
        g_sent.clear();
        g_netIds.clear();
        g_destroyed.clear();
        g_networkGame = false;
        // Records the sound name and returns no handle.
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_sounds.push_back(name);
            return nullptr;
        };
        Seam_Weapons().engineFlameAdd = [](int, const Matrix&, float) { ++g_flames; };
        // Each build allocates a new FakeWeapon, so two builds from the same class give different
        // pointers; TearDown deletes those still mounted.
        Seam_Weapons().weaponClassBuild = [](WeaponClass* cls, Entity*, Entity*) -> Weapon* {
            return reinterpret_cast<Weapon*>(new FakeWeapon{cls});
        };
        Seam_Weapons().weaponDestroy = [](Weapon* w) { g_destroyed.push_back(w); };
        // A null weapon has a null class.
        Seam_Weapons().weaponClassOf = [](const Weapon* w) -> const WeaponClass* {
            return w ? reinterpret_cast<const FakeWeapon*>(w)->cls : nullptr;
        };
        Craft_Services().chunkSpawn = [](const Vector&, const Vector&) { ++g_chunks; };
        Craft_Services().effectsOn = [] { return true; };
        // FakeClass(9) is weapon kind 72 and every other class kind 71, matching the hp1 mount of
        // kind 72 and the hp2 and hp3 mounts of kind 71 in the mounting test.
        PowerUp_Services().weaponKind = [](const WeaponClass* cls) { return cls == FakeClass(9) ? 72 : 71; };
        // A class's priority is its FakeClass number, so a lower number means a weapon that is
        // replaced first.
        PowerUp_Services().weaponPriority = [](const WeaponClass* cls) {
            return static_cast<int32_t>(reinterpret_cast<uintptr_t>(cls) / 0x1000);
        };
        PowerUp_Services().rebuildWeaponGroups = [](GameObject*) { ++g_groupRebuilds; };
        Seam_Net().isNetworkGame = [] { return g_networkGame; };
        // Copies the message and puts the destination's low byte in front; the network grant test
        // expects a 0 there. Always reports 0.
        Seam_Net().sendMessage = [](uint16_t to, const uint8_t* data, int size) {
            std::vector<uint8_t> bytes(data, data + size);
            bytes.insert(bytes.begin(), static_cast<uint8_t>(to));
            g_sent.push_back(bytes);
            return 0;
        };
        // Resolves a network id through g_netIds, giving nullptr for any id not put there.
        Seam_Net().findObject = [](uint32_t id) -> NetObject* {
            auto it = g_netIds.find(id);
            return it == g_netIds.end() ? nullptr : it->second;
        };
    }
    void TearDown() override {
        // Deletes the FakeWeapon on every hardpoint slot of every object and empties the slot
        // before the base teardown frees the objects; empty slots hold nullptr, and deleting
        // nullptr does nothing.
        for (GameObject* object : GameObject_List())
            if (object->hardpoints)
                for (Weapon*& w : object->hardpoints->weapons) {
                    delete reinterpret_cast<FakeWeapon*>(w);
                    w = nullptr;
                }
        // Base teardown first, then the terrain and the entity list are freed, the map file name
        // is cleared, and the scratch root is closed last.
        Fun3dFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        scratch_.Close();
    }

    template <class Cls>
    Cls& NewKindClass(const char* label, const char* pickup = "") {
        // Every class made here carries the PWUP signature and the power-up category, with the
        // pick-up sound given (empty by default).
        auto* cls = new Cls(label, Signature("PWUP"), kCategoryPowerUp, pickup);
        // Health 200: the state record test reads curHealth back as a health byte over 255 times
        // this value.
        cls->health = 200;
        // A 2 x 1 x 2 box whose bottom face lies 0.5 below the origin.
        cls->boxMin = Vector{-1.0f, -0.5f, -1.0f};
        cls->boxMax = Vector{1.0f, 0.5f, 1.0f};
        // A sphere that holds the whole box: the box corner is at distance sqrt(1 + 0.25 + 1) =
        // 1.5.
        cls->sphereRadius = 1.5f;
        classes_.push_back(cls);
        return *cls;
    }
    template <class Kind>
    Kind* NewPowerUp(GameObjectClass& cls, float height, uint32_t flags = 0) {
        // Team 0 root, typed as a power-up before the object is built on it.
        Entity* root = NewRoot(0);
        root->type = kTypePowerUp;
        // What the power-up row makes with the entity; freeing it destroys the power-up.
        root->classData = PowerUpVehicle_New();
        // Every power-up starts at x = z = 640, so on a plane several of them share the same
        // column; `height` is measured from kGround, not from the floor under it.
        root->local.posit = DVector{640.0, kGround + height, 640.0};
        auto* p = GameObject_New<Kind>(root, &cls);
        // Set after construction, so these flags replace whatever the object started with.
        p->vehicle->flags = flags;
        return p;
    }
    // A craft-typed plain object with the given health and ammunition, and hardpoints when asked.
    GameObject* NewReceiver(float health, float maxHealth, int32_t ammo, int32_t maxAmmo, bool withHardpoints) {
        // The class's maximum health and ammunition come from the arguments; the current values
        // are set on the built object below.
        GameObjectClass& cls = NewClass(static_cast<int32_t>(maxHealth), maxAmmo);
        // Team 1, a team apart from the power-ups' team 0.
        Entity* root = NewRoot(1);
        root->type = kTypeCraft;
        GameObject* object = Build(cls, root);
        object->curHealth = health;
        object->curAmmo = ammo;
        // The ammo pack refuses a receiver without hardpoints, as the pick-up cases expect.
        if (withHardpoints) object->hardpoints = new HardpointList(object);
        return object;
    }
    // Height above the constant ground, as a float; on a sloped plane use HeightAboveFloor
    // instead.
    static float Height(const PowerUp* p) { return static_cast<float>(p->entity->local.posit.y) - kGround; }

    // Replaces the flat map with a plane rising `riseX` and `riseZ` centimetres a metre (the
    // height words are decimetres, the cells 10 m) toward +x and +z.
    void LoadPlane(int riseX, int riseZ) {
        content::TerrainMapSpec spec;
        spec.name = "plane";
        spec.width = 1280;
        spec.depth = 1280;
        spec.height = [riseX, riseZ](int x, int z) { return static_cast<uint16_t>(5000 + riseX * x + riseZ * z); };
        // The flat map is freed before the plane's records are installed and loaded in its place.
        Terrain_FreeAll();
        ASSERT_NO_FATAL_FAILURE(scratch_.Install(content::TerrainRecords(spec), "plane.zfs"));
        // Base height, file name, zone files, the zone, then Terrain_Init: the same order as the
        // flat map's loading, with each load asserted to return 1.
        Terrain_SetBaseHeight(0);
        Terrain_SetFileName("plane");
        ASSERT_EQ(Terrain_ReadZoneFiles(), 1);
        ASSERT_EQ(Terrain_LoadZone(nullptr), 1);
        Terrain_Init(0);
    }
    // Measures from the collision floor under the power-up's x and z, so on a slope it gives the
    // true clearance where Height would not; the floor normal is read and dropped.
    static double HeightAboveFloor(const PowerUp* p) {
        const DVector& at = p->entity->local.posit;
        float floor = 0.0f;
        Vector n{};
        Collision_GetFloorHeight(at.x, at.y, at.z, &floor, &n);
        return at.y - floor;
    }

    ScratchDataRoot scratch_;
};

// Starts above (3.0), near (1.2) and below (0.4) the resting height; after ten seconds each must
// be 1 unit up, still, upright and out of flight. Every start builds a new power-up, and the
// earlier ones stay in the world.
TEST_F(PowerUpTest, ARestingPowerUpSettlesOneUnitAboveFlatGround) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    for (float start : {3.0f, 1.2f, 0.4f}) {
        PowerUp* p = NewPowerUp<PowerUp>(cls, start);
        for (int i = 0; i < 300; ++i) p->Update(kDt);
        EXPECT_NEAR(Height(p), 1.0f, 0.01f) << "from " << start;
        EXPECT_NEAR(p->euler.velocity.y, 0.0f, 0.01f);
        EXPECT_NEAR(p->entity->local.up.y, 1.0f, 1e-3f) << "it stands upright";
        EXPECT_EQ(p->vehicle->flags & kPowerUpInFlight, 0u);
    }
}

// On a slope the floor holds a power-up as it holds one on flat ground: placed at rest, dropped
// at rest from above, or landing from flight, it settles and then stays where it settled, so the
// other machines are not sent it again and again. Only a slope too steep to grip slides it down.
TEST_F(PowerUpTest, APowerUpOnASlopeComesToRestAndStaysPut) {
    // Only the last case's 56 degree slope is expected to slide; every other slope up to 31
    // degrees must hold.
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    struct Case {
        const char* what;
        int riseX, riseZ;  // centimetres a metre
        bool holds;
    };
    // Slopes by rise in centimetres a metre, as LoadPlane reads them: 8 is about 4.6 degrees, 25
    // on both axes about 19 degrees on the diagonal, 60 about 31 and 150 about 56.
    const Case cases[] = {
        {"flat", 0, 0, true},
        {"a gentle slope up toward +x", 8, 0, true},
        {"a slope down toward +z", 0, -15, true},
        {"a diagonal slope", 25, 25, true},
        {"a 31 degree slope", 60, 0, true},
        {"a 56 degree slope", 150, 0, false},
    };
    // Placed starts at the resting height, so it must stay within 0.1 of where it began; dropped
    // from 4 and landing from 20 in flight may skid first and are only checked from where they
    // settle.
    const struct {
        const char* how;
        double above;  // the floor, at the start
        uint32_t flags;
        bool stays;  // where it starts (a fall skids it along a slope a little)
    } starts[] = {{"placed", 1.0, 0, true}, {"dropped", 4.0, 0, false}, {"landing", 20.0, kPowerUpInFlight, false}};
    for (const Case& c : cases) {
        // Each slope replaces the terrain, then builds one new power-up for each way of starting.
        ASSERT_NO_FATAL_FAILURE(LoadPlane(c.riseX, c.riseZ));
        for (const auto& start : starts) {
            SCOPED_TRACE(std::string(c.what) + ", " + start.how);
            PowerUp* p = NewPowerUp<PowerUp>(cls, 0.0f, start.flags);
            DVector& at = p->entity->local.posit;
            // Moves y so the clearance becomes start.above: if it is 3.2 above the floor and above
            // is 1.0, y drops by 2.2.
            at.y -= HeightAboveFloor(p) - start.above;
            const DVector from = at;
            // Ten seconds to settle.
            for (int i = 0; i < 300; ++i) p->Update(kDt);
            EXPECT_EQ(p->vehicle->flags & kPowerUpInFlight, 0u) << "landed";
            const DVector settled = at;
            // Marks the settled state as sent at time 10 with the current health ratio, so a
            // priority of -1 at time 40 means nothing changed since then.
            p->OnStateSent();
            p->lastSentHealthRatio = p->healthRatio;
            p->lastSendTime = 10.0f;
            // Half a minute more.
            for (int i = 0; i < 900; ++i) p->Update(kDt);
            // Only horizontal drift is measured, since settling along the floor normal also moves
            // y slightly.
            const double moved = std::hypot(at.x - settled.x, at.z - settled.z);
            if (c.holds) {
                EXPECT_LT(moved, 0.01) << "stays put";
                // Settling along the floor's normal shifts it a few centimetres.
                if (start.stays) {
                    EXPECT_LT(std::hypot(at.x - from.x, at.z - from.z), 0.1) << "where it was placed";
                }
                EXPECT_NEAR(HeightAboveFloor(p), 1.0, 0.15) << "held about 1 unit above the floor";
                EXPECT_LT(p->euler.speed, 1e-3f);
                // Thirty seconds after the send at 10, a held power-up still has nothing to send:
                // it has not drifted and its health ratio is unchanged.
                EXPECT_FLOAT_EQ(p->GetNetPriority(40.0f, 0.0f), -1.0f) << "nothing new to send";
            } else {
                // More than 5 units in thirty seconds, toward -x, since every sliding case rises
                // toward +x.
                EXPECT_GT(moved, 5.0) << "slides";
                EXPECT_LT(at.x, settled.x) << "downhill";
            }
        }
    }
}

TEST_F(PowerUpTest, ATiltedPowerUpStandsUpAndTheTurnControlTurnsIt) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    // Pitch and roll pairs given to Matrix_FromEuler with yaw 0; the ASSERT makes sure each tips
    // the up vector below 0.96 before the ten seconds of righting.
    const float tilts[][2] = {{0.5f, 0.0f}, {-0.5f, 0.0f}, {0.0f, 0.6f}, {0.3f, -0.4f}};
    for (const auto& tilt : tilts) {
        PowerUp* p = NewPowerUp<PowerUp>(cls, 1.0f);
        const DVector at = p->entity->local.posit;
        p->entity->local = Matrix_FromEuler(tilt[0], 0.0f, tilt[1], at.x, at.y, at.z);
        ASSERT_LT(p->entity->local.up.y, 0.96f);
        for (int i = 0; i < 300; ++i) p->Update(kDt);
        EXPECT_NEAR(p->entity->local.up.y, 1.0f, 1e-3f) << tilt[0] << " " << tilt[1];
    }
    PowerUp* p = NewPowerUp<PowerUp>(cls, 1.0f);
    // controls[0] drives the yaw; after 60 steps (two seconds) at 0.5 the spin must have reached
    // its steady rate.
    p->vehicle->controls[0] = 0.5f;
    for (int i = 0; i < 60; ++i) p->Update(kDt);
    // A yaw push of 20 c0 against a damping of 10: it settles at a spin of 1 radian per second.
    EXPECT_NEAR(std::fabs(p->euler.angularVelocity.y), 1.0f, 0.01f);
    // A front with z still near 1 would mean the heading had not moved off +z.
    EXPECT_LT(std::fabs(p->entity->local.front.z), 0.999f) << "it turned";
}

TEST_F(PowerUpTest, AProbeThatMeetsTheGroundShortensTheStepAndLandsIt) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    // The bottom probe is 0.3 above the ground, falling at 10: it meets the ground after 0.03 s.
    PowerUp* p = NewPowerUp<PowerUp>(cls, 0.8f, kPowerUpInFlight);
    // Downward at 10 from 0.8 up, already flagged in flight.
    p->SetVelocity(Vector{0.0f, -10.0f, 0.0f});
    // One 0.1 s step, longer than the 0.03 s to contact; unchecked it would fall 1.0, but it only
    // moves the 0.3 to the hit, ending at 0.5, and lands in that same step.
    p->Update(0.1f);
    EXPECT_EQ(p->vehicle->flags & kPowerUpInFlight, 0u) << "landed";
    EXPECT_NEAR(Height(p), 0.8f - 0.3f, 0.02f) << "moved only up to the hit";
    for (int i = 0; i < 300; ++i) p->Update(kDt);
    EXPECT_NEAR(Height(p), 1.0f, 0.01f) << "rests from then on";
}

TEST_F(PowerUpTest, ALaunchedPowerUpRisesThenDescendsGuidedWithItsFlame) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    // Launched 200 up and flagged both in flight and rising, so it starts in the rising phase.
    PowerUp* p = NewPowerUp<PowerUp>(cls, 200.0f, kPowerUpInFlight | kPowerUpRising);
    p->SetVelocity(Vector{0.0f, 12.0f, 0.0f});
    float top = Height(p);
    int steps = 0;
    // Steps while the vertical velocity is not negative, at most 200 steps; under gravity 9.8 an
    // upward 12 runs out in about 1.2 s, some 37 steps. Every rising step must gain height with
    // Rising set, Guided clear and no flame.
    while (p->euler.velocity.y >= 0.0f && steps < 200) {
        EXPECT_EQ(p->vehicle->flags & (kPowerUpRising | kPowerUpGuided), kPowerUpRising);
        EXPECT_EQ(g_flames, 0);
        p->Update(kDt);
        EXPECT_GT(Height(p), top) << "still rising";
        top = Height(p);
        ++steps;
    }
    ASSERT_LT(p->euler.velocity.y, 0.0f);
    // The first step after the velocity turns down clears Rising and sets Guided while it stays in
    // flight, and each guided step adds one flame.
    p->Update(kDt);
    EXPECT_EQ(p->vehicle->flags & (kPowerUpRising | kPowerUpGuided | kPowerUpInFlight), kPowerUpGuided | kPowerUpInFlight);
    EXPECT_EQ(g_flames, 1) << "the downward flame shows while guided";
    p->Update(kDt);
    EXPECT_LT(Height(p), top);
    EXPECT_EQ(g_flames, 2);
}

// With Guided and the on flag, the horizontal velocity is pushed toward 30 times the front, at
// most 5 a second squared: 0.5 over 0.1 s. From 29.9 forward the gap of 0.1 is less, so it changes
// by just that.
TEST_F(PowerUpTest, GuidedDescentWithTheOnFlagSteersTowardThirtyTimesItsFront) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    struct Case {
        float yaw;            // of the matrix
        Vector velocity;      // at the start
        Vector wantedChange;  // of the horizontal velocity over 0.1 s
    };
    // Yaw pi/2 turns the front to +x, so the push lands on x; at 30 forward nothing horizontal
    // changes.
    const Case cases[] = {
        {0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}},            // far from wanted: 5 per s^2
        {1.5707964f, {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}},      // front along +x
        {0.0f, {0.0f, -3.0f, 30.0f}, {0.0f, 0.0f, 0.0f}},          // already at 30 forward
        {0.0f, {0.0f, 0.0f, 29.9f}, {0.0f, 0.0f, 0.1f}},           // close: the difference itself
    };
    for (const Case& c : cases) {
        PowerUp* p = NewPowerUp<PowerUp>(cls, 300.0f, kPowerUpInFlight | kPowerUpGuided);
        // Steering is only expected with this flag set.
        p->vehicle->on = 1;
        const DVector at = p->entity->local.posit;
        p->entity->local = Matrix_FromEuler(0.0f, c.yaw, 0.0f, at.x, at.y, at.z);
        p->SetVelocity(c.velocity);
        p->Update(0.1f);
        const Vector v = p->euler.velocity;
        EXPECT_NEAR(v.x - c.velocity.x, c.wantedChange.x, 1e-3f) << "yaw " << c.yaw;
        EXPECT_NEAR(v.z - c.velocity.z, c.wantedChange.z, 1e-3f) << "yaw " << c.yaw;
        // Vertically only gravity and the fall drag act.
        const float drag = c.velocity.y < 0.0f ? 0.1f * c.velocity.y * c.velocity.y : 0.0f;
        EXPECT_NEAR(v.y - c.velocity.y, (-9.8f + drag) * 0.1f, 1e-3f);
    }
}

TEST_F(PowerUpTest, PickUpsApplyOrRefuse) {
    // Ammo packs give 30 and repair kits 40, each capped at the receiver's maximum.
    auto& ammo = NewKindClass<AmmoPackClass>("ammopack", "weapon.wav");
    ammo.amount = 30;
    auto& repair = NewKindClass<RepairKitClass>("repairkit", "repair.wav");
    repair.amount = 40;
    struct Case {
        const char* what;
        bool repairKit;
        float health, maxHealth;
        int32_t ammo, maxAmmo;
        bool hardpoints;
        bool applies;
        float healthAfter;
        int32_t ammoAfter;
    };
    // 10 + 30 = 40 ammo, 90 + 30 caps at 100, 50 + 40 = 90 health, 80 + 40 caps at 100; a receiver
    // already full, or without hardpoints for ammo, is refused and keeps its values.
    const Case cases[] = {
        {"ammo below its maximum", false, 50, 100, 10, 100, true, true, 50, 40},
        {"ammo filled up to its maximum", false, 50, 100, 90, 100, true, true, 50, 100},
        {"ammo at its maximum", false, 50, 100, 100, 100, true, false, 50, 100},
        {"no hardpoints", false, 50, 100, 10, 100, false, false, 50, 10},
        {"health below its maximum", true, 50, 100, 10, 100, true, true, 90, 10},
        {"health filled up to its maximum", true, 80, 100, 10, 100, true, true, 100, 10},
        {"health at its maximum", true, 100, 100, 10, 100, true, false, 100, 10},
    };
    for (const Case& c : cases) {
        g_sounds.clear();
        GameObject* receiver = NewReceiver(c.health, c.maxHealth, c.ammo, c.maxAmmo, c.hardpoints);
        // A new receiver and a new power-up for every case.
        PowerUp* p = c.repairKit ? static_cast<PowerUp*>(NewPowerUp<RepairKit>(repair, 1.0f))
                                 : static_cast<PowerUp*>(NewPowerUp<AmmoPack>(ammo, 1.0f));
        EXPECT_EQ(p->ApplyTo(receiver), c.applies) << c.what;
        EXPECT_EQ(receiver->curHealth, c.healthAfter) << c.what;
        EXPECT_EQ(receiver->curAmmo, c.ammoAfter) << c.what;
        // An applied power-up marks its entity dead; a refused one stays alive and plays no sound.
        EXPECT_EQ((p->entity->flags & kEntityDead) != 0, c.applies) << c.what;
        const std::vector<std::string> expected =
            c.applies ? std::vector<std::string>{c.repairKit ? "repair.wav" : "weapon.wav"} : std::vector<std::string>{};
        EXPECT_EQ(g_sounds, expected) << c.what << ": a refusal has no sound";
    }
}

TEST_F(PowerUpTest, WeaponSlotChoice) {
    struct Case {
        const char* what;
        PowerUpSlot slots[kHardpointCount];
        int32_t kind;
        int expected;
    };
    const PowerUpSlot none{};
    const PowerUpSlot cannonEmpty{true, 71, true, false, 0};
    const PowerUpSlot cannon3{true, 71, false, false, 3};
    const PowerUpSlot cannon1{true, 71, false, false, 1};
    const PowerUpSlot cannonSame{true, 71, false, true, 0};
    const PowerUpSlot rocketEmpty{true, 72, true, false, 0};
    // Expected choices: an empty fitting slot first, else the fitting slot of lowest priority, a
    // slot of the same class only when nothing else fits, ties to the lower index, kind 70 fitting
    // any slot and -1 when none fits. The tie case picks 3 of two empty cannons at 3 and 4.
    const Case cases[] = {
        {"an empty slot first", {cannon1, cannonSame, cannonEmpty, none, none}, 71, 2},
        {"the lowest priority", {cannon3, cannon1, cannonSame, none, none}, 71, 1},
        {"the same class last", {cannonSame, cannon3, none, none, none}, 71, 1},
        {"only the same class left", {none, cannonSame, none, none, none}, 71, 1},
        {"ties to the lower slot", {none, cannon3, cannon3, cannonEmpty, cannonEmpty}, 71, 3},
        {"other kinds do not fit", {rocketEmpty, cannon3, none, none, none}, 71, 1},
        {"kind 70 fits any", {rocketEmpty, cannon3, none, none, none}, 70, 0},
        {"no fitting slot refuses", {rocketEmpty, none, none, none, none}, 73, -1},
        {"no hardpoints at all", {none, none, none, none, none}, 70, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(PowerUp_ChooseWeaponSlot(c.slots, c.kind), c.expected) << c.what;
}

TEST_F(PowerUpTest, AWeaponPowerUpMountsItsWeaponAndRebuildsTheGroups) {
    auto& cls = NewKindClass<WeaponPowerupClass>("wpnpower", "weapon.wav");
    // FakeClass(2): kind 71 and priority 2, so it cannot go on the empty kind-72 rocket mount.
    cls.weaponClass = FakeClass(2);
    GameObject* receiver = NewReceiver(100, 100, 10, 10, true);
    HardpointList* list = receiver->hardpoints;
    Entity* rocketMount = NewPart(receiver->entity, "hp1", 72);
    Entity* cannonMount = NewPart(receiver->entity, "hp2", 71);
    Entity* cannonMount2 = NewPart(receiver->entity, "hp3", 71);
    // Priority 5 on slot 1 and priority 4 on slot 2; the lower one, slot 2, must be replaced.
    Weapon* held = Seam_Weapons().weaponClassBuild(FakeClass(5), receiver->entity, cannonMount);
    Weapon* held2 = Seam_Weapons().weaponClassBuild(FakeClass(4), receiver->entity, cannonMount2);
    list->SetWeapon(0, rocketMount, nullptr);
    list->SetWeapon(1, cannonMount, held);
    list->SetWeapon(2, cannonMount2, held2);
    // Only slot 1 is enabled; mounting on slot 2 must add bit 2, giving 0x6, and put 0x4 into the
    // link mask.
    list->enabled = 0x2;
    receiver->weaponLinkMask = 0;

    WeaponPowerup* p = NewPowerUp<WeaponPowerup>(cls, 1.0f);
    ASSERT_TRUE(p->ApplyTo(receiver));
    ASSERT_EQ(g_destroyed.size(), 1u);
    EXPECT_EQ(g_destroyed[0], held2) << "the lower priority weapon goes";
    // held2 is off the list now and weaponDestroy freed nothing, so TearDown would never see it;
    // it is freed here.
    delete reinterpret_cast<FakeWeapon*>(held2);
    ASSERT_NE(list->weapons[2], nullptr);
    EXPECT_EQ(Seam_Weapons().weaponClassOf(list->weapons[2]), FakeClass(2));
    EXPECT_EQ(list->enabled, 0x6u);
    EXPECT_EQ(receiver->weaponLinkMask, 0x4u);
    EXPECT_EQ(g_groupRebuilds, 1);
    EXPECT_TRUE(p->entity->flags & kEntityDead);

    // A weapon class whose kind fits no hardpoint is refused.
    auto& rocketCls = NewKindClass<WeaponPowerupClass>("wpnpower");
    // FakeClass(9) is kind 72.
    rocketCls.weaponClass = FakeClass(9);
    // Removes the only kind-72 mount, so the kind-72 weapon fits no slot: slots 1 and 2 are kind
    // 71.
    list->SetWeapon(0, nullptr, nullptr);
    WeaponPowerup* refused = NewPowerUp<WeaponPowerup>(rocketCls, 1.0f);
    EXPECT_FALSE(refused->ApplyTo(receiver));
    EXPECT_FALSE(refused->entity->flags & kEntityDead);
    // A refusal leaves the groups alone: the count stays at 1.
    EXPECT_EQ(g_groupRebuilds, 1);
}

TEST_F(PowerUpTest, ContactRules) {
    auto& cls = NewKindClass<RepairKitClass>("repairkit", "repair.wav");
    // Full health with no hardpoints, so a repair kit touching it is refused; it is also the
    // launcher below.
    GameObject* attacker = NewReceiver(100, 100, 0, 0, false);  // at full health: no pick-up
    CollisionBody contact{};
    CollisionBody_Init(contact);
    contact.hit = 1;
    // An upward normal for every contact below.
    contact.normal = Vector{0.0f, 1.0f, 0.0f};

    // Launched: the object that launched it (its last attacker) is passed through.
    PowerUp* launched = NewPowerUp<RepairKit>(cls, 5.0f, kPowerUpInFlight | kPowerUpRising);
    launched->SetLastAttacker(attacker);
    launched->SetVelocity(Vector{0.0f, -4.0f, 0.0f});
    // false lets the launcher pass through; the velocity is left as it was.
    EXPECT_FALSE(launched->OnContact(attacker->entity, &contact, nullptr));
    EXPECT_EQ(launched->euler.velocity.y, -4.0f) << "no bounce";

    // Flying power-ups pass through each other.
    PowerUp* other = NewPowerUp<RepairKit>(cls, 5.0f, kPowerUpInFlight);
    PowerUp* flying = NewPowerUp<RepairKit>(cls, 5.0f, kPowerUpInFlight);
    // Both power-ups here are in flight, so the contact is ignored.
    EXPECT_FALSE(flying->OnContact(other->entity, &contact, nullptr));

    // Otherwise it bounces (restitution 0.5, spin times 0.2) and keeps the contact.
    PowerUp* bouncing = NewPowerUp<RepairKit>(cls, 5.0f, kPowerUpInFlight);
    bouncing->SetVelocity(Vector{3.0f, -4.0f, 0.0f});
    bouncing->euler.angularVelocity = Vector{1.0f, 2.0f, -5.0f};
    // true keeps the contact: the -4 downward becomes 2 upward (half of it, reversed), x stays 3,
    // and the spin z of -5 becomes -1.
    EXPECT_TRUE(bouncing->OnContact(attacker->entity, &contact, nullptr));
    EXPECT_FLOAT_EQ(bouncing->euler.velocity.x, 3.0f);
    EXPECT_FLOAT_EQ(bouncing->euler.velocity.y, 2.0f);
    EXPECT_FLOAT_EQ(bouncing->euler.angularVelocity.z, -1.0f);
    EXPECT_EQ(bouncing->vehicle->contact.hit, 1);
    EXPECT_FALSE(bouncing->entity->flags & kEntityDead) << "refused: full health";

    // A damaged craft picks it up; the next update tears it down.
    GameObject* damaged = NewReceiver(10, 100, 0, 0, false);
    PowerUp* kit = NewPowerUp<RepairKit>(cls, 1.0f);
    // Read before the pick-up: the dead kit still resolves by handle until its next update removes
    // it.
    const uint32_t handle = kit->GetObjHandle();
    EXPECT_TRUE(kit->OnContact(damaged->entity, &contact, nullptr));
    EXPECT_EQ(damaged->curHealth, 100.0f);
    EXPECT_TRUE(kit->entity->flags & kEntityDead);
    EXPECT_EQ(GameObject::FromHandleRaw(handle), kit);
    kit->Update(kDt);
    EXPECT_EQ(GameObject::FromHandleRaw(handle), nullptr) << "torn down";
    EXPECT_TRUE(g_sent.empty()) << "nothing is sent outside a network game";
}

TEST_F(PowerUpTest, NetworkPickUpSendsGrantForWeaponsOnlyAndGrantsAreApplied) {
    g_networkGame = true;
    auto& weaponCls = NewKindClass<WeaponPowerupClass>("wpnpower", "weapon.wav");
    weaponCls.weaponClass = FakeClass(2);
    auto& ammoCls = NewKindClass<AmmoPackClass>("ammopack", "weapon.wav");
    CollisionBody contact{};
    CollisionBody_Init(contact);

    // Ammunition 5 of 50 and one kind-71 mount, which fits the FakeClass(2) weapon.
    GameObject* receiver = NewReceiver(100, 100, 5, 50, true);
    receiver->netId = 0x00020011;
    receiver->hardpoints->SetWeapon(0, NewPart(receiver->entity, "hp1", 71), nullptr);
    WeaponPowerup* weapon = NewPowerUp<WeaponPowerup>(weaponCls, 1.0f);
    weapon->netId = 0x00010007;
    // In a network game the weapon pick-up reports false and sends one grant message.
    EXPECT_FALSE(weapon->OnContact(receiver->entity, &contact, nullptr));
    ASSERT_EQ(g_sent.size(), 1u);
    // Destination 0, the two bytes R and G, then the power-up's id 0x00010007 and the receiver's
    // id 0x00020011, each as four little-endian bytes.
    const std::vector<uint8_t> expected{0, 'R', 'G', 0x07, 0x00, 0x01, 0x00, 0x11, 0x00, 0x02, 0x00};
    EXPECT_EQ(g_sent[0], expected) << "to every player: the two network ids";

    AmmoPack* ammo = NewPowerUp<AmmoPack>(ammoCls, 1.0f);
    // The ammo pack fills the ammunition to its maximum of 50 on the spot and sends nothing.
    EXPECT_FALSE(ammo->OnContact(receiver->entity, &contact, nullptr));
    EXPECT_EQ(receiver->curAmmo, 50);
    EXPECT_EQ(g_sent.size(), 1u) << "an ammunition pack sends nothing";

    // Receiving: both found by network id, the first a power-up.
    GameObject* other = NewReceiver(100, 100, 5, 50, true);
    other->hardpoints->SetWeapon(0, NewPart(other->entity, "hp1", 71), nullptr);
    WeaponPowerup* remote = NewPowerUp<WeaponPowerup>(weaponCls, 1.0f);
    g_netIds[0x00030001] = remote;
    g_netIds[0x00030002] = other;
    // A grant body is the power-up's id then the receiver's, four little-endian bytes each:
    // 0x00030001 and 0x00030002.
    const uint8_t body[] = {0x01, 0x00, 0x03, 0x00, 0x02, 0x00, 0x03, 0x00};
    // Seven bytes is one short of the two ids, so it is rejected and the power-up stays alive.
    EXPECT_FALSE(PowerUp_ReceiveGrant(body, 7)) << "short";
    EXPECT_FALSE(remote->entity->flags & kEntityDead);
    const uint8_t swapped[] = {0x02, 0x00, 0x03, 0x00, 0x01, 0x00, 0x03, 0x00};
    // With the ids swapped the first one found is the craft, which is no power-up.
    EXPECT_FALSE(PowerUp_ReceiveGrant(swapped, 8)) << "the first is no power-up";
    // 0x00030009 is not in g_netIds, so findObject gives nullptr for the receiver.
    const uint8_t unknown[] = {0x01, 0x00, 0x03, 0x00, 0x09, 0x00, 0x03, 0x00};
    EXPECT_FALSE(PowerUp_ReceiveGrant(unknown, 8)) << "the receiver is unknown";
    // Accepted: the remote power-up is marked dead and its weapon mounted on the other craft's
    // slot 0.
    EXPECT_TRUE(PowerUp_ReceiveGrant(body, 8));
    EXPECT_TRUE(remote->entity->flags & kEntityDead);
    EXPECT_NE(other->hardpoints->weapons[0], nullptr);
}

TEST_F(PowerUpTest, TheStateRecordRoundTrips) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    struct Case {
        float ratio;
        float health;
        uint8_t healthByte;
        bool dying;
    };
    // Health bytes expected for each ratio: 1.5 caps at 255, 0.5 gives 128, 0.001 gives 1, and 0
    // or below gives 0; a negative ratio also marks the record as dying.
    const Case cases[] = {
        {1.5f, 300.0f, 255, false}, {0.5f, 100.0f, 128, false}, {0.001f, 0.2f, 1, false},
        {0.0f, 0.0f, 0, false},     {-0.3f, -60.0f, 0, true},
    };
    for (const Case& c : cases) {
        PowerUp* from = NewPowerUp<PowerUp>(cls, 1.0f);
        from->SetVelocity(Vector{1.5f, -2.25f, 100.0f});
        from->euler.angularVelocity = Vector{0.5f, -0.125f, 3.0f};
        const float controls[4] = {0.5f, 2.0f, -0.5f, -3.0f};
        std::memcpy(from->vehicle->controls, controls, sizeof controls);
        from->vehicle->on = 1;
        // The 0x2 flag is set too, but it is not among the carried flags and must not come back.
        from->vehicle->flags = kPowerUpGuided | kPowerUpInFlight | kPowerUpRising | kPowerUpFlag20 | kPowerUpFlag8000 | 0x2;
        from->healthRatio = c.ratio;
        from->curHealth = c.health;
        // Two marker bytes already in the buffer: packing must append at `length` and add exactly
        // kPowerUpStateSize.
        uint8_t buffer[40] = {0xEE, 0xEE};
        int32_t length = 2;
        from->PackNetState(buffer, length);
        ASSERT_EQ(length, 2 + kPowerUpStateSize);
        const uint8_t* r = buffer + 2;
        // Controls go out as bytes of 127 steps: 0.5 gives 64 and -0.5 gives -63, while 2.0 and
        // -3.0 clamp to 127 and -127.
        EXPECT_EQ(r[0] | r[1] << 8, 384) << "1.5 in 1/256";
        EXPECT_EQ(static_cast<int8_t>(r[12]), 64) << "0.5 x 127 rounds half up";
        EXPECT_EQ(static_cast<int8_t>(r[13]), 127);
        EXPECT_EQ(static_cast<int8_t>(r[14]), -63) << "-0.5 x 127 rounds half up too";
        EXPECT_EQ(static_cast<int8_t>(r[15]), -127);
        // The carried flags fill the low six bits, 0x3F, and 0x80 marks a dying record.
        EXPECT_EQ(r[16], 0x3F | (c.dying ? 0x80 : 0));
        EXPECT_EQ(r[17], c.healthByte) << "ratio " << c.ratio;

        PowerUp* to = NewPowerUp<PowerUp>(cls, 1.0f);
        // One byte short: the record is not read, so the flags stay 0.
        to->UnpackNetState(r, kPowerUpStateSize - 1);
        EXPECT_EQ(to->vehicle->flags, 0u) << "a short record is not read";
        to->UnpackNetState(r, kPowerUpStateSize);
        EXPECT_FLOAT_EQ(to->euler.velocity.x, 1.5f);
        EXPECT_FLOAT_EQ(to->euler.velocity.y, -2.25f);
        EXPECT_FLOAT_EQ(to->euler.velocity.z, 100.0f);
        EXPECT_FLOAT_EQ(to->euler.angularVelocity.y, -0.125f);
        // speed is rebuilt as the length of the unpacked velocity.
        EXPECT_NEAR(to->euler.speed, std::sqrt(1.5f * 1.5f + 2.25f * 2.25f + 10000.0f), 1e-3f);
        // The byte 64 reads back as 64/127, and -127 as -1.
        EXPECT_NEAR(to->vehicle->controls[0], 64.0f / 127.0f, 1e-6f);
        EXPECT_EQ(to->vehicle->controls[3], -1.0f);
        EXPECT_EQ(to->vehicle->on, 1);
        EXPECT_EQ(to->vehicle->flags,
                  kPowerUpGuided | kPowerUpInFlight | kPowerUpRising | kPowerUpFlag20 | kPowerUpFlag8000)
            << "only the carried flags";
        EXPECT_FLOAT_EQ(to->healthRatio, c.healthByte / 255.0f);
        // curHealth is the byte over 255 times the class health of 200, truncated: 128 gives
        // 100.39, then 100.
        EXPECT_EQ(to->curHealth, std::trunc(c.healthByte / 255.0f * 200.0f));
        // A dying record requests the entity's destruction.
        EXPECT_EQ((to->entity->flags & kEntityDestroyRequested) != 0, c.dying);
    }
}

TEST_F(PowerUpTest, ACopyFallsAndLandsWithItsOwnerWhileNoUpdateComes) {
    // A power-up falling from high up, and its copy on another machine that got one update at
    // the start (the later ones lost): the copy's own steps carry it down with its owner.
    g_networkGame = true;
    // Publishing is made to do nothing, since only the copy's own prediction is being tested.
    Seam_Net().publishState = [](NetObject*) {};
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    // Falls from 160 up while drifting 2 along x and -1 along z.
    PowerUp* owner = NewPowerUp<PowerUp>(cls, 160.0f, kPowerUpInFlight);
    owner->ownership = kNetOwnedHere;
    owner->SetVelocity(Vector{2.0f, 0.0f, -1.0f});
    uint8_t state[kPowerUpStateSize] = {};
    int32_t length = 0;
    owner->PackNetState(state, length);
    PowerUp* copy = NewPowerUp<PowerUp>(cls, 160.0f);
    copy->ownership = kNetOwnedRemote;
    // The copy gets only this first state; no later one arrives.
    copy->UnpackNetState(state, length);
    // The copy's predicted matrix starts at the owner's.
    copy->networkMatrix = owner->entity->local;
    copy->smoothingMark = 0.0f;
    // Ten seconds of frames, both stepped through the same simulation call; the copy's predicted
    // position must stay within 0.01 of the owner's on every frame until both have landed.
    for (int frame = 0; frame < 300; ++frame) {
        GameObject_SimulateObject(owner, kDt);
        GameObject_SimulateObject(copy, kDt);
        // Where the copy predicts itself is where its owner is; it is shown a few frames behind.
        const DVector a = owner->entity->local.posit, b = copy->networkMatrix.posit;
        const double off = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        ASSERT_LE(off, 0.01) << "frame " << frame;
    }
    EXPECT_EQ(owner->vehicle->flags & kPowerUpInFlight, 0u) << "the owner landed";
    EXPECT_EQ(copy->vehicle->flags & kPowerUpInFlight, 0u) << "so did the copy";
    EXPECT_NEAR(Height(copy), Height(owner), 0.05f);
    EXPECT_NEAR(copy->entity->local.posit.x, owner->entity->local.posit.x, 0.05);
}

TEST_F(PowerUpTest, NetworkPriority) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    struct Case {
        const char* what;
        uint32_t flags;
        float ratio, lastSent;
        uint32_t entityFlags;
        float expected;
    };
    // Last send at 4, now 10.
    const Case cases[] = {
        {"at rest, unchanged", 0, 0.5f, 0.5f, 0, -1.0f},
        {"at rest, changed", 0, 0.5f, 0.7f, 0, 7.0f},
        {"in flight, unchanged", kPowerUpInFlight, 0.5f, 0.5f, 0, 6.0f},
        {"in flight, changed", kPowerUpInFlight, 0.5f, 0.7f, 0, 7.0f},
        {"dying at rest", 0, -0.1f, -0.1f, 0, 9.0f},
        {"destroyed in flight", kPowerUpInFlight, 0.5f, 0.5f, kEntityDestroyRequested, 16.0f},
    };
    // Last send at 4 and now 10, so 6 seconds have passed: in flight gives 6, a changed ratio 7, a
    // dying ratio 9, a destroy request in flight 16, and an unchanged resting one -1.
    for (const Case& c : cases) {
        PowerUp* p = NewPowerUp<PowerUp>(cls, 1.0f, c.flags);
        p->healthRatio = c.ratio;
        p->lastSentHealthRatio = c.lastSent;
        p->lastSendTime = 4.0f;
        p->entity->flags |= c.entityFlags;
        EXPECT_FLOAT_EQ(p->GetNetPriority(10.0f, 0.0f), c.expected) << c.what;
    }
    PowerUp* p = NewPowerUp<PowerUp>(cls, 1.0f, kPowerUpInFlight);
    // A send time after the current time gives 0.
    p->lastSendTime = 20.0f;
    p->lastSentHealthRatio = p->healthRatio;
    EXPECT_FLOAT_EQ(p->GetNetPriority(10.0f, 0.0f), 0.0f) << "a later send time is lowered";
}

// A resting power-up that its own physics moves (creeping down a slope) is sent again once it is
// half a metre from where the others last heard it was, by a state or a full-state record: its
// copies would otherwise rest where it landed.
TEST_F(PowerUpTest, ARestingPowerUpThatDriftsFromWhereItWasLastSentIsSentAgain) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    // 0.3 and 0.45 are under half a metre and give -1; (0.4, 0.4) is 0.57 away and 2.0 is beyond
    // it, so both give 6, the seconds since the last send at 4.
    const struct {
        double dx, dz;
        float expected;
    } cases[] = {{0.3, 0.0, -1.0f}, {0.0, -0.45, -1.0f}, {0.4, 0.4, 6.0f}, {-2.0, 0.0, 6.0f}};
    for (const auto& c : cases) {
        PowerUp* p = NewPowerUp<PowerUp>(cls, 1.0f);
        p->lastSentHealthRatio = p->healthRatio;
        p->lastSendTime = 4.0f;
        p->entity->local.posit.x += c.dx;
        p->entity->local.posit.z += c.dz;
        EXPECT_FLOAT_EQ(p->GetNetPriority(10.0f, 0.0f), c.expected) << c.dx << " " << c.dz;
    }
    // Packing its state (or its full state) is not sending it: the packet may never leave. Once
    // the sender says it went out from where it now rests, it waits again.
    for (bool full : {false, true}) {
        PowerUp* p = NewPowerUp<PowerUp>(cls, 1.0f);
        p->lastSentHealthRatio = p->healthRatio;
        p->lastSendTime = 4.0f;
        // Three metres from where it was last sent, so it wants to be sent.
        p->entity->local.posit.x += 3.0;
        ASSERT_GT(p->GetNetPriority(10.0f, 0.0f), 0.0f);
        uint8_t buffer[64] = {};
        int32_t length = 0;
        if (full)
            p->PackNetExtra(buffer, length);
        else
            p->PackNetState(buffer, length);
        EXPECT_FLOAT_EQ(p->GetNetPriority(10.0f, 0.0f), 6.0f) << (full ? "full state" : "state") << " packed only";
        // Once the send is confirmed it waits again from where it now rests.
        p->OnStateSent();
        EXPECT_FLOAT_EQ(p->GetNetPriority(10.0f, 0.0f), -1.0f) << (full ? "full state" : "state") << " sent";
    }
}

TEST_F(PowerUpTest, DamageThrowsChunksOnlyForHitsAbove16AndDestroysBelowZero) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    // Health 2000, so none of the case amounts destroys it.
    cls.health = 2000;
    struct Case {
        float amount;
        int chunks;
    };
    // Chunk counts expected per hit: none up to 47, then 1 at 48, 2 at 80 and 10 at 1000.
    const Case cases[] = {{10.0f, 0}, {16.0f, 0}, {47.0f, 0}, {48.0f, 1}, {80.0f, 2}, {1000.0f, 10}};
    for (const Case& c : cases) {
        g_chunks = 0;
        PowerUp* p = NewPowerUp<PowerUp>(cls, 1.0f);
        Entity* shot = NewRoot(2);
        shot->type = kTypeOrdnance;
        DamageInfo damage;
        damage.source = shot;
        damage.carrier = shot;
        damage.amount = c.amount;
        // TakeDamage reports false while the object survives.
        EXPECT_FALSE(p->TakeDamage(&damage, nullptr));
        EXPECT_EQ(g_chunks, c.chunks) << c.amount;
        // Health drops by the truncated amount: 47 leaves 1953.
        EXPECT_EQ(p->curHealth, 2000.0f - std::trunc(c.amount));
    }
    PowerUp* p = NewPowerUp<PowerUp>(cls, 1.0f);
    DamageInfo big;
    big.amount = 2500.0f;
    // 2500 takes the health below zero: it reports true and requests destruction.
    EXPECT_TRUE(p->TakeDamage(&big, nullptr));
    EXPECT_TRUE(p->entity->flags & kEntityDestroyRequested);
    DamageInfo none;
    // A DamageInfo left as constructed reports false.
    EXPECT_FALSE(p->TakeDamage(&none, nullptr));
}

TEST_F(PowerUpTest, ThePrototypesAreThePowerUpKindsWithTheirPickUpSounds) {
    struct Case {
        const char* label;
        const char* sound;
    };
    // All five prototypes must exist under their labels, with these pick-up sounds, an empty
    // refuse sound and the power-up category.
    const Case cases[] = {{"powerup", ""}, {"ammopack", "weapon.wav"}, {"repairkit", "repair.wav"},
                          {"wpnpower", "weapon.wav"}, {"camerapod", ""}};
    for (const Case& c : cases) {
        auto* proto = dynamic_cast<PowerUpClass*>(GameObjectClass_FindPrototype(c.label));
        ASSERT_NE(proto, nullptr) << c.label;
        EXPECT_STREQ(proto->pickupSound, c.sound) << c.label;
        EXPECT_STREQ(proto->refuseSound, "") << c.label;
        EXPECT_EQ(proto->category, kCategoryPowerUp);
    }
    EXPECT_NE(dynamic_cast<AmmoPackClass*>(GameObjectClass_FindPrototype("ammopack")), nullptr);
    EXPECT_NE(dynamic_cast<CameraPodClass*>(GameObjectClass_FindPrototype("camerapod")), nullptr);
}

TEST_F(PowerUpTest, ACameraPodCarriesAnEyeAndASensorAndTurnsSlowlyAtRest) {
    auto& cls = NewKindClass<CameraPodClass>("camerapod");
    // Turn 3 and a sensor of range 150 polled every 0.5.
    cls.turn = 3.0f;
    cls.sensorRange = 150.0f;
    cls.sensorPeriod = 0.5f;
    CameraPod* pod = NewPowerUp<CameraPod>(cls, 1.0f);
    ASSERT_NE(pod->sensor, nullptr);
    EXPECT_EQ(pod->sensor->range, 150.0f);
    EXPECT_EQ(pod->sensor->period, 0.5f);
    Entity* eye = pod->entity->child;
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->type, kTypeCockpitPart);
    EXPECT_EQ(std::string(eye->name, strnlen(eye->name, 8)), "eyepoint");
    // The eye is placed from the record's sphere when there is a record, else from the entity's
    // bounds: 0.8 of the radius above the centre.
    const float r = pod->record ? pod->record->radius : pod->entity->boundsRadius;
    const Vector c = pod->record ? pod->record->localCentre : pod->entity->boundsCentre;
    EXPECT_FLOAT_EQ(static_cast<float>(eye->local.posit.y), c.y + 0.8f * r);
    pod->Update(kDt);
    // One step at rest sets the turn control to 0.3.
    EXPECT_FLOAT_EQ(pod->vehicle->controls[0], 0.3f);
    // With &&, ApplyTo(nullptr) only runs when OnContact returns true; the expectation holds
    // whenever either reports false.
    EXPECT_FALSE(pod->OnContact(nullptr, nullptr, nullptr) && pod->ApplyTo(nullptr)) << "a pod gives nothing";

    // No sensor without a range; an existing eye part is kept.
    cls.sensorRange = 0.0f;
    Entity* root = NewRoot(0);
    Entity* own = NewPart(root, "myeye", kTypeCockpitPart);
    auto* plain = GameObject_New<CameraPod>(root, &cls);
    EXPECT_EQ(plain->sensor, nullptr);
    EXPECT_EQ(root->child, own);
    EXPECT_EQ(own->next, nullptr);
}

TEST_F(PowerUpTest, SavedGamesKeepTheVehicleFlagsAndMissionFilesDoNot) {
    auto& cls = NewKindClass<PowerUpClass>("powerup");
    PowerUp* p = NewPowerUp<PowerUp>(cls, 1.0f, kPowerUpInFlight | kPowerUpGuided);
    for (bool mission : {false, true}) {
        SCOPED_TRACE(mission);
        // Each pass saves under one setting: the flags must appear as the first field in a saved
        // game and not at all in a mission file.
        SaveGame_SetMissionFile(mission);
        const std::string saved = CaptureFields(false, [&](FILE* f) { return p->Save(f); });
        const size_t at = saved.find("vhclFlags");
        EXPECT_EQ(at != std::string::npos, !mission);
        if (!mission) {
            EXPECT_LT(at, 8u) << "before the object's fields";
        }
        // A record holding only vhclFlags = Rising, to read back into a power-up whose flags are
        // Guided.
        const std::string flags = CaptureFields(false, [&](FILE* f) {
            const uint32_t value = kPowerUpRising;
            return Field_WriteHex(f, &value, 4, "vhclFlags");
        });
        p->vehicle->flags = kPowerUpGuided;
        {
            FieldReadScope scope(flags, false);
            p->Load();  // the object's own fields are missing: only the power-up's part is read
        }
        // A saved game reads the flags back; a mission file keeps the Guided flags it had.
        EXPECT_EQ(p->vehicle->flags, mission ? kPowerUpGuided : kPowerUpRising);
    }
    // Put back to false, so the setting does not leak into later tests.
    SaveGame_SetMissionFile(false);
}

TEST_F(PowerUpTest, AnEntityActivatedWithoutAnObjectBecomesAPowerUpOnItsTeam) {
    Entity* root = NewRoot(3);
    root->type = kTypePowerUp;
    root->classData = PowerUpVehicle_New();
    // A name that matches no class.
    Entity_SetName(root, "nosuch");
    // Builds an object for the entity: the unknown name falls back to the power-up prototype, the
    // team comes from the root and the vehicle record is the classData already there.
    PowerUp_ActivateEntity(root);
    auto* p = dynamic_cast<PowerUp*>(static_cast<GameObject*>(root->owner));
    ASSERT_NE(p, nullptr) << "an unknown name takes the power-up prototype";
    EXPECT_EQ(p->objClass, GameObjectClass_FindPrototype("powerup"));
    EXPECT_EQ(p->team, 3);
    EXPECT_EQ(p->vehicle, root->classData) << "the row's vehicle record";
    // A second activation finds the owner already set and keeps it.
    PowerUp_ActivateEntity(root);
    EXPECT_EQ(root->owner, p) << "built once";
}

}  // namespace
