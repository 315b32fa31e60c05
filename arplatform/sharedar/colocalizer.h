// Colocalizer: the synchronization state machine of one device in a shared-AR session, fed once
// per AR frame with the camera pose and the feature points it sees of feature-rich objects (both
// in the device's session space). It knows nothing of networking: SharedARNetworking hands it the
// host's map, sends the map it builds, and moves the session's origin when it has an alignment.
//
// Host:   Initializing → WaitingForLocalizationData (mapping) → Stabilizing → Stable
// Client: Initializing → WaitingForLocalizationData (no host map yet) → Localizing (matching the
//         map) → [alignment found: the caller moves the origin] → Stabilizing → Stable
// Limited interrupts any state after Unknown while the camera moves or turns too fast and
// returns to it afterwards; Failed ends the attempt after the time-out (see SharedARSettings).
#pragma once

#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "arplatform/sharedar/peer_state.h"
#include "arplatform/sharedar/shared_ar_messages.h"
#include "arplatform/sharedar/shared_ar_settings.h"
#include "engine/core/matrix4x4.h"

namespace arplatform {

class Colocalizer {
 public:
  explicit Colocalizer(const SharedARSettings& settings) : _settings(settings) {}

  // Back to Unknown, forgetting maps, alignment and progress (a disconnection).
  void Reset();
  // The networking session connected: Initializing.
  void Connect(bool isHost);
  // Client: the host's map arrived (a later one replaces it).
  void SetHostMap(std::vector<MapPoint> points);

  // One AR frame. `visible`: feature points of feature-rich objects in view (session space).
  void Step(double deltaSeconds, const engine::Matrix4x4& cameraPose, std::span<const MapPoint> visible);

  // Client: an alignment was found in the last Step: the host space's pose in the current session
  // space. The caller moves the session origin there, then calls AlignmentApplied().
  std::optional<engine::Matrix4x4> TakeAlignment();
  void AlignmentApplied();
  // Host: the map built in the last Step, once.
  std::optional<std::vector<MapPoint>> TakeBuiltMap();

  // Marker colocalization. Host: its space is ready to be shared (Stabilizing, then Stable).
  // Client: the caller moved the origin to an alignment measured elsewhere (Stabilizing).
  void StartMarkerHost();
  void StartFromExternalAlignment();
  // Puts the machine into `state`; it goes on from there (Failed stays).
  void Force(PeerState state);

  PeerState state() const { return _state; }
  bool isHost() const { return _isHost; }
  // Whether the session space is the shared space: always on the host once connected; on a
  // client once aligned (or forced Stable).
  bool hasSharedSpace() const;
  bool hasHostMap() const { return !_hostMap.empty(); }
  // The root-mean-square error of the accepted alignment, metres.
  double alignmentErrorMetres() const { return _alignmentError; }

 private:
  void Enter(PeerState state);
  bool UpdateLimited(double dt, const engine::Matrix4x4& cameraPose);
  float SidewaysTravel(const engine::Matrix4x4& cameraPose) const;
  void StepMapping(double dt, const engine::Matrix4x4& cameraPose, std::span<const MapPoint> visible);
  void StepLocalizing(double dt, const engine::Matrix4x4& cameraPose, std::span<const MapPoint> visible);
  void StepStabilizing(double dt, const engine::Matrix4x4& cameraPose, std::span<const MapPoint> visible);
  bool InRange(const engine::Matrix4x4& cameraPose, engine::Vector3 p) const;

  const SharedARSettings& _settings;
  PeerState _state = PeerState::Unknown;
  PeerState _beforeLimited = PeerState::Unknown;
  bool _isHost = false;
  bool _aligned = false;
  bool _markerMode = false;
  double _stateSeconds = 0.0;    // time in the current state (Limited excluded)
  double _attemptSeconds = 0.0;  // mapping or localizing time, for the time-out
  double _calmSeconds = 0.0;     // good tracking while Limited
  std::optional<engine::Matrix4x4> _previousPose;
  float _baseline = 0.0f;
  std::unordered_map<uint32_t, engine::Vector3> _seen;  // host: map so far; client: matches
  std::vector<uint32_t> _seenOrder;
  std::unordered_map<uint32_t, engine::Vector3> _hostMap;
  double _alignmentError = 0.0;
  double _stabilizingErrorSum = 0.0;
  int _stabilizingErrorCount = 0;
  std::optional<engine::Matrix4x4> _pendingAlignment;
  std::optional<std::vector<MapPoint>> _builtMap;
};

}  // namespace arplatform
