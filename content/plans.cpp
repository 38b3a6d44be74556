#include "plans.h"

#include <set>

#include "mission_table.h"
#include "textfiles.h"

namespace content {

namespace {

// A plan that sets only its period: every other key takes its default.
const char kPlanMin[] = "// The least a plan may say.\nint recompute_strategy_period = 24;\n";

// Every scalar key and goal limit, three accounts and both matchings.
const char kPlanFull[] =
    "// A whole plan of the sample world.\n"
    "int VERBOSE_SCHEDULER = 1;\n"
    "int escort_priority = 12000;\n"
    "int min_escort_force = 1;\n"
    "int max_escort_force = 2;\n"
    "int ground_unit_threat = 10;\n"
    "int threat_priority = 3;\n"
    "int distance_priority = 2;\n"
    "int defend_buildings_priority = 40;\n"
    "int perimeter_priority = 20;\n"
    "int persistence_priority = 5;\n"
    "int exploration_priority = 8;\n"
    "int scripted_priority = 30;\n"
    "int attack_enemy_base_priority = 25;\n"
    "int relaxation_cycles = 2;\n"
    "float relaxation_coefficient = 0.5;\n"
    "double max_matching_force_ratio = 2.0;\n"
    "double min_matching_force_ratio = 0.5;\n"
    "double generic_ground_ratio = 1.25;\n"
    "int max_building_defense_force = 6;\n"
    "int min_building_defense_force = 2;\n"
    "int max_exploration_force = 3;\n"
    "int min_exploration_force = 1;\n"
    "int max_perimeter_force = 4;\n"
    "int min_perimeter_force = 1;\n"
    "int recompute_strategy_period = 16;\n"
    "int MAX_DEFEND_BASE_GOALS = 2;\n"
    "int MAX_ATTACK_TROOPS_GOALS = 3;\n"
    "int MAX_SEIGE_GOALS = 1;\n"
    "int MAX_EXPLORATION_GOALS = 2;\n"
    "int MAX_SCRIPTED_GOALS = 1;\n"
    "int MAX_PERIMETER_GOALS = 4;\n"
    "int MAX_RECON_GOAL_GOALS = 1;\n"
    "int MAX_RESOURCE_GOAL_GOALS = 1;\n"
    "int MAX_OTHER_GOAL_GOALS = 0;\n"
    "int MAX_ESCORT_GOAL_GOALS = 2;\n"
    "\n"
    "struct Account { char account_name[32]; int budget; int max_reserve; };\n"
    "Account unit_construction_program[3] = {\n"
    "  \"common\", 50, 0;\n"
    "  \"craft\", 60, 100;\n"
    "  \"support\", 40, 50;\n"
    "} #END_DATA\n"
    "\n"
    "struct Node { char item_name[16]; int priority; int build_type; int build_amount; };\n"
    "Node common[2] = {\n"
    "  \"avscav\", 10, 0, 2;\n"
    "  \"abfact\", 9, 1, 1;\n"
    "} #END_DATA\n"
    "Node craft[4] = {\n"
    "  \"avtank\", 5, 2, 1;\n"
    "  \"avscout\", 5, 2, 1;\n"
    "  \"avwing\", 3, 3, 2;\n"
    "  \"avtank\", 5, 0, 3;\n"
    "} #END_DATA\n"
    "Node support[1] = {\n"
    "  \"avttank\", 4, 0, 1;\n"
    "} #END_DATA\n"
    "\n"
    "struct Matching { char unit_name[16]; float multiplier; };\n"
    "Matching My_Matchings[2] = {\n"
    "  \"avtank\", 1.5;\n"
    "  \"avscout\", 0.5;\n"
    "} #END_DATA\n"
    "struct BuildingMatching { char unit_name[16]; float multiplier; int build_pos; };\n"
    "BuildingMatching My_Building_Matchings[1] = {\n"
    "  \"avrecy\", 2.0, 1;\n"
    "} #END_DATA\n";

// Team 2's plan on the base map. Its force sizes count craft: every craft it meets is scaled to
// a strength of 1. Scavengers come first (the common account); then tanks for the attack,
// wingmen to escort the scavengers, a mine layer and a turret tank for the perimeter and the
// base, and one rig. One escort, one perimeter and one base defence leave the tanks free to
// explore westward (the base distance weighs positive) and, once team 1's base is seen, to go
// at it.
const char kBasePlan[] =
    "// Team 2 on the base map.\n"
    "int VERBOSE_SCHEDULER = 0;\n"
    "int escort_priority = 15000;\n"
    "int min_escort_force = 1;\n"
    "int max_escort_force = 1;\n"
    "int ground_unit_threat = 10;\n"
    "int threat_priority = 4;\n"
    "int distance_priority = 2;\n"
    "int defend_buildings_priority = 50;\n"
    "int perimeter_priority = 20;\n"
    "int persistence_priority = 5;\n"
    "int exploration_priority = 10;\n"
    "int scripted_priority = 2;\n"
    "int attack_enemy_base_priority = 60;\n"
    "int relaxation_cycles = 2;\n"
    "float relaxation_coefficient = 0.5;\n"
    "double max_matching_force_ratio = 2.0;\n"
    "double min_matching_force_ratio = 0.2;\n"
    "double generic_ground_ratio = 1.0;\n"
    "int max_building_defense_force = 1;\n"
    "int min_building_defense_force = 1;\n"
    "int max_exploration_force = 3;\n"
    "int min_exploration_force = 1;\n"
    "int max_perimeter_force = 1;\n"
    "int min_perimeter_force = 1;\n"
    "int recompute_strategy_period = 80;\n"
    "int MAX_DEFEND_BASE_GOALS = 1;\n"
    "int MAX_ATTACK_TROOPS_GOALS = 2;\n"
    "int MAX_SEIGE_GOALS = 1;\n"
    "int MAX_EXPLORATION_GOALS = 1;\n"
    "int MAX_SCRIPTED_GOALS = 1;\n"
    "int MAX_PERIMETER_GOALS = 1;\n"
    "int MAX_RECON_GOAL_GOALS = 1;\n"
    "int MAX_RESOURCE_GOAL_GOALS = 1;\n"
    "int MAX_OTHER_GOAL_GOALS = 1;\n"
    "int MAX_ESCORT_GOAL_GOALS = 1;\n"
    "struct Account { char account_name[16]; int budget; int max_reserve; };\n"
    "Account unit_construction_program[5] = {\n"
    "  \"scavengers\", 0, 0;\n"
    "  \"attack\", 50, 20;\n"
    "  \"escort\", 20, 10;\n"
    "  \"perimeter\", 20, 10;\n"
    "  \"rig\", 10, 5;\n"
    "} #END_DATA\n"
    "struct Node { char item_name[16]; int priority; int build_type; int build_amount; };\n"
    "Node scavengers[1] = { \"avscav\", 10, 0, 3; } #END_DATA\n"
    "Node attack[1] = { \"avtank\", 5, 0, 6; } #END_DATA\n"
    "Node escort[1] = { \"avwing\", 5, 0, 1; } #END_DATA\n"
    "Node perimeter[2] = { \"avlayer\", 5, 0, 1; \"avttank\", 4, 0, 2; } #END_DATA\n"
    "Node rig[1] = { \"avcnst\", 5, 0, 1; } #END_DATA\n"
    "struct Matching { char unit_name[16]; float multiplier; };\n"
    "Matching My_Matchings[7] = {\n"
    "  \"avtank\", 0.01; \"avscout\", 0.01; \"avwing\", 0.01; \"avlayer\", 0.01;\n"
    "  \"avttank\", 0.01; \"abturret\", 0.01; \"player\", 0.01;\n"
    "} #END_DATA\n";

// Every goal kind's limit at 0: the planner makes no goal, so it sends no craft anywhere.
const char kNoGoals[] =
    "int MAX_DEFEND_BASE_GOALS = 0;\n"
    "int MAX_ATTACK_TROOPS_GOALS = 0;\n"
    "int MAX_SEIGE_GOALS = 0;\n"
    "int MAX_EXPLORATION_GOALS = 0;\n"
    "int MAX_SCRIPTED_GOALS = 0;\n"
    "int MAX_PERIMETER_GOALS = 0;\n"
    "int MAX_RECON_GOAL_GOALS = 0;\n"
    "int MAX_RESOURCE_GOAL_GOALS = 0;\n"
    "int MAX_OTHER_GOAL_GOALS = 0;\n"
    "int MAX_ESCORT_GOAL_GOALS = 0;\n";

// The fight map's plan: team 2 fights with the craft it has, as it did with no plan at all. No
// account builds anything and no goal is ever made.
std::string FightPlan() {
    return std::string("// Team 2 on the fight map: no building, no goals.\n"
                       "int recompute_strategy_period = 80;\n") +
           kNoGoals;
}

// The plans the campaign and training scripts choose for team 2. Each is small: scavengers
// first, then a few craft and a turret from one account; a variant (a letter after the map's
// number) leans to defence or attack. The soviet maps' plans build american craft.
const char* const kScriptPlans[] = {
    "inst01",  "misn02",  "misn05",  "misn07",  "misn08",  "misn08a", "misn08b", "misn09",  "misn09a",
    "misn09b", "misn10",  "misn10a", "misn13",  "misn13a", "misn13c", "misn14",  "misn16",  "misn17",
    "misns4",  "misns5",  "misns6",  "misns7",  "misns7a", "misns7b", "misns7c", "misns8",  "misns8a",
    "misns8b", "misns8c", "misns8d", "misns8f", "misns8g",
};

// The maps whose script orders every craft it builds and needs each where it sends it: their
// team builds from its plan as the others do but sends no craft off on goals of its own (its
// explorers and attack squads would take the script's attackers off to park at the map's edges
// or short of the fight, where a player never meets them).
const char* const kScriptLedPlans[] = {"misn05"};

bool IsScriptPlan(const std::string& name) {
    for (const char* stem : kScriptPlans)
        if (name == std::string(stem) + ".aip") return true;
    return false;
}

std::string ScriptPlan(const std::string& name) {
    const std::string stem = name.substr(0, name.size() - 4);
    const bool soviet = stem.compare(0, 5, "misns") == 0;
    const char last = stem.back();
    const int variant = (last >= 'a' && last <= 'z') ? last - 'a' + 1 : 0;
    const char* scav = soviet ? "avscav" : "svscav";
    const char* fighter = soviet ? "avfigh" : "svfigh";
    const char* tank = soviet ? "avtank" : "svtank";
    const char* turret = soviet ? "avturr" : "svturr";
    const int fighters = 2 + variant % 2, tanks = 1 + variant % 3, turrets = variant % 2 == 0 ? 2 : 1;
    auto node = [](const char* cls, int priority, int amount) {
        return std::string("  \"") + cls + "\", " + std::to_string(priority) + ", 0, " + std::to_string(amount) + ";\n";
    };
    std::string text = "// " + name + ": team 2 gathers scrap, then builds a few craft and turrets.\n";
    text += "int recompute_strategy_period = 40;\n"
            "int max_exploration_force = 3;\n"
            "int min_exploration_force = 1;\n"
            "int attack_enemy_base_priority = " + std::to_string(20 + 10 * (variant % 3)) + ";\n"
            "int defend_buildings_priority = " + std::to_string(40 - 10 * (variant % 3)) + ";\n"
            "struct Account { char account_name[16]; int budget; int max_reserve; };\n"
            "Account unit_construction_program[2] = {\n  \"common\", 0, 0;\n  \"forces\", 100, 20;\n} #END_DATA\n"
            "struct Node { char item_name[16]; int priority; int build_type; int build_amount; };\n";
    for (const char* led : kScriptLedPlans)
        if (stem == led) text += kNoGoals;
    text += "Node common[1] = {\n" + node(scav, 10, 2) + "} #END_DATA\n";
    text += "Node forces[3] = {\n" + node(fighter, 5, fighters) + node(tank, 5, tanks) + node(turret, 4, turrets) +
            "} #END_DATA\n";
    return text;
}

std::string BadPlan() {
    std::string text =
        "// A plan with faults the reader reports and passes over.\n"
        "int recompute_strategy_period = 8;\n"
        "struct Node { char item_name[16]; int priority; int build_type; int build_amount; };\n"
        "Node common[2] = {\n"
        "  \"nosuchcl\", 10, 0, 1;\n"
        "  \"avscav\", 10, 0, 1;\n"
        "} #END_DATA\n"
        "Node spare[1] = {\n"
        "  \"avscout\", 5, 0, 1;\n"
        "} #END_DATA\n"
        "struct Matching { char unit_name[16]; float multiplier; };\n"
        "Matching My_Matchings[1] = {\n"
        "  \"abfact\", 2.0;\n"
        "} #END_DATA\n"
        "struct Account { char account_name[32]; int budget; int max_reserve; };\n"
        "Account unit_construction_program[33] = {\n";
    // One element past the 32 accounts a program holds.
    text += "  \"common\", 0, 0;\n";
    for (int i = 1; i < 33; ++i) text += "  \"spare\", 1, 0;\n";
    text += "} #END_DATA\n";
    return text;
}

}  // namespace

std::string PlanText(const std::string& name) {
    if (name == "plan_min.aip") return kPlanMin;
    if (name == "plan_full.aip") return kPlanFull;
    if (name == "plan_bad.aip") return BadPlan();
    if (name == "base.aip") return kBasePlan;
    // The fight with a wingman plans as the fight does.
    if (name == "fight.aip" || name == "duofight.aip") return FightPlan();
    if (IsScriptPlan(name)) return ScriptPlan(name);
    return "";
}

std::vector<std::string> ScriptPlanNames() {
    std::vector<std::string> names;
    for (const char* stem : kScriptPlans) names.push_back(std::string(stem) + ".aip");
    return names;
}

std::vector<ArchiveRecord> PlanRecords() {
    std::vector<ArchiveRecord> records;
    for (const char* name : {"plan_min.aip", "plan_full.aip", "plan_bad.aip", "base.aip", "fight.aip", "duofight.aip"})
        records.push_back({name, PlanText(name), true, 0});
    // A map's table that writes a plan of the same name has the last word.
    std::set<std::string> tabled;
    std::vector<MissionTable> tables;
    std::string error;
    if (LoadMissionTables(&tables, &error))
        for (const MissionTable& table : tables)
            for (const TablePlan& plan : table.plans) tabled.insert(plan.name);
    for (const std::string& name : ScriptPlanNames())
        if (!tabled.count(name)) records.push_back({name, PlanText(name), true, 0});
    // The base map's classes that no producer there builds, numbered, so plans may name them.
    OdfWriter classes;
    classes.Section("Classes").String("1", "avttank").String("2", "avwing").String("3", "avhowtz");
    records.push_back({"b_base.odf", classes.Text(), true, 0});
    return records;
}

}  // namespace content
