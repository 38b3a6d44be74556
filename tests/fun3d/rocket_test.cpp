/*
 * Tests for rockets, tracers, the tag gun, the switcher, the heat and image searches, the lock-on
 * launchers and missiles, each driven through its definition text and the ordnance step and update
 * passes. GuidedTest replaces the render, audio and net seams with capture-free lambdas that
 * record into file-level globals, and it restores the saved seams in TearDown. AddShot and
 * AddLauncher build a definition with the content text writers and add it as a file, so they must
 * run before OrdnanceClass::Find or WeaponClass::Find asks for that name. At places a target and
 * Mount builds a weapon on a fresh craft; both refresh the object grid so the searches see the
 * result. The launcher tests drive a weapon through Frame, which keeps the game's order of
 * trigger, mount update and weapon update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Objkr/bucketgrid.h"
#include "ai/unittask.h"
#include "Objkr/entity.h"
#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/odf.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "core/seams/render.h"
#include "core/shake.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectslot.h"
#include "fun3d/particlebuffer.h"
#include "guided_definitions.h"
#include "platform/random.h"
#include "shot_world.h"
#include "weapons/effects.h"
#include "weapons/launcher.h"
#include "weapons/radarlauncher.h"
#include "weapons/rocket.h"
#include "weapons_fixture.h"

namespace {

using Target = CountingTarget;

// An object whose Load and Save always succeed and which has no factory; the switcher test
// installs one as a target's AI process.
class Brain : public sObject {
public:
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }
};


// What the drawing seam was handed.
struct Drawn {
    // Counts of each seam call since the last reset to Drawn{}.
    int quads = 0, lines = 0, billboards = 0, smoke = 0;
    // Only the most recent smoke puff's view position and size; each call overwrites them.
    float smokeAt[3] = {}, smokeSize = 0.0f;
    // The sprite index of every queued quad, in queue order, so a test can check which animation
    // frames were used.
    std::vector<int> quadSprites;
    // The colour of every queued line, in queue order.
    std::vector<uint32_t> lineColours;
};
// The seam lambdas capture nothing, so they record into these globals, and SetUp resets the
// globals before each test.
Drawn g_drawn;
// Each played sound as "name/flags", so a test can compare both with one string.
std::vector<std::string> g_sounds;
// The objects that the stubbed findObject searches by network id; tests push onto it what a
// received record must resolve.
std::vector<GameObject*> g_netObjects;

class GuidedTest : public WeaponsFixture {
protected:
    // The base fixture runs first, then the current seams are saved, because the lambdas below
    // overwrite their members in place.
    void SetUp() override {
        WeaponsFixture::SetUp();
        OpenSky();
        // Restored in TearDown; without this the stubs would leak into tests of other suites.
        savedRender_ = Seam_Render();
        savedAudio_ = Seam_Audio();
        savedNet_ = Seam_Net();
        RenderSeam& r = Seam_Render();
        StubSpritesAndView(r);
        r.queueQuad = [](RenderView*, const float (*)[3], int sprite, uint32_t) {
            ++g_drawn.quads;
            g_drawn.quadSprites.push_back(sprite);
        };
        r.queueLine = [](RenderView*, const float*, const float*, float, uint32_t colour) {
            ++g_drawn.lines;
            g_drawn.lineColours.push_back(colour);
        };
        r.queueBillboard = [](RenderView*, const float*, float, int) { ++g_drawn.billboards; };
        // Copies the three coordinates out, because the pointer is only known to be valid during
        // the call.
        r.smokeQueuePuff = [](const float* at, float size) {
            ++g_drawn.smoke;
            std::copy(at, at + 3, g_drawn.smokeAt);
            g_drawn.smokeSize = size;
        };
        // The view of these tests is the world moved 100 m along x.
        r.viewPoint = [](const RenderView*, const float* point, float* out) {
            // Shifting x by -100 makes a view-space position tell apart from a world position in
            // the smoke check of the glow test, while y and z stay the same.
            out[0] = point[0] - 100.0f, out[1] = point[1], out[2] = point[2];
            // The stub always reports the point as projected; the behind-the-view case of the glow
            // test therefore depends on the rocket's own checks.
            return true;
        };
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t flags, int) -> void* {
            g_sounds.push_back(std::string(name) + "/" + std::to_string(flags));
            // Any non-null pointer serves as the returned handle; the address of g_sounds is one.
            return &g_sounds;
        };
        Seam_Audio().soundStopAttached = [](Entity*) { return false; };
        NetSeam& net = Seam_Net();
        // Single player with local id 1 unless a test replaces these; the network-id test switches
        // both.
        net.isNetworkGame = [] { return false; };
        net.localPlayerId = [] { return uint16_t{1}; };
        StubOrdnanceNet(net);
        net.sendReliable = [](uint16_t, uint32_t, const uint8_t*, int) {};
        net.findObject = [](uint32_t id) -> NetObject* {
            // Linear search by net id; an id that is not listed gives nullptr.
            for (GameObject* o : g_netObjects)
                if (o->GetNetId() == id) return o;
            return nullptr;
        };
        // The globals are cleared here as well as by the seams' users, so a failed earlier test
        // cannot leave counts behind.
        g_drawn = Drawn{};
        g_sounds.clear();
        g_queued.clear();
        g_netObjects.clear();
        EffectList::Clear();
        ParticleBuffer_Clear();
        // Fixed seed and table index 0, so the puff scatter and any other random draw repeat from
        // run to run.
        Random_Seed(7);
        Random_FillTable();
        RandomTable_SetIndex(0);
    }
    // Ordnance goes first, then particles and effect types, then the missile state, and the seams
    // are restored last so removal code still meets the stubs.
    void TearDown() override {
        Ordnance_DeleteAll();
        ParticleBuffer_Clear();
        EffectList::Clear();
        Missile_Reset();
        Seam_Render() = savedRender_;
        Seam_Audio() = savedAudio_;
        Seam_Net() = savedNet_;
        WeaponsFixture::TearDown();
    }

    // A trail preset: one puff per interval, thrown 0.3 m sideways at most, inheriting none of the
    // rocket's velocity, and starting one glow length (1 m) behind the rocket.
    static content::RocketValues Trail(float interval) {
        content::RocketValues r;
        r.puffSprite = "rpuff.0";
        r.puffFrames = 8;
        r.puffSecondsPerFrame = 0.5f;  // 4 s of life: none ends within a test
        r.puffInterval = interval;
        r.puffSpread = 0.3f;
        r.puffForward = 0.1f;
        r.puffInherit = 0.0f;
        r.glowLength = 1.0f;
        return r;
    }
    // Writes a shot's definition file; every shot deals damage 10 in slot 0, and cost defaults to
    // one unit of ammunition.
    void AddShot(const std::string& name, const std::string& label, float speed, float lifetime,
                 const content::RocketValues& rocket = {}, const content::TracerValues& tracer = {},
                 const content::GuidedValues& guided = {}, int cost = 1) {
        content::OrdnanceValues o;
        o.label = label;
        o.speed = speed;
        o.lifetime = lifetime;
        o.ammoCost = cost;
        o.damage[0] = 10;
        o.writeDamage = true;
        std::string text, error;
        // A fatal assertion in a void helper returns only from the helper, so the test goes on and
        // fails later at the Find of the missing file.
        ASSERT_TRUE(content::GuidedOrdnanceText(o, rocket, tracer, guided, &text, &error)) << error;
        AddFile(name + ".odf", text);
    }
    // Writes a lock-on weapon file whose class icon is "classicon", the icon the tests expect
    // whenever no stage or lock icon applies.
    void AddLauncher(const std::string& name, const std::string& label, const content::LockValues& lock,
                     const std::string& missile = "missile1") {
        content::WeaponValues w;
        w.label = label;
        w.ordnance = missile;
        w.sprites[1] = "classicon";
        std::string text, error;
        ASSERT_TRUE(content::LockWeaponText(w, lock, nullptr, nullptr, nullptr, &text, &error)) << error;
        AddFile(name + ".odf", text);
    }
    // Creates a team-2 object by default with a 2 m radius; the grid update is what lets the
    // seeker searches and tag hits find it at once.
    Target* At(float x, float y, float z, float radius = 2.0f, int32_t team = 2) {
        Entity* e = NewRoot(team, 0, false);
        e->type = 1;
        Target* t = GameObject_New<Target>(e, &NewClass());
        t->SetPosition(Vector{x, y, z});
        t->radius = radius;
        GameObject_UpdateGrid();
        return t;
    }
    // A craft at the point holding the weapon on its one hardpoint, aimed along +z.
    Weapon* Mount(const char* name, float x, float y, float z, int32_t ammo = 500) {
        // Each Mount makes a new team-1 craft and replaces owner, so owner always names the craft
        // of the latest mounted weapon.
        Entity* root = NewRoot(1, 0, false);
        root->local = Aim(x, y, z, Vector{0, 0, 1});
        Entity* hardpoint = NewPart(root, "hp_gun1");
        // The craft's class carries the ammunition given here, which the salvo and launcher tests
        // read back through curAmmo.
        owner = GameObject_New<Target>(root, &NewClass(100, ammo));
        owner->SetPosition(Vector{x, y, z});
        WeaponClass* cls = WeaponClass::Find(name);
        EXPECT_NE(cls, nullptr) << name;
        // An unknown weapon name fails the expectation above and returns nullptr, which the
        // callers then assert on.
        if (!cls) return nullptr;
        Weapon* weapon = cls->Build(root, hardpoint);
        // One zero-length mount update places the weapon on its hardpoint before the test drives
        // it.
        weapon->UpdateMount(0.0f);
        return weapon;
    }
    // Positions of all live particles in buffer order, which is the order they were emitted in the
    // trail tests.
    static std::vector<Vector> Puffs() {
        std::vector<Vector> out;
        for (int i = 0; i < ParticleBuffer_Count(); ++i) out.push_back(ParticleBuffer_Records()[i].position);
        return out;
    }
    // The index that the stubbed sprite lookup gives a name, compared against what the weapons and
    // shots recorded.
    static int Sprite(const char* name) { return Seam_Render().spriteFind(name); }

    Target* owner = nullptr;
    RenderSeam savedRender_{};
    AudioSeam savedAudio_{};
    NetSeam savedNet_{};
};

// ---- rockets ----------------------------------------------------------------------------------

TEST_F(GuidedTest, TheRegisteredLabelsGetTheirKinds) {
    EXPECT_NE(dynamic_cast<RocketClass*>(OrdnancePrototype("rocket")), nullptr);
    EXPECT_NE(dynamic_cast<TracerClass*>(OrdnancePrototype("tracer")), nullptr);
    EXPECT_NE(dynamic_cast<TargetingRocketClass*>(OrdnancePrototype("targeting")), nullptr);
    EXPECT_NE(dynamic_cast<SwitcherClass*>(OrdnancePrototype("switcher")), nullptr);
    EXPECT_NE(dynamic_cast<MissileClass*>(OrdnancePrototype("missile")), nullptr);
    EXPECT_NE(dynamic_cast<ImageMissileClass*>(OrdnancePrototype("imagemissile")), nullptr);
    EXPECT_NE(dynamic_cast<ThermalMissileClass*>(OrdnancePrototype("thermalmissile")), nullptr);
    EXPECT_NE(dynamic_cast<TargetingGunClass*>(WeaponPrototype("targeting")), nullptr);
    EXPECT_NE(dynamic_cast<LauncherClass*>(WeaponPrototype("launcher")), nullptr);
    EXPECT_NE(dynamic_cast<ImageLauncherClass*>(WeaponPrototype("imagelauncher")), nullptr);
    EXPECT_NE(dynamic_cast<ThermalLauncherClass*>(WeaponPrototype("thermallauncher")), nullptr);
    EXPECT_NE(dynamic_cast<RadarLauncherClass*>(WeaponPrototype("radarlauncher")), nullptr);
    // The prototypes' own values.
    auto* missile = static_cast<MissileClass*>(OrdnancePrototype("missile"));
    EXPECT_EQ(missile->ordIntParam, 10);
    EXPECT_TRUE(missile->reportHits);
    // The thermal prototype's lock angle is pi/10 radians, the 18 degrees used again by the
    // heat-seeker cone check.
    EXPECT_FLOAT_EQ(static_cast<ThermalMissileClass*>(OrdnancePrototype("thermalmissile"))->lockAngle, 0.31415927f);
    auto* launcher = static_cast<LauncherClass*>(WeaponPrototype("launcher"));
    EXPECT_STREQ(launcher->fireSound, "wrock.wav");
    EXPECT_FLOAT_EQ(launcher->lockTime, 5.0f);
    EXPECT_STREQ(static_cast<TargetingGunClass*>(WeaponPrototype("targeting"))->tagSound, "h45ch.wav");
    EXPECT_STREQ(WeaponPrototype("targeting")->fireSound, "whmgun.wav");
}

// With zero puff frames no emitter is built, yet the rocket still flags its entity as flying until
// it is removed.
TEST_F(GuidedTest, ARocketWithoutPuffFramesHasNoEmitterAndLeavesNoPuffs) {
    content::RocketValues r = Trail(0.05f);
    r.puffFrames = 0;
    AddShot("rnone", "rocket", 50.0f, 5.0f, r);
    auto* rocket = dynamic_cast<Rocket*>(OrdnanceClass::Find("rnone")->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr));
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->trailEmitter, nullptr);
    EXPECT_NE(rocket->entity->flags & kRocketFlying, 0u);
    // One second of steps: a rocket without an emitter adds no particles and registers no effect
    // type.
    for (int i = 0; i < 10; ++i) Ordnance_StepAll(0.1f);
    EXPECT_EQ(ParticleBuffer_Count(), 0);
    EXPECT_EQ(EffectList::UsedEnd(), 0);
    rocket->Remove();
    EXPECT_EQ(rocket->entity->flags & kRocketFlying, 0u);
}

TEST_F(GuidedTest, TrailPuffsAreSpacedAndAgedAlikeAtThirtyAndSixtyFrames) {
    AddShot("rtrail", "rocket", 50.0f, 5.0f, Trail(0.05f));
    OrdnanceClass* cls = OrdnanceClass::Find("rtrail");
    auto fly = [&](int rate) {
        ParticleBuffer_Clear();
        // Clearing the particles and resetting the random index gives both frame rates the same
        // random draws, so the puffs can be compared one by one.
        RandomTable_SetIndex(0);
        cls->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
        const float dt = 1.0f / static_cast<float>(rate);
        // The game's order: the smoke moves in the simulation, the shots step after it.
        for (int i = 0; i < rate; ++i) {
            Smoke_Effect().Simulate(dt);
            Ordnance_StepAll(dt);
        }
        Ordnance_DeleteAll();
        std::vector<std::pair<Vector, float>> out;
        for (int i = 0; i < ParticleBuffer_Count(); ++i)
            out.push_back({ParticleBuffer_Records()[i].position, ParticleBuffer_Records()[i].start});
        return out;
    };
    // 30 steps of 1/30 s and 60 steps of 1/60 s both cover one second of flight.
    const auto at30 = fly(30), at60 = fly(60);
    ASSERT_EQ(at30.size(), 20u) << "one puff every 0.05 s for 1 s";
    ASSERT_EQ(at60.size(), at30.size());
    for (size_t i = 0; i < at30.size(); ++i) {
        EXPECT_NEAR(at30[i].first.x, at60[i].first.x, 0.02f) << i;
        EXPECT_NEAR(at30[i].first.y, at60[i].first.y, 0.02f) << i;
        EXPECT_NEAR(at30[i].first.z, at60[i].first.z, 0.02f) << i;
        EXPECT_NEAR(at30[i].second, at60[i].second, 1e-3f) << "same animation frame " << i;
    }
    // Spaced along the path: 2.5 m apart (50 m/s x 0.05 s), behind the rocket by its glow length.
    EXPECT_NEAR(at30[1].first.z - at30[0].first.z, 2.5f, 0.05f);
    // The rocket starts at z 0 and the glow length is 1 m, so the first puff lies near z -1.
    EXPECT_NEAR(at30.front().first.z, -1.0f, 0.15f) << "the first puff where the rocket started, a glow length back";
}

TEST_F(GuidedTest, AFrameLongerThanTheLifeAddsPuffsOnlyForThatLifeAndNoIntervalHangs) {
    // Each case is one step of dt: puffs are added only for the part of the step that the shot
    // lives, one per interval, and an interval of zero or less still gives one puff.
    struct Case {
        const char* what;
        float interval, lifetime, dt;
        int puffs;
    } cases[] = {
        {"life 0.5 s in a 2 s frame", 0.1f, 0.5f, 2.0f, 5},
        {"the same life in its own frame", 0.1f, 0.5f, 0.5f, 5},
        {"a long life", 0.1f, 10.0f, 0.5f, 5},
        {"no interval: one puff a step", 0.0f, 10.0f, 0.5f, 1},
        {"a negative interval: one puff a step", -1.0f, 10.0f, 0.5f, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        ParticleBuffer_Clear();
        const std::string name = "rlife" + std::to_string(n++);
        content::RocketValues r = Trail(c.interval);
        // With no glow length the puffs start at the launch point itself, so none may lie behind z
        // 0.
        r.glowLength = 0.0f;
        // A new name for every case, because each case adds its own definition file.
        AddShot(name, "rocket", 10.0f, c.lifetime, r);
        OrdnanceClass::Find(name.c_str())->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr);
        Ordnance_StepAll(c.dt);
        EXPECT_EQ(ParticleBuffer_Count(), c.puffs) << c.what;
        for (const Vector& p : Puffs()) EXPECT_GE(p.z, -1e-3f) << c.what << ": no puff before the launch point";
        Ordnance_DeleteAll();
    }
}

// The smoke type is held per class: 2000 rockets of one class fill one entry of the effect table,
// and a second class adds one more.
TEST_F(GuidedTest, TwoThousandRocketsOfOneClassShareOneSmokeTypeAcrossMissionStarts) {
    AddShot("rbusy", "rocket", 50.0f, 5.0f, Trail(0.5f));
    AddShot("rother", "rocket", 50.0f, 5.0f, Trail(0.5f));
    OrdnanceClass* busy = OrdnanceClass::Find("rbusy");
    std::vector<Ordnance*> rockets;
    // The rockets are spread over 50 x positions so they do not all sit on one point.
    for (int i = 0; i < 2000; ++i) rockets.push_back(busy->Build(Aim(static_cast<float>(i % 50), 50, 0, {0, 0, 1}), nullptr));
    Ordnance_StepAll(0.1f);
    EXPECT_EQ(EffectList::UsedEnd(), 1);
    OrdnanceClass::Find("rother")->Build(Aim(0, 60, 0, {0, 0, 1}), nullptr);
    Ordnance_StepAll(0.1f);
    EXPECT_EQ(EffectList::UsedEnd(), 2) << "one more class, one more type";
    // A mission start empties the table: the class registers its type again and puffs on.
    EffectList::Clear();
    ParticleBuffer_Clear();
    // A one-second step after the table is cleared makes both classes register again, which brings
    // the count back to exactly 2.
    Ordnance_StepAll(1.0f);
    EXPECT_EQ(EffectList::UsedEnd(), 2);
    EXPECT_GT(ParticleBuffer_Count(), 0);
}

TEST_F(GuidedTest, ARocketDrawsItsGlowAsTwoQuadsAndItsFlareAsABillboard) {
    content::RocketValues r = Trail(0.1f);
    r.glowWidth = 0.3f;
    r.glowSprite = "rglow.0";
    r.glowFrames = 4;
    r.flareSize = 0.5f;
    r.flareSprite = "rflare.0";
    r.flareFrames = 4;
    AddShot("rlit", "rocket", 50.0f, 5.0f, r);
    // The rocket starts 20 m along z, facing along +z.
    Rocket* rocket = static_cast<Rocket*>(OrdnanceClass::Find("rlit")->Build(Aim(0, 0, 20, {0, 0, 1}), nullptr));
    // A short step so the rocket has a glow to draw but has barely moved.
    Ordnance_StepAll(0.02f);
    // The smoke sprite around the glow goes into the queue at the rocket's place in the view, so
    // it is queued when the rocket is drawn (a world position would put it anywhere on screen).
    EXPECT_EQ(g_drawn.smoke, 0) << "stepping draws nothing";
    rocket->Render(nullptr);
    EXPECT_EQ(g_drawn.smoke, 1) << "the glowing rocket queues its smoke sprite when drawn";
    // The expected smoke place is the rocket's world position passed through the viewPoint stub,
    // which moves x by -100.
    const DVector& at = rocket->entity->local.posit;
    EXPECT_FLOAT_EQ(g_drawn.smokeAt[0], static_cast<float>(at.x) - 100.0f);
    EXPECT_FLOAT_EQ(g_drawn.smokeAt[1], static_cast<float>(at.y));
    EXPECT_FLOAT_EQ(g_drawn.smokeAt[2], static_cast<float>(at.z));
    EXPECT_FLOAT_EQ(g_drawn.smokeSize, 10.0f);
    EXPECT_EQ(g_drawn.quads, 2);
    EXPECT_EQ(g_drawn.billboards, 1);
    // Every glow quad uses one of the four glow frames that start at rglow.0.
    for (int sprite : g_drawn.quadSprites) {
        EXPECT_GE(sprite, Sprite("rglow.0"));
        EXPECT_LT(sprite, Sprite("rglow.0") + 4);
    }
    // Behind the view nothing is queued.
    g_drawn = Drawn{};
    // Moved to z -20 and facing -z, the rocket queues neither its glow quads nor its flare.
    rocket->entity->local = Aim(0, 0, -20, {0, 0, -1});
    rocket->Render(nullptr);
    EXPECT_EQ(g_drawn.quads + g_drawn.billboards, 0);
}

// ---- tracer -----------------------------------------------------------------------------------

TEST_F(GuidedTest, ATracerIsALineBeyondItsLineDistanceAndQuadsNearer) {
    content::TracerValues t;
    t.streakSprite = "streak.0";
    t.streakColour = 0x123456;
    t.lineDistance = 50.0f;
    t.streakLength = 10.0f;
    t.streakWidth = 0.1f;
    AddShot("tstreak", "tracer", 100.0f, 5.0f, {}, t);
    // Each case builds a new tracer at z = start and steps it for travel seconds at 100 m/s.
    struct Case {
        const char* what;
        float start, travel;
        int lines, quads;
    } cases[] = {
        {"far", 100.0f, 0.2f, 1, 0},
        {"near", 10.0f, 0.2f, 0, 2},
        {"just fired: nothing travelled, nothing drawn", 10.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        g_drawn = Drawn{};
        Tracer* tracer = static_cast<Tracer*>(OrdnanceClass::Find("tstreak")->Build(Aim(0, 0, c.start, {0, 0, 1}), nullptr));
        if (c.travel > 0.0f) Ordnance_StepAll(c.travel);
        tracer->Render(nullptr);
        EXPECT_EQ(g_drawn.lines, c.lines) << c.what;
        EXPECT_EQ(g_drawn.quads, c.quads) << c.what;
        if (c.lines) {
            EXPECT_EQ(g_drawn.lineColours[0], 0x123456u);
        }
        for (int s : g_drawn.quadSprites) EXPECT_EQ(s, Sprite("streak.0"));
        // The tracers are removed after each case so the next case builds on an empty list.
        Ordnance_DeleteAll();
    }
    // A newly built tracer starts with nothing travelled.
    EXPECT_NEAR(static_cast<Tracer*>(OrdnanceClass::Find("tstreak")->Build(Aim(0, 0, 0, {0, 0, 1}), nullptr))->travelled, 0.0f,
                1e-6f);
}

// ---- tag gun ----------------------------------------------------------------------------------

class TagGunTest : public GuidedTest {
protected:
    // missile1 turns at 1 rad/s, costs 10 units and is the gun's ordnance; the same file, wtag,
    // also describes the tag shot the gun fires.
    void SetUp() override {
        GuidedTest::SetUp();
        content::GuidedValues steer;
        steer.turnRate = 1.0f;
        AddShot("missile1", "missile", 100.0f, 5.0f, Trail(0.1f), {}, steer, 10);
        content::WeaponValues w;
        w.label = "targeting";
        w.ordnance = "missile1";
        w.sprites[1] = "classicon";
        content::LockValues salvo;
        salvo.trackingIcon = "trackicon";
        salvo.lockedIcon = "lockicon";
        // After the tag lands the salvo waits 0.5 s, then fires 3 missiles 0.2 s apart.
        salvo.salvoDelay = 0.5f;
        salvo.salvoInterval = 0.2f;
        salvo.salvoCount = 3;
        content::OrdnanceValues tag;
        tag.label = "targeting";
        // The tag flies at 150 m/s for 2 s, costs 2 units and stays attached for 3 s.
        tag.speed = 150.0f;
        tag.lifetime = 2.0f;
        tag.ammoCost = 2;
        content::GuidedValues attach;
        attach.attachTime = 3.0f;
        std::string text, error;
        ASSERT_TRUE(content::LockWeaponText(w, salvo, &tag, nullptr, &attach, &text, &error)) << error;
        AddFile("wtag.odf", text);
    }
    // Counts only the live ordnance that are missiles, so the tag itself is never counted.
    int Missiles() {
        int n = 0;
        for (Ordnance* o : Ordnance_LiveList()) n += dynamic_cast<Missile*>(o) != nullptr;
        return n;
    }
};

TEST_F(TagGunTest, OneFileServesTheGunAndItsTag) {
    auto* gun = dynamic_cast<TargetingGun*>(Mount("wtag", 0, 50, 0));
    ASSERT_NE(gun, nullptr);
    const TargetingGunClass& cls = gun->Class();
    ASSERT_NE(cls.tagClass, nullptr);
    // The tag class is named after the gun's own file, and its speed of 150 lands in
    // ordFloatParam.
    EXPECT_STREQ(cls.tagClass->nameText, "wtag");
    EXPECT_FLOAT_EQ(cls.tagClass->ordFloatParam, 150.0f);
    EXPECT_FLOAT_EQ(static_cast<TargetingRocketClass*>(cls.tagClass)->attachTime, 3.0f);
    EXPECT_STREQ(gun->ordnanceClass->nameText, "missile1");
    EXPECT_EQ(cls.salvoCount, 3);
    EXPECT_EQ(gun->sprite2, Sprite("classicon"));
}

TEST_F(TagGunTest, ATagOnANewTargetReArmsAFullSalvoWithAFreshDelay) {
    auto* gun = static_cast<TargetingGun*>(Mount("wtag", 0, 50, 0));
    // a lies straight ahead 30 m from the gun; b is 10 m to its side.
    Target* a = At(0, 50, 30);
    Target* b = At(10, 50, 30);
    gun->PullTrigger();
    gun->Update(0.1f);
    ASSERT_NE(gun->tag, nullptr);
    EXPECT_EQ(g_sounds.back(), "h45ch.wav/2048");
    gun->UpdateMount(0.0f);
    // Before the tag hits anything the gun shows the tracking icon.
    EXPECT_EQ(gun->sprite2, Sprite("trackicon")) << "a tag in flight without a target";
    Ordnance_StepAll(0.25f);  // 37.5 m: the tag meets the first target
    ASSERT_EQ(gun->tag->attached, a->GetObjHandle());
    gun->UpdateMount(0.0f);
    EXPECT_EQ(gun->sprite2, Sprite("lockicon"));
    EXPECT_EQ(gun->salvoLeft, 3);
    // A fresh salvo sets the clock to minus the 0.5 s delay and counts up from there.
    EXPECT_FLOAT_EQ(gun->fireClock, -0.5f);
    // After 0.4 s the clock is at -0.1 and nothing has fired.
    gun->Update(0.4f);
    EXPECT_EQ(Missiles(), 0) << "still in the delay";
    gun->Update(0.2f);  // 0.1 s overdue: one missile
    EXPECT_EQ(Missiles(), 1);
    EXPECT_EQ(gun->salvoLeft, 2);
    for (Ordnance* o : Ordnance_LiveList()) {
        if (auto* m = dynamic_cast<Missile*>(o)) {
            EXPECT_EQ(m->target, a->GetObjHandle());
        }
    }
    // The tag moves to another object: a full salvo again, after a fresh delay.
    gun->tag->attached = b->GetObjHandle();
    gun->UpdateMount(0.0f);
    EXPECT_EQ(gun->salvoLeft, 3);
    EXPECT_FLOAT_EQ(gun->fireClock, -0.5f);
    // 0.55 s passes the new 0.5 s delay, so one more missile leaves, aimed at b.
    gun->Update(0.55f);
    EXPECT_EQ(Missiles(), 2);
    // The test relies on the newest shot standing at the front of the live list.
    Missile* newest = dynamic_cast<Missile*>(Ordnance_LiveList().front());
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->target, b->GetObjHandle());
    // 0.5 s covers the remaining two 0.2 s intervals, so both missiles leave in this one update.
    gun->Update(0.5f);  // the rest fall due together
    EXPECT_EQ(Missiles(), 4);
    EXPECT_EQ(gun->salvoLeft, 0);
    EXPECT_LT(gun->fireClock, 0.0f) << "a reload follows the salvo";
}

TEST_F(TagGunTest, RunningOutOfAmmunitionEndsTheSalvoSilentlyAndAVanishedTargetShowsTracking) {
    auto* gun = static_cast<TargetingGun*>(Mount("wtag", 0, 50, 0, 500));
    Target* a = At(0, 50, 30);
    gun->PullTrigger();
    gun->Update(0.1f);
    Ordnance_StepAll(0.25f);
    gun->UpdateMount(0.0f);
    ASSERT_EQ(gun->salvoLeft, 3);
    // 15 units cover one missile at 10, leaving 5, which is too few for the next.
    owner->SetAmmo(15);  // one missile's worth
    g_sounds.clear();
    // A 2 s update would cover the whole salvo; the second missile is refused for lack of
    // ammunition and ends the salvo.
    gun->Update(2.0f);
    EXPECT_EQ(Missiles(), 1);
    EXPECT_EQ(gun->salvoLeft, 0);
    EXPECT_EQ(owner->curAmmo, 5);
    EXPECT_LE(g_sounds.size(), 1u) << "only the salvo's loop";
    // The tagged object goes: the tag dies with it and the gun shows the tracking icon.
    a->entity->flags |= kEntityDead;
    gun->UpdateMount(0.0f);
    EXPECT_EQ(gun->sprite2, Sprite("trackicon"));
    EXPECT_EQ(gun->lastTarget, 0u);
    // The step and update passes remove the tag, which clears the gun's pointer to it, and the gun
    // falls back to the class icon.
    Ordnance_StepAll(0.1f);
    Ordnance_UpdateAll(0.0f);
    EXPECT_EQ(gun->tag, nullptr) << "the removed tag lets go of its gun";
    gun->UpdateMount(0.0f);
    EXPECT_EQ(gun->sprite2, Sprite("classicon"));
}

// ---- switcher ---------------------------------------------------------------------------------

TEST_F(GuidedTest, ASwitcherLendsItsHitToTheShootersTeamAndGivesItBack) {
    content::GuidedValues g;
    g.switchTime = 1.0f;
    AddShot("switch1", "switcher", 100.0f, 5.0f, {}, {}, g);
    // during and after are the object's team while the shot holds it and once the shot has died.
    struct Case {
        const char* what;
        int32_t objectTeam;
        bool vanish;
        int32_t during, after;
    } cases[] = {
        {"an enemy is lent and given back", 2, false, 1, 2},
        {"one of the shooter's own stays", 1, false, 1, 1},
        {"a vanished object keeps its team", 2, true, 1, 1},
    };
    for (const Case& c : cases) {
        Entity* shooter = NewRoot(1, 0, false);
        // The object is made on the case's team and has its team set as well, then gets a Brain as
        // its AI process.
        Target* t = At(0, 50, 20, 2.0f, c.objectTeam);
        t->SetTeam(c.objectTeam);
        t->SetAiProcess(new Brain);
        Ordnance* s = OrdnanceClass::Find("switch1")->Build(Aim(0, 50, 0, {0, 0, 1}), shooter);
        // At 100 m/s a quarter second covers 25 m, past the object 20 m ahead within its 2 m
        // radius, and the shot survives the hit.
        Ordnance_StepAll(0.25f);  // meets the object
        ASSERT_FALSE(s->IsDead()) << c.what;
        Ordnance_StepAll(0.1f);
        EXPECT_EQ(t->GetTeam(), c.during) << c.what;
        if (c.vanish) t->entity->flags |= kEntityDead;
        // 1.2 s more exceeds the 1 s switch time, so the shot dies and the team is given back.
        for (int i = 0; i < 12; ++i) Ordnance_StepAll(0.1f);
        EXPECT_TRUE(s->IsDead()) << c.what;
        EXPECT_EQ(t->GetTeam(), c.after) << c.what;
        Ordnance_DeleteAll();
        // The dead flag is cleared again before the object is deleted, and the grid is refreshed
        // so the next case starts without it.
        t->entity->flags &= ~kEntityDead;
        delete t;
        GameObject_UpdateGrid();
    }
}

// ---- seekers ----------------------------------------------------------------------------------

TEST_F(GuidedTest, TheHeatSeekerScoresByAngleHeatAndDistance) {
    // c^32 * heat * R^2 / d^2 with c = z^2 / d^2.
    EXPECT_FLOAT_EQ(Thermal_Score(Vector{0, 0, 10}, 1.0f, 100.0f), 100.0f);
    EXPECT_FLOAT_EQ(Thermal_Score(Vector{0, 0, 10}, 2.0f, 100.0f), 200.0f);
    const float c = 100.0f / 101.0f;
    // One metre aside at 10 m gives d squared 101 and c = 100/101, so the off-axis score is c to
    // the 32nd times 10000/101.
    EXPECT_NEAR(Thermal_Score(Vector{1, 0, 10}, 1.0f, 100.0f), std::pow(c, 32.0f) * 10000.0f / 101.0f, 1e-3f);
    EXPECT_FLOAT_EQ(Thermal_Score(Vector{0, 0, 0}, 1.0f, 100.0f), 0.0f) << "no direction, no score";

    const Matrix frame = Aim(0, 50, 0, {0, 0, 1});
    const float narrow = 0.0001f;  // a cone far thinner than any object
    Target* ahead = At(1.0f, 50, 40, 2.0f);  // 1 m aside: within 0.75 of its 2 m radius
    EXPECT_EQ(Thermal_FindTarget(frame, 100.0f, narrow, nullptr), ahead) << "squarely ahead is always in the cone";
    Target* tie = At(-1.0f, 50, 40, 2.0f);
    // The grid hands the two in some order; the first of them keeps the win.
    GameObject* first = nullptr;
    // A grid query over a box around both tied targets finds which of the two the grid yields
    // first.
    BucketGridQuery query;
    GameObject_Grid()->BeginQuery(-5, 35, 5, 45, &query);
    const BucketGridEntry* entry = nullptr;
    while (!first && query.Next(&entry)) first = GameObject::FromHandle(entry->value);
    ASSERT_TRUE(first == ahead || first == tie);
    GameObject* second = first == ahead ? tie : ahead;
    EXPECT_EQ(Thermal_FindTarget(frame, 100.0f, narrow, nullptr), first) << "a tie keeps the first found";
    first->entity->flags |= kEntityUntargetable;
    // With the first target untargetable the other one wins, and with both untargetable the search
    // finds none.
    EXPECT_EQ(Thermal_FindTarget(frame, 100.0f, narrow, nullptr), second) << "flag 0x400 is dropped";
    second->entity->flags |= kEntityUntargetable;
    EXPECT_EQ(Thermal_FindTarget(frame, 100.0f, narrow, nullptr), nullptr);
    // At x 30, z 40 the target is 50 m away with sine squared of its angle 900/2500 = 0.36, above
    // sin squared of 18 degrees (about 0.095) and below 0.5 for 45 degrees.
    Target* wide = At(30.0f, 50, 40, 1.0f);
    const float s = std::sin(0.31415927f);
    EXPECT_EQ(Thermal_FindTarget(frame, 100.0f, s * s, nullptr), nullptr) << "outside 18 degrees";
    EXPECT_EQ(Thermal_FindTarget(frame, 100.0f, 0.5f, nullptr), wide) << "inside 45 degrees";
    // The 50 m distance is past a 30 m range, so the wide target is not found.
    EXPECT_EQ(Thermal_FindTarget(frame, 30.0f, 0.5f, nullptr), nullptr) << "beyond the range";
    EXPECT_EQ(Thermal_FindTarget(frame, 100.0f, 0.5f, wide->entity), nullptr) << "the launcher's owner is skipped";
}

TEST_F(GuidedTest, TheImageSearchPicksTheNearestObjectSquarelyUnderTheAxis) {
    const Matrix frame = Aim(0, 50, 0, {0, 0, 1});
    // far is 80 m ahead and 0.5 m aside, well within 0.75 of its 2 m radius.
    Target* far = At(0.5f, 50, 80, 2.0f);
    Target* near = At(1.4f, 50, 40, 2.0f);  // 1.4 < 0.75 x 2
    Target* aside = At(1.6f, 50, 20, 2.0f);  // 1.6 > 0.75 x 2
    Target* behind = At(0.0f, 50, -10, 2.0f);
    (void)aside;
    (void)behind;
    // near is found before far because it is nearer; aside is nearer still but too far off the
    // axis, and behind lies behind the frame.
    EXPECT_EQ(Image_FindTarget(frame, 100.0f, nullptr), near);
    EXPECT_EQ(Image_FindTarget(frame, 50.0f, nullptr), near);
    // At 30 m range both near (40 m) and far (80 m) are out of reach.
    EXPECT_EQ(Image_FindTarget(frame, 30.0f, nullptr), nullptr);
    near->entity->flags |= kEntityUntargetable;
    EXPECT_EQ(Image_FindTarget(frame, 100.0f, nullptr), far);
    // Passing far's own entity as the owner skips it, leaving nothing to find.
    EXPECT_EQ(Image_FindTarget(frame, 100.0f, far->entity), nullptr) << "the owner is skipped";
}

// ---- launchers --------------------------------------------------------------------------------

class LauncherTest : public GuidedTest {
protected:
    void SetUp() override {
        GuidedTest::SetUp();
        content::GuidedValues steer;
        steer.turnRate = 1.0f;
        // Whatever gain is written here, the zero-speed test reads missile1's stored steer gain as
        // 1.
        steer.steerGain = 100.0f;
        AddShot("missile1", "missile", 100.0f, 5.0f, Trail(0.1f), {}, steer, 10);
    }
    // Builds and mounts a launcher with a 1 s lock over count stages at 300 m, stage icons stage.1
    // onward up to 99 of them, and an optional locked icon.
    Launcher* WithStages(const char* name, int count, bool icons = true, bool lockedIcon = true) {
        content::LockValues lock;
        lock.lockTime = 1.0f;
        lock.lockRange = 300.0f;
        lock.lockFrameCount = count;
        if (lockedIcon) lock.lockedIcon = "lockicon";
        lock.lockSound = "stage.wav";
        lock.lockedSound = "locked.wav";
        if (icons)
            for (int i = 1; i <= std::min(count, 99); ++i) lock.lockFrames.push_back("stage." + std::to_string(i));
        AddLauncher(name, "launcher", lock);
        auto* launcher = dynamic_cast<Launcher*>(Mount(name, 0, 50, 0));
        EXPECT_NE(launcher, nullptr);
        return launcher;
    }
    // One frame of the game's order: trigger, mount update, weapon update.
    void Frame(Launcher* l, bool held, float dt = 0.12f) {
        if (held) l->PullTrigger();
        l->UpdateMount(dt);
        // The mount update runs before the weapon update, as in the game.
        l->Update(dt);
    }
};

TEST_F(LauncherTest, StageCountsFromFilesAndTheirEdges) {
    struct Case {
        int count;
        int32_t stored;
        int stages;
    } cases[] = {{0, 0, 1}, {1, 1, 1}, {4, 4, 4}, {-3, 0, 1}, {1000000, 99, 99}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "wl" + std::to_string(n++);
        Launcher* l = WithStages(name.c_str(), c.count, false);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Class().lockFrameCount, c.stored) << c.count;
        EXPECT_EQ(l->Class().StageCount(), c.stages) << c.count;
        // Each stage lasts the 1 s lock time divided by the number of stages.
        EXPECT_FLOAT_EQ(l->stageTime, 1.0f / static_cast<float>(c.stages)) << c.count;
        // An index past the stored icons gives the class icon.
        EXPECT_EQ(l->Class().StageIcon(c.stored + 5), Sprite("classicon")) << "never past the icons";
    }
}

TEST_F(LauncherTest, ACountOfOneOrZeroLocksOnTheFirstFrameWithACandidate) {
    // With one stage or none, the first held frame with a target locks it at once.
    for (int count : {1, 0}) {
        const std::string name = "wone" + std::to_string(count);
        Launcher* l = WithStages(name.c_str(), count);
        Target* t = At(0, 50, 100);
        owner->SetTarget(t);
        Frame(l, true);
        EXPECT_EQ(l->locked, t->GetObjHandle()) << count;
        // A count of one shows its only stage icon; a count of zero has no stage icons and shows
        // the class icon.
        EXPECT_EQ(l->sprite2, count == 1 ? Sprite("stage.1") : Sprite("classicon")) << count;
        Frame(l, false);
        EXPECT_EQ(Ordnance_LiveList().size(), 1u) << count << ": let go, it fires";
        Ordnance_DeleteAll();
    }
}

TEST_F(LauncherTest, AComputerGunnerWaitsForTheFinalStageAndReadsTheCone) {
    Launcher* l = WithStages("wwait", 1);
    // Until something is locked the computer gunner is told the lock is pending.
    EXPECT_TRUE(UnitTask_LockPending(l)) << "nothing locked yet";
    Target* t = At(0, 50, 100);
    owner->SetTarget(t);
    Frame(l, true);
    ASSERT_EQ(l->locked, t->GetObjHandle());
    EXPECT_FALSE(UnitTask_LockPending(l)) << "locked: it may fire";
    l->coneValue = 12.5f;
    // The cone value read for the gunner is whatever the launcher holds.
    EXPECT_FLOAT_EQ(UnitTask_ConeValue(l), 12.5f);
    Frame(l, false);
    Ordnance_DeleteAll();
}

TEST_F(LauncherTest, LettingGoBeforeTheFinalStageFiresNothingAndDropsTheStage) {
    Launcher* l = WithStages("wfour", 4);
    Target* t = At(0, 50, 100);
    owner->SetTarget(t);
    for (int i = 0; i < 6; ++i) Frame(l, true);  // 0.6 s of a 1 s lock over 4 stages of 0.25 s
    // lockStage counts from 0, so stage 2 shows the third icon, stage.3.
    EXPECT_EQ(l->lockStage, 2);
    EXPECT_EQ(l->sprite2, Sprite("stage.3"));
    EXPECT_EQ(l->locked, 0u);
    // Releasing before the final stage fires nothing and resets the stage and icon.
    Frame(l, false);
    EXPECT_TRUE(Ordnance_LiveList().empty());
    EXPECT_EQ(l->lockStage, 0);
    EXPECT_EQ(l->sprite2, Sprite("classicon"));
    // Held long enough it locks, keeps the lock after the trigger and fires on letting go.
    for (int i = 0; i < 8; ++i) Frame(l, true);
    // lockStage 3 is the last of four stages; the lock holds after the trigger is released and
    // fires then.
    EXPECT_EQ(l->lockStage, 3);
    EXPECT_EQ(l->locked, t->GetObjHandle());
    const int32_t ammo = owner->curAmmo;
    Frame(l, false);
    ASSERT_EQ(Ordnance_LiveList().size(), 1u);
    auto* missile = dynamic_cast<Missile*>(Ordnance_LiveList().front());
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->target, t->GetObjHandle());
    // The missile costs 10 units, taken from the owner when it fires.
    EXPECT_EQ(owner->curAmmo, ammo - 10);
    EXPECT_EQ(l->locked, 0u);
    // The launcher's fire sound comes from the launcher prototype, wrock.wav.
    EXPECT_EQ(g_sounds.back(), "wrock.wav/2048");
}

TEST_F(LauncherTest, ANewCandidateKeepsTheOldLockUntilItReachesTheFinalStage) {
    Launcher* l = WithStages("wswap", 4);
    Target* a = At(0, 50, 100);
    Target* b = At(20, 50, 100);
    owner->SetTarget(a);
    for (int i = 0; i < 9; ++i) Frame(l, true);
    ASSERT_EQ(l->locked, a->GetObjHandle());
    owner->SetTarget(b);
    Frame(l, true);
    // Changing the owner's target makes b the candidate and restarts its stages at 0.
    EXPECT_EQ(l->candidate, b->GetObjHandle());
    EXPECT_EQ(l->lockStage, 0);
    EXPECT_EQ(l->locked, a->GetObjHandle());
    for (int i = 0; i < 6; ++i) Frame(l, true);
    // Six frames bring b only to stage 2, so a stays locked.
    EXPECT_EQ(l->locked, a->GetObjHandle()) << "stage 2 of 3";
    for (int i = 0; i < 3; ++i) Frame(l, true);
    // Three more frames reach the final stage, and only then does b replace a.
    EXPECT_EQ(l->locked, b->GetObjHandle());
}

TEST_F(LauncherTest, AClassWithoutTheLockedIconKeyShowsTheClassIcon) {
    Launcher* with = WithStages("wicon", 2, true, true);
    Launcher* without = WithStages("wnoicon", 2, true, false);
    // Without a locked icon key both the locked and tracking icons fall back to the class icon.
    EXPECT_EQ(with->Class().lockedIcon, Sprite("lockicon"));
    EXPECT_EQ(without->Class().lockedIcon, Sprite("classicon"));
    EXPECT_EQ(without->Class().trackingIcon, Sprite("classicon"));
}

TEST_F(LauncherTest, TheImageAndThermalLaunchersLockWhatTheirSearchFinds) {
    content::LockValues lock;
    lock.lockTime = 1.0f;
    lock.lockRange = 300.0f;
    lock.lockFrameCount = 2;
    AddShot("imiss", "imagemissile", 100.0f, 5.0f, Trail(0.1f), {}, {}, 10);
    AddShot("tmiss", "thermalmissile", 100.0f, 5.0f, Trail(0.1f), {}, {}, 10);
    AddLauncher("wimage", "imagelauncher", lock, "imiss");
    AddLauncher("wheat", "thermallauncher", lock, "tmiss");
    // The target is 0.5 m off the axis and 100 m ahead, so both the image and heat searches find
    // it within the 300 m lock range.
    Target* t = At(0.5f, 50, 100);
    for (const char* name : {"wimage", "wheat"}) {
        auto* l = dynamic_cast<Launcher*>(Mount(name, 0, 50, 0));
        ASSERT_NE(l, nullptr) << name;
        for (int i = 0; i < 6; ++i) Frame(l, true);
        EXPECT_EQ(l->locked, t->GetObjHandle()) << name;
        Frame(l, false);
        ASSERT_FALSE(Ordnance_LiveList().empty()) << name;
        auto* m = dynamic_cast<Missile*>(Ordnance_LiveList().front());
        ASSERT_NE(m, nullptr) << name;
        // The launched missile carries the locked target.
        EXPECT_EQ(m->GetTarget(), t) << name;
        Ordnance_DeleteAll();
        owner->SetPosition(Vector{1000, 50, -1000});  // out of the next launcher's sight
        GameObject_UpdateGrid();
    }
}

// ---- missiles ---------------------------------------------------------------------------------

TEST_F(LauncherTest, AMissileWhoseTargetDiesFliesStraightAndStillPullsToItsNose) {
    auto* m = static_cast<Missile*>(OrdnanceClass::Find("missile1")->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr));
    Target* t = At(30, 50, 100);
    m->SetTarget(t);
    // An update toward a target 30 m aside gives the missile a yaw turn rate.
    Ordnance_UpdateAll(0.1f);
    EXPECT_NE(m->turnRates.y, 0.0f);
    t->entity->flags |= kEntityDead;
    m->motion.velocity = Vector{50.0f, 0.0f, 50.0f};  // sliding across its nose
    Ordnance_UpdateAll(0.1f);
    // Once the target is dead the update clears the handle and both turn rates.
    EXPECT_EQ(m->target, 0u);
    EXPECT_EQ(m->turnRates.x, 0.0f);
    EXPECT_EQ(m->turnRates.y, 0.0f);
    const Vector front = m->entity->local.front;
    Ordnance_StepAll(0.005f);  // gain 1 a second at 100 m/s: pulled 0.5 percent of the way
    // Velocity moves toward speed times the nose direction by gain times dt: 50 + (100 x front.x -
    // 50) x 0.005 for x, and the same for z.
    EXPECT_NEAR(m->motion.velocity.x, 50.0f + (100.0f * front.x - 50.0f) * 0.005f, 1e-3f);
    EXPECT_NEAR(m->motion.velocity.z, 50.0f + (100.0f * front.z - 50.0f) * 0.005f, 1e-3f);
    EXPECT_NEAR(m->entity->local.front.z, front.z, 1e-6f) << "no turn";
}

TEST_F(LauncherTest, ALargeTurnIsClampedToTheTurnRateAndTurnsTowardTheTarget) {
    struct Case {
        Vector target;
    } cases[] = {{{100, 50, 10}}, {{-100, 80, 10}}, {{0, 150, 10}}, {{0.01f, 50, 100}}};
    for (const Case& c : cases) {
        auto* m = static_cast<Missile*>(OrdnanceClass::Find("missile1")->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr));
        Target* t = At(c.target.x, c.target.y, c.target.z);
        m->SetTarget(t);
        const Vector toward = Vec3_Normalize(Vec3_Sub(c.target, Pos(m->entity)));
        const float angleBefore = std::acos(std::min(1.0f, Vec3_Dot(toward, m->entity->local.front)));
        m->Update(0.1f);
        const float rate = std::sqrt(m->turnRates.x * m->turnRates.x + m->turnRates.y * m->turnRates.y);
        // When more than 0.2 rad must be turned, the combined rate is clamped to the 1 rad/s turn
        // rate.
        if (angleBefore > 0.2f) {
            EXPECT_NEAR(rate, 1.0f, 1e-4f) << c.target.x;
        }
        EXPECT_LE(rate, 1.0f + 1e-4f);
        m->Step(0.1f);
        const float angleAfter = std::acos(std::min(1.0f, Vec3_Dot(toward, m->entity->local.front)));
        // One 0.1 s step at 1 rad/s turns the nose by 0.1 rad, or by all of the angle when less is
        // needed, as in the last case.
        EXPECT_NEAR(angleBefore - angleAfter, std::min(angleBefore, 0.1f), 2e-3f)
            << "the nose turns toward the target by the rate " << c.target.x;
        Ordnance_DeleteAll();
        delete t;
        GameObject_UpdateGrid();
    }
}

TEST_F(LauncherTest, TheTargetsNetworkIdSurvivesTheLaunchRecord) {
    Target* t = At(0, 50, 100);
    t->netId = 0x00020007;
    g_netObjects.push_back(t);
    // Turning the network game on makes the new missile go into the send queue.
    Seam_Net().isNetworkGame = [] { return true; };
    auto* m = static_cast<Missile*>(OrdnanceClass::Find("missile1")->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr));
    m->SetTarget(t);
    Ordnance_SendNew();
    ASSERT_EQ(g_queued.size(), 1u);
    // The body given to ReceiveNew starts two bytes into the queued message.
    const std::vector<uint8_t> body(g_queued[0].begin() + 2, g_queued[0].end());
    Ordnance_DeleteAll();
    // The local player becomes 2 and the record arrives from player 1, so it is built here as
    // another player's missile.
    Seam_Net().localPlayerId = [] { return uint16_t{2}; };
    // The received missile resolves the target through g_netObjects to the same object handle.
    Ordnance_ReceiveNew(body.data(), static_cast<int>(body.size()), 1);
    ASSERT_EQ(Ordnance_LiveList().size(), 1u);
    auto* received = dynamic_cast<Missile*>(Ordnance_LiveList().front());
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->target, t->GetObjHandle());
    // A record cut inside the state is refused.
    uint8_t state[4];
    // Three bytes are refused by both the unpack and the size check, and four bytes is the state's
    // size.
    EXPECT_EQ(received->UnpackState(state, 3), -1);
    EXPECT_EQ(received->Class().StateSize(state, 3), -1);
    EXPECT_EQ(received->Class().StateSize(state, 4), 4);
}

TEST_F(LauncherTest, AnImageMissileDropsATargetThatBecameUntargetable) {
    AddShot("imiss", "imagemissile", 100.0f, 5.0f, Trail(0.1f), {}, {}, 10);
    auto* m = dynamic_cast<ImageMissile*>(OrdnanceClass::Find("imiss")->Build(Aim(0, 50, 0, {0, 0, 1}), nullptr));
    ASSERT_NE(m, nullptr);
    Target* t = At(0, 50, 100);
    m->SetTarget(t);
    EXPECT_EQ(m->GetTarget(), t);
    t->entity->flags |= kEntityUntargetable;
    // Reading the target after it turned untargetable returns null and clears the stored handle.
    EXPECT_EQ(m->GetTarget(), nullptr);
    EXPECT_EQ(m->target, 0u);
}

TEST_F(LauncherTest, ZeroShotSpeedGivesNoPullAndTheUsersMissileIsKnownWhileItFlies) {
    AddShot("mstill", "missile", 0.0f, 5.0f, Trail(0.1f), {}, {}, 10);
    auto* still = static_cast<MissileClass*>(OrdnanceClass::Find("mstill"));
    // A shot speed of 0 stores a steer gain of 0, while missile1 at 100 m/s stores 1.
    EXPECT_EQ(still->steerGain, 0.0f);
    EXPECT_FLOAT_EQ(static_cast<MissileClass*>(OrdnanceClass::Find("missile1"))->steerGain, 1.0f);
    Entity* user = NewRoot(1, kEntityUser, false);
    // Built by an entity flagged as the user, the missile is known as the user's missile until it
    // is removed.
    Ordnance* mine = OrdnanceClass::Find("missile1")->Build(Aim(0, 50, 0, {0, 0, 1}), user);
    EXPECT_EQ(Missile_UserMissile(), mine);
    mine->Remove();
    EXPECT_EQ(Missile_UserMissile(), nullptr);
}

}  // namespace
