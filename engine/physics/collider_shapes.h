// Collider geometry: what a collider component's settings and its object's scale make of it in
// Bullet, and the exact ray tests against it. Internal to engine/physics.
//
// Every collider has a "shape frame": a rigid frame relative to its object in which the shape
// is centred and axis-aligned (a capsule along its y axis). Scale is baked into the dimensions
// (primitives) or kept beside the triangles (meshes); frames never carry scale.
#pragma once

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <LinearMath/btTransform.h>

#include <memory>
#include <string>

#include "engine/core/mesh.h"
#include "engine/physics/collider.h"
#include "engine/geometry/triangle_bvh.h"

namespace engine::physics_internal {

// Everything a collider's shape depends on; a change rebuilds the shape.
struct ShapeParams {
  Collider::Kind kind = Collider::Kind::Box;
  Vector3 center;
  Vector3 size;
  float radius = 0.0f;
  float height = 0.0f;
  int direction = 1;
  Vector3 scale{1, 1, 1};  // lossy scale of the collider's object
  // Held, not just pointed at: a replacement mesh can then never reuse the address of the one
  // that was indexed and pass for it.
  std::shared_ptr<const Mesh> mesh;
  uint64_t meshVersion = 0;
  bool operator==(const ShapeParams&) const = default;
};

struct BuiltShape {
  std::unique_ptr<btCollisionShape> shape;     // null when the collider cannot be built
  std::shared_ptr<const TriangleBvh> bvh;      // meshes
  btTransform frame = btTransform::getIdentity();  // shape frame in the object frame
  Vector3 halfExtents;                         // box, world metres
  float radius = 0.0f;                         // sphere, capsule
  float halfSegment = 0.0f;                    // capsule: half the distance between the end centres
  Vector3 meshScale{1, 1, 1};
  Vector3 meshInverseScale{1, 1, 1};
  float volume = 0.0f;                         // weighs the collider's share of its body's mass
};

ShapeParams ReadShapeParams(const Collider& collider);

// Builds the Bullet shape for `params`. A collider that cannot be built (non-finite settings, a
// missing or empty mesh, a zero scale on a mesh) gets a null shape and a warning naming it;
// `owner` names the collider in messages.
BuiltShape BuildShape(const ShapeParams& params, const Collider& collider);

// Ray test in world space against a built collider whose shape frame is at `frame`. The
// direction is unit length. Fills the distance, the unit normal facing the ray and, for meshes,
// the triangle index. Rays starting inside a primitive miss it.
bool RaycastShape(const BuiltShape& shape, Collider::Kind kind, const btTransform& frame, Vector3 origin,
                  Vector3 direction, float maxDistance, bool backfaces, float& distance, Vector3& normal,
                  int& triangle);

}  // namespace engine::physics_internal
