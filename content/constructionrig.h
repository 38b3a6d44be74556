// The sample world's construction rig "avcnst" (it raises seven of the base's buildings) and, on
// the base map, team 1's rig beside its base with the named building site "build_site": two
// corners of a flat, free square west of the geysers.
#pragma once
#include <string>
#include <vector>

#include "weapon_definitions.h"

namespace content {

// "avcnst.odf".
bool ConstructionRigDefinitions(std::vector<NamedDefinition>* out, std::string* error);
// Team 1's rig and the path "build_site" in the base world being written.
bool BuildBaseRig(std::string* error);

// The building site's corners (metres); its centre is where the rig is sent to build.
constexpr float kBuildSiteX0 = 1630.0f, kBuildSiteZ0 = 2480.0f, kBuildSiteX1 = 1690.0f, kBuildSiteZ1 = 2540.0f;

}  // namespace content
