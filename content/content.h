// The sample world: writes every file the game reads, from our own generators.
#pragma once
#include <string>

namespace content {
// Writes the whole sample world into dir (created when missing). False with a reason on failure.
bool WriteWorld(const std::string& dir, std::string* error);
// Writes only what a loaded mission reads (terrain, models, textures, sprites, definitions,
// sounds and the archives that hold them): no shell screens, mission files, key maps or media.
// For a process that loads saved games of its own over the world and shows no shell.
bool WriteMissionData(const std::string& dir, std::string* error);
}  // namespace content
