/*
 * Keeps pointers to two caller-owned deques of hand-made unit and building records, then gives
 * PREREQ_Init lists of pointers to their elements; HandParts_Serve must run before HandParts_Init.
 */
#include "support/hand_parts.h"

#include <vector>

namespace {
// Null until HandParts_Serve sets them; the caller keeps the deques alive.
std::deque<PrereqUnitType>* g_units = nullptr;
std::deque<PrereqBuildingType>* g_buildings = nullptr;
}  // namespace

void HandParts_Serve(std::deque<PrereqUnitType>* units, std::deque<PrereqBuildingType>* buildings) {
    g_units = units;
    g_buildings = buildings;
}

void HandParts_Init() {
    std::vector<PrereqUnitType*> units;
    std::vector<PrereqBuildingType*> buildings;
    // An unserved (null) list reaches PREREQ_Init as an empty list.
    if (g_units)
        for (PrereqUnitType& u : *g_units) units.push_back(&u);
    if (g_buildings)
        for (PrereqBuildingType& b : *g_buildings) buildings.push_back(&b);
    PREREQ_Init(units, buildings);
}
