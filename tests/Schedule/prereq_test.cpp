/*
 * Tests the prerequisite table built from hand-made unit and building records. PREREQ_Init numbers
 * parts in record order, units before buildings, and rewrites each record's raw type, requirement
 * and maker slots and group into ids. Teams map to sides through teamdata, which SetUp fills from
 * Records::sides and TearDown clears. Counting calls such as PREREQ_AddPart act only while the
 * table is built, and PREREQ_Done tears it down so the next Init starts from nothing. The tests
 * cover lookups, groups, the deepest-first requirement closure, the make and plan rules, the dump
 * and the stamped PartId, UnitId and BuildId references.
 */
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Schedule/plannerlog.h"
#include "Schedule/prereq.h"
#include "Schedule/teamdata.h"
#include "support/trace_capture.h"

namespace {

// Type records made by hand, built into the table the way the planner's glue builds its own; the
// sides are the planner's teams' (teamdata).
struct Records {
    // A deque keeps the references returned by Unit and Building valid as more records are added,
    // and the table keeps pointers to these records.
    std::deque<PrereqUnitType> units;
    std::deque<PrereqBuildingType> buildings;
    // Side of each team: teams 1 and 3 are side 1, teams 2 and 4 side 2, and the rest side 0.
    int sides[kPrereqTeams] = {0, 1, 2, 1, 2, 0, 0, 0};
    int workingTeam = 1;
    // Each entry points at a record's type field. By the time Init counts it, PREREQ_Init has
    // replaced the raw type there with the part's id.
    std::vector<std::pair<uint16_t*, int>> tracked;  // counted by the table once it is built
};
template <typename T>
void Fill(uint16_t (&slots)[kPrereqSlots], std::initializer_list<T> raw) {
    int i = 0;
    for (T r : raw) slots[i++] = static_cast<uint16_t>(r);
}

class PrereqTest : public testing::Test {
protected:
    void SetUp() override {
        for (int team = 0; team < kPrereqTeams; ++team) teamdata[team].side = static_cast<uint8_t>(records.sides[team]);
    }
    void TearDown() override {
        // teamdata is reset as well, so sides set by one test do not carry over.
        PREREQ_Done();
        for (TeamData& t : teamdata) t = TeamData{};
    }

    // Builds the table from the records; once built, the parts already tracked are counted, as
    // the planner's glue counts the parts its objects carry.
    bool Init() {
        std::vector<PrereqUnitType*> units;
        std::vector<PrereqBuildingType*> buildings;
        for (PrereqUnitType& u : records.units) units.push_back(&u);
        for (PrereqBuildingType& b : records.buildings) buildings.push_back(&b);
        // A false result from PREREQ_Init skips counting the tracked parts.
        if (!PREREQ_Init(units, buildings)) return false;
        for (auto& [type, team] : records.tracked) PREREQ_AddPart(*type, team);
        return true;
    }

    PrereqUnitType& Unit(const char* name, int rawType, int side, std::initializer_list<int> reqs = {},
                         std::initializer_list<int> makers = {}, int group = 0) {
        PrereqUnitType& u = records.units.emplace_back();
        u.name = name;
        u.label = std::string(name) + " label";
        // Serials run from 1001 for units and from 2001 for buildings, by position in their deque.
        // The serial and stamp checks below rely on this.
        u.serial = static_cast<uint32_t>(1000 + records.units.size());
        u.type = static_cast<uint16_t>(rawType);
        u.side = static_cast<int8_t>(side);
        u.group = static_cast<uint16_t>(group);
        Fill(u.reqs, reqs);
        Fill(u.makers, makers);
        return u;
    }
    PrereqBuildingType& Building(const char* name, int rawType, int side, std::initializer_list<int> reqs = {},
                                 std::initializer_list<int> makers = {}, int group = 0) {
        PrereqBuildingType& b = records.buildings.emplace_back();
        b.name = name;
        b.label = std::string(name) + " label";
        b.serial = static_cast<uint32_t>(2000 + records.buildings.size());
        b.type = static_cast<uint16_t>(rawType);
        // The flags come from the side and the building's 0-based position among the buildings,
        // which PREREQ_GetBuildingIndex later returns.
        b.flags = PREREQ_BuildingFlags(side, static_cast<int>(records.buildings.size()) - 1);
        b.group = static_cast<uint16_t>(group);
        Fill(b.reqs, reqs);
        Fill(b.makers, makers);
        return b;
    }

    static std::vector<uint16_t> List(const uint16_t* ids) {
        std::vector<uint16_t> out;
        // Reads a zero-terminated id list, and a null list gives an empty vector.
        for (; ids && *ids; ++ids) out.push_back(*ids);
        return out;
    }

    Records records;
};

TEST_F(PrereqTest, TwoUnitTypesOfOneRawTypeShareOneIdAndOneLogLine) {
    PlannerLog_Set(kPlannerLogSquadErrors);
    TraceCapture trace;
    PrereqUnitType& first = Unit("tank", 70, 1);
    PrereqUnitType& second = Unit("tank2", 70, 1, {}, {}, 500);  // its raw group is new
    PrereqUnitType& other = Unit("scout", 71, 1);
    Init();
    // Raw type 70 repeats, and the single log line comes under the squad-errors category.
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"Duplicate Unit Prereqtype Found : 70\n"}));
    // Both tank records now hold id 1 and scout holds 2, so three records make two parts.
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(second.type, 1);
    EXPECT_EQ(other.type, 2);
    EXPECT_EQ(PREREQ_PartCount(), 2);
    // The later record fills the shared entry; its group is numbered like any other's.
    EXPECT_EQ(PREREQ_GetUnit(1), &second);
    EXPECT_EQ(second.group, 1);
    const auto* group = PREREQ_GetGroup(1);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->size(), 1u);
    EXPECT_EQ((*group)[0].id, 1);
}

TEST_F(PrereqTest, AnUnknownPrerequisiteEndsTheListAndTheRecordsHoldIds) {
    Unit("a", 10, 1);
    Unit("b", 11, 1);
    PrereqUnitType& c = Unit("c", 12, 1, {10, 999, 11}, {11, 998});
    Init();
    // Ids are a = 1, b = 2, c = 3. The unknown 999 is written as 0, which ends the zero-terminated
    // list, so the lookup drops 11 although the record keeps its id 2 in the third slot.
    EXPECT_EQ(List(PREREQ_GetReqs(3)), (std::vector<uint16_t>{1}));
    // Makers {11, 998} become {2, 0} the same way.
    EXPECT_EQ(List(PREREQ_GetMakers(3)), (std::vector<uint16_t>{2}));
    EXPECT_EQ(c.reqs[0], 1);
    EXPECT_EQ(c.reqs[1], 0);
    EXPECT_EQ(c.reqs[2], 2);
    EXPECT_EQ(List(PREREQ_GetAllReqs(3)), (std::vector<uint16_t>{1}));
}

TEST_F(PrereqTest, AllPrerequisitesComeDeepestFirstEachOnceEvenAroundACycle) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> reqs;  // raw types 1.. ; reqs[i] are part i+1's
        std::vector<std::vector<uint16_t>> allReqs;
    };
    // Requirements come before what needs them, each once. In the diamond, D precedes B and C and
    // is not repeated. In a cycle the part itself appears first, because the walk comes back round
    // to it: 1 needs 2, 2 needs 3, 3 needs 1 gives 1, 3, 2.
    const Case cases[] = {
        {"diamond: A needs B and C, both need D", {{2, 3}, {4}, {4}, {}}, {{4, 2, 3}, {4}, {4}, {}}},
        {"two-part cycle", {{2}, {1}}, {{1, 2}, {2, 1}}},
        {"three-part cycle", {{2}, {3}, {1}}, {{1, 3, 2}, {2, 1, 3}, {3, 2, 1}}},
        {"a part needing itself", {{1}}, {{1}}},
        {"a chain", {{2}, {3}, {4}, {}}, {{4, 3, 2}, {4, 3}, {4}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table and fresh records. Raw type i + 1 gets id i + 1
        // because units are numbered in order.
        PREREQ_Done();
        records.units.clear();
        for (size_t i = 0; i < c.reqs.size(); ++i) {
            PrereqUnitType& u = Unit("u", static_cast<int>(i) + 1, 1);
            // Slots are filled with raw types, which Init translates into ids.
            for (size_t k = 0; k < c.reqs[i].size(); ++k) u.reqs[k] = static_cast<uint16_t>(c.reqs[i][k]);
        }
        Init();
        for (size_t i = 0; i < c.allReqs.size(); ++i)
            EXPECT_EQ(List(PREREQ_GetAllReqs(static_cast<uint16_t>(i + 1))), c.allReqs[i]) << "part " << i + 1;
    }
}

TEST_F(PrereqTest, AGroupListHoldsItsMembersBuildingsFirstInReverseRecordOrder) {
    // Ids are u1 = 1, u2 = 2, solo = 3, b1 = 4, b2 = 5, and raw group 9 becomes group 1.
    Unit("u1", 1, 1, {}, {}, 9);
    Unit("u2", 2, 2, {}, {}, 9);
    Unit("solo", 3, 1);
    Building("b1", 4, -1, {}, {}, 9);
    Building("b2", 5, 2, {}, {}, 9);
    Init();
    const auto* group = PREREQ_GetGroup(1);
    ASSERT_NE(group, nullptr);
    std::vector<std::pair<int, int>> members;
    for (const auto& m : *group) members.emplace_back(m.id, m.side);
    // Buildings come before units, each kind in reverse record order, and each member carries its
    // own side.
    EXPECT_EQ(members, (std::vector<std::pair<int, int>>{{5, 2}, {4, -1}, {2, 2}, {1, 1}}));
    // GetGroup takes a part id: solo has no group, and b2 yields the same list as u1.
    EXPECT_EQ(PREREQ_GetGroup(3), nullptr);
    EXPECT_EQ(PREREQ_GetGroup(5), group);
    EXPECT_EQ(PREREQ_InGroup(1, 5), 1);
    EXPECT_EQ(PREREQ_InGroup(3, 1), 0);
}

TEST_F(PrereqTest, TheFirstBuildingOfATypeEnablesWhatNeedsItAndTheLastOneTakesItBack) {
    const int team = 1;
    Unit("tank", 1, 1, {10}, {10});          // needs and is made by the factory
    Unit("walker", 2, 1, {10, 11}, {10});   // also needs the tower
    Building("factory", 10, 1, {}, {});
    Building("tower", 11, 1);
    PrereqBuildingType& hq = Building("hq", 12, 1);
    Init();
    // Set after Init, so hq (id 5) is also counted under id 4, the tower.
    hq.furtherIds = {4};  // an hq counts as a tower too
    const uint16_t tank = 1, walker = 2, factory = 3, headquarters = 5;
    // Ids are tank 1, walker 2, factory 3, tower 4, hq 5. With nothing built, the tank's factory
    // requirement is unmet.
    EXPECT_EQ(PREREQ_HasPrereqs(tank, team), 0);

    PREREQ_AddPart(factory, team);
    // One factory both meets the tank's requirement and makes it, so both answers turn on.
    EXPECT_EQ(PREREQ_HasPrereqs(tank, team), 1);
    EXPECT_EQ(PREREQ_CanMake(tank, team), 1);
    EXPECT_EQ(PREREQ_HasPrereqs(walker, team), 0);
    EXPECT_EQ(PREREQ_CanMake(tank, 2), 0);  // another team has none

    PREREQ_AddPart(factory, team);
    // The hq raises the tower's count to 1, which meets the walker's second requirement.
    PREREQ_AddPart(headquarters, team);
    EXPECT_EQ(PREREQ_GetCount(factory, team), 2);
    EXPECT_EQ(PREREQ_CanMake(walker, team), 1);

    // With one of the two factories left the tank stays makeable, and only removing the last turns
    // it off.
    PREREQ_RemovePart(factory, team);
    EXPECT_EQ(PREREQ_CanMake(tank, team), 1);
    PREREQ_RemovePart(factory, team);
    EXPECT_EQ(PREREQ_HasPrereqs(tank, team), 0);
    EXPECT_EQ(PREREQ_CanMake(tank, team), 0);
    PREREQ_RemovePart(headquarters, team);
    // Removing the hq brought the tower's count back to 0.
    EXPECT_EQ(PREREQ_GetCount(4, team), 0);
}

TEST_F(PrereqTest, APartWhoseOnlyMakerIsMissingKeepsMakeOff) {
    // Ids are tug 1, recycler 2, recycler2 3. The tug's only maker is id 2, and both recyclers
    // share group 7.
    Unit("tug", 1, 1, {}, {2});
    Building("recycler", 2, 1, {}, {}, 7);
    Building("recycler2", 3, 2, {}, {}, 7);
    Init();
    PREREQ_Update(1);
    EXPECT_EQ(PREREQ_HasPrereqs(1, 1), 1);
    // The tug has no requirements, so HasPrereqs is 1, but with no maker CanMake stays 0.
    EXPECT_EQ(PREREQ_CanMake(1, 1), 0);
    // Another member of the maker's group counts as the maker.
    PREREQ_AddPart(3, 1);
    EXPECT_EQ(PREREQ_CanMake(1, 1), 1);
    EXPECT_EQ(PREREQ_IsMaker(3, 1), 1);
    // The group count for id 2 reads 1 through recycler2 while its own count stays 0. Recycler2's
    // side 2 does not stop team 1 from counting it.
    EXPECT_EQ(PREREQ_GetGroupCount(2, 1), 1);
    EXPECT_EQ(PREREQ_GetCount(2, 1), 0);
}

TEST_F(PrereqTest, PlanningFollowsTheSideAndNeedsAMakerAndUnitMakersAreMarked) {
    PrereqUnitType& builder = Unit("builder", 1, 1);
    PrereqUnitType& wall = Unit("wall", 2, 2, {}, {1});
    Unit("any", 3, -1, {}, {1});
    Unit("orphan", 4, 1);
    Init();
    // builder is marked a maker because other records list it as one. wall lists a maker but is
    // not one.
    EXPECT_EQ(builder.flags & kPrereqMakerFlag, kPrereqMakerFlag);
    EXPECT_EQ(wall.flags & kPrereqMakerFlag, 0u);
    EXPECT_EQ(PREREQ_IsPlanned(2, 2), 1);  // team 2 is side 2
    EXPECT_EQ(PREREQ_IsPlanned(2, 1), 0);
    // Side -1 is plannable for both teams.
    EXPECT_EQ(PREREQ_IsPlanned(3, 1), 1);
    EXPECT_EQ(PREREQ_IsPlanned(3, 2), 1);
    // orphan matches team 1's side but has no maker, so it is not planned.
    EXPECT_EQ(PREREQ_IsPlanned(4, 1), 0);

    // Enable puts orphan into team 1's plan without a maker, and Disable takes it out again.
    PREREQ_Enable(4, 1);
    EXPECT_EQ(PREREQ_IsPlanned(4, 1), 1);
    EXPECT_EQ(PREREQ_IsEnabled(4, 1), 1);
    PREREQ_Disable(4, 1);
    EXPECT_EQ(PREREQ_IsPlanned(4, 1), 0);
    EXPECT_EQ(PREREQ_IsEnabled(4, 1), 0);
}

TEST_F(PrereqTest, TheTeamVariantIsTheOtherSidesMember) {
    Unit("hover1", 1, 1, {}, {3}, 4);
    Unit("hover2", 2, 2, {}, {3}, 4);
    Building("fact", 3, -1);
    Init();
    // hover1 and hover2 share group 4. For team 2 the side-2 member, id 2, is chosen, and the
    // reverse for team 1.
    EXPECT_EQ(PREREQ_TeamVariant(1, 2), 2);  // team 2 is side 2
    EXPECT_EQ(PREREQ_TeamVariant(2, 1), 1);
    EXPECT_EQ(PREREQ_TeamVariant(1, 1), 1);  // no other member of side 1 nor plannable
    EXPECT_EQ(PREREQ_TeamVariant(3, 2), 3);  // no group

    std::vector<std::string> names;
    int missingReqs = -1, missingMakers = -1;
    // For hover1 on team 2, no requirement is missing and one maker is. The names list gives the
    // maker's label, not its name.
    PREREQ_MissingNames(1, 2, names, &missingReqs, &missingMakers);
    EXPECT_EQ(missingReqs, 0);
    EXPECT_EQ(missingMakers, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"fact label"}));
}

TEST_F(PrereqTest, CountingWaitsForTheTableAndCountsWhatIsAlreadyTracked) {
    PrereqUnitType& tank = Unit("tank", 5, 1);
    PREREQ_AddPart(1, 1);  // not built: nothing happens
    // After Init this field reads the tank's id, 1, not its raw type 5.
    records.tracked.push_back({&tank.type, 2});
    Init();
    // Only the tracked part for team 2 was counted, and the early AddPart left no trace.
    EXPECT_EQ(PREREQ_GetCount(1, 1), 0);
    EXPECT_EQ(PREREQ_GetCount(1, 2), 1);
    Init();  // already built: nothing changes
    EXPECT_EQ(PREREQ_GetCount(1, 2), 1);
    PREREQ_Done();
    // After Done, counts and id checks answer none.
    PREREQ_AddPart(1, 2);
    EXPECT_EQ(PREREQ_GetCount(1, 2), 0);
    EXPECT_EQ(PREREQ_IsValid(1), 0);
}

TEST_F(PrereqTest, DoneThenInitAgainStartsClean) {
    Unit("a", 1, 1, {2}, {3}, 6);
    Unit("b", 2, 1, {}, {3}, 6);
    Building("c", 3, 1, {1});
    Init();
    // Groups, requirements and a count are all filled in before Done.
    PREREQ_AddPart(3, 1);
    PREREQ_Done();
    EXPECT_FALSE(PREREQ_IsBuilt());

    records.units.clear();
    records.buildings.clear();
    Unit("x", 40, 1);
    Init();
    // The new table holds only x, as id 1, with no count, group or second id left over.
    EXPECT_EQ(PREREQ_PartCount(), 1);
    EXPECT_EQ(PREREQ_GetCount(1, 1), 0);
    EXPECT_EQ(PREREQ_GetGroup(1), nullptr);
    EXPECT_EQ(PREREQ_IsValid(2), 0);
}

TEST_F(PrereqTest, QueriesOfAWrongIdAreReportedAndAnswerNone) {
    Unit("a", 1, 1);
    Building("b", 2, 1);
    Init();
    TraceCapture trace;
    // Standard output is captured and dropped around the bad queries, while the trace still
    // receives each assert text.
    testing::internal::CaptureStdout();
    // Id 0 and id 9 are invalid. Id 2 is a building and id 1 a unit, so each wrong-kind lookup
    // asserts and answers none.
    EXPECT_EQ(PREREQ_IsBuilding(0), 0);
    EXPECT_EQ(PREREQ_IsUnit(9), 0);
    EXPECT_EQ(PREREQ_GetUnit(2), nullptr);
    EXPECT_EQ(PREREQ_GetBuilding(1), nullptr);
    EXPECT_EQ(PREREQ_GetBuilding(65535), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace.Count("ASSERT (PREREQ_IsValid(id));"), 1);
    EXPECT_EQ(trace.Count("ASSERT (PREREQ_IsValid (id));"), 1);
    EXPECT_EQ(trace.Count("ASSERT (PREREQ_IsUnit (id));"), 1);
    EXPECT_EQ(trace.Count("ASSERT (PREREQ_IsBuilding (id));"), 2);
    // Further bad ids and team 8 also answer none, outside the counted trace lines.
    EXPECT_EQ(PREREQ_GetReqs(7), nullptr);
    EXPECT_EQ(PREREQ_GetCount(7, 1), 0);
    EXPECT_EQ(PREREQ_GetCount(1, 8), 0);
    EXPECT_EQ(PREREQ_IsBuilding(2), 1);
    EXPECT_EQ(PREREQ_IsUnit(1), 1);
}

TEST_F(PrereqTest, NamesSerialsIndicesAndTheDump) {
    Unit("grizzly", 1, 1);
    Building("factory", 2, -1);
    Building("armory", 3, 2);
    Init();
    // Lookup by name uses the record's name, while GetName returns its label.
    EXPECT_EQ(PREREQ_FindByName("armory"), 3);
    EXPECT_EQ(PREREQ_FindByName("nothing"), 0);
    EXPECT_STREQ(PREREQ_GetName(1), "grizzly label");
    EXPECT_EQ(PREREQ_GetSerial(1), 1001u);
    EXPECT_EQ(PREREQ_GetSerial(3), 2002u);
    // A building's index is its position among the buildings, and a unit gives -1.
    EXPECT_EQ(PREREQ_GetBuildingIndex(3), 1);
    EXPECT_EQ(PREREQ_GetBuildingIndex(1), -1);
    EXPECT_EQ(PREREQ_GetSide(2), -1);
    EXPECT_EQ(PREREQ_GetSide(3), 2);

    TraceCapture trace;
    PREREQ_Dump(2, records.workingTeam);
    EXPECT_TRUE(trace.Lines().empty());  // its category is off
    PlannerLog_Set(kPlannerLogPartDump);
    // With the part-dump category on and factory (id 2) added once for team 1, the dump writes one
    // line.
    PREREQ_AddPart(2, 1);
    PREREQ_Dump(2, records.workingTeam);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "TYPE: 2 #: 1 SIDE: -1 PREQ: 1 MAKE: 0 PLAN: 0 REQS: 0 0 0 0 MAKERS: 0 0 0 0 \n"}));
}

TEST_F(PrereqTest, AStampedReferenceHoldsUntilItsTargetChanges) {
    PrereqUnitType& unit = Unit("u", 1, 1);
    PrereqBuildingType& building = Building("b", 2, 1);
    Init();
    PartId pid;
    UnitId uid;
    BuildId bid;
    // A default reference is invalid until it is set.
    EXPECT_EQ(PartId_IsValid(&pid), 0);
    PartId_Set(&pid, &unit);
    UnitId_Set(&uid, &unit);
    BuildId_Set(&bid, &building);
    EXPECT_EQ(PartId_GetTarget(&pid), &unit);
    // The stamp is the record's serial when the reference was set, 1001 here.
    EXPECT_EQ(UnitId_GetStamp(&uid), 1001);
    EXPECT_EQ(BuildId_IsValid(&bid), 1);

    unit.serial = 77;  // the record was used again
    // A serial that no longer matches the stamp makes the reference give none, and reading it
    // resets the stamp to -1.
    EXPECT_EQ(PartId_GetTarget(&pid), nullptr);
    EXPECT_EQ(pid.stamp, -1);
    EXPECT_EQ(UnitId_IsValid(&uid), 0);
    BuildId_Set(&bid, nullptr);
    EXPECT_EQ(BuildId_IsValid(&bid), 0);

    TraceCapture trace;
    testing::internal::CaptureStdout();
    // Null reference pointers fail an assert and answer none.
    EXPECT_EQ(PartId_IsValid(nullptr), 0);
    EXPECT_EQ(BuildId_GetTarget(nullptr), nullptr);
    UnitId_Clear(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace.Count("ASSERT (pid);"), 1);
    EXPECT_EQ(trace.Count("ASSERT (bid);"), 1);
    EXPECT_EQ(trace.Count("ASSERT (uid);"), 1);
}

TEST_F(PrereqTest, AReferenceWhoseRecordTheTableNoLongerHoldsGivesNone) {
    // Records the table is built from, then let go of once the table is torn down, as the
    // planner's glue does at a mission's end: the references must not read them any more.
    auto unit = std::make_unique<PrereqUnitType>();
    // Owned here rather than by the fixture, so they can be freed in the middle of the test.
    unit->serial = 5;
    unit->type = 1;
    auto building = std::make_unique<PrereqBuildingType>();
    building->serial = 6;
    building->type = 2;
    building->flags = PREREQ_BuildingFlags(1, 0);

    PartId pid;
    UnitId uid;
    BuildId bid;
    PartId_Set(&pid, unit.get());
    EXPECT_EQ(PartId_IsValid(&pid), 0) << "no table holds it yet";
    // Built directly from these two records, without going through the fixture's Init.
    PREREQ_Init({unit.get()}, {building.get()});
    PartId_Set(&pid, unit.get());
    UnitId_Set(&uid, unit.get());
    BuildId_Set(&bid, building.get());
    ASSERT_EQ(PartId_GetStamp(&pid), 5);
    ASSERT_EQ(BuildId_IsValid(&bid), 1);

    // The table is torn down before the records are freed. After that the references must report
    // invalid from what they hold alone.
    PREREQ_Done();
    unit.reset();  // a read through the reference now is a use after free (the sanitizer's)
    building.reset();
    EXPECT_EQ(PartId_GetTarget(&pid), nullptr);
    EXPECT_EQ(UnitId_GetStamp(&uid), -1);
    EXPECT_EQ(BuildId_IsValid(&bid), 0);
    EXPECT_EQ(bid.target, nullptr) << "the reference cleared itself";

    // A table built again from other records does not revive the old references.
    PrereqUnitType other;
    other.serial = 9;
    other.type = 1;
    PREREQ_Init({&other}, {});
    // other also has raw type 1 and becomes id 1, yet the old reference stays invalid until it is
    // set again.
    EXPECT_EQ(PartId_IsValid(&pid), 0);
    PartId_Set(&pid, &other);
    EXPECT_EQ(PartId_GetTarget(&pid), &other);
    PREREQ_Done();
}

}  // namespace
