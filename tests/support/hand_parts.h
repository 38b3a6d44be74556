// Type records made by hand, built into the prerequisite table the way the planner's glue builds
// its own. The planner's teams keep their default side (any side).
#pragma once
#include <deque>

#include "Schedule/prereq.h"

// The two lists (kept by the caller) HandParts_Init builds the table from.
void HandParts_Serve(std::deque<PrereqUnitType>* units, std::deque<PrereqBuildingType>* buildings);
// Builds the table from the served lists (nothing when it is already built).
void HandParts_Init();
