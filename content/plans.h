// The planner's sample plans and the base map's class file.
#pragma once
#include <string>
#include <vector>

#include "archive_writer.h"

namespace content {

// "plan_min.aip", "plan_full.aip", "plan_bad.aip", team 2's "base.aip" and "fight.aip", a plan
// for each the campaign and training scripts choose (ScriptPlanNames; a map table's plan of the
// same name is written in its place) and "b_base.odf".
std::vector<ArchiveRecord> PlanRecords();
// The text of a sample plan by file name ("" for an unknown name); the fuzz seeds use them.
std::string PlanText(const std::string& name);
// The plans the campaign and training scripts choose ("misn14.aip" is also instant action's).
std::vector<std::string> ScriptPlanNames();

}  // namespace content
