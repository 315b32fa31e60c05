// One step of a computed path: the tile centre to reach, at the height of the surface it lies
// on, and whether the actor walks there or jumps onto a new surface. A waypoint shares
// ownership of its surface, so the reference stays readable even after the board drops the
// surface (it is then no longer updated).
#pragma once

#include <memory>
#include <utility>

#include "engine/core/vector3.h"

namespace Korvel::TORVExamples::Gameboard {

class Surface;

struct Waypoint {
  enum class MovementType : int {
    // Move in a straight line from the previous step.
    Walk = 0,
    // First step on a surface different from the previous step's: the actor jumps to it.
    SurfaceEntry = 1,
  };

  std::shared_ptr<const Gameboard::Surface> Surface;
  engine::Vector3 WorldPosition;
  MovementType Type = MovementType::Walk;

  Waypoint(std::shared_ptr<const Gameboard::Surface> surface, engine::Vector3 worldPosition, MovementType type)
      : Surface(std::move(surface)), WorldPosition(worldPosition), Type(type) {}
};

}  // namespace Korvel::TORVExamples::Gameboard
