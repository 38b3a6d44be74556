// The map-name selector list: which script a map gets when its world is built from a terrain
// file rather than read from a mission file that names its class.
//
// One row per stem of the registration table (Registration_MissionStems), in that table's order:
// the first row whose matcher takes the name wins, so the order decides ("inst05" goes to the
// "inst01" row, "MULT01A" to "multDM"). A row names its script class; it makes that class
// through the named-factory registry, and a class whose script is not built yet (no create
// function) runs as the base mission, an EmptyMission. The "MP" row makes a plain AiMission.
#pragma once
#include <span>

#include "ai/aimission.h"

struct MissionSelectorRow {
    const char* stem;
    bool (*matches)(const char* name);
    const char* className;  // the script the row names
};

// The selector of one row.
class MissionRowSelector : public AiMissionSelector {
public:
    explicit MissionRowSelector(const MissionSelectorRow& row);
    bool Matches(const char* name) const override;
    AiMission* Create() const override;
    const MissionSelectorRow& row;
};

// Builds the selector list from the registration table's stems, in its order (start-up). A
// stem without a row is left out with a debug line.
void Missions_InstallSelectors();

// Whether the script the map's name selects ends a network game on the staging room's time and
// kill limits (the deathmatch script alone reads them; the respawn and flag scripts do not).
bool Missions_ScriptReadsNetLimits(const char* mapName);
