/*
 * Models a pinhole camera whose field of view is fixed across the screen's long side. Tangents
 * gives the half-extents of the view at depth 1, and the projection and direction methods build on
 * them. Sensor points are first turned into screen points for the current orientation, so both
 * kinds of image share one camera space. The static overloads do the same from stored intrinsics,
 * without needing the camera object.
 */
#include "arplatform/sim/device_camera.h"

#include <algorithm>
#include <cmath>

namespace arplatform::sim {

using engine::Matrix4x4;
using engine::ScreenOrientation;
using engine::Vector2;
using engine::Vector3;

void DeviceCamera::SetScreen(int widthPixels, int heightPixels, ScreenOrientation orientation) {
  // At least one pixel each way, so the aspect ratios below never divide by zero.
  _width = std::max(1, widthPixels);
  _height = std::max(1, heightPixels);
  _orientation = orientation;
}

void DeviceCamera::Tangents(float& horizontal, float& vertical) const {
  float t = std::tan(longSideFovDegrees * 0.5f * engine::Mathf::Deg2Rad);
  if (_height >= _width) {
    vertical = t;
    horizontal = t * static_cast<float>(_width) / static_cast<float>(_height);
  } else {
    horizontal = t;
    vertical = t * static_cast<float>(_height) / static_cast<float>(_width);
  }
}

float DeviceCamera::verticalFovDegrees() const {
  float h, v;
  Tangents(h, v);
  return 2.0f * std::atan(v) * engine::Mathf::Rad2Deg;
}

Matrix4x4 DeviceCamera::ProjectionMatrix(float nearZ, float farZ) const {
  return Matrix4x4::Perspective(verticalFovDegrees(), static_cast<float>(_width) / static_cast<float>(_height), nearZ,
                                farZ);
}

// Not normalised: multiplying the result by a depth along z gives the camera-space point at that
// depth.
Vector3 DeviceCamera::ScreenDirection(Vector2 uv) const {
  float h, v;
  Tangents(h, v);
  return {(2.0f * uv.x - 1.0f) * h, (2.0f * uv.y - 1.0f) * v, 1.0f};
}

Vector3 DeviceCamera::SensorDirection(Vector2 sensorUV) const {
  return ScreenDirection(SensorToScreen(sensorUV, _orientation));
}

// Undoes ScreenDirection after dividing by depth. p.z must be positive: zero divides by zero, and
// a point behind the camera would land mirrored on the screen.
Vector2 DeviceCamera::ProjectToScreen(Vector3 p) const {
  float h, v;
  Tangents(h, v);
  return {(p.x / p.z / h + 1.0f) * 0.5f, (p.y / p.z / v + 1.0f) * 0.5f};
}

void DeviceCamera::SensorSize(int longSide, int& width, int& height) const {
  longSide = std::clamp(longSide, 8, 4096);
  float aspect = static_cast<float>(std::min(_width, _height)) / static_cast<float>(std::max(_width, _height));
  width = longSide;
  height = std::max(1, static_cast<int>(std::lround(longSide * aspect)));
}

// `width` must be the long side, since the focal length comes from it: 256 pixels at 62 degrees
// give 128 / 0.601, about 213. Pixels are square, so fy equals fx.
CameraIntrinsics DeviceCamera::SensorIntrinsics(int width, int height) const {
  float t = std::tan(longSideFovDegrees * 0.5f * engine::Mathf::Deg2Rad);
  CameraIntrinsics k;
  k.width = width;
  k.height = height;
  k.fx = k.fy = static_cast<float>(width) * 0.5f / t;
  k.cx = static_cast<float>(width) * 0.5f;
  k.cy = static_cast<float>(height) * 0.5f;
  return k;
}

bool DeviceCamera::IsPortrait(ScreenOrientation o) {
  return o == ScreenOrientation::Portrait || o == ScreenOrientation::PortraitUpsideDown;
}

// The sensor is mounted for LandscapeLeft (the device turned a quarter anticlockwise from
// portrait): there the screen and the sensor image coincide.
Vector2 DeviceCamera::ScreenToSensor(Vector2 s, ScreenOrientation o) {
  // In portrait the screen's bottom-left (0, 0) maps to (1, 0) on the sensor and its top-left (0,
  // 1) to (0, 0). A change here needs its inverse in SensorToScreen.
  switch (o) {
    case ScreenOrientation::Portrait:
      return {1.0f - s.y, s.x};
    case ScreenOrientation::PortraitUpsideDown:
      return {s.y, 1.0f - s.x};
    case ScreenOrientation::LandscapeLeft:
      return s;
    case ScreenOrientation::LandscapeRight:
      return {1.0f - s.x, 1.0f - s.y};
  }
  return s;
}

// Inverts ScreenToSensor case by case: in portrait, screen (0.2, 0.3) goes to sensor (0.7, 0.2),
// and this returns (0.2, 0.3).
Vector2 DeviceCamera::SensorToScreen(Vector2 d, ScreenOrientation o) {
  switch (o) {
    case ScreenOrientation::Portrait:
      return {d.y, 1.0f - d.x};
    case ScreenOrientation::PortraitUpsideDown:
      return {1.0f - d.y, d.x};
    case ScreenOrientation::LandscapeLeft:
      return d;
    case ScreenOrientation::LandscapeRight:
      return {1.0f - d.x, 1.0f - d.y};
  }
  return d;
}

Matrix4x4 DeviceCamera::ScreenToSensorMatrix(ScreenOrientation o) {
  // Columns: the images of u, v and the translation.
  Vector2 origin = ScreenToSensor({0, 0}, o);
  // The mapping is affine, so three points determine it. For portrait the origin is (1, 0), du is
  // (0, 1) and dv is (-1, 0).
  Vector2 du = ScreenToSensor({1, 0}, o) - origin;
  Vector2 dv = ScreenToSensor({0, 1}, o) - origin;
  Matrix4x4 m = Matrix4x4::identity();
  m(0, 0) = du.x, m(1, 0) = du.y;
  m(0, 1) = dv.x, m(1, 1) = dv.y;
  m(0, 3) = origin.x, m(1, 3) = origin.y;
  return m;
}

namespace {

// Recovers the half-extents that SensorIntrinsics encoded: for 256 × 144 and a focal length of
// 213, 0.601 and 0.338. The long one belongs to the screen's height in portrait and to its width
// in landscape. The principal point is not read; the view is taken as centred.
void IntrinsicTangents(const CameraIntrinsics& k, ScreenOrientation o, float& horizontal, float& vertical) {
  float tLong = static_cast<float>(k.width) * 0.5f / k.fx;
  float tShort = static_cast<float>(k.height) * 0.5f / k.fy;
  bool portrait = DeviceCamera::IsPortrait(o);
  horizontal = portrait ? tShort : tLong;
  vertical = portrait ? tLong : tShort;
}

}  // namespace

Vector3 DeviceCamera::ScreenDirection(const CameraIntrinsics& k, ScreenOrientation o, Vector2 uv) {
  float h, v;
  IntrinsicTangents(k, o, h, v);
  return {(2.0f * uv.x - 1.0f) * h, (2.0f * uv.y - 1.0f) * v, 1.0f};
}

Vector3 DeviceCamera::SensorDirection(const CameraIntrinsics& k, ScreenOrientation o, Vector2 sensorUV) {
  return ScreenDirection(k, o, SensorToScreen(sensorUV, o));
}

Vector2 DeviceCamera::ProjectToScreen(const CameraIntrinsics& k, ScreenOrientation o, Vector3 p) {
  float h, v;
  IntrinsicTangents(k, o, h, v);
  return {(p.x / p.z / h + 1.0f) * 0.5f, (p.y / p.z / v + 1.0f) * 0.5f};
}

}  // namespace arplatform::sim
