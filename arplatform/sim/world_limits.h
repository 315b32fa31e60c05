// The extent of a simulated world: every position and size that enters from outside (an
// environment file, a script, a camera path) lies within ±kMaxWorldMetres, every angle within
// ±kMaxAngleDegrees, so that no arithmetic
// downstream (sensor projection, cell grids, bounding volumes) can overflow.
#pragma once

#include <cstddef>

#include "engine/core/vector3.h"

namespace arplatform::sim {

inline constexpr float kMaxWorldMetres = 10000.0f;
// Angles (yaw, pitch, roll, Euler rotations) in degrees: a hundred turns either way.
inline constexpr float kMaxAngleDegrees = 36000.0f;

// The surfaces of one environment (the sky's aside) add up to at most this many square metres.
// A world's mesh patches take about 2 KB per square metre of surface (docs/environments.md,
// "Memory"), so a world's mesh stays within about 200 MiB.
inline constexpr double kMaxSurfaceSquareMetres = 100000.0;
// And they hold at most this many triangles: about 500 bytes each while a world is built.
inline constexpr size_t kMaxWorldTriangles = size_t{2} << 20;

inline bool WithinWorld(engine::Vector3 p) {
  return p.x >= -kMaxWorldMetres && p.x <= kMaxWorldMetres && p.y >= -kMaxWorldMetres && p.y <= kMaxWorldMetres &&
         p.z >= -kMaxWorldMetres && p.z <= kMaxWorldMetres;
}

}  // namespace arplatform::sim
