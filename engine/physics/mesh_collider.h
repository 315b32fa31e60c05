// MeshCollider: static triangle geometry from an engine Mesh (used for the simulated
// environment's mesh blocks), in its object's local frame and scale. Triangles are one-sided for
// ray casts unless PhysicsWorld::queriesHitBackfaces is set: the front is the side that
// Cross(v1 - v0, v2 - v0) points to, as in Mesh::RecalculateNormals.
//
// The mesh is indexed when the collider enters the world and again whenever the mesh's
// version() changes. Bad data never reaches the simulation: triangles with out-of-range indices
// or non-finite positions are left out with a warning, zero-area triangles silently; a mesh
// without usable triangles collides with nothing. A mesh collider never moves a body: under a
// kinematic Rigidbody it follows the object, under a dynamic one it is ignored by the body's
// dynamics (with a warning) and only follows the object.
#pragma once

#include <memory>

#include "engine/core/mesh.h"
#include "engine/physics/collider.h"

namespace engine {

class MeshCollider final : public Behaviour<MeshCollider, Collider> {
 public:
  std::shared_ptr<const Mesh> sharedMesh;

  Kind kind() const override { return Kind::Mesh; }
};

}  // namespace engine
