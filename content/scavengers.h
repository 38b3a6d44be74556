// The scavenger in the sample world: its class's own keys, its scoop's animations, its sounds and
// the scavengers at each base of the base map.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bwd2_writer.h"
#include "textfiles.h"

namespace content {

// The scoop's lowering and raising, animation keys 0 and 1 of the model.
void ScavengerScoopAnimation(ModelDef& model);
// The class's scrap capacity and pick-up sound.
void ScavengerKeys(OdfWriter& writer);
// The pick-up sound and the two sides' "no scrap left" and "no drop-off" sounds, at the rate.
std::vector<std::pair<const char*, std::vector<uint8_t>>> ScavengerSounds(int rate);
// Two scavengers at each base of the base map, south of its silo, with their brains to come.
bool PlaceBaseScavengers(std::string* error);

}  // namespace content
