// Conversions between the engine's math types and Bullet's. Both use the same axes (y up) and
// the same quaternion convention, so the conversions copy components unchanged.
// Internal to engine/physics.
#pragma once

#include <LinearMath/btTransform.h>

#include "engine/core/quaternion.h"
#include "engine/core/vector3.h"

namespace engine::physics_internal {

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform MakeTransform(Vector3 position, Quaternion rotation) {
  btQuaternion q = ToBt(rotation);
  if (q.length2() < 1e-12f) q = btQuaternion::getIdentity();
  return btTransform(q.normalized(), ToBt(position));
}

}  // namespace engine::physics_internal
