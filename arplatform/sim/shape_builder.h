// Builds the triangles of an environment object in environment (world) coordinates: boxes,
// quads, cylinders, spheres and transformed OBJ meshes, with normals and texture coordinates
// (0 to 1 across each face, the texture upright when the face is seen from outside). Triangles
// wind so that Cross(v1 − v0, v2 − v0) points out of the surface, as engine meshes expect.
#pragma once

#include <memory>

#include "arplatform/sim/environment.h"
#include "engine/core/mesh.h"

namespace arplatform::sim {

std::shared_ptr<engine::Mesh> BuildObjectMesh(const EnvironmentObject& object);

}  // namespace arplatform::sim
