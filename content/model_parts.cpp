/*
 * Builds the ModelPart records that models are assembled from. A mesh part takes its centre,
 * half-extents and radius from the mesh's bounds, while a locator point has only its name, parent,
 * position and type. Turned and CollisionBox then set a part's rotation and a model's collision
 * values.
 */
#include "model_parts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace content {

ModelPart Part(const GeoMesh& mesh, const std::string& parent, const Vector& position, int type) {
    ModelPart part;
    part.record.name = mesh.name;
    part.record.parent = parent;
    part.record.position = position;
    part.record.type = type;
    Vector min, max;
    GeoBounds(mesh, &min, &max);
    part.record.centre = Vector{(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
    // With bounds (-1,0,-2)..(1,2,2), the centre is (0,1,0), half is (1,1,2) and the radius is √6
    // ≈ 2.45.
    part.record.half = Vector{(max.x - min.x) / 2, (max.y - min.y) / 2, (max.z - min.z) / 2};
    const Vector& h = part.record.half;
    part.record.radius = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
    // One level with one state, naming the mesh.
    part.geometry.assign(1, std::vector<std::string>(1, mesh.name));
    return part;
}

ModelPart Part(std::map<std::string, GeoMesh>* meshes, GeoMesh mesh, const std::string& parent, const Vector& position,
               int type) {
    ModelPart part = Part(mesh, parent, position, type);
    // The key is copied before the mesh moves into the map, and a mesh of the same name already
    // there is replaced.
    const std::string name = mesh.name;
    (*meshes)[name] = std::move(mesh);
    return part;
}

ModelPart Point(const std::string& name, const std::string& parent, const Vector& position, int type) {
    ModelPart part;
    part.record.name = name;
    part.record.parent = parent;
    part.record.position = position;
    part.record.type = type;
    // Every record of a locator names it, so no level shows a geometry for it.
    part.geometry.assign(7, std::vector<std::string>(4, name));
    return part;
}

ModelPart Turned(ModelPart part, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // This replaces any earlier rotation rather than adding to it. At -90°, c=0 and s=-1, so front
    // becomes (0,1,0).
    const float rotation[9] = {1, 0, 0, 0, c, s, 0, -s, c};  // right, up, front
    std::copy(rotation, rotation + 9, part.record.rotation);
    return part;
}

void CollisionBox(ModelDef& m, const Vector& min, const Vector& max) {
    m.collision = true;
    for (int i = 0; i < 4; ++i) {
        // f steps 0, ⅓, ⅔, 1. For x from 0 to 3, that gives s7=0, s6=1, s5=2 and s4=3.
        const float f = i / 3.0f;
        m.collisionValues[7 - i] = min.x + (max.x - min.x) * f;
        m.collisionValues[11 - i] = min.y + (max.y - min.y) * f;
        m.collisionValues[3 - i] = min.z + (max.z - min.z) * f;
    }
}

}  // namespace content
