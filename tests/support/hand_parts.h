// Type records made by hand, served to the prerequisite table the way the planner's glue serves
// its own (every team of any side).
#pragma once
#include <deque>

#include "Schedule/prereq.h"

// The table reads the two lists (kept by the caller) from now on; it is not built here.
void HandParts_Serve(std::deque<PrereqUnitType>* units, std::deque<PrereqBuildingType>* buildings);
