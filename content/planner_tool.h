// `gvtool aip` and the planner's lines of `gvtool sim`.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct AIP;

namespace content {

// Installs the planner's glue for a tool run: its mission entries, its record slot, and, with a
// mask, the log categories copied to out as "log TEXT" (set again by PlannerTool_AfterStart).
void PlannerTool_Install(FILE* out, uint32_t logMask);
// After the mission start: the log categories on.
void PlannerTool_AfterStart();
// Puts the mission driver's stand-ins back.
void PlannerTool_Uninstall();
// "planner tick=N bounds=... grid=CxR user=T", one "part" line per part id, then one "squad"
// line per squad of each led team.
void PlannerTool_Report(FILE* out);
// Team T's map dump in modes 'g' and 'b' ("map T MODE" then the rows).
void PlannerTool_MapDump(int team, FILE* out);
// Every scalar key, goal limit, account, level, node and matching of a plan.
void PlannerTool_PrintPlan(const AIP& plan, FILE* out);

// `gvtool aip DATA NAME [MISSION]`: 0, or 1 with the error ("plan not found").
int PlannerTool_Aip(const std::string& dataDir, const std::string& name, const std::string& mission, FILE* out,
                    std::string* error);

}  // namespace content
