/*
 * Loads AI plan (AIP) files through the IParse reader. Each plan gets integer and double settings
 * from the key tables, per-kind goal limits, a construction program built account by account with
 * the AIBuild calls, and unit and building multipliers. Loaded plans go into one process-wide
 * list. AI_AIPInit opens the list, AIP_Load appends to it, and AI_AIPClose frees every plan in it.
 * The same list holds each team's FSM file names and its current variation. A state-reset hook
 * closes the list and forgets the two search folders.
 */
#include "Schedule/aip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Schedule/plannerlog.h"
#include "Schedule/prereq.h"
#include "core/datafile.h"
#include "core/drdebug.h"
#include "core/linklist.h"
#include "core/paramfile.h"
#include "platform/paths.h"
#include "platform/statereset.h"

#define DR_SOURCE_NAME "Schedule/aip"

namespace {

constexpr uint32_t kTrace = kPlannerLogScheduler;
// Size of the buffers that item, account and unit names are read into, counting the terminator.
constexpr int kNameBytes = 81;

// Order matters to AIP_Read. Reaching perimeter_priority sets fixedWeight, and reaching
// relaxation_cycles also reads the relaxation coefficient and every double key.
const AipIntKey kIntKeys[] = {
    {"VERBOSE_SCHEDULER", &AIP::verbosity},
    {"escort_priority", &AIP::escortPriority},
    {"min_escort_force", &AIP::minEscortForce},
    {"max_escort_force", &AIP::maxEscortForce},
    {"ground_unit_threat", &AIP::groundUnitThreat},
    {"threat_priority", &AIP::threatPriority},
    {"distance_priority", &AIP::distancePriority},
    {"defend_buildings_priority", &AIP::defendBuildingsPriority},
    {"perimeter_priority", &AIP::perimeterPriority},
    {"persistence_priority", &AIP::persistencePriority},
    {"exploration_priority", &AIP::explorationPriority},
    {"scripted_priority", &AIP::scriptedPriority},
    {"attack_enemy_base_priority", &AIP::attackEnemyBasePriority},
    {"relaxation_cycles", &AIP::relaxationCycles},
    {"max_building_defense_force", &AIP::maxBuildingDefenseForce},
    {"min_building_defense_force", &AIP::minBuildingDefenseForce},
    {"max_exploration_force", &AIP::maxExplorationForce},
    {"min_exploration_force", &AIP::minExplorationForce},
    {"max_perimeter_force", &AIP::maxPerimeterForce},
    {"min_perimeter_force", &AIP::minPerimeterForce},
    {"recompute_strategy_period", &AIP::recomputeStrategyPeriod},
};
const AipRealKey kDoubleKeys[] = {
    {"max_matching_force_ratio", &AIP::maxMatchingForceRatio},
    {"min_matching_force_ratio", &AIP::minMatchingForceRatio},
    {"generic_ground_ratio", &AIP::genericGroundRatio},
};

// fsm is indexed [team][variation]. variation holds each team's current variation. firstDir and
// secondDir are the folders AIP_Find searches, in that order.
struct PlanList {
    bool initialised = false;
    Linklist plans;  // AIP*, in load order; each freed by the close
    std::string fsm[kAipFsmTeams][kAipMaxFsms];
    int variation[kAipFsmTeams] = {};
    std::string firstDir, secondDir;
};
PlanList& Plans() {
    static PlanList list;
    return list;
}

void Report(const char* text) { DR_Assert(0, __LINE__, DR_SOURCE_NAME, text); }

// The integer keys with their defaults when missing: the escort keys and the verbosity keep
// their own, every other key -1.
int DefaultOf(int32_t AIP::*field) {
    // The four keys fall back to whatever a default-constructed AIP holds in those fields.
    static const AIP defaults;
    if (field == &AIP::escortPriority || field == &AIP::minEscortForce || field == &AIP::maxEscortForce ||
        field == &AIP::verbosity)
        return defaults.*field;
    return -1;
}

// For example, Path("base", 2, "priority") gives "base[2].priority".
std::string Path(const char* array, int index, const char* field) {
    return std::string(array) + "[" + std::to_string(index) + "]." + field;
}

// A run of consecutive elements of one priority in an account's array: a level to be.
struct PriorityRun {
    int first;  // its first element
    int nodes;  // how many elements
};

// One account: the array named `name`, its runs of equal priority made levels.
AiBuildAccount* ReadAccount(const IParseContext* context, const char* name) {
    PlannerLog_Printf(kTrace, "Loading Account");
    int status = 0;
    int count = IParse_GetCount(context, name, &status);
    // A failed or negative count reads as an empty array.
    if (status != 0 || count < 0) count = 0;
    std::vector<int> priorities(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) priorities[static_cast<size_t>(i)] = IParse_GetFieldInt(context, Path(name, i, "priority").c_str(), &status);
    // The runs in file order; a run without a cell (reported) is lost with its elements.
    Linklist runs;
    PriorityRun* last = nullptr;
    for (int i = 0; i < count; ++i) {
        // A run only compares each element with the one before it. Priorities 5,5,3,3,3,5 give
        // runs {0,2}, {2,3} and {5,1}: three levels, with the last 5 a level of its own.
        if (!last || priorities[static_cast<size_t>(i)] != priorities[static_cast<size_t>(i - 1)]) {
            last = new PriorityRun{i, 0};
            if (!Linklist_AddTail(&runs, last)) {
                delete last;
                last = nullptr;
                continue;
            }
        }
        ++last->nodes;
    }
    PlannerLog_Printf(kTrace, "  There are %d priority levels", runs.count);
    // No elements means zero runs. AIBuild_AccountNew then reports and returns null, and the
    // caller leaves that program slot empty.
    AiBuildAccount* account = AIBuild_AccountNew(runs.count);
    if (account) account->name = name;
    for (int level = 0; account && level < runs.count; ++level) {
        const PriorityRun& run = *static_cast<PriorityRun*>(Linklist_Get(&runs, level));
        const int first = run.first;
        int nodes = run.nodes;
        const int priority = priorities[static_cast<size_t>(first)];
        // A level's build type is read from its run's first element only. Later elements'
        // build_type fields are ignored.
        const int buildType = IParse_GetFieldInt(context, Path(name, first, "build_type").c_str(), &status);
        // Clamped to 127 because AIBuild_LevelNew rejects 128 or more. Elements past the 127th are
        // dropped.
        if (nodes >= kAiBuildMaxNodes) {
            PlannerLog_Printf(kPlannerLogErrors, "Priority level %d of account '%s' has %d nodes: the first %d kept",
                              level, name, nodes, kAiBuildMaxNodes - 1);
            nodes = kAiBuildMaxNodes - 1;
        }
        PlannerLog_Printf(kPlannerLogTrace, "Loading Prioirty Level %d pri %d nodes %d build type %d\n", level,
                          priority, nodes, buildType);
        // A level rejected for its priority or build type stays as AIBuild_AccountNew left it:
        // priority 0, type 0, no nodes.
        if (!AIBuild_LevelNew(account, level, priority, nodes, buildType)) continue;
        for (int n = 0; n < nodes; ++n) {
            char item[kNameBytes] = {};
            IParse_GetFieldString(context, Path(name, first + n, "item_name").c_str(), &status, item, sizeof item);
            const int amount = IParse_GetFieldInt(context, Path(name, first + n, "build_amount").c_str(), &status);
            const uint16_t id = PREREQ_FindByName(item);
            PlannerLog_Printf(kTrace, "  Loading Node %s with a priority of %d. Type, Amount = [%d, %d]", item, priority,
                              id, amount);
            // An unknown name leaves its node zeroed (item 0), so the level keeps its size with a
            // gap.
            if (id == 0 || !PREREQ_IsValid(id)) {
                PlannerLog_Printf(kPlannerLogErrors, "UNKOWN UNIT OR BUILDING TYPE '%s' ADDED TO ACCOUNT '%s'\n", item, name);
                continue;
            }
            // A node without a positive amount stays empty: nothing could ever fill it.
            AIBuild_NodeSet(account, level, n, id, amount);
        }
    }
    // The runs are allocated here, so each is deleted before the list's cells are cleared.
    for (int level = 0; level < runs.count; ++level) delete static_cast<PriorityRun*>(Linklist_Get(&runs, level));
    Linklist_Clear(&runs);
    return account;
}

void ReadProgram(const IParseContext* context, AIP* plan) {
    PlannerLog_Printf(kTrace, "Loading UCP");
    // Created even when the file has no accounts, so AIP_Delete always has a program to free.
    plan->constructionProgram = AIBuild_ProgramNew();
    int status = 0;
    int count = IParse_GetCount(context, "unit_construction_program", &status);
    if (status != 0 || count < 0) count = 0;
    PlannerLog_Printf(kTrace, "Account Count: %d.", count);
    for (int i = 0; i < count; ++i) {
        char name[kNameBytes] = {};
        IParse_GetFieldString(context, Path("unit_construction_program", i, "account_name").c_str(), &status, name,
                              sizeof name);
        int budget = IParse_GetFieldInt(context, Path("unit_construction_program", i, "budget").c_str(), &status);
        const int reserve = IParse_GetFieldInt(context, Path("unit_construction_program", i, "max_reserve").c_str(), &status);
        PlannerLog_Printf(kTrace, "Loading account %s with a budget of %d max reserve %d.", name, budget, reserve);
        // Fields of accounts past slot 31 are still read, so the error can name the account.
        if (i >= kAiBuildMaxAccounts) {
            Report("(account_number >=0) && (account_number < AIBUILD_MAX_ACCOUNTS)");
            PlannerLog_Printf(kPlannerLogErrors, "ACCOUNT %d '%s' PAST THE %d ACCOUNTS OF A PROGRAM: NOT STORED\n", i, name,
                              kAiBuildMaxAccounts);
            continue;
        }
        if (budget < 0) {
            PlannerLog_Printf(kPlannerLogErrors, "Account '%s' has a budget of %d: read as 0", name, budget);
            budget = 0;
        }
        AiBuildAccount* account = ReadAccount(context, name);
        // The slot is the account's index in the file. A null account leaves the slot empty, but
        // its budget is still stored.
        if (account) AIBuild_ProgramPut(plan->constructionProgram, i, account);
        // Slot 0 is the common account; its budget and reserve entries are never written from the
        // file.
        if (i > 0) {
            plan->budgets[i] = budget;
            plan->maxReserves[i] = reserve;
        }
    }
}

void ReadMatchings(const IParseContext* context, AIP* plan) {
    PlannerLog_Printf(kTrace, "Loading Force Matchings");
    // Units not named in the file keep a multiplier of 1.0.
    std::fill(std::begin(plan->unitMultipliers), std::end(plan->unitMultipliers), 1.0f);
    int status = 0;
    // Unlike ReadProgram, status is not checked here; only a negative count is clamped to 0.
    int count = std::max(0, IParse_GetCount(context, "My_Matchings", &status));
    PlannerLog_Printf(kTrace, "Force Matchings Count: %d.", count);
    for (int i = 0; i < count; ++i) {
        char name[kNameBytes] = {};
        IParse_GetFieldString(context, Path("My_Matchings", i, "unit_name").c_str(), &status, name, sizeof name);
        const float multiplier = IParse_GetFieldFloat(context, Path("My_Matchings", i, "multiplier").c_str(), &status);
        const uint16_t id = PREREQ_FindByName(name);
        if (id == 0 || !PREREQ_IsValid(id)) {
            PlannerLog_Printf(kPlannerLogErrors, "UNKOWN PREREQ '%s' IN FORCE MATCHING AT %d\n", name, i);
            continue;
        }
        if (!PREREQ_IsUnit(id)) {
            PlannerLog_Printf(kPlannerLogErrors, "NON-UNIT '%s' IN FORCE MATCHING AT %d\n", name, i);
            continue;
        }
        // Units hold the first part ids, so a unit's type index is its id less one.
        const int index = id - 1;
        // id is at least 1 here, so index can't be negative. Only the upper bound needs checking.
        if (index >= kAipUnitSlots) {
            PlannerLog_Printf(kPlannerLogErrors, "UNIT '%s' IN FORCE MATCHING AT %d HAS NO SLOT (%d)\n", name, i, index);
            continue;
        }
        plan->unitMultipliers[index] = multiplier;
        PlannerLog_Printf(kTrace, "Multiplier of %f for %s, unit %d (prereq id %d)", static_cast<double>(multiplier),
                          name, index, id);
    }

    PlannerLog_Printf(kTrace, "Loading Building Matchings");
    std::fill(std::begin(plan->buildingMultipliers), std::end(plan->buildingMultipliers), 1.0f);
    // Buildings not named keep multiplier 1.0 and position 0.
    std::fill(std::begin(plan->buildingPositions), std::end(plan->buildingPositions), 0);
    count = std::max(0, IParse_GetCount(context, "My_Building_Matchings", &status));
    PlannerLog_Printf(kTrace, "Building Matchings Count: %d.", count);
    for (int i = 0; i < count; ++i) {
        char name[kNameBytes] = {};
        IParse_GetFieldString(context, Path("My_Building_Matchings", i, "unit_name").c_str(), &status, name, sizeof name);
        const float multiplier =
            IParse_GetFieldFloat(context, Path("My_Building_Matchings", i, "multiplier").c_str(), &status);
        const int position = IParse_GetFieldInt(context, Path("My_Building_Matchings", i, "build_pos").c_str(), &status);
        const uint16_t id = PREREQ_FindByName(name);
        if (id == 0 || !PREREQ_IsValid(id)) {
            PlannerLog_Printf(kPlannerLogErrors, "UNKOWN PREREQ '%s' IN BUILDING MATCHING AT %d\n", name, i);
            continue;
        }
        if (!PREREQ_IsBuilding(id)) {
            PlannerLog_Printf(kPlannerLogErrors, "NON-BUILDING '%s' IN FORCE MATCHING AT %d\n", name, i);
            continue;
        }
        const int index = PREREQ_GetBuildingIndex(id);
        if (index < 0 || index >= kAipBuildingSlots) {
            PlannerLog_Printf(kPlannerLogErrors, "BUILDING '%s' IN BUILDING MATCHING AT %d HAS NO SLOT (%d)\n", name, i,
                              index);
            continue;
        }
        plan->buildingMultipliers[index] = multiplier;
        plan->buildingPositions[index] = position;
        PlannerLog_Printf(kTrace, "Multiplier of %f for %s, building %d (prereq id %d)",
                          static_cast<double>(multiplier), name, index, id);
    }
}

}  // namespace

// Kind 0 has no key; AIP_Read always gives it a limit of -1.
const char* const kAipGoalLimitKeys[kAipGoalKinds] = {
    nullptr,
    "MAX_DEFEND_BASE_GOALS",
    "MAX_ATTACK_TROOPS_GOALS",
    "MAX_SEIGE_GOALS",
    "MAX_EXPLORATION_GOALS",
    "MAX_SCRIPTED_GOALS",
    "MAX_PERIMETER_GOALS",
    "MAX_RECON_GOAL_GOALS",
    "MAX_RESOURCE_GOAL_GOALS",
    "MAX_OTHER_GOAL_GOALS",
    "MAX_ESCORT_GOAL_GOALS",
};

// The count is taken from the array's size, so adding an entry to kIntKeys needs no other change
// here.
const AipIntKey* AIP_IntKeys(int* count) {
    *count = static_cast<int>(sizeof kIntKeys / sizeof kIntKeys[0]);
    return kIntKeys;
}
const AipRealKey* AIP_DoubleKeys(int* count) {
    *count = static_cast<int>(sizeof kDoubleKeys / sizeof kDoubleKeys[0]);
    return kDoubleKeys;
}

void AIP_SetDirectories(const char* first, const char* second) {
    // Null reads as empty, and AIP_Find skips empty folders.
    Plans().firstDir = first ? first : "";
    Plans().secondDir = second ? second : "";
}

// Tries firstDir, then secondDir, then the bare name through DataFile_Load, which loads the whole
// file only to learn that it exists. For example, name "x.aip" with firstDir "ai" tries
// "ai/x.aip". No separator is added when the folder already ends in '/' or '\'.
bool AIP_Find(const char* name, std::string* path) {
    path->clear();
    if (!name || !*name) return false;
    for (const std::string* dir : {&Plans().firstDir, &Plans().secondDir}) {
        if (dir->empty()) continue;
        std::string joined = *dir;
        if (joined.back() != '/' && joined.back() != '\\') joined += '/';
        joined += name;
        if (Plat_FileExists(joined)) {
            *path = joined;
            return true;
        }
    }
    std::vector<char> bytes;
    if (!DataFile_Load(name, &bytes)) return false;
    *path = name;
    return true;
}

AIP* AIP_Read(const IParseContext* context, const char* fileName) {
    auto* plan = new AIP;
    const char* base = fileName ? fileName : "";
    // Keeps only the part after the last slash or backslash: "ai\plans/x.aip" stores "x.aip".
    for (const char* p = base; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    plan->fileName = base;

    int status = 0;
    for (const AipIntKey& k : kIntKeys) {
        const int value = IParse_GetInt(context, k.key, &status);
        // status is overwritten by each read, so every key is judged only by its own lookup.
        plan->*k.field = status == 0 ? value : DefaultOf(k.field);
        if (k.field == &AIP::perimeterPriority) plan->fixedWeight = 1;
        if (k.field == &AIP::relaxationCycles) {
            const float coeff = IParse_GetFloat(context, "relaxation_coefficient", &status);
            // A missing coefficient or double key reads as -1.
            plan->relaxationCoefficient = status == 0 ? coeff : -1.0f;
            for (const AipRealKey& d : kDoubleKeys) {
                const double v = IParse_GetDouble(context, d.key, &status);
                plan->*d.field = status == 0 ? v : -1.0;
            }
        }
    }
    // Holds the bitwise complement of the period; for a period of 100 that is the int -101.
    plan->lastRecompute = ~plan->recomputeStrategyPeriod;
    plan->goalLimits[0] = -1;
    for (int kind = 1; kind < kAipGoalKinds; ++kind) {
        const int value = IParse_GetInt(context, kAipGoalLimitKeys[kind], &status);
        plan->goalLimits[kind] = status == 0 ? value : -1;
    }
    ReadProgram(context, plan);
    ReadMatchings(context, plan);
    return plan;
}

AIP* AIP_Parse(const char* path) {
    PlannerLog_Printf(kTrace, "loading aip");
    IParseContext* context = IParse_New();
    // Only firstDir is given to the parser as a search path.
    if (!Plans().firstDir.empty()) IParse_AddSearchPath(context, Plans().firstDir.c_str());
    const int result = IParse_OpenFile(path, context);
    PlannerLog_Printf(kTrace, "AIP file parsed");
    // Only a not-found result aborts. Any other result still goes on to AIP_Read.
    if (result == kIParseNotFound) {
        PlannerLog_Printf(kTrace, "AIP file '%s' not found\n", path);
        IParse_Free(context);
        return nullptr;
    }
    AIP* plan = AIP_Read(context, path);
    IParse_Free(context);
    return plan;
}

// A plan returned here belongs to the list and is deleted by AI_AIPClose. Callers must not pass it
// to AIP_Delete themselves. Without AI_AIPInit the load is reported, still parsed, and then thrown
// away.
AIP* AIP_Load(const char* name) {
    if (!Plans().initialised) Report("aip_initialised");
    std::string path;
    AIP* plan = nullptr;
    if (AIP_Find(name, &path)) {
        PlannerLog_Printf(kTrace, "Loading AIP '%s'\n", path.c_str());
        plan = AIP_Parse(path.c_str());
    }
    if (!plan) {
        PlannerLog_Printf(kPlannerLogErrors, "Could not find / could not load AIP '%s'", name ? name : "");
        return nullptr;
    }
    // Without the list (reported above) nothing would ever free the plan.
    if (!Plans().initialised) {
        AIP_Delete(plan);
        return nullptr;
    }
    if (!Linklist_AddTail(&Plans().plans, plan)) {
        AIP_Delete(plan);  // no cell for it: unlisted, nothing would free it
        return nullptr;
    }
    PlannerLog_Printf(kTrace, "  Loaded OK");
    return plan;
}

// Frees the construction program and every account in it before the plan itself.
void AIP_Delete(AIP* plan) {
    if (!plan) {
        Report("the_AIP");
        return;
    }
    PlannerLog_Printf(kTrace, "AIP_Delete: Deleting aip's construction program\n");
    AIBuild_ProgramFree(plan->constructionProgram);
    plan->constructionProgram = nullptr;
    PlannerLog_Printf(kTrace, "    Done\n");
    delete plan;
}

void AI_AIPInit() {
    PlanList& list = Plans();
    // A second Init is only logged. Plans already loaded stay listed, while FSM names and
    // variations are reset.
    if (list.initialised) PlannerLog_Printf(kPlannerLogErrors, "AI_AIPInit called twice without matching Close\n");
    list.initialised = true;
    for (int t = 0; t < kAipFsmTeams; ++t) {
        for (std::string& name : list.fsm[t]) name.clear();
        list.variation[t] = 0;
    }
}

void AI_AIPClose() {
    PlanList& list = Plans();
    PlannerLog_Printf(kTrace, "AIPClose BEGINS\n");
    if (list.initialised) {
        // Plans are freed only while the list is open, but the list's cells are cleared either
        // way.
        for (int i = 0; i < list.plans.count; ++i) {
            auto* plan = static_cast<AIP*>(Linklist_Get(&list.plans, i));
            PlannerLog_Printf(kTrace, "   deleting aip #%08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(plan)));
            AIP_Delete(plan);
        }
    } else {
        PlannerLog_Printf(kPlannerLogErrors, "AI_AIPClose called without matching Init\n");
    }
    list.initialised = false;
    PlannerLog_Printf(kTrace, "freeing list of pointers to aip's\n");
    Linklist_Clear(&list.plans);
    PlannerLog_Printf(kTrace, "AIPClose ENDS\n");
    // FSM names are emptied here, but variations are kept until the next AI_AIPInit resets them.
    for (int t = 0; t < kAipFsmTeams; ++t)
        for (std::string& name : list.fsm[t]) name.clear();
}

bool AI_AIPIsInitialised() { return Plans().initialised; }
int AI_AIPCount() { return Plans().plans.count; }

namespace {
// A bad team fails silently, while a bad variation is reported. Either way the caller changes
// nothing.
bool FsmPlace(int team, int variation) {
    if (team < 0 || team >= kAipFsmTeams) return false;
    if (variation < 0 || variation >= kAipMaxFsms) {
        Report(variation < 0 ? "variation >= 0" : "variation < AI_MAX_FSMS");
        return false;
    }
    return true;
}
}  // namespace

void AI_FSMSetName(int team, int variation, const char* fileName) {
    if (!fileName) {
        Report("filename");
        return;
    }
    if (FsmPlace(team, variation)) Plans().fsm[team][variation] = fileName;
}

const char* AI_FSMGetName(int team, int variation) {
    // The returned pointer points into the stored name. It stays valid until that name is set
    // again or cleared by Init or Close.
    return FsmPlace(team, variation) ? Plans().fsm[team][variation].c_str() : "";
}

void AI_FSMSetVariation(int team, int variation) {
    if (FsmPlace(team, variation)) Plans().variation[team] = variation;
}

const char* AI_FSMCurrentName(int team) {
    if (team < 0 || team >= kAipFsmTeams) return "";
    // Needs no variation check, because variation[team] is only ever set through FsmPlace, which
    // keeps it inside 0..kAipMaxFsms-1.
    return Plans().fsm[team][Plans().variation[team]].c_str();
}

namespace {
// No plans held and no plan folders named.
void PlansStart() {
    // Closing first frees any plans still listed, so a state reset leaves no plan allocated.
    if (AI_AIPIsInitialised()) AI_AIPClose();
    AIP_SetDirectories("", "");
}
}  // namespace
GV_STATE_RESET(State, PlansStart);
