// Plans read from small files: defaults, types, accounts, matchings and the faults a plan file may
// hold, which are reported and passed over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "Schedule/aip.h"
#include "Schedule/plannerlog.h"
#include "Schedule/prereq.h"
#include "core/paramfile.h"
#include "support/hand_parts.h"
#include "support/trace_capture.h"

namespace {

// Two units and a building, as the glue would serve them: ids 1, 2 (units) and 3.
std::deque<PrereqUnitType> g_units;
// Rebuilt in every SetUp and handed by pointer to HandParts_Serve, so a test can edit an entry and
// call HandParts_Init again, as AMatchingPastTheTablesIsSkipped does with the building's slot.
std::deque<PrereqBuildingType> g_buildings;
// Error-category lines the planner log sink receives. SetUp clears it, so counts from Errors cover
// only the current test.
std::vector<std::string> g_errors;

class AipTest : public testing::Test {
protected:
    void SetUp() override {
        g_units.clear();
        g_buildings.clear();
        g_errors.clear();
        // Each type is one more than the deque's size at its push, so avtank gets 2 and avscout 3.
        // Both name 1, the building's type, as their maker.
        for (const char* name : {"avtank", "avscout"}) {
            PrereqUnitType u;
            u.type = static_cast<uint16_t>(g_units.size() + 2);
            u.name = u.label = name;
            u.makers[0] = 1;
            g_units.push_back(u);
        }
        PrereqBuildingType b;
        b.type = 1;
        b.name = b.label = "abfact";
        // The second argument is the building's slot. The matching test expects abfact's
        // multiplier at buildingMultipliers[7] for this value of 7.
        b.flags = PREREQ_BuildingFlags(-1, 7);
        g_buildings.push_back(b);
        HandParts_Serve(&g_units, &g_buildings);
        HandParts_Init();
        PlannerLog_Set(kPlannerLogErrors);
        // Only lines of the error category are kept, which is what Errors searches.
        PlannerLog_SetSink([](uint32_t category, const char* line) {
            if (category == kPlannerLogErrors) g_errors.push_back(line);
        });
    }
    void TearDown() override {
        // Frees every plan Read produced, once the test has finished with it.
        for (AIP* plan : plans_) AIP_Delete(plan);
    }

    // Parses the text, expecting a return of 0, and builds a plan from the context under the given
    // name. The context is freed at once, but the plan stays in plans_ until TearDown.
    AIP* Read(const std::string& text, const char* name = "test.aip") {
        IParseContext* context = IParse_New();
        EXPECT_EQ(IParse_ParseText(context, text.c_str(), text.size(), name), 0) << text;
        AIP* plan = AIP_Read(context, name);
        IParse_Free(context);
        plans_.push_back(plan);
        return plan;
    }
    // Counts matching lines, not matches: a line holding the fragment twice still adds 1.
    static int Errors(const std::string& fragment) {
        int n = 0;
        for (const std::string& line : g_errors) n += line.find(fragment) != std::string::npos;
        return n;
    }

    std::vector<AIP*> plans_;
};

// Declarations prepended to the plan texts. Node elements read as name, priority, build type and
// amount; Account elements read as name, budget and maximum reserve.
const char kNodes[] = "struct Node { char item_name[16]; int priority; int build_type; int build_amount; };\n";
const char kAccounts[] = "struct Account { char account_name[16]; int budget; int max_reserve; };\n";

TEST_F(AipTest, MissingKeysTakeTheirDefaultsAndAKeyOfTheWrongKindCountsAsMissing) {
    const AIP* empty = Read("int unrelated = 3;\n");
    EXPECT_EQ(empty->escortPriority, 15000);
    EXPECT_EQ(empty->minEscortForce, 1);
    EXPECT_EQ(empty->maxEscortForce, 1);
    EXPECT_EQ(empty->verbosity, 0);
    EXPECT_EQ(empty->fixedWeight, 1);
    EXPECT_EQ(empty->resourcePriority, 0);
    int count = 0;
    const AipIntKey* keys = AIP_IntKeys(&count);
    // Every other integer key in the table reads -1 when absent. The four skipped keys have the
    // defaults checked above: 15000, 1, 1 and 0.
    for (int i = 0; i < count; ++i) {
        const std::string key = keys[i].key;
        if (key == "escort_priority" || key == "min_escort_force" || key == "max_escort_force" ||
            key == "VERBOSE_SCHEDULER")
            continue;
        // Each table entry holds a pointer to an int member of AIP, applied to the plan with ->*.
        EXPECT_EQ(empty->*keys[i].field, -1) << key;
    }
    EXPECT_EQ(empty->maxMatchingForceRatio, -1.0);
    EXPECT_EQ(empty->genericGroundRatio, -1.0);
    EXPECT_EQ(empty->relaxationCoefficient, -1.0f);
    for (int kind = 0; kind < kAipGoalKinds; ++kind) EXPECT_EQ(empty->goalLimits[kind], -1) << kind;
    // A plan without a period finds it elapsed at once: the last recompute is its complement.
    EXPECT_EQ(empty->lastRecompute, 0);
    EXPECT_EQ(empty->unitMultipliers[0], 1.0f);
    // Index 59 is the last slot here: AMatchingPastTheTablesIsSkipped reports slot 60 as having
    // none.
    EXPECT_EQ(empty->buildingMultipliers[59], 1.0f);

    // Integer keys take integers and doubles; the float key floats and doubles; the doubles
    // integers and doubles. Text, or a float for an integer key, is missing.
    const AIP* typed = Read("int escort_priority = 700;\n"
                            "double threat_priority = 4.0;\n"
                            "float distance_priority = 2.0;\n"
                            "char perimeter_priority[8] = \"ten\";\n"
                            "double relaxation_coefficient = 0.25;\n"
                            "int max_matching_force_ratio = 3;\n"
                            "float min_matching_force_ratio = 0.5;\n"
                            "int recompute_strategy_period = 40;\n"
                            "int MAX_SEIGE_GOALS = 0;\n");
    EXPECT_EQ(typed->escortPriority, 700);
    EXPECT_EQ(typed->threatPriority, 4);
    EXPECT_EQ(typed->distancePriority, -1);
    EXPECT_EQ(typed->perimeterPriority, -1);
    EXPECT_EQ(typed->relaxationCoefficient, 0.25f);
    EXPECT_EQ(typed->maxMatchingForceRatio, 3.0);
    EXPECT_EQ(typed->minMatchingForceRatio, -1.0);
    EXPECT_EQ(typed->recomputeStrategyPeriod, 40);
    // With a period of 40 the last recompute starts at ~40, which is -41.
    EXPECT_EQ(typed->lastRecompute, ~40);
    // MAX_SEIGE_GOALS fills goalLimits[3]. Its 0 is stored as given, while goalLimits[2], never
    // set, stays -1.
    EXPECT_EQ(typed->goalLimits[3], 0);
    EXPECT_EQ(typed->goalLimits[2], -1);
}

TEST_F(AipTest, AccountsSplitIntoLevelsByRunsOfPriorityAndSlotZeroHasNoBudget) {
    // The Account array names the accounts, and each name then names a Node array holding that
    // account's elements. Element 0 becomes the common account, so first's budget of 30 is dropped
    // and second lands in slot 1.
    const AIP* plan = Read(std::string(kAccounts) + kNodes +
                           "Account unit_construction_program[2] = { \"first\", 30, 7; \"second\", 40, 9; } #END_DATA\n"
                           "Node first[1] = { \"avtank\", 1, 0, 1; } #END_DATA\n"
                           "Node second[4] = { \"avtank\", 5, 2, 1; \"avscout\", 5, 0, 2; \"abfact\", 3, 3, 1;"
                           " \"avscout\", 5, 1, 4; } #END_DATA\n");
    ASSERT_NE(plan->constructionProgram, nullptr);
    EXPECT_EQ(plan->budgets[0], 0) << "the common account never has a budget";
    EXPECT_EQ(plan->maxReserves[0], 0);
    EXPECT_EQ(plan->budgets[1], 40);
    EXPECT_EQ(plan->maxReserves[1], 9);
    const AiBuildAccount* second = plan->constructionProgram->accounts[1];
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name, "second");
    // second's priorities run 5, 5, 3, 5. Each run of equal neighbours makes a level, so the last
    // 5 opens a third level instead of joining the first.
    ASSERT_EQ(second->levels.size(), 3u);
    struct Level {
        int priority, type, nodes;
    };
    const Level expected[] = {{5, 2, 2}, {3, 3, 1}, {5, 1, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(second->levels[i].priority, expected[i].priority) << i;
        // Level 0 holds elements of build types 2 and 0 and takes type 2 from the first of them.
        EXPECT_EQ(second->levels[i].buildType, expected[i].type) << "a level's type is its first element's";
        EXPECT_EQ(static_cast<int>(second->levels[i].nodes.size()), expected[i].nodes) << i;
    }
    EXPECT_EQ(second->levels[0].nodes[1].item, PREREQ_FindByName("avscout"));
    EXPECT_EQ(second->levels[0].nodes[1].number, 2);
    // The first avtank, type 2, starts at 0. The last avscout, type 1 with amount 4, starts at 4.
    EXPECT_EQ(second->levels[0].nodes[0].counter, 0) << "build in turn starts at 0";
    EXPECT_EQ(second->levels[2].nodes[0].counter, 4) << "build once starts at the amount";
    EXPECT_EQ(second->levels[1].nodes[0].item, PREREQ_FindByName("abfact"));
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(AipTest, FaultsInAProgramAreReportedAndPassedOver) {
    // 33 elements for 32 slots: good in slot 0, noarray in 1, zero in 2, 29 more good for slots 3
    // to 31, and spare as element 32.
    std::string accounts = "Account unit_construction_program[33] = {\n  \"good\", 5, 0;\n  \"noarray\", 5, 0;\n"
                           "  \"zero\", -4, 0;\n";
    for (int i = 3; i < 32; ++i) accounts += "  \"good\", 1, 2;\n";
    accounts += "  \"spare\", 1, 2;\n} #END_DATA\n";
    std::string big = "Node big[130] = {\n";
    // big has 130 elements. Only the second plan names it as an account.
    for (int i = 0; i < 130; ++i) big += "  \"avtank\", 1, 0, 1;\n";
    big += "} #END_DATA\n";
    TraceCapture trace;
    const AIP* plan = Read(std::string(kAccounts) + kNodes + accounts + big +
                           "Node good[2] = { \"nosuchcl\", 1, 0, 1; \"avtank\", 1, 0, 2; } #END_DATA\n"
                           "Node zero[2] = { \"avtank\", 1, 0, 0; \"avscout\", 2, 7, -1; } #END_DATA\n"
                           "Node spare[1] = { \"avtank\", 1, 0, 1; } #END_DATA\n");
    const AiBuildProgram& program = *plan->constructionProgram;
    // The unknown name: reported, its node empty, the other node filled.
    EXPECT_EQ(Errors("UNKOWN UNIT OR BUILDING TYPE 'nosuchcl' ADDED TO ACCOUNT 'good'"), 30);
    ASSERT_NE(program.accounts[0], nullptr);
    EXPECT_EQ(program.accounts[0]->levels[0].nodes[0].item, 0);
    EXPECT_EQ(program.accounts[0]->levels[0].nodes[1].number, 2);
    // A name that is no array makes no account of zero levels.
    EXPECT_EQ(program.accounts[1], nullptr);
    // The failed check shows up in the trace capture by its condition text.
    EXPECT_EQ(trace.Count("priority_levels > 0"), 1);
    // A negative budget reads as 0; an amount not above 0 and an unknown build type leave their
    // node or level empty.
    EXPECT_EQ(plan->budgets[2], 0);
    ASSERT_NE(program.accounts[2], nullptr);
    // zero's priorities 1 and 2 make two levels. The first node's amount of 0 is rejected, and the
    // second level's build type 7 leaves it without nodes.
    ASSERT_EQ(program.accounts[2]->levels.size(), 2u);
    EXPECT_EQ(program.accounts[2]->levels[0].nodes[0].item, 0);
    EXPECT_EQ(trace.Count("number > 0"), 1);
    EXPECT_TRUE(program.accounts[2]->levels[1].nodes.empty());
    EXPECT_EQ(trace.Count("(build_type >= 0) && (build_type <= 3)"), 1);
    // The 33rd element: reported, and neither it nor its budget stored.
    EXPECT_EQ(trace.Count("(account_number >=0) && (account_number < AIBUILD_MAX_ACCOUNTS)"), 1);
    EXPECT_EQ(Errors("ACCOUNT 32 'spare'"), 1);
    // Slot 31 keeps the last good account's budget of 1.
    EXPECT_EQ(plan->budgets[31], 1);

    // A level of more than 127 elements keeps the first 127.
    const AIP* large = Read(std::string(kAccounts) + kNodes + big +
                            "Account unit_construction_program[1] = { \"big\", 0, 0; } #END_DATA\n");
    ASSERT_NE(large->constructionProgram->accounts[0], nullptr);
    // Of big's 130 elements, the first 127 are kept and one error line is logged.
    EXPECT_EQ(large->constructionProgram->accounts[0]->levels[0].nodes.size(), 127u);
    EXPECT_EQ(Errors("the first 127 kept"), 1);
}

TEST_F(AipTest, MatchingsReachTheirTypesSlotsAndWrongNamesAreReported) {
    const AIP* plan = Read("struct M { char unit_name[16]; float multiplier; };\n"
                           "struct B { char unit_name[16]; float multiplier; int build_pos; };\n"
                           "M My_Matchings[3] = { \"avscout\", 1.5; \"abfact\", 2.0; \"nothing\", 3.0; } #END_DATA\n"
                           "B My_Building_Matchings[2] = { \"abfact\", 0.5, 4; \"avtank\", 2.0, 1; } #END_DATA\n");
    const uint16_t scout = PREREQ_FindByName("avscout");
    // Unit multipliers are indexed by prereq id minus 1. avtank is not listed and keeps 1.
    EXPECT_EQ(plan->unitMultipliers[scout - 1], 1.5f);
    EXPECT_EQ(plan->unitMultipliers[PREREQ_FindByName("avtank") - 1], 1.0f);
    // Each wrong entry is reported with its index in the array: abfact as a building in the unit
    // list, nothing as an unknown name.
    EXPECT_EQ(Errors("NON-UNIT 'abfact' IN FORCE MATCHING AT 1"), 1);
    EXPECT_EQ(Errors("UNKOWN PREREQ 'nothing' IN FORCE MATCHING AT 2"), 1);
    // Building entries go to the building's slot from its flags (7), not to its prereq id.
    // build_pos is stored in the same slot.
    EXPECT_EQ(plan->buildingMultipliers[7], 0.5f);
    EXPECT_EQ(plan->buildingPositions[7], 4);
    EXPECT_EQ(Errors("NON-BUILDING 'avtank' IN FORCE MATCHING AT 1"), 1);
}

TEST_F(AipTest, AMatchingPastTheTablesIsSkipped) {
    // A building whose index has no slot.
    g_buildings[0].flags = PREREQ_BuildingFlags(-1, 60);
    // Runs again so the edited flags, with slot 60, take effect.
    HandParts_Init();
    const AIP* plan = Read("struct B { char unit_name[16]; float multiplier; int build_pos; };\n"
                           "B My_Building_Matchings[1] = { \"abfact\", 0.5, 4; } #END_DATA\n");
    EXPECT_EQ(Errors("HAS NO SLOT (60)"), 1);
    // No slot was written: every building multiplier is still 1.
    for (float m : plan->buildingMultipliers) EXPECT_EQ(m, 1.0f);
}

TEST_F(AipTest, TheFileNameIsThePartAfterTheLastSeparator) {
    // Backslash and slash both count as separators, in any mix. A name with neither is kept whole.
    const char* const paths[][2] = {{"plans\\team\\x.aip", "x.aip"}, {"a/b\\c/y.aip", "y.aip"}, {"z.aip", "z.aip"}};
    for (const auto& [path, name] : paths) EXPECT_EQ(Read("int a = 1;\n", path)->fileName, name) << path;
}

TEST_F(AipTest, LoadingKeepsPlansInTheListUntilItCloses) {
    TraceCapture trace;
    // Without the list a load is reported and nothing is kept.
    EXPECT_EQ(AIP_Load("nowhere.aip"), nullptr);
    // Before AI_AIPInit, a load trips the aip_initialised check and also logs the load failure.
    EXPECT_EQ(trace.Count("aip_initialised"), 1);
    EXPECT_EQ(Errors("Could not find / could not load AIP 'nowhere.aip'"), 1);

    // Opens the list. A missing file still gives null and adds nothing.
    AI_AIPInit();
    EXPECT_EQ(AIP_Load("nowhere.aip"), nullptr);
    EXPECT_EQ(AI_AIPCount(), 0);
    // Plans parsed from the file system stay listed; closing frees them and the program.
    char pattern[] = "/tmp/aiptest-XXXXXX";
    // mkdtemp fills the X's in place. The file and the directory are removed at the end.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    FILE* f = std::fopen((dir + "/p.aip").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs((std::string(kAccounts) + kNodes +
                "Account unit_construction_program[1] = { \"a\", 0, 0; } #END_DATA\n"
                "Node a[1] = { \"avtank\", 1, 0, 1; } #END_DATA\n")
                   .c_str(),
               f);
    std::fclose(f);
    // p.aip is then found in the first directory. The second one is empty.
    AIP_SetDirectories(dir.c_str(), "");
    AIP* first = AIP_Load("p.aip");
    // Loading one file twice gives two distinct plans, and both are listed.
    AIP* second = AIP_Load("p.aip");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->fileName, "p.aip");
    EXPECT_EQ(AI_AIPCount(), 2);
    // A second Init without a Close is reported. The Close after it still empties the list.
    AI_AIPInit();
    EXPECT_EQ(Errors("AI_AIPInit called twice without matching Close"), 1);
    AI_AIPClose();
    EXPECT_EQ(AI_AIPCount(), 0);
    // A Close with no list open is only reported.
    AI_AIPClose();
    EXPECT_EQ(Errors("AI_AIPClose called without matching Init"), 1);
    std::remove((dir + "/p.aip").c_str());
    std::remove(dir.c_str());
}

TEST_F(AipTest, BehaviourFileNamesAreKeptPerTeamAndVariation) {
    TraceCapture trace;
    AI_AIPInit();
    // Names are stored per team and variation. AI_FSMSetVariation picks the one AI_FSMCurrentName
    // returns.
    AI_FSMSetName(2, 1, "attack.fsm");
    AI_FSMSetVariation(2, 1);
    EXPECT_STREQ(AI_FSMCurrentName(2), "attack.fsm");
    // Variation 3 fails the variation < AI_MAX_FSMS check, and the current name stays attack.fsm.
    AI_FSMSetVariation(2, 3);
    EXPECT_EQ(trace.Count("variation < AI_MAX_FSMS"), 1);
    EXPECT_STREQ(AI_FSMCurrentName(2), "attack.fsm");
    // A null name trips the filename check.
    AI_FSMSetName(2, 0, nullptr);
    EXPECT_EQ(trace.Count("filename"), 1);
    AI_AIPClose();
    // After the Close, the name for team 2, variation 1 reads as empty.
    EXPECT_STREQ(AI_FSMGetName(2, 1), "");
}

}  // namespace
