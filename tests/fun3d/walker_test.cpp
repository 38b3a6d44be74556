// The walker: its class, its speeds and acceleration limits on the ground and in the air, the
// jump, the step sounds, the leg states and animations, contacts, the gun aim, the command menu,
// the network record and priority, and old saved games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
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
#include "core/seams/audio.h"
#include "core/seams/weapons.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/hardpoints.h"
#include "fun3d/teamrecord.h"
#include "fun3d/walker.h"
#include "platform/random.h"
#include "support/field_stream.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// Tests the walker game-object class against a flat ground at height kGround. Each test builds
// walkers from the testwalk definition through NewWalker, then calls their Update, OnContact, aim,
// menu, network and load methods directly. The fixture points the animation, sound, damage and
// weapon hooks at small lambdas that record into g_calls, so a test can check which animations
// started, which sounds played and how often damage was delivered. SetUp resets g_calls, the
// random seed and the clock before every test, so the tests share no state.
constexpr float kGround = 30.0f;
// One frame at 30 fps. The 120-frame loops below therefore run four simulated seconds, long enough
// for a walker to settle at its speed.
constexpr float kDt = 1.0f / 30.0f;
constexpr float kPi = 3.14159265f;

// Everything the installed hooks record. SetUp replaces it with a fresh value, so each test starts
// from empty lists.
struct Calls {
    std::vector<std::string> sounds;        // played on an object
    std::vector<int> stepVolumes;           // the step sound's header values
    std::vector<int32_t> animStarts;
    std::set<int> endedSlots;
    int nextSlot = 0;
    std::vector<float> animRates;
    // Read by the animLoopFrame hook. Any negative value makes the hook report that no animation
    // loops, which turns off step sounds.
    float loopPosition = -1.0f;             // the looping animation's frame (-1: none loops)
    int damages = 0;
    std::vector<Vector> damageVelocities;
};
// Plain lambdas with no captures can reach only a global, so the hooks write here.
Calls g_calls;

// A stand-in weapon: its placement on the mount.
struct FakeWeapon {
    // The aim code writes this matrix through the weaponLocalMatrix hook. The identity start gives
    // a front of (0, 0, 1), which the centred-weapon check relies on.
    Matrix local = kIdentityMatrix;
};

class WalkerTest : public ClassFixture {
protected:
    // The world and the flat ground are installed before any class is looked up. The hooks are
    // replaced after ClassFixture::SetUp, so they override whatever it installed.
    void SetUp() override {
        ClassFixture::SetUp();
        InstallWorld(Records());
        ASSERT_NO_FATAL_FAILURE(LoadFlatGround());
        GameObject_InstallClassFunctions();
        // A fixed seed and clock time make every run of a test produce the same frames.
        Random_Seed(4242);
        Clock_SetTime(100.0f);
        g_calls = Calls{};
        PersonServices& p = Person_Services();
        // Each started animation gets the next slot number, starting at 0. A test marks an
        // animation as finished by adding its slot to endedSlots.
        p.animStart = [](Entity*, int32_t key) {
            g_calls.animStarts.push_back(key);
            return g_calls.nextSlot++;
        };
        p.animStop = [](Entity*, int) {};
        // A negative slot counts as ended, so a walker with no animation playing never waits on
        // one.
        p.animEnded = [](int slot) { return slot < 0 || g_calls.endedSlots.count(slot) > 0; };
        p.animSetRate = [](int, float rate) { g_calls.animRates.push_back(rate); };
        // Reports a looping animation at loopPosition within a 20-frame span. The step test walks
        // this position from 0 to 18 to stand in for a walk cycle.
        p.animLoopFrame = [](int, float* position, float* span) {
            if (g_calls.loopPosition < 0.0f) return false;
            *position = g_calls.loopPosition;
            *span = 20.0f;
            return true;
        };
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_calls.sounds.push_back(name);
            return nullptr;
        };
        // Only sounds played with the 0x2000 flag value have their header recorded in stepVolumes.
        // All sounds, whatever their flags, go into sounds.
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t flags, int header) -> void* {
            g_calls.sounds.push_back(name);
            if (flags == 0x2000) g_calls.stepVolumes.push_back(header);
            return nullptr;
        };
        CraftServices& c = Craft_Services();
        c.damageDeliver = [](Entity*, Entity*, const Vector&, const Vector& velocity, const Vector*) {
            ++g_calls.damages;
            g_calls.damageVelocities.push_back(velocity);
        };
        // The tests hand the walker FakeWeapon pointers cast to Weapon*. This cast turns them
        // back, so any weapon given to a hardpoint here must really be a FakeWeapon.
        c.weaponLocalMatrix = [](Weapon* w) -> Matrix* { return &reinterpret_cast<FakeWeapon*>(w)->local; };
        c.viewShake = [](float) {};
        Seam_Weapons().weaponDestroy = [](Weapon*) {};
        Seam_Weapons().weaponChanged = [](const Weapon*) { return false; };
    }
    // ClassFixture tears down first, then the terrain, the entity list, the terrain file name and
    // the mission are cleared so the next test loads clean ground.
    void TearDown() override {
        ClassFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        Mission_Reset();
    }

    // The flat-ground records plus one walker definition. The walker takes every value from its
    // class's defaults because the definition sets no keys.
    static std::vector<content::ArchiveRecord> Records() {
        std::vector<content::ArchiveRecord> records = FlatGroundRecords(kGround);
        records.push_back({"testwalk.odf", Definition("walker", "gvtank"), true, 0});
        return records;
    }
    // The EXPECT records a failure if testwalk is missing or is not a WalkerClass, but the null
    // pointer is still dereferenced afterwards.
    WalkerClass& Walkers() {
        auto* cls = dynamic_cast<WalkerClass*>(GameObjectClass::Find("testwalk"));
        EXPECT_NE(cls, nullptr);
        return *cls;
    }
    // A driven walker standing on the ground in leg state 0.
    Walker* NewWalker(int32_t team = 1, double y = kGround) {
        Matrix m = kIdentityMatrix;
        m.posit = DVector{640.0, y, 640.0};
        auto* walker = dynamic_cast<Walker*>(GameObjectClass::Build(&Walkers(), m, team, false, 0, nullptr));
        EXPECT_NE(walker, nullptr);
        if (!walker) return nullptr;
        walker->SetTeam(team);
        walker->aiProcess = new DriverProcess;
        // The on-ground flag is set only at or below kGround. A walker built higher starts without
        // it and falls.
        if (y <= kGround) walker->physFlags |= kWalkerOnGround;
        walker->entity->local.posit.y = y;
        return walker;
    }
    // Speed along the walker's own front, so it is negative when the walker moves backwards.
    static float Forward(const Walker* w) { return Vec3_Dot(w->euler.velocity, w->entity->local.front); }
    static Vector Horizontal(const Vector& v) { return Vector{v.x, 0.0f, v.z}; }
    static float Length(const Vector& v) { return std::sqrt(Vec3_Dot(v, v)); }
};

// ---- class ------------------------------------------------------------------------------------

TEST_F(WalkerTest, TheClassReadsItsBlocksUnderThePersonKeysWithItsOwnDefaults) {
    std::vector<content::ArchiveRecord> records = Records();
    records.push_back({"walk2.odf",
                       Definition("walker", "gvtank",
                                  {{0x111CD7D8u, "6.5"},       // ground block: forward speed
                                   {0xBE842ADEu, "0.75"},      // air block: acceleration limit
                                   {0x580DC4ECu, "\"hop.wav\""},
                                   {0x91936A92u, "0.5"}}),
                       true, 0});
    // Reinstalling the world brings in the second definition next to the first.
    InstallWorld(records);
    auto* cls = dynamic_cast<WalkerClass*>(GameObjectClass::Find("walk2"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->signature, Signature("WALK"));
    // The class claims team slots 5 through 14.
    EXPECT_EQ(cls->teamSlotFirst, 5);
    EXPECT_EQ(cls->teamSlotLast, 14);
    EXPECT_FLOAT_EQ(cls->handling[kWalkerGround].topForward, 6.5f);
    EXPECT_FLOAT_EQ(cls->handling[kWalkerAir].accelLimit, 0.75f);
    EXPECT_STREQ(cls->jumpSound, "hop.wav");
    // walk2 sets no step sound, so the class default appears.
    EXPECT_STREQ(cls->stepSound, "step.wav");
    EXPECT_FLOAT_EQ(cls->animRate, 0.5f);
    // The walker's own defaults, not a person's: a ground jump of 10, no jump in the air.
    EXPECT_FLOAT_EQ(cls->handling[kWalkerGround].jumpSpeed, 10.0f);
    EXPECT_FLOAT_EQ(cls->handling[kWalkerAir].pitchFromPitch, 0.5f);

    Walker* walker = NewWalker();
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->moveKind, kMoveKindWalker);
    EXPECT_FALSE(walker->HasPilot());
}

// ---- motion -----------------------------------------------------------------------------------

TEST_F(WalkerTest, OnFlatGroundItSettlesAtItsSpeedsWithinTheAccelerationLimit) {
    // speed is the expected steady speed along the front. The fifth word (boost) doubles full
    // throttle from 4 to 8.
    struct Case {
        const char* name;
        float throttle;
        int32_t boost;
        float speed;  // along its front
    } cases[] = {
        {"full throttle", 1.0f, 0, 4.0f},
        {"the fifth word set", 1.0f, 1, 8.0f},
        {"full reverse", -1.0f, 0, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker* w = NewWalker();
        ASSERT_NE(w, nullptr);
        float largest = 0.0f;
        for (int i = 0; i < 120; ++i) {
            w->controls.throttle = c.throttle;
            w->controls.boost = c.boost;
            const Vector before = w->euler.velocity;
            w->Update(kDt);
            // The largest per-frame change in horizontal velocity, divided by the frame time, is
            // the largest horizontal acceleration. It must stay under the ground block's 20 limit.
            largest = std::max(largest, Length(Horizontal(Vec3_Sub(w->euler.velocity, before))) / kDt);
        }
        // It leans into its stride, so its front tips off the level: the asked speed along the
        // tipped front is a little less over the ground (2% at the fifth word's lean).
        const float ground = Length(Horizontal(w->euler.velocity));
        // Checked over the ground with a 2.5% tolerance, because the lean tips the front. For
        // example, at 8 along the front the ground speed may fall to 7.8.
        EXPECT_NEAR(ground, std::fabs(c.speed), 0.025f * std::fabs(c.speed));
        EXPECT_GT(Forward(w) * c.speed, 0.0f) << "the way it was asked";
        EXPECT_LE(largest, 20.0f + 1e-3f) << "the ground block's limit";
        EXPECT_GT(largest, 19.0f) << "from rest it pulls at the limit";
        EXPECT_NEAR(w->entity->local.posit.y, kGround, 0.05) << "it stays on its feet";
        EXPECT_TRUE(w->physFlags & kWalkerOnGround);
        w->TearDown();
    }
}

TEST_F(WalkerTest, InTheAirTheCorrectionIsHorizontalAndHeldToTheAirLimit) {
    Walker* w = NewWalker(1, kGround + 50.0);
    ASSERT_NE(w, nullptr);
    // The flags are overwritten, not ORed, so the walker starts with only the airborne bit.
    w->physFlags = kWalkerAirborne;
    // Still rising, so no drag along its up row joins the pull.
    w->euler.velocity = Vector{0.0f, 5.0f, 0.0f};
    for (int i = 0; i < 10; ++i) {
        w->controls.throttle = 1.0f;
        const Vector before = w->euler.velocity;
        w->Update(kDt);
        // Per-frame horizontal change over dt is the air pull. With full throttle from a
        // standstill it should sit just under the 0.5 limit in each of the ten frames.
        const float pull = Length(Horizontal(Vec3_Sub(w->euler.velocity, before))) / kDt;
        EXPECT_LE(pull, 0.5f + 1e-3f);
        EXPECT_GT(pull, 0.45f);
    }
    EXPECT_FALSE(w->physFlags & kWalkerOnGround);
}

TEST_F(WalkerTest, AJumpWorksOnTheGroundInLegStateZeroOnly) {
    struct Case {
        const char* name;
        int32_t legs;
        bool onGround;
        bool jumps;
    } cases[] = {
        {"walking on the ground", kLegsWalking, true, true},
        {"changing stance", kLegsRising, true, false},
        {"in the air", kLegsWalking, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two walkers in the same state, one of them jumping. Subtracting their vertical speeds
        // cancels gravity and ground contact and leaves only the jump.
        Walker* still = NewWalker(1, c.onGround ? kGround : kGround + 20.0);
        Walker* jumper = NewWalker(1, c.onGround ? kGround : kGround + 20.0);
        ASSERT_TRUE(still && jumper);
        for (Walker* w : {still, jumper}) {
            w->deployState = c.legs;
            w->animIndex = c.legs == kLegsRising ? kWalkerAnimRise : -1;
            // Slot 99 is never added to endedSlots, so the rise animation never finishes and the
            // walker stays in the rising state.
            w->animSlot = c.legs == kLegsRising ? 99 : -1;
        }
        g_calls.sounds.clear();
        jumper->controls.jump = 1;
        still->Update(kDt);
        jumper->Update(kDt);
        const float gained = jumper->euler.velocity.y - still->euler.velocity.y;
        if (c.jumps) {
            // 10 along u, straight up on flat ground, less the frame's gravity (which the still
            // walker's feet take).
            EXPECT_NEAR(gained, 10.0f - 9.8f * kDt, 0.01f);
            EXPECT_EQ(std::count(g_calls.sounds.begin(), g_calls.sounds.end(), "jump.wav"), 1);
            EXPECT_FALSE(jumper->physFlags & kWalkerOnGround) << "off its feet";
        } else {
            EXPECT_NEAR(gained, 0.0f, 1e-4f);
            EXPECT_EQ(std::count(g_calls.sounds.begin(), g_calls.sounds.end(), "jump.wav"), 0);
        }
        still->TearDown();
        jumper->TearDown();
    }
}

// A tap of the jump key sends the walker up at 10 m/s: it rises about 5 m and comes down again
// on its feet within a little more than two seconds, as anything thrown up at that speed does.
TEST_F(WalkerTest, AJumpRisesAboutFiveMetresAndLandsAgain) {
    Walker* w = NewWalker(1);
    ASSERT_NE(w, nullptr);
    w->deployState = kLegsWalking;
    w->controls.jump = 1;
    double highest = 0.0;
    int frames = 0;
    bool left = false;
    for (; frames < 150; ++frames) {
        w->Update(kDt);
        // The key is cleared after the first frame, so this is a single tap.
        w->controls.jump = 0;
        highest = std::max(highest, w->entity->local.posit.y - kGround);
        if (!(w->physFlags & kWalkerOnGround)) left = true;
        if (left && (w->physFlags & kWalkerOnGround)) break;
    }
    EXPECT_TRUE(left) << "it never left the ground";
    // The peak of a throw at 10 m/s is v²/2g = 100/19.6 ≈ 5.10 m. The 0.6 tolerance covers frame
    // stepping.
    EXPECT_NEAR(highest, 10.0 * 10.0 / (2.0 * 9.8), 0.6);
    // The flight takes 2v/g = 20/9.8 ≈ 2.04 s, about 61 frames, so 75 leaves margin.
    EXPECT_LT(frames, 75) << "still in the air after two and a half seconds";
    EXPECT_TRUE(w->physFlags & kWalkerOnGround);
    w->TearDown();
}

// A key tap lasts a few milliseconds, which at a high frame rate is several frames, and in the
// first frames after take-off the feet are still within reach of the floor. However many frames
// the tap spans, the walker takes off once: the same height and time in the air as at 30 fps.
TEST_F(WalkerTest, AJumpKeyHeldForSeveralFastFramesTakesOffOnce) {
    struct Case {
        float dt;
        int heldFrames;
    } cases[] = {
        {1.0f / 240.0f, 1},
        {1.0f / 240.0f, 3},
        {1.0f / 1000.0f, 1},
        {1.0f / 1000.0f, 12},
        {1.0f / 60.0f, 2},
    };
    for (const Case& c : cases) {
        Walker* w = NewWalker(1);
        ASSERT_NE(w, nullptr);
        w->deployState = kLegsWalking;
        g_calls.sounds.clear();
        double highest = 0.0, airborne = 0.0;
        bool left = false, landed = false;
        // Four seconds of frames at each rate. For example, 1/1000 gives 4000 frames.
        const int limit = static_cast<int>(4.0f / c.dt);
        for (int frame = 0; frame < limit && !landed; ++frame) {
            // The key is held for heldFrames frames and then released.
            w->controls.jump = frame < c.heldFrames ? 1 : 0;
            w->Update(c.dt);
            highest = std::max(highest, w->entity->local.posit.y - kGround);
            if (!(w->physFlags & kWalkerOnGround)) left = true;
            if (left) airborne += c.dt;
            if (left && (w->physFlags & kWalkerOnGround)) landed = true;
        }
        EXPECT_TRUE(landed) << "dt " << c.dt << " held " << c.heldFrames << ": still in the air after 4 s";
        EXPECT_NEAR(highest, 10.0 * 10.0 / (2.0 * 9.8), 0.6) << "dt " << c.dt << " held " << c.heldFrames;
        EXPECT_LT(airborne, 2.5) << "dt " << c.dt << " held " << c.heldFrames;
        // One jump sound proves a single take-off even when the key was held for twelve frames.
        EXPECT_EQ(std::count(g_calls.sounds.begin(), g_calls.sounds.end(), "jump.wav"), 1)
            << "dt " << c.dt << " held " << c.heldFrames;
        w->TearDown();
    }
}

TEST_F(WalkerTest, APerformanceFactorOfAHalfHalvesTheGroundSpeedAndLeavesTheAirBlock) {
    Walker* w = NewWalker();
    ASSERT_NE(w, nullptr);
    // A byte copy of the air block, taken before the factor is applied, so the memcmp below
    // catches any changed field.
    const WalkerHandling air = w->handling[kWalkerAir];
    w->SetPerformance(0.5f);
    for (int i = 0; i < 120; ++i) {
        w->controls.throttle = 1.0f;
        w->Update(kDt);
    }
    // Half the 4 m/s full-throttle speed.
    EXPECT_NEAR(Length(Horizontal(w->euler.velocity)), 2.0f, 0.025f);
    EXPECT_EQ(std::memcmp(&air, &w->handling[kWalkerAir], sizeof air), 0);
    // The lean gains stay the class's.
    EXPECT_FLOAT_EQ(w->handling[kWalkerGround].pitchFromPitch, 0.25f);
}

// ---- legs and steps -----------------------------------------------------------------------------

TEST_F(WalkerTest, TheStrideIsChosenByTheLargerSpeedTiesGoingSideways) {
    struct Case {
        float forward, sideways, speed;
        int32_t animation;
        float rate;
    } cases[] = {
        {3.0f, 1.0f, 3.2f, kWalkerAnimForward, 1.5f},
        {-2.0f, 1.0f, 2.3f, kWalkerAnimBack, 1.0f},
        {1.0f, -2.0f, 2.3f, kWalkerAnimLeft, 1.0f},
        {1.0f, 2.0f, 2.3f, kWalkerAnimRight, 1.0f},
        {2.0f, 2.0f, 2.9f, kWalkerAnimRight, 1.0f},
        {-2.0f, -2.0f, 2.9f, kWalkerAnimLeft, 1.0f},
        {0.05f, 0.0f, 0.05f, kWalkerAnimStand, -1.0f},
    };
    for (const Case& c : cases) {
        // The cases expect the larger of the two speeds to pick the stride, with ties going to the
        // sideways one, and the rate to be that speed times the 0.5 factor, for example 3 × 0.5 =
        // 1.5. A speed of 0.05 gives the stand animation and a rate of -1.
        const WalkerStride s = Walker_ChooseStride(c.forward, c.sideways, c.speed, 0.5f);
        EXPECT_EQ(s.animation, c.animation) << c.forward << "," << c.sideways;
        EXPECT_FLOAT_EQ(s.rate, c.rate) << c.forward << "," << c.sideways;
    }
}

TEST_F(WalkerTest, AWalkCyclePlaysTwoStepSoundsLouderOnTheUsersWalker) {
    for (bool user : {true, false}) {
        SCOPED_TRACE(user);
        Walker* w = NewWalker();
        ASSERT_NE(w, nullptr);
        if (user) w->entity->flags |= kEntityUser;
        g_calls.stepVolumes.clear();
        // Two cycles of the looping animation.
        for (int cycle = 0; cycle < 2; ++cycle)
            for (float frame = 0.0f; frame < 20.0f; frame += 2.0f) {
                g_calls.loopPosition = frame;
                w->Update(0.0f);
            }
        // Wrapping back to frame 0 completes the second cycle, so its second step is heard.
        g_calls.loopPosition = 0.0f;
        w->Update(0.0f);
        g_calls.loopPosition = -1.0f;
        // Two cycles with two steps each give four step sounds: header 65 on the user's walker and
        // 45 on any other.
        EXPECT_EQ(g_calls.stepVolumes, std::vector<int>(4, user ? 65 : 45));
        w->entity->flags &= ~kEntityUser;
        w->TearDown();
    }
}

TEST_F(WalkerTest, AnEmptyWalkerCrouchesAndHoldsAndADrivenOneRisesToWalk) {
    Walker* w = NewWalker();
    ASSERT_NE(w, nullptr);
    // Removing the driver process leaves the walker empty, which starts the crouch.
    delete static_cast<DriverProcess*>(w->aiProcess);
    w->aiProcess = nullptr;
    w->Update(kDt);
    EXPECT_EQ(w->deployState, kLegsCrouching);
    EXPECT_EQ(w->animIndex, kWalkerAnimCrouch);
    // Marking the crouch slot as ended lets the next Update move on to the crouched state.
    g_calls.endedSlots.insert(w->animSlot);
    w->Update(kDt);
    EXPECT_EQ(w->deployState, kLegsCrouched);
    EXPECT_EQ(w->animIndex, kWalkerAnimEmpty);
    for (int i = 0; i < 5; ++i) w->Update(kDt);
    EXPECT_EQ(w->deployState, kLegsCrouched) << "it holds while empty";
    EXPECT_EQ(w->animIndex, kWalkerAnimEmpty);
    EXPECT_TRUE(w->physFlags & kWalkerOnGround);
    // While crouched the walker uses the transition handling block, not the ground one.
    EXPECT_EQ(&w->CurrentHandling(), &w->handling[kWalkerTransition]);

    // A new driver process makes the walker driven again, which starts the rise.
    w->aiProcess = new DriverProcess;
    w->Update(kDt);
    EXPECT_EQ(w->deployState, kLegsRising);
    EXPECT_EQ(w->animIndex, kWalkerAnimRise);
    g_calls.endedSlots.insert(w->animSlot);
    w->Update(kDt);
    EXPECT_EQ(w->deployState, kLegsWalking);
    EXPECT_EQ(w->animIndex, kWalkerAnimStand);
    EXPECT_EQ(g_calls.animStarts, (std::vector<int32_t>{kWalkerAnimCrouch, kWalkerAnimEmpty, kWalkerAnimRise,
                                                        kWalkerAnimStand}));
}

// ---- contacts ---------------------------------------------------------------------------------

TEST_F(WalkerTest, ContactsBounceExchangeAndTurnWithinTheirLimits) {
    // Against a static body (no entity): reflected, with the two damping factors.
    {
        Walker* w = NewWalker();
        ASSERT_NE(w, nullptr);
        w->euler.velocity = Vector{3.0f, 0.0f, -4.0f};
        CollisionBody contact{};
        CollisionBody_Init(contact);
        contact.normal = Vector{0.0f, 0.0f, 1.0f};
        contact.point = w->pos;
        g_calls.damages = 0;
        EXPECT_TRUE(w->OnContact(nullptr, &contact, nullptr));
        // v' = (3, 0, 4); (1 - 0.9 * 0) * (1 - 0.75 * (4/5)^2) = 0.52.
        EXPECT_NEAR(w->euler.velocity.x, 3.0f * 0.52f, 1e-4f);
        EXPECT_NEAR(w->euler.velocity.z, 4.0f * 0.52f, 1e-4f);
        // The bounce leaves a speed of 5 × 0.52 = 2.6, below 5, so only the one damage delivery is
        // made.
        EXPECT_EQ(g_calls.damages, 1) << "below 5 after the bounce: one delivery";
        EXPECT_FLOAT_EQ(w->euler.angularVelocity.y, 0.0f) << "no lever at the centre, no spin";
        w->TearDown();
    }
    // A hard static hit delivers a second damage.
    {
        Walker* w = NewWalker();
        ASSERT_NE(w, nullptr);
        // The velocity lies along the contact plane, so the bounce keeps the speed at 30, well
        // above 5.
        w->euler.velocity = Vector{30.0f, 0.0f, 0.0f};
        CollisionBody contact{};
        CollisionBody_Init(contact);
        contact.normal = Vector{0.0f, 0.0f, 1.0f};
        contact.point = w->pos;
        g_calls.damages = 0;
        w->OnContact(nullptr, &contact, nullptr);
        EXPECT_EQ(g_calls.damages, 2);
        w->TearDown();
    }
    // The spin is limited axis by axis: x to pi/2, y to pi, z to pi/4.
    {
        struct Case {
            Vector lever;
            Vector velocity;
            int axis;
            float limit;
        } cases[] = {
            {{0.0f, 0.1f, 0.0f}, {0.0f, 0.0f, -40.0f}, 0, kPi / 2.0f},
            {{0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, -40.0f}, 1, kPi},
            {{0.0f, 0.1f, 0.0f}, {-40.0f, 0.0f, 0.0f}, 2, kPi / 4.0f},
        };
        // A 0.1 m lever and a 40 m/s speed would give a spin far beyond any of the limits, so each
        // case reads the clamped value on its axis.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.axis);
            Walker* w = NewWalker();
            ASSERT_NE(w, nullptr);
            w->euler.velocity = c.velocity;
            CollisionBody contact{};
            CollisionBody_Init(contact);
            contact.normal = Vector{0.0f, 0.0f, 1.0f};
            if (c.axis == 2) contact.normal = Vector{1.0f, 0.0f, 0.0f};
            // The lever offsets the contact point from the walker's centre so the hit produces
            // spin.
            contact.point = Vector{w->pos.x + c.lever.x, w->pos.y + c.lever.y, w->pos.z + c.lever.z};
            ASSERT_TRUE(w->OnContact(nullptr, &contact, nullptr));
            const float spin[3] = {w->euler.angularVelocity.x, w->euler.angularVelocity.y, w->euler.angularVelocity.z};
            EXPECT_NEAR(std::fabs(spin[c.axis]), c.limit, 1e-4f);
            w->TearDown();
        }
    }
}

TEST_F(WalkerTest, AgainstAMovingBodyTheWalkersShareMomentum) {
    // Collision_Init must run before the walkers are built so that they register as moving bodies.
    // The assertion below checks that they did.
    Collision_Init();  // the bodies join the collision lists as they are made
    Walker* w = NewWalker();
    Walker* other = NewWalker(2);
    ASSERT_TRUE(w && other);
    ASSERT_GT(Collision_MovingCount(), 0);
    struct Case {
        const char* name;
        Vector velocity, otherVelocity;
        float mass, otherMass;
        Vector expected;
    } cases[] = {
        // c = (5, 0, 0); d = (5, 0, 0); r' = (2.5, 0, 0) - 0: below 5, so 5 n.
        {"slow: the 5 floor", {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, {5.0f, 0.0f, 5.0f}},
        // c = (0, 0, 0); d = (0, 0, -30) along n removed: r' = (0, 0, -15) + 30 n = (0, 0, 15).
        {"head on", {0.0f, 0.0f, -30.0f}, {0.0f, 0.0f, 30.0f}, 1.0f, 1.0f, {0.0f, 0.0f, 15.0f}},
        // A heavy body: c = (0, 0, 7); d = (0, 0, -27); r' = (0, 0, -13.5) + 27 n.
        {"heavy", {0.0f, 0.0f, -20.0f}, {0.0f, 0.0f, 10.0f}, 1.0f, 9.0f, {0.0f, 0.0f, 7.0f + 13.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same walker is reused. Velocity, mass and spin are reset for each case, so earlier
        // cases do not affect later ones.
        w->euler.velocity = c.velocity;
        w->euler.mass = c.mass;
        w->euler.angularVelocity = Vector{};
        CollisionBody contact{};
        CollisionBody_Init(contact);
        contact.entity = other->entity;
        contact.dynamics.mass = c.otherMass;
        contact.dynamics.velocity = c.otherVelocity;
        contact.normal = Vector{0.0f, 0.0f, 1.0f};
        contact.point = w->pos;
        ASSERT_TRUE(w->OnContact(other->entity, &contact, nullptr));
        EXPECT_NEAR(w->euler.velocity.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(w->euler.velocity.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(w->euler.velocity.z, c.expected.z, 1e-3f);
    }
    w->TearDown();
    other->TearDown();
    Collision_Shutdown();
}

TEST_F(WalkerTest, RemoteCarriedAndPowerUpContactsAreRefusedOrOnlyDamage) {
    Walker* w = NewWalker();
    Walker* other = NewWalker(2);
    ASSERT_TRUE(w && other);
    CollisionBody contact{};
    CollisionBody_Init(contact);
    contact.normal = Vector{0.0f, 0.0f, 1.0f};
    w->euler.velocity = Vector{0.0f, 0.0f, -2.0f};
    g_calls.damages = 0;

    // A walker owned by another machine refuses the contact and delivers no damage.
    w->ownership = kNetOwnedRemote;
    EXPECT_FALSE(w->OnContact(nullptr, &contact, nullptr)) << "another machine's walker";
    w->ownership = 0;
    w->isCargo = 1;
    w->carrier = other;
    // A contact with its own carrier is refused.
    EXPECT_FALSE(w->OnContact(other->entity, &contact, nullptr)) << "its carrier";
    w->isCargo = 0;
    w->carrier = nullptr;
    EXPECT_EQ(g_calls.damages, 0);

    const int32_t type = other->entity->type;
    // Against a power-up the contact is refused but delivers one damage, and the velocity is left
    // unchanged.
    other->entity->type = kTypePowerUp;
    EXPECT_FALSE(w->OnContact(other->entity, &contact, nullptr));
    other->entity->type = type;
    EXPECT_EQ(g_calls.damages, 1) << "a power-up only damages";
    EXPECT_FLOAT_EQ(w->euler.velocity.z, -2.0f);
}

// ---- weapons, commands, network ------------------------------------------------------------

TEST_F(WalkerTest, TheGunsTurnLevelTowardTheForwardPointAtTheTargetsDistance) {
    Walker* w = NewWalker();
    Walker* target = NewWalker(2);
    ASSERT_TRUE(w && target);
    // An offset of (6, 0, 8) puts the target sqrt(36 + 64) = 10 m from the walker.
    target->entity->local.posit = DVector{640.0 + 6.0, kGround, 640.0 + 8.0};  // 10 m away
    target->UpdateSphere();
    w->UpdateSphere();
    FakeWeapon offset, centred;
    offset.local.posit = DVector{2.0, 0.0, 1.0};
    // This mount sits at (0, 0, 10), which is the forward point at the target's 10 m distance, so
    // it has no direction to turn toward.
    centred.local.posit = DVector{0.0, 0.0, 10.0};  // at the aim point itself
    w->hardpoints = new HardpointList(w);
    w->hardpoints->SetWeapon(0, nullptr, reinterpret_cast<Weapon*>(&offset));
    w->hardpoints->SetWeapon(1, nullptr, reinterpret_cast<Weapon*>(&centred));
    w->SetTarget(target);
    w->UpdateWeaponAim(kDt);
    // Aim point (0, 0, 10) minus mount (2, 0, 1) gives (-2, 0, 9). The level aim ignores y.
    const Vector want = Vec3_Normalize(Vector{-2.0f, 0.0f, 9.0f});
    EXPECT_NEAR(offset.local.front.x, want.x, 1e-4f);
    EXPECT_NEAR(offset.local.front.y, 0.0f, 1e-4f);
    EXPECT_NEAR(offset.local.front.z, want.z, 1e-4f);
    EXPECT_NEAR(offset.local.posit.x, 2.0, 1e-9) << "the mount stays where it is";
    EXPECT_TRUE(std::isfinite(centred.local.front.x) && std::isfinite(centred.local.front.z));
    // The front keeps its identity value (0, 0, 1) and stays finite.
    EXPECT_NEAR(centred.local.front.z, 1.0f, 1e-4f) << "no direction: the pitch aim stays";
    w->hardpoints->SetWeapon(0, nullptr, nullptr);
    w->hardpoints->SetWeapon(1, nullptr, nullptr);
}

TEST_F(WalkerTest, TheCommandMenu) {
    Walker* w = NewWalker();
    ASSERT_NE(w, nullptr);
    w->maxHealth = 100.0f;
    w->curHealth = 100.0f;
    w->maxAmmo = 10;
    w->curAmmo = 10;
    auto entries = [&] { return MenuCodes(w); };
    // Eleven entries. A walker at full health and ammo with no hardpoints offers only codes 1, 2
    // and 10, and the rest are -1.
    EXPECT_EQ(entries(), (std::vector<int32_t>{1, 2, 10, -1, -1, -1, -1, -1, -1, -1, -1}));
    w->hardpoints = new HardpointList(w);
    w->curHealth = 50.0f;
    w->curAmmo = 5;
    TeamRecord* team = TeamRecord::Get(1);
    ASSERT_NE(team, nullptr);
    Walker* builder = NewWalker();
    // Slot 3 of team 1 is filled with another walker. With the lost health and ammo, a fourth
    // entry, code 14, appears.
    team->SetSlot(3, builder);
    // A walker in slot 3 is no armory that could deliver.
    EXPECT_EQ(entries(), (std::vector<int32_t>{1, 2, 10, 14, -1, -1, -1, -1, -1, -1, -1}));
    team->SetSlot(3, nullptr);
    // An occupied team slot 72 sets the last entry to 8.
    team->SetSlot(72, builder);
    EXPECT_EQ(entries()[10], 8) << "a weapon slot occupied";
    team->SetSlot(72, nullptr);
}

TEST_F(WalkerTest, TheNetworkRecordRoundTripsWithItsPadByteAndAShortOneChangesNothing) {
    Walker* from = NewWalker();
    Walker* to = NewWalker();
    ASSERT_TRUE(from && to);
    from->euler.velocity = Vector{1.5f, -2.25f, 100.0f};
    from->euler.angularVelocity = Vector{0.5f, -1.0f, -300.0f};  // beyond the field: -127 arrives
    from->controls.steering = 0.5f;
    from->controls.pitch = -0.25f;
    from->controls.strafe = 1.0f;
    from->controls.throttle = -1.0f;
    from->controls.boost = 1;
    from->controls.eject = 1;
    from->healthRatio = 0.5f;
    uint8_t buffer[64];
    // The non-zero fill shows that the pad byte checked below is written as 0, not left from the
    // buffer.
    std::memset(buffer, 0xAB, sizeof buffer);
    // length starts at 3, so the record is appended after three bytes already in the buffer and
    // length grows by what is written.
    int32_t length = 3;
    from->PackNetState(buffer, length);
    const uint8_t* record = buffer + 3;
    // The walker's record is followed by at least three more bytes.
    ASSERT_GE(length, 3 + kWalkerNetStateSize + 3);
    EXPECT_EQ(record[16], 0x02 | 0x04);
    EXPECT_EQ(record[17], 0) << "the pad byte";
    // A short record changes nothing.
    to->UnpackNetState(record, kWalkerNetStateSize + 2);
    EXPECT_FLOAT_EQ(to->euler.velocity.z, 0.0f);
    EXPECT_EQ(to->controls.boost, 0);
    uint8_t padded[64];
    // Copies 61 bytes of the written record so the pad byte can be changed without touching the
    // original.
    std::memcpy(padded, record, sizeof padded - 3);
    padded[17] = 0x5A;  // whatever the pad holds is ignored
    to->UnpackNetState(padded, length - 3);
    EXPECT_FLOAT_EQ(to->euler.velocity.x, 1.5f);
    EXPECT_FLOAT_EQ(to->euler.velocity.y, -2.25f);
    EXPECT_FLOAT_EQ(to->euler.velocity.z, 100.0f);
    EXPECT_NEAR(to->euler.speed, std::sqrt(1.5f * 1.5f + 2.25f * 2.25f + 100.0f * 100.0f), 1e-3f);
    EXPECT_FLOAT_EQ(to->euler.angularVelocity.y, -1.0f);
    // -300 does not fit the field, so -127 arrives.
    EXPECT_FLOAT_EQ(to->euler.angularVelocity.z, -127.0f);
    EXPECT_NEAR(to->controls.steering, 0.5f, 0.01f);
    EXPECT_NEAR(to->controls.pitch, -0.25f, 0.01f);
    EXPECT_FLOAT_EQ(to->controls.throttle, -1.0f);
    EXPECT_EQ(to->controls.boost, 1);
    EXPECT_EQ(to->controls.eject, 1);
    EXPECT_EQ(to->controls.jump, 0);
    // A health ratio of 0.5 becomes 0.5 × 255 = 127.5 and is stored as 128, which reads back as
    // 128/255.
    EXPECT_NEAR(to->healthRatio, 128.0f / 255.0f, 1e-6f) << "then the craft's part";
}

TEST_F(WalkerTest, NetworkPriority) {
    Walker* w = NewWalker();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* name;
        void (*set)(Walker*);
        float distance;
        float expected;
    } cases[] = {
        // 1 s since the last send + (250 - 250) * 0.02 + 0.2 (not the user's).
        {"quiet", [](Walker*) {}, 250.0f, 1.2f},
        {"the user's own", [](Walker* x) { x->entity->flags |= kEntityUser; }, 250.0f, 1.0f},
        {"near", [](Walker*) {}, 200.0f, 2.2f},
        {"health changed near", [](Walker* x) { x->healthRatio = 0.5f; }, 200.0f, 3.2f},
        {"dead", [](Walker* x) { x->healthRatio = 0.0f; }, 250.0f, 11.2f},
        {"two controls and a word moved",
         [](Walker* x) {
             x->controls.throttle = 1.0f;
             x->controls.steering = -0.5f;
             x->controls.pitch = 0.05f;  // within the tolerance
             x->controls.jump = 1;
         },
         250.0f, 1.5f},
    };
    // Each case starts from zeroed controls, full health equal to the last sent health, and a last
    // send at 9. At time 10 that gives 1 s since the last send.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->controls = CraftControls{};
        w->entity->flags &= ~kEntityUser;
        w->healthRatio = 1.0f;
        w->lastSentHealthRatio = 1.0f;
        w->lastSendTime = 9.0f;
        c.set(w);
        // The quiet walker scores 1 + (250 - 250) × 0.02 + 0.2 = 1.2. Being 50 closer adds 1.0, a
        // health change adds 1, a dead walker adds 10, and the moved controls together add 0.3.
        EXPECT_NEAR(w->GetNetPriority(10.0f, c.distance), c.expected, 1e-4f);
    }
}

TEST_F(WalkerTest, OldStreamsDropTwentyOneFloatsAndABrokenOneFailsTheLoad) {
    bool ok = false;
    // Writes the old layout: kWalkerOldHandlingFloats floats of 9.0, then an illumination float of
    // 0.75. ok reports whether every write succeeded.
    const std::string bytes = CaptureFields(true, [](FILE* f) {
        bool good = true;
        const float legacy = 9.0f;
        for (int i = 0; i < kWalkerOldHandlingFloats; ++i) good = good && Field_WriteFloat(f, &legacy, 4, "");
        const float illumination = 0.75f;
        return good && Field_WriteFloat(f, &illumination, 4, "illumination");
    }, &ok);
    ASSERT_TRUE(ok);
    Walker* w = NewWalker();
    ASSERT_NE(w, nullptr);
    struct Case {
        int32_t version;
        float illumination;
    } cases[] = {{1019, 0.75f}, {1025, 0.75f}, {1026, 9.0f}};
    for (const Case& c : cases) {
        FieldReadScope scope(bytes, true, c.version);
        w->illumination = 0.0f;
        // The stream holds only these floats, so Load runs out of data after illumination and
        // returns false.
        EXPECT_FALSE(w->Load()) << "the stream ends inside the object";
        EXPECT_EQ(w->illumination, c.illumination) << c.version;
    }
    // A third of the bytes ends inside the skipped floats, so the load fails before illumination
    // is read and it stays 0.
    const std::string broken = bytes.substr(0, bytes.size() / 3);
    FieldReadScope scope(broken, true, 1019);
    w->illumination = 0.0f;
    EXPECT_FALSE(w->Load());
    EXPECT_EQ(w->illumination, 0.0f) << "it fails inside the dropped floats";
}

}  // namespace
