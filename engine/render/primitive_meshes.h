// Built-in meshes, sized like the common engine primitives, with outward normals and UVs:
//   Cube      1 × 1 × 1, centred
//   Sphere    radius 0.5
//   Plane     10 × 10 in x and z, facing +y, 10 × 10 cells
//   Quad      1 × 1 in x and y, facing −z (towards a camera looking down +z)
//   Cylinder  radius 0.5, height 2 (y from −1 to 1), with caps
//   Capsule   radius 0.5, height 2 overall
// Triangles wind clockwise seen from the side their normals point to (the engine convention, see mesh.h).
//
// CreatePrimitiveMesh gives a fresh mesh each call (free to edit). CreatePrimitive adds an object
// with a MeshFilter sharing the Application's built-in mesh of that type (MeshFilter::mesh()
// copies before an edit) and a MeshRenderer with a white lit material.
#pragma once

#include <memory>
#include <string>

#include "engine/core/mesh.h"

namespace engine {

class Application;
class GameObject;
class Scene;

enum class PrimitiveType { Sphere, Capsule, Cylinder, Cube, Plane, Quad };

std::shared_ptr<Mesh> CreatePrimitiveMesh(PrimitiveType type);
// The shared built-in mesh of `app` (not to be edited in place).
std::shared_ptr<Mesh> BuiltinMesh(Application& app, PrimitiveType type);
// A new root object named after the type (e.g. "Cube") in `scene`.
GameObject* CreatePrimitive(Scene& scene, PrimitiveType type);
const char* PrimitiveTypeName(PrimitiveType type);

}  // namespace engine
