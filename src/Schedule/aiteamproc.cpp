/*
 * The planner's per-team driver. AI::AI_Init builds the shared map grid and one AI_Team for each
 * computer-led team, feeding it that team's existing units and buildings. AI::AI_Process then
 * steps each switched-on team that has a plan, both through a staged strategy cycle (map, squads,
 * troop allocation, sending) and through construction. Game notices about units, buildings and
 * scrap keep each team's combat list, counters, under-construction counts and prespent credits in
 * step, and AI::AI_Close tears everything down. Unit strength comes from a base table built from
 * each type's first weapon, scaled by the plan's multipliers; all file-level state sits in one
 * record that AI_Reset replaces whole.
 */
#include "Schedule/aiteamproc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Schedule/aip.h"
#include "Schedule/basebuild.h"
#include "Schedule/grassfire.h"
#include "Schedule/mapgrid.h"
#include "Schedule/plannerlog.h"
#include "Schedule/prereq.h"
#include "Schedule/schedglue.h"
#include "Schedule/scheduler.h"
#include "Schedule/sendpoints.h"
#include "Schedule/stratmap.h"
#include "Schedule/teamdata.h"
#include "core/drdebug.h"
#include "fun3d/gameobject.h"
#include "weapons/bullet.h"
#include "weapons/dispenser.h"
#include "weapons/launcher.h"
#include "weapons/lobber.h"
#include "weapons/ordnance.h"
#include "weapons/popper.h"
#include "weapons/rocket.h"
#include "weapons/weapon.h"
#include "platform/statereset.h"

#define DR_SOURCE_NAME "Schedule/Ai"

namespace {

constexpr uint32_t kTrace = kPlannerLogTrace;

// All file-level state is kept in one record so AI_Reset can restore every field by assigning a
// fresh PlannerState; baseStrength is indexed in the order ScheduleGlue_UnitTypes yields the
// types.
struct PlannerState {
    bool initialised = false;
    int32_t active[kAiTeamCount] = {};
    bool specialForcesInitialised = false;
    std::vector<SpecialForce> specialForces;
    int32_t nextForce = 1;
    std::vector<float> baseStrength;
};
PlannerState g;

// Reports a false condition through DR_Assert with the given text and hands the value back, so
// callers can both report and branch, as in "if (!Check(...)) continue".
bool Check(bool value, const char* text) {
    if (!value) DR_Assert(0, __LINE__, DR_SOURCE_NAME, text);
    return value;
}
bool ValidTeam(int team) { return team >= 0 && team < kAiTeamCount; }
// Used only for log lines; a null unit prints as 0.
int Handle(const UnitRecord* unit) { return unit ? static_cast<int>(unit->handle) : 0; }
// A unit whose type carries the maker flag counts as a construction crew; a unit without a type is
// neither crew nor transport and falls through to the later branches of the callers.
bool IsCrew(const UnitRecord* u) { return u->type && (u->type->prereq.flags & kPrereqMakerFlag) != 0; }
bool IsTransport(const UnitRecord* u) { return u->type && (u->type->waterTransport != 0 || u->type->mineralTransport != 0); }

// Counters 0 to 2 move together by delta and counter 3 is recomputed as the sum of 1 and 2, so one
// add from all zeros gives {1, 1, 1, 2}.
void SetCounters(AI_Team* t, int delta) {
    for (int i = 0; i < 3; ++i) t->unitCounters[i] += delta;
    t->unitCounters[3] = t->unitCounters[1] + t->unitCounters[2];
}

// The team is stored in AI_map before its construction state and strategic grid are made; every
// strength multiplier starts at 1.0 until AIPSwitch sets them from a plan.
AI_Team* CreateTeam(int team) {
    auto* t = new AI_Team;
    t->teamId = team;
    t->gridColumns = AI_map->gridColumns;
    t->gridRows = AI_map->gridRows;
    AI_map->team[team] = t;
    AIBuild_TeamInit(t);
    std::fill(std::begin(t->multipliedStrength), std::end(t->multipliedStrength), 1.0f);
    StratMap_CreateGrid(t);
    if (!t->scheduler) t->scheduler = new Scheduler(t);
    return t;
}

// Construction state goes first, then squads, list cells, grid and scheduler, and the team itself
// last; the plan pointer is only dropped, because plans stay in the plan list.
void DeleteTeam(AI_Team* t) {
    PlannerLog_Printf(kTrace, "AI_Team::Delete Begins\n");
    AIBuild_TeamClose(t);
    t->aip = nullptr;
    PlannerLog_Printf(kTrace, "AI_Team::Delete   freeing all squads\n");
    // Each squad leaves the list before it goes, so a squad led by another team cannot hold the
    // walk at the head.
    for (Linklist* list : {&t->squads, &t->attackSquads}) {
        while (list->count > 0) {
            Squad* s = Linklist_At<Squad>(*list, 0);
            Linklist_RemoveAll(list, s);
            Squad_Delete(s);
        }
    }
    PlannerLog_Printf(kTrace, "AI_Team::Delete   freeing linked list of pointers to attack_squads\n");
    Linklist_Clear(&t->attackSquads);
    PlannerLog_Printf(kTrace, "AI_Team::Delete   freeing linked list of pointers to squads\n");
    Linklist_Clear(&t->squads);
    PlannerLog_Printf(kTrace, "AI_Team::Delete   freeing linked list of pointers to units\n");
    Linklist_Clear(&t->units);
    PlannerLog_Printf(kTrace, "AI_Team::Delete   freeing targets\n");
    StratMap_DeleteGrid(t);
    delete t->scheduler;
    t->scheduler = nullptr;
    PlannerLog_Printf(kTrace, "AI_Team::Delete   freeing team structure memory\n");
    delete t;
    PlannerLog_Printf(kTrace, "AI_Team::Delete Ends\n");
}

// The time between two shots of a weapon class, in seconds (0 for a kind without one).
float ShotDelay(const WeaponClass* w) {
    if (const auto* c = dynamic_cast<const CannonClass*>(w)) return c->reloadTime;
    if (const auto* c = dynamic_cast<const LauncherClass*>(w)) return c->reloadTime;
    if (const auto* c = dynamic_cast<const LobberClass*>(w)) return c->reloadTime;
    if (const auto* c = dynamic_cast<const PopperGunClass*>(w)) return c->reloadTime;
    if (const auto* c = dynamic_cast<const TargetingGunClass*>(w)) return c->reloadTime;
    if (const auto* c = dynamic_cast<const DispenserClass*>(w)) return c->reloadTime;
    return 0.0f;
}

}  // namespace

// ---- the planner ----------------------------------------------------------------------------

AiMap* AI_map = nullptr;

AI_Team::~AI_Team() {
    Linklist_Clear(&units);
    Linklist_Clear(&squads);
    Linklist_Clear(&attackSquads);
    Linklist_Clear(&aibuild.unassignedCrews);
}

void AI::AI_Init() {
    PlannerLog_Printf(kTrace, "AI::AI_Init Begins");
    // A second initialisation is only reported; the planner is built again regardless, replacing
    // any earlier map.
    Check(!g.initialised, "!ai_game_initialised");
    g.initialised = true;
    delete AI_map;
    AI_map = new AiMap;
    // The grid uses cells of eight map units, rounded up: a map 100 wide gives (100 + 7) / 8 = 13
    // columns.
    AI_map->gridColumns = (ScheduleGlue_MapWidth() + 7) / 8;
    AI_map->gridRows = (ScheduleGlue_MapHeight() + 7) / 8;
    for (auto& bytes : AI_map->byteMaps)
        bytes.assign(static_cast<size_t>(AI_map->gridRows) * static_cast<size_t>(AI_map->gridColumns), 0);
    for (int t = 0; t < kAiTeamCount; ++t) PlannerLog_Printf(kTrace, "aicontrol[%d] = %d\n", t, teamdata[t].aicontrol);
    // The object grid is made for the map, though nothing in the game files objects in it yet.
    Mapgrid_Create(ScheduleGlue_MapWidth(), ScheduleGlue_MapHeight());
    AIBuild_ResourceListsInit();
    AI_Match_Init();
    Grassfire_Init(AI_map->gridRows, AI_map->gridColumns);
    // Every team starts switched off; AI::AI_Process skips a team until AI_TeamSwitchOn has been
    // called for it.
    std::fill(std::begin(g.active), std::end(g.active), 0);
    for (int team = 0; team < kAiTeamCount; ++team) {
        if (!teamdata[team].aicontrol) continue;
        PlannerLog_Printf(kTrace, "AI   About to create team %d\n", team);
        AI_Team* t = CreateTeam(team);
        if (!Check(AI_map->team[team] != nullptr, "AI_map->team[team]")) continue;
        // Existing units pass through AI_PartIntoTeam so special-force units stay out; existing
        // buildings are only marked on the strategic map and change no construction counts.
        for (UnitRecord* unit : ScheduleGlue_Units(team)) AI_PartIntoTeam(unit);
        for (PlannerBuildingRecord* b : ScheduleGlue_Buildings(team)) {
            PlannerLog_Printf(kTrace, "AI   Team %d Building %d", team, static_cast<int>(b->object->GetObjHandle()));
            StratMap_NoteOwnBuilding(t, b->x, b->z);
        }
        // Each computer-led team gets an enemy relation set toward every other team, whatever the
        // relation was before.
        for (int other = 0; other < kAiTeamCount; ++other)
            if (other != team) Team_SetRelation(team, other, kRelationEnemy);
    }
    PlannerLog_Printf(kTrace, "AI   All AI Teams created and units added\n");
    PlannerLog_Printf(kTrace, "AI::AI_Init Ends");
}

void AI::AI_Process() {
    PlannerLog_Printf(kTrace, "AI::AI_Process Begins");
    for (int team = 0; team < kAiTeamCount; ++team) {
        AI_Team* t = AI_TeamOf(team);
        // A team is stepped only when it exists, is still computer-led, has been switched on and
        // has a plan; construction runs on every such call, while AI_TeamStep itself acts only on
        // some ticks.
        if (!t || !teamdata[team].aicontrol || !AI_TeamIsActive(team) || !t->aip) continue;
        AI_TeamStep(t);
        AIBuild_ConstructionStep(t);
    }
    PlannerLog_Printf(kTrace, "AI::AI_Process Ends");
}

void AI::AI_Close() {
    PlannerLog_Printf(kTrace, "AI::AI_Close Begins");
    if (g.initialised) {
        g.initialised = false;
        if (AI_map) {
            // The slot is taken by reference so it is nulled as well as freed.
            for (AI_Team*& t : AI_map->team) {
                if (t) DeleteTeam(t);
                t = nullptr;
            }
            delete AI_map;
            AI_map = nullptr;
            AIBuild_ResourceListsClose();
            Mapgrid_Destroy();
        }
    } else {
        PlannerLog_Printf(kTrace, "AI::AI_Close CALLED WITHOUT MATCHING OPEN !!!");
    }
    // Grassfire is closed whenever it is open, even after an unmatched close.
    if (Grassfire_IsOpen()) Grassfire_Close();
    PlannerLog_Printf(kTrace, "AI::AI_Close Ends");
}

AI_Team* AI_TeamOf(int team) { return AI_map && ValidTeam(team) ? AI_map->team[team] : nullptr; }

// Returns 1 only for the first switch-on of an existing team; a missing team or one already on
// gives 0.
int AI_TeamSwitchOn(int team) {
    if (!AI_TeamOf(team) || g.active[team]) return 0;
    g.active[team] = 1;
    return 1;
}

int AI_TeamHasAI(int team) { return AI_TeamOf(team) ? teamdata[team].aicontrol : 0; }
int AI_TeamIsActive(int team) { return AI_TeamHasAI(team) && g.active[team] == 1; }

// A team acts only on ticks where tick % 8 equals its id (team 3 on ticks 3, 11, 19...), and only
// once recomputeStrategyPeriod ticks have passed since lastRecompute. Each call runs at most one
// stage and returns, so one cycle spans several of the team's ticks: map, squads, allocation
// passes until the scheduler is done, sending until it has sent, then the closing step.
void AI_TeamStep(AI_Team* t) {
    const int32_t tick = ScheduleGlue_Tick();
    AIP* plan = t->aip;
    if (!plan || tick % 8 != t->teamId) return;
    if (tick - plan->lastRecompute < plan->recomputeStrategyPeriod) return;
    const bool verbose = plan->verbosity > 0;
    // The map stage is marked done even when strategyActive is 0, so the cycle moves on without a
    // map computation.
    if (!t->mapComputed) {
        if (verbose) PlannerLog_Printf(kPlannerLogScheduler, "AI_Team_Compute_Mapgrid.");
        if (t->strategyActive) AI_Team_Compute_Mapgrid(t);
        t->mapComputed = true;
        return;
    }
    // With no combat units the cycle restarts its wait and the scheduler is cleaned and reset;
    // mapComputed stays true, so the next cycle begins at this unit check rather than at the map.
    if (t->units.count == 0) {
        plan->lastRecompute = tick;
        if (t->scheduler) {
            t->scheduler->Cleanup();
            t->scheduler->Reset();
        }
        return;
    }
    if (!t->squadsUpdated) {
        if (verbose) PlannerLog_Printf(kPlannerLogScheduler, "AI_Team_Update_Squads.");
        AI_Team_Update_Squads(t);
        t->squadsUpdated = true;
        return;
    }
    if (t->scheduler && !t->scheduler->Done()) {
        if (verbose) PlannerLog_Printf(kPlannerLogScheduler, "the_team->scheduler->Allocate_Remaining_Troops.");
        t->scheduler->AllocateRemainingTroops();
        return;
    }
    if (t->scheduler && !t->scheduler->Sent()) {
        if (verbose) PlannerLog_Printf(kPlannerLogScheduler, "the_team->scheduler->Send_Groups_On_Missions.");
        GoalDump(t);
        t->scheduler->SendGroupsOnMissions();
        return;
    }
    // The closing step stamps the time and clears both stage flags so the next period starts again
    // at the map stage.
    plan->lastRecompute = tick;
    if (t->scheduler) t->scheduler->Reset();
    t->squadsUpdated = false;
    t->mapComputed = false;
    StratMap_PerimeterExpiry(t);
}

// ---- units and buildings --------------------------------------------------------------------

void AI_PartIntoTeam(UnitRecord* unit) {
    if (!unit) return;
    PlannerLog_Printf(kTrace, "AI   Team %d Unit %d", unit->team, Handle(unit));
    // Units with a special force above 0 are kept out here only; a direct AI_UnitAdd does not
    // check this.
    if (unit->object && unit->object->specialForce > 0) {
        PlannerLog_Printf(kTrace, "AI_PartIntoTeam: Special Force Unit %d ignored\n", Handle(unit));
        return;
    }
    AI_UnitAdd(unit);
}

void AI_UnitAdd(UnitRecord* unit) {
    if (!unit || !ValidTeam(unit->team) || !teamdata[unit->team].aicontrol) return;
    AI_Team* t = AI_TeamOf(unit->team);
    if (!t) return;
    PlannerLog_Printf(kTrace, "AI_UnitAdd Team %d ptr %d\n", unit->team, Handle(unit));
    // The planner fields are reset before the unit is sorted: crews first, then water or mineral
    // transports, then tugs, and everything else counts as combat. Transports and tugs are only
    // logged, never listed.
    for (uint8_t& s : unit->status) s = 1;
    unit->squad = nullptr;
    unit->assignedType = 0;
    if (IsCrew(unit)) {
        PlannerLog_Printf(kTrace, "AI_UnitAdd (CC)       Team %d Unit %d", unit->team, Handle(unit));
        if (!Linklist_Contains(&t->aibuild.unassignedCrews, unit)) AIBuild_UnassignedCCAdd(t, unit);
    } else if (IsTransport(unit)) {
        PlannerLog_Printf(kTrace, "AI_UnitAdd (Water or Mineral transport)  Team %d Unit %d", unit->team, Handle(unit));
    } else if (unit->kind == kUnitKindTug) {
        PlannerLog_Printf(kTrace, "AI_UnitAdd (Building Associated Unit)  Team %d Unit %d", unit->team, Handle(unit));
    } else {
        PlannerLog_Printf(kTrace, "AI_UnitAdd (Combat)   Team %d Unit %d", unit->team, Handle(unit));
        // A unit met again (its record's finish, then the team's start) is listed once.
        if (Linklist_Contains(&t->units, unit)) return;
        Linklist_AddTail(&t->units, unit);
        SetCounters(t, 1);
    }
}

void AI_UnitRemove(UnitRecord* unit) {
    // Unlike AI_UnitAdd this also requires the planner to be initialised, so notices arriving
    // after AI::AI_Close are ignored.
    if (!unit || !g.initialised || !ValidTeam(unit->team) || !teamdata[unit->team].aicontrol) return;
    AI_Team* t = AI_TeamOf(unit->team);
    if (!t) return;
    PlannerLog_Printf(kTrace, "AI_UnitRemove Team %d Unit %d\n", unit->team, Handle(unit));
    if (IsCrew(unit)) {
        PlannerLog_Printf(kTrace, "AI_UnitRemove (CC)       Team %d Unit %d", unit->team, Handle(unit));
        // An assigned crew whose building exists only gives up its reserved area, since the
        // building still stands for the count; a crew lost before building also brings its
        // under-construction count down and has its job cost refunded.
        if (unit->assignedType != 0) {
            if (unit->building) {
                PlannerLog_Printf(kTrace, "  Removing assigned construction crew with bldg under construction\n");
                AIBuild_ReleaseArea(unit->team, unit->reservedArea);
            } else {
                PlannerLog_Printf(kTrace, "  Removing assigned construction crew - shot dead\n");
                AIBuild_CountDown(unit->team, unit->assignedType);
                AIBuild_ReleaseArea(unit->team, unit->reservedArea);
                AI_Refund(unit->team, unit, nullptr);
            }
        } else {
            PlannerLog_Printf(kTrace, "  Removing unassigned construction crew\n");
            AIBuild_UnassignedCCRemove(t, unit);
        }
    } else if (IsTransport(unit)) {
        PlannerLog_Printf(kTrace, "AI_UnitRemove (Water or Mineral transport)  Team %d Unit %d", unit->team, Handle(unit));
    } else if (unit->kind == kUnitKindTug) {
        PlannerLog_Printf(kTrace, "AI_UnitRemove (Building Associated Unit)   Team %d Unit %d", unit->team, Handle(unit));
    } else {
        PlannerLog_Printf(kTrace, "AI_UnitRemove (Combat)   Team %d Unit %d", unit->team, Handle(unit));
        if (!Linklist_Contains(&t->units, unit)) return;
        // The counters drop before the squad removal, so they fall even if the squad removal is
        // reported as failing.
        SetCounters(t, -1);
        // A unit that leaves before a squad update took it in (a craft lost soon after it was
        // built) has no squad to leave: that is quiet. One that names a squad not holding it is
        // reported; either way it is unlisted.
        if (unit->squad) Check(Squad_RemoveUnit(unit->squad, unit), "subtract_unit");
        Linklist_Remove(&t->units, unit);
    }
}

void AI_UnitFinished(UnitRecord* unit) {
    if (!unit || !ValidTeam(unit->team)) return;
    // The under-construction count for the type drops only while above 0, before the unit is
    // sorted as usual; for a team that is not computer-led, AI_UnitAdd then returns at once.
    if (teamdata[unit->team].aicontrol && unit->type &&
        AIBuild_UnderConstruction(unit->team, unit->type->prereq.type) > 0)
        AIBuild_CountDown(unit->team, unit->type->prereq.type);
    AI_UnitAdd(unit);
}

namespace {
bool LedBuilding(const PlannerBuildingRecord* b) { return b && ValidTeam(b->team) && teamdata[b->team].aicontrol; }
// A building notice brings its count down, never below 0.
void CountOff(int team, uint16_t type) {
    if (AIBuild_UnderConstruction(team, type) > 0) AIBuild_CountDown(team, type);
}
}  // namespace

void AI_BuildingCompleted(PlannerBuildingRecord* building) {
    if (!LedBuilding(building)) return;
    PlannerLog_Printf(kTrace, "AI_BuildingCompleted Team %d Building %d\n", building->team, 0);
    // A completed building lowers its type's under-construction count and is marked as an own
    // building on the strategic map.
    if (building->type) CountOff(building->team, building->type->prereq.type);
    StratMap_NoteOwnBuilding(AI_TeamOf(building->team), building->x, building->z);
}

void AI_BuildingRemove(PlannerBuildingRecord* building) {
    if (!LedBuilding(building) || !g.initialised) return;
    PlannerLog_Printf(kTrace, "AI_BuildingRemove Team %d Building %d\n", building->team, 0);
    // Only a building removed in state 3 lowers the count; in any other state the count is left as
    // it is.
    if (building->state == 3 && building->type) CountOff(building->team, building->type->prereq.type);
}

// ---- credits --------------------------------------------------------------------------------

void AI_ScrapGained(int team, int32_t credits) {
    if (ValidTeam(team) && teamdata[team].aicontrol)
        if (AI_Team* t = AI_TeamOf(team)) CreditAdd(t, credits);
}

// Exactly one of crew or building must be given; both or neither is reported and nothing changes.
// A crew returns its job cost to its job account, while a building returns its refundable amount
// only in states 2, 3 or 7, otherwise nothing.
void AI_Refund(int team, UnitRecord* crew, PlannerBuildingRecord* building) {
    AI_Team* t = AI_TeamOf(team);
    if (!t) return;
    if (!crew && !building) {
        Check(false, "1 == 0");
        return;
    }
    if (crew && building) {
        Check(false, "!building");
        return;
    }
    int32_t credits = 0, account = 0;
    if (crew) {
        credits = crew->jobCost;
        account = crew->jobAccount;
    } else if (building->state == 2 || building->state == 3 || building->state == 7) {
        credits = building->refundable;
        account = building->account;
    }
    AiBuildState& b = t->aibuild;
    // prespentCredits is lowered even when the check fails. Example: a crew with jobCost 50 on
    // account 4 lowers prespent by 50 and raises credit[0] and credit[4] by 50 each.
    Check(b.prespentCredits >= credits, "the_team->aibuild.prespent_credits >= credits");
    b.prespentCredits -= credits;
    if (credits == 0) return;
    // Accounts 1 to 31 receive the credits directly along with the total in slot 0; account 0 or
    // one out of range goes through CreditAdd instead.
    if (account != 0 && account > 0 && account < kAiBuildMaxAccounts) {
        b.credit[0] += credits;
        b.credit[account] += credits;
    } else {
        CreditAdd(t, credits);
    }
}

// Only lowers the prespent total and the building's refundable amount by the given credits; no
// account balance is raised here. Buildings outside states 2, 3 and 7 are reported and left
// unchanged.
void AI_RefundOrder(int team, PlannerBuildingRecord* building, int32_t credits) {
    AI_Team* t = AI_TeamOf(team);
    if (!t || !building) return;
    if (building->state != 2 && building->state != 3 && building->state != 7) {
        Check(false, "1 == 0");
        return;
    }
    Check(t->aibuild.prespentCredits >= credits, "the_team->aibuild.prespent_credits >= credits");
    Check(building->refundable >= credits, "building->ai.refundable >= credits");
    t->aibuild.prespentCredits -= credits;
    building->refundable -= credits;
}

void AIPSwitch(int team, AIP* plan) {
    PlannerLog_Printf(kTrace, "AIPSwitch %d to %0x\n", team, static_cast<unsigned>(reinterpret_cast<uintptr_t>(plan)));
    AI_Team* t = AI_TeamOf(team);
    if (!t) return;
    // The old construction program is detached first, and budgets are set even for a null plan; a
    // null plan leaves the previous strength multipliers in place, and AI::AI_Process then skips
    // the team.
    AIBuild_DetachProgram(t);
    t->aip = plan;
    AIBuild_SetBudgets(t, plan);
    if (plan) {
        AIBuild_AttachProgram(t, plan->constructionProgram);
        // Each slot becomes the plan's multiplier times the base strength: a multiplier of 1.5 on
        // a base of 20 gives 30.
        for (int i = 0; i < 100; ++i)
            t->multipliedStrength[i] = plan->unitMultipliers[i] * AI_Match_BaseStrength(i);
    }
    PlannerLog_Printf(kTrace, "AIPSwitch over\n");
}

// ---- strength -------------------------------------------------------------------------------

namespace {
// The largest unit count of a team that takes this one for an enemy; -1 without one.
int32_t StrongestEnemy(int team, bool log) {
    int32_t most = -1;
    for (int other = 0; other < kAiTeamCount; ++other) {
        if (other == team || Team_Relation(other, team) != kRelationEnemy) continue;
        if (log) PlannerLog_Printf(kTrace, "  [%d] = %d units\n", other, teamdata[other].unitCount);
        most = std::max(most, teamdata[other].unitCount);
    }
    return most;
}
}  // namespace

// Stronger unless percentage * m >= s * 100, worked in 64 bits; with 30 own units, an enemy of 20
// and 150 percent, 3000 >= 3000 gives not stronger. An invalid team or one without an enemy counts
// as stronger.
int AI_StrengthGreater(int team, int percentage) {
    PlannerLog_Printf(kTrace, "AI_StrengthGreater::Begins (team %d, percentage %d)\n", team, percentage);
    if (!ValidTeam(team)) return 1;
    const int64_t s = teamdata[team].unitCount;
    const int32_t m = StrongestEnemy(team, true);
    PlannerLog_Printf(kTrace, m >= 0 ? "  enemy found\n" : "  enemy not found\n");
    if (m >= 0) {
        PlannerLog_Printf(kTrace, "  team strength %d max str %d\n", static_cast<int>(s), m);
        if (int64_t{percentage} * m >= s * 100) {
            PlannerLog_Printf(kTrace, "  NOT STRONGER\n");
            return 0;
        }
    }
    PlannerLog_Printf(kTrace, "  STRONGER\n");
    return 1;
}

// Weaker only when s * 100 < percentage * m: 10 own units against 20 at 60 percent gives 1000 <
// 1200, weaker. An invalid team or one without an enemy is never weaker.
int AI_StrengthWeaker(int team, int percentage) {
    PlannerLog_Printf(kTrace, "AI_StrengthWeaker::Begins (team %d, percentage %d)\n", team, percentage);
    if (!ValidTeam(team)) return 0;
    const int64_t s = teamdata[team].unitCount;
    const int32_t m = StrongestEnemy(team, true);
    if (m >= 0 && s * 100 < int64_t{percentage} * m) {
        PlannerLog_Printf(kTrace, "  WEAKER\n");
        return 1;
    }
    PlannerLog_Printf(kTrace, "  NOT WEAKER\n");
    return 0;
}

// Only the first hardpoint holding a weapon counts: the absolute first damage value divided by its
// shot delay, or the raw damage when there is no delay. Damage 40 with a 0.5 second reload gives
// 80; a type without a class or weapon gets 0.
void AI_Match_Init() {
    PlannerLog_Printf(kTrace, "AI_Match_Init");
    g.baseStrength.clear();
    for (const UnitTypeRecord* type : ScheduleGlue_UnitTypes()) {
        float strength = 0.0f;
        const GameObjectClass* cls = type->cls;
        for (int i = 0; cls && i < kHardpointCount; ++i) {
            const WeaponClass* w = cls->weaponClasses[i];
            if (!w) continue;
            const float damage = w->ordnanceClass ? static_cast<float>(std::abs(w->ordnanceClass->damage[0])) : 0.0f;
            const float period = ShotDelay(w);
            strength = period > 0.0f ? damage / period : damage;
            break;
        }
        g.baseStrength.push_back(strength);
        PlannerLog_Printf(kTrace, "Unit Name '%s' Symbol '%s' strength %4.4f\n", type->name, type->name,
                          static_cast<double>(strength));
    }
}

float AI_Match_BaseStrength(int typeIndex) {
    return typeIndex >= 0 && typeIndex < static_cast<int>(g.baseStrength.size()) ? g.baseStrength[static_cast<size_t>(typeIndex)]
                                                                                  : 0.0f;
}

int32_t AI_Match_Get_Unit_Strength(UnitRecord* unit, AI_Team* team) {
    if (!Check(unit != nullptr, "the_unit") || !Check(unit->type != nullptr, "the_unit->type") ||
        !Check(team != nullptr, "the_team"))
        return 1;
    // Type numbers start at 1, so type 1 reads slot 0 of the strength tables.
    const int index = unit->type->prereq.type - 1;
    const int count = static_cast<int>(g.baseStrength.size());
    if (!Check(index >= 0, "unit_type >= 0") || !Check(index < count, "Units_UnitTypeCount()")) {
        Debug_Trace("AI_Match_Get_Unit_Strength: \"%s\" unknown type %d (count=%d)", unit->type->name, index, count);
        return 1;
    }
    // A type past the plan's table keeps its base strength.
    const float strength = index < 100 ? team->multipliedStrength[index] : g.baseStrength[static_cast<size_t>(index)];
    // The unit's own strength times the type multiplier, truncated and raised to at least 1:
    // strength 10 at 2.5 gives 25, at 0.05 gives 0 and so returns 1. Failed checks also return 1.
    const auto value = static_cast<int32_t>(static_cast<float>(unit->strength) * strength);
    return std::max(value, 1);
}

// ---- special forces -------------------------------------------------------------------------

void AI_SpecialForcesInit() {
    // Mismatched calls are only logged; both calls clear the force list and set the flag anyway.
    if (g.specialForcesInitialised)
        PlannerLog_Printf(kPlannerLogErrors, "AI_SpecialForcesInit called twice without matching Close\n");
    g.specialForcesInitialised = true;
    g.specialForces.clear();
}

void AI_SpecialForcesClose() {
    if (!g.specialForcesInitialised)
        PlannerLog_Printf(kPlannerLogErrors, "AI_SpecialForcesClose called without matching Open\n");
    g.specialForcesInitialised = false;
    g.specialForces.clear();
}

void AI_Reset() {
    // Closes the planner if it is open, then replaces every file-level field with its default; it
    // is registered as a state-reset handler.
    if (g.initialised) AI::AI_Close();
    g = PlannerState{};
}
GV_STATE_RESET(State, AI_Reset);

// Takes the unit out of its squad and out of every team's combat list, lowering the counters of
// each team that held it; it checks neither the unit's team nor crews, and with no map only the
// squad removal happens.
void AI_ForgetUnit(UnitRecord* unit) {
    if (!unit) return;
    if (unit->squad) Squad_RemoveUnit(unit->squad, unit);
    if (!AI_map) return;
    for (AI_Team* t : AI_map->team) {
        if (!t) continue;
        if (!Linklist_Remove(&t->units, unit)) continue;
        SetCounters(t, -1);
    }
}
