/*
 * Keeps the state of one AR session: whether it runs, where its space lies in the world, which
 * anchors and maps it holds and which features are wanted. The first run takes the world from the
 * device, sets the origin and resets the trackers before announcing the session; later runs resume
 * unless a reset is asked for. Anchor and map changes wait in lists for a later step, while
 * running, pausing and disposing raise their events directly. No call here leads out of the
 * Disposed state.
 */
#include "arplatform/ar_session.h"

#include <algorithm>
#include <cmath>

#include "arplatform/ar_log.h"
#include "arplatform/imagedetection/image_tracking.h"
#include "arplatform/sharedar/rigid_alignment.h"
#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/simulated_device.h"

namespace arplatform {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

namespace {

constexpr int kScanRate = 15;  // captures per second that planes and feature points need

// The lower bound also keeps Due from dividing by zero: 0 becomes 1, and 120 becomes 60.
int ClampRate(int rate) { return std::clamp(rate, 1, 60); }

}  // namespace

std::string ARError::ToString() const {
  const char* name = code == ARErrorCode::EnvironmentUnavailable ? "EnvironmentUnavailable"
                     : code == ARErrorCode::InvalidConfiguration ? "InvalidConfiguration"
                                                                 : "Unknown";
  return std::string(name) + ": " + message;
}

ARSession::ARSession(sim::SimulatedDevice& device, engine::Guid stageIdentifier)
    : _device(device),
      _stageIdentifier(stageIdentifier),
      _frame(*this),
      _ran([this](const Notification<ARSession&>::Handler& h) {
        if (_state == ARSessionState::Running) h(*this);
      }) {
  _images = std::make_unique<ImageTracking>();
  // The frame borrows pointers to the session's own lists, so it sees later changes to them. They
  // stay valid because a session can't be copied.
  _frame._anchors = &_anchors;
  _frame._maps = &_maps;
}

// Defined here because the header only declares ImageTracking, and unique_ptr needs the complete
// type to delete it.
ARSession::~ARSession() = default;

// The small slack keeps rounding from costing a whole frame. At rate 15 the interval is about
// 0.0667 s, so a capture four frames later at 60 frames per second counts as due even if the
// difference comes out slightly short.
bool ARSession::Due(double last, int rate, double now) { return now - last >= 1.0 / ClampRate(rate) - 1e-4; }

void ARSession::Run(const ARWorldTrackingConfiguration& configuration, ARSessionRunOptions options) {
  if (_state == ARSessionState::Disposed) return;
  // Stored before SetOrigin runs, which reads the world alignment from it.
  _configuration = configuration;
  _configuration.depthTargetFrameRate = ClampRate(configuration.depthTargetFrameRate);
  _configuration.meshingTargetFrameRate = ClampRate(configuration.meshingTargetFrameRate);
  _configuration.semanticTargetFrameRate = ClampRate(configuration.semanticTargetFrameRate);

  if (!_hasRun || HasFlag(options, ARSessionRunOptions::ResetTracking)) {
    // If the world can't be had, Run reports the failure and returns without changing the state or
    // raising ran. With no world, NeedsCapture answers false.
    try {
      _worldHold = _device.sharedWorld();
      _world = _worldHold.get();
    } catch (const sim::EnvironmentError& e) {
      _worldHold.reset();
      _world = nullptr;
      Fail(ARErrorCode::EnvironmentUnavailable, e.what());
      return;
    }
    // Detection starts over, so plane and image anchors are queued for removal. Anchors added
    // through AddAnchor stay unless RemoveExistingAnchors is also given.
    for (const auto& a : _anchors)
      if (a->anchorType() == AnchorType::Plane || a->anchorType() == AnchorType::Image) _pendingRemoved.push_back(a);
    _images->Reset();
    SetOrigin();
    _planes.Reset(_world);
    _mesh.Reset(_world);
    _maps.clear();
    _rates = {};
    _hasRun = true;
  }
  if (HasFlag(options, ARSessionRunOptions::RemoveExistingAnchors)) {
    _pendingAdded.clear();
    for (const auto& a : _anchors) _pendingRemoved.push_back(a);
  }
  // Only the first successful run changes this, so a resumed session keeps a status of Ready or
  // Failed.
  if (_awareness == AwarenessInitializationStatus::NotDetermined)
    _awareness = AwarenessInitializationStatus::Uninitialized;
  _state = ARSessionState::Running;
  Trace(ARLog::kSession, [&] {
    return "Session " + _stageIdentifier.ToString() + " ran (planes: " + ToString(_configuration.planeDetection) + ")";
  });
  _ran.Invoke(*this);
}

void ARSession::Pause() {
  if (_state != ARSessionState::Running) return;
  _state = ARSessionState::Paused;
  Trace(ARLog::kSession, [&] { return "Session " + _stageIdentifier.ToString() + " paused"; });
  _paused.Invoke(*this);
}

void ARSession::Dispose() {
  if (_state == ARSessionState::Disposed) return;
  // Set before the event is raised, so a handler that calls Dispose again returns at once.
  _state = ARSessionState::Disposed;
  _hasFrame = false;
  Trace(ARLog::kSession, [&] { return "Session " + _stageIdentifier.ToString() + " deinitialized"; });
  _deinitialized.Invoke(*this);
}

void ARSession::Detach() {
  _state = ARSessionState::Disposed;
  _hasFrame = false;
  _world = nullptr;
  _worldHold.reset();
  // Makes TraceLog return before it touches the device, which may be going away with its
  // application.
  _detached = true;
}

void ARSession::SetOrigin() {
  Matrix4x4 camera = _device.trackedCameraToWorld();
  Vector3 position = camera.GetPosition();
  Quaternion rotation = Quaternion::identity();
  if (_device.settings().trackingOriginAtEnvironmentOrigin) {
    position = Vector3::zero();
  } else if (_configuration.worldAlignment == WorldAlignment::Camera) {
    rotation = camera.rotation();
  } else if (_configuration.worldAlignment == WorldAlignment::Gravity) {
    // Keep the heading: the camera's forward (or, looking straight down, its up) on the floor.
    Vector3 f = camera.MultiplyVector(Vector3::forward());
    Vector3 h{f.x, 0.0f, f.z};
    // The limit is on the squared length, so it applies when the horizontal part of forward is
    // shorter than 0.001. The camera's up then gives the heading. A heading along +x, (1, 0, 0),
    // yields a yaw of 90 degrees.
    if (h.sqrMagnitude() < 1e-6f) {
      Vector3 u = camera.MultiplyVector(Vector3::up());
      h = {u.x, 0.0f, u.z};
    }
    if (h.sqrMagnitude() > 1e-12f)
      rotation = Quaternion::Euler(0.0f, std::atan2(h.x, h.z) * engine::Mathf::Rad2Deg, 0.0f);
  }
  _sessionToWorld = Matrix4x4::TRS(position, rotation, Vector3::one());
  _worldToSession = _sessionToWorld.inverse();
}

bool ARSession::SetWorldOrigin(const Matrix4x4& relativeTransform) {
  if (!_hasRun || _state == ARSessionState::Disposed || !relativeTransform.IsFinite()) return false;
  if (!IsRigidPose(relativeTransform)) return false;
  const Matrix4x4 toNew = relativeTransform.inverse();  // old session space → new session space
  // The relative pose goes on the right because it maps new session space to old, which the
  // existing matrix then takes to the world. With the origin moved by +1 in x, an anchor at x = 3
  // ends up at x = 2.
  _sessionToWorld = _sessionToWorld * relativeTransform;
  _worldToSession = _sessionToWorld.inverse();
  for (const auto& a : _anchors) {
    if (a->anchorType() == AnchorType::Plane) continue;  // rebuilt by the plane tracker
    a->_transform = toNew * a->_transform;
    // An anchor already waiting to be reported as updated is not listed twice.
    if (std::find(_updated.begin(), _updated.end(), a) == _updated.end()) _updated.push_back(a);
  }
  // These have not been reported yet, so they move without being queued as updated.
  for (const auto& a : _pendingAdded) a->_transform = toNew * a->_transform;
  for (auto& p : _frame._featurePoints) p.position = toNew.MultiplyPoint3x4(p.position);
  _planes.MarkAllDirty();
  _mesh.MarkAllDirty();
  Trace(ARLog::kSession, [&] { return "Session " + _stageIdentifier.ToString() + " moved its origin"; });
  return true;
}

void ARSession::AddMap(const std::shared_ptr<ARMap>& map) {
  if (!map || _state == ARSessionState::Disposed) return;
  for (const auto& m : _maps)
    if (m->identifier() == map->identifier()) return;
  _maps.push_back(map);
  _mapsAddedList.push_back(map);
}

std::shared_ptr<ARAnchor> ARSession::AddAnchor(const Matrix4x4& transform) {
  // This check must come before the device is used for an identifier.
  if (_state == ARSessionState::Disposed || !transform.IsFinite()) return nullptr;  // also after Detach
  auto anchor =
      std::make_shared<ARAnchor>(engine::Guid::NewGuid(_device.identifierSource()), AnchorType::Other, transform);
  _pendingAdded.push_back(anchor);
  return anchor;
}

void ARSession::RemoveAnchor(const ARAnchor& anchor) {
  // Compares addresses, not identifiers, so only this session's own anchor objects match.
  auto same = [&](const std::shared_ptr<ARAnchor>& a) { return a.get() == &anchor; };
  auto pending = std::find_if(_pendingAdded.begin(), _pendingAdded.end(), same);
  if (pending != _pendingAdded.end()) {
    // Never reported: it simply never appears.
    (*pending)->_removed = true;
    _pendingAdded.erase(pending);
    return;
  }
  auto it = std::find_if(_anchors.begin(), _anchors.end(), same);
  if (it == _anchors.end() || std::any_of(_pendingRemoved.begin(), _pendingRemoved.end(), same)) return;
  _pendingRemoved.push_back(*it);
}

void ARSession::RequestFeature(ARFeature feature) { ++_requests[static_cast<int>(feature)]; }

// Requests are counted, so with two managers asking, the feature stays on until both release it.
// An extra release stops at zero instead of cancelling a later request.
void ARSession::ReleaseFeature(ARFeature feature) {
  int& n = _requests[static_cast<int>(feature)];
  n = std::max(0, n - 1);
}

// A single request is enough even when the configuration leaves the feature off, and a configured
// feature stays active with no requests.
bool ARSession::IsFeatureActive(ARFeature feature) const {
  if (_requests[static_cast<int>(feature)] > 0) return true;
  switch (feature) {
    case ARFeature::Depth:
      return _configuration.isDepthEnabled;
    case ARFeature::Meshing:
      return _configuration.isMeshingEnabled;
    case ARFeature::SemanticSegmentation:
      return _configuration.isSemanticSegmentationEnabled;
  }
  return false;
}

bool ARSession::AwarenessWanted() const {
  return IsFeatureActive(ARFeature::Depth) || IsFeatureActive(ARFeature::Meshing) ||
         IsFeatureActive(ARFeature::SemanticSegmentation);
}

// The load clock starts at the first call that finds a feature wanted, not when the session runs.
// Once loading has begun it goes on even if the feature is released, and Ready or Failed is final.
// With a load time of 0, one call goes from Uninitialized to the result.
void ARSession::UpdateAwareness(double now) {
  using S = AwarenessInitializationStatus;
  if (_awareness == S::Ready || _awareness == S::Failed) return;
  if (_awareness != S::Initializing) {
    if (!AwarenessWanted()) return;
    _awareness = S::Initializing;
    _awarenessStart = now;
  }
  const auto& settings = _device.settings();
  if (now - _awarenessStart + 1e-9 < settings.awarenessLoadSeconds) return;
  _awareness = settings.awarenessFailure == AwarenessInitializationError::None ? S::Ready : S::Failed;
  if (_awareness == S::Failed) {
    _awarenessError = settings.awarenessFailure;
    _awarenessMessage = settings.awarenessFailureMessage;
  }
}

AwarenessInitializationStatus ARSession::GetAwarenessInitializationStatus(AwarenessInitializationError& error,
                                                                          std::string& errorMessage) const {
  if (_awareness == AwarenessInitializationStatus::Failed) {
    error = _awarenessError;
    errorMessage = _awarenessMessage;
  } else {
    error = AwarenessInitializationError::None;
    errorMessage.clear();
  }
  return _awareness;
}

// Only answers the question and leaves the recorded times alone. The scan rate applies with no
// feature active, while depth and semantics count only once awareness is Ready. Meshing has no
// capture rate of its own here.
bool ARSession::NeedsCapture(double now) const {
  if (_state != ARSessionState::Running || _world == nullptr) return false;
  bool ready = _awareness == AwarenessInitializationStatus::Ready;
  return Due(_rates.lastScan, kScanRate, now) ||
         (ready && IsFeatureActive(ARFeature::Depth) &&
          Due(_rates.lastDepth, _configuration.depthTargetFrameRate, now)) ||
         (ready && IsFeatureActive(ARFeature::SemanticSegmentation) &&
          Due(_rates.lastSemantics, _configuration.semanticTargetFrameRate, now));
}

void ARSession::Fail(ARErrorCode code, const std::string& message) {
  ARError error{code, message};
  Trace(ARLog::kSession, [&] { return "Session " + _stageIdentifier.ToString() + " failed: " + error.ToString(); });
  _failed.Invoke(error);
}

const ARLog* ARSession::TraceLog(const char* feature) const {
  if (_detached) return nullptr;
  const ARLog* log = _device.app().FindService<ARLog>();
  return log != nullptr && log->IsEnabled(feature) ? log : nullptr;
}

}  // namespace arplatform
