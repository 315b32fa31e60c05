/*
 * Builds pose and projection matrices, takes poses apart again, and multiplies, inverts and
 * applies them. Elements sit column by column, so the flat indices 12 to 14 are the translation,
 * and the (row, column) accessor hides that order where speed or brevity does not call for flat
 * indices. Vectors stand on the right of a product, so the right-hand matrix acts first.
 */
#include "engine/core/matrix4x4.h"

#include <cmath>

namespace engine {

Matrix4x4 Matrix4x4::identity() {
  Matrix4x4 r;
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
  // The formulas below give a pure rotation only for a unit quaternion; another length would
  // distort the axes.
  q = Quaternion::Normalize(q);
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Matrix4x4 r;
  // Each scale component multiplies a whole column, which makes scaling act before the rotation.
  r(0, 0) = (1 - 2 * (yy + zz)) * s.x;
  r(1, 0) = (2 * (xy + wz)) * s.x;
  r(2, 0) = (2 * (xz - wy)) * s.x;
  r(0, 1) = (2 * (xy - wz)) * s.y;
  r(1, 1) = (1 - 2 * (xx + zz)) * s.y;
  r(2, 1) = (2 * (yz + wx)) * s.y;
  r(0, 2) = (2 * (xz + wy)) * s.z;
  r(1, 2) = (2 * (yz - wx)) * s.z;
  r(2, 2) = (1 - 2 * (xx + yy)) * s.z;
  r(0, 3) = t.x;
  r(1, 3) = t.y;
  r(2, 3) = t.z;
  r(3, 3) = 1.0f;
  return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float nearZ, float farZ) {
  // Cotangent of half the vertical angle: 90 degrees gives 1, so a point as high as it is deep
  // lands on the top edge. The aspect divides x only.
  float f = 1.0f / std::tan(fovYDegrees * Mathf::Deg2Rad * 0.5f);
  Matrix4x4 r;
  r(0, 0) = f / aspect;
  r(1, 1) = f;
  // View space looks down +z: clip w = z.
  r(2, 2) = (farZ + nearZ) / (farZ - nearZ);
  // After the division by w, depth runs from -1 at the near plane to 1 at the far plane. With
  // planes 1 and 3 the row is 2z - 3: z = 1 gives -1 / 1 = -1 and z = 3 gives 3 / 3 = 1. The
  // planes must differ.
  r(2, 3) = -2.0f * farZ * nearZ / (farZ - nearZ);
  r(3, 2) = 1.0f;
  return r;
}

// Maps the box linearly onto [-1, 1] per axis and leaves w at 1. With l = 0 and rt = 4 the x row
// is 0.5x - 1, so 0 goes to -1 and 4 to 1. Opposite bounds must differ, since their difference is
// a divisor.
Matrix4x4 Matrix4x4::Orthographic(float l, float rt, float b, float t, float n, float f) {
  Matrix4x4 r = identity();
  r(0, 0) = 2.0f / (rt - l);
  r(1, 1) = 2.0f / (t - b);
  r(2, 2) = 2.0f / (f - n);
  r(0, 3) = -(rt + l) / (rt - l);
  r(1, 3) = -(t + b) / (t - b);
  r(2, 3) = -(f + n) / (f - n);
  return r;
}

// c must be 0 to 3; it goes into the index unchecked.
void Matrix4x4::SetColumn(int c, Vector4 v) {
  m[c * 4] = v.x;
  m[c * 4 + 1] = v.y;
  m[c * 4 + 2] = v.z;
  m[c * 4 + 3] = v.w;
}

// Column lengths carry no sign, so a scale of -2 reads back as 2.
Vector3 Matrix4x4::lossyScale() const {
  return {GetColumn(0).xyz().magnitude(), GetColumn(1).xyz().magnitude(), GetColumn(2).xyz().magnitude()};
}

// Rebuilds the rotation from the forward and up columns alone; the right column is not read, so a
// mirrored x axis does not show in the result.
Quaternion Matrix4x4::rotation() const {
  Vector3 f = GetColumn(2).xyz();
  Vector3 u = GetColumn(1).xyz();
  // A column shorter than about 1e-6 gives no usable direction, as happens when an axis is scaled
  // to zero.
  if (f.sqrMagnitude() < 1e-12f || u.sqrMagnitude() < 1e-12f) return Quaternion::identity();
  return Quaternion::LookRotation(f, u);
}

// Computes the adjugate, the transposed matrix of cofactors, and divides it by the determinant. No
// affine shape is assumed, so projections can be inverted too.
Matrix4x4 Matrix4x4::inverse() const {
  const auto& a = m;
  std::array<float, 16> inv{};
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // First column of the matrix times first row of the adjugate, which reuses cofactors already
  // computed.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // A singular matrix yields the zero matrix instead of a division by zero; a caller that has to
  // know can compare the result with zero().
  if (det == 0.0f) return zero();
  Matrix4x4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
  return r;
}

bool Matrix4x4::IsFinite() const {
  for (float v : m)
    if (!std::isfinite(v)) return false;
  return true;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  // The product is gathered in a separate matrix, so both operands may be the same object.
  Matrix4x4 r;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += (*this)(row, k) * o(k, col);
      r(row, col) = s;
    }
  return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
          m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  Vector4 r = (*this) * Vector4{p, 1.0f};
  // A point with w = 0 has no finite image and comes out as the zero vector. Otherwise (2, 4, 6,
  // 2) becomes (1, 2, 3).
  float w = r.w != 0.0f ? 1.0f / r.w : 0.0f;
  return {r.x * w, r.y * w, r.z * w};
}

// Matches MultiplyPoint only while the bottom row is (0, 0, 0, 1), as TRS builds it; a perspective
// matrix needs the full version.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Leaves out the translation, as suits directions and offsets. Scale still applies, so a unit
// vector may not stay one.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z, m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

}  // namespace engine
