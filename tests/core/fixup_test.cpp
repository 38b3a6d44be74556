#include "core/fixup.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/fieldarchive.h"
#include "support/field_stream.h"

namespace {

class FixupTest : public ::testing::Test {
protected:
    void TearDown() override {
        Field_DiscardFixups();
        Field_ResetSaveIds();
        Field_SetHandleFinder(nullptr);
    }
};

struct Node {
    int value = 0;
    Node* peer = nullptr;
};

TEST_F(FixupTest, SaveIdsAreStablePerObjectAndRestartAfterAReset) {
    Node a, b;
    EXPECT_EQ(Field_SaveId(nullptr), 0u);
    const uint32_t idA = Field_SaveId(&a);
    const uint32_t idB = Field_SaveId(&b);
    EXPECT_EQ(idA, 1u);
    EXPECT_EQ(idB, 2u);
    EXPECT_EQ(Field_SaveId(&a), idA);
    Field_ResetSaveIds();
    EXPECT_EQ(Field_SaveId(&b), 1u);
}

// Saves three nodes, each as its own id and its peer pointer, then loads them back in the given
// form and fixes up the peers.
TEST_F(FixupTest, PointersRoundTripThroughSaveIdsInBothForms) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Node saved[3];
        saved[0].peer = &saved[2];
        saved[1].peer = nullptr;
        saved[2].peer = &saved[0];
        Field_ResetSaveIds();
        const std::string stream = CaptureFields(binary, [&](FILE* f) {
            bool ok = true;
            for (Node& n : saved) ok = ok && Field_WritePointer(f, &n, kFieldUndefPtr) && Field_WritePointer(f, n.peer, kFieldUndefPtr);
            return ok;
        });
        Field_ResetSaveIds();

        Node loaded[3];
        FieldReadScope scope(stream, binary);
        for (Node& n : loaded) {
            uint32_t self = 0;
            ASSERT_TRUE(Field_ReadPointer(kFieldUndefPtr, &self));
            Field_RegisterPointer(self, &n, FixupKind::Other);
            ASSERT_TRUE(Field_ReadPointerFixup(kFieldUndefPtr, &n.peer, FixupKind::Other, "Node peer"));
        }
        EXPECT_EQ(Field_FixupQueueSize(), 3u);
        EXPECT_TRUE(Field_ResolvePointers());
        EXPECT_EQ(loaded[0].peer, &loaded[2]);
        EXPECT_EQ(loaded[1].peer, nullptr);
        EXPECT_EQ(loaded[2].peer, &loaded[0]);
        EXPECT_EQ(Field_FixupQueueSize(), 0u);
        EXPECT_EQ(Field_PointerMapSize(), 0u);
    }
}

TEST_F(FixupTest, EarlyFixupKeepsUnknownIdsAndTheFinalOneClearsThem) {
    const std::string stream = CrLfLines({"undefptr = 00000000", "undefptr = 00000007", "undefptr = 00000009"});
    FieldReadScope scope(stream, false);
    Node target;
    Node* zero = &target;  // overwritten by the read
    Node* known = nullptr;
    Node* unknown = nullptr;
    ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &zero, FixupKind::Object));
    ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &known, FixupKind::Object));
    ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &unknown, FixupKind::Object));
    EXPECT_EQ(zero, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(unknown), 9u);  // the saved id until the fix-up

    Field_RegisterPointer(7, &target, FixupKind::Object);
    Field_FixupEarly();
    EXPECT_EQ(zero, nullptr);
    EXPECT_EQ(known, &target);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(unknown), 9u);
    EXPECT_EQ(Field_FixupQueueSize(), 3u);

    Field_ResolvePointers();
    EXPECT_EQ(zero, nullptr);
    EXPECT_EQ(known, &target);
    EXPECT_EQ(unknown, nullptr);
}

TEST_F(FixupTest, TheFirstRegisteredPairWinsAndZeroIsNeverLookedUp) {
    Node first, second;
    Field_RegisterPointer(0, &first, FixupKind::Object);
    EXPECT_EQ(Field_LookupPointer(0), nullptr);
    Field_RegisterPointer(5, &first, FixupKind::Object);
    Field_RegisterPointer(5, &second, FixupKind::Object);
    EXPECT_EQ(Field_LookupPointer(5), &first);
    Field_UnregisterPointer(5, &first);
    EXPECT_EQ(Field_LookupPointer(5), &second);
    EXPECT_EQ(Field_LookupPointer(6), nullptr);
}

TEST_F(FixupTest, AFailedReadQueuesNothingAndDiscardLeavesFieldsAlone) {
    FieldReadScope scope(CrLfLines({"undefptr = nothex", "undefptr = 00000003"}), false);
    Node* p = nullptr;
    EXPECT_FALSE(Field_ReadPointerFixup("undefptr", &p, FixupKind::Object));
    EXPECT_EQ(Field_FixupQueueSize(), 0u);
    ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &p, FixupKind::Object));
    Node target;
    Field_RegisterPointer(3, &target, FixupKind::Object);
    Field_DiscardFixups();
    Field_ResolvePointers();  // nothing left to do
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 3u);
    EXPECT_EQ(Field_PointerMapSize(), 0u);
}

TEST_F(FixupTest, TruncatingTheQueueDropsLaterEntries) {
    FieldReadScope scope(FieldRecord(8, Le(uint32_t{4})) + FieldRecord(8, Le(uint32_t{4})), true);
    Node target;
    Node* kept = nullptr;
    Node* dropped = nullptr;
    ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &kept, FixupKind::Object));
    ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &dropped, FixupKind::Object));
    Field_TruncateFixupQueue(1);
    Field_RegisterPointer(4, &target, FixupKind::Object);
    Field_ResolvePointers();
    EXPECT_EQ(kept, &target);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dropped), 4u);
}

// A saved id names one kind of object; a field of another kind refuses it, at either step, and
// nothing is written until every field agrees. A field for any task takes a unit task.
TEST_F(FixupTest, AFieldRefusesAnIdOfAnotherKindAndNamesTheSectionAndTheField) {
    const std::string stream = CrLfLines({"undefptr = 00000001", "undefptr = 00000002", "undefptr = 00000003"});
    Node object, unitTask, process;
    Node* anyTask = nullptr;
    Node* brain = nullptr;
    Node* late = nullptr;
    {
        FieldReadScope scope(stream, false);
        Field_SetFixupSection("game object");
        ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &anyTask, FixupKind::Task, "Scav task"));
        ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &brain, FixupKind::Process, "GameObject aiProcess"));
        Field_SetFixupSection("task");
        ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &late, FixupKind::Path, "GotoTask path"));
    }
    Field_RegisterPointer(1, &unitTask, FixupKind::UnitTask);
    Field_RegisterPointer(2, &object, FixupKind::Object);  // the object named as a process

    EXPECT_FALSE(Field_FixupEarly());
    EXPECT_EQ(Field_FixupError(),
              "in the game object section, GameObject aiProcess names a game object where an AI process belongs");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(anyTask), 1u) << "written before every field agreed";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(brain), 2u);
    EXPECT_FALSE(Field_ResolvePointers());
    EXPECT_EQ(Field_FixupQueueSize(), 3u) << "a refused fix-up keeps its queue for the discard";
    Field_ClearUnresolved();
    EXPECT_EQ(anyTask, nullptr);
    EXPECT_EQ(brain, nullptr);
    Field_DiscardFixups();

    // The same ids, each of the kind its field holds.
    {
        FieldReadScope scope(stream, false);
        ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &anyTask, FixupKind::Task));
        ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &brain, FixupKind::Process));
        ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &late, FixupKind::UnitTask));
    }
    Field_RegisterPointer(1, &unitTask, FixupKind::UnitTask);
    Field_RegisterPointer(2, &process, FixupKind::Process);
    Field_RegisterPointer(3, &object, FixupKind::Task);  // a task that is no unit task
    EXPECT_FALSE(Field_ResolvePointers());
    EXPECT_NE(Field_FixupError().find("an AI task where a unit task belongs"), std::string::npos) << Field_FixupError();
    Field_DiscardFixups();
    Field_SetFixupSection(nullptr);

    {
        FieldReadScope scope(stream, false);
        ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &anyTask, FixupKind::Task));
        ASSERT_TRUE(Field_ReadPointerFixup("undefptr", &brain, FixupKind::Process));
    }
    Field_RegisterPointer(1, &unitTask, FixupKind::UnitTask);
    Field_RegisterPointer(2, &process, FixupKind::Process);
    EXPECT_TRUE(Field_ResolvePointers());
    EXPECT_TRUE(Field_FixupError().empty());
    EXPECT_EQ(anyTask, &unitTask);
    EXPECT_EQ(brain, &process);
}

// A route that two owning fields name would be freed by one under the other: refused, with both
// named. Holders that do not own it, and a shared (named) route, may name it as often as they like.
// Two objects under one id: the field naming it would get the first while the second's holders
// keep whatever they held. Refused at either step with the id named as the file writes it; an id of
// 0 names nothing and may come any number of times.
TEST_F(FixupTest, TwoObjectsRegisteredUnderOneIdAreRefusedWithTheIdNamed) {
    Node a, b, c;
    Node* peer = nullptr;
    {
        FieldReadScope scope(CrLfLines({"peer = 0000002A"}), false);
        ASSERT_TRUE(Field_ReadPointerFixup("peer", &peer, FixupKind::Object, "Node peer"));
    }
    Field_RegisterPointer(0, &c, FixupKind::Object);
    Field_RegisterPointer(0, &c, FixupKind::Object);
    Field_SetFixupSection("game object");
    Field_RegisterPointer(42, &a, FixupKind::Object);
    EXPECT_TRUE(Field_FixupEarly());
    Field_SetFixupSection("task");
    Field_RegisterPointer(42, &b, FixupKind::Task);
    EXPECT_FALSE(Field_ResolvePointers());
    EXPECT_EQ(Field_FixupError(),
              "the save id 0000002A is given to two objects, a game object in the game object section and an AI task "
              "in the task section");
    // The early step had written the first; the refused final step leaves it for the discard.
    EXPECT_EQ(peer, &a);
    EXPECT_FALSE(Field_FixupEarly());
    Field_UnregisterPointer(42, &b);
    EXPECT_TRUE(Field_ResolvePointers()) << Field_FixupError();
    EXPECT_EQ(peer, &a);
    Field_SetFixupSection(nullptr);
}

TEST_F(FixupTest, TwoOwnersOfOneUnsharedObjectAreRefusedWithBothFieldsNamed) {
    const std::string stream = CrLfLines({"where = 00000007", "plan = 00000007", "path = 00000007"});
    struct Case {
        const char* name;
        bool firstOwns, secondOwns, shared;
        const char* error;  // empty: the fix-up succeeds
    };
    const Case cases[] = {
        {"both own", true, true, false,
         "in the task section, UnitTask plan names a path (id 7) that AiCmdInfo where in the game object section "
         "already owns"},
        {"one owns", true, false, false, ""},
        {"both own a named route", true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node route;
        Node *where = nullptr, *plan = nullptr, *path = nullptr;
        {
            FieldReadScope scope(stream, false);
            Field_SetFixupSection("game object");
            ASSERT_TRUE(Field_ReadPointerFixup("where", &where, FixupKind::Path, "AiCmdInfo where"));
            if (c.firstOwns) Field_ClaimOwnership(&where);
            Field_SetFixupSection("task");
            ASSERT_TRUE(Field_ReadPointerFixup("plan", &plan, FixupKind::Path, "UnitTask plan"));
            if (c.secondOwns) Field_ClaimOwnership(&plan);
            ASSERT_TRUE(Field_ReadPointerFixup("path", &path, FixupKind::Path, "GotoTask path"));  // a borrower
        }
        Field_RegisterPointer(7, &route, FixupKind::Path, c.shared);
        const bool expected = c.error[0] == '\0';
        EXPECT_EQ(Field_FixupEarly(), expected);
        EXPECT_EQ(Field_ResolvePointers(), expected);
        EXPECT_EQ(Field_FixupError(), c.error);
        if (expected) { EXPECT_TRUE(where == &route && plan == &route && path == &route); }
        Field_ClearUnresolved();
        Field_DiscardFixups();
        Field_SetFixupSection(nullptr);
    }
}

// A small stand-in pool: handles are slot << 23 | serial.
struct FakeObject {
    uint32_t handle;
    bool live;
};
std::vector<FakeObject> g_objects;
uint32_t FindBySerial(uint32_t serial) {
    for (const FakeObject& o : g_objects)
        if (o.live && (o.handle & 0x7FFFFF) == serial) return o.handle;
    return 0;
}

TEST_F(FixupTest, SavedHandlesResolveByTheirSerial) {
    EXPECT_EQ(Field_ResolveHandle(0x00800005), 0u);  // no pool yet: nothing resolves
    g_objects = {{3u << 23 | 5, false}, {7u << 23 | 5, true}, {2u << 23 | 6, true}};
    Field_SetHandleFinder(FindBySerial);
    EXPECT_EQ(Field_ResolveHandle(0), 0u);
    EXPECT_EQ(Field_ResolveHandle(1u << 23 | 5), 7u << 23 | 5);  // the slot may differ; dead objects are skipped
    EXPECT_EQ(Field_ResolveHandle(2u << 23 | 6), 2u << 23 | 6);
    EXPECT_EQ(Field_ResolveHandle(2u << 23 | 8), 0u);  // its object was not re-created
}

}  // namespace
