// A camera pose in environment coordinates: a position and engine Euler angles in degrees
// (yaw about y, positive turns right; pitch about x, positive looks down; roll about z).
#pragma once

#include "engine/core/matrix4x4.h"

namespace arplatform::sim {

struct CameraPose {
  engine::Vector3 position;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float roll = 0.0f;

  engine::Quaternion rotation() const { return engine::Quaternion::Euler(pitch, yaw, roll); }
  engine::Matrix4x4 matrix() const { return engine::Matrix4x4::TRS(position, rotation(), engine::Vector3::one()); }
  engine::Vector3 forward() const { return rotation() * engine::Vector3::forward(); }
  bool IsFinite() const;
  // Position and angles interpolated linearly, each angle the short way round.
  static CameraPose Lerp(const CameraPose& a, const CameraPose& b, float t);
  // Yaw and pitch that look from `from` towards `target` (roll 0); false when they coincide.
  static bool LookAngles(engine::Vector3 from, engine::Vector3 target, float& yaw, float& pitch);
};

}  // namespace arplatform::sim
