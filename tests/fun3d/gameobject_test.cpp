/*
 * Game-object behaviour is exercised here through seams: SetUp points the AI path, weapon and
 * cockpit seam entries at local functions that append to a shared log and count live paths. Each
 * test builds objects from classes made by the fixture, drives one area (construction, hardpoints,
 * teams, health and ammunition, commands, hits and damage, placement, teardown), then checks
 * fields, the log and the message-box log. The path counter joins the tests together: whatever
 * NewPath allocates must be released through FreePath by the time TearDown runs, or the test fails
 * there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/phasehook.h"
#include "core/registration.h"
#include "fun3d_fixture.h"
#include "platform/msgbox.h"

// Stand-in records the tests hand to the object through the seams.
class AiPath {
public:
    // NewPath stores both ends. FirstPoint hands back only from, so in the command tests
    // GetCommandPoint reports the ordered object's own x and z with y 0. The tests read to to see
    // the point a path was built toward.
    Vector2D from, to;
};
// Stand-ins for the weapon layer's records: the object code only passes their addresses on.
struct FakeWeapon {
    // BuildWeapon fills this with the log length after its own entry, so two weapons built in one
    // test get different values.
    int id;
};
struct FakeWeaponClass {
    // Read by BuildWeapon, by the weaponClassName seam entry and by the failure check: a class
    // named "broken" makes BuildWeapon return null.
    const char* name;
};
// The object code only stores and passes these pointers on. FakeOf casts them back so the seam
// functions can read name.
WeaponClass* AsClass(FakeWeaponClass* fake) { return reinterpret_cast<WeaponClass*>(fake); }
const FakeWeaponClass* FakeOf(const WeaponClass* cls) { return reinterpret_cast<const FakeWeaponClass*>(cls); }

namespace {

// ---- recording seam entries -----------------------------------------------------------------

std::vector<std::string> g_log;
// NewPath raises this and FreePath lowers it. SetUp sets it to zero, and TearDown requires it to
// be zero again.
int g_pathsLive = 0;

// The game time after setting it (a tick may add a millisecond).
float SetNow(float seconds) {
    Clock_SetTime(seconds);
    return Clock_GetTime();
}

// Counting every allocation lets the command tests watch ownership move: 2 paths live before an
// accept, 1 after the old current path is freed, 0 after ClearCommand.
AiPath* NewPath(const Vector2D& from, const Vector2D& to) {
    ++g_pathsLive;
    return new AiPath{from, to};
}
void FreePath(AiPath* path) {
    --g_pathsLive;
    delete path;
}
// Always succeeds and writes the path's start point.
bool FirstPoint(const AiPath* path, Vector2D* out) {
    *out = path->from;
    return true;
}

// A null return drives the hardpoint code's failure path, which the warning test expects as a
// message box. The part name is cut with strnlen at 8 because entity names are fixed 8-character
// fields, so "HPB_special" is logged as "HPB_spec".
Weapon* BuildWeapon(WeaponClass* cls, Entity*, Entity* part) {
    if (std::strcmp(FakeOf(cls)->name, "broken") == 0) return nullptr;
    g_log.push_back(std::string("build ") + FakeOf(cls)->name + " on " + std::string(part->name, strnlen(part->name, 8)));
    return reinterpret_cast<Weapon*>(new FakeWeapon{static_cast<int>(g_log.size())});
}
// The log entry lets the teardown test check where weapon destruction falls between the hook's
// removal entry and the handle drop.
void DestroyWeapon(Weapon* weapon) {
    g_log.push_back("destroy weapon");
    delete reinterpret_cast<FakeWeapon*>(weapon);
}

// Each instance counts itself in live, so tests can tell whether an object deleted its AI process.
// Load, Save and GetFactory return fixed values and do no work.
class CountingProcess : public sObject {
public:
    // SetUp does not reset this. The exact counts expected below hold only if objects from earlier
    // tests have already deleted their processes.
    static inline int live = 0;
    CountingProcess() { ++live; }
    ~CountingProcess() override { --live; }
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }
};

class RecordingHook : public PhaseHook {
public:
    // Logs the sequence number, so the first object built in a test shows up as "added 1".
    void OnObjectAdded(GameObject* object) override { g_log.push_back("added " + std::to_string(object->seqNo)); }
    void OnObjectRemoved(GameObject* object) override {
        // Records whether the dead flag was already set when the hook ran. The teardown test
        // expects "alive", so removal is announced before the object is marked dead.
        g_log.push_back(std::string("removed ") + ((object->entity->flags & kEntityDead) ? "dead" : "alive"));
    }
};

class GameObjectTest : public Fun3dFixture {
protected:
    // Runs after the base SetUp, so these seam entries are the last ones written before each test.
    void SetUp() override {
        Fun3dFixture::SetUp();
        g_log.clear();
        g_pathsLive = 0;
        Seam_Ai().pathNew = NewPath;
        Seam_Ai().pathFree = FreePath;
        Seam_Ai().pathFirstPoint = FirstPoint;
        Seam_Weapons().weaponClassBuild = BuildWeapon;
        Seam_Weapons().weaponDestroy = DestroyWeapon;
        // Supplies the class name used in the "couldn't add weapon" warning text.
        Seam_Weapons().weaponClassName = [](const WeaponClass* cls) { return FakeOf(cls)->name; };
        // LeaveTeam and TearDown are expected to pass the object's handle here, which the tests
        // compare with GetObjHandle.
        Seam_Cockpit().unitGroupsDropHandle = [](uint32_t h) { g_log.push_back("drop " + std::to_string(h)); };
        Seam_Cockpit().reportUnderAttack = [](GameObject*) { g_log.push_back("under attack"); };
    }
    void TearDown() override {
        // The path check comes after the base TearDown. Paths still held by objects a test left
        // alive are counted only after that teardown has run.
        Fun3dFixture::TearDown();
        EXPECT_EQ(g_pathsLive, 0) << "every command path is freed with its object";
    }
};

// ---- construction -------------------------------------------------------------------------

TEST_F(GameObjectTest, ConstructionTakesTheClassValuesAndStartsFromRest) {
    GameObjectClass& cls = NewClass(250, 40);
    cls.spriteIndex = 9;
    // The expectation below reads the decimal digits as binary bits: 10101 gives 0b10101 = 0x15.
    cls.weaponLinkDigits = 10101;
    Clock_SetTime(12.5f);
    const uint32_t nowMs = Clock_GetTimeMs();
    // Team 3 sets only the perceived team. team and teamSlot stay -1 until SetTeam is called.
    GameObject* object = Build(cls, 3);
    EXPECT_EQ(object->entity->owner, object);
    EXPECT_EQ(object->seqNo, 1u);
    // The first object built gets sequence number 1, and the counter is left one past it.
    EXPECT_EQ(GameObject_GetSerialCounter(), 2u);
    EXPECT_EQ(object->slotIndex, 511);
    EXPECT_EQ(object->team, -1);
    EXPECT_EQ(object->teamSlot, -1);
    EXPECT_EQ(object->perceivedTeam, 3);
    EXPECT_FLOAT_EQ(object->maxHealth, 250.0f);
    EXPECT_FLOAT_EQ(object->curHealth, 250.0f);
    EXPECT_FLOAT_EQ(object->healthRatio, 1.0f);
    EXPECT_EQ(object->curAmmo, 40);
    EXPECT_FLOAT_EQ(object->ammoRatio, 1.0f);
    EXPECT_EQ(object->weaponLinkMask, 0x15u);
    EXPECT_EQ(object->spriteIndex, 9);
    EXPECT_EQ(object->createTime, nowMs);
    EXPECT_EQ(object->commands.selected, -1);
    EXPECT_EQ(object->lastAttackerPlayer, kNoPlayer);
    EXPECT_FLOAT_EQ(object->playerShot, kNeverTime);
    EXPECT_FLOAT_EQ(object->lastHitTime, kNeverTime);
    // An object at rest has no speed, and its inverse speed holds 1e30 rather than a division by
    // zero.
    EXPECT_FLOAT_EQ(object->euler.invSpeed, 1e30f);
    EXPECT_FLOAT_EQ(object->smoothingMark, -1.0f);
    EXPECT_EQ(object->hardpoints, nullptr);
    EXPECT_EQ(object->record, Entities_FindRecord(object->entity));

    // A class with no ammunition gives an ammo ratio of 0, where a zero maximum health gives a
    // health ratio of 1 (see the health test).
    GameObject* empty = Build(NewClass(0, 0));
    EXPECT_FLOAT_EQ(empty->ammoRatio, 0.0f);
}

TEST_F(GameObjectTest, TheUsersEntityMakesTheUsersObjectAndTeam) {
    GameObjectClass& cls = NewClass();
    GameObject* user = Build(cls, 2, kEntityUser);
    EXPECT_EQ(GameObject_GetUser(), user);
    EXPECT_EQ(GameObject_GetUserTeam(), 2);
    EXPECT_EQ(GameObject_GetUserTeamRecord(), TeamRecord::Get(2));
    // Deleting the user's object clears the user pointer, so the object must deregister itself on
    // destruction.
    delete user;
    EXPECT_EQ(GameObject_GetUser(), nullptr);
}

TEST_F(GameObjectTest, PlannerSlotsFollowThePlannersCountAndAreDeletedWithTheObject) {
    struct Counted : PlannerRecord {
        int* live;
        explicit Counted(int* l) : live(l) { ++*live; }
        ~Counted() override { --*live; }
    };
    // The slot count comes from the planner seam, so an object built after this line has 3 slots,
    // indices 0 to 2.
    Seam_Planner().slotCount = [] { return 3; };
    GameObject* object = Build(NewClass());
    EXPECT_EQ(object->PlannerSlotCount(), 3);
    int live = 0;
    EXPECT_TRUE(object->SetPlannerSlot(0, new Counted(&live)));
    EXPECT_TRUE(object->SetPlannerSlot(2, new Counted(&live)));
    // An index equal to the count is refused. That is why the null pointer here is never stored.
    EXPECT_FALSE(object->SetPlannerSlot(3, nullptr));
    EXPECT_EQ(live, 2);
    // The object owns the records in its planner slots. live falling from 2 to 0 shows both were
    // deleted with it.
    delete object;
    EXPECT_EQ(live, 0);
}

TEST_F(GameObjectTest, ModulesHearOfEveryNewObject) {
    RecordingHook hook;
    // Clearing both before and after keeps out any hooks registered by the fixture, and leaves no
    // pointer to this stack-local hook once the test ends.
    PhaseHook_Clear();
    PhaseHook_Register(&hook);
    Build(NewClass());
    PhaseHook_Clear();
    EXPECT_EQ(g_log, std::vector<std::string>{"added 1"});
}

// ---- hardpoints ---------------------------------------------------------------------------

TEST_F(GameObjectTest, HardpointsAreFoundDepthFirstByThreeCharactersWithoutCase) {
    GameObjectClass& cls = NewClass();
    FakeWeaponClass gun{"gun"};
    FakeWeaponClass cannon{"cannon"};
    // Only the first three characters of each name are copied. Matching on the expected parts
    // shows case is ignored: "HPa" finds "hpa_deep" and "hpb" finds "HPB_special".
    std::memcpy(cls.hardpointNames[0], "HPa", 3);
    std::memcpy(cls.hardpointNames[1], "hpb", 3);
    std::memcpy(cls.hardpointNames[3], "hpc", 3);  // a name with no weapon class
    cls.weaponClasses[0] = AsClass(&gun);
    cls.weaponClasses[1] = AsClass(&cannon);
    Entity* root = NewRoot();
    NewPart(root, "hpc");
    // New children are prepended, so root's children are searched as body, hpa_late, hpc. Slot 0's
    // "HPa" matches hpa_deep, inside body, before it ever reaches hpa_late.
    NewPart(root, "hpa_late");  // new children go first: this is body's next sibling
    Entity* body = NewPart(root, "body");
    NewPart(body, "HPB_special", kSpecialHardpointType);
    NewPart(body, "hpa_deep");  // body's subtree is searched before its next sibling
    GameObject* object = Build(cls, root);

    HardpointList* list = object->hardpoints;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->owner, object);
    EXPECT_EQ(std::string(list->hardpoints[0]->name, 8), "hpa_deep");
    EXPECT_EQ(std::string(list->hardpoints[1]->name, 8), "HPB_spec");
    EXPECT_EQ(list->hardpoints[2], nullptr);
    EXPECT_NE(list->hardpoints[3], nullptr) << "the part is stored without a weapon";
    EXPECT_EQ(list->weapons[3], nullptr);
    // Bits are set only for slots 0 and 1, where a weapon was built. Slot 3 has a part but no
    // weapon class, and slot 2 has no name.
    EXPECT_EQ(list->present, 0x3u);
    EXPECT_EQ(list->enabled, 0x3u);
    // The part made with kSpecialHardpointType is what makes special read 1 here.
    EXPECT_EQ(list->special, 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"build gun on hpa_deep", "build cannon on HPB_spec"}));
    // A name whose part exists but which has no weapon class raises no warning.
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
}

TEST_F(GameObjectTest, MissingHardpointsAndFailedWeaponsWarnAndTheObjectIsStillBuilt) {
    GameObjectClass& cls = NewClass();
    std::memcpy(cls.defName, "avtank01", 8);
    FakeWeaponClass gun{"gun"};
    FakeWeaponClass broken{"broken"};
    std::memcpy(cls.hardpointNames[1], "hpx", 3);
    std::memcpy(cls.hardpointNames[2], "hpy", 3);
    // Slot 1 has a class but no matching part, and slot 2 finds "hpy1" by its first three
    // characters but the build fails. Each of these two warns. Slot 4 has neither a part nor a
    // class and stays silent.
    std::memcpy(cls.hardpointNames[4], "hpz", 3);  // no part and no weapon class: silent
    cls.weaponClasses[1] = AsClass(&gun);
    cls.weaponClasses[2] = AsClass(&broken);
    Entity* root = NewRoot();
    NewPart(root, "hpy1");
    GameObject* object = Build(cls, root);
    ASSERT_NE(object, nullptr);

    const auto& boxes = Plat_MessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Object 'avtank01' slot #1: no hardpoint named 'hpx'");
    // Warnings name the definition and the zero-based slot. The failed weapon's part is still
    // stored, as the last check shows.
    EXPECT_EQ(boxes[1].text, "Object 'avtank01' slot #2: couldn't add weapon 'broken' to hardpoint 'hpy'");
    EXPECT_EQ(object->hardpoints->present, 0u);
    EXPECT_NE(object->hardpoints->hardpoints[2], nullptr);
}

TEST_F(GameObjectTest, TheEnabledMaskKeepsOnlyPresentWeapons) {
    HardpointList list(nullptr);
    FakeWeapon w{1};
    list.SetWeapon(2, nullptr, reinterpret_cast<Weapon*>(&w));
    // Slot 7 is outside the accepted range, so present only gains bit 2 (0x4).
    list.SetWeapon(7, nullptr, reinterpret_cast<Weapon*>(&w));  // refused
    // SetEnabled masks its argument with present: 0x1F becomes 0x4.
    list.SetEnabled(0x1F);
    EXPECT_EQ(list.present, 0x4u);
    EXPECT_EQ(list.enabled, 0x4u);
    // Clearing the weapon clears its present bit, and the enabled bit goes with it.
    list.SetWeapon(2, nullptr, nullptr);
    EXPECT_EQ(list.present, 0u);
    EXPECT_EQ(list.enabled, 0u);
}

TEST_F(GameObjectTest, TheCommandListDropsTheSelectionWhenTheSelectedEntryChanges) {
    CommandList list;
    // Set takes an index, a command code and an enabled flag. Selected returns the code at the
    // selected index.
    list.Set(3, 14, true);
    list.selected = 3;
    EXPECT_EQ(list.Selected(), 14);
    list.Set(3, 14, false);  // same value: the selection stays
    EXPECT_EQ(list.selected, 3);
    EXPECT_FALSE(list.IsEnabled(3));
    // A different code at the selected index drops the selection, and Selected then answers 0.
    list.Set(3, 15, true);
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.Selected(), 0);
    // Index 11 is outside the list. The call is ignored rather than written, and Clear then resets
    // the mask and the codes.
    list.Set(11, 1, true);  // outside
    list.Clear();
    EXPECT_EQ(list.enabledMask, 0u);
    EXPECT_EQ(list.codes[3], 0);
}

// ---- teams --------------------------------------------------------------------------------

TEST_F(GameObjectTest, TeamSlotsComeFromTheClassRangeAndTheUserAlwaysTakesSlotZero) {
    GameObjectClass& ranged = NewClass();
    ranged.teamSlotFirst = 25;
    ranged.teamSlotLast = 26;
    GameObjectClass& plain = NewClass();  // range -1, -1
    GameObjectClass& halfRange = NewClass();
    halfRange.teamSlotFirst = 5;  // last stays -1

    GameObject* user = Build(plain, 1, kEntityUser);
    // The user's object takes slot 0 whatever its class range says, and its command selection
    // starts at entry 0.
    user->SetTeam(1);
    EXPECT_EQ(user->teamSlot, 0);
    EXPECT_EQ(TeamRecord::Get(1)->GetSlot(0), user);
    EXPECT_EQ(user->commands.selected, 0);

    GameObject* a = Build(ranged);
    GameObject* b = Build(ranged);
    GameObject* c = Build(ranged);
    GameObject* d = Build(plain);
    GameObject* e = Build(halfRange);
    // The ranged class hands out 25 and 26 in joining order, so c finds its range full. A class
    // range of -1, -1 gets no slot, and neither does a half-set range of 5, -1.
    for (GameObject* o : {a, b, c, d, e}) o->SetTeam(1);
    EXPECT_EQ(a->teamSlot, 25);
    EXPECT_EQ(b->teamSlot, 26);
    EXPECT_EQ(c->teamSlot, -1) << "range full";
    EXPECT_EQ(d->teamSlot, -1);
    EXPECT_EQ(e->teamSlot, -1);
    EXPECT_EQ(a->teamRecord, TeamRecord::Get(1));
    // The team number is also written into the entity flags, in the bits covered by
    // kEntityTeamMask.
    EXPECT_EQ(a->entity->flags & kEntityTeamMask, 1u << kEntityTeamShift);
    int taken = 0;
    for (GameObject* slot : TeamRecord::Get(1)->slots) taken += slot != nullptr;
    // The 3 taken slots are the user's, a's and b's.
    EXPECT_EQ(taken, 3);

    // Leaving clears all three team fields and reports the handle to the cockpit seam. That frees
    // slot 25, which c then takes on ChangeTeam.
    a->LeaveTeam();
    EXPECT_EQ(TeamRecord::Get(1)->GetSlot(25), nullptr);
    EXPECT_EQ(a->team, -1);
    EXPECT_EQ(a->teamSlot, -1);
    EXPECT_EQ(a->teamRecord, nullptr);
    EXPECT_EQ(g_log.back(), "drop " + std::to_string(a->GetObjHandle()));
    c->ChangeTeam(1);
    EXPECT_EQ(c->teamSlot, 25);
}

TEST_F(GameObjectTest, LeavingATeamFreesOnlyASlotTheObjectStillHolds) {
    GameObjectClass& cls = NewClass();
    cls.teamSlotFirst = 0;
    cls.teamSlotLast = 0;
    GameObject* unit = Build(cls);
    unit->SetTeam(1);
    ASSERT_EQ(unit->teamSlot, 0);
    GameObject* user = Build(NewClass(), 1, kEntityUser);
    // The user takes slot 0 away from unit, but unit's own teamSlot still reads 0.
    user->SetTeam(1);  // the user's object takes slot 0 over
    // LeaveTeam and the destructor both have to check that the slot still holds this object.
    // Otherwise they would clear the user's slot.
    unit->LeaveTeam();
    EXPECT_EQ(TeamRecord::Get(1)->GetSlot(0), user);
    delete unit;
    EXPECT_EQ(TeamRecord::Get(1)->GetSlot(0), user);
}

TEST_F(GameObjectTest, TeamRelationsNeedATeamAboveZeroAndARecord) {
    GameObjectClass& cls = NewClass();
    GameObject* a = Build(cls, 1);
    GameObject* b = Build(cls, 2);
    // With no team record yet, even the object's own team number is not an ally.
    EXPECT_FALSE(a->IsAllyTeam(1)) << "no record before joining";
    a->SetTeam(1);
    b->SetTeam(2);
    TeamRecord::Get(1)->AddAlly(3);
    struct Case {
        int32_t t;
        bool ally, enemy;
    } cases[] = {{0, false, false}, {-1, false, false}, {1, true, false}, {2, false, true}, {3, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(a->IsAllyTeam(c.t), c.ally) << c.t;
        EXPECT_EQ(a->IsEnemyTeam(c.t), c.enemy) << c.t;
    }
    EXPECT_TRUE(a->IsEnemy(b));
    // IsAlly and IsEnemy on an object go by its perceived team, so b, disguised as team 1, reads
    // as an ally.
    b->SetPerceivedTeam(1);  // disguised
    EXPECT_TRUE(a->IsAlly(b));
    EXPECT_FALSE(a->IsAlly(nullptr));
    EXPECT_FALSE(a->IsEnemy(nullptr));
}

TEST_F(GameObjectTest, TeamColoursFollowTheRelationToTheUsersTeam) {
    GameObject_SetColourPair(kColoursNeutral, 1, 2);
    GameObject_SetColourPair(kColoursOwn, 3, 4);
    GameObject_SetColourPair(kColoursAlly, 5, 6);
    // Each colour kind stores a pair, and the test expects the second colour to be the first plus
    // one.
    GameObject_SetColourPair(kColoursEnemy, 7, 8);
    GameObject_SetColourPair(kColoursPowerUp, 9, 10);
    GameObjectClass& cls = NewClass();
    Build(cls, 1, kEntityUser);
    TeamRecord::Get(1)->AddAlly(4);
    struct Case {
        int32_t team;
        int32_t type;
        uint32_t first;
    } cases[] = {{0, 0, 1}, {1, 0, 3}, {4, 0, 5}, {2, 0, 7}, {2, kTypePowerUp, 9}};
    for (const Case& c : cases) {
        GameObject* o = Build(cls);
        o->entity->type = c.type;
        o->SetTeam(c.team);
        EXPECT_EQ(o->teamColours[0], c.first) << c.team << "/" << c.type;
        EXPECT_EQ(o->teamColours[1], c.first + 1);
    }
    // The colour table is global. It is zeroed here so these values do not reach later tests.
    for (int k = 0; k < 5; ++k) GameObject_SetColourPair(static_cast<TeamColourKind>(k), 0, 0);
}

TEST_F(GameObjectTest, MakeUserHandsTheUserOverAndReleasesThePreviousObject) {
    // Static so the captureless lambda on the next line can store into it.
    static CountingProcess* made = nullptr;
    Seam_Ai().createUserProcess = [](GameObject*) -> sObject* { return made = new CountingProcess(); };
    GameObjectClass& cls = NewClass();
    GameObject* first = Build(cls, 1, kEntityUser);
    first->SetTeam(1);
    GameObject* second = Build(cls, 1);
    second->SetAiProcess(new CountingProcess());
    second->SetTeam(1);
    EXPECT_EQ(CountingProcess::live, 1);

    // MakeUser replaces the AI process with the one from createUserProcess and deletes the old
    // one, so live stays at 1.
    sObject* process = second->MakeUser();
    EXPECT_EQ(process, made);
    EXPECT_EQ(second->aiProcess, made);
    EXPECT_EQ(CountingProcess::live, 1) << "the old AI process was deleted";
    EXPECT_EQ(GameObject_GetUser(), second);
    EXPECT_EQ(Entities_GetUser(), second->record);
    EXPECT_TRUE(second->entity->flags & kEntityUser);
    EXPECT_FALSE(first->entity->flags & kEntityUser);
    EXPECT_EQ(second->teamSlot, 0);
    EXPECT_EQ(first->team, 1);
    // The previous user's object keeps its team but loses slot 0 to the new user.
    EXPECT_EQ(first->teamSlot, -1);
    EXPECT_FALSE(second->CanTakeAiOrders()) << "the user's object takes no AI orders";
    delete second;
    EXPECT_EQ(CountingProcess::live, 0);
}

TEST_F(GameObjectTest, AiOrdersNeedAProcessAnIdleCommandAndALiveObject) {
    GameObject* o = Build(NewClass());
    EXPECT_FALSE(o->CanTakeAiOrders());
    o->SetAiProcess(new CountingProcess());
    EXPECT_TRUE(o->CanTakeAiOrders());
    // Any nonzero current-command priority blocks AI orders, as does the dead flag below.
    o->curCmd.priority = 1;
    EXPECT_FALSE(o->CanTakeAiOrders());
    o->curCmd.priority = 0;
    o->entity->flags |= kEntityDead;
    EXPECT_FALSE(o->CanTakeAiOrders());
}

// ---- health and ammunition ----------------------------------------------------------------

TEST_F(GameObjectTest, HealthIsCutToTheMaximumWithNoLowerBound) {
    GameObject* o = Build(NewClass(200, 0));
    // 200 - 50 = 150, for a ratio of 150 / 200 = 0.75.
    o->AddHealth(-50.0f);
    EXPECT_FLOAT_EQ(o->curHealth, 150.0f);
    EXPECT_FLOAT_EQ(o->healthRatio, 0.75f);
    o->AddHealth(1000.0f);
    EXPECT_FLOAT_EQ(o->curHealth, 200.0f);
    // Damage is not floored: 200 - 500 = -300, for a ratio of -1.5.
    o->AddHealth(-500.0f);
    EXPECT_FLOAT_EQ(o->curHealth, -300.0f);
    EXPECT_FLOAT_EQ(o->GetHealthRatio(), -1.5f);

    GameObject* none = Build(NewClass(0, 0));
    // With a maximum of 0, both changes leave health at 0 and the ratio stays 1.
    none->AddHealth(-10.0f);
    none->AddHealth(10.0f);
    EXPECT_FLOAT_EQ(none->curHealth, 0.0f);
    EXPECT_FLOAT_EQ(none->healthRatio, 1.0f);
}

TEST_F(GameObjectTest, InvulnerabilityProtectsOnlyTheUsersObjectOutsideNetworkGames) {
    GameObjectClass& cls = NewClass(100, 0);
    GameObject* user = Build(cls, 1, kEntityUser);
    GameObject* other = Build(cls);
    // With cheat bit 0x8 set, damage and maximum-health cuts to the user's object are ignored,
    // while other objects still take damage.
    SetCheats(0x8);
    user->AddHealth(-40.0f);
    user->SetMaxHealth(0.0f);
    other->AddHealth(-40.0f);
    EXPECT_FLOAT_EQ(user->curHealth, 100.0f);
    EXPECT_FLOAT_EQ(user->maxHealth, 100.0f);
    EXPECT_FLOAT_EQ(other->curHealth, 60.0f);
    // The heal is applied but then capped at the maximum of 100. Raising the maximum to 150 is
    // still accepted.
    user->AddHealth(10.0f);  // healing still counts
    user->SetMaxHealth(150.0f);
    EXPECT_FLOAT_EQ(user->maxHealth, 150.0f);

    Seam_Net().isNetworkGame = [] { return true; };
    user->AddHealth(-40.0f);
    // Once the network seam reports a network game, the same 40 of damage brings the user from 100
    // to 60.
    EXPECT_FLOAT_EQ(user->curHealth, 60.0f);
}

TEST_F(GameObjectTest, AmmunitionHasNoLowerBoundAndNothingChangesWithoutAMaximum) {
    GameObject* o = Build(NewClass(10, 20));
    // AddAmmo returns the new amount: 20 - 5 = 15, for a ratio of 15 / 20 = 0.75.
    EXPECT_EQ(o->AddAmmo(-5), 15);
    EXPECT_FLOAT_EQ(o->GetAmmoRatio(), 0.75f);
    EXPECT_EQ(o->AddAmmo(100), 20);
    // 20 - 30 = -10. There is no floor, so the ratio is -0.5.
    EXPECT_EQ(o->AddAmmo(-30), -10);
    EXPECT_FLOAT_EQ(o->ammoRatio, -0.5f);
    // Adding INT32_MIN to -10 would overflow an int32. The expected result is INT32_MIN itself, so
    // the sum saturates.
    EXPECT_EQ(o->AddAmmo(INT32_MIN), INT32_MIN) << "a huge spend does not wrap round";

    GameObject* none = Build(NewClass(10, 0));
    // With a maximum of 0, ammunition never moves from 0, and each call returns 0.
    EXPECT_EQ(none->AddAmmo(5), 0);
    EXPECT_EQ(none->AddAmmo(-5), 0);
    EXPECT_EQ(none->curAmmo, 0);
    EXPECT_FLOAT_EQ(none->ammoRatio, 0.0f);
}

TEST_F(GameObjectTest, UnlimitedAmmunitionAnswersOneForTheUsersSpending) {
    GameObject* user = Build(NewClass(10, 20), 1, kEntityUser);
    SetCheats(0x4);
    // With cheat bit 0x4, the user's spending returns 1 and leaves the count at 20. A zero change
    // returns 1 as well.
    EXPECT_EQ(user->AddAmmo(-5), 1);
    EXPECT_EQ(user->curAmmo, 20);
    EXPECT_EQ(user->AddAmmo(0), 1);
    SetCheats(0);
    EXPECT_EQ(user->AddAmmo(-5), 15);
}

// ---- commands -----------------------------------------------------------------------------

TEST_F(GameObjectTest, APendingCodeOfOneIsConsumedAndTheCurrentCommandStays) {
    GameObject* o = Build(NewClass());
    // Sets the pending command: code 3, a path toward (50, 60) and parameter 7. AcceptCommand then
    // moves it to current and returns its code.
    o->SetCommandPosition(3, Vector{50, 0, 60}, 7);
    EXPECT_EQ(o->AcceptCommand(), 3);
    AiPath* current = o->curCmd.where;
    ASSERT_NE(current, nullptr);
    o->SetCommand(kCmdConsumed);
    // For this code, AcceptCommand clears the pending slot but leaves the current command and its
    // path untouched.
    EXPECT_EQ(o->AcceptCommand(), kCmdConsumed);
    EXPECT_EQ(o->nextCmd.what, kCmdNone);
    EXPECT_EQ(o->curCmd.what, 3);
    EXPECT_EQ(o->curCmd.where, current);
    EXPECT_EQ(o->curCmd.param, 7);
}

TEST_F(GameObjectTest, AcceptingMovesThePendingCommandAndItsPathToCurrent) {
    GameObjectClass& cls = NewClass();
    GameObject* o = Build(cls);
    GameObject* target = Build(cls);
    o->SetPosition(Vector{1, 2, 3});
    target->SetPosition(Vector{10, 0, 20});
    o->SetCommandPosition(3, Vector{5, 0, 6}, 0);
    o->AcceptCommand();
    // Written between the two orders. SetCommandObject does not reset value, and AcceptCommand
    // leaves it behind in nextCmd.
    o->nextCmd.value = 2.5f;
    o->SetCommandObject(4, target);
    // One path belongs to the accepted current command and one to the new pending order aimed at
    // the target.
    EXPECT_EQ(g_pathsLive, 2);
    EXPECT_EQ(o->AcceptCommand(), 4);
    EXPECT_EQ(g_pathsLive, 1) << "the old current path is freed";
    EXPECT_EQ(o->curCmd.who, target->GetObjHandle());
    EXPECT_EQ(o->GetCommandTarget(), target);
    const Vector point = o->GetCommandPoint();
    EXPECT_FLOAT_EQ(point.x, 1.0f);
    EXPECT_FLOAT_EQ(point.y, 0.0f);
    EXPECT_FLOAT_EQ(point.z, 3.0f);
    // The pending path runs from o's position to the target's: x 10, with z 20.
    EXPECT_FLOAT_EQ(o->curCmd.where->to.x, 10.0f);
    EXPECT_EQ(o->nextCmd.what, 0);
    EXPECT_EQ(o->nextCmd.where, nullptr);
    EXPECT_FLOAT_EQ(o->nextCmd.value, 2.5f) << "the float value is left";

    target->entity->flags |= kEntityDead;
    // A target marked dead is no longer returned, even though curCmd.who still holds its handle.
    EXPECT_EQ(o->GetCommandTarget(), nullptr);
    // ClearCommand frees the current path. With no path left, the command point reads 0.
    o->ClearCommand();
    EXPECT_EQ(g_pathsLive, 0);
    EXPECT_EQ(o->curCmd.what, 0);
    EXPECT_EQ(o->GetCommandPoint().x, 0.0f);
}

TEST_F(GameObjectTest, OrdersReplaceThePendingCommandAndFreeItsPath) {
    GameObject* o = Build(NewClass());
    GameObject* target = Build(NewClass());
    o->SetCommandObjectPosition(4, target, Vector{7, 0, 8}, 1.5f);
    EXPECT_EQ(o->nextCmd.who, target->GetObjHandle());
    EXPECT_FLOAT_EQ(o->nextCmd.value, 1.5f);
    EXPECT_FLOAT_EQ(o->nextCmd.where->to.z, 8.0f);
    // A parameter order replaces the pending command, freeing its path and clearing who.
    o->SetCommandParameter(21, 99);
    EXPECT_EQ(g_pathsLive, 0);
    EXPECT_EQ(o->nextCmd.what, 21);
    EXPECT_EQ(o->nextCmd.param, 99);
    EXPECT_EQ(o->nextCmd.who, 0u);

    // With a null target, only the code is stored and no path is made.
    o->SetCommandObject(4, nullptr);  // no target: a plain command
    EXPECT_EQ(o->nextCmd.what, 4);
    EXPECT_EQ(o->nextCmd.where, nullptr);

    // The info is built with priority 2, param 3, target's handle and a path made directly through
    // NewPath.
    AiCmdInfo info{2, 5, target->GetObjHandle(), NewPath({0, 0}, {1, 1}), 0.0f, 3};
    o->SetNextCmdInfo(info);
    // The second call passes the path the pending command already owns. It must not be freed
    // before being stored again, or the count below would reach 0 early.
    o->SetNextCmdInfo(info);  // the same path again is not freed under itself
    EXPECT_EQ(g_pathsLive, 1);
    EXPECT_EQ(o->nextCmd.priority, 2);
    // An empty info frees the held path, bringing the count to 0.
    o->SetNextCmdInfo(AiCmdInfo{});
    EXPECT_EQ(g_pathsLive, 0);
}

// ---- hits and damage ----------------------------------------------------------------------

TEST_F(GameObjectTest, AHitSetsTheTimesOfItsKindAndAnAttackRevealsTheAttacker) {
    GameObjectClass& cls = NewClass();
    GameObject* victim = Build(cls, 1);
    GameObject* shooter = Build(cls, 2);
    GameObject* friendly = Build(cls, 1);
    victim->SetTeam(1);
    shooter->SetTeam(2);
    friendly->SetTeam(1);
    shooter->SetPerceivedTeam(1);  // disguised
    // A separate entity carries the shot. The DamageInfo names shooter->entity as the source and
    // this bullet as the carrier.
    Entity* bullet = NewRoot(2, kEntityUser, false);
    // Any hit clears hitWord, as the next check expects.
    victim->hitWord = 0x55;

    const float t4 = SetNow(4.0f);
    DamageInfo shot{shooter->entity, bullet, kDamageUserSide, kNoPlayer, 10.0f};
    // A user-side shot from an enemy sets both playerShot and enemyShot. It also records the
    // shooter, records the hit on the shooter's side, and ends the shooter's disguise.
    victim->NoteHit(shot);
    EXPECT_EQ(victim->hitWord, 0u);
    EXPECT_FLOAT_EQ(victim->playerShot, t4);
    EXPECT_FLOAT_EQ(victim->enemyShot, t4);
    EXPECT_FLOAT_EQ(victim->friendShot, kNeverTime);
    EXPECT_EQ(victim->lastShooter, shooter->GetObjHandle());
    EXPECT_EQ(shooter->lastHitTarget, victim->GetObjHandle());
    EXPECT_FLOAT_EQ(shooter->lastHitTime, t4);
    EXPECT_EQ(shooter->perceivedTeam, 2) << "attacking reveals the disguise";
    EXPECT_EQ(g_log, std::vector<std::string>{"under attack"});

    const float t5 = SetNow(5.0f);
    DamageInfo friendlyShot{friendly->entity, bullet, 0, kNoPlayer, 1.0f};
    // A shot from a same-team object sets friendShot and replaces lastShooter, but leaves
    // playerShot at 4.
    victim->NoteHit(friendlyShot);
    EXPECT_FLOAT_EQ(victim->friendShot, t5);
    EXPECT_FLOAT_EQ(victim->playerShot, t4);
    EXPECT_EQ(victim->lastShooter, friendly->GetObjHandle());

    const float t6 = SetNow(6.0f);
    DamageInfo ram;
    // SetSourceEntity fills in an impact kind, so the hit is counted as a collision: enemyCollide
    // is set, while lastShooter keeps its previous value.
    ram.SetSourceEntity(shooter->entity);
    victim->NoteHit(ram);
    EXPECT_FLOAT_EQ(victim->enemyCollide, t6);
    EXPECT_FLOAT_EQ(victim->playerCollide, kNeverTime);
    EXPECT_EQ(victim->lastShooter, friendly->GetObjHandle()) << "a collision names no shooter";

    const float t7 = SetNow(7.0f);
    DamageInfo bump;
    bump.SetSourceEntity(friendly->entity);
    victim->NoteHit(bump);
    EXPECT_FLOAT_EQ(victim->friendCollide, t7);

    const float t8 = SetNow(8.0f);
    DamageInfo ground{};
    // A zero-initialised DamageInfo has no source, so it is taken as a ground collision.
    victim->NoteHit(ground);
    EXPECT_FLOAT_EQ(victim->groundCollide, t8);
    // Across the five hits, "under attack" is reported once, for the enemy shot.
    EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(GameObjectTest, TheSourceFillerTakesTheEntitysFlagsAndItsOwnersPlayer) {
    GameObject* o = Build(NewClass(), 1, kEntityUser | 0x20);
    o->playerId = 7;
    // Every field starts with a value SetSourceEntity must overwrite. 0xFFFF is replaced rather
    // than added to.
    DamageInfo d{nullptr, nullptr, 0xFFFF, 0, 99.0f};
    d.SetSourceEntity(o->entity);
    EXPECT_EQ(d.source, o->entity);
    EXPECT_EQ(d.carrier, o->entity);
    // The entity carries the user flag and 0x20, giving 0x38. Later, 0x20 alone also gives 0x38,
    // so the user flag adds nothing to kind.
    EXPECT_EQ(d.kind, 0x38u) << "impact, bit 4 and bit 5";
    EXPECT_EQ(d.playerId, 7);
    EXPECT_FLOAT_EQ(d.amount, 0.0f);
    Entity* loose = NewRoot(0, 0, false);
    d.SetSourceEntity(loose);
    EXPECT_EQ(d.kind, 0x08u);
    // A root with no owning object has no player, so the player id falls back to kNoPlayer.
    EXPECT_EQ(d.playerId, kNoPlayer);
    loose->flags = 0x20;
    d.SetSourceEntity(loose);
    EXPECT_EQ(d.kind, 0x38u) << "flag 0x20 alone sets bits 4 and 5";
}

TEST_F(GameObjectTest, DamageIsScaledByDifficultyForTheUsersSideOnly) {
    // Static so the captureless seam lambda can read it while the loop changes it.
    static int difficulty = 2;
    Seam_Missions().difficulty = [] { return difficulty; };
    GameObjectClass& cls = NewClass();
    GameObject* user = Build(cls, 1, kEntityUser);
    GameObject* ally = Build(cls, 1);
    GameObject* enemy = Build(cls, 2);
    for (GameObject* o : {user, ally}) o->SetTeam(1);
    enemy->SetTeam(2);
    Entity* userShot = NewRoot(1, kEntityUser, false);
    Entity* allyShot = NewRoot(1, 0, false);
    Entity* enemyShot = NewRoot(2, 0, false);

    struct Case {
        const char* what;
        GameObject* target;
        Entity* owner;
        uint16_t kind;
        float factor[3];  // at difficulty 0, 1, 2
    } cases[] = {
        {"enemy shoots the user", user, enemyShot, 0, {0.5f, 0.75f, 1.0f}},
        {"ally shoots the user", user, allyShot, 0, {0.0f, 0.5f, 1.0f}},
        {"the ground hurts the user", user, nullptr, 0, {0.5f, 0.75f, 1.0f}},
        {"user shoots an enemy", enemy, userShot, kDamageUserSide, {1.5f, 1.25f, 1.0f}},
        {"user shoots an ally", ally, userShot, kDamageUserSide, {0.0f, 0.5f, 1.0f}},
        {"enemy shoots an ally", ally, enemyShot, 0, {1.0f, 1.0f, 1.0f}},
    };
    for (difficulty = 0; difficulty <= 2; ++difficulty) {
        for (const Case& c : cases) {
            DamageInfo d{c.owner, c.owner, static_cast<uint16_t>(kDamageImpact | c.kind), kNoPlayer, 100.0f};
            c.target->ScaleDamage(d);
            EXPECT_FLOAT_EQ(d.amount, 100.0f * c.factor[difficulty]) << c.what << " at difficulty " << difficulty;
        }
    }
    difficulty = 0;
    Seam_Net().isNetworkGame = [] { return true; };
    DamageInfo d{enemyShot, enemyShot, kDamageImpact, kNoPlayer, 100.0f};
    user->ScaleDamage(d);
    // At difficulty 0 this enemy shot would become 50 outside a network game.
    EXPECT_FLOAT_EQ(d.amount, 100.0f) << "no scaling in a network game";
}

// ---- placement ----------------------------------------------------------------------------

TEST_F(GameObjectTest, MovingTheObjectMovesItsSphereAndTheRecordsBox) {
    GameObject* o = Build(NewClass());
    o->record->localCentre = Vector{0, 1, 0};
    o->record->radius = 2.0f;
    // The reported position is the entity's position plus localCentre: y 20 + 1 = 21. The record's
    // box is that centre plus or minus the radius 2: x 10 - 2 = 8, z 30 + 2 = 32.
    o->SetPosition(Vector{10, 20, 30});
    EXPECT_FLOAT_EQ(o->GetPosition().y, 21.0f);
    EXPECT_DOUBLE_EQ(o->entity->local.posit.x, 10.0);
    EXPECT_FLOAT_EQ(o->record->boxMin.x, 8.0f);
    EXPECT_FLOAT_EQ(o->record->boxMax.z, 32.0f);
    Matrix m = kIdentityMatrix;
    m.up = Vector{0, 0, 1};
    m.front = Vector{0, -1, 0};
    m.posit = DVector{1, 1, 1};
    // With up along +z, localCentre (0, 1, 0) is turned onto z, so pos = (1, 1, 1) + (0, 0, 1): z
    // 2 and y 1.
    o->SetMatrix(m);
    EXPECT_FLOAT_EQ(o->pos.z, 2.0f);
    EXPECT_FLOAT_EQ(o->pos.y, 1.0f);

    // |(3, 0, 4)| = 5, so invSpeed = 1 / 5 = 0.2.
    o->SetVelocity(Vector{3, 0, 4});
    EXPECT_FLOAT_EQ(o->euler.speed, 5.0f);
    EXPECT_FLOAT_EQ(o->euler.invSpeed, 0.2f);
    o->SetVelocity(Vector{0, 0, 0});
    EXPECT_FLOAT_EQ(o->euler.invSpeed, 1e30f);
}

TEST_F(GameObjectTest, SettersKeepHandlesLabelsAndAttackers) {
    GameObject* o = Build(NewClass());
    GameObject* other = Build(NewClass());
    other->playerId = 12;
    o->SetTarget(other);
    EXPECT_EQ(o->target, other->GetObjHandle());
    EXPECT_EQ(GameObject_TargetOfEntity(o->entity), other);
    o->SetTarget(nullptr);
    EXPECT_EQ(o->target, 0u);
    // The attacker's player id is copied with its handle. A null attacker resets both, to 0 and
    // kNoPlayer.
    o->SetLastAttacker(other);
    EXPECT_EQ(o->lastAttacker, other->GetObjHandle());
    EXPECT_EQ(o->lastAttackerPlayer, 12);
    o->SetLastAttacker(nullptr);
    EXPECT_EQ(o->lastAttacker, 0u);
    EXPECT_EQ(o->lastAttackerPlayer, kNoPlayer);
    o->SetLabel("first");
    // A new label replaces the old one, and null clears it.
    o->SetLabel("second");
    EXPECT_STREQ(o->label, "second");
    o->SetLabel(nullptr);
    EXPECT_EQ(o->label, nullptr);

    Entity* part = NewPart(o->entity, "part");
    // A child part resolves to its owning object through each of these lookups.
    EXPECT_EQ(GameObject_FromEntity(part), o);
    EXPECT_EQ(GameObject_HandleOfEntity(part), o->GetObjHandle());
    EXPECT_EQ(GameObject_EntityFromHandle(o->GetObjHandle()), o->entity);
    // At the default illumination the part reads unlit, and at 0.5 it reads lit.
    EXPECT_FALSE(GameObject_EntityIsLit(part));
    o->illumination = 0.5f;
    EXPECT_TRUE(GameObject_EntityIsLit(part));
    o->RequestRecycle();
    EXPECT_TRUE(o->IsRecycleRequested());
}

// ---- teardown -----------------------------------------------------------------------------

TEST_F(GameObjectTest, TearDownTakesTheObjectOutOfTheWorldAndItsSlotBack) {
    // The craft row's free function destroys the object its body names, as the kinds do.
    Classfnc_Owners().destroyPhysOwner = [](void* owner) { delete static_cast<GameObject*>(owner); };
    RecordingHook hook;
    PhaseHook_Clear();
    PhaseHook_Register(&hook);
    GameObjectClass& cls = NewClass();
    FakeWeaponClass gun{"gun"};
    std::memcpy(cls.hardpointNames[0], "hpa", 3);
    cls.weaponClasses[0] = AsClass(&gun);
    cls.teamSlotFirst = 10;
    cls.teamSlotLast = 10;
    Entity* root = NewRoot();
    NewPart(root, "hpa");
    GameObject* o = Build(cls, root);
    o->SetTeam(1);
    // Setting up a weapon, a team slot, an AI process, a command path and a physics body lets a
    // single TearDown show all five being released.
    o->SetAiProcess(new CountingProcess());
    o->SetCommandPosition(3, Vector{1, 0, 1}, 0);
    auto* body = PhysBody_New();
    body->owner = o;
    root->type = kTypeCraft;
    root->classData = body;
    const uint32_t handle = o->GetObjHandle();
    const int freeBefore = GameObject_PoolFreeCount();
    // Clearing the log drops the entries from the build and the hook, leaving only what TearDown
    // writes.
    g_log.clear();

    o->TearDown();
    PhaseHook_Clear();
    // The hook runs first, while the object still reads alive. The weapon is then destroyed, and
    // the handle is dropped last.
    EXPECT_EQ(g_log, (std::vector<std::string>{"removed alive", "destroy weapon", "drop " + std::to_string(handle)}));
    EXPECT_EQ(CountingProcess::live, 0);
    EXPECT_EQ(TeamRecord::Get(1)->GetSlot(10), nullptr);
    EXPECT_EQ(Entities_FindRecord(root), nullptr);
    EXPECT_EQ(GameObject::FromHandleRaw(handle), nullptr);
    // The pool gains back the object's entry.
    EXPECT_EQ(GameObject_PoolFreeCount(), freeBefore + 1);
    EXPECT_TRUE(GameObject_List().empty());
}

TEST_F(GameObjectTest, ExplodingScrapTearsItDownWhileOtherKindsOnlyDie) {
    GameObjectClass& plain = NewClass();
    GameObject* o = Build(plain);
    o->ownership = kNetOwnedHere;
    o->pilotClass = &plain;
    const uint32_t handle = o->GetObjHandle();
    // A plain object is only marked by Explode: pilot class and network ownership are cleared and
    // flag bits 0x280 are set. FromHandle then refuses the handle, but FromHandleRaw still finds
    // the object.
    o->Explode();
    EXPECT_EQ(o->pilotClass, nullptr);
    EXPECT_EQ(o->ownership, kNetUnowned);
    EXPECT_EQ(o->entity->flags & 0x280u, 0x280u);
    EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
    EXPECT_EQ(GameObject::FromHandleRaw(handle), o);

    GameObjectClass& scrap = NewClass();
    scrap.signature = Signature("SCRP");
    GameObject* s = Build(scrap);
    const uint32_t scrapHandle = s->GetObjHandle();
    Entity* root = s->entity;
    root->type = kTypeCraft;
    auto* body = PhysBody_New();
    body->owner = s;
    root->classData = body;
    Classfnc_Owners().destroyPhysOwner = [](void* owner) { delete static_cast<GameObject*>(owner); };
    // An object whose class carries the scrap signature is torn down instead, so even the raw
    // lookup finds nothing.
    s->Explode();
    EXPECT_EQ(GameObject::FromHandleRaw(scrapHandle), nullptr);
}

}  // namespace
