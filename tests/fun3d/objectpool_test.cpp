/*
 * Exercises the fixed game-object pool through its public functions: slot allocation and freeing,
 * handles that pack a slot index above a serial, lookups that turn away stale or dead handles, the
 * new-handler called when the pool runs out, the list of root objects and its membership test,
 * resolving saved handles by serial, and the per-mission reset done by the pool's phase hook.
 * Objects come from helpers such as NewClass, Build, NewRoot and NewPart. Tests that install
 * process-wide hooks, such as the pool's new handler or the field handle finder, set them back to
 * null before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/fixup.h"
#include "core/phasehook.h"
#include "fun3d/listedobject.h"
#include "fun3d_fixture.h"
#include "platform/msgbox.h"
#include "support/exit_trap.h"
#include "support/trace_capture.h"

namespace {

// An empty subclass, so every pool test runs on Fun3dFixture under one fixture name.
class ObjectPoolTest : public Fun3dFixture {};

// Sizes passed to RecordingHandler, in call order; the exhaustion test clears it before installing
// the handler.
std::vector<size_t> g_handlerSizes;
// Stands in for the pool's new handler. Returning 0 here leaves the failed allocation null, and
// the test checks that it was called exactly once rather than retried.
int RecordingHandler(size_t size) {
    g_handlerSizes.push_back(size);
    return 0;
}

// With 512 slots (top index 511), two allocations take slots 511 and 510 and leave 510 free.
// Freeing a pushes it back, so the next allocation returns the same address and the one after that
// carries on down at 509.
TEST_F(ObjectPoolTest, AllocationRunsDownFromTheTopSlotAndReusesAFreedSlotFirst) {
    void* a = GameObject_PoolAlloc(sizeof(GameObject));
    void* b = GameObject_PoolAlloc(sizeof(GameObject));
    EXPECT_EQ(GameObject_PoolSlotOf(a), 511);
    EXPECT_EQ(GameObject_PoolSlotOf(b), 510);
    EXPECT_EQ(GameObject_PoolFreeCount(), 510);

    GameObject_PoolFree(a);
    EXPECT_EQ(GameObject_PoolFreeCount(), 511);
    EXPECT_EQ(GameObject_PoolAlloc(sizeof(GameObject)), a);  // last in, first out
    EXPECT_EQ(GameObject_PoolSlotOf(GameObject_PoolAlloc(sizeof(GameObject))), 509);
}

// A handle is the slot index shifted up by kHandleSlotShift, with the object's seqNo in the low
// bits. Rebuilding in the freed slot gives the same slot bits but a new serial, so the old handle
// must stay unresolvable.
TEST_F(ObjectPoolTest, FreeingAndRebuildingTheSlotLeavesTheOldHandleDead) {
    GameObjectClass& cls = NewClass();
    GameObject* first = Build(cls);
    const uint32_t oldHandle = first->GetObjHandle();
    EXPECT_EQ(oldHandle >> kHandleSlotShift, 511u);
    EXPECT_EQ(oldHandle & kHandleSerialMask, first->seqNo);
    EXPECT_EQ(GameObject::FromHandle(oldHandle), first);

    // Deleting gives the slot back; because allocation is last in, first out, the next Build lands
    // in the same memory.
    delete first;
    EXPECT_EQ(GameObject::FromHandleRaw(oldHandle), nullptr);
    GameObject* second = Build(cls);
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));  // the same slot
    const uint32_t newHandle = second->GetObjHandle();
    EXPECT_EQ(newHandle >> kHandleSlotShift, oldHandle >> kHandleSlotShift);
    EXPECT_NE(newHandle, oldHandle);
    EXPECT_EQ(GameObject::FromHandleRaw(oldHandle), nullptr);
    EXPECT_EQ(GameObject::FromHandle(newHandle), second);
}

// One check for each way a lookup is refused: handle 0, a serial one bit off, a handle naming a
// slot nothing occupies, and a null object asked for its handle.
TEST_F(ObjectPoolTest, LookupsRefuseNullWrongSerialsAndFreeSlotsAndOnlyTheRawOneFindsTheDead) {
    GameObjectClass& cls = NewClass();
    GameObject* object = Build(cls);
    const uint32_t handle = object->GetObjHandle();
    EXPECT_EQ(GameObject::FromHandleRaw(0), nullptr);
    EXPECT_EQ(GameObject::FromHandleRaw(handle ^ 1u), nullptr);
    // Slot 3 is still free because allocation runs down from 511, so only the serial half of this
    // handle matches.
    EXPECT_EQ(GameObject::FromHandleRaw((handle & kHandleSerialMask) | 3u << kHandleSlotShift), nullptr);  // free slot
    EXPECT_EQ(GameObject::GetObjHandle(nullptr), 0u);

    // Marking the entity dead separates the two lookups: FromHandleRaw still returns the object,
    // while FromHandle filters it out.
    object->entity->flags |= kEntityDead;
    EXPECT_EQ(GameObject::FromHandleRaw(handle), object);
    EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
}

// Fills every slot with the handler installed and checks that the handler stays silent until no
// slot is left; the overflowing call then reports its requested size once and gets null.
TEST_F(ObjectPoolTest, AnExhaustedPoolCallsTheNewHandlerAndGivesNoSlot) {
    g_handlerSizes.clear();
    GameObject_SetNewHandler(RecordingHandler);
    for (int i = 0; i < kObjectPoolSize; ++i) ASSERT_NE(GameObject_PoolAlloc(100), nullptr) << i;
    EXPECT_TRUE(g_handlerSizes.empty());
    EXPECT_EQ(GameObject_PoolAlloc(100), nullptr);  // the 513th
    EXPECT_EQ(g_handlerSizes, std::vector<size_t>{100});

    // With no handler an exhausted pool returns null without calling anything, so the recorded
    // sizes stay at one.
    GameObject_SetNewHandler(nullptr);
    EXPECT_EQ(GameObject_PoolAlloc(100), nullptr);
    EXPECT_EQ(g_handlerSizes.size(), 1u);
}

// RunForExit runs the overflowing allocation and returns the code the program ends with; the
// message box it showed is then read back from the platform log.
TEST_F(ObjectPoolTest, TheProgramsHandlerShowsOutOfMemoryAndEndsWith152) {
    GameObject_SetNewHandler(GameObject_OutOfMemoryHandler);
    for (int i = 0; i < kObjectPoolSize; ++i) ASSERT_NE(GameObject_PoolAlloc(8), nullptr);
    EXPECT_EQ(RunForExit([] { GameObject_PoolAlloc(8); }), 152);
    ASSERT_FALSE(Plat_MessageBoxLog().empty());
    // Only the error-icon bit of the flags is checked; the other bits may be anything.
    const MessageBoxRecord& box = Plat_MessageBoxLog().back();
    EXPECT_EQ(box.text, "Out of Memory");
    EXPECT_EQ(box.caption, "Gravenholt");
    EXPECT_EQ(box.flags & MB_ICONERROR, MB_ICONERROR);
    GameObject_SetNewHandler(nullptr);
}

// Three bad frees (a stack address, a pointer one byte into a slot, and a second free of the same
// slot) each log a message box, while the one valid free returns the slot, so the count is back to
// full.
TEST_F(ObjectPoolTest, FreeingMemoryThatIsNoPoolSlotIsRefused) {
    int local = 0;
    void* slot = GameObject_PoolAlloc(8);
    GameObject_PoolFree(&local);
    GameObject_PoolFree(static_cast<char*>(slot) + 1);
    GameObject_PoolFree(slot);
    GameObject_PoolFree(slot);  // twice
    EXPECT_EQ(GameObject_PoolFreeCount(), kObjectPoolSize);
    EXPECT_EQ(Plat_MessageBoxLog().size(), 3u);
}

// Worked cases: counter 0x800000 has low 23 bits of 0, so the object takes 0x800001 and the
// counter moves on to 0x800002. 0xFFFFFFFF is used as it stands and the counter wraps to 0, and
// the next case, 0, is bumped to 1.
TEST_F(ObjectPoolTest, HandlesKeepResolvingPastTwoToTheTwentyThreeConstructions) {
    GameObjectClass& cls = NewClass();
    // Serials whose low 23 bits are 0 are skipped; the rest resolve by their low 23 bits.
    struct Case {
        uint32_t counter;
        uint32_t serial;
    } cases[] = {{0x7FFFFF, 0x7FFFFF}, {0x800000, 0x800001}, {0x1000000, 0x1000001}, {0x12345678, 0x12345678},
                 {0xFFFFFFFF, 0xFFFFFFFF}, {0, 1}};
    for (const Case& c : cases) {
        GameObject_SetSerialCounter(c.counter);
        GameObject* object = Build(cls);
        EXPECT_EQ(object->seqNo, c.serial) << std::hex << c.counter;
        const uint32_t handle = object->GetObjHandle();
        // Only the masked serial must be nonzero; for 0x12345678 the low 23 bits are 0x345678, and
        // the handle resolves through them.
        EXPECT_NE(handle & kHandleSerialMask, 0u);
        EXPECT_EQ(GameObject::FromHandle(handle), object) << std::hex << c.counter;
        // The counter always ends one past the serial used, which is what makes the wrap from
        // 0xFFFFFFFF to 0 visible here.
        EXPECT_EQ(GameObject_GetSerialCounter(), c.serial + 1);
        delete object;
        // After delete the slot is free, so even the raw lookup refuses the handle before the next
        // case reuses the slot.
        EXPECT_EQ(GameObject::FromHandleRaw(handle), nullptr);
    }
}

// Takes slots 511 down to 1 so that Build gets slot 0, and sets a counter whose low 23 bits are
// zero. Without the skip the handle would be slot 0 with serial 0, which is the value 0 that
// lookups refuse.
TEST_F(ObjectPoolTest, SlotZeroNeverGetsHandleZero) {
    GameObjectClass& cls = NewClass();
    for (int i = 0; i < kObjectPoolSize - 1; ++i) GameObject_PoolAlloc(8);
    GameObject_SetSerialCounter(0x800000);
    GameObject* object = Build(cls);
    ASSERT_EQ(object->slotIndex, 0);
    EXPECT_NE(object->GetObjHandle(), 0u);
    EXPECT_EQ(GameObject::FromHandle(object->GetObjHandle()), object);
}

// Only objects built without a parent go on the list. The part built under NewRoot's entity gets
// no record but still has a handle, and deleting a leaves b, with construction order kept.
TEST_F(ObjectPoolTest, TheListHoldsRootObjectsInConstructionOrderUntilTheyAreDestroyed) {
    GameObjectClass& cls = NewClass();
    GameObject* a = Build(cls);
    Entity* parent = NewRoot();
    GameObject* part = Build(cls, NewPart(parent, "sub"));
    GameObject* b = Build(cls);
    EXPECT_EQ(GameObject_List(), (std::vector<GameObject*>{a, b}));
    EXPECT_EQ(part->record, nullptr);
    EXPECT_NE(part->GetObjHandle(), 0u);  // handles do not depend on the list
    // The capacity is at least kObjectListReserve, so pushes up to that count need no
    // reallocation.
    EXPECT_GE(GameObject_List().capacity(), kObjectListReserve);
    delete a;
    EXPECT_EQ(GameObject_List(), (std::vector<GameObject*>{b}));
}

// GameObject_IsListed must agree with a linear search of the list at every stage, including after
// the test edits the list directly.
TEST_F(ObjectPoolTest, IsListedGivesTheListSearchsAnswerThroughMakingDestroyingAndClearing) {
    GameObjectClass& cls = NewClass();
    std::vector<const GameObject*> asked;
    // Compares IsListed with std::find over the current list for every object in asked; the stage
    // label and slot number identify which check failed.
    auto sameAsSearch = [&](const char* when) {
        const std::vector<GameObject*>& list = GameObject_List();
        for (const GameObject* object : asked) {
            const bool listed = std::find(list.begin(), list.end(), object) != list.end();
            EXPECT_EQ(GameObject_IsListed(object), listed) << when << ": object at slot " << GameObject_PoolSlotOf(object);
        }
    };
    GameObject* a = Build(cls);
    GameObject* part = Build(cls, NewPart(NewRoot(), "sub"));  // hangs under a parent: not listed
    GameObject* b = Build(cls);
    asked = {a, part, b};
    EXPECT_TRUE(GameObject_IsListed(a));
    EXPECT_FALSE(GameObject_IsListed(part));
    EXPECT_FALSE(GameObject_IsListed(nullptr));
    sameAsSearch("built");

    // A destroyed object's slot is no longer listed, and the next object made there is.
    delete a;
    sameAsSearch("destroyed");
    EXPECT_FALSE(GameObject_IsListed(a));
    // LIFO reuse puts again in a's old slot, so the same address that answered unlisted a moment
    // ago must now answer listed.
    GameObject* again = Build(cls);
    ASSERT_EQ(static_cast<void*>(again), static_cast<void*>(a));
    EXPECT_TRUE(GameObject_IsListed(again));
    sameAsSearch("made in the freed slot");

    // The list emptied and filled by hand without telling: its size says it changed.
    GameObject_List().clear();
    // After the clear, IsListed must see the empty list instead of answering from what it knew
    // about b before.
    sameAsSearch("cleared");
    EXPECT_FALSE(GameObject_IsListed(b));
    GameObject_List().push_back(b);
    sameAsSearch("one put back");
    EXPECT_TRUE(GameObject_IsListed(b));
    GameObject_List().push_back(again);
}

// The saved handle carries a different slot (7) from the live object's; only its serial bits are
// used to search the list, and the live handle comes back. Serial 0 and a serial no listed object
// has both give 0.
TEST_F(ObjectPoolTest, SavedHandlesResolveThroughTheListByTheirSerial) {
    GameObjectClass& cls = NewClass();
    // 0x800005 has nonzero low 23 bits, so the object's serial is the counter value itself.
    GameObject_SetSerialCounter(0x800005);
    GameObject* object = Build(cls);
    const uint32_t saved = 7u << kHandleSlotShift | (object->seqNo & kHandleSerialMask);
    EXPECT_EQ(GameObject_HandleForSerial(saved & kHandleSerialMask), object->GetObjHandle());
    EXPECT_EQ(GameObject_HandleForSerial(0), 0u);
    EXPECT_EQ(GameObject_HandleForSerial(0x1234), 0u);

    // Field_ResolveHandle goes through whatever finder is installed; with
    // GameObject_HandleForSerial it maps the saved handle to the live one and still gives 0 for 0.
    Field_SetHandleFinder(GameObject_HandleForSerial);
    EXPECT_EQ(Field_ResolveHandle(saved), object->GetObjHandle());
    EXPECT_EQ(Field_ResolveHandle(0), 0u);
    Field_SetHandleFinder(nullptr);
}

// The pool's phase hook runs each frame. Startup installs the heap's new handler and the field
// handle finder; MissionSetup forgets the user object, zeroes the user team and gives every slot
// back to the pool.
TEST_F(ObjectPoolTest, TheModuleMemberInstallsItsHandlersAndResetsThePoolPerMission) {
    PhaseHook& member = GameObjectPool_Member();
    EXPECT_TRUE(member.flags & kPhaseFlagFrame);
    GameObjectClass& cls = NewClass();
    // Building with kEntityUser makes the object the current user, read back through
    // GameObject_GetUser.
    GameObject* user = Build(cls, 1, kEntityUser);
    ASSERT_EQ(GameObject_GetUser(), user);

    member.Startup();
    // With the finder installed, a live object's handle resolves to itself.
    EXPECT_EQ(Field_ResolveHandle(user->GetObjHandle()), user->GetObjHandle());
    // The heap's exhaustion ends the program; the pool's gives null to its maker.
    EXPECT_NE(std::get_new_handler(), nullptr);
    // Startup leaves the pool's own handler unset, which SetNewHandler shows by returning null as
    // the previous handler.
    EXPECT_EQ(GameObject_SetNewHandler(nullptr), nullptr);
    // Both hooks are process-wide, so they are cleared before the rest of the test runs.
    std::set_new_handler(nullptr);
    Field_SetHandleFinder(nullptr);

    // Leaves the pool in a mixed state before MissionSetup: a deleted user, a bare allocation, a
    // forgotten user, and a second user object built with argument 3.
    delete user;
    GameObject_PoolAlloc(8);
    GameObject_ForgetUser();
    Build(cls, 3, kEntityUser);
    member.MissionSetup();
    EXPECT_EQ(GameObject_GetUser(), nullptr);
    EXPECT_EQ(GameObject_GetUserTeam(), 0);
    // Every slot is free again, including those held by the bare allocation and the second user.
    EXPECT_EQ(GameObject_PoolFreeCount(), kObjectPoolSize);
    GameObject_List().clear();  // the slots were taken back under the listed object
}

// With every slot taken, both build paths fail. Each failure is counted, but at most one trace
// line is written per second of game time, and no box is shown and the program does not exit.
TEST_F(ObjectPoolTest, AFullPoolMakesNothingAndSaysSoAtMostOnceASecondOfGameTime) {
    GameObjectClass& cls = NewClass();
    // Copies the six characters of avtank and its terminator into the class name that the trace
    // lines quote.
    std::memcpy(cls.defName, "avtank", 7);
    // As the program starts: no pool handler that ends the game.
    GameObjectPool_Member().Startup();
    // Startup installed the heap handler and the field finder; both are removed so that only the
    // pool's behaviour is tested.
    std::set_new_handler(nullptr);
    Field_SetHandleFinder(nullptr);
    while (GameObject_PoolFreeCount() > 0) GameObject_PoolAlloc(8);
    // The number of boxes shown so far; the steps must add none.
    const size_t boxes = Plat_MessageBoxLog().size();
    TraceCapture trace;

    // Builds at a game time (each tried through a kind's maker and through the class's build);
    // the trace lines the step adds and the last one's text.
    struct Step {
        float time;
        int builds;
        int lines;
        const char* last;
    } steps[] = {
        {10.0f, 3, 1, "object pool full: avtank not made\n"},
        {10.5f, 2, 0, nullptr},  // within the second: counted, not said
        {10.99f, 1, 0, nullptr},
        {11.0f, 1, 1, "object pool full: avtank not made, 11 more not made since\n"},
        {11.5f, 4, 0, nullptr},
        {13.0f, 1, 1, "object pool full: avtank not made, 9 more not made since\n"},
        {2.0f, 1, 1, "object pool full: avtank not made, 1 more not made since\n"},  // a clock set back
    };
    int made = 0;
    int builds = 0;
    // Worked count: 10.0 gives 6 failures, one traced; 10.5 and 10.99 add 4 and 2 unsaid, so 11.0
    // reports 11 more. Its second failure and 11.5's 8 make the 9 reported at 13.0, and 13.0's
    // second failure is the 1 reported when the clock is set back to 2.0.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        // The throttle reads game time, and the 2.0 step shows that a time below the last traced
        // one still produces a line.
        Clock_SetTime(step.time);
        const size_t before = trace.Lines().size();
        for (int i = 0; i < step.builds; ++i) {
            if (Build(cls)) ++made;
            Matrix m = kIdentityMatrix;
            // The same class built through GameObjectClass::Build with an identity matrix; this
            // path must also fail and be counted.
            if (GameObjectClass::Build(&cls, m, 1, false, 0, nullptr)) ++made;
            builds += 2;
        }
        const std::vector<std::string>& lines = trace.Lines();
        // Counts only the lines this step added, so earlier steps' lines do not affect the check.
        EXPECT_EQ(static_cast<int>(lines.size() - before), step.lines);
        if (step.last && !lines.empty()) {
            EXPECT_EQ(lines.back(), step.last);
        }
    }
    EXPECT_EQ(made, 0);
    // Every failed build is counted, traced or not: two per iteration over 13 iterations, 26 in
    // all.
    EXPECT_EQ(GameObject_NotMadeCount(), builds);
    EXPECT_EQ(Plat_MessageBoxLog().size(), boxes) << "no box, no exit";
    // Nothing was made, so nothing was listed.
    EXPECT_TRUE(GameObject_List().empty());
}

}  // namespace
