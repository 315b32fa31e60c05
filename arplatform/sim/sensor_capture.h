// SensorCapture: fills a SensorImage by casting one ray per sensor pixel into a world's BVH
// through the device camera's intrinsics. Storage is reused from capture to capture; the ray
// table is rebuilt only when the image size, the screen or the field of view changes.
//
// The rows are cast in bands on the given task pool (the calling thread takes bands too);
// Capture returns when every band is done, so nothing runs in the background between captures,
// and the result does not depend on the pool's size.
#pragma once

#include <memory>

#include "arplatform/sim/sensor_image.h"
#include "arplatform/sim/world.h"
#include "engine/core/task_pool.h"

namespace arplatform::sim {

struct SensorCaptureSettings {
  int longSide = 256;  // pixels along the sensor's long side
  float maxDepthMetres = 50.0f;
  float depthNoiseMetres = 0.0f;  // standard deviation of added noise, 0 for exact depth
};

class SensorCapture {
 public:
  void Capture(const World& world, const DeviceCamera& camera, const SensorCaptureSettings& settings,
               const engine::Matrix4x4& cameraToWorld, SensorImage& out,
               engine::TaskPool& tasks = engine::TaskPool::Inline());

 private:
  struct Job;
  void PrepareDirections(const DeviceCamera& camera, int width, int height);
  // Casts the pixels of rows [rowBegin, rowEnd) (an even rowBegin).
  static void CastRows(const Job& job, int rowBegin, int rowEnd);

  std::shared_ptr<std::vector<engine::Vector3>> _directions;
  int _width = 0, _height = 0, _screenWidth = 0, _screenHeight = 0;
  float _fov = 0.0f;
  engine::ScreenOrientation _orientation = engine::ScreenOrientation::Portrait;
  uint64_t _noiseState = 0x9E3779B97F4A7C15ull;
};

}  // namespace arplatform::sim
