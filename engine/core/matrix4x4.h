// 4×4 single-precision matrix, column-major storage, acting on column vectors.
// A pose (TRS) keeps its translation in the last column and its rotation in the upper 3×3.
#pragma once

#include <array>

#include "engine/core/quaternion.h"
#include "engine/core/vector4.h"

namespace engine {

struct Matrix4x4 {
  // m[column * 4 + row]
  std::array<float, 16> m{};

  static Matrix4x4 identity();
  static Matrix4x4 zero() { return {}; }
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  static Matrix4x4 Translate(Vector3 t) { return TRS(t, Quaternion::identity(), Vector3::one()); }
  static Matrix4x4 Rotate(Quaternion r) { return TRS(Vector3::zero(), r, Vector3::one()); }
  static Matrix4x4 Scale(Vector3 s) { return TRS(Vector3::zero(), Quaternion::identity(), s); }
  // OpenGL-style projection (clip z in [-1, 1]) for a camera looking down +z in view space.
  static Matrix4x4 Perspective(float fovYDegrees, float aspect, float nearZ, float farZ);
  static Matrix4x4 Orthographic(float left, float right, float bottom, float top, float nearZ, float farZ);

  float operator()(int row, int col) const { return m[col * 4 + row]; }
  float& operator()(int row, int col) { return m[col * 4 + row]; }

  Vector4 GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
  Vector4 GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }
  void SetColumn(int c, Vector4 v);
  Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
  // Rotation of the upper 3×3 with its columns' scale removed.
  Quaternion rotation() const;
  Vector3 lossyScale() const;

  Matrix4x4 inverse() const;
  Matrix4x4 transpose() const;
  bool IsFinite() const;

  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector4 operator*(Vector4 v) const;
  // Full projective transform of a point (divides by w).
  Vector3 MultiplyPoint(Vector3 p) const;
  // Affine transform of a point (ignores the bottom row).
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  Vector3 MultiplyVector(Vector3 v) const;
  bool operator==(const Matrix4x4&) const = default;
};

}  // namespace engine
