// The pieces every model of the sample world is put together from: mesh parts, locator points,
// turned points and the collision box.
#pragma once
#include <map>
#include <string>

#include "bwd2_writer.h"
#include "geo_writer.h"

namespace content {

// A part whose level-0 state-0 mesh gives its name and bounds.
ModelPart Part(const GeoMesh& mesh, const std::string& parent, const Vector& position, int type = 0);
// The same, and the mesh kept in meshes under its name for writing.
ModelPart Part(std::map<std::string, GeoMesh>* meshes, GeoMesh mesh, const std::string& parent, const Vector& position,
               int type = 0);
// A locator part without geometry (hardpoints: types 70..77).
ModelPart Point(const std::string& name, const std::string& parent, const Vector& position, int type);
// The point turned about its x axis by the angle (degrees): its front row then leans from +z
// toward -y (at -90 it points up).
ModelPart Turned(ModelPart part, float degrees);
// A collision box of four evenly spaced slabs per axis, stored as the "COLP" values: x
// ascending in s7..s4, y in s11..s8, z in s3..s0.
void CollisionBox(ModelDef& m, const Vector& min, const Vector& max);

}  // namespace content
