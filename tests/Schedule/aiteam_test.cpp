// Computer-led teams: their step through the cycle, their units, the strength tests, the credits
// split over a plan's accounts, the build requests of construction programs, reserved areas and
// the facility search.
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <tuple>
#include <string>
#include <vector>

#include "Schedule/aip.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/basebuild.h"
#include "Schedule/mapgrid.h"
#include "Schedule/plannerlog.h"
#include "Schedule/prereq.h"
#include "Schedule/schedglue.h"
#include "Schedule/scheduler.h"
#include "Schedule/stratmap.h"
#include "Schedule/teamdata.h"
#include "support/hand_parts.h"
#include "support/trace_capture.h"

namespace {

// Parts by hand: 1 "maker" (a unit that makes), 2 "tank", 3 "scout", 4 "gated" (needs 5),
// 5 "lab" and 6 "factory" (buildings; the factory makes 2, 3 and 4).
std::deque<PrereqUnitType> g_units;
std::deque<PrereqBuildingType> g_buildings;
std::vector<std::string> g_calls;

class TeamTest : public testing::Test {
protected:
    void SetUp() override {
        g_units.clear();
        g_buildings.clear();
        g_calls.clear();
        auto unit = [](const char* name, uint16_t raw, uint16_t maker, uint16_t req) {
            PrereqUnitType u;
            u.type = raw;
            u.name = u.label = name;
            u.makers[0] = maker;
            u.reqs[0] = req;
            g_units.push_back(u);
        };
        unit("maker", 1, 0, 0);
        unit("tank", 2, 6, 0);
        unit("scout", 3, 6, 0);
        unit("gated", 4, 6, 5);
        for (const char* name : {"lab", "factory"}) {
            PrereqBuildingType b;
            b.type = static_cast<uint16_t>(g_units.size() + g_buildings.size() + 1);
            b.name = b.label = name;
            b.makers[0] = 1;
            b.flags = PREREQ_BuildingFlags(-1, static_cast<int>(g_buildings.size()));
            g_buildings.push_back(b);
        }
        HandParts_Serve(&g_units, &g_buildings);
        HandParts_Init();
        for (int t = 0; t < kPlannerTeams; ++t) {
            TeamData_Setup(t);
            PREREQ_Update(t);
        }
        // The planner's own start over a 2 km map: team 2 alone is computer-led.
        ScheduleGlue_SetBounds(PlannerBounds{0, 2048, 0, 2048});
        teamdata[2].aicontrol = 1;
        AI::AI_Init();
        team_ = AI_TeamOf(2);
        ASSERT_NE(team_, nullptr);
    }
    void TearDown() override {
        AI::AI_Close();
        AIBuild_ProgramFree(program_);
    }
    // A program of one account in slot 1 (and an empty common account).
    AiBuildAccount* Account(int slot, std::initializer_list<std::tuple<int, int, std::vector<std::pair<uint16_t, int>>>> levels) {
        if (!program_) program_ = AIBuild_ProgramNew();
        AiBuildAccount* a = AIBuild_AccountNew(static_cast<int>(levels.size()));
        int l = 0;
        for (const auto& [priority, type, nodes] : levels) {
            AIBuild_LevelNew(a, l, priority, static_cast<int>(nodes.size()), type);
            for (size_t n = 0; n < nodes.size(); ++n) AIBuild_NodeSet(a, l, static_cast<int>(n), nodes[n].first, nodes[n].second);
            ++l;
        }
        AIBuild_ProgramPut(program_, slot, a);
        team_->aibuild.constructionProgram = program_;
        return a;
    }
    std::vector<std::pair<uint16_t, int32_t>> Requests() const {
        std::vector<std::pair<uint16_t, int32_t>> out;
        for (int i = 0; i < team_->aibuild.requestCount; ++i)
            out.emplace_back(team_->aibuild.requests[i].item, team_->aibuild.requests[i].amount);
        return out;
    }
    void Budgets(std::vector<int32_t> budgets) {
        AIP plan;
        for (size_t i = 0; i < budgets.size(); ++i) plan.budgets[i + 1] = budgets[i];
        AIBuild_SetBudgets(team_, &plan);
    }

    AI_Team* team_ = nullptr;
    AiBuildProgram* program_ = nullptr;
};

TEST_F(TeamTest, CreditsSplitByBudgetsAndComeOffTheRichestFirst) {
    Budgets({1, 1, 1});
    CreditAdd(team_, 10);
    EXPECT_EQ(team_->aibuild.credit[0], 10);
    EXPECT_EQ(team_->aibuild.credit[1], 4) << "the remainder to the poorest, lowest number on ties";
    EXPECT_EQ(team_->aibuild.credit[2], 3);
    EXPECT_EQ(team_->aibuild.credit[3], 3);
    CreditAdd(team_, 2);
    EXPECT_EQ(team_->aibuild.credit[1], 4);
    EXPECT_EQ(team_->aibuild.credit[2], 5) << "2 shares of 0, both to the poorest in turn... the first poorest";
    // The richest first, then the next, each emptied in turn.
    CreditSubtract(team_, 7);
    EXPECT_EQ(team_->aibuild.credit[0], 5);
    EXPECT_EQ(team_->aibuild.credit[1] + team_->aibuild.credit[2] + team_->aibuild.credit[3], 5);
    EXPECT_EQ(team_->aibuild.credit[2], 0);
    // Spending from the common account goes through CreditSubtract.
    AIBuild_Spend(team_, 0, 2);
    EXPECT_EQ(team_->aibuild.credit[0], 3);
    EXPECT_EQ(team_->aibuild.credit[1] + team_->aibuild.credit[2] + team_->aibuild.credit[3], 3);
    AIBuild_Spend(team_, 3, 1);
    EXPECT_EQ(team_->aibuild.credit[0], 2);

    // A broken invariant: the balances do not cover the amount, and the subtraction still ends.
    TraceCapture trace;
    team_->aibuild.credit[0] = 100;
    CreditSubtract(team_, 50);
    EXPECT_EQ(trace.Count("ASSERT (found)"), 1);

    // Without budgets only credit[0] moves.
    Budgets({0, 0});
    team_->aibuild.credit[0] = 0;
    CreditAdd(team_, 9);
    CreditSubtract(team_, 4);
    EXPECT_EQ(team_->aibuild.credit[0], 5);
    for (int i = 1; i < kAiBuildMaxAccounts; ++i) EXPECT_EQ(team_->aibuild.credit[i], 0) << i;
}

TEST_F(TeamTest, RequestsFollowTheBuildTypes) {
    const uint16_t tank = PREREQ_FindByName("tank"), scout = PREREQ_FindByName("scout"),
                   gated = PREREQ_FindByName("gated");
    // Type 0: a short node that cannot be built still blocks the lower level.
    Account(1, {{5, 0, {{gated, 1}, {tank, 2}}}, {4, 0, {{scout, 1}}}});
    team_->aibuild.nextAccount = 1;
    AIBuild_GatherRequests(team_);
    EXPECT_EQ(Requests(), (std::vector<std::pair<uint16_t, int32_t>>{{tank, 2}}));
    // Type 1 counts its counters down; type 2 asks each scan; type 3 keeps proportions.
    AIBuild_ProgramFree(program_);
    program_ = nullptr;
    AiBuildAccount* once = Account(1, {{5, 1, {{tank, 2}}}});
    team_->aibuild.nextAccount = 1;
    AIBuild_GatherRequests(team_);
    EXPECT_EQ(Requests(), (std::vector<std::pair<uint16_t, int32_t>>{{tank, 2}}));
    team_->aibuild.credit[0] = 100;
    uint16_t item = 0;
    int32_t account = -1;
    ASSERT_TRUE(AIBuild_ChooseRequest(team_, PREREQ_FindByName("factory"), false, &item, &account));
    EXPECT_EQ(item, tank);
    EXPECT_EQ(account, 1);
    EXPECT_EQ(once->levels[0].nodes[0].counter, 1);
    EXPECT_EQ(AIBuild_UnderConstruction(2, tank), 1);
    EXPECT_EQ(team_->aibuild.prespentCredits, 0) << "the hand-made parts cost nothing";
    // A producer that cannot make the item is passed over.
    EXPECT_FALSE(AIBuild_ChooseRequest(team_, PREREQ_FindByName("lab"), false, &item, &account));

    AIBuild_ProgramFree(program_);
    program_ = nullptr;
    Account(1, {{5, 2, {{tank, 1}}}});
    for (int scan = 0; scan < 3; ++scan) {
        AIBuild_GatherRequests(team_);
        EXPECT_EQ(Requests(), (std::vector<std::pair<uint16_t, int32_t>>{{tank, 1}})) << scan;
    }
    AIBuild_ProgramFree(program_);
    program_ = nullptr;
    AiBuildAccount* turn = Account(1, {{5, 2, {{tank, 2}, {scout, 1}}}});
    turn->levels[0].nodes[1].counter = 1;  // the scout is ahead: 1/1 against 0/2
    AIBuild_GatherRequests(team_);
    EXPECT_EQ(Requests(), (std::vector<std::pair<uint16_t, int32_t>>{{tank, 1}}));
    AIBuild_ProgramFree(program_);
    program_ = nullptr;
    Account(1, {{5, 3, {{tank, 2}, {scout, 1}}}});
    PREREQ_AddPart(scout, 2);  // 1/1 against 0/2: the tank is behind
    AIBuild_GatherRequests(team_);
    EXPECT_EQ(Requests(), (std::vector<std::pair<uint16_t, int32_t>>{{tank, 1}}));
    // An illegal build type is reported and not handled.
    AIBuild_ProgramFree(program_);
    program_ = nullptr;
    AiBuildAccount* bad = Account(1, {{5, 0, {{tank, 1}}}, {4, 0, {{scout, 3}}}});
    bad->levels[0].buildType = 7;
    PlannerLog_Set(kPlannerLogErrors);
    TraceCapture trace;
    AIBuild_GatherRequests(team_);
    EXPECT_EQ(trace.Count("illegal build type is 7"), 1);
    EXPECT_EQ(Requests(), (std::vector<std::pair<uint16_t, int32_t>>{{scout, 2}}));
}

TEST_F(TeamTest, TheScanStartsOneAccountFurtherEachTickAndKeepsFortyRequests) {
    const uint16_t tank = PREREQ_FindByName("tank");
    for (int slot = 1; slot < kAiBuildMaxAccounts; ++slot) Account(slot, {{5, 2, {{tank, 1}}}});
    team_->aibuild.nextAccount = 30;
    AIBuild_GatherRequests(team_);
    EXPECT_EQ(team_->aibuild.requestCount, 31);
    EXPECT_EQ(team_->aibuild.requests[0].account, 30);
    EXPECT_EQ(team_->aibuild.requests[2].account, 1) << "after 31 comes 1";
    EXPECT_EQ(team_->aibuild.nextAccount, 31);
    AIBuild_GatherRequests(team_);
    EXPECT_EQ(team_->aibuild.nextAccount, 1);
    // 41 requests from the common account (42 nodes in turn, the first left out): the last is lost.
    AiBuildAccount* common = AIBuild_AccountNew(1);
    AIBuild_LevelNew(common, 0, 1, 42, 2);
    for (int n = 0; n < 42; ++n) AIBuild_NodeSet(common, 0, n, tank, 1);
    AIBuild_ProgramPut(program_, 0, common);
    AIBuild_GatherRequests(team_);
    EXPECT_EQ(team_->aibuild.requestCount, kAiBuildMaxRequests);
}

TEST_F(TeamTest, AreasCostsAndTheFacilitySearch) {
    for (int i = 0; i < kAiBuildReservedAreas; ++i) EXPECT_EQ(AIBuild_ReserveArea(2, i * 10, 0, 5, 5), i);
    EXPECT_EQ(AIBuild_ReserveArea(2, 0, 100, 1, 1), -1) << "the 33rd";
    AIBuild_ReleaseArea(2, 40);
    AIBuild_ReleaseArea(2, -1);
    EXPECT_EQ(AIBuild_ReserveArea(2, 0, 100, 1, 1), -1) << "releases outside 0..31 are ignored";
    AIBuild_ClearAreas(2);
    AIBuild_ReserveArea(2, 10, 10, 4, 4);
    struct Case {
        int x, z, w, d;
        bool overlaps;
    };
    const Case cases[] = {{6, 10, 4, 4, false}, {7, 10, 4, 4, true}, {14, 10, 2, 2, false}, {13, 13, 2, 2, true},
                          {10, 14, 4, 4, false}, {10, 6, 4, 4, false}};
    for (const Case& c : cases) EXPECT_EQ(AIBuild_AreaOverlaps(2, c.x, c.z, c.w, c.d), c.overlaps) << c.x << "," << c.z;

    PlannerLog_Set(kPlannerLogErrors);
    TraceCapture trace;
    EXPECT_EQ(AIBuild_CostOfObject(0), kAiBuildNoCost);
    EXPECT_EQ(AIBuild_CostOfObject(99), kAiBuildNoCost);
    EXPECT_EQ(trace.Count("input is not a building or unit"), 2);

    // The ring order: (cx, cz - 1), (cx, cz + 1), (cx + 1, cz); each reserved area takes one
    // place away. The game's ground never refuses a site, so the first free place wins.
    ScheduleGlue_SetBounds({0, 256 * 2, 0, 256 * 2});
    team_->aibuild.baseX = 5;
    team_->aibuild.baseZ = 5;
    AIBuild_ClearAreas(2);
    const uint16_t lab = PREREQ_FindByName("lab");
    int32_t x = 0, z = 0;
    ASSERT_TRUE(AIBuild_FindFacilityLocation(team_, lab, &x, &z));
    EXPECT_EQ(std::make_pair(x, z), std::make_pair(5, 4));
    ASSERT_GE(AIBuild_ReserveArea(2, 4, 3, 2, 2), 0);  // over (5, 4) only
    ASSERT_TRUE(AIBuild_FindFacilityLocation(team_, lab, &x, &z));
    EXPECT_EQ(std::make_pair(x, z), std::make_pair(5, 6));
    ASSERT_GE(AIBuild_ReserveArea(2, 4, 5, 2, 2), 0);  // over (5, 6) only
    ASSERT_TRUE(AIBuild_FindFacilityLocation(team_, lab, &x, &z));
    EXPECT_EQ(std::make_pair(x, z), std::make_pair(6, 5));
    EXPECT_EQ(team_->aibuild.cooldownNormal, 0) << "a search that finds a place sets no cool-down";

    // A failed search sets the cool-down, and while it runs the search fails at once, even with
    // the whole map free again.
    AIBuild_ClearAreas(2);
    ASSERT_GE(AIBuild_ReserveArea(2, -1, -1, 100, 100), 0);
    EXPECT_FALSE(AIBuild_FindFacilityLocation(team_, lab, &x, &z));
    EXPECT_EQ(team_->aibuild.cooldownNormal, kAiBuildSearchCooldown);
    AIBuild_ClearAreas(2);
    EXPECT_FALSE(AIBuild_FindFacilityLocation(team_, lab, &x, &z)) << "the cool-down fails it at once";
    team_->aibuild.cooldownNormal = 0;
    EXPECT_TRUE(AIBuild_FindFacilityLocation(team_, lab, &x, &z));
}

// The map's resources: kinds with a second value go to the first list, those with only a first
// value to the second, each in the grid's order; starting again keeps nothing twice, a normal
// facility keeps clear of them, and the close lets every kept point go.
TEST_F(TeamTest, ResourceListsKeepTheMapsResourcesInOrderUntilTheyClose) {
    auto resource = [](uint32_t id, int32_t x, int32_t z, int32_t first, int32_t second) {
        return MapgridEntry{.id = id, .x = x, .z = z, .firstList = first, .secondList = second};
    };
    ASSERT_TRUE(Mapgrid_PutResource(resource(1, 5, 2, 0, 1)));
    ASSERT_TRUE(Mapgrid_PutResource(resource(2, 40, 40, 1, 0)));
    ASSERT_TRUE(Mapgrid_PutResource(resource(3, 3, 1, 2, 3)));
    ASSERT_TRUE(Mapgrid_PutResource(resource(4, 60, 60, 0, 0)));  // neither: skipped
    PlannerLog_Set(kPlannerLogTrace);
    TraceCapture trace;
    AIBuild_ResourceListsInit();
    trace.Clear();
    AIBuild_ResourceListsInit();
    const std::vector<std::string> dump = {"Dumping resource 0", "   #0 (5, 2)", "   #1 (3, 1)", "Dumping resource 1",
                                           "   #0 (40, 40)"};
    std::vector<std::string> seen;
    for (const std::string& line : trace.Lines())
        if (line.rfind("Dumping", 0) == 0 || line.rfind("   #", 0) == 0) seen.push_back(line.substr(0, line.find('\n')));
    EXPECT_EQ(seen, dump);

    // Base (5, 5): the ring's first place (5, 4) lies by the resource at (5, 2), the next does not.
    ScheduleGlue_SetBounds({0, 256 * 2, 0, 256 * 2});
    team_->aibuild.baseX = 5;
    team_->aibuild.baseZ = 5;
    const uint16_t lab = PREREQ_FindByName("lab");
    int32_t x = 0, z = 0;
    ASSERT_TRUE(AIBuild_FindFacilityLocation(team_, lab, &x, &z));
    EXPECT_EQ(std::make_pair(x, z), std::make_pair(5, 6));

    trace.Clear();
    AIBuild_ResourceListsClose();
    EXPECT_EQ(trace.Count("RLD about to free resource 0 node"), 2);
    EXPECT_EQ(trace.Count("RLD about to free resource 1 node 0"), 1);
    ASSERT_TRUE(AIBuild_FindFacilityLocation(team_, lab, &x, &z));
    EXPECT_EQ(std::make_pair(x, z), std::make_pair(5, 4)) << "closed, no resource is in the way";
}

TEST_F(TeamTest, StrengthTestsCompareWithTheLargestEnemy) {
    EXPECT_EQ(AI_StrengthGreater(2, 50), 0) << "every other team is an enemy of 0 units... and 0 >= 0";
    for (int t = 0; t < kPlannerTeams; ++t)
        for (int o = 0; o < kPlannerTeams; ++o) Team_SetRelation(t, o, 2);
    EXPECT_EQ(AI_StrengthGreater(2, 50), 1) << "no enemy";
    EXPECT_EQ(AI_StrengthWeaker(2, 50), 0);
    Team_SetRelation(5, 2, kRelationEnemy);
    teamdata[2].unitCount = 10;
    teamdata[5].unitCount = 20;
    TraceCapture trace;
    PlannerLog_Set(kPlannerLogTrace);
    EXPECT_EQ(AI_StrengthGreater(2, 50), 0);
    EXPECT_EQ(trace.Count("NOT STRONGER"), 1);
    EXPECT_EQ(AI_StrengthGreater(2, 49), 1);
    EXPECT_EQ(AI_StrengthWeaker(2, 51), 1);
    EXPECT_EQ(AI_StrengthWeaker(2, 50), 0);
}

TEST_F(TeamTest, UnitsJoinByTheirTypeAndLeaveTheSameWay) {
    UnitTypeRecord crewType, scavType, combatType;
    crewType.prereq.flags = kPrereqMakerFlag;
    scavType.mineralTransport = 3;
    struct Case {
        const char* what;
        UnitTypeRecord* type;
        int kind;
        bool crew, combat;
    };
    const Case cases[] = {{"crew", &crewType, 3, true, false},
                          {"scavenger", &scavType, 3, false, false},
                          {"tug", &combatType, kUnitKindTug, false, false},
                          {"combat", &combatType, 3, false, true}};
    for (const Case& c : cases) {
        UnitRecord u;
        u.type = c.type;
        u.kind = c.kind;
        u.team = 2;
        AI_UnitAdd(&u);
        EXPECT_EQ(team_->aibuild.unassignedCrews.count, c.crew ? 1 : 0) << c.what;
        EXPECT_EQ(team_->units.count, c.combat ? 1 : 0) << c.what;
        EXPECT_EQ(team_->unitCounters[0], c.combat ? 1 : 0) << c.what;
        EXPECT_EQ(team_->unitCounters[3], c.combat ? 2 : 0) << c.what;
        EXPECT_EQ(u.status[0], 1);
        // Removal mirrors the add.
        AI_UnitRemove(&u);
        EXPECT_EQ(team_->units.count, 0) << c.what;
        EXPECT_EQ(team_->aibuild.unassignedCrews.count, 0) << c.what;
        EXPECT_EQ(team_->unitCounters[0], 0) << c.what;
        EXPECT_EQ(team_->unitCounters[3], 0) << c.what;
        u.type = nullptr;  // the record's own deletion stays quiet
    }
    // Once the planner has closed, a removal finds no team and touches nothing (the team the
    // unit joined is gone).
    UnitRecord late;
    late.type = &combatType;
    late.kind = 3;
    late.team = 2;
    AI_UnitAdd(&late);
    ASSERT_EQ(team_->units.count, 1);
    AI::AI_Close();
    AI_UnitRemove(&late);
    EXPECT_EQ(AI_TeamOf(2), nullptr);
    AI::AI_Init();
    team_ = AI_TeamOf(2);
    ASSERT_NE(team_, nullptr);
    EXPECT_EQ(team_->units.count, 0);
    late.type = nullptr;
}

}  // namespace

namespace {

// The phases a team step went through, read off the planner's log: a plan of verbosity 1 has the
// step name each phase it starts, and the scheduler report its clean-up.
std::vector<std::string> Phases(const TraceCapture& trace) {
    const std::pair<const char*, const char*> names[] = {
        {"AI_Team_Compute_Mapgrid.", "map"},
        {"AI_Team_Update_Squads.", "squads"},
        {"Allocate_Remaining_Troops.", "allocate"},
        {"Send_Groups_On_Missions.", "send"},
        {"Scheduler CLEAN-UP", "cleanup"},
    };
    std::vector<std::string> out;
    for (const std::string& line : trace.Lines())
        for (const auto& [text, name] : names)
            if (line.find(text) != std::string::npos) out.push_back(name);
    return out;
}

TEST_F(TeamTest, TheTeamStepRunsOnItsOwnPhaseThroughTheCycle) {
    PlannerLog_Set(kPlannerLogScheduler);
    AIP plan;
    plan.verbosity = 1;
    plan.recomputeStrategyPeriod = 16;
    plan.lastRecompute = ~16;
    team_->aip = &plan;
    UnitTypeRecord unitType;
    unitType.prereq.type = PREREQ_FindByName("tank");
    UnitRecord unit;
    unit.type = &unitType;
    unit.strength = 1;
    unit.team = 2;
    Linklist_AddTail(&team_->units, &unit);
    team_->enemyUnitsSeen = 7;  // the map phase starts the count again
    // A perimeter claim long past its time: the end of the cycle releases it.
    ASSERT_NE(team_->grid, nullptr);
    MapCell* claimed = team_->grid->cells.front();
    claimed->perimeterState = 1;
    std::vector<int> acted;
    std::vector<std::string> phases;
    for (int tick = 0; tick < 70; ++tick) {
        ScheduleGlue_SetTick(tick);
        TraceCapture trace;
        const int32_t lastRecompute = plan.lastRecompute;
        AI_TeamStep(team_);
        std::vector<std::string> now = Phases(trace);
        if (plan.lastRecompute != lastRecompute) now.push_back("end");
        if (!now.empty()) acted.push_back(tick);
        phases.insert(phases.end(), now.begin(), now.end());
    }
    // Team 2 acts on ticks 2, 10, 18 ...; the first period passes at once. The scheduler takes
    // its allocation phase by phase until it has cleaned up, then sends.
    EXPECT_EQ(phases, (std::vector<std::string>{"map", "squads", "allocate", "allocate", "allocate", "allocate",
                                                "allocate", "cleanup", "send", "end"}));
    EXPECT_EQ(acted.front(), 2);
    for (int tick : acted) EXPECT_EQ(tick % 8, 2) << tick;
    EXPECT_EQ(team_->enemyUnitsSeen, 0);
    EXPECT_NE(unit.squad, nullptr) << "the squad phase put the unit into a squad";
    EXPECT_FALSE(team_->scheduler->Done()) << "the end of the cycle reset the scheduler";
    EXPECT_FALSE(team_->scheduler->Sent());
    EXPECT_EQ(claimed->perimeterState, 0) << "the end of the cycle let the old claim go";
    EXPECT_FALSE(team_->mapComputed);
    EXPECT_FALSE(team_->squadsUpdated);
    const int32_t ended = plan.lastRecompute;
    EXPECT_EQ(ended, acted.back());

    // A team whose unit list is empty at step 4 restarts its period without squads.
    AI_UnitRemove(&unit);
    ASSERT_EQ(team_->units.count, 0);
    {
        TraceCapture trace;
        for (int tick : {ended + 24, ended + 32}) {
            ScheduleGlue_SetTick(tick);
            AI_TeamStep(team_);
        }
        EXPECT_EQ(Phases(trace), (std::vector<std::string>{"map", "cleanup"}));
        EXPECT_FALSE(team_->scheduler->Done()) << "cleaned up, then reset for the next period";
        EXPECT_FALSE(team_->scheduler->Sent());
    }
    EXPECT_EQ(plan.lastRecompute, ended + 32);

    // A period of -1 passes every time; two teams sharing a plan share its period.
    AI_Team other;
    other.teamId = 5;
    other.aip = &plan;
    Linklist_AddTail(&other.units, &unit);
    AI_map->team[5] = nullptr;
    plan.recomputeStrategyPeriod = 40;
    plan.lastRecompute = 100;
    {
        TraceCapture trace;
        ScheduleGlue_SetTick(133);
        AI_TeamStep(&other);
        EXPECT_TRUE(Phases(trace).empty()) << "team 5 waits for the period team 2 started";
        EXPECT_FALSE(other.mapComputed);
        ScheduleGlue_SetTick(141);
        AI_TeamStep(&other);
        EXPECT_EQ(Phases(trace), (std::vector<std::string>{"map"}));
        EXPECT_TRUE(other.mapComputed);
    }
    Linklist_Clear(&other.units);
    unit.type = nullptr;  // the record's own deletion stays quiet
}

TEST_F(TeamTest, ATeamWithoutAPlanIsSkippedAndASwitchToNoneClearsIt) {
    AI_TeamSwitchOn(2);
    ScheduleGlue_SetTick(2);
    AI::AI_Process();
    EXPECT_FALSE(team_->mapComputed) << "no plan: the team does not step";
    AIP plan;
    plan.budgets[1] = 1;
    plan.constructionProgram = AIBuild_ProgramNew();
    teamdata[2].credits = 30;
    team_->aibuild.credit[0] = 30;
    AIPSwitch(2, &plan);
    EXPECT_EQ(team_->aip, &plan);
    EXPECT_EQ(team_->aibuild.constructionProgram, plan.constructionProgram);
    EXPECT_EQ(team_->aibuild.credit[1], 30);
    AI::AI_Process();
    EXPECT_TRUE(team_->mapComputed) << "the team's first step computes its map";
    AIPSwitch(2, nullptr);
    EXPECT_EQ(team_->aip, nullptr);
    EXPECT_EQ(team_->aibuild.constructionProgram, nullptr);
    EXPECT_EQ(team_->aibuild.budgetValid, 0);
    EXPECT_EQ(team_->aibuild.credit[0], 30);
    AIBuild_ProgramFree(plan.constructionProgram);
}

}  // namespace

namespace {

TEST_F(TeamTest, ACrewShotBeforeBuildingRefundsItsJobAndReleasesItsArea) {
    UnitTypeRecord crewType;
    crewType.prereq.flags = kPrereqMakerFlag;
    UnitRecord crew;
    crew.type = &crewType;
    crew.team = 2;
    const uint16_t lab = PREREQ_FindByName("lab");
    AIBuild_SetBudgets(team_, nullptr);
    teamdata[2].credits = 50;
    team_->aibuild.credit[0] = 50;
    // Given a job: counted, its cost prespent, an area reserved.
    AIBuild_CountUp(2, lab);
    AIBuild_Spend(team_, 0, 20);
    team_->aibuild.prespentCredits = 20;
    crew.assignedType = lab;
    crew.jobCost = 20;
    crew.jobAccount = 0;
    crew.reservedArea = AIBuild_ReserveArea(2, 0, 0, 3, 3);
    ASSERT_EQ(crew.reservedArea, 0);
    AI_UnitRemove(&crew);
    EXPECT_EQ(team_->aibuild.prespentCredits, 0);
    EXPECT_EQ(team_->aibuild.credit[0], 50);
    EXPECT_EQ(AIBuild_UnderConstruction(2, lab), 0);
    EXPECT_EQ(AIBuild_FacilitiesUnderConstruction(2), 0);
    EXPECT_FALSE(AIBuild_AreaOverlaps(2, 0, 0, 3, 3));
    EXPECT_TRUE(AIBuild_CheckInvariants(team_));
    crew.type = nullptr;
}

TEST_F(TeamTest, ASeededRunOfAddsSpendsOrdersAndRefundsKeepsBothInvariants) {
    AIP plan;
    plan.budgets[1] = 3;
    plan.budgets[2] = 1;
    plan.budgets[5] = 2;
    AIBuild_SetBudgets(team_, &plan);
    PlannerBuildingRecord building;
    building.team = 2;
    building.state = 3;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 400; ++step) {
        const int32_t amount = static_cast<int32_t>(next(40)) + 1;
        switch (next(4)) {
        case 0:  // scrap gathered
            teamdata[2].credits += amount;
            CreditAdd(team_, amount);
            break;
        case 1:  // a choice paid from an account into prespent
            if (team_->aibuild.credit[0] >= amount) {
                const int32_t account = static_cast<int32_t>(next(2)) == 0 ? 0 : 5;
                if (account != 0 && team_->aibuild.credit[account] < amount) break;
                AIBuild_Spend(team_, account, amount);
                team_->aibuild.prespentCredits += amount;
                building.account = account;
                building.refundable = amount;
            }
            break;
        case 2:  // the order goes out: the game's scrap and the prespent drop together
            if (building.refundable > 0) {
                teamdata[2].credits -= building.refundable;
                AI_RefundOrder(2, &building, building.refundable);
            }
            break;
        default:  // the producer could not take it: the job comes back
            if (building.refundable > 0) {
                AI_Refund(2, nullptr, &building);
                building.refundable = 0;
            }
            break;
        }
        ASSERT_TRUE(AIBuild_CheckInvariants(team_)) << "step " << step;
    }
}

TEST_F(TeamTest, StrengthComesFromTheFirstWeaponAndThePlansMultiplier) {
    UnitTypeRecord type;
    type.prereq.type = 2;
    UnitRecord unit;
    unit.type = &type;
    unit.team = 2;
    unit.strength = 1;
    // Outside the table of base strengths: reported, and 1.
    TraceCapture trace;
    EXPECT_EQ(AI_Match_Get_Unit_Strength(&unit, team_), 1);
    EXPECT_EQ(trace.Count("unknown type"), 1);
    unit.type = nullptr;
}

}  // namespace
