// SphereCollider: a sphere in its object's local frame; the radius scales with the largest
// component of the object's scale.
#pragma once

#include "engine/core/vector3.h"
#include "engine/physics/collider.h"

namespace engine {

class SphereCollider final : public Behaviour<SphereCollider, Collider> {
 public:
  Vector3 center;        // local offset of the centre
  float radius = 0.5f;   // local radius

  Kind kind() const override { return Kind::Sphere; }
};

}  // namespace engine
