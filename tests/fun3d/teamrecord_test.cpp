/*
 * Checks the per-team records: what a fresh record holds, that records go away and come back
 * across mission cleanup and set-up, ally masks, bounds on team and slot numbers, scrap and pilot
 * capacities, and saving and loading. The fixture points the planner's scrap seam and the
 * cockpit's warning seam at lambdas that append to `g_notices` and `g_warnings`. SetUp clears
 * both, so each test sees only the calls it caused. `TeamRecord_DestroyAll` and
 * `TeamRecord_CreateAll` bracket a mission, and records are reached only through
 * `TeamRecord::Get`.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/fieldarchive.h"
#include "core/savegame.h"
#include "fun3d_fixture.h"
#include "support/field_stream.h"

namespace {

// One call to the planner's scrap seam: the team whose scrap moved and the signed amount by which
// it moved.
struct ScrapNotice {
    int team;
    int change;
};
// These are globals because the seam lambdas capture nothing. They record every call in order for
// the tests to inspect afterwards.
std::vector<ScrapNotice> g_notices;
std::vector<int> g_warnings;

class TeamTest : public Fun3dFixture {
protected:
    void SetUp() override {
        Fun3dFixture::SetUp();
        g_notices.clear();
        g_warnings.clear();
        // The lambda answers with the number of notices so far. The answer is 1 on the first
        // change and 2 on the second, so a test can tell that `AddScrap` returns the planner's
        // answer and not the new scrap.
        Seam_Planner().scrapChanged = [](int team, int change) {
            g_notices.push_back({team, change});
            return static_cast<int>(g_notices.size());  // the answer goes back to the caller
        };
        Seam_Cockpit().queueWarning = [](int message) { g_warnings.push_back(message); };
    }
    // Makes team t the user's team.
    void UserOn(int32_t t) { Build(NewClass(), t, kEntityUser); }
};

TEST_F(TeamTest, FreshRecordsHoldNothingAndAllyOnlyWithThemselvesAndTeamZero) {
    for (int t = 0; t < kTeamCount; ++t) {
        const TeamRecord* r = TeamRecord::Get(t);
        ASSERT_NE(r, nullptr) << t;
        EXPECT_EQ(r->team, t);
        // Each fresh mask holds the team's own bit and bit 0. For team 3 that is 8 | 1 = 9, which
        // is checked below.
        EXPECT_EQ(r->GetAllies(), (1u << t) | 1u) << t;
        // OR-ing the four getters gives zero only when every one of them is zero.
        EXPECT_EQ(r->GetScrap() | r->GetMaxScrap() | r->GetPilots() | r->GetMaxPilots(), 0);
        EXPECT_EQ(r->FindUsedSlot(0, kTeamSlotCount - 1), -1);
    }
    EXPECT_EQ(TeamRecord::Get(3)->GetAllies(), 9u);

    // Nothing carries over from one mission to the next.
    TeamRecord::Get(3)->AddMaxScrap(40);
    // Both a capacity and an ally are changed here so the reset after recreation can be seen in
    // each of them.
    TeamRecord::Get(3)->AddAlly(5);
    TeamRecord_DestroyAll();
    EXPECT_EQ(TeamRecord::Get(3), nullptr) << "between cleanup and set-up there are no records";
    TeamRecord_CreateAll();
    EXPECT_EQ(TeamRecord::Get(3)->GetMaxScrap(), 0);
    EXPECT_EQ(TeamRecord::Get(3)->GetAllies(), 9u);
}

TEST_F(TeamTest, TheUsersRecordIsNeverOneThatWasDestroyed) {
    UserOn(3);
    EXPECT_EQ(GameObject_GetUserTeamRecord(), TeamRecord::Get(3));
    TeamRecord_DestroyAll();
    EXPECT_EQ(GameObject_GetUserTeamRecord(), nullptr) << "no record between cleanup and set-up";
    TeamRecord_CreateAll();
    // The user's record is looked up anew, so after recreation it is the new team 3 record.
    EXPECT_EQ(GameObject_GetUserTeamRecord(), TeamRecord::Get(3)) << "the new record, not the freed one";
    GameObject_ForgetUser();
    EXPECT_EQ(GameObject_GetUserTeamRecord(), nullptr);
}

// The ally mask starts with bit 0 set, yet team 0 is never reported as an ally. Removing bit 0
// does not make team 0 an enemy either.
TEST_F(TeamTest, TeamZeroIsNeitherAllyNorEnemy) {
    TeamRecord* r = TeamRecord::Get(3);
    EXPECT_FALSE(r->IsAlly(0));
    EXPECT_FALSE(r->IsEnemy(0));
    EXPECT_TRUE(r->IsAlly(3));
    EXPECT_TRUE(r->IsEnemy(2));
    r->AddAlly(2);
    EXPECT_TRUE(r->IsAlly(2));
    EXPECT_FALSE(r->IsEnemy(2));
    r->RemoveAlly(2);
    r->RemoveAlly(0);
    EXPECT_TRUE(r->IsEnemy(2));
    EXPECT_FALSE(r->IsAlly(0));
    EXPECT_FALSE(r->IsEnemy(0)) << "whatever the mask says";
}

TEST_F(TeamTest, BadTeamAndSlotNumbersAreRefused) {
    for (int32_t t : {-1, 8, 9, 31, 32, INT_MIN, INT_MAX}) EXPECT_EQ(TeamRecord::Get(t), nullptr) << t;
    TeamRecord* r = TeamRecord::Get(1);
    GameObject* object = Build(NewClass(), 1);
    // The table runs to slot 89: 90 and above are refused, as are negatives, and a refused slot
    // reads back as null.
    for (int32_t slot : {-1, 90, 1000, INT_MIN}) {
        EXPECT_FALSE(r->SetSlot(slot, object)) << slot;
        EXPECT_EQ(r->GetSlot(slot), nullptr) << slot;
    }
    EXPECT_TRUE(r->SetSlot(89, object));
    EXPECT_EQ(r->GetSlot(89), object);
    // The range -5..500 is clipped to 0..89, and the only used slot in it is 89.
    EXPECT_EQ(r->FindUsedSlot(-5, 500), 89) << "ranges are clipped to the table";
    // Clipped, 89..200 covers only slot 89, which is taken, so no free slot is found.
    EXPECT_EQ(r->FindFreeSlot(89, 200), -1);
    EXPECT_EQ(r->FindFreeSlot(-10, 0), 0);
    // The slot is emptied again so that the ally checks below run on a table with no object in it.
    r->SetSlot(89, nullptr);

    const uint32_t before = r->GetAllies();
    // `AddAlly` with a team outside the table leaves the mask exactly as it was.
    for (int32_t t : {-1, 8, 31, 40}) {
        r->AddAlly(t);
        EXPECT_EQ(r->GetAllies(), before) << t;
        EXPECT_FALSE(r->IsAlly(t)) << t;
        EXPECT_FALSE(r->IsEnemy(t)) << t;
    }
}

TEST_F(TeamTest, ScrapIsCutToTheCapacityAndThePlannerHearsOnlyTheChangeMade) {
    TeamRecord* r = TeamRecord::Get(2);
    EXPECT_EQ(r->AddMaxScrap(10), 10);
    EXPECT_TRUE(g_notices.empty()) << "a raised capacity tells nobody";
    // Capacity 10: adding 8 gives 8 and the first notice, whose number is 1.
    EXPECT_EQ(r->AddScrap(8), 1);
    EXPECT_EQ(r->AddScrap(5), 2) << "the planner's answer";
    EXPECT_EQ(r->GetScrap(), 10);
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(g_notices[1].team, 2);
    // Adding 5 to 8 with capacity 10 stops at 10, so the change reported is +2, not +5.
    EXPECT_EQ(g_notices[1].change, 2) << "past the capacity only the part added is reported";

    // Lowering the capacity below the scrap cuts it and reports the negative change.
    EXPECT_EQ(r->AddMaxScrap(-4), 6);
    // Capacity 10 - 4 = 6 is below the scrap of 10, so the scrap drops to 6 and the planner hears
    // -4.
    EXPECT_EQ(r->GetScrap(), 6);
    ASSERT_EQ(g_notices.size(), 3u);
    EXPECT_EQ(g_notices[2].change, -4);

    // Spending has no floor here; callers check what they can afford.
    r->AddScrap(-9);
    // 6 - 9 = -3, and the whole -9 is reported.
    EXPECT_EQ(r->GetScrap(), -3);
    EXPECT_EQ(g_notices.back().change, -9);

    // Huge amounts never wrap round.
    r->AddMaxScrap(INT_MAX);
    // `AddMaxScrap(INT_MAX)` from 6 saturates at `INT_MAX`. `AddScrap(INT_MAX)` from -3 gives
    // `INT_MAX - 3`, which is under the capacity. Two `INT_MIN` steps give -4 and then saturate at
    // `INT_MIN`.
    EXPECT_EQ(r->GetMaxScrap(), INT_MAX);
    r->AddScrap(INT_MAX);
    EXPECT_EQ(r->GetScrap(), INT_MAX - 3);
    r->AddScrap(INT_MIN);
    r->AddScrap(INT_MIN);
    EXPECT_EQ(r->GetScrap(), INT_MIN);
}

TEST_F(TeamTest, PilotsAreCutToTheCapacityAndRunningOutWarnsOnlyTheUsersTeam) {
    UserOn(1);
    TeamRecord* mine = TeamRecord::Get(1);
    TeamRecord* theirs = TeamRecord::Get(2);
    mine->AddMaxPilots(5);
    // Capacity 5 cuts the 7 added to 5, which is also the pilot count read back below.
    EXPECT_EQ(mine->AddPilots(7), 5) << "returns the capacity";
    EXPECT_EQ(mine->GetPilots(), 5);
    // 5 - 3 = 2 pilots, so nothing is warned. The next -2 reaches 0 and queues exactly one
    // out-of-pilots warning.
    mine->AddPilots(-3);
    EXPECT_TRUE(g_warnings.empty());
    mine->AddPilots(-2);
    EXPECT_EQ(g_warnings, std::vector<int>{kWarningOutOfPilots});

    // Team 2 is not the user's team (team 1 is), so its pilots reaching 0 add no warning.
    theirs->AddMaxPilots(2);
    theirs->AddPilots(2);
    theirs->AddPilots(-2);
    EXPECT_EQ(g_warnings.size(), 1u) << "another team's pilots are not the cockpit's business";

    // A lowered capacity cuts the pilots, and reaching 0 that way warns too.
    mine->AddPilots(4);
    // 0 + 4 = 4 pilots. Capacity 5 - 2 = 3 cuts them to 3. Capacity 3 - 3 = 0 then cuts them to 0
    // and warns a second time.
    mine->AddMaxPilots(-2);
    EXPECT_EQ(mine->GetPilots(), 3);
    EXPECT_EQ(g_warnings.size(), 1u);
    mine->AddMaxPilots(-3);
    EXPECT_EQ(mine->GetPilots(), 0);
    EXPECT_EQ(g_warnings.size(), 2u);
    EXPECT_TRUE(g_notices.empty()) << "pilots are not scrap";
}

TEST_F(TeamTest, SavedFieldsRoundTripInBothFormsAndMissionFilesHoldNone) {
    TeamRecord* r = TeamRecord::Get(4);
    r->AddMaxScrap(50);
    r->AddScrap(20);
    r->AddMaxPilots(9);
    r->AddPilots(3);
    // Team 4's mask becomes 16 | 1 | 64 = 81. In the text form it is written as 51, its hex
    // spelling, while the scrap of 20 is written in decimal.
    r->AddAlly(6);
    const uint32_t allies = r->GetAllies();

    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        bool ok = false;
        const std::string bytes = CaptureFields(binary, [](FILE* f) { return TeamRecord_SaveAll(f); }, &ok);
        ASSERT_TRUE(ok);
        if (!binary) {
            EXPECT_NE(bytes.find("curScrap [1] =\r\n20\r\n"), std::string::npos) << bytes;
            EXPECT_NE(bytes.find("dwAllies [1] =\r\n51\r\n"), std::string::npos) << bytes;
        }
        // The records are recreated before loading, so the values checked afterwards can only have
        // come from the saved bytes.
        TeamRecord_CreateAll();
        {
            FieldReadScope scope(bytes, binary);
            EXPECT_TRUE(TeamRecord_LoadAll());
            // The reader stands at the end of the input, so loading consumed every field that
            // saving wrote.
            EXPECT_EQ(scope.Offset(), scope.Size());
        }
        const TeamRecord* back = TeamRecord::Get(4);
        EXPECT_EQ(back->GetScrap(), 20);
        EXPECT_EQ(back->GetMaxScrap(), 50);
        EXPECT_EQ(back->GetPilots(), 3);
        EXPECT_EQ(back->GetMaxPilots(), 9);
        EXPECT_EQ(back->GetAllies(), allies);
        // Team 7 was never touched: it keeps its own bit and bit 0, 0x80 | 0x01.
        EXPECT_EQ(TeamRecord::Get(7)->GetAllies(), 0x81u);
    }

    // A mission file holds no team records, and reading one leaves the records untouched.
    bool ok = false;
    // In mission-file mode, saving writes no bytes and still succeeds. Loading from empty input
    // succeeds and leaves team 4's scrap of 20 as it was.
    SaveGame_SetMissionFile(true);
    EXPECT_EQ(CaptureFields(false, [](FILE* f) { return TeamRecord_SaveAll(f); }, &ok), "");
    EXPECT_TRUE(ok);
    {
        FieldReadScope scope("", false);
        EXPECT_TRUE(TeamRecord_LoadAll());
    }
    SaveGame_SetMissionFile(false);
    EXPECT_EQ(TeamRecord::Get(4)->GetScrap(), 20);
    EXPECT_TRUE(TeamRecord_PostLoadAll());
}

TEST_F(TeamTest, OldOrDamagedSavesChangeNothing) {
    TeamRecord::Get(2)->AddMaxScrap(30);
    TeamRecord::Get(2)->AddScrap(30);
    const std::string bytes = CaptureFields(false, [](FILE* f) { return TeamRecord_SaveAll(f); });
    TeamRecord_CreateAll();
    {
        // The third argument sets the save's version to 1024. The load succeeds without reading
        // anything, so the offset stays 0 and team 2 keeps its fresh scrap of 0.
        FieldReadScope scope(bytes, false, 1024);
        EXPECT_TRUE(TeamRecord_LoadAll()) << "saves before version 1025 have no team records";
        EXPECT_EQ(scope.Offset(), 0u);
    }
    EXPECT_EQ(TeamRecord::Get(2)->GetScrap(), 0);

    // Cut short inside the last team: the load fails and no record takes any value.
    const std::string cut = bytes.substr(0, bytes.rfind("maxScrap"));
    {
        // The input stops at the last `maxScrap` field, which belongs to the last team. Team 2's
        // fields lie wholly before the cut, yet none of them is applied when the load fails.
        FieldReadScope scope(cut, false);
        EXPECT_FALSE(TeamRecord_LoadAll());
    }
    EXPECT_EQ(TeamRecord::Get(2)->GetScrap(), 0);
    EXPECT_EQ(TeamRecord::Get(2)->GetMaxScrap(), 0);
}

}  // namespace
