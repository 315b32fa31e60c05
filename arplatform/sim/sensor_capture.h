// SensorCapture: fills a SensorImage by casting one ray per sensor pixel into a world's BVH
// through the device camera's intrinsics. Storage is reused from capture to capture; the ray
// table is rebuilt only when the image size, the screen or the field of view changes.
//
// With `threads` = 2 a worker thread of this capture object casts half of the rows while the
// calling thread casts the other half; Capture returns when both are done, so nothing runs in
// the background between captures and the result is the same as with one thread.
#pragma once

#include <memory>

#include "arplatform/sim/sensor_image.h"
#include "arplatform/sim/world.h"

namespace arplatform::sim {

struct SensorCaptureSettings {
  int longSide = 256;  // pixels along the sensor's long side
  float maxDepthMetres = 50.0f;
  float depthNoiseMetres = 0.0f;  // standard deviation of added noise, 0 for exact depth
  int threads = 2;                // 1 or 2
};

class SensorCapture {
 public:
  SensorCapture();
  ~SensorCapture();
  SensorCapture(const SensorCapture&) = delete;
  SensorCapture& operator=(const SensorCapture&) = delete;

  void Capture(const World& world, const DeviceCamera& camera, const SensorCaptureSettings& settings,
               const engine::Matrix4x4& cameraToWorld, SensorImage& out);

 private:
  struct Job;
  void PrepareDirections(const DeviceCamera& camera, int width, int height);
  // Casts the pixels of rows [rowBegin, rowEnd) (an even rowBegin).
  static void CastRows(const Job& job, int rowBegin, int rowEnd);
  void StartWorker();
  void WorkerLoop();

  struct Worker;
  std::unique_ptr<Worker> _worker;

  std::shared_ptr<std::vector<engine::Vector3>> _directions;
  int _width = 0, _height = 0, _screenWidth = 0, _screenHeight = 0;
  float _fov = 0.0f;
  engine::ScreenOrientation _orientation = engine::ScreenOrientation::Portrait;
  uint64_t _noiseState = 0x9E3779B97F4A7C15ull;
};

}  // namespace arplatform::sim
