// The scheduler of a computer team: ranking, keeping and matching squads to goals over its
// passes, squads and their moves, escort goals, and a whole team cycle on a small world.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Schedule/aiteamproc.h"
#include "Schedule/genllist.h"
#include "Schedule/plannerlog.h"
#include "Schedule/scheduler.h"
#include "Schedule/sendpoints.h"
#include "Schedule/stratmap.h"
#include "ai/scavprocess.h"
#include "fun3d/gameobject.h"
#include "planner_world.h"
#include "support/trace_capture.h"

namespace {

// A goal of fixed wishes that takes every unit.
class FixedGoal : public Goal {
public:
    FixedGoal(int32_t k, float p, int32_t min, int32_t max, double score = 0.0) : score_(score), min_(min), max_(max), prio_(p) {
        kind = k;
    }
    const char* Name() const override { return "FIXED"; }
    bool KeepSquad(int32_t* excess) override {
        if (!keeps || !squad || squad->strength < allocated) return false;
        *excess = squad->strength - maximum;
        return true;
    }
    double DistanceTo(const Squad*) override { return 0.0; }
    void ComputeRequirement() override {
        allocated = 0;
        minimum = min_;
        maximum = max_;
    }
    double MatchScore(const Squad*) override {
        bestMatch = std::max(bestMatch, static_cast<float>(score_));
        return score_;
    }
    void ComputePriority() override { priority = prio_; }
    bool AcceptsUnit(UnitRecord*) override { return true; }
    void Send() override { ++sends; }

    int sends = 0;
    bool keeps = true;
    double score_;

private:
    int32_t min_, max_;
    float prio_;
};

class SchedulerTest : public PlannerWorld {
protected:
    // The team's first escort goal, or null.
    EscortGoal* FirstEscort() {
        for (Goal* g : LinklistItems<Goal>(team_->scheduler->goals))
            if (g->kind == kGoalEscort) return static_cast<EscortGoal*>(g);
        return nullptr;
    }
    // A scavenger of the team at cell (2, 2), its brain, and the escort goal the glue made for it
    // once the team's scheduler was there.
    struct Escorted {
        GameObject* scav;
        ScavengerProcess* brain;
        EscortGoal* escort;
    };
    Escorted PutScavenger() {
        GameObject* scav = Put("avscav", kTeam, 2, 2);
        auto* brain = dynamic_cast<ScavengerProcess*>(scav->aiProcess);
        if (brain) brain->RefreshEscorts();
        return {scav, brain, brain ? FirstEscort() : nullptr};
    }
    // The allocation pass run to its end; the number of calls it took.
    int Allocate(int limit = 200) {
        int calls = 0;
        while (!team_->scheduler->Done() && calls < limit) {
            team_->scheduler->AllocateRemainingTroops();
            ++calls;
        }
        return calls;
    }
    // Goals owned by the test (the scheduler is told of them, and forgets them at the end).
    FixedGoal* Goal_(int32_t kind, float priority, int32_t min, int32_t max, double score = 0.0) {
        goals_.push_back(std::make_unique<FixedGoal>(kind, priority, min, max, score));
        team_->scheduler->AddGoal(goals_.back().get());
        return goals_.back().get();
    }
    void TearDown() override {
        if (team_ && team_->scheduler)
            for (auto& g : goals_) {
                Goal_ReleaseSquad(g.get());
                team_->scheduler->RemoveGoal(g.get());
            }
        PlannerWorld::TearDown();
    }
    // Strength per avtank, as the planner counts it.
    int32_t TankStrength() {
        GameObject* probe = Put("avtank", kEnemy, 0, 0);
        const int32_t s = AI_Match_Get_Unit_Strength(Record(probe), team_);
        probe->team = 0;
        return s;
    }
    std::vector<std::unique_ptr<FixedGoal>> goals_;
};

TEST_F(SchedulerTest, ALimitOfZeroAttackGoalsTakesAndKeepsNoTroops) {
    Start(4, 4);
    plan_.goalLimits[kGoalAttackTroops] = 0;
    Squad* kept = SquadOf({Put("avtank", kTeam, 0, 0)});
    SquadOf({Put("avtank", kTeam, 1, 0)});
    FixedGoal* attack = Goal_(kGoalAttackTroops, 100.0f, 1, 5);
    Squad_Assign(kept, attack);
    Allocate();
    EXPECT_EQ(attack->squad, nullptr) << "its squad was let go";
    EXPECT_EQ(attack->allocated, 0);
    EXPECT_EQ(kept->goal, nullptr);
    // Another kind under no limit takes the same squads.
    plan_.goalLimits[kGoalAttackTroops] = -1;
    team_->scheduler->Reset();
    Allocate();
    ASSERT_NE(attack->squad, nullptr);
    EXPECT_EQ(attack->squad->units.count, 2);
}

TEST_F(SchedulerTest, KindsLimitedToOneGoalTakeTroopsAndKeepThemPassAfterPass) {
    Start(4, 4);
    plan_.goalLimits[kGoalExploration] = 1;
    plan_.goalLimits[kGoalDefendBase] = 1;
    // The goal on top has no squad, so it ends the first run and starts the second; the one
    // below keeps its own, and the pass starts its next subschedule there.
    FixedGoal* explore = Goal_(kGoalExploration, 300.0f, 1, 1);
    FixedGoal* defend = Goal_(kGoalDefendBase, 200.0f, 1, 1);
    Squad* guard = SquadOf({Put("avtank", kTeam, 0, 0)});
    Squad_Assign(guard, defend);
    SquadOf({Put("avtank", kTeam, 2, 2)});
    for (int pass = 1; pass <= 2; ++pass) {
        Allocate();
        ASSERT_NE(explore->squad, nullptr) << "pass " << pass << ": the top goal takes the free tank";
        EXPECT_EQ(explore->squad->units.count, 1) << "pass " << pass;
        EXPECT_EQ(defend->squad, guard) << "pass " << pass << ": the goal below keeps its squad";
        EXPECT_EQ(guard->units.count, 1) << "pass " << pass;
        team_->scheduler->Reset();
    }
}

TEST_F(SchedulerTest, RankingKeepsEqualPrioritiesWithTheLaterInsertAbove) {
    Start(3, 3);
    FixedGoal* first = Goal_(kGoalExploration, 10.0f, 1, 1);
    FixedGoal* second = Goal_(kGoalExploration, 10.0f, 1, 1);
    FixedGoal* low = Goal_(kGoalExploration, 5.0f, 1, 1);
    team_->scheduler->AllocateRemainingTroops();  // prepare goals
    const PriorityList& r = team_->scheduler->goalRanking;
    ASSERT_EQ(r.Count(), 3);
    // The goal list is walked from its end: the first listed goal is inserted last.
    EXPECT_EQ(r.Item(2), first);
    EXPECT_EQ(r.Item(1), second);
    EXPECT_EQ(r.Item(0), low);
    EXPECT_EQ(team_->scheduler->nextGoal, 2);
}

TEST_F(SchedulerTest, ASquadLargerThanItsGoalWantsKeepsTheExcess) {
    Start(4, 4);
    plan_.verbosity = 3;
    PlannerLog_Set(kPlannerLogScheduler);
    TraceCapture trace;
    Squad* big = SquadOf({Put("avtank", kTeam, 0, 0), Put("avtank", kTeam, 0, 0), Put("avtank", kTeam, 0, 0)});
    FixedGoal* small = Goal_(kGoalDefendBase, 100.0f, 1, 1);
    Squad_Assign(big, small);
    Allocate();
    PlannerLog_Clear(kPlannerLogScheduler);
    EXPECT_EQ(small->squad, big);
    EXPECT_TRUE(small->keptSquad);
    EXPECT_EQ(big->units.count, 3) << "the excess is not given away in this pass";
    EXPECT_EQ(trace.Count("EXCESS TROOPS: Strength " + std::to_string(big->strength - 1) + "."), 1);
}

TEST_F(SchedulerTest, MatchComputingStartsNoSquadPastOneHundredFiftyMatches) {
    Start(4, 4);
    for (int i = 0; i < 20; ++i) SquadOf({Put("avtank", kTeam, i % 4, i / 4 % 4)});
    for (int i = 0; i < 10; ++i) Goal_(kGoalExploration, static_cast<float>(i), 1, 1);
    Scheduler& s = *team_->scheduler;
    s.AllocateRemainingTroops();  // goals
    s.AllocateRemainingTroops();  // squads
    s.AllocateRemainingTroops();  // subschedule and match lists
    ASSERT_EQ(s.unsatisfied.count, 10);
    s.AllocateRemainingTroops();
    EXPECT_EQ(s.matchRanking.Count(), 150) << "15 squads of 10 matches, then the call ends";
    EXPECT_FALSE(s.matchesComputed);
    s.AllocateRemainingTroops();
    EXPECT_EQ(s.matchRanking.Count(), 200);
    EXPECT_TRUE(s.matchesComputed);
    Allocate();
    for (auto& g : goals_) EXPECT_EQ(g->squad ? g->squad->units.count : 0, 1);
}

TEST_F(SchedulerTest, TheWorstGoalIsFreedAndItsUnitsGoBack) {
    Start(4, 4);
    const int32_t tank = TankStrength();
    // Three tanks for two goals that each want two: the better match is served first, the other
    // gets the one left, stays short, and is freed.
    Squad* pool = SquadOf({Put("avtank", kTeam, 0, 0), Put("avtank", kTeam, 0, 0), Put("avtank", kTeam, 0, 0)});
    FixedGoal* better = Goal_(kGoalExploration, 20.0f, 2 * tank, 2 * tank, 50.0);
    FixedGoal* worse = Goal_(kGoalExploration, 10.0f, 2 * tank, 2 * tank, 10.0);
    Allocate();
    ASSERT_NE(better->squad, nullptr);
    EXPECT_EQ(better->squad->units.count, 2);
    EXPECT_EQ(worse->squad, nullptr);
    EXPECT_EQ(worse->allocated, 0);
    EXPECT_TRUE(worse->locked);
    EXPECT_EQ(pool->units.count, 1) << "the freed goal's tank went back";
    EXPECT_EQ(pool->givenAway, 2 * tank);
}

TEST_F(SchedulerTest, GoodMatchesMergeIntoTheGoalsSquadAndEmptySquadsGo) {
    Start(4, 4);
    const int32_t tank = TankStrength();
    plan_.verbosity = 3;
    PlannerLog_Set(kPlannerLogScheduler);
    TraceCapture trace;
    Squad* a = SquadOf({Put("avtank", kTeam, 0, 0)});
    Squad* b = SquadOf({Put("avtank", kTeam, 2, 2)});
    FixedGoal* goal = Goal_(kGoalExploration, 20.0f, 2 * tank, 2 * tank, 50.0);
    Allocate();
    PlannerLog_Clear(kPlannerLogScheduler);
    ASSERT_NE(goal->squad, nullptr);
    EXPECT_EQ(goal->squad->units.count, 2);
    EXPECT_EQ(trace.Count("Merging squad "), 1);
    EXPECT_EQ(trace.Count("Using squad "), 1);
    EXPECT_EQ(Listed<Squad>(team_->squads), std::vector<Squad*>{goal->squad})
        << "the two emptied sources and the merged squad are deleted";
    EXPECT_EQ(Linklist_Contains(&team_->squads, a) + Linklist_Contains(&team_->squads, b), 0);
    for (const UnitRecord* u : LinklistItems<UnitRecord>(goal->squad->units)) EXPECT_EQ(u->squad, goal->squad);
}

TEST_F(SchedulerTest, SquadsGatherUnitsByCellNumberedFromOneThousand) {
    Start(4, 4);
    GameObject* a = Put("avtank", kTeam, 1, 1);
    GameObject* b = Put("avtank", kTeam, 1, 1, 0.2f);
    GameObject* c = Put("avtank", kTeam, 3, 0);
    for (GameObject* o : {a, b, c}) Record(o);  // the glue's step makes the records
    Squad* own = SquadOf({Put("avtank", kTeam, 1, 1)});
    AI_Team_Update_Squads(team_);
    ASSERT_NE(Record(a)->squad, nullptr);
    EXPECT_EQ(Record(a)->squad, Record(b)->squad);
    EXPECT_NE(Record(a)->squad, Record(c)->squad);
    EXPECT_GE(Record(a)->squad->number, 1000);
    EXPECT_EQ(team_->squads.count, 3);
    EXPECT_EQ(own->units.count, 1) << "a unit with a squad keeps it";
    // Squad operations: deletion takes the squad off the list and frees its units.
    Squad* gone = Record(c)->squad;
    Squad_Delete(gone);
    EXPECT_EQ(Record(c)->squad, nullptr);
    EXPECT_EQ(Linklist_Contains(&team_->squads, gone), 0);
    TraceCapture trace;
    PlannerLog_Set(kPlannerLogSquadErrors);
    Squad_Delete(nullptr);
    PlannerLog_Clear(kPlannerLogSquadErrors);
    EXPECT_EQ(trace.Count("AI  Squad_Delete tried to free a NULL squad"), 1);
    Linklist list;
    for (Squad* entry : {own, gone, own, static_cast<Squad*>(nullptr), gone}) Linklist_AddTail(&list, entry);
    Squads_RemoveDuplicates(&list);
    EXPECT_EQ(Listed<Squad>(list), (std::vector<Squad*>{own, nullptr, gone}));
    Linklist_Clear(&list);
}

TEST_F(SchedulerTest, AComputerUnitLeavingWithoutASquadIsUnlistedQuietlyAndAStraySquadIsReported) {
    Start(3, 3);
    UnitRecord* loose = Record(Put("avtank", kTeam, 0, 0));
    UnitRecord* squadded = Record(Put("avtank", kTeam, 0, 0));
    UnitRecord* stray = Record(Put("avtank", kTeam, 0, 0));
    Squad* squad = SquadOf({squadded->object});
    stray->squad = squad;  // names a squad that does not hold it
    TraceCapture trace;
    AI_UnitRemove(squadded);
    EXPECT_EQ(squad->units.count, 0) << "it left its squad";
    AI_UnitRemove(loose);
    EXPECT_EQ(trace.Count("subtract_unit"), 0) << "a unit lost before any squad took it in is no fault";
    AI_UnitRemove(stray);
    EXPECT_EQ(trace.Count("subtract_unit"), 1);
    EXPECT_EQ(team_->units.count, 0) << "all three are unlisted";
    EXPECT_EQ(team_->unitCounters[0], 0) << "and counted off";
}

TEST_F(SchedulerTest, AnEscortTakesWingmenThatFollowTheScavenger) {
    Start(4, 4);
    const auto [scav, brain, escort] = PutScavenger();
    ASSERT_NE(brain, nullptr);
    ASSERT_NE(escort, nullptr);
    brain->RefreshEscorts();
    const std::vector<Goal*> goals = Listed<Goal>(team_->scheduler->goals);
    EXPECT_EQ(std::count_if(goals.begin(), goals.end(), [](const Goal* g) { return g->kind == kGoalEscort; }), 1);
    UnitRecord* wing = Record(Put("avwing", kTeam, 0, 0));
    UnitRecord* tank = Record(Put("avttank", kTeam, 0, 0));
    EXPECT_TRUE(escort->AcceptsUnit(wing));
    EXPECT_FALSE(escort->AcceptsUnit(tank));
    Squad* s = SquadOf({wing->object});
    Squad_Assign(s, escort);
    escort->keptSquad = false;
    escort->Send();
    EXPECT_EQ(wing->object->nextCmd.what, 5);
    EXPECT_EQ(wing->object->nextCmd.who, scav->GetObjHandle());
    EXPECT_EQ(brain->EscortCount(), 1);
    // A dead escort is far from everything, keeps its squad and takes nobody.
    escort->dead = true;
    Squad_Centre(s);
    EXPECT_EQ(escort->DistanceTo(s), 1e8);
    int32_t excess = 0;
    EXPECT_TRUE(escort->KeepSquad(&excess));
    EXPECT_FALSE(escort->AcceptsUnit(wing));
    escort->dead = false;
}

TEST_F(SchedulerTest, AWholeCycleLeavesEveryUnitInOneSquadAndNoTemporarySquad) {
    Start(5, 5);
    Put("avrecy", kTeam, 1, 1);
    std::vector<GameObject*> units;
    for (int i = 0; i < 6; ++i) units.push_back(Put(i % 2 ? "avtank" : "avwing", kTeam, 1 + i % 2, 1 + i / 3));
    Put("avtank", kEnemy, 3, 2);
    plan_.recomputeStrategyPeriod = 0;
    for (int tick = 0; tick < 8 * 60; ++tick) {
        ScheduleGlue_SetTick(tick);
        AI_TeamStep(team_);
    }
    std::vector<const UnitRecord*> seen;
    for (const Squad* s : LinklistItems<Squad>(team_->squads)) {
        EXPECT_FALSE(s->temporary);
        for (const UnitRecord* u : LinklistItems<UnitRecord>(s->units)) {
            EXPECT_EQ(u->squad, s);
            seen.push_back(u);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "no unit in two squads";
    EXPECT_EQ(seen.size(), units.size());
    const std::vector<Squad*> squads = Listed<Squad>(team_->squads);
    EXPECT_TRUE(std::any_of(squads.begin(), squads.end(), [](const Squad* s) { return s->goal != nullptr; }));
    // Some unit was ordered somewhere.
    EXPECT_TRUE(std::any_of(units.begin(), units.end(), [](GameObject* o) { return o->nextCmd.what != 0 || o->curCmd.what != 0; }));
}

// Lost wingmen side by side in the middle of an escort's squad: each leaves the squad as the send
// walks it, and every wingman after them still follows the scavenger.
TEST_F(SchedulerTest, AnEscortSentDropsItsLostWingmenAndOrdersEveryOther) {
    Start(4, 4);
    const auto [scav, brain, escort] = PutScavenger();
    ASSERT_NE(escort, nullptr);
    GameObject* first = Put("avwing", kTeam, 0, 0);
    GameObject* mindless = Put("avwing", kTeam, 0, 0);
    GameObject* turned = Put("avwing", kTeam, 0, 0);
    GameObject* last = Put("avwing", kTeam, 0, 0);
    Squad* s = SquadOf({first, mindless, turned, last});
    Squad_Assign(s, escort);
    escort->keptSquad = false;
    delete mindless->aiProcess;
    turned->team = kEnemy;
    escort->Send();
    for (GameObject* o : {first, last}) {
        EXPECT_EQ(o->nextCmd.what, 5);
        EXPECT_EQ(o->nextCmd.who, scav->GetObjHandle());
    }
    EXPECT_EQ(Listed<UnitRecord>(s->units), (std::vector<UnitRecord*>{Record(first), Record(last)}));
    EXPECT_EQ(brain->EscortCount(), 2);
}

// Goals no longer kept leave the goal list while it is walked from its end: two side by side both
// go, and the goals around them stay in their order.
TEST_F(SchedulerTest, GoalsNoLongerKeptLeaveTheListAsItIsRanked) {
    Start(3, 3);
    FixedGoal* kept = Goal_(kGoalExploration, 1.0f, 1, 1);
    FixedGoal* dropped[2] = {Goal_(kGoalExploration, 2.0f, 1, 1), Goal_(kGoalExploration, 3.0f, 1, 1)};
    FixedGoal* keptToo = Goal_(kGoalExploration, 4.0f, 1, 1);
    for (FixedGoal* g : dropped) g->keepCount = 0;
    team_->scheduler->AllocateRemainingTroops();  // prepare goals
    EXPECT_EQ(Listed<Goal>(team_->scheduler->goals), (std::vector<Goal*>{kept, keptToo}));
    EXPECT_EQ(team_->scheduler->goalRanking.Count(), 4) << "ranked in the pass that drops them";
}

TEST_F(SchedulerTest, DeadGoalsTakenOffTheListKeepTheirSquadsUntilTheCleanUpDeletesThem) {
    Start(4, 4);
    // Two dead goals: the clean-up walks its whole list of them, not the first alone. The
    // scheduler owns them once they are off its goal list (a leak shows under the sanitizer).
    Squad* squads[2] = {SquadOf({Put("avtank", kTeam, 0, 0)}), SquadOf({Put("avtank", kTeam, 1, 1)})};
    for (Squad* squad : squads) {
        auto* goal = new FixedGoal(kGoalExploration, 10.0f, 1, 1);
        team_->scheduler->AddGoal(goal);
        Squad_Assign(squad, goal);
        goal->dead = true;
        team_->scheduler->RemoveGoal(goal);
        EXPECT_FALSE(team_->scheduler->HasGoal(goal));
        EXPECT_EQ(squad->goal, goal) << "the squad still serves it until the clean-up";
    }
    EXPECT_EQ(team_->scheduler->deadGoals.count, 2);
    Allocate();
    EXPECT_EQ(team_->scheduler->deadGoals.count, 0);
    for (Squad* squad : squads) EXPECT_EQ(squad->goal, nullptr);
}

TEST_F(SchedulerTest, TheLastToArriveReleasesTheSquadAndTheQuickOnesWait) {
    Start(3, 3);
    UnitRecord* a = Record(Put("avtank", kTeam, 0, 0));
    UnitRecord* b = Record(Put("avtank", kTeam, 0, 0));
    SquadOf({a->object, b->object});
    ScheduleGlue_SetTick(100);
    a->arrival = 5;
    b->arrival = 12;
    Squad_UnitArrived(a);
    EXPECT_TRUE(a->arrived);
    EXPECT_EQ(a->released, 0);
    Squad_UnitArrived(b);
    EXPECT_EQ(a->waitState, 4);
    EXPECT_EQ(a->waitUntil, 107);
    EXPECT_EQ(b->waitState, 0) << "the slowest does not wait";
    EXPECT_EQ(a->released + b->released, 2);
}

TEST(GoalHelpers, HeadingsLengthsAndTheSineTable) {
    EXPECT_DOUBLE_EQ(Goal_Length(3.0, 4.0), 5.0);
    struct Case {
        double x, z;
        int32_t heading;
    };
    // A quarter turn is 2^22; headings turn from +x toward -z.
    for (const Case& c : {Case{1, 0, 0}, Case{0, -1, 1 << 22}, Case{-1, 0, 1 << 23}, Case{0, 1, 3 << 22}})
        EXPECT_NEAR(Goal_Heading(c.x, c.z), c.heading, 2) << c.x << "," << c.z;
    EXPECT_FLOAT_EQ(Goal_Sin(0), 0.0f);
    EXPECT_FLOAT_EQ(Goal_Sin(1 << 22), 1.0f);
    EXPECT_FLOAT_EQ(Goal_Cos(0), 1.0f);
    EXPECT_NEAR(Goal_Cos(1 << 23), -1.0f, 1e-6);
    EXPECT_EQ(Goal_ScaleByte(128, 10), 5);
    EXPECT_EQ(Goal_ScaleByte(255, 256), 255);
    GLL* list = GLL_New();
    int values[] = {5, 1, 3, 3, 9};
    auto less = [](const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); };
    for (int& v : values) Goal_SortedInsert(list, &v, less);
    std::vector<int> order;
    for (GLL_First(list); !GLL_OffRight(list); GLL_Next(list)) order.push_back(*static_cast<int*>(GLL_Get(list)));
    EXPECT_EQ(order, (std::vector<int>{1, 3, 3, 5, 9}));
    GLL_Free(list, GLLRelease::LeaveData());
}

// An escort whose scavenger is lost after the goals were ranked stays in the ranking until the
// clean-up, keeping its squad; with no squad at all it keeps nothing, and the pass goes on to its
// end rather than marking a squad that is not there.
TEST_F(SchedulerTest, AnEscortLostAfterTheRankingWithNoSquadLetsThePassEnd) {
    Start(4, 4);
    GameObject* scav = Put("avscav", kTeam, 2, 2);
    auto* brain = dynamic_cast<ScavengerProcess*>(scav->aiProcess);
    ASSERT_NE(brain, nullptr);
    brain->RefreshEscorts();
    EscortGoal* escort = FirstEscort();
    ASSERT_NE(escort, nullptr);
    ASSERT_EQ(escort->squad, nullptr);
    Put("avwing", kTeam, 0, 0);
    team_->scheduler->AllocateRemainingTroops();  // the goals ranked, the escort among them
    escort->dead = true;
    Allocate();
    EXPECT_TRUE(team_->scheduler->Done());
    EXPECT_TRUE(escort->keptSquad);
    EXPECT_EQ(escort->squad, nullptr);
    escort->dead = false;
}

}  // namespace
