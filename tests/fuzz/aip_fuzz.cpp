// Team plans: any bytes parse, and the plan reader then reads whatever the parser kept, with the
// sample world's unit and producer classes known to the prerequisite table. Every node it fills
// names a known part with a positive amount, and the plan is freed whole.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "Schedule/aip.h"
#include "Schedule/prereq.h"
#include "core/paramfile.h"

namespace {

std::deque<PrereqUnitType> g_units;
std::deque<PrereqBuildingType> g_buildings;

void KnowTheSampleClasses() {
    const char* const units[] = {"avscav", "avtank", "avscout", "aprepa", "apammo", "apwcan",
                                 "apcamr", "avttank", "avwing",  "avhowtz", "avtug"};
    const char* const producers[] = {"avrecy", "avcnst", "abfact", "avarmo"};
    uint16_t id = 1;
    for (const char* name : producers) {
        PrereqBuildingType b;
        b.type = id++;
        b.name = b.label = name;
        b.flags = PREREQ_BuildingFlags(-1, static_cast<int>(g_buildings.size()));
        g_buildings.push_back(b);
    }
    for (const char* name : units) {
        PrereqUnitType u;
        u.type = id++;
        u.name = u.label = name;
        u.makers[0] = 1;
        g_units.push_back(u);
    }
    std::vector<PrereqUnitType*> unitRecords;
    std::vector<PrereqBuildingType*> buildingRecords;
    for (PrereqUnitType& u : g_units) unitRecords.push_back(&u);
    for (PrereqBuildingType& b : g_buildings) buildingRecords.push_back(&b);
    PREREQ_Init(unitRecords, buildingRecords);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        KnowTheSampleClasses();
        return true;
    }();
    (void)ready;
    IParseContext* context = IParse_New();
    IParse_ParseText(context, reinterpret_cast<const char*>(data), size, "fuzz.aip");
    AIP* plan = AIP_Read(context, "fuzz\\plans/fuzz.aip");
    IParse_Free(context);
    if (!plan || plan->fileName != "fuzz.aip" || !plan->constructionProgram) __builtin_trap();
    for (const AiBuildAccount* account : plan->constructionProgram->accounts) {
        if (!account) continue;
        if (account->levels.empty()) __builtin_trap();
        for (const AiBuildLevel& level : account->levels) {
            if (level.nodes.size() >= static_cast<size_t>(kAiBuildMaxNodes)) __builtin_trap();
            for (const AiBuildNode& node : level.nodes)
                if (node.item != 0 && (!PREREQ_IsValid(node.item) || node.number <= 0)) __builtin_trap();
        }
    }
    AIP_Delete(plan);
    return 0;
}
