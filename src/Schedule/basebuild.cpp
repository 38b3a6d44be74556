/*
 * Runs base building for the teams the planner leads. Each team's credits sit in account 0 as its
 * total, with budgeted accounts 1 and up holding shares of it: gains are split by budget, and
 * spending is taken from the richest account. Each construction step rebuilds the request list
 * from the team's construction program, then hands requests to unassigned crews and to idle
 * producer buildings, whose orders move credits from the accounts into the prespent allowance.
 * Per-team counts of items under construction, reserved areas and two shared resource-point lists
 * feed the placement search and the requests.
 */
#include "Schedule/basebuild.h"

#include <algorithm>
#include <cstdlib>

#include "Schedule/aip.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/mapgrid.h"
#include "Schedule/plannerlog.h"
#include "Schedule/prereq.h"
#include "Schedule/schedglue.h"
#include "Schedule/teamdata.h"
#include "core/drdebug.h"
#include "core/linklist.h"
#include "fun3d/gameobject.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "platform/statereset.h"

// The source name that Check passes to DR_Assert when a check fails.
#define DR_SOURCE_NAME "Schedule/Aibuild"

namespace {

constexpr uint32_t kTrace = kPlannerLogTrace;
// The command code sent to a producer to start a build; a producer whose next command already has
// this code counts as busy, so an order is never queued twice.
constexpr int32_t kProducerBuildOrder = 21;

// Per team, the items ordered but not yet finished. `made` pairs ConstructionNew with
// ConstructionDelete, `count` is sized when New runs, and `facilities` counts only the building
// items among them.
struct Construction {
    bool made = false;
    std::vector<int32_t> count;  // by part id
    int32_t facilities = 0;
};
// What the game answers base building. No class of this world is a construction crew and no
// building upgrades, so a crew's dispatch and an upgrade's start do nothing and no building can
// start one. The game gives the placement search no terrain classes and no occupancy, so every
// cell reads the same class, none is occupied, and a site off every reserved area and resource
// is acceptable.
void CrewBuild(UnitRecord*, int32_t) {}
void StartUpgrade(PlannerBuildingRecord*) {}
bool CanStartUpgrade(PlannerBuildingRecord*) { return false; }
bool SiteAcceptable(int32_t, int32_t, uint16_t) { return true; }
// Every cell reads -1, so the flat-edge test in the normal placement search always sees one class
// and never rejects a site.
int32_t TerrainCell(int32_t, int32_t) { return -1; }
bool CellOccupied(int32_t, int32_t) { return false; }

// Everything base building holds, as the program starts.
struct BaseBuildModule {
    // Indexed by team id, as are the reserved-area rows below.
    Construction construction[kAiTeamCount]{};
    AiReservedArea areas[kAiTeamCount][kAiBuildReservedAreas]{};
    // Each an indexed list of the points it owns (AiResourcePoint*, in the object grid's order).
    Linklist resources[2];
    // Set by AIBuild_ResourceListsInit and cleared by AIBuild_ResourceListsClose and by reset.
    bool resourcesMade = false;
};
// The one module instance; BaseBuild_Reset frees its points and rebuilds it on state reset.
BaseBuildModule g_base;

// `index` must be below the list's count; the cast matches the points that ResourceListsInit adds.
AiResourcePoint* ResourceAt(int list, int index) {
    return static_cast<AiResourcePoint*>(Linklist_Get(&g_base.resources[list], index));
}

// Frees a resource list's points and cells; `trace` writes the close's line for each.
void FreeResources(int list, bool trace) {
    Linklist& points = g_base.resources[list];
    for (int i = 0; i < points.count; ++i) {
        AiResourcePoint* r = ResourceAt(list, i);
        if (trace)
            PlannerLog_Printf(kTrace, "RLD about to free resource %d node %d ptr %08x\n", list, i,
                              static_cast<unsigned>(reinterpret_cast<uintptr_t>(r)));
        delete r;
    }
    // The points are deleted one by one first, since the list holds only their pointers; clearing
    // then leaves no dangling entries behind.
    Linklist_Clear(&points);
}

// Reports a false value through DR_Assert with Check's own __LINE__ and the text, then returns the
// value so callers can bail out. Several callers ignore the result and carry on.
bool Check(bool value, const char* text) {
    if (!value) DR_Assert(0, __LINE__, DR_SOURCE_NAME, text);
    return value;
}
bool ValidTeam(int team) { return team >= 0 && team < kAiTeamCount; }

// Sums accounts 1 and up in 64 bits, then narrows the result. With valid budgets this sum must
// equal account 0.
int32_t BalanceTotal(const AiBuildState& b) {
    int64_t total = 0;
    for (int i = 1; i < kAiBuildMaxAccounts; ++i) total += b.credit[i];
    return static_cast<int32_t>(total);
}

// The footprint of a building type: width and depth from the class word (signed 4-bit fields).
void Footprint(uint16_t type, int32_t* width, int32_t* depth) {
    *width = *depth = 0;
    const PrereqBuildingType* b = PREREQ_GetBuilding(type);
    if (!b) return;
    auto field = [](uint32_t word, int shift) {
        const int32_t v = static_cast<int32_t>((word >> shift) & 0xF);
        return v >= 8 ? v - 16 : v;
    };
    *width = field(b->flags, 18);
    *depth = field(b->flags, 22);
}

}  // namespace

// ---- credits --------------------------------------------------------------------------------

void CreditAdd(AI_Team* team, int32_t credits) {
    // A negative amount fails the check but is still added. Each budgeted account gets
    // credits*budget/total, truncated. For example, 10 credits over budgets 1, 1 and 1 gives 3
    // each: 9 are handed out, and the last 1 goes to the poorest account. Accounts with a zero
    // budget get nothing.
    if (!Check(team != nullptr, "the_team")) return;
    Check(credits >= 0, "credits >= 0");
    PlannerLog_Printf(kTrace, "CreditAdd Team %d Credits %d\n", team->teamId, credits);
    if (credits == 0) return;
    AiBuildState& b = team->aibuild;
    b.credit[0] += credits;
    if (!b.budgetValid) return;
    int32_t given = 0;
    for (int i = 1; i < kAiBuildMaxAccounts; ++i) {
        const auto share = static_cast<int32_t>(static_cast<double>(credits) * b.budget[i] / b.totalBudget);
        b.credit[i] += share;
        given += share;
    }
    // The rest to the poorest budgeted account (the lowest number on ties).
    int poorest = -1;
    for (int i = 1; i < kAiBuildMaxAccounts; ++i)
        if (b.budget[i] != 0 && (poorest < 0 || b.credit[i] < b.credit[poorest])) poorest = i;
    // budgetValid means the budgets sum to nonzero, so at least one is nonzero and a poorest
    // account is found.
    if (!Check(poorest > 0, "min_node")) return;
    b.credit[poorest] += credits - given;
}

// Account 0 drops by the full amount. When budgets are valid, the same amount is then drained from
// the richest positive account, again and again. For example, 50 taken from accounts holding 30
// and 40 empties the 40, then takes 10 from the 30, leaving 20.
void CreditSubtract(AI_Team* team, int32_t credits) {
    if (!Check(team != nullptr, "the_team")) return;
    AiBuildState& b = team->aibuild;
    PlannerLog_Printf(kTrace, "CreditSubtract Team %d Credits %d\n", team->teamId, credits);
    PlannerLog_Printf(kTrace, "  BudgetValid  %d\n", b.budgetValid);
    if (credits == 0) return;
    Check(credits > 0, "credits > 0");
    Check(credits <= b.credit[0], "credits <= the_team->aibuild.credit[0]");
    b.credit[0] -= credits;
    if (!b.budgetValid) return;
    int32_t rest = credits;
    while (rest > 0) {
        PlannerLog_Printf(kTrace, "     Removing credits %d\n", rest);
        int richest = -1;
        for (int i = 1; i < kAiBuildMaxAccounts; ++i)
            if (b.credit[i] > 0 && (richest < 0 || b.credit[i] > b.credit[richest])) richest = i;
        if (richest < 0) {
            // The balances do not cover the amount: the invariant is broken, and looking again
            // would find nothing for ever.
            PlannerLog_Printf(kTrace, "    No account found with cash in it\n");
            Check(false, "found");
            return;
        }
        PlannerLog_Printf(kTrace, "    Found Account %d with %d credits\n", richest, b.credit[richest]);
        if (b.credit[richest] >= rest) {
            PlannerLog_Printf(kTrace, "   Taking only from account %d\n", richest);
            b.credit[richest] -= rest;
            rest = 0;
        } else {
            PlannerLog_Printf(kTrace, "    Emptying account %d\n", richest);
            rest -= b.credit[richest];
            b.credit[richest] = 0;
        }
    }
}

// The total is read before every account, account 0 included, is zeroed. Adding it back restores
// account 0 and splits it afresh by the current budgets.
void AIBuild_CreditDistribute(AI_Team* team) {
    if (!Check(team != nullptr, "the_team")) return;
    PlannerLog_Printf(kTrace, "AIBuild_CreditDistribute team %d", team->teamId);
    AiBuildState& b = team->aibuild;
    const int32_t total = b.credit[0];
    std::fill(std::begin(b.credit), std::end(b.credit), 0);
    CreditAdd(team, total);
}

void CreditDump(AI_Team* team) {
    if (!team) return;
    const AiBuildState& b = team->aibuild;
    PlannerLog_Printf(kTrace, "CreditDump Non Zero Accounts Team %d\n", team->teamId);
    for (int i = 0; i < kAiBuildMaxAccounts; ++i)
        if (b.credit[i] != 0) PlannerLog_Printf(kTrace, "   #%d %d\n", i, b.credit[i]);
    PlannerLog_Printf(kTrace, "   Prespent Allowance %d\n", b.prespentCredits);
    PlannerLog_Printf(kTrace, "   Actual Cash      %d\n", ValidTeam(team->teamId) ? teamdata[team->teamId].credits : 0);
}

// Account 0 never gets a budget or reserve. A null plan zeroes them all, which makes budgetValid
// false, so every credit stays in account 0 alone.
void AIBuild_SetBudgets(AI_Team* team, const AIP* plan) {
    if (!Check(team != nullptr, "the_team")) return;
    AiBuildState& b = team->aibuild;
    float total = 0.0f;
    for (int i = 0; i < kAiBuildMaxAccounts; ++i) {
        b.budget[i] = i > 0 && plan ? plan->budgets[i] : 0;
        b.maxReserve[i] = i > 0 && plan ? plan->maxReserves[i] : 0;
        total += static_cast<float>(b.budget[i]);
    }
    b.totalBudget = total;
    b.budgetValid = total != 0.0f;
    if (!b.budgetValid)
        for (int i = 1; i < kAiBuildMaxAccounts; ++i) b.credit[i] = 0;
    AIBuild_CreditDistribute(team);
}

// Account 0 is spent through CreditSubtract, richest account first. Any other account is debited
// directly, together with account 0, so account 0 stays equal to the sum. Nothing here stops an
// account from going negative; AIBuild_ChooseRequest checks the balance before it calls this.
void AIBuild_Spend(AI_Team* team, int32_t account, int32_t credits) {
    if (!Check(team != nullptr, "the_team")) return;
    AiBuildState& b = team->aibuild;
    Check(b.credit[0] >= credits, "the_team->aibuild.credit[0] >= credits");
    if (!Check(account >= 0, "account >= 0") || !Check(account < kAiBuildMaxAccounts, "account < AIBUILD_MAX_ACCOUNTS"))
        return;
    if (!Check(team->teamId >= 0, "team >= 0") || !Check(team->teamId < kAiTeamCount, "team < TEAM_MAXTEAMS")) return;
    if (account == 0) {
        CreditSubtract(team, credits);
        return;
    }
    b.credit[account] -= credits;
    b.credit[0] -= credits;
}

// Two rules are checked. With valid budgets, account 0 equals the sum of the other accounts. In
// every case, account 0 plus the prespent allowance equals the team's actual credits. The result
// is false for a null or out-of-range team or on either breach.
bool AIBuild_CheckInvariants(AI_Team* team) {
    if (!team || !ValidTeam(team->teamId)) return false;
    const AiBuildState& b = team->aibuild;
    bool ok = true;
    if (b.budgetValid && b.credit[0] != BalanceTotal(b)) ok = Check(false, "the_team->aibuild.credit[0] == total");
    if (b.credit[0] + b.prespentCredits != teamdata[team->teamId].credits)
        ok = Check(false, "the_team->aibuild.credit[0] + the_team->aibuild.prespent_credits == "
                          "teamdata[the_team->team_ID].credits");
    return ok;
}

// ---- under construction ---------------------------------------------------------------------

void AIBuild_ConstructionNew(int team) {
    if (!ValidTeam(team)) return;
    Construction& c = g_base.construction[team];
    // A second New is logged and ignored, and the existing counts are kept.
    if (c.made) {
        PlannerLog_Printf(kPlannerLogErrors, "AIBuild_ConstructionNew called twice with no delete\n");
        return;
    }
    c.made = true;
    // Two slots past the part count, so ids up to PartCount()+1 index the table; the count
    // functions ignore larger ids.
    c.count.assign(static_cast<size_t>(PREREQ_PartCount() + 2), 0);
    c.facilities = 0;
}

void AIBuild_ConstructionDelete(int team) {
    if (!ValidTeam(team)) return;
    Construction& c = g_base.construction[team];
    if (!c.made) PlannerLog_Printf(kPlannerLogErrors, "AIBuild_ConstructionDelete called without New\n");
    // Resets the team's counts even without a prior New, after logging that.
    c = Construction{};
}

int32_t AIBuild_UnderConstruction(int team, uint16_t item) {
    if (!ValidTeam(team)) return 0;
    const Construction& c = g_base.construction[team];
    // An id past the table, or any id before New, reads 0.
    return item < c.count.size() ? c.count[item] : 0;
}

int32_t AIBuild_FacilitiesUnderConstruction(int team) { return ValidTeam(team) ? g_base.construction[team].facilities : 0; }

void AIBuild_CountUp(int team, uint16_t item) {
    if (!ValidTeam(team)) return;
    Construction& c = g_base.construction[team];
    if (item >= c.count.size()) return;
    ++c.count[item];
    if (PREREQ_IsBuilding(item)) ++c.facilities;
}

void AIBuild_CountDown(int team, uint16_t item) {
    if (!ValidTeam(team)) return;
    Construction& c = g_base.construction[team];
    if (item >= c.count.size()) return;
    // Each guard keeps its count from going below zero; a building item lowers both counts.
    if (Check(c.count[item] > 0, "number_under_construction[team][prereq_type] > 0")) --c.count[item];
    if (PREREQ_IsBuilding(item) && Check(c.facilities > 0, "facilities_under_construction[team] > 0")) --c.facilities;
}

// ---- crews, costs, areas --------------------------------------------------------------------

void AIBuild_UnassignedCCAdd(AI_Team* team, UnitRecord* crew) {
    if (!team || !crew) return;
    PlannerLog_Printf(kTrace, "AIBuild_UnassignedCCAdd team %d CC %d\n", team->teamId, static_cast<int>(crew->handle));
    Linklist_AddTail(&team->aibuild.unassignedCrews, crew);
}

void AIBuild_UnassignedCCRemove(AI_Team* team, UnitRecord* crew) {
    if (!team) return;
    PlannerLog_Printf(kTrace, "AIBuild_UnassignedCCRemove team %d CC %d\n", team->teamId,
                      crew ? static_cast<int>(crew->handle) : 0);
    Linklist_RemoveAll(&team->aibuild.unassignedCrews, crew);
}

UnitRecord* UnassignedCCGet(AI_Team* team) {
    if (!team) return nullptr;
    // Peeks at the head without removing it. ConstructionStep removes the crew once it is given a
    // job, which lets its loop move on.
    UnitRecord* crew = Linklist_At<UnitRecord>(team->aibuild.unassignedCrews, 0);
    if (!crew) {
        PlannerLog_Printf(kTrace, "UnassignedCCGet team %d no cc\n", team->teamId);
        return nullptr;
    }
    PlannerLog_Printf(kTrace, "UnassignedCCGet team %d cc %d\n", team->teamId, static_cast<int>(crew->handle));
    return crew;
}

int32_t AIBuild_CostOfObject(uint16_t item) {
    if (PREREQ_IsUnit(item) || PREREQ_IsBuilding(item)) return ScheduleGlue_CostOfPart(item);
    PlannerLog_Printf(kPlannerLogErrors, "AIBuild_CostOfObject (%d) - input is not a building or unit\n", item);
    // Ids that are neither units nor buildings get kAiBuildNoCost.
    return kAiBuildNoCost;
}

// Takes the first free slot of the team's fixed table; the values are narrowed to 16 bits. Returns
// -1 when every slot is in use or the team is out of range.
int32_t AIBuild_ReserveArea(int team, int32_t x, int32_t z, int32_t width, int32_t depth) {
    if (!ValidTeam(team)) return -1;
    for (int32_t slot = 0; slot < kAiBuildReservedAreas; ++slot) {
        AiReservedArea& a = g_base.areas[team][slot];
        if (a.inUse) continue;
        a = {static_cast<int16_t>(x), static_cast<int16_t>(z), static_cast<int16_t>(width), static_cast<int16_t>(depth), true};
        return slot;
    }
    return -1;
}

void AIBuild_ReleaseArea(int team, int32_t slot) {
    // Slot -1 from a failed reserve, or any other slot out of range, is ignored.
    if (ValidTeam(team) && slot >= 0 && slot < kAiBuildReservedAreas) g_base.areas[team][slot].inUse = false;
}

bool AIBuild_AreaOverlaps(int team, int32_t x, int32_t z, int32_t width, int32_t depth) {
    if (!ValidTeam(team)) return false;
    for (const AiReservedArea& a : g_base.areas[team]) {
        if (!a.inUse) continue;
        // Half-open rectangles: an area at x 10, width 4 covers 10 to 13, so a query at x 14
        // touches it without overlapping.
        if (x < a.x + a.width && a.x < x + width && z < a.z + a.depth && a.z < z + depth) return true;
    }
    return false;
}

void AIBuild_ClearAreas(int team) {
    if (ValidTeam(team))
        for (AiReservedArea& a : g_base.areas[team]) a = AiReservedArea{};
}

// ---- requests -------------------------------------------------------------------------------

bool AIBuild_IsBuildable(AI_Team* team, uint16_t item) {
    // No building upgrades another here, so only the prerequisites decide.
    return item != 0 && team && PREREQ_HasPrereqs(item, team->teamId) != 0;
}

namespace {

// Counting items in progress as owned keeps the requests from ordering them again.
int32_t Owned(int team, uint16_t item) { return PREREQ_GetCount(item, team) + AIBuild_UnderConstruction(team, item); }

// amount is how many are still wanted. counter points at the node's counter, which ChooseRequest
// lowers for kind 1 and raises for kind 2 on each order.
void AddRequest(AI_Team* team, int32_t amount, uint16_t item, int32_t account, int32_t kind, int32_t* counter) {
    AiBuildState& b = team->aibuild;
    if (b.requestCount >= kAiBuildMaxRequests) return;  // past the 40th: lost
    b.requests[b.requestCount++] = {amount, item, account, kind, counter};
}

// Build types 2 and 3: every buildable node but the one furthest ahead by its ratio (unless it is
// the only one) asks for one more.
void RequestInTurn(AI_Team* team, AiBuildLevel& level, int32_t account, int kind) {
    std::vector<size_t> buildable;
    for (size_t i = 0; i < level.nodes.size(); ++i)
        if (level.nodes[i].item != 0 && level.nodes[i].number > 0 && AIBuild_IsBuildable(team, level.nodes[i].item))
            buildable.push_back(i);
    if (buildable.empty()) return;
    auto ratio = [&](size_t i) {
        const AiBuildNode& n = level.nodes[i];
        const int32_t have = kind == 2 ? n.counter : Owned(team->teamId, n.item);
        return static_cast<double>(have) / n.number;
    };
    size_t ahead = buildable.front();
    for (size_t i : buildable)
        if (ratio(i) > ratio(ahead)) ahead = i;
    for (size_t i : buildable) {
        if (i == ahead && buildable.size() > 1) continue;
        AiBuildNode& n = level.nodes[i];
        AddRequest(team, 1, n.item, account, kind, kind == 2 ? &n.counter : nullptr);
    }
}

// One account's levels in order, until one is handled.
void ScanAccount(AI_Team* team, int32_t account) {
    AiBuildAccount* a = team->aibuild.constructionProgram->accounts[account];
    if (!a) return;
    for (size_t l = 0; l < a->levels.size(); ++l) {
        AiBuildLevel& level = a->levels[l];
        bool handled = false;
        switch (level.buildType) {
        case 0:
            for (AiBuildNode& n : level.nodes) {
                if (n.item == 0) continue;
                const int32_t have = Owned(team->teamId, n.item);
                if (have >= n.number) continue;
                handled = true;
                if (AIBuild_IsBuildable(team, n.item)) AddRequest(team, n.number - have, n.item, account, 0, nullptr);
            }
            break;
        case 1:
            for (AiBuildNode& n : level.nodes) {
                if (n.item == 0 || n.counter <= 0) continue;
                handled = true;
                if (AIBuild_IsBuildable(team, n.item)) AddRequest(team, n.counter, n.item, account, 1, &n.counter);
            }
            break;
        case 2:
        case 3:
            Check(level.nodes.size() > 0 && level.nodes.size() < static_cast<size_t>(kAiBuildMaxNodes),
                  "(priority_level->nodes > 0) && (priority_level->nodes < MAX_NODES)");
            RequestInTurn(team, level, account, level.buildType);
            handled = true;
            break;
        // An unknown build type is logged, and the scan goes on to the next level.
        default:
            PlannerLog_Printf(kPlannerLogErrors,
                              "Error in ai construction account #%d, priority level #%d illegal build type is %d\n",
                              account, static_cast<int>(l), level.buildType);
            break;
        }
        if (handled) return;
    }
}

}  // namespace

// Requests are rebuilt from scratch. Only when account 0 asks for nothing are accounts 1 and up
// scanned, starting at nextAccount and wrapping to 1. For example, with four accounts and
// nextAccount 3, the scan runs 3, 1, 2, and nextAccount becomes 1, so the first account, which
// fills the capped list first, rotates.
void AIBuild_GatherRequests(AI_Team* team) {
    if (!team || !team->aibuild.constructionProgram) return;
    AiBuildState& b = team->aibuild;
    b.requestCount = 0;
    ScanAccount(team, 0);
    if (b.requestCount == 0) {
        int32_t account = b.nextAccount;
        for (int i = 1; i < kAiBuildMaxAccounts; ++i) {
            ScanAccount(team, account);
            account = account >= kAiBuildMaxAccounts - 1 ? 1 : account + 1;
        }
        b.nextAccount = b.nextAccount >= kAiBuildMaxAccounts - 1 ? 1 : b.nextAccount + 1;
    }
    // ChooseRequest and ConstructionStep set this again when an order goes out.
    b.orderPlaced = false;
}

// The scan starts at a random request and wraps round, so each request is tried once and none is
// favoured by its place. Requests are skipped when they are fulfilled, when they are for an
// upgrade, when the producer cannot make the item, or when their account cannot pay. A start out
// of range is reported and nothing is chosen.
bool AIBuild_ChooseRequest(AI_Team* team, uint16_t producerType, bool upgrade, uint16_t* item, int32_t* account) {
    if (!team) return false;
    AiBuildState& b = team->aibuild;
    const int32_t count = b.requestCount;
    if (count <= 0) return false;
    const auto start = static_cast<int32_t>(ScheduleGlue_Random(0, count));
    if (start < 0 || start >= count) {
        PlannerLog_Printf(kPlannerLogErrors, "Node %d Count %d\n", start, count);
        Check(start >= 0, "node >= 0");
        Check(start < count, "node < count");
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        AiBuildRequest& r = b.requests[(start + k) % count];
        if (r.amount <= 0) continue;
        // No building upgrades another here: an upgrade finds nothing.
        if (upgrade || !PREREQ_IsMaker(producerType, r.item)) continue;
        const int32_t cost = AIBuild_CostOfObject(r.item);
        // Account 0's balance is the team total; any other account has only its own balance.
        const int32_t balance = r.account == 0 ? b.credit[0] : b.credit[r.account];
        if (balance < cost) continue;
        AIBuild_CountUp(team->teamId, r.item);
        AIBuild_Spend(team, r.account, cost);
        // The cost moves from the accounts into the prespent allowance, so account 0 plus prespent
        // still equals the team's credits until the order is paid or refunded.
        b.prespentCredits += cost;
        --r.amount;
        if (r.kind == 1 && r.counter) --*r.counter;
        if (r.kind == 2 && r.counter) ++*r.counter;
        b.orderPlaced = true;
        *item = r.item;
        *account = r.account;
        return true;
    }
    return false;
}

// Cooldowns tick down even without a program. The building list is fetched once and used for
// upgrades and production. Crews are served before producer buildings, so they claim requests
// first.
void AIBuild_ConstructionStep(AI_Team* team) {
    if (!Check(team != nullptr, "the_team")) return;
    AiBuildState& b = team->aibuild;
    CreditDump(team);
    AIBuild_CheckInvariants(team);
    for (int32_t* c : {&b.cooldownMineB, &b.cooldownMineA, &b.cooldownNormal})
        if (*c > 0) --*c;
    if (!b.constructionProgram) return;
    AIBuild_GatherRequests(team);
    const std::vector<PlannerBuildingRecord*> buildings = ScheduleGlue_Buildings(team->teamId);
    for (PlannerBuildingRecord* building : buildings) {
        if (!CanStartUpgrade(building)) continue;
        uint16_t item = 0;
        int32_t account = 0;
        if (!AIBuild_ChooseRequest(team, building->type->prereq.type, true, &item, &account)) continue;
        building->account = account;
        building->refundable = AIBuild_CostOfObject(item);
        StartUpgrade(building);
    }
    // Each pass removes its crew from the queue, so the loop ends when the queue is empty or no
    // request fits.
    while (UnitRecord* crew = UnassignedCCGet(team)) {
        uint16_t item = 0;
        int32_t account = 0;
        if (!AIBuild_ChooseRequest(team, crew->type->prereq.type, false, &item, &account)) break;
        CrewBuild(crew, PREREQ_GetBuildingIndex(item));
        int32_t width = 0, depth = 0;
        Footprint(item, &width, &depth);
        // The request answers only its account: the area's corner is taken from it.
        const int32_t area = AIBuild_ReserveArea(team->teamId, account - 1, account - 1, width + 2, depth + 2);
        AIBuild_UnassignedCCRemove(team, crew);
        crew->reservedArea = area;
        crew->jobCost = AIBuild_CostOfObject(item);
        crew->assignedType = item;
        crew->jobAccount = account;
        b.orderPlaced = true;
    }
    for (PlannerBuildingRecord* building : buildings) {
        // Only producers in state 0 or 1 get orders; Order moves a building to 3 and returns it to
        // 1 when the order cannot be placed.
        if (!building->type || !building->type->producer || (building->state != 0 && building->state != 1)) continue;
        uint16_t item = 0;
        int32_t account = 0;
        if (!AIBuild_ChooseRequest(team, building->type->prereq.type, false, &item, &account)) continue;
        building->account = account;
        building->refundable = AIBuild_CostOfObject(item);
        if (PREREQ_IsUnit(item))
            Build_ConstructUnit(building, item);
        else
            Build_ConstructBuild(building, item);
    }
    AIBuild_CheckInvariants(team);
}

// ---- the team's state -----------------------------------------------------------------------

void AIBuild_TeamInit(AI_Team* team) {
    // ConstructionNew runs before the state is reset. Account 0 starts from the team's actual
    // credits, and budgets wait for AIBuild_SetBudgets.
    if (!team) return;
    AIBuild_ConstructionNew(team->teamId);
    team->aibuild = AiBuildState{};
    team->aibuild.credit[0] = ValidTeam(team->teamId) ? teamdata[team->teamId].credits : 0;
    AIBuild_ClearAreas(team->teamId);
    AIBuild_LocateBase(team);
}

void AIBuild_TeamClose(AI_Team* team) {
    if (!team) return;
    // The program is only detached, not freed, here.
    AIBuild_DetachProgram(team);
    Linklist_Clear(&team->aibuild.unassignedCrews);
    AIBuild_ConstructionDelete(team->teamId);
    AIBuild_ClearAreas(team->teamId);
}

void AIBuild_AttachProgram(AI_Team* team, AiBuildProgram* program) {
    if (!Check(team != nullptr, "the_team") || !Check(program != nullptr, "construction_program")) return;
    team->aibuild.constructionProgram = program;
}

void AIBuild_DetachProgram(AI_Team* team) {
    if (team) team->aibuild.constructionProgram = nullptr;
}

// The mean position of the team's buildings, or of its units when it has none, truncated by
// integer division. For example, buildings at (10, 20) and (13, 21) give (11, 20). With neither,
// the base is (0, 0).
void AIBuild_LocateBase(AI_Team* team) {
    if (!team) return;
    int64_t x = 0, z = 0;
    int64_t n = 0;
    for (const PlannerBuildingRecord* b : ScheduleGlue_Buildings(team->teamId)) {
        x += b->x;
        z += b->z;
        ++n;
    }
    if (n == 0) {
        for (const UnitRecord* u : ScheduleGlue_Units(team->teamId)) {
            x += u->x;
            z += u->z;
            ++n;
        }
    }
    team->aibuild.baseX = n ? static_cast<int32_t>(x / n) : 0;
    team->aibuild.baseZ = n ? static_cast<int32_t>(z / n) : 0;
    PlannerLog_Printf(kTrace, "AT Team %d Base Located at (%d, %d)\n", team->teamId, team->aibuild.baseX,
                      team->aibuild.baseZ);
}

// ---- resources and placement ----------------------------------------------------------------

void AIBuild_ResourceListsInit() {
    // Points from an earlier init are freed first, so a repeat neither leaks nor duplicates them.
    FreeResources(0, false);
    FreeResources(1, false);
    g_base.resourcesMade = true;
    // The resources the object grid knows over the whole map, by their kinds' two values.
    int found = 0;
    for (const MapgridEntry& r : Mapgrid_Resources(0, 0, ScheduleGlue_MapWidth() - 1, ScheduleGlue_MapHeight() - 1)) {
        // An entry with a positive secondList goes to list 0 even if it also has a firstList.
        // Otherwise a firstList of 1 or more sends it to list 1, and anything else is skipped.
        const int list = r.secondList > 0 ? 0 : r.firstList >= 1 ? 1 : -1;
        if (list < 0) continue;
        auto* point = new AiResourcePoint{r.x, r.z};
        if (!Linklist_AddTail(&g_base.resources[list], point)) {
            delete point;  // no cell for it (reported): the point is not kept
            continue;
        }
        PlannerLog_Printf(kTrace, "resource #%d found at (%d, %d) id number %d type %d addr %08x\n", found++, r.x, r.z,
                          static_cast<int>(r.id), r.type, r.id);
    }
    for (int list = 0; list < 2; ++list) {
        PlannerLog_Printf(kTrace, "Dumping resource %d\n", list);
        for (int i = 0; i < g_base.resources[list].count; ++i) {
            const AiResourcePoint* r = ResourceAt(list, i);
            PlannerLog_Printf(kTrace, "   #%d (%d, %d)\n", i, r->x, r->z);
        }
    }
}

void AIBuild_ResourceListsClose() {
    PlannerLog_Printf(kTrace, "in RLD\n");
    for (int list = 0; list < 2; ++list) {
        FreeResources(list, true);
        PlannerLog_Printf(kTrace, "About to free list resource %d\n", list);
    }
    g_base.resourcesMade = false;
    PlannerLog_Printf(kTrace, "leaving RLD\n");
}

namespace {

// Rings round (cx, cz): ring i tests i positions along each side, the first fit wins.
template <typename Fits>
bool RingSearch(int32_t cx, int32_t cz, int32_t lastRing, Fits fits, int32_t* x, int32_t* z) {
    for (int32_t i = 1; i <= lastRing; ++i) {
        const int32_t lo = cx - i / 2;
        for (int32_t k = 0; k < i; ++k)
            if (fits(lo + k, cz - i)) return *x = lo + k, *z = cz - i, true;
        for (int32_t k = 0; k < i; ++k)
            if (fits(lo + k, cz + i)) return *x = lo + k, *z = cz + i, true;
        const int32_t zlo = cz - i / 2;
        for (int32_t k = 0; k < i; ++k)
            if (fits(cx + i, zlo + k)) return *x = cx + i, *z = zlo + k, true;
        for (int32_t k = 0; k < i; ++k)
            if (fits(cx - i, zlo + k)) return *x = cx - i, *z = zlo + k, true;
    }
    return false;
}

bool NearResource(int32_t x, int32_t z) {
    for (int list = 0; list < 2; ++list)
        for (int i = 0; i < g_base.resources[list].count; ++i) {
            const AiResourcePoint* r = ResourceAt(list, i);
            // A window from 3 cells before to 7 cells past the candidate corner on both axes.
            if (r->x >= x - 3 && r->x <= x + 7 && r->z >= z - 3 && r->z <= z + 7) return true;
        }
    return false;
}

}  // namespace

bool AIBuild_FindFacilityLocation(AI_Team* team, uint16_t buildingType, int32_t* x, int32_t* z) {
    if (!team) return false;
    PlannerLog_Printf(kTrace, "AIBuild_FindFacilityLocation Begins\n");
    AiBuildState& b = team->aibuild;
    const PrereqBuildingType* type = PREREQ_GetBuilding(buildingType);
    const uint32_t flags = type ? type->flags : 0;
    const bool mineA = (flags & 1u) != 0, mineB = (flags & 2u) != 0;
    // Flag 1 wins when both are set. Each kind has its own cooldown, so a failed mine search does
    // not hold back normal buildings.
    int32_t& cooldown = mineA ? b.cooldownMineA : mineB ? b.cooldownMineB : b.cooldownNormal;
    if (cooldown > 0) return false;
    int32_t width = 0, depth = 0;
    Footprint(buildingType, &width, &depth);
    const int team_ = team->teamId;
    bool found = false;
    if (mineA || mineB) {
        const int list = mineA ? 0 : 1;
        int32_t best = INT32_MAX;
        for (int i = 0; i < g_base.resources[list].count; ++i) {
            const AiResourcePoint& r = *ResourceAt(list, i);
            const int32_t d = std::max(std::abs(r.x - b.baseX), std::abs(r.z - b.baseZ));
            if (d >= best) continue;
            int32_t fx = 0, fz = 0;
            PlannerLog_Printf(kTrace, "AIBuild_CanMineFitHere Begins\n");
            // Centres the footprint on the point. A footprint under 2 cells wide or deep gives 0
            // rings, so no site is tested.
            const bool fits = RingSearch(r.x - width / 2, r.z - depth / 2, std::min(width / 2, depth / 2),
                                         [&](int32_t px, int32_t pz) {
                                             return !AIBuild_AreaOverlaps(team_, px, pz, width, depth) &&
                                                    SiteAcceptable(px, pz, buildingType);
                                         },
                                         &fx, &fz);
            PlannerLog_Printf(kTrace, "AIBuild_CanMineFitHere Ends\n");
            if (!fits) continue;
            // Only a strictly closer point replaces the best (distance is the larger axis
            // difference), so ties keep the first point found.
            best = d;
            *x = fx;
            *z = fz;
            found = true;
        }
    } else {
        PlannerLog_Printf(kTrace, "AIBuild_FindNormalFacilityLocation Begins\n");
        const int32_t mapW = ScheduleGlue_MapWidth(), mapH = ScheduleGlue_MapHeight();
        auto fits = [&](int32_t px, int32_t pz) {
            if (AIBuild_AreaOverlaps(team_, px, pz, width, depth) || NearResource(px, pz)) return false;
            // A one-cell margin must stay on the map. For example, on a map 100 wide a building 4
            // wide fits for px from 1 to 95.
            if (px - 1 < 0 || pz - 1 < 0 || px + width + 1 > mapW || pz + depth + 1 > mapH) return false;
            // The last two rows of the footprint must all read the class of the cell at its
            // far-left corner.
            const int32_t edge = TerrainCell(px, pz + depth - 1);
            for (int32_t row = pz + depth - 2; row < pz + depth; ++row)
                for (int32_t col = px; col < px + width; ++col)
                    if (row >= 0 && row < mapH && TerrainCell(col, row) != edge) return false;
            for (int32_t row = pz - 1; row <= pz + depth; ++row)
                for (int32_t col = px - 1; col <= px + width; ++col)
                    if (CellOccupied(col, row)) return false;
            return SiteAcceptable(px, pz, buildingType);
        };
        found = RingSearch(b.baseX, b.baseZ, std::max(mapW, mapH), fits, x, z);
        PlannerLog_Printf(kTrace, "AIBuild_FindNormalFacilityLocation Ends\n");
    }
    // A failed search blocks this kind for kAiBuildSearchCooldown steps; ConstructionStep counts
    // it down.
    if (!found) cooldown = kAiBuildSearchCooldown;
    return found;
}

// ---- producer orders ------------------------------------------------------------------------

namespace {

bool Order(PlannerBuildingRecord* building, uint16_t type, const char* format) {
    if (!building || !building->type) return false;
    // State 3 marks the building as ordering; failure returns it to 1.
    building->state = 3;
    const int team = building->team;
    GameObjectClass* cls = ScheduleGlue_ClassOfPart(type);
    // An object that is not a Producer is never ready, so its order falls through to the refund.
    auto* producer = dynamic_cast<Producer*>(building->object);
    const TeamRecord* record = TeamRecord::Get(team);
    const bool ready = producer && producer->IsReady() && !producer->IsBuilding() &&
                       producer->nextCmd.what != kProducerBuildOrder;
    if (cls && ready && record && record->GetScrap() >= cls->scrapCost) {
        char name[9] = {};
        cls->GetDefName(name);
        PlannerLog_Printf(kPlannerLogBuildOrders, format, name);
        producer->SetCommandParameter(kProducerBuildOrder, cls->classId);
        teamdata[team].credits -= cls->scrapCost;
        // Once the actual credits drop, the matching prespent amount drops too, which keeps the
        // credit invariant.
        AI_RefundOrder(team, building, cls->scrapCost);
        PlannerLog_Printf(kPlannerLogBuildOrders, "\nteam credits: %d", teamdata[team].credits);
        return true;
    }
    // The job's cost goes back to its account, and the item leaves the under-construction counts
    // it was given in ChooseRequest.
    AI_Refund(team, nullptr, building);
    AIBuild_CountDown(team, type);
    building->state = 1;
    return false;
}

}  // namespace

bool Build_ConstructUnit(PlannerBuildingRecord* building, uint16_t unitType) {
    // A wrong kind is only reported; the order is still attempted.
    Check(PREREQ_IsUnit(unitType) != 0, "unit_type_ptr");
    return Order(building, unitType, "\nBuild_ConstructUnit %s");
}

bool Build_ConstructBuild(PlannerBuildingRecord* building, uint16_t buildingType) {
    Check(PREREQ_IsBuilding(buildingType) != 0, "build_type_ptr");
    return Order(building, buildingType, "\nBuild_ConstructBuild %s");
}

void BaseBuild_Reset() {
    // The points are freed before the module is overwritten, since the fresh lists would drop
    // their pointers.
    FreeResources(0, false);
    FreeResources(1, false);
    g_base = BaseBuildModule{};
}
// Hooks BaseBuild_Reset into the platform's state reset.
GV_STATE_RESET(State, BaseBuild_Reset);
