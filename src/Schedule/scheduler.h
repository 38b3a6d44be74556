// The scheduler of a computer-led team: its goals (what the team wants done, each cell of its
// strategic map and an escort for each scavenger), its squads (groups of its combat units), and
// the passes, spread over many planner ticks, that rank the goals, keep the squads that already
// serve them, match free squads to the goals still short of troops, and send every squad after
// its goal.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Schedule/prioritylist.h"
#include "core/linklist.h"

class AiProcess;
class GameObject;
struct AI_Team;
struct AIP;
struct UnitRecord;
struct Squad;

enum GoalKind : int32_t {
    kGoalNone = 0,
    kGoalDefendBase = 1,
    kGoalAttackTroops = 2,
    kGoalSiege = 3,
    kGoalExploration = 4,
    kGoalScripted = 5,
    kGoalPerimeter = 6,
    kGoalRecon = 7,
    kGoalResource = 8,
    kGoalOther = 9,
    kGoalEscort = 10,
};
constexpr int kGoalKinds = 11;
constexpr float kGoalNoScore = -1e9f;
// The goal dump's letters of kinds 0 to 6.
constexpr const char kGoalLetters[] = "_DASEMP";

class Goal {
public:
    virtual ~Goal();
    virtual bool NeedsTroops() { return allocated < minimum; }
    virtual void Update() {}
    virtual const char* Name() const = 0;
    // 1 when the goal's current squad may stay with it; the strength it holds beyond the goal's
    // wish goes to excess.
    virtual bool KeepSquad(int32_t* excess) = 0;
    virtual double DistanceTo(const Squad* squad) = 0;
    virtual void ComputeRequirement() = 0;
    virtual double MatchScore(const Squad* squad) = 0;
    virtual void ComputePriority() = 0;
    virtual bool AcceptsUnit(UnitRecord* unit) = 0;
    virtual void UnitJoined(UnitRecord*) {}
    virtual void Send() = 0;

    int32_t kind = kGoalNone;
    int32_t allocated = 0;
    int32_t maximum = 0;
    int32_t minimum = 0;
    Squad* squad = nullptr;
    bool locked = false;
    float bestMatch = kGoalNoScore;
    float priority = 0.0f;
    float secondPriority = 0.0f;
    int32_t keepCount = 2;
    bool keptSquad = false;
    bool dead = false;
    // Counted toward its kind's limit in this pass: the runs of a pass may meet a goal more than
    // once, and it takes its place under the limit only the first time.
    bool counted = false;
};

struct Squad {
    Squad() = default;
    ~Squad();  // frees the unit list's cells (the records are the glue's)
    Squad(const Squad&) = delete;
    Squad& operator=(const Squad&) = delete;

    int32_t number = 0;
    int32_t centreX = -1, centreZ = -1;  // strategic units
    Linklist units;  // UnitRecord*
    int32_t givenAway = 0;
    int32_t unitSnapshot = 0;
    Goal* goal = nullptr;
    int32_t arrivalMax = 0, arrivalCount = 0;
    int32_t strength = 0;
    bool used = false;
    bool temporary = false;
    AI_Team* owner = nullptr;
};

// A squad numbered from the team's counter (not yet on the team's list).
Squad* Squad_Create(AI_Team* team);
void Squad_Centre(Squad* squad);
void Squad_AddUnit(Squad* squad, UnitRecord* unit);
// False when the squad does not hold the unit.
bool Squad_RemoveUnit(Squad* squad, UnitRecord* unit);
// Units from the head of from into to until at least the strength has moved; the strength and
// the number of units moved. With a goal, only units it accepts move (the others are skipped).
int32_t Squad_MoveStrength(Squad* from, Squad* to, int32_t strength, int32_t* units);
int32_t Squad_MoveAccepted(Squad* from, Squad* to, Goal* goal, int32_t strength, int32_t* units);
void Squad_Assign(Squad* squad, Goal* goal);
void Squad_Release(Squad* squad);
// Takes the squad off its team's list, lets its units go and frees it ("tried to free a NULL
// squad" for null).
void Squad_Delete(Squad* squad);
// Each entry once, at the place of its last occurrence.
void Squads_RemoveDuplicates(Linklist* list);
// A goal's squad let go (nothing without one).
void Goal_ReleaseSquad(Goal* goal);

// The escort of a scavenger: wingmen that follow it.
class EscortGoal : public Goal {
public:
    EscortGoal(AiProcess* process, GameObject* escorted, int32_t minimum, int32_t maximum, float priority, int team);
    const char* Name() const override { return "ESCORT"; }
    bool KeepSquad(int32_t* excess) override;
    double DistanceTo(const Squad* squad) override;
    void ComputeRequirement() override;
    double MatchScore(const Squad* squad) override;
    void ComputePriority() override;
    bool AcceptsUnit(UnitRecord* unit) override;
    void UnitJoined(UnitRecord* unit) override;
    void Send() override;

    AiProcess* process;
    uint32_t escorted;  // object handle
    int32_t defaultMinimum, defaultMaximum;
    float defaultPriority;
    int team;

private:
    const AIP* Plan() const;
};

struct Match {
    Squad* squad = nullptr;   // temporary
    Squad* source = nullptr;
    Goal* goal = nullptr;
    int32_t allocated = 0;
    int32_t sourceStrength = 0;
    double score = 0.0;
    bool kept = false;
};

class Scheduler {
public:
    explicit Scheduler(AI_Team* team);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void AddGoal(Goal* goal);
    // Off the goal list; a dead goal is deleted at the next clean-up.
    void RemoveGoal(Goal* goal);
    bool HasGoal(const Goal* goal) const;

    // One phase of the allocation pass (only while the team's strategy is active).
    void AllocateRemainingTroops();
    void SendGroupsOnMissions();
    void Cleanup();
    void Reset();
    bool Done() const { return done; }
    bool Sent() const { return sent; }

    // Phase flags.
    bool preparedGoals = false, preparedSquads = false, subscheduled = false, matchesComputed = false,
         matchListsMade = false, resourcesMatched = false, squadsUpdated = false;
    int32_t nextGoal = -1;
    PriorityList goalRanking;
    PriorityList matchRanking;
    bool rankingMade = false, matchRankingMade = false;
    // The pass's lists are the planner's indexed lists; they hold what the goal list and the
    // matches own and free nothing of it.
    Linklist unsatisfied;  // Goal*, the current subschedule's goals short of troops
    Linklist goodMatches;  // Match*, those given troops
    Linklist goals;  // Goal*: the grid's cells (owned by the grid) and escorts (owned here)
    Linklist deadGoals;  // Goal*, off the goal list and deleted at the clean-up
    int nextSquad = 0;  // position in the team's squad list
    int32_t allocatedTroops = 0;
    AI_Team* team;
    int32_t kindCount[kGoalKinds] = {};
    double highestScore = -1e9, lowestScore = 1e9;
    double highestPriority = 0.0, lowestPriority = 0.0;
    bool sent = false;
    bool done = false;

private:
    void PrepareGoals();
    void PrepareSquads();
    void Subschedule();
    void MakeMatchLists();
    void ComputeMatches();
    void MatchResources();
    bool FreeWorstGoal();
    void UpdateSquads();
    void ResetSubschedule();
    // The match ranking freed with its unkept matches (and their temporary squads).
    void FreeMatchRanking(bool trace);
    int32_t Limit(int32_t kind) const;
    // Counts the goal toward its kind's limit; false (its squad let go) when the limit is reached.
    bool CountTowardLimit(Goal* g);
    bool Verbose(int level) const;

    std::vector<std::unique_ptr<Match>> matches_;
};

// The group-arrival counter of a squad: the unit arrived with its value; once every member has,
// those below the largest value wait (state 4) until the planner tick plus the difference, and
// all are released.
void Squad_UnitArrived(UnitRecord* unit);

// Small helpers of the goal module (the game does not call them).
struct GLL;
// Inserts the data before the first entry the comparison puts after it (at the end otherwise).
void Goal_SortedInsert(GLL* list, void* data, int (*compare)(const void* a, const void* b));
double Goal_Length(double x, double z);
// The heading of (x, z) as a 24-bit angle (a full turn is 2^24).
int32_t Goal_Heading(double x, double z);
// Sine and cosine of a 24-bit angle from a 1024-step table.
float Goal_Sin(int32_t angle);
float Goal_Cos(int32_t angle);
// An 8-bit fixed-point fraction of a count.
int32_t Goal_ScaleByte(uint8_t field, int32_t count);

// The number of units a team's allocation counts (its combat units).
int32_t Scheduler_TeamUnitCount(const AI_Team* team);
