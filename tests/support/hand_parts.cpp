#include "support/hand_parts.h"

namespace {
std::deque<PrereqUnitType>* g_units = nullptr;
std::deque<PrereqBuildingType>* g_buildings = nullptr;
}  // namespace

void HandParts_Serve(std::deque<PrereqUnitType>* units, std::deque<PrereqBuildingType>* buildings) {
    g_units = units;
    g_buildings = buildings;
    PrereqSource source;
    source.unitCount = [] { return static_cast<int>(g_units->size()); };
    source.unitAt = [](int i) { return &(*g_units)[static_cast<size_t>(i)]; };
    source.buildingCount = [] { return static_cast<int>(g_buildings->size()); };
    source.buildingAt = [](int i) { return &(*g_buildings)[static_cast<size_t>(i)]; };
    source.teamSide = [](int) { return -1; };
    PREREQ_SetSource(source);
}
