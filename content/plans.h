// The planner's sample plans and the base map's class file.
#pragma once
#include <string>
#include <vector>

#include "archive_writer.h"

namespace content {

// "plan_min.aip", "plan_full.aip", "plan_bad.aip", team 2's "base.aip" and "b_base.odf".
std::vector<ArchiveRecord> PlanRecords();
// The text of a sample plan by file name ("" for an unknown name); the fuzz seeds use them.
std::string PlanText(const std::string& name);

}  // namespace content
