/*
 * Keeps the simulated phone's true pose, its tracking error and its sensor images together.
 * BeginFrame updates the camera model, moves the rig and then draws the frame's error; Capture
 * casts from the true pose and stores the tracked pose beside the result. The first Capture of a
 * frame does the casting, and later calls in that frame share its image.
 */
#include "arplatform/sim/simulated_device.h"

#include <cmath>

namespace arplatform::sim {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

// Noise and identifiers draw from separate streams of one seed, so turning tracking noise on or
// off does not change the identifiers.
SimulatedDevice::SimulatedDevice(engine::Application& app)
    : _app(app), _noise(app.settings().randomSeed ^ 0x7AC4u), _ids(app.settings().randomSeed ^ 0x1D5u) {
  const auto& screen = app.input().screen();
  _camera.SetScreen(screen.width, screen.height, screen.orientation);
}

void SimulatedDevice::SetWorld(std::shared_ptr<const World> world) {
  _world = std::move(world);
  // Without this, a Capture later in the same frame would return the image of the old world, since
  // _capturedFrame still matches.
  _last.reset();
  _pool.clear();
  if (_world) {
    const EnvironmentCamera& c = _world->description().camera;
    _rig.SetPose({c.position, c.yaw, c.pitch, c.roll});
  }
}

const World& SimulatedDevice::world() { return *sharedWorld(); }

std::shared_ptr<const World> SimulatedDevice::sharedWorld() {
  if (!_world) SetWorld(World::Default());
  return _world;
}

void SimulatedDevice::BeginFrame(float dt) {
  const auto& screen = _app.input().screen();
  _camera.longSideFovDegrees = _settings.longSideFovDegrees;
  _camera.SetScreen(screen.width, screen.height, screen.orientation);
  _rig.Advance(dt);
  UpdateTracking(dt);
}

void SimulatedDevice::UpdateTracking(float dt) {
  const TrackingNoise& n = _settings.trackingNoise;
  // Drift accumulates, so a single NaN or infinite step would spoil the tracked pose in all later
  // frames.
  if (!std::isfinite(dt)) return;
  // Drift wanders: its heading turns a little each frame, its length grows with time.
  if (n.driftMetresPerSecond > 0.0f) {
    _driftHeading += _noise.Range(-30.0f, 30.0f) * dt;
    Vector3 direction{std::sin(_driftHeading * engine::Mathf::Deg2Rad), 0.0f,
                      std::cos(_driftHeading * engine::Mathf::Deg2Rad)};
    _drift += direction * (n.driftMetresPerSecond * dt);
  }
  _driftYaw += n.driftDegreesPerSecond * dt;
  _jitter = n.positionJitterMetres > 0.0f
                ? Vector3{_noise.Range(-1.0f, 1.0f), _noise.Range(-1.0f, 1.0f), _noise.Range(-1.0f, 1.0f)} *
                      n.positionJitterMetres
                : Vector3::zero();
  _wobble = Quaternion::identity();
  if (n.rotationJitterDegrees > 0.0f) {
    Vector3 axis =
        Vector3{_noise.Range(-1.0f, 1.0f), _noise.Range(-1.0f, 1.0f), _noise.Range(-1.0f, 1.0f)}.normalized();
    if (axis.sqrMagnitude() > 0.0f)
      _wobble = Quaternion::AngleAxis(_noise.Range(-1.0f, 1.0f) * n.rotationJitterDegrees, axis);
  }
}

Matrix4x4 SimulatedDevice::trackedCameraToWorld() const {
  const CameraPose& pose = _rig.pose();
  // The wobble is applied first, in the camera's own axes, and the yaw drift last, about the
  // world's vertical. The yaw turns the view only; it does not swing the position round the
  // origin.
  Quaternion rotation = Quaternion::Euler(0.0f, _driftYaw, 0.0f) * pose.rotation() * _wobble;
  return Matrix4x4::TRS(pose.position + _drift + _jitter, rotation, Vector3::one());
}

std::shared_ptr<const SensorImage> SimulatedDevice::Capture() {
  const int64_t frame = _app.time().frameCount();
  if (_capturedFrame == frame && _last) return _last;
  const World& w = world();
  std::shared_ptr<SensorImage> image;
  // A use count of one means that only the pool holds the image, so refilling it cannot change
  // what a session is still reading. The pool grows only when no image is free.
  for (auto& candidate : _pool)
    if (candidate.use_count() == 1 && candidate != _last) {
      image = candidate;
      break;
    }
  if (!image) {
    image = std::make_shared<SensorImage>();
    _pool.push_back(image);
  }
  _capture.Capture(w, _camera, _settings.sensors, cameraToWorld(), *image, _app.tasks());
  image->trackedCameraToWorld = trackedCameraToWorld();
  image->timestamp = _app.time().time();
  image->sequence = ++_sequence;
  _last = image;
  _capturedFrame = frame;
  return image;
}

}  // namespace arplatform::sim
