#include "planner_tool.h"

#include <filesystem>
#include <string>

#include "Schedule/aip.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/scheduler.h"
#include "Schedule/stratmap.h"
#include "Schedule/teamdata.h"
#include "Schedule/plannerlog.h"
#include "Schedule/prereq.h"
#include "Schedule/schedglue.h"
#include "ai/aistandins.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/planner.h"
#include "mission_writer.h"
#include "collision/collision.h"
#include "platform/msgbox.h"
#include "simulation.h"
#include "weapons/weaponsinstall.h"

namespace content {

namespace {

// The stream log lines go to; it is null outside a run, and then PrintLine writes nothing.
FILE* g_out = nullptr;
// The log categories asked for at install, kept so AfterStart can set them and Uninstall can clear
// the same ones.
uint32_t g_mask = 0;

// A log line as one output line: its newlines become spaces and the ends are trimmed.
void PrintLine(uint32_t, const char* line) {
    std::string text = line;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    // A line of nothing but spaces and newlines prints nothing; for example " a\nb " becomes " a b
    // " and prints as "log a b".
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (g_out) std::fprintf(g_out, "log %s\n", text.c_str());
}

}  // namespace

void PlannerTool_Install(FILE* out, uint32_t logMask) {
    ScheduleGlue_Install();
    // A negative slot index is replaced by 0 so the glue has a record slot for the run; a slot
    // already chosen is kept.
    if (ScheduleGlue_SlotIndex() < 0) ScheduleGlue_SetSlotIndex(0);
    g_out = out;
    g_mask = logMask;
    // With a zero mask no sink is set, so no planner log reaches the output.
    PlannerLog_SetSink(logMask ? PrintLine : nullptr);
}

// PlannerTool_Aip calls this only after SaveGame_Load has succeeded.
void PlannerTool_AfterStart() { PlannerLog_Set(g_mask); }

void PlannerTool_Uninstall() {
    PlannerLog_SetSink(nullptr);
    // Clears exactly the categories AfterStart set, which is why g_mask is zeroed only after this.
    PlannerLog_Clear(g_mask);
    g_out = nullptr;
    g_mask = 0;
    Ai_ResetStandIns();
    Seam_Planner().slotCount = [] { return 0; };
    Seam_Planner().scrapChanged = [](int, int change) { return change; };
    Seam_Planner().loadPlan = [](const char*) { return static_cast<AIP*>(nullptr); };
    Seam_Planner().setTeamPlan = [](int, AIP*) {};
}

namespace {

// Adds an item to a comma-separated list.
void AppendItem(std::string& list, const std::string& item) {
    if (!list.empty()) list += ',';
    list += item;
}

// "A:B", as the report lists accounts and team counts.
std::string Pair(int a, int b) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%d", a, b);
    return text;
}

}  // namespace

namespace {
void PrintSquads(FILE* out);
}  // namespace

void PlannerTool_Report(FILE* out) {
    const PlannerBounds& b = ScheduleGlue_Bounds();
    // The grid counts 8-unit cells, rounded up: a map width of 100 gives (100 + 7) / 8 = 13
    // columns.
    std::fprintf(out, "planner tick=%d bounds=%d,%d,%d,%d grid=%dx%d user=%d\n", ScheduleGlue_Tick(), b.minX, b.minZ,
                 b.maxX, b.maxZ, (ScheduleGlue_MapWidth() + 7) / 8, (ScheduleGlue_MapHeight() + 7) / 8,
                 ScheduleGlue_UserTeam());
    for (int team = 0; team < kAiTeamCount; ++team) {
        const AI_Team* t = AI_TeamOf(team);
        // Teams with no AI team or no plan are left out.
        if (!t || !t->aip) continue;
        std::string accounts;
        // Account 0 is printed on its own as credit0, so this list starts at 1 and holds only
        // nonzero accounts, for example "2:30,5:10".
        for (int i = 1; i < kAiBuildMaxAccounts; ++i)
            if (t->aibuild.credit[i] != 0)
                AppendItem(accounts, Pair(i, t->aibuild.credit[i]));
        std::fprintf(out, "planner team=%d plan=%s credits=%d credit0=%d prespent=%d accounts=%s\n", team,
                     t->aip->fileName.c_str(), teamdata[team].credits, t->aibuild.credit[0], t->aibuild.prespentCredits,
                     accounts.c_str());
    }
    // Part ids run from 1 through PREREQ_PartCount inclusive.
    for (int id = 1; id <= PREREQ_PartCount(); ++id) {
        const auto part = static_cast<uint16_t>(id);
        std::string makers;
        // The makers list ends at a zero id; a null list leaves makers empty, which prints as "-".
        // Team counts likewise list only nonzero entries.
        if (const uint16_t* list = PREREQ_GetMakers(part))
            for (; *list; ++list) AppendItem(makers, std::to_string(*list));
        std::string counts;
        for (int team = 0; team < kPrereqTeams; ++team) {
            const int n = PREREQ_GetCount(part, team);
            if (n != 0) AppendItem(counts, Pair(team, n));
        }
        std::fprintf(out, "part %d %s %s makers=%s count=%s\n", id, PREREQ_GetName(part),
                     PREREQ_IsUnit(part) ? "unit" : "building", makers.empty() ? "-" : makers.c_str(),
                     counts.c_str());
    }
    PrintSquads(out);
}

namespace {

// "squad team=T number=N goal=LETTER@COL,ROW units=U strength=S"; the goal is "-" without one
// and "e" for an escort.
void PrintSquads(FILE* out) {
    for (int team = 0; team < kAiTeamCount; ++team) {
        const AI_Team* t = AI_TeamOf(team);
        if (!t) continue;
        for (const Squad* s : LinklistItems<Squad>(t->squads)) {
            std::string goal = "-";
            if (const auto* cell = dynamic_cast<const MapCell*>(s->goal)) {
                char text[48];
                // Kinds from 0 through kGoalPerimeter index kGoalLetters; any other kind prints
                // '*'.
                const char letter = cell->kind >= 0 && cell->kind <= kGoalPerimeter ? kGoalLetters[cell->kind] : '*';
                std::snprintf(text, sizeof text, "%c@%d,%d", letter, cell->column, cell->row);
                goal = text;
            } else if (s->goal) {
                goal = "e";
            }
            std::fprintf(out, "squad team=%d number=%d goal=%s units=%d strength=%d\n", team, s->number, goal.c_str(),
                         s->units.count, s->strength);
        }
    }
}

}  // namespace

void PlannerTool_MapDump(int team, FILE* out) {
    for (char mode : {'g', 'b'}) {
        const std::vector<std::string> lines = StratMap_MapDump(team, mode);
        // A team with no dump in a mode gets no header for that mode.
        if (lines.empty()) continue;
        std::fprintf(out, "map %d %c\n", team, mode);
        // The header line takes the place of lines[0], which is not printed.
        for (size_t i = 1; i < lines.size(); ++i) std::fprintf(out, "%s\n", lines[i].c_str());
    }
}

void PlannerTool_PrintPlan(const AIP& plan, FILE* out) {
    int count = 0;
    const AipIntKey* ints = AIP_IntKeys(&count);
    // Each entry pairs a key name with a pointer to an int member of AIP, read from plan through
    // .*.
    for (int i = 0; i < count; ++i) std::fprintf(out, "%s %d\n", ints[i].key, plan.*ints[i].field);
    std::fprintf(out, "relaxation_coefficient %g\n", static_cast<double>(plan.relaxationCoefficient));
    const AipRealKey* reals = AIP_DoubleKeys(&count);
    for (int i = 0; i < count; ++i) std::fprintf(out, "%s %g\n", reals[i].key, plan.*reals[i].field);
    // Goal kind 0 is skipped; limits print from kind 1.
    for (int kind = 1; kind < kAipGoalKinds; ++kind) std::fprintf(out, "%s %d\n", kAipGoalLimitKeys[kind], plan.goalLimits[kind]);
    if (plan.constructionProgram) {
        for (int slot = 0; slot < kAiBuildMaxAccounts; ++slot) {
            const AiBuildAccount* account = plan.constructionProgram->accounts[slot];
            // Empty account slots print nothing, and the printed slot numbers keep the gaps.
            if (!account) continue;
            std::fprintf(out, "account %d %s budget=%d max_reserve=%d levels=%d\n", slot, account->name.c_str(), plan.budgets[slot],
                         plan.maxReserves[slot], static_cast<int>(account->levels.size()));
            for (size_t l = 0; l < account->levels.size(); ++l) {
                const AiBuildLevel& level = account->levels[l];
                std::fprintf(out, "level %d %d priority=%d type=%d nodes=%d\n", slot, static_cast<int>(l), level.priority,
                             level.buildType, static_cast<int>(level.nodes.size()));
                for (size_t n = 0; n < level.nodes.size(); ++n) {
                    const AiBuildNode& node = level.nodes[n];
                    std::fprintf(out, "node %d %d %d item=%s amount=%d\n", slot, static_cast<int>(l), static_cast<int>(n),
                                 node.item ? PREREQ_GetName(node.item) : "-", node.number);
                }
            }
        }
    }
    for (int id = 1; id <= PREREQ_PartCount(); ++id) {
        const auto part = static_cast<uint16_t>(id);
        // Unit multipliers are indexed by part id minus 1; a multiplier of exactly 1, or an id
        // past kAipUnitSlots, prints nothing.
        if (PREREQ_IsUnit(part) && id - 1 < kAipUnitSlots && plan.unitMultipliers[id - 1] != 1.0f)
            std::fprintf(out, "unit_matching %s %g\n", PREREQ_GetName(part), static_cast<double>(plan.unitMultipliers[id - 1]));
        const int index = PREREQ_IsBuilding(part) ? PREREQ_GetBuildingIndex(part) : -1;
        // Buildings use their own building index, and one prints only when its multiplier differs
        // from 1 or its position is nonzero.
        if (index >= 0 && index < kAipBuildingSlots &&
            (plan.buildingMultipliers[index] != 1.0f || plan.buildingPositions[index] != 0))
            std::fprintf(out, "building_matching %s %g %d\n", PREREQ_GetName(part),
                         static_cast<double>(plan.buildingMultipliers[index]), plan.buildingPositions[index]);
    }
}

int PlannerTool_Aip(const std::string& dataDir, const std::string& name, const std::string& mission, FILE* out,
                    std::string* error) {
    // mkdtemp rewrites the trailing XXXXXX in place, so profile then names the directory it made.
    std::string profile = (std::filesystem::temp_directory_path() / "gvtool-aip-XXXXXX").string();
    if (!mkdtemp(profile.data())) {
        *error = "cannot make a scratch directory";
        return 1;
    }
    int status = 0;
    {
        // The world lives only inside this block, so it is destroyed before the teardown calls
        // below run.
        HeadlessWorld world(dataDir, profile);
        Weapons_InstallSeam();
        // Only planner error logs are copied to out during this run.
        PlannerTool_Install(out, kPlannerLogErrors);
        if (!world.Ready()) {
            *error = "cannot read the index of " + dataDir;
            status = 1;
        } else if (Simulation_Prepare(), !SaveGame_Load(mission.c_str())) {
            const auto& boxes = Plat_MessageBoxLog();
            *error = boxes.empty() ? "the mission could not be loaded" : boxes.back().text;
            status = 1;
        } else {
            PlannerTool_AfterStart();
            if (const AIP* plan = ScheduleGlue_LoadPlan(name.c_str())) {
                PlannerTool_PrintPlan(*plan, out);
            } else {
                *error = "plan not found";
                status = 1;
            }
            // Reached only after a successful load, whether or not the plan was found.
            Simulation_End();
        }
    }
    // Teardown runs on every path once the scratch directory exists, failures included.
    PlannerTool_Uninstall();
    Collision_Shutdown();
    std::error_code ec;
    // The error_code overload reports a failure in ec instead of throwing, so a leftover directory
    // leaves status unchanged.
    std::filesystem::remove_all(profile, ec);
    return status;
}

}  // namespace content
