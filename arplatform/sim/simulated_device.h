// SimulatedDevice: the simulated phone behind one Application: the world it looks at, its camera
// rig, its camera model, tracking (with optional noise and drift) and its sensors. Created on
// first use by app.Service<SimulatedDevice>(). In each frame's platform-event step it first
// advances its camera rig and tracking (before the session factory's step); the factory then
// asks it for at most one sensor capture for all of the device's sessions.
//
// Several devices (Applications) may share one World. A device without a world set looks at
// the default living room (World::Default()) and starts at its camera pose.
//
//   auto& device = app.Service<arplatform::sim::SimulatedDevice>();
//   device.SetWorld(world);                                   // shared_ptr<const World>
//   device.cameraRig().SetPose({{0, 1.4f, -1.5f}, 0, 20});    // yaw 0, pitch 20 (down)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arplatform/ar_enums.h"
#include "arplatform/sim/camera_rig.h"
#include "arplatform/sim/sensor_capture.h"
#include "engine/core/random.h"
#include "engine/scene/application.h"

namespace arplatform::sim {

// Imperfect tracking; all zero (exact tracking) by default.
struct TrackingNoise {
  float positionJitterMetres = 0.0f;   // per frame, uniform in ± this
  float rotationJitterDegrees = 0.0f;  // per frame, about a random axis
  float driftMetresPerSecond = 0.0f;   // accumulating offset in a slowly turning direction
  float driftDegreesPerSecond = 0.0f;  // accumulating yaw error
};

struct SimulatedDeviceSettings {
  // Put every session's tracking origin at the environment's origin (axes included) instead of
  // where the camera stood when the session started: for scripts that want world coordinates.
  bool trackingOriginAtEnvironmentOrigin = false;
  TrackingNoise trackingNoise;
  SensorCaptureSettings sensors;
  float longSideFovDegrees = 62.0f;
  // Planes and meshing learn only from surfaces this close, from every n-th sensor pixel.
  float scanRangeMetres = 5.0f;
  int scanStride = 2;
  // The scene-understanding processes are ready this long after a session asks for them,
  // or fail with this error when it is not None.
  float awarenessLoadSeconds = 1.0f;
  AwarenessInitializationError awarenessFailure = AwarenessInitializationError::None;
  std::string awarenessFailureMessage = "The simulated scene-understanding service is unavailable.";
};

class SimulatedDevice : public engine::ApplicationService {
 public:
  explicit SimulatedDevice(engine::Application& app);

  // Replaces the world and puts the camera at its start pose. Sessions running meanwhile keep
  // their anchors; what they detected refers to the old world.
  void SetWorld(std::shared_ptr<const World> world);
  // The world, loading the default on first use (throws EnvironmentError when it cannot).
  const World& world();
  // The same, shared: a session holds on to the world it runs in.
  std::shared_ptr<const World> sharedWorld();
  bool hasWorld() const { return _world != nullptr; }

  CameraRig& cameraRig() { return _rig; }
  const DeviceCamera& camera() const { return _camera; }
  SimulatedDeviceSettings& settings() { return _settings; }
  engine::Application& app() const { return _app; }

  // The camera's true pose and the pose tracking reports, environment coordinates.
  engine::Matrix4x4 cameraToWorld() const { return _rig.pose().matrix(); }
  engine::Matrix4x4 trackedCameraToWorld() const;

  int order() const override { return -200; }
  void OnPumpEvents() override { BeginFrame(_app.time().deltaTime()); }
  // Advances the rig and tracking by one frame (OnPumpEvents does it each frame).
  void BeginFrame(float deltaSeconds);
  // This frame's sensor capture, made on the first call of the frame; null without a world.
  std::shared_ptr<const SensorImage> Capture();
  // The latest capture (possibly from an earlier frame), or null.
  const std::shared_ptr<SensorImage>& lastCapture() const { return _last; }

  // Identifiers for sessions and anchors, seeded from the Application's settings so runs repeat.
  engine::Random& identifierSource() { return _ids; }

 private:
  void UpdateTracking(float dt);

  engine::Application& _app;
  std::shared_ptr<const World> _world;
  CameraRig _rig;
  DeviceCamera _camera;
  SimulatedDeviceSettings _settings;
  SensorCapture _capture;
  std::vector<std::shared_ptr<SensorImage>> _pool;
  std::shared_ptr<SensorImage> _last;
  int64_t _capturedFrame = -1;
  uint64_t _sequence = 0;
  // Tracking error of the current frame, applied to the rig's pose whenever it is read.
  engine::Vector3 _drift;
  engine::Vector3 _jitter;
  engine::Quaternion _wobble;
  float _driftYaw = 0.0f;
  float _driftHeading = 0.0f;
  engine::Random _noise;
  engine::Random _ids;
};

}  // namespace arplatform::sim
