/*
 * Builds an object of a named class standing on the terrain at a given spot and heading, and
 * reports a failure with the mission's name.
 */
#include "placement.h"

#include <cmath>

#include "Terrain/terrheight.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"

namespace content {

GameObject* PlaceOnGround(const char* mission, const char* name, int32_t team, double x, double z, float degrees,
                          bool user, std::string* error) {
    GameObjectClass* cls = GameObjectClass::Find(name);
    if (!cls) {
        if (error) *error = std::string(mission) + " mission: class " + name + " not found";
        return nullptr;
    }
    const float a = degrees * 3.14159265f / 180.0f;
    Matrix m = kIdentityMatrix;
    // At 0 degrees front is +z and right is +x; at 90, front is +x and right is -z.
    m.front = Vector{std::sin(a), 0.0f, std::cos(a)};
    m.right = Vector{std::cos(a), 0.0f, -std::sin(a)};
    // The height is read from the terrain at (x, z), so the object starts on the ground.
    m.posit = DVector{x, Terrain_GetHeight(x, z), z};
    GameObject* object = GameObjectClass::Build(cls, m, team, user, 0, nullptr);
    if (!object && error) *error = std::string(mission) + " mission: " + name + " could not be built";
    return object;
}

}  // namespace content
