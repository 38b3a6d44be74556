// Geometry faces made in code over a list of vertices, linked in order, as a loaded geometry
// holds them: what the collision code reads of a building or a floor.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Objkr/geomtypes.h"
#include "core/mathlib.h"

struct MeshFaces {
    std::vector<GeomFace> faces;
    std::vector<std::vector<GeomVertexRef>> refs;
    GeomFace* First() { return faces.empty() ? nullptr : faces.data(); }
};

// One face per index list (each of at least three corners); its plane's normal is that of its
// first three corners.
inline std::unique_ptr<MeshFaces> MeshFaces_Make(const std::vector<Vector>& vertices,
                                                 const std::vector<std::vector<int32_t>>& corners) {
    auto mesh = std::make_unique<MeshFaces>();
    mesh->faces.resize(corners.size());
    mesh->refs.resize(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        for (int32_t index : corners[i]) mesh->refs[i].push_back(GeomVertexRef{index, 0, 0.0f, 0.0f});
        GeomFace& face = mesh->faces[i];
        face = GeomFace{};
        face.vertexCount = static_cast<int32_t>(corners[i].size());
        face.refs = mesh->refs[i].data();
        face.plane.normal = Vec3_TriangleNormal(vertices[corners[i][0]], vertices[corners[i][1]], vertices[corners[i][2]]);
        face.next = i + 1 < corners.size() ? &mesh->faces[i + 1] : nullptr;
    }
    return mesh;
}
