// The sample world's producers: the recycler "avrecy", the factory "abfact" and the armory
// "avarmo" (their build lists, sounds, spots and deploy animations), and where they stand on the
// base map.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "bwd2_writer.h"
#include "geo_writer.h"
#include "textfiles.h"

namespace content {

// Dresses the recycler's and the factory's models (build-effect spots, spawn spots, deploy
// animations) and adds the armory's model; meshes go into the map by name.
void AddProducerModels(std::vector<ModelDef>* models, std::map<std::string, GeoMesh>* meshes);
// The producer keys of a class file (nothing for other files); missing names a key without text.
void WriteProducerKeys(OdfWriter& writer, const std::string& file, std::string* missing);
// Each team's recycler, factory and armory on the base map (team 1's recycler deployed on a
// geyser with a scavenger under way).
bool BuildBaseProducers(std::string* error);
// A loaded producer whose deploy ran out is deployed, as the next frame would make it, so that a
// world written again saves it the way the game saves a deployed producer.
void CompleteLoadedDeploys();

}  // namespace content
