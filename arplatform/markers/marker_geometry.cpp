/*
 * Turns the corners of a code on a host's screen into a pose, carries them between devices as a
 * checked message, and derives the transform from the host's shared space to a scanner's session.
 * Decoded corners give the code's pose in the host camera, HostToSession chains it with the
 * scanner's own sighting, and MeanPose averages several poses into one.
 */
#include "arplatform/markers/marker_geometry.h"

#include <cmath>

#include "engine/core/byte_io.h"

namespace arplatform {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

// Corners run top-left, top-right, bottom-right, bottom-left. Each axis sums two opposite edges,
// which evens out small errors in a single corner.
Matrix4x4 MarkerGeometry::CodeToCamera() const {
  const Vector3 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
  const Vector3 x = (corners[1] - corners[0] + corners[2] - corners[3]).normalized();
  Vector3 y = (corners[0] - corners[3] + corners[1] - corners[2]);
  // Removes the part of y along x, since corners that are only nearly square would otherwise give
  // a skewed matrix.
  y = (y - x * Vector3::Dot(y, x)).normalized();
  // z = x × y in the engine's left-handed sense points into the code's face.
  const Vector3 z = Vector3::Cross(x, y);
  Matrix4x4 m = Matrix4x4::identity();
  m.SetColumn(0, {x.x, x.y, x.z, 0});
  m.SetColumn(1, {y.x, y.y, y.z, 0});
  m.SetColumn(2, {z.x, z.y, z.z, 0});
  m.SetColumn(3, {centre.x, centre.y, centre.z, 1});
  return m;
}

std::vector<uint8_t> EncodeMarkerGeometry(const MarkerGeometry& geometry) {
  std::vector<uint8_t> out;
  engine::BigEndianWriter w(out);
  engine::wire::WriteFields(w, MarkerGeometryMessage{kMarkerGeometryVersion, geometry.corners});
  return out;
}

bool DecodeMarkerGeometry(std::span<const uint8_t> bytes, MarkerGeometry& geometry, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "marker geometry: " + why;
    return false;
  };
  if (bytes.size() != MarkerGeometryMessage::kBytes)
    return fail("expected " + std::to_string(MarkerGeometryMessage::kBytes) + " bytes, got " +
                std::to_string(bytes.size()));
  engine::BigEndianReader r(bytes, "the message");
  MarkerGeometryMessage m;
  if (!engine::wire::ReadFields(r, m)) return fail(r.Error());
  MarkerGeometry g{m.corners};
  const float side = g.side();
  // Written as a negated range so that a NaN side is refused too.
  if (!(side >= 0.005f && side <= 0.5f)) return fail("a side of " + std::to_string(side) + " m");
  // Diagonals are checked because equal edges alone would admit a rhombus. For a side of 0.1 m,
  // edges may differ by 2 mm and diagonals must be within 2 mm of 0.1414 m.
  for (int i = 0; i < 4; ++i)
    if (std::abs((g.corners[(i + 1) % 4] - g.corners[i]).magnitude() - side) > 0.02f * side ||
        std::abs((g.corners[(i + 2) % 4] - g.corners[i]).magnitude() - side * std::sqrt(2.0f)) > 0.02f * side)
      return fail("corners that are not a square");
  geometry = g;
  return true;
}

Matrix4x4 HostToSession(const Matrix4x4& codeToScannerSession, const Matrix4x4& hostCameraToShared,
                        const Matrix4x4& codeToHostCamera, bool gravityAligned) {
  const Matrix4x4 codeToShared = hostCameraToShared * codeToHostCamera;
  const Matrix4x4 full = codeToScannerSession * codeToShared.inverse();
  // Under gravity alignment only the turn about y is kept, so tilt in the measured poses does not
  // tip the session.
  if (!gravityAligned) return full;
  // The turn about y that takes the host's horizontal directions to the scanner's: the mean of
  // what it does to the x and z axes, each flattened onto the horizontal plane.
  float sine = 0, cosine = 0;
  for (const Vector3 axis : {Vector3(1, 0, 0), Vector3(0, 0, 1)}) {
    const Vector3 turned = full.MultiplyVector(axis);
    const float angle = std::atan2(turned.x, turned.z) - std::atan2(axis.x, axis.z);
    // Sums sines and cosines because angles wrap. For a turn of 100°, x gives -170 - 90 = -260°
    // and z gives 100°: the same turn, yet their plain mean is -80°.
    sine += std::sin(angle), cosine += std::cos(angle);
  }
  const float yawDegrees = std::atan2(sine, cosine) * 180.0f / 3.14159265f;
  const Quaternion yaw = Quaternion::Euler(0, yawDegrees, 0);
  // Chosen so that the code's centre lands exactly where the scanner saw it, despite the dropped
  // tilt.
  const Vector3 shift = codeToScannerSession.GetPosition() - yaw * codeToShared.GetPosition();
  return Matrix4x4::TRS(shift, yaw, Vector3::one());
}

Matrix4x4 MeanPose(std::span<const Matrix4x4> poses) {
  if (poses.empty()) return Matrix4x4::identity();
  Vector3 t;
  const Quaternion first = poses[0].rotation();
  Quaternion sum{0, 0, 0, 0};
  for (const Matrix4x4& p : poses) {
    t = t + p.GetPosition();
    Quaternion q = p.rotation();
    // q and -q are the same rotation but would cancel in the sum, so each is brought to the first
    // one's sign.
    if (Quaternion::Dot(q, first) < 0) q = {-q.x, -q.y, -q.z, -q.w};
    sum = {sum.x + q.x, sum.y + q.y, sum.z + q.z, sum.w + q.w};
  }
  return Matrix4x4::TRS(t * (1.0f / static_cast<float>(poses.size())), Quaternion::Normalize(sum), Vector3::one());
}

}  // namespace arplatform
