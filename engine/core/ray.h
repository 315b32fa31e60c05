// A half-line in world space: an origin and a unit direction, as cameras cast them through screen
// points and physics ray casts take them.
#pragma once

#include "engine/core/vector3.h"

namespace engine {

struct Ray {
  Vector3 origin;
  Vector3 direction;

  Ray() = default;
  // The direction is normalised; a zero direction stays zero.
  Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.normalized()) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
