// The turret, the turret tank and their mission in the sample world.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "bwd2_writer.h"
#include "geo_writer.h"
#include "weapon_definitions.h"

namespace content {

// The two models; their meshes go into the map by name.
std::vector<ModelDef> TurretModels(std::map<std::string, GeoMesh>* meshes);
// "abturret.odf" and "avttank.odf".
bool TurretDefinitions(std::vector<NamedDefinition>* out, std::string* error);

}  // namespace content
