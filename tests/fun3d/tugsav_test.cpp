/*
 * Exercises the tug's hook and the SAV's flight on flat ground at height 50. SetUp opens the
 * ground, replaces sound playback with a hook that records each sound name into a shared list, and
 * keeps the real audio seam so TearDown can put it back. Helpers build craft classes of one fixed
 * size and health, tugs with a tow node 3 m under the root, and loose hover craft that take their
 * entity reference in one update. Tests step objects by hand at a fixed 1/30 s, and the ones that
 * lower the hook build the object grid only after placing every craft.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectslot.h"
#include "fun3d/tugsav.h"
#include "fun3d_fixture.h"
#include "support/data_root_fixture.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// Height of the flat ground; every object is placed at this y, so a posit.y of kGround means
// resting on the terrain.
constexpr float kGround = 50.0f;
// Fixed frame step; Run accumulates it in a float, so whether the last step before the limit
// counts depends on rounding (0.1 s is three or four updates).
constexpr float kDt = 1.0f / 30.0f;

// Sound names seen by the audio hook; the hook lambda captures nothing, so it writes here. SetUp
// clears the list so each test sees only its own sounds.
std::vector<std::string> g_sounds;

class TugSavTest : public Fun3dFixture {
protected:
    void SetUp() override {
        Fun3dFixture::SetUp();
        // Stops SetUp when the ground cannot be opened, so no test body runs without terrain.
        ASSERT_NO_FATAL_FAILURE(OpenFlatGround(scratch_, kGround));
        g_sounds.clear();
        // The real seam is kept before the hook below overwrites soundPlayOnObject; TearDown
        // restores it so the recording hook does not outlive the test.
        audio_ = Seam_Audio();
        // Records the name instead of playing anything; returning null gives the caller no sound
        // handle.
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_sounds.push_back(name);
            return nullptr;
        };
    }
    void TearDown() override {
        // The object grid is freed before the base fixture tears down, and terrain, the entity
        // list and the scratch data root are released after it.
        GameObject_FreeGrid();
        Seam_Audio() = audio_;
        Fun3dFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        scratch_.Close();
    }
    template <class Cls>
    Cls& NewKindClass(const char* label, const char* signature) {
        // Every class gets health 1000, no sensor range, a 4 x 1 x 6 box from (-2,0,-3) to (2,1,3)
        // and a 4 m sphere, so all craft here share one size; the class is kept in classes_.
        auto* cls = new Cls(label, Signature(signature), kCategoryCraft);
        cls->health = 1000;
        cls->sensorRange = 0.0f;
        cls->boxMin = Vector{-2.0f, 0.0f, -3.0f};
        cls->boxMax = Vector{2.0f, 1.0f, 3.0f};
        cls->sphereRadius = 4.0f;
        classes_.push_back(cls);
        return *cls;
    }
    // A tug whose tow node hangs 3 m under its origin.
    Tug* NewTug(float x = 640.0f, float z = 640.0f) {
        TugClass& cls = NewKindClass<TugClass>("tug", "TUG");
        Entity* root = NewRoot(1);
        Entity* tow = NewPart(root, "tow", kEntityTypeTowNode);
        // The tow node sits 3 m below the root in local space, so a carried craft hangs visibly
        // off the ground, which the drop check relies on.
        tow->local.posit = DVector{0.0, -3.0, 0.0};
        root->local.posit = DVector{x, kGround, z};
        auto* tug = GameObject_New<Tug>(root, &cls);
        // The DriverProcess makes the tug driven; loose craft get one only when piloted, and the
        // hook must skip those.
        tug->SetAiProcess(new DriverProcess);
        return tug;
    }
    HoverCraft* NewLoose(float x, float z, bool piloted = false) {
        // All loose craft share one hover class, built the first time one is needed.
        if (!hover_) hover_ = &NewKindClass<HoverCraftClass>("hover", "HOVR");
        Entity* root = NewRoot(1);
        root->local.posit = DVector{x, kGround, z};
        auto* craft = GameObject_New<HoverCraft>(root, hover_);
        if (piloted) craft->SetAiProcess(new DriverProcess);
        craft->Update(kDt);  // takes its entity reference
        return craft;
    }
    static void Run(Craft* craft, float seconds) {
        // Steps the craft at kDt until the accumulated time reaches the given seconds.
        for (float t = 0.0f; t < seconds; t += kDt) craft->Update(kDt);
    }

    AudioSeam audio_{};
    HoverCraftClass* hover_ = nullptr;
    ScratchDataRoot scratch_;
};

// Position of the object's root entity in single precision; the roots here have no parent, so
// their local position is their place in the world.
Vector At(const GameObject* o) {
    const DVector& p = o->entity->local.posit;
    return Vector{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

TEST_F(TugSavTest, TheHookTakesTheNearestLooseObjectInReachCarriesItAndSetsItDownUpright) {
    Tug* tug = NewTug();
    // Distances from the tug at (640,640): the manned craft is 5 m away, this one 20 m and the far
    // one 31 m, so the pick must pass over the nearest and stop short of 31 m.
    HoverCraft* piloted = NewLoose(645.0f, 640.0f, true);  // nearest, but manned
    HoverCraft* empty = NewLoose(660.0f, 640.0f);          // 20 m: taken
    HoverCraft* far = NewLoose(640.0f, 671.0f);            // 31 m: out of reach
    // The grid is built once all three craft exist, before the hook searches for cargo.
    GameObject_CreateGrid();
    EXPECT_EQ(tug->GetAmmoRatio(), 0.0f);

    // The request takes effect in the next update, which starts lowering and plays the deploy
    // sound.
    tug->RequestDeploy();
    tug->Update(kDt);
    EXPECT_EQ(tug->deployState, kTugLowering);
    ASSERT_FALSE(g_sounds.empty()) << "the deploy sound";
    // About a tenth of a second of lowering reaches the hooked state and takes the cargo.
    Run(tug, 0.1f);
    EXPECT_EQ(tug->deployState, kTugHooked);
    ASSERT_EQ(tug->cargo, empty);
    EXPECT_EQ(tug->GetCargo(), empty->GetObjHandle());
    EXPECT_TRUE(empty->isCargo);
    EXPECT_EQ(empty->carrier, tug);
    EXPECT_FALSE(piloted->isCargo);
    EXPECT_FALSE(far->isCargo);
    EXPECT_EQ(tug->GetAmmoRatio(), 1.0f) << "the gauge shows the hook loaded";

    // Carried at the tow node with the tug's motion; the tug does not bump it.
    tug->controls.throttle = 1.0f;
    // One second at full throttle; the carried craft is then compared with the tow node's world
    // transform, so it must follow position, facing and velocity exactly.
    Run(tug, 1.0f);
    Matrix tow;
    Entity_GetTransformTo(tow, tug->towNode, nullptr);
    const Vector cargoAt = At(empty);
    EXPECT_GT(At(tug).z, 645.0f) << "the tug moved";
    EXPECT_NEAR(cargoAt.x, tow.posit.x, 1e-3);
    EXPECT_NEAR(cargoAt.y, tow.posit.y, 1e-3);
    EXPECT_NEAR(cargoAt.z, tow.posit.z, 1e-3);
    EXPECT_NEAR(Vec3_Dot(empty->entity->local.front, tow.front), 1.0f, 1e-5f);
    EXPECT_EQ(empty->euler.velocity.z, tug->euler.velocity.z);
    EXPECT_GT(tug->euler.speed, 0.0f);
    CollisionBody contact{};
    // The tug reports no contact with its own cargo, so it does not bump what it carries.
    EXPECT_FALSE(tug->OnContact(empty->entity, &contact, nullptr));

    // Raised: set down upright on the ground and at rest.
    tug->controls.throttle = 0.0f;
    // Raising ends in kTugRaised; on release the cargo is set at ground height, upright, with zero
    // velocity and invSpeed 1e30.
    tug->RequestUndeploy();
    tug->Update(kDt);
    EXPECT_EQ(tug->deployState, kTugRaising);
    Run(tug, 0.1f);
    EXPECT_EQ(tug->deployState, kTugRaised);
    EXPECT_EQ(tug->cargo, nullptr);
    EXPECT_FALSE(empty->isCargo);
    EXPECT_EQ(empty->carrier, nullptr);
    EXPECT_NEAR(empty->entity->local.posit.y, kGround, 1e-3);
    EXPECT_NEAR(empty->entity->local.up.y, 1.0f, 1e-5f);
    EXPECT_EQ(empty->euler.invSpeed, 1e30f);
    EXPECT_EQ(empty->euler.velocity.z, 0.0f);
}

// An empty hook waits about one second: still hooked after 0.1 + 0.9 s, past hooked 0.2 s later
// and fully raised after 0.2 s more.
TEST_F(TugSavTest, AnEmptyHookRisesByItselfAfterOneSecond) {
    Tug* tug = NewTug();
    GameObject_CreateGrid();
    tug->RequestDeploy();
    tug->Update(kDt);
    Run(tug, 0.1f);
    ASSERT_EQ(tug->deployState, kTugHooked);
    Run(tug, 0.9f);
    EXPECT_EQ(tug->deployState, kTugHooked) << "still waiting";
    Run(tug, 0.2f);
    EXPECT_NE(tug->deployState, kTugHooked);
    Run(tug, 0.2f);
    EXPECT_EQ(tug->deployState, kTugRaised);
}

// Deleting either end of the link must clear it on both sides at once, without another update.
TEST_F(TugSavTest, EitherSideGoingEndsTheLinkAndALostTugDropsItsCargoOnTheGround) {
    Tug* tug = NewTug();
    HoverCraft* cargo = NewLoose(650.0f, 640.0f);
    tug->SetCargo(cargo);
    tug->Update(kDt);
    // One update moves the cargo to the tow node, off the ground, so the later height check proves
    // the delete put it back on the terrain.
    ASSERT_GT(std::fabs(cargo->entity->local.posit.y - kGround), 0.5) << "hanging at the tow node";
    delete tug;
    EXPECT_FALSE(cargo->isCargo);
    EXPECT_EQ(cargo->carrier, nullptr);
    EXPECT_NEAR(cargo->entity->local.posit.y, kGround, 1e-3) << "dropped on the terrain";

    Tug* other = NewTug(700.0f, 700.0f);
    HoverCraft* doomed = NewLoose(705.0f, 700.0f);
    other->SetCargo(doomed);
    // Deleting the cargo clears the tug's pointer immediately; the update that follows then runs
    // with an empty hook.
    delete doomed;
    EXPECT_EQ(other->cargo, nullptr) << "a tug never keeps a destroyed cargo";
    other->Update(kDt);
}

// MayCarry refuses itself, the tug that carries it and a craft another tug already carries, which
// keeps carry chains from closing into a loop.
TEST_F(TugSavTest, ThePickUpNeverMakesACarryLoop) {
    Tug* a = NewTug();
    Tug* b = NewTug(650.0f, 640.0f);
    HoverCraft* loose = NewLoose(660.0f, 640.0f);
    a->SetCargo(b);  // a carries b
    EXPECT_FALSE(b->MayCarry(b)) << "itself";
    EXPECT_FALSE(b->MayCarry(a)) << "the tug that carries it";
    EXPECT_TRUE(b->MayCarry(loose));
    Tug* c = NewTug(700.0f, 640.0f);
    EXPECT_FALSE(c->MayCarry(b)) << "another tug's cargo";
}

TEST_F(TugSavTest, TheNetworkRecordRefusesLoopsBadStatesAndShortRecords) {
    Tug* a = NewTug();
    Tug* b = NewTug(650.0f, 640.0f);
    // These ids are what the findObject hook below resolves back to the two tugs; any other id
    // resolves to null.
    a->netId = 0x10001;
    b->netId = 0x10002;
    // Static so the captureless lambda handed to the net seam can reach the tugs.
    static Tug* s_a;
    static Tug* s_b;
    s_a = a;
    s_b = b;
    Seam_Net().findObject = [](uint32_t id) -> NetObject* {
        return id == s_a->netId ? static_cast<NetObject*>(s_a) : id == s_b->netId ? static_cast<NetObject*>(s_b) : nullptr;
    };
    a->SetCargo(b);
    uint8_t record[64] = {};
    int32_t length = 0;
    // b is carried by a, and the packed record must hold at least the tug part, the hover part and
    // three bytes; later unpacks reuse this buffer and its length.
    b->PackNetState(record, length);
    ASSERT_GE(length, kTugNetStateSize + kHoverNetStateSize + 3);
    // Overwrites the cargo net id in bytes 0..3 and the deploy state in bytes 4..7, low byte
    // first: id 0x10002 gives 02 00 01 00.
    auto withCargo = [&](uint32_t id, int32_t state) {
        for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(id >> (8 * i));
        for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(state) >> (8 * i));
    };
    // Each case names a cargo that would close a loop (b itself, or a, which carries b) together
    // with a state outside 0..3 (7 and -1), so the unpack must refuse both parts.
    struct Case {
        const char* what;
        uint32_t id;
        int32_t state;
        int32_t deployWord;
    } cases[] = {
        {"itself", 0x10002, 7, 0},
        {"the tug that carries it", 0x10001, -1, 0},
    };
    for (const Case& c : cases) {
        withCargo(c.id, c.state);
        // Reset before each unpack so a value left by the previous case cannot satisfy the check.
        b->controls.deploy = 0;
        b->UnpackNetState(record, length);
        EXPECT_EQ(b->cargo, nullptr) << c.what;
        EXPECT_EQ(b->controls.deploy, c.deployWord) << c.what << ": a state outside 0..3 is ignored";
    }
    // After the refused records a still carries b.
    EXPECT_EQ(a->cargo, b);

    // A record one byte short changes nothing, not even the cargo.
    HoverCraft* loose = NewLoose(700.0f, 700.0f);
    // b is let go first, then a takes the loose craft.
    a->SetCargo(nullptr);
    a->SetCargo(loose);
    // Id 0 with state 1: cut one byte short the record changes nothing, at full length it drops
    // the cargo and asks for the hook lowered.
    withCargo(0, 1);
    a->UnpackNetState(record, kTugNetStateSize + kHoverNetStateSize + 2);
    EXPECT_EQ(a->cargo, loose);
    a->UnpackNetState(record, length);
    EXPECT_EQ(a->cargo, nullptr) << "an empty id drops the cargo";
    EXPECT_EQ(a->controls.deploy, 1) << "state 1 requests the hook lowered";
}

TEST_F(TugSavTest, TheTugsOrdersAndTargetsAsTables) {
    Tug* tug = NewTug();
    // Request 4 sets the next command to code 8 at the tug's own position.
    tug->HandleRequest(4);
    EXPECT_EQ(tug->nextCmd.what, 8) << "request 4: a drop-off at the tug's own place";
    tug->BuildCommandList();
    tug->commands.selected = 0;  // entry 0: the pick-and-go code
    HoverCraft* empty = NewLoose(660.0f, 640.0f);
    HoverCraft* manned = NewLoose(670.0f, 640.0f, true);
    // With selected entry 0, an empty craft gets 7, a manned one anything else, and the tug itself
    // 0.
    EXPECT_EQ(tug->GetCommandForTarget(empty), 7) << "pick up an empty craft";
    EXPECT_NE(tug->GetCommandForTarget(manned), 7) << "never a manned craft";
    EXPECT_EQ(tug->GetCommandForTarget(tug), 0);
    // Entry 3 is disabled while the hook is empty; once carrying and rebuilt it holds code 4 and
    // is enabled.
    EXPECT_FALSE(tug->commands.IsEnabled(3));
    tug->SetCargo(empty);
    tug->BuildCommandList();
    tug->commands.selected = 0;
    EXPECT_EQ(tug->commands.codes[3], 4);
    EXPECT_TRUE(tug->commands.IsEnabled(3)) << "the drop-off entry while carrying";
    // With the hook full, another empty craft gets command 0.
    EXPECT_EQ(tug->GetCommandForTarget(NewLoose(680.0f, 640.0f)), 0) << "the hook is full";
}

TEST_F(TugSavTest, TheSavClimbsCruisesUnseenAndComesBackDown) {
    SAVClass& cls = NewKindClass<SAVClass>("sav", "SAV");
    cls.handling.hoverHeight = 2.0f;
    cls.handling.liftBoost = 150.0f;
    cls.cruiseAltitude = 60.0f;
    Entity* root = NewRoot(2);
    root->local.posit = DVector{640.0, kGround, 640.0};
    auto* sav = GameObject_New<SAV>(root, &cls);
    EXPECT_FALSE(sav->HasPilot());
    // A new SAV starts descending; built at ground level with hover height 2, its first update
    // finds it landed and plays exactly one sound.
    EXPECT_EQ(sav->deployState, kSavDescending);
    sav->Update(kDt);
    EXPECT_EQ(sav->deployState, kSavGround) << "made at its hover height, it has landed";
    ASSERT_EQ(g_sounds.size(), 1u) << "the undeploy sound";

    sav->RequestDeploy();
    float t = 0.0f;
    // Bounded at 60 s so a SAV that never reaches cruise fails the check below instead of looping
    // forever.
    for (; t < 60.0f && sav->deployState != kSavCruising; t += kDt) sav->Update(kDt);
    EXPECT_EQ(sav->deployState, kSavCruising);
    // kEntityNotDrawn is set while cruising and cleared by the first undeploying update.
    EXPECT_NE(sav->entity->flags & kEntityNotDrawn, 0u);
    // Cruise altitude is 60; the check only demands more than 20 m above ground.
    EXPECT_GT(sav->entity->local.posit.y - kGround, 60.0 - 40.0);
    sav->RequestUndeploy();
    sav->Update(kDt);
    EXPECT_EQ(sav->deployState, kSavDescending);
    EXPECT_EQ(sav->entity->flags & kEntityNotDrawn, 0u);
    for (t = 0.0f; t < 60.0f && sav->deployState != kSavGround; t += kDt) sav->Update(kDt);
    EXPECT_EQ(sav->deployState, kSavGround);
    // Landed means below hover height plus a 40 m margin.
    EXPECT_LT(sav->entity->local.posit.y - kGround, 2.0 + 40.0);
}

TEST_F(TugSavTest, TheSavsFlightFollowsItsFormulasOverOneStep) {
    SAVClass& cls = NewKindClass<SAVClass>("sav", "SAV");
    // Constants chosen so each expected velocity is a plain multiple of kDt.
    HoverHandling& k = cls.handling;
    k.hoverHeight = 2.0f;
    k.liftBoost = 150.0f;
    k.turnRest = 4.0f;
    k.turnSpeed = 2.0f;
    k.yawGain = 5.0f;
    k.lateralGrip = 30.0f;
    k.topForward = 150.0f;
    k.topReverse = 10.0f;
    k.topStrafe = 15.0f;
    struct Case {
        const char* what;
        float throttle, strafe, steering, height;
        float yawRate, forward, side, vertical;
    } cases[] = {
        // turn rate = 4; yaw += dt * 5 * clamp(1 - 0) ; forward += clamp(1) * 30 dt
        {"full throttle, full steering", 1.0f, 0.0f, 1.0f, 2.0f, 5.0f * kDt, 30.0f * kDt, 0.0f, 0.0f},
        {"strafe at rest", 0.0f, 1.0f, 0.0f, 2.0f, 0.0f, 0.0f, 30.0f * kDt, 0.0f},
        // h = 42 - 2 = 40 above its target: clamp(-1) * 150 dt
        {"too high", 0.0f, 0.0f, 0.0f, 42.0f, 0.0f, 0.0f, 0.0f, -150.0f * kDt},
        // h = -8: 0.2 * 150 dt
        {"too low", 0.0f, 0.0f, 0.0f, -6.0f, 0.0f, 0.0f, 0.0f, 0.2f * 150.0f * kDt},
    };
    for (const Case& c : cases) {
        // A fresh SAV for each case so no velocity carries over between them.
        Entity* root = NewRoot(2);
        root->local.posit = DVector{640.0, kGround + c.height, 640.0};
        auto* sav = GameObject_New<SAV>(root, &cls);
        // The height is set again after GameObject_New so the step sees exactly the case's offset
        // above ground.
        root->local.posit.y = kGround + c.height;
        sav->SetAiProcess(new DriverProcess);
        sav->controls.throttle = c.throttle;
        sav->controls.strafe = c.strafe;
        sav->controls.steering = c.steering;
        const Matrix m = sav->entity->local;  // the frame the step drove in
        sav->Update(kDt);
        EXPECT_NEAR(sav->euler.angularVelocity.y, c.yawRate, 1e-5f) << c.what;
        // Velocity is projected on the frame saved before the step, so a yaw during the step does
        // not shift the forward and side values.
        EXPECT_NEAR(Vec3_Dot(sav->euler.velocity, m.front), c.forward, 1e-3f) << c.what;
        EXPECT_NEAR(Vec3_Dot(sav->euler.velocity, m.right), c.side, 1e-3f) << c.what;
        EXPECT_NEAR(sav->euler.velocity.y, c.vertical, 1e-3f) << c.what;
    }
}

}  // namespace
