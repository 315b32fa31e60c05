// Three-component single-precision vector. The engine is y-up with z forward and x right.
#pragma once

#include <cmath>

#include "engine/core/mathf.h"

namespace engine {

// A plain value type: operations return a new vector, except Normalize and the compound
// assignments, which change this one, and the non-const operator[], which gives a reference to a
// component.
struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }

  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  // Saves the square root when lengths are only compared; the limit must then be squared as well,
  // so 1e-12 stands for a length of 1e-6.
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  // Unit vector in the same direction; the zero vector for lengths below 1e-5.
  Vector3 normalized() const {
    float m = magnitude();
    // A NaN length fails the comparison too and gives the zero vector.
    return m > 1e-5f ? Vector3{x / m, y / m, z / m} : Vector3{};
  }
  void Normalize() { *this = normalized(); }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Perpendicular to both inputs, with length |a||b|sin(angle), so parallel inputs give zero. The
  // order sets the sign: right × up is forward, up × right is back.
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}.magnitude(); }
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  // A t outside 0 to 1 extrapolates: from 0 to 10, t = 1.5 gives 15. At t = 1 rounding can leave
  // the result slightly off b.
  static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  // Steps along the straight line to the target: from the origin to (10, 0, 0) with a step of 3, s
  // is 0.3 and the result (3, 0, 0). A negative step moves away.
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d{target.x - current.x, target.y - current.y, target.z - current.z};
    float m = d.magnitude();
    // Returning the target itself prevents overshoot and rounding drift, so callers can test for
    // arrival with ==. The zero test is needed for negative steps, which would otherwise divide by
    // zero.
    if (m <= maxDistanceDelta || m == 0.0f) return target;
    float s = maxDistanceDelta / m;
    return {current.x + d.x * s, current.y + d.y * s, current.z + d.z * s};
  }
  // Unsigned angle in degrees between two directions.
  static float Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    // Directions too short to compare count as having no angle between them.
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the quotient just past 1, where acos would return NaN.
    return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  }
  // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto (2, 0,
  // 0) gives d = 6 / 4 = 1.5 and the result (3, 0, 0).
  static Vector3 Project(Vector3 v, Vector3 onNormal) {
    float sq = onNormal.sqrMagnitude();
    if (sq < Mathf::Epsilon) return {};
    float d = Dot(v, onNormal) / sq;
    return {onNormal.x * d, onNormal.y * d, onNormal.z * d};
  }
  // Removes the part along the normal, so (3, 4, 0) with normal (2, 0, 0) leaves (0, 4, 0). A
  // near-zero normal projects to zero and returns v unchanged.
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
    Vector3 p = Project(v, planeNormal);
    return {v.x - p.x, v.y - p.y, v.z - p.z};
  }
  // Works per component, so the result may equal neither input. fmin and fmax prefer a number to
  // NaN, so a NaN vertex does not spoil the bounds Mesh::GetBounds gathers.
  static Vector3 Min(Vector3 a, Vector3 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
  static Vector3 Max(Vector3 a, Vector3 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }

  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  // There is no zero check: dividing by 0 gives infinities or NaN, which IsFinite detects.
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  // Index 0 is x and 1 is y; every other value selects z.
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  // Exact component equality; use Distance or ApproxEqual for tolerant comparisons.
  constexpr bool operator==(const Vector3&) const = default;
  // The engine's tolerant equality: squared distance below 1e-10.
  static bool ApproxEqual(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < 9.99999944e-11f; }
};

constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

}  // namespace engine
