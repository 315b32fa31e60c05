// BoxCollider: an oriented box in its object's local frame, scaled by the object's scale.
#pragma once

#include "engine/core/vector3.h"
#include "engine/physics/collider.h"

namespace engine {

class BoxCollider final : public Behaviour<BoxCollider, Collider> {
 public:
  Vector3 center;                 // local offset of the box's centre
  Vector3 size = Vector3::one();  // local edge lengths

  Kind kind() const override { return Kind::Box; }
};

}  // namespace engine
