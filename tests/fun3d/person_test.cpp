// The pilot on foot: its class's profiles and sounds, steering, pain and death, the sniper
// stance, boarding an empty craft, the vehicle a landed network pilot is given and its network
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/aiprocess.h"
#include "class_fixture.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/person.h"
#include "fun3d/teamrecord.h"
#include "odfkeys.h"
#include "platform/random.h"
#include "support/field_stream.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// Tests for the person (the pilot on foot), driven through a fixture that builds a flat world and
// points every service seam it uses at lambdas. Those lambdas cover animation, audio, craft
// effects, network, AI and weapons; they record each request in the shared g_calls record and
// answer from the g_network, g_mayGiveVehicle, g_missionExists and g_vehicleName switches. Each
// test builds persons with NewPerson (and craft with NewTank), then drives them through Update,
// TakeDamage, OnContact or the network pack and unpack calls. It then checks both the person's
// fields and what was recorded. SetUp restores every global before each test, and tests that loop
// over cases reset g_calls themselves so counts from one case never reach the next.
constexpr float kGround = 30.0f;
// One frame at 30 frames a second, so 30 updates make one second and 60 make two.
constexpr float kDt = 1.0f / 30.0f;

// What the person asked of its neighbours.
struct Calls {
    std::vector<std::string> sounds;
    // Animation keys in the order they were started; the sniper test compares the whole sequence.
    std::vector<int32_t> animStarts;
    // Slots that the animEnded lambda reports as finished. A test ends the running animation by
    // inserting the person's current animSlot here.
    std::set<int> endedSlots;
    // Each started animation gets the next number. Ending one slot therefore never ends the
    // animation started after it.
    int nextSlot = 0;
    std::vector<float> animRates;
    // Counts only explosions of the death kind; the explosionBuild lambda ignores every other
    // kind.
    int explosions = 0;
    int chunks = 0;
    int kills = 0;
    std::vector<int> killKinds;
    // Number of objects handed to netRegister, such as a vehicle given to a landed network pilot
    // or a copy killed by a received record.
    int registered = 0;
    // Handles passed to setPendingVehicle: 0 when the user's dead person waits to respawn, or the
    // new vehicle's handle when a landed pilot is given one.
    std::vector<uint32_t> pendingVehicles;
    // Handles passed to missionRemotePlayerReset when a received death kills a player's object.
    std::vector<uint32_t> resets;
    int contactsDelivered = 0;
    int processesMade = 0;
};
// Shared by every seam lambda, because the lambdas capture nothing and can only reach globals.
Calls g_calls;

// The seams read these switches on each call, so a test can change them between cases; SetUp puts
// back the defaults.
bool g_network = false;
bool g_mayGiveVehicle = true;
bool g_missionExists = true;
std::string g_vehicleName = "avtank";

// A stand-in weapon: the address of one of these; its class is told by the flag.
struct FakeWeapon {
    // The only state of the fake: the weaponClassSignature lambda answers "SNIP" when it is true
    // and "CANN" otherwise.
    bool sniper;
};
FakeWeapon g_sniper{true};
FakeWeapon g_cannon{false};
// Hands the fake's address over as a Weapon pointer. The weaponClassOf lambda returns that same
// address as the class, so the signature lookup reads the flag back. No real weapon exists behind
// it, which is why the weaponDestroy lambda does nothing.
Weapon* AsWeapon(FakeWeapon& w) { return reinterpret_cast<Weapon*>(&w); }

// The fixture's driver process, counting how many are gone.
int g_processesDeleted = 0;
class CountedDriver : public DriverProcess {
public:
    // Counts every driver process destroyed, including the ones the tests delete by hand; SetUp
    // sets the count back to zero.
    ~CountedDriver() override { ++g_processesDeleted; }
};

// A process of a real mission: its destructor takes it out of the mission's list.
class MissionProcess : public AiProcess {
public:
    // Built with the mission, so the person's process belongs to that mission's process list. The
    // boarding test checks the list holds it and that boarding empties it again.
    MissionProcess(AiMission* mission, GameObject* owner) : AiProcess(mission, owner) {}
    const FactoryReg* GetFactory() const override { return nullptr; }
    void Execute() override {}
};

class PersonTest : public ClassFixture {
protected:
    void SetUp() override {
        ClassFixture::SetUp();
        InstallWorld(Terrain());
        ASSERT_NO_FATAL_FAILURE(LoadFlatGround());
        GameObject_InstallClassFunctions();
        // A fixed seed makes the random choice of pain, death and burn sounds repeat from run to
        // run.
        Random_Seed(4242);
        // A clock at 100 gives the scream timer a base; the two-hits test steps the time forward
        // from here.
        Clock_SetTime(100.0f);
        g_calls = Calls{};
        g_network = false;
        g_mayGiveVehicle = true;
        g_missionExists = true;
        g_vehicleName = "avtank";
        g_processesDeleted = 0;

        PersonServices& p = Person_Services();
        // Records the key and returns a fresh slot number each time, so every animation can be
        // ended on its own.
        p.animStart = [](Entity*, int32_t key) {
            g_calls.animStarts.push_back(key);
            return g_calls.nextSlot++;
        };
        p.animStop = [](Entity*, int) {};
        // A negative slot counts as ended, so a slot of an animation that was never started never
        // holds up a change of stance.
        p.animEnded = [](int slot) { return slot < 0 || g_calls.endedSlots.count(slot) > 0; };
        p.animSetRate = [](int, float rate) { g_calls.animRates.push_back(rate); };
        p.animLoopFrame = [](int, float*, float*) { return false; };
        // Read on each call, so every case of the landed-pilot test can name a different vehicle.
        p.playerVehicleName = [] { return g_vehicleName.c_str(); };
        p.setPendingVehicle = [](uint32_t handle) { g_calls.pendingVehicles.push_back(handle); };

        // Records each sound name in order and returns no handle.
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_calls.sounds.push_back(name);
            return nullptr;
        };
        CraftServices& c = Craft_Services();
        c.explosionBuild = [](const GameObjectClass*, int kind, const Matrix&) {
            if (kind == kCraftExplosionDeath) ++g_calls.explosions;
            return true;
        };
        c.chunkSpawn = [](const Vector&, const Vector&) { ++g_calls.chunks; };
        c.netRegister = [](GameObject*) { ++g_calls.registered; };
        // Records the kind of each kill message, so the death test can check there was exactly
        // one, of the person kind.
        c.netSendKillMessage = [](uint16_t, GameObject*, int kind, bool) { g_calls.killKinds.push_back(kind); };
        c.damageDeliver = [](Entity*, Entity*, const Vector&, const Vector&, const Vector*) {
            ++g_calls.contactsDelivered;
        };
        c.viewShake = [](float) {};
        Seam_Net().isNetworkGame = [] { return g_network; };
        Seam_Net().reportKill = [](uint16_t, uint16_t) { ++g_calls.kills; };
        Seam_Ai().missionHasCurrent = [] { return g_missionExists; };
        Seam_Ai().missionMayContinue = [] { return g_mayGiveVehicle; };
        Seam_Ai().missionRemotePlayerReset = [](uint32_t handle) { g_calls.resets.push_back(handle); };
        // Every process made for a boarded craft is a CountedDriver, counted in processesMade.
        Seam_Ai().createObjectProcess = [](GameObject*) -> sObject* {
            ++g_calls.processesMade;
            return new CountedDriver;
        };
        Seam_Weapons().weaponClassOf = [](const Weapon* w) -> const WeaponClass* {
            return reinterpret_cast<const WeaponClass*>(w);
        };
        Seam_Weapons().weaponClassSignature = [](const WeaponClass* cls) {
            return reinterpret_cast<const FakeWeapon*>(cls)->sniper ? Signature("SNIP") : Signature("CANN");
        };
        Seam_Weapons().weaponDestroy = [](Weapon*) {};
        // Every weapon is reported as changed.
        Seam_Weapons().weaponChanged = [](const Weapon*) { return true; };
    }
    void TearDown() override {
        // The base fixture is torn down first; then the terrain, entity list, terrain file name
        // and any mission made by AiMission_CreateByName are cleared, so the next test's world
        // starts empty.
        ClassFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        Mission_Reset();
    }

    static std::vector<content::ArchiveRecord> Terrain() {
        // Flat ground at height kGround; the class test appends its own ODF record to this list.
        return FlatGroundRecords(kGround);
    }
    PersonClass& Pilots() {
        // The pilot class every NewPerson builds from; the test fails here if the world lacks it.
        auto* cls = dynamic_cast<PersonClass*>(GameObjectClass::Find("aspilo"));
        EXPECT_NE(cls, nullptr);
        return *cls;
    }
    // A driven person standing on the ground with the hull given.
    Person* NewPerson(int32_t team = 1, float hull = 100.0f, double x = 640.0, double z = 640.0) {
        // Persons start on the ground at (640, kGround, 640) by default. NewTank builds 10 units
        // along x from there, at 650.
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, kGround, z};
        auto* person = dynamic_cast<Person*>(GameObjectClass::Build(&Pilots(), m, team, false, 0, nullptr));
        EXPECT_NE(person, nullptr);
        if (!person) return nullptr;
        // The fields are set directly after Build so each test knows the hull and health ratio.
        // The CountedDriver makes the person driven; tests that need a person without a process
        // delete it again.
        person->SetTeam(team);
        person->maxHealth = hull;
        person->curHealth = hull;
        person->healthRatio = 1.0f;
        person->aiProcess = new CountedDriver;
        // Marks the person as standing on the ground before its first Update.
        person->physFlags |= kPersonOnGround;
        return person;
    }
    Craft* NewTank(int32_t team) {
        GameObjectClass* cls = GameObjectClass::Find("avtank");
        EXPECT_NE(cls, nullptr);
        // Sets the class's pilot cost to 1 before the craft is built.
        cls->pilotCost = 1;
        Matrix m = kIdentityMatrix;
        m.posit = DVector{650.0, kGround, 640.0};
        auto* craft = dynamic_cast<Craft*>(GameObjectClass::Build(cls, m, team, false, 0, nullptr));
        EXPECT_NE(craft, nullptr);
        if (craft) craft->SetTeam(team);
        return craft;
    }
    // Whether the object still exists once the class lists have let go of released entities.
    static bool Listed(const GameObject* object) {
        // Destroyed objects stay in the list until the purge, so the purge must come before the
        // search.
        Classfnc_Purge();
        for (GameObject* o : GameObject_List())
            if (o == object) return true;
        return false;
    }
    // The person's hardpoint list with nothing mounted.
    static HardpointList& Mounts(Person* p) {
        // Makes the list on first use and then empties every slot, so weapons left by an earlier
        // case never count in the next one.
        if (!p->hardpoints) p->hardpoints = new HardpointList(p);
        for (int i = 0; i < kHardpointCount; ++i) p->hardpoints->SetWeapon(i, nullptr, nullptr);
        return *p->hardpoints;
    }
    static DamageInfo Hit(float amount, uint16_t kind = 0) {
        // Kind 0 is an ordinary hit and kNoPlayer means nobody is credited; the tests pass 4 for a
        // burn and 8 for a crush.
        DamageInfo d{};
        d.kind = kind;
        d.playerId = kNoPlayer;
        d.amount = amount;
        return d;
    }
};

// ---- the class ------------------------------------------------------------------------------

TEST_F(PersonTest, TheClassReadsItsProfilesSoundsAndWalkRateWithThePrototypesAsDefaults) {
    // Builds the text of a class named walker1 that overrides three keys; every other field must
    // come from the person prototype.
    std::string text = Definition("person", "gvpilot",
                                  {{0x8B38B03Eu, "7.5"},     // walking: angular damping
                                   {0x3FB64E04u, "21"},      // in the air: top forward speed
                                   {0x91936A92u, "0.75"}});  // walk animation rate
    // Numbered keys: the seed's text followed by the number.
    text += content::KeyText(0x258B0684u) + "2 = \"ouch.wav\"\n";
    // Numbered keys count from 1 while the arrays count from 0, so death sound number 5 lands in
    // deathSounds[4] and pain sound 2 in painSounds[1].
    text += content::KeyText(0x42D28DE8u) + "5 = \"gone.wav\"\n";
    // Checks that the key written as text plus a number hashes to the same value as the numbered
    // lookup the class reads with.
    ASSERT_EQ(Text_HashNoCase((content::KeyText(0x258B0684u) + "2").c_str()), Text_HashNumbered(0x258B0684u, 2));
    std::vector<content::ArchiveRecord> records = Terrain();
    records.push_back({"walker1.odf", text, true, 0});
    // The world is installed again with the new class record added, so Find can resolve walker1.
    InstallWorld(records);
    auto* cls = dynamic_cast<PersonClass*>(GameObjectClass::Find("walker1"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->signature, Signature("PERS"));
    EXPECT_EQ(cls->category, kCategoryPerson);
    EXPECT_FLOAT_EQ(cls->profiles[kProfileWalking].angularDamping, 7.5f);
    EXPECT_FLOAT_EQ(cls->profiles[kProfileAir].topForward, 21.0f);
    EXPECT_FLOAT_EQ(cls->walkAnimRate, 0.75f);
    EXPECT_STREQ(cls->painSounds[1], "ouch.wav");
    EXPECT_STREQ(cls->deathSounds[4], "gone.wav");
    // Untouched fields keep the prototype's values.
    const PersonClass proto("person", Signature("PERS"), kCategoryPerson);
    EXPECT_FLOAT_EQ(cls->profiles[kProfileStance].uprightStiffness, proto.profiles[kProfileStance].uprightStiffness);
    EXPECT_STREQ(cls->painSounds[0], "pain1.wav");
    EXPECT_STREQ(cls->burnSounds[1], "lburn2.wav");
    EXPECT_STREQ(cls->stepSound, "step.wav");
}

TEST_F(PersonTest, APersonIsPilotedByItsOwnClassAndMovesAsAPerson) {
    Person* person = NewPerson();
    ASSERT_NE(person, nullptr);
    // A person is its own pilot, so HasPilot is true with no separate pilot object.
    EXPECT_EQ(person->pilotClass, person->objClass);
    EXPECT_TRUE(person->HasPilot());
    EXPECT_EQ(person->moveKind, kMoveKindPerson);
    // Its physics record is the one its entity's row made, and points back at it.
    EXPECT_EQ(person->body, person->entity->classData);
    // The owner is stored as a raw pointer to the Craft part. The person is cast to Craft first so
    // both sides name the same address even if that base sits at an offset.
    EXPECT_EQ(person->body->owner, static_cast<void*>(static_cast<Craft*>(person)));
    // A person's aim angle reads 1.0; the wrappers test shows a tank reading 0.
    EXPECT_FLOAT_EQ(Person_GetAimAngle(person->entity), 1.0f);
}

// ---- steering and performance -------------------------------------------------------------------

TEST_F(PersonTest, SetSpeedSetHeadingAndSetPerformanceWorkOnTheProfiles) {
    Person* person = NewPerson();
    ASSERT_NE(person, nullptr);
    person->profiles[kProfileWalking].topForward = 8.0f;
    person->profiles[kProfileWalking].topReverse = 2.0f;
    // Throttle is the target over the top speed of that direction, clamped to ±1. For example 4/8
    // gives 0.5, 16/8 gives 2 clamped to 1, −1/2 gives −0.5 and −6/2 gives −3 clamped to −1.
    struct SpeedCase {
        float target, throttle;
    } speeds[] = {{4.0f, 0.5f}, {16.0f, 1.0f}, {-1.0f, -0.5f}, {-6.0f, -1.0f}, {0.0f, 0.0f}};
    for (const SpeedCase& c : speeds) {
        SCOPED_TRACE(c.target);
        Person_SetTargetSpeed(person->entity, c.target);
        EXPECT_FLOAT_EQ(person->controls.throttle, c.throttle);
    }
    // A profile that cannot back up asks for no throttle rather than dividing by zero.
    person->profiles[kProfileWalking].topReverse = 0.0f;
    person->SetSpeed(-2.0f);
    EXPECT_FLOAT_EQ(person->controls.throttle, 0.0f);
    // Facing +z: a heading straight ahead drives forward, one to the side steers fully.
    struct HeadingCase {
        float s, c, steering, throttle;
    } headings[] = {{0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 1.0f, 0.0f},
                    {0.1f, -1.0f, -0.4975f, -1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    // Each case replaces both controls, so no value carries over from the case before; a zero
    // heading gives zero steering and zero throttle.
    for (const HeadingCase& c : headings) {
        SCOPED_TRACE(c.s);
        person->SetHeading(c.s, c.c);
        EXPECT_NEAR(person->controls.steering, c.steering, 1e-3f);
        EXPECT_NEAR(person->controls.throttle, c.throttle, 1e-3f);
    }
    // Performance scales the stance and walking profiles' damping, stiffness and speeds, not the
    // pitch and roll gains, and never the air profile.
    PersonClass& cls = *dynamic_cast<PersonClass*>(person->objClass);
    // The fields run from angular damping and upright stiffness, through the three gains, to top
    // forward speed (6) and, last, jump speed (7).
    cls.profiles[kProfileWalking] = PersonProfile{2, 4, 0.5f, 0.25f, 0.125f, 6, 5, 4, 10, 3, 2, 8, 7};
    cls.profiles[kProfileAir] = PersonProfile{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    person->profiles[kProfileAir] = cls.profiles[kProfileAir];
    // Scaling starts from the class's profile, not the person's current one. With 0.5, damping 2
    // becomes 1, stiffness 4 becomes 2, top speed 6 becomes 3 and jump speed 7 becomes 3.5, while
    // the gains stay 0.5, 0.25 and 0.125.
    person->SetPerformance(0.5f);
    const PersonProfile& w = person->profiles[kProfileWalking];
    EXPECT_FLOAT_EQ(w.angularDamping, 1.0f);
    EXPECT_FLOAT_EQ(w.uprightStiffness, 2.0f);
    EXPECT_FLOAT_EQ(w.pitchFromPitch, 0.5f);
    EXPECT_FLOAT_EQ(w.pitchFromThrottle, 0.25f);
    EXPECT_FLOAT_EQ(w.rollFromStrafe, 0.125f);
    EXPECT_FLOAT_EQ(w.topForward, 3.0f);
    EXPECT_FLOAT_EQ(w.jumpSpeed, 3.5f);
    EXPECT_FLOAT_EQ(person->profiles[kProfileStance].accelLimit, cls.profiles[kProfileStance].accelLimit * 0.5f);
    EXPECT_FLOAT_EQ(person->profiles[kProfileAir].topForward, 1.0f);
    // Damage does the same through the health ratio.
    DamageInfo d = Hit(80.0f);
    // 80 off a hull of 100 leaves a ratio of 0.2. The walking top speed is then the class's 6
    // times the craft performance factor at 0.2, again counted from the class rather than from the
    // halved 3.
    person->TakeDamage(&d, nullptr);
    EXPECT_FLOAT_EQ(person->profiles[kProfileWalking].topForward, 6.0f * Craft_GetPerformanceFactor(0.2f));
}

// ---- pain and death -------------------------------------------------------------------------------

TEST_F(PersonTest, PainSoundsFollowTheShareOfTheHullLeftGiveOrTakeOne) {
    // The person survives every case, so TakeDamage returns false and each hit plays exactly one
    // sound.
    struct Case {
        float hull, amount;
        std::set<std::string> allowed;
    } cases[] = {
        // Half of what is left after the hit: sound 4, or 3 or 5.
        {90.0f, 30.0f, {"pain3.wav", "pain4.wav", "pain5.wav"}},
        // More than is left (the person survives): clamped to sound 6.
        {90.0f, 50.0f, {"pain6.wav"}},
        // A scratch: the lowest sound or the one above.
        {100.0f, 1.0f, {"pain1.wav", "pain2.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Person* person = NewPerson(1, 100.0f);
        ASSERT_NE(person, nullptr);
        std::set<std::string> heard;
        // Sixty hits, each starting from the same hull with the scream timer cleared. Together
        // with the fixed seed, this must produce every allowed sound and no other.
        for (int i = 0; i < 60; ++i) {
            person->curHealth = c.hull;
            person->nextScream = 0.0f;
            g_calls.sounds.clear();
            DamageInfo d = Hit(c.amount);
            EXPECT_FALSE(person->TakeDamage(&d, nullptr));
            ASSERT_EQ(g_calls.sounds.size(), 1u);
            heard.insert(g_calls.sounds[0]);
        }
        // Comparing whole sets requires each allowed neighbour to be heard at least once, not only
        // the middle sound.
        EXPECT_EQ(heard, c.allowed);
    }
}

TEST_F(PersonTest, TwoHitsWithinHalfASecondGiveOneScream) {
    Person* person = NewPerson(1, 1000.0f);
    ASSERT_NE(person, nullptr);
    // The first hit at time 100 screams. The one at 100.4 is within half a second and stays
    // silent, and the one at 100.6 screams again.
    DamageInfo d = Hit(10.0f);
    person->TakeDamage(&d, nullptr);
    Clock_SetTime(100.4f);
    d = Hit(10.0f);
    person->TakeDamage(&d, nullptr);
    EXPECT_EQ(g_calls.sounds.size(), 1u);
    Clock_SetTime(100.6f);
    d = Hit(10.0f);
    person->TakeDamage(&d, nullptr);
    EXPECT_EQ(g_calls.sounds.size(), 2u);
    // A burn chooses between the two burn sounds; a hit of nothing gives the land sound.
    Clock_SetTime(101.2f);
    // Kind 4 is a burn and chooses between the two burn sounds. The hit of nothing comes 0.6 s
    // after the burn, past the half-second gap.
    d = Hit(5.0f, 4);
    person->TakeDamage(&d, nullptr);
    Clock_SetTime(101.8f);
    d = Hit(0.0f);
    person->TakeDamage(&d, nullptr);
    ASSERT_EQ(g_calls.sounds.size(), 4u);
    EXPECT_TRUE(g_calls.sounds[2] == "lburn1.wav" || g_calls.sounds[2] == "lburn2.wav") << g_calls.sounds[2];
    EXPECT_EQ(g_calls.sounds[3], "land.wav");
    // Without a process nobody screams.
    delete person->aiProcess;
    person->aiProcess = nullptr;
    Clock_SetTime(103.0f);
    d = Hit(10.0f);
    person->TakeDamage(&d, nullptr);
    EXPECT_EQ(g_calls.sounds.size(), 4u);
}

TEST_F(PersonTest, CrushingCountsTenFold) {
    Person* person = NewPerson(1, 100.0f);
    ASSERT_NE(person, nullptr);
    // A crush counts ten times: 3 becomes 30, so 100 drops to 70; the second crush of kind 0x18
    // takes 70 down to 40.
    DamageInfo d = Hit(3.0f, 8);
    EXPECT_FALSE(person->TakeDamage(&d, nullptr));
    EXPECT_FLOAT_EQ(person->curHealth, 70.0f);
    d = Hit(3.0f, 0x18);  // the same kind from the user's side
    person->TakeDamage(&d, nullptr);
    EXPECT_FLOAT_EQ(person->curHealth, 40.0f);
}

TEST_F(PersonTest, ADeathPlaysItsSoundReportsTheKillOnceAndTheNextUpdateBlowsThePersonUp) {
    // The kill is only reported in a network game, so the switch is on for both cases.
    g_network = true;
    struct Case {
        uint16_t kind;
        bool squish;
    } cases[] = {{0, false}, {8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case starts its counts afresh, so the single explosion, sound and kill are checked
        // per death.
        g_calls = Calls{};
        Person* person = NewPerson(1, 50.0f);
        ASSERT_NE(person, nullptr);
        person->SetPlayerId(7);
        // 60 against a hull of 50 kills the person. Kind 8 chooses the squish sound; otherwise one
        // of death1.wav to death5.wav is played.
        DamageInfo d = Hit(60.0f, c.kind);
        EXPECT_TRUE(person->TakeDamage(&d, nullptr));
        EXPECT_TRUE(person->entity->flags & kEntityDestroyRequested);
        EXPECT_EQ(g_calls.explosions, 1);
        ASSERT_EQ(g_calls.sounds.size(), 1u);
        if (c.squish) {
            EXPECT_EQ(g_calls.sounds[0], "squish.wav");
        } else {
            const std::string& s = g_calls.sounds[0];
            // The length of 10 plus the digit at index 5 allows only the names death1.wav to
            // death5.wav.
            EXPECT_TRUE(s.size() == 10 && s.rfind("death", 0) == 0 && s[5] >= '1' && s[5] <= '5') << s;
        }
        EXPECT_EQ(g_calls.kills, 1);
        EXPECT_EQ(g_calls.killKinds, std::vector<int>{kKillKindPerson});
        // Further hits on the dying person do nothing; a second death is not reported again.
        d = Hit(60.0f);
        // While destruction is requested, a further hit returns false and changes nothing.
        EXPECT_FALSE(person->TakeDamage(&d, nullptr));
        // With the flag cleared, a second lethal hit returns true again, but the kill count and
        // kill kinds stay at one.
        person->entity->flags &= ~kEntityDestroyRequested;
        d = Hit(60.0f);
        EXPECT_TRUE(person->TakeDamage(&d, nullptr));
        EXPECT_EQ(g_calls.kills, 1);
        EXPECT_EQ(g_calls.killKinds.size(), 1u);
        // The next update blows it up: ten chunks, and it is gone.
        person->Update(kDt);
        EXPECT_FALSE(Listed(person));
        EXPECT_EQ(g_calls.chunks, 10);
    }
}

// ---- the sniper stance --------------------------------------------------------------------------

TEST_F(PersonTest, AStillPersonWithASniperWeaponKneelsHoldsTheStanceAndGetsUpWhenItIsGone) {
    Person* person = NewPerson();
    ASSERT_NE(person, nullptr);
    // The rifle goes in slot 0, and mask bit 0 selects it.
    Mounts(person).SetWeapon(0, nullptr, AsWeapon(g_sniper));
    person->hardpoints->Select(1u);
    // Each step: whether the animation running before it ends, whether the weapon is still
    // held; then the stance and the animation after it.
    struct Step {
        bool endRunning, holding;
        int32_t stance, animation;
    } steps[] = {
        {false, true, kStanceKneeling, kAnimKneel},  {false, true, kStanceKneeling, kAnimKneel},
        {true, true, kStanceSniping, kAnimSnipe},    {false, true, kStanceSniping, kAnimSnipe},
        {false, false, kStanceGettingUp, kAnimGetUp}, {false, false, kStanceGettingUp, kAnimGetUp},
        {true, false, kStanceStanding, kAnimStand},  {false, false, kStanceStanding, kAnimStand},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        // Ending the slot of the animation now running lets this step move on. Kneeling turns into
        // sniping and getting up turns into standing only on such a step.
        if (s.endRunning) g_calls.endedSlots.insert(person->animSlot);
        // Taking the rifle away on a step starts the person getting up.
        if (!s.holding) person->hardpoints->SetWeapon(0, nullptr, nullptr);
        person->Update(kDt);
        EXPECT_EQ(person->deployState, s.stance);
        EXPECT_EQ(person->animIndex, s.animation);
    }
    // The four animations start once each; the steps that hold a stance start nothing new.
    EXPECT_EQ(g_calls.animStarts, (std::vector<int32_t>{kAnimKneel, kAnimSnipe, kAnimGetUp, kAnimStand}));
    // A weapon of another kind does not make it kneel.
    person->hardpoints->SetWeapon(1, nullptr, AsWeapon(g_cannon));
    person->Update(kDt);
    EXPECT_EQ(person->deployState, kStanceStanding);
}

// A pilot carries its rifle beside another gun: it walks while the other gun is selected, kneels
// (and cannot walk) while the rifle is, and gets up and walks again once the other gun is back.
TEST_F(PersonTest, APersonKneelsOnlyWhileItsSniperWeaponIsTheSelectedOne) {
    Person* person = NewPerson();
    ASSERT_NE(person, nullptr);
    // Cannon in slot 0, rifle in slot 1, and the cannon selected through mask bit 0.
    Mounts(person).SetWeapon(0, nullptr, AsWeapon(g_cannon));
    person->hardpoints->SetWeapon(1, nullptr, AsWeapon(g_sniper));
    person->hardpoints->Select(1u << 0);
    person->controls.throttle = 1.0f;
    const double start = person->entity->local.posit.z;
    // One second at full throttle must carry the person more than one unit along +z while it stays
    // standing.
    for (int i = 0; i < 30; ++i) person->Update(kDt);
    EXPECT_EQ(person->deployState, kStanceStanding);
    EXPECT_GT(person->entity->local.posit.z - start, 1.0) << "it walks with the rifle carried";
    // The rifle selected: down into the stance, where the same throttle moves it no further.
    person->hardpoints->Select(1u << 1);
    for (int i = 0; i < 30; ++i) person->Update(kDt);
    // The kneel animation has run for a second but only finishes once its slot is ended; the next
    // Update then enters the sniping stance.
    g_calls.endedSlots.insert(person->animSlot);
    person->Update(kDt);
    EXPECT_EQ(person->deployState, kStanceSniping);
    const double kneeling = person->entity->local.posit.z;
    for (int i = 0; i < 30; ++i) person->Update(kDt);
    // In the stance, another second at full throttle moves it less than 0.05.
    EXPECT_NEAR(person->entity->local.posit.z, kneeling, 0.05);
    // The other gun again: up, and walking.
    person->hardpoints->Select(1u << 0);
    // Selecting the cannon again starts getting up at once; ending that animation brings it back
    // to standing, and walking resumes.
    person->Update(kDt);
    EXPECT_EQ(person->deployState, kStanceGettingUp);
    g_calls.endedSlots.insert(person->animSlot);
    person->Update(kDt);
    EXPECT_EQ(person->deployState, kStanceStanding);
    for (int i = 0; i < 30; ++i) person->Update(kDt);
    EXPECT_GT(person->entity->local.posit.z - kneeling, 1.0);
}

TEST_F(PersonTest, WalkingChoosesTheAnimationByTheLargerSpeedAndSetsItsRate) {
    Person* person = NewPerson();
    ASSERT_NE(person, nullptr);
    auto* cls = dynamic_cast<PersonClass*>(person->objClass);
    // The rate is the larger of the sideways and forward speeds times this value. For example, 2
    // forward gives 1.0 and 3 backward gives 1.5.
    cls->walkAnimRate = 0.5f;
    struct Case {
        Vector velocity;
        int32_t animation;
        float rate;
    } cases[] = {
        {{0.0f, 0.0f, 2.0f}, kAnimWalkForward, 1.0f}, {{0.0f, 0.0f, -3.0f}, kAnimWalkBack, 1.5f},
        {{2.0f, 0.0f, 1.0f}, kAnimSideRight, 1.0f},    {{-1.0f, 0.0f, 1.0f}, kAnimSideLeft, 0.5f},
        {{0.05f, 0.0f, 0.0f}, kAnimStand, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.animation);
        g_calls.animRates.clear();
        // The transform is reset each case so the person faces +z and velocities read in its own
        // frame.
        person->entity->local = kIdentityMatrix;
        person->entity->local.posit = DVector{640.0, kGround, 640.0};
        person->euler.velocity = c.velocity;
        person->euler.angularVelocity = Vector{0.0f, 0.0f, 0.0f};
        person->euler.speed = std::sqrt(Vec3_Dot(c.velocity, c.velocity));
        // A zero step picks the animation without moving the person.
        person->Update(0.0f);
        EXPECT_EQ(person->animIndex, c.animation);
        // With speeds (2, 0, 1), the larger sideways speed wins, giving the right step at rate
        // 1.0. With (−1, 0, 1) the speeds are equal and the sideways left step is chosen, at rate
        // 0.5.
        if (c.rate >= 0.0f) {
            ASSERT_EQ(g_calls.animRates.size(), 1u);
            EXPECT_FLOAT_EQ(g_calls.animRates[0], c.rate);
        } else {
            // At a speed of 0.05 the person stands and no rate is set.
            EXPECT_TRUE(g_calls.animRates.empty());
        }
    }
}

TEST_F(PersonTest, TheUsersDeadPersonLeavesTheCockpitAndInANetworkGameWaitsToRespawn) {
    // Static, because the capture-less service lambdas can only reach globals; they are zeroed
    // here for this test.
    static int respawns = 0, resets = 0, cameras = 0;
    respawns = resets = cameras = 0;
    Craft_Services().netStartRespawnTimer = [] { ++respawns; };
    Craft_Services().cockpitReset = [] { ++resets; };
    Craft_Services().cameraFollowWreck = [](GameObject*) { ++cameras; };
    for (bool network : {false, true}) {
        SCOPED_TRACE(network);
        g_network = network;
        g_calls.pendingVehicles.clear();
        Person* person = NewPerson();
        ASSERT_NE(person, nullptr);
        // Only the user's person resets the cockpit; the dead flag makes the next Update handle
        // the death.
        person->MakeUser();
        person->entity->flags |= kEntityDead;
        const int resetsBefore = resets;
        person->Update(kDt);
        EXPECT_EQ(resets, resetsBefore + 1);
        EXPECT_FALSE(Listed(person));
        // In a network game the dead user waits to respawn, so the pending vehicle is handle 0.
        // Offline nothing is pending.
        EXPECT_EQ(g_calls.pendingVehicles, network ? std::vector<uint32_t>{0u} : std::vector<uint32_t>{});
    }
    // The respawn timer starts only in the network case, while the camera follows the wreck in
    // both.
    EXPECT_EQ(respawns, 1);
    EXPECT_EQ(cameras, 2);
}

TEST_F(PersonTest, WithoutAProcessThePersonDiesWhenItsDyingAnimationEnds) {
    Person* person = NewPerson();
    ASSERT_NE(person, nullptr);
    // Without a process, the first Update starts the dying animation rather than killing the
    // person at once.
    delete person->aiProcess;
    person->aiProcess = nullptr;
    person->Update(kDt);
    EXPECT_EQ(person->animIndex, kAnimDying);
    EXPECT_FALSE(person->entity->flags & kEntityDead);
    // The person is flagged dead only once the dying animation has ended, and the Update after
    // that removes it.
    g_calls.endedSlots.insert(person->animSlot);
    person->Update(kDt);
    EXPECT_TRUE(person->entity->flags & kEntityDead);
    person->Update(kDt);
    EXPECT_FALSE(Listed(person));
}

// ---- motion ---------------------------------------------------------------------------------

TEST_F(PersonTest, APersonWalksOnTheGroundAndFallsBackToItAfterAJump) {
    Person* person = NewPerson();
    ASSERT_NE(person, nullptr);
    // Same field order as the performance test: top forward speed is 4, with the three gains at
    // zero.
    person->profiles[kProfileWalking] = PersonProfile{8, 15, 0, 0, 0, 4, 3, 3, 20, 3, 2, 5, 6};
    person->controls.throttle = 1.0f;
    for (int i = 0; i < 60; ++i) person->Update(kDt);
    // Two seconds of walking reach the top forward speed along the front, on the ground.
    EXPECT_NEAR(person->euler.velocity.z, 4.0f, 0.05f);
    EXPECT_NEAR(person->entity->local.posit.y, kGround, 1e-4);
    EXPECT_TRUE(person->physFlags & kPersonOnGround);
    // A jump leaves the ground, comes down falling, and lands.
    person->controls.throttle = 0.0f;
    // Jump is held for a single frame and must play the jump sound exactly once.
    person->controls.jump = 1;
    person->Update(kDt);
    person->controls.jump = 0;
    EXPECT_GT(person->euler.velocity.y, 0.0f);
    EXPECT_EQ(std::count(g_calls.sounds.begin(), g_calls.sounds.end(), "jump.wav"), 1);
    // The camera watches from nearby: the airborne person leaves a trail.
    static int trail = 0;
    trail = 0;
    // Each airborne frame must add exactly one trail sample lasting 0.1 s, so the sample count
    // must equal the number of airborne frames.
    Person_Services().trailAddSample = [](const Matrix&, float duration) {
        EXPECT_FLOAT_EQ(duration, 0.1f);
        ++trail;
    };
    // The camera sits 20 units straight above the person, well within range of the trail.
    Seam_Cockpit().cameraPosition = [](Vector* out) {
        *out = Vector{640.0f, kGround + 20.0f, 640.0f};
        return true;
    };
    bool airborne = false;
    int airborneFrames = 0;
    // The loop stops once the person has been airborne and is back on the ground, or after 120
    // frames (four seconds).
    for (int i = 0; i < 120 && !(airborne && (person->physFlags & kPersonOnGround)); ++i) {
        person->Update(kDt);
        person->PostUpdate(kDt);
        airborne = airborne || (person->physFlags & kPersonAirborne);
        if (person->physFlags & kPersonAirborne) ++airborneFrames;
        // The person never sinks below the ground at any frame of the fall.
        EXPECT_GE(person->entity->local.posit.y, kGround - 1e-4);
    }
    EXPECT_TRUE(airborne);
    EXPECT_EQ(trail, airborneFrames);
    EXPECT_TRUE(person->physFlags & kPersonOnGround);
    EXPECT_FALSE(person->physFlags & kPersonAirborne);
}

// ---- contacts and boarding --------------------------------------------------------------------

TEST_F(PersonTest, TouchingAnEmptyEnemyCraftBoardsItForThePersonsTeam) {
    // A real mission is used so that the person's process can be seen leaving the mission's list
    // when the person boards.
    AiMission* mission = AiMission_CreateByName("empty");
    ASSERT_NE(mission, nullptr);
    Person* person = NewPerson(1);
    ASSERT_NE(person, nullptr);
    delete person->aiProcess;
    person->aiProcess = nullptr;
    auto* process = new MissionProcess(mission, person);
    ASSERT_EQ(mission->Processes().size(), 1u);
    ASSERT_EQ(person->aiProcess, process);
    Craft* tank = NewTank(2);
    ASSERT_NE(tank, nullptr);
    ASSERT_TRUE(person->IsEnemy(tank));
    // A command and a reported kill on the tank let the test check that boarding clears both.
    tank->SetCommand(3);
    tank->entity->flags |= kEntityKillReported;
    CollisionBody contact{};
    contact.normal = Vector{-1.0f, 0.0f, 0.0f};
    // Boarding returns false: the touch is consumed and delivers no damage, as the zero count at
    // the end shows.
    EXPECT_FALSE(person->OnContact(tank->entity, &contact, nullptr));
    EXPECT_EQ(tank->team, 1);
    // The team changes to the person's team, while the perceived team stays at 2.
    EXPECT_EQ(tank->perceivedTeam, 2);  // others still take it for its old side
    EXPECT_EQ(tank->pilotClass, person->objClass);
    EXPECT_EQ(tank->curCmd.what, 0);
    EXPECT_EQ(g_calls.processesMade, 1);
    EXPECT_NE(tank->aiProcess, nullptr);
    EXPECT_FALSE(tank->entity->flags & kEntityKillReported);
    // The person's process is gone from the mission's list, and the person vanishes.
    EXPECT_EQ(person->aiProcess, nullptr);
    EXPECT_TRUE(mission->Processes().empty());
    EXPECT_EQ(person->entity->flags & 0x201u, 0x201u);
    // The boarding person vanishes, and its next Update releases it.
    person->Update(kDt);
    EXPECT_FALSE(Listed(person));
    EXPECT_EQ(g_calls.contactsDelivered, 0);
}

// A boarded craft holds exactly one slot, on its new team: the old team's record keeps no slot
// naming it. A slot left behind would count the craft for a side that lost it, fill the class's
// slot range (a factory then stops building the class) and name whatever object later takes the
// craft's place in the pool.
TEST_F(PersonTest, ABoardedCraftHoldsOneSlotOnThePersonsTeamAndNoneOnItsOldOne) {
    // Counts the slots of one team's record that name the object; a missing record counts zero.
    const auto slotsNaming = [](int32_t team, const GameObject* object) {
        int count = 0;
        const TeamRecord* record = TeamRecord::Get(team);
        for (int32_t slot = 0; record && slot < kTeamSlotCount; ++slot)
            if (record->GetSlot(slot) == object) ++count;
        return count;
    };
    const auto board = [](Person* person, Craft* craft) {
        CollisionBody contact{};
        contact.normal = Vector{-1.0f, 0.0f, 0.0f};
        EXPECT_FALSE(person->OnContact(craft->entity, &contact, nullptr));
        // The Update lets the person that has vanished into the craft be released before the next
        // check.
        person->Update(kDt);  // the vanished person goes
    };
    struct Case {
        const char* name;
        int32_t craftTeam;
        int hops;  // times the pilot hops out and climbs back in after boarding
    } cases[] = {
        {"an empty craft of the same team", 1, 0},
        {"an enemy's empty craft", 2, 0},
        {"hopping out and back in ten times", 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Craft* tank = NewTank(c.craftTeam);
        ASSERT_NE(tank, nullptr);
        ASSERT_NE(tank->teamSlot, -1) << "the class has a slot range";
        Person* person = NewPerson(1);
        ASSERT_NE(person, nullptr);
        board(person, tank);
        ASSERT_EQ(tank->team, 1);
        for (int hop = 0; hop < c.hops; ++hop) {
            const size_t before = GameObject_List().size();
            // Hopping out appends a new pilot with its own process to the end of the object list,
            // and that pilot boards the same tank again.
            tank->HopOut();
            ASSERT_EQ(GameObject_List().size(), before + 1);
            auto* pilot = dynamic_cast<Person*>(GameObject_List().back());
            ASSERT_NE(pilot, nullptr);
            ASSERT_NE(pilot->aiProcess, nullptr);
            board(pilot, tank);
        }
        // After any number of hops the tank holds one slot on team 1, at its own teamSlot, and
        // none on team 2.
        EXPECT_EQ(slotsNaming(1, tank), 1);
        EXPECT_EQ(TeamRecord::Get(1)->GetSlot(tank->teamSlot), tank);
        EXPECT_EQ(slotsNaming(2, tank), 0);
        // The slot goes with the craft: once it is torn down no record names it.
        tank->TearDown();
        // After teardown and purge, every slot of every team must be empty. That includes any slot
        // the vanished persons had held.
        Classfnc_Purge();
        for (int32_t team = 0; team < kTeamCount; ++team) {
            const TeamRecord* record = TeamRecord::Get(team);
            for (int32_t slot = 0; record && slot < kTeamSlotCount; ++slot)
                EXPECT_EQ(record->GetSlot(slot), nullptr) << "team " << team << " slot " << slot;
        }
    }
}

TEST_F(PersonTest, OtherTouchesBounceAndRefusalsDoNothing) {
    Person* person = NewPerson(1);
    ASSERT_NE(person, nullptr);
    Craft* driven = NewTank(2);
    ASSERT_NE(driven, nullptr);
    driven->aiProcess = new CountedDriver;
    CollisionBody contact{};
    contact.normal = Vector{-1.0f, 0.0f, 0.0f};
    // Moving +x into a contact whose normal is −x: the approach speed along the normal is 2.
    // Reflecting half of it makes x −1 and leaves z at 1.
    person->euler.velocity = Vector{2.0f, 0.0f, 1.0f};
    // A driven craft is not boarded: the touch is a bump that reflects half the approach.
    EXPECT_TRUE(person->OnContact(driven->entity, &contact, nullptr));
    EXPECT_EQ(driven->team, 2);
    EXPECT_EQ(g_calls.contactsDelivered, 1);
    EXPECT_FLOAT_EQ(person->euler.velocity.x, -1.0f);
    EXPECT_FLOAT_EQ(person->euler.velocity.z, 1.0f);
    // Refused: without a process, while ignoring contacts, on another machine's person.
    Craft* empty = NewTank(2);
    ASSERT_NE(empty, nullptr);
    struct Case {
        const char* name;
        void (*prepare)(Person*);
    } cases[] = {
        {"no process", [](Person* p) { delete p->aiProcess; p->aiProcess = nullptr; }},
        {"ignores contacts", [](Person* p) { p->entity->flags |= 0x20; }},
        {"remote", [](Person* p) { p->ownership = kNetOwnedRemote; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person* other = NewPerson(1);
        ASSERT_NE(other, nullptr);
        c.prepare(other);
        // Each refused boarding returns false and leaves the craft on team 2; no damage is
        // delivered, so the count stays at one.
        EXPECT_FALSE(other->OnContact(empty->entity, &contact, nullptr));
        EXPECT_EQ(empty->team, 2);
    }
    EXPECT_EQ(g_calls.contactsDelivered, 1);
}

// ---- the vehicle of a landed network pilot ----------------------------------------------------------

TEST_F(PersonTest, ALandedUserPilotOfANetworkGameIsGivenThePlayersVehicle) {
    struct Case {
        const char* name;
        std::string vehicle;
        // Only the first case meets every condition; each other case turns off one condition or
        // names a refused vehicle.
        bool network, user, requested, mission, permitted, built;
    } cases[] = {
        {"built", "avtank", true, true, true, true, true, true},
        {"a user pilot's class", "asuser", true, true, true, true, true, false},
        {"the other side's", "ssuser", true, true, true, true, true, false},
        {"first six characters count", "asuserx", true, true, true, true, true, false},
        {"not a network game", "avtank", false, true, true, true, true, false},
        {"not the user's", "avtank", true, false, true, true, true, false},
        {"not requested", "avtank", true, true, false, true, true, false},
        {"no mission", "avtank", true, true, true, false, true, false},
        {"not permitted", "avtank", true, true, true, true, false, false},
    };
    float bounds[6];
    // Bounds entries 0 and 2 are used as the map's lowest x and z; the person stands 3 units in
    // from that corner.
    Terrain_GetBounds(bounds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls = Calls{};
        g_vehicleName = c.vehicle;
        g_network = c.network;
        g_missionExists = c.mission;
        g_mayGiveVehicle = c.permitted;
        // Near the map's corner, so that the offset must be kept inside.
        Person* person = NewPerson(1, 100.0f, bounds[0] + 3.0, bounds[2] + 3.0);
        ASSERT_NE(person, nullptr);
        if (c.user) person->MakeUser();
        person->playerObject = c.requested ? 1 : 0;
        // Falling at 3 per second covers 0.1 in one frame, more than the 0.05 left above the
        // ground, so this Update lands the person.
        person->physFlags = kPersonAirborne;
        person->entity->local.posit.y = kGround + 0.05;
        person->euler.velocity = Vector{0.0f, -3.0f, 0.0f};
        const size_t before = GameObject_List().size();
        person->Update(kDt);
        EXPECT_TRUE(person->physFlags & kPersonOnGround);
        EXPECT_FALSE(person->physFlags & kPersonAirborne);
        const std::vector<GameObject*>& list = GameObject_List();
        if (!c.built) {
            EXPECT_EQ(list.size(), before);
            EXPECT_TRUE(g_calls.pendingVehicles.empty());
            // When nothing is built, the request flag stays as it was.
            EXPECT_EQ(person->playerObject, c.requested ? 1 : 0);
            continue;
        }
        ASSERT_EQ(list.size(), before + 1);
        GameObject* vehicle = list.back();
        // The given vehicle is on team 0, registered with the network and named as the pending
        // vehicle, and its request is cleared.
        EXPECT_EQ(vehicle->team, 0);
        EXPECT_EQ(person->playerObject, 0);
        EXPECT_EQ(g_calls.pendingVehicles, std::vector<uint32_t>{vehicle->GetObjHandle()});
        EXPECT_EQ(g_calls.registered, 1);
        if (vehicle->hardpoints) {
            EXPECT_EQ(vehicle->hardpoints->enabled, 0u);
        }
        const DVector& at = vehicle->entity->local.posit;
        // Placed 15 to 33 units in from the corner on both axes, which keeps the offset inside the
        // map.
        EXPECT_GE(at.x, bounds[0] + 15.0 - 1e-3);
        EXPECT_GE(at.z, bounds[2] + 15.0 - 1e-3);
        EXPECT_LE(at.x, bounds[0] + 33.0);
        EXPECT_LE(at.z, bounds[2] + 33.0);
        // A second landing asks for nothing more.
        person->physFlags = kPersonAirborne;
        person->entity->local.posit.y = kGround + 0.05;
        person->Update(kDt);
        EXPECT_EQ(g_calls.pendingVehicles.size(), 1u);
    }
}

TEST_F(PersonTest, APilotBailingOutOfTheUsersCraftInANetworkGameAsksForAVehicle) {
    for (bool network : {true, false}) {
        SCOPED_TRACE(network);
        g_network = network;
        Craft* tank = NewTank(1);
        ASSERT_NE(tank, nullptr);
        tank->MakeUser();
        // The tank gets the pilot class, so EjectPilot appends a person as the newest listed
        // object.
        tank->pilotClass = &Pilots();
        const size_t before = GameObject_List().size();
        tank->EjectPilot();
        ASSERT_EQ(GameObject_List().size(), before + 1);
        auto* pilot = dynamic_cast<Person*>(GameObject_List().back());
        ASSERT_NE(pilot, nullptr);
        // The ejected pilot asks for a vehicle only in a network game.
        EXPECT_EQ(pilot->playerObject, network ? 1 : 0);
    }
}

// ---- network state ----------------------------------------------------------------------------

TEST_F(PersonTest, TheStateRecordRoundTripsWithTheStanceBitsMapped) {
    struct Case {
        int32_t stance;
        uint8_t stanceBits;
        // Each case varies the stance, whether there is a process, whether the rifle is armed, and
        // the ground and air flags.
        bool process, sniperArmed, onGround, airborne;
    } cases[] = {
        {kStanceStanding, 1, true, false, true, false},
        {kStanceKneeling, 2, true, true, true, false},
        {kStanceSniping, 0, false, true, false, true},
        {kStanceGettingUp, 3, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stance);
        Person* from = NewPerson(1, 200.0f);
        Person* to = NewPerson(1, 200.0f);
        ASSERT_TRUE(from && to);
        from->entity->local.posit = DVector{100.5, 31.25, 50.75};
        from->euler.velocity = Vector{1.5f, -2.0f, 0.25f};
        from->controls = CraftControls{};
        from->controls.steering = 0.5f;
        from->controls.pitch = -0.25f;
        from->controls.strafe = 1.0f;
        from->controls.throttle = -1.0f;
        from->controls.jump = 1;
        from->deployState = c.stance;
        from->physFlags = (c.onGround ? kPersonOnGround : 0u) | (c.airborne ? kPersonAirborne : 0u);
        from->curHealth = 150.0f;
        from->healthRatio = 0.75f;
        if (!c.process) {
            delete from->aiProcess;
            from->aiProcess = nullptr;
        }
        for (Person* p : {from, to}) {
            // Rifle in slot 2 (enable bit 0x4) and cannon in slot 3 (bit 0x8). The sender arms the
            // rifle or not according to the case.
            Mounts(p).SetWeapon(2, nullptr, AsWeapon(g_sniper));
            p->hardpoints->SetWeapon(3, nullptr, AsWeapon(g_cannon));
            p->hardpoints->SetEnabled(c.sniperArmed ? 0x1Cu : 0x18u);
        }
        // The receiver starts with the rifle in the opposite state, so unpacking must change it.
        to->hardpoints->SetEnabled(c.sniperArmed ? 0x08u : 0x0Cu);
        uint8_t buffer[64] = {};
        // Packing starts at the given length and advances it, so the record begins 5 bytes in.
        int32_t length = 5;
        from->PackNetState(buffer, length);
        ASSERT_EQ(length, 5 + kPersonNetStateSize);
        const uint8_t* record = buffer + 5;
        // The health byte is 255 times the ratio rounded up: 255 × 0.75 = 191.25, which becomes
        // 192.
        EXPECT_EQ(record[0], 192);  // ceil(255 * 0.75)
        EXPECT_EQ(record[18] & 0x1, 0x1);
        EXPECT_EQ(record[18] & 0x18, (c.onGround ? 0x8 : 0) | (c.airborne ? 0x10 : 0));
        // The low two bits carry the stance (standing 1, kneeling 2, sniping 0, getting up 3). Bit
        // 4 means no process and bit 8 means the rifle is armed.
        EXPECT_EQ(record[19], c.stanceBits | (c.process ? 0 : 4) | (c.sniperArmed ? 8 : 0));

        // The layout keeps the 8.8 position; the copy keeps the place its transform gave it.
        const Vector packed = Bytes_Fixed8Vec(record + 2);
        EXPECT_NEAR(packed.x, 100.5f, 0.01f);
        EXPECT_NEAR(packed.y, 31.25f, 0.01f);
        const DVector placed = to->entity->local.posit;
        // Unpacking leaves the position where the receiver's transform already put it, while
        // velocity, controls and stance are taken from the record.
        to->UnpackNetState(record, kPersonNetStateSize);
        EXPECT_EQ(to->deployState, c.stance);
        EXPECT_EQ(to->entity->local.posit.x, placed.x);
        EXPECT_EQ(to->entity->local.posit.y, placed.y);
        EXPECT_NEAR(to->euler.velocity.x, 1.5f, 0.01f);
        EXPECT_NEAR(to->controls.steering, 0.5f, 0.01f);
        EXPECT_NEAR(to->controls.pitch, -0.25f, 0.01f);
        EXPECT_FLOAT_EQ(to->controls.strafe, 1.0f);
        EXPECT_FLOAT_EQ(to->controls.throttle, -1.0f);
        EXPECT_EQ(to->controls.jump, 1);
        EXPECT_EQ(to->physFlags & (kPersonOnGround | kPersonAirborne), from->physFlags);
        // The ratio comes back from the byte: 192/255, not the 0.75 that was sent.
        EXPECT_NEAR(to->healthRatio, 192.0f / 255.0f, 1e-6f);
        // The receiver gains or loses its process to match the record.
        EXPECT_EQ(to->aiProcess != nullptr, c.process);
        // The sniper weapon is armed or disarmed to match; the cannon keeps its own state.
        EXPECT_EQ(to->hardpoints->enabled, c.sniperArmed ? 0x0Cu : 0x08u);
        EXPECT_FALSE(to->entity->flags & kEntityDestroyRequested);
    }
}

TEST_F(PersonTest, AReceivedDeathKillsTheCopyAndTellsTheMissionOfAPlayersObject) {
    struct Case {
        uint8_t playerObject;
        size_t resets;
    } cases[] = {{1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.playerObject));
        g_calls = Calls{};
        Person* from = NewPerson(1, 100.0f);
        Person* to = NewPerson(1, 100.0f);
        ASSERT_TRUE(from && to);
        // Negative health packs as a health byte of 0 with bit 0x80 set in byte 18.
        from->curHealth = -5.0f;
        from->healthRatio = -0.05f;
        to->playerObject = c.playerObject;
        uint8_t buffer[kPersonNetStateSize] = {};
        int32_t length = 0;
        from->PackNetState(buffer, length);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[18] & 0x80, 0x80);
        // Unpacking that record sets the copy's health to −1 and registers it once. If the copy is
        // a player's object, the mission is told its handle.
        to->UnpackNetState(buffer, length);
        EXPECT_FLOAT_EQ(to->curHealth, -1.0f);
        EXPECT_EQ(to->entity->flags & 0x1000080u, 0x1000080u);
        EXPECT_EQ(g_calls.registered, 1);
        EXPECT_EQ(g_calls.resets.size(), c.resets);
        if (c.resets) {
            EXPECT_EQ(g_calls.resets[0], to->GetObjHandle());
        }
    }
    // A short record changes nothing.
    Person* p = NewPerson(1, 100.0f);
    ASSERT_NE(p, nullptr);
    // A record one byte short of the full size is ignored: health and stance stay as they were.
    uint8_t shortRecord[kPersonNetStateSize - 1] = {};
    p->UnpackNetState(shortRecord, sizeof shortRecord);
    EXPECT_FLOAT_EQ(p->curHealth, 100.0f);
    EXPECT_EQ(p->deployState, kStanceStanding);
}

TEST_F(PersonTest, NetworkPriority) {
    struct Case {
        const char* name;
        // Every case is scored at time 10 against the distance given.
        float distance, lastSend, healthRatio, lastSentRatio;
        bool dying, sniper;
        float expected;
    } cases[] = {
        {"far, just sent", 250.0f, 10.0f, 1.0f, 1.0f, false, false, 0.0f},
        {"near and late", 50.0f, 7.0f, 1.0f, 1.0f, false, false, 4.0f + 3.0f},
        {"health changed near", 200.0f, 10.0f, 0.5f, 1.0f, false, false, 1.0f + 1.0f},
        {"health changed far", 300.0f, 10.0f, 0.5f, 1.0f, false, false, -1.0f},
        {"dying", 250.0f, 10.0f, 1.0f, 1.0f, true, false, 10.0f},
        {"sniper changed", 250.0f, 10.0f, 1.0f, 1.0f, false, true, 2.0f},
        {"send time in the future", 250.0f, 12.0f, 1.0f, 1.0f, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person* p = NewPerson(1, 100.0f);
        ASSERT_NE(p, nullptr);
        p->lastSendTime = c.lastSend;
        p->healthRatio = c.healthRatio;
        p->lastSentHealthRatio = c.lastSentRatio;
        if (c.dying) p->entity->flags |= kEntityDestroyRequested;
        // The cannon is always mounted; only the sniper case adds the rifle in slot 1.
        Mounts(p).SetWeapon(0, nullptr, AsWeapon(g_cannon));
        if (c.sniper) p->hardpoints->SetWeapon(1, nullptr, AsWeapon(g_sniper));
        EXPECT_NEAR(p->GetNetPriority(10.0f, c.distance), c.expected, 1e-4f);
        // After scoring, the last send time never lies after the current time.
        EXPECT_LE(p->lastSendTime, 10.0f);
        p->entity->flags &= ~kEntityDestroyRequested;
    }
}

TEST_F(PersonTest, EntitySideWrappersAndTheNetworkBuildFindPersonsOnly) {
    Person* person = NewPerson();
    ASSERT_NE(person, nullptr);
    person->profiles[kProfileWalking].topForward = 4.0f;
    // 2 against a top speed of 4 gives half throttle. A heading of 0 is straight ahead: no
    // steering and full throttle.
    Person_SetTargetSpeed(person->entity, 2.0f);
    EXPECT_FLOAT_EQ(person->controls.throttle, 0.5f);
    Person_SetHeading(person->entity, 0.0f);
    EXPECT_FLOAT_EQ(person->controls.steering, 0.0f);
    EXPECT_FLOAT_EQ(person->controls.throttle, 1.0f);
    // Another kind's entity is left alone.
    Craft* tank = NewTank(1);
    ASSERT_NE(tank, nullptr);
    const float before = tank->controls.throttle;
    // Both wrappers leave an entity of another kind alone: the throttle is unchanged and the aim
    // angle reads 0.
    Person_SetTargetSpeed(tank->entity, 3.0f);
    EXPECT_FLOAT_EQ(tank->controls.throttle, before);
    EXPECT_FLOAT_EQ(Person_GetAimAngle(tank->entity), 0.0f);
    // A network record builds a person of a person's class only.
    Entity* root = Entity_New(nullptr);
    root->type = kTypePerson;
    root->classData = Person_NewRecord();
    // The class name is passed as eight bytes padded with zeros.
    const char pilot[8] = {'a', 's', 'p', 'i', 'l', 'o', 0, 0};
    Person* built = Person_BuildFromNet(root, pilot, 0xA);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->team, 2);
    // A second build on the same entity returns null, because the entity already has its object.
    EXPECT_EQ(Person_BuildFromNet(root, pilot, 2), nullptr);  // the entity has its object
    Entity* other = Entity_New(nullptr);
    other->type = kTypePerson;
    const char tankName[8] = {'a', 'v', 't', 'a', 'n', 'k', 0, 0};
    // A name of a class that is not a person's class builds nothing.
    EXPECT_EQ(Person_BuildFromNet(other, tankName, 1), nullptr);
    Entity_Release(other);
    built->TearDown();
}

TEST_F(PersonTest, SavedGamesKeepTheScreamTime) {
    Person* person = NewPerson();
    ASSERT_NE(person, nullptr);
    person->nextScream = 123.5f;
    const std::string saved = CaptureFields(false, [&](FILE* f) { return person->Save(f); });
    // The scream time is written before the craft's fields, so its name appears within the first 8
    // characters.
    EXPECT_LT(saved.find("nextScream"), 8u) << "before the craft's fields";
    const std::string scream = CaptureFields(false, [&](FILE* f) { return Field_WriteFloat(f, 7.25f, "nextScream"); });
    {
        FieldReadScope scope(scream, false);
        // The scope feeds only the scream field. Load must still read it even though the craft's
        // own fields are missing.
        person->Load();  // the craft's own fields are missing: only the scream time is read
    }
    EXPECT_FLOAT_EQ(person->nextScream, 7.25f);
}

}  // namespace
