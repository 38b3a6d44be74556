// Placing the sample missions' objects while their worlds are built.
#pragma once
#include <cstdint>
#include <string>

class GameObject;

namespace content {

// An object of the class on the ground at (x, z), its front turned the given degrees from +z
// toward +x; null, with the reason (naming the mission) in error, when the class is unknown or
// the object cannot be built.
GameObject* PlaceOnGround(const char* mission, const char* name, int32_t team, double x, double z, float degrees,
                          bool user, std::string* error);

}  // namespace content
