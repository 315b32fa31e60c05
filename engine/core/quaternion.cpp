/*
 * Builds rotations from angles, axes and directions, blends them, and turns vectors by them. A
 * quaternion and its negation are the same rotation, so the blends, Angle and ToAngleAxis each
 * settle the sign to get the shorter turn. Slerp and Lerp finish in Normalize, which replaces a
 * zero or non-finite quaternion with the identity. RotateTowards is built on Angle and
 * SlerpUnclamped; LookRotation goes through FromBasis or, when forward and up are parallel,
 * FromToRotation.
 */
#include "engine/core/quaternion.h"

#include <cmath>

namespace engine {

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  auto axis = [](float deg, float ax, float ay, float az) {
    // A quaternion stores the sine and cosine of half the turn: 90 degrees about y gives y = w =
    // 0.707.
    float h = deg * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h);
    return Quaternion{ax * s, ay * s, az * s, std::cos(h)};
  };
  // Applied to vectors right to left: z first, then x, then y.
  return axis(yDeg, 0, 1, 0) * axis(xDeg, 1, 0, 0) * axis(zDeg, 0, 0, 1);
}

Vector3 Quaternion::eulerAngles() const {
  // The matrix formulas below hold only for unit length.
  Quaternion q = Normalize(*this);
  // Rotation matrix elements of R = Ry * Rx * Rz.
  float m12 = 2.0f * (q.y * q.z - q.w * q.x);
  float sinX = -m12;
  float ex, ey, ez;
  // Beyond this limit, within about 0.26 degrees of straight up or down, the atan2 arguments of
  // the normal case shrink towards zero and no longer separate yaw from roll.
  if (std::fabs(sinX) < 0.99999f) {
    ex = std::asin(Mathf::Clamp(sinX, -1.0f, 1.0f));
    float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Gimbal lock: fold the roll into the yaw.
    ex = sinX > 0 ? Mathf::PI * 0.5f : -Mathf::PI * 0.5f;
    // At pitch +90 only yaw minus roll can be recovered, at -90 only their sum. Euler(90, 50, 20)
    // therefore reads back as about (90, 30, 0), which is the same rotation.
    float m20 = 2.0f * (q.x * q.z - q.w * q.y);
    float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    ey = std::atan2(-m20, m00);
    ez = 0.0f;
  }
  return {Mathf::Repeat360(ex * Mathf::Rad2Deg), Mathf::Repeat360(ey * Mathf::Rad2Deg),
          Mathf::Repeat360(ez * Mathf::Rad2Deg)};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.normalized();
  // normalized() returns exactly zero for a too short axis, so this comparison is reliable; such
  // an axis gives no turn.
  if (n.sqrMagnitude() == 0.0f) return identity();
  float h = degrees * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
  Quaternion q = Normalize(*this);
  // Flipping to w >= 0 keeps the reported angle within 0 to 180 degrees.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  degrees = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  // s is the sine of half the angle. Near zero the axis is undefined, so x is reported instead of
  // dividing by almost nothing; fmax guards the root against rounding below zero.
  float s = std::sqrt(std::fmax(0.0f, 1.0f - q.w * q.w));
  axis = s > 1e-6f ? Vector3{q.x / s, q.y / s, q.z / s} : Vector3{1, 0, 0};
}

// Each branch takes the root for a component that is large enough to divide by, then gets the
// others from sums or differences of matrix elements. A half turn about x has trace -1 and m00 =
// 1, so the second branch runs with s = 4 and yields (1, 0, 0, 0).
static Quaternion FromBasis(Vector3 r, Vector3 u, Vector3 f) {
  // Columns r, u, f form the rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return Quaternion::Normalize(q);
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.0f) return identity();
  Vector3 r = Vector3::Cross(up, f);
  // Also true for a zero up. Since up is not normalised, its length affects how close to parallel
  // counts.
  if (r.sqrMagnitude() < 1e-12f) {
    // Forward parallel to up: rotate from +z directly.
    return FromToRotation(Vector3::forward(), f);
  }
  r = r.normalized();
  // Unit length already, because f and r are perpendicular unit vectors; it replaces the caller's
  // up with one square to forward.
  Vector3 u = Vector3::Cross(f, r);
  return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized();
  Vector3 b = to.normalized();
  if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
  float d = Vector3::Dot(a, b);
  if (d >= 1.0f - 1e-7f) return identity();
  // Here the cross product and 1 + d both approach zero, and the general formula below would
  // normalise them into the identity.
  if (d <= -1.0f + 1e-7f) {
    // Opposite directions: half turn about any axis perpendicular to `from`.
    Vector3 axis = Vector3::Cross(Vector3::right(), a);
    // When a lies along x, the first cross product vanishes, but the one with up cannot.
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // The parts are sin and 1 + cos of the full angle, which normalise to the half-angle form. From
  // x to y: (0, 0, 1, 1) becomes (0, 0, 0.707, 0.707), 90 degrees about z.
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  float d = Dot(a, b);
  // Negating b leaves its rotation unchanged but makes the blend take the shorter way round.
  if (d < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(theta) is too small to divide by, and a normalised straight
  // blend is practically the same.
  if (d > 0.9995f) {
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
  }
  float theta = std::acos(Mathf::Clamp(d, -1.0f, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1.0f - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
  float angle = Angle(from, to);
  // Angle reports tiny differences as 0, so this snaps to the target and avoids dividing by zero.
  if (angle == 0.0f) return to;
  // The cap prevents overshoot: with 90 degrees to go, a step of 30 gives t = 1/3 and a step of
  // 120 gives 1. A negative step turns away from the target.
  return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegreesDelta / angle));
}

Quaternion Quaternion::Inverse(Quaternion q) {
  // Dividing by the squared length makes the inverse right for non-unit quaternions too.
  float n = Dot(q, q);
  if (n == 0.0f) return identity();
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(Quaternion q) {
  float m = std::sqrt(Dot(q, q));
  // NaN passes the first comparison as false, so the isfinite test is what catches it.
  if (m < Mathf::Epsilon || !std::isfinite(m)) return identity();
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  float d = std::fmin(std::fabs(Dot(Normalize(a), Normalize(b))), 1.0f);
  // acos is very sensitive to rounding near 1, so differences below about 0.16 degrees count as
  // none.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

bool Quaternion::IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }

Vector3 Quaternion::operator*(Vector3 v) const {
  // v' = v + 2w(q×v) + 2q×(q×v)
  Vector3 q{x, y, z};
  // Holds for a unit quaternion; the length is not corrected here.
  Vector3 t = Vector3::Cross(q, v) * 2.0f;
  return v + t * w + Vector3::Cross(q, t);
}

}  // namespace engine
