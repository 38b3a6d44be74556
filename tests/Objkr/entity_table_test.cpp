/*
 * Tests the entity table, a fixed array of records for root entities, together with its used
 * count, instance numbering, name lookup, user record, add and remove listener lists and the hooks
 * it calls through Objkr_Services. Listener functions append to the shared g_calls log, which
 * SetUp clears, so each test compares exactly the calls it caused and their order. Entities_Remove
 * clears a record but leaves the entity to the caller to release, while RemoveAll releases every
 * root. Reset forgets roots without releasing them. The world-seam test checks that registration
 * through Seam_World reaches the same lists and restores the seam afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "objkr_fixture.h"
#include "platform/msgbox.h"
#include "core/seams/world.h"
#include "support/exit_trap.h"
#include "Objkr/classfnc.h"
#include "Objkr/entity.h"

namespace {

// Shared log of listener calls, read by the tests in order.
std::vector<std::string> g_calls;

// Logs the record's table index at the time of the add.
void AddA(EntityTableRecord* r) {
    g_calls.push_back("addA:" + std::to_string(Entities_Index(r)));
}
// Logs only whether the record's entity pointer is already set.
void AddB(EntityTableRecord* r) {
    // Listeners run before the world centre is computed and see the entity set.
    g_calls.push_back(std::string("addB:") + (r->entity ? "entity" : "none"));
}
// Logs the index, whether the record still holds its entity, and whether that entity is still
// alive. This shows what removal listeners can still read.
void RemoveC(EntityTableRecord* r) {
    g_calls.push_back("removeC:" + std::to_string(Entities_Index(r)) + (r->entity ? ":set" : ":clear") +
                      (r->entity && r->entity->state == kEntityAlive ? ":alive" : ""));
}
// Logs only its name, for tests that count calls without inspecting the record.
void RemoveD(EntityTableRecord*) {
    g_calls.push_back("removeD");
}
// A do-nothing listener used to fill the lists up to their limit.
void CountOnly(EntityTableRecord*) {}

class EntityTableTest : public ObjkrFixture {
protected:
    void SetUp() override {
        ObjkrFixture::SetUp();
        g_calls.clear();
    }
    // Enters a fresh root with no attached data and no extra sizes.
    EntityTableRecord* AddRoot(const char* name = "thing", int instance = 0) {
        return Entities_Add(NewRoot(name), instance, nullptr, nullptr);
    }
    // The entity is read before Entities_Remove clears the record, then released separately,
    // because removal does not release it.
    void RemoveAndRelease(EntityTableRecord* r) {
        Entity* e = r->entity;
        Entities_Remove(r);
        Entity_Release(e);
    }
};

// A freed slot below the used count is reused before the count grows, so index 3 comes back and
// the count stays 10.
TEST_F(EntityTableTest, FreedRecordBelowTheUsedCountIsTakenFirst) {
    std::vector<EntityTableRecord*> recs;
    for (int i = 0; i < 10; ++i) recs.push_back(AddRoot());
    EXPECT_EQ(Entities_UsedCount(), 10);
    RemoveAndRelease(recs[3]);
    EXPECT_EQ(Entities_UsedCount(), 10);
    EntityTableRecord* again = AddRoot();
    EXPECT_EQ(Entities_Index(again), 3);
    EXPECT_EQ(Entities_UsedCount(), 10);
}

// Freeing index 9 lowers the count only to 9 even though 8 is also free. The next add then takes
// 8.
TEST_F(EntityTableTest, RemovingTheLastRecordShrinksTheUsedCountByOneOnly) {
    std::vector<EntityTableRecord*> recs;
    for (int i = 0; i < 10; ++i) recs.push_back(AddRoot());
    RemoveAndRelease(recs[8]);
    EXPECT_EQ(Entities_UsedCount(), 10);  // not the last one
    RemoveAndRelease(recs[9]);
    EXPECT_EQ(Entities_UsedCount(), 9);  // by one only: record 8 is free but stays below the count
    EntityTableRecord* next = AddRoot();
    EXPECT_EQ(Entities_Index(next), 8);
}

// The extra root never enters the table, so it goes to KeepForRelease. RunForExit catches the exit
// with code 112, and the table stays full.
TEST_F(EntityTableTest, The768thEntityIsAcceptedAndThe769thEndsTheProgramNamingTheLimit) {
    for (int i = 0; i < kEntityTableSize; ++i) ASSERT_NE(AddRoot(), nullptr);
    EXPECT_EQ(Entities_UsedCount(), kEntityTableSize);
    Entity* extra = NewRoot();
    KeepForRelease(extra);
    int code = RunForExit([extra] { Entities_Add(extra, 0, nullptr, nullptr); });
    EXPECT_EQ(code, 112);
    EXPECT_EQ(LastBoxText(),
              "You had exceeded the maximum number of entities allowed (768). Please reduce the size of this "
              "mission and try again");
    EXPECT_EQ(Entities_UsedCount(), kEntityTableSize);
}

// While no record holds the candidate number, asking again gives the same number. Once a record
// takes it, the next request gives the following one.
TEST_F(EntityTableTest, InstanceNumbersRiseAndTheCounterMovesOnlyWhenTheCandidateIsTaken) {
    Entity probe{};
    Entity_SetName(&probe, "avtank");
    uint32_t w1 = Entity_NameWord(&probe, 0), w2 = Entity_NameWord(&probe, 1);

    int first = Entities_NewInstanceNumber(w1, w2);
    EXPECT_EQ(first, Entities_NewInstanceNumber(w1, w2));  // nothing entered yet: same candidate
    AddRoot("avtank", first);
    int second = Entities_NewInstanceNumber(w1, w2);
    EXPECT_EQ(second, first + 1);
    AddRoot("avtank", second);
    int third = Entities_NewInstanceNumber(w1, w2);
    EXPECT_EQ(third, second + 1);

    // Another name starts from the counter as it now stands and finds it free.
    Entity other{};
    // The counter is shared across names, so a new name starts at the current candidate, which no
    // svscout record holds.
    Entity_SetName(&other, "svscout");
    EXPECT_EQ(Entities_NewInstanceNumber(Entity_NameWord(&other, 0), Entity_NameWord(&other, 1)), third);

    EXPECT_NE(Entities_FindByName(w1, w2, first), nullptr);
    EXPECT_NE(Entities_FindByName(w1, w2, second), nullptr);
    EXPECT_EQ(Entities_FindByName(w1, w2, third), nullptr);
}

// A name is compared as the two words Entity_NameWord returns, so a seven-character prefix does
// not match the eight-character name.
TEST_F(EntityTableTest, NamesOfEightCharactersCompareAsTwoWords) {
    AddRoot("abcdefgh", 4);
    Entity probe{};
    Entity_SetName(&probe, "abcdefgh");
    EXPECT_NE(Entities_FindByName(Entity_NameWord(&probe, 0), Entity_NameWord(&probe, 1), 4), nullptr);
    Entity_SetName(&probe, "abcdefg");
    EXPECT_EQ(Entities_FindByName(Entity_NameWord(&probe, 0), Entity_NameWord(&probe, 1), 4), nullptr);
}

// An entity entered with kEntityUser becomes the user record, and removing that record clears it.
TEST_F(EntityTableTest, TheUserRecordIsSetOnEntryAndClearedOnRemoval) {
    Entity* e = NewRoot("player");
    e->flags |= kEntityUser;
    EntityTableRecord* r = Entities_Add(e, 0, nullptr, nullptr);
    EXPECT_EQ(Entities_GetUser(), r);
    Entities_Remove(r);
    EXPECT_EQ(Entities_GetUser(), nullptr);
    Entity_Release(e);
}

// Pairs of (old user, new user) passed to the camera hook.
std::vector<std::pair<EntityTableRecord*, EntityTableRecord*>> g_cameraCalls;
void RecordCameraSetUser(EntityTableRecord* oldUser, EntityTableRecord* newUser) {
    g_cameraCalls.emplace_back(oldUser, newUser);
    // The camera hears of the change before the user record moves.
    EXPECT_EQ(Entities_GetUser(), oldUser);
}

// SetUser sets kEntityUser on the new record's whole tree, parts included, and clears it from the
// old tree. It calls cameraSetUser once per change, including changes to and from no user.
TEST_F(EntityTableTest, SetUserMovesTheUserFlagBetweenTreesAndTellsTheCameraFirst) {
    g_cameraCalls.clear();
    Objkr_Services().cameraSetUser = RecordCameraSetUser;
    EntityTableRecord* a = AddRoot("a");
    EntityTableRecord* b = AddRoot("b");
    Entity* partOfA = Entity_New(a->entity);
    Entity* partOfB = Entity_New(b->entity);

    Entities_SetUser(a);
    EXPECT_TRUE(a->entity->flags & kEntityUser);
    EXPECT_TRUE(partOfA->flags & kEntityUser);
    Entities_SetUser(b);
    EXPECT_FALSE(a->entity->flags & kEntityUser);
    EXPECT_FALSE(partOfA->flags & kEntityUser);
    EXPECT_TRUE(partOfB->flags & kEntityUser);
    EXPECT_EQ(Entities_GetUser(), b);
    Entities_SetUser(nullptr);
    EXPECT_FALSE(b->entity->flags & kEntityUser);
    ASSERT_EQ(g_cameraCalls.size(), 3u);
    EXPECT_EQ(g_cameraCalls[0], std::make_pair(static_cast<EntityTableRecord*>(nullptr), a));
    EXPECT_EQ(g_cameraCalls[1], std::make_pair(a, b));
    EXPECT_EQ(g_cameraCalls[2], std::make_pair(b, static_cast<EntityTableRecord*>(nullptr)));
}

// Reads the first word behind the owner pointer, so a bare uint32_t can stand as the owner in this
// test.
uint32_t OwnerFlags(void* owner) { return *static_cast<uint32_t*>(owner); }

// Entities_UserIsFlagged returns 0 when there is no user, and otherwise tests 0x20 in the value
// the ownerFlags hook returns. Changing objectFlags changes the answer with no further call.
TEST_F(EntityTableTest, UserIsFlaggedReadsFlag0x20OfTheUsersObject) {
    Objkr_Services().ownerFlags = OwnerFlags;
    EXPECT_EQ(Entities_UserIsFlagged(), 0);  // no user
    uint32_t objectFlags = 0x20;
    EntityTableRecord* r = AddRoot();
    r->entity->owner = &objectFlags;
    Entities_SetUser(r);
    EXPECT_EQ(Entities_UserIsFlagged(), 1);
    objectFlags = 0x10;
    EXPECT_EQ(Entities_UserIsFlagged(), 0);
}

// Add listeners run per record in registration order, with the index of the record just entered.
TEST_F(EntityTableTest, NotificationsRunInOrderOfRegistration) {
    ASSERT_TRUE(Entities_AddNotify(AddA));
    ASSERT_TRUE(Entities_AddNotify(AddB));
    ASSERT_TRUE(Entities_AddRemoveNotify(RemoveC));
    ASSERT_TRUE(Entities_AddRemoveNotify(RemoveD));
    EntityTableRecord* r0 = AddRoot();
    EntityTableRecord* r1 = AddRoot();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"addA:0", "addB:entity", "addA:1", "addB:entity"}));

    g_calls.clear();
    // CallRemoveNotify runs the remove listeners without removing anything, so the record still
    // holds a live entity.
    Entities_CallRemoveNotify(r0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"removeC:0:set:alive", "removeD"}));
    g_calls.clear();
    Entity* e1 = r1->entity;
    Entities_Remove(r1);  // listeners see the record before it is cleared
    EXPECT_EQ(g_calls, (std::vector<std::string>{"removeC:1:set:alive", "removeD"}));
    Entity_Release(e1);
}

// RemoveAll notifies from the highest index down, skipping the freed slot 1, before it releases
// each root. The allocator's free count therefore grows by the three roots still held.
TEST_F(EntityTableTest, RemoveAllNotifiesFromTheTopDownBeforeReleasingAndEmptiesTheTable) {
    ASSERT_TRUE(Entities_AddRemoveNotify(RemoveC));
    for (int i = 0; i < 4; ++i) AddRoot();
    EntityTableRecord* r1 = Entities_Record(1);
    Entity* e1 = r1->entity;
    Entities_Remove(r1);
    Entity_Release(e1);
    g_calls.clear();
    int freeBefore = EntityAlloc_FreeCount();

    Entities_RemoveAll();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"removeC:3:set:alive", "removeC:2:set:alive",
                                                 "removeC:0:set:alive"}));
    EXPECT_EQ(Entities_UsedCount(), 0);
    EXPECT_EQ(EntityAlloc_FreeCount(), freeBefore + 3);  // every root released and freed
    EXPECT_EQ(Entities_First(), nullptr);
}

// Each list accepts kEntityNotifyMax entries; one more returns false and raises a single warning
// mentioning "full". Entering a root afterwards shows that full lists still run.
TEST_F(EntityTableTest, ANotificationListHolds51AndRefusesThe52ndWithAWarning) {
    for (int i = 0; i < kEntityNotifyMax; ++i) ASSERT_TRUE(Entities_AddNotify(CountOnly));
    Plat_ClearMessageBoxLog();
    EXPECT_FALSE(Entities_AddNotify(CountOnly));
    EXPECT_EQ(Entities_AddNotifyCount(), kEntityNotifyMax);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_NE(LastBoxText().find("full"), std::string::npos);

    for (int i = 0; i < kEntityNotifyMax; ++i) ASSERT_TRUE(Entities_AddRemoveNotify(CountOnly));
    EXPECT_FALSE(Entities_AddRemoveNotify(CountOnly));
    EXPECT_EQ(Entities_RemoveNotifyCount(), kEntityNotifyMax);
    AddRoot();  // the full lists still run
}

// Reset empties both listener lists, clears the user and the used count, and sets
// EntityAlloc_Counter back to 1, so the next root's id is 1u << 11. Because Reset does not release
// e, both roots are handed to KeepForRelease.
TEST_F(EntityTableTest, ResetEmptiesListsUserAndCountsAndRestartsIds) {
    ASSERT_TRUE(Entities_AddNotify(CountOnly));
    ASSERT_TRUE(Entities_AddRemoveNotify(CountOnly));
    Entity* e = NewRoot();
    e->flags |= kEntityUser;
    Entities_Add(e, 0, nullptr, nullptr);
    // Reset is the mission set-up: the table forgets its roots without releasing them.
    Entities_Reset();
    EXPECT_EQ(Entities_AddNotifyCount(), 0);
    EXPECT_EQ(Entities_RemoveNotifyCount(), 0);
    EXPECT_EQ(Entities_GetUser(), nullptr);
    EXPECT_EQ(Entities_UsedCount(), 0);
    EXPECT_EQ(EntityAlloc_Counter(), 1u);
    Entity* fresh = NewRoot();
    EXPECT_EQ(fresh->id, 1u << 11);
    KeepForRelease(fresh);
    KeepForRelease(e);
}

// The box joins the root's vertices with the part's vertex at y 10 in the root's frame, and leaves
// out the kEntityNotDrawn part's (50, 50, 50). The centre is the box midpoint (1, 5, 0). The
// radius is the distance to (-1, 0, -2): 4 + 25 + 4 = 33. The world centre is the position plus
// that centre, (101, 10, -50). The footprint holds the x, z box corners at centre height 5.
TEST_F(EntityTableTest, EntryComputesBoxCentreRadiusWorldCentreAndFootprint) {
    Entity* e = NewRoot("crate");
    e->type = kTypePowerUp;  // dynamic: gets a footprint
    e->local.posit = DVector{100.0, 5.0, -50.0};
    GiveGeometry(e, {{-1, 0, -2}, {3, 4, 2}});
    Entity* part = Entity_New(e);
    part->local.posit = DVector{0.0, 10.0, 0.0};
    GiveGeometry(part, {{0, 0, 0}});
    Entity* hidden = Entity_New(e);
    hidden->flags |= kEntityNotDrawn;
    GiveGeometry(hidden, {{50, 50, 50}});

    EntityTableRecord* r = Entities_Add(e, 0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(r->boxMin.x, -1);
    EXPECT_FLOAT_EQ(r->boxMin.y, 0);
    EXPECT_FLOAT_EQ(r->boxMin.z, -2);
    EXPECT_FLOAT_EQ(r->boxMax.x, 3);
    EXPECT_FLOAT_EQ(r->boxMax.y, 10);
    EXPECT_FLOAT_EQ(r->boxMax.z, 2);
    EXPECT_FLOAT_EQ(r->localCentre.x, 1);
    EXPECT_FLOAT_EQ(r->localCentre.y, 5);
    EXPECT_FLOAT_EQ(r->localCentre.z, 0);
    // Farthest vertex from (1, 5, 0): (-1, 0, -2) or (3, 4, 2) .. (0, 10, 0): sqrt(1 + 25) vs sqrt(4+25+4).
    EXPECT_FLOAT_EQ(r->radius, std::sqrt(33.0f));
    EXPECT_FLOAT_EQ(r->worldCentre.x, 101);
    EXPECT_FLOAT_EQ(r->worldCentre.y, 10);
    EXPECT_FLOAT_EQ(r->worldCentre.z, -50);
    EXPECT_FLOAT_EQ(r->footprint[0].x, -1);
    EXPECT_FLOAT_EQ(r->footprint[0].y, 5);
    EXPECT_FLOAT_EQ(r->footprint[0].z, -2);
    EXPECT_FLOAT_EQ(r->footprint[2].x, 3);
    EXPECT_FLOAT_EQ(r->footprint[2].z, 2);
    EXPECT_EQ(r->cacheLevel, -1);

    float pos[4];
    // The world position holds the world centre in the first three floats and the radius in the
    // fourth.
    EntityRec_GetWorldPos(pos, r);
    EXPECT_FLOAT_EQ(pos[0], 101);
    EXPECT_FLOAT_EQ(pos[3], std::sqrt(33.0f));
    float ground[3];
    // The ground position is the world centre's x and z only.
    EntityRec_GetGroundPos(ground, r);
    EXPECT_FLOAT_EQ(ground[0], 101);
    EXPECT_FLOAT_EQ(ground[1], -50);
    float cr[4];
    EntityRec_GetCentreAndRadius(cr, part);  // a part finds its root's record
    EXPECT_FLOAT_EQ(cr[0], 101);
    EXPECT_FLOAT_EQ(cr[1], 10);
    EXPECT_EQ(Entities_FindRecord(part), r);
}

// An entity with no record, or a null one, gives a zero centre and radius and no record.
TEST_F(EntityTableTest, AnEntityWithoutRecordHasZeroCentreAndRadius) {
    Entity* loose = NewRoot();
    KeepForRelease(loose);
    float cr[4] = {1, 1, 1, 1};
    EntityRec_GetCentreAndRadius(cr, loose);
    EXPECT_EQ(cr[0], 0.0f);
    EXPECT_EQ(cr[3], 0.0f);
    EXPECT_EQ(Entities_FindRecord(loose), nullptr);
    EXPECT_EQ(Entities_FindRecord(nullptr), nullptr);
}

// Entities passed to the darkenUnderObject hook, in call order.
std::vector<Entity*> g_darkened;
void RecordDarken(Entity* e) { g_darkened.push_back(e); }

// Of the types tried, only 2, 3 and 10 call the hook, once each, at entry.
TEST_F(EntityTableTest, BuildingsAndPowerUpsDarkenTheGroundOnEntry) {
    g_darkened.clear();
    Objkr_Services().darkenUnderObject = RecordDarken;
    const int32_t types[] = {1, 2, 3, 4, 5, 7, 10};
    std::vector<Entity*> expected;
    for (int32_t t : types) {
        Entity* e = NewRoot();
        e->type = t;
        Entities_Add(e, 0, nullptr, nullptr);
        if (t == 2 || t == 3 || t == 10) expected.push_back(e);
    }
    EXPECT_EQ(g_darkened, expected);
}

// Passing attached data sets ownsAttached, and removal frees it and nulls the pointer; passing
// extra sets extraGiven and copies the floats. A record given neither has both flags at 0.
TEST_F(EntityTableTest, AttachedRecordsAreFreedWhenOwnedAndExtraDataIsCopied) {
    void* attached = std::malloc(64);  // LeakSanitizer reports it if the record does not free it
    float extra[5] = {1.5f, 2.5f, 3.5f, 0.0f, 0.0f};
    EntityTableRecord* r = Entities_Add(NewRoot(), 0, attached, extra);
    EXPECT_EQ(r->ownsAttached, 1);
    EXPECT_EQ(r->extraGiven, 1);
    float copy[5];
    std::memcpy(copy, r->extra, sizeof copy);
    EXPECT_FLOAT_EQ(copy[2], 3.5f);
    EntityTableRecord* plain = Entities_Add(NewRoot(), 0, nullptr, nullptr);
    EXPECT_EQ(plain->ownsAttached, 0);
    EXPECT_EQ(plain->extraGiven, 0);
    Entity* e = r->entity;
    Entities_Remove(r);
    EXPECT_EQ(r->attached, nullptr);
    Entity_Release(e);
}

// Entities_First and Entities_NextRecord share a cursor inside the table and skip free slots.
TEST_F(EntityTableTest, WalksVisitUsedRecordsInIndexOrderSkippingFreeOnes) {
    for (int i = 0; i < 5; ++i) AddRoot();
    EntityTableRecord* r2 = Entities_Record(2);
    Entity* e2 = r2->entity;
    Entities_Remove(r2);
    Entity_Release(e2);
    std::vector<int> seen;
    for (EntityTableRecord* r = Entities_First(); r; r = Entities_NextRecord()) seen.push_back(Entities_Index(r));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 3, 4}));
}

// Detail option hook: on for dynamic trees, off for static ones.
bool DetailOnlyForDynamic(int dynamic) { return dynamic != 0; }

// The option chosen for a root applies to every part below it, at any depth: -1 for the dynamic
// craft and -21 for the static building.
TEST_F(EntityTableTest, ResetDetailTakesTheDynamicOrStaticOptionForWholeTrees) {
    Objkr_Services().detailOption = DetailOnlyForDynamic;
    Entity* craft = NewRoot();
    craft->type = kTypeCraft;
    Entity* craftPart = Entity_New(craft);
    Entity* building = NewRoot();
    building->type = kTypeBuilding;
    Entity* buildingPart = Entity_New(building);
    Entity* buildingSubPart = Entity_New(buildingPart);
    Entities_Add(craft, 0, nullptr, nullptr);
    Entities_Add(building, 0, nullptr, nullptr);
    Entities_ResetDetail();
    EXPECT_EQ(craft->detail, -1);
    EXPECT_EQ(craftPart->detail, -1);
    EXPECT_EQ(building->detail, -21);
    EXPECT_EQ(buildingPart->detail, -21);
    EXPECT_EQ(buildingSubPart->detail, -21);
}

int g_cacheFrees = 0;
// Sets cacheBlocks to a non-null value after counting, so the test proves that FreeAllCaches
// empties the chain itself once the hook returns.
void CountCacheFree(EntityTableRecord* r) {
    ++g_cacheFrees;
    r->cacheBlocks = reinterpret_cast<void*>(0x1);  // the chain must end up empty anyway
}

TEST_F(EntityTableTest, FreeAllCachesVisitsEveryUsedRecordAndLeavesChainsEmpty) {
    g_cacheFrees = 0;
    Objkr_Services().freeCacheBlocks = CountCacheFree;
    for (int i = 0; i < 3; ++i) AddRoot();
    Entities_FreeAllCaches();
    EXPECT_EQ(g_cacheFrees, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Entities_Record(i)->cacheBlocks, nullptr);
}

// The seam is saved and restored because Objkr_InstallWorldSeam replaces global hooks that later
// tests use.
TEST_F(EntityTableTest, TheTableAndTheClassListsAnswerTheWorldSeamsNotices) {
    WorldSeam saved = Seam_World();
    Objkr_InstallWorldSeam();
    WorldSeam& s = Seam_World();
    s.entitiesAddNotify(AddA);  // as the subsystem registry does at mission set-up
    s.entitiesAddRemoveNotify(RemoveD);
    EntityTableRecord* r = AddRoot();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"addA:0"}));
    Entity* e = NewRoot("classed");
    Classfnc_SetClass(e, kTypeSpinner);
    Entities_Add(e, 0, nullptr, nullptr);
    Classfnc_ActivatePending();
    EXPECT_EQ(Classfnc_ClassListCount(), 1);
    r->entity->flags |= kEntityUser;
    Entities_SetUser(r);
    EXPECT_EQ(Entities_GetUser(), r);
    Classfnc_Clear();
    EXPECT_EQ(Classfnc_ClassListCount(), 0);
    g_calls.clear();
    Entities_RemoveAll();
    // RemoveD runs once for each of the two records still in the table; AddA, an add listener,
    // plays no part here.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"removeD", "removeD"}));
    EXPECT_EQ(Entities_UsedCount(), 0);
    Entities_Reset();
    EXPECT_EQ(Entities_AddNotifyCount(), 0);
    Seam_World() = saved;
}

}  // namespace
