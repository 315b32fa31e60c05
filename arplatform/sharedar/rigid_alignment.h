// Rigid alignment of two point sets: the rotation and translation that carry points measured in
// one space onto the same points measured in another (least squares, no scale; Horn's
// closed-form method with unit quaternions). Shared AR uses it to find where the host's session
// space lies in a client's session space from feature points both have seen.
//
//   std::vector<PointPair> pairs = ...;           // {from: host space, to: client space}
//   RigidFit fit;
//   if (FitRigidTransform(pairs, fit) && fit.rmsErrorMetres < 0.02) use(fit.transform);
#pragma once

#include <span>

#include "engine/core/matrix4x4.h"
#include "engine/core/vector3.h"

namespace arplatform {

struct PointPair {
  engine::Vector3 from;
  engine::Vector3 to;
};

struct RigidFit {
  engine::Matrix4x4 transform = engine::Matrix4x4::identity();  // maps `from` points onto `to` points
  double rmsErrorMetres = 0.0;                                   // remaining distance, root mean square
};

// False for fewer than three pairs, non-finite input, or points that do not span a plane
// (collinear), where the rotation is not determined.
bool FitRigidTransform(std::span<const PointPair> pairs, RigidFit& fit);

// Whether `pose` is finite, its upper 3×3 a rotation (orthonormal columns, determinant +1, each
// within `tolerance`) and its bottom row (0, 0, 0, 1).
bool IsRigidPose(const engine::Matrix4x4& pose, float tolerance = 1e-3f);

}  // namespace arplatform
