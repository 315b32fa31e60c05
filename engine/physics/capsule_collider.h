// CapsuleCollider: a cylinder with hemispherical ends along one local axis. `height` is the
// whole length including both ends (a height below twice the radius gives a sphere). The
// radius scales with the larger scale component across the axis, the height with the one
// along it.
#pragma once

#include "engine/core/vector3.h"
#include "engine/physics/collider.h"

namespace engine {

class CapsuleCollider final : public Behaviour<CapsuleCollider, Collider> {
 public:
  Vector3 center;        // local offset of the centre
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;     // the local axis: 0 = x, 1 = y, 2 = z

  Kind kind() const override { return Kind::Capsule; }
};

}  // namespace engine
