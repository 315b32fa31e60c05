// SensorImage: one capture of a device's simulated sensors, in the sensor's landscape
// orientation (see DeviceCamera): per pixel the depth, the surface normal, the semantic
// channels and the world triangle seen through that pixel's centre. Row 0 is the bottom row.
// Captures are pooled and shared read-only by every session of the device until the next
// capture replaces them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "arplatform/sim/device_camera.h"

namespace arplatform::sim {

struct SensorImage {
  static constexpr uint32_t kNoTriangle = 0xFFFFFFFFu;

  int width = 0;
  int height = 0;
  CameraIntrinsics intrinsics;
  engine::ScreenOrientation orientation = engine::ScreenOrientation::Portrait;
  engine::Matrix4x4 cameraToWorld = engine::Matrix4x4::identity();         // where the rays started
  engine::Matrix4x4 trackedCameraToWorld = engine::Matrix4x4::identity();  // where tracking put the camera
  double timestamp = 0.0;                                                  // engine seconds
  uint64_t sequence = 0;                                                   // grows by one per capture of the device
  float maxDepth = 50.0f;                                                  // what misses read

  std::vector<float> depth;              // metres along the camera's forward axis
  std::vector<engine::Vector3> normals;  // environment coordinates, unit, facing the camera; zero for misses
  std::vector<uint32_t> channels;        // semantic channel bits
  std::vector<uint32_t> triangles;       // world triangle, kNoTriangle for misses
  // Camera-space ray through each pixel's centre with z = 1 (shared between captures).
  std::shared_ptr<const std::vector<engine::Vector3>> directions;

  size_t Index(int x, int y) const { return static_cast<size_t>(y) * width + x; }
  // The pixel column or row holding normalised coordinate `uv` of a side of `size` pixels,
  // clamped to the image; NaN reads as 0, so no arithmetic upstream can index outside it.
  static int PixelCoordinate(float uv, int size) {
    float v = uv * static_cast<float>(size);
    if (!(v >= 0.0f)) return 0;
    if (v >= static_cast<float>(size - 1)) return size - 1;
    return static_cast<int>(v);
  }
  // World point seen through a pixel.
  engine::Vector3 WorldPoint(size_t index) const {
    return cameraToWorld.MultiplyPoint3x4((*directions)[index] * depth[index]);
  }
};

}  // namespace arplatform::sim
