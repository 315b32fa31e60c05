// ARSession: one AR session of a device. Made by ARSessionFactory::Create (which reports it to
// the global notifications); run with a configuration, paused, run again, disposed.
//
// Coordinates: everything a session reports (camera, anchors, planes, mesh, hit results, depth
// positions) is in its session space: the tracking origin is where the camera stood when the
// session first ran, gravity-aligned (y up) with the camera's heading kept (see WorldAlignment),
// unless the device puts tracking origins at the environment's origin. Two sessions, on one
// device or two, have spaces of their own and never see each other's anchors.
//
// Notifications are raised on the main thread: ran, paused and deinitialized from Run, Pause and
// Dispose themselves; anchors, maps, mesh and frames from the platform-event step of the frame
// (anchors added, updated, removed, then maps, the mesh, and frameUpdated last, so the frame
// already holds the new anchors). An anchor added or removed by a scene is reported at the next
// platform-event step. ran() tells a late subscriber at once when the session is running.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arplatform/ar_configuration.h"
#include "arplatform/ar_frame.h"
#include "arplatform/ar_log.h"
#include "arplatform/ar_mesh.h"
#include "arplatform/notification.h"
#include "arplatform/sim/plane_tracker.h"
#include "engine/core/event.h"

namespace arplatform {

namespace sim {
class SimulatedDevice;
}
class ImageTracking;

enum class ARErrorCode { Unknown, EnvironmentUnavailable, InvalidConfiguration };

struct ARError {
  ARErrorCode code = ARErrorCode::Unknown;
  std::string message;
  // "EnvironmentUnavailable: <message>".
  std::string ToString() const;
};

class ARSession {
 public:
  using AnchorList = std::vector<std::shared_ptr<ARAnchor>>;
  using MapList = std::vector<std::shared_ptr<ARMap>>;

  ARSession(sim::SimulatedDevice& device, engine::Guid stageIdentifier);
  ~ARSession();
  ARSession(const ARSession&) = delete;
  ARSession& operator=(const ARSession&) = delete;

  const engine::Guid& stageIdentifier() const { return _stageIdentifier; }
  ARSessionState state() const { return _state; }
  RuntimeEnvironment runtimeEnvironment() const { return RuntimeEnvironment::Simulation; }
  const ARWorldTrackingConfiguration& configuration() const { return _configuration; }

  // Starts or resumes. The first run (or one with ResetTracking) sets the tracking origin and
  // starts detection afresh; RemoveExistingAnchors removes every anchor. A disposed session
  // ignores the call. Rates outside 1 to 60 are clamped.
  void Run(const ARWorldTrackingConfiguration& configuration, ARSessionRunOptions options = ARSessionRunOptions::None);
  void Pause();
  // Ends the session: raises deinitialized; the session reports nothing afterwards.
  void Dispose();

  // The frame of the latest platform-event step; null before the first and after Dispose.
  const ARFrame* currentFrame() const { return _hasFrame && _state != ARSessionState::Disposed ? &_frame : nullptr; }

  // A new anchor at a session-space pose, reported as added at the next step. Null for a
  // non-finite transform or a disposed session.
  std::shared_ptr<ARAnchor> AddAnchor(const engine::Matrix4x4& transform);
  // Reported as removed at the next step; anchors of other sessions are ignored.
  void RemoveAnchor(const ARAnchor& anchor);
  const AnchorList& anchors() const { return _anchors; }

  // Image detection: image-detection managers hand it their image sets (see ImageTracking).
  ImageTracking& imageTracking() { return *_images; }

  ARMesh& mesh() { return _mesh; }
  const ARMesh& mesh() const { return _mesh; }

  AwarenessInitializationStatus GetAwarenessInitializationStatus(AwarenessInitializationError& error,
                                                                 std::string& errorMessage) const;

  // Managers switch scene-understanding features on while they are enabled; pair each request
  // with a release.
  void RequestFeature(ARFeature feature);
  void ReleaseFeature(ARFeature feature);
  bool IsFeatureActive(ARFeature feature) const;

  // Moves the session space: `relativeTransform` is the new origin's pose in the current session
  // space (rigid). Everything keeps its place in the room: anchors placed by scenes get new
  // transforms and are reported updated at the next step, planes and mesh blocks are rebuilt in
  // the new space, and the next frame's camera is in it. Shared AR aligns a device's space to
  // the host's this way. False (nothing changed) for a non-finite or non-rigid transform, or a
  // session that has not run or is disposed.
  bool SetWorldOrigin(const engine::Matrix4x4& relativeTransform);
  // Adds a map built or received for a shared experience; reported by mapsAdded at the next
  // step. A map whose identifier the session already has is ignored.
  void AddMap(const std::shared_ptr<ARMap>& map);

  // Environment to session space (the inverse of the tracking origin).
  const engine::Matrix4x4& worldToSession() const { return _worldToSession; }
  const engine::Matrix4x4& sessionToWorld() const { return _sessionToWorld; }
  sim::SimulatedDevice& device() const { return _device; }
  // The world the session runs in; null before it first ran.
  const sim::World* world() const { return _world; }

  Notification<ARSession&>& ran() { return _ran; }
  engine::Event<ARSession&>& paused() { return _paused; }
  engine::Event<ARSession&>& deinitialized() { return _deinitialized; }
  engine::Event<const ARFrame&>& frameUpdated() { return _frameUpdated; }
  engine::Event<const AnchorList&>& anchorsAdded() { return _anchorsAdded; }
  engine::Event<const AnchorList&>& anchorsUpdated() { return _anchorsUpdated; }
  engine::Event<const AnchorList&>& anchorsRemoved() { return _anchorsRemoved; }
  engine::Event<const MapList&>& mapsAdded() { return _mapsAdded; }
  engine::Event<const MapList&>& mapsUpdated() { return _mapsUpdated; }
  engine::Event<const ARError&>& failed() { return _failed; }

  // --- driven by the session factory, once per frame ---
  bool NeedsCapture(double now) const;
  void Step(const std::shared_ptr<const sim::SensorImage>& capture, double now);
  // Ends the session without notifications, for an Application being destroyed.
  void Detach();

 private:
  struct Rates {
    double lastScan = -1e9, lastDepth = -1e9, lastSemantics = -1e9, lastMesh = -1e9;
  };
  static bool Due(double last, int rate, double now);
  void SetOrigin();
  void UpdateAwareness(double now);
  bool AwarenessWanted() const;
  void Consume(const std::shared_ptr<const sim::SensorImage>& capture, double now);
  void UpdateFeaturePoints(const sim::SensorImage& image);
  void UpdateMaps(double now);
  void Fail(ARErrorCode code, const std::string& message);
  // The platform log when `feature` is on, else null.
  const ARLog* TraceLog(const char* feature) const;
  // Writes message() to the application log when the platform's log output for `feature` is on
  // (the text is only made then).
  template <typename Message>
  void Trace(const char* feature, Message&& message) const;

  sim::SimulatedDevice& _device;
  engine::Guid _stageIdentifier;
  ARSessionState _state = ARSessionState::None;
  ARWorldTrackingConfiguration _configuration;
  bool _hasRun = false;
  bool _failedWorld = false;
  int _requests[3] = {0, 0, 0};
  engine::Matrix4x4 _worldToSession = engine::Matrix4x4::identity();
  engine::Matrix4x4 _sessionToWorld = engine::Matrix4x4::identity();
  std::shared_ptr<const sim::World> _worldHold;  // kept alive while the session uses it
  const sim::World* _world = nullptr;

  AnchorList _anchors;
  AnchorList _pendingAdded, _pendingRemoved, _added, _updated, _removed;
  MapList _maps, _mapsAddedList, _mapsUpdatedList;
  double _lastMapUpdate = 0.0;
  sim::PlaneTracker _planes;
  ARMesh _mesh;
  std::unique_ptr<ImageTracking> _images;
  Rates _rates;
  double _awarenessStart = -1.0;
  AwarenessInitializationStatus _awareness = AwarenessInitializationStatus::NotDetermined;
  AwarenessInitializationError _awarenessError = AwarenessInitializationError::None;
  std::string _awarenessMessage;
  bool _detached = false;

  ARFrame _frame;
  bool _hasFrame = false;

  Notification<ARSession&> _ran;
  engine::Event<ARSession&> _paused, _deinitialized;
  engine::Event<const ARFrame&> _frameUpdated;
  engine::Event<const AnchorList&> _anchorsAdded, _anchorsUpdated, _anchorsRemoved;
  engine::Event<const MapList&> _mapsAdded, _mapsUpdated;
  engine::Event<const ARError&> _failed;
};

template <typename Message>
void ARSession::Trace(const char* feature, Message&& message) const {
  if (const ARLog* log = TraceLog(feature)) log->Write(feature, message());
}

}  // namespace arplatform
