/*
 * Tests the ordnance system and the guns that fire it: one-byte class codes, pooled reuse of
 * removed shots, hits on grid objects and on the ground, the threat test, cannon and machine-gun
 * firing cadence, aim leading, and the network exchange of launch, expiry and kill records with
 * their per-sender budgets and trace lines. The fixture points every network seam at the global
 * g_wire, so tests read sent messages as raw bytes and script what the session reports. Target and
 * CountingShot record what happens to them, so hits, steps and updates can be counted. Before each
 * test the world spans -1000 to 1000 in x and z, game time is 10 s, and two bullet classes exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "fun3d/craft.h"
#include "fun3d/framepasses.h"
#include "fun3d/netpack.h"
#include "fun3d/objectslot.h"
#include "support/trace_capture.h"
#include "weapons/bullet.h"
#include "weapons/explosion.h"
#include "weapons/firedue.h"
#include "weapons/ordnance.h"
#include "weapons/weaponsinstall.h"
#include "weapons_fixture.h"

namespace {

// An object that keeps every hit it takes.
class Target : public GameObject {
public:
    using GameObject::GameObject;
    // Keeps a copy of every damage record, and the offset when one is given; returns false in
    // every case.
    bool TakeDamage(DamageInfo* damage, const Vector* offset) override {
        hits.push_back(*damage);
        if (offset) lastOffset = *offset;
        return false;
    }
    // Lets a test make the object report not ready, which turns off the hit flag for craft-type
    // objects.
    bool IsReady() override { return ready; }
    std::vector<DamageInfo> hits;
    Vector lastOffset{};
    bool ready = true;
};

// A shot that counts its updates and steps (and can die on a given step).
class CountingShot : public Ordnance {
public:
    using Ordnance::Ordnance;
    void Update(float) override { ++updates; }
    // Counts steps and the time they cover; setting dieOnStep marks the entity dead on that step,
    // so a catch-up loop can be seen to stop.
    void Step(float dt) override {
        ++steps;
        stepped += dt;
        if (steps == dieOnStep) entity->flags |= kEntityDead;
    }
    int updates = 0;
    int steps = 0;
    float stepped = 0.0f;
    int dieOnStep = -1;
};
class CountingClass : public OrdnanceClass {
public:
    using OrdnanceClass::OrdnanceClass;
    // Makes the class build CountingShot, so received records for it produce countable shots.
    Ordnance* MakeObject(Entity* entity) override { return new CountingShot(entity, this); }
};

// What the fake session saw.
struct Wire {
    // These defaults describe a networked session as player 1 with 512-byte messages; SetUp turns
    // the network off, and tests turn it back on.
    bool network = true;
    uint16_t local = 1;
    int maxSize = 512;
    bool debug = false;
    // The bytes of each queued ordnance message, including the two leading bytes that Body strips.
    std::vector<std::vector<uint8_t>> queued;
    // The bytes of each reliable send, which is where hit reports arrive.
    std::vector<std::vector<uint8_t>> reliable;
    std::vector<std::string> log;
    // How many times clearQueuedOrdnance was called.
    int clears = 0;
};
// One shared record that the seam lambdas write to; SetUp resets it for each test.
Wire g_wire;

// A launch matrix at (x, y, z) facing along front.
Matrix Aim(float x, float y, float z, Vector front) {
    return Matrix_FromPositionDirection(DVector{x, y, z}, front);
}
// The entity's double position narrowed to float for comparisons.
Vector Pos(const Entity* e) {
    return Vector{static_cast<float>(e->local.posit.x), static_cast<float>(e->local.posit.y),
                  static_cast<float>(e->local.posit.z)};
}

class OrdnanceTest : public WeaponsFixture {
protected:
    void SetUp() override {
        WeaponsFixture::SetUp();
        // The bounds are set before GameObject_CreateGrid, and shots leaving them die (see the
        // world-edge test).
        TerrainBounds.minXm = TerrainBounds.minZm = -1000.0f;
        TerrainBounds.maxXm = TerrainBounds.maxZm = 1000.0f;
        TerrainBounds.lowest = 0.0f;
        TerrainBounds.highest = 100.0f;
        GameObject_CreateGrid();
        // Game time starts at 10 s, which launch-record times are measured against.
        Clock_SetTime(10.0f);
        g_wire = Wire{};
        g_wire.network = false;
        NetSeam& net = Seam_Net();
        net.isNetworkGame = [] { return g_wire.network; };
        net.localPlayerId = [] { return g_wire.local; };
        net.maxMessageSize = [] { return g_wire.maxSize; };
        net.debugFlag = [] { return g_wire.debug; };
        net.debugLog = [](const char* text) { g_wire.log.emplace_back(text); };
        net.queueOrdnance = [](const uint8_t* m, int n) {
            g_wire.queued.emplace_back(m, m + n);
            return 0;
        };
        net.clearQueuedOrdnance = [] { ++g_wire.clears; };
        net.sendReliable = [](uint16_t, uint32_t, const uint8_t* m, int n) { g_wire.reliable.emplace_back(m, m + n); };
        net.findObject = [](uint32_t) -> NetObject* { return nullptr; };

        // Three explosions of two frames at 0.1 s each, named by the ground, vehicle and building
        // fields of the bullet classes.
        for (const char* x : {"xhitgnd", "xhitcar", "xhitbld"}) {
            content::ExplosionValues v;
            v.frameCount = 2;
            v.secondsPerFrame = 0.1f;
            AddExplosion(x, v);
        }
        content::OrdnanceValues b;
        b.explosionGround = "xhitgnd";
        b.explosionVehicle = "xhitcar";
        b.explosionBuilding = "xhitbld";
        // bullet1 lives 2 s at 200 per second and deals 20 damage with hits reported; mgbullet
        // copies it at half the speed.
        b.lifetime = 2.0f;
        b.speed = 200.0f;
        b.damage[0] = 20;
        b.writeDamage = true;
        b.reportHits = 1;
        AddOrdnance("bullet1", b);
        b.speed = 100.0f;
        AddOrdnance("mgbullet", b);
    }
    void TearDown() override {
        WeaponsFixture::TearDown();
    }
    OrdnanceClass* Bullet1() { return OrdnanceClass::Find("bullet1"); }
    // Places a Target whose entity type is the given code at a point with the given radius, then
    // refreshes the grid so that shots can find it.
    Target* At(float x, float y, float z, float radius = 2.0f, int32_t type = 1) {
        Entity* e = NewRoot(1, 0, false);
        e->type = type;
        Target* t = GameObject_New<Target>(e, &NewClass());
        t->SetPosition(Vector{x, y, z});
        t->radius = radius;
        GameObject_UpdateGrid();
        return t;
    }
    // Registers an ordnance file and a CountingClass built from the ordnance prototype; it can
    // afterwards be found by the name counter.
    CountingClass* Counter() {
        AddFile("counter.odf", "[OrdnanceClass]\n");
        return new CountingClass(OrdnancePrototype("ordnance"), ClassName_From("counter"));
    }
    // Drops a queued message's first two bytes, leaving the records that
    // Ordnance_ReceiveNewInFrame reads.
    static std::vector<uint8_t> Body(const std::vector<uint8_t>& message) {
        return std::vector<uint8_t>(message.begin() + 2, message.end());
    }    // The frame the received launch records are caught up against (none: the whole age).
    float frameTime = 0.0f;
};

// Names in the common table travel as codes from 128 to 150, and any other name gives code 0 and
// travels as its 8 name bytes. Codes outside 128 to 150 map to no name.
TEST_F(OrdnanceTest, CommonNamesTravelAsOneByteAndOthersAsEightBytes) {
    EXPECT_EQ(Ordnance_NameToCode(ClassName_From("snipe")), 128);
    EXPECT_EQ(Ordnance_NameToCode(ClassName_From("bullet1")), 129);
    EXPECT_EQ(Ordnance_NameToCode(ClassName_From("flame")), 150);
    EXPECT_EQ(Ordnance_NameToCode(ClassName_From("mgbullet")), 0);
    EXPECT_TRUE(Ordnance_CodeToName(150) == ClassName_From("flame"));
    for (int code : {0, 127, 151, 255}) EXPECT_TRUE(Ordnance_CodeToName(static_cast<uint8_t>(code)).Empty()) << code;

    g_wire.network = true;
    Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    OrdnanceClass::Find("mgbullet")->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    Ordnance_SendNew();
    ASSERT_EQ(g_wire.queued.size(), 1u);
    const std::vector<uint8_t>& m = g_wire.queued[0];
    // Newest first: mgbullet by its name bytes, then bullet1 by its code.
    ASSERT_EQ(m.size(), 2u + (8 + 20) + (1 + 20));
    EXPECT_EQ(std::string(m.begin() + 2, m.begin() + 10), std::string("mgbullet"));
    // The second record starts 28 bytes into the body, after mgbullet's 8 name bytes and its 20
    // further bytes, and opens with bullet1's code.
    EXPECT_EQ(m[2 + 28], 129);
}

// Remove moves a shot's entity from the class entity to the pool entity, and the next Build takes
// the same object back. The loop then steps, updates, refills and kills one shot per round, and
// the entity allocation counter must not move.
TEST_F(OrdnanceTest, ARemovedShotIsReusedAndSteadyFiringAllocatesNothing) {
    OrdnanceClass* cls = Bullet1();
    Ordnance* first = cls->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    Entity* entity = first->entity;
    EXPECT_EQ(entity->type, kTypeOrdnance);
    EXPECT_EQ(Entity_GetParent(entity), cls->classEntity);
    first->Remove();
    EXPECT_EQ(Entity_GetParent(entity), cls->poolEntity);
    Ordnance* again = cls->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->entity, entity);
    const uint32_t counter = EntityAlloc_Counter();
    for (int i = 0; i < 20; ++i) {
        Ordnance_StepAll(0.05f);
        Ordnance_UpdateAll(0.05f);
        if (Ordnance_LiveList().empty()) cls->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
        // Marking the front shot dead lets the next UpdateAll take it off the live list, so the
        // following Build reuses it.
        Ordnance_LiveList().front()->entity->flags |= kEntityDead;
    }
    EXPECT_EQ(EntityAlloc_Counter(), counter);
}

// For each type code, a bullet fired along +z at a target 20 ahead hits within one 0.2 s step (40
// of travel). Codes 1, 3 and 7 choose the vehicle explosion, 2, 8 and 10 the building one, and 9
// and 15 the ground one.
TEST_F(OrdnanceTest, ABulletHitsTheObjectInItsPathAndChoosesTheExplosionByTypeCode) {
    struct Case {
        int32_t type;
        const char* explosion;
    } cases[] = {{1, "xhitcar"}, {3, "xhitcar"}, {7, "xhitcar"}, {2, "xhitbld"}, {8, "xhitbld"},
                 {10, "xhitbld"}, {9, "xhitgnd"}, {15, "xhitgnd"}};
    for (const Case& c : cases) {
        Target* t = At(0, 50, 20, 2.0f, c.type);
        Ordnance* shot = Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
        Ordnance_StepAll(0.2f);
        ASSERT_EQ(t->hits.size(), 1u) << c.type;
        EXPECT_FLOAT_EQ(t->hits[0].amount, 20.0f);
        EXPECT_EQ(t->hits[0].carrier, shot->entity);
        EXPECT_EQ(t->lastHitOrdnance, Bullet1());
        EXPECT_TRUE(shot->IsDead());
        // The stop point is 18.5 because the target's radius of 2 is shrunk to 1.5, the same
        // three-quarter reach the threat test shows.
        EXPECT_NEAR(Pos(shot->entity).z, 20.0f - 1.5f, 1e-3f) << "stops at the shrunk sphere";
        ASSERT_FALSE(Explosion_LiveList().empty());
        EXPECT_STREQ(Explosion_LiveList().front()->explosionClass->nameText, c.explosion) << c.type;
        // The hit flag: a local, moving object (craft only when ready).
        const bool moving = c.type == 1 || c.type == 3;
        EXPECT_EQ((shot->entity->flags & 0x2) != 0, moving) << c.type;
        // Clears the dead shot before the next case, and deleting the target and refreshing the
        // grid leaves only the next case's target on the path.
        Ordnance_UpdateAll(0.0f);
        delete t;
        GameObject_UpdateGrid();
    }
    Target* notReady = At(0, 50, 20);
    notReady->ready = false;
    Ordnance* shot = Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    Ordnance_StepAll(0.2f);
    EXPECT_EQ(shot->entity->flags & 0x2, 0u);
    // A dead object in the path is flown through.
    Target* dead = At(30, 50, 20);
    dead->entity->flags |= kEntityDead;
    // Fired 30 to the side along the dead target's line; after 40 of travel it has passed through
    // and is still alive.
    Ordnance* through = Bullet1()->Build(Aim(30, 50, 0, {0, 0, 1}), nullptr);
    Ordnance_StepAll(0.2f);
    EXPECT_TRUE(dead->hits.empty());
    EXPECT_FALSE(through->IsDead());
}

// The shooter, radius 4, is ignored while the step's swept box still overlaps it. After 0.001 s
// and then 0.1 s the shot is at about z 20.2 but the step began at 0.2, so the flag holds; the
// next 0.1 s runs from 20.2 to 40.2 and clears it.
TEST_F(OrdnanceTest, AShotIgnoresItsShooterUntilItHasLeftTheShootersBox) {
    Target* shooter = At(0, 50, 0, 4.0f);
    Bullet* shot = static_cast<Bullet*>(Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), shooter->entity));
    Ordnance_StepAll(0.001f);  // still inside the box
    EXPECT_TRUE(shooter->hits.empty());
    EXPECT_EQ(shot->ignoreShooter, 1);
    Ordnance_StepAll(0.1f);  // this step's box still reaches back into it
    EXPECT_EQ(shot->ignoreShooter, 1);
    Ordnance_StepAll(0.1f);  // clear of it
    EXPECT_EQ(shot->ignoreShooter, 0);
    // Turned back, it can hit the shooter now.
    shot->motion.velocity = Vector{0, 0, -200.0f};
    Ordnance_StepAll(0.2f);
    ASSERT_EQ(shooter->hits.size(), 1u);
    EXPECT_EQ(shooter->hits[0].source, shooter->entity);
}

TEST_F(OrdnanceTest, StepsFlyOnlyTheLifeLeftAndLeavingTheWorldKills) {
    Ordnance* shot = Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    // A 5 s step on a 2 s life flies only the 2 s left: 200 x 2 = 400 along z, and the shot then
    // dies.
    Ordnance_StepAll(5.0f);
    EXPECT_NEAR(Pos(shot->entity).z, 400.0f, 1e-2f);
    EXPECT_TRUE(shot->IsDead());
    Ordnance_UpdateAll(0.0f);

    // Starting at x 990 facing +x, 0.01 s moves it to 992, still inside the 1000 bound; another
    // 0.1 s moves it 20 to 1012, outside, and kills it.
    Ordnance* out = Bullet1()->Build(Aim(990, 50, 0, {1, 0, 0}), nullptr);
    Ordnance_StepAll(0.01f);
    EXPECT_FALSE(out->IsDead());
    Ordnance_StepAll(0.1f);
    EXPECT_TRUE(out->IsDead());
}

TEST_F(OrdnanceTest, AShotUnderTheSurfaceOnlyHitsTheGroundWhenMovingIntoIt) {
    const float ground = Terrain_GetHeight(0, 0);
    // Both shots start 1 below the surface; only the one heading down counts as striking the
    // ground.
    Ordnance* up = Bullet1()->Build(Aim(0, ground - 1.0f, 0, {0, 1, 0}), nullptr);
    Ordnance_StepAll(0.001f);
    EXPECT_FALSE(up->IsDead()) << "moving up out of the ground";
    Ordnance* down = Bullet1()->Build(Aim(5, ground - 1.0f, 5, {0, -1, 0}), nullptr);
    Ordnance_StepAll(0.001f);
    EXPECT_TRUE(down->IsDead());
    EXPECT_NEAR(Pos(down->entity).y, ground, 1e-3f) << "raised to the surface";
}

// Arguments are start, velocity, a time limit and a normal (both written on a hit), the object,
// and a last value left at 0. Closing at 10 a second on a target 10 away with reach 3, contact
// comes at z 7, so the time is 0.7 with the normal back along -z.
TEST_F(OrdnanceTest, ThreatTestMeetsClosingShotsAndNothingThatDoesNotMove) {
    Target* t = At(0, 0, 10, 4.0f);
    float time = 1.0f;
    Vector normal{};
    EXPECT_TRUE(Ordnance_ThreatensObject({0, 0, 0}, {0, 0, 10}, time, normal, t, 0.0f));
    EXPECT_NEAR(time, 0.7f, 1e-5f);  // reach 3 (radius 4 x 0.75)
    EXPECT_NEAR(normal.z, -1.0f, 1e-5f);
    time = 1.0f;
    EXPECT_FALSE(Ordnance_ThreatensObject({0, 0, 0}, {0, 0, -10}, time, normal, t, 0.0f)) << "moving away";
    time = 0.5f;
    // A limit of 0.5 ends before the 0.7 contact time, so there is no hit.
    EXPECT_FALSE(Ordnance_ThreatensObject({0, 0, 0}, {0, 0, 10}, time, normal, t, 0.0f)) << "too late";
    // Giving the target the shot's own velocity leaves no relative motion, so it is never reached.
    t->euler.velocity = Vector{0, 0, 10};
    time = 1.0f;
    EXPECT_FALSE(Ordnance_ThreatensObject({0, 0, 0}, {0, 0, 10}, time, normal, t, 0.0f)) << "no relative motion";
}

// ---- guns -------------------------------------------------------------------------------------

class GunTest : public OrdnanceTest {
protected:
    void SetUp() override {
        OrdnanceTest::SetUp();
        // Both weapons fire bullet1. wcannon reloads in 0.5 s with boom.wav; wmgun, labelled
        // machinegun, reloads in 0.05 s with rattle.wav.
        content::WeaponValues cannon;
        cannon.label = "cannon";
        cannon.ordnance = "bullet1";
        cannon.fireSound = "boom.wav";
        cannon.reloadTime = 0.5f;
        AddWeapon("wcannon", cannon);
        cannon.label = "machinegun";
        cannon.fireSound = "rattle.wav";
        cannon.reloadTime = 0.05f;
        AddWeapon("wmgun", cannon);
        // Records each played sound as its name and flags joined by a slash, and returns a
        // non-null pointer.
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t flags, int) -> void* {
            sounds.push_back(std::string(name) + "/" + std::to_string(flags));
            return &sounds;
        };
        // Counts calls that stop sounds attached to an entity.
        Seam_Audio().soundStopAttached = [](Entity*) {
            ++stops;
            return false;
        };
        sounds.clear();
        stops = 0;
    }
    // Mounts the named weapon on hardpoint hp_gun1 of a new root at y 50, owned by a Target
    // carrying the given ammunition; UpdateMount(0) places the mount before any firing.
    Cannon* Gun(const char* name, int32_t ammo = 50) {
        Entity* root = NewRoot(1, 0, false);
        root->local.posit = DVector{0, 50, 0};
        Entity* hardpoint = NewPart(root, "hp_gun1");
        owner = GameObject_New<Target>(root, &NewClass(100, ammo));
        Cannon* gun = static_cast<Cannon*>(WeaponClass::Find(name)->Build(root, hardpoint));
        gun->UpdateMount(0.0f);
        return gun;
    }
    // The catch-up of every live shot, read from the back of the live list to the front.
    static std::vector<float> CatchUps() {
        std::vector<float> out;
        for (auto it = Ordnance_LiveList().rbegin(); it != Ordnance_LiveList().rend(); ++it) out.push_back((*it)->catchUp);
        return out;
    }
    Target* owner = nullptr;
    static inline std::vector<std::string> sounds;
    static inline int stops = 0;
};

// A cannon fires on the first update after a pull, spends one round and sets shotClock to dt minus
// the reload, 0.1 - 0.5 = -0.4. A pull during reloading is cleared. After 0.2 and 0.25 more the
// shot is due, and with no pull the clock holds at 0. A 2 s update with a pull still gives one
// shot.
TEST_F(GunTest, ACannonFiresOncePerReloadAndForgetsAPullDuringIt) {
    Cannon* gun = Gun("wcannon");
    ASSERT_NE(dynamic_cast<CannonClass*>(gun->weaponClass), nullptr);
    EXPECT_EQ(gun->ownerObject, owner);
    gun->PullTrigger();
    gun->Update(0.1f);
    ASSERT_EQ(Ordnance_LiveList().size(), 1u);
    EXPECT_FLOAT_EQ(Ordnance_LiveList().front()->catchUp, 0.0f);  // clock - dt
    EXPECT_EQ(owner->curAmmo, 49);
    EXPECT_EQ(sounds, std::vector<std::string>{"boom.wav/2048"});
    EXPECT_FLOAT_EQ(gun->shotClock, 0.1f - 0.5f);
    gun->PullTrigger();
    gun->Update(0.2f);  // reloading: the pull is forgotten
    EXPECT_EQ(Ordnance_LiveList().size(), 1u);
    EXPECT_EQ(gun->trigger, 0);
    gun->Update(0.25f);  // due now, but nobody pulls
    EXPECT_EQ(Ordnance_LiveList().size(), 1u);
    EXPECT_FLOAT_EQ(gun->shotClock, 0.0f);
    gun->PullTrigger();
    gun->Update(2.0f);  // long overdue: still one shot
    EXPECT_EQ(Ordnance_LiveList().size(), 2u);
    EXPECT_FLOAT_EQ(Ordnance_LiveList().front()->catchUp, 0.0f);
}

// With a 0.05 s reload, a 0.2 s update fires the four shots that fell due, each with its own
// catch-up of 0, -0.05, -0.1 and -0.15, and spends four rounds.
TEST_F(GunTest, AMachineGunFiresEveryShotThatFellDueWithItsOwnCatchUp) {
    Cannon* gun = Gun("wmgun");
    gun->PullTrigger();
    gun->Update(0.2f);
    const std::vector<float> catchUps = CatchUps();
    ASSERT_EQ(catchUps.size(), 4u);
    const float expected[] = {0.0f, -0.05f, -0.1f, -0.15f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(catchUps[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(owner->curAmmo, 46);
    // The loop sound starts once and stops on release.
    gun->PullTrigger();
    gun->Update(0.2f);
    // One play call across both firing updates: the loop sound is started once and kept while the
    // trigger stays pulled.
    EXPECT_EQ(sounds, std::vector<std::string>{"rattle.wav/2049"});
    EXPECT_EQ(stops, 0);
    // An update without a pull stops the attached sound once and clears fireLoop.
    gun->Update(0.2f);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(static_cast<MachineGun*>(gun)->fireLoop, nullptr);
}

// A reload of 0 or below fires one shot per update; a tiny positive reload is cut off at 64 shots
// in one 0.1 s update; with 2 rounds a 0.2 s update fires 2 of the 4 that fell due.
TEST_F(GunTest, MachineGunShotsStayBoundedByTheUpdateAndTheAmmunition) {
    struct Case {
        float reload;
        float frame;
        int32_t ammo;
        size_t shots;
    } cases[] = {{0.0f, 0.1f, 500, 1}, {-1.0f, 0.1f, 500, 1}, {1e-6f, 0.1f, 500, 64}, {0.05f, 0.2f, 2, 2}};
    for (const Case& c : cases) {
        Cannon* gun = Gun("wmgun", c.ammo);
        static_cast<CannonClass*>(gun->weaponClass)->reloadTime = c.reload;
        gun->PullTrigger();
        gun->Update(c.frame);
        EXPECT_EQ(Ordnance_LiveList().size(), c.shots) << c.reload;
        // Out of ammunition the loop ends; the next update without a shot drops the rest.
        if (c.ammo > 100) {
            EXPECT_LE(gun->shotClock, 0.0f + kFireDueTolerance) << c.reload;
        }
        // Clears the shots and the gun, and restores the shared class's reload, because the next
        // case finds the same class by name.
        Ordnance_DeleteAll();
        Weapon::DeleteEntity(gun);
        static_cast<CannonClass*>(WeaponClass::Find("wmgun"))->reloadTime = 0.05f;
    }
}

// An ordnance name that no class answers to leaves the gun unable to fire, so a pulled trigger
// makes nothing.
TEST_F(GunTest, AGunWithoutOrdnanceFiresNothing) {
    content::WeaponValues dud;
    dud.label = "machinegun";
    dud.ordnance = "nothing";
    AddWeapon("wdud", dud);
    Cannon* gun = Gun("wdud");
    EXPECT_FALSE(gun->CanFire());
    gun->PullTrigger();
    gun->Update(0.5f);
    EXPECT_TRUE(Ordnance_LiveList().empty());
}

// One channel moves 51 (255 / 5) per step between the six corners five steps apart: step 1 is
// (255, 51, 0), step 29 is (255, 0, 51), and step 30 wraps back to red.
TEST_F(GunTest, TheTechnoTintColoursWrapAfterThirty) {
    int rgb[3];
    const int expected[][4] = {{0, 255, 0, 0}, {5, 255, 255, 0}, {10, 0, 255, 0}, {15, 0, 255, 255},
                               {20, 0, 0, 255}, {25, 255, 0, 255}, {29, 255, 0, 51}, {30, 255, 0, 0}, {1, 255, 51, 0}};
    for (const auto& e : expected) {
        MachineGun_TechnoColour(e[0], rgb);
        EXPECT_EQ(rgb[0], e[1]) << e[0];
        EXPECT_EQ(rgb[1], e[2]) << e[0];
        EXPECT_EQ(rgb[2], e[3]) << e[0];
    }
}

TEST_F(GunTest, TheAimLeadsAMovingTarget) {
    Cannon* gun = Gun("wcannon");
    // With the identity mount matrix, the expected aim points depend only on the target's position
    // and velocity.
    gun->mountMatrix = kIdentityMatrix;
    Target* t = At(0, 0, 100);
    t->euler.velocity = Vector{10, 0, 0};
    t->euler.speed = 10.0f;
    Vector aim{};
    gun->GetAimPoint(&aim, t);
    // a = 100 - 40000, b = 0, c = 100^2 * 39900 > 0: t = -sqrt(c)/a.
    const float time = 100.0f * std::sqrt(39900.0f) / 39900.0f;
    EXPECT_NEAR(aim.x, 10.0f * time, 1e-3f);
    // Faster than the shot and crossing: no real intercept, t = -b/a.
    t->euler.velocity = Vector{300, 0, 0};
    t->euler.speed = 300.0f;
    t->SetPosition(Vector{0, 0, 100});
    gun->GetAimPoint(&aim, t);
    EXPECT_NEAR(aim.x, 0.0f, 1e-3f);  // b = 0
    // Faster and receding: a = 60000, b = 10000, c < 0, so t = -b/a = -1/6.
    t->euler.velocity = Vector{300, 0, 100};
    t->euler.speed = std::sqrt(100000.0f);
    gun->GetAimPoint(&aim, t);
    EXPECT_NEAR(aim.x, -50.0f, 1e-2f);
    EXPECT_NEAR(aim.z, 100.0f - 100.0f / 6.0f, 1e-2f);
    // As fast as the shot (a = 0): closing meets at |d|^2 / -2b; otherwise the position.
    t->euler.velocity = Vector{0, 0, -200};
    t->euler.speed = 200.0f;
    gun->GetAimPoint(&aim, t);
    // Closing head-on at the shot's speed: |d|^2 = 10000 and b = -20000, so t = 10000 / 40000 =
    // 0.25 and the aim falls 50 short of 100.
    EXPECT_NEAR(aim.z, 100.0f - 200.0f * 0.25f, 1e-3f);
    t->euler.velocity = Vector{0, 0, 200};
    gun->GetAimPoint(&aim, t);
    // Receding at the shot's speed, the target is never met, so the aim stays on its position.
    EXPECT_NEAR(aim.z, 100.0f, 1e-3f);
}

// ---- the network exchange ---------------------------------------------------------------------

TEST_F(OrdnanceTest, AnotherMachineFliesTheSamePathFromTheLaunchRecord) {
    // A launch record sent by player 1 and received on player 2 must rebuild the shot under the
    // same key and fly within 1/64 of the sender's path, the precision of the packed position.
    g_wire.network = true;
    Ordnance* a = Bullet1()->Build(Aim(12.3f, 40.1f, -7.7f, Vec3_Normalize(Vector{0.3f, 0.1f, 1.0f})), nullptr);
    // In a network game each local shot is keyed by the local player id and a serial counted from
    // 1.
    EXPECT_EQ(a->netPlayer, 1);
    EXPECT_EQ(a->netSerial, 1);
    Ordnance_SendNew();
    ASSERT_EQ(g_wire.queued.size(), 1u);
    EXPECT_EQ(a->netState, kOrdnanceSent);
    std::vector<Vector> path;
    for (int i = 0; i < 5; ++i) {
        Ordnance_StepAll(0.03f);
        path.push_back(Pos(a->entity));
    }
    const std::vector<uint8_t> body = Body(g_wire.queued[0]);
    // Removes every shot, so the received one is the only live shot.
    Ordnance_DeleteAll();

    g_wire.local = 2;
    // The record's time equals the current clock, so there is no age to catch up.
    Ordnance_ReceiveNewInFrame(body.data(), static_cast<int>(body.size()), 1, frameTime);
    ASSERT_EQ(Ordnance_LiveList().size(), 1u);
    Ordnance* b = Ordnance_LiveList().front();
    EXPECT_EQ(b->netPlayer, 1);
    EXPECT_EQ(b->netSerial, 1);
    EXPECT_EQ(b->netState, kOrdnanceNotSent);
    EXPECT_EQ(Ordnance_SerialCounter(), 0) << "the local serial is given back";
    EXPECT_EQ(Ordnance_FindByKey(1, 1), b);
    for (int i = 0; i < 5; ++i) {
        Ordnance_StepAll(0.03f);
        const Vector p = Pos(b->entity);
        EXPECT_NEAR(p.x, path[i].x, 1.0f / 64);
        EXPECT_NEAR(p.y, path[i].y, 1.0f / 64);
        EXPECT_NEAR(p.z, path[i].z, 1.0f / 64);
    }
}

// Records are caught up in 0.05 s steps to the frame: 9 s is 1 s old, and 1 - 0.03 = 0.97 = 19 x
// 0.05 + 0.02, so 19 steps and 0.02 left. A far-future or NaN time counts as now, a near-future
// one waits with a negative catch-up of -(2 + 0.03), and a very old one is cut at 10 s.
TEST_F(OrdnanceTest, AnOldRecordIsCaughtUpInBoundedStepsAndAFutureOneWaitsForNothing) {
    CountingClass* counter = Counter();
    ASSERT_EQ(OrdnanceClass::Find("counter"), counter);
    // Builds one record: the class name in 8 bytes, a placement at (0, 50, 0) facing +z, the
    // serial, a zero word and the launch time.
    auto record = [](const char* name, uint16_t serial, float time) {
        std::vector<uint8_t> r(8, 0);
        std::memcpy(r.data(), name, std::strlen(name));
        uint8_t placement[kNetPackOrdnanceSize];
        NetPack_PackOrdnance(placement, DVector{0, 50, 0}, Vector{0, 0, 1});
        r.insert(r.end(), placement, placement + kNetPackOrdnanceSize);
        Bytes_AppendU16(r, serial);
        Bytes_AppendU32(r, 0u);
        Bytes_AppendF32(r, time);
        return r;
    };
    frameTime = 0.03f;
    // Debug on makes the receive path write a Now = line for each record.
    g_wire.debug = true;
    struct Case {
        const char* what;
        float time;
        int steps;
        float left;
    } cases[] = {
        {"1 s old", 9.0f, 19, 0.02f},
        {"10 s in the future", 20.0f, 0, 0.0f},
        {"2 s in the future: waits", 12.0f, 0, -2.03f},
        {"garbage time", std::nanf(""), 0, 0.0f},
        // 10 s less 0.03 in steps of 0.05: 199 whole steps, float rounding leaves 0.05 over.
        {"an age of a day is cut at 10 s", -86400.0f, 199, 0.05f},
    };
    uint16_t serial = 1;
    for (const Case& c : cases) {
        g_wire.log.clear();
        const std::vector<uint8_t> r = record("counter", serial, c.time);
        Ordnance_ReceiveNewInFrame(r.data(), static_cast<int>(r.size()), 7, frameTime);
        auto* shot = static_cast<CountingShot*>(Ordnance_FindByKey(7, serial++));
        ASSERT_NE(shot, nullptr) << c.what;
        // Float rounding may shift very long catch-ups by one step, so a tolerance of one is
        // allowed above 100 steps.
        EXPECT_NEAR(shot->steps, c.steps, c.steps > 100 ? 1 : 0) << c.what;
        // Every catch-up step is paired with one update.
        EXPECT_EQ(shot->updates, shot->steps) << c.what;
        EXPECT_NEAR(shot->catchUp, c.left, 2e-3f) << c.what;
        ASSERT_FALSE(g_wire.log.empty());
        EXPECT_EQ(g_wire.log[0].rfind("Now = ", 0), 0u) << c.what;
    }
    const std::vector<uint8_t> future = record("counter", 99, 20.0f);
    g_wire.log.clear();
    Ordnance_ReceiveNewInFrame(future.data(), static_cast<int>(future.size()), 7, frameTime);
    ASSERT_EQ(g_wire.log.size(), 2u);
    EXPECT_EQ(g_wire.log[1].rfind("Future ordnance = -10.02", 0), 0u) << g_wire.log[1];

    // A shot that dies during the catch-up stops; a known one is put back and flown again.
    auto* known = static_cast<CountingShot*>(Ordnance_FindByKey(7, 1));
    // Set to die 3 steps into the 19 that a 1 s old record runs, so its count ends at 22; the
    // moved position is reset to the record's placement.
    known->dieOnStep = known->steps + 3;
    known->entity->local.posit = DVector{500, 50, 500};
    const std::vector<uint8_t> again = record("counter", 1, 9.0f);
    Ordnance_ReceiveNewInFrame(again.data(), static_cast<int>(again.size()), 7, frameTime);
    EXPECT_EQ(known->steps, 19 + 3);
    EXPECT_NEAR(known->entity->local.posit.x, 0.0, 1e-6);
    EXPECT_EQ(Ordnance_FindByKey(7, 1), known) << "not built twice";
}

// Expiry records are a 2-byte player and a 2-byte serial. A life shorter than the 2 s left
// shortens lifeLeft, an unknown key is skipped, and a trailing odd byte is dropped with a trace
// line.
TEST_F(OrdnanceTest, ExpiryAndKillMessagesShortenTheLifeOfKnownShots) {
    g_wire.network = true;
    g_wire.local = 3;
    Ordnance* a = Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    Ordnance* b = Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    Ordnance* c = Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    std::vector<uint8_t> pairs;
    Bytes_AppendU16(pairs, uint16_t{3});
    Bytes_AppendU16(pairs, a->netSerial);
    Bytes_AppendU16(pairs, uint16_t{4});  // an unknown key
    Bytes_AppendU16(pairs, a->netSerial);
    pairs.push_back(0xEE);  // a trailing pad byte: dropped with a trace line
    TraceCapture trace;
    Ordnance_ReceiveExpire(pairs.data(), static_cast<int>(pairs.size()), 4, 0.2f);
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{"net: the last 1 bytes of 9 in shot ends from 4 dropped: not a whole record\n"});
    EXPECT_FLOAT_EQ(a->lifeLeft, 0.2f);
    EXPECT_FALSE(a->IsDead());
    EXPECT_FLOAT_EQ(b->lifeLeft, 2.0f);
    // Serials are little-endian, so the low byte at index 2 retargets the first record at b.
    pairs[2] = static_cast<uint8_t>(b->netSerial);
    // Ended at once only by its launcher; another machine's word on it is dropped with a line.
    trace.Clear();
    // Only the first record: a zero life from sender 4 would end b at once, but b was launched by
    // player 3, so it is dropped.
    Ordnance_ReceiveExpire(pairs.data(), 4, 4, 0.0f);
    EXPECT_FALSE(b->IsDead());
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"net: the end of round 3/" + std::to_string(b->netSerial) +
                                                      " in a io from 4 dropped: not the sender's round\n"});
    // From player 3, b's own launcher, a zero life kills it.
    Ordnance_ReceiveExpire(pairs.data(), 4, 3, 0.0f);
    EXPECT_TRUE(b->IsDead());
    // A hit report with no object of the reporter's beside the round changes nothing.
    const auto near = Seam_Net().playerObjectBeside;
    Seam_Net().playerObjectBeside = [](uint16_t, const DVector&, const DVector&, float) { return false; };
    pairs[2] = static_cast<uint8_t>(c->netSerial);
    trace.Clear();
    Ordnance_ReceiveExpire(pairs.data(), 4, 4, 0.2f);
    Seam_Net().playerObjectBeside = near;
    EXPECT_FLOAT_EQ(c->lifeLeft, 2.0f);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"net: the end of round 3/" + std::to_string(c->netSerial) +
                                                      " in a xo from 4 dropped: no object of the sender's on the round's path\n"});
    std::vector<uint8_t> serials;
    Bytes_AppendU16(serials, c->netSerial);
    // Kill records are serials keyed under the sender, so from 4 this serial names player 4's
    // round, not c.
    Ordnance_ReceiveKill(serials.data(), 2, 4);  // keyed by the sender: not ours
    EXPECT_FLOAT_EQ(c->lifeLeft, 2.0f);
    // From player 3 the same serial is c, and its life drops to 0.
    Ordnance_ReceiveKill(serials.data(), 2, 3);
    EXPECT_FLOAT_EQ(c->lifeLeft, 0.0f);
    serials.push_back(0xEE);
    trace.Clear();
    // Three bytes: one whole serial and a lone byte, which is dropped with a line.
    Ordnance_ReceiveKill(serials.data(), 3, 3);
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{"net: the last byte of 3 in shot removals from 3 dropped: not a whole record\n"});
}

// 130 shots from player 5 hit a target here. UpdateAll reports the hits in reliable messages led
// by 'x', 'o' and the player, holding at most 127 four-byte entries: 127 in the first, 3 in the
// second.
TEST_F(OrdnanceTest, HitsOfRemoteShotsAreReportedInBatchesOf127) {
    g_wire.network = true;
    g_wire.local = 2;
    Target* t = At(0, 50, 20);
    // 130 shots of player 5 that hit here: its budget holds 120 at once, then 40 a second.
    std::vector<uint8_t> body;
    for (uint16_t serial = 1; serial <= 130; ++serial) {
        // The burst holds 120, so serials 121 to 130 need the refill that one second of game time
        // gives.
        if (serial == 121) {
            // A second on (the game clock is set as outside a network game).
            g_wire.network = false;
            Clock_SetTime(11.0f);
            g_wire.network = true;
        }
        body.push_back(129);
        uint8_t placement[kNetPackOrdnanceSize];
        NetPack_PackOrdnance(placement, DVector{0, 50, 0}, Vector{0, 0, 1});
        body.insert(body.end(), placement, placement + kNetPackOrdnanceSize);
        Bytes_AppendU16(body, serial);
        Bytes_AppendU32(body, 0u);
        Bytes_AppendF32(body, Clock_GetTime());
        // Records are sent ten to a message.
        if (serial % 10 == 0) {
            Ordnance_ReceiveNewInFrame(body.data(), static_cast<int>(body.size()), 5, frameTime);
            body.clear();
        }
    }
    ASSERT_EQ(Ordnance_LiveList().size(), 130u);
    // Each shot travels 40 in 0.2 s and reaches the target 20 ahead.
    Ordnance_StepAll(0.2f);
    EXPECT_EQ(t->hits.size(), 130u);
    Ordnance_UpdateAll(0.0f);
    ASSERT_EQ(g_wire.reliable.size(), 2u);
    EXPECT_EQ(g_wire.reliable[0].size(), 2u + 127 * 4);
    EXPECT_EQ(g_wire.reliable[1].size(), 2u + 3 * 4);
    EXPECT_EQ(g_wire.reliable[0][0], 'x');
    EXPECT_EQ(g_wire.reliable[0][1], 'o');
    EXPECT_EQ(Bytes_U16(&g_wire.reliable[0][2]), 5);
}

TEST_F(OrdnanceTest, BrokenLaunchMessagesEndCleanlyAndKeepWhatWasApplied) {
    std::vector<uint8_t> good{129};
    uint8_t placement[kNetPackOrdnanceSize];
    NetPack_PackOrdnance(placement, DVector{0, 50, 0}, Vector{0, 0, 1});
    good.insert(good.end(), placement, placement + kNetPackOrdnanceSize);
    Bytes_AppendU16(good, uint16_t{1});
    Bytes_AppendU32(good, 0u);
    Bytes_AppendF32(good, 10.0f);
    // Each drops the rest of its message with one trace line naming the sender, the record
    // (the second, number 1), where it starts and why.
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        const char* why;
    } cases[] = {
        {"a cut record", std::vector<uint8_t>(good.begin(), good.begin() + 9), "its placement is cut short"},
        {"an unknown class", {'n', 'o', 'p', 'e', 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         "no ordnance class nope"},
        {"a code outside the table", {151, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         "no ordnance class (none)"},
        {"an unprintable name", {'z', 0x07, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         "no ordnance class z?"},
        {"a short name", {'a', 'b', 'c'}, "its class name is cut short"},
        {"a lone byte", {129}, "cut short"},
    };
    // Each case uses a new sender, so one case's budget and keys do not affect the next.
    uint16_t sender = 10;
    TraceCapture trace;
    for (const Case& c : cases) {
        std::vector<uint8_t> body = good;
        body.insert(body.end(), c.tail.begin(), c.tail.end());
        trace.Clear();
        Ordnance_ReceiveNewInFrame(body.data(), static_cast<int>(body.size()), sender, frameTime);
        EXPECT_NE(Ordnance_FindByKey(sender, 1), nullptr) << c.what;
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{"net: launch records from " + std::to_string(sender) +
                                                          " dropped from record 1 (byte " + std::to_string(good.size()) +
                                                          " of " + std::to_string(body.size()) + "): " + c.why + "\n"})
            << c.what;
        ++sender;
    }
    trace.Clear();
    Ordnance_ReceiveNewInFrame(good.data(), static_cast<int>(good.size()), sender, frameTime);
    EXPECT_TRUE(trace.Lines().empty()) << "a whole message writes nothing";
    // The zero an object update pads its odd-sized records with ends them without a word.
    std::vector<uint8_t> padded = good;
    // Index 1 + kNetPackOrdnanceSize is the serial's low byte, after the code and the placement.
    padded[1 + kNetPackOrdnanceSize] = 2;  // serial 2
    padded.push_back(0);
    Ordnance_ReceiveNewInFrame(padded.data(), static_cast<int>(padded.size()), sender, frameTime);
    EXPECT_NE(Ordnance_FindByKey(sender, 2), nullptr);
    EXPECT_TRUE(trace.Lines().empty()) << "the pad byte is not a record";
    EXPECT_EQ(Ordnance_LiveList().size(), 8u);
    // A null buffer and a one-byte message add no shot.
    Ordnance_ReceiveNewInFrame(nullptr, 10, 1, frameTime);
    Ordnance_ReceiveNewInFrame(good.data(), 1, 1, frameTime);
    EXPECT_EQ(Ordnance_LiveList().size(), 8u);
}

TEST_F(OrdnanceTest, ARemovedShotsKeyStaysATombstoneUntilALaterLaunch) {
    std::vector<uint8_t> rec{129};
    uint8_t placement[kNetPackOrdnanceSize];
    NetPack_PackOrdnance(placement, DVector{0, 50, 0}, Vector{0, 0, 1});
    rec.insert(rec.end(), placement, placement + kNetPackOrdnanceSize);
    Bytes_AppendU16(rec, uint16_t{9});
    Bytes_AppendU32(rec, 0u);
    Bytes_AppendF32(rec, 10.0f);
    Ordnance_ReceiveNewInFrame(rec.data(), static_cast<int>(rec.size()), 4, frameTime);
    Ordnance* shot = Ordnance_FindByKey(4, 9);
    ASSERT_NE(shot, nullptr);
    shot->entity->flags |= kEntityDead;
    // UpdateAll removes the dead shot, but its key stays in the map as a tombstone: the lookup
    // gives null while the map still holds one entry.
    Ordnance_UpdateAll(0.0f);
    EXPECT_EQ(Ordnance_FindByKey(4, 9), nullptr);
    EXPECT_EQ(Ordnance_MapSize(), 1u);
    // A late copy of the same launch does not bring it back; messages ignore the tombstone.
    Ordnance_ReceiveNewInFrame(rec.data(), static_cast<int>(rec.size()), 4, frameTime);
    EXPECT_TRUE(Ordnance_LiveList().empty());
    // Player 4, serial 9, both little-endian; neither the expiry nor the kill acts on the
    // tombstone.
    const uint8_t pair[4] = {4, 0, 9, 0};
    Ordnance_ReceiveExpire(pair, 4, 4, 0.0f);
    Ordnance_ReceiveKill(pair + 2, 2, 4);
    // A later launch under the same key (the serial wrapped) is a new shot.
    rec[rec.size() - 4] = 0;
    const float later = 11.0f;
    std::memcpy(&rec[rec.size() - 4], &later, 4);
    Ordnance_ReceiveNewInFrame(rec.data(), static_cast<int>(rec.size()), 4, frameTime);
    Ordnance* again = Ordnance_FindByKey(4, 9);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, shot) << "the pooled object, re-keyed";
    // Re-keying drops only the entry that names the shot.
    Ordnance_Rekey(again, 4, 10);
    EXPECT_EQ(Ordnance_FindByKey(4, 9), nullptr);
    EXPECT_EQ(Ordnance_FindByKey(4, 10), again);
    // DeleteAll clears tombstones too, leaving the map empty.
    Ordnance_DeleteAll();
    EXPECT_EQ(Ordnance_MapSize(), 0u);
}

// Three new shots against a 44-byte limit: two are sent and one waits. A limit of 22 leaves room
// for no record, so nothing is queued.
TEST_F(OrdnanceTest, SendingCutsAtARecordBoundaryAndKeepsTheRestWaiting) {
    g_wire.network = true;
    for (int i = 0; i < 3; ++i) Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    // Each record is 21 bytes: exactly two fit in 44.
    g_wire.maxSize = 2 + 2 * 21;
    Ordnance_SendNew();
    ASSERT_EQ(g_wire.queued.size(), 1u);
    EXPECT_EQ(g_wire.queued[0].size(), 44u) << "a message of exactly the limit is sent";
    EXPECT_EQ(g_wire.clears, 1);
    std::vector<uint32_t> states;
    for (Ordnance* s : Ordnance_LiveList()) states.push_back(s->netState);
    EXPECT_EQ(states, (std::vector<uint32_t>{kOrdnanceSent, kOrdnanceSent, kOrdnanceNew}));
    g_wire.maxSize = 2 + 20;
    g_wire.queued.clear();
    Ordnance_SendNew();
    EXPECT_TRUE(g_wire.queued.empty()) << "nothing fits: nothing sent";
    // The one-byte prefix length caps the body at 254 bytes even when the session allows more:
    // 12 records (252 bytes) fit, a 13th would not.
    g_wire.maxSize = 100000;
    for (int i = 0; i < 12; ++i) Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    Ordnance_SendNew();
    ASSERT_EQ(g_wire.queued.size(), 1u);
    // Twelve records of 21 bytes make 252 body bytes; the shot still waiting from before would
    // have been a 13th.
    EXPECT_EQ(g_wire.queued[0].size(), 2u + 12 * 21);

    // Argument 1 turns every sent shot into not-sent and leaves waiting ones alone: of 15 live
    // shots, 14 become not sent.
    Ordnance_SetStateAll(1);
    size_t sent = 0, stopped = 0;
    for (Ordnance* s : Ordnance_LiveList()) {
        sent += s->netState == kOrdnanceSent;
        stopped += s->netState == kOrdnanceNotSent;
    }
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(stopped, 14u) << "the 12 newest and the 2 of the first message";
    Ordnance* last = Ordnance_LiveList().back();
    last->netState = kOrdnanceSent;
    // Argument 0 turns a sent shot back into a new one.
    Ordnance_SetStateAll(0);
    EXPECT_EQ(last->netState, kOrdnanceNew);
}

// The packed bits read as x in 20 signed bits, height in 15 unsigned bits above a base, z in 20
// signed bits, yaw in 13 and pitch in 12 signed bits, 80 bits in all. Values out of range clamp at
// each field's end.
TEST_F(OrdnanceTest, ThePackedPlacementKeepsPositionToASixtyFourthAndClampsItsFields) {
    uint8_t r[kNetPackOrdnanceSize];
    NetPack_PackOrdnance(r, DVector{12.34, 5.5, -7.01}, Vector{0, 1, 0});
    EXPECT_EQ(NetPack_ReadSignedBits(r, 68, 12), -2048) << "straight up: the pitch field's minimum";
    Matrix m;
    NetPack_UnpackOrdnance(m, r);
    EXPECT_NEAR(m.posit.x, 12.34, 1.0 / 128);
    EXPECT_NEAR(m.posit.y, 5.5, 1.0 / 128);
    EXPECT_NEAR(m.posit.z, -7.01, 1.0 / 128);
    EXPECT_NEAR(m.front.y, 1.0f, 1e-3f);
    NetPack_PackOrdnance(r, DVector{1e6, -50.0, -1e6}, Vector{1, 0, 0});
    EXPECT_EQ(NetPack_ReadSignedBits(r, 0, 20), (1 << 19) - 1);
    EXPECT_EQ(NetPack_ReadBits(r, 20, 15), 0u) << "below the world base";
    EXPECT_EQ(NetPack_ReadSignedBits(r, 35, 20), -(1 << 19));
    EXPECT_EQ(NetPack_ReadSignedBits(r, 55, 13), 2048) << "yaw pi/2 x 1303.479, rounded";
    NetPack_PackOrdnance(r, DVector{0, 1e6, 0}, Vector{0, 0, 1});
    EXPECT_EQ(NetPack_ReadBits(r, 20, 15), 32767u) << "the height saturates";
}

// A Craft at z 30 with radius 3 loses bullet1's 20 damage and records which ordnance class hit it.
TEST_F(OrdnanceTest, ACraftHitByACannonShotLosesHealth) {
    auto* cls = new CraftClass("craft", Signature("CRFT"), kCategoryCraft);
    cls->health = 1000;
    cls->ammo = 100;
    classes_.push_back(cls);
    Craft* craft = GameObject_New<Craft>(NewRoot(2, 0, false), cls);
    ASSERT_NE(craft, nullptr);
    craft->SetPosition(Vector{0, 50, 30});
    craft->radius = 3.0f;
    GameObject_UpdateGrid();
    const float before = craft->curHealth;
    Bullet1()->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
    Ordnance_StepAll(0.2f);
    EXPECT_FLOAT_EQ(craft->curHealth, before - 20.0f);
    EXPECT_EQ(craft->lastHitOrdnance, Bullet1());
}

}  // namespace

namespace {

// Launch records of bullet1 (a one-byte code) under serials first.. first+count-1, from beside
// the origin; the sender's owner id 0 passes the default launch rule.
std::vector<uint8_t> Launches(uint16_t first, int count) {
    std::vector<uint8_t> body;
    uint8_t placement[kNetPackOrdnanceSize];
    // One placement, facing straight up, is reused for every record.
    NetPack_PackOrdnance(placement, DVector{0, 50, 0}, Vector{0, 1, 0});
    for (int i = 0; i < count; ++i) {
        body.push_back(129);
        body.insert(body.end(), placement, placement + kNetPackOrdnanceSize);
        Bytes_AppendU16(body, static_cast<uint16_t>(first + i));
        Bytes_AppendU32(body, 0u);
        Bytes_AppendU32(body, 0x7FC00000u);  // no launch time: now, nothing to catch up
    }
    return body;
}

}  // namespace

// A sender with no gun here may launch 40 rounds a second, 120 at once: the 120th round counts,
// the 121st does not. What is skipped is told in one line a second, never one per record, and
// the budget fills again with game time.
TEST_F(OrdnanceTest, ASendersNewRoundsStopAtItsBudgetWithOneLineASecond) {
    ASSERT_FLOAT_EQ(Ordnance_MostRoundsPerSecond(4), 40.0f);
    TraceCapture trace;
    const std::vector<uint8_t> burst = Launches(1, 121);
    Ordnance_ReceiveNewInFrame(burst.data(), static_cast<int>(burst.size()), 4, frameTime);
    EXPECT_NE(Ordnance_FindByKey(4, 120), nullptr) << "the last round that counts";
    EXPECT_EQ(Ordnance_FindByKey(4, 121), nullptr) << "the first that does not";
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{
                                 "net: 1 launch records from 4 dropped: past the 40 rounds a second its objects here fire\n"});
    // Another sender has a budget of its own; a record of a round already here costs nothing.
    const std::vector<uint8_t> other = Launches(1, 3);
    Ordnance_ReceiveNewInFrame(other.data(), static_cast<int>(other.size()), 5, frameTime);
    EXPECT_NE(Ordnance_FindByKey(5, 3), nullptr);
    // Serial 100 from sender 4 is new and the budget is spent, so it is skipped without a line and
    // counted toward the next one: with the 50 below it makes the 51.
    const std::vector<uint8_t> again = Launches(100, 1);
    Ordnance_ReceiveNewInFrame(again.data(), static_cast<int>(again.size()), 4, frameTime);
    // Within the second, 50 more are skipped without a word.
    trace.Clear();
    const std::vector<uint8_t> more = Launches(200, 50);
    Ordnance_ReceiveNewInFrame(more.data(), static_cast<int>(more.size()), 4, frameTime);
    EXPECT_EQ(Ordnance_FindByKey(4, 200), nullptr);
    EXPECT_TRUE(trace.Lines().empty());
    // 1.11 s on: 44 more count, the 45th does not, and one line tells of the 51 since the last.
    Clock_SetTime(11.11f);
    const std::vector<uint8_t> later = Launches(300, 45);
    Ordnance_ReceiveNewInFrame(later.data(), static_cast<int>(later.size()), 4, frameTime);
    // 1.11 s at 40 a second refills 44.4 rounds, so serials 300 to 343 count and 344 does not.
    EXPECT_NE(Ordnance_FindByKey(4, 343), nullptr);
    EXPECT_EQ(Ordnance_FindByKey(4, 344), nullptr);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{
                                 "net: 51 launch records from 4 dropped: past the 40 rounds a second its objects here fire\n"});
}

// The session master judges a member's launch message before passing it on: one whose new
// rounds fit the sender's budget passes and is paid for (this copy does not take it again when
// it reads it); one that does not fit goes to no one, with its line.
TEST_F(OrdnanceTest, AMastersJudgePassesOnlyWhatTheSendersBudgetHoldsAndChargesItOnce) {
    TraceCapture trace;
    const std::vector<uint8_t> fits = Launches(1, 120);
    // The judge charges the 120 rounds to sender 4, so receiving the same message afterwards
    // neither pays again nor is refused.
    EXPECT_TRUE(Ordnance_JudgeRelay(fits.data(), static_cast<int>(fits.size()), 4));
    Ordnance_ReceiveNewInFrame(fits.data(), static_cast<int>(fits.size()), 4, frameTime);
    EXPECT_NE(Ordnance_FindByKey(4, 120), nullptr) << "paid for by the judge";
    EXPECT_TRUE(trace.Lines().empty());
    const std::vector<uint8_t> one = Launches(121, 1);
    EXPECT_FALSE(Ordnance_JudgeRelay(one.data(), static_cast<int>(one.size()), 4));
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{"net: 1 launch records from 4 dropped and not passed on: past the 40 rounds a "
                                       "second its objects here fire\n"});
    // Records of rounds already here make nothing new: they pass.
    EXPECT_TRUE(Ordnance_JudgeRelay(fits.data(), static_cast<int>(fits.size()), 4));
}

// A gun's owner may launch half as fast again as the gun fires: a machine gun of a reload of
// 0.05 s (20 a second) on an object of player 4 gives player 4 30 a second, under the least of 40;
// four of them, 120.
TEST_F(GunTest, TheGunsAPlayersObjectsCarryHereSetItsRoundRate) {
    // Each round of the loop mounts another machine gun on a new object of player 4. The rate is
    // the larger of 40 and 30 per gun: 40, 60, 90, then 120.
    for (int i = 0; i < 4; ++i) {
        Gun("wmgun");
        owner->playerId = 4;
        EXPECT_FLOAT_EQ(Ordnance_MostRoundsPerSecond(4), std::max(40.0f, 30.0f * static_cast<float>(i + 1)));
    }
    // Player 5 has no guns here and keeps the floor of 40.
    EXPECT_FLOAT_EQ(Ordnance_MostRoundsPerSecond(5), 40.0f);
}

// A sniper's round passes a craft when the line from its muzzle, as far as it flies, comes within
// the margin of it, wider by the given speed for each second since the round came.
TEST_F(OrdnanceTest, APilotShotPassesAPointOnlyNearItsLine) {
    // Notes one round for the given key, launched at 10 s from (0, 50, 0) along +z.
    Ordnance_NotePilotShot(0x00040001, 10.0f, DVector{0, 50, 0}, Vector{0, 0, 1});
    const struct {
        const char* what;
        DVector point;
        float now;
        bool passes;
    } cases[] = {
        {"on the line", {0, 50, 400}, 10.0f, true},
        {"24 m beside it", {24, 50, 400}, 10.0f, true},
        {"26 m beside it", {26, 50, 400}, 10.0f, false},
        {"26 m beside it, 1 s on at 2 m/s", {26, 50, 400}, 11.0f, true},
        {"behind the muzzle", {0, 50, -100}, 10.0f, false},
        {"past its flight", {0, 50, 900}, 10.0f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ordnance_PilotShotPasses(0x00040001, 5.0f, c.point, 25.0f, 850.0f, 2.0f, c.now), c.passes) << c.what;
    EXPECT_FALSE(Ordnance_PilotShotPasses(0x00040001, 10.5f, DVector{0, 50, 400}, 25.0f, 850.0f, 0.0f, 11.0f))
        << "a round before the time asked for";
    EXPECT_FALSE(Ordnance_PilotShotPasses(0x00040002, 5.0f, DVector{0, 50, 400}, 25.0f, 850.0f, 0.0f, 10.0f))
        << "another shooter's";
}
