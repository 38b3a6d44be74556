/*
 * Exercises weapon classes and live weapons through the WeaponsFixture helpers, which write weapon
 * files (AddWeapon), count file opens (Loads) and make entities (NewRoot, NewPart). Class look-up,
 * kind parsing and key reading go through WeaponClass::Find. Building, mounting, updating and
 * deleting weapons go through the weapon seams and the Weapon_* passes, and activation goes
 * through Classfnc. g_log is shared with LoggedClass destructors and is cleared in SetUp, so each
 * test sees only its own deletions. FireDue is tested alone, without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "core/clock.h"
#include "core/registration.h"
#include "core/seams/render.h"
#include "core/seams/weapons.h"
#include "weapons/firedue.h"
#include "weapons/weapon.h"
#include "weapons_fixture.h"

namespace {

// Collects the names of LoggedClass records as they are destroyed, in destruction order.
std::vector<std::string> g_log;

// A weapon that counts its updates.
class CountingWeapon : public Weapon {
public:
    using Weapon::Weapon;
    // Only counts calls, so a test can tell which weapons the update pass reached.
    void Update(float) override { ++updates; }
    int updates = 0;
};

// Records its own deletion, to see the order records are freed in.
class LoggedClass : public WeaponClass {
public:
    // Constructing one adds it to WeaponClass::Loaded(), which the free-order test relies on.
    LoggedClass(WeaponClass* from, const char* name) : WeaponClass(from, ClassName_From(name)) {}
    ~LoggedClass() override { g_log.push_back(nameText); }
};

class WeaponTest : public WeaponsFixture {
protected:
    void SetUp() override {
        WeaponsFixture::SetUp();
        g_log.clear();
    }
    // Every field but kind keeps its default, so each test sets only the values it checks.
    static content::WeaponValues Plain(const std::string& kind = "") {
        content::WeaponValues v;
        v.kind = kind;
        return v;
    }
};

// Prototype i must match table entry i by label and signature, and each prototype's prototype
// pointer is itself.
TEST_F(WeaponTest, PrototypesFollowTheRegistrationTable) {
    const auto& prototypes = WeaponClass::Prototypes();
    const auto table = Registration_WeaponClasses();
    ASSERT_EQ(prototypes.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(prototypes[i]->label, table[i].label) << i;
        EXPECT_EQ(prototypes[i]->signature, table[i].signature) << table[i].label;
        EXPECT_EQ(prototypes[i]->prototype, prototypes[i]) << "a prototype names itself";
    }
    EXPECT_EQ(&WeaponClass::Prototypes(), &prototypes) << "made once";
}

// gblank has default values only, and godd carries a label that no prototype has.
TEST_F(WeaponTest, FindLoadsANameOnceAndRefusesEmptyOrUnknownOnes) {
    AddWeapon("gblank", Plain());
    content::WeaponValues odd = Plain();
    odd.label = "nosuchkind";
    AddWeapon("godd", odd);

    // Both names reduce to nothing once bit 7 is dropped, so neither may open a file.
    const char zeros[8] = {};
    const char highBits[8] = {'\x80', '\x80', '\x80', '\x80', '\x80', '\x80', '\x80', '\x80'};
    EXPECT_EQ(WeaponClass::Find(zeros), nullptr);
    EXPECT_EQ(WeaponClass::Find(highBits), nullptr);
    EXPECT_EQ(Loads(), 0) << "an empty name opens no file";

    // A file with no keys gets the default label "weapon", its signature and prototype, and a file
    // name with ".odf" appended.
    WeaponClass* blank = WeaponClass::Find("gblank");
    ASSERT_NE(blank, nullptr);
    EXPECT_STREQ(blank->fileName, "gblank.odf");
    EXPECT_STREQ(blank->label, "weapon");
    EXPECT_EQ(blank->signature, Signature("WEPN"));
    EXPECT_EQ(blank->prototype, WeaponPrototype("weapon"));
    // The count taken here shows that the later look-ups, including the one with bit 7 set, reuse
    // the loaded record.
    const int loads = Loads();
    // Same name as gblank, but with bit 7 set on its second character.
    const char highB[] = {'g', static_cast<char>('b' | 0x80), 'l', 'a', 'n', 'k', 0};
    EXPECT_EQ(WeaponClass::Find(highB), blank) << "bit 7 is not part of the name";
    EXPECT_EQ(WeaponClass::Find("gblank"), blank);
    EXPECT_EQ(Loads(), loads) << "a second look-up opens nothing";

    // Neither failed load is kept: Loaded() holds only gblank at the end.
    EXPECT_EQ(WeaponClass::Find("godd"), nullptr) << "a label no prototype has";
    EXPECT_EQ(WeaponClass::Find("gnone"), nullptr) << "no file";
    EXPECT_EQ(WeaponClass::Loaded().size(), 1u);
}

// The kind is matched on its first four characters without regard to case, so "rocketx" reads as
// rock (72) and "SPEC" as spec (74); a missing or unmatched kind gives 70.
TEST_F(WeaponTest, TheKindComesFromTheFirstFourCharactersInAnyCase) {
    struct Case {
        const char* name;
        const char* kind;  // "" leaves the key out
        int32_t expected;
    } cases[] = {{"grock", "rocketx", 72}, {"gspec", "spec", 74}, {"gspec2", "SPEC", 74},
                 {"gcann", "CANNON", 71},  {"gmort", "mortar", 73}, {"gnokind", "", 70},
                 {"gxyz", "xyz", 70}};
    // All files are written before any look-up, so each Find sees the full set.
    for (const Case& c : cases) AddWeapon(c.name, Plain(c.kind));
    for (const Case& c : cases) {
        WeaponClass* cls = WeaponClass::Find(c.name);
        ASSERT_NE(cls, nullptr) << c.name;
        EXPECT_EQ(cls->weaponKind, c.expected) << c.name << " kind \"" << c.kind << "\"";
    }
}

// Static so the capture-free stub below can reach it.
TEST_F(WeaponTest, TheBaseKeysAreReadWithTheirDefaults) {
    static std::vector<std::string> asked;
    asked.clear();
    // The stub returns 40 plus the call count, so the first sprite asked for gets 41 and the
    // second gets 42.
    Seam_Render().spriteFind = [](const char* name) {
        asked.push_back(name);
        return 40 + static_cast<int>(asked.size());
    };
    content::WeaponValues v = Plain("cannon");
    v.fireSound = "bang.wav";
    v.sprites[0] = "icon";
    v.sprites[2] = "reticle";
    // -3 differs from the 0 that gbare reads, so the key is shown to be read.
    v.intParam = -3;
    v.writeIntParam = true;
    // No gshell file is added, so ordnanceClass stays null.
    v.ordnance = "gshell";
    AddWeapon("gfull", v);
    AddWeapon("gbare", Plain());

    WeaponClass* full = WeaponClass::Find("gfull");
    ASSERT_NE(full, nullptr);
    EXPECT_STREQ(full->fireSound, "bang.wav");
    EXPECT_EQ(full->sprite1, 41);
    EXPECT_EQ(full->sprite2, 0) << "no name: no look-up";
    EXPECT_EQ(full->sprite3, 42);
    EXPECT_EQ(full->intParam, -3);
    EXPECT_EQ(full->ordnanceClass, nullptr) << "no ordnance class is found yet";
    EXPECT_EQ(asked, (std::vector<std::string>{"icon", "reticle"}));

    WeaponClass* bare = WeaponClass::Find("gbare");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->fireSound, "");
    EXPECT_EQ(bare->intParam, 0);
    EXPECT_EQ(bare->weaponKind, 70);
}

TEST_F(WeaponTest, BuildHangsTheWeaponUnderTheHardpointAndDeleteEntityUndoesIt) {
    AddWeapon("gblank", Plain());
    WeaponClass* cls = WeaponClass::Find("gblank");
    ASSERT_NE(cls, nullptr);
    // The 0x20 and 0x400 flags lie outside the 0x70010 mask named below, so the built entity must
    // drop them.
    Entity* craft = NewRoot(3, kEntityUser | 0x20 | 0x400, false);
    Entity* hardpoint = NewPart(craft, "hp_gun");
    // The mount position sums craft and hardpoint: 10 + 1 gives x = 11, and the inverse negates it
    // to x = -11, with z = -3 from the hardpoint.
    hardpoint->local.posit = DVector{1.0, 2.0, 3.0};
    craft->local.posit = DVector{10.0, 0.0, 0.0};

    Weapon* weapon = Seam_Weapons().weaponClassBuild(cls, craft, hardpoint);
    ASSERT_NE(weapon, nullptr);
    Entity* e = weapon->entity;
    EXPECT_EQ(Entity_GetParent(e), hardpoint);
    EXPECT_EQ(e->type, kTypeWeapon);
    EXPECT_EQ(e->classData, weapon);
    EXPECT_EQ(e->flags, (3u << 16) | kEntityUser) << "only the owner bits 0x70010";
    EXPECT_EQ(std::string(e->name, strnlen(e->name, 8)), "gblank");
    EXPECT_EQ(weapon->mount, hardpoint);
    EXPECT_EQ(weapon->root, craft);
    EXPECT_DOUBLE_EQ(weapon->mountMatrix.posit.x, 11.0);
    EXPECT_DOUBLE_EQ(weapon->inverseMount.posit.x, -11.0);
    EXPECT_DOUBLE_EQ(weapon->inverseMount.posit.z, -3.0);
    // -1e30 makes a new weapon look as if it has never fired.
    EXPECT_FLOAT_EQ(weapon->lastFireTime, -1e30f);
    EXPECT_STREQ(Seam_Weapons().weaponClassName(cls), "gblank");
    EXPECT_EQ(Seam_Weapons().weaponClassOf(weapon), cls);
    ASSERT_EQ(Weapon_LiveList().size(), 1u);

    // A weapon reports no change until PullTrigger stamps lastFireTime with the clock.
    EXPECT_FALSE(Seam_Weapons().weaponChanged(weapon));
    Clock_SetTime(4.0f);
    weapon->PullTrigger();
    EXPECT_FLOAT_EQ(weapon->lastFireTime, Clock_GetTime());
    EXPECT_TRUE(Seam_Weapons().weaponChanged(weapon)) << "a fired weapon has news for the peers";

    // Destroying removes it from the live list and detaches its entity from the hardpoint.
    Seam_Weapons().weaponDestroy(weapon);
    EXPECT_TRUE(Weapon_LiveList().empty());
    EXPECT_EQ(hardpoint->child, nullptr) << "the entity is released";
}

TEST_F(WeaponTest, AWeaponWhoseEntityIsStoppedKeepsItsMountAndGetsNoUpdate) {
    WeaponClass* base = WeaponPrototype("weapon");
    Entity* craft = NewRoot(1, 0, false);
    Entity* hardpoint = NewPart(craft, "hp_gun");
    Entity* a = NewPart(hardpoint, "gun_a", kTypeWeapon);
    Entity* b = NewPart(hardpoint, "gun_b", kTypeWeapon);
    auto* running = new CountingWeapon(a, base);
    auto* stopped = new CountingWeapon(b, base);
    a->classData = running;
    b->classData = stopped;
    // Only b's entity is stopped, so only b is skipped.
    b->state = 1;

    // The craft moves after both weapons were built at the origin, so a skipped weapon keeps x =
    // 0.
    craft->local.posit = DVector{5.0, 0.0, 0.0};
    // The mount pass runs before the update pass.
    Weapon_UpdateMountAll(0.1f);       // the mount pass
    Weapon_UpdateAll(0.1f);  // the update pass
    EXPECT_DOUBLE_EQ(running->mountMatrix.posit.x, 5.0);
    EXPECT_DOUBLE_EQ(stopped->mountMatrix.posit.x, 0.0) << "kept from construction";
    EXPECT_EQ(running->updates, 1);
    EXPECT_EQ(stopped->updates, 0);
}

TEST_F(WeaponTest, DeleteAllEmptiesTheListAndFreeAllDeletesNewestFirst) {
    WeaponClass* base = WeaponPrototype("weapon");
    Entity* craft = NewRoot(1, 0, false);
    // Each constructed weapon joins the live list, which makes three.
    for (int i = 0; i < 3; ++i) new CountingWeapon(NewPart(craft, "gun"), base);
    ASSERT_EQ(Weapon_LiveList().size(), 3u);
    AddWeapon("gblank", Plain());
    Weapon* mounted = WeaponClass::Find("gblank")->Build(craft, NewPart(craft, "hp_b"));
    Entity* mountedEntity = mounted->entity;
    Weapon_DeleteAll();
    EXPECT_TRUE(Weapon_LiveList().empty());
    // After DeleteAll the entity survives with its classData cleared.
    EXPECT_EQ(mountedEntity->classData, nullptr) << "a deleted weapon leaves its entity, which is released later";
    // Frees gblank, so Loaded() below holds only the three logged records.
    WeaponClass_FreeAll();

    new LoggedClass(base, "first");
    new LoggedClass(base, "second");
    new LoggedClass(base, "third");
    ASSERT_EQ(WeaponClass::Loaded().size(), 3u);
    WeaponClass_FreeAll();
    EXPECT_TRUE(WeaponClass::Loaded().empty());
    // FreeAll deletes records newest first.
    EXPECT_EQ(g_log, (std::vector<std::string>{"third", "second", "first"}));
}

TEST_F(WeaponTest, AnEntityEnteringTheWorldGetsTheWeaponItsNameFinds) {
    AddWeapon("gblank", Plain());
    Entity* known = NewRoot(1, 0, false);
    Entity_SetName(known, "gblank");
    Entity* unknown = NewRoot(1, 0, false);
    Entity_SetName(unknown, "gnone");
    // Setting the class only queues the entity; the weapon is built when pending classes are
    // activated.
    Classfnc_SetClass(known, kTypeWeapon);
    Classfnc_SetClass(unknown, kTypeWeapon);
    EXPECT_EQ(known->classData, nullptr) << "the create position makes nothing";
    Classfnc_ActivatePending();
    ASSERT_NE(known->classData, nullptr);
    // The weapon's class is the one Find returns for the entity's name; "gnone" has no file, so
    // that entity gets no weapon.
    EXPECT_EQ(Weapon_FromEntity(known)->weaponClass, WeaponClass::Find("gblank"));
    EXPECT_EQ(unknown->classData, nullptr) << "no class, no weapon";
    EXPECT_EQ(Weapon_BuildForEntity(unknown), nullptr);
    EXPECT_EQ(Weapon_LiveList().size(), 1u);
    // Removing the class data deletes the weapon and empties the live list.
    Classfnc_Remove(known);
    EXPECT_TRUE(Weapon_LiveList().empty()) << "the weapon dies with its entity's class data";
}

TEST(FireDue, FiresEachIntervalThatFellDueBoundedAndNotForRoundingLeftovers) {
    struct Case {
        const char* what;
        float clock;
        float interval;
        int max;
        int fired;
        float clockAfter;
    } cases[] = {
        {"not yet due", 0.05f, 0.1f, 10, 0, 0.05f},
        {"within the tolerance of zero", -5e-7f, 0.1f, 10, 0, -5e-7f},
        {"one due", -0.01f, 0.1f, 10, 1, 0.09f},
        {"three due", -0.25f, 0.1f, 10, 3, 0.05f},
        {"bounded", -0.95f, 0.1f, 4, 4, -0.55f},
        {"no interval fires once", -2.0f, 0.0f, 10, 1, 0.0f},
        {"negative interval fires once", -2.0f, -1.0f, 10, 1, 0.0f},
    };
    for (const Case& c : cases) {
        float clock = c.clock;
        int calls = 0;
        // The callback must run exactly as many times as the returned count.
        const int fired = FireDue(clock, c.interval, c.max, [&] { ++calls; });
        EXPECT_EQ(fired, c.fired) << c.what;
        EXPECT_EQ(calls, c.fired) << c.what;
        // The tolerance absorbs float error from the repeated additions.
        EXPECT_NEAR(clock, c.clockAfter, 1e-6f) << c.what;
    }
}

}  // namespace
