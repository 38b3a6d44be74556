/*
 * Groups unit records into squads and matches those squads to a team's goals, one step of work per
 * call. AllocateRemainingTroops moves through its phases by flags: goals are ranked by priority,
 * and squads are centred and marked unused. Ranked goals then keep their squads until one cannot,
 * and the goals left short are scored against every unused squad. The best matches move units into
 * temporary squads, which finally join the team or merge into a goal's existing squad. Cleanup
 * frees the pass's matches and dead goals, Reset clears the flags for a new pass, and
 * SendGroupsOnMissions calls each squad's goal to send it.
 */
#include "Schedule/scheduler.h"

#include <algorithm>
#include <cmath>

#include "Schedule/aip.h"
#include "Schedule/genllist.h"
#include "Schedule/aiteam.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/plannerlog.h"
#include "Schedule/schedglue.h"
#include "Schedule/sendpoints.h"
#include "Schedule/stratmap.h"
#include "ai/aiprocess.h"
#include "ai/scavprocess.h"
#include "core/drdebug.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"

#define DR_SOURCE_NAME "Schedule/scheduler"

namespace {

constexpr uint32_t kSched = kPlannerLogScheduler;
constexpr int32_t kCmdFollow = 5;
// ComputeMatches stops making matches once this many have been made in one call, and resumes from
// nextSquad on the next call.
constexpr int kMatchesPerCall = 150;

// False for a null unit, object or class, so callers need not check the chain themselves.
bool HasSignature(const UnitRecord* unit, const char* text) {
    return unit && unit->object && unit->object->objClass && unit->object->objClass->signature == Signature(text);
}

}  // namespace

Goal::~Goal() = default;

// Only empties the list; the units' squad back pointers are cleared by Squad_Delete, not here.
Squad::~Squad() { Linklist_Clear(&units); }

void Goal_ReleaseSquad(Goal* goal) {
    // Unlinks goal and squad both ways through Squad_Release; the squad itself stays alive and
    // keeps its units.
    if (goal && goal->squad) Squad_Release(goal->squad);
}

// ---- squads ---------------------------------------------------------------------------------

Squad* Squad_Create(AI_Team* team) {
    auto* s = new Squad;
    s->owner = team;
    // Numbers come from the team's counter, which moves on with each squad; without a team the
    // number keeps its default.
    if (team) s->number = team->nextSquadNumber++;
    return s;
}

// The centre is the integer mean of the units' strategic positions, truncated: units at x 3 and 6
// give (3+6)/2 = 4. The sums are 64-bit so they cannot overflow, and an empty squad gets -1 for
// both.
void Squad_Centre(Squad* squad) {
    if (!squad) return;
    if (squad->units.count == 0) {
        squad->centreX = squad->centreZ = -1;
        return;
    }
    int64_t x = 0, z = 0;
    for (const UnitRecord* u : LinklistItems<UnitRecord>(squad->units)) {
        x += u->x;
        z += u->z;
    }
    const int64_t n = squad->units.count;
    squad->centreX = static_cast<int32_t>(x / n);
    squad->centreZ = static_cast<int32_t>(z / n);
}

void Squad_AddUnit(Squad* squad, UnitRecord* unit) {
    if (!squad || !unit) return;
    // Nothing checks whether the unit is already listed or still in another squad, so callers
    // remove it from its old squad first, as MoveUnits does.
    Linklist_AddTail(&squad->units, unit);
    unit->squad = squad;
    squad->strength += AI_Match_Get_Unit_Strength(unit, squad->owner);
}

bool Squad_RemoveUnit(Squad* squad, UnitRecord* unit) {
    if (!squad || !unit) return false;
    if (!Linklist_Remove(&squad->units, unit)) return false;
    // Strength is taken off by the same owner-based measure that Squad_AddUnit added. The back
    // pointer is cleared only if it still names this squad.
    squad->strength -= AI_Match_Get_Unit_Strength(unit, squad->owner);
    if (unit->squad == squad) unit->squad = nullptr;
    return true;
}

namespace {

// Units move in list order until the moved strength reaches the target, and a unit always moves
// whole, so the total can pass it. For example, a target of 5 with units of strength 3 and 3 moves
// both and returns 6. With a goal, units it does not accept stay behind. A null squad moves
// nothing, and *units gets the number of units moved.
int32_t MoveUnits(Squad* from, Squad* to, Goal* goal, int32_t strength, int32_t* units) {
    int32_t moved = 0, count = 0;
    if (from && to) {
        // A unit that moves leaves index i to the one after it.
        int i = 0;
        while (moved < strength && i < from->units.count) {
            UnitRecord* u = Linklist_At<UnitRecord>(from->units, i);
            if (goal && !goal->AcceptsUnit(u)) {
                ++i;
                continue;
            }
            const int32_t s = AI_Match_Get_Unit_Strength(u, from->owner);
            Squad_RemoveUnit(from, u);
            Squad_AddUnit(to, u);
            moved += s;
            ++count;
        }
    }
    if (units) *units = count;
    return moved;
}

}  // namespace

int32_t Squad_MoveStrength(Squad* from, Squad* to, int32_t strength, int32_t* units) {
    return MoveUnits(from, to, nullptr, strength, units);
}

int32_t Squad_MoveAccepted(Squad* from, Squad* to, Goal* goal, int32_t strength, int32_t* units) {
    return MoveUnits(from, to, goal, strength, units);
}

void Squad_Assign(Squad* squad, Goal* goal) {
    if (!squad || !goal) return;
    // Both old links are broken first, so a squad never serves two goals and a goal never holds
    // two squads.
    if (squad->goal) Squad_Release(squad);
    if (goal->squad && goal->squad != squad) Squad_Release(goal->squad);
    squad->goal = goal;
    goal->squad = squad;
}

void Squad_Release(Squad* squad) {
    if (!squad) return;
    if (squad->goal && squad->goal->squad == squad) squad->goal->squad = nullptr;
    squad->goal = nullptr;
    // A released squad is no longer marked used, so ComputeMatches can offer it to other goals in
    // the same pass.
    squad->used = false;
}

void Squad_Delete(Squad* squad) {
    if (!squad) {
        // A null squad is only logged.
        PlannerLog_Printf(kPlannerLogSquadErrors, "AI  Squad_Delete tried to free a NULL squad");
        return;
    }
    PlannerLog_Printf(kPlannerLogTrace, "Freeing Squad #%d  @%d\n", squad->number, 0);
    // The unit records themselves are not freed; they only lose their link to this squad before it
    // is deleted.
    for (UnitRecord* u : LinklistItems<UnitRecord>(squad->units))
        if (u->squad == squad) u->squad = nullptr;
    Linklist_Clear(&squad->units);
    Squad_Release(squad);
    if (squad->owner) {
        // All occurrences are removed from both of the owner's lists, and the strategic map
        // forgets the squad, so no list keeps a dangling pointer after the delete.
        Linklist_RemoveAll(&squad->owner->squads, squad);
        Linklist_RemoveAll(&squad->owner->attackSquads, squad);
        if (squad->owner->grid) StratMap_ForgetSquad(squad->owner, squad);
    }
    delete squad;
    PlannerLog_Printf(kPlannerLogTrace, "Freed Squad \n");
}

void Squads_RemoveDuplicates(Linklist* list) {
    if (!list) return;
    // The entries before i are each there once, so the first occurrence of the entry at i is the
    // one at i: removing it by value keeps its later occurrence, and the next entry moves to i.
    int i = 0;
    while (i < list->count) {
        void* entry = Linklist_Get(list, i);
        bool later = false;
        for (int k = i + 1; k < list->count && !later; ++k) later = Linklist_Get(list, k) == entry;
        // For example, [A, B, A] becomes [B, A]: each entry stays at its last position.
        if (later) Linklist_Remove(list, entry);
        else ++i;
    }
}

void Squad_UnitArrived(UnitRecord* unit) {
    Squad* s = unit ? unit->squad : nullptr;
    if (!s) return;
    unit->arrived = true;
    s->arrivalMax = std::max(s->arrivalMax, unit->arrival);
    // The release waits until as many arrivals as the squad has units have been counted. Then each
    // unit that arrived earlier than the latest waits out the difference: with arrivalMax 10, a
    // unit with arrival 7 waits until the current tick plus 3.
    if (++s->arrivalCount < s->units.count) return;
    for (UnitRecord* u : LinklistItems<UnitRecord>(s->units)) {
        if (u->arrival < s->arrivalMax) {
            u->waitState = 4;
            u->waitUntil = ScheduleGlue_Tick() + (s->arrivalMax - u->arrival);
        }
        u->released = 1;
    }
}

// ---- the goal module's helpers -------------------------------------------------------------

void Goal_SortedInsert(GLL* list, void* data, int (*compare)(const void* a, const void* b)) {
    if (!list || !compare) return;
    if (!GLL_Empty(list)) {
        for (GLL_First(list); !GLL_OffRight(list); GLL_Next(list))
            if (compare(data, GLL_Get(list)) < 0) {
                GLL_InsertBefore(list, data);
                return;
            }
        GLL_Last(list);
    }
    GLL_InsertAfter(list, data);
}

double Goal_Length(double x, double z) { return std::sqrt(x * x + z * z); }

int32_t Goal_Heading(double x, double z) {
    // The scaled angle is masked to 24 bits, so negative angles wrap around. For example, x 0 and
    // z 1 give atan2(-1, 0) = -pi/2, which becomes 0xC00000.
    return static_cast<int32_t>(static_cast<int64_t>(std::atan2(-z, x) * 2670176.857) & 0xFFFFFF);
}

namespace {
const float* SineTable() {
    static float table[1024];
    // The lambda runs only on the first call, which fills the 1024 entries covering one full turn.
    static const bool made = [] {
        for (int i = 0; i < 1024; ++i) table[i] = static_cast<float>(std::sin(i * 6.283185307179586 / 1024.0));
        return true;
    }();
    (void)made;
    return table;
}
}  // namespace

// Shifting the 24-bit angle right by 14 keeps its top 10 bits as a table index, and the mask wraps
// it: 0xC00000 gives index 768, a sine of -1.
float Goal_Sin(int32_t angle) { return SineTable()[(angle >> 14) & 1023]; }
// Adding 256 entries, a quarter of the table, turns the sine into the cosine.
float Goal_Cos(int32_t angle) { return SineTable()[((angle >> 14) + 256) & 1023]; }
// Scales count by field/256, truncated: a field of 128 with a count of 10 gives 5.
int32_t Goal_ScaleByte(uint8_t field, int32_t count) { return static_cast<int32_t>((int64_t{field} * count) >> 8); }

// ---- escort goals ---------------------------------------------------------------------------

EscortGoal::EscortGoal(AiProcess* p, GameObject* object, int32_t min, int32_t max, float prio, int t)
    : process(p), escorted(object ? object->GetObjHandle() : 0), defaultMinimum(min), defaultMaximum(max),
      defaultPriority(prio), team(t) {
    // The escorted object is held by handle (0 for none) and looked up again when needed. A
    // keepCount of 1 keeps this goal in the goal list through PrepareGoals.
    kind = kGoalEscort;
    keepCount = 1;
}

const AIP* EscortGoal::Plan() const {
    const AI_Team* t = AI_TeamOf(team);
    return t ? t->aip : nullptr;
}

bool EscortGoal::KeepSquad(int32_t* excess) {
    if (excess) *excess = 0;
    // A dead goal reports that it keeps its squad, with no excess, so it stays out of matching
    // until it is removed.
    if (dead) return true;
    if (!squad || squad->strength < defaultMinimum) return false;
    // The excess is measured from the constructor's minimum, not the plan's. With strength 5 and a
    // minimum of 3, the squad is kept only if the scavenger process already counts at least 2
    // escorts.
    const int32_t extra = squad->strength - defaultMinimum;
    if (excess) *excess = extra;
    auto* scav = dynamic_cast<ScavengerProcess*>(process);
    return scav && scav->EscortCount() >= extra;
}

double EscortGoal::DistanceTo(const Squad* s) {
    GameObject* object = dead ? nullptr : GameObject::FromHandle(escorted);
    // A dead goal, a vanished object or no squad scores as 1e8 metres away. Otherwise the distance
    // is measured in metres from the squad's centre, converted back to world coordinates.
    if (!object || !s) return 1e8;
    const double dx = ScheduleGlue_FromStrategicX(s->centreX) - object->GetPosition().x;
    const double dz = ScheduleGlue_FromStrategicZ(s->centreZ) - object->GetPosition().z;
    return std::sqrt(dx * dx + dz * dz);
}

void EscortGoal::ComputeRequirement() {
    allocated = 0;
    const AIP* plan = Plan();
    // allocated goes back to 0 on each pass. The plan's escort force limits replace the
    // constructor's defaults whenever the team has a plan.
    minimum = plan ? plan->minEscortForce : defaultMinimum;
    maximum = plan ? plan->maxEscortForce : defaultMaximum;
}

double EscortGoal::MatchScore(const Squad* s) {
    if (dead) return 0.0;
    const AIP* plan = Plan();
    const double distanceWeight = plan ? plan->distancePriority : 0;
    // Without a plan the distance weight is 0, so the score is just the default priority.
    // bestMatch keeps the highest score seen, which FreeWorstGoal compares between goals.
    const double score = DistanceTo(s) * distanceWeight + (plan ? plan->escortPriority : defaultPriority);
    bestMatch = std::max(bestMatch, static_cast<float>(score));
    return score;
}

void EscortGoal::ComputePriority() {
    const AIP* plan = Plan();
    priority = plan ? static_cast<float>(plan->escortPriority) : defaultPriority;
}

// Only units whose class signature is WING can join, and none once the goal is dead.
bool EscortGoal::AcceptsUnit(UnitRecord* unit) { return !dead && HasSignature(unit, "WING"); }

void EscortGoal::UnitJoined(UnitRecord* unit) {
    auto* scav = dynamic_cast<ScavengerProcess*>(process);
    if (!dead && scav && unit) scav->AddEscort(unit->handle);
}

void EscortGoal::Send() {
    if (dead || keptSquad || !squad) return;
    GameObject* target = GameObject::FromHandle(escorted);
    // A unit that leaves the squad leaves index i to the one after it.
    for (int i = 0; i < squad->units.count;) {
        UnitRecord* u = Linklist_At<UnitRecord>(squad->units, i);
        GameObject* o = GameObject::FromHandle(u->handle);
        // A unit leaves the squad if its handle no longer finds the same object, or if that object
        // has no AI process or has changed team. When the escorted object is gone, every unit
        // leaves.
        if (!o || o != u->object || !o->aiProcess || o->team != team || !target) {
            Squad_RemoveUnit(squad, u);
            continue;
        }
        // Each unit that stays is told to follow the escorted object and is registered again as an
        // escort with the scavenger process.
        o->SetCommandObject(kCmdFollow, target);
        UnitJoined(u);
        ++i;
    }
}

// ---- the scheduler --------------------------------------------------------------------------

int32_t Scheduler_TeamUnitCount(const AI_Team* team) { return team ? team->units.count : 0; }

Scheduler::Scheduler(AI_Team* t) : team(t) {}

Scheduler::~Scheduler() {
    // Cleanup frees the matches and dead goals first. Every goal still listed is then unlinked
    // from its squad and deleted, while the squads stay with the team.
    Cleanup();  // empties the pass's lists
    for (Goal* g : LinklistItems<Goal>(goals)) {
        Goal_ReleaseSquad(g);
        delete g;
    }
    Linklist_Clear(&goals);
}

void Scheduler::AddGoal(Goal* goal) {
    // Null and already-listed goals are ignored, so a goal is listed at most once.
    if (goal && !HasGoal(goal)) Linklist_AddTail(&goals, goal);
}

void Scheduler::RemoveGoal(Goal* goal) {
    if (!HasGoal(goal)) return;
    Linklist_Remove(&goals, goal);
    // Only a dead goal is kept, to be deleted in Cleanup. A live goal that is removed is only
    // unlinked, and the scheduler no longer deletes it.
    if (goal->dead) Linklist_AddTail(&deadGoals, goal);
}

bool Scheduler::HasGoal(const Goal* goal) const {
    return goal && Linklist_IndexOf(&goals, const_cast<Goal*>(goal)) >= 0;
}

bool Scheduler::Verbose(int level) const { return team && team->aip && team->aip->verbosity > level; }

int32_t Scheduler::Limit(int32_t kind) const {
    // -1 means no limit, which is also the answer without a plan or for a kind outside the table.
    if (!team || !team->aip || kind < 0 || kind >= kGoalKinds) return -1;
    return team->aip->goalLimits[kind];
}

// Each call does one phase and mostly returns, spreading a pass over many frames. Subschedule
// falls straight through to MakeMatchLists in the same call. ComputeMatches and MatchResources set
// their own flags and may take several calls, and ResetSubschedule can send the pass back to
// Subschedule. Once every flag is set, each further call runs the clean-up again until Reset
// clears them.
void Scheduler::AllocateRemainingTroops() {
    if (!team || !team->strategyActive) return;
    if (!preparedGoals) {
        PrepareGoals();
        preparedGoals = true;
        return;
    }
    if (!preparedSquads) {
        PrepareSquads();
        preparedSquads = true;
        return;
    }
    if (!subscheduled) {
        Subschedule();
        subscheduled = true;
    }
    if (!matchListsMade) {
        MakeMatchLists();
        matchListsMade = true;
        return;
    }
    if (!matchesComputed) {
        ComputeMatches();
        return;
    }
    if (!resourcesMatched) {
        MatchResources();
        return;
    }
    if (!squadsUpdated) {
        UpdateSquads();
        squadsUpdated = true;
        return;
    }
    Cleanup();
    if (Verbose(0)) PlannerLog_Printf(kSched, "ALL DONE ALL DONE ALL DONE\n\n");
    if (team->grid) StratMap_RecordPriorities(team, &lowestPriority, &highestPriority);
}

void Scheduler::PrepareGoals() {
    if (Verbose(0)) PlannerLog_Printf(kSched, "\n\nPreparing Goals %d", goals.count);
    // The score bounds start out inverted, so the first score seen sets both.
    lowestScore = 1e9;
    highestScore = -1e9;
    std::fill(std::begin(kindCount), std::end(kindCount), 0);
    goalRanking.Reset(goals.count);
    rankingMade = true;
    // From the end, so a goal dropped leaves the indices still to read in place.
    for (int i = goals.count - 1; i >= 0; --i) {
        Goal* g = Linklist_At<Goal>(goals, i);
        g->Update();
        g->priority = 0.0f;
        if (g->kind != kGoalNone) {
            g->ComputePriority();
            // ComputePriority may set the goal's kind to none, and such a goal is left out of the
            // ranking.
            if (g->kind != kGoalNone) {
                g->bestMatch = kGoalNoScore;
                g->ComputeRequirement();
                goalRanking.Insert(g, g->priority);
            }
        }
        g->locked = false;
        g->counted = false;
        // A goal with a keepCount of 0 leaves the goal list, but it stays in the ranking for this
        // pass if it was ranked.
        if (g->keepCount == 0) Linklist_Remove(&goals, g);
    }
    // The later phases walk the ranking from its last index down, starting here.
    nextGoal = goalRanking.Count() - 1;
    Linklist_Clear(&unsatisfied);
    Linklist_Clear(&goodMatches);
    if (Verbose(1))
        for (int i = goalRanking.Count() - 1; i >= 0; --i) {
            auto* g = static_cast<Goal*>(goalRanking.Item(i));
            PlannerLog_Printf(kSched, "%s", g->Name());
            PlannerLog_Printf(kSched, "    GOAL %d........P: %f   S: %d", g->kind, static_cast<double>(g->priority), g->minimum);
        }
}

void Scheduler::PrepareSquads() {
    if (Verbose(0)) PlannerLog_Printf(kSched, "Preparing all squads for scheduling");
    for (Squad* s : LinklistItems<Squad>(team->squads)) {
        Squad_Centre(s);
        s->givenAway = 0;
        // givenAway and unitSnapshot start the pass fresh, and clearing used makes every squad a
        // candidate for ComputeMatches until a goal keeps it.
        s->unitSnapshot = s->units.count;
        s->used = false;
        s->temporary = false;
        if (!Verbose(2)) continue;
        PlannerLog_Printf(kSched,
                          s->goal ? "SQUAD %d (%d, %d)........U: %d    Str: %d  " : "SQUAD %d...(%d, %d).....U: %d    Str: %d  --------",
                          s->number, s->centreX, s->centreZ, s->unitSnapshot, s->strength);
    }
}

bool Scheduler::CountTowardLimit(Goal* g) {
    // The goal that ends one run starts the next: counting it again would let a kind with a
    // limit of 1 never take troops, and would take a kept squad from the goal it served.
    if (g->counted) return true;
    const int32_t limit = Limit(g->kind);
    // At the limit, the goal is skipped and loses its squad, which then becomes free for matching.
    if (limit != -1 && kindCount[g->kind] >= limit) {
        Goal_ReleaseSquad(g);
        return false;
    }
    ++kindCount[g->kind];
    g->counted = true;
    return true;
}

void Scheduler::Subschedule() {
    if (Verbose(0)) PlannerLog_Printf(kSched, "Initing a subscheduling phase");
    int32_t i = nextGoal;
    // The first run: goals keep their squads until one cannot.
    for (; i >= 0; --i) {
        auto* g = static_cast<Goal*>(goalRanking.Item(i));
        if (!CountTowardLimit(g)) continue;
        int32_t excess = 0;
        if (!g->KeepSquad(&excess)) {
            g->keptSquad = false;
            Goal_ReleaseSquad(g);
            // The break leaves i on the goal that could not keep its squad, and that goal starts
            // the second run.
            break;
        }
        if (excess > 0 && Verbose(2)) PlannerLog_Printf(kSched, "EXCESS TROOPS: Strength %d.", excess);
        // A goal may keep what it has with no squad at all (an escort whose scavenger is gone
        // stays ranked until the clean-up): there is nothing to mark.
        if (g->squad) g->squad->used = true;
        g->keptSquad = true;
    }
    // The second run, from the goal that ended the first: goals short of a squad gather until
    // one keeps its own.
    for (; i >= 0; --i) {
        auto* g = static_cast<Goal*>(goalRanking.Item(i));
        if (!CountTowardLimit(g)) continue;
        int32_t excess = 0;
        if (g->KeepSquad(&excess)) {
            g->keptSquad = true;
            if (g->squad) g->squad->used = true;
            // The next Subschedule, after ResetSubschedule, starts from this goal. Because it is
            // already counted, it is not counted toward its limit again.
            nextGoal = i;
            return;
        }
        g->keptSquad = false;
        // Goals gathered at the head put lower-ranked goals first in the unsatisfied list.
        Linklist_AddHead(&unsatisfied, g);
        Goal_ReleaseSquad(g);
    }
    // -1 tells MatchResources that no goals are left for another subschedule.
    nextGoal = -1;
}

void Scheduler::MakeMatchLists() {
    if (Verbose(0)) PlannerLog_Printf(kSched, "Initializing the match lists");
    // There is one match for each pair of an unsatisfied goal and a squad. A capacity of 0, with
    // no such goals or no squads, marks both matching phases done, so the next call goes to
    // UpdateSquads.
    const size_t capacity = static_cast<size_t>(unsatisfied.count) * static_cast<size_t>(team->squads.count);
    nextSquad = 0;
    if (capacity == 0) {
        matchRankingMade = false;
        matchesComputed = true;
        resourcesMatched = true;
        return;
    }
    matchRanking.Reset(static_cast<int>(capacity));
    matchRankingMade = true;
}

void Scheduler::ComputeMatches() {
    if (Verbose(0)) PlannerLog_Printf(kSched, "Pre-computing a match");
    int made = 0;
    while (nextSquad < team->squads.count) {
        // The cap is checked only between squads, so one squad's goals are always scored together,
        // and a call can pass 150 by fewer than the number of unsatisfied goals.
        if (made >= kMatchesPerCall) return;
        Squad* s = Linklist_At<Squad>(team->squads, nextSquad++);
        // Squads kept by a goal, and empty ones, take no matches.
        if (s->used || s->units.count == 0) continue;
        for (int k = 0; k < unsatisfied.count; ++k) {
            auto* g = static_cast<Goal*>(Linklist_Get(&unsatisfied, k));
            const double score = g->MatchScore(s);
            // Scores at or below -5e8 leave lowestScore alone but still count toward highestScore.
            if (score > -5e8) lowestScore = std::min(lowestScore, score);
            highestScore = std::max(highestScore, score);
            auto m = std::make_unique<Match>();
            m->squad = Squad_Create(team);
            m->squad->temporary = true;
            m->source = s;
            m->goal = g;
            m->sourceStrength = s->strength;
            m->score = score;
            if (Verbose(2)) PlannerLog_Printf(kSched, "ALLOCATING match @%d", static_cast<int>(matches_.size()));
            if (!matchRanking.Insert(m.get(), score)) {
                // A match the ranking refuses takes its temporary squad with it, and the
                // unique_ptr frees the match itself.
                delete m->squad;
                continue;
            }
            matches_.push_back(std::move(m));
            ++made;
        }
    }
    matchesComputed = true;
}

void Scheduler::MatchResources() {
    if (Verbose(0)) PlannerLog_Printf(kSched, "SCHEDULER: MATCHING RESOURCES.");
    // Allocate: the best matches first, while units are free.
    if (Verbose(0)) PlannerLog_Printf(kSched, "Start allocated_troops = %d", allocatedTroops);
    const int32_t unitCount = Scheduler_TeamUnitCount(team);
    // free counts units, not strength, since each moved unit takes one off.
    int32_t free = unitCount - allocatedTroops;
    int walked = 0;
    for (int i = matchRanking.Count() - 1; i >= 0 && free > 0; --i, ++walked) {
        auto* m = static_cast<Match*>(matchRanking.Item(i));
        Goal* g = m->goal;
        if (g->locked || m->source->units.count == 0) continue;
        const int32_t want = g->maximum - g->allocated;
        if (want <= 0) continue;
        int32_t units = 0;
        // A goal asks only for what its maximum still allows, but units move whole. With maximum 6
        // and allocated 2, the goal wants 4; two units of strength 3 then move 6, bringing
        // allocated to 8.
        const int32_t moved = Squad_MoveAccepted(m->source, m->squad, g, std::min(m->sourceStrength, want), &units);
        if (units == 0) continue;
        m->allocated = moved;
        g->allocated += moved;
        m->source->givenAway += moved;
        free -= units;
        // kept stops a match that takes units again after a freed goal from being listed twice in
        // goodMatches.
        if (!m->kept) {
            Linklist_AddTail(&goodMatches, m);
            m->kept = true;
        }
    }
    allocatedTroops = unitCount - free;
    if (Verbose(0))
        PlannerLog_Printf(kSched, "End allocated_troops = %d.  @(%d, %d)", allocatedTroops, walked, matchRanking.Count());
    // After a goal is freed, the next call runs this phase again with that goal locked. Each
    // freeing locks one more goal, so the repeats end.
    if (FreeWorstGoal()) return;
    resourcesMatched = true;
    // If goals remain and units are still free, the pass goes back to Subschedule for the next
    // group of goals.
    if (nextGoal != -1 && allocatedTroops < unitCount) ResetSubschedule();
}

bool Scheduler::FreeWorstGoal() {
    Goal* worst = nullptr;
    for (int i = 0; i < goodMatches.count; ++i) {
        auto* m = static_cast<Match*>(Linklist_Get(&goodMatches, i));
        // A goal that needs no more troops is locked, so it is neither freed nor given more units
        // in this pass.
        if (!m->goal->NeedsTroops()) {
            m->goal->locked = true;
            continue;
        }
        if (m->goal->locked) continue;
        // The worst goal is the unlocked one with the lowest best match score.
        if (!worst || m->goal->bestMatch < worst->bestMatch) worst = m->goal;
    }
    if (!worst) return false;
    worst->locked = true;
    if (Verbose(2)) PlannerLog_Printf(kSched, "SCHEDULER: Freeing goal ");
    // Backwards, so a removal leaves the indices still to read in place.
    for (int i = goodMatches.count - 1; i >= 0; --i) {
        auto* m = static_cast<Match*>(Linklist_Get(&goodMatches, i));
        if (m->goal != worst) continue;
        int32_t units = 0;
        // All of the match's units go back to their source squad, and its counts are undone. A
        // match that is no longer kept has its squad deleted by FreeMatchRanking.
        Squad_MoveStrength(m->squad, m->source, INT32_MAX, &units);
        worst->allocated -= m->allocated;
        m->source->givenAway -= m->allocated;
        allocatedTroops -= units;
        m->allocated = 0;
        m->kept = false;
        Linklist_Remove(&goodMatches, m);
    }
    return true;
}

void Scheduler::ResetSubschedule() {
    if (Verbose(0)) PlannerLog_Printf(kSched, "RESET SUBSCHEDULE******************");
    if (Verbose(0)) PlannerLog_Printf(kSched, "Subschedule CLEAN-UP");
    // preparedGoals and preparedSquads stay set, and goodMatches and nextGoal are kept, so the
    // next Subschedule goes on with the same ranking and keeps the matches already made.
    subscheduled = matchesComputed = matchListsMade = resourcesMatched = squadsUpdated = false;
    Linklist_Clear(&unsatisfied);
    FreeMatchRanking(false);
}

void Scheduler::FreeMatchRanking(bool trace) {
    if (trace && Verbose(2)) PlannerLog_Printf(kSched, "The Match Contains @%d\n", matchRanking.Count());
    for (auto& m : matches_) {
        if (!m || m->kept) continue;
        // Only a squad that was never assigned, is still temporary, and is not in the team's list
        // is deleted. Kept matches stay, because goodMatches still points to them.
        if (m->squad && !m->squad->goal && m->squad->temporary && !Linklist_Contains(&team->squads, m->squad))
            Squad_Delete(m->squad);
        m.reset();
    }
    matches_.erase(std::remove(matches_.begin(), matches_.end(), nullptr), matches_.end());
    matchRanking.Reset(0);
    matchRankingMade = false;
}

void Scheduler::UpdateSquads() {
    if (Verbose(0)) PlannerLog_Printf(kSched, "Updating Squads");
    for (int i = 0; i < goodMatches.count; ++i) {
        auto* m = static_cast<Match*>(Linklist_Get(&goodMatches, i));
        Squad* s = m->squad;
        // The match's squad joins the team's list, and duplicates are removed straight away.
        s->temporary = false;  // a squad of the team from now on
        Linklist_AddTail(&team->squads, s);
        Squads_RemoveDuplicates(&team->squads);
        // When the goal already has a squad, the units merge into it and the emptied temporary
        // squad is deleted by the loop below.
        if (m->goal->squad && m->goal->squad != s) {
            if (Verbose(2)) PlannerLog_Printf(kSched, "Merging squad %d into squad %d.", s->number, m->goal->squad->number);
            Squad_MoveStrength(s, m->goal->squad, INT32_MAX, nullptr);
        } else {
            if (Verbose(2)) PlannerLog_Printf(kSched, "Using squad %d for goal", s->number);
            Squad_Assign(s, m->goal);
        }
    }
    // A squad deleted leaves index i to the one after it; it leaves the list here as well, so a
    // squad that names no owner cannot hold the walk.
    for (int i = 0; i < team->squads.count;) {
        Squad* s = Linklist_At<Squad>(team->squads, i);
        if (s->units.count != 0) {
            ++i;
            continue;
        }
        if (Verbose(2)) PlannerLog_Printf(kSched, "Deleting SQUAD %d.", s->number);
        Linklist_RemoveAll(&team->squads, s);
        Squad_Delete(s);
    }
}

void Scheduler::Cleanup() {
    if (Verbose(0)) PlannerLog_Printf(kSched, "Scheduler CLEAN-UP");
    goalRanking.Reset(0);
    rankingMade = false;
    Linklist_Clear(&unsatisfied);
    FreeMatchRanking(true);
    if (Verbose(2)) PlannerLog_Printf(kSched, "GOOD Match Contains @%d\n", goodMatches.count);
    for (auto& m : matches_) {
        // A good match's squad that never joined the team goes; its units become free again.
        if (!squadsUpdated && m->squad && !Linklist_Contains(&team->squads, m->squad))
            Squad_Delete(m->squad);
    }
    matches_.clear();
    Linklist_Clear(&goodMatches);
    // Dead goals are deleted only here, after their squads are released.
    for (int i = 0; i < deadGoals.count; ++i) {
        auto* g = static_cast<Goal*>(Linklist_Get(&deadGoals, i));
        Goal_ReleaseSquad(g);
        if (Verbose(2)) PlannerLog_Printf(kSched, "Deleting goal @%d\n", 0);
        delete g;
    }
    Linklist_Clear(&deadGoals);
    done = true;
}

void Scheduler::Reset() {
    // Only the flags and counts are cleared; nothing is freed, so the lists left by the last pass
    // stay as they are.
    preparedGoals = preparedSquads = subscheduled = matchesComputed = matchListsMade = resourcesMatched = squadsUpdated =
        false;
    done = false;
    sent = false;
    allocatedTroops = 0;
}

void Scheduler::SendGroupsOnMissions() {
    // Removing duplicates first keeps a squad listed twice from sending its goal twice.
    Squads_RemoveDuplicates(&team->squads);
    // Sending changes the squads' units, never the team's squad list: the walk from the last
    // squad to the first steps one link at a time.
    for (int i = team->squads.count - 1; i >= 0; --i) {
        Squad* s = Linklist_At<Squad>(team->squads, i);
        if (s->goal) s->goal->Send();
        if (Verbose(2)) PlannerLog_Printf(kSched, "Sending group %d", s->number);
    }
    Squads_RemoveDuplicates(&team->squads);
    sent = true;
}
