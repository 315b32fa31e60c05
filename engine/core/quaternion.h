// Unit quaternion rotations. Euler angles are degrees applied about z, then x, then y
// (roll, pitch, yaw), and read back normalised into [0, 360). Forward is +z, up is +y.
#pragma once

#include "engine/core/vector3.h"

namespace engine {

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  // Euler angles in degrees, each in [0, 360), such that Euler(eulerAngles()) is this rotation.
  Vector3 eulerAngles() const;
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  void ToAngleAxis(float& degrees, Vector3& axis) const;
  // Rotation whose forward is `forward` and whose up is as close to `up` as possible.
  // A zero forward gives the identity; a forward parallel to up keeps a stable side axis.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
  static Quaternion FromToRotation(Vector3 from, Vector3 to);
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion Lerp(Quaternion a, Quaternion b, float t);
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
  static Quaternion Inverse(Quaternion q);
  static Quaternion Normalize(Quaternion q);
  static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle in degrees between two rotations.
  static float Angle(Quaternion a, Quaternion b);

  Quaternion normalized() const { return Normalize(*this); }
  bool IsFinite() const;

  Quaternion operator*(Quaternion o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
            w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vector3 operator*(Vector3 v) const;
  constexpr bool operator==(const Quaternion&) const = default;
};

}  // namespace engine
