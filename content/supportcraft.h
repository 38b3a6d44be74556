// The sample world's support craft: the APC with its soldier, the howitzer, the mine layer with
// its mine dispenser, the wingman, and "support.qmn", where each is seen at its work.
#pragma once
#include <string>
#include <vector>

#include "weapon_definitions.h"

namespace content {

// "avapc.odf", "assold.odf", "avhowtz.odf", "avlayer.odf", "wlayer.odf" and "avwing.odf".
bool SupportCraftDefinitions(std::vector<NamedDefinition>* out, std::string* error);
// The objects of "support.qmn" in the world being written.
bool BuildSupportWorld(std::string* error);

}  // namespace content
