// ARSession's per-frame work: turning the device's captures into planes, mesh, buffers and
// feature points, and reporting what changed.
#include <algorithm>

#include "arplatform/ar_log.h"
#include "arplatform/ar_session.h"
#include "arplatform/imagedetection/image_tracking.h"
#include "arplatform/sim/simulated_device.h"

namespace arplatform {

using engine::Matrix4x4;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr double kMapUpdateSeconds = 2.0;

}  // namespace

// Runs one frame in a fixed order: camera pose, pending anchors, the capture if there is one,
// planes, images, mesh, then the events, which come last so that handlers see up-to-date anchors
// and frame data.
void ARSession::Step(const std::shared_ptr<const sim::SensorImage>& capture, double now) {
  if (_state != ARSessionState::Running || _world == nullptr) return;
  _frame._camera.Set(_worldToSession * _device.trackedCameraToWorld(), TrackingState::Normal, _device.camera());
  _frame._timestamp = now;
  UpdateAwareness(now);
  const bool ready = _awareness == AwarenessInitializationStatus::Ready;

  // Additions go before removals, so an anchor waiting in both lists is found below and reported
  // once in each event.
  for (auto& a : _pendingAdded) {
    _anchors.push_back(a);
    _added.push_back(a);
  }
  _pendingAdded.clear();
  for (auto& a : _pendingRemoved) {
    auto it = std::find(_anchors.begin(), _anchors.end(), a);
    // An anchor requested twice is gone from _anchors by the second pass, so it is reported once.
    if (it == _anchors.end()) continue;
    _anchors.erase(it);
    a->_removed = true;
    _removed.push_back(a);
  }
  _pendingRemoved.clear();

  if (capture) Consume(capture, now);
  // A buffer stays on the frame between captures until it is replaced; it is dropped here once its
  // feature is off or awareness is not ready.
  if (!IsFeatureActive(ARFeature::Depth) || !ready) _frame._depth.reset();
  if (!IsFeatureActive(ARFeature::SemanticSegmentation) || !ready) _frame._semantics.reset();

  // _added may already hold anchors from the pending list, which are in _anchors too. With two of
  // those and one new plane, only index 2 is appended below; starting at 0 would enter the first
  // two twice.
  size_t firstNewPlane = _added.size();
  _planes.Collect(
      _worldToSession, [this] { return engine::Guid::NewGuid(_device.identifierSource()); }, _added, _updated);
  for (size_t i = firstNewPlane; i < _added.size(); ++i) _anchors.push_back(_added[i]);
  // Worked out before the images step, which is handed the same lists, so that image anchors alone
  // do not touch the maps.
  bool planesChanged = _added.size() > firstNewPlane || !_updated.empty();
  if (planesChanged) UpdateMaps(now);
  _images->Step(_device, *_world, _worldToSession, now, _anchors, _added, _updated, _removed);

  bool meshChanged = false;
  if (ready && IsFeatureActive(ARFeature::Meshing) &&
      Due(_rates.lastMesh, _configuration.meshingTargetFrameRate, now)) {
    _rates.lastMesh = now;
    meshChanged = _mesh.Update(_worldToSession);
  }

  _frame._light.reset();
  if (_configuration.isLightEstimationEnabled) {
    const auto& light = _world->description().light;
    _frame._light = ARLightEstimate{light.ambientIntensity, light.colorTemperature};
  }
  _hasFrame = true;

  // Report, stopping as soon as a handler ends the session.
  auto raise = [this](auto& event, auto& list, const char* what) {
    if (list.empty() || _state == ARSessionState::Disposed) return;
    Trace(ARLog::kAnchors, [&] { return std::string(what) + ": " + std::to_string(list.size()); });
    Trace(ARLog::kEventActions, [&] { return std::string(what); });
    event.Invoke(list);
    list.clear();
  };
  raise(_anchorsAdded, _added, "anchors added");
  raise(_anchorsUpdated, _updated, "anchors updated");
  raise(_anchorsRemoved, _removed, "anchors removed");
  raise(_mapsAdded, _mapsAddedList, "maps added");
  raise(_mapsUpdated, _mapsUpdatedList, "maps updated");
  // After a disposal raise returns before clearing, so the lists are emptied here whatever
  // happened.
  _added.clear(), _updated.clear(), _removed.clear(), _mapsAddedList.clear(), _mapsUpdatedList.clear();
  if (meshChanged && _state != ARSessionState::Disposed) {
    Trace(ARLog::kMeshing, [this] {
      return "Mesh v" + std::to_string(_mesh.meshVersion()) + ": " + std::to_string(_mesh.updatedBlocks().size()) +
             " blocks updated, " + std::to_string(_mesh.meshBlockCount()) + " blocks, " +
             std::to_string(_mesh.meshVertexCount()) + " vertices, " + std::to_string(_mesh.meshFaceCount()) + " faces";
    });
    Trace(ARLog::kEventActions, [] { return std::string("mesh blocks updated"); });
    _mesh.meshBlocksUpdated().Invoke(_mesh);
  }
  if (_state != ARSessionState::Disposed) _frameUpdated.Invoke(_frame);
}

// Planes are scanned from every capture, while mesh, depth and semantics also wait for awareness
// to be ready and for their feature to be active. Depth and semantics each keep their own last
// time, so one rate does not hold back the other.
void ARSession::Consume(const std::shared_ptr<const sim::SensorImage>& capture, double now) {
  const auto& settings = _device.settings();
  const bool ready = _awareness == AwarenessInitializationStatus::Ready;
  _rates.lastScan = now;
  _planes.Scan(*capture, _configuration.planeDetection, settings.scanRangeMetres, settings.scanStride);
  if (ready && IsFeatureActive(ARFeature::Meshing)) _mesh.Scan(*capture, settings.scanRangeMetres, settings.scanStride);
  // Uses the pose stored with the capture, not the current one, so a buffer stays matched to where
  // its image was taken.
  Matrix4x4 cameraTransform = _worldToSession * capture->trackedCameraToWorld;
  if (ready && IsFeatureActive(ARFeature::Depth) && Due(_rates.lastDepth, _configuration.depthTargetFrameRate, now)) {
    _rates.lastDepth = now;
    _frame._depth = std::make_shared<DepthBuffer>(capture, cameraTransform, _worldToSession);
  }
  if (ready && IsFeatureActive(ARFeature::SemanticSegmentation) &&
      Due(_rates.lastSemantics, _configuration.semanticTargetFrameRate, now)) {
    _rates.lastSemantics = now;
    _frame._semantics = std::make_shared<SemanticBuffer>(capture, cameraTransform);
  }
  UpdateFeaturePoints(*capture);
}

void ARSession::UpdateFeaturePoints(const sim::SensorImage& image) {
  // A feature point is seen when it lies in view, within range, and nothing nearer hides it.
  const float range = _device.settings().scanRangeMetres;
  const Matrix4x4 worldToCamera = image.cameraToWorld.inverse();
  auto& out = _frame._featurePoints;
  out.clear();
  for (const sim::FeaturePoint& p : _world->featurePoints()) {
    Vector3 c = worldToCamera.MultiplyPoint3x4(p.position);
    // Written so that NaN (from a huge pose or point) fails every range check.
    if (!(c.z >= 0.05f && c.z <= range)) continue;
    Vector2 screen = sim::DeviceCamera::ProjectToScreen(image.intrinsics, image.orientation, c);
    if (!(screen.x >= 0.0f && screen.x < 1.0f && screen.y >= 0.0f && screen.y < 1.0f)) continue;
    Vector2 uv = sim::DeviceCamera::ScreenToSensor(screen, image.orientation);
    int x = sim::SensorImage::PixelCoordinate(uv.x, image.width);
    int y = sim::SensorImage::PixelCoordinate(uv.y, image.height);
    // The 3 cm margin keeps a point from being hidden by the surface it lies on: at c.z = 2.00 it
    // is dropped only when the depth there is below 1.97.
    if (image.depth[image.Index(x, y)] < c.z - 0.03f) continue;
    out.push_back({_worldToSession.MultiplyPoint3x4(p.position), p.identifier});
  }
}

// Step calls this only when planes changed, so the first map waits for the first plane. If it is
// added at 10.0 s, a change at 11.5 s reports nothing and one at 12.5 s reports every map as
// updated.
void ARSession::UpdateMaps(double now) {
  if (!_configuration.isSharedExperienceEnabled) return;
  if (_maps.empty()) {
    _maps.push_back(std::make_shared<ARMap>(engine::Guid::NewGuid(_device.identifierSource()), Matrix4x4::identity()));
    _mapsAddedList.push_back(_maps.back());
    _lastMapUpdate = now;
  } else if (now - _lastMapUpdate >= kMapUpdateSeconds) {
    _mapsUpdatedList = _maps;
    _lastMapUpdate = now;
  }
}

}  // namespace arplatform
